// The player's two editing graphs: the scene scan over a clip of coloured
// shots with cuts at known frames, and the retiming of a range into an AVI
// file, checked by reading the file back through libavformat.

#include <filesystem>
#include <optional>

#include "Platform/DShow/Filters/testing/StandInFilters.h"
#include "Win32/Sb/Media/SceneDetectHelper.h"
#include "Win32/Sb/Media/TimeWarpHelper.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Preview/tests/PlayerTestSupport.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Preview/tests/PreviewTestSupport.h"

using namespace preview_test;

namespace {

// Drives a CAMPlayControl through whole editing graphs over clips written on the spot, and judges
// them by what comes out. The scan tests play to the end and ask the scene detect helper for its
// cuts. The warp tests name an output file, play the range into it and inspect the result. Both
// wait on the host window, which records the end message the player sends. The failure tests check
// what is left behind when a graph cannot be built or run.
constexpr RECT kArea{0, 0, 320, 240};
constexpr UINT kEndMessage = WM_APP + 6;

class EditingGraphTest : public HostedPreviewTest {
protected:
    // Plays the loaded graph to its end.
    bool PlayToTheEnd(CAMPlayControl& player)
    {
        // An end message recorded for an earlier run would end the wait at once, so the record is
        // emptied first. The target is set before Play so that the end of a short clip is not
        // missed.
        m_host.Clear();
        player.SetEndTarget(m_host.GetSafeHwnd(), kEndMessage, 0);
        player.Play();
        return PlayUntil(player, [&] { return !m_host.Of(kEndMessage).empty(); });
    }
    // Scans a clip of four shots a second long and checks the cuts found.
    void Scan(const std::string& path, bool mpeg2, bool scaler, SIZE scanned);

};

TEST_F(EditingGraphTest, TheScanFindsEachCutWithinAFrame)
{
    struct Case {
        const char* what;
        const char* name;
        playback_test::Clip clip;
        bool scaler;     // "VidScale" can be created
        SIZE scanned;    // the picture the detector sees
    };
    playback_test::Clip mjpeg;
    mjpeg.video = "mjpeg";
    mjpeg.pixels = "yuvj420p";
    // An MPEG-2 picture larger than the scan's, so that scaling shows.
    playback_test::Clip mpeg2;
    mpeg2.container = "mpeg";
    mpeg2.video = "mpeg2video";
    mpeg2.audio = "mp2";
    mpeg2.width = 352;
    mpeg2.height = 288;
    // Each case is a copy, not a reference, because the body sets the frame count and shot length
    // on its clip.
    for (Case c : {Case{"MJPEG", "shots.avi", mjpeg, true, {320, 240}},
                   Case{"MPEG-2 with sound", "shots.mpg", mpeg2, true, {320, 240}},
                   Case{"MPEG-2 without the scaler", "unscaled.mpg", mpeg2, false, {352, 288}}}) {
        SCOPED_TRACE(c.what);
        c.clip.frames = 100;
        // 100 frames in shots of 25 make four shots, which at 25 frames per second start at 0, 1,
        // 2 and 3 seconds, the cuts Scan expects.
        c.clip.shotLength = 25;
        const std::string path = Path(c.name);
        ASSERT_TRUE(playback_test::WriteClip(path, c.clip));
        std::optional<playback_test::SystemFilterStandIn> hidden;
        if (!c.scaler)
            hidden.emplace(CLSID_VidScale, nullptr);
        // Having sound stands for being MPEG-2 here, as that is the clip given an audio codec; the
        // filter checks in Scan run for it alone.
        Scan(path, c.clip.audio != nullptr, c.scaler, c.scanned);
    }
}

TEST_F(EditingGraphTest, WithoutTheDetectorTheScanFailsAndLeavesThePlayerEmpty)
{
    playback_test::Clip clip = NumberedClip(10, false);
    const std::string path = Path("clip.avi");
    ASSERT_TRUE(playback_test::WriteClip(path, clip));
    ASSERT_EQ(graph_test::CallModule("Generic", "DllUnregisterServer"), S_OK);
    CAMPlayControl player(&m_host, kArea);
    // The result is kept and checked later, so that the module is registered again before any
    // check on the player can end the test.
    const BOOL loaded = player.SetupPlayer(path.c_str(), 0, 0, kFrame25, FALSE, TRUE, FALSE, TRUE, TRUE);
    ASSERT_EQ(graph_test::CallModule("Generic", "DllRegisterServer"), S_OK);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(player.m_pGraph);
    EXPECT_EQ(player.GetSceneDetectHelper(), nullptr);
}

void EditingGraphTest::Scan(const std::string& path, bool mpeg2, bool scaler, SIZE scanned)
{
    CAMPlayControl player(&m_host, kArea);
    // The last argument asks for the scan graph: the warp tests pass the same flags with FALSE
    // there. The range is the clip's full four seconds.
    ASSERT_TRUE(player.SetupPlayer(path.c_str(), 0, 4 * kUnits, kFrame25, FALSE, TRUE, FALSE, TRUE, TRUE));
    SceneDetectHelper* scan = player.GetSceneDetectHelper();
    ASSERT_NE(scan, nullptr);
    ASSERT_EQ(scan->SetParameters(0.5, 1.0), S_OK);
    ASSERT_EQ(scan->Start(), S_OK);
    ASSERT_TRUE(PlayToTheEnd(player));
    EXPECT_EQ(player.GetPlayState(), CPlayControl::kStopped) << "the scan stops at its end";

    const double cuts[] = {0.0, 1.0, 2.0, 3.0};
    for (int i = 0; i < 4; ++i) {
        // Starting from -1 makes a value that was never written fail even for cut 0, since it is a
        // whole second away.
        double seconds = -1;
        ASSERT_EQ(scan->GetScene(i, &seconds), S_OK) << "cut " << i;
        // One frame at 25 per second lasts 0.04 s; the tiny extra lets a cut exactly one frame off
        // pass despite rounding.
        EXPECT_NEAR(seconds, cuts[i], 0.04 + 1e-9) << "cut " << i;
    }
    double seconds = -1;
    EXPECT_EQ(scan->GetScene(4, &seconds), E_FAIL) << "no cut past the last";
    if (mpeg2) {
        EXPECT_EQ(graph_test::HasFilter(player.m_pGraph.Get(), u"VidScale"), scaler);
        EXPECT_TRUE(graph_test::HasFilter(player.m_pGraph.Get(), u"Sewer")) << "the sound goes to the discard sink";
    }
    // The last cut lies at 3000 ms, so a position beyond it shows that the scan ran on into the
    // fourth shot.
    EXPECT_GT(player.GetPosition(), 3000) << "the position is the scanner's";
    com::ComPtr<IBasicVideo> video;
    LONG width = 0, height = 0;
    ASSERT_EQ(video.QueryFrom(player.m_pGraph.Get(), IID_IBasicVideo), S_OK);
    ASSERT_EQ(video->GetVideoSize(&width, &height), S_OK);
    // With the scaler the 352 by 288 source arrives as 320 by 240; without it the size stays that
    // of the source.
    EXPECT_EQ(width, scanned.cx);
    EXPECT_EQ(height, scanned.cy);

    // Rebuilding drops the scan helper, so the pointer in scan must not be used from here on.
    ASSERT_TRUE(player.RebuildGraph(FALSE));
    EXPECT_EQ(player.GetSceneDetectHelper(), nullptr) << "back on the playback graph";
}

TEST_F(EditingGraphTest, TheWarpWritesTheRangeRetimedIntoAnAvi)
{
    struct Case {
        const char* what;
        bool dv;
        bool pal;
        int encoder;
        float rate;
        const char* codec;
        int height;
    } const cases[] = {
        {"uncompressed", false, false, TimeWarpHelper::kNoEncoder, 25.0f, "rawvideo", 240},
        {"NTSC DV", true, false, TimeWarpHelper::kDvEncoder, 29.97f, "dvvideo", 480},
        {"PAL DV", true, true, TimeWarpHelper::kDvEncoder, 25.0f, "dvvideo", 576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = Path(std::string("source-") + c.what + ".avi");
        if (c.dv) {
            // The sources last at least the eight seconds loaded below: 200 frames at 25 per
            // second are 8 s, 240 at 29.97 slightly more.
            ASSERT_TRUE(playback_test::WriteDvAvi(source, 2, c.pal ? 200 : 240, c.pal));
        } else {
            playback_test::Clip clip = NumberedClip(200, false);
            ASSERT_TRUE(playback_test::WriteClip(source, clip));
        }
        const std::string output = Path(std::string("warped-") + c.what + ".avi");
        // A frame's length in 100 ns units: 333667 is 33.3667 ms, one frame at 29.97 per second.
        const LONGLONG frame = c.pal || !c.dv ? kFrame25 : 333667;
        CAMPlayControl player(&m_host, kArea);
        ASSERT_TRUE(player.SetupPlayer(source.c_str(), 0, 8 * kUnits, frame, FALSE, TRUE, FALSE, TRUE, FALSE));
        ASSERT_TRUE(player.SetupTimeWarpGraph(output.c_str(), 0, 0.5f, c.rate, c.encoder, 2.0f, 6.0f));
        ASSERT_NE(player.GetTimeWarpHelper(), nullptr);
        ASSERT_TRUE(PlayToTheEnd(player));
        player.CleanupAndHide();

        media_fixtures::ReadBackFile file;
        ASSERT_TRUE(media_fixtures::ReadBackMediaFile(output, file));
        EXPECT_EQ(file.videoCodec, c.codec);
        EXPECT_EQ(file.height, c.height);
        // This gives 50 frames at 25 per second and 59.94 at 29.97; with the tolerance, 49 to 51
        // and 59 to 61 packets pass.
        const double expected = 2.0 * c.rate;
        EXPECT_NEAR(static_cast<double>(file.videoPackets.size()), expected, 1.5)
            << "four seconds at half the length make two";
    }
}

TEST_F(EditingGraphTest, BadWarpArgumentsFailBeforeAnyFileIsWritten)
{
    const std::string source = Path("source.avi");
    ASSERT_TRUE(playback_test::WriteClip(source, NumberedClip(50, false)));
    struct Case {
        const char* what;
        int mode;
        float speed;
        float rate;
        const char* output;
    } const cases[] = {
        {"speed 0", 0, 0.0f, 25.0f, "a.avi"},
        {"rate 0", 0, 2.0f, 0.0f, "b.avi"},
        {"mode 11", 11, 2.0f, 25.0f, "c.avi"},
        {"an unwritable folder", 0, 2.0f, 25.0f, "no/such/folder/d.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAMPlayControl player(&m_host, kArea);
        ASSERT_TRUE(player.SetupPlayer(source.c_str(), 0, 2 * kUnits, kFrame25, FALSE, TRUE, FALSE, TRUE, FALSE));
        const std::string output = Path(c.output);
        BOOL built = player.SetupTimeWarpGraph(output.c_str(), c.mode, c.speed, c.rate, TimeWarpHelper::kNoEncoder,
                                               0.0f, 1.0f);
        // Bad numbers are expected to fail while building, but a bad folder may show only when the
        // graph runs. In that case built takes on the meaning of still playing after the graph has
        // settled.
        if (built) {
            // A folder that cannot be written fails when the file opens.
            player.Play();
            Settle(player.m_pGraph.Get());
            built = player.GetPlayState() == CPlayControl::kPlaying;
        }
        player.CleanupAndHide();
        EXPECT_FALSE(built);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

} // namespace
