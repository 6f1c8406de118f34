// The capture panel's picture adjustments over the simulated card (all
// four controls, or brightness and hue alone), the settings command, the
// device selection by index, and the preview size the settings sheet sets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Win32/CapLib/Core/CaptureSettingsSheet.h"
#include "Win32/CapLib/Core/QORVideoAdjust.h"
#include "Win32/CapLib/Mode/tests/CaptureDialogTestSupport.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"

namespace capture_dialog_test {
namespace {

using CQOR = CQORCaptureModeDlg;

// Brightness, contrast, saturation and hue: the slider's index, its
// placeholder, value label and name label.
struct Control {
    int index, placeholder, value, name;
};
constexpr Control kControls[] = {{0, 1041, 1070, 1045}, {1, 1042, 1066, 1046}, {2, 1040, 1067, 1047},
                                 {3, 1043, 1068, 1048}};

class AdjustTest : public CaptureDialogTest {
protected:
    explicit AdjustTest(const char* options = "") : CaptureDialogTest("dv=", options) {}
    // The slider moved to `position` and let go, as the user drags it.
    static void Move(CQOR* dialog, int index, int position)
    {
        KLSliderCtrl* slider = dialog->GetSlider(index);
        ASSERT_NE(slider, nullptr);
        slider->SetPos(position);
        dialog->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, position),
                            reinterpret_cast<LPARAM>(slider->GetSlider()->GetHwnd()));
    }
    // The mean brightness of the live picture, as the preview window shows it.
    double PreviewLuma()
    {
        std::vector<DWORD> pixels;
        LONG width = 0, height = 0;
        CRect video;
        if (!PreviewPicture(&pixels, &width, &height, &video))
            return -1;
        double sum = 0;
        int count = 0;
        for (LONG y = video.top + video.Height() / 4; y < video.bottom && y < height; y += 2)
            for (LONG x = video.left; x < video.right && x < width; x += 2) {
                const DWORD p = pixels[static_cast<size_t>(y * width + x)];
                sum += (((p >> 16) & 255) * 77 + ((p >> 8) & 255) * 150 + (p & 255) * 29) >> 8;
                ++count;
            }
        return count ? sum / count : -1;
    }
};

TEST_F(AdjustTest, TheSlidersShowAndSetTheCardsOwnValues)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Enabled(dialog, CQOR::IDC_ADJUST));
    Press(dialog, CQOR::IDC_ADJUST);
    ASSERT_TRUE(dialog->AreAdjustmentsShown());
    EXPECT_EQ(dialog->GetSliderMask(), 0xF);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_ADJUST), "Capture Buttons");
    EXPECT_TRUE(Visible(dialog, CQOR::IDC_ADJUST_DEFAULTS));
    EXPECT_FALSE(Visible(dialog, CQOR::IDC_BUTTON_GROUP));
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_SETTINGS));
    for (int id : {1000, 1001, 1002, 1003, 1004, 1024})
        EXPECT_FALSE(Visible(dialog, id)) << id;
    // The card's brightness 128 of 0..255 shows as 50, its hue 0 of
    // -180..180 as 50: each slider at the value itself.
    EXPECT_EQ(dialog->GetSlider(0)->GetPos(), 50);
    EXPECT_EQ(dialog->GetSlider(3)->GetPos(), 50);
    EXPECT_EQ(ItemText(dialog, 1070), " 50");

    const double before = PreviewLuma();
    Move(dialog, 0, 80);
    EXPECT_EQ(capture_testing::SimulatedCardState().brightness, 204) << "brighter, not the mirrored 20";
    EXPECT_EQ(ItemText(dialog, 1070), " 80");
    EXPECT_TRUE(dialog->IsAdjustModified());
    PumpFor(700);
    const double after = PreviewLuma();
    EXPECT_GT(after, before + 10) << "the live picture follows the brightness";
    Move(dialog, 1, 10);
    EXPECT_EQ(capture_testing::SimulatedCardState().contrast, 26);

    // Defaults: the card's own defaults again.
    Press(dialog, CQOR::IDC_ADJUST_DEFAULTS);
    const capture_testing::CardState card = capture_testing::SimulatedCardState();
    EXPECT_NEAR(card.brightness, 128, 1);
    EXPECT_NEAR(card.contrast, 128, 1);
    EXPECT_EQ(dialog->GetSlider(0)->GetPos(), 50);
    EXPECT_EQ(dialog->GetSlider(1)->GetPos(), 50);

    // Hidden, the sliders go; shown again, they read the card afresh.
    Press(dialog, CQOR::IDC_ADJUST);
    EXPECT_FALSE(dialog->AreAdjustmentsShown());
    EXPECT_EQ(dialog->GetSliderMask(), 0);
    EXPECT_EQ(dialog->GetSlider(0), nullptr);
    EXPECT_TRUE(Visible(dialog, CQOR::IDC_BUTTON_GROUP));
    EXPECT_TRUE(Enabled(dialog, CQOR::IDC_SETTINGS));
    dialog->GetCapture()->GetVideoAdjuster()->SetSaturation(90);
    Press(dialog, CQOR::IDC_ADJUST);
    ASSERT_NE(dialog->GetSlider(2), nullptr);
    EXPECT_EQ(dialog->GetSlider(2)->GetPos(), 90);
}

class TwoControlsTest : public AdjustTest {
protected:
    TwoControlsTest() : AdjustTest("brightness-hue") {}
};

