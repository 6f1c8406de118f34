// Capture devices coming and going: the machine's video4linux and sound
// devices watched through libudev, and the simulated devices plugged and
// unplugged by tests. Each change is posted to every top-level window as
// WM_DEVICECHANGE: DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE with a
// device-node header (a constant, so that posted messages never point at
// freed memory), as the system announces a device.

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/Win/User/DeviceBroadcast.h"

namespace dshow::capture {
namespace {

const DEV_BROADCAST_HDR kDeviceNode = {sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVNODE, 0};

std::mutex& PlugLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::set<std::string>& Unplugged()
{
    static std::set<std::string>* unplugged = new std::set<std::string>;
    return *unplugged;
}

// A device of the video4linux or sound subsystems added or removed.
void OnDeviceEvent(const win::DeviceEvent& event)
{
    const char* action = event.Action();
    if (action && std::strcmp(action, "add") == 0)
        BroadcastDeviceChange(DBT_DEVICEARRIVAL);
    else if (action && std::strcmp(action, "remove") == 0)
        BroadcastDeviceChange(DBT_DEVICEREMOVECOMPLETE);
}

} // namespace

void BroadcastDeviceChange(UINT event) { win::PostDeviceChange(event, &kDeviceNode); }

void WatchDevices()
{
    // A machine (or container) without udev's event source watches nothing.
    static win::DeviceEventWatch watch({"video4linux", "sound"}, &OnDeviceEvent);
}

void SetSimulatedDevicePlugged(const std::string& kind, bool plugged)
{
    {
        std::lock_guard<std::mutex> guard(PlugLock());
        const bool was = Unplugged().count(kind) == 0;
        if (was == plugged)
            return;
        if (plugged)
            Unplugged().erase(kind);
        else
            Unplugged().insert(kind);
    }
    BroadcastDeviceChange(plugged ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE);
}

bool IsSimulatedDevicePlugged(const std::string& kind)
{
    std::lock_guard<std::mutex> guard(PlugLock());
    return Unplugged().count(kind) == 0;
}

} // namespace dshow::capture
