/*
 * Runs the control panel of a DV device: transport buttons, shuttle, device list, timecode and
 * status panes, all working on one CDVPlayer that the panel owns and may lack. Clicks, shuttle
 * moves and player messages arrive at OnCommand and OnPanelMessage; most input passes through
 * Command to the player, and the tape state the player reports comes back to press buttons and
 * inform the owner window. m_ModeFlags holds camera or VCR mode and decides which commands pass. A
 * second thread waits for bus events and merely posts kBusReset, so the player is torn down and
 * rebuilt through OnBusReset, Start and CreatePlayer where window messages are handled. The thread
 * starts after the controls exist and must end before they go.
 */
#include "Win32/DV/DVControlPanel.h"

#include <algorithm>
#include <cstring>

#include "Platform/Outside/Dv1394/Papi.h"
#include "Win32/DV/DVPanelParts.h"
#include "Win32/DV/DvThreadData.h"
#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Toolkit/ButtonElement.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SliderElementProperties.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

constexpr BYTE kWaitForBusEvent = 4;
constexpr BYTE kAbortRequest = 3;
constexpr size_t kBusRequestSize = 52;
// Longest stretch, in milliseconds, that a pending bus wait goes without looking at bRun; it
// bounds how long StopMonitor is held up there.
constexpr DWORD kWaitSlice = 500;
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL;

// Writes the low byte first, whatever the alignment of the target: 0x12345678 is stored as 78 56
// 34 12.
void Put32(BYTE* at, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(value >> (8 * i));
}

HWND WindowOf(const BusMonitorParams& params)
{
    CWnd* wnd = params.pWnd.load();
    return wnd ? wnd->GetSafeHwnd() : nullptr;
}

// Runs on the monitor thread. The message is posted because a send would deadlock if the window's
// thread were already inside StopMonitor, waiting for this thread to end.
void PostBusReset(const BusMonitorParams& params)
{
    DVSleep(1000);
    // Window and run flag are read after the sleep, since StopMonitor may have cleared both during
    // that second.
    if (HWND wnd = WindowOf(params); wnd && params.bRun)
        ::PostMessageA(wnd, DVControlPanel::kBusReset, 0, 0);
}

// Takes the pending wait back from the bus library.
void AbortBusRequest(const BusMonitorParams& params, BYTE* request)
{
    BYTE abort[kBusRequestSize] = {};
    abort[0] = kAbortRequest;
    abort[2] = params.adapter;
    // The abort request names the pending one by its address, so the pointer itself is copied, not
    // the bytes it points to. It starts at byte 44; even an eight-byte pointer ends at byte 51,
    // the last of the 52.
    std::memcpy(abort + 44, &request, sizeof request);
    SendPAPICommand(abort);
}

CString LoadMessageString(UINT id)
{
    CResourceSwitch language(0);
    CString text;
    text.LoadString(id);
    return text;
}

void ShowMessageBox(UINT id, UINT type = MB_OK)
{
    CResourceSwitch language(0);
    AfxMessageBox(id, type);
}

} // namespace

// Thread body. Each turn submits one request for a bus event and posts a reset when it completes,
// at once or later. It ends when bRun falls, the window is cleared, the event cannot be created or
// a submission does not return 1. A status that is neither pending nor done just leads to another
// turn. The context must stay valid until the thread has ended.
UINT Monitor1394Events(LPVOID context)
{
    auto* params = static_cast<BusMonitorParams*>(context);
    if (params == nullptr || params->pWnd.load() == nullptr)
        return 0;
    // Auto-reset: the wait that sees the signal also clears it, so the next request begins with an
    // unsignalled event.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr)
        return 0;
    while (params->bRun && params->pWnd.load() != nullptr) {
        BYTE request[kBusRequestSize] = {};
        request[0] = kWaitForBusEvent;
        request[2] = params->adapter;
        Put32(request + 32, static_cast<DWORD>(reinterpret_cast<uintptr_t>(event)));
        Put32(request + 48, 1);
        // Paces the loop: without it, requests that complete at once with some other status would
        // make the thread spin.
        DVSleep(200);
        // A request that completed at once also signalled the event: that
        // signal must not pass for the completion of the next one.
        ResetEvent(event);
        // The flag is looked at again because a stop may have come during the sleep; a request
        // submitted now would only have to be aborted.
        if (!params->bRun || SendPAPICommand(request) != 1)
            break;
        const BYTE status = PapiStatus(request);
        if (status == kPapiPending) {
            bool signalled = false;
            // Waiting in slices instead of without limit lets the thread notice a stop although no
            // bus event ever comes.
            while (params->bRun && !signalled)
                signalled = WaitForSingleObject(event, kWaitSlice) == WAIT_OBJECT_0;
            if (!signalled) {
                // The pending request lives in this loop's stack buffer and refers to the event
                // closed below, so it is taken back before either goes away.
                AbortBusRequest(*params, request);
                break;
            }
            PostBusReset(*params);
        } else if (status == kPapiDone) {
            PostBusReset(*params);
        }
    }
    CloseHandle(event);
    return 0;
}

