// The audio panel on the real view in mode 4: the panel as the preview's
// player, adding tracks, the volume slider, the check boxes written into the
// scene, the frame commands and their update rules, Remove and Revert, the
// level meter and the deferred player rebuild, and the trim dialog's answer.

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/ToneWav.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Panels/AudioPanel.h"
#include "Win32/Sb/Panels/AudioTrackTable.h"
#include "Win32/Sb/Panels/WaveOutPlayer.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Panels/tests/AudioPanelDriving.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/SBDocHost.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Toolkit/ButtonElement.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/PopupMenuService.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

using outside_testing::Tone;
using outside_testing::WavLayout;
using outside_testing::WriteWav;

class AudioPanelTest : public PanelTest {
protected:
    // The driver name is put into the environment before the base set-up runs, so whatever that
    // set-up starts already finds it there. The last argument replaces a value inherited from the
    // shell.
    void SetUp() override
    {
        // The player plays on the null output: no sound card is asked.
        setenv("SDL_AUDIODRIVER", "kestrelon-none", 1);
        PanelTest::SetUp();
    }
    // Builds a storyboard with one plain colour scene of the given length and enters the audio
    // mode on item 0. A wrong or missing panel is recorded as a failure but does not end the test,
    // so each caller asserts the pointer again before using it.
    CAudioPanel* Open(double seconds = 3)
    {
        Build({ColourScene(RGB(40, 80, 120), seconds)});
        auto* panel = dynamic_cast<CAudioPanel*>(EnterMode(0, CAudioPanel::kMode));
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    // Writes a mono tone under the test's own folder and returns its path. The length is counted
    // in samples at 11025 a second: the default 22050 gives 2 seconds, 33075 gives 3. A test that
    // compares points or lengths depends on this.
    std::string ToneFile(const std::string& name, double hertz = 440, size_t frames = 22050)
    {
        const std::string path = files.File(name);
        EXPECT_TRUE(WriteWav(path, WavLayout{}, Tone(hertz, 11025, frames, 8000)));
        return path;
    }
    void Slide(CAudioPanel* panel, int value) { SlideVolume(panel, value); }
    void Click(CAudioPanel* panel, int id, bool checked) { ClickBox(panel, id, checked); }
    void Select(CAudioPanel* panel, int row) { SelectRow(panel, row); }
    // The scene's clip of track `track` (null when the track is empty).
    AudioClip* TrackClip(CAudioPanel* panel, int track)
    {
        // Tracks are counted from 0, but the clip is taken at position 1 of its list. With own
        // sound hidden, record 1 of the panel is therefore track 0 here.
        AudioClipList* list = panel->GetScene()->GetAudio()->GetTrack(track);
        return list ? list->GetAt(1) : nullptr;
    }
    // Reads the state of the control's window, which is what the user sees. The frame commands
    // have a rule of their own, asked through IsCommandEnabled.
    bool Enabled(CAudioPanel* panel, int id) { return ::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), id)); }
    // The transport's "set start here" button.
    bool SetStartEnabled()
    {
        // This button sits in the preview's play panel and not among the audio panel's controls,
        // so Enabled cannot reach it. A button that is not found counts as disabled.
        ButtonElement* button = view->GetPreviewArea()->GetPlayPanel()->GetOneButtonStrip().FindButton(CAudioPanel::kSetStart);
        return button && ::IsWindowEnabled(button->GetHwnd());
    }
    // A 2-second PAL DV clip with its sound (a 440 Hz tone).
    std::string DvClip(const std::string& name)
    {
        // Both modules are registered on each call, so a test that makes two clips registers them
        // twice and expects S_OK both times.
        for (const char* module : {"Grabwell", "Tessaly"})
            EXPECT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
        const std::string path = files.File(name);
        // 50 frames at the PAL rate of 25 a second give the 2 seconds.
        EXPECT_TRUE(playback_test::WriteDvAvi(path, 2, 50, true));
        return path;
    }
};

// The menus the list's right button opens.
class RecordingMenus : public CPopupMenuService {
public:
    // Keeps the menu id and the flags and opens nothing, so the click that asked for the menu
    // returns without waiting for a choice.
    void DoPopupMenuById(UINT menuId, POINT, UINT flags) override { opened.emplace_back(menuId, flags); }
    std::vector<std::pair<UINT, UINT>> opened;
};

TEST_F(AudioPanelTest, ModeFourDocksThePanelAsThePreviewsPlayer)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(::IsWindowVisible(panel->GetSafeHwnd()));
    EXPECT_EQ(view->GetPreviewArea()->GetActivePlayer(), static_cast<CPlayControl*>(panel));
    ASSERT_NE(panel->GetScene(), nullptr);
    // A generated scene has no sound: record 0 is hidden and nothing plays.
    EXPECT_FALSE(panel->IsOwnSoundShown());
    EXPECT_EQ(panel->GetRowCount(), 0);
    // With no track there is no player to ask, and the panel answers with the scene's own bounds.
    EXPECT_EQ(panel->GetStart(), panel->GetSceneStart());
    EXPECT_EQ(panel->GetStop(), panel->GetSceneEnd());
    // Times are in milliseconds: the 3 seconds that Open uses by default become 3000.
    EXPECT_EQ(panel->GetSceneEnd() - panel->GetSceneStart(), 3000);
    EXPECT_EQ(panel->GetFrameInterval(), CAudioPanel::kTick);
}

