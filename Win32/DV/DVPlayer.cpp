/*
 * Drives a DV deck through an FCP handle and runs the live feed, capture and transmit streams on
 * threads of their own. Initialize or SwitchDevice opens the device and starts a status thread,
 * which polls the deck and posts its findings to the host window. DoCommand routes panel commands
 * to the deck or, in Transmit mode, mainly to the running stream. m_Lock keeps deck commands and
 * status polls apart, m_iPreviousFunc remembers the last transport row or stream, and m_nMode says
 * what is running. Stopping a stream means raising its stop request, waiting for its done event
 * and then deleting its data.
 */
#include "Win32/DV/DVPlayer.h"

#include <atomic>
#include <cstring>

#include "Platform/Outside/Dv1394/Fcpavc.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/NumberedFileName.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// Shared by every player's status thread; a plain count of poll cycles.
std::atomic<int> g_pollCounter{0};

constexpr int kPauseInquiryTries = 5;
constexpr DWORD kPauseInquiryPause = 200;

// Posting instead of sending keeps the status thread from waiting on the UI thread, which may
// itself be waiting in StopStatusThread for that thread to end. Without a live window the message
// is dropped.
void Post(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window != nullptr && window->GetSafeHwnd() != nullptr)
        ::PostMessageA(window->GetSafeHwnd(), message, wParam, lParam);
}

// The event is manual-reset and starts unset. Once a stream has set it, each later wait passes
// without using it up, so TransmitCommand can probe it and StopTransmit can still wait on it
// afterwards.
HANDLE NewDoneEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

void CloseEvent(HANDLE& event)
{
    if (event != nullptr)
        CloseHandle(event);
    // The handle is taken by reference and cleared, so a second call on the same member does
    // nothing.
    event = nullptr;
}

// Starts a thread function on a suspended thread object with auto-delete
// off, so that the object outlives the thread until its owner deletes it.
CWinThread* StartThread(AFX_THREADPROC proc, LPVOID param, int priority)
{
    // The thread starts suspended because auto-delete has to be off before it can run. A thread
    // that finished earlier would delete its own object, and StopStatusThread would then wait on
    // and delete a dangling pointer.
    CWinThread* thread = AfxBeginThread(proc, param, priority, 0, CREATE_SUSPENDED);
    if (thread == nullptr)
        return nullptr;
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    return thread;
}

// A stream thread: it marks itself running and sets its done event when it
// ends; the player only keeps the data, so the object deletes itself.
BOOL StartStreamThread(AFX_THREADPROC proc, CDvTrheadData* data)
{
    CWinThread* thread = AfxBeginThread(proc, data, THREAD_PRIORITY_ABOVE_NORMAL);
    return thread != nullptr;
}

} // namespace

// Byte 3 lands in the top byte: the bytes 12 34 05 01 (hex, index 0 first) give 0x01053412, which
// GetTimecodeText would print as 01:05:34.12.
LPARAM DVPackTimecode(const BYTE* timecode)
{
    return static_cast<LPARAM>(static_cast<DWORD>(timecode[3]) << 24 | static_cast<DWORD>(timecode[2]) << 16 |
                               static_cast<DWORD>(timecode[1]) << 8 | timecode[0]);
}

// Loops until bRun is cleared. A cycle reads the transport state, posts it if it changed and then
// reads the timecode up to four times; while a transmit stream runs it just sleeps. The thread
// works on the caller's context, so the context, the owner and the lock must outlive it.
UINT DVStatusThreadProc(LPVOID param)
{
    auto* context = static_cast<DVStatusContext*>(param);
    if (context == nullptr || context->pOwner == nullptr || context->pLock == nullptr)
        return 0;
    // The host window is looked up once, so a different window is not noticed until the thread is
    // started again.
    CWnd* target = context->pOwner->GetHostWnd();
    context->bDeckAnswered = 0;
    BYTE lastOpcode = 0;
    BYTE lastOperand = 0;
    BOOL answeredSinceLoss = FALSE;
    while (context->bRun) {
        int counter = ++g_pollCounter;
        // The count is shared by the status threads and wraps after 20000. The wrapping cycle
        // counts as 0, which also passes the test for every fifth cycle below.
        if (counter > 20000) {
            g_pollCounter = 0;
            counter = 0;
        }
        if (context->bStreaming) {
            DVSleep(250);
            continue;
        }
        BYTE state[2] = {};
        DWORD result = 0;
        {
            // The lock covers the inquiry and not the pauses, so that commands from the UI thread
            // can get in between two polls.
            CSingleLock lock(context->pLock, TRUE);
            result = DVGetTransportState(context->dwFcp, state, 0);
        }
        if (result == kAvcStable) {
            context->bDeckAnswered = 1;
            answeredSinceLoss = TRUE;
            // The tape message goes out on every fifth count even when nothing changed, unlike the
            // state message below. Opcode 0xC1 posts 0 for operand 0x60 and 1 for other operands;
            // 0xC2 with 0x7D posts 0.
            if (counter % 5 == 0) {
                if (state[0] == 0xC1)
                    Post(target, WM_DV_TAPE_USABLE, state[1] == 0x60 ? 0 : 1, 0);
                else if (state[0] == 0xC2 && state[1] == 0x7D)
                    Post(target, WM_DV_TAPE_USABLE, 0, 0);
            }
            if (state[0] != lastOpcode || state[1] != lastOperand) {
                Post(target, WM_DV_TRANSPORT_STATE, state[0], state[1]);
                lastOpcode = state[0];
                lastOperand = state[1];
            }
            // Four reads with 200 ms pauses make a cycle last at least about 800 ms, which is also
            // how often the transport state is refreshed. Testing both flags on each turn lets a
            // stop or a starting transmit end the loop after one pause.
            for (int i = 0; i < 4 && context->bRun && !context->bStreaming; ++i) {
                DWORD timecodeResult = 0;
                BYTE timecode[4] = {};
                {
                    CSingleLock lock(context->pLock, TRUE);
                    timecodeResult = DVGetTimecode(context->dwFcp, context->pTimecode, 0);
                    // The copy is made under the lock because GetTimecodeText reads the same
                    // buffer from another thread.
                    if (context->pTimecode != nullptr)
                        std::memcpy(timecode, context->pTimecode, 4);
                }
                // The timecode travels by value: the player may be gone when
                // the message is handled.
                if (timecodeResult == 0 || timecodeResult == 10)
                    Post(target, WM_DV_TIMECODE, 0, DVPackTimecode(timecode));
                DVSleep(200);
            }
        } else if (answeredSinceLoss) {
            // The loss is reported once, on the first failed poll after a good one. Setting
            // lastOpcode to 255 makes the deck's next ordinary state count as a change, so it is
            // posted again even if it equals the state before the loss.
            answeredSinceLoss = FALSE;
            lastOpcode = 255;
            Post(target, WM_DV_TRANSPORT_STATE, 255, 0);
            Post(target, WM_DV_TAPE_USABLE, 0, 0);
            DVSleep(250);
        } else {
            // The deck has not answered since it was lost: poll again at once,
            // but give the other threads their turn.
            DVSleep(20);
        }
    }
    return 0;
}

