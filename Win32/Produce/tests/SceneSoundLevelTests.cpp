// The sound of a produced movie at the levels and times the storyboard
// sets, read back from DV, MPEG-2 and Windows Media movies:
// - a scene's own sound plays at its volume (half the slider: 6 dB under
//   its source), once, whatever the output, with or without a motion
//   overlay that has no sound of its own;
// - an audio track's fade-out is halfway down at the middle of its last
//   second, whatever kind of file the track is and whatever the frame rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/DvProductionFixture.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SceneAudio.h"

namespace {

using media_fixtures::SoundKind;

// The root mean square of `samples` from `from` to `to` seconds.
double Rms(const std::vector<int>& samples, int rate, double from, double to)
{
    const auto first = static_cast<size_t>(std::max(0.0, from) * rate);
    const size_t last = std::min(samples.size(), static_cast<size_t>(to * rate));
    double sum = 0;
    for (size_t i = first; i < last; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

double Decibels(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-9)); }

enum class Output { PalDv, NtscMpeg2, WindowsMedia };

// System profile 3: 320 x 240 at 15 fps with 48 kb/s stereo sound.
void SetWindowsMediaOutput(ProductionParams& params, const std::string& target)
{
    std::strncpy(params.m_szOutputPath, target.c_str(), sizeof params.m_szOutputPath - 1);
    params.m_nOutputType = CProductionSettings::kWindowsMedia;
    params.m_wBitsPerPixel = 24;
    params.m_nWriterParam1 = 3;
    params.m_nMpegWidth = 320;
    params.m_nMpegHeight = 240;
    params.m_nRealFrameMicroseconds = 66667;
}

class SceneSoundLevel : public DvProductionTest {
protected:
    // `storyboard` produced to `output` and read back: the first channel of
    // its sound (and its rate in m_rate).
    std::vector<int> Produce(Storyboard* storyboard, Output output)
    {
        CProductionSettings settings;
        std::string target;
        switch (output) {
        case Output::PalDv:
            target = m_dir.File("movie.avi");
            SetDvOutput(settings.GetParams(), target, true, 3);
            break;
        case Output::NtscMpeg2:
            target = m_dir.File("movie.mpg");
            SetMpeg2Output(settings.GetParams(), target, false);
            break;
        case Output::WindowsMedia:
            target = m_dir.File("movie.wmv");
            SetWindowsMediaOutput(settings.GetParams(), target);
            break;
        }
        CProducer producer(storyboard, &settings, nullptr);
        EXPECT_EQ(producer.Prepare(0, 0x7FFF), 0) << m_log.Take();
        CString name;
        EXPECT_EQ(producer.Produce(name), 0) << m_log.Take();
        std::vector<int> samples;
        m_rate = 0;
        EXPECT_TRUE(media_fixtures::DecodeFirstSoundChannel(target, samples, m_rate));
        return samples;
    }

    // A 4 s clip of pictures and a steady tone (with `sound`, coded by
    // `audio`), or of pictures alone; its sound's level in *level.
    std::string Clip(const char* name, bool sound, double* level = nullptr, const char* audio = "pcm_s16le")
    {
        playback_test::Clip clip;
        clip.video = "rawvideo";
        clip.pixels = "bgr24";
        clip.width = 160;
        clip.height = 120;
        clip.frames = 100;
        clip.audio = sound ? audio : nullptr;
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(playback_test::WriteClip(path, clip));
        if (level != nullptr) {
            std::vector<int> samples;
            int rate = 0;
            EXPECT_TRUE(media_fixtures::DecodeFirstSoundChannel(path, samples, rate));
            *level = Rms(samples, rate, 0.5, 3.5);
        }
        return path;
    }

