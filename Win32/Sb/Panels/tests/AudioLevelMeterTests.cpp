// The level meter, the volume slider's scale, rows and records, and the
// deferred player rebuild.

#include <gtest/gtest.h>

#include "Platform/Win/User/User.h"
#include "Win32/Sb/Panels/AudioLevelMeter.h"

namespace {

TEST(AudioLevelMeter, DrawsOnTheSecondSampleAndThenOnEverySixth)
{
    AudioLevelMeter meter;
    std::vector<int> drawn;
    for (int call = 1; call <= 14; ++call)
        if (meter.AddSample(100, -100))
            drawn.push_back(call);
    // The second sample draws, then each sixth one after it: 2, 8, 14. A change of the interval or
    // of the first draw shows up here.
    EXPECT_EQ(drawn, (std::vector<int>{2, 8, 14}));
}

TEST(AudioLevelMeter, SegmentsLightByThePeakOfEachSide)
{
    struct Case {
        int peak;
        int level;
    };
    // One segment stands for 819 of peak, rounded down: 818 lights none, 8190 lights 10 and 26208
    // lights all 32. 32767 would give 40 and is held at 32.
    const Case cases[] = {{26208, 32}, {32767, 32}, {818, 0}, {819, 1}, {8190, 10}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(AudioLevelMeter::Level(c.peak), c.level) << c.peak;

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen's DC because a new memory DC holds a monochrome one, in
    // which the segment colours would be lost.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 110, 32);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    AudioLevelMeter meter;
    // The left sample is negative, so the meter has to take its magnitude to light the full row;
    // the right one stays just below the first segment.
    meter.AddSample(-26208, 818);
    meter.Draw(dc);
    EXPECT_EQ(GetPixel(dc, 3, 3), AudioLevelMeter::kCyan);
    // Segments are 3 pixels apart starting at x = 3, so this is segment 24, the last cyan one; red
    // begins with segment 25.
    EXPECT_EQ(GetPixel(dc, 3 + 3 * 24, 8), AudioLevelMeter::kCyan);
    EXPECT_EQ(GetPixel(dc, 3 + 3 * 25, 8), AudioLevelMeter::kRed);
    EXPECT_EQ(GetPixel(dc, 3 + 3 * 31, 11), AudioLevelMeter::kRed);
    EXPECT_EQ(GetPixel(dc, 3, 19), AudioLevelMeter::kUnlit) << "818 lights nothing";
    EXPECT_EQ(GetPixel(dc, 3 + 3 * 31, 27), AudioLevelMeter::kUnlit);
    EXPECT_EQ(meter.GetPeakLeft(), 0) << "drawing resets the peaks";
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(AudioPanelRules, TheSliderScalesTheVolume)
{
    struct Case {
        INT slider;
        INT volume;
    };
    // One slider step is 8 units of volume, and the slider is held to 0 to 128, so 200 gives 1024
    // and -4 gives 0.
    const Case cases[] = {{64, 512}, {128, 1024}, {200, 1024}, {-4, 0}, {0, 0}, {1, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(VolumeFromSlider(c.slider), c.volume) << c.slider;
    EXPECT_EQ(SliderFromVolume(512), 64);
    EXPECT_EQ(SliderFromVolume(5000), 128);
    EXPECT_EQ(SliderFromVolume(-1), 0);
}

TEST(AudioPanelRules, RowsMapToRecordsAndTheSoundRowsAreFixed)
{
    EXPECT_EQ(RecordOfRow(0, FALSE), 1) << "a scene without sound: every row is record row + 1";
    EXPECT_EQ(RecordOfRow(3, FALSE), 4);
    EXPECT_EQ(RecordOfRow(3, TRUE), 3);
    // No selection stays -1 and does not turn into a record.
    EXPECT_EQ(RecordOfRow(-1, TRUE), -1);
    struct Case {
        INT row;
        BOOL own;
        BOOL overlay;
        BOOL fixed;
    };
    // The fixed rows come first, one for the own sound and one for the overlay: with both, rows 0
    // and 1 are fixed and row 2 is free; with neither, row 0 is free.
    const Case cases[] = {{0, TRUE, TRUE, TRUE},  {1, TRUE, TRUE, TRUE},   {2, TRUE, TRUE, FALSE},
                          {0, TRUE, FALSE, TRUE}, {1, TRUE, FALSE, FALSE}, {0, FALSE, TRUE, TRUE},
                          {1, FALSE, TRUE, FALSE}, {0, FALSE, FALSE, FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(IsFixedRow(c.row, c.own, c.overlay), c.fixed) << c.row << c.own << c.overlay;
}

TEST(AudioPanelRules, TheSixthDeferredRebuildMessageRebuilds)
{
    std::vector<int> due;
    // The function takes no argument and keeps its count between calls, so the expected 6 and 12
    // hold only if earlier calls in the process left the count at a full cycle.
    for (int message = 1; message <= 12; ++message)
        if (DeferredRebuildIsDue())
            due.push_back(message);
    EXPECT_EQ(due, (std::vector<int>{6, 12}));
}

} // namespace
