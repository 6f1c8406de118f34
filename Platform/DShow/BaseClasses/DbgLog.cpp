/*
 * Formats debug messages and sends those within the configured level to OutputDebugStringA. The
 * level is one atomic shared by all callers, so it can change while other threads log. It is read
 * from the environment on first use.
 */
#include "Platform/DShow/BaseClasses/DbgLog.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Platform/Win/Kernel/System.h"

namespace {

DWORD LevelFromEnvironment()
{
    // Text that does not start with a number parses as 0, which turns logging off.
    const char* text = std::getenv("KESTRELON_DSHOW_LOG");
    return text ? static_cast<DWORD>(std::strtoul(text, nullptr, 10)) : 0;
}

std::atomic<DWORD>& Level()
{
    static std::atomic<DWORD> level{LevelFromEnvironment()};
    return level;
}

} // namespace

void DbgLogInfo(DWORD, DWORD level, const char* format, ...)
{
    DWORD configured = Level();
    if (configured == 0 || level > configured)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    // Each call is one line, as the debug output of Windows shows it.
    if (length >= 0) {
        // Two bytes stay free for the newline and the terminator: a 2000-character message is cut
        // to 1022 characters, with '\n' at index 1022 and the null at 1023.
        size_t end = std::min<size_t>(static_cast<size_t>(length), sizeof line - 2);
        if (end == 0 || line[end - 1] != '\n') {
            line[end] = '\n';
            line[end + 1] = '\0';
        }
    }
    OutputDebugStringA(line);
}

void DbgInitialise(HINSTANCE)
{
    Level() = LevelFromEnvironment();
}

void DbgTerminate()
{
    Level() = 0;
}

namespace dshow {

void SetDebugLogLevel(DWORD level) { Level() = level; }

DWORD DebugLogLevel() { return Level(); }

} // namespace dshow
