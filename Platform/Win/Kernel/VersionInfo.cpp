#include "Platform/Win/Kernel/VersionInfo.h"

// Modules carry no version records yet.
DWORD GetFileVersionInfoSizeA(LPCSTR, LPDWORD handle)
{
    if (handle)
        *handle = 0;
    return 0;
}

BOOL GetFileVersionInfoA(LPCSTR, DWORD, DWORD, LPVOID) { return FALSE; }

BOOL VerQueryValueA(LPCVOID, LPCSTR, LPVOID* value, LPUINT length)
{
    if (value)
        *value = nullptr;
    if (length)
        *length = 0;
    return FALSE;
}
