#pragma once
// The preview sizes: thirteen picture sizes, indexed 0 to 12, that the
// preview panel, the storyboard view, the options and the capture dialog
// size the preview from. They live beside the video player panel, whose
// layout they set.

#include "Platform/Mfc/Geometry.h"

inline constexpr int kPreviewSizeCount = 13;
inline constexpr int kDefaultPreviewSizeIndex = 4;
// The rows before this one show their picture in one 390 x 280 skin; from
// it on the picture sits in two frames 70 x 40 larger than the picture.
inline constexpr int kFirstFramedPreviewSizeIndex = 5;
inline constexpr int kSmallPreviewPanelWidth = 390;
inline constexpr int kSmallPreviewPanelHeight = 280;
inline constexpr int kPreviewFrameExtraWidth = 70;
inline constexpr int kPreviewFrameExtraHeight = 40;

// The index a first start picks for a screen of the given width.
int DefaultPreviewSizeIndex(int screenWidth);

// The width and height of the row. A stored index is user data, so one
// outside 0 to 12 reads as the default row rather than past the table.
CSize GetPreviewSizeByIndex(int index);

// The size of the video panel that shows the row's pictures: the small
// rows' skin, or the picture in its frames.
CSize GetPreviewPanelSize(int index);
