// The audio rendering component: emitters of generated WAV files mixed by a
// listener, compared sample by sample with the expected mix.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Outside/AudioMix/AudioMix.h"
#include "Platform/Outside/Testing/ToneWav.h"
#include "tests/support/TempDir.h"

namespace {

using outside_testing::Ramp;
using outside_testing::Tone;
using outside_testing::WavLayout;
using outside_testing::WriteWav;

constexpr DWORD kRate = 11025;
constexpr DWORD kBlockBytes = 8820; // 200 ms of 16-bit stereo at 11,025 Hz
// A stereo frame takes 4 bytes, so a block is 2,205 frames.
constexpr size_t kBlockFrames = kBlockBytes / 4;

// An engine with one connected listener at the origin.
class Mixer {
public:
    // Uses EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and
    // cannot be used in a constructor.
    Mixer()
    {
        EXPECT_EQ(CoCreateInstance(CLSID_AudioRenderEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   m_engine.ReceiveVoid()),
                  S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_AudioRenderListener, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IAudioRenderListener, m_listener.ReceiveVoid()),
                  S_OK);
        // 16-bit stereo: 4 bytes a frame and 11,025 * 4 = 44,100 bytes a second.
        m_format = {WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
        AudioListenerDesc desc{sizeof(AudioListenerDesc), &m_format, kBlockBytes, 0, 0x44534A56};
        EXPECT_EQ(m_listener->Connect(&desc, m_engine.Get()), S_OK);
        // Connect reports the block size in the descriptor. Every later Fill sizes its buffer by
        // this value and not by the size asked for.
        m_granted = desc.grantedBytes;
    }

    // Returns the emitter even when its Open fails, so that tests can check how an unopened
    // emitter answers. A test that cares about the outcome has to pass `result`.
    com::ComPtr<IAudioRenderEmitter> Open(const std::string& path, HRESULT* result = nullptr)
    {
        com::ComPtr<IAudioRenderEmitter> emitter;
        EXPECT_EQ(CoCreateInstance(CLSID_AudioRenderEmitter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IAudioRenderEmitter, emitter.ReceiveVoid()),
                  S_OK);
        AudioEmitterDesc desc{};
        desc.size = sizeof(desc);
        desc.flags = 13;
        std::snprintf(desc.name, sizeof(desc.name), "%s", path.c_str());
        desc.value = 50;
        const HRESULT hr = emitter->Open(&desc, m_engine.Get());
        if (result)
            *result = hr;
        return emitter;
    }

    // The next block, left and right interleaved.
    std::vector<int16_t> Fill()
    {
        // Bytes to 16-bit samples: 8,820 bytes are 4,410 samples, two for each of the 2,205
        // frames.
        std::vector<int16_t> block(m_granted / 2);
        EXPECT_EQ(m_listener->Fill(block.data(), 0, 0), S_OK);
        return block;
    }
    // Joins consecutive blocks. Each one moves the playing emitters on by 200 ms, so five blocks
    // cover one second.
    std::vector<int16_t> Fill(size_t blocks)
    {
        std::vector<int16_t> all;
        for (size_t i = 0; i < blocks; ++i) {
            const std::vector<int16_t> block = Fill();
            all.insert(all.end(), block.begin(), block.end());
        }
        return all;
    }

