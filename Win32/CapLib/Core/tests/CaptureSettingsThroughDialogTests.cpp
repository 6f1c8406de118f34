// The capture settings sheet opened by the capture dialog's settings
// command over the simulated card and its own source controller: the
// S-Video input routed through the card's crossbar and seen in the live
// picture, and PAL_B with a 25 fps template of its class giving the next
// capture its rate.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/CaptureSettingsSheet.h"
#include "Win32/CapLib/Core/QORSourceCtrl.h"
#include "Win32/CapLib/Core/VideoTemplatePage.h"
#include "Win32/CapLib/Core/tests/CaptureDialogTestSupport.h"

namespace capture_dialog_test {
namespace {

using CQOR = CQORCaptureModeDlg;
using Page = CCaptureDevicePage;

// The sheet is found by this caption, both while waiting for it to open and inside the steps that
// work on it.
constexpr char kSheetCaption[] = "Capture Settings";
constexpr WCHAR kCard[] = u"Kestrelon Simulated Capture Card";

// A YUY2 video template of the card's at `width` x `height` and `interval`
// (100 ns a frame), of the standard class `standardClass`.
void AddCardTemplate(CCapTemplate& store, const WCHAR* name, DWORD standardClass, LONG width, LONG height,
                     REFERENCE_TIME interval)
{
    // The settings and the entry are both handed to the store, and this helper frees neither of
    // them.
    CCapAviSettings* settings = CardFormat(width, height, interval);
    auto* entry = new CCapTemplateEntry;
    entry->InitVideoEntry(kCard, standardClass);
    entry->SetDisplayName(name);
    ASSERT_TRUE(store.SetVideoTemplate(entry, settings));
}

// The row of a drop-down list whose item data is `data`, -1 without one.
int RowOfData(HWND list, LPARAM data)
{
    // Rows are matched by their item data and not by their text, so a lookup does not depend on
    // labels or sort order. Callers test for a negative result, since row 0 is a valid answer.
    const int count = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        if (::SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(row), 0) == data)
            return row;
    return -1;
}

// A user's pick in a drop-down list: the row, then the list's notice.
void Pick(HWND page, int id, int row, WORD notice = CBN_SELENDOK)
{
    // Setting the selection by message does not notify the parent, so the WM_COMMAND a real pick
    // would cause is sent by hand, with the control's id in the low word and the notice in the
    // high word. Both messages are sent, not posted, so the page has handled the pick when this
    // returns.
    HWND list = ::GetDlgItem(page, id);
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, notice), reinterpret_cast<LPARAM>(list));
}

// Asked again after each change of page, because the sheet answers with the window of the page
// that is current at that moment.
HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Adds a measure of what the preview really displays, so that a routed input is proved by the
// picture and not just by the simulated card's state.
class SettingsThroughDialogTest : public CaptureDialogTest {
protected:
    // The share of the live picture's samples that are one of the card's
    // two S-Video squares (light and dark), as the preview window shows it;
    // -1 when it cannot be read.
    double SVideoShare()
    {
        std::vector<DWORD> pixels;
        LONG width = 0, height = 0;
        CRect video;
        if (!PreviewPicture(&pixels, &width, &height, &video))
            return -1;
        // The squares' colours: Y 200 and 50 with their chroma, in RGB.
        const int light[3] = {255, 199, 157};
        const int dark[3] = {0, 50, 104};
        // Every third pixel is tested both ways, inside a two-pixel margin. A 320 x 240 picture at
        // the origin gives rows 60 to 237 and columns 2 to 317, which is 60 x 106 = 6360 samples.
        int near = 0, count = 0;
        // Below the frame number's band at the top.
        for (LONG y = video.top + video.Height() / 4; y < video.bottom - 2 && y < height; y += 3)
            for (LONG x = video.left + 2; x < video.right - 2 && x < width; x += 3) {
                // The pixels lie row after row, `width` apart: with a width of 320, the point x 2,
                // y 60 is at index 19202.
                const DWORD p = pixels[static_cast<size_t>(y * width + x)];
                const int rgb[3] = {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                                    static_cast<int>(p & 255)};
                // The distance is the sum of the three channel differences. A pixel of 250, 190,
                // 170 is 5 + 9 + 13 = 27 from the light square and counts, while a mid grey of
                // 128, 128, 128 is 227 from light and 230 from dark and does not. The two colours
                // are 457 apart, so a pixel cannot be near both.
                int toLight = 0, toDark = 0;
                for (int c = 0; c < 3; ++c) {
                    toLight += std::abs(rgb[c] - light[c]);
                    toDark += std::abs(rgb[c] - dark[c]);
                }
                near += toLight < 90 || toDark < 90 ? 1 : 0;
                ++count;
            }
        // With no samples there is nothing to divide by; -1 also keeps a wait for a high share
        // going.
        return count ? static_cast<double>(near) / count : -1;
    }
};

