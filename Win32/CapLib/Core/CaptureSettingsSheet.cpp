/*
 * Runs the capture settings as a sheet: a device page, then a video and an audio template page
 * that come and go with the devices the store reports. The device page applies choices as they are
 * made; its notifications arrive in OnCommand, and a newly picked device ends in
 * UpdateTemplatePages. Its handlers share the two device indexes, -1 for none, the DV mode flag,
 * and m_bTunerReady, which keeps the page's own writes to the channel box from tuning.
 * RefreshVideoOptions runs before RefreshDeviceControls, which reads the options it makes.
 */
#include "Win32/CapLib/Core/CaptureSettingsSheet.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <utility>

#include "Platform/Com/Com.h"
#include "Win32/CapLib/Core/AudioTemplatePage.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/CaptureDialogLink.h"
#include "Win32/CapLib/Core/CapturePreferencesSheet.h"
#include "Win32/CapLib/Core/CapturePropertyPagesDlg.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORCapOptions.h"
#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/CapLib/Core/QORVideoAdjust.h"
#include "Win32/CapLib/Core/RecordingMixerDlg.h"
#include "Win32/CapLib/Core/VideoTemplatePage.h"

namespace {

constexpr UINT kNoVideoDevice = 61380;
constexpr UINT kNoAudioDevice = 61381;
constexpr UINT kDVDeviceSound = 61382;
constexpr UINT kCable = 60410;
constexpr UINT kAntenna = 60411;
// Top of the fallback channel range, paired with a minimum of 0, for a tuner that reports no
// usable range.
constexpr LONG kDefaultChannelMaximum = 100;

// The controls of the video device's set-up, hidden together (1067 labels
// the channel).
constexpr int kDeviceControls[] = {1010, 1011, 1012, 1013, 1014, 1063, 1064, 1065, 1067, 1036, 1037, 1038};
// The ids above without 1036 to 1038. RefreshDeviceControls shows this set when the capture has a
// source controller and hides it again for a VFW driver.
constexpr int kSourceControls[] = {1010, 1011, 1012, 1013, 1014, 1063, 1064, 1065, 1067};
// The source controls that need a tuner: with a source controller but no tuner they stay visible
// and are disabled.
constexpr int kTunerControls[] = {1011, 1012, 1013, 1064, 1067};

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

} // namespace

// --- the device page --------------------------------------------------------

const CCaptureDevicePage::Connector CCaptureDevicePage::kConnectors[20] = {
    {1, 60369},     {2, 60370},     {3, 60371},     {4, 60372},     {5, 60373},     {6, 60374},     {7, 60375},
    {8, 60376},     {9, 60377},     {10, 60378},    {11, 60379},    {4096, 60380},  {4097, 60381},  {4098, 60382},
    {4099, 60383},  {4100, 60384},  {4101, 60385},  {4102, 60386},  {4103, 60387},  {4104, 60388},
};

// Each row pairs one bit of the device's standards mask with its string and the class that
// OnStandardChosen hands to the template store. The bit also travels as the item data of the combo
// row.
const CCaptureDevicePage::Standard CCaptureDevicePage::kStandards[18] = {
    {0x1, 60391, 2},       {0x2, 60392, 2},       {0x4, 60393, 2},       {0x10, 60394, 3},
    {0x20, 60395, 3},      {0x80, 60396, 3},      {0x100, 60397, 3},     {0x200, 60398, 3},
    {0x400, 60399, 3},     {0x800, 60400, 3},     {0x1000, 60401, 3},    {0x2000, 60402, 3},
    {0x4000, 60403, 3},    {0x8000, 60404, 3},    {0x10000, 60405, 3},   {0x20000, 60406, 3},
    {0x40000, 60407, 3},   {0x80000, 60408, 3},
};

// Looks for an exact match, so an unlisted value or several bits together give 0: 0x10 gives 3,
// but 0x11 gives 0.
DWORD CCaptureDevicePage::StandardClass(LONG bit)
{
    for (const Standard& standard : kStandards)
        if (standard.bit == bit)
            return standard.standardClass;
    return 0;
}

// Reads leading digits only: "12a" gives 12, and null, empty or non-numeric text gives 0. The
// limit is tested before each digit is added, so the largest result is 999999999, which still fits
// a 32-bit LONG.
LONG CCaptureDevicePage::ChannelOfText(const char* text)
{
    // Digits beyond what a channel can be stop the reading, as a letter does.
    constexpr LONG kLimit = 100000000;
    LONG channel = 0;
    for (const char* c = text ? text : ""; std::isdigit(static_cast<unsigned char>(*c)) && channel < kLimit; ++c)
        channel = channel * 10 + (*c - '0');
    return channel;
}

BEGIN_MESSAGE_MAP(CCaptureDevicePage, KLPropertyPage)
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

CCaptureDevicePage::CCaptureDevicePage(CCaptureSettingsSheet* sheet, CCaptureDialogLink* captureDialog)
    : KLPropertyPage(IDD), m_pSheet(sheet), m_pCaptureDialog(captureDialog)
{
}

CCaptureDevicePage::~CCaptureDevicePage() = default;

// Asked afresh on each use rather than kept, and may be null, so callers test the result.
QORCapture* CCaptureDevicePage::Capture() const { return m_pCaptureDialog ? m_pCaptureDialog->GetCapture() : nullptr; }