DVControlPanel::DVControlPanel(int captureFlag, c_VideoPlayer* videoPlayer)
    : m_bCapture(captureFlag ? 1 : 0), m_pVideoPlayer(videoPlayer)
{
    SetTable(kRows.data(), static_cast<INT>(kRows.size()));
    // The timecode under the first buttons, the status right of the mode
    // buttons (which would hide it at their left), both wide enough for
    // their texts in the panel font.
    SetPaneRect(0, kTimecodePane.left, kTimecodePane.top, kTimecodePane.right, kTimecodePane.bottom);
    // Rectangles count from 0 while the text panes are called 4 and 5. DrawPaneText subtracts 4,
    // so the timecode in pane 4 uses rectangle 0 and the status in pane 5 uses rectangle 1.
    SetPaneRect(1, kStatusPane.left, kStatusPane.top, kStatusPane.right, kStatusPane.bottom);
    SetPaneRect(2, kStatusPane.left, kStatusPane.top, kStatusPane.right, kStatusPane.bottom);
    SetPaneRect(3, 104, 30, 129, 22);
    m_strTimecode = "--:--:--:--";
}

// The order matters: the flag turns a reset that still arrives into a no-op, stopping the monitor
// ends new ones, and the player is told it is closing before it is destroyed. The combo box goes
// last because the player was handed it to fill.
DVControlPanel::~DVControlPanel()
{
    CWaitCursor wait;
    m_bDestroying = 1;
    StopMonitor();
    if (m_pDVPlayer)
        m_pDVPlayer->SetClosing(1);
    m_pDVPlayer.reset();
    m_pDeviceCombo.reset();
}

// Builds the controls but no player; Start does that, so transport and record buttons begin
// disabled. A failure after the shuttle releases the combo box before returning false.
bool DVControlPanel::CreateWindow()
{
    TableBuild build(*this);
    if (!StartTableBuild(build, kBackground, FALSE) || !LoadPanelFont() || !CreateShuttle(build, kShuttleMaximumDv))
        return false;
    m_pShuttle->SetBitmaps(kShuttleTrackBitmap, kShuttleThumb, kShuttleThumb, 0, 0, nullptr, &build.key, &build.key,
                           nullptr, nullptr);
    SetShuttlePosition(kShuttleCentre);
    if (!CreateDeviceList()) {
        m_pDeviceCombo.reset();
        return false;
    }
    if (!BuildRows(build, LabelUse::FontOnly, "DVControlPanel") || !LoadPanelFontNormal()) {
        m_pDeviceCombo.reset();
        return false;
    }
    EnableTransportButtons(0);
    EnableButton(kRecord, false);
    // Last on purpose: a bus reset leads to OnBusReset, which uses the buttons, panes and list
    // made above.
    StartMonitor();
    return true;
}

bool DVControlPanel::CreateDeviceList()
{
    m_pDeviceCombo = std::make_unique<CComboBox>();
    if (!m_pDeviceCombo->Create(kListStyle, kDeviceListRect, GetWnd(), kDeviceList))
        return false;
    CFont* font = GetSkinState().GetUIFont();
    if (font && font->GetSafeHandle())
        m_pDeviceCombo->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font->GetSafeHandle()), TRUE);
    // Closed until Start finds more than one device to choose from.
    m_pDeviceCombo->EnableWindow(FALSE);
    return true;
}

