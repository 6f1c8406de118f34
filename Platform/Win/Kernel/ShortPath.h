#pragma once
// Short (8.3) path names. There are no short names here: the path itself,
// when it names an existing file or folder (0 with ERROR_FILE_NOT_FOUND
// otherwise); like the other path calls, the length without terminator, or
// the size needed with it when the buffer is too small.

#include "Platform/Win/Base/WinTypes.h"

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);
