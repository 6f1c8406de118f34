// The capture mode on a real desktop: the storyboard view with the docked
// capture panel under a virtual X server of the test's own, through the
// sdl back end, over the simulated card and audio input. The snapshots
// (the panel with the live picture, the progress line during a capture,
// the adjustment face and the three sequence dialogs) are kept in the
// build's test folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Win32/CapLib/Core/SequenceDlgs.h"
#include "Win32/CapLib/Mode/tests/CaptureDialogTestSupport.h"
#include "Win32/CapLib/Mode/tests/CaptureDialogUnderX.h"

namespace capture_dialog_test {
namespace {

using CQOR = CQORCaptureModeDlg;

class CaptureUnderX : public UnderXDesktop<CaptureDialogTest> {
protected:
    void KeepActiveDialog(const char* caption, const std::string& name)
    {
        HWND dialog = DialogTitled(caption);
        ASSERT_NE(dialog, nullptr) << caption;
        Keep(dialog, name);
    }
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
