#pragma once
// The modal loop that dialogs, message boxes, menus and window moves run on,
// and the wait that handles the messages other threads send meanwhile.

#include <functional>

#include "Platform/Win/User/User.h"

namespace win {

// The base of every modal loop (dialog boxes, message boxes, property
// sheets, file dialogs, menus, window moves, drag detection): runs the
// calling thread's message loop until End() is called, the watched window
// is destroyed, or WM_QUIT arrives (which is posted again so that the outer
// loop ends too). While it runs the owner window, when given, is disabled;
// it is enabled again by ReleaseOwner() or when the loop object goes, and is
// then made active again if the watched window was the active one.
//
// How a dialog box uses it: create the dialog hidden, make a ModalLoop for
// the owner (which disables it), show the dialog, Run(dialog); EndDialog
// finds the loop with ModalLoop::Find(dialog) and calls End(result); after
// Run returns call ReleaseOwner() before destroying the dialog, so that
// activation goes back to the owner.
//
// The running loops of a thread form a chain, innermost first (Innermost(),
// Outer()). Each loop knows how its user cancels it (m_cancel, optional)
// and what it answers then (m_cancelResult), so that code outside the loop
// can end them all: EndAll() cancels every running loop, innermost first,
// and is what test support uses to close the dialogs a failed step left
// open. BeginEnding() is the program's end: every running loop is cancelled
// and every loop started afterwards on the thread returns its cancel answer
// at once, so the stack unwinds to the thread's own message loop, where
// windows can be destroyed without a handler of theirs still running.
// Message pumps that are not ModalLoops (long work that handles messages
// between its steps) ask Ending() before they take a message and stop as
// their own cancel does. Everything here acts on the calling thread only.
class ModalLoop {
public:
    explicit ModalLoop(HWND owner);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // Returns the result given to End(), or `fallback` when the loop ended
    // because the window went or WM_QUIT came. A loop started while the
    // thread is ending (or while another loop's cancel handler runs) is
    // cancelled at once and returns without taking a message.
    INT_PTR Run(HWND watched, INT_PTR fallback = -1);
    void End(INT_PTR result);
    // Ends the loop as its user's cancel would: m_cancel when set (which
    // normally ends the loop itself), then End(m_cancelResult) when the
    // loop is still not ended. Loops that m_cancel starts (a question asked
    // by a cancel handler) take their m_cancelResult at once, without their
    // own m_cancel, so that cancelling always comes to an end.
    void Cancel();
    bool Ended() const { return m_ended; }
    bool QuitReceived() const { return m_quit; }
    void ReleaseOwner();
    // The window the loop watches; null before Run or when it watches none.
    HWND Watched() const { return m_watched; }
    // The loop this one runs inside; null for the outermost.
    ModalLoop* Outer() const { return m_outer; }

    // The innermost running loop of the calling thread watching `window`.
    static ModalLoop* Find(HWND window);
    // The innermost running loop of the calling thread; null when none runs.
    static ModalLoop* Innermost();
    // Cancels every loop running on the calling thread, innermost first;
    // the number of loops that were running. Each returns from Run as soon
    // as control comes back to it, without taking another message; loops
    // started later run as usual.
    static int EndAll();
    // The calling thread is to end its modal state for good (the program is
    // asked to end): EndAll(), the mouse capture released (a drag that runs
    // on the thread's own loop is cancelled by it, as by the window
    // manager), and every loop the thread starts from now on returns its
    // cancel answer at once, until StopEnding().
    static void BeginEnding();
    static void StopEnding();
    static bool Ending();

    // Sees each message before TranslateMessage and DispatchMessage; true
    // when it handled the message (IsDialogMessage, menu keys).
    std::function<bool(MSG&)> m_filter;
    // Called once each time the queue runs empty, before waiting
    // (WM_ENTERIDLE for dialogs and menus, idle work).
    std::function<void()> m_idle;
    // How the user cancels the loop (a dialog's Cancel command, Escape in a
    // window move); null for loops that End(m_cancelResult) suffices for.
    std::function<void()> m_cancel;
    // What Run answers when the loop is cancelled and m_cancel did not end
    // it (IDCANCEL for dialogs, a message box's answer to Escape, 0 for a
    // menu: nothing chosen).
    INT_PTR m_cancelResult = 0;

private:
    HWND m_owner = nullptr;
    bool m_ownerDisabled = false;
    HWND m_watched = nullptr;
    bool m_ended = false;
    bool m_quit = false;
    INT_PTR m_result = 0;
    ModalLoop* m_outer = nullptr;
};

// Waits for the handles while handling the messages other threads send to
// the calling thread's windows, so that a window thread waiting for a
// worker that sends to its windows does not deadlock.
DWORD WaitHandlingSentMessages(DWORD count, const HANDLE* handles, DWORD milliseconds);

} // namespace win
