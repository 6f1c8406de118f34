/*
 * Runs the capture panel: it sets up the capture manager and its preview, keeps the buttons in
 * line with the devices, and takes clips, sound, stills and sequences to numbered files. The
 * constructor creates the window and loads the templates; a posted message then sets up the
 * devices. Clips and sound start in StartCapture, stills and sequences in BeginFileCapture, and
 * their ends come together in StopCapture, which passes the file to CaptureCompleted and restarts
 * the preview. m_bCapturing guards these paths, because the code pumps messages while it works.
 * The settings sheet reaches the dialog through a small link object.
 */
#include "Win32/CapLib/Mode/CaptureModeDlg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/Com/Com.h"
#include "Platform/Outside/RecordingMixer/RecordingMixer.h"
#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Kernel/ModuleImage.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/CapTemplateEntry.h"
#include "Win32/CapLib/Core/CaptureDialogLink.h"
#include "Win32/CapLib/Core/CaptureDiskSpace.h"
#include "Win32/CapLib/Core/CaptureSettingsSheet.h"
#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/CapLib/Core/QORCaptureSettings.h"
#include "Win32/CapLib/Core/SequenceDlgs.h"
#include "Win32/Produce/Wizard/ProduceWizHost.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Preview/KeepAwake.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/EditingModes.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/DVTransportPanel.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/Utils/ModalPump.h"
#include "Win32/Utils/NumberedFileName.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"
#include "Win32/Utils/GraphEventMessage.h"

namespace {

// Strings of the language module.
constexpr UINT kMsgLowDiskStop = 2041;
constexpr UINT kCaptionVideoOnly = 4370;
constexpr UINT kCaptionAudioOnly = 4371;
constexpr UINT kMsgNoFileName = 32863;
constexpr UINT kSaveTitle = 33013;
// A capture template file that is damaged (one %s: the file).
constexpr UINT kDamagedTemplatesMessage = 35098;
// Takes four numbers in this order: frames taken, frames dropped, seconds, tenths. kProgressPlain
// takes only the last two, so the format has to be chosen by whether a frame counter exists.
constexpr UINT kProgressWithFrames = 33015;
constexpr UINT kStatusAudioCapture = 33016;
constexpr UINT kStatusSequence = 33017;
constexpr UINT kStatusDeviceFailed = 33018;
constexpr UINT kStatusVideoCapture = 33019;
constexpr UINT kMsgDirectShowError = 33020;
constexpr UINT kStatusCaptured = 33024;
constexpr UINT kMsgNotRenamed = 33025;
constexpr UINT kProgressPlain = 33032;
constexpr UINT kCaptionAdjustShow = 35000;
// Shown for E_INVALIDARG at the start of a capture, provided that the language module has this
// text.
constexpr UINT kMsgBadFormat = 35021;
constexpr UINT kCaptionStop = 61232;
constexpr UINT kMsgNothingCaptured = 61263;
constexpr UINT kNoAudioDevice = 61481;
// The DV panel's pause, sent before a capture goes to scene detection.
constexpr int kDVPauseCommand = 53409;
constexpr UINT kNoVideoDevice = 61482;
constexpr UINT kCaptionBoth = 61483;

constexpr EXECUTION_STATE kAwakeWhileOpen = 0x80000003; // continuous, display and system required
constexpr char kEncoderLog[] = "GoMotionMpegFilter.log";
// Same order as the rows of kAdjustments, since both index m_rcPlaceholders.
constexpr int kPlaceholders[4] = {1041, 1042, 1040, 1043};

// The three hooks are statics inside functions, made at first use, so they can be set at any point
// of start-up. An empty hook means the built-in behaviour.
CQORCaptureModeDlg::TickSource& TickHook()
{
    static CQORCaptureModeDlg::TickSource hook;
    return hook;
}

CQORCaptureModeDlg::SettingsSheetRunner& SheetHook()
{
    static CQORCaptureModeDlg::SettingsSheetRunner hook;
    return hook;
}

// When set, it receives the captured file in place of the editing view's library.
CQORCaptureModeDlg::LibraryHandOver& LibraryHook()
{
    static CQORCaptureModeDlg::LibraryHandOver hook;
    return hook;
}

// The file name part of a path.
CString FileNamePart(const CString& path)
{
    // ReverseFind gives -1 for a missing separator, so the larger result is the last separator of
    // either kind. In "C:/clips/a.avi" that is 8, and the name starts at 9; with -1 the whole path
    // is the name.
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The process-wide count of low-disk checks: the warning shows on three
// of every four.
int& WarningCounter()
{
    // Shared by all captures of the process, so the rhythm of the warnings runs on from one
    // capture to the next.
    static int counter = 0;
    return counter;
}

// Puts the name beside the program's own file: "/x/prog" gives "/x/" plus the name. If the program
// path has no slash, the bare name is returned, which is relative to the current folder.
CString ProgramFolderFile(const char* name)
{
    const std::string program = win::ProgramPath();
    const size_t slash = program.rfind('/');
    return CString((slash == std::string::npos ? std::string() : program.substr(0, slash + 1)).c_str()) + name;
}

// An empty path or a missing file is no error here, and a deletion that fails is not reported.
void DeleteFileQuietly(const CString& path)
{
    if (!path.IsEmpty() && FileExistsStr(path))
        ::DeleteFileA(path);
}

} // namespace

void CQORCaptureModeDlg::SetTickSource(TickSource source) { TickHook() = std::move(source); }
// Unlike the other hooks, this one is kept by the disk space code, which CheckDiskSpace and
// FreeBytes also go through.
void CQORCaptureModeDlg::SetFreeSpaceSource(FreeSpaceSource source) { SetCaptureFreeSpaceSource(std::move(source)); }
void CQORCaptureModeDlg::SetSettingsSheetRunner(SettingsSheetRunner runner) { SheetHook() = std::move(runner); }
void CQORCaptureModeDlg::SetLibraryHandOver(LibraryHandOver handOver) { LibraryHook() = std::move(handOver); }

namespace {

// What the capture settings sheet reaches of the dialog.
class CaptureModeLink final : public CCaptureDialogLink {
public:
    // Holds only a reference, so the link must not outlive the dialog.
    explicit CaptureModeLink(CQORCaptureModeDlg& dialog) : m_dialog(dialog) {}

