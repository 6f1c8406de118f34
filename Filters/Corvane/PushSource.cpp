/*
 * A DirectShow source filter whose single output pin delivers what the application's threads hand
 * in. Data takes one of three ways to the worker thread: through a byte ring that is cut into
 * equal audio samples, as a single block or sample whose caller waits until it is taken, or
 * through a queue of copied samples. m_pushLock guards the state both sides share; m_dataReady
 * wakes the worker, m_taken wakes a waiting caller, and m_queueChanged wakes those who watch the
 * queue. The media type has to be set before the pin is connected, as it decides whether there is
 * a ring. Where both locks are needed, the filter's state lock is taken before m_pushLock.
 */
#include "Filters/Corvane/PushSource.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "Filters/Common/Allocation.h"
#include "Filters/Common/SampleCopy.h"
#include "Filters/Common/SetupRecords.h"

namespace {

// This and the next three are in milliseconds. This one limits a single wait of the worker, which
// then looks at the ring again; the others limit how long a caller is kept.
constexpr DWORD kRingWait = 500;
constexpr DWORD kRingFullWait = 2000;
constexpr DWORD kHandOverWait = 6000;
constexpr DWORD kEndOfStreamWait = 1000;
// A repeat is delivered only while the held sample is at most this old.
constexpr REFERENCE_TIME kRepeatAge = 1200000;

bool IsDv(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Video &&
           (type.subtype == MEDIASUBTYPE_dvsd || type.subtype == MEDIASUBTYPE_dvsl ||
            type.subtype == MEDIASUBTYPE_dvhd);
}

// Null unless the block really is a complete VIDEOINFOHEADER. The result points into the type's
// own format block and is good only as long as that is unchanged.
const VIDEOINFOHEADER* VideoInfo(const CMediaType& type)
{
    if (type.formattype != FORMAT_VideoInfo || type.cbFormat < sizeof(VIDEOINFOHEADER) || !type.pbFormat)
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

const WAVEFORMATEX* WaveFormat(const CMediaType& type)
{
    // The last field, the two-byte cbSize, may be absent, so a plain 16-byte PCM format is
    // accepted. Callers must not read cbSize.
    if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < sizeof(WAVEFORMATEX) - 2 || !type.pbFormat)
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

// The audio buffer the output negotiates for a wave format.
LONG AudioBufferSize(const WAVEFORMATEX& format) { return static_cast<LONG>(format.nAvgBytesPerSec / 10 + 200); }

// A step in thirds of a unit: an NTSC rate's frame exactly, when the step
// lies within a unit of it.
REFERENCE_TIME StepThirds(REFERENCE_TIME step)
{
    // A step of 333667 is 1001001 thirds, within 3 of the exact 1001000, and becomes that; 333333
    // is 999999 thirds, matches no rate and stays as it is. Counting in thirds keeps long runs of
    // NTSC frames from drifting through rounding.
    for (const REFERENCE_TIME perSecond : {24000, 30000, 60000}) {
        const REFERENCE_TIME exact = 1001 * UNITS * 3 / perSecond;
        if (std::llabs(step * 3 - exact) <= 3)
            return exact;
    }
    return step * 3;
}

// Thirds of a unit to the nearest unit.
REFERENCE_TIME RoundedThirds(REFERENCE_TIME thirds) { return (thirds + 1) / 3; }

// The time at which byte `total` falls: 44100 bytes at 176400 a second give 2500000. A rate of
// zero gives one second instead of a division by zero.
REFERENCE_TIME ByteTime(LONGLONG total, DWORD rate)
{
    if (rate == 0)
        return 10000000;
    return static_cast<REFERENCE_TIME>(static_cast<double>(total) / rate * 10000000.0);
}

} // namespace

// ---- the video clock

REFERENCE_TIME VideoClock::Now()
{
    CAutoLock guard(&m_lock);
    return RoundedThirds(m_thirds);
}

// Moves the clock one step and reports both ends under a single lock, so filters sharing the clock
// never get the same stretch of time twice. Each stop is the next start: two steps of 333667 give
// 0 to 333667 and then 333667 to 667333.
REFERENCE_TIME VideoClock::Advance(REFERENCE_TIME step, REFERENCE_TIME* after)
{
    CAutoLock guard(&m_lock);
    const REFERENCE_TIME before = RoundedThirds(m_thirds);
    m_thirds += StepThirds(step);
    if (after != nullptr)
        *after = RoundedThirds(m_thirds);
    return before;
}

// Filters in the same graph share one clock and so one timeline. The map holds only weak
// references: the clock goes with its last filter, and a later graph at the same address starts
// from zero. Without a graph the caller gets a clock of its own.
std::shared_ptr<VideoClock> VideoClock::For(IFilterGraph* graph)
{
    if (!graph)
        return std::make_shared<VideoClock>();
    static std::mutex clocksLock;
    static std::map<IFilterGraph*, std::weak_ptr<VideoClock>> clocks;
    std::lock_guard<std::mutex> guard(clocksLock);
    // Entries of vanished clocks are cleared out on each call, so the map does not grow with the
    // graphs that come and go.
    for (auto it = clocks.begin(); it != clocks.end();)
        it = it->second.expired() ? clocks.erase(it) : std::next(it);
    std::shared_ptr<VideoClock> clock = clocks[graph].lock();
    if (!clock) {
        clock = std::make_shared<VideoClock>();
        clocks[graph] = clock;
    }
    return clock;
}

// ---- the output pin

CQORSourceStream::CQORSourceStream(HRESULT* result, CQORSourceFilter* filter)
    : CSourceStream(NAME("QOR source stream"), result, filter, u"Output"), m_owner(filter)
{
}

CQORSourceStream::~CQORSourceStream()
{
    if (m_held)
        m_held->Release();
}

// Accepts only the stored type, down to the bytes of its format block, and nothing before
// SetMediaType has been called. The sizes are compared first, so the memcmp stays inside both
// blocks.
HRESULT CQORSourceStream::CheckMediaType(const CMediaType* type)
{
    CheckPointer(type, E_POINTER);
    CAutoLock guard(&m_owner->m_pushLock);
    if (!m_owner->m_typeSet)
        return E_FAIL;
    const CMediaType& stored = m_owner->m_type;
    if (type->majortype != stored.majortype || type->subtype != stored.subtype ||
        type->formattype != stored.formattype || type->cbFormat != stored.cbFormat)
        return E_FAIL;
    if (type->cbFormat != 0 && std::memcmp(type->pbFormat, stored.pbFormat, type->cbFormat) != 0)
        return E_FAIL;
    return S_OK;
}

HRESULT CQORSourceStream::GetMediaType(int position, CMediaType* type)
{
    CheckPointer(type, E_POINTER);
    if (position < 0)
        return E_INVALIDARG;
    CAutoLock guard(&m_owner->m_pushLock);
    // Comes before the test of the position, so a pin without a type reports failure and not an
    // empty list.
    if (!m_owner->m_typeSet)
        return E_FAIL;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(m_owner->m_type);
}

// Besides the buffers this settles m_mode, from which StampByMode takes its step: 2 means 400000,
// 3 means 333666, and the rest 333333. DV is tested first because a DV type may carry a video
// header as well and would otherwise be sized from its biSizeImage.
HRESULT CQORSourceStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    CheckPointer(allocator, E_POINTER);
    CheckPointer(request, E_POINTER);
    CAutoLock state(m_owner->pStateLock());
    ALLOCATOR_PROPERTIES wanted = *request;
    const VIDEOINFOHEADER* video = VideoInfo(m_mt);
    if (IsDv(m_mt)) {
        wanted.cBuffers = 4;
        wanted.cbBuffer = 120000;
        wanted.cbAlign = 128;
        m_mode = 4;
        if (video && video->bmiHeader.biHeight == 576) {
            wanted.cbBuffer = 144000;
            m_mode = 2;
        } else if (video && video->AvgTimePerFrame >= 333601 && video->AvgTimePerFrame <= 333699) {
            m_mode = 3;
        }
    } else if (video) {
        wanted.cBuffers = 4;
        wanted.cbBuffer = static_cast<LONG>(video->bmiHeader.biSizeImage + 20);
        wanted.cbAlign = 4;
        m_mode = 0;
    } else if (const WAVEFORMATEX* wave = WaveFormat(m_mt)) {
        wanted.cBuffers = 20;
        wanted.cbBuffer = AudioBufferSize(*wave);
        m_mode = 1;
    } else {
        return E_FAIL;
    }
    HRESULT hr = plugin_allocation::SetProperties(allocator, &wanted);
    if (hr != S_OK)
        return hr;
    CAutoLock guard(&m_owner->m_pushLock);
    // Kept for the other side: DeliverData measures blocks against it, and MakeQueueBuffers sizes
    // its buffers by it.
    m_owner->m_bufferSize = wanted.cbBuffer;
    return S_OK;
}

