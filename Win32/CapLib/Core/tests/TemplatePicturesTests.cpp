// The capture template dialogs as the user sees them: the video template
// wizard's name, AVI and MPEG pages, the compression dialog and the audio
// template dialog as native windows on a virtual X server of the test's
// own (the sdl back end), kept as test artefacts.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/ScopedEnvironment.h"
#include "Platform/Display/testing/XServer.h"
#include "Win32/CapLib/Core/AviTemplatePage.h"
#include "Win32/CapLib/Core/CompressionDlg.h"
#include "Win32/CapLib/Core/MpegTemplatePage.h"
#include "Win32/CapLib/Core/TemplateNamePage.h"
#include "Win32/CapLib/Core/tests/TemplatePagesSupport.h"

namespace {

using namespace pages_test;

std::string Shoot(HWND window, const std::string& name)
{
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    const std::string shot = std::string(KESTRELON_TESTS_OUTPUT) + "/captemplate-" + name + ".png";
    EXPECT_TRUE(display::SaveWindowPng(window, shot)) << name;
    return shot;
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
        std::string why;
        m_x = display_test::XServer::Start(1024, 768, &why);
        if (!m_x)
            GTEST_SKIP() << "no virtual X server could start: " << why;
        m_x->ChooseSdlHere(m_environment);
        ASSERT_EQ(display::StartChosen(), display::Backend::Sdl) << "SDL opens no display on " << m_x->Name();
    }
    void TearDown() override
    {
        if (m_x)
            display::Start(display::Backend::Headless);
        m_x.reset();
        TemplatePagesTest::TearDown();
    }

    std::unique_ptr<display_test::XServer> m_x;
    display_test::ScopedEnvironment m_environment;
};

TEST_F(TemplatePicturesUnderX, TheWizardPagesAndTheDialogsAreDrawnAsNativeWindows)
{
    Open("", AnalogVideo_NTSC_M);
    RunPages({
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateNewButton); },
        [](HWND) {
            HWND wizard = Active();
            SetText(CurrentPage(wizard), CTemplateNamePage::IDC_NAME, "Holiday");
            SetText(CurrentPage(wizard), CTemplateNamePage::IDC_DESCRIPTION, "Compressed AVI of the living room");
            Settle(wizard);
        },
        [](HWND) {
            ExpectDrawn(Active(), "name-page");
            Click(Active(), ID_WIZNEXT);
        },
        [](HWND) { Settle(Active()); },
        [](HWND) {
            ExpectDrawn(Active(), "avi-page");
            Click(CurrentPage(Active()), CAviTemplatePage::IDC_COMPRESSION);
        },
        [](HWND) {
            Choose(Active(), CCompressionDlg::IDC_COMPRESSORS, "Motion JPEG");
            Settle(Active());
        },
        [](HWND) {
            ExpectDrawn(Active(), "compression-dialog");
            Click(Active(), IDCANCEL);
        },
        [](HWND) { Click(Active(), ID_WIZBACK); },
        [](HWND) {
            ChooseRow(CurrentPage(Active()), CTemplateNamePage::IDC_KIND, 1);
            Click(Active(), ID_WIZNEXT);
        },
        [](HWND) { Settle(Active()); },
        [](HWND) {
            ExpectDrawn(Active(), "mpeg-page");
            Click(Active(), IDCANCEL);
        },
        [](HWND sheet) { ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0); },
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateNewButton); },
        [](HWND) {
            SetText(Active(), 1059, "Interview");
            Settle(Active());
        },
        [](HWND) {
            ExpectDrawn(Active(), "audio-template-dialog");
            Click(Active(), IDCANCEL);
        },
    });
    for (const char* name : {"name-page", "avi-page", "compression-dialog", "mpeg-page", "audio-template-dialog"})
        EXPECT_TRUE(fs::exists(std::string(KESTRELON_TESTS_OUTPUT) + "/captemplate-" + name + ".png")) << name;
}

} // namespace