TEST_F(SettingsThroughDialogTest, SVideoOnTheDevicePageRoutesTheCardsCrossbarAndThePreviewShowsIt)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetCapture(), nullptr);
    // The card's own controller over its crossbar, not a stand-in.
    ASSERT_NE(dynamic_cast<QORDShowSourceCtrl*>(dialog->GetCapture()->GetSourceController()), nullptr);
    // Gives the preview time to show the tuner's picture before it is measured.
    PumpFor(500);
    const LONG before = capture_testing::SimulatedCardState().input;
    // If the card already stood on S-Video, the routing checks below would pass without the sheet
    // doing anything.
    ASSERT_NE(before, PhysConn_Video_SVideo);
    // Has to be taken before the sheet opens, as the later checks compare the picture with this
    // state.
    const double shareBefore = SVideoShare();

    std::vector<std::string> inputs;
    // Stays -1 when the step below never picks the input or never runs, and then the comparison
    // after the sheet fails.
    LONG routedInSheet = -1;
    // The press does not come back until the sheet closes, so the work on the sheet is given as a
    // condition and an action that run while it is open. The condition also asks for a current
    // page, since the action needs the page's controls. Results are collected by reference and
    // checked afterwards.
    RunModal({{[] { return DialogTitled(kSheetCaption) && CurrentPage(DialogTitled(kSheetCaption)); },
               [&] {
                   HWND sheet = DialogTitled(kSheetCaption);
                   HWND page = CurrentPage(sheet);
                   HWND list = ::GetDlgItem(page, Page::IDC_INPUT);
                   const int count = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
                   for (int row = 0; row < count; ++row) {
                       char text[128] = {};
                       ::SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
                       inputs.emplace_back(text);
                   }
                   // The input list keeps the connector type as item data, so the row is found
                   // whatever its label says.
                   const int svideo = RowOfData(list, PhysConn_Video_SVideo);
                   if (svideo >= 0)
                       Pick(page, Page::IDC_INPUT, svideo);
                   // Read before OK is sent, which proves that the pick itself routes the crossbar
                   // and not the closing of the sheet.
                   routedInSheet = capture_testing::SimulatedCardState().input;
                   ::SendMessageA(sheet, WM_COMMAND, IDOK, 0);
               }}},
             [&] { Press(dialog, CQOR::IDC_SETTINGS); });

    // The crossbar's inputs by their connector names, its video inputs first.
    ASSERT_GE(inputs.size(), 3u);
    // The size check above makes the range of three valid. Inputs that follow these three are left
    // unchecked.
    EXPECT_EQ(std::vector<std::string>(inputs.begin(), inputs.begin() + 3),
              (std::vector<std::string>{"TV Tuner", "Composite", "S-Video"}));
    EXPECT_EQ(routedInSheet, PhysConn_Video_SVideo) << "the crossbar routed while the sheet is open";
    // Closing with OK must not put the old input back.
    EXPECT_EQ(capture_testing::SimulatedCardState().input, PhysConn_Video_SVideo);
    EXPECT_EQ(PreviewMode(dialog), 0) << "the preview runs after the sheet";
    // The live picture shows the S-Video input's squares.
    bool shown = PumpUntil([&] { return SVideoShare() > 0.85; }, 5000);
    // Frames of the old input may still be on show when the sheet closes, so the share is polled
    // until it passes 0.85 or the limit runs out. The message gives both shares for a failed run.
    EXPECT_TRUE(shown) << "before " << shareBefore << ", after " << SVideoShare();
    EXPECT_LT(shareBefore, 0.6) << "the tuner's picture is not the S-Video squares";
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

