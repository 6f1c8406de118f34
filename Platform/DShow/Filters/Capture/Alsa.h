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

} // namespace dshow::capture
