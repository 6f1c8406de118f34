/*
 * Turns the buttons and shuttle of a DV transport panel into deck commands, and the deck's answers
 * into button states, panes and notices to the owner. Commands go straight to the device control;
 * answers travel back through the status thread, which polls that control and posts what changed,
 * and OnPanelMessage passes each message to its handler. Both worker threads work from a
 * TiDVThreadParams that is filled in before they start. Attaching creates the notification event
 * before registering it, and the destructor joins both threads before it frees the event and the
 * device control they use.
 */
#include "Win32/DV/TiDVControlPanel.h"

#include <algorithm>

#include "Win32/DV/DVAvc.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

// An ordinary round of the status thread pauses twice, about 300 ms; the one round in four that
// also reads mode and cassette pauses four times, about 600 ms. Four good rounds thus take about
// 1.5 s plus the driver's own time, and a mode or cassette change can wait that long to be seen.
constexpr DWORD kStatePause = 150;
constexpr DWORD kFailurePause = 100;
// Also bounds the stop of the notification thread: it looks at bRun between waits, so a stop
// requested just after a wait began is noticed up to half a second later.
constexpr DWORD kNotifyWait = 500;
// Once the device has answered with this mode, the status thread does not ask for the mode again
// until it is restarted.
constexpr BYTE kDeviceModeUnknown = 8;
// The opcode remembered after a failed read, so that the next answer is
// posted whatever it is.
constexpr BYTE kAfterFailure = 11;

HWND HostOf(const TiDVThreadParams& params) { return params.hWnd.load(); }

// The status thread depends on posting as much as the notification thread does: StopPanelThread
// blocks its caller until the thread ends, so a sent message could leave the two waiting for each
// other. Testing bRun keeps a thread that was told to stop from queueing more.
void PostTo(const TiDVThreadParams& params, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HWND wnd = HostOf(params); wnd && params.bRun)
        ::PostMessageA(wnd, message, wParam, lParam);
}

// A pause that ends early once the thread is asked to stop.
void PauseWhileRunning(const TiDVThreadParams& params, DWORD milliseconds)
{
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000010
    // it gives 32 ms. Sleeping in 10 ms slices is what lets a stop request cut the pause short.
    const DWORD start = GetTickCount();
    while (params.bRun && GetTickCount() - start < milliseconds)
        Sleep(10);
}

// Created suspended because m_bAutoDelete must be cleared before the thread can run. A thread that
// returned at once would otherwise delete its own CWinThread, and StopPanelThread would wait on
// and delete a dangling pointer. Returns null when the thread could not be created.
CWinThread* StartPanelThread(AFX_THREADPROC proc, TiDVThreadParams* params)
{
    CWinThread* thread = AfxBeginThread(proc, params, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (thread) {
        thread->m_bAutoDelete = FALSE;
        thread->ResumeThread();
    }
    return thread;
}

// Clears the flag, waits for the thread to return, then deletes the object that StartPanelThread
// kept from deleting itself. The wait has no limit, so it lasts as long as the driver call the
// thread may be in. With no thread it does nothing beyond clearing the flag, so repeated calls are
// harmless.
void StopPanelThread(CWinThread*& thread, TiDVThreadParams& params)
{
    params.bRun = 0;
    if (thread) {
        WaitForSingleObject(thread->m_hThread, INFINITE);
        delete thread;
        thread = nullptr;
    }
}

} // namespace