    DWORD Granted() const { return m_granted; }
    IUnknown* Engine() const { return m_engine.Get(); }

private:
    com::ComPtr<IUnknown> m_engine;
    com::ComPtr<IAudioRenderListener> m_listener;
    WAVEFORMATEX m_format{};
    DWORD m_granted = 0;
};

AudioEmitterStatus Status(IAudioRenderEmitter* emitter)
{
    AudioEmitterStatus status{};
    // The record carries its own size, which is filled in before the call.
    status.size = sizeof(status);
    EXPECT_EQ(emitter->GetStatus(&status), S_OK);
    return status;
}

// The left channel of an interleaved block.
std::vector<int16_t> Left(const std::vector<int16_t>& block)
{
    std::vector<int16_t> left;
    for (size_t i = 0; i < block.size(); i += 2)
        left.push_back(block[i]);
    return left;
}

// The `count` samples wanted from frame `from` on, scaled and rounded. Frames past the end stay 0,
// which is the silence a finished file leaves. Nothing is clamped, so the scaled values must fit
// 16 bits.
std::vector<int16_t> Expected(const std::vector<double>& frames, size_t from, size_t count, double gain = 1.0)
{
    std::vector<int16_t> out(count, 0);
    for (size_t i = 0; i < count && from + i < frames.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(frames[from + i] * gain));
    return out;
}

// Zero crossings upward per second of a signal at `rate`.
double Frequency(const std::vector<int16_t>& samples, double rate)
{
    int crossings = 0;
    // Counts steps from below zero to zero or above, one for each period of a tone.
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += samples[i - 1] < 0 && samples[i] >= 0;
    // Crossings divided by the length in seconds: 1,000 crossings in 11,025 samples at 11,025 Hz
    // give 1,000. The samples must not be empty.
    return crossings * rate / samples.size();
}

TEST(AudioMix, TheClassesAnswerTheirInterfacesAndTheUnusedPositionsAreNotImplemented)
{
    com::ComPtr<IUnknown> engine;
    ASSERT_EQ(CoCreateInstance(CLSID_AudioRenderEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               engine.ReceiveVoid()),
              S_OK);
    com::ComPtr<IAudioRenderEngine> settings;
    ASSERT_EQ(settings.QueryFrom(engine.Get(), IID_IAudioRenderEngine), S_OK);
    AudioEngineSettings record{16, 0, 1.5f, 0.5f};
    EXPECT_EQ(settings->SetSettings(&record), S_OK);
    // Only the size differs from the record accepted just before, so the refusal can come from
    // nothing else.
    record.size = 20;
    EXPECT_EQ(settings->SetSettings(&record), E_INVALIDARG);
    EXPECT_EQ(settings->Reserved3(), E_NOTIMPL);

    Mixer mixer;
    EXPECT_EQ(mixer.Granted(), kBlockBytes);
    testing_support::TempDir dir;
    const std::string path = dir.File("a.wav");
    ASSERT_TRUE(WriteWav(path, WavLayout{}, Ramp(100, 1)));
    com::ComPtr<IAudioRenderEmitter> emitter = mixer.Open(path);
    EXPECT_EQ(emitter->Reserved11(), E_NOTIMPL);
    EXPECT_EQ(emitter->Reserved20(), E_NOTIMPL);
    AudioRangeModel model{};
    model.size = sizeof(model);
    EXPECT_EQ(emitter->GetRangeModel(&model), S_OK);
    EXPECT_FLOAT_EQ(model.farDistance, 4.0f);
    EXPECT_EQ(Status(emitter.Get()).state, AUDIO_CONTROL_STOP);
    // 100 frames at 11,025 Hz last about 9.07 ms.
    EXPECT_NEAR(Status(emitter.Get()).length, 100.0 / kRate, 1e-6);
}

TEST(AudioMix, APlayingEmitterAtTheNearDistanceIsMixedUnchanged)
{
    testing_support::TempDir dir;
    const std::vector<double> tone = Tone(440, kRate, kRate, 12000);
    ASSERT_TRUE(WriteWav(dir.File("t.wav"), WavLayout{}, tone));
    Mixer mixer;
    com::ComPtr<IAudioRenderEmitter> emitter = mixer.Open(dir.File("t.wav"));
    // The block before play must also use up none of the file: the first block after play is
    // compared from frame 0.
    EXPECT_EQ(mixer.Fill(), std::vector<int16_t>(kBlockFrames * 2, 0)) << "nothing before play";
    ASSERT_EQ(emitter->Control(AUDIO_CONTROL_PLAY, 1, 0.0f), S_OK);
    const std::vector<int16_t> block = mixer.Fill();
    EXPECT_EQ(Left(block), Expected(tone, 0, kBlockFrames));
    EXPECT_EQ(block[1], block[0]) << "a mono file sounds on both sides";
    // Continues at frame 2,205, so no frame is lost or repeated between blocks.
    EXPECT_EQ(Left(mixer.Fill()), Expected(tone, kBlockFrames, kBlockFrames));
    // Two blocks of 200 ms were played; the silent one before them does not count.
    EXPECT_NEAR(Status(emitter.Get()).position, 0.4, 1e-4);
}

// Checks full gain up to distance 1, a fall of exp(-(z - 1) / 1.5) beyond it, and silence from 10
// on.
TEST(AudioMix, DistanceAttenuatesAsTheNearAndFarDistancesSay)
{
    testing_support::TempDir dir;
    const std::vector<double> tone = Tone(300, kRate, kRate, 16000);
    ASSERT_TRUE(WriteWav(dir.File("t.wav"), WavLayout{}, tone));
    struct Case {
        float z;
        double gain;
    };
    // The two logarithms are picked to give round gains: z of about 2.04 halves the sound and
    // about 3.08 quarters it. At 9.99 the gain is still about 0.0025, which leaves a peak near 40
    // of 16,000, so the cut to 0 at distance 10 is a visible step.
    const Case cases[] = {
        {0.5f, 1.0},
        {1.0f, 1.0},
        {static_cast<float>(1.0 + 1.5 * std::log(2.0)), 0.5},
        {static_cast<float>(1.0 + 1.5 * std::log(4.0)), 0.25},
        {9.99f, std::exp(-(9.99 - 1.0) / 1.5)},
        {10.0f, 0.0},
        {25.0f, 0.0},
    };
    for (const Case& c : cases) {
        // A new engine for each case, so each one starts at frame 0 and hears a single emitter.
        Mixer mixer;
        com::ComPtr<IAudioRenderEmitter> emitter = mixer.Open(dir.File("t.wav"));
        const AudioVector at{0.0f, 0.0f, c.z};
        ASSERT_EQ(emitter->SetPosition(&at), S_OK);
        ASSERT_EQ(emitter->Control(AUDIO_CONTROL_PLAY, 1, 0.0f), S_OK);
        const std::vector<int16_t> left = Left(mixer.Fill());
        const std::vector<int16_t> expected = Expected(tone, 0, kBlockFrames, c.gain);
        // One step of tolerance allows for rounding, as the position is a float and the expected
        // gain a double.
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_NEAR(left[i], expected[i], 1) << "z " << c.z << " frame " << i;
    }
}

TEST(AudioMix, EmittersSumWithSaturationAndAMutedOneIsSilentButAdvances)
{
    testing_support::TempDir dir;
    // Each tone peaks at 20,000, so the sum can reach 40,000 and pass the 16-bit limit of 32,767;
    // that is what puts saturation to the test.
    const std::vector<double> a = Tone(440, kRate, kRate, 20000);
    const std::vector<double> b = Tone(1000, kRate, kRate, 20000);
    ASSERT_TRUE(WriteWav(dir.File("a.wav"), WavLayout{}, a));
    ASSERT_TRUE(WriteWav(dir.File("b.wav"), WavLayout{}, b));
    Mixer mixer;
    com::ComPtr<IAudioRenderEmitter> first = mixer.Open(dir.File("a.wav"));
    com::ComPtr<IAudioRenderEmitter> second = mixer.Open(dir.File("b.wav"));
    first->Control(AUDIO_CONTROL_PLAY, 1, 0.0f);
    second->Control(AUDIO_CONTROL_PLAY, 1, 0.0f);
    std::vector<int16_t> left = Left(mixer.Fill());
    // The sum is taken at full precision, rounded once and then clamped. The limits are long
    // because std::clamp needs one type and lround returns long.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], std::clamp(std::lround(a[i] + b[i]), -32768L, 32767L)) << i;

    second->SetMute(1);
    left = Left(mixer.Fill());
    EXPECT_EQ(left, Expected(a, kBlockFrames, kBlockFrames));
    second->SetMute(0);
    // The third block must hold both tones from frame 4,410 on. The second emitter therefore moved
    // on through the block in which it was muted.
    left = Left(mixer.Fill());
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], std::clamp(std::lround(a[2 * kBlockFrames + i] + b[2 * kBlockFrames + i]), -32768L,
                                      32767L))
            << i;
}