TEST_F(TwoControlsTest, ACardWithBrightnessAndHueShowsTwoSliders)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, CQOR::IDC_ADJUST);
    EXPECT_EQ(dialog->GetSliderMask(), 0x9);
    for (const Control& c : kControls) {
        const bool present = c.index == 0 || c.index == 3;
        EXPECT_EQ(dialog->GetSlider(c.index) != nullptr, present) << c.index;
        EXPECT_EQ(Visible(dialog, c.value), present) << c.value;
        EXPECT_EQ(Visible(dialog, c.name), present) << c.name;
    }
    EXPECT_FALSE(Visible(dialog, 1069));
    EXPECT_FALSE(Visible(dialog, 1049));
    Move(dialog, 3, 75);
    EXPECT_EQ(capture_testing::SimulatedCardState().hue, 90);
}

TEST_F(AdjustTest, TheSettingsCommandRunsTheSheetThenAppliesTheTuner)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    CString caption;
    CQORCaptureModeDlg::SetSettingsSheetRunner([&](CQORCaptureModeDlg& sheetOwner, const CString& text) {
        caption = text;
        EXPECT_EQ(&sheetOwner, dialog);
        // The sheet switches the sound off through the dialog.
        sheetOwner.OnAudioCheck(false);
    });
    Press(dialog, CQOR::IDC_SETTINGS);
    EXPECT_EQ(caption, "Capture Settings");
    EXPECT_EQ(dialog->GetAudioState(), 0);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Capture Video");
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
    EXPECT_NE(dialog->GetVideoDeviceList(), nullptr);
    EXPECT_NE(dialog->GetAudioDeviceList(), nullptr);
    EXPECT_EQ(dialog->SelectAudioDeviceAt(0), S_OK);
    EXPECT_EQ(dialog->GetAudioState(), 1) << "choosing a device switches its stream on";
}

TEST_F(AdjustTest, WithoutARunnerTheSettingsCommandOpensTheCaptureSettingsSheet)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // The sheet closed by its OK (in Cancel's place) once seen.
    std::string sheetSeen;
    display_test::RunScript({{[&] {
                                  HWND sheet = display_test::WindowOnTop();
                                  HWND page = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
                                  sheetSeen = page && ::GetDlgItem(page, CCaptureDevicePage::IDC_VIDEO_DEVICE)
                                                  ? "device page"
                                                  : "no page";
                                  ::SendMessageA(sheet, WM_COMMAND, IDOK, 0);
                              },
                              [] {
                                  char title[64] = {};
                                  ::GetWindowTextA(display_test::WindowOnTop(), title, sizeof title);
                                  return std::string(title) == "Capture Settings";
                              },
                              "the settings sheet seen, then OK"}},
                            [&] { Press(dialog, CQOR::IDC_SETTINGS); });
    EXPECT_EQ(sheetSeen, "device page");
    EXPECT_EQ(dialog->GetVideoState(), 1) << "the sheet's OK keeps the video on";
}

TEST_F(AdjustTest, ThePreviewSizesAreThoseTheScreenAllowsAndTheSameSizeWritesNothing)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 100, 200), host, 7001));
    for (auto [width, rows] : {std::pair{800, 5}, {1280, 12}, {1024, 10}}) {
        win::user::SetScreenSize(width, 768);
        combo.ResetContent();
        int current = -1;
        FillPreviewSizeCombo(&combo, &current);
        EXPECT_EQ(combo.GetCount(), rows) << width;
        EXPECT_EQ(current, CSBViewShell::Get().GetPreviewSize());
        CString first;
        combo.GetLBText(0, first);
        const CSize size = GetPreviewSizeByIndex(0);
        CString expected;
        expected.Format("%dx%d", static_cast<int>(size.cx), static_cast<int>(size.cy));
        EXPECT_EQ(first, expected);
    }
    win::user::SetScreenSize(1024, 768);
    FillPreviewSizeCombo(nullptr, nullptr);

    // The main frame's view takes a new size; the same size again is left
    // alone, the profile unwritten.
    AfxGetApp()->SetRegistryKey("QOR");
    CFrameWnd frame;
    frame.SetActiveView(view, FALSE);
    CWnd* previousMain = AfxGetApp()->m_pMainWnd;
    AfxGetApp()->m_pMainWnd = &frame;
    const int now = CSBViewShell::Get().GetPreviewSize();
    SetPreviewSize(now);
    EXPECT_EQ(AfxGetApp()->GetProfileInt("Preview Options", "PreviewSize", -7), -7u) << "nothing written";
    SetPreviewSize(now == 3 ? 2 : 3);
    EXPECT_EQ(CSBViewShell::Get().GetPreviewSize(), now == 3 ? 2 : 3);
    EXPECT_EQ(static_cast<int>(AfxGetApp()->GetProfileInt("Preview Options", "PreviewSize", -7)), now == 3 ? 2 : 3);
    SetPreviewSize(now);
    frame.SetActiveView(nullptr, FALSE);
    AfxGetApp()->m_pMainWnd = previousMain;
    EXPECT_EQ(CSBViewShell::Get().GetPreviewSize(), now);
}

TEST_F(AdjustTest, ThePreviewFollowsTheViewsNewSize)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    CFrameWnd frame;
    frame.SetActiveView(view, FALSE);
    CWnd* previousMain = AfxGetApp()->m_pMainWnd;
    AfxGetApp()->m_pMainWnd = &frame;
    const int now = CSBViewShell::Get().GetPreviewSize();
    SetPreviewSize(now == 2 ? 3 : 2);
    PumpFor(500);
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview) << "the preview runs in the new size";
    const CRect video = view->GetPreviewArea()->GetVideoRect();
    const CSize size = GetPreviewSizeByIndex(CSBViewShell::Get().GetPreviewSize());
    EXPECT_EQ(video.Width(), size.cx);
    SetPreviewSize(now);
    PumpFor(300);
    frame.SetActiveView(nullptr, FALSE);
    AfxGetApp()->m_pMainWnd = previousMain;
}

} // namespace
} // namespace capture_dialog_test
