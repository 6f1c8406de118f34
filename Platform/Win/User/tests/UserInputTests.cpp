/*
 * Feeds mouse and keyboard events in at the level of the host and checks which window gets which
 * message, in what order and with what coordinates. Injected events wait until the thread pumps
 * its messages, so a test can queue several before any window reacts to the first; many cases here
 * depend on that. Handlers set with React let a window take the capture or answer a hit test as a
 * real control would. Tests clear the log once the windows have settled, so that the checks see
 * the messages of the step in question. Swapped buttons and cursor clipping outlast a window, so
 * the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include "Platform/Win/User/tests/UserTestSupport.h"

namespace {

using namespace user_test;
using win::user::InjectKey;
using win::user::InjectMouseButton;
using win::user::InjectMouseMove;
using win::user::InjectMouseWheel;
using win::user::MouseButton;

class UserInput : public UserTest {};

// Queues the press and the release without pumping, so a test sees their effect after
// PumpUntilIdle. Both halves carry the same place and time.
void Click(POINT at, DWORD time = 0, MouseButton button = MouseButton::Left)
{
    InjectMouseButton(button, true, at, time);
    InjectMouseButton(button, false, at, time);
}

// A popup at (100, 100) of 300 x 200 with two children side by side.
struct TwoChildren {
    HWND top;
    HWND left;
    HWND right;
};

// The children's client areas start at (110, 110) and (250, 110) on the screen. The point (100 +
// 150 + 5, 100 + 10 + 7) used below is thus (5, 7) in the right child. Pumping and clearing keeps
// the messages of creation out of the tests' counts.
TwoChildren MakeTwoChildren()
{
    TwoChildren made{};
    made.top = MakeTopLevel(RECT{100, 100, 400, 300});
    made.left = MakeChild(made.top, RECT{10, 10, 110, 90}, 1);
    made.right = MakeChild(made.top, RECT{150, 10, 250, 90}, 2);
    PumpUntilIdle();
    ClearLog();
    return made;
}

// The window holds the mouse while the pointer is over it, as hover tracking
// does: it lets go on the first move outside, and with `takeOnEnter` it
// takes the mouse on a move inside.
void HoldTheMouseWhileHovered(HWND hovered, bool takeOnEnter)
{
    React(hovered, [takeOnEnter](HWND window, UINT m, WPARAM, LPARAM lParam, LRESULT* result) {
        if (m != WM_MOUSEMOVE)
            return false;
        RECT client{};
        GetClientRect(window, &client);
        // The macros keep the sign. Under capture the pointer can be left of or above the window,
        // which gives negative client coordinates.
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (PtInRect(&client, at)) {
            if (takeOnEnter)
                SetCapture(window);
        } else if (GetCapture() == window) {
            // Reached when this window is the holder; a move outside must not end a capture that
            // belongs to another window.
            ReleaseCapture();
        }
        *result = 0;
        return true;
    });
}

TEST_F(UserInput, ClickReachesTheChildUnderThePointInClientCoordinates)
{
    TwoChildren w = MakeTwoChildren();
    // The move is made and its messages dropped first, so that the hit tests and cursor messages
    // counted below come from the two button events.
    InjectMouseMove(POINT{100 + 150 + 5, 100 + 10 + 7});
    PumpUntilIdle();
    ClearLog();
    Click(POINT{100 + 150 + 5, 100 + 10 + 7});
    PumpUntilIdle();
    // The press and the release each bring their own hit test and cursor message ahead of the
    // button message.
    EXPECT_EQ(MessagesOf(w.right, {WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN, WM_NCHITTEST, WM_SETCURSOR,
                                 WM_LBUTTONUP}));
    EXPECT_TRUE(MessagesOf(w.left, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    auto downs = ReceivedOf(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    // The screen point (255, 117) less the child's origin (250, 110).
    EXPECT_EQ(downs[0].lParam, MAKELPARAM(5, 7));
    // wParam holds the buttons down after the event: the left one on the press, none on the
    // release.
    EXPECT_EQ(downs[0].wParam, MK_LBUTTON);
    EXPECT_EQ(ReceivedOf(WM_LBUTTONUP)[0].wParam, 0u);
    auto notices = ReceivedOf(WM_PARENTNOTIFY);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].window, w.top);
    // The parent is told of the press, not of the release, and in its own client coordinates: 255
    // - 100 = 155 and 117 - 100 = 17.
    EXPECT_EQ(notices[0].lParam, MAKELPARAM(155, 17));
}

TEST_F(UserInput, CaptureRedirectsTheMouseUntilReleased)
{
    TwoChildren w = MakeTwoChildren();
    // SetCapture returns the window that held the mouse before, and there was none.
    EXPECT_EQ(SetCapture(w.left), nullptr);
    EXPECT_EQ(GetCapture(), w.left);
    Click(POINT{100 + 150 + 5, 100 + 10 + 7});
    PumpUntilIdle();
    EXPECT_TRUE(MessagesOf(w.right, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    auto downs = ReceivedOf(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, w.left);
    // The point lies over the right child but is measured from the left one: 255 - 110 = 145 and
    // 117 - 110 = 7.
    EXPECT_EQ(downs[0].lParam, MAKELPARAM(145, 7)) << "coordinates of the capturing window";
    EXPECT_TRUE(MessagesOf(w.left, {WM_NCHITTEST, WM_SETCURSOR}).empty()) << "no hit test under capture";
    ClearLog();
    EXPECT_TRUE(ReleaseCapture());
    // The message arrives inside ReleaseCapture, so it is in the log before anything is pumped.
    EXPECT_EQ(MessagesOf(w.left, {WM_CAPTURECHANGED}).size(), 1u);
    Click(POINT{100 + 150 + 5, 100 + 10 + 7});
    PumpUntilIdle();
    EXPECT_EQ(MessagesOf(w.right, {WM_LBUTTONDOWN}).size(), 1u);
}

TEST_F(UserInput, AClickAfterTheCaptureWasLetGoOnTheMoveBeforeItGoesUnderThePointer)
{
    // A control that holds the mouse while the pointer is over it and lets
    // it go on the first move outside, as hover tracking does. The move and
    // the click elsewhere come in before the thread reads either.
    TwoChildren w = MakeTwoChildren();
    HoldTheMouseWhileHovered(w.left, false);
    // Taken by hand, since the handler was asked not to capture on a move inside.
    SetCapture(w.left);
    const POINT onRight{100 + 150 + 5, 100 + 10 + 7};
    // The move and the click are all queued while the left child still holds the mouse. The click
    // can reach the right child only if its target is settled when it is read, after the move has
    // been handled.
    InjectMouseMove(onRight);
    Click(onRight);
    PumpUntilIdle();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(MessagesOf(w.right, {WM_LBUTTONDOWN, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_TRUE(MessagesOf(w.left, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_NCLBUTTONDOWN}).empty());
}

TEST_F(UserInput, APressWhereThePointerWasNotSeenMovingComesAfterAMoveThere)
{
    // A window that holds the mouse while the pointer rests on it and lets
    // it go when a move shows the pointer elsewhere; the host then gives a
    // press on the other child with no motion before it.
    TwoChildren w = MakeTwoChildren();
    HoldTheMouseWhileHovered(w.left, true);
    // The point is (5, 5) in the left child, so its handler takes the capture on this move.
    InjectMouseMove(POINT{100 + 10 + 5, 100 + 10 + 5});
    PumpUntilIdle();
    ASSERT_EQ(GetCapture(), w.left);
    ClearLog();
    // No move to this point was injected. The press itself has to lead to one, or the left child
    // would keep the capture and receive the click.
    Click(POINT{100 + 150 + 5, 100 + 10 + 7});
    PumpUntilIdle();
    EXPECT_EQ(GetCapture(), nullptr);
    // This one move is the one made for the press; the left child lets go on it, and the press
    // then goes to the right child.
    EXPECT_EQ(MessagesOf(w.left, {WM_MOUSEMOVE, WM_LBUTTONDOWN}), (std::vector<UINT>{WM_MOUSEMOVE}));
    EXPECT_EQ(MessagesOf(w.right, {WM_LBUTTONDOWN, WM_LBUTTONUP}), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(UserInput, TheMovesAndReleaseAfterAPressNotYetReadGoWhereThePressWent)
{
    // A control that takes the capture on its press, as a button does; the
    // pointer leaves every window and the button comes up there before the
    // thread reads the press.
    TwoChildren w = MakeTwoChildren();
    React(w.left, [](HWND window, UINT m, WPARAM, LPARAM, LRESULT* result) {
        if (m != WM_LBUTTONDOWN)
            return false;
        SetCapture(window);
        *result = 0;
        return true;
    });
    // Outside the popup, which ends at (400, 300), so a plain hit test finds none of the test's
    // windows here.
    const POINT nowhere{700, 600};
    InjectMouseMove(POINT{100 + 10 + 5, 100 + 10 + 5});
    PumpUntilIdle();
    ClearLog();
    // All three events are queued before the handler can run. When they come in no window has the
    // capture yet, and still the move and the release must follow the press to the left child.
    InjectMouseButton(MouseButton::Left, true, POINT{100 + 10 + 5, 100 + 10 + 5});
    InjectMouseMove(nowhere);
    InjectMouseButton(MouseButton::Left, false, nowhere);
    PumpUntilIdle();
    EXPECT_EQ(MessagesOf(w.left, {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
    auto ups = ReceivedOf(WM_LBUTTONUP);
    ASSERT_EQ(ups.size(), 1u);
    // That is (590, 490), far beyond the child's 100 x 80 area; the position is not cut to the
    // window.
    EXPECT_EQ(ups[0].lParam, MAKELPARAM(700 - 110, 600 - 110)) << "where it came up, in the control's coordinates";
    // The handler takes the capture on the press and does not give it back, so the test has to.
    ReleaseCapture();
    // With every button up again, the pointer belongs to no window: a move
    // over nothing goes nowhere.
    ClearLog();
    InjectMouseMove(POINT{710, 610});
    PumpUntilIdle();
    EXPECT_TRUE(MessagesOf(w.left, {WM_MOUSEMOVE}).empty());
}

TEST_F(UserInput, DoubleClicksNeedTimeDistanceAndTheClassStyle)
{
    struct Case {
        // Milliseconds between the first click and the second.
        DWORD gap;
        LONG dx;
        UINT classStyle;
        // The message expected for the second press; the first is a plain WM_LBUTTONDOWN in each
        // case.
        UINT second;
    };
    // The first two rows are double clicks, and each of the others breaks one condition. Together
    // they place the time limit between 100 and 600 milliseconds and the sideways limit between 2
    // and 10 pixels.
    const Case cases[] = {
        {100, 0, CS_DBLCLKS, WM_LBUTTONDBLCLK},
        {100, 2, CS_DBLCLKS, WM_LBUTTONDBLCLK},
        {600, 0, CS_DBLCLKS, WM_LBUTTONDOWN},
        {100, 10, CS_DBLCLKS, WM_LBUTTONDOWN},
        {100, 0, 0, WM_LBUTTONDOWN},
    };
    for (const Case& c : cases) {
        // The class style is part of what is tested, so each case has a window of a class with its
        // own style.
        HWND w = MakeTopLevel(RECT{0, 0, 100, 100}, WS_POPUP | WS_VISIBLE, RecordingClass(c.classStyle));
        PumpUntilIdle();
        ClearLog();
        // Each case starts at the same time and place, so its first press comes close to the
        // clicks of the case before. It must still be a plain press, as the window is a new one.
        const DWORD start = 1000000;
        Click(POINT{20, 20}, start);
        Click(POINT{20 + c.dx, 20}, start + c.gap);
        PumpUntilIdle();
        EXPECT_EQ(MessagesOf(w, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}), (std::vector<UINT>{WM_LBUTTONDOWN, c.second}))
            << "gap " << c.gap << " dx " << c.dx << " style " << c.classStyle;
        DestroyWindow(w);
        PumpUntilIdle();
    }
}

TEST_F(UserInput, CaptionClickIsANonClientMessageWithItsHitCode)
{
    HWND w = CreateWindowExA(0, RecordingClass(), "framed", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
    PumpUntilIdle();
    ClearLog();
    // Five pixels below the top frame is inside the caption. The expected y of 58 below means a
    // frame height of 3.
    Click(POINT{120, 50 + GetSystemMetrics(SM_CYDLGFRAME) + 5});
    PumpUntilIdle();
    auto downs = ReceivedOf(WM_NCLBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, w);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(downs[0].lParam, MAKELPARAM(120, 58)) << "screen coordinates";
    EXPECT_TRUE(ReceivedOf(WM_LBUTTONDOWN).empty());
}

TEST_F(UserInput, CaptionDragMovesTheWindowAndTheCloseBoxClosesIt)
{
    HWND w = CreateWindowExA(0, RecordingClass(), "framed", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 50,
                             50, 200, 100, nullptr, nullptr, nullptr, nullptr);
    PumpUntilIdle();
    // The move and the release are queued before pumping because the press starts a move loop,
    // which has to find them waiting to run to its end.
    InjectMouseButton(MouseButton::Left, true, POINT{100, 58});
    InjectMouseMove(POINT{130, 78});
    InjectMouseButton(MouseButton::Left, false, POINT{130, 78});
    PumpUntilIdle();
    RECT r{};
    GetWindowRect(w, &r);
    // The pointer went from (100, 58) to (130, 78), so the corner goes from (50, 50) to (80, 70).
    EXPECT_EQ(r.left, 80);
    EXPECT_EQ(r.top, 70);
    EXPECT_EQ(GetCapture(), nullptr) << "the drag gave the capture back";
    // The close box sits at the right end of the caption.
    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    // Worked out from the rectangle after the drag, 10 pixels in from the right frame and 8 below
    // the top one.
    POINT closeBox{r.right - frame - 10, r.top + frame + 8};
    // Confirms the point before it is used, so a wrong guess at the layout fails here and not in
    // the click.
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(closeBox.x, closeBox.y)), HTCLOSE);
    ClearLog();
    Click(closeBox);
    PumpUntilIdle();
    EXPECT_FALSE(IsWindow(w));
    auto commands = ReceivedOf(WM_SYSCOMMAND);
    ASSERT_EQ(commands.size(), 1u);
    // The click goes by way of a system command, and it is that command which leads to the window
    // being destroyed.
    EXPECT_EQ(commands[0].wParam, SC_CLOSE);
}

TEST_F(UserInput, APressTheWindowCapturedOnItsCaptionIsTrackedByTheWindow)
{
    // A skinned window whose close box of its own is the caption's right end.
    HWND w = CreateWindowExA(0, RecordingClass(), "skinned", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
    React(w, [](HWND window, UINT m, WPARAM wParam, LPARAM lParam, LRESULT* result) {
        if (m != WM_NCLBUTTONDOWN)
            return false;
        RECT r{};
        GetWindowRect(window, &r);
        // The window ends at x = 250, so its own close box starts at 220. The press at 235
        // captures and the later one at 120 does not.
        if (wParam == HTCAPTION && GET_X_LPARAM(lParam) >= r.right - 30)
            SetCapture(window);
        *result = DefWindowProcA(window, m, wParam, lParam);
        return true;
    });
    PumpUntilIdle();
    ClearLog();
    const LONG caption = 50 + GetSystemMetrics(SM_CYDLGFRAME) + 5;
    InjectMouseButton(MouseButton::Left, true, POINT{235, caption});
    InjectMouseMove(POINT{240, caption + 20});
    InjectMouseButton(MouseButton::Left, false, POINT{240, caption + 20});
    PumpUntilIdle();
    // The press arrives as a non-client message, but under capture the move and the release come
    // as client messages, although the press was on the caption.
    EXPECT_EQ(MessagesOf(w, {WM_NCLBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_NCLBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
    RECT r{};
    GetWindowRect(w, &r);
    // The default procedure ran after the capture was taken, so it must notice the capture and
    // leave the press to the window.
    EXPECT_EQ(r.left, 50) << "no move loop took the press";
    EXPECT_EQ(r.top, 50);
    // Ends the capture taken by the handler, or the next press would go to the window as a client
    // message and not reach the caption.
    ReleaseCapture();

    // Elsewhere on the caption the window does not capture: the press moves it.
    InjectMouseButton(MouseButton::Left, true, POINT{120, caption});
    InjectMouseMove(POINT{140, caption + 10});
    InjectMouseButton(MouseButton::Left, false, POINT{140, caption + 10});
    PumpUntilIdle();
    GetWindowRect(w, &r);
    // The pointer moved by 20 and 10, which takes the corner from (50, 50) to (70, 60).
    EXPECT_EQ(r.left, 70);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(UserInput, ClicksPassDisabledAndTransparentChildrenToWhatIsBelow)
{
    TwoChildren w = MakeTwoChildren();
    EnableWindow(w.left, FALSE);
    React(w.right, [](HWND, UINT m, WPARAM, LPARAM, LRESULT* result) {
        *result = HTTRANSPARENT;
        // The result is filled in for any message but counts when true is returned, which is for
        // the hit test alone.
        return m == WM_NCHITTEST;
    });
    ClearLog();
    // This point is over the disabled left child, the next one over the right child that calls
    // itself transparent. Both presses must fall through to the parent.
    Click(POINT{100 + 20, 100 + 20});
    Click(POINT{100 + 160, 100 + 20});
    PumpUntilIdle();
    auto downs = ReceivedOf(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].window, w.top);
    EXPECT_EQ(downs[1].window, w.top);
    // The parent's own coordinates: (260, 120) less its origin (100, 100).
    EXPECT_EQ(downs[1].lParam, MAKELPARAM(160, 20));
}

TEST_F(UserInput, AWindowDisabledAsAModalDialogOpensLetsItsChildrenHaveNoMouse)
{
    // A child holds the capture, and a move is on its way to the other one,
    // when their window is disabled (as a modal dialog disables its owner):
    // the capture ends with WM_CANCELMODE, and the move reaches nobody.
    TwoChildren w = MakeTwoChildren();
    SetCapture(w.left);
    // Left unread on purpose, so that it is still queued when the window is disabled.
    InjectMouseMove(POINT{100 + 150 + 5, 100 + 10 + 7});
    ClearLog();
    EnableWindow(w.top, FALSE);
    // The capture is gone when EnableWindow returns, without a message having been pumped.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(MessagesOf(w.left, {WM_CANCELMODE, WM_CAPTURECHANGED}),
              (std::vector<UINT>{WM_CANCELMODE, WM_CAPTURECHANGED}));
    // The waiting move is read here, when its target's parent is already disabled.
    PumpUntilIdle();
    Click(POINT{100 + 20, 100 + 20});
    PumpUntilIdle();
    EXPECT_TRUE(MessagesOf(w.right, {WM_MOUSEMOVE}).empty());
    EXPECT_TRUE(MessagesOf(w.left, {WM_MOUSEMOVE, WM_LBUTTONDOWN}).empty());
    EXPECT_TRUE(ReceivedOf(WM_LBUTTONDOWN).empty());
    EnableWindow(w.top, TRUE);
    Click(POINT{100 + 20, 100 + 20});
    PumpUntilIdle();
    EXPECT_EQ(MessagesOf(w.left, {WM_LBUTTONDOWN}).size(), 1u) << "enabled again, it takes clicks";
}

TEST_F(UserInput, ClickOnAnInactiveWindowActivatesItFirst)
{
    HWND back = MakeTopLevel(RECT{0, 0, 100, 100});
    HWND front = MakeTopLevel(RECT{200, 0, 300, 100});
    PumpUntilIdle();
    // The window made last is the active one, which leaves the other inactive for the click to
    // wake.
    EXPECT_EQ(GetActiveWindow(), front);
    InjectMouseMove(POINT{50, 50});
    PumpUntilIdle();
    ClearLog();
    Click(POINT{50, 50});
    PumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), back);
    EXPECT_EQ(GetFocus(), back);
    // Activation and focus come before the press, so a handler of the press already has the focus.
    // The last cursor message belongs to the release.
    EXPECT_EQ(MessagesOf(back, {WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_SETCURSOR, WM_LBUTTONDOWN}),
              (std::vector<UINT>{WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_SETCURSOR, WM_LBUTTONDOWN,
                                 WM_SETCURSOR}));
    auto activations = ReceivedOf(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 2u);
    // The window losing activation hears of it first. The other is told that a click was the
    // cause, and its lParam names the window it replaced.
    EXPECT_EQ(activations[0].window, front);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
    EXPECT_EQ(LOWORD(activations[1].wParam), WA_CLICKACTIVE);
    EXPECT_EQ(activations[1].lParam, reinterpret_cast<LPARAM>(front));
    // Activation also brings the window to the top of the stacking order.
    EXPECT_EQ(GetTopWindow(nullptr), back);
}

TEST_F(UserInput, KeysGoToTheFocusWindowAndTranslateToCharacters)
{
    TwoChildren w = MakeTwoChildren();
    // SetFocus returns the window that had the focus before, which is the popup.
    ASSERT_EQ(SetFocus(w.right), w.top);
    EXPECT_EQ(ReceivedOf(WM_KILLFOCUS).back().window, w.top);
    EXPECT_EQ(ReceivedOf(WM_SETFOCUS).back().window, w.right);
    ClearLog();
    InjectKey(VK_LSHIFT, true);
    InjectKey('A', true);
    InjectKey('A', false);
    InjectKey(VK_LSHIFT, false);
    InjectKey('1', true);
    InjectKey('1', false);
    PumpUntilIdle();
    auto keys = MessagesOf(w.right, {WM_KEYDOWN, WM_KEYUP, WM_CHAR});
    // Shift brings key messages but no character. The A and the 1 each bring a character between
    // their down and up messages.
    EXPECT_EQ(keys, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYUP, WM_KEYDOWN, WM_CHAR,
                                       WM_KEYUP}));
    std::string typed;
    for (const Received& r : ReceivedOf(WM_CHAR))
        typed += static_cast<char>(r.wParam);
    // Shift is down for the A and up again before the 1, which would otherwise give another
    // character.
    EXPECT_EQ(typed, "A1");
    auto downs = ReceivedOf(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 3u);
    // The left shift key was injected, but the message carries the general shift code.
    EXPECT_EQ(downs[0].wParam, VK_SHIFT);
    EXPECT_EQ(downs[1].wParam, static_cast<WPARAM>('A'));
    // The repeat count sits in the low word and the scan code in bits 16 to 23.
    EXPECT_EQ(downs[1].lParam, 0x001E0001) << "repeat 1, scan code 0x1E";
    // Bit 30 says the key was down before and bit 31 that it is being released, which adds
    // 0xC0000000 to the value of the press.
    EXPECT_EQ(static_cast<DWORD>(ReceivedOf(WM_KEYUP)[0].lParam), 0xC01E0001u) << "previous state and transition";
}

TEST_F(UserInput, KeyStateFollowsRetrievalAndAsyncStateFollowsInput)
{
    HWND w = MakeTopLevel(RECT{0, 0, 10, 10});
    PumpUntilIdle();
    InjectKey(VK_CONTROL, true);
    // This call also uses up the mark that the key was pressed since the last call, which matters
    // for the check after the release.
    EXPECT_TRUE(GetAsyncKeyState(VK_CONTROL) & 0x8000);
    EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000) << "not until the message is taken";
    MSG msg{};
    // GetKeyState changes when the key message is taken off the queue; it need not be dispatched.
    ASSERT_TRUE(PeekMessageA(&msg, w, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
    InjectKey(VK_CONTROL, false);
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0) << "its press was reported already";
    InjectKey(VK_CONTROL, true);
    InjectKey(VK_CONTROL, false);
    // The high bit is clear because the key is up again, and the low bit records the press in
    // between. Reading it clears it, so the next call gives 0.
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 1) << "up, pressed since the last call";
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
}

TEST_F(UserInput, SwappedButtonsExchangeTheMessagesButNotThePhysicalState)
{
    TwoChildren w = MakeTwoChildren();
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
    // The swap is a setting of the system, not of a window, so it is undone further down for the
    // sake of later tests.
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETMOUSEBUTTONSWAP, TRUE, nullptr, 0));
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
    const POINT at{100 + 10 + 5, 100 + 10 + 7};
    InjectMouseButton(MouseButton::Right, true, at);
    EXPECT_TRUE(GetAsyncKeyState(VK_RBUTTON) & 0x8000) << "the physical button, at once";
    EXPECT_FALSE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    PumpUntilIdle();
    auto downs = ReceivedOf(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, w.left);
    // The button flags in wParam are swapped along with the message.
    EXPECT_EQ(downs[0].wParam, MK_LBUTTON);
    EXPECT_TRUE(ReceivedOf(WM_RBUTTONDOWN).empty());
    // Released before the buttons are changed back, so that the press and its release fall under
    // the same setting.
    InjectMouseButton(MouseButton::Right, false, at);
    EXPECT_TRUE(SwapMouseButton(FALSE)) << "they were swapped";
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
    InjectMouseButton(MouseButton::Right, true, at);
    InjectMouseButton(MouseButton::Right, false, at);
    PumpUntilIdle();
    EXPECT_EQ(ReceivedOf(WM_RBUTTONDOWN).size(), 1u);
}

TEST_F(UserInput, WheelGoesToTheFocusWindow)
{
    TwoChildren w = MakeTwoChildren();
    SetFocus(w.left);
    ClearLog();
    // The pointer is over the right child while the focus is on the left one, so the two possible
    // targets differ.
    InjectMouseWheel(POINT{100 + 160, 100 + 20}, -WHEEL_DELTA);
    PumpUntilIdle();
    auto wheels = ReceivedOf(WM_MOUSEWHEEL);
    // A wheel message that a window does not handle is passed on to its parent, so the log may
    // hold more than one. The first shows where it was sent.
    ASSERT_FALSE(wheels.empty());
    EXPECT_EQ(wheels[0].window, w.left);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), -WHEEL_DELTA);
    // Wheel messages give the place in screen coordinates, unlike other client mouse messages.
    EXPECT_EQ(wheels[0].lParam, MAKELPARAM(260, 120));
}

TEST_F(UserInput, MessageTimeAndPositionComeFromTheEvent)
{
    HWND w = MakeTopLevel(RECT{0, 0, 100, 100});
    PumpUntilIdle();
    InjectMouseMove(POINT{40, 30}, 123456);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, w, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    // The time and position are those of the message last taken, as given with the injected event.
    EXPECT_EQ(GetMessageTime(), 123456);
    EXPECT_EQ(GetMessagePos(), MAKELONG(40, 30));
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 40);
    RECT clip{10, 10, 20, 20};
    ClipCursor(&clip);
    SetCursorPos(100, 5);
    GetCursorPos(&cursor);
    // The right and bottom edges of the clip rectangle are outside it: x = 100 is brought back to
    // 19, and y = 5 is raised to 10.
    EXPECT_EQ(cursor.x, 19);
    EXPECT_EQ(cursor.y, 10);
    // The clip is not tied to the window, so it has to be lifted or it would confine the pointer
    // in later tests.
    ClipCursor(nullptr);
}

TEST_F(UserInput, StockCursorsAndTheCurrentCursor)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_TRUE(arrow);
    ASSERT_TRUE(wait);
    EXPECT_NE(arrow, wait);
    // Stock cursors are shared: loading the same one again gives the same handle.
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(GetCursor(), wait);
    // ShowCursor returns a display count that starts at 0. Hiding takes it to -1 and showing
    // brings it back, so the test leaves it as it was.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
}

} // namespace
