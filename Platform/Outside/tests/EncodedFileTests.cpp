#include "Platform/Outside/Encoding/EncodedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using av_encoding::AudioSettings;
using av_encoding::EncodedFile;
using testing_support::TempDir;

constexpr int kInputRate = 44100;
constexpr double kPitch = 440.0;
constexpr double kSeconds = 2.0;

// Two seconds of a tone at `level` (of full scale) on the channels of
// `channels` interleaved 16-bit ones that `on` names (bit 0 the first,
// bit 1 the second), the others silent.
std::vector<uint8_t> ToneOn(int channels, unsigned on, double level)
{
    const int samples = static_cast<int>(kSeconds * kInputRate);
    std::vector<uint8_t> bytes(static_cast<size_t>(samples * channels) * 2);
    auto* out = reinterpret_cast<int16_t*>(bytes.data());
    for (int i = 0; i < samples; ++i) {
        const double value = level * 32767.0 * std::sin(2 * M_PI * kPitch * i / kInputRate);
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = static_cast<int16_t>((on >> c) & 1u ? std::lround(value) : 0);
    }
    return bytes;
}

// The amplitude (of full scale) of the tone in `samples` between `from`
// and `to` seconds, through a Hann window (Goertzel).
double Amplitude(const std::vector<int>& samples, int rate, double from, double to)
{
    const auto first = static_cast<size_t>(from * rate);
    const auto last = std::min(samples.size(), static_cast<size_t>(to * rate));
    if (last <= first + 64)
        return 0.0;
    const double step = 2 * std::cos(2 * M_PI * kPitch / rate);
    double before = 0.0;
    double earlier = 0.0;
    double weight = 0.0;
    const double count = static_cast<double>(last - first);
    for (size_t n = first; n < last; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(n - first) / (count - 1));
        weight += w;
        const double next = samples[n] / 32768.0 * w + step * before - earlier;
        earlier = before;
        before = next;
    }
    const double power = before * before + earlier * earlier - step * before * earlier;
    return 2 * std::sqrt(std::max(power, 0.0)) / weight;
}

double Decibels(double value) { return 20 * std::log10(std::max(value, 1e-6)); }

// A sound file of `codec` in `format` at `rate` with `outChannels`,
// written from a tone on the `on` channels of `inChannels` at `level`.
struct MixCase {
    const char* name;
    AVCodecID codec;
    const char* format;
    int rate;
    int outChannels;
    int inChannels;
    unsigned on;
    double level;
    // The level (of full scale) the tone must keep.
    double expected;
};

void PrintTo(const MixCase& row, std::ostream* out) { *out << row.name; }

class ChannelMix : public testing::TestWithParam<MixCase> {};

TEST_P(ChannelMix, ToneKeepsTheLevelTheRuleGivesIt)
{
    media_fixtures::QuietMediaLogs();
    const MixCase& row = GetParam();
    TempDir folder;
    const std::string path = folder.File(std::string("sound.") + row.format);
    AudioSettings audio;
    audio.codec = row.codec;
    audio.sampleRate = row.rate;
    audio.channels = row.outChannels;
    audio.bitRate = row.outChannels == 1 ? 32000 : 64000;
    EncodedFile file;
    ASSERT_EQ(file.Open(path, row.format, nullptr, &audio), 0);
    const std::vector<uint8_t> pcm = ToneOn(row.inChannels, row.on, row.level);
    ASSERT_EQ(file.WriteAudio(pcm.data(), pcm.size(), kInputRate, row.inChannels), 0);
    ASSERT_EQ(file.Finish(), 0);
    std::vector<int> samples;
    int rate = 0;
    ASSERT_TRUE(media_fixtures::DecodeFirstSoundChannel(path, samples, rate));
    const double level = Amplitude(samples, rate, 0.3, kSeconds - 0.3);
    EXPECT_NEAR(Decibels(level), Decibels(row.expected), 0.5)
        << "the tone is heard at " << Decibels(level) - Decibels(row.expected) << " dB of its level";
    int peak = 0;
    for (const int sample : samples)
        peak = std::max(peak, std::abs(sample));
    EXPECT_LT(peak, 32768) << "the sound clips";
}

// Stereo folds down to the mean of its channels: a tone alike in both keeps
// its level, even near full scale, where a louder fold-down would clip; a
// tone in one channel only is heard at half its level. Mono is spread to
// both channels whole.
INSTANTIATE_TEST_SUITE_P(
    EncodedFile, ChannelMix,
    testing::Values(
        MixCase{"stereo_alike_to_windows_media_mono", AV_CODEC_ID_WMAV2, "asf", 22050, 1, 2, 3u, 0.25, 0.25},
        MixCase{"stereo_alike_near_full_scale_to_mono", AV_CODEC_ID_WMAV2, "asf", 22050, 1, 2, 3u, 0.85, 0.85},
        MixCase{"left_only_to_mono", AV_CODEC_ID_WMAV2, "asf", 22050, 1, 2, 1u, 0.25, 0.125},
        MixCase{"right_only_to_mono", AV_CODEC_ID_WMAV2, "asf", 22050, 1, 2, 2u, 0.25, 0.125},
        MixCase{"stereo_alike_to_ac3_mono", AV_CODEC_ID_AC3, "ac3", 44100, 1, 2, 3u, 0.25, 0.25},
        MixCase{"mono_to_windows_media_stereo", AV_CODEC_ID_WMAV2, "asf", 44100, 2, 1, 1u, 0.25, 0.25},
        MixCase{"mono_to_ac3_stereo", AV_CODEC_ID_AC3, "ac3", 44100, 2, 1, 1u, 0.25, 0.25}),
    [](const testing::TestParamInfo<MixCase>& info) { return std::string(info.param.name); });

} // namespace
