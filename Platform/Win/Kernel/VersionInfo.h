#pragma once
// Version records of modules: GetFileVersionInfoA reads the version
// resource (type 16, name 1) of the module at a path into a block, which
// VerQueryValueA answers questions of: "\\" gives the fixed record, and
// "\StringFileInfo\<language and code page>\<name>" one of its texts
// (keys match without regard to ASCII case).
//
// Which record a path names: the running program's own (its resources,
// Resources.h) for the program's path and for "Kestrelon.exe" in the
// program's folder or the module folder; otherwise the compiled resource
// module beside the file, with the extension ".kres" in place of the
// file's ("Switcher.so" and "Switcher.dll" read "Switcher.kres"). A missing
// or damaged record is "no record" (ERROR_RESOURCE_TYPE_NOT_FOUND). Texts
// are handed out as UTF-8 copies kept in the block.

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
// Points `*value` into the block; `*length` is the size in bytes of a
// binary value (the fixed record is 52), or the bytes of a text with its
// terminator (0 for an empty text, which answers "").
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, LPUINT length);
