#pragma once
// The seam through which the capture devices of the machine (and the
// simulated ones) join the system device enumerator. A provider, installed
// by the capture filter family, lists the devices of a category afresh
// each time it is asked; each device makes a new capture filter of itself.
// The enumerator hands out monikers over them: binding one asks the
// provider again and answers VFW_E_DEVICE_GONE when the device has gone;
// its property bag gives the FriendlyName and keeps what is written to it
// under HKCU "Software\Microsoft\ActiveMovie\devenum\{category}\<name>".

#include <functional>
#include <string>
#include <vector>

#include "Platform/Com/Com.h"

namespace dshow {

struct LiveDevice {
    // Identity within the provider, stable while the device is present.
    std::string id;
    std::u16string friendlyName;
    HRESULT (*create)(const std::string& id, REFIID riid, void** object) = nullptr;
};

using LiveDeviceProvider = std::function<std::vector<LiveDevice>(REFCLSID category)>;

// Replaces the provider; an empty function removes it.
void SetLiveDeviceProvider(LiveDeviceProvider provider);

// The devices of the category, their names made unique with " #2", " #3"...
std::vector<LiveDevice> ListLiveDevices(REFCLSID category);

HRESULT CreateLiveDeviceMoniker(REFCLSID category, const LiveDevice& device, IMoniker** moniker);

// The registry key (under HKEY_CURRENT_USER) of a device's values.
std::string LiveDeviceKey(REFCLSID category, const std::u16string& friendlyName);

} // namespace dshow
