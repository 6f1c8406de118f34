// The DirectShow clip player on the headless desktop, with clips made at
// test time: exact frames on seeks and pauses, the in and out points, the
// end and loop notifications, sound, DV resolutions, full screen and files
// that cannot be played.

#include <algorithm>
#include <fstream>

#include "Filters/Common/PluginClasses.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Preview/tests/PlayerTestSupport.h"
#include "Win32/Sb/Preview/tests/PreviewTestSupport.h"
#include "Win32/Utils/GraphEventMessage.h"

using com::ComPtr;
using namespace preview_test;

namespace {

// The area is 320 x 240 (330 - 10 by 250 - 10), the size of the numbered clips.
constexpr RECT kArea{10, 10, 330, 250};
constexpr UINT kEndMessage = WM_APP + 5;

// Gives the first sound stream of an AVI a format tag that no decoder of
// the platform takes, so the splitter still offers the stream.
bool MakeSoundUndecodable(const std::string& path)
{
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(path);
    // The search takes four characters and leaves out the literal's closing zero. When nothing
    // matches it returns the end, and a search begun at the end returns the end again, so the two
    // searches below can be chained without a check between them.
    const auto find = [&](const char* tag, std::vector<unsigned char>::iterator from) {
        return std::search(from, bytes.end(), tag, tag + 4);
    };
    // In an AVI the stream header with the type auds comes before its format chunk, so the first
    // strf found after it belongs to the sound and not to the video stream.
    const auto format = find("strf", find("auds", bytes.begin()));
    // A tag that was not found gives a distance of 0 and fails here too. Otherwise ten bytes are
    // needed: four of the chunk name, four of its size and two of the format tag.
    if (bytes.end() - format < 10)
        return false;
    // The format tag is the first field of the format, after the eight bytes of chunk name and
    // size. It is stored low byte first, so the two bytes make 0x4B4C.
    format[8] = 0x4C;
    format[9] = 0x4B;
    return media_fixtures::WriteBytes(path, bytes);
}

// Works on the host window m_host, which records the messages sent to it, so a test can name it as
// the target of the player's notices. The helpers read the frame number back from the picture
// itself, which shows what is on screen independently of the position the player reports.
class PlayerTest : public HostedPreviewTest {
protected:
    std::string Clip(const char* name, const playback_test::Clip& clip)
    {
        const std::string path = Path(name);
        EXPECT_TRUE(playback_test::WriteClip(path, clip));
        return path;
    }
    // Loads with the points of the whole clip (or those given).
    BOOL Load(CAMPlayControl& player, const std::string& path, LONGLONG in, LONGLONG out, BOOL quiet = TRUE)
    {
        // Points and frame time are in units of 100 ns, while the player's seeks and getters work
        // in milliseconds: kFrame25 is 400000 units, or 40 ms.
        return player.SetupPlayer(path.c_str(), in, out, kFrame25, FALSE, TRUE, FALSE, quiet, FALSE);
    }
    int Shown(CAMPlayControl& player)
    {
        // A seek completes in the background; without the wait the renderer could still hold the
        // picture of the step before.
        Settle(player.m_pGraph.Get());
        return ShownFrame(player.m_pGraph.Get());
    }
    // The graph holds no audio renderer and the picture plays from the start.
    void ExpectSilentPlayback(CAMPlayControl& player)
    {
        // The graph answers for IBasicAudio through a renderer inside it, so a failed query tells
        // that none is left. The position must then pass 200 ms, five frames at 25 per second,
        // which shows that time runs on without the sound.
        ComPtr<IBasicAudio> audio;
        EXPECT_NE(audio.QueryFrom(player.m_pGraph.Get(), IID_IBasicAudio), S_OK) << "no audio renderer";
        player.SeekFirst();
        player.Play();
        EXPECT_EQ(player.GetPlayState(), CPlayControl::kPlaying);
        EXPECT_TRUE(PlayUntil(player, [&] { return player.GetPosition() > 200; })) << "the picture plays on";
    }

};

TEST_F(PlayerTest, SeeksShowTheNearestFrameExactlyAndLeaveThePlayerPaused)
{
    const std::string path = Clip("numbered.avi", NumberedClip(25, false));
    CAMPlayControl player(&m_host, kArea);
    ASSERT_TRUE(Load(player, path, 0, kUnits));
    EXPECT_EQ(player.GetStart(), 0);
    EXPECT_EQ(player.GetStop(), 1000);
    EXPECT_EQ(player.GetDuration(), 1000);

    // The clip plays first, so the first seek below has to pause it by itself.
    player.Play();
    EXPECT_EQ(player.GetPlayState(), CPlayControl::kPlaying);
    // Frames last 40 ms: 130 / 40 = 3.25 goes to frame 3 and 150 / 40 = 3.75 to frame 4. A target
    // outside the points is held inside them, so 5000 gives frame 24, the last one before the out
    // point at 1000.
    struct Step {
        const char* what;
        std::function<void()> act;
        int frame;
    } const steps[] = {
        {"between frames 3 and 4, nearer 3", [&] { player.SeekTo(130); }, 3},
        {"between frames 3 and 4, nearer 4", [&] { player.SeekTo(150); }, 4},
        {"one frame on", [&] { player.SeekNext(); }, 5},
        {"one frame back", [&] { player.SeekPrevious(); }, 4},
        {"before the in point", [&] { player.SeekTo(-500); }, 0},
        {"past the out point", [&] { player.SeekTo(5000); }, 24},
        {"the first frame", [&] { player.SeekFirst(); }, 0},
        {"the last frame", [&] { player.SeekLast(); }, 24},
    };
    // The steps depend on their order, as SeekNext and SeekPrevious count from the step before:
    // 150 ms shows frame 4, one on is 5 and one back is 4 again.
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(player.GetPlayState(), CPlayControl::kPaused) << step.what;
        EXPECT_EQ(Shown(player), step.frame) << step.what;
        EXPECT_EQ(player.GetPosition() / 40, step.frame) << step.what;
    }
    // 520 ms is the start of frame 13. The number bars tell only which frame is held; the
    // comparison with the reference decode also covers its colours and orientation.
    player.SeekTo(520);
    Settle(player.m_pGraph.Get());
    EXPECT_LT(DifferenceFromReference(HeldFrame(player.m_pGraph.Get()), path, player.GetPosition() / 40), 3.0)
        << "the picture is the reference decode of the frame at the position";
}

