#pragma once
// The simulated capture devices as the tests of the layers above see them:
// the card's hardware state (what its crossbar routes, its channel,
// standard and picture controls), set and read back, and devices plugged
// and unplugged as a user pulls them out.

#include <cstdint>
#include <string>

#include "Platform/Win/Base/Guid.h"
#include "Platform/Win/Base/WinTypes.h"

namespace capture_testing {

struct CardState {
    long input = 0;
    long channel = 0;
    long standard = 0;
    long brightness = 0;
    long contrast = 0;
    long saturation = 0;
    long hue = 0;
};

CardState SimulatedCardState();
void SetSimulatedCardInput(long input, long channel);
// Back to a new machine's card, every device plugged in.
void ResetSimulatedDevices();
// "card", "audio" or "dv"; the change reaches the top-level windows as a
// device arrival or removal.
void PlugSimulatedDevice(const std::string& kind, bool plugged);

// The frame number the card drew into a picture of `subtype` (YUY2, UYVY or
// RGB24, bottom-up), -1 when it cannot be read; the picture's mean luma
// below the number, 0..255.
int64_t ReadFrameNumber(const GUID& subtype, int width, int height, const BYTE* bits);
int MeanLuma(const GUID& subtype, int width, int height, const BYTE* bits);

} // namespace capture_testing
