/*
 * Checks the life of windows and their classes: the messages sent on creation and destruction,
 * window and class data, order and family relations, coordinates, visibility, and the desktop
 * calls that close, activate or resize. Most tests build windows with the shared helpers, clear
 * the log so that setup leaves no trace, perform one action and compare the recorded messages or
 * the state that getters report. Error codes are read right after the failing call, since a later
 * call may replace them. Tests that need their own window procedure or class name register a class
 * themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Win/User/tests/UserTestSupport.h"

namespace {

using namespace user_test;

class UserWindows : public UserTest {};

TEST_F(UserWindows, CreationSendsItsMessagesInOrder)
{
    HWND top = MakeTopLevel(RECT{10, 10, 210, 110});
    ClearLog();
    HWND child = MakeChild(top, RECT{5, 6, 55, 46}, 7);
    ASSERT_TRUE(child);
    EXPECT_EQ(MessagesOf(child, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
              (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    // The child announces itself to its parent with the event in the low word of wParam and its
    // id, 7, in the high word.
    auto notices = ReceivedOf(WM_PARENTNOTIFY);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].window, top);
    EXPECT_EQ(notices[0].wParam, MAKEWPARAM(WM_CREATE, 7));
    auto sizes = ReceivedOf(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    // The child has no border, so its client area is the whole window: 55 - 5 wide and 46 - 6
    // high.
    EXPECT_EQ(sizes.back().lParam, MAKELPARAM(50, 40));
}

TEST_F(UserWindows, DestroyReachesParentBeforeChildrenAndNcDestroyAfter)
{
    HWND top = MakeTopLevel(RECT{0, 0, 300, 200});
    HWND a = MakeChild(top, RECT{0, 0, 100, 100}, 1);
    HWND b = MakeChild(top, RECT{100, 0, 200, 100}, 2);
    HWND a1 = MakeChild(a, RECT{0, 0, 50, 50}, 3);
    ClearLog();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<HWND> destroyed;
    std::vector<HWND> ncDestroyed;
    for (const Received& r : ReceivedOf(WM_DESTROY))
        destroyed.push_back(r.window);
    for (const Received& r : ReceivedOf(WM_NCDESTROY))
        ncDestroyed.push_back(r.window);
    // WM_DESTROY goes down the tree, each window before its children, so a1 comes right after a
    // and before b. WM_NCDESTROY goes back up, each window after its children, so a parent can
    // still reach them while it handles WM_DESTROY.
    EXPECT_EQ(destroyed, (std::vector<HWND>{top, a, a1, b}));
    EXPECT_EQ(ncDestroyed, (std::vector<HWND>{a1, a, b, top}));
    for (HWND gone : {top, a, b, a1}) {
        // Zero is also a legal window long, so the error code tells the failure apart. It is reset
        // on each pass, or the code from the previous handle would satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(IsWindow(gone));
        EXPECT_EQ(GetWindowLongA(gone, GWL_STYLE), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    }
}

TEST_F(UserWindows, OwnedWindowsGoBeforeTheirOwner)
{
    HWND owner = MakeTopLevel(RECT{0, 0, 100, 100});
    HWND owned = MakeTopLevel(RECT{20, 20, 80, 80}, WS_POPUP | WS_VISIBLE, nullptr, owner);
    // A popup has no parent in the window tree; GetParent gives its owner instead, so both calls
    // agree here.
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
    EXPECT_EQ(GetParent(owned), owner);
    ClearLog();
    DestroyWindow(owner);
    auto destroyed = ReceivedOf(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(destroyed[0].window, owned);
    EXPECT_EQ(destroyed[1].window, owner);
}

TEST_F(UserWindows, RefusedCreationLeavesNoWindow)
{
    // WM_NCCREATE answering FALSE, or WM_CREATE answering -1, fails the creation.
    const std::pair<UINT, LRESULT> refusals[] = {{WM_NCCREATE, FALSE}, {WM_CREATE, -1}};
    for (auto [message, answer] : refusals) {
        // A window procedure is a plain function pointer, so the lambda cannot capture anything;
        // the loop hands it the case through statics.
        static UINT s_message;
        static LRESULT s_answer;
        static HWND s_seen;
        s_message = message;
        s_answer = answer;
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            // CreateWindowExA returns null for a refused window, so the handle is caught here for
            // the checks that follow. The refused message returns before RecordingProc and
            // therefore never enters the log.
            s_seen = w;
            if (m == s_message)
                return s_answer;
            return RecordingProc(w, m, wp, lp);
        };
        std::string name = "Refusing" + std::to_string(message);
        wc.lpszClassName = name.c_str();
        ASSERT_NE(RegisterClassA(&wc), 0);
        ClearLog();
        EXPECT_EQ(CreateWindowExA(0, name.c_str(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_FALSE(IsWindow(s_seen));
        EXPECT_EQ(MessagesOf(s_seen, {WM_NCDESTROY}).size(), 1u) << "message " << message;
        // Refusing WM_NCCREATE ends the window before it counts as created, so only WM_NCDESTROY
        // follows. Refusing WM_CREATE comes later and brings WM_DESTROY as well.
        EXPECT_EQ(MessagesOf(s_seen, {WM_DESTROY}).size(), message == WM_CREATE ? 1u : 0u);
        // Succeeds only if no window of the class is left, which checks the cleanup once more.
        EXPECT_TRUE(UnregisterClassA(name.c_str(), nullptr));
    }
}

TEST_F(UserWindows, ClassAndCreationErrorsHaveTheirCodes)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ErrorCases";
    ASSERT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    wc.lpszClassName = "ERRORCASES";
    EXPECT_EQ(RegisterClassA(&wc), 0) << "class names ignore case";

    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // WS_CHILD needs a parent, and none is given.
    EXPECT_EQ(CreateWindowExA(0, "ErrorCases", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);

    HWND w = CreateWindowExA(0, "errorcases", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    // A class cannot go while a window uses it; the same call succeeds below once w is destroyed.
    EXPECT_FALSE(UnregisterClassA("ErrorCases", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    char name[32];
    // Returns the length without the terminator, and the spelling used at registration, not the
    // lower-case one w was created with.
    EXPECT_EQ(GetClassNameA(w, name, sizeof name), 10);
    EXPECT_STREQ(name, "ErrorCases");
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassA("ErrorCases", nullptr));
    WNDCLASSA info{};
    EXPECT_FALSE(GetClassInfoA(nullptr, "ErrorCases", &info));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(UserWindows, WindowLongsExtraBytesAndClassLongs)
{
    HWND w = MakeChild(MakeTopLevel(RECT{0, 0, 100, 100}), RECT{0, 0, 10, 10}, 1234);
    EXPECT_EQ(GetWindowLongA(w, GWL_ID), 1234);
    EXPECT_EQ(GetDlgCtrlID(w), 1234);
    // The value needs more than 32 bits, so a store that cut it would fail the read below. The
    // setter returns the previous value, which is 0 for a new window.
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 0x123456789LL), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 0x123456789LL);
    // The recording class has 16 extra bytes.
    SetWindowLongA(w, 4, 77);
    SetWindowLongPtrA(w, 8, -5);
    EXPECT_EQ(GetWindowLongA(w, 4), 77);
    EXPECT_EQ(GetWindowLongPtrA(w, 8), -5);
    // A 4-byte read at 13 would end at 17, past the 16 extra bytes, so 12 is the last offset that
    // works. 16 starts behind the end, and -100 is none of the predefined negative indexes.
    for (int bad : {13, 16, -100}) {
        SetLastError(0);
        EXPECT_EQ(GetWindowLongA(w, bad), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << bad;
    }
    EXPECT_EQ(SetWindowLongA(w, GWL_WNDPROC, 1), 0) << "a procedure does not fit 32 bits";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&RecordingProc));

    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // The handle goes through a 32-bit call, and the pointer-sized getter must still return it
    // whole.
    ULONG_PTR old = SetClassLongA(w, GCL_HBRBACKGROUND, static_cast<LONG>(reinterpret_cast<LONG_PTR>(brush)));
    EXPECT_EQ(GetClassLongPtrA(w, GCLP_HBRBACKGROUND), reinterpret_cast<ULONG_PTR>(brush));
    // The class is made once and shared by later tests, so its old background has to be back
    // before the brush is deleted.
    SetClassLongPtrA(w, GCLP_HBRBACKGROUND, static_cast<LONG_PTR>(old));
    DeleteObject(brush);
}

TEST_F(UserWindows, StyleChangesAreAnnounced)
{
    HWND w = MakeTopLevel(RECT{0, 0, 50, 50});
    ClearLog();
    // The setter returns the former style, without WS_BORDER. The two messages come around the
    // change, one before it and one after.
    LONG old = SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_BORDER));
    EXPECT_EQ(static_cast<DWORD>(old), WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(MessagesOf(w, {WM_STYLECHANGING, WM_STYLECHANGED}),
              (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), WS_POPUP | WS_VISIBLE | WS_BORDER);
}

TEST_F(UserWindows, PropertiesAreKeptByNameIgnoringCase)
{
    HWND w = MakeTopLevel(RECT{0, 0, 10, 10});
    int a = 0;
    int b = 0;
    EXPECT_TRUE(SetPropA(w, "Skin", &a));
    // The name differs only in case, so this replaces the value instead of adding a second
    // property. One removal then leaves nothing behind.
    EXPECT_TRUE(SetPropA(w, "skin", &b));
    EXPECT_EQ(GetPropA(w, "SKIN"), &b);
    EXPECT_EQ(RemovePropA(w, "Skin"), &b);
    EXPECT_EQ(GetPropA(w, "Skin"), nullptr);
}

TEST_F(UserWindows, TextGoesThroughTheTextMessages)
{
    HWND w = MakeTopLevel(RECT{0, 0, 10, 10});
    ClearLog();
    EXPECT_TRUE(SetWindowTextA(w, "Kestrelon"));
    EXPECT_EQ(GetWindowTextLengthA(w), 9);
    // Room for four characters and the terminator, so the nine-letter title is cut to "Kest" and
    // the count returned is 4.
    char small[5];
    EXPECT_EQ(GetWindowTextA(w, small, sizeof small), 4);
    EXPECT_STREQ(small, "Kest");
    EXPECT_EQ(MessagesOf(w, {WM_SETTEXT, WM_GETTEXTLENGTH, WM_GETTEXT}),
              (std::vector<UINT>{WM_SETTEXT, WM_GETTEXTLENGTH, WM_GETTEXT}));
}

// Walks the top-level windows from the top down and keeps only the given ones, so other windows on
// the desktop do not disturb the comparison.
std::vector<HWND> TopLevelOrder(std::initializer_list<HWND> ours)
{
    std::vector<HWND> order;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
        if (std::find(ours.begin(), ours.end(), w) != ours.end())
            order.push_back(w);
    return order;
}

TEST_F(UserWindows, ZOrderFollowsSetWindowPosAndKeepsTopmostAbove)
{
    HWND a = MakeTopLevel(RECT{0, 0, 10, 10});
    HWND b = MakeTopLevel(RECT{0, 0, 10, 10});
    HWND c = MakeTopLevel(RECT{0, 0, 10, 10});
    // A new top-level window goes above the earlier ones, so the last one made comes first.
    EXPECT_EQ(TopLevelOrder({a, b, c}), (std::vector<HWND>{c, b, a}));
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(TopLevelOrder({a, b, c}), (std::vector<HWND>{b, a, c}));
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // HWND_TOP lifts c above b but not above a, since topmost windows stay over the others.
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(TopLevelOrder({a, b, c}), (std::vector<HWND>{a, c, b}));
    EXPECT_TRUE(GetWindowLongA(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // A window given as the second argument is the one to go behind, so b lands directly below a
    // and pushes c down.
    SetWindowPos(b, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(TopLevelOrder({a, b, c}), (std::vector<HWND>{a, b, c}));
}

TEST_F(UserWindows, ChildrenKeepCreationOrderAndTheirRelations)
{
    HWND top = MakeTopLevel(RECT{0, 0, 100, 100});
    HWND first = MakeChild(top, RECT{0, 0, 10, 10}, 11);
    HWND second = MakeChild(top, RECT{0, 0, 10, 10}, 12);
    HWND inner = MakeChild(first, RECT{0, 0, 5, 5}, 13);
    // Children are listed in the order they were made, unlike top-level windows, where the newest
    // comes first.
    EXPECT_EQ(GetWindow(top, GW_CHILD), first);
    EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
    EXPECT_EQ(GetWindow(second, GW_HWNDPREV), first);
    EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(first, GW_HWNDLAST), second);
    EXPECT_EQ(GetDlgItem(top, 12), second);
    EXPECT_EQ(GetDlgItem(top, 13), nullptr) << "only direct children";
    EXPECT_EQ(GetParent(inner), first);
    EXPECT_EQ(GetParent(top), nullptr);
    EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
    EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
    EXPECT_TRUE(IsChild(top, inner));
    EXPECT_FALSE(IsChild(second, inner));

    std::vector<HWND> all;
    EnumChildWindows(top, [](HWND w, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&all));
    // Goes depth first: inner follows its parent before second is reached, so this differs from a
    // walk of the siblings.
    EXPECT_EQ(all, (std::vector<HWND>{first, inner, second}));

    // Returns the former parent, and the next check shows the new one.
    EXPECT_EQ(SetParent(inner, second), first);
    EXPECT_EQ(GetParent(inner), second);
    SetLastError(0);
    // inner now sits below second, which sits below top, so this move would close the chain into a
    // loop.
    EXPECT_EQ(SetParent(top, inner), nullptr) << "a window cannot go below its own child";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(UserWindows, FindWindowMatchesClassAndTitleIgnoringCase)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Kestrelon Find";
    RegisterClassA(&wc);
    // The class was registered with DefWindowProcA directly, so nothing this window receives
    // enters the log.
    HWND w = CreateWindowExA(0, "Kestrelon Find", "Main Title", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr);
    EXPECT_EQ(FindWindowA("kestrelon find", nullptr), w);
    EXPECT_EQ(FindWindowA(nullptr, "MAIN TITLE"), w);
    EXPECT_EQ(FindWindowA("Kestrelon Find", "other"), nullptr);
    DestroyWindow(w);
    EXPECT_EQ(FindWindowA("Kestrelon Find", nullptr), nullptr);
}

TEST_F(UserWindows, SetWindowPosAnnouncesChangesAndDefaultSendsMoveAndSize)
{
    HWND top = MakeTopLevel(RECT{0, 0, 200, 200});
    HWND w = MakeChild(top, RECT{10, 10, 60, 60}, 1);
    ClearLog();
    SetWindowPos(w, nullptr, 20, 30, 70, 40, SWP_NOZORDER);
    EXPECT_EQ(MessagesOf(w, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
              (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
    EXPECT_EQ(ReceivedOf(WM_MOVE).back().lParam, MAKELPARAM(20, 30));
    EXPECT_EQ(ReceivedOf(WM_SIZE).back().lParam, MAKELPARAM(70, 40));
    ClearLog();
    // SWP_NOMOVE makes the zero position count for nothing, so the window stays at x 20, only
    // WM_SIZE follows, and the right edge comes to 20 + 90 = 110.
    SetWindowPos(w, nullptr, 0, 0, 90, 40, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(MessagesOf(w, {WM_MOVE, WM_SIZE}), (std::vector<UINT>{WM_SIZE}));
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right, 110);
}

TEST_F(UserWindows, ClientAreaAndCoordinatesFollowTheFrame)
{
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    RECT wanted{0, 0, 300, 200};
    ASSERT_TRUE(AdjustWindowRectEx(&wanted, style, FALSE, 0));
    // The wanted client area starts at 0, so the frame and caption above it give a negative top.
    // Creating the window with the adjusted width and height must then yield a client area of
    // exactly 300 by 200.
    EXPECT_EQ(wanted.top, -GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYDLGFRAME));
    HWND w = CreateWindowExA(0, RecordingClass(), "framed", style, 100, 50, wanted.right - wanted.left,
                             wanted.bottom - wanted.top, nullptr, nullptr, nullptr, nullptr);
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    POINT p{0, 0};
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 100 + GetSystemMetrics(SM_CXDLGFRAME));
    EXPECT_EQ(p.y, 50 + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION));

    HWND child = MakeChild(w, RECT{10, 20, 60, 70}, 1);
    POINT q{5, 5};
    // The child lies at (10, 20) in the parent's client area, so (5, 5) becomes (15, 25). The
    // return value packs the same shift, horizontal in the low word and vertical in the high word.
    int offsets = MapWindowPoints(child, w, &q, 1);
    EXPECT_EQ(q.x, 15);
    EXPECT_EQ(q.y, 25);
    EXPECT_EQ(offsets, static_cast<int>(MAKELONG(10, 20)));
    // The child covers 10 to 60 across and 20 to 70 down, so (30, 40) hits it. (200, 150) lies in
    // the client area beside it and gives the parent; (-50, 0) lies outside and gives null.
    POINT screen{p.x + 30, p.y + 40};
    EXPECT_EQ(WindowFromPoint(screen), child);
    EXPECT_EQ(ChildWindowFromPoint(w, POINT{30, 40}), child);
    EXPECT_EQ(ChildWindowFromPoint(w, POINT{200, 150}), w);
    EXPECT_EQ(ChildWindowFromPoint(w, POINT{-50, 0}), nullptr);
    // Hit testing takes screen coordinates: y 55 is five below the window's top edge at 50.
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(150, 55)), HTCAPTION);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(p.x + 1, p.y + 1)), HTCLIENT);
}

TEST_F(UserWindows, ShowAndEnableAnnounceChanges)
{
    HWND top = MakeTopLevel(RECT{0, 0, 100, 100}, WS_POPUP);
    HWND child = MakeChild(top, RECT{0, 0, 10, 10}, 1);
    EXPECT_FALSE(IsWindowVisible(child)) << "a hidden parent hides its children";
    ClearLog();
    // ShowWindow returns whether the window was visible before, not whether the call worked: FALSE
    // the first time, TRUE the second. The second call changes nothing, so only one WM_SHOWWINDOW
    // is logged.
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_TRUE(ShowWindow(top, SW_SHOW));
    EXPECT_EQ(MessagesOf(top, {WM_SHOWWINDOW}).size(), 1u);
    EXPECT_TRUE(IsWindowVisible(child));
    // Returns whether the child was disabled before: it was not, so FALSE, although the call does
    // disable it.
    EXPECT_FALSE(EnableWindow(child, FALSE));
    EXPECT_TRUE(EnableWindow(child, TRUE)) << "reports that it was disabled";
    EXPECT_EQ(MessagesOf(child, {WM_ENABLE}).size(), 2u);
    EXPECT_TRUE(IsWindowEnabled(child));
}

TEST_F(UserWindows, OnlyTheOwnerThreadDestroysAWindow)
{
    HWND w = MakeTopLevel(RECT{0, 0, 10, 10});
    // Starts as the opposite of the expected answer, so the check cannot pass unless the thread
    // stored its result.
    BOOL result = TRUE;
    DWORD error = 0;
    std::thread([&] {
        result = DestroyWindow(w);
        error = GetLastError();
    }).join();
    EXPECT_FALSE(result);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(IsWindow(w));
}

TEST_F(UserWindows, RegisteredMessagesShareOneIdPerName)
{
    UINT a = RegisterWindowMessageA("Kestrelon.Refresh");
    // Registered messages have the range 0xC000 to 0xFFFF to themselves, away from system and
    // WM_USER messages.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageA("kestrelon.refresh"), a);
    EXPECT_NE(RegisterWindowMessageA("Kestrelon.Other"), a);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST_F(UserWindows, DesktopCloseRequestGoesToTheMainWindow)
{
    win::user::SetMainWindow(nullptr);
    EXPECT_FALSE(win::user::RequestClose()) << "no window, nobody to ask";
    HWND main = MakeTopLevel(RECT{0, 0, 10, 10});
    // Neither of these two may be picked: the first is visible but has an owner, the second has
    // none but is newer than main.
    MakeTopLevel(RECT{0, 0, 10, 10}, WS_POPUP | WS_VISIBLE, nullptr, main);
    MakeTopLevel(RECT{0, 0, 10, 10});
    EXPECT_EQ(win::user::GetMainWindow(), main) << "the oldest visible window without owner";
    EXPECT_TRUE(win::user::RequestClose());
    // Gives the close request its chance to be handled before the window is looked up.
    PumpUntilIdle();
    EXPECT_FALSE(IsWindow(main)) << "WM_CLOSE reached it and DefWindowProc destroyed it";
}

// The display reports which native window the user focused. A window that
// showed on its own and is being put inside another (a video window given
// its owner: first its style, then its parent) is a child now, which is
// never active: the activation stays.
TEST_F(UserWindows, AFocusReportOfAWindowMadeAChildSinceLeavesTheActivation)
{
    HWND dialog = MakeTopLevel(RECT{0, 0, 200, 200});
    HWND video = MakeTopLevel(RECT{10, 10, 50, 50});
    SetActiveWindow(dialog);
    PumpUntilIdle();
    ASSERT_EQ(GetActiveWindow(), dialog);
    // Only the style changes here; SetParent has not been called, so the report meets the window
    // halfway through its move.
    SetWindowLongA(video, GWL_STYLE, WS_CHILD | WS_VISIBLE);
    // Reports the activation together with the activations value that TakeNativeDesktop returns at
    // this moment.
    win::user::NativeWindowActivated(video, win::user::TakeNativeDesktop().activations);
    PumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), dialog);

    // A top-level window the user focused does take it.
    HWND other = MakeTopLevel(RECT{300, 0, 400, 100});
    win::user::NativeWindowActivated(other, win::user::TakeNativeDesktop().activations);
    PumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), other);
}

TEST_F(UserWindows, ScreenSizeChangesAreAnnounced)
{
    HWND w = MakeTopLevel(RECT{0, 0, 10, 10});
    ClearLog();
    win::user::SetScreenSize(1280, 1024);
    PumpUntilIdle();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The work area reaches the bottom of the new screen, so nothing is reserved along that edge.
    EXPECT_EQ(work.bottom, 1024);
    auto changes = ReceivedOf(WM_DISPLAYCHANGE);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].window, w);
    // wParam holds the colour depth in bits per pixel; lParam holds the width in its low word and
    // the height in its high word.
    EXPECT_EQ(changes[0].wParam, 32u);
    EXPECT_EQ(changes[0].lParam, MAKELPARAM(1280, 1024));
    // The screen size belongs to the desktop, not to this window, so it would outlast the test if
    // it were left changed.
    win::user::SetScreenSize(1024, 768);
}

} // namespace