void CCaptureDevicePage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_CD_CONTROL, m_bCDControl);
    DDX_Check(pDX, IDC_CD_AUTO_START, m_bCDAutoStart);
}

// `present` tells a stored 0 from a missing value, since both return 0. Without a capture there is
// no registry key to read, and that counts as missing too.
DWORD CCaptureDevicePage::ReadAudioDeviceFlag(bool* present) const
{
    DWORD value = 0;
    QORCapture* capture = Capture();
    *present = capture && ReadRegistryDword(HKEY_CURRENT_USER, capture->GetConfigKey(), "AudioDeviceFlag", &value);
    return *present ? value : 0;
}

void CCaptureDevicePage::WriteAudioDeviceFlag(DWORD value) const
{
    if (QORCapture* capture = Capture())
        WriteRegistryDword(HKEY_CURRENT_USER, capture->GetConfigKey(), "AudioDeviceFlag", value);
}

// Row 0 holds the no-device text, so the row selected is the index plus one: -1 selects row 0 and
// 2 selects row 3. The list's own selection replaces *index only while the stream is on; otherwise
// the caller's value stands.
void CCaptureDevicePage::FillDeviceCombo(int id, QORSavedCapDevices* list, UINT firstText, size_t nameLimit,
                                         bool streamOn, int* index)
{
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(id));
    if (!combo)
        return;
    combo->ResetContent();
    combo->AddString(Text(firstText));
    int count = 0;
    if (list)
        list->GetCount(&count);
    for (int i = 0; i < count; ++i) {
        QORCapDevice* device = nullptr;
        if (FAILED(list->GetDevice(i, &device)) || !device)
            continue;
        std::string name = com::WideToUtf8(device->m_szName);
        // The limit counts UTF-8 bytes, not characters: with 100, a name of 100 bytes or more is
        // cut to 99.
        if (name.size() >= nameLimit)
            name.resize(nameLimit - 1);
        combo->AddString(name.c_str());
    }
    combo->EnableWindow(count > 0);
    if (streamOn && list)
        list->GetSelected(index);
    combo->SetCurSel(*index + 1);
}

// The CD members are loaded before the base call, whose data exchange sets the check boxes from
// them; the last step here reads the CD control box back and so depends on that. The lists must be
// known before the combos are filled, and the video options before the device controls.
BOOL CCaptureDevicePage::OnInitDialog()
{
    CWaitCursor wait;
    QORCapture* capture = Capture();
    if (QORCaptureSettings* settings = CaptureSettingsOf(m_pCaptureDialog)) {
        m_bCDAutoStart = settings->m_bCDAutoStart;
        m_bCDControl = settings->m_bCDControl;
    }
    if (!capture || !ReadRegistryDword(HKEY_CURRENT_USER, capture->GetConfigKey(), "DVShow", &m_dwDVShow))
        m_dwDVShow = 0;
    KLPropertyPage::OnInitDialog();
    // The channel box is the arrows' buddy, so that Up and Down in it step
    // the channel as the arrows do; the arrows keep their own place beside
    // it (not drawn into the box).
    if (CWnd* arrows = GetDlgItem(IDC_CHANNEL_SPIN)) {
        arrows->ModifyStyle(UDS_ALIGNRIGHT | UDS_ALIGNLEFT, 0);
        arrows->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(IDC_CHANNEL)->GetSafeHwnd()));
    }
    m_pVideoList = m_pCaptureDialog ? m_pCaptureDialog->GetVideoDeviceList() : nullptr;
    m_pAudioList = m_pCaptureDialog ? m_pCaptureDialog->GetAudioDeviceList() : nullptr;

    const bool videoOn = m_pCaptureDialog && m_pCaptureDialog->GetVideoState() > 0;
    FillDeviceCombo(IDC_VIDEO_DEVICE, m_pVideoList, kNoVideoDevice, 100, videoOn, &m_nVideoIndex);
    CheckDlgButton(IDC_VIDEO_ON, videoOn ? BST_CHECKED : BST_UNCHECKED);
    if (videoOn) {
        RefreshVideoOptions();
        RefreshDeviceControls();
    } else {
        HideDeviceControls();
    }

    const bool audioOn = m_pCaptureDialog && m_pCaptureDialog->GetAudioState() > 0;
    FillDeviceCombo(IDC_AUDIO_DEVICE, m_pAudioList, kNoAudioDevice, 128, audioOn, &m_nAudioIndex);
    bool present = false;
    const DWORD flag = ReadAudioDeviceFlag(&present);
    int count = 0;
    if (m_pAudioList)
        m_pAudioList->GetCount(&count);
    if (!present || flag == 0) {
        // Until the user picks one, the first audio device is the choice,
        // with audio capture switched on again by choosing it.
        if (m_pCaptureDialog)
            m_pCaptureDialog->OnAudioCheck(false);
        if (!present)
            WriteAudioDeviceFlag(0);
        m_nAudioIndex = count > 0 ? 0 : -1;
    }
    // Selected again because the index may have changed since FillDeviceCombo set the row. With no
    // audio device it is -1, which selects row 0.
    if (CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AUDIO_DEVICE)))
        combo->SetCurSel(m_nAudioIndex + 1);
    if (m_nAudioIndex >= 0 && m_pCaptureDialog)
        m_pCaptureDialog->SelectAudioDeviceAt(m_nAudioIndex);
    EnableDlgItem(IDC_MIXER, m_nAudioIndex >= 0);

    // Comes after the audio set-up because ShowDVControls overrides the audio row, the index and
    // the mixer button set above.
    if (capture && capture->IsDVDevice()) {
        m_bDVMode = true;
        ShowDVControls();
    } else {
        m_bDVMode = false;
        ShowDlgItem(IDC_DV_TYPE1, SW_HIDE);
        ShowDlgItem(IDC_DV_TYPE2, SW_HIDE);
    }
    EnableDlgItem(IDC_CD_AUTO_START, IsDlgButtonChecked(IDC_CD_CONTROL) == BST_CHECKED);
    return TRUE;
}

