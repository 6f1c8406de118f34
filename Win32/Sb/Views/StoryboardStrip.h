#pragma once
// CStoryboardStrip: the film strip along the top of the editing screen. It
// shows the storyboard's slots as a row of cell windows, a scene cell (88
// pixels) on every even slot and a transition cell (35 pixels) on every odd
// one, and keeps only the visible slots' cells plus six spare ones, which
// it recycles while it scrolls (StripGeometry.h has the arithmetic). It
// owns the selection (an anchor and a current slot), scrolling by keys, by
// grabbing the film and at the edges during a drag, the start of a range
// drag, and the storyboard edits on the selection, each done by the
// document. It holds no storyboard data: the cells read their items from
// the document by slot whenever they paint.
//
// The view creates it and gives it the document, the view's neighbours
// (ViewParts.h), through which it reaches the preview, the modes and the
// drag loop, and the view's editing host (EditingModes.h), which updates
// the command buttons. The drag and drop messages (DragMessages.h) reach it
// and its cells whoever sends them. UI thread only.

#include <deque>
#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Toolkit/DragMessages.h"
#include "Win32/Toolkit/EditingMessages.h"

class CEditingHost;
class CSBDoc;
class CSBNeighbours;
class CStoryboardCell;
class StoryboardItem;

class CStoryboardStrip : public CWnd {
public:
    // Drag and drop messages (wParam the kind, lParam the object).
    static constexpr INT kGrabbing = 3;
    static constexpr INT kDefaultHeight = 95;
    // Bitmaps of the bitmap module.
    static constexpr UINT kIconSheet = 295;
    static constexpr UINT kSceneFrame = 476;
    static constexpr UINT kSceneFrameSelected = 477;
    static constexpr UINT kTransitionFrame = 478;
    static constexpr UINT kTransitionFrameSelected = 479;
    static constexpr UINT kSceneEnd = 241;
    static constexpr UINT kTransitionEnd = 242;
    static constexpr UINT kGrabCursor = 245;

