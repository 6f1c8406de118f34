#pragma once
// The preview sizes: thirteen picture sizes, indexed 0 to 12, that the
// preview panel, the storyboard view, the options and the capture dialog
// size the preview from. They live beside the video player panel, whose
// layout they set.

#include "Platform/Mfc/Geometry.h"

inline constexpr int kPreviewSizeCount = 13;
inline constexpr int kDefaultPreviewSizeIndex = 4;

// The index a first start picks for a screen of the given width.
int DefaultPreviewSizeIndex(int screenWidth);

// The width and height of the row. A stored index is user data, so one
// outside 0 to 12 reads as the default row rather than past the table.
CSize GetPreviewSizeByIndex(int index);
