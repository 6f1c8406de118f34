// The open and save dialog, built here as an Explorer-form dialog over the
// real file system: folders first, then the files the chosen type's
// patterns match (without regard to case). Names are bytes: those that are
// not UTF-8 show replacement characters and come back as they are.
// Unreadable folders and broken links show as empty or plain entries.

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/CommDlg/CommDlg.h"
#include "Platform/Win/Controls/ControlBuilding.h"
#include "Platform/Win/Controls/DialogBuilding.h"
#include "Platform/Win/Kernel/CdDrives.h"
#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Kernel/Resources.h"

namespace fs = std::filesystem;

namespace win::commdlg {

// The last failure of a common dialog on this thread (CommDlgExtendedError).
DWORD& LastCommonDialogError()
{
    // Handed out by reference so that the dialogs can set it in place. Run clears it on entry, so
    // a value left by an earlier dialog does not show up after a later success.
    thread_local DWORD error = 0;
    return error;
}

namespace {


constexpr const char* kStateProperty = "KestrelonFileDialog";
// Bounds the walk through a caller's filter string, whose end is marked just by an empty string.
constexpr size_t kFilterLimit = 64 * 1024;
constexpr int kGripId = 0x0500;
constexpr int kHookChildId = 0x0501;
constexpr int kToolBarId = 0x04A0;

struct Filter {
    std::string description;
    std::vector<std::string> patterns;
};

struct Entry {
    std::string name; // bytes as the file system has them
    bool folder = false;
};

struct FileDialog {
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    std::string folder;
    std::vector<Filter> filters;
    // A 0-based index into filters, while nFilterIndex counts from 1. Run clamps it and
    // ParseFilters returns at least one filter, so it can be used without a check.
    int filter = 0;
    // While this is not empty it replaces the chosen type's patterns; Navigate and a new choice of
    // type both clear it.
    std::vector<std::string> typedPatterns; // a pattern typed in the name field
    // In the same order as the rows of the list, so a row number is also an index here. Names are
    // taken from here and not from the row's text, which may hold replacement characters.
    std::vector<Entry> entries;
    std::vector<std::string> lookIn; // the folders of the "Look in" list, in its order
    HWND child = nullptr; // the hook's dialog
    // In pixels. It is set before the hook's dialog is created, and Layout reserves this height at
    // the bottom.
    SIZE childSize{};
    HIMAGELIST icons = nullptr;
};

FileDialog* StateOf(HWND dialog) { return static_cast<FileDialog*>(GetPropA(dialog, kStateProperty)); }

bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower is undefined for negative values other than EOF, and a plain char above 0x7F may
        // be negative, hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

std::vector<std::string> SplitPatterns(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The test is <= so that the piece after the last ';' is also taken: it ends at text.size(),
    // and start then becomes size + 1 and stops the loop. "*.TXT; *.*" gives "*.TXT" and "*".
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string p = text.substr(start, end - start);
        while (!p.empty() && p.front() == ' ')
            p.erase(p.begin());
        while (!p.empty() && p.back() == ' ')
            p.pop_back();
        // fnmatch would demand a period for "*.*" and miss a name such as "Makefile", while on
        // Windows the pattern means every file, so it becomes "*". Empty pieces are dropped.
        if (!p.empty())
            out.push_back(p == "*.*" ? "*" : p);
        start = end + 1;
    }
    return out;
}

std::vector<Filter> ParseFilters(LPCSTR text)
{
    std::vector<Filter> out;
    size_t total = 0;
    // The text is a run of strings: description, patterns, description, patterns, then an empty
    // string. Adding the length plus 1 steps over each NUL. A description with no patterns after
    // it ends the walk and is dropped.
    while (text && *text && total < kFilterLimit) {
        Filter f;
        f.description = text;
        total += f.description.size() + 1;
        text += f.description.size() + 1;
        if (!*text)
            break;
        const std::string patterns = text;
        total += patterns.size() + 1;
        text += patterns.size() + 1;
        f.patterns = SplitPatterns(patterns);
        out.push_back(std::move(f));
    }
    // Keeps the list from being empty, also for a null or empty filter string; Run and FillList
    // index it on the strength of that.
    if (out.empty())
        out.push_back(Filter{"All Files (*.*)", {"*"}});
    return out;
}

bool Matches(const std::vector<std::string>& patterns, const std::string& name)
{
    for (const std::string& p : patterns)
        if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    return false;
}

// The name for showing: invalid UTF-8 becomes U+FFFD.
std::string Shown(const std::string& bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        // A length of 0 means no valid sequence starts here. One byte is then replaced and
        // skipped, so the loop moves on and picks up again at the next valid character.
        const size_t n = Utf8SequenceLength(std::string_view(bytes).substr(i));
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes, i, n);
            i += n;
        }
    }
    return out;
}

bool HasPattern(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// A CD drive's path ("D:", "D:\", "D:\Track01.cda"): the one place where
// the program's paths carry drive letters. An audio disc's root holds its
// tracks and no folders.
bool IsDrivePath(const std::string& path)
{
    // "D:" and "D:\x" count as drive paths; "D:x" does not, because the third character has to be
    // a slash of either kind.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

std::string DriveRoot(char letter)
{
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))) + ":\\";
}

