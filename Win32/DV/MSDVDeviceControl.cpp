/*
 * Talks to a DV device through the external device, transport and timecode interfaces of its
 * capture filter. Attach reads the device's identity and type, then starts a thread that keeps
 * asking for mode, timecode, type and medium and stores the answers in fields. The simple getters
 * return those fields without touching the device, while commands and the signal and record
 * queries go to it directly on the caller's thread. Both sides take the same mutex around device
 * calls, so these never overlap. Detach ends the thread before it releases the interfaces.
 */
#include "Win32/DV/MSDVDeviceControl.h"

#include <cstring>

#include "Win32/DV/DVAvc.h"

namespace {

constexpr DWORD kRoundPause = 100;
constexpr DWORD kAttachPause = 50;

// The raw AV/C device-type command of a device whose maker code is 0x85
// (vendor-dependent, company 00 00 85) and of every other device (CONNECT AV
// inquiry to the unit), with the answers that tell camera and VCR.
constexpr BYTE kVendorCommand[10] = {0x01, 0x20, 0x00, 0x00, 0x00, 0x85, 0x00, 0x10, 0x08, 0xFF};
constexpr BYTE kVendorCamera[10] = {0x0C, 0x20, 0x00, 0x00, 0x00, 0x85, 0x00, 0x10, 0x08, 0x38};
constexpr BYTE kVendorVcr[10] = {0x0C, 0x20, 0x00, 0x00, 0x00, 0x85, 0x00, 0x10, 0x08, 0x20};
constexpr BYTE kConnectCommand[8] = {0x01, 0xFF, 0x20, 0xF0, 0xFF, 0xFF, 0x20, 0x20};
constexpr BYTE kConnectCamera[8] = {0x0C, 0xFF, 0x20, 0x00, 0x38, 0x38, 0x20, 0x20};
constexpr BYTE kConnectVcr[8] = {0x0C, 0xFF, 0x20, 0xA0, 0x00, 0x00, 0x20, 0x20};
constexpr BYTE kConnectVcrOther[8] = {0x0C, 0xFF, 0x20, 0x50, 0xFF, 0xFF, 0x20, 0x20};

bool Answers(const BYTE* answer, long length, const BYTE* expected, long expectedLength)
{
    return length == expectedLength && std::memcmp(answer, expected, static_cast<size_t>(length)) == 0;
}

} // namespace

CMSDVDeviceControl::Busy::Busy(HANDLE mutex) : m_hMutex(mutex)
{
    // A null handle means the mutex could not be created; calls then run without the lock.
    if (m_hMutex != nullptr)
        WaitForSingleObject(m_hMutex, INFINITE);
}

CMSDVDeviceControl::Busy::~Busy()
{
    if (m_hMutex != nullptr)
        ReleaseMutex(m_hMutex);
}

CMSDVDeviceControl::CMSDVDeviceControl()
{
    // A manual-reset event: once Detach sets it, all further waits of the status loop end at once,
    // until Attach resets it.
    m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The mutex has a name, so every instance, even in another process of the session, gets the
    // same one and they take turns at the device.
    m_hBusy = CreateMutexA(nullptr, FALSE, "MSDVBUSY");
}

CMSDVDeviceControl::~CMSDVDeviceControl()
{
    Detach();
    if (m_hStopEvent != nullptr)
        CloseHandle(m_hStopEvent);
    if (m_hBusy != nullptr)
        CloseHandle(m_hBusy);
}

HRESULT CMSDVDeviceControl::Attach(IUnknown* filter)
{
    if (filter == nullptr)
        return E_POINTER;
    // An attached control must be detached before it can take another filter.
    if (m_pDevice || m_pTransport || m_pTimecodeReader)
        return E_FAIL;
    m_bRunning = 1;
    // ReadDeviceType leaves the type alone when it doesn't recognise the answer, so the type of an
    // earlier device has to be cleared here.
    m_lDeviceType = 0;
    m_bDeviceLost = FALSE;
    m_pDevice.QueryFrom(filter, IID_IAMExtDevice);
    const HRESULT transport = m_pTransport.QueryFrom(filter, IID_IAMExtTransport);
    m_pTimecodeReader.QueryFrom(filter, IID_IAMTimecodeReader);
    // Without the transport nothing can be commanded and no status can be
    // read: the attach fails and gives back what it took.
    if (FAILED(transport) || !m_pTransport) {
        m_pDevice.Reset();
        m_pTransport.Reset();
        m_pTimecodeReader.Reset();
        return FAILED(transport) ? transport : E_NOINTERFACE;
    }
    // The identity comes first because it sets m_bMaker85, which selects the command
    // ReadDeviceType sends.
    ReadDeviceId();
    DVSleep(kAttachPause);
    ReadDeviceType();
    DVSleep(kAttachPause);
    ReadTimecode();
    DVSleep(kAttachPause);
    // An earlier Detach leaves the event set; without the reset the loop would run through its
    // pauses without waiting.
    if (m_hStopEvent != nullptr)
        ResetEvent(m_hStopEvent);
    m_hThread = CreateThread(nullptr, 0, StatusThreadProc, this, 0, nullptr);
    return S_OK;
}

