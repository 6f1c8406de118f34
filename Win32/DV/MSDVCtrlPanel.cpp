/*
 * Turns buttons, shuttle moves and tape output steps into commands for the device control, and
 * turns the state that control caches back into button states and owner notifications. Attaching
 * starts a timer whose Poll feeds each transport mode to ApplyTransportMode, which updates the
 * panel only when the mode changes. Commands therefore don't touch the displayed mode themselves;
 * it follows when a later poll sees the deck react. Three flags gate the transport buttons:
 * m_bPreviewRequested, m_bRecording and m_bCapturing. Detaching stops the timer before it lets go
 * of the device.
 */
#include "Win32/DV/MSDVCtrlPanel.h"

#include <algorithm>

#include "Platform/Win/Kernel/Time.h"
#include "Win32/DV/DVAvc.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

constexpr DWORD kStopWait = 5000;
constexpr DWORD kDeckFirstPause = 4000;
constexpr DWORD kClosingPause = 1500;
constexpr DWORD kModePause = 100;
constexpr DWORD kRecordAttemptsBelow = 3100;
constexpr DWORD kNoButton = 0;
constexpr UINT kSizeMessage = 0x19;

// The modes in which the wind buttons play fast instead (the deck plays or
// pauses).
bool PlaysOrPauses(long mode)
{
    // The range test relies on the platform numbering the fast and slow play modes consecutively
    // between these two ends.
    return mode == ED_MODE_PLAY || mode == ED_MODE_FREEZE || mode == ED_MODE_STEP_FWD || mode == ED_MODE_STEP_REV ||
           (mode >= ED_MODE_PLAY_FASTEST_FWD && mode <= ED_MODE_PLAY_SLOWEST_REV);
}

} // namespace

CMS_DVCtrlPanel::CMS_DVCtrlPanel(c_VideoPlayer* videoPlayer)
    : CDVDriverPanel(videoPlayer, kShuttleMaximumMsDv, kShuttleCentre),
      m_pDeviceControl(std::make_unique<CMSDVDeviceControl>())
{
    m_strLabel1 = CGfxString("0");
    m_strLabel2 = CGfxString("0");
}

CMS_DVCtrlPanel::~CMS_DVCtrlPanel()
{
    CWaitCursor wait;
    // The timer goes first because Poll uses the device control. The deck then gets its stop
    // command and 1.5 seconds to act on it before the control, and with it the connection, is
    // destroyed.
    StopPoll();
    if (m_pDeviceControl) {
        m_pDeviceControl->Stop();
        DVSleep(kClosingPause);
    }
    m_pDeviceControl.reset();
}

void CMS_DVCtrlPanel::StartPoll()
{
    if (m_bPollRunning)
        return;
    // The flag stays 0 if there is no window or the timer can't be set, so a later StartPoll tries
    // again.
    if (CWnd* wnd = GetWnd(); wnd && wnd->GetSafeHwnd())
        m_bPollRunning = ::SetTimer(wnd->GetSafeHwnd(), kPollTimer, kPollMilliseconds, nullptr) != 0;
}

void CMS_DVCtrlPanel::StopPoll()
{
    if (!m_bPollRunning)
        return;
    if (CWnd* wnd = GetWnd(); wnd && wnd->GetSafeHwnd())
        ::KillTimer(wnd->GetSafeHwnd(), kPollTimer);
    m_bPollRunning = 0;
}

