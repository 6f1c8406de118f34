#pragma once
// The message a player is asked to post to its owner when playback reaches
// the end (SetEndTarget), declared once, here: the clip preview panel, the
// retimer, the scene detector and the DV tape output's panel each take it.
// UI thread only.

#include "Platform/Win/Base/WinTypes.h"

namespace PlaybackMessage {
inline constexpr UINT kEnded = 0x611;
} // namespace PlaybackMessage
