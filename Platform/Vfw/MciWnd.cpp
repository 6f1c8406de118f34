/*
 * Implements a window that plays a media file, turning the messages it gets into MCI commands for
 * the one device it has open. Each window's device, style and last seen mode live in a map guarded
 * by g_lock, from WM_CREATE until WM_DESTROY. The code works on copies of that state and writes
 * them back, so the lock isn't held while a device or the parent is called. Commands, MCI
 * notifications and a timer all lead to CheckMode, which tells the parent about a changed mode.
 * The class must be registered before such a window is created.
 */
#include "Platform/Vfw/MciWnd.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>

namespace {

constexpr UINT_PTR kModeTimer = 1;
constexpr UINT kModeTimerMilliseconds = 100;

// Device 0 means nothing is open. lastMode is the mode CheckMode last saw, so that a mode is
// announced once.
struct WindowState {
    MCIDEVICEID device = 0;
    DWORD style = 0;
    DWORD lastMode = MCI_MODE_NOT_READY;
};

std::mutex g_lock;
// Call with g_lock held. The map is allocated and never freed, so no destructor takes it away at
// exit while windows may still use it.
std::map<HWND, WindowState>& States()
{
    static auto* states = new std::map<HWND, WindowState>;
    return *states;
}

bool StateOf(HWND window, WindowState* state)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = States().find(window);
    if (found == States().end())
        return false;
    *state = found->second;
    return true;
}

// Writes to an existing entry only, so a late update can't bring back a window that was destroyed
// in the meantime.
void Update(HWND window, const WindowState& state)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = States().find(window);
    if (found != States().end())
        found->second = state;
}

// No device and a failed status query both read as not ready, so callers have no separate error to
// handle.
DWORD ModeOf(MCIDEVICEID device)
{
    if (!device)
        return MCI_MODE_NOT_READY;
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_MODE;
    if (mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)) != 0)
        return MCI_MODE_NOT_READY;
    return static_cast<DWORD>(status.dwReturn);
}

const char* ModeName(DWORD mode)
{
    switch (mode) {
    case MCI_MODE_STOP: return "stopped";
    case MCI_MODE_PLAY: return "playing";
    case MCI_MODE_PAUSE: return "paused";
    case MCI_MODE_SEEK: return "seeking";
    case MCI_MODE_OPEN: return "open";
    default: return "not ready";
    }
}

// Tells the parent a new mode (with MCIWNDF_NOTIFYMODE). The parent may
// destroy the window meanwhile.
void CheckMode(HWND window)
{
    WindowState state;
    if (!StateOf(window, &state))
        return;
    const DWORD mode = ModeOf(state.device);
    if (mode == state.lastMode)
        return;
    // Stored before the parent is told: its handler may send this window another command and so
    // re-enter CheckMode, which would otherwise announce the same mode again. Nothing touches the
    // window after the message.
    state.lastMode = mode;
    Update(window, state);
    if (state.style & MCIWNDF_NOTIFYMODE)
        if (HWND parent = GetParent(window))
            SendMessageA(parent, MCIWNDM_NOTIFYMODE, reinterpret_cast<WPARAM>(window), static_cast<LPARAM>(mode));
}

void CloseDevice(HWND window)
{
    WindowState state;
    if (!StateOf(window, &state) || !state.device)
        return;
    mciSendCommandA(state.device, MCI_CLOSE, 0, 0);
    state.device = 0;
    Update(window, state);
}

LRESULT Open(HWND window, LPCSTR path)
{
    // Done before the path is checked, so an empty path still closes the current device and then
    // answers with an error.
    CloseDevice(window);
    if (!path || !*path)
        return MCIERR_MISSING_PARAMETER;
    const char* dot = std::strrchr(path, '.');
    MCI_OPEN_PARMSA open{};
    // Only a .wav ending, in any case, selects the wave device; other names, including those
    // without a dot, go to avivideo.
    open.lpstrDeviceType = dot && strcasecmp(dot, ".wav") == 0 ? "waveaudio" : "avivideo";
    open.lpstrElementName = path;
    const MCIERROR error =
        mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    if (error)
        return error;
    WindowState state;
    // If the window's entry went away during the open, no one would own the new device, so it is
    // closed here.
    if (!StateOf(window, &state)) {
        mciSendCommandA(open.wDeviceID, MCI_CLOSE, 0, 0);
        return MCIERR_DEVICE_NOT_READY;
    }
    state.device = open.wDeviceID;
    Update(window, state);
    MCI_DGV_WINDOW_PARMSA picture{};
    picture.hWnd = window;
    // The result isn't checked: a device that shows no picture still counts as opened.
    mciSendCommandA(state.device, MCI_WINDOW, MCI_DGV_WINDOW_HWND, reinterpret_cast<DWORD_PTR>(&picture));
    return 0;
}

