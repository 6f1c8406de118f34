/*
 * Edits the face, edge and shadow of a title in two dialogs that can take the place of another
 * window on the panel. Their shared base finds the colour word for a key state and layer, runs the
 * colour dialog, draws the swatches and reports changes. Handlers write straight into the effect
 * behind m_pEffect and then call Changed, which keeps the two hold states equal and notifies the
 * panel, so no edit waits for OK or Cancel. LoadState works the other way, from the effect to the
 * controls.
 */
#include "Win32/Sb/Panels/TextLayerDlg.h"

#include <algorithm>
#include <cmath>

#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SpectrumDialog.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"

namespace {

constexpr int kPlaceOffset = 10;
constexpr UINT kPercentFormat = 61308;
constexpr UINT kDistanceFormat = 61310;
constexpr UINT kSoftnessFormat = 61311;
constexpr UINT kAngleFormat = 61312;
constexpr int kFace = 0;
constexpr int kEdge = 1;
constexpr int kShadow = 2;
// States 1 and 2 are the two ends of the hold, and Changed keeps them alike; 0 is the entry and 3
// the exit.
constexpr int kHoldFirst = 1;
constexpr int kHoldSecond = 2;
constexpr double kThinEdge = 0.05;
constexpr double kWideEdge = 0.1;
constexpr int kSwatchFocusInset = 3;

// An opacity of 128 gives 50.2 and shows as 50; 255 gives 100.
int Percent(int opacity) { return static_cast<int>(std::lround(opacity * 100.0 / 255.0)); }

} // namespace

BEGIN_MESSAGE_MAP(CTextLayerDlg, KLDialog)
    ON_MESSAGE(DragMessage::kDrop, OnDropItem)
    ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CTextLayerDlg::CTextLayerDlg(UINT templateId, CWnd* panel, BOOL largeFonts)
    : KLDialog(templateId, panel), m_pPanel(panel), m_bLargeFonts(largeFonts), m_nTemplate(templateId)
{
}

