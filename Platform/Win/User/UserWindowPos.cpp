// Position, size, z-order, showing and enabling windows.

#include <algorithm>

#include "Platform/Win/User/Private/UserInternal.h"

namespace win::user {

namespace {

// Changes a window's place, size, stacking, visibility and enabled state. SetWindowPos is the
// centre: MoveWindow, BringWindowToTop and ShowWindow work out a rectangle and flags and leave the
// change to it. Window data is read and written under Lock(), but the lock is given up before a
// message is sent, because a handler may call back in or destroy the window. For that reason each
// locked block looks the handle up again and gives up when it no longer resolves.
constexpr LONG kIconicPosition = -32000;

// Compares edges exactly, so two empty rectangles at different places are not the same.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

} // namespace

} // namespace win::user

using namespace win;
using namespace win::user;

// Works in three steps: settle the flags against the present state, let the window adjust the
// request and compute its client area, then commit everything under one lock. Activation and
// WM_WINDOWPOSCHANGED follow the commit, so handlers see the finished state. A window that
// vanishes between the steps makes it return FALSE.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    WINDOWPOS pos{window, insertAfter, x, y, cx, cy, flags};
    bool wasVisible = false;
    bool topLevel = false;
    {
        Guard lock(Lock());
        Window* w = FindLocked(window);
        if (!w || IsRoot(w)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A window cannot stand behind itself: LinkLocked takes it out of the sibling list before
        // it looks for the one to follow.
        if (insertAfter == window)
            pos.flags |= SWP_NOZORDER;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        topLevel = w->parent == State().desktop.get();
        // Fills in what the caller left open, so that the WINDOWPOS a handler sees holds real
        // coordinates even under SWP_NOMOVE or SWP_NOSIZE.
        if (pos.flags & SWP_NOMOVE) {
            pos.x = w->rect.left;
            pos.y = w->rect.top;
        }
        if (pos.flags & SWP_NOSIZE) {
            pos.cx = Width(w->rect);
            pos.cy = Height(w->rect);
        }
        // The flags are narrowed to what really changes. A window at (10,20) of 100x50 asked to be
        // at (10,20) with 120x50 gets SWP_NOMOVE but not SWP_NOSIZE, so its client area is
        // recalculated below.
        if (pos.x == w->rect.left && pos.y == w->rect.top)
            pos.flags |= SWP_NOMOVE;
        if (pos.cx == Width(w->rect) && pos.cy == Height(w->rect))
            pos.flags |= SWP_NOSIZE;
        if ((pos.flags & SWP_SHOWWINDOW) && wasVisible)
            pos.flags &= ~SWP_SHOWWINDOW;
        if ((pos.flags & SWP_HIDEWINDOW) && !wasVisible)
            pos.flags &= ~SWP_HIDEWINDOW;
        if (w->IsChildStyle() || !topLevel)
            pos.flags |= SWP_NOACTIVATE;
    }
    if (!(pos.flags & SWP_NOSENDCHANGING))
        SendMessageA(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    // Done after WM_WINDOWPOSCHANGING, since the handler may write any size into pos; newRect must
    // not end up with right before left.
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);

    RECT newRect{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    RECT newClient{};
    bool recalc = false;
    {
        Guard lock(Lock());
        Window* w = FindLocked(window);
        if (!w)
            return FALSE;
        recalc = !SameRect(newRect, w->rect) || (pos.flags & SWP_FRAMECHANGED);
        // Without a new size the client area just travels with the window. A window at (0,0) with
        // its client area at (4,24), moved to (100,50), gets its client area at (104,74).
        newClient = detail::OffsetRectBy(w->client, newRect.left - w->rect.left, newRect.top - w->rect.top);
    }
    // A plain move skips WM_NCCALCSIZE; only a new size or a changed frame can alter the border.
    // rgrc[0] goes in as the window rectangle and comes back as the client rectangle.
    if (recalc && (!(pos.flags & SWP_NOSIZE) || (pos.flags & SWP_FRAMECHANGED))) {
        NCCALCSIZE_PARAMS params{};
        params.rgrc[0] = newRect;
        params.lppos = &pos;
        SendMessageA(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        newClient = params.rgrc[0];
        newClient.right = std::max(newClient.right, newClient.left);
        newClient.bottom = std::max(newClient.bottom, newClient.top);
    }

    bool hidden = false;
    bool activate = false;
    {
        Guard lock(Lock());
        Window* w = FindLocked(window);
        if (!w)
            return FALSE;
        UserState& state = State();
        const RECT oldRect = w->rect;
        const RECT oldClient = w->client;
        const bool visibleBefore = IsVisibleLocked(*w);
        // These two flags go out with WM_WINDOWPOSCHANGED and tell its receiver whether the client
        // area moved or changed size.
        if (Width(oldClient) == Width(newClient) && Height(oldClient) == Height(newClient))
            pos.flags |= SWP_NOCLIENTSIZE;
        if (oldClient.left == newClient.left && oldClient.top == newClient.top)
            pos.flags |= SWP_NOCLIENTMOVE;
        w->rect = newRect;
        w->client = newClient;
        auto placeAmongSiblings = [&] {
            auto& siblings = w->parent->children;
            return std::find(siblings.begin(), siblings.end(), w) - siblings.begin();
        };
        // Places are compared before and after, not the request itself. With siblings [O, W, X]
        // and O owned by W, raising W gives [W, O, X], then RaiseOwnedLocked restores [O, W, X]: W
        // is at 1 both times, so nothing counts as restacked.
        const auto oldPlace = placeAmongSiblings();
        if (!(pos.flags & SWP_NOZORDER)) {
            Window* after = FindLocked(pos.hwndInsertAfter);
            bool special = pos.hwndInsertAfter == HWND_TOP || pos.hwndInsertAfter == HWND_BOTTOM ||
                           pos.hwndInsertAfter == HWND_TOPMOST || pos.hwndInsertAfter == HWND_NOTOPMOST;
            // A real handle counts only when it names a sibling. For any other handle the z-order
            // stays as it was and the rest of the call goes on.
            if (special || (after && after->parent == w->parent)) {
                LinkLocked(*w, *w->parent, pos.hwndInsertAfter);
                if (w->parent == state.desktop.get() && !(pos.flags & SWP_NOOWNERZORDER))
                    RaiseOwnedLocked(*w);
            }
        }
        const bool restacked = placeAmongSiblings() != oldPlace;
        if (pos.flags & SWP_SHOWWINDOW)
            w->style |= WS_VISIBLE;
        if (pos.flags & SWP_HIDEWINDOW)
            w->style &= ~WS_VISIBLE;
        const bool moved = !SameRect(oldRect, newRect);
        const bool resized = Width(oldRect) != Width(newRect) || Height(oldRect) != Height(newRect);
        // Only windows with a surface of their own have pixels to resize, and a move leaves them
        // alone.
        if (w->surface && resized)
            w->surface->Resize(Width(newRect), Height(newRect), PixelFromColor(GetSysColor(COLOR_BTNFACE)));
        const bool visibleAfter = IsVisibleLocked(*w);
        const bool frameChanged = (pos.flags & SWP_FRAMECHANGED) != 0;
        if (frameChanged)
            w->frameNeeded = true;
        if (!(pos.flags & SWP_NOREDRAW)) {
            if (topLevel) {
                // A top-level window carries its pixels with it: only new
                // sizes and new showings need painting.
                if (visibleAfter && (resized || frameChanged || !visibleBefore))
                    InvalidateAllLocked(*w);
            } else {
                // A child's old place shows its parent and siblings again,
                // and a restacked child changes what its siblings show.
                if (visibleBefore && (moved || restacked || !visibleAfter))
                    ExposeLocked(*w->parent, oldRect);
                // Runs after the parent's old area was exposed, and covers the child at its new
                // place, since rect and client were already stored above.
                if (visibleAfter && (moved || restacked || frameChanged || !visibleBefore))
                    InvalidateAllLocked(*w);
            }
        }
        if (moved || restacked || frameChanged || visibleBefore != visibleAfter)
            DesktopChangedLocked();
        // hidden and activate are only decided here, while the state is locked; the calls that act
        // on them come after the lock is released.
        hidden = visibleBefore && !visibleAfter;
        // Activation needs a visible, enabled top-level window of the calling thread. It does not
        // need a change: a call that moves nothing still activates unless SWP_NOACTIVATE is set.
        activate = topLevel && !(pos.flags & SWP_NOACTIVATE) && visibleAfter && !(w->style & WS_DISABLED) &&
                   w->thread == GetCurrentThreadId() && !(w->exStyle & WS_EX_NOACTIVATE);
    }
    if (hidden && topLevel)
        ActivateOtherWindow(window);
    if (activate)
        ActivateWindow(window, WA_ACTIVE);
    SendMessageA(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND window)
{
    // The zeros are ignored because of the two flags. SWP_NOACTIVATE is not given, so a visible
    // top-level window of the calling thread is activated as well.
    return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Takes a snapshot, turns the command into flags, a target rectangle and new minimize and maximize
// bits, then has SetWindowPos carry them out. The result tells whether the window was visible
// before, not whether the call worked.
BOOL ShowWindow(HWND window, int command)
{
    DWORD style = 0;
    RECT rect{};
    RECT normal{};
    bool child = false;
    bool ownFrame = false;
    {
        Guard lock(Lock());
        Window* w = FindLocked(window);
        if (!w || IsRoot(w)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        style = w->style;
        rect = w->rect;
        normal = w->normalRect;
        child = w->IsChildStyle();
        ownFrame = w->ownFrame;
    }
    const bool wasVisible = (style & WS_VISIBLE) != 0;
    const bool minimized = (style & WS_MINIMIZE) != 0;
    const bool maximized = (style & WS_MAXIMIZE) != 0;
    UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
    RECT target = rect;
    DWORD newStyle = style;
    bool show = true;
    switch (command) {
    case SW_HIDE:
        // Hiding a hidden window ends here, before any message is sent.
        if (!wasVisible)
            return FALSE;
        show = false;
        flags |= SWP_HIDEWINDOW | SWP_NOACTIVATE;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOZORDER;
        if (command != SW_SHOWMINIMIZED)
            flags |= SWP_NOACTIVATE;
        // An already minimized window keeps its rectangle. The normal rectangle is saved only from
        // a window that is not maximized, or the work area size would replace the size to restore
        // to.
        if (!minimized) {
            if (!maximized)
                normal = rect;
            newStyle = (style | WS_MINIMIZE) & ~WS_MAXIMIZE;
            // Minimized windows leave the screen, as Windows parks them.
            target = RECT{kIconicPosition, kIconicPosition, kIconicPosition + GetSystemMetrics(SM_CXMINIMIZED),
                          kIconicPosition + GetSystemMetrics(SM_CYMINIMIZED)};
        }
        break;
    case SW_SHOWMAXIMIZED:
        flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOZORDER;
        // A child is shown but not maximized, and a maximized window keeps its rectangle. A
        // minimized one must not save its parked rectangle as the normal one.
        if (!maximized && !child) {
            if (!minimized)
                normal = rect;
            newStyle = (style | WS_MAXIMIZE) & ~WS_MINIMIZE;
            RECT work{};
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
            // The sizing border goes past the work area, unless it is the window manager's.
            if ((style & WS_THICKFRAME) && !WindowManagerFrames(style, ownFrame))
                InflateRect(&work, GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME));
            target = work;
        }
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        flags |= SWP_SHOWWINDOW;
        if (command == SW_SHOWNOACTIVATE)
            flags |= SWP_NOACTIVATE;
        if (minimized || maximized) {
            // The flags are built anew to drop SWP_NOSIZE and SWP_NOMOVE, so the SWP_NOACTIVATE
            // chosen just above has to be carried over.
            flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOZORDER | (flags & SWP_NOACTIVATE);
            newStyle = style & ~(WS_MINIMIZE | WS_MAXIMIZE);
            target = normal;
        }
        break;
    case SW_SHOWNA:
        flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE;
        break;
    case SW_SHOW:
        flags |= SWP_SHOWWINDOW;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (child)
        flags |= SWP_NOACTIVATE;
    // Sent only when visibility really changes, and before the style bit does.
    if (show != wasVisible)
        SendMessageA(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    {
        Guard lock(Lock());
        Window* w = FindLocked(window);
        if (!w)
            return wasVisible ? TRUE : FALSE;
        // Only the minimize and maximize bits are taken from the snapshot; the others stay as they
        // are now, since the WM_SHOWWINDOW handler may have changed them. This is stored before
        // SetWindowPos so that its messages already find the new state.
        w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | (newStyle & (WS_MINIMIZE | WS_MAXIMIZE));
        w->normalRect = normal;
    }
    if (!SameRect(target, rect))
        flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(window, nullptr, target.left, target.top, Width(target), Height(target), flags);
    // A window restored from its icon is painted whole once it stands at
    // its size again: what its windows painted while it was being restored
    // went to the icon's few pixels.
    if (minimized && !(newStyle & WS_MINIMIZE))
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    // A window minimized while active hands activation on.
    if ((newStyle & WS_MINIMIZE) && !minimized && (flags & SWP_NOACTIVATE))
        ActivateOtherWindow(window);
    return wasVisible ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, so FALSE also comes back for a window
// that was enabled. Messages go out after the lock is released: first the end of capture and
// focus, then WM_ENABLE.
BOOL EnableWindow(HWND window, BOOL enable)
{
    bool wasDisabled = false;
    bool losesFocus = false;
    HWND capture = nullptr;
    {
        Guard lock(Lock());
        Window* w = FindLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        UserState& state = State();
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Nothing changes, so no message is sent: disabling a disabled window gives TRUE, enabling
        // an enabled one FALSE.
        if (wasDisabled == !enable)
            return wasDisabled ? TRUE : FALSE;
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            Window* focus = FindLocked(state.focus);
            // IsDescendant counts the window itself, so this also covers focus on the window being
            // disabled.
            losesFocus = focus && IsDescendant(w, focus);
            // A disabled window takes no input, nor do its children: the
            // capture of either ends, or the mouse would stay with a window
            // that cannot answer it (a modal dialog over its owner would
            // never get a click).
            Window* holder = FindLocked(state.capture);
            if (holder && (holder == w || IsDescendant(w, holder)))
                capture = holder->handle;
        }
    }
    if (!enable) {
        if (capture)
            SendMessageA(capture, WM_CANCELMODE, 0, 0);
        if (losesFocus)
            ChangeFocus(nullptr);
    }
    SendMessageA(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}
