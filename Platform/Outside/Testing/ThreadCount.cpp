/*
 * Interposes on pthread_create, forwards each call to the next definition in library search order
 * and keeps a process-wide tally of the calls that succeed.
 */
#include "Platform/Outside/Testing/ThreadCount.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace {

std::atomic<int> g_threadsCreated{0};

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    // RTLD_NEXT skips this definition; calling pthread_create by name would recurse. The static
    // keeps the lookup to one.
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    const int result = real(thread, attributes, start, argument);
    if (result == 0)
        g_threadsCreated.fetch_add(1, std::memory_order_relaxed);
    return result;
}

namespace media_fixtures {

int ThreadsCreated() { return g_threadsCreated.load(); }

} // namespace media_fixtures
