// The audio panel on the real view in mode 4: the panel as the preview's
// player, adding tracks, the volume slider, the check boxes written into the
// scene, the frame commands and their update rules, Remove and Revert, the
// level meter and the deferred player rebuild, and the trim dialog's answer.

#include <array>
#include <string>

#include "Platform/Outside/Testing/ToneWav.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Panels/AudioPanel.h"
#include "Win32/Sb/Panels/AudioTrackTable.h"
#include "Win32/Sb/Panels/WaveOutPlayer.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"

namespace panel_test {
namespace {

using outside_testing::Tone;
using outside_testing::WavLayout;
using outside_testing::WriteWav;

class AudioPanelTest : public PanelTest {
protected:
    CAudioPanel* Open(double seconds = 3)
    {
        Build({ColourScene(RGB(40, 80, 120), seconds)});
        auto* panel = dynamic_cast<CAudioPanel*>(EnterMode(0, CAudioPanel::kMode));
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    std::string ToneFile(const std::string& name, double hertz = 440, size_t frames = 22050)
    {
        const std::string path = files.File(name);
        EXPECT_TRUE(WriteWav(path, WavLayout{}, Tone(hertz, 11025, frames, 8000)));
        return path;
    }
    void Slide(CAudioPanel* panel, int value)
    {
        KLSliderCtrl* slider = panel->GetSlider();
        ASSERT_NE(slider, nullptr);
        slider->SetPos(value);
        const HWND inner = slider->GetSlider()->GetHwnd();
        panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, value), reinterpret_cast<LPARAM>(inner));
    }
    void Click(CAudioPanel* panel, int id, bool checked)
    {
        ::CheckDlgButton(panel->GetSafeHwnd(), id, checked ? BST_CHECKED : BST_UNCHECKED);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    void Select(CAudioPanel* panel, int row)
    {
        panel->GetList().SetCurSel(row);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(CAudioPanel::kList, LBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(panel->GetList().GetSafeHwnd()));
    }
    // The scene's clip of track `track` (null when the track is empty).
    AudioClip* TrackClip(CAudioPanel* panel, int track)
    {
        AudioClipList* list = panel->GetScene()->GetAudio()->GetTrack(track);
        return list ? list->GetAt(1) : nullptr;
    }
    bool Enabled(CAudioPanel* panel, int id) { return ::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), id)); }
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
    EXPECT_EQ(panel->GetStart(), panel->GetSceneStart());
    EXPECT_EQ(panel->GetStop(), panel->GetSceneEnd());
    EXPECT_EQ(panel->GetSceneEnd() - panel->GetSceneStart(), 3000);
    EXPECT_EQ(panel->GetFrameInterval(), CAudioPanel::kTick);
}

TEST_F(AudioPanelTest, AFileBecomesATrackOnceAndReachesTheScene)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    const std::string music = ToneFile("music.wav");
    EXPECT_TRUE(panel->AddAudioFile(music.c_str()));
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
    const std::array<std::pair<int, int>, 4> cases = {{{64, 512}, {128, 1024}, {0, 0}, {16, 128}}};
    for (const auto& [position, volume] : cases) {
        Slide(panel, position);
        ASSERT_NE(TrackClip(panel, 0), nullptr);
        EXPECT_EQ(TrackClip(panel, 0)->GetVolume(), volume) << position;
    }
    EXPECT_TRUE(Enabled(panel, CModePanel::kRestoreTransport)) << "the audio differs from the attached copy";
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
    AudioClip* clip = TrackClip(panel, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetFadeIn(), 1);
    EXPECT_EQ(clip->GetRepeat(), 1);
    EXPECT_EQ(clip->GetPanelFlag(), 0);
    panel->OnCommand1338();
    EXPECT_EQ(panel->GetScene()->GetAudio()->GetTrackCount(), 0) << "Revert restores the audio as attached";
    EXPECT_EQ(panel->GetRowCount(), 0);
}

TEST_F(AudioPanelTest, RemoveClearsEveryTrack)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->AcceptDrop(4, reinterpret_cast<LPARAM>(new CString(ToneFile("a.wav").c_str()))), 1);
    EXPECT_EQ(panel->AcceptDrop(4, reinterpret_cast<LPARAM>(new CString(ToneFile("b.wav", 660).c_str()))), 1);
    EXPECT_TRUE(Enabled(panel, CModePanel::kApplyAndHandOver));
    panel->OnCommand3235();
    EXPECT_EQ(panel->GetRowCount(), 0);
    EXPECT_EQ(panel->GetScene()->GetAudio()->GetTrackCount(), 0);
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
    EXPECT_FALSE(panel->IsCommandEnabled(CAudioPanel::kSendToLibrary)) << "row 0 selected";
    Select(panel, 1);
    EXPECT_TRUE(panel->IsCommandEnabled(CAudioPanel::kSendToLibrary));
    // Cut: the track leaves the scene and waits in the clip buffer.
    panel->RunCommand(CAudioPanel::kCut);
    EXPECT_EQ(panel->GetRowCount(), 1);
    EXPECT_EQ(TrackClip(panel, 1), nullptr);
    EXPECT_TRUE(panel->IsCommandEnabled(CAudioPanel::kPaste));
    panel->RunCommand(CAudioPanel::kPaste);
    EXPECT_EQ(panel->GetRowCount(), 2);
    EXPECT_NE(TrackClip(panel, 1), nullptr);
}

