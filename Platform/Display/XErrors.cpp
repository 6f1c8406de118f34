// The X error filter of XErrors.h: the windows the back end holds, the
// handler that consults them, and the handler of a lost connection.

#include "Platform/Display/XErrors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

namespace display::detail {

namespace {

// Guards the two sets, the saved handlers and g_installed. It is not recursive, so nothing here
// may call IsLive, IsQuiet or a foreign handler while holding it.
std::mutex g_lock;
std::set<unsigned long> g_live;
XErrorHandler g_previous = nullptr;
XIOErrorHandler g_previousIo = nullptr;
bool g_installed = false;
std::set<Display*> g_quiet;
// Goes from false to true once and is never cleared.
std::atomic<bool> g_lost{false};
thread_local bool t_displayThread = false;

bool IsLive(unsigned long window)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_live.count(window) != 0;
}

bool IsQuiet(Display* display)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_quiet.count(display) != 0;
}

int FilterErrors(Display* display, XErrorEvent* error)
{
    // Window 0 is never in g_live, so a BadWindow naming it is dropped too.
    if ((error->error_code == BadWindow && !IsLive(error->resourceid)) || IsQuiet(display))
        return 0;
    XErrorHandler previous = nullptr;
    {
        // The handler is copied out under the lock but called after its release, since a handler
        // that came back into this file would otherwise block on g_lock.
        std::lock_guard<std::mutex> guard(g_lock);
        previous = g_previous;
    }
    return previous ? previous(display, error) : 0;
}

// Xlib calls this with the display unlocked and ends the process when it
// returns, so it never returns.
int ConnectionLost(Display* display)
{
    // The exchange lets only the first thread through to report; later ones go straight on to
    // parking or ending.
    if (!g_lost.exchange(true)) {
        char reason[256];
        // DisplayString reads a field of the connection and sends nothing, so it works on a dead
        // one. A null or empty name is shown as "?", and snprintf cuts a reason longer than the
        // buffer.
        const char* name = display ? DisplayString(display) : nullptr;
        std::snprintf(reason, sizeof reason, "the connection to the X server \"%s\" was lost",
                      name && *name ? name : "?");
        ReportDisplayLost(reason);
    }
    if (t_displayThread) {
        // Woken only by signals, which the console layer's own thread takes.
        for (;;)
            pause();
    }
    // Written straight to the descriptor, since _exit flushes no stdio buffers; the 1 taken off
    // leaves out the terminating null.
    static constexpr char kElsewhere[] = "display: the X server went away under a thread outside the display\n";
    (void)!write(STDERR_FILENO, kElsewhere, sizeof kElsewhere - 1);
    _exit(1);
}

} // namespace

void InstallXErrorFilter()
{
    std::lock_guard<std::mutex> guard(g_lock);
    // A second save would put FilterErrors itself into g_previous, and it would then call itself
    // without end.
    if (g_installed)
        return;
    // The lock is held across the swap, so an error met by another thread meanwhile waits in
    // FilterErrors until g_previous is set.
    g_previous = XSetErrorHandler(FilterErrors);
    g_previousIo = XSetIOErrorHandler(ConnectionLost);
    g_installed = true;
}

void RemoveXErrorFilter()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_installed)
        return;
    // Once the server went, parked threads may still be inside Xlib: the
    // handlers stay.
    if (g_lost)
        return;
    // A handler set since may hand errors on to this one: it stays then.
    XErrorHandler current = XSetErrorHandler(g_previous);
    // The setter is what tells the current handler, so each one is swapped out first and put back
    // if it turns out to be someone else's.
    XIOErrorHandler currentIo = XSetIOErrorHandler(g_previousIo);
    if (currentIo != ConnectionLost)
        XSetIOErrorHandler(currentIo);
    if (current == FilterErrors) {
        g_installed = false;
        return;
    }
    // g_installed stays true on this path, so a later InstallXErrorFilter does not save a handler
    // that may lead back here.
    XSetErrorHandler(current);
}

// The mark is thread-local: a thread has to set its own, before its first call that can meet a
// lost connection.
void NoteDisplayThread() { t_displayThread = true; }

bool XConnectionLost() { return g_lost; }

unsigned long XWindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL fills the structure only if it carries a version it knows, so that goes in first;
    // subsystem is read only after the call succeeded.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

Display* XDisplayOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return info.info.x11.display;
}

void RingXBell(Display* display)
{
    if (!display)
        return;
    XBell(display, 0);
    // Xlib only buffers the request; without the flush the bell would wait for some later call to
    // send it.
    XFlush(display);
}

int XConnectionFdOf(SDL_Window* window)
{
    Display* display = XDisplayOf(window);
    return display ? ConnectionNumber(display) : -1;
}

bool QueryXPointer(SDL_Window* window, int& x, int& y)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // A round trip to the server. It answers False when the pointer is on another screen than the
    // window, and x and y then keep their values.
    if (!XQueryPointer(display, info.info.x11.window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return false;
    x = rootX;
    y = rootY;
    return true;
}

bool XPointerEventAt(const SDL_SysWMmsg& message, int& x, int& y)
{
    if (message.subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& event = message.msg.x11.event;
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease:
        // The _root fields count from the root window's corner, whichever window got the event.
        x = event.xbutton.x_root;
        y = event.xbutton.y_root;
        return true;
    case MotionNotify:
        x = event.xmotion.x_root;
        y = event.xmotion.y_root;
        return true;
    case EnterNotify:
    case LeaveNotify:
        x = event.xcrossing.x_root;
        y = event.xcrossing.y_root;
        return true;
    default:
        return false;
    }
}

bool XButtonEventTime(const SDL_SysWMmsg& message, unsigned long& time)
{
    if (message.subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& event = message.msg.x11.event;
    if (event.type != ButtonPress && event.type != ButtonRelease)
        return false;
    time = event.xbutton.time;
    return true;
}

bool XFocusIsNobodys(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == None || focus == PointerRoot || focus == DefaultRootWindow(display);
}

void NoteQuietConnection(Display* display, bool quiet)
{
    // The pointer serves only as a key and is never followed.
    std::lock_guard<std::mutex> guard(g_lock);
    if (quiet)
        g_quiet.insert(display);
    else
        g_quiet.erase(display);
}

void NoteXWindowMade(unsigned long window)
{
    // XWindowOf gives 0 when there is no X window, so its answer can be passed on as it is.
    if (!window)
        return;
    std::lock_guard<std::mutex> guard(g_lock);
    g_live.insert(window);
}

void NoteXWindowGone(unsigned long window)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_live.erase(window);
}

} // namespace display::detail
