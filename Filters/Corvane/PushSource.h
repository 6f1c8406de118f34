#pragma once
// The push source: a source filter the program pushes into. Blocks of
// bytes (DeliverData) become output samples one for one, or, for audio
// with a per-buffer byte count, are cut into samples of that count through
// a byte ring; signalled samples (Signal) are copied out as they are, and
// a null signal repeats the last one. The streaming thread stamps every
// sample. Video times run on gap-free across the push sources of one graph
// (a production feeds one stream from two of them, alternately), and the
// sources of different graphs never share a time.

#include <deque>
#include <memory>

#include "Filters/Common/ByteRing.h"
#include "Filters/Common/PluginClasses.h"
#include "Filters/Common/PluginInterfaces.h"
#include "Filters/Common/PushQueue.h"

class CQORSourceFilter;

// The start of the next video sample, shared by the push sources of one
// filter graph. A step within a unit of an NTSC rate's frame (333,666 or
// 333,667 units at 29.97 frames a second, and likewise at 23.976 and
// 59.94) counts as that frame exactly, 1001/30000 s, which no count of
// units is: the clock keeps thirds of a unit and stamps every sample at
// its frame's exact time rounded once, so that frames stamped by one
// source or the other, an hour on, still fall at their times.
//
// Threads: the worker threads of the push sources of one graph stamp their
// samples from it, each holding its own source's m_pushLock; m_lock guards
// only m_thirds and is taken last. For() keeps every graph's clock in a map
// under a mutex of its own, called as a source joins a graph (holding that
// source's m_pushLock).
class VideoClock {
public:
    REFERENCE_TIME Now();
    // The time before the step; `after` (may be null) the time after it,
    // the next sample's start.
    REFERENCE_TIME Advance(REFERENCE_TIME step, REFERENCE_TIME* after = nullptr);
    // The clock of `graph`'s push sources (a new one for no graph).
    static std::shared_ptr<VideoClock> For(IFilterGraph* graph);

private:
    // Off the ladder: guards only m_thirds, the last lock taken.
    CCritSec m_lock;
    // The time in thirds of a unit.
    REFERENCE_TIME m_thirds = 0;
};

// Threads: FillBuffer and Deliver run on the pin's own worker thread, the
// connection calls, DecideBufferSize, Active and Inactive on the
// application's thread under the filter's state lock; the worker takes only
// the filter's m_pushLock (FillBuffer while it copies and stamps a sample,
// Deliver once the sample has gone downstream), the application's thread
// takes it after the state lock. m_held and m_byteTotal are the worker's
// (Inactive lets m_held go once the worker has stopped), and m_mode is set
// by DecideBufferSize before the worker starts.
class CQORSourceStream : public CSourceStream {
public:
    CQORSourceStream(HRESULT* result, CQORSourceFilter* filter);
    ~CQORSourceStream() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    // Once a queued sample has gone downstream, the queue's waiters hear
    // of it.
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter*, Quality) override { return S_OK; }

private:
    HRESULT FillFromRing(IMediaSample* sample);
    HRESULT FillFromHandOver(IMediaSample* sample);
    // A signalled sample copied out, held for repeats, and stamped.
    HRESULT FillFromSignalled(IMediaSample* signalled, IMediaSample* sample);
    // With m_pushLock held: the head of the signal queue copied out.
    HRESULT FillFromQueue(IMediaSample* sample);
    // Time and media time by the connection's format, for `length` bytes.
    HRESULT StampByFormat(IMediaSample* sample, LONG length);
    // Time and media time by the frame-duration mode (signalled samples).
    HRESULT StampByMode(IMediaSample* sample);

    CQORSourceFilter* m_owner;
    LONGLONG m_byteTotal = 0;
    IMediaSample* m_held = nullptr;
    // 0 uncompressed video, 1 audio, 2 DV 576 lines, 3 DV 29.97, 4 other DV.
    int m_mode = 0;
};

