// A small player for trying the clip player by hand: it opens a media file
// in the video panel of a window on the desktop and plays it with its sound.
//
//   kestrelon_preview_player <file> [preview size 0-12, default 11]
//
// Keys: Space play / pause, Left and Right one frame back and on, Home and
// End the first and the last frame, L loop on and off, F full screen on and
// off, Escape leaves full screen (or ends the player), Q ends it. The window
// title shows the position. Not installed: it lives beside the tests.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Base/SanitizerDefaults.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Sb/Preview/VideoPlayerParent.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/GraphEventMessage.h"

namespace {

constexpr UINT kLoopMessage = WM_APP + 1;
// The client area is the panel plus this margin on each side, so Open adds it twice per axis.
constexpr LONG kMargin = 8;
constexpr UINT_PTR kTitleTimer = 1;

// The window owns the panel and the player and answers the panel's questions about them. Open
// builds everything once; after that, keys, the title timer and graph notices drive the player
// through WindowProc. Switching full screen runs Load again on the same player.
class PlayerWindow : public CWnd, public CVideoPlayerParent {
public:
    bool Open(const std::string& path, int sizeIndex)
    {
        m_panel.SetSizeIndex(sizeIndex);
        const CSize size = m_panel.GetPanelSize();
        // AdjustWindowRect grows this client rectangle outward, leaving left and top negative, so
        // the window's width and height are differences and not right and bottom themselves.
        RECT frame{0, 0, size.cx + 2 * kMargin, size.cy + 2 * kMargin};
        AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        if (!CreateEx(0, AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW),
                                             static_cast<HBRUSH>(::GetStockObject(DKGRAY_BRUSH))),
                      "Preview player", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40,
                      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr))
            return false;
        if (!m_panel.CreatePanel(this, CRect(kMargin, kMargin, kMargin + size.cx, kMargin + size.cy), 705))
            return false;
        m_panel.CreateMenuButton(726);
        m_panel.SetTitle(path.c_str());
        m_player = std::make_unique<CAMPlayControl>(&m_panel, m_panel.GetVideoRect());
        m_player->m_hMessageDrain = GetSafeHwnd();
        m_path = path;
        if (!Load(FALSE))
            return false;
        SetTimer(kTitleTimer, 200, nullptr);
        return true;
    }

    CPlayControl* GetActivePlayer() override { return m_player.get(); }
    void ToggleFullScreenPreview() override { SetFullScreen(!m_player->IsFullScreen()); }
    EditingMode GetEditingMode() override { return EditingMode::None; }
    const SceneAudio* GetPreviewedSceneAudio() override { return nullptr; }
    HWND GetModePanelWindow() override { return nullptr; }
    void SetViewStatus(LPCSTR) override {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case kGraphEventMessage:
            // Load registers this one message twice, with 0 for graph events and 42 for the loop
            // target. Only the graph's own notices need their events fetched; the loop notice is
            // swallowed.
            if (lParam != 42)
                m_player->ProcessEvents();
            return 0;
        case WM_KEYDOWN:
            OnKey(static_cast<UINT>(wParam));
            return 0;
        case WM_TIMER:
            ShowPosition();
            return 0;
        case WM_DESTROY:
            // The player goes while the panel it was given still has its window, because a parent
            // gets WM_DESTROY before its children. From here on m_player is null, which
            // ShowPosition checks for.
            m_player.reset();
            PostQuitMessage(0);
            break;
        default:
            break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    // Sets up the graph for m_path and puts back what a new setup does not carry over: frame time,
    // stop time, notices, loop and position. It serves both the first load and each full screen
    // switch.
    bool Load(BOOL fullScreen)
    {
        // Read before SetupPlayer replaces the graph. Milliseconds become 100 ns units here and
        // are divided back for SeekTo: 1500 ms is held as 15000000 and sought as 1500.
        const LONGLONG position = m_player->GetPosition() * 10000LL;
        // The whole medium, at the frame time of the clip's first stream.
        if (!m_player->SetupPlayer(m_path.c_str(), 0, 0, 0, fullScreen, TRUE, FALSE, FALSE, FALSE))
            return false;
        // 400000 units of 100 ns are 40 ms, one frame at 25 frames a second. This stands when the
        // graph has no IBasicVideo or reports no frame time, as with a file that has only sound.
        LONGLONG frame = 400000;
        com::ComPtr<IBasicVideo> video;
        REFTIME seconds = 0;
        if (SUCCEEDED(video.QueryFrom(m_player->m_pGraph.Get(), IID_IBasicVideo)) &&
            SUCCEEDED(video->get_AvgTimePerFrame(&seconds)) && seconds > 0)
            frame = static_cast<LONGLONG>(seconds * 10000000.0 + 0.5);
        m_player->m_rtFrame = frame;
        // The cast comes before the product so that it is worked out in 64 bits: 300000 ms, five
        // minutes, gives 3000000000, more than a 32-bit INT holds.
        m_player->SetStopTime(static_cast<LONGLONG>(m_player->GetDuration()) * 10000);
        m_player->SetNotifyWindow(GetSafeHwnd(), kGraphEventMessage, 0);
        m_player->SetLoopTarget(GetSafeHwnd(), kGraphEventMessage, 42);
        m_player->SetLoop(m_loop);
        m_player->SetVideoVisible(TRUE);
        m_player->SeekTo(static_cast<INT>(position / 10000));
        return true;
    }

    void SetFullScreen(bool on)
    {
        // The play state has to be read before Load, which sets the player up anew; playback then
        // goes on only if it was running.
        const bool playing = m_player->GetPlayState() == CPlayControl::kPlaying;
        if (on) {
            Load(TRUE);
        } else {
            m_player->SetFullScreenMode(FALSE);
            Load(FALSE);
        }
        if (playing)
            m_player->Play();
    }

    // Letters are compared as capitals because WM_KEYDOWN carries virtual key codes, which for
    // letters are the capital's code with or without Shift.
    void OnKey(UINT key)
    {
        switch (key) {
        case VK_SPACE:
            if (m_player->GetPlayState() == CPlayControl::kPlaying)
                m_player->Pause();
            else
                m_player->Play();
            break;
        case VK_LEFT:
            m_player->SeekPrevious();
            break;
        case VK_RIGHT:
            m_player->SeekNext();
            break;
        case VK_HOME:
            m_player->SeekFirst();
            break;
        case VK_END:
            m_player->SeekLast();
            break;
        case 'L':
            m_loop = !m_loop;
            m_player->SetLoop(m_loop);
            break;
        case 'F':
            SetFullScreen(!m_player->IsFullScreen());
            break;
        case VK_ESCAPE:
            if (m_player->IsFullScreen())
                SetFullScreen(false);
            else
                DestroyWindow();
            break;
        case 'Q':
            DestroyWindow();
            break;
        default:
            break;
        }
        // DestroyWindow handles WM_DESTROY before it returns, so after Q, or Escape in the window,
        // this call finds no player and does nothing.
        ShowPosition();
    }

    void ShowPosition()
    {
        if (!m_player)
            return;
        const INT ms = m_player->GetPosition();
        char title[160];
        // Minutes are not wrapped into hours: 83456 ms shows as 1:23.456, and 3600000 ms as
        // 60:00.000.
        std::snprintf(title, sizeof title, "Preview player - %d:%02d.%03d%s%s", ms / 60000, ms / 1000 % 60, ms % 1000,
                      m_loop ? " - loop" : "", m_player->GetPlayState() == CPlayControl::kPlaying ? " - playing" : "");
        SetWindowText(title);
    }

    // Declared before m_player, which keeps a pointer to it: members are destroyed in reverse
    // order, so the player goes first.
    c_VideoPlayer m_panel;
    std::unique_ptr<CAMPlayControl> m_player;
    std::string m_path;
    BOOL m_loop = FALSE;
};

} // namespace

