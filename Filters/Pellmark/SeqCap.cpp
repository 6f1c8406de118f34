/*
 * Passes chosen video frames from one filter graph to another. Trigger raises an event on the
 * renderer's pin, and a Receive that sees it calls PushSample on the receiver, the role
 * CSeqCapSource plays here. PushSample posts the frame under a number and blocks while the
 * source's worker, in FillBuffer, claims it, copies it into its own sample, gives it new times and
 * files a result under the same number. The receiver has to be set before frames arrive, and the
 * source needs a type through SetMediaType before its pin can connect.
 */
#include "Filters/Pellmark/SeqCap.h"

#include <chrono>
#include <cstring>

#include "Filters/Common/Allocation.h"

// ---- the renderer

CSeqCapInputPin::CSeqCapInputPin(CSeqCapFilter* filter, CCritSec* lock, HRESULT* result)
    : CRenderedInputPin(NAME("SeqCap input"), filter, lock, result, u"Input"), m_owner(filter)
{
}

HRESULT CSeqCapInputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_INVALIDARG;
    return type->majortype == MEDIATYPE_Video ? S_OK : E_FAIL;
}

HRESULT CSeqCapInputPin::Receive(IMediaSample* sample)
{
    CAutoLock pinGuard(m_pLock);
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    // A reference of its own keeps the receiver alive through the push even if the program calls
    // ReleaseReceiver meanwhile.
    FrameReceiver* receiver = m_owner->AcquireReceiver();
    if (!receiver)
        return E_POINTER;
    SwitchToThread();
    if (m_request.Check()) {
        // With CSeqCapSource this blocks until the frame is copied, refused or timed out. The
        // result is not returned upstream, so a refused frame does not fail the capture graph.
        receiver->PushSample(sample);
        m_request.Reset();
    }
    receiver->Release();
    return S_OK;
}

HRESULT CSeqCapInputPin::EndOfStream()
{
    // Waits for a Receive under way, which holds the same lock, so the end cannot overtake a frame
    // being handed over.
    CAutoLock pinGuard(m_pLock);
    return CRenderedInputPin::EndOfStream();
}

CSeqCapFilter::CSeqCapFilter(LPUNKNOWN outer, HRESULT* result)
    : CCaptureRenderer(NAME("SeqCap filter"), outer, CLSID_SeqCapRenderer)
{
    HRESULT hr = S_OK;
    m_pin = new (std::nothrow) CSeqCapInputPin(this, &m_lock, &hr);
    if (!m_pin)
        hr = E_OUTOFMEMORY;
    if (result)
        *result = hr;
}

CSeqCapFilter::~CSeqCapFilter()
{
    if (m_receiver)
        m_receiver->Release();
}

CUnknown* CSeqCapFilter::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    auto* filter = new (std::nothrow) CSeqCapFilter(outer, result);
    if (!filter)
        *result = E_OUTOFMEMORY;
    return filter;
}

HRESULT CSeqCapFilter::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IKLFrameGiver)
        return GetInterface(static_cast<IKLFrameGiver*>(this), object);
    return CCaptureRenderer::NonDelegatingQueryInterface(riid, object);
}

FrameReceiver* CSeqCapFilter::AcquireReceiver()
{
    // The pointer is read and referenced under one lock; otherwise ReleaseReceiver could drop the
    // last reference between the two steps.
    CAutoLock guard(&m_receiverLock);
    if (m_receiver)
        m_receiver->AddRef();
    return m_receiver;
}

HRESULT CSeqCapFilter::SetReceiver(FrameReceiver* receiver)
{
    if (!receiver)
        return E_INVALIDARG;
    // The previous receiver is told of the end and let go before the new one is stored.
    ReleaseReceiver();
    receiver->AddRef();
    {
        CAutoLock guard(&m_receiverLock);
        m_receiver = receiver;
    }
    if (m_pin && m_pin->IsConnected()) {
        // The connected type goes to the new receiver; for CSeqCapSource it becomes the one type
        // its pin accepts. An unconnected pin has no type to send.
        CMediaType type = m_pin->CurrentMediaType();
        receiver->SetMediaType(&type);
    }
    return S_OK;
}