TEST_F(AudioPanelTest, AFileBecomesATrackOnceAndReachesTheScene)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    const std::string music = ToneFile("music.wav");
    EXPECT_TRUE(panel->AddAudioFile(music.c_str()));
    // The same path is refused while its track exists, which is why the tests that need several
    // tracks write a file for each.
    EXPECT_FALSE(panel->AddAudioFile(music.c_str())) << "a second copy adds nothing";
    ASSERT_EQ(panel->GetRowCount(), 1);
    // Without own sound row 0 is record 1.
    EXPECT_EQ(panel->GetSelectedRecord(), 1);
    AudioClip* clip = TrackClip(panel, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::string(clip->GetSourcePath()), music);
    // The drop of the preview: kind 4 with a path it takes over.
    const std::string narration = ToneFile("narration.wav", 660);
    EXPECT_EQ(panel->CanAcceptDrop(4, 0), 1);
    EXPECT_EQ(panel->CanAcceptDrop(2, 0), 0);
    // The string must come from the heap, because the panel takes it over with the accepted drop.
    // Deleting it here as well would free it twice.
    EXPECT_EQ(panel->AcceptDrop(4, reinterpret_cast<LPARAM>(new CString(narration.c_str()))), 1);
    EXPECT_EQ(panel->GetRowCount(), 2);
    EXPECT_NE(TrackClip(panel, 1), nullptr);
}

TEST_F(AudioPanelTest, TheSliderSetsTheVolumeOfTheSelectedTrack)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("music.wav").c_str()));
    Select(panel, 0);
    // The volume is eight times the slider's position: 64 gives 512, 16 gives 128, and the far
    // end, 128, gives 1024. Zero is tried in the middle to show that the track can be raised again
    // from silence.
    const std::array<std::pair<int, int>, 4> cases = {{{64, 512}, {128, 1024}, {0, 0}, {16, 128}}};
    for (const auto& [position, volume] : cases) {
        Slide(panel, position);
        // The clip is looked up again after each move instead of being kept across the panel's
        // edits.
        ASSERT_NE(TrackClip(panel, 0), nullptr);
        EXPECT_EQ(TrackClip(panel, 0)->GetVolume(), volume) << position;
    }
    EXPECT_TRUE(Enabled(panel, ToolCommand::kRestoreTransport)) << "the audio differs from the attached copy";
}

TEST_F(AudioPanelTest, TheCheckBoxesGoIntoTheSceneAndRevertRestoresIt)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("music.wav").c_str()));
    Select(panel, 0);
    for (int id : {CAudioPanel::kFadeIn, CAudioPanel::kFadeOut, CAudioPanel::kLoop, CAudioPanel::kAudible})
        EXPECT_TRUE(Enabled(panel, id)) << id;
    Click(panel, CAudioPanel::kFadeIn, true);
    Click(panel, CAudioPanel::kLoop, true);
    Click(panel, CAudioPanel::kAudible, false);
    // Read only after all three clicks, so the values below show that a later click leaves the
    // earlier ones standing.
    AudioClip* clip = TrackClip(panel, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetFadeIn(), 1);
    EXPECT_EQ(clip->GetRepeat(), 1);
    // The audible box is kept in the clip's panel flag, and clearing the box leaves 0 there.
    EXPECT_EQ(clip->GetPanelFlag(), 0);
    // This is the Revert command. The audio was empty when the panel attached to the scene, so
    // going back to it means no track at all, and the clip pointer from above must not be used
    // past this call.
    panel->OnCommand1338();
    EXPECT_EQ(panel->GetScene()->GetAudio()->GetTrackCount(), 0) << "Revert restores the audio as attached";
    EXPECT_EQ(panel->GetRowCount(), 0);
}

TEST_F(AudioPanelTest, RemoveClearsEveryTrack)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Both tracks come in as drops here, so Remove is tried on tracks that took the other way in
    // than AddAudioFile.
    EXPECT_EQ(panel->AcceptDrop(4, reinterpret_cast<LPARAM>(new CString(ToneFile("a.wav").c_str()))), 1);
    EXPECT_EQ(panel->AcceptDrop(4, reinterpret_cast<LPARAM>(new CString(ToneFile("b.wav", 660).c_str()))), 1);
    EXPECT_TRUE(Enabled(panel, ToolCommand::kApplyAndHandOver));
    // This is the Remove command. One call empties both tracks, whichever row is selected, while
    // Cut takes out a single one.
    panel->OnCommand3235();
    EXPECT_EQ(panel->GetRowCount(), 0);
    EXPECT_EQ(panel->GetScene()->GetAudio()->GetTrackCount(), 0);
    // With the last row gone there is no track for the box to act on, so it is disabled.
    EXPECT_FALSE(Enabled(panel, CAudioPanel::kFadeIn));
}

