// The capture dialog's picture adjustments (four sliders over the
// manager's picture adjuster, shown in place of the capture buttons), its
// settings command, and the entry points the capture settings sheet calls:
// device selection by index, the device lists, the preview size.

#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORVideoAdjust.h"
#include "Win32/CapLib/Core/QORVideoInputSource.h"
#include "Win32/CapLib/Mode/CaptureModeDlg.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/PreviewSizes.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// The button's caption names what the next click does: the hide text stands while the sliders
// show, the show text while they are hidden.
constexpr UINT kCaptionAdjustShow = 35000;
constexpr UINT kCaptionAdjustHide = 35001;
constexpr UINT kSettingsCaption = 33014;
constexpr UINT kMsgDeviceFailed = 33005;

// One adjustment: its bit in the slider mask, its controls, the skin of
// its slider's track and the adjuster's operations for it.
struct Adjustment {
    // The bits are distinct powers of two, so m_nSliderMask can hold any mix of adjustments.
    int bit;
    // Dialog item whose place the slider takes; OnHScroll also accepts its id as the sender of a
    // scroll message.
    int placeholder;
    int valueLabel;
    int nameLabel;
    UINT track;
    // Asked first: CreateAdjustSliders makes no slider for an adjustment whose answer is false,
    // and the other operations are then not called for it.
    bool (QORVideoAdjust::*has)();
    int (QORVideoAdjust::*get)();
    void (QORVideoAdjust::*range)(int*, int*);
    void (QORVideoAdjust::*set)(int);
    int (QORVideoAdjust::*fallback)();
};

// The row number is the shared index of m_pSliders, m_nValues, m_nMaxima and m_rcPlaceholders.
// OnInitDialog fills m_rcPlaceholders from its own list of the same placeholder ids (1041, 1042,
// 1040, 1043), so a change of order here has to be made there too, or sliders land in each other's
// places.
constexpr Adjustment kAdjustments[4] = {
    {0x1, 1041, 1070, 1045, 1118, &QORVideoAdjust::HasBrightness, &QORVideoAdjust::GetBrightness,
     &QORVideoAdjust::GetBrightnessRange, &QORVideoAdjust::SetBrightness, &QORVideoAdjust::GetBrightnessDefault},
    {0x2, 1042, 1066, 1046, 1120, &QORVideoAdjust::HasContrast, &QORVideoAdjust::GetContrast,
     &QORVideoAdjust::GetContrastRange, &QORVideoAdjust::SetContrast, &QORVideoAdjust::GetContrastDefault},
    {0x4, 1040, 1067, 1047, 1119, &QORVideoAdjust::HasSaturation, &QORVideoAdjust::GetSaturation,
     &QORVideoAdjust::GetSaturationRange, &QORVideoAdjust::SetSaturation, &QORVideoAdjust::GetSaturationDefault},
    {0x8, 1043, 1068, 1048, 1117, &QORVideoAdjust::HasHue, &QORVideoAdjust::GetHue, &QORVideoAdjust::GetHueRange,
     &QORVideoAdjust::SetHue, &QORVideoAdjust::GetHueDefault},
};
// The labels of a fifth adjustment that no device has.
constexpr int kUnusedLabels[] = {1069, 1049};

// The capture buttons the adjustments take the place of.
constexpr int kCaptureButtons[] = {1000, 1001, 1002, 1003, 1004, 1024};

} // namespace

// Keeps the answer in m_bAdjusterPresent as well, because a capture disables the button and
// StopCapture restores it from that member without asking the device again.
void CQORCaptureModeDlg::UpdateAdjustButton()
{
    m_bAdjusterPresent = m_pCapture && m_pCapture->GetVideoAdjuster() != nullptr;
    EnableItem(IDC_ADJUST, m_bAdjusterPresent);
}

// Clears each pointer after deleting, since the null test is how the scroll, defaults and toggle
// code tell whether an adjustment has a slider.
void CQORCaptureModeDlg::DeleteSliders()
{
    for (KLSliderCtrl*& slider : m_pSliders) {
        delete slider;
        slider = nullptr;
    }
}