// Keeps one options object and refreshes it after a change of device instead of making another. If
// none can be made the pointer stays null, and RefreshDeviceControls then hides the property page
// and VFW buttons.
void CCaptureDevicePage::RefreshVideoOptions()
{
    if (m_pVideoOptions) {
        m_pVideoOptions->Refresh();
        return;
    }
    QORVidCapOptions* options = nullptr;
    if (QORCapture* capture = Capture(); capture && SUCCEEDED(capture->CreateVideoOptions(&options)))
        m_pVideoOptions.reset(options);
}

void CCaptureDevicePage::HideDeviceControls()
{
    for (int id : kDeviceControls)
        ShowDlgItem(id, SW_HIDE);
}

// Rebuilds the controls from what the source controller answers, with a null source leaving them
// hidden, empty or disabled. The tuner flag is dropped first, so that channel notifications raised
// during the rebuild do not tune, and is raised again only once the channel is in place.
void CCaptureDevicePage::RefreshDeviceControls()
{
    m_bTunerReady = false;
    QORCapture* capture = Capture();
    QORVideoSourceCtrl* source = capture ? capture->GetSourceController() : nullptr;
    for (int id : kSourceControls)
        ShowDlgItem(id, source ? SW_SHOW : SW_HIDE);

    // The inputs, by connector name; the one in use chosen.
    CComboBox* inputs = static_cast<CComboBox*>(GetDlgItem(IDC_INPUT));
    LONG count = 0;
    // The tests run left to right, so the count is asked only of a source that can select inputs.
    // A count of 0 leaves the list empty and disabled.
    const bool selectable = source && source->HasInputSelect() && SUCCEEDED(source->GetInputCount(&count)) && count > 0;
    if (inputs) {
        inputs->ResetContent();
        if (selectable) {
            LONG current = 0;
            source->GetCurrentInputType(&current);
            for (LONG index = 0; index < count; ++index) {
                LONG type = 0;
                if (FAILED(source->GetInputType(index, &type)))
                    continue;
                // A type missing from the table gets no row, so row numbers need not equal input
                // indexes. The row therefore carries its connector type as item data, which
                // OnInputChosen reads back.
                for (const Connector& connector : kConnectors)
                    if (connector.type == type) {
                        const int row = inputs->AddString(Text(connector.text));
                        inputs->SetItemData(row, static_cast<DWORD_PTR>(type));
                        if (type == current)
                            inputs->SetCurSel(row);
                    }
            }
        }
    }
    EnableDlgItem(IDC_INPUT, selectable);
    EnableDlgItem(IDC_INPUT_LABEL, selectable);

    // The standards the device offers, in the table's order.
    CComboBox* standards = static_cast<CComboBox*>(GetDlgItem(IDC_STANDARD));
    LONG mask = 0;
    // A mask of 0 counts as unreadable and disables the list. A mask of 0x11 gives two rows, for
    // bits 0x1 and 0x10.
    const bool readable = source && SUCCEEDED(source->GetAvailableStandards(&mask)) && mask != 0;
    if (standards) {
        standards->ResetContent();
        LONG current = 0;
        // 0 matches no bit of the table, so a failed read leaves the list without a selection.
        if (readable && FAILED(source->GetStandard(&current)))
            current = 0;
        for (const Standard& standard : kStandards)
            if (readable && (mask & standard.bit)) {
                const int row = standards->AddString(Text(standard.text));
                standards->SetItemData(row, static_cast<DWORD_PTR>(standard.bit));
                if (standard.bit == current)
                    standards->SetCurSel(row);
            }
    }
    EnableDlgItem(IDC_STANDARD, readable);
    EnableDlgItem(IDC_STANDARD_LABEL, readable);

    // The tuner: its input, channel range and channel.
    const bool tuner = source && source->HasTuner();
    for (int id : kTunerControls)
        EnableDlgItem(id, tuner);
    if (CComboBox* tunerInput = static_cast<CComboBox*>(GetDlgItem(IDC_TUNER_INPUT))) {
        tunerInput->ResetContent();
        if (source) {
            // The item data is the input type OnTunerInputChosen sends back: 0 for cable, 1 for
            // antenna. A reported type other than 1 is shown as cable.
            tunerInput->SetItemData(tunerInput->AddString(Text(kCable)), 0);
            tunerInput->SetItemData(tunerInput->AddString(Text(kAntenna)), 1);
            LONG type = 0;
            if (tuner && SUCCEEDED(source->GetTunerInputType(&type)))
                tunerInput->SetCurSel(type == 1 ? 1 : 0);
        }
    }
    if (tuner) {
        LONG channel = 0;
        if (SUCCEEDED(source->GetChannel(&channel))) {
            ShowChannel(source, channel);
        } else {
            // Without a readable channel the arrows still get their range, and the box is left as
            // it was.
            LONG minimum = 0;
            LONG maximum = 0;
            SetChannelRange(source, &minimum, &maximum);
        }
        // From here on a change in the channel box tunes.
        m_bTunerReady = true;
    }

    // The property pages and the driver's own dialogs.
    QORVidCapOptions* options = m_pVideoOptions.get();
    const bool pages = options && options->GetPages() != 0;
    ShowDlgItem(IDC_PROPERTY_PAGES, pages ? SW_SHOW : SW_HIDE);
    EnableDlgItem(IDC_PROPERTY_PAGES, pages);
    // A VFW driver is set up through its own dialogs, so the source controls shown above are
    // hidden again. The numbers 1 and 4 asked for here are the ones OnCommand passes to
    // ShowVfwDialog and must stay in step with them.
    if (options && options->IsVfw()) {
        for (int id : kSourceControls)
            ShowDlgItem(id, SW_HIDE);
        ShowDlgItem(IDC_VFW_SOURCE, SW_SHOW);
        ShowDlgItem(IDC_VFW_DISPLAY, SW_SHOW);
        EnableDlgItem(IDC_VFW_SOURCE, SUCCEEDED(options->HasVfwDialog(1)));
        EnableDlgItem(IDC_VFW_DISPLAY, SUCCEEDED(options->HasVfwDialog(4)));
    } else {
        ShowDlgItem(IDC_VFW_SOURCE, SW_HIDE);
        ShowDlgItem(IDC_VFW_DISPLAY, SW_HIDE);
    }
}

