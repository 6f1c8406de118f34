#pragma once
// The messages that cross the windows of the editing screen, each declared
// once, here: the storyboard strip, the storyboard view, the preview area
// and the open mode panel (the effect panels, the capture and DV panels)
// send them to one another. UI thread only.

#include "Platform/Win/Base/WinTypes.h"

namespace EditingMessage {
// The strip's selection changed: the strip tells the view, the view and
// the modes tell the preview area, which commits the open edit (WPARAM 1
// from the strip; LPARAM the strip's default transition where it has one).
inline constexpr UINT kSelectionChanged = 0x407;
// The preview's players are to be rebuilt (posted by the view to itself
// after a change of size or mode) and, once rebuilt, the open mode panel
// places its picture again (posted or sent by the view and the preview
// area to the panel).
inline constexpr UINT kRebuildPlayers = 0x60C;
} // namespace EditingMessage
