// The audio mode edits the real storyboard: a clip with its own 440 Hz
// tone opened in mode 4, a sound file of other tones added through the
// browse command, its volume, trim, fade-in and start set through the
// panel, applied, and the storyboard produced; the produced sound holds
// the added tone where, how loud and how trimmed the user said, beside the
// clip's own tone. The own sound made inaudible is gone from it. Each is
// done once through the messages the controls send and once with the mouse
// and the keyboard.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/ToneWav.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Panels/AudioPanel.h"
#include "Win32/Sb/Panels/tests/AudioPanelDriving.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

constexpr int kRate = 44100;
// The produced sound: 44,100 Hz, 16-bit stereo.
constexpr int kPcm44100Stereo16 = 13;
// The clip's own tone, 0.3 of full scale.
constexpr double kOwnLevel = 0.3 * 32768;
constexpr double kAddedLevel = 16000;

// The amplitude of `hertz` in 50 ms of `samples` around `seconds`.
double Amplitude(const std::vector<int16_t>& samples, double seconds, double hertz)
{
    const size_t count = kRate / 20;
    const size_t first = static_cast<size_t>(seconds * kRate) - count / 2;
    double re = 0;
    double im = 0;
    for (size_t i = 0; i < count && first + i < samples.size(); ++i) {
        const double angle = 2 * M_PI * hertz * static_cast<double>(i) / kRate;
        re += samples[first + i] * std::cos(angle);
        im += samples[first + i] * std::sin(angle);
    }
    return 2 * std::sqrt(re * re + im * im) / count;
}

