/*
 * Drives a real library window with mouse messages, resizes and direct calls, and checks its skin
 * layout, tooltips, mouse capture, buttons, tab sets and shutdown. The fixture's MakeLibrary
 * creates the window inside a host window and pumps messages until idle, so a test starts from a
 * settled layout; tests that build several windows destroy one before making the next. Input goes
 * through SendMessage in client coordinates, so its handler has finished when the call returns.
 * Results are then read from the window's getters, from painted pixels, or from the calls recorded
 * by the window and by m_host.
 */
#include "Win32/Library/LibraryWnd.h"

#include <gtest/gtest.h>

#include <thread>

#include "Platform/Win/Kernel/Sync.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "Win32/Toolkit/SkinState.h"

namespace {

using library_test::LibraryWindowTest;
using user_test::PumpUntilIdle;

class LibraryWindow : public LibraryWindowTest {};

// The expected layout for one client width. The offsets count from the left edge of the tab strip,
// not from the client's edge.
struct LayoutCase {
    int width;
    int tabsWidth;
    int offsets[3];
};

TEST_F(LibraryWindow, TheSkinIsLaidOutForWideAndNarrowClients)
{
    // "LibTabs.MIB" is 383 wide and "LibTabsSmall.MIB" 290; the shade 24
    // high and the tab strips 34.
    const LayoutCase cases[] = {{500, 383, {41, 155, 269}}, {383, 383, {41, 155, 269}}, {382, 290, {41, 124, 207}}};
    // The widths sit on the switching point: a client of exactly 383 still takes the wide strip,
    // and one pixel less takes the 290 strip.
    for (const LayoutCase& each : cases) {
        SCOPED_TRACE(each.width);
        CLibraryWnd& library = MakeLibrary(each.width, 400);
        const CRect tabs = library.GetTabsRect();
        // The strip is centred and ends 24 above the bottom, where the shade begins; 58 is 24 +
        // 34. For width 500 the left edge is (500 - 383) / 2 = 58 in whole pixels, giving the
        // rectangle 58, 342, 441, 376.
        EXPECT_EQ(tabs, CRect((each.width - each.tabsWidth) / 2, 400 - 58, (each.width - each.tabsWidth) / 2 +
                                                                                 each.tabsWidth, 400 - 24));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(library.GetTabOffset(i), each.offsets[i]);
        // Margins are 20 at the sides, 40 at the top and 15 above the tabs, so width 500 gives 20,
        // 40, 480, 327. The lines after it check that the child window really sits there, since
        // GetWindowRect answers in screen coordinates.
        EXPECT_EQ(library.GetItemViewRect(), CRect(20, 40, each.width - 20, tabs.top - 15));
        ASSERT_NE(library.GetItemView(), nullptr);
        CRect view;
        library.GetItemView()->GetWindowRect(&view);
        library.ScreenToClient(&view);
        EXPECT_EQ(view, library.GetItemViewRect());

        const CRect path = library.GetPathRect();
        EXPECT_GT(path.left, 20 + 5) << "after the label";
        // The label is measured to its text's height, which the box shares.
        EXPECT_EQ(path.bottom, 40 - 10);
        const LibraryButton& dropdown = library.GetButton(CLibraryWnd::kDropdown);
        const LibraryButton& add = library.GetButton(CLibraryWnd::kAdd);
        const LibraryButton& icon = library.GetButton(CLibraryWnd::kViewIcon);
        const LibraryButton& iconText = library.GetButton(CLibraryWnd::kViewIconText);
        const LibraryButton& report = library.GetButton(CLibraryWnd::kViewReport);
        const LibraryButton& menu = library.GetButton(CLibraryWnd::kLibrary);
        EXPECT_EQ(dropdown.m_rect.left, path.right);
        // The arrow button is centred on the height of the path box, while the buttons after it
        // share the top of the box. Each of those is placed from the right edge of its left
        // neighbour, except the menu button, which is set against the right margin.
        EXPECT_EQ(dropdown.m_rect.top, path.top + (path.Height() - dropdown.m_nStateHeight) / 2);
        EXPECT_EQ(add.m_rect.TopLeft(), CPoint(dropdown.m_rect.right + 10, path.top));
        EXPECT_EQ(icon.m_rect.TopLeft(), CPoint(add.m_rect.right + 40, path.top));
        EXPECT_EQ(iconText.m_rect.TopLeft(), CPoint(icon.m_rect.right + 5, path.top));
        EXPECT_EQ(report.m_rect.TopLeft(), CPoint(iconText.m_rect.right + 5, path.top));
        EXPECT_EQ(menu.m_rect.TopLeft(), CPoint(each.width - 20 - menu.m_rect.Width(), path.top));
        DestroyLibrary();
    }
}

TEST_F(LibraryWindow, AResizeRebuildsTheSkinOnTheNextPaintAndKeepsTheButtonStates)
{
    CLibraryWnd& library = MakeLibrary(500, 400);
    // The reference is kept across the resize and read again at the end, so the rebuild has to
    // renew the picture inside the same button object and leave its state alone.
    LibraryButton& add = library.GetButton(CLibraryWnd::kAdd);
    add.m_bEnabled = false;
    add.UpdateState();
    library.MoveWindow(CRect(0, 0, 300, 500), TRUE);
    // Forces the pending paint, in which the skin is rebuilt for the new size. For 300 x 500 the
    // item view then ends at 300 - 20 = 280 and 500 - 58 - 15 = 427.
    library.UpdateWindow();
    PumpUntilIdle();
    EXPECT_EQ(library.GetItemViewRect(), CRect(20, 40, 280, 500 - 58 - 15));
    EXPECT_EQ(LibraryImageFactory::GetSize(library.GetBackground()).cx, 300);
    EXPECT_EQ(add.m_nState, LibraryButton::kDisabled);
    EXPECT_TRUE(add.m_pPicture);
}

TEST_F(LibraryWindow, ResizingReplacesTheTooltipsInsteadOfAddingThem)
{
    CLibraryWnd& library = MakeLibrary(500, 400);
    const LRESULT tools = library.GetToolTip().SendMessage(TTM_GETTOOLCOUNT);
    EXPECT_EQ(tools, 6);
    for (int width : {480, 460, 440}) {
        library.MoveWindow(CRect(0, 0, width, 400), TRUE);
        // Paints at each width, so the layout is rebuilt three times and not once for the last
        // size. Tools added anew on each rebuild would raise the count.
        library.UpdateWindow();
    }
    EXPECT_EQ(library.GetToolTip().SendMessage(TTM_GETTOOLCOUNT), tools);
}

TEST_F(LibraryWindow, TheWindowHoldsTheMouseOverItsFrameAndLetsGoOverTheItemView)
{
    CLibraryWnd& library = MakeLibrary(500, 400);
    library.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(::GetCapture(), library.GetSafeHwnd());
    // The point 100, 100 lies inside the item view (20, 40 to 480, 327), whereas 5, 5 is on the
    // frame above and left of it.
    library.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    EXPECT_EQ(::GetCapture(), nullptr);

    // A window over the frame (a dialog, a menu) takes the pointer there:
    // its clicks are its own.
    CPoint corner(0, 0);
    library.ClientToScreen(&corner);
    // A popup of 40 x 40 laid over the client's top left corner, hence the change to screen
    // coordinates. Client point 5, 5 is under it and 60, 5 is beside it. The moves are sent
    // straight to the library window, so it has to find out for itself what lies over the point.
    HWND cover = ::CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, corner.x, corner.y, 40, 40, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(cover, nullptr);
    library.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(::GetCapture(), nullptr) << "not under another window";
    library.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(60, 5));
    EXPECT_EQ(::GetCapture(), library.GetSafeHwnd()) << "beside it";
    // The step before left the capture with the library window, so this checks that it is
    // released, not merely that it is not taken.
    library.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(::GetCapture(), nullptr) << "let go when the pointer goes under it";
    ::DestroyWindow(cover);
}