    CWnd* GetDialogWindow() override { return &m_dialog; }
    QORCapture* GetCapture() override { return m_dialog.GetCapture(); }
    CCapTemplate* GetCapTemplate() override { return m_dialog.GetCapTemplate(); }
    QORSavedCapDevices* GetVideoDeviceList() override { return m_dialog.GetVideoDeviceList(); }
    QORSavedCapDevices* GetAudioDeviceList() override { return m_dialog.GetAudioDeviceList(); }
    HRESULT SelectVideoDeviceAt(int index) override { return m_dialog.SelectVideoDeviceAt(index); }
    HRESULT SelectAudioDeviceAt(int index) override { return m_dialog.SelectAudioDeviceAt(index); }
    void OnVideoCheck(bool on) override { m_dialog.OnVideoCheck(on); }
    void OnAudioCheck(bool on) override { m_dialog.OnAudioCheck(on); }
    void ChooseNoVideoDevice() override { m_dialog.ChooseNoVideoDevice(); }
    void ChooseNoAudioDevice() override { m_dialog.ChooseNoAudioDevice(); }
    int GetVideoState() override { return m_dialog.GetVideoState(); }
    int GetAudioState() override { return m_dialog.GetAudioState(); }
    void SetTransportPanel(int kind) override { m_dialog.SetTransportPanel(kind); }
    int GetTransportPanelState() override { return m_dialog.GetTransportPanelState(); }
    void SetRecordingMixer(IRecordingMixer* mixer) override { m_dialog.SetRecordingMixer(mixer); }
    // The leading :: matters here and in SetPreviewSize: without it the call would find this
    // member itself and recurse without end.
    void FillPreviewSizeCombo(CComboBox* combo, int* current) override { ::FillPreviewSizeCombo(combo, current); }
    void SetPreviewSize(int index) override { ::SetPreviewSize(index); }

private:
    CQORCaptureModeDlg& m_dialog;
};

} // namespace

// A hook that is set runs in place of the real sheet. The caption goes to the hook only.
void CQORCaptureModeDlg::RunSettingsSheet(const CString& caption)
{
    if (SheetHook()) {
        SheetHook()(*this, caption);
        return;
    }
    // Lives on the stack for the length of the call, so the sheet must be finished with it when
    // RunCaptureSettings returns.
    CaptureModeLink link(*this);
    RunCaptureSettings(&link);
}

// Milliseconds for the elapsed time and the time limit; both have to come from this one clock, or
// the differences taken between them mean nothing.
DWORD CQORCaptureModeDlg::Ticks() { return TickHook() ? TickHook()() : ::GetTickCount(); }

BOOL CQORCaptureModeDlg::FreeBytes(LPCSTR path, ULONGLONG* bytes) { return CaptureFreeBytes(path, bytes); }

// --- the dialog -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQORCaptureModeDlg, KLToolDialog)
    ON_COMMAND(CQORCaptureModeDlg::IDC_CAPTURE, OnCaptureButton)
    ON_COMMAND(CQORCaptureModeDlg::IDC_CAPTURE_BOTH, OnCaptureVideoAudio)
    ON_COMMAND(CQORCaptureModeDlg::IDC_CAPTURE_VIDEO, OnCaptureVideo)
    ON_COMMAND(CQORCaptureModeDlg::IDC_CAPTURE_AUDIO, OnCaptureAudio)
    ON_COMMAND(CQORCaptureModeDlg::IDC_STILL, OnStillCapture)
    ON_COMMAND(CQORCaptureModeDlg::IDC_STILL_TOOL, OnStillCapture)
    ON_COMMAND(CQORCaptureModeDlg::IDC_SEQUENCE, OnSequenceCapture)
    ON_COMMAND(CQORCaptureModeDlg::IDC_SEQUENCE_TOOL, OnSequenceCapture)
    ON_COMMAND(CQORCaptureModeDlg::IDC_VIDEO_CHECK, OnVideoCheckClicked)
    ON_COMMAND(CQORCaptureModeDlg::IDC_AUDIO_CHECK, OnAudioCheckClicked)
    ON_COMMAND(CQORCaptureModeDlg::IDC_SETTINGS_TOOL, OnSettings)
    ON_COMMAND(CQORCaptureModeDlg::IDC_SETTINGS, OnSettings)
    ON_COMMAND(CQORCaptureModeDlg::IDC_ADJUST, OnToggleAdjustments)
    ON_COMMAND(CQORCaptureModeDlg::IDC_ADJUST_DEFAULTS, OnAdjustDefaults)
    ON_COMMAND(CQORCaptureModeDlg::IDC_SPARE1, OnNothing)
    ON_COMMAND(CQORCaptureModeDlg::IDC_SPARE2, OnNothing)
    ON_COMMAND(CQORCaptureModeDlg::IDC_SPARE3, OnNothing)
    ON_WM_HSCROLL()
    ON_MESSAGE(kGraphEventMessage, OnGraphEvent)
    ON_MESSAGE(CQORCaptureModeDlg::kDelayedInit, OnDelayedInit)
    ON_MESSAGE(EditingMessage::kRebuildPlayers, OnPreviewRebuilt)
    ON_MESSAGE(DVPanelMessage::kDvnPlay, DVNPlay)
    ON_MESSAGE(DVPanelMessage::kDvnStop, DVNStop)
    ON_MESSAGE(DVPanelMessage::kDvnKill, DVNKill)
    ON_MESSAGE(DVPanelMessage::kDvnRestore, DVNRestore)
    ON_MESSAGE(DVPanelMessage::kTakeDVDevice, OnDVDeviceControl)
    ON_MESSAGE(DVPanelMessage::kDeviceGone, OnDVDriverEvent)
    ON_MESSAGE(DVPanelMessage::kDeviceLeaving, DetachDVPanel)
    ON_MESSAGE(DVPanelMessage::kDeviceBack, AttachDVPanel)
    ON_MESSAGE(DVPanelMessage::kLivePicture, OnDVCaptureEnable)
    ON_WM_DEVICECHANGE()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CQORCaptureModeDlg::CQORCaptureModeDlg(CWnd* view, CPreviewArea* preview, BOOL largeFonts, int entryFlag)
    : KLToolDialog(kBaseTemplate, view, kModeCommand, kMode), m_pPreview(preview), m_nEntryFlag(entryFlag)
{
    InitializeCriticalSection(&m_lock);
    CResourceSwitch language(kResourceLanguage);
    // Create runs OnInitDialog before it returns. The message posted there waits for a message
    // loop, so the template store made below is in place by the time OnDelayedInit hands it to the
    // capture manager.
    if (Create(largeFonts ? kLargeFontTemplate : kTemplate, view))
        ShowWindow(SW_SHOW);
    // The capture template store of the user's template folder.
    const CString templates = CShellServices::Get().GetStandardDirectory("TEMPLATE");
    // May end up null when memory is short; the template accessors below test for that and then
    // report no settings.
    m_pCapTemplate = new (std::nothrow) CCapTemplate(templates);
    if (m_pCapTemplate)
        m_pCapTemplate->Load();
    LoadLowDiskLevel();
}

CQORCaptureModeDlg::~CQORCaptureModeDlg()
{
    // Destroyed here while the object is still of this class, so that WM_DESTROY reaches OnDestroy
    // and its Cleanup. In the base class's destructor this message map would no longer apply.
    if (GetSafeHwnd())
        DestroyWindow();
    // Cleanup has already freed and nulled this if there was a window; the line serves the case
    // that the window was never created.
    delete m_pCapTemplate;
    if (m_pRecordingMixer)
        m_pRecordingMixer->Release();
    m_pRecordingMixer = nullptr;
    DeleteCriticalSection(&m_lock);
}

void CQORCaptureModeDlg::DoDataExchange(CDataExchange* pDX) { KLToolDialog::DoDataExchange(pDX); }

// Shares ownership of the mixer; null lets the present one go.
void CQORCaptureModeDlg::SetRecordingMixer(IRecordingMixer* mixer)
{
    // The new reference is taken before the old one is dropped: if the same mixer is set again and
    // only this dialog holds it, releasing first would destroy it.
    if (mixer)
        mixer->AddRef();
    if (m_pRecordingMixer)
        m_pRecordingMixer->Release();
    m_pRecordingMixer = mixer;
}

// Loads a string with the language module switched in for the length of the call. A string that
// cannot be loaded comes back empty.
CString CQORCaptureModeDlg::Text(UINT id) const
{
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.LoadString(id);
    return text;
}

// The status line belongs to the preview area, so the text is dropped if that has no window.
// Callers clear the line with a single blank.
void CQORCaptureModeDlg::SetStatus(LPCSTR text)
{
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->SetStatusText(text);
}

void CQORCaptureModeDlg::EnableItem(int id, BOOL enable) { EnableDlgItem(id, enable); }

void CQORCaptureModeDlg::ShowItem(int id, int show) { ShowDlgItem(id, show); }

void CQORCaptureModeDlg::SetItemText(int id, LPCSTR text)
{
    if (HWND item = ::GetDlgItem(GetSafeHwnd(), id))
        ::SetWindowTextA(item, text);
}

// Null when the parent is not an editing view; callers then skip the hand-over to it.
CSBView* CQORCaptureModeDlg::View() const { return dynamic_cast<CSBView*>(m_pParent); }

CCapVideoSettings* CQORCaptureModeDlg::CurrentVideoSettings() const
{
    return m_pCapTemplate ? m_pCapTemplate->GetVideoSettings() : nullptr;
}

CCapAudioSettings* CQORCaptureModeDlg::CurrentAudioSettings() const
{
    return m_pCapTemplate ? m_pCapTemplate->GetAudioSettings() : nullptr;
}

// A current video template of entry type 5 takes no image sequence.
bool CQORCaptureModeDlg::CurrentVideoEntryIsSequenceRefused() const
{
    const CCapTemplateEntry* entry = m_pCapTemplate ? m_pCapTemplate->GetCurrentVideo() : nullptr;
    return entry && entry->m_nType == 5;
}

// False also when there is no store or no current video settings, and PrepareCaptureFileName then
// picks the capture file name and not ".mpg".
bool CQORCaptureModeDlg::CurrentVideoSettingsAreMpeg() const
{
    const CCapVideoSettings* settings = CurrentVideoSettings();
    return settings && !settings->IsAviKind();
}

// Read at construction and again at each StartCapture, so a level changed in between holds for the
// next capture.
void CQORCaptureModeDlg::LoadLowDiskLevel() { m_nLowDiskLevel = ReadLowDiskLevel(); }

// Brings the panel up with its controls off and leaves the slow device work to kDelayedInit, so
// the window can appear first.
BOOL CQORCaptureModeDlg::OnInitDialog()
{
    KLToolDialog::OnInitDialog();
    CWaitCursor wait;
    DisableControlsWhileCapturing();
    for (int id : {IDC_CAPTURE, IDC_CAPTURE_BOTH, IDC_DETECT_SCENES, IDC_CAPTURE_VIDEO, IDC_CAPTURE_AUDIO})
        EnableItem(id, FALSE);
    ShowItem(IDC_ADJUST_DEFAULTS, SW_HIDE);
    ShowItem(IDC_SPARE1, SW_HIDE);
    // Records where the slider placeholders stand, in the dialog's client coordinates, which
    // MoveWindow needs later. The rectangle is mapped as two points, its top left and bottom right
    // corners.
    for (int i = 0; i < 4; ++i) {
        if (HWND placeholder = ::GetDlgItem(GetSafeHwnd(), kPlaceholders[i])) {
            RECT rect{};
            ::GetWindowRect(placeholder, &rect);
            ::MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&rect), 2);
            m_rcPlaceholders[i] = rect;
        }
    }
    SetModeTitle();
    SetItemText(IDC_ADJUST, Text(kCaptionAdjustShow));
    PostMessage(kDelayedInit, 0, 0);
    // Holds for as long as the panel is open, capture or not; OnDestroy takes it back.
    SafeSetThreadExecutionState(kAwakeWhileOpen);
    return TRUE;
}

