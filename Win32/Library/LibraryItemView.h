#pragma once
// CLibraryItemView: the library window's view of one category, in one of
// four modes (LibraryViewMode: icons, icons with names, report, list). It draws
// everything into an off-screen surface of its client size from pictures
// of the "LibUI" store, over the part of the library window's background
// that lies behind it, with its own scroll bar at the right.
//
// Geometry: W' = client width - the scroll track's width; the icon modes
// have (W' - 5) / 90 columns. A view too narrow for one column, or a row
// height of 0 (before the first SetViewMode), leaves item rectangles as
// they were and answers -1 to hit tests; nothing divides by either.
//
// Each top-level category keeps its mode in the profile section "Library"
// under its name ("Video" starts in icons, others in icons with names).
// UI thread only.
//
// The class is written in three files, one job each, and its members below
// are grouped by the file that holds them:
//   LibraryItemView.cpp       the window, its category and mode, the layout
//                             and hit tests, scrolling, the hover timer, the
//                             context menu and drag and drop;
//   LibraryItemPainting.cpp   painting: the icons, list and report layouts
//                             with their texts, and the scroll bar;
//   LibraryItemSelection.cpp  the selection: the mouse (pressing, dragging
//                             out, the report's column dividers) and the
//                             keys that move the caret.

#include <memory>
#include <vector>

#include "Platform/Mfc/AfxCmn.h"
#include "Platform/Mfc/Mfc.h"
#include "Win32/Library/LibraryButton.h"
#include "Win32/Library/LibraryImageFactory.h"
#include "Win32/Toolkit/DragMessages.h"

// The view's modes, by the numbers the profile keeps them under and the
// library window's view buttons count from.
enum class LibraryViewMode : int {
    Icons = 0,
    IconsWithNames = 1,
    Report = 2,
    List = 3,
};

// The mode a stored number names; icons for a number out of range.
LibraryViewMode LibraryViewModeOf(int number);

// Whether a mode lays its items out as a grid of icons.
inline bool IsIconMode(LibraryViewMode mode)
{
    return mode == LibraryViewMode::Icons || mode == LibraryViewMode::IconsWithNames;
}

class CLibraryCategory;
class CLibraryItem;
class CSBView;

class CLibraryItemView : public CWnd {
public:
    static constexpr UINT kHoverTimer = 769;
    static constexpr UINT kHoverPeriod = 100;
    static constexpr int kCellWidth = 90;
    static constexpr int kIconRowHeight = 70;
    static constexpr LPCSTR kProfileSection = "Library";

    // --- LibraryItemView.cpp: the window, the layout, scrolling and drags.
    CLibraryItemView();
    ~CLibraryItemView() override;

    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, CCreateContext* pContext = nullptr) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void SetOwnerView(CSBView* view) { m_pView = view; }
    void SetBackground(IDXSurface* background);
    CLibraryCategory* GetCategory() const { return m_pCategory; }
    void SetCategory(CLibraryCategory* category);
    void SetViewMode(LibraryViewMode mode);
    LibraryViewMode GetViewMode() const { return m_viewMode; }
    int GetRowHeight() const { return m_nRowHeight; }
    int GetScrollOffset() const { return m_nScrollOffset; }
    void UpdateLayout(bool invalidate);
    // Scrolls so that item `index` (and `rows` more rows) are visible.
    void EnsureVisible(int index, int rows);
    // The rectangle of item `index`; any index outside the category, or a
    // view with no column or no row height, leaves `rect` as it was.
    void GetItemRect(int index, CRect& rect, bool thumbnailOnly);
    int HitTest(int x, int y);
    // The icon columns for the current client width (may be 0).
    int GetColumns();
    int GetHoverIndex() const { return m_nHover; }
    void SetHoverIndex(int index) { m_nHover = index; }
    // One tick of the hover timer: the hovered thumbnail is invalidated.
    void OnHoverTick();

    // Scrolling: one 10-pixel step in the scroll direction, stopping on row
    // boundaries, and the direction itself (-1 up, 0 none, +1 down).
    void ScrollStep();
    int GetScrollDirection() const { return m_nDirection; }
    void SetScrollDirection(int direction) { m_nDirection = direction; }
    LibraryButton& GetUpButton() { return m_btnUp; }
    LibraryButton& GetDownButton() { return m_btnDown; }
    const CRect& GetThumbRect() const { return m_rcThumb; }
    // The context menu of item `index` (-1 none) at a client point.
    void ShowContextMenu(int index, int x, int y);

    // Drag messages: kCanAccept and kDrop go to the library window; kTake asks
    // the source for its payload and kNotDropped ends a drag without a drop.
    static constexpr UINT kResizeCursor = 971;

    // --- LibraryItemSelection.cpp: the caret, the selection and the
    // report's columns.
    int GetCaret() const { return m_nCaret; }
    int GetAnchor() const { return m_nAnchor; }
    // The content point the keyboard's context menu opens at for `index`.
    CPoint GetItemOrigin(int index);
    bool IsOnColumnDivider(int x, int y);
    // The report columns' left edges and the last column's right edge.
    std::vector<int> GetColumnEdges();

