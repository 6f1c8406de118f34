/*
 * Drives the item view of a library window and checks what it answers and how it changes. The
 * layout tests fill "Video" through MakeView, pick a mode and then ask for rectangles, hits,
 * scroll offsets and the update region. The input tests build on the same fixture and send mouse,
 * key and drag messages, then compare the selection, the caret, the sort order or the text that
 * the recording host has logged. Geometry depends on the mode and the view's width, so a test
 * updates the layout before it works out a position to click.
 */
#include "Win32/Library/LibraryItemView.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "Win32/Toolkit/DragKinds.h"

namespace {

using library_test::LibraryWindowTest;
using library_test::TestApplication;
using user_test::PumpUntilIdle;

// An item with a name and nothing to draw.
class PlainItem : public CLibraryItem {
public:
    explicit PlainItem(int number) : m_nNumber(number) {}
    int GetKind() override { return 9; }
    CString GetName() override
    {
        CString name;
        name.Format("Item %d", m_nNumber);
        return name;
    }

private:
    int m_nNumber;
};

// The track is taken off the width before columns are counted. A view of 16 + 90 * 2 + 5 = 201
// pixels therefore has two columns.
constexpr int kTrack = 16; // the width of "LibScrollTrack.MIB"

class LibraryItemViewTest : public LibraryWindowTest {
protected:
    // The item view of a library window whose view is `viewWidth` wide,
    // showing "Video" with `items` items in mode `mode`.
    CLibraryItemView& MakeView(int viewWidth, int items, int mode, int height = 400)
    {
        // The window is 40 pixels wider than the view it must hold, so a view of 300 needs a
        // window of 340.
        CLibraryWnd& library = MakeLibrary(viewWidth + 40, height);
        CLibraryCategory* video = library.GetCategory("Video");
        for (int i = 0; i < items; ++i)
            video->InsertItem(new PlainItem(i), -1, false);
        CLibraryItemView& view = *library.GetItemView();
        view.SetViewMode(LibraryViewModeOf(mode));
        // The mode comes first, since the layout depends on it. The queue is then drained so that
        // a test starts from a settled window.
        view.UpdateLayout(true);
        PumpUntilIdle();
        return view;
    }
};

// A cell is 90 by 70 pixels and the first one starts at (5, 5). With k = 0 just the 5 pixel margin
// is left beside the track, which is the case where a column count of zero could end up as a
// divisor.
TEST_F(LibraryItemViewTest, AViewOfNinetyKPlusFivePixelsHasKColumns)
{
    for (int k = 0; k <= 3; ++k) {
        SCOPED_TRACE(k);
        CLibraryItemView& view = MakeView(kTrack + 90 * k + 5, 10, 0);
        EXPECT_EQ(view.GetColumns(), k);
        // The odd starting values tell an untouched rectangle from one that was set to zero.
        CRect rect(1, 2, 3, 4);
        view.GetItemRect(k > 0 ? k - 1 : 0, rect, false);
        if (k == 0) {
            EXPECT_EQ(rect, CRect(1, 2, 3, 4)) << "no column leaves the rectangle";
            EXPECT_EQ(view.HitTest(5, 10), -1);
        } else {
            // Item k - 1 is the last of the first row. For k = 3 it spans 185 to 275 across and 5
            // to 75 down.
            EXPECT_EQ(rect, CRect(90 * (k - 1) + 5, 5, 90 * k + 5, 75));
            // The right edge belongs to the next cell. For k = 2 the point x = 184 is the last
            // pixel of item 1, which ends at 185.
            EXPECT_EQ(view.HitTest(90 * k + 4, 10), k - 1);
            EXPECT_EQ(view.HitTest(5, 75 + 1), k) << "the first item of the second row";
        }
        // No result is checked here. Both calls must simply return for each k, with zero columns
        // too.
        view.EnsureVisible(9, 0);
        view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(10, 10));
        // Each round builds its own library at another width, so the old window has to go first.
        DestroyLibrary();
    }
}

