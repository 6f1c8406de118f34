#include "Platform/DShow/Filters/Capture/RealDevices.h"

namespace dshow::capture {

// No device family of the machine is listed yet.
std::vector<LiveDevice> RealDevices(REFCLSID) { return {}; }

bool AnyRealDevice() { return false; }

} // namespace dshow::capture
