/*
 * Keeps one process-wide store of handles behind a mutex and trades text and pictures with the
 * desktop around it. A thread opens the store, changes it and closes it; the changes are only
 * noted in flags, and closing sends them out. Desktop text comes in on a first open or when
 * CF_TEXT is asked about. The desktop host and the owner window are called with the mutex
 * released, because an owner may call back into these functions and the mutex is not recursive.
 * The window system calls in with its own lock held, which is another reason not to call windows
 * under the mutex.
 */
#include "Platform/Win/User/Clipboard.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Win/Kernel/Crt.h"
#include "Platform/Win/Kernel/Memory.h"
#include "Platform/Win/Kernel/System.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Win/User/User.h"

namespace {

constexpr UINT kFirstRegisteredFormat = 0xC000;
constexpr UINT kLastRegisteredFormat = 0xFFFF;

// `lock` guards all the other fields. `formats` has at most one entry per format, and a null
// handle in it marks a format without data. `opener` means something only while `open` is true.
struct ClipboardState {
    std::mutex lock;
    bool open = false;
    std::thread::id opener;
    // Becomes the owner when the clipboard is emptied; until then opening changes no ownership.
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::vector<std::pair<UINT, HANDLE>> formats; // in the order they were set
    // Names are only ever appended, so a number once handed out keeps its meaning.
    std::vector<std::string> registeredNames;     // index + 0xC000 is the format
    bool textChanged = false;                      // CF_TEXT changed since the clipboard was opened
    bool pictureChanged = false;                   // CF_DIB set, or the clipboard emptied, since then
    // Kept apart from the string so that, before any exchange, an empty desktop text is not
    // mistaken for one already seen.
    bool shared = false;                           // lastShared holds the desktop's text
    // In the desktop's form, with LF line ends, so it compares directly with what the host
    // returns.
    std::string lastShared;
};

ClipboardState& State()
{
    // Never destroyed: the handles it holds belong to the global-memory
    // table, which may be gone by the time static destructors run.
    static ClipboardState* state = new ClipboardState;
    return *state;
}

// Handles of these formats are GDI objects, not global memory.
bool IsGdiFormat(UINT format)
{
    return format == CF_BITMAP || format == CF_PALETTE || format == CF_ENHMETAFILE || format == CF_DSPBITMAP ||
           format == CF_DSPENHMETAFILE || (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST);
}

// Frees a handle the store gives up. A null handle has nothing to free, and GDI handles must not
// reach GlobalFree.
void Release(UINT format, HANDLE data)
{
    if (data && !IsGdiFormat(format))
        GlobalFree(data);
}

// Reads two fields that change together, so the caller must hold the lock.
bool OpenedByCaller(const ClipboardState& s) { return s.open && s.opener == std::this_thread::get_id(); }

// Adds a CR only where an LF lacks one, so text that already has CRLF is not doubled: "a\nb\r\n"
// becomes "a\r\nb\r\n".
std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// Drops a CR only directly before an LF; one standing alone is kept, so "a\r\nb\rc" becomes
// "a\nb\rc".
std::string WithLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// The text of a CF_TEXT block, up to its terminator.
std::string TextOfBlock(HANDLE block)
{
    auto* bytes = static_cast<const char*>(GlobalLock(block));
    if (!bytes)
        return {};
    // The block size bounds the search, so a block without a terminator is read to its end and no
    // further.
    std::string text(bytes, strnlen(bytes, GlobalSize(block)));
    GlobalUnlock(block);
    return text;
}

// Allocates one byte more for the terminator. Null means the allocation failed; otherwise the
// block is the caller's until the store takes it.
HGLOBAL BlockOfText(const std::string& text)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (block) {
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
    }
    return block;
}

// Tells the owner that lost the clipboard, when it is a window. The
// clipboard's lock is not held: the owner may use the clipboard.
void TellOwnerGone(HWND owner)
{
    if (!owner)
        return;
    // The owner's handler may set the thread's last error; restoring it keeps that out of what the
    // clipboard call's own caller sees.
    DWORD error = GetLastError();
    if (IsWindow(owner))
        SendMessageA(owner, WM_DESTROYCLIPBOARD, 0, 0);
    SetLastError(error);
}

