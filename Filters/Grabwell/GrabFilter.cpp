/*
 * Ends a branch of the graph and keeps its samples for a program to fetch by time, as copied bytes
 * or as the samples themselves. The pin's queue has one entry, passed between threads by two
 * semaphores: Receive waits for the free slot, stores a sample and signals the filled one, and a
 * reader takes it and frees the slot again. A null entry is a marker, used for the end of the
 * stream, flushes and stops. Choose matches samples to a requested time; the audio pin takes them
 * in order and fills gaps with silence. m_queueLock guards the entry and its indices.
 */
#include "Filters/Grabwell/GrabFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Filters/Common/PluginClasses.h"
#include "Platform/Win/Kernel/System.h"

namespace {

// These waits are in milliseconds. This one is both the default for a reader and the upper limit
// of the environment setting.
constexpr DWORD kFrameWait = 16000;
// How long Receive may hold the upstream thread while no reader frees the slot.
constexpr DWORD kDeliveryWait = 50000;
constexpr DWORD kDropWait = 100;
// PeekHead waits in slices of this length, so that it notices the end of the stream during a long
// wait.
constexpr DWORD kSlice = 100;
constexpr DWORD kDefaultSilence = 6000;
// The longest a stop waits for a delivery caught between taking the slot and
// filling it, in slices between which the slot is emptied again.
constexpr DWORD kSettleWait = 200;
// With kSettleWait this makes at most 20 attempts.
constexpr DWORD kSettleSlice = 10;

} // namespace

// Accepts a whole decimal number from 1 to 16000 and otherwise falls back to kFrameWait: "250"
// gives 250, while "0", "250ms" and "20000" all give 16000.
DWORD GrabWaitSetting()
{
    char text[32] = {};
    const DWORD length = GetEnvironmentVariableA(kGrabWaitVariable, text, sizeof text);
    // Zero means unset or empty. For a value that does not fit, the call returns the size it
    // needs, which is caught here before the buffer is used.
    if (length == 0 || length >= sizeof text)
        return kFrameWait;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end || value == 0 || value > kFrameWait)
        return kFrameWait;
    return static_cast<DWORD>(value);
}

CGrabInputPin::CGrabInputPin(CGrabFilter* filter, CCritSec* filterLock, HRESULT* result)
    : CRenderedInputPin(NAME("Grab input pin"), filter, filterLock, result, u"Input"), m_grab(filter),
      m_frameWait(GrabWaitSetting()), m_freeSlot(CreateSemaphoreA(nullptr, 1, 1, nullptr)),
      m_filledSlot(CreateSemaphoreA(nullptr, 0, 1, nullptr))
{
    // A constructor cannot return a failure, so it goes out through result; the destructor copes
    // with a handle that was not created.
    if (!m_freeSlot || !m_filledSlot)
        *result = E_OUTOFMEMORY;
}

CGrabInputPin::~CGrabInputPin()
{
    // The queue owns a reference to a sample left in it.
    for (IMediaSample*& entry : m_queue)
        if (entry) {
            entry->Release();
            entry = nullptr;
        }
    if (m_freeSlot)
        CloseHandle(m_freeSlot);
    if (m_filledSlot)
        CloseHandle(m_filledSlot);
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IKLFrameGrab)
        return GetInterface(static_cast<IKLFrameGrab*>(this), object);
    if (riid == IID_IKLUnblock)
        return GetInterface(static_cast<IKLUnblock*>(this), object);
    if (riid == IID_IKLGrabQueue)
        return GetInterface(static_cast<IKLGrabQueue*>(this), object);
    return CRenderedInputPin::NonDelegatingQueryInterface(riid, object);
}