HRESULT CQORSourceStream::Active()
{
    CAutoLock state(m_owner->pStateLock());
    return CSourceStream::Active();
}

HRESULT CQORSourceStream::Inactive()
{
    CAutoLock state(m_owner->pStateLock());
    // The base class waits here for the worker to finish. m_pushLock is taken only afterwards,
    // because the worker needs it to get out of FillBuffer, and with the worker gone nobody else
    // uses m_held.
    HRESULT hr = CSourceStream::Inactive();
    CAutoLock guard(&m_owner->m_pushLock);
    if (m_held) {
        m_held->Release();
        m_held = nullptr;
    }
    m_owner->DropSignalQueue();
    return hr;
}

// A queued sample counts as busy until the downstream filter has returned, not merely until it is
// copied. DrainSignalQueue relies on this. The lock is not held during the delivery, so callers
// can go on pushing.
HRESULT CQORSourceStream::Deliver(IMediaSample* sample)
{
    const HRESULT hr = CSourceStream::Deliver(sample);
    CAutoLock guard(&m_owner->m_pushLock);
    if (m_owner->m_queueBusy) {
        m_owner->m_queueBusy = false;
        m_owner->m_queueChanged.Set();
    }
    return hr;
}

HRESULT CQORSourceStream::StampByFormat(IMediaSample* sample, LONG length)
{
    REFERENCE_TIME start = 0, stop = 0;
    if (const VIDEOINFOHEADER* video = VideoInfo(m_mt)) {
        start = m_owner->m_clock->Advance(video->AvgTimePerFrame, &stop);
    } else if (const WAVEFORMATEX* wave = WaveFormat(m_mt)) {
        // Both ends come from the running byte total and not from the previous stop, so rounding
        // does not add up. At 8000 bytes a second, blocks of 800 give 0 to 1000000, then 1000000
        // to 2000000.
        start = ByteTime(m_byteTotal, wave->nAvgBytesPerSec);
        m_byteTotal += length;
        stop = ByteTime(m_byteTotal, wave->nAvgBytesPerSec);
    } else {
        // A block on a type without a format (DV): stamped as a signalled
        // frame would be.
        return StampByMode(sample);
    }
    sample->SetTime(&start, &stop);
    return sample->SetMediaTime(&start, &stop);
}

