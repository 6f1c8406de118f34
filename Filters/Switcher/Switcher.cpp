/*
 * Routes samples from the input pins to the output pins as the schedule dictates, either passing
 * duplicates on or copying them. A sample enters at CSwitcherInputPin::Receive, is placed in an
 * event by its start time, and leaves through Deliver and the output pin, which drops samples that
 * go back in time. An input that reaches the end of an event reports it through MarkDone; the last
 * one to do so moves the schedule on, and the filter's UpdateGates then updates the pins. Seeks
 * are only noted and take effect in Resync. The filter lock is taken before an output's deliver
 * lock and the schedule's lock.
 */
#include "Filters/Switcher/Switcher.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>

#include "Filters/Common/PluginClasses.h"
#include "Filters/Common/SampleCopy.h"
#include "Filters/Common/SetupRecords.h"
#include "Platform/DShow/BaseClasses/PropertyPages.h"

namespace {

constexpr sample_copy::Variant kCopyVariant{32, false};
// In units of 100 ns this is 320 seconds, the end of the single event a new filter starts with.
constexpr REFERENCE_TIME kInitialEnd = 3200000000LL;
constexpr DWORD kGateWait = 100;

// The number is padded to two places, so index 3 gives "Input  3" with two spaces. The characters
// are plain ASCII, so widening them one by one is correct.
std::u16string PinName(const char* kind, int index)
{
    char text[16];
    std::snprintf(text, sizeof text, "%s %2d", kind, index);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

HRESULT WriteBytes(IStream* stream, const void* data, ULONG size)
{
    ULONG written = 0;
    HRESULT hr = stream->Write(data, size, &written);
    return FAILED(hr) ? hr : written == size ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadBytes(IStream* stream, void* data, ULONG size)
{
    ULONG read = 0;
    HRESULT hr = stream->Read(data, size, &read);
    return FAILED(hr) ? hr : read == size ? S_OK : E_FAIL;
}

HRESULT WriteDword(IStream* stream, DWORD value)
{
    BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    return WriteBytes(stream, bytes, 4);
}

HRESULT ReadDword(IStream* stream, DWORD* value)
{
    BYTE bytes[4];
    HRESULT hr = ReadBytes(stream, bytes, 4);
    if (SUCCEEDED(hr))
        *value = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
    return hr;
}

// The first three fields are written byte by byte in little-endian order and Data4 as it stands,
// which makes the stored form independent of the machine's byte order. ReadGuid reverses exactly
// this.
HRESULT WriteGuid(IStream* stream, const GUID& guid)
{
    BYTE bytes[16] = {BYTE(guid.Data1), BYTE(guid.Data1 >> 8), BYTE(guid.Data1 >> 16), BYTE(guid.Data1 >> 24),
                      BYTE(guid.Data2), BYTE(guid.Data2 >> 8), BYTE(guid.Data3), BYTE(guid.Data3 >> 8)};
    std::copy(guid.Data4, guid.Data4 + 8, bytes + 8);
    return WriteBytes(stream, bytes, 16);
}

HRESULT ReadGuid(IStream* stream, GUID* guid)
{
    BYTE bytes[16];
    HRESULT hr = ReadBytes(stream, bytes, 16);
    if (FAILED(hr))
        return hr;
    guid->Data1 = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
    guid->Data2 = static_cast<WORD>(bytes[4] | bytes[5] << 8);
    guid->Data3 = static_cast<WORD>(bytes[6] | bytes[7] << 8);
    std::copy(bytes + 8, bytes + 16, guid->Data4);
    return S_OK;
}

// Opens the gate when a Receive leaves.
struct GateOpener {
    HANDLE gate;
    ~GateOpener() { SetEvent(gate); }
};

} // namespace

// ---- input pin

CSwitcherInputPin::CSwitcherInputPin(CQORSwitcher* filter, int index, HRESULT* result)
    : CBaseInputPin(NAME("Switcher input pin"), filter, filter->Lock(), result, PinName("Input", index).c_str()),
      m_switcher(filter), m_index(index), m_gate(CreateEventA(nullptr, TRUE, TRUE, nullptr)),
      m_wake(CreateEventA(nullptr, FALSE, FALSE, nullptr))
{
    // The gate is manual-reset and starts signalled: signalled means that no Receive is inside the
    // pin. The wake event is auto-reset and starts unsignalled; the wait in MarkDone uses it.
    if (!m_gate || !m_wake)
        *result = E_OUTOFMEMORY;
}

CSwitcherInputPin::~CSwitcherInputPin()
{
    if (m_gate)
        CloseHandle(m_gate);
    if (m_wake)
        CloseHandle(m_wake);
}

HRESULT STDMETHODCALLTYPE CSwitcherInputPin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IKLUnblock)
        return GetInterface(static_cast<IKLUnblock*>(this), object);
    return CBaseInputPin::NonDelegatingQueryInterface(riid, object);
}

HRESULT CSwitcherInputPin::Active()
{
    m_eventAdvanced = false;
    m_copyCountdown = 0;
    m_active = true;
    SetEvent(m_wake);
    return CBaseInputPin::Active();
}

HRESULT CSwitcherInputPin::Inactive()
{
    m_active = false;
    // Signalled before the base class goes inactive, so a Receive waiting in MarkDone can get out.
    SetEvent(m_wake);
    return CBaseInputPin::Inactive();
}

HRESULT CSwitcherInputPin::CheckMediaType(const CMediaType* type) { return m_switcher->CheckType(type); }

HRESULT CSwitcherInputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return m_switcher->FilterType(type);
}

HRESULT CSwitcherInputPin::BreakConnect()
{
    HRESULT hr = CBaseInputPin::BreakConnect();
    // Cleared before the filter recomputes its maxima, so this pin adds nothing to them even if
    // IsConnected still reports true during the disconnect.
    m_notified = {};
    m_switcher->ConnectionsChanged();
    return hr;
}

HRESULT CSwitcherInputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
    m_switcher->ConnectionsChanged();
    return hr;
}

