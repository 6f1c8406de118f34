/*
 * Captures frames on a per-stream worker thread and hands them downstream, with pins that describe
 * themselves through property sets. A run starts in CaptureFilter::Run, which notes the wall time.
 * Each stream's DoBufferProcessingLoop then asks Now for the stream time, gets a buffer, has the
 * derived class fill it in Take, puts it to the stream control gate and delivers it. The format
 * agreed at connection or set through SetFormat lives in m_format and sizes the buffers. The
 * counters are shared between the worker and the application's calls under m_countLock. Connector
 * pins take part in connections by major type and medium but move no data.
 */
#include "Platform/DShow/Filters/Capture/CaptureSource.h"
#include "Platform/DShow/Filters/Capture/DevicePages.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Platform/DShow/BaseClasses/PropertyPages.h"
#include "Platform/DShow/Filters/FilterHelpers.h"
#include "Platform/Win/Kernel/Time.h"

namespace dshow::capture {
namespace {

// Wall time in the 100-nanosecond units of REFERENCE_TIME: 1 ms is 1,000,000 ns, which becomes
// 10,000. It comes from the steady clock, so setting the system time does not disturb it; only
// differences between two readings mean anything.
REFERENCE_TIME WallNow()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

// Limit on how many dropped frame numbers a stream remembers; the count of drops itself goes on
// beyond it.
constexpr long kDroppedHistory = 64;

} // namespace

CaptureFilter::CaptureFilter(LPCTSTR name, REFCLSID clsid) : CSource(name, nullptr, clsid) {}

CaptureFilter::~CaptureFilter() = default;

int CaptureFilter::GetPinCount()
{
    return CSource::GetPinCount() + static_cast<int>(m_connectors.size());
}

// Indexes run on from the streams into the connectors. With one stream and two connectors, 0 is
// the stream, 1 and 2 are connectors 0 and 1, and 3 gives nullptr. The connectors stay owned by
// m_connectors; the caller gets a plain pointer.
CBasePin* CaptureFilter::GetPin(int index)
{
    int streams = CSource::GetPinCount();
    if (index < streams)
        return CSource::GetPin(index);
    index -= streams;
    return index < static_cast<int>(m_connectors.size()) ? m_connectors[index].get() : nullptr;
}

HRESULT STDMETHODCALLTYPE CaptureFilter::Run(REFERENCE_TIME start)
{
    // Set before the base class changes the state to running, because a stream thread that sees
    // IsRunning may call Now at once and would otherwise measure from the previous run.
    m_runWall = WallNow();
    return CSource::Run(start);
}

// The result can be negative just after Run, when the start time the graph gave still lies ahead.
// The wall clock is the fallback both when there is no clock and when the clock fails to give a
// time.
REFERENCE_TIME CaptureFilter::Now()
{
    REFERENCE_TIME now = 0;
    const com::ComPtr<IReferenceClock> clock = SyncClock();
    if (clock && SUCCEEDED(clock->GetTime(&now)))
        return now - RunStartTime();
    return WallNow() - m_runWall;
}

// Adds the property page interface to those of the base filter, which CaptureFilter itself does
// not offer.
HRESULT STDMETHODCALLTYPE AudioCaptureFilter::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CaptureFilter::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE AudioCaptureFilter::GetPages(CAUUID* pages) { return PagesOf(pages, {&CLSID_AudioFormatPage}); }

// Derives the block size and byte rate from the three inputs: 44100 Hz, 16 bits and 2 channels
// give a block of 2 * 16 / 8 = 4 bytes and 176,400 bytes a second.
CMediaType MakeCaptureWaveType(DWORD rate, WORD bits, WORD channels)
{
    CMediaType type;
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    // The structure is cleared before it is filled, which leaves cbSize at 0, as PCM has no extra
    // format bytes.
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *wave = WAVEFORMATEX{};
    wave->wFormatTag = WAVE_FORMAT_PCM;
    wave->nChannels = channels;
    wave->nSamplesPerSec = rate;
    wave->wBitsPerSample = bits;
    wave->nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wave->nAvgBytesPerSec = rate * wave->nBlockAlign;
    type.SetSampleSize(wave->nBlockAlign);
    return type;
}

// Both properties follow the same steps: the needed size is reported first, then the buffer is
// checked, then the value is copied. A caller can therefore pass null data to learn the size,
// although the call itself returns E_POINTER. A GUID_NULL category or medium class makes the
// property unsupported rather than returning an empty value.
HRESULT GetPinProperty(REFGUID set, DWORD id, const GUID& category, const REGPINMEDIUM& medium, LPVOID data,
                       DWORD size, DWORD* returned)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id == AMPROPERTY_PIN_CATEGORY && category != GUID_NULL) {
        if (returned)
            *returned = sizeof(GUID);
        CheckPointer(data, E_POINTER);
        if (size < sizeof(GUID))
            return E_UNEXPECTED;
        std::memcpy(data, &category, sizeof(GUID));
        return S_OK;
    }
    if (id == AMPROPERTY_PIN_MEDIUM && medium.clsMedium != GUID_NULL) {
        if (returned)
            *returned = sizeof(REGPINMEDIUM);
        CheckPointer(data, E_POINTER);
        if (size < sizeof(REGPINMEDIUM))
            return E_UNEXPECTED;
        std::memcpy(data, &medium, sizeof(REGPINMEDIUM));
        return S_OK;
    }
    return E_PROP_ID_UNSUPPORTED;
}

