#include "Win32/CapLib/Core/CaptureDiskSpace.h"

#include <utility>

#include "Platform/Win/Registry/Registry.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// Strings of the language module: the low-disk warning, and the stop on a
// full disk.
constexpr UINT kMsgLowDiskWarning = 2106;
constexpr UINT kMsgDiskFull = 33021;
// Free bytes below which a capture's disk counts as full.
constexpr ULONGLONG kFullBelowBytes = 1000000;
// Untranslated: the general options key.
constexpr UINT kGeneralOptionsKey = 1605;

CaptureFreeSpaceSource& FreeSpaceHook()
{
    static CaptureFreeSpaceSource hook;
    return hook;
}

// The drive a warning names: the part before ':' of a drive path, before
// the first backslash of a server path, else the folder itself.
CString DriveOf(const CString& path)
{
    const int colon = path.Find(':');
    if (colon >= 0)
        return path.Left(colon);
    const int backslash = path.Find('\\');
    if (backslash > 0)
        return path.Left(backslash);
    return path;
}

} // namespace

void SetCaptureFreeSpaceSource(CaptureFreeSpaceSource source) { FreeSpaceHook() = std::move(source); }

BOOL CaptureFreeBytes(LPCSTR path, ULONGLONG* bytes)
{
    return FreeSpaceHook() ? FreeSpaceHook()(path, bytes) : GetDiskFreeBytes(path, bytes);
}

int ReadLowDiskLevel()
{
    CString keyPath;
    {
        CResourceSwitch untranslated(kResourceUntranslated);
        keyPath.LoadString(kGeneralOptionsKey);
    }
    HKEY key = nullptr;
    if (keyPath.IsEmpty() || RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 5;
    DWORD value = 0, size = sizeof(value), type = 0;
    const LONG read = RegQueryValueExA(key, "Low Disk Level", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A value of another type is no level.
    if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value))
        return 5;
    return static_cast<int>(value);
}

HRESULT CheckCaptureDiskSpace(const CString& path, int lowDiskLevel, CString* warning)
{
    ULONGLONG bytes = 0;
    if (!CaptureFreeBytes(path, &bytes))
        return S_OK;
    const ULONGLONG megabytes = bytes / 1000000;
    if (warning && static_cast<LONGLONG>(megabytes) < lowDiskLevel) {
        CString format;
        CResourceSwitch language(kResourceLanguage);
        format.LoadString(kMsgLowDiskWarning);
        warning->Format(format, lowDiskLevel, static_cast<LPCSTR>(DriveOf(path)));
    }
    return megabytes < kCaptureStopMegabytes ? E_FAIL : S_OK;
}

bool IsCaptureDiskFull(const CString& path)
{
    ULONGLONG bytes = 0;
    return CaptureFreeBytes(path, &bytes) && bytes < kFullBelowBytes;
}

void ShowCaptureDiskFull(const CString& path)
{
    CString folder = path;
    folder.TrimRight('/');
    ShowFormattedMessage(kMsgDiskFull, folder);
}