// Notes the upstream allocator's buffer sizes, from which the filter works out what its outputs
// need. Only the noted copy is adjusted here; the allocator keeps its own properties.
HRESULT STDMETHODCALLTYPE CSwitcherInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    CheckPointer(allocator, E_POINTER);
    ALLOCATOR_PROPERTIES props{};
    allocator->GetProperties(&props);
    const CMediaType& type = m_mt;
    if (*type.Type() == MEDIATYPE_Video &&
        (*type.Subtype() == MEDIASUBTYPE_dvsd || *type.Subtype() == MEDIASUBTYPE_dvsl ||
         *type.Subtype() == MEDIASUBTYPE_dvhd)) {
        // For the DV subtypes, noted sizes slightly above 120000 are cut to 120000 and sizes above
        // 144000 to 144000. So 121000 becomes 120000, 150000 becomes 144000, and 130000 stays.
        if (props.cbBuffer > 120000 && props.cbBuffer < 122000)
            props.cbBuffer = 120000;
        else if (props.cbBuffer > 144000)
            props.cbBuffer = 144000;
    }
    HRESULT hr = CBaseInputPin::NotifyAllocator(allocator, readOnly);
    if (FAILED(hr))
        return hr;
    m_notified = props;
    // The pin passes itself because it may not count as connected yet at this point, and its
    // properties must be included.
    m_switcher->AllocatorsChanged(this);
    return hr;
}

HRESULT STDMETHODCALLTYPE CSwitcherInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    HRESULT hr = CBaseInputPin::NewSegment(start, stop, rate);
    // Only a flag is set here; the next Receive picks it up and applies a pending seek before it
    // looks at the schedule.
    m_newSegment = true;
    CAutoLock lock(m_switcher->Lock());
    // Output returns null past the last pin, which ends the loop. Forgetting the last times lets
    // the new segment start earlier than the old one stopped.
    for (int o = 0; CSwitcherOutputPin* out = m_switcher->Output(o); ++o)
        if (out->IsConnected())
            out->ResetTimes();
    return hr;
}