// The thread gets the address of a member, so the panel must outlive it; StopMonitor sees to that.
// If the thread cannot be created the panel still works, but learns of no bus resets.
void DVControlPanel::StartMonitor()
{
    m_MonitorParams.pWnd = GetWnd();
    m_MonitorParams.adapter = 0;
    m_MonitorParams.bRun = 1;
    // Created suspended so that m_bAutoDelete can be cleared before it runs. A thread that
    // finished at once would otherwise delete its own object, and StopMonitor would wait on a
    // dangling pointer.
    m_pMonitorThread = AfxBeginThread(Monitor1394Events, &m_MonitorParams, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (m_pMonitorThread) {
        m_pMonitorThread->m_bAutoDelete = FALSE;
        m_pMonitorThread->ResumeThread();
    }
}

// Either cleared field ends the thread's loop. The wait has no limit of its own; the thread looks
// at the flag after each sleep and every half second while a request is pending. A second call
// finds a null pointer and does nothing more.
void DVControlPanel::StopMonitor()
{
    m_MonitorParams.pWnd = nullptr;
    m_MonitorParams.bRun = 0;
    if (m_pMonitorThread) {
        WaitForSingleObject(m_pMonitorThread->m_hThread, INFINITE);
        delete m_pMonitorThread;
        m_pMonitorThread = nullptr;
    }
}

// Zero while the combo box or its window is missing, so a caller that has seen two or more devices
// may use m_pDeviceCombo without another check.
int DVControlPanel::DeviceCount() const
{
    return m_pDeviceCombo && m_pDeviceCombo->GetSafeHwnd() ? m_pDeviceCombo->GetCount() : 0;
}

// Synchronous: the owner has dealt with the message before the next line here runs, so the order
// of calls is the order in which it learns things. Without an owner window the answer is 0.
LRESULT DVControlPanel::Notify(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND owner = OwnerHwnd();
    return owner ? ::SendMessageA(owner, message, wParam, lParam) : 0;
}

// The video standard travels in lParam of the message whose wParam otherwise says whether the tape
// can be moved. A zero standard is not passed on.
void DVControlPanel::NotifySignalStandard()
{
    if (!m_pDVPlayer)
        return;
    const DWORD standard = m_pDVPlayer->GetToldSignalMode();
    if (standard != 0)
        Notify(DVPanelMessage::kTransportPossible, 0, static_cast<LPARAM>(standard));
}

// Unlike Notify this returns at once, and the owner gets the message from its queue later.
void DVControlPanel::PostNotify(UINT message)
{
    if (HWND owner = OwnerHwnd())
        ::PostMessageA(owner, message, 0, 0);
}

void DVControlPanel::EnableTransportButtons(DWORD mask) { EnableRowsByMask(*this, kRows.data(), kTransportRows, mask); }

// The mode buttons keep showing the mode: only the transport rows and the
// record button take the mask.
void DVControlPanel::SetTransportButtonStates(DWORD mask)
{
    PressRowsByMask(*this, kRows.data(), static_cast<INT>(kModeRowsStart), mask);
}

LONG DVControlPanel::GetShuttlePositionValue() { return ShuttlePositionOf(m_pShuttle); }

void DVControlPanel::SetShuttlePosition(LONG position) { PlaceShuttle(m_pShuttle, position); }

void DVControlPanel::ShowPaneString(UINT stringId, INT pane) { SetStatusText(pane, LoadMessageString(stringId)); }

void DVControlPanel::ShowViewStatus(LPCSTR text)
{
    m_strViewStatus = text ? text : "";
    if (m_pVideoPlayer)
        m_pVideoPlayer->SetViewStatus(text);
}

void DVControlPanel::EnableDeviceListAfter(int id)
{
    // Another device may be chosen once the tape stands still: after a
    // stop, and in camera mode, where no transport command moves it; never
    // while a file is captured or sent.
    int mode = CDVPlayer::NullState;
    if (m_pDVPlayer)
        m_pDVPlayer->GetMode(&mode);
    const bool streaming = mode == CDVPlayer::Capture || mode == CDVPlayer::Transmit;
    // With two devices in VCR mode, a stop opens the list and the next play closes it again. With
    // a single device it stays closed, as there is nothing to choose.
    if (m_pDeviceCombo && m_pDeviceCombo->GetSafeHwnd())
        m_pDeviceCombo->EnableWindow((id == kStop || m_ModeFlags.camera) && !streaming && DeviceCount() > 1);
}

// Windows passes a click on a disabled child to its parent, so the panel has to find out for
// itself whether the click fell on the list. With fewer than two devices the list is closed for
// want of a choice, and nothing is said.
void DVControlPanel::TellWhyDeviceListClosed(POINT at)
{
    if (!m_pDeviceCombo || !m_pDeviceCombo->GetSafeHwnd() || m_pDeviceCombo->IsWindowEnabled() || DeviceCount() < 2)
        return;
    RECT face{};
    // The rectangle comes in screen coordinates and the click in the panel's client coordinates;
    // they are brought together before the hit test.
    m_pDeviceCombo->GetWindowRect(&face);
    ::MapWindowPoints(nullptr, GetWnd() ? GetWnd()->GetSafeHwnd() : nullptr, reinterpret_cast<POINT*>(&face), 2);
    if (!::PtInRect(&face, at))
        return;
    int mode = CDVPlayer::NullState;
    if (m_pDVPlayer)
        m_pDVPlayer->GetMode(&mode);
    ShowViewStatus(LoadMessageString(
        mode == CDVPlayer::Capture || mode == CDVPlayer::Transmit ? kListClosedWhileSending : kListClosedWhileMoving));
}

// Brings the panel from no known device to a working player, also after every bus reset. Returns 1
// when a player exists and 0 when none could be made. The list is emptied first because
// CreatePlayer fills it again.
int DVControlPanel::Start()
{
    ClearPreview();
    // Zero differs from the opcodes handled in OnTransportState, so the first report after a start
    // counts as a change and reaches the owner.
    m_LastOpcode = m_LastOperand = 0;
    Notify(DVPanelMessage::kTransportPossible, 0);
    ShowPaneString(7333, 5);
    ShowTimecode();
    {
        CWaitCursor wait;
        ResetModeFlags();
        if (m_pDeviceCombo && m_pDeviceCombo->GetSafeHwnd())
            m_pDeviceCombo->ResetContent();
        EnableTransportButtons(0);
    }
    if (!CreatePlayer()) {
        ShowViewStatus(LoadMessageString(7316));
        ShowPaneString(7334, 5);
    } else {
        ShowViewStatus(" ");
        ShowPaneString(7337, 5);
    }
    if (m_pDeviceCombo && m_pDeviceCombo->GetSafeHwnd()) {
        m_pDeviceCombo->EnableWindow(DeviceCount() > 1);
        m_pDeviceCombo->Invalidate();
    }
    if (m_pDVPlayer) {
        // UpdateModeButtons has already put a deck that refused its pause into camera mode, so
        // this message is left for one that accepted that pause and refuses this one.
        if (!Command(kPause) && !m_ModeFlags.camera)
            ShowMessageBox(7178);
    } else {
        Notify(DVPanelMessage::kLivePicture, 0);
        SetShuttlePosition(kShuttleCentre);
        EnableShuttle(false);
    }
    // The owner learns the device's video system once the panel stands.
    NotifySignalStandard();
    return m_pDVPlayer ? 1 : 0;
}

// The old player is destroyed before the new one initializes, so the two never exist together. The
// new one becomes m_pDVPlayer only after Initialize succeeds; other methods can therefore take a
// non-null pointer as an initialized player.
int DVControlPanel::CreatePlayer()
{
    m_pDVPlayer.reset();
    auto player = std::make_unique<CDVPlayer>(this, m_pVideoPlayer);
    if (!player->Initialize()) {
        player->SetClosing(1);
        player.reset();
        EnableButton(kCameraMode, false);
        EnableButton(kVcrMode, false);
        return 0;
    }
    m_pDVPlayer = std::move(player);
    // The flags are read before the buttons are set from them, and both come after the assignment
    // above: EnterVcrMode sends a pause through m_pDVPlayer.
    RefreshDeviceModes();
    UpdateModeButtons();
    m_pDVPlayer->FillDeviceCombo(m_pDeviceCombo.get(), 1);
    if (m_bCapture)
        m_pDVPlayer->EnterDShowMode();
    else
        m_pDVPlayer->StartLiveFeed();
    Command(kPause);
    if (!m_ModeFlags.vcr)
        EnableButton(kStop, false);
    return 1;
}

void DVControlPanel::RefreshDeviceModes()
{
    if (!m_pDVPlayer)
        return;
    int medium = 0, is525 = 0;
    m_pDVPlayer->GetDeviceModes(&m_ModeFlags.vcr, &m_ModeFlags.camera, &m_ModeFlags.undetermined, &medium, &is525);
}

// A device whose mode is undetermined starts in camera mode with both mode buttons enabled, so the
// user can choose. When the mode is known, the Enter methods disable both.
void DVControlPanel::UpdateModeButtons()
{
    EnableButton(kCameraMode, true);
    EnableButton(kVcrMode, true);
    if (m_ModeFlags.undetermined || !m_ModeFlags.vcr)
        EnterCameraMode();
    else
        EnterVcrMode();
}

// The mode is tried out, not just set: a pause is sent, and if it is refused, or there is no
// player, the panel falls back to camera mode. The flags are set before that, because Command uses
// them for the shuttle and the device list.
void DVControlPanel::EnterVcrMode()
{
    m_ModeFlags.camera = 0;
    m_ModeFlags.vcr = 1;
    Notify(DVPanelMessage::kTransportPossible, 1);
    EnableTransportButtons(255);
    EnableButton(kCameraMode, m_ModeFlags.undetermined != 0);
    EnableButton(kVcrMode, m_ModeFlags.undetermined != 0);
    SetButtonState(kCameraMode, 0);
    SetButtonState(kVcrMode, 1);
    SetShuttlePosition(kShuttleCentre);
    EnableShuttle(true);
    if (!Command(kPause))
        EnterCameraMode();
}

// Sends the device no command, so it works without a player and cannot lead back into
// EnterVcrMode.
void DVControlPanel::EnterCameraMode()
{
    m_ModeFlags.camera = 1;
    m_ModeFlags.vcr = 0;
    Notify(DVPanelMessage::kTransportPossible, 0);
    EnableTransportButtons(0);
    EnableButton(kCameraMode, m_ModeFlags.undetermined != 0);
    EnableButton(kVcrMode, m_ModeFlags.undetermined != 0);
    SetButtonState(kCameraMode, 1);
    SetButtonState(kVcrMode, 0);
    SetShuttlePosition(kShuttleCentre);
    EnableShuttle(false);
    Notify(DVPanelMessage::kLivePicture, 1);
}

// Mode 1 enters the current panel mode again, which in VCR mode also sends a pause. Mode 2 and
// those above 3 disable the transport buttons, 3 enables them, and 0 or less changes nothing.
void DVControlPanel::OnPlayerModeChanged(int mode)
{
    if (mode == 1) {
        if (m_ModeFlags.undetermined || m_ModeFlags.camera)
            EnterCameraMode();
        else
            EnterVcrMode();
    } else if (mode == 2 || mode > 3) {
        EnableTransportButtons(0);
    } else if (mode == 3) {
        EnableTransportButtons(255);
    }
}

// Presses the one transport button whose id matches and releases the others. While a file is
// transmitted, rewind is shown as play and fast forward as stop.
void DVControlPanel::ShowCommandState(int id)
{
    int mode = CDVPlayer::NullState;
    if (m_pDVPlayer)
        m_pDVPlayer->GetMode(&mode);
    if (mode == CDVPlayer::Transmit) {
        if (id == kRewind)
            id = kPlay;
        else if (id == kFastForward)
            id = kStop;
        SetShuttlePosition(kShuttleCentre);
    }
    for (size_t i = 0; i < kModeRowsStart; ++i)
        SetButtonState(kRows[i].id, kRows[i].id == id ? 1 : 0);
    EnableShuttle(m_ModeFlags.vcr != 0);
}

// Returns 0 without a player, for an unknown id, and outside VCR mode for all but pause, stop and
// the two mode switches. Of the transport commands only pause reports the device's answer; the
// others give 1 once sent. EnterVcrMode and Start rely on the pause result to tell whether the
// deck obeys.
int DVControlPanel::Command(int id)
{
    if (!m_pDVPlayer)
        return 0;
    if (!m_ModeFlags.vcr && id != kPause && id != kStop && id != kVcrMode && id != kCameraMode)
        return 0;
    int result = 1;
    switch (id) {
    case kPlay:
        m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
        ShowCommandState(kPlay);
        break;
    case kPause:
        result = m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_PAUSE, 0);
        ShowCommandState(kPause);
        SetShuttlePosition(kShuttleCentre);
        break;
    case kStop:
        m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_STOP, 0);
        ShowCommandState(kStop);
        SetShuttlePosition(kShuttleCentre);
        break;
    case kRewind:
        m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_FIRSTFRAME, 0);
        ShowCommandState(kRewind);
        break;
    case kFastForward:
        m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_LASTFRAME, 0);
        ShowCommandState(kFastForward);
        break;
    case kStepBack:
    case kStepForward:
        m_pDVPlayer->DoCommand(id == kStepBack ? CDVPlayer::CTRLPANEL_PREVFRAME : CDVPlayer::CTRLPANEL_NEXTFRAME, 0);
        // Stepping has no lasting state of its own, so pause is shown as pressed.
        ShowCommandState(kPause);
        SetShuttlePosition(kShuttleCentre);
        break;
    case kVcrMode:
        EnterVcrMode();
        break;
    case kCameraMode:
        EnterCameraMode();
        break;
    // Leaves before the device list is touched, so an unknown id has no effect at all.
    default:
        return 0;
    }
    EnableDeviceListAfter(id);
    return result;
}