TEST_F(LibraryWindow, AButtonActsOnlyWhenReleasedOverIt)
{
    library_test::RecordingLibraryWnd& library = MakeLibrary(500, 400);
    const CPoint add = library.GetButton(CLibraryWnd::kAdd).m_rect.CenterPoint();
    // No mouse move comes first, so the button is pressed without being hovered and its look stays
    // normal.
    library.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(add.x, add.y));
    EXPECT_EQ(library.GetButton(CLibraryWnd::kAdd).m_nState, LibraryButton::kNormal) << "pressed but not hovered";
    // The release at 250, 200 falls in the item view, away from the button, and must cancel the
    // press. The second press and release on the button gives "import", which the recording window
    // notes in place of a real import.
    library.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(250, 200));
    EXPECT_TRUE(library.m_calls.empty());
    library.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(add.x, add.y));
    library.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(add.x, add.y));
    EXPECT_EQ(library.m_calls, std::vector<std::string>{"import"});

    const CPoint report = library.GetButton(CLibraryWnd::kViewReport).m_rect.CenterPoint();
    library.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(report.x, report.y));
    library.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(report.x, report.y));
    EXPECT_EQ(library.GetItemView()->GetViewMode(), LibraryViewMode::Report);

    const LibraryButton& menu = library.GetButton(CLibraryWnd::kLibrary);
    library.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(menu.m_rect.left + 1, menu.m_rect.top + 1));
    library.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(menu.m_rect.left + 1, menu.m_rect.top + 1));
    // The menu is expected at the lower left corner of its button, in screen coordinates. The
    // count is asserted before the first recorded call is read, as an empty list has no element 0.
    CPoint corner(menu.m_rect.left, menu.m_rect.bottom);
    library.ClientToScreen(&corner);
    ASSERT_EQ(m_host.m_calls.size(), 1u);
    EXPECT_EQ(m_host.m_calls[0],
              "menu 403 " + std::to_string(corner.x) + " " + std::to_string(corner.y) + " " + std::to_string(0xFFFF));
}

