/*
 * Tests the Win32 menu, accelerator, icon and cursor calls through their public results and the
 * messages a recording owner window receives. A fixture gives the tests a visible top-level
 * window, a short submenu delay and an empty message log. Tracking a popup blocks its caller, so
 * input is scripted: a step waits for the popup to appear, injects keys or clicks from inside the
 * menu loop, and the chosen id or the log is checked once the loop has ended. Owner-draw tests
 * also install a handler on the window that answers measure and draw messages and collects what it
 * was sent. Resource tests read menus, accelerators, icons and cursors from a fixture module, and
 * compare damaged templates and tables with whole ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Win/Controls/tests/ControlsTestSupport.h"
#include "Platform/Win/User/Extensions.h"
#include "Platform/Win/User/Icons.h"

namespace {

using namespace controls_test;

// Every test starts with an active owner window at 100,100 to 500,400 and an empty log, so a
// message found later comes from the test's own actions. Screen positions in the tests are chosen
// against this rectangle.
class Menus : public ControlsTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the window and timing calls run
        // inside its lifetime.
        ControlsTest::SetUp();
        // The full set of timings is saved and copied, so only the menu delay changes and TearDown
        // can put back exactly what was there.
        m_saved = win::user::GetInputTimings();
        win::user::InputTimings fast = m_saved;
        fast.menuShowDelay = 10;
        win::user::SetInputTimings(fast);
        m_owner = MakeTopLevel(RECT{100, 100, 500, 400}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetActiveWindow(m_owner);
        // Creation and activation send messages of their own. They are pumped out before the log
        // is cleared, or they would count as the test's traffic.
        PumpUntilIdle();
        ClearLog();
    }
    void TearDown() override
    {
        // The short delay must not carry over into tests that run after this one.
        win::user::SetInputTimings(m_saved);
        ControlsTest::TearDown();
    }
    // Returns an item's text, with flags deciding whether item is a position or a command id. The
    // size passed to GetMenuStringA includes the terminator, so a size of 4 yields at most three
    // characters: "&Open" comes back as "&Op". A call that copies nothing gives an empty string.
    static std::string Text(HMENU menu, UINT item, UINT flags, int size = 64)
    {
        std::string text(static_cast<size_t>(size), '\0');
        int got = GetMenuStringA(menu, item, text.data(), size, flags);
        // The returned length leaves out the terminator, so resizing drops both it and the unused
        // zero padding.
        text.resize(static_cast<size_t>(got));
        return text;
    }
    win::user::InputTimings m_saved;
    HWND m_owner = nullptr;
};

TEST_F(Menus, ItemCallsBuildAndReadAMenu)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(sub, MF_STRING, 300, "Inner"));
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 100, "&Open\tCtrl+O"));
    ASSERT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&More"));
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING | MF_GRAYED, 200, "Gone"));
    // Inserting at position 0 shifts the rest by one: First is 0, Open 1, the separator 2, More 3
    // and Gone 4. The positions used below depend on this order.
    ASSERT_TRUE(InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, 50, "First"));
    EXPECT_EQ(GetMenuItemCount(menu), 5);
    EXPECT_EQ(GetMenuItemID(menu, 0), 50u);
    EXPECT_EQ(GetMenuItemID(menu, 3), static_cast<UINT>(-1)) << "a submenu item has no id";
    EXPECT_EQ(GetMenuState(menu, 2, MF_BYPOSITION), MF_SEPARATOR);
    // For a popup item the high byte of the low word holds the submenu's item count. With the one
    // item "Inner" the result is 0x10 | 0x100 = 0x110.
    EXPECT_EQ(GetMenuState(menu, 3, MF_BYPOSITION), MF_POPUP | (1u << 8)) << "a popup reports its item count";
    EXPECT_EQ(GetMenuState(menu, 200, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(GetMenuState(menu, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_EQ(Text(menu, 1, MF_BYPOSITION), "&Open\tCtrl+O");
    EXPECT_EQ(Text(menu, 300, MF_BYCOMMAND), "Inner") << "by command reaches into submenus";
    EXPECT_EQ(Text(menu, 100, MF_BYCOMMAND, 4), "&Op") << "cut to the buffer";
    EXPECT_EQ(GetSubMenu(menu, 3), sub);
    // EnableMenuItem returns the state before the change, so the first call reports grayed while
    // enabling, and the second reports enabled while graying again. An unknown id gives -1.
    EXPECT_EQ(EnableMenuItem(menu, 200, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(menu, 200, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(menu, 999, MF_BYCOMMAND | MF_GRAYED), static_cast<DWORD>(-1));
    EXPECT_EQ(CheckMenuItem(menu, 100, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(menu, 100, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // With MF_OWNERDRAW the last argument is not a string but a value stored as the item's data,
    // so 0x1234 is never dereferenced as text.
    ASSERT_TRUE(ModifyMenuA(menu, 100, MF_BYCOMMAND | MF_OWNERDRAW, 100, reinterpret_cast<LPCSTR>(0x1234)));
    // The mask chooses which members are read or written. Here only the data and the type are
    // asked for, and the remaining members stay zero.
    MENUITEMINFOA info{sizeof info, MIIM_DATA | MIIM_FTYPE, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr};
    ASSERT_TRUE(GetMenuItemInfoA(menu, 100, FALSE, &info));
    EXPECT_EQ(info.dwItemData, 0x1234u);
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
    MENUITEMINFOA text{sizeof text, MIIM_STRING, 0, 0, 0, nullptr, nullptr, nullptr, 0,
                       const_cast<LPSTR>("Renamed"), 0, nullptr};
    ASSERT_TRUE(SetMenuItemInfoA(menu, 50, FALSE, &text));
    EXPECT_EQ(Text(menu, 50, MF_BYCOMMAND), "Renamed");
    // Removing position 3 detaches the submenu and leaves four items, so the item appended next
    // lands at position 4, where DeleteMenu finds it. After RemoveMenu the submenu belongs to no
    // menu, and the caller must attach or destroy it.
    EXPECT_TRUE(RemoveMenu(menu, 3, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(sub)) << "RemoveMenu keeps the submenu";
    EXPECT_TRUE(AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Again"));
    EXPECT_TRUE(DeleteMenu(menu, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub)) << "DeleteMenu destroys it";
    EXPECT_FALSE(DeleteMenu(menu, 999, MF_BYCOMMAND));
    EXPECT_TRUE(DestroyMenu(menu));
    // The last error is reset so that the code checked below can only come from the call on the
    // destroyed handle.
    SetLastError(0);
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE) << "a stale handle fails cleanly";
}

TEST_F(Menus, LoadMenuBuildsTheFixtureMenu)
{
    HMENU menu = LoadMenuA(Fixture(), MAKEINTRESOURCEA(128));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    HMENU file = GetSubMenu(menu, 0);
    EXPECT_EQ(Text(menu, 0, MF_BYPOSITION), "&File");
    EXPECT_EQ(GetMenuItemCount(file), 5);
    EXPECT_EQ(Text(file, 0, MF_BYPOSITION), "&New\tCtrl+N");
    EXPECT_EQ(GetMenuItemID(file, 0), 57600u);
    EXPECT_EQ(GetMenuState(file, 3, MF_BYPOSITION), MF_SEPARATOR);
    // Lookup by command searches submenus as well: this id is sought in the File menu, and the
    // checked one below is found starting from the top-level menu.
    EXPECT_EQ(GetMenuState(file, 57665, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(file, 2)), 2);
    EXPECT_EQ(GetMenuState(menu, 57634, MF_BYCOMMAND), MF_CHECKED);
    DestroyMenu(menu);
}

TEST_F(Menus, TheTemplateReaderRefusesTruncationsAndReadsMenuEx)
{
    win::ResourceBytes bytes = win::FindMenuTemplate(Fixture(), MAKEINTRESOURCEA(128));
    ASSERT_TRUE(bytes);
    std::vector<win::MenuTemplateItem> items;
    EXPECT_TRUE(win::ReadMenuTemplate(bytes.data, bytes.size, &items));
    // Each prefix from 0 up to size - 2 bytes must be refused. The condition adds to cut instead
    // of subtracting from the size, so it cannot wrap around for small sizes, and the prefix that
    // lacks only the last byte is not asserted.
    for (size_t cut = 0; cut + 1 < bytes.size; ++cut)
        EXPECT_FALSE(win::ReadMenuTemplate(bytes.data, cut, &items)) << cut;
    SetLastError(0);
    // The same damage seen one level up: the loading call returns null and reports invalid data
    // through the last error.
    EXPECT_EQ(LoadMenuFromBytes(bytes.data, bytes.size / 2), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    // A MENUEX template: version 1, offset 4, help id, one item "X" id 9.
    const BYTE ex[] = {1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0x80, 0, 'X', 0, 0, 0};
    ASSERT_TRUE(win::ReadMenuTemplate(ex, sizeof ex, &items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, 9u);
    EXPECT_EQ(items[0].text, "X");
}

// Tracks the menu and acts once its popup is up. `afterIdle` waits for the
// menu loop's first WM_ENTERIDLE to the (recording) owner as well: on a busy
// machine the step can be due before the loop ever idles.
BOOL Track(HMENU menu, UINT flags, HWND owner, std::function<void(HWND)> act, bool afterIdle = false)
{
    // TrackPopupMenu does not return until the menu closes, so act is handed over as a script step
    // before the menu opens. It must close the menu, by a choice, Escape or a click outside, or
    // the call would not come back.
    display_test::ScriptStep step = display_test::OnPopupMenu(std::move(act));
    if (afterIdle)
        step.ready = [shown = step.ready] { return shown() && !ReceivedOf(WM_ENTERIDLE).empty(); };
    // Despite the BOOL type, this carries the chosen command id when flags hold TPM_RETURNCMD, and
    // 0 when nothing was chosen. Without that flag it only tells success from failure.
    BOOL result = FALSE;
    display_test::RunScript({step}, [&] { result = TrackPopupMenu(menu, flags, 150, 150, 0, owner, nullptr); });
    return result;
}

// Builds two enabled items with mnemonics and a last one that is grayed. The caller owns the menu
// and destroys it.
HMENU SimplePopup()
{
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 11, "&One");
    AppendMenuA(menu, MF_STRING, 12, "&Two");
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 13, "Three");
    return menu;
}

// Gives the screen point at the middle of an item, leaving 3 pixels of border at the top and at
// the bottom. A popup 63 pixels high with 3 items gives (63 - 6) / 3 = 19 per item, so index 1 is
// at top + 3 + 19 + 9 = top + 31. It holds only for items of equal height, so not for a menu with
// a separator.
POINT ItemPoint(HWND popup, int index, int count)
{
    RECT r{};
    GetWindowRect(popup, &r);
    const LONG height = (r.bottom - r.top - 6) / count;
    return POINT{(r.left + r.right) / 2, r.top + 3 + height * index + height / 2};
}

TEST_F(Menus, KeysChooseAnItemOfATrackedPopup)
{
    HMENU menu = SimplePopup();
    // No item is selected when the popup opens: the first Down goes to "One" and the second to
    // "Two", whose id is 12.
    EXPECT_EQ(Track(menu, TPM_RETURNCMD, m_owner, [](HWND) {
                  Key(VK_DOWN);
                  Key(VK_DOWN);
                  Key(VK_RETURN);
              }),
              12);
    EXPECT_EQ(Track(menu, TPM_RETURNCMD, m_owner, [](HWND) { Key('O'); }), 11) << "a mnemonic chooses at once";
    EXPECT_EQ(Track(menu, TPM_RETURNCMD, m_owner, [](HWND) { Key(VK_ESCAPE); }), 0);
    // Up from no selection goes to the last item, the grayed "Three". Enter leaves the menu open
    // there, so Escape is needed to end the loop and gives the result 0.
    EXPECT_EQ(Track(menu, TPM_RETURNCMD, m_owner, [](HWND) {
                  Key(VK_UP);
                  Key(VK_RETURN);
                  Key(VK_ESCAPE);
              }),
              0)
        << "a greyed item is not chosen";
    // "#32768" is the system's window class for popup menus, so finding none shows that the popup
    // window was destroyed.
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr) << "the popup is gone";
    DestroyMenu(menu);
}

TEST_F(Menus, TheOwnerHearsTheMenuLoopAndGetsTheCommand)
{
    HMENU menu = SimplePopup();
    // Index 1 of 3 is "Two". The click waits for the first WM_ENTERIDLE because that message is
    // checked below, and a click that came sooner could close the menu before it was sent.
    EXPECT_TRUE(Track(menu, 0, m_owner, [](HWND popup) { ClickAt(ItemPoint(popup, 1, 3)); }, true));
    // Without TPM_RETURNCMD the choice arrives as WM_COMMAND, after the loop has exited, so the
    // queue is pumped before the log is read.
    PumpUntilIdle();
    const std::vector<UINT> loop =
        MessagesOf(m_owner, {WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_UNINITMENUPOPUP, WM_EXITMENULOOP,
                             WM_COMMAND});
    EXPECT_EQ(loop, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_UNINITMENUPOPUP,
                                       WM_EXITMENULOOP, WM_COMMAND}));
    auto commands = ReceivedOf(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 12u);
    EXPECT_FALSE(ReceivedOf(WM_MENUSELECT).empty());
    EXPECT_FALSE(ReceivedOf(WM_ENTERIDLE).empty());
    ClearLog();
    // The point 20,20 lies outside both the owner at 100,100 and the popup near 150,150.
    // TPM_NONOTIFY keeps the owner from hearing about the popup, which the empty list below
    // confirms.
    EXPECT_FALSE(Track(menu, TPM_NONOTIFY, m_owner, [](HWND) { ClickAt(POINT{20, 20}); }))
        << "a click outside closes the menu";
    PumpUntilIdle();
    EXPECT_TRUE(MessagesOf(m_owner, {WM_INITMENUPOPUP, WM_COMMAND}).empty());
    DestroyMenu(menu);
}

TEST_F(Menus, ASubmenuOpensByKeysAndByMouse)
{
    HMENU menu = LoadMenuA(Fixture(), MAKEINTRESOURCEA(128));
    HMENU file = GetSubMenu(menu, 0);
    // Three Downs reach position 2, the item with the submenu. Right opens it with its first item,
    // 57616, selected, and one more Down moves to 57617.
    EXPECT_EQ(Track(file, TPM_RETURNCMD, m_owner, [](HWND) {
                  Key(VK_DOWN);
                  Key(VK_DOWN);
                  Key(VK_DOWN);
                  Key(VK_RIGHT);
                  Key(VK_DOWN);
                  Key(VK_RETURN);
              }),
              57617);
    auto popups = ReceivedOf(WM_INITMENUPOPUP);
    // The first WM_INITMENUPOPUP is for the File popup itself and the second for its submenu. This
    // is read before the second tracking adds more to the log.
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].wParam, reinterpret_cast<WPARAM>(GetSubMenu(file, 2)));
    EXPECT_EQ(LOWORD(popups[1].lParam), 2) << "the position of the item that opens it";
    EXPECT_EQ(Track(file, TPM_RETURNCMD, m_owner, [](HWND popup) {
                  // Clicking the "Recent" item opens its submenu; the submenu's first
                  // item lies beside it.
                  RECT r{};
                  GetWindowRect(popup, &r);
                  // ItemPoint cannot be used here because the separator makes the heights unequal.
                  // Only the two plain items above count, so the middle of position 2 is top + 3 +
                  // 38 + 9 = top + 50.
                  const LONG itemHeight = 19;
                  POINT recent{(r.left + r.right) / 2, r.top + 3 + 2 * itemHeight + itemHeight / 2};
                  ClickAt(recent);
                  // The submenu opens to the right of the popup with its first item level with its
                  // parent, so the same y is used 20 pixels past the right edge.
                  POINT inner{r.right + 20, recent.y};
                  ClickAt(inner);
              }),
              57616);
    DestroyMenu(menu);
}

TEST_F(Menus, OwnerDrawnItemsAreMeasuredAndDrawnWithTheirData)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_OWNERDRAW, 21, reinterpret_cast<LPCSTR>(0xA1));
    AppendMenuA(menu, MF_OWNERDRAW | MF_CHECKED, 22, reinterpret_cast<LPCSTR>(0xA2));
    std::vector<MEASUREITEMSTRUCT> measured;
    std::vector<DRAWITEMSTRUCT> drawn;
    // Returning true marks the message as handled with *result as its answer, and false leaves it
    // to the window's usual handling. The structures are copied since the pointers are good only
    // while the message is handled.
    React(m_owner, [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
        if (message == WM_MEASUREITEM) {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            m->itemWidth = 80;
            // The owner's answer is written into the structure, and the draw checks below expect
            // rows of exactly this height.
            m->itemHeight = 22;
            measured.push_back(*m);
            *result = TRUE;
            return true;
        }
        if (message == WM_DRAWITEM) {
            drawn.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            *result = TRUE;
            return true;
        }
        return false;
    });
    EXPECT_EQ(Track(menu, TPM_RETURNCMD, m_owner, [](HWND) {
                  Key(VK_DOWN);
                  Key(VK_DOWN);
                  Key(VK_RETURN);
              }),
              22);
    // The handler captures locals of this test by reference, so it is taken off before a failing
    // ASSERT can return and leave it pointing at dead variables.
    React(m_owner, nullptr);
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_EQ(measured[0].CtlType, ODT_MENU);
    EXPECT_EQ(measured[1].itemData, 0xA2u);
    ASSERT_FALSE(drawn.empty());
    bool sawSelectedChecked = false;
    for (const DRAWITEMSTRUCT& d : drawn) {
        EXPECT_EQ(d.CtlType, ODT_MENU);
        // For menu items hwndItem carries the menu handle rather than a window handle.
        EXPECT_EQ(d.hwndItem, reinterpret_cast<HWND>(menu));
        EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 22);
        // Item 22 is drawn more than once as the selection moves, so only a draw that is both
        // selected and checked counts, and it must carry that item's data.
        if (d.itemID == 22 && (d.itemState & ODS_SELECTED) && (d.itemState & ODS_CHECKED))
            sawSelectedChecked = d.itemData == 0xA2;
    }
    EXPECT_TRUE(sawSelectedChecked);
    DestroyMenu(menu);
}

TEST_F(Menus, OwnerDrawnSeparatorsAndPopupsKeepTheirKindAndData)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 31, "Inner");
    AppendMenuA(menu, MF_STRING, 30, "Outer");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
    // The items are changed in place, keeping their positions. For the popup the same submenu
    // handle is passed again, since ModifyMenu destroys a submenu that it replaces with something
    // else.
    ASSERT_TRUE(ModifyMenuA(menu, 1, MF_BYPOSITION | MF_SEPARATOR | MF_OWNERDRAW, 0, reinterpret_cast<LPCSTR>(0xB1)));
    ASSERT_TRUE(ModifyMenuA(menu, 2, MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW, reinterpret_cast<UINT_PTR>(sub),
                            reinterpret_cast<LPCSTR>(0xB2)));
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), MF_SEPARATOR | MF_OWNERDRAW);
    EXPECT_EQ(GetSubMenu(menu, 2), sub) << "the submenu stays with its item";
    EXPECT_TRUE(IsMenu(sub));
    std::vector<MEASUREITEMSTRUCT> measured;
    std::vector<DRAWITEMSTRUCT> drawn;
    React(m_owner, [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
        if (message == WM_MEASUREITEM) {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            m->itemWidth = 60;
            // The separator asks for a height of its own, so the draw check below can tell that
            // the owner's 5 was used and not a standard separator height.
            m->itemHeight = m->itemData == 0xB1 ? 5 : 20;
            measured.push_back(*m);
        } else if (message == WM_DRAWITEM) {
            drawn.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        } else {
            return false;
        }
        *result = TRUE;
        return true;
    });
    // WM_ENTERIDLE is sent when the loop has no messages left to handle, so waiting for it lets
    // the popup paint before Escape closes it.
    EXPECT_EQ(Track(menu, TPM_RETURNCMD, m_owner, [](HWND) { Key(VK_ESCAPE); }, true), 0);
    React(m_owner, nullptr);
    std::vector<ULONG_PTR> data;
    for (const MEASUREITEMSTRUCT& m : measured)
        data.push_back(m.itemData);
    // "Outer" is missing from the list because it is a plain string item that the menu measures
    // itself. The order follows the item positions.
    EXPECT_EQ(data, (std::vector<ULONG_PTR>{0xB1, 0xB2})) << "the separator and the popup are measured by the owner";
    bool separatorDrawn = false;
    for (const DRAWITEMSTRUCT& d : drawn)
        if (d.itemData == 0xB1)
            separatorDrawn = d.rcItem.bottom - d.rcItem.top == 5;
    EXPECT_TRUE(separatorDrawn) << "the separator is drawn by the owner at the height it asked for";
    DestroyMenu(menu);
}

// An owner-drawn item that opens a submenu shows the submenu arrow at its
// right end over what the owner drew, in the text colour the owner left in
// the DC, as the platform's own items do; an owner-drawn item without one is
// left as its owner drew it.
TEST_F(Menus, AnOwnerDrawnItemWithASubmenuShowsTheArrow)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 41, "Inner");
    AppendMenuA(menu, MF_OWNERDRAW, 40, reinterpret_cast<LPCSTR>(0xC0));
    AppendMenuA(menu, MF_OWNERDRAW | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), reinterpret_cast<LPCSTR>(0xC1));
    // Face and text colour differ, so each pixel can be told apart as the owner's background, the
    // owner's text colour or something else.
    constexpr COLORREF kFace = RGB(10, 20, 30);
    constexpr COLORREF kText = RGB(250, 240, 230);
    // The rectangles are kept by item data while drawing, so the script can later look at each
    // item's pixels without working out the layout again.
    std::map<ULONG_PTR, RECT> rects;
    React(m_owner, [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
        if (message == WM_MEASUREITEM) {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            m->itemWidth = 100;
            m->itemHeight = 20;
        } else if (message == WM_DRAWITEM) {
            const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            HBRUSH face = CreateSolidBrush(kFace);
            FillRect(d->hDC, &d->rcItem, face);
            DeleteObject(face);
            // The colour is left set in the DC on purpose: the arrow, painted after the owner has
            // finished, is expected to use it.
            SetTextColor(d->hDC, kText);
            rects[d->itemData] = d->rcItem;
        } else {
            return false;
        }
        *result = TRUE;
        return true;
    });
    // The pixels of the right end of each item that are not the owner's
    // face, and those in the text colour.
    std::map<ULONG_PTR, int> marks, inText;
    EXPECT_EQ(Track(menu, TPM_RETURNCMD, m_owner,
                    [&](HWND popup) {
                        // The pixels are read from inside the step, while the popup is still on
                        // screen. Escape comes last because it destroys the window being read.
                        HDC dc = GetDC(popup);
                        for (const auto& [data, r] : rects) {
                            int count = 0, text = 0;
                            for (LONG y = r.top; y < r.bottom; ++y)
                                for (LONG x = r.right - 18; x < r.right; ++x) {
                                    // Each comparison adds 0 or 1 over the rightmost 18 columns. A
                                    // pixel in the text colour raises both counts, and one in a
                                    // third colour raises only the first.
                                    count += GetPixel(dc, x, y) != kFace;
                                    text += GetPixel(dc, x, y) == kText;
                                }
                            marks[data] = count;
                            inText[data] = text;
                        }
                        ReleaseDC(popup, dc);
                        Key(VK_ESCAPE);
                    }),
              0);
    React(m_owner, nullptr);
    // Both items must have been drawn and read first, because indexing the map with a missing key
    // would insert a 0 and let the check on 0xC0 pass for nothing.
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0xC0], 0) << "the item without a submenu is the owner's alone";
    EXPECT_GT(marks[0xC1], 3) << "the item with a submenu shows its arrow";
    // Equal counts mean that every pixel that is not face is in the text colour, so the arrow
    // brought in no other colour.
    EXPECT_EQ(inText[0xC1], marks[0xC1]) << "in the owner's text colour";
    DestroyMenu(menu);
}

TEST_F(Menus, TheMenuBarTakesItsBandOnlyWhileItHoldsItems)
{
    RECT before{};
    // A client rectangle starts at 0,0, so its bottom is the client height, and a menu band shows
    // up as a smaller bottom.
    GetClientRect(m_owner, &before);
    HMENU bar = CreateMenu();
    ASSERT_TRUE(SetMenu(m_owner, bar));
    EXPECT_EQ(GetMenu(m_owner), bar);
    RECT after{};
    GetClientRect(m_owner, &after);
    EXPECT_EQ(after.bottom, before.bottom) << "an empty bar takes no band";
    AppendMenuA(bar, MF_STRING, 100, "&File");
    // Changing the items of an attached bar does not lay the window out again by itself.
    // DrawMenuBar does that, so it is called before each new measurement.
    ASSERT_TRUE(DrawMenuBar(m_owner));
    GetClientRect(m_owner, &after);
    EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
    DeleteMenu(bar, 0, MF_BYPOSITION);
    ASSERT_TRUE(DrawMenuBar(m_owner));
    GetClientRect(m_owner, &after);
    EXPECT_EQ(after.bottom, before.bottom) << "the bar's last item gone, so is its band";
    AppendMenuA(bar, MF_STRING, 100, "&File");
    ASSERT_TRUE(SetMenu(m_owner, bar));
    // Passing null detaches the bar without destroying it, so the test still owns the menu and
    // destroys it at the end.
    ASSERT_TRUE(SetMenu(m_owner, nullptr));
    GetClientRect(m_owner, &after);
    EXPECT_EQ(after.bottom, before.bottom);
    DestroyMenu(bar);
}

TEST_F(Menus, AMenuBarItemOpensItsPopupOnAClick)
{
    HMENU menu = LoadMenuA(Fixture(), MAKEINTRESOURCEA(128));
    SetMenu(m_owner, menu);
    PumpUntilIdle();
    ClearLog();
    RECT client{};
    GetClientRect(m_owner, &client);
    // The bar lies just above the client area, so a negative y of half its height is its middle,
    // and x = 12 falls on the first item. The point is then turned into screen coordinates for the
    // click.
    POINT file{12, -GetSystemMetrics(SM_CYMENU) / 2};
    ClientToScreen(m_owner, &file);
    display_test::RunScript({display_test::OnPopupMenu([](HWND) {
                                Key(VK_DOWN);
                                Key(VK_RETURN);
                            })},
                            [&] {
                                // The popup is not tracked by a direct call here: the click is
                                // only acted on when messages are pumped, so the pump belongs
                                // inside the script's body.
                                ClickAt(file);
                                PumpUntilIdle();
                            });
    auto commands = ReceivedOf(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 57600u) << "Down and Enter chose the first item of File";
    EXPECT_EQ(MessagesOf(m_owner, {WM_ENTERMENULOOP})[0], WM_ENTERMENULOOP);
}

TEST_F(Menus, TheSystemMenuIsTheWindowsOwnCopy)
{
    // The first call with FALSE makes the window's own copy of the system menu, and later calls
    // return the same handle, so changes to it affect this window alone.
    HMENU system = GetSystemMenu(m_owner, FALSE);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(GetSystemMenu(m_owner, FALSE), system);
    EXPECT_NE(GetMenuState(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND), static_cast<UINT>(-1));
    for (WPARAM command : {SC_MOVE, SC_SIZE, SC_MAXIMIZE})
        EXPECT_TRUE(RemoveMenu(system, static_cast<UINT>(command), MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(system, static_cast<UINT>(SC_MOVE), MF_BYCOMMAND), static_cast<UINT>(-1));
    // TRUE throws the window's copy away and returns null, so the old handle is dead and has to be
    // fetched again.
    EXPECT_EQ(GetSystemMenu(m_owner, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(system));
    EXPECT_NE(GetMenuState(GetSystemMenu(m_owner, FALSE), static_cast<UINT>(SC_MOVE), MF_BYCOMMAND),
              static_cast<UINT>(-1))
        << "a fresh copy after the revert";
}

// Shares the fixture unchanged and only gives the accelerator tests a suite name of their own.
class Accelerators : public Menus {};

TEST_F(Accelerators, KeysOfTheTableBecomeCommands)
{
    HACCEL table = LoadAcceleratorsA(Fixture(), MAKEINTRESOURCEA(128));
    ASSERT_NE(table, nullptr);
    // With a null destination the call copies nothing and returns the number of entries in the
    // table.
    EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 4);
    struct Case {
        UINT modifier;
        UINT key;
        int command;
    };
    // A command of 0 means that no command may arrive. The modifiers must match exactly: Ctrl+N
    // gives 57600, while N alone and Shift+N give nothing.
    const Case cases[] = {
        {VK_CONTROL, 'N', 57600}, {0, VK_DELETE, 57632}, {VK_CONTROL, 'C', 57634}, {VK_MENU, 'O', 57601},
        {0, 'N', 0},               {VK_SHIFT, 'N', 0},
    };
    for (const Case& c : cases) {
        ClearLog();
        if (c.modifier)
            KeyWith(c.modifier, c.key);
        else
            Key(c.key);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A message the table has taken must not be dispatched as well, or the window would
            // see the key in addition to the command.
            if (TranslateAcceleratorA(m_owner, table, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        auto commands = ReceivedOf(WM_COMMAND);
        if (!c.command) {
            EXPECT_TRUE(commands.empty()) << c.key;
            continue;
        }
        ASSERT_EQ(commands.size(), 1u) << c.key;
        // A high word of 1 marks a command from an accelerator, where a menu choice has 0. For
        // Ctrl+N the value is 0x1E100, which is 57600 with 1 above it.
        EXPECT_EQ(commands[0].wParam, MAKEWPARAM(c.command, 1)) << c.key;
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_FALSE(DestroyAcceleratorTable(table));
}

TEST_F(Accelerators, AGreyedMenuCommandIsNotSent)
{
    ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'X', 57665}};
    HACCEL table = CreateAcceleratorTableA(entries, 1);
    HMENU menu = LoadMenuA(Fixture(), MAKEINTRESOURCEA(128));
    SetMenu(m_owner, menu);
    // The key message is made by hand and handed straight to the translation, so only the Ctrl
    // state has to come from injected input. It is pumped first because the thread's key state
    // changes as its messages are processed.
    MSG msg{m_owner, WM_KEYDOWN, 'X', 0, 0, {}};
    InjectKey(VK_CONTROL, true);
    PumpUntilIdle();
    // The menu set on the window has 57665 grayed, so the call reports the key as handled although
    // no WM_COMMAND goes out.
    EXPECT_EQ(TranslateAcceleratorA(m_owner, table, &msg), 1) << "the key is taken";
    // Ctrl is released again so that it does not stay down for later input.
    InjectKey(VK_CONTROL, false);
    PumpUntilIdle();
    EXPECT_TRUE(ReceivedOf(WM_COMMAND).empty());
    DestroyAcceleratorTable(table);
}

TEST_F(Accelerators, DamagedTablesAreRefused)
{
    const BYTE unterminated[] = {0x09, 0, 'N', 0, 1, 0, 0, 0};
    std::vector<ACCEL> entries;
    // The entry is complete but lacks the 0x80 flag that marks the last one, so the table runs out
    // without an end. The next call is cut to 5 bytes, less than one 8-byte entry.
    EXPECT_FALSE(win::ReadAcceleratorTable(unterminated, sizeof unterminated, &entries));
    EXPECT_FALSE(win::ReadAcceleratorTable(unterminated, 5, &entries));
    const BYTE whole[] = {0x89, 0, 'N', 0, 1, 0, 0, 0};
    ASSERT_TRUE(win::ReadAcceleratorTable(whole, sizeof whole, &entries));
    // The flags byte 0x89 is 0x80 | 0x08 | 0x01. The end mark is stripped, leaving FCONTROL and
    // FVIRTKEY.
    EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FCONTROL);
}

TEST_F(Menus, IconsAndCursorsLoadFromTheModule)
{
    HICON icon = LoadIconA(Fixture(), MAKEINTRESOURCEA(121));
    ASSERT_NE(icon, nullptr);
    // LoadIconA hands out one shared handle per resource, so a second load returns the same value
    // and callers do not destroy it.
    EXPECT_EQ(LoadIconA(Fixture(), MAKEINTRESOURCEA(121)), icon) << "shared";
    win::user::IconImage image;
    ASSERT_TRUE(win::user::GetIconImage(icon, &image));
    EXPECT_EQ(image.width, GetSystemMetrics(SM_CXICON));
    HCURSOR cursor = LoadCursorA(Fixture(), MAKEINTRESOURCEA(245));
    ASSERT_NE(cursor, nullptr);
    ASSERT_TRUE(win::user::GetIconImage(cursor, &image));
    EXPECT_TRUE(image.cursor);
    EXPECT_EQ(LoadIconA(Fixture(), MAKEINTRESOURCEA(999)), nullptr);
    // Without LR_SHARED the caller gets an icon of its own and must destroy it, after which the
    // handle no longer yields an image. Zero sizes without LR_DEFAULTSIZE keep the resource's real
    // size, here 1, instead of SM_CXICON.
    HANDLE own = LoadImageA(Fixture(), MAKEINTRESOURCEA(121), IMAGE_ICON, 0, 0, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(win::user::GetIconImage(static_cast<HICON>(own), &image));
    EXPECT_EQ(image.width, 1) << "its own size without LR_DEFAULTSIZE";
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(own)));
    EXPECT_FALSE(win::user::GetIconImage(static_cast<HICON>(own), &image));
    SetCursor(cursor);
    EXPECT_EQ(GetCursor(), cursor);
    EXPECT_TRUE(DestroyCursor(cursor)) << "a shared cursor stays";
}

} // namespace
