/*
 * Moves the capture settings between a record in memory and named values under a per-user registry
 * key. The constructor supplies defaults, Load replaces fields for the values it finds and
 * remembers the key's name, and Save writes the fields back under that name, so Load has to be
 * given a key before Save can work. Numbers and flags travel as 32-bit values and text as ANSI
 * strings, through a few small helpers. The second class forwards to a DirectShow dropped-frame
 * interface that may be absent.
 */
#include "Win32/CapLib/Core/QORCaptureSettings.h"

#include <cstring>

#include "Platform/Win/Registry/Registry.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr UINT kDefaultBaseName = 61274;
// A value may name a folder as deep as the system opens paths.
constexpr DWORD kStringBytes = LONG_PATH_CHARS;

// Leaves the field alone unless exactly four bytes come back, so a missing value or one of another
// size keeps the default or the earlier setting. BOOL is an int, which lets the flags go through
// the same function.
void ReadDword(HKEY key, const char* name, int& field)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        size == sizeof(value))
        field = static_cast<int>(value);
}

// The value read into a zero-filled buffer of kStringBytes, so that a value
// stored without its terminating zero still ends inside it; the bytes
// that came back, 0 when the value is missing or holds no text (a number
// or binary data stored under the name).
DWORD ReadString(HKEY key, const char* name, char (&buffer)[kStringBytes + 1])
{
    std::memset(buffer, 0, sizeof(buffer));
    // One byte less than the buffer, so the last byte stays zero from the memset even when a value
    // fills all the rest.
    DWORD size = kStringBytes;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return 0;
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        // The query has already copied the number or binary bytes, so they are wiped before the
        // caller can take them for text.
        std::memset(buffer, 0, sizeof(buffer));
        return 0;
    }
    // The count includes a stored terminating zero, so an empty string normally gives 1. That is
    // why Load asks for more than 1.
    return size;
}

LONG WriteDword(HKEY key, const char* name, int value)
{
    DWORD data = static_cast<DWORD>(value);
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

LONG WriteString(HKEY key, const char* name, const CString& value)
{
    // The extra byte stores the terminating zero, which belongs to a REG_SZ value: "IMG" is
    // written as 4 bytes.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(value)),
                          static_cast<DWORD>(value.GetLength() + 1));
}

} // namespace

QORCaptureSettings::QORCaptureSettings()
    : m_nAddFiles(1), m_nLimitSeconds(1), m_bTimeLimit(FALSE), m_bPromptBefore(TRUE), m_bAutoNaming(TRUE),
      m_bCapturePreview(TRUE), m_nMasterStream(0), m_bCDControl(FALSE), m_bCDAutoStart(FALSE), m_strImageType(".BMP")
{
    // Has to be alive while the string below is loaded, because the base name comes from the
    // language module.
    CResourceSwitch language(kResourceLanguage);
    m_strFileName.LoadString(kDefaultBaseName);
}

HRESULT QORCaptureSettings::Load(const char* key)
{
    if (!key)
        return E_INVALIDARG;
    // Kept before the key is opened, so that after a Load that failed on a key not yet there, Save
    // can still create it.
    m_strKey = key;
    if (m_strKey.IsEmpty())
        return E_INVALIDARG;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ | KEY_WRITE, &opened) != ERROR_SUCCESS)
        return E_FAIL;
    ReadDword(opened, "Add Files", m_nAddFiles);
    ReadDword(opened, "Limit Capture To", m_nLimitSeconds);
    ReadDword(opened, "Capture Time Limit", m_bTimeLimit);
    ReadDword(opened, "Prompt Before", m_bPromptBefore);
    ReadDword(opened, "Capture Preview", m_bCapturePreview);
    ReadDword(opened, "CD Control", m_bCDControl);
    ReadDword(opened, "MasterStream", m_nMasterStream);
    // Only -1, 0 and 1 have a meaning; a stored 5, for example, becomes 0, the video stream.
    if (m_nMasterStream < -1 || m_nMasterStream > 1)
        m_nMasterStream = 0;
    ReadDword(opened, "Auto Naming", m_bAutoNaming);

    char buffer[kStringBytes + 1];
    // A count of 1 is only the terminating zero, so an empty stored name does not replace the base
    // name.
    if (ReadString(opened, "FileName", buffer) > 1)
        m_strFileName = buffer;
    if (ReadString(opened, "Path", buffer) > 1)
        m_strPath = CShellServices::Get().GetStandardDirectory("CAPTURE");
    if (ReadString(opened, "ImageCaptureType", buffer) > 1)
        m_strImageType = buffer;

    // Read apart from the others because its presence decides the result. The fields above are
    // already assigned by then, so E_FAIL does not mean that the record is unchanged.
    DWORD autoStart = 0;
    DWORD size = sizeof(autoStart);
    DWORD type = 0;
    const bool haveAutoStart = RegQueryValueExA(opened, "CD Auto Start", nullptr, &type,
                                                reinterpret_cast<BYTE*>(&autoStart), &size) == ERROR_SUCCESS;
    if (haveAutoStart)
        m_bCDAutoStart = static_cast<BOOL>(autoStart);
    RegCloseKey(opened);
    return haveAutoStart ? S_OK : E_FAIL;
}

HRESULT QORCaptureSettings::Save()
{
    if (m_strKey.IsEmpty())
        return E_FAIL;
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Opens the key or creates it with its missing parents, so the first save for a user needs no
    // preparation.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, m_strKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return E_FAIL;
    WriteDword(key, "Add Files", m_nAddFiles);
    WriteDword(key, "Limit Capture To", m_nLimitSeconds);
    WriteDword(key, "Capture Time Limit", m_bTimeLimit);
    WriteDword(key, "Prompt Before", m_bPromptBefore);
    WriteDword(key, "Capture Preview", m_bCapturePreview);
    WriteDword(key, "CD Control", m_bCDControl);
    WriteDword(key, "Auto Naming", m_bAutoNaming);
    WriteString(key, "FileName", m_strFileName);
    WriteString(key, "Path", m_strPath);
    WriteDword(key, "CD Auto Start", m_bCDAutoStart);
    WriteDword(key, "MasterStream", m_nMasterStream);
    LONG last = WriteString(key, "ImageCaptureType", m_strImageType);
    RegCloseKey(key);
    return last == ERROR_SUCCESS ? S_OK : E_FAIL;
}

QORDroppedFrames::QORDroppedFrames(IAMDroppedFrames* frames) : m_frames(frames) {}

HRESULT QORDroppedFrames::GetNumDropped(long* dropped)
{
    // A null interface is accepted at construction and shows up only here and in the method below,
    // as E_POINTER. The output pointer goes straight to the interface, so it has to be valid.
    if (!m_frames)
        return E_POINTER;
    return m_frames->GetNumDropped(dropped);
}

HRESULT QORDroppedFrames::GetNumNotDropped(long* notDropped)
{
    if (!m_frames)
        return E_POINTER;
    return m_frames->GetNumNotDropped(notDropped);
}
