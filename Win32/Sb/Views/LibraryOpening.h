#pragma once
// Opening a library file in the library window, as the view's OpenLibrary
// does it: the library open now is saved to its file first; on the
// program's first run the default library is set up, and then the file
// asked for (if any) is loaded. A default library file that already exists
// (a reinstall, a second user of one folder) is loaded, never replaced by
// an empty one. UI thread only.

#include "Platform/Mfc/Mfc.h"

// The library window's file operations.
class CLibraryFiles {
public:
    virtual ~CLibraryFiles() = default;
    // The open library's file, empty when none.
    virtual CString GetLibraryFileName() = 0;
    // An empty path makes a new, empty library.
    virtual BOOL LoadLibraryFile(LPCSTR path, BOOL flag) = 0;
    virtual BOOL SaveLibraryFile(LPCSTR path) = 0;
};

// `firstRun` is the program's first-run flag, cleared here; `defaultLibrary`
// the default library's file. The answer is the load's, or 1 on the first
// run.
BOOL OpenLibraryFile(CLibraryFiles& library, LPCSTR path, BOOL& firstRun, const CString& defaultLibrary);
