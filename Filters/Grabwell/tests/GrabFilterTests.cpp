/*
 * Drives the grab filters through real graphs: a push source feeds samples from a second thread
 * while the test thread takes them frame by frame and checks value, times and result code. A
 * fixture builds source, grab and graph; each test then connects, pauses and only afterwards
 * pushes or grabs. The frame's byte value tells which sample came back, so the choice by wanted
 * time, dropping, end of stream, silence and type checks can all be read from one small buffer.
 * Tests that shorten the grab wait do so through an environment variable.
 */
#include <cstring>
#include <future>
#include <thread>

#include "Filters/Common/PluginClasses.h"
#include "Filters/Common/PluginInterfaces.h"
#include "Filters/Common/testing/PluginTesting.h"
#include "Filters/Grabwell/GrabFilter.h"
#include "Platform/Win/Kernel/System.h"

namespace {

using namespace plugin_test;

// A push source connected to a grab filter of `clsid` in a paused graph.
class GrabGraph : public WithModules {
protected:
    GrabGraph() : WithModules({ModulePath("Grabwell")}) {}

    void Build(REFCLSID clsid, const CMediaType& type, LONG bufferSize = 64)
    {
        // May run more than once in a test, each run replacing the graph and both filters. The
        // grab reads its wait when it is made, so the environment variable has to be set before
        // this call.
        m_graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
        m_source = new PushSource(type, bufferSize);
        // This reference keeps the source alive; m_source is a plain pointer to the same object,
        // kept for the push calls that IBaseFilter lacks.
        m_sourceFilter = Query<IBaseFilter>(static_cast<IBaseFilter*>(m_source), IID_IBaseFilter);
        m_grab = Create<IBaseFilter>(clsid, IID_IBaseFilter);
        ASSERT_TRUE(m_grab);
        ASSERT_EQ(m_graph->AddFilter(m_sourceFilter.Get(), u"Source"), S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_grab.Get(), u"Grab"), S_OK);
        m_frameGrab = Query<IKLFrameGrab>(m_grab.Get(), IID_IKLFrameGrab);
        ASSERT_TRUE(m_frameGrab);
    }
    // Kept apart from Build because some tests expect the connection to fail, or set the wanted
    // type first.
    HRESULT ConnectUp() { return Connect(m_graph.Get(), m_source->Pin(), PinOf(m_grab.Get(), 0).Get()); }
    void Pause() { ASSERT_EQ(Query<IMediaControl>(m_graph.Get(), IID_IMediaControl)->Pause(), S_OK); }
    void Stop() { ASSERT_EQ(Query<IMediaControl>(m_graph.Get(), IID_IMediaControl)->Stop(), S_OK); }

    void TearDown() override
    {
        // The graph is stopped before its filters are released, and WithModules is torn down last,
        // when the fixture holds no more pointers into the library. A null graph means that Build
        // never ran.
        if (m_graph)
            Query<IMediaControl>(m_graph.Get(), IID_IMediaControl)->Stop();
        m_frameGrab.Reset();
        m_grab.Reset();
        m_sourceFilter.Reset();
        m_graph.Reset();
        WithModules::TearDown();
    }

    // Pushes frames of one second each, frame i with value i + 1, on a
    // thread of its own (a Receive blocks until its sample is taken).
    std::thread PushSeconds(std::vector<int> seconds)
    {
        // The list is captured by value, since the caller's vector may be gone before the thread
        // reads it. The thread also uses m_source, so each test must join it before the teardown.
        return std::thread([this, seconds] {
            for (int s : seconds)
                m_source->Push(s * kSecond, (s + 1) * kSecond, static_cast<BYTE>(s + 1));
        });
    }

    com::ComPtr<IGraphBuilder> m_graph;
    PushSource* m_source = nullptr;
    com::ComPtr<IBaseFilter> m_sourceFilter;
    com::ComPtr<IBaseFilter> m_grab;
    com::ComPtr<IKLFrameGrab> m_frameGrab;
};

struct Got {
    HRESULT hr;
    REFERENCE_TIME time;
    BYTE value;
};

// One frame grab reduced to what the tests compare. The time goes in as the wanted time and comes
// back as the sample's start, or unchanged when the grab reports none. Pushed frames start at
// value 1, so 0 stands for nothing copied.
Got GrabAt(IKLFrameGrab* grab, REFERENCE_TIME wanted)
{
    Got got{E_UNEXPECTED, wanted, 0};
    REFERENCE_TIME end = 0;
    BYTE buffer[64] = {};
    DWORD copied = 0;
    got.hr = grab->GetFrame(&got.time, &end, buffer, sizeof buffer, &copied);
    got.value = copied ? buffer[0] : 0;
    return got;
}