// Takes in text another program put on the desktop's clipboard since we
// last shared ours.
void TakeDesktopText()
{
    win::user::DesktopHost* host = win::user::GetDesktopHost();
    std::string text;
    if (!host || !host->GetClipboardText(&text))
        return;
    HWND previous = nullptr;
    {
        ClipboardState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        // Leaves the store alone while another thread has it open, and when the desktop still
        // holds the text last exchanged. Without the second test, each open would replace our own
        // formats and owner with a bare copy of our text.
        if ((s.open && !OpenedByCaller(s)) || (s.shared && text == s.lastShared))
            return;
        // Allocated before the old handles are released, so a failed allocation leaves the store
        // as it was.
        HGLOBAL block = BlockOfText(WithCrLf(text));
        if (!block)
            return;
        for (auto& [format, data] : s.formats)
            Release(format, data);
        s.formats.assign(1, {CF_TEXT, block});
        previous = s.owner;
        s.owner = nullptr;
        s.shared = true;
        // The unconverted text is remembered: "a\nb" is stored as "a\r\nb" but must match "a\nb"
        // on the next look.
        s.lastShared = text;
    }
    TellOwnerGone(previous);
}

// Gives the desktop's clipboard our text (none when CF_TEXT went).
void ShareText()
{
    win::user::DesktopHost* host = win::user::GetDesktopHost();
    if (!host)
        return;
    // Stays empty when there is no CF_TEXT or its handle is null, and the empty text then replaces
    // what the desktop had.
    std::string text;
    ClipboardState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (const auto& [format, data] : s.formats)
            if (format == CF_TEXT && data)
                text = WithLf(TextOfBlock(data));
    }
    if (!host->SetClipboardText(text))
        return;
    // Recorded only after the host took the text, so that the next look at the desktop recognizes
    // it as ours. A refusal leaves the earlier record in place.
    std::lock_guard<std::mutex> guard(s.lock);
    s.shared = true;
    s.lastShared = text;
}

// Offers the desktop our picture, or withdraws the one offered when the
// clipboard was emptied and no text goes out in its place (sharing text
// takes the desktop's clipboard anyway).
void SharePicture(bool textGoesOut)
{
    win::user::DesktopHost* host = win::user::GetDesktopHost();
    if (!host)
        return;
    // The bytes are copied out under the lock, so the host works on them after its release, when
    // another thread may already free the handle.
    std::vector<BYTE> dib;
    {
        ClipboardState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        for (const auto& [format, data] : s.formats) {
            if (format != CF_DIB || !data)
                continue;
            const auto* bytes = static_cast<const BYTE*>(GlobalLock(data));
            if (bytes)
                dib.assign(bytes, bytes + GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    // An empty picture is the withdrawal, and it is skipped when text goes out.
    if (!dib.empty() || !textGoesOut)
        host->SetClipboardPicture(dib);
}

} // namespace

namespace win::detail {

// Only clears handles and sends nothing, since the window system's lock is held. The clipboard
// stays open for its thread, which must still close it; emptying it then leaves no owner.
void ClipboardWindowGone(HWND window)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.owner == window)
        s.owner = nullptr;
    if (s.open && s.openWindow == window)
        s.openWindow = nullptr;
}

} // namespace win::detail

BOOL OpenClipboard(HWND newOwner)
{
    bool reopened = false;
    {
        ClipboardState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.open && s.opener != std::this_thread::get_id()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // Opening again is not counted: it replaces the window, and a single close ends it.
        // `textChanged` survives, so earlier changes still go out.
        reopened = s.open;
        s.open = true;
        s.opener = std::this_thread::get_id();
        s.openWindow = newOwner;
        if (!reopened)
            s.textChanged = false;
    }
    // Skipped on a reopen, where incoming text would wipe out changes in progress. It runs after
    // the block because it takes the lock itself, and after `open` is set so that other threads
    // are already kept out.
    if (!reopened)
        TakeDesktopText();
    return TRUE;
}