CDVPlayer::CDVPlayer(CDVPlayerOwner* owner, c_VideoPlayer* videoPlayer) : m_pOwner(owner), m_pVideoPlayer(videoPlayer)
{
    m_StatusContext.bRun = 1;
}

// The order matters: the deck is stopped while the FCP handle is still open, the status thread
// ends before the handle closes, and the streams end before the node they use is released.
CDVPlayer::~CDVPlayer()
{
    TRACE("Entering ~CDVPlayer()\n");
    OnCameraStop();
    m_StatusContext.bRun = 0;
    {
        // Taking the lock waits out an inquiry in progress, so the handle is not cleared in the
        // middle of one.
        CSingleLock lock(&m_Lock, TRUE);
        m_StatusContext.dwFcp = 0;
    }
    StopStatusThread();
    StopStreams();
    if (m_CurrentDevice.bOpen)
        DVReleaseNode(&m_CurrentDevice);
    m_CurrentDevice.bOpen = 0;
    DVCloseFCP(m_dwFcp);
    m_dwFcp = 0;
    CloseEvent(m_hCommandEvent);
    DVClearDeviceList(m_DeviceList);
    TRACE("Exiting ~CDVPlayer()\n");
}

LPCSTR CDVPlayer::ModeName(int mode)
{
    // The table is indexed by the mode value, so its order and the bound 5 must follow the mode
    // constants.
    static const char* const names[] = {"NullState", "LiveFeed", "Capture", "Transmit", "DeviceSwitch", "DShow"};
    return mode >= 0 && mode <= 5 ? names[mode] : "Undefined";
}

LPCSTR CDVPlayer::CommandName(int command)
{
    // The 17 names are indexed by command value 0 to 16; a new command needs its name at the
    // matching place and a higher bound below.
    static const char* const names[] = {
        "CTRLPANEL_PLAY", "CTRLPANEL_PAUSE", "CTRLPANEL_STOP", "CTRLPANEL_FIRSTFRAME", "CTRLPANEL_PREVFRAME",
        "CTRLPANEL_NEXTFRAME", "CTRLPANEL_LASTFRAME", "CTRLPANEL_SETLOOP", "CTRLPANEL_GOTO",
        "CTRLPANEL_GOTO_ENDSCROLL", "CTRLPANEL_SWITCHTRACK", "CTRLPANEL_START_RECORD", "CTRLPANEL_START_CAPTURE",
        "CTRLPANEL_STOP_CAPTURE", "CTRLPANEL_SNAPSHOT", "CTRLPANEL_PLAYSLOW", "CTRLPANEL_PLAYBACKWARDS"};
    return command >= 0 && command <= 16 ? names[command] : "CmdUndefined";
}

CWnd* CDVPlayer::HostWnd() const { return m_pOwner != nullptr ? m_pOwner->GetHostWnd() : nullptr; }

void CDVPlayer::ShowMessage(UINT id) const
{
    CResourceSwitch language(0);
    AfxMessageBox(id);
}

// The context is filled before the thread exists because the thread reads it at once. The FCP
// handle is copied, so m_dwFcp must be open by now, and a handle opened later reaches the thread
// only through a restart.
void CDVPlayer::StartStatusThread()
{
    m_StatusContext.bRun = 1;
    m_StatusContext.dwFcp = m_dwFcp;
    m_StatusContext.pOwner = m_pOwner;
    m_StatusContext.pLock = &m_Lock;
    m_StatusContext.pTimecode = m_Timecode;
    m_StatusContext.bDeckAnswered = 0;
    m_StatusContext.bStreaming = 0;
    m_pStatusThread = StartThread(DVStatusThreadProc, &m_StatusContext, THREAD_PRIORITY_NORMAL);
}

