#pragma once
// The messages between a DV device's transport panel, its owner (the
// capture mode dialog, or the DV tape output's panel) and the capture
// manager under them, each declared once, here. UI thread only.

#include "Platform/Win/Base/WinTypes.h"

namespace DVPanelMessage {
// The panel to its owner: the preview is wanted (play), to stop, the panel
// is going away (kill), the preview to be built again (restore).
inline constexpr UINT kDvnPlay = 0x414;
inline constexpr UINT kDvnStop = 0x415;
inline constexpr UINT kDvnKill = 0x416;
inline constexpr UINT kDvnRestore = 0x417;
// The panel to its owner: whether the tape transport can be used (WPARAM
// 1 or 0), a transmit to tape ended, the device went, whether a live
// picture comes from the device (WPARAM 1 or 0).
inline constexpr UINT kTransportPossible = 0x60D;
inline constexpr UINT kTransmitDone = 0x60E;
inline constexpr UINT kDeviceGone = 0x610;
inline constexpr UINT kLivePicture = 0x615;
// The capture manager to the device window: the video capture filter whose
// interfaces were handed out is leaving the graph, and is back; the graph
// paused; whether the window takes over the DV device itself.
inline constexpr UINT kDeviceLeaving = 0x613;
inline constexpr UINT kDeviceBack = 0x614;
inline constexpr UINT kGraphPaused = 0x61A;
inline constexpr UINT kTakeDVDevice = 0x41E;
} // namespace DVPanelMessage
