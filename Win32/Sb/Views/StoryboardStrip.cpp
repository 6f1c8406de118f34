/*
 * Runs the film strip: a row of cell windows reused while scrolling, the selection over the
 * document's slots, the edits, and the dragging of ranges. Cell i of m_cells shows slot
 * m_nFirstSlot + i, and subtracting m_nScrollOffset from SlotX gives a slot's place in the window;
 * Scroll keeps these in step. The selection is the pair m_nAnchor and m_nCurrent, both -1 for
 * none, and UpdateCells has to follow a change of either so that the cells show it.
 * NotifySelectionChanged is a separate step that tells the buttons and the modes. Cells drop their
 * immediate repaints while redraw is off, so such a stretch ends with SetStripRedraw(TRUE) and
 * Invalidate.
 */
#include "Win32/Sb/Views/StoryboardStrip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/StoryboardItem.h"
#include "Win32/Sb/Views/EditingModes.h"
#include "Win32/Sb/Views/SceneCell.h"
#include "Win32/Sb/Views/StripGeometry.h"
#include "Win32/Sb/Views/TransitionCell.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"

using namespace StripGeometry;

namespace {

constexpr INT kBitmapModule = 2;
// A press becomes a drag once the pointer leaves this box around it.
constexpr INT kDragSlackX = 6;
constexpr INT kDragSlackY = 7;
// Select keeps a cell brought in from the left this far from the edge.
constexpr INT kLeftMargin = kSceneWidth;

BOOL ShiftHeld() { return (::GetKeyState(VK_SHIFT) & 0x8000) != 0; }

} // namespace

BEGIN_MESSAGE_MAP(CStoryboardStrip, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_KEYDOWN()
    ON_MESSAGE(DragMessage::kCanAccept, OnCanAccept)
    ON_MESSAGE(DragMessage::kDrop, OnDrop)
    ON_MESSAGE(DragMessage::kTake, OnTakeObject)
    ON_MESSAGE(DragMessage::kNotDropped, OnDragEnded)
END_MESSAGE_MAP()

CStoryboardStrip::CStoryboardStrip() { LoadArt(); }

CStoryboardStrip::~CStoryboardStrip()
{
    // Windows that still exist are destroyed while their cell objects are whole; a cell whose
    // window is already gone is skipped.
    for (auto& cell : m_cells)
        if (cell->GetSafeHwnd())
            cell->DestroyWindow();
}

void CStoryboardStrip::LoadArt()
{
    CResourceSwitch bitmaps(kBitmapModule);
    m_bmpIconSheet.LoadBitmap(kIconSheet);
    m_bmpSceneFrame.LoadBitmap(kSceneFrame);
    m_bmpSceneFrameSel.LoadBitmap(kSceneFrameSelected);
    m_bmpTransFrame.LoadBitmap(kTransitionFrame);
    m_bmpTransFrameSel.LoadBitmap(kTransitionFrameSelected);
    m_hGrabCursor = ::LoadCursorA(bitmaps.GetHandle(), MAKEINTRESOURCEA(kGrabCursor));
    BITMAP info{};
    // The height of the scene frame sets the height of the strip and its cells. If the bitmap did
    // not load, m_nHeight keeps the value it had.
    if (m_bmpSceneFrame.GetSafeHandle() && m_bmpSceneFrame.GetBitmap(&info) && info.bmHeight > 0)
        m_nHeight = info.bmHeight;
    // Centres a 24 by 24 icon vertically: a height of 100 gives top 38 and bottom 62.
    const INT top = (m_nHeight - 24) / 2;
    m_rcIcon = CRect(5, top, 29, top + 24);
}

BOOL CStoryboardStrip::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                              CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    if (!CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext))
        return FALSE;
    // The cells are child windows sized from the client area, so they can be built only once the
    // strip's own window exists.
    BuildCells();
    return TRUE;
}

void CStoryboardStrip::AttachDocument()
{
    if (m_pDoc)
        m_pDoc->RealizePalette(GetParent() ? GetParent()->GetSafeHwnd() : nullptr);
}

INT CStoryboardStrip::GetCellWidth(INT n) const { return SlotWidth(n); }

INT CStoryboardStrip::LastIndex() const { return m_pDoc ? m_pDoc->GetLastIndex() : -1; }

INT CStoryboardStrip::GetEndSlot() const { return EndSlot(LastIndex(), m_nVisibleSlots); }

CStoryboardCell* CStoryboardStrip::GetCell(INT index) const
{
    return index >= 0 && index < GetCellCount() ? m_cells[static_cast<size_t>(index)].get() : nullptr;
}

