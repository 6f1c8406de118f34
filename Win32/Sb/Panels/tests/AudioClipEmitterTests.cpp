// The clip emitter: volumes as distances, the clip's range, and the fades
// as distances moving with the file position.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComPtr.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/AudioEnvelopePoint.h"
#include "Win32/Sb/Panels/AudioClipEmitter.h"
#include "Win32/Sb/Panels/AudioMixListener.h"
#include "Win32/Sb/Panels/tests/AudioTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using outside_testing::Ramp;
using outside_testing::Tone;
using outside_testing::WavLayout;
using outside_testing::WriteWav;

// Gives each test its own render engine and temporary folder. Emitters and listeners are built on
// the same engine, which is how a listener's Fill comes to mix the emitters' sound.
class AudioClipEmitterTest : public testing::Test {
protected:
    void SetUp() override
    {
        audio_test::UsePlatform();
        // The message list is shared between tests, and the range test expects exactly one entry,
        // so leftovers have to go first.
        audio_test::ShownMessages().clear();
        ASSERT_EQ(CoCreateInstance(CLSID_AudioRenderEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   m_engine.ReceiveVoid()),
                  S_OK);
    }
    std::unique_ptr<AudioClip> Clip(const std::vector<double>& frames)
    {
        // The counter gives each clip of a test its own file, so a second clip does not overwrite
        // the first one's samples.
        const std::string path = m_dir.File("clip" + std::to_string(++m_count) + ".wav");
        EXPECT_TRUE(WriteWav(path, WavLayout{}, frames));
        return std::make_unique<AudioClip>(CString(path.c_str()));
    }

    testing_support::TempDir m_dir;
    com::ComPtr<IUnknown> m_engine;
    int m_count = 0;
};

TEST_F(AudioClipEmitterTest, VolumesBecomeDistancesAndVolumeZeroIsSilent)
{
    std::unique_ptr<AudioClip> clip = Clip(Tone(440, 11025, 11025, 8000));
    AudioClipEmitter emitter(m_engine.Get(), *clip, 1);
    ASSERT_TRUE(emitter.IsValid());
    EXPECT_FLOAT_EQ(emitter.Distance(1024), 1.0f);
    // Half volume lies at 1 + 1.5 ln 2, about 2.04. With the gain exp(-(distance - 1) / 1.5) used
    // in the fade test, that is exactly 0.5.
    EXPECT_FLOAT_EQ(emitter.Distance(512), static_cast<float>(1.0 + 0.5 * std::log(2.0) * 3.0));
    // Volumes above 1024 are held at the nearest distance, so they cannot amplify the clip.
    EXPECT_FLOAT_EQ(emitter.Distance(2048), 1.0f);
    EXPECT_FLOAT_EQ(emitter.Distance(0), kSilentDistance);
    EXPECT_FLOAT_EQ(emitter.Distance(-3), kSilentDistance);
    EXPECT_GT(emitter.Distance(0), emitter.Distance(10)) << "volume 0 is quieter than volume 10";
}

TEST_F(AudioClipEmitterTest, TheClipsRangeIsPlayedAndAnEmptyRangeIsRefused)
{
    std::unique_ptr<AudioClip> clip = Clip(Ramp(11025, 1));
    clip->SetInPoint(200);
    clip->SetOutPoint(700);
    AudioClipEmitter emitter(m_engine.Get(), *clip, 1);
    ASSERT_TRUE(emitter.IsValid());
    // Clip points are in milliseconds and the emitter's range in seconds, so 200 to 700 becomes
    // 0.2 to 0.7.
    EXPECT_FLOAT_EQ(emitter.GetRangeStart(), 0.2f);
    EXPECT_FLOAT_EQ(emitter.GetRangeEnd(), 0.7f);
    EXPECT_FLOAT_EQ(emitter.GetResumePoint(), 0.2f);

    // A seek on the time line resumes inside the clip's own range.
    emitter.SetStart(1000);
    // 1100 on the time line is 100 ms after the clip's start at 1000; added to the in point at 200
    // ms, that resumes at 0.3 s.
    emitter.SeekTimeline(1100);
    EXPECT_NEAR(emitter.GetResumePoint(), 0.3f, 1e-6);
    // A position before the clip's start resumes at the beginning of the range, not ahead of it.
    emitter.SeekTimeline(500);
    EXPECT_FLOAT_EQ(emitter.GetResumePoint(), 0.2f);

    std::unique_ptr<AudioClip> empty = Clip(Ramp(11025, 1));
    empty->SetInPoint(300);
    empty->SetOutPoint(300);
    AudioClipEmitter refused(m_engine.Get(), *empty, 1);
    EXPECT_FALSE(refused.IsValid());
    // The refusal has to reach the user as one message; the two valid uses above must not have
    // added another.
    ASSERT_EQ(audio_test::ShownMessages().size(), 1u);
    EXPECT_NE(audio_test::ShownMessages()[0].find("trimmed part"), std::string::npos);
}

