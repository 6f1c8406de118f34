#pragma once
// What a close could not save. The library saves as its window is
// destroyed, after the last window that could tell the user is gone: it
// notes here what was lost and why, in the language module's words, and
// the program tells each note once its windows are closed (a message box
// at a close the user asked for, the standard error stream at a signal).
// UI thread only.

#include <vector>

#include "Platform/Mfc/String.h"

void NoteUnsavedAtClose(const CString& text);
// The notes since the last call, oldest first; clears them.
std::vector<CString> TakeUnsavedAtClose();
