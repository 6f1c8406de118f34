#pragma once
// Keeping the machine and its display awake while something plays: the
// preview asks for it while a preview is loaded and lets go when it stops;
// capture does the same while it records. The request goes to the system
// only when the system offers one (the desktop's screen saver is held off).

#include "Platform/Win/Win32.h"

void SafeSetThreadExecutionState(EXECUTION_STATE flags);