// One switch of editing mode: the category on view beforehand, then the category, the current tab
// and the three tab categories expected afterwards. An empty string stands for a place without a
// tab.
struct TabCase {
    int mode;
    const char* shownBefore;
    const char* shown;
    int currentTab;
    const char* categories[3];
};

TEST_F(LibraryWindow, EachEditingModeHasItsTabSet)
{
    // Modes 0, 2, 3, 4 and 5 move to the middle tab. Modes 1, 7 and -1 go to "Video" on the first
    // tab, but leave "Scenes" on view if it was there. Modes 6 and 9 keep both the category and
    // tab 2, even though the third place is then empty.
    const TabCase cases[] = {
        {0, "Video", "ToolsTextMotion", 1, {"ToolsTextFX", "ToolsTextMotion", "CustomText"}},
        {1, "Audio", "Video", 0, {"Video", "ToolsMotion", "CustomMotion"}},
        {1, "Scenes", "Scenes", 0, {"Video", "ToolsMotion", "CustomMotion"}},
        {2, "Video", "ToolsTransition", 1, {"Video", "ToolsTransition", ""}},
        {3, "Video", "ToolsVideoFX", 1, {"Video", "ToolsVideoFX", "CustomFX"}},
        {4, "Video", "Audio", 1, {"Video", "Audio", ""}},
        {5, "Video", "ToolsColorFX", 1, {"Video", "ToolsColorFX", "CustomColor"}},
        {7, "Audio", "Video", 0, {"Video", "Audio", ""}},
        {7, "Scenes", "Scenes", 0, {"Video", "Audio", ""}},
        {-1, "Audio", "Video", 0, {"Video", "Audio", ""}},
        {-1, "Video", "Video", 0, {"Video", "Audio", ""}},
        {6, "Audio", "Audio", 2, {"Video", "Audio", ""}},
        {9, "CustomFX", "CustomFX", 2, {"Video", "Audio", ""}},
    };
    CLibraryWnd& library = MakeLibrary(500, 400);
    for (const TabCase& each : cases) {
        SCOPED_TRACE(each.mode);
        SCOPED_TRACE(each.shownBefore);
        // Brings each case to the same start, mode 3 with tab 2, so the case before it has no
        // influence. ShowCategory comes last so that shownBefore is on view whatever the two
        // earlier calls showed.
        library.SetModeTabs(3);
        library.SelectTab(2);
        library.ShowCategory(each.shownBefore);
        library.SetModeTabs(each.mode);
        EXPECT_EQ(library.GetItemView()->GetCategory()->GetName(), CString(each.shown));
        EXPECT_EQ(library.GetCurrentTab(), each.currentTab);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(library.GetTabCategory(i), CString(each.categories[i]));
            EXPECT_EQ(library.GetTabCaption(i).IsEmpty(), *each.categories[i] == '\0');
        }
    }
}

