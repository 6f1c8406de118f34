#pragma once
// What the sdl back end asks of Xlib when SDL talks to an X server.
//
// A request naming a window that went meanwhile fails with BadWindow, and
// Xlib's default error handler ends the process for it: SDL wakes its event
// wait by sending an event to one of its windows, which may be going, and it
// asks where a window's parent lies, which is the window manager's frame
// that the manager may destroy at any time. While the filter is installed,
// BadWindow errors about any window but those the back end holds (noted as
// made and not yet as gone) are dropped, and every other error goes on to
// the handler that was installed before. Errors are handled on whichever
// thread reads them, so every call here may come from any thread.

struct SDL_Window;
struct SDL_SysWMmsg;
struct _XDisplay;

namespace display::detail {

// Installs the filter once; install it before SDL's video starts, so that
// SDL's own handler (which it restores on quitting) hands errors on to it.
// The connection-lost handler below is installed with it.
void InstallXErrorFilter();
// Puts the handlers found at installation back, unless others were set since.
void RemoveXErrorFilter();

// The X server going away (it ended, the session closed) is a fatal I/O
// error of every connection, which Xlib reports on whichever thread next
// uses one and then ends the process with exit(), static destructors
// running under the program's threads. Instead the first such error
// reports the loss once (ReportDisplayLost, Display.cpp) and the thread
// that met it never comes back from Xlib: a thread of the back end's own
// (NoteDisplayThread) parks for good, holding none of the back end's locks,
// and the program ends in order on its own thread, leaving those threads
// detached. The back end keeps the program's other threads away from the
// X server, so no other thread meets it; one that did would end the
// process at once with the report and status 1, never with exit().
void NoteDisplayThread();
// Whether a connection to the X server was lost.
bool XConnectionLost();
// Tells the program once (Display.h's lost handler), on the thread that
// found out; Display.cpp has it. Safe to call from an Xlib error handler.
void ReportDisplayLost(const char* reason);
// The X window (XID) behind an SDL window; 0 when SDL does not use X.
unsigned long XWindowOf(SDL_Window* window);
// The X connection behind an SDL window; null when SDL does not use X.
_XDisplay* XDisplayOf(SDL_Window* window);
// Rings the keyboard bell of the X server at its own volume (the desktop's
// beep, which the server plays or hands on to whoever rings it).
void RingXBell(_XDisplay* display);
// The file descriptor of the X connection behind an SDL window, which
// becomes readable when the server sends something; -1 when SDL does not
// use X.
int XConnectionFdOf(SDL_Window* window);
// The X window of a native window the back end made, and the same going:
// errors about it are dropped from then on.
void NoteXWindowMade(unsigned long window);
void NoteXWindowGone(unsigned long window);
// Every error of a connection of the back end's own (whose requests name
// other clients' windows, which may go at any time) is dropped while it is
// noted; the connection is forgotten before it closes.
void NoteQuietConnection(_XDisplay* display, bool quiet);
// The pointer's position on the screen of `window`, asked of the X server:
// SDL's own global mouse state is a cache that goes stale while another
// program's drag holds the pointer. False when SDL does not use X.
bool QueryXPointer(SDL_Window* window, int& x, int& y);
// Where on the screen an X pointer event (a press, a release, a motion, the
// pointer entering or leaving a window) happened, from the system event
// SDL hands on just before the events it makes of the same X event. The
// position is the event's own, not the pointer's now, which may have moved
// on before the event is read. False for any other event.
bool XPointerEventAt(const SDL_SysWMmsg& message, int& x, int& y);
// When, on the X server's clock (milliseconds), a press or release of a
// pointer button happened, from the same system event. False for any other
// event.
bool XButtonEventTime(const SDL_SysWMmsg& message, unsigned long& time);
// Whether the keyboard focus of `window`'s screen is on no client's window
// (None, PointerRoot or the root window: the focused window went and no
// window manager handed the focus on). Taking it then takes it from nobody.
// False when SDL does not use X.
bool XFocusIsNobodys(SDL_Window* window);

} // namespace display::detail
