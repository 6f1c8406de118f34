/*
 * Tests list boxes and combo boxes with messages, mouse and keys, comparing the selection, the
 * window styles and the exact order of notification codes sent to the parent. ListAndCombo makes
 * the parent and the controls and reads the notifications back from the message log; Combo builds
 * on it with a combo box that is filled, focused and, for some tests, already open. The log
 * gathers everything since it was last cleared, so tests clear it just before the action they
 * examine. Combo boxes made in a loop share one id, so each round destroys its own or starts from
 * a new parent.
 */
#include <gtest/gtest.h>

#include <utility>

#include "Platform/Win/Controls/tests/ControlsTestSupport.h"

namespace {

using namespace controls_test;

class ListAndCombo : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Some tests replace this parent with their own. Make and Notifications both go through
        // m_parent, so they follow the change.
        m_parent = MakeTopLevel(RECT{100, 100, 500, 400}, WS_POPUP | WS_VISIBLE);
    }
    // Neither focuses the control nor clears the log, so a test that needs a clean log clears it
    // itself. The id matters only when a test makes a second control whose notifications must be
    // told apart.
    HWND Make(const char* cls, DWORD style, RECT r, int id = 7)
    {
        HWND control = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                       r.bottom - r.top, m_parent,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
        EXPECT_NE(control, nullptr);
        PumpUntilIdle();
        return control;
    }
    std::vector<WORD> Notifications(int id = 7)
    {
        std::vector<WORD> codes;
        for (const Received& r : ReceivedOf(WM_COMMAND))
            if (r.window == m_parent && LOWORD(r.wParam) == id)
                codes.push_back(HIWORD(r.wParam));
        return codes;
    }
    static LRESULT Add(HWND control, UINT message, const char* text)
    {
        return SendMessageA(control, message, 0, reinterpret_cast<LPARAM>(text));
    }
    // Serves both LB_GETTEXT and CB_GETLBTEXT, which take an index and a buffer alike. Neither is
    // told the buffer's size, so item texts have to stay below 64 bytes.
    static std::string TextOf(HWND control, UINT message, int index)
    {
        char text[64] = {};
        SendMessageA(control, message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // The screen point of a list item's centre.
    static POINT ItemCentre(HWND list, int index)
    {
        // The rectangle comes in the list's client coordinates and already reflects scrolling, so
        // the item has to be in view for a click on the result to reach it.
        RECT r{};
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list, &p);
        return p;
    }
    static HWND DroppedList(HWND combo)
    {
        // An open combo's list is a top-level window, so it is searched for by class and not among
        // the combo's children. The search cannot tell two combos' lists apart, so a test should
        // keep only one of them alive.
        HWND list = FindWindowA("ComboLBox", nullptr);
        EXPECT_NE(list, nullptr);
        (void)combo;
        return list;
    }
    HWND m_parent = nullptr;
};

