#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "Filters/Common/PluginClasses.h"
#include "Filters/Common/PluginInterfaces.h"
#include "Filters/Common/PushQueue.h"
#include "Filters/Common/testing/CaptureSink.h"
#include "Filters/Common/testing/PluginTesting.h"
#include "Filters/Corvane/PushSource.h"

namespace {

using namespace plugin_test;

CMediaType DvType(LONG height, REFERENCE_TIME frame)
{
    CMediaType type = Rgb24Type(720, height, frame);
    type.SetSubtype(&MEDIASUBTYPE_dvsd);
    return type;
}

std::vector<BYTE> Pattern(size_t count, int seed)
{
    std::vector<BYTE> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + seed);
    return bytes;
}

class PushSourceGraph : public WithModules {
protected:
    PushSourceGraph() : WithModules({ModulePath("Corvane")}) {}
    void SetUp() override
    {
        WithModules::SetUp();
        m_graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
        m_source = Create<IBaseFilter>(CLSID_QORSource, IID_IBaseFilter);
        m_push = Query<IKLPushSource>(m_source.Get(), IID_IKLPushSource);
        ASSERT_TRUE(m_push);
        m_sink = new CaptureSink();
        m_sinkFilter = Hold(m_sink);
        ASSERT_EQ(m_graph->AddFilter(m_source.Get(), u"AudioSource"), S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_sinkFilter.Get(), u"Sink"), S_OK);
    }
    void TearDown() override
    {
        if (m_graph)
            Query<IMediaControl>(m_graph.Get(), IID_IMediaControl)->Stop();
        m_push.Reset();
        m_source.Reset();
        m_sinkFilter.Reset();
        m_graph.Reset();
        WithModules::TearDown();
    }
    void Start(const CMediaType& type, int bytesPerBuffer)
    {
        ASSERT_EQ(m_push->SetMediaType(&type, bytesPerBuffer), S_OK);
        ASSERT_EQ(Connect(m_graph.Get(), PinOf(m_source.Get(), 0).Get(), m_sink->Pin()), S_OK);
        ASSERT_EQ(Query<IMediaControl>(m_graph.Get(), IID_IMediaControl)->Run(), S_OK);
    }

    com::ComPtr<IGraphBuilder> m_graph;
    com::ComPtr<IBaseFilter> m_source;
    com::ComPtr<IKLPushSource> m_push;
    CaptureSink* m_sink = nullptr;
    com::ComPtr<IBaseFilter> m_sinkFilter;
};

TEST_F(PushSourceGraph, CutsAudioIntoBuffersStampedByByteCount)
{
    Start(PcmType(48000, 16, 2), 6408);
    auto audio = Pattern(2 * 6408, 3);
    // Divided unlike the output buffers.
    ASSERT_EQ(m_push->DeliverData(audio.data(), 5000), S_OK);
    ASSERT_EQ(m_push->DeliverData(audio.data() + 5000, 6408 * 2 - 5000), S_OK);
    ASSERT_TRUE(m_sink->WaitForSamples(2));
    auto samples = m_sink->Samples();
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_EQ(samples[0].stop, 333750);
    EXPECT_EQ(samples[1].start, 333750);
    EXPECT_EQ(samples[1].stop, 667500);
    EXPECT_EQ(samples[1].mediaStart, 333750);
    std::vector<BYTE> joined = samples[0].data;
    joined.insert(joined.end(), samples[1].data.begin(), samples[1].data.end());
    EXPECT_EQ(joined, audio);
}

TEST_F(PushSourceGraph, DeliversTheTrailingAudioAtTheEndOfTheStream)
{
    Start(PcmType(48000, 16, 2), 6408);
    auto audio = Pattern(6408 + 100, 5);
    ASSERT_EQ(m_push->DeliverData(audio.data(), static_cast<int>(audio.size())), S_OK);
    ASSERT_TRUE(m_sink->WaitForSamples(1));
    EXPECT_EQ(m_push->EndOfStream(), S_OK);
    ASSERT_TRUE(m_sink->WaitForEnd());
    auto samples = m_sink->Samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[1].data, std::vector<BYTE>(audio.begin() + 6408, audio.end()));
    EXPECT_EQ(samples[1].start, 333750);
    EXPECT_EQ(samples[1].stop, static_cast<REFERENCE_TIME>(6508.0 / 192000 * 10000000));
    EXPECT_EQ(m_sink->EndsOfStream(), 1);
    // Ended: a second end is fine, more data is not.
    EXPECT_EQ(m_push->EndOfStream(), S_OK);
    EXPECT_EQ(m_push->DeliverData(audio.data(), 10), E_FAIL);
    EXPECT_EQ(m_push->Signal(nullptr), E_FAIL);
}

