// Productions of clips that are damaged or change under the producer: a
// sound format no file can have, a clip that opens with sound only, and a
// clip cut short while it is being produced. None of them may hang the
// production, and none may end in a file short of pictures, or of frozen
// pictures, that reports success.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/ProductionDisplay.h"
#include "Win32/Produce/tests/DvProductionFixture.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "tests/support/FileSizeLimit.h"

namespace {

// Patches the 16-bit word `offset` bytes into the format ("strf") of the
// AVI stream whose header names `kind` ("vids" or "auds"); or, with
// `strfSize`, the format chunk's size.
bool PatchStreamFormat(const std::string& path, const char* kind, size_t offset, uint16_t value, bool strfSize = false)
{
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(path);
    for (size_t at = 0; at + 64 < bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "strh", 4) != 0 || std::memcmp(&bytes[at + 8], kind, 4) != 0)
            continue;
        for (size_t f = at + 12; f + 12 < bytes.size() && f < at + 200; ++f) {
            if (std::memcmp(&bytes[f], "strf", 4) != 0)
                continue;
            const size_t word = strfSize ? f + 4 : f + 8 + offset;
            bytes[word] = static_cast<unsigned char>(value & 0xFF);
            bytes[word + 1] = static_cast<unsigned char>(value >> 8);
            if (strfSize)
                bytes[word + 2] = bytes[word + 3] = 0;
            return media_fixtures::WriteBytes(path, bytes);
        }
    }
    return false;
}

// Sets the 32-bit field `offset` bytes into the header ("strh") of the AVI
// stream whose header names `kind` ("vids" or "auds").
bool PatchStreamHeader(const std::string& path, const char* kind, size_t offset, uint32_t value)
{
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(path);
    for (size_t at = 0; at + 64 < bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "strh", 4) != 0 || std::memcmp(&bytes[at + 8], kind, 4) != 0)
            continue;
        std::memcpy(&bytes[at + 8 + offset], &value, 4);
        return media_fixtures::WriteBytes(path, bytes);
    }
    return false;
}

// A display that runs `onFrame` with the count of progress updates.
class FrameCounter : public CProductionDisplay {
public:
    explicit FrameCounter(std::function<void(int)> onFrame) : m_onFrame(std::move(onFrame)) {}
    void SetProgress(int) override { m_onFrame(++m_nFrames); }

private:
    std::function<void(int)> m_onFrame;
    int m_nFrames = 0;
};

struct Outcome {
    int result = 0;
    int total = 0;
    media_fixtures::ReadBackFile file;
};

// A Motion-JPEG AVI of `frames` frames at 25 a second, with PCM sound.
bool WriteMjpegClip(const std::string& path, int frames)
{
    playback_test::Clip clip;
    clip.video = "mjpeg";
    clip.pixels = "yuvj420p";
    clip.width = 160;
    clip.height = 120;
    clip.frames = frames;
    clip.audio = "pcm_s16le";
    return playback_test::WriteClip(path, clip);
}

// The loudest sample of the first sound channel of `movie` from `fraction`
// of its length on; 0 for a movie without sound.
int LoudestSoundFrom(const std::string& movie, double fraction)
{
    std::vector<int> samples;
    int rate = 0;
    EXPECT_TRUE(media_fixtures::DecodeFirstSoundChannel(movie, samples, rate));
    const auto from = samples.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(samples.size()) * fraction);
    return from == samples.end() ? 0 : *std::max_element(from, samples.end());
}

// The frame number a numbered clip's picture shows.
int FrameNumberOf(const media_fixtures::ReferencePicture& picture)
{
    return playback_test::ReadFrameNumber([&](double x, double y) {
        const media_fixtures::Rgb rgb =
            picture.At(static_cast<int>(x * picture.width), static_cast<int>(y * picture.height));
        return (rgb.r + rgb.g + rgb.b) / 3;
    });
}

class DamagedClipProduction : public DvProductionTest {
protected:
    std::string MjpegClip(const char* name, int frames)
    {
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(WriteMjpegClip(path, frames));
        return path;
    }