BOOL CMS_DVCtrlPanel::AttachToCaptureFilter(IBaseFilter* filter, BOOL)
{
    ShowPaneString(7333, 5);
    if (!m_pDeviceControl)
        return FALSE;
    m_bPreviewRequested = 0;
    if (FAILED(m_pDeviceControl->Attach(reinterpret_cast<IUnknown*>(filter))))
        return FALSE;
    m_bDeviceTypeKnown = 1;
    // VCR mode is assumed for now because ApplyTransportMode ignores every mode while the panel is
    // in camera mode. ApplyDeviceType below then sets the mode that fits the device.
    m_lDeviceMode = ED_DEVTYPE_VCR;
    m_bMediumPresent = 1;
    long mode = CMSDVDeviceControl::kUnknownMode;
    m_pDeviceControl->GetTransportMode(&mode);
    ApplyTransportMode(mode);
    long type = 0;
    m_pDeviceControl->GetDeviceType(&type);
    ApplyDeviceType(type);
    m_pDeviceControl->GetDeviceNameId(&m_nDeviceNameId);
    ShowDeviceName(m_nDeviceNameId, (m_pDeviceControl->GetDeviceIdWord(0) >> 16) & 0xFF);
    SendSignalStandard();
    // A camera has no transport mode that could lead ApplyTransportMode to request the preview, so
    // it is requested here.
    if (m_lDeviceMode == ED_DEVTYPE_CAMERA) {
        PostNotify(DVPanelMessage::kDvnPlay);
        m_bPreviewRequested = 1;
    }
    StartPoll();
    return TRUE;
}

HRESULT CMS_DVCtrlPanel::AttachToCaptureFilter(IUnknown* device, BOOL quiet)
{
    // The cast is undone in the other overload, which hands the pointer on as IUnknown again; in
    // between it is not used as a filter.
    return AttachToCaptureFilter(reinterpret_cast<IBaseFilter*>(device), quiet) ? S_OK : E_FAIL;
}

HRESULT CMS_DVCtrlPanel::DetachFromCaptureFilter(BOOL quiet)
{
    StopPoll();
    if (!quiet)
        ShowPaneString(7335, 5);
    if (m_pDeviceControl)
        m_pDeviceControl->Detach();
    m_bDeviceTypeKnown = 0;
    m_lDeviceMode = ED_DEVTYPE_CAMERA;
    // Forgetting the last mode makes the same mode count as a change after the next attach, so the
    // buttons are set up again.
    m_lTransportMode = 0;
    EnableTransportButtons(0);
    EnableButton(kCameraMode, false);
    EnableButton(kVcrMode, false);
    SetButtonState(kCameraMode, 0);
    SetButtonState(kVcrMode, 0);
    EnableShuttle(false);
    if (!quiet)
        ShowPaneString(7334, 5);
    return S_OK;
}

void CMS_DVCtrlPanel::SetCapturing(BOOL capturing)
{
    m_bCapturing = capturing ? 1 : 0;
    // Without a controllable deck the buttons go off whether capturing starts or ends. For a deck
    // of known type, Poll takes the flag into account instead.
    if (!m_pDeviceControl || m_lDeviceMode == ED_DEVTYPE_CAMERA) {
        EnableButtons(kNoButton, -1);
        EnableShuttle(false);
    }
}

void CMS_DVCtrlPanel::OnDeviceRemoved()
{
    if (m_pDeviceControl)
        m_pDeviceControl->SetDeviceLost();
}

void CMS_DVCtrlPanel::SendSignalStandard()
{
    DWORD standard = 0;
    if (!m_pDeviceControl || FAILED(m_pDeviceControl->GetSignalStandard(&standard)))
        return;
    // The device control reports 2 for a 525-line signal and 3 for a 625-line one. It can also
    // succeed with 0, for instance without a tape, and that is passed on unchanged.
    m_bSignalNtsc = standard == 2 ? 1 : 0;
    Notify(DVPanelMessage::kTransportPossible, 0, static_cast<LPARAM>(standard));
}

