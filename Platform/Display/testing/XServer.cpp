/*
 * Runs an Xvfb process for a test and acts on it as a separate X client: it lists windows, reads
 * pixels, fakes input, reads the clipboard and plays the source of a file drag. Start forks the
 * server, learns its display number through a pipe and opens the connection in m_x that most
 * methods share. Holding presses and listening for bells open connections of their own by the
 * display's name. Xlib's error handler belongs to the whole process, so Start installs one and the
 * destructor puts the former one back.
 */
#include "Platform/Display/testing/XServer.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace display_test {

// The shared connection with the atoms Start looks up once. An atom's number holds only on the
// server that gave it, so the atoms live beside their display.
struct XServer::Connection {
    Display* display = nullptr;
    Atom netWmName = 0;
    Atom utf8 = 0;
    Atom motifHints = 0;
    Atom windowType = 0;
    Atom protocols = 0;
    Atom deleteWindow = 0;
    Atom clipboard = 0;
    // The window selections are read with, made on first use.
    Window reader = 0;
};

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);

// Windows come and go while this client looks at them: its errors are
// expected and ignored. SDL's own connection keeps the handler it had.
Display* g_observer = nullptr;
XErrorHandler g_previousHandler = nullptr;

// Sees the errors of every connection in the process: those of the observer are dropped, the
// others go on to the handler found at Start. Calls that fail on a vanished window therefore just
// return their failure value.
int IgnoreObserverErrors(Display* display, XErrorEvent* error)
{
    if (display == g_observer || !g_previousHandler)
        return 0;
    return g_previousHandler(display, error);
}

// A property's 32-bit items (longs in Xlib), empty when unset.
std::vector<unsigned long> Longs(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // Reads at most 64 items. A property of another type or format leaves the list empty, yet may
    // still come with a buffer, which is why the buffer is freed outside this branch.
    if (XGetWindowProperty(display, window, property, 0, 64, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        // Xlib hands over 32-bit items as an array of long, eight bytes each on 64-bit Linux, so a
        // cast to a 32-bit type would read wrong values.
        auto* items = reinterpret_cast<unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME when that is unset or empty.
// The length 1024 counts units of four bytes, so up to 4096 bytes of a title are read.
std::string Title(XServer::Connection& x, Window window)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(x.display, window, x.netWmName, 0, 1024, False, x.utf8, &actualType, &format, &count,
                           &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data)
        XFree(data);
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(x.display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

} // namespace

std::unique_ptr<XServer> XServer::Start(int width, int height, std::string* why)
{
    int fds[2];
    if (pipe(fds) != 0) {
        *why = "no pipe";
        return nullptr;
    }
    // Xvfb picks a free display itself and writes its number when it is
    // ready; it ends with this process, however that ends.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // A descriptor made by pipe stays open across exec, so Xvfb can be given its number as text
    // and write to it.
    const std::string fd = std::to_string(fds[1]);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended between the fork and the prctl, no death signal would come any more.
        // The changed parent id shows that case.
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and buffered output copied
        // from the test process, and the pipe closes with the child, so the parent stops waiting.
        _exit(127);
    }
    // The parent gives up its own write end; otherwise read would see no end of file when Xvfb
    // dies early, and the loop below would run to its limit.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        *why = "cannot start Xvfb";
        return nullptr;
    }
    // From here the object owns the process: each early return below destroys it, and its
    // destructor ends and reaps Xvfb.
    std::unique_ptr<XServer> server(new XServer);
    server->m_pid = pid;
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    // Waits in slices of 100 ms so that the deadline is looked at. The number may arrive in
    // pieces, and only the newline shows it is complete.
    while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd wait{fds[0], POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0)
            continue;
        char buffer[16];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        *why = "Xvfb did not start (package xvfb)";
        return nullptr;
    }
    // The line "99" gives the display name ":99".
    server->m_name = ":" + number.substr(0, number.find('\n'));
    auto x = std::make_unique<Connection>();
    x->display = XOpenDisplay(server->m_name.c_str());
    if (!x->display) {
        *why = "Xvfb does not answer on " + server->m_name;
        return nullptr;
    }
    g_observer = x->display;
    g_previousHandler = XSetErrorHandler(IgnoreObserverErrors);
    x->netWmName = XInternAtom(x->display, "_NET_WM_NAME", False);
    x->utf8 = XInternAtom(x->display, "UTF8_STRING", False);
    // Made now, as a window manager would: clients give their decoration
    // wishes in it only when it exists.
    x->motifHints = XInternAtom(x->display, "_MOTIF_WM_HINTS", False);
    x->windowType = XInternAtom(x->display, "_NET_WM_WINDOW_TYPE", False);
    x->protocols = XInternAtom(x->display, "WM_PROTOCOLS", False);
    x->deleteWindow = XInternAtom(x->display, "WM_DELETE_WINDOW", False);
    x->clipboard = XInternAtom(x->display, "CLIPBOARD", False);
    XSync(x->display, False);
    server->m_x = std::move(x);
    return server;
}

