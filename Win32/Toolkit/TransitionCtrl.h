#pragma once
// KLTransitionCtrl: the custom control (window class "KLTransitionCtrl")
// that shows how two neighbouring scenes overlap in a transition: the
// first scene a bar on the upper half, left-aligned, the second a bar on
// the lower half, right-aligned, their horizontal overlap in a third skin.
// Dragging either bar sideways changes the overlap (moves that close the
// bars up go at half speed); the value is kept in steps (units x scale) and
// the parent gets WM_NOTIFY code 13 when a drag ends, and when an arrow key
// changes the overlap by a step while the control has the keyboard focus
// (its dotted mark then shows inside its edge). A range more than
// three times the other is drawn compressed with a break mark.
//
// Use: RegisterWindowClass before the dialog holding the control is made;
// SubclassDlgItem (or SubclassWindow) the control, Init, then SetRanges and
// SetValue; the owner reads m_dValue / m_dScale. The geometry lives in
// KLTransitionGeometry. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/FrameBitmap.h"
#include "Win32/Toolkit/TransitionGeometry.h"

class KLTransitionCtrl : public CWnd {
    DECLARE_DYNAMIC(KLTransitionCtrl)
public:
    static constexpr const char* kClassName = "KLTransitionCtrl";
    static constexpr UINT kDragEnded = 13;
    static constexpr int kBarSkin = 598;
    static constexpr int kOverlapSkin = 599;
    static constexpr UINT kBarEnd = 600;
    static constexpr UINT kOverlapEnd = 601;
    static constexpr UINT kDivider = 602;
    static constexpr int kBackgroundSkin = 396;
    static constexpr double kDefaultScale = 20.0;
    static constexpr int kEndWidth = 8;
    static constexpr COLORREF kBreakMarkColour = 0x5F5F5F;

    KLTransitionCtrl();
    ~KLTransitionCtrl() override;

    // Registers the window class once per process; a second call or a
    // failure is ignored.
    static void RegisterWindowClass();
    // The scale from a tool dialog parent (else 20.0) and the three bitmaps
    // from the bitmap module.
    void Init();
    void SetRanges(int a, int b, int c, int d);
    // The overlap in units; ignored when trunc(v x scale) exceeds the
    // smaller range's width, or when v is negative or not finite.
    void SetValue(double v);
    // The overlap in units.
    double GetValue() const { return m_dScale != 0.0 ? m_geometry.m_dValue / m_dScale : 0.0; }

    const KLTransitionGeometry& GetGeometry() const { return m_geometry; }
    int GetDraggedBar() const { return m_nDraggedBar; }

    double m_dScale = kDefaultScale;
    CFrameBitmap* m_pBackgroundSkin = nullptr;
    CFrameBitmap m_barSkin;
    CFrameBitmap m_overlapSkin;
    CBitmap m_bmOverlapEnd;
    CBitmap m_bmBarEnd;
    CBitmap m_bmDivider;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg LRESULT OnGetDlgCode(WPARAM, LPARAM);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()

private:
    RECT Client() const;
    void Redraw();
    // The picture of the control on `dc` (the off-screen bitmap).
    void Draw(CDC& dc, const CRect& client);
    void DrawBreakMark(CDC& dc, const RECT& bar);
    // The dotted focus mark inside the control's edge while it has the
    // keyboard focus.
    void DrawFocusMark(CDC& dc, const CRect& client);
    // Tells the parent the overlap changed (WM_NOTIFY code 13).
    void NotifyParent();
    // Copies `width` x `height` of `bitmap` to (x, y); nothing when the
    // bitmap did not load.
    static void CopyBitmap(CDC& dc, CBitmap& bitmap, int x, int y, int width, int height);

    KLTransitionGeometry m_geometry;
    int m_nDragStartX = 0;
    int m_nDraggedBar = 0;
};
