#pragma once
// CTransitionsPanel: the panel of editing mode 2. It edits the transition
// at one transition slot of the storyboard: which catalogue row it is, the
// overlap (spin 2200 over edit 3132, and the transition control 3131),
// the colours of the sides that have no picture (4352 and 4353, chosen by
// double-click; a generated neighbour scene takes the colour) and the soft
// edge (1001). The two sides' durations are shown (2201, 2202, read
// only), the catalogue picture in 4355 and a looping animation of the
// transition in the rectangle of 3144 every 50 ms.
//
// Ownership: the panel owns the transition it edits and a copy to revert
// to. GetEditedTransition lends the edited one for the moment of the call;
// Apply gives the document a clone, and the hand-over (3235 at the view)
// and a move to another slot give it the edited one itself
// (ReleaseEditedTransition), after which the panel edits nothing until its
// next SetTransition. Whenever the panel replaces or gives away its edited
// transition (a row chosen, Revert, a new slot, the hand-over), the
// preview's transition layer is pointed at the new one, or at none, before
// the old one goes; at none when the panel closes. UI thread only.

#include <array>
#include <memory>

#include "Win32/Sb/Panels/ModePanel.h"
#include "Win32/Sb/Views/EditingModes.h"
#include "Win32/Toolkit/DragKinds.h"

class CIplImage;
class KLFloatSpin;
class KLPictureWnd;
class KLTransitionCtrl;
class Scene;
class TransitionEffect;

class CTransitionsPanel : public CModePanel, public CTransitionsPanelLink {
public:
    static constexpr EditingMode kMode = EditingMode::Transitions;
    static constexpr int kTransitionKind = DragKind::kTransition;
    static constexpr int IDC_CONTROL = 3131;
    static constexpr int IDC_OVERLAP_SPIN = 2200;
    static constexpr int IDC_OVERLAP = 3132;
    static constexpr int IDC_A_SPIN = 2201;
    static constexpr int IDC_A = 3124;
    static constexpr int IDC_B_SPIN = 2202;
    static constexpr int IDC_B = 3129;
    static constexpr int IDC_A_PICTURE = 4352;
    static constexpr int IDC_B_PICTURE = 4353;
    static constexpr int IDC_ROW_PICTURE = 4355;
    static constexpr int IDC_ANIMATION = 3144;
    static constexpr int IDC_SOFT_EDGE = 1001;
    static constexpr UINT kAnimationTimer = 4096;
    static constexpr UINT kAnimationPeriod = 50;
    static constexpr UINT kIdleBitmap = 597;
    static constexpr double kScale = 20.0;
    static constexpr double kShortest = 0.05;
    static constexpr double kLongest = 600.0;
    static constexpr double kBothEmpty = 20.0;
    static constexpr int kSoftEdge = 10;
    static constexpr int kThumbnailWidth = 80;
    static constexpr int kThumbnailHeight = 60;

    CTransitionsPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts);
    ~CTransitionsPanel() override;

    // The view's side.
    TransitionEffect* GetEditedTransition(TransitionEffect* fallback) override;
    void SetTransition(const TransitionEffect* effect, INT slot) override;
    std::unique_ptr<TransitionEffect> ReleaseEditedTransition() override;
    INT GetSlotIndex() override { return m_nSlot; }
    void EnableHandOver(BOOL enable) override;

    void RedrawPreview() override;
    void ApplyPreset(int row) override;
    void OnRemove() override;
    void OnRevert() override;
    int CanAcceptDrop(int kind, LPARAM data) override;
    int AcceptDrop(int kind, LPARAM data) override;
    BOOL OnInitDialog() override;

    void SelectRow(int row);
    int GetRow() const { return m_nRow; }
    double GetOverlapLimit() const { return m_dOverlapLimit; }
    double GetADuration() const { return m_dA; }
    double GetBDuration() const { return m_dB; }
    COLORREF GetAColor() const { return m_crA; }
    COLORREF GetBColor() const { return m_crB; }
    BOOL IsAnimating() const { return m_nTimer != 0; }
    KLFloatSpin* GetOverlapSpin() const { return m_spins[0].get(); }
    const CIplImage* GetRowPicture() const { return m_pRowImage.get(); }
    // The side pictures (0 A, 1 B) and the catalogue picture (2); null when
    // its control could not be taken over.
    KLPictureWnd* GetPicture(int i) const { return i >= 0 && i < 3 ? m_pictures[static_cast<size_t>(i)].get() : nullptr; }
    // The spin range the panel gives the overlap for `limit`.
    static void OverlapRange(double limit, double* lower, double* upper);
    // Draws one animation frame at `progress` (0..1) into the animation
    // rectangle.
    void DrawAnimationFrame(double progress);
    // Picks the colour of side 0 (A) or 1 (B) as the colour dialog would.
    void PickSideColor(int side, COLORREF color);

protected:
    void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnControlNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnOverlapKillFocus();
    afx_msg void OnAPictureDoubleClick();
    afx_msg void OnBPictureDoubleClick();
    afx_msg void OnSoftEdge();
    afx_msg void OnApply();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ShowTransition(bool keepNeighbours);
    void ReadNeighbours();
    void FillControls();
    void ReadControls();
    void RenewRanges();
    void ShowOverlapControls(bool show);
    void StartAnimation(bool start);
    void ShowRowPicture();
    void UpdateSidePictures();
    void ChooseSideColor(int side);
    // The edited transition becomes `next`; the preview's layer follows
    // before the old one goes.
    void ReplaceEdited(std::unique_ptr<TransitionEffect> next);
    Scene* Neighbour(int offset) const;
    double SideDuration(Scene* scene, int overlapSlot) const;
    void MarkModified();

    std::unique_ptr<TransitionEffect> m_pEdited;
    std::unique_ptr<TransitionEffect> m_pRevert;
    INT m_nSlot = -1;
    UINT_PTR m_nTimer = 0;
    COLORREF m_crA = 0;
    COLORREF m_crB = 0xFFFFFF;
    int m_bAUseColor = 0;
    int m_bBUseColor = 0;
    std::unique_ptr<CIplImage> m_pAImage;
    std::unique_ptr<CIplImage> m_pBImage;
    std::unique_ptr<CIplImage> m_pRowImage;
    BOOL m_bInitialised = FALSE;
    double m_dA = 0.0;
    double m_dB = 0.0;
    double m_dOverlapLimit = 0.0;
    int m_nRow = 0;
    int m_nSoftness = 0;
    std::array<std::unique_ptr<KLFloatSpin>, 3> m_spins;
    std::array<std::unique_ptr<KLPictureWnd>, 3> m_pictures;
    std::unique_ptr<KLTransitionCtrl> m_pControl;
};

KLToolDialog* MakeTransitionsPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL variant);