// Must not be called with m_Lock held: the thread takes that lock for its polls, and the endless
// wait here would then never finish. The object is deleted by hand because auto-delete is off.
void CDVPlayer::StopStatusThread()
{
    m_StatusContext.bRun = 0;
    if (m_pStatusThread != nullptr) {
        WaitForSingleObject(m_pStatusThread->m_hThread, INFINITE);
        delete m_pStatusThread;
        m_pStatusThread = nullptr;
    }
}

int CDVPlayer::EnumerateDevices()
{
    DVBuildDeviceList(m_DeviceList);
    for (int i = 0; i < m_DeviceList.GetCount(); ++i)
        (*m_DeviceList.GetAt(i))->dwMode = 2;
    return m_DeviceList.GetCount();
}

// Works in stages (device list, first device, node, FCP handle, command event, status thread) and
// returns 0 at the first that fails. What was opened until then stays in the members for the
// destructor to release.
int CDVPlayer::Initialize()
{
    EnumerateDevices();
    DVSleep(250);
    if (!SelectDevice(0))
        return 0;
    DVSleep(250);
    if (!DVOpenDevice(&m_CurrentDevice) || !m_CurrentDevice.bOpen)
        return 0;
    DWORD error = 0;
    m_dwFcp = DVOpenFCP(&m_CurrentDevice, &error);
    if (m_dwFcp == 0)
        return 0;
    m_hCommandEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (m_hCommandEvent == nullptr)
        return 0;
    StartStatusThread();
    return m_pStatusThread != nullptr ? 1 : 0;
}

int CDVPlayer::SelectDevice(int n)
{
    if (n < 0 || n >= m_DeviceList.GetCount())
        return 0;
    // The whole record is copied, so the current device does not depend on the list entry
    // afterwards. The copy overwrites bOpen too, so a device that is open has to be released
    // first, as SwitchDevice does.
    m_CurrentDevice = **m_DeviceList.GetAt(n);
    m_nSelectedDevice = n;
    return 1;
}

void CDVPlayer::FillDeviceCombo(CComboBox* combo, DWORD_PTR itemData)
{
    if (combo == nullptr)
        return;
    for (int i = 0; i < m_DeviceList.GetCount(); ++i) {
        // CB_INSERTSTRING does not sort, so in a combo that was empty the row number equals the
        // list index that SelectDevice expects. Every row gets the same item data.
        combo->SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>((*m_DeviceList.GetAt(i))->szDescription));
        combo->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(itemData));
    }
    if (!m_DeviceList.IsEmpty() && combo->SendMessage(CB_GETCOUNT, 0, 0) > 0)
        combo->SendMessage(CB_SETCURSEL, 0, 0);
}

// Compares both halves of the unique id, since an index alone does not identify a device once the
// list has been rebuilt. An index outside the list counts as current.
int CDVPlayer::IsSelectedDeviceCurrent()
{
    if (m_nSelectedDevice < 0 || m_nSelectedDevice >= m_DeviceList.GetCount())
        return 1;
    const DVDeviceInfo* selected = *m_DeviceList.GetAt(m_nSelectedDevice);
    return selected->dwUniqueIdHi == m_CurrentDevice.dwUniqueIdHi &&
                   selected->dwUniqueIdLo == m_CurrentDevice.dwUniqueIdLo
               ? 1
               : 0;
}

// Moves to the device at m_nSelectedDevice by closing everything on the old one first; an index
// outside the list changes nothing and returns 1. The status thread is stopped outside the lock
// and before the handle it uses is closed.
int CDVPlayer::SwitchDevice()
{
    const int target = m_nSelectedDevice;
    if (target < 0 || target >= m_DeviceList.GetCount())
        return 1;
    const int previousMode = m_nMode;
    OnCameraStop();
    m_nMode = DeviceSwitch;
    StopStreams();
    // StopStreams leaves NullState behind, so the mode is set again for the rest of the switch.
    m_nMode = DeviceSwitch;
    if (m_CurrentDevice.bOpen)
        DVReleaseNode(&m_CurrentDevice);
    StopStatusThread();
    {
        CSingleLock lock(&m_Lock, TRUE);
        DVCloseFCP(m_dwFcp);
        m_dwFcp = 0;
        CloseEvent(m_hCommandEvent);
    }
    if (SelectDevice(target))
        DVOpenDevice(&m_CurrentDevice);
    {
        CSingleLock lock(&m_Lock, TRUE);
        DWORD error = 0;
        m_dwFcp = DVOpenFCP(&m_CurrentDevice, &error);
        if (m_dwFcp == 0)
            return 0;
        m_hCommandEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (m_hCommandEvent == nullptr)
            return 0;
    }
    StartStatusThread();
    {
        CSingleLock lock(&m_Lock, TRUE);
        const int mode = DVGetInputSignalMode(m_dwFcp);
        m_dwSignalMode = static_cast<DWORD>(mode);
        m_CurrentDevice.dwSignalMode = static_cast<DWORD>(mode);
    }
    // DShow is the one mode carried over to the new device. After any other mode, capture and
    // transmit included, a live feed is asked for.
    if (previousMode == DShow)
        m_nMode = DShow;
    else
        StartLiveFeed();
    return 1;
}

