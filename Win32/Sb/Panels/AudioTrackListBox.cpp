/*
 * Paints the rows of the audio panel's track list and passes right clicks, the Delete key and drag
 * requests on from it. Each row's item data is an AudioTrackRecord pointer, or null for a blank
 * row, and drawing reaches the clip through it. LoadBitmaps has to run before icons can show,
 * since DrawKeyed skips a null bitmap. The loop icon's size sets the geometry of the four cells at
 * the right end.
 */
#include "Win32/Sb/Panels/AudioTrackListBox.h"

#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Panels/AudioTrackTable.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kShortNameLimit = 22;

// Any colour other than kCarried gets the own-sound brush, so pass one of these two. The brushes
// are shared between calls and must not be deleted by the caller.
HBRUSH KeptBrush(COLORREF colour)
{
    // Made once, kept for the program's life.
    static HBRUSH carried = CreateSolidBrush(AudioTrackListBox::kCarried);
    static HBRUSH own = CreateSolidBrush(AudioTrackListBox::kOwnSound);
    return colour == AudioTrackListBox::kCarried ? carried : own;
}

void Fill(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// `bitmap` at (x, y), its key-coloured pixels left out.
void DrawKeyed(HDC dc, HBITMAP bitmap, int x, int y, COLORREF key)
{
    if (!bitmap)
        return;
    BITMAP info{};
    GetObjectA(bitmap, sizeof(info), &info);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    for (int row = 0; row < info.bmHeight; ++row)
        for (int column = 0; column < info.bmWidth; ++column) {
            const COLORREF colour = GetPixel(memory, column, row);
            if (colour != key)
                SetPixel(dc, x + column, y + row, colour);
        }
    // GDI lets a bitmap be selected into one DC at a time, so it must leave this one before it is
    // drawn again.
    SelectObject(memory, old);
    DeleteDC(memory);
}

SIZE SizeOf(HBITMAP bitmap)
{
    BITMAP info{};
    // A missing icon counts as 16 by 16, which keeps the cell layout usable when a load failed.
    if (!bitmap || !GetObjectA(bitmap, sizeof(info), &info))
        return SIZE{AudioTrackListBox::kIconSize, AudioTrackListBox::kIconSize};
    return SIZE{info.bmWidth, info.bmHeight};
}

} // namespace

CString AudioTrackListBox::ShortenName(const CString& name)
{
    if (name.GetLength() <= kShortNameLimit)
        return name;
    // "background_music_theme.wav" has its dot at 22, keeps min(16, 21) = 16 characters and
    // becomes "background_music~1.wav", 22 in all. The extension is cut to the dot and three
    // characters; a name without a dot keeps its first 20.
    const int dot = name.ReverseFind('.');
    if (dot < 0)
        return name.Left(20) + "~1";
    // The part before the character in front of the dot, cut to 16.
    const int keep = std::min(16, std::max(0, dot - 1));
    return name.Left(keep) + "~1" + name.Mid(dot, 4);
}

AudioTrackListBox::~AudioTrackListBox()
{
    for (HBITMAP& bitmap : m_Bitmaps) {
        if (bitmap)
            DeleteObject(bitmap);
        bitmap = nullptr;
    }
}

void AudioTrackListBox::LoadBitmaps()
{
    HINSTANCE module = GetBitmapResourceModule();
    // Filled slots are skipped, so a second call retries failed loads without leaking handles.
    for (size_t i = 0; i < kIconIds.size(); ++i)
        if (!m_Bitmaps[i])
            m_Bitmaps[i] = LoadBitmapA(module, MAKEINTRESOURCEA(kIconIds[i]));
}

HBITMAP AudioTrackListBox::Bitmap(UINT id) const
{
    for (size_t i = 0; i < kIconIds.size(); ++i)
        if (kIconIds[i] == id)
            return m_Bitmaps[i];
    return nullptr;
}

RECT AudioTrackListBox::IconCell(const RECT& row, int cell) const
{
    const SIZE loop = SizeOf(Bitmap(kLoopIcon));
    // With a loop icon 16 wide and row.right = 300, cell 1 starts at 300 - 80 = 220 and cell 4 at
    // 280, which leaves 4 pixels free at the end.
    const int left = row.right - (4 * loop.cx + 16) + (cell - 1) * (loop.cx + 4);
    return RECT{left, row.top + 4, left + loop.cx, row.top + 4 + loop.cy};
}