TEST_F(AudioPanelTest, TheFrameCommandsFollowTheirUpdateRules)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    // No rows: only browsing.
    EXPECT_FALSE(panel->IsCommandEnabled(CAudioPanel::kCut));
    EXPECT_FALSE(panel->IsCommandEnabled(CAudioPanel::kCopy));
    EXPECT_FALSE(panel->IsCommandEnabled(CAudioPanel::kPaste));
    EXPECT_FALSE(panel->IsCommandEnabled(CAudioPanel::kProperties));
    EXPECT_TRUE(panel->IsCommandEnabled(CAudioPanel::kBrowse));
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("a.wav").c_str()));
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("b.wav", 660).c_str()));
    Select(panel, 0);
    EXPECT_TRUE(panel->IsCommandEnabled(CAudioPanel::kCut));
    EXPECT_TRUE(panel->IsCommandEnabled(CAudioPanel::kCutAlso));
    EXPECT_TRUE(panel->IsCommandEnabled(CAudioPanel::kCopy));
    EXPECT_TRUE(panel->IsCommandEnabled(CAudioPanel::kProperties));
    // The rule looks at the row and not at the record: row 0 is record 1 here, a real track of the
    // scene that can be cut and copied, and it is still refused.
    EXPECT_FALSE(panel->IsCommandEnabled(CAudioPanel::kSendToLibrary)) << "row 0 selected";
    Select(panel, 1);
    EXPECT_TRUE(panel->IsCommandEnabled(CAudioPanel::kSendToLibrary));
    // Cut: the track leaves the scene and waits in the clip buffer.
    panel->RunCommand(CAudioPanel::kCut);
    EXPECT_EQ(panel->GetRowCount(), 1);
    // Row 1 stood for track 1, so that track is now empty, and the one remaining row belongs to
    // track 0.
    EXPECT_EQ(TrackClip(panel, 1), nullptr);
    // Paste was disabled at the start of the test with an empty buffer; the cut clip is what
    // enables it.
    EXPECT_TRUE(panel->IsCommandEnabled(CAudioPanel::kPaste));
    panel->RunCommand(CAudioPanel::kPaste);
    EXPECT_EQ(panel->GetRowCount(), 2);
    // The pasted clip went back into track 1, the one the cut had freed.
    EXPECT_NE(TrackClip(panel, 1), nullptr);
}

TEST_F(AudioPanelTest, ThePlayerSlotsWithAndWithoutAPlayer)
{
    CAudioPanel* panel = Open(2);
    ASSERT_NE(panel, nullptr);
    // Without a track there is no clip but the silent stand-in of record 0.
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("a.wav").c_str()));
    // Adding the file has already made the player; no call for a rebuild is needed here.
    CWaveOutPlayer* player = panel->GetPlayer();
    ASSERT_NE(player, nullptr) << "the null device plays";
    // While a player exists, the panel passes on the player's bounds. After ReleasePlayer below,
    // the same calls answer with the scene's.
    EXPECT_EQ(panel->GetStart(), player->GetStart());
    EXPECT_EQ(panel->GetStop(), player->GetEnd());
    EXPECT_EQ(panel->GetLength(), player->GetEnd() - player->GetStart());
    EXPECT_EQ(panel->GetPlayerEnd(), player->GetEnd());
    panel->Play();
    EXPECT_EQ(panel->GetPlayState(), CPlayControl::kPlaying);
    panel->Pause();
    EXPECT_EQ(panel->GetPlayState(), CPlayControl::kPaused);
    panel->SeekTo(500);
    EXPECT_EQ(panel->GetPlayState(), CPlayControl::kPaused) << "every seek pauses";
    // The position is checked with a tolerance of 100 ms, as a seek need not land on the exact
    // millisecond. The jumps to the first and last position below are compared exactly.
    EXPECT_NEAR(panel->GetPosition(), 500, 100);
    panel->SeekFirst();
    EXPECT_EQ(panel->GetPosition(), panel->GetStart());
    panel->SeekLast();
    EXPECT_EQ(panel->GetPosition(), panel->GetStop());
    // The position already stands at the end, so a step forward has to be held there.
    panel->SeekNext();
    EXPECT_EQ(panel->GetPosition(), panel->GetStop()) << "never past the end";
    panel->Stop();
    EXPECT_EQ(panel->GetPlayState(), CPlayControl::kStopped);
    EXPECT_TRUE(panel->CanEditPoints());
    panel->ReleasePlayer();
    // Without a player the position reads 0, whatever was reached before.
    EXPECT_EQ(panel->GetPosition(), 0);
    EXPECT_EQ(panel->GetStart(), panel->GetSceneStart());
    EXPECT_EQ(panel->GetStop(), panel->GetSceneEnd());
    // The duration is the full length of the track's media and comes from the clip, so it outlives
    // the player.
    EXPECT_EQ(panel->GetDuration(), TrackClip(panel, 0)->GetFullLength());
}

