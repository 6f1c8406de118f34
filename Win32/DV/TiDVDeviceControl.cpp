/*
 * Drives a DV deck through the property set of its capture driver: each command and each query is
 * one Set or Get with an 8-byte instance and an 8-byte value buffer. The buffers, the interface
 * pointer and the last transport state are shared between threads under one lock. kForward and
 * kReverse serve for stepping, searching and winding alike; which one results depends on what the
 * deck is doing, so Step, Search and Wind first bring it into the right state, judging by the
 * state GetTransportState last kept.
 */
#include "Win32/DV/TiDVDeviceControl.h"

#include <cstring>

#include "Platform/Com/ComApi.h"
#include "Win32/DV/DVAvc.h"

namespace {

constexpr DWORD kBufferSize = 8;
constexpr DWORD kWait = 100;
constexpr BYTE kPlayOpcode = 0xC3;
constexpr BYTE kWindOpcode = 0xC4;
constexpr BYTE kStoppedOperand = 0x60;
constexpr BYTE kNoCassette = 0x60;
constexpr DWORD kVendorTag = 0x0C;

// A critical section may be entered again by the thread that owns it, which GetTransportState
// relies on when it calls GetProperty with the lock held.
class Locked {
public:
    explicit Locked(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
    ~Locked() { LeaveCriticalSection(&m_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION& m_lock;
};

// The state's lowest byte is the operand and the next one the opcode: 0x0000C375 splits into 0xC3
// and 0x75.
BYTE OpcodeOf(DWORD state) { return static_cast<BYTE>(state >> 8); }
BYTE OperandOf(DWORD state) { return static_cast<BYTE>(state); }

} // namespace

CTiDVDeviceControl::CTiDVDeviceControl()
{
    // A failed allocation is not reported here; SetProperty and GetProperty test the pointers and
    // return E_FAIL.
    m_pInstance = static_cast<BYTE*>(CoTaskMemAlloc(kBufferSize));
    m_pValue = static_cast<BYTE*>(CoTaskMemAlloc(kBufferSize));
    m_pReturned = static_cast<DWORD*>(CoTaskMemAlloc(sizeof(DWORD)));
    if (m_pInstance)
        std::memset(m_pInstance, 0, kBufferSize);
    if (m_pValue)
        std::memset(m_pValue, 0, kBufferSize);
    if (m_pReturned)
        *m_pReturned = 0;
    InitializeCriticalSection(&m_Lock);
}

CTiDVDeviceControl::~CTiDVDeviceControl()
{
    // Needs the lock, so it comes before the critical section is deleted.
    Detach();
    DeleteCriticalSection(&m_Lock);
    CoTaskMemFree(m_pInstance);
    CoTaskMemFree(m_pValue);
    CoTaskMemFree(m_pReturned);
}

HRESULT CTiDVDeviceControl::Attach(IKsPropertySet* properties)
{
    if (properties == nullptr)
        return E_POINTER;
    // Drops the reference held so far before taking the new one. When the same interface is
    // attached again, the caller's own reference has to keep it alive in between.
    Detach();
    Locked lock(m_Lock);
    properties->AddRef();
    m_pProperties = properties;
    return S_OK;
}

HRESULT CTiDVDeviceControl::Detach()
{
    Locked lock(m_Lock);
    // With 0 the deck counts as neither playing, winding nor paused, so commands to the next
    // device do not follow the old one's state.
    m_dwTransportState = 0;
    if (m_pProperties) {
        m_pProperties->Release();
        m_pProperties = nullptr;
    }
    return S_OK;
}

BOOL CTiDVDeviceControl::IsAttached()
{
    Locked lock(m_Lock);
    return m_pProperties != nullptr;
}

HRESULT CTiDVDeviceControl::SetProperty(DWORD id, DWORD value)
{
    // Held across the driver call as well, because both buffers are shared by all callers. The
    // value fills the first four bytes and the other four stay zero.
    Locked lock(m_Lock);
    if (m_pProperties == nullptr || !m_pInstance || !m_pValue)
        return E_FAIL;
    std::memset(m_pInstance, 0, kBufferSize);
    std::memset(m_pValue, 0, kBufferSize);
    std::memcpy(m_pValue, &value, sizeof value);
    return m_pProperties->Set(kTiDVPropertySet, id, m_pInstance, kBufferSize, m_pValue, kBufferSize);
}

HRESULT CTiDVDeviceControl::GetProperty(DWORD id, DWORD* out)
{
    if (out == nullptr)
        return E_POINTER;
    Locked lock(m_Lock);
    if (m_pProperties == nullptr || !m_pInstance || !m_pValue || !m_pReturned)
        return E_FAIL;
    std::memset(m_pInstance, 0, kBufferSize);
    std::memset(m_pValue, 0, kBufferSize);
    *m_pReturned = 0;
    const HRESULT hr =
        m_pProperties->Get(kTiDVPropertySet, id, m_pInstance, kBufferSize, m_pValue, kBufferSize, m_pReturned);
    // Copied even when Get failed, so callers must go by the result. The buffer was cleared
    // beforehand, so a failed Get that wrote nothing yields 0.
    std::memcpy(out, m_pValue, sizeof *out);
    return hr;
}

// The one place that refreshes the kept state. A failed read leaves both the kept state and the
// caller's bytes as they were.
HRESULT CTiDVDeviceControl::GetTransportState(BYTE* opcode, BYTE* operand)
{
    if (opcode == nullptr || operand == nullptr)
        return E_POINTER;
    Locked lock(m_Lock);
    DWORD state = 0;
    const HRESULT hr = GetProperty(kTransportState, &state);
    if (SUCCEEDED(hr)) {
        m_dwTransportState = state;
        *opcode = OpcodeOf(state);
        *operand = OperandOf(state);
    }
    return hr;
}

HRESULT CTiDVDeviceControl::GetTapePresent(BOOL* present)
{
    if (present == nullptr)
        return E_POINTER;
    DWORD value = 0;
    const HRESULT hr = GetProperty(kCassette, &value);
    if (SUCCEEDED(hr))
        *present = static_cast<BYTE>(value) != kNoCassette;
    return hr;
}

HRESULT CTiDVDeviceControl::GetCassetteByte(BYTE* cassette)
{
    if (cassette == nullptr)
        return E_POINTER;
    DWORD value = 0;
    const HRESULT hr = GetProperty(kCassette, &value);
    if (SUCCEEDED(hr))
        *cassette = static_cast<BYTE>(value);
    return hr;
}

// A code is accepted only with 0x0C in its top byte, as in 0x0C080046. The value is stored in
// *vendor even when it is refused.
HRESULT CTiDVDeviceControl::GetVendorCode(DWORD* vendor)
{
    if (vendor == nullptr)
        return E_POINTER;
    const HRESULT hr = GetProperty(kVendor, vendor);
    if (SUCCEEDED(hr) && (*vendor >> 24) != kVendorTag)
        return E_FAIL;
    return hr;
}

HRESULT CTiDVDeviceControl::GetDeviceMode(DWORD* mode) { return GetProperty(kDeviceMode, mode); }

HRESULT CTiDVDeviceControl::GetVideoFormat(DWORD* format) { return GetProperty(kVideoFormat, format); }

HRESULT CTiDVDeviceControl::GetTimecode(DWORD* timecode) { return GetProperty(kTimecode, timecode); }

HRESULT CTiDVDeviceControl::SetNotifyEvent(HANDLE event)
{
    // Windows handles have 32 significant bits even in a 64-bit process, so the cut to a DWORD
    // loses nothing.
    return SetProperty(kNotifyEvent, static_cast<DWORD>(reinterpret_cast<uintptr_t>(event)));
}

DWORD CTiDVDeviceControl::KeptState()
{
    Locked lock(m_Lock);
    return m_dwTransportState;
}

DWORD CTiDVDeviceControl::GetKeptState() { return KeptState(); }

bool CTiDVDeviceControl::IsPausedState(DWORD state)
{
    return OpcodeOf(state) == kPlayOpcode && (OperandOf(state) == 0x6D || OperandOf(state) == 0x7D);
}

BOOL CTiDVDeviceControl::IsNotPaused() { return !IsPausedState(KeptState()); }

HRESULT CTiDVDeviceControl::Pause()
{
    const DWORD state = KeptState();
    // State 0xC460, a stopped deck, is set playing first, so that the pause meets a moving tape.
    if (OpcodeOf(state) == kWindOpcode && OperandOf(state) == kStoppedOperand) {
        Play();
        DVSleep(kWait);
    }
    return SetProperty(kPause, 0);
}

// Paused: play, then wind twice; winding: once more; otherwise twice.
HRESULT CTiDVDeviceControl::Wind(DWORD direction)
{
    // Opcode 0xC4 also covers the stopped deck: 0xC460 gets one command, 0xC375 gets two, and
    // 0xC37D gets play and then two. The result is that of the last command. The lock is not held
    // during the waits, so the status thread can go on reading.
    const DWORD state = KeptState();
    if (OpcodeOf(state) == kWindOpcode)
        return SetProperty(direction, 0);
    if (IsPausedState(state)) {
        Play();
        DVSleep(kWait);
    }
    SetProperty(direction, 0);
    DVSleep(kWait);
    return SetProperty(direction, 0);
}

HRESULT CTiDVDeviceControl::FastForward() { return Wind(kForward); }

HRESULT CTiDVDeviceControl::Rewind() { return Wind(kReverse); }

// A direction command moves a single frame only on a paused deck, so any other state is paused
// first.
HRESULT CTiDVDeviceControl::Step(DWORD direction)
{
    if (!IsPausedState(KeptState())) {
        SetProperty(kPause, 0);
        DVSleep(kWait);
    }
    return SetProperty(direction, 0);
}

HRESULT CTiDVDeviceControl::StepForward() { return Step(kForward); }

HRESULT CTiDVDeviceControl::StepBackward() { return Step(kReverse); }

// Paused: play, then search; at the fastest search speed: pause and play
// again first, so that the search starts over from normal play.
HRESULT CTiDVDeviceControl::Search(DWORD direction, BYTE fastFirst, BYTE fastLast)
{
    // For a forward search, 0xC33D lies in the fastest range and goes through pause and play,
    // while 0xC33A gets just the direction command. The range belongs to one direction, so a
    // reverse search from 0xC33D does not restart either.
    const DWORD state = KeptState();
    if (IsPausedState(state)) {
        Play();
        DVSleep(kWait);
    } else if (OpcodeOf(state) == kPlayOpcode && OperandOf(state) >= fastFirst && OperandOf(state) <= fastLast) {
        SetProperty(kPause, 0);
        DVSleep(kWait);
        Play();
        DVSleep(kWait);
    }
    return SetProperty(direction, 0);
}

HRESULT CTiDVDeviceControl::ForwardSearch() { return Search(kForward, 0x3C, 0x3F); }

HRESULT CTiDVDeviceControl::ReverseSearch() { return Search(kReverse, 0x4C, 0x4F); }
