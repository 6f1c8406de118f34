// The options sheet, the duration, directories and help-link dialogs over
// a started application with the program's frame and view: what each
// shows, what it refuses, and what it stores and hands on; and each of
// them kept as a picture, drawn on the headless desktop ("options-*.png")
// and as a virtual X server of the test's own shows it ("options-*-x.png").

#include <cstring>
#include <set>

#include "Platform/Win/Shell/ShellSeams.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/PreviewSizes.h"
#include "Win32/Sb/Shell/DirectoriesDlg.h"
#include "Win32/Sb/Shell/DriveReminderDlg.h"
#include "Win32/Sb/Shell/DurationDlg.h"
#include "Win32/Sb/Shell/FrameCommands.h"
#include "Win32/Sb/Shell/HelpUrlDlg.h"
#include "Win32/Sb/Shell/OptionsSheet.h"
#include "Win32/Sb/Shell/ShellDialogs.h"
#include "Win32/Sb/Shell/ShellJoin.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Sb/Shell/tests/UnderXSupport.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "tests/support/TempDir.h"

namespace app_test {
namespace {

constexpr char kGeneral[] = "Software\\QOR\\KESTRELO\\General Options";
constexpr char kPreview[] = "Software\\QOR\\KESTRELO\\Preview Options";
constexpr char kHelpUrls[] = "SOFTWARE\\QOR\\Kestrelon\\Setup\\Downloads\\HelpURLs";

using Steps = std::vector<std::function<void()>>;

// Gives the text of a control, cut to 511 characters; the zeroed buffer makes it an empty string
// when there is nothing to read.
std::string ItemText(HWND window, int id)
{
    char text[512] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

// Drive records for the directories dialog: numbers and device types.
struct Drives {
    std::vector<int> types;
};
// The drive callbacks below capture nothing, so the list they read has to live outside them. Each
// call of TableOf replaces it.
Drives g_drives;

CRemovableDriveTable TableOf(std::vector<int> types)
{
    // The list must be in place before Fill, which asks the callbacks about the drives.
    g_drives.types = std::move(types);
    RemovableDriveLibrary library;
    // Drive numbers count from 0, and those below the length of the list are reported as drives of
    // the kind looked for. A list of {7, 100} therefore describes drives 0 and 1.
    library.isIomegaDrive = [](int n) { return n < static_cast<int>(g_drives.types.size()) ? 1 : 0; };
    // The list is indexed without a range check, so this may be asked only for numbers the
    // callback above accepts.
    library.getGeneralDevType = [](int n) { return g_drives.types[static_cast<size_t>(n)]; };
    CRemovableDriveTable table;
    table.Fill(library);
    return table;
}

// The file dialog answered with a chosen path (or cancelled), recording
// the default extension and name it was given.
class AnsweringDialogs : public CFrameDialogs {
public:
    BOOL ChooseFile(CWnd*, BOOL open, LPCSTR defaultExt, LPCSTR initialName, LPCSTR, DWORD flags, LPCSTR,
                    CString& path) override
    {
        // The request is noted before the answer is looked at, so a cancelled dialog leaves an
        // entry as well.
        asked.push_back(std::string(open ? "open " : "save ") + defaultExt + " " + initialName + " " +
                        std::to_string(flags));
        // An empty answer stands for Cancel, and the caller's path is then left as it was.
        if (answer.empty())
            return FALSE;
        path = answer.c_str();
        return TRUE;
    }
    std::string answer;
    std::vector<std::string> asked;
};

class OptionsDialogs : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        JoinShellWindows();
    }
    void TearDown() override
    {
        // A test's launcher may refer to that test's local variables, so it is replaced by an
        // empty one before the next test can start a browser.
        win::shell::SetLauncher({});
        AppTest::TearDown();
    }
    std::string General(const char* name) { return ReadString(HKEY_CURRENT_USER, kGeneral, name); }
    long long GeneralNumber(const char* name) { return ReadNumber(HKEY_CURRENT_USER, kGeneral, name); }
    // Null when the active view is of another class; the tests that need the view depend on it
    // being the program's own.
    CSBView* View() { return dynamic_cast<CSBView*>(static_cast<CFrameWnd*>(m_app->m_pMainWnd)->GetActiveView()); }
    std::string Log() { return testing_support::ReadFile(Path("tmp/Kestrelon.log")); }