HRESULT CQORSourceStream::StampByMode(IMediaSample* sample)
{
    // StepThirds takes 333666 for the exact NTSC frame, so 30 such frames last 10010000; 333333 is
    // kept as it stands.
    const REFERENCE_TIME step = m_mode == 2 ? 400000 : m_mode == 3 ? 333666 : 333333;
    REFERENCE_TIME stop = 0;
    REFERENCE_TIME start = m_owner->m_clock->Advance(step, &stop);
    sample->SetTime(&start, &stop);
    return sample->SetMediaTime(&start, &stop);
}

HRESULT CQORSourceStream::FillBuffer(IMediaSample* sample)
{
    CheckPointer(sample, E_POINTER);
    // Read without the lock, which works because SetMediaType, the only place that replaces the
    // ring, refuses while the pin is connected.
    return m_owner->m_ring ? FillFromRing(sample) : FillFromHandOver(sample);
}

// Cuts one sample of m_bytesPerBuffer bytes from the ring and waits until that much is there. Once
// the stream has ended the remainder goes out: with 6408 a buffer and 1000 left, one sample of
// 1000 bytes, and the next call returns S_FALSE, on which the base class sends the end of stream
// downstream.
HRESULT CQORSourceStream::FillFromRing(IMediaSample* sample)
{
    CQORSourceFilter& f = *m_owner;
    f.m_pushLock.Lock();
    long long length = f.m_bytesPerBuffer;
    while (f.m_ring->Used() < length) {
        // The end is looked at before every wait: once the stream has
        // ended no more data comes, and the signal that told of the end
        // may already have been taken by the sample before.
        if (f.m_endOfStream) {
            // The audio left over at the end goes out as a last, shorter
            // sample; an empty ring ends the stream.
            length = std::min<long long>(f.m_ring->Used(), f.m_bytesPerBuffer);
            if (length == 0) {
                // EndOfStream waits for this event; the worker has nothing more to take.
                f.m_taken.Set();
                f.m_pushLock.Unlock();
                return S_FALSE;
            }
            break;
        }
        // The lock has to be free during the wait, or DeliverData could never write what is being
        // waited for.
        f.m_pushLock.Unlock();
        f.m_dataReady.Wait(kRingWait);
        f.m_pushLock.Lock();
    }
    BYTE* data = nullptr;
    if (sample->GetSize() < length) {
        f.m_pushLock.Unlock();
        return E_FAIL;
    }
    if (SUCCEEDED(sample->GetPointer(&data)) && data) {
        f.m_ring->Read(data, length);
        sample->SetActualDataLength(static_cast<LONG>(length));
    } else {
        sample->SetActualDataLength(0);
    }
    HRESULT hr = StampByFormat(sample, static_cast<LONG>(length));
    f.m_dataReady.Reset();
    // Wakes a DeliverData that is waiting for room in the ring.
    f.m_taken.Set();
    f.m_pushLock.Unlock();
    return hr;
}

