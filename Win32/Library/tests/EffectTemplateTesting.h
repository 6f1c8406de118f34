#pragma once
// Helpers of the effect-template tests: a program folder of the test's
// own with the program's resource modules loaded, a registry key per test
// for the stores' selection, and readers of a template file's elements
// through the compound-file layer.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Com/ComPtr.h"
#include "Platform/Win/Win32.h"
#include "Win32/Library/EffectTemplateKinds.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "tests/support/TempDir.h"

namespace template_test {

inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The bytes of the stream at `path` ("Storage/Stream") of a compound file;
// empty when it cannot be read.
inline std::vector<BYTE> ReadElement(const std::string& file, const std::string& path)
{
    using com::ComPtr;
    ComPtr<IStorage> root;
    const std::u16string wideFile = Wide(file);
    if (FAILED(StgOpenStorage(wideFile.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                              root.Receive())))
        return {};
    const size_t slash = path.find('/');
    const std::u16string storageName = Wide(path.substr(0, slash));
    const std::u16string streamName = Wide(path.substr(slash + 1));
    ComPtr<IStorage> storage;
    ComPtr<IStream> stream;
    if (FAILED(root->OpenStorage(storageName.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                 storage.Receive())) ||
        FAILED(storage->OpenStream(streamName.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                   stream.Receive())))
        return {};
    std::vector<BYTE> bytes;
    BYTE buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    return bytes;
}

// The names of the streams in storage `storageName` of a compound file.
inline std::vector<std::string> StreamNames(const std::string& file, const std::string& storageName)
{
    using com::ComPtr;
    std::vector<std::string> names;
    ComPtr<IStorage> root;
    ComPtr<IStorage> storage;
    ComPtr<IEnumSTATSTG> elements;
    const std::u16string wideFile = Wide(file);
    const std::u16string wideStorage = Wide(storageName);
    if (FAILED(StgOpenStorage(wideFile.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                              root.Receive())) ||
        FAILED(root->OpenStorage(wideStorage.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                 storage.Receive())) ||
        FAILED(storage->EnumElements(0, nullptr, 0, elements.Receive())))
        return names;
    STATSTG stat{};
    ULONG fetched = 0;
    while (elements->Next(1, &stat, &fetched) == S_OK) {
        names.push_back(Narrow(stat.pwcsName));
        CoTaskMemFree(stat.pwcsName);
    }
    return names;
}

inline DWORD DwordAt(const std::vector<BYTE>& bytes, size_t offset)
{
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<DWORD>(bytes[offset + 3]) << 24;
}

// `count` UTF-16 units at `offset`, up to the first zero.
inline std::string TextAt(const std::vector<BYTE>& bytes, size_t offset, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const WCHAR c = static_cast<WCHAR>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
        if (c == 0)
            break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// The selection value of a key: its bytes, or nothing when it is missing.
inline std::vector<BYTE> ReadSelection(const std::string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return {};
    BYTE value[512] = {};
    DWORD size = sizeof value;
    const LONG result = RegQueryValueExA(handle, "Settings", nullptr, nullptr, value, &size);
    RegCloseKey(handle);
    return result == ERROR_SUCCESS ? std::vector<BYTE>(value, value + size) : std::vector<BYTE>{};
}

inline void WriteSelection(const std::string& key, const std::vector<BYTE>& value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(handle, "Settings", 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
    RegCloseKey(handle);
}

// A program folder of the test's own, the program's resource modules and a
// registry key of the test's own that every store made here uses.
class EffectTemplateTest : public testing::Test {
protected:
    EffectTemplateTest()
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_key = std::string("Software\\QOR\\Kestrelon Template Test\\") + info->test_suite_name() + "." + info->name();
        RegDeleteTreeA(HKEY_CURRENT_USER, m_key.c_str());
    }
    ~EffectTemplateTest() override { RegDeleteTreeA(HKEY_CURRENT_USER, m_key.c_str()); }

    std::string ProgramFolder() const { return m_folder.Path() + "/"; }

    // A store of kind T on library `library` of the program folder, with
    // the test's registry key.
    template <typename T> std::unique_ptr<T> Store(const std::string& library)
    {
        auto store = std::make_unique<T>(CString(ProgramFolder().c_str()), CString(library.c_str()));
        std::snprintf(store->m_szRegKey, sizeof store->m_szRegKey, "%s", m_key.c_str());
        return store;
    }
    template <typename T> std::unique_ptr<T> ReloadedStore(const std::string& library)
    {
        auto store = Store<T>(library);
        store->Reload();
        return store;
    }
    std::string TemplateFile(const std::string& kind, const std::string& stem) const
    {
        return ProgramFolder() + "Custom/" + kind + "/" + stem + ".tpl";
    }

    testing_support::LoadedResourceModules m_modules{KESTRELON_PROGRAM_MODULES};
    testing_support::TempDir m_folder;
    std::string m_key;
};

} // namespace template_test
