// The capture settings sheet opened by the capture dialog's settings
// command over the simulated card and its own source controller: the
// S-Video input routed through the card's crossbar and seen in the live
// picture, and PAL_B with a 25 fps template of its class giving the next
// capture its rate; templates made in the sheet's wizard and dialog and
// the captures of the dialog's buttons that follow them; the device page's
// tuner, driver dialogs, property pages, audio device and camcorder worked
// with the mouse and the keyboard, and the sheet closed with OK or Escape.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Com/Com.h"
#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Win32/CapLib/Core/AudioTemplateDlg.h"
#include "Win32/CapLib/Core/AudioTemplatePage.h"
#include "Win32/CapLib/Core/AviTemplatePage.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/CapturePropertyPagesDlg.h"
#include "Win32/CapLib/Core/CaptureSettingsSheet.h"
#include "Win32/CapLib/Core/CompressionDlg.h"
#include "Win32/CapLib/Core/MpegTemplatePage.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORSourceCtrl.h"
#include "Win32/CapLib/Core/TemplateNamePage.h"
#include "Win32/CapLib/Core/TemplatePageSupport.h"
#include "Win32/CapLib/Core/VideoTemplatePage.h"
#include "Win32/CapLib/Mode/tests/CaptureDialogTestSupport.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace capture_dialog_test {
namespace {

using CQOR = CQORCaptureModeDlg;
using Page = CCaptureDevicePage;

// The steps find the sheet by this title through DialogTitled, so it must match the sheet's
// caption exactly. With any other text the waits for the sheet are not met.
constexpr char kSheetCaption[] = "Capture Settings";
// The device name that AddCardTemplate enters its templates under. It has to be the card's own
// name, because a video template entry is made for a named device and a standard class.
constexpr WCHAR kCard[] = u"Kestrelon Simulated Capture Card";

// A YUY2 video template of the card's at `width` x `height` and `interval`
// (100 ns a frame), of the standard class `standardClass`.
void AddCardTemplate(CCapTemplate& store, const WCHAR* name, DWORD standardClass, LONG width, LONG height,
                     REFERENCE_TIME interval)
{
    // Settings and entry are built separately and handed to the store as a pair; nothing here
    // frees either pointer. The ASSERT leaves only this helper when the store refuses them, so a
    // caller goes on and fails later at its own checks.
    CCapAviSettings* settings = CardFormat(width, height, interval);
    auto* entry = new CCapTemplateEntry;
    entry->InitVideoEntry(kCard, standardClass);
    entry->SetDisplayName(name);
    ASSERT_TRUE(store.SetVideoTemplate(entry, settings));
}

// The row of a drop-down list whose item data is `data`, -1 without one.
int RowOfData(HWND list, LPARAM data)
{
    // A count of 0, or the -1 of CB_ERR, skips the loop and gives -1, so callers can test for a
    // row below 0. With equal item data in two rows the first one wins.
    const int count = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        if (::SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(row), 0) == data)
            return row;
    return -1;
}

// A user's pick in a drop-down list: the row, then the list's notice.
void Pick(HWND page, int id, int row, WORD notice = CBN_SELENDOK)
{
    // CB_SETCURSEL changes the choice without telling the parent, so the WM_COMMAND a real pick
    // would cause is sent by hand. Both go through SendMessage, so the page has handled the pick
    // when this returns and its effects can be read on the next line. The device page's lists are
    // picked with the default CBN_SELENDOK, the template pages and dialogs with CBN_SELCHANGE.
    HWND list = ::GetDlgItem(page, id);
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, notice), reinterpret_cast<LPARAM>(list));
}

// Asks the sheet anew at each call, since the current page changes with the tabs and a handle kept
// from an earlier step could belong to another page. The result is null while there is no current
// page, which the steps read as "not yet".
HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// The base of the fixtures here: it passes the device names and card options on to
// CaptureDialogTest and adds the measurement of the S-Video picture. The derived fixtures differ
// in the strings they pass up.
class SettingsThroughDialogTest : public CaptureDialogTest {
public:
    // The simulated devices the test lists (the card and the audio input
    // unless it names others), with the options of the card.
    explicit SettingsThroughDialogTest(const char* names = "dv=", const char* options = "")
        : CaptureDialogTest(names, options)
    {
    }

protected:
    // The share of the live picture's samples that are one of the card's
    // two S-Video squares (light and dark), as the preview window shows it;
    // -1 when it cannot be read.
    double SVideoShare()
    {
        // Copies the preview's pixels and compares a grid of samples inside the video rectangle
        // with the two reference colours. The result is matches divided by samples, from 0 to 1.
        // The -1 of an unreadable picture is below any share, so a wait for a high share simply
        // goes on.
        std::vector<DWORD> pixels;
        LONG width = 0, height = 0;
        CRect video;
        if (!PreviewPicture(&pixels, &width, &height, &video))
            return -1;
        // The squares' colours: Y 200 and 50 with their chroma, in RGB.
        const int light[3] = {255, 199, 157};
        // Both references are RGB in the order red, green, blue, the order in which the samples
        // are unpacked below.
        const int dark[3] = {0, 50, 104};
        // A step of 3 both ways is enough for a share, and a margin of 2 pixels keeps the
        // rectangle's edge out of it. With a video rectangle 240 rows high that starts at row 0,
        // the rows read are 60, 63 and so on up to 237.
        int near = 0, count = 0;
        // Below the frame number's band at the top.
        for (LONG y = video.top + video.Height() / 4; y < video.bottom - 2 && y < height; y += 3)
            for (LONG x = video.left + 2; x < video.right - 2 && x < width; x += 3) {
                // The picture is one row after another, width pixels to a row, with red in bits 16
                // to 23, green in 8 to 15 and blue in 0 to 7. The loop conditions keep x and y
                // below the picture's width and height, so a video rectangle reaching past its
                // right or bottom edge does not index beyond the pixels.
                const DWORD p = pixels[static_cast<size_t>(y * width + x)];
                const int rgb[3] = {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                                    static_cast<int>(p & 255)};
                // The distance to a reference is the sum of the three channel differences. A
                // sample of 240, 190, 150 is 15 + 9 + 7 = 31 from the light square and counts;
                // pure black is 0 + 50 + 104 = 154 from the dark one and does not.
                int toLight = 0, toDark = 0;
                for (int c = 0; c < 3; ++c) {
                    toLight += std::abs(rgb[c] - light[c]);
                    toDark += std::abs(rgb[c] - dark[c]);
                }
                // The references lie 255 + 149 + 53 = 457 apart, so no sample is within 90 of
                // both. The limit leaves room for small colour changes between the card and the
                // window.
                near += toLight < 90 || toDark < 90 ? 1 : 0;
                ++count;
            }
        // A rectangle too small to hold a sample gives -1 instead of a division by zero.
        return count ? static_cast<double>(near) / count : -1;
    }
};

