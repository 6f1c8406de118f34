#pragma once
// The panel tests' registry: hives in a folder of the test's own, and
// servers of the web publishing key written as a user's set-up would.

#include <cstdlib>
#include <memory>
#include <string>

#include "Platform/Win/Win32.h"
#include "tests/support/TempDir.h"

namespace panel_test {

constexpr const char* kServersKey = "SOFTWARE\\QOR\\Kestrelon\\WebPublish\\Servers";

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
    testing_support::TempDir m_folder;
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

// A server subkey with every required value.
struct ServerEntry {
    std::string name{};
    DWORD streamable = 0x200;
    DWORD upload = 0;
    DWORD password = 0;
    std::string listName{};
    std::string base = "http://publish.example/up?";
    std::string parameters = "user=<UN>&pwd=<UP>&file=<FN>&size=<FB>";
    std::string defaultUser{};
};

inline void WriteServer(const ServerEntry& server)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, std::string(kServersKey) + "\\" + server.name);
    SetDword(key, "StreamableType", server.streamable);
    SetDword(key, "uploadTempCopy", server.upload);
    SetDword(key, "requiresPWD", server.password);
    SetString(key, "URLBase", server.base);
    SetString(key, "helpText", "Help of " + server.name);
    SetString(key, "parmString", server.parameters);
    SetString(key, "URLMainPage", "http://" + server.name + ".example/");
    SetString(key, "defaultUser", server.defaultUser);
    SetString(key, "URLSignUpPage", "http://" + server.name + ".example/join");
    if (!server.listName.empty())
        SetString(key, "listBoxName", server.listName);
    RegCloseKey(key);
}

inline void WriteUser(const std::string& server, const std::string& id, const std::string& password)
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, std::string(kServersKey) + "\\" + server + "\\Users\\" + id);
    SetString(key, "UserID", id);
    SetString(key, "UserPWD", password);
    RegCloseKey(key);
}

} // namespace panel_test
