/*
 * Saves the open library, then loads the one asked for, with the default library set up before it
 * on a first run.
 */
#include "Win32/Sb/Views/LibraryOpening.h"

BOOL OpenLibraryFile(CLibraryFiles& library, LPCSTR path, BOOL& firstRun, const CString& defaultLibrary)
{
    const CString current = library.GetLibraryFileName();
    if (!current.IsEmpty())
        library.SaveLibraryFile(current);
    if (!firstRun)
        return library.LoadLibraryFile(path, TRUE);
    // The caller's flag is cleared before any load, so a failed load does not leave it set.
    firstRun = FALSE;
    if (!defaultLibrary.IsEmpty() && ::GetFileAttributesA(defaultLibrary) != INVALID_FILE_ATTRIBUTES) {
        library.LoadLibraryFile(defaultLibrary, FALSE);
    } else {
        library.LoadLibraryFile("", FALSE);
        if (!defaultLibrary.IsEmpty())
            library.SaveLibraryFile(defaultLibrary);
    }
    if (path && *path)
        library.LoadLibraryFile(path, FALSE);
    return TRUE;
}