    // Runs the options sheet on `page` with `steps` (each given the sheet).
    INT_PTR RunSheet(UINT page, std::vector<std::function<void(COptionsSheet&)>> steps)
    {
        COptionsSheet sheet(COptionsSheet::kCaption, m_app->m_pMainWnd, page);
        // The list begins with a step that does nothing, so one turn passes before the first step
        // of the test touches the pages.
        Steps bound{[] {}};
        // Each step is copied into its wrapper, but the sheet is held by reference. That holds
        // good because RunWith returns before the sheet goes out of scope.
        for (auto& step : steps)
            bound.push_back([&sheet, step] { step(sheet); });
        return RunWith(bound, [&] { return sheet.DoModal(); });
    }
    static void SetText(CWnd& page, int id, const char* text) { SetDlgItemTextA(page.m_hWnd, id, text); }
    static void ClickPageControl(HWND page, int id)
    {
        // The click is made with the mouse at the centre of the control, in screen coordinates, so
        // the page gets the same notification as from a user. Setting the check mark from code
        // would send none. The control must be visible and uncovered.
        RECT r{};
        GetWindowRect(GetDlgItem(page, id), &r);
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        win::user::InjectMouseMove(centre);
        win::user::InjectMouseButton(win::user::MouseButton::Left, true, centre);
        win::user::InjectMouseButton(win::user::MouseButton::Left, false, centre);
    }
    // The handle is tested first because the sheet object can outlive its window.
    static bool IsOpen(COptionsSheet& sheet) { return IsWindow(sheet.m_hWnd) && IsWindowVisible(sheet.m_hWnd); }