HRESULT CSeqCapFilter::ReleaseReceiver()
{
    // The pointer is taken out under the lock and the receiver called only afterwards, so its
    // EndOfStream and a last Release do not hold up AcquireReceiver on the streaming thread.
    FrameReceiver* receiver = nullptr;
    {
        CAutoLock guard(&m_receiverLock);
        receiver = m_receiver;
        m_receiver = nullptr;
    }
    if (receiver) {
        receiver->EndOfStream();
        receiver->Release();
    }
    return S_OK;
}

HRESULT CSeqCapFilter::Trigger()
{
    if (!m_pin)
        return E_FAIL;
    // An event keeps no count, so several triggers before the next frame ask for one frame only.
    // The call does not wait for it.
    static_cast<CSeqCapInputPin*>(m_pin)->m_request.Set();
    return S_OK;
}

// ---- the source

CSeqCapSourceStream::CSeqCapSourceStream(HRESULT* result, CSeqCapSource* filter)
    : CSourceStream(NAME("SeqCap source stream"), result, filter, u"Sequence Source Stream"), m_owner(filter)
{
}

HRESULT CSeqCapSourceStream::CheckMediaType(const CMediaType* type)
{
    CheckPointer(type, E_POINTER);
    CAutoLock guard(m_owner->pStateLock());
    if (!m_owner->m_typeSet)
        return E_FAIL;
    return *type == m_owner->m_type ? S_OK : E_FAIL;
}

HRESULT CSeqCapSourceStream::GetMediaType(int position, CMediaType* type)
{
    CheckPointer(type, E_POINTER);
    if (position < 0)
        return E_INVALIDARG;
    CAutoLock guard(m_owner->pStateLock());
    if (!m_owner->m_typeSet)
        return E_FAIL;
    // A single type is offered: position 0 gives it, position 1 ends the list.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(m_owner->m_type);
}

HRESULT CSeqCapSourceStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    CheckPointer(allocator, E_POINTER);
    CheckPointer(request, E_POINTER);
    if (m_mt.formattype != FORMAT_VideoInfo || !m_mt.pbFormat || m_mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return E_FAIL;
    const auto* video = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat);
    request->cBuffers = 1;
    // This size is the limit FillBuffer holds frames to: with a biSizeImage of 384 and a buffer of
    // just that size, a 385-byte frame is refused with E_INVALIDARG.
    request->cbBuffer = static_cast<LONG>(video->bmiHeader.biSizeImage);
    return plugin_allocation::SetProperties(allocator, request);
}

HRESULT CSeqCapSourceStream::FillBuffer(IMediaSample* sample)
{
    CheckPointer(sample, E_POINTER);
    CSeqCapSource& f = *m_owner;
    for (;;) {
        // Woken now and then to let a stop through even when the program
        // never ended the stream.
        if (!f.m_dataReady.Wait(100)) {
            Command command;
            // CheckRequest only peeks, so the stop stays for the worker's own loop to answer;
            // S_FALSE makes CSourceStream end the stream.
            if (CheckRequest(&command) && command == CMD_STOP)
                return S_FALSE;
            continue;
        }
        IMediaSample* pushed = nullptr;
        unsigned number = 0;
        {
            CAutoLock guard(&f.m_handOverLock);
            if (f.m_endOfStream)
                return S_FALSE;
            // Nothing pending: a hand-over withdrawn after its wait ended.
            if (!f.m_pending)
                continue;
            // m_pending carries no reference, because the pusher stays blocked while its frame is
            // posted. The claim is made under the same lock and keeps the pusher waiting until the
            // result is filed.
            pushed = f.m_pending;
            pushed->AddRef();
            number = f.m_pendingNumber;
            f.m_claimed = number;
        }
        HRESULT hr = S_OK;
        BYTE* from = nullptr;
        BYTE* to = nullptr;
        const LONG length = pushed->GetActualDataLength();
        // A negative length would become a huge size_t in memcpy, and one beyond the sample's size
        // would write past its buffer.
        if (length < 0 || length > sample->GetSize())
            hr = E_INVALIDARG;
        else if (FAILED(pushed->GetPointer(&from)) || FAILED(sample->GetPointer(&to)) || !from || !to)
            hr = E_FAIL;
        if (SUCCEEDED(hr)) {
            std::memcpy(to, from, static_cast<size_t>(length));
            sample->SetActualDataLength(length);
            REFERENCE_TIME start = 0, stop = 0;
            REFERENCE_TIME duration = 0;
            if (SUCCEEDED(pushed->GetTime(&start, &stop)))
                duration = stop - start;
            else if (m_mt.formattype == FORMAT_VideoInfo && m_mt.pbFormat)
                duration = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat)->AvgTimePerFrame;
            // Only the duration survives from the original times. With m_runningTime at 400000, a
            // frame stamped 5000000 to 5400000 goes out as 400000 to 800000, and the next one
            // starts at 800000.
            start = m_runningTime;
            stop = m_runningTime + duration;
            m_runningTime = stop;
            hr = sample->SetTime(&start, &stop);
        }
        // This reference goes before the answer is given, since the pusher may return and release
        // the sample as soon as it has it.
        pushed->Release();
        {
            CAutoLock guard(&f.m_handOverLock);
            f.m_takenNumber = number;
            f.m_takenResult = hr;
            if (f.m_pendingNumber == number)
                f.m_dataReady.Reset();
        }
        SwitchToThread();
        f.m_taken.Set();
        // A frame that could not be copied is refused to its pusher and
        // nothing is delivered; the stream goes on.
        if (FAILED(hr) && hr != E_FAIL)
            continue;
        return hr;
    }
}

