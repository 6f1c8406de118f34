// The Smart Tee: what comes in goes out of "Capture" on the streaming
// thread, and a copy out of "Preview" on a thread of its own, without
// times so that it shows at once; while the preview is still busy with a
// frame, further frames skip it, so the preview never holds up capture.
// Each output obeys stream control (IAMStreamControl) by the stream time
// of the frames that come in, so the capture stream can wait for its start
// while the preview runs. The "Capture" output counts the frames it passed
// on (IAMDroppedFrames); the frames lost are those the device lost since
// the capture stream started.

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/DShow/Api/CaptureInterfaces.h"
#include "Platform/DShow/Filters/FilterHelpers.h"
#include "Platform/DShow/Filters/Playback.h"
#include "Platform/DShow/Filters/StreamGate.h"

namespace dshow {
namespace {

class SmartTee;

// Threads: Passes, Copy and Counted run on the upstream streaming thread
// (the preview's Deliver on the tee's preview thread), IAMStreamControl and
// IAMDroppedFrames on the application's thread, Active under the filter
// lock; the gate has a lock of its own, and m_countLock guards the counts
// (m_passed, m_bytes, m_droppedBefore) and is let go before the device pin
// upstream is asked for its lost frames.
class TeeOutputPin final : public CBaseOutputPin, public IAMStreamControl, public IAMDroppedFrames {
public:
    TeeOutputPin(SmartTee* tee, CCritSec* lock, HRESULT* result, LPCWSTR name, bool counts);
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT BreakConnect() override;
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter*, Quality) override { return S_OK; }
    // A copy of the sample, with its times unless `untimed`; `wait` false
    // gives up at once when no buffer is free.
    HRESULT Copy(IMediaSample* sample, bool untimed, bool wait, IMediaSample** copy);
    // Whether stream control lets a frame of stream time `t` out here.
    bool Passes(REFERENCE_TIME t);
    // Counts a frame passed on.
    void Counted(long bytes);

    // IAMStreamControl
    HRESULT STDMETHODCALLTYPE StartAt(const REFERENCE_TIME* start, DWORD cookie) override
    {
        return m_gate.StartAt(start, cookie);
    }
    HRESULT STDMETHODCALLTYPE StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE GetInfo(AM_STREAM_INFO* info) override { return m_gate.GetInfo(info); }

    // IAMDroppedFrames
    HRESULT STDMETHODCALLTYPE GetNumDropped(long* dropped) override;
    HRESULT STDMETHODCALLTYPE GetNumNotDropped(long* notDropped) override;
    HRESULT STDMETHODCALLTYPE GetDroppedInfo(long size, long* frames, long* copied) override;
    HRESULT STDMETHODCALLTYPE GetAverageFrameSize(long* averageSize) override;

private:
    // The frame counts of the device pin in front of the tee.
    com::ComPtr<IAMDroppedFrames> Upstream();