TEST_F(AudioPanelTest, TheMeterDrawsOnTheSecondSampleAndThenEverySixth)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    // One stereo sample. The messages below are sent and not posted, so the handler is done with
    // this local array before each call returns.
    int16_t frame[2] = {26208, 818};
    std::vector<int> draws;
    panel->SendMessage(0x41C, 0, 0);
    // The empty message must not be counted either: if it were, the first real sample would be the
    // second one and would already draw.
    EXPECT_EQ(panel->GetMeterDraws(), 0) << "lParam 0 is ignored";
    for (int i = 1; i <= 14; ++i) {
        panel->SendMessage(0x41C, 0, reinterpret_cast<LPARAM>(frame));
        draws.push_back(panel->GetMeterDraws());
    }
    // Entry n holds the count after sample n + 1. Drawing falls on samples 2, 8 and 14, so entry 6
    // (sample 7) still shows 1, entry 7 (sample 8) shows 2 and entry 13 (sample 14) shows 3.
    EXPECT_EQ(draws[0], 0);
    EXPECT_EQ(draws[1], 1);
    EXPECT_EQ(draws[6], 1);
    EXPECT_EQ(draws[7], 2);
    EXPECT_EQ(draws[13], 3);
    // 26208 is 32 times 819 and reads as level 32, while 818, one short of 819, reads as 0.
    EXPECT_EQ(AudioLevelMeter::Level(26208), 32);
    EXPECT_EQ(AudioLevelMeter::Level(818), 0);
}

TEST_F(AudioPanelTest, TheSixthDeferredRebuildMakesThePlayer)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("a.wav").c_str()));
    // The player that came with the added file is dropped first; otherwise the checks below could
    // not tell a new player from the old one.
    panel->ReleasePlayer();
    panel->SendMessage(EditingMessage::kAudioPanelResume, EditingMessage::kAudioPanelPlayAgain, 0);
    EXPECT_EQ(panel->GetPlayer(), nullptr) << "the first only posts again";
    // Works through the messages that the handler posts to itself. The test sees the two ends of
    // that chain: no player after the first message, a player once the queue has run empty.
    Pump();
    EXPECT_NE(panel->GetPlayer(), nullptr);
}

TEST_F(AudioPanelTest, TheTrimDialogsPointsAreWrittenBackAndTheMovedFadesCleared)
{
    CAudioPanel* panel = Open(4);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("music.wav", 440, 22050).c_str()));
    Select(panel, 0);
    // Both fades are switched on before the trim, so that a 0 afterwards can only mean they were
    // cleared.
    Click(panel, CAudioPanel::kFadeIn, true);
    Click(panel, CAudioPanel::kFadeOut, true);
    std::string caption;
    // The last argument opens the dialog and does not return until it closes, so the work on the
    // dialog is passed as steps that run meanwhile. The first sets the points, the second confirms
    // with Return. Without a step that closes the dialog the call would not come back.
    RunWithSteps({[&] {
                      HWND dialog = ActiveDialog();
                      char text[200] = {};
                      ::GetWindowTextA(dialog, text, sizeof text);
                      // Copied out because the dialog is gone by the time the caption is checked.
                      caption = text;
                      // The shuttle to 1.5 s, out there; to 0.5 s, in there.
                      ::SendMessageA(dialog, PanelMessage::kPlayer, PanelMessage::kShuttleReleased, 1500);
                      ::SendMessageA(dialog, PanelMessage::kPoint, PanelMessage::kMarkOut, 0);
                      ::SendMessageA(dialog, PanelMessage::kPlayer, PanelMessage::kShuttleReleased, 500);
                      ::SendMessageA(dialog, PanelMessage::kPoint, PanelMessage::kMarkIn, 0);
                  },
                  [] { PressKey(VK_RETURN); }},
                 [&] { panel->SendMessage(WM_COMMAND, MAKEWPARAM(CAudioPanel::kTrim, BN_CLICKED), 0); });
    EXPECT_NE(caption.find("music.wav"), std::string::npos) << caption;
    AudioClip* clip = TrackClip(panel, 0);
    ASSERT_NE(clip, nullptr);
    // The file is 2 seconds long, so 500 and 1500 lie away from both of its ends. Both points have
    // moved, and each takes its own fade with it.
    EXPECT_EQ(clip->GetInPoint(), 500);
    EXPECT_EQ(clip->GetOutPoint(), 1500);
    EXPECT_EQ(clip->GetFadeIn(), 0) << "the in point moved";
    EXPECT_EQ(clip->GetFadeOut(), 0) << "the out point moved";
    EXPECT_TRUE(Enabled(panel, CAudioPanel::kTrim));
}