// Each tab's caption fits whole in the place the window writes it (its
// height) and on its own tab (its width), and the current tab is the one
// drawn apart: the others share one look, and a place without a category
// shows no tab.
TEST_F(LibraryWindow, EveryTabShowsItsCaptionAndTheCurrentOneStandsOut)
{
    // One width for each tab strip: 500 takes the wide one and 382 the narrow one.
    for (int width : {500, 382}) {
        SCOPED_TRACE(width);
        CLibraryWnd& library = MakeLibrary(width, 400);
        for (int mode : {-1, 0, 2, 4}) {
            SCOPED_TRACE(mode);
            library.SetModeTabs(mode);
            library.UpdateWindow();
            const CRect tabs = library.GetTabsRect();
            CDC* dc = library.GetDC();
            // The caption is measured with the skin's UI font selected. The former font goes back
            // into the device context before it is released.
            CFont* previous = dc->SelectObject(GetSkinState().GetUIFont());
            TEXTMETRICA metrics{};
            ::GetTextMetricsA(dc->GetSafeHdc(), &metrics);
            // The strip's ground, left of the first tab.
            const COLORREF ground = dc->GetPixel(tabs.left + 20, tabs.top + 3);
            COLORREF looks[3] = {};
            for (int i = 0; i < 3; ++i) {
                const int left = tabs.left + library.GetTabOffset(i);
                // A tab reaches to the start of the next one, and the last to the end of the
                // strip. Less the 8 pixels before the caption, a tab leaves 155 - 41 - 8 = 106
                // pixels on the wide strip and 124 - 41 - 8 = 75 on the narrow one.
                const int right = i < 2 ? tabs.left + library.GetTabOffset(i + 1) : tabs.right;
                // Taken 3 pixels below the top, above the caption that starts at 5, so no letter
                // is hit. Empty places are sampled too, before the loop skips them, because they
                // are compared with the ground below.
                looks[i] = dc->GetPixel(left + 20, tabs.top + 3);
                if (library.GetTabCaption(i).IsEmpty())
                    continue;
                const CSize caption = dc->GetTextExtent(library.GetTabCaption(i));
                // Of the strip's 34 pixels, 5 above and 10 below are left free, so the font may be
                // at most 19 high.
                EXPECT_GE((tabs.bottom - 10) - (tabs.top + 5), metrics.tmHeight) << "the height of tab " << i;
                EXPECT_LE(caption.cx, right - (left + 8)) << "the width of tab " << i;
            }
            dc->SelectObject(previous);
            library.ReleaseDC(dc);
            const int current = library.GetCurrentTab();
            for (int i = 0; i < 3; ++i) {
                if (i == current)
                    continue;
                EXPECT_NE(looks[i], looks[current]) << "tab " << i << " looks like the current tab " << current;
                const bool empty = library.GetTabCategory(i).IsEmpty();
                // Checks both directions: a place without a category must show the bare ground,
                // and a tab with one must differ from it.
                EXPECT_EQ(looks[i] == ground, empty) << "tab " << i;
            }
        }
        DestroyLibrary();
    }
}

TEST_F(LibraryWindow, AClickOnATabShowsItsCategoryAndAnEmptyTabDoesNothing)
{
    CLibraryWnd& library = MakeLibrary(500, 400);
    library.SetModeTabs(4);
    const CRect tabs = library.GetTabsRect();
    const int y = tabs.top + 5;
    // The hit test counts tabs from 1 and keeps 0 for a miss, while GetCurrentTab counts from 0.
    // It goes by position alone: the third place has no category in mode 4 and still answers 3.
    EXPECT_EQ(library.TabHitTest(tabs.left + 41 + 1, y), 1);
    EXPECT_EQ(library.TabHitTest(tabs.left + 155 + 1, y), 2);
    EXPECT_EQ(library.TabHitTest(tabs.left + 269 + 1, y), 3);
    EXPECT_EQ(library.TabHitTest(tabs.left + 1, y), 0) << "before the first tab";
    EXPECT_EQ(library.TabHitTest(tabs.left + 41 + 1, tabs.top - 1), 0) << "above the strip";

    // Mode 4 starts on tab 1 with "Audio", so this click makes a visible change. The later click
    // on the empty third place must leave that result as it is.
    library.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tabs.left + 42, y));
    EXPECT_EQ(library.GetCurrentTab(), 0);
    EXPECT_EQ(library.GetItemView()->GetCategory()->GetName(), CString("Video"));
    library.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tabs.left + 270, y));
    EXPECT_EQ(library.GetCurrentTab(), 0);
    EXPECT_EQ(library.GetItemView()->GetCategory()->GetName(), CString("Video"));
}

