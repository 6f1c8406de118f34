// The "Button" class: push buttons, check boxes, radio buttons, three-state
// boxes, group boxes and owner-drawn buttons. The kind is read from the
// style at each paint and each click, so a style changed with SetWindowLong
// counts from then on.

#include <algorithm>

#include "Platform/Win/Controls/Private/ControlsInternal.h"
#include "Platform/Win/Controls/Private/DialogState.h"
#include "Platform/Win/User/Icons.h"

namespace win::controls {

namespace {

// Width and height in pixels of the check box or radio mark.
constexpr LONG kGlyphSide = 13;

// One per window, made at WM_NCCREATE and freed at WM_NCDESTROY. The font and image are plain
// handles that are not deleted with it, so they stay the property of whoever set them.
struct ButtonState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;   // drawn pressed
    bool focus = false;
    bool tracking = false; // the mouse holds it
    bool spaceDown = false;
    HFONT font = nullptr;
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;
};

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)); }
DWORD TypeOf(HWND window) { return StyleOf(window) & BS_TYPEMASK; }

enum class Kind { Push, Check, Radio, Group, OwnerDraw };

// Types not listed, among them BS_DEFPUSHBUTTON, are treated as push buttons.
Kind KindOf(DWORD type)
{
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return Kind::Check;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return Kind::Radio;
    case BS_GROUPBOX:
        return Kind::Group;
    case BS_OWNERDRAW:
        return Kind::OwnerDraw;
    default:
        return Kind::Push;
    }
}

// These codes are used elsewhere in the class: CheckInGroup looks for the radio bit, and
// WM_KILLFOCUS looks for the two push button bits. Check boxes and owner-drawn buttons take the
// default and report neither.
LRESULT DialogCodeOf(DWORD type)
{
    switch (type) {
    case BS_PUSHBUTTON:
    case BS_PUSHBOX:
    case BS_USERBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
        return DLGC_STATIC;
    default:
        return DLGC_BUTTON;
    }
}

UINT DrawFormat(DWORD style, UINT defaultHorizontal)
{
    UINT format = 0;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so the masked value is compared whole. With
    // neither bit set the caller's default applies: centred for push buttons, left for check boxes
    // and radio buttons. BS_VCENTER is built the same way from BS_TOP and BS_BOTTOM.
    switch (style & BS_CENTER) {
    case BS_LEFT:
        format |= DT_LEFT;
        break;
    case BS_RIGHT:
        format |= DT_RIGHT;
        break;
    case BS_CENTER:
        format |= DT_CENTER;
        break;
    default:
        format |= defaultHorizontal;
        break;
    }
    if (style & BS_MULTILINE) {
        format |= DT_WORDBREAK;
    } else {
        format |= DT_SINGLELINE;
        switch (style & BS_VCENTER) {
        case BS_TOP:
            format |= DT_TOP;
            break;
        case BS_BOTTOM:
            format |= DT_BOTTOM;
            break;
        default:
            format |= DT_VCENTER;
            break;
        }
    }
    return format;
}

// Vertically centres a word-wrapped text in `area` (DrawText centres
// single lines only).
RECT CentreLines(HDC dc, const std::string& text, RECT area, UINT format)
{
    if (!(format & DT_WORDBREAK))
        return area;
    // Starts from the full area because DT_CALCRECT wraps at the width it is given.
    RECT measured = area;
    DrawTextA(dc, text.c_str(), -1, &measured, (format & ~DT_VCENTER) | DT_CALCRECT);
    // With an area 40 high and text 26 high, 14 are free and the top moves down by 7. Text taller
    // than the area keeps its top, so the first lines stay visible.
    const LONG free = (area.bottom - area.top) - (measured.bottom - measured.top);
    if (free > 0)
        area.top += free / 2;
    return area;
}

