// The web publishing panel on the real view, the test's registry and a
// recording launcher: the lists per kind, the users, the password rule,
// the log-in dialog, the published address, the main page, the upload
// copy and a launcher that fails.

#include <filesystem>

#include "Platform/Win/Shell/ShellSeams.h"
#include "Win32/Sb/Panels/WebPublishLoginDlg.h"
#include "Win32/Sb/Panels/WebPublishPanel.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Toolkit/MessageBoxDialog.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace panel_test {
namespace {

// Adds a recording launcher to the panel tests, so publishing opens no browser: the address that
// would be opened lands in launched, and launcherWorks is the answer the panel gets back.
class WebPublishPanelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        win::shell::SetLauncher([this](const std::vector<std::string>& argv) {
            // The address is the last argument. A call without arguments is recorded as an empty
            // string, so launched.size() still counts it as a launch.
            launched.push_back(argv.size() > 1 ? argv.back() : std::string());
            return launcherWorks;
        });
    }
    void TearDown() override
    {
        PanelTest::TearDown();
        // The recorder captures this fixture, so it must not stay installed after the test. It
        // goes last, so anything launched while the base tears down still finds it and its vector
        // alive.
        win::shell::SetLauncher({});
    }
    // Builds a storyboard of one scene, switches to the publishing mode and hands the panel the
    // film. The tests write their servers and users to the registry before this call, as the lists
    // are checked right after it. A null result is only noted here, because ASSERT_NE cannot be
    // used in a function that returns a value; the callers assert on it.
    CWebPublishPanel* Open(int kind, const std::string& film)
    {
        Build({StillScene("a", 3)});
        auto* panel = dynamic_cast<CWebPublishPanel*>(EnterMode(0, CWebPublishPanel::kMode));
        EXPECT_NE(panel, nullptr);
        if (panel)
            panel->SetFilm(film, kind);
        return panel;
    }
    std::string Text(CWnd* panel, int id)
    {
        // Zero-filled, so a control that is missing reads as an empty text; a text longer than 299
        // bytes is cut.
        char text[300] = {};
        ::GetDlgItemTextA(panel->GetSafeHwnd(), id, text, sizeof text);
        return text;
    }
    int Count(CWnd* panel, int id) { return static_cast<int>(panel->SendDlgItemMessage(id, CB_GETCOUNT, 0, 0)); }

    std::vector<std::string> launched;
    // Read at the moment of the launch, so a test can turn it off after the panel has been opened.
    bool launcherWorks = true;
};

TEST_F(WebPublishPanelTest, TheServersOfTheFilmsKindAreListed)
{
    WriteServer({.name = "wm", .streamable = 0x200, .listName = "WM", .defaultUser = ""});
    WriteServer({.name = "rm", .streamable = 0x400, .listName = "RM", .defaultUser = ""});
    // 1026 is 0x402, which shares the bit 0x400 with the server "rm" and nothing with the 0x200 of
    // "wm"; hence one entry in the list.
    CWebPublishPanel* panel = Open(1026, files.Write("clip.rm", "rm"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->WantsEffectPlayer());
    EXPECT_EQ(Count(panel, CWebPublishPanel::IDC_SERVERS), 1);
    EXPECT_EQ(Text(panel, CWebPublishPanel::IDC_SERVERS), "RM");
    EXPECT_EQ(Text(panel, CWebPublishPanel::IDC_HELP_TEXT), "Help of rm");
    EXPECT_EQ(Text(panel, CWebPublishPanel::IDC_MAIN_PAGE), "http://rm.example/");
    // Kind 2 has neither 0x200 nor 0x400, so the list must become empty and the button grey when
    // the film changes.
    panel->SetFilm(files.File("clip.avi"), 2);
    EXPECT_EQ(Count(panel, CWebPublishPanel::IDC_SERVERS), 0);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), CWebPublishPanel::IDC_PUBLISH)));
    // Sent straight to the panel, the command gets past the disabled button, so the handler itself
    // has to refuse when there is no server.
    panel->SendMessage(WM_COMMAND, CWebPublishPanel::IDC_PUBLISH, 0);
    EXPECT_TRUE(launched.empty());
}

TEST_F(WebPublishPanelTest, PublishOpensTheAddressWithTheDefaultUser)
{
    WriteServer({.name = "wm", .listName = "WM", .defaultUser = "ann"});
    WriteUser("wm", "zed", "z");
    WriteUser("wm", "ann", "");
    // The length comes back as size=1234 in the address, and the space and the dot of the name as
    // %20 and %2E.
    const std::string film = files.Write("My clip.wmv", std::string(1234, 'w'));
    CWebPublishPanel* panel = Open(514, film);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetUserId(), "ann");
    // An empty password does not stand in the way as long as the server requires none; the address
    // then carries an empty pwd.
    EXPECT_TRUE(panel->CanPublish());
    panel->SendMessage(WM_COMMAND, CWebPublishPanel::IDC_PUBLISH, 0);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], "http://publish.example/up?user=ann&pwd=&file=My%20clip%2Ewmv&size=1234");
    panel->SendMessage(WM_COMMAND, CWebPublishPanel::IDC_OPEN_MAIN_PAGE, 0);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1], "http://wm.example/");
}