// Threads: IKLPushSource and IKLPushQueue come on the program's thread that
// pushes, Stop, JoinFilterGraph and the connections on the application's
// thread, and the pin's worker takes what is pushed. m_pushLock guards the
// type (m_type, m_typeSet, m_bytesPerBuffer, m_ring, m_bufferSize), the
// hand-over (m_block, m_blockLength, m_signal, m_handOverResult,
// m_endOfStream), the signal queue (m_signalQueue, m_queueBuffers,
// m_queueDepth, m_queueBusy, m_queueFailure) and m_clock; a pusher lets it go
// while it waits (m_dataReady wakes the worker, m_taken and m_queueChanged
// answer the pusher). The order is the state lock, m_pushLock, then the
// clock's lock or an allocator's; Stop lets the state lock go before it
// takes m_pushLock.
class CQORSourceFilter : public CSource, public IKLPushSource, public IKLPushQueue {
public:
    CQORSourceFilter(LPUNKNOWN outer, HRESULT* result);
    ~CQORSourceFilter() override;
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    LPAMOVIESETUP_FILTER GetSetupData() override;
    // Ends the stream first, so a stopped graph's worker is never left
    // waiting for data.
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

    HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE* type, int bytesPerBuffer) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE DeliverData(BYTE* data, int length) override;
    HRESULT STDMETHODCALLTYPE Signal(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

    HRESULT STDMETHODCALLTYPE SetSignalQueue(int depth) override;
    HRESULT STDMETHODCALLTYPE DrainSignalQueue(DWORD milliseconds) override;

private:
    friend class CQORSourceStream;
    // The value of the signal that asks for a repeat of the held sample.
    static constexpr INT_PTR kRepeat = -2;

    // Hands a block or a signal to the worker and waits for it to be
    // taken; withdraws it on time-out.
    HRESULT HandOver(DWORD timeout);
    // With m_pushLock held: waits (letting the lock go meanwhile) until
    // `done` holds or the time runs out; false on time-out.
    template <typename Done>
    bool WaitForQueue(DWORD milliseconds, Done done);
    // With m_pushLock held: the queued samples released undelivered.
    void DropSignalQueue();
    // With m_pushLock held: the queue's own buffers, each of at least
    // `length` bytes, made on first need.
    HRESULT MakeQueueBuffers(LONG length);
    void FreeQueueBuffers();
    // With m_pushLock held: the failure kept for the caller, then cleared.
    HRESULT TakeQueueFailure();

    // Off the ladder: the hand-over's own lock (not the state lock), taken after that and before an allocator's.
    CCritSec m_pushLock;
    CAMEvent m_dataReady;
    CAMEvent m_taken;
    CMediaType m_type;
    bool m_typeSet = false;
    int m_bytesPerBuffer = 0;
    std::unique_ptr<CByteRing> m_ring;
    const BYTE* m_block = nullptr;
    LONG m_blockLength = 0;
    // The worker's answer to a hand-over it could not deliver (a block
    // larger than the output buffer).
    HRESULT m_handOverResult = S_OK;
    INT_PTR m_signal = 0;
    bool m_endOfStream = false;
    // The copies of the signalled samples waiting for the worker, in
    // buffers of the source's own, how many may wait, whether the worker is still sending
    // the last one it took downstream, and the first failure of one.
    std::deque<IMediaSample*> m_signalQueue;
    IMemAllocator* m_queueBuffers = nullptr;
    int m_queueDepth = 0;
    bool m_queueBusy = false;
    HRESULT m_queueFailure = S_OK;
    // Set (under m_pushLock) whenever the worker takes a queued sample or
    // comes back for the next.
    CAMEvent m_queueChanged{TRUE};
    // The negotiated output buffer size (0 before negotiation).
    LONG m_bufferSize = 0;
    std::shared_ptr<VideoClock> m_clock = VideoClock::For(nullptr);
    CQORSourceStream* m_stream = nullptr;
};