TEST(AudioMix, PauseHoldsThePositionResumeContinuesAndStopEnds)
{
    testing_support::TempDir dir;
    const std::vector<double> ramp = Ramp(kRate * 2, 1);
    ASSERT_TRUE(WriteWav(dir.File("r.wav"), WavLayout{}, ramp));
    Mixer mixer;
    com::ComPtr<IAudioRenderEmitter> emitter = mixer.Open(dir.File("r.wav"));
    emitter->Control(AUDIO_CONTROL_PLAY, 1, 0.0f);
    mixer.Fill();
    emitter->Control(AUDIO_CONTROL_PAUSE, 0, 0.0f);
    EXPECT_EQ(Status(emitter.Get()).state, AUDIO_CONTROL_PAUSE);
    // A paused emitter gives silence, and the position read after this block is still 0.2 s, so
    // the block used up no frames.
    EXPECT_EQ(Left(mixer.Fill()), std::vector<int16_t>(kBlockFrames, 0));
    EXPECT_NEAR(Status(emitter.Get()).position, 0.2, 1e-4);
    emitter->Control(AUDIO_CONTROL_RESUME, 0, 0.0f);
    // The status names the last control given, so after a resume it reads RESUME and not PLAY.
    EXPECT_EQ(Status(emitter.Get()).state, AUDIO_CONTROL_RESUME);
    // Playing goes on at the second block, exactly where the pause began.
    EXPECT_EQ(Left(mixer.Fill()), Expected(ramp, kBlockFrames, kBlockFrames));
    emitter->Control(AUDIO_CONTROL_STOP, 0, 0.0f);
    EXPECT_EQ(Left(mixer.Fill()), std::vector<int16_t>(kBlockFrames, 0));
    EXPECT_EQ(Status(emitter.Get()).state, AUDIO_CONTROL_STOP);
}

