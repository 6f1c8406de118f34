#pragma once
// What the preview tests stand on: the headless desktop, the program's own
// resource modules, the scene detector and the discard sink registered from
// the build tree, a folder for the clips made at test time, message boxes
// recorded instead of shown, and a host window that records what it is sent
// and posted and answers the video panel as its parent.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Preview/PlayControl.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Preview/VideoPlayerParent.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace preview_test {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Received&) const = default;
};

// A visible popup window that records every message from WM_USER up and
// plays the video panel's parent.
class HostWindow : public CWnd, public CVideoPlayerParent {
public:
    bool Make(int x, int y, int width, int height);
    ~HostWindow() override;

    std::vector<Received> Of(UINT message) const;
    void Clear() { m_received.clear(); }

    CPlayControl* GetActivePlayer() override { return player; }
    void ToggleFullScreenPreview() override { ++toggles; }
    EditingMode GetEditingMode() override { return ModeOfNumber(mode); }
    const SceneAudio* GetPreviewedSceneAudio() override { return audio; }
    HWND GetModePanelWindow() override { return nullptr; }
    void SetViewStatus(LPCSTR text) override { status = text; }

    CPlayControl* player = nullptr;
    int toggles = 0;
    INT mode = -1;
    const SceneAudio* audio = nullptr;
    std::string status;
    // What the host answers to the panel's drop and take-back messages.
    LRESULT answer = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::vector<Received> m_received;
};

// A player that overrides only what it must.
class BarePlayer : public CPlayControl {
public:
    void Play() override {}
    void Pause() override {}
    INT GetPosition() override { return 0; }
    INT GetLength() override { return 0; }
    INT GetStart() override { return 0; }
    INT GetStop() override { return 0; }
    INT GetDuration() override { return 0; }
    INT SetStart(INT) override { return 0; }
    INT SetStop(INT) override { return 0; }
};

// One that says whether it fills the screen and counts the repaints asked.
class StubPlayer final : public BarePlayer {
public:
    BOOL IsFullScreen() override { return fullScreen; }
    void Redraw() override { ++redraws; }

    BOOL fullScreen = FALSE;
    int redraws = 0;
};

// Dispatches the thread's messages until the queue is empty.
void Pump();

class PreviewTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    std::unique_ptr<testing_support::LoadedResourceModules> m_modules;
    std::vector<std::string> m_boxes;
    AfxMessageBoxHandler m_previousBoxes;
    std::filesystem::path m_dir;
};

// With a host window at (20, 20), 400 x 300.
class HostedPreviewTest : public PreviewTest {
protected:
    void SetUp() override;

    HostWindow m_host;
};

// Answers the two pacing settings of the preview options while it lives.
class PacingSettings : public CShellServices {
public:
    PacingSettings() : m_previous(CShellServices::Set(this)) {}
    ~PacingSettings() override { CShellServices::Set(m_previous); }
    PacingSettings(const PacingSettings&) = delete;
    PacingSettings& operator=(const PacingSettings&) = delete;
    INT GetProfileInt(LPCSTR section, LPCSTR entry, INT missing) override
    {
        if (std::string(section) == "Preview Options" && std::string(entry) == "StoryBoardRate")
            return storyboardRate;
        if (std::string(section) == "Preview Options" && std::string(entry) == "EditorsRate")
            return editorsRate;
        return m_previous->GetProfileInt(section, entry, missing);
    }

    INT storyboardRate = RDXControl::kDefaultStoryboardRate;
    INT editorsRate = RDXControl::kDefaultEditorsRate;

private:
    CShellServices* m_previous;
};

} // namespace preview_test
