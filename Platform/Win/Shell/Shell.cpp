// The shell's calls: file operations over std::filesystem, special folders
// from the XDG variables, documents and addresses opened through the
// desktop's opener, and dropped files as DROPFILES records.

#include <fnmatch.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Controls/Controls.h"
#include "Platform/Win/Kernel/Kernel.h"
#include "Platform/Win/Kernel/ModuleImage.h"
#include "Platform/Win/Kernel/Modules.h"
#include "Platform/Win/Shell/Shell.h"
#include "Platform/Win/Shell/ShellSeams.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Win/User/Extensions.h"
#include "Platform/Win/User/ModalLoop.h"
#include "Platform/Win/Kernel/HomeFolder.h"

// Carries out Win32-style shell calls on a POSIX desktop: path lists become std::filesystem
// operations, drops become memory records posted to windows, and documents go to an opener
// process. SHFileOperationA parses and expands the whole source list first, then hands copies and
// moves to CopyOrMove, which settles the targets before it touches a file. A drop runs from the
// desktop's handler through DropFiles and MakeDrop to a posted WM_DROPFILES; the receiver reads it
// with the DragQuery calls and ends it with DragFinish. The replaceable launcher is shared state,
// read and written under its own lock.
extern char** environ;

namespace fs = std::filesystem;