KESTRELON_SANITIZER_DEFAULTS()

int main(int argc, char** argv)
{
    // Exit code 2 means a wrong command line, 1 a failure to start or to open the file, and 0 a
    // normal end.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <media file> [preview size 0-12]\n", argv[0]);
        return 2;
    }
    if (!display::StartChosen()) {
        std::fprintf(stderr, "%s: no display\n", argv[0]);
        return 1;
    }
    // The program's resource modules of the build tree, unless the caller
    // points elsewhere.
    if (!std::getenv("KESTRELON_MODULE_DIR"))
        SetEnvironmentVariableA("KESTRELON_MODULE_DIR", KESTRELON_PROGRAM_MODULES);
    CResourceSwitch application;
    CResourceModules modules;
    if (!modules.IsLoaded()) {
        std::fprintf(stderr, "%s: the resource modules did not load\n", argv[0]);
        return 1;
    }
    // COM must be ready before Open builds a graph. The inner block destroys the window, and with
    // it the player's interfaces, before CoUninitialize ends COM on this thread.
    CoInitialize(nullptr);
    int result = 0;
    {
        PlayerWindow window;
        // atoi gives 0 for text that is not a number, so such an argument selects size 0.
        if (!window.Open(argv[1], argc > 2 ? std::atoi(argv[2]) : 11)) {
            std::fprintf(stderr, "%s: %s cannot be played\n", argv[0], argv[1]);
            result = 1;
        } else {
            MSG msg;
            // GetMessageA returns 0 for the WM_QUIT posted on destruction and -1 on an error; both
            // end the loop.
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
    CoUninitialize();
    display::Stop();
    return result;
}