// ConnectorPin

ConnectorPin::ConnectorPin(CaptureFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR name, const GUID& major,
                           const REGPINMEDIUM& medium)
    : CBaseInputPin(NAME("Capture connector"), filter, lock, result, name), m_major(major), m_medium(medium)
{
}

HRESULT STDMETHODCALLTYPE ConnectorPin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IKsPropertySet)
        return GetInterface(static_cast<IKsPropertySet*>(this), object);
    return CBaseInputPin::NonDelegatingQueryInterface(riid, object);
}

// Compares the major type alone; subtype and format block play no part in a connector's
// connection.
HRESULT ConnectorPin::CheckMediaType(const CMediaType* type)
{
    return type && *type->Type() == m_major ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Offers a single type with just the major type filled in, matching what CheckMediaType looks at.
HRESULT ConnectorPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    type->InitMediaType();
    type->SetType(&m_major);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectorPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size,
                                            DWORD* returned)
{
    // GUID_NULL is passed as the category, so a connector answers for its medium but not for a
    // category.
    return GetPinProperty(set, id, GUID_NULL, m_medium, data, size, returned);
}

// Must agree with Get: the medium is reported as readable exactly when GetPinProperty would return
// one.
HRESULT STDMETHODCALLTYPE ConnectorPin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_MEDIUM || m_medium.clsMedium == GUID_NULL)
        return E_PROP_ID_UNSUPPORTED;
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// ConnectorOutputPin

ConnectorOutputPin::ConnectorOutputPin(CaptureFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR name,
                                       const GUID& major, const REGPINMEDIUM& medium)
    : CBaseOutputPin(NAME("Capture connector"), filter, lock, result, name), m_major(major), m_medium(medium)
{
}

HRESULT STDMETHODCALLTYPE ConnectorOutputPin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IKsPropertySet)
        return GetInterface(static_cast<IKsPropertySet*>(this), object);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
}

// The same major type test as ConnectorPin, for the output side.
HRESULT ConnectorOutputPin::CheckMediaType(const CMediaType* type)
{
    return type && *type->Type() == m_major ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT ConnectorOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    type->InitMediaType();
    type->SetType(&m_major);
    return S_OK;
}

HRESULT ConnectorOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // One buffer of one byte satisfies the allocator negotiation of a connection over which
    // nothing is sent.
    return SetBuffers(allocator, request, 1, 1);
}

HRESULT STDMETHODCALLTYPE ConnectorOutputPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size,
                                                  DWORD* returned)
{
    // As on the input connector, the category is left out and the medium alone can be read.
    return GetPinProperty(set, id, GUID_NULL, m_medium, data, size, returned);
}

HRESULT STDMETHODCALLTYPE ConnectorOutputPin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_MEDIUM || m_medium.clsMedium == GUID_NULL)
        return E_PROP_ID_UNSUPPORTED;
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// CaptureStream

CaptureStream::CaptureStream(CaptureFilter* filter, HRESULT* result, LPCWSTR name, const GUID& category)
    : CSourceStream(NAME("Capture stream"), result, filter, name), m_category(category)
{
}

HRESULT STDMETHODCALLTYPE CaptureStream::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IAMStreamControl)
        return GetInterface(static_cast<IAMStreamControl*>(this), object);
    if (riid == IID_IKsPropertySet)
        return GetInterface(static_cast<IKsPropertySet*>(this), object);
    if (riid == IID_IAMStreamConfig)
        return GetInterface(static_cast<IAMStreamConfig*>(this), object);
    if (riid == IID_IAMDroppedFrames)
        return GetInterface(static_cast<IAMDroppedFrames*>(this), object);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CSourceStream::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CaptureStream::StartAt(const REFERENCE_TIME* start, DWORD cookie)
{
    return m_gate.StartAt(start, cookie);
}