TEST_F(ListAndCombo, ListMessagesKeepASortedListOfItems)
{
    // Sorting ignores case, so the items end up as apple, Banana, cherry, pear with indexes 0 to
    // 3, whatever the order they are added in.
    HWND list = Make("ListBox", LBS_NOTIFY | LBS_SORT | WS_VSCROLL, RECT{10, 10, 150, 110});
    for (const char* fruit : {"pear", "apple", "Banana", "cherry"})
        Add(list, LB_ADDSTRING, fruit);
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT expected;
    };
    // The cases run in order on one list, and some depend on those before: the failed LB_SETCURSEL
    // clears the selection made by "ch", and the last case deletes apple, which leaves 3 items
    // with Banana first. A start index of -1 searches from the top.
    const Case cases[] = {
        {"count", LB_GETCOUNT, 0, 0, 4},
        {"exact match ignores case", LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BANANA"), 1},
        {"prefix match", LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("pe"), 3},
        {"no match", LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("kiwi"), LB_ERR},
        {"text length", LB_GETTEXTLEN, 2, 0, 6},
        {"text length out of range", LB_GETTEXTLEN, 9, 0, LB_ERR},
        {"no selection yet", LB_GETCURSEL, 0, 0, LB_ERR},
        {"select a string", LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ch"), 2},
        {"the selection", LB_GETCURSEL, 0, 0, 2},
        {"selecting past the end fails", LB_SETCURSEL, 9, 0, LB_ERR},
        {"and clears the selection", LB_GETCURSEL, 0, 0, LB_ERR},
        {"item data", LB_SETITEMDATA, 1, 0x5150, TRUE},
        {"reads back", LB_GETITEMDATA, 1, 0, 0x5150},
        {"item data out of range", LB_GETITEMDATA, 9, 0, LB_ERR},
        {"insert past the end fails", LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x"), LB_ERR},
        {"delete out of range fails", LB_DELETESTRING, 9, 0, LB_ERR},
        {"delete answers the count", LB_DELETESTRING, 0, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageA(list, c.message, c.wParam, c.lParam), c.expected) << c.what;
    EXPECT_EQ(TextOf(list, LB_GETTEXT, 0), "Banana");
    EXPECT_TRUE(Notifications().empty()) << "changes made by messages are not reported";
}

TEST_F(ListAndCombo, ClicksAndKeysSelectAndNotify)
{
    HWND list = Make("ListBox", LBS_NOTIFY, RECT{10, 10, 150, 110});
    for (const char* item : {"one", "two", "three"})
        Add(list, LB_ADDSTRING, item);
    PumpUntilIdle();
    ClearLog();
    // The list does not have the focus yet, so the first click reports LBN_SETFOCUS before the
    // change of selection.
    ClickAt(ItemCentre(list, 1));
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Notifications(), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE}));
    ClearLog();
    // A second click on the same spot, soon after the first, counts as a double click. The item is
    // already selected, so no LBN_SELCHANGE comes with it.
    ClickAt(ItemCentre(list, 1));
    PumpUntilIdle();
    EXPECT_EQ(Notifications(), (std::vector<WORD>{LBN_DBLCLK}));
    ClearLog();
    // The first key moves from item 1 to 2, the last one. The second has nowhere to go and must
    // not send another notification.
    Key(VK_DOWN);
    Key(VK_DOWN);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Notifications(), (std::vector<WORD>{LBN_SELCHANGE})) << "the last item stops the second move";
    ClearLog();
    // The search starts after the selected "three" and wraps round to the top, where it finds
    // "one".
    Key('O');
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0) << "a letter finds the next item starting with it";
    // The low word of the answer is the nearest item's index; the high word is 1 when the point
    // lies on no item.
    EXPECT_EQ(LOWORD(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 2))), 0);
    EXPECT_EQ(HIWORD(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 95))), 1) << "below the last item";
}

TEST_F(ListAndCombo, AListWithoutNotifyStaysSilent)
{
    // The LBS_NOTIFY style is left out: the click still selects, but not even the focus change is
    // reported.
    HWND list = Make("ListBox", 0, RECT{10, 10, 150, 110});
    Add(list, LB_ADDSTRING, "one");
    Add(list, LB_ADDSTRING, "two");
    PumpUntilIdle();
    ClearLog();
    ClickAt(ItemCentre(list, 1));
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(Notifications().empty());
}

