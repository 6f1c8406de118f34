// The main frame: its window, title, size limits, power and device
// answers, palette file and popup menus.

#include <algorithm>
#include <cstring>

#include "Platform/Win/Kernel/tests/VersionRecord.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Win32/Sb/Shell/tests/FrameTestSupport.h"
#include "Win32/Toolkit/PopupMenuService.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace frame_test {
namespace {

using MainFrame = FrameTest;

TEST_F(MainFrame, IsAFixedCaptionlessWindowOfItsOwnClassWithAnEmptyMenuBar)
{
    char name[64] = {};
    GetClassNameA(Frame(), name, sizeof name);
    EXPECT_STREQ(name, "Kestrelon Class");
    WNDCLASSA info{};
    ASSERT_TRUE(GetClassInfoA(AfxGetInstanceHandle(), "Kestrelon Class", &info));
    // Without these two class styles a change of size does not repaint the whole window.
    EXPECT_EQ(info.style & (CS_HREDRAW | CS_VREDRAW), 0u);
    CRect rect;
    frame->GetWindowRect(&rect);
    EXPECT_EQ(rect, frame->FixedRect());
    EXPECT_EQ(frame->GetStyle() & (WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZE), 0u);
    // The client area is the work area, the empty menu bar taking no band.
    CRect work, clientOnScreen;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    frame->GetClientRect(&clientOnScreen);
    // Given a rectangle, ClientToScreen converts both corners, so the result can be compared with
    // the work area, which is in screen coordinates.
    frame->ClientToScreen(&clientOnScreen);
    EXPECT_EQ(clientOnScreen, work);
    // GetMenuState answers -1 for a command the menu does not hold, so the loop shows that the
    // three commands are gone from the system menu and not just greyed.
    HMENU system = GetSystemMenu(Frame(), FALSE);
    for (UINT command : {SC_MOVE, SC_SIZE, SC_MAXIMIZE})
        EXPECT_EQ(GetMenuState(system, command, MF_BYCOMMAND), static_cast<UINT>(-1)) << command;
    // The bar has to exist and hold nothing. The null check comes first because a count of 0 is
    // only meaningful for a real menu.
    ASSERT_NE(GetMenu(Frame()), nullptr);
    EXPECT_EQ(GetMenuItemCount(GetMenu(Frame())), 0);
    // The frame is disabled at this point, which is why the tests that send it input call
    // EnableFrame first.
    EXPECT_FALSE(IsWindowEnabled(Frame()));
    EXPECT_EQ(g_hMainFrame, Frame());
    CRect client, viewRect;
    frame->GetClientRect(&client);
    view->GetWindowRect(&viewRect);
    // Only the sizes are compared: the client rectangle starts at 0,0 while the view's is in
    // screen coordinates.
    EXPECT_EQ(viewRect.Size(), client.Size());
}

TEST_F(MainFrame, GoesBackToItsRectangleAfterAMove)
{
    frame->MoveWindow(40, 30, 300, 200, TRUE);
    // Messages still waiting are handled before the rectangle is read, so a correction that
    // arrives by the queue counts too.
    Pump();
    CRect rect;
    frame->GetWindowRect(&rect);
    EXPECT_EQ(rect, frame->FixedRect());
}

TEST(FrameTitle, ShowsProgressOnlyStrictlyBetweenNoneAndAll)
{
    // Progress is in hundredths of a percent, so 5000 reads 50.00%. Both ends, 0 and 10000, and
    // the value -1 leave the number out. The title takes what follows the last slash or backslash
    // of the path, and an empty path gives the untitled name.
    struct Case {
        INT progress;
        const char* path;
        const char* title;
    } const cases[] = {
        {5000, "/home/ann/story.sbd", "Kestrelon 50.00%  - story.sbd"},
        {0, "/home/ann/story.sbd", "Kestrelon - story.sbd"},
        {10000, "/home/ann/story.sbd", "Kestrelon - story.sbd"},
        {-1, "C:\\Stories\\old.sbd", "Kestrelon - old.sbd"},
        {-1, "", "Kestrelon - Untitled"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatFrameTitle("Kestrelon", c.progress, c.path, "Untitled"), c.title) << c.progress;
}

TEST_F(MainFrame, TitleShowsTheStoryboardAndTheProgressWhileIconic)
{
    CString text;
    frame->GetWindowText(text);
    EXPECT_STREQ(text, "Kestrelon - Untitled");
    document->SetStoryboardPath("/home/ann/story.sbd");
    // Setting the path on the document is followed by the update message, and the title is read
    // only after the frame has handled it.
    frame->SendMessage(g_nUpdateMessage, 0, 0);
    frame->GetWindowText(text);
    EXPECT_STREQ(text, "Kestrelon - story.sbd");
    // The framework's own title never replaces it.
    frame->OnUpdateFrameTitle(TRUE);
    frame->GetWindowText(text);
    EXPECT_STREQ(text, "Kestrelon - story.sbd");
    // The progress comes from the fixture's answers. The frame is then minimised and its title
    // updated, since the percentage belongs to the iconic title.
    answers.progress = 5000;
    frame->EnableWindow(TRUE);
    frame->ShowWindow(SW_MINIMIZE);
    frame->UpdateFrameTitle();
    frame->GetWindowText(text);
    EXPECT_STREQ(text, "Kestrelon 50.00%  - story.sbd");
    // The progress shown is also kept in the global, here the same 5000 that the title prints as
    // 50.00%.
    EXPECT_EQ(g_nTitleProgress, 5000);
}

TEST_F(MainFrame, TitleShowsTheVersionOfASpecialBuildOnly)
{
    struct Case {
        const char* special;
        const char* title;
    } const cases[] = {
        {"nightly", "Kestrelon 2.7.1 (nightly) - Untitled"},
        {"", "Kestrelon - Untitled"},
    };
    // The loop points the application at temporary folders that vanish with each pass, so the
    // folder is remembered and put back at the end.
    const CString previousFolder = TestApp().m_strProgramFolder;
    for (const Case& c : cases) {
        // The program folder is the module folder, where the program's own
        // resources lie.
        testing_support::TempDir folder;
        // Each pass compiles a version resource carrying the case's special text. With "nightly"
        // the title gains the version and the text in brackets; with an empty text it shows
        // neither.
        ASSERT_TRUE(version_test::CompileModule(folder, "Kestrelon.kres", version_test::VersionSource(c.special)));
        testing_support::ModuleFolderOverride modules(folder.Path());
        TestApp().m_strProgramFolder = (folder.Path() + "/").c_str();
        // The fixture's frame was made before this folder was in place. It is destroyed and made
        // again after both the module folder and the program folder are set, so the new title is
        // formed from the new resource.
        DestroyFrame();
        MakeFrame();
        CString text;
        frame->GetWindowText(text);
        EXPECT_STREQ(text, c.title) << c.special;
    }
    TestApp().m_strProgramFolder = previousFolder;
}

TEST_F(MainFrame, MinimumWidthHoldsTwoSceneCellsAndATransitionCell)
{
    // The structure starts as zeros and the message is sent directly, so the limits checked below
    // are those the frame's handler filled in.
    MINMAXINFO info{};
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The two scene cells and the transition cell take 2 * 88 + 35 = 211 pixels, and the fixed
    // margin makes it 216. The border and scroll bar widths come from the system metrics and must
    // not be written as numbers.
    EXPECT_EQ(info.ptMinTrackSize.x,
              2 * 88 + 35 + 2 * GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXVSCROLL) + 5);
    EXPECT_EQ(info.ptMinTrackSize.y, GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME) +
                                         4 * GetSystemMetrics(SM_CYMENU) + 76 + 100);
    // The upper limits lie 100 pixels beyond the screen in each direction.
    EXPECT_EQ(info.ptMaxTrackSize.x, GetSystemMetrics(SM_CXSCREEN) + 100);
    EXPECT_EQ(info.ptMaxSize.y, GetSystemMetrics(SM_CYSCREEN) + 100);
}