// Sets up the capture manager once. The order matters: the template store, the folder and the
// windows are given to it before SelectDevice, and the controls are refreshed from the chosen
// device before the preview starts.
LRESULT CQORCaptureModeDlg::OnDelayedInit(WPARAM, LPARAM)
{
    CWaitCursor wait;
    // A repeated message must not make a second manager; it only does the closing steps below.
    if (!m_pCapture) {
        m_pCapture = new (std::nothrow) QORCapture;
        if (!m_pCapture)
            return 0;
        const HWND videoWindow = m_pPreview ? m_pPreview->GetVideoPlayerHwnd() : nullptr;
        const CRect rect = m_pPreview ? m_pPreview->GetVideoRect() : CRect();
        // On failure the manager object is kept but gets no devices and no preview. The capture
        // buttons go off, while the panel can still be closed, since OK and Cancel are enabled
        // further down.
        if (FAILED(m_pCapture->Init(kCaptureKey, videoWindow, &rect))) {
            DisableControlsWhileCapturing();
            for (int id : {IDC_CAPTURE, IDC_CAPTURE_BOTH, IDC_CAPTURE_VIDEO, IDC_CAPTURE_AUDIO})
                EnableItem(id, FALSE);
        } else {
            m_pCapture->SetCaptureTemplate(m_pCapTemplate);
            QORCaptureSettings& settings = m_pCapture->GetSettings();
            if (settings.m_strPath.IsEmpty())
                settings.m_strPath = DefaultCaptureFolder();
            m_pCapture->SetDeviceWindow(this);
            // From here on the graph's events arrive as kGraphEventMessage and are handled in
            // OnGraphEvent.
            m_pCapture->SetNotifyWindow(GetSafeHwnd(), kGraphEventMessage);
            m_pCapture->SelectDevice();
            PumpModalMessages(AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr, TRUE);
            UpdateVideoControls();
            UpdateAudioControls();
            UpdateAdjustButton();
            // Tested after UpdateVideoControls, which can change the transport panel. With the DV
            // panel open the preview is not started here.
            if (m_nTransportPanel != kDVTransport) {
                TRACE("CQORCaptureModeDlg::OnDelayedInit -- sp\n");
                m_pCapture->StartPreview();
            }
            // Comes after StartPreview, because the main button, still and sequence are offered
            // only when the manager reports preview mode.
            UpdateCaptureButtons();
        }
    }
    for (int id : {IDOK, IDCANCEL, IDC_SPARE2, IDC_SPARE3, IDC_SPARE1})
        EnableItem(id, TRUE);
    // The controls disabled while the devices were set up took the
    // keyboard focus with them: the active panel gives it to its first
    // control again, so that the keyboard works the panel at once.
    const HWND focus = ::GetFocus();
    if (::GetActiveWindow() == m_hWnd &&
        (!focus || focus == m_hWnd || (::IsChild(m_hWnd, focus) && !::IsWindowEnabled(focus))))
        if (CWnd* first = GetNextDlgTabItem(nullptr))
            GotoDlgCtrl(first);
    // The preview area named itself as the mode opened; the panel's title
    // is the one to show.
    SetModeTitle();
    // Left to the end, so the message boxes come up over a panel that is ready.
    TellDamagedTemplates();
    return 0;
}

// Shows one box per damaged file, and does nothing without a template store.
void CQORCaptureModeDlg::TellDamagedTemplates()
{
    if (!m_pCapTemplate)
        return;
    for (const std::u16string& path : m_pCapTemplate->TakeDamagedFiles()) {
        CString text;
        text.Format(Text(kDamagedTemplatesMessage), win::PathFromUtf16(path).c_str());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}

void CQORCaptureModeDlg::SetModeTitle()
{
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->SetTitle(Text(kModeCommand));
}

// --- the controls -----------------------------------------------------------------

// What the panel shows of one stream: the device's name (or the text of
// having none), its check box as the manager's state says, and the
// capture buttons that need it off while it has no device.
struct CQORCaptureModeDlg::StreamFace {
    // Hands out a string that the caller has to free with CoTaskMemFree.
    HRESULT (QORCapture::*name)(WCHAR**);
    // Gives 1 for a stream that is on, 0 for one with a device but switched off, and -1 for none.
    HRESULT (QORCapture::*state)(int*);
    UINT noDevice;
    int nameText;
    int check;
    int captureButton;
};

// Draws one stream's name, check box and buttons from the manager and returns the state it found,
// which the callers store. If the manager is missing or its call fails, the state counts as -1, as
// if there were no device.
int CQORCaptureModeDlg::ShowStream(const StreamFace& face, bool noneChosen)
{
    CString name;
    WCHAR* wide = nullptr;
    if (!noneChosen && m_pCapture && SUCCEEDED((m_pCapture->*face.name)(&wide)) && wide) {
        // The conversion may write 128 bytes at most, so the last of the 129 zeroed bytes stays
        // zero and the text is terminated even when a long name is cut.
        char narrow[129] = {};
        WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 128, nullptr, nullptr);
        name = narrow;
        CoTaskMemFree(wide);
    } else {
        name = Text(face.noDevice);
    }
    SetItemText(face.nameText, name);
    int state = -1;
    if (!m_pCapture || FAILED((m_pCapture->*face.state)(&state)))
        state = -1;
    // Without this device neither its own button nor the combined capture nor scene detection can
    // work. They are only switched off here; UpdateCaptureButtons switches buttons on again.
    if (state == -1)
        for (int id : {face.captureButton, IDC_CAPTURE_BOTH, IDC_DETECT_SCENES})
            EnableItem(id, FALSE);
    if (state == 1) {
        EnableItem(face.nameText, TRUE);
        EnableItem(face.check, TRUE);
        CheckDlgButton(face.check, BST_CHECKED);
        return state;
    }
    CheckDlgButton(face.check, BST_UNCHECKED);
    // State 0 leaves the box enabled but unchecked, so the user can switch the stream on; with -1
    // there is nothing to switch.
    EnableItem(face.check, state != -1);
    EnableItem(face.nameText, FALSE);
    return state;
}