// Polls the device control until bRun drops. The transport state is read every round and posted
// when it differs from the last one posted; the timecode is posted after each good state read,
// together with its result code. Ends at once without a device control or a host window.
UINT TiDVStatusThreadProc(LPVOID context)
{
    auto* params = static_cast<TiDVThreadParams*>(context);
    if (params == nullptr || params->pObject == nullptr || HostOf(*params) == nullptr)
        return 0;
    auto* control = static_cast<CTiDVDeviceControl*>(params->pObject);
    BYTE postedOpcode = 0, postedOperand = 0;
    BYTE readOpcode = 0, readOperand = 0;
    // These starting values decide what the first slow round reports: VCR mode and a missing
    // cassette count as already known, while any other mode or a cassette that is present gets
    // posted.
    DWORD lastMode = CTiDVControlPanel::kVcr;
    BOOL lastTape = FALSE;
    bool failing = false;
    int cycle = 0;
    while (params->bRun) {
        BYTE opcode = 0, operand = 0;
        if (FAILED(control->GetTransportState(&opcode, &operand))) {
            // A run of failures posts once, repeating the last state that was read, or 0 and 0 if
            // there was none yet. The rounds after it stay silent until a read succeeds.
            if (!failing) {
                PostTo(*params, WM_DV_TRANSPORT_STATE, readOpcode, readOperand);
                postedOpcode = kAfterFailure;
            }
            failing = true;
            PauseWhileRunning(*params, kFailurePause);
        } else {
            failing = false;
            readOpcode = opcode;
            readOperand = operand;
            if (opcode != postedOpcode || operand != postedOperand) {
                PostTo(*params, WM_DV_TRANSPORT_STATE, opcode, operand);
                postedOpcode = opcode;
                postedOperand = operand;
            }
            PauseWhileRunning(*params, kStatePause);
            if (params->bRun) {
                DWORD timecode = 0;
                const HRESULT hr = control->GetTimecode(&timecode);
                PostTo(*params, WM_DV_TIMECODE, static_cast<WPARAM>(hr), static_cast<LPARAM>(timecode));
                PauseWhileRunning(*params, kStatePause);
            }
            // The slow reads come in round 0 of each four. Failed rounds advance the count too, so
            // a failure that falls on round 0 puts these reads off to the next one.
            if (cycle == 0 && params->bRun) {
                DWORD mode = 0;
                if (lastMode != kDeviceModeUnknown && SUCCEEDED(control->GetDeviceMode(&mode))) {
                    if (mode != lastMode)
                        PostTo(*params, CDVDriverPanel::kDeviceStatus, 0, static_cast<LPARAM>(mode));
                    lastMode = mode;
                    PauseWhileRunning(*params, kStatePause);
                }
                BOOL present = FALSE;
                if (params->bRun && SUCCEEDED(control->GetTapePresent(&present))) {
                    if (present != lastTape)
                        PostTo(*params, CDVDriverPanel::kDeviceStatus, 1, present ? 1 : 0);
                    lastTape = present;
                    PauseWhileRunning(*params, kStatePause);
                }
            }
        }
        cycle = (cycle + 1) % 4;
    }
    return 0;
}

// Waits for the driver's event and posts one message per signal it sees. It takes the event handle
// itself as pObject and, unlike the status thread, starts even without a host window; PostTo then
// drops the message.
UINT TiDVNotifyThreadProc(LPVOID context)
{
    auto* params = static_cast<TiDVThreadParams*>(context);
    if (params == nullptr || params->pObject == nullptr)
        return 0;
    HANDLE event = static_cast<HANDLE>(params->pObject);
    while (params->bRun) {
        if (WaitForSingleObject(event, kNotifyWait) == WAIT_OBJECT_0)
            PostTo(*params, DVPanelMessage::kDeviceGone, 0, 0);
        ResetEvent(event);
    }
    return 0;
}

CTiDVControlPanel::CTiDVControlPanel(c_VideoPlayer* videoPlayer)
    : CDVDriverPanel(videoPlayer, kShuttleMaximumTi, kShuttleCentre),
      m_pDeviceControl(std::make_unique<CTiDVDeviceControl>())
{
}

CTiDVControlPanel::~CTiDVControlPanel()
{
    CWaitCursor wait;
    // The order matters: the threads use the device control and the event, so they are joined
    // first. The driver is then told to forget the event while the control is still attached, and
    // after that the handle is closed.
    StopStatusThread();
    StopNotifyThread();
    if (m_pDeviceControl && m_pDeviceControl->IsAttached())
        m_pDeviceControl->SetNotifyEvent(nullptr);
    if (m_hNotifyEvent != nullptr) {
        CloseHandle(m_hNotifyEvent);
        m_hNotifyEvent = nullptr;
    }
    m_pDeviceControl.reset();
}

void CTiDVControlPanel::StartStatusThread()
{
    if (m_pStatusThread)
        return;
    // A running thread reads pObject without any lock, so the parameters are set while no thread
    // exists. That is also why a second start returns early instead of refreshing them.
    m_StatusParams.hWnd = GetWnd() ? GetWnd()->GetSafeHwnd() : nullptr;
    m_StatusParams.pObject = m_pDeviceControl.get();
    m_StatusParams.bRun = 1;
    m_pStatusThread = StartPanelThread(TiDVStatusThreadProc, &m_StatusParams);
}

void CTiDVControlPanel::StopStatusThread() { StopPanelThread(m_pStatusThread, m_StatusParams); }