TEST_F(WebPublishPanelTest, APasswordRequiredAndMissingOpensTheLogIn)
{
    // The server requires a password and its default user has none saved, so Publish must lead to
    // the log-in and not to the launcher.
    WriteServer({.name = "wm", .password = 1, .listName = "WM", .defaultUser = "ann"});
    WriteUser("wm", "ann", "");
    CWebPublishPanel* panel = Open(514, files.Write("c.wmv", "x"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->CanPublish());
    std::string prompt;
    bool okAtFirst = true;
    // The log-in is modal: the SendMessage in the last argument does not return before the dialog
    // closes, so the steps do their work while it is still waiting. The first reads and fills the
    // fields, the second presses Enter.
    RunWithSteps({[&] {
                      HWND dialog = ActiveDialog();
                      char text[200] = {};
                      ::GetDlgItemTextA(dialog, 1145, text, sizeof text);
                      prompt = text;
                      // Read before the fields are filled, while the required password is still
                      // empty; OK has to be disabled at that point.
                      okAtFirst = ::IsWindowEnabled(::GetDlgItem(dialog, IDOK)) != FALSE;
                      ::SetDlgItemTextA(dialog, 1000, "  bob ");
                      ::SetDlgItemTextA(dialog, 1001, "p&=w");
                  },
                  [] { PressKey(VK_RETURN); }},
                 [&] { panel->SendMessage(WM_COMMAND, CWebPublishPanel::IDC_PUBLISH, 0); });
    EXPECT_NE(prompt.find("WM"), std::string::npos) << prompt;
    EXPECT_FALSE(okAtFirst);
    // The blanks typed around the name are gone, while the password is kept as typed. Its & and =
    // are encoded only in the address, as p%26%3Dw.
    EXPECT_EQ(panel->GetUserId(), "bob");
    EXPECT_EQ(panel->GetPassword(), "p&=w");
    EXPECT_TRUE(launched.empty()) << "the log-in does not publish";
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, std::string(kServersKey) + "\\wm\\Users\\bob", "UserPWD"), "p&=w");
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, std::string(kServersKey) + "\\wm", "defaultUser"), "bob");
    panel->SendMessage(WM_COMMAND, CWebPublishPanel::IDC_PUBLISH, 0);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_NE(launched[0].find("user=bob&pwd=p%26%3Dw"), std::string::npos) << launched[0];
}

TEST_F(WebPublishPanelTest, TheUploadCopyIsPublished)
{
    // The parameter <FP> puts the whole path into the address, which shows whether the film or its
    // copy is published.
    WriteServer({.name = "wm", .upload = 1, .listName = "WM", .parameters = "f=<FP>", .defaultUser = "ann"});
    WriteUser("wm", "ann", "x");
    CWebPublishPanel* panel = Open(514, files.Write("c.wmv", "film"));
    ASSERT_NE(panel, nullptr);
    panel->SendMessage(WM_COMMAND, CWebPublishPanel::IDC_PUBLISH, 0);
    ASSERT_EQ(launched.size(), 1u);
    const std::string copy = programFolder.Path() + "/UploadDeletable/c.wmv";
    EXPECT_EQ(testing_support::ReadFile(copy), "film");
    // Just the end of the path is compared, since the program folder is a temporary one; its
    // separators arrive as %2F.
    EXPECT_NE(launched[0].find("UploadDeletable%2Fc%2Ewmv"), std::string::npos) << launched[0];
}

TEST_F(WebPublishPanelTest, AFilmOfFiveGigabytesHasItsSize)
{
    WriteServer({.name = "wm", .listName = "WM", .parameters = "s=<FB>", .defaultUser = "ann"});
    WriteUser("wm", "ann", "x");
    const std::string film = files.File("big.wmv");
    files.Write("big.wmv", "");
    // 5 << 30 is 5368709120, more than 32 bits can hold; a size cut to 32 bits would read
    // 1073741824. Resizing gives the file its length without writing the bytes.
    std::filesystem::resize_file(film, 5ull << 30);
    CWebPublishPanel* panel = Open(514, film);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->MakeAddress(), "http://publish.example/up?s=5368709120");
}