namespace win::shell {

namespace {

// The legacy answers of SHFileOperation.
constexpr int DE_SAMEFILE = 0x71;
// Answered when a folder's target lies below that folder or is the folder itself.
constexpr int DE_DESTSUBTREE = 0x76;
// Covers a null operation, an empty or missing source, a missing destination and an unknown
// function code.
constexpr int DE_INVALIDFILES = 0x7C;
constexpr int DE_ERROR = 0x402;
// A list longer than this is no list.
constexpr size_t kListLimit = 1 << 20;

// ---- Dropped files -------------------------------------------------------

// The names of a drop record; empty when the record is damaged.
std::vector<std::string> DropNames(HDROP drop, DROPFILES* header)
{
    std::vector<std::string> names;
    HGLOBAL block = reinterpret_cast<HGLOBAL>(drop);
    if (!block)
        return names;
    // The block's own size bounds the reads below, so neither pFiles nor a missing terminator can
    // lead past its end.
    const SIZE_T size = GlobalSize(block);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    if (!bytes)
        return names;
    DROPFILES head{};
    // Becomes true only when the empty name that closes the list is reached. Running off the end
    // of the block leaves it false, and then the names read so far are thrown away.
    bool whole = false;
    if (size >= sizeof(DROPFILES)) {
        std::memcpy(&head, bytes, sizeof head);
        if (head.pFiles >= sizeof(DROPFILES) && head.pFiles < size) {
            size_t at = head.pFiles;
            const size_t unit = head.fWide ? 2 : 1;
            while (at + unit <= size) {
                if (head.fWide) {
                    std::u16string name;
                    char16_t c = 0;
                    // The bound is tested before each read, and memcpy does the reading because
                    // pFiles may be odd, which would misalign a char16_t pointer.
                    while (at + 2 <= size && (std::memcpy(&c, bytes + at, 2), c != 0)) {
                        name.push_back(c);
                        at += 2;
                    }
                    if (at + 2 > size)
                        break;
                    at += 2;
                    if (name.empty()) {
                        whole = true;
                        break;
                    }
                    names.push_back(PathFromUtf16(name));
                } else {
                    const auto* start = reinterpret_cast<const char*>(bytes + at);
                    const void* end = std::memchr(start, 0, size - at);
                    if (!end)
                        break;
                    const size_t length = static_cast<size_t>(static_cast<const char*>(end) - start);
                    at += length + 1;
                    // The bytes "/a", NUL, "/b", NUL, NUL give lengths 2, 2 and 0: two names are
                    // stored, and the zero length marks the record as whole.
                    if (length == 0) {
                        whole = true;
                        break;
                    }
                    names.emplace_back(start, length);
                }
            }
        }
    }
    GlobalUnlock(block);
    if (!whole)
        names.clear();
    if (header)
        *header = whole ? head : DROPFILES{};
    return names;
}

bool DeliverDrop(const std::vector<std::string>& paths, POINT screen) { return DropFiles(paths, screen); }

// Its constructor runs during static initialisation, so the desktop has its drop handler without
// any explicit set-up call.
const struct DropRegistrar {
    DropRegistrar() { win::user::SetFileDropHandler(DeliverDrop); }
} g_dropRegistrar;

// ---- Launching -------------------------------------------------------------

std::mutex g_launcherLock;
// Guarded by g_launcherLock. While it is empty, Launch starts real processes through
// SpawnDetached.
Launcher g_launcher;

// How long the opener is given to say that it cannot open the file (it
// exits at once with a failure when no program on the machine takes it);
// one still running after it is taken to be showing the file.
constexpr auto kOpenerAnswerTime = std::chrono::milliseconds(1500);

// Starts the program and blocks the caller for at most about kOpenerAnswerTime. An exit within
// that time decides the result by its exit code, and death by a signal counts as failure; a
// program still running counts as success.
bool SpawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    // The pointers refer into argv's strings, which outlive the spawn call. The closing null ends
    // the argument vector, as posix_spawnp requires.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + kOpenerAnswerTime;
    for (;;) {
        int status = 0;
        // WNOHANG makes this a poll: 0 means the child still runs, so the loop sleeps 20 ms and
        // looks again, roughly 75 times in 1500 ms.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0)
            return false;
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The opener goes on (a browser it started in its place): its exit is
    // collected later so that no zombie stays.
    std::thread([child] {
        // The thread captures the process id by value, because it outlives this call and its
        // locals.
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

bool Launch(const std::vector<std::string>& argv)
{
    Launcher launcher;
    {
        // The launcher is copied under the lock and called after the lock is released, so a slow
        // start does not hold up SetLauncher, and a launcher may itself call SetLauncher without a
        // deadlock.
        std::lock_guard<std::mutex> guard(g_launcherLock);
        launcher = g_launcher;
    }
    return launcher ? launcher(argv) : SpawnDetached(argv);
}

// ---- Special folders -------------------------------------------------------

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to callers, who then take their default.
    return value && *value ? value : "";
}

// The same home the settings' store takes (Registry), so that the data
// folders and the settings sit under one home even without HOME; an
// account without any home gets the same private folder, never the root.
std::string Home() { return win::HomeOrPrivateFolder(); }

// XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs.
std::string DocumentsFolder()
{
    // A value from the environment is returned without a check that the folder exists, unlike one
    // from the file.
    if (std::string direct = Env("XDG_DOCUMENTS_DIR"); !direct.empty())
        return direct;
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty())
        config = Home() + "/.config";
    std::ifstream dirs(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        // The line XDG_DOCUMENTS_DIR="$HOME/Documents" loses its quotes here, and with a home of
        // /home/u it becomes /home/u/Documents.
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = Home() + value.substr(5);
        // A relative path or a folder that does not exist is passed over, and reading goes on, so
        // a later line may still supply the answer. With none, the home folder is used.
        if (!value.empty() && value[0] == '/' && fs::is_directory(value))
            return value;
    }
    return Home();
}

// ---- File operations ---------------------------------------------------------

std::vector<std::string> ParseList(LPCSTR list)
{
    // Splits a double-NUL-ended list: "a", NUL, "b", NUL, NUL gives two names. A null list, or one
    // that starts with NUL, gives none.
    std::vector<std::string> out;
    if (!list)
        return out;
    size_t total = 0;
    // The limit is tested between names, so it bounds how many are gathered but does not cut a
    // single long name.
    for (const char* p = list; *p && total < kListLimit;) {
        const size_t length = std::strlen(p);
        out.emplace_back(p, length);
        total += length + 1;
        p += length + 1;
    }
    return out;
}

// Callers pass the last path component, so wildcards in a folder's name are taken literally.
bool HasPattern(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Sources with their patterns expanded; false when one is missing.
bool ExpandSources(const std::vector<std::string>& from, std::vector<fs::path>* out)
{
    for (const std::string& source : from) {
        fs::path p(source);
        const std::string leaf = p.filename().string();
        if (!HasPattern(leaf)) {
            std::error_code ec;
            // symlink_status does not follow links, so a link whose target is gone still counts as
            // a present source.
            if (!fs::exists(fs::symlink_status(p, ec)))
                return false;
            out->push_back(p);
            continue;
        }
        // A bare pattern such as "*.txt" has no parent path and is searched for in the current
        // folder.
        const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
        std::error_code ec;
        // Matches are collected before any file is changed, so the operation cannot disturb this
        // walk. FNM_PERIOD keeps "*" from matching names with a leading dot. A pattern without
        // matches adds nothing and is not an error here; SHFileOperationA refuses the call if the
        // whole list ends up empty.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (fnmatch(leaf.c_str(), it->path().filename().c_str(), FNM_PERIOD) == 0)
                out->push_back(it->path());
    }
    return true;
}

// Compares component by component, so /a/bc is not inside /a/b, as a plain string prefix test
// would claim. Equal paths count as inside.
bool Inside(const fs::path& inner, const fs::path& outer)
{
    std::error_code ec;
    // The weakly canonical form resolves links and ".." in the part that exists and accepts a
    // missing tail, which a target not yet made usually has.
    const fs::path a = fs::weakly_canonical(inner, ec);
    const fs::path b = fs::weakly_canonical(outer, ec);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty())
            continue;
        if (ai == a.end() || *ai != *bi)
            return false;
    }
    return true;
}

// Asks before replacing a file unless the caller said not to; false skips
// it, and `abort` stops the whole operation.
bool MayReplace(const SHFILEOPSTRUCTA& op, const fs::path& target, bool* abort)
{
    std::error_code ec;
    if ((op.fFlags & FOF_NOCONFIRMATION) || !fs::exists(fs::symlink_status(target, ec)))
        return true;
    const std::string text = "The file \"" + target.string() + "\" already exists.\n\nReplace it?";
    switch (MessageBoxA(op.hwnd, text.c_str(), "Confirm File Replace", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return true;
    case IDCANCEL:
        *abort = true;
        return false;
    default:
        return false;
    }
}

// Makes the target's parent folders, then copies. A failure to make them is not reported by
// itself; it shows when the copy fails.
bool CopyOne(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    // Links are copied as links instead of being followed, and files already at the target are
    // replaced; the question to the user has to come before this call.
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                         fs::copy_options::copy_symlinks;
    ec.clear();
    fs::copy(source, target, options, ec);
    return !ec;
}

bool MoveOne(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    ec.clear();
    // Renaming onto a folder that has contents fails, so two folders are merged by copying. The
    // source is removed only after the copy has succeeded, so a failed merge leaves it in place.
    if (fs::is_directory(target, ec) && fs::is_directory(source, ec)) {
        // Into an existing folder: the contents join it.
        if (!CopyOne(source, target))
            return false;
        fs::remove_all(source, ec);
        return !ec;
    }
    ec.clear();
    fs::rename(source, target, ec);
    if (!ec)
        return true;
    // Across file systems: copy, then remove.
    if (!CopyOne(source, target))
        return false;
    fs::remove_all(source, ec);
    return !ec;
}

// Works in two passes: the first computes and checks every target, the second changes files. A bad
// destination found for the last source therefore stops the call before the first one is touched.
int CopyOrMove(SHFILEOPSTRUCTA& op, const std::vector<fs::path>& sources, bool move)
{
    const std::vector<std::string> to = ParseList(op.pTo);
    if (to.empty())
        return DE_INVALIDFILES;
    // The destinations are matched against the sources after pattern expansion. If the counts
    // differ, the flag has no effect and the first destination serves all sources.
    const bool multiDest = (op.fFlags & FOF_MULTIDESTFILES) && to.size() == sources.size();
    std::error_code ec;
    // Where each source goes.
    std::vector<fs::path> targets;
    for (size_t i = 0; i < sources.size(); ++i) {
        const fs::path dest(multiDest ? to[i] : to[0]);
        const bool folderSource = fs::is_directory(sources[i], ec);
        // Copying a.txt and b.txt to /out gives /out/a.txt and /out/b.txt even when /out does not
        // exist yet. A single a.txt sent to /out/c.txt, where c.txt is no folder, takes that exact
        // name.
        const bool intoFolder = !multiDest && (sources.size() > 1 || folderSource || fs::is_directory(dest, ec));
        targets.push_back(intoFolder ? dest / sources[i].filename() : dest);
        // Without this check a recursive copy could descend into its own output. It also catches a
        // folder aimed at itself, so the check below mostly serves files.
        if (folderSource && Inside(targets.back(), sources[i]))
            return DE_DESTSUBTREE;
        // Compares the files themselves and not their spelling, so a different path or a hard link
        // to the same file is caught. A target that does not exist gives false.
        if (fs::equivalent(sources[i], targets.back(), ec))
            return DE_SAMEFILE;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        bool abort = false;
        if (!fs::is_directory(sources[i], ec) && !MayReplace(op, targets[i], &abort)) {
            if (abort) {
                // Cancel is reported through this flag with a return of 0, and sources already
                // handled stay as they are. Answering No skips just the one file and does not set
                // the flag.
                op.fAnyOperationsAborted = TRUE;
                return 0;
            }
            continue;
        }
        if (!(move ? MoveOne(sources[i], targets[i]) : CopyOne(sources[i], targets[i])))
            return DE_ERROR;
    }
    return 0;
}

} // namespace

void SetLauncher(Launcher launcher)
{
    std::lock_guard<std::mutex> guard(g_launcherLock);
    g_launcher = std::move(launcher);
}

// Builds the ANSI form of the record that DropNames reads. The caller owns the returned block
// until it passes it on.
HDROP MakeDrop(const std::vector<std::string>& paths, POINT client, bool nonClient)
{
    // The extra byte is the NUL that closes the list. For "/a" and "/b" the size is the header
    // plus 3 + 3 + 1 bytes.
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& p : paths)
        bytes += p.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block)
        return nullptr;
    auto* data = static_cast<BYTE*>(GlobalLock(block));
    DROPFILES header{static_cast<DWORD>(sizeof(DROPFILES)), client, nonClient, FALSE};
    std::memcpy(data, &header, sizeof header);
    size_t at = sizeof(DROPFILES);
    for (const std::string& p : paths) {
        std::memcpy(data + at, p.c_str(), p.size() + 1);
        at += p.size() + 1;
    }
    data[at] = 0;
    GlobalUnlock(block);
    return reinterpret_cast<HDROP>(block);
}