TEST_F(MainFrame, RefusesASuspendOnlyWhileCapturing)
{
    // Both conditions must hold for the refusal. Mode 6 with event 0 is refused, the same event in
    // mode 4 or with no mode (-1) is allowed, and so is event 7 in mode 6.
    struct Case {
        INT mode;
        WPARAM event;
        LRESULT answer;
    } const cases[] = {{6, 0, 0x424D5144}, {4, 0, TRUE}, {-1, 0, TRUE}, {6, 7, TRUE}};
    for (const Case& c : cases) {
        answers.mode = c.mode;
        // The flag is set before each message, so finding it cleared shows that the handler did
        // it, whether the answer was a refusal or not.
        frame->m_bPowerFlag = TRUE;
        EXPECT_EQ(frame->SendMessage(WM_POWERBROADCAST, c.event, 0), c.answer) << c.mode;
        EXPECT_FALSE(frame->m_bPowerFlag);
    }
}

TEST_F(MainFrame, PassesDeviceChangesToTheTransportAndTheModePanel)
{
    EXPECT_EQ(frame->SendMessage(WM_DEVICECHANGE, 0x8000, 5), -1);
    EXPECT_EQ(frame->SendMessage(WM_DEVICECHANGE, 0x8004, 6), -1);
    // Event 0x8000 (32768) is told to the transport first and then to the mode panel, while 0x8004
    // (32772) reaches the panel alone. The panel gets the message's own parameter, 5 or 6. Both
    // calls answer -1.
    EXPECT_EQ(log, (Log{"Preview:TellTransportOfArrivedDevice 32768 0", "Modes:TellModePanelOfDeviceChange 32768 5",
                        "Modes:TellModePanelOfDeviceChange 32772 6"}));
}

