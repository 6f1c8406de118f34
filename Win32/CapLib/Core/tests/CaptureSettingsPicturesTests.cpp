// The capture settings' dialogs as the user sees them: the recording
// mixer, the three capture preference pages, the preview settings dialog,
// the capture board dialog and the property pages dialog as native windows
// on a virtual X server of the test's own (the sdl back end), kept as test
// artefacts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Outside/CaptureBoard/CaptureBoard.h"
#include "Win32/CapLib/Core/CaptureBoardDlg.h"
#include "Win32/CapLib/Core/CapturePreferencesSheet.h"
#include "Win32/CapLib/Core/CapturePreviewDlg.h"
#include "Win32/CapLib/Core/CapturePropertyPagesDlg.h"
#include "Win32/CapLib/Core/CaptureSettingsSheet.h"
#include "Win32/CapLib/Core/QORCapOptions.h"
#include "Win32/CapLib/Core/RecordingMixerDlg.h"
#include "Win32/CapLib/Core/tests/CaptureSettingsTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace settings_test;

// The name becomes part of the file name, so "board" gives capture-settings-board.png in the
// output folder. Names have to stay distinct across the tests here, or two windows would share one
// file.
std::string ShotPath(const std::string& name)
{
    return testing_support::OutputFolder() + "/capture-settings-" + name + ".png";
}

// The window redrawn and kept; whether the snapshot shows it drawn.
void ExpectDrawn(HWND window, const std::string& name)
{
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    const std::string shot = ShotPath(name);
    // A failed ASSERT leaves only this helper, not the step that called it. The step still goes on
    // to its Click or page change, so a picture that cannot be saved does not leave the modal
    // dialog waiting. The streamed name tells which window failed.
    ASSERT_TRUE(display::SaveWindowPng(window, shot)) << name;
    EXPECT_TRUE(display_test::IsDrawnSnapshotOf(window, shot)) << name;
}

// The focus on a button, so that no caret blinks.
void Settle(HWND window, int id) { ::SetFocus(::GetDlgItem(window, id)); }

// The base fixture is set up first, then the 800 by 600 desktop is opened, so both are in place
// before a test body creates its first window.
class CaptureSettingsUnderX : public CaptureSettingsTest {
protected:
    void SetUp() override
    {
        CaptureSettingsTest::SetUp();
        m_x.Open(display_test::XDesktopOptions().Screen(800, 600).SkipWhenSdlCannotOpen());
    }

    // As a member of the derived fixture it lasts through the test body and TearDown, and is
    // destroyed before the base fixture's own members.
    display_test::XDesktop m_x;
};

TEST_F(CaptureSettingsUnderX, TheRecordingMixerAndTheBoardDialog)
{
    // The mixer takes m_dialog as an argument, so OpenDialog comes first; the board dialog below
    // does not use it.
    OpenDialog();
    CRecordingMixerDlg mixer(0, nullptr, m_dialog.get());
    Run({[](HWND) {},
         [](HWND window) {
             Settle(window, IDOK);
             ExpectDrawn(window, "recording-mixer");
             Click(window, IDOK);
         }},
        [&] { return mixer.DoModal(); });

    // The last argument lets the call replace a value already in the environment. Both this and
    // the reset come before the board dialog is constructed, so it starts from the simulated
    // board's reset state.
    setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
    outside::ResetSimulatedCaptureBoard();
    CCaptureBoardDlg board(nullptr);
    Run({[](HWND window) { Settle(window, IDOK); },
         [](HWND window) {
             ExpectDrawn(window, "board");
             Click(window, IDOK);
         }},
        [&] { return board.DoModal(); });
}

