// An MPEG production's sound lasts as long as its pictures: read back, the
// sound ends no sooner than the last picture does (the encoder's last block
// of 1,152 samples may run on past it), for both television systems, with
// the sound from a track or from the scenes' own clips.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

// The MPEG audio encoder's delay and block at 48 kHz, in seconds.
constexpr double kEncoderDelay = 481.0 / 48000;
constexpr double kBlock = 1152.0 / 48000;

struct EndCase {
    const char* name;
    bool pal;
    // Colour scenes with a tone on the first one's track, or (empty) a
    // storyboard of clips that carry their own sound.
    const char* layout;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

const EndCase kCases[] = {
    {"PalScenes", true, "C2 D1 C2.5"},
    {"NtscScenes", false, "C2 D1 C2.5"},
    {"NtscCuts", false, "C1.5 _ C1.7 _ C1.3"},
    {"NtscClips", false, ""},
    {"PalClips", true, ""},
};

class MpegSoundEnd : public testing::TestWithParam<EndCase> {
protected:
    static void SetUpTestSuite()
    {
        for (const char* module : {"Grabwell", "Reverbix", "Switcher"})
            ASSERT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
    }

    void SetUp() override { media_fixtures::QuietMediaLogs(); }

    // An uncompressed clip with its sound cut to a DV clip, both of the
    // system's rate and 48 kHz sound.
    std::unique_ptr<Storyboard> ClipStoryboard(bool pal)
    {
        playback_test::Clip raw;
        raw.video = "rawvideo";
        raw.pixels = "bgr24";
        raw.width = 160;
        raw.height = 120;
        raw.rateNum = pal ? 25 : 30000;
        raw.rateDen = pal ? 1 : 1001;
        raw.frames = 47;
        raw.audio = "pcm_s16le";
        const std::string first = m_dir.File("capture.avi");
        const std::string second = m_dir.File("dv.avi");
        EXPECT_TRUE(playback_test::WriteClip(first, raw));
        EXPECT_TRUE(playback_test::WriteDvAvi(second, 2, 53, pal));
        auto storyboard = std::make_unique<Storyboard>();
        storyboard->SetItem(new Scene(first.c_str()), 0);
        storyboard->SetItem(new Scene(second.c_str()), 2);
        storyboard->RecomputeTimes();
        return storyboard;
    }

    TempDir m_dir;
};

TEST_P(MpegSoundEnd, SoundEndsWithTheLastPicture)
{
    const EndCase& c = GetParam();
    std::unique_ptr<Storyboard> storyboard;
    if (*c.layout != 0) {
        const std::string tone = m_dir.File("tone.wav");
        ASSERT_TRUE(media_fixtures::WriteSound(tone, {media_fixtures::SoundKind::Wav16, 48000, 2, 8.0}));
        storyboard = ProduceStoryboard(c.layout);
        ASSERT_TRUE(AttachSound(*storyboard, 0, tone.c_str()));
    } else {
        storyboard = ClipStoryboard(c.pal);
    }
    const std::string target = m_dir.File("film.mpg");
    CProductionSettings settings;
    SetMpeg2Output(settings.GetParams(), target, c.pal);
    CProducer producer(storyboard.get(), &settings, nullptr);
    ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
    CString name;
    ASSERT_EQ(producer.Produce(name), 0);

    const media_fixtures::ProbedFile probed = media_fixtures::ProbeFile(target);
    const media_fixtures::ProbedStream* video = probed.Video();
    const media_fixtures::ProbedStream* audio = probed.Audio();
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_GT(video->frameRate, 0.0);
    ASSERT_EQ(audio->sampleRate, 48000);
    const double pictureEnd = video->firstTime + static_cast<double>(video->decoded) / video->frameRate;
    const double soundEnd = audio->firstTime + static_cast<double>(audio->decoded) / audio->sampleRate;
    std::printf("[ %s ] pictures %.4f s to %.4f s, sound %.4f s to %.4f s\n", c.name, video->firstTime, pictureEnd,
                audio->firstTime, soundEnd);
    // The encoder's delay (481 samples) leads the sound's stream, so that
    // what it took starts with the first picture; what it took then lasts
    // to the last picture's end, the last block padded with silence.
    EXPECT_LE(audio->firstTime, video->firstTime + 0.001);
    EXPECT_GE(audio->firstTime, video->firstTime - kEncoderDelay - 0.001);
    EXPECT_GE(soundEnd, pictureEnd - 0.001);
    EXPECT_LE(soundEnd, pictureEnd + kBlock + 0.001);
}

INSTANTIATE_TEST_SUITE_P(Producer, MpegSoundEnd, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