TEST_F(PushSourceGraph, RefusesABufferCountLargerThanTheAudioBufferAndKeepsItsType)
{
    CMediaType first = PcmType(48000, 16, 2);
    ASSERT_EQ(m_push->SetMediaType(&first, 6408), S_OK);
    // A block the ring could never hold.
    std::vector<BYTE> huge(384500);
    EXPECT_EQ(m_push->DeliverData(huge.data(), 384500), E_INVALIDARG);
    // 8 kHz mono 8-bit negotiates 8000 / 10 + 200 = 1000-byte buffers.
    CMediaType slow = PcmType(8000, 8, 1);
    EXPECT_EQ(m_push->SetMediaType(&slow, 1001), E_INVALIDARG);
    EXPECT_EQ(m_push->SetMediaType(&slow, -1), E_INVALIDARG);
    EXPECT_EQ(m_push->SetMediaType(nullptr, 0), E_INVALIDARG);
    AM_MEDIA_TYPE kept{};
    ASSERT_EQ(m_push->GetMediaType(&kept), S_OK);
    EXPECT_TRUE(CMediaType(kept) == first);
    FreeMediaType(kept);
    EXPECT_EQ(m_push->SetMediaType(&slow, 1000), S_OK);
}

TEST_F(PushSourceGraph, VideoBlocksBecomeOneSampleEachAndOversizedOnesAreRefused)
{
    Start(Rgb24Type(4, 2, 400000), 0);
    for (int frame = 0; frame < 3; ++frame) {
        auto bytes = Pattern(24, frame);
        ASSERT_EQ(m_push->DeliverData(bytes.data(), 24), S_OK);
    }
    // The negotiated buffer is biSizeImage + 20 bytes.
    auto large = Pattern(24 + 21, 9);
    EXPECT_EQ(m_push->DeliverData(large.data(), static_cast<int>(large.size())), E_INVALIDARG);
    EXPECT_EQ(m_push->DeliverData(nullptr, 4), E_INVALIDARG);
    ASSERT_TRUE(m_sink->WaitForSamples(3));
    auto samples = m_sink->Samples();
    ASSERT_EQ(samples.size(), 3u);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(samples[frame].data, Pattern(24, frame));
        EXPECT_EQ(samples[frame].start, frame * 400000);
        EXPECT_EQ(samples[frame].stop, (frame + 1) * 400000);
    }
    EXPECT_EQ(m_push->EndOfStream(), S_OK);
}

// The start of frame `index` of frames lasting `units` / `perSecond` of a
// unit: the exact time rounded once to the unit.
REFERENCE_TIME ExactStart(REFERENCE_TIME index, REFERENCE_TIME units, REFERENCE_TIME perSecond)
{
    return (2 * index * units + perSecond) / (2 * perSecond);
}

struct RepeatCase {
    LONG height;
    REFERENCE_TIME frame;
    // Each sample lasts units / perSecond of a 100 ns unit.
    REFERENCE_TIME units;
    REFERENCE_TIME perSecond;
    int repeatsDelivered;
};

class DvRepeats : public PushSourceGraph, public testing::WithParamInterface<RepeatCase> {};

TEST_P(DvRepeats, RepeatsTheHeldSampleWhileItIsRecent)
{
    const RepeatCase& c = GetParam();
    Start(DvType(c.height, c.frame), 0);
    FakeSample frame(c.height == 576 ? 144000 : 120000);
    auto bytes = Pattern(static_cast<size_t>(frame.GetSize()), 1);
    std::memcpy(frame.m_buffer.data(), bytes.data(), bytes.size());
    frame.SetActualDataLength(frame.GetSize());
    ASSERT_EQ(m_push->Signal(&frame), S_OK);
    // The repeats past the held sample's age are acknowledged with S_FALSE:
    // nothing was delivered for them.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(m_push->Signal(nullptr), i < c.repeatsDelivered ? S_OK : S_FALSE) << i;
    ASSERT_TRUE(m_sink->WaitForSamples(1 + c.repeatsDelivered));
    EXPECT_EQ(m_push->EndOfStream(), S_OK);
    ASSERT_TRUE(m_sink->WaitForEnd());
    auto samples = m_sink->Samples();
    ASSERT_EQ(samples.size(), static_cast<size_t>(1 + c.repeatsDelivered));
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].data, bytes) << i;
        const auto index = static_cast<REFERENCE_TIME>(i);
        EXPECT_EQ(samples[i].start, ExactStart(index, c.units, c.perSecond)) << i;
        EXPECT_EQ(samples[i].stop, ExactStart(index + 1, c.units, c.perSecond)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, DvRepeats,
                         testing::Values(RepeatCase{480, 333667, 1001 * UNITS, 30000, 3},
                                         RepeatCase{576, 400000, 400000, 1, 2}, RepeatCase{480, 400000, 333333, 1, 3}));