// With `thumbnail` set, the expected rectangle is the 80 by 60 picture instead of the 90 by 70
// cell around it.
struct GeometryCase {
    int mode;
    int index;
    bool thumbnail;
    CRect expected;
};

// Two columns put item 3 in column 1 of row 1, at 5 + 90 = 95 and 5 + 70 = 75. Mode 3 has one item
// to a row that reaches to the track, so item 2 starts at 5 + 2 * 70 = 145 and ends at 185.
TEST_F(LibraryItemViewTest, ItemRectanglesFollowTheMode)
{
    CLibraryItemView& view = MakeView(kTrack + 90 * 2 + 5, 5, 0);
    const int usable = 90 * 2 + 5;
    const GeometryCase cases[] = {
        {0, 3, false, CRect(95, 75, 185, 145)}, {0, 3, true, CRect(95, 75, 175, 135)},
        {3, 2, false, CRect(5, 145, usable, 215)}, {3, 2, true, CRect(5, 145, 85, 205)},
        {2, 0, true, CRect(0, 0, 0, 0)},
    };
    for (const GeometryCase& each : cases) {
        SCOPED_TRACE(each.mode);
        view.SetViewMode(LibraryViewModeOf(each.mode));
        // Mode 2 has no thumbnails and must store an empty rectangle. Starting from -1 shows that
        // it was written.
        CRect rect(-1, -1, -1, -1);
        view.GetItemRect(each.index, rect, each.thumbnail);
        EXPECT_EQ(rect, each.expected);
    }
}

TEST_F(LibraryItemViewTest, TheReportHeaderIsNeverAnItem)
{
    CLibraryItemView& view = MakeView(300, 3, 2);
    // The row height is asked for, so the positions below hold whatever the height of a report row
    // is.
    const int row = view.GetRowHeight();
    ASSERT_GT(row, 0);
    EXPECT_EQ(view.HitTest(10, row / 2), -1);
    EXPECT_EQ(view.HitTest(10, row + 1), 0);
    // The header and three items fill four rows, so the first pixel row past them starts at 4 *
    // row.
    EXPECT_EQ(view.HitTest(10, 4 * row + 1), -1) << "below the last item";
    CRect rect;
    view.GetItemRect(0, rect, false);
    EXPECT_EQ(rect.top, row);
    // A double click on the header has no item to open and must do nothing harmful with index -1.
    view.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 2));
}

// The view is created by hand and gets no SetViewMode call, so its row height is still 0. Hit
// tests, rectangles, scrolling and painting all have to cope with that.
TEST_F(LibraryItemViewTest, ASubLevelBeforeAnyModeHasNoRowsToDivideBy)
{
    CLibraryWnd& library = MakeLibrary(300, 400);
    CLibraryItemView view;
    ASSERT_TRUE(view.Create(nullptr, "items", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), &library, 7));
    CLibraryCategory scenes("Scenes");
    PlainItem owner(0);
    // An owner makes the category a sub level, which is shown here without a top level category
    // before it.
    scenes.SetOwner(&owner);
    scenes.InsertItem(new PlainItem(1), -1, false);
    view.SetCategory(&scenes);
    EXPECT_EQ(view.GetRowHeight(), 0);
    EXPECT_EQ(view.HitTest(10, 10), -1);
    CRect rect(1, 2, 3, 4);
    view.GetItemRect(0, rect, false);
    EXPECT_EQ(rect, CRect(1, 2, 3, 4));
    view.EnsureVisible(0, 1);
    view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(10, 10));
    view.UpdateWindow();
    // The category and its owner are declared after the view and so are destroyed before it. The
    // view has to let go of them while they still exist.
    view.SetCategory(nullptr);
    view.DestroyWindow();
}