TEST_F(SettingsThroughDialogTest, PalBWithA25FpsTemplateShowsOnlyItsClassAndTheNextCaptureTakesItsRate)
{
    {
        // A store of its own writes the templates and is gone before the dialog opens, so the
        // dialog's store has to find them in the folder.
        CCapTemplate store(templateFolder.c_str());
        ASSERT_TRUE(store.Load());
        // Class 2 at 333667 units of 100 ns a frame is 10000000 / 333667, about 29.97 frames a
        // second. This is the template that must not be listed.
        AddCardTemplate(store, u"Card NTSC", 2, 320, 240, 333667);
        // Class 3 at 400000 units is exactly 25 frames a second, and 352 x 288 sets it apart from
        // the other template by size as well.
        AddCardTemplate(store, u"Card PAL 25", 3, 352, 288, 400000);
    }
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    CCapTemplate* store = dialog->GetCapTemplate();
    ASSERT_NE(store, nullptr);

    std::vector<DWORD> classesListed;
    std::vector<std::u16string> namesListed;
    // Starts at 0 so that a step that never ran cannot pass for class 3.
    DWORD storeClass = 0;
    RunModal({{[] { return DialogTitled(kSheetCaption) && CurrentPage(DialogTitled(kSheetCaption)); },
               [&] {
                   HWND sheet = DialogTitled(kSheetCaption);
                   HWND page = CurrentPage(sheet);
                   const int pal = RowOfData(::GetDlgItem(page, Page::IDC_STANDARD), AnalogVideo_PAL_B);
                   ASSERT_GE(pal, 0);
                   Pick(page, Page::IDC_STANDARD, pal);
                   // Taken straight after the pick, before the page changes: the new standard has
                   // to reach the store at once, because the template page lists by the store's
                   // class.
                   storeClass = store->GetVideoStandard();
                   // To the video template page.
                   ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
               }},
              {[] {
                   // The second step waits until the current page really holds the template list.
                   // Without this it could still be looking at the device page.
                   HWND sheet = DialogTitled(kSheetCaption);
                   HWND page = sheet ? CurrentPage(sheet) : nullptr;
                   return page && ::GetDlgItem(page, CVideoTemplatePage::IDC_TEMPLATES);
               },
               [&] {
                   HWND sheet = DialogTitled(kSheetCaption);
                   HWND page = CurrentPage(sheet);
                   HWND list = ::GetDlgItem(page, CVideoTemplatePage::IDC_TEMPLATES);
                   const int count = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
                   int chosen = -1;
                   for (int row = 0; row < count; ++row) {
                       auto* entry = reinterpret_cast<CCapTemplateEntry*>(
                           ::SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(row), 0));
                       // A row without an entry behind it is no template, and reading its fields
                       // would go through a null pointer.
                       if (!entry)
                           continue;
                       classesListed.push_back(entry->m_nMediaKind);
                       // The name is copied, so it can still be compared once the sheet is closed.
                       namesListed.emplace_back(entry->m_szDisplayName);
                       if (namesListed.back() == u"Card PAL 25")
                           chosen = row;
                   }
                   if (chosen >= 0)
                       Pick(page, CVideoTemplatePage::IDC_TEMPLATES, chosen, CBN_SELCHANGE);
                   ::SendMessageA(sheet, WM_COMMAND, IDOK, 0);
               }}},
             [&] { Press(dialog, CQOR::IDC_SETTINGS); });

    EXPECT_EQ(storeClass, 3u) << "PAL_B gives the template list class 3";
    EXPECT_EQ(capture_testing::SimulatedCardState().standard, AnalogVideo_PAL_B);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(classesListed.empty());
    for (DWORD listed : classesListed)
        EXPECT_EQ(listed, 3u) << "only class-3 templates are listed";
    EXPECT_NE(std::find(namesListed.begin(), namesListed.end(), u"Card PAL 25"), namesListed.end());
    EXPECT_EQ(std::find(namesListed.begin(), namesListed.end(), u"Card NTSC"), namesListed.end());
    ASSERT_NE(store->GetCurrentVideo(), nullptr);
    // The template picked in the sheet has to be the store's current one after OK, since the
    // capture below takes its format from there.
    EXPECT_EQ(std::u16string(store->GetCurrentVideo()->m_szDisplayName), u"Card PAL 25");

    const std::string path = CaptureWith(dialog, CQOR::IDC_CAPTURE_VIDEO, 2500);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened) << path;
    ASSERT_NE(file.Video(), nullptr);
    // 10000000 / 400000 = 25, read back from the written file and not from the dialog's own
    // settings.
    EXPECT_NEAR(file.Video()->frameRate, 25.0, 0.01);
    EXPECT_EQ(file.Video()->width, 352) << "the template's size, not the card's PAL default";
    EXPECT_EQ(file.Video()->height, 288);
    // A loose lower bound: at 25 frames a second eleven frames are less than half a second of
    // video, so a slow start does not fail the test.
    EXPECT_GT(file.Video()->decoded, 10);
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

} // namespace
} // namespace capture_dialog_test
