// Ending a thread's modal loops from outside the loops (win::ModalLoop's
// EndAll and BeginEnding, what a program asked to end does first): each
// kind of loop ends with its cancel answer; loops nested in one another
// unwind innermost first, so that a window closed afterwards has no handler
// of its own still running; and a window destroyed while one of its
// handlers still runs is deleted only once that handler has returned.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Mfc/tests/MfcTestSupport.h"
#include "Platform/Win/CommCtrl/CommCtrl.h"
#include "Platform/Win/CommDlg/CommDlg.h"
#include "Platform/Win/Shell/Shell.h"
#include "Platform/Win/User/ModalLoop.h"

using namespace mfc_test;

namespace {

constexpr UINT IDD_PAGE_A = 210;
// Far beyond what a loaded machine needs to reach a state.
constexpr DWORD kBoundMs = 20000;

// The test's hand inside a modal loop: a thread timer that runs `step`
// until it answers true, and watches the time until the body returns. Past
// the bound it posts WM_QUIT, which ends every loop, so that a loop the code
// under test failed to end fails the test instead of hanging it.
struct Hand {
    std::function<bool()> step;
    DWORD started = 0;
    bool done = false;
    bool timedOut = false;
};
Hand* g_hand = nullptr;

void CALLBACK HandTick(HWND, UINT, UINT_PTR id, DWORD)
{
    if (!g_hand) {
        KillTimer(nullptr, id);
        return;
    }
    if (GetTickCount() - g_hand->started > kBoundMs) {
        KillTimer(nullptr, id);
        g_hand->timedOut = true;
        PostQuitMessage(0);
        return;
    }
    if (!g_hand->done)
        g_hand->done = g_hand->step();
}

// Runs `body` (which runs a loop) while `step` acts from inside it; true
// when the steps finished within the bound.
template <class Body>
bool WithHand(std::function<bool()> step, Body body)
{
    Hand hand{std::move(step), GetTickCount(), false, false};
    g_hand = &hand;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, HandTick);
    body();
    KillTimer(nullptr, timer);
    g_hand = nullptr;
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    return hand.done && !hand.timedOut;
}

// The loops running on this thread.
int Depth()
{
    int depth = 0;
    for (win::ModalLoop* loop = win::ModalLoop::Innermost(); loop; loop = loop->Outer())
        ++depth;
    return depth;
}

// Ends every loop once `depth` loops run and the innermost one's window
// (when it watches one) is shown.
std::function<bool()> EndAllAtDepth(int depth)
{
    return [depth] {
        win::ModalLoop* inner = win::ModalLoop::Innermost();
        if (Depth() < depth || (inner->Watched() && !IsWindowVisible(inner->Watched())))
            return false;
        win::ModalLoop::EndAll();
        return true;
    };
}

INT_PTR CALLBACK EndsWith77OnCancel(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 77);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

INT_PTR CALLBACK IgnoresCancel(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class CCancelCounting : public CDialog {
public:
    explicit CCancelCounting(CWnd* parent) : CDialog(IDD_SMALL, parent) {}
    void OnCancel() override
    {
        ++m_cancels;
        CDialog::OnCancel();
    }
    int m_cancels = 0;
};

class CRefusingPage : public CPropertyPage {
public:
    CRefusingPage() : CPropertyPage(IDD_PAGE_A) {}
    BOOL OnQueryCancel() override { return FALSE; }
};

class ModalEndTest : public MfcTest {
public:
    CWnd m_owner;

protected:
    void SetUp() override
    {
        MfcTest::SetUp();
        ASSERT_TRUE(m_owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                     400, 300, nullptr, nullptr));
        SetForegroundWindow(m_owner.m_hWnd);
        PumpUntilIdle();
    }
    void TearDown() override
    {
        win::ModalLoop::StopEnding();
        MfcTest::TearDown();
    }
};

struct LoopCase {
    const char* name;
    std::function<INT_PTR(ModalEndTest&, HWND owner)> run;
    INT_PTR cancelAnswer;
};