int CMS_DVCtrlPanel::Command(int id)
{
    if (!m_pDeviceControl)
        return 0;
    CWaitCursor wait;
    CMSDVDeviceControl& control = *m_pDeviceControl;
    switch (id) {
    case kPlay: control.PlayForward(1.0f); break;
    case kPause: control.Pause(); break;
    case kStop: control.Stop(); break;
    case kStepBack: control.StepBackward(); break;
    case kStepForward: control.StepForward(); break;
    case kRewind:
        // The same button winds a stopped deck but plays fast on one that is playing or paused.
        // The test uses the last mode applied, which can lag behind the deck by a poll.
        if (PlaysOrPauses(m_lTransportMode))
            control.PlayReverse(2.0f);
        else
            control.Rewind();
        return 1;
    case kFastForward:
        if (PlaysOrPauses(m_lTransportMode))
            control.PlayForward(2.0f);
        else
            control.FastForward();
        return 1;
    case kVcrMode: EnterVcrMode(); return 1;
    case kCameraMode: EnterCameraMode(); return 1;
    default: return 0;
    }
    // Reached by the play, pause, stop and step commands, which override whatever the shuttle was
    // set to. The result tells that the command was handled, not that the deck accepted it.
    SetShuttlePosition(kShuttleCentre);
    return 1;
}

void CMS_DVCtrlPanel::OnShuttleReleased()
{
    if (!m_pDeviceControl)
        return;
    m_lShuttlePosition = std::clamp<LONG>(GetShuttlePositionValue(), 0, kShuttleMaximumMsDv);
    CMSDVDeviceControl& control = *m_pDeviceControl;
    // Position 5 is the centre and pauses; lower positions run backwards, higher ones forwards.
    // The device control knows only a few speed bands: 2 and 100 forwards give the same mode, and
    // so do 1, 2 and 100 in reverse.
    switch (m_lShuttlePosition) {
    case 0: control.PlayReverse(100.0f); break;
    case 1: control.PlayReverse(2.0f); break;
    case 2: control.PlayReverse(1.0f); break;
    case 3: control.PlayReverse(0.5f); break;
    case 4: control.StepBackward(); break;
    case 5: control.Pause(); break;
    case 6: control.StepForward(); break;
    case 7: control.PlayForward(0.5f); break;
    case 8: control.PlayForward(1.0f); break;
    case 9: control.PlayForward(2.0f); break;
    default: control.PlayForward(100.0f); break;
    }
}

// Shows a new transport mode on the buttons and tells the owner. It is also the only place that
// stores a mode read from the deck, so WaitForTransportMode depends on it: in camera mode nothing
// is stored, and a wait for a mode not already stored runs out.
void CMS_DVCtrlPanel::ApplyTransportMode(long mode)
{
    if (!m_pDeviceControl || m_lDeviceMode == ED_DEVTYPE_CAMERA || mode == m_lTransportMode)
        return;
    m_lTransportMode = mode;
    // Both values are bit masks over the transport buttons: 1 rewind, 2 step back, 4 play, 8
    // pause, 16 stop, 32 step forward, 64 fast forward. A forward step, for example, shows 36,
    // which is 32 + 4.
    DWORD state = 0;
    DWORD enable = 255;
    int live = 0;
    bool askForPreview = false;
    switch (mode) {
    case ED_MODE_STEP_FWD:
    case ED_MODE_PLAY_SLOWEST_FWD:
        state = 36;
        live = 1;
        break;
    case ED_MODE_STEP_REV:
    case ED_MODE_PLAY_SLOWEST_REV:
        state = 6;
        live = 1;
        break;
    case ED_MODE_PLAY_FASTEST_FWD: state = 68; break;
    case ED_MODE_PLAY_FASTEST_REV: state = 5; break;
    case ED_MODE_STOP:
        if (TreatsStopAsPause()) {
            state = 8;
            askForPreview = true;
        } else {
            // 0xDD is 255 without 2 and 32, so the two step buttons are off while the deck is
            // stopped or winding.
            enable = 0xDD;
            state = 16;
            SetShuttlePosition(kShuttleCentre);
        }
        break;
    case ED_MODE_FF:
        enable = 0xDD;
        state = 64;
        break;
    case ED_MODE_REW:
        enable = 0xDD;
        state = 1;
        live = 1;
        break;
    case ED_MODE_PLAY:
        state = 4;
        live = 1;
        break;
    case ED_MODE_RECORD:
        state = 4;
        enable = 0;
        break;
    case ED_MODE_FREEZE:
        state = 8;
        askForPreview = true;
        break;
    case CMSDVDeviceControl::kUnknownMode: enable = 0; break;
    default: break;
    }
    if (m_bRecording)
        enable = 0;
    // Until a preview has been requested the buttons stay off. A paused deck triggers that
    // request, once, and keeps its buttons enabled.
    if (!m_bPreviewRequested) {
        if (askForPreview) {
            // For this device the request is held back four seconds, which blocks the UI thread.
            if (PrefersDeckFirst())
                DVSleep(kDeckFirstPause);
            PostNotify(DVPanelMessage::kDvnPlay);
            m_bPreviewRequested = 1;
        } else {
            enable = 0;
        }
    }
    EnableTransportButtons(enable);
    SetTransportButtonStates(state);
    // The mask itself serves as the flag here: 0 means not possible, 255 or 0xDD possible.
    Notify(DVPanelMessage::kTransportPossible, enable);
    Notify(DVPanelMessage::kLivePicture, static_cast<WPARAM>(live));
}