bool DVControlPanel::OnCommand(UINT id, UINT, void*)
{
    return RunRowCommand(kRows.data(), static_cast<INT>(kRows.size()), id, kRecord, [this](int row) { Command(row); }) ||
           QKLCtrlPanel::OnCommand(id, 0, nullptr);
}

// The ends, the middle, the steps and normal play go through Command, which also updates buttons
// and device list. The other speeds go straight to the player; their buttons follow when the deck
// reports its new state to OnTransportState.
void DVControlPanel::OnShuttleReleased()
{
    if (!m_pDVPlayer)
        return;
    // Positions 0 to 10: wind back, reverse fast, normal and slow, step
    // back, pause, step forward, forward slow, normal and fast, wind on.
    switch (std::clamp<LONG>(GetShuttlePositionValue(), 0, kShuttleMaximumDv)) {
    case 0: Command(kRewind); break;
    case 1: m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_PLAYBACKWARDS, 2); break;
    case 2: m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_PLAYBACKWARDS, 1); break;
    case 3: m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_PLAYBACKWARDS, 7); break;
    case 4: Command(kStepBack); break;
    case 5: Command(kPause); break;
    case 6: Command(kStepForward); break;
    case 7: m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 7); break;
    case 8: Command(kPlay); break;
    case 9: m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 2); break;
    default: Command(kFastForward); break;
    }
}

