#include "Win32/Sb/Media/FramePeriod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Media/AviFileReader.h"
#include "Win32/Sb/Media/GeneratedSource.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/WaveBuffer.h"
#include "Win32/Sb/Media/tests/MediaTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using media_tests::FramePtr;
using media_tests::PcmFormat;

constexpr FramePeriod kNtsc{1001, 30000};

// The exact count of `frames` frames, rounded, by long double arithmetic.
long long Exact(const FramePeriod& period, DWORD rate, long long frames)
{
    const long double samples = static_cast<long double>(frames) * rate * period.units / period.perSecond;
    return std::llround(samples);
}

// Half an hour of frames: after every frame the shares come to the exact
// count rounded, each frame carries the exact share rounded down or up,
// and none more than the most a frame carries.
TEST(FramePeriod, SharesCarryTheFractionForHalfAnHour)
{
    struct Case {
        FramePeriod period;
        DWORD rate;
        DWORD least;
        DWORD most;
    };
    const Case cases[] = {
        {kNtsc, 48000, 1601, 1602},
        {kNtsc, 44100, 1471, 1472},
        {kNtsc, 32000, 1067, 1068},
        {kNtsc, 11025, 367, 368},
        {FramePeriod{1001, 24000}, 48000, 2002, 2002},
        {FramePeriod::Microseconds(33366), 44100, 1471, 1472},
        {FramePeriod::Microseconds(66667), 44100, 2940, 2941},
        {FramePeriod{1, 25}, 48000, 1920, 1920},
    };
    for (const Case& c : cases) {
        const long long frames = 1800 * c.period.perSecond / c.period.units;
        EXPECT_EQ(c.period.MostSamples(c.rate), c.most);
        long long total = 0;
        for (long long frame = 0; frame < frames; ++frame) {
            const DWORD share = c.period.SamplesOf(c.rate, frame);
            ASSERT_TRUE(share == c.least || share == c.most) << c.rate << " frame " << frame << ": " << share;
            total += share;
            ASSERT_EQ(total, Exact(c.period, c.rate, frame + 1)) << c.rate << " frame " << frame;
            ASSERT_EQ(c.period.SamplesBefore(c.rate, frame + 1), total);
        }
    }
    EXPECT_EQ(FramePeriod{}.SamplesBefore(48000, 10), 0);
}

// The sound of a frame-time reader given the output's frame comes in
// blocks of the frames' shares, one after the other: the colour scene's
// silence, and a WAV file's sound copied as it is or converted to another
// rate.
// A frame time in whole microseconds stands for the NTSC rate's exact
// frame within a microsecond of it, and for itself otherwise.
TEST(FramePeriod, MicrosecondsStandForTheExactNtscFrame)
{
    struct Case {
        DWORD microseconds;
        LONGLONG units;
        LONGLONG perSecond;
    };
    const Case cases[] = {{33367, 1001, 30000}, {33366, 1001, 30000}, {41708, 1001, 24000}, {41709, 1001, 24000},
                          {16683, 1001, 60000}, {33333, 33333, 1000000}, {40000, 40000, 1000000},
                          {33368, 33368, 1000000}, {41667, 41667, 1000000}};
    for (const Case& c : cases) {
        const FramePeriod period = FramePeriod::OfMicroseconds(c.microseconds);
        EXPECT_EQ(period.units, c.units) << c.microseconds;
        EXPECT_EQ(period.perSecond, c.perSecond) << c.microseconds;
    }
}

// An hour and more of NTSC frames: frame n starts at n x 1001/30000 s
// rounded once to 100 ns, never more than half a unit from the exact time,
// so the clock of a long production never drifts from the file's (a
// rounded period of 33,367 us added up is 12 ms late after 20 minutes).
TEST(FramePeriod, FrameStartsStayOnTheExactClockForAnHour)
{
    const FramePeriod periods[] = {kNtsc, FramePeriod{1001, 24000}, FramePeriod{1, 25}, FramePeriod{40000, 1000000}};
    for (const FramePeriod& period : periods) {
        long long worst = 0;
        for (LONGLONG n = 0; n <= 130000; ++n) {
            const long double exact = static_cast<long double>(n) * period.units * 10000000 / period.perSecond;
            const long long off = std::llabs(static_cast<long long>(2 * (period.UnitsAt(n) - exact)));
            worst = std::max(worst, off);
        }
        EXPECT_LE(worst, 1) << period.units << "/" << period.perSecond;
    }
    EXPECT_EQ(kNtsc.UnitsAt(36000), 12012000000LL);
    EXPECT_EQ(kNtsc.UnitsAt(1), 333667);
    EXPECT_EQ(kNtsc.UnitsAt(3), 1001000);
    EXPECT_DOUBLE_EQ(kNtsc.Rate(), 30000.0 / 1001.0);
}

TEST(FramePeriod, ReadersHandOutTheFramesShares)
{
    media_fixtures::QuietMediaLogs();
    testing_support::TempDir folder;
    const std::string copied = folder.File("copied.wav");
    const std::string converted = folder.File("converted.wav");
    media_fixtures::SoundClip clip;
    clip.kind = media_fixtures::SoundKind::Wav16;
    clip.sampleRate = 44100;
    clip.channels = 2;
    clip.seconds = 12.0;
    ASSERT_TRUE(media_fixtures::WriteSound(copied, clip));
    clip.sampleRate = 48000;
    ASSERT_TRUE(media_fixtures::WriteSound(converted, clip));
    const std::vector<unsigned char> file = media_fixtures::ReadBytes(copied);

    struct Case {
        const char* name;
        std::unique_ptr<CMediaSource> source;
        // Sound alone (GetAudio), or with the frame (GetFrame).
        bool soundAlone;
        bool copy;
    };
    Case cases[3] = {
        {"colour", std::make_unique<CGeneratedSource>(RGB(0, 0, 255), 64, 48, 33366, 18000, nullptr, 0), false, false},
        {"copied", std::make_unique<CAviFileReader>(copied.c_str(), 1, 0, -1), true, true},
        {"converted", std::make_unique<CAviFileReader>(converted.c_str(), 1, 0, -1), true, false},
    };
    constexpr int kFrames = 300;
    for (Case& c : cases) {
        c.source->SetFrameTime(CMediaTime(0, 0, 0, 33366.0));
        c.source->SetSoundPeriod(kNtsc);
        WAVEFORMATEX format = PcmFormat(2, 44100, 16);
        std::vector<unsigned char> sound;
        for (int frame = 0; frame < kFrames; ++frame) {
            INT failed = -1;
            FramePtr read(c.soundAlone ? c.source->GetAudio(&failed, &format, 1)
                                       : c.source->GetFrame(&failed, 0, 1, &format));
            ASSERT_NE(read, nullptr) << c.name;
            ASSERT_NE(read->m_pAudio, nullptr) << c.name;
            ASSERT_EQ(read->m_pAudio->m_nLength, read->m_pAudio->m_nCapacity) << c.name << " frame " << frame;
            sound.insert(sound.end(), read->m_pAudio->m_pData, read->m_pAudio->m_pData + read->m_pAudio->m_nLength);
            ASSERT_EQ(static_cast<long long>(sound.size() / 4), Exact(kNtsc, 44100, frame + 1))
                << c.name << " frame " << frame;
        }
        if (c.copy)
            EXPECT_EQ(std::memcmp(sound.data(), file.data() + 44, sound.size()), 0) << "the file's sound, in order";
    }
}

} // namespace