// Picks S-Video on the device page and checks it at three places: in the card's state while the
// sheet is open, in the same state after OK, and in the pixels of the live preview.
TEST_F(SettingsThroughDialogTest, SVideoOnTheDevicePageRoutesTheCardsCrossbarAndThePreviewShowsIt)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetCapture(), nullptr);
    // The card's own controller over its crossbar, not a stand-in.
    ASSERT_NE(dynamic_cast<QORDShowSourceCtrl*>(dialog->GetCapture()->GetSourceController()), nullptr);
    // Messages are pumped for a while before the first measurement, so that the share taken below
    // comes from a preview that has had time to run.
    PumpFor(500);
    // The starting input must be another one than S-Video, or the routing checks would hold
    // without the pick having done anything.
    const LONG before = capture_testing::SimulatedCardState().input;
    ASSERT_NE(before, PhysConn_Video_SVideo);
    const double shareBefore = SVideoShare();

    // Filled inside the step and checked after RunModal, because the list they are read from goes
    // away with the sheet.
    std::vector<std::string> inputs;
    LONG routedInSheet = -1;
    // The steps are given before the button is pressed, since the press opens a modal sheet and
    // does not come back until it is closed. A step is a condition to wait for and an action to
    // run once it holds; the last step therefore has to close the sheet.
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
                   // The row is found by the connector type in its item data and not by its text
                   // or place, so the order of the inputs does not matter here.
                   const int svideo = RowOfData(list, PhysConn_Video_SVideo);
                   // Without an S-Video row nothing is picked, yet the sheet is still closed with
                   // OK, so the test ends and fails at the checks below and not inside the modal
                   // loop.
                   if (svideo >= 0)
                       Pick(page, Page::IDC_INPUT, svideo);
                   // Read before OK is sent. This is what shows that the pick itself routes the
                   // crossbar, and not the closing of the sheet.
                   routedInSheet = capture_testing::SimulatedCardState().input;
                   ::SendMessageA(sheet, WM_COMMAND, IDOK, 0);
               }}},
             [&] { Press(dialog, CQOR::IDC_SETTINGS); });

    // The crossbar's inputs by their connector names, its video inputs first.
    ASSERT_GE(inputs.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(inputs.begin(), inputs.begin() + 3),
              (std::vector<std::string>{"TV Tuner", "Composite", "S-Video"}));
    EXPECT_EQ(routedInSheet, PhysConn_Video_SVideo) << "the crossbar routed while the sheet is open";
    EXPECT_EQ(capture_testing::SimulatedCardState().input, PhysConn_Video_SVideo);
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview) << "the preview runs after the sheet";
    // The live picture shows the S-Video input's squares.
    bool shown = PumpUntil([&] { return SVideoShare() > 0.85; }, 5000);
    EXPECT_TRUE(shown) << "before " << shareBefore << ", after " << SVideoShare();
    // The limits 0.6 before and 0.85 after leave a gap between them, so a picture that matches the
    // squares to some middle degree cannot meet both checks.
    EXPECT_LT(shareBefore, 0.6) << "the tuner's picture is not the S-Video squares";
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