TEST_F(AudioClipEmitterTest, AFadeInMovesTheGainFromTheFadeDistanceToTheVolumesOverOneSecond)
{
    const std::vector<double> level(11025 * 2, 16000);
    std::unique_ptr<AudioClip> clip = Clip(level);
    clip->SetFadeIn(1);
    clip->SetVolume(512);
    AudioClipEmitter emitter(m_engine.Get(), *clip, 1);
    ASSERT_TRUE(emitter.IsValid());
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 11025, 44100, 4, 16, 0};
    AudioMixListener listener(m_engine.Get(), &format);
    ASSERT_TRUE(listener.IsUsable());
    emitter.StartAt(0);
    std::vector<int16_t> block(listener.GetBufferLength() / 2);
    // Each block is mixed at the distance the envelope gave at its start.
    for (int b = 0; b < 8; ++b) {
        const double t = b * 200.0;
        // The fade moves in a straight line from distance 8 towards 0 over 1000 ms but stops at
        // the volume's distance, about 2.04. The blocks at 0, 200, 400 and 600 ms lie at 8, 6.4,
        // 4.8 and 3.2; at 800 ms the line gives 1.6, so the volume's 2.04 holds and the gain is
        // already 0.5.
        const double z = std::max(8.0 - 8.0 * t / 1000.0, 1.0 + 1.5 * std::log(2.0));
        const double gain = t < 1000.0 ? std::exp(-(std::min(z, 8.0) - 1.0) / 1.5) : 0.5;
        ASSERT_EQ(listener.Fill(block.data()), S_OK);
        // Samples are interleaved left and right, so index 100 is the left sample of frame 50. The
        // tolerance of 2 absorbs rounding in the mix.
        EXPECT_NEAR(block[100], 16000 * gain, 2) << "block " << b;
        // The update comes after the fill and carries the start time of the next block; updating
        // before it would shift the envelope by one block against the expected gain.
        emitter.Update(static_cast<INT>(t + 200));
    }
}

TEST_F(AudioClipEmitterTest, EmittersStartWhenTheTimeLineReachesTheirStart)
{
    const std::vector<double> first = Tone(300, 11025, 11025 * 2, 5000);
    const std::vector<double> second = Tone(700, 11025, 11025, 7000);
    std::unique_ptr<AudioClip> early = Clip(first);
    std::unique_ptr<AudioClip> late = Clip(second);
    late->SetStartOffset(400);
    AudioClipEmitter a(m_engine.Get(), *early, 1);
    AudioClipEmitter b(m_engine.Get(), *late, 1);
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetStart(), 400);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 11025, 44100, 4, 16, 0};
    AudioMixListener listener(m_engine.Get(), &format);
    ASSERT_TRUE(listener.IsUsable());
    a.StartAt(0);
    b.StartAt(0);
    // The buffer length is in bytes and a sample takes two, so half of it is the number of
    // samples; halving again for two channels gives the frames.
    std::vector<int16_t> block(listener.GetBufferLength() / 2);
    const size_t frames = block.size() / 2;
    // Blocks of 200 ms, the emitters updated for the time line after each.
    for (size_t index = 0; index < 6; ++index) {
        ASSERT_EQ(listener.Fill(block.data()), S_OK);
        for (size_t frame = 0; frame < frames; ++frame) {
            const size_t at = index * frames + frame;
            // The late clip starts at 400 ms, which is two blocks of 200 ms, so its first sample
            // is expected at frame 2 * frames and from there the two tones add up.
            const double expected = first[at] + (at >= 2 * frames ? second[at - 2 * frames] : 0.0);
            ASSERT_EQ(block[frame * 2], static_cast<int16_t>(std::lround(expected))) << "block " << index << " frame " << frame;
        }
        // After the block of index 1 the time line stands at 400, and this update starts the
        // second emitter in time for the next block.
        const INT timeline = static_cast<INT>((index + 1) * 200);
        a.Update(timeline);
        b.Update(timeline);
    }
}

} // namespace
