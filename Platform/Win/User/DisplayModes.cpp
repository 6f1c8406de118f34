/*
 * Keeps at most one display mode request for the process and answers mode queries from it.
 * RequestDisplayMode records a mode only once the installed host accepts it; GetCurrentDisplayMode
 * reads that record or falls back to the screen size, and EnumDisplaySettingsA copies the result
 * out. One mutex guards the record and stays locked during calls to the host, so a host's
 * SetDisplayMode must not call back into the request functions on the same thread.
 */
#include "Platform/Win/User/DisplayModes.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "Platform/Win/User/DesktopHost.h"

namespace win::user {

namespace {

struct RequestState {
    std::mutex lock;
    std::optional<DisplayMode> held;
    DisplayModeHost* host = nullptr;
};

// Null when no host is installed or when the installed one does not also implement
// DisplayModeHost.
DisplayModeHost* ModeHost() { return dynamic_cast<DisplayModeHost*>(GetDesktopHost()); }

RequestState& Requests()
{
    static RequestState state;
    return state;
}

} // namespace

bool RequestDisplayMode(const DisplayMode& mode)
{
    DisplayModeHost* host = ModeHost();
    if (!host || mode.width <= 0 || mode.height <= 0)
        return false;
    RequestState& state = Requests();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!host->SetDisplayMode(&mode)) {
        // A refusal also drops a request held earlier, so queries fall back to the screen size.
        state.held.reset();
        return false;
    }
    state.held = mode;
    state.host = host;
    return true;
}

void ReleaseDisplayMode()
{
    RequestState& state = Requests();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.held)
        return;
    state.held.reset();
    // The host that took the request gives the mode back, when it is still
    // the one installed.
    if (state.host && state.host == ModeHost())
        state.host->SetDisplayMode(nullptr);
    state.host = nullptr;
}

bool GetRequestedDisplayMode(DisplayMode* mode)
{
    RequestState& state = Requests();
    std::lock_guard<std::mutex> guard(state.lock);
    // A request taken by a host since replaced counts as none, though it stays recorded until
    // released or overwritten.
    if (!state.held || state.host != ModeHost())
        return false;
    if (mode)
        *mode = *state.held;
    return true;
}

DisplayMode GetCurrentDisplayMode()
{
    DisplayMode mode;
    if (GetRequestedDisplayMode(&mode))
        return mode;
    const SIZE screen = GetScreenSize();
    mode.width = screen.cx;
    mode.height = screen.cy;
    return mode;
}

} // namespace win::user

BOOL EnumDisplaySettingsA(LPCSTR device, DWORD modeNumber, DEVMODEA* mode)
{
    // Mode 1 fails, so a caller counting up from 0 finds exactly one mode.
    if (!mode || (device && *device) || (modeNumber != ENUM_CURRENT_SETTINGS && modeNumber != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const win::user::DisplayMode current = win::user::GetCurrentDisplayMode();
    std::memset(mode, 0, sizeof *mode);
    std::memcpy(mode->dmDeviceName, "DISPLAY", 8);
    mode->dmSize = sizeof(DEVMODEA);
    mode->dmSpecVersion = 0x0401;
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmBitsPerPel = static_cast<DWORD>(current.bitsPerPixel);
    mode->dmPelsWidth = static_cast<DWORD>(current.width);
    mode->dmPelsHeight = static_cast<DWORD>(current.height);
    mode->dmDisplayFrequency = static_cast<DWORD>(current.frequency);
    return TRUE;
}
