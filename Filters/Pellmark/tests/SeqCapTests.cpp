/*
 * Drives the sequence renderer and the sequence source through two filter graphs in one process.
 * Frames pushed into the capture graph are dropped unless Trigger was called beforehand, and a
 * chosen frame crosses to the writing graph through FrameReceiver, where a sink records it. The
 * fixture's Ready brings the pair up in the order it needs: camera, receiver, writer, then both
 * graphs running. The tests check which frames pass, the times they get, and what happens on
 * oversized frames, timeouts, early stops and a missing receiver.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Filters/Common/PluginClasses.h"
#include "Filters/Common/PluginInterfaces.h"
#include "Filters/Common/testing/CaptureSink.h"
#include "Filters/Common/testing/PluginTesting.h"
#include "Filters/Pellmark/SeqCap.h"

namespace {

using namespace plugin_test;

// A row is 4 * 3 = 12 bytes, already a multiple of four, so a frame is exactly 12 * 2 = 24 bytes
// with no row padding.
constexpr LONG kWidth = 4, kHeight = 2, kFrameBytes = kWidth * 3 * kHeight;
// In units of 100 ns: about 33.37 ms a frame, or 29.97 frames a second.
constexpr REFERENCE_TIME kFrame = 333667;

// A capture graph (test source → sequence renderer) and a writing graph
// (sequence source → sink) in one process.
class SequenceCapture : public WithModules {
protected:
    SequenceCapture() : WithModules({ModulePath("Pellmark")}) {}
    void SetUp() override
    {
        WithModules::SetUp();
        m_captureGraph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
        m_writeGraph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
        m_renderer = Create<IBaseFilter>(CLSID_SeqCapRenderer, IID_IBaseFilter);
        m_giver = Query<IKLFrameGiver>(m_renderer.Get(), IID_IKLFrameGiver);
        HRESULT hr = S_OK;
        m_sourceObject = new CSeqCapSource(nullptr, &hr);
        // Querying through the owner takes the reference that keeps the object alive;
        // m_sourceObject stays valid only as long as m_source holds it.
        m_source = Query<IBaseFilter>(m_sourceObject->GetOwner(), IID_IBaseFilter);
        m_receiver = Query<FrameReceiver>(m_source.Get(), IID_FrameReceiver);
        ASSERT_TRUE(m_giver && m_receiver);
        // The capture side's buffers are larger than a frame, so an
        // oversized frame can be sent.
        m_camera = new PushSource(Rgb24Type(kWidth, kHeight, kFrame), 64);
        m_cameraFilter = Query<IBaseFilter>(static_cast<IBaseFilter*>(m_camera), IID_IBaseFilter);
        m_sink = new CaptureSink();
        m_sinkFilter = Hold(m_sink);
        ASSERT_EQ(m_captureGraph->AddFilter(m_cameraFilter.Get(), u"Camera"), S_OK);
        ASSERT_EQ(m_captureGraph->AddFilter(m_renderer.Get(), u"SequenceRenderer"), S_OK);
        ASSERT_EQ(m_writeGraph->AddFilter(m_source.Get(), u"SequenceSource"), S_OK);
        ASSERT_EQ(m_writeGraph->AddFilter(m_sinkFilter.Get(), u"Writer"), S_OK);
    }
    void TearDown() override
    {
        // Both graphs stop before any filter is released, so no stream is still running through
        // them. A graph can be null when SetUp ended early.
        for (auto* graph : {m_captureGraph.Get(), m_writeGraph.Get()})
            if (graph)
                Query<IMediaControl>(graph, IID_IMediaControl)->Stop();
        m_giver.Reset();
        m_receiver.Reset();
        m_renderer.Reset();
        m_source.Reset();
        m_cameraFilter.Reset();
        m_sinkFilter.Reset();
        m_captureGraph.Reset();
        m_writeGraph.Reset();
        WithModules::TearDown();
    }
    // An ASSERT in a helper returns from the helper only; the calling test goes on, with the
    // failure recorded.
    void ConnectCamera()
    {
        ASSERT_EQ(Connect(m_captureGraph.Get(), m_camera->Pin(), PinOf(m_renderer.Get(), 0).Get()), S_OK);
    }
    // Returns the result instead of asserting it, because one test expects this connection to
    // fail.
    HRESULT ConnectWriter()
    {
        return Connect(m_writeGraph.Get(), PinOf(m_source.Get(), 0).Get(), m_sink->Pin());
    }
    // The writing graph runs first, so that it can already take a frame when the capture graph
    // hands one over; a push to a writer that is not running fails after its wait.
    void RunBoth()
    {
        ASSERT_EQ(Query<IMediaControl>(m_writeGraph.Get(), IID_IMediaControl)->Run(), S_OK);
        ASSERT_EQ(Query<IMediaControl>(m_captureGraph.Get(), IID_IMediaControl)->Run(), S_OK);
    }
    // The camera comes before the writer because the sequence source has no type to offer until
    // the renderer is connected.
    void Ready()
    {
        ConnectCamera();
        ASSERT_EQ(m_giver->SetReceiver(m_receiver.Get()), S_OK);
        ASSERT_EQ(ConnectWriter(), S_OK);
        RunBoth();
    }
    // The value is both the fill byte and the frame's number in time: 3 gives a start of 50000000
    // + 3 * 333667 = 51001001. The 5 second offset makes a capture time that leaked into the
    // output easy to tell from the expected times, which start at 0.
    HRESULT Capture(BYTE value, LONG length = kFrameBytes)
    {
        Frame frame;
        frame.start = 50000000 + value * kFrame;
        frame.stop = frame.start + kFrame;
        frame.data.assign(static_cast<size_t>(length), value);
        return m_camera->Push(frame);
    }

    com::ComPtr<IGraphBuilder> m_captureGraph, m_writeGraph;
    com::ComPtr<IBaseFilter> m_renderer, m_source, m_cameraFilter, m_sinkFilter;
    com::ComPtr<IKLFrameGiver> m_giver;
    com::ComPtr<FrameReceiver> m_receiver;
    // These raw pointers own nothing. They reach methods that the COM interfaces lack, and are
    // valid until TearDown releases the matching filters above.
    CSeqCapSource* m_sourceObject = nullptr;
    PushSource* m_camera = nullptr;
    CaptureSink* m_sink = nullptr;
};

// Frames 3, 6 and 9 are chosen and become samples 0, 1 and 2. Their times must be renumbered from
// zero, so the second runs from 333667 to 667334 although it was captured three frames after the
// first.
TEST_F(SequenceCapture, HandsTriggeredFramesOverBackToBack)
{
    Ready();
    for (BYTE value = 1; value <= 9; ++value) {
        // Every third frame is chosen.
        if (value % 3 == 0) {
            ASSERT_EQ(m_giver->Trigger(), S_OK);
        }
        ASSERT_EQ(Capture(value), S_OK);
    }
    // Samples reach the sink on another thread, so the test waits for all three before
    // ReleaseReceiver ends the stream.
    ASSERT_TRUE(m_sink->WaitForSamples(3));
    ASSERT_EQ(m_giver->ReleaseReceiver(), S_OK);
    ASSERT_TRUE(m_sink->WaitForEnd());
    auto samples = m_sink->Samples();
    ASSERT_EQ(samples.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(samples[i].data, std::vector<BYTE>(kFrameBytes, static_cast<BYTE>(3 * (i + 1)))) << i;
        EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(i) * kFrame) << i;
        EXPECT_EQ(samples[i].stop, static_cast<REFERENCE_TIME>(i + 1) * kFrame) << i;
    }
}

// A trigger is a flag and not a count: the second call adds nothing, frame 1 uses the flag up and
// frame 2 is dropped.
TEST_F(SequenceCapture, TwoTriggersBeforeAFramePassOneFrame)
{
    Ready();
    ASSERT_EQ(m_giver->Trigger(), S_OK);
    ASSERT_EQ(m_giver->Trigger(), S_OK);
    ASSERT_EQ(Capture(1), S_OK);
    ASSERT_EQ(Capture(2), S_OK);
    ASSERT_EQ(m_giver->ReleaseReceiver(), S_OK);
    ASSERT_TRUE(m_sink->WaitForEnd());
    auto samples = m_sink->Samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].data[0], 1);
}

TEST_F(SequenceCapture, AFrameLargerThanTheOutputBufferIsRefusedAndTheStreamGoesOn)
{
    Ready();
    ASSERT_EQ(m_giver->Trigger(), S_OK);
    // These 32 bytes fit the camera's 64-byte buffers but not an output buffer made for 24. The
    // push still returns S_OK, so the capture side does not see an error and keeps streaming.
    EXPECT_EQ(Capture(1, kFrameBytes + 8), S_OK);
    ASSERT_EQ(m_giver->Trigger(), S_OK);
    ASSERT_EQ(Capture(2), S_OK);
    ASSERT_TRUE(m_sink->WaitForSamples(1));
    ASSERT_EQ(m_giver->ReleaseReceiver(), S_OK);
    ASSERT_TRUE(m_sink->WaitForEnd());
    auto samples = m_sink->Samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].data, std::vector<BYTE>(kFrameBytes, 2));
    // The refused frame took no time slot, so the next one still starts at 0.
    EXPECT_EQ(samples[0].start, 0);
}

TEST_F(SequenceCapture, AHandOverThatTimedOutIsWithdrawnAndLaterFramesFollowWithoutAGap)
{
    ConnectCamera();
    ASSERT_EQ(m_giver->SetReceiver(m_receiver.Get()), S_OK);
    ASSERT_EQ(ConnectWriter(), S_OK);
    // The writing graph is not running yet: the push is not taken.
    m_sourceObject->SetPushWait(50);
    FakeSample frame(kFrameBytes);
    frame.SetActualDataLength(kFrameBytes);
    // The receiver is called directly, past the renderer and its trigger. The shortened wait lets
    // the push give up soon.
    EXPECT_EQ(m_receiver->PushSample(&frame), E_FAIL);
    RunBoth();
    ASSERT_EQ(m_giver->Trigger(), S_OK);
    ASSERT_EQ(Capture(4), S_OK);
    ASSERT_TRUE(m_sink->WaitForSamples(1));
    ASSERT_EQ(m_giver->ReleaseReceiver(), S_OK);
    ASSERT_TRUE(m_sink->WaitForEnd());
    auto samples = m_sink->Samples();
    ASSERT_EQ(samples.size(), 1u);
    // Only frame 4 arrives, at time 0: the withdrawn frame neither turns up late nor moves the
    // timeline.
    EXPECT_EQ(samples[0].data[0], 4);
    EXPECT_EQ(samples[0].start, 0);
    // Ended by the end of stream, not by an error.
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    auto events = Query<IMediaEvent>(m_writeGraph.Get(), IID_IMediaEvent);
    // A timeout of 0 makes GetEvent fail at once when the queue is empty, which ends the loop. The
    // parameters of each event fetched must be freed.
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        EXPECT_NE(code, EC_ERRORABORT);
        events->FreeEventParams(code, p1, p2);
    }
}

// The end of the stream wakes the stream's thread while a stop, which holds
// the filter's lock, waits for that thread: the thread must never need the
// lock to see the stop. A deadlock cannot be failed from the stuck thread,
// so a watchdog ends the process with the reason.
TEST_F(SequenceCapture, AStopRightAfterTheEndOfTheStreamReturns)
{
    Ready();
    auto control = Query<IMediaControl>(m_writeGraph.Get(), IID_IMediaControl);
    std::atomic<bool> done{false};
    // The thread reads `done` by reference, so it has to be joined before this function returns.
    // It leaves with _Exit because a normal exit runs cleanup that could block on the stuck
    // threads.
    std::thread watchdog([&done] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!done) {
            std::fprintf(stderr, "a stop right after the end of the stream never returned\n");
            std::_Exit(1);
        }
    });
    // The clash depends on timing, hence many rounds. Results are collected and the loop is left
    // with break, because an ASSERT would return past the join, and destroying a joinable
    // std::thread terminates the process.
    for (int round = 0; round < 40; ++round) {
        const HRESULT run = control->Run();
        const HRESULT end = m_receiver->EndOfStream();
        const HRESULT stop = control->Stop();
        if (run != S_OK || end != S_OK || stop != S_OK) {
            ADD_FAILURE() << "round " << round << ": run " << run << ", end " << end << ", stop " << stop;
            break;
        }
    }
    done = true;
    watchdog.join();
}

// SetReceiver itself succeeds without a camera, but there is no type to pass on, so the writer's
// connection is what fails.
TEST_F(SequenceCapture, AReceiverSetBeforeTheRendererIsConnectedGetsNoType)
{
    ASSERT_EQ(m_giver->SetReceiver(m_receiver.Get()), S_OK);
    EXPECT_NE(ConnectWriter(), S_OK);
    EXPECT_EQ(m_giver->SetReceiver(nullptr), E_INVALIDARG);
    // Frames arriving with no receiver are refused.
    ASSERT_EQ(m_giver->ReleaseReceiver(), S_OK);
    // A second release with no receiver set also succeeds.
    ASSERT_EQ(m_giver->ReleaseReceiver(), S_OK);
    ConnectCamera();
    ASSERT_EQ(Query<IMediaControl>(m_captureGraph.Get(), IID_IMediaControl)->Run(), S_OK);
    EXPECT_EQ(Capture(1), E_POINTER);
}

} // namespace
