/*
 * Keeps the process's one running back end and switches between the headless and the SDL one.
 * Start and Stop both go through StopLocked under the state's lock, and tell the window system
 * which host to call. Snapshots of the desktop use a separate screen lock, held from composing
 * until the pixels are read or written, while injected input goes straight to the window system.
 * Loss of the display is kept in atomics, outside both locks.
 */
#include "Platform/Display/Display.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Display/Backends.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/XErrors.h"
#include "Platform/Win/Gdi/RectRegion.h"
#include "Platform/Win/Kernel/System.h"

namespace display {

namespace {

constexpr LONG kScreenWidth = 1024;
constexpr LONG kScreenHeight = 768;

struct DisplayState {
    std::mutex lock; // guards the back ends
    bool running = false;
    Backend current = Backend::Headless;
    detail::HeadlessBackend headless;
    std::unique_ptr<detail::SdlBackend> sdl;
    // A back end whose server went away, kept as it is (see StopLocked).
    std::unique_ptr<detail::SdlBackend> sdlOfLostServer;
    detail::Screen screen;
};

DisplayState& State()
{
    static auto* state = new DisplayState; // the sdl thread may outlive static destruction at exit
    return *state;
}

std::atomic<LostHandler> g_lostHandler{nullptr};
std::atomic<bool> g_lost{false};

const char* Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The caller holds state.lock. With no back end running this does nothing, so Start can call it
// the first time and Stop can be repeated.
void StopLocked(DisplayState& state)
{
    if (!state.running)
        return;
    // Unhooked first, so the back end is no longer the window system's host when it is stopped and
    // perhaps destroyed.
    win::user::SetDesktopHost(nullptr);
    if (state.sdl) {
        const bool ended = state.sdl->Stop();
        // Its native windows cannot be closed on a server that is gone or
        // does not answer, and its threads may be parked inside it: it is
        // left as it is.
        if (g_lost || !ended)
            state.sdlOfLostServer = std::move(state.sdl);
        else
            state.sdl.reset();
    }
    state.running = false;
}

} // namespace

void detail::ReportDisplayLost(const char* reason)
{
    // Set before the handler runs: a Stop() that follows from it must already see the loss, and
    // keep the back end instead of destroying it.
    g_lost = true;
    if (LostHandler handler = g_lostHandler.load()) {
        handler(reason);
        return;
    }
    std::fprintf(stderr, "display: %s\n", reason);
    std::fflush(stderr);
    // _exit runs no static destructors or atexit handlers and flushes no stdio, hence the fflush
    // above.
    _exit(1);
}

void SetLostHandler(LostHandler handler) { g_lostHandler = handler; }

bool Lost() { return g_lost; }

unsigned long HeadlessBeeps() { return State().headless.beeps; }

const char* BackendName(Backend backend) { return backend == Backend::Sdl ? "sdl" : "headless"; }

Backend ChooseBackend()
{
    if (const char* forced = Environment("KESTRELON_DISPLAY")) {
        if (std::strcmp(forced, "sdl") == 0)
            return Backend::Sdl;
        if (std::strcmp(forced, "headless") == 0)
            return Backend::Headless;
    }
    // An unknown value, say "x11", matches neither name and ends up here as if the variable were
    // unset. Environment treats an empty variable as unset too.
    return Environment("DISPLAY") || Environment("WAYLAND_DISPLAY") ? Backend::Sdl : Backend::Headless;
}

bool Start(Backend backend)
{
    DisplayState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // The old back end goes first, so when SDL then fails to start, nothing runs and IsRunning()
    // is false.
    StopLocked(state);
    if (backend == Backend::Sdl) {
        auto sdl = std::make_unique<detail::SdlBackend>();
        if (!sdl->Start())
            return false;
        state.sdl = std::move(sdl);
        win::user::SetDesktopHost(state.sdl.get());
    } else {
        win::user::SetScreenSize(kScreenWidth, kScreenHeight);
        win::user::SetDesktopHost(&state.headless);
    }
    state.current = backend;
    state.running = true;
    return true;
}

std::optional<Backend> StartChosen()
{
    Backend chosen = ChooseBackend();
    if (Start(chosen))
        return chosen;
    const char* forced = Environment("KESTRELON_DISPLAY");
    // Only the exact value "sdl" rules out the fallback: with DISPLAY set and
    // KESTRELON_DISPLAY=x11, SDL was a guess and headless is tried.
    if (chosen == Backend::Sdl && !(forced && std::strcmp(forced, "sdl") == 0)) {
        OutputDebugStringA("display: no display server answered; running headless\n");
        if (Start(Backend::Headless))
            return Backend::Headless;
    }
    return std::nullopt;
}

void Stop()
{
    DisplayState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    StopLocked(state);
}

bool IsRunning()
{
    DisplayState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.running;
}

Backend CurrentBackend()
{
    DisplayState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // Keeps its last value after a stop, and is Headless before the first start; IsRunning() tells
    // whether it is live.
    return state.current;
}

SIZE DesktopSize() { return win::user::GetScreenSize(); }

COLORREF DesktopPixel(LONG x, LONG y)
{
    detail::Screen& screen = State().screen;
    std::lock_guard<std::mutex> guard(screen.lock);
    screen.desktop.Compose();
    return win::ColorFromPixel(screen.desktop.PixelAt(x, y));
}

bool SaveDesktopPng(const std::string& path)
{
    detail::Screen& screen = State().screen;
    std::lock_guard<std::mutex> guard(screen.lock);
    screen.desktop.Compose();
    const Desktop& desktop = screen.desktop;
    return WritePng(path, desktop.Pixels().data(), desktop.Width(), desktop.Height(),
                    static_cast<size_t>(desktop.Width()));
}

bool WindowPixels(HWND window, std::vector<DWORD>& pixels, LONG& width, LONG& height)
{
    std::shared_ptr<win::Surface> surface;
    RECT rect{};
    if (!win::user::WindowSurface(window, &surface, &rect))
        return false;
    pixels.clear();
    std::lock_guard<std::mutex> guard(surface->Mutex());
    // The rectangle is the window's part of its surface. On a 100 x 80 surface, {10, 10, 120, 60}
    // is cut to {10, 10, 100, 60}, giving 90 x 50 pixels.
    RECT part = win::detail::IntersectRects(rect, RECT{0, 0, surface->Width(), surface->Height()});
    width = part.right - part.left;
    height = part.bottom - part.top;
    pixels.reserve(static_cast<size_t>(std::max<LONG>(width, 0)) * static_cast<size_t>(std::max<LONG>(height, 0)));
    for (LONG y = part.top; y < part.bottom; ++y)
        pixels.insert(pixels.end(), surface->Row(y) + part.left, surface->Row(y) + part.right);
    return true;
}

bool SaveWindowPng(HWND window, const std::string& path)
{
    std::vector<DWORD> pixels;
    LONG width = 0;
    LONG height = 0;
    // WindowPixels has copied the pixels and let go of the surface's lock, so encoding does not
    // hold up drawing. An empty part fails in WritePng, which refuses a zero width or height.
    return WindowPixels(window, pixels, width, height) &&
           WritePng(path, pixels.data(), width, height, static_cast<size_t>(width));
}

void MoveMouse(POINT at) { win::user::InjectMouseMove(at); }

void PressMouse(Button button, POINT at) { win::user::InjectMouseButton(button, true, at); }

void ReleaseMouse(Button button, POINT at) { win::user::InjectMouseButton(button, false, at); }

void Click(Button button, POINT at)
{
    PressMouse(button, at);
    ReleaseMouse(button, at);
}

void Wheel(POINT at, int delta) { win::user::InjectMouseWheel(at, delta); }

void PressKey(UINT virtualKey) { win::user::InjectKey(virtualKey, true); }

void ReleaseKey(UINT virtualKey) { win::user::InjectKey(virtualKey, false); }

void TypeKey(UINT virtualKey)
{
    PressKey(virtualKey);
    ReleaseKey(virtualKey);
}

} // namespace display
