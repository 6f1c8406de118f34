// The program as a user meets it on a real desktop: started on an empty
// registry under a virtual X server of the test's own through the sdl back
// end, it shows one native main window with the program's title; a second
// start leaves that window alone and ends at once; and a request to end
// from the session (SIGTERM) ends it in order, its settings written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Win/Win32.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;

constexpr char kTitle[] = "Kestrelon - Untitled";

class ProgramUnderX : public testing::Test {
protected:
    void SetUp() override
    {
        if (!m_x.Start())
            return;
        for (const char* folder : {"registry", "home/Documents", "tmp", "run"})
            fs::create_directories(m_dir.File(folder));
        m_environment = {{"DISPLAY", m_x->Name()},
                         {"WAYLAND_DISPLAY", ""},
                         {"KESTRELON_DISPLAY", "sdl"},
                         {"SDL_VIDEODRIVER", "x11"},
                         {"SDL_RENDER_DRIVER", "software"},
                         {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
                         {"KESTRELON_REGISTRY_DIR", m_dir.File("registry")},
                         {"HOME", m_dir.File("home")},
                         {"XDG_DOCUMENTS_DIR", m_dir.File("home/Documents")},
                         {"XDG_CONFIG_HOME", m_dir.File("home/.config")},
                         {"TMPDIR", m_dir.File("tmp")},
                         {"XDG_RUNTIME_DIR", m_dir.File("run")},
                         {"KESTRELON_EXIT_AFTER_MS", ""},
                         // No removable drive, whatever the machine has.
                         {"KESTRELON_MOUNT_TABLE", m_dir.Write("mounts", "")},
                         {"KESTRELON_SYSFS_ROOT", m_dir.File("sys")}};
    }

    std::unique_ptr<ChildProcess> StartProgram()
    {
        return std::make_unique<ChildProcess>(std::string(KESTRELON_PROGRAM_MODULES) + "/Kestrelon",
                                              std::vector<std::string>{}, m_environment);
    }

    // The program's viewable main windows, once the first shows (or after
    // a generous wait for a slow machine).
    std::vector<display_test::XWindowInfo> MainWindows(bool waitForOne)
    {
        std::vector<display_test::XWindowInfo> found;
        for (int i = 0; i < (waitForOne ? 1200 : 1); ++i) {
            found.clear();
            for (const display_test::XWindowInfo& window : m_x->TopLevelWindows())
                if (window.viewable && window.title == kTitle)
                    found.push_back(window);
            if (!found.empty())
                break;
            Sleep(25);
        }
        return found;
    }

    std::string UserHive()
    {
        std::ifstream in(m_dir.File("registry/user.reg"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    display_test::XDesktop m_x;
    testing_support::TempDir m_dir;
    std::vector<std::pair<std::string, std::string>> m_environment;
};

TEST_F(ProgramUnderX, ShowsOneMainWindowKeepsItOnASecondStartAndEndsInOrder)
{
    std::unique_ptr<ChildProcess> first = StartProgram();
    ASSERT_TRUE(first->Started());
    std::vector<display_test::XWindowInfo> windows = MainWindows(true);
    ASSERT_EQ(windows.size(), 1u) << "one native main window titled \"" << kTitle << "\"";
    const display_test::XId mainWindow = windows.front().id;

    std::unique_ptr<ChildProcess> second = StartProgram();
    ASSERT_TRUE(second->Started());
    EXPECT_EQ(second->Wait(), 0) << "a second start ends at once, quietly";
    windows = MainWindows(false);
    ASSERT_EQ(windows.size(), 1u) << "the second start opened no window of its own";
    EXPECT_EQ(windows.front().id, mainWindow);

    first->Terminate();
    EXPECT_EQ(first->Wait(), 0) << "SIGTERM ends the program through its shutdown";
    EXPECT_NE(UserHive().find("ShowScreenSplash"), std::string::npos) << "the shutdown wrote its settings";
    EXPECT_TRUE(MainWindows(false).empty());
}

} // namespace