    // The clip as one scene into Motion-JPEG AVI (or PAL DV) with sound.
    // With `cut`, that file is cut to `cutSize` bytes once the production
    // is prepared, before any frame is read. With `mostFrames`, a
    // production prepared to more frames is not run (its result is -1).
    Outcome Produce(const std::string& clip, bool dv, CProductionDisplay* display = nullptr,
                    const std::string& cut = std::string(), std::uintmax_t cutSize = 0, int mostFrames = 0)
    {
        Storyboard storyboard;
        storyboard.SetItem(new Scene(clip.c_str()), 0);
        storyboard.RecomputeTimes();
        CProductionSettings settings;
        const std::string target = m_dir.File("movie.avi");
        if (dv) {
            Dv1394StackSetting stack;
            stack.busLibraryPresent = true;
            SetDv1394StackSetting(stack);
            SetDvOutput(settings.GetParams(), target, true, 3);
        } else {
            SetAviOutput(settings.GetParams(), target, mmioFOURCC('M', 'J', 'P', 'G'), 160, 120, 40000);
            settings.GetParams().m_nPcmFormatIndex = 13;
        }
        Outcome outcome;
        CProducer producer(&storyboard, &settings, display);
        outcome.result = producer.Prepare(0, 0x7FFF);
        outcome.total = producer.GetTotalFrames();
        if (outcome.result == 0 && mostFrames > 0 && outcome.total > mostFrames)
            outcome.result = -1;
        if (!cut.empty())
            std::filesystem::resize_file(cut, cutSize);
        CString name;
        if (outcome.result == 0)
            outcome.result = producer.Produce(name);
        if (outcome.result == 0) {
            EXPECT_TRUE(media_fixtures::ReadBackMediaFile(target, outcome.file));
        }
        return outcome;
    }
};

// A sound format of thousands of channels: the clip produces as a silent
// one at its own pace (it set the production's sound format and made every
// frame's sound block enormous).
TEST_F(DamagedClipProduction, ADamagedSoundFormatProducesSilently)
{
    for (const uint16_t channels : {uint16_t{0xFFFF}, uint16_t{0x7FFF}}) {
        SCOPED_TRACE(channels);
        const std::string clip = MjpegClip("damaged-sound.avi", 38);
        ASSERT_TRUE(PatchStreamFormat(clip, "auds", 2, channels));
        const Outcome outcome = Produce(clip, false);
        ASSERT_EQ(outcome.result, 0) << m_log.Take();
        EXPECT_EQ(static_cast<int>(outcome.file.videoPackets.size()), outcome.total);
        EXPECT_EQ(outcome.file.audioChannels, 2);
    }
}