TEST_F(ListAndCombo, AnOwnerDrawnListIsMeasuredOnceAndDrawnWithItsData)
{
    int measures = 0;
    std::vector<DRAWITEMSTRUCT> drawn;
    std::vector<ULONG_PTR> deleted;
    // Installed before the list is created, because WM_MEASUREITEM is sent during creation and
    // would otherwise be missed. The lambda refers to this test's local variables, so it must be
    // removed before they go out of scope.
    React(m_parent, [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
        if (message == WM_MEASUREITEM) {
            ++measures;
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 24;
            *result = TRUE;
            return true;
        }
        if (message == WM_DRAWITEM) {
            // The structure is copied because the pointer in lParam is good only while the message
            // is being handled.
            drawn.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            *result = TRUE;
            return true;
        }
        if (message == WM_DELETEITEM) {
            deleted.push_back(reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->itemData);
            *result = TRUE;
            return true;
        }
        return false;
    });
    HWND list = Make("ListBox", LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, RECT{10, 10, 150, 110});
    EXPECT_EQ(measures, 1);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), 24);
    Add(list, LB_ADDSTRING, "first");
    Add(list, LB_ADDSTRING, "second");
    SendMessageA(list, LB_SETITEMDATA, 1, 0xBEEF);
    // Drops whatever was drawn earlier, so that the list begins with the repaint caused by the new
    // selection.
    drawn.clear();
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    PumpUntilIdle();
    EXPECT_EQ(measures, 1) << "items are not measured one by one";
    ASSERT_GE(drawn.size(), 2u);
    // The items are painted from the top, so the second entry is item 1. It starts at 24, just
    // below one item of the height answered to WM_MEASUREITEM.
    const DRAWITEMSTRUCT& second = drawn[1];
    EXPECT_EQ(second.CtlType, ODT_LISTBOX);
    EXPECT_EQ(second.itemID, 1u);
    EXPECT_EQ(second.itemData, 0xBEEFu);
    EXPECT_TRUE(second.itemState & ODS_SELECTED);
    EXPECT_EQ(second.rcItem.top, 24);
    EXPECT_EQ(TextOf(list, LB_GETTEXT, 1), "second");
    SendMessageA(list, LB_SETITEMHEIGHT, 0, 30);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), 30);
    // Deleting an item hands its data back to the owner, which is the moment to free what it
    // points to. Only the deleted item is reported.
    SendMessageA(list, LB_DELETESTRING, 1, 0);
    EXPECT_EQ(deleted, (std::vector<ULONG_PTR>{0xBEEF}));
    React(m_parent, nullptr); // the reaction's captures end with the test
}

TEST_F(ListAndCombo, AListShowsItsScrollBarOnlyWhenItemsOverflow)
{
    HWND list = Make("ListBox", LBS_NOTIFY | WS_VSCROLL | WS_HSCROLL, RECT{10, 10, 150, 110});
    Add(list, LB_ADDSTRING, "one");
    // The style given at creation allows a scroll bar, but the bit in the window's style tells
    // whether the bar is shown now. One item fits, so the bit is off.
    EXPECT_FALSE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
    for (int i = 0; i < 30; ++i)
        Add(list, LB_ADDSTRING, ("item " + std::to_string(i)).c_str());
    EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
    // The vertical scroll position counts items, not pixels, so it equals the index of the top
    // item.
    SendMessageA(list, LB_SETTOPINDEX, 5, 0);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 5);
    EXPECT_FALSE(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL);
    // The list does not measure its texts for this: the horizontal bar appears because the stated
    // extent of 600 pixels is wider than the window's 140.
    SendMessageA(list, LB_SETHORIZONTALEXTENT, 600, 0);
    EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL);
    EXPECT_EQ(SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0), 600);
    // Emptying the list must also take the vertical bar away again.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_FALSE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
}

class Combo : public ListAndCombo {
protected:
    // Returns a combo with four unsorted items, red selected and the focus set. The log is cleared
    // last, so neither the focus change nor the setup shows in a test's notifications. The
    // window's height of 140 is mostly meant for the list, since the closed combo is only as high
    // as its field.
    HWND MakeCombo(DWORD kind)
    {
        HWND combo = Make("ComboBox", kind | WS_VSCROLL | WS_TABSTOP, RECT{10, 10, 160, 150});
        for (const char* item : {"red", "green", "blue", "black"})
            Add(combo, CB_ADDSTRING, item);
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
        SetFocus(combo);
        PumpUntilIdle();
        ClearLog();
        return combo;
    }
    // A drop-down list of 30 items, open: its list shows a scroll bar.
    HWND MakeOpenLongCombo()
    {
        HWND combo = MakeCombo(CBS_DROPDOWNLIST);
        // Counts from 4 because MakeCombo has already added four items, which makes 30 in all.
        for (int i = 4; i < 30; ++i)
            Add(combo, CB_ADDSTRING, ("item " + std::to_string(i)).c_str());
        // Opening the list leaves a CBN_DROPDOWN in the log, which is not cleared here. Tests that
        // start from this helper expect it as their first code.
        ClickAt(CentreOf(combo));
        PumpUntilIdle();
        EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
        EXPECT_TRUE(GetWindowLongA(DroppedList(combo), GWL_STYLE) & WS_VSCROLL);
        return combo;
    }
    static void Wheel(HWND over, int delta) { win::user::InjectMouseWheel(CentreOf(over), delta); }
};

