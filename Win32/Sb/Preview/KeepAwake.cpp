#include "Win32/Sb/Preview/KeepAwake.h"

void SafeSetThreadExecutionState(EXECUTION_STATE flags) { SetThreadExecutionState(flags); }