TEST_F(AudioPanelTest, AUsersEditsReachTheStoryboard)
{
    CAudioPanel* panel = Open(4);
    ASSERT_NE(panel, nullptr);
    // Three seconds of sound, so that the trim to 500 and 2500 below lies inside the file.
    const std::string music = ToneFile("music.wav", 660, 33075);
    // Browse: the file dialog answered with the file's path.
    RunWithSteps({AnswerFileDialog(music)}, [&] { panel->RunCommand(CAudioPanel::kBrowse); });
    ASSERT_EQ(panel->GetRowCount(), 1);
    Select(panel, 0);
    Slide(panel, 64);
    // The trim comes before the fade box: a moved in point clears the fade in, and the other order
    // would leave 0 where 1 is expected at the end.
    TrimInDialog(panel, 500, 2500);
    Click(panel, CAudioPanel::kFadeIn, true);
    // Set start here: the preview's position 1 s into the scene.
    RDXControl* video = view->GetPreviewArea()->GetRdxControl();
    ASSERT_NE(video, nullptr);
    video->SeekTo(panel->GetSceneStart() + 1000);
    // The expected offset is taken from where the video really stands after the seek, since that
    // position, and not the 1000 asked for, is what the button hands over.
    const INT offset = video->GetPosition() - panel->GetSceneStart();
    EXPECT_EQ(panel->SendMessage(PanelMessage::kPlayer, CAudioPanel::kSetStart, 0), 1);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(ToolCommand::kApply, BN_CLICKED), 0);
    Pump();
    // The scene is read from the document and not from the panel, so the values below show that
    // Apply carried the edits over.
    auto* stored = dynamic_cast<Scene*>(document->GetStoryboard()->GetItem(0));
    ASSERT_NE(stored, nullptr);
    AudioClipList* track = stored->GetAudio()->GetTrack(0);
    ASSERT_NE(track, nullptr) << "the track is in the storyboard's scene";
    const AudioClip* clip = track->GetAt(1);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::string(clip->GetSourcePath()), music);
    EXPECT_EQ(clip->GetVolume(), 512);
    EXPECT_EQ(clip->GetInPoint(), 500);
    EXPECT_EQ(clip->GetOutPoint(), 2500);
    EXPECT_EQ(clip->GetFadeIn(), 1);
    EXPECT_EQ(clip->GetStartOffset(), offset);
    // Without this check a seek that never moved would give 0 on both sides, and the comparison
    // above would pass.
    EXPECT_GT(offset, 0);
}

TEST_F(AudioPanelTest, TheOwnAndOverlaySoundRowsAreFixed)
{
    auto* scene = new Scene(DvClip("own.avi").c_str());
    // The overlay of a motion effect.
    scene->SetMotionEffect(MotionEffect());
    ASSERT_TRUE(scene->SetOverlayMedia(DvClip("overlay.avi").c_str()));
    Build({scene});
    auto* panel = dynamic_cast<CAudioPanel*>(EnterMode(0, CAudioPanel::kMode));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsOwnSoundShown());
    ASSERT_TRUE(panel->HasOverlaySound());
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("music.wav").c_str()));
    // The rows stand in a set order: the scene's own sound, the overlay's sound, then the added
    // track.
    ASSERT_EQ(panel->GetRowCount(), 3);
    struct Case {
        int row;
        bool fixed;
    };
    // A fixed row refuses whatever would move, copy or retime its sound: cut, copy, loop, trim and
    // the start position. Fade in and the audible box stay open on all three rows.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        Select(panel, c.row);
        EXPECT_EQ(panel->GetSelectedRecord(), c.row) << "own sound shown: the row is the record";
        EXPECT_EQ(panel->IsCommandEnabled(CAudioPanel::kCut), !c.fixed) << c.row;
        EXPECT_EQ(panel->IsCommandEnabled(CAudioPanel::kCopy), !c.fixed) << c.row;
        EXPECT_EQ(Enabled(panel, CAudioPanel::kLoop), !c.fixed) << c.row;
        EXPECT_EQ(Enabled(panel, CAudioPanel::kTrim), !c.fixed) << c.row;
        EXPECT_EQ(SetStartEnabled(), !c.fixed) << c.row;
        EXPECT_TRUE(Enabled(panel, CAudioPanel::kFadeIn)) << c.row;
        EXPECT_TRUE(Enabled(panel, CAudioPanel::kAudible)) << c.row;
        EXPECT_EQ(panel->CanEditPoints(), !c.fixed) << c.row;
    }
    // The Delete key on the own-sound row removes nothing; row 0 is
    // selected again.
    Select(panel, 1);
    // The list acts on the key's release. Row 1 is the one selected because the jump of the
    // selection to row 0 could not be seen from row 0 itself.
    panel->GetList().SendMessage(WM_KEYUP, VK_DELETE, 0);
    EXPECT_EQ(panel->GetRowCount(), 3);
    EXPECT_EQ(panel->GetList().GetCurSel(), 0);
    Select(panel, 2);
    panel->GetList().SendMessage(WM_KEYUP, VK_DELETE, 0);
    EXPECT_EQ(panel->GetRowCount(), 2) << "a track of the scene is cut";
}