HRESULT STDMETHODCALLTYPE CSwitcherInputPin::BeginFlush()
{
    LONG output = -1;
    {
        CAutoLock lock(m_switcher->Lock());
        // A second BeginFlush before EndFlush does nothing, so downstream sees one flush.
        if (m_flushState != 0)
            return S_OK;
        m_flushState = 1;
        CBaseInputPin::BeginFlush();
        // Takes the output that a Deliver is busy with right now, or -1 for none. It is kept in
        // m_flushOutput because EndFlush has to reach the same output even if the schedule has
        // moved on in between.
        output = m_currentOutput.exchange(-1);
        // A wait of zero only polls: the gate is manual-reset, so testing it does not change it.
        // Unsignalled means a Receive is inside and may be waiting in MarkDone, hence the wake
        // signal.
        bool receiving = WaitForSingleObject(m_gate, 0) != WAIT_OBJECT_0;
        if (receiving || output >= 0) {
            SetEvent(m_wake);
            if (CSwitcherOutputPin* out = m_switcher->Output(output); out && out->IsConnected()) {
                out->DeliverBeginFlush();
                out->ResetTimes();
            }
            m_flushOutput = output;
        }
        m_flushState = 2;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSwitcherInputPin::EndFlush()
{
    if (m_flushState == 2 || m_flushOutput >= 0) {
        m_flushState = 3;
        LONG output = m_flushOutput.exchange(-1);
        if (CSwitcherOutputPin* out = m_switcher->Output(output); out && out->IsConnected()) {
            out->DeliverEndFlush();
            out->ResetTimes();
        }
        // Gives a Receive still inside up to 200 ms to leave before the base class ends the flush.
        // Otherwise that call could carry on with a sample from before the flush.
        WaitForSingleObject(m_gate, 200);
    }
    CBaseInputPin::EndFlush();
    m_flushState = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSwitcherInputPin::EndOfStream()
{
    short fed = -1;
    // Asked before InputEnded, which may move the schedule on; afterwards the answer would belong
    // to another event.
    m_switcher->Schedule().OutputOfInput(m_index, &fed);
    bool advanced = false, exhausted = false;
    m_switcher->Schedule().InputEnded(m_index, &advanced, &exhausted);
    if (advanced)
        m_switcher->UpdateGates(m_index);
    // Called whether or not the event advanced: losing this input can finish an output while other
    // inputs keep the current event open.
    m_switcher->EndExhaustedOutputs();
    if (CSwitcherOutputPin* out = m_switcher->Output(fed))
        out->UnblockDownstream();
    return CBaseInputPin::EndOfStream();
}

// Reports this input as done once the time has reached the current event's end. If it was the last
// one pending, the schedule has moved on and the other pins are updated. If not, the pin waits for
// the remaining inputs, provided mayWait allows it. Without the wait, a fast input would run ahead
// of the event the others are still playing.
void CSwitcherInputPin::MarkDone(REFERENCE_TIME time, bool mayWait)
{
    CSwitchSchedule& schedule = m_switcher->Schedule();
    REFERENCE_TIME end = 0;
    if (FAILED(schedule.EventEnd(0, &end)) || time < end)
        return;
    bool advanced = false, exhausted = false;
    schedule.InputDone(m_index, &advanced, &exhausted);
    if (advanced) {
        // Makes the next Deliver restart the copy countdown, because this pin is now in a new
        // event.
        m_eventAdvanced = true;
        if (exhausted)
            m_switcher->EndExhaustedOutputs();
        else
            m_switcher->UpdateGates(m_index);
        return;
    }
    if (!mayWait || Flushing())
        return;
    // The wait has no time limit, so anything that needs this thread back must signal m_wake.
    // BeginFlush, Unblock and Inactive do so.
    if (!Flushing() && MayDeliver()) {
        while (WaitForSingleObject(m_wake, INFINITE) != WAIT_OBJECT_0) {
            FILTER_STATE state;
            m_switcher->GetState(100, &state);
        }
    }
    ResetEvent(m_wake);
}

// Places one sample in the schedule and delivers it, advancing through events as needed. Samples
// that no longer fit are dropped with S_OK so that upstream keeps sending; S_FALSE is returned
// when a flush is on.
HRESULT STDMETHODCALLTYPE CSwitcherInputPin::Receive(IMediaSample* sample)
{
    // One Receive at a time: if an earlier one is still inside after 100 ms, this sample is
    // dropped. GateOpener signals the gate again on each way out from here on.
    if (WaitForSingleObject(m_gate, kGateWait) != WAIT_OBJECT_0)
        return S_OK;
    ResetEvent(m_gate);
    GateOpener opener{m_gate};

    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    REFERENCE_TIME segment = 0;
    {
        CAutoLock lock(m_switcher->Lock());
        segment = CurrentStartTime();
    }
    // The exchange lets a single sample handle the new segment. Resync(true) does nothing unless a
    // seek is pending. After a seek some outputs may have no input left, so their end of stream is
    // sent straight away.
    if (m_newSegment.exchange(false)) {
        m_switcher->Resync(true);
        m_switcher->EndExhaustedOutputs();
    }
    REFERENCE_TIME start = 0, stop = 0;
    hr = sample->GetTime(&start, &stop);
    if (FAILED(hr))
        return hr;
    // Sample times are relative to their segment, while the schedule runs on one common time line.
    // With a segment start of 50, a sample stamped 10 to 20 counts as 60 to 70.
    start += segment;
    stop += segment;
    const bool boundary = m_SampleProps.dwStreamId == KL_BOUNDARY_STREAM_ID;
    CSwitchSchedule& schedule = m_switcher->Schedule();

    REFERENCE_TIME eventStart = 0, eventEnd = 0;
    // Each pass compares the sample with the event that is current at that moment. A sample far
    // ahead can cross several events before it is delivered, dropped or held up.
    for (;;) {
        if (FAILED(schedule.CurrentInterval(&eventStart, &eventEnd)) || !schedule.InputStillUsed(m_index))
            return S_OK;
        // The sample lies before the current event, whose predecessors are finished.
        if (start < eventStart)
            return S_OK;
        if (start >= eventEnd) {
            REFERENCE_TIME nextEnd = 0;
            bool hasNext = SUCCEEDED(schedule.EventEnd(1, &nextEnd));
            // At the end of the schedule, or at a switch unless it is the
            // last one, the output gets a zero-length frame at the switch.
            if (!hasNext || (!m_switcher->LastSwitch() && start < nextEnd))
                DeliverBoundary(sample, eventEnd);
            // Comes after the boundary frame, because finishing the event may change the output
            // this input feeds. The interval is then read again, as the schedule may have moved
            // while the pin waited.
            MarkDone(start, !boundary);
            if (FAILED(schedule.CurrentInterval(&eventStart, &eventEnd)))
                return S_OK;
        }
        // Close to the end of an event the next samples are copied. For an event ending at 100, a
        // sample from 70 to 80 gives 80 + 20 = 100 and does not count as close; one from 80 to 90
        // gives 110 and sets the countdown.
        if (start >= eventStart && start < eventEnd && stop + 2 * (stop - start) > eventEnd)
            m_copyCountdown = 2;
        if (start >= eventEnd) {
            if (Flushing())
                return S_FALSE;
            if (MayDeliver())
                continue;
        }
        break;
    }
    if (Flushing())
        return S_FALSE;
    hr = S_OK;
    // A sample marked as a boundary is not delivered itself; it has only moved the schedule along.
    if (MayDeliver() && !boundary) {
        hr = Deliver(sample, true, start, stop);
        // A sample that runs up to or over the event's end finishes the event for this input at
        // once. There is no wait here, so the call returns and a wait, if needed, happens with the
        // next sample.
        if (SUCCEEDED(hr) && stop >= eventEnd)
            MarkDone(stop, false);
    }
    return hr;
}

// Sends the sample to the output the current event names, by duplicate where possible and
// otherwise by copying into a buffer of that output. With no route, no allocator or a stopped
// filter, the sample is dropped and S_OK returned.
HRESULT CSwitcherInputPin::Deliver(IMediaSample* sample, bool timed, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    if (!m_switcher->Running() || !MayDeliver())
        return S_OK;
    short output = -1;
    if (FAILED(m_switcher->Schedule().OutputOfInput(m_index, &output)) || output < 0)
        return S_OK;
    CSwitcherOutputPin* out = m_switcher->Output(output);
    if (!out)
        return S_OK;
    // Tells BeginFlush and Unblock which output this thread may be blocked in. Clear resets it to
    // -1 on each return below.
    m_currentOutput = output;
    struct Clear {
        std::atomic<LONG>& current;
        ~Clear() { current = -1; }
    } clear{m_currentOutput};
    IMemAllocator* allocator = out->Allocator();
    if (!allocator)
        return S_OK;

    bool copy = *m_mt.Type() == MEDIATYPE_Audio;
    // The first delivery after this pin moved the schedule starts a run of two copies, counting
    // that sample itself. Audio is copied regardless of the countdown.
    if (m_eventAdvanced.exchange(false))
        m_copyCountdown = 2;
    if (m_copyCountdown > 0) {
        --m_copyCountdown;
        copy = true;
    }
    const DWORD flags = sample->IsSyncPoint() == S_OK ? 0 : AM_GBF_NOTASYNCPOINT;
    com::ComPtr<IMediaSample> passed;
    HRESULT hr = E_FAIL;
    // A duplicate needs an allocator that offers IKLDupAllocator, and the downstream pin's own
    // allocator may not. In that case, or when duplication fails, hr stays a failure and the copy
    // below takes over.
    if (!copy) {
        com::ComPtr<IKLDupAllocator> dup;
        if (SUCCEEDED(allocator->QueryInterface(IID_IKLDupAllocator, dup.ReceiveVoid())))
            hr = dup->GetDuplicateWait(passed.Receive(), sample, flags);
    }
    if (FAILED(hr)) {
        passed.Reset();
        hr = out->GetDeliveryBuffer(passed.Receive(), timed ? &start : nullptr, timed ? &stop : nullptr, flags);
        if (FAILED(hr))
            return hr;
        hr = sample_copy::CopySample(sample, passed.Get(), m_switcher->Mmx());
        if (FAILED(hr))
            return hr;
    }
    // Set last, after either route, so the outgoing sample carries schedule time with the segment
    // start added.
    if (timed)
        passed->SetTime(&start, &stop);
    return out->Deliver(passed.Get());
}

// Sends a frame of zero length at the switch time, filled with the content of the sample that
// crossed it. Its stream id marks it as a boundary, which is the same mark Receive checks on
// incoming samples.
HRESULT CSwitcherInputPin::DeliverBoundary(IMediaSample* sample, REFERENCE_TIME at)
{
    if (!m_switcher->Running() || !MayDeliver())
        return S_OK;
    short output = -1;
    if (FAILED(m_switcher->Schedule().OutputOfInput(m_index, &output)) || output < 0)
        return S_OK;
    CSwitcherOutputPin* out = m_switcher->Output(output);
    if (!out || !out->Allocator())
        return S_OK;
    com::ComPtr<IMediaSample> frame;
    REFERENCE_TIME start = at, stop = at;
    HRESULT hr = out->GetDeliveryBuffer(frame.Receive(), &start, &stop, 0);
    if (FAILED(hr))
        return hr;
    hr = sample_copy::CopySample(sample, frame.Get(), m_switcher->Mmx());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IMediaSample2> frame2;
    // The properties are read first so that only the stream id, type and flag change.
    // SetProperties is called inside this block because props.pMediaType points to the local type.
    if (SUCCEEDED(frame->QueryInterface(IID_IMediaSample2, frame2.ReceiveVoid()))) {
        AM_SAMPLE2_PROPERTIES props{};
        frame2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props));
        props.dwStreamId = KL_BOUNDARY_STREAM_ID;
        CMediaType type;
        if (SUCCEEDED(m_switcher->FilterType(&type))) {
            props.pMediaType = &type;
            props.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
        }
        frame2->SetProperties(sizeof props, reinterpret_cast<const BYTE*>(&props));
    }
    frame->SetMediaTime(&start, &stop);
    frame->SetTime(&start, &stop);
    // The switch time can lie before the last stop, for instance 100 after a sample that ran to
    // 105. Without the reset the output pin would drop the frame as out of order.
    out->ResetTimes();
    return out->Deliver(frame.Get());
}

// Gets a Receive out of this pin, whether it waits in MarkDone or is stuck in a call downstream.
// Returns S_FALSE if it is still inside after 100 ms.
HRESULT STDMETHODCALLTYPE CSwitcherInputPin::Unblock()
{
    if (WaitForSingleObject(m_gate, 0) == WAIT_OBJECT_0) {
        SetEvent(m_gate);
        return S_OK;
    }
    if (Flushing())
        return S_OK;
    {
        // The lock is held for the flag alone. Keeping it during the wait below would hold up the
        // very Receive that is meant to leave, since that takes the filter lock on its way.
        CAutoLock lock(m_switcher->Lock());
        m_unblocking = true;
    }
    SetEvent(m_wake);
    if (CSwitcherOutputPin* out = m_switcher->Output(m_currentOutput.exchange(-1)))
        out->UnblockDownstream();
    HRESULT hr = S_OK;
    if (WaitForSingleObject(m_gate, kGateWait) != WAIT_OBJECT_0) {
        SetEvent(m_wake);
        hr = S_FALSE;
    }
    // Cleared on both paths, or the pin would never deliver again.
    m_unblocking = false;
    return hr;
}

// ---- output pin

CSwitcherOutputPin::CSwitcherOutputPin(CQORSwitcher* filter, int index, HRESULT* result)
    : CBaseOutputPin(NAME("Switcher output pin"), filter, filter->Lock(), result, PinName("Output", index).c_str()),
      m_switcher(filter), m_index(index)
{
    ResetTimes();
}

CSwitcherOutputPin::~CSwitcherOutputPin()
{
    if (m_router)
        m_router->Release();
}

// The two smallest values let any ordinary time stamp pass the order check in Deliver.
void CSwitcherOutputPin::ResetTimes()
{
    CAutoLock lock(&m_deliverLock);
    m_lastStart = LLONG_MIN;
    m_lastStop = LLONG_MIN + 1;
}

HRESULT STDMETHODCALLTYPE CSwitcherOutputPin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        CheckPointer(object, E_POINTER);
        *object = nullptr;
        CAutoLock lock(m_switcher->Lock());
        // The seeking object is created at the first request on a connected pin and then kept
        // until the pin is destroyed, so later requests reach the same object. MarkRouterStale
        // tells it when connections have changed.
        if (!m_router) {
            if (!IsConnected())
                return E_NOINTERFACE;
            HRESULT hr = S_OK;
            auto* router = new (std::nothrow) PosRouteThru(GetOwner(), m_switcher, &hr);
            if (!router)
                return E_OUTOFMEMORY;
            m_routerObject = router;
            m_router = router->GetInnerUnknown();
            m_router->AddRef();
        }
        return m_router->QueryInterface(riid, object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
}

void CSwitcherOutputPin::MarkRouterStale()
{
    // Null until someone has asked this pin for seeking.
    if (m_routerObject)
        m_routerObject->SetStale();
}

HRESULT CSwitcherOutputPin::Active()
{
    ResetTimes();
    return CBaseOutputPin::Active();
}

HRESULT CSwitcherOutputPin::CheckMediaType(const CMediaType* type) { return m_switcher->CheckType(type); }

HRESULT CSwitcherOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || FAILED(m_switcher->FilterType(type)))
        return VFW_S_NO_MORE_ITEMS;
    return S_OK;
}