// Probe values 5 and 6 mean camera, 7 and 8 VCR, and the higher of each pair means a medium is
// present. For other values vcr, camera and mediumPresent are not written, so the caller must
// initialize them.
int CDVPlayer::GetDeviceModes(int* vcr, int* camera, int* undetermined, int* mediumPresent, int* is525)
{
    int probe = -1;
    int signal = -1;
    {
        CSingleLock lock(&m_Lock, TRUE);
        probe = DVGetDeviceMode(m_dwFcp);
        signal = DVGetInputSignalMode(m_dwFcp);
    }
    // The told mode keeps 0 when the deck gave no usable answer, while the working mode falls back
    // to 2. A signal of -1 thus gives told mode 0, signal mode 2 and is525 set.
    m_dwToldSignalMode = signal == 2 || signal == 3 ? static_cast<DWORD>(signal) : 0;
    if (signal != 2 && signal != 3)
        signal = 2;
    *undetermined = 1;
    if (probe == 5 || probe == 6) {
        *vcr = 0;
        *camera = 1;
        *undetermined = 0;
        *mediumPresent = probe == 6;
    } else if (probe == 7 || probe == 8) {
        *vcr = 1;
        *camera = 0;
        *undetermined = 0;
        *mediumPresent = probe == 8;
    }
    *is525 = signal == 2;
    m_dwSignalMode = static_cast<DWORD>(signal);
    m_CurrentDevice.dwSignalMode = static_cast<DWORD>(signal);
    return 1;
}

// Returns 0 only when the inquiry gives -1. Result 13 sets a, 14 sets b and c, and other results
// return 1 with all three left at 0.
int CDVPlayer::GetMICState(int* a, int* b, int* c)
{
    *a = *b = *c = 0;
    int result = -1;
    {
        CSingleLock lock(&m_Lock, TRUE);
        result = DVGetMICState(m_dwFcp);
    }
    if (result == -1)
        return 0;
    if (result == 13)
        *a = 1;
    else if (result == 14)
        *b = *c = 1;
    return 1;
}

// On failure *loaded is not written, so the caller has to look at the return value first.
int CDVPlayer::QueryLoadMedium(int* loaded, int control)
{
    BYTE operand = 0;
    int result = -1;
    {
        CSingleLock lock(&m_Lock, TRUE);
        result = DVLoadMediumInquiry(m_dwFcp, &operand, control ? 0 : 2, 0);
    }
    if (result != 0)
        return 0;
    *loaded = operand == 0x32;
    return 1;
}

int CDVPlayer::IsRecordFirstDevice() const
{
    return m_CurrentDevice.vendor[2] == 0x80 && m_CurrentDevice.vendor[3] == 0x88 ? 1 : 0;
}

int CDVPlayer::SendTransport(int row)
{
    CSingleLock lock(&m_Lock, TRUE);
    // The row is remembered before the deck has answered, so a refused command also counts as the
    // previous one for the speed toggle, Pause and StepFrame.
    m_iPreviousFunc = row;
    return DVTransportCommand(m_dwFcp, row, m_hCommandEvent, 0);
}

namespace {

// The transport row of a play speed (index 1 to 11; other speeds play at
// normal speed), forward and reverse.
constexpr int kForwardRows[12] = {-1, -1, 6, 7, 8, 9, 10, 5, 4, 3, 2, 1};
// Each reverse row is the forward row plus 11: speed 2 gives 6 and 17, speed 11 gives 1 and 12.
constexpr int kReverseRows[12] = {-1, -1, 17, 18, 19, 20, 21, 16, 15, 14, 13, 12};

int SpeedRow(int speed, const int (&rows)[12], int normal)
{
    // Speeds below 2 take the normal row, so the -1 entries at index 0 and 1 are never read.
    return speed >= 2 && speed <= 11 ? rows[speed] : normal;
}

} // namespace

// Speed 2 sends row 6; asked again it sends DVRowPlay, and a third time row 6 again, because
// SendTransport remembers the row that was really sent.
int CDVPlayer::PlayForward(int speed)
{
    int row = SpeedRow(speed, kForwardRows, DVRowPlay);
    // The same speed asked twice returns to normal play.
    if (m_iPreviousFunc == row)
        row = DVRowPlay;
    return SendTransport(row);
}

int CDVPlayer::PlayReverse(int speed)
{
    int row = SpeedRow(speed, kReverseRows, DVRowReverse);
    if (m_iPreviousFunc == row)
        row = DVRowReverse;
    return SendTransport(row);
}

int CDVPlayer::Pause()
{
    {
        // A few tries at most: an absent deck must not hold the UI thread.
        CSingleLock lock(&m_Lock, TRUE);
        // The lock is held through the tries, so the status thread cannot poll in between. There
        // is no pause after the last try, which limits the sleeping to 4 times 200 ms, or 800 ms.
        for (int i = 0; i < kPauseInquiryTries; ++i) {
            BYTE state[2] = {};
            const DWORD result = DVGetTransportState(m_dwFcp, state, 0);
            if (result == kAvcStable || result == kAvcBusy)
                break;
            if (i + 1 < kPauseInquiryTries)
                DVSleep(kPauseInquiryPause);
        }
    }
    // This flag comes from the status thread, which sets it at the first stable answer and clears
    // it only when it starts again.
    if (!m_StatusContext.bDeckAnswered)
        return 0;
    const int previous = m_iPreviousFunc;
    // Previous values outside these ranges, such as 22 to 24, need no command here and count as
    // success.
    if ((previous >= 0 && previous <= 21) || (previous >= 25 && previous <= 29)) {
        const int result = SendTransport(DVRowPause);
        return result == 0 ? 1 : 0;
    }
    return 1;
}

