// The web publishing servers and users as the registry keeps them.

#include <gtest/gtest.h>

#include "Win32/Sb/Panels/WebPublishServer.h"
#include "Win32/Sb/Panels/tests/PanelRegistry.h"
#include "Win32/Sb/Preview/StreamableTypes.h"

namespace {

using namespace panel_test;

// Keeps the order of the servers, so comparing the result checks the sorting as well as the
// choice.
std::vector<std::string> Names(const std::vector<std::unique_ptr<CWebPublishServer>>& servers)
{
    std::vector<std::string> names;
    for (const auto& server : servers)
        names.push_back(server->listBoxName);
    return names;
}

TEST(WebPublishServers, ListedByTheKindTheyTake)
{
    ScopedRegistry registry;
    WriteServer({.name = "wm", .streamable = 0x202, .listName = "Windows Media host", .defaultUser = ""});
    WriteServer({.name = "rm", .streamable = 0x400, .listName = "RealMedia host", .defaultUser = ""});
    WriteServer({.name = "both", .streamable = 0x600, .listName = "Both", .defaultUser = ""});
    WriteServer({.name = "unlisted", .streamable = 0x600, .defaultUser = ""});
    // 514 is 0x202. It shares 0x200 with "wm" and "both"; "unlisted" would fit too, but has no
    // list name. "Both" was written later and still comes first.
    EXPECT_EQ(Names(LoadWebPublishServers(514)), (std::vector<std::string>{"Both", "Windows Media host"}));
    EXPECT_EQ(Names(LoadWebPublishServers(1026)), (std::vector<std::string>{"Both", "RealMedia host"}));
    // The server "wm" was written with 0x202, so kind 2 would match it if bit 1 were not cleared
    // while loading.
    EXPECT_TRUE(LoadWebPublishServers(2).empty());
    const auto servers = LoadWebPublishServers(514);
    EXPECT_EQ(servers[1]->streamableType, 0x200) << "bit 1 is cleared";
    EXPECT_EQ(servers[1]->suParmMethod, 2);
    EXPECT_EQ(servers[1]->ulParmMethod, 2);
}

TEST(WebPublishServers, AServerWithADamagedRequiredValueIsLeftOut)
{
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; they get the
        // open key of the server "bad".
        void (*damage)(HKEY key);
    } cases[] = {
        {"missing URLBase", [](HKEY key) { RegDeleteValueA(key, "URLBase"); }},
        {"DWORD as text", [](HKEY key) { SetString(key, "requiresPWD", "1"); }},
        {"DWORD as 2 binary bytes",
         [](HKEY key) {
             const WORD two = 1;
             // The length given is 2, so the value is too short for a DWORD although its type is
             // accepted for one elsewhere.
             RegSetValueExA(key, "uploadTempCopy", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&two), 2);
         }},
        {"string over 260 bytes", [](HKEY key) { SetString(key, "helpText", std::string(300, 'h')); }},
        {"list name of another type", [](HKEY key) { SetDword(key, "listBoxName", 7); }},
    };
    for (const auto& c : cases) {
        // A new registry for each case, so the damage of one does not reach the next. The server
        // "good" shows that a damaged neighbour does not end the listing.
        ScopedRegistry registry;
        WriteServer({.name = "good", .listName = "Good", .defaultUser = ""});
        WriteServer({.name = "bad", .listName = "Bad", .defaultUser = ""});
        HKEY key = CreateKey(HKEY_CURRENT_USER, std::string(kServersKey) + "\\bad");
        c.damage(key);
        RegCloseKey(key);
        EXPECT_EQ(Names(LoadWebPublishServers(514)), std::vector<std::string>{"Good"}) << c.what;
    }
}

TEST(WebPublishServers, AStringWithoutTerminatorIsCutAtItsEnd)
{
    ScopedRegistry registry;
    WriteServer({.name = "s", .listName = "S", .defaultUser = ""});
    HKEY key = CreateKey(HKEY_CURRENT_USER, std::string(kServersKey) + "\\s");
    RegSetValueExA(key, "URLBase", 0, REG_SZ, reinterpret_cast<const BYTE*>("http://x"), 8);
    RegCloseKey(key);
    const auto servers = LoadWebPublishServers(514);
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0]->urlBase, "http://x");
}

