#pragma once
// The desktop a test shows its windows on: a virtual X server of the test's
// own (optionally with a window manager on it) with the program's display
// pointed at it through the sdl back end, and the display handed back when
// the test ends. A fixture holds one as a member, opens it in SetUp (after
// or before its base's, as it needs) and closes it in TearDown; where no
// Xvfb can start the test is skipped with the reason.

#include <memory>
#include <string>
#include <utility>

#include "Platform/Display/testing/ScopedEnvironment.h"
#include "Platform/Display/testing/XServer.h"

namespace testing_support {
class ChildProcess;
}

namespace display_test {

struct XDesktopOptions {
    // The screen's size.
    int width = 1024;
    int height = 768;
    // An openbox window manager that keeps this many rows free along the
    // bottom, as a desktop keeps them for its task bar; 0 for none. Its
    // configuration and home go into `windowManagerFolder`.
    int windowManagerPanel = 0;
    std::string windowManagerFolder;
    // When SDL cannot open the server: the test is skipped instead of
    // failing.
    bool skipWhenSdlFails = false;
    // What the display becomes on Close once the sdl back end was chosen:
    // the headless back end, none, or what the test made of it itself.
    enum class Ending { Headless, Stopped, Kept } ending = Ending::Headless;

    // The variations, to be chained on XDesktopOptions().
    XDesktopOptions& Screen(int screenWidth, int screenHeight)
    {
        width = screenWidth;
        height = screenHeight;
        return *this;
    }
    XDesktopOptions& WindowManager(int panel, std::string folder)
    {
        windowManagerPanel = panel;
        windowManagerFolder = std::move(folder);
        return *this;
    }
    XDesktopOptions& SkipWhenSdlCannotOpen()
    {
        skipWhenSdlFails = true;
        return *this;
    }
    XDesktopOptions& StopDisplayOnClose()
    {
        ending = Ending::Stopped;
        return *this;
    }
    XDesktopOptions& KeepDisplayOnClose()
    {
        ending = Ending::Kept;
        return *this;
    }
};

class XDesktop {
public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Start, then ChooseSdl: what a fixture's SetUp does. False when the
    // test is skipped or has failed on the way; the SetUp returns then.
    bool Open(XDesktopOptions options = {});
    // Starts the server (and the window manager) as `options` say, for
    // another process to use or to be chosen later; false as Open.
    bool Start(XDesktopOptions options = {});
    // Chooses the sdl back end on the server, setting the variables in
    // `environment` (a scope of the test's own) or, when null, in the
    // desktop's, which last until it goes; false as Open.
    bool ChooseSdl(ScopedEnvironment* environment = nullptr);
    // Hands the display back as the options say and ends the window manager
    // and the server; nothing when none started. The destructor does it too.
    void Close();

    explicit operator bool() const { return m_server != nullptr; }
    XServer* operator->() const { return m_server.get(); }
    XServer* get() const { return m_server.get(); }

private:
    // openbox with its bottom margin, once it announces the work area that
    // leaves the margin out (30 seconds at the most).
    void StartWindowManager();

    XDesktopOptions m_options;
    std::unique_ptr<XServer> m_server;
    std::unique_ptr<testing_support::ChildProcess> m_windowManager;
    ScopedEnvironment m_environment;
    bool m_chosen = false;
};

} // namespace display_test