INT CStoryboardStrip::GetCellSlot(const CStoryboardCell* cell) const
{
    // A cell's slot is not stored in the cell; it follows from its position in m_cells. A cell
    // that AddCell is still creating is not in the container yet and gets -1.
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (m_cells[i].get() == cell)
            return static_cast<INT>(i) + m_nFirstSlot;
    return -1;
}

CStoryboardCell* CStoryboardStrip::GetCellForSlot(INT slot) const { return GetCell(slot - m_nFirstSlot); }

StoryboardItem* CStoryboardStrip::GetCellItem(const CStoryboardCell* cell) const
{
    const INT slot = GetCellSlot(cell);
    return m_pDoc && slot >= 0 ? m_pDoc->GetItem(slot) : nullptr;
}

// The cells ---------------------------------------------------------------

BOOL CStoryboardStrip::AddCell(BOOL scene)
{
    std::unique_ptr<CStoryboardCell> cell;
    if (scene)
        cell = std::make_unique<CSceneCell>();
    else
        cell = std::make_unique<CTransitionCell>();
    const INT slot = m_nFirstSlot + GetCellCount();
    const INT left = SlotX(slot) - m_nScrollOffset;
    const CRect rect(left, 0, left + SlotWidth(slot), m_nHeight);
    // The cell joins m_cells only after its window exists; on failure the unique_ptr frees it and
    // the row stays as it was.
    if (!cell->Create(CStoryboardCell::WindowClass(), scene ? "Scene Window" : "Transition Window",
                      WS_CHILD | WS_VISIBLE, rect, this, static_cast<UINT>(GetCellCount() + 1)))
        return FALSE;
    m_cells.push_back(std::move(cell));
    return TRUE;
}

void CStoryboardStrip::BuildCells()
{
    CRect client;
    GetClientRect(&client);
    const INT wanted = WantedCells(client.Width());
    // With a negative count the existing cells are left alone and no slot counts as visible.
    if (wanted < 0) {
        m_nVisibleSlots = 0;
        return;
    }
    m_nVisibleSlots = VisibleSlots(client.Width());
    const INT before = GetCellCount();
    while (GetCellCount() < wanted) {
        // Cells alternate: the next one takes the kind of the next slot.
        const BOOL scene = IsSceneSlot(m_nFirstSlot + GetCellCount());
        // Cells are added in pairs of one scene and one transition. Scroll later moves a cell from
        // one end to the other without changing its kind, which fits only if the count is even:
        // with 10 cells, the scene cell of slot 0 becomes that of slot 10. An overshoot is trimmed
        // by the loop below.
        if (!AddCell(scene) || !AddCell(!scene))
            break;
    }
    while (GetCellCount() > wanted) {
        if (m_cells.back()->GetSafeHwnd())
            m_cells.back()->DestroyWindow();
        m_cells.pop_back();
    }
    // New cells do not know the selection yet; with an unchanged count there is nothing to pass
    // on.
    if (GetCellCount() != before)
        UpdateCells();
}

void CStoryboardStrip::UpdateCells()
{
    // The storyboard has become so short that its last item lies before the first cell. The film
    // goes back to its start, and Scroll calls UpdateCells again once it has reused cells; the
    // offset is 0 by then, so that call goes on to the marking below.
    if (m_nFirstSlot > 0 && LastIndex() < m_nFirstSlot && m_nScrollOffset > 0) {
        Scroll(-m_nScrollOffset);
        return;
    }
    INT low = -1, high = -1;
    GetSelection(&low, &high);
    for (INT i = 0; i < GetCellCount(); ++i) {
        const INT slot = m_nFirstSlot + i;
        const BOOL selected = HasSelection() && slot >= low && slot <= high;
        m_cells[static_cast<size_t>(i)]->SetSelected(selected, selected && slot == m_nCurrent);
    }
}

CStoryboardCell* CStoryboardStrip::CellAtX(INT x) const
{
    if (m_cells.empty())
        return nullptr;
    for (INT i = 0; i < GetCellCount(); ++i) {
        const INT slot = m_nFirstSlot + i;
        const INT left = SlotX(slot) - m_nScrollOffset;
        // Left of the first cell counts as the first cell, and right of the last one as the last;
        // a gap between two cells gives null.
        if (x < left)
            return i == 0 ? m_cells.front().get() : nullptr;
        if (x < left + SlotWidth(slot))
            return m_cells[static_cast<size_t>(i)].get();
    }
    return m_cells.back().get();
}

// Scrolling ---------------------------------------------------------------