TEST_F(ModalEndTest, EveryKindOfLoopEndsWithItsCancelAnswer)
{
    auto box = [](UINT type) {
        return [type](ModalEndTest&, HWND owner) { return static_cast<INT_PTR>(MessageBoxA(owner, "?", "Box", type)); };
    };
    const LoopCase cases[] = {
        {"a dialog box that answers its Cancel button",
         [](ModalEndTest&, HWND owner) {
             return DialogBoxParamA(Fixture(), MAKEINTRESOURCEA(IDD_SMALL), owner, EndsWith77OnCancel, 0);
         },
         77},
        {"a dialog box that ignores its Cancel button",
         [](ModalEndTest&, HWND owner) {
             return DialogBoxParamA(Fixture(), MAKEINTRESOURCEA(IDD_SMALL), owner, IgnoresCancel, 0);
         },
         IDCANCEL},
        {"a message box with OK", box(MB_OK), IDOK},
        {"a message box with OK and Cancel", box(MB_OKCANCEL), IDCANCEL},
        {"a message box with Abort, Retry and Ignore", box(MB_ABORTRETRYIGNORE), IDABORT},
        {"a message box with Yes, No and Cancel", box(MB_YESNOCANCEL), IDCANCEL},
        {"a message box with Yes and No", box(MB_YESNO), IDNO},
        {"a message box with Retry and Cancel", box(MB_RETRYCANCEL), IDCANCEL},
        {"a framework dialog, through its OnCancel",
         [](ModalEndTest& test, HWND) {
             CCancelCounting dialog(&test.m_owner);
             const INT_PTR answer = dialog.DoModal();
             return dialog.m_cancels == 1 ? answer : -100;
         },
         IDCANCEL},
        {"a property sheet whose page refuses the Cancel button",
         [](ModalEndTest& test, HWND) {
             CRefusingPage page;
             CPropertySheet sheet("Sheet", &test.m_owner);
             sheet.AddPage(&page);
             return sheet.DoModal();
         },
         IDCANCEL},
        {"a file dialog",
         [](ModalEndTest&, HWND owner) {
             char file[MAX_PATH] = {};
             OPENFILENAMEA ofn{};
             ofn.lStructSize = sizeof ofn;
             ofn.hwndOwner = owner;
             ofn.lpstrFile = file;
             ofn.nMaxFile = sizeof file;
             return static_cast<INT_PTR>(GetOpenFileNameA(&ofn));
         },
         FALSE},
        {"a popup menu",
         [](ModalEndTest&, HWND owner) {
             HMENU menu = CreatePopupMenu();
             AppendMenuA(menu, MF_STRING, 11, "&One");
             AppendMenuA(menu, MF_STRING, 12, "&Two");
             const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, owner, nullptr);
             DestroyMenu(menu);
             return static_cast<INT_PTR>(chosen);
         },
         0},
        {"a drag being told from a click",
         [](ModalEndTest&, HWND owner) {
             const POINT at{120, 120};
             win::user::InjectMouseButton(win::user::MouseButton::Left, true, at);
             PumpUntilIdle();
             const BOOL dragged = DragDetect(owner, at);
             win::user::InjectMouseButton(win::user::MouseButton::Left, false, at);
             PumpUntilIdle();
             return static_cast<INT_PTR>(dragged);
         },
         FALSE},
    };
    for (const LoopCase& each : cases) {
        SCOPED_TRACE(each.name);
        INT_PTR answer = -1;
        EXPECT_TRUE(WithHand(EndAllAtDepth(1), [&] { answer = each.run(*this, m_owner.m_hWnd); }))
            << "the loop never ran or never ended";
        EXPECT_EQ(answer, each.cancelAnswer);
        EXPECT_EQ(win::ModalLoop::Innermost(), nullptr);
        EXPECT_TRUE(m_owner.IsWindowEnabled()) << "the owner is given back";
        PumpUntilIdle();
    }
}

