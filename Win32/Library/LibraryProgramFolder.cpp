#include "Win32/Library/LibraryProgramFolder.h"

#include "Platform/Win/Kernel/Modules.h"

namespace {

CString& OverrideFolder()
{
    static CString folder;
    return folder;
}

CString RunningProgramFolder()
{
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileName(nullptr, path, MAX_PATH);
    CString folder(path, static_cast<int>(length));
    const int cut = std::max(folder.ReverseFind('/'), folder.ReverseFind('\\'));
    return cut >= 0 ? folder.Left(cut + 1) : CString();
}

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
