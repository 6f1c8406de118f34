// The MPEG capture encoder in a capture graph of the simulated card: the
// file appears under its path only when the capture stops cleanly, and an
// encoder failure tells the graph EC_ERRORABORT and leaves nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/Api/DShowApi.h"
#include "Platform/Outside/MpegCapture/MpegCapture.h"
#include "Platform/Outside/Testing/EncoderFault.h"
#include "Platform/Outside/Testing/Probe.h"

namespace {

namespace fs = std::filesystem;

// SetUp leaves each test a stopped graph in which the card's capture pin already feeds the encoder
// and the output name is set, so a test has just to set parameters if it wants them, run and stop.
// When an assertion fails in SetUp, gtest skips the test body but still calls TearDown.
class MpegCapture : public testing::Test {
protected:
    void SetUp() override
    {
        // Both variables have to be in place before the device enumerator is created below, since
        // the first video input it lists is taken as the card.
        setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
        setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "dv=;audio=", 1);
        // The process id keeps test programs running side by side apart. Tests within one process
        // share the path, so a file left by an earlier one is removed first; otherwise the checks
        // that no file exists could fail for the wrong reason.
        m_path = (fs::temp_directory_path() / ("mpegcap-" + std::to_string(::getpid()) + ".mpg")).string();
        fs::remove(m_path);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder,
                                   m_builder.ReceiveVoid()),
                  S_OK);
        ASSERT_EQ(m_builder->GetFiltergraph(m_graph.Receive()), S_OK);
        com::ComPtr<ICreateDevEnum> devices;
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   devices.ReceiveVoid()),
                  S_OK);
        com::ComPtr<IEnumMoniker> monikers;
        ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Receive(), 0), S_OK);
        IMoniker* moniker = nullptr;
        ASSERT_EQ(monikers->Next(1, &moniker, nullptr), S_OK);
        // Next hands over a reference that the caller must release; Adopt passes that duty to the
        // smart pointer.
        com::ComPtr<IMoniker> card = com::ComPtr<IMoniker>::Adopt(moniker);
        ASSERT_EQ(card->BindToObject(nullptr, nullptr, IID_IBaseFilter, m_card.ReceiveVoid()), S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_card.Get(), u"VidCap"), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_MpegCaptureEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   m_encoder.ReceiveVoid()),
                  S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_encoder.Get(), u"MPEG"), S_OK);
        com::ComPtr<IFileSinkFilter> sink;
        ASSERT_EQ(sink.QueryFrom(m_encoder.Get(), IID_IFileSinkFilter), S_OK);
        // Each byte of the path becomes one UTF-16 unit, which holds for ASCII paths.
        const std::u16string wide(m_path.begin(), m_path.end());
        ASSERT_EQ(sink->SetFileName(wide.c_str(), nullptr), S_OK);
        // Both filters must be in the graph by now, as RenderStream connects within it. The
        // encoder is given as the final filter, so no separate file writer is added.
        ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, m_card.Get(), nullptr, m_encoder.Get()), S_OK);
        ASSERT_EQ(m_control.QueryFrom(m_graph.Get(), IID_IMediaControl), S_OK);
    }
    void TearDown() override
    {
        unsetenv("KESTRELON_SIMULATED_CAPTURE_NAMES");
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
    // Whether the graph reported an error abort.
    bool ErrorAborted()
    {
        com::ComPtr<IMediaEvent> events;
        events.QueryFrom(m_graph.Get(), IID_IMediaEvent);
        LONG code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        bool aborted = false;
        // A timeout of zero makes this a poll: it empties the queue and returns. Events read here
        // are gone, so a caller that polls repeatedly must keep a true answer itself.
        while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
            aborted = aborted || code == EC_ERRORABORT;
            events->FreeEventParams(code, first, second);
        }
        return aborted;
    }

    std::string m_path;
    com::ComPtr<ICaptureGraphBuilder> m_builder;
    com::ComPtr<IGraphBuilder> m_graph;
    com::ComPtr<IBaseFilter> m_card;
    com::ComPtr<IBaseFilter> m_encoder;
    com::ComPtr<IMediaControl> m_control;
};

