// The produce wizard as the user sees it: PNG goldens of the template page
// and the video page on the headless desktop, and every page and the
// production info dialog as native windows on a virtual X server of the
// test's own (the sdl back end), kept as test artefacts.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Win32/Produce/Wizard/ProductionInfoDlg.h"
#include "Win32/Produce/Wizard/tests/WizardTestSupport.h"
#include "tests/support/TempDir.h"

using namespace wizard_test;

namespace {

// The snapshot of `window` into the build's test folder; its path.
std::string Shoot(HWND window, const std::string& name)
{
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    const std::string shot = testing_support::OutputFolder() + "/wizard-" + name + ".png";
    EXPECT_TRUE(display::SaveWindowPng(window, shot)) << name;
    return shot;
}

// The snapshot has the window's size and is drawn: skin, controls and
// text give it many colours.
void ExpectDrawn(HWND window, const std::string& shot) { EXPECT_TRUE(display_test::IsDrawnSnapshotOf(window, shot)); }

// Pins the focus on the sheet's Cancel button, so that no caret blinks in
// a picture.
void Settle(CProduceWizSheet& s) { ::SetFocus(::GetDlgItem(s.m_hWnd, IDCANCEL)); }

class WizardPictures : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        InstallTemplates();
    }
};

TEST_F(WizardPictures, TheTemplateAndVideoPagesMatchTheirGoldens)
{
    RunSheet({
        [](CProduceWizSheet& s) {
            ::SetWindowPos(s.m_hWnd, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, "MPEG-2 (6 Mbit/s)");
            Settle(s);
        },
        [](CProduceWizSheet& s) {
            EXPECT_TRUE(display_test::MatchesGoldenPng(Shoot(s.m_hWnd, "template-page"), KESTRELON_WIZARD_GOLDEN,
                                                       "wizard-template-page"));
            Click(s, CProduceTemplatePage::IDC_NEW);
        },
        [](CProduceWizSheet& s) {
            ChooseRow(s, CProduceTemplateNamePage::IDC_TYPE, 1);
            SetText(s, CProduceTemplateNamePage::IDC_NAME, "Pictures");
            Press(s, ID_WIZNEXT);
        },
        [](CProduceWizSheet& s) {
            ChooseText(s, CProduceVideoPage::IDC_COMPRESSOR, "Motion JPEG");
            ChooseText(s, CProduceVideoPage::IDC_FRAME_SIZE, "320 x 240");
            Settle(s);
        },
        [](CProduceWizSheet& s) {
            EXPECT_TRUE(display_test::MatchesGoldenPng(Shoot(s.m_hWnd, "video-page"), KESTRELON_WIZARD_GOLDEN,
                                                       "wizard-video-page"));
            Press(s, IDCANCEL);
        },
        [](CProduceWizSheet& s) { Press(s, IDCANCEL); },
    });
}

class WizardUnderX : public WizardPictures {
protected:
    void SetUp() override
    {
        WizardPictures::SetUp();
        m_x.Open();
    }
    void TearDown() override
    {
        m_x.Close();
        WizardPictures::TearDown();
    }

    // Steps that show the settings page of a new template of `typeRow`,
    // take its picture and go back to the template page.
    static std::vector<SheetStep> ShootSettingsPage(int typeRow, const std::string& name)
    {
        return {
            [](CProduceWizSheet& s) { Click(s, CProduceTemplatePage::IDC_NEW); },
            [typeRow, name](CProduceWizSheet& s) {
                ChooseRow(s, CProduceTemplateNamePage::IDC_TYPE, typeRow);
                SetText(s, CProduceTemplateNamePage::IDC_NAME, name.c_str());
                if (typeRow == 1)
                    ExpectDrawn(s.m_hWnd, Shoot(s.m_hWnd, "name-page-x"));
                Press(s, ID_WIZNEXT);
            },
            [name](CProduceWizSheet& s) {
                ExpectDrawn(s.m_hWnd, Shoot(s.m_hWnd, name + "-page-x"));
                Press(s, IDCANCEL);
            },
        };
    }

    display_test::XDesktop m_x;
};

TEST_F(WizardUnderX, EveryPageAndTheInfoDialogAreDrawnAsNativeWindows)
{
    std::vector<SheetStep> steps = {
        [](CProduceWizSheet& s) {
            ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, "RealVideo");
            ExpectDrawn(s.m_hWnd, Shoot(s.m_hWnd, "template-page-x"));
        },
    };
    for (const auto& [row, name] : std::vector<std::pair<int, std::string>>{
             {1, "video"}, {2, "mpeg"}, {3, "dv"}, {4, "realvideo"}}) {
        for (SheetStep& step : ShootSettingsPage(row, name))
            steps.push_back(step);
    }
    steps.push_back([](CProduceWizSheet& s) {
        ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, "RealVideo");
        Press(s, ID_WIZNEXT);
    });
    steps.push_back([](CProduceWizSheet& s) {
        ExpectDrawn(s.m_hWnd, Shoot(s.m_hWnd, "output-page-x"));
        // The dialog blocks this step; the next one takes its picture.
        Click(s, CProduceOutputPage::IDC_INFO);
    });
    steps.push_back([](CProduceWizSheet&) {
        HWND dialog = ::GetActiveWindow();
        ExpectDrawn(dialog, Shoot(dialog, "production-info-x"));
        ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    steps.push_back([](CProduceWizSheet& s) { Press(s, IDCANCEL); });
    EXPECT_EQ(RunSheet(steps), IDCANCEL);
    for (const char* name : {"template-page-x", "name-page-x", "video-page-x", "mpeg-page-x", "dv-page-x",
                             "realvideo-page-x", "output-page-x", "production-info-x"})
        EXPECT_TRUE(fs::exists(testing_support::OutputFolder() + "/wizard-" + name + ".png")) << name;
}

} // namespace
