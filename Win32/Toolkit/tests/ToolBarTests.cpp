/*
 * Drives toolbar windows with mouse clicks and direct command calls, and checks their layout, tab
 * state, painted text and the messages they send. The fixture replaces the installed popup menu
 * service with a recorder, so a clicked tab shows no real menu: the recorder notes the request and
 * at once reports a chosen closing point back to the bar. What the bar makes of that point is read
 * from its open tab, its buttons' check state and the main window's recorded messages. Input and
 * painting go through the message queue, so the tests pump it before they read results.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Win32/Toolkit/PopupMenuService.h"
#include "Win32/Toolkit/QKLToolBar.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/WindowRef.h"
#include "Win32/Toolkit/tests/PanelTestSupport.h"

namespace {

using panel_test::ClickAt;
using panel_test::ClientPixel;
using panel_test::Pump;
using panel_test::Received;

// Records the menus the bar opens and, like the main frame, reports back
// where the cursor was when the menu closed.
class RecordingMenus : public CPopupMenuService {
public:
    struct Opened {
        UINT menu;
        POINT at;
        UINT flags;
    };
    // With a bar set, the closing report runs inside this call, so OnMenuClosed is entered before
    // the bar's own request to open the menu has returned. With bar null the menu counts as opened
    // and not yet closed, which leaves its tab open.
    void DoPopupMenuById(UINT menuId, POINT screenPoint, UINT flags) override
    {
        opened.push_back({menuId, screenPoint, flags});
        if (bar)
            bar->OnMenuClosed(closeAt.x, closeAt.y);
    }

    QKLToolBar* bar = nullptr;
    POINT closeAt{};
    std::vector<Opened> opened;
};

class ToolBarTest : public panel_test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Wide and tall enough for a status bar's three labels on the desktop.
        owner->SetWindowPos(nullptr, 0, 0, 984, 728, SWP_NOMOVE | SWP_NOZORDER);
        // Install hands back the service it replaces. TearDown needs that pointer to undo the swap
        // before menus is destroyed with the fixture.
        m_previous = CPopupMenuService::Install(&menus);
    }
    void TearDown() override
    {
        CPopupMenuService::Install(m_previous);
        // The bars are destroyed ahead of the base fixture's TearDown, because MakeBar makes them
        // children of the owner window unless told otherwise.
        bars.clear();
        PanelTest::TearDown();
    }
    // A bar of the layout in the owner window at `rect` (owner client
    // coordinates, exclusive right and bottom).
    QKLToolBar* MakeBar(BOOL status, RECT rect, CWnd* parent = nullptr)
    {
        auto bar = std::make_unique<QKLToolBar>(status);
        if (!bar->Create(parent ? parent : owner.get(), status ? 601 : 600, &rect))
            return nullptr;
        // The fixture owns the bar. The returned pointer survives further MakeBar calls, as only
        // the unique_ptr moves when the vector grows, but it dies with bars.clear().
        bars.push_back(std::move(bar));
        Pump();
        return bars.back().get();
    }
    static HWND ButtonHwnd(QKLToolBar& bar, INT id)
    {
        PanelElement* button = bar.GetChildren().FindByKey(id);
        return button ? HwndOf(button->GetWindowRef()) : nullptr;
    }
    static bool Checked(QKLToolBar& bar, INT id)
    {
        // A key without a button gives a null window, for which SendMessage returns 0. BST_CHECKED
        // is 1, so a missing button reads as unchecked.
        return ::SendMessageA(ButtonHwnd(bar, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    static POINT ScreenOrigin(QKLToolBar& bar)
    {
        const CGfxPoint at = bar.ClientToScreen(CGfxPoint(0, 0));
        return POINT{at.x, at.y};
    }

    RecordingMenus menus;
    std::vector<std::unique_ptr<QKLToolBar>> bars;

private:
    CPopupMenuService* m_previous = nullptr;
};

TEST_F(ToolBarTest, RelayoutPutsTheWindowButtonsAndTheDecorationFlushRight)
{
    QKLToolBar* bar = MakeBar(FALSE, RECT{0, 0, 1000, 56});
    ASSERT_NE(bar, nullptr);
    const RECT place{0, 0, 1000, 56};
    bar->MoveTo(&place);
    bar->RelayoutButtons();
    // Widths count both edge columns, so right is left + width - 1. The three buttons form a chain
    // to the bar's end: 907 + 23 = 930, 930 + 23 = 953, 953 + 47 = 1000. Key -1 reaches the same
    // edge with 708 + 292.
    struct Case {
        INT id;
        LONG left;
        LONG width;
    } const cases[] = {{522, 907, 23}, {40009, 930, 23}, {521, 953, 47}, {-1, 708, 292}};
    for (const Case& c : cases) {
        PanelElement* button = bar->GetChildren().FindByKey(c.id);
        ASSERT_NE(button, nullptr) << c.id;
        EXPECT_EQ(button->GetBounds().left, c.left) << c.id;
        EXPECT_EQ(button->GetBounds().Width(), c.width) << c.id;
    }
    EXPECT_EQ(bar->GetChildren().FindByKey(521)->GetBounds().right + 1, 1000) << "the close button ends the bar";
}

TEST_F(ToolBarTest, TabMenusOpenAndCloseByWhereTheCursorWasWhereverTheBarIs)
{
    // A closing x falls in column (x - 10) / 74, and the open tab is the bit 1 << column: 120
    // gives column 1 and tab 2, 300 gives column 3 and tab 8, while 310 gives 4, past the last
    // tab. The height counts too: x = 100 is within column 1, but y = 50 lies below the tabs.
    struct Case {
        const char* name;
        INT first;      // the tab clicked (its menu opens)
        POINT closeAt;  // where the cursor was when the menu closed, from the bar's corner
        INT openTab;
        INT checked;    // the tab left checked, 0 for none
        WPARAM posted;  // the command posted to the main window, 0 for none
    } const cases[] = {
        // The tabs lie where they are drawn: 10 + 74 c to 84 + 74 c.
        {"the open tab clicked again closes it", 60451, {150, 30}, 0, 0, 0},
        {"another tab opens its menu in turn", 60450, {120, 35}, 2, 60451, 40004},
        {"the last tab from the first", 60450, {300, 30}, 8, 60453, 40006},
        {"the first tab from the last", 60453, {15, 40}, 1, 60450, 40010},
        {"away from the tabs nothing stays open", 60450, {100, 50}, 0, 0, 0},
        {"left of the first tab's band", 60453, {5, 30}, 0, 0, 0},
        {"right of the last tab's band", 60450, {310, 30}, 0, 0, 0},
    };
    struct Place {
        const char* name;
        bool atScreenOrigin;
    } const places[] = {{"at the screen origin", true}, {"moved away", false}};
    // A window in the screen's corner holds the bar that starts there.
    panel_test::RecordingWindow corner;
    ASSERT_TRUE(corner.Make("corner", 0, 0, 900, 60));
    // Both arrays run in column order, so the index of a tab's id also finds its menu and its
    // anchor point.
    constexpr UINT kMenus[] = {402, 404, 403, 405};
    constexpr INT kTabIds[] = {60450, 60451, 32850, 60453};
    for (const Place& place : places)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + place.name);
            const POINT at = place.atScreenOrigin ? POINT{0, 0} : POINT{30, 20};
            QKLToolBar* bar =
                MakeBar(FALSE, RECT{at.x, at.y, at.x + 900, at.y + 56}, place.atScreenOrigin ? &corner : nullptr);
            ASSERT_NE(bar, nullptr);
            bar->RelayoutButtons();
            const POINT origin = ScreenOrigin(*bar);
            if (place.atScreenOrigin) {
                EXPECT_TRUE(origin.x == 0 && origin.y == 0);
            }
            // The recorder must know the bar and the closing point before the click, since it
            // answers while the click is still being handled.
            menus.bar = bar;
            menus.closeAt = POINT{origin.x + c.closeAt.x, origin.y + c.closeAt.y};
            menus.opened.clear();
            main->window.Clear();

            ClickAt(panel_test::CentreOf(ButtonHwnd(*bar, c.first)));
            Pump();
            // One menu even when the cursor closed it over another tab: the bar does not open the
            // next menu itself but posts a command to the main window.
            ASSERT_EQ(menus.opened.size(), 1u);
            const INT column = static_cast<INT>(std::find(std::begin(kTabIds), std::end(kTabIds), c.first) - kTabIds);
            EXPECT_EQ(menus.opened[0].menu, kMenus[column]);
            // The anchor is 10 pixels short of the tab's right edge: column 1 spans 84 to 158 and
            // its menu opens at 148.
            EXPECT_EQ(menus.opened[0].at.x, origin.x + 74 * (column + 1));
            EXPECT_EQ(menus.opened[0].at.y, origin.y + 46);
            EXPECT_EQ(menus.opened[0].flags, 0xFFFFu);
            EXPECT_EQ(bar->GetOpenTab(), c.openTab);
            for (INT id : kTabIds)
                EXPECT_EQ(Checked(*bar, id), id == c.checked) << id;
            const std::vector<Received> posted = main->window.Of(WM_COMMAND);
            if (c.posted)
                EXPECT_EQ(posted, (std::vector<Received>{{WM_COMMAND, c.posted, 0}}));
            else
                EXPECT_TRUE(posted.empty());
            // The recorder lets go of the bar before bars.clear() destroys it, or its pointer
            // would dangle.
            menus.bar = nullptr;
            bars.clear();
        }
}

TEST_F(ToolBarTest, WindowButtonsSendTheMainWindowItsCommands)
{
    QKLToolBar* top = MakeBar(FALSE, RECT{0, 0, 500, 56});
    QKLToolBar* status = MakeBar(TRUE, RECT{0, 100, 500, 124});
    ASSERT_TRUE(top && status);
    top->RelayoutButtons();
    // The two WM_SYSCOMMAND values are SC_MINIMIZE (0xF020) and SC_CLOSE (0xF060).
    struct Case {
        QKLToolBar* bar;
        INT id;
        Received sent;
    } const cases[] = {
        {top, 522, {WM_COMMAND, 162, 0}},
        {top, 40009, {WM_SYSCOMMAND, 0xF020, 0}},
        {top, 521, {WM_SYSCOMMAND, 0xF060, 0}},
        {status, 165, {WM_COMMAND, 165, 0}},
    };
    for (const Case& c : cases) {
        main->window.Clear();
        ClickAt(panel_test::CentreOf(ButtonHwnd(*c.bar, c.id)));
        Pump();
        // The whole record is compared, so an extra message fails the case as well as a wrong one.
        EXPECT_EQ(main->window.All(), std::vector<Received>{c.sent}) << c.id;
    }
    EXPECT_EQ(status->GetChildren().FindByKey(0), status->GetChildren().GetAt(1))
        << "the two separators share key 0; the first is found";
}

TEST_F(ToolBarTest, WithoutAMainWindowCommandsAndClosingMenusDoNothing)
{
    QKLToolBar* bar = MakeBar(FALSE, RECT{0, 0, 500, 56});
    ASSERT_NE(bar, nullptr);
    // Without a callback the menu opened next stays open, which gives the test an open tab to hold
    // on to.
    menus.bar = nullptr;
    bar->OnCommand(60451, 0, nullptr);
    ASSERT_EQ(bar->GetOpenTab(), 2);
    main.reset();
    // The commands still count as handled, yet the record below stays at one menu, the one opened
    // before the main window went.
    EXPECT_TRUE(bar->OnCommand(60450, 0, nullptr));
    EXPECT_TRUE(bar->OnCommand(521, 0, nullptr));
    bar->OnMenuClosed(160, 35);
    EXPECT_EQ(menus.opened.size(), 1u);
    EXPECT_EQ(bar->GetOpenTab(), 2) << "the state stays without a main window";
    EXPECT_FALSE(Checked(*bar, 60451)) << "the tabs come up in any case";
}

// The number of pixels of (the first 150 columns of) a label rectangle lit
// by the bar's light text over its dark background.
int TextPixels(HWND bar, const CGfxRect& rect)
{
    int count = 0;
    // The rectangle's right and bottom belong to it, hence <= in both loops.
    for (LONG y = rect.top; y <= rect.bottom; ++y)
        for (LONG x = rect.left; x <= std::min<LONG>(rect.right, rect.left + 150); ++x) {
            const COLORREF pixel = ClientPixel(bar, x, y);
            count += GetRValue(pixel) > 150 && GetGValue(pixel) > 150 && GetBValue(pixel) > 150 ? 1 : 0;
        }
    return count;
}

TEST_F(ToolBarTest, TheTopBarShowsTheMainWindowsTitle)
{
    QKLToolBar* bar = MakeBar(FALSE, RECT{0, 0, 500, 56});
    ASSERT_NE(bar, nullptr);
    main->window.SetWindowText("");
    bar->Redraw();
    Pump();
    // The empty title sets the baseline: no background pixel passes the brightness threshold, so
    // those counted later come from the text.
    EXPECT_EQ(TextPixels(bar->GetHwnd(), bar->GetLabelRect(0)), 0);
    main->window.SetWindowText("Holiday.sbd - Kestrelon");
    bar->Redraw();
    Pump();
    EXPECT_GT(TextPixels(bar->GetHwnd(), bar->GetLabelRect(0)), 20);
}

TEST_F(ToolBarTest, StatusLabelsSetFromAWorkerWhileTheBarRepaints)
{
    QKLToolBar* bar = MakeBar(TRUE, RECT{0, 100, 1100, 124});
    ASSERT_NE(bar, nullptr);
    constexpr int kRounds = 200;
    std::thread worker([bar] {
        for (int i = 0; i < kRounds; ++i) {
            // Alternating empty and filled text makes each round a real change for the painting
            // thread to meet.
            const CString text = i % 2 ? "Converting track 3 of 12" : "";
            bar->SetLabel3Text(text);
            bar->SetLabel1Text(text);
        }
        bar->SetLabel3Text("Converted 12 tracks");
    });
    for (int i = 0; i < kRounds; ++i) {
        bar->Redraw();
        Pump();
    }
    // Joined before any label is read, so the worker's last write, made after its loop, is certain
    // to be the third label's text.
    worker.join();
    bar->SetLabel2Text(CString("A very long message that runs on and on, far past the end of its pane ") +
                       CString("and further still, so that the pane ends it with an ellipsis"));
    bar->Redraw();
    Pump();
    EXPECT_STREQ(bar->GetLabel(2).GetString(), "Converted 12 tracks");
    EXPECT_GT(TextPixels(bar->GetHwnd(), bar->GetLabelRect(2)), 20);
    // The long label stops inside its pane: the gap to the third label stays clear.
    const CGfxRect gap(bar->GetLabelRect(1).right + 1, 4, bar->GetLabelRect(2).left - 1, 16);
    EXPECT_EQ(TextPixels(bar->GetHwnd(), gap), 0);
}

} // namespace