// Rereads the video state into m_nVideoState and returns whether there is a video device at all,
// on or off.
bool CQORCaptureModeDlg::UpdateVideoControls()
{
    static const StreamFace video{&QORCapture::GetVideoDeviceName, &QORCapture::GetVideoState, kNoVideoDevice,
                                  IDC_VIDEO_NAME, IDC_VIDEO_CHECK, IDC_CAPTURE_VIDEO};
    m_nVideoState = ShowStream(video, m_bNoVideoChosen);
    // The DV transport makes no sense without a running video stream, so it is closed with it.
    if (m_nVideoState != 1 && m_nTransportPanel == kDVTransport)
        SetTransportPanel(0);
    return m_nVideoState != -1;
}

// Rereads the audio state and keeps the CD panel in step: open when sound is on and the settings
// ask for CD control, closed when sound is not on.
bool CQORCaptureModeDlg::UpdateAudioControls()
{
    static const StreamFace audio{&QORCapture::GetAudioDeviceName, &QORCapture::GetAudioState, kNoAudioDevice,
                                  IDC_AUDIO_NAME, IDC_AUDIO_CHECK, IDC_CAPTURE_AUDIO};
    m_nAudioState = ShowStream(audio, m_bNoAudioChosen);
    if (m_nAudioState == 1) {
        // m_pCapture needs no test here: ShowStream cannot return 1 without it.
        if (m_pCapture->GetSettings().m_bCDControl && m_nTransportPanel != kCDTransport)
            SetTransportPanel(2);
    } else if (m_nTransportPanel == kCDTransport) {
        SetTransportPanel(0);
    }
    return m_nAudioState != -1;
}

// Decides which captures are offered from m_nVideoState, m_nAudioState, the kind of device and the
// graph's mode. Call it after the two Update functions above, which refresh those states.
void CQORCaptureModeDlg::UpdateCaptureButtons()
{
    // A device that stopped working in the preview offers no capture until
    // it runs again or is chosen again; the status line says why meanwhile.
    const bool failed = PreviewFailed();
    // Acts only on a change, so that repeated calls do not wipe other text, such as the name of
    // the captured file, from the status line.
    if (failed != m_bFailureShown) {
        SetStatus(failed ? static_cast<LPCSTR>(Text(kStatusDeviceFailed)) : " ");
        m_bFailureShown = failed;
    }
    if (failed) {
        for (int id : {IDC_CAPTURE, IDC_CAPTURE_BOTH, IDC_CAPTURE_VIDEO, IDC_CAPTURE_AUDIO, IDC_STILL, IDC_SEQUENCE,
                       IDC_DETECT_SCENES})
            EnableItem(id, FALSE);
        // Kept on although capture is not offered, so the user can choose another device.
        EnableItem(IDC_SETTINGS, TRUE);
        return;
    }
    const bool dv = m_pCapture && m_pCapture->IsDVDevice();
    // A DV device offers the combined capture as far as m_bCaptureAllowed permits, whatever the
    // audio state, and no capture of video alone.
    if (m_nVideoState == 1 && dv) {
        EnableItem(IDC_CAPTURE_BOTH, m_bCaptureAllowed);
        EnableItem(IDC_CAPTURE_VIDEO, FALSE);
    } else {
        EnableItem(IDC_CAPTURE_BOTH, m_nVideoState == 1 && m_nAudioState == 1);
        EnableItem(IDC_CAPTURE_VIDEO, m_nVideoState == 1);
    }
    EnableItem(IDC_DETECT_SCENES, m_nVideoState == 1);
    EnableItem(IDC_CAPTURE_AUDIO, m_nAudioState == 1);
    EnableItem(IDC_SETTINGS, TRUE);
    if (m_nVideoState == 1) {
        SetItemText(IDC_CAPTURE, Text(m_nAudioState == 1 ? kCaptionBoth : kCaptionVideoOnly));
        // Stays Empty without a manager, which takes the branch that switches the buttons off.
        CaptureGraphMode mode = CaptureGraphMode::Empty;
        if (m_pCapture)
            m_pCapture->GetMode(&mode);
        if (mode == CaptureGraphMode::Preview) {
            EnableItem(IDC_CAPTURE, TRUE);
            if (dv) {
                EnableItem(IDC_SEQUENCE, m_bCaptureAllowed);
                EnableItem(IDC_STILL, m_bCaptureAllowed);
            } else {
                // For devices other than DV the template decides about sequences; a still is
                // possible in any case.
                EnableItem(IDC_SEQUENCE, !CurrentVideoEntryIsSequenceRefused());
                EnableItem(IDC_STILL, TRUE);
            }
        } else {
            for (int id : {IDC_CAPTURE, IDC_SEQUENCE, IDC_STILL})
                EnableItem(id, FALSE);
        }
        return;
    }
    // With video off or absent, sound alone can still be captured; sequence and still both need a
    // picture.
    if (m_nAudioState == 1) {
        SetItemText(IDC_CAPTURE, Text(kCaptionAudioOnly));
        EnableItem(IDC_CAPTURE, TRUE);
    } else {
        EnableItem(IDC_CAPTURE, FALSE);
    }
    EnableItem(IDC_SEQUENCE, FALSE);
    EnableItem(IDC_STILL, FALSE);
}

// The capture buttons are not in this list, because the one that started the capture stays on as
// the stop button. StopCapture brings these controls back.
void CQORCaptureModeDlg::DisableControlsWhileCapturing()
{
    for (int id : {IDC_SEQUENCE, IDC_STILL, IDC_SPARE2, IDC_SETTINGS, IDC_AUDIO_CHECK, IDC_VIDEO_CHECK, IDOK,
                   IDCANCEL, IDC_ADJUST, IDC_SPARE1})
        EnableItem(id, FALSE);
}

void CQORCaptureModeDlg::OnVideoCheckClicked() { OnVideoCheck(IsDlgButtonChecked(IDC_VIDEO_CHECK) == BST_CHECKED); }

void CQORCaptureModeDlg::OnAudioCheckClicked() { OnAudioCheck(IsDlgButtonChecked(IDC_AUDIO_CHECK) == BST_CHECKED); }

void CQORCaptureModeDlg::ChooseNoVideoDevice()
{
    // Set before the call: OnVideoCheck clears the flag only when it switches the stream on, so it
    // survives and ShowStream shows the text for no device.
    m_bNoVideoChosen = true;
    OnVideoCheck(false);
}

void CQORCaptureModeDlg::ChooseNoAudioDevice()
{
    m_bNoAudioChosen = true;
    OnAudioCheck(false);
}

// Switches the video stream on or off by stopping the preview, setting the state and having the
// manager select its devices again. Ignored during a capture.
void CQORCaptureModeDlg::OnVideoCheck(bool on)
{
    if (!m_pCapture || m_bCapturing)
        return;
    if (on)
        m_bNoVideoChosen = false;
    CWaitCursor wait;
    m_pCapture->StopPreview();
    // Only what was asked for: UpdateVideoControls below replaces it with what the manager then
    // reports, which can be -1.
    m_nVideoState = on ? 1 : 0;
    m_pCapture->SetVideoState(m_nVideoState);
    m_pCapture->SelectDevice();
    PumpModalMessages(AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr, TRUE);
    UpdateVideoControls();
    UpdateAudioControls();
    UpdateCaptureButtons();
    if (m_nTransportPanel != kDVTransport) {
        TRACE("CQORCaptureModeDlg::OnVideoCheck -- sp\n");
        m_pCapture->StartPreview();
    }
    UpdateAdjustButton();
}