void CTiDVControlPanel::StartNotifyThread()
{
    // Detaching stops the status thread but not this one, so a later attach finds it running and
    // registers the same event again.
    if (m_pNotifyThread)
        return;
    // Manual-reset and initially unset: the notification thread resets it itself after each wait.
    if (m_hNotifyEvent == nullptr)
        m_hNotifyEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (m_hNotifyEvent == nullptr)
        return;
    m_NotifyParams.hWnd = GetWnd() ? GetWnd()->GetSafeHwnd() : nullptr;
    m_NotifyParams.pObject = m_hNotifyEvent;
    m_NotifyParams.bRun = 1;
    m_pNotifyThread = StartPanelThread(TiDVNotifyThreadProc, &m_NotifyParams);
}

void CTiDVControlPanel::StopNotifyThread() { StopPanelThread(m_pNotifyThread, m_NotifyParams); }

// The deck's own result is dropped: 1 means the id was a known command, not that the deck obeyed.
// Rewind and fast forward leave the shuttle alone, so that it stays at the end where the user
// released it; the other transport commands bring it back to the centre.
int CTiDVControlPanel::Command(int id)
{
    if (!m_pDeviceControl)
        return 0;
    CWaitCursor wait;
    CTiDVDeviceControl& control = *m_pDeviceControl;
    switch (id) {
    case kPlay: control.Play(); SetShuttlePosition(kShuttleCentre); break;
    case kPause: control.Pause(); SetShuttlePosition(kShuttleCentre); break;
    case kStop: control.Stop(); SetShuttlePosition(kShuttleCentre); break;
    case kRewind: control.Rewind(); break;
    case kFastForward: control.FastForward(); break;
    case kStepBack: control.StepBackward(); SetShuttlePosition(kShuttleCentre); break;
    case kStepForward: control.StepForward(); SetShuttlePosition(kShuttleCentre); break;
    case kVcrMode: EnterVcrMode(); break;
    case kCameraMode: EnterCameraMode(); break;
    default: return 0;
    }
    return 1;
}

// Nine positions around the centre at 4: 3 and 5 step one frame, 4 pauses, 6 plays, 1, 2 and 7
// search, and the ends wind. The clamp leaves 8 as the single value that reaches the default case;
// a raw 12, for instance, becomes 8 and winds forward. Searches have no button id, so they call
// the device control directly.
void CTiDVControlPanel::OnShuttleReleased()
{
    if (!m_pDeviceControl)
        return;
    CWaitCursor wait;
    switch (std::clamp<LONG>(GetShuttlePositionValue(), 0, kShuttleMaximumTi)) {
    case 0: Command(kRewind); break;
    case 1:
    case 2: m_pDeviceControl->ReverseSearch(); break;
    case 3: Command(kStepBack); break;
    case 4: Command(kPause); break;
    case 5: Command(kStepForward); break;
    case 6: Command(kPlay); break;
    case 7: m_pDeviceControl->ForwardSearch(); break;
    default: Command(kFastForward); break;
    }
}

// The mode buttons are enabled only while the device has not said which mode it is in; then the
// choice is the user's. In that case the cassette is checked here as well, since the choice can
// come long after attaching.
void CTiDVControlPanel::EnterVcrMode()
{
    m_nMode = kVcr;
    Notify(DVPanelMessage::kTransportPossible, m_bTapePresent);
    Notify(DVPanelMessage::kLivePicture, m_bTapePresent);
    EnableTransportButtons(255);
    EnableButton(kCameraMode, !m_bModeDetermined);
    EnableButton(kVcrMode, !m_bModeDetermined);
    SetButtonState(kCameraMode, 0);
    SetButtonState(kVcrMode, 1);
    SetShuttlePosition(kShuttleCentre);
    EnableShuttle(true);
    if (!m_bModeDetermined)
        RefreshTapePresence();
}

void CTiDVControlPanel::EnterCameraMode()
{
    m_nMode = 0;
    Notify(DVPanelMessage::kTransportPossible, 0);
    Notify(DVPanelMessage::kLivePicture, 1);
    EnableTransportButtons(0);
    EnableButton(kCameraMode, !m_bModeDetermined);
    EnableButton(kVcrMode, !m_bModeDetermined);
    SetButtonState(kCameraMode, 1);
    SetButtonState(kVcrMode, 0);
    SetShuttlePosition(kShuttleCentre);
    EnableShuttle(false);
}

