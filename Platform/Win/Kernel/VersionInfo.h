#pragma once
// Version records of modules: GetFileVersionInfoA reads the version
// resource (type 16) of the module at a path into a block, which
// VerQueryValueA answers questions of: "\\" gives the fixed record, and
// "\StringFileInfo\<language and code page>\<name>" one of its texts.

#include "Platform/Win/Base/WinTypes.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// The size of the block GetFileVersionInfoA needs for the module at `path`,
// 0 when it has no version record.
DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle);
BOOL GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, LPVOID block);
// Points `*value` into the block; `*length` is the size in bytes of the
// fixed record, or the length in characters of a text with its terminator.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, LPUINT length);