void CMS_DVCtrlPanel::ApplyDeviceType(long type)
{
    if (type == ED_DEVTYPE_VCR) {
        // Must be set before the mode is entered, because both Enter methods enable the mode
        // buttons only for a device of unknown type.
        m_bDeviceTypeKnown = 1;
        EnterVcrMode();
    } else {
        m_bDeviceTypeKnown = type == ED_DEVTYPE_CAMERA ? 1 : 0;
        EnterCameraMode();
    }
}

void CMS_DVCtrlPanel::EnterVcrMode()
{
    m_lDeviceMode = ED_DEVTYPE_VCR;
    Notify(DVPanelMessage::kTransportPossible, 1);
    Notify(DVPanelMessage::kLivePicture, 1);
    EnableTransportButtons(m_bPreviewRequested ? 255 : 0);
    EnableButton(kCameraMode, !m_bDeviceTypeKnown);
    EnableButton(kVcrMode, !m_bDeviceTypeKnown);
    SetButtonState(kCameraMode, 0);
    SetButtonState(kVcrMode, 1);
    SetShuttlePosition(kShuttleCentre);
    EnableShuttle(true);
    // The pause starts the preview: once the deck reports freeze, a poll passes it to
    // ApplyTransportMode, which posts the request. Command returns 0 here only if there is no
    // device control, so a deck that refuses to pause still stays in VCR mode.
    if (!Command(kPause))
        EnterCameraMode();
}

void CMS_DVCtrlPanel::EnterCameraMode()
{
    m_lDeviceMode = ED_DEVTYPE_CAMERA;
    Notify(DVPanelMessage::kTransportPossible, 0);
    Notify(DVPanelMessage::kLivePicture, 1);
    EnableTransportButtons(0);
    EnableButton(kCameraMode, !m_bDeviceTypeKnown);
    EnableButton(kVcrMode, !m_bDeviceTypeKnown);
    SetButtonState(kCameraMode, 1);
    SetButtonState(kVcrMode, 0);
    SetShuttlePosition(kShuttleCentre);
    EnableShuttle(false);
}

void CMS_DVCtrlPanel::ShowTimecode(DWORD timecode)
{
    SetPane(4, TimecodeText(timecode));
    SetPaneText(m_strLabel2, 5);
}

