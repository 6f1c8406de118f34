/*
 * Hands a power request to the system through a function looked up at run time, after a version
 * check that turns older systems away.
 */
#include "Win32/Sb/Preview/KeepAwake.h"

namespace {

using SetStateProc = EXECUTION_STATE (*)(EXECUTION_STATE);

// Systems before Windows 98 and NT 5 have no power requests.
bool OffersPowerRequests()
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExA(&version))
        return true;
    // Windows 95 reports 4.0 and is refused, while Windows 98 reports 4.10 and passes.
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        return version.dwMajorVersion > 4 || (version.dwMajorVersion == 4 && version.dwMinorVersion > 0);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT)
        return version.dwMajorVersion > 4;
    return true;
}

} // namespace

int SafeSetThreadExecutionState(EXECUTION_STATE flags)
{
    if (!OffersPowerRequests())
        return 0;
    if (HMODULE kernel = LoadLibraryExA("KERNEL32.DLL", nullptr, 0)) {
        // A missing export skips the request, yet the result is still 1.
        if (auto setState = reinterpret_cast<SetStateProc>(GetProcAddress(kernel, "SetThreadExecutionState")))
            setState(flags);
        FreeLibrary(kernel);
    }
    return 1;
}