HRESULT STDMETHODCALLTYPE CaptureStream::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie)
{
    // Without a stop time the stop takes effect now, so the gate is given the current stream time;
    // with one, 0 is passed in its place.
    return m_gate.StopAt(stop, sendExtra, cookie, stop ? 0 : Filter()->Now());
}

HRESULT STDMETHODCALLTYPE CaptureStream::GetInfo(AM_STREAM_INFO* info) { return m_gate.GetInfo(info); }

void CaptureStream::CountDropped(int64_t index, REFERENCE_TIME due)
{
    // A frame stream control would have held back is not lost.
    if (!m_gate.WouldPass(due))
        return;
    std::lock_guard<std::mutex> guard(m_countLock);
    // The total keeps growing, while the list stops at kDroppedHistory and so holds the earliest
    // numbers. After 70 drops m_dropped is 70 and the list has 64 entries.
    ++m_dropped;
    if (m_droppedFrames.size() < kDroppedHistory)
        m_droppedFrames.push_back(static_cast<long>(index));
}

bool CaptureStream::PassesControl(REFERENCE_TIME t)
{
    // The filter and this pin go along so that the gate can send its start and stop events on
    // their behalf.
    return m_gate.PassesAndNotify(t, Filter(), static_cast<IPin*>(this));
}

HRESULT STDMETHODCALLTYPE CaptureStream::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size,
                                             DWORD* returned)
{
    // The empty medium makes a request for the medium unsupported; a stream reports its category.
    return GetPinProperty(set, id, m_category, REGPINMEDIUM{}, data, size, returned);
}