TEST_F(Combo, ListMessagesWorkInTheirComboForm)
{
    HWND combo = MakeCombo(CBS_DROPDOWNLIST);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BLUE")), 2);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(WindowText(combo), "blue");
    EXPECT_EQ(TextOf(combo, CB_GETLBTEXT, 1), "green");
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 9, 0), CB_ERR);
    // As in a list box, an index past the end fails and also clears the selection, so CB_GETCURSEL
    // answers CB_ERR next.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // Answers the index of the new item. With it there are five, so deleting it again below leaves
    // the 4 that CB_DELETESTRING answers.
    EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("white")), 0);
    EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, 0, 77), TRUE);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 0, 0), 77);
    EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 0, 0), 4);
    EXPECT_TRUE(Notifications().empty()) << "messages do not notify";
    RECT r{};
    GetWindowRect(combo, &r);
    EXPECT_LT(r.bottom - r.top, 40) << "the window is the field; the rest is the list's";
}

TEST_F(Combo, ItsItemsOutliveTheParentsDestroyMessage)
{
    // A window frees what its combo boxes' items point to when it is
    // destroyed: the drop-down list goes only with the combo box itself.
    for (DWORD kind : {DWORD(CBS_DROPDOWNLIST), DWORD(CBS_DROPDOWN), DWORD(CBS_SIMPLE)}) {
        // Each round destroys its parent, so the next one needs a new one.
        m_parent = MakeTopLevel(RECT{100, 100, 500, 400}, WS_POPUP | WS_VISIBLE);
        HWND combo = MakeCombo(kind);
        // Starts at -2, which is neither a count nor CB_ERR, so it also shows if the message never
        // came.
        LRESULT countAtDestroy = -2;
        // Only watches. WM_DESTROY reaches the parent before its children are destroyed, so the
        // combo box must still answer with all 4 items.
        React(m_parent, [&](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
            if (message == WM_DESTROY)
                countAtDestroy = SendDlgItemMessageA(m_parent, 7, CB_GETCOUNT, 0, 0);
            return false;
        });
        (void)combo;
        ASSERT_TRUE(DestroyWindow(m_parent));
        EXPECT_EQ(countAtDestroy, 4) << "style " << kind;
        // The list is a top-level window and not the parent's child, so its going away with the
        // combo box is checked separately.
        EXPECT_EQ(FindWindowA("ComboLBox", nullptr), nullptr) << "the list went with its combo box";
    }
}

TEST_F(Combo, AChoiceByClickIsReportedOnceWhenTheListCloses)
{
    HWND combo = MakeCombo(CBS_DROPDOWNLIST);
    ClickAt(CentreOf(combo));
    PumpUntilIdle();
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    HWND list = DroppedList(combo);
    EXPECT_TRUE(IsWindowVisible(list));
    RECT comboRect{};
    RECT listRect{};
    GetWindowRect(combo, &comboRect);
    GetWindowRect(list, &listRect);
    EXPECT_EQ(listRect.top, comboRect.bottom) << "the list drops below the field";
    EXPECT_NE(GetActiveWindow(), list) << "the list takes no activation";
    ClickAt(ItemCentre(list, 2));
    PumpUntilIdle();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    // The order is part of the contract: the choice is accepted, then the list closes, and only
    // then is the new selection reported.
    EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
}

TEST_F(Combo, AChoiceByKeysIsReportedOnce)
{
    HWND combo = MakeCombo(CBS_DROPDOWNLIST);
    // Alt+Down opens the list. The two Downs move the highlight from 0 to 2 without a report, and
    // Return accepts, so there is one CBN_SELCHANGE and not two.
    KeyWith(VK_MENU, VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RETURN);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
    ClearLog();
    // Nothing opens or closes here, so CBN_DROPDOWN and CBN_CLOSEUP are missing and the move from
    // 2 to 3 is reported straight away.
    Key(VK_DOWN);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_SELENDOK, CBN_SELCHANGE})) << "a closed list changes at once";
}