BOOL CloseClipboard()
{
    ClipboardState& s = State();
    std::unique_lock<std::mutex> guard(s.lock);
    if (!OpenedByCaller(s)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    s.open = false;
    s.opener = std::thread::id();
    s.openWindow = nullptr;
    // Reading and clearing in one step makes sure a change goes out with one close only.
    bool text = std::exchange(s.textChanged, false);
    const bool picture = std::exchange(s.pictureChanged, false);
    // An emptied clipboard that now holds a picture and no text gives the
    // desktop the picture alone.
    const auto holds = [&s](UINT wanted) {
        return std::any_of(s.formats.begin(), s.formats.end(),
                           [wanted](const auto& entry) { return entry.first == wanted && entry.second; });
    };
    // Emptying sets both flags. If only a CF_DIB follows, sending text would put an empty string
    // on the desktop, so `text` is dropped and SharePicture is told that none goes out. With
    // nothing set after emptying, the empty text does go out and clears the desktop.
    if (text && picture && holds(CF_DIB) && !holds(CF_TEXT))
        text = false;
    // Both share functions take the lock again, so it must be free here.
    guard.unlock();
    if (text)
        ShareText();
    if (picture)
        SharePicture(text);
    return TRUE;
}

BOOL EmptyClipboard()
{
    HWND previous = nullptr;
    {
        ClipboardState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        if (!OpenedByCaller(s)) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return FALSE;
        }
        for (auto& [format, data] : s.formats)
            Release(format, data);
        s.formats.clear();
        previous = s.owner;
        // A clipboard opened with a null window is left without an owner.
        s.owner = s.openWindow;
        s.textChanged = true;
        s.pictureChanged = true;
    }
    // Sent when the store is already empty and unlocked, though still open. A window that empties
    // its own clipboard gets the message too.
    TellOwnerGone(previous);
    return TRUE;
}

// Takes over the handle on success and returns it, so a null handle for delayed data returns null
// although the format was recorded. The early failures change nothing.
HANDLE SetClipboardData(UINT format, HANDLE data)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!OpenedByCaller(s)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (format == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (format == CF_TEXT)
        s.textChanged = true;
    if (format == CF_DIB)
        s.pictureChanged = true;
    for (auto& [existing, held] : s.formats) {
        if (existing == format) {
            // Setting the same handle again must not free it, as it stays in use.
            if (held != data)
                Release(format, held);
            // Replaced in place, so the format keeps its position in the enumeration; a new format
            // goes to the end.
            held = data;
            return data;
        }
    }
    s.formats.emplace_back(format, data);
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!OpenedByCaller(s)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    // Finds a format by its number alone; one recorded without data gives null, the same result as
    // a format that is absent.
    for (const auto& [existing, data] : s.formats)
        if (existing == format)
            return data;
    return nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    // Only a question about text looks at the desktop first; if new text is there, it replaces all
    // the formats held.
    if (format == CF_TEXT)
        TakeDesktopText();
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const auto& entry : s.formats)
        if (entry.first == format)
            return TRUE;
    return FALSE;
}

int CountClipboardFormats()
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int>(s.formats.size());
}

UINT EnumClipboardFormats(UINT format)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!OpenedByCaller(s)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    // Cleared so that a 0 at the end of the enumeration can be told from the 0 of a clipboard that
    // is not open.
    SetLastError(NO_ERROR);
    if (format == 0)
        return s.formats.empty() ? 0 : s.formats.front().first;
    // With formats 1 and 8 held, 0 gives 1, 1 gives 8 and 8 gives 0. The loop stops before the
    // last entry, which has no successor, and an unknown format also ends at 0.
    for (size_t i = 0; i + 1 < s.formats.size(); ++i)
        if (s.formats[i].first == format)
            return s.formats[i + 1].first;
    return 0;
}

HWND GetClipboardOwner()
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.owner;
}

HWND GetOpenClipboardWindow()
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.open ? s.openWindow : nullptr;
}

UINT RegisterClipboardFormatA(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The position in the list gives the number: the first name is 0xC000, the second 0xC001, and
    // a known name in other letter case gets its old number back.
    for (size_t i = 0; i < s.registeredNames.size(); ++i)
        if (_stricmp(s.registeredNames[i].c_str(), name) == 0)
            return kFirstRegisteredFormat + static_cast<UINT>(i);
    // The range holds 16384 names. With 16383 registered the next one still gets 0xFFFF; after
    // that registration fails.
    if (kFirstRegisteredFormat + s.registeredNames.size() > kLastRegisteredFormat) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    s.registeredNames.emplace_back(name);
    return kFirstRegisteredFormat + static_cast<UINT>(s.registeredNames.size() - 1);
}

int GetClipboardFormatNameA(UINT format, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The lower bound is tested first because the subtraction is unsigned and would wrap. With
    // three names registered, 0xC002 is the last valid format.
    if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= s.registeredNames.size()) {
        buffer[0] = '\0';
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string& name = s.registeredNames[format - kFirstRegisteredFormat];
    lstrcpynA(buffer, name.c_str(), size);
    // A name too long for the buffer is cut to size - 1 characters, and the result is the length
    // of what was copied.
    return lstrlenA(buffer);
}