HRESULT STDMETHODCALLTYPE CaptureStream::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// The format passes three tests before it is stored: the device accepts it, the filter is stopped,
// and a connected peer agrees. m_format is replaced before the reconnection because GetMediaType
// offers m_format as the pin's type.
HRESULT STDMETHODCALLTYPE CaptureStream::SetFormat(AM_MEDIA_TYPE* type)
{
    CheckPointer(type, E_POINTER);
    CMediaType wanted(*type);
    if (!Accepts(wanted))
        return VFW_E_INVALIDMEDIATYPE;
    {
        CAutoLock lock(Filter()->pStateLock());
        if (!Filter()->IsStopped())
            return VFW_E_NOT_STOPPED;
        // QueryAccept may answer S_FALSE, which is a success code but still a refusal, hence the
        // comparison with S_OK.
        if (IsConnected() && m_Connected->QueryAccept(&wanted) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
        m_format = wanted;
        if (!IsConnected())
            return S_OK;
    }
    // The graph reconnects the pin under its own lock, which it takes
    // before a filter's when it adds, runs or stops filters: asked with the
    // filter's lock held, the two would be taken in the other order.
    return Filter()->ReconnectPin(this, &wanted);
}

// Hands out a newly allocated copy, which the caller frees with DeleteMediaType.
HRESULT STDMETHODCALLTYPE CaptureStream::GetFormat(AM_MEDIA_TYPE** type)
{
    CheckPointer(type, E_POINTER);
    *type = CreateMediaType(&m_format);
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CaptureStream::GetNumberOfCapabilities(int* count, int* size)
{
    CheckPointer(count, E_POINTER);
    CheckPointer(size, E_POINTER);
    *count = CapabilityCount();
    *size = CapabilitySize();
    return S_OK;
}

// An index past the end is S_FALSE with a null type, while a negative one is an error. On success
// the caller owns the returned type, and caps must have room for CapabilitySize bytes.
HRESULT STDMETHODCALLTYPE CaptureStream::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps)
{
    CheckPointer(type, E_POINTER);
    CheckPointer(caps, E_POINTER);
    *type = nullptr;
    if (index < 0)
        return E_INVALIDARG;
    if (index >= CapabilityCount())
        return S_FALSE;
    CMediaType found;
    HRESULT hr = Capability(index, found, caps);
    if (FAILED(hr))
        return hr;
    *type = CreateMediaType(&found);
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CaptureStream::GetNumDropped(long* dropped)
{
    CheckPointer(dropped, E_POINTER);
    std::lock_guard<std::mutex> guard(m_countLock);
    *dropped = m_dropped;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureStream::GetNumNotDropped(long* notDropped)
{
    CheckPointer(notDropped, E_POINTER);
    std::lock_guard<std::mutex> guard(m_countLock);
    *notDropped = m_notDropped;
    return S_OK;
}

// Copies the smaller of the caller's room and the stored numbers: with size 100 and 3 stored
// drops, 3 are copied and *copied is 3. The caller's array must hold `size` entries.
HRESULT STDMETHODCALLTYPE CaptureStream::GetDroppedInfo(long size, long* frames, long* copied)
{
    CheckPointer(frames, E_POINTER);
    CheckPointer(copied, E_POINTER);
    if (size <= 0)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_countLock);
    long count = std::min<long>(size, static_cast<long>(m_droppedFrames.size()));
    std::copy_n(m_droppedFrames.begin(), count, frames);
    *copied = count;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureStream::GetAverageFrameSize(long* averageSize)
{
    CheckPointer(averageSize, E_POINTER);
    // Both figures are read under one lock so they belong together. 10,000 bytes over 3 frames
    // give 3333, and no frames give 0 instead of a division by zero.
    std::lock_guard<std::mutex> guard(m_countLock);
    *averageSize = m_notDropped ? static_cast<long>(m_bytesDelivered / m_notDropped) : 0;
    return S_OK;
}

HRESULT CaptureStream::CheckMediaType(const CMediaType* type)
{
    return type && Accepts(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Offers the current format alone, so a connection starts from whatever SetFormat, ChangeFormat or
// an earlier connection left in m_format.
HRESULT CaptureStream::GetMediaType(int position, CMediaType* type)
{
    CheckPointer(type, E_POINTER);
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(m_format);
}

HRESULT CaptureStream::SetMediaType(const CMediaType* type)
{
    HRESULT hr = CSourceStream::SetMediaType(type);
    // Keeps m_format equal to the type of the connection; DecideBufferSize reads it to size the
    // buffers.
    if (SUCCEEDED(hr))
        m_format = *type;
    return hr;
}

HRESULT CaptureStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // A type without a fixed sample size reports 0, so the request is raised to at least one byte.
    long size = static_cast<long>(std::max<ULONG>(m_format.GetSampleSize(), 1));
    return SetBuffers(allocator, request, 4, size);
}

// Clears the counts before the base class starts the worker thread, so that no new frame is
// counted and then wiped. Going from paused to running again does not pass here and keeps the
// counts.
HRESULT CaptureStream::Active()
{
    {
        std::lock_guard<std::mutex> guard(m_countLock);
        m_dropped = 0;
        m_notDropped = 0;
        m_droppedFrames.clear();
        m_bytesDelivered = 0;
    }
    return CSourceStream::Active();
}

// Raises the total without adding to the list, as the device gives no frame numbers. Negative
// figures are ignored.
void CaptureStream::AddDropped(long frames)
{
    std::lock_guard<std::mutex> guard(m_countLock);
    m_dropped += std::max<long>(frames, 0);
}

// Does nothing while connected, where the format belongs to the agreement with the peer.
void CaptureStream::ReplaceFormat(const CMediaType& type)
{
    if (!IsConnected())
        m_format = type;
}

// Unlike SetFormat, this stores the format before asking the peer and does not consult Accepts. If
// the peer refuses, VFW_E_CANNOT_CONNECT is returned and m_format stays at the new type.
HRESULT CaptureStream::ChangeFormat(const CMediaType& type)
{
    {
        CAutoLock lock(Filter()->pStateLock());
        if (!Filter()->IsStopped())
            return VFW_E_NOT_STOPPED;
        m_format = type;
        if (!IsConnected())
            return S_OK;
        if (m_Connected->QueryAccept(&type) != S_OK)
            return VFW_E_CANNOT_CONNECT;
    }
    // As in SetFormat: the graph takes its own lock before the filter's, so
    // the reconnection is asked for after letting go of the filter's.
    return SUCCEEDED(Filter()->ReconnectPin(this, &type)) ? S_OK : VFW_E_CANNOT_CONNECT;
}

HRESULT STDMETHODCALLTYPE CaptureStream::GetPages(CAUUID* pages)
{
    return *m_format.Type() == MEDIATYPE_Audio ? PagesOf(pages, {&CLSID_AudioFormatPage})
                                               : PagesOf(pages, {&CLSID_StreamFormatPage});
}

// The worker's loop. The inner loop handles one frame a turn until a command is waiting; the outer
// one answers it and goes on until CMD_STOP. Frame `index` is due at base + index * interval, so
// rounding does not add up from frame to frame. Every sample obtained is released once on each way
// out.
HRESULT CaptureStream::DoBufferProcessingLoop()
{
    OnThreadStartPlay();
    Command command = CMD_STOP;
    bool started = false;
    REFERENCE_TIME base = 0;
    int64_t index = 0;
    do {
        while (!CheckRequest(&command)) {
            // While paused nothing is delivered; the thread looks again every 5 ms. Clearing
            // `started` gives the next run a new base and frame numbers from 0.
            if (!Filter()->IsRunning()) {
                started = false;
                Sleep(5);
                continue;
            }
            // The floor of 10,000 units (1 ms) keeps an interval of 0 from making the catch-up
            // loop below run without end.
            REFERENCE_TIME interval = std::max<REFERENCE_TIME>(Interval(), 10000);
            REFERENCE_TIME now = Filter()->Now();
            if (!started) {
                started = true;
                // A stream time before the start is raised to 0, so the first frame is due at the
                // start and not earlier.
                base = std::max<REFERENCE_TIME>(now, 0);
                index = 0;
                OnRunStart();
            }
            REFERENCE_TIME due = DevicePaced() ? now : base + index * interval;
            if (now < due) {
                // Sleeps between 1 and 10 ms at a time so that commands are still noticed. A frame
                // 25 ms away takes sleeps of about 10, 10 and 5 ms, and one under 1 ms away still
                // sleeps 1 ms.
                Sleep(static_cast<DWORD>(std::clamp<REFERENCE_TIME>((due - now) / 10000, 1, 10)));
                continue;
            }
            // Frames whose successor is already due (beyond what the device
            // holds) could not be handed on in time.
            while (now >= due + interval + Backlog()) {
                // With an interval of 400,000, no backlog, frame 0 due at 0 and now at 1,000,000,
                // frames 0 and 1 are dropped. Frame 2, due at 800,000, is taken because its
                // successor is not due until 1,200,000.
                CountDropped(index, due);
                ++index;
                due += interval;
            }
            IMediaSample* sample = nullptr;
            // Asks without waiting: a wait for a busy downstream would stall the frame clock, so a
            // missing buffer costs this frame instead.
            if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT)) || !sample) {
                CountDropped(index, due);
                ++index;
                continue;
            }
            // A device that keeps its own pace is read when it has a frame;
            // the others take each frame at its moment on the device's
            // frame clock, which started from the graph's clock.
            REFERENCE_TIME taken = DevicePaced() ? Filter()->Now() : due;
            HRESULT hr = Take(sample, index, taken);
            ++index;
            // The number is handed back, since no frame was produced and the next one must not
            // leave a gap.
            if (hr == S_FALSE) {
                // A paced device without a frame this time round.
                sample->Release();
                --index;
                continue;
            }
            // A failure of the device ends the stream: downstream gets the end of stream first,
            // then the graph is told to abort with the error code.
            if (FAILED(hr)) {
                sample->Release();
                DeliverEndOfStream();
                Filter()->Notify(EC_ERRORABORT, hr, 0);
                return hr;
            }
            // A device that paces itself stamps the frame when it has it.
            REFERENCE_TIME stamped = 0, ends = 0;
            // If the sample carries no time, the moment read before Take remains in use.
            if (DevicePaced() && SUCCEEDED(sample->GetTime(&stamped, &ends)))
                taken = stamped;
            // A frame that stream control holds back is neither kept nor
            // dropped: the counts are those of the frames the stream let through.
            if (!PassesControl(taken)) {
                sample->Release();
                continue;
            }
            {
                // Counted before delivery, so a frame whose delivery fails is still among those
                // not dropped. The lock is let go before Deliver, which may take long.
                std::lock_guard<std::mutex> guard(m_countLock);
                ++m_notDropped;
                m_bytesDelivered += sample->GetActualDataLength();
            }
            hr = Deliver(sample);
            sample->Release();
            // A failure ends the loop, but success codes such as S_FALSE do not.
            if (FAILED(hr))
                return S_OK;
        }
        // CMD_STOP gets no reply here; it ends the loop instead. Commands other than run, pause
        // and stop are answered with an error so that the sender does not wait forever.
        if (command == CMD_RUN || command == CMD_PAUSE)
            Reply(S_OK);
        else if (command != CMD_STOP)
            Reply(static_cast<DWORD>(E_UNEXPECTED));
    } while (command != CMD_STOP);
    return S_FALSE;
}

} // namespace dshow::capture