TEST(WebPublishServers, NoServersKeyListsNone)
{
    ScopedRegistry registry;
    // A missing key is an ordinary state and not an error: an empty list, no preconfigured server
    // and no single server mode.
    EXPECT_TRUE(LoadWebPublishServers(514).empty());
    EXPECT_EQ(LoadPreconfiguredServer(514), nullptr);
    EXPECT_FALSE(IsSingleServerMode());
}

TEST(WebPublishServers, UsersAreLoadedAndSaved)
{
    ScopedRegistry registry;
    WriteServer({.name = "s", .password = 1, .listName = "S", .defaultUser = "bob"});
    WriteUser("s", "ann", "a1");
    WriteUser("s", "bob", "b2");
    // A user key without values still counts as a user, with an empty id. It is the third entry,
    // after "ann" and "bob".
    HKEY empty = CreateKey(HKEY_CURRENT_USER, std::string(kServersKey) + "\\s\\Users\\nobody");
    RegCloseKey(empty);
    auto servers = LoadWebPublishServers(514);
    ASSERT_EQ(servers.size(), 1u);
    CWebPublishServer& server = *servers[0];
    ASSERT_EQ(server.users.size(), 3u);
    EXPECT_EQ(server.FindUser("bob")->password, "b2");
    EXPECT_EQ(server.users[2].id, "") << "a user key without values";

    const std::string users = std::string(kServersKey) + "\\s\\Users\\";
    // A password is required: none given saves nothing.
    server.SaveUser("cid", "", true);
    EXPECT_EQ(server.FindUser("cid"), nullptr);
    // Saved: the user's key and the default user written.
    server.SaveUser("cid", "c&3", true);
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, users + "cid", "UserPWD"), "c&3");
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, std::string(kServersKey) + "\\s", "defaultUser"), "cid");
    // A known id changes its password in memory only.
    server.SaveUser("cid", "new", true);
    EXPECT_EQ(server.FindUser("cid")->password, "new");
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, users + "cid", "UserPWD"), "c&3");
    // Not to be kept: the default user changes in memory, no key is left.
    server.SaveUser("dee", "d4", false);
    EXPECT_EQ(server.defaultUser, "dee");
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, users + "dee", "UserID"), "<no key>");
    // The registry still names "cid" from the earlier save, while the loaded server already says
    // "dee": a user who is not to be kept lasts as long as the object.
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, std::string(kServersKey) + "\\s", "defaultUser"), "cid");
}

TEST(WebPublishServers, SingleServerModeAndThePreconfiguredServer)
{
    ScopedRegistry registry;
    HKEY setup = CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\QOR\\Kestrelon\\Setup");
    // The right digits in the wrong type come first; SetDword then replaces the value under the
    // same name, and the mode is on.
    SetString(setup, "PTWConfig", "10");
    EXPECT_FALSE(IsSingleServerMode()) << "a text is no DWORD";
    SetDword(setup, "PTWConfig", 10);
    RegCloseKey(setup);
    EXPECT_TRUE(IsSingleServerMode());
    // No list name is given here. Such a server is left out of the normal list but accepted as the
    // preconfigured one, provided its kind fits: 0x400 is in 1026 and not in 514.
    WriteServer({.name = WebPublishName(1589), .streamable = 0x400, .defaultUser = ""});
    EXPECT_EQ(LoadPreconfiguredServer(514), nullptr);
    auto server = LoadPreconfiguredServer(1026);
    ASSERT_NE(server, nullptr);
    EXPECT_FALSE(server->hasListBoxName);
}

TEST(WebPublishServers, TheStreamKindsAgreeWithThePreviewsReading)
{
    ScopedRegistry registry;
    WriteServer({.name = "rm", .streamable = 0x400, .listName = "R", .defaultUser = ""});
    HKEY key = CreateKey(HKEY_CURRENT_USER, std::string(kServersKey) + "\\short");
    const WORD two = 0x200;
    // A value of 2 bytes holding 0x200. If it were read in spite of its length, it would report
    // Windows Media, which no other server here takes.
    RegSetValueExA(key, "StreamableType", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&two), 2);
    RegCloseKey(key);
    // The start values are the opposite of the expected results, so a function that leaves its
    // outputs alone fails the test.
    BOOL wm = TRUE, rm = FALSE, previewWm = TRUE, previewRm = FALSE;
    GetServerStreamKinds(&wm, &rm);
    ReadStreamableTypes(&previewWm, &previewRm);
    EXPECT_FALSE(wm);
    EXPECT_TRUE(rm);
    EXPECT_EQ(wm, previewWm);
    EXPECT_EQ(rm, previewRm);
}

} // namespace
