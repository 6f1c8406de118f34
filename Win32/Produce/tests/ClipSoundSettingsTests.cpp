// An audio track's clip plays at its volume, with its fades and its repeat,
// whatever kind of file its sound comes from: a WAV file (read through
// AVIFile) and an MP3 or MP2 file (read through the DirectShow graph) alike.
// Each case produces a silent colour scene with the clip on its first track
// into an uncompressed AVI and measures the sound read back against the
// clip's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using media_fixtures::SoundKind;
using testing_support::TempDir;

// 25 frames a second; audio index 5: 11,025 Hz stereo 16-bit.
constexpr int kFrameTime = 40000;
constexpr int kAudioIndex = 5;
constexpr int kRate = 11025;

struct ClipCase {
    const char* name;
    SoundKind kind;
    const char* extension;
    // The longest silence where a repeat of the clip follows on from its
    // end: an MP2 file does not tell the padding of its last frame, which
    // its decoder gives as sound of the clip's.
    double mostRepeatGap;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

const ClipCase kCases[] = {
    {"Wav", SoundKind::Wav16, "wav", 0.001},
    {"Mp3", SoundKind::Mp3, "mp3", 0.001},
    {"Mp2", SoundKind::Mp2, "mp2", 0.015},
};

// The root mean square of the first channel from `from` to `to` seconds.
double Rms(const std::vector<int>& samples, int rate, double from, double to)
{
    const auto first = static_cast<size_t>(from * rate);
    const size_t last = std::min(samples.size(), static_cast<size_t>(to * rate));
    double sum = 0;
    for (size_t i = first; i < last; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

class ClipSoundSettings : public testing::TestWithParam<ClipCase> {
protected:
    static void SetUpTestSuite()
    {
        for (const char* module : {"Grabwell", "Reverbix", "Switcher"})
            ASSERT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
    }

    void SetUp() override { media_fixtures::QuietMediaLogs(); }

    // A tone of `seconds` of the case's kind, and its level.
    std::string Tone(double seconds)
    {
        const ClipCase& c = GetParam();
        const std::string path = m_dir.File(std::string("tone.") + c.extension);
        EXPECT_TRUE(media_fixtures::WriteSound(path, {c.kind, 44100, 2, seconds}));
        std::vector<int> samples;
        int rate = 0;
        EXPECT_TRUE(media_fixtures::DecodeFirstSoundChannel(path, samples, rate));
        m_toneLevel = Rms(samples, rate, 0.2, seconds - 0.2);
        EXPECT_GT(m_toneLevel, 1000.0);
        return path;
    }

    // A silent colour scene of `seconds` with `tone` on its first track,
    // set by `settle`, produced and read back: the first channel's sound.
    template <typename Settle> std::vector<int> Produce(double seconds, const std::string& tone, Settle settle)
    {
        return Produce("C" + std::to_string(seconds), 0, tone, settle);
    }

    // The storyboard of `layout` with `tone` on the first track of the
    // scene in `slot`, set by `settle`, produced and read back.
    template <typename Settle>
    std::vector<int> Produce(const std::string& layout, INT slot, const std::string& tone, Settle settle)
    {
        auto storyboard = ProduceStoryboard(layout);
        auto* scene = static_cast<Scene*>(storyboard->GetItem(slot));
        AudioClipList list;
        AudioClip* clip = list.AddFile(tone.c_str(), nullptr, nullptr);
        EXPECT_NE(clip, nullptr);
        if (clip == nullptr)
            return {};
        settle(*clip);
        scene->GetAudio()->SetTrack(0, &list);
        scene->GetAudio()->SetTrackFlag(0, 1);

        const std::string target = m_dir.File("movie.avi");
        CProductionSettings settings;
        ProductionParams& params = settings.GetParams();
        SetAviOutput(params, target, mmioFOURCC('D', 'I', 'B', ' '), 64, 48, kFrameTime);
        params.m_nPcmFormatIndex = kAudioIndex;
        CProducer producer(storyboard.get(), &settings, nullptr);
        CString name;
        EXPECT_EQ(producer.Prepare(0, 0x7FFF), 0);
        EXPECT_EQ(producer.Produce(name), 0);
        std::vector<int> samples;
        int rate = 0;
        EXPECT_TRUE(media_fixtures::DecodeFirstSoundChannel(target, samples, rate));
        EXPECT_EQ(rate, kRate);
        return samples;
    }

    TempDir m_dir;
    double m_toneLevel = 0;
};

// A 3 s clip at volume 700 with both fades in a 5 s scene: after its
// second of fading in it plays at 700/1024 of its own level, its last
// second fades to silence, and nothing follows it.
TEST_P(ClipSoundSettings, VolumeAndFadesShapeTheClip)
{
    const std::string tone = Tone(3.0);
    const std::vector<int> sound = Produce(5.0, tone, [](AudioClip& clip) {
        clip.SetVolume(700);
        clip.SetFadeIn(1);
        clip.SetFadeOut(1);
    });
    ASSERT_GE(sound.size(), static_cast<size_t>(4.5 * kRate));
    const double full = Rms(sound, kRate, 1.1, 1.9);
    std::printf("[ %s ] level %.3f of the clip's (700/1024 = 0.684); to the level: 0-0.25 s %.2f, "
                "2.05-2.3 s %.2f, 2.75-2.98 s %.2f, 3.1-3.9 s %.3f\n",
                GetParam().name, full / m_toneLevel, Rms(sound, kRate, 0.0, 0.25) / full,
                Rms(sound, kRate, 2.05, 2.3) / full, Rms(sound, kRate, 2.75, 2.98) / full,
                Rms(sound, kRate, 3.1, 3.9) / full);
    EXPECT_NEAR(full / m_toneLevel, 700.0 / 1024.0, 0.05);
    // Fading in over the first second, out over the last.
    EXPECT_LT(Rms(sound, kRate, 0.0, 0.25), full * 0.35);
    EXPECT_GT(Rms(sound, kRate, 2.05, 2.3), full * 0.6);
    EXPECT_LT(Rms(sound, kRate, 2.75, 2.98), full * 0.3);
    EXPECT_LT(Rms(sound, kRate, 3.1, 3.9), full * 0.02);
}

// Every clip fades in over its first second as it starts; a repeated clip
// set to fade in fades in again each time it starts again, one that is not
// comes back at its level at once.
TEST_P(ClipSoundSettings, RepeatFadesInAgainWhenSetTo)
{
    const std::string tone = Tone(1.5);
    const std::vector<int> faded = Produce(5.0, tone, [](AudioClip& clip) {
        clip.SetRepeat(1);
        clip.SetFadeIn(1);
    });
    const std::vector<int> plain = Produce(5.0, tone, [](AudioClip& clip) { clip.SetRepeat(1); });
    ASSERT_GE(faded.size(), static_cast<size_t>(4.5 * kRate));
    ASSERT_GE(plain.size(), static_cast<size_t>(4.5 * kRate));
    const double full = Rms(plain, kRate, 1.1, 1.4);
    std::printf("[ %s ] 1.6-1.7 s to the level: with the fade-in %.2f, without %.2f\n", GetParam().name,
                Rms(faded, kRate, 1.6, 1.7) / full, Rms(plain, kRate, 1.6, 1.7) / full);
    EXPECT_NEAR(Rms(faded, kRate, 1.1, 1.4), full, full * 0.05);
    // The compressed clips run a few hundredths of a second longer (their
    // last block), so each repeat starts a little later than 1.5 s and 3 s.
    EXPECT_LT(Rms(faded, kRate, 1.6, 1.7), full * 0.35);
    EXPECT_GT(Rms(faded, kRate, 2.3, 2.45), full * 0.6);
    EXPECT_LT(Rms(faded, kRate, 3.15, 3.25), full * 0.35);
    EXPECT_NEAR(Rms(plain, kRate, 1.6, 1.7), full, full * 0.05);
}

// A clip that starts 1.5 s into its scene fades in over its first second
// only when set to: without the fade-in it sounds at its level from its
// first moment (the production's own fade-in is long over by then).
TEST_P(ClipSoundSettings, ALateClipFadesInOnlyWhenSetTo)
{
    const std::string tone = Tone(3.0);
    const auto late = [&tone, this](INT fadeIn) {
        return Produce(5.0, tone, [fadeIn](AudioClip& clip) {
            clip.SetStartOffset(1500);
            clip.SetFadeIn(fadeIn);
        });
    };
    const std::vector<int> plain = late(0);
    const std::vector<int> faded = late(1);
    ASSERT_GE(plain.size(), static_cast<size_t>(4.5 * kRate));
    ASSERT_GE(faded.size(), static_cast<size_t>(4.5 * kRate));
    const double full = Rms(plain, kRate, 3.0, 4.0);
    const auto level = [full](const std::vector<int>& sound, double from, double to) {
        return 20.0 * std::log10(std::max(Rms(sound, kRate, from, to) / full, 1e-6));
    };
    std::printf("[ %s ] to the level, dB: before the start %.1f; 1.55-1.75 s without the fade-in %.1f, with "
                "%.1f; 1.95-2.05 s without %.1f, with %.1f\n",
                GetParam().name, level(plain, 0.5, 1.4), level(plain, 1.55, 1.75), level(faded, 1.55, 1.75),
                level(plain, 1.95, 2.05), level(faded, 1.95, 2.05));
    EXPECT_NEAR(full / m_toneLevel, 1.0, 0.05);
    EXPECT_LT(level(plain, 0.5, 1.4), -40.0);
    EXPECT_NEAR(level(plain, 1.55, 1.75), 0.0, 0.5);
    EXPECT_NEAR(level(plain, 1.95, 2.05), 0.0, 0.5);
    EXPECT_LT(level(faded, 1.55, 1.75), -12.0);
    EXPECT_NEAR(level(faded, 1.95, 2.05), -6.0, 1.5);
    EXPECT_NEAR(level(faded, 3.0, 4.0), 0.0, 0.5);
}

// A 1.5 s clip repeated in a 5 s scene plays again from its start at 1.5 s
// and 3 s; without the repeat the scene is silent after it.
TEST_P(ClipSoundSettings, RepeatPlaysTheClipAgain)
{
    const std::string tone = Tone(1.5);
    const std::vector<int> repeated = Produce(5.0, tone, [](AudioClip& clip) { clip.SetRepeat(1); });
    ASSERT_GE(repeated.size(), static_cast<size_t>(4.5 * kRate));
    const double first = Rms(repeated, kRate, 1.1, 1.4);
    EXPECT_NEAR(first / m_toneLevel, 1.0, 0.05);
    EXPECT_NEAR(Rms(repeated, kRate, 1.6, 2.9), first, first * 0.05);
    EXPECT_NEAR(Rms(repeated, kRate, 3.1, 3.9), first, first * 0.05);

    const std::vector<int> once = Produce(5.0, tone, [](AudioClip&) {});
    ASSERT_GE(once.size(), static_cast<size_t>(4.5 * kRate));
    EXPECT_NEAR(Rms(once, kRate, 1.1, 1.4), first, first * 0.05);
    EXPECT_LT(Rms(once, kRate, 1.6, 3.9), first * 0.02);
}

// A 3 s clip repeated in a 7 s scene: the clip lasts the sound its decoder
// gives, 3 s, whatever its stream's own figure counts of an encoder's
// priming and end padding, and each repeat follows on from the last with
// no silence between them.
TEST_P(ClipSoundSettings, ARepeatFollowsOnFromTheClipsLastSound)
{
    const std::string tone = Tone(3.0);
    AudioClipList list;
    const AudioClip* probed = list.AddFile(tone.c_str(), nullptr, nullptr);
    ASSERT_NE(probed, nullptr);
    const std::vector<int> repeated = Produce(7.0, tone, [](AudioClip& clip) { clip.SetRepeat(1); });
    ASSERT_GE(repeated.size(), static_cast<size_t>(6.5 * kRate));
    // The tone's peak, from its level.
    const double peak = Rms(repeated, kRate, 1.1, 1.9) * std::sqrt(2.0);
    // The silence around a repeat: the longest run of samples under a tenth
    // of the peak. The 440 Hz tone itself stays there at most one sample
    // at each crossing of zero.
    const auto gap = [&repeated, peak](double around) {
        size_t run = 0;
        size_t longest = 0;
        const auto last = std::min(repeated.size(), static_cast<size_t>((around + 0.3) * kRate));
        for (auto i = static_cast<size_t>((around - 0.2) * kRate); i < last; ++i) {
            run = std::abs(repeated[i]) < peak * 0.1 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest > 1 ? static_cast<double>(longest) / kRate : 0.0;
    };
    std::printf("[ %s ] the clip's length %d ms; silence at the first repeat %.1f ms, at the second %.1f ms\n",
                GetParam().name, probed->GetMediaLength(), gap(3.0) * 1000, gap(6.0) * 1000);
    EXPECT_NEAR(probed->GetMediaLength(), 3000, 10);
    EXPECT_LE(gap(3.0), GetParam().mostRepeatGap);
    EXPECT_LE(gap(6.0), GetParam().mostRepeatGap);
}

INSTANTIATE_TEST_SUITE_P(Producer, ClipSoundSettings, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

} // namespace
