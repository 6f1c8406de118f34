/*
 * Pins the screen widths at which the default preview size changes, and the size given for an
 * index outside the table.
 */
#include "Win32/Sb/Preview/PreviewSizes.h"

#include <gtest/gtest.h>

TEST(PreviewSizes, TheScreenWidthPicksTheFirstIndex)
{
    const struct {
        int width;
        // Both sides of each step are tried: 800 still gives 4 and 801 gives 9.
        int index;
    } cases[] = {{640, 4}, {800, 4}, {801, 9}, {1024, 9}, {1152, 9}, {1153, 11}, {1280, 11}, {1281, 12}, {1600, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(DefaultPreviewSizeIndex(c.width), c.index) << c.width;
}

TEST(PreviewSizes, RowsAndIndexesOutsideTheTable)
{
    EXPECT_EQ(GetPreviewSizeByIndex(0), CSize(160, 120));
    EXPECT_EQ(GetPreviewSizeByIndex(4), CSize(320, 240));
    EXPECT_EQ(GetPreviewSizeByIndex(7), CSize(360, 240));
    EXPECT_EQ(GetPreviewSizeByIndex(11), CSize(720, 480));
    EXPECT_EQ(GetPreviewSizeByIndex(12), CSize(720, 576));
    // The last value is the smallest int, written so that no literal overflows.
    for (int bad : {-1, 13, 1000, -2147483647 - 1})
        EXPECT_EQ(GetPreviewSizeByIndex(bad), CSize(320, 240)) << bad;
}
