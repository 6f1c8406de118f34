/*
 * Turns mouse and key input into changes of the caret, the anchor, the items' selection flag
 * (value 1 of their flags) and the scroll offset. OnLButtonDown splits a press by HitTest and
 * IsReportHeader: PressItem takes one on an item, PressOutsideItems one on the arrows, thumb,
 * header or track. The latter can leave a mode such as m_bThumbDragging set, which OnMouseMove
 * reads before its hover work and OnLButtonUp clears. MoveCaret does the keys' part with the same
 * caret and anchor, and SelectionChanged then brings the view and the command buttons up to date.
 */
#include "Win32/Library/LibraryItemView.h"

// The item view's selection: the mouse (pressing, dragging out, the report's
// column dividers, the context menu's press) and the keys that move the
// caret and the selection.

#include <algorithm>

#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Toolkit/DragKinds.h"

bool CLibraryItemView::IsReportHeader(int y) const
{
    return m_viewMode == LibraryViewMode::Report && y >= 0 && y < m_nRowHeight;
}

// Gives the x of the column borders, one more than there are columns. Widths are fractions of the
// client width, added to the previous edge and cut to whole pixels: 0.25 and 0.5 in a client 400
// wide give 0, 100, 300. Without a category the result is just 0.
std::vector<int> CLibraryItemView::GetColumnEdges()
{
    CRect client;
    GetClientRect(&client);
    std::vector<int> edges{0};
    const int columns = m_pCategory ? m_pCategory->GetColumnCount() : 0;
    for (int j = 0; j < columns; ++j)
        edges.push_back(static_cast<int>(m_pCategory->GetColumnWidth(j) * client.Width() + edges.back()));
    return edges;
}

bool CLibraryItemView::IsOnColumnDivider(int x, int y)
{
    if (m_viewMode != LibraryViewMode::Report || !m_pCategory)
        return false;
    // During a divider drag any point of the report counts as the divider, however far the pointer
    // has strayed.
    if (m_bColumnResizing)
        return true;
    if (y <= 0 || y >= m_nRowHeight)
        return false;
    const std::vector<int> edges = GetColumnEdges();
    // Only inner borders are tested, as the outer two have no second column to trade width with.
    // With edges 0, 100, 300 only 100 counts, for x from 96 to 104.
    for (size_t i = 1; i + 1 < edges.size(); ++i)
        if (std::abs(x - edges[i]) < 5)
            return true;
    return false;
}

void CLibraryItemView::SelectionChanged()
{
    Invalidate(TRUE);
    GetLibraryViewHost().UpdateCommandButtons(m_pView);
}

bool CLibraryItemView::PressOutsideItems(UINT, CPoint point)
{
    // m_nDirection has to be set before ScrollStep, which moves the view one step at once. The
    // capture brings the button's release to this window even when it happens outside.
    for (LibraryButton* arrow : {&m_btnUp, &m_btnDown}) {
        if (arrow->m_pPicture && arrow->m_rect.PtInRect(point) && arrow->m_bEnabled) {
            arrow->m_bPressed = true;
            arrow->m_bHover = true;
            arrow->UpdateState();
            m_nDirection = arrow == &m_btnUp ? -1 : 1;
            m_bArrowHeld = 1;
            SetCapture();
            ScrollStep();
            return true;
        }
        arrow->UpdateState();
    }
    if (m_rcThumb.PtInRect(point)) {
        m_bThumbDragging = 1;
        // Keeps how far below the thumb's top the press fell, so that the thumb does not jump to
        // the pointer on the first move: a top of 40 pressed at 46 gives 6.
        m_nGrabOffset = point.y - m_rcThumb.top;
        SetCapture();
        return true;
    }
    // Dividers lie inside the header, so they are tested before it; otherwise a press meant to
    // resize would sort by a neighbouring column.
    if (IsOnColumnDivider(point.x, point.y)) {
        const std::vector<int> edges = GetColumnEdges();
        m_bColumnResizing = 1;
        // m_nDivider becomes the index of the column left of the divider: with edges 0, 100, 300
        // and x at 102 the match is edge 1 and the result 0.
        for (size_t i = 0; i + 2 < edges.size(); ++i)
            if (std::abs(point.x - edges[i + 1]) < 5)
                m_nDivider = static_cast<int>(i);
        SetCapture();
        return true;
    }
    if (IsReportHeader(point.y)) {
        const std::vector<int> edges = GetColumnEdges();
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            if (edges[i] < point.x && point.x < edges[i + 1]) {
                const CString name = m_pCategory->GetName();
                // The sort order is normally the column's index. Names starting with "Tools" use 4
                // whatever the column, and "Scenes" adds 5 except for its first column, so column
                // 2 there sorts by 7.
                int order = static_cast<int>(i);
                if (name.Left(5) == "Tools")
                    order = 4;
                else if (name == "Scenes" && i > 0)
                    order = static_cast<int>(i) + 5;
                // Pressing the column already sorted by neither reverses the order nor marks the
                // category modified.
                if (order != m_pCategory->GetSortOrder()) {
                    m_pCategory->Sort(order);
                    UpdateLayout(true);
                    m_pCategory->SetModified(true);
                }
                break;
            }
        }
        return true;
    }
    // Up to the thumb's left edge the press is on empty space and drops the selection; without an
    // anchor the next Shift press starts a new range. Farther right it is on the track, and the
    // direction says whether it fell above or below the thumb.
    if (point.x <= m_rcThumb.left) {
        m_pCategory->ClearSelection();
        m_nAnchor = -1;
        SelectionChanged();
    } else {
        m_nDirection = point.y < m_rcThumb.top ? -1 : 1;
        m_bTrackClicked = 1;
    }
    return true;
}