// Centres the image at its own size and moves it one pixel right and down while pressed, in step
// with the text of PaintPush.
void PaintImage(HDC dc, const ButtonState& s, const RECT& area, bool pushed)
{
    const LONG shift = pushed ? 1 : 0;
    if (s.imageType == IMAGE_ICON) {
        IconImage info;
        if (!GetIconImage(static_cast<HICON>(s.image), &info))
            return;
        // Zero width and height without DI_DEFAULTSIZE draw the icon at its actual size.
        DrawIconEx(dc, (area.left + area.right - info.width) / 2 + shift, (area.top + area.bottom - info.height) / 2 + shift,
                   static_cast<HICON>(s.image), 0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    BITMAP info{};
    if (!GetObjectA(s.image, sizeof info, &info))
        return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, s.image);
    BitBlt(dc, (area.left + area.right - info.bmWidth) / 2 + shift, (area.top + area.bottom - info.bmHeight) / 2 + shift,
           info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // Takes the caller's bitmap out of the memory DC before the DC goes, leaving it free to be
    // selected elsewhere.
    SelectObject(memory, old);
    DeleteDC(memory);
}

void PaintPush(HWND window, HDC dc, const ButtonState& s)
{
    RECT r = ClientRect(window);
    const DWORD style = StyleOf(window);
    const bool enabled = IsWindowEnabled(window);
    FillWith(dc, r, ControlBrush(window, dc, WM_CTLCOLORBTN));
    // The default button gets a one-pixel frame, and the rest is drawn inside it, so the rectangle
    // shrinks before the face is painted.
    if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    UINT state = DFCS_BUTTONPUSH | (s.pushed ? DFCS_PUSHED : 0);
    DrawFrameControl(dc, &r, DFC_BUTTON, state);
    RECT content = r;
    InflateRect(&content, -3, -3);
    // An image is used only while the style asks for one; otherwise a stored image is ignored and
    // the text is drawn.
    if (s.image && (style & (BS_BITMAP | BS_ICON))) {
        PaintImage(dc, s, content, s.pushed);
    } else {
        const std::string text = WindowText(window);
        HGDIOBJ old = SelectObject(dc, s.font ? s.font : DefaultControlFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        const UINT format = DrawFormat(style, DT_CENTER);
        RECT area = CentreLines(dc, text, content, format);
        if (s.pushed)
            OffsetRect(&area, 1, 1);
        DrawControlText(dc, text, area, format, !enabled);
        SelectObject(dc, old);
    }
    if (s.focus) {
        RECT focus = r;
        InflateRect(&focus, -4, -4);
        // DrawFocusRect inverts pixels, so a second call would erase the first. The face is
        // repainted beforehand on each pass, which keeps the result right.
        DrawFocusRect(dc, &focus);
    }
}

void PaintCheckOrRadio(HWND window, HDC dc, const ButtonState& s, bool radio)
{
    RECT r = ClientRect(window);
    const DWORD style = StyleOf(window);
    const bool enabled = IsWindowEnabled(window);
    FillWith(dc, r, ControlBrush(window, dc, WM_CTLCOLORSTATIC));
    const bool boxRight = (style & BS_LEFTTEXT) != 0;
    // Centres the mark vertically: in a client area 20 high, (20 - 13) / 2 puts it from 3 to 16.
    const LONG top = (r.top + r.bottom - kGlyphSide) / 2;
    RECT glyph = boxRight ? RECT{r.right - kGlyphSide, top, r.right, top + kGlyphSide}
                          : RECT{r.left, top, r.left + kGlyphSide, top + kGlyphSide};
    // The three-state look is used only for a three-state type that is indeterminate at the
    // moment; checked or unchecked, such a box looks like an ordinary one.
    UINT state = radio ? DFCS_BUTTONRADIO : (TypeOf(window) == BS_3STATE || TypeOf(window) == BS_AUTO3STATE) &&
                                                    s.check == BST_INDETERMINATE
                                                ? DFCS_BUTTON3STATE
                                                : DFCS_BUTTONCHECK;
    if (s.check != BST_UNCHECKED)
        state |= DFCS_CHECKED;
    if (s.pushed)
        state |= DFCS_PUSHED;
    if (!enabled)
        state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &glyph, DFC_BUTTON, state);
    RECT text = boxRight ? RECT{r.left, r.top, glyph.left - 4, r.bottom} : RECT{glyph.right + 4, r.top, r.right, r.bottom};
    const std::string label = WindowText(window);
    HGDIOBJ old = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    const UINT format = DrawFormat(style, DT_LEFT);
    RECT area = CentreLines(dc, label, text, format);
    DrawControlText(dc, label, area, format, !enabled);
    if (s.focus && !label.empty()) {
        RECT measured = area;
        DrawTextA(dc, label.c_str(), -1, &measured, format | DT_CALCRECT);
        // DT_CALCRECT leaves a single line at the top of the area, while the default format draws
        // it in the middle, so the rectangle is moved to match. Text 16 high in an area from 0 to
        // 20 gets 2 to 18.
        if (format & DT_SINGLELINE) {
            const LONG height = measured.bottom - measured.top;
            measured.top = (area.top + area.bottom - height) / 2;
            measured.bottom = measured.top + height;
        }
        InflateRect(&measured, 1, 1);
        // Keeps the focus rectangle, one pixel larger than the text, within the client area.
        IntersectRect(&measured, &measured, &r);
        DrawFocusRect(dc, &measured);
    }
    SelectObject(dc, old);
}

void PaintGroup(HWND window, HDC dc, const ButtonState& s)
{
    RECT r = ClientRect(window);
    const DWORD style = StyleOf(window);
    HBRUSH brush = ControlBrush(window, dc, WM_CTLCOLORSTATIC);
    HGDIOBJ old = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const std::string label = WindowText(window);
    RECT frame = r;
    // Lowers the frame by half a text line so that its top edge runs through the middle of the
    // label.
    frame.top += metrics.tmHeight / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!label.empty()) {
        RECT text{0, 0, 0, 0};
        DrawTextA(dc, label.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
        // The extra 4 pixels leave a gap of 2 on each side, as the label is centred in its place.
        const LONG width = text.right + 4;
        LONG left = r.left + 8;
        if ((style & BS_CENTER) == BS_CENTER)
            left = (r.left + r.right - width) / 2;
        else if ((style & BS_CENTER) == BS_RIGHT)
            left = r.right - 8 - width;
        RECT place{left, r.top, left + width, r.top + metrics.tmHeight};
        // Must follow DrawEdge: it wipes out the piece of the etched line that lies behind the
        // label.
        FillWith(dc, place, brush);
        DrawControlText(dc, label, place, DT_SINGLELINE | DT_CENTER | DT_TOP, !IsWindowEnabled(window));
    }
    SelectObject(dc, old);
}

void DrawOwner(HWND window, HDC dc, const ButtonState& s, UINT action)
{
    HWND parent = NotifyTarget(window);
    if (!parent)
        return;
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(window));
    item.itemAction = action;
    item.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focus ? ODS_FOCUS : 0) |
                     (IsWindowEnabled(window) ? 0 : ODS_DISABLED) | (s.check == BST_CHECKED ? ODS_CHECKED : 0);
    item.hwndItem = window;
    item.hDC = dc;
    item.rcItem = ClientRect(window);
    // SendMessage returns only when the parent has drawn, so the item on this stack and the DC
    // stay valid for as long as the parent needs them.
    SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

// Picks the painter from the current style. The action matters only to owner-drawn buttons; the
// other kinds are drawn whole each time.
void Paint(HWND window, HDC dc, const ButtonState& s, UINT action)
{
    switch (KindOf(TypeOf(window))) {
    case Kind::Check:
        PaintCheckOrRadio(window, dc, s, false);
        break;
    case Kind::Radio:
        PaintCheckOrRadio(window, dc, s, true);
        break;
    case Kind::Group:
        PaintGroup(window, dc, s);
        break;
    case Kind::OwnerDraw:
        DrawOwner(window, dc, s, action);
        break;
    case Kind::Push:
        PaintPush(window, dc, s);
        break;
    }
}

// Redraws now: owner-drawn buttons are told what changed.
void Redraw(HWND window, UINT action = ODA_DRAWENTIRE)
{
    // A hidden button needs no drawing now, since WM_PAINT draws the current state once it is
    // shown.
    if (!IsWindowVisible(window))
        return;
    ButtonState* s = StateOf<ButtonState>(window);
    HDC dc = GetDC(window);
    if (!dc)
        return;
    Paint(window, dc, *s, action);
    ReleaseDC(window, dc);
}

void SetPushed(HWND window, ButtonState& s, bool pushed)
{
    // WM_MOUSEMOVE calls this for each move during a press, so an unchanged state must not cause a
    // redraw.
    if (s.pushed == pushed)
        return;
    s.pushed = pushed;
    Redraw(window, ODA_SELECT);
}

// Unchecks the other automatic radio buttons of its group.
void CheckInGroup(HWND window)
{
    HWND parent = GetParent(window);
    if (!parent)
        return;
    std::vector<HWND> group;
    HWND first = window;
    // Walks back to the nearest sibling with WS_GROUP, or to the first sibling if there is none;
    // that is where the group starts.
    for (HWND w = window; w; w = GetWindow(w, GW_HWNDPREV)) {
        first = w;
        if (GetWindowLongA(w, GWL_STYLE) & WS_GROUP)
            break;
    }
    for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
        // The next WS_GROUP control begins another group. With A (WS_GROUP), B, C and D
        // (WS_GROUP), a click on C starts at A, unchecks A and B, and stops at D.
        if (w != first && (GetWindowLongA(w, GWL_STYLE) & WS_GROUP))
            break;
        // The low style bits mean other things in other window classes, so the control is also
        // asked whether it is a radio button.
        if (w != window && (GetWindowLongA(w, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
            SendMessageA(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
            SendMessageA(w, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void Clicked(HWND window, ButtonState& s)
{
    // Automatic types change their check before the parent hears of the click, so a BN_CLICKED
    // handler reads the new value. The plain types leave any change to the parent.
    switch (TypeOf(window)) {
    case BS_AUTOCHECKBOX:
        SendMessageA(window, BM_SETCHECK, s.check ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTO3STATE:
        // Goes round unchecked, checked, indeterminate: 0, 1, 2, then 0 again.
        SendMessageA(window, BM_SETCHECK, (s.check + 1) % 3, 0);
        break;
    case BS_AUTORADIOBUTTON:
        SendMessageA(window, BM_SETCHECK, BST_CHECKED, 0);
        CheckInGroup(window);
        break;
    default:
        break;
    }
    // The parent may destroy the button while handling this, which frees the state, so `s` must
    // not be used after this call.
    NotifyParent(window, BN_CLICKED);
}

bool Inside(HWND window, LPARAM lParam)
{
    RECT r = ClientRect(window);
    // The coordinates are signed: with the mouse captured they can be negative, left of or above
    // the button.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&r, p) != FALSE;
}

} // namespace

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        MakeState<ButtonState>(window);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    ButtonState* s = StateOf<ButtonState>(window);
    // Some messages arrive before WM_NCCREATE, when there is no state yet.
    if (!s)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        // Leaves `s` dangling, so only the default handling may follow.
        FreeState<ButtonState>(window);
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_GETDLGCODE:
        return DialogCodeOf(TypeOf(window));
    case WM_NCHITTEST:
        // A group box frames the controls inside it; the pointer reaches them.
        if (TypeOf(window) == BS_GROUPBOX)
            return HTTRANSPARENT;
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_ERASEBKGND:
        // Skips the separate erase, which would flicker. Push, check and radio painters fill the
        // client area themselves; a group box fills only the strip behind its label.
        return 1;
    case WM_PAINT:
        return PaintWith(window, [&](HDC dc) { Paint(window, dc, *s, ODA_DRAWENTIRE); });
    case WM_ENABLE:
    case WM_SETTEXT: {
        // The new text must be stored before the repaint is requested.
        LRESULT result = message == WM_SETTEXT ? DefWindowProcA(window, message, wParam, lParam) : 0;
        InvalidateRect(window, nullptr, TRUE);
        return message == WM_SETTEXT ? result : 0;
    }
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_SETFOCUS:
        s->focus = true;
        Redraw(window, ODA_FOCUS);
        if (HWND parent = GetParent(window); parent && IsDialog(parent))
            UpdateDefaultButton(parent, window);
        if (StyleOf(window) & BS_NOTIFY)
            NotifyParent(window, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS: {
        s->focus = false;
        // Without this, a space released after focus had gone and come back would still count as a
        // click.
        s->spaceDown = false;
        if (s->pushed)
            s->pushed = false;
        // ReleaseCapture sends WM_CAPTURECHANGED straight away. As pushed is already false,
        // SetPushed finds nothing to change there, and the single redraw below shows both changes.
        if (s->tracking && GetCapture() == window)
            ReleaseCapture();
        s->tracking = false;
        Redraw(window, ODA_FOCUS);
        // Focus going to a control that is no push button gives the
        // default look back to the dialog's default button.
        HWND parent = GetParent(window);
        // The window gaining the focus, which can be null, as when another application takes over.
        HWND next = reinterpret_cast<HWND>(wParam);
        if (parent && IsDialog(parent) && next && IsChild(parent, next) &&
            !(SendMessageA(next, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            UpdateDefaultButton(parent, next);
        if (StyleOf(window) & BS_NOTIFY)
            NotifyParent(window, BN_KILLFOCUS);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (TypeOf(window) == BS_GROUPBOX)
            return 0;
        if (GetFocus() != window)
            SetFocus(window);
        // Capture brings the release here even when the pointer has left the button. Focus is
        // moved first, so its handlers run before the press is recorded.
        SetCapture(window);
        s->tracking = true;
        SetPushed(window, *s, true);
        return 0;
    case WM_MOUSEMOVE:
        // While held, the button rises when the pointer leaves it and sinks again when it returns.
        if (s->tracking)
            SetPushed(window, *s, Inside(window, lParam));
        return 0;
    case WM_LBUTTONUP: {
        if (!s->tracking)
            return 0;
        const bool inside = Inside(window, lParam);
        // Cleared before ReleaseCapture so that the WM_CAPTURECHANGED it sends is ignored. The
        // button is then drawn raised before Clicked runs, so it does not look stuck while the
        // parent works.
        s->tracking = false;
        if (GetCapture() == window)
            ReleaseCapture();
        SetPushed(window, *s, false);
        if (inside)
            Clicked(window, *s);
        return 0;
    }
    // Losing the mouse to another window ends the press without a click.
    case WM_CAPTURECHANGED:
        if (s->tracking) {
            s->tracking = false;
            SetPushed(window, *s, false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && TypeOf(window) != BS_GROUPBOX) {
            // A held key repeats WM_KEYDOWN; only the first one presses the button.
            if (!s->spaceDown) {
                s->spaceDown = true;
                SetPushed(window, *s, true);
            }
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_KEYUP:
        // Clicks only if the space bar also went down here, not when it was pressed in another
        // control.
        if (wParam == VK_SPACE && s->spaceDown) {
            s->spaceDown = false;
            SetPushed(window, *s, false);
            Clicked(window, *s);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_CHAR:
        return 0;
    case BM_GETCHECK:
        return s->check;
    case BM_SETCHECK: {
        const Kind kind = KindOf(TypeOf(window));
        // Push buttons and group boxes have no check state, so the message does nothing to them.
        if (kind != Kind::Check && kind != Kind::Radio && kind != Kind::OwnerDraw)
            return 0;
        UINT check = static_cast<UINT>(wParam);
        // Only three-state types can hold BST_INDETERMINATE; elsewhere 2 becomes BST_CHECKED, as
        // does a value above 2 on any type.
        if (check == BST_INDETERMINATE && TypeOf(window) != BS_3STATE && TypeOf(window) != BS_AUTO3STATE)
            check = BST_CHECKED;
        if (check > BST_INDETERMINATE)
            check = BST_CHECKED;
        if (check != s->check) {
            s->check = check;
            Redraw(window);
        }
        return 0;
    }
    case BM_GETSTATE:
        // The check value takes the two lowest bits, so the flags can be added: checked, pushed
        // and focused gives 1 | 4 | 8 = 13.
        return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(window, *s, wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        const DWORD style = StyleOf(window);
        // Replaces the type bits alone; alignment, BS_NOTIFY and window styles such as WS_GROUP
        // survive.
        const DWORD updated = (style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        if (updated != style)
            SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(updated));
        if (lParam)
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    case BM_CLICK: {
        if (!IsWindowEnabled(window))
            return 0;
        RECT r = ClientRect(window);
        // Goes through the mouse messages, so the button takes focus, sinks, rises and notifies as
        // for a real click. A button of 75 by 23 is hit at (37, 11). An empty client area gives
        // (0, 0), which is not Inside, so no click follows.
        const LPARAM at = MAKELPARAM(static_cast<DWORD>(std::max<LONG>(0, r.right / 2)),
                                     static_cast<DWORD>(std::max<LONG>(0, r.bottom / 2)));
        SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(window, WM_LBUTTONUP, 0, at);
        return 0;
    }
    case BM_GETIMAGE:
        return wParam == s->imageType ? reinterpret_cast<LRESULT>(s->image) : 0;
    case BM_SETIMAGE: {
        // The previous image is returned only if it was of the same type, and it is not deleted
        // here.
        HANDLE old = s->imageType == wParam ? s->image : nullptr;
        s->image = reinterpret_cast<HANDLE>(lParam);
        s->imageType = static_cast<UINT>(wParam);
        InvalidateRect(window, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace win::controls