XServer::~XServer()
{
    if (m_x && m_x->display) {
        // The connection closes before the server is ended, because by default Xlib exits the
        // whole process when it finds a connection broken.
        XSetErrorHandler(g_previousHandler);
        g_observer = nullptr;
        XCloseDisplay(m_x->display);
    }
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Waits until the server is really gone and reaps it, so no zombie process stays behind.
        waitpid(m_pid, nullptr, 0);
    }
}

std::vector<XWindowInfo> XServer::TopLevelWindows()
{
    Display* display = m_x->display;
    XSync(display, False);
    Window root = DefaultRootWindow(display);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<XWindowInfo> out;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return out;
    // XQueryTree lists the root's children in stacking order, lowest first, and the result keeps
    // that order.
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // A window may have been destroyed since the query; it is left out.
        if (!XGetWindowAttributes(display, children[i], &attributes))
            continue;
        XWindowInfo info;
        info.id = children[i];
        info.title = Title(*m_x, children[i]);
        Window child = 0;
        int x = 0;
        int y = 0;
        // The attributes give a position relative to the parent and outside the border.
        // Translating the window's own point 0,0 gives where its content starts on the screen.
        XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
        info.x = x;
        info.y = y;
        info.width = attributes.width;
        info.height = attributes.height;
        info.viewable = attributes.map_state == IsViewable;
        info.overrideRedirect = attributes.override_redirect;
        std::vector<unsigned long> motif = Longs(display, children[i], m_x->motifHints, m_x->motifHints);
        // Item 0 holds flags and item 2 the decorations, which count only when the flag of value 2
        // is set. Hints of 2, 0, 0 give decorations 0; hints of 1, 0, 0 leave the field at its
        // default.
        if (motif.size() >= 3 && (motif[0] & 2))
            info.decorations = motif[2];
        std::vector<unsigned long> type = Longs(display, children[i], m_x->windowType, XA_ATOM);
        if (!type.empty()) {
            // A window may list several types in order of preference; the first one is reported.
            char* name = XGetAtomName(display, type[0]);
            info.windowType = name ? name : "";
            if (name)
                XFree(name);
        }
        Window transient = 0;
        if (XGetTransientForHint(display, children[i], &transient))
            info.transientFor = transient;
        out.push_back(info);
    }
    if (children)
        XFree(children);
    return out;
}

std::optional<XWindowInfo> XServer::FindByTitle(const std::string& title)
{
    // Takes a fresh list at each call and needs the exact title. Of several windows with the same
    // title the lowest in the stacking order is returned.
    for (const XWindowInfo& info : TopLevelWindows())
        if (info.title == title)
            return info;
    return std::nullopt;
}

