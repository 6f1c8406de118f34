/*
 * Reads web-publishing servers and their users out of the registry and writes new users back.
 * LoadWebPublishServers and LoadPreconfiguredServer open the servers key, let Load filter and fill
 * one server, then call LoadUsers, which depends on the key name that Load stored. Key names and
 * most value names pass through WebPublishName, so a string resource takes precedence over the
 * built-in text. SaveUser changes the in-memory list first and goes on to the registry only for an
 * id the list did not hold. The read helpers write their output only on success, so an absent
 * optional value leaves the member's default in place.
 */
#include "Win32/Sb/Panels/WebPublishServer.h"

#include <algorithm>
#include <cstring>

#include "Win32/Sb/Preview/StreamableTypes.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/WebPublishStreams.h"

namespace {

constexpr UINT kSetupKey = 1302;
constexpr UINT kPreconfiguredServer = 1589;
constexpr UINT kHelpText = 1590;
constexpr UINT kUrlBase = 1591;
constexpr UINT kListBoxName = 1592;
constexpr UINT kUploadTempCopy = 1593;
constexpr UINT kStreamableType = 1594;
constexpr UINT kServersKey = 1595;
constexpr UINT kUserId = 1596;
constexpr UINT kUserPassword = 1597;
constexpr UINT kUsersKey = 1599;
constexpr UINT kParmString = 1600;
constexpr UINT kRequiresPassword = 1646;
constexpr UINT kMainPage = 1647;
constexpr UINT kSignUpPage = 1648;
constexpr UINT kDefaultUser = 1649;
constexpr DWORD kSingleServerConfig = 10;
constexpr DWORD kStringBuffer = 260;
constexpr int kWindowsMediaKind = 514;
constexpr int kRealMediaKind = 1026;

struct NameRow {
    UINT id;
    const char* text;
};
constexpr NameRow kNames[] = {
    {kSetupKey, "SOFTWARE\\QOR\\Kestrelon\\Setup"},
    {kPreconfiguredServer, "Kestrelon Publishing"},
    {kHelpText, "helpText"},
    {kUrlBase, "URLBase"},
    {kListBoxName, "listBoxName"},
    {kUploadTempCopy, "uploadTempCopy"},
    {kStreamableType, "StreamableType"},
    {kServersKey, "SOFTWARE\\QOR\\Kestrelon\\WebPublish\\Servers"},
    {kUserId, "UserID"},
    {kUserPassword, "UserPWD"},
    {kUsersKey, "\\Users"},
    {kParmString, "parmString"},
    {kRequiresPassword, "requiresPWD"},
    {kMainPage, "URLMainPage"},
    {kSignUpPage, "URLSignUpPage"},
    {kDefaultUser, "defaultUser"},
};

bool ReadDword(HKEY key, const std::string& name, DWORD* value)
{
    DWORD type = 0, size = sizeof(DWORD), data = 0;
    // The size goes in as the room available and comes back as the stored size. A longer value
    // makes the query fail and a shorter one is caught by the size test, so the caller's value is
    // never half filled.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(DWORD))
        return false;
    *value = data;
    return true;
}

bool ReadString(HKEY key, const std::string& name, std::string* value)
{
    char buffer[kStringBuffer] = {};
    DWORD type = 0, size = kStringBuffer;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // The registry may hold a string without its terminator, so the scan is bounded by the stored
    // size: the five bytes "abcde" give "abcde", while "ab", a zero and "cd" give "ab".
    size = std::min(size, kStringBuffer);
    *value = std::string(buffer, strnlen(buffer, size));
    return true;
}

void WriteString(HKEY key, const std::string& name, const std::string& value)
{
    // The size of a REG_SZ includes the terminating zero, so "abc" is written as 4 bytes.
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

std::string ServersKey() { return WebPublishName(kServersKey); }

std::string UsersKeyOf(const std::string& server)
{
    std::string users = WebPublishName(kUsersKey);
    // The name may come from a resource without its leading backslash; adding it here keeps the
    // server name and the users key from running together into one key name.
    if (users.empty() || users[0] != '\\')
        users = "\\" + users;
    return ServersKey() + "\\" + server + users;
}

// The server's type is a set of bits while the film's kind is a single value, so a server with
// both bits takes either kind. Kind 0, no film, matches no server.
bool TakesKind(DWORD type, int kind)
{
    return ((type & StreamableType::kWindowsMedia) && kind == kWindowsMediaKind) ||
           ((type & StreamableType::kRealMedia) && kind == kRealMediaKind);
}

} // namespace

std::string WebPublishName(UINT id)
{
    char text[kStringBuffer] = {};
    const HINSTANCE module = GetUntranslatedResourceModule();
    // LoadStringA returns 0 for a missing string, which leads to the table; an id in neither place
    // gives an empty string.
    if (module != nullptr && LoadStringA(module, id, text, sizeof(text)) > 0)
        return text;
    for (const NameRow& row : kNames)
        if (row.id == id)
            return row.text;
    return std::string();
}

bool CWebPublishServer::Load(HKEY servers, const std::string& name, int kind)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(servers, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    keyName = name;
    DWORD type = 0, upload = 0, password = 0;
    // The chain stops at the first value that is missing or of the wrong type, or at a kind the
    // server does not take. Members read before that point stay filled, so an object whose Load
    // returned false is to be discarded, as both loaders below do.
    bool ok = ReadDword(key, WebPublishName(kStreamableType), &type) && TakesKind(type, kind) &&
              ReadDword(key, WebPublishName(kUploadTempCopy), &upload) &&
              ReadDword(key, WebPublishName(kRequiresPassword), &password) &&
              ReadString(key, WebPublishName(kUrlBase), &urlBase) &&
              ReadString(key, WebPublishName(kHelpText), &helpText) &&
              ReadString(key, WebPublishName(kParmString), &parmString) &&
              ReadString(key, WebPublishName(kMainPage), &urlMainPage) &&
              ReadString(key, WebPublishName(kDefaultUser), &defaultUser) &&
              ReadString(key, WebPublishName(kSignUpPage), &urlSignUpPage);
    if (ok) {
        // The kind was tested on the raw value above; the member keeps it with the bit of value 2
        // cleared, so 7 is stored as 5.
        streamableType = static_cast<int>(type & ~2u);
        uploadTempCopy = static_cast<int>(upload);
        requiresPassword = static_cast<int>(password);
        ReadString(key, "SUParmString", &suParmString);
        DWORD method = 0;
        if (ReadDword(key, "SUParmMethod", &method))
            suParmMethod = static_cast<int>(method);
        if (ReadDword(key, "ULParmMethod", &method))
            ulParmMethod = static_cast<int>(method);
        // The flag tells a missing list name from an empty one; LoadWebPublishServers leaves out a
        // server without the value.
        hasListBoxName = ReadString(key, WebPublishName(kListBoxName), &listBoxName);
    }
    RegCloseKey(key);
    return ok;
}

bool CWebPublishServer::LoadUsers()
{
    users.clear();
    HKEY key = nullptr;
    // A server without a users key simply has no users yet, which counts as success.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, UsersKeyOf(keyName).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return true;
    bool ok = true;
    char name[kStringBuffer];
    for (DWORD index = 0;; ++index) {
        // The call overwrites the length with that of the name it returned, so the full buffer
        // size has to be set again for each key.
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY userKey = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &userKey) != ERROR_SUCCESS) {
            // One unreadable user does not end the enumeration: the others are still listed, and
            // the result reports the failure.
            ok = false;
            continue;
        }
        WebPublishUser user;
        ReadString(userKey, WebPublishName(kUserId), &user.id);
        ReadString(userKey, WebPublishName(kUserPassword), &user.password);
        RegCloseKey(userKey);
        users.push_back(user);
    }
    RegCloseKey(key);
    return ok;
}

