#pragma once
// A registry of a test's own: while a ScopedRegistry lives, the hives are
// kept in a fresh folder (KESTRELON_REGISTRY_DIR), and the one before comes
// back when it goes; with helpers that write and read keys as a user's
// set-up would.

#include <cstdlib>
#include <string>

#include "Platform/Win/Win32.h"
#include "tests/support/TempDir.h"

namespace testing_support {

class ScopedRegistry {
public:
    ScopedRegistry()
    {
        const char* old = std::getenv("KESTRELON_REGISTRY_DIR");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        ::setenv("KESTRELON_REGISTRY_DIR", m_folder.Path().c_str(), 1);
        win::RegistryReset();
    }
    ~ScopedRegistry()
    {
        if (m_hadOld)
            ::setenv("KESTRELON_REGISTRY_DIR", m_old.c_str(), 1);
        else
            ::unsetenv("KESTRELON_REGISTRY_DIR");
        win::RegistryReset();
    }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

private:
    TempDir m_folder;
    std::string m_old;
    bool m_hadOld = false;
};

inline HKEY CreateKey(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

inline void SetString(HKEY key, const char* name, const std::string& value)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

inline void SetDword(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

inline std::string GetString(HKEY root, const std::string& path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char buffer[300] = {};
    DWORD type = 0, size = sizeof(buffer);
    const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(buffer) : "<no value>";
}

} // namespace testing_support