HRESULT CGrabInputPin::CheckMediaType(const CMediaType* type)
{
    const GUID& major = m_grab->AcceptedMajor();
    const GUID& sub = m_grab->AcceptedSub();
    // GUID_NULL accepts every type at this point, before the subtype and the type stored by
    // SetMediaType are looked at.
    if (major == GUID_NULL)
        return S_OK;
    if (*type->Type() != major)
        return E_FAIL;
    if (sub == GUID_NULL)
        return S_OK;
    if (*type->Subtype() != sub)
        return E_FAIL;
    CAutoLock lock(&m_pinLock);
    if (!m_typeSet)
        return S_OK;
    if (*type->FormatType() != m_requested.formattype || type->FormatLength() != m_requested.FormatLength())
        return E_FAIL;
    // The format blocks must match byte for byte; two empty ones match without a comparison.
    if (type->FormatLength() && std::memcmp(type->Format(), m_requested.Format(), type->FormatLength()) != 0)
        return E_FAIL;
    return S_OK;
}

HRESULT CGrabInputPin::GetMediaType(int position, CMediaType* type)
{
    CAutoLock lock(&m_pinLock);
    // Once a type has been requested it is the only one offered, at position 0.
    if (!m_typeSet)
        return CRenderedInputPin::GetMediaType(position, type);
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(m_requested);
}

HRESULT CGrabInputPin::Active()
{
    // A new run starts empty: nothing of the last one (a sample or its end
    // marker) may pass for the first frame of this one.
    Drain(1, 0, false);
    {
        CAutoLock lock(&m_pinLock);
        // Set before the base class becomes active, since Receive discards a sample that comes
        // while this is false.
        m_active = true;
        m_endOfStream = false;
    }
    return CRenderedInputPin::Active();
}

HRESULT CGrabInputPin::Inactive()
{
    {
        CAutoLock lock(&m_pinLock);
        // Cleared before the queue is emptied, so that a delivery waiting for the slot sees the
        // end of the run when it wakes and does not fill it again.
        m_active = false;
    }
    EmptyAfterRun();
    return CRenderedInputPin::Inactive();
}