TEST_F(GrabGraph, FramesAreChosenByTheWantedTime)
{
    Build(CLSID_QuickGrab, OpaqueType());
    ASSERT_EQ(ConnectUp(), S_OK);
    Pause();
    // Values are the second plus one: 1, 2, 3, 6 and 7, with a gap between 3 s and 5 s. The pushes
    // need their own thread because the queue holds a single entry.
    std::thread pusher = PushSeconds({0, 1, 2, 5, 6});
    // A wanted time equal to a sample's stop is served by the next one.
    Got got = GrabAt(m_frameGrab.Get(), 1 * kSecond);
    // Frame 0 spans 0 s to 1 s and ends exactly at the wanted time, so it is passed over and frame
    // 1, value 2, is answered.
    EXPECT_EQ(got.hr, S_OK);
    EXPECT_EQ(got.value, 2);
    EXPECT_EQ(got.time, 1 * kSecond);
    // Inside a sample's span.
    got = GrabAt(m_frameGrab.Get(), 2 * kSecond + 5);
    EXPECT_EQ(got.value, 3);
    // Far before the head: the head is answered and stays queued.
    got = GrabAt(m_frameGrab.Get(), 3 * kSecond);
    EXPECT_EQ(got.hr, S_OK);
    EXPECT_EQ(got.value, 6);
    EXPECT_EQ(got.time, 5 * kSecond);
    EXPECT_EQ(GrabAt(m_frameGrab.Get(), 3 * kSecond).value, 6) << "the head stayed queued";
    REFERENCE_TIME time = 3 * kSecond, end = 0;
    // A non-null start value shows that a failing GetSample clears the pointer itself. For the
    // same early time GetFrame succeeds with the head's data, while GetSample fails and only
    // reports the head's start, 5 s, which the next call then asks for.
    IMediaSample* sample = reinterpret_cast<IMediaSample*>(1);
    EXPECT_EQ(m_frameGrab->GetSample(&time, &end, &sample), E_FAIL);
    EXPECT_EQ(sample, nullptr);
    EXPECT_EQ(time, 5 * kSecond);
    time = 5 * kSecond;
    ASSERT_EQ(m_frameGrab->GetSample(&time, &end, &sample), S_OK);
    EXPECT_EQ(end, 6 * kSecond);
    sample->Release();
    EXPECT_EQ(GrabAt(m_frameGrab.Get(), 6 * kSecond).value, 7);
    pusher.join();
    // End of stream with an empty queue fails fast, and says so.
    m_source->EndOfStream();
    EXPECT_EQ(GrabAt(m_frameGrab.Get(), 7 * kSecond).hr, VFW_E_SAMPLE_REJECTED_EOS);
}

// The sample a frame grab would copy, handed over itself: the same choice
// by time, the head left queued for a wanted time far before it.
TEST_F(GrabGraph, TheFramesSampleIsChosenAsTheFrameGrabChoosesIt)
{
    Build(CLSID_QuickGrab, OpaqueType());
    ASSERT_EQ(ConnectUp(), S_OK);
    com::ComPtr<IKLGrabQueue> queue;
    ASSERT_TRUE(SUCCEEDED(queue.QueryFrom(m_frameGrab.Get(), IID_IKLGrabQueue)));
    Pause();
    std::thread pusher = PushSeconds({0, 1, 2, 5});
    // Answers the first byte of the sample taken, or -1, which no byte can equal, when none was
    // had. The byte is read before the release, as the data belongs to the sample.
    auto take = [&](REFERENCE_TIME wanted, REFERENCE_TIME* at) {
        REFERENCE_TIME end = 0;
        IMediaSample* sample = nullptr;
        *at = wanted;
        const HRESULT hr = queue->TakeFrameSample(at, &end, &sample);
        BYTE* data = nullptr;
        const int value = SUCCEEDED(hr) && sample && SUCCEEDED(sample->GetPointer(&data)) ? data[0] : -1;
        if (sample)
            sample->Release();
        return value;
    };
    REFERENCE_TIME at = 0;
    EXPECT_EQ(take(1 * kSecond, &at), 2);
    EXPECT_EQ(at, 1 * kSecond);
    // Unlike GetSample, this call succeeds for a time far before the head: 3 s is answered with
    // the frame at 5 s, value 6, which the grab below still finds queued.
    EXPECT_EQ(take(3 * kSecond, &at), 6);
    EXPECT_EQ(at, 5 * kSecond);
    EXPECT_EQ(GrabAt(m_frameGrab.Get(), 5 * kSecond).value, 6) << "the head stayed queued";
    pusher.join();
    m_source->EndOfStream();
    EXPECT_EQ(take(7 * kSecond, &at), -1);
}