// Turns the deck's AV/C report into pressed buttons, enabled rows and notices to the owner.
// Opcodes 0xC1 to 0xC4 are load medium, record, play and wind; the operand refines them. For
// example 0xC3 with 0x3A gives mask 0x44, two bits for two pressed rows, and picture 0.
void DVControlPanel::OnTransportState(int opcode, int operand)
{
    m_LastOperand = static_cast<BYTE>(operand);
    // Capture notices go out only when the opcode changes: a new speed within play changes just
    // the operand and is not announced again.
    if (opcode != m_LastOpcode) {
        m_LastOpcode = static_cast<BYTE>(opcode);
        if (m_bCapture) {
            if (opcode == 0xC2 && m_ModeFlags.camera)
                Notify(DVPanelMessage::kDvnPlay, 0);
            else if (opcode == 0xC3)
                PostNotify(DVPanelMessage::kDvnPlay);
            else if (opcode == 0xC4) {
                if (m_ModeFlags.camera && !m_ModeFlags.undetermined)
                    PostNotify(DVPanelMessage::kDvnPlay);
                else
                    Notify(DVPanelMessage::kDvnStop, 0);
            }
        }
    }
    // In camera mode the transport buttons stay disabled whatever the deck reports; the capture
    // notices above have gone out by then.
    if (m_ModeFlags.camera)
        return;
    DWORD mask = 0;
    bool enable = true;
    int picture = 0;
    if (opcode == 0xFF) {
        enable = false;
    } else {
        // This single pair means that there is no tape. Other operands of 0xC1 leave the buttons
        // enabled with none pressed.
        const bool noMedium = opcode == 0xC1 && operand == 0x60;
        switch (opcode) {
        case 0xC1:
            enable = !noMedium;
            break;
        case 0xC2:
            mask = 4;
            break;
        case 0xC3:
            if (operand == 0x30 || operand == 0x31) {
                mask = 0x24;
                picture = 1;
            } else if (operand == 0x40 || operand == 0x41) {
                mask = 6;
                picture = 1;
            } else if (operand >= 0x39 && operand <= 0x3F) {
                mask = 0x44;
            } else if (operand >= 0x49 && operand <= 0x4F) {
                mask = 5;
            } else if (operand == 0x6D || operand == 0x7D) {
                mask = 8;
            } else {
                mask = 4;
                picture = 1;
            }
            EnableShuttle(true);
            break;
        case 0xC4:
            if (operand == 0x45 || operand == 0x65) {
                mask = 1;
            } else if (operand == 0x75) {
                mask = 0x40;
            } else {
                mask = 0x10;
                SetShuttlePosition(kShuttleCentre);
            }
            EnableShuttle(true);
            break;
        default:
            break;
        }
        Notify(DVPanelMessage::kTransportPossible, m_ModeFlags.vcr && !noMedium ? 1 : 0);
        if (noMedium) {
            ShowPaneString(4807, 5);
            Notify(DVPanelMessage::kTransportPossible, 0);
        } else {
            ShowPaneString(7337, 5);
        }
    }
    int mode = CDVPlayer::NullState;
    if (m_pDVPlayer)
        m_pDVPlayer->GetMode(&mode);
    // While transmitting, the panel's own state overrides the deck's report. This must come after
    // the notices above, since the last kTransportPossible sent is the one that holds for the
    // owner.
    if (mode == CDVPlayer::Transmit) {
        mask = 4;
        enable = true;
        Notify(DVPanelMessage::kTransportPossible, 0);
    }
    SetTransportButtonStates(mask);
    EnableTransportButtons(enable ? 255 : 0);
    Notify(DVPanelMessage::kLivePicture, static_cast<WPARAM>(picture));
}

