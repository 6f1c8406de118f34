#pragma once
// CTransitionCell: the strip's cell of an odd slot ("Transition Window", 35
// pixels). It paints the transition frame (selected or not) with the icon
// of the slot's transition, the end image one transition past the end and
// the background beyond; it takes drops, draws the insertion mark while a
// drag hovers over it (or hands it to the transition at the start of a
// hovering range), and offers the transition menus. UI thread only.

#include "Win32/Sb/Views/StoryboardCell.h"

class CTransitionCell : public CStoryboardCell {
public:
    CTransitionCell();
    ~CTransitionCell() override;

    INT GetKind() override { return 2; }
    BOOL IsGrabPoint(CPoint point) override;
    void Paint(CDC* dc, const CRect& rect) override;
    std::unique_ptr<CMenu> GetPopupMenu(INT x, INT y) override;
    BOOL IsMarked() const { return m_bMarked; }

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnCanAccept(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDrop(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHoverEnter(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHoverLeave(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void DrawTransitionCell(CDC* dc, const CRect& rect);
    // The cell that takes a hover of `kind`: this one, or another transition
    // cell (null when its slot has no cell).
    CStoryboardCell* HoverTarget(UINT kind, BOOL* redirected);

    BOOL m_bMarked = FALSE;
};
