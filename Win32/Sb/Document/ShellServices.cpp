/*
 * Supplies default answers to the document model's requests to its surrounding application, and
 * holds the pointer through which those requests are routed. Callers go through Get, which returns
 * the object last given to Set or the built-in one. The defaults read settings and folders
 * straight from the registry and fall back to the caller's value or an empty string when a read
 * fails. LogDebugString takes the same route, so an installed object decides both the level and
 * the destination.
 */
#include "Win32/Sb/Document/ShellServices.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Win/Registry/Registry.h"
#include "Platform/Win/User/MessageBox.h"
#include "Win32/Utils/FileUtils.h"

namespace {

// The application's profile lives under the program's registry key.
constexpr char kProfileRoot[] = "Software\\QOR\\Kestrelon\\";

CShellServices g_standardServices;
CShellServices* g_services = &g_standardServices;

} // namespace

INT CShellServices::FindMissingMedia(CString* path, INT, INT)
{
    return path != nullptr && !path->IsEmpty() && FileExistsStr(*path) ? 1 : 0;
}

INT CShellServices::ReplaceUnusableMedia(CString* path, LPCSTR, INT, INT)
{
    // The reason text is ignored and only existence is tested, so a file that is there but
    // unusable still gives 1 with its path unchanged.
    return path != nullptr && !path->IsEmpty() && FileExistsStr(*path) ? 1 : 0;
}

void CShellServices::MakePathRelative(LPCSTR base, CString* path)
{
    if (path != nullptr)
        MakeRelativePath(base, *path);
}

INT CShellServices::GetProfileInt(LPCSTR section, LPCSTR entry, INT missing)
{
    if (section == nullptr || entry == nullptr)
        return missing;
    HKEY key = nullptr;
    const std::string path = std::string(kProfileRoot) + section;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return missing;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG result = RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // The value counts only as a full four-byte number; text or binary data gives `missing`. The
    // cast keeps negative settings, so 0xFFFFFFFF reads as -1.
    return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? static_cast<INT>(value) : missing;
}

CString CShellServices::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR missing)
{
    // A null `missing` becomes an empty string, so every failure path has a string to return.
    const CString fallback = missing != nullptr ? missing : "";
    if (section == nullptr || entry == nullptr)
        return fallback;
    HKEY key = nullptr;
    const std::string path = std::string(kProfileRoot) + section;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return fallback;
    DWORD type = 0;
    DWORD size = 0;
    std::string value;
    // The first query passes no buffer and only learns the type and size; the second fetches the
    // text. An existing text value of size 0 skips the second and returns empty, not the fallback.
    LONG result = RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size);
    if (result == ERROR_SUCCESS && type == REG_SZ && size > 0) {
        value.resize(size);
        result = RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &size);
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return fallback;
    // The second query may report fewer bytes than the first, so the string is cut to what was
    // really delivered.
    value.resize(std::min<size_t>(size, value.size()));
    // The registry size normally includes the terminator: "abc" arrives as 4 bytes and is trimmed
    // to 3.
    while (!value.empty() && value.back() == '\0')
        value.pop_back();
    return CString(value.c_str());
}

int CShellServices::MessageBox(LPCSTR text, LPCSTR, UINT buttons)
{
    return AfxMessageBox(text, buttons);
}

INT CShellServices::GetDebugLevel()
{
    return 0;
}

void CShellServices::WriteDebugLog(LPCSTR) {}

void CShellServices::Beep(UINT type)
{
    ::MessageBeep(type);
}

CString CShellServices::GetStandardDirectory(LPCSTR) { return CString(); }

BOOL CShellServices::QueryRegistryString(LPCSTR, CString&) { return FALSE; }

namespace {

// A plain folder value of the "Directories" key under `root`, ending in a
// separator; empty for a missing value or a folder template.
CString ReadPlainDirectoryValue(HKEY root, LPCSTR valueName)
{
    HKEY key = nullptr;
    if (valueName == nullptr ||
        RegOpenKeyExA(root, "SOFTWARE\\QOR\\Kestrelon\\Directories", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CString();
    // A folder as deep as the system opens paths.
    char value[LONG_PATH_CHARS + 1] = {};
    DWORD type = 0;
    // One less than the buffer, which starts out zeroed, so the text is terminated even if the
    // stored value was not. A longer value makes the query fail and gives an empty result.
    DWORD size = LONG_PATH_CHARS;
    const LONG result = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    // A '<' marks a folder template, which is not expanded here, so such a value counts as absent.
    if (result != ERROR_SUCCESS || type != REG_SZ || value[0] == '\0' || std::strchr(value, '<') != nullptr)
        return CString();
    CString folder(value);
    if (folder[folder.GetLength() - 1] != '/')
        folder += '/';
    return folder;
}

} // namespace

CString CShellServices::ResolveDirectoryValue(LPCSTR valueName)
{
    return ReadPlainDirectoryValue(HKEY_LOCAL_MACHINE, valueName);
}

CString CShellServices::ResolveUserDirectoryValue(LPCSTR valueName)
{
    return ReadPlainDirectoryValue(HKEY_CURRENT_USER, valueName);
}

CShellServices& CShellServices::Get()
{
    return *g_services;
}

CShellServices* CShellServices::Set(CShellServices* services)
{
    CShellServices* previous = g_services;
    // Ownership does not pass: the installed object must outlive its use here, and the replaced
    // one is not deleted. The returned pointer may be the static standard object, so hand it back
    // to Set rather than deleting it.
    g_services = services != nullptr ? services : &g_standardServices;
    return previous;
}

void LogDebugString(INT level, LPCSTR text)
{
    CShellServices& shell = CShellServices::Get();
    const INT configured = shell.GetDebugLevel();
    // A level of 4 is written at a configured 4 or more, not at 3. The test for a positive setting
    // keeps a message of level 0 silent while logging is off.
    if (configured > 0 && configured >= level)
        shell.WriteDebugLog(text);
}