// Damaged headers and stamps that declare another time than a clip holds:
// a sound rate of 1 Hz (its seconds of sound would last a day, resampled
// by a ratio of forty thousand), a picture rate of one frame a second or of
// 6.5 frames beside the sound the pictures go with, a DV clip whose header
// says a thousand frames a second, and MPEG-2 program streams whose stamps
// jump: ten hours on in both streams or in the sound's alone, ten hours
// back in both, nine seconds on every half second, and ten hours on in the
// presentation stamps alone of a clip's second half (its pictures'
// decoding stamps run on as they were). Each produces as long as its
// material: every frame of the movie is one of the clip's, with sound (the
// clip's own, or silence where its sound is damaged) for every frame.
TEST_F(DamagedClipProduction, HeadersThatDeclareMoreTimeThanTheClipHoldsProduceItsMaterial)
{
    using playback_test::PartStart;
    const auto mjpeg = [](int frames) {
        return [frames](const std::string& clip) { return WriteMjpegClip(clip, frames); };
    };
    const auto program = [](int frames, std::vector<PartStart> starts) {
        return [frames, starts](const std::string& clip) {
            return playback_test::WriteProgramStreamParts(clip, frames, 160, 120, starts);
        };
    };
    std::vector<PartStart> steps;
    for (int part = 0; part < 6; ++part)
        steps.push_back({part * 9.48, part * 9.48});
    const struct Case {
        const char* name;
        const char* extension;
        std::function<bool(const std::string&)> make;
        std::function<bool(const std::string&)> damage;
        int frames;
        bool silent;
    } cases[] = {
        {"a sound rate of 1 Hz", "avi", mjpeg(38),
         [](const std::string& clip) {
             return PatchStreamHeader(clip, "auds", 20, 1) && PatchStreamHeader(clip, "auds", 24, 1) &&
                    PatchStreamFormat(clip, "auds", 4, 1) && PatchStreamFormat(clip, "auds", 6, 0) &&
                    PatchStreamFormat(clip, "auds", 8, 4) && PatchStreamFormat(clip, "auds", 10, 0);
         },
         38, true},
        {"a picture rate of 1 frame a second", "avi", mjpeg(38),
         [](const std::string& clip) {
             return PatchStreamHeader(clip, "vids", 20, 1) && PatchStreamHeader(clip, "vids", 24, 1);
         },
         38, false},
        {"a picture rate of 6.5 frames a second", "avi", mjpeg(100),
         [](const std::string& clip) {
             return PatchStreamHeader(clip, "vids", 20, 2) && PatchStreamHeader(clip, "vids", 24, 13);
         },
         100, false},
        {"a DV picture rate of 1000 frames a second", "avi",
         [](const std::string& clip) { return playback_test::WriteDvAvi(clip, 2, 75, true); },
         [](const std::string& clip) {
             return PatchStreamHeader(clip, "vids", 20, 1) && PatchStreamHeader(clip, "vids", 24, 1000);
         },
         75, false},
        {"a ten-hour jump of an MPEG-2 program stream's stamps", "mpg",
         program(20, {{0.0, 0.0}, {36000.0, 36000.0}}), nullptr, 40, false},
        {"a ten-hour jump of an MPEG-2 program stream's sound stamps", "mpg",
         program(20, {{0.0, 0.0}, {0.8, 36000.8}}), nullptr, 40, false},
        {"a ten-hour jump back of an MPEG-2 program stream's stamps", "mpg",
         program(20, {{36000.0, 36000.0}, {0.0, 0.0}}), nullptr, 40, false},
        {"a ten-hour jump of an MPEG-2 program stream's presentation stamps alone", "mpg", program(75, {{0.0, 0.0}}),
         [](const std::string& clip) { return playback_test::RaiseLaterPresentationStamps(clip) > 0; }, 75, false},
        {"a nine-second step every half second of an MPEG-2 program stream's stamps", "mpg", program(12, steps),
         nullptr, 72, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::filesystem::remove(m_dir.File("movie.avi"));
        const std::string clip = m_dir.File(std::string("damaged.") + each.extension);
        ASSERT_TRUE(each.make(clip));
        if (each.damage) {
            ASSERT_TRUE(each.damage(clip));
        }
        const Outcome outcome = Produce(clip, false, nullptr, std::string(), 0, 4 * each.frames);
        std::printf("[ %s ] %d frames prepared, %zu written, %.3f s of sound (the material: %d frames)\n",
                    each.name, outcome.total, outcome.file.videoPackets.size(),
                    outcome.file.audioRate > 0 ? static_cast<double>(outcome.file.audioSamples) / outcome.file.audioRate
                                               : 0.0,
                    each.frames);
        EXPECT_EQ(outcome.result, 0) << "prepared to " << outcome.total << " frames; " << m_log.Take();
        if (outcome.result != 0)
            continue;
        EXPECT_NEAR(outcome.total, each.frames, 1);
        EXPECT_EQ(static_cast<int>(outcome.file.videoPackets.size()), outcome.total);
        EXPECT_NEAR(static_cast<double>(outcome.file.audioSamples) / outcome.file.audioRate, outcome.total * 0.04,
                    0.04);
        const std::string movie = m_dir.File("movie.avi");
        if (each.silent) {
            EXPECT_EQ(LoudestSoundFrom(movie, 0.0), 0);
        } else {
            EXPECT_GT(LoudestSoundFrom(movie, 0.0), 1000);
            // The clip's sound runs to its end: its last third sounds too.
            EXPECT_GT(LoudestSoundFrom(movie, 2.0 / 3), 1000);
        }
    }
}

// A sound file on a scene's track whose header came to claim 1 Hz after it
// was put there (its samples, a loud constant, stay as they were): read at
// that rate, two seconds of it would last a day and be resampled by a
// ratio of forty-eight thousand into a constant under every frame. The
// track gives no sound, and the production is the scene's two seconds.
TEST_F(DamagedClipProduction, ASoundFileOfOneHertzOnATrackGivesNoSound)
{
    constexpr uint32_t kRate = 48000;
    constexpr uint32_t kFrames = 2 * kRate;
    std::vector<unsigned char> wav;
    const auto put = [&wav](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    const auto tag = [&wav](const char* name) { wav.insert(wav.end(), name, name + 4); };
    tag("RIFF");
    put(36 + kFrames * 4, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(2, 2);
    put(kRate, 4);
    put(kRate * 4, 4);
    put(4, 2);
    put(16, 2);
    tag("data");
    put(kFrames * 4, 4);
    for (uint32_t i = 0; i < kFrames * 2; ++i)
        put(20000, 2);
    const std::string sound = m_dir.File("one-hertz.wav");
    ASSERT_TRUE(media_fixtures::WriteBytes(sound, wav));
    auto storyboard = ProduceStoryboard("C2");
    ASSERT_TRUE(AttachSound(*storyboard, 0, sound.c_str()));
    std::memcpy(&wav[24], "\x01\x00\x00\x00\x04\x00\x00\x00", 8); // 1 Hz, 4 bytes a second
    ASSERT_TRUE(media_fixtures::WriteBytes(sound, wav));

    CProductionSettings settings;
    const std::string target = m_dir.File("movie.avi");
    SetAviOutput(settings.GetParams(), target, mmioFOURCC('M', 'J', 'P', 'G'), 160, 120, 40000);
    settings.GetParams().m_nPcmFormatIndex = 13;
    CProducer producer(storyboard.get(), &settings, nullptr);
    ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
    ASSERT_EQ(producer.GetTotalFrames(), 50);
    CString name;
    ASSERT_EQ(producer.Produce(name), 0) << m_log.Take();
    media_fixtures::ReadBackFile file;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(target, file));
    EXPECT_EQ(static_cast<int>(file.videoPackets.size()), 50);
    EXPECT_NEAR(static_cast<double>(file.audioSamples) / file.audioRate, 2.0, 0.04);
    std::vector<int> samples;
    int rate = 0;
    ASSERT_TRUE(media_fixtures::DecodeFirstSoundChannel(target, samples, rate));
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 0);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), 0);
}

