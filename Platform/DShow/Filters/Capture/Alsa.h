#pragma once
// ALSA audio capture devices of the machine.

#include <string>
#include <vector>

#include "Platform/Win/Base/Guid.h"
#include "Platform/Win/Base/WinTypes.h"

namespace dshow::capture {

struct AlsaDevice {
    std::string name;        // the PCM name ALSA opens
    std::string description; // the card and device names shown to the user
};

// The PCM devices that capture, "default" first.
std::vector<AlsaDevice> ListAlsaCaptureDevices();
HRESULT CreateAlsaCapture(const std::string& device, REFIID riid, void** object);

// Stands in for a device another program holds, or one that fails: while
// `error` (a negative errno) is set, every opening of a capture device
// answers it instead of opening the device; 0 opens devices again.
void SetAlsaOpenFault(int error);

} // namespace dshow::capture