// Does for sound what OnVideoCheck does for video. The CD panel opens or closes with the stream,
// through UpdateAudioControls.
void CQORCaptureModeDlg::OnAudioCheck(bool on)
{
    if (!m_pCapture || m_bCapturing)
        return;
    if (on)
        m_bNoAudioChosen = false;
    CWaitCursor wait;
    m_pCapture->StopPreview();
    m_nAudioState = on ? 1 : 0;
    m_pCapture->SetAudioState(m_nAudioState);
    UpdateAudioControls();
    m_pCapture->SelectDevice();
    PumpModalMessages(AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr, TRUE);
    UpdateCaptureButtons();
    if (m_nTransportPanel != kDVTransport) {
        TRACE("CQORCaptureModeDlg::OnAudioCheck -- sp\n");
        m_pCapture->StartPreview();
    }
    UpdateAdjustButton();
}

// Handles the spare buttons without effect, so their commands are not routed any further.
void CQORCaptureModeDlg::OnNothing() {}

// --- starting and stopping ------------------------------------------------------------

bool CQORCaptureModeDlg::PrepareCaptureFileName(bool still, bool sequence)
{
    QORCaptureSettings& settings = m_pCapture->GetSettings();
    // A reference into the settings, so the added slash stays there: "C:/clips" is "C:/clips/"
    // from now on. An empty path gets no slash.
    CString& path = settings.m_strPath;
    if (!path.IsEmpty() && !IsSeparator(path[path.GetLength() - 1]))
        path += '/';
    // The base name is a name, not a path: a separator in it would point
    // into a folder that does not exist.
    CString base = settings.m_strFileName;
    // A base name "a/b" becomes "a_b", and with the underscore added below "a_b_", to which the
    // number is then joined.
    for (int i = 0; i < base.GetLength(); ++i)
        if (IsSeparator(base[i]))
            base.SetAt(i, '_');
    base += "_";
    // Asked of the manager and not taken from m_nVideoState, because CaptureStreams may have set
    // other streams for this capture alone.
    int videoState = -1;
    m_pCapture->GetVideoState(&videoState);
    CString name;
    if (videoState == 1) {
        if (still) {
            // The order of the cases counts: a still takes its extension from the image type, a
            // sequence uses the capture file name even under an MPEG template, and only a clip
            // with MPEG settings gets ".mpg".
            name = MakeNumberedImageFileName(path, base, settings.m_strImageType);
        } else if (sequence || !m_pCapTemplate || !CurrentVideoSettingsAreMpeg()) {
            name = MakeNumberedCaptureFileName(path, base, FALSE);
        } else {
            int counter = 0;
            name = MakeNumberedFileName(path, base, ".mpg", counter, FALSE);
        }
    } else {
        name = MakeNumberedAudioFileName(path, base, FALSE);
    }
    m_strCaptureFile = name;
    // An empty name means that none could be made; the user is told here, so callers only have to
    // stop.
    if (name.IsEmpty()) {
        CResourceSwitch language(kResourceLanguage);
        ShowResourceMessage(kMsgNoFileName);
        return false;
    }
    return true;
}

bool CQORCaptureModeDlg::PreviewFailed() const { return m_pCapture && m_pCapture->HasPreviewFailed(); }

// One button for both ends: a click during a capture stops it. Otherwise the streams are captured
// as they are currently switched on.
void CQORCaptureModeDlg::OnCaptureButton()
{
    if (m_bCapturing) {
        StopCapture(kStopNormal);
        return;
    }
    if (!m_pCapture || PreviewFailed())
        return;
    m_nStartingControl = IDC_CAPTURE;
    StartCapture();
}

// Starts a capture with the given streams whatever the check boxes say. Only the manager's states
// are set; m_nVideoState and m_nAudioState keep the user's choice, from which StopCapture restores
// the manager when the entry flag is 1.
void CQORCaptureModeDlg::CaptureStreams(int control, int video, int audio)
{
    if (m_bCapturing) {
        StopCapture(kStopNormal);
        return;
    }
    if (!m_pCapture || PreviewFailed())
        return;
    m_pCapture->StopPreview();
    m_pCapture->SetVideoState(video);
    m_pCapture->SetAudioState(audio);
    m_nStartingControl = control;
    StartCapture();
}

void CQORCaptureModeDlg::OnCaptureVideoAudio() { CaptureStreams(IDC_CAPTURE_BOTH, 1, 1); }
void CQORCaptureModeDlg::OnCaptureVideo() { CaptureStreams(IDC_CAPTURE_VIDEO, 1, 0); }
void CQORCaptureModeDlg::OnCaptureAudio() { CaptureStreams(IDC_CAPTURE_AUDIO, 0, 1); }

// Starts a clip or sound capture with the streams set in the manager; m_nStartingControl must
// already name the button pressed. Each failure leaves through StopCapture(kStopFailed), which
// puts the panel back, restarts the preview and deletes a file already made.
void CQORCaptureModeDlg::StartCapture()
{
    TRACE("CQORCaptureModeDlg::StartCapture\n");
    CWaitCursor wait;
    // Set before anything can fail, so that the whole start counts as a capture and StopCapture
    // undoes it.
    m_bCapturing = true;
    m_pCapture->StopPreview();
    CString caption;
    GetDlgItemText(m_nStartingControl, caption);
    // Kept because the button's text becomes the stop caption; StopCapture writes it back.
    m_strSavedCaption = caption;
    // Sends mouse clicks to this dialog even when they fall outside it, so OnLButtonDown can end
    // the capture.
    SetCapture();
    if (QKLCDCtrlPanel* cd = CDPanel())
        cd->SetBusy(true);
    LoadLowDiskLevel();
    if (!PrepareCaptureFileName(false, false)) {
        StopCapture(kStopFailed);
        return;
    }
    if (FAILED(m_pCapture->SetupCaptureFile(m_strCaptureFile, CurrentVideoSettings(), CurrentAudioSettings()))) {
        StopCapture(kStopFailed);
        return;
    }
    int videoState = -1;
    m_pCapture->GetVideoState(&videoState);
    // The counter is a help, not a condition: without it, or for sound alone, the capture goes on
    // and the progress shows the time only.
    if (videoState == 1 && FAILED(m_pCapture->CreateDroppedFrameCounter(&m_pDroppedFrames)))
        m_pDroppedFrames = nullptr;
    m_pCapture->SetCaptureStartWindow(m_pPreview);
    HRESULT hr = m_pCapture->StartCapture(true);
    if (FAILED(hr)) {
        // A format that is refused gets its own text if the language module has one, and otherwise
        // the general DirectShow message. E_ABORT gets no message.
        if (hr == E_INVALIDARG && !Text(kMsgBadFormat).IsEmpty()) {
            CResourceSwitch language(kResourceLanguage);
            ShowResourceMessage(kMsgBadFormat);
        } else if (hr != E_ABORT) {
            CResourceSwitch language(kResourceLanguage);
            ShowDirectShowError(kMsgDirectShowError, hr);
        }
        StopCapture(kStopFailed);
        return;
    }
    // Taken after the start has succeeded, so the time the devices need to start does not count as
    // captured time.
    m_dwStartTime = Ticks();
    const QORCaptureSettings& settings = m_pCapture->GetSettings();
    // The limit is the length of the clip: it counts from the capture
    // stream's first frame, which comes after the devices have settled.
    if (settings.m_bTimeLimit)
        m_dwDeadline =
            m_dwStartTime + m_pCapture->CaptureStreamWait() + static_cast<DWORD>(settings.m_nLimitSeconds) * 1000;
    // Each tick leads to OnProgressTick, which checks the time limit and the disk space; without
    // this timer neither would end the capture.
    SetTimer(kProgressTimer, kProgressMilliseconds, nullptr);
    DisableControlsWhileCapturing();
    FocusItem(m_nStartingControl);
    SetItemText(m_nStartingControl, Text(kCaptionStop));
    // Leaves the pressed button as the only one of the three that still works, now as the stop
    // button.
    for (int id : {IDC_CAPTURE_BOTH, IDC_CAPTURE_VIDEO, IDC_CAPTURE_AUDIO})
        if (id != m_nStartingControl)
            EnableItem(id, FALSE);
    CString status;
    status.Format(Text(videoState == 1 ? kStatusVideoCapture : kStatusAudioCapture),
                  static_cast<LPCSTR>(FileNamePart(m_strCaptureFile)));
    SetStatus(status);
    // Has to match the counter's presence, because OnProgressTick passes four numbers with it and
    // two without it.
    m_strProgressFormat = Text(m_pDroppedFrames ? kProgressWithFrames : kProgressPlain);
    LockDVPanelForCapture(true);
    EnableItem(IDCANCEL, FALSE);
    TRACE("CQORCaptureModeDlg::StartCapture finished\n");
}