TEST_F(LibraryItemViewTest, EachTopLevelCategoryKeepsItsViewMode)
{
    CLibraryWnd& library = MakeLibrary(400, 400);
    CLibraryItemView& view = *library.GetItemView();
    library.ShowCategory("Video");
    EXPECT_EQ(view.GetViewMode(), LibraryViewMode::Icons);
    library.ShowCategory("Audio");
    EXPECT_EQ(view.GetViewMode(), LibraryViewMode::IconsWithNames);
    // Set while "Audio" is shown, so the mode belongs to "Audio". The detour through "Video"
    // proves that it is looked up again and not just left standing.
    view.SetViewMode(LibraryViewMode::Report);
    library.ShowCategory("Video");
    library.ShowCategory("Audio");
    EXPECT_EQ(view.GetViewMode(), LibraryViewMode::Report);
    // The value must be in the profile before the category is shown, because that is when its mode
    // is read. As 7 is no mode, the view falls back to icons.
    TestApplication().WriteProfileInt("Library", "ToolsColorFX", 7);
    library.ShowCategory("ToolsColorFX");
    EXPECT_EQ(view.GetViewMode(), LibraryViewMode::Icons) << "a mode out of range";
}

// Two hundred items are far more than 300 pixels hold in each mode, so showing the last one has to
// scroll.
TEST_F(LibraryItemViewTest, ScrollingIntoViewWorksInEveryMode)
{
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        CLibraryItemView& view = MakeView(300, 200, mode, 300);
        view.EnsureVisible(199, 0);
        EXPECT_GT(view.GetScrollOffset(), 0);
        CRect last;
        view.GetItemRect(199, last, false);
        CRect client;
        view.GetClientRect(&client);
        // Item rectangles move with the scroll offset, so they compare directly with the client
        // area. The 5 pixels allow for the margin.
        EXPECT_LE(last.bottom, client.bottom + 5);
        view.EnsureVisible(0, 0);
        EXPECT_EQ(view.GetScrollOffset(), 0);
        DestroyLibrary();
    }
}

TEST_F(LibraryItemViewTest, TheHoverTimerRepaintsOnlyTheHoveredThumbnail)
{
    CLibraryItemView& view = MakeView(300, 6, 1);
    // Painting first empties the update region, so what GetUpdateRect reports afterwards comes
    // from the hover calls alone.
    view.UpdateWindow();
    view.SetHoverIndex(4);
    // The tick is called directly, so the test does not wait for a timer.
    view.OnHoverTick();
    CRect dirty;
    ASSERT_TRUE(view.GetUpdateRect(&dirty));
    CRect thumb;
    view.GetItemRect(4, thumb, true);
    EXPECT_EQ(dirty, thumb);
}

TEST_F(LibraryItemViewTest, AHugeCategoryPaintsInEveryMode)
{
    // In mode 3 the rows reach 5000 * 70 = 350000 pixels, more than a 16 bit coordinate can hold.
    CLibraryItemView& view = MakeView(800, 5000, 0, 600);
    for (int mode = 0; mode <= 3; ++mode) {
        view.SetViewMode(LibraryViewModeOf(mode));
        view.UpdateLayout(true);
        view.UpdateWindow();
    }
    // The loop leaves the view in mode 3, so this scrolls the tallest of the picture layouts.
    view.EnsureVisible(4999, 0);
    EXPECT_GT(view.GetScrollOffset(), 0);
}

} // namespace