std::vector<BYTE> PaletteFile(WORD version, WORD count, size_t entries)
{
    // The header takes 24 bytes and each entry 4. The count written into the header and the number
    // of entries that follow are separate arguments, so a test can make them disagree:
    // PaletteFile(0x300, 3, 2) is 32 bytes long although three entries need 36.
    std::vector<BYTE> data(24 + entries * 4, 0x11);
    std::memcpy(data.data(), "RIFF", 4);
    // Version and count are stored low byte first, so 0x300 becomes the bytes 0 and 3 at offsets
    // 20 and 21.
    data[20] = static_cast<BYTE>(version);
    data[21] = static_cast<BYTE>(version >> 8);
    data[22] = static_cast<BYTE>(count);
    data[23] = static_cast<BYTE>(count >> 8);
    return data;
}

TEST(PaletteFile, ReadsOnlyTheEntriesTheFileHolds)
{
    // A header of 20 bytes ends just before the version. In the case with 300 entries the file
    // does hold them all, so the refusal there comes from the count and not from the length.
    // Surplus data after the counted entries is ignored.
    struct Case {
        const char* name;
        std::vector<BYTE> data;
        size_t entries;
    } const cases[] = {
        {"empty", {}, 0},
        {"header cut short", std::vector<BYTE>(20, 0x11), 0},
        {"other version", PaletteFile(0x200, 2, 2), 0},
        {"count beyond the file", PaletteFile(0x300, 3, 2), 0},
        {"more than 256", PaletteFile(0x300, 300, 300), 0},
        {"no entries", PaletteFile(0x300, 0, 0), 0},
        {"whole", PaletteFile(0x300, 2, 2), 2},
        {"data after the entries", PaletteFile(0x300, 2, 5), 2},
    };
    for (const Case& c : cases) {
        std::vector<PALETTEENTRY> entries;
        // The function returns true only when it delivers at least one entry, so a well-formed
        // file with a count of 0 is reported as false as well.
        EXPECT_EQ(ReadPaletteEntries(c.data.data(), c.data.size(), entries), c.entries > 0) << c.name;
        EXPECT_EQ(entries.size(), c.entries) << c.name;
    }
}