// The pause is skipped when the deck is already paused or the same step is repeated, so stepping
// on costs one command per frame. A failed pause does not hold back the step.
int CDVPlayer::StepFrame(int row)
{
    if (m_iPreviousFunc != DVRowPause && m_iPreviousFunc != row)
        Pause();
    return SendTransport(row);
}

int CDVPlayer::NextFrame() { return StepFrame(DVRowNextFrame); }

int CDVPlayer::PrevFrame() { return StepFrame(DVRowPrevFrame); }

int CDVPlayer::GoToEnd(int windRow, int playRow)
{
    // Winding or stopped: wind to the end; playing: play there at the
    // fastest speed.
    if (m_iPreviousFunc == DVRowWindForward || m_iPreviousFunc == DVRowRewind || m_iPreviousFunc == DVRowStop) {
        // This stores a winding row as the previous one, so pressing the button again winds once
        // more instead of playing.
        const int result = SendTransport(windRow);
        if (m_pOwner != nullptr)
            m_pOwner->ClearPreview();
        return result;
    }
    return SendTransport(playRow);
}

int CDVPlayer::LastFrame() { return GoToEnd(DVRowWindForward, DVRowFastestForward); }

int CDVPlayer::FirstFrame() { return GoToEnd(DVRowRewind, DVRowFastestReverse); }

// After a recording the stop is tried up to five times, and the transmit stream ends only after
// that, so the deck is told to leave record while data still arrives. StopTransmit takes m_Lock
// again, so the lock must be one that its own thread can re-enter.
void CDVPlayer::OnCameraStop()
{
    CSingleLock lock(&m_Lock, TRUE);
    if (m_iPreviousFunc == DVRowRecord) {
        for (int i = 0; i < 5; ++i) {
            if (DVTransportCommand(m_dwFcp, DVRowStop, m_hCommandEvent, 0) == 0)
                break;
        }
        StopTransmit();
    } else {
        DVTransportCommand(m_dwFcp, DVRowStop, m_hCommandEvent, 0);
    }
    m_iPreviousFunc = DVRowStop;
}

int CDVPlayer::StartRecord()
{
    if (m_iPreviousFunc != kFuncTransmit && m_nMode != Transmit)
        return 0;
    // In Transmit mode this asks the stream to play, which releases one started on hold before the
    // deck begins to record.
    DoCommand(CTRLPANEL_PLAY, 1);
    int result = -1;
    // Each failed try is followed by a one-second pause, so the calling thread can be held for
    // about five seconds.
    for (int i = 0; i < 5; ++i) {
        {
            CSingleLock lock(&m_Lock, TRUE);
            result = DVTransportCommand(m_dwFcp, DVRowRecord, m_hCommandEvent, 0);
        }
        if (result == 0)
            break;
        DVSleep(1000);
    }
    // Only a final result of 3 is reported as failure. After any other, the previous function
    // becomes DVRowRecord, which is what makes OnCameraStop repeat its stop and end the stream.
    if (result == 3)
        return 0;
    m_iPreviousFunc = DVRowRecord;
    return 1;
}

int CDVPlayer::RecordPause()
{
    if (m_iPreviousFunc != kFuncTransmit && m_nMode != Transmit)
        return 0;
    {
        CSingleLock lock(&m_Lock, TRUE);
        DVTransportCommand(m_dwFcp, DVRowRecordPause, m_hCommandEvent, 0);
    }
    // m_iPreviousFunc stays as it was, so after a StartRecord the record stop in OnCameraStop
    // still applies.
    DVSleep(1000);
    return 1;
}

int CDVPlayer::TransmitCommand(int command, int argument)
{
    // A stream whose thread has not run yet takes the request when it
    // starts (one started on hold must not miss its play); one that ended
    // takes none.
    if (m_pTransmitData == nullptr || WaitForSingleObject(m_hTransmitDone, 0) == WAIT_OBJECT_0)
        return 0;
    int request = -1;
    switch (command) {
    // Argument 1 asks for normal play (0), any other for 3. The request is a single value, so a
    // command given before the stream has read the last one replaces it.
    case CTRLPANEL_PLAY: request = argument == 1 ? 0 : 3; break;
    case CTRLPANEL_PAUSE: request = 2; break;
    case CTRLPANEL_STOP: request = 1; break;
    case CTRLPANEL_FIRSTFRAME: request = 8; break;
    case CTRLPANEL_PREVFRAME: request = 5; break;
    case CTRLPANEL_NEXTFRAME: request = 6; break;
    case CTRLPANEL_LASTFRAME: request = 7; break;
    case CTRLPANEL_PLAYBACKWARDS: request = 4; break;
    default: return 0;
    }
    m_pTransmitData->m_nTransportRequest = request;
    return 1;
}

