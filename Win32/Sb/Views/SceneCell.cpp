/*
 * Paints a scene's cell in the storyboard strip and turns files and dragged objects released on it
 * into calls on the strip or its document. Painting, whether it starts from WM_PAINT or from the
 * base's PaintNow, ends in DrawSceneCell, which first brings the window's enabled state up to date
 * and then composes the picture off screen. The cell stores neither its slot nor its scene: it
 * asks the strip when it needs them, because scrolling can give the same cell another slot.
 */
#include "Win32/Sb/Views/SceneCell.h"

#include <string>
#include <vector>

#include "Platform/Win/Shell/Shell.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/StripGeometry.h"
#include "Win32/Toolkit/DragKinds.h"

namespace {

constexpr UINT kSceneMenu = 129;
constexpr UINT kEmptySceneMenu = 132;
constexpr UINT kSceneEndImage = 241;

// The extension of a dropped name: the text from its last ".", empty when
// no "." follows the first character.
std::string ExtensionOf(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

bool SameIgnoringCase(const std::string& a, const char* b) { return CString(a.c_str()).CompareNoCase(b) == 0; }

// Files that stream from a server cannot become scenes.
bool IsStreamingFile(const std::string& extension)
{
    return SameIgnoringCase(extension, ".WMV") || SameIgnoringCase(extension, ".RM");
}

} // namespace

BEGIN_MESSAGE_MAP(CSceneCell, CStoryboardCell)
    ON_WM_PAINT()
    ON_WM_DROPFILES()
    ON_MESSAGE(DragMessage::kCanAccept, OnCanAccept)
    ON_MESSAGE(DragMessage::kDrop, OnDrop)
    ON_MESSAGE(DragMessage::kHoverEnter, OnHover)
    ON_MESSAGE(DragMessage::kHoverLeave, OnHover)
END_MESSAGE_MAP()

CSceneCell::CSceneCell() = default;
CSceneCell::~CSceneCell() = default;

BOOL CSceneCell::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                        UINT nID, CCreateContext* pContext)
{
    if (!CStoryboardCell::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext))
        return FALSE;
    // DragAcceptFiles works on the window handle, so it has to follow the base's Create; without
    // it OnDropFiles would get no WM_DROPFILES.
    DragAcceptFiles(TRUE);
    return TRUE;
}

BOOL CSceneCell::IsThumbnailPoint(CPoint point)
{
    CStoryboardStrip* strip = GetStrip();
    // Without a strip the answer is FALSE, which makes IsGrabPoint TRUE over the whole cell.
    return strip && strip->ThumbRect().PtInRect(point);
}

void CSceneCell::Redraw()
{
    // With update-only set, this call just re-evaluates the enabled state; the picture follows
    // with the next WM_PAINT, where the base's Redraw would paint at once.
    DrawSceneCell(nullptr, CRect(), TRUE);
    Invalidate(TRUE);
}

void CSceneCell::Paint(CDC* dc, const CRect& rect) { DrawSceneCell(dc, rect, FALSE); }

void CSceneCell::OnPaint()
{
    CPaintDC dc(this);
    CRect rect = dc.m_ps.rcPaint;
    if (rect.IsRectEmpty())
        GetClientRect(&rect);
    DrawSceneCell(&dc, rect, FALSE);
}

void CSceneCell::DrawSceneCell(CDC* dc, const CRect& rect, BOOL updateOnly)
{
    // SlotState also enables or disables the window, so it runs before the early return: an
    // update-only call needs that effect and nothing more.
    const auto state = static_cast<StripGeometry::CellState>(SlotState());
    CStoryboardStrip* strip = GetStrip();
    if (updateOnly || !dc || !strip)
        return;
    CRect client;
    GetClientRect(&client);
    MemoryCanvas canvas(dc, client);
    if (state == StripGeometry::CellState::Live) {
        CDC frame;
        frame.CreateCompatibleDC(dc);
        // The frame bitmap belongs to the strip, and GDI lets a bitmap be selected into one DC at
        // a time, so it is taken out again right after the copy.
        CBitmap* previous = frame.SelectObject(&strip->SceneFrame(m_bSelected));
        canvas.dc.BitBlt(0, 0, StripGeometry::kSceneWidth, strip->GetHeight(), &frame, 0, 0, SRCCOPY);
        frame.SelectObject(previous);
        // An empty slot, or an item that is not a Scene, leaves the bare frame.
        if (auto* scene = dynamic_cast<Scene*>(strip->GetCellItem(this))) {
            CRect thumb = strip->ThumbRect();
            // The picture is inset by 2 pixels at the left, right and bottom and by 1 at the top:
            // a rectangle of 80 by 60 asks for a thumbnail of 76 by 57.
            thumb.DeflateRect(2, 1, 2, 2);
            MediaFrame* picture = scene->GetThumbnailSized(thumb.Width(), thumb.Height());
            if (picture && picture->m_pImage)
                picture->m_pImage->Draw(canvas.dc.GetSafeHdc(), thumb);
            else
                CopyModuleBitmap(&canvas.dc, kNoThumbnailBitmap, thumb.left, thumb.top);
        }
    } else if (state == StripGeometry::CellState::End) {
        DrawEndImage(&canvas.dc, kSceneEndImage, client);
    } else {
        FillBackground(&canvas.dc, client);
    }
    Present(dc, canvas, rect);
}