// The preferred allocator is the duplicating one, since it lets CSwitcherInputPin::Deliver pass
// samples on without copying.
HRESULT CSwitcherOutputPin::InitAllocator(IMemAllocator** allocator)
{
    return CoCreateInstance(CLSID_DupAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(allocator));
}

// Tries the filter's own allocator first and the downstream pin's second. A candidate counts only
// if it accepts the buffer sizes and the downstream pin accepts it; a rejected one is released and
// the pointer cleared before the next attempt.
HRESULT CSwitcherOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator)
{
    CheckPointer(pin, E_POINTER);
    CheckPointer(allocator, E_POINTER);
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    ALLOCATOR_PROPERTIES props{};
    pin->GetAllocatorRequirements(&props);
    if (props.cbAlign == 0)
        props.cbAlign = 1;
    auto attempt = [&](IMemAllocator* candidate) {
        // Each attempt starts from a fresh copy, because DecideBufferSize writes its result into
        // the request.
        ALLOCATOR_PROPERTIES request = props;
        HRESULT hr = DecideBufferSize(candidate, &request);
        if (SUCCEEDED(hr))
            hr = pin->NotifyAllocator(candidate, m_switcher->ReadOnly());
        return hr;
    };
    HRESULT hr = InitAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = attempt(*allocator);
        if (SUCCEEDED(hr))
            return hr;
        (*allocator)->Release();
        *allocator = nullptr;
    }
    hr = pin->GetAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = attempt(*allocator);
        if (SUCCEEDED(hr))
            return hr;
        (*allocator)->Release();
        *allocator = nullptr;
    }
    return hr;
}