// Puts one template of each of two classes in the folder, sets PAL_B on the device page, and reads
// the video page's list to see which of them it offers. The PAL template is then chosen there, and
// a capture shows that its size and rate reach the file.
TEST_F(SettingsThroughDialogTest, PalBWithA25FpsTemplateShowsOnlyItsClassAndTheNextCaptureTakesItsRate)
{
    {
        // The block ends this store before the dialog opens, so the dialog's own store starts from
        // what the template folder holds and two stores are not at work on it together.
        CCapTemplate store(templateFolder.c_str());
        ASSERT_TRUE(store.Load());
        // At 100 ns a unit, 10,000,000 / 333,667 is about 29.97 frames a second. This entry is the
        // one the class filter has to leave out.
        AddCardTemplate(store, u"Card NTSC", 2, 320, 240, 333667);
        // 10,000,000 / 400,000 is 25 frames a second, the rate the captured file is checked for at
        // the end.
        AddCardTemplate(store, u"Card PAL 25", 3, 352, 288, 400000);
    }
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    CCapTemplate* store = dialog->GetCapTemplate();
    ASSERT_NE(store, nullptr);

    std::vector<DWORD> classesListed;
    std::vector<std::u16string> namesListed;
    DWORD storeClass = 0;
    RunModal({{[] { return DialogTitled(kSheetCaption) && CurrentPage(DialogTitled(kSheetCaption)); },
               [&] {
                   HWND sheet = DialogTitled(kSheetCaption);
                   HWND page = CurrentPage(sheet);
                   const int pal = RowOfData(::GetDlgItem(page, Page::IDC_STANDARD), AnalogVideo_PAL_B);
                   ASSERT_GE(pal, 0);
                   Pick(page, Page::IDC_STANDARD, pal);
                   // Read straight after the pick, with the sheet still open: the store takes the
                   // class as the standard is chosen, before the template page is shown and fills
                   // its list.
                   storeClass = store->GetVideoStandard();
                   // To the video template page.
                   ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
               }},
              {[] {
                   // Waits for a page that holds the template list. The sheet is already open
                   // here, so its caption alone would not tell the video page from the device
                   // page.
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
                       // A row's item data is a pointer to its template entry. Rows without one
                       // are passed over, so they count neither as a listed class nor as a name.
                       auto* entry = reinterpret_cast<CCapTemplateEntry*>(
                           ::SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(row), 0));
                       if (!entry)
                           continue;
                       classesListed.push_back(entry->m_nMediaKind);
                       // The name is copied into a string, so the checks after the sheet do not
                       // depend on the entry still being there.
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
    EXPECT_EQ(std::u16string(store->GetCurrentVideo()->m_szDisplayName), u"Card PAL 25");

    const std::string path = CaptureWith(dialog, CQOR::IDC_CAPTURE_VIDEO, 2500);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened) << path;
    ASSERT_NE(file.Video(), nullptr);
    EXPECT_NEAR(file.Video()->frameRate, 25.0, 0.01);
    EXPECT_EQ(file.Video()->width, 352) << "the template's size, not the card's PAL default";
    EXPECT_EQ(file.Video()->height, 288);
    // A low floor instead of an exact count: it shows that the file holds frames that decode,
    // without tying the test to how many fit into the capture.
    EXPECT_GT(file.Video()->decoded, 10);
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

// The row of a drop-down list showing `text`, -1 without one.
int RowOfText(HWND list, const char* text)
{
    // A start of -1 searches from the first row. The match is on the whole text without regard to
    // case, so "15.00" does not find a longer entry that begins with it; no match is CB_ERR, which
    // is -1.
    return static_cast<int>(
        ::SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
}

std::string TextOf(HWND window)
{
    // A null window gives an empty text, so a wait may call this before the window exists. Texts
    // longer than 255 characters come back cut.
    char text[256] = {};
    if (window)
        ::GetWindowTextA(window, text, sizeof text);
    return text;
}

// The text of a drop-down list's chosen row.
std::string ChosenText(HWND page, int id)
{
    // With nothing chosen CB_GETCURSEL gives -1 and the result is an empty text, which also keeps
    // -1 from being used as a row.
    HWND list = ::GetDlgItem(page, id);
    const LRESULT row = ::SendMessageA(list, CB_GETCURSEL, 0, 0);
    char text[256] = {};
    if (row >= 0)
        ::SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    return text;
}

// The active dialog when it holds item `id`.
HWND ActiveDialogWith(int id)
{
    // Tells a dialog by an item it holds, so no caption is needed. Null means "not yet", which
    // lets the same call serve as a step's condition and then give the window to its action.
    HWND active = panel_test::ActiveDialog();
    return active && ::GetDlgItem(active, id) ? active : nullptr;
}

// The current page of the active sheet or wizard when it holds item `id`.
HWND ActivePageWith(int id)
{
    // Only the active dialog is asked. While a wizard or another dialog is the active one, a page
    // of the sheet under it is not found, and that is what makes the steps wait for the return to
    // the sheet.
    HWND active = panel_test::ActiveDialog();
    HWND page = active ? CurrentPage(active) : nullptr;
    return page && ::GetDlgItem(page, id) ? page : nullptr;
}

// A text of the language module.
std::string Loaded(UINT id)
{
    // The switch is a local object, so it has to stand before LoadString and is undone when the
    // function returns.
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.LoadString(id);
    return std::string(text);
}

// A box in the third, greyed state counts as not checked.
bool Checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
// IsWindowVisible also looks at the parents, so a control on a page that is itself hidden counts
// as not shown, whatever its own style says.
bool Shown(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }

using Step = CaptureDialogTest::Step;

// Steps that click into edit `id` of the window `find` gives, type `text`
// once the edit has the focus, and wait until it shows it.
std::vector<Step> TypeInto(const std::function<HWND()>& find, int id, const std::string& text)
{
    // The window is looked up at each call and not when the steps are made, because the dialog
    // does not exist yet at that time. The lambdas hold copies of the finder, the id and the text,
    // since they run after TypeInto has returned.
    auto edit = [find, id] {
        HWND window = find();
        return window ? ::GetDlgItem(window, id) : nullptr;
    };
    // Injected keys go to the window with the focus, so typing has to wait until the click has
    // moved it to the edit. The last step does nothing but hold back the steps after it until the
    // edit shows exactly the text; other text left in the edit would keep it waiting.
    return {{[edit] { return edit() != nullptr; }, [edit] { CaptureDialogTest::ClickOn(edit()); }},
            {[edit] { return edit() && ::GetFocus() == edit(); }, [text] { win::user::InjectText(text); }},
            {[edit, text] { return edit() && TextOf(edit()) == text; }, [] {}}};
}

// A template made in the settings sheet: the device page's set-up before
// it, the template page's tab and list, the steps of the wizard or dialog
// that New opens, and what the capture button after it records.
struct MadeTemplateCase {
    // Put on the trace of a failure, since the cases run through the same checks.
    const char* what;
    // May be null. It runs on the device page before the tab is changed, so a choice made here is
    // in force when the template page opens.
    std::function<void(HWND devicePage)> setUp;
    // The sheet's tab as ClickTab takes it: 1 is the video template page and 2 the audio one.
    int tab;
    // The template list's item id. It also serves to recognise the template page, both before New
    // is clicked and after the return from the wizard or dialog.
    int list;
    const char* name;
    // These begin after the click on New and must end with the wizard or dialog closed, because
    // the step that follows them waits for the sheet's own page.
    std::vector<Step> steps;
    // What the store holds as the current template's settings.
    std::function<void(CCapTemplate& store)> stored;
    int button;
    const char* format; // null: not checked
    const char* videoCodec;
    // Also decides whether the store's current video or current audio entry is compared with the
    // name.
    int width; // 0: no video
    int height;
    double frameRate;
    const char* audioCodec; // null: not checked
    int sampleRate;         // 0: no sound
    int channels;           // 0: not checked
};

// The card with a preview pin of its own: the compression dialog tries the
// compressors on the capture pin, which a card without one has in use for
// the preview.
class TemplatesThroughDialogTest : public SettingsThroughDialogTest {
public:
    TemplatesThroughDialogTest() : SettingsThroughDialogTest("dv=", "preview") {}
};

// Makes a template through the sheet for each case, chooses it in the page's list, closes with OK,
// and then compares both the store's settings and a captured file with the values of the case.
TEST_F(TemplatesThroughDialogTest, TemplatesMadeInTheSheetAreChosenAndTheCaptureButtonsFollowThem)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    CCapTemplate* store = dialog->GetCapTemplate();
    ASSERT_NE(store, nullptr);

    const auto namePage = [] { return ActivePageWith(CTemplateNamePage::IDC_NAME); };
    // Next belongs to the wizard's frame and not to its page, so the click goes to the active
    // dialog, once the name page shows that this is the wizard.
    const auto next = [namePage] {
        return Step{[namePage] { return namePage() != nullptr; },
                    [] { ClickItem(panel_test::ActiveDialog(), ID_WIZNEXT); }};
    };
    // TypeInto returns a whole vector of steps, which cannot be spliced into a braced list; this
    // puts such parts in order behind one another. The first part is taken by value, so it can
    // grow without touching the caller's.
    const auto join = [](std::vector<Step> first, const std::vector<Step>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };

    // The cases share one dialog and one store and run in this order, and nothing between them
    // takes back a template or a standard. The PAL_B case therefore comes after the one that
    // expects 320 x 240 from the card as it starts.
    const MadeTemplateCase cases[] = {
        {"an AVI template with Motion-JPEG at a quality of 60 and 15 fps", nullptr, 1, CVideoTemplatePage::IDC_TEMPLATES,
         "Card Motion-JPEG",
         join(join(TypeInto(namePage, CTemplateNamePage::IDC_NAME, "Card Motion-JPEG"), {next()}),
              {{[] { return ActivePageWith(CAviTemplatePage::IDC_RATE) != nullptr; },
                [] {
                    HWND page = ActivePageWith(CAviTemplatePage::IDC_RATE);
                    // The list shows its rates with two decimals, so the row is looked up as that
                    // text.
                    const int row = RowOfText(::GetDlgItem(page, CAviTemplatePage::IDC_RATE), "15.00");
                    EXPECT_GE(row, 0);
                    Pick(page, CAviTemplatePage::IDC_RATE, row, CBN_SELCHANGE);
                    ClickItem(page, CAviTemplatePage::IDC_COMPRESSION);
                }},
               {[] { return ActiveDialogWith(CCompressionDlg::IDC_COMPRESSORS) != nullptr; },
                [] {
                    HWND compression = ActiveDialogWith(CCompressionDlg::IDC_COMPRESSORS);
                    const int row = RowOfText(::GetDlgItem(compression, CCompressionDlg::IDC_COMPRESSORS), "Motion JPEG");
                    EXPECT_GE(row, 0);
                    Pick(compression, CCompressionDlg::IDC_COMPRESSORS, row, CBN_SELCHANGE);
                    ::SendMessageA(compression, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 60),
                                   reinterpret_cast<LPARAM>(::GetDlgItem(compression, CCompressionDlg::IDC_QUALITY)));
                    ClickItem(compression, IDOK);
                }},
               {[] {
                    // Finish has to wait until the wizard is active again and its page shows the
                    // compressor's name. Clicked earlier, it could end the wizard before the
                    // choice from the compression dialog has arrived.
                    HWND page = ActivePageWith(CAviTemplatePage::IDC_COMPRESSOR);
                    return page && TextOf(::GetDlgItem(page, CAviTemplatePage::IDC_COMPRESSOR)) == "Motion JPEG";
                },
                [] { ClickItem(panel_test::ActiveDialog(), ID_WIZFINISH); }}}),
         [](CCapTemplate& store) {
             const CCapVideoSettings* video = store.GetVideoSettings();
             // The cast below is valid only for settings of the AVI kind, so this check has to
             // come first and end the function when it fails.
             ASSERT_TRUE(video && video->IsAviKind());
             const auto* avi = static_cast<const CCapAviSettings*>(video);
             EXPECT_TRUE(avi->UsesCompressor());
             EXPECT_EQ(com::WideToUtf8(avi->GetCompressorName()), "Motion JPEG");
             // The slider position 60 sent to the compression dialog is held as a fraction: 60 /
             // 100 = 0.60.
             EXPECT_NEAR(avi->GetQuality(), 0.60, 1e-9);
             EXPECT_NEAR(avi->GetFrameRate(), 15.0, 0.01);
         },
         CQOR::IDC_CAPTURE_VIDEO, "avi", "mjpeg", 320, 240, 15.0, nullptr, 0, 0},
        {"a Video CD template for the card set to PAL_B",
         [](HWND page) {
             // The standard is set before New is clicked, so the template is made for the class
             // that PAL_B gives the list, and its picture is expected at 352 x 288 and 25 fps.
             const int pal = RowOfData(::GetDlgItem(page, Page::IDC_STANDARD), AnalogVideo_PAL_B);
             EXPECT_GE(pal, 0);
             Pick(page, Page::IDC_STANDARD, pal);
         },
         1, CVideoTemplatePage::IDC_TEMPLATES, "Video CD PAL",
         join(join({{[namePage] { return namePage() != nullptr; },
                     [namePage] { Pick(namePage(), CTemplateNamePage::IDC_KIND, 1, CBN_SELCHANGE); }}},
                   TypeInto(namePage, CTemplateNamePage::IDC_NAME, "Video CD PAL")),
              {next(),
               {[] { return ActivePageWith(CMpegTemplatePage::IDC_STREAM_TYPE) != nullptr; },
                [] {
                    HWND page = ActivePageWith(CMpegTemplatePage::IDC_STREAM_TYPE);
                    const int row = RowOfText(::GetDlgItem(page, CMpegTemplatePage::IDC_STREAM_TYPE), "Video CD");
                    EXPECT_GE(row, 0);
                    Pick(page, CMpegTemplatePage::IDC_STREAM_TYPE, row, CBN_SELCHANGE);
                    ClickItem(panel_test::ActiveDialog(), ID_WIZFINISH);
                }}}),
         [](CCapTemplate& store) {
             EXPECT_EQ(store.GetVideoStandard(), 3u) << "PAL_B gives the list class 3";
             CCapVideoSettings* video = store.GetVideoSettings();
             // The second kind in the name page's list gives settings that are not of the AVI
             // kind; that is the condition for the cast to the MPEG settings.
             ASSERT_TRUE(video && !video->IsAviKind());
             auto* mpeg = static_cast<CCapMpegSettings*>(video);
             EXPECT_EQ(mpeg->GetStreamType(), 2);
             EXPECT_EQ(mpeg->GetWord9(), 1);
             EXPECT_EQ(mpeg->GetParams()->GetWord(8), 8);
             EXPECT_EQ(mpeg->GetBitRate(), 1149952);
         },
         // The encoder's system stream takes the sound of the audio input
         // whichever button starts it.
         CQOR::IDC_CAPTURE_VIDEO, nullptr, "mpeg1video", 352, 288, 25.0, nullptr, 44100, 0},
        {"an audio template of 22050 Hz 8-bit mono", nullptr, 2, CAudioTemplatePage::IDC_TEMPLATES, "Radio",
         join(TypeInto([] { return ActiveDialogWith(CAudioTemplateDlg::IDC_BITS); }, CAudioTemplateDlg::IDC_NAME,
                       "Radio"),
              {{[] { return ActiveDialogWith(CAudioTemplateDlg::IDC_BITS) != nullptr; },
                [] {
                    // A single dialog and no wizard, so OK ends it. The rows are picked by place:
                    // row 1 of the rates is checked as 22050 Hz, row 0 of the bits as 8 and row 0
                    // of the channels as mono.
                    HWND audio = ActiveDialogWith(CAudioTemplateDlg::IDC_BITS);
                    Pick(audio, CAudioTemplateDlg::IDC_RATE, 1, CBN_SELCHANGE);
                    Pick(audio, CAudioTemplateDlg::IDC_BITS, 0, CBN_SELCHANGE);
                    Pick(audio, CAudioTemplateDlg::IDC_CHANNELS, 0, CBN_SELCHANGE);
                    ClickItem(audio, IDOK);
                }}}),
         [](CCapTemplate& store) {
             ASSERT_NE(store.GetAudioSettings(), nullptr);
             const WAVEFORMATEX* wave = store.GetAudioSettings()->GetWaveFormat();
             ASSERT_NE(wave, nullptr);
             EXPECT_EQ(wave->nSamplesPerSec, 22050u);
             EXPECT_EQ(wave->wBitsPerSample, 8);
             EXPECT_EQ(wave->nChannels, 1);
             // Channels times bytes a sample: 1 x 8 / 8 = 1.
             EXPECT_EQ(wave->nBlockAlign, 1);
         },
         CQOR::IDC_CAPTURE_AUDIO, "wav", nullptr, 0, 0, 0, "pcm_u8", 22050, 1},
    };

    for (const MadeTemplateCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string chosen;
        // The same frame of steps is put around each case: device page and tab, New, the case's
        // own steps, then the choice and OK. The lambdas refer to the case and to the chosen text,
        // which outlive RunModal within this pass of the loop.
        std::vector<Step> steps = {
            {[] { return DialogTitled(kSheetCaption) && ActivePageWith(Page::IDC_STANDARD); },
             [&c] {
                 HWND sheet = DialogTitled(kSheetCaption);
                 if (c.setUp)
                     c.setUp(CurrentPage(sheet));
                 // The tab comes after the set-up, as that works on the device page, which is
                 // current when the sheet opens.
                 ClickTab(sheet, c.tab);
             }},
            {[&c] { return DialogTitled(kSheetCaption) && ActivePageWith(c.list); },
             [&c] { ClickItem(ActivePageWith(c.list), kTemplateNewButton); }},
        };
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        // Back in the sheet: the new template chosen in its list, then OK.
        steps.push_back({[&c] { return DialogTitled(kSheetCaption) && ActivePageWith(c.list); },
                         [&c, &chosen] {
                             HWND page = ActivePageWith(c.list);
                             const int row = RowOfText(::GetDlgItem(page, c.list), c.name);
                             // A template missing from the list is not picked, but the sheet still
                             // closes; the comparison of the chosen text with the name then
                             // reports it.
                             if (row >= 0)
                                 Pick(page, c.list, row, CBN_SELCHANGE);
                             // Read before OK, since the list is gone once the sheet has closed.
                             chosen = ChosenText(page, c.list);
                             ClickItem(DialogTitled(kSheetCaption), IDOK);
                         }});
        RunModal(std::move(steps), [&] { Press(dialog, CQOR::IDC_SETTINGS); });
        EXPECT_EQ(chosen, c.name);
        const CCapTemplateEntry* current = c.width ? store->GetCurrentVideo() : store->GetCurrentAudio();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(com::WideToUtf8(current->m_szDisplayName), c.name);
        c.stored(*store);

        const std::string path = CaptureWith(dialog, c.button, 2500);
        const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
        ASSERT_TRUE(file.opened) << path;
        if (c.format) {
            EXPECT_EQ(file.format, c.format);
        }
        // Compares presence both ways: a stream that is missing fails, and so does one the case
        // does not expect. The sound-only case has a width of 0, so a picture in its file would be
        // an error.
        ASSERT_EQ(file.Video() != nullptr, c.width != 0) << path;
        ASSERT_EQ(file.Audio() != nullptr, c.sampleRate != 0) << path;
        if (const media_fixtures::ProbedStream* video = file.Video()) {
            EXPECT_EQ(video->codec, c.videoCodec);
            EXPECT_EQ(video->width, c.width);
            EXPECT_EQ(video->height, c.height);
            EXPECT_NEAR(video->frameRate, c.frameRate, 0.01);
            EXPECT_GT(video->decoded, 10);
        }
        if (const media_fixtures::ProbedStream* audio = file.Audio()) {
            if (c.audioCodec) {
                EXPECT_EQ(audio->codec, c.audioCodec);
            }
            EXPECT_EQ(audio->sampleRate, c.sampleRate);
            if (c.channels) {
                EXPECT_EQ(audio->channels, c.channels);
            }
        }
    }
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

// The card, the audio input and the DV camcorder.
class SettingsWithCamcorderTest : public SettingsThroughDialogTest {
public:
    SettingsWithCamcorderTest() : SettingsThroughDialogTest("") {}
};

// A text on the clipboard, as a user copies it from elsewhere: the channel
// edit takes only digits typed, but any text pasted.
void PutTextOnClipboard(const std::string& text)
{
    // The clipboard takes a movable global block, and CF_TEXT ends at a null character, hence the
    // one byte more than the text's length.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

// Works the device page twice. The first pass changes channel, devices, DV type and CD switches
// and leaves with Escape; the second shows what was kept and leaves with OK. Between them they
// tell settings stored at the click from those stored with the page.
TEST_F(SettingsWithCamcorderTest, TheDevicePageTunesPicksTheSoundAndTheCamcorderAndOnlyOkStoresThePage)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    QORCapture* capture = dialog->GetCapture();
    ASSERT_NE(capture, nullptr);
    const std::string config = static_cast<LPCSTR>(capture->GetConfigKey());
    DWORD flag = 0;
    // The flag must be absent at the start, or finding it as 0 later would not show that opening
    // the page writes it.
    ASSERT_FALSE(ReadRegistryDword(HKEY_CURRENT_USER, config.c_str(), "AudioDeviceFlag", &flag));
    // Has to be written before the sheet opens: the DV type radios are expected to show because of
    // it.
    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, config.c_str(), "DVShow", 1));
    ASSERT_FALSE(capture->GetSettings().m_bCDControl);
    ASSERT_FALSE(capture->GetSettings().m_bCDAutoStart);
    const auto readFlag = [&] {
        // Starts from a value other than 0, so that a read which finds nothing and leaves the
        // variable alone is not taken for a stored 0.
        DWORD value = 0xDEADBEEF;
        ReadRegistryDword(HKEY_CURRENT_USER, config.c_str(), "AudioDeviceFlag", &value);
        return value;
    };
    const auto devicePage = [] { return DialogTitled(kSheetCaption) ? ActivePageWith(Page::IDC_CHANNEL) : nullptr; };

    DWORD flagAtOpen = 0;
    std::string audioAtOpen;
    // -1 is not a state that is expected later, so a step that never ran cannot pass for one that
    // did.
    int audioStateAtOpen = -1;
    const LONG channelAtOpen = capture_testing::SimulatedCardState().channel;
    LONG channelAfterSpin = -1;
    LONG channelAfterPaste = -1;
    std::string pasted;
    bool capturePagesEnabled = false;
    std::string camcorderSound;
    bool radiosShown = false;
    bool typeOneChecked = false;
    bool typeTwoChecked = false;
    DWORD flagAfterPick = 0;
    int videoStateAfterPick = -1;
    std::string videoAfterPick;
    bool cdControlAtOnce = false;
    RunModal(
        {{[devicePage] { return devicePage() != nullptr; },
          [&] {
              HWND page = devicePage();
              flagAtOpen = readFlag();
              audioAtOpen = ChosenText(page, Page::IDC_AUDIO_DEVICE);
              audioStateAtOpen = dialog->GetAudioState();
              // The spin's upper arrow.
              RECT spin{};
              ::GetWindowRect(::GetDlgItem(page, Page::IDC_CHANNEL_SPIN), &spin);
              // A quarter of the height down is the middle of the upper arrow. For a spin from 100
              // to 120 that is 105, while the lower arrow begins at 110. The points are screen
              // coordinates, as GetWindowRect gives them.
              ClickAt(POINT{(spin.left + spin.right) / 2, spin.top + (spin.bottom - spin.top) / 4});
          }},
         {[&] { return capture_testing::SimulatedCardState().channel != channelAtOpen; },
          [&] {
              // The step before waits for the card's channel to change instead of for a fixed
              // time, so this reads the result of the click.
              channelAfterSpin = capture_testing::SimulatedCardState().channel;
              PutTextOnClipboard("12a5");
              ClickItem(devicePage(), Page::IDC_CHANNEL);
          }},
         {[devicePage] { return devicePage() && ::GetFocus() == ::GetDlgItem(devicePage(), Page::IDC_CHANNEL); },
          [] {
              // Selecting everything first makes the paste replace the channel number already in
              // the edit; otherwise the text would be inserted next to it.
              PressWithControl('A');
              PressWithControl('V');
          }},
         {[devicePage] { return devicePage() && TextOf(::GetDlgItem(devicePage(), Page::IDC_CHANNEL)) == "12a5"; },
          [&] {
              pasted = TextOf(::GetDlgItem(devicePage(), Page::IDC_CHANNEL));
              // The card is read while the sheet is still open, so it is the edit's change that
              // tunes and not OK. From "12a5" the digits up to the letter count, which gives
              // channel 12.
              channelAfterPaste = capture_testing::SimulatedCardState().channel;
              ClickItem(devicePage(), Page::IDC_PROPERTY_PAGES);
          }},
         {[] { return ActiveDialogWith(CCapturePropertyPagesDlg::kButtons[0].id) != nullptr; },
          [&] {
              HWND pages = ActiveDialogWith(CCapturePropertyPagesDlg::kButtons[0].id);
              capturePagesEnabled = ::IsWindowEnabled(::GetDlgItem(pages, CCapturePropertyPagesDlg::kButtons[0].id));
              ClickItem(pages, IDOK);
          }},
         {[devicePage] { return devicePage() != nullptr; },
          [&] {
              HWND page = devicePage();
              const int camcorder = RowOfText(::GetDlgItem(page, Page::IDC_VIDEO_DEVICE), "Microsoft DV Camera and VCR");
              ASSERT_GE(camcorder, 0);
              Pick(page, Page::IDC_VIDEO_DEVICE, camcorder);
              // Pick returns after the page has handled the new device, so the audio list already
              // shows the sound that goes with the camcorder.
              camcorderSound = ChosenText(page, Page::IDC_AUDIO_DEVICE);
              radiosShown = Shown(page, Page::IDC_DV_TYPE1) && Shown(page, Page::IDC_DV_TYPE2);
              // Read before the click on the other radio, as it records which type is checked when
              // the camcorder is first chosen.
              typeOneChecked = Checked(page, Page::IDC_DV_TYPE1);
              ClickItem(page, Page::IDC_DV_TYPE2);
          }},
         {[capture] { return capture->IsDVType2(); },
          [&] {
              HWND page = devicePage();
              // Both radios are looked at, because type 2 being checked does not by itself show
              // that type 1 was cleared.
              typeTwoChecked = Checked(page, Page::IDC_DV_TYPE2) && !Checked(page, Page::IDC_DV_TYPE1);
              // A sound device of its own: the camcorder gives up the video.
              const int input = RowOfText(::GetDlgItem(page, Page::IDC_AUDIO_DEVICE), "Kestrelon Simulated Audio Input");
              ASSERT_GE(input, 0);
              // Flag, video state and video list are all read after this one pick: choosing a
              // separate sound device with the camcorder is what switches the video off.
              Pick(page, Page::IDC_AUDIO_DEVICE, input);
              flagAfterPick = readFlag();
              videoStateAfterPick = dialog->GetVideoState();
              videoAfterPick = ChosenText(page, Page::IDC_VIDEO_DEVICE);
              ClickItem(page, Page::IDC_CD_CONTROL);
          }},
         {[devicePage] {
              HWND page = devicePage();
              // Auto start can be clicked only while it is enabled, so the wait is for the box
              // being checked and for the second box having become available.
              return page && Checked(page, Page::IDC_CD_CONTROL) && ::IsWindowEnabled(::GetDlgItem(page, Page::IDC_CD_AUTO_START));
          },
          [&] {
              // Read with the sheet open and before Escape, which shows that this switch is stored
              // by its click.
              cdControlAtOnce = capture->GetSettings().m_bCDControl;
              ClickItem(devicePage(), Page::IDC_CD_AUTO_START);
          }},
         // Escape ends the sheet as its hidden Cancel would.
         {[devicePage] { return devicePage() && Checked(devicePage(), Page::IDC_CD_AUTO_START); },
          [] { panel_test::PressKey(VK_ESCAPE); }}},
        [&] { Press(dialog, CQOR::IDC_SETTINGS); });

    EXPECT_EQ(flagAtOpen, 0u) << "an absent flag is written 0";
    EXPECT_EQ(audioAtOpen, "Kestrelon Simulated Audio Input") << "the first audio device";
    EXPECT_EQ(audioStateAtOpen, 1) << "choosing it switched audio on";
    EXPECT_EQ(channelAfterSpin, channelAtOpen + 1) << "the spin's upper arrow tunes the next channel";
    EXPECT_EQ(pasted, "12a5");
    EXPECT_EQ(channelAfterPaste, 12) << "the text's leading digits";
    EXPECT_TRUE(capturePagesEnabled) << "the property pages dialog with the capture filter's button enabled";
    EXPECT_EQ(camcorderSound, Loaded(61382)) << "the camcorder's own sound";
    EXPECT_TRUE(radiosShown) << "\"DVShow\" shows the DV type radios";
    EXPECT_TRUE(typeOneChecked);
    EXPECT_TRUE(typeTwoChecked);
    EXPECT_EQ(flagAfterPick, CCaptureDevicePage::kAudioDevicePicked);
    EXPECT_EQ(videoStateAfterPick, 0) << "an audio device chosen with the camcorder switches video off";
    EXPECT_EQ(videoAfterPick, Loaded(61380));
    EXPECT_TRUE(cdControlAtOnce) << "\"CD Control\" is stored as it is clicked";
    // Both boxes were checked when Escape was pressed. The first had been stored at its click;
    // this one waits for OK and is dropped.
    EXPECT_FALSE(capture->GetSettings().m_bCDAutoStart) << "Escape stores nothing of the page";

    // Again, now closed with OK: the page shows what is in use and stores
    // what it holds.
    std::string audioShown;
    bool cdControlShown = false;
    // Starts as the opposite of what is expected, so a page that was never read fails the check.
    bool autoStartShown = true;
    RunModal({{[devicePage] { return devicePage() != nullptr; },
               [&] {
                   HWND page = devicePage();
                   audioShown = ChosenText(page, Page::IDC_AUDIO_DEVICE);
                   cdControlShown = Checked(page, Page::IDC_CD_CONTROL);
                   autoStartShown = Checked(page, Page::IDC_CD_AUTO_START);
                   // The same click as in the first pass, so the way the sheet is closed makes the
                   // difference in the result.
                   ClickItem(page, Page::IDC_CD_AUTO_START);
               }},
              {[devicePage] { return devicePage() && Checked(devicePage(), Page::IDC_CD_AUTO_START); },
               [] { ClickItem(DialogTitled(kSheetCaption), IDOK); }}},
             [&] { Press(dialog, CQOR::IDC_SETTINGS); });
    EXPECT_EQ(audioShown, "Kestrelon Simulated Audio Input");
    EXPECT_TRUE(cdControlShown);
    EXPECT_FALSE(autoStartShown);
    EXPECT_TRUE(capture->GetSettings().m_bCDAutoStart) << "OK stores the page";
    EXPECT_TRUE(capture->GetSettings().m_bCDControl);
    // The click on the type 2 radio changed the capture object at once, and neither way of closing
    // the sheet is relied on to undo it, so the test sets it back itself.
    capture->SetDVType2(false);
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

// The card as a Video for Windows driver, with the audio input.
class SettingsOfADriverTest : public SettingsThroughDialogTest {
public:
    // The string given here takes the place of the base's default, so "dv=" has to be repeated
    // after the card's entry. A semicolon parts the two.
    SettingsOfADriverTest() : SettingsThroughDialogTest("card=MSVIDEO: Brooktree Bt848 Capture Driver;dv=") {}
};

// Clicks the device page's two driver buttons in turn, waits for the dialog each one opens,
// cancels it and notes its caption.
TEST_F(SettingsOfADriverTest, TheDriversSourceAndDisplayButtonsOpenItsDialogs)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    bool driverButtons = false;
    // Starts as true, since false is the expected answer and an unread page must not give it.
    bool sourceControls = true;
    std::vector<std::string> opened;
    const auto devicePage = [] { return DialogTitled(kSheetCaption) ? ActivePageWith(Page::IDC_VFW_SOURCE) : nullptr; };
    // Makes the step that waits for a driver's dialog by its caption, notes it and closes it with
    // Cancel. The pointer to the caption may be kept because the callers pass string literals.
    const auto driverDialog = [&opened](const char* caption) {
        return Step{[caption] { return DialogTitled(caption) != nullptr; },
                    [caption, &opened] {
                        opened.push_back(caption);
                        ClickItem(DialogTitled(caption), IDCANCEL);
                    }};
    };
    RunModal({{[devicePage] { return devicePage() != nullptr; },
               [&] {
                   HWND page = devicePage();
                   driverButtons = Shown(page, Page::IDC_VFW_SOURCE) && Shown(page, Page::IDC_VFW_DISPLAY) &&
                                   ::IsWindowEnabled(::GetDlgItem(page, Page::IDC_VFW_SOURCE)) &&
                                   ::IsWindowEnabled(::GetDlgItem(page, Page::IDC_VFW_DISPLAY));
                   // Either list being shown makes this true, so the check below requires both to
                   // be hidden.
                   sourceControls = Shown(page, Page::IDC_INPUT) || Shown(page, Page::IDC_STANDARD);
                   ClickItem(page, Page::IDC_VFW_SOURCE);
               }},
              driverDialog("Video Source"),
              {[devicePage] { return devicePage() != nullptr; },
               [devicePage] { ClickItem(devicePage(), Page::IDC_VFW_DISPLAY); }},
              driverDialog("Video Display"),
              {[devicePage] { return devicePage() != nullptr; },
               [] { ClickItem(DialogTitled(kSheetCaption), IDOK); }}},
             [&] { Press(dialog, CQOR::IDC_SETTINGS); });
    EXPECT_TRUE(driverButtons) << "the driver's two buttons, shown and enabled";
    EXPECT_FALSE(sourceControls) << "the driver's dialogs instead of the input and standard lists";
    // The captions are noted as the dialogs are met, so equality shows that both opened, and in
    // the order of the clicks.
    EXPECT_EQ(opened, (std::vector<std::string>{"Video Source", "Video Display"}));
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

} // namespace
} // namespace capture_dialog_test
