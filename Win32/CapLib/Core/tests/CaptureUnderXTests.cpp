// The capture mode on a real desktop: the storyboard view with the docked
// capture panel under a virtual X server of the test's own, through the
// sdl back end, over the simulated card and audio input. The snapshots
// (the panel with the live picture, the progress line during a capture,
// the adjustment face and the three sequence dialogs) are kept in the
// build's test folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/ScopedEnvironment.h"
#include "Platform/Display/testing/XServer.h"
#include "Win32/CapLib/Core/SequenceDlgs.h"
#include "Win32/CapLib/Core/tests/CaptureDialogTestSupport.h"

namespace capture_dialog_test {
namespace {

using CQOR = CQORCaptureModeDlg;

class CaptureUnderX : public CaptureDialogTest {
protected:
    void SetUp() override
    {
        CaptureDialogTest::SetUp();
        std::string why;
        m_x = display_test::XServer::Start(1024, 768, &why);
        if (!m_x)
            GTEST_SKIP() << "no virtual X server could start: " << why;
        // The view again, as native windows of the X server's desktop.
        DestroyView();
        m_x->ChooseSdlHere(m_environment);
        ASSERT_EQ(display::StartChosen(), display::Backend::Sdl) << "SDL opens no display on " << m_x->Name();
        MakeView();
    }
    void TearDown() override
    {
        CaptureDialogTest::TearDown();
        if (m_x)
            display::Start(display::Backend::Headless);
        m_x.reset();
    }
    // Saves the window's snapshot under the build's test folder and checks
    // that it is a drawn picture.
    void Keep(HWND window, const std::string& name)
    {
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpFor(200);
        const std::string shot = std::string(KESTRELON_TESTS_OUTPUT) + "/" + name + ".png";
        ASSERT_TRUE(display::SaveWindowPng(window, shot)) << shot;
        EXPECT_TRUE(display_test::IsDrawnSnapshotOf(window, shot)) << shot;
    }
    // The whole desktop: the view with the docked panel, a window of its own.
    void KeepDesktop(const std::string& name)
    {
        ::RedrawWindow(host->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpFor(300);
        const std::string shot = std::string(KESTRELON_TESTS_OUTPUT) + "/" + name + ".png";
        ASSERT_TRUE(display::SaveDesktopPng(shot)) << shot;
    }
    void KeepActiveDialog(const char* caption, const std::string& name)
    {
        HWND dialog = DialogTitled(caption);
        ASSERT_NE(dialog, nullptr) << caption;
        Keep(dialog, name);
    }

    display_test::ScopedEnvironment m_environment;
    std::unique_ptr<display_test::XServer> m_x;
};

TEST_F(CaptureUnderX, TheCaptureModeItsProgressItsAdjustmentsAndTheSequenceDialogs)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    PumpFor(1000);
    KeepDesktop("capture-mode");

    Press(dialog, CQOR::IDC_CAPTURE);
    ASSERT_TRUE(dialog->IsCapturing());
    PumpFor(2500);
    KeepDesktop("capture-progress");
    EXPECT_NE(Status().find("frames"), std::string::npos) << Status();
    Press(dialog, CQOR::IDC_CAPTURE);
    EXPECT_FALSE(dialog->IsCapturing());

    Press(dialog, CQOR::IDC_ADJUST);
    ASSERT_TRUE(dialog->AreAdjustmentsShown());
    Keep(dialog->GetSafeHwnd(), "capture-adjustments");
    Press(dialog, CQOR::IDC_ADJUST);

    {
        CQORSequenceSettingsDlg settings(kCaptureKey, nullptr, view);
        RunModal({{[] { return CaptureDialogTest::DialogTitled("Image Sequence Settings") != nullptr; },
                   [&] {
                       KeepActiveDialog("Image Sequence Settings", "capture-sequence-settings");
                       Click(DialogTitled("Image Sequence Settings"), IDCANCEL);
                   }}},
                 [&] { settings.DoModal(); });
    }
    {
        CQORSeqTimedDlg timed(5, nullptr, view);
        RunModal({{[] { return CaptureDialogTest::DialogTitled("Timed Image Sequence") != nullptr; },
                   [&] {
                       KeepActiveDialog("Timed Image Sequence", "capture-sequence-timed");
                       Click(DialogTitled("Timed Image Sequence"), IDCANCEL);
                   }}},
                 [&] { timed.DoModal(); });
    }
    {
        CQORSeqManualDlg manual(nullptr, view);
        RunModal({{[] { return CaptureDialogTest::DialogTitled("Image Sequence") != nullptr; },
                   [&] {
                       HWND frames = DialogTitled("Image Sequence");
                       Click(frames, CQORSeqManualDlg::IDC_TAKE_FRAME);
                       KeepActiveDialog("Image Sequence", "capture-sequence-manual");
                       Click(frames, IDOK);
                   }}},
                 [&] { manual.DoModal(); });
    }
}

} // namespace
} // namespace capture_dialog_test