// Leaves *minimum no greater than *maximum whatever the tuner answers, which the clamp in
// ShowChannel needs. UDM_SETRANGE takes the maximum in the low word and the minimum in the high
// word, 16 bits each: a range of 2 to 69 goes out as MAKELONG(69, 2).
void CCaptureDevicePage::SetChannelRange(QORVideoSourceCtrl* source, LONG* minimum, LONG* maximum)
{
    if (FAILED(source->GetChannelRange(minimum, maximum)) || *maximum < *minimum) {
        *minimum = 0;
        *maximum = kDefaultChannelMaximum;
    }
    SendDlgItemMessage(IDC_CHANNEL_SPIN, UDM_SETRANGE, 0, MAKELONG(*maximum, *minimum));
}

// Returns the channel really shown, kept within the range read just before: with a range of 2 to
// 69, 0 becomes 2 and 125 becomes 69. The caller must tune to this result, not to the channel it
// passed.
LONG CCaptureDevicePage::ShowChannel(QORVideoSourceCtrl* source, LONG channel)
{
    LONG minimum = 0;
    LONG maximum = 0;
    SetChannelRange(source, &minimum, &maximum);
    channel = std::clamp(channel, minimum, maximum);
    // Shown without tuning: the caller tunes when it must.
    const bool ready = std::exchange(m_bTunerReady, false);
    SendDlgItemMessage(IDC_CHANNEL_SPIN, UDM_SETPOS, 0, MAKELONG(channel, 0));
    // Setting the text raises EN_CHANGE before the call returns, so OnChannelEdited runs inside it
    // and must find m_bTunerReady false. The flag then gets its saved value back rather than true,
    // because RefreshDeviceControls calls this before the tuner is ready.
    SetDlgItemInt(IDC_CHANNEL, static_cast<UINT>(channel), TRUE);
    m_bTunerReady = ready;
    return channel;
}

// Replaces only the text of row 0, so the devices keep their rows; InsertString puts it at that
// place even in a sorted list. It also selects row 0, so a caller that wants another row must
// select it afterwards.
void CCaptureDevicePage::SetFirstAudioRow(UINT text)
{
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AUDIO_DEVICE));
    if (!combo)
        return;
    combo->DeleteString(0);
    combo->InsertString(0, Text(text));
    combo->SetCurSel(0);
}

// Brings back the audio index held before DV mode. With none remembered, since OnInitDialog enters
// DV mode without saving one, the list's selected device is used and -1 is raised to 0. An index
// past the end falls to the first device, or to -1 when the list is empty. A remembered -1 stands,
// so a choice of no audio device survives.
void CCaptureDevicePage::RestoreAudioAfterDV()
{
    int count = 0;
    if (m_pAudioList)
        m_pAudioList->GetCount(&count);
    int index = m_nAudioBeforeDV;
    if (index == kAudioUnknown) {
        index = -1;
        if (m_pAudioList)
            m_pAudioList->GetSelected(&index);
        index = std::max(index, 0);
    }
    if (index >= count)
        index = count > 0 ? 0 : -1;
    m_nAudioBeforeDV = kAudioUnknown;
    m_nAudioIndex = index;
    if (CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AUDIO_DEVICE)))
        combo->SetCurSel(m_nAudioIndex + 1);
    EnableDlgItem(IDC_MIXER, m_nAudioIndex >= 0);
    if (m_nAudioIndex >= 0 && m_pCaptureDialog)
        m_pCaptureDialog->SelectAudioDeviceAt(m_nAudioIndex);
}

void CCaptureDevicePage::ShowCDControls(bool show)
{
    ShowDlgItem(IDC_CD_CONTROL, show ? SW_SHOW : SW_HIDE);
    ShowDlgItem(IDC_CD_AUTO_START, show ? SW_SHOW : SW_HIDE);
}