TEST_F(MainFrame, PopupByIdKeepsTheItemsOfItsMaskAndRunsTheUpdates)
{
    EnableFrame();
    // The pointer is parked at a known place, so the -1,-1 expected below cannot be mistaken for
    // the pointer's position.
    const POINT cursor{333, 222};
    win::user::InjectMouseMove(cursor);
    Pump();
    // DoPopupMenuById returns only when the menu has closed, so the closing has to be arranged
    // before the call.
    CloseMenuWhenShown([&] { frame->DoPopupMenuById(402, 300, 300, 0x0003); });
    ASSERT_EQ(frame->shown.size(), 1u);
    // The mask covers positions 0 to 10: Exit, at 11, stays.
    EXPECT_EQ(frame->shown[0].ids, (std::vector<UINT>{101, 102, 109}));
    EXPECT_EQ(frame->m_pPopupMenu, nullptr);
    // Closed by a key: at no place, so the tool bar opens no other tab.
    EXPECT_EQ(log.back(), "MenuClosed:-1,-1");

    // The record is emptied so that index 0 is again the menu just shown, this time with all
    // twelve items.
    frame->shown.clear();
    CloseMenuWhenShown([&] { frame->DoPopupMenuById(402, 300, 300, 0xFFFF); });
    ASSERT_EQ(frame->shown.size(), 1u);
    const auto& shown = frame->shown[0];
    ASSERT_EQ(shown.ids.size(), 12u);
    // Save needs a storyboard; exit has its handler.
    EXPECT_FALSE(shown.enabled[2]);
    EXPECT_TRUE(shown.enabled[11]);
    EXPECT_EQ(shown.ids[9], 57616u);
}

TEST_F(MainFrame, AMenuClosedByAClickReportsWhereTheClickLandedThoughThePointerMovedOn)
{
    EnableFrame();
    // The press away from the menu closes it; the pointer has moved on and
    // let go before the menu looks at the press.
    const POINT press{150, 30};
    // The click is sent only once a popup menu is on the screen. All four events are queued in one
    // step, so the pointer is already at 700,500 while the press still carries 150,30, and the
    // press is what must be reported.
    display_test::RunScript({{[&] {
                                  win::user::InjectMouseMove(press);
                                  win::user::InjectMouseButton(win::user::MouseButton::Left, true, press);
                                  win::user::InjectMouseButton(win::user::MouseButton::Left, false, press);
                                  win::user::InjectMouseMove(POINT{700, 500});
                              },
                              [] { return display_test::ShownPopupMenu() != nullptr; }, "the menu shown, then a click"}},
                            [&] { frame->DoPopupMenuById(402, 300, 300, 0xFFFF); });
    EXPECT_EQ(log.back(), "MenuClosed:150,30");
    // A command chosen in the menu closes it at no place either.
    display_test::RunScript({display_test::OnPopupMenu([](HWND popup) {
                                RECT r{};
                                GetWindowRect(popup, &r);
                                // The point is half way across the menu and 12 pixels below its
                                // top edge, which lands on an item and not outside the menu.
                                const POINT item{(r.left + r.right) / 2, r.top + 12};
                                win::user::InjectMouseMove(item);
                                win::user::InjectMouseButton(win::user::MouseButton::Left, true, item);
                                win::user::InjectMouseButton(win::user::MouseButton::Left, false, item);
                            })},
                            [&] { frame->DoPopupMenuById(402, 300, 300, 0x0003); });
    EXPECT_EQ(log.back(), "MenuClosed:-1,-1");
}