// Sizes the buffers for the largest input, as any input may be routed here. The count is at least
// 4, or 11 for audio: an input with 2 buffers of 4096 bytes leads to 4 or 11 buffers of at least
// 4096 bytes. If no size is known, a fixed-size media type supplies it.
HRESULT CSwitcherOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    const ALLOCATOR_PROPERTIES& largest = m_switcher->Largest();
    LONG count = std::max<LONG>(4, largest.cBuffers);
    if (*m_mt.Type() == MEDIATYPE_Audio)
        count = std::max<LONG>(count, 11);
    LONG size = std::max(request->cbBuffer, largest.cbBuffer);
    if (size == 0 && m_mt.IsFixedSize())
        size = static_cast<LONG>(m_mt.GetSampleSize());
    request->cBuffers = count;
    request->cbBuffer = size;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties may succeed and still grant less than requested, which is treated as a
    // failure.
    return actual.cBuffers < count || actual.cbBuffer < size ? E_FAIL : S_OK;
}

HRESULT CSwitcherOutputPin::Deliver(IMediaSample* sample)
{
    {
        CAutoLock lock(&m_deliverLock);
        REFERENCE_TIME start = 0, stop = 0;
        if (SUCCEEDED(sample->GetTime(&start, &stop))) {
            // Start times must not fall behind the last stop. After a sample from 100 to 140, one
            // from 140 to 180 passes and one from 130 to 170 is dropped. The drop returns S_OK so
            // the stream goes on. Zero-length samples pass, as boundary frames need.
            if (start > stop || stop < m_lastStop || start < m_lastStart || start < m_lastStop)
                return S_OK;
            // The deliver lock alone guards the times: the filter lock is
            // taken before it elsewhere (a seek resets the times), never
            // after it.
            m_lastStart = start;
            m_lastStop = stop;
        }
    }
    // The deliver lock is already released: downstream may block in this call, and a flush must
    // still be able to run ResetTimes on another thread.
    return CBaseOutputPin::Deliver(sample);
}

com::ComPtr<IKLUnblock> CSwitcherOutputPin::DownstreamUnblock()
{
    com::ComPtr<IKLUnblock> unblock;
    IPin* connected = GetConnected();
    if (!connected)
        return unblock;
    if (SUCCEEDED(connected->QueryInterface(IID_IKLUnblock, unblock.ReceiveVoid())))
        return unblock;
    // Behind a two-pin filter: the pin its output is connected to.
    PIN_INFO info{};
    if (FAILED(connected->QueryPinInfo(&info)) || !info.pFilter)
        return unblock;
    // QueryPinInfo hands over a reference to the filter; adopting it ensures it is released on
    // each return below.
    com::ComPtr<IBaseFilter> filter = com::ComPtr<IBaseFilter>::Adopt(info.pFilter);
    com::ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Receive())))
        return unblock;
    std::vector<com::ComPtr<IPin>> all;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK)
        all.push_back(com::ComPtr<IPin>::Adopt(pin));
    // With exactly two pins, the other one is the only way onward. For larger filters the choice
    // would be ambiguous, so the result stays null.
    if (all.size() != 2)
        return unblock;
    for (auto& candidate : all) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        candidate->QueryDirection(&direction);
        com::ComPtr<IPin> next;
        if (direction == PINDIR_OUTPUT && SUCCEEDED(candidate->ConnectedTo(next.Receive())))
            next->QueryInterface(IID_IKLUnblock, unblock.ReceiveVoid());
    }
    return unblock;
}

HRESULT CSwitcherOutputPin::UnblockDownstream()
{
    auto unblock = DownstreamUnblock();
    return unblock ? unblock->Unblock() : VFW_E_NOT_CONNECTED;
}

// Asks the directly connected pin alone; unlike DownstreamUnblock it does not look behind a
// two-pin filter.
void CSwitcherOutputPin::SetRoutedDownstream(BOOL routed)
{
    if (IPin* connected = GetConnected()) {
        com::ComPtr<IKLUnblock> unblock;
        if (SUCCEEDED(connected->QueryInterface(IID_IKLUnblock, unblock.ReceiveVoid())))
            unblock->SetRouted(routed);
    }
}

// ---- filter

CQORSwitcher::CQORSwitcher(LPUNKNOWN outer, HRESULT* result)
    : CBaseFilter(NAME("CQORSwitcher"), outer, &m_lock, CLSID_QORSwitcher), CPersistStream(outer, result),
      m_mmx(sample_copy::IsMmxPresent(kCopyVariant))
{
    // SetSize has to come first, because SetEvent needs event 0 to exist. The filter then starts
    // with one event that routes nothing.
    m_schedule.SetSize(kMaxPins, kMaxPins, 1);
    short none[kMaxPins];
    std::fill(none, none + kMaxPins, static_cast<short>(-1));
    m_schedule.SetEvent(0, kInitialEnd, none);
    for (int i = 0; i < kMaxPins; ++i) {
        m_inputs[i] = new CSwitcherInputPin(this, i, result);
        m_outputs[i] = new CSwitcherOutputPin(this, i, result);
    }
    m_inputCount = m_outputCount = kMaxPins;
}