// Row 0 now stands for the sound of the DV device itself, so the audio index becomes -1. A caller
// that wants the former index back later must save it first, as OnVideoDeviceChosen does.
void CCaptureDevicePage::ShowDVControls()
{
    SetFirstAudioRow(kDVDeviceSound);
    m_nAudioIndex = -1;
    EnableDlgItem(IDC_MIXER, FALSE);
    ShowCDControls(false);
    QORCapture* capture = Capture();
    // The type buttons need a non-zero DVShow value in the registry and a device kind other than
    // kAdaptecDv.
    const bool radios = m_dwDVShow != 0 && capture && capture->GetDeviceKind() != CaptureDevice::kAdaptecDv;
    ShowDlgItem(IDC_DV_TYPE1, radios ? SW_SHOW : SW_HIDE);
    ShowDlgItem(IDC_DV_TYPE2, radios ? SW_SHOW : SW_HIDE);
    if (radios) {
        const bool type2 = capture->IsDVType2();
        CheckDlgButton(IDC_DV_TYPE1, type2 ? BST_UNCHECKED : BST_CHECKED);
        CheckDlgButton(IDC_DV_TYPE2, type2 ? BST_CHECKED : BST_UNCHECKED);
    }
}

void CCaptureDevicePage::OnVideoDeviceChosen()
{
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_VIDEO_DEVICE));
    const int choice = combo ? combo->GetCurSel() : CB_ERR;
    // CBN_SELENDOK also comes when the row already in use is picked again; stopping here keeps
    // that from selecting the device a second time.
    if (choice == CB_ERR || choice == m_nVideoIndex + 1 || !m_pCaptureDialog)
        return;
    CWaitCursor wait;
    m_nVideoIndex = choice - 1;
    if (choice == 0) {
        m_pCaptureDialog->ChooseNoVideoDevice();
        HideDeviceControls();
    } else if (FAILED(m_pCaptureDialog->SelectVideoDeviceAt(m_nVideoIndex))) {
        HideDeviceControls();
        // The list shows the device in use after the failure: none when the
        // manager was left without a video device.
        com::ComPtr<IBaseFilter> filter;
        QORCapture* capture = Capture();
        if (!capture || FAILED(capture->GetVideoCaptureFilter(filter.Receive())) || !filter)
            m_nVideoIndex = -1;
        else if (m_pVideoList)
            m_pVideoList->GetSelected(&m_nVideoIndex);
        combo->SetCurSel(m_nVideoIndex + 1);
    } else {
        RefreshVideoOptions();
        RefreshDeviceControls();
    }
    CheckDlgButton(IDC_VIDEO_ON, m_pCaptureDialog->GetVideoState() > 0 ? BST_CHECKED : BST_UNCHECKED);

    QORCapture* capture = Capture();
    if (capture && capture->IsDVDevice()) {
        // Going from one DV device to another keeps the index already remembered: by then
        // m_nAudioIndex is -1 and would overwrite the real choice.
        if (!m_bDVMode)
            m_nAudioBeforeDV = m_nAudioIndex;
        m_bDVMode = true;
        ShowDVControls();
    } else if (m_bDVMode) {
        // Runs before RestoreAudioAfterDV, which selects the final row; the other way round the
        // selection would end on row 0.
        SetFirstAudioRow(kNoAudioDevice);
        m_bDVMode = false;
        ShowCDControls(true);
        ShowDlgItem(IDC_DV_TYPE1, SW_HIDE);
        ShowDlgItem(IDC_DV_TYPE2, SW_HIDE);
        RestoreAudioAfterDV();
    }
    if (m_pSheet)
        m_pSheet->UpdateTemplatePages();
}

void CCaptureDevicePage::OnAudioDeviceChosen()
{
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AUDIO_DEVICE));
    const int choice = combo ? combo->GetCurSel() : CB_ERR;
    // In DV mode the index is -1, so picking row 0, the DV device's own sound, counts as no change
    // and leaves the video side alone.
    if (choice == CB_ERR || choice == m_nAudioIndex + 1 || !m_pCaptureDialog)
        return;
    CWaitCursor wait;
    bool present = false;
    // Records that the user has picked, even when the pick is no device. OnInitDialog takes a
    // missing or zero flag as no pick yet and would go back to the first audio device. A flag that
    // is already set is left as it is.
    if (ReadAudioDeviceFlag(&present) == 0)
        WriteAudioDeviceFlag(kAudioDevicePicked);
    m_nAudioIndex = choice - 1;
    if (choice == 0) {
        m_pCaptureDialog->ChooseNoAudioDevice();
        EnableDlgItem(IDC_MIXER, FALSE);
    } else {
        if (m_bDVMode) {
            // The DV device brings its own sound: another audio device gives
            // up the video side.
            m_nVideoIndex = -1;
            m_pCaptureDialog->OnVideoCheck(false);
            HideDeviceControls();
            m_bDVMode = false;
            if (CComboBox* video = static_cast<CComboBox*>(GetDlgItem(IDC_VIDEO_DEVICE)))
                video->SetCurSel(0);
            CheckDlgButton(IDC_VIDEO_ON, BST_UNCHECKED);
            SetFirstAudioRow(kNoAudioDevice);
            // SetFirstAudioRow has just moved the selection to row 0, so the user's row is put
            // back.
            combo->SetCurSel(choice);
            ShowCDControls(true);
            ShowDlgItem(IDC_DV_TYPE1, SW_HIDE);
            ShowDlgItem(IDC_DV_TYPE2, SW_HIDE);
        }
        m_pCaptureDialog->SelectAudioDeviceAt(m_nAudioIndex);
        EnableDlgItem(IDC_MIXER, TRUE);
    }
    if (m_pSheet)
        m_pSheet->UpdateTemplatePages();
}