TEST_F(GrabGraph, VideoTimesCountFromTheSegmentStart)
{
    Build(CLSID_VideoGrab, Rgb24Type(4, 2));
    ASSERT_EQ(ConnectUp(), S_OK);
    Pause();
    // Set before the pusher starts, so that the frame already meets the new segment. Its own stamp
    // is 0 s, and 0 s + 10 s gives the 10 s that is both wanted and reported.
    m_source->NewSegment(10 * kSecond);
    std::thread pusher = PushSeconds({0});
    Got got = GrabAt(m_frameGrab.Get(), 10 * kSecond);
    EXPECT_EQ(got.hr, S_OK);
    EXPECT_EQ(got.time, 10 * kSecond);
    pusher.join();
}

TEST_F(GrabGraph, AnUnstampedSampleIsReportedWithoutTimes)
{
    Build(CLSID_QuickGrab, OpaqueType());
    ASSERT_EQ(ConnectUp(), S_OK);
    Pause();
    std::thread pusher([this] {
        m_source->Push(0, kSecond, 1);
        Frame unstamped;
        unstamped.stamped = false;
        unstamped.data.assign(16, 9);
        m_source->Push(unstamped);
    });
    EXPECT_EQ(GrabAt(m_frameGrab.Get(), 0).value, 1);
    // 77 is an arbitrary mark that no pushed stamp equals, so finding it again proves that the
    // time was left alone.
    Got got = GrabAt(m_frameGrab.Get(), 77);
    EXPECT_EQ(got.hr, S_FALSE);
    EXPECT_EQ(got.value, 9);
    EXPECT_EQ(got.time, 77) << "not the times of another sample";
    pusher.join();
}

TEST_F(GrabGraph, AFrameWhoseDataCannotBeHadFails)
{
    Build(CLSID_QuickGrab, OpaqueType());
    ASSERT_EQ(ConnectUp(), S_OK);
    Pause();
    auto input = Query<IMemInputPin>(PinOf(m_grab.Get(), 0).Get(), IID_IMemInputPin);
    FakeSample sample(16);
    REFERENCE_TIME start = 0, stop = kSecond;
    sample.SetTime(&start, &stop);
    sample.SetActualDataLength(16);
    sample.m_pointerFails = true;
    // The sample goes straight to the pin, past the source, because only a hand-made one can
    // refuse its data pointer. It lives on this stack and the thread refers to it, so the join
    // must come before the end of the test.
    std::thread pusher([&] { input->Receive(&sample); });
    REFERENCE_TIME time = 0, end = 0;
    BYTE buffer[16];
    DWORD copied = 0;
    EXPECT_TRUE(FAILED(m_frameGrab->GetFrame(&time, &end, buffer, sizeof buffer, &copied)));
    pusher.join();
}

TEST_F(GrabGraph, DroppingAndStoppingReleaseSamples)
{
    Build(CLSID_QuickGrab, OpaqueType());
    ASSERT_EQ(ConnectUp(), S_OK);
    Pause();
    // Starts as TRUE so that the FALSE for an empty queue is seen to be written. That call comes
    // before any push; the next one waits for the first frame.
    BOOL dropped = TRUE;
    EXPECT_EQ(m_frameGrab->DropSample(0, &dropped), S_OK);
    EXPECT_FALSE(dropped);
    std::thread pusher = PushSeconds({0, 1});
    EXPECT_EQ(m_frameGrab->DropSample(0, &dropped), S_OK);
    EXPECT_TRUE(dropped);
    pusher.join();
    // Frame 2 is queued; stopping releases it and a later read waits for
    // new data.
    Stop();
    Pause();
    m_source->EndOfStream();
    // Had the stop left frame 2 in the queue, this grab would find it instead of the end of the
    // stream.
    EXPECT_EQ(GrabAt(m_frameGrab.Get(), 0).hr, VFW_E_SAMPLE_REJECTED_EOS);
}