    SmartTee* m_tee;
    bool m_counts;
    StreamGate m_gate;
    std::mutex m_countLock;
    long m_passed = 0;
    int64_t m_bytes = 0;
    // The device's lost frames when the first frame passed; -1 before.
    long m_droppedBefore = -1;
};

class TeeInputPin final : public CBaseInputPin {
public:
    TeeInputPin(SmartTee* tee, CCritSec* lock, HRESULT* result);
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    long BufferSize()
    {
        ALLOCATOR_PROPERTIES properties{};
        if (m_pAllocator && SUCCEEDED(m_pAllocator->GetProperties(&properties)) && properties.cbBuffer > 0)
            return properties.cbBuffer;
        return CurrentMediaType().GetSampleSize() > 0 ? static_cast<long>(CurrentMediaType().GetSampleSize())
                                                      : 1024 * 1024;
    }

private:
    SmartTee* m_tee;
};

// Threads: Receive, EndOfStream and NewSegment come on the upstream
// streaming thread and the flushes from upstream, with no receive lock; the
// capture copy goes out on that thread, the preview copy on m_thread
// (PreviewLoop). The connection calls and the state changes come on the
// application's thread under m_lock, the filter's state lock (its pins share
// it). m_mailLock guards the copy waiting for the preview (m_mail), m_busy
// and m_closing, and is let go while the preview delivers; Stop (before it
// takes m_lock) and the preview's BreakConnect wait on m_previewIdle for a
// delivery under way.
class SmartTee final : public CBaseFilter {
public:
    SmartTee() : CBaseFilter(NAME("Smart Tee"), nullptr, &m_lock, CLSID_SmartTee)
    {
        HRESULT hr = S_OK;
        m_input = new TeeInputPin(this, &m_lock, &hr);
        m_capture = new TeeOutputPin(this, &m_lock, &hr, u"Capture", true);
        m_preview = new TeeOutputPin(this, &m_lock, &hr, u"Preview", false);
        m_thread = std::thread([this] { PreviewLoop(); });
    }
    ~SmartTee() override
    {
        {
            std::lock_guard<std::mutex> guard(m_mailLock);
            m_closing = true;
            if (m_mail)
                m_mail->Release();
            m_mail = nullptr;
        }
        m_mailReady.notify_all();
        m_thread.join();
        delete m_input;
        delete m_capture;
        delete m_preview;
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        WaitForPreview();
        return CBaseFilter::Stop();
    }
    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int index) override
    {
        return index == 0 ? static_cast<CBasePin*>(m_input)
               : index == 1 ? static_cast<CBasePin*>(m_capture)
               : index == 2 ? static_cast<CBasePin*>(m_preview)
                            : nullptr;
    }

    TeeInputPin* m_input;
    TeeOutputPin* m_capture;
    TeeOutputPin* m_preview;

    // Hands a preview copy to the preview thread, unless it is busy.
    void Post(IMediaSample* sample)
    {
        std::lock_guard<std::mutex> guard(m_mailLock);
        if (m_mail || m_busy) {
            sample->Release(); // dropped: the preview is behind
            return;
        }
        m_mail = sample;
        m_mailReady.notify_all();
    }
    // Drops the copy not yet delivered.
    void DropPreview()
    {
        std::lock_guard<std::mutex> guard(m_mailLock);
        if (m_mail)
            m_mail->Release();
        m_mail = nullptr;
    }
    // The same, then waits for the delivery under way: once the tee stops or
    // its preview is disconnected the filter downstream may go, and no
    // delivery may still be inside it.
    void WaitForPreview()
    {
        DropPreview();
        std::unique_lock<std::mutex> lock(m_mailLock);
        if (std::this_thread::get_id() != m_thread.get_id())
            m_previewIdle.wait(lock, [&] { return !m_busy; });
    }

private:
    void PreviewLoop()
    {
        std::unique_lock<std::mutex> lock(m_mailLock);
        while (true) {
            m_mailReady.wait(lock, [&] { return m_closing || m_mail; });
            if (m_closing)
                return;
            IMediaSample* sample = m_mail;
            m_mail = nullptr;
            m_busy = true;
            lock.unlock();
            m_preview->Deliver(sample);
            sample->Release();
            lock.lock();
            m_busy = false;
            m_previewIdle.notify_all();
        }
    }

    CCritSec m_lock{LockRank::FilterState, "smart tee state"};
    std::thread m_thread;
    std::mutex m_mailLock;
    std::condition_variable m_mailReady;
    std::condition_variable m_previewIdle;
    IMediaSample* m_mail = nullptr;
    bool m_busy = false;
    bool m_closing = false;
};

TeeOutputPin::TeeOutputPin(SmartTee* tee, CCritSec* lock, HRESULT* result, LPCWSTR name, bool counts)
    : CBaseOutputPin(NAME("Smart Tee output"), tee, lock, result, name), m_tee(tee), m_counts(counts)
{
}

HRESULT STDMETHODCALLTYPE TeeOutputPin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IAMStreamControl)
        return GetInterface(static_cast<IAMStreamControl*>(this), object);
    if (riid == IID_IAMDroppedFrames && m_counts)
        return GetInterface(static_cast<IAMDroppedFrames*>(this), object);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
}