void CCaptureDevicePage::OnVideoCheck()
{
    if (!m_pCaptureDialog)
        return;
    const bool on = IsDlgButtonChecked(IDC_VIDEO_ON) == BST_CHECKED;
    // The switch goes to the capture dialog first; the options and controls are then read from the
    // capture as it stands afterwards.
    m_pCaptureDialog->OnVideoCheck(on);
    if (on) {
        RefreshVideoOptions();
        RefreshDeviceControls();
    } else {
        HideDeviceControls();
    }
}

void CCaptureDevicePage::OnInputChosen()
{
    QORCapture* capture = Capture();
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_INPUT));
    QORVideoSourceCtrl* source = capture ? capture->GetSourceController() : nullptr;
    const int row = combo ? combo->GetCurSel() : CB_ERR;
    if (!source || row == CB_ERR)
        return;
    // A source can only have come from a capture, so the test above covers the capture pointer as
    // well.
    capture->SetLastVideoSource(row);
    // The device's own kind: a card of kinds 12 to 14 routes its crossbar
    // its own way.
    source->SelectInputRelated(static_cast<LONG>(combo->GetItemData(row)), capture->GetDeviceKind(), row);
    capture->ApplyTunerChange(false);
}

void CCaptureDevicePage::OnStandardChosen()
{
    QORCapture* capture = Capture();
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_STANDARD));
    QORVideoSourceCtrl* source = capture ? capture->GetSourceController() : nullptr;
    const int row = combo ? combo->GetCurSel() : CB_ERR;
    if (!source || row == CB_ERR)
        return;
    const LONG bit = static_cast<LONG>(combo->GetItemData(row));
    source->SetStandard(bit);
    // The capture dialog cannot be null here, since the source was reached through it. The store
    // gets the class, 2 or 3 for a listed bit, under the device's name.
    CCapTemplate* store = m_pCaptureDialog->GetCapTemplate();
    WCHAR* name = nullptr;
    if (store && SUCCEEDED(capture->GetVideoDeviceName(&name)) && name)
        store->SetVideoListDevice(name, StandardClass(bit));
    // The name is this method's to free. CoTaskMemFree accepts null, so the paths that got no name
    // need no test.
    CoTaskMemFree(name);
}

void CCaptureDevicePage::OnTunerInputChosen()
{
    QORCapture* capture = Capture();
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_TUNER_INPUT));
    QORVideoSourceCtrl* source = capture ? capture->GetSourceController() : nullptr;
    const int row = combo ? combo->GetCurSel() : CB_ERR;
    if (!source || row == CB_ERR)
        return;
    source->SetTunerInputType(static_cast<LONG>(combo->GetItemData(row)));
    // The new input's plan may not reach the channel shown (cable goes
    // higher than an antenna): the channel is kept within the plan, and
    // the tuner tuned to what the page shows.
    TuneShownChannel(ChannelInBox());
}

LONG CCaptureDevicePage::ChannelInBox()
{
    char text[32] = {};
    GetDlgItemText(IDC_CHANNEL, text, sizeof text);
    return ChannelOfText(text);
}

void CCaptureDevicePage::OnChannelEdited()
{
    QORCapture* capture = Capture();
    QORVideoSourceCtrl* source = capture ? capture->GetSourceController() : nullptr;
    if (!m_bTunerReady || !source)
        return;
    // Each keystroke tunes: typing 25 tunes 2 and then 25. The channel is not clamped here,
    // because rewriting the box in mid-typing would spoil the entry: with a minimum of 2, the 1 of
    // 12 would turn into 2. Leaving the box does the clamping. The arrows' position has 16 bits,
    // so 40000 is held at 32767 there.
    const LONG channel = ChannelInBox();
    // The arrows step on from the channel typed.
    SendDlgItemMessage(IDC_CHANNEL_SPIN, UDM_SETPOS, 0, MAKELONG(std::min<LONG>(channel, SHRT_MAX), 0));
    source->SetChannel(channel);
    capture->ApplyTunerChange(false);
}

// Shows first and tunes second, passing on the clamped channel that ShowChannel returns. Until the
// tuner is ready neither the box nor the tuner is touched.
void CCaptureDevicePage::TuneShownChannel(LONG channel)
{
    QORCapture* capture = Capture();
    QORVideoSourceCtrl* source = capture ? capture->GetSourceController() : nullptr;
    if (!m_bTunerReady || !source)
        return;
    source->SetChannel(ShowChannel(source, channel));
    capture->ApplyTunerChange(false);
}

void CCaptureDevicePage::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // A null pScrollBar means the window's own scroll bar, which goes to the base. The position of
    // the arrows has 16 bits and arrives in an unsigned value, so the cast through short restores
    // its sign.
    if (pScrollBar && pScrollBar->GetDlgCtrlID() == IDC_CHANNEL_SPIN) {
        // The arrows have no box of their own: the channel box shows what
        // they tune.
        TuneShownChannel(static_cast<LONG>(static_cast<short>(nPos)));
        return;
    }
    KLPropertyPage::OnVScroll(nSBCode, nPos, pScrollBar);
}