TEST_F(GrabGraph, DroppingWhatIsQueuedNowLeavesLaterSamplesToTheReader)
{
    Build(CLSID_QuickGrab, OpaqueType());
    ASSERT_EQ(ConnectUp(), S_OK);
    Pause();
    com::ComPtr<IKLGrabQueue> queue = Query<IKLGrabQueue>(m_frameGrab.Get(), IID_IKLGrabQueue);
    ASSERT_TRUE(queue);
    LONG dropped = -1;
    EXPECT_EQ(queue->DropQueuedNow(&dropped), S_OK);
    EXPECT_EQ(dropped, 0);
    std::thread pusher = PushSeconds({0, 1});
    // The first frame goes once it is queued; the second comes into the
    // freed slot and is read.
    LONG total = 0;
    // DropQueuedNow does not wait, so it may run before the pusher has queued anything; the loop
    // repeats it until one frame has gone. It stops there, as another call could take the second
    // frame from the reader.
    while (total == 0) {
        ASSERT_EQ(queue->DropQueuedNow(&dropped), S_OK);
        total += dropped;
        std::this_thread::yield();
    }
    EXPECT_EQ(total, 1);
    EXPECT_EQ(GrabAt(m_frameGrab.Get(), 1 * kSecond).value, 2);
    pusher.join();
}

// One row of the connection table. The type is given as a function, so the media type is built
// inside the running test and not while the table is set up.
struct TypeCase {
    const char* name;
    const GUID* clsid;
    CMediaType (*type)();
    bool accepted;
};

// Wrappers without parameters, to fit the function pointer in TypeCase.
CMediaType Rgb() { return Rgb24Type(4, 2); }
CMediaType Pcm() { return PcmType(44100, 16, 2); }

class GrabTypes : public GrabGraph, public testing::WithParamInterface<TypeCase> {};