    using Show = std::function<INT_PTR()>;
    // Shows every options window in turn, each handed to `keep` with its name.
    void ShowEachDialog(const std::function<void(const std::string&, const Show&)>& keep)
    {
        ASSERT_TRUE(Start());
        // The help-link dialog ends before it shows when its registry key is missing, so the
        // address is written before any dialog is opened.
        WriteString(HKEY_LOCAL_MACHINE, kHelpUrls, "WinHelpURL", "file:///help/index.htm");
        const CRemovableDriveTable drives = TableOf({1000, 100, 7});
        // Every entry has the same signature, so the callers can run them alike. The two sheet
        // entries use the comma operator to run the sheet and then give 0, as their callers need a
        // number. The drive table is captured by reference and stays alive through the loop below.
        const std::pair<const char*, Show> cases[] = {
            // The sheet as the frame runs it, its caption from the language module.
            {"general", [] { return RunOptionsSheet(nullptr, 0), INT_PTR{0}; }},
            {"preview", [] { return RunOptionsSheet(nullptr, 1), INT_PTR{0}; }},
            {"duration", [] { return CDurationDlg(nullptr, TRUE).DoModal(); }},
            {"directories", [&] { return CDirectoriesDlg(nullptr, &drives).DoModal(); }},
            {"help-link", [] { return CHelpUrlDlg(0, nullptr).DoModal(); }},
            {"reminder", [] { return CDriveReminderDlg(nullptr, CDriveReminderDlg::IDD_REMIND).DoModal(); }},
        };
        for (const auto& [name, show] : cases) {
            SCOPED_TRACE(name);
            keep(name, show);
        }
    }
};

// --- the options sheet --------------------------------------------------

TEST_F(OptionsDialogs, TheFrameOpensTheSheetOnTheGeneralOrThePreviewPage)
{
    ASSERT_TRUE(Start());
    for (const auto& [command, page] : {std::pair<UINT, int>{52821, 0}, {40061, 1}}) {
        SCOPED_TRACE(command);
        // The two failures can be told apart: -1 means the step never ran, -2 that the active
        // window was not the options sheet.
        int shown = -1;
        RunWith({[] {},
                 [&] {
                     auto* sheet = dynamic_cast<COptionsSheet*>(CWnd::FromHandlePermanent(GetActiveWindow()));
                     shown = sheet ? sheet->GetActiveIndex() : -2;
                 },
                 [] { PressKey(VK_ESCAPE); }},
                [&, command = command] { return m_app->m_pMainWnd->SendMessage(WM_COMMAND, command, 0); });
        EXPECT_EQ(shown, page);
    }
}

TEST_F(OptionsDialogs, ABadStillDurationOrLowDiskLevelKeepsTheSheetOpen)
{
    ASSERT_TRUE(Start());
    // Each pair has one bad value and one good one, so it is clear which field was refused. The
    // duration must lie within its limits: 0.5 is too small and 901 too large, while 900 is
    // accepted further down. Empty fields are refused as well.
    struct Case {
        const char* duration;
        const char* lowDisk;
    };
    // The program reads numbers with '.' whatever the user's separator.
    const Case refused[] = {{"0.5", "5"}, {"901", "5"}, {"abc", "5"}, {"", "5"},   {"1e9", "5"},
                            {"5,5", "5"}, {"5", "-5"},  {"5", "abcd"}, {"5", ""}};
    for (const Case& each : refused) {
        SCOPED_TRACE(std::string(each.duration) + " / " + each.lowDisk);
        // Messages of the pair before are dropped, so the count of 1 below belongs to this pair
        // alone.
        m_boxes.clear();
        bool open = false;
        // Return is pressed in the first step, and whether the sheet survived it is read in the
        // next one. Escape then ends the sheet without storing anything, which the check after the
        // loop relies on.
        RunSheet(0, {[&](COptionsSheet& sheet) {
                         SetText(sheet.m_generalPage, CGeneralOptionsPage::IDC_STILL_DURATION, each.duration);
                         SetText(sheet.m_generalPage, CGeneralOptionsPage::IDC_LOW_DISK, each.lowDisk);
                         PressKey(VK_RETURN);
                     },
                     [&](COptionsSheet& sheet) { open = IsOpen(sheet); }, [](COptionsSheet&) { PressKey(VK_ESCAPE); }});
        EXPECT_TRUE(open);
        EXPECT_EQ(m_boxes.size(), 1u) << "the framework's message";
    }
    EXPECT_EQ(General("StillImageDuration"), "") << "nothing was stored";
    // The largest values that pass, 900 and 9999. The duration is stored as text with two
    // decimals, "900.00", both in the registry and in the application, while the disk level is
    // stored as a number.
    const INT_PTR result = RunSheet(0, {[&](COptionsSheet& sheet) {
        SetText(sheet.m_generalPage, CGeneralOptionsPage::IDC_STILL_DURATION, "900");
        SetText(sheet.m_generalPage, CGeneralOptionsPage::IDC_LOW_DISK, "9999");
        PressKey(VK_RETURN);
    }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(General("StillImageDuration"), "900.00");
    EXPECT_EQ(std::string(m_app->m_strStillImageDuration), "900.00");
    EXPECT_EQ(GeneralNumber("Low Disk Level"), 9999);
}

TEST_F(OptionsDialogs, OkStoresEveryGeneralValueAndHandsItOn)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(View(), nullptr);
    // The disk level is read in the first step, before the test types a value over it.
    std::string lowDiskShown;
    int withAudio = -1;
    const INT_PTR result = RunSheet(0, {[&](COptionsSheet& sheet) {
                                            HWND page = sheet.m_generalPage.m_hWnd;
                                            lowDiskShown = ItemText(page, CGeneralOptionsPage::IDC_LOW_DISK);
                                            CheckDlgButton(page, CGeneralOptionsPage::IDC_SPLASH, BST_UNCHECKED);
                                            CheckDlgButton(page, CGeneralOptionsPage::IDC_TOOL_TIPS, BST_UNCHECKED);
                                            CheckDlgButton(page, CGeneralOptionsPage::IDC_CLEAR_LIBRARY, BST_CHECKED);
                                            CheckDlgButton(page, CGeneralOptionsPage::IDC_SAVE_LIBRARY, BST_CHECKED);
                                            CheckDlgButton(page, CGeneralOptionsPage::IDC_LAST_PRODUCTION, BST_CHECKED);
                                            SetText(sheet.m_generalPage, CGeneralOptionsPage::IDC_STILL_DURATION, "7.5");
                                            SetText(sheet.m_generalPage, CGeneralOptionsPage::IDC_LOW_DISK, "40");
                                            // This radio button is clicked with the mouse and not
                                            // checked from code like the boxes above, since the
                                            // page's member has to follow the click.
                                            ClickPageControl(page, CGeneralOptionsPage::IDC_WITHOUT_AUDIO);
                                        },
                                        [&](COptionsSheet& sheet) {
                                            // The member is read one step later, when the click
                                            // has been handled, and before Return closes the
                                            // sheet.
                                            withAudio = sheet.m_generalPage.m_bNewMediaWithAudio;
                                            PressKey(VK_RETURN);
                                        }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(lowDiskShown, "5") << "a missing level shows the default";
    EXPECT_EQ(withAudio, 0) << "the radio pair is followed";
    EXPECT_EQ(GeneralNumber("ClearLibraryOnNew"), 1);
    EXPECT_EQ(GeneralNumber("SaveLibraryWithProduction"), 1);
    EXPECT_EQ(GeneralNumber("LastProductOnStart"), 1);
    // The overlay mode is stored on OK although this test touches no control for it.
    EXPECT_EQ(GeneralNumber("OverlayMode"), 2);
    EXPECT_EQ(GeneralNumber("NewMediaWithAudio"), 0);
    EXPECT_EQ(General("StillImageDuration"), "7.50");
    EXPECT_EQ(GeneralNumber("Low Disk Level"), 40) << "created on OK";
    // The registry alone is not enough: the running application and the view must have taken over
    // the new values as well, without a restart.
    EXPECT_FALSE(m_app->m_bShowScreenSplash);
    EXPECT_TRUE(m_app->m_bClearLibraryOnNew);
    EXPECT_TRUE(m_app->m_bSaveLibraryWithProduction);
    EXPECT_FALSE(View()->GetToolTips());
    EXPECT_EQ(m_app->m_wOverlayMode & 0x10, 0x10);
}

TEST_F(OptionsDialogs, ALowDiskLevelStoredInAnotherFormShowsTheDefault)
{
    // The level is first written as two binary bytes and then, in the second pass, as the text
    // "30". Both mean 30 to a reader, but neither is a number value, so the sheet shows 5 each
    // time.
    const WORD shortLevel = 30;
    // Written before Start, so the odd value is already there when the application comes up.
    WriteValue(HKEY_CURRENT_USER, kGeneral, "Low Disk Level", REG_BINARY, &shortLevel, sizeof shortLevel);
    ASSERT_TRUE(Start());
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        if (form == 1)
            WriteString(HKEY_CURRENT_USER, kGeneral, "Low Disk Level", "30");
        std::string shown;
        RunSheet(0, {[&](COptionsSheet& sheet) { shown = ItemText(sheet.m_generalPage.m_hWnd, CGeneralOptionsPage::IDC_LOW_DISK); },
                     [](COptionsSheet&) { PressKey(VK_ESCAPE); }});
        EXPECT_EQ(shown, "5");
    }
}

// The sizes offered are those the screen's width allows whose preview ends
// above the mode panels' band of the view, 768 pixels high: on a screen
// 1600 wide, 720 x 576 and the two 480 rows high do not fit.
TEST_F(OptionsDialogs, ThePreviewSizesOfferedFollowTheScreen)
{
    ASSERT_TRUE(Start());
    for (const auto& [width, rows] : {std::pair<int, int>{1024, 10}, {1600, 10}, {800, 5}}) {
        SCOPED_TRACE(width);
        // The screen changes while the application is running and before the sheet opens, so the
        // list has to be built from the size current at that moment.
        win::user::SetScreenSize(width, 768);
        LRESULT count = -1;
        std::string first;
        RunSheet(1, {[&](COptionsSheet& sheet) {
                         HWND page = sheet.m_previewPage.m_hWnd;
                         // The rows are counted in the control itself: ten at a width of 1024 or
                         // 1600, five at 800.
                         count = SendDlgItemMessageA(page, CPreviewOptionsPage::IDC_PREVIEW_SIZE, CB_GETCOUNT, 0, 0);
                         char text[64] = {};
                         SendDlgItemMessageA(page, CPreviewOptionsPage::IDC_PREVIEW_SIZE, CB_GETLBTEXT, 0,
                                             reinterpret_cast<LPARAM>(text));
                         first = text;
                     },
                     [](COptionsSheet&) { PressKey(VK_ESCAPE); }});
        EXPECT_EQ(count, rows);
        // The first row must name the size with index 0 as width, "x" and height, at each of the
        // screen widths.
        const CSize size = GetPreviewSizeByIndex(0);
        EXPECT_EQ(first, std::to_string(size.cx) + "x" + std::to_string(size.cy));
    }
    // The screen size is not restored by leaving the loop, so the usual 1024 by 768 is set again
    // for the tests that follow.
    win::user::SetScreenSize(1024, 768);
}

TEST_F(OptionsDialogs, OkStoresThePreviewValuesAndRebuildsThePreviewOnlyForANewSize)
{
    ASSERT_TRUE(Start());
    CPreviewArea* area = View()->GetPreviewArea();
    ASSERT_NE(area, nullptr);
    const int size = m_app->m_nPreviewSize;
    const int before = area->GetSizeIndex();
    // Only the animation box is changed in this run. The preview keeps its size index, yet all
    // values of the page are written on OK.
    RunSheet(1, {[](COptionsSheet& sheet) {
        CheckDlgButton(sheet.m_previewPage.m_hWnd, CPreviewOptionsPage::IDC_ANIMATIONS, BST_UNCHECKED);
        PressKey(VK_RETURN);
    }});
    EXPECT_EQ(m_app->m_nPreviewSize, size);
    EXPECT_EQ(area->GetSizeIndex(), before) << "the same size rebuilds nothing";
    EXPECT_FALSE(m_app->m_bShowAnimations);
    EXPECT_EQ(ReadNumber(HKEY_CURRENT_USER, kPreview, "ShowAnimations"), 0);
    EXPECT_EQ(ReadNumber(HKEY_CURRENT_USER, kPreview, "PreviewSize"), size);
    // -1 is what reading a missing value gives, so this shows only that the four values were
    // written, not what they are.
    for (const char* name : {"StoryBoardRate", "EditorsRate", "ShowEffects", "ShowImageBlending"})
        EXPECT_NE(ReadNumber(HKEY_CURRENT_USER, kPreview, name), -1) << name;
    // Any index but the present one will do: 3 if the preview is at 2, otherwise 2.
    const int other = size == 2 ? 3 : 2;
    RunSheet(1, {[&](COptionsSheet& sheet) {
        // Selecting a row by message does not notify the page, so the new size takes effect only
        // because OK reads the selection from the control.
        SendDlgItemMessageA(sheet.m_previewPage.m_hWnd, CPreviewOptionsPage::IDC_PREVIEW_SIZE, CB_SETCURSEL, other, 0);
        PressKey(VK_RETURN);
    }});
    EXPECT_EQ(m_app->m_nPreviewSize, other);
    EXPECT_EQ(area->GetSizeIndex(), other) << "the view rebuilt the preview";
    EXPECT_EQ(ReadNumber(HKEY_CURRENT_USER, kPreview, "PreviewSize"), other);
}

TEST_F(OptionsDialogs, StoredPreviewValuesOutOfRangeShowValidPositions)
{
    ASSERT_TRUE(Start());
    // Set on the running application, after Start, so the sheet meets the value 99 exactly as
    // written here.
    m_app->m_nPreviewSize = 99;
    WriteNumber(HKEY_CURRENT_USER, kPreview, "StoryBoardRate", 9);
    // Registry numbers are unsigned, so -3 is stored as 4294967293. The slider must still treat it
    // as below the range and stand at 0, not at the upper end.
    WriteNumber(HKEY_CURRENT_USER, kPreview, "EditorsRate", static_cast<DWORD>(-3));
    LRESULT selected = -1;
    INT storyboard = -1, editors = -1;
    RunSheet(1, {[&](COptionsSheet& sheet) {
                     selected = SendDlgItemMessageA(sheet.m_previewPage.m_hWnd, CPreviewOptionsPage::IDC_PREVIEW_SIZE,
                                                    CB_GETCURSEL, 0, 0);
                     storyboard = sheet.m_previewPage.m_storyboardRateSlider.GetPos();
                     editors = sheet.m_previewPage.m_editorsRateSlider.GetPos();
                 },
                 [](COptionsSheet&) { PressKey(VK_ESCAPE); }});
    // The two kinds of value are repaired differently. A size index of 99 falls back to the
    // default, while the rates move to the nearest end of their slider: 9 becomes 4 and -3 becomes
    // 0.
    EXPECT_EQ(selected, kDefaultPreviewSizeIndex);
    EXPECT_EQ(storyboard, 4);
    EXPECT_EQ(editors, 0);
}

TEST_F(OptionsDialogs, TheSheetAndPagesLogAboveLevelOne)
{
    for (DWORD level : {1u, 2u}) {
        SCOPED_TRACE(level);
        // The level is written before Start and the application is stopped at the end of each
        // pass, so each level is met by a fresh start.
        WriteNumber(HKEY_CURRENT_USER, kGeneral, "Debug Log", level);
        ASSERT_TRUE(Start());
        RunSheet(1, {[](COptionsSheet&) { PressKey(VK_ESCAPE); }});
        const std::string log = Log();
        // The expected text joins the separator line and the entry line, including their line
        // ends, so the two must follow each other directly.
        const bool logged = log.find("xxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\nentered - ctor COptionsSheet\r\n") != std::string::npos;
        EXPECT_EQ(logged, level == 2);
        if (level == 2) {
            // The lines come from the sheet and from both pages, and the tabs in front are part of
            // the format. Each is looked for on its own, so their order is not checked.
            for (const char* line : {"xxxxxxxx\r\nentered - void COptionsSheet::Init(void)\r\n",
                                     "\t\tfinished - ctor CGeneralOptionsPage()\r\n",
                                     "\tfinished - ctor CPreviewOptionsPage\r\n",
                                     "finished - void COptionsSheet::Init(void)\r\n",
                                     "\tfinished - void CPreviewOptionsPage::GetRegistryInfo()\r\n",
                                     "\tvoid CPreviewOptionsPage::DoDataExchange(CDataExchange* pDX)\r\n",
                                     "finished - BOOL CPreviewOptionsPage::OnInitDialog()\r\n"})
                EXPECT_NE(log.find(line), std::string::npos) << line;
        }
        Stop();
    }
}

// --- the duration dialog ------------------------------------------------

// A duration dialog whose spin control is gone before it initialises, so
// that the spin cannot attach.
class CDurationDlgWithoutSpin : public CDurationDlg {
public:
    using CDurationDlg::CDurationDlg;
    // The control is destroyed before the base class runs, because that is where the dialog
    // attaches its spin. Done later, the dialog would already hold one.
    BOOL OnInitDialog() override
    {
        ::DestroyWindow(::GetDlgItem(m_hWnd, IDC_SPIN));
        return CDurationDlg::OnInitDialog();
    }
};

TEST_F(OptionsDialogs, TheDurationDialogAppliesTheSpinsValueClamped)
{
    ASSERT_TRUE(Start());
    struct Case {
        const char* typed;
        double applied;
    };
    // Values above the range are cut to 900, so 900.5 gives 900, and text that is no number gives
    // 0. Unlike the options page, this dialog corrects a value and does not refuse it.
    const Case cases[] = {{"0", 0.0}, {"12.5", 12.5}, {"900.5", 900.0}, {"abc", 0.0}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.typed);
        CDurationDlg dialog(nullptr, FALSE);
        // Starts as TRUE, so the check below can pass only if the step ran and found the control
        // disabled.
        BOOL selectionEnabled = TRUE;
        const INT_PTR result = RunWith({[&] {
                                            selectionEnabled = IsWindowEnabled(GetDlgItem(dialog.m_hWnd, CDurationDlg::IDC_SELECTION));
                                            SetDlgItemTextA(dialog.m_hWnd, CDurationDlg::IDC_VALUE, each.typed);
                                        },
                                        [] { ClickControl(ToolCommand::kApply); }},
                                       [&] { return dialog.DoModal(); });
        EXPECT_EQ(result, IDOK);
        // The result is read from the dialog object after its window is gone.
        EXPECT_DOUBLE_EQ(dialog.m_dApplied, each.applied);
        EXPECT_FALSE(selectionEnabled) << "no selection to choose";
        // With no selection to choose, the duration applies to the whole storyboard.
        EXPECT_EQ(dialog.m_bWholeStoryboard, 1);
    }
}

TEST_F(OptionsDialogs, TheDurationDialogsKeysAndRange)
{
    ASSERT_TRUE(Start());
    {
        // TRUE tells the dialog that there is a selection, which makes the selection button usable
        // in the steps below.
        CDurationDlg dialog(nullptr, TRUE);
        bool openAfterEnter = false;
        // Return is pressed twice with a different focus. In the value field it must leave the
        // dialog open; after the selection has been chosen and the focus moved to the apply
        // button, it applies and closes.
        const INT_PTR result =
            RunWith({[&] { ::SetFocus(GetDlgItem(dialog.m_hWnd, CDurationDlg::IDC_VALUE)); },
                     [] { PressKey(VK_RETURN); }, [&] { openAfterEnter = IsWindowVisible(dialog.m_hWnd) != FALSE; },
                     [] { ClickControl(CDurationDlg::IDC_SELECTION); }, [] { FocusControl(ToolCommand::kApply); },
                     [] { PressKey(VK_RETURN); }},
                    [&] { return dialog.DoModal(); });
        EXPECT_TRUE(openAfterEnter) << "Enter elsewhere than on apply does nothing";
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dialog.m_bWholeStoryboard, 0);
    }
    {
        CDurationDlg dialog(nullptr, TRUE);
        EXPECT_EQ(RunWith({[] { PressKey(VK_ESCAPE); }}, [&] { return dialog.DoModal(); }), IDCANCEL);
        // The applied value stays at -1 when the dialog is cancelled. It cannot be confused with a
        // real result, since 0 is the smallest value that can be applied.
        EXPECT_EQ(dialog.m_dApplied, -1.0);
    }
}

TEST_F(OptionsDialogs, WithoutItsSpinTheDurationDialogReadsTheEdit)
{
    ASSERT_TRUE(Start());
    // The limits are the same as with the spin: 901 becomes 900, -4 becomes 0 and text becomes 0.
    // The rule must hold in both ways of reading the value.
    const std::pair<const char*, double> cases[] = {{"12.5", 12.5}, {"901", 900.0}, {"abc", 0.0}, {"-4", 0.0}};
    for (const auto& [typed, applied] : cases) {
        SCOPED_TRACE(typed);
        CDurationDlgWithoutSpin dialog(nullptr, FALSE);
        // A name from a structured binding is copied into the lambda under the same name, since
        // capturing it directly is not portable in C++17.
        RunWith({[&, typed = typed] {
                     // Checked while the dialog is open, to show that the attachment really failed
                     // and the value below comes from the edit field.
                     EXPECT_EQ(dialog.m_pSpin, nullptr);
                     SetDlgItemTextA(dialog.m_hWnd, CDurationDlg::IDC_VALUE, typed);
                 },
                 [] { ClickControl(ToolCommand::kApply); }},
                [&] { return dialog.DoModal(); });
        EXPECT_DOUBLE_EQ(dialog.m_dApplied, applied);
    }
}

// --- the directories dialog ---------------------------------------------

TEST_F(OptionsDialogs, TheDirectoriesDialogShowsEightDrivesAndTheFoldersKinds)
{
    ASSERT_TRUE(Start());
    // Ten drives: A: Jaz, B: Zip, then other kinds.
    const CRemovableDriveTable drives = TableOf({1000, 100, 7, 7, 7, 7, 7, 7, 7, 7});
    // The folder's drive letter picks the entry in the table: A: is drive 0 with type 1000, and b:
    // is drive 1 with type 100. The second letter is in lower case on purpose, as case must not
    // matter.
    WriteString(HKEY_CURRENT_USER, "Software\\QOR\\KESTRELO\\Directories", "Last Production Path", "A:\\Movies\\");
    WriteString(HKEY_CURRENT_USER, "Software\\QOR\\KESTRELO\\Capture Settings", "CapturePath", "b:\\Captures\\");
    CDirectoriesDlg dialog(nullptr, &drives);
    std::vector<bool> names, icons;
    std::set<int> kindIcons;
    RunWith({[&] {
                 // The controls for names and icons have consecutive ids, so the drive number is
                 // added to the first id.
                 for (int k = 0; k < 8; ++k) {
                     names.push_back(IsWindowVisible(GetDlgItem(dialog.m_hWnd, CDirectoriesDlg::IDC_FIRST_DRIVE_NAME + k)));
                     icons.push_back(IsWindowVisible(GetDlgItem(dialog.m_hWnd, CDirectoriesDlg::IDC_FIRST_DRIVE_ICON + k)));
                 }
                 // Which of these icons are visible is collected as a set, so an extra icon fails
                 // the test just as a missing one does.
                 for (int id : {1180, 1181, 1182, 1184})
                     if (IsWindowVisible(GetDlgItem(dialog.m_hWnd, id)))
                         kindIcons.insert(id);
             },
             [] { PressKey(VK_ESCAPE); }},
            [&] { return dialog.DoModal(); });
    // Ten drives are in the table but the dialog has places for eight, so the last two are left
    // out.
    EXPECT_EQ(dialog.m_nDrivesShown, 8);
    EXPECT_EQ(names, std::vector<bool>(8, true));
    EXPECT_EQ(icons, std::vector<bool>(8, true));
    EXPECT_EQ(kindIcons, (std::set<int>{1180, 1182})) << "production on a Jaz drive, capture on a Zip drive";
}

TEST_F(OptionsDialogs, ADriveIconOrABrowsedFileSetsTheFolders)
{
    ASSERT_TRUE(Start());
    const CRemovableDriveTable drives = TableOf({7, 100});
    AnsweringDialogs answering;
    // The dialogs object is a local variable, so the previous one is kept and installed again
    // before the test ends.
    CFrameDialogs* previous = CFrameDialogs::Install(&answering);
    CDirectoriesDlg dialog(nullptr, &drives);
    std::string production, capture;
    // The icon of drive 1 is pressed first, and the next step reads both fields before any
    // browsing changes them. The capture folder is then browsed with an answer and the production
    // folder without one.
    const INT_PTR result = RunWith(
        {[&] { dialog.SendMessage(WM_COMMAND, CDirectoriesDlg::IDC_FIRST_DRIVE_ICON + 1, 0); },
         [&] {
             production = ItemText(dialog.m_hWnd, CDirectoriesDlg::IDC_PRODUCTION);
             capture = ItemText(dialog.m_hWnd, CDirectoriesDlg::IDC_CAPTURE);
             answering.answer = "/home/u/Videos/out/untitled.avi";
             dialog.SendMessage(WM_COMMAND, CDirectoriesDlg::IDC_BROWSE_CAPTURE, 0);
             answering.answer.clear();
             dialog.SendMessage(WM_COMMAND, CDirectoriesDlg::IDC_BROWSE_PRODUCTION, 0);
         },
         [] { PressKey(VK_RETURN); }},
        [&] { return dialog.DoModal(); });
    CFrameDialogs::Install(previous);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(production, "B:\\");
    EXPECT_EQ(capture, "B:\\");
    EXPECT_EQ(std::string(dialog.m_strProductionFolder), "B:\\") << "a cancelled browse changes nothing";
    // Only the folder of the chosen file is kept, with its final slash; the file name untitled.avi
    // is cut off.
    EXPECT_EQ(std::string(dialog.m_strCaptureFolder), "/home/u/Videos/out/");
    // Both requests must ask with the same flags, extension and proposed name, and the cancelled
    // one is in the list too.
    const std::string flags = std::to_string(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                                             OFN_SHAREAWARE | OFN_NOREADONLYRETURN);
    EXPECT_EQ(answering.asked, (std::vector<std::string>{"open avi untitled.avi " + flags, "open avi untitled.avi " + flags}));
}

// --- the help-link dialog -----------------------------------------------

TEST_F(OptionsDialogs, TheHelpLinkUsesOnlyAPlainStringOfItsKind)
{
    ASSERT_TRUE(Start());
    // Longer than the address the dialog accepts, so the link stays disabled and is not opened in
    // a shortened form.
    const std::string tooLong(300, 'x');
    const DWORD number = 7;
    const BYTE binary[4] = {'h', 't', 't', 'p'};
    struct Case {
        const char* name;
        std::function<void()> write;
        // The kind chooses the value to read: 0 reads WinHelpURL and 1 reads techhelpURL. One case
        // writes the first and asks for the second to show that they are not mixed up.
        int kind;
        bool enabled;
    };
    const Case cases[] = {
        {"help page", [&] { WriteString(HKEY_LOCAL_MACHINE, kHelpUrls, "WinHelpURL", "file:///help/index.htm"); }, 0, true},
        {"kind 1 reads no help page", [&] { WriteString(HKEY_LOCAL_MACHINE, kHelpUrls, "WinHelpURL", "file:///help/"); }, 1, false},
        {"expandable", [&] { WriteValue(HKEY_LOCAL_MACHINE, kHelpUrls, "WinHelpURL", REG_EXPAND_SZ, "file:///x", 10); }, 0, false},
        {"number", [&] { WriteValue(HKEY_LOCAL_MACHINE, kHelpUrls, "techhelpURL", REG_DWORD, &number, 4); }, 1, false},
        {"binary", [&] { WriteValue(HKEY_LOCAL_MACHINE, kHelpUrls, "techhelpURL", REG_BINARY, binary, 4); }, 1, false},
        {"too long", [&] { WriteString(HKEY_LOCAL_MACHINE, kHelpUrls, "techhelpURL", tooLong); }, 1, false},
        {"empty", [&] { WriteString(HKEY_LOCAL_MACHINE, kHelpUrls, "techhelpURL", ""); }, 1, false},
        {"support page", [&] { WriteString(HKEY_LOCAL_MACHINE, kHelpUrls, "techhelpURL", "file:///support/"); }, 1, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        HKEY root = nullptr;
        // The key is deleted before each case writes its value, since a value left by the case
        // before could enable the link. A key that does not exist yet is no error.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QOR\\Kestrelon\\Setup\\Downloads", 0, KEY_ALL_ACCESS, &root) ==
            ERROR_SUCCESS) {
            RegDeleteKeyA(root, "HelpURLs");
            RegCloseKey(root);
        }
        each.write();
        // Made after the value is written, so the dialog sees the state of this case whether it
        // reads it on construction or on opening.
        CHelpUrlDlg dialog(each.kind, nullptr);
        BOOL enabled = -1;
        // The state of the button is read while the dialog is up, and Escape closes it without
        // opening a page.
        RunWith({[&] { enabled = IsWindowEnabled(GetDlgItem(dialog.m_hWnd, CHelpUrlDlg::IDC_OPEN)); },
                 [] { PressKey(VK_ESCAPE); }},
                [&] { return dialog.DoModal(); });
        EXPECT_EQ(enabled != FALSE, each.enabled);
    }
}

TEST_F(OptionsDialogs, TheHelpLinkEndsWithoutItsKeyAndOpensThePageInTheBrowser)
{
    ASSERT_TRUE(Start());
    {
        HKEY root = nullptr;
        // The key may be there from the start, so it is removed to make sure that the dialog finds
        // none.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QOR\\Kestrelon\\Setup\\Downloads", 0, KEY_ALL_ACCESS, &root) ==
            ERROR_SUCCESS) {
            RegDeleteKeyA(root, "HelpURLs");
            RegCloseKey(root);
        }
        CHelpUrlDlg dialog(0, nullptr);
        bool shown = false;
        // The first step would record that the dialog had come up, and Escape would close it if it
        // did. With the key missing DoModal returns before either is needed.
        RunWith({[&] { shown = true; }, [] { PressKey(VK_ESCAPE); }}, [&] { return dialog.DoModal(); });
        EXPECT_FALSE(shown) << "the dialog ended before it showed";
    }
    WriteString(HKEY_LOCAL_MACHINE, kHelpUrls, "WinHelpURL", "file:///help/index.htm");
    std::vector<std::vector<std::string>> launched;
    for (bool works : {true, false}) {
        SCOPED_TRACE(works);
        // The launcher only records its arguments and reports success or failure as the pass
        // demands, so no browser is started.
        win::shell::SetLauncher([&](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return works;
        });
        m_boxes.clear();
        CHelpUrlDlg dialog(0, nullptr);
        // After the click Escape is pressed in both passes, which closes whatever window is still
        // open.
        const INT_PTR result = RunWith({[] {}, [] { ClickControl(CHelpUrlDlg::IDC_OPEN); }, [] { PressKey(VK_ESCAPE); }},
                                       [&] { return dialog.DoModal(); });
        // The result is IDOK in both passes, so it does not tell whether the page was opened. A
        // failure shows only in the message box.
        EXPECT_EQ(result, IDOK);
        // Stops the test before back() is used on an empty list, which would be undefined.
        ASSERT_FALSE(launched.empty());
        // The program and the address are separate arguments, so the address needs no quoting.
        EXPECT_EQ(launched.back(), (std::vector<std::string>{"xdg-open", "file:///help/index.htm"}));
        if (works) {
            EXPECT_TRUE(m_boxes.empty());
        } else {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, "The web page could not be opened. Check that a web browser is installed.");
        }
    }
}

