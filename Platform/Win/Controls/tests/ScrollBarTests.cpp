/*
 * Exercises scroll bars both as controls of their own and as part of a window's frame, through the
 * API and through injected mouse input. Mouse tests follow one path: make the bar, clear the
 * message log, inject input, pump until idle, then compare the scroll messages the owner received.
 * The fixture shortens the system's repeat timings for each test and puts them back afterwards, so
 * tests must create their bars after SetUp has made the parent.
 */
#include <gtest/gtest.h>

#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Win/Controls/tests/ControlsTestSupport.h"
#include "Platform/Win/User/Extensions.h"

namespace {

using namespace controls_test;

class ScrollBars : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The timings outlive a test, so the old ones are kept for TearDown. The copy changes just
        // the two repeat fields and leaves the others as they were.
        m_saved = win::user::GetInputTimings();
        win::user::InputTimings fast = m_saved;
        fast.repeatDelay = 30;
        fast.repeatInterval = 10;
        win::user::SetInputTimings(fast);
        m_parent = MakeTopLevel(RECT{100, 100, 500, 400}, WS_POPUP | WS_VISIBLE);
    }
    void TearDown() override
    {
        win::user::SetInputTimings(m_saved);
        ControlsTest::TearDown();
    }
    // Makes a bar 200 wide and 16 high with the range 0 to 100. Messages caused by creating it are
    // pumped and then dropped from the log, so a test counts only what its own input produces.
    HWND MakeBar(DWORD style = SBS_HORZ)
    {
        HWND bar = CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 16, m_parent,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(53165)), nullptr, nullptr);
        EXPECT_NE(bar, nullptr);
        SetScrollRange(bar, SB_CTL, 0, 100, TRUE);
        PumpUntilIdle();
        ClearLog();
        return bar;
    }
    // The SB_ codes the window received as WM_HSCROLL or WM_VSCROLL.
    std::vector<WORD> Codes(HWND window, UINT message = WM_HSCROLL)
    {
        // Only the low word of wParam is the code; the high word can carry a thumb position.
        // Filtering by window keeps out messages that went to another window.
        std::vector<WORD> codes;
        for (const Received& r : ReceivedOf(message))
            if (r.window == window)
                codes.push_back(LOWORD(r.wParam));
        return codes;
    }
    win::user::InputTimings m_saved;
    HWND m_parent = nullptr;
};

TEST_F(ScrollBars, PositionAndRangeRoundTrip)
{
    HWND bar = MakeBar();
    // SetScrollPos returns the previous position, which is 0 on a new bar.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 40, TRUE), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);
    SetScrollPos(bar, SB_CTL, 500, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100) << "clamped to the range";
    // The highest position is max - page + 1, here 100 - 20 + 1 = 81, so the requested 95 is
    // pulled back to 81.
    SCROLLINFO info{sizeof info, SIF_PAGE | SIF_POS, 0, 0, 20, 95, 0};
    SetScrollInfo(bar, SB_CTL, &info, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 81) << "the page takes the top of the range";
    int low = -1;
    int high = -1;
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 81);
}

TEST_F(ScrollBars, ArrowClickSendsItsCodeThenEndScroll)
{
    HWND bar = MakeBar();
    RECT r{};
    GetWindowRect(bar, &r);
    // Four pixels in from the right edge and halfway down the 16-pixel height lands on the right
    // arrow.
    ClickAt(POINT{r.right - 4, r.top + 8});
    PumpUntilIdle();
    EXPECT_EQ(Codes(m_parent), (std::vector<WORD>{SB_LINERIGHT, SB_ENDSCROLL}));
    auto received = ReceivedOf(WM_HSCROLL);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].lParam, reinterpret_cast<LPARAM>(bar)) << "the control's handle comes with it";
    ClearLog();
    // Forty pixels in is past the arrow but still right of the thumb, which rests at position 0,
    // so the click pages instead of stepping.
    ClickAt(POINT{r.right - 40, r.top + 8});
    PumpUntilIdle();
    EXPECT_EQ(Codes(m_parent), (std::vector<WORD>{SB_PAGERIGHT, SB_ENDSCROLL}));
}