// The still and the sequence: a click while one runs stops it; else the
// preview stops, the button keeps its caption for the end, and the file is
// named. False when nothing is to be taken; `path` is then untouched.
bool CQORCaptureModeDlg::BeginFileCapture(int control, bool still, std::u16string& path)
{
    // m_bCapturing is also set while a sequence's dialogs are up, so a second command stops rather
    // than starts another.
    if (m_bCapturing) {
        StopCapture(kStopNormal);
        return false;
    }
    if (!m_pCapture || PreviewFailed())
        return false;
    m_bCapturing = true;
    m_pCapture->StopPreview();
    m_nStartingControl = control;
    CString caption;
    GetDlgItemText(control, caption);
    m_strSavedCaption = caption;
    // Taken for the still only; a sequence goes on to modal dialogs, which need the mouse
    // themselves.
    if (still)
        SetCapture();
    if (!PrepareCaptureFileName(still, !still)) {
        StopCapture(kStopFailed);
        return false;
    }
    LockDVPanelForCapture(true);
    // The name whole, however deep its folder.
    path = win::PathToUtf16(static_cast<LPCSTR>(m_strCaptureFile));
    return true;
}

void CQORCaptureModeDlg::FocusItem(int id)
{
    if (HWND item = ::GetDlgItem(GetSafeHwnd(), id))
        ::SetFocus(item);
}

// Takes one picture within the call, so the end follows straight after the result. Either failure
// reason makes CaptureCompleted delete what was left of the file.
void CQORCaptureModeDlg::OnStillCapture()
{
    CWaitCursor wait;
    std::u16string wide;
    if (!BeginFileCapture(IDC_STILL, true, wide))
        return;
    const HRESULT hr = m_pCapture->StillImageCapture(wide.c_str());
    if (FAILED(hr)) {
        StopCapture(hr == E_ABORT ? kStopFailed : kStopError);
        return;
    }
    StopCapture(kStopNormal);
    FocusItem(IDC_STILL);
}

// Sets the sequence up, asks for its settings and then runs the timed or the manual dialog, whose
// result decides whether the file is kept.
void CQORCaptureModeDlg::OnSequenceCapture()
{
    CWaitCursor wait;
    std::u16string wide;
    if (!BeginFileCapture(IDC_SEQUENCE, false, wide))
        return;
    if (FAILED(m_pCapture->SetupSequenceCapture(wide.c_str()))) {
        // The sequence is taken down before StopCapture, which goes on to select the devices and
        // start the preview again.
        m_pCapture->StopSequenceCapture();
        StopCapture(kStopFailed);
        return;
    }
    SetStatus(Text(kStatusSequence));
    // Stands if the settings dialog is cancelled, so that no frames having been taken ends as a
    // failure and the file is deleted.
    int result = IDCANCEL;
    CQORSequenceSettingsDlg settings(kCaptureKey, m_pCapture, this);
    if (settings.DoModal() == IDOK) {
        DisableControlsWhileCapturing();
        EnableItem(IDC_CAPTURE_BOTH, FALSE);
        // Type 0 takes pictures by itself at the interval; any other type waits for the user.
        if (settings.m_nSequenceType == 0) {
            CQORSeqTimedDlg timed(static_cast<int>(settings.m_nInterval), m_pCapture, this);
            result = static_cast<int>(timed.DoModal());
        } else {
            CQORSeqManualDlg manual(m_pCapture, this);
            result = static_cast<int>(manual.DoModal());
        }
        EnableItem(IDC_CAPTURE_BOTH, TRUE);
        EnableItem(IDC_DETECT_SCENES, TRUE);
    }
    m_pCapture->StopSequenceCapture();
    // kStopSequence keeps the file and tells StopCapture to leave out the stop of a running clip,
    // which a sequence does not have.
    StopCapture(result == IDOK ? kStopSequence : kStopFailed);
    FocusItem(IDC_SEQUENCE);
}

void CQORCaptureModeDlg::OnTimer(UINT_PTR id)
{
    if (id == kProgressTimer && m_bCapturing) {
        OnProgressTick();
        return;
    }
    // Works once and then removes itself. If a new capture has begun meanwhile, its status text is
    // left alone.
    if (id == kClearStatusTimer) {
        if (!m_bCapturing)
            SetStatus(" ");
        KillTimer(kClearStatusTimer);
    }
    KLToolDialog::OnTimer(id);
}

// Ends the capture at the time limit or when the disk runs low, and otherwise writes the progress
// to the status line. The tests that can stop the capture return at once, since StopCapture has
// then already reset the panel.
void CQORCaptureModeDlg::OnProgressTick()
{
    // The graph's error stopped the capture and its message is up: the
    // capture ends when the message is answered, with what it counted.
    if (!m_pCapture->IsCaptureRunning())
        return;
    const DWORD now = Ticks();
    // The signed difference keeps working when the tick count wraps: with a deadline of 0xFFFFFFF0
    // and now at 0x10 it is 32, so the limit is reached, where a plain comparison would say it is
    // not.
    if (m_pCapture->GetSettings().m_bTimeLimit && static_cast<LONG>(now - m_dwDeadline) >= 0) {
        StopCapture(kStopNormal);
        return;
    }
    const DWORD elapsed = now - m_dwStartTime;
    const int seconds = static_cast<int>(elapsed / 1000);
    // The tenths are what is left after whole seconds: 12345 ms gives 12 seconds and 123 - 120 = 3
    // tenths.
    const int tenths = static_cast<int>(elapsed / 100) - seconds * 10;
    CString text;
    if (!m_pDroppedFrames) {
        text.Format(m_strProgressFormat, seconds, tenths);
        LocalizeDecimalPointStr(text);
    } else {
        long taken = 0, dropped = 0;
        // If either count cannot be read, the text stays empty for this tick rather than showing
        // wrong numbers.
        if (SUCCEEDED(m_pDroppedFrames->GetNumNotDropped(&taken)) &&
            SUCCEEDED(m_pDroppedFrames->GetNumDropped(&dropped)) && !m_strProgressFormat.IsEmpty())
            text.Format(m_strProgressFormat, static_cast<int>(taken), static_cast<int>(dropped), seconds, tenths);
    }
    // May also replace the progress text with a low disk warning while the capture goes on.
    if (FAILED(CheckDiskSpace(text))) {
        // A disk that is full, not only low, is said as such.
        const CString folder = m_pCapture->GetSettings().m_strPath;
        // Asked before the stop, because CaptureCompleted can move the file to another disk and so
        // change the free space. The messages come after the stop, so the capture does not run on
        // behind an open box.
        const bool full = IsCaptureDiskFull(folder);
        StopCapture(kStopNormal);
        if (full) {
            ShowCaptureDiskFull(folder);
            return;
        }
        CResourceSwitch language(kResourceLanguage);
        ShowResourceMessage(kMsgLowDiskStop);
        return;
    }
    SetStatus(text);
}