CSeqCapSource::CSeqCapSource(LPUNKNOWN outer, HRESULT* result)
    : CSource(NAME("SeqCap source"), outer, CLSID_SeqCapSource, result)
{
    m_stream = new (std::nothrow) CSeqCapSourceStream(result, this);
    if (!m_stream && result)
        *result = E_OUTOFMEMORY;
}

// Deleted here, while the lock, the events and the other members that the stream reaches through
// m_owner still exist; the CSource destructor runs after they are gone.
CSeqCapSource::~CSeqCapSource() { delete m_stream; }

CUnknown* CSeqCapSource::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    auto* filter = new (std::nothrow) CSeqCapSource(outer, result);
    if (!filter)
        *result = E_OUTOFMEMORY;
    return filter;
}

HRESULT CSeqCapSource::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_FrameReceiver)
        return GetInterface(static_cast<FrameReceiver*>(this), object);
    return CSource::NonDelegatingQueryInterface(riid, object);
}

HRESULT CSeqCapSource::SetMediaType(const AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_INVALIDARG;
    CMediaType copy;
    // Copied before the lock is taken, so a failed copy leaves the earlier type in force.
    if (FAILED(copy.Set(*type)))
        return E_OUTOFMEMORY;
    CAutoLock guard(pStateLock());
    m_type = copy;
    m_typeSet = true;
    return S_OK;
}

HRESULT CSeqCapSource::PushSample(IMediaSample* sample)
{
    CheckPointer(sample, E_POINTER);
    unsigned number = 0;
    {
        CAutoLock guard(&m_handOverLock);
        if (m_endOfStream)
            return E_FAIL;
        // Zero is skipped on wrapping, because m_takenNumber starts at 0 and would look like the
        // answer to a push that nobody has taken.
        number = ++m_lastNumber;
        if (number == 0)
            number = ++m_lastNumber;
        m_pending = sample;
        m_pendingNumber = number;
        // Lowered while the lock keeps the worker from claiming the new frame, so the answer to it
        // cannot be wiped out.
        m_taken.Reset();
        m_dataReady.Set();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_wait);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Past the deadline the wait goes on in 50 ms steps, which also keeps a negative count out
        // of the cast to DWORD.
        const bool expired = left.count() <= 0;
        // Once the worker has claimed the frame it is copied at once, so
        // its answer is waited for even past the deadline.
        m_taken.Wait(expired ? 50 : static_cast<DWORD>(left.count()));
        CAutoLock guard(&m_handOverLock);
        if (m_takenNumber == number) {
            m_pending = nullptr;
            return m_takenResult;
        }
        // The worker claims under this same lock, so a frame withdrawn here cannot be claimed
        // afterwards and the caller may release it. With the default wait an unclaimed frame is
        // given up after 10 seconds.
        if (std::chrono::steady_clock::now() >= deadline && m_claimed != number) {
            m_pending = nullptr;
            m_dataReady.Reset();
            return E_FAIL;
        }
    }
}

HRESULT CSeqCapSource::EndOfStream()
{
    CAutoLock guard(&m_handOverLock);
    // Nothing clears this flag, so a source that has ended refuses later pushes with E_FAIL.
    m_endOfStream = true;
    m_dataReady.Set();
    return S_OK;
}