HRESULT CMSDVDeviceControl::Detach()
{
    // The flag ends the loop and the event cuts short its current pause. Without a thread this
    // part is skipped, so Detach can be called repeatedly, as the destructor may do.
    m_bRunning = 0;
    if (m_hThread != nullptr) {
        if (m_hStopEvent != nullptr)
            SetEvent(m_hStopEvent);
        WaitForSingleObjectEx(m_hThread, INFINITE, FALSE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    // Only after the thread has ended, since the status loop uses these pointers without holding
    // references of its own.
    m_pTransport.Reset();
    m_pTimecodeReader.Reset();
    m_pDevice.Reset();
    return S_OK;
}

HRESULT CMSDVDeviceControl::SetMode(long mode)
{
    if (!m_pTransport)
        return E_POINTER;
    HRESULT hr = S_OK;
    {
        Busy busy(m_hBusy);
        hr = m_pTransport->put_Mode(mode);
    }
    // After a refused command the cached mode is no longer relied on. After an accepted one it
    // stays as it is until the status loop reads the new mode.
    if (FAILED(hr))
        m_lTransportMode = kUnknownMode;
    return hr;
}

HRESULT CMSDVDeviceControl::PlayForward(float speed)
{
    if (!m_pTransport)
        return E_POINTER;
    // Speeds fall into three bands: 0.5 gives the slowest forward mode, 1.0 normal play, and 2.0
    // or 100.0 the fastest. Zero and negative speeds are rejected.
    if (speed > 0.0f && speed <= 0.5f)
        return SetMode(ED_MODE_PLAY_SLOWEST_FWD);
    if (speed > 0.5f && speed <= 1.0f)
        return SetMode(ED_MODE_PLAY);
    if (speed > 1.0f)
        return SetMode(ED_MODE_PLAY_FASTEST_FWD);
    return E_INVALIDARG;
}

HRESULT CMSDVDeviceControl::PlayReverse(float speed)
{
    if (!m_pTransport)
        return E_POINTER;
    // Reverse has no band for normal speed, so 1.0 already gives the fastest reverse mode.
    if (speed > 0.0f && speed <= 0.5f)
        return SetMode(ED_MODE_PLAY_SLOWEST_REV);
    if (speed > 0.5f)
        return SetMode(ED_MODE_PLAY_FASTEST_REV);
    return E_INVALIDARG;
}

HRESULT CMSDVDeviceControl::Pause()
{
    HRESULT hr = SetMode(ED_MODE_FREEZE);
    // A deck that refuses to freeze from its present mode gets a second chance after being set to
    // play.
    if (FAILED(hr) && SUCCEEDED(PlayForward(1.0f)))
        hr = SetMode(ED_MODE_FREEZE);
    return hr;
}

HRESULT CMSDVDeviceControl::GetTransportMode(long* mode)
{
    if (mode != nullptr)
        *mode = m_lTransportMode.load();
    return S_OK;
}

HRESULT CMSDVDeviceControl::GetTimecode(DWORD* timecode)
{
    if (timecode == nullptr)
        return E_POINTER;
    *timecode = m_dwTimecode.load();
    return S_OK;
}

HRESULT CMSDVDeviceControl::GetDeviceType(long* type)
{
    if (type == nullptr)
        return E_POINTER;
    *type = m_lDeviceType.load();
    return S_OK;
}

HRESULT CMSDVDeviceControl::GetMediaPresent(BOOL* present)
{
    if (present != nullptr)
        *present = m_bMediaPresent.load();
    return S_OK;
}

HRESULT CMSDVDeviceControl::GetDeviceNameId(UINT* id)
{
    if (id == nullptr)
        return E_FAIL;
    // Bits 16 to 23 of the first identity word select the id: 0x00850000 gives 0x85 and so 8195.
    // The panel bases special handling on 8196 and 8198, so these values must match its tests.
    switch ((m_DeviceId[0] >> 16) & 0xFF) {
    case 0x46: *id = 8193; break;
    case 0x45: *id = 8194; break;
    case 0x85: *id = 8195; break;
    case 0x1F: *id = 8196; break;
    case 0x88: *id = 8197; break;
    case 0xF0: *id = 8198; break;
    default: *id = 8207; break;
    }
    return S_OK;
}

// Runs a query only if a tape is in the device, holding the mutex across the check and the query
// so that no other command comes between them.
template <typename Read> HRESULT CMSDVDeviceControl::WithMedium(Read read)
{
    if (!m_pTransport)
        return E_FAIL;
    Busy busy(m_hBusy);
    long medium = 0;
    const HRESULT hr = m_pTransport->GetStatus(ED_MEDIA_PRESENT, &medium);
    // Without a tape this returns the successful status result and skips the query, so callers
    // must give their output a default beforehand.
    if (FAILED(hr) || medium == ED_MEDIA_NOT_PRESENT)
        return hr;
    return read();
}

HRESULT CMSDVDeviceControl::GetSignalStandard(DWORD* standard)
{
    if (standard == nullptr)
        return E_POINTER;
    *standard = 0;
    return WithMedium([&] {
        long signal = 0;
        const HRESULT hr = m_pTransport->GetTransportBasicParameters(ED_TRANSBASIC_INPUT_SIGNAL, &signal, nullptr);
        if (SUCCEEDED(hr)) {
            if (signal == ED_TRANSBASIC_SIGNAL_525_60_SD || signal == ED_TRANSBASIC_SIGNAL_525_60_SDL)
                *standard = 2;
            else if (signal == ED_TRANSBASIC_SIGNAL_625_50_SD || signal == ED_TRANSBASIC_SIGNAL_625_50_SDL)
                *standard = 3;
        }
        return hr;
    });
}

HRESULT CMSDVDeviceControl::IsRecordable(BOOL* recordable)
{
    if (recordable == nullptr)
        return E_POINTER;
    *recordable = FALSE;
    return WithMedium([&] {
        long inhibit = 0;
        const HRESULT hr = m_pTransport->GetStatus(ED_RECORD_INHIBIT, &inhibit);
        // Only a successful answer of 0 makes the tape recordable; otherwise the FALSE set above
        // stands.
        if (SUCCEEDED(hr))
            *recordable = inhibit == 0;
        return hr;
    });
}

HRESULT CMSDVDeviceControl::ReadTimecode()
{
    if (!m_pTimecodeReader)
        return E_FAIL;
    auto* sample = static_cast<TIMECODE_SAMPLE*>(CoTaskMemAlloc(sizeof(TIMECODE_SAMPLE)));
    if (sample == nullptr)
        return E_OUTOFMEMORY;
    std::memset(sample, 0, sizeof(TIMECODE_SAMPLE));
    sample->dwFlags = ED_DEVCAP_TIMECODE_READ;
    HRESULT hr = S_OK;
    {
        Busy busy(m_hBusy);
        hr = m_pTimecodeReader->GetTimecode(sample);
    }
    // A failed read replaces the old value, so the display doesn't go on showing a timecode that
    // is out of date.
    m_dwTimecode = FAILED(hr) ? kNoTimecode : sample->timecode.dwFrames;
    CoTaskMemFree(sample);
    return hr;
}

HRESULT CMSDVDeviceControl::ReadDeviceType()
{
    if (!m_pTransport)
        return E_FAIL;
    // The buffer carries the command out and the answer back, and length likewise changes from the
    // command's size to the answer's. The parameter is declared as a string pointer, hence the
    // cast at the call.
    BYTE buffer[512] = {};
    long length = 0;
    if (m_bMaker85) {
        std::memcpy(buffer, kVendorCommand, sizeof kVendorCommand);
        length = sizeof kVendorCommand;
    } else {
        std::memcpy(buffer, kConnectCommand, sizeof kConnectCommand);
        length = sizeof kConnectCommand;
    }
    HRESULT hr = S_OK;
    {
        Busy busy(m_hBusy);
        hr = m_pTransport->GetTransportBasicParameters(ED_RAW_EXT_DEV_CMD, &length,
                                                       reinterpret_cast<LPOLESTR*>(buffer));
    }
    if (FAILED(hr))
        return hr;
    // Length and bytes must both match exactly. Any other answer leaves the type as it was, so a
    // single odd reply doesn't undo a type already found.
    if (Answers(buffer, length, kVendorCamera, 10) || Answers(buffer, length, kConnectCamera, 8))
        m_lDeviceType = ED_DEVTYPE_CAMERA;
    else if (Answers(buffer, length, kVendorVcr, 10) || Answers(buffer, length, kConnectVcr, 8) ||
             Answers(buffer, length, kConnectVcrOther, 8))
        m_lDeviceType = ED_DEVTYPE_VCR;
    return hr;
}

HRESULT CMSDVDeviceControl::ReadMediaPresent()
{
    if (!m_pTransport)
        return E_FAIL;
    long medium = 0;
    HRESULT hr = S_OK;
    {
        Busy busy(m_hBusy);
        hr = m_pTransport->GetStatus(ED_MEDIA_PRESENT, &medium);
    }
    // If the query fails, the last known state stays.
    if (SUCCEEDED(hr))
        m_bMediaPresent = medium != ED_MEDIA_NOT_PRESENT;
    return hr;
}

HRESULT CMSDVDeviceControl::ReadDeviceId()
{
    if (!m_pDevice)
        return E_FAIL;
    LPOLESTR block = nullptr;
    const HRESULT hr = m_pDevice->get_ExternalDeviceID(&block);
    // Any result but S_OK leaves the identity and m_bMaker85 unchanged.
    if (hr != S_OK)
        return hr;
    if (block != nullptr) {
        std::memcpy(m_DeviceId, block, sizeof m_DeviceId);
        // The caller owns the block that get_ExternalDeviceID returned, so it is freed once
        // copied.
        CoTaskMemFree(block);
    }
    m_bMaker85 = ((m_DeviceId[0] >> 16) & 0xFF) == 0x85;
    return hr;
}

DWORD WINAPI CMSDVDeviceControl::StatusThreadProc(LPVOID param)
{
    auto* self = static_cast<CMSDVDeviceControl*>(param);
    if (self == nullptr)
        return 0;
    self->StatusLoop();
    return self->m_bDeviceLost ? 0 : 1;
}

// The pauses wait on the stop event, which Detach sets, so that a detach
// never waits out a round.
void CMSDVDeviceControl::StatusLoop()
{
    // Spreads the queries over a cycle of five rounds. The mode is read in each of them, device
    // type and medium in round 0, the timecode in rounds 2 to 4. If all goes well the pauses add
    // up to 300 + 100 + 3 × 200 = 1000 milliseconds, so type and medium are refreshed about once a
    // second.
    int round = 0;
    while (m_bRunning && m_hStopEvent != nullptr && m_pTransport) {
        if (m_bDeviceLost)
            return;
        long mode = kUnknownMode;
        HRESULT hr = S_OK;
        {
            // The mutex is held for this call only, so commands from the panel can get in during
            // the pauses.
            Busy busy(m_hBusy);
            hr = m_pTransport->get_Mode(&mode);
        }
        if (SUCCEEDED(hr)) {
            m_lTransportMode = mode;
        } else {
            m_lTransportMode = kUnknownMode;
            // Just these two errors count as the device being gone and end the thread; the panel's
            // poll then finds the flag. After any other error the loop tries again.
            if (hr == HRESULT_DEVICE_NOT_CONNECTED || hr == HRESULT_INVALID_FUNCTION) {
                m_bDeviceLost = TRUE;
                return;
            }
        }
        WaitForSingleObject(m_hStopEvent, kRoundPause);
        // m_bRunning is tested again because Detach may have cut the pause short, and it waits for
        // this thread to finish.
        if (SUCCEEDED(hr) && m_bRunning && round >= 2) {
            ReadTimecode();
            WaitForSingleObject(m_hStopEvent, kRoundPause);
        }
        if (m_bRunning && round == 0) {
            ReadDeviceType();
            WaitForSingleObject(m_hStopEvent, kRoundPause);
            ReadMediaPresent();
            WaitForSingleObject(m_hStopEvent, kRoundPause);
        }
        round = (round + 1) % 5;
    }
}