void CStoryboardStrip::Scroll(INT delta)
{
    m_nScrollOffset += delta;
    // Holds the offset at 0 or above and cuts delta to the distance really moved: offset 30 and
    // delta -50 give offset 0 and delta -30. There is no upper limit here, so callers have to
    // bound a scroll towards the end.
    if (m_nScrollOffset < 0) {
        delta -= m_nScrollOffset;
        m_nScrollOffset = 0;
    }
    if (delta == 0 || m_cells.empty())
        return;
    CRect client;
    GetClientRect(&client);
    BOOL recycled = FALSE;
    if (delta < 0) {
        // Going back, a last cell that starts at or beyond the right edge is moved to the front,
        // where it shows the slot before the first. Its window is kept, and its selection look is
        // out of date until UpdateCells runs.
        while (m_nFirstSlot > 0 && SlotX(m_nFirstSlot + GetCellCount() - 1) - m_nScrollOffset >= client.right) {
            m_cells.push_front(std::move(m_cells.back()));
            m_cells.pop_back();
            --m_nFirstSlot;
            recycled = TRUE;
        }
    } else {
        // Going forward, a first cell that lies wholly past the left edge is moved to the back in
        // the same way.
        while (SlotX(m_nFirstSlot) + SlotWidth(m_nFirstSlot) - m_nScrollOffset <= client.left) {
            m_cells.push_back(std::move(m_cells.front()));
            m_cells.pop_front();
            ++m_nFirstSlot;
            recycled = TRUE;
        }
    }
    for (INT i = 0; i < GetCellCount(); ++i) {
        const INT slot = m_nFirstSlot + i;
        // The windows move without redrawing; each cell is painted once at the end, when its
        // position, slot and selection look all agree.
        m_cells[static_cast<size_t>(i)]->SetWindowPos(nullptr, SlotX(slot) - m_nScrollOffset, 0, 0, 0,
                                                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    if (recycled)
        UpdateCells();
    for (auto& cell : m_cells)
        cell->PaintNow();
}

void CStoryboardStrip::SetStripRedraw(BOOL on)
{
    // WM_SETREDRAW concerns the strip's own window, while the cells paint directly on their own
    // DCs and ask IsRedrawOn first.
    m_bRedraw = on;
    SetRedraw(on);
}

void CStoryboardStrip::ScrollTo(INT offset) { Scroll(std::max(offset, 0) - m_nScrollOffset); }

void CStoryboardStrip::KeepEndInView()
{
    const INT end = GetEndSlot();
    if (!GetCellForSlot(end))
        return;
    CRect client;
    GetClientRect(&client);
    const INT endRight = SlotX(end) + SlotWidth(end) - m_nScrollOffset;
    // The distance that leaves the end slot's right edge one pitch short of the window's right
    // edge. With a right edge of 760, a window 800 wide and a pitch of 120, d is 80 and the edge
    // moves to 680. A negative d scrolls back.
    const INT d = endRight - client.right + kPitch;
    if (m_nCurrent >= 0 && m_nCurrent < end) {
        // A current slot scrolled out of view has no cell to check: the
        // strip then stays where it is.
        if (!GetCellForSlot(m_nCurrent))
            return;
        // Where the current slot would stand after the scroll; if it would no longer be wholly
        // visible, the scroll is not made.
        const INT left = SlotX(m_nCurrent) - m_nScrollOffset - d;
        if (left < client.left || left + SlotWidth(m_nCurrent) > client.right)
            return;
    }
    Scroll(d);
}

BOOL CStoryboardStrip::CanScrollAt(CPoint point)
{
    CStoryboardCell* cell = CellAtX(point.x);
    if (!cell || !cell->IsWindowEnabled())
        return FALSE;
    CRect client;
    GetClientRect(&client);
    const INT end = GetEndSlot();
    if (GetCellForSlot(end) && SlotX(end) + SlotWidth(end) - m_nScrollOffset + kPitch < client.Width()) {
        // The end already stands more than a pitch inside the window, so going further is refused,
        // while going back stays possible. In a grab, a pointer left of the last grab position
        // means further; otherwise a pointer beyond the right edge does.
        if (IsGrabbing() ? point.x < m_nGrabX : point.x > client.right)
            return FALSE;
    }
    return TRUE;
}

void CStoryboardStrip::AutoScroll(CPoint point)
{
    if (!CanScrollAt(point))
        return;
    CRect client;
    GetClientRect(&client);
    if (point.x > client.left && point.x < client.left + kAutoScrollEdge)
        Scroll(-kAutoScrollStep);
    else if (point.x > client.right - kAutoScrollEdge)
        Scroll(kAutoScrollStep);
}

// Selection ---------------------------------------------------------------

void CStoryboardStrip::GetSelection(INT* low, INT* high) const
{
    *low = std::min(m_nAnchor, m_nCurrent);
    *high = std::max(m_nAnchor, m_nCurrent);
}

void CStoryboardStrip::NotifySelectionChanged(LPARAM defaultTransition)
{
    // Both partners are needed: with just one of them set, neither the buttons nor the modes hear
    // of the change.
    if (m_pHost && m_pNeighbours) {
        m_pHost->UpdateCommandButtons(TRUE, FALSE);
        m_pNeighbours->Modes().StripSelectionChanged(EditingMessage::kNoticeFromStrip, defaultTransition);
    }
}

void CStoryboardStrip::UpdateCommandButtons()
{
    if (m_pHost)
        m_pHost->UpdateCommandButtons(TRUE, FALSE);
}

void CStoryboardStrip::Select(INT slot)
{
    CWaitCursor wait;
    // Scrolling would paint the cells step by step; with redraw off, the result appears once
    // through the Invalidate at the end. The modes are not told here, so callers call
    // NotifySelectionChanged themselves.
    SetStripRedraw(FALSE);
    CRect client;
    GetClientRect(&client);
    INT scroll = 0;
    if (CStoryboardCell* cell = GetCellForSlot(slot)) {
        cell->SetFocus();
        const INT left = SlotX(slot) - m_nScrollOffset;
        // A slot nearer than the margin to the left edge, or hidden beyond it, is brought to the
        // margin. With the margin of 88, a cell at 20 scrolls by -68; Scroll stops at the film's
        // start, so slot 0 simply ends at the left edge.
        if (left - client.left < kLeftMargin)
            scroll = left - client.left - kLeftMargin;
        else if (left + SlotWidth(slot) > client.right)
            scroll = left + SlotWidth(slot) - client.right;
    } else {
        // The slot has no cell, so there is no distance to measure and no window to take the
        // focus.
        scroll = ScrollToUncoveredSlot(slot, m_nFirstSlot, m_nVisibleSlots);
    }
    // The selection is set before scrolling, so that the cells Scroll reuses are marked for their
    // new slots.
    m_nAnchor = m_nCurrent = slot;
    UpdateCells();
    if (scroll != 0) {
        Scroll(scroll);
        KeepEndInView();
    }
    SetStripRedraw(TRUE);
    Invalidate();
}

void CStoryboardStrip::ScrollSlotIntoView(INT slot)
{
    // Decided before the notice goes out, against the storyboard as it stands now.
    const BOOL wasEnd = slot == GetEndSlot();
    m_nAnchor = m_nCurrent = slot;
    UpdateCells();
    NotifySelectionChanged(0);
    CRect client;
    GetClientRect(&client);
    ScrollTo(OffsetShowingSlot(slot, m_nScrollOffset, m_nVisibleSlots, client.Width(), TRUE));
    if (wasEnd)
        KeepEndInView();
    InvalidateNoErase();
}

void CStoryboardStrip::MoveCurrent(INT step, BOOL shift, BOOL page)
{
    const INT end = GetEndSlot();
    m_nCurrent = StepCurrent(m_nCurrent, step, end);
    // Without Shift the selection follows as a single slot. With Shift the anchor stays and the
    // range grows or shrinks at the current end, unless there was no anchor to keep.
    if (!shift || m_nAnchor < 0)
        m_nAnchor = m_nCurrent;
    UpdateCells();
    NotifySelectionChanged(0);
    CRect client;
    GetClientRect(&client);
    ScrollTo(OffsetShowingSlot(m_nCurrent, m_nScrollOffset, m_nVisibleSlots, client.Width(), IsSceneSlot(m_nCurrent)));
    if (m_nCurrent == end || page)
        KeepEndInView();
    InvalidateNoErase();
}

void CStoryboardStrip::SelectToEnd()
{
    const INT end = GetEndSlot();
    CWaitCursor wait;
    SetStripRedraw(FALSE);
    // KeepEndInView does nothing while the end slot has no cell, so the film first jumps close to
    // the end. Two slots make one pitch: from slot 3 to an end at 20, (20 - 3 - 2) / 2 gives 7
    // pitches.
    if (!GetCellForSlot(end))
        Scroll(((end - m_nCurrent - 2) / 2) * kPitch);
    // Holding Shift keeps the anchor, so the range runs from there to the end.
    if (!ShiftHeld() || m_nAnchor < 0)
        m_nAnchor = end;
    m_nCurrent = end;
    UpdateCells();
    NotifySelectionChanged(0);
    KeepEndInView();
    SetStripRedraw(TRUE);
    SetFocus();
    Invalidate();
}

void CStoryboardStrip::ExtendToStart()
{
    CWaitCursor wait;
    SetStripRedraw(FALSE);
    if (!GetCellForSlot(0))
        Scroll(-(std::max(m_nCurrent, 0) / 2) * kPitch);
    // The old anchor becomes the current end and slot 0 the new anchor: anchor 6 with current 9
    // turns into the range 0 to 6. The order matters, since the anchor is overwritten on the next
    // line.
    m_nCurrent = std::max(m_nAnchor, 0);
    m_nAnchor = 0;
    UpdateCells();
    NotifySelectionChanged(0);
    KeepEndInView();
    SetStripRedraw(TRUE);
    SetFocus();
    Invalidate();
}

void CStoryboardStrip::ResetSelection()
{
    Scroll(-m_nScrollOffset);
    m_nAnchor = m_nCurrent = -1;
    UpdateCells();
    NotifySelectionChanged(0);
    Invalidate();
}

void CStoryboardStrip::SelectAll()
{
    // The end slot is included although it lies past the last item; InsertionAnchor allows for
    // this when something is added afterwards.
    m_nCurrent = GetEndSlot();
    m_nAnchor = 0;
    UpdateCells();
    NotifySelectionChanged(0);
    InvalidateNoErase();
}

void CStoryboardStrip::ClearSelection()
{
    if (!HasSelection())
        return;
    // Nobody is notified here, in contrast to ResetSelection, and the film does not move.
    m_nAnchor = m_nCurrent = -1;
    UpdateCells();
}

// Edits -------------------------------------------------------------------

BOOL CStoryboardStrip::SelectedRange(INT* low, INT* high) const
{
    // The outputs are written only when TRUE is returned, so callers must not read them after
    // FALSE.
    if (!HasSelection() || !m_pDoc)
        return FALSE;
    GetSelection(low, high);
    return TRUE;
}

void CStoryboardStrip::CutSelection()
{
    INT low, high;
    if (!SelectedRange(&low, &high))
        return;
    m_pDoc->CutToClipboard(low, high);
    // The old range no longer describes the same content, so the selection shrinks to the slot
    // where it began.
    m_nAnchor = m_nCurrent = low;
    UpdateCells();
    Invalidate();
    NotifySelectionChanged(0);
}

void CStoryboardStrip::CopySelection()
{
    INT low, high;
    if (!SelectedRange(&low, &high))
        return;
    m_pDoc->CopyToClipboard(low, high);
}

void CStoryboardStrip::DeleteSelection()
{
    INT low, high;
    if (!SelectedRange(&low, &high))
        return;
    // One less than the number of slots removed. With 6 visible slots, deleting 2 to 8 gives 6,
    // which is enough to move to the end below.
    const INT length = high - low;
    m_pDoc->RemoveRange(low, high);
    m_nAnchor = m_nCurrent = low;
    UpdateCells();
    NotifySelectionChanged(EditingMessage::kAskDefaultTransition);
    // With nothing left beyond slot 0, the strip returns to its start without a selection. After a
    // removal at least as long as the view, it goes to the end instead, where cells have content
    // again.
    if (LastIndex() <= 0)
        ResetSelection();
    else if (length >= m_nVisibleSlots)
        SelectToEnd();
    SetFocus();
    Invalidate();
}

void CStoryboardStrip::PasteAtCurrent()
{
    if (!HasSelection() || !m_pDoc)
        return;
    m_pDoc->Paste(m_nCurrent);
    NotifySelectionChanged(0);
    Invalidate();
}

void CStoryboardStrip::PreviewSelection()
{
    INT low, high;
    if (!m_pNeighbours || !SelectedRange(&low, &high))
        return;
    // A range is played as a whole; a single slot is previewed only if it is a scene slot holding
    // an item, so a transition or an empty slot starts nothing.
    if (low != high)
        m_pNeighbours->Preview().PreviewRange(low, high);
    else if (IsSceneSlot(low) && m_pDoc->GetItem(low))
        m_pNeighbours->Preview().PreviewItem(m_pDoc->GetItem(low), 1);
    Invalidate();
}

INT CStoryboardStrip::BrowseMediaForSelection()
{
    INT low, high;
    if (!SelectedRange(&low, &high))
        return 0;
    // A range is not renamed: its high slot is returned and the media stays untouched. The result
    // 0 covers both a missing selection and a single slot that was handled.
    if (low != high)
        return high;
    m_pDoc->RenameSceneMedia(low);
    return 0;
}

void CStoryboardStrip::AddSelectionToLibrary()
{
    INT low, high;
    if (!SelectedRange(&low, &high))
        return;
    m_pDoc->SaveRangeToLibrary(low, high);
}

// Insertions --------------------------------------------------------------

namespace {

INT ResolveInsertionSlot(const CSBDoc& document, INT slot, INT fallback)
{
    // A negative slot means that the caller named no place; the position is then derived from the
    // fallback and from whether that slot is a scene slot already holding an item.
    if (slot >= 0)
        return RaiseToSceneSlot(slot);
    return InsertionSlot(fallback, IsSceneSlot(fallback) && document.GetItem(fallback) != nullptr);
}

} // namespace

INT CStoryboardStrip::InsertionAnchor() const
{
    // Select All makes the strip's end current, past the storyboard's
    // content: what is added then follows the last item, not a run of
    // empty slots.
    return HasSelection() ? std::min(m_nCurrent, LastIndex()) : LastIndex();
}

void CStoryboardStrip::InsertFile(LPCSTR path, INT slot, BOOL notify)
{
    if (!m_pDoc || !path)
        return;
    slot = ResolveInsertionSlot(*m_pDoc, slot, InsertionAnchor());
    // Nothing inserted: the selection stays and nobody is told.
    if (m_pDoc->AddSceneFromFile(slot, path) == CSBDoc::kSceneRefused)
        return;
    INT selected = slot;
    // The scene may stand before the slot asked for, so it is looked for by its path from there
    // towards the start, scene slots only: 8, 6, 4, 2, 0. The nearest match is selected; without
    // one, the slot itself is.
    for (INT s = slot; s >= 0; s -= 2) {
        auto* scene = dynamic_cast<Scene*>(m_pDoc->GetItem(s));
        if (scene && scene->GetMediaPath() && std::strcmp(scene->GetMediaPath(), path) == 0) {
            selected = s;
            break;
        }
    }
    Select(selected);
    if (notify)
        NotifySelectionChanged(0);
}

void CStoryboardStrip::InsertItem(StoryboardItem* item, INT slot, BOOL notify)
{
    if (!m_pDoc || !item)
        return;
    // This method owns the item it is given, so a refusal has to delete it.
    if (m_pDoc->RefuseUnusableScene(item)) {
        delete item;
        return;
    }
    slot = ResolveInsertionSlot(*m_pDoc, slot, InsertionAnchor());
    if (m_pDoc->InsertOrSetItem(item, slot) != 0) {
        // The drop handed the item over; the storyboard refused it.
        delete item;
        return;
    }
    INT selected = slot;
    // The item may have been placed before the slot asked for. It is recognised by its address,
    // which no other item shares.
    for (INT s = 0; s < slot; ++s)
        if (m_pDoc->GetItem(s) == item) {
            selected = s;
            break;
        }
    Select(selected);
    if (notify)
        NotifySelectionChanged(0);
}

void CStoryboardStrip::InsertStoryboardFile(LPCSTR path, INT slot)
{
    if (!m_pDoc || !path)
        return;
    m_pDoc->InsertStoryboardFileOrTell(path, slot);
    Invalidate();
    Select(slot);
    NotifySelectionChanged(0);
}

void CStoryboardStrip::MoveRange(CStoryboardCell* target, std::unique_ptr<StripRange> record)
{
    if (!m_pDoc || !record)
        return;
    // Read before the move, while the preview's slot still refers to the old order.
    const INT previewed = m_pNeighbours ? m_pNeighbours->Preview().GetPreviewedSlot() : -1;
    const INT first = record->first, last = record->last;
    INT t = GetCellSlot(target);
    if (t < 0)
        return;
    StoryboardItem* anchorItem = nullptr;
    INT anchorIndex = -1;
    // The first item in the range serves as a marker: the range can hold empty slots, and only an
    // item can be found again after the move.
    for (INT s = first; s <= last && !anchorItem; ++s)
        if ((anchorItem = m_pDoc->GetItem(s)) != nullptr)
            anchorIndex = s;
    t = MoveTarget(t, first);
    if (t == first)
        return;
    m_pDoc->MoveRange(first, last, t);
    if (anchorItem)
        for (INT j = 0; j <= LastIndex(); ++j)
            if (m_pDoc->GetItem(j) == anchorItem) {
                // Works back from the marker to the range's new first slot. If the range began at
                // 4 and its marker stood at 5, finding the marker at 9 gives 9 + 4 - 5 = 8.
                t = j + first - anchorIndex;
                break;
            }
    // Selects the range at its new place and keeps its direction, so that a later Shift step still
    // extends from the same end.
    const BOOL anchorFirst = m_nAnchor <= m_nCurrent;
    m_nAnchor = anchorFirst ? t : t + last - first;
    m_nCurrent = anchorFirst ? t + last - first : t;
    UpdateCells();
    NotifySelectionChanged(0);
    Invalidate();
    // A previewed slot within the range moved along by the same distance: slot 5 of a range moved
    // from 4 to 8 is now slot 9.
    if (m_pNeighbours && previewed >= first && previewed <= last)
        m_pNeighbours->Preview().SetPreviewOrigin(m_pDoc->GetItem(previewed + t - first));
}

// Mouse -------------------------------------------------------------------

void CStoryboardStrip::OnCellClick(CStoryboardCell* cell, BOOL pressed, BOOL left)
{
    const INT slot = GetCellSlot(cell);
    if (slot < 0)
        return;
    if (!left) {
        if (pressed && !cell->IsSelected()) {
            m_bShiftClick = FALSE;
            Select(slot);
            if (m_pNeighbours)
                m_pNeighbours->Modes().ToolResult(ToolCommand::kClose);
            UpdateCells();
            NotifySelectionChanged(0);
        }
        return;
    }
    if (pressed) {
        const BOOL shift = ShiftHeld();
        // The press may be the start of dragging the whole selection, so nothing changes until the
        // release.
        if (cell->IsSelected() && !shift)
            return;
        if (shift) {
            m_nCurrent = slot;
            // Shift without an earlier selection extends from the start of the storyboard.
            if (m_nAnchor < 0)
                m_nAnchor = 0;
            m_bShiftClick = TRUE;
            UpdateCells();
            // Shift widens the selection to a range, which the preview
            // shows. The modes are left out on purpose: their step follows
            // a single current slot (the transitions mode would load the
            // transition at the range's end, or close its panel on a
            // scene), and a range is no slot to edit.
            if (m_pNeighbours)
                m_pNeighbours->Preview().TellOfStripSelection(EditingMessage::kNoticeFromStrip, 0);
        } else {
            m_nAnchor = m_nCurrent = slot;
            m_bShiftClick = FALSE;
            UpdateCells();
            NotifySelectionChanged(0);
        }
        return;
    }
    // The press has already formed the range; treating its release as a plain click would collapse
    // it to one slot.
    if (m_bShiftClick) {
        m_bShiftClick = FALSE;
        return;
    }
    // Reached when a selected cell was pressed and released without a drag: with 2 to 6 selected,
    // a click on 4 leaves only 4.
    if (slot != m_nAnchor || slot != m_nCurrent) {
        Select(slot);
        NotifySelectionChanged(0);
    }
}

void CStoryboardStrip::OnCellDoubleClick(CStoryboardCell* cell)
{
    const INT slot = GetCellSlot(cell);
    if (slot < 0 || !m_pNeighbours)
        return;
    if (IsSceneSlot(slot)) {
        m_pNeighbours->Preview().PreviewItem(GetCellItem(cell), 1);
        m_pNeighbours->Modes().EditPreviewedScene();
        return;
    }
    // The mode is switched before the notice, so that the transitions mode is the one that hears
    // of the selected slot.
    m_pNeighbours->Modes().SetMode(EditingMode::Transitions);
    cell->Redraw();
    NotifySelectionChanged(0);
}

void CStoryboardStrip::BeginGrabScroll(CPoint screen)
{
    m_nGrabMode = kGrabbing;
    m_hSavedCursor = ::SetCursor(m_hGrabCursor);
    // The press reached a cell, but the strip takes the capture, so that its own OnMouseMove and
    // OnLButtonUp carry the grab on, even outside the window.
    SetCapture();
    ScreenToClient(&screen);
    m_nGrabX = screen.x;
}

void CStoryboardStrip::OnGrabMove(CPoint point)
{
    if (!CanScrollAt(point))
        return;
    // The film follows the pointer: moving left from 300 to 250 gives 50, a scroll towards the
    // end.
    INT delta = m_nGrabX - point.x;
    // A quick move of the mouse arrives as one long step: towards the end
    // the film stops where the check above stops it step by step, the end
    // slot's cell a pitch before the right edge, instead of carrying the
    // film past its end and leaving the strip empty beside it.
    if (delta > 0) {
        CRect client;
        GetClientRect(&client);
        const INT end = GetEndSlot();
        // The distance still free before the end stands one pitch inside the window. With the
        // end's right edge at 700, a pitch of 120 and a width of 800, room is 20, so a step of 50
        // is cut to 20.
        const INT room = SlotX(end) + SlotWidth(end) - m_nScrollOffset + kPitch - client.Width();
        delta = std::min(delta, std::max(room, 0));
    }
    Scroll(delta);
    // The whole move is used up even when delta was cut, so turning the pointer back moves the
    // film at once.
    m_nGrabX = point.x;
}

void CStoryboardStrip::EndGrabScroll(CPoint point)
{
    // The last step runs while the grab mode is still set, because CanScrollAt judges the
    // direction differently outside a grab.
    OnGrabMove(point);
    ::SetCursor(m_hSavedCursor);
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    m_nGrabMode = 0;
}

void CStoryboardStrip::PrepareDrag(CStoryboardCell* cell, CPoint point)
{
    INT low, high;
    GetSelection(&low, &high);
    // Keeps the range and how far into it the press fell: pressing slot 6 of a selection from 4 to
    // 8 stores 2.
    m_pDragRange = std::make_unique<StripRange>(StripRange{low, high, GetCellSlot(cell) - low});
    m_bDragPending = TRUE;
    cell->ClientToScreen(&point);
    m_ptPress = point;
}

void CStoryboardStrip::OnDragMove(CPoint screen)
{
    if (!m_bDragPending)
        return;
    // Both axes allow 6 pixels, one test being inclusive and the other not; a seventh pixel in
    // either direction starts the drag.
    if (std::abs(screen.x - m_ptPress.x) <= kDragSlackX && std::abs(screen.y - m_ptPress.y) < kDragSlackY)
        return;
    // Cleared before the drag begins, so that the button's release is no longer taken for a click
    // by the cell.
    m_bDragPending = FALSE;
    // If the drag does not start, the record is freed here. Otherwise it waits for OnTakeObject to
    // hand it over or for OnDragEnded to free it.
    if (m_pNeighbours && m_pNeighbours->Strip().HasSelection() && !m_pNeighbours->Drag().BeginDrag(kRangeDrag, this))
        m_pDragRange.reset();
}

void CStoryboardStrip::CancelDragPrep()
{
    m_bDragPending = FALSE;
    m_pDragRange.reset();
}

// Messages ----------------------------------------------------------------

void CStoryboardStrip::OnPaint()
{
    CRect update;
    GetUpdateRect(&update, FALSE);
    // No paint DC is opened, so the update region has to be validated by hand or WM_PAINT would
    // keep coming. The rectangle is read first, since validating empties it. The strip draws
    // nothing itself and passes the damage on to the cells it touches.
    ValidateRect(nullptr);
    for (INT i = 0; i < GetCellCount(); ++i) {
        const INT slot = m_nFirstSlot + i;
        const INT left = SlotX(slot) - m_nScrollOffset;
        CRect cell(left, 0, left + SlotWidth(slot), m_nHeight), common;
        if (common.IntersectRect(&cell, &update))
            m_cells[static_cast<size_t>(i)]->Invalidate(FALSE);
    }
}

BOOL CStoryboardStrip::OnEraseBkgnd(CDC*) { return TRUE; }

void CStoryboardStrip::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    BuildCells();
}

BOOL CStoryboardStrip::OnSetCursor(CWnd*, UINT, UINT)
{
    CPoint point;
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    CStoryboardCell* cell = CellAtX(point.x);
    if (cell && cell->IsWindowEnabled()) {
        // IsGrabPoint expects the cell's own client coordinates.
        CPoint inCell = point;
        MapWindowPoints(cell, &inCell, 1);
        if (cell->IsGrabPoint(inCell)) {
            m_hSavedCursor = ::SetCursor(m_hGrabCursor);
            return TRUE;
        }
    }
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    return TRUE;
}

void CStoryboardStrip::OnMouseMove(UINT nFlags, CPoint point)
{
    if (IsGrabbing())
        OnGrabMove(point);
    CWnd::OnMouseMove(nFlags, point);
}

void CStoryboardStrip::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (IsGrabbing())
        EndGrabScroll(point);
    CWnd::OnLButtonUp(nFlags, point);
}

