#pragma once
// The audio mode's messages to the user: a string of the language module,
// formatted with one argument when one is given, in a message box.

#include "Platform/Win/Base/WinTypes.h"

void ShowAudioMessage(UINT stringId, LPCSTR argument = nullptr);
