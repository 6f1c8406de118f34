#pragma once
// What the tests of the library's two clip dialogs stand on: the panel
// tests' view, the plug-ins the players read and scan with, clips of
// coloured shots a second long (red, green, blue, yellow, then again: a cut
// at every whole second) with numbered frames and a tone, and the two
// dialogs made modeless over the view.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Panels/RetimerDlg.h"
#include "Win32/Sb/Panels/SceneDetectorDlg.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace panel_test {

class ClipDialogTest : public PanelTest {
protected:
    static constexpr int kRate = 25;

    void SetUp() override
    {
        PanelTest::SetUp();
        for (const char* module : {"Grabwell", "Tessaly", "Generic"})
            ASSERT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
        // The library's item view draws from the program's "LibUI" store:
        // the view is made again with it beside the program.
        std::filesystem::copy_file(std::string(KESTRELON_PROGRAM_MODULES) + "/LibUI", programFolder.Path() + "/LibUI",
                                   std::filesystem::copy_options::overwrite_existing);
        DestroyView();
        MakeView();
    }
    void TearDown() override
    {
        detector.reset();
        retimer.reset();
        PanelTest::TearDown();
    }
    // `shots` shots of one second at 25 frames a second, 320 x 240 (or the
    // size given), numbered, with a tone.
    std::string ShotsClip(const std::string& name, int shots, int width = 320, int height = 240)
    {
        playback_test::Clip clip;
        clip.video = "mjpeg";
        clip.pixels = "yuvj420p";
        clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
        clip.width = width;
        clip.height = height;
        clip.rateNum = kRate;
        clip.frames = shots * kRate;
        clip.shotLength = kRate;
        clip.numbered = true;
        clip.audio = "pcm_s16le";
        const std::string path = files.File(name);
        EXPECT_TRUE(playback_test::WriteClip(path, clip)) << name;
        return path;
    }
    CSceneDetectorDlg& OpenDetector(const std::string& clip, const std::function<void(CSceneDetectorDlg&)>& before = {})
    {
        detector = std::make_unique<CSceneDetectorDlg>(clip.c_str(), view);
        if (before)
            before(*detector);
        CResourceSwitch language(kResourceLanguage);
        EXPECT_TRUE(detector->Create(CSceneDetectorDlg::IDD, view));
        detector->ShowWindow(SW_SHOW);
        Pump();
        return *detector;
    }
    CRetimerDlg& OpenRetimer(Scene& scene)
    {
        retimer = std::make_unique<CRetimerDlg>((files.Path() + "/").c_str(), view);
        retimer->SetScene(&scene);
        CResourceSwitch language(kResourceLanguage);
        EXPECT_TRUE(retimer->Create(CRetimerDlg::IDD, view));
        retimer->ShowWindow(SW_SHOW);
        Pump();
        return *retimer;
    }
    // Pumps until `done` holds, at most `seconds`.
    static bool PumpUntil(const std::function<bool()>& done, int seconds = 30)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    static void Command(CWnd& dialog, int id)
    {
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(dialog.GetSafeHwnd(), id)));
        Pump();
    }
    static bool Enabled(CWnd& dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog.GetSafeHwnd(), id)) != FALSE; }
    static std::string Text(CWnd& dialog, int id)
    {
        char text[512] = {};
        ::GetDlgItemTextA(dialog.GetSafeHwnd(), id, text, sizeof text);
        return text;
    }

    std::unique_ptr<CSceneDetectorDlg> detector;
    std::unique_ptr<CRetimerDlg> retimer;
};

} // namespace panel_test
