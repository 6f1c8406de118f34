// A fault of one kind (the argument names it) committed by a child of this
// process, with the project's sanitizer defaults: the child must end with
// KESTRELON_SANITIZER_EXIT_STATUS, which no test expects of a program, and
// its output must hold the sanitizer's report of the fault, which is shown.
// The address build knows use-after-free, signed-overflow, nan-to-int,
// huge-to-int, leak and impossible-size; the thread build knows race.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Win/Base/SanitizerDefaults.h"

KESTRELON_SANITIZER_DEFAULTS()

namespace {

// Values the compiler cannot see through, as a file's or a user's are.
volatile int g_largest = 2147483647;
volatile double g_nan = std::nan("");
volatile double g_huge = 1e300;
volatile size_t g_count = SIZE_MAX / 64;
void* volatile g_kept = nullptr;
#if defined(KESTRELON_THREAD_SANITIZER)
int g_shared = 0;
#endif

struct Fault {
    const char* name;
    const char* report; // the start of the report's first line
    void (*commit)();
};

const Fault kFaults[] = {
#if defined(KESTRELON_ADDRESS_SANITIZER)
    {"use-after-free", "ERROR: AddressSanitizer: heap-use-after-free",
     [] {
         char* volatile bytes = static_cast<char*>(std::malloc(16));
         std::free(bytes);
         std::printf("%d\n", bytes[g_largest % 16]);
     }},
    {"signed-overflow", "runtime error: signed integer overflow",
     [] {
         const int next = g_largest + 1;
         std::printf("%d\n", next);
     }},
    // A NaN or a value no integer holds converted to one: the conversion's
    // result is undefined, and x86 gives INT_MIN without a word.
    {"nan-to-int", "runtime error: nan is outside the range of representable values",
     [] { std::printf("%d\n", static_cast<int>(g_nan)); }},
    {"huge-to-int", "is outside the range of representable values",
     [] { std::printf("%d\n", static_cast<int>(g_huge)); }},
    {"leak", "ERROR: LeakSanitizer: detected memory leaks",
     [] {
         g_kept = std::malloc(24);
         g_kept = nullptr;
         std::exit(0);
     }},
    // A size computed by mistake (a count of items times their size that
    // wrapped, or read from a damaged file) is reported even where the
    // caller would handle a null.
    {"impossible-size", "ERROR: AddressSanitizer: requested allocation size",
     [] {
         auto* items = new (std::nothrow) std::uint32_t[g_count];
         std::printf("%s\n", items ? "allocated" : "null");
         delete[] items;
     }},
#endif
#if defined(KESTRELON_THREAD_SANITIZER)
    {"race", "WARNING: ThreadSanitizer: data race",
     [] {
         std::thread other([] { ++g_shared; });
         ++g_shared;
         other.join();
         std::exit(0);
     }},
#endif
};

} // namespace

int main(int argc, char** argv)
{
    const Fault* fault = nullptr;
    for (const Fault& candidate : kFaults)
        if (argc > 1 && std::strcmp(argv[1], candidate.name) == 0)
            fault = &candidate;
    if (!fault) {
        std::fprintf(stderr, "usage: %s FAULT (one this build's sanitizers report)\n", argv[0]);
        return 2;
    }
    int pipe[2];
    if (::pipe(pipe) != 0)
        return 2;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe[1], STDOUT_FILENO);
        dup2(pipe[1], STDERR_FILENO);
        close(pipe[0]);
        close(pipe[1]);
        fault->commit();
        std::fflush(nullptr);
        _exit(0);
    }
    close(pipe[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(got));
    close(pipe[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 2;
    std::fprintf(stderr, "--- the child's output ---\n%s--- end ---\n", output.c_str());
    bool passed = true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != KESTRELON_SANITIZER_EXIT_STATUS) {
        std::printf("%s: the child ended with %s %d, not with the sanitizers' status %d\n", fault->name,
                    WIFEXITED(status) ? "status" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status),
                    KESTRELON_SANITIZER_EXIT_STATUS);
        passed = false;
    }
    if (output.find(fault->report) == std::string::npos) {
        std::printf("%s: the child's output holds no \"%s\"\n", fault->name, fault->report);
        passed = false;
    }
    if (passed)
        std::printf("%s: reported, and the child ended with status %d\n", fault->name, KESTRELON_SANITIZER_EXIT_STATUS);
    return passed ? 0 : 1;
}