TEST_F(LibraryWindow, WithoutLibUITheWindowIsBlankAndHasNoItemView)
{
    // The program folder is switched before the window is created, so the window already finds no
    // skin there when it is made.
    SetLibraryProgramFolder(m_folder.Path().c_str());
    library_test::RecordingLibraryWnd& library = MakeLibrary(500, 400);
    EXPECT_EQ(library.GetItemView(), nullptr);
    EXPECT_FALSE(library.GetButton(CLibraryWnd::kAdd).m_pPicture);
    // With the skin this point would be on a tab: the strip would span 58 to 441 and 342 to 376,
    // and 250 - 58 = 192 falls in the second tab.
    EXPECT_EQ(library.TabHitTest(250, 370), 0);
    for (const CRect& size : {CRect(0, 0, 0, 0), CRect(0, 0, 1, 1), CRect(0, 0, 94, 60)}) {
        library.MoveWindow(size, TRUE);
        library.UpdateWindow();
    }
    library.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    library.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    library.SetModeTabs(4);
    EXPECT_TRUE(library.m_calls.empty());
}

TEST_F(LibraryWindow, TinyAndHugeClientsPaintWithoutHarm)
{
    CLibraryWnd& library = MakeLibrary(500, 400);
    // An empty client gets no paint at all; the others rebuild the skin.
    for (const CRect& size : {CRect(0, 0, 0, 0), CRect(0, 0, 1, 1), CRect(0, 0, 94, 60), CRect(0, 0, 5000, 3000)}) {
        SCOPED_TRACE(size.Width());
        // At 94 x 60 the layout sums leave no room: a 290 strip would start at (94 - 290) / 2 =
        // -98, and the item view would end at 60 - 58 - 15 = -13, above its own top of 40.
        // Painting has to cope with such rectangles.
        library.MoveWindow(size, TRUE);
        library.UpdateWindow();
        PumpUntilIdle();
        if (!size.IsRectEmpty()) {
            EXPECT_EQ(LibraryImageFactory::GetSize(library.GetBackground()).cx, size.Width());
        }
    }
}

TEST_F(LibraryWindow, DestroyingTheWindowStopsARunningConversionAndWaitsForIt)
{
    CLibraryWnd& library = MakeLibrary(500, 400);
    // If the name already exists, CreateSemaphore opens that semaphore and ignores the counts
    // given here. The stop event is only opened, so the assertion after it proves that it existed
    // once the window was made.
    const HANDLE semaphore = ::CreateSemaphoreA(nullptr, 1, 1, "AudioConversion");
    const HANDLE stop = ::OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, "AudioConversionStopEvent");
    ASSERT_NE(stop, nullptr);
    // A zero timeout takes the single count or fails at once. Failing here leaves the test before
    // the thread starts, so no unjoined thread is left behind.
    ASSERT_EQ(::WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0) << "the conversion holds the semaphore";
    bool stopped = false;
    // A semaphore has no owning thread, so this thread may release the count that the test's
    // thread took. A mutex would not allow that.
    std::thread conversion([&] {
        // The conversion runs until it is told to stop.
        stopped = ::WaitForSingleObject(stop, INFINITE) == WAIT_OBJECT_0;
        ::ReleaseSemaphore(semaphore, 1, nullptr);
    });
    // Has to signal the stop event: the thread waits without a time limit, so otherwise the join
    // would never return. The flag is read only after the join, which makes the thread's write
    // visible here.
    library.DestroyWindow();
    conversion.join();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(library.IsClosing());
    ::CloseHandle(stop);
    ::CloseHandle(semaphore);
}

TEST_F(LibraryWindow, DestroyingTheWindowWithNoConversionReturnsAtOnce)
{
    CLibraryWnd& library = MakeLibrary(500, 400);
    library.DestroyWindow();
    // Destroying the window leaves the C++ object alive in the fixture, so its state can still be
    // read: it is closing and no longer holds a semaphore handle.
    EXPECT_TRUE(library.IsClosing());
    EXPECT_EQ(library.GetConversionSemaphore(), nullptr);
}

} // namespace