// Plays a part of the file a set number of times, then without end, and checks each sample as well
// as the loop count.
TEST(AudioMix, TheRangeLimitsPlayingAndLoopsRepeatItNTimesOrForEver)
{
    testing_support::TempDir dir;
    const std::vector<double> ramp = Ramp(kRate, 2);
    ASSERT_TRUE(WriteWav(dir.File("r.wav"), WavLayout{}, ramp));
    // 1,000 frames from frame 1,000 on, three times.
    const float start = 1000.0f / kRate;
    const float end = 2000.0f / kRate;
    Mixer mixer;
    com::ComPtr<IAudioRenderEmitter> emitter = mixer.Open(dir.File("r.wav"));
    float readStart = -1;
    float readEnd = -1;
    emitter->GetRange(&readStart, &readEnd);
    EXPECT_EQ(readEnd, 0.0f) << "the whole file";
    ASSERT_EQ(emitter->SetRange(start, end), S_OK);
    emitter->GetRange(&readStart, &readEnd);
    // Compared exactly, so the range must come back as the very floats that were set and not
    // rounded to frames.
    EXPECT_EQ(readStart, start);
    EXPECT_EQ(readEnd, end);
    emitter->Control(AUDIO_CONTROL_PLAY, 3, start);
    const std::vector<int16_t> left = Left(mixer.Fill(2));
    // Two blocks are 4,410 frames: three passes of 1,000 take the first 3,000 and the other 1,410
    // must be silent.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], i < 3000 ? ramp[1000 + i % 1000] : 0) << i;
    EXPECT_EQ(Status(emitter.Get()).loopsPlayed, 3u);
    EXPECT_EQ(Status(emitter.Get()).state, AUDIO_CONTROL_STOP);

    // A loop count of 0 repeats the range until the emitter is stopped.
    emitter->Control(AUDIO_CONTROL_PLAY, 0, start);
    const std::vector<int16_t> forever = Left(mixer.Fill(5));
    for (size_t i = 0; i < forever.size(); ++i)
        ASSERT_EQ(forever[i], ramp[1000 + i % 1000]) << i;
    EXPECT_EQ(Status(emitter.Get()).state, AUDIO_CONTROL_PLAY);
    // Five blocks are 11,025 frames, so 11 passes are complete and the 25 frames of the twelfth
    // are dropped by the integer division.
    EXPECT_EQ(Status(emitter.Get()).loopsPlayed, 5u * kBlockFrames / 1000);
}