// Three outcomes: kVcr and 0 are definite answers, and any other value, such as 8, shows camera
// mode but leaves the mode undetermined. A failed read changes nothing.
void CTiDVControlPanel::ReadDeviceMode()
{
    DVSleep(100);
    DWORD mode = 0;
    if (!m_pDeviceControl || FAILED(m_pDeviceControl->GetDeviceMode(&mode)))
        return;
    if (mode == kVcr) {
        // Set before the Enter call, which reads the flag to decide whether the mode buttons are
        // enabled.
        m_bModeDetermined = 1;
        EnterVcrMode();
    } else {
        m_bModeDetermined = mode == 0 ? 1 : 0;
        EnterCameraMode();
    }
}

// Changes the status text only when presence flips. m_bTapePresent starts at 1, so an empty deck
// shows the message at the first successful check, while a deck with a cassette shows nothing. A
// failed read keeps the earlier value.
void CTiDVControlPanel::RefreshTapePresence()
{
    BOOL present = FALSE;
    if (!m_pDeviceControl || FAILED(m_pDeviceControl->GetTapePresent(&present)))
        return;
    const int before = m_bTapePresent;
    m_bTapePresent = present ? 1 : 0;
    if (before && !m_bTapePresent)
        ShowViewStatus(LoadMessageString(4807));
    else if (!before && m_bTapePresent)
        ShowViewStatus("");
}

void CTiDVControlPanel::ShowVendor()
{
    DWORD vendor = 0;
    if (!m_pDeviceControl || FAILED(m_pDeviceControl->GetVendorCode(&vendor)))
        return;
    // The name shown for a code that is not listed. The low 24 bits go along with it, so
    // 0x0C008088 is passed on as 0x008088.
    UINT id = 8207;
    switch (vendor) {
    case 0x0C080046:
    case 0x0C080146: id = 8193; break;
    case 0x0C008045: id = 8194; break;
    case 0x0C000085: id = 8195; break;
    case 0x0C008088: id = 8197; break;
    default: break;
    }
    ShowDeviceName(id, vendor & 0xFFFFFF);
}

// Maps a transport state to pressed buttons (mask), usable buttons (enable) and whether a live
// picture is to be expected. A repeated state is skipped, and m_nMode 0, which stands for camera
// mode and for a detached panel, ignores all states, including messages still queued from before a
// detach.
void CTiDVControlPanel::OnTransportState(int opcode, int operand)
{
    if (!m_pDeviceControl || m_nMode == 0 || (opcode == m_LastOpcode && operand == m_LastOperand))
        return;
    m_LastOpcode = static_cast<BYTE>(opcode);
    m_LastOperand = static_cast<BYTE>(operand);
    DWORD mask = 0;
    // One bit per button: 255 enables them all and 0 none. 0xDD is 1101 1101 in binary, so the
    // bits missing while winding are 0x02 and 0x20, the two frame steps.
    DWORD enable = 255;
    int picture = 0;
    switch (opcode) {
    case 0xC2:
        mask = 4;
        break;
    case 0xC3:
        // The ranges leave gaps that end in the last branch: 0x3A gives mask 0x44 without a
        // picture, whereas 0x38 gives mask 4 with one. 0x6D and 0x7D are the operands
        // CTiDVDeviceControl treats as paused.
        if (operand == 0x30 || operand == 0x31) {
            mask = 0x24;
            picture = 1;
        } else if (operand >= 0x39 && operand <= 0x3F) {
            mask = 0x44;
        } else if (operand == 0x40 || operand == 0x41) {
            mask = 6;
            picture = 1;
        } else if (operand >= 0x49 && operand <= 0x4F) {
            mask = 5;
        } else if (operand == 0x6D || operand == 0x7D) {
            mask = 8;
        } else {
            mask = 4;
            picture = 1;
        }
        break;
    case 0xC4:
        // Winding: no frame steps.
        enable = 0xDD;
        if (operand == 0x65) {
            mask = 1;
        } else if (operand == 0x75) {
            mask = 0x40;
        } else {
            mask = 0x10;
            SetShuttlePosition(kShuttleCentre);
        }
        break;
    default:
        enable = 0;
        break;
    }
    SetTransportButtonStates(mask);
    EnableTransportButtons(enable);
    EnableShuttle(enable != 0);
    Notify(DVPanelMessage::kTransportPossible, enable);
    Notify(DVPanelMessage::kLivePicture, static_cast<WPARAM>(picture));
}

