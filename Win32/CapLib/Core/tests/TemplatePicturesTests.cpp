// The capture template dialogs as the user sees them: the video template
// wizard's name, AVI and MPEG pages, the compression dialog and the audio
// template dialog as native windows on a virtual X server of the test's
// own (the sdl back end), kept as test artefacts.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Win32/CapLib/Core/AviTemplatePage.h"
#include "Win32/CapLib/Core/CompressionDlg.h"
#include "Win32/CapLib/Core/MpegTemplatePage.h"
#include "Win32/CapLib/Core/TemplateNamePage.h"
#include "Win32/CapLib/Core/tests/TemplatePagesSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace pages_test;

std::string Shoot(HWND window, const std::string& name)
{
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    const std::string shot = testing_support::OutputFolder() + "/captemplate-" + name + ".png";
    EXPECT_TRUE(display::SaveWindowPng(window, shot)) << name;
    return shot;
}

// The window on top of `owner`: the visible window it owns, and the one
// that one owns, and so on. Found through the owners alone, so that a step
// acts on the dialog just opened even while the window system's focus is
// still on its way there.
HWND ModalOver(HWND owner)
{
    HWND window = owner;
    for (int depth = 0; depth < 8; ++depth) {
        HWND owned = nullptr;
        for (HWND w = ::GetTopWindow(nullptr); w && !owned; w = ::GetWindow(w, GW_HWNDNEXT))
            if (w != window && ::IsWindowVisible(w) && ::GetWindow(w, GW_OWNER) == window)
                owned = w;
        if (!owned)
            break;
        window = owned;
    }
    return window;
}

// The focus on the window's Cancel button, so that no caret blinks.
void Settle(HWND window) { ::SetFocus(::GetDlgItem(window, IDCANCEL)); }

void ExpectDrawn(HWND window, const std::string& name)
{
    EXPECT_TRUE(display_test::IsDrawnSnapshotOf(window, Shoot(window, name)));
}

class TemplatePicturesUnderX : public TemplatePagesTest {
protected:
    void SetUp() override
    {
        TemplatePagesTest::SetUp();
        m_x.Open();
    }
    void TearDown() override
    {
        m_x.Close();
        TemplatePagesTest::TearDown();
    }

    display_test::XDesktop m_x;
};

TEST_F(TemplatePicturesUnderX, TheWizardPagesAndTheDialogsAreDrawnAsNativeWindows)
{
    Open("", AnalogVideo_NTSC_M);
    RunPages({
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateNewButton); },
        [](HWND sheet) {
            HWND wizard = ModalOver(sheet);
            SetText(CurrentPage(wizard), CTemplateNamePage::IDC_NAME, "Holiday");
            SetText(CurrentPage(wizard), CTemplateNamePage::IDC_DESCRIPTION, "Compressed AVI of the living room");
            Settle(wizard);
        },
        [](HWND sheet) {
            ExpectDrawn(ModalOver(sheet), "name-page");
            Click(ModalOver(sheet), ID_WIZNEXT);
        },
        [](HWND sheet) { Settle(ModalOver(sheet)); },
        [](HWND sheet) {
            ExpectDrawn(ModalOver(sheet), "avi-page");
            Click(CurrentPage(ModalOver(sheet)), CAviTemplatePage::IDC_COMPRESSION);
        },
        [](HWND sheet) {
            Choose(ModalOver(sheet), CCompressionDlg::IDC_COMPRESSORS, "Motion JPEG");
            Settle(ModalOver(sheet));
        },
        [](HWND sheet) {
            ExpectDrawn(ModalOver(sheet), "compression-dialog");
            Click(ModalOver(sheet), IDCANCEL);
        },
        [](HWND sheet) { Click(ModalOver(sheet), ID_WIZBACK); },
        [](HWND sheet) {
            ChooseRow(CurrentPage(ModalOver(sheet)), CTemplateNamePage::IDC_KIND, 1);
            Click(ModalOver(sheet), ID_WIZNEXT);
        },
        [](HWND sheet) { Settle(ModalOver(sheet)); },
        [](HWND sheet) {
            ExpectDrawn(ModalOver(sheet), "mpeg-page");
            Click(ModalOver(sheet), IDCANCEL);
        },
        [](HWND sheet) { ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0); },
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateNewButton); },
        [](HWND sheet) {
            SetText(ModalOver(sheet), 1059, "Interview");
            Settle(ModalOver(sheet));
        },
        [](HWND sheet) {
            ExpectDrawn(ModalOver(sheet), "audio-template-dialog");
            Click(ModalOver(sheet), IDCANCEL);
        },
    });
    for (const char* name : {"name-page", "avi-page", "compression-dialog", "mpeg-page", "audio-template-dialog"})
        EXPECT_TRUE(fs::exists(testing_support::OutputFolder() + "/captemplate-" + name + ".png")) << name;
}

} // namespace