TEST_F(Combo, FocusGivenToTheComboItselfIsReportedAndSoIsItsLeaving)
{
    // A dialog's access key and a refused value give the focus to the
    // combo, which passes it to its edit: the edit's text is chosen whole.
    for (DWORD kind : {static_cast<DWORD>(CBS_DROPDOWN), static_cast<DWORD>(CBS_DROPDOWNLIST)}) {
        SCOPED_TRACE(kind);
        HWND combo = MakeCombo(kind);
        // Has its own id of 8, so its notifications do not mix with those of the combo.
        HWND other = Make("Button", WS_TABSTOP, RECT{200, 10, 260, 30}, 8);
        SetFocus(other);
        // Set while the focus is elsewhere, so the selection checked below can only come from the
        // combo getting the focus back.
        SendMessageA(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("green"));
        ClearLog();
        SetFocus(combo);
        PumpUntilIdle();
        if (kind == CBS_DROPDOWN) {
            // Both start with values that differ from the expected 0 and 5, so the check fails if
            // the message writes nothing.
            DWORD from = 1, to = 0;
            // The focus has moved on to the inner edit, so GetFocus gives the window to ask. A
            // drop-down list has no edit, and for that kind the check is left out.
            SendMessageA(GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
            EXPECT_EQ(std::make_pair(from, to), std::make_pair(DWORD{0}, DWORD{5}));
        }
        SetFocus(other);
        PumpUntilIdle();
        // The focus passes from the combo to its edit, yet the parent must see one pair of codes
        // and none for the step inside.
        EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_SETFOCUS, CBN_KILLFOCUS}));
        DestroyWindow(other);
        DestroyWindow(combo);
    }
}

TEST_F(Combo, TheWheelOverAClosedComboStepsThroughItsItemsAndReportsEachTurn)
{
    struct Case {
        const char* name;
        DWORD kind;
        int start;
        // Wheel amounts sent one after another. The field changes says how many of these turns
        // should be reported, which need not equal the number of items moved.
        std::vector<int> turns;
        int selected;
        int changes;
    };
    // Turning toward the user is negative and moves down the list. Two notches in one turn go from
    // 0 to 2 but are reported once; two halves of -60 add up to one step and one report; five
    // notches from item 2 stop at 3, the last.
    const Case cases[] = {
        {"a notch toward the user", CBS_DROPDOWNLIST, 0, {-WHEEL_DELTA}, 1, 1},
        {"a notch away", CBS_DROPDOWNLIST, 2, {WHEEL_DELTA}, 1, 1},
        {"two notches in one turn", CBS_DROPDOWNLIST, 0, {-2 * WHEEL_DELTA}, 2, 1},
        {"half notches add up", CBS_DROPDOWNLIST, 0, {-WHEEL_DELTA / 2, -WHEEL_DELTA / 2}, 1, 1},
        {"the first item stops it", CBS_DROPDOWNLIST, 0, {WHEEL_DELTA}, 0, 0},
        {"the last item stops it", CBS_DROPDOWNLIST, 2, {-5 * WHEEL_DELTA}, 3, 1},
        {"the edit of a drop-down combo", CBS_DROPDOWN, 0, {-WHEEL_DELTA, -WHEEL_DELTA}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND combo = MakeCombo(c.kind);
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(c.start), 0);
        ClearLog();
        for (int delta : c.turns)
            Wheel(combo, delta);
        PumpUntilIdle();
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), c.selected);
        // The shown text has to follow the selection, in the edit of a drop-down combo too.
        EXPECT_EQ(WindowText(combo), TextOf(combo, CB_GETLBTEXT, c.selected));
        // Builds the expected codes as one pair for each reported turn. A turn that moves nothing
        // must leave the log empty.
        std::vector<WORD> reported;
        for (int i = 0; i < c.changes; ++i)
            reported.insert(reported.end(), {CBN_SELENDOK, CBN_SELCHANGE});
        EXPECT_EQ(Notifications(), reported);
        EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
        DestroyWindow(combo);
    }
}

