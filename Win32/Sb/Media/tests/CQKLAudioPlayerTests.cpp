// The audio-file player on the null audio device.

#include <cstdlib>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Media/CQKLAudioPlayer.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"

using namespace graph_test;

namespace {

// Takes CQKLAudioPlayer through the stages of its life: empty, rendered, running, ended, rendered
// again and failed. The waves are written at test time, and the tests reach into m_pControl and
// m_pGraph to script a state or to post an event. After Run a test calls HandleGraphEvents, since
// that is where the end of the stream is taken up and playing stops.
class AudioPlayerTest : public GraphFolder {
protected:
    // Runs once before this fixture's first test. The final 1 overwrites a driver already named in
    // the environment.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "kestrelon-none", 1); }

    std::u16string Tone(double seconds)
    {
        std::string path = Path("tone.wav");
        media_fixtures::SoundClip clip;
        clip.seconds = seconds;
        EXPECT_TRUE(media_fixtures::WriteSound(path, clip));
        return Wide(path);
    }
};

TEST(AudioPlayer, EmptyPlayerDoesNothing)
{
    CQKLAudioPlayer player;
    EXPECT_EQ(player.Run(), E_POINTER);
    EXPECT_EQ(player.Pause(), E_POINTER);
    EXPECT_EQ(player.Stop(), E_POINTER);
    // An empty player is at its end and not playing, so a loop that waits on either answer
    // finishes at once.
    EXPECT_EQ(player.IsAtEnd(), TRUE);
    EXPECT_EQ(player.IsPlaying(), FALSE);
    EXPECT_EQ(player.HandleGraphEvents(), E_FAIL);
    EXPECT_EQ(player.SetNotifyWindow(nullptr, 0x412, 0), E_FAIL);
    EXPECT_EQ(player.RenderFile(nullptr), E_POINTER);
}

TEST(AudioPlayer, PlayingFollowsTheGraphState)
{
    struct Case {
        OAFilterState state;
        HRESULT result;
        BOOL playing;
    };
    // The intermediate result is a success code: a graph still changing state counts as playing
    // even though the state it reports is stopped.
    const Case cases[] = {
        {State_Running, S_OK, TRUE},
        {State_Paused, S_OK, FALSE},
        {State_Stopped, VFW_S_STATE_INTERMEDIATE, TRUE},
        // A graph whose state cannot be read is not playing.
        {State_Running, E_FAIL, FALSE},
    };
    for (const Case& each : cases) {
        ScriptedControl control;
        control.state = each.state;
        control.stateResult = each.result;
        CQKLAudioPlayer player;
        player.m_pControl = &control;
        EXPECT_EQ(player.IsPlaying(), each.playing) << each.state << " " << each.result;
        // Detaches the scripted control, which lives on the stack, before the player's destructor
        // runs.
        player.m_pControl.Reset();
    }
}

TEST_F(AudioPlayerTest, PlaysAWaveToItsEnd)
{
    std::u16string path = Tone(0.3);
    CQKLAudioPlayer player;
    ASSERT_EQ(player.RenderFile(path.c_str()), S_OK);
    EXPECT_EQ(player.IsAtEnd(), FALSE);
    ASSERT_TRUE(SUCCEEDED(player.Run()));
    EXPECT_EQ(player.IsPlaying(), TRUE);
    // The end of the stream stops the graph; bounded, never reached when
    // the player works.
    for (int i = 0; i < 400 && player.IsPlaying(); ++i)
        EXPECT_EQ(player.HandleGraphEvents(), S_OK);
    EXPECT_EQ(player.IsPlaying(), FALSE);
    EXPECT_EQ(player.Release(), S_OK);
    EXPECT_EQ(player.IsAtEnd(), TRUE);
}

// The graph's end-of-stream report ends the playback even when the
// position read after it is still short of the stop, as on a loaded machine.
TEST_F(AudioPlayerTest, TheReportedEndIsTheEndWhateverThePosition)
{
    // Five seconds keep the real end far away, so only the posted report can end the playback
    // here.
    std::u16string path = Tone(5.0);
    CQKLAudioPlayer player;
    ASSERT_EQ(player.RenderFile(path.c_str()), S_OK);
    ASSERT_TRUE(SUCCEEDED(player.Run()));
    com::ComPtr<IMediaEventSink> sink;
    ASSERT_TRUE(SUCCEEDED(sink.QueryFrom(player.m_pGraph.Get(), IID_IMediaEventSink)));
    // As the renderers report it: each for itself.
    com::ComPtr<IEnumFilters> filters;
    ASSERT_TRUE(SUCCEEDED(player.m_pGraph->EnumFilters(filters.Receive())));
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        // The graph passes a completion on once its renderers have all reported, hence one report
        // in the name of each filter.
        sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(filter));
        filter->Release();
    }
    EXPECT_EQ(player.HandleGraphEvents(), S_OK);
    EXPECT_EQ(player.IsPlaying(), FALSE);
    EXPECT_EQ(player.IsAtEnd(), TRUE);
    // Playing again starts a new run that has not ended.
    ASSERT_TRUE(SUCCEEDED(player.Run()));
    EXPECT_EQ(player.IsAtEnd(), FALSE);
    EXPECT_EQ(player.Release(), S_OK);
}

TEST_F(AudioPlayerTest, RenderingAgainReleasesTheOldGraph)
{
    std::u16string path = Tone(0.2);
    CQKLAudioPlayer player;
    ASSERT_EQ(player.RenderFile(path.c_str()), S_OK);
    IGraphBuilder* first = player.m_pGraph.Get();
    // The extra reference keeps the old graph alive, so the new one cannot get its address, and
    // the last Release can show that the player let go.
    first->AddRef();
    ASSERT_EQ(player.RenderFile(path.c_str()), S_OK);
    EXPECT_NE(player.m_pGraph.Get(), first);
    EXPECT_EQ(first->Release(), 0u);
}

TEST_F(AudioPlayerTest, FileWithoutSoundFails)
{
    std::string path = Path("nothing.wav");
    ASSERT_TRUE(media_fixtures::WriteBytes(path, {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd'}));
    CQKLAudioPlayer player;
    EXPECT_TRUE(FAILED(player.RenderFile(Wide(path).c_str())));
    // A failed render leaves the player answering as an empty one does.
    EXPECT_EQ(player.Run(), E_POINTER);
}

} // namespace