TEST_F(WebPublishPanelTest, ALauncherThatFailsShowsTheMessage)
{
    WriteServer({.name = "wm", .listName = "WM", .defaultUser = "ann"});
    WriteUser("wm", "ann", "x");
    CWebPublishPanel* panel = Open(514, files.Write("c.wmv", "x"));
    ASSERT_NE(panel, nullptr);
    launcherWorks = false;
    bool shown = false;
    std::string text;
    RunWithSteps({[&] {
                      // The panel is a window of its own, so it is ruled out: the active dialog
                      // has to be the message box.
                      shown = ActiveDialog() != panel->GetSafeHwnd() && ActiveDialog() != nullptr;
                      char said[400] = {};
                      ::GetDlgItemTextA(ActiveDialog(), KLMsgBoxDialog::kTextStatic, said, sizeof said);
                      text = said;
                      PressKey(VK_RETURN);
                  }},
                 [&] { panel->SendMessage(WM_COMMAND, CWebPublishPanel::IDC_PUBLISH, 0); });
    EXPECT_TRUE(shown);
    // The recorder notes the call before it answers, so a launch that fails is counted too, and
    // the panel must not try a second time.
    EXPECT_EQ(launched.size(), 1u);
    CString expected;
    {
        // The text is loaded in the resource language of the panel; the block ends the switch
        // before the comparison.
        CResourceSwitch language(kResourceLanguage);
        expected.LoadString(60414);
    }
    // Without this check a missing string would equal an empty message and the test would pass
    // without proving anything.
    ASSERT_FALSE(expected.IsEmpty());
    EXPECT_EQ(text, std::string(static_cast<LPCSTR>(expected)));
}

TEST_F(WebPublishPanelTest, PublishWithNoUserAtAllAsksForOneAndPublishesNothing)
{
    // A server without users and without a default user: Publish opens
    // the log-in with empty fields; Escape leaves everything as it was,
    // a name given there is kept and saved, and the next Publish uses it.
    WriteServer({.name = "wm", .listName = "WM", .defaultUser = ""});
    CWebPublishPanel* panel = Open(514, files.Write("c.wmv", "x"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetUserId(), "");
    EXPECT_FALSE(panel->CanPublish());
    // Escape comes first: it must leave no user behind, or the second round would not start with
    // empty fields.
    for (bool ok : {false, true}) {
        // The question marks are replaced by what the dialog shows. Should the step not run, they
        // differ from the expected empty texts and the test fails.
        std::string user = "?", password = "?";
        RunWithSteps({[&] {
                          HWND dialog = ActiveDialog();
                          char text[100] = {};
                          ::GetDlgItemTextA(dialog, CWebPublishLoginDlg::IDC_USER, text, sizeof text);
                          user = text;
                          ::GetDlgItemTextA(dialog, CWebPublishLoginDlg::IDC_PASSWORD, text, sizeof text);
                          password = text;
                          if (ok)
                              ::SetDlgItemTextA(dialog, CWebPublishLoginDlg::IDC_USER, "cat");
                      },
                      [ok] { PressKey(ok ? VK_RETURN : VK_ESCAPE); }},
                     [&] { panel->SendMessage(WM_COMMAND, CWebPublishPanel::IDC_PUBLISH, 0); });
        EXPECT_EQ(user, "") << ok;
        EXPECT_EQ(password, "") << ok;
        EXPECT_TRUE(launched.empty()) << "the log-in does not publish";
        EXPECT_TRUE(ShownMessages().empty());
        EXPECT_EQ(panel->GetUserId(), ok ? "cat" : "");
        EXPECT_EQ(GetString(HKEY_CURRENT_USER, std::string(kServersKey) + "\\wm\\Users\\cat", "UserID"),
                  ok ? "cat" : "<no key>");
    }
    ASSERT_TRUE(panel->CanPublish());
    panel->SendMessage(WM_COMMAND, CWebPublishPanel::IDC_PUBLISH, 0);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], "http://publish.example/up?user=cat&pwd=&file=c%2Ewmv&size=1");
}

TEST_F(WebPublishPanelTest, SingleServerModeUsesThePreconfiguredServer)
{
    // This machine-wide value switches the panel to a single server, which is then found by the
    // name of its key; the list has nothing to choose from and is hidden.
    HKEY setup = CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\QOR\\Kestrelon\\Setup");
    SetDword(setup, "PTWConfig", 10);
    RegCloseKey(setup);
    WriteServer({.name = "Kestrelon Publishing", .listName = "Ours", .defaultUser = "ann"});
    WriteUser("Kestrelon Publishing", "ann", "x");
    CWebPublishPanel* panel = Open(514, files.Write("c.wmv", "x"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsSingleServer());
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(panel->GetSafeHwnd(), CWebPublishPanel::IDC_SERVERS)));
    ASSERT_NE(panel->GetServer(), nullptr);
    EXPECT_EQ(panel->GetUserId(), "ann");
    panel->SendMessage(WM_COMMAND, CWebPublishPanel::IDC_PUBLISH, 0);
    EXPECT_EQ(launched.size(), 1u);
}

} // namespace
} // namespace panel_test
