/*
 * Puts a picture, given as a packed DIB, on the X CLIPBOARD selection as BMP and, where it can be
 * made, PNG. A thread with its own X connection takes the selection, answers other clients'
 * requests and sleeps in poll until the picture is replaced, withdrawn or displaced by another
 * owner. Offer and Withdraw only leave word in fields guarded by the lock and write a byte to a
 * pipe that wakes the thread; everything about the connection stays the thread's alone. Stopping
 * waits a bounded time, and a thread that does not end keeps the shared state, which is then never
 * freed.
 */
#include "Platform/Display/XPictureClipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "Platform/Display/PngFile.h"
#include "Platform/Display/ThreadEnd.h"
#include "Platform/Display/XErrors.h"

namespace display::detail {

namespace {

// The bytes BmpOfDib writes before the DIB: 2 for the letters and three fields of 4.
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr DWORD kRgb = 0;
constexpr DWORD kBitFields = 3;
// Room left in a request beside the property's bytes.
constexpr size_t kRequestOverhead = 100;
// The longest the end waits for the thread: a server that does not answer
// holds it inside Xlib.
constexpr auto kStopWait = std::chrono::seconds(4);

// Reads least significant byte first, so 28 00 00 00 gives 40. The caller makes sure that at + 3
// lies inside. The top byte is widened before its shift, which could otherwise reach the sign bit
// of an int.
DWORD Read32(const std::vector<BYTE>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<DWORD>(bytes[at + 3]) << 24;
}

WORD Read16(const std::vector<BYTE>& bytes, size_t at) { return static_cast<WORD>(bytes[at] | bytes[at + 1] << 8); }

void Put32(std::vector<BYTE>& bytes, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// What a packed DIB's header says, checked against its size.
struct DibLayout {
    LONG width = 0;
    // Always positive once read; the sign of the stored height goes into bottomUp.
    LONG height = 0;
    bool bottomUp = true;
    WORD bits = 0;
    DWORD compression = 0;
    // Counted from the start of the DIB, not of a BMP file.
    size_t bitsOffset = 0;
    size_t stride = 0;
};

// Fills the layout and answers whether the pixels it describes lie within the DIB. Some fields are
// written before the last checks, so the layout counts only when the answer is true.
bool ReadLayout(const std::vector<BYTE>& dib, DibLayout* layout)
{
    if (dib.size() < kInfoHeader)
        return false;
    const DWORD headerSize = Read32(dib, 0);
    if (headerSize < kInfoHeader || headerSize > dib.size())
        return false;
    const LONG width = static_cast<LONG>(Read32(dib, 4));
    const LONG height = static_cast<LONG>(Read32(dib, 8));
    layout->bits = Read16(dib, 14);
    layout->compression = Read32(dib, 16);
    const DWORD used = Read32(dib, 32);
    // INT32_MIN is ruled out before std::abs sees it, because its positive value does not fit.
    if (width <= 0 || height == 0 || height == INT32_MIN || width > 65535 || std::abs(height) > 65535)
        return false;
    // A count of 0 means a full table for up to 8 bits: 8 bits give 256 entries of 4 bytes, while
    // 24 bits give none.
    size_t colours = used ? used : layout->bits <= 8 ? (size_t{1} << layout->bits) : 0;
    if (colours > 256)
        return false;
    // Three 4-byte masks follow the header only when it is the 40-byte one; longer headers hold
    // them inside.
    size_t masks = layout->compression == kBitFields && headerSize == kInfoHeader ? 12 : 0;
    layout->width = width;
    layout->height = std::abs(height);
    layout->bottomUp = height > 0;
    layout->bitsOffset = headerSize + masks + colours * 4;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits make 72 bits, (72 + 31) / 32 is 3, and the
    // stride is 12 for 9 bytes of colour.
    layout->stride = (static_cast<size_t>(width) * layout->bits + 31) / 32 * 4;
    return layout->bits >= 1 && layout->bits <= 32 &&
           layout->bitsOffset + layout->stride * static_cast<size_t>(layout->height) <= dib.size();
}

} // namespace

// Puts a file header before the unchanged DIB. The two vectors must be different ones, since bmp
// is cleared before dib is copied. On false bmp is left as it was.
bool XPictureClipboard::BmpOfDib(const std::vector<BYTE>& dib, std::vector<BYTE>* bmp)
{
    DibLayout layout;
    if (!bmp || !ReadLayout(dib, &layout))
        return false;
    bmp->clear();
    bmp->reserve(kFileHeader + dib.size());
    bmp->push_back('B');
    bmp->push_back('M');
    Put32(*bmp, static_cast<DWORD>(kFileHeader + dib.size()));
    Put32(*bmp, 0);
    // Here the offset counts from the start of the file: a 24-bit DIB with a 40-byte header and no
    // colour table gives 14 + 40 = 54.
    Put32(*bmp, static_cast<DWORD>(kFileHeader + layout.bitsOffset));
    bmp->insert(bmp->end(), dib.begin(), dib.end());
    return true;
}

bool XPictureClipboard::PngOfDib(const std::vector<BYTE>& dib, std::vector<BYTE>* png)
{
    DibLayout layout;
    // Palettes, masks and compressed pixels are refused; such a picture is then offered as BMP
    // only.
    if (!png || !ReadLayout(dib, &layout) || layout.compression != kRgb || (layout.bits != 24 && layout.bits != 32))
        return false;
    const size_t bytesPerPixel = layout.bits / 8;
    std::vector<DWORD> pixels(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height));
    for (LONG y = 0; y < layout.height; ++y) {
        // The output runs from the top down, so for a bottom-up picture 10 rows high, y = 0 reads
        // stored row 9.
        const LONG row = layout.bottomUp ? layout.height - 1 - y : y;
        const BYTE* from = dib.data() + layout.bitsOffset + static_cast<size_t>(row) * layout.stride;
        DWORD* to = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(layout.width);
        // Pixels are stored blue, green, red: bytes 10 20 30 become 0x302010. The fourth byte of a
        // 32-bit pixel is not read.
        for (LONG x = 0; x < layout.width; ++x, from += bytesPerPixel)
            to[x] = DWORD{from[2]} << 16 | DWORD{from[1]} << 8 | from[0];
    }
    return EncodePng(pixels.data(), layout.width, layout.height, static_cast<size_t>(layout.width), png);
}

namespace {

// The picture in the forms the requests ask for.
struct Forms {
    std::vector<BYTE> bmp;
    std::vector<BYTE> png;
};

// The answers are not needed: a DIB that ReadLayout refuses leaves both forms empty, and Answer
// refuses a request for an empty form.
Forms FormsOf(const std::vector<BYTE>& dib)
{
    Forms forms;
    XPictureClipboard::BmpOfDib(dib, &forms.bmp);
    XPictureClipboard::PngOfDib(dib, &forms.png);
    return forms;
}

// A picture going to one requestor in steps (INCR).
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    // A copy of its own, so the transfer does not depend on what happens to forms.
    std::vector<BYTE> data;
    // Bytes sent so far; once it equals the size, only the empty closing step is left.
    size_t offset = 0;
};

} // namespace