namespace {

using win::user::InjectMouseButton;
using win::user::InjectMouseMove;
using win::user::MouseButton;

// An item that drags with kind 2 and counts what its payloads become.
class DraggedItem : public PlainItem {
public:
    using PlainItem::PlainItem;
    int GetDragKind() override { return 2; }
    LibraryDragData CreateDragData() override
    {
        // Counting at creation lets a test notice a payload that was made but not handed out.
        ++m_nMade;
        return LibraryDragData(CString("7"));
    }
    // The count is shared by all dragged items and is not reset between tests, so compare it with
    // an earlier reading and not with a fixed number.
    static inline int m_nMade = 0;
};

// Click sends messages straight to the view in client coordinates, while DragFirstItem goes
// through injected desktop input, so that the press, the move and the release arrive as they do
// from a mouse.
class ItemViewInput : public LibraryItemViewTest {
protected:
    // The point comes from the thumbnail rectangle, which is empty in the report, so this works in
    // the picture modes. The flags carry MK_SHIFT or MK_CONTROL into both messages.
    void Click(CLibraryItemView& view, int index, UINT flags = 0)
    {
        CRect rect;
        view.GetItemRect(index, rect, true);
        const CPoint centre = rect.CenterPoint();
        view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | flags, MAKELPARAM(centre.x, centre.y));
        view.SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(centre.x, centre.y));
    }
    // Presses the first item, moves away and lets go, as a user begins a
    // drag.
    void DragFirstItem(CLibraryItemView& view)
    {
        // Items put straight into a category may not be laid out yet, and the thumbnail's place is
        // needed next.
        view.UpdateLayout(true);
        PumpUntilIdle();
        CRect thumb;
        view.GetItemRect(0, thumb, true);
        CPoint start = thumb.CenterPoint();
        // Injected input takes screen coordinates, while item rectangles are in client
        // coordinates.
        view.ClientToScreen(&start);
        InjectMouseButton(MouseButton::Left, true, start);
        InjectMouseMove(CPoint(start.x + 30, start.y + 30));
        InjectMouseButton(MouseButton::Left, false, CPoint(start.x + 30, start.y + 30));
        PumpUntilIdle();
    }
    // Bit 0 of an item's flags is its selection. The string has one character per item, so
    // ".x...." means that item 1 of six is selected.
    std::string Selected(CLibraryItemView& view)
    {
        std::string selected;
        CLibraryCategory* category = view.GetCategory();
        for (int i = 0; i < category->GetCount(); ++i)
            selected += (category->GetAt(i)->GetFlags() & 1) ? 'x' : '.';
        return selected;
    }
};

// The clicks form one sequence: `selected` is the state after this click and all those before it.
struct ClickCase {
    int index;
    UINT flags;
    const char* selected;
};

// Item 1 becomes the anchor, Shift on 3 selects 1 to 3, Control on 2 takes it out and Control on 5
// adds it. The plain click on 0 clears the rest and moves the anchor, so Shift on 4 selects 0 to
// 4.
TEST_F(ItemViewInput, ClicksSelectWithControlAndShift)
{
    CLibraryItemView& view = MakeView(300, 6, 0);
    const ClickCase clicks[] = {
        {1, 0, ".x...."},          {3, MK_SHIFT, ".xxx.."}, {2, MK_CONTROL, ".x.x.."},
        {5, MK_CONTROL, ".x.x.x"}, {0, 0, "x....."},      {4, MK_SHIFT, "xxxxx."},
    };
    for (const ClickCase& click : clicks) {
        Click(view, click.index, click.flags);
        EXPECT_EQ(Selected(view), click.selected) << click.index;
    }
    EXPECT_GT(m_host.m_nButtonUpdates, 0);
}

TEST_F(ItemViewInput, AShiftClickWithoutAnAnchorSelectsOnlyThatItem)
{
    CLibraryItemView& view = MakeView(300, 6, 0);
    // The view has three columns, so six items fill two rows that end at 5 + 2 * 70 = 145, well
    // above y = 300.
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 300)); // below the items: no anchor
    EXPECT_EQ(view.GetAnchor(), -1);
    Click(view, 2, MK_SHIFT);
    // A range counted from -1 would take in items 0 and 1 as well.
    EXPECT_EQ(Selected(view), "..x...");
    EXPECT_EQ(view.GetAnchor(), 2);
}

struct KeyCase {
    UINT key;
    int caret;
};

