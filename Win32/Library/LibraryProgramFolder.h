#pragma once
// The program folder as the library sees it: the folder of the running
// program's files (beside the program file in a build tree, share/kestrelon
// of an installation), up to and including its last separator. The library sits
// below the shell and cannot ask the application object, so it finds the
// folder itself; the "LibUI" picture store lives there. Tests point it at a
// folder of their own. UI thread only.

#include "Platform/Mfc/String.h"

// The folder, ending in a separator.
CString GetLibraryProgramFolder();
// Replaces the folder (a separator is added when missing); an empty text
// returns to the running program's folder.
void SetLibraryProgramFolder(const CString& folder);
