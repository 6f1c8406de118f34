/*
 * Checks an owner-drawn popup menu: how its items are numbered, measured and drawn, and which ones
 * stay plain when there are too many. Build turns nested item lists into real menus, and
 * PrepareItems marks the items that fit as owner-drawn, with a record number as their item data.
 * Some tests then call the menu's measuring and drawing directly, while others track the popup
 * from a frame whose handlers forward to the same menu and log the results. Preparation must come
 * before tracking or drawing by record. Pixels are compared with skin art or with a second, plain
 * menu.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Win32/Toolkit/PopupMenu.h"
#include "Win32/Toolkit/tests/ControlsTestSupport.h"
#include "Win32/Toolkit/tests/SkinFixtures.h"

namespace {

using namespace dialog_test;

// The frame that tracks the fixture popups: it hands the menu messages to
// its KLMenu, as the main frame does, and keeps what it handed over.
class MenuFrame : public CWnd {
public:
    KLMenu* menu = nullptr;
    std::vector<MEASUREITEMSTRUCT> measured;
    // The copies outlast the paint but their hDC does not, so the tests read only itemData and
    // rcItem from them.
    std::vector<DRAWITEMSTRUCT> drawn;

protected:
    afx_msg void OnMeasureItem(int, LPMEASUREITEMSTRUCT item)
    {
        // Measuring fills in the size fields, so the copy has to be taken afterwards to hold the
        // result.
        menu->MeasureItem(item);
        measured.push_back(*item);
    }
    afx_msg void OnDrawItem(int, LPDRAWITEMSTRUCT item)
    {
        menu->DrawItem(item);
        drawn.push_back(*item);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MenuFrame, CWnd)
    ON_WM_MEASUREITEM()
    ON_WM_DRAWITEM()
END_MESSAGE_MAP()

struct Item {
    const char* text;
    UINT id = 0;                // 0 with a text: a submenu of `children`
    std::vector<Item> children = {};
};

// Recurses into submenus and returns a handle the caller must destroy. DestroyMenu also destroys
// attached submenus, so one call on the top handle frees the whole tree.
HMENU Build(const std::vector<Item>& items)
{
    HMENU menu = CreatePopupMenu();
    for (const Item& item : items) {
        // A separator has id 0 as well, so the missing text must be tested before the id, or the
        // item would become an empty submenu.
        if (!item.text)
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        else if (item.id == 0)
            AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(Build(item.children)), item.text);
        else
            AppendMenuA(menu, MF_STRING, item.id, item.text);
    }
    return menu;
}

// Looks the item up by position, because separators and submenu entries have no id of their own.
// The struct starts zeroed, so a failed lookup reads as an item that is not owner-drawn.
MENUITEMINFOA InfoOf(HMENU menu, UINT position)
{
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_SUBMENU;
    GetMenuItemInfoA(menu, position, TRUE, &info);
    return info;
}

// Reads the pixels row by row, the same order as ArtBlock, so two blocks of equal size compare
// with ==. In a block 16 wide, pixel (3, 1) is element 19.
std::vector<COLORREF> Block(CDC& dc, int left, int top, int width, int height)
{
    std::vector<COLORREF> pixels;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            pixels.push_back(dc.GetPixel(x, y));
    return pixels;
}

// Renders the art and keeps its top left part as COLORREFs, the form GetPixel returns, ready to
// compare with Block.
std::vector<COLORREF> ArtBlock(int id, int width, int height)
{
    const skinart::Canvas art = controls_test::ControlArt(id);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(controls_test::ToColorref(art.At(x, y)));
    return pixels;
}

class PopupMenu : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Input timings outlive a single test, so the old ones are kept here for TearDown to put
        // back.
        m_timings = win::user::GetInputTimings();
        win::user::InputTimings fast = m_timings;
        // A short delay keeps the tests from waiting long for a submenu to open.
        fast.menuShowDelay = 10;
        win::user::SetInputTimings(fast);
        ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "Menu Frame", WS_POPUP | WS_VISIBLE,
                                   CRect(50, 50, 450, 350), nullptr, 0));
        // The frame's handlers use this pointer unchecked, so it must be set before any popup is
        // tracked.
        frame.menu = &menu;
    }
    void TearDown() override
    {
        frame.DestroyWindow();
        win::user::SetInputTimings(m_timings);
        DialogTest::TearDown();
    }

    // Prepares the popup, tracks it from the frame and runs `act` once it
    // shows, then closes it.
    void Track(HMENU popup, std::function<void(HWND)> act = [](HWND) {})
    {
        CMenu* wrapped = CMenu::FromHandle(popup);
        menu.PrepareItems(wrapped, 150, 150, 0);
        // After the act's own keys: each Esc closes one level of the popup.
        display_test::RunScript({display_test::OnPopupMenu([&](HWND shown) {
                                    // Forces the pending paint now, so the items are on screen and
                                    // logged in frame.drawn before the act looks at them.
                                    UpdateWindow(shown);
                                    act(shown);
                                    for (int level = 0; level < 3; ++level)
                                        PressKey(VK_ESCAPE);
                                })},
                                [&] { TrackPopupMenu(popup, TPM_RETURNCMD, 150, 150, 0, frame.GetSafeHwnd(), nullptr); });
        // Ends what the first PrepareItems began: with no menu and -1 the KLMenu is inactive, as
        // the last test expects.
        menu.PrepareItems(nullptr, 0, 0, -1);
    }
    // Returns the first logged drawing of the record, or null if it was not drawn. The pointer
    // goes into frame.drawn, so a later paint that adds to the vector can invalidate it.
    const DRAWITEMSTRUCT* DrawnItem(ULONG_PTR data) const
    {
        for (const DRAWITEMSTRUCT& d : frame.drawn)
            if (d.itemData == data)
                return &d;
        return nullptr;
    }
    // The item drawn by itself on a canvas of its own.
    void DrawAlone(skin_fixtures::Canvas& canvas, ULONG_PTR data, UINT state, const RECT& r)
    {
        // Fills in by hand what the system would send with WM_DRAWITEM, so an item can be drawn in
        // any state without showing a popup.
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.itemState = state;
        draw.itemData = data;
        draw.hDC = canvas.dc.GetSafeHdc();
        draw.rcItem = r;
        menu.DrawItem(&draw);
    }

    // Declared before the frame so that it is destroyed after it, since the frame keeps a pointer
    // to it.
    KLMenu menu;
    MenuFrame frame;

private:
    win::user::InputTimings m_timings;
};

// Numbering goes depth first: First is record 1, its submenu takes 2 and 3, and Beta follows with
// 4. Ten records result, of which five belong to the top menu.
TEST_F(PopupMenu, SubmenusAreNumberedAfterTheItemThatOpensThemWithoutOverlap)
{
    HMENU popup = Build({{"Alpha", 1},
                         {"First", 0, {{"One", 11}, {"Two", 12}}},
                         {"Beta", 2},
                         {"Second", 0, {{"Three", 21}, {"Four", 22}, {"Five", 23}}},
                         {"Gamma", 3}});
    EXPECT_EQ(menu.PrepareItems(CMenu::FromHandle(popup), 10, 20, 0), 10);
    EXPECT_EQ(menu.GetTopCount(), 5);
    // (menu, position) -> record, text, last of its menu.
    HMENU first = GetSubMenu(popup, 1);
    HMENU second = GetSubMenu(popup, 3);
    struct Expected {
        HMENU menu;
        UINT position;
        ULONG_PTR record;
        const char* text;
        int last;
    } const expected[] = {
        {popup, 0, 0, "Alpha", 0},  {popup, 1, 1, "First", 0},  {first, 0, 2, "One", 0},
        {first, 1, 3, "Two", 1},    {popup, 2, 4, "Beta", 0},   {popup, 3, 5, "Second", 0},
        {second, 0, 6, "Three", 0}, {second, 1, 7, "Four", 0},  {second, 2, 8, "Five", 1},
        {popup, 4, 9, "Gamma", 1},
    };
    for (const Expected& e : expected) {
        const MENUITEMINFOA info = InfoOf(e.menu, e.position);
        EXPECT_TRUE(info.fType & MFT_OWNERDRAW) << e.text;
        EXPECT_EQ(info.dwItemData, e.record) << e.text;
        EXPECT_STREQ(menu.GetItem(static_cast<int>(e.record)).text, e.text);
        EXPECT_EQ(menu.GetItem(static_cast<int>(e.record)).last, e.last) << e.text;
    }
    EXPECT_EQ(GetSubMenu(popup, 1), first) << "a submenu stays with its item";
    menu.PrepareItems(nullptr, 0, 0, -1);
    // The first Down selects Alpha, the second First, and Right opens the submenu of First. Second
    // stays closed, so its records 6 to 8 are missing from the measured list.
    Track(popup, [](HWND) { PressKey(VK_DOWN); PressKey(VK_DOWN); PressKey(VK_RIGHT); });
    std::vector<ULONG_PTR> measured;
    for (const MEASUREITEMSTRUCT& m : frame.measured)
        measured.push_back(m.itemData);
    EXPECT_EQ(measured, (std::vector<ULONG_PTR>{0, 1, 4, 5, 9, 2, 3})) << "the top menu, then the opened submenu";
    DestroyMenu(popup);
}

TEST_F(PopupMenu, ASeparatorIsTenPixelsLowerThanATextItemAndShowsItsGroove)
{
    HMENU popup = Build({{"Open", 1}, {nullptr}, {"Close", 2}});
    std::vector<COLORREF> groove;
    Track(popup, [&](HWND window) {
        const DRAWITEMSTRUCT* line = DrawnItem(1);
        ASSERT_NE(line, nullptr);
        CDC* dc = window ? CWnd::FromHandle(window)->GetDC() : nullptr;
        ASSERT_NE(dc, nullptr);
        const RECT& r = line->rcItem;
        // Centres the two-pixel groove in the item: a separator 12 pixels high would have it 5
        // pixels below its top.
        const int top = r.top + (r.bottom - r.top - 2) / 2;
        groove = Block(*dc, r.left + 5, top, 16, 2);
        EXPECT_EQ(dc->GetPixel(r.left + 2, top), kDialogBack) << "the line stops 5 pixels from the edge";
        CWnd::FromHandle(window)->ReleaseDC(dc);
    });
    // Looked up again outside the act, because a failed ASSERT inside the lambda only leaves the
    // lambda and the test goes on.
    const DRAWITEMSTRUCT* open = DrawnItem(0);
    const DRAWITEMSTRUCT* line = DrawnItem(1);
    ASSERT_TRUE(open && line);
    EXPECT_EQ((open->rcItem.bottom - open->rcItem.top) - (line->rcItem.bottom - line->rcItem.top), 10);
    EXPECT_EQ(groove, ArtBlock(611, 16, 2));
    DestroyMenu(popup);
}

TEST_F(PopupMenu, TheLabelIsLeftAndTheAcceleratorRightAlignedTenPixelsFromTheEdge)
{
    HMENU popup = Build({{"Open\tCtrl+O", 1}, {"Exit", 2}});
    int labelLeft = -1;
    int inkRight = -1;
    RECT item{};
    Track(popup, [&](HWND window) {
        const DRAWITEMSTRUCT* open = DrawnItem(0);
        ASSERT_NE(open, nullptr);
        item = open->rcItem;
        CDC* dc = CWnd::FromHandle(window)->GetDC();
        // Columns are scanned from left to right, so the first pixel that differs from the
        // background marks the label's left edge and the last one the accelerator's right edge.
        for (int x = item.left; x < item.right; ++x)
            for (int y = item.top; y < item.bottom; ++y)
                if (dc->GetPixel(x, y) != kDialogBack) {
                    if (labelLeft < 0)
                        labelLeft = x;
                    inkRight = x;
                }
        CWnd::FromHandle(window)->ReleaseDC(dc);
    });
    CClientDC screen(nullptr);
    CFont* old = screen.SelectObject(&GetSkinState().m_fontUI);
    TEXTMETRICA metrics{};
    screen.GetTextMetrics(&metrics);
    screen.SelectObject(old);
    // The indent depends on the font: with an average character width of 6 the text starts 18
    // pixels into the item. Two pixels of slack allow for the blank space before the first
    // letter's ink.
    const int textLeft = item.left + 2 * metrics.tmAveCharWidth + 6;
    EXPECT_GE(labelLeft, textLeft);
    EXPECT_LE(labelLeft, textLeft + 2);
    // Text ending 10 pixels from the edge has its last possible ink at right - 11; the lower bound
    // allows two more blank columns.
    EXPECT_LT(inkRight, item.right - 10);
    EXPECT_GE(inkRight, item.right - 13);
    DestroyMenu(popup);
}

TEST_F(PopupMenu, RecentFilesShowTheFileNameOfTheirProfileEntry)
{
    CWinApp app("Popup Menu Test");
    app.SetRegistryKey("Kestrelon Tests");
    app.WriteProfileString("Recent File List", "File1", "/home/ann/Clips/holiday.avi");
    // A null value deletes the entry, so File2 is missing while File3 exists but is empty. The
    // missing one shows its entry name and the empty one shows nothing.
    app.WriteProfileString("Recent File List", "File2", nullptr);
    app.WriteProfileString("Recent File List", "File3", "");
    // Each entry draws exactly as a plain item with the expected text does.
    struct Case {
        ULONG_PTR data;
        const char* shows;
    } const cases[] = {{57616, "holiday.avi"}, {57617, "File2"}, {57618, ""}};
    const RECT r{0, 0, 200, 20};
    for (const Case& c : cases) {
        // The second item keeps the reference from being the last of its menu, a state the records
        // track.
        HMENU reference = Build({{c.shows, 5}, {"After", 6}});
        KLMenu plain;
        plain.PrepareItems(CMenu::FromHandle(reference), 0, 0, 0);
        skin_fixtures::Canvas entry(200, 24);
        skin_fixtures::Canvas expected(200, 24);
        // These data values lie far beyond the record table, and the fixture's menu has not been
        // prepared here, so the text can only come from the profile.
        DrawAlone(entry, c.data, 0, r);
        DRAWITEMSTRUCT draw{ODT_MENU, 0, 5, 0, 0, nullptr, expected.dc.GetSafeHdc(), r, 0};
        plain.DrawItem(&draw);
        EXPECT_EQ(Block(entry.dc, 0, 0, 200, 24), Block(expected.dc, 0, 0, 200, 24)) << c.shows;
        DestroyMenu(reference);
    }
    // A null entry name deletes the whole section, leaving nothing behind for later runs.
    app.WriteProfileString("Recent File List", nullptr, nullptr);
}

TEST_F(PopupMenu, CheckedItemsCopyTheCheckMarkOfTheirSurface)
{
    HMENU popup = Build({{"Loop", 1}, {"Mute", 2}});
    menu.PrepareItems(CMenu::FromHandle(popup), 0, 0, 0);
    // The mark starts 7 pixels below the item's top, so only this many of its rows are compared.
    const int height = menu.GetItemHeight() - 7;
    ASSERT_GT(height, 0);
    struct Case {
        UINT state;
        int bitmap;
    } const cases[] = {{ODS_CHECKED | ODS_SELECTED, 939}, {ODS_CHECKED, 910}};
    for (const Case& c : cases) {
        skin_fixtures::Canvas canvas(200, 40);
        // The rectangle starts away from the canvas origin, so a mark placed without adding the
        // item's own left and top would miss the compared block.
        DrawAlone(canvas, 0, c.state, RECT{4, 3, 180, 3 + menu.GetItemHeight() + 4});
        EXPECT_EQ(Block(canvas.dc, 4 + 2, 3 + 7, 11, height), ArtBlock(c.bitmap, 11, height)) << c.bitmap;
    }
    DestroyMenu(popup);
}

TEST_F(PopupMenu, ATreeOfNinetyItemsLeavesTheItemsBeyondTheTableAsTheyWere)
{
    // Five submenus of 17 items: 90 records wanted, 80 in the table.
    std::vector<Item> top;
    for (int p = 0; p < 5; ++p) {
        Item sub{"Group", 0};
        for (int i = 0; i < 17; ++i)
            sub.children.push_back({"Entry", static_cast<UINT>(1000 + p * 100 + i)});
        top.push_back(sub);
    }
    HMENU popup = Build(top);
    EXPECT_EQ(menu.PrepareItems(CMenu::FromHandle(popup), 0, 0, 0), KLMenu::kMaxItems);
    HMENU last = GetSubMenu(popup, 4);
    // Each group takes 18 records, itself and 17 entries, so the fifth group is record 4 * 18 =
    // 72. Entries 73 to 79 fill the table, which leaves room for seven of its 17.
    EXPECT_EQ(InfoOf(popup, 4).dwItemData, 72u);
    for (UINT position = 0; position < 17; ++position) {
        const MENUITEMINFOA info = InfoOf(last, position);
        const bool inTable = position < 7;
        EXPECT_EQ((info.fType & MFT_OWNERDRAW) != 0, inTable) << position;
        if (inTable) {
            EXPECT_EQ(info.dwItemData, 73u + position);
        } else {
            char text[16] = {};
            GetMenuStringA(last, position, text, sizeof text, MF_BYPOSITION);
            EXPECT_STREQ(text, "Entry") << "a plain item keeps its text";
        }
    }
    Track(popup);
    DestroyMenu(popup);
}

TEST_F(PopupMenu, OddMenusAndTextsArePreparedSafely)
{
    EXPECT_EQ(menu.PrepareItems(nullptr, 0, 0, -1), 0);
    EXPECT_FALSE(menu.IsActive());
    HMENU empty = CreatePopupMenu();
    EXPECT_EQ(menu.PrepareItems(CMenu::FromHandle(empty), 0, 0, 0), 0);
    // An empty menu still counts as prepared, unlike no menu at all, though both give zero items.
    EXPECT_TRUE(menu.IsActive());
    DestroyMenu(empty);

    HMENU lines = Build({{nullptr}, {nullptr}});
    EXPECT_EQ(menu.PrepareItems(CMenu::FromHandle(lines), 0, 0, 0), 2);
    // The final 1 is the item data, so this measures the second separator.
    MEASUREITEMSTRUCT measure{ODT_MENU, 0, 0, 0, 0, 1};
    menu.MeasureItem(&measure);
    EXPECT_GE(measure.itemHeight, 1u);
    // itemHeight is unsigned, so a height of -10 would wrap to over four billion and pass the
    // lower bound; the upper bound catches it.
    EXPECT_LT(measure.itemHeight, 100u) << "no text measured: no height below zero";
    DestroyMenu(lines);

    const std::string longText(50, 'w');
    HMENU texts = Build({{longText.c_str(), 1}, {"Label", 2}, {"Copy\tCtrl+C\tmore", 3}});
    KLMenu other;
    ASSERT_EQ(other.PrepareItems(CMenu::FromHandle(texts), 0, 0, 0), 3);
    // Only the first 39 of the 50 characters are kept in the record.
    EXPECT_EQ(std::string(other.GetItem(0).text), longText.substr(0, 39));
    // Nothing is compared here: the truncated text, the label without a tab and the text with two
    // tabs only have to draw to the end.
    for (ULONG_PTR data = 0; data < 3; ++data) {
        skin_fixtures::Canvas canvas(300, 30);
        DRAWITEMSTRUCT draw{ODT_MENU, 0, 0, 0, ODS_SELECTED, nullptr, canvas.dc.GetSafeHdc(), RECT{0, 0, 300, 24},
                            data};
        other.DrawItem(&draw);
    }
    DestroyMenu(texts);
}

} // namespace