// Called with m_pushLock held. The time is stamped after the copy, since the copy brings the
// source sample's own times with it.
HRESULT CQORSourceStream::FillFromSignalled(IMediaSample* signalled, IMediaSample* sample)
{
    HRESULT hr = sample_copy::CopySample(signalled, sample, false);
    if (SUCCEEDED(hr)) {
        if (m_held)
            m_held->Release();
        // The held sample is the output sample itself and not the caller's, so a later repeat does
        // not depend on memory the caller has let go. It keeps one output buffer in use until it
        // is replaced or the pin goes inactive. A failed copy leaves the earlier one in place.
        m_held = sample;
        m_held->AddRef();
        hr = StampByMode(sample);
    }
    return hr;
}

// Needs m_pushLock and a queue that is not empty.
HRESULT CQORSourceStream::FillFromQueue(IMediaSample* sample)
{
    CQORSourceFilter& f = *m_owner;
    IMediaSample* queued = f.m_signalQueue.front();
    f.m_signalQueue.pop_front();
    const HRESULT hr = FillFromSignalled(queued, sample);
    // Returns the buffer before anyone is told of the free place, because Signal fetches its next
    // buffer without waiting.
    queued->Release();
    // The wake-up stands for everything still to do.
    if (!f.m_signalQueue.empty() || f.m_endOfStream)
        f.m_dataReady.Set();
    // No caller is waiting for a queued sample, so the first failure is kept until a later call
    // collects it.
    if (FAILED(hr) && f.m_queueFailure == S_OK)
        f.m_queueFailure = hr;
    f.m_queueBusy = SUCCEEDED(hr);
    f.m_queueChanged.Set();
    return hr;
}