class AudioProductionTest : public PanelTest {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "kestrelon-none", 1);
        PanelTest::SetUp();
        media_fixtures::QuietMediaLogs();
        for (const char* module : {"Grabwell", "Reverbix", "Switcher", "Tessaly"})
            ASSERT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
    }
    // Mode 4 on a 4-second clip of pictures with its own 440 Hz tone.
    CAudioPanel* OpenOnClip()
    {
        playback_test::Clip clip;
        clip.video = "mjpeg";
        clip.pixels = "yuvj420p";
        clip.width = 64;
        clip.height = 48;
        clip.frames = 100;
        clip.audio = "pcm_s16le";
        const std::string movie = files.File("movie.avi");
        EXPECT_TRUE(playback_test::WriteClip(movie, clip));
        Build({new Scene(movie.c_str())});
        auto* panel = dynamic_cast<CAudioPanel*>(EnterMode(0, CAudioPanel::kMode));
        EXPECT_NE(panel, nullptr);
        if (panel) {
            EXPECT_TRUE(panel->IsOwnSoundShown());
        }
        return panel;
    }
    void Apply(CAudioPanel* panel)
    {
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(ToolCommand::kApply, BN_CLICKED), 0);
        Pump();
    }
    // The storyboard produced to a 64 x 48 AVI at 25 frames a second; the
    // left channel of its sound.
    std::vector<int16_t> Produce()
    {
        view->Modes().SetMode(EditingMode::None);
        Pump();
        CProductionSettings settings;
        ProductionParams& params = settings.GetParams();
        const std::string target = files.File("produced.avi");
        std::strncpy(params.m_szOutputPath, target.c_str(), sizeof params.m_szOutputPath - 1);
        params.m_nOutputType = 1;
        params.m_nWidth = 64;
        params.m_nHeight = 48;
        params.m_nFrameMicroseconds = 40000;
        params.m_wBitsPerPixel = 24;
        params.m_Compress.fccType = mmioFOURCC('v', 'i', 'd', 's');
        params.m_Compress.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
        params.m_Compress.dwQuality = 9000;
        params.m_Compress.dwKeyFrameEvery = 1;
        params.m_Compress.dwFlags = AVICOMPRESSF_VALID;
        params.m_nPcmFormatIndex = kPcm44100Stereo16;
        CProducer producer(document->GetStoryboard(), &settings, nullptr);
        CString written;
        EXPECT_EQ(producer.Prepare(0, 0x7FFF), 0);
        EXPECT_EQ(producer.Produce(written), 0);
        media_fixtures::ReadBackFile file;
        EXPECT_TRUE(media_fixtures::ReadBackMediaFile(target, file));
        EXPECT_EQ(file.audioRate, kRate);
        EXPECT_EQ(file.audioChannels, 2);
        std::vector<int16_t> left;
        for (size_t i = 0; i < file.audio16.size(); i += 2)
            left.push_back(file.audio16[i]);
        EXPECT_NEAR(static_cast<double>(left.size()), 4.0 * kRate, kRate * 0.04);
        return left;
    }
    // The sound to add: 500 ms at 1,500 Hz, then 1,000 Hz; its path.
    std::string WriteMusic()
    {
        std::vector<double> tones = outside_testing::Tone(1500, kRate, kRate / 2, kAddedLevel);
        const std::vector<double> rest = outside_testing::Tone(1000, kRate, kRate * 7 / 2, kAddedLevel);
        tones.insert(tones.end(), rest.begin(), rest.end());
        const std::string music = files.File("music.wav");
        outside_testing::WavLayout layout;
        layout.rate = kRate;
        EXPECT_TRUE(outside_testing::WriteWav(music, layout, tones));
        return music;
    }
    // The produced sound holds the clip's own tone unchanged, nothing of
    // the music's first 500 ms, and its 1,000 Hz tone from `start` (s) at
    // half level after a one-second ramp, for `played` seconds.
    static void ExpectTheAddedTone(const std::vector<int16_t>& left, double start, double played)
    {
        ASSERT_GT(left.size(), static_cast<size_t>(3.9 * kRate));
        const double half = kAddedLevel / 2;
        // The production fades the whole sound in over its first second and
        // out over its last: the clip's own tone is compared between them,
        // before, during and after the added track.
        const double own = Amplitude(left, 1.1, 440);
        EXPECT_NEAR(own, kOwnLevel, kOwnLevel * 0.1);
        for (double at : {0.3, 0.8, start + 0.5, start + 1.5, 3.6}) {
            if (at > 1.0 && at < 3.0) {
                EXPECT_NEAR(Amplitude(left, at, 440), own, own * 0.03) << "own tone at " << at << " s";
            }
            // The trimmed part is nowhere.
            EXPECT_LT(Amplitude(left, at, 1500), 300) << "trimmed tone at " << at << " s";
        }
        // Nothing of the added tone before its start; a one-second ramp from
        // there to half its level; half its level until its part is played.
        EXPECT_LT(Amplitude(left, start - 0.1, 1000), 300);
        const double early = Amplitude(left, start + 0.25, 1000);
        const double middle = Amplitude(left, start + 0.5, 1000);
        const double late = Amplitude(left, start + 0.85, 1000);
        EXPECT_LT(early, middle);
        EXPECT_LT(middle, late);
        EXPECT_NEAR(middle, half / 2, half * 0.2) << "half way up the ramp";
        EXPECT_NEAR(Amplitude(left, start + 1.5, 1000), half, half * 0.1);
        EXPECT_LT(Amplitude(left, start + played + 0.2, 1000), 300) << "the out point ends it";
    }
    static void ExpectNoOwnTone(const std::vector<int16_t>& left)
    {
        for (double at : {0.3, 1.5, 3.0})
            EXPECT_LT(Amplitude(left, at, 440), 100) << at << " s";
    }
    // The preview at 1 s into the scene and the added track's start moved
    // there (the preview's button 53400); that start in seconds.
    double StartAtOneSecond(CAudioPanel* panel)
    {
        RDXControl* video = view->GetPreviewArea()->GetRdxControl();
        EXPECT_NE(video, nullptr);
        if (!video)
            return 0;
        video->SeekTo(panel->GetSceneStart() + 1000);
        const double start = (video->GetPosition() - panel->GetSceneStart()) / 1000.0;
        EXPECT_EQ(panel->SendMessage(PanelMessage::kPlayer, CAudioPanel::kSetStart, 0), 1);
        return start;
    }
    AudioClip* AppliedClip(int index)
    {
        const AudioClipList* track =
            static_cast<Scene*>(document->GetStoryboard()->GetItem(0))->GetAudio()->GetTrack(0);
        return track ? const_cast<AudioClipList*>(track)->GetAt(index) : nullptr;
    }
};

