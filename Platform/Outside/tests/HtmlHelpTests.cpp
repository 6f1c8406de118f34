// The help pages: a help "file" is a folder of pages, opened in the user's
// browser by the launcher; nothing is handed over for a page that is not
// there.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Outside/HtmlHelp/HtmlHelp.h"
#include "Platform/Win/Shell/ShellSeams.h"
#include "tests/support/TempDir.h"

namespace {

using Argv = std::vector<std::string>;

// Stands in for the launcher: what would be run is recorded in `launched`, and the tests choose
// whether the launch succeeds.
class HelpPages : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.File("App.chm/video"));
        dir.Write("App.chm/index.htm", "<html></html>");
        dir.Write("App.chm/video/text_mode.htm", "<html></html>");
        dir.Write("techreg.hlp", "x");
        win::shell::SetLauncher([this](const Argv& argv) {
            launched.push_back(argv);
            return launcherWorks;
        });
    }
    // The installed lambda holds `this`, so it is replaced before the fixture goes away.
    void TearDown() override { win::shell::SetLauncher({}); }

    testing_support::TempDir dir;
    std::vector<Argv> launched;
    // Read at the moment of each launch, so a test can change it halfway.
    bool launcherWorks = true;
};

TEST_F(HelpPages, OpenTheTopicOrTheIndexAndNothingThatIsMissing)
{
    const std::string chm = dir.File("App.chm");
    struct Case {
        const char* file;
        const char* topic;
        const char* opened;  // null: nothing handed over
    } const cases[] = {
        {"App.chm", "video/text_mode.htm", "App.chm/video/text_mode.htm"},
        {"App.chm", "video\\text_mode.htm", "App.chm/video/text_mode.htm"},
        {"App.chm", nullptr, "App.chm/index.htm"},
        {"App.chm", "video/audio_mode.htm", nullptr},
        {"Missing.chm", nullptr, nullptr},
    };
    // An arbitrary non-null handle: success is shown by getting the same value back.
    HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(7));
    for (const Case& c : cases) {
        launched.clear();
        // A null topic arrives as 0 and must open index.htm; a backslash in a topic must come out
        // as a slash in the launched path.
        HWND answer = HtmlHelpA(owner, dir.File(c.file).c_str(), HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>(c.topic));
        if (c.opened) {
            EXPECT_EQ(answer, owner) << c.file;
            EXPECT_EQ(launched, (std::vector<Argv>{{"xdg-open", dir.File(c.opened)}})) << c.file;
        } else {
            EXPECT_EQ(answer, nullptr) << c.file;
            EXPECT_TRUE(launched.empty()) << c.file;
        }
    }
}

TEST_F(HelpPages, AFailingLauncherAnswersNullAndWinHelpOpensOnlyAFileThatExists)
{
    EXPECT_TRUE(WinHelpA(nullptr, dir.File("techreg.hlp").c_str(), HELP_CONTEXT, 2000));
    EXPECT_EQ(launched, (std::vector<Argv>{{"xdg-open", dir.File("techreg.hlp")}}));
    EXPECT_FALSE(WinHelpA(nullptr, dir.File("other.hlp").c_str(), HELP_CONTEXT, 2000));
    launcherWorks = false;
    EXPECT_EQ(HtmlHelpA(nullptr, dir.File("App.chm").c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_FALSE(WinHelpA(nullptr, dir.File("techreg.hlp").c_str(), HELP_CONTEXT, 2000));
    // One launch worked and two failed, and failed ones are recorded too. The request for
    // other.hlp adds nothing, because a missing file must be turned down before the launcher is
    // reached.
    EXPECT_EQ(launched.size(), 3u);
}

} // namespace
