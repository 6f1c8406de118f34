/*
 * Turns mouse and keyboard input on a cell into calls on the strip, and holds the drawing and drop
 * steps that derived cells build on. A left press outside the grab area prepares a drag; after
 * that OnMouseMove may turn it into a real one, or OnLButtonUp finds it still pending and treats
 * the press as a click. For drawing, a derived Paint asks SlotState what to show, fills a
 * MemoryCanvas and calls Present. A dropped object arrives as an LPARAM, becomes owned through
 * TakeDropped and is then handed to the strip or the document.
 */
#include "Win32/Sb/Views/StoryboardCell.h"

#include "Win32/Imaging/DrawContext.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Imaging/GdiBitmap.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/StripGeometry.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kBitmapModule = 2;
constexpr int kBackgroundBitmap = 396;

// The keys a cell hands on to the strip: Page Up to Left, Right, Delete.
bool IsStripKey(UINT key) { return (key >= VK_PRIOR && key <= VK_LEFT) || key == VK_RIGHT || key == VK_DELETE; }

// Whether the press has already ended: what the click set off read the
// button's release itself (a question it asked, say). A release still
// queued has not ended the press: the moves queued before it may make the
// press a drag, as they do when the program keeps up with the mouse.
bool PressAlreadyFinished()
{
    const int button = ::GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
    // GetKeyState follows the messages this thread has already taken from its queue, not the
    // hardware, so a release still waiting in the queue reads as a button held down.
    return (::GetKeyState(button) & 0x8000) == 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CStoryboardCell, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_WM_SETFOCUS()
    ON_WM_ERASEBKGND()
    ON_WM_DRAWITEM()
    ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

CStoryboardCell::CStoryboardCell() = default;
CStoryboardCell::~CStoryboardCell() = default;

LPCSTR CStoryboardCell::WindowClass()
{
    // Without CS_DBLCLKS Windows would send a second plain press instead of WM_LBUTTONDBLCLK, and
    // OnLButtonDblClk would not run.
    static const LPCSTR name = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW));
    return name;
}

// Null when the parent is not a strip, so callers test the result before using it.
CStoryboardStrip* CStoryboardCell::GetStrip() const { return dynamic_cast<CStoryboardStrip*>(GetParent()); }

void CStoryboardCell::SetSelected(BOOL selected, BOOL current)
{
    // A cell can be current only while it is selected, whatever the caller passes.
    const BOOL newCurrent = selected ? current : FALSE;
    if (selected == m_bSelected && newCurrent == m_bCurrent)
        return;
    m_bSelected = selected;
    m_bCurrent = newCurrent;
    PaintNow();
}

void CStoryboardCell::PaintNow()
{
    CStoryboardStrip* strip = GetStrip();
    // A call made while the strip's redraw is off is dropped, not queued. Whoever switches redraw
    // off therefore has to invalidate the strip after switching it on again.
    if (!GetSafeHwnd() || (strip && !strip->IsRedrawOn()))
        return;
    CDC* dc = GetDC();
    if (!dc)
        return;
    CRect client;
    GetClientRect(&client);
    Paint(dc, client);
    ReleaseDC(dc);
}

void CStoryboardCell::ValidateInParent(const CRect& rect)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    CRect inParent = rect;
    MapWindowPoints(parent, &inParent);
    parent->ValidateRect(&inParent);
}

void CStoryboardCell::OnLButtonDown(UINT nFlags, CPoint point)
{
    SetFocus();
    CStoryboardStrip* strip = GetStrip();
    if (!strip)
        return;
    if (IsGrabPoint(point)) {
        CPoint screen = point;
        ClientToScreen(&screen);
        // The strip captures the mouse here, so the moves and the release of a grab go to the
        // strip and not to this cell.
        strip->BeginGrabScroll(screen);
        return;
    }
    BOOL finished = FALSE;
    // A plain press on a selected cell reports no click yet. Selecting at once would collapse a
    // range the user may be about to drag; OnLButtonUp reports the click if no drag came of it.
    if (!m_bSelected || (nFlags & MK_SHIFT) != 0 || (::GetKeyState(VK_SHIFT) & 0x8000) != 0) {
        strip->OnCellClick(this, TRUE, TRUE);
        finished = PressAlreadyFinished();
    }
    // Capturing the mouse after the button is already up would leave the capture and the pending
    // drag without the release that ends them.
    if (!finished) {
        SetCapture();
        strip->PrepareDrag(this, point);
    }
}