void CLibraryItemView::GoToParent(CLibraryItem* parentEntry)
{
    // Entry 1 of a sub-level is the item that owns it.
    CLibraryItem* owner = m_pCategory->GetAt(1);
    // The owner is read before this call because activating the entry can put another category, or
    // none, in m_pCategory. The owner is then looked up by address in whatever is shown, and
    // becomes caret and anchor only if it is found there.
    parentEntry->Activate(m_pView);
    if (!m_pCategory)
        return;
    m_pCategory->ClearSelection();
    for (int i = 0; i < m_pCategory->GetCount(); ++i) {
        if (owner && m_pCategory->GetAt(i) == owner) {
            owner->ModifyFlags(1, 0);
            m_nCaret = i;
            m_nAnchor = i;
        }
    }
    SelectionChanged();
}

void CLibraryItemView::PressItem(UINT flags, CPoint point, int index)
{
    CPoint screen(point);
    ClientToScreen(&screen);
    CLibraryItem* item = m_pCategory->GetAt(index);
    // DragDetect does not return until the button is released or the pointer leaves the drag
    // rectangle. The selection is changed only after a plain click, so a drag started on one of
    // several selected items still finds them all selected for ItemsDraggedWith.
    if (::DragDetect(GetSafeHwnd(), screen)) {
        m_nDragged = index;
        m_pDragged = item;
        m_draggedTogether = ItemsDraggedWith(item);
        const int kind = item->GetDragKind();
        // A negative drag kind means that no drag is begun. An empty list means a single item,
        // dragged under its own kind.
        if (kind >= 0)
            GetLibraryViewHost().BeginDrag(m_pView, m_draggedTogether.empty() ? kind : DragKind::kItemList, this);
        return;
    }
    // The position in m_itemButtons is also the item's index in the category, because UpdateLayout
    // adds one button per item; those without a picture belong to items with nothing to open.
    for (size_t i = 0; i < m_itemButtons.size(); ++i) {
        LibraryButton& button = *m_itemButtons[i];
        if (!button.m_pPicture)
            continue;
        if (button.m_rect.PtInRect(point) && button.m_bEnabled) {
            button.m_bPressed = true;
            button.UpdateState();
            m_pCategory->ClearSelection();
            CLibraryItem* owner = m_pCategory->GetAt(static_cast<int>(i));
            owner->ModifyFlags(1, 0);
            CLibraryCategory* sub = owner->GetSubCategory();
            // Opening the sub-category rebuilds m_itemButtons, which destroys the button referred
            // to here, so the method must return without touching it again.
            if (sub && !sub->IsEmpty()) {
                SetCategory(sub);
                return;
            }
        } else {
            button.UpdateState();
        }
    }
    const bool control = (flags & MK_CONTROL) != 0;
    const bool shift = (flags & MK_SHIFT) != 0;
    if (!control)
        m_pCategory->ClearSelection();
    m_nCaret = index;
    // An item of kind 5 leads back to the parent level on a single press and takes no part in the
    // range and toggle rules below.
    if (item->GetKind() == 5) {
        GoToParent(item);
        return;
    }
    if (shift) {
        if (m_nAnchor < 0) {
            m_nAnchor = index;
        } else {
            // The range leaves out the pressed item, which is dealt with afterwards: anchor 2 and
            // index 5 mark 2 to 4, anchor 5 and index 2 mark 3 to 5. If it were marked here, a
            // press with Control and Shift would find it selected and switch it off.
            const int from = index < m_nAnchor ? index + 1 : m_nAnchor;
            const int to = index < m_nAnchor ? m_nAnchor : index - 1;
            for (int i = from; i <= to && i < m_pCategory->GetCount(); ++i)
                m_pCategory->GetAt(i)->ModifyFlags(1, 0);
        }
    }
    if (control && (item->GetFlags() & 1))
        item->ModifyFlags(0, 1);
    else
        item->ModifyFlags(1, 0);
    // Shift keeps the anchor, so that further Shift presses measure their range from the same
    // item.
    if (!shift)
        m_nAnchor = index;
    SelectionChanged();
}