// Down adds the three columns, 1 to 4 to 7, and then stops at the last item, 9, because 10 does
// not exist. Up from 0 stays at 0.
TEST_F(ItemViewInput, KeysMoveTheCaretByColumnsAndRows)
{
    // Three columns: 90 * 3 + 5 plus the track.
    CLibraryItemView& view = MakeView(kTrack + 275, 10, 0);
    const KeyCase keys[] = {{VK_RIGHT, 1}, {VK_DOWN, 4}, {VK_DOWN, 7}, {VK_DOWN, 9}, {VK_LEFT, 8},
                            {VK_UP, 5},    {VK_HOME, 0}, {VK_UP, 0},   {VK_END, 9}};
    for (const KeyCase& each : keys) {
        view.SendMessage(WM_KEYDOWN, each.key, 0);
        EXPECT_EQ(view.GetCaret(), each.caret) << each.key;
        // Without Shift the anchor follows the caret, so a later range starts from where the keys
        // led.
        EXPECT_EQ(view.GetAnchor(), each.caret);
    }
    view.SetViewMode(LibraryViewMode::Report);
    view.SendMessage(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(view.GetCaret(), 8) << "one row at a time in the report";
    view.SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(view.GetCaret(), 8) << "sideways does nothing in the report";
}

TEST_F(ItemViewInput, KeysInAnEmptyCategoryAreIgnored)
{
    CLibraryItemView& view = MakeView(300, 0, 0);
    for (UINT key : {VK_HOME, VK_END, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN, VK_BACK, VK_DELETE, VK_APPS})
        view.SendMessage(WM_KEYDOWN, key, 0);
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    view.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    // The caret stays at 0 with no items, so a caret of 0 does not prove that an item is there.
    EXPECT_EQ(view.GetCaret(), 0);
}

TEST_F(ItemViewInput, ScrollStepsAreTenPixelsAndStopOnRowBoundaries)
{
    CLibraryItemView& view = MakeView(300, 40, 2, 300);
    const int row = view.GetRowHeight();
    ASSERT_GT(row, 10);
    // If the row were a multiple of 10, steps and boundaries would coincide and the shortened step
    // would go untested.
    ASSERT_NE(row % 10, 0);
    // Each step goes 10 pixels, or to the next row boundary when that is
    // nearer.
    view.SetScrollDirection(1);
    int expected = 0;
    for (int i = 0; i < 6; ++i) {
        // With a row of 17 pixels the offsets would be 10, 17, 27, 34, 44 and 51.
        const int boundary = (expected / row + 1) * row;
        expected = std::min(expected + 10, boundary);
        view.ScrollStep();
        EXPECT_EQ(view.GetScrollOffset(), expected) << i;
    }
    view.SetScrollDirection(-1);
    for (int i = 0; i < 6; ++i) {
        // On a boundary the next stop is the row above, otherwise the start of the current row.
        // From 51, with rows of 17, this gives 41, 34, 24, 17, 7 and 0.
        const int boundary = expected % row == 0 ? expected - row : expected / row * row;
        expected = std::max(expected - 10, boundary);
        view.ScrollStep();
        EXPECT_EQ(view.GetScrollOffset(), expected) << i;
    }
    view.EnsureVisible(0, 0);
    view.SetScrollDirection(-1);
    view.ScrollStep();
    EXPECT_EQ(view.GetScrollOffset(), 0) << "nothing above the top";
    EXPECT_FALSE(view.GetUpButton().m_bEnabled);
    EXPECT_TRUE(view.GetDownButton().m_bEnabled);

    view.EnsureVisible(39, 0);
    view.SetScrollDirection(1);
    // No offset is -1, so the loop runs at least once. It ends when a step no longer moves the
    // view.
    int before = -1;
    while (view.GetScrollOffset() != before) {
        before = view.GetScrollOffset();
        view.ScrollStep();
    }
    EXPECT_EQ(view.GetScrollOffset() % row, 0) << "the end is a row boundary";
    EXPECT_TRUE(view.GetUpButton().m_bEnabled);
    EXPECT_FALSE(view.GetDownButton().m_bEnabled);
}

TEST_F(ItemViewInput, TheWheelScrollsByRows)
{
    // One column means one item to a row of 70 pixels. Two notches down give 140, and five notches
    // up would pass the top and stop at 0.
    CLibraryItemView& view = MakeView(kTrack + 95, 20, 0, 300);
    view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -2 * WHEEL_DELTA), MAKELPARAM(10, 10));
    EXPECT_EQ(view.GetScrollOffset(), 140);
    view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 5 * WHEEL_DELTA), MAKELPARAM(10, 10));
    EXPECT_EQ(view.GetScrollOffset(), 0);
}

