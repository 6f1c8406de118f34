/*
 * Exercises the base media source on its own, with no derived reader behind it, so the answers are
 * those a reader inherits unless it overrides them. The seek tests first give the source a frame
 * time and a range, because a requested time is brought down to a whole frame and held within the
 * source's length. Public fields such as the length, the delay and the end flag are set or read
 * next to the methods that share them. Each test builds its own source, so no state carries over
 * from one to the next.
 */
#include "Win32/Sb/Media/MediaSource.h"

#include <gtest/gtest.h>

#include "Platform/Win/Base/WinError.h"
#include "Win32/Sb/Media/tests/MediaTestSupport.h"

namespace {

using media_tests::Microseconds;
using media_tests::Seconds;

// A plain source with frames of `frameTime` seconds over `length` seconds.
void Configure(CMediaSource& source, double frameTime, double length)
{
    // Both frame times get the same value, so an expected position can be worked out on a single
    // grid.
    source.m_tSourceFrame = Seconds(frameTime);
    source.SetFrameTime(Seconds(frameTime));
    source.SetInOut(CMediaTime(), Seconds(length));
}

TEST(MediaSource, FreshSourceStartsAtUnityVolumeStretchedAndOpen)
{
    CMediaSource source;
    EXPECT_EQ(source.GetVolume(), 1024);
    EXPECT_EQ(source.m_bStretch, 1);
    EXPECT_EQ(source.IsOpen(), 1);
    EXPECT_EQ(source.HasVideo(), 1);
    EXPECT_EQ(source.HasAudio(), 0);
    EXPECT_EQ(source.HasProperties(), 0);
    EXPECT_EQ(source.GetTitle(), nullptr);
    EXPECT_EQ(source.GetVideoHeader(), nullptr);
    EXPECT_EQ(source.GetNativeAudioFormat(), nullptr);
    EXPECT_EQ(source.SeekGraph(CMediaTime()), E_FAIL);
    EXPECT_EQ(source.Close(), 0);
    // Starts at -1 so that the 0 below proves GetFrame wrote the flag: no picture came back, yet
    // nothing is reported as failed.
    INT failed = -1;
    EXPECT_EQ(source.GetFrame(&failed, 1, 1, nullptr), nullptr);
    EXPECT_EQ(failed, 0);
    source.SetStretch(0);
    EXPECT_EQ(source.m_bStretch, 1) << "only picture readers can fit";
}

TEST(MediaSource, InOutChangesOnlyForAForwardRange)
{
    CMediaSource source;
    source.SetInOut(Seconds(2.0), Seconds(5.0));
    EXPECT_NEAR(source.m_tLength.GetSeconds(), 3.0, 1e-9);
    EXPECT_NEAR(source.GetInPoint().GetSeconds(), 2.0, 1e-9);
    // A backward range and then an empty one: both must leave the 2.0 to 5.0 range, and so the
    // length of 3.0, as it was.
    source.SetInOut(Seconds(4.0), Seconds(1.0));
    source.SetInOut(Seconds(4.0), Seconds(4.0));
    EXPECT_NEAR(source.m_tLength.GetSeconds(), 3.0, 1e-9);
    EXPECT_NEAR(source.GetInPoint().GetSeconds(), 2.0, 1e-9);
}

TEST(MediaSource, SeekLandsOnTheFrameGrid)
{
    struct Case {
        double seek;
        double position;
    } const cases[] = {
        {-1.0, 0.0},
        {0.0, 0.0},
        {0.5, 0.48},   // floor(12.5) frames of 0.04
        {0.52, 0.52},  // exactly 13 frames
        {12.0, 9.96},  // past the end: (10 / 0.04 + 0.5) - 1 = 249 frames
    };
    for (const Case& c : cases) {
        CMediaSource source;
        Configure(source, 0.04, 10.0);
        // Raised by hand, so that IsAtEnd answering 0 afterwards shows that Seek clears it.
        source.m_bAtEnd = 1;
        EXPECT_NEAR(source.Seek(Seconds(c.seek)).GetSeconds(), c.position, 1e-9) << c.seek;
        EXPECT_EQ(source.IsAtEnd(), 0);
    }
}

TEST(MediaSource, SeekIndexDoesNotWrapAfter65535Frames)
{
    CMediaSource source;
    Configure(source, 1.0 / 30.0, 2 * 3600.0);
    // 40 minutes at 30 frames per second is 72,000 frames; a 16-bit index
    // would land on frame 6,464.
    EXPECT_NEAR(source.Seek(Seconds(40 * 60.0)).GetSeconds(), 2400.0, 1e-6);
    // Three hours is past the two-hour range of 216,000 frames, so the seek stops at index
    // 215,999, one frame short of 7,200 seconds.
    EXPECT_NEAR(source.Seek(Seconds(3 * 3600.0)).GetSeconds(), 2 * 3600.0 - 1.0 / 30.0, 1e-6);
}

TEST(MediaSource, SeekOfAnEmptySourceStaysAtZero)
{
    // SetInOut is not called, so there is no length. The last-frame sum would be 0 + 0.5 - 1,
    // which is below zero, and the position must not follow it there.
    CMediaSource source;
    source.m_tSourceFrame = Seconds(0.04);
    source.SetFrameTime(Seconds(0.04));
    EXPECT_EQ(source.Seek(Seconds(5.0)).GetSeconds(), 0.0) << "no frame before the first";
}

TEST(MediaSource, StartRewindAndRelativePosition)
{
    CMediaSource source;
    Configure(source, 0.04, 10.0);
    // Moves the in point off zero so that the three origins differ: the relative position is 3.0 -
    // 2.0 = 1.0, SeekToStart goes to the in point at 2.0, and Rewind goes to 0.
    source.SetInOut(Seconds(2.0), Seconds(10.0));
    EXPECT_NEAR(source.SetStartPosition(Seconds(3.0)).GetSeconds(), 3.0, 1e-9);
    EXPECT_NEAR(source.m_tStart.GetSeconds(), 3.0, 1e-9);
    EXPECT_NEAR(source.GetRelativePosition(), 1.0, 1e-9);
    EXPECT_NEAR(source.SeekToStart().GetSeconds(), 2.0, 1e-9);
    EXPECT_EQ(source.Rewind().GetSeconds(), 0.0);
}

TEST(MediaSource, ProducerAccessorsKeepWhatTheyAreGiven)
{
    CMediaSource source;
    // 250,000 microseconds are 0.25 seconds, and one call fills both delay fields.
    source.SetStartTime(Microseconds(250000));
    EXPECT_NEAR(source.m_tDelay.GetSeconds(), 0.25, 1e-9);
    EXPECT_NEAR(source.m_tDelayTotal.GetSeconds(), 0.25, 1e-9);
    source.m_nSourceWidth = 352;
    source.m_nSourceHeight = 288;
    INT width = 0;
    INT height = 0;
    source.GetFrameSize(&width, &height);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 288);
    CSmartRange range;
    range.m_nSlot = 4;
    range.m_tEnd = Seconds(2.0);
    source.SetSmartRanges({range, range});
    ASSERT_EQ(source.m_SmartRanges.size(), 2u);
    EXPECT_EQ(source.m_SmartRanges[1].m_nSlot, 4);
    const CGfxSize size = source.SetOutputSize(CGfxSize(720, 576));
    EXPECT_EQ(size.cx, 720);
    EXPECT_EQ(source.m_nOutHeight, 576);
}

