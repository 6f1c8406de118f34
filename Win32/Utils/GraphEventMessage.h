#pragma once
// The message a filter graph posts to the window that asked for its events
// (IMediaEventEx::SetNotifyWindow): every window that runs a graph (the
// preview, the readers, the producer, the library's sound, the capture and
// video output panels, the retimer and scene detector) takes its graph's
// events under this one message. Its LPARAM is what the window gave the
// graph with it.

#include "Platform/Win/Base/WinTypes.h"

inline constexpr UINT kGraphEventMessage = 0x412;