// Flips between the capture buttons and the sliders. The sliders are made anew at each showing and
// destroyed at each hiding, so they start from the values the device has at that moment.
void CQORCaptureModeDlg::OnToggleAdjustments()
{
    // Uses the state before the flip: sliders hidden (false) means they are about to show, so the
    // settings button goes off; sliders shown (true) means it comes back on.
    EnableItem(IDC_SETTINGS, m_bAdjustmentsShown);
    m_bAdjustmentsShown = !m_bAdjustmentsShown;
    const bool shown = m_bAdjustmentsShown;
    EnableItem(IDC_SPARE1, !shown);
    ShowItem(IDC_ADJUST_DEFAULTS, shown ? SW_SHOW : SW_HIDE);
    ShowItem(IDC_BUTTON_GROUP, shown ? SW_HIDE : SW_SHOW);
    SetItemText(IDC_ADJUST, Text(shown ? kCaptionAdjustHide : kCaptionAdjustShow));
    // Has to come before the label loop, which reads the m_nSliderMask bits that the creation
    // sets.
    if (shown)
        CreateAdjustSliders();
    for (const Adjustment& adjustment : kAdjustments) {
        const int show = shown && (m_nSliderMask & adjustment.bit) ? SW_SHOW : SW_HIDE;
        ShowItem(adjustment.valueLabel, show);
        ShowItem(adjustment.nameLabel, show);
    }
    for (int label : kUnusedLabels)
        ShowItem(label, SW_HIDE);
    if (!shown) {
        // Emptied with the sliders, so that the next showing, perhaps with another device, starts
        // without bits of the last one.
        m_nSliderMask = 0;
        DeleteSliders();
    } else {
        for (int i = 0; i < 4; ++i)
            if (m_pSliders[i])
                m_pSliders[i]->SetValueText(m_nValues[i]);
    }
    for (int id : kCaptureButtons)
        ShowItem(id, shown ? SW_HIDE : SW_SHOW);
}

// Each slider shows and sets the adjustment's own value: it is made,
// reset and read at the value itself.
void CQORCaptureModeDlg::CreateAdjustSliders()
{
    // Without a capture manager or an adjuster the mask stays as it is and no slider is made, so
    // the toggle shows no labels either.
    QORVideoAdjust* adjuster = m_pCapture ? m_pCapture->GetVideoAdjuster() : nullptr;
    if (!adjuster)
        return;
    for (int i = 0; i < 4; ++i) {
        const Adjustment& adjustment = kAdjustments[i];
        if (!(adjuster->*adjustment.has)())
            continue;
        // The range a slider gets if the adjuster's range call leaves the two numbers unwritten.
        int minimum = 0, maximum = 100;
        (adjuster->*adjustment.range)(&minimum, &maximum);
        m_nValues[i] = (adjuster->*adjustment.get)();
        // Frees a slider left from an earlier call; on a null pointer this does nothing.
        delete m_pSliders[i];
        m_pSliders[i] = new KLSliderCtrl;
        // Puts the placeholder back to the rectangle recorded when the dialog opened, before the
        // slider is created on it, so repeated showings use the same place.
        if (HWND placeholder = ::GetDlgItem(GetSafeHwnd(), adjustment.placeholder)) {
            const CRect& rect = m_rcPlaceholders[i];
            ::MoveWindow(placeholder, rect.left, rect.top, rect.Width(), rect.Height(), FALSE);
        }
        m_pSliders[i]->CreateOnDialogItem(adjustment.placeholder, this, minimum, maximum, m_nValues[i], 0,
                                          adjustment.track, 0, 1);
        m_pSliders[i]->m_hValueLabel = ::GetDlgItem(GetSafeHwnd(), adjustment.valueLabel);
        // Marks the adjustment as present: a device with only the first and the last row ends with
        // 0x1 | 0x8 = 0x9, and the toggle then shows just those two pairs of labels.
        m_nSliderMask |= adjustment.bit;
        m_nMaxima[i] = maximum;
    }
}