TEST_F(Combo, TheWheelScrollsTheOpenListAndChoosesNothing)
{
    HWND combo = MakeOpenLongCombo();
    HWND list = DroppedList(combo);
    Wheel(list, -WHEEL_DELTA);
    PumpUntilIdle();
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    // How far one notch scrolls is left open; it only has to move the list.
    EXPECT_GT(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
    // Scrolling has not touched the selection, so Esc leaves it at 0 and the list closes as
    // cancelled.
    Key(VK_ESCAPE);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(Combo, TheOpenListsScrollBarScrollsItAndLeavesItOpen)
{
    enum class Part { DownArrow, Thumb, ShaftBelowThumb };
    struct Case {
        const char* name;
        Part part;
        LONG drag; // pixels down while held
    };
    const Case cases[] = {
        {"down arrow", Part::DownArrow, 0},
        {"thumb dragged", Part::Thumb, 40},
        {"shaft below the thumb", Part::ShaftBelowThumb, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND combo = MakeOpenLongCombo();
        HWND list = DroppedList(combo);
        RECT r{};
        GetWindowRect(list, &r);
        const LONG bar = GetSystemMetrics(SM_CXVSCROLL);
        const LONG border = GetSystemMetrics(SM_CXBORDER);
        // The bar runs along the right edge inside the border, so half its width further in is its
        // middle.
        POINT at{r.right - border - bar / 2, 0};
        // The arrows are taken to be as high as the bar is wide. The list starts at the top, so
        // the thumb lies directly under the upper arrow, and 3 pixels further down is inside it.
        // The shaft is hit 3 pixels above the lower arrow, far from the thumb.
        switch (c.part) {
        case Part::DownArrow: at.y = r.bottom - border - bar / 2; break;
        case Part::Thumb: at.y = r.top + border + bar + 3; break;
        case Part::ShaftBelowThumb: at.y = r.bottom - border - bar - 3; break;
        }
        // Press and release are sent apart so that the thumb can be dragged 40 pixels in between.
        // For the other two parts the drag is 0, which makes it a plain click.
        InjectMouseMove(at);
        InjectMouseButton(MouseButton::Left, true, at);
        const POINT to{at.x, at.y + c.drag};
        InjectMouseMove(to);
        InjectMouseButton(MouseButton::Left, false, to);
        PumpUntilIdle();
        EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
        EXPECT_TRUE(IsWindowVisible(list));
        const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
        EXPECT_GT(top, 0);
        // Nothing but the opening is reported: pressing the bar must neither choose an item nor
        // close the list as an outside click would.
        EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_DROPDOWN}));
        // The list still answers the pointer: a click chooses an item.
        ClickAt(ItemCentre(list, top + 1));
        PumpUntilIdle();
        EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
        // The click hit the second visible item, so the selection has to allow for how far the
        // list was scrolled.
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), top + 1);
        DestroyWindow(combo);
    }
}

TEST_F(Combo, AnOutsideClickOrEscClosesWithoutAChoice)
{
    HWND combo = MakeCombo(CBS_DROPDOWNLIST);
    ClickAt(CentreOf(combo));
    PumpUntilIdle();
    HWND list = DroppedList(combo);
    InjectMouseMove(ItemCentre(list, 3)); // hovering moves the highlight only
    PumpUntilIdle();
    // A screen point inside the parent but to the right of the combo, which ends at 260.
    ClickAt(POINT{450, 350});
    PumpUntilIdle();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    ClearLog();
    // F4 opens the list as a click does. Down then moves the highlight, and Esc has to drop it and
    // keep item 0.
    Key(VK_F4);
    Key(VK_DOWN);
    Key(VK_ESCAPE);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(Combo, ADropDownComboEditsItsTextAndTakesTheChoice)
{
    HWND combo = MakeCombo(CBS_DROPDOWN | CBS_AUTOHSCROLL);
    EXPECT_EQ(WindowText(combo), "red");
    win::user::InjectText("dish");
    PumpUntilIdle();
    EXPECT_EQ(WindowText(combo), "dish") << "the text was selected, so typing replaced it";
    std::vector<WORD> codes = Notifications();
    // Only the presence of CBN_EDITCHANGE is checked, not the whole sequence of codes.
    EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_EDITCHANGE), codes.end());
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(WindowText(combo), "green");
    // The limit holds for typing only: choosing "blue" below still puts all 4 letters into the
    // edit.
    EXPECT_EQ(SendMessageA(combo, CB_LIMITTEXT, 3, 0), TRUE);
    ClearLog();
    Key(VK_DOWN);
    PumpUntilIdle();
    EXPECT_EQ(WindowText(combo), "blue");
    codes = Notifications();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELCHANGE), 1);
}

