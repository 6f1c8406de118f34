#include "Win32/Sb/Views/ViewLayout.h"

#include <gtest/gtest.h>

#include "Win32/Sb/Preview/PreviewSizes.h"

TEST(ViewLayout, TheLibraryGrowsByStepsBelowTheSpace)
{
    const struct {
        INT space, width;
    } cases[] = {{700, 692}, {600, 512}, {512, 422}, {513, 512}, {100, 422}, {1479, 1412}, {5000, 4922}};
    for (const auto& c : cases)
        EXPECT_EQ(LibraryWidthForSpace(c.space), c.width) << c.space;
}

// Every rectangle, from the definition of the editing screen, for both
// screen sizes and every preview size.
TEST(ViewLayout, RectanglesForEveryPreviewSize)
{
    constexpr INT H = 95;
    for (const CSize screen : {CSize(1024, 768), CSize(1600, 1000)})
        for (int index = 0; index < kPreviewSizeCount; ++index) {
            const CSize video = GetPreviewSizeByIndex(index);
            const INT R = screen.cx, B = screen.cy, w = video.cx, h = video.cy;
            const ViewLayout l = ComputeViewLayout(CRect(0, 0, R, B), H, video);
            const INT top = H + 59;
            SCOPED_TRACE(testing::Message() << R << "x" << B << " size " << index);
            EXPECT_EQ(l.ModeBar(), CRect(0, 0, 59, B - 23));
            EXPECT_EQ(l.ToolBar(), CRect(59, 0, R, 54));
            EXPECT_EQ(l.Strip(), CRect(59, 54, R, 54 + H));
            EXPECT_EQ(l.Preview(), CRect(R + 8 - w, top, R + 8, top + h + 112));
            EXPECT_EQ(l.Video(), CRect(R + 8 - w, top + 3, R + 8, top + h + 6));
            EXPECT_EQ(l.PreviewControls(), CRect(R + 8 - 390, top + h, R + 8, top + h + 112));
            EXPECT_EQ(l.Library(), CRect(59, top, 59 + LibraryWidthForSpace(R + 8 - w - 59), B - 148));
            EXPECT_EQ(l.ModePanel(), CRect(68, B - 148, R, B - 23));
            EXPECT_EQ(l.StatusBar(), CRect(0, B - 23, R, B));
            EXPECT_EQ(l.previewLeft, R - (w - 8));
            EXPECT_EQ(l.Preview().right - R, 8) << "the preview area reaches 8 pixels past the right edge";
            // Where the options offer the size, the library ends left of
            // the preview, at most a step of its items short of it.
            if (index <= DefaultPreviewSizeIndex(R)) {
                EXPECT_GT(l.Preview().left, l.Library().right);
                EXPECT_LE(l.Preview().left - l.Library().right, 90);
            }
        }
}

// The preview area ends above the mode panel band: the width's last row,
// or a smaller one on a screen too low for it.
TEST(ViewLayout, ThePreviewSizeFitsAboveTheModePanelBand)
{
    const struct {
        INT width, height, index;
    } cases[] = {{1024, 768, 9}, {1366, 768, 9},   {1280, 768, 9},   {1280, 800, 9}, {1600, 900, 9},
                 {1024, 738, 7}, {1280, 1024, 11}, {1920, 1080, 12}, {800, 600, 0},  {1920, 300, 0}};
    for (const auto& c : cases) {
        const INT index = FittingPreviewSizeIndex(c.width, c.height, 95);
        EXPECT_EQ(index, c.index) << c.width << "x" << c.height;
        const ViewLayout l = ComputeViewLayout(CRect(0, 0, c.width, c.height), 95, GetPreviewPanelSize(index));
        if (index > 0)
            EXPECT_LE(l.Preview().bottom, l.ModePanel().top) << c.width << "x" << c.height;
    }
}