// Applies a slider's move to the device at once, while it is being dragged. The value comes from
// the slider itself and not from the message's position argument.
void CQORCaptureModeDlg::OnHScroll(UINT code, UINT position, CScrollBar* bar)
{
    QORVideoAdjust* adjuster = m_pCapture ? m_pCapture->GetVideoAdjuster() : nullptr;
    if (!adjuster || !bar)
        return;
    const HWND from = bar->GetSafeHwnd();
    const int id = ::GetDlgCtrlID(from);
    for (int i = 0; i < 4; ++i) {
        KLSliderCtrl* slider = m_pSliders[i];
        // The sender is recognised either by the window of the slider's inner control or by the
        // placeholder's id.
        const bool fromSlider = slider && slider->GetSlider() && slider->GetSlider()->GetHwnd() == from;
        if (!fromSlider && id != kAdjustments[i].placeholder)
            continue;
        if (!slider)
            return;
        m_nValues[i] = slider->GetPos();
        slider->SetValueText(m_nValues[i]);
        (adjuster->*kAdjustments[i].set)(m_nValues[i]);
        // Only the end of a scroll marks the adjustments as modified; the steps on the way do not.
        if (code == SB_ENDSCROLL)
            m_bAdjustModified = true;
        return;
    }
    (void)position;
}

// Sets the adjustments that have a slider back to the adjuster's defaults, keeping the stored
// value, the slider, its label and the device in step.
void CQORCaptureModeDlg::OnAdjustDefaults()
{
    QORVideoAdjust* adjuster = m_pCapture ? m_pCapture->GetVideoAdjuster() : nullptr;
    if (!m_bAdjustmentsShown || !adjuster)
        return;
    for (int i = 0; i < 4; ++i) {
        KLSliderCtrl* slider = m_pSliders[i];
        if (!slider)
            continue;
        const Adjustment& adjustment = kAdjustments[i];
        m_nValues[i] = (adjuster->*adjustment.fallback)();
        int minimum = 0, maximum = 100;
        (adjuster->*adjustment.range)(&minimum, &maximum);
        m_nMaxima[i] = maximum;
        slider->SetPos(m_nValues[i]);
        slider->SetValueText(m_nValues[i]);
        (adjuster->*adjustment.set)(m_nValues[i]);
    }
}

// Runs the settings sheet and then brings the panel in line with whatever was chosen there.
// Refused during a capture, since the sheet can change the devices in use.
void CQORCaptureModeDlg::OnSettings()
{
    if (m_bCapturing)
        return;
    {
        // The language module is switched in only for the sheet; the block ends before the device
        // work starts.
        CResourceSwitch language(kResourceLanguage);
        RunSettingsSheet(Text(kSettingsCaption));
    }
    {
        CWaitCursor wait;
        if (m_pCapture)
            m_pCapture->ApplyTunerChange(true);
    }
    UpdateVideoControls();
    UpdateAudioControls();
    UpdateCaptureButtons();
    // The template's video format is applied unless the device is of kind kAti and also has a
    // video input source. A kAti device without such a source still gets it.
    if (m_pCapture && !(m_pCapture->GetDeviceKind() == CaptureDevice::kAti && m_pCapture->GetVideoInputSource()))
        m_pCapture->ApplyTemplateVideoFormat(false);
    FocusItem(IDC_SETTINGS);
}

QORSavedCapDevices* CQORCaptureModeDlg::GetVideoDeviceList()
{
    return m_pCapture ? m_pCapture->GetVideoDevices() : nullptr;
}

QORSavedCapDevices* CQORCaptureModeDlg::GetAudioDeviceList()
{
    return m_pCapture ? m_pCapture->GetAudioDevices() : nullptr;
}

