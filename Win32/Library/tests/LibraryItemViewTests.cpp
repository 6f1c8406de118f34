#include "Win32/Library/LibraryItemView.h"

#include <gtest/gtest.h>

#include "Win32/Library/tests/LibraryWndTesting.h"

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

constexpr int kTrack = 16; // the width of "LibScrollTrack.MIB"

class LibraryItemViewTest : public LibraryWindowTest {
protected:
    // The item view of a library window whose view is `viewWidth` wide,
    // showing "Video" with `items` items in mode `mode`.
    CLibraryItemView& MakeView(int viewWidth, int items, int mode, int height = 400)
    {
        CLibraryWnd& library = MakeLibrary(viewWidth + 40, height);
        CLibraryCategory* video = library.GetCategory("Video");
        for (int i = 0; i < items; ++i)
            video->InsertItem(new PlainItem(i), -1, false);
        CLibraryItemView& view = *library.GetItemView();
        view.SetViewMode(mode);
        view.UpdateLayout(true);
        PumpUntilIdle();
        return view;
    }
};

TEST_F(LibraryItemViewTest, AViewOfNinetyKPlusFivePixelsHasKColumns)
{
    for (int k = 0; k <= 3; ++k) {
        SCOPED_TRACE(k);
        CLibraryItemView& view = MakeView(kTrack + 90 * k + 5, 10, 0);
        EXPECT_EQ(view.GetColumns(), k);
        CRect rect(1, 2, 3, 4);
        view.GetItemRect(k > 0 ? k - 1 : 0, rect, false);
        if (k == 0) {
            EXPECT_EQ(rect, CRect(1, 2, 3, 4)) << "no column leaves the rectangle";
            EXPECT_EQ(view.HitTest(5, 10), -1);
        } else {
            EXPECT_EQ(rect, CRect(90 * (k - 1) + 5, 5, 90 * k + 5, 75));
            EXPECT_EQ(view.HitTest(90 * k + 4, 10), k - 1);
            EXPECT_EQ(view.HitTest(5, 75 + 1), k) << "the first item of the second row";
        }
        view.EnsureVisible(9, 0);
        view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(10, 10));
        DestroyLibrary();
    }
}

struct GeometryCase {
    int mode;
    int index;
    bool thumbnail;
    CRect expected;
};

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
        view.SetViewMode(each.mode);
        CRect rect(-1, -1, -1, -1);
        view.GetItemRect(each.index, rect, each.thumbnail);
        EXPECT_EQ(rect, each.expected);
    }
}

TEST_F(LibraryItemViewTest, TheReportHeaderIsNeverAnItem)
{
    CLibraryItemView& view = MakeView(300, 3, 2);
    const int row = view.GetRowHeight();
    ASSERT_GT(row, 0);
    EXPECT_EQ(view.HitTest(10, row / 2), -1);
    EXPECT_EQ(view.HitTest(10, row + 1), 0);
    EXPECT_EQ(view.HitTest(10, 4 * row + 1), -1) << "below the last item";
    CRect rect;
    view.GetItemRect(0, rect, false);
    EXPECT_EQ(rect.top, row);
    view.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 2));
}

TEST_F(LibraryItemViewTest, ASubLevelBeforeAnyModeHasNoRowsToDivideBy)
{
    CLibraryWnd& library = MakeLibrary(300, 400);
    CLibraryItemView view;
    ASSERT_TRUE(view.Create(nullptr, "items", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), &library, 7));
    CLibraryCategory scenes("Scenes");
    PlainItem owner(0);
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
    view.SetCategory(nullptr);
    view.DestroyWindow();
}

TEST_F(LibraryItemViewTest, EachTopLevelCategoryKeepsItsViewMode)
{
    CLibraryWnd& library = MakeLibrary(400, 400);
    CLibraryItemView& view = *library.GetItemView();
    library.ShowCategory("Video");
    EXPECT_EQ(view.GetViewMode(), 0);
    library.ShowCategory("Audio");
    EXPECT_EQ(view.GetViewMode(), 1);
    view.SetViewMode(2);
    library.ShowCategory("Video");
    library.ShowCategory("Audio");
    EXPECT_EQ(view.GetViewMode(), 2);
    TestApplication().WriteProfileInt("Library", "ToolsColorFX", 7);
    library.ShowCategory("ToolsColorFX");
    EXPECT_EQ(view.GetViewMode(), 0) << "a mode out of range";
}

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
        EXPECT_LE(last.bottom, client.bottom + 5);
        view.EnsureVisible(0, 0);
        EXPECT_EQ(view.GetScrollOffset(), 0);
        DestroyLibrary();
    }
}

TEST_F(LibraryItemViewTest, TheHoverTimerRepaintsOnlyTheHoveredThumbnail)
{
    CLibraryItemView& view = MakeView(300, 6, 1);
    view.UpdateWindow();
    view.SetHoverIndex(4);
    view.OnHoverTick();
    CRect dirty;
    ASSERT_TRUE(view.GetUpdateRect(&dirty));
    CRect thumb;
    view.GetItemRect(4, thumb, true);
    EXPECT_EQ(dirty, thumb);
}

TEST_F(LibraryItemViewTest, AHugeCategoryPaintsInEveryMode)
{
    CLibraryItemView& view = MakeView(800, 5000, 0, 600);
    for (int mode = 0; mode <= 3; ++mode) {
        view.SetViewMode(mode);
        view.UpdateLayout(true);
        view.UpdateWindow();
    }
    view.EnsureVisible(4999, 0);
    EXPECT_GT(view.GetScrollOffset(), 0);
}

} // namespace
