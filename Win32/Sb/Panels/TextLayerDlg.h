#pragma once
// The text panel's two sub-dialogs, modeless children of the panel that
// edit the current state of its working text effect: CTextFaceDlg the face
// and the edge (colour, opacity 0..255 shown in percent, the edge's width),
// CTextShadowDlg the shadow (colour and opacity of the state; distance,
// softness and angle of the whole title). Every change writes the effect
// at once, keeps the two hold states equal and tells the panel with 0x40A.
// A colour chosen on the entry state of a new effect goes to every state.
// Opacity is the model's transparency turned round: 255 on the slider is
// transparency 0 (fully drawn). UI thread only.

#include <array>
#include <memory>

#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Toolkit/SkinnedDialog.h"
#include "Win32/Toolkit/DragMessages.h"
#include "Win32/Toolkit/EditingMessages.h"

class KLSliderCtrl;
class TextEffect;

class CTextLayerDlg : public KLDialog {
public:
    static constexpr int kTextPresetKind = DragKind::kTextPreset;

    CTextLayerDlg(UINT templateId, CWnd* panel, BOOL largeFonts);
    ~CTextLayerDlg() override;

    // Made as a hidden child over `covered`, a control of the panel whose
    // place it takes while shown.
    BOOL CreateOver(CWnd* covered);
    void SetEffect(TextEffect* effect) { m_pEffect = effect; }
    void SetNewEffect(BOOL flag) { m_bNewEffect = flag; }
    BOOL IsNewEffect() const { return m_bNewEffect; }
    // Shows the state's values; a state other than the entry clears the
    // new-effect flag.
    virtual void LoadState(int state);
    // Shown: placed 10 pixels left of the covered control's left edge and
    // right after it in the panel's tab order, so that Tab walks its boxes
    // there and goes on to the panel's next control; the control is hidden
    // under it (it takes no click and no focus), and the focus goes to the
    // first colour button. Hidden: the control is shown again.
    void ShowAt(bool show);
    // A colour chosen for `layer` (0 face, 1 edge, 2 shadow) as the colour
    // dialog's OK would give it.
    void ChooseColor(int layer, COLORREF colour);

    // Slider `index` of the sub-dialog (face: 0 face opacity, 1 edge
    // opacity; shadow: opacity, distance, softness, angle); null without.
    KLSliderCtrl* GetSlider(size_t index) const { return index < m_sliders.size() ? m_sliders[index].get() : nullptr; }

    // Opacity on the slider from the model's colour word, and back.
    static int OpacityOf(DWORD colour) { return 255 - static_cast<int>((colour >> 24) & 0xFF); }
    static DWORD WithOpacity(DWORD colour, int opacity)
    {
        return (colour & 0x00FFFFFF) | (static_cast<DWORD>(255 - opacity) << 24);
    }

protected:
    // The layer's colour word of the current state.
    DWORD* LayerWord(int state, int layer);
    // The effect changed: hold states equal, the panel told.
    void Changed();
    void RunColorDialog(int layer);
    void MakeSlider(size_t index, int id, int labelId, UINT formatId, int minimum, int maximum);
    // Enter on a colour button presses it, as Space does: true when the
    // focus was on one.
    bool PressFocusedColourButton();
    void ShowPercent(size_t index, int opacity);
    afx_msg LRESULT OnDropItem(WPARAM kind, LPARAM data);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT draw);
    DECLARE_MESSAGE_MAP()

    TextEffect* m_pEffect = nullptr;
    CWnd* m_pPanel;
    BOOL m_bLargeFonts;
    UINT m_nTemplate;
    BOOL m_bNewEffect = FALSE;
    int m_nState = 0;
    CRect m_place;
    HWND m_hCovered = nullptr;
    int m_nFirstColourButton = 0;
    std::array<std::unique_ptr<KLSliderCtrl>, 4> m_sliders;
};

class CTextFaceDlg : public CTextLayerDlg {
public:
    static constexpr UINT IDD = 145;
    static constexpr UINT IDD_LARGE = 105;
    static constexpr int IDC_FACE = 1019;
    static constexpr int IDC_FACE_COLOUR = 1274;
    static constexpr int IDC_FACE_OPACITY = 1266;
    static constexpr int IDC_EDGE = 1020;
    static constexpr int IDC_EDGE_COLOUR = 1275;
    static constexpr int IDC_EDGE_OPACITY = 1267;
    static constexpr int IDC_WIDTH_NONE = 1449;
    static constexpr int IDC_WIDTH_THIN = 1450;
    static constexpr int IDC_WIDTH_WIDE = 1451;

    CTextFaceDlg(CWnd* panel, BOOL largeFonts);
    BOOL OnInitDialog() override;
    void LoadState(int state) override;
    // Enables the face and edge groups.
    void EnableGroups(BOOL face, BOOL edge);

protected:
    // Enter presses a focused colour button; otherwise, as Escape, nothing.
    void OnOK() override { PressFocusedColourButton(); }
    void OnCancel() override {}
    afx_msg void OnFace();
    afx_msg void OnEdge();
    afx_msg void OnFaceColour();
    afx_msg void OnEdgeColour();
    afx_msg void OnWidth(UINT id);
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()
};

class CTextShadowDlg : public CTextLayerDlg {
public:
    static constexpr UINT IDD = 101;
    static constexpr UINT IDD_LARGE = 103;
    static constexpr int IDC_SHADOW = 1021;
    static constexpr int IDC_SHADOW_COLOUR = 1276;
    static constexpr int IDC_SHADOW_OPACITY = 1268;
    static constexpr int IDC_DISTANCE = 1269;
    static constexpr int IDC_SOFTNESS = 1277;
    static constexpr int IDC_ANGLE = 1279;

    CTextShadowDlg(CWnd* panel, BOOL largeFonts);
    BOOL OnInitDialog() override;
    void LoadState(int state) override;
    void EnableGroup(BOOL shadow);

protected:
    // Enter and Escape hide the sub-dialog as its OK and Cancel do, then
    // tell the panel; Enter on the colour button presses it instead.
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnShadow();
    afx_msg void OnShadowColour();
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()
};