void DVControlPanel::OnTimecode(LPARAM packed)
{
    const DWORD value = static_cast<DWORD>(packed);
    // Each byte holds two decimal digits as hex digits, hence the %x format: 0x01023412 splits
    // into hours 01, minutes 02, seconds 34 and frames 12 and is shown as 01:02:34.12. A frame
    // byte of 0xFF stands for no timecode.
    const BYTE frames = static_cast<BYTE>(value), seconds = static_cast<BYTE>(value >> 8),
               minutes = static_cast<BYTE>(value >> 16), hours = static_cast<BYTE>(value >> 24);
    CString text;
    if (frames == 0xFF)
        text = "--:--:--.--";
    else
        text.Format("%2.2x:%2.2x:%2.2x.%2.2x", hours, minutes, seconds, frames);
    SetStatusText(4, text);
}

void DVControlPanel::ShowTimecode()
{
    CString text = "--:--:--:--";
    if (m_pDVPlayer)
        m_pDVPlayer->GetTimecodeText(text);
    SetStatusText(4, text);
}

// The choice is handed to the player first, which then tells whether it is the device already in
// use; choosing the same one again disturbs nothing.
void DVControlPanel::OnDeviceSelected()
{
    if (DeviceCount() < 2 || !m_pDVPlayer)
        return;
    const int selection = m_pDeviceCombo->GetCurSel();
    if (selection < 0)
        return;
    CWaitCursor wait;
    m_pDVPlayer->SetSelectedDevice(selection);
    if (m_pDVPlayer->IsSelectedDeviceCurrent())
        return;
    // The stop must go out before SwitchDevice, while commands still reach the old device.
    Command(kStop);
    if (m_bCapture)
        Notify(DVPanelMessage::kDvnKill, 0);
    m_pDVPlayer->SwitchDevice();
    // The flags describe the old device, so they are cleared and read anew before
    // UpdateModeButtons acts on them.
    ResetModeFlags();
    RefreshDeviceModes();
    // The new device's video system before its readiness, which the owner
    // takes only while its item's video system is the device's.
    NotifySignalStandard();
    UpdateModeButtons();
}

