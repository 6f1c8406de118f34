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

// What ThreadSanitizer leaves out, each line narrowed to a library's own
// frames: "called_from_lib" ignores only the memory accesses the library
// itself makes through the sanitizer's interceptors (its memcpy and memset
// of its own buffers); a race with our code on either side, our code run
// on a library's thread (SDL's audio callback, a decoder's callbacks)
// included, is still reported. SDL2, ALSA and libavformat need no line:
// their threads meet ours only through locks the sanitizer sees.
#define KESTRELON_THREAD_SANITIZER_SUPPRESSIONS                                                                        \
    /* libavcodec's slice and frame threads hand a picture over through  */                                        \
    /* atomics inside the library, which the sanitizer cannot see.        */                                        \
    "called_from_lib:libavcodec.so.59\n"                                                                          \
    /* libavutil's thread pool (the codecs' and scaler's workers) waits    */                                        \
    /* and wakes its workers through the same unseen atomics.             */                                        \
    "called_from_lib:libavutil.so.57\n"                                                                           \
    /* libswscale's slice threads write rows of the caller's picture that */                                        \
    /* the caller reads after the join through those atomics.            */                                        \
    "called_from_lib:libswscale.so.6\n"                                                                           \
    /* libX11 destroys the lock of a display it closes while holding it  */                                        \
    /* (its own locking scheme for a display opened for threads): the    */                                        \
    /* report on its own locks alone.                                     */                                        \
    "mutex:libX11.so.6\n"

#if defined(KESTRELON_ADDRESS_SANITIZER)
#define KESTRELON_SANITIZER_DEFAULTS()                                                                              \
    /* Tests of allocation failure ask for impossible sizes on purpose. */                                        \
    extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }                     \
    /* Third-party libraries that keep what they allocate for the whole run: */                                  \
    /* fontconfig its configuration, D-Bus (reached through SDL) its          */                                  \
    /* connection, SDL its audio and video subsystems; and libgsf, which does */                                  \
    /* not free the directory it read of a compound file it gives up on (its  */                                  \
    /* stacks end in glib's allocator: only libgsf allocates through glib);   */                                  \
    /* and what libX11 allocates for SDL's display connection (a stack taken  */                                  \
    /* in whole goes through libSDL2; the quick unwinder stops in libX11).    */                                  \
    extern "C" const char* __lsan_default_suppressions()                                                           \
    {                                                                                                              \
        return "leak:libfontconfig\nleak:libdbus-1\nleak:libSDL2\nleak:libglib-2.0.so\nleak:libX11.so\n";        \
    }
#elif defined(KESTRELON_THREAD_SANITIZER)
#define KESTRELON_SANITIZER_DEFAULTS()                                                                              \
    /* Tests of allocation failure ask for impossible sizes on purpose. */                                        \
    extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1 second_deadlock_stack=1"; } \
    extern "C" const char* __tsan_default_suppressions() { return KESTRELON_THREAD_SANITIZER_SUPPRESSIONS; }
#else
#define KESTRELON_SANITIZER_DEFAULTS()
#endif