void CMS_DVCtrlPanel::Poll()
{
    if (!m_pDeviceControl)
        return;
    if (m_pDeviceControl->IsDeviceLost()) {
        CWaitCursor wait;
        // The message is sent, not posted. OnPanelMessage answers it with OnDeviceGone, whose
        // detach stops this timer.
        if (CWnd* wnd = GetWnd(); wnd && wnd->GetSafeHwnd())
            ::SendMessageA(wnd->GetSafeHwnd(), DVPanelMessage::kDeviceGone, 0, 0);
        return;
    }
    long mode = CMSDVDeviceControl::kUnknownMode;
    m_pDeviceControl->GetTransportMode(&mode);
    ApplyTransportMode(mode);
    DWORD timecode = CMSDVDeviceControl::kNoTimecode;
    if (FAILED(m_pDeviceControl->GetTimecode(&timecode)))
        timecode = CMSDVDeviceControl::kNoTimecode;
    ShowTimecode(timecode);
    // Only a type the device told: an undetermined one (0) would force
    // camera mode back over the user's choice on every poll.
    long type = 0;
    m_pDeviceControl->GetDeviceType(&type);
    if ((type == ED_DEVTYPE_VCR || type == ED_DEVTYPE_CAMERA) && type != m_lDeviceMode)
        ApplyDeviceType(type);
    BOOL medium = TRUE;
    m_pDeviceControl->GetMediaPresent(&medium);
    // Only a change of the medium is reported, so the status text is not rewritten on every poll.
    if (m_bMediumPresent && !medium) {
        m_bMediumPresent = 0;
        ShowViewStatus(LoadMessageString(4807));
    } else if (!m_bMediumPresent && medium) {
        m_bMediumPresent = 1;
        ShowViewStatus("");
        // A newly inserted tape is paused because the freeze mode that follows is what requests
        // the preview.
        if (!m_bPreviewRequested)
            Command(kPause);
    }
    if (m_lDeviceMode == ED_DEVTYPE_VCR && m_bDeviceTypeKnown) {
        if (!m_bMediumPresent) {
            EnableTransportButtons(0);
            Notify(DVPanelMessage::kTransportPossible, 0);
        } else {
            // Recording and capturing both lock the transport, as does a preview not yet
            // requested. This runs on every poll, after ApplyTransportMode, so it has the last
            // word for a deck of known type.
            EnableTransportButtons(m_bPreviewRequested && !m_bRecording && !m_bCapturing ? 255 : 0);
            Notify(DVPanelMessage::kTransportPossible, m_bPreviewRequested ? 1 : 0);
        }
    }
}

HRESULT CMS_DVCtrlPanel::WaitForTransportMode(long target, DWORD timeout)
{
    const DWORD start = timeGetTime();
    for (;;) {
        // The loop blocks the UI thread, so no timer message arrives meanwhile and it has to fetch
        // and apply the mode itself.
        if (m_pDeviceControl) {
            long mode = CMSDVDeviceControl::kUnknownMode;
            m_pDeviceControl->GetTransportMode(&mode);
            ApplyTransportMode(mode);
        }
        if (m_lTransportMode == target)
            return 0;
        // The unsigned difference stays right when the timer wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32 milliseconds.
        if (timeGetTime() - start > timeout)
            return E_FAIL;
        Sleep(kModePause);
    }
}

HRESULT CMS_DVCtrlPanel::PrepareRecord()
{
    if (!m_pDeviceControl)
        return E_POINTER;
    // The deck is stopped before it is asked whether it can record. The wait's outcome is not
    // checked; after five seconds the query goes ahead anyway.
    m_pDeviceControl->Stop();
    WaitForTransportMode(ED_MODE_STOP, kStopWait);
    BOOL recordable = FALSE;
    const HRESULT hr = m_pDeviceControl->IsRecordable(&recordable);
    // The flag stays FALSE if the query fails or there is no tape, so these cases also end in the
    // message box and kReported.
    if (recordable) {
        m_pDeviceControl->RecordPause();
        return hr;
    }
    ShowMessageBox(7177);
    return kReported;
}

HRESULT CMS_DVCtrlPanel::RecordPause()
{
    return m_pDeviceControl ? m_pDeviceControl->RecordPause() : E_POINTER;
}

HRESULT CMS_DVCtrlPanel::Record()
{
    if (!m_pDeviceControl)
        return E_POINTER;
    HRESULT hr = E_FAIL;
    // Makes up to five attempts, with delays of 100, 200, 400, 800 and 1600 milliseconds; the
    // next, 3200, is over the limit. Each delay serves twice, as the pause before the command and
    // as the time the deck gets to reach record mode.
    for (DWORD delay = 100; delay < kRecordAttemptsBelow; delay *= 2) {
        Sleep(delay);
        hr = m_pDeviceControl->Record();
        if (SUCCEEDED(hr))
            hr = WaitForTransportMode(ED_MODE_RECORD, delay);
        if (SUCCEEDED(hr))
            break;
    }
    if (SUCCEEDED(hr)) {
        // From here on ApplyTransportMode and Poll keep the transport buttons off until StopRecord
        // clears the flag.
        m_bRecording = 1;
        EnableTransportButtons(0);
    }
    return hr;
}

