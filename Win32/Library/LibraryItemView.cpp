/*
 * Creates the item view's window with its pictures and does its layout, hit testing, scrolling,
 * context menus and drag messages. Most of it rests on m_viewMode, m_nRowHeight and
 * m_nScrollOffset: GetItemRect turns an index into a client rectangle with them, and HitTest goes
 * the other way. Tool tips and item buttons are placed at fixed client positions, so UpdateLayout
 * has to run after the category, mode, size or offset changes. For a drag, OnTakeDragData builds
 * the data from the items noted at the press, and OnDragEnded forgets them.
 */
#include "Win32/Library/LibraryItemView.h"

#include <algorithm>

#include "Platform/Mfc/WinApp.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// The positions of the separator and the "Media Library" sub-menu in the
// tab menu (141) and in the tools' and custom effects' menu (384), as bits
// of the menus' position masks.
constexpr UINT kTabLibraryFileEntries = 1u << 10;
constexpr UINT kLibraryFileEntries = (1u << 5) | (1u << 6);

// Pairs a picture member with the name of its stream, so that Create can load the pictures in one
// loop.
struct PictureStream {
    LibraryPicture CLibraryItemView::*member;
    LPCSTR stream;
};

} // namespace

BEGIN_MESSAGE_MAP(CLibraryItemView, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEWHEEL()
    ON_WM_CAPTURECHANGED()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_KILLFOCUS()
    ON_WM_SETFOCUS()
    ON_MESSAGE(DragMessage::kCanAccept, OnCanAcceptDrop)
    ON_MESSAGE(DragMessage::kDrop, OnDrop)
    ON_MESSAGE(DragMessage::kTake, OnTakeDragData)
    ON_MESSAGE(DragMessage::kNotDropped, OnDragEnded)
END_MESSAGE_MAP()

CLibraryItemView::CLibraryItemView() = default;
CLibraryItemView::~CLibraryItemView() = default;

BOOL CLibraryItemView::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                              CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    if (!m_hResizeCursor)
        m_hResizeCursor = ::LoadCursorA(GetBitmapResourceModule(), MAKEINTRESOURCEA(kResizeCursor));
    // The pictures are loaded before the window exists, so that message handlers running during
    // its creation, such as OnSize, find the arrows' sizes set. If the store does not open, no
    // window is made.
    const com::ComPtr<IStorage> store = LibraryImageFactory::OpenUIStore();
    if (!store)
        return FALSE;
    m_btnUp.SetPicture(LibraryImageFactory::LoadStreamImage(store.Get(), "LibScrollUp.MIB"), this, 4);
    m_btnDown.SetPicture(LibraryImageFactory::LoadStreamImage(store.Get(), "LibScrollDown.MIB"), this, 4);
    static const PictureStream kPictures[] = {
        {&CLibraryItemView::m_pThumb, "LibScrollThumb.MIB"},
        {&CLibraryItemView::m_pSelection, "LibSelection.MIB"},
        {&CLibraryItemView::m_pItemFrame, "LibItemFrame.MIB"},
        {&CLibraryItemView::m_pItemExt, "LibItemExt.MIB"},
        {&CLibraryItemView::m_pTrack, "LibScrollTrack.MIB"},
        {&CLibraryItemView::m_pTrackSelected, "LibScrollTrackSel.MIB"},
        {&CLibraryItemView::m_pHeader, "LibHeader.MIB"},
        {&CLibraryItemView::m_pReportBack, "LibReportBack.MIB"},
        {&CLibraryItemView::m_pSceneTag, "SceneTag.MIB"},
        {&CLibraryItemView::m_pReportSceneButton, "ReportSceneButton.MIB"},
    };
    for (const PictureStream& each : kPictures)
        this->*each.member = LibraryImageFactory::LoadStreamImage(store.Get(), each.stream);
    if (!CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext))
        return FALSE;
    CRect client;
    GetClientRect(&client);
    m_btnUp.MoveTo(client.right - m_btnUp.m_pictureSize.cx, 0);
    // The down arrow is placed by the height of one state, as its picture holds several states and
    // is taller than what is shown.
    m_btnDown.MoveTo(client.right - m_btnDown.m_pictureSize.cx, client.bottom - m_btnDown.m_nStateHeight);
    SetTimer(kHoverTimer, kHoverPeriod);
    return TRUE;
}