TEST_F(CaptureSettingsUnderX, TheThreePreferencePagesAndThePreviewDialog)
{
    OpenDialog();
    CCapturePreferencesSheet sheet("Capture Preferences", nullptr, m_dialog.get());
    // Each step pictures the page chosen by the step before, then selects the next one.
    // PSM_SETCURSEL counts from zero, so 1 is the second page and 2 the third. Focus is put back
    // on Cancel after each change, since a new page can take it. The last step must click Cancel,
    // or DoModal would not return.
    Run({[](HWND sheet) { Settle(sheet, IDCANCEL); },
         [](HWND sheet) {
             ExpectDrawn(sheet, "preferences-options");
             ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
             Settle(sheet, IDCANCEL);
         },
         [](HWND sheet) {
             ExpectDrawn(sheet, "preferences-naming");
             ::SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
             Settle(sheet, IDCANCEL);
         },
         [](HWND sheet) {
             ExpectDrawn(sheet, "preferences-preview");
             Click(sheet, IDCANCEL);
         }},
        [&] { return sheet.DoModal(); });

    CCapturePreviewDlg preview(nullptr, m_dialog.get());
    Run({[](HWND window) { Settle(window, IDCANCEL); },
         [](HWND window) {
             ExpectDrawn(window, "preview-dialog");
             Click(window, IDCANCEL);
         }},
        [&] { return preview.DoModal(); });
}

TEST_F(CaptureSettingsUnderX, ThePropertyPagesDialog)
{
    OpenDialog();
    QORVidCapOptions* made = nullptr;
    ASSERT_EQ(m_capture->CreateVideoOptions(&made), S_OK);
    // Ownership is taken only once the call is known to have succeeded. The dialog gets the bare
    // pointer, so options is declared before pages and is therefore destroyed after it.
    std::unique_ptr<QORVidCapOptions> options(made);
    CCapturePropertyPagesDlg pages(options.get(), nullptr);
    Run({[](HWND window) { Settle(window, IDOK); },
         [](HWND window) {
             ExpectDrawn(window, "property-pages");
             Click(window, IDOK);
         }},
        [&] { return pages.DoModal(); });
}

TEST_F(CaptureSettingsUnderX, TheSettingsSheetsDevicePageAndTemplatePages)
{
    OpenCard();
    // Both values are written before either sheet is constructed, so the card and the camcorder
    // pictures are made with the same settings.
    WriteRegistryDword(HKEY_CURRENT_USER, m_capture->GetConfigKey(), "AudioDeviceFlag",
                       CCaptureDevicePage::kAudioDevicePicked);
    WriteRegistryDword(HKEY_CURRENT_USER, m_capture->GetConfigKey(), "DVShow", 1);
    // Each step is given the sheet's own window: the active window of a
    // virtual X server may lag behind.
    const auto run = [this](CCaptureSettingsSheet& sheet, std::vector<Step> steps) {
        std::vector<std::function<void()>> wrapped;
        // The step is captured by value because the loop variable only refers to an element of the
        // vector. The sheet is captured by reference and asked for its handle when the step runs:
        // the window does not exist until DoModal has created it.
        for (auto& step : steps)
            wrapped.push_back([&sheet, step] { step(sheet.GetSafeHwnd()); });
        return RunWith(std::move(wrapped), [&] { return sheet.DoModal(); });
    };
    {
        // The inner block ends this sheet's life before the other device is selected, so the
        // second sheet is built afresh.
        CCaptureSettingsSheet sheet(33014, m_dialog.get());
        run(sheet, {[](HWND sheet) { Settle(sheet, IDOK); },
                    [](HWND sheet) {
                        ExpectDrawn(sheet, "device-page-card");
                        ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
                        Settle(sheet, IDOK);
                    },
                    [](HWND sheet) {
                        ExpectDrawn(sheet, "video-template-page");
                        ::SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
                        Settle(sheet, IDOK);
                    },
                    [](HWND sheet) {
                        ExpectDrawn(sheet, "audio-template-page");
                        Click(sheet, IDOK);
                    }});
    }
    // The camcorder chosen before the sheet opens: its own sound, the DV
    // type radios, no template pages.
    ASSERT_TRUE(SUCCEEDED(m_dialog->SelectVideoDeviceAt(1)));
    CCaptureSettingsSheet sheet(33014, m_dialog.get());
    // One picture is enough here: the first step moves the focus to OK, the second takes the shot
    // and closes the sheet.
    run(sheet, {[](HWND sheet) { Settle(sheet, IDOK); },
                [](HWND sheet) {
                    ExpectDrawn(sheet, "device-page-camcorder");
                    Click(sheet, IDOK);
                }});
}

} // namespace