// Treats each reset as the loss of the device: the player is released and Start looks for devices
// from the beginning. A message that was still queued when destruction began is answered without
// touching anything.
int DVControlPanel::OnBusReset()
{
    if (m_bDestroying)
        return 1;
    ClearPreview();
    Notify(DVPanelMessage::kDeviceGone, 0);
    {
        CWaitCursor wait;
        if (m_pDVPlayer)
            ReleasePlayer();
        EnableButton(kCameraMode, true);
        EnableButton(kVcrMode, true);
        ShowPaneString(7336, 5);
        EnableTransportButtons(0);
        Notify(DVPanelMessage::kTransportPossible, 0);
        Start();
    }
    if (CWnd* wnd = GetWnd(); wnd && wnd->GetSafeHwnd())
        wnd->Invalidate();
    return 1;
}

// Needs a player; the caller checks. The owner is told and the stop is sent while the player can
// still carry them out, then it is marked as closing and destroyed.
void DVControlPanel::ReleasePlayer()
{
    if (m_bCapture)
        Notify(DVPanelMessage::kDvnKill, 0);
    Command(kStop);
    m_pDVPlayer->SetClosing(1);
    ShowPaneString(7335, 5);
    m_pDVPlayer.reset();
    EnableTransportButtons(0);
}

// Returns 1 once the device has accepted the record command, not when the movie has been sent; the
// end arrives later as kTransmitEnded or kTransmitFailed.
INT DVControlPanel::TransmitFileToTape(INT, const CGfxString& path)
{
    // A camcorder in camera mode records its own camera, never a movie sent
    // to it: nothing is sent, and the user learns why. The device says its
    // mode (the panel shows camera mode also for a deck that did not answer
    // a pause yet).
    if (m_pDVPlayer && CameraModeReported()) {
        ShowMessageBox(kCameraModeCannotRecord, MB_ICONEXCLAMATION);
        return 0;
    }
    Command(kStop);
    DVSleep(500);
    // Comes after the stop, because Command(kStop) itself may open the list again.
    if (m_pDeviceCombo && m_pDeviceCombo->GetSafeHwnd())
        m_pDeviceCombo->EnableWindow(FALSE);
    if (!m_pDVPlayer)
        return 0;
    CWaitCursor wait;
    if (!CanTransmitFile(path.GetString()))
        return 0;
    m_pDVPlayer->SetTransmitFile(path.GetString());
    // The stream holds the movie's first frame until the deck records, so
    // that the tape gets the movie from its start.
    if (!m_pDVPlayer->StartTransmit(1))
        return 0;
    EnableShuttle(false);
    int recording = 0;
    const bool recordFirst = m_pDVPlayer->IsRecordFirstDevice() != 0;
    // Some devices must be recording before the stream plays, others the reverse. In both branches
    // the answer to START_RECORD with argument 1 decides whether the transmission goes on.
    if (recordFirst) {
        m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_START_RECORD, 0);
        recording = m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_START_RECORD, 1);
    } else {
        m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
        recording = m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_START_RECORD, 1);
    }
    if (!recording) {
        // The movie goes no further: its stream ends before the message, so
        // that nothing goes on sending (or showing its progress) behind it.
        EndRefusedTransmit();
        ShowMessageBox(kRecordRefused, MB_ICONEXCLAMATION);
        return 0;
    }
    // The same mask OnTransportState forces while transmitting, so the deck's next report does not
    // change the pressed button.
    SetTransportButtonStates(4);
    EnableTransportButtons(255);
    if (recordFirst) {
        DVSleep(1000);
        m_pDVPlayer->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    }
    return 1;
}

// Asks the device instead of m_ModeFlags, which the panel changes itself when a pause is refused.
// undetermined starts at 1, so flags that were not filled in count as no camera. Needs a player.
bool DVControlPanel::CameraModeReported() const
{
    int vcr = 0, camera = 0, undetermined = 1, medium = 0, is525 = 0;
    m_pDVPlayer->GetDeviceModes(&vcr, &camera, &undetermined, &medium, &is525);
    return camera && !undetermined;
}

// The count is raised before the stream is stopped, so that the end and any progress its thread
// still posts are already recognized as stale. Entering the mode again restores the shuttle that
// TransmitFileToTape disabled in VCR mode, and the final stop lets the device list open.
void DVControlPanel::EndRefusedTransmit()
{
    // Its thread still posts its end: that one is already dealt with here.
    ++m_nEndsDealtWith;
    m_pDVPlayer->OnCameraStop();
    m_pDVPlayer->StopTransmit();
    m_pDVPlayer->StartLiveFeed();
    ShowViewStatus(" ");
    if (m_ModeFlags.camera)
        EnterCameraMode();
    else
        EnterVcrMode();
    Command(kStop);
}

// Returns true only for an end that was really handled here; false means a stale one, which lowers
// the count by one, or no player.
bool DVControlPanel::OnTransmitEnded()
{
    // The end of a stream the panel has already stopped (the deck refused
    // to record) changes nothing more.
    if (m_nEndsDealtWith > 0) {
        --m_nEndsDealtWith;
        return false;
    }
    if (!m_pDVPlayer)
        return false;
    m_pDVPlayer->OnCameraStop();
    m_pDVPlayer->StartLiveFeed();
    Command(kPause);
    Notify(DVPanelMessage::kTransmitDone, 0);
    ShowViewStatus(" ");
    EnterVcrMode();
    Command(kPause);
    // Must follow the pause, which closes the list in VCR mode.
    if (m_pDeviceCombo && m_pDeviceCombo->GetSafeHwnd())
        m_pDeviceCombo->EnableWindow(DeviceCount() > 1);
    return true;
}

