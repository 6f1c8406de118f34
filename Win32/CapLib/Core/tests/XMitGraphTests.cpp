// The DV transmit graph: DV AVI files written by the program's own DV
// writer, sent through the capture manager into the simulated camcorder,
// which keeps what reaches it; the chain for interleaved and for separate
// streams, the device's audio mode, and the files and states it refuses.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Filters/Common/testing/PluginTesting.h"
#include "Platform/DShow/Filters/testing/CamcorderTesting.h"
#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Produce/DvWriter.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "tests/support/TempDir.h"

namespace {

using capture_test::FilterCount;
using capture_test::InGraph;
namespace capture = camcorder_testing;

constexpr char kTestKey[] = "Software\\QOR\\KESTRELON\\XMitGraphTest";
constexpr REFERENCE_TIME kPalFrame = 400000;
constexpr int kFrames = 20;
constexpr char kTiCamcorder[] = "card=;audio=;dv=DVcam Capture";

DEFINE_GUID(kAudioModeSet, 0x6BC68780, 0x09B1, 0x11D2, 0xA4, 0xC7, 0x00, 0xA0, 0x24, 0xA4, 0x00, 0x59);

class TestCapture : public QORCapture {
public:
    using QORCapture::m_nMode;
    using QORCapture::m_pGraph;
    using QORCapture::m_Settings;
};

// The grey level the writer draws frame n with.
int LevelOf(int frame) { return 20 + 10 * frame; }

// The bus library's answer (which picks the DV file type) for a scope.
class StackSetting {
public:
    explicit StackSetting(BYTE support) : m_saved(GetDv1394StackSetting())
    {
        Dv1394StackSetting setting;
        setting.support = support;
        SetDv1394StackSetting(setting);
    }
    ~StackSetting() { SetDv1394StackSetting(m_saved); }

private:
    Dv1394StackSetting m_saved;
};

// A PAL DV AVI of kFrames flat grey frames (LevelOf) with 48 kHz sound,
// written by the DV writer: type 1 interleaved, type 2 two streams.
bool WriteGreyDvFile(const std::string& path, int type)
{
    StackSetting stack(type == 2 ? 1 : 0);
    DVWriter writer;
    writer.SetOutputName(path.c_str());
    writer.SetFrameSize(720, 576);
    writer.SetFrameTime(40000);
    writer.SetCompressorHandler(mmioFOURCC('d', 'v', 's', 'd'));
    writer.SetAudioIndex(3);
    writer.SetTotalFrames(kFrames);
    for (int n = 0; n < kFrames; ++n) {
        MediaFrame frame;
        frame.m_pImage = new CIplImage(720, 576, 0x010101u * static_cast<unsigned>(LevelOf(n)));
        if (writer.Write(frame, 0) != 0)
            return false;
    }
    return writer.Close(1) == 0;
}

// The grey level of the middle of a received DV frame; -1 when it does
// not decode.
int LevelOfDvFrame(const std::vector<BYTE>& frame, const std::string& scratch)
{
    if (frame.empty() || !media_fixtures::WriteBytes(scratch, {frame.begin(), frame.end()}))
        return -1;
    media_fixtures::ReferencePicture picture;
    if (!media_fixtures::DecodeReferenceFrame(scratch, 0, picture))
        return -1;
    return picture.At(picture.width / 2, picture.height / 2).g;
}

class XMitGraph : public plugin_test::WithModules {
protected:
    XMitGraph()
        : WithModules({KESTRELON_CAPLIB_PLUGIN_MODULES "/Corvane.so", KESTRELON_CAPLIB_PLUGIN_MODULES "/Switcher.so",
                       KESTRELON_CAPLIB_PLUGIN_MODULES "/Tessaly.so", KESTRELON_CAPLIB_PLUGIN_MODULES "/Chirpex.so"})
    {
    }
    void SetUp() override
    {
        WithModules::SetUp();
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        m_previousBoxes = AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT) { return IDOK; });
        capture::ResetSimulatedDvReceived();
    }
    void TearDown() override
    {
        m_capture.reset();
        AfxSetMessageBoxHandler(m_previousBoxes);
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        WithModules::TearDown();
    }
    // The capture manager on the simulated camcorder (or the analog card),
    // its preview stopped as the tape output holds it. The camcorder of the
    // "DVcam Capture" driver takes the audio mode through its property set.
    void Open(bool camcorder = true, const char* names = "card=;audio=")
    {
        // The devices of the last opening go first: their end clears the names.
        m_capture.reset();
        m_devices.reset();
        m_devices = std::make_unique<capture_test::SimulatedDevices>(camcorder ? names : "dv=", "pal");
        m_capture = std::make_unique<TestCapture>();
        RECT rect{0, 0, 320, 240};
        ASSERT_EQ(m_capture->Init(kTestKey, nullptr, &rect), S_OK);
        m_capture->m_Settings.m_bPromptBefore = FALSE;
        ASSERT_TRUE(SUCCEEDED(m_capture->SelectDevice()));
        m_capture->StopGraph();
        capture::ResetSimulatedDvReceived();
    }
    HRESULT Build(const std::string& path, REFERENCE_TIME in, REFERENCE_TIME out, int rate = 0,
                  bool reload = false)
    {
        const std::u16string wide(path.begin(), path.end());
        return m_capture->BuildXMitGraph(wide.c_str(), in, out, reload, rate);
    }
    // Runs the transmit graph until the camcorder has all it is sent.
    void Transmit()
    {
        com::ComPtr<IMediaEvent> events;
        ASSERT_EQ(events.QueryFrom(m_capture->m_pGraph.Get(), IID_IMediaEvent), S_OK);
        ASSERT_EQ(m_capture->StartXMit(), S_OK);
        LONG code = 0;
        EXPECT_EQ(events->WaitForCompletion(30000, &code), S_OK) << "the transmit ends";
        EXPECT_EQ(code, EC_COMPLETE);
        EXPECT_EQ(m_capture->StopXMit(), S_OK);
    }
    std::string File(const char* name) const { return m_folder.File(name); }
    // Whether the named pin of the graph's filter is connected.
    bool Connected(const char16_t* filter, const char16_t* pin)
    {
        com::ComPtr<IBaseFilter> found;
        com::ComPtr<IPin> named, peer;
        return m_capture->m_pGraph->FindFilterByName(filter, found.Receive()) == S_OK &&
               SUCCEEDED(found->FindPin(pin, named.Receive())) && SUCCEEDED(named->ConnectedTo(peer.Receive())) &&
               peer;
    }

    testing_support::TempDir m_folder;
    testing_support::LoadedResourceModules m_resources{KESTRELON_PROGRAM_MODULES};
    std::unique_ptr<capture_test::SimulatedDevices> m_devices;
    std::unique_ptr<TestCapture> m_capture;
    AfxMessageBoxHandler m_previousBoxes;
};