TEST_F(AudioPanelTest, ThePlayerSlotsWithAndWithoutAPlayer)
{
    CAudioPanel* panel = Open(2);
    ASSERT_NE(panel, nullptr);
    // Without a track there is no clip but the silent stand-in of record 0.
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("a.wav").c_str()));
    CWaveOutPlayer* player = panel->GetPlayer();
    ASSERT_NE(player, nullptr) << "the null device plays";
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
    EXPECT_NEAR(panel->GetPosition(), 500, 100);
    panel->SeekFirst();
    EXPECT_EQ(panel->GetPosition(), panel->GetStart());
    panel->SeekLast();
    EXPECT_EQ(panel->GetPosition(), panel->GetStop());
    panel->SeekNext();
    EXPECT_EQ(panel->GetPosition(), panel->GetStop()) << "never past the end";
    panel->Stop();
    EXPECT_EQ(panel->GetPlayState(), CPlayControl::kStopped);
    EXPECT_TRUE(panel->CanEditPoints());
    panel->ReleasePlayer();
    EXPECT_EQ(panel->GetPosition(), 0);
    EXPECT_EQ(panel->GetStart(), panel->GetSceneStart());
    EXPECT_EQ(panel->GetStop(), panel->GetSceneEnd());
    EXPECT_EQ(panel->GetDuration(), TrackClip(panel, 0)->GetFullLength());
}

TEST_F(AudioPanelTest, TheMeterDrawsOnTheSecondSampleAndThenEverySixth)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    int16_t frame[2] = {26208, 818};
    std::vector<int> draws;
    panel->SendMessage(0x41C, 0, 0);
    EXPECT_EQ(panel->GetMeterDraws(), 0) << "lParam 0 is ignored";
    for (int i = 1; i <= 14; ++i) {
        panel->SendMessage(0x41C, 0, reinterpret_cast<LPARAM>(frame));
        draws.push_back(panel->GetMeterDraws());
    }
    EXPECT_EQ(draws[0], 0);
    EXPECT_EQ(draws[1], 1);
    EXPECT_EQ(draws[6], 1);
    EXPECT_EQ(draws[7], 2);
    EXPECT_EQ(draws[13], 3);
    EXPECT_EQ(AudioLevelMeter::Level(26208), 32);
    EXPECT_EQ(AudioLevelMeter::Level(818), 0);
}

TEST_F(AudioPanelTest, TheSixthDeferredRebuildMakesThePlayer)
{
    CAudioPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("a.wav").c_str()));
    panel->ReleasePlayer();
    panel->SendMessage(CPreviewArea::kAudioPanelResume, 0, 0);
    EXPECT_EQ(panel->GetPlayer(), nullptr) << "the first only posts again";
    Pump();
    EXPECT_NE(panel->GetPlayer(), nullptr);
}

TEST_F(AudioPanelTest, TheTrimDialogsPointsAreWrittenBackAndTheMovedFadesCleared)
{
    CAudioPanel* panel = Open(4);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("music.wav", 440, 22050).c_str()));
    Select(panel, 0);
    Click(panel, CAudioPanel::kFadeIn, true);
    Click(panel, CAudioPanel::kFadeOut, true);
    std::string caption;
    RunWithSteps({[&] {
                      HWND dialog = ActiveDialog();
                      char text[200] = {};
                      ::GetWindowTextA(dialog, text, sizeof text);
                      caption = text;
                      // The shuttle to 1.5 s, out there; to 0.5 s, in there.
                      ::SendMessageA(dialog, 0x401, 9, 1500);
                      ::SendMessageA(dialog, 0x402, 1, 0);
                      ::SendMessageA(dialog, 0x401, 9, 500);
                      ::SendMessageA(dialog, 0x402, 0, 0);
                  },
                  [] { PressKey(VK_RETURN); }},
                 [&] { panel->SendMessage(WM_COMMAND, MAKEWPARAM(CAudioPanel::kTrim, BN_CLICKED), 0); });
    EXPECT_NE(caption.find("music.wav"), std::string::npos) << caption;
    AudioClip* clip = TrackClip(panel, 0);
    ASSERT_NE(clip, nullptr);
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
    const std::string music = ToneFile("music.wav", 660, 33075);
    // Browse: the file dialog answered with the file's path.
    RunWithSteps({[&] {
        HWND dialog = ::GetActiveWindow();
        ::SetDlgItemTextA(dialog, 0x0480, music.c_str());
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    }},
                 [&] { panel->RunCommand(CAudioPanel::kBrowse); });
    ASSERT_EQ(panel->GetRowCount(), 1);
    Select(panel, 0);
    Slide(panel, 64);
    RunWithSteps({[&] {
                      HWND dialog = ActiveDialog();
                      ::SendMessageA(dialog, 0x401, 9, 500);
                      ::SendMessageA(dialog, 0x402, 0, 0);
                      ::SendMessageA(dialog, 0x401, 9, 2500);
                      ::SendMessageA(dialog, 0x402, 1, 0);
                  },
                  [] { PressKey(VK_RETURN); }},
                 [&] { panel->SendMessage(WM_COMMAND, MAKEWPARAM(CAudioPanel::kTrim, BN_CLICKED), 0); });
    Click(panel, CAudioPanel::kFadeIn, true);
    // Set start here: the preview's position 1 s into the scene.
    RDXControl* video = view->GetPreviewArea()->GetRdxControl();
    ASSERT_NE(video, nullptr);
    video->SeekTo(panel->GetSceneStart() + 1000);
    const INT offset = video->GetPosition() - panel->GetSceneStart();
    EXPECT_EQ(panel->SendMessage(CModePanel::kPreviewCommand, CAudioPanel::kSetStart, 0), 1);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(CModePanel::kApply, BN_CLICKED), 0);
    Pump();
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
    EXPECT_GT(offset, 0);
}

} // namespace
} // namespace panel_test
