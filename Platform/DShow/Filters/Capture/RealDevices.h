#pragma once
// The machine's own capture devices: V4L2 video capture nodes and the
// capture PCM devices of the ALSA sound cards.

#include <vector>

#include "Platform/DShow/Runtime/LiveDevices.h"

namespace dshow::capture {

std::vector<LiveDevice> RealDevices(REFCLSID category);
// Whether the machine has any video or audio capture device.
bool AnyRealDevice();

} // namespace dshow::capture