HRESULT TeeOutputPin::BreakConnect()
{
    if (this == m_tee->m_preview)
        m_tee->WaitForPreview();
    return CBaseOutputPin::BreakConnect();
}

HRESULT TeeOutputPin::Active()
{
    {
        std::lock_guard<std::mutex> guard(m_countLock);
        m_passed = 0;
        m_bytes = 0;
        m_droppedBefore = -1;
    }
    return CBaseOutputPin::Active();
}

HRESULT STDMETHODCALLTYPE TeeOutputPin::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie)
{
    CRefTime now;
    if (!stop && FAILED(m_tee->StreamTime(now)))
        now = CRefTime();
    return m_gate.StopAt(stop, sendExtra, cookie, now);
}

bool TeeOutputPin::Passes(REFERENCE_TIME t)
{
    if (!m_gate.PassesAndNotify(t, m_tee, static_cast<IPin*>(this)))
        return false;
    if (m_counts) {
        long before = -1;
        {
            std::lock_guard<std::mutex> guard(m_countLock);
            before = m_droppedBefore;
        }
        if (before < 0) {
            long dropped = 0;
            com::ComPtr<IAMDroppedFrames> upstream = Upstream();
            if (upstream)
                upstream->GetNumDropped(&dropped);
            std::lock_guard<std::mutex> guard(m_countLock);
            m_droppedBefore = dropped;
        }
    }
    return true;
}

void TeeOutputPin::Counted(long bytes)
{
    std::lock_guard<std::mutex> guard(m_countLock);
    ++m_passed;
    m_bytes += bytes;
}

com::ComPtr<IAMDroppedFrames> TeeOutputPin::Upstream()
{
    com::ComPtr<IAMDroppedFrames> counts;
    IPin* source = m_tee->m_input->GetConnected();
    if (source)
        counts.QueryFrom(source, IID_IAMDroppedFrames);
    return counts;
}