TEST_F(ModalEndTest, AWindowMovedByTheMouseGoesBackWhenItsMoveIsEnded)
{
    RECT before{};
    GetWindowRect(m_owner.m_hWnd, &before);
    const POINT caption{before.left + 60, before.top + GetSystemMetrics(SM_CYFRAME) + 4};
    bool moved = false;
    EXPECT_TRUE(WithHand(
        [&] {
            if (Depth() < 1)
                return false;
            RECT now{};
            GetWindowRect(m_owner.m_hWnd, &now);
            if (now.left == before.left) {
                win::user::InjectMouseMove(POINT{caption.x + 40, caption.y + 30});
                return false;
            }
            moved = true;
            win::ModalLoop::EndAll();
            return true;
        },
        [&] {
            // The press on the caption starts the move, as a user's does.
            win::user::InjectMouseButton(win::user::MouseButton::Left, true, caption);
            PumpUntilIdle();
        }));
    win::user::InjectMouseButton(win::user::MouseButton::Left, false, caption);
    PumpUntilIdle();
    EXPECT_TRUE(moved) << "the window followed the mouse before the end";
    RECT after{};
    GetWindowRect(m_owner.m_hWnd, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

// Objects of the nested test that still exist.
std::set<const void*> g_alive;
std::vector<std::string>* g_events = nullptr;
void Event(const std::string& what)
{
    if (g_events)
        g_events->push_back(what);
}

constexpr UINT WM_OPEN = WM_APP + 10;
constexpr UINT WM_SHOWN = WM_APP + 11;
constexpr UINT WM_CLOSE_HOST = WM_APP + 12;

// A dialog that, once its loop runs, does `m_whileShown` from a message of
// its loop; and asks a question when it is cancelled.
class CNestingDialog : public CDialog {
public:
    CNestingDialog(CWnd* parent, std::string name) : CDialog(IDD_SMALL, parent), m_name(std::move(name)) {}
    BOOL OnInitDialog() override
    {
        PostMessage(WM_SHOWN);
        return CDialog::OnInitDialog();
    }
    void OnCancel() override
    {
        const int answer = ::MessageBoxA(m_hWnd, "Really?", "Question", MB_YESNO);
        Event(m_name + " cancelled, asked and was answered " + std::to_string(answer));
        CDialog::OnCancel();
    }
    afx_msg LRESULT OnShown(WPARAM, LPARAM)
    {
        if (m_whileShown)
            m_whileShown(*this);
        return 0;
    }
    std::string m_name;
    std::function<void(CNestingDialog&)> m_whileShown;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNestingDialog, CDialog)
    ON_MESSAGE(WM_SHOWN, OnShown)
END_MESSAGE_MAP()

// A top-level window that deletes itself when it goes, as a frame does; its
// handler of WM_OPEN runs a menu inside a dialog inside another dialog.
class CHost : public CWnd {
public:
    CHost() { g_alive.insert(this); }
    ~CHost() override { g_alive.erase(this); }
    void PostNcDestroy() override
    {
        Event("host deleted");
        delete this;
    }
    afx_msg LRESULT OnOpen(WPARAM, LPARAM)
    {
        CNestingDialog outer(this, "outer");
        outer.m_whileShown = [](CNestingDialog& o) {
            CNestingDialog inner(&o, "inner");
            inner.m_whileShown = [](CNestingDialog& i) {
                HMENU menu = CreatePopupMenu();
                AppendMenuA(menu, MF_STRING, 11, "&One");
                const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, i.m_hWnd, nullptr);
                DestroyMenu(menu);
                Event("menu returned " + std::to_string(chosen) + (::IsWindow(i.m_hWnd) ? "" : " under a gone dialog"));
            };
            const INT_PTR innerAnswer = inner.DoModal();
            Event("inner returned " + std::to_string(innerAnswer) +
                  (::IsWindow(o.m_hWnd) ? "" : " under a gone dialog"));
        };
        const INT_PTR outerAnswer = outer.DoModal();
        Event("outer returned " + std::to_string(outerAnswer));
        // A loop started while the thread ends answers at once.
        Event("a box after the end answered " + std::to_string(::MessageBoxA(m_hWnd, "More?", "Q", MB_OKCANCEL)));
        Event(g_alive.count(this) && m_hWnd ? "the open handler returns with its window"
                                            : "the open handler lost its window");
        return 0;
    }
    afx_msg LRESULT OnCloseHost(WPARAM, LPARAM)
    {
        Event("host closes");
        DestroyWindow();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHost, CWnd)
    ON_MESSAGE(WM_OPEN, OnOpen)
    ON_MESSAGE(WM_CLOSE_HOST, OnCloseHost)
END_MESSAGE_MAP()

TEST_F(ModalEndTest, EndingUnwindsAMenuInADialogInADialogBeforeTheirWindowCloses)
{
    std::vector<std::string> events;
    g_events = &events;
    auto* host = new CHost;
    ASSERT_TRUE(host->CreateEx(0, AfxRegisterWndClass(0), "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 300, 200,
                               nullptr, nullptr));
    const HWND window = host->m_hWnd;
    host->PostMessage(WM_OPEN);
    // The end, as a program asked to end does it: every loop is ended, and
    // the close is posted for the thread's own loop (this test's pump).
    bool ended = false;
    const bool inTime = WithHand(
        [&] {
            if (Depth() < 3 || !IsWindowVisible(win::ModalLoop::Innermost()->Watched()))
                return false;
            win::ModalLoop::BeginEnding();
            PostMessageA(window, WM_CLOSE_HOST, 0, 0);
            ended = true;
            return true;
        },
        [&] {
            const DWORD start = GetTickCount();
            MSG msg;
            while (IsWindow(window) && GetTickCount() - start < kBoundMs + 1000) {
                if (!GetMessageA(&msg, nullptr, 0, 0))
                    break;
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        });
    win::ModalLoop::StopEnding();
    g_events = nullptr;
    EXPECT_TRUE(inTime && ended);
    EXPECT_FALSE(IsWindow(window));
    // Innermost first: the dialogs hear their Cancel while the loops still
    // run, and the questions their cancel asks answer at once; then the
    // stack unwinds, every loop returning its cancel answer.
    const std::vector<std::string> expected = {
        "inner cancelled, asked and was answered " + std::to_string(IDNO),
        "outer cancelled, asked and was answered " + std::to_string(IDNO),
        "menu returned 0",
        "inner returned " + std::to_string(IDCANCEL),
        "outer returned " + std::to_string(IDCANCEL),
        "a box after the end answered " + std::to_string(IDCANCEL),
        "the open handler returns with its window",
        "host closes",
        "host deleted",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(win::ModalLoop::Innermost(), nullptr);
    EXPECT_TRUE(g_alive.empty());
}

// A child that deletes itself when it goes, as views and panels do; its
// right button runs a menu, under which its parent is destroyed.
class CVictim : public CWnd {
public:
    CVictim() { g_alive.insert(this); }
    ~CVictim() override { g_alive.erase(this); }
    void PostNcDestroy() override { delete this; }
    afx_msg void OnRButtonDown(UINT, CPoint)
    {
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 11, "&One");
        TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, m_hWnd, nullptr);
        DestroyMenu(menu);
        if (!g_alive.count(this)) {
            Event("the handler came back to a deleted object");
            return;
        }
        Event(std::string("the handler came back to its object") + (m_hWnd ? " and window" : ", detached"));
        m_touched = 1;
        Default();
    }
    int m_touched = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CVictim, CWnd)
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

TEST_F(ModalEndTest, AWindowDestroyedUnderItsRunningHandlerIsDeletedOnlyWhenTheHandlerReturns)
{
    std::vector<std::string> events;
    g_events = &events;
    CWnd* parent = new CHost;
    ASSERT_TRUE(parent->CreateEx(0, AfxRegisterWndClass(0), "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 300,
                                 200, nullptr, nullptr));
    auto* victim = new CVictim;
    ASSERT_TRUE(victim->Create(nullptr, "victim", WS_VISIBLE, CRect(10, 10, 100, 100), parent, 1));
    const HWND parentWindow = parent->m_hWnd;
    // The old way to end: the parent destroyed from inside the child's menu.
    EXPECT_TRUE(WithHand(
        [&] {
            if (Depth() < 1)
                return false;
            DestroyWindow(parentWindow);
            return true;
        },
        [&] { victim->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5)); }));
    g_events = nullptr;
    const std::vector<std::string> expected = {"the handler came back to its object, detached", "host deleted"};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(g_alive.empty()) << "deleted once its handler returned";
}

} // namespace