std::optional<uint32_t> XServer::Pixel(XId window, int x, int y)
{
    // A window that is not viewable, or a point outside it, makes the request fail; the error is
    // dropped by the handler, and the null image becomes an empty result.
    XImage* image = XGetImage(m_x->display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    // The screen was started 24 bits deep, so the mask keeps the colour and drops whatever stands
    // above it.
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

bool XServer::Grab(XId window, std::vector<uint32_t>* pixels, int* width, int* height)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_x->display, window, &attributes) || attributes.width <= 0 || attributes.height <= 0)
        return false;
    XImage* image = XGetImage(m_x->display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    // The outputs are touched only once the image is there, so a false return leaves them as they
    // were. Rows follow each other without padding: in a window 100 wide, the pixel at x 5, y 2 is
    // item 205.
    pixels->clear();
    pixels->reserve(static_cast<size_t>(attributes.width) * static_cast<size_t>(attributes.height));
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            pixels->push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

XId XServer::Root() { return DefaultRootWindow(m_x->display); }

void XServer::Move(XId window, int x, int y)
{
    XMoveWindow(m_x->display, window, x, y);
    XSync(m_x->display, False);
}

void XServer::Resize(XId window, int width, int height)
{
    XResizeWindow(m_x->display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(m_x->display, False);
}

void XServer::Focus(XId window)
{
    // Sets the focus directly, without asking a window manager. The server refuses a window that
    // is not viewable, and that error is dropped, so FocusedWindow tells whether it worked.
    // RevertToNone leaves no window focused once this one goes away.
    XSetInputFocus(m_x->display, window, RevertToNone, CurrentTime);
    XSync(m_x->display, False);
}

XId XServer::FocusedWindow()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_x->display, &focus, &revert);
    // Besides a window this may be 0 for no focus or 1 for the focus following the pointer.
    return focus;
}

void XServer::RequestClose(XId window)
{
    // Sends the message a window manager sends when the user clicks the close box. The client
    // decides what to do with it; the window is not destroyed here.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_x->protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(m_x->deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client has selected.
    XSendEvent(m_x->display, window, False, NoEventMask, &event);
    XSync(m_x->display, False);
}

void XServer::SetWindowState(XId window, const std::vector<std::string>& states)
{
    std::vector<Atom> atoms;
    for (const std::string& state : states)
        atoms.push_back(XInternAtom(m_x->display, state.c_str(), False));
    // Writes the state property itself, as a window manager does, and replaces the whole list, so
    // an empty list clears it. Format 32 expects items the size of long, which Atom is.
    XChangeProperty(m_x->display, window, XInternAtom(m_x->display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    XSync(m_x->display, False);
}

std::vector<long> XServer::WorkArea()
{
    const std::vector<unsigned long> values =
        Longs(m_x->display, DefaultRootWindow(m_x->display), XInternAtom(m_x->display, "_NET_WORKAREA", False),
              XA_CARDINAL);
    // The property holds four numbers per virtual desktop: x, y, width and height. Those of the
    // first desktop are returned, or nothing when no window manager has set them.
    if (values.size() < 4)
        return {};
    return std::vector<long>(values.begin(), values.begin() + 4);
}

bool XServer::PointerAt(long* x, long* y)
{
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    // Fails when the pointer is on another screen; the outputs are left alone then.
    if (!XQueryPointer(m_x->display, DefaultRootWindow(m_x->display), &root, &child, &rootX, &rootY, &winX, &winY,
                       &mask))
        return false;
    *x = rootX;
    *y = rootY;
    return true;
}

void XServer::FakeMove(int x, int y)
{
    // Enters the server as if a device had moved, through the XTest extension; -1 means the screen
    // the pointer is on.
    XTestFakeMotionEvent(m_x->display, -1, x, y, CurrentTime);
    XSync(m_x->display, False);
}

void XServer::WarpPointer(int x, int y)
{
    // Without a source window the move is unconditional, and the coordinates count from the root's
    // corner.
    XWarpPointer(m_x->display, None, DefaultRootWindow(m_x->display), 0, 0, 0, 0, x, y);
    XSync(m_x->display, False);
}

void XServer::FakeButton(unsigned button, bool down)
{
    // A click takes two calls, down and then up; without the second the server goes on treating
    // the button as pressed. Button 1 is the left one, 2 the middle and 3 the right.
    XTestFakeButtonEvent(m_x->display, button, down ? True : False, CurrentTime);
    XSync(m_x->display, False);
}

namespace {

// Delays button presses on a window by means of a second client. Its synchronous grab freezes the
// pointer at a press; the thread sleeps for the hold time and then has the press replayed to the
// window. Between the constructor and the join only the thread uses this connection, so it needs
// no lock. When the display cannot be opened no thread starts, and the count stays 0.
class HeldPresses final : public XServer::PressHold {
public:
    HeldPresses(const std::string& name, XId window, std::chrono::milliseconds hold) : m_hold(hold)
    {
        m_display = XOpenDisplay(name.c_str());
        if (!m_display)
            return;
        XGrabButton(m_display, AnyButton, AnyModifier, window, False, ButtonPressMask, GrabModeSync, GrabModeAsync,
                    None, None);
        // The round trip puts the grab in place before the constructor returns, so the very next
        // press is already held.
        XSync(m_display, False);
        m_thread = std::thread([this] { Run(); });
    }
    ~HeldPresses() override
    {
        // The flag goes first, then the join, then the close, since the thread uses the connection
        // until it ends. The destructor may wait out a hold in progress.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_display)
            XCloseDisplay(m_display);
    }
    int Held() const override { return m_held; }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd wait{ConnectionNumber(m_display), POLLIN, 0};
            // The limit of 20 ms lets the loop look at the stop flag. The result of poll is not
            // used, because Xlib may already have events in its own queue that the socket no
            // longer shows.
            poll(&wait, 1, 20);
            while (XPending(m_display)) {
                XEvent event{};
                XNextEvent(m_display, &event);
                if (event.type != ButtonPress)
                    continue;
                std::this_thread::sleep_for(m_hold);
                // Counted before the press is let go, so whoever sees the
                // press has already seen it counted.
                ++m_held;
                // Ends the freeze and has the server handle the press again, this time passing
                // over this grab, so the window gets it as an ordinary press.
                XAllowEvents(m_display, ReplayPointer, event.xbutton.time);
                XFlush(m_display);
            }
        }
    }

    std::chrono::milliseconds m_hold;
    Display* m_display = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_held{0};
};

} // namespace