// Goes round until there is something to deliver or the stream has ended. Each round waits without
// a time limit and then works under m_pushLock, so a caller whose wait runs out cannot withdraw
// its block or sample in the middle of a copy.
HRESULT CQORSourceStream::FillFromHandOver(IMediaSample* sample)
{
    CQORSourceFilter& f = *m_owner;
    for (;;) {
        f.m_dataReady.Wait(INFINITE);
        CAutoLock guard(&f.m_pushLock);
        // Queued samples go out first, the end of the stream after them.
        while (!f.m_signalQueue.empty()) {
            // A queued sample that cannot be copied is passed over and the next one tried; its
            // failure is already noted.
            if (SUCCEEDED(FillFromQueue(sample)))
                return S_OK;
        }
        if (f.m_endOfStream) {
            f.m_taken.Set();
            return S_FALSE;
        }
        HRESULT hr = S_OK;
        const bool signalled = f.m_signal != 0;
        if (f.m_block) {
            if (f.m_blockLength > sample->GetSize()) {
                // Never copied past the sample's buffer: refused back to
                // the caller, and nothing delivered.
                f.m_handOverResult = E_INVALIDARG;
                f.m_block = nullptr;
                f.m_blockLength = 0;
                f.m_dataReady.Reset();
                f.m_taken.Set();
                continue;
            }
            BYTE* data = nullptr;
            if (SUCCEEDED(sample->GetPointer(&data)) && data) {
                std::memcpy(data, f.m_block, static_cast<size_t>(f.m_blockLength));
                sample->SetActualDataLength(f.m_blockLength);
            } else {
                sample->SetActualDataLength(0);
            }
            hr = StampByFormat(sample, f.m_blockLength);
        } else if (f.m_signal == CQORSourceFilter::kRepeat) {
            // The age runs from the held sample's start. With steps of 333333 and no other user of
            // the clock, three repeats pass, the third at 999999 + 20; the fourth, at 1333332 +
            // 20, exceeds 1200000 and is refused.
            LONGLONG heldStart = 0, heldStop = 0;
            if (!m_held || FAILED(m_held->GetMediaTime(&heldStart, &heldStop)) ||
                f.m_clock->Now() - heldStart + 20 > kRepeatAge) {
                // Acknowledged without a sample: the caller learns that
                // nothing stood in for its frame.
                f.m_handOverResult = S_FALSE;
                f.m_dataReady.Reset();
                f.m_taken.Set();
                continue;
            }
            // m_held is left alone here, so repeats of repeats still age from the original sample.
            hr = sample_copy::CopySample(m_held, sample, false);
            if (SUCCEEDED(hr))
                hr = StampByMode(sample);
        } else if (signalled) {
            hr = FillFromSignalled(reinterpret_cast<IMediaSample*>(f.m_signal), sample);
        } else {
            // A wake-up whose request was withdrawn: nothing to deliver.
            continue;
        }
        if (signalled)
            f.m_signal = 0;
        f.m_block = nullptr;
        f.m_blockLength = 0;
        f.m_dataReady.Reset();
        // From here the caller may return and free its block or sample, so nothing of it may be
        // touched afterwards.
        f.m_taken.Set();
        return hr;
    }
}

// ---- the filter

CQORSourceFilter::CQORSourceFilter(LPUNKNOWN outer, HRESULT* result)
    : CSource(NAME("QOR Source"), outer, CLSID_QORSource, result)
{
    m_taken.Set();
    m_stream = new (std::nothrow) CQORSourceStream(result, this);
    if (!m_stream && result)
        *result = E_OUTOFMEMORY;
}

CQORSourceFilter::~CQORSourceFilter()
{
    // The pin goes first, then the queued samples, and last the allocator whose buffers they
    // occupy.
    delete m_stream;
    DropSignalQueue();
    FreeQueueBuffers();
}

CUnknown* CQORSourceFilter::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    auto* filter = new (std::nothrow) CQORSourceFilter(outer, result);
    if (!filter)
        *result = E_OUTOFMEMORY;
    return filter;
}

HRESULT CQORSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IKLPushSource)
        return GetInterface(static_cast<IKLPushSource*>(this), object);
    if (riid == IID_IKLPushQueue)
        return GetInterface(static_cast<IKLPushQueue*>(this), object);
    return CSource::NonDelegatingQueryInterface(riid, object);
}