TEST_F(AudioPanelTest, TheThirtyThreeSlotsOfThePreviewsPlayer)
{
    CAudioPanel* panel = Open(2);
    ASSERT_NE(panel, nullptr);
    // The track is longer than the scene, 3 seconds against 2, so the media length and the played
    // length differ and a mix-up of the two slots would show.
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("a.wav", 440, 33075).c_str()));
    Select(panel, 0);
    // The calls go through the base class, as the preview makes them, so the overrides are what is
    // tried.
    CPlayControl& player = *panel;
    const INT sceneStart = panel->GetSceneStart();
    const INT sceneEnd = panel->GetSceneEnd();
    const INT fullLength = TrackClip(panel, 0)->GetFullLength();
    CString text;
    // Each slot in order: what it answers (or the state it leaves) with a
    // player and without one.
    struct Slot {
        const char* name;
        // The calls share one panel and leave their state behind for the next. An expected value
        // therefore holds only at its place in the table.
        std::function<INT()> call;
        INT withPlayer;
        INT without;
    };
    // The order carries the test. SeekNext moves 66 ms on from the start that SeekFirst left,
    // SeekPrevious comes back from there, and the position slot finds the 700 set by SeekTo.
    // SetLoop and Redraw read as paused because the seeks before them paused. A row put in between
    // can change what later rows answer.
    const std::vector<Slot> slots = {
        // 0 is the deleting destructor.
        {"tick", [&] { player.OnTimer(); return player.GetPlayState(); }, CPlayControl::kStopped, CPlayControl::kStopped},
        {"Play", [&] { player.Play(); return player.GetPlayState(); }, CPlayControl::kPlaying, CPlayControl::kPlaying},
        {"Pause", [&] { player.Pause(); return player.GetPlayState(); }, CPlayControl::kPaused, CPlayControl::kPaused},
        {"Stop", [&] { player.Stop(); return player.GetPlayState(); }, CPlayControl::kStopped, CPlayControl::kStopped},
        {"SeekLast", [&] { player.SeekLast(); return player.GetPosition(); }, sceneEnd, 0},
        {"SeekFirst", [&] { player.SeekFirst(); return player.GetPosition(); }, sceneStart, 0},
        {"SeekNext", [&] { player.SeekNext(); return player.GetPosition(); }, sceneStart + 66, 0},
        {"SeekPrevious", [&] { player.SeekPrevious(); return player.GetPosition(); }, sceneStart, 0},
        {"SeekTo", [&] { player.SeekTo(sceneStart + 700); return player.GetPosition(); }, sceneStart + 700, 0},
        {"SetLoop", [&] { player.SetLoop(TRUE); return player.GetPlayState(); }, CPlayControl::kPaused, CPlayControl::kPaused},
        {"position", [&] { return player.GetPosition(); }, sceneStart + 700, 0},
        {"duration", [&] { return player.GetLength(); }, sceneEnd - sceneStart, sceneEnd - sceneStart},
        {"start", [&] { return player.GetStart(); }, sceneStart, sceneStart},
        {"end", [&] { return player.GetStop(); }, sceneEnd, sceneEnd},
        {"media length", [&] { return player.GetDuration(); }, fullLength, fullLength},
        {"SetStart", [&] { return player.SetStart(100); }, 0, 0},
        {"SetStop", [&] { return player.SetStop(100); }, 0, 0},
        {"MarkIn", [&] { player.MarkIn(100); return player.GetStart(); }, sceneStart, sceneStart},
        {"MarkOut", [&] { player.MarkOut(100); return player.GetStop(); }, sceneEnd, sceneEnd},
        {"ready", [&] { return player.CanEditPoints(); }, 1, 1},
        {"HasPositionText", [&] { return player.HasPositionText(); }, 0, 0},
        {"GetPositionText", [&] { return player.GetPositionText(text).GetLength(); }, 0, 0},
        {"HandlePanelMessage", [&] { return player.HandlePanelMessage(PanelMessage::kMarkIn, 0); }, 0, 0},
        {"NeedsFrameTimer", [&] { return player.NeedsFrameTimer(); }, 1, 1},
        {"timer interval", [&] { return player.GetFrameInterval(); }, 100, 100},
        {"ReservedHook", [&] { player.ReservedHook(); return 0; }, 0, 0},
        {"ReservedQuery", [&] { return player.ReservedQuery(); }, 0, 0},
        {"Redraw", [&] { player.Redraw(); return player.GetPlayState(); }, CPlayControl::kPaused, CPlayControl::kPaused},
        {"ReleaseAudio", [&] { player.ReleaseAudio(); return panel->GetPlayer() != nullptr; }, 1, 0},
        {"IsFullScreen", [&] { return player.IsFullScreen(); }, 0, 0},
        {"GetFullScreenMode", [&] { return player.GetFullScreenMode(); }, 0, 0},
        {"SetFullScreenMode", [&] { player.SetFullScreenMode(TRUE); return player.GetFullScreenMode(); }, 0, 0},
    };
    ASSERT_EQ(slots.size() + 1, 33u) << "the destructor and 32 operations";
    // The round with a player must come first, since the second one begins by releasing it for
    // good. The ReleaseAudio row does not do that: it leaves the player in place.
    for (const bool withPlayer : {true, false}) {
        if (!withPlayer)
            panel->ReleasePlayer();
        // The first round ends paused, while the tick row at the head of the table expects a
        // stopped player, so each round starts with Stop.
        player.Stop();
        ASSERT_EQ(panel->GetPlayer() != nullptr, withPlayer);
        for (const Slot& slot : slots)
            EXPECT_EQ(slot.call(), withPlayer ? slot.withPlayer : slot.without)
                << slot.name << (withPlayer ? " with a player" : " without a player");
    }
}