TEST_F(AudioProductionTest, TheAddedTrackIsProducedWhereHowLoudAndHowTrimmedTheUserSaid)
{
    CAudioPanel* panel = OpenOnClip();
    ASSERT_NE(panel, nullptr);
    const std::string music = WriteMusic();

    // Browse: the file dialog answered with the file's path.
    RunWithSteps({AnswerFileDialog(music)}, [&] { panel->RunCommand(CAudioPanel::kBrowse); });
    ASSERT_EQ(panel->GetRowCount(), 2);
    SelectRow(panel, 1);
    ASSERT_EQ(panel->GetSelectedRecord(), 1);
    // Volume 64 on the slider: half.
    ASSERT_NE(panel->GetSlider(), nullptr);
    SlideVolume(panel, 64);
    // Trimmed to 0.5 s .. 2.5 s in the trim dialog.
    TrimInDialog(panel, 500, 2500);
    ClickBox(panel, CAudioPanel::kFadeIn, true);
    // Its start at the preview's position, 1 s into the scene.
    const double start = StartAtOneSecond(panel);
    Apply(panel);
    AudioClip* added = AppliedClip(1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetVolume(), 512);
    ExpectTheAddedTone(Produce(), start, 2.0);
}

TEST_F(AudioProductionTest, AnInaudibleOwnSoundIsGoneFromTheProduction)
{
    CAudioPanel* panel = OpenOnClip();
    ASSERT_NE(panel, nullptr);
    SelectRow(panel, 0);
    ASSERT_EQ(panel->GetSelectedRecord(), 0);
    ClickBox(panel, CAudioPanel::kAudible, false);
    EXPECT_EQ(panel->GetScene()->GetAudio()->GetSoundOn(), 0);
    Apply(panel);
    ExpectNoOwnTone(Produce());
}

TEST_F(AudioProductionTest, MusicAddedAndEditedWithTheMouseAndKeysIsProducedAsTheUserSaid)
{
    CAudioPanel* panel = OpenOnClip();
    ASSERT_NE(panel, nullptr);
    const std::string music = WriteMusic();
    // Browse: the music's name typed into the file dialog, then Enter.
    RunWithSteps(TypeIntoFileDialog(music), [&] { panel->RunCommand(CAudioPanel::kBrowse); });
    ASSERT_EQ(panel->GetRowCount(), 2);
    ClickRow(panel, 1);
    ASSERT_EQ(panel->GetSelectedRecord(), 1);
    // The volume slider's thumb dragged to 64: half.
    ASSERT_NE(panel->GetSlider(), nullptr);
    ASSERT_TRUE(DragSliderTo(panel->GetSlider(), 64));
    // Trimmed in the trim dialog to 0.5 s .. 2.5 s (the shuttle's steps
    // may land a little past each).
    TrimWithTheMouse(panel, 500, 2500);
    ClickDlgItem(panel, CAudioPanel::kFadeIn);
    EXPECT_EQ(panel->IsDlgButtonChecked(CAudioPanel::kFadeIn), BST_CHECKED);
    const double start = StartAtOneSecond(panel);
    ClickDlgItem(panel, ToolCommand::kApply);

    AudioClip* added = AppliedClip(1);
    ASSERT_NE(added, nullptr) << "Apply puts the track in the storyboard";
    EXPECT_EQ(added->GetVolume(), 512);
    EXPECT_EQ(added->GetFadeIn(), 1);
    EXPECT_GE(added->GetInPoint(), 500);
    EXPECT_LT(added->GetInPoint(), 600);
    EXPECT_GE(added->GetOutPoint(), 2500);
    EXPECT_LT(added->GetOutPoint(), 2600);
    ExpectTheAddedTone(Produce(), start, (added->GetOutPoint() - added->GetInPoint()) / 1000.0);
}

TEST_F(AudioProductionTest, AnOwnSoundClickedInaudibleIsGoneFromTheProduction)
{
    CAudioPanel* panel = OpenOnClip();
    ASSERT_NE(panel, nullptr);
    ClickRow(panel, 0);
    ASSERT_EQ(panel->GetSelectedRecord(), 0);
    ASSERT_EQ(panel->IsDlgButtonChecked(CAudioPanel::kAudible), BST_CHECKED);
    ClickDlgItem(panel, CAudioPanel::kAudible);
    EXPECT_EQ(panel->IsDlgButtonChecked(CAudioPanel::kAudible), BST_UNCHECKED);
    EXPECT_EQ(panel->GetScene()->GetAudio()->GetSoundOn(), 0);
    ClickDlgItem(panel, ToolCommand::kApply);
    ExpectNoOwnTone(Produce());
}

} // namespace
} // namespace panel_test