std::unique_ptr<XServer::PressHold> XServer::HoldPresses(XId window, std::chrono::milliseconds hold)
{
    return std::make_unique<HeldPresses>(m_name, window, hold);
}

namespace {

// Counts bells through the XKB extension on a connection of its own. m_xkbEvent is the event
// number the extension was given, or -1 when the display, the extension or the selection of bell
// events failed; Heard then returns false and leaves the output alone.
class BellNotices final : public XServer::BellEar {
public:
    explicit BellNotices(const std::string& name)
    {
        m_display = XOpenDisplay(name.c_str());
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!m_display || !XkbQueryExtension(m_display, &opcode, &m_xkbEvent, &error, &major, &minor) ||
            !XkbSelectEvents(m_display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask))
            m_xkbEvent = -1;
        else
            XSync(m_display, False);
    }
    ~BellNotices() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool Heard(int* rung) override
    {
        if (m_xkbEvent < 0)
            return false;
        // The round trip brings in the notices of bells the server handled before it. The count
        // runs on over the calls: two bells, a call, one more bell and a call give 2 and then 3.
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event{};
            XNextEvent(m_display, &event);
            // XKB sends its various notices under one event number, so the kind must be checked as
            // well.
            if (event.type == m_xkbEvent && reinterpret_cast<XkbEvent*>(&event)->any.xkb_type == XkbBellNotify)
                ++m_rung;
        }
        *rung = m_rung;
        return true;
    }

private:
    Display* m_display = nullptr;
    int m_xkbEvent = -1;
    int m_rung = 0;
};

} // namespace

std::unique_ptr<XServer::BellEar> XServer::ListenForBells() { return std::make_unique<BellNotices>(m_name); }

bool XServer::ClipboardOwned() { return XGetSelectionOwner(m_x->display, m_x->clipboard) != 0; }

XId XServer::ClipboardOwner() { return XGetSelectionOwner(m_x->display, m_x->clipboard); }

namespace {

constexpr auto kSelectionWait = std::chrono::seconds(10);

// Waits for an event of `type` on `window` that `accept` takes.
template <typename Accept>
bool WaitForEvent(Display* display, Window window, int type, XEvent* event, Accept accept)
{
    // Matching events are taken off the queue even when `accept` refuses them, so a refused one is
    // gone; events of other types or windows stay queued. Returns false after ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + kSelectionWait;
    while (std::chrono::steady_clock::now() < deadline) {
        while (XCheckTypedWindowEvent(display, window, type, event))
            if (accept(*event))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The property's whole value, deleted as it is read.
bool TakeProperty(Display* display, Window window, Atom property, std::vector<uint8_t>* bytes, Atom* type,
                  int* format)
{
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0x7FFFFFFF, True, AnyPropertyType, type, format, &items,
                           &after, &data) != Success)
        return false;
    // Items of format 32 take a long each in memory, so three atoms are 24 bytes on 64-bit Linux,
    // while format 8 takes one byte an item. A missing property has format 0 and gives no bytes.
    const size_t unit = *format == 32 ? sizeof(long) : static_cast<size_t>(*format / 8);
    if (data)
        bytes->assign(data, data + items * unit);
    else
        bytes->clear();
    XFree(data);
    return true;
}

} // namespace

