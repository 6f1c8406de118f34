#pragma once
// Options for sanitizer builds, given by the program itself rather than by
// the environment so that every way of starting it (CTest, a shell, a
// debugger) behaves the same. Expand KESTRELON_SANITIZER_DEFAULTS() once in
// the source file that holds an executable's main.

// g++ says so with __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRELON_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KESTRELON_ADDRESS_SANITIZER)
#define KESTRELON_ADDRESS_SANITIZER 1
#endif

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTRELON_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(KESTRELON_THREAD_SANITIZER)
#define KESTRELON_THREAD_SANITIZER 1
#endif

// ThreadSanitizer leaves nothing out. A suppression matches a report when
// any frame of either access's stack matches it; only frames of
// instrumented code and the caller of an intercepted call (a memcpy, a
// free, a lock) are recorded, and the libraries' own internal functions
// carry no names (the distribution's libraries keep only their exported
// symbols). A line naming a whole library would so leave out every race
// between our code and that library's copies and frees of our buffers, and
// every misuse of a lock taken through it, and "called_from_lib" does the
// same by ignoring those accesses altogether. FFmpeg needs no line: the one
// hand-over it makes that the sanitizer cannot see (its slice threads'
// pieces reported done through atomics) is told to the sanitizer where a
// codec is opened (Platform/Av/Open.cpp). libX11 needs none either: a
// display's user lock (XLockDisplay) is a count kept under the display's
// mutex, never a mutex held across calls, so the sanitizer sees only short
// holds inside each call, which the program's windows under X never misuse.

// The status a sanitizer's report ends a program with: none of the
// programs' own (the program's 0, 1 and 2, regsvr's 0 to 4, a skipped
// test's 77, timeout's 124), so that a test expecting a failure's status
// never takes a report for it. LeakSanitizer's own would be 23,
// AddressSanitizer's and UndefinedBehaviorSanitizer's 1, ThreadSanitizer's
// 66.
#define KESTRELON_SANITIZER_EXIT_STATUS 86
#define KESTRELON_SANITIZER_TEXT_OF(value) #value
#define KESTRELON_SANITIZER_TEXT(value) KESTRELON_SANITIZER_TEXT_OF(value)
#define KESTRELON_SANITIZER_EXIT_OPTION "exitcode=" KESTRELON_SANITIZER_TEXT(KESTRELON_SANITIZER_EXIT_STATUS)

// An allocation of a size no allocator can give (more than the sanitizer's
// largest block, a terabyte) is reported, not answered with null: such a
// size is computed by mistake. Where a failure to allocate is a documented
// result (GlobalAlloc, the plug-ins' byte ring), a size beyond the address
// space is refused before the allocator is asked.
#if defined(KESTRELON_ADDRESS_SANITIZER)
#define KESTRELON_SANITIZER_DEFAULTS()                                                                                 \
    extern "C" const char* __asan_default_options() { return KESTRELON_SANITIZER_EXIT_OPTION; }                        \
    /* g++ links UndefinedBehaviorSanitizer's runtime apart, with options */                                           \
    /* of its own.                                                        */                                           \
    extern "C" const char* __ubsan_default_options() { return KESTRELON_SANITIZER_EXIT_OPTION; }                       \
    /* D-Bus, which SDL reaches for its own ends (the screen saver, input */                                           \
    /* methods), keeps its connection for the whole run; nothing of ours  */                                           \
    /* calls it, so a stack through it is its own. What fontconfig, SDL   */                                           \
    /* and libX11 keep for the run is set up inside a LibraryStateScope.  */                                           \
    extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#elif defined(KESTRELON_THREAD_SANITIZER)
#define KESTRELON_SANITIZER_DEFAULTS()                                                                                 \
    extern "C" const char* __tsan_default_options()                                                                    \
    {                                                                                                                  \
        return KESTRELON_SANITIZER_EXIT_OPTION " second_deadlock_stack=1";                                             \
    }
#else
#define KESTRELON_SANITIZER_DEFAULTS()
#endif

#if defined(KESTRELON_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace win {

// Around a call that makes a library set up what it keeps for the whole
// run (fontconfig's configuration, SDL's subsystems and the display
// connection it opens through libX11): what the library allocates inside
// is never reported as a leak. A leak suppression cannot tell these apart
// from objects the library hands to us: the quick unwinder that records an
// allocation's stack stops inside the library (it keeps no frame pointers),
// and its internal functions carry no names. Objects the library hands over
// outside such a scope are watched as any of ours.
class LibraryStateScope {
public:
#if defined(KESTRELON_ADDRESS_SANITIZER)
    LibraryStateScope() { __lsan_disable(); }
    ~LibraryStateScope() { __lsan_enable(); }
#else
    // Not trivial, so that a scope kept only for its lifetime draws no
    // warning of an unused variable.
    LibraryStateScope() {}
    ~LibraryStateScope() {}
#endif
    LibraryStateScope(const LibraryStateScope&) = delete;
    LibraryStateScope& operator=(const LibraryStateScope&) = delete;
};

} // namespace win
