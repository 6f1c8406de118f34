/*
 * Keeps one thread-local value that changes only when ES_CONTINUOUS is passed.
 */
#include "Platform/Win/Kernel/Power.h"

DWORD SetThreadExecutionState(DWORD flags)
{
    thread_local DWORD lasting = ES_CONTINUOUS;
    const DWORD previous = lasting;
    if (flags & ES_CONTINUOUS)
        lasting = flags;
    return previous;
}