BOOL CLibraryItemView::PreTranslateMessage(MSG* pMsg)
{
    // The tip control learns of the mouse only through the messages relayed here. FALSE lets each
    // message go on to its normal handling.
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.RelayEvent(pMsg);
    return FALSE;
}

void CLibraryItemView::SetBackground(IDXSurface* background)
{
    m_pBackground = background;
    // The background may be set before the window is created, when there is nothing to repaint
    // yet.
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

// Categories and modes ----------------------------------------------------------

// The shown category's view mode goes to the profile under its name, so that
// the category comes back in it: when another is shown, and when the view
// goes with the program's close.
void CLibraryItemView::KeepViewMode()
{
    CWinApp* app = AfxGetApp();
    if (m_pCategory && app)
        app->WriteProfileInt(kProfileSection, m_pCategory->GetName(), static_cast<int>(m_viewMode));
}

void CLibraryItemView::SetCategory(CLibraryCategory* category)
{
    // Showing the same category again keeps its scroll offset, caret and selection.
    if (category == m_pCategory)
        return;
    // Must come before m_pCategory and m_viewMode change, because it stores the old category's
    // mode under the old category's name.
    KeepViewMode();
    CWinApp* app = AfxGetApp();
    m_nScrollOffset = 0;
    m_btnUp.m_bEnabled = false;
    m_btnUp.UpdateState();
    m_btnDown.m_bEnabled = true;
    m_btnDown.UpdateState();
    m_pCategory = category;
    if (!category) {
        UpdateLayout(true);
        return;
    }
    // Only a category without an owner gets its stored mode back; a sub-category opens in the mode
    // already in use. With nothing stored, "Video" starts with mode 0 and the others with mode 1.
    if (!category->GetOwner()) {
        const int standard = category->GetName().CompareNoCase("Video") == 0 ? 0 : 1;
        SetViewMode(LibraryViewModeOf(
            app ? static_cast<int>(app->GetProfileInt(kProfileSection, category->GetName(), standard)) : standard));
    }
    m_nAnchor = -1;
    // In "Scenes" entry 0 is the way back to the parent level, so the caret starts on entry 1.
    m_nCaret = category->GetName() == "Scenes" ? 1 : 0;
    category->ClearSelection();
    // The category may have too few items for the caret, which then selects nothing.
    if (m_nCaret < category->GetCount())
        category->GetAt(m_nCaret)->ModifyFlags(1, 0);
    if (GetSafeHwnd())
        SetFocus();
    UpdateLayout(true);
}

// The number comes from the profile and may be anything, so one outside the enumeration, such as
// -1, becomes Icons. This relies on List being the last mode.
LibraryViewMode LibraryViewModeOf(int number)
{
    return number < 0 || number > static_cast<int>(LibraryViewMode::List) ? LibraryViewMode::Icons
                                                                          : static_cast<LibraryViewMode>(number);
}

// The offset returns to 0 because one measured in the old row height would not fit the new rows.
// Items are not laid out here; SetCategory calls UpdateLayout afterwards.
void CLibraryItemView::SetViewMode(LibraryViewMode mode)
{
    m_viewMode = mode;
    m_nRowHeight = ComputeRowHeight();
    m_nScrollOffset = 0;
    m_btnUp.m_bEnabled = false;
    m_btnUp.UpdateState();
    m_btnDown.m_bEnabled = true;
    m_btnDown.UpdateState();
}

// Geometry ---------------------------------------------------------------------

int CLibraryItemView::TrackWidth() const { return LibraryImageFactory::GetSize(m_pTrack.Get()).cx; }

// Counts whole cells after taking off the scroll track and the left margin of 5: a client 350 wide
// with a track of 15 leaves 330, which holds 3 cells if a cell is 100 wide. The result is 0
// without a window or in too narrow a view, so callers must check it before dividing, or use
// Columns().
int CLibraryItemView::GetColumns()
{
    if (!GetSafeHwnd())
        return 0;
    CRect client;
    GetClientRect(&client);
    const int usable = client.Width() - TrackWidth() - 5;
    return usable > 0 ? usable / kCellWidth : 0;
}

// Gives the item's place in client coordinates, which may lie outside the visible part. For a bad
// index, or without a category or window, rect is left untouched, so callers set it to empty
// first.
void CLibraryItemView::GetItemRect(int index, CRect& rect, bool thumbnailOnly)
{
    if (!m_pCategory || index < 0 || index >= m_pCategory->GetCount() || m_nRowHeight <= 0 || !GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int usable = client.Width() - TrackWidth();
    switch (m_viewMode) {
    case LibraryViewMode::Icons:
    case LibraryViewMode::IconsWithNames: {
        const int columns = GetColumns();
        if (columns <= 0)
            return;
        const int x = (index % columns) * kCellWidth + 5;
        // With 3 columns, rows 80 high and an offset of 40, index 7 is in row 2, so y is 160 - 40
        // = 120 and the thumbnail runs from 125 to 185.
        const int y = (index / columns) * m_nRowHeight - m_nScrollOffset;
        if (thumbnailOnly)
            rect.SetRect(x, y + 5, x + 80, y + 65);
        else
            rect.SetRect(x, y + 5, x + kCellWidth, y + m_nRowHeight + 5);
        break;
    }
    case LibraryViewMode::Report: {
        // Report rows have no thumbnail. The empty rectangle means that repainting a hovered
        // thumbnail does nothing in this mode.
        if (thumbnailOnly) {
            rect.SetRect(0, 0, 0, 0);
            break;
        }
        // The extra row is the header's: with rows 20 high and no scrolling, item 0 starts at 20.
        const int top = (index + 1) * m_nRowHeight - m_nScrollOffset;
        rect.SetRect(0, top, usable, top + m_nRowHeight);
        break;
    }
    default: {
        const int y = index * m_nRowHeight - m_nScrollOffset + 5;
        if (thumbnailOnly)
            rect.SetRect(5, y, 85, y + 60);
        else
            rect.SetRect(5, y, usable, y + m_nRowHeight);
        break;
    }
    }
}

// Gives the index of the item at a client point, or -1 for none. It must agree with GetItemRect in
// margins, header row and scroll offset, or presses would land on the wrong item.
int CLibraryItemView::HitTest(int x, int y)
{
    if (!m_pCategory || m_nRowHeight <= 0 || !GetSafeHwnd())
        return -1;
    CRect client;
    GetClientRect(&client);
    // The strip of the scroll track belongs to no item, even where rows reach its height.
    client.right -= TrackWidth();
    if (client.IsRectEmpty() || !client.PtInRect(CPoint(x, y)))
        return -1;
    const int count = m_pCategory->GetCount();
    const int s = m_nScrollOffset;
    int index = -1;
    switch (m_viewMode) {
    case LibraryViewMode::Report:
        // Subtracting 1 takes off the header row: with rows 20 high and no scrolling, y = 10 gives
        // -1 and y = 25 gives 0.
        index = (y + s) / m_nRowHeight - 1;
        break;
    case LibraryViewMode::List:
        // The sign is tested before dividing because integer division rounds towards zero: -3 / 20
        // is 0, which would make the top margin part of item 0.
        index = (y + s - 5) < 0 ? -1 : (y + s - 5) / m_nRowHeight;
        break;
    default: {
        const int columns = GetColumns();
        if (columns <= 0 || x - 5 < 0 || y + s - 5 < 0)
            return -1;
        const int column = (x - 5) / kCellWidth;
        // Without this test the space right of the last column would count as the next row's
        // start: with 3 columns, column 3 of row 0 would give index 3.
        if (column >= columns)
            return -1;
        index = column + columns * ((y + s - 5) / m_nRowHeight);
        break;
    }
    }
    return index >= 0 && index < count ? index : -1;
}

// Builds the tool tips and item buttons anew from the present category, mode and offset. Every
// LibraryButton of the items is destroyed, so no reference to one may be kept across this call.
void CLibraryItemView::UpdateLayout(bool invalidate)
{
    if (!GetSafeHwnd())
        return;
    if (invalidate)
        Invalidate(TRUE);
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.DestroyWindow();
    m_itemButtons.clear();
    if (m_pCategory) {
        const int count = m_pCategory->GetCount();
        m_toolTip.Create(this, TTS_ALWAYSTIP);
        for (int i = 0; i < count; ++i) {
            // An item with nothing to open gets a button too, without a picture, so that button
            // and item indices stay equal; PressItem depends on that.
            m_itemButtons.push_back(std::make_unique<LibraryButton>());
            CLibraryItem* item = m_pCategory->GetAt(i);
            const CString tip = m_viewMode == LibraryViewMode::Icons ? item->GetName() : item->GetPath();
            CRect full(0, 0, 0, 0);
            GetItemRect(i, full, false);
            // The tool's ID starts at 1 because MFC wants a nonzero ID for a tool that has a
            // rectangle.
            if (!tip.IsEmpty() && m_toolTip.GetSafeHwnd())
                m_toolTip.AddTool(this, tip, &full, static_cast<UINT_PTR>(i + 1));
            CLibraryCategory* sub = item->GetSubCategory();
            // An item whose sub-category is the one being shown gets no button, as pressing it
            // would lead nowhere.
            if (!sub || sub->IsEmpty() || sub == m_pCategory)
                continue;
            LibraryButton& button = *m_itemButtons.back();
            if (m_viewMode == LibraryViewMode::Report) {
                button.SetPicture(m_pReportSceneButton, this, 4);
                // Centres the button in its row: a button 14 high in a row of 20 starts 3 pixels
                // down.
                button.MoveTo(full.left + 2, full.top + (m_nRowHeight - button.m_nStateHeight) / 2);
            } else {
                CRect thumb(0, 0, 0, 0);
                GetItemRect(i, thumb, true);
                button.SetPicture(m_pSceneTag, this, 2);
                // The tag's picture has two states one above the other, so half its height puts
                // the visible one flush with the thumbnail's lower right corner.
                button.MoveTo(thumb.right - button.m_pictureSize.cx, thumb.bottom - button.m_pictureSize.cy / 2);
            }
        }
    }
    // Each layout takes the keyboard focus, so a caller must not expect the focus to stay in
    // another window.
    SetFocus();
    // Puts the old thumb rectangle out of reach. Until it is set again no point lies on the thumb,
    // and PressOutsideItems takes a press that nothing else claims as one on empty space.
    m_rcThumb.left = 100000;
}

int CLibraryItemView::ContentHeight()
{
    if (!m_pCategory || m_pCategory->GetCount() == 0 || m_nRowHeight <= 0)
        return 0;
    const int count = m_pCategory->GetCount();
    int rows = count;
    if (IsIconMode(m_viewMode)) {
        const int columns = std::max(GetColumns(), 1);
        // Rounds up, so that a partly filled last row counts: 7 items in 3 columns make 9 / 3 = 3
        // rows.
        rows = (count + columns - 1) / columns;
    }
    // A report is one row taller than its items, for the header.
    return rows * m_nRowHeight + (m_viewMode == LibraryViewMode::Report ? m_nRowHeight : 0);
}

// Messages ---------------------------------------------------------------------

void CLibraryItemView::OnHoverTick()
{
    if (!m_pCategory || m_nRowHeight <= 0 || m_nHover < 0)
        return;
    CRect thumb(0, 0, 0, 0);
    GetItemRect(m_nHover, thumb, true);
    InvalidateRect(&thumb, FALSE);
}

void CLibraryItemView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kHoverTimer)
        OnHoverTick();
}