// True means the message is finished with, false that it may go on to others; the deck's state,
// timecode and tape messages return false even though they have been acted on. The result is
// zeroed first, so each case sets it only when it has an answer.
bool DVControlPanel::OnPanelMessage(ElementMessage* message, LRESULT* result)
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
    case WM_HSCROLL: {
        HWND from = reinterpret_cast<HWND>(lParam);
        if (!from || ::GetDlgCtrlID(from) != kShuttleId)
            return false;
        // Acting at the end of the scroll gives one command for a whole drag, not one for each
        // position passed.
        if (LOWORD(wParam) == SB_ENDSCROLL)
            OnShuttleReleased();
        return true;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kDeviceList)
            OnDeviceSelected();
        return false;
    case WM_LBUTTONDOWN:
        // A click on the greyed device list reaches the panel: it says
        // why the list is closed.
        TellWhyDeviceListClosed(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return false;
    case WM_DV_TRANSPORT_STATE:
        OnTransportState(static_cast<int>(wParam), static_cast<int>(lParam));
        return false;
    case WM_DV_TIMECODE:
        OnTimecode(lParam);
        return false;
    case WM_DV_TAPE_USABLE:
        Notify(DVPanelMessage::kTransportPossible, wParam);
        EnableShuttle(wParam != 0);
        if (wParam == 0)
            SetShuttlePosition(kShuttleCentre);
        return false;
    case kTransmitEnded:
        if (OnTransmitEnded()) {
            DVSleep(500);
            EnterVcrMode();
        }
        return true;
    case kTransmitFailed:
        OnTransmitEnded();
        return true;
    case kTransmitProgress: {
        // What a stream the panel stopped sent before it ended is no
        // progress.
        if (m_nEndsDealtWith > 0)
            return true;
        // 150 of 600 gives 25.00%. A zero total counts as 0 percent instead of dividing by it, and
        // the clamp keeps counts beyond the total at 100.
        double percent = lParam != 0 ? static_cast<double>(wParam) / static_cast<double>(lParam) * 100.0 : 0.0;
        percent = std::clamp(percent, 0.0, 100.0);
        CString text;
        text.Format("%s%0.2f%%", static_cast<LPCSTR>(LoadMessageString(61488)), percent);
        ShowViewStatus(text);
        return true;
    }
    case kStreamFailed:
    case kCaptureFailed:
        Command(kStop);
        return true;
    case kCaptureProgress:
    case kUnsentStreamNotice:
        return true;
    case EditingMessage::kRebuildPlayers:
        if (m_pDVPlayer)
            m_pDVPlayer->RefreshLiveFeedRect();
        return true;
    case kBusReset:
        if (result)
            *result = OnBusReset();
        return true;
    default:
        return false;
    }
}

// Only panes 4 and 5 show anything; other numbers are ignored. The timecode is also kept in
// m_strTimecode, and a null text clears the pane.
void DVControlPanel::SetStatusText(int pane, LPCSTR text)
{
    if (pane == 4)
        m_strTimecode = text ? text : "";
    if (pane == 4 || pane == 5)
        SetPaneText(CGfxString(text ? text : ""), pane);
}

// The text is stored even without a window, so it may be set before creation; OnPaint draws both
// stored labels whenever the panel is repainted.
void DVControlPanel::SetPaneText(const CGfxString& text, INT pane)
{
    if (pane != 4 && pane != 5)
        return;
    (pane == 4 ? m_strLabel1 : m_strLabel2) = text;
    if (HasWindow())
        DrawPaneNow(text, pane);
}

void DVControlPanel::DrawPaneText(CDrawContext* context, const CGfxString& text, INT pane)
{
    if (pane == 4 || pane == 5)
        DrawPane(context, text, pane - 4, kPaneTextFormat | DT_CENTER);
}

bool DVControlPanel::OnPaint(CDrawContext* context, const CGfxRect&)
{
    if (!HasWindow())
        return false;
    DrawPaneText(context, m_strLabel1, 4);
    DrawPaneText(context, m_strLabel2, 5);
    return true;
}

// Leaves the rectangle untouched when there is no video player, so the caller should give it a
// value first.
void DVControlPanel::GetPreviewRect(RECT* rect)
{
    if (m_pVideoPlayer && rect)
        *rect = m_pVideoPlayer->GetVideoRect();
}

void DVControlPanel::ClearPreview()
{
    if (m_pVideoPlayer && m_pVideoPlayer->GetSafeHwnd()) {
        m_pVideoPlayer->ShowImage(nullptr, FALSE);
        m_pVideoPlayer->Invalidate(TRUE);
    }
}

CWnd* DVControlPanel::GetHostWnd() { return GetWnd(); }
