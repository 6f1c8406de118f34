#pragma once
// The registry keys of the application's own settings and the few readers
// the start-up, the installation and the standard folders share.

#include "Platform/Mfc/Mfc.h"

inline constexpr char kSettingsKey[] = "SOFTWARE\\QOR\\Kestrelon\\Settings";
// HKEY_LOCAL_MACHINE: the installation's templates, defaults and token;
// HKEY_CURRENT_USER: the current folder of each kind.
inline constexpr char kDirectoriesKey[] = "SOFTWARE\\QOR\\Kestrelon\\Directories";
inline constexpr char kCaptureKey[] = "SOFTWARE\\QOR\\Kestrelon\\Capture\\General";

// A special folder (SHGetFolderPath) with its trailing separator; empty
// when unknown.
CString GetSpecialFolder(int csidl);
// A string value (REG_SZ or REG_EXPAND_SZ) of at most 260 bytes with its
// terminator; every other value, a longer one included, reads as missing.
bool ReadRegistryString(HKEY key, LPCSTR name, CString& out);
bool ReadRegistryString(HKEY root, LPCSTR keyName, LPCSTR name, CString& out);