TEST_F(XMitGraph, TheFramesOfTheRangeReachTheCamcorder)
{
    struct Case {
        int type;
        const char16_t* mux; // the multiplexer the chain goes through, or none
        int out;             // the out point's frame, 0 for the end
        long frames;
    };
    for (const Case& c : {Case{1, nullptr, 15, 10}, Case{2, u"DV Mux", 15, 10}, Case{1, nullptr, 0, 15}}) {
        SCOPED_TRACE("DV type " + std::to_string(c.type) + ", out point " + std::to_string(c.out));
        const std::string path = File(("type" + std::to_string(c.type) + ".avi").c_str());
        if (!std::filesystem::exists(path)) {
            ASSERT_TRUE(WriteGreyDvFile(path, c.type));
        }
        Open();
        ASSERT_EQ(Build(path, 5 * kPalFrame, c.out * kPalFrame), S_OK);
        EXPECT_EQ(m_capture->m_nMode, CaptureGraphMode::Transmit);
        EXPECT_TRUE(InGraph(m_capture->m_pGraph.Get(), u"Async Source"));
        EXPECT_TRUE(InGraph(m_capture->m_pGraph.Get(), u"MediaPlacer"));
        EXPECT_EQ(InGraph(m_capture->m_pGraph.Get(), u"DV Mux"), c.mux != nullptr);
        EXPECT_TRUE(Connected(c.mux ? c.mux : u"MediaPlacer", c.mux ? u"Output" : u"Video Output"));
        Transmit();
        const capture::Received received = capture::SimulatedDvReceived();
        EXPECT_EQ(received.frames, c.frames) << "frames 5 to the one before the out point";
        EXPECT_NEAR(LevelOfDvFrame(received.first, File("first.dv")), LevelOf(5), 4);
        EXPECT_NEAR(LevelOfDvFrame(received.last, File("last.dv")), LevelOf(4 + static_cast<int>(c.frames)), 4);
        m_capture.reset();
    }
}

TEST_F(XMitGraph, TheSampleRateGivesTheDevicesAudioMode)
{
    const std::string path = File("type1.avi");
    ASSERT_TRUE(WriteGreyDvFile(path, 1));
    struct Case {
        int rate;
        int mode; // -1: not set
    };
    for (const Case& c : {Case{44100, 1}, Case{32000, 0}, Case{48000, 2}, Case{0, -1}, Case{22050, 1}}) {
        SCOPED_TRACE(c.rate);
        Open(true, kTiCamcorder);
        ASSERT_EQ(Build(path, 0, 5 * kPalFrame, c.rate), S_OK);
        const capture::Received received = capture::SimulatedDvReceived();
        if (c.mode < 0) {
            EXPECT_TRUE(received.properties.empty());
            continue;
        }
        ASSERT_EQ(received.properties.size(), 1u);
        const capture::PropertySent& sent = received.properties[0];
        EXPECT_TRUE(sent.set == kAudioModeSet);
        EXPECT_EQ(sent.id, 46u);
        EXPECT_EQ(sent.instance, std::vector<BYTE>(8, 0));
        ASSERT_EQ(sent.data.size(), 8u);
        DWORD record[2] = {};
        std::memcpy(record, sent.data.data(), 8);
        EXPECT_EQ(record[0], static_cast<DWORD>(c.mode));
        EXPECT_EQ(record[1], 0u);
    }
}