void CLibraryItemView::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_pCategory)
        return;
    if (::GetFocus() != GetSafeHwnd())
        SetFocus();
    const int hit = HitTest(point.x, point.y);
    // The header is tested as well because HitTest does not exclude it: with rows 20 high and a
    // scroll offset of 40, y = 10 lies in the header yet gives index 1, the row hidden beneath it.
    if (hit < 0 || IsReportHeader(point.y))
        PressOutsideItems(nFlags, point);
    else
        PressItem(nFlags, point, hit);
    CWnd::OnLButtonDown(nFlags, point);
}

void CLibraryItemView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_pCategory)
        return;
    for (LibraryButton* arrow : {&m_btnUp, &m_btnDown}) {
        arrow->m_bPressed = false;
        arrow->TrackPoint(point.x, point.y);
    }
    bool ended = true;
    if (m_bColumnResizing) {
        m_bColumnResizing = 0;
    } else if (m_bArrowHeld) {
        m_bArrowHeld = 0;
    } else if (m_bThumbDragging) {
        m_bThumbDragging = 0;
        if (m_nRowHeight > 0) {
            // Picks the direction of the nearer row boundary: 20 pixels into a row of 80 gives -1,
            // 50 pixels gives 1. The offset itself stays as the drag left it.
            const int r = m_nScrollOffset % m_nRowHeight;
            m_nDirection = r < m_nRowHeight - r ? -1 : 1;
        }
        UpdateLayout(true);
    } else {
        ended = false;
    }
    m_bTrackClicked = 0;
    CRect client;
    GetClientRect(&client);
    // The capture is kept while the pointer is still inside, since OnMouseMove uses it to notice
    // the pointer leaving.
    if (ended && !client.PtInRect(point) && ::GetCapture() == GetSafeHwnd())
        ::ReleaseCapture();
    CWnd::OnLButtonUp(nFlags, point);
}