TEST_F(AudioPanelTest, ThePlayerGoesWhileThePreviewRebuildsOrTheProgramIsInTheBackground)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("a.wav").c_str()));
    ASSERT_NE(panel->GetPlayer(), nullptr);
    panel->Play();
    // The preview's deactivation: the player is dropped, not made again
    // until the program is active again.
    panel->SendMessage(EditingMessage::kAudioPanelResume, EditingMessage::kAudioPanelGiveUpSound, 0);
    EXPECT_EQ(panel->GetPlayer(), nullptr);
    EXPECT_EQ(panel->GetPlayState(), CPlayControl::kStopped);
    // Runs whatever is waiting in the queue, to show that giving up the sound left no rebuild
    // behind.
    Pump();
    EXPECT_EQ(panel->GetPlayer(), nullptr);
    // The preview rebuilds its players: the panel's goes first and comes
    // back after the rebuild, the panel still the active player.
    panel->PostMessage(EditingMessage::kAudioPanelResume, EditingMessage::kAudioPanelPlayAgain, 0);
    Pump();
    ASSERT_NE(panel->GetPlayer(), nullptr);
    const CWaveOutPlayer* before = panel->GetPlayer();
    view->GetPreviewArea()->ReleasePlayers();
    // The player is gone as soon as the call returns; its replacement waits in the queue until the
    // Pump below.
    EXPECT_EQ(panel->GetPlayer(), nullptr);
    Pump();
    EXPECT_NE(panel->GetPlayer(), nullptr);
    (void)before;
    EXPECT_EQ(view->GetPreviewArea()->GetActivePlayer(), static_cast<CPlayControl*>(panel));
}

TEST_F(AudioPanelTest, TheListsRightButtonOpensTheTrackMenuWithEveryItem)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    RecordingMenus menus;
    CPopupMenuService* previous = CPopupMenuService::Install(&menus);
    // The list has no rows here, so the menu opens without a track under the pointer.
    panel->GetList().SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
    // The earlier service is put back before the assertions. A failed one leaves the test at once,
    // and the service would then still point at the local object.
    CPopupMenuService::Install(previous);
    ASSERT_EQ(menus.opened.size(), 1u);
    EXPECT_EQ(menus.opened[0].first, CAudioPanel::kTrackMenu);
    EXPECT_EQ(menus.opened[0].second, 0xFFFFu) << "no item of the menu is left out";
}

TEST_F(AudioPanelTest, ARefusedFileStaysInTheListWithoutASound)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("good.wav").c_str()));
    // Forgets messages shown so far, so that the search at the end finds only those caused by the
    // second file.
    ShownMessages().clear();
    // A sound file the mixer does not take: seven channels.
    const std::string bad = files.File("noise.wav");
    WavLayout seven;
    seven.channels = 7;
    ASSERT_TRUE(WriteWav(bad, seven, Tone(500, 11025, 11025, 8000)));
    // Adding succeeds although the mixer will not take the file: the refusal comes when the player
    // is built.
    ASSERT_TRUE(panel->AddAudioFile(bad.c_str()));
    panel->RebuildPlayer();
    EXPECT_EQ(panel->GetRowCount(), 2) << "the track stays";
    ASSERT_NE(panel->GetPlayer(), nullptr) << "the other tracks play";
    // Record 2 is the seven-channel file and record 1 the good one. ClipIndexOf turns a record
    // into the player's own index, and a clip that was refused has no emitter there.
    EXPECT_EQ(panel->GetPlayer()->GetEmitter(panel->ClipIndexOf(2)), nullptr);
    EXPECT_NE(panel->GetPlayer()->GetEmitter(panel->ClipIndexOf(1)), nullptr);
    bool told = false;
    for (const std::string& message : ShownMessages())
        told = told || message.find("noise.wav") != std::string::npos;
    EXPECT_TRUE(told) << "message 2022 names the file";
}

