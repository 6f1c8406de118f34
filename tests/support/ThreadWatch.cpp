#include "tests/support/ThreadWatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace testing_support {

namespace {

std::string TaskFile(int tid, const char* name)
{
    return "/proc/self/task/" + std::to_string(tid) + "/" + name;
}

} // namespace

int CurrentKernelThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }

char KernelThreadState(int tid)
{
    std::ifstream in(TaskFile(tid, "stat"));
    std::string stat;
    std::getline(in, stat);
    // The state follows the command name, which is in parentheses and may
    // itself hold spaces and parentheses.
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

double KernelThreadCpuMilliseconds(int tid)
{
    // The first field of schedstat is the time on a processor in nanoseconds.
    std::ifstream in(TaskFile(tid, "schedstat"));
    long long nanoseconds = -1;
    if (!(in >> nanoseconds))
        return -1.0;
    return nanoseconds / 1e6;
}

} // namespace testing_support