// Queued signals: each sample is copied at once (the caller's goes away
// right after), they go out in order with their bytes and consecutive
// times, a repeat is of the last one queued, the drain waits for all of
// them, and the end of the stream comes after whatever is still queued.
TEST_F(PushSourceGraph, QueuedSignalsGoOutInOrderAndBeforeTheEnd)
{
    auto queue = Query<IKLPushQueue>(m_source.Get(), IID_IKLPushQueue);
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->SetSignalQueue(-1), E_INVALIDARG);
    ASSERT_EQ(queue->SetSignalQueue(3), S_OK);
    Start(DvType(576, 400000), 0);
    constexpr int kFrames = 7;
    for (int n = 0; n < kFrames; ++n) {
        auto frame = std::make_unique<FakeSample>(144000);
        auto bytes = Pattern(144000, n);
        std::memcpy(frame->m_buffer.data(), bytes.data(), bytes.size());
        frame->SetActualDataLength(144000);
        ASSERT_EQ(m_push->Signal(frame.get()), S_OK) << n;
        if (n == 3) {
            ASSERT_EQ(queue->DrainSignalQueue(6000), S_OK);
            EXPECT_EQ(m_sink->Samples().size(), 4u);
            ASSERT_EQ(m_push->Signal(nullptr), S_OK);
        }
    }
    EXPECT_EQ(m_push->EndOfStream(), S_OK);
    ASSERT_TRUE(m_sink->WaitForEnd());
    auto samples = m_sink->Samples();
    const std::vector<int> shown = {0, 1, 2, 3, 3, 4, 5, 6};
    ASSERT_EQ(samples.size(), shown.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].data, Pattern(144000, shown[i])) << i;
        EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(i) * 400000) << i;
    }
    EXPECT_EQ(m_sink->EndsOfStream(), 1);
    EXPECT_EQ(m_push->Signal(nullptr), E_FAIL);
}

// A typed push source and a sink behind it, added to a graph.
struct VideoBranch {
    com::ComPtr<IBaseFilter> source;
    com::ComPtr<IKLPushSource> push;
    CaptureSink* sink = new CaptureSink();
    com::ComPtr<IBaseFilter> sinkFilter = Hold(sink);

    void AddTo(IGraphBuilder* graph, const char16_t* name, REFERENCE_TIME frame = 400000)
    {
        source = Create<IBaseFilter>(CLSID_QORSource, IID_IBaseFilter);
        push = Query<IKLPushSource>(source.Get(), IID_IKLPushSource);
        CMediaType type = Rgb24Type(4, 2, frame);
        ASSERT_EQ(push->SetMediaType(&type, 0), S_OK);
        ASSERT_EQ(graph->AddFilter(source.Get(), name), S_OK);
        ASSERT_TRUE(SUCCEEDED(graph->AddFilter(sinkFilter.Get(), nullptr)));
        ASSERT_EQ(Connect(graph, PinOf(source.Get(), 0).Get(), sink->Pin()), S_OK);
    }
    REFERENCE_TIME Start(size_t index)
    {
        EXPECT_TRUE(sink->WaitForSamples(index + 1));
        auto samples = sink->Samples();
        return samples.size() > index ? samples[index].start : -1;
    }
};

TEST_F(PushSourceGraph, SourcesOfOneGraphShareTheirVideoTimeAndOtherGraphsDoNot)
{
    // The production's two video sources in one graph, and meanwhile a
    // source of another graph.
    VideoBranch first, second, lone;
    first.AddTo(m_graph.Get(), u"VideoSource");
    second.AddTo(m_graph.Get(), u"VideoCompressedSource");
    auto otherGraph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    lone.AddTo(otherGraph.Get(), u"VideoSource");
    ASSERT_EQ(Query<IMediaControl>(m_graph.Get(), IID_IMediaControl)->Run(), S_OK);
    ASSERT_EQ(Query<IMediaControl>(otherGraph.Get(), IID_IMediaControl)->Run(), S_OK);

    auto bytes = Pattern(24, 0);
    ASSERT_EQ(first.push->DeliverData(bytes.data(), 24), S_OK);
    ASSERT_EQ(lone.push->DeliverData(bytes.data(), 24), S_OK);
    ASSERT_EQ(second.push->DeliverData(bytes.data(), 24), S_OK);
    ASSERT_EQ(first.push->DeliverData(bytes.data(), 24), S_OK);
    EXPECT_EQ(first.Start(0), 0);
    EXPECT_EQ(second.Start(0), 400000);
    EXPECT_EQ(first.Start(1), 800000);
    EXPECT_EQ(lone.Start(0), 0);
    Query<IMediaControl>(otherGraph.Get(), IID_IMediaControl)->Stop();
}