LPAMOVIESETUP_FILTER CQORSourceFilter::GetSetupData()
{
    return const_cast<LPAMOVIESETUP_FILTER>(&plugin_setup::kQORSource);
}

// The worker may be in a wait without a limit, so it has to be told of the end before the base
// class stops the pin and waits for the thread.
HRESULT CQORSourceFilter::Stop()
{
    bool running = false;
    {
        CAutoLock state(pStateLock());
        // The state lock covers only this reading and is free again during the wait in
        // EndOfStream.
        running = m_State != State_Stopped;
    }
    if (running) {
        // What is still queued is not waited for when the graph stops.
        {
            CAutoLock guard(&m_pushLock);
            // With the queue emptied here, EndOfStream does not spend its own wait on it.
            DropSignalQueue();
        }
        EndOfStream();
    }
    return CSource::Stop();
}

// Joining takes up the clock shared within the graph. On leaving, `graph` is null and the filter
// gets a private clock, which gives up its share of the old one.
HRESULT CQORSourceFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    HRESULT hr = CSource::JoinFilterGraph(graph, name);
    if (SUCCEEDED(hr)) {
        CAutoLock guard(&m_pushLock);
        m_clock = VideoClock::For(graph);
    }
    return hr;
}

// Everything that can fail is done on local copies before the lock is taken, so a refused call
// leaves the earlier type and ring untouched. Without a wave format, or with zero bytes per
// buffer, there is no ring and data is handed over block by block.
HRESULT CQORSourceFilter::SetMediaType(const AM_MEDIA_TYPE* type, int bytesPerBuffer)
{
    if (!type || bytesPerBuffer < 0)
        return E_INVALIDARG;
    if (m_stream && m_stream->IsConnected())
        return E_FAIL;
    CMediaType copy;
    if (FAILED(copy.Set(*type)))
        return E_OUTOFMEMORY;
    std::unique_ptr<CByteRing> ring;
    if (bytesPerBuffer != 0 && copy.formattype == FORMAT_WaveFormatEx) {
        // Every sample cut from the ring must fit the buffers the pin
        // negotiates for the format.
        const WAVEFORMATEX* wave = WaveFormat(copy);
        // At 176400 bytes a second the limit is 17840. A larger cut would make FillFromRing fail
        // on every sample.
        if (!wave || bytesPerBuffer > AudioBufferSize(*wave))
            return E_INVALIDARG;
        // Room for 60 whole buffers. The extra bytes also cover the one that the ring always keeps
        // free: 6408 gives 384500.
        ring = std::make_unique<CByteRing>(static_cast<long long>(bytesPerBuffer) * 60 + 20);
        if (ring->Capacity() == 0)
            return E_OUTOFMEMORY;
    }
    CAutoLock guard(&m_pushLock);
    m_type = copy;
    m_typeSet = true;
    m_bytesPerBuffer = bytesPerBuffer;
    m_ring = std::move(ring);
    return S_OK;
}

HRESULT CQORSourceFilter::GetMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_INVALIDARG;
    CAutoLock guard(&m_pushLock);
    return CopyMediaType(type, &m_type);
}

// Passes the request in m_block or m_signal to the worker and waits for it. The caller must hold
// m_pushLock exactly once: it is let go during the wait, and a second hold would shut the worker
// out until the time ran out.
HRESULT CQORSourceFilter::HandOver(DWORD timeout)
{
    m_handOverResult = S_OK;
    // Cleared before the worker is woken, or an acknowledgement left from earlier would end the
    // wait at once.
    m_taken.Reset();
    m_dataReady.Set();
    m_pushLock.Unlock();
    const bool taken = m_taken.Wait(timeout);
    m_pushLock.Lock();
    if (!taken) {
        // Withdrawn: the worker never sees this request after we return.
        m_dataReady.Reset();
        m_taken.Reset();
        m_block = nullptr;
        m_blockLength = 0;
        m_signal = 0;
        return E_FAIL;
    }
    m_signal = 0;
    // S_OK unless the worker refused the block or found nothing recent enough to repeat.
    return m_handOverResult;
}