TEST_F(MpegCapture, TheFileAppearsUnderItsPathWhenTheCaptureStops)
{
    // Only the fourth value differs from the block in the next test, which runs at 25 pictures a
    // second. The ten entries not listed are zero.
    INT32 block[24] = {12, 3, 1, 4, 1843200, 3, 4, 8, 12, 2, 0, 1, 3, 44100};
    com::ComPtr<IMpegCaptureParams> params;
    ASSERT_EQ(params.QueryFrom(m_encoder.Get(), IID_IMpegCaptureParams), S_OK);
    ASSERT_EQ(params->SetParams(block), S_OK);
    ASSERT_EQ(m_control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_FALSE(fs::exists(m_path)) << "written under a name of its own until the stop";
    ASSERT_EQ(m_control->Stop(), S_OK);
    EXPECT_FALSE(ErrorAborted());
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(m_path);
    ASSERT_TRUE(file.opened);
    ASSERT_TRUE(file.Video());
    EXPECT_EQ(file.Video()->codec, "mpeg1video");
    // A second of capture offers about 30 pictures; asking for more than 10 leaves room for a slow
    // machine.
    EXPECT_GT(file.Video()->decoded, 10);
}

TEST_F(MpegCapture, PicturesAtAnotherRateKeepTheirTiming)
{
    // The card makes 29.97 pictures a second; the stream runs at 25.
    INT32 block[24] = {12, 3, 1, 3, 1843200, 3, 4, 8, 12, 2, 0, 1, 3, 44100};
    com::ComPtr<IMpegCaptureParams> params;
    ASSERT_EQ(params.QueryFrom(m_encoder.Get(), IID_IMpegCaptureParams), S_OK);
    ASSERT_EQ(params->SetParams(block), S_OK);
    com::ComPtr<IAMDroppedFrames> counter;
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, m_card.Get(), IID_IAMDroppedFrames,
                                       counter.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(m_control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_EQ(m_control->Stop(), S_OK);
    long made = 0, dropped = 0;
    // Read after the stop, when the counts no longer move.
    counter->GetNumNotDropped(&made);
    counter->GetNumDropped(&dropped);
    // The pictures the card made span the capture, less those it dropped
    // at its end (a loaded machine drops some as the capture stops): the
    // file lasts as long as the pictures that reached the encoder.
    const double least = static_cast<double>(made) / 29.97;
    // With 58 made and 2 dropped, the capture lasted between 1.935 and 2.002 seconds, which allows
    // 45.4 to 53.05 decoded pictures at 25 a second. Writing the card's pictures one for one would
    // give 58 and fail.
    const double most = static_cast<double>(made + dropped) / 29.97;
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(m_path);
    ASSERT_TRUE(file.opened);
    ASSERT_TRUE(file.Video());
    EXPECT_NEAR(file.Video()->frameRate, 25.0, 0.01);
    const double decoded = static_cast<double>(file.Video()->decoded);
    EXPECT_GE(decoded, least * 25.0 - 3.0) << "as many pictures as the capture lasted at the stream's rate";
    EXPECT_LE(decoded, most * 25.0 + 3.0) << "as many pictures as the capture lasted at the stream's rate";
}

TEST_F(MpegCapture, AnEncoderFailureAbortsTheCaptureAndLeavesNothing)
{
    // The fault object must live until the test ends, as it has to outlast the run. No parameters
    // are set here, so the encoder runs with its own.
    media_fixtures::EncoderFault fault(5);
    ASSERT_EQ(m_control->Run(), S_OK);
    bool aborted = false;
    // The steady clock keeps the limit at 30 seconds even if the system time is changed; a graph
    // that never reports the abort fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!aborted && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        aborted = ErrorAborted();
    }
    // The stop comes before the file check because a clean stop is what makes the file appear;
    // after a failure even that must not produce one.
    m_control->Stop();
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(fs::exists(m_path));
}

} // namespace