void AudioTrackListBox::DrawIcons(HDC dc, const RECT& row, const AudioClip& clip) const
{
    const PCMWAVEFORMAT* format = clip.GetFormat();
    const BOOL stereo = format && format->wf.nChannels == 2;
    DrawKeyed(dc, Bitmap(stereo ? kStereoIcon : kMonoIcon), row.left + 4, row.top + 4, kChannelKey);
    const struct {
        BOOL on;
        UINT id;
        COLORREF key;
    } cells[] = {{clip.GetPanelFlag(), kAudibleIcon, kAudibleKey},
                 {clip.GetFadeIn(), kFadeInIcon, kMagentaKey},
                 {clip.GetFadeOut(), kFadeOutIcon, kMagentaKey},
                 {clip.GetRepeat(), kLoopIcon, kMagentaKey}};
    // Cells have fixed places: a flag that is off leaves a gap and does not move the later icons.
    for (int cell = 1; cell <= 4; ++cell) {
        const auto& icon = cells[cell - 1];
        if (!icon.on)
            continue;
        const RECT place = IconCell(row, cell);
        // The audible icon is centred in its cell, whatever its height.
        const int top =
            cell == 1 ? place.top + (place.bottom - place.top - SizeOf(Bitmap(icon.id)).cy) / 2 : place.top;
        DrawKeyed(dc, Bitmap(icon.id), place.left, top, icon.key);
    }
}

void AudioTrackListBox::MeasureItem(LPMEASUREITEMSTRUCT item) { item->itemHeight = kRowHeight; }

void AudioTrackListBox::DrawItem(LPDRAWITEMSTRUCT item)
{
    // Windows sends itemID -1 when an empty list needs its focus drawn; there is no record to read
    // then.
    if (static_cast<int>(item->itemID) < 0)
        return;
    HDC dc = item->hDC;
    const BOOL selected = (item->itemState & ODS_SELECTED) != 0;
    COLORREF background = selected ? kSelected : kBackground;
    Fill(dc, item->rcItem, background);
    auto* record = reinterpret_cast<AudioTrackRecord*>(item->itemData);
    const AudioClip* clip = record ? record->GetClip() : nullptr;
    // Blank rows, which AudioTrackTable::FillList adds with null data, end here with just the
    // background painted.
    if (!clip)
        return;
    // A carried row stays grey even when selected, while own and overlay sounds give way to the
    // selection colour.
    if (record->m_bCarried) {
        background = kCarried;
        FillRect(dc, &item->rcItem, KeptBrush(kCarried));
    } else if ((record->m_bOwn || record->m_bOverlay) && !selected) {
        background = kOwnSound;
        FillRect(dc, &item->rcItem, KeptBrush(kOwnSound));
    }
    CFont* font = GetSkinState().GetUIFont();
    HGDIOBJ oldFont = SelectObject(dc, font && font->GetSafeHandle() ? font->GetSafeHandle()
                                                                    : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT text = item->rcItem;
    text.left += kTextLeft;
    const CString name = ShortenName(record->m_strName);
    DrawTextA(dc, name, name.GetLength(), &text, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DrawIcons(dc, item->rcItem, *clip);
    if (item->itemState & ODS_FOCUS) {
        RECT focus = item->rcItem;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

LRESULT AudioTrackListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        Fill(reinterpret_cast<HDC>(wParam), client, kBackground);
        return 1;
    }
    case WM_RBUTTONDOWN: {
        // The base class sees the click first, then the row under the pointer becomes current
        // before the menu opens. A click outside the rows leaves the selection as it was.
        const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
        const CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        BOOL outside = TRUE;
        const UINT row = ItemFromPoint(point, outside);
        if (!outside)
            SetCurSel(static_cast<int>(row));
        POINT screen{point.x, point.y};
        ::ClientToScreen(m_hWnd, &screen);
        if (m_pOwnerPanel)
            m_pOwnerPanel->ShowTrackMenu(CPoint(screen.x, screen.y));
        return result;
    }
    case WM_KEYUP:
        if (wParam == VK_DELETE && m_pOwnerPanel)
            m_pOwnerPanel->CutTrack();
        break;
    case DragMessage::kTake: {
        const int row = GetCurSel();
        if (row < 0 || wParam != kAudioFileKind)
            return 0;
        auto* record = static_cast<AudioTrackRecord*>(GetItemDataPtr(row));
        // GetItemDataPtr gives -1 on error and null for a blank row; both answer 0. The CString is
        // made for the receiver, which has to delete it, as the list keeps no pointer to it.
        const AudioClip* clip = record && record != reinterpret_cast<void*>(-1) ? record->GetClip() : nullptr;
        return clip ? reinterpret_cast<LRESULT>(new CString(clip->GetSourcePath())) : 0;
    }
    default:
        break;
    }
    return CListBox::WindowProc(message, wParam, lParam);
}