int CDVPlayer::DoCommand(int command, int argument)
{
    TRACE("CDVPlayer::DoCommand %s in %s\n", CommandName(command), ModeName(m_nMode));
    if (m_nMode == Transmit) {
        switch (command) {
        case CTRLPANEL_START_RECORD:
            if (argument == 1)
                return StartRecord();
            if (argument == 0)
                return RecordPause();
            return 0;
        case CTRLPANEL_START_CAPTURE:
        // Capture commands are accepted without effect here, so the transmit stream is not
        // interrupted.
        case CTRLPANEL_STOP_CAPTURE:
            return 1;
        default:
            return TransmitCommand(command, argument);
        }
    }
    int result = 0;
    switch (command) {
    case CTRLPANEL_PLAY: PlayForward(argument); result = 1; break;
    case CTRLPANEL_PAUSE: result = Pause(); break;
    case CTRLPANEL_STOP:
        // These are separate tests on purpose: StopCapture ends by starting a live feed, which
        // sets the deck playing, and the LiveFeed test then stops the deck again. The live feed
        // stream itself keeps running.
        if (m_nMode == Capture)
            StopCapture();
        if (m_nMode == LiveFeed)
            OnCameraStop();
        if (m_nMode == DShow)
            OnCameraStop();
        result = 1;
        break;
    case CTRLPANEL_FIRSTFRAME: FirstFrame(); result = 1; break;
    case CTRLPANEL_PREVFRAME: PrevFrame(); result = 1; break;
    case CTRLPANEL_NEXTFRAME: NextFrame(); result = 1; break;
    case CTRLPANEL_LASTFRAME: LastFrame(); result = 1; break;
    // The record, capture and snapshot cases return directly and so skip the status text update
    // below.
    case CTRLPANEL_START_RECORD: StartRecord(); return 1;
    case CTRLPANEL_START_CAPTURE: StartCapture(); return 1;
    case CTRLPANEL_STOP_CAPTURE: StopCapture(); return 1;
    case CTRLPANEL_SNAPSHOT: TakeSnapshot(); return 1;
    case CTRLPANEL_PLAYBACKWARDS: PlayReverse(argument); result = 1; break;
    default: return 0;
    }
    if (result != 0)
        UpdateStatus();
    return result;
}

void CDVPlayer::UpdateStatus()
{
    UINT id = 57345;
    // Rows 6 and 17 are speed 2 forward and reverse, 8 and 19 speed 4. Rows without a case, such
    // as 1 to 5, show the default string.
    switch (m_iPreviousFunc) {
    case 0: id = 7171; break;
    case 6: id = 7296; break;
    case 8: id = 7297; break;
    case 11: id = 7170; break;
    case 17: id = 7298; break;
    case 19: id = 7299; break;
    case 22: id = 7172; break;
    case 23: id = 7166; break;
    case 24: id = 7173; break;
    case 25: id = 7167; break;
    case 26: id = 7169; break;
    case 27: id = 7168; break;
    case 28: id = 7172; break;
    case 29: id = 7170; break;
    case 30: id = 7212; break;
    default: break;
    }
    CString text;
    {
        CResourceSwitch language(0);
        text.LoadString(id);
    }
    if (m_pOwner != nullptr)
        m_pOwner->SetStatusText(1, text);
}

void CDVPlayer::GetTimecodeText(CString& text) const
{
    BYTE timecode[4] = {};
    {
        CSingleLock lock(&m_Lock, TRUE);
        std::memcpy(timecode, m_Timecode, sizeof timecode);
    }
    if (timecode[0] == 0xFF)
        text = "--:--:--.--";
    else
        text.Format("%2.2x:%2.2x:%2.2x.%2.2x", timecode[3], timecode[2], timecode[1], timecode[0]);
}

void CDVPlayer::UpdatePreviewRect()
{
    if (m_pVideoPlayer != nullptr && m_pVideoPlayer->GetSafeHwnd() != nullptr)
        m_pVideoPlayer->Invalidate(TRUE);
    // Needs m_pActiveData and one of the stream pointers, which is why the start methods set both
    // before they call this.
    if (!m_CurrentDevice.bOpen || m_pActiveData == nullptr ||
        (m_pTransmitData == nullptr && m_pCaptureData == nullptr && m_pLiveFeedData == nullptr))
        return;
    RECT rect{};
    if (m_pOwner != nullptr)
        m_pOwner->GetPreviewRect(&rect);
    static const SIZE k525[4] = {{90, 60}, {180, 120}, {360, 240}, {720, 480}};
    static const SIZE k625[4] = {{90, 72}, {180, 144}, {360, 288}, {720, 576}};
    const SIZE* sizes = m_CurrentDevice.dwSignalMode == 2 ? k525 : k625;
    const int rectWidth = rect.right - rect.left;
    const int rectHeight = rect.bottom - rect.top;
    SIZE chosen{0, 0};
    if (m_pTransmitData != nullptr) {
        chosen = sizes[1];
    } else {
        // Searches from the largest size down for one that fits. A 400 by 300 area in signal mode
        // 2 takes 360 by 240, centred with 20 pixels at the sides and 30 above and below. If none
        // fits, the size stays 0 by 0.
        for (int i = 3; i >= 0; --i) {
            if (sizes[i].cx <= rectWidth && sizes[i].cy <= rectHeight) {
                chosen = sizes[i];
                break;
            }
        }
    }
    RECT preview = rect;
    // The fixed transmit size can be wider than the area; the area's own width is kept then, and
    // the same holds for the height.
    if (chosen.cx < rectWidth) {
        preview.left = rect.left + (rectWidth - chosen.cx) / 2;
        preview.right = preview.left + chosen.cx;
    }
    if (chosen.cy < rectHeight) {
        preview.top = rect.top + (rectHeight - chosen.cy) / 2;
        preview.bottom = preview.top + chosen.cy;
    }
    m_pActiveData->SetPreviewRect(preview.left, preview.top, preview.right - preview.left,
                                  preview.bottom - preview.top);
}