// Returns true once the message is posted, not once the window has dealt with it. The paths are
// copied into the record, so the caller's list may go away at once.
bool DropFiles(const std::vector<std::string>& paths, POINT screen)
{
    if (paths.empty())
        return false;
    HWND target = WindowFromPoint(screen);
    // Climbs from the window under the point to the nearest ancestor that accepts files. A window
    // without WS_CHILD ends the climb, so an owner is not mistaken for a parent.
    while (target && !(GetWindowLongA(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        target = (GetWindowLongA(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : nullptr;
    if (!target)
        return false;
    POINT client = screen;
    ScreenToClient(target, &client);
    RECT area{};
    GetClientRect(target, &area);
    // The record carries client coordinates, and a point outside the client area, such as on the
    // title bar, is flagged as non-client.
    HDROP drop = MakeDrop(paths, client, !PtInRect(&area, client));
    if (!drop)
        return false;
    // A successful post hands the block to the receiving window, which frees it with DragFinish;
    // after a failed post it is still ours to free.
    if (!PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
        GlobalFree(reinterpret_cast<HGLOBAL>(drop));
        return false;
    }
    return true;
}

} // namespace win::shell

using namespace win::shell;

void DragAcceptFiles(HWND window, BOOL accept)
{
    const LONG ex = GetWindowLongA(window, GWL_EXSTYLE);
    SetWindowLongA(window, GWL_EXSTYLE,
                   accept ? ex | static_cast<LONG>(WS_EX_ACCEPTFILES) : ex & ~static_cast<LONG>(WS_EX_ACCEPTFILES));
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size)
{
    const std::vector<std::string> names = DropNames(drop, nullptr);
    // This must come before the range check, which would otherwise answer 0 for the count request.
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(names.size());
    if (index >= names.size())
        return 0;
    const std::string& name = names[index];
    if (!buffer)
        return static_cast<UINT>(name.size());
    if (size == 0)
        return 0;
    // One byte is kept for the NUL: the 8-character "/a/b.txt" in a buffer of 5 yields "/a/b" and
    // returns 4. A caller wanting the full name passes its length plus one.
    const size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point)
{
    DROPFILES header{};
    DropNames(drop, &header);
    if (point)
        *point = header.pt;
    return !header.fNC;
}

// Frees the record, so the handle must not be queried afterwards. Null is ignored.
void DragFinish(HDROP drop)
{
    if (drop)
        GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}

BOOL DragDetect(HWND window, POINT point)
{
    const int dx = std::max(1, GetSystemMetrics(SM_CXDRAG));
    const int dy = std::max(1, GetSystemMetrics(SM_CYDRAG));
    // PtInRect leaves out the right and bottom edges, hence the + 1. With x = 100 and dx = 4 the
    // zone covers 96 to 104, and the drag begins at 95 or 105.
    const RECT zone{point.x - dx, point.y - dy, point.x + dx + 1, point.y + dy + 1};
    // The high bit means the button is down. If it is already up, no button-up message would come
    // to end the loop.
    if (!(GetKeyState(VK_LBUTTON) & 0x8000))
        return FALSE;
    // Capture brings mouse moves here even after the pointer has left the window; its loss also
    // serves as the sign to give up.
    SetCapture(window);
    // A modal loop of its own, so that ending the thread's loops (the
    // program is asked to end) ends it too: no drag then.
    win::ModalLoop loop(nullptr);
    loop.m_filter = [&](MSG& msg) {
        if (GetCapture() != window) {
            loop.End(FALSE);
            return false;
        }
        if (msg.message == WM_MOUSEMOVE) {
            POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            // Move messages hold client coordinates of their window, while the zone is in screen
            // coordinates.
            ClientToScreen(msg.hwnd, &at);
            if (!PtInRect(&zone, at)) {
                // The move that starts the drag is the drag's first move
                // too: the window taking the mouse for the drag sees it.
                win::user::PutMouseMoveBack(msg);
                loop.End(TRUE);
            }
            return true;
        }
        if (msg.message == WM_LBUTTONUP || (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)) {
            loop.End(FALSE);
            return true;
        }
        // Other mouse and key input goes nowhere while the button is held.
        return (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
               (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST);
    };
    // A capture taken away by a message handled meanwhile ends the wait.
    loop.m_idle = [&] {
        if (GetCapture() != window)
            loop.End(FALSE);
    };
    loop.m_cancelResult = FALSE;
    const BOOL dragged = static_cast<BOOL>(loop.Run(window, FALSE));
    // Another window may have taken the capture meanwhile, and it must not lose it here.
    if (GetCapture() == window)
        ReleaseCapture();
    return dragged;
}

int SHFileOperationA(LPSHFILEOPSTRUCTA op)
{
    if (!op)
        return DE_INVALIDFILES;
    op->fAnyOperationsAborted = FALSE;
    std::vector<fs::path> sources;
    const std::vector<std::string> from = ParseList(op->pFrom);
    // Everything is checked before the switch, so one missing source stops the call with no file
    // changed.
    if (from.empty() || !ExpandSources(from, &sources) || sources.empty())
        return DE_INVALIDFILES;
    std::error_code ec;
    switch (op->wFunc) {
    case FO_COPY:
        return CopyOrMove(*op, sources, false);
    case FO_MOVE:
        return CopyOrMove(*op, sources, true);
    case FO_RENAME: {
        const std::vector<std::string> to = ParseList(op->pTo);
        if (sources.size() != 1 || to.empty())
            return DE_INVALIDFILES;
        fs::path target(to[0]);
        // A bare new name stays in the source's folder: /a/x.txt renamed to y.txt becomes
        // /a/y.txt.
        if (!target.has_parent_path())
            target = sources[0].parent_path() / target;
        // A rename onto an existing name is refused without asking, because fs::rename would
        // silently replace a file.
        if (fs::exists(fs::symlink_status(target, ec)))
            return DE_SAMEFILE;
        fs::rename(sources[0], target, ec);
        return ec ? DE_ERROR : 0;
    }
    case FO_DELETE:
        for (const fs::path& source : sources) {
            // Folders go with their contents, and a link is removed without touching what it
            // points to. A source listed twice does no harm, since removing a path already gone is
            // not an error.
            fs::remove_all(source, ec);
            if (ec)
                return DE_ERROR;
        }
        return 0;
    default:
        return DE_INVALIDFILES;
    }
}

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path)
{
    if (!path)
        return E_INVALIDARG;
    // Set before anything can fail, so the later error returns leave an empty string in the
    // buffer.
    path[0] = '\0';
    std::string result;
    // The mask drops CSIDL_FLAG_CREATE (0x8000), leaving the folder's number: 0x801A becomes
    // 0x001A, CSIDL_APPDATA.
    switch (folder & 0xFF) {
    case CSIDL_PERSONAL:
        result = DocumentsFolder();
        break;
    case CSIDL_APPDATA:
        result = Env("XDG_CONFIG_HOME");
        if (result.empty())
            result = Home() + "/.config";
        break;
    case CSIDL_LOCAL_APPDATA:
        result = Env("XDG_DATA_HOME");
        if (result.empty())
            result = Home() + "/.local/share";
        break;
    case CSIDL_COMMON_APPDATA:
        result = Env("KESTRELON_DATA_DIR");
        if (result.empty())
            result = win::ModuleFolder();
        break;
    default:
        return E_INVALIDARG;
    }
    // Trailing slashes are removed so that callers can append "/name", but a lone "/" stays.
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    // A path of exactly MAX_PATH characters is refused too, since its NUL would not fit.
    if (result.size() >= MAX_PATH)
        return E_FAIL;
    if (folder & CSIDL_FLAG_CREATE) {
        std::error_code ec;
        fs::create_directories(result, ec);
    }
    std::memcpy(path, result.c_str(), result.size() + 1);
    return S_OK;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR directory, INT)
{
    auto answer = [](INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); };
    const std::string action = verb ? verb : "open";
    // "explore" is handled just like "open"; other verbs, such as "print", are refused before
    // anything starts.
    if (!action.empty() && action != "open" && action != "explore")
        return answer(SE_ERR_NOASSOC);
    if (!file || !*file)
        return answer(SE_ERR_FNF);
    std::string target = file;
    // A relative file name is taken in the given folder; an address as it is.
    if (directory && *directory && target.find("://") == std::string::npos && target[0] != '/')
        target = std::string(directory) + "/" + target;
    // Callers test for a value above 32, so 42 serves only as a success mark and is no usable
    // module handle. Any launch failure is reported as SE_ERR_FNF, whatever its cause.
    return Launch({"xdg-open", target}) ? answer(42) : answer(SE_ERR_FNF);
}