struct XPictureClipboard::Impl {
    // Guards running, withdraw and pending.
    mutable std::mutex lock;
    std::thread thread;
    ThreadEnd threadEnd;
    // True from Offer until the thread decides under the lock to end. The thread may still be
    // closing its connection after that, so it can be joinable while this is false.
    bool running = false;
    bool withdraw = false;
    // Holds one picture: a newer offer replaces one the thread has not yet taken.
    std::optional<std::vector<BYTE>> pending;
    std::atomic<bool> owning{false};
    // The thread polls and empties the first end; Wake writes to the second.
    int wake[2] = {-1, -1};

    // The connection's state, the thread's alone.
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, targets = 0, bmp = 0, png = 0, incr = 0, stamp = 0;
    // The most property bytes put into one request.
    size_t chunk = 0;
    // When the selection became ours: giving it up names this time, so
    // that a later owner keeps it.
    Time ownedAt = CurrentTime;
    // The thread's own view. It stays true on a withdrawal, when owning is already false, so that
    // Close knows there is a selection to give up.
    bool held = false;
    Forms forms;
    std::vector<Transfer> transfers;

    void Wake() const
    {
        const char byte = 1;
        // A write that fails because the pipe is full loses nothing: the bytes already in it wake
        // the thread.
        if (wake[1] >= 0)
            (void)!write(wake[1], &byte, 1);
    }
    void Run(std::vector<BYTE> dib);
    bool Open();
    void Close();
    bool TakeSelection();
    // A time the server gave: a property change of the window's own.
    Time ServerTime();
    void Answer(const XSelectionRequestEvent& request);
    void Continue(const XPropertyEvent& event);
    // Handles what the server sent; false once the selection went to
    // another client.
    bool HandleEvents();
};