void CLibraryItemView::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    CRect client;
    GetClientRect(&client);
    // A new size moves the arrows and may change the number of columns, so the items' tips and
    // buttons are placed again as well.
    m_btnUp.MoveTo(client.right - m_btnUp.m_pictureSize.cx, 0);
    m_btnDown.MoveTo(client.right - m_btnDown.m_pictureSize.cx, client.bottom - m_btnDown.m_nStateHeight);
    UpdateLayout(true);
}

void CLibraryItemView::OnDestroy()
{
    KeepViewMode();
    KillTimer(kHoverTimer);
    if (m_hResizeCursor) {
        ::DestroyCursor(m_hResizeCursor);
        m_hResizeCursor = nullptr;
    }
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.DestroyWindow();
    CWnd::OnDestroy();
}

// Scrolling ------------------------------------------------------------------

int CLibraryItemView::Columns()
{
    // A view too narrow for one column steps and scrolls as if it had one.
    return IsIconMode(m_viewMode) ? std::max(GetColumns(), 1) : 1;
}

// The page is counted in whole rows, which makes the greatest offset a multiple of the row height:
// in a client 250 high with rows of 80 the page is 240, and content of 400 gives 160.
int CLibraryItemView::MaxScroll()
{
    CRect client;
    GetClientRect(&client);
    if (m_nRowHeight <= 0)
        return 0;
    const int page = (client.Height() / m_nRowHeight) * m_nRowHeight;
    return std::max(0, ContentHeight() - page);
}