// Returns the check's result, where a failure means stop. Without a manager it returns 1, which is
// a success code, so nothing is stopped.
HRESULT CQORCaptureModeDlg::CheckDiskSpace(CString& text)
{
    if (!m_pCapture)
        return 1;
    CString warning;
    const HRESULT hr = CheckCaptureDiskSpace(m_pCapture->GetSettings().m_strPath, m_nLowDiskLevel, &warning);
    if (!warning.IsEmpty()) {
        // Warnings give way to the progress on every fourth check: count 0 shows the progress, 1
        // to 3 the warning, 4 the progress again. The count moves only when there is a warning.
        if (WarningCounter() % 4 != 0)
            text = warning;
        ++WarningCounter();
    }
    return hr;
}

// Lets the manager handle the graph's event and acts on its verdict: a failure during a capture
// ends it, and E_ACCESSDENIED counts as a normal end. Outside a capture the buttons are refreshed,
// which is how a failed preview device shows up.
LRESULT CQORCaptureModeDlg::OnGraphEvent(WPARAM, LPARAM lParam)
{
    if (!m_pCapture)
        return 0;
    const HRESULT hr = m_pCapture->HandleGraphEvent(lParam);
    if (FAILED(hr) && m_bCapturing)
        StopCapture(hr == E_ACCESSDENIED ? kStopNormal : kStopError);
    else if (!m_bCapturing)
        UpdateCaptureButtons();
    return 0;
}

// The common end of the capture kinds, given why it ends. It counts the frames, stops the graph,
// restores button and streams, deals with the file and then brings the preview back. It pumps
// messages several times, so the order of the steps protects against clicks and timers arriving in
// between.
void CQORCaptureModeDlg::StopCapture(int reason)
{
    TRACE("CQORCaptureModeDlg::StopCapture\n");
    CWaitCursor wait;
    const HWND mainWindow = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
    // Cleared before the first pump, so that a key, click or timer tick handled there does not
    // stop the capture a second time.
    m_bCapturing = false;
    EnableItem(IDCANCEL, TRUE);
    // Off until UpdateCaptureButtons below, so a click on it that is still waiting cannot start a
    // new capture halfway through.
    EnableItem(m_nStartingControl, FALSE);
    PumpModalMessages(mainWindow, TRUE);
    long taken = 0;
    // Read while the counter still exists and before the graph stops. Failed starts and sequences
    // are not counted.
    const bool counted = m_pDroppedFrames && (reason == kStopNormal || reason == kStopError) &&
                         SUCCEEDED(m_pDroppedFrames->GetNumNotDropped(&taken));
    // The streams of this capture: an error keeps what was taken, the sound
    // too when no frame came.
    int audioState = -1;
    m_pCapture->GetAudioState(&audioState);
    // -1 says that nothing was counted, as distinct from 0, no frames.
    m_nFramesAtStop = counted ? taken : -1;
    if (QKLCDCtrlPanel* cd = CDPanel())
        cd->SetBusy(false);
    if (!m_strSavedCaption.IsEmpty()) {
        SetItemText(m_nStartingControl, m_strSavedCaption);
        m_strSavedCaption.Empty();
    }
    // A sequence has been stopped by its caller and has neither the progress timer nor a frame
    // counter.
    if (reason != kStopSequence) {
        m_pCapture->StopCapture();
        if (CurrentVideoSettingsAreMpeg())
            DeleteFileQuietly(ProgramFolderFile(kEncoderLog));
        KillTimer(kProgressTimer);
        if (m_pDroppedFrames) {
            // A counted zero turns the end into kStopNothingTaken and the file is deleted. The
            // exception is an error with sound on: with reason kStopError, taken 0 and audioState
            // 1 the reason stays, and the sound is kept.
            if (counted && taken == 0 && (reason == kStopNormal || (reason == kStopError && audioState != 1)))
                reason = kStopNothingTaken;
            delete m_pDroppedFrames;
            m_pDroppedFrames = nullptr;
        }
    }
    // Undoes the streams that CaptureStreams set for this capture alone, going back to the check
    // boxes' states.
    if (m_nEntryFlag == 1) {
        m_pCapture->SetVideoState(m_nVideoState);
        m_pCapture->SetAudioState(m_nAudioState);
    }
    LockDVPanelForCapture(false);
    m_strProgressFormat.Empty();
    // The mouse is given back before CaptureCompleted, which can open message boxes and a file
    // dialog.
    ReleaseCapture();
    PumpModalMessages(mainWindow, TRUE);
    // Before the preview restarts, so the file is renamed or handed over while no graph is being
    // built.
    CaptureCompleted(reason);
    PumpModalMessages(mainWindow, TRUE);
    m_pCapture->SelectDevice();
    TRACE("CQORCaptureModeDlg::StopCapture -- sp %d\n", reason);
    m_pCapture->StartPreview();
    EnableItem(IDCANCEL, TRUE);
    EnableItem(IDOK, TRUE);
    PumpModalMessages(mainWindow, TRUE);
    // Only now, because it asks the manager's mode, and that is preview only after StartPreview.
    UpdateCaptureButtons();
    for (int id : {IDC_SPARE1, IDC_SPARE2, IDC_SPARE3})
        EnableItem(id, TRUE);
    // The boxes come back only for streams that have a device, as in ShowStream.
    EnableItem(IDC_VIDEO_CHECK, m_nVideoState != -1);
    EnableItem(IDC_AUDIO_CHECK, m_nAudioState != -1);
    EnableItem(IDC_ADJUST, m_bAdjusterPresent);
    SetModeTitle();
    FocusItem(m_nStartingControl);
    TRACE("CQORCaptureModeDlg::StopCapture finished\n");
}

