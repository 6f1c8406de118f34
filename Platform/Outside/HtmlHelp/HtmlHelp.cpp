/*
 * Shows help by passing existing files to the shell's "open" verb. HtmlHelpA treats `file` as a
 * folder of pages and builds a path in it, while WinHelpA opens `file` itself.
 */
#include "Platform/Outside/HtmlHelp/HtmlHelp.h"

#include <string>

#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Shell/Shell.h"

namespace {

constexpr const char* kIndexPage = "index.htm";
// ShellExecute answers a value above 32 when it started the program.
constexpr INT_PTR kShellExecuteOk = 32;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool Open(HWND owner, const std::string& path)
{
    return reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) >
           kShellExecuteOk;
}

} // namespace

HWND HtmlHelpA(HWND owner, LPCSTR file, UINT command, DWORD_PTR data)
{
    if (!file || !*file || command != HH_DISPLAY_TOPIC)
        return nullptr;
    std::string topic = data ? reinterpret_cast<LPCSTR>(data) : "";
    for (char& c : topic)
        if (c == '\\')
            c = '/';
    // Keeps the join below to one slash: "\a\b.htm" becomes "a/b.htm". A topic of slashes alone
    // ends up empty and selects the index page.
    while (!topic.empty() && topic.front() == '/')
        topic.erase(0, 1);
    const std::string page = std::string(file) + "/" + (topic.empty() ? kIndexPage : topic);
    if (!Exists(page) || !Open(owner, page))
        return nullptr;
    // No help window handle is available, so without an owner the result is 1, a mark of success
    // and not a usable window.
    return owner ? owner : reinterpret_cast<HWND>(static_cast<INT_PTR>(1));
}

BOOL WinHelpA(HWND owner, LPCSTR file, UINT, ULONG_PTR)
{
    if (!file || !*file || !Exists(file))
        return FALSE;
    return Open(owner, file) ? TRUE : FALSE;
}