unsigned long XServer::ReaderWindow()
{
    if (!m_x->reader) {
        m_x->reader = XCreateSimpleWindow(m_x->display, DefaultRootWindow(m_x->display), 0, 0, 1, 1, 0, 0, 0);
        // Without this mask the server would send no PropertyNotify, and an incremental read would
        // wait in vain for its steps.
        XSelectInput(m_x->display, m_x->reader, PropertyChangeMask);
    }
    return m_x->reader;
}

bool XServer::ReadSelection(const std::string& target, std::vector<uint8_t>* bytes, std::string* type)
{
    Display* display = m_x->display;
    const Window window = ReaderWindow();
    const Atom wanted = XInternAtom(display, target.c_str(), False);
    const Atom property = XInternAtom(display, "KESTRELON_TEST_SELECTION", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    // Clears what an earlier read may have left, so that only the new answer can be found there.
    XDeleteProperty(display, window, property);
    // Asks the clipboard's owner to store its data in the property of the reader window. The owner
    // answers with SelectionNotify, naming no property when it refuses. This thread blocks while
    // waiting, so the owner must be able to answer from another thread or process.
    XConvertSelection(display, m_x->clipboard, wanted, property, window, CurrentTime);
    XFlush(display);
    XEvent event;
    if (!WaitForEvent(display, window, SelectionNotify, &event, [](const XEvent&) { return true; }) ||
        event.xselection.property == None)
        return false;
    Atom actual = 0;
    int format = 0;
    if (!TakeProperty(display, window, property, bytes, &actual, &format))
        return false;
    // The type INCR announces a value sent in steps. The bytes read so far are only a size hint
    // and are dropped, and deleting the property has already asked for the first step.
    if (actual == incr) {
        // Each deletion asks for the next step; an empty step ends it.
        bytes->clear();
        XFlush(display);
        while (true) {
            // Deleting the property raises a notice too, so only those that tell of a new value
            // count.
            if (!WaitForEvent(display, window, PropertyNotify, &event, [&](const XEvent& e) {
                    return e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
                }))
                return false;
            std::vector<uint8_t> step;
            Atom stepType = 0;
            if (!TakeProperty(display, window, property, &step, &stepType, &format))
                return false;
            XFlush(display);
            // A notice of the INCR property itself, read already.
            if (stepType == None)
                continue;
            actual = stepType;
            // The closing step is empty but has a type, unlike the missing property passed over
            // above. Steps of 4000, 4000, 100 and 0 bytes give 8100 bytes.
            if (step.empty())
                break;
            bytes->insert(bytes->end(), step.begin(), step.end());
        }
    }
    char* name = XGetAtomName(display, actual);
    *type = name ? name : "";
    XFree(name);
    // A list of atoms, such as the answer to TARGETS, is turned into names with a newline after
    // each, since the numbers mean something only on this server. Stepping by long matches the
    // layout TakeProperty stores.
    if (actual == XA_ATOM) {
        std::string names;
        const auto* atoms = reinterpret_cast<const long*>(bytes->data());
        for (size_t i = 0; i < bytes->size() / sizeof(long); ++i) {
            char* one = XGetAtomName(display, static_cast<Atom>(atoms[i]));
            names += std::string(one ? one : "") + "\n";
            XFree(one);
        }
        bytes->assign(names.begin(), names.end());
    }
    return true;
}

void XServer::TakeClipboard()
{
    // The reader window becomes the owner, and the server tells the former owner with a
    // SelectionClear event that it has lost the clipboard.
    XSetSelectionOwner(m_x->display, m_x->clipboard, ReaderWindow(), CurrentTime);
    XFlush(m_x->display);
}

namespace {

// A file URI of a path: every byte but the unreserved ones and '/' is
// percent-encoded.
std::string FileUri(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

} // namespace

bool XServer::DragFiles(XId target, long x, long y, const std::vector<std::string>& paths,
                        const std::function<void()>& pump)
{
    // Plays the source side of the XDND protocol: enter and position, a drop once the target
    // accepts, the file list when it is asked for, and then the wait for the finished message.
    // `pump` runs once a round, so a target living on this same thread can handle its events in
    // between. The result is true only when the target has reported that it finished.
    Display* display = m_x->display;
    const auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    const Atom aware = atom("XdndAware");
    const Atom selection = atom("XdndSelection");
    const Atom enter = atom("XdndEnter");
    const Atom position = atom("XdndPosition");
    const Atom status = atom("XdndStatus");
    const Atom drop = atom("XdndDrop");
    const Atom finished = atom("XdndFinished");
    const Atom leave = atom("XdndLeave");
    const Atom copy = atom("XdndActionCopy");
    const Atom uriList = atom("text/uri-list");
    // A target that takes drops states its protocol version in this property; without it the drag
    // ends before any window is made. The lower of that version and 5 is spoken.
    const std::vector<unsigned long> versions = Longs(display, target, aware, XA_ATOM);
    if (versions.empty())
        return false;
    const long version = static_cast<long>(std::min(versions[0], 5ul));

    const Window root = DefaultRootWindow(display);
    const Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    // The target asks the owner of this selection for the data, so the source must own it before
    // the first message goes out.
    XSetSelectionOwner(display, selection, source, CurrentTime);
    XWarpPointer(display, None, root, 0, 0, 0, 0, static_cast<int>(x), static_cast<int>(y));
    std::string list;
    for (const std::string& path : paths)
        list += FileUri(path) + "\r\n";

    const auto send = [&](Atom type, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    };
    // The version sits in the top byte, so 5 is sent as 0x05000000. The lowest bit stays 0, which
    // says that the message itself names the offered types, here just one.
    send(enter, version << 24, static_cast<long>(uriList), 0, 0);
    // Both coordinates share one number, x in the upper 16 bits: x 300 and y 200 give 19661000.
    send(position, 0, (x << 16) | (y & 0xFFFF), CurrentTime, static_cast<long>(copy));

    bool dropped = false;
    bool done = false;
    // At most 1000 rounds with a pause of 10 ms, so about ten seconds plus the time `pump` takes.
    for (int round = 0; round < 1000 && !done; ++round) {
        pump();
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == status && !dropped) {
                // The lowest bit says the target would take a drop here. A refusal is passed over,
                // and a later status may still accept; once dropped, further status messages are
                // ignored.
                if (event.xclient.data.l[1] & 1) {
                    send(drop, 0, CurrentTime, 0, 0);
                    dropped = true;
                }
            } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
                done = true;
            } else if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.display = display;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                // No property means a refusal, which stands for any type but the file list. For
                // the list the property is written before the notice goes out, because the target
                // reads it as soon as the notice arrives.
                reply.xselection.property = None;
                if (request.target == uriList) {
                    XChangeProperty(display, request.requestor, request.property, uriList, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list.data()),
                                    static_cast<int>(list.size()));
                    reply.xselection.property = request.property;
                }
                XSendEvent(display, request.requestor, False, NoEventMask, &reply);
                XFlush(display);
            }
        }
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The target has seen the drag enter, so a drag that ends without a drop must tell it that the
    // pointer left.
    if (!dropped)
        send(leave, 0, 0, 0, 0);
    // Destroying the source window also gives up the selection it owned.
    XDestroyWindow(display, source);
    XSync(display, False);
    return done;
}

void XServer::ChooseSdlHere(ScopedEnvironment& environment) const
{
    // Only sets variables, so it must run before SDL starts, which is when SDL reads them. They
    // name this server, the X11 driver and software rendering, and the Wayland display is passed
    // as null to keep a real desktop out of play.
    environment.Set("DISPLAY", m_name.c_str());
    environment.Set("WAYLAND_DISPLAY", nullptr);
    environment.Set("KESTRELON_DISPLAY", "sdl");
    environment.Set("SDL_VIDEODRIVER", "x11");
    environment.Set("SDL_RENDER_DRIVER", "software");
    environment.Set("SDL_FRAMEBUFFER_ACCELERATION", "0");
}

} // namespace display_test