int CDVPlayer::StartLiveFeed()
{
    if (m_bClosing)
        return 1;
    // A live feed that already runs is stopped first: its data and thread
    // would otherwise be lost while it goes on drawing.
    StopLiveFeed();
    auto* data = new CDvLiveFeedData(HostWnd(), m_pVideoPlayer);
    HANDLE done = NewDoneEvent();
    if (done == nullptr) {
        delete data;
        ShowMessage(7318);
        return 0;
    }
    m_iPreviousFunc = kFuncLiveFeed;
    data->SetDoneEvent(done);
    data->SetDevice(m_CurrentDevice);
    data->SetSignalMode(m_CurrentDevice.dwSignalMode);
    data->SetWantedFrameRate(m_wPreviewRate);
    if (!data->m_bRunning) {
        StopTransmit();
        StopCapture();
        m_pLiveFeedData = data;
        m_hLiveFeedDone = done;
        data->m_bStopRequest = 0;
        ResetEvent(done);
        m_pActiveData = data;
        UpdatePreviewRect();
        data->m_bFailed = 0;
        // If the thread could not start, nobody else would set the event, and the endless wait in
        // StopLiveFeed would not return.
        if (!StartStreamThread(DVLiveFeedThreadProc, data))
            SetEvent(done);
        PlayForward(1);
        m_iPreviousFunc = DVRowPlay;
        UpdateStatus();
        m_nMode = LiveFeed;
        m_iPreviousFunc = DVRowPlay;
        DVSleep(250);
    }
    return 1;
}

void CDVPlayer::StopLiveFeed()
{
    if (m_pLiveFeedData == nullptr)
        return;
    // The thread may not have marked itself running yet: the done event
    // (set on every way out) is what tells that it has ended.
    m_pLiveFeedData->m_bStopRequest = 1;
    WaitForSingleObject(m_hLiveFeedDone, INFINITE);
    m_pLiveFeedData->m_bRunning = 0;
    {
        CSingleLock lock(&m_Lock, TRUE);
        DVTransportCommand(m_dwFcp, DVRowStop, m_hCommandEvent, 0);
    }
    // Cleared before the delete because UpdatePreviewRect calls through this pointer.
    if (m_pActiveData == m_pLiveFeedData)
        m_pActiveData = nullptr;
    delete m_pLiveFeedData;
    m_pLiveFeedData = nullptr;
    CloseEvent(m_hLiveFeedDone);
    m_iPreviousFunc = DVRowStop;
    m_nMode = NullState;
    if (!m_bClosing && m_pOwner != nullptr)
        m_pOwner->OnPlayerModeChanged(NullState);
}

void CDVPlayer::RefreshLiveFeedRect()
{
    if (m_nMode != LiveFeed || m_pLiveFeedData == nullptr || !m_pLiveFeedData->m_bRunning)
        return;
    // The rectangle is stored before the change flag is raised, so a stream that sees the flag
    // finds the new values.
    UpdatePreviewRect();
    m_pLiveFeedData->SetPreviewChanged(1);
}

// No stream belongs to this mode; the mode value alone tells StopStreams and the stop command that
// the deck has to be stopped.
int CDVPlayer::EnterDShowMode()
{
    PlayForward(1);
    m_nMode = DShow;
    return 1;
}

int CDVPlayer::StartCapture()
{
    m_strCaptureFile = MakeNumberedCaptureFileName(m_strFolder, m_strBaseName, 0);
    if (m_strCaptureFile.IsEmpty()) {
        ShowMessage(7321);
        return 0;
    }
    // A capture that already runs is stopped first (its file is kept).
    if (m_pCaptureData != nullptr) {
        const CString next = m_strCaptureFile;
        StopCapture();
        m_strCaptureFile = next;
    }
    auto* data = new CDvCaptureData(HostWnd(), m_pVideoPlayer);
    HANDLE done = NewDoneEvent();
    if (done == nullptr) {
        delete data;
        ShowMessage(7319);
        return 0;
    }
    data->SetDoneEvent(done);
    data->SetDevice(m_CurrentDevice);
    data->m_nOutputOption = 1;
    if (!data->m_bRunning) {
        StopTransmit();
        StopLiveFeed();
        {
            CSingleLock lock(&m_Lock, TRUE);
            DVTransportCommand(m_dwFcp, DVRowStop, m_hCommandEvent, 0);
        }
        m_pCaptureData = data;
        m_hCaptureDone = done;
        data->m_bStopRequest = 0;
        ResetEvent(done);
        data->SetFileName(m_strCaptureFile);
        data->m_nPreviewOption = static_cast<int>(m_dwCapturePreview);
        data->SetWantedFrameRate(m_wPreviewRate);
        data->m_bTimeLimit = 0;
        data->m_nTimeLimit = 10;
        m_pActiveData = data;
        UpdatePreviewRect();
        data->m_bFailed = 0;
        {
            CSingleLock lock(&m_Lock, TRUE);
            DVTransportCommand(m_dwFcp, DVRowPlay, m_hCommandEvent, 0);
        }
        if (!StartStreamThread(DVCaptureThreadProc, data))
            SetEvent(done);
        m_bCapturing = 1;
        // Set after StopTransmit and StopLiveFeed, which leave DVRowStop and NullState behind.
        m_iPreviousFunc = kFuncCapture;
        m_nMode = Capture;
        if (m_pOwner != nullptr)
            m_pOwner->OnPlayerModeChanged(Capture);
    }
    return 1;
}