HRESULT CQORSourceFilter::DeliverData(BYTE* data, int length)
{
    // An empty block is valid even with a null pointer.
    if (length < 0 || (!data && length > 0))
        return E_INVALIDARG;
    CAutoLock guard(&m_pushLock);
    if (m_endOfStream)
        return E_FAIL;
    if (m_ring) {
        // The ring never fills its last byte, so a block of the full capacity would wait for room
        // that cannot come.
        if (length >= m_ring->Capacity())
            return E_INVALIDARG;
        // A full ring: wait, up to 2000 ms in all, while the worker frees
        // room (a block may need more than one output buffer's worth).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRingFullWait);
        while (!m_ring->Write(data, length)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (m_endOfStream || left.count() <= 0)
                return E_FAIL;
            // Cleared while the lock is still held, so room the worker makes after this point sets
            // the event again and the wait does not miss it.
            m_taken.Reset();
            m_pushLock.Unlock();
            m_taken.Wait(static_cast<DWORD>(left.count()));
            m_pushLock.Lock();
        }
        m_dataReady.Set();
        return S_OK;
    }
    // One block, one sample: it must fit the negotiated buffer.
    if (m_bufferSize > 0 && length > m_bufferSize)
        return E_INVALIDARG;
    // Only the pointer is kept. The caller's memory is read by the worker while this call waits,
    // and HandOver clears the pointer if the wait fails.
    m_block = data;
    m_blockLength = length;
    return HandOver(kHandOverWait);
}

// Waits until done() holds or the time is up, and returns false in the second case. done() always
// runs under m_pushLock, which the caller must hold once. The lock is free during each wait, so
// other state may have changed on return. With zero milliseconds the condition is tested just
// once.
template <typename Done>
bool CQORSourceFilter::WaitForQueue(DWORD milliseconds, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        m_queueChanged.Reset();
        m_pushLock.Unlock();
        m_queueChanged.Wait(static_cast<DWORD>(left.count()));
        m_pushLock.Lock();
    }
    return true;
}

void CQORSourceFilter::DropSignalQueue()
{
    for (IMediaSample* queued : m_signalQueue)
        queued->Release();
    m_signalQueue.clear();
    // What was being delivered no longer counts either, so a waiting DrainSignalQueue can return.
    m_queueBusy = false;
    m_queueChanged.Set();
}

// Makes sure the queue's allocator has buffers of at least `length` bytes. One that is large
// enough is used again; a smaller one is replaced, so a longer sample can follow shorter ones.
HRESULT CQORSourceFilter::MakeQueueBuffers(LONG length)
{
    if (m_queueBuffers) {
        ALLOCATOR_PROPERTIES made{};
        if (SUCCEEDED(m_queueBuffers->GetProperties(&made)) && made.cbBuffer >= length)
            return S_OK;
        FreeQueueBuffers();
    }
    IMemAllocator* buffers = nullptr;
    HRESULT hr = CreateMemoryAllocator(&buffers);
    if (FAILED(hr))
        return hr;
    // Every queued sample, and one more than the queue holds: the worker
    // gives each back, under the lock, before the queue takes another.
    ALLOCATOR_PROPERTIES wanted{};
    wanted.cBuffers = m_queueDepth + 1;
    // The output buffer's size is the lower bound, so samples of varying length seldom force a new
    // allocator. An empty sample still asks for one byte.
    wanted.cbBuffer = std::max<LONG>({length, m_bufferSize, 1});
    wanted.cbAlign = 1;
    hr = plugin_allocation::SetProperties(buffers, &wanted);
    if (SUCCEEDED(hr))
        hr = buffers->Commit();
    if (FAILED(hr)) {
        buffers->Release();
        return hr;
    }
    m_queueBuffers = buffers;
    return S_OK;
}

void CQORSourceFilter::FreeQueueBuffers()
{
    if (!m_queueBuffers)
        return;
    m_queueBuffers->Decommit();
    m_queueBuffers->Release();
    m_queueBuffers = nullptr;
}