void CLibraryItemView::SetArrows(bool up, bool down)
{
    m_btnUp.m_bEnabled = up;
    m_btnUp.UpdateState();
    m_btnDown.m_bEnabled = down;
    m_btnDown.UpdateState();
}

// Moves the offset by up to 10 pixels in m_nDirection, then sets the arrows and lays out. With
// direction 0 the offset stays, and OnMouseWheel and EnsureVisible use it that way after setting
// the offset themselves.
void CLibraryItemView::ScrollStep()
{
    if (!m_pCategory || m_pCategory->GetCount() == 0 || m_nRowHeight <= 0 || !GetSafeHwnd())
        return;
    if (IsIconMode(m_viewMode) && GetColumns() <= 0)
        return;
    const int r = m_nScrollOffset % m_nRowHeight;
    int step = m_nDirection * 10;
    // A step does not cross a row boundary but stops on it: with rows of 64, going up from 4
    // pixels into a row moves 4, and going down from 60 moves 4.
    if (r + step < 0 && r != 0)
        step = -r;
    else if (r + step >= m_nRowHeight)
        step = m_nRowHeight - r;
    CRect last(0, 0, 0, 0);
    GetItemRect(m_pCategory->GetCount() - 1, last, false);
    CRect client;
    GetClientRect(&client);
    if (m_nScrollOffset == 0 && step < 0) {
        SetArrows(false, true);
        return;
    }
    // At a row boundary with the last item fully in view there is nothing more to show, so the
    // step is dropped and only the arrows change.
    if (r == 0 && last.bottom <= client.bottom && step > 0) {
        SetArrows(true, false);
        return;
    }
    m_nScrollOffset += step;
    // The last item was measured before the move, so the step is subtracted from its bottom to
    // compare its new place with the client's.
    if (m_nScrollOffset == 0)
        SetArrows(false, true);
    else if (last.bottom - step <= client.bottom)
        SetArrows(true, false);
    else
        SetArrows(true, true);
    UpdateLayout(true);
}