void CGrabInputPin::EmptyAfterRun()
{
    // A marker that gets into the one slot proves the queue empty: a delivery
    // that takes the slot after it sees the run over and gives the slot
    // back. Whatever fills the slot first (a sample nobody took, the
    // end-of-stream marker, or a delivery that took the slot before the run
    // ended) is taken off before the marker goes in, so a stop waits only
    // for a delivery caught between taking the slot and filling it.
    for (DWORD waited = 0; waited < kSettleWait; waited += kSettleSlice) {
        Drain(1, 0, false);
        if (PutMarker(kSettleSlice)) {
            // The marker holds the only slot, and taking it out again leaves the slot free.
            Drain(1, kSettleWait, true);
            return;
        }
    }
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::BeginFlush()
{
    // If the slot is free, the marker wakes a reader waiting for a sample; if it is taken, this
    // gives up after a millisecond.
    PutMarker(1);
    // Two entries, because removing the first can let a waiting Receive put in another.
    Drain(2, 10, false);
    return CRenderedInputPin::BeginFlush();
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::EndFlush()
{
    PutMarker(1);
    Drain(2, 10, false);
    return CRenderedInputPin::EndFlush();
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::EndOfStream()
{
    // Raised before the marker goes in, so that a reader woken by the marker already sees why no
    // sample came.
    m_endOfStream = true;
    HRESULT hr;
    {
        CAutoLock pin(&m_pinLock);
        CAutoLock stream(&m_streamLock);
        hr = CRenderedInputPin::EndOfStream();
        // Does not wait, as both locks are held here. If a sample still fills the slot no marker
        // is queued, and the flag alone tells later readers that the stream has ended.
        PutMarker(0);
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CAutoLock pin(&m_pinLock);
    CAutoLock stream(&m_streamLock);
    // Sample stamps count from the start of the segment, so Choose adds this to them.
    m_segmentStart = start;
    return CRenderedInputPin::NewSegment(start, stop, rate);
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CRenderedInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    {
        // A sample that comes outside a run is accepted and dropped.
        CAutoLock lock(&m_pinLock);
        if (!m_active)
            return S_OK;
    }
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT stamped = sample->GetTime(&start, &stop);
    // This reference is for the queue; each path below that does not queue the sample releases it.
    sample->AddRef();
    // Holds back the streaming thread until a reader frees the slot, which keeps the graph at the
    // reader's pace. When the time runs out the sample is discarded.
    if (WaitForSingleObject(m_freeSlot, kDeliveryWait) != WAIT_OBJECT_0) {
        sample->Release();
        return stamped;
    }
    if (!m_active) {
        // Stopped while this waited for the slot: the sample belongs to a
        // run that is over.
        ReleaseSemaphore(m_freeSlot, 1, nullptr);
        sample->Release();
        return stamped;
    }
    {
        CAutoLock lock(&m_queueLock);
        // The remainder by 1 is always 0, the single entry. The indices themselves keep counting,
        // and their difference is the number queued.
        m_queue[m_writeIndex % 1] = sample;
        ++m_writeIndex;
    }
    // Signalled after the entry is stored, so that a woken reader finds it there.
    ReleaseSemaphore(m_filledSlot, 1, nullptr);
    return stamped;
}

// Queues a null entry through the same handover as a sample. Returns false, with nothing queued,
// if the slot stays taken for the whole wait.
bool CGrabInputPin::PutMarker(DWORD milliseconds)
{
    if (WaitForSingleObject(m_freeSlot, milliseconds) != WAIT_OBJECT_0)
        return false;
    {
        CAutoLock lock(&m_queueLock);
        m_queue[m_writeIndex % 1] = nullptr;
        ++m_writeIndex;
    }
    ReleaseSemaphore(m_filledSlot, 1, nullptr);
    return true;
}

// Removes up to count entries, waiting up to the given time for each and not for all together. A
// marker counts as an entry, unless stopAtMarker makes it end the drain.
void CGrabInputPin::Drain(int count, DWORD milliseconds, bool stopAtMarker)
{
    for (int released = 0; released < count;) {
        if (WaitForSingleObject(m_filledSlot, milliseconds) != WAIT_OBJECT_0)
            return;
        IMediaSample* entry = PopAcquired();
        if (entry) {
            entry->Release();
            ++released;
        } else if (stopAtMarker) {
            return;
        } else {
            ++released;
        }
    }
}

// Returns the head with a reference added for the caller and leaves it queued. Null means either a
// marker or that nothing came in time; entryFound tells the two apart.
IMediaSample* CGrabInputPin::PeekHead(DWORD milliseconds, bool* entryFound)
{
    if (entryFound)
        *entryFound = false;
    auto peek = [this, entryFound]() {
        if (entryFound)
            *entryFound = true;
        IMediaSample* entry = nullptr;
        {
            CAutoLock lock(&m_queueLock);
            entry = m_queue[m_readIndex % 1];
            if (entry)
                entry->AddRef();
        }
        // Gives back the signal taken by the wait, so that the entry can still be claimed by
        // TakeHead or another reader.
        ReleaseSemaphore(m_filledSlot, 1, nullptr);
        return entry;
    };
    // Even an unlimited request ends after 30 seconds, and a zero one still waits a millisecond.
    if (milliseconds == INFINITE)
        milliseconds = 30000;
    if (milliseconds == 0)
        milliseconds = 1;
    if (WaitForSingleObject(m_filledSlot, 0) == WAIT_OBJECT_0)
        return peek();
    LONG remaining = static_cast<LONG>(milliseconds);
    while (remaining > 0) {
        DWORD slice = std::min<DWORD>(static_cast<DWORD>(remaining), kSlice);
        // After the end of the stream one last wait of a millisecond catches an entry still being
        // stored, and the loop then ends.
        if (m_endOfStream && m_active) {
            remaining = 1;
            slice = 1;
        }
        if (WaitForSingleObject(m_filledSlot, slice) == WAIT_OBJECT_0)
            return peek();
        remaining -= static_cast<LONG>(slice);
    }
    return nullptr;
}

// The caller must already have taken the filled signal. The queue's reference passes to the
// caller, and freeing the slot lets a waiting delivery go on.
IMediaSample* CGrabInputPin::PopAcquired()
{
    IMediaSample* entry = nullptr;
    {
        CAutoLock lock(&m_queueLock);
        entry = m_queue[m_readIndex % 1];
        m_queue[m_readIndex % 1] = nullptr;
        ++m_readIndex;
    }
    ReleaseSemaphore(m_freeSlot, 1, nullptr);
    return entry;
}

IMediaSample* CGrabInputPin::TakeHead()
{
    // Has no time limit, so callers come here after PeekHead has found an entry.
    WaitForSingleObject(m_filledSlot, INFINITE);
    return PopAcquired();
}

// Drops samples that end at or before the wanted time and returns the first that ends later. With
// 100 wanted and samples 40 long, 40 to 80 is dropped and 80 to 120 returned. A head at 120 to 160
// is also taken, as it starts within one duration; one at 160 to 200 lies too far ahead and stays
// queued.
HRESULT CGrabInputPin::Choose(REFERENCE_TIME* time, REFERENCE_TIME* endTime, bool forFrame, IMediaSample** chosen)
{
    *chosen = nullptr;
    const REFERENCE_TIME wanted = *time;
    for (;;) {
        // A marker at the head also comes back as null and is not removed by this.
        IMediaSample* head = PeekHead(m_frameWait);
        // Nothing more after the stream's end: the stream has run out of
        // samples, which the caller may tell from a failure.
        if (!head)
            return m_endOfStream ? VFW_E_SAMPLE_REJECTED_EOS : E_FAIL;
        REFERENCE_TIME start = 0, stop = 0;
        if (FAILED(head->GetTime(&start, &stop))) {
            // Unstamped: taken as it is, reported without times.
            head->Release();
            IMediaSample* taken = TakeHead();
            if (!taken)
                return E_FAIL;
            *chosen = taken;
            return S_FALSE;
        }
        head->Release();
        REFERENCE_TIME duration = stop - start;
        // The duration is computed first; both ends then move by the segment's start, to be
        // comparable with the requested time.
        start += m_segmentStart;
        stop += m_segmentStart;
        *endTime = stop;
        if (start > wanted + duration) {
            *time = start;
            // GetSample fails here but still reports the times of the head; a frame request gets
            // the head itself.
            if (!forFrame)
                return E_FAIL;
            // The head stays queued for later requests.
            IMediaSample* again = PeekHead(0);
            if (!again)
                return E_FAIL;
            *chosen = again;
            return S_OK;
        }
        IMediaSample* taken = TakeHead();
        if (!taken)
            return E_FAIL;
        if (stop > wanted) {
            *time = start;
            *chosen = taken;
            return S_OK;
        }
        // Wholly before the wanted time: let go, and the next one is examined.
        taken->Release();
    }
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::GetFrame(REFERENCE_TIME* time, REFERENCE_TIME* endTime, BYTE* buffer,
                                                  DWORD bufferSize, DWORD* bytesCopied)
{
    CheckPointer(time, E_POINTER);
    CheckPointer(endTime, E_POINTER);
    CheckPointer(buffer, E_POINTER);
    CheckPointer(bytesCopied, E_POINTER);
    IMediaSample* sample = nullptr;
    HRESULT hr = Choose(time, endTime, true, &sample);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    HRESULT got = sample->GetPointer(&data);
    if (FAILED(got) || !data) {
        sample->Release();
        return FAILED(got) ? got : E_POINTER;
    }
    // A negative length counts as empty, and a frame larger than the buffer is cut to fit;
    // bytesCopied tells how much came.
    DWORD count = std::min<DWORD>(static_cast<DWORD>(std::max<LONG>(sample->GetActualDataLength(), 0)), bufferSize);
    std::memcpy(buffer, data, count);
    *bytesCopied = count;
    sample->Release();
    // Still S_FALSE for an unstamped sample, whose times were not written.
    return hr;
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::TakeFrameSample(REFERENCE_TIME* time, REFERENCE_TIME* endTime,
                                                         IMediaSample** sample)
{
    CheckPointer(time, E_POINTER);
    CheckPointer(endTime, E_POINTER);
    CheckPointer(sample, E_POINTER);
    // On success the caller owns the reference and must release the sample, which goes back to its
    // allocator only then.
    return Choose(time, endTime, true, sample);
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::GetSample(REFERENCE_TIME* time, REFERENCE_TIME* endTime, IMediaSample** sample)
{
    CheckPointer(time, E_POINTER);
    CheckPointer(endTime, E_POINTER);
    CheckPointer(sample, E_POINTER);
    return Choose(time, endTime, false, sample);
}

// Removes whatever heads the queue; the time passed in is not used. It answers S_OK even when
// nothing came, and dropped is TRUE only for a sample that carried a time stamp.
HRESULT STDMETHODCALLTYPE CGrabInputPin::DropSample(REFERENCE_TIME, BOOL* dropped)
{
    CheckPointer(dropped, E_POINTER);
    *dropped = FALSE;
    if (WaitForSingleObject(m_filledSlot, kDropWait) != WAIT_OBJECT_0)
        return S_OK;
    IMediaSample* entry = PopAcquired();
    if (!entry)
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    *dropped = SUCCEEDED(entry->GetTime(&start, &stop));
    entry->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::DropQueuedNow(LONG* dropped)
{
    LONG queued = 0;
    {
        CAutoLock lock(&m_queueLock);
        queued = m_writeIndex - m_readIndex;
    }
    // What is queued now, not what comes while this drops.
    LONG count = 0;
    for (; queued > 0 && WaitForSingleObject(m_filledSlot, 0) == WAIT_OBJECT_0; --queued) {
        IMediaSample* entry = PopAcquired();
        // Markers are removed as well but not counted.
        if (entry) {
            entry->Release();
            ++count;
        }
    }
    if (dropped)
        *dropped = count;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::GetFormatInfo(GUID* formatType, DWORD* formatSize)
{
    CheckPointer(formatType, E_POINTER);
    CheckPointer(formatSize, E_POINTER);
    CAutoLock lock(&m_pinLock);
    // Without a connection there is no agreed format to describe.
    if (!IsConnected())
        return E_UNEXPECTED;
    *formatType = m_mt.formattype;
    *formatSize = m_mt.cbFormat;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::GetFormat(BYTE* buffer, DWORD bufferSize)
{
    CheckPointer(buffer, E_POINTER);
    CAutoLock lock(&m_pinLock);
    if (!m_mt.Format())
        return E_POINTER;
    // Copies no more than the buffer holds; GetFormatInfo gives the full size.
    std::memcpy(buffer, m_mt.Format(), std::min<DWORD>(m_mt.FormatLength(), bufferSize));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CGrabInputPin::SetMediaType(const AM_MEDIA_TYPE* type)
{
    CheckPointer(type, E_POINTER);
    CAutoLock lock(&m_pinLock);
    HRESULT hr = m_requested.Set(*type);
    if (FAILED(hr))
        return hr;
    // Set only after the copy succeeded, since CheckMediaType and GetMediaType rely on m_requested
    // from then on.
    m_typeSet = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAudioGrabInputPin::GetFrame(REFERENCE_TIME* time, REFERENCE_TIME* endTime, BYTE* buffer,
                                                       DWORD bufferSize, DWORD* bytesCopied)
{
    CheckPointer(time, E_POINTER);
    CheckPointer(endTime, E_POINTER);
    CheckPointer(buffer, E_POINTER);
    CheckPointer(bytesCopied, E_POINTER);
    // Whatever heads the queue is taken, an end-of-stream marker too.
    bool entryFound = false;
    IMediaSample* sample = nullptr;
    if (IMediaSample* head = PeekHead(m_frameWait, &entryFound))
        head->Release();
    // Removing a marker yields a null sample, which leads to the silence below.
    if (entryFound)
        sample = TakeHead();
    if (sample) {
        REFERENCE_TIME start = 0, stop = 0;
        if (SUCCEEDED(sample->GetTime(&start, &stop))) {
            *time = start;
            *endTime = stop;
        }
        LONG length = std::max<LONG>(sample->GetActualDataLength(), 0);
        // The first sample sets the length of later silence: 4000 bytes give 5024. Further samples
        // do not change it.
        if (m_silenceSize == 0)
            m_silenceSize = static_cast<DWORD>(length) + 1024;
        BYTE* data = nullptr;
        HRESULT got = sample->GetPointer(&data);
        if (FAILED(got) || !data) {
            sample->Release();
            return FAILED(got) ? got : E_POINTER;
        }
        DWORD count = std::min<DWORD>(static_cast<DWORD>(length), bufferSize);
        std::memcpy(buffer, data, count);
        *bytesCopied = count;
        sample->Release();
        return S_OK;
    }
    // Nothing came: silence, so that the program's audio keeps its pace.
    if (m_silenceSize == 0)
        m_silenceSize = kDefaultSilence;
    // The smaller size is kept, so a short buffer also shortens the silence of later calls.
    m_silenceSize = std::min(m_silenceSize, bufferSize);
    // Rounded down to a multiple of four: a size of 4098 gives 4096 bytes.
    DWORD count = m_silenceSize / 4 * 4;
    std::memset(buffer, 0, count);
    *bytesCopied = count;
    // After the end of the stream that is the sound's own end, which
    // VFW_S_NO_MORE_ITEMS tells; without it, the whole wait passed and
    // nothing is coming (the branch upstream refused or failed), which
    // S_FALSE tells the caller, so that it waits no more.
    return m_endOfStream ? VFW_S_NO_MORE_ITEMS : S_FALSE;
}

CGrabFilter::CGrabFilter(LPUNKNOWN outer, REFCLSID clsid, HRESULT* result)
    : CBaseFilter(NAME("Grab filter"), outer, &m_filterLock, clsid), m_major(GUID_NULL), m_sub(GUID_NULL)
{
    // For the other class both types stay GUID_NULL, so CheckMediaType accepts whatever is
    // offered.
    if (clsid == CLSID_VideoGrab) {
        m_major = MEDIATYPE_Video;
        m_sub = MEDIASUBTYPE_RGB24;
    } else if (clsid == CLSID_AudioGrab) {
        m_major = MEDIATYPE_Audio;
        m_sub = MEDIASUBTYPE_PCM;
    }
    if (clsid == CLSID_AudioGrab)
        m_pin = new CAudioGrabInputPin(this, &m_filterLock, result);
    else
        m_pin = new CGrabInputPin(this, &m_filterLock, result);
}

CGrabFilter::~CGrabFilter()
{
    delete m_pin;
    if (m_position)
        m_position->Release();
}

CUnknown* CGrabFilter::CreateVideo(LPUNKNOWN outer, HRESULT* result)
{
    return new CGrabFilter(outer, CLSID_VideoGrab, result);
}
CUnknown* CGrabFilter::CreateAudio(LPUNKNOWN outer, HRESULT* result)
{
    return new CGrabFilter(outer, CLSID_AudioGrab, result);
}
CUnknown* CGrabFilter::CreateQuick(LPUNKNOWN outer, HRESULT* result)
{
    return new CGrabFilter(outer, CLSID_QuickGrab, result);
}

CBasePin* CGrabFilter::GetPin(int index) { return index == 0 ? m_pin : nullptr; }

HRESULT STDMETHODCALLTYPE CGrabFilter::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    CheckPointer(object, E_POINTER);
    CAutoLock lock(&m_filterLock);
    // The filter answers with its pin's interface, so a program need not look for the pin.
    if (riid == IID_IKLFrameGrab)
        return GetInterface(static_cast<IKLFrameGrab*>(m_pin), object);
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        // Created at the first request and kept for later ones; if creation fails nothing is
        // stored and the next request tries again.
        if (!m_position) {
            IUnknown* created = nullptr;
            HRESULT hr = CreatePosPassThru(GetOwner(), FALSE, m_pin, &created);
            if (FAILED(hr)) {
                *object = nullptr;
                return hr;
            }
            m_position = created;
        }
        return m_position->QueryInterface(riid, object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}
