#pragma once
// A virtual X server (Xvfb) of the test's own, and what a window manager or
// any other client sees of the windows on it: the top-level windows with
// their titles, places and hints, their pixels, the focus, the pointer and
// the clipboard's owner; and what such a client can do to them (move, size,
// focus, ask to close). Xlib stays inside XServer.cpp.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Display/testing/ScopedEnvironment.h"

namespace display_test {

using XId = unsigned long;

struct XWindowInfo {
    XId id = 0;
    std::string title;
    long x = 0; // on the screen
    long y = 0;
    long width = 0;
    long height = 0;
    bool viewable = false;
    bool overrideRedirect = false;
    std::optional<unsigned long> decorations; // _MOTIF_WM_HINTS, when set
    std::string windowType;                   // _NET_WM_WINDOW_TYPE's name
    XId transientFor = 0;
};

class XServer {
public:
    // Starts Xvfb with one screen of the given size; null with the reason
    // in `why` when none can start.
    static std::unique_ptr<XServer> Start(int width, int height, std::string* why);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& Name() const { return m_name; }
    // Points the program's display at this server through the sdl back end
    // for as long as `environment` lives: SDL on X11 drawing in software,
    // as the server has no graphics card for GLX or a GL window surface.
    void ChooseSdlHere(ScopedEnvironment& environment) const;

    std::vector<XWindowInfo> TopLevelWindows();
    std::optional<XWindowInfo> FindByTitle(const std::string& title);
    // 0x00RRGGBB of a pixel of a window, in its own coordinates.
    std::optional<uint32_t> Pixel(XId window, int x, int y);
    // Every pixel of a window as the server holds it (0x00RRGGBB, rows top
    // down), read at once; false when the window cannot be read.
    bool Grab(XId window, std::vector<uint32_t>* pixels, int* width, int* height);
    // The root window: grabbed, the whole screen as it shows.
    XId Root();
    void Move(XId window, int x, int y);
    void Resize(XId window, int width, int height);
    void Focus(XId window);
    XId FocusedWindow();
    // WM_DELETE_WINDOW, as a window manager sends it for the close box.
    void RequestClose(XId window);
    // Sets _NET_WM_STATE to these atoms, as a window manager does when it
    // maximizes or minimizes a window ("_NET_WM_STATE_MAXIMIZED_VERT", ...).
    void SetWindowState(XId window, const std::vector<std::string>& states);
    bool PointerAt(long* x, long* y);
    // The pointer moved and its buttons pressed as a real pointing device
    // does (the XTEST extension): the server puts them through its grabs
    // and reports them as it reports a hand's.
    void FakeMove(int x, int y);
    void FakeButton(unsigned button, bool down);
    // The pointer put somewhere by a program (XWarpPointer), as a remote
    // desktop or a keyboard's pointer tool moves it: the server reports the
    // motion to the windows, with no device's raw motion.
    void WarpPointer(int x, int y);

    // A window manager's hold on the presses in a window, as a busy one
    // holds them: each press freezes the pointer (a synchronous button grab
    // of a connection of its own) for `hold`, then goes on to the window;
    // what the pointer does meanwhile waits in the server. Until it goes.
    class PressHold {
    public:
        virtual ~PressHold() = default;
        // The presses it held so far.
        virtual int Held() const = 0;
    };
    std::unique_ptr<PressHold> HoldPresses(XId window, std::chrono::milliseconds hold);
    // Hears the keyboard bell as any client of the server does (the XKB
    // extension's bell notices), from the moment it is made.
    class BellEar {
    public:
        virtual ~BellEar() = default;
        // The bells rung so far; false when the server cannot tell of them.
        virtual bool Heard(int* rung) = 0;
    };
    std::unique_ptr<BellEar> ListenForBells();
    // The work area a window manager announces on the root window
    // (_NET_WORKAREA of the first desktop: left, top, width, height); empty
    // while none is announced.
    std::vector<long> WorkArea();
    bool ClipboardOwned();
    // The window that owns the CLIPBOARD selection, 0 for none.
    XId ClipboardOwner();
    // The CLIPBOARD selection converted to `target` ("TARGETS", "image/png",
    // ...) as another program asks for it, INCR transfers included: the
    // bytes and the type's name (for "TARGETS" the names of the atoms, one
    // a line). False when the owner refuses or nothing comes in time; the
    // owner must answer on a thread of its own.
    bool ReadSelection(const std::string& target, std::vector<uint8_t>* bytes, std::string* type);
    // Another program takes the CLIPBOARD selection.
    void TakeClipboard();
    // Drags files onto `target` (a top-level window) as a file manager does
    // by the X drag-and-drop protocol: the pointer moves to the screen point
    // (x, y), a source window of this client offers "text/uri-list" (file
    // URIs, percent-encoded) through XdndEnter and XdndPosition, drops when
    // the target accepts and answers its selection request. `pump` runs the
    // program between the steps. True once the target reports the drop
    // finished; false when it never accepts or finishes.
    bool DragFiles(XId target, long x, long y, const std::vector<std::string>& paths,
                   const std::function<void()>& pump);

    struct Connection;

private:
    XServer() = default;
    // The window selections are read with.
    unsigned long ReaderWindow();
    int m_pid = -1;
    std::string m_name;
    std::unique_ptr<Connection> m_x;
};

} // namespace display_test
