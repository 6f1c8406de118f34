// The program's entry: the one application object and the entry into the
// framework, which runs its start-up, message loop and shutdown. --help and
// --version answer without starting. SIGINT, SIGQUIT, SIGTERM and SIGHUP,
// and the KESTRELON_EXIT_AFTER_MS timer of unattended runs, ask the
// application to end (CKestrelonApp::RequestEnd: whatever is open is
// cancelled, nothing is asked; the library and the settings are saved as every close saves them,
// the storyboard's unsaved changes are not) and the status is 0. A display server that goes away
// ends the program the same way, with the reason on stderr and status 1;
// exit status 2 means the environment was unusable. A write past the
// file-size limit the program was started under fails with its error, which
// the writer reports, rather than end the program (SIGXFSZ is ignored).

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Mfc/CommandLineInfo.h"
#include "Platform/Win/Base/SanitizerDefaults.h"
#include "Platform/Win/Kernel/Console.h"
#include "Platform/Win/Kernel/CrashReport.h"
#include "Platform/Win/Kernel/Modules.h"
#include "Platform/Win/User/User.h"
#include "Program/Version.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/ShellJoin.h"

CKestrelonApp theApp;

namespace {

void CALLBACK EndAfterTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    CKestrelonApp::RequestEnd();
}

BOOL EndOnControlEvent(DWORD)
{
    CKestrelonApp::RequestEnd();
    return TRUE;
}

// Why the display went away, written once before the flag is set.
char g_displayLostReason[256];
std::atomic<bool> g_displayLost{false};

void EndOnDisplayLost(const char* reason)
{
    std::snprintf(g_displayLostReason, sizeof g_displayLostReason, "%s", reason);
    g_displayLost = true;
    CKestrelonApp::RequestEnd();
}

struct ExitAfterSetting {
    bool valid = true;
    std::optional<UINT> milliseconds;
};

// KESTRELON_EXIT_AFTER_MS: unattended runs (tests, CI, screenshots) end
// after that many milliseconds, as nobody is there to close the program.
ExitAfterSetting ExitAfter()
{
    const char* text = std::getenv("KESTRELON_EXIT_AFTER_MS");
    if (!text || !*text)
        return {};
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || *text < '0' || *text > '9' || value > USER_TIMER_MAXIMUM)
        return {false, std::nullopt};
    return {true, static_cast<UINT>(value)};
}

// The arguments as one command line that the framework splits back into
// the same arguments: each quoted, with quotes and the backslashes before
// them escaped.
std::string CommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!line.empty())
            line += ' ';
        line += '"';
        size_t backslashes = 0;
        for (const char* p = argv[i]; *p; ++p) {
            if (*p == '\\') {
                ++backslashes;
                continue;
            }
            line.append(*p == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            line += *p;
        }
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

} // namespace

KESTRELON_SANITIZER_DEFAULTS()

int main(int argc, char** argv)
{
    // After "--" every argument is a file, "--help" too.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: Kestrelon [--version] [--] [file]\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Kestrelon %s\n", KESTRELON_VERSION);
            return 0;
        }
    }
    // An option the program does not know is said, not passed over without
    // a word: it is most often a file whose name starts with a dash.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '\0' && !CCommandLineInfo::IsKnownFlag(argv[i] + 1))
            std::fprintf(stderr,
                         "Kestrelon: unknown option %s (a file whose name starts with '-' is named after '--': "
                         "Kestrelon -- %s)\n",
                         argv[i], argv[i]);
    }
    // A run told to end on its own that cannot tell when would never end.
    const ExitAfterSetting exitAfter = ExitAfter();
    if (!exitAfter.valid) {
        std::fprintf(stderr, "Kestrelon: KESTRELON_EXIT_AFTER_MS must be a number of milliseconds\n");
        return 2;
    }
    win::InstallCrashReport();
    // A storyboard saved past the file-size limit is refused with a word;
    // the program and its unsaved work stay.
    std::signal(SIGXFSZ, SIG_IGN);
    display::SetLostHandler(EndOnDisplayLost);
    std::optional<display::Backend> backend = display::StartChosen();
    if (!backend) {
        std::fprintf(stderr, "Kestrelon: the display cannot be opened (KESTRELON_DISPLAY=sdl)\n");
        return 1;
    }
    SetConsoleCtrlHandler(EndOnControlEvent, TRUE);
    if (exitAfter.milliseconds)
        SetTimer(nullptr, 0, *exitAfter.milliseconds, EndAfterTimer);
    JoinShellWindows();
    std::string commandLine = CommandLine(argc, argv);
    const int code = AfxWinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
    display::Stop();
    if (g_displayLost) {
        std::fprintf(stderr, "Kestrelon: the display went away (%s); the program ended without saving the storyboard.\n",
                     g_displayLostReason);
        return 1;
    }
    return code;
}
