// Capture devices coming and going: the machine's video4linux and sound
// devices watched through libudev, and the simulated devices plugged and
// unplugged by tests. Each change is posted to every top-level window as
// WM_DEVICECHANGE: DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE with a
// device-node header (a constant, so that posted messages never point at
// freed memory), as the system announces a device.

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/Win/User/DeviceBroadcast.h"
#include "Platform/Win/User/User.h"

namespace dshow::capture {
namespace {

const DEV_BROADCAST_HDR kDeviceNode = {sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVNODE, 0};

BOOL CALLBACK PostToWindow(HWND window, LPARAM event)
{
    PostMessageA(window, WM_DEVICECHANGE, static_cast<WPARAM>(event), reinterpret_cast<LPARAM>(&kDeviceNode));
    return TRUE;
}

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

// Watches the video4linux and sound subsystems until it is destroyed; a
// machine (or container) without udev's event source watches nothing.
class UdevWatch {
public:
    UdevWatch()
    {
        m_stop = eventfd(0, EFD_CLOEXEC);
        m_udev = udev_new();
        if (m_udev)
            m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (!m_monitor || m_stop < 0 ||
            udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "video4linux", nullptr) < 0 ||
            udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "sound", nullptr) < 0 ||
            udev_monitor_enable_receiving(m_monitor) < 0)
            return;
        m_thread = std::thread([this] { Run(); });
    }
    ~UdevWatch()
    {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            (void)!write(m_stop, &one, sizeof(one));
            m_thread.join();
        }
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
        if (m_stop >= 0)
            close(m_stop);
    }
    UdevWatch(const UdevWatch&) = delete;
    UdevWatch& operator=(const UdevWatch&) = delete;

private:
    void Run()
    {
        pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_stop, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            udev_device* device = udev_monitor_receive_device(m_monitor);
            if (!device)
                continue;
            const char* action = udev_device_get_action(device);
            if (action && std::strcmp(action, "add") == 0)
                BroadcastDeviceChange(DBT_DEVICEARRIVAL);
            else if (action && std::strcmp(action, "remove") == 0)
                BroadcastDeviceChange(DBT_DEVICEREMOVECOMPLETE);
            udev_device_unref(device);
        }
    }

    int m_stop = -1;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::thread m_thread;
};

} // namespace

void BroadcastDeviceChange(UINT event) { EnumWindows(PostToWindow, static_cast<LPARAM>(event)); }

void WatchDevices()
{
    static UdevWatch watch;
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
