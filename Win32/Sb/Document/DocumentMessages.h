#pragma once
// The messages the document's side sends to the windows, each declared
// once, here: the storyboard tells its notify window (the main frame) that
// a slot changed, and a clip being saved tells the storyboard view how far
// it is. UI thread only.

#include "Platform/Win/Base/WinTypes.h"

namespace DocumentMessage {
// The storyboard changed at the slot in WPARAM (-1: as a whole).
inline constexpr UINT kStoryboardChanged = 0x419;
// A clip being saved reached the percentage in WPARAM.
inline constexpr UINT kClipProgress = 0x60B;
} // namespace DocumentMessage