void CStoryboardStrip::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    const BOOL shift = ShiftHeld();
    switch (nChar) {
    case VK_LEFT:
    case VK_RIGHT:
        MoveCurrent(nChar == VK_LEFT ? -1 : 1, shift, FALSE);
        break;
    case VK_PRIOR:
    case VK_NEXT:
        MoveCurrent(nChar == VK_PRIOR ? -m_nVisibleSlots : m_nVisibleSlots, shift, TRUE);
        break;
    case VK_END:
        SelectToEnd();
        break;
    case VK_HOME:
        if (shift) {
            ExtendToStart();
        } else {
            CWaitCursor wait;
            // Goes back to the start before selecting slot 0, so that the slot has a cell that can
            // take the focus.
            ResetSelection();
            Select(0);
            NotifySelectionChanged(0);
        }
        break;
    case VK_DELETE:
        DeleteSelection();
        break;
    default:
        break;
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

// The strip itself takes no drop; its cells do.
LRESULT CStoryboardStrip::OnCanAccept(WPARAM, LPARAM) { return 0; }

LRESULT CStoryboardStrip::OnDrop(WPARAM wParam, LPARAM lParam)
{
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // The drop is passed to the cell under the cursor, found by its screen rectangle alone; a
    // disabled cell is found this way too.
    for (auto& cell : m_cells) {
        CRect rect;
        cell->GetWindowRect(&rect);
        if (rect.PtInRect(cursor))
            return cell->SendMessage(DragMessage::kDrop, wParam, lParam);
    }
    return 0;
}

LRESULT CStoryboardStrip::OnTakeObject(WPARAM wParam, LPARAM)
{
    if (wParam != kRangeDrag)
        return 0;
    // The receiver becomes the owner. A second request gets null, and the reset in OnDragEnded
    // then has nothing to free.
    return reinterpret_cast<LRESULT>(m_pDragRange.release());
}

LRESULT CStoryboardStrip::OnDragEnded(WPARAM, LPARAM)
{
    m_pDragRange.reset();
    return 0;
}
