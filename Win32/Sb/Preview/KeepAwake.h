#pragma once
// Keeping the machine and its display awake while something plays: the
// preview asks for it while a preview is loaded and lets go when it stops;
// capture does the same while it records. The request goes to the system
// only when the system offers one (the desktop's screen saver is held off):
// the system's "SetThreadExecutionState" is looked up in "KERNEL32.DLL".
// 0 on a system too old to have power requests, else 1.

#include "Platform/Win/Win32.h"

int SafeSetThreadExecutionState(EXECUTION_STATE flags);