// Chooses a video device by its place in the device list. A failure is shown to the user and also
// returned, but the panel is refreshed either way, so it shows what the manager really holds.
HRESULT CQORCaptureModeDlg::SelectVideoDeviceAt(int index)
{
    if (!m_pCapture)
        return E_POINTER;
    SetStatus(" ");
    // Cleared first, or ShowStream would go on showing the text for no device.
    m_bNoVideoChosen = false;
    // A stream that was switched off (0) is switched on by choosing a device for it; -1, no
    // device, is left for UpdateVideoControls to read anew from the manager.
    if (m_nVideoState == 0) {
        m_nVideoState = 1;
        m_pCapture->SetVideoState(1);
    }
    const HRESULT hr = m_pCapture->SelectVideoDevice(index);
    if (FAILED(hr)) {
        CResourceSwitch language(kResourceLanguage);
        ShowDirectShowError(kMsgDeviceFailed, hr);
    }
    // The DV transport panel follows the device: it opens for a DV device and closes for another
    // kind, while a CD panel is left alone when the new device is not DV.
    const bool dvDevice = m_pCapture->IsDVDevice();
    if (dvDevice && m_nTransportPanel != kDVTransport)
        SetTransportPanel(kDVTransport);
    else if (!dvDevice && m_nTransportPanel == kDVTransport)
        SetTransportPanel(kNoTransport);
    UpdateVideoControls();
    UpdateAudioControls();
    UpdateCaptureButtons();
    UpdateAdjustButton();
    return hr;
}

// The audio twin of SelectVideoDeviceAt, except that a failure is only returned, not shown. The CD
// panel is looked after by UpdateAudioControls.
HRESULT CQORCaptureModeDlg::SelectAudioDeviceAt(int index)
{
    if (!m_pCapture)
        return E_POINTER;
    m_bNoAudioChosen = false;
    if (m_nAudioState == 0) {
        m_nAudioState = 1;
        m_pCapture->SetAudioState(1);
    }
    const HRESULT hr = m_pCapture->SelectAudioDevice(index);
    UpdateVideoControls();
    UpdateAudioControls();
    UpdateCaptureButtons();
    UpdateAdjustButton();
    return hr;
}

// Hands the preview area's present video rectangle to the capture manager. Does nothing until both
// exist and the area has a window.
void CQORCaptureModeDlg::OnPreviewResized()
{
    if (m_pCapture && m_pPreview && m_pPreview->GetSafeHwnd()) {
        const CRect rect = m_pPreview->GetVideoRect();
        m_pCapture->SetPreviewRect(&rect);
    }
}

LRESULT CQORCaptureModeDlg::OnPreviewRebuilt(WPARAM, LPARAM)
{
    OnPreviewResized();
    return 0;
}

void FillPreviewSizeCombo(CComboBox* combo, int* current)
{
    if (!combo || !current)
        return;
    // Only the sizes the editing screen holds on this display are offered.
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    auto* view = frame ? dynamic_cast<CSBView*>(frame->GetActiveView()) : nullptr;
    // Without an editing view the largest row is taken from the screen width instead.
    const int lastRow = view ? view->LargestPreviewSizeIndex() : DefaultPreviewSizeIndex(GetSystemMetrics(SM_CXSCREEN));
    // The last row is included: with lastRow 2 the list gets three entries, rows 0, 1 and 2.
    for (int row = 0; row <= lastRow; ++row) {
        const CSize size = GetPreviewSizeByIndex(row);
        CString text;
        text.Format("%dx%d", static_cast<int>(size.cx), static_cast<int>(size.cy));
        combo->AddString(text);
    }
    *current = CSBViewShell::Get().GetPreviewSize();
}

// Takes a row number of the preview size table. Without an editing view, or when the size is
// already the current one, nothing is changed or saved.
void SetPreviewSize(int index)
{
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    auto* view = frame ? dynamic_cast<CSBView*>(frame->GetActiveView()) : nullptr;
    if (!view || CSBViewShell::Get().GetPreviewSize() == index)
        return;
    // Stored before the view is told, so that the view finds the new size when it asks the shell.
    CSBViewShell::Get().SetPreviewSize(index);
    view->OnPreviewSizeChanged();
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt("Preview Options", "PreviewSize", index);
}