TEST_F(PlayerTest, WithoutPointsOrAFrameTimeNothingIsPositionedAndTheSeeksDoNothing)
{
    const std::string path = Clip("numbered.avi", NumberedClip(10, false));
    // Two setups in which positioning has nothing to work with: an out point of 0 means that no
    // points were given, and without a frame time a seek cannot be rounded to a frame. Both still
    // load.
    struct Case {
        const char* what;
        LONGLONG out;
        LONGLONG frame;
    } const cases[] = {{"no points", 0, kFrame25}, {"no frame time", 4 * kFrame25, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAMPlayControl player(&m_host, kArea);
        ASSERT_TRUE(player.SetupPlayer(path.c_str(), 0, c.out, c.frame, FALSE, TRUE, FALSE, TRUE, FALSE));
        EXPECT_EQ(player.GetStart(), 0);
        // The out point is reported as given even where it is not used for positioning: 4 * 400000
        // / 10000 = 160 ms in the second case.
        EXPECT_EQ(player.GetStop(), c.out / 10000);
        for (auto seek : {&CAMPlayControl::SeekFirst, &CAMPlayControl::SeekLast, &CAMPlayControl::SeekNext,
                          &CAMPlayControl::SeekPrevious})
            (player.*seek)();
        player.SeekTo(200);
        EXPECT_EQ(player.GetPlayState(), CPlayControl::kStopped) << "no seek paused the graph";
        EXPECT_EQ(player.GetPosition(), 0);
    }
}

TEST_F(PlayerTest, AnOutPointPastTheMediumIsLoweredToItsDuration)
{
    // Ten frames last 400 ms, so an out point of 100 s comes down to 400. The length counts from
    // the in point: 400 - 80 = 320.
    const std::string path = Clip("numbered.avi", NumberedClip(10, false));
    CAMPlayControl player(&m_host, kArea);
    ASSERT_TRUE(Load(player, path, kFrame25 * 2, 100 * kUnits));
    EXPECT_EQ(player.GetStop(), 400);
    EXPECT_EQ(player.GetLength(), 320);
}

TEST_F(PlayerTest, PlayingPastTheOutPointEndsOnTheLastFrameOrLoops)
{
    const std::string path = Clip("numbered.avi", NumberedClip(20, false));
    // Frames 2 to 9 are played, from 80 ms to the out point at 400 ms, where frame 10 would begin.
    // The clip has 20 frames, so the end reached is the out point and not the end of the file.
    for (const BOOL loop : {FALSE, TRUE}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        // The host outlives both passes, and an end message left from the first would fail the
        // check for none in the second.
        m_host.Clear();
        CAMPlayControl player(&m_host, kArea);
        ASSERT_TRUE(Load(player, path, kFrame25 * 2, kFrame25 * 10));
        // The graph's events and the loop notice share one message number. The last argument comes
        // back as lParam, 0 for the one and 42 for the other, and tells them apart.
        player.SetNotifyWindow(m_host.GetSafeHwnd(), kGraphEventMessage, 0);
        player.SetEndTarget(m_host.GetSafeHwnd(), kEndMessage, 7);
        player.SetLoopTarget(m_host.GetSafeHwnd(), kGraphEventMessage, 42);
        player.SetLoop(loop);
        player.SeekFirst();
        player.Play();
        if (loop) {
            ASSERT_TRUE(PlayUntil(player, [&] { return !m_host.Of(0x412).empty() && m_host.Of(0x412).back().lParam == 42; }));
            EXPECT_EQ(player.GetPlayState(), CPlayControl::kPlaying) << "a loop plays on from the in point";
            EXPECT_TRUE(m_host.Of(kEndMessage).empty());
            player.SetLoop(FALSE);
            player.Stop();
            continue;
        }
        ASSERT_TRUE(PlayUntil(player, [&] { return !m_host.Of(kEndMessage).empty(); }));
        // Whatever the graph still reports of its end changes nothing.
        player.OnGraphEvent(EC_COMPLETE, 0, 0);
        // Asking for the position and pumping once more gives a second end message, were one
        // posted, the chance to arrive before the count.
        player.GetPosition();
        Pump();
        ASSERT_EQ(m_host.Of(kEndMessage).size(), 1u) << "the end is posted once";
        EXPECT_EQ(m_host.Of(kEndMessage)[0], (Received{kEndMessage, 0, 7}));
        EXPECT_EQ(player.GetPlayState(), CPlayControl::kPaused);
        EXPECT_EQ(player.GetPosition() / 40, 9);
        EXPECT_EQ(Shown(player), 9) << "the last frame before the out point stays on screen";
    }
}

TEST_F(PlayerTest, SoundRunsTheClockAndReleasingItLeavesPlaybackSilent)
{
    const std::string path = Clip("sound.avi", NumberedClip(25, true));
    CAMPlayControl player(&m_host, kArea);
    ASSERT_TRUE(Load(player, path, 0, kUnits));
    // The graph picks its clock when it first leaves the stopped state.
    player.SeekFirst();
    // The graph's clock is queried for IBasicAudio: an object that answers both is the audio
    // renderer, as a plain system clock has no volume to set.
    ComPtr<IMediaFilter> graph;
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(graph.QueryFrom(player.m_pGraph.Get(), IID_IMediaFilter), S_OK);
    ASSERT_EQ(graph->GetSyncSource(clock.Receive()), S_OK);
    ComPtr<IBasicAudio> clockIsRenderer;
    EXPECT_EQ(clockIsRenderer.QueryFrom(clock.Get(), IID_IBasicAudio), S_OK) << "the audio renderer's clock";
    // These references would keep the audio renderer alive past ReleaseAudio, so they are dropped
    // first.
    clock.Reset();
    clockIsRenderer.Reset();

    player.ReleaseAudio();
    ExpectSilentPlayback(player);
}

TEST_F(PlayerTest, SoundThatCannotBeDecodedIsReportedOnceAndThePictureGoesOnSilent)
{
    const std::string path = Clip("odd-sound.avi", NumberedClip(25, true));
    ASSERT_TRUE(MakeSoundUndecodable(path));
    CAMPlayControl player(&m_host, kArea);
    // With quiet off the player shows its message boxes, which m_boxes collects. The load still
    // succeeds, because the picture can be played.
    ASSERT_TRUE(Load(player, path, 0, kUnits, FALSE));
    ASSERT_EQ(m_boxes.size(), 1u) << "one message for the sound";
    // rfind from position 0 matches at the start only, so more detail may follow the sentence.
    EXPECT_EQ(m_boxes[0].rfind("The audio cannot be played; playback goes on without sound.", 0), 0u) << m_boxes[0];
    ExpectSilentPlayback(player);
    EXPECT_EQ(m_boxes.size(), 1u) << "playing shows no second message";
}

TEST_F(PlayerTest, DvDecodesAtHalfSizeInASmallAreaAndWholeInFullScreen)
{
    const std::string path = Path("dv.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(path, 2, 5));
    {
        // The area is half of 720 x 480 each way. The block ends this player before the next one
        // opens the same file.
        CAMPlayControl player(&m_host, RECT{0, 0, 360, 240});
        ASSERT_TRUE(Load(player, path, 0, kUnits / 30 * 5));
        ComPtr<IBasicVideo> video;
        LONG width = 0, height = 0;
        ASSERT_EQ(video.QueryFrom(player.m_pGraph.Get(), IID_IBasicVideo), S_OK);
        ASSERT_EQ(video->GetVideoSize(&width, &height), S_OK);
        EXPECT_EQ(width, 360);
        EXPECT_EQ(height, 240);
    }
    CAMPlayControl player(&m_host, RECT{0, 0, 360, 240});
    // The drain is named before the setup, which already enters full screen.
    player.m_hMessageDrain = m_host.GetSafeHwnd();
    ASSERT_TRUE(player.SetupPlayer(path.c_str(), 0, 0, kUnits / 30, TRUE, TRUE, FALSE, TRUE, FALSE));
    EXPECT_TRUE(player.IsFullScreen());
    EXPECT_TRUE(player.GetFullScreenMode());
    ComPtr<IBasicVideo> video;
    ComPtr<IVideoWindow> window;
    LONG width = 0, height = 0, left = -1, top = -1;
    ASSERT_EQ(video.QueryFrom(player.m_pGraph.Get(), IID_IBasicVideo), S_OK);
    ASSERT_EQ(video->GetVideoSize(&width, &height), S_OK);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 480);
    ASSERT_EQ(window.QueryFrom(player.m_pGraph.Get(), IID_IVideoWindow), S_OK);
    ASSERT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ(CRect(left, top, left + width, top + height), CRect(0, 0, 1024, 768)) << "the screen is covered";

    // Keys pressed over the full-screen video reach the drain.
    m_host.Clear();
    display::PressKey(VK_ESCAPE);
    display::ReleaseKey(VK_ESCAPE);
    EXPECT_TRUE(PlayUntil(player, [&] {
        for (const Received& key : m_host.Of(WM_KEYDOWN))
            if (key.wParam == VK_ESCAPE)
                return true;
        return false;
    })) << "Escape reached the message drain";

    // Another window taking the focus ends full screen, and the player
    // learns it from the graph.
    ::SetForegroundWindow(m_host.GetSafeHwnd());
    EXPECT_TRUE(PlayUntil(player, [&] { return !player.IsFullScreen(); }));
    EXPECT_FALSE(player.GetFullScreenMode());
}

TEST_F(PlayerTest, FilesThatCannotBePlayedLeaveThePlayerEmpty)
{
    const std::string empty = Path("empty.avi"), text = Path("notes.avi"), truncated = Path("cut.avi");
    std::ofstream(empty).close();
    std::ofstream(text) << "not a media file at all, only words";
    const std::string whole = Clip("whole.avi", NumberedClip(10, false));
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(whole);
    // 200 bytes keep the beginning of an AVI but none of its frames.
    bytes.resize(200);
    media_fixtures::WriteBytes(truncated, bytes);
    for (const std::string& path : {Path("missing.avi"), empty, text, truncated}) {
        for (const BOOL quiet : {TRUE, FALSE}) {
            SCOPED_TRACE(path + (quiet ? " quiet" : " with messages"));
            m_boxes.clear();
            CAMPlayControl player(&m_host, kArea);
            EXPECT_FALSE(Load(player, path, 0, kUnits, quiet));
            EXPECT_EQ(m_boxes.size(), quiet ? 0u : 1u);
            if (!quiet && !m_boxes.empty()) {
                EXPECT_EQ(m_boxes[0].rfind("The video cannot be played.", 0), 0u) << m_boxes[0];
            }
            // A failed load leaves no graph, and the calls below have to return without one; state
            // and duration then answer as for a player that was never loaded.
            EXPECT_FALSE(player.m_pGraph);
            player.Play();
            player.SeekTo(100);
            player.Pause();
            EXPECT_EQ(player.GetPlayState(), CPlayControl::kStopped);
            EXPECT_EQ(player.GetDuration(), 0);
        }
    }
}

} // namespace
