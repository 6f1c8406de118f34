#include "Win32/Library/LibraryProgramFolder.h"

#include "Platform/Win/Kernel/ModuleImage.h"

namespace {

CString& OverrideFolder()
{
    static CString folder;
    return folder;
}

// The folder of the program's files: beside the program in a build tree,
// share/kestrelon of an installation.
CString RunningProgramFolder() { return CString(win::ModuleFolder().c_str()); }

} // namespace

CString GetLibraryProgramFolder()
{
    if (!OverrideFolder().IsEmpty())
        return OverrideFolder();
    return RunningProgramFolder();
}

void SetLibraryProgramFolder(const CString& folder)
{
    CString& stored = OverrideFolder();
    stored = folder;
    if (!stored.IsEmpty() && stored[stored.GetLength() - 1] != '/')
        stored += '/';
}
