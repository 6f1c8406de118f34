// DefWindowProc: the default handling of the messages the system relies on.

#include <algorithm>
#include <cstring>

#include "Platform/Win/User/Extensions.h"
#include "Platform/Win/User/Private/UserInternal.h"

namespace win::user {

namespace {

// The parent that a child window may pass messages to, or null for top-level windows. It returns a
// handle rather than the Window pointer, because the lock is gone by the time the caller sends
// anything.
HWND ParentOf(HWND window)
{
    Guard lock(Lock());
    Window* w = FindLocked(window);
    return w && w->IsChildStyle() && w->parent && !IsRoot(w->parent) ? w->parent->handle : nullptr;
}

HCURSOR CursorFor(LRESULT hit)
{
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        return LoadCursorA(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM:
        return LoadCursorA(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
    case HTSIZE:
        return LoadCursorA(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return LoadCursorA(nullptr, IDC_SIZENESW);
    default:
        return LoadCursorA(nullptr, IDC_ARROW);
    }
}

// Parents are asked first, and a nonzero answer ends the matter. A parent that leaves the message
// to DefWindowProcA asks its own parent in turn, so the outermost one gets the first say.
LRESULT SetCursorDefault(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (HWND parent = ParentOf(window))
        if (SendMessageA(parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
    // The hit code is a signed 16-bit value. Without the cast through SHORT, HTERROR (-2) would
    // read as 65534 and the test below would miss it.
    const LRESULT hit = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
    if (hit == HTERROR)
        return FALSE;
    if (hit == HTCLIENT) {
        HCURSOR cursor = nullptr;
        {
            Guard lock(Lock());
            Window* w = FindLocked(window);
            cursor = w ? w->cls->cursor : nullptr;
        }
        // A class without a cursor leaves the choice to the window, so the current cursor is not
        // touched.
        if (!cursor)
            return FALSE;
        SetCursor(cursor);
        return TRUE;
    }
    SetCursor(CursorFor(hit));
    return TRUE;
}

// The size counts the terminator. For the text "Notes" and size 4, "Not" is copied and 3 returned.
// Size 0 must leave early, since size - 1 would wrap round to a huge number.
LRESULT CopyText(HWND window, WPARAM size, LPSTR buffer)
{
    if (!buffer || size == 0)
        return 0;
    Guard lock(Lock());
    Window* w = FindLocked(window);
    if (!w) {
        buffer[0] = '\0';
        return 0;
    }
    size_t count = std::min(w->text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, w->text.data(), count);
    buffer[count] = '\0';
    return static_cast<LRESULT>(count);
}

// Serves both WM_NCCREATE and WM_SETTEXT. A null pointer or a 16-bit resource value gives an empty
// text, as neither can be read as a string.
void SetText(HWND window, LPCSTR text)
{
    Guard lock(Lock());
    Window* w = FindLocked(window);
    if (!w)
        return;
    w->text = text && !IS_INTRESOURCE(text) ? text : "";
    // A top-level window's text is its native window's title.
    if (w->parent == State().desktop.get())
        DesktopChangedLocked();
    // A caption of ours shows the new title: the frame is painted anew
    // through WM_NCPAINT, so a window that paints its own frame keeps it.
    if ((w->style & WS_CAPTION) == WS_CAPTION && !WindowManagerFrames(w->style, w->ownFrame))
        InvalidateLocked(*w, detail::RectRegion(), RDW_INVALIDATE | RDW_FRAME);
}

// Turns a finished position change into WM_MOVE and WM_SIZE. The state is copied under the lock,
// and the messages go out after it is released, because they run window procedures.
void SendMoveAndSize(HWND window, UINT flags)
{
    RECT client{};
    DWORD style = 0;
    {
        Guard lock(Lock());
        Window* w = FindLocked(window);
        if (!w)
            return;
        client = w->client;
        style = w->style;
    }
    // Both coordinates are cut to 16 bits, so a client left edge of -5 travels as 0xFFFB and the
    // receiver must read it as signed.
    if (!(flags & SWP_NOCLIENTMOVE))
        SendMessageA(window, WM_MOVE, 0,
                     MAKELPARAM(static_cast<DWORD>(client.left), static_cast<DWORD>(client.top)));
    if (!(flags & SWP_NOCLIENTSIZE)) {
        // Minimized is tested first, so a window that carries both style bits reports
        // SIZE_MINIMIZED.
        WPARAM kind = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessageA(window, WM_SIZE, kind,
                     MAKELPARAM(static_cast<DWORD>(client.right - client.left),
                                static_cast<DWORD>(client.bottom - client.top)));
    }
}

// Hands the proposed width and height to ApplyMinMaxTrack by pointer, so any change lands in the
// sender's WINDOWPOS before the move is carried out.
void LimitSize(HWND window, WINDOWPOS* pos)
{
    if (!pos || (pos->flags & SWP_NOSIZE))
        return;
    DWORD style = 0;
    bool topLevel = false;
    {
        Guard lock(Lock());
        Window* w = FindLocked(window);
        if (!w)
            return;
        style = w->style;
        topLevel = w->parent == State().desktop.get();
    }
    // The tracking limits apply to the normal size only; minimized and maximized windows keep the
    // size proposed for them.
    if (style & (WS_MINIMIZE | WS_MAXIMIZE))
        return;
    ApplyMinMaxTrack(window, style, topLevel, &pos->cx, &pos->cy);
}

// Turns a press on the frame into a system command instead of acting on it directly, so a window
// can still intercept WM_SYSCOMMAND.
LRESULT NonClientButtonDown(HWND window, WPARAM hit, LPARAM lParam)
{
    // A window that took the capture on this press tracks it itself (a box
    // of its own drawn in the caption): no move loop takes its input away.
    if (GetCapture() == window)
        return 0;
    // Menus and scroll bars are left to the frame extension. If none is set, a press on them does
    // nothing.
    if (hit == HTMENU || hit == HTSYSMENU || hit == HTVSCROLL || hit == HTHSCROLL) {
        const FrameExtension* extension = GetFrameExtension();
        if (extension && extension->nonClientButtonDown)
            extension->nonClientButtonDown(window, static_cast<LRESULT>(hit),
                                           POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    switch (hit) {
    case HTCAPTION:
        // The low four bits carry the hit code: SC_MOVE (0xF010) plus HTCAPTION (2) gives 0xF012.
        // SystemCommand masks them off to choose the case but passes the full value to
        // TrackMoveSize.
        SendMessageA(window, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
        break;
    case HTCLOSE:
    case HTMINBUTTON:
    case HTMAXBUTTON:
        // The command is sent only if the tracking reports true; otherwise the press has no
        // effect.
        if (TrackCaptionButton(window, static_cast<LRESULT>(hit))) {
            // The maximize button works both ways: on a window that is already zoomed it restores.
            WPARAM command = hit == HTCLOSE ? SC_CLOSE : hit == HTMINBUTTON ? SC_MINIMIZE
                                                      : IsZoomed(window)    ? SC_RESTORE
                                                                            : SC_MAXIMIZE;
            SendMessageA(window, WM_SYSCOMMAND, command, lParam);
        }
        break;
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
        SendMessageA(window, WM_SYSCOMMAND, SizeCommandFor(static_cast<LRESULT>(hit)), lParam);
        break;
    default:
        break;
    }
    return 0;
}

// Carries out a system command, whether it comes from the frame, the keyboard or the program
// itself. Commands without a case here are ignored.
LRESULT SystemCommand(HWND window, WPARAM command, LPARAM lParam)
{
    // The low four bits are not part of the command, so 0xF012 is handled as SC_MOVE.
    switch (command & 0xFFF0) {
    case SC_CLOSE: {
        bool noClose = false;
        {
            Guard lock(Lock());
            Window* w = FindLocked(window);
            // CS_NOCLOSE belongs to the class, so it blocks this command for all its windows. A
            // WM_CLOSE sent directly does not pass this check.
            noClose = w && (w->cls->style & CS_NOCLOSE);
        }
        if (!noClose)
            SendMessageA(window, WM_CLOSE, 0, 0);
        break;
    }
    case SC_MINIMIZE:
        ShowWindow(window, SW_MINIMIZE);
        break;
    case SC_MAXIMIZE:
        ShowWindow(window, SW_MAXIMIZE);
        break;
    case SC_RESTORE:
        ShowWindow(window, SW_RESTORE);
        break;
    case SC_MOVE:
    case SC_SIZE:
        TrackMoveSize(window, command, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
    case SC_KEYMENU:
    case SC_MOUSEMENU:
        if (const FrameExtension* extension = GetFrameExtension(); extension && extension->menuCommand)
            extension->menuCommand(window, command, lParam);
        break;
    default:
        break;
    }
    return 0;
}

// The system look: window colours for edits and list boxes, the 3-D face
// for the rest, with the text colour and background set to match.
LRESULT DefaultControlColor(UINT message, HDC dc)
{
    struct Colors {
        UINT message;
        int text;
        int back;
        int brush;
    };
    // Each control colour message that DefWindowProcA forwards has a row. The scroll bar is the
    // only one whose brush differs from its text background.
    static constexpr Colors kColors[] = {
        {WM_CTLCOLORMSGBOX, COLOR_WINDOWTEXT, COLOR_3DFACE, COLOR_3DFACE},
        {WM_CTLCOLORBTN, COLOR_BTNTEXT, COLOR_3DFACE, COLOR_3DFACE},
        {WM_CTLCOLORDLG, COLOR_WINDOWTEXT, COLOR_3DFACE, COLOR_3DFACE},
        {WM_CTLCOLORSTATIC, COLOR_WINDOWTEXT, COLOR_3DFACE, COLOR_3DFACE},
        {WM_CTLCOLOREDIT, COLOR_WINDOWTEXT, COLOR_WINDOW, COLOR_WINDOW},
        {WM_CTLCOLORLISTBOX, COLOR_WINDOWTEXT, COLOR_WINDOW, COLOR_WINDOW},
        {WM_CTLCOLORSCROLLBAR, COLOR_WINDOWTEXT, COLOR_WINDOW, COLOR_SCROLLBAR},
    };
    for (const Colors& c : kColors) {
        if (c.message != message)
            continue;
        // Without a DC the colours cannot be set, but the brush is still returned.
        if (dc) {
            SetTextColor(dc, GetSysColor(c.text));
            SetBkColor(dc, GetSysColor(c.back));
        }
        return reinterpret_cast<LRESULT>(GetSysColorBrush(c.brush));
    }
    return 0;
}

} // namespace

} // namespace win::user

using namespace win;
using namespace win::user;

// The fallback for messages a window procedure does not handle. Many cases send further messages
// to the same window, so a window can step in at each stage: Alt+F4, for instance, becomes
// WM_SYSCOMMAND, then WM_CLOSE, then DestroyWindow.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The answer must be TRUE: a zero result from WM_NCCREATE makes window creation fail.
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (create && create->lpszName)
            SetText(window, create->lpszName);
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        // The cast holds for both forms of the message, since NCCALCSIZE_PARAMS begins with the
        // same rectangle.
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect)
            return 0;
        Guard lock(Lock());
        Window* w = FindLocked(window);
        if (!w || IsRoot(w))
            return 0;
        // The layout is worked out for a window at 0,0 and then moved back. For a window rectangle
        // at 100,50, a layout client that starts at 4,24 ends up at 104,74.
        NonClientLayout layout = WindowNonClient(*w, rect->right - rect->left, rect->bottom - rect->top);
        *rect = detail::OffsetRectBy(layout.client, rect->left, rect->top);
        return 0;
    }
    case WM_NCHITTEST:
        return NonClientHitTest(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
        PaintNonClient(window);
        return 0;
    case WM_NCACTIVATE: {
        {
            Guard lock(Lock());
            if (Window* w = FindLocked(window))
                w->frameActive = wParam != 0;
        }
        // Painted only after the new state is stored and the lock released, so the frame is drawn
        // with the new frameActive.
        PaintNonClient(window);
        return TRUE;
    }
    case WM_NCLBUTTONDOWN:
        return NonClientButtonDown(window, wParam, lParam);
    case WM_NCLBUTTONDBLCLK:
        // Only a window that has a maximize box and is not a child toggles its size this way.
        if (wParam == HTCAPTION && (GetWindowLongA(window, GWL_STYLE) & WS_MAXIMIZEBOX) &&
            !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD))
            SendMessageA(window, WM_SYSCOMMAND, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_SYSCOMMAND:
        return SystemCommand(window, wParam, lParam);
    case WM_SETTEXT:
        SetText(window, reinterpret_cast<LPCSTR>(lParam));
        return TRUE;
    case WM_GETTEXT:
        return CopyText(window, wParam, reinterpret_cast<LPSTR>(lParam));
    case WM_GETTEXTLENGTH: {
        Guard lock(Lock());
        Window* w = FindLocked(window);
        // The length leaves out the terminator, so a WM_GETTEXT buffer needs one byte more.
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        {
            Guard lock(Lock());
            Window* w = FindLocked(window);
            brush = w ? w->cls->background : nullptr;
        }
        // The answer 0 tells the sender that the background has not been erased.
        if (!brush)
            return 0;
        RECT client{};
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        // Nothing is drawn, but the pair is needed: BeginPaint validates the update region, and
        // without that WM_PAINT would keep coming back.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SETCURSOR:
        return SetCursorDefault(window, wParam, lParam);
    case WM_MOUSEACTIVATE:
        // The parent may decide for its child. An answer of 0 counts as no decision, and the
        // window is then activated.
        if (HWND parent = ParentOf(window))
            if (LRESULT answer = SendMessageA(parent, WM_MOUSEACTIVATE, wParam, lParam))
                return answer;
        return MA_ACTIVATE;
    case WM_ACTIVATE:
        // Only the low word holds the activation state; the high word tells whether the window is
        // minimized. A minimized window is not given the focus.
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(window))
            SetFocus(window);
        return 0;
    case WM_WINDOWPOSCHANGING:
        LimitSize(window, reinterpret_cast<WINDOWPOS*>(lParam));
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // WM_MOVE and WM_SIZE come only from here, so a window that handles WM_WINDOWPOSCHANGED
        // without passing it on does not get them from this procedure.
        if (pos)
            SendMoveAndSize(window, pos->flags);
        return 0;
    }
    case WM_RBUTTONUP: {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The button message carries client coordinates, while WM_CONTEXTMENU takes screen
        // coordinates.
        ClientToScreen(window, &at);
        SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window),
                     MAKELPARAM(static_cast<DWORD>(at.x), static_cast<DWORD>(at.y)));
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        // Both parameters go up unchanged, so a parent that gets WM_CONTEXTMENU still sees in
        // wParam which child was clicked.
        if (HWND parent = ParentOf(window))
            return SendMessageA(parent, message, wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 of lParam is set while Alt is held, so F4 alone does not close the window.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed and let go alone, or F10, enters the menu keys: the
        // next letter picks a menu.
        if ((wParam == VK_MENU && TakeAltReleasedAlone()) || wParam == VK_F10)
            if (HWND top = GetAncestor(window, GA_ROOT))
                SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCHAR:
        // Alt+letter opens the top-level window's menu at that letter,
        // Alt+Space its system menu.
        if (HWND top = GetAncestor(window, GA_ROOT))
            SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        return 0;
    case WM_CANCELMODE:
        if (GetCapture() == window)
            ReleaseCapture();
        return 0;
    // Only the style bit changes: nothing is repainted here, so the caller must invalidate the
    // window after turning redraw on again. Turning it on also marks a window visible that was
    // hidden before.
    case WM_SETREDRAW: {
        Guard lock(Lock());
        if (Window* w = FindLocked(window))
            w->style = wParam ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
        return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
        return DefaultControlColor(message, reinterpret_cast<HDC>(wParam));
    // TRUE agrees to the end of the session or to the window being opened; a window that wants to
    // refuse must handle the message itself.
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
        return TRUE;
    default:
        return 0;
    }
}
