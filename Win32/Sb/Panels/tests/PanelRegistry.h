#pragma once
// The panel tests' registry: hives in a folder of the test's own (the test
// support's ScopedRegistry), and servers of the web publishing key written
// as a user's set-up would.

#include <memory>
#include <string>

#include "Platform/Win/Win32.h"
#include "tests/support/ScopedRegistry.h"

namespace panel_test {

constexpr const char* kServersKey = "SOFTWARE\\QOR\\Kestrelon\\WebPublish\\Servers";

using testing_support::CreateKey;
using testing_support::GetString;
using testing_support::ScopedRegistry;
using testing_support::SetDword;
using testing_support::SetString;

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
