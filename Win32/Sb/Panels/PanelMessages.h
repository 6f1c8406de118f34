#pragma once
// The message boxes of the clip tools: a language string formatted with one
// "%s" (the argument; the argument alone when the string is missing), shown
// through the application's message box under the language module. The
// answer (IDYES, IDNO, IDOK). UI thread only.

#include "Platform/Win/Base/WinTypes.h"

int ShowPanelMessage(UINT id, LPCSTR argument, UINT style);
