// The system's device broadcasts: WM_DEVICECHANGE posted to every top-level
// window, and the udev watch whose events make them.

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <utility>

#include "Platform/Win/User/DeviceBroadcast.h"
#include "Platform/Win/User/User.h"

namespace win {
namespace {

// Carries device changes in two halves: one posts WM_DEVICECHANGE to the top-level windows, the
// other listens to udev on a thread of its own. PostDeviceChange packs its arguments into a pair
// that EnumWindows hands to the callback for each window. DeviceEventWatch sets up its filters
// before starting the thread, which wraps each received device in a DeviceEvent for the caller's
// function. The destructor stops and joins that thread before it releases the udev objects the
// thread reads.
BOOL CALLBACK PostToWindow(HWND window, LPARAM change)
{
    const auto* message = reinterpret_cast<const std::pair<UINT, const DEV_BROADCAST_HDR*>*>(change);
    PostMessageA(window, WM_DEVICECHANGE, static_cast<WPARAM>(message->first),
                 reinterpret_cast<LPARAM>(message->second));
    return TRUE;
}

} // namespace

void PostDeviceChange(UINT event, const DEV_BROADCAST_HDR* header)
{
    const std::pair<UINT, const DEV_BROADCAST_HDR*> message{event, header};
    EnumWindows(PostToWindow, reinterpret_cast<LPARAM>(&message));
}

// The string belongs to the udev device, which Run releases once onEvent returns, so a handler
// that needs it later must copy it.
const char* DeviceEvent::Action() const { return udev_device_get_action(static_cast<udev_device*>(m_device)); }

const char* DeviceEvent::Property(const char* name) const
{
    return udev_device_get_property_value(static_cast<udev_device*>(m_device), name);
}

struct DeviceEventWatch::Watch {
    int stop = -1;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    // Runs on the watch's thread, not on the one that built the watch.
    std::function<void(const DeviceEvent&)> onEvent;
    std::thread thread;

    void Run()
    {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {stop, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0)
                continue;
            // Looked at before the monitor, so a stop wins over device events still queued.
            if (fds[1].revents)
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            if (udev_device* device = udev_monitor_receive_device(monitor)) {
                onEvent(DeviceEvent(device));
                udev_device_unref(device);
            }
        }
    }
};

DeviceEventWatch::DeviceEventWatch(const std::vector<std::string>& subsystems,
                                   std::function<void(const DeviceEvent&)> onEvent)
    : m_watch(std::make_unique<Watch>())
{
    Watch& watch = *m_watch;
    watch.onEvent = std::move(onEvent);
    watch.stop = eventfd(0, EFD_CLOEXEC);
    watch.context = udev_new();
    if (watch.context)
        watch.monitor = udev_monitor_new_from_netlink(watch.context, "udev");
    // Giving up here or below leaves a watch without a thread: no event arrives, and the
    // destructor still frees what was made.
    if (!watch.monitor || watch.stop < 0)
        return;
    for (const std::string& name : subsystems) {
        // "usb/usb_device" splits into subsystem "usb" and devtype "usb_device"; plain "input"
        // passes a null devtype, which matches any.
        const size_t slash = name.find('/');
        const std::string subsystem = name.substr(0, slash);
        const std::string devtype = slash == std::string::npos ? std::string() : name.substr(slash + 1);
        if (udev_monitor_filter_add_match_subsystem_devtype(watch.monitor, subsystem.c_str(),
                                                            devtype.empty() ? nullptr : devtype.c_str()) < 0)
            return;
    }
    if (udev_monitor_enable_receiving(watch.monitor) < 0)
        return;
    watch.thread = std::thread([&watch] { watch.Run(); });
}

DeviceEventWatch::~DeviceEventWatch()
{
    Watch& watch = *m_watch;
    if (watch.thread.joinable()) {
        const uint64_t one = 1;
        (void)!write(watch.stop, &one, sizeof(one));
        // A thread cannot join itself, so the watch must not be destroyed from inside onEvent.
        watch.thread.join();
    }
    if (watch.monitor)
        udev_monitor_unref(watch.monitor);
    if (watch.context)
        udev_unref(watch.context);
    if (watch.stop >= 0)
        close(watch.stop);
}

} // namespace win