// Decides what becomes of the file: deleted, or kept under its numbered or a chosen name and
// handed to the library and the storyboard as the settings ask. Does nothing more than clear the
// status line if no file exists.
void CQORCaptureModeDlg::CaptureCompleted(int reason)
{
    TRACE("CQORCaptureModeDlg::CaptureCompleted\n");
    // The MPEG encoder writes under the capture's own name, so the file is
    // where the name says.
    const bool present = !m_strCaptureFile.IsEmpty() && FileExistsStr(m_strCaptureFile);
    SetStatus(" ");
    if (!present)
        return;
    if (reason == kStopNothingTaken) {
        CResourceSwitch language(kResourceLanguage);
        ShowResourceMessage(kMsgNothingCaptured);
    }
    // A capture that an error ended is the user's as far as it went: the
    // clip and its sound go on like a normal end's (the message said why it
    // stopped). A still the device could not take is no picture.
    if (reason == kStopFailed || reason == kStopNothingTaken ||
        (reason == kStopError && m_nStartingControl == IDC_STILL)) {
        DeleteFileQuietly(m_strCaptureFile);
        return;
    }
    QORCaptureSettings& settings = m_pCapture->GetSettings();
    int videoState = -1;
    m_pCapture->GetVideoState(&videoState);
    // The three dedicated buttons say for themselves what was captured, since StopCapture may
    // already have put the manager's states back. For the other buttons the state is asked.
    const bool video = m_nStartingControl == IDC_CAPTURE_AUDIO ? false
                       : m_nStartingControl == IDC_CAPTURE_VIDEO || m_nStartingControl == IDC_CAPTURE_BOTH
                           ? true
                           : videoState == 1;
    // Without automatic naming the user is asked for a name. Cancelling the dialog does not lose
    // the capture; it stays under its numbered name.
    if (!settings.m_bAutoNaming) {
        CString title;
        {
            CResourceSwitch language(kResourceLanguage);
            title.LoadString(kSaveTitle);
        }
        KLFileDialog save(FALSE, video ? "avi" : "wav", m_strCaptureFile, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                          nullptr, this);
        save.m_ofn.lpstrTitle = title;
        if (save.DoModal() == IDOK) {
            const CString chosen = save.GetPathName();
            // Choosing the same name, even in other letter case, needs no move.
            if (!chosen.IsEmpty() && chosen.CompareNoCase(m_strCaptureFile) != 0) {
                // The user agreed to replace an existing file; a move that
                // still fails keeps the capture under its numbered name.
                if (::MoveFileExA(m_strCaptureFile, chosen, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
                    // The status text and the hand-overs below use this member, so it has to
                    // follow the file.
                    m_strCaptureFile = chosen;
                } else {
                    CString text;
                    text.Format(Text(kMsgNotRenamed), static_cast<LPCSTR>(chosen),
                                static_cast<LPCSTR>(m_strCaptureFile));
                    AfxMessageBox(text, MB_OK);
                }
            }
        }
    }
    CString status;
    status.Format(Text(kStatusCaptured), static_cast<LPCSTR>(FileNamePart(m_strCaptureFile)));
    SetStatus(status);
    // OnTimer wipes the text again after this time, unless another capture is running by then.
    SetTimer(kClearStatusTimer, kClearStatusMilliseconds, nullptr);
    // The add setting is a set of bits: 1 sends the file to the library, 2 to the storyboard, and
    // 3 does both.
    if (settings.m_nAddFiles & 0x1) {
        BOOL detect = FALSE;
        // A checked box that is disabled does not count, so scenes are not looked for when the
        // panel does not offer it.
        if (HWND box = ::GetDlgItem(GetSafeHwnd(), IDC_DETECT_SCENES); box && ::IsWindowEnabled(box))
            detect = IsDlgButtonChecked(IDC_DETECT_SCENES) == BST_CHECKED;
        if (m_nStartingControl == IDC_STILL)
            detect = FALSE;
        // The DV device is paused before the hand-over, as the scene detection starts from there.
        if (m_nTransportPanel == kDVTransport && detect)
            if (DVTransportPanel* panel = DVPanel())
                panel->PanelCommand(kDVPauseCommand);
        if (LibraryHook())
            LibraryHook()(m_strCaptureFile, 1, detect);
        else if (CSBView* view = View())
            view->CallLibrary(m_strCaptureFile, 1, detect);
    }
    // Sound alone is not put on the storyboard, even when the bit is set.
    if (video && (settings.m_nAddFiles & 0x2))
        if (CSBView* view = View())
            view->AddMediaToStoryboard(m_strCaptureFile, 0);
}

// Refused during a capture. Closes through the base class's OnCancel, after the tuner's change has
// been applied while the manager still exists.
void CQORCaptureModeDlg::OnOK()
{
    if (m_bCapturing)
        return;
    if (m_pCapture) {
        CWaitCursor wait;
        m_pCapture->ApplyTunerChange(true);
    }
    KLToolDialog::OnCancel();
}

void CQORCaptureModeDlg::OnCancel()
{
    if (!m_bCapturing)
        KLToolDialog::OnCancel();
}

// Lets Escape and Space stop a capture before a button or the dialog can act on them, and then
// swallows the rest of that same key press. Otherwise the Space that stops a capture could press
// the focused button on its release and start the next one.
BOOL CQORCaptureModeDlg::PreTranslateMessage(MSG* pMsg)
{
    const bool key = pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP || pMsg->message == WM_CHAR;
    // The rest of a held key that stopped a capture, up to its release. Its
    // release may have gone by while the capture stopped (the stop pumps the
    // messages itself): a new press of the key, not a repeat, is the user's
    // next one.
    constexpr LPARAM kRepeated = 1 << 30;
    // Bit 30 of lParam is set when the key was already down, so a clear bit means a fresh press
    // and ends the swallowing.
    if (m_nStopKey != 0 && pMsg->message == WM_KEYDOWN && pMsg->wParam == m_nStopKey && !(pMsg->lParam & kRepeated))
        m_nStopKey = 0;
    if (m_nStopKey != 0 && key) {
        // WM_CHAR carries a character, not a key code, so the two stop keys are mapped back. Any
        // other character gives 0, which cannot match because m_nStopKey is not 0 here.
        const UINT code = pMsg->message == WM_CHAR ? (pMsg->wParam == ' ' ? VK_SPACE : pMsg->wParam == 27 ? VK_ESCAPE : 0)
                                                   : static_cast<UINT>(pMsg->wParam);
        if (code == m_nStopKey) {
            if (pMsg->message == WM_KEYUP)
                m_nStopKey = 0;
            return TRUE;
        }
    }
    if (m_bCapturing && pMsg->message == WM_KEYDOWN &&
        (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_SPACE)) {
        // Remembered before the stop, which pumps messages and may meet repeats of this key.
        m_nStopKey = static_cast<UINT>(pMsg->wParam);
        StopCapture(kStopNormal);
        return TRUE;
    }
    return KLToolDialog::PreTranslateMessage(pMsg);
}

// Serves key messages that reach the dialog's window without having been taken by
// PreTranslateMessage.
void CQORCaptureModeDlg::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (m_bCapturing && (key == VK_ESCAPE || key == VK_SPACE)) {
        StopCapture(kStopNormal);
        return;
    }
    KLToolDialog::OnKeyDown(key, repeat, flags);
}

// While the mouse is captured, clicks outside the dialog arrive here too, so a click anywhere it
// receives ends the capture.
void CQORCaptureModeDlg::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_bCapturing)
        StopCapture(kStopNormal);
    KLToolDialog::OnLButtonDown(flags, point);
}

// A mode closed while a capture runs: the capture ends where it is and
// its file stays on the disk, without the questions and hand-overs of a
// normal end.
void CQORCaptureModeDlg::StopCaptureRunningAtClose()
{
    if (!m_bCapturing)
        return;
    // Cleared first, so that later messages no longer see a capture to stop. StopCapture itself is
    // not used here, since it would restart the preview in a closing window.
    m_bCapturing = false;
    KillTimer(kProgressTimer);
    ReleaseCapture();
    if (m_pCapture) {
        // Both stops are called, as it is not recorded here which kind of capture was running.
        m_pCapture->StopSequenceCapture();
        m_pCapture->StopCapture();
    }
}

void CQORCaptureModeDlg::OnDestroy()
{
    // ES_CONTINUOUS alone withdraws the request made in OnInitDialog, so the display and the
    // system may sleep again.
    SafeSetThreadExecutionState(ES_CONTINUOUS);
    Cleanup();
    KLToolDialog::OnDestroy();
}

// Takes the panel's objects down in order: the running capture is stopped while the manager
// exists, device control is ended next, and the manager goes before the template store it was
// given. The pointers are nulled because late messages and the destructor test them.
void CQORCaptureModeDlg::Cleanup()
{
    StopCaptureRunningAtClose();
    SetStatus(" ");
    CleanupDeviceControl();
    delete m_pCapture;
    m_pCapture = nullptr;
    delete m_pDroppedFrames;
    m_pDroppedFrames = nullptr;
    delete m_pCapTemplate;
    m_pCapTemplate = nullptr;
    // Sliders exist only while the adjustments are shown; the toggle deletes them when it hides
    // them.
    if (m_bAdjustmentsShown)
        DeleteSliders();
    DeleteFileQuietly(ProgramFolderFile(kEncoderLog));
}

// --- the mode's panel ---------------------------------------------------------------

KLToolDialog* MakeCaptureModePanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL entryFlag)
{
    // The constructor also creates the window and shows it, so the caller gets a panel that is
    // already open, with its devices set up once messages are handled.
    return new CQORCaptureModeDlg(owner, preview, largeFonts, entryFlag ? 1 : 0);
}

// Registers the maker for this mode; it has to run before the mode is opened for the panel to be
// found.
void JoinCaptureMode() { InstallModePanelMaker(CQORCaptureModeDlg::kMode, &MakeCaptureModePanel); }