    int m_rate = 0;
};

struct LevelCase {
    const char* name;
    Output output;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class OwnSoundLevel : public SceneSoundLevel, public testing::WithParamInterface<LevelCase> {};

// The own-sound slider at its middle (512) with both fade boxes clear: after
// the production's first second the scene's sound plays 6 dB under its
// source, to the production's last second.
TEST_P(OwnSoundLevel, HalfTheVolumeIsSixDecibelsDown)
{
    double source = 0;
    const std::string clip = Clip("clip.avi", true, &source);
    auto storyboard = std::make_unique<Storyboard>();
    auto* scene = new Scene(clip.c_str());
    scene->GetAudio()->SetVolume(512);
    scene->GetAudio()->SetFadeIn(0);
    scene->GetAudio()->SetFadeOut(0);
    storyboard->SetItem(scene, 0);
    storyboard->RecomputeTimes();
    const std::vector<int> sound = Produce(storyboard.get(), GetParam().output);
    ASSERT_GE(sound.size(), static_cast<size_t>(3.0 * m_rate));
    const double level = Decibels(Rms(sound, m_rate, 1.1, 2.9) / source);
    std::printf("[ %s ] the scene's own sound at volume 512: %.1f dB against its source\n", GetParam().name, level);
    EXPECT_NEAR(level, -6.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Producer, OwnSoundLevel,
                         testing::Values(LevelCase{"PalDv", Output::PalDv}, LevelCase{"NtscMpeg2", Output::NtscMpeg2},
                                         LevelCase{"WindowsMedia", Output::WindowsMedia}),
                         [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// A scene at full volume with a motion overlay of pictures without sound:
// its own sound plays at its source's level, as without the overlay.
TEST_F(SceneSoundLevel, AnOverlayWithoutSoundLeavesTheScenesSound)
{
    double source = 0;
    const std::string clip = Clip("clip.avi", true, &source);
    const std::string pictures = Clip("pictures.avi", false);
    auto storyboard = std::make_unique<Storyboard>();
    auto* scene = new Scene(clip.c_str());
    MotionEffect effect;
    for (int k = 0; k < 4; ++k)
        effect.SetKeyPlacement(k, 4, 50, 100);
    effect.SetKeyTime(Seconds(0.0), 0);
    effect.SetKeyTime(Seconds(0.5), 1);
    effect.SetKeyTime(Seconds(3.5), 2);
    effect.SetKeyTime(Seconds(4.0), 3);
    scene->SetMotionEffect(effect);
    ASSERT_EQ(scene->SetOverlayMedia(pictures.c_str()), 1);
    storyboard->SetItem(scene, 0);
    storyboard->RecomputeTimes();
    const std::vector<int> sound = Produce(storyboard.get(), Output::PalDv);
    ASSERT_GE(sound.size(), static_cast<size_t>(3.0 * m_rate));
    const double level = Decibels(Rms(sound, m_rate, 1.1, 2.9) / source);
    std::printf("the scene's own sound under a silent overlay: %.1f dB against its source\n", level);
    EXPECT_NEAR(level, 0.0, 1.0);
}

// A clip whose own sound is 24- or 32-bit PCM or float, as cameras and
// sound editors write it: the movie carries it at its source's level.
TEST_F(SceneSoundLevel, WideOwnSoundPlaysAtItsLevel)
{
    for (const char* audio : {"pcm_s24le", "pcm_s32le", "pcm_f32le"}) {
        double source = 0;
        const std::string clip = Clip((std::string(audio) + ".avi").c_str(), true, &source, audio);
        auto storyboard = std::make_unique<Storyboard>();
        storyboard->SetItem(new Scene(clip.c_str()), 0);
        storyboard->RecomputeTimes();
        const std::vector<int> sound = Produce(storyboard.get(), Output::PalDv);
        ASSERT_GE(sound.size(), static_cast<size_t>(3.0 * m_rate)) << audio;
        const double level = Decibels(Rms(sound, m_rate, 1.1, 2.9) / source);
        std::printf("[ %s ] the scene's own sound: %.1f dB against its source\n", audio, level);
        EXPECT_NEAR(level, 0.0, 1.0) << audio;
    }
}

struct FadeCase {
    const char* name;
    SoundKind kind;
    const char* extension;
    Output output;
    // The storyboard, the slot of the scene with the track, the time its
    // slot begins at (seconds) and the track's start in it (ms).
    const char* layout;
    INT slot;
    double slotStart;
    INT offset;
};

void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

class TrackFadeOut : public SceneSoundLevel, public testing::WithParamInterface<FadeCase> {};

// A 3 s tone on the first track of a scene, set to fade out: a second
// before its end it is at its level, half a second before at half of it,
// and after its end silent. The track starts between two frames' starts,
// or in a scene that begins after a dissolve, so that its reader reads
// ahead of the frames mixed; an MP2 clip ends a few milliseconds past a
// frame's start.
TEST_P(TrackFadeOut, IsHalfwayDownInTheMiddleOfItsLastSecond)
{
    const FadeCase& c = GetParam();
    const std::string tone = m_dir.File(std::string("tone.") + c.extension);
    ASSERT_TRUE(media_fixtures::WriteSound(tone, {c.kind, 44100, 2, 3.0}));
    auto storyboard = ProduceStoryboard(c.layout);
    AudioClipList list;
    AudioClip* clip = list.AddFile(tone.c_str(), nullptr, nullptr);
    ASSERT_NE(clip, nullptr);
    clip->SetFadeOut(1);
    clip->SetStartOffset(c.offset);
    auto* scene = static_cast<Scene*>(storyboard->GetItem(c.slot));
    ASSERT_NE(scene, nullptr);
    scene->GetAudio()->SetTrack(0, &list);
    scene->GetAudio()->SetTrackFlag(0, 1);
    const double end = c.slotStart + (c.offset + clip->GetOutPoint() - clip->GetInPoint()) / 1000.0;
    const std::vector<int> sound = Produce(storyboard.get(), c.output);
    ASSERT_GE(sound.size(), static_cast<size_t>((end + 0.5) * m_rate));
    const double full = Rms(sound, m_rate, end - 1.8, end - 1.1);
    const double middle = Rms(sound, m_rate, end - 0.55, end - 0.45) / full;
    std::printf("[ %s ] the track ends at %.3f s; its fade-out half a second before: %.3f of its level\n", c.name, end,
                middle);
    EXPECT_NEAR(middle, 0.5, 0.015);
    EXPECT_GT(Rms(sound, m_rate, end - 1.1, end - 1.02), full * 0.97);
    EXPECT_LT(Rms(sound, m_rate, end + 0.05, end + 0.5), full * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Producer, TrackFadeOut,
    testing::Values(FadeCase{"PalDvWav", SoundKind::Wav16, "wav", Output::PalDv, "C1.51 D1.003 C6", 2, 1.51, 1010},
                    FadeCase{"PalDvMp3", SoundKind::Mp3, "mp3", Output::PalDv, "C1.51 D1.003 C6", 2, 1.51, 1010},
                    FadeCase{"PalDvMp2", SoundKind::Mp2, "mp2", Output::PalDv, "C5", 0, 0.0, 0},
                    FadeCase{"PalDvWavAfterCut", SoundKind::Wav16, "wav", Output::PalDv, "C4 _ C5", 2, 4.0, 1030},
                    FadeCase{"NtscMpeg2Mp3", SoundKind::Mp3, "mp3", Output::NtscMpeg2, "C5", 0, 0.0, 1030}),
    [](const testing::TestParamInfo<FadeCase>& info) { return std::string(info.param.name); });

} // namespace
