#pragma once
// The web-publishing servers and their users as the registry keeps them
// under HKEY_CURRENT_USER "SOFTWARE\QOR\Kestrelon\WebPublish\Servers": one
// subkey a server, with DWORDs "StreamableType" (the StreamableType bits of
// WebPublishStreams.h), "uploadTempCopy" and "requiresPWD" and strings "URLBase",
// "helpText", "parmString", "URLMainPage", "defaultUser" and
// "URLSignUpPage", all required; "SUParmString", "SUParmMethod" and
// "ULParmMethod" are optional and "listBoxName" names the server in the
// list. Its "Users" subkey holds one subkey a user with "UserID" and
// "UserPWD" (the password as entered, in plain text: the file belongs to
// the user). HKEY_LOCAL_MACHINE "SOFTWARE\QOR\Kestrelon\Setup" "PTWConfig"
// 10 selects single-server mode, whose server is the preconfigured subkey.
//
// A DWORD is read only from a 4-byte REG_DWORD, a string only from a
// REG_SZ of at most 260 bytes (cut at its first zero, whether or not it
// has one). Key and value names are strings of the untranslated module,
// with these texts when it lacks them. UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Win/Win32.h"

struct WebPublishUser {
    std::string id;
    std::string password;
};

class CWebPublishServer {
public:
    // Reads server subkey `name` of the open servers key for a film of
    // pass-through kind `kind` (514 Windows Media, 1026 RealMedia): false
    // when the server does not take the kind or lacks a required value.
    bool Load(HKEY servers, const std::string& name, int kind);
    // Reads the users of the server from the registry (replacing the
    // list); false when a user's key could not be opened.
    bool LoadUsers();
    // Adds a user, or replaces the password of a known id; true when the
    // user is new.
    bool AddUser(const std::string& id, const std::string& password);
    // Saves a new user: nothing for an empty id, or an empty password when
    // one is required; a known id changes its password in memory only.
    // Otherwise the user joins the list and becomes the default user; with
    // `save` both are written to the registry, without it the user's key
    // is deleted.
    void SaveUser(const std::string& id, const std::string& password, bool save);
    const WebPublishUser* FindUser(const std::string& id) const;

    int streamableType = 0;
    int uploadTempCopy = 0;
    int suParmMethod = 2;
    int ulParmMethod = 2;
    int requiresPassword = 1;
    std::string urlBase, helpText, listBoxName, parmString, suParmString, urlMainPage, defaultUser, urlSignUpPage;
    bool hasListBoxName = false;
    std::string keyName;
    std::vector<WebPublishUser> users;
};

// The registry key and value names (untranslated strings, with defaults).
std::string WebPublishName(UINT id);
// The servers of `kind` that have a list name, in key order.
std::vector<std::unique_ptr<CWebPublishServer>> LoadWebPublishServers(int kind);
// The preconfigured server of single-server mode for `kind`; null when it
// is missing or does not take the kind.
std::unique_ptr<CWebPublishServer> LoadPreconfiguredServer(int kind);
// True when "PTWConfig" is the DWORD 10.
bool IsSingleServerMode();
// Whether any server takes Windows Media and RealMedia films (the same
// reading the preview area makes at its creation).
void GetServerStreamKinds(BOOL* windowsMedia, BOOL* realMedia);
