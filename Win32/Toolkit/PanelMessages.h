#pragma once
// The messages a control panel (the transport, the trimmer, a strip of
// buttons, a DV device's panel) sends to its owner, each declared once,
// here. The preview area, which owns the transport, passes them on to the
// open mode panel the same way. UI thread only.

#include "Platform/Win/Base/WinTypes.h"

namespace PanelMessage {
// A button or the shuttle: WPARAM the command (the panel's own list),
// LPARAM a time in milliseconds where the command carries one.
inline constexpr UINT kPlayer = 0x401;
// A mark button: WPARAM the in or out point's command below (the preview's
// in the audio mode marks the point where Shift clears it otherwise; see
// CPreviewArea::SetPoints), or the trimmer's apply (ToolCommand::kApply,
// EditingMessages.h), which the preview area passes on to the view.
inline constexpr UINT kPoint = 0x402;
inline constexpr WPARAM kMarkIn = 0;
inline constexpr WPARAM kMarkOut = 1;
inline constexpr WPARAM kClearIn = 2;
inline constexpr WPARAM kClearOut = 3;
inline constexpr WPARAM kClearBoth = 4;
} // namespace PanelMessage