void CCaptureDevicePage::OnCDControl()
{
    const bool on = IsDlgButtonChecked(IDC_CD_CONTROL) == BST_CHECKED;
    m_bCDControl = on;
    // Stored at once, besides the save in OnKillActive, so the settings follow the box while the
    // page is still open.
    if (QORCaptureSettings* settings = CaptureSettingsOf(m_pCaptureDialog))
        settings->m_bCDControl = on;
    EnableDlgItem(IDC_CD_AUTO_START, on);
    if (!m_pCaptureDialog)
        return;
    // The CD panel needs an audio device, so with index -1 switching on only stores the setting.
    // Switching off removes the panel only if it is the CD one, leaving another transport in
    // place.
    if (on && m_nAudioIndex >= 0)
        m_pCaptureDialog->SetTransportPanel(CCaptureDialogLink::kCDTransport);
    else if (!on && m_pCaptureDialog->GetTransportPanelState() == CCaptureDialogLink::kCDTransport)
        m_pCaptureDialog->SetTransportPanel(CCaptureDialogLink::kNoTransport);
}

void CCaptureDevicePage::OnDVType(int clicked)
{
    CWaitCursor wait;
    CheckDlgButton(IDC_DV_TYPE1, clicked == IDC_DV_TYPE1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_DV_TYPE2, clicked == IDC_DV_TYPE2 ? BST_CHECKED : BST_UNCHECKED);
    QORCapture* capture = Capture();
    const bool type2 = clicked == IDC_DV_TYPE2;
    // Clicking the type already in use does nothing. A real change is stored before the reload, so
    // that the device comes up again with the new type set.
    if (capture && type2 != capture->IsDVType2()) {
        capture->SetDVType2(type2);
        capture->ReloadVideoDevice();
    }
}

void CCaptureDevicePage::OnRecordingMixer()
{
    // The mixer button is enabled only while the audio index is 0 or more, so the index passed on
    // names a device.
    CRecordingMixerDlg dialog(m_nAudioIndex, this, m_pCaptureDialog);
    dialog.DoModal();
}

// Sorts by notification code first and by control second. A message handled here returns TRUE and
// does not reach the base; the rest is passed on.
BOOL CCaptureDevicePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == CBN_SELENDOK) {
        switch (id) {
        case IDC_VIDEO_DEVICE: OnVideoDeviceChosen(); return TRUE;
        case IDC_AUDIO_DEVICE: OnAudioDeviceChosen(); return TRUE;
        case IDC_INPUT: OnInputChosen(); return TRUE;
        case IDC_STANDARD: OnStandardChosen(); return TRUE;
        case IDC_TUNER_INPUT: OnTunerInputChosen(); return TRUE;
        default: break;
        }
    } else if (code == EN_CHANGE && id == IDC_CHANNEL) {
        OnChannelEdited();
        return TRUE;
    } else if (code == EN_KILLFOCUS && id == IDC_CHANNEL) {
        // A channel typed beyond the tuner's plan (0, or 125 on an
        // antenna) is shown and tuned at the plan's nearest end as the box
        // is left: what the box shows is what the tuner is tuned to.
        TuneShownChannel(ChannelInBox());
        return TRUE;
    } else if (code == BN_CLICKED) {
        switch (id) {
        case IDC_VIDEO_ON: OnVideoCheck(); return TRUE;
        case IDC_VFW_SOURCE:
        case IDC_VFW_DISPLAY:
            if (m_pVideoOptions)
                m_pVideoOptions->ShowVfwDialog(id == IDC_VFW_SOURCE ? 1 : 4, GetSafeHwnd());
            return TRUE;
        case IDC_PROPERTY_PAGES: {
            // The dialog borrows the page's options and accepts null. It is modal, so it is gone
            // before this case returns.
            CCapturePropertyPagesDlg dialog(m_pVideoOptions.get(), this);
            dialog.DoModal();
            return TRUE;
        }
        case IDC_CD_CONTROL: OnCDControl(); return TRUE;
        case IDC_DV_TYPE1:
        case IDC_DV_TYPE2: OnDVType(id); return TRUE;
        case IDC_MIXER: OnRecordingMixer(); return TRUE;
        default: break;
        }
    }
    return KLPropertyPage::OnCommand(wParam, lParam);
}

// The framework calls this when the user turns to another page or presses OK. FALSE keeps the page
// in front, so the settings are written only after the data exchange has succeeded.
BOOL CCaptureDevicePage::OnKillActive()
{
    if (!UpdateData(TRUE))
        return FALSE;
    if (QORCaptureSettings* settings = CaptureSettingsOf(m_pCaptureDialog)) {
        settings->m_bCDAutoStart = m_bCDAutoStart;
        settings->m_bCDControl = m_bCDControl;
    }
    return KLPropertyPage::OnKillActive();
}

// --- the sheet ----------------------------------------------------------------

CCaptureSettingsSheet::CCaptureSettingsSheet(UINT caption, CCaptureDialogLink* captureDialog, UINT firstPage)
    : KLPropertySheet(caption, captureDialog ? captureDialog->GetDialogWindow() : nullptr, firstPage)
{
    AddPages(captureDialog);
}

CCaptureSettingsSheet::~CCaptureSettingsSheet() = default;