struct HeaderCase {
    const char* category;
    int column;
    int order;
};

// The order depends on the category as well as the column: column 0 gives 0 in "Video" but 4 in
// "ToolsMotion".
TEST_F(ItemViewInput, AClickOnTheReportHeaderSortsByItsColumn)
{
    const HeaderCase cases[] = {{"Video", 1, 1}, {"Video", 2, 2}, {"Video", 0, 0}, {"ToolsMotion", 0, 4}};
    CLibraryWnd& library = MakeLibrary(400, 400);
    CLibraryItemView& view = *library.GetItemView();
    for (const HeaderCase& each : cases) {
        SCOPED_TRACE(each.category);
        library.ShowCategory(each.category);
        view.SetViewMode(LibraryViewMode::Report);
        view.UpdateLayout(true);
        const std::vector<int> edges = view.GetColumnEdges();
        // A column lies between two edges, so column n needs n + 2 entries.
        ASSERT_GT(static_cast<int>(edges.size()), each.column + 1);
        // The middle of the column keeps clear of the dividers, where a press would start
        // resizing.
        const int x = (edges[each.column] + edges[each.column + 1]) / 2;
        view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 2));
        view.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, 2));
        EXPECT_EQ(view.GetCategory()->GetSortOrder(), each.order);
    }
}

TEST_F(ItemViewInput, ADividerKeepsFivePixelsFromItsNeighbours)
{
    CLibraryItemView& view = MakeView(300, 3, 2);
    CLibraryCategory* category = view.GetCategory();
    // The two columns share this sum. What one gains the other loses, so the columns after them
    // stay in place.
    const double sum = category->GetColumnWidth(0) + category->GetColumnWidth(1);
    const std::vector<int> edges = view.GetColumnEdges();
    ASSERT_GE(edges.size(), 3u);
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(edges[1], 2));
    // Three pixels from the left edge is less than the five required, so the move is ignored, but
    // the drag goes on and the next move still counts.
    view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(edges[0] + 3, 2));
    EXPECT_EQ(view.GetColumnEdges()[1], edges[1]) << "too close to the left";
    view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(edges[0] + 40, 2));
    // Widths are stored as fractions and edges as whole pixels, so rounding may shift the divider
    // by one.
    EXPECT_NEAR(view.GetColumnEdges()[1], edges[0] + 40, 1);
    EXPECT_NEAR(category->GetColumnWidth(0) + category->GetColumnWidth(1), sum, 1e-9);
    view.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(edges[0] + 40, 2));
}

// `menu` is the host's record without the coordinates: the menu's number and its mask.
struct MenuCase {
    const char* category;
    int mode;
    bool onItem;
    const char* menu;
};

TEST_F(ItemViewInput, ContextMenusFollowTheCategoryAndMode)
{
    const MenuCase cases[] = {
        {"Video", 0, true, "menu 140 65535"},     {"Video", 2, true, "menu 140 65503"},
        {"Video", 0, false, "menu 141 1923"},     {"Audio", 1, false, "menu 141 1923"},
        {"Audio", 2, true, "audio menu report"},  {"ToolsMotion", 1, true, "menu 384 3"},
        {"ToolsMotion", 1, false, "menu 384 99"}, {"CustomText", 1, false, "menu 384 127"},
        {"CustomText", 1, true, "menu 384 31"},   {"Other", 1, false, "menu 141 1152"},
        {"Other", 1, true, "menu 141 1152"},
    };
    CLibraryWnd& library = MakeLibrary(400, 400);
    CLibraryItemView& view = *library.GetItemView();
    for (const MenuCase& each : cases) {
        SCOPED_TRACE(each.category);
        CLibraryCategory* category = library.GetCategory(each.category);
        // Index 0 has to exist for the cases that open the menu on an item.
        if (category->GetCount() == 0)
            category->InsertItem(new PlainItem(0), -1, false);
        library.ShowCategory(each.category);
        view.SetViewMode(LibraryViewModeOf(each.mode));
        view.UpdateLayout(true);
        m_host.m_calls.clear();
        // Index -1 stands for the background of the view.
        view.ShowContextMenu(each.onItem ? 0 : -1, 10, 10);
        ASSERT_EQ(m_host.m_calls.size(), 1u);
        std::string call = m_host.m_calls[0];
        // Cuts out x and y: "menu 140 10 10 65535" becomes "menu 140 65535". The audio menu's text
        // does not start with "menu" and stays whole.
        if (call.rfind("menu", 0) == 0)
            call = call.substr(0, call.find(' ', 5)) + call.substr(call.rfind(' '));
        EXPECT_EQ(call, each.menu);
    }
}

