#pragma once
// A virtual X server of the test's own, chosen as the display through the
// sdl back end for as long as the object lives; the headless back end again
// afterwards. Start() says why when none can start.

#include <memory>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/testing/ScopedEnvironment.h"
#include "Platform/Display/testing/XServer.h"

namespace capture_test {

class UnderX {
public:
    // False, with the reason, when no server starts or SDL cannot open it.
    bool Start(std::string* why)
    {
        m_x = display_test::XServer::Start(800, 600, why);
        if (!m_x)
            return false;
        m_x->ChooseSdlHere(m_environment);
        if (display::StartChosen() != display::Backend::Sdl) {
            *why = "SDL opens no display on " + m_x->Name();
            display::Start(display::Backend::Headless);
            m_x.reset();
            return false;
        }
        return true;
    }
    ~UnderX()
    {
        if (m_x)
            display::Start(display::Backend::Headless);
    }

private:
    display_test::ScopedEnvironment m_environment;
    std::unique_ptr<display_test::XServer> m_x;
};

} // namespace capture_test