CTextLayerDlg::~CTextLayerDlg()
{
    // The sliders are released while the dialog window they were created on still exists.
    for (auto& slider : m_sliders)
        slider.reset();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CTextLayerDlg::CreateOver(CWnd* covered)
{
    m_hCovered = covered ? covered->GetSafeHwnd() : nullptr;
    m_place.SetRectEmpty();
    if (m_hCovered) {
        ::GetWindowRect(m_hCovered, &m_place);
        // ShowAt passes this place to SetWindowPos, which takes the parent's client coordinates
        // for a child window, so the screen rectangle is converted.
        m_pPanel->ScreenToClient(&m_place);
    }
    // Must stand before Create and lasts until the function returns, so the template is loaded
    // with the switch in force.
    CResourceSwitch language(kResourceLanguage);
    return Create(m_nTemplate, m_pPanel);
}

void CTextLayerDlg::ShowAt(bool show)
{
    if (!GetSafeHwnd())
        return;
    // The dialog goes 10 pixels to the left of the covered window's place, so a left edge of 200
    // gives 190; SWP_NOSIZE makes the zero sizes count for nothing. The covered window is hidden
    // only after the dialog is shown, and it returns when the dialog hides.
    if (show) {
        ::SetWindowPos(m_hWnd, m_hCovered ? m_hCovered : HWND_TOP, m_place.left - kPlaceOffset, m_place.top, 0, 0,
                       SWP_NOSIZE);
        ShowWindow(SW_SHOW);
        if (m_hCovered)
            ::ShowWindow(m_hCovered, SW_HIDE);
        if (CWnd* first = GetDlgItem(m_nFirstColourButton))
            first->SetFocus();
    } else {
        ShowWindow(SW_HIDE);
        if (m_hCovered)
            ::ShowWindow(m_hCovered, SW_SHOW);
    }
}

// The result points into the effect, so writing through it is an edit that Changed must follow.
// m_pEffect must not be null, which the callers test first. A state outside 0..3 is clamped, and a
// layer other than face or edge gets the third colour.
DWORD* CTextLayerDlg::LayerWord(int state, int layer)
{
    TextKeyState& s = m_pEffect->m_keyStates[std::clamp(state, 0, 3)];
    return layer == kFace ? &s.m_crColor1 : layer == kEdge ? &s.m_crColor2 : &s.m_crColor3;
}

void CTextLayerDlg::LoadState(int state)
{
    m_nState = std::clamp(state, 0, 3);
    // Once a later state has been loaded, ChooseColor stops copying the entry colour to the other
    // states, where it would overwrite colours set there.
    if (m_nState != 0)
        m_bNewEffect = FALSE;
}

void CTextLayerDlg::Changed()
{
    // An edit to one end of the hold is copied whole to the other. The edit must already be in the
    // effect when this is called, or the copy and the panel miss it.
    if (m_pEffect) {
        if (m_nState == kHoldFirst)
            m_pEffect->m_keyStates[kHoldSecond] = m_pEffect->m_keyStates[kHoldFirst];
        else if (m_nState == kHoldSecond)
            m_pEffect->m_keyStates[kHoldFirst] = m_pEffect->m_keyStates[kHoldSecond];
    }
    // SendMessage returns only after the panel has dealt with the change.
    if (m_pPanel && m_pPanel->GetSafeHwnd())
        m_pPanel->SendMessage(EditingMessage::kEffectChanged, 0, 0);
}

void CTextLayerDlg::ChooseColor(int layer, COLORREF colour)
{
    if (!m_pEffect)
        return;
    // The top byte holds the opacity and is kept: 0x80112233 with the colour 0x445566 becomes
    // 0x80445566. The copy for a new title takes the whole word, so the entry opacity goes to the
    // other states too.
    DWORD* word = LayerWord(m_nState, layer);
    *word = (*word & 0xFF000000) | (colour & 0x00FFFFFF);
    // A new title's entry colour is its colour throughout.
    if (m_bNewEffect && m_nState == 0)
        for (int state = 1; state < 4; ++state)
            *LayerWord(state, layer) = *word;
    Invalidate(FALSE);
    Changed();
}

void CTextLayerDlg::RunColorDialog(int layer)
{
    if (!m_pEffect)
        return;
    // The dialog starts from the current colour with the opacity masked off; ChooseColor puts the
    // answer back under the old opacity.
    KLSpectrumDialog dialog(*LayerWord(m_nState, layer) & 0x00FFFFFF, 0, this);
    INT_PTR answer;
    {
        CResourceSwitch language(kResourceLanguage);
        answer = dialog.DoModal();
    }
    if (answer == IDOK)
        ChooseColor(layer, dialog.GetColour());
}

void CTextLayerDlg::MakeSlider(size_t index, int id, int labelId, UINT formatId, int minimum, int maximum)
{
    auto slider = std::make_unique<KLSliderCtrl>();
    // On failure the slot stays empty, which is why the code that uses a slot tests it first.
    if (!slider->CreateOnDialogItem(id, this, minimum, maximum, minimum, 0, 0, 0, 0))
        return;
    slider->m_hValueLabel = ::GetDlgItem(m_hWnd, labelId);
    slider->m_nFormatId = formatId;
    m_sliders[index] = std::move(slider);
}

// Turns an Enter that arrived as OnOK into a click on the swatch that has the focus. Only a direct
// child of this dialog with one of the three swatch ids counts. A true result tells the caller
// that the key was used and the dialog should stay.
bool CTextLayerDlg::PressFocusedColourButton()
{
    HWND focus = ::GetFocus();
    if (!focus || ::GetParent(focus) != m_hWnd)
        return false;
    const int id = ::GetDlgCtrlID(focus);
    if (id != CTextFaceDlg::IDC_FACE_COLOUR && id != CTextFaceDlg::IDC_EDGE_COLOUR &&
        id != CTextShadowDlg::IDC_SHADOW_COLOUR)
        return false;
    SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(focus));
    return true;
}

void CTextLayerDlg::ShowPercent(size_t index, int opacity)
{
    if (!m_sliders[index])
        return;
    // The slider runs in opacity units from 0 to 255, while its text is in percent.
    m_sliders[index]->SetPos(opacity);
    m_sliders[index]->SetValueText(Percent(opacity));
}

LRESULT CTextLayerDlg::OnDropItem(WPARAM kind, LPARAM data)
{
    // A text preset dropped on this dialog belongs to the panel, so it is passed on and the
    // panel's answer is returned; other kinds get 0.
    if (static_cast<int>(kind) == kTextPresetKind && m_pPanel && m_pPanel->GetSafeHwnd())
        return m_pPanel->SendMessage(DragMessage::kDrop, kind, data);
    return 0;
}

void CTextLayerDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT draw)
{
    int layer = -1;
    // The control id decides the layer, so one handler serves both dialogs; other controls go to
    // the base class.
    switch (draw->CtlID) {
    case CTextFaceDlg::IDC_FACE_COLOUR:
        layer = kFace;
        break;
    case CTextFaceDlg::IDC_EDGE_COLOUR:
        layer = kEdge;
        break;
    case CTextShadowDlg::IDC_SHADOW_COLOUR:
        layer = kShadow;
        break;
    default:
        KLDialog::OnDrawItem(id, draw);
        return;
    }
    CDC* dc = CDC::FromHandle(draw->hDC);
    CRect r(draw->rcItem);
    // The opacity is masked off because the top byte of an RGB COLORREF must be 0. Without an
    // effect the swatch is black, and a disabled one is grey whatever its colour.
    const COLORREF colour = m_pEffect ? (*LayerWord(m_nState, layer) & 0x00FFFFFF) : 0;
    dc->FillSolidRect(&r, ::IsWindowEnabled(draw->hwndItem) ? colour : RGB(128, 128, 128));
    dc->DrawEdge(&r, (draw->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // The swatch is drawn whole each time: the focus mark goes over it
    // while it has the focus, as on the skinned push buttons.
    if (draw->itemState & ODS_FOCUS) {
        r.DeflateRect(kSwatchFocusInset, kSwatchFocusInset);
        dc->DrawFocusRect(&r);
    }
}

// The face and edge.

BEGIN_MESSAGE_MAP(CTextFaceDlg, CTextLayerDlg)
    ON_BN_CLICKED(CTextFaceDlg::IDC_FACE, OnFace)
    ON_BN_CLICKED(CTextFaceDlg::IDC_EDGE, OnEdge)
    ON_BN_CLICKED(CTextFaceDlg::IDC_FACE_COLOUR, OnFaceColour)
    ON_BN_CLICKED(CTextFaceDlg::IDC_EDGE_COLOUR, OnEdgeColour)
    ON_COMMAND_RANGE(CTextFaceDlg::IDC_WIDTH_NONE, CTextFaceDlg::IDC_WIDTH_WIDE, OnWidth)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CTextFaceDlg::CTextFaceDlg(CWnd* panel, BOOL largeFonts)
    : CTextLayerDlg(largeFonts ? IDD_LARGE : IDD, panel, largeFonts)
{
    m_nFirstColourButton = IDC_FACE_COLOUR;
}

BOOL CTextFaceDlg::OnInitDialog()
{
    CTextLayerDlg::OnInitDialog();
    // Slot 0 is the face and slot 1 the edge, the same numbers as their layers: OnHScroll uses the
    // slot as the layer for LayerWord.
    MakeSlider(0, IDC_FACE_OPACITY, 1273, kPercentFormat, 0, 255);
    MakeSlider(1, IDC_EDGE_OPACITY, 1272, kPercentFormat, 0, 255);
    return TRUE;
}

void CTextFaceDlg::EnableGroups(BOOL face, BOOL edge)
{
    // The boxes are set from the flags as well, which corrects the screen when OnFace or OnEdge
    // has turned the face back on.
    CheckDlgButton(IDC_FACE, face ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_EDGE, edge ? BST_CHECKED : BST_UNCHECKED);
    EnableDialogItem(m_hWnd, IDC_FACE_COLOUR, face);
    if (m_sliders[0])
        m_sliders[0]->Enable(face != FALSE);
    EnableDialogItem(m_hWnd, IDC_EDGE_COLOUR, edge);
    if (m_sliders[1])
        m_sliders[1]->Enable(edge != FALSE);
    // The width ids must stay consecutive for this loop, for CheckRadioButton and for the command
    // range in the message map.
    for (int id = IDC_WIDTH_NONE; id <= IDC_WIDTH_WIDE; ++id)
        EnableDialogItem(m_hWnd, id, edge);
}

void CTextFaceDlg::LoadState(int state)
{
    // The base call comes first, as it clamps and stores the state that LayerWord reads below. The
    // state is kept even when there is no effect or window to show it.
    CTextLayerDlg::LoadState(state);
    if (!m_pEffect || !GetSafeHwnd())
        return;
    EnableGroups((m_pEffect->m_nStyleFlags & TextEffect::kFace) != 0,
                 (m_pEffect->m_nStyleFlags & TextEffect::kOutline) != 0);
    ShowPercent(0, OpacityOf(*LayerWord(m_nState, 0)));
    ShowPercent(1, OpacityOf(*LayerWord(m_nState, 1)));
    const double width = m_pEffect->m_dOutlineFraction;
    // The exact comparison works for a width chosen here, because OnWidth stores the same
    // constant. Other widths fall to a side: 0.03 shows as none and 0.07 as wide.
    const int radio = width < kThinEdge ? IDC_WIDTH_NONE : width == kThinEdge ? IDC_WIDTH_THIN : IDC_WIDTH_WIDE;
    CheckRadioButton(IDC_WIDTH_NONE, IDC_WIDTH_WIDE, radio);
    Invalidate(FALSE);
}

void CTextFaceDlg::OnFace()
{
    if (!m_pEffect)
        return;
    if (IsDlgButtonChecked(IDC_FACE) == BST_CHECKED)
        m_pEffect->m_nStyleFlags |= TextEffect::kFace;
    else
        m_pEffect->m_nStyleFlags &= ~TextEffect::kFace;
    // A title with neither face nor edge would draw nothing: the face
    // comes back.
    if (!(m_pEffect->m_nStyleFlags & (TextEffect::kFace | TextEffect::kOutline)))
        m_pEffect->m_nStyleFlags |= TextEffect::kFace;
    // Reloading ticks the face box again if the flag came back, and enables or disables both
    // groups to match.
    LoadState(m_nState);
    Changed();
}

void CTextFaceDlg::OnEdge()
{
    if (!m_pEffect)
        return;
    if (IsDlgButtonChecked(IDC_EDGE) == BST_CHECKED)
        m_pEffect->m_nStyleFlags |= TextEffect::kOutline;
    else
        m_pEffect->m_nStyleFlags &= ~TextEffect::kOutline;
    // Unticking the edge while the face is off turns the face on, for the same reason as in
    // OnFace.
    if (!(m_pEffect->m_nStyleFlags & (TextEffect::kFace | TextEffect::kOutline)))
        m_pEffect->m_nStyleFlags |= TextEffect::kFace;
    LoadState(m_nState);
    Changed();
}

void CTextFaceDlg::OnFaceColour() { RunColorDialog(0); }
void CTextFaceDlg::OnEdgeColour() { RunColorDialog(1); }

void CTextFaceDlg::OnWidth(UINT id)
{
    if (!m_pEffect)
        return;
    // The width is stored once for the effect, not per key state, so it is the same from entry to
    // exit.
    m_pEffect->m_dOutlineFraction = id == IDC_WIDTH_NONE ? 0.0 : id == IDC_WIDTH_THIN ? kThinEdge : kWideEdge;
    Changed();
}

void CTextFaceDlg::OnHScroll(UINT, UINT, CScrollBar* bar)
{
    const HWND from = bar ? bar->GetSafeHwnd() : nullptr;
    // The slider is found by its window handle. Each scroll message is written to the effect and
    // reported at once, without waiting for the release.
    for (size_t i = 0; i < 2; ++i) {
        KLSliderCtrl* slider = m_sliders[i].get();
        if (!slider || !slider->GetSlider() || slider->GetSlider()->GetHwnd() != from || !m_pEffect)
            continue;
        const int opacity = std::clamp(slider->GetPos(), 0, 255);
        DWORD* word = LayerWord(m_nState, static_cast<int>(i));
        *word = WithOpacity(*word, opacity);
        slider->SetValueText(Percent(opacity));
        Changed();
        return;
    }
}

// The shadow.

BEGIN_MESSAGE_MAP(CTextShadowDlg, CTextLayerDlg)
    ON_BN_CLICKED(CTextShadowDlg::IDC_SHADOW, OnShadow)
    ON_BN_CLICKED(CTextShadowDlg::IDC_SHADOW_COLOUR, OnShadowColour)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CTextShadowDlg::CTextShadowDlg(CWnd* panel, BOOL largeFonts)
    : CTextLayerDlg(largeFonts ? IDD_LARGE : IDD, panel, largeFonts)
{
    m_nFirstColourButton = IDC_SHADOW_COLOUR;
}

BOOL CTextShadowDlg::OnInitDialog()
{
    CTextLayerDlg::OnInitDialog();
    // LoadState and OnHScroll rely on this slot order: opacity, distance, softness, angle. The
    // opacity runs from 0 to 255 and the angle from -180 to 180.
    MakeSlider(0, IDC_SHADOW_OPACITY, 1271, kPercentFormat, 0, 255);
    MakeSlider(1, IDC_DISTANCE, 1270, kDistanceFormat, 0, 50);
    MakeSlider(2, IDC_SOFTNESS, 1278, kSoftnessFormat, 0, 20);
    MakeSlider(3, IDC_ANGLE, 1280, kAngleFormat, -180, 180);
    return TRUE;
}

void CTextShadowDlg::EnableGroup(BOOL shadow)
{
    CheckDlgButton(IDC_SHADOW, shadow ? BST_CHECKED : BST_UNCHECKED);
    EnableDialogItem(m_hWnd, IDC_SHADOW_COLOUR, shadow);
    for (auto& slider : m_sliders)
        if (slider)
            slider->Enable(shadow != FALSE);
}

void CTextShadowDlg::LoadState(int state)
{
    CTextLayerDlg::LoadState(state);
    if (!m_pEffect || !GetSafeHwnd())
        return;
    EnableGroup((m_pEffect->m_nStyleFlags & TextEffect::kShadow) != 0);
    ShowPercent(0, OpacityOf(*LayerWord(m_nState, 2)));
    // Rounding only affects what is shown: a distance of 12.6 appears as 13 but stays 12.6 in the
    // effect until its slider is moved.
    const int values[3] = {static_cast<int>(std::lround(m_pEffect->m_dOffsetPercent)),
                           static_cast<int>(std::lround(m_pEffect->m_dEdgePercent)),
                           static_cast<int>(std::lround(m_pEffect->m_dOffsetAngle))};
    // Slot i takes values[i - 1], so a further slot in m_sliders needs a further entry in values.
    for (size_t i = 1; i < m_sliders.size(); ++i)
        if (m_sliders[i]) {
            m_sliders[i]->SetPos(values[i - 1]);
            // Read back from the slider, so that the text agrees with the position it really
            // holds.
            m_sliders[i]->SetValueText(m_sliders[i]->GetPos());
        }
    Invalidate(FALSE);
}

void CTextShadowDlg::OnShadow()
{
    if (!m_pEffect)
        return;
    if (IsDlgButtonChecked(IDC_SHADOW) == BST_CHECKED)
        m_pEffect->m_nStyleFlags |= TextEffect::kShadow;
    else
        m_pEffect->m_nStyleFlags &= ~TextEffect::kShadow;
    // Only the shadow flag has changed, so enabling the group is enough and no full LoadState is
    // needed. The shadow can be off without leaving the title empty, so nothing is turned back on.
    EnableGroup((m_pEffect->m_nStyleFlags & TextEffect::kShadow) != 0);
    Changed();
}

void CTextShadowDlg::OnShadowColour() { RunColorDialog(2); }

void CTextShadowDlg::OnHScroll(UINT, UINT, CScrollBar* bar)
{
    const HWND from = bar ? bar->GetSafeHwnd() : nullptr;
    for (size_t i = 0; i < m_sliders.size(); ++i) {
        KLSliderCtrl* slider = m_sliders[i].get();
        if (!slider || !slider->GetSlider() || slider->GetSlider()->GetHwnd() != from || !m_pEffect)
            continue;
        const int value = slider->GetPos();
        switch (i) {
        // The opacity belongs to the current key state. The other three values are stored once in
        // the effect and so count for all four states.
        case 0:
            *LayerWord(m_nState, 2) = WithOpacity(*LayerWord(m_nState, 2), std::clamp(value, 0, 255));
            slider->SetValueText(Percent(std::clamp(value, 0, 255)));
            break;
        case 1:
            m_pEffect->m_dOffsetPercent = value;
            slider->SetValueText(value);
            break;
        case 2:
            m_pEffect->m_dEdgePercent = value;
            slider->SetValueText(value);
            break;
        default:
            m_pEffect->m_dOffsetAngle = value;
            slider->SetValueText(value);
            break;
        }
        Changed();
        return;
    }
}

void CTextShadowDlg::OnOK()
{
    // Enter on the focused swatch opens its colour dialog and leaves this one on the screen.
    if (PressFocusedColourButton())
        return;
    // The base OnOK is not called: the window is only hidden, and its sliders and loaded state
    // remain for the next time it is shown.
    ShowWindow(SW_HIDE);
    Changed();
}

void CTextShadowDlg::OnCancel()
{
    // Nothing is undone, because the edits are already in the effect. Unlike OnOK, this hides the
    // dialog even when a swatch has the focus.
    ShowWindow(SW_HIDE);
    Changed();
}
