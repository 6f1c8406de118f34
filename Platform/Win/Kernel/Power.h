#pragma once
// The thread's execution state. Nothing here keeps the desktop from
// sleeping (that needs the session's power service, reached over D-Bus):
// the state is only recorded per thread, and the previous one answered.

#include "Platform/Win/Base/WinTypes.h"

constexpr DWORD ES_SYSTEM_REQUIRED = 0x00000001;
constexpr DWORD ES_DISPLAY_REQUIRED = 0x00000002;
constexpr DWORD ES_CONTINUOUS = 0x80000000;

// A state without ES_CONTINUOUS is a one-off request that leaves the
// lasting state as it was; the answer is the lasting state before the call.
DWORD SetThreadExecutionState(DWORD flags);
