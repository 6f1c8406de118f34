/*
 * Lays out, paints and handles input for the window around the preview picture. SetSizeIndex fixes
 * the video area, title line and skin, and the drawing and hit tests read that layout. Erasing the
 * background paints the whole panel: skin, title, kept image, then the active player. Drags, drops
 * and mode notifications are relayed to the parent, which must implement CVideoPlayerParent for
 * that to happen.
 */
#include "Win32/Sb/Preview/VideoPlayer.h"

#include <array>
#include <cstdlib>
#include <string>

#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Win32.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Preview/PlayControl.h"
#include "Win32/Sb/Preview/PreviewSizes.h"
#include "Win32/Sb/Preview/VideoPlayerParent.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Toolkit/FourButton.h"
#include "Win32/Toolkit/FrameBitmap.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/PopupMenuService.h"
#include "Win32/Utils/GfxTypes.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Platform/Vfw/MciWnd.h"
#include "Win32/Toolkit/PanelMessages.h"

BEGIN_MESSAGE_MAP(c_VideoPlayer, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_CHAR()
    ON_MESSAGE(PanelMessage::kPlayer, OnButtonCommand)
    ON_MESSAGE(DragMessage::kStart, OnStartDrag)
    ON_MESSAGE(DragMessage::kCanAccept, OnCanAccept)
    ON_MESSAGE(DragMessage::kDrop, OnDrop)
    ON_MESSAGE(DragMessage::kTake, OnTakeBack)
    ON_MESSAGE(MCIWNDM_NOTIFYMODE, OnModePanelMessage)
END_MESSAGE_MAP()

namespace {

// The sizes from index 5 on sit in two frames this much larger than the
// picture; the picture starts at (21, 21) at every size.
constexpr int kFrameExtraWidth = kPreviewFrameExtraWidth;
constexpr int kFrameExtraHeight = kPreviewFrameExtraHeight;
constexpr int kVideoOrigin = 21;
constexpr int kSmallVideoWidth = 320;
constexpr int kSmallVideoHeight = 240;
constexpr int kFirstFramedIndex = kFirstFramedPreviewSizeIndex;
constexpr RECT kInitialTitle{6, 1, 295, 22};
constexpr LONG kFontHeight = -10;
constexpr BYTE kFontCharset = 128;
constexpr int kMenuButtonLeft = 60;
constexpr int kMenuButtonRight = 40;
constexpr int kMenuOffsetUp = 48;
constexpr char kSetupKey[] = "Software\\QOR\\Kestrelon\\Setup";
constexpr char kMenuButtonValue[] = "KLMenuBtn";
constexpr ButtonTableRow kMenuButtonRow{c_VideoPlayer::kMenuButtonId, -1, 1, 1, 1, 23, 17, 0, 854, 853, 855, 854, 0};

// The drag kinds the panel takes, by the storyboard view's editing mode
// (bit m + 1 for mode m, so that bit 0 is "no mode"); kinds not listed are
// refused. A sound also needs a previewed scene with a free track.
constexpr DWORD kAnyMode = 0xFFFFFFFF;
constexpr DWORD ModeBit(EditingMode mode) { return 1u << (ModeNumber(mode) + 1); }
// A drag kind together with the set of editing modes in which it is taken. CanAcceptDrag uses the
// first row whose kind matches, so a kind belongs in one row with all its modes combined.
struct DragRule {
    WPARAM kind;
    DWORD modes;
};
constexpr std::array kDragRules = {
    DragRule{DragKind::kItem, kAnyMode},
    DragRule{DragKind::kMediaFile, kAnyMode},
    DragRule{DragKind::kStripRange, kAnyMode},
    DragRule{DragKind::kPreviewedFile, kAnyMode},
    DragRule{DragKind::kRealMediaFile, kAnyMode},
    DragRule{DragKind::kWindowsMediaFile, kAnyMode},
    DragRule{DragKind::kClip, kAnyMode},
    DragRule{DragKind::kAudioFile, ModeBit(EditingMode::Audio) | ModeBit(EditingMode::None)},
    DragRule{DragKind::kTransition, ModeBit(EditingMode::Transitions)},
    DragRule{DragKind::kSpectrumStyle, ModeBit(EditingMode::Spectrum)},
    DragRule{DragKind::kTextPreset, ModeBit(EditingMode::Text)},
    DragRule{DragKind::kMotionPreset, ModeBit(EditingMode::Motion)},
    DragRule{DragKind::kColorPreset, ModeBit(EditingMode::Color)},
    DragRule{DragKind::kTemplate, ModeBit(EditingMode::Text) | ModeBit(EditingMode::Motion) |
                                      ModeBit(EditingMode::Spectrum) | ModeBit(EditingMode::Color)},
};

// "KLMenuBtn" of the setup key; a missing key or value counts as 1.
DWORD ReadMenuButtonSetting()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSetupKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 1;
    DWORD value = 1, type = 0, size = sizeof value;
    if (RegQueryValueExA(key, kMenuButtonValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        value = 1;
    RegCloseKey(key);
    return value;
}

// The file name of a path (what follows its last backslash), a bracketed
// path keeping its "[", at most kMaxTitleBytes bytes.
std::string TitleName(const std::string& text)
{
    const size_t slash = text.rfind('\\');
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    // The cut at the backslash loses the opening bracket but not the closing one:
    // "[C:\Clips\a.avi]" becomes "a.avi]" and then "[a.avi]".
    if (slash != std::string::npos && !text.empty() && text[0] == '[')
        name.insert(0, 1, '[');
    name.resize(win::Utf8CutLength(name, c_VideoPlayer::kMaxTitleBytes));
    return name;
}

} // namespace

c_VideoPlayer::c_VideoPlayer() : m_rcTitle(kInitialTitle)
{
    LOGFONTA font{};
    font.lfHeight = kFontHeight;
    font.lfCharSet = kFontCharset;
    {
        CResourceSwitch language(kResourceLanguage);
        LoadFontDescription(kPanelFont, font);
    }
    m_Font.CreateFontIndirect(&font);
    m_FrameA.SetBitmapId(kFrameBitmapA);
    m_FrameB.SetBitmapId(kFrameBitmapB);
    // This comes last because a framed size loads both frame bitmaps, whose ids must be set by
    // then. The size index starts at -1, so this first call never returns early as unchanged.
    SetSizeIndex(CShellServices::Get().GetProfileInt("Preview Options", "PreviewSize", kDefaultPreviewSizeIndex));
}

c_VideoPlayer::~c_VideoPlayer()
{
    // The button goes first, while the panel window it was created in still exists.
    delete m_pMenuButton;
    m_pMenuButton = nullptr;
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL c_VideoPlayer::CreatePanel(CWnd* parent, const RECT& rect, UINT id)
{
    // The class gets no background brush, so OnEraseBkgnd supplies all of the background.
    // WS_CLIPCHILDREN keeps that drawing off child windows such as the menu button.
    LPCSTR windowClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW));
    return CreateEx(WS_EX_TOPMOST, windowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

// Recomputes the layout only; it neither moves nor repaints the window. A caller that changes the
// size of a visible panel has to follow up with PositionPanel, using the new GetPanelSize.
void c_VideoPlayer::SetSizeIndex(int index)
{
    // A stored index is user data: one outside the table lays out as the
    // default size.
    if (index < 0 || index >= kPreviewSizeCount)
        index = kDefaultPreviewSizeIndex;
    if (index == m_nSizeIndex)
        return;
    m_nSizeIndex = index;
    CSize video;
    if (index < kFirstFramedIndex) {
        // If the bitmap fails to load or reports no size, the panel size keeps its previous value.
        if (m_SkinImage.LoadFromResource(kSingleSkinBitmap)) {
            int width = 0, height = 0;
            m_SkinImage.GetSize(width, height);
            if (width > 0 && height > 0)
                m_szPanel = CSize(width, height);
        }
        m_bSingleSkin = TRUE;
        video = CSize(kSmallVideoWidth, kSmallVideoHeight);
    } else {
        video = GetPreviewSizeByIndex(index);
        m_SkinImage.Release();
        m_FrameA.Load();
        m_FrameB.Load();
        m_szPanel = CSize(video.cx + kFrameExtraWidth, video.cy + kFrameExtraHeight);
        m_bSingleSkin = FALSE;
    }
    // For the small sizes this is (21, 21) to (341, 261), whichever of them is chosen;
    // GetVideoRect then centres the actual preview size in it.
    m_rcVideoArea = CRect(kVideoOrigin, kVideoOrigin, kVideoOrigin + video.cx, kVideoOrigin + video.cy);
    // Only the horizontal extent follows the size: a 320 pixel wide video gives a title from 15 to
    // 310. Top and bottom stay as the constructor set them.
    m_rcTitle.left = 15;
    m_rcTitle.right = video.cx - 10;
}

CSize c_VideoPlayer::GetPreviewSize() const { return GetPreviewSizeByIndex(m_nSizeIndex); }

// Centres a preview narrower than the video area, one pixel lower than the exact middle. A 240 by
// 180 preview in the 320 by 240 area would get left 21 + 40 = 61 and top 21 + 1 + 30 = 52, so it
// ends at (301, 232).
CRect c_VideoPlayer::GetVideoRect() const
{
    CRect rect = m_rcVideoArea;
    const CSize preview = GetPreviewSize();
    if (preview.cx < rect.Width()) {
        rect.left += (rect.Width() - preview.cx) / 2;
        rect.right = rect.left + preview.cx;
        rect.top += 1 + (rect.Height() - preview.cy) / 2;
        rect.bottom = rect.top + preview.cy;
    }
    return rect;
}

// Without a window there is nothing to measure with, so the call returns and the stored title
// stays unchanged.
void c_VideoPlayer::SetTitle(LPCSTR text, LPCSTR kept)
{
    if (!GetSafeHwnd())
        return;
    CClientDC dc(this);
    if (!dc.GetSafeHdc())
        return;
    // The text is measured with the DC's current font, so it must be the one PaintPanel draws
    // with. The old font is put back before the DC goes away.
    CFont* previous = dc.SelectObject(&m_Font);
    // Working on whole code points lets the loop shorten the name without cutting a multi-byte
    // UTF-8 character in half.
    const std::u32string name = win::DecodeUtf8(TitleName(text ? text : ""));
    const std::string tail = kept ? kept : "";
    const LONG available = m_rcTitle.right - m_rcTitle.left;
    std::string candidate = tail;
    // Drops one character per turn until the line is narrower than the title area. With the tail "
    // 5s", "clip.avi 5s" is tried first, then "clip.av... 5s". If nothing fits, the one-character
    // form is kept; an empty name leaves just the tail.
    for (size_t n = name.size(); n >= 1; --n) {
        candidate = win::EncodeUtf8(name.substr(0, n));
        if (n < name.size())
            candidate += "...";
        candidate += tail;
        if (dc.GetTextExtent(candidate.c_str(), static_cast<int>(candidate.size())).cx < available)
            break;
    }
    dc.SelectObject(previous);
    m_strTitle = candidate.c_str();
    // Erasing is requested so that the skin is redrawn under the old, transparently drawn text.
    InvalidateRect(&m_rcTitle, TRUE);
    UpdateWindow();
}

// A non-null result also proves that GetParent() is not null, which the message handlers rely on
// when they send to the parent after testing Host().
CVideoPlayerParent* c_VideoPlayer::Host() const { return dynamic_cast<CVideoPlayerParent*>(GetParent()); }

BOOL c_VideoPlayer::IsPlayerFullScreen() const
{
    CVideoPlayerParent* host = Host();
    CPlayControl* player = host ? host->GetActivePlayer() : nullptr;
    return player && player->IsFullScreen();
}

void c_VideoPlayer::SetViewStatus(LPCSTR text)
{
    if (CVideoPlayerParent* host = Host())
        host->SetViewStatus(text);
}

// Centres an image smaller than the video area: 160 by 120 in 320 by 240 is inset by 80 and 60,
// giving (101, 81) to (261, 201). An image at least as large in both directions gets the full
// area, and `down` is then ignored.
CRect c_VideoPlayer::ImageRect(const CIplImage* image, int down) const
{
    CRect rect = m_rcVideoArea;
    const int width = image->GetImage()->width, height = image->GetImage()->height;
    if (width < rect.Width() || height < rect.Height()) {
        const int dx = std::abs(rect.Width() - width) / 2, dy = std::abs(rect.Height() - height) / 2;
        rect.DeflateRect(dx, dy);
        rect.OffsetRect(0, down);
    }
    return rect;
}

// Draws at once, and with `keep` also remembers the pointer for later repaints. The caller must
// keep such an image alive until another ShowImage call with `keep` replaces it or clears it with
// null. An image shown without `keep` lasts only until the next repaint.
void c_VideoPlayer::ShowImage(CIplImage* image, BOOL keep)
{
    if (keep)
        m_pKeptImage = image;
    if (!image || !image->GetImage()) {
        // With nothing to draw, a full repaint removes whatever picture was shown directly before.
        if (GetSafeHwnd())
            Invalidate(TRUE);
        return;
    }
    if (!GetSafeHwnd())
        return;
    CClientDC dc(this);
    image->Draw(dc.GetSafeHdc(), ImageRect(image, 0));
}

void c_VideoPlayer::CreateMenuButton(UINT id)
{
    if (ReadMenuButtonSetting() != 1 || !GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const RECT rect{client.right - kMenuButtonLeft, 2, client.right - kMenuButtonRight, 22};
    auto* button = new klFourButton;
    if (!button->Create(this, id, &rect, 1, &kMenuButtonRow)) {
        // The member is set only after a successful creation, so the other methods can take a
        // non-null pointer as a working button.
        delete button;
        return;
    }
    m_pMenuButton = button;
    {
        // The switch covers just the bitmap lookup; its scope ends before the tool tips, which
        // name their language module explicitly.
        CResourceSwitch bitmaps(kResourceBitmaps);
        m_pMenuButton->SetBackgroundBitmap(kMenuButtonBackground, nullptr, nullptr, FALSE);
    }
    ::ShowWindow(m_pMenuButton->GetHwnd(), SW_SHOW);
    m_pMenuButton->EnableToolTipsFor(true, CResourceSwitch::GetModule(kResourceLanguage));
}

void c_VideoPlayer::PositionPanel(const RECT& rect)
{
    // The window is moved first because the button is placed from the right edge of the new client
    // area. In a client 400 wide it starts at 340.
    MoveWindow(&rect, TRUE);
    if (!m_pMenuButton)
        return;
    CRect client;
    GetClientRect(&client);
    m_pMenuButton->SetBounds(CGfxRect(client.right - kMenuButtonLeft, 2, client.right - kMenuButtonRight, 18), TRUE);
}

void c_VideoPlayer::DrawSkin(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    if (m_bSingleSkin) {
        int width = 0, height = 0;
        m_SkinImage.GetSize(width, height);
        m_SkinImage.Draw(dc, CRect(0, 0, width, height), 0, 0);
        // Ground is needed only where the client area reaches beyond the fixed bitmap.
        if (width < client.right || height < client.bottom)
            DrawGroundAround(dc, CRect(0, 0, width, height));
        return;
    }
    m_FrameA.DrawFrame(dc, &client);
    // Shrinks the rectangle in place to the inside of the outer frame, so the second frame fills
    // only what is left.
    m_FrameA.DeflateByFrame(&client);
    m_FrameB.DrawFill(dc, &client);
}

// The layout gives the panel a few rows more than the small sizes' skin
// has: they show the ground of the preview area around the panel, tiled as
// the preview area tiles it, instead of whatever the surface held.
void c_VideoPlayer::DrawGroundAround(CDC* dc, const CRect& skin)
{
    CWnd* parent = GetParent();
    CFrameBitmap* ground = GetSkinFrameBitmap(kGroundBitmap);
    if (!parent || !ground)
        return;
    CRect parentClient;
    parent->GetClientRect(&parentClient);
    // Mapped into panel coordinates, the parent's rectangle starts the tiling at the parent's own
    // origin, so the pattern continues across the panel's edge without a seam.
    parent->MapWindowPoints(this, &parentClient);
    const int saved = dc->SaveDC();
    dc->ExcludeClipRect(&skin);
    ground->DrawFill(dc, &parentClient);
    // Lifts the exclusion of the skin again; OnEraseBkgnd goes on to draw the title and kept image
    // through the same DC, and both lie on the skin.
    dc->RestoreDC(saved);
}

void c_VideoPlayer::PaintPanel(CDC* dc)
{
    if (!m_strTitle.IsEmpty()) {
        CFont* previous = dc->SelectObject(&m_Font);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        CRect title = m_rcTitle;
        dc->DrawText(m_strTitle, &title, kTitleFormat);
        dc->SelectObject(previous);
    }
    if (m_pKeptImage && m_pKeptImage->GetImage())
        m_pKeptImage->Draw(dc->GetSafeHdc(), ImageRect(m_pKeptImage, 1));
}

void c_VideoPlayer::OnPaint()
{
    CPaintDC dc(this);
    dc.IntersectClipRect(&dc.m_ps.rcPaint);
    PaintPanel(&dc);
}

BOOL c_VideoPlayer::OnEraseBkgnd(CDC* pDC)
{
    DrawSkin(pDC);
    PaintPanel(pDC);
    if (CVideoPlayerParent* host = Host()) {
        // The player shares this area and was just painted over, so it has to redraw its picture.
        if (CPlayControl* player = host->GetActivePlayer())
            player->Redraw();
    }
    if (CWnd* parent = GetParent())
        parent->UpdateWindow();
    // The whole client area has just been drawn, so any pending update region is dropped.
    ValidateRect(nullptr);
    return TRUE;
}

void c_VideoPlayer::OnLButtonDown(UINT nFlags, CPoint point)
{
    CRect area = m_rcVideoArea;
    // The hit area sits one pixel lower than the video area, so at the small sizes it takes x from
    // 21 to 340 and y from 22 to 261.
    area.OffsetRect(0, 1);
    if (area.PtInRect(point) && Host())
        GetParent()->SendMessage(DragMessage::kStart, 0, 0);
    CWnd::OnLButtonDown(nFlags, point);
}

void c_VideoPlayer::PopupMenuAt(POINT screen)
{
    CResourceSwitch language(kResourceLanguage);
    // Every item of the menu is offered (a position mask of all ones).
    CPopupMenuService::Get().DoPopupMenuById(kContextMenu, screen, 0xFFFF);
}

void c_VideoPlayer::OnRButtonDown(UINT nFlags, CPoint point)
{
    CWnd::OnRButtonDown(nFlags, point);
    if (IsPlayerFullScreen())
        return;
    // The menu needs screen coordinates, while the point passed in is relative to the client area.
    POINT cursor{};
    ::GetCursorPos(&cursor);
    PopupMenuAt(cursor);
}

void c_VideoPlayer::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if ((nChar == VK_ESCAPE || nChar == VK_SPACE) && IsPlayerFullScreen())
        Host()->ToggleFullScreenPreview();
    CWnd::OnChar(nChar, nRepCnt, nFlags);
}

LRESULT c_VideoPlayer::OnButtonCommand(WPARAM wParam, LPARAM)
{
    if (wParam != static_cast<WPARAM>(kMenuButtonId))
        return 0;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // Opens the menu 48 pixels above the cursor rather than right at it.
    cursor.y -= kMenuOffsetUp;
    PopupMenuAt(cursor);
    return 1;
}

LRESULT c_VideoPlayer::OnStartDrag(WPARAM wParam, LPARAM lParam)
{
    if (Host())
        GetParent()->SendMessage(DragMessage::kStart, wParam, lParam);
    return 0;
}

// Without a host the mode counts as None, so only kinds allowed in that mode pass.
BOOL c_VideoPlayer::CanAcceptDrag(WPARAM kind, BOOL forDrop)
{
    CVideoPlayerParent* host = Host();
    const EditingMode mode = host ? host->GetEditingMode() : EditingMode::None;
    // In motion mode these two kinds are refused while hovering; for an actual drop the check is
    // passed over and the table decides.
    if (!forDrop && (kind == DragKind::kRealMediaFile || kind == DragKind::kWindowsMediaFile) &&
        mode == EditingMode::Motion)
        return FALSE;
    for (const DragRule& rule : kDragRules) {
        if (rule.kind != kind)
            continue;
        if (!(rule.modes & ModeBit(mode)))
            return FALSE;
        if (kind != DragKind::kAudioFile)
            return TRUE;
        // A sound is refused without a host too, although its row allows mode None, because there
        // is then no scene to ask.
        const SceneAudio* audio = host ? host->GetPreviewedSceneAudio() : nullptr;
        return audio && audio->GetTrackCount() < SceneAudio::kTrackCount;
    }
    return FALSE;
}

LRESULT c_VideoPlayer::OnCanAccept(WPARAM wParam, LPARAM) { return CanAcceptDrag(wParam, FALSE); }

LRESULT c_VideoPlayer::OnDrop(WPARAM wParam, LPARAM lParam)
{
    // The check is repeated at the drop itself, since mode, scene or track count may have changed
    // since the last hover. A refused drop returns 0; otherwise the parent's answer is passed
    // back.
    if (!Host() || !CanAcceptDrag(wParam, TRUE))
        return 0;
    return GetParent()->SendMessage(DragMessage::kDrop, wParam, lParam);
}

LRESULT c_VideoPlayer::OnTakeBack(WPARAM wParam, LPARAM lParam)
{
    return Host() ? GetParent()->SendMessage(DragMessage::kTake, wParam, lParam) : 0;
}

LRESULT c_VideoPlayer::OnModePanelMessage(WPARAM wParam, LPARAM lParam)
{
    CVideoPlayerParent* host = Host();
    HWND panel = host ? host->GetModePanelWindow() : nullptr;
    // The notification is handed on unchanged to the mode panel's window, and dropped when there
    // is none.
    if (panel)
        ::SendMessageA(panel, MCIWNDM_NOTIFYMODE, wParam, lParam);
    return 0;
}