// Item 2 lies two rows down. In mode 1 that is two text rows plus the margin of 5, and in the list
// two rows of 70 pixels, which make 140.
TEST_F(ItemViewInput, TheKeyboardMenuOpensAtTheCaretRowOfTheMode)
{
    CLibraryItemView& view = MakeView(kTrack + 95, 4, 1);
    EXPECT_EQ(view.GetItemOrigin(2), CPoint(5, 2 * view.GetRowHeight() + 5));
    view.SetViewMode(LibraryViewMode::List);
    EXPECT_EQ(view.GetItemOrigin(2), CPoint(50, 140));
}

TEST_F(ItemViewInput, AnItemIsDraggedAndItsPayloadTakenOrFreed)
{
    CLibraryWnd& library = MakeLibrary(400, 400);
    CLibraryCategory* video = library.GetCategory("Video");
    video->InsertItem(new DraggedItem(0), -1, false);
    CLibraryItemView& view = *library.GetItemView();
    DragFirstItem(view);
    ASSERT_EQ(m_host.m_calls, std::vector<std::string>{"drag 2"});

    // The payload travels as a plain LRESULT, and TakeDropped turns it back into the type that
    // belongs to the drag kind.
    const LRESULT payload = view.SendMessage(DragMessage::kTake, 2, 0);
    ASSERT_NE(payload, 0);
    EXPECT_STREQ(*TakeDropped<DragKind::kMediaFile>(payload), "7");
    view.SendMessage(DragMessage::kNotDropped, 2, 0);
    EXPECT_EQ(view.SendMessage(DragMessage::kTake, 2, 0), 0) << "the drag has ended";
    // The view forwards drops to the window, which takes kinds 1, 3 and 4.
    EXPECT_EQ(view.SendMessage(DragMessage::kCanAccept, 2, 0), 0) << "the window's answer";
    EXPECT_EQ(view.SendMessage(DragMessage::kCanAccept, 4, 0), 1) << "the window's answer";
    EXPECT_EQ(view.SendMessage(DragMessage::kDrop, 2, 5), 0);
}

TEST_F(ItemViewInput, ADragWhoseCategoryChangedGivesNothing)
{
    CLibraryWnd& library = MakeLibrary(400, 400);
    library.GetCategory("Video")->InsertItem(new DraggedItem(0), -1, false);
    // "Audio" also has a draggable item at index 0, so a view that went by the index alone would
    // hand out the wrong payload.
    library.GetCategory("Audio")->InsertItem(new DraggedItem(1), -1, false);
    CLibraryItemView& view = *library.GetItemView();
    DragFirstItem(view);
    ASSERT_EQ(m_host.m_calls, std::vector<std::string>{"drag 2"});
    library.ShowCategory("Audio");
    // An unchanged count shows that no payload was created and then lost, which the zero result
    // alone would not reveal.
    const int made = DraggedItem::m_nMade;
    EXPECT_EQ(view.SendMessage(DragMessage::kTake, 2, 0), 0);
    EXPECT_EQ(DraggedItem::m_nMade, made);
    view.SendMessage(DragMessage::kNotDropped, 2, 0);
}

} // namespace