    CStoryboardStrip();
    ~CStoryboardStrip() override;

    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, CCreateContext* pContext = nullptr) override;
    // The document registers the strip as its strip window.
    virtual void AttachDocument();
    void SetDocument(CSBDoc* document) { m_pDoc = document; }
    // Null for either: a strip that tells nobody.
    void SetNeighbours(CSBNeighbours* neighbours, CEditingHost* host)
    {
        m_pNeighbours = neighbours;
        m_pHost = host;
    }
    CSBDoc* GetDocument() const { return m_pDoc; }

    // The cell width of slot n by its kind: 88 for a scene (even) slot, 35
    // for a transition (odd) slot.
    INT GetCellWidth(INT n) const;
    // H, the height of the scene frame bitmap.
    INT GetHeight() const { return m_nHeight; }

    // Selection.
    void GetSelection(INT* low, INT* high) const;
    BOOL HasSelection() const { return m_nAnchor >= 0; }
    INT GetCurrentSlot() const { return m_nCurrent; }
    INT GetAnchorSlot() const { return m_nAnchor; }
    void Select(INT slot);
    void ScrollSlotIntoView(INT slot);
    void ResetSelection();
    void SelectAll();
    void ClearSelection();
    void NotifySelectionChanged(LPARAM defaultTransition);
    // Scenes were added without a selection change (files dropped on a
    // cell): the view's command buttons follow the storyboard now.
    void UpdateCommandButtons();
    void MoveCurrent(INT step, BOOL shift, BOOL page);
    void SelectToEnd();
    void ExtendToStart();

    // Storyboard edits on the selection (nothing without one).
    void CutSelection();
    void CopySelection();
    void DeleteSelection();
    void PasteAtCurrent();
    void PreviewSelection();
    INT BrowseMediaForSelection();
    void AddSelectionToLibrary();
    // Insertions; slot -1 is the insertion slot after the selection or at
    // the end, never past the storyboard's end.
    void InsertFile(LPCSTR path, INT slot, BOOL notify);
    void InsertItem(StoryboardItem* item, INT slot, BOOL notify);
    void InsertStoryboardFile(LPCSTR path, INT slot);
    // Moves the range of `record` (taken over and deleted) to the slot of
    // `target`.
    void MoveRange(CStoryboardCell* target, std::unique_ptr<StripRange> record);

    // Cell services.
    INT GetCellSlot(const CStoryboardCell* cell) const;
    CStoryboardCell* GetCellForSlot(INT slot) const;
    StoryboardItem* GetCellItem(const CStoryboardCell* cell) const;
    INT GetEndSlot() const;
    void OnCellClick(CStoryboardCell* cell, BOOL pressed, BOOL left);
    void OnCellDoubleClick(CStoryboardCell* cell);
    void BeginGrabScroll(CPoint screen);
    void OnGrabMove(CPoint point);
    void EndGrabScroll(CPoint point);
    void PrepareDrag(CStoryboardCell* cell, CPoint point);
    void OnDragMove(CPoint screen);
    void CancelDragPrep();
    void UpdateCells();
    // Scrolling: by pixels (positive moves the film left), keeping the end
    // in view, and from the view's drag near the strip's edges.
    void Scroll(INT delta);
    void KeepEndInView();
    BOOL CanScrollAt(CPoint point);
    void AutoScroll(CPoint point);

    // What the cells draw with.
    CBitmap& SceneFrame(BOOL selected) { return selected ? m_bmpSceneFrameSel : m_bmpSceneFrame; }
    CBitmap& TransitionFrame(BOOL selected) { return selected ? m_bmpTransFrameSel : m_bmpTransFrame; }
    CBitmap& IconSheet() { return m_bmpIconSheet; }
    const CRect& IconRect() const { return m_rcIcon; }
    const CRect& ThumbRect() const { return m_rcThumb; }

    // State, for the view and for tests.
    INT GetVisibleSlots() const { return m_nVisibleSlots; }
    INT GetFirstSlot() const { return m_nFirstSlot; }
    INT GetScrollOffset() const { return m_nScrollOffset; }
    INT GetCellCount() const { return static_cast<INT>(m_cells.size()); }
    CStoryboardCell* GetCell(INT index) const;
    BOOL IsGrabbing() const { return m_nGrabMode == kGrabbing; }
    BOOL IsDragPending() const { return m_bDragPending; }
    const StripRange* GetDragRange() const { return m_pDragRange.get(); }
    // Off during multi-step selection changes: the cells do not paint then.
    BOOL IsRedrawOn() const { return m_bRedraw; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg LRESULT OnCanAccept(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDrop(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTakeObject(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDragEnded(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void LoadArt();
    void BuildCells();
    BOOL AddCell(BOOL scene);
    // The cell whose horizontal extent holds x (client coordinates); the
    // first or last cell for points beyond the strip.
    CStoryboardCell* CellAtX(INT x) const;
    // Select's scroll and the end-of-storyboard check around it.
    void ScrollTo(INT offset);
    INT LastIndex() const;
    // The slot an insertion without a slot of its own follows: the current
    // slot, no further than the last item; the last item without a
    // selection.
    INT InsertionAnchor() const;
    // The selected slots, FALSE without a selection or a document.
    BOOL SelectedRange(INT* low, INT* high) const;
    void SetStripRedraw(BOOL on);
    void InvalidateNoErase() { InvalidateRect(nullptr, FALSE); }

    CBitmap m_bmpIconSheet;
    CRect m_rcIcon;
    CRect m_rcThumb{2, 13, 85, 75};
    INT m_nGrabMode = 0;
    HCURSOR m_hGrabCursor = nullptr;
    CBitmap m_bmpSceneFrame;
    CBitmap m_bmpSceneFrameSel;
    CBitmap m_bmpTransFrame;
    CBitmap m_bmpTransFrameSel;
    HCURSOR m_hSavedCursor = nullptr;
    INT m_nVisibleSlots = 0;
    INT m_nAnchor = -1;
    INT m_nCurrent = -1;
    INT m_nFirstSlot = 0;
    INT m_nScrollOffset = 0;
    INT m_nGrabX = 0;
    BOOL m_bShiftClick = FALSE;
    std::unique_ptr<StripRange> m_pDragRange;
    CSBNeighbours* m_pNeighbours = nullptr;
    CEditingHost* m_pHost = nullptr;
    CSBDoc* m_pDoc = nullptr;
    INT m_nHeight = kDefaultHeight;
    BOOL m_bDragPending = FALSE;
    CPoint m_ptPress;
    std::deque<std::unique_ptr<CStoryboardCell>> m_cells;
    BOOL m_bRedraw = TRUE;
};
