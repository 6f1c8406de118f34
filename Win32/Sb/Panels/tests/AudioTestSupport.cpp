/*
 * Lets audio tests run unattended by recording message boxes instead of showing them, and by
 * giving a player a real window to report to. The recorded texts and the loaded modules last for
 * the whole process, so repeated UsePlatform calls add nothing, and messages from earlier tests
 * stay in the list until a test clears it.
 */
#include "Win32/Sb/Panels/tests/AudioTestSupport.h"

#include <cstdlib>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Win/User/tests/UserTestSupport.h"
#include "Win32/Sb/Panels/WaveOutPlayer.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace audio_test {

std::vector<std::string>& ShownMessages()
{
    static std::vector<std::string> shown;
    return shown;
}

void UsePlatform()
{
    setenv("SDL_AUDIODRIVER", "kestrelon-none", 1);
    static testing_support::LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    static bool installed = false;
    if (!installed) {
        AfxSetMessageBoxHandler([](LPCSTR text, UINT, UINT) {
            ShownMessages().push_back(text ? text : "");
            return IDOK;
        });
        installed = true;
    }
}

void Pump() { user_test::PumpUntilIdle(); }

OwnerWindow::OwnerWindow()
{
    CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
}

OwnerWindow::~OwnerWindow()
{
    // Destroying here, not in the base destructor, keeps this WindowProc in force for messages
    // sent during destruction.
    if (GetSafeHwnd())
        DestroyWindow();
}

LRESULT OwnerWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MM_WOM_DONE) {
        ++doneCount;
        // A completion is stray without a player or when the player refuses it; doneCount includes
        // the strays.
        if (!player || !player->OnBufferDone(reinterpret_cast<WAVEHDR*>(lParam), reinterpret_cast<HWAVEOUT>(wParam)))
            ++strayDone;
        return 0;
    }
    if (message == WM_AUDIO_LEVEL) {
        if (lParam) {
            const auto* frame = reinterpret_cast<const int16_t*>(lParam);
            levels.emplace_back(frame[0], frame[1]);
        } else {
            ++emptyLevels;
        }
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

} // namespace audio_test