void CTiDVControlPanel::RefreshTransportState()
{
    BYTE opcode = 0, operand = 0;
    if (!m_pDeviceControl || FAILED(m_pDeviceControl->GetTransportState(&opcode, &operand))) {
        EnableTransportButtons(0);
        EnableShuttle(false);
        return;
    }
    OnTransportState(opcode, operand);
}

// Returns 1, which is a success code but not S_OK, so callers have to test with SUCCEEDED or
// FAILED. A quiet attach stops after the first transport read: no mode or cassette check and no
// status thread.
HRESULT CTiDVControlPanel::AttachToCaptureFilter(IKsPropertySet* properties, BOOL quiet)
{
    if (!m_pDeviceControl)
        return 0;
    CWaitCursor wait;
    ShowPaneString(7333, 5);
    const HRESULT hr = m_pDeviceControl->Attach(properties);
    if (FAILED(hr))
        return hr;
    // Must come before SetNotifyEvent, because this call creates the event that is registered.
    StartNotifyThread();
    m_pDeviceControl->SetNotifyEvent(m_hNotifyEvent);
    ShowVendor();
    DWORD format = 0;
    if (SUCCEEDED(m_pDeviceControl->GetVideoFormat(&format)))
        Notify(DVPanelMessage::kTransportPossible, 0, static_cast<LPARAM>(format + 2));
    RefreshTransportState();
    if (!quiet) {
        ReadDeviceMode();
        RefreshTapePresence();
        StartStatusThread();
        PostNotify(DVPanelMessage::kDvnPlay);
    }
    return 1;
}

// The cast does no QueryInterface, so the pointer passed in must already be the object's
// IKsPropertySet.
HRESULT CTiDVControlPanel::AttachToCaptureFilter(IUnknown* device, BOOL quiet)
{
    return AttachToCaptureFilter(static_cast<IKsPropertySet*>(device), quiet);
}

HRESULT CTiDVControlPanel::AttachByPropertySet(IKsPropertySet* properties, BOOL quiet)
{
    return AttachToCaptureFilter(properties, quiet);
}

HRESULT CTiDVControlPanel::DetachFromCaptureFilter(BOOL quiet)
{
    CWaitCursor wait;
    if (!quiet)
        ShowPaneString(7335, 5);
    // Joined before the control lets go of the driver, so that the thread does not go on polling a
    // detached control and post failures.
    StopStatusThread();
    if (m_pDeviceControl)
        m_pDeviceControl->Detach();
    m_bModeDetermined = 0;
    m_nMode = 0;
    // Forgotten so that the next device's first state is applied even if it equals the last one
    // shown.
    m_LastOpcode = m_LastOperand = 0;
    EnableTransportButtons(0);
    EnableShuttle(false);
    EnableButton(kCameraMode, false);
    EnableButton(kVcrMode, false);
    SetButtonState(kCameraMode, 0);
    SetButtonState(kVcrMode, 0);
    if (!quiet)
        ShowPaneString(7334, 5);
    return S_OK;
}

void CTiDVControlPanel::OnCaptureStopped()
{
    // Clearing the remembered state makes the refresh apply the buttons again even when the deck
    // reports the same state as before.
    m_LastOpcode = m_LastOperand = 0;
    RefreshTransportState();
}

// Stops the deck and gives it a second before asking about the cassette. Cassette bytes 0x31 and
// 0x41 stop the recording with a message here; kReported then tells the caller that the user has
// already seen it. Otherwise the result is that of the cassette read.
HRESULT CTiDVControlPanel::PrepareRecord()
{
    if (!m_pDeviceControl)
        return E_POINTER;
    m_pDeviceControl->Stop();
    DVSleep(1000);
    BYTE cassette = 0;
    const HRESULT hr = m_pDeviceControl->GetCassetteByte(&cassette);
    if (SUCCEEDED(hr) && (cassette == 0x31 || cassette == 0x41)) {
        ShowMessageBox(7177);
        return kReported;
    }
    return hr;
}

HRESULT CTiDVControlPanel::RecordPause()
{
    return m_pDeviceControl ? m_pDeviceControl->RecordPause() : E_POINTER;
}