// The pointer refers into the users vector, so it holds only until LoadUsers or an AddUser that
// appends.
const WebPublishUser* CWebPublishServer::FindUser(const std::string& id) const
{
    for (const WebPublishUser& user : users)
        if (user.id == id)
            return &user;
    return nullptr;
}

bool CWebPublishServer::AddUser(const std::string& id, const std::string& password)
{
    for (WebPublishUser& user : users)
        if (user.id == id) {
            user.password = password;
            return false;
        }
    users.push_back({id, password});
    return true;
}

void CWebPublishServer::SaveUser(const std::string& id, const std::string& password, bool save)
{
    if (id.empty() || (requiresPassword && password.empty()))
        return;
    // AddUser has already replaced the password of a known id in memory, and such an id ends here
    // without a registry write.
    if (!AddUser(id, password))
        return;
    HKEY usersKey = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, UsersKeyOf(keyName).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &usersKey, nullptr) != ERROR_SUCCESS)
        return;
    defaultUser = id;
    if (save) {
        HKEY userKey = nullptr;
        if (RegCreateKeyExA(usersKey, id.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &userKey, nullptr) ==
            ERROR_SUCCESS) {
            WriteString(userKey, WebPublishName(kUserId), id);
            WriteString(userKey, WebPublishName(kUserPassword), password);
            RegCloseKey(userKey);
        }
        HKEY serverKey = nullptr;
        // The server's key is opened, not created, so the default user is stored only for a server
        // that already exists in the registry.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (ServersKey() + "\\" + keyName).c_str(), 0, KEY_ALL_ACCESS,
                          &serverKey) == ERROR_SUCCESS) {
            WriteString(serverKey, WebPublishName(kDefaultUser), id);
            RegCloseKey(serverKey);
        }
    } else {
        // The user stays in the list and remains the default for this object's lifetime; only a
        // stored key of the same id is removed.
        RegDeleteKeyA(usersKey, id.c_str());
    }
    RegCloseKey(usersKey);
}

std::vector<std::unique_ptr<CWebPublishServer>> LoadWebPublishServers(int kind)
{
    std::vector<std::unique_ptr<CWebPublishServer>> servers;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ServersKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return servers;
    char name[kStringBuffer];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        auto server = std::make_unique<CWebPublishServer>();
        // Leaving the loop body here destroys the server, so the result holds only complete
        // servers that can be shown by name.
        if (!server->Load(key, name, kind) || !server->hasListBoxName)
            continue;
        server->LoadUsers();
        servers.push_back(std::move(server));
    }
    RegCloseKey(key);
    return servers;
}

// Unlike the list, this accepts a server without a list name, since single-server mode shows no
// list to choose from.
std::unique_ptr<CWebPublishServer> LoadPreconfiguredServer(int kind)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ServersKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    auto server = std::make_unique<CWebPublishServer>();
    const bool ok = server->Load(key, WebPublishName(kPreconfiguredServer), kind);
    RegCloseKey(key);
    if (!ok)
        return nullptr;
    server->LoadUsers();
    return server;
}

bool IsSingleServerMode()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, WebPublishName(kSetupKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD value = 0;
    // A missing value, a wrong type or a number other than 10 all mean the normal mode with a
    // server list.
    const bool single = ReadDword(key, "PTWConfig", &value) && value == kSingleServerConfig;
    RegCloseKey(key);
    return single;
}

void GetServerStreamKinds(BOOL* windowsMedia, BOOL* realMedia) { ReadStreamableTypes(windowsMedia, realMedia); }