TEST_P(GrabTypes, AreCheckedAtConnection)
{
    Build(*GetParam().clsid, GetParam().type());
    EXPECT_EQ(SUCCEEDED(ConnectUp()), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Table, GrabTypes,
                         testing::Values(TypeCase{"QuickAny", &CLSID_QuickGrab, OpaqueType, true},
                                         TypeCase{"QuickPcm", &CLSID_QuickGrab, Pcm, true},
                                         TypeCase{"VideoRgb", &CLSID_VideoGrab, Rgb, true},
                                         TypeCase{"VideoPcm", &CLSID_VideoGrab, Pcm, false},
                                         TypeCase{"VideoAny", &CLSID_VideoGrab, OpaqueType, false},
                                         TypeCase{"AudioPcm", &CLSID_AudioGrab, Pcm, true},
                                         TypeCase{"AudioRgb", &CLSID_AudioGrab, Rgb, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GrabGraph, ASetTypeNarrowsTheVideoGrabToThatFormat)
{
    Build(CLSID_VideoGrab, Rgb24Type(4, 2));
    CMediaType wanted = Rgb24Type(8, 2);
    // Setting a type succeeds whatever the source offers; the mismatch, 8 by 2 against 4 by 2,
    // shows only when the pins connect. The pin then has no connection, hence no format to report.
    ASSERT_EQ(m_frameGrab->SetMediaType(&wanted), S_OK);
    EXPECT_TRUE(FAILED(ConnectUp()));
    GUID format{};
    DWORD size = 0;
    EXPECT_EQ(m_frameGrab->GetFormatInfo(&format, &size), E_UNEXPECTED);
    wanted = Rgb24Type(4, 2);
    ASSERT_EQ(m_frameGrab->SetMediaType(&wanted), S_OK);
    ASSERT_EQ(ConnectUp(), S_OK);
    ASSERT_EQ(m_frameGrab->GetFormatInfo(&format, &size), S_OK);
    EXPECT_EQ(format, FORMAT_VideoInfo);
    EXPECT_EQ(size, sizeof(VIDEOINFOHEADER));
    // A buffer shorter than the format is no error: it receives the leading 8 bytes.
    BYTE small[8] = {};
    EXPECT_EQ(m_frameGrab->GetFormat(small, sizeof small), S_OK);
    EXPECT_EQ(std::memcmp(small, wanted.Format(), sizeof small), 0);
}

TEST_F(GrabGraph, AudioComesAsItIsOrAsSilence)
{
    Build(CLSID_AudioGrab, PcmType(8000, 16, 1), 2048);
    ASSERT_EQ(ConnectUp(), S_OK);
    Pause();
    m_source->NewSegment(10 * kSecond);
    m_source->EndOfStream();
    // Filled with 0xFF so that a zero at index 5999, the last byte counted, can only have been
    // written by the grab. At 8000 samples of 2 bytes a second, 6000 bytes are 0.375 s of silence.
    std::vector<BYTE> buffer(8192, 0xFF);
    REFERENCE_TIME time = 0, end = 0;
    DWORD copied = 0;
    EXPECT_EQ(m_frameGrab->GetFrame(&time, &end, buffer.data(), 8192, &copied), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(copied, 6000u);
    EXPECT_EQ(buffer[5999], 0);

    Stop();
    Pause();
    std::thread pusher([this] { m_source->Push(kSecond, 2 * kSecond, 7, 100); });
    EXPECT_EQ(m_frameGrab->GetFrame(&time, &end, buffer.data(), 8192, &copied), S_OK);
    EXPECT_EQ(copied, 100u);
    EXPECT_EQ(time, kSecond) << "audio reports the sample's own stamps";
    pusher.join();
    m_source->EndOfStream();
    EXPECT_EQ(m_frameGrab->GetFrame(&time, &end, buffer.data(), 8192, &copied), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(copied, 6000u) << "the first silence size stays";
}

// The grab wait: 16 s unless a shorter one is set; a grab that gets
// nothing within it fails instead of hanging.
TEST_F(GrabGraph, TheGrabWaitCanBeShortened)
{
    struct Case {
        const char* value;
        DWORD wait;
    };
    // Only "250" is taken. Zero, a value above 16000, trailing letters and an empty string all
    // leave the 16 s, as does a null, which removes the variable.
    for (const Case& each : {Case{nullptr, 16000}, Case{"250", 250}, Case{"0", 16000}, Case{"20000", 16000},
                             Case{"12ms", 16000}, Case{"", 16000}}) {
        SetEnvironmentVariableA(kGrabWaitVariable, each.value);
        EXPECT_EQ(GrabWaitSetting(), each.wait) << (each.value ? each.value : "unset");
    }
    SetEnvironmentVariableA(kGrabWaitVariable, "50");
    for (const GUID* clsid : {&CLSID_VideoGrab, &CLSID_QuickGrab}) {
        Build(*clsid, *clsid == CLSID_VideoGrab ? Rgb24Type(4, 2) : OpaqueType());
        ASSERT_EQ(ConnectUp(), S_OK);
        Pause();
        // A plain timeout answers E_FAIL, so a caller can tell it from VFW_E_SAMPLE_REJECTED_EOS,
        // the answer once the stream has ended.
        EXPECT_EQ(GrabAt(m_frameGrab.Get(), 0).hr, E_FAIL);
        Stop();
    }
    // The variable belongs to the whole process; removing it gives later tests the 16 s wait
    // again.
    SetEnvironmentVariableA(kGrabWaitVariable, nullptr);
}

// Sound that never comes within the wait (and whose stream has not ended)
// is silence too, but answered S_FALSE, so that the caller waits no more.
TEST_F(GrabGraph, AudioThatNeverComesIsSilenceWithSFalse)
{
    SetEnvironmentVariableA(kGrabWaitVariable, "50");
    Build(CLSID_AudioGrab, PcmType(8000, 16, 1), 2048);
    ASSERT_EQ(ConnectUp(), S_OK);
    Pause();
    std::vector<BYTE> buffer(8192, 0xFF);
    REFERENCE_TIME time = 0, end = 0;
    DWORD copied = 0;
    EXPECT_EQ(m_frameGrab->GetFrame(&time, &end, buffer.data(), 8192, &copied), S_FALSE);
    EXPECT_GT(copied, 0u);
    EXPECT_EQ(buffer[0], 0);
    m_source->EndOfStream();
    // The same silence now carries another code: S_FALSE above meant a late stream, this one an
    // ended stream.
    EXPECT_EQ(m_frameGrab->GetFrame(&time, &end, buffer.data(), 8192, &copied), VFW_S_NO_MORE_ITEMS);
    Stop();
    SetEnvironmentVariableA(kGrabWaitVariable, nullptr);
}

TEST_F(GrabGraph, UnblockIsNotSupported)
{
    Build(CLSID_QuickGrab, OpaqueType());
    auto unblock = Query<IKLUnblock>(PinOf(m_grab.Get(), 0).Get(), IID_IKLUnblock);
    ASSERT_TRUE(unblock);
    EXPECT_EQ(unblock->Unblock(), E_NOTIMPL);
    EXPECT_EQ(unblock->SetRouted(TRUE), E_NOTIMPL);
    // The pin is unconnected here, which alone would give E_UNEXPECTED, so null pointers are
    // checked first.
    EXPECT_EQ(m_frameGrab->GetFormatInfo(nullptr, nullptr), E_POINTER);
}

} // namespace