HRESULT CTiDVControlPanel::Record()
{
    if (!m_pDeviceControl)
        return E_POINTER;
    const HRESULT hr = m_pDeviceControl->Record();
    if (SUCCEEDED(hr)) {
        // While this is set, a cassette report reaching OnDeviceStatus leaves the transport
        // buttons and the shuttle disabled.
        m_bRecording = 1;
        EnableTransportButtons(0);
        EnableShuttle(false);
    }
    return hr;
}

HRESULT CTiDVControlPanel::StopRecord()
{
    if (!m_pDeviceControl)
        return E_POINTER;
    const HRESULT hr = m_pDeviceControl->Stop();
    // Cleared even when the stop fails. The buttons are not enabled here; that is left to the next
    // state OnTransportState applies.
    m_bRecording = 0;
    return hr;
}

// Asks the driver rather than m_bRecording. Opcode 0xC2 with another operand counts as not
// recording, and so does a failed read.
BOOL CTiDVControlPanel::IsRecording()
{
    BYTE opcode = 0, operand = 0;
    return m_pDeviceControl && SUCCEEDED(m_pDeviceControl->GetTransportState(&opcode, &operand)) &&
           opcode == 0xC2 && operand == 0x75;
}

BOOL CTiDVControlPanel::NeedsStreamBeforeRecord()
{
    DWORD vendor = 0;
    return m_pDeviceControl && SUCCEEDED(m_pDeviceControl->GetVendorCode(&vendor)) && vendor == 0x0C008088;
}

void CTiDVControlPanel::OnDriverNotification()
{
    DetachFromCaptureFilter(FALSE);
    Notify(DVPanelMessage::kDeviceGone, 0);
    // Detaching has already joined the status thread, so that thread can post no newer timecode
    // after this one.
    PostToSelf(WM_DV_TIMECODE, 0, 255);
    EnableTransportButtons(0);
    Notify(DVPanelMessage::kTransportPossible, 0);
}

// What 0 carries a device mode, anything else the cassette's presence. A mode report is ignored
// while the mode is undetermined, so it cannot override the user's choice. A cassette report
// updates m_bTapePresent in any mode, but touches the buttons only in VCR mode or while the mode
// is undetermined.
void CTiDVControlPanel::OnDeviceStatus(WPARAM what, LPARAM value)
{
    if (what == 0) {
        if (!m_bModeDetermined)
            return;
        if (static_cast<int>(value) != m_nMode) {
            if (value == kVcr)
                EnterVcrMode();
            else
                EnterCameraMode();
        }
        RefreshTransportState();
        return;
    }
    m_bTapePresent = value ? 1 : 0;
    if (m_bModeDetermined && m_nMode != kVcr)
        return;
    if (!m_bTapePresent) {
        EnableTransportButtons(0);
        Notify(DVPanelMessage::kTransportPossible, 0);
        Notify(DVPanelMessage::kLivePicture, 0);
        ShowViewStatus(LoadMessageString(4807));
    } else {
        EnableTransportButtons(m_bRecording ? 0 : 255);
        EnableShuttle(!m_bRecording);
        Notify(DVPanelMessage::kTransportPossible, 1);
        ShowViewStatus("");
    }
}

// Returns true for a message it has dealt with. *result is 0 except for a player command, which
// returns what Command returned.
bool CTiDVControlPanel::OnPanelMessage(ElementMessage* message, LRESULT* result)
{
    if (result)
        *result = 0;
    if (!message)
        return false;
    const WPARAM wParam = message->GetWParam();
    const LPARAM lParam = message->GetLParam();
    switch (message->GetMessage()) {
    case PanelMessage::kPlayer:
        if (result)
            *result = Command(static_cast<int>(wParam));
        return true;
    case WM_DV_TRANSPORT_STATE:
        OnTransportState(static_cast<int>(wParam), static_cast<int>(lParam));
        return true;
    case WM_DV_TIMECODE:
        // wParam is the HRESULT of the timecode read, so anything but S_OK shows dashes.
        SetPane(4, wParam != 0 ? CString("--:--:--:--") : TimecodeText(static_cast<DWORD>(lParam)));
        return true;
    case DVPanelMessage::kDeviceGone:
        OnDriverNotification();
        return true;
    case kDeviceStatus:
        OnDeviceStatus(wParam, lParam);
        return true;
    case WM_HSCROLL:
        // Scroll messages sent while the thumb is still held are passed on, so dragging across
        // positions sends the deck no commands.
        if (!IsShuttleReleased(message))
            return false;
        OnShuttleReleased();
        return true;
    default:
        return false;
    }
}