LRESULT CALLBACK MciWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A snapshot from the start of the message. Open, CloseDevice and CheckMode read the state
    // afresh, so it may be out of date after they run.
    WindowState state;
    const bool known = StateOf(window, &state);
    switch (message) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        std::lock_guard<std::mutex> guard(g_lock);
        // The only place that adds an entry. The MCIWNDF flags arrive in the window style;
        // messages before this one find no state.
        States()[window].style = create ? static_cast<DWORD>(create->style) : 0;
        if (create && (create->style & MCIWNDF_NOTIFYMODE))
            SetTimer(window, kModeTimer, kModeTimerMilliseconds, nullptr);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(window, kModeTimer);
        // Has to come before the erase, because CloseDevice finds the device through the window's
        // entry.
        CloseDevice(window);
        {
            std::lock_guard<std::mutex> guard(g_lock);
            States().erase(window);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kModeTimer) {
            CheckMode(window);
            return 0;
        }
        break;
    // Arrives when a play started with MCI_NOTIFY ends, since MCIWNDM_PLAYTO names this window as
    // the callback.
    case MM_MCINOTIFY:
        CheckMode(window);
        return 0;
    case MCIWNDM_OPENA: {
        const LRESULT result = Open(window, reinterpret_cast<LPCSTR>(lParam));
        // Checked after a failure too, because Open has already closed the previous device.
        CheckMode(window);
        return result;
    }
    case MCIWNDM_SETTIMEFORMATA: {
        if (!known || !state.device)
            return MCIERR_DEVICE_NOT_READY;
        const auto* name = reinterpret_cast<LPCSTR>(lParam);
        if (!name || strcasecmp(name, "ms") != 0)
            return MCIERR_UNSUPPORTED_FUNCTION;
        MCI_SET_PARMS set{};
        set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
        return mciSendCommandA(state.device, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
    }
    case MCIWNDM_GETMODEA: {
        const DWORD mode = known ? ModeOf(state.device) : MCI_MODE_NOT_READY;
        // wParam is the buffer size in characters, terminator included. strncpy leaves a cut text
        // unterminated, so the last place is set by hand: with 5, "playing" becomes "play".
        if (auto* text = reinterpret_cast<LPSTR>(lParam); text && wParam > 0) {
            std::strncpy(text, ModeName(mode), wParam - 1);
            text[wParam - 1] = 0;
        }
        return mode;
    }
    // Gives an end but no start, so play runs from the current position to lParam.
    case MCIWNDM_PLAYTO: {
        if (!known || !state.device)
            return MCIERR_DEVICE_NOT_READY;
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<DWORD_PTR>(window);
        play.dwTo = static_cast<DWORD>(lParam);
        const LRESULT result =
            mciSendCommandA(state.device, MCI_PLAY, MCI_TO | MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
        CheckMode(window);
        return result;
    }
    case MCIWNDM_GET_SOURCE: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!known || !state.device || !rect)
            return MCIERR_DEVICE_NOT_READY;
        MCI_DGV_RECT_PARMS where{};
        const MCIERROR error =
            mciSendCommandA(state.device, MCI_WHERE, MCI_DGV_WHERE_SOURCE, reinterpret_cast<DWORD_PTR>(&where));
        if (!error)
            *rect = RECT{where.rc.left, where.rc.top, where.rc.left + where.rc.right, where.rc.top + where.rc.bottom};
        return error;
    }
    case MCIWNDM_PUT_DEST: {
        const auto* rect = reinterpret_cast<const RECT*>(lParam);
        if (!known || !state.device || !rect)
            return MCIERR_DEVICE_NOT_READY;
        MCI_DGV_RECT_PARMS put{};
        // The reverse of MCIWNDM_GET_SOURCE: the caller's edges become the width and height that
        // MCI expects.
        put.rc = RECT{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
        return mciSendCommandA(state.device, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT,
                               reinterpret_cast<DWORD_PTR>(&put));
    }
    case MCI_SEEK: {
        if (!known || !state.device)
            return MCIERR_DEVICE_NOT_READY;
        MCI_SEEK_PARMS seek{};
        seek.dwTo = static_cast<DWORD>(lParam);
        const LRESULT result = mciSendCommandA(state.device, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek));
        CheckMode(window);
        return result;
    }
    case MCI_PAUSE:
    case MCI_STOP: {
        if (!known || !state.device)
            return MCIERR_DEVICE_NOT_READY;
        // These window messages share their numbers with the MCI commands, so the message is
        // passed on as the command itself.
        const LRESULT result = mciSendCommandA(state.device, message, 0, 0);
        CheckMode(window);
        return result;
    }
    case MCI_CLOSE:
        // Closing with nothing open counts as success.
        if (!known || !state.device)
            return 0;
        CloseDevice(window);
        CheckMode(window);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

BOOL MCIWndRegisterClass()
{
    // The initialiser of a static runs once, even with several threads calling, and its result is
    // kept: later calls don't register again, and a failure isn't retried.
    static const BOOL registered = [] {
        WNDCLASSA wc{};
        wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
        wc.lpfnWndProc = MciWndProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = MCIWND_WINDOW_CLASSA;
        return RegisterClassA(&wc) != 0 ? TRUE : FALSE;
    }();
    return registered;
}
