/*
 * Holds the table of picture sizes and answers, for an index, the picture's size or that of the
 * panel around it, and picks a starting index from the screen width.
 */
#include "Win32/Sb/Preview/PreviewSizes.h"

namespace {

struct PreviewSize {
    int width;
    int height;
};

constexpr PreviewSize kPreviewSizes[kPreviewSizeCount] = {
    {160, 120}, {176, 120}, {176, 144}, {192, 144}, {320, 240}, {352, 240}, {352, 288},
    {360, 240}, {360, 288}, {384, 288}, {640, 480}, {720, 480}, {720, 576},
};

} // namespace

// The limits are inclusive: 800 gives 320 x 240, 1024 gives 384 x 288, and 1281 gives 720 x 576.
int DefaultPreviewSizeIndex(int screenWidth)
{
    if (screenWidth <= 800)
        return 4;
    if (screenWidth <= 1152)
        return 9;
    if (screenWidth <= 1280)
        return 11;
    return 12;
}

CSize GetPreviewSizeByIndex(int index)
{
    if (index < 0 || index >= kPreviewSizeCount)
        index = kDefaultPreviewSizeIndex;
    return CSize(kPreviewSizes[index].width, kPreviewSizes[index].height);
}

CSize GetPreviewPanelSize(int index)
{
    if (index < 0 || index >= kPreviewSizeCount)
        index = kDefaultPreviewSizeIndex;
    // Row 4 gives the fixed 390 x 280; row 9 gives 384 + 70 by 288 + 40, so 454 x 328.
    if (index < kFirstFramedPreviewSizeIndex)
        return CSize(kSmallPreviewPanelWidth, kSmallPreviewPanelHeight);
    return CSize(kPreviewSizes[index].width + kPreviewFrameExtraWidth,
                 kPreviewSizes[index].height + kPreviewFrameExtraHeight);
}
