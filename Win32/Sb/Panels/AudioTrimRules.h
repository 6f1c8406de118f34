#pragma once
// The trim dialog's position and mark rules, apart from the dialog and the
// MCI device that play the clip, all in milliseconds of the clip's file.

#include "Platform/Win/Base/WinTypes.h"

// Where a seek of the wave device goes from `position` (types: 0 back by
// `step`, 1 the lower bound, 2 the length, 3 forward by `step`, 4 to `ms`),
// inside [lower, min(length, fileLength)]. The bounds themselves are
// accepted, a step forward stops at the end and a step back at the lower
// bound. FALSE for an unknown type (nothing moves).
BOOL TrimSeekTarget(INT type, INT position, INT ms, INT lower, INT length, INT fileLength, INT step, INT* target);

// The in and out marks after a mark command of the trimmer (PanelMessage's
// kPoint values: kMarkIn in := the position, kMarkOut out := the position,
// kClearIn in := 0, kClearOut out := the length, kClearBoth both); the
// other mark follows so that in <= out. FALSE for codes that move nothing.
BOOL TrimMarks(INT code, INT position, INT length, INT* in, INT* out);