TEST(AudioMix, EveryAcceptedCodingDecodesToTheSameSound)
{
    testing_support::TempDir dir;
    // 4,000 frames outlast the one block of 2,205 that each case reads.
    const std::vector<double> tone = Tone(500, kRate, 4000, 8192);
    struct Case {
        WavLayout layout;
        int tolerance;
    };
    // Format tag, bits, channels, rate and size of the fmt chunk, then the tolerance. Tag 1 is
    // integer PCM and tag 3 is floating point. One step of 8-bit sound is 256 steps of 16-bit
    // sound, hence the wide tolerance there.
    const Case cases[] = {
        {{1, 16, 1, kRate, 16}, 0},  {{1, 16, 2, kRate, 18}, 0}, {{1, 16, 2, kRate, 40}, 0},
        {{1, 8, 1, kRate, 16}, 256}, {{1, 24, 1, kRate, 16}, 0}, {{1, 32, 1, kRate, 16}, 0},
        {{3, 32, 2, kRate, 18}, 1},  {{3, 32, 1, kRate, 40}, 1}, {{1, 24, 6, kRate, 40}, 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("c.wav");
        ASSERT_TRUE(WriteWav(path, c.layout, tone));
        Mixer mixer;
        HRESULT hr = E_FAIL;
        com::ComPtr<IAudioRenderEmitter> emitter = mixer.Open(path, &hr);
        ASSERT_EQ(hr, S_OK) << c.layout.bits << " bits, " << c.layout.channels << " channels";
        emitter->Control(AUDIO_CONTROL_PLAY, 1, 0.0f);
        const std::vector<int16_t> left = Left(mixer.Fill());
        // Six channels: the front pair plus half of each of the other four.
        const double gain = c.layout.channels == 6 ? 3.0 : 1.0;
        // With six channels the gain is 1 + 4 * 0.5 = 3, so a peak of 8,192 becomes 24,576 and
        // stays below the limit.
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_NEAR(left[i], i < tone.size() ? std::clamp(tone[i] * gain, -32768.0, 32767.0) : 0,
                        c.tolerance)
                << c.layout.bits << " bits, " << c.layout.channels << " channels, frame " << i;
    }
}

// Each bad layout changes one aspect of an otherwise playable file: a compressed coding, no data
// chunk, seven channels, or a fmt chunk of 20 bytes.
TEST(AudioMix, AFileThatIsNoPlayableWaveIsRefused)
{
    testing_support::TempDir dir;
    const std::vector<double> tone = Tone(500, kRate, 100, 8192);
    WavLayout compressed;
    compressed.tag = 2;
    compressed.bits = 4;
    WavLayout noData;
    noData.withData = false;
    WavLayout sevenChannels;
    sevenChannels.channels = 7;
    WavLayout oddFmt;
    oddFmt.fmtSize = 20;
    for (const WavLayout& layout : {compressed, noData, sevenChannels, oddFmt}) {
        ASSERT_TRUE(WriteWav(dir.File("bad.wav"), layout, tone));
        Mixer mixer;
        // Starts as success, so the check passes only if Open reports a failure.
        HRESULT hr = S_OK;
        com::ComPtr<IAudioRenderEmitter> emitter = mixer.Open(dir.File("bad.wav"), &hr);
        EXPECT_TRUE(FAILED(hr)) << layout.tag << " " << layout.channels;
        // An emitter whose Open failed still exists, but must refuse to play.
        EXPECT_EQ(emitter->Control(AUDIO_CONTROL_PLAY, 1, 0.0f), E_UNEXPECTED);
    }
    Mixer mixer;
    HRESULT hr = S_OK;
    mixer.Open(dir.Write("text.wav", "this is not a sound file at all"), &hr);
    EXPECT_TRUE(FAILED(hr));
    mixer.Open(dir.File("missing.wav"), &hr);
    EXPECT_TRUE(FAILED(hr));
}

TEST(AudioMix, ADataChunkLongerThanTheFileIsPlayedToTheFilesEnd)
{
    testing_support::TempDir dir;
    const std::vector<double> ramp = Ramp(1001, 3);
    WavLayout layout;
    // The data chunk claims more than the file holds, so the length has to come from what is
    // really there.
    layout.extraDeclared = 50000;
    ASSERT_TRUE(WriteWav(dir.File("long.wav"), layout, ramp));
    Mixer mixer;
    HRESULT hr = E_FAIL;
    com::ComPtr<IAudioRenderEmitter> emitter = mixer.Open(dir.File("long.wav"), &hr);
    ASSERT_EQ(hr, S_OK);
    emitter->Control(AUDIO_CONTROL_PLAY, 1, 0.0f);
    // The block holds the 1,001 frames of the file and then 1,204 of silence.
    EXPECT_EQ(Left(mixer.Fill()), Expected(ramp, 0, kBlockFrames));
    EXPECT_EQ(Status(emitter.Get()).state, AUDIO_CONTROL_STOP);
}

// Resampled sound cannot be compared sample by sample, so the test measures the tone's frequency
// and allows 1 percent.
TEST(AudioMix, OtherRatesAreResampledKeepingTheTonesFrequency)
{
    testing_support::TempDir dir;
    // Three rates are above the mixer's 11,025 Hz and 8,000 is below, so both directions are
    // covered.
    for (DWORD rate : {48000u, 22050u, 8000u, 96000u}) {
        ASSERT_TRUE(WriteWav(dir.File("f.wav"), WavLayout{1, 16, 2, rate, 16}, Tone(1000, rate, rate * 2, 10000)));
        Mixer mixer;
        com::ComPtr<IAudioRenderEmitter> emitter = mixer.Open(dir.File("f.wav"));
        emitter->Control(AUDIO_CONTROL_PLAY, 1, 0.0f);
        const std::vector<int16_t> left = Left(mixer.Fill(5));
        EXPECT_NEAR(Frequency(left, kRate), 1000.0, 10.0) << rate;
        EXPECT_NEAR(Status(emitter.Get()).length, 2.0, 1e-3);
        // Length and position are in seconds of the file whatever its rate: five blocks of 200 ms
        // make 1.0 of the 2.0 seconds.
        EXPECT_NEAR(Status(emitter.Get()).position, 1.0, 1e-3);
    }
}

} // namespace
