#pragma once
// Pacing of scripted user steps on a real display.
//
// On an X server the focus passes from one native window to the next in two
// events, and the server may deliver the loss before the gain: between them
// the program has no active window. A scripted step that acts on "the active
// window" waits those few ticks out, as a user's next click would come after
// the new window took the focus, instead of acting on nothing.

#include "Platform/Win/User/User.h"

#include "Platform/Display/Display.h"

namespace display_test {

// The window a scripted step acts on: the active window, or, where that is
// disabled by a modal window it owns (the window system's focus may still
// be on its way to that one), the modal window on top of it.
inline HWND ActiveModalWindow()
{
    HWND window = GetActiveWindow();
    for (int depth = 0; window && !IsWindowEnabled(window) && depth < 16; ++depth) {
        HWND popup = GetWindow(window, GW_ENABLEDPOPUP);
        if (!popup || popup == window)
            break;
        window = popup;
    }
    return window;
}

class StepPacer {
public:
    // Ticks a step may wait for the program to have an active window again.
    static constexpr int kMaxWaitTicks = 200;

    // True when the step due at this tick should run now; false while, on a
    // native display, the focus is passing between the program's windows.
    bool ReadyForStep()
    {
        if (display::CurrentBackend() == display::Backend::Headless || GetActiveWindow() || ++m_waited > kMaxWaitTicks) {
            m_waited = 0;
            return true;
        }
        return false;
    }

private:
    int m_waited = 0;
};

} // namespace display_test