// A clip whose picture stream cannot be read (its format chunk is empty)
// opens with its sound only: its frames have no picture. They are written
// black: every frame of the production has a picture, the sound runs as
// long as the pictures.
TEST_F(DamagedClipProduction, AClipWithoutPicturesStillGivesEveryFrame)
{
    const std::string clip = MjpegClip("no-pictures.avi", 38);
    ASSERT_TRUE(PatchStreamFormat(clip, "vids", 0, 0, true));
    for (const bool dv : {false, true}) {
        SCOPED_TRACE(dv ? "DV" : "Motion-JPEG");
        const Outcome outcome = Produce(clip, dv);
        ASSERT_EQ(outcome.result, 0) << m_log.Take();
        EXPECT_EQ(static_cast<int>(outcome.file.videoPackets.size()), outcome.total);
        // The clip's sound is there, a frame's worth for each frame.
        EXPECT_NEAR(static_cast<double>(outcome.file.audioSamples) / outcome.file.audioRate, outcome.total * 0.04,
                    0.04);
    }
}

// A 6 s DV clip cut to a tenth of its bytes just before its production
// starts reading it, or while it runs (the user's copy of it was still
// being written, or its disk went away): the production either fails, or
// every frame it wrote is the clip's own frame at its time (what the
// reader already held). It never ends in success with frozen or damaged
// pictures.
TEST_F(DamagedClipProduction, AClipCutShortWhileProducedFailsOrKeepsOnlyItsOwnFrames)
{
    for (const int cutAt : {0, 20}) {
        for (const bool dv : {true, false}) {
            SCOPED_TRACE(testing::Message() << (dv ? "to DV" : "to Motion-JPEG") << ", cut at frame " << cutAt);
            std::filesystem::remove(m_dir.File("movie.avi"));
            const std::string clip = m_dir.File("cut.avi");
            playback_test::Clip source = playback_test::DvClip(150, true);
            source.texture = 7;
            source.numbered = true;
            ASSERT_TRUE(playback_test::WriteDvAvi(clip, 2, source));
            const auto size = std::filesystem::file_size(clip);
            FrameCounter cutter([&](int frame) {
                if (frame == cutAt)
                    std::filesystem::resize_file(clip, size / 10);
            });
            const Outcome outcome = Produce(clip, dv, &cutter, cutAt == 0 ? clip : std::string(), size / 10);
            if (outcome.result != 0) {
                EXPECT_FALSE(std::filesystem::exists(m_dir.File("movie.avi")));
                continue;
            }
            ASSERT_EQ(static_cast<int>(outcome.file.videoPackets.size()), outcome.total);
            int frame = 0;
            media_fixtures::ForEachReferenceFrame(m_dir.File("movie.avi"), [&](int n, const media_fixtures::ReferencePicture& picture) {
                EXPECT_EQ(FrameNumberOf(picture), n);
                ++frame;
                return true;
            });
            EXPECT_EQ(frame, outcome.total);
        }
    }
}

