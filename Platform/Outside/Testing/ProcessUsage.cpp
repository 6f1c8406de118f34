#include "Platform/Outside/Testing/ProcessUsage.h"

#include <cstdio>
#include <cstring>

namespace {

// The number after `field` ("Threads:", "VmRSS:") in /proc/self/status.
long long StatusField(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    const std::size_t length = std::strlen(field);
    char line[256];
    long long value = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0) {
            std::sscanf(line + length, "%lld", &value);
            break;
        }
    }
    std::fclose(status);
    return value;
}

} // namespace

namespace media_fixtures {

int LiveThreads() { return static_cast<int>(StatusField("Threads:")); }

// The kernel reports VmRSS in kB.
std::size_t ResidentBytes() { return static_cast<std::size_t>(StatusField("VmRSS:")) * 1024; }

} // namespace media_fixtures