HRESULT CMS_DVCtrlPanel::StopRecord()
{
    if (!m_pDeviceControl)
        return E_POINTER;
    CWaitCursor wait;
    EnableTransportButtons(0);
    Notify(DVPanelMessage::kTransportPossible, 0);
    Notify(DVPanelMessage::kLivePicture, 0);
    // Both flags are cleared before the wait below, which already applies new modes. With the
    // preview flag at 0, the next pause of the deck requests a fresh preview.
    m_bRecording = 0;
    m_bPreviewRequested = 0;
    const HRESULT hr = m_pDeviceControl->Stop();
    WaitForTransportMode(ED_MODE_STOP, kStopWait);
    return hr;
}

HRESULT CMS_DVCtrlPanel::EndRecord()
{
    if (!m_pDeviceControl)
        return E_POINTER;
    // A deck not yet paused is paused now, and the change to freeze then requests the preview
    // through ApplyTransportMode. If freeze is already the applied mode, no change will follow, so
    // the request is posted directly.
    if (m_lTransportMode != ED_MODE_FREEZE)
        return m_pDeviceControl->Pause();
    PostNotify(DVPanelMessage::kDvnPlay);
    return 0;
}

void CMS_DVCtrlPanel::OnDeviceGone()
{
    // Detaching comes first: it stops the poll and ends the status thread, so neither can bring
    // the buttons back after they are switched off below.
    DetachFromCaptureFilter(FALSE);
    PostToSelf(WM_DV_TIMECODE, 0, 255);
    EnableTransportButtons(0);
    Notify(DVPanelMessage::kTransportPossible, 0);
    Notify(DVPanelMessage::kLivePicture, 0);
    Notify(DVPanelMessage::kDeviceGone, 0);
}

bool CMS_DVCtrlPanel::OnPanelMessage(ElementMessage* message, LRESULT* result)
{
    if (result)
        *result = 0;
    if (!message)
        return false;
    const WPARAM wParam = message->GetWParam();
    const LPARAM lParam = message->GetLParam();
    switch (message->GetMessage()) {
    case WM_TIMER:
        Poll();
        return true;
    case WM_HSCROLL:
        if (!IsShuttleReleased(message))
            return false;
        OnShuttleReleased();
        return true;
    case PanelMessage::kPlayer:
        if (result)
            *result = Command(static_cast<int>(wParam));
        return true;
    case WM_DV_TIMECODE:
        // A nonzero wParam means there is no timecode; otherwise lParam carries it.
        ShowTimecode(wParam != 0 ? CMSDVDeviceControl::kNoTimecode : static_cast<DWORD>(lParam));
        return true;
    case DVPanelMessage::kDeviceGone:
        OnDeviceGone();
        return false;
    case kDeviceStatus:
        // The message carries a device type in lParam. It is followed only if the type is known
        // and differs from the mode shown, so a mode the user chose for an undetermined device
        // stays.
        if (m_bDeviceTypeKnown && static_cast<long>(lParam) != m_lDeviceMode) {
            if (lParam == ED_DEVTYPE_VCR)
                EnterVcrMode();
            else
                EnterCameraMode();
            long mode = CMSDVDeviceControl::kUnknownMode;
            if (m_pDeviceControl)
                m_pDeviceControl->GetTransportMode(&mode);
            // Entering a mode resets the buttons, so the current transport mode is applied on top,
            // if it differs from the last one.
            ApplyTransportMode(mode);
        }
        return true;
    case kSizeMessage:
        return false;
    default:
        return false;
    }
}
