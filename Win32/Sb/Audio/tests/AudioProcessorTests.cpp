/*
 * Drives CAudioProcessor through its public calls with made-up PCM and compares the samples that
 * come back with values worked out by hand. Tests build their own engines, call Init first and set
 * gains, levels or bands after it, then push the sound through ProcessAll, ProcessAllInputs or
 * Feed and Read. Pcm16 and Samples16 translate between ints and little-endian bytes, and Scaled
 * gives the unity-gain result of a 16-bit sample. With equal rates output frame n is input frame
 * n, so constant inputs are checked at one frame well inside the stream, and ramps at frames
 * computed from their length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "Win32/Sb/Audio/AudioProcessor.h"

namespace {

// Low byte first, as 16-bit PCM lies in memory. Masking keeps the two's complement bits of
// negative samples: -2 becomes FE FF. Values are expected to fit 16 bits, since higher bits are
// dropped without notice.
std::vector<BYTE> Pcm16(const std::vector<int>& samples)
{
    std::vector<BYTE> bytes;
    for (int s : samples) {
        bytes.push_back(static_cast<BYTE>(s & 0xFF));
        bytes.push_back(static_cast<BYTE>((s >> 8) & 0xFF));
    }
    return bytes;
}

// `count` is samples, not frames, so stereo callers pass frames x 2, and `bytes` must hold at
// least 2 x count. The shift binds before the OR, and the cast to SHORT brings the sign back: FE
// FF is 65534, then -2.
std::vector<int> Samples16(const std::vector<BYTE>& bytes, std::size_t count)
{
    std::vector<int> samples;
    for (std::size_t i = 0; i < count; ++i)
        samples.push_back(static_cast<SHORT>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return samples;
}

// What the engine makes of a 16-bit sample at unity gain: scaled to 32000.
int Scaled(int sample) { return static_cast<int>(std::lrint(sample * 32000.0 / 32768.0)); }

// Feeds `input` (16-bit, `channels` interleaved) in 256-frame pieces and
// reads everything out.
std::vector<int> Run16(CAudioProcessor& engine, const std::vector<int>& input, int channels, int outChannels)
{
    const std::vector<BYTE> bytes = Pcm16(input);
    const int frames = static_cast<int>(input.size()) / channels;
    // Room for two bytes a sample and four times the input's frames, plus 4096 spare frames, so
    // moderate upsampling fits too.
    std::vector<BYTE> out(static_cast<std::size_t>(frames + 4096) * 2 * outChannels * 4);
    // Without the flush the sound still held in the engine is not pushed out, so fewer frames may
    // come back than went in. That is why callers check the size before indexing.
    const int made = engine.ProcessAll(frames, bytes.data(), out.data(), FALSE);
    return Samples16(out, static_cast<std::size_t>(made) * outChannels);
}

// A block of 300 becomes 512 frames, yet Init answers for the 300 asked for: 300 x 22050 / 44100 =
// 150. The two figures must not be mixed up when sizing buffers.
TEST(AudioProcessor, InitAnswersFramesPerBlockAndRoundsTheBlockUp)
{
    CAudioProcessor engine;
    EXPECT_EQ(engine.Init(256, 11025, 16, 0, 16, 2, 2), 256);
    EXPECT_EQ(engine.Init(300, 44100, 16, 22050, 16, 2, 2), 150);
    // The block is 512 frames: one feed takes at most that many.
    std::vector<BYTE> input(600 * 4);
    EXPECT_EQ(engine.Feed(600, input.data(), FALSE), 512);
    // Starting at -1, which is neither expected value, shows that GetCutoffs really wrote both.
    // The low-pass then stands at 11025 Hz, half the output rate of 22050.
    float high = -1.0f;
    float low = -1.0f;
    engine.GetCutoffs(&high, &low);
    EXPECT_EQ(high, 0.0f);
    EXPECT_EQ(low, 11025.0f);
}

TEST(AudioProcessor, InitRefusesWhatItCannotConvert)
{
    CAudioProcessor engine;
    EXPECT_EQ(engine.Init(256, 11025, 24, 0, 16, 2, 2), 0);
    // The zero here is the input rate. An output rate of 0 is legal and means the input rate, as
    // in the neighbouring calls.
    EXPECT_EQ(engine.Init(256, 0, 16, 0, 16, 2, 2), 0);
    EXPECT_EQ(engine.Init(0, 11025, 16, 0, 16, 2, 2), 0);
    // Rates no sound has, from a damaged header: their ratio would size
    // the resampler's buffers without a bound.
    for (const auto& [in, out] : {std::pair{1, 44100}, std::pair{999, 48000}, std::pair{44100, 1},
                                  std::pair{192001, 44100}, std::pair{44100, 0x7FFFFFFF}}) {
        SCOPED_TRACE(testing::Message() << in << " Hz to " << out << " Hz");
        EXPECT_EQ(engine.Init(256, in, 16, out, 16, 2, 2), 0);
    }
    // Four frames of two 16-bit channels take exactly these 16 bytes. After a refused Init the
    // engine is not ready, so it must neither accept frames nor hand any out, even with a flush.
    BYTE out[16];
    EXPECT_EQ(engine.Feed(4, out, TRUE), 0);
    EXPECT_EQ(engine.Read(4, out), 0);
    // The rates at the ends of those sound has.
    EXPECT_EQ(engine.Init(256, 1000, 16, 192000, 16, 2, 2), 192 * 256);
}

// The first block yields 256 - 128 = 128 frames because half a block is skipped once; the second
// yields its full 256. Read is offered 1024 frames of room, so the counts show what the engine had
// ready and not the caller's limit.
TEST(AudioProcessor, OutputStartsHalfABlockIn)
{
    CAudioProcessor engine;
    ASSERT_EQ(engine.Init(256, 11025, 16, 0, 16, 1, 1), 256);
    std::vector<BYTE> input(256 * 2);
    std::vector<BYTE> out(1024 * 2);
    EXPECT_EQ(engine.Feed(256, input.data(), FALSE), 256);
    EXPECT_EQ(engine.Read(1024, out.data()), 128);
    EXPECT_EQ(engine.Feed(256, input.data(), FALSE), 256);
    EXPECT_EQ(engine.Read(1024, out.data()), 256);
}

TEST(AudioProcessor, SixteenBitFullScaleComesOutAt32000AndClipsThere)
{
    const std::vector<int> input(1024, 32767);
    CAudioProcessor engine;
    ASSERT_NE(engine.Init(256, 11025, 16, 0, 16, 1, 1), 0);
    std::vector<int> out = Run16(engine, input, 1, 1);
    ASSERT_GT(out.size(), 500u);
    // 32767 x 32000 / 32768 = 31999.02, which rounds to 31999. Full scale therefore stays one step
    // under the 32000 limit and must not be reported as clipped.
    EXPECT_EQ(out[400], 31999);
    EXPECT_FALSE(engine.ChannelClipped(0));
    EXPECT_FALSE(engine.AnyClipped());

    // A second Init starts a new stream, so the sound left from the first run cannot mix into the
    // louder one.
    engine.Init(256, 11025, 16, 0, 16, 1, 1);
    engine.SetMasterLevel(200);
    out = Run16(engine, input, 1, 1);
    EXPECT_EQ(out[400], 32000);
    EXPECT_TRUE(engine.ChannelClipped(0));
    EXPECT_TRUE(engine.AnyClipped());
    // The report is taken by the call.
    EXPECT_FALSE(engine.AnyClipped());
}

// One constant input byte at a master level, with the byte expected back and whether channel 0
// must report clipping.
struct EightBitCase {
    BYTE in;
    int percent;
    BYTE out;
    bool clipped;
};

// Unsigned 8-bit samples are centred at 128 on both sides: silence stays
// silence and the extremes come back unchanged.
TEST(AudioProcessor, EightBitSamplesAreCentredAt128)
{
    // 192 stands for (192 - 128) / 128 = 0.5 of full scale and returns as 192. At 100 percent, 0
    // is exactly -1.0 and 255 is 127 / 128, both within range and so not clipped. At 200 percent
    // both pass the ends of the byte range and are held at 0 and 255.
    const EightBitCase cases[] = {
        {128, 100, 128, false}, {255, 100, 255, false}, {0, 100, 0, false},
        {192, 100, 192, false}, {255, 200, 255, true},  {0, 200, 0, true},
    };
    for (const EightBitCase& c : cases) {
        // A new engine for each case keeps the clipping flags and level of one from reaching the
        // next.
        CAudioProcessor engine;
        ASSERT_NE(engine.Init(256, 11025, 8, 0, 8, 1, 1), 0);
        engine.SetMasterLevel(c.percent);
        const std::vector<BYTE> input(1024, c.in);
        std::vector<BYTE> out(4096);
        const int made = engine.ProcessAll(1024, input.data(), out.data(), FALSE);
        ASSERT_GT(made, 500);
        EXPECT_EQ(out[400], c.out) << int(c.in) << " at " << c.percent;
        // Comparing with FALSE turns the BOOL into a bool that matches the table, and int() makes
        // the message print a number instead of a character.
        EXPECT_EQ(engine.ChannelClipped(0) != FALSE, c.clipped) << int(c.in) << " at " << c.percent;
    }
}

// Silence has to be centred before the inputs are added: five zeros sum to zero, while five raw
// bytes of 128 would sum to 640 and pin the output at 255.
TEST(AudioProcessor, SilentEightBitInputsMixToSilence)
{
    CAudioProcessor engine;
    ASSERT_NE(engine.Init(256, 11025, 8, 0, 8, 1, 1), 0);
    const std::vector<BYTE> silence(1024, 128);
    const BYTE* inputs[5] = {silence.data(), silence.data(), silence.data(), silence.data(), silence.data()};
    std::vector<BYTE> out(4096);
    const int made = engine.ProcessAllInputs(1024, 5, inputs, out.data());
    ASSERT_GT(made, 500);
    for (int i = 0; i < made; ++i)
        ASSERT_EQ(out[i], 128) << i;
}

TEST(AudioProcessor, InputsAreAddedAtTheirGains)
{
    CAudioProcessor engine;
    ASSERT_NE(engine.Init(256, 11025, 16, 0, 16, 1, 1), 0);
    const float gains[2] = {1.0f, 0.5f};
    EXPECT_EQ(engine.SetGains(2, gains, 0.0f), 2);
    const std::vector<BYTE> a = Pcm16(std::vector<int>(1024, 8000));
    const std::vector<BYTE> b = Pcm16(std::vector<int>(1024, 4000));
    // The null input still uses up its gain entry, so `b` is input 2 at gain 1, not input 1 at
    // 0.5. The sum is 8000 + 4000 = 12000, against 8000 + 0.5 x 4000 = 10000 once the gap is
    // removed below.
    const BYTE* inputs[3] = {a.data(), nullptr, b.data()};
    // The third input takes entry 2, whose gain is still 1.
    std::vector<BYTE> out(8192);
    int made = engine.ProcessAllInputs(1024, 3, inputs, out.data());
    ASSERT_GT(made, 500);
    EXPECT_EQ(Samples16(out, 500)[400], Scaled(12000));
    const BYTE* two[2] = {a.data(), b.data()};
    engine.Init(256, 11025, 16, 0, 16, 1, 1);
    engine.SetGains(2, gains, 0.0f);
    made = engine.ProcessAllInputs(1024, 2, two, out.data());
    EXPECT_EQ(Samples16(out, 500)[400], Scaled(10000));
}

TEST(AudioProcessor, GainRampsLinearlyOverItsTimeAndStaysOnTarget)
{
    CAudioProcessor engine;
    ASSERT_NE(engine.Init(256, 11025, 16, 0, 16, 1, 1), 0);
    // Entries start at gain 1, so without this immediate drop to 0 the next call would ramp from 1
    // to 1 and show nothing.
    engine.SetGain(0, 0.0f, 0.0f);
    engine.SetGain(0, 1.0f, 1.0f);
    // 16384 is half of full scale and comes out as exactly 16000 at gain 1. One second is 11025
    // frames: frame 5512 has gain 5512 / 11025 = 0.49995, about 7999, and frame 11025 is the first
    // on target.
    const std::vector<BYTE> input = Pcm16(std::vector<int>(22050, 16384));
    const BYTE* inputs[1] = {input.data()};
    std::vector<BYTE> out(30000 * 2);
    const int made = engine.ProcessAllInputs(22050, 1, inputs, out.data());
    ASSERT_GT(made, 20000);
    const std::vector<int> samples = Samples16(out, static_cast<std::size_t>(made));
    // With equal rates an output frame is the input frame of the same index.
    EXPECT_EQ(samples[0], 0);
    EXPECT_NEAR(samples[5512], 8000, 2);
    EXPECT_NEAR(samples[11024], 16000, 2);
    EXPECT_EQ(samples[11025], 16000);
    EXPECT_EQ(samples[20000], 16000);
}

// A ramp set to start later holds the gain until its frame, then runs from
// the gain it finds there (the end of an earlier ramp) to its target; a
// ramp set at once in the meantime drops it.
TEST(AudioProcessor, ARampSetForLaterStartsOnItsFrame)
{
    CAudioProcessor engine;
    ASSERT_NE(engine.Init(256, 11025, 16, 0, 16, 1, 1), 0);
    engine.SetGain(0, 0.5f, 0.0f);
    // This ramp takes 0.1 x 11025 = 1102.5 frames, so it is over by frame 2000 and the delayed one
    // finds gain 1 at frame 5000. Halfway down, at frame 10512, the gain is 1 - 5512 / 11025,
    // about 8001; it reaches 0 at frame 16025.
    engine.SetGain(0, 1.0f, 0.1f);
    engine.SetGainLater(0, 0.0f, 1.0f, 5000);
    const std::vector<BYTE> input = Pcm16(std::vector<int>(22050, 16384));
    const BYTE* inputs[1] = {input.data()};
    std::vector<BYTE> out(30000 * 2);
    const int made = engine.ProcessAllInputs(22050, 1, inputs, out.data());
    ASSERT_GT(made, 20000);
    const std::vector<int> samples = Samples16(out, static_cast<std::size_t>(made));
    EXPECT_EQ(samples[2000], 16000);
    EXPECT_EQ(samples[5000], 16000);
    EXPECT_NEAR(samples[5000 + 5512], 8000, 2);
    EXPECT_EQ(samples[5000 + 11025], 0);
    EXPECT_EQ(samples[20000], 0);

    CAudioProcessor dropped;
    ASSERT_NE(dropped.Init(256, 11025, 16, 0, 16, 1, 1), 0);
    // Were this ramp still waiting after the next call, the gain would be 0 from frame 100 on.
    // Frame 1000 reading 0.25 x 16000 = 4000 proves it was dropped.
    dropped.SetGainLater(0, 0.0f, 0.0f, 100);
    dropped.SetGain(0, 0.25f, 0.0f);
    const int kept = dropped.ProcessAllInputs(4096, 1, inputs, out.data());
    ASSERT_GT(kept, 1000);
    EXPECT_EQ(Samples16(out, static_cast<std::size_t>(kept))[1000], 4000);
}

TEST(AudioProcessor, EveryGainEntryCanBeSet)
{
    CAudioProcessor engine;
    ASSERT_NE(engine.Init(256, 11025, 16, 0, 16, 2, 2), 0);
    // Input 40, channel 1: entry 81, past the first 64.
    engine.SetGain(81, 0.5f, 0.0f);
    // 2048 samples make the 1024 stereo frames fed below. The 40 null inputs before this one are
    // silent but keep their entries, so channel 1 of input 40 lands on 1 + 40 x 2 = 81.
    const std::vector<BYTE> input = Pcm16(std::vector<int>(2048, 16000));
    std::vector<const BYTE*> inputs(41, nullptr);
    inputs[40] = input.data();
    std::vector<BYTE> out(8192 * 2);
    const int made = engine.ProcessAllInputs(1024, 41, inputs.data(), out.data());
    ASSERT_GT(made, 500);
    const std::vector<int> samples = Samples16(out, static_cast<std::size_t>(made) * 2);
    // Samples 800 and 801 are the two channels of frame 400. Entry 80 is untouched and stays at
    // gain 1. Scaled(8000) is a tie at 7812.5, which lrint takes to the even 7812, so the engine
    // has to land there too.
    EXPECT_EQ(samples[800], Scaled(16000));
    EXPECT_EQ(samples[801], Scaled(8000));
}

TEST(AudioProcessor, ChannelCountsAreLimitedToFourAndDownmixedByTheMean)
{
    CAudioProcessor engine;
    // Six channels are cut to four without Init failing, so callers must lay out their frames by
    // GetInputChannels and not by the count they asked for.
    ASSERT_NE(engine.Init(256, 11025, 16, 0, 16, 6, 6), 0);
    EXPECT_EQ(engine.GetInputChannels(), 4);

    ASSERT_NE(engine.Init(256, 11025, 16, 0, 16, 2, 1), 0);
    std::vector<int> input;
    for (int i = 0; i < 1024; ++i) {
        input.push_back(1000);
        input.push_back(3001);
    }
    const std::vector<int> out = Run16(engine, input, 2, 1);
    ASSERT_GT(out.size(), 500u);
    // The channels come to 977 and 2931, whose mean is 3908 / 2 = 1954. The odd 3001 keeps the two
    // inputs from being round multiples of each other.
    EXPECT_EQ(out[400], (Scaled(1000) + Scaled(3001)) / 2);
}

TEST(AudioProcessor, MonoIsCopiedToEveryOutputChannel)
{
    CAudioProcessor engine;
    ASSERT_NE(engine.Init(256, 11025, 16, 0, 16, 1, 2), 0);
    const std::vector<int> out = Run16(engine, std::vector<int>(1024, 5000), 1, 2);
    ASSERT_GT(out.size(), 1000u);
    EXPECT_EQ(out[800], Scaled(5000));
    EXPECT_EQ(out[801], Scaled(5000));
}

// An engine's clipping report is its own: another engine's check neither
// sees nor takes it.
TEST(AudioProcessor, ClippingReportsBelongToTheirEngine)
{
    CAudioProcessor loud;
    CAudioProcessor quiet;
    ASSERT_NE(loud.Init(256, 11025, 16, 0, 16, 1, 1), 0);
    ASSERT_NE(quiet.Init(256, 11025, 16, 0, 16, 1, 1), 0);
    loud.SetMasterLevel(300);
    Run16(loud, std::vector<int>(1024, 20000), 1, 1);
    Run16(quiet, std::vector<int>(1024, 20000), 1, 1);
    // Both engines have run before either is asked. The quiet one is asked first, so this also
    // shows that its call does not clear the loud one's report.
    EXPECT_FALSE(quiet.AnyClipped());
    EXPECT_TRUE(loud.AnyClipped());
}

// The shaped noise of 8-bit output runs from the start of the table in
// every engine, so two engines given the same input give the same output.
TEST(AudioProcessor, NoiseIsSmallAndEachEngineHasItsOwnPosition)
{
    std::vector<BYTE> outputs[2];
    for (std::vector<BYTE>& out : outputs) {
        CAudioProcessor engine;
        ASSERT_NE(engine.Init(256, 11025, 8, 0, 8, 1, 1), 0);
        engine.SetNoise(TRUE);
        const std::vector<BYTE> silence(4096, 128);
        out.assign(8192, 0);
        // ProcessAll runs before resize, as its result is the argument, so it still has the full
        // 8192 bytes to write into. The vector is then cut to the frames made, one byte each,
        // leaving no padding in the comparison.
        out.resize(static_cast<std::size_t>(engine.ProcessAll(4096, silence.data(), out.data(), FALSE)));
    }
    ASSERT_GT(outputs[0].size(), 2000u);
    EXPECT_EQ(outputs[0], outputs[1]);
    // Guards against a pass with no noise at all, since plain silence would satisfy both the
    // equality and the limit of 3 steps.
    bool varied = false;
    for (BYTE b : outputs[0]) {
        EXPECT_NEAR(b, 128, 3);
        varied = varied || b != 128;
    }
    EXPECT_TRUE(varied);
}

TEST(AudioProcessor, MasterGainInDecibelsRoundTrips)
{
    CAudioProcessor engine;
    ASSERT_NE(engine.Init(256, 11025, 16, 0, 16, 1, 1), 0);
    float db = 0.0f;
    engine.SetMasterGainDb(3.0f);
    engine.GetMasterGainDb(&db);
    EXPECT_NEAR(db, 3.0f, 1e-4);
    engine.SetMasterLevel(50);
    engine.GetMasterGainDb(&db);
    // The value must be -3.01 within 0.0001. 10 x log10(0.5) is -3.0103, which is 0.0003 away, so
    // putting the exact logarithm into the conversion would break this check.
    EXPECT_NEAR(db, -3.01f, 1e-4);
}

TEST(AudioProcessor, EqualiserBandsAreCheckedAndKeepTheirGains)
{
    CAudioProcessor engine;
    ASSERT_NE(engine.Init(256, 44100, 16, 0, 16, 1, 1), 0);
    INT count = -1;
    float hz[61] = {};
    // With no bands set the call answers FALSE but still writes the count, turning the -1 into 0.
    EXPECT_FALSE(engine.GetBandFrequencies(&count, hz));
    EXPECT_EQ(count, 0);
    // One more than kMaxBands. The frequencies rise evenly from 100 to 6200 Hz, all under half of
    // 44100, so the count is what is out of range.
    std::vector<float> tooMany(62);
    for (int i = 0; i < 62; ++i)
        tooMany[static_cast<std::size_t>(i)] = 100.0f + 100.0f * static_cast<float>(i);
    EXPECT_FALSE(engine.SetBandFrequencies(62, tooMany.data()));
    const float bands[3] = {100.0f, 1000.0f, 10000.0f};
    ASSERT_TRUE(engine.SetBandFrequencies(3, bands));
    EXPECT_TRUE(engine.SetBandGain(1, -6.0f));
    // Bands count from 0, so with three set the last is 2 and 3 is refused.
    EXPECT_FALSE(engine.SetBandGain(3, 0.0f));
    float db = 0.0f;
    EXPECT_TRUE(engine.GetBandGain(1, &db));
    EXPECT_NEAR(db, -6.0f, 1e-4);
    EXPECT_TRUE(engine.GetBandFrequencies(&count, hz));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(hz[2], 10000.0f);
}

// Skips the first `from` samples, where the sound is still starting. `from` must be below the
// sample count: the subtraction is unsigned and is also the divisor.
double Rms(const std::vector<int>& samples, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(samples.size() - from));
}

// The phase is computed afresh from the index, so rounding does not build up over a long tone.
// `amplitude` must stay within 16 bits for Pcm16.
std::vector<int> Tone(double hz, int rate, int frames, double amplitude)
{
    std::vector<int> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<int>(std::lrint(amplitude * std::sin(2.0 * M_PI * hz * i / rate))));
    return samples;
}

// Down to half the rate, the engine's own low-pass keeps a tone above the
// new Nyquist frequency from folding back into the band.
TEST(AudioProcessor, DownsamplingFiltersWhatWouldAlias)
{
    CAudioProcessor engine;
    ASSERT_EQ(engine.Init(512, 44100, 16, 22050, 16, 1, 1), 256);
    // A sine of 16000 comes out with a peak of 15625 and so an RMS near 11049, hence the bound of
    // 10000 below. Unfiltered, the 16000 Hz tone would fold to 22050 - 16000 = 6050 Hz at a
    // similar strength.
    const double passed = Rms(Run16(engine, Tone(1000.0, 44100, 44100, 16000.0), 1, 1), 2048);
    engine.Init(512, 44100, 16, 22050, 16, 1, 1);
    const double stopped = Rms(Run16(engine, Tone(16000.0, 44100, 44100, 16000.0), 1, 1), 2048);
    EXPECT_GT(passed, 10000.0);
    EXPECT_LT(stopped, passed * 0.05);
}

// An hour at 8000 Hz resampled to 11025 Hz: the last frames are where a
// fixed phase puts them. Output frame m stands at input position
// (m + s) x 8000 / 11025 - 129, where s is the half of the first block's
// 353 frames that is skipped and 129 the block's leading zeros and its
// 1-based start.
TEST(AudioProcessor, AnHourOfResamplingStaysInPhase)
{
    constexpr int inRate = 8000;
    constexpr int outRate = 11025;
    constexpr double hz = 200.0;
    constexpr double amplitude = 16000.0;
    constexpr std::int64_t hour = 3600LL * inRate;
    CAudioProcessor engine;
    // 256 x 11025 / 8000 = 352.8, cut to 352. The fraction is what a resampler counting in rounded
    // blocks would lose over the hour.
    ASSERT_EQ(engine.Init(256, inRate, 16, outRate, 16, 1, 1), 352);
    std::vector<BYTE> piece(256 * 2);
    std::vector<BYTE> out(4096 * 2);
    std::int64_t read = 0;
    std::int64_t fed = 0;
    int worst = 0;
    int checked = 0;
    while (fed < hour) {
        for (int k = 0; k < 256; ++k) {
            // 200 Hz fits whole cycles into a second, so taking the index modulo the rate leaves
            // the phase unchanged and keeps the sine's argument small late in the hour.
            const double phase = 2.0 * M_PI * hz * static_cast<double>((fed + k) % inRate) / inRate;
            const int s = static_cast<int>(std::lrint(amplitude * std::sin(phase)));
            piece[2 * k] = static_cast<BYTE>(s & 0xFF);
            piece[2 * k + 1] = static_cast<BYTE>((s >> 8) & 0xFF);
        }
        fed += engine.Feed(256, piece.data(), FALSE);
        // 4096 frames is far more than a block makes, so the output is emptied on each turn and
        // `read` is the stream index of the next frame.
        const int made = engine.Read(4096, out.data());
        // Comparing just the last second is enough, because a drift would be largest there.
        if (fed > hour - inRate) {
            for (int i = 0; i < made; ++i) {
                const std::int64_t m = read + i;
                // One 200 Hz period is 40 input frames, so the remainder by outRate x 40 drops
                // whole periods in exact 64-bit arithmetic before the division. For m = 0, 176 x
                // 8000 = 1408000 leaves 85000, giving 7.71 - 129 = -121.29, three periods from the
                // unreduced -1.29.
                const double position = static_cast<double>((m + 176) * inRate % (outRate * 40)) / outRate - 129.0;
                const double expected = 32000.0 / 32768.0 * amplitude * std::sin(2.0 * M_PI * hz * position / inRate);
                const int actual = static_cast<SHORT>(out[2 * i] | out[2 * i + 1] << 8);
                worst = std::max(worst, std::abs(actual - static_cast<int>(std::lrint(expected))));
                ++checked;
            }
        }
        read += made;
    }
    // Makes sure the comparison ran on at least half a second of output; otherwise `worst` would
    // still be 0 and pass. Slipping by one input frame would give errors up to about 2454, far
    // over the 160 allowed.
    EXPECT_GT(checked, outRate / 2);
    // Linear interpolation of a 200 Hz tone at 8000 Hz is within 1% of it.
    EXPECT_LT(worst, 160);
    // The hour is 28800000 x 11025 / 8000 = 39690000 output frames. The margin of 512 covers the
    // 176 skipped at the start and what the last block still holds.
    EXPECT_NEAR(static_cast<double>(read), static_cast<double>(hour) * outRate / inRate, 512.0);
}

} // namespace
