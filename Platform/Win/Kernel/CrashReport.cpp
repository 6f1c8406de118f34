#include "Platform/Win/Kernel/CrashReport.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

namespace {

constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void WriteText(const char* text)
{
    // Only async-signal-safe calls from here on: write(2), no stdio.
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void ReportAndDie(int signal)
{
    WriteText("Kestrelon: fatal signal ");
    WriteText(sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
    WriteText(", call stack:\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // Die of the same signal, so that the exit status still tells it.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

} // namespace

namespace win {

void InstallCrashReport()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return;
#else
    // backtrace() loads its unwinder on first use; do that now, not inside
    // the handler where loading a library is unsafe.
    void* warm[1];
    backtrace(warm, 1);
    struct sigaction action {};
    action.sa_handler = ReportAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
#endif
}

} // namespace win