TEST_F(XMitGraph, AFileWithoutSoundSendsOnlyItsVideoToTheMultiplexer)
{
    playback_test::Clip clip = playback_test::DvClip(10, true);
    clip.audio = nullptr;
    const std::string path = File("silent.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(path, 2, clip));
    Open(true, kTiCamcorder);
    ASSERT_EQ(Build(path, 0, 5 * kPalFrame, 48000), S_OK);
    EXPECT_TRUE(Connected(u"MediaPlacer", u"Video Input"));
    EXPECT_FALSE(Connected(u"MediaPlacer", u"Audio Input"));
    EXPECT_FALSE(Connected(u"MediaPlacer", u"Audio Output"));
    EXPECT_TRUE(Connected(u"MediaPlacer", u"Video Output"));
    EXPECT_TRUE(Connected(u"DV Mux", u"Output"));
    EXPECT_EQ(capture::SimulatedDvReceived().properties.size(), 1u) << "the mode is set on the separate path too";
}

// Ranges that hold no frame of the file send nothing, and the transmit
// still ends.
TEST_F(XMitGraph, ARangeOutsideTheFileOrReversedSendsNothing)
{
    const std::string path = File("type1.avi");
    ASSERT_TRUE(WriteGreyDvFile(path, 1));
    struct Case {
        const char* what;
        REFERENCE_TIME in, out;
    };
    const Case cases[] = {
        {"past the end", 40 * kPalFrame, 50 * kPalFrame},
        {"reversed", 10 * kPalFrame, 5 * kPalFrame},
        {"empty", 5 * kPalFrame, 5 * kPalFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        ASSERT_EQ(Build(path, c.in, c.out), S_OK);
        Transmit();
        EXPECT_EQ(capture::SimulatedDvReceived().frames, 0);
    }
}

TEST_F(XMitGraph, RefusalsLeaveTheModeAsItWas)
{
    const std::string dv = File("type1.avi");
    ASSERT_TRUE(WriteGreyDvFile(dv, 1));
    playback_test::Clip mjpeg;
    mjpeg.video = "mjpeg";
    mjpeg.pixels = "yuvj420p";
    mjpeg.audio = "pcm_s16le";
    const std::string notDv = File("mjpeg.avi");
    ASSERT_TRUE(playback_test::WriteClip(notDv, mjpeg));

    // Not a DV device: refused before anything is built.
    Open(false);
    const int filters = FilterCount(m_capture->m_pGraph.Get());
    EXPECT_EQ(Build(dv, 0, kPalFrame), E_FAIL);
    EXPECT_EQ(FilterCount(m_capture->m_pGraph.Get()), filters);
    EXPECT_NE(m_capture->m_nMode, CaptureGraphMode::Transmit);

    // Outside mode 3 nothing runs.
    Open();
    for (HRESULT (QORCapManager::*call)() : {&QORCapManager::StartXMit, &QORCapManager::PauseXMit,
                                             &QORCapManager::StopXMit})
        EXPECT_EQ((m_capture.get()->*call)(), E_FAIL);
    OAFilterState state = State_Running;
    com::ComPtr<IMediaControl> control;
    ASSERT_EQ(control.QueryFrom(m_capture->m_pGraph.Get(), IID_IMediaControl), S_OK);
    control->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);

    // A file that is not DV goes no further than the multiplexer.
    EXPECT_TRUE(FAILED(Build(notDv, 0, kPalFrame)));
    EXPECT_NE(m_capture->m_nMode, CaptureGraphMode::Transmit);
    // A missing file.
    Open();
    EXPECT_TRUE(FAILED(Build(File("missing.avi"), 0, kPalFrame)));
    EXPECT_EQ(m_capture->BuildXMitGraph(nullptr, 0, kPalFrame, false, 0), E_POINTER);
}

TEST_F(XMitGraph, TearingDownTakesTheWholeChainAway)
{
    const std::string path = File("type2.avi");
    ASSERT_TRUE(WriteGreyDvFile(path, 2));
    for (bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "device reloaded" : "device kept");
        Open();
        ASSERT_EQ(Build(path, 0, 5 * kPalFrame, 48000, reload), S_OK);
        EXPECT_GT(FilterCount(m_capture->m_pGraph.Get()), 4);
        ASSERT_EQ(m_capture->TearDownGraph(), S_OK);
        EXPECT_EQ(FilterCount(m_capture->m_pGraph.Get()), 1);
        EXPECT_TRUE(InGraph(m_capture->m_pGraph.Get(), u"VidCap"));
        EXPECT_EQ(m_capture->m_nMode, CaptureGraphMode::DevicesOnly);
        EXPECT_EQ(m_capture->StartXMit(), E_FAIL);
    }
}

} // namespace
