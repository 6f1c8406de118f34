/*
 * Opens or creates compound files and their child storages, derives entry names from GUIDs, and
 * reads and writes registry values. The open helpers clear the output pointer first and judge the
 * outcome by it, so a caller gets either a storage it must release or E_FAIL in place of the
 * detailed error.
 */
#include "Win32/Utils/TemplateFile.h"

#include <algorithm>
#include <vector>

namespace {

// Child storages must be opened with STGM_SHARE_EXCLUSIVE, so one mode serves both the root and
// its children.
constexpr DWORD kOpenMode = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

} // namespace

bool IsDamagedTemplateFile(const WCHAR* path)
{
    if (!path[0])
        return false;
    // S_FALSE means the file exists without being a compound file. It is a success code, so
    // SUCCEEDED would not tell it from S_OK.
    const HRESULT kind = ::StgIsStorageFile(path);
    if (kind == S_FALSE)
        return true;
    if (kind != S_OK)
        return false;
    com::ComPtr<IStorage> root;
    const HRESULT hr = ::StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.Receive());
    return hr == STG_E_INVALIDHEADER || hr == STG_E_DOCFILECORRUPT;
}

CTemplateFile::CTemplateFile()
{
    m_szFile[0] = 0;
    m_szDefaultFile[0] = 0;
    m_szRegKey[0] = 0;
}

HRESULT CTemplateFile::OpenDocfile(IStorage** root, bool create)
{
    return OpenDocfileAt(m_szFile, root, create);
}

HRESULT CTemplateFile::OpenDocfileAt(const WCHAR* path, IStorage** root, bool create)
{
    *root = nullptr;
    if (!path[0])
        return E_FAIL;
    HRESULT hr = ::StgIsStorageFile(path);
    // STGM_CREATE replaces an existing file, so creation is tried only when the check itself
    // fails. A file of another format gives S_FALSE, goes to StgOpenStorage and ends as E_FAIL.
    if (create && FAILED(hr))
        hr = ::StgCreateDocfile(path, kCreateMode, 0, root);
    else if (SUCCEEDED(hr))
        hr = ::StgOpenStorage(path, nullptr, kOpenMode, nullptr, 0, root);
    return *root ? hr : E_FAIL;
}

HRESULT CTemplateFile::OpenSubStorage(IStorage* parent, IStorage** sub, bool create, const OLECHAR* name)
{
    *sub = nullptr;
    if (!parent)
        return E_FAIL;
    // Opening comes first because creating with STGM_CREATE would replace an element of the same
    // name.
    HRESULT hr = parent->OpenStorage(name, nullptr, kOpenMode, nullptr, 0, sub);
    if (FAILED(hr) && create)
        hr = parent->CreateStorage(name, kCreateMode, 0, 0, sub);
    return *sub ? hr : E_FAIL;
}

int MakeTemplateEntryName(REFGUID guid, WCHAR* name, int maximum)
{
    // The text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": position 25 is
    // the first digit of the last group, left out to keep 31 digits.
    constexpr int kSkipped = 25;
    OLECHAR text[44] = {};
    const int length = ::StringFromGUID2(guid, text, 44);
    int count = 0;
    // StringFromGUID2 returns 39 with the terminator, so i runs from 1 to 36, inside the braces;
    // less four dashes and the skipped digit, 31 remain. A length of 0 skips the loop.
    for (int i = 1; i <= length - 3 && count < maximum; ++i) {
        if (i == kSkipped || text[i] == u'-')
            continue;
        name[count++] = text[i];
    }
    name[count] = 0;
    return count;
}

bool ReadRegValue(HKEY root, const char* subKey, const char* name, void* buffer, DWORD* size)
{
    if (!buffer || !size)
        return false;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, subKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    // Read into a copy, so that a value that does not fit leaves the
    // caller's buffer untouched.
    std::vector<BYTE> read(*size);
    DWORD length = *size;
    const LONG result = ::RegQueryValueExA(key, name, nullptr, nullptr, read.data(), &length);
    ::RegCloseKey(key);
    // With *size 0 the vector may pass a null pointer, for which the query succeeds and reports
    // just the length; the second test rejects that.
    if (result != ERROR_SUCCESS || length > *size)
        return false;
    std::copy(read.begin(), read.begin() + length, static_cast<BYTE*>(buffer));
    *size = length;
    return true;
}

bool WriteRegValue(HKEY root, const char* subKey, const char* name, const void* data, DWORD size)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExA(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result = ::RegSetValueExA(key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS;
}