void CLibraryItemView::OnMouseMove(UINT nFlags, CPoint point)
{
    // While an arrow is held the hover code must not run, as it would release the capture once the
    // pointer is over another window.
    if (!m_pCategory || m_bArrowHeld)
        return;
    if (m_bColumnResizing) {
        if (m_hResizeCursor)
            ::SetCursor(m_hResizeCursor);
        const std::vector<int> edges = GetColumnEdges();
        CRect client;
        GetClientRect(&client);
        const int d = m_nDivider;
        if (d + 2 < static_cast<int>(edges.size()) && client.Width() > 0) {
            const int a = edges[d];
            const int b = edges[d + 2];
            // Both columns keep more than 5 pixels, and their joint width stays the same, so the
            // other borders do not move. In a client 400 wide with edges 0, 100, 300, x = 150
            // turns widths 0.25 and 0.5 into 0.375 and 0.375.
            if (a + 5 < point.x && point.x < b - 5) {
                const double both = m_pCategory->GetColumnWidth(d) + m_pCategory->GetColumnWidth(d + 1);
                const double left = static_cast<double>(point.x - a) / client.Width();
                m_pCategory->SetColumnWidth(d, left);
                m_pCategory->SetColumnWidth(d + 1, both - left);
                Invalidate(TRUE);
            }
        }
        return;
    }
    if (m_bThumbDragging) {
        // The thumb's wanted top, counted from the end of the up arrow: pointer 60, grab offset 6
        // and an arrow 16 high give 38, which a ratio of 2.5 turns into a scroll offset of 95.
        const int position = point.y - m_nGrabOffset - m_btnUp.m_nStateHeight;
        const int wanted = static_cast<int>(position * m_dPixelsPerTrackPixel);
        const int most = MaxScroll();
        const int before = m_nScrollOffset;
        m_nScrollOffset = std::clamp(wanted, 0, most);
        SetArrows(m_nScrollOffset > 0, m_nScrollOffset < most);
        if (m_nScrollOffset != before) {
            ScrollStep();
            UpdateLayout(true);
        }
        // Paints at once instead of waiting for the message queue to empty, so the list keeps up
        // with the thumb.
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return;
    }
    CPoint screen(point);
    ClientToScreen(&screen);
    const HWND under = ::WindowFromPoint(screen);
    // Holding the capture while hovering is what lets the view see the first move outside it.
    // Releasing it runs OnCaptureChanged, which clears m_nHover. A capture held by another window
    // is left alone.
    if (!::GetCapture() && under == GetSafeHwnd())
        SetCapture();
    else if (::GetCapture() == GetSafeHwnd() && under != GetSafeHwnd())
        ::ReleaseCapture();
    for (LibraryButton* arrow : {&m_btnUp, &m_btnDown})
        arrow->TrackPoint(point.x, point.y);
    for (const auto& button : m_itemButtons)
        if (button->m_pPicture)
            button->TrackPoint(point.x, point.y);
    const int hover = ::GetCapture() == GetSafeHwnd() ? HitTest(point.x, point.y) : -1;
    if (hover != m_nHover) {
        // Both the thumbnail left and the one entered are repainted. Either index may be -1, for
        // which GetItemRect leaves the rectangle as it was.
        for (int index : {m_nHover, hover}) {
            CRect thumb(0, 0, 0, 0);
            GetItemRect(index, thumb, true);
            if (index >= 0)
                InvalidateRect(&thumb, FALSE);
        }
        m_nHover = hover;
    }
    ::SetCursor(IsOnColumnDivider(point.x, point.y) && m_hResizeCursor ? m_hResizeCursor
                                                                       : ::LoadCursorA(nullptr, IDC_ARROW));
    CWnd::OnMouseMove(nFlags, point);
}

void CLibraryItemView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (!m_pCategory)
        return;
    const int hit = HitTest(point.x, point.y);
    if (hit >= 0 && !IsReportHeader(point.y))
        m_pCategory->GetAt(hit)->Activate(m_pView);
    CWnd::OnLButtonDblClk(nFlags, point);
}

void CLibraryItemView::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (!m_pCategory)
        return;
    if (!IsReportHeader(point.y))
        ShowContextMenu(HitTest(point.x, point.y), point.x, point.y);
    CWnd::OnRButtonDown(nFlags, point);
}

void CLibraryItemView::OnCaptureChanged(CWnd* pWnd)
{
    if (m_nHover >= 0) {
        CRect full(0, 0, 0, 0);
        GetItemRect(m_nHover, full, false);
        InvalidateRect(&full, FALSE);
    }
    m_nHover = -1;
    CWnd::OnCaptureChanged(pWnd);
}

// Keys ------------------------------------------------------------------------