// Reading clears it, so each failure is reported to one caller only.
HRESULT CQORSourceFilter::TakeQueueFailure()
{
    const HRESULT failure = m_queueFailure;
    m_queueFailure = S_OK;
    return failure;
}

// A depth of zero turns the queue off, but only after the queued samples have gone out; if that
// takes too long, the old depth stays in force.
HRESULT CQORSourceFilter::SetSignalQueue(int depth)
{
    if (depth < 0)
        return E_INVALIDARG;
    CAutoLock guard(&m_pushLock);
    if (depth == 0 && !WaitForQueue(kHandOverWait, [this] { return m_signalQueue.empty(); }))
        return E_FAIL;
    // The number of buffers follows from the depth, so the allocator is made again at the next
    // Signal.
    if (depth != m_queueDepth)
        FreeQueueBuffers();
    m_queueDepth = depth;
    return S_OK;
}

// Returns once the queue is empty and the last sample has been delivered, with the first failure
// since the last report. If the time runs out, that failure stays noted for a later call.
HRESULT CQORSourceFilter::DrainSignalQueue(DWORD milliseconds)
{
    CAutoLock guard(&m_pushLock);
    if (!WaitForQueue(milliseconds, [this] { return m_signalQueue.empty() && !m_queueBusy; }))
        return E_FAIL;
    return TakeQueueFailure();
}

// Sends a sample, or repeats the last one when `sample` is null. With a queue the call returns as
// soon as the sample is copied; otherwise, and for repeats, it waits for the worker.
HRESULT CQORSourceFilter::Signal(IMediaSample* sample)
{
    CAutoLock guard(&m_pushLock);
    if (m_endOfStream)
        return E_FAIL;
    HRESULT failure = S_OK;
    if (m_queueDepth > 0) {
        if (sample) {
            if (!WaitForQueue(kHandOverWait,
                              [this] { return m_endOfStream || static_cast<int>(m_signalQueue.size()) < m_queueDepth; }) ||
                m_endOfStream)
                return E_FAIL;
            // The sample is copied into a buffer of the source's own, so
            // that the caller may let it go at once.
            IMediaSample* own = nullptr;
            HRESULT hr = MakeQueueBuffers(sample->GetActualDataLength());
            if (SUCCEEDED(hr))
                hr = m_queueBuffers->GetBuffer(&own, nullptr, nullptr, AM_GBF_NOWAIT);
            if (SUCCEEDED(hr)) {
                hr = sample_copy::CopySample(sample, own, false);
                if (FAILED(hr))
                    own->Release();
            }
            if (FAILED(hr))
                return hr;
            m_signalQueue.push_back(own);
            m_dataReady.Set();
            // May report the failure of an earlier sample although this one has been queued.
            return TakeQueueFailure();
        }
        // A repeat is of the last sample queued: the queue goes first.
        if (!WaitForQueue(kHandOverWait, [this] { return m_endOfStream || m_signalQueue.empty(); }) || m_endOfStream)
            return E_FAIL;
        failure = TakeQueueFailure();
    }
    // A sample's address and the repeat mark share one integer. No reference is taken, as the
    // caller keeps the sample alive until HandOver returns.
    m_signal = sample ? reinterpret_cast<INT_PTR>(sample) : kRepeat;
    const HRESULT hr = HandOver(kHandOverWait);
    // An older failure comes before the repeat's own result, since it would be lost otherwise.
    return FAILED(failure) ? failure : hr;
}

HRESULT CQORSourceFilter::EndOfStream()
{
    {
        CAutoLock guard(&m_pushLock);
        if (m_endOfStream)
            return S_OK;
        // The queued samples go out before the end.
        WaitForQueue(kHandOverWait, [this] { return m_signalQueue.empty(); });
        m_endOfStream = true;
        m_taken.Reset();
        m_dataReady.Set();
    }
    // Waited for outside the lock, which the worker needs to see the end. A second call returns
    // S_OK above without waiting.
    return m_taken.Wait(kEndOfStreamWait) ? S_OK : E_FAIL;
}
