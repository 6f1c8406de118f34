#pragma once
// The trim dialog's position and mark rules, apart from the dialog and the
// MCI device that play the clip, all in milliseconds of the clip's file.

#include "Platform/Win/Base/WinTypes.h"

// The kinds of a seek of the wave device.
namespace TrimSeek {
inline constexpr INT kBack = 0;    // back by the step
inline constexpr INT kToStart = 1; // to the lower bound
inline constexpr INT kToEnd = 2;   // to the length
inline constexpr INT kForward = 3; // forward by the step
inline constexpr INT kTo = 4;      // to the time given
} // namespace TrimSeek

// Where a seek of the wave device of `type` (TrimSeek) goes from
// `position`, inside [lower, min(length, fileLength)]. The bounds themselves are
// accepted, a step forward stops at the end and a step back at the lower
// bound. FALSE for an unknown type (nothing moves).
BOOL TrimSeekTarget(INT type, INT position, INT ms, INT lower, INT length, INT fileLength, INT step, INT* target);

// The in and out marks after a mark command of the trimmer (PanelMessage's
// kPoint values: kMarkIn in := the position, kMarkOut out := the position,
// kClearIn in := 0, kClearOut out := the length, kClearBoth both); the
// other mark follows so that in <= out. FALSE for codes that move nothing.
BOOL TrimMarks(INT code, INT position, INT length, INT* in, INT* out);