void CStoryboardCell::OnLButtonUp(UINT, CPoint)
{
    // The press took the mouse; the release gives it back whatever became of
    // the drag it prepared, or every later click would come here.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    CStoryboardStrip* strip = GetStrip();
    // Once OnDragMove has started a drag, nothing is pending any more, and the release must not
    // count as a click that changes the selection.
    if (!strip || !strip->IsDragPending())
        return;
    strip->CancelDragPrep();
    strip->OnCellClick(this, FALSE, TRUE);
}

void CStoryboardCell::OnMouseMove(UINT, CPoint point)
{
    CStoryboardStrip* strip = GetStrip();
    if (!strip || !strip->IsDragPending())
        return;
    // PrepareDrag stored the press in screen coordinates, so the move is compared in the same
    // ones.
    ClientToScreen(&point);
    strip->OnDragMove(point);
}

void CStoryboardCell::OnLButtonDblClk(UINT, CPoint)
{
    CStoryboardStrip* strip = GetStrip();
    if (!strip || !strip->HasSelection())
        return;
    INT low, high;
    strip->GetSelection(&low, &high);
    // The first click of the pair has already set the selection. More than one slot is still
    // selected after a Shift click, for example, and then the range is previewed instead of one
    // cell being opened.
    if (low == high)
        strip->OnCellDoubleClick(this);
    else
        strip->PreviewSelection();
}

void CStoryboardCell::OnRButtonDown(UINT, CPoint point)
{
    if (IsGrabPoint(point))
        return;
    CStoryboardStrip* strip = GetStrip();
    // GetPopupMenu builds its menu from the strip's selection, so an unselected cell has to be
    // selected first. A cell within a selected range leaves the range as it is, and the menu is
    // then the one for ranges.
    if (strip && !m_bSelected)
        strip->OnCellClick(this, TRUE, FALSE);
    SetFocus();
    std::unique_ptr<CMenu> menu = GetPopupMenu(point.x, point.y);
    if (!menu)
        return;
    ClientToScreen(&point);
    CSBViewShell::Get().DoPopupMenu(menu.get(), point.x, point.y, 0xFFFF);
}

void CStoryboardCell::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) { PassKeyToStrip(GetParent(), nChar, nRepCnt, nFlags); }

void CStoryboardCell::PassKeyToStrip(CWnd* strip, UINT key, UINT repeat, UINT flags)
{
    if (!IsStripKey(key) || !strip || !strip->GetSafeHwnd())
        return;
    // Rebuilds the lParam of WM_KEYDOWN, with the repeat count in the low word and the flags in
    // the high word: flags 0x14B and a count of 1 give 0x014B0001.
    strip->SendMessage(WM_KEYDOWN, key, static_cast<LPARAM>((static_cast<DWORD>(flags) << 16) | repeat));
}

void CStoryboardCell::OnSetFocus(CWnd* pOldWnd)
{
    CSBViewShell::Get().SetEditFocus(1);
    CWnd::OnSetFocus(pOldWnd);
}

// Claims the erase without doing it. Paint covers the area from a memory bitmap, and a background
// drawn before that would flicker.
BOOL CStoryboardCell::OnEraseBkgnd(CDC*) { return TRUE; }

// The empty handlers keep CWnd's default treatment of both owner-draw messages from running.
void CStoryboardCell::OnDrawItem(int, LPDRAWITEMSTRUCT) {}
void CStoryboardCell::OnMeasureItem(int, LPMEASUREITEMSTRUCT) {}