protected:
    // LibraryItemView.cpp.
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg LRESULT OnCanAcceptDrop(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDrop(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTakeDragData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDragEnded(WPARAM wParam, LPARAM lParam);
    // LibraryItemPainting.cpp.
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    // LibraryItemSelection.cpp.
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    DECLARE_MESSAGE_MAP()

private:
    // LibraryItemView.cpp.
    void KeepViewMode();
    int TrackWidth() const;
    int ContentHeight();
    int MaxScroll();
    void SetArrows(bool up, bool down);
    int Columns();
    CLibraryItem* DraggedItem();
    // The selected items a drag of `pressed` carries together: every
    // selected item that goes on the storyboard, in the category's order,
    // when `pressed` is one of them and there are several; none otherwise.
    std::vector<CLibraryItem*> ItemsDraggedWith(CLibraryItem* pressed);
    // LibraryItemPainting.cpp.
    int ComputeRowHeight();
    void PaintIcons(CRect client, const CRect& clip);
    void PaintList(CRect client, const CRect& clip);
    void PaintReport(CRect client, const CRect& clip);
    void PaintScrollBar(CRect client, const CRect& clip);
    // Whether the content is taller than the whole rows `client` holds: the
    // scroll bar then shows at the right.
    bool ShowsScrollBar(const CRect& client);
    void DrawItem(CLibraryItem* item, const CRect& rect, bool hovered);
    void NineSlice(IDXSurface* picture, const CRect& rect);
    // LibraryItemSelection.cpp.
    bool PressOutsideItems(UINT flags, CPoint point);
    void PressItem(UINT flags, CPoint point, int index);
    void GoToParent(CLibraryItem* parentEntry);
    void MoveCaret(UINT key);
    void SelectionChanged();
    bool IsReportHeader(int y) const;

    CLibraryCategory* m_pCategory = nullptr;
    LibraryViewMode m_viewMode = LibraryViewMode::IconsWithNames;
    int m_nScrollOffset = 0;
    CSBView* m_pView = nullptr;
    int m_nHover = -1;
    CToolTipCtrl m_toolTip;
    LibraryPicture m_pBackground;
    int m_nDragged = -1;
    int m_nRowHeight = 0;
    LibraryPicture m_pSurface;
    LibraryPicture m_pSelection;
    LibraryButton m_btnUp;
    LibraryButton m_btnDown;
    LibraryPicture m_pThumb;
    LibraryPicture m_pTrack;
    LibraryPicture m_pTrackSelected;
    LibraryPicture m_pItemFrame;
    LibraryPicture m_pItemExt;
    LibraryPicture m_pHeader;
    LibraryPicture m_pReportBack;
    LibraryPicture m_pSceneTag;
    LibraryPicture m_pReportSceneButton;
    LibraryImageFactory::Handle m_factoryUse;
    CRect m_rcThumb{100000, 0, 0, 0};
    double m_dPixelsPerTrackPixel = 1.0;
    int m_nAnchor = -1;
    int m_nCaret = 0;
    int m_nDirection = 0;
    BYTE m_bArrowHeld = 0;
    BYTE m_bThumbDragging = 0;
    BYTE m_bTrackClicked = 0;
    int m_nGrabOffset = 0;
    HCURSOR m_hResizeCursor = nullptr;
    BYTE m_bColumnResizing = 0;
    int m_nDivider = 0;
    // The item being dragged: the index may name another item once the
    // category shown changes, so the item itself is kept too.
    CLibraryItem* m_pDragged = nullptr;
    std::vector<std::unique_ptr<LibraryButton>> m_itemButtons;
    // The selection dragged with it, when several selected items are
    // dragged together (DragKind::kItemList).
    std::vector<CLibraryItem*> m_draggedTogether;
};