// --- pictures -----------------------------------------------------------

TEST_F(OptionsDialogs, EachDialogShowsInTheSkinAndIsKeptAsAPicture)
{
    // Each dialog is drawn on the headless desktop, written under its own name in the output
    // folder, and closed with Escape.
    ShowEachDialog([this](const std::string& name, const Show& show) {
        ExpectKeptAsPicture(testing_support::OutputFolder() + "/options-" + name + ".png", show, VK_ESCAPE);
    });
}

using OptionsDialogsUnderX = UnderX<OptionsDialogs>;

TEST_F(OptionsDialogsUnderX, EachDialogIsKeptAsTheXServerShowsIt)
{
    ShowEachDialog([this](const std::string& name, const Show& show) {
        const std::string file = testing_support::OutputFolder() + "/options-" + name + "-x.png";
        // The picture is taken one turn after the dialog opens, while it is still the active
        // window, and Escape must come after it or there would be nothing left to record.
        RunWith({[] {}, [&] { KeepWhatXShows(GetActiveWindow(), file); }, [] { PressKey(VK_ESCAPE); }}, show);
        // This checks only that the file was written. What the picture shows is not compared with
        // anything here.
        EXPECT_TRUE(fs::exists(file));
    });
}

} // namespace
} // namespace app_test