CStoryboardCell::MemoryCanvas::MemoryCanvas(CDC* target, const CRect& client)
{
    dc.CreateCompatibleDC(target);
    // The bitmap is made compatible with the target, not with the new memory DC: that DC still
    // holds its initial monochrome bitmap, and a bitmap matched to it would have no colours.
    bitmap.CreateCompatibleBitmap(target, client.Width(), client.Height());
    previous = dc.SelectObject(&bitmap);
}

CStoryboardCell::MemoryCanvas::~MemoryCanvas()
{
    // Members are destroyed in reverse order, the bitmap before the DC. GDI does not delete a
    // bitmap that is still selected, so it has to come out here first.
    if (previous)
        dc.SelectObject(previous);
}

void CStoryboardCell::Present(CDC* target, MemoryCanvas& canvas, const CRect& rect)
{
    target->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &canvas.dc, rect.left, rect.top, SRCCOPY);
    ValidateInParent(rect);
}

void CStoryboardCell::FillBackground(CDC* dc, const CRect& rect)
{
    if (CFrameBitmap* background = GetSkinFrameBitmap(kBackgroundBitmap))
        background->DrawFill(dc, &rect);
}

bool CStoryboardCell::ShownWhole()
{
    CWnd* strip = GetParent();
    // A cell without a window or a parent has nothing to be cut off by and counts as shown whole.
    if (!GetSafeHwnd() || !strip)
        return true;
    CRect cell, shown, workArea;
    GetWindowRect(&cell);
    strip->GetClientRect(&shown);
    strip->ClientToScreen(&shown);
    if (::SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0))
        shown.IntersectRect(&shown, &workArea);
    CRect inside;
    // The part in common equals the cell only if no edge is cut off; a cell wholly outside fails
    // at the empty intersection.
    return inside.IntersectRect(&cell, &shown) && inside == cell;
}

void CStoryboardCell::DrawEndImage(CDC* dc, UINT id, const CRect& rect)
{
    FillBackground(dc, rect);
    if (!ShownWhole())
        return;
    CResourceSwitch bitmaps(kBitmapModule);
    const CRGBColor magenta(255, 0, 255);
    CGdiBitmap image(bitmaps.GetHandle(), id, &magenta);
    const CGfxSize size = image.GetSize();
    if (!image.IsValid() || size.cx <= 0 || size.cy <= 0)
        return;
    // Centres the image; its right and bottom edges are passed as the last pixel covered. An image
    // 60 wide in a cell 88 wide gets left 14 and right 73.
    const INT left = rect.left + (rect.Width() - size.cx) / 2, top = rect.top + (rect.Height() - size.cy) / 2;
    CDrawContext context(dc->GetSafeHdc());
    context.DrawTransparent(CGfxRect(left, top, left + size.cx - 1, top + size.cy - 1), &image, CGfxPoint(0, 0),
                            nullptr, nullptr, nullptr, nullptr);
}

void CStoryboardCell::CopyModuleBitmap(CDC* dc, UINT id, INT x, INT y)
{
    CResourceSwitch bitmaps(kBitmapModule);
    CBitmap picture;
    if (!picture.LoadBitmap(id))
        return;
    BITMAP info{};
    picture.GetBitmap(&info);
    CDC source;
    source.CreateCompatibleDC(dc);
    CBitmap* previous = source.SelectObject(&picture);
    dc->BitBlt(x, y, info.bmWidth, info.bmHeight, &source, 0, 0, SRCCOPY);
    source.SelectObject(previous);
}

INT CStoryboardCell::SlotState()
{
    CStoryboardStrip* strip = GetStrip();
    const auto state = strip ? StripGeometry::StateOfSlot(strip->GetCellSlot(this), strip->GetEndSlot())
                             : StripGeometry::CellState::Blank;
    // The enabled state carries meaning beyond this class: the strip's CanScrollAt and OnSetCursor
    // treat a disabled cell as a place where the film cannot be grabbed. Windows also sends no
    // mouse input to a disabled window.
    if (GetSafeHwnd())
        EnableWindow(state == StripGeometry::CellState::Live);
    return static_cast<INT>(state);
}