// The production's two video sources of one graph at 29.97 frames a
// second, for ten minutes, in runs of one to seven frames each, one
// source's frames lasting 333,667 units and the other's 333,666 (as
// encoded and copied DV frames are stamped): every frame starts at its
// exact time, n x 1001/30000 s rounded once, and ends where the next
// starts, however many frames came before.
TEST_F(PushSourceGraph, SourcesOfOneGraphStampNtscFramesAtTheirExactTimes)
{
    constexpr int kFrames = 17982;
    VideoBranch encoded, copied;
    encoded.AddTo(m_graph.Get(), u"VideoSource", 333667);
    copied.AddTo(m_graph.Get(), u"VideoCompressedSource", 333666);
    ASSERT_EQ(Query<IMediaControl>(m_graph.Get(), IID_IMediaControl)->Run(), S_OK);
    auto bytes = Pattern(24, 0);
    std::vector<bool> fromCopied;
    for (int n = 0, run = 0; n < kFrames; ++run) {
        const int length = std::min(1 + run * 5 % 7, kFrames - n);
        VideoBranch& branch = run % 2 != 0 ? copied : encoded;
        for (int i = 0; i < length; ++i, ++n) {
            ASSERT_EQ(branch.push->DeliverData(bytes.data(), 24), S_OK) << n;
            fromCopied.push_back(&branch == &copied);
        }
    }
    const auto copies = static_cast<size_t>(std::count(fromCopied.begin(), fromCopied.end(), true));
    ASSERT_TRUE(encoded.sink->WaitForSamples(fromCopied.size() - copies));
    ASSERT_TRUE(copied.sink->WaitForSamples(copies));
    const std::vector<Received> fromEncoded = encoded.sink->Samples();
    const std::vector<Received> fromCopy = copied.sink->Samples();
    size_t nextEncoded = 0, nextCopied = 0;
    for (int n = 0; n < kFrames; ++n) {
        const Received& sample =
            fromCopied[static_cast<size_t>(n)] ? fromCopy[nextCopied++] : fromEncoded[nextEncoded++];
        ASSERT_EQ(sample.start, ExactStart(n, 1001 * UNITS, 30000)) << "frame " << n;
        ASSERT_EQ(sample.stop, ExactStart(n + 1, 1001 * UNITS, 30000)) << "frame " << n;
    }
}

// The clock alone for an hour of frames at each NTSC rate, its steps
// alternating between the frame rounded down and up to the unit: every
// frame stamped at its exact time rounded once. Other steps are kept as
// they are.
TEST(VideoClockOfAGraph, StampsAnHourOfNtscFramesAtTheirExactTimes)
{
    for (const REFERENCE_TIME perSecond : {24000LL, 30000LL, 60000LL}) {
        VideoClock clock;
        const auto frames = 3600 * perSecond / 1001;
        const REFERENCE_TIME down = 1001 * UNITS / perSecond;
        for (REFERENCE_TIME n = 0; n < frames; ++n) {
            REFERENCE_TIME after = 0;
            ASSERT_EQ(clock.Advance(n % 3 == 0 ? down : down + 1, &after), ExactStart(n, 1001 * UNITS, perSecond))
                << perSecond << " frame " << n;
            ASSERT_EQ(after, ExactStart(n + 1, 1001 * UNITS, perSecond));
        }
    }
    VideoClock pal;
    for (REFERENCE_TIME n = 0; n < 100; ++n)
        ASSERT_EQ(pal.Advance(400000), n * 400000);
    EXPECT_EQ(pal.Now(), 100 * 400000);
}

TEST_F(PushSourceGraph, OffersOnlyItsStoredTypeAndNegotiatesDvBuffersByHeight)
{
    // No type yet: nothing connects.
    EXPECT_NE(Connect(m_graph.Get(), PinOf(m_source.Get(), 0).Get(), m_sink->Pin()), S_OK);
    CMediaType pal = DvType(576, 400000);
    ASSERT_EQ(m_push->SetMediaType(&pal, 0), S_OK);
    ASSERT_EQ(Connect(m_graph.Get(), PinOf(m_source.Get(), 0).Get(), m_sink->Pin()), S_OK);
    // Typed while connected: refused.
    EXPECT_EQ(m_push->SetMediaType(&pal, 0), E_FAIL);
    com::ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(Query<IMemInputPin>(m_sink->Pin(), IID_IMemInputPin)->GetAllocator(allocator.Receive()), S_OK);
    ALLOCATOR_PROPERTIES properties{};
    ASSERT_EQ(allocator->GetProperties(&properties), S_OK);
    EXPECT_EQ(properties.cbBuffer, 144000);
    EXPECT_EQ(properties.cBuffers, 4);
}

} // namespace
