#pragma once
// The messages a control panel (the transport, the trimmer, a strip of
// buttons, a DV device's panel) sends to its owner, each declared once,
// here. The preview area, which owns the transport, passes them on to the
// open mode panel the same way. UI thread only.

#include "Platform/Win/Base/WinTypes.h"

namespace PanelMessage {
// A button or the shuttle: WPARAM the command (the transport's below, or
// the id of a button of a panel's own), LPARAM a time in milliseconds
// where the command carries one.
inline constexpr UINT kPlayer = 0x401;
// The transport's commands: its buttons (the play panel's and the
// trimmer's alike) and its shuttle.
inline constexpr WPARAM kPlayPause = 0;
inline constexpr WPARAM kPause = 1;
inline constexpr WPARAM kStop = 2; // stop and go to the start
inline constexpr WPARAM kToStart = 3;
inline constexpr WPARAM kPreviousFrame = 4;
inline constexpr WPARAM kNextFrame = 5;
inline constexpr WPARAM kToEnd = 6;
inline constexpr WPARAM kLoopChanged = 7;
inline constexpr WPARAM kShuttleTracking = 8; // LPARAM the shuttle's time, while it is dragged
inline constexpr WPARAM kShuttleReleased = 9; // LPARAM the time where it was let go
// A mode panel's seek of the preview: LPARAM the time; the shuttle follows.
inline constexpr WPARAM kSeek = 19;
// The preview area's report to the cutting room's panel that the position
// settled (after a step, a seek or the shuttle let go): LPARAM the time.
inline constexpr WPARAM kPositionReport = 20;
// A mark button: WPARAM the in or out point's command below (the preview's
// in the audio mode marks the point where Shift clears it otherwise; see
// CPreviewArea::SetPoints).
inline constexpr UINT kPoint = 0x402;
inline constexpr WPARAM kMarkIn = 0;
inline constexpr WPARAM kMarkOut = 1;
inline constexpr WPARAM kClearIn = 2;
inline constexpr WPARAM kClearOut = 3;
inline constexpr WPARAM kClearBoth = 4;
} // namespace PanelMessage