TEST_F(Combo, ATallWindowGivesItsHeightToTheListAndPaintsNothingBelowTheField)
{
    // The parent paints itself red: whatever the combo box does not cover stays red.
    const COLORREF red = RGB(200, 0, 0);
    HBRUSH redBrush = CreateSolidBrush(red);
    // Takes the place of the parent from SetUp, so that MakeCombo puts its combo on the red
    // window.
    m_parent = MakeTopLevel(RECT{100, 100, 500, 400}, WS_POPUP | WS_VISIBLE, RecordingClass(0, redBrush));
    for (DWORD kind : {static_cast<DWORD>(CBS_DROPDOWNLIST), static_cast<DWORD>(CBS_DROPDOWN)}) {
        SCOPED_TRACE(kind);
        HWND combo = MakeCombo(kind);
        // An index of -1 asks for the height of the field; other values ask about the list's
        // items.
        const LONG field = static_cast<LONG>(SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
        // Asks for 200 pixels. The window keeps only the field's height, and the 200 come back as
        // the height of the dropped rectangle, which counts field and list together.
        MoveWindow(combo, 10, 10, 150, 200, TRUE);
        RECT r{};
        GetWindowRect(combo, &r);
        EXPECT_EQ(r.bottom - r.top, field) << "the window stays the field";
        RECT dropped{};
        SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        EXPECT_EQ(dropped.bottom - dropped.top, 200) << "the rest is the list's";
        InvalidateRect(m_parent, nullptr, TRUE);
        PumpUntilIdle();
        HDC dc = GetDC(m_parent);
        // The points lie below the field but inside the 200 pixels asked for, which end at 210.
        // Anything the combo painted there would cover the parent's red.
        for (const POINT p : {POINT{80, 10 + field + 20}, POINT{150, 10 + field + 20}, POINT{150, 190}})
            EXPECT_EQ(GetPixel(dc, p.x, p.y), red) << "no strip below the field at " << p.x << "," << p.y;
        // The combo spans 10 to 160 across, so 150 falls on the button at its right end. This
        // guards against passing just because nothing was drawn.
        EXPECT_NE(GetPixel(dc, 150, 10 + field / 2), red) << "the button is drawn in the field";
        ReleaseDC(m_parent, dc);
        // The list drops as high as the window asked, at most its items.
        SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
        RECT list{};
        GetWindowRect(DroppedList(combo), &list);
        EXPECT_EQ(list.top, r.bottom);
        SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
        DestroyWindow(combo);
    }
    // The window goes first, because its class paints the background with this brush.
    DestroyWindow(m_parent);
    DeleteObject(redBrush);
}

TEST_F(Combo, ASimpleComboShowsItsListBelowTheEdit)
{
    HWND combo = MakeCombo(CBS_SIMPLE);
    // In this kind the list is a child of the combo with the id 1000, not a top-level window, so
    // DroppedList would not find it.
    HWND list = GetDlgItem(combo, 1000);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    ClickAt(ItemCentre(list, 3));
    PumpUntilIdle();
    EXPECT_EQ(WindowText(combo), "black");
    // The list is always open, so there is no opening or closing to report, and only the change of
    // selection comes.
    EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_SELCHANGE}));
}

} // namespace