// Scrolls until the item can be seen. For an item between the first and the last, rows is the
// signed number of rows to move by, as MoveCaret gives it; 0 brings the item's own row to the top
// instead.
void CLibraryItemView::EnsureVisible(int index, int rows)
{
    if (!m_pCategory || index < 0 || index >= m_pCategory->GetCount() || m_nRowHeight <= 0 || !GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // The header covers the first row's height, so an item beneath it does not count as visible.
    if (m_viewMode == LibraryViewMode::Report)
        client.top += m_nRowHeight;
    CRect item(0, 0, 0, 0);
    GetItemRect(index, item, false);
    CRect shown;
    shown.IntersectRect(&item, &client);
    const bool edge = index == 0 || index == m_pCategory->GetCount() - 1;
    // Up to 4 hidden pixels still count as fully visible. Nothing is scrolled then, and a held
    // arrow is let go.
    if (!item.IsRectEmpty() && shown.Height() >= item.Height() - 4) {
        m_nDirection = 0;
        m_bArrowHeld = 0;
        return;
    }
    if (index == 0) {
        m_nScrollOffset = 0;
    } else {
        CRect first(0, 0, 0, 0);
        CRect last(0, 0, 0, 0);
        GetItemRect(0, first, false);
        GetItemRect(m_pCategory->GetCount() - 1, last, false);
        // The greatest offset that still leaves the last item's bottom at the client's bottom; it
        // is 0 when everything fits.
        const int most = std::max(0, static_cast<int>(last.bottom - first.top) - client.Height());
        const int row = index / Columns();
        if (index == m_pCategory->GetCount() - 1)
            m_nScrollOffset = most;
        else if (rows != 0)
            m_nScrollOffset = std::min(m_nScrollOffset + rows * m_nRowHeight, most);
        else
            m_nScrollOffset = std::min(row * m_nRowHeight, most);
    }
    // The offset is final by now, so the direction is cleared to keep ScrollStep from moving it
    // another 10 pixels.
    m_nDirection = 0;
    ScrollStep();
    SetArrows(m_nScrollOffset > 0, m_nScrollOffset < MaxScroll());
    UpdateLayout(true);
    if (!edge)
        m_bArrowHeld = 0;
}

BOOL CLibraryItemView::OnMouseWheel(UINT, short zDelta, CPoint)
{
    if (!m_pCategory || m_nRowHeight <= 0)
        return TRUE;
    const int most = MaxScroll();
    // One notch is one row, and a positive delta goes towards the top: offset 160 with rows of 80
    // becomes 80 at a delta of 120 and 240 at -120.
    m_nScrollOffset = std::clamp(m_nScrollOffset - zDelta / WHEEL_DELTA * m_nRowHeight, 0, most);
    m_nDirection = 0;
    ScrollStep();
    SetArrows(m_nScrollOffset > 0, m_nScrollOffset < most);
    UpdateLayout(true);
    return TRUE;
}

// Context menus -----------------------------------------------------------------

void CLibraryItemView::ShowContextMenu(int index, int x, int y)
{
    CLibraryWnd* library = dynamic_cast<CLibraryWnd*>(GetParent());
    if (!library || !m_pCategory)
        return;
    const CString name = m_pCategory->GetName();
    const bool tools = name.Left(5) == "Tools";
    const bool custom = name.Left(6) == "Custom";
    const bool media = name.CompareNoCase("Video") == 0 || name.CompareNoCase("Audio") == 0;
    if (index >= 0 && index < m_pCategory->GetCount()) {
        CLibraryItem* item = m_pCategory->GetAt(index);
        // A press on a selected item keeps the whole selection for the menu's commands; a press on
        // any other item first reduces the selection to that one.
        if (!(item->GetFlags() & 1))
            m_pCategory->ClearSelection();
        item->ModifyFlags(1, 0);
        // The view, the buttons and the status bar show the selection the
        // menu's commands act on, before the menu opens over them.
        SelectionChanged();
    }
    SetFocus();
    // Paints the pending changes now, because the menu is about to open over the view.
    UpdateWindow();
    CPoint screen(x, y);
    ClientToScreen(&screen);
    LibraryViewHost& host = GetLibraryViewHost();
    // The masks have one bit per menu position: 3 stands for positions 0 and 1, 31 for 0 to 4, 128
    // for 7, and 899 for 0, 1, 7, 8 and 9.
    if (index < 0) {
        // The empty space of every tab offers the library's own file
        // commands (new, open, save, save as) below its other entries.
        if (tools || custom)
            host.ShowPopupMenu(384, screen.x, screen.y, (tools ? 3 : 31) | kLibraryFileEntries);
        else
            host.ShowPopupMenu(141, screen.x, screen.y, (media ? 899 : 128) | kTabLibraryFileEntries);
        return;
    }
    if (name.CompareNoCase("Video") == 0 || name.CompareNoCase("Scenes") == 0) {
        // The two masks differ only in bit 5, so Report mode treats the entry at position 5
        // differently.
        host.ShowPopupMenu(140, screen.x, screen.y, m_viewMode == LibraryViewMode::Report ? 0xFFDF : 0xFFFF);
    } else if (name.CompareNoCase("Audio") == 0) {
        host.ShowAudioMenu(screen.x, screen.y, m_viewMode == LibraryViewMode::Report, library->IsAudioPreviewPlaying());
    } else if (tools || custom) {
        host.ShowPopupMenu(384, screen.x, screen.y, tools ? 3 : 31);
    } else {
        host.ShowPopupMenu(141, screen.x, screen.y, 128 | kTabLibraryFileEntries);
    }
}

// Drag and drop -------------------------------------------------------------------

CLibraryItem* CLibraryItemView::DraggedItem()
{
    if (!m_pDragged || !m_pCategory)
        return nullptr;
    // Compares addresses only and does not look into the dragged item, which may have left the
    // category since the press. Null means that it is no longer there.
    for (int i = 0; i < m_pCategory->GetCount(); ++i)
        if (m_pCategory->GetAt(i) == m_pDragged)
            return m_pDragged;
    return nullptr;
}

LRESULT CLibraryItemView::OnCanAcceptDrop(WPARAM wParam, LPARAM lParam)
{
    // The view decides nothing about drops itself: its parent's answer is passed back, or 0
    // without a parent. OnDrop does the same.
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(DragMessage::kCanAccept, wParam, lParam) : 0;
}

LRESULT CLibraryItemView::OnDrop(WPARAM wParam, LPARAM lParam)
{
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(DragMessage::kDrop, wParam, lParam) : 0;
}

namespace {

// The drag kinds of what the storyboard's cells take from the library: its
// media files (those that cannot be scenes are named to the user there),
// storyboard files and clips.
bool GoesOnStoryboard(int kind)
{
    return kind == DragKind::kMediaFile || kind == DragKind::kStoryboardFile || kind == DragKind::kRealMediaFile ||
           kind == DragKind::kWindowsMediaFile || kind == DragKind::kClip;
}

} // namespace

// Gives the selected items that can go to the storyboard together, in the category's order. It is
// empty when the pressed item does not qualify itself or is the only one, and PressItem then drags
// that item alone. With three selected and one of them unavailable, the other two are given.
std::vector<CLibraryItem*> CLibraryItemView::ItemsDraggedWith(CLibraryItem* pressed)
{
    const auto together = [](CLibraryItem* item) {
        return (item->GetFlags() & 1) != 0 && item->IsAvailable() && GoesOnStoryboard(item->GetDragKind());
    };
    std::vector<CLibraryItem*> items;
    if (!m_pCategory || !together(pressed))
        return items;
    for (int i = 0; i < m_pCategory->GetCount(); ++i)
        if (CLibraryItem* item = m_pCategory->GetAt(i); together(item))
            items.push_back(item);
    if (items.size() < 2)
        items.clear();
    return items;
}

LRESULT CLibraryItemView::OnTakeDragData(WPARAM, LPARAM)
{
    // Without a drag begun by PressItem there is nothing to give.
    if (m_nDragged < 0)
        return 0;
    if (!m_draggedTogether.empty() && m_pCategory) {
        // Each item as its own drag gives it, in the category's order; an
        // item the category no longer holds is left out.
        auto items = std::make_unique<DragList>();
        for (int i = 0; i < m_pCategory->GetCount(); ++i) {
            CLibraryItem* item = m_pCategory->GetAt(i);
            if (std::find(m_draggedTogether.begin(), m_draggedTogether.end(), item) == m_draggedTogether.end())
                continue;
            // The scene is taken out of the data and the path is copied, so the list entry holds
            // both after the data is gone. An item without a path leaves that member null.
            LibraryDragData data = item->CreateDragData();
            DragListEntry dragged;
            dragged.kind = item->GetDragKind();
            if (const CString* path = data.GetPath())
                dragged.path = std::make_unique<CString>(*path);
            dragged.scene = data.TakeScene();
            items->push_back(std::move(dragged));
        }
        // The list moves to the receiver of the drop, and this view keeps no hold on it.
        return GiveToDrop<DragKind::kItemList>(std::move(items));
    }
    CLibraryItem* item = DraggedItem();
    return item ? item->CreateDragData().GiveToDrop() : 0;
}

LRESULT CLibraryItemView::OnDragEnded(WPARAM, LPARAM)
{
    // All three go together: a drag left in one of them could make a later OnTakeDragData give
    // items that nobody is dragging.
    m_nDragged = -1;
    m_pDragged = nullptr;
    m_draggedTogether.clear();
    return 0;
}