HRESULT STDMETHODCALLTYPE TeeOutputPin::GetNumDropped(long* dropped)
{
    CheckPointer(dropped, E_POINTER);
    *dropped = 0;
    long before = -1;
    {
        std::lock_guard<std::mutex> guard(m_countLock);
        before = m_droppedBefore;
    }
    com::ComPtr<IAMDroppedFrames> upstream = Upstream();
    long all = 0;
    if (before >= 0 && upstream && SUCCEEDED(upstream->GetNumDropped(&all)))
        *dropped = std::max<long>(all - before, 0);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TeeOutputPin::GetNumNotDropped(long* notDropped)
{
    CheckPointer(notDropped, E_POINTER);
    std::lock_guard<std::mutex> guard(m_countLock);
    *notDropped = m_passed;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TeeOutputPin::GetDroppedInfo(long size, long* frames, long* copied)
{
    CheckPointer(frames, E_POINTER);
    CheckPointer(copied, E_POINTER);
    *copied = 0;
    if (size <= 0)
        return E_INVALIDARG;
    long before = -1;
    {
        std::lock_guard<std::mutex> guard(m_countLock);
        before = m_droppedBefore;
    }
    com::ComPtr<IAMDroppedFrames> upstream = Upstream();
    if (before < 0 || !upstream)
        return S_OK;
    // The device's list without the frames it lost before the capture stream started.
    std::vector<long> all(static_cast<size_t>(before + size));
    long listed = 0;
    HRESULT hr = upstream->GetDroppedInfo(static_cast<long>(all.size()), all.data(), &listed);
    if (FAILED(hr))
        return hr;
    for (long i = before; i < listed; ++i)
        frames[(*copied)++] = all[static_cast<size_t>(i)];
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TeeOutputPin::GetAverageFrameSize(long* averageSize)
{
    CheckPointer(averageSize, E_POINTER);
    std::lock_guard<std::mutex> guard(m_countLock);
    *averageSize = m_passed ? static_cast<long>(m_bytes / m_passed) : 0;
    return S_OK;
}

HRESULT TeeOutputPin::CheckMediaType(const CMediaType* type)
{
    if (!m_tee->m_input->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return *type == m_tee->m_input->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TeeOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (!m_tee->m_input->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = m_tee->m_input->CurrentMediaType();
    return S_OK;
}

HRESULT TeeOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return SetBuffers(allocator, request, 2, m_tee->m_input->BufferSize());
}

HRESULT TeeOutputPin::Copy(IMediaSample* sample, bool untimed, bool wait, IMediaSample** copy)
{
    *copy = nullptr;
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    IMediaSample* out = nullptr;
    HRESULT hr = m_pAllocator->GetBuffer(&out, nullptr, nullptr, wait ? 0 : AM_GBF_NOWAIT);
    if (FAILED(hr))
        return hr;
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    sample->GetPointer(&from);
    out->GetPointer(&to);
    long length = std::min<long>(sample->GetActualDataLength(), out->GetSize());
    std::memcpy(to, from, static_cast<size_t>(length));
    out->SetActualDataLength(length);
    REFERENCE_TIME start = 0, stop = 0;
    if (!untimed && SUCCEEDED(sample->GetTime(&start, &stop)))
        out->SetTime(&start, &stop);
    out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
    out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    out->SetPreroll(!untimed && sample->IsPreroll() == S_OK);
    *copy = out;
    return S_OK;
}

TeeInputPin::TeeInputPin(SmartTee* tee, CCritSec* lock, HRESULT* result)
    : CBaseInputPin(NAME("Smart Tee input"), tee, lock, result, u"Input"), m_tee(tee)
{
}

HRESULT STDMETHODCALLTYPE TeeInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    // Stream control goes by the frame's stream time, or, for a frame
    // without times, by the stream time now.
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop))) {
        CRefTime now;
        start = SUCCEEDED(m_tee->StreamTime(now)) ? static_cast<REFERENCE_TIME>(now) : 0;
    }
    if (m_tee->m_preview->IsConnected() && m_tee->m_preview->Passes(start)) {
        IMediaSample* copy = nullptr;
        if (SUCCEEDED(m_tee->m_preview->Copy(sample, true, false, &copy)))
            m_tee->Post(copy);
    }
    if (!m_tee->m_capture->IsConnected() || !m_tee->m_capture->Passes(start))
        return S_OK;
    IMediaSample* copy = nullptr;
    hr = m_tee->m_capture->Copy(sample, false, true, &copy);
    if (FAILED(hr))
        return hr;
    m_tee->m_capture->Counted(copy->GetActualDataLength());
    hr = m_tee->m_capture->Deliver(copy);
    copy->Release();
    return hr;
}

HRESULT STDMETHODCALLTYPE TeeInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    ForConnected({m_tee->m_capture, m_tee->m_preview}, [&](TeeOutputPin* pin) { pin->DeliverEndOfStream(); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TeeInputPin::BeginFlush()
{
    HRESULT hr = CBaseInputPin::BeginFlush();
    m_tee->DropPreview();
    ForConnected({m_tee->m_capture, m_tee->m_preview}, [&](TeeOutputPin* pin) { pin->DeliverBeginFlush(); });
    return hr;
}

HRESULT STDMETHODCALLTYPE TeeInputPin::EndFlush()
{
    ForConnected({m_tee->m_capture, m_tee->m_preview}, [&](TeeOutputPin* pin) { pin->DeliverEndFlush(); });
    return CBaseInputPin::EndFlush();
}

HRESULT STDMETHODCALLTYPE TeeInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBaseInputPin::NewSegment(start, stop, rate);
    ForConnected({m_tee->m_capture, m_tee->m_preview}, [&](TeeOutputPin* pin) { pin->DeliverNewSegment(start, stop, rate); });
    return S_OK;
}

} // namespace

HRESULT CreateSmartTee(REFIID riid, void** object) { return CreateSystemObject<SmartTee>(riid, object); }

} // namespace dshow
