#pragma once
// WM_DEVICECHANGE's events, the headers of its device broadcasts, and the
// system's side of them: posting a broadcast to every top-level window and
// watching the machine's devices come and go through udev.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Win/Base/WinTypes.h"

inline constexpr UINT DBT_DEVNODES_CHANGED = 0x0007;
inline constexpr UINT DBT_DEVICEARRIVAL = 0x8000;
inline constexpr UINT DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr DWORD DBT_DEVTYP_DEVNODE = 0x00000001;
inline constexpr DWORD DBT_DEVTYP_VOLUME = 0x00000002;
inline constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 0x00000005;
// A volume's flag: the medium in the drive changed, not the drive.
inline constexpr WORD DBTF_MEDIA = 0x0001;

struct DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};
using PDEV_BROADCAST_HDR = DEV_BROADCAST_HDR*;

// A volume's broadcast: the drive letters it concerns (bit 0 A:, bit 3 D:)
// and whether a medium or the drive itself came or went.
struct DEV_BROADCAST_VOLUME {
    DWORD dbcv_size;
    DWORD dbcv_devicetype;
    DWORD dbcv_reserved;
    DWORD dbcv_unitmask;
    WORD dbcv_flags;
};
using PDEV_BROADCAST_VOLUME = DEV_BROADCAST_VOLUME*;

namespace win {

// Posts WM_DEVICECHANGE (event, header) to every top-level window. The
// header outlives the posted messages (a constant), so that a window that
// reads it late never reads freed memory.
void PostDeviceChange(UINT event, const DEV_BROADCAST_HDR* header);

// One device event of udev's: its action ("add", "remove", "change") and
// the device's properties. Valid only during the watch's call.
class DeviceEvent {
public:
    explicit DeviceEvent(void* device) : m_device(device) {}
    const char* Action() const;
    // The property's value; null when the device has none.
    const char* Property(const char* name) const;

private:
    void* m_device;
};

// Watches udev's events of the subsystems named ("subsystem" or
// "subsystem/devtype") on a thread of its own until it is destroyed,
// calling `onEvent` on that thread for each. A machine or container
// without udev's event source watches nothing.
class DeviceEventWatch {
public:
    DeviceEventWatch(const std::vector<std::string>& subsystems, std::function<void(const DeviceEvent&)> onEvent);
    ~DeviceEventWatch();
    DeviceEventWatch(const DeviceEventWatch&) = delete;
    DeviceEventWatch& operator=(const DeviceEventWatch&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

} // namespace win