void CDVPlayer::StopCapture()
{
    if (m_pCaptureData == nullptr)
        return;
    // The done event is not reset here: a capture that ended by itself has
    // already set it, and erasing it would wait for good.
    m_pCaptureData->m_bStopRequest = 1;
    WaitForSingleObject(m_hCaptureDone, INFINITE);
    m_pCaptureData->m_bRunning = 0;
    m_bCapturing = 0;
    {
        CSingleLock lock(&m_Lock, TRUE);
        DVTransportCommand(m_dwFcp, DVRowStop, m_hCommandEvent, 0);
    }
    if (m_pActiveData == m_pCaptureData)
        m_pActiveData = nullptr;
    delete m_pCaptureData;
    m_pCaptureData = nullptr;
    CloseEvent(m_hCaptureDone);
    m_iPreviousFunc = DVRowStop;
    // The check waits until the stream has ended, as the file may still be growing before that. A
    // file it rejects is deleted from disk.
    if (!CanTransmitFile(m_strCaptureFile)) {
        ::DeleteFileA(m_strCaptureFile);
        ShowMessage(8209);
    }
    m_nMode = NullState;
    // Stopping a capture brings the live feed back, so a caller that wants no stream must call
    // StopLiveFeed afterwards, as StartTransmit and StopStreams do.
    StartLiveFeed();
}

int CDVPlayer::StartTransmit(int held)
{
    if (m_pTransmitData != nullptr || m_nMode == Transmit)
        return 0;
    auto* data = new CDvTransmitData(HostWnd(), m_pVideoPlayer);
    HANDLE done = NewDoneEvent();
    if (done == nullptr) {
        delete data;
        ShowMessage(7320);
        return 0;
    }
    data->SetDoneEvent(done);
    data->SetDevice(m_CurrentDevice);
    // Checked before any running stream is stopped, so a missing or empty file leaves the current
    // picture alone.
    if (m_strTransmitFile.IsEmpty() || GetFileSizeByName(m_strTransmitFile) == 0) {
        delete data;
        CloseHandle(done);
        ShowMessage(7322);
        return 0;
    }
    StopCapture();
    StopLiveFeed();
    {
        CSingleLock lock(&m_Lock, TRUE);
        DVTransportCommand(m_dwFcp, DVRowStop, m_hCommandEvent, 0);
    }
    m_pTransmitData = data;
    m_hTransmitDone = done;
    data->m_bStopRequest = 0;
    data->m_nTransportRequest = held ? 2 : 0; // pause or play
    ResetEvent(done);
    data->SetFileName(m_strTransmitFile);
    m_pActiveData = data;
    UpdatePreviewRect();
    data->m_bFailed = 0;
    m_iPreviousFunc = kFuncTransmit;
    m_nMode = Transmit;
    if (m_pOwner != nullptr)
        m_pOwner->OnPlayerModeChanged(Transmit);
    {
        CSingleLock lock(&m_Lock, TRUE);
        // Keeps the status thread from polling the deck during the stream; taking the lock first
        // lets a poll in progress finish.
        m_StatusContext.bStreaming = 1;
    }
    if (!StartStreamThread(DVTransmitThreadProc, data))
        SetEvent(done);
    return 1;
}

// Sends no stop to the deck, although it records DVRowStop; a caller that needs the deck stopped
// sends that itself. Without a stream it returns at once, so repeated calls are harmless.
void CDVPlayer::StopTransmit()
{
    if (m_pTransmitData == nullptr)
        return;
    m_pTransmitData->m_bStopRequest = 1;
    WaitForSingleObject(m_hTransmitDone, INFINITE);
    if (m_pActiveData == m_pTransmitData)
        m_pActiveData = nullptr;
    delete m_pTransmitData;
    m_pTransmitData = nullptr;
    CloseEvent(m_hTransmitDone);
    m_iPreviousFunc = DVRowStop;
    m_nMode = NullState;
    // The polling flag is cleared only after this second, so new status cycles stay off the deck
    // until then.
    DVSleep(1000);
    CSingleLock lock(&m_Lock, TRUE);
    m_StatusContext.bStreaming = 0;
}

void CDVPlayer::StopStreams()
{
    StopTransmit();
    StopCapture();
    // Comes after StopCapture because that one may have just started a live feed.
    StopLiveFeed();
    if (m_nMode == DShow) {
        CSingleLock lock(&m_Lock, TRUE);
        DVTransportCommand(m_dwFcp, DVRowStop, m_hCommandEvent, 0);
    }
    m_nMode = NullState;
}

void CDVPlayer::TakeSnapshot()
{
    if (m_pLiveFeedData == nullptr || !m_pLiveFeedData->m_bRunning)
        return;
    m_pLiveFeedData->m_bSnapshotRequest = 0;
    m_strStillFile = MakeNumberedStillFileName(m_strFolder, m_strBaseName);
    if (m_strStillFile.IsEmpty()) {
        ShowMessage(7164);
        return;
    }
    m_pLiveFeedData->m_pSnapshotWnd = reinterpret_cast<CWnd*>(m_pVideoPlayer);
    m_pLiveFeedData->SetFileName(m_strStillFile);
    // Raised only after the window and the file name are in place, so the running stream does not
    // act on a half-filled request.
    m_pLiveFeedData->m_bSnapshotRequest = 1;
    m_pLiveFeedData->m_nSnapshotWord = 0;
    // Blocks the caller for a second to give the stream time for the picture; whether it was
    // written is not checked.
    DVSleep(1000);
}
