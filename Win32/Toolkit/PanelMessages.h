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
// A mark button: WPARAM the in or out point's command (see
// CPreviewArea::SetPoints for the preview's).
inline constexpr UINT kPoint = 0x402;
} // namespace PanelMessage