bool XPictureClipboard::Impl::Open()
{
    display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    NoteQuietConnection(display, true);
    // Never mapped; it exists to own the selection and to receive events.
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    targets = XInternAtom(display, "TARGETS", False);
    bmp = XInternAtom(display, "image/bmp", False);
    png = XInternAtom(display, "image/png", False);
    incr = XInternAtom(display, "INCR", False);
    stamp = XInternAtom(display, "KESTRELON_PICTURE_TIME", False);
    // Xlib counts in units of 4 bytes: 65535 units are 262140 bytes, which leaves a chunk of
    // 262040.
    const size_t request = static_cast<size_t>(XMaxRequestSize(display)) * 4;
    chunk = request > kRequestOverhead * 2 ? request - kRequestOverhead : request / 2;
    return true;
}

void XPictureClipboard::Impl::Close()
{
    if (!display)
        return;
    transfers.clear();
    if (window) {
        if (held)
            XSetSelectionOwner(display, clipboard, None, ownedAt);
        XDestroyWindow(display, window);
    }
    // Waits until the server has handled the requests above, so that their errors arrive while the
    // connection is still noted as quiet.
    XSync(display, False);
    XCloseDisplay(display);
    NoteQuietConnection(display, false);
    display = nullptr;
    window = 0;
}

Time XPictureClipboard::Impl::ServerTime()
{
    // Appending nothing leaves the property as it is, yet the server still sends a PropertyNotify
    // with its time. XWindowEvent takes out just that event and leaves waiting requests queued.
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

bool XPictureClipboard::Impl::TakeSelection()
{
    ownedAt = ServerTime();
    XSetSelectionOwner(display, clipboard, window, ownedAt);
    // The server ignores a claim with an outdated time without an error, so asking who owns the
    // selection is the way to know.
    held = XGetSelectionOwner(display, clipboard) == window;
    owning = held;
    return held;
}

void XPictureClipboard::Impl::Answer(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor it was refused. Only a branch that wrote the property changes it,
    // so unknown targets and empty forms get an answer too.
    reply.xselection.property = None;
    // Old clients may name no property; by convention the target's atom then serves as its name.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.selection == clipboard && request.target == targets) {
        // Xlib takes 32-bit property items as longs, even where a long has 64 bits.
        std::vector<long> offered = {static_cast<long>(targets), static_cast<long>(bmp)};
        if (!forms.png.empty())
            offered.push_back(static_cast<long>(png));
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
        reply.xselection.property = property;
    } else if (request.selection == clipboard && (request.target == bmp || request.target == png)) {
        const std::vector<BYTE>& data = request.target == bmp ? forms.bmp : forms.png;
        if (!data.empty()) {
            if (data.size() <= chunk) {
                XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                                data.data(), static_cast<int>(data.size()));
            } else {
                // The requestor deletes the property for each next step.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                const long size = static_cast<long>(data.size());
                XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                // No picture bytes go out yet: the property holds only the size, and Continue
                // sends the first chunk once the requestor has deleted it.
                transfers.push_back(Transfer{request.requestor, property, request.target, data});
            }
            reply.xselection.property = property;
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
}

void XPictureClipboard::Impl::Continue(const XPropertyEvent& event)
{
    // Our own writes to the property are reported here as well, as new values, and must not
    // advance the transfer.
    if (event.state != PropertyDelete)
        return;
    auto it = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& t) {
        return t.requestor == event.window && t.property == event.atom;
    });
    if (it == transfers.end())
        return;
    // With a chunk of 262040, 600000 bytes go in steps of 262040, 262040, 75920 and 0.
    const size_t size = std::min(chunk, it->data.size() - it->offset);
    XChangeProperty(display, it->requestor, it->property, it->type, 8, PropModeReplace,
                    it->data.data() + it->offset, static_cast<int>(size));
    it->offset += size;
    // The empty step that ends the transfer has gone.
    if (size == 0) {
        XSelectInput(display, it->requestor, NoEventMask);
        transfers.erase(it);
    }
}

bool XPictureClipboard::Impl::HandleEvents()
{
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case SelectionRequest:
            Answer(event.xselectionrequest);
            break;
        case SelectionClear:
            if (event.xselectionclear.selection == clipboard) {
                held = false;
                owning = false;
                return false;
            }
            break;
        case PropertyNotify:
            // Changes on our own window come from ServerTime's stamp and belong to no transfer.
            if (event.xproperty.window != window)
                Continue(event.xproperty);
            break;
        default:
            break;
        }
    }
    return true;
}

