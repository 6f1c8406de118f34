/*
 * Keeps the process-wide description of the DV stack behind one mutex and hands it out by copy.
 * Storing a new one also switches the process to the simulated bus.
 */
#include "Platform/Outside/Dv1394/Dv1394.h"

#include <mutex>

#include "Platform/Outside/Dv1394/Backends.h"

namespace {

std::mutex& SettingLock()
{
    static std::mutex lock;
    return lock;
}

Dv1394StackSetting& Setting()
{
    static Dv1394StackSetting setting;
    return setting;
}

} // namespace

Dv1394StackSetting GetDv1394StackSetting()
{
    std::lock_guard<std::mutex> guard(SettingLock());
    return Setting();
}

void SetDv1394StackSetting(const Dv1394StackSetting& setting)
{
    {
        std::lock_guard<std::mutex> guard(SettingLock());
        Setting() = setting;
    }
    dv1394::SelectSimulatedBus();
}

BOOL GetDvCodecFileVersion(DWORD* versionMS, DWORD* versionLS)
{
    // One copy under the lock, so both version words come from the same setting.
    const Dv1394StackSetting setting = GetDv1394StackSetting();
    const BOOL present = setting.codecPresent;
    if (versionMS != nullptr)
        *versionMS = present ? setting.codecVersionMS : 0;
    if (versionLS != nullptr)
        *versionLS = present ? setting.codecVersionLS : 0;
    return present;
}
