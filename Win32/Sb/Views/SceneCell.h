#pragma once
// CSceneCell: the strip's cell of an even slot ("Scene Window", 88 pixels).
// It paints the scene frame (selected or not) with the scene's thumbnail,
// the end-of-storyboard image one scene past the end, and the background
// beyond; it takes drops of the drag-and-drop protocol and files dropped
// from the desktop, hands the insertion mark of a hovering drag to the
// transition beside it, and offers the scene menus. UI thread only.

#include "Win32/Sb/Views/StoryboardCell.h"

class CSceneCell : public CStoryboardCell {
public:
    static constexpr UINT kNoThumbnailBitmap = 703;

    CSceneCell();
    ~CSceneCell() override;

    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, CCreateContext* pContext = nullptr) override;
    INT GetKind() override { return 1; }
    void Redraw() override;
    BOOL IsGrabPoint(CPoint point) override { return !IsThumbnailPoint(point); }
    void Paint(CDC* dc, const CRect& rect) override;
    std::unique_ptr<CMenu> GetPopupMenu(INT x, INT y) override;
    BOOL IsThumbnailPoint(CPoint point);

    // The desktop drop of `files` on this cell, without DragFinish (the
    // document's paste uses it for files on the clipboard).
    void DropFiles(HDROP files);

protected:
    afx_msg void OnPaint();
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg LRESULT OnCanAccept(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDrop(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHover(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // update-only: re-evaluates the enabled state and draws nothing.
    void DrawSceneCell(CDC* dc, const CRect& rect, BOOL updateOnly);
    void AddFileAsScene(LPCSTR path, INT slot);
};