// Besides the kinds that bring scenes, the cells take the library's
// RealMedia and Windows Media items, only to tell the user that such a file
// cannot be a scene: a drop that silently does nothing would leave them
// guessing.
BOOL CStoryboardCell::IsCommonDropKind(UINT kind)
{
    switch (static_cast<int>(kind)) {
    case DragKind::kItem:
    case DragKind::kMediaFile:
    case DragKind::kStripRange:
    case DragKind::kStoryboardFile:
    case DragKind::kRealMediaFile:
    case DragKind::kWindowsMediaFile:
    case DragKind::kClip:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CStoryboardCell::TakeCommonDrop(UINT kind, LPARAM object)
{
    CStoryboardStrip* strip = GetStrip();
    if (!strip || !IsCommonDropKind(kind) || object == 0)
        return FALSE;
    const INT slot = strip->GetCellSlot(this);
    switch (static_cast<int>(kind)) {
    case DragKind::kMediaFile:
        // The owning pointer is a temporary that lives to the end of the statement, so the path
        // stays valid during the call and is freed after it.
        strip->InsertFile(*TakeDropped<DragKind::kMediaFile>(object), slot, TRUE);
        break;
    case DragKind::kStripRange:
        strip->MoveRange(this, TakeDropped<DragKind::kStripRange>(object));
        break;
    case DragKind::kStoryboardFile:
        strip->InsertStoryboardFile(*TakeDropped<DragKind::kStoryboardFile>(object), slot);
        break;
    case DragKind::kRealMediaFile:
    case DragKind::kWindowsMediaFile: {
        // Both carry the file's path.
        std::unique_ptr<CString> path = TakeDropped<DragKind::kRealMediaFile>(object);
        if (CSBDoc* document = strip->GetDocument())
            document->ReportUnusableMedia(*path);
        break;
    }
    default:
        // A storyboard item or a library clip: both carry a scene, which
        // the strip takes over.
        strip->InsertItem(TakeDropped<DragKind::kItem>(object).release(), slot, TRUE);
        break;
    }
    return TRUE;
}

void CStoryboardCell::TakeItemList(LPARAM object)
{
    if (object == 0)
        return;
    // Each item is taken at this cell as its own drag would be, the last
    // first: every earlier one then goes in front of those after it. What
    // the cells do not take goes with the list.
    std::unique_ptr<DragList> items = TakeDropped<DragKind::kItemList>(object);
    for (auto item = items->rbegin(); item != items->rend(); ++item) {
        const UINT kind = static_cast<UINT>(item->kind);
        if (!IsCommonDropKind(kind))
            continue;
        // An item carries either a scene or a path. It is wrapped again as a single dropped
        // object, and TakeCommonDrop then takes it over by the item's own kind.
        TakeCommonDrop(kind, item->scene ? GiveToDrop<DragKind::kClip>(std::move(item->scene))
                                         : GiveToDrop<DragKind::kMediaFile>(std::move(item->path)));
    }
}

std::unique_ptr<CMenu> CStoryboardCell::SelectionMenu(UINT withItem, UINT empty)
{
    constexpr UINT kRangeMenu = 171;
    CStoryboardStrip* strip = GetStrip();
    if (!strip || !strip->HasSelection())
        return nullptr;
    INT low, high;
    strip->GetSelection(&low, &high);
    UINT id = kRangeMenu;
    // A missing document is treated like an empty slot.
    if (low == high)
        id = strip->GetDocument() && strip->GetDocument()->GetItem(low) ? withItem : empty;
    CResourceSwitch language(0);
    CMenu loaded;
    if (!loaded.LoadMenu(id))
        return nullptr;
    // The sub-menu is taken out so that it outlives the loaded menu.
    CMenu* sub = loaded.GetSubMenu(0);
    if (!sub)
        return nullptr;
    auto menu = std::make_unique<CMenu>();
    menu->Attach(sub->m_hMenu);
    // RemoveMenu detaches the sub-menu without destroying it. Left in place, it would be destroyed
    // together with the loaded menu, and the returned object would hold a dead handle.
    loaded.RemoveMenu(0, MF_BYPOSITION);
    return menu;
}