void CLibraryItemView::MoveCaret(UINT key)
{
    const int count = m_pCategory->GetCount();
    if (count == 0)
        return;
    m_nDirection = key == VK_HOME || key == VK_LEFT || key == VK_UP ? -1 : 1;
    const bool rows = !IsIconMode(m_viewMode);
    if (rows && (key == VK_LEFT || key == VK_RIGHT))
        return;
    const int step = rows ? 1 : Columns();
    // The high bit of GetKeyState tells that the key is down. Control and Shift both extend the
    // range here, unlike with the mouse.
    const bool range = (::GetKeyState(VK_CONTROL) & 0x8000) || (::GetKeyState(VK_SHIFT) & 0x8000);
    m_pCategory->ClearSelection();
    switch (key) {
    case VK_END:
        m_nCaret = count - 1;
        break;
    case VK_HOME:
        m_nCaret = 0;
        break;
    case VK_LEFT:
        m_nCaret = std::max(m_nCaret - 1, 0);
        break;
    case VK_UP:
        m_nCaret = std::max(m_nCaret - step, 0);
        break;
    case VK_DOWN:
        m_nCaret = std::min(m_nCaret + step, count - 1);
        break;
    default:
        m_nCaret = std::min(m_nCaret + 1, count - 1);
        break;
    }
    // The caret may date from a longer list: 9 in a list of 5 becomes 8 on Left, which this brings
    // down to 4.
    m_nCaret = std::clamp(m_nCaret, 0, count - 1);
    // The entry that leads to the parent level is passed over for the item after it, unless it is
    // the only one.
    if (m_pCategory->GetAt(m_nCaret)->GetKind() == 5 && count > 1)
        m_nCaret = 1;
    if (range) {
        if (m_nAnchor < 0) {
            m_nAnchor = m_nCaret;
        } else {
            // The selection was cleared above, so moving back towards the anchor shrinks the
            // range. The test against count guards against an anchor beyond the list's end.
            for (int i = std::min(m_nAnchor, m_nCaret); i <= std::max(m_nAnchor, m_nCaret) && i < count; ++i)
                m_pCategory->GetAt(i)->ModifyFlags(1, 0);
        }
    }
    m_pCategory->GetAt(m_nCaret)->ModifyFlags(1, 0);
    if (!range)
        m_nAnchor = m_nCaret;
    EnsureVisible(m_nCaret, m_nDirection);
    SelectionChanged();
}

void CLibraryItemView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    m_nDirection = 0;
    if (m_pCategory) {
        const CString name = m_pCategory->GetName();
        const int count = m_pCategory->GetCount();
        switch (nChar) {
        case VK_BACK:
            if (name.CompareNoCase("Scenes") == 0 && count > 0)
                GoToParent(m_pCategory->GetAt(0));
            break;
        case VK_RETURN:
            // Only in "Video" does Return open a sub-category; the caret is checked first because
            // it may lie outside the list.
            if (name.CompareNoCase("Video") == 0 && m_nCaret >= 0 && m_nCaret < count) {
                m_pCategory->ClearSelection();
                CLibraryItem* item = m_pCategory->GetAt(m_nCaret);
                item->ModifyFlags(1, 0);
                CLibraryCategory* sub = item->GetSubCategory();
                if (sub && !sub->IsEmpty()) {
                    m_nCaret = 1;
                    SetCategory(sub);
                }
            }
            break;
        case VK_HOME:
        case VK_END:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            MoveCaret(nChar);
            break;
        case VK_DELETE:
            // Delete works only in these categories, and only when the parent window is a
            // CLibraryWnd, which does the deleting.
            if ((name.CompareNoCase("Video") == 0 || name.CompareNoCase("Audio") == 0 || name.Left(6) == "Custom") &&
                m_pCategory->GetSelectedCount() > 0) {
                if (CLibraryWnd* library = dynamic_cast<CLibraryWnd*>(GetParent()))
                    library->DeleteSelectedItems();
            }
            break;
        case VK_APPS:
            if (m_nCaret >= 0 && m_nCaret < count) {
                const CPoint origin = GetItemOrigin(m_nCaret);
                ShowContextMenu(m_nCaret, origin.x, origin.y);
            }
            break;
        default:
            break;
        }
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CLibraryItemView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    m_bArrowHeld = 0;
    m_nDirection = 0;
    CWnd::OnKeyUp(nChar, nRepCnt, nFlags);
}

void CLibraryItemView::OnSetFocus(CWnd* pOldWnd)
{
    GetLibraryViewHost().LibraryFocused();
    CWnd::OnSetFocus(pOldWnd);
}

void CLibraryItemView::OnKillFocus(CWnd* pNewWnd)
{
    // The key or button release may go to another window once the focus is lost, so a held arrow
    // is let go here.
    m_bArrowHeld = 0;
    CWnd::OnKillFocus(pNewWnd);
}

CPoint CLibraryItemView::GetItemOrigin(int index)
{
    if (IsIconMode(m_viewMode)) {
        // With 3 columns, index 7 is in column 1 of row 2. Columns() is at least 1, so the
        // division is valid in a view of any width.
        const int columns = Columns();
        // The row height of the mode, so that the menu of an item with a
        // name plate opens on that item.
        return CPoint((index % columns) * kCellWidth + 5, (index / columns) * m_nRowHeight + 5);
    }
    return CPoint(50, index * m_nRowHeight);
}