void XPictureClipboard::Impl::Run(std::vector<BYTE> dib)
{
    // Nothing of the server is asked under the lock: a server that went
    // away keeps this thread for good (XErrors.h), never the lock with it.
    EndsThread ends(threadEnd);
    // Has to come before Open, so that a connection lost from there on parks this thread instead
    // of ending the process.
    NoteDisplayThread();
    bool go = Open();
    if (go) {
        forms = FormsOf(dib);
        TakeSelection();
    }
    while (go) {
        XFlush(display);
        // HandleEvents comes first so that events are read even when the claim was refused and
        // held is false.
        const bool ours = HandleEvents() && held;
        XFlush(display);
        std::optional<std::vector<BYTE>> next;
        {
            // Whether to go on is decided under the lock that Offer takes,
            // so that a picture offered now is never dropped.
            std::lock_guard<std::mutex> guard(lock);
            char drained[64];
            // The pipe is emptied under the same lock that its writers hold, so no wake-up is lost
            // between this and reading the fields. The read end must be non-blocking, or this
            // would hang with the lock held.
            while (read(wake[0], drained, sizeof drained) > 0) {
            }
            // Withdraw drops the pending picture and Offer clears withdraw, so whichever was
            // called last decides.
            if (withdraw)
                go = false;
            else if (pending)
                next = std::exchange(pending, std::nullopt);
            else if (!ours)
                go = false;
            if (!go) {
                running = false;
                owning = false;
                break;
            }
        }
        if (next) {
            forms = FormsOf(*next);
            transfers.clear();
            // Refused, the selection is not ours at the next turn, where a
            // picture offered meanwhile is still taken.
            TakeSelection();
            // Goes round without polling: TakeSelection's round trips may have moved events into
            // Xlib's queue, where the descriptor no longer shows them.
            continue;
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
        // The limit of a second makes the loop look into Xlib's queue again even if neither
        // descriptor becomes readable.
        poll(fds, 2, 1000);
    }
    {
        // Needed when Open failed and the loop never ran.
        std::lock_guard<std::mutex> guard(lock);
        running = false;
        owning = false;
    }
    Close();
}

XPictureClipboard::XPictureClipboard() : m_impl(std::make_unique<Impl>())
{
    // If the pipe cannot be made, both ends stay -1 and Offer refuses every picture.
    if (pipe(m_impl->wake) == 0) {
        for (int end : m_impl->wake)
            fcntl(end, F_SETFL, O_NONBLOCK);
    }
}

void XPictureClipboard::Stop()
{
    Withdraw();
    if (!m_impl->thread.joinable())
        return;
    // After the server went, the thread may be parked inside Xlib for good;
    // one that does not answer holds it there as long as it likes.
    if (XConnectionLost()) {
        m_impl->thread.detach();
        // Tells the destructor that the thread may still be using Impl.
        m_left = true;
    } else if (!m_impl->threadEnd.JoinWithin(m_impl->thread, kStopWait)) {
        m_left = true;
    }
}

XPictureClipboard::~XPictureClipboard()
{
    Stop();
    if (m_left) {
        // Given up on purpose, with its pipe left open: the detached thread still works through a
        // bare pointer to it.
        static_cast<void>(m_impl.release());
        return;
    }
    for (int end : m_impl->wake)
        if (end >= 0)
            close(end);
}

// True means the picture was handed to the thread, not that the selection was won; Owning tells
// that. The thread object is used outside the lock here and in Stop, so calls to the two must not
// overlap.
bool XPictureClipboard::Offer(std::vector<BYTE> dib)
{
    if (m_impl->wake[0] < 0)
        return false;
    std::unique_lock<std::mutex> guard(m_impl->lock);
    m_impl->withdraw = false;
    if (m_impl->running) {
        m_impl->pending = std::move(dib);
        m_impl->Wake();
        return true;
    }
    // The old thread may still need the lock on its way out of Run, so joining it with the lock
    // held could wait forever.
    guard.unlock();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    guard.lock();
    m_impl->running = true;
    // Before the thread starts; a reset after that could wipe out the word that it has ended.
    m_impl->threadEnd.Reset();
    m_impl->pending.reset();
    m_impl->thread = std::thread([impl = m_impl.get(), dib = std::move(dib)]() mutable { impl->Run(std::move(dib)); });
    return true;
}

// Only leaves the request and returns; Owning may stay true until the thread has seen it.
void XPictureClipboard::Withdraw()
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    if (!m_impl->running)
        return;
    m_impl->withdraw = true;
    m_impl->pending.reset();
    m_impl->Wake();
}

bool XPictureClipboard::Owning() const { return m_impl->owning; }

} // namespace display::detail
