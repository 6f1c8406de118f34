/*
 * Runs a message loop inside long work, taking one message per pass and either dispatching it,
 * dropping it or ending with a result code. Each pass first asks the installed query and the modal
 * loop state whether to stop, then tests the message for quit and Escape, and only then applies
 * the input filter. The query is shared by all threads through an atomic.
 */
#include "Win32/Utils/ModalPump.h"

#include <atomic>

#include "Platform/Win/User/ModalLoop.h"
#include "Platform/Win/User/User.h"

namespace {

MainWindowCloseState NoMainWindow() { return MainWindowCloseState{nullptr, FALSE}; }

// Never null, because the setter replaces null with NoMainWindow, so it can be called without a
// check.
std::atomic<MainWindowCloseQuery> g_closeQuery{NoMainWindow};

bool IsEscape(const MSG& msg)
{
    return (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || (msg.message == WM_CHAR && msg.wParam == 27);
}

bool IsClientOrMenuHit(WPARAM hitTest)
{
    return hitTest == static_cast<WPARAM>(HTCLIENT) || hitTest == static_cast<WPARAM>(HTMENU);
}

// Input that would start something while the work runs.
bool IsStartingInput(const MSG& msg)
{
    switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_DROPFILES:
        return true;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        // For these messages wParam holds the hit-test code, so a press on the caption or a border
        // passes and the window can still be moved.
        return IsClientOrMenuHit(msg.wParam);
    default:
        return false;
    }
}

bool IsDoubleClick(UINT message)
{
    return message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
}

bool GoesToPassThroughControl(const MSG& msg)
{
    return msg.hwnd && GetDlgCtrlID(msg.hwnd) == kPumpPassThroughControlId;
}

void Dispatch(const MSG& msg)
{
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

} // namespace

void SetMainWindowCloseQuery(MainWindowCloseQuery query) { g_closeQuery = query ? query : NoMainWindow; }

MainWindowCloseState GetMainWindowCloseState() { return g_closeQuery.load()(); }

int PumpModalMessages(HWND hWatched, BOOL bPoll)
{
    // The wait cursor shows over the watched window, and on later passes
    // over the window that was active on the pass before.
    HWND rectWindow = hWatched;
    for (;;) {
        // Asked again on each pass, since a message dispatched on the last one may have started a
        // close.
        MainWindowCloseState main = GetMainWindowCloseState();
        if (main.hWnd && main.bClosePending)
            return kPumpAbort;
        // The program is asked to end: the work stops as its cancel does,
        // and the end goes on once it has unwound.
        if (win::ModalLoop::Ending())
            return kPumpAbort;

        MSG msg{};
        if (bPoll) {
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                return kPumpIdle;
        } else if (GetMessageA(&msg, nullptr, 0, 0) == -1) {
            // Only -1 is an error; WM_QUIT makes GetMessageA return 0 and is handled below.
            return kPumpAbort;
        }

        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return kPumpAbort;
        }
        // Tested before the filter, so Escape cancels even when it is addressed to the
        // pass-through control.
        if (IsEscape(msg))
            return kPumpCancel;

        HWND active = GetActiveWindow();
        RECT rect{};
        bool inside = false;
        if (active && rectWindow && GetWindowRect(rectWindow, &rect) && PtInRect(&rect, msg.pt)) {
            SetCursor(LoadCursorA(nullptr, IDC_WAIT));
            inside = true;
        }
        // With no active window this becomes null, so the next pass skips the rectangle test and
        // does not filter double clicks.
        rectWindow = active;

        if (!active && msg.hwnd) {
            Dispatch(msg);
            continue;
        }
        bool filtered = IsStartingInput(msg) || (inside && IsDoubleClick(msg.message));
        // The message has already left the queue, so going on here discards it.
        if (filtered && !GoesToPassThroughControl(msg))
            continue;
        Dispatch(msg);
    }
}