TEST_F(ScrollBars, HoldingAnArrowRepeatsUntilRelease)
{
    HWND bar = MakeBar();
    RECT r{};
    GetWindowRect(bar, &r);
    const POINT arrow{r.left + 4, r.top + 8};
    InjectMouseMove(arrow);
    InjectMouseButton(MouseButton::Left, true, arrow);
    // Let go inside the tracking loop once the arrow has repeated (the
    // press's own code and three repeats), however slowly the loop runs.
    display_test::RunScript({{[&] { InjectMouseButton(MouseButton::Left, false, arrow); },
                              [&] { return Codes(m_parent).size() >= 4; }, "the arrow repeated, then the button let go"}},
                            [] { PumpUntilIdle(); });
    std::vector<WORD> codes = Codes(m_parent);
    // This must stop the test on failure, since back and pop_back below need a code to work on.
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes.back(), SB_ENDSCROLL);
    codes.pop_back();
    for (WORD code : codes)
        EXPECT_EQ(code, SB_LINELEFT);
}

TEST_F(ScrollBars, DraggingTheThumbTracksAndEndsAtItsPosition)
{
    HWND bar = MakeBar();
    SetScrollPos(bar, SB_CTL, 0, TRUE);
    RECT r{};
    GetWindowRect(bar, &r);
    // At position 0 the thumb starts right after the 16-pixel arrow, so this point is 4 pixels
    // into it.
    const POINT grab{r.left + 16 + 4, r.top + 8};
    InjectMouseMove(grab);
    InjectMouseButton(MouseButton::Left, true, grab);
    InjectMouseMove(POINT{grab.x + 60, grab.y});
    InjectMouseButton(MouseButton::Left, false, POINT{grab.x + 60, grab.y});
    PumpUntilIdle();
    std::vector<Received> received = ReceivedOf(WM_HSCROLL);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(LOWORD(received[0].wParam), SB_THUMBTRACK);
    const WORD tracked = HIWORD(received[0].wParam);
    // The bounds are loose because the exact value depends on the thumb's length. With two
    // 16-pixel arrows and a 16-pixel thumb, 152 pixels of travel stand for 100 units, and 60
    // pixels give about 39.
    EXPECT_GT(tracked, 20);
    EXPECT_LT(tracked, 60);
    EXPECT_EQ(LOWORD(received[1].wParam), SB_THUMBPOSITION);
    EXPECT_EQ(HIWORD(received[1].wParam), tracked);
    EXPECT_EQ(LOWORD(received[2].wParam), SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0) << "the owner moves the position itself";
}

TEST_F(ScrollBars, AWindowsBarShowsWhileItsRangeIsWiderThanItsPage)
{
    HWND window = MakeTopLevel(RECT{100, 100, 400, 300}, WS_POPUP | WS_VISIBLE | WS_VSCROLL);
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 100, 10, 0, 0};
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_VSCROLL);
    RECT client{};
    GetClientRect(window, &client);
    // The window is 400 - 100 = 300 wide and has no border, so the bar alone narrows the client
    // area.
    EXPECT_EQ(client.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
    // A range of 0 to 5 is smaller than the page of 10, so there is nothing to scroll and the bar
    // goes away.
    info.nMax = 5;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 300);
    // The same short range now keeps the bar, because this flag asks for a disabled bar in place
    // of a hidden one.
    info.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_VSCROLL) << "kept, disabled";
    EXPECT_TRUE(ShowScrollBar(window, SB_VERT, FALSE));
    EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(ScrollBars, AWindowsBarIsWorkedByTheMouseInItsFrame)
{
    HWND window = MakeTopLevel(RECT{100, 100, 400, 300}, WS_POPUP | WS_VISIBLE | WS_VSCROLL);
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 50, 0};
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    PumpUntilIdle();
    ClearLog();
    RECT client{};
    GetClientRect(window, &client);
    // The x lies beyond the client area on purpose: the bar belongs to the frame. Client
    // coordinates may point outside the client and still convert to the screen correctly.
    POINT bottomArrow{client.right + 8, client.bottom - 4};
    ClientToScreen(window, &bottomArrow);
    ClickAt(bottomArrow);
    PumpUntilIdle();
    EXPECT_EQ(Codes(window, WM_VSCROLL), (std::vector<WORD>{SB_LINEDOWN, SB_ENDSCROLL}));
    auto received = ReceivedOf(WM_VSCROLL);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].lParam, 0) << "a window's own bar sends no handle";
}

TEST_F(ScrollBars, ASizeGripAnswersAsTheBottomRightCorner)
{
    HWND grip = CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP, 300, 200, 16, 16, m_parent,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(grip, nullptr);
    // The lParam of 0 means the screen's origin, far from the grip, so the answer comes from the
    // style and not from where the pointer is.
    EXPECT_EQ(SendMessageA(grip, WM_NCHITTEST, 0, 0), HTBOTTOMRIGHT);
    char name[16] = {};
    GetClassNameA(grip, name, sizeof name);
    EXPECT_STREQ(name, "ScrollBar");
}

} // namespace
