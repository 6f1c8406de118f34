/*
 * Keeps two process-wide tables, one of device types with their factories and one of open devices
 * by id, and routes commands through them. MCI_SYSINFO and MCI_OPEN are answered from the tables;
 * any other command looks up its device and runs under that device's own lock. g_lock guards both
 * tables and the id counter and is held just for the lookup or change, so a slow load or a long
 * command on one device does not hold up the others.
 */
#include "Platform/Mm/Mci.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "Platform/Mm/MciWave.h"
#include "Platform/Win/User/User.h"

namespace mm {
namespace {

struct Driver {
    std::string name;
    WORD typeId;
    MciDeviceFactory factory;
};

// An open device and the lock that serialises its commands.
struct OpenDevice {
    std::unique_ptr<MciDevice> device;
    std::mutex lock;
};

std::mutex g_lock;
std::vector<Driver>& Drivers()
{
    // The wave device is always there; the other rooms register theirs.
    static std::vector<Driver> drivers = {{"waveaudio", MCI_DEVTYPE_WAVEFORM_AUDIO, &MakeWaveAudioDevice}};
    return drivers;
}
std::map<MCIDEVICEID, std::shared_ptr<OpenDevice>>& Devices()
{
    static std::map<MCIDEVICEID, std::shared_ptr<OpenDevice>> devices;
    return devices;
}
MCIDEVICEID g_nextId = 1;

MCIERROR SystemInfo(DWORD_PTR flags, MCI_SYSINFO_PARMSA* info)
{
    if (!info || !info->lpstrReturn)
        return MCIERR_MISSING_PARAMETER;
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (const Driver& driver : Drivers())
            if (!info->wDeviceType || info->wDeviceType == driver.typeId)
                names.push_back(driver.name);
    }
    std::string answer;
    if (flags & MCI_SYSINFO_QUANTITY) {
        if (info->dwRetSize < sizeof(DWORD))
            return MCIERR_PARAM_OVERFLOW;
        const DWORD count = static_cast<DWORD>(names.size());
        std::memcpy(info->lpstrReturn, &count, sizeof(count));
        return 0;
    }
    if (!(flags & MCI_SYSINFO_NAME))
        return MCIERR_MISSING_PARAMETER;
    if (info->dwNumber < 1 || info->dwNumber > names.size())
        return MCIERR_OUTOFRANGE;
    answer = names[info->dwNumber - 1];
    // The buffer must also hold the terminator, so "waveaudio" with its 9 characters needs a
    // dwRetSize of at least 10.
    if (info->dwRetSize <= answer.size())
        return MCIERR_PARAM_OVERFLOW;
    std::memcpy(info->lpstrReturn, answer.c_str(), answer.size() + 1);
    return 0;
}

MCIERROR Open(DWORD_PTR flags, MCI_OPEN_PARMSA* open)
{
    if (!open || !(flags & MCI_OPEN_TYPE))
        return MCIERR_MISSING_PARAMETER;
    MciDeviceFactory factory;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The loop runs on after a match, so if two drivers share a type id the one registered
        // last is used.
        for (const Driver& driver : Drivers()) {
            const bool match = (flags & MCI_OPEN_TYPE_ID)
                                   ? LOWORD(reinterpret_cast<DWORD_PTR>(open->lpstrDeviceType)) == driver.typeId
                                   : open->lpstrDeviceType && strcasecmp(open->lpstrDeviceType, driver.name.c_str()) == 0;
            if (match)
                factory = driver.factory;
        }
    }
    if (!factory)
        return MCIERR_INVALID_DEVICE_NAME;
    auto made = std::make_shared<OpenDevice>();
    // The factory and the device's Open run without g_lock; a failure here drops the device before
    // an id is spent on it.
    made->device = factory();
    if (!made->device)
        return MCIERR_OUT_OF_MEMORY;
    const LPCSTR element = (flags & MCI_OPEN_ELEMENT) ? open->lpstrElementName : nullptr;
    if (const MCIERROR error = made->device->Open(element, static_cast<DWORD>(flags)))
        return error;
    std::lock_guard<std::mutex> guard(g_lock);
    const MCIDEVICEID id = g_nextId++;
    made->device->SetId(id);
    Devices()[id] = std::move(made);
    open->wDeviceID = id;
    return 0;
}

} // namespace

void RegisterMciDriver(const char* typeName, WORD typeId, MciDeviceFactory factory)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<Driver>& drivers = Drivers();
    // Names are unique without regard to case. A replacement joins the end of the list, which
    // shifts the numbers that MCI_SYSINFO_NAME counts by.
    for (auto it = drivers.begin(); it != drivers.end(); ++it) {
        if (strcasecmp(it->name.c_str(), typeName) == 0) {
            drivers.erase(it);
            break;
        }
    }
    if (factory)
        drivers.push_back({typeName, typeId, std::move(factory)});
}

void PostMciNotify(DWORD_PTR callback, WPARAM how, MCIDEVICEID device)
{
    if (callback)
        ::PostMessageA(reinterpret_cast<HWND>(callback), MM_MCINOTIFY, how, static_cast<LPARAM>(device));
}

int OpenMciDeviceCount()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int>(Devices().size());
}

} // namespace mm

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters)
{
    if (message == MCI_SYSINFO)
        return mm::SystemInfo(flags, reinterpret_cast<MCI_SYSINFO_PARMSA*>(parameters));
    if (message == MCI_OPEN)
        return mm::Open(flags, reinterpret_cast<MCI_OPEN_PARMSA*>(parameters));
    // Declared before the lock guard below so that it is destroyed after it: once MCI_CLOSE has
    // erased the table entry this may be the last reference, and the mutex lives inside the
    // object.
    std::shared_ptr<mm::OpenDevice> open;
    {
        std::lock_guard<std::mutex> guard(mm::g_lock);
        const auto it = mm::Devices().find(device);
        if (it == mm::Devices().end())
            return MCIERR_INVALID_DEVICE_ID;
        open = it->second;
        // Erasing here makes the id invalid for new commands at once, while a command already
        // running on another thread keeps its own reference and MCI_CLOSE waits for it at the
        // device's lock.
        if (message == MCI_CLOSE)
            mm::Devices().erase(it);
    }
    std::lock_guard<std::mutex> guard(open->lock);
    return open->device->Command(message, flags, parameters);
}