// An MPEG-2 clip whose sound runs on past its last picture, as a cut at a
// key picture leaves one (in a DVD's program stream and in an MPEG-1
// system stream): it produces as long as its sound, to the end of which
// the sound plays; every frame is the clip's picture at its time, the last
// one held while the sound plays on.
TEST_F(DamagedClipProduction, AnMpeg2ClipWhoseSoundRunsOnHoldsItsLastPicture)
{
    constexpr int kPictures = 50;
    constexpr double kSoundLonger = 1.0;
    for (const char* container : {"vob", "mpeg"}) {
        SCOPED_TRACE(container);
        std::filesystem::remove(m_dir.File("movie.avi"));
        const std::string clip = m_dir.File("clip.mpg");
        playback_test::Clip source;
        source.container = container;
        source.video = "mpeg2video";
        source.audio = "mp2";
        source.width = 160;
        source.height = 120;
        source.frames = kPictures;
        source.gopSize = 10;
        source.numbered = true;
        source.soundLongerSeconds = kSoundLonger;
        ASSERT_TRUE(playback_test::WriteClip(clip, source));
        const int material = kPictures + static_cast<int>(kSoundLonger * 25);
        const Outcome outcome = Produce(clip, false, nullptr, std::string(), 0, 4 * material);
        std::printf("[ %s ] result %d, %d frames prepared, %zu written, %.3f s of sound (the material: %d frames)\n",
                    container, outcome.result, outcome.total, outcome.file.videoPackets.size(),
                    outcome.file.audioRate > 0 ? static_cast<double>(outcome.file.audioSamples) / outcome.file.audioRate
                                               : 0.0,
                    material);
        EXPECT_EQ(outcome.result, 0) << "prepared to " << outcome.total << " frames; " << m_log.Take();
        if (outcome.result != 0)
            continue;
        EXPECT_NEAR(outcome.total, material, 2);
        EXPECT_EQ(static_cast<int>(outcome.file.videoPackets.size()), outcome.total);
        EXPECT_NEAR(static_cast<double>(outcome.file.audioSamples) / outcome.file.audioRate, outcome.total * 0.04,
                    0.04);
        // The sound runs to the end: its last tenth sounds too.
        EXPECT_GT(LoudestSoundFrom(m_dir.File("movie.avi"), 0.9), 1000);
        int frames = 0;
        media_fixtures::ForEachReferenceFrame(m_dir.File("movie.avi"), [&](int n, const media_fixtures::ReferencePicture& picture) {
            EXPECT_NEAR(FrameNumberOf(picture), std::min(n, kPictures - 1), 1) << "frame " << n;
            ++frames;
            return true;
        });
        EXPECT_EQ(frames, outcome.total);
    }
}

// A disk that fills during the production gives the failed write, whatever
// stream of the file meets it first: the Motion-JPEG AVI writes its sound
// in chunks ahead of its pictures.
TEST_F(DamagedClipProduction, AFullDiskIsAFailedWriteForEveryAviWriter)
{
    const std::string clip = MjpegClip("clip.avi", 100);
    for (const FOURCC handler : {mmioFOURCC('M', 'J', 'P', 'G'), mmioFOURCC('D', 'I', 'B', ' ')}) {
        Storyboard storyboard;
        storyboard.SetItem(new Scene(clip.c_str()), 0);
        storyboard.RecomputeTimes();
        CProductionSettings settings;
        const std::string target = m_dir.File("full.avi");
        SetAviOutput(settings.GetParams(), target, handler, 160, 120, 40000);
        settings.GetParams().m_nPcmFormatIndex = 13;
        CProducer producer(&storyboard, &settings, nullptr);
        ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
        CString name;
        int result = 0;
        {
            testing_support::FileSizeLimit full(100000);
            ASSERT_TRUE(full.Active());
            result = producer.Produce(name);
        }
        EXPECT_EQ(result, kProduceWriteFailed) << m_log.Take();
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

} // namespace