CQORSwitcher::~CQORSwitcher()
{
    for (int i = 0; i < kMaxPins; ++i) {
        delete m_inputs[i];
        delete m_outputs[i];
    }
    delete m_type;
}

CUnknown* CQORSwitcher::CreateInstance(LPUNKNOWN outer, HRESULT* result) { return new CQORSwitcher(outer, result); }

HRESULT STDMETHODCALLTYPE CQORSwitcher::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IKLSwitcher)
        return GetInterface(static_cast<IKLSwitcher*>(this), object);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (riid == IID_IPersistStream)
        return GetInterface(static_cast<IPersistStream*>(this), object);
    if (riid == IID_IKLSeekNotify)
        return GetInterface(static_cast<IKLSeekNotify*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

int CQORSwitcher::GetPinCount() { return m_inputCount + m_outputCount; }

// Inputs come first and outputs follow: with 10 inputs, index 12 is output 2. Past the last output
// the result is null.
CBasePin* CQORSwitcher::GetPin(int index)
{
    if (index < 0)
        return nullptr;
    if (index < m_inputCount)
        return m_inputs[index];
    if (index - m_inputCount < m_outputCount)
        return m_outputs[index - m_inputCount];
    return nullptr;
}

LPAMOVIESETUP_FILTER CQORSwitcher::GetSetupData()
{
    return const_cast<LPAMOVIESETUP_FILTER>(&plugin_setup::kSwitcher);
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::Stop()
{
    // Cleared first so that Deliver drops further samples. The inputs are then unblocked before
    // the base class stops, so that no Receive keeps it waiting for long.
    m_running = false;
    for (int i = 0; i < m_inputCount; ++i)
        m_inputs[i]->Unblock();
    return CBaseFilter::Stop();
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::Pause()
{
    m_running = true;
    // The schedule is placed before the base class activates the pins, so the first sample already
    // finds the right event.
    Resync(false);
    return CBaseFilter::Pause();
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::Run(REFERENCE_TIME start)
{
    Resync(false);
    return CBaseFilter::Run(start);
}

// The type set by SetMediaType wins, then that of the first connected input, then that of the
// first connected output. Because CheckType compares against the result, the first connection
// fixes the type for the other pins.
HRESULT CQORSwitcher::FilterType(CMediaType* type)
{
    CAutoLock lock(&m_lock);
    if (m_type)
        return type->Set(*m_type);
    for (int i = 0; i < m_inputCount; ++i)
        if (m_inputs[i]->IsConnected())
            return type->Set(m_inputs[i]->CurrentMediaType());
    for (int o = 0; o < m_outputCount; ++o)
        if (m_outputs[o]->IsConnected())
            return type->Set(m_outputs[o]->CurrentMediaType());
    return VFW_E_NOT_CONNECTED;
}

HRESULT CQORSwitcher::CheckType(const CMediaType* type)
{
    CMediaType current;
    if (SUCCEEDED(FilterType(&current)))
        return CompareMediaTypes(type, &current);
    CAutoLock lock(&m_lock);
    // Reached only while neither a set type nor a connection decides. GUID_NULL stands for no
    // restriction, for the major type and the subtype separately.
    if (m_major == GUID_NULL)
        return S_OK;
    if (*type->Type() != m_major)
        return E_FAIL;
    if (m_sub != GUID_NULL && *type->Subtype() != m_sub)
        return E_FAIL;
    return S_OK;
}

// Places the schedule at the requested start and tells the pins about it. With pendingOnly it
// returns unless SetStartPosition has been called since the last run. m_pendingSeek keeps its
// value afterwards, so Pause and Run return to the last requested start.
void CQORSwitcher::Resync(bool pendingOnly)
{
    REFERENCE_TIME time = 0;
    {
        CAutoLock lock(&m_seekLock);
        if (pendingOnly && !m_seekPending)
            return;
        time = m_pendingSeek;
        m_seekPending = false;
    }
    CAutoLock lock(&m_lock);
    // Must come before Seek, which skips events without a connected input.
    for (int i = 0; i < m_inputCount; ++i)
        m_schedule.SetConnected(i, m_inputs[i]->IsConnected());
    for (int i = 0; i < m_inputCount; ++i)
        m_inputs[i]->Wake();
    m_schedule.Seek(time);
    int events = 0;
    m_schedule.EventCount(&events);
    REFERENCE_TIME lastEnd = 0;
    m_schedule.EventEndByIndex(events - 1, &lastEnd);
    for (int o = 0; o < m_outputCount; ++o) {
        if (!m_outputs[o]->IsConnected())
            continue;
        // The new segment starts at 0 because delivered samples already carry absolute schedule
        // time. Its stop is the end of the last event.
        m_outputs[o]->DeliverNewSegment(0, lastEnd, 1.0);
        m_outputs[o]->ResetTimes();
    }
    for (int o = 0; o < m_outputCount; ++o)
        if (m_outputs[o]->IsConnected())
            m_outputs[o]->SetRoutedDownstream(m_schedule.OutputHasNoInput(o, 0) == 0);
}

void CQORSwitcher::EndExhaustedOutputs()
{
    CAutoLock lock(&m_lock);
    for (int o = 0; o < m_outputCount; ++o) {
        // The connection is tested first, so an unconnected output does not use up the single
        // finished report. That report also limits end of stream to once per output until the next
        // seek.
        if (m_outputs[o]->IsConnected() && m_schedule.OutputFinished(o) == 0) {
            m_outputs[o]->DeliverEndOfStream();
            m_outputs[o]->UnblockDownstream();
        }
    }
}

// Brings the pins in line after the schedule has moved to a new event. The input that caused the
// move is running rather than waiting, so it gets Hold, like the inputs the new event does not
// feed from.
void CQORSwitcher::UpdateGates(int cause)
{
    CAutoLock lock(&m_lock);
    for (int i = 0; i < m_inputCount; ++i) {
        if (i == cause || m_schedule.InputRoutedNow(i) != 0)
            m_inputs[i]->Hold();
        else
            m_inputs[i]->Wake();
    }
    for (int o = 0; o < m_outputCount; ++o) {
        CSwitcherOutputPin* out = m_outputs[o];
        if (!out->IsConnected())
            continue;
        if (m_schedule.OutputFinished(o) == 0) {
            out->UnblockDownstream();
            // An output that has just finished is unblocked before its end of stream is sent.
            out->DeliverEndOfStream();
        } else if (m_schedule.OutputHasNoInput(o, 0) == 1 && m_schedule.OutputHasNoInput(o, -1) == 0) {
            // This output had an input in the event just before and has none now, so whatever
            // waits downstream for its samples is released.
            out->UnblockDownstream();
        }
    }
    for (int o = 0; o < m_outputCount; ++o)
        if (m_outputs[o]->IsConnected())
            m_outputs[o]->SetRoutedDownstream(m_schedule.OutputHasNoInput(o, 0) == 0);
}

// Recomputes the largest buffer needs over the connected inputs and the given pin, which may be
// null. One read-only input makes the whole filter read-only.
void CQORSwitcher::AllocatorsChanged(CSwitcherInputPin* pin)
{
    bool reconnect = false;
    {
        CAutoLock lock(&m_lock);
        ALLOCATOR_PROPERTIES largest{};
        BOOL readOnly = FALSE;
        for (int i = 0; i < m_inputCount; ++i) {
            CSwitcherInputPin* input = m_inputs[i];
            if (!input->IsConnected() && input != pin)
                continue;
            const ALLOCATOR_PROPERTIES& props = input->Notified();
            largest.cBuffers = std::max(largest.cBuffers, props.cBuffers);
            largest.cbBuffer = std::max(largest.cbBuffer, props.cbBuffer);
            largest.cbAlign = std::max(largest.cbAlign, props.cbAlign);
            largest.cbPrefix = std::max(largest.cbPrefix, props.cbPrefix);
            readOnly = readOnly || input->AllocatorReadOnly();
        }
        // Outputs are reconnected when the needs grow or the read-only state changes. Going from 4
        // to 8 buffers reconnects them; going back to 4 is only recorded, since the existing
        // buffers suffice.
        reconnect = readOnly != m_readOnly || largest.cBuffers > m_largest.cBuffers ||
                    largest.cbBuffer > m_largest.cbBuffer;
        // Stored before the reconnect below, because DecideBufferSize reads these values while the
        // outputs negotiate again.
        m_largest = largest;
        m_readOnly = readOnly;
    }
    if (!reconnect)
        return;
    for (int o = 0; o < m_outputCount; ++o)
        if (m_outputs[o]->IsConnected())
            ReconnectPin(m_outputs[o], &m_outputs[o]->CurrentMediaType());
}

void CQORSwitcher::ConnectionsChanged()
{
    AllocatorsChanged(nullptr);
    for (int o = 0; o < m_outputCount; ++o)
        m_outputs[o]->MarkRouterStale();
}

// ---- IKLSwitcher

HRESULT STDMETHODCALLTYPE CQORSwitcher::SetPinCount(int inputs, int outputs)
{
    // The cast turns a negative count into a very large one, so a single comparison rejects both
    // ends.
    if (static_cast<unsigned>(inputs) > kMaxPins || static_cast<unsigned>(outputs) > kMaxPins)
        return E_INVALIDARG;
    CAutoLock lock(&m_lock);
    // The pins exist from construction on.
    return E_FAIL;
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::SetEventCount(int count)
{
    CAutoLock lock(&m_lock);
    if (count <= 0 || m_inputCount == 0 || m_outputCount == 0)
        return E_INVALIDARG;
    HRESULT hr = m_schedule.SetSize(m_inputCount, m_outputCount, count);
    if (SUCCEEDED(hr))
        SetDirty(TRUE);
    return hr;
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::GetEventCount(int* count)
{
    CheckPointer(count, E_POINTER);
    CAutoLock lock(&m_lock);
    return m_schedule.EventCount(count);
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::GetPinCount(int* inputs, int* outputs)
{
    CheckPointer(inputs, E_POINTER);
    CheckPointer(outputs, E_POINTER);
    CAutoLock lock(&m_lock);
    *inputs = m_inputCount;
    *outputs = m_outputCount;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::SetMediaType(const AM_MEDIA_TYPE* type)
{
    CAutoLock lock(&m_lock);
    // Null removes the set type, after which connections or the type restriction decide again.
    if (!type) {
        delete m_type;
        m_type = nullptr;
        SetDirty(TRUE);
        return S_OK;
    }
    const CMediaType* connected = nullptr;
    for (int i = 0; i < m_inputCount && !connected; ++i)
        if (m_inputs[i]->IsConnected())
            connected = &m_inputs[i]->CurrentMediaType();
    for (int o = 0; o < m_outputCount && !connected; ++o)
        if (m_outputs[o]->IsConnected())
            connected = &m_outputs[o]->CurrentMediaType();
    // A type that differs from that of an existing connection is refused, as the pins would then
    // disagree with the filter.
    if (connected && CompareMediaTypes(type, connected) != S_OK)
        return E_FAIL;
    // A set type is not replaced by a different one; it has to be cleared with null first.
    if (m_type)
        return CompareMediaTypes(type, m_type) == S_OK ? S_OK : E_FAIL;
    HRESULT hr = S_OK;
    auto* copy = new (std::nothrow) CMediaType(*type, &hr);
    if (!copy || FAILED(hr)) {
        delete copy;
        return E_OUTOFMEMORY;
    }
    m_type = copy;
    SetDirty(TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::SetEvent(int index, const REFERENCE_TIME* end, const short* map)
{
    CheckPointer(end, E_POINTER);
    CheckPointer(map, E_POINTER);
    CAutoLock lock(&m_lock);
    HRESULT hr = m_schedule.SetEvent(index, *end, map);
    if (SUCCEEDED(hr))
        SetDirty(TRUE);
    return hr;
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::GetEvent(int index, REFERENCE_TIME* end, short* map)
{
    CAutoLock lock(&m_lock);
    return m_schedule.GetEvent(index, end, map);
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::SetTypeRestriction(const GUID* major, const GUID* sub)
{
    CAutoLock lock(&m_lock);
    // A null or GUID_NULL major type lifts both restrictions, whatever sub says.
    if (!major || *major == GUID_NULL) {
        m_major = GUID_NULL;
        m_sub = GUID_NULL;
    } else {
        m_major = *major;
        if (sub)
            m_sub = *sub;
    }
    SetDirty(TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::GetTypeRestriction(GUID* major, GUID* sub)
{
    if (!major || !sub)
        return E_INVALIDARG;
    CAutoLock lock(&m_lock);
    *major = m_major;
    *sub = m_sub;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::RouteSeconds(int input, int output, double start, double stop)
{
    // One second is 10,000,000 units of 100 ns, so 1.5 becomes 15,000,000. The cast cuts off any
    // fraction.
    return Route(input, output, static_cast<REFERENCE_TIME>(start * 10000000.0),
                 static_cast<REFERENCE_TIME>(stop * 10000000.0));
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::Route(int input, int output, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    HRESULT hr = m_schedule.Route(input, output, start, stop);
    if (SUCCEEDED(hr))
        SetDirty(TRUE);
    return hr;
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::SetLastSwitch(BOOL last)
{
    m_lastSwitch = last != FALSE;
    SetDirty(TRUE);
    return S_OK;
}

// The answer is 0 when the flag is set and 1 when it is clear; both are success codes, so callers
// must compare the value.
HRESULT STDMETHODCALLTYPE CQORSwitcher::IsLastSwitchClear() { return m_lastSwitch ? 0 : 1; }

HRESULT STDMETHODCALLTYPE CQORSwitcher::GetScheduleValue(int* index)
{
    CheckPointer(index, E_POINTER);
    return m_schedule.CurrentIndex(index);
}

HRESULT STDMETHODCALLTYPE CQORSwitcher::GetPages(CAUUID* pages)
{
    return PagesOf(pages, {&CLSID_SwitcherEventPage, &CLSID_SwitcherMediaTypePage});
}

// Records the position under its own small lock, so the caller need not wait for the filter lock.
// Resync applies it at Pause, at Run or with the first sample of a new segment; a second call
// before that replaces the first.
HRESULT STDMETHODCALLTYPE CQORSwitcher::SetStartPosition(REFERENCE_TIME start)
{
    CAutoLock lock(&m_seekLock);
    m_pendingSeek = start;
    m_seekPending = true;
    return S_OK;
}

// ---- persistence

int CQORSwitcher::SizeMax()
{
    int events = 0;
    m_schedule.EventCount(&events);
    // The 52 bytes are five 4-byte values and two 16-byte GUIDs, and the 12 are the schedule's
    // three counts. Each event adds 8 bytes for its end and 2 per input, so one event with 10
    // inputs gives 52 + 12 + 28 = 92.
    return 52 + 12 + events * (8 + 2 * m_schedule.Inputs());
}

HRESULT CQORSwitcher::WriteToStream(IStream* stream)
{
    CAutoLock lock(&m_lock);
    HRESULT hr = WriteDword(stream, kMagic);
    // Version 2 is the form that ends its header with the last-switch flag; ReadFromStream relies
    // on this number to know whether the flag is there.
    if (SUCCEEDED(hr))
        hr = WriteDword(stream, 2);
    if (SUCCEEDED(hr))
        hr = WriteDword(stream, static_cast<DWORD>(m_inputCount));
    if (SUCCEEDED(hr))
        hr = WriteDword(stream, static_cast<DWORD>(m_outputCount));
    if (SUCCEEDED(hr))
        hr = WriteGuid(stream, m_major);
    if (SUCCEEDED(hr))
        hr = WriteGuid(stream, m_sub);
    if (SUCCEEDED(hr))
        hr = WriteDword(stream, m_lastSwitch ? 1 : 0);
    if (SUCCEEDED(hr))
        hr = m_schedule.Write(stream);
    return hr;
}

HRESULT CQORSwitcher::ReadFromStream(IStream* stream)
{
    if (mPS_dwFileVersion > GetSoftwareVersion())
        return VFW_E_INVALID_FILE_VERSION;
    CAutoLock lock(&m_lock);
    DWORD first = 0, inputs = 0, outputs = 0, version = 0, last = 0;
    // The form without magic carries no restrictions: they stay.
    GUID major = m_major, sub = m_sub;
    HRESULT hr = ReadDword(stream, &first);
    if (FAILED(hr))
        return E_FAIL;
    // Three forms are accepted. Without the magic, the first value already is the input count and
    // the output count follows. Version 1 adds the two type GUIDs, and version 2 the last-switch
    // flag, which stays 0 for the older forms.
    if (first == kMagic) {
        hr = ReadDword(stream, &version);
        if (FAILED(hr) || (version != 1 && version != 2))
            return E_FAIL;
        hr = ReadDword(stream, &inputs);
        if (SUCCEEDED(hr))
            hr = ReadDword(stream, &outputs);
        if (SUCCEEDED(hr))
            hr = ReadGuid(stream, &major);
        if (SUCCEEDED(hr))
            hr = ReadGuid(stream, &sub);
        if (SUCCEEDED(hr) && version == 2)
            hr = ReadDword(stream, &last);
    } else {
        inputs = first;
        hr = ReadDword(stream, &outputs);
    }
    if (FAILED(hr))
        return E_FAIL;
    // The pins are fixed at construction, so a stream made for other counts cannot be applied.
    if (inputs != static_cast<DWORD>(m_inputCount) || outputs != static_cast<DWORD>(m_outputCount))
        return E_FAIL;
    hr = m_schedule.Read(stream);
    if (FAILED(hr))
        return hr;
    // Assigned only after the schedule has been read. Since a failed read leaves the schedule as
    // it was, an error at any point changes nothing in the filter.
    m_major = major;
    m_sub = sub;
    m_lastSwitch = last != 0;
    return S_OK;
}