std::unique_ptr<CMenu> CSceneCell::GetPopupMenu(INT, INT) { return SelectionMenu(kSceneMenu, kEmptySceneMenu); }

void CSceneCell::AddFileAsScene(LPCSTR path, INT slot)
{
    if (CStoryboardStrip* strip = GetStrip(); strip && strip->GetDocument())
        strip->GetDocument()->AddSceneFromFile(slot, path);
}

void CSceneCell::DropFiles(HDROP files)
{
    CStoryboardStrip* strip = GetStrip();
    if (!strip || !strip->GetDocument())
        return;
    CSBDoc* document = strip->GetDocument();
    const INT slot = strip->GetCellSlot(this);
    const UINT count = ::DragQueryFileA(files, 0xFFFFFFFF, nullptr, 0);
    // The files go in from last to first at one slot, so that an earlier file ends up before the
    // later ones: of three, index 2 is added first and index 0 last. Testing before the decrement
    // suits the unsigned index and makes a count of 0 do nothing.
    for (UINT i = count; i-- > 0;) {
        // Each name is read at its full length, however long.
        std::vector<char> buffer(::DragQueryFileA(files, i, nullptr, 0) + 1);
        ::DragQueryFileA(files, i, buffer.data(), static_cast<UINT>(buffer.size()));
        const std::string name(buffer.data());
        const std::string extension = ExtensionOf(name);
        if (IsStreamingFile(extension)) {
            document->ReportUnusableMedia(name.c_str());
        } else if (SameIgnoringCase(extension, ".SBD")) {
            document->InsertStoryboardFileOrTell(name.c_str(), slot);
        } else {
            AddFileAsScene(name.c_str(), slot);
        }
    }
    // Unlike the strip's InsertFile, this path calls neither Select nor NotifySelectionChanged.
    strip->Invalidate();
    strip->UpdateCommandButtons();
}

void CSceneCell::OnDropFiles(HDROP hDropInfo)
{
    DropFiles(hDropInfo);
    ::DragFinish(hDropInfo);
}

LRESULT CSceneCell::OnCanAccept(WPARAM wParam, LPARAM)
{
    return IsCommonDropKind(static_cast<UINT>(wParam)) || wParam == DragKind::kItemList;
}

LRESULT CSceneCell::OnDrop(WPARAM wParam, LPARAM lParam)
{
    CWaitCursor wait;
    // TakeCommonDrop refuses the list kind, so a list is unpacked into single drops first.
    if (wParam == DragKind::kItemList)
        TakeItemList(lParam);
    else
        TakeCommonDrop(static_cast<UINT>(wParam), lParam);
    return 0;
}

LRESULT CSceneCell::OnHover(WPARAM wParam, LPARAM lParam)
{
    CStoryboardStrip* strip = GetStrip();
    if (!strip)
        return 0;
    INT low, high;
    strip->GetSelection(&low, &high);
    const INT target = StripGeometry::SceneHoverTarget(strip->GetCellSlot(this), static_cast<UINT>(wParam), low);
    // One handler serves both hover messages, so the number of the message being handled is passed
    // on and the target sees the same enter or leave. A negative target, or a slot that has no
    // cell now, ends the hover here.
    if (CStoryboardCell* cell = target >= 0 ? strip->GetCellForSlot(target) : nullptr)
        return cell->SendMessage(GetCurrentMessage()->message, wParam, lParam);
    return 0;
}
