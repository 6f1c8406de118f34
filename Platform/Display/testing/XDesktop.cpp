/*
 * Gives a test its own X desktop: it starts a virtual server, optionally openbox on it, then
 * points the program's display at it through SDL, and Close undoes this in reverse. Start stores
 * the options and the server that the later steps read, so ChooseSdl needs a successful Start
 * before it. A step that cannot go on records a skip or a failure with gtest, and the caller gets
 * false.
 */
#include "Platform/Display/testing/XDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Display/Display.h"
#include "tests/support/ChildProcess.h"

namespace display_test {

namespace {

// Whether this runs on continuous integration (CI set, not 0 or false),
// where the X server and the window manager are installed: a test that
// cannot start them there fails rather than pass unseen as skipped.
bool OnCi()
{
    const char* ci = std::getenv("CI");
    if (!ci)
        return false;
    const std::string value = ci;
    return !value.empty() && value != "0" && value != "false" && value != "no";
}

// GTEST_SKIP returns from the function it stands in: one of its own.
void Skip(const std::string& why)
{
    if (OnCi()) {
        ADD_FAILURE() << "CI is set and " << why;
        return;
    }
    GTEST_SKIP() << why;
}

} // namespace

XDesktop::XDesktop() = default;

XDesktop::~XDesktop() { Close(); }

bool XDesktop::Open(XDesktopOptions options) { return Start(std::move(options)) && ChooseSdl(); }

bool XDesktop::Start(XDesktopOptions options)
{
    m_options = std::move(options);
    std::string why;
    m_server = XServer::Start(m_options.width, m_options.height, &why);
    if (!m_server) {
        Skip("no virtual X server could start: " + why);
        return false;
    }
    if (m_options.windowManagerPanel > 0) {
        StartWindowManager();
        // StartWindowManager returns nothing, and a skip or fatal assertion leaves only the
        // function it stands in, so the outcome is read back from gtest. HasFailure also counts
        // failures recorded earlier in the same test.
        if (testing::Test::IsSkipped() || testing::Test::HasFailure())
            return false;
    }
    return true;
}

bool XDesktop::ChooseSdl(ScopedEnvironment* environment)
{
    m_server->ChooseSdlHere(environment ? *environment : m_environment);
    // Set before the outcome is known, so that Close hands the display back even when the start
    // below fails.
    m_chosen = true;
    const std::optional<display::Backend> chosen = display::StartChosen();
    if (chosen == display::Backend::Sdl)
        return true;
    if (m_options.skipWhenSdlFails) {
        display::Start(display::Backend::Headless);
        Skip("no virtual X server could start: SDL opens no display on " + m_server->Name());
        m_chosen = false;
        m_server.reset();
        return false;
    }
    // A fatal assertion returns without a value, which a bool function cannot do, so it stands in
    // a lambda of its own.
    [&] { ASSERT_EQ(chosen, display::Backend::Sdl) << "SDL opens no display on " << m_server->Name(); }();
    return false;
}

void XDesktop::Close()
{
    // The server doubles as the sign of being open: a second Close, such as the destructor's after
    // TearDown, ends here.
    if (!m_server)
        return;
    // The display lets go of the server first, then its client the window manager ends, and the
    // server goes last. With Kept neither branch runs.
    if (m_chosen && m_options.ending == XDesktopOptions::Ending::Stopped)
        display::Stop();
    else if (m_chosen && m_options.ending == XDesktopOptions::Ending::Headless)
        display::Start(display::Backend::Headless);
    m_chosen = false;
    m_windowManager.reset();
    m_server.reset();
}

void XDesktop::StartWindowManager()
{
    const std::string program = "/usr/bin/openbox";
    if (!std::filesystem::exists(program))
        return Skip("no window manager (openbox) on this machine");
    const std::filesystem::path folder = m_options.windowManagerFolder;
    const std::string config = (folder / "openbox.xml").string();
    std::ofstream(config) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                             "  <margins><top>0</top><bottom>"
                          << m_options.windowManagerPanel
                          << "</bottom><left>0</left><right>0</right></margins>\n</openbox_config>\n";
    m_windowManager = std::make_unique<testing_support::ChildProcess>(
        program, std::vector<std::string>{"--sm-disable", "--config-file", config},
        std::vector<std::pair<std::string, std::string>>{{"DISPLAY", m_server->Name()},
                                                         {"HOME", (folder / "home").string()}});
    ASSERT_TRUE(m_windowManager->Started());
    // With a height of 768 and a panel of 40 rows, 728 is wanted. The work area lists x, y, width
    // and height, so area[3] is compared.
    const long wanted = m_options.height - m_options.windowManagerPanel;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<long> area = m_server->WorkArea();
    // An empty list means nothing is announced yet, another height that the margin is not counted
    // yet; both are polled again.
    while ((area.size() < 4 || area[3] != wanted) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        area = m_server->WorkArea();
    }
    ASSERT_EQ(area.size(), 4u) << "the window manager announced no work area";
    ASSERT_EQ(area[3], wanted) << "the window manager's work area leaves out its panel";
}

} // namespace display_test