std::string Join(const std::string& folder, const std::string& name)
{
    // A name that is already absolute, of either kind, replaces the folder, so a full path can be
    // typed in the name field.
    if ((!name.empty() && name[0] == '/') || IsDrivePath(name))
        return name;
    if (IsDrivePath(folder))
        return DriveRoot(folder[0]) + name;
    // The root already ends in a slash, so "/" and "etc" give "/etc" and not "//etc".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsFolder(const std::string& path)
{
    // On a drive just the root is a folder: "D:\" has nothing after its slashes and passes if the
    // drive is found, while in "D:\Track01.cda" the search stops at index 3 and the answer is
    // false.
    if (IsDrivePath(path))
        return path.find_first_not_of("\\/", 2) == std::string::npos && win::FindCdDrive(path[0], nullptr);
    // The error_code form returns false instead of throwing when the path cannot be read; Exists
    // relies on the same.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Exists(const std::string& path)
{
    if (IsDrivePath(path))
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    std::error_code ec;
    return fs::exists(path, ec);
}

// The folder and name parts of a path, either kind.
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    // "D:\Track01.cda" gives "D:\" and "Track01.cda"; a plain "/home/u/a.txt" gives "/home/u" and
    // "a.txt".
    if (IsDrivePath(path)) {
        const size_t name = path.find_first_not_of("\\/", 2);
        return {DriveRoot(path[0]), name == std::string::npos ? std::string() : path.substr(name)};
    }
    const fs::path p(path);
    return {p.parent_path().string(), p.filename().string()};
}

HIMAGELIST MakeIcons()
{
    // Three 16 by 16 images in one strip: 0 is the folder, 1 the page, 2 the up arrow. FillList
    // and the tool bar button use these numbers.
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 0);
    HDC screen = GetDC(nullptr);
    HBITMAP strip = CreateCompatibleBitmap(screen, 48, 16);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, strip);
    auto fill = [&](RECT r, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
    };
    // Magenta marks the transparent parts; ImageList_AddMasked below is given the same colour, so
    // the two have to agree.
    fill(RECT{0, 0, 48, 16}, RGB(255, 0, 255));
    fill(RECT{1, 3, 15, 14}, RGB(200, 160, 40)); // a folder
    fill(RECT{1, 2, 7, 4}, RGB(200, 160, 40));
    fill(RECT{19, 1, 29, 15}, RGB(96, 96, 96)); // a page
    fill(RECT{20, 2, 28, 14}, RGB(255, 255, 255));
    fill(RECT{33, 5, 47, 15}, RGB(200, 160, 40)); // up one level: a folder under an arrow
    fill(RECT{39, 1, 41, 11}, RGB(0, 0, 0));
    // The arrow head, from its base up: row 0 covers x 36 to 44 at y 4, and row 3 covers x 39 to
    // 41 at y 1, each row two pixels narrower than the one below it.
    for (int row = 0; row < 4; ++row)
        fill(RECT{36 + row, 4 - row, 44 - row, 5 - row}, RGB(0, 0, 0));
    // The strip has to be out of the device context before the image list reads it and before it
    // is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ImageList_AddMasked(list, strip, RGB(255, 0, 255));
    DeleteObject(strip);
    return list;
}

// A folder as the "Look in" list shows it: a CD drive's root with the
// name of the disc in it ("D:\ (Audio CD)").
std::string FolderLabel(const std::string& folder)
{
    char volume[64] = {};
    if (IsDrivePath(folder) &&
        GetVolumeInformationA(folder.c_str(), volume, sizeof(volume), nullptr, nullptr, nullptr, nullptr, 0) &&
        volume[0])
        return Shown(folder + " (" + volume + ")");
    return Shown(folder);
}

// The "Look in" list: the folder and the folders above it, then the CD
// drives that are not the folder itself.
void FillFolderCombo(HWND dialog, FileDialog& fd)
{
    HWND combo = GetDlgItem(dialog, cmb2);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // lookIn is rebuilt together with the combo, so a combo index is also an index into lookIn.
    fd.lookIn.clear();
    if (IsDrivePath(fd.folder)) {
        fd.lookIn.push_back(DriveRoot(fd.folder[0]));
    } else {
        // Climbs until a path is its own parent. "/home/u" lists "/home/u", "/home" and "/", and
        // stops because the parent of "/" is "/" again.
        for (fs::path p(fd.folder);; p = p.parent_path()) {
            fd.lookIn.push_back(p.string());
            if (p == p.parent_path() || p.string().empty())
                break;
        }
    }
    const size_t drives = win::GetCdDrives().size();
    for (size_t i = 0; i < drives; ++i) {
        // Drive letters run on from D in the order of GetCdDrives: index 0 is "D:\", index 1 is
        // "E:\". The drive now open is at the front already and is not added twice.
        const std::string root = DriveRoot(static_cast<char>('D' + i));
        if (root != fd.lookIn.front())
            fd.lookIn.push_back(root);
    }
    for (const std::string& folder : fd.lookIn)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FolderLabel(folder).c_str()));
    // Entry 0 is the current folder. Setting the selection by message sends no CBN_SELCHANGE, so
    // this does not lead back into Navigate.
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