TEST(MediaSource, FlagsAreStoredAndReturned)
{
    CMediaSource source;
    source.SetLoop(1);
    source.SetFadeIn(1);
    source.SetFadeOut(1);
    source.SetMute(1);
    // Differs from the fresh value of 1024, so a setter that did nothing would show.
    source.SetVolume(512);
    EXPECT_EQ(source.GetLoop(), 1);
    EXPECT_EQ(source.GetFadeIn(), 1);
    EXPECT_EQ(source.GetFadeOut(), 1);
    EXPECT_EQ(source.GetMute(), 1);
    EXPECT_EQ(source.GetVolume(), 512);
}

// Every source reports its fades to the mixer, whatever reader it is: the
// fade-in once as its sound starts, the fade-out once when the fade's
// length (a second) is left of its range; with the fades off, neither.
TEST(MediaSource, ReportsItsFadesOnceEach)
{
    CMediaSource source;
    source.m_tLength = Seconds(5.0);
    source.m_tPosition = source.m_tIn;
    float seconds = -1.0f;
    EXPECT_EQ(source.FadeInStarts(), 0);
    EXPECT_EQ(source.FadeOutStarts(&seconds), 0);
    source.SetFadeIn(1);
    source.SetFadeOut(1);
    EXPECT_EQ(source.FadeInStarts(), 1);
    EXPECT_EQ(source.FadeInStarts(), 0);
    // The whole 5 seconds are left, so the fade is not due, but its length of one second is handed
    // out all the same.
    EXPECT_EQ(source.FadeOutStarts(&seconds), 0);
    EXPECT_FLOAT_EQ(seconds, 1.0f);
    // At 4.0 of 5.0 exactly one second is left, and that boundary already counts as the start of
    // the fade.
    source.m_tPosition = source.m_tIn + Seconds(4.0);
    EXPECT_EQ(source.FadeOutStarts(&seconds), 1);
    EXPECT_EQ(source.FadeOutStarts(&seconds), 0);
}

} // namespace