TEST_F(MainFrame, AnUnknownMenuShowsNothing)
{
    // With no such menu the call returns at once, so nothing has to close it, and not even a
    // MenuClosed entry is logged.
    frame->DoPopupMenuById(9999, 300, 300, 0xFFFF);
    EXPECT_TRUE(frame->shown.empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(MainFrame, TabCommandsAndTheToolBarServiceShowTheTabMenus)
{
    EnableFrame();
    // The same kind of menu is reached in two ways, by a command to the frame and through the
    // popup service. Both end up in the frame's record, in the order they were opened.
    CloseMenuWhenShown([&] { Command(40004); });
    CloseMenuWhenShown([] { CPopupMenuService::Get().DoPopupMenuById(405, POINT{200, 200}, 0xFFFF); });
    ASSERT_EQ(frame->shown.size(), 2u);
    EXPECT_EQ(frame->shown[0].ids.front(), 120u);
    EXPECT_EQ(frame->shown[1].ids.front(), 161u);
}

TEST_F(MainFrame, TheTabsOpenTheirMenusLeftToRight)
{
    EnableFrame();
    struct Case {
        UINT command;
        UINT firstItem;
    } const cases[] = {{40010, 101}, {40004, 120}, {40005, 53324}, {40006, 161}};
    for (const Case& c : cases) {
        frame->shown.clear();
        log.clear();
        CloseMenuWhenShown([&] { Command(c.command); });
        ASSERT_EQ(frame->shown.size(), 1u) << c.command;
        EXPECT_EQ(frame->shown[0].ids.front(), c.firstItem) << c.command;
        ASSERT_EQ(log.size(), 1u) << c.command;
        // rfind with position 0 is a test for the prefix: the place reported does not matter here,
        // only that each menu reports its closing exactly once.
        EXPECT_EQ(log[0].rfind("MenuClosed:", 0), 0u) << c.command;
    }
}

TEST_F(MainFrame, AcceleratorsAreTheControlKeysAndF1)
{
    struct Case {
        WORD key;
        BYTE modifiers;
        WORD command;
    } const cases[] = {
        {'N', FCONTROL, 101}, {'O', FCONTROL, 102}, {'S', FCONTROL, 104}, {'Z', FCONTROL, 120},
        {'X', FCONTROL, 121}, {'C', FCONTROL, 122}, {'V', FCONTROL, 123}, {'A', FCONTROL, 125},
        {VK_F1, 0, 161},
    };
    ACCEL entries[32] = {};
    const int count = CopyAcceleratorTableA(frame->m_hAccelTable, entries, 32);
    // The counts must match, so a key added to the table without a line here fails the test.
    ASSERT_EQ(count, static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        // Entries are looked up by command, which leaves the order of the table free.
        const auto* entry = std::find_if(entries, entries + count, [&c](const ACCEL& a) { return a.cmd == c.command; });
        ASSERT_NE(entry, entries + count) << c.command;
        EXPECT_EQ(entry->key, c.key) << c.command;
        // Each key must be a virtual key code, F1 included, which has no other modifier. The mask
        // leaves out further flag bits that do not change which key is meant.
        EXPECT_EQ(entry->fVirt & (FCONTROL | FSHIFT | FALT | FVIRTKEY), c.modifiers | FVIRTKEY) << c.command;
    }
}

TEST_F(MainFrame, AcceleratorsLeaveTheEditingKeysToAFocusedEdit)
{
    ASSERT_NE(frame->m_hAccelTable, nullptr);
    EnableFrame();
    CWnd edit;
    ASSERT_TRUE(edit.Create("EDIT", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), view, 77));
    // Accelerator translation takes the state of Ctrl from the keyboard and not from the message,
    // so the key is really held down, and the queue emptied, before the messages are made.
    win::user::InjectKey(VK_CONTROL, true);
    Pump();
    // Ctrl+C, X, V, Z and A edit the field's text; the program's other keys
    // (Ctrl+N here) act there as anywhere else.
    struct Case {
        bool inEdit;
        WPARAM key;
        BOOL translated;
    };
    const Case cases[] = {{true, 'C', FALSE}, {true, 'V', FALSE}, {true, 'Z', FALSE}, {true, 'N', TRUE},
                          {false, 'N', TRUE}};
    for (const Case& c : cases) {
        if (c.inEdit)
            edit.SetFocus();
        else
            view->SetFocus();
        // The message is addressed to the frame in every case, so only the window with the focus
        // decides whether the key is translated.
        MSG key{Frame(), WM_KEYDOWN, c.key, 0, 0, {}};
        EXPECT_EQ(frame->PreTranslateMessage(&key), c.translated) << c.inEdit << " " << static_cast<char>(c.key);
    }
    // Ctrl is let go again so that it does not stay held for later input.
    win::user::InjectKey(VK_CONTROL, false);
    Pump();
    // Command 101 (new storyboard) ran twice: it starts by offering the
    // previewed scene to keep.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Modes:KeepPreviewedScene 1"), 2);
}

} // namespace
} // namespace frame_test