// The entries of a CD drive's root as the file search calls give them.
void ListDrive(const std::string& root, std::vector<Entry>& files, const std::vector<std::string>& patterns)
{
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((root + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    // FindFirstFileA has already filled in the first entry, so the body runs before the next one
    // is asked for.
    do {
        const std::string name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && Matches(patterns, name))
            files.push_back(Entry{name, false});
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

void ListFolder(const std::string& path, std::vector<Entry>& folders, std::vector<Entry>& files,
                const std::vector<std::string>& patterns)
{
    std::error_code ec;
    // Both the constructor and increment report through ec, so an unreadable folder ends the loop
    // with what was gathered instead of throwing.
    for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Names that start with a period are hidden files by Unix custom and are left out.
        if (name.empty() || name[0] == '.')
            continue;
        // Kept apart from ec, so that a link that cannot be followed does not end the whole
        // listing.
        std::error_code typeError;
        const bool folder = fs::is_directory(it->path(), typeError); // a broken link is no folder
        // Folders skip the pattern test, so the user can still walk through them whatever type is
        // chosen.
        if (folder)
            folders.push_back(Entry{name, true});
        else if (Matches(patterns, name))
            files.push_back(Entry{name, false});
    }
}

void FillList(HWND dialog, FileDialog& fd)
{
    fd.entries.clear();
    std::vector<Entry> folders;
    std::vector<Entry> files;
    // A reference, not a copy: it stays valid because neither filters nor typedPatterns changes
    // while the list is filled.
    const std::vector<std::string>& patterns =
        fd.typedPatterns.empty() ? fd.filters[static_cast<size_t>(fd.filter)].patterns : fd.typedPatterns;
    if (IsDrivePath(fd.folder))
        ListDrive(fd.folder, files, patterns);
    else
        ListFolder(fd.folder, folders, files, patterns);
    auto byName = [](const Entry& a, const Entry& b) { return LessNoCase(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // Folders go in front and the sorted files after them. The list is filled in this order and
    // has no sort style, which keeps row i and entries[i] together.
    fd.entries = folders;
    fd.entries.insert(fd.entries.end(), files.begin(), files.end());
    HWND list = GetDlgItem(dialog, lst2);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < fd.entries.size(); ++i) {
        const std::string text = Shown(fd.entries[i].name);
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<char*>(text.c_str());
        item.iImage = fd.entries[i].folder ? 0 : 1;
        item.lParam = static_cast<LPARAM>(i);
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
}

// Tells the hook's dialog of an Explorer-form dialog what happened (a
// WM_NOTIFY with an OFNOTIFYA); its answer, 0 without a hook's dialog.
LRESULT NotifyHook(HWND dialog, FileDialog& fd, UINT code)
{
    // Before MakeHookChild has run there is no child, so the first Navigate during set-up tells
    // nobody. The IsWindow test covers a child that has since been destroyed.
    if (!fd.child || !(fd.ofn->Flags & OFN_EXPLORER) || !IsWindow(fd.child))
        return 0;
    OFNOTIFYA notify{};
    notify.hdr.hwndFrom = dialog;
    notify.hdr.code = code;
    notify.lpOFN = fd.ofn;
    return SendMessageA(fd.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

void Navigate(HWND dialog, FileDialog& fd, const std::string& folder)
{
    std::error_code ec;
    // Makes the path absolute and resolves links and "..", so that the folder chain is a true list
    // of parents: "/home/u/../v" becomes "/home/v" if no links are involved. If that fails, the
    // folder is kept as given. A drive path is not a file system path here and is reduced to its
    // root.
    fs::path p = IsDrivePath(folder) ? fs::path() : fs::weakly_canonical(fs::path(folder), ec);
    fd.folder = IsDrivePath(folder) ? DriveRoot(folder[0]) : ec || p.empty() ? folder : p.string();
    // Cleared before FillList, so a typed pattern lasts just for the folder it was typed in.
    fd.typedPatterns.clear();
    FillFolderCombo(dialog, fd);
    FillList(dialog, fd);
    // Sent last, so the hook finds the combo and the list already showing the new folder.
    NotifyHook(dialog, fd, CDN_FOLDERCHANGE);
}

void Layout(HWND dialog, FileDialog& fd)
{
    RECT c{};
    GetClientRect(dialog, &c);
    const int m = 8;
    const int W = c.right;
    // The read-only box takes a row of its own under the type.
    const int box = (fd.ofn->Flags & OFN_HIDEREADONLY) ? 0 : 24;
    // H is the bottom of the dialog's own controls, above the read-only row and the hook's dialog.
    // With a client height of 324, no child and the box shown, H is 300: the list runs from 38 to
    // 220, the name row starts at 228, the type row at 260 and the box at 290.
    const int H = c.bottom - fd.childSize.cy - box;
    auto place = [&](int id, int x, int y, int w, int h) {
        // Widths and heights are kept at 1 or more, because a very small window would make the
        // subtractions negative.
        if (HWND w_ = GetDlgItem(dialog, id))
            MoveWindow(w_, x, y, std::max(w, 1), std::max(h, 1), TRUE);
    };
    place(stc4, m, m + 4, 64, 16);
    // For a combo box the height includes its drop-down list, hence 160. At a client width of 400
    // it spans 78 to 360, and the tool bar begins at 366.
    place(cmb2, m + 70, m, W - 2 * m - 70 - 32, 160);
    place(kToolBarId, W - m - 26, m, 26, 24);
    place(lst2, m, m + 30, W - 2 * m, H - (m + 30) - 80);
    place(stc3, m, H - 68, 80, 16);
    place(edt1, m + 86, H - 72, W - 2 * m - 86 - 86, 22);
    place(IDOK, W - m - 78, H - 72, 78, 24);
    place(stc2, m, H - 36, 80, 16);
    place(cmb1, m + 86, H - 40, W - 2 * m - 86 - 86, 160);
    place(IDCANCEL, W - m - 78, H - 40, 78, 24);
    place(chx1, m + 86, H - 10, W - 2 * m - 86 - 86, 18);
    // The grip is placed from the real bottom and not from H, so it stays in the window's corner
    // below a hook's dialog.
    place(kGripId, W - 16, c.bottom - 16, 16, 16);
    if (fd.child)
        MoveWindow(fd.child, 0, H + box, std::max<LONG>(W, fd.childSize.cx), fd.childSize.cy, TRUE);
}

void Fail(HWND dialog, DWORD error)
{
    // Set before the dialog ends; Run then returns FALSE and leaves this value for
    // CommDlgExtendedError.
    LastCommonDialogError() = error;
    EndDialog(dialog, FALSE);
}

// True when the user's answer is the button given as yes. For a plain notice with MB_OK the
// callers ignore the result.
bool Ask(HWND dialog, const std::string& text, UINT type, int yes)
{
    const FileDialog* fd = StateOf(dialog);
    const std::string title = fd && fd->ofn->lpstrTitle ? fd->ofn->lpstrTitle : (fd && fd->save ? "Save As" : "Open");
    return MessageBoxA(dialog, text.c_str(), title.c_str(), type) == yes;
}

// The names the name field holds: one, or several in quotes.
std::vector<std::string> TypedNames(const std::string& text)
{
    std::vector<std::string> names;
    // Without quotes the whole text is one name, so inner spaces are kept and just the trailing
    // ones are dropped.
    if (text.find('"') == std::string::npos) {
        std::string t = text;
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        if (!t.empty())
            names.push_back(t);
        return names;
    }
    size_t at = 0;
    // Each pass takes one quoted pair and goes on after its closing quote, so "a.txt" "b.txt",
    // both in quotes, gives two names. An empty pair adds nothing, and an opening quote without a
    // partner ends the search.
    while ((at = text.find('"', at)) != std::string::npos) {
        const size_t end = text.find('"', at + 1);
        if (end == std::string::npos)
            break;
        if (end > at + 1)
            names.push_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return names;
}

// Writes the choice into the caller's record; false (with the error set)
// when the buffer is short.
bool WriteResult(FileDialog& fd, const std::string& folder, const std::vector<std::string>& names)
{
    OPENFILENAMEA& ofn = *fd.ofn;
    std::string out;
    WORD offset = 0;
    WORD extension = 0;
    if (names.size() == 1) {
        out = Join(folder, names[0]);
        // For "/home/u/a.txt" the last slash is at 7, so the offset is 8; the period is at 9, so
        // the extension starts at 10. In "/home/u/.txt" the period sits at the offset itself, so
        // the extension is 0.
        const size_t slash = out.find_last_of("/\\");
        offset = static_cast<WORD>(std::min<size_t>(slash == std::string::npos ? 0 : slash + 1, 0xFFFF));
        const size_t dot = out.rfind('.');
        extension = dot != std::string::npos && dot > offset ? static_cast<WORD>(std::min<size_t>(dot + 1, 0xFFFF)) : 0;
        out.push_back('\0');
    } else {
        out = folder;
        out.push_back('\0');
        // Several names are written as the folder, a NUL, each name with its NUL, and one more
        // NUL. For "/m" with "a" and "b" that is 8 bytes, and the offset is 3, the start of the
        // first name.
        offset = static_cast<WORD>(std::min<size_t>(out.size(), 0xFFFF));
        for (const std::string& n : names) {
            out += n;
            out.push_back('\0');
        }
        out.push_back('\0');
    }
    // out already holds its terminators, so its size is exactly the room needed.
    if (!ofn.lpstrFile || ofn.nMaxFile < out.size()) {
        // The first two bytes tell the size needed.
        if (ofn.lpstrFile && ofn.nMaxFile >= 2) {
            const WORD needed = static_cast<WORD>(std::min<size_t>(out.size(), 0xFFFF));
            std::memcpy(ofn.lpstrFile, &needed, sizeof needed);
        }
        LastCommonDialogError() = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(ofn.lpstrFile, out.data(), out.size());
    ofn.nFileOffset = offset;
    ofn.nFileExtension = extension;
    ofn.nFilterIndex = static_cast<DWORD>(fd.filter + 1);
    // A title is given just for a single choice. One that does not fit is cut so that the NUL
    // still has room: "a.txt" in 4 bytes becomes "a.t".
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0 && names.size() == 1) {
        const std::string title = fs::path(names[0]).filename().string();
        const size_t n = std::min<size_t>(title.size(), ofn.nMaxFileTitle - 1);
        std::memcpy(ofn.lpstrFileTitle, title.data(), n);
        ofn.lpstrFileTitle[n] = '\0';
    }
    return true;
}

// The extension a name typed without one takes: the default extension as
// callers give it, without the period ("kll"), or written as a pattern
// ("*.kll", ".kll"), which names the same extension. A pattern that names
// no one extension ("*", "*.*") gives none.
std::string DefaultExtension(LPCSTR given)
{
    std::string extension = given ? given : "";
    // The star goes first and the period second: "*.kll" becomes ".kll" and then "kll". "*.*" ends
    // as "*", which the test at the end turns into no extension.
    if (!extension.empty() && extension[0] == '*')
        extension.erase(0, 1);
    if (!extension.empty() && extension[0] == '.')
        extension.erase(0, 1);
    return HasPattern(extension) ? std::string() : extension;
}

// A file nobody may write (the read-only attribute), or that this user
// cannot write: the write bits count, as the superuser passes access().
bool IsReadOnly(const std::string& path)
{
    std::error_code ec;
    const fs::perms perms = fs::status(path, ec).permissions();
    if (ec)
        return false;
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (perms & write) == fs::perms::none || access(path.c_str(), W_OK) != 0;
}

// OK: the typed folder, pattern or name(s), checked as the flags ask.
void Accept(HWND dialog, FileDialog& fd)
{
    // The name field alone decides what is accepted; a selection in the list counts because
    // SelectionChanged copied its names here.
    const std::string typed = controls::WindowText(GetDlgItem(dialog, edt1));
    std::vector<std::string> names = TypedNames(typed);
    std::error_code ec;
    if (names.empty()) {
        // Nothing typed: OK opens the folder selected in the list.
        HWND list = GetDlgItem(dialog, lst2);
        // The search starts before row 0 and gives the first selected row, or -1 if there is none.
        // OK does nothing then, nor when the row is a file.
        const int sel = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (sel >= 0 && fd.entries[static_cast<size_t>(sel)].folder)
            Navigate(dialog, fd, Join(fd.folder, fd.entries[static_cast<size_t>(sel)].name));
        return;
    }
    if (names.size() == 1) {
        const std::string full = Join(fd.folder, names[0]);
        // A name such as "*.txt" filters the current folder and leaves the dialog open. One with a
        // '/' in it is not taken as a pattern.
        if (HasPattern(names[0]) && names[0].find('/') == std::string::npos) {
            fd.typedPatterns = SplitPatterns(names[0]);
            FillList(dialog, fd);
            return;
        }
        // Tested before an extension is added, so typing the name of an existing folder opens it.
        // The field is then cleared, so that the next OK does not read the same name inside the
        // new folder.
        if (IsFolder(full)) {
            Navigate(dialog, fd, full);
            SetDlgItemTextA(dialog, edt1, "");
            return;
        }
    }
    const DWORD flags = fd.ofn->Flags;
    std::string folder = fd.folder;
    if (names.size() == 1) {
        // A single name may carry its own folder.
        std::tie(folder, names[0]) = SplitPath(Join(fd.folder, names[0]));
        // Added just when the name has no period at all: with "txt", "notes" becomes "notes.txt"
        // while "notes.bak" stays as it is. This comes before the existence checks, so they look
        // at the final name.
        const std::string extension = DefaultExtension(fd.ofn->lpstrDefExt);
        if (!extension.empty() && names[0].find('.') == std::string::npos)
            names[0] += "." + extension;
    }
    if ((flags & OFN_PATHMUSTEXIST) && !IsFolder(folder)) {
        Ask(dialog, folder + "\nThe path does not exist.\nCheck the path and try again.", MB_OK | MB_ICONEXCLAMATION,
            IDOK);
        return;
    }
    // All names are checked before the choice is written to the record. A failed check returns
    // with the dialog still open, so the user can correct the name.
    for (const std::string& name : names) {
        const std::string full = Join(folder, name);
        const bool exists = Exists(full);
        if ((flags & OFN_FILEMUSTEXIST) && !exists) {
            Ask(dialog, full + "\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONEXCLAMATION,
                IDOK);
            return;
        }
        if (exists && (flags & OFN_NOREADONLYRETURN) && IsReadOnly(full)) {
            Ask(dialog, full + "\nThis file is read-only.\nChoose another name.", MB_OK | MB_ICONEXCLAMATION, IDOK);
            return;
        }
        // Asked just by the save dialog; any answer but Yes goes back to the open dialog.
        if (exists && fd.save && (flags & OFN_OVERWRITEPROMPT) &&
            !Ask(dialog, full + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION, IDYES))
            return;
    }
    // The flag is set before CDN_FILEOK goes out, so the hook reads the final state of the box in
    // the record.
    if (IsDlgButtonChecked(dialog, chx1) == BST_CHECKED)
        fd.ofn->Flags |= OFN_READONLY;
    else
        fd.ofn->Flags &= ~OFN_READONLY;
    // Unlike the checks above, a short buffer ends the dialog, since the user can do nothing about
    // it. WriteResult has already set the error.
    if (!WriteResult(fd, folder, names)) {
        EndDialog(dialog, FALSE);
        return;
    }
    // The hook's dialog sees the choice in the record and may refuse it.
    if (NotifyHook(dialog, fd, CDN_FILEOK) != 0 || !IsWindow(dialog))
        return;
    // A drive path is no directory that chdir could enter. The process's current folder changes
    // just when the choice was accepted, and a failure of chdir is ignored on purpose.
    if (!(flags & OFN_NOCHANGEDIR) && !IsDrivePath(folder))
        (void)!chdir(folder.c_str());
    EndDialog(dialog, TRUE);
}

void SelectionChanged(HWND dialog, FileDialog& fd)
{
    NotifyHook(dialog, fd, CDN_SELCHANGE);
    HWND list = GetDlgItem(dialog, lst2);
    std::vector<std::string> chosen;
    // Each search starts after the row found last, and -1 ends the loop. Selected folders are
    // passed over, so selecting just a folder leaves the name field as it was.
    for (int i = -1; (i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
        if (!fd.entries[static_cast<size_t>(i)].folder)
            chosen.push_back(fd.entries[static_cast<size_t>(i)].name);
    if (chosen.empty())
        return;
    std::string text;
    if (chosen.size() == 1) {
        text = chosen[0];
    } else {
        // Several names are put in quotes with a space between them, the form TypedNames takes
        // apart again when OK is pressed.
        for (const std::string& n : chosen)
            text += "\"" + n + "\" ";
    }
    SetDlgItemTextA(dialog, edt1, text.c_str());
}

// The hook's dialog calls the hook through the hook's own type: it answers
// UINT_PTR where a dialog procedure answers INT_PTR.
INT_PTR CALLBACK HookChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The state is found through the parent, where FileDialogProc stored it before this child was
    // created, so the hook can already be reached for the child's own WM_INITDIALOG.
    FileDialog* fd = StateOf(GetParent(child));
    if (!fd || !fd->ofn || !fd->ofn->lpfnHook)
        return FALSE;
    return static_cast<INT_PTR>(fd->ofn->lpfnHook(child, message, wParam, lParam));
}

void MakeHookChild(HWND dialog, FileDialog& fd)
{
    OPENFILENAMEA& ofn = *fd.ofn;
    // With either flag there is a child dialog. A hook without a template gets an empty one of
    // zero size, so that it still has a window to receive its notifications.
    if (!(ofn.Flags & OFN_ENABLEHOOK) && !(ofn.Flags & OFN_ENABLETEMPLATE))
        return;
    DialogDescription d;
    if ((ofn.Flags & OFN_ENABLETEMPLATE) && ofn.lpTemplateName) {
        ResourceBytes bytes = FindDialogTemplate(ofn.hInstance, ofn.lpTemplateName);
        // A template that is absent or cannot be read ends the whole dialog with an error instead
        // of opening it without the caller's controls.
        if (!bytes || !ReadDialogTemplate(bytes.data, bytes.size, &d)) {
            Fail(dialog, CDERR_FINDRESFAILURE);
            return;
        }
    } else {
        DialogTemplateBuilder empty(WS_CHILD | DS_CONTROL, 0, 0, 0, 0, "");
        ReadDialogTemplate(empty.Data(), empty.Size(), &d);
    }
    // Whatever style the template was written with, it has to become a plain child inside the file
    // dialog. WS_VISIBLE is removed so that it stays hidden until it has been created and the
    // dialog has grown.
    d.style = (d.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) | WS_CHILD | DS_CONTROL |
              WS_CLIPSIBLINGS;
    d.x = 0;
    d.y = 0;
    DLGPROC proc = (ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook ? HookChildProc : nullptr;
    RECT size{0, 0, d.cx, d.cy};
    // The template's size is in dialog units; MapDialogRect turns it into the pixels Layout works
    // with.
    MapDialogRect(dialog, &size);
    fd.childSize = SIZE{size.right, size.bottom};
    // The hook's dialog learns its place before WM_INITDIALOG reaches it.
    fd.child = controls::CreateDialogFromDescription(ofn.hInstance, d, dialog, proc, reinterpret_cast<LPARAM>(&ofn));
    // The hook has run during creation and may have closed the file dialog, so neither window is
    // touched without this check.
    if (!fd.child || !IsWindow(dialog))
        return;
    SetWindowLongPtrA(fd.child, GWLP_ID, kHookChildId);
    // The dialog grows by the child's height, so its own controls keep the room they had.
    if (fd.childSize.cy > 0) {
        RECT w{};
        GetWindowRect(dialog, &w);
        SetWindowPos(dialog, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + fd.childSize.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(fd.child, SW_SHOW);
}

INT_PTR CALLBACK FileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    FileDialog* fd = StateOf(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        fd = reinterpret_cast<FileDialog*>(lParam);
        // Has to come before anything that leads to StateOf; until it is set, messages such as an
        // early WM_SIZE find no state and are ignored.
        SetPropA(dialog, kStateProperty, fd);
        fd->icons = MakeIcons();
        SendDlgItemMessageA(dialog, lst2, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(fd->icons));
        if (HWND bar = GetDlgItem(dialog, kToolBarId)) {
            SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
            SendMessageA(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(fd->icons));
            TBBUTTON up{};
            // Image 2 of MakeIcons, the folder under an arrow.
            up.iBitmap = 2;
            up.idCommand = ID_FILEDLG_UPFOLDER;
            up.fsState = TBSTATE_ENABLED;
            up.fsStyle = TBSTYLE_BUTTON;
            SendMessageA(bar, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&up));
        }
        for (const Filter& f : fd->filters)
            SendDlgItemMessageA(dialog, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
        SendDlgItemMessageA(dialog, cmb1, CB_SETCURSEL, static_cast<WPARAM>(fd->filter), 0);
        // The starting folder and name.
        std::string initial = fd->ofn->lpstrFile ? fd->ofn->lpstrFile : "";
        std::string folder = fd->ofn->lpstrInitialDir && *fd->ofn->lpstrInitialDir ? fd->ofn->lpstrInitialDir : "";
        std::error_code ec;
        // With "/home/u/a.txt" in lpstrFile and no initial folder, the dialog starts in "/home/u"
        // with "a.txt" in the name field. A given initial folder takes precedence, but the name is
        // still cut down to "a.txt".
        if (!initial.empty() && initial.find('/') != std::string::npos) {
            const fs::path p(initial);
            if (folder.empty() && fs::is_directory(p.parent_path(), ec))
                folder = p.parent_path().string();
            initial = p.filename().string();
        }
        // A starting folder that does not exist falls back to the process's current folder.
        if (folder.empty() || !fs::is_directory(folder, ec))
            folder = fs::current_path(ec).string();
        SetDlgItemTextA(dialog, edt1, initial.c_str());
        Navigate(dialog, *fd, folder);
        // Comes after Navigate, which clears typed patterns and would otherwise undo this one.
        if (HasPattern(initial)) {
            fd->typedPatterns = SplitPatterns(initial);
            FillList(dialog, *fd);
        }
        if (fd->ofn->Flags & OFN_READONLY)
            CheckDlgButton(dialog, chx1, BST_CHECKED);
        MakeHookChild(dialog, *fd);
        // The hook's WM_INITDIALOG may have destroyed the dialog, and WM_NCDESTROY then removed
        // the property, so either sign ends the set-up.
        if (!IsWindow(dialog) || !StateOf(dialog))
            return FALSE;
        Layout(dialog, *fd);
        NotifyHook(dialog, *fd, CDN_INITDONE);
        // Repeated here because Navigate ran before the hook's dialog existed, and this is how the
        // hook learns of the starting folder.
        NotifyHook(dialog, *fd, CDN_FOLDERCHANGE);
        SetFocus(GetDlgItem(dialog, edt1));
        SendDlgItemMessageA(dialog, edt1, EM_SETSEL, 0, -1);
        // FALSE tells the dialog manager that the focus has been set here, so it does not move it
        // to the first control.
        return FALSE;
    }
    case WM_NCDESTROY:
        if (fd) {
            // The last message the window gets. FileDialog itself lives in Run's frame, so just
            // the property and the icons are released here.
            RemovePropA(dialog, kStateProperty);
            if (fd->icons) {
                SendDlgItemMessageA(dialog, lst2, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
                SendDlgItemMessageA(dialog, kToolBarId, TB_SETIMAGELIST, 0, 0);
                ImageList_Destroy(fd->icons);
            }
        }
        return FALSE;
    case WM_SIZE:
        if (fd)
            Layout(dialog, *fd);
        return FALSE;
    case WM_COMMAND:
        if (!fd)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            Accept(dialog, *fd);
            return TRUE;
        case IDCANCEL:
            LastCommonDialogError() = 0;
            EndDialog(dialog, FALSE);
            return TRUE;
        case ID_FILEDLG_UPFOLDER:
            // A drive's root has nothing above it.
            if (!IsDrivePath(fd->folder))
                Navigate(dialog, *fd, fs::path(fd->folder).parent_path().string());
            return TRUE;
        case cmb1:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                const int sel = static_cast<int>(SendDlgItemMessageA(dialog, cmb1, CB_GETCURSEL, 0, 0));
                // A combo without a selection answers -1, which the range check turns away.
                if (sel >= 0 && sel < static_cast<int>(fd->filters.size())) {
                    fd->filter = sel;
                    fd->typedPatterns.clear();
                    FillList(dialog, *fd);
                    // Written before CDN_TYPECHANGE so that the hook reads the new type, counted
                    // from 1, in the record.
                    fd->ofn->nFilterIndex = static_cast<DWORD>(sel + 1);
                    NotifyHook(dialog, *fd, CDN_TYPECHANGE);
                }
            }
            return TRUE;
        case cmb2:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                const int sel = static_cast<int>(SendDlgItemMessageA(dialog, cmb2, CB_GETCURSEL, 0, 0));
                // The path is passed as a copy because Navigate takes a reference and empties
                // lookIn on its way.
                if (sel >= 0 && sel < static_cast<int>(fd->lookIn.size()))
                    Navigate(dialog, *fd, std::string(fd->lookIn[static_cast<size_t>(sel)]));
            }
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!fd || !header || header->idFrom != static_cast<UINT_PTR>(lst2))
            return FALSE;
        if (header->code == LVN_ITEMCHANGED) {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // Acts just when the selected bit differs between the old and new state, so a mere
            // move of the focus does not rewrite the name field.
            if ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED)
                SelectionChanged(dialog, *fd);
        } else if (header->code == NM_DBLCLK) {
            const int index = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
            // The index is -1 for a double click beside the items.
            if (index >= 0 && index < static_cast<int>(fd->entries.size())) {
                if (fd->entries[static_cast<size_t>(index)].folder) {
                    Navigate(dialog, *fd, Join(fd->folder, fd->entries[static_cast<size_t>(index)].name));
                } else {
                    // Puts the name in the field and goes through Accept, so a double click gets
                    // the same checks as the button.
                    SetDlgItemTextA(dialog, edt1, fd->entries[static_cast<size_t>(index)].name.c_str());
                    Accept(dialog, *fd);
                }
            }
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

BOOL Run(LPOPENFILENAMEA ofn, bool save)
{
    LastCommonDialogError() = 0;
    if (!ofn) {
        LastCommonDialogError() = CDERR_INITIALIZATION;
        return FALSE;
    }
    // Two sizes are accepted: the full record and the shorter one that stops before pvReserved.
    // Fields from pvReserved on must not be touched here, as a caller with the short record does
    // not have them.
    if (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A) {
        LastCommonDialogError() = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        LastCommonDialogError() = CDERR_INITIALIZATION;
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
        LastCommonDialogError() = CDERR_NOHOOK;
        return FALSE;
    }
    InitCommonControls();
    FileDialog fd;
    fd.ofn = ofn;
    fd.save = save;
    fd.filters = ParseFilters(ofn->lpstrFilter);
    // nFilterIndex 0 becomes -1 and is raised to 0; with two filters an index of 3 becomes 2 and
    // is lowered to 1.
    fd.filter = std::clamp(static_cast<int>(ofn->nFilterIndex) - 1, 0, static_cast<int>(fd.filters.size()) - 1);
    const bool multi = ofn->Flags & OFN_ALLOWMULTISELECT;
    const std::string title = ofn->lpstrTitle ? ofn->lpstrTitle : save ? "Save As" : "Open";
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | DS_CENTER | WS_CLIPCHILDREN, 0, 0,
                            280, 190, title, WS_EX_CONTROLPARENT);
    b.Font(8, "MS Shell Dlg");
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // The positions and sizes are placeholders that Layout replaces during WM_INITDIALOG. The
    // order does matter: it is the tab order, and a label's access key goes to the next control
    // that takes the focus, so each label stands directly before its field.
    b.Control("Look &in:", static_cast<WORD>(stc4), kStaticAtom, child, 0, 0, 10, 10);
    b.Control("", static_cast<WORD>(cmb2), kComboBoxAtom, child | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 0,
              10, 80);
    b.Control("", static_cast<WORD>(kToolBarId), TOOLBARCLASSNAMEA,
              child | TBSTYLE_FLAT | CCS_NORESIZE | CCS_NODIVIDER, 0, 0, 10, 10);
    // The list shares the dialog's icons, which the dialog frees.
    const DWORD listStyle = child | WS_TABSTOP | WS_BORDER | LVS_LIST | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS |
                            (multi ? 0 : LVS_SINGLESEL);
    b.Control("", static_cast<WORD>(lst2), WC_LISTVIEWA, listStyle, 0, 0, 10, 10, WS_EX_CLIENTEDGE);
    b.Control("File &name:", static_cast<WORD>(stc3), kStaticAtom, child, 0, 0, 10, 10);
    b.Control("", static_cast<WORD>(edt1), kEditAtom, child | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 10, 10);
    b.Control(save ? "&Save" : "&Open", IDOK, kButtonAtom, child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 10, 10);
    b.Control("Files of &type:", static_cast<WORD>(stc2), kStaticAtom, child, 0, 0, 10, 10);
    b.Control("", static_cast<WORD>(cmb1), kComboBoxAtom, child | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 0,
              10, 80);
    // The hidden box is still created, so an OFN_READONLY set by the caller is checked at the
    // start and comes back unchanged.
    const DWORD readOnlyBox = (ofn->Flags & OFN_HIDEREADONLY) ? WS_CHILD : child;
    b.Control("Open as &read-only", static_cast<WORD>(chx1), kButtonAtom, readOnlyBox | WS_TABSTOP | BS_AUTOCHECKBOX,
              0, 0, 10, 10);
    b.Control("Cancel", IDCANCEL, kButtonAtom, child | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 10, 10);
    b.Control("", static_cast<WORD>(kGripId), kScrollBarAtom, child | SBS_SIZEGRIP, 0, 0, 10, 10);
    // Runs until EndDialog is called, so fd can live in this frame and be passed by address.
    const INT_PTR result = controls::DialogBoxFromBytes(nullptr, b.Data(), b.Size(), ofn->hwndOwner, FileDialogProc,
                                                        reinterpret_cast<LPARAM>(&fd), FALSE);
    // A negative result means the dialog could not be run. Cancel and the failures found inside it
    // end with FALSE and have already set their own error value.
    if (result < 0) {
        LastCommonDialogError() = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    return result == TRUE;
}

} // namespace

} // namespace win::commdlg

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return win::commdlg::Run(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return win::commdlg::Run(ofn, true); }
DWORD CommDlgExtendedError() { return win::commdlg::LastCommonDialogError(); }
