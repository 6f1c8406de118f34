#pragma once
// CStoryboardCell: the base of the strip's two cell windows. It keeps the
// cell's selection look (selected, and current within the selection) and
// repaints at once when it changes; it turns presses, releases,
// double-clicks and keys into calls on the strip (select, extend, grab the
// film, prepare a range drag); it tells the application that the storyboard
// has the edit focus; and it shows the cell's context menu through the
// main frame. A cell knows its slot only through the strip, its parent.
// UI thread only.

#include <memory>

#include "Platform/Mfc/Mfc.h"

class CStoryboardStrip;

class CStoryboardCell : public CWnd {
public:
    CStoryboardCell();
    ~CStoryboardCell() override;

    // 0 for the base, 1 a scene cell, 2 a transition cell.
    virtual INT GetKind() { return 0; }
    // Repaints the cell now.
    virtual void Redraw() { PaintNow(); }
    // Whether a press at `point` (client coordinates) grabs the film rather
    // than the cell's picture.
    virtual BOOL IsGrabPoint(CPoint /*point*/) { return TRUE; }
    virtual void Paint(CDC* /*dc*/, const CRect& /*rect*/) {}
    // The context menu for a click at (x, y), or null for none.
    virtual std::unique_ptr<CMenu> GetPopupMenu(INT /*x*/, INT /*y*/) { return nullptr; }

    // The strip sets the selection look; a change repaints at once.
    void SetSelected(BOOL selected, BOOL current);
    BOOL IsSelected() const { return m_bSelected; }
    BOOL IsCurrent() const { return m_bCurrent; }
    // Validates `rect` (cell client coordinates) in the strip, so that a
    // pending repaint of the strip does not paint the cell again.
    void ValidateInParent(const CRect& rect);
    // Paints the cell at once on a window DC.
    void PaintNow();
    CStoryboardStrip* GetStrip() const;

    // The window class of the cells: double-clicks, no background brush.
    static LPCSTR WindowClass();

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);

public:
    // The storyboard windows' shared key handling (the cells', the main
    // frame's): the strip's keys (page up and down, home, end, left, right,
    // delete) go on to `strip` with the key message's flags and count;
    // every other key is swallowed.
    static void PassKeyToStrip(CWnd* strip, UINT key, UINT repeat, UINT flags);

protected:
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT item);
    afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

    // The painting steps both cell kinds share. A cell paints into a memory
    // bitmap of its size (MemoryCanvas) and copies it once (Present), which
    // also validates the area in the strip.
    struct MemoryCanvas {
        CDC dc;
        CBitmap bitmap;
        CBitmap* previous = nullptr;
        MemoryCanvas(CDC* target, const CRect& client);
        ~MemoryCanvas();
    };
    void Present(CDC* target, MemoryCanvas& canvas, const CRect& rect);
    // The skin's background over `rect`.
    static void FillBackground(CDC* dc, const CRect& rect);
    // The background with bitmap `id` of the bitmap module over it, keyed
    // with magenta and centred in `rect`; the background alone while the
    // cell is not wholly on show (the film's end is never shown cut at the
    // strip's edge or the screen's: scrolling brings it whole).
    void DrawEndImage(CDC* dc, UINT id, const CRect& rect);
    // Whether the whole cell lies within the strip and the work area.
    bool ShownWhole();
    // Bitmap `id` of the bitmap module copied to (x, y).
    static void CopyModuleBitmap(CDC* dc, UINT id, INT x, INT y);
    // The cell's state by its slot, or Blank without a strip; the window is
    // enabled only for a live cell.
    INT SlotState();

    // Drag and drop: the kinds both cells take (1 and 17 an item, 2 a media
    // file path, 3 a strip range, 12 a storyboard file path), each object
    // the cell's once taken. FALSE, with the object left to its sender,
    // for any other kind or a null object.
    static BOOL IsCommonDropKind(UINT kind);
    BOOL TakeCommonDrop(UINT kind, LPARAM object);
    // Library items dragged together (DragKind::kItemList, taken over):
    // they land at this cell's slot in the library's order.
    void TakeItemList(LPARAM object);
    // The context menu by the strip's selection: `withItem` for one slot
    // holding an item, `empty` for one empty slot, the range menu for more;
    // null without a selection.
    std::unique_ptr<CMenu> SelectionMenu(UINT withItem, UINT empty);

    BOOL m_bCurrent = FALSE;
    BOOL m_bSelected = FALSE;
};