TEST_F(AudioPanelTest, WithoutAFreeTrackDropsAreRefusedAndBrowsingIsOff)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Six files fill the panel's tracks. Each needs its own name, as a repeated path would be
    // refused before the limit was reached; 2205 samples keep them at a fifth of a second.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(panel->AddAudioFile(ToneFile("t" + std::to_string(i) + ".wav", 300 + 50 * i, 2205).c_str())) << i;
    EXPECT_EQ(panel->GetRowCount(), 6);
    EXPECT_EQ(panel->CanAcceptDrop(4, 0), 0);
    EXPECT_EQ(panel->AcceptDrop(4, reinterpret_cast<LPARAM>(new CString(ToneFile("t6.wav").c_str()))), 0);
    EXPECT_FALSE(panel->IsCommandEnabled(CAudioPanel::kBrowse));
    EXPECT_FALSE(panel->IsCommandEnabled(CAudioPanel::kBrowseAlso));
    // The limit holds for a direct call as well as for drops and browsing, and the row count below
    // shows that nothing was replaced to make room.
    EXPECT_FALSE(panel->AddAudioFile(ToneFile("t7.wav").c_str()));
    EXPECT_EQ(panel->GetRowCount(), 6);
}

// The item-properties sheets the panel asks for.
class RecordingHost : public StandaloneDocHost {
public:
    // Notes what was asked for and answers FALSE without showing a sheet, so the test does not
    // wait for a user.
    BOOL RunAudioProperties(CWnd*, Scene* scene, AudioClip* clip) override
    {
        asked.emplace_back(scene, clip);
        return FALSE;
    }
    std::vector<std::pair<Scene*, AudioClip*>> asked;
};

TEST_F(AudioPanelTest, TheViewsAndTheFramesAudioCallsReachThePanel)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    CSBModeParts& parts = view->Modes();
    // A file opened in the audio mode: a track, heard at once.
    view->Modes().ShowAudioPanelClip(ToneFile("opened.wav").c_str());
    ASSERT_EQ(panel->GetRowCount(), 1);
    EXPECT_EQ(parts.GetAudioTrackCount(), 1);
    ASSERT_NE(panel->GetPlayer(), nullptr);
    // An emitter for record 1 means the opened file is already part of the mix, not just a row in
    // the list.
    EXPECT_NE(panel->GetPlayer()->GetEmitter(panel->ClipIndexOf(1)), nullptr);
    // The properties of the selected track's clip.
    RecordingHost host;
    CSBDocHost* previous = CSBDocHost::Set(&host);
    Select(panel, 0);
    parts.AudioCommand(0);
    // Put back before the assertions for the same reason as the menu service: the host is a local
    // object and a failed assertion returns at once.
    CSBDocHost::Set(previous);
    ASSERT_EQ(host.asked.size(), 1u);
    // For a track the sheet is asked for with the clip alone. The scene stays null, and the clip
    // is the very object held by the table's record, not a copy.
    EXPECT_EQ(host.asked[0].first, nullptr);
    EXPECT_EQ(host.asked[0].second, panel->GetTable().GetRecord(1).GetClip());
    // The frame's copy and paste through the view, with their update rules.
    struct Update : CCmdUI {
        void Enable(BOOL on) override { enabled = on; }
        // Starts as neither TRUE nor FALSE, so an update handler that never calls Enable fails the
        // first check.
        BOOL enabled = -1;
    } update;
    update.m_nID = CAudioPanel::kPaste;
    parts.OnUpdateAudioCommand(&update);
    EXPECT_EQ(update.enabled, FALSE) << "nothing to paste";
    parts.AudioPanelCommand(CAudioPanel::kCopy);
    EXPECT_NE(panel->GetTable().GetBufferedClip(), nullptr);
    // The second query starts from the FALSE left by the first, so TRUE can only come from the
    // copy made in between.
    parts.OnUpdateAudioCommand(&update);
    EXPECT_EQ(update.enabled, TRUE);
    parts.AudioPanelCommand(CAudioPanel::kCutAlso);
    // Copy left the track in place, so it is the cut that empties the list, and the paste that
    // follows brings one row back.
    EXPECT_EQ(panel->GetRowCount(), 0);
    parts.AudioPanelCommand(CAudioPanel::kPaste);
    EXPECT_EQ(panel->GetRowCount(), 1);
}

} // namespace
} // namespace panel_test