// The flag must be set before the sheet's window is created, when it is read. The device page goes
// in first and stays; the template pages are then added behind it, before a page has a window.
void CCaptureSettingsSheet::AddPages(CCaptureDialogLink* captureDialog)
{
    m_pCaptureDialog = captureDialog;
    m_pStore = captureDialog ? captureDialog->GetCapTemplate() : nullptr;
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    m_pDevicePage = std::make_unique<CCaptureDevicePage>(this, captureDialog);
    AddPage(m_pDevicePage.get());
    UpdateTemplatePages();
}

// Brings the pages in line with the store and can be called again at any time, keeping the order
// device, video, audio. A DV device gets no video template page. When a video device appears while
// the audio page is already there, the audio page is removed, the video page added, and the audio
// page added again, or dropped if its device has gone.
void CCaptureSettingsSheet::UpdateTemplatePages()
{
    const bool video = m_pStore && m_pStore->HasVideoDevice() && !m_pStore->IsDVDevice();
    const bool audio = m_pStore && m_pStore->HasAudioDevice();
    if (!m_pVideoPage) {
        if (video) {
            // The audio page leaves and comes back after the video page.
            if (m_pAudioPage)
                RemovePage(m_pAudioPage.get());
            QORCapture* capture = m_pCaptureDialog ? m_pCaptureDialog->GetCapture() : nullptr;
            m_pVideoPage = std::make_unique<CVideoTemplatePage>(m_pStore, capture);
            // Its Preview settings button opens the preview settings of
            // this capture mode dialog.
            m_pVideoPage->m_pCaptureDialog = m_pCaptureDialog;
            AddPage(m_pVideoPage.get());
            if (m_pAudioPage) {
                if (audio)
                    AddPage(m_pAudioPage.get());
                else
                    m_pAudioPage.reset();
            }
        }
    } else if (!video) {
        // The sheet holds a plain pointer to the page, so the page is taken out before it is
        // destroyed.
        RemovePage(m_pVideoPage.get());
        m_pVideoPage.reset();
    } else if (m_pVideoPage->GetSafeHwnd()) {
        // A page gets its window only when it is first shown; before that there are no controls to
        // refresh.
        m_pVideoPage->Refresh();
    }
    if (!m_pAudioPage) {
        if (audio) {
            m_pAudioPage = std::make_unique<CAudioTemplatePage>(m_pStore);
            AddPage(m_pAudioPage.get());
        }
    } else if (!audio) {
        RemovePage(m_pAudioPage.get());
        m_pAudioPage.reset();
    } else if (m_pAudioPage->GetSafeHwnd()) {
        m_pAudioPage->Refresh();
    }
}

// Puts a preferences button left of OK and moves OK into the place of Cancel, which is hidden. The
// button is placed from OK's first position, so the measuring must come before the move. Without
// an OK button the sheet is left as the base made it.
BOOL CCaptureSettingsSheet::OnInitDialog()
{
    const BOOL result = KLPropertySheet::OnInitDialog();
    HWND ok = ::GetDlgItem(m_hWnd, IDOK);
    HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
    if (!ok)
        return result;
    RECT okRect{};
    ::GetWindowRect(ok, &okRect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&okRect), 2);
    ::InflateRect(&okRect, 5, 0);
    // The button is as wide as OK plus 5 on each side and ends 24 before the widened edge. With OK
    // from 200 to 275 the rectangle is 195 to 280, the width 85, and the button runs from 86 to
    // 171.
    const int width = okRect.right - okRect.left;
    const int right = okRect.left - 24;
    CString text = Text(kPreferencesText);
    m_hPreferencesButton =
        ::CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, right - width,
                          okRect.top, width, okRect.bottom - okRect.top, m_hWnd,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PREFERENCES)), nullptr, nullptr);
    if (m_hPreferencesButton) {
        ::SendMessageA(m_hPreferencesButton, WM_SETFONT, ::SendMessageA(ok, WM_GETFONT, 0, 0), FALSE);
        // Tab follows the order of the sheet's children: the button stands
        // left of OK, so it comes just before OK rather than last.
        HWND before = ::GetWindow(ok, GW_HWNDPREV);
        ::SetWindowPos(m_hPreferencesButton, before ? before : HWND_TOP, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Cancel's rectangle is converted from screen to sheet coordinates, because MoveWindow places
    // a child relative to its parent's client area.
    if (cancel) {
        RECT cancelRect{};
        ::GetWindowRect(cancel, &cancelRect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&cancelRect), 2);
        ::ShowWindow(cancel, SW_HIDE);
        ::MoveWindow(ok, cancelRect.left, cancelRect.top, cancelRect.right - cancelRect.left,
                     cancelRect.bottom - cancelRect.top, TRUE);
    }
    return result;
}

BOOL CCaptureSettingsSheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The button was made by hand as a child of the sheet, so its click arrives here and not in a
    // page.
    if (LOWORD(wParam) == IDC_PREFERENCES && HIWORD(wParam) == BN_CLICKED) {
        CCapturePreferencesSheet preferences(Text(kPreferencesCaption), this, m_pCaptureDialog);
        preferences.DoModal();
        return TRUE;
    }
    return KLPropertySheet::OnCommand(wParam, lParam);
}

// Blocks until the sheet closes and returns its result. The sheet lives on the stack and owns its
// pages, so they go with it on return; the capture dialog must outlast the call.
INT_PTR RunCaptureSettings(CCaptureDialogLink* captureDialog)
{
    constexpr UINT kSettingsCaption = 33014;
    CCaptureSettingsSheet sheet(kSettingsCaption, captureDialog);
    return sheet.DoModal();
}
