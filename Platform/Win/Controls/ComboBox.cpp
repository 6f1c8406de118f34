// The "ComboBox" class: a field (an edit for CBS_SIMPLE and CBS_DROPDOWN, a
// drawn field for CBS_DROPDOWNLIST) and a list. The list of a drop-down
// combo box is a top-level popup ("ComboLBox") that shows below the field,
// takes no activation, follows the pointer while open and closes on a choice
// or a click anywhere else; the choice is reported when it closes, so that
// one choice sends one CBN_SELCHANGE. The list's scroll bar works while it
// is open, and the wheel scrolls the open list or, with the list closed,
// steps through the items as the arrow keys do.

#include <algorithm>

#include "Platform/Win/Controls/Private/ControlsInternal.h"

namespace win::controls {

namespace {

// ComboBoxProc turns a combo box's window messages into work on a ComboState, which is made at
// WM_NCCREATE and freed at WM_NCDESTROY. The items and the current selection live in the list
// window, so the code asks for them through ToList instead of keeping copies. Input comes from the
// combo box itself or from its subclassed edit and leads to Drop, CloseUp or SelectNow.
// ShowCurrent brings the field in line with the list before CBN_SELCHANGE goes out. A notification
// runs parent code that may destroy the window and the state with it, hence the IsWindow checks
// between steps.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;

// One per combo box, reached through the window's extra bytes. The edit stays null for
// CBS_DROPDOWNLIST, and the list is null until Create has made it and again from WM_DESTROY on, so
// code must allow for either being missing.
struct ComboState {
    HWND edit = nullptr;
    HWND list = nullptr;
    // The edit's own window procedure, which ComboEditProc replaced and to which it hands on what
    // it does not take itself.
    WNDPROC editProc = nullptr;
    // Set before the list is shown and cleared before it is hidden, so that messages raised by
    // those very calls already see the new state.
    bool dropped = false;
    // Hovering and arrow keys move the list's real selection while it is open. This index is what
    // a cancel puts back and what a choice is compared with.
    int selectionAtDrop = CB_ERR;
    bool pointerInList = false; // since the list opened
    bool listBarTracked = false; // the list holds the capture while its bar is worked
    int wheelRest = 0;           // wheel turns short of a whole notch
    // Covers the combo box and its edit as one, so that focus moving between the two is not
    // reported to the parent.
    bool focus = false;
    bool extendedUi = false;
    bool settingEdit = false; // the combo box itself is changing the edit's text
    // Null until WM_SETFONT; drawing and measuring then fall back to DefaultControlFont.
    HFONT font = nullptr;
    // In pixels, sunken edge included. For a drop-down combo box this is also the height of the
    // whole window.
    LONG fieldHeight = 20;
    // The most height an open list takes; Drop makes the list shorter when few items need less.
    LONG listHeight = 100;
    // A lower limit: the open list is at least as wide as the combo box, so 0 means the same
    // width.
    LONG droppedWidth = 0;
};

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)); }
// The low two bits hold the kind as a number, not as flags: CBS_DROPDOWNLIST (3) contains the bits
// of both CBS_SIMPLE (1) and CBS_DROPDOWN (2), so compare with == and do not test bits.
DWORD Kind(HWND window) { return StyleOf(window) & 3; }
bool IsDropDown(HWND window) { return Kind(window) == CBS_DROPDOWN || Kind(window) == CBS_DROPDOWNLIST; }

void Notify(HWND combo, WORD code) { NotifyParent(combo, code); }

// Without a list the answer is CB_ERR (-1), which callers read as no selection, no text or no
// items.
LRESULT ToList(ComboState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    return s.list ? SendMessageA(s.list, message, wParam, lParam) : CB_ERR;
}

int Current(ComboState& s) { return static_cast<int>(ToList(s, LB_GETCURSEL, 0, 0)); }

std::string ItemText(ComboState& s, int index)
{
    const LRESULT length = ToList(s, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0)
        return {};
    // The extra bytes hold the terminating null, or the pointer-sized item value that LB_GETTEXT
    // stores in place of text for an owner-drawn list without strings. A text of 3 characters gets
    // 11 bytes in a 64-bit build and is cut back to 3 below.
    std::string text(static_cast<size_t>(length) + sizeof(ULONG_PTR), '\0');
    ToList(s, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// The button lies inside the 2-pixel sunken edge. With a client 100 wide and a scroll bar width of
// 17 it spans 81 to 98; in a client only 12 wide the maximum holds its left side at 2 instead of
// -7.
RECT ButtonRect(HWND combo)
{
    RECT r = ClientRect(combo);
    InflateRect(&r, -2, -2);
    r.left = std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
    return r;
}

// The height is cut to the field first, because the client area of a CBS_SIMPLE box also holds the
// list. A drop-down field then ends where the button begins.
RECT FieldRect(HWND combo, const ComboState& s)
{
    RECT r = ClientRect(combo);
    r.bottom = std::min(r.bottom, r.top + s.fieldHeight);
    InflateRect(&r, -2, -2);
    if (IsDropDown(combo))
        r.right = ButtonRect(combo).left;
    return r;
}

// The field shows the current item (an edit takes its text).
void ShowCurrent(HWND combo, ComboState& s)
{
    if (s.edit) {
        const int current = Current(s);
        // With no current item the edit keeps its text, so something the user typed survives.
        // Callers that want it emptied must do so themselves, as ComboMessage does.
        if (current >= 0) {
            // Setting the text makes the edit send its change notifications at once, inside the
            // call. The flag lets the WM_COMMAND case drop them, so the parent does not take them
            // for typing.
            s.settingEdit = true;
            SetWindowTextA(s.edit, ItemText(s, current).c_str());
            SendMessageA(s.edit, EM_SETSEL, 0, -1);
            s.settingEdit = false;
        }
    }
    InvalidateRect(combo, nullptr, FALSE);
}

// The text height of the font plus 8 pixels: a font 16 high gives a field of 24. FieldRect takes 4
// of the 8 for the edge, which leaves 2 above and 2 below the text.
LONG FieldHeightFor(HWND combo, HFONT font)
{
    HDC dc = GetDC(combo);
    HGDIOBJ old = SelectObject(dc, font ? font : DefaultControlFont());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    return tm.tmHeight + 8;
}

// Places the edit and, for CBS_SIMPLE, the list beneath it. The popup list is left alone here
// because Drop works out its place each time it opens.
void Layout(HWND combo, ComboState& s)
{
    RECT client = ClientRect(combo);
    RECT field = FieldRect(combo, s);
    if (s.edit)
        SetWindowPos(s.edit, nullptr, field.left, field.top, field.right - field.left, field.bottom - field.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    if (s.list && Kind(combo) == CBS_SIMPLE)
        SetWindowPos(s.list, nullptr, 0, s.fieldHeight, client.right, std::max<LONG>(0, client.bottom - s.fieldHeight),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void Drop(HWND combo, ComboState& s)
{
    if (s.dropped || !IsDropDown(combo) || !s.list)
        return;
    // Sent before anything is measured, so that items the parent adds or removes in answer count
    // towards the height and the selection read below.
    Notify(combo, CBN_DROPDOWN);
    if (!IsWindow(combo))
        return;
    s.selectionAtDrop = Current(s);
    RECT r{};
    GetWindowRect(combo, &r);
    const LONG itemHeight = static_cast<LONG>(ToList(s, LB_GETITEMHEIGHT, 0, 0));
    const LONG count = std::max<LONG>(1, static_cast<LONG>(ToList(s, LB_GETCOUNT, 0, 0)));
    // Room for all items plus 2 pixels of border, at most listHeight and at least one row. With
    // rows of 16 and listHeight 100, 3 items give 50 and 20 items give 100; an empty list counts
    // as one row and gives 18.
    const LONG height = std::max<LONG>(itemHeight + 2, std::min<LONG>(s.listHeight, count * itemHeight + 2));
    const LONG width = std::max<LONG>(s.droppedWidth, r.right - r.left);
    LONG top = r.bottom;
    // When the list would pass the bottom of the screen it opens above the field. For a field from
    // 700 to 724, a list of 100 and a screen of 768, 824 is too low and the top becomes 600.
    if (top + height > GetSystemMetrics(SM_CYSCREEN))
        top = r.top - height;
    s.dropped = true;
    s.pointerInList = false;
    SetWindowPos(s.list, HWND_TOPMOST, r.left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    const int current = Current(s);
    if (current >= 0)
        ToList(s, LB_SETTOPINDEX, static_cast<WPARAM>(current), 0);
    // The capture sends the mouse messages to the combo box even over the popup. That is why
    // ComboBoxProc tests screen positions against the list and moves its selection itself.
    SetCapture(combo);
    InvalidateRect(combo, nullptr, FALSE);
}

// Closes the open list and keeps its selection when chosen, or else puts back the one from before.
// The parent hears CBN_SELENDOK or CBN_SELENDCANCEL, then CBN_CLOSEUP, and last CBN_SELCHANGE if
// the item differs.
void CloseUp(HWND combo, ComboState& s, bool chosen)
{
    // Focus loss and CB_SHOWDROPDOWN call this without asking whether the list is open, and rely
    // on it doing nothing when it is closed.
    if (!s.dropped)
        return;
    // Must come before ReleaseCapture, which sends WM_CAPTURECHANGED back to this window. With the
    // flag still set, that case would call CloseUp as a cancel in the middle of a choice.
    s.dropped = false;
    SetWindowPos(s.list, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    if (GetCapture() == combo)
        ReleaseCapture();
    // An index of -1 from the time of opening clears the selection again.
    if (!chosen)
        ToList(s, LB_SETCURSEL, static_cast<WPARAM>(s.selectionAtDrop), 0);
    Notify(combo, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (!IsWindow(combo))
        return;
    Notify(combo, CBN_CLOSEUP);
    if (!IsWindow(combo))
        return;
    // Opening at item 2, hovering over 5 and choosing 2 after all leaves the selection as it was,
    // so no change is reported.
    if (chosen && Current(s) != s.selectionAtDrop) {
        ShowCurrent(combo, s);
        Notify(combo, CBN_SELCHANGE);
    }
    InvalidateRect(combo, nullptr, FALSE);
}

// A choice made with the list closed (a key, the wheel): reported at once,
// as the user's choice to act on, as a choice made in the dropped list is.
void SelectNow(HWND combo, ComboState& s, int index)
{
    const int count = static_cast<int>(ToList(s, LB_GETCOUNT, 0, 0));
    if (count <= 0)
        return;
    // Callers may step past either end. The index is pulled back into range, and if that lands on
    // the current item the next test ends the call without a notification.
    index = std::clamp(index, 0, count - 1);
    if (index == Current(s))
        return;
    ToList(s, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ShowCurrent(combo, s);
    Notify(combo, CBN_SELENDOK);
    if (IsWindow(combo))
        Notify(combo, CBN_SELCHANGE);
}

// Arrow keys, F4, Enter and Esc, wherever the focus is in the combo box.
bool Key(HWND combo, ComboState& s, UINT vk, bool alt)
{
    const int count = static_cast<int>(ToList(s, LB_GETCOUNT, 0, 0));
    // Whole rows in a list of full height, the basis of a Page Up or Page Down step: 100 / 16
    // gives 6 rows and a step of 5, so one row stays in view. The inner maximum keeps the divisor
    // positive even when the list answers with an error.
    const int rows = std::max<int>(1, s.listHeight / std::max<LONG>(1, static_cast<LONG>(ToList(s, LB_GETITEMHEIGHT, 0, 0))));
    // These keys toggle the list. Closing it this way accepts the highlighted item, as Enter does.
    if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
        if (s.dropped)
            CloseUp(combo, s, true);
        else
            Drop(combo, s);
        return true;
    }
    // With the list closed these two keys fall through to the default case and return false, which
    // leaves them to the caller.
    if (s.dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
        CloseUp(combo, s, vk == VK_RETURN);
        return true;
    }
    int to = Current(s);
    switch (vk) {
    // With nothing selected, either arrow goes to the first item. Otherwise the result may lie
    // outside the list until the clamp below.
    case VK_UP: to = to < 0 ? 0 : to - 1; break;
    case VK_DOWN: to = to < 0 ? 0 : to + 1; break;
    case VK_PRIOR: to -= rows - 1; break;
    case VK_NEXT: to += rows - 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count - 1; break;
    default: return false;
    }
    // The key still counts as handled in an empty list. Leaving here also keeps the clamp from
    // getting an upper bound below its lower one.
    if (count <= 0)
        return true;
    to = std::clamp(to, 0, count - 1);
    // In an open list only the highlight moves; the parent hears of it when CloseUp accepts the
    // choice.
    if (s.dropped)
        ToList(s, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
    else
        SelectNow(combo, s, to);
    return true;
}

// Reads the coordinates as signed values, since with the capture held the pointer can be left of
// or above the client area and give negative ones.
POINT ToScreen(HWND window, LPARAM lParam)
{
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &p);
    return p;
}

// Tests the whole window, borders and scroll bars included, whereas HoverList acts only on the
// item area.
bool InWindow(HWND window, POINT screen)
{
    RECT r{};
    GetWindowRect(window, &r);
    return PtInRect(&r, screen) != FALSE;
}

void HoverList(ComboState& s, POINT screen)
{
    POINT inList = screen;
    ScreenToClient(s.list, &inList);
    // The answer holds the item index in its low word and a nonzero high word when the point is
    // outside the client area. Over the border or the scroll bar the highlight therefore stays
    // where it was.
    const LRESULT hit = ToList(s, LB_ITEMFROMPOINT, 0, MAKELPARAM(static_cast<DWORD>(inList.x), static_cast<DWORD>(inList.y)));
    if (!HIWORD(static_cast<DWORD>(hit)))
        ToList(s, LB_SETCURSEL, LOWORD(static_cast<DWORD>(hit)), 0);
}

// A press on the open list's scroll bar: the list tracks its bar with the
// capture of its own and stays open; the combo box takes the capture back
// when the button is let go.
bool TrackListBar(HWND combo, ComboState& s, POINT screen)
{
    const LPARAM at = MAKELPARAM(static_cast<DWORD>(screen.x), static_cast<DWORD>(screen.y));
    const LRESULT hit = SendMessageA(s.list, WM_NCHITTEST, 0, at);
    if (hit != HTVSCROLL && hit != HTHSCROLL)
        return false;
    // The list taking the capture sends WM_CAPTURECHANGED to the combo box, which would close the
    // list if this flag were not set.
    s.listBarTracked = true;
    // The lines below count on the tracking being over when this call returns.
    SendMessageA(s.list, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), at);
    // Messages handled during the tracking may have destroyed the combo box and freed the state.
    // True still tells the caller that the press is used up.
    if (!IsWindow(combo))
        return true;
    s.listBarTracked = false;
    // The list may have been closed meanwhile, and then the capture must not be taken again.
    if (s.dropped)
        SetCapture(combo);
    return true;
}

// The wheel scrolls a list that shows; with the list closed each notch
// selects the item before (away from the user) or after, reported at once.
void Wheel(HWND combo, ComboState& s, WPARAM wParam, LPARAM lParam)
{
    if (s.dropped || Kind(combo) == CBS_SIMPLE) {
        ToList(s, WM_MOUSEWHEEL, wParam, lParam);
        return;
    }
    // Fine-grained wheels send parts of a notch, which add up here. With a notch of 120, three
    // turns of 50 make 150: one step, and 30 kept. Division and remainder both round towards zero,
    // so -150 gives -1 and keeps -30.
    s.wheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = s.wheelRest / WHEEL_DELTA;
    s.wheelRest %= WHEEL_DELTA;
    if (notches == 0)
        return;
    const int current = Current(s);
    // A turn away from the user is positive and lowers the index: one notch at item 4 selects 3.
    // At item 0 it asks for -1, which SelectNow clamps to 0 and does not report.
    SelectNow(combo, s, current < 0 ? 0 : current - notches);
}

void Paint(HWND combo, ComboState& s, HDC dc)
{
    RECT client = ClientRect(combo);
    const bool enabled = IsWindowEnabled(combo);
    // Asking for the brush also lets the parent set the text colours in this DC, so it has to
    // happen before any text is drawn.
    HBRUSH back = ControlBrush(combo, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    // The edit and the list are child windows that paint themselves, so only the background
    // between them is filled.
    if (Kind(combo) == CBS_SIMPLE) {
        FillWith(dc, client, ControlBrush(combo, dc, WM_CTLCOLORDLG));
        return;
    }
    RECT frame = client;
    frame.bottom = std::min(frame.bottom, frame.top + s.fieldHeight);
    FillWith(dc, frame, back);
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
    RECT button = ButtonRect(combo);
    UINT state = DFCS_SCROLLCOMBOBOX | (s.dropped ? DFCS_PUSHED | DFCS_FLAT : 0) | (enabled ? 0 : DFCS_INACTIVE);
    DrawFrameControl(dc, &button, DFC_SCROLL, state);
    // In a CBS_DROPDOWN box the edit covers the field, and the frame and button are all there is
    // to draw.
    if (Kind(combo) != CBS_DROPDOWNLIST)
        return;
    RECT field = FieldRect(combo, s);
    const int current = Current(s);
    // While the list is open it shows the highlight, so the field goes without one.
    const bool highlight = s.focus && !s.dropped && enabled;
    const DWORD style = StyleOf(combo);
    // The parent draws the field of an owner-drawn box, just as it draws the items.
    // ODS_COMBOBOXEDIT tells it that this is the field and not a row of the list.
    if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_COMBOBOX;
        item.CtlID = static_cast<UINT>(GetDlgCtrlID(combo));
        // With no selection this is -1 as an unsigned value, and itemData below is 0.
        item.itemID = static_cast<UINT>(current);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        item.hwndItem = combo;
        item.hDC = dc;
        item.rcItem = field;
        item.itemData = current >= 0 ? static_cast<ULONG_PTR>(ToList(s, LB_GETITEMDATA, static_cast<WPARAM>(current), 0)) : 0;
        if (HWND parent = NotifyTarget(combo))
            SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        return;
    }
    RECT inner = field;
    InflateRect(&inner, -1, -1);
    if (highlight) {
        FillSysColor(dc, inner, COLOR_HIGHLIGHT);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    if (current >= 0) {
        HGDIOBJ old = SelectObject(dc, s.font ? s.font : DefaultControlFont());
        const int mode = SetBkMode(dc, TRANSPARENT);
        RECT text = inner;
        text.left += 2;
        DrawControlText(dc, ItemText(s, current), text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, !enabled);
        SetBkMode(dc, mode);
        SelectObject(dc, old);
    }
    // Comes last because DrawFocusRect inverts the pixels already there; filling the background
    // after it would wipe it out.
    if (highlight)
        DrawFocusRect(dc, &inner);
}

// Stands in front of the edit's own procedure, so that list keys, the wheel and focus changes
// reach the combo box although the edit has the focus.
LRESULT CALLBACK ComboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND combo = GetParent(edit);
    ComboState* s = combo ? StateOf<ComboState>(combo) : nullptr;
    // Also covers messages that arrive while Create is swapping the procedures and has not stored
    // the old one yet.
    if (!s || !s->editProc)
        return DefWindowProcA(edit, message, wParam, lParam);
    const WNDPROC proc = s->editProc;
    switch (message) {
    case WM_GETDLGCODE: {
        LRESULT code = CallWindowProcA(proc, edit, message, wParam, lParam);
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        // A dialog asks this before it uses Enter or Esc for its default or cancel button. While
        // the list is open the edit claims both keys, so that they close the list and not the
        // dialog.
        if (s->dropped && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        // Home and End are left out and go on to move the caret in the edit. Enter and Esc are
        // taken only while the list is open.
        if (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_F4 || wParam == VK_PRIOR || wParam == VK_NEXT ||
            ((wParam == VK_RETURN || wParam == VK_ESCAPE) && s->dropped)) {
            if (Key(combo, *s, static_cast<UINT>(wParam), false))
                return 0;
        }
        break;
    case WM_SYSKEYDOWN:
        if ((wParam == VK_UP || wParam == VK_DOWN) && Key(combo, *s, static_cast<UINT>(wParam), true))
            return 0;
        break;
    case WM_MOUSEWHEEL:
        Wheel(combo, *s, wParam, lParam);
        return 0;
    case WM_SETFOCUS: {
        LRESULT result = CallWindowProcA(proc, edit, message, wParam, lParam);
        // Focus given to the combo itself is passed on to its edit: the
        // combo is marked here whichever way the focus came.
        if (!s->focus) {
            s->focus = true;
            Notify(combo, CBN_SETFOCUS);
        }
        return result;
    }
    case WM_KILLFOCUS: {
        LRESULT result = CallWindowProcA(proc, edit, message, wParam, lParam);
        HWND to = reinterpret_cast<HWND>(wParam);
        // Focus going to the combo box itself stays within the control. Otherwise the list is
        // closed first, so the parent hears of the cancelled choice before CBN_KILLFOCUS.
        if (to != combo && s->focus) {
            CloseUp(combo, *s, false);
            s->focus = false;
            Notify(combo, CBN_KILLFOCUS);
        }
        return result;
    }
    default:
        break;
    }
    return CallWindowProcA(proc, edit, message, wParam, lParam);
}

// Makes the child edit, the list and the final window size from the creation data. The parts start
// with placeholder sizes; Layout or Drop gives them their real ones.
void Create(HWND combo, ComboState& s, const CREATESTRUCTA& create)
{
    const DWORD style = static_cast<DWORD>(create.style);
    const DWORD kind = style & 3;
    // Has to be known before the window is resized below, because the WM_WINDOWPOSCHANGING case
    // holds a drop-down box to this height.
    s.fieldHeight = FieldHeightFor(combo, nullptr);
    // What the requested height leaves for the list, but at least one field height: 200 with a
    // field of 24 gives 176, while 10 would give -14 and becomes 24.
    s.listHeight = std::max<LONG>(create.cy - s.fieldHeight, s.fieldHeight);
    HINSTANCE instance = create.hInstance;
    if (kind == CBS_SIMPLE || kind == CBS_DROPDOWN) {
        DWORD editStyle = WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                          ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0) | ((style & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
        s.edit = CreateWindowExA(0, "Edit", "", editStyle, 0, 0, 0, 0, combo,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEditId)), instance, nullptr);
        if (s.edit)
            s.editProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc)));
    }
    // LBS_NOTIFY makes the list send the LBN_ codes on which the WM_COMMAND case depends for a
    // CBS_SIMPLE box.
    DWORD listStyle = LBS_NOTIFY | WS_VSCROLL | LBS_COMBOBOX;
    if (style & CBS_SORT)
        listStyle |= LBS_SORT;
    if (style & CBS_OWNERDRAWFIXED)
        listStyle |= LBS_OWNERDRAWFIXED;
    if (style & CBS_OWNERDRAWVARIABLE)
        listStyle |= LBS_OWNERDRAWVARIABLE;
    if (style & CBS_HASSTRINGS)
        listStyle |= LBS_HASSTRINGS;
    if (style & CBS_DISABLENOSCROLL)
        listStyle |= LBS_DISABLENOSCROLL;
    // A simple box shows its list as a child below the edit. A drop-down list has to reach outside
    // the field-high window, where a child would be clipped, so it is a popup owned by the combo
    // box.
    if (kind == CBS_SIMPLE) {
        s.list = CreateWindowExA(WS_EX_CLIENTEDGE, "ListBox", "", WS_CHILD | WS_VISIBLE | listStyle, 0, 0, 0, 0, combo,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kListId)), instance, nullptr);
    } else {
        // A top-level window's menu argument is its menu bar: the popup has no id.
        s.list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kComboListClass, "",
                                 WS_POPUP | WS_BORDER | listStyle, 0, 0, 100, 100, combo, nullptr, instance, combo);
        // The window is as high as the field; the rest of the template's
        // height is the list's.
        SetWindowPos(combo, nullptr, 0, 0, create.cx, s.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Layout(combo, s);
}

// A drop-down combo box's window takes the field's height again.
void FitToField(HWND combo, ComboState& s)
{
    // The width is kept. Callers set fieldHeight first, since both this resize and Layout read it.
    if (IsDropDown(combo)) {
        RECT r{};
        GetWindowRect(combo, &r);
        SetWindowPos(combo, nullptr, 0, 0, r.right - r.left, s.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Layout(combo, s);
}

void SetFont(HWND combo, ComboState& s, HFONT font, bool redraw)
{
    s.font = font;
    if (s.edit)
        SendMessageA(s.edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    if (s.list)
        SendMessageA(s.list, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    // Stored before the resize. If the old 24 still stood when the window asked for 28, the
    // WM_WINDOWPOSCHANGING case would cut it back to 24 and take the 4 left over as the list's
    // height.
    s.fieldHeight = FieldHeightFor(combo, font);
    FitToField(combo, s);
    if (redraw)
        InvalidateRect(combo, nullptr, TRUE);
}

// The CB_ messages that are their list's LB_ messages.
struct Mapped {
    UINT combo;
    UINT list;
    // True where the message can change which item is current, so that ComboMessage refreshes the
    // field afterwards.
    bool changesSelection;
};
// Each pair takes the same wParam and lParam, which is why ComboMessage can pass them on
// untouched. Only messages that need nothing else belong here; those that also concern the field
// are in its switch.
constexpr Mapped kMapped[] = {
    {CB_ADDSTRING, LB_ADDSTRING, false},         {CB_DELETESTRING, LB_DELETESTRING, true},
    {CB_GETCOUNT, LB_GETCOUNT, false},           {CB_GETCURSEL, LB_GETCURSEL, false},
    {CB_GETLBTEXT, LB_GETTEXT, false},           {CB_GETLBTEXTLEN, LB_GETTEXTLEN, false},
    {CB_INSERTSTRING, LB_INSERTSTRING, false},   {CB_RESETCONTENT, LB_RESETCONTENT, true},
    {CB_FINDSTRING, LB_FINDSTRING, false},       {CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT, false},
    {CB_SELECTSTRING, LB_SELECTSTRING, true},    {CB_SETCURSEL, LB_SETCURSEL, true},
    {CB_GETITEMDATA, LB_GETITEMDATA, false},     {CB_SETITEMDATA, LB_SETITEMDATA, false},
    {CB_GETTOPINDEX, LB_GETTOPINDEX, false},     {CB_SETTOPINDEX, LB_SETTOPINDEX, false},
    {CB_GETHORIZONTALEXTENT, LB_GETHORIZONTALEXTENT, false},
    {CB_SETHORIZONTALEXTENT, LB_SETHORIZONTALEXTENT, false},
    {CB_INITSTORAGE, LB_INITSTORAGE, false},
};

// Tries the table first, then the messages about the edit, the field or the drop-down state, and
// leaves the rest to DefWindowProcA. Selections made through these messages send the parent no
// CBN_SELCHANGE.
LRESULT ComboMessage(HWND combo, ComboState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    for (const Mapped& m : kMapped) {
        if (m.combo != message)
            continue;
        LRESULT result = ToList(s, m.list, wParam, lParam);
        if (m.changesSelection) {
            // ShowCurrent leaves the edit alone when nothing is selected, so the old text has to
            // be removed here. The cast to int recognises -1 in wParam in 32-bit and 64-bit builds
            // alike.
            if (s.edit && (message == CB_RESETCONTENT || (message == CB_SETCURSEL && static_cast<int>(wParam) < 0))) {
                s.settingEdit = true;
                SetWindowTextA(s.edit, "");
                s.settingEdit = false;
            }
            ShowCurrent(combo, s);
        }
        return result;
    }
    switch (message) {
    case CB_LIMITTEXT:
        if (!s.edit)
            return CB_ERR;
        SendMessageA(s.edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL:
        return s.edit ? SendMessageA(s.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        if (!s.edit)
            return CB_ERR;
        // Both ends come packed in lParam, and EM_SETSEL wants them apart. They are widened as
        // signed values so that 0xFFFF becomes -1: 0 and 0xFFFF turn into 0 and -1, which selects
        // the whole text.
        SendMessageA(s.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                     static_cast<SHORT>(HIWORD(lParam)));
        return TRUE;
    // Closing by message counts as a cancel and puts back the selection from before the list
    // opened.
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(combo, s);
        else
            CloseUp(combo, s, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return s.dropped;
    case CB_GETDROPPEDCONTROLRECT: {
        if (!lParam)
            return CB_ERR;
        RECT r{};
        GetWindowRect(combo, &r);
        // Uses the list's full height whether it is open or not: a field of 24 and a list of 176
        // give a rectangle 200 high.
        r.bottom = r.top + s.fieldHeight + s.listHeight;
        *reinterpret_cast<RECT*>(lParam) = r;
        return TRUE;
    }
    case CB_SETITEMHEIGHT:
        // An index of -1 means the field; any other value goes to the list as an item index.
        if (static_cast<int>(wParam) == -1) {
            s.fieldHeight = static_cast<LONG>(lParam);
            FitToField(combo, s);
            return 0;
        }
        return ToList(s, LB_SETITEMHEIGHT, wParam, lParam);
    case CB_GETITEMHEIGHT:
        if (static_cast<int>(wParam) == -1)
            return s.fieldHeight;
        return ToList(s, LB_GETITEMHEIGHT, wParam, 0);
    case CB_SETEXTENDEDUI:
        s.extendedUi = wParam != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return s.extendedUi;
    case CB_SETDROPPEDWIDTH:
        s.droppedWidth = static_cast<LONG>(wParam);
        return s.droppedWidth;
    case CB_GETDROPPEDWIDTH:
        return s.droppedWidth;
    default:
        return DefWindowProcA(combo, message, wParam, lParam);
    }
}

} // namespace

// The window procedure of the class. Cases that read or change the list's content by CB_ messages
// are left to ComboMessage through the default case.
LRESULT CALLBACK ComboBoxProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        MakeState<ComboState>(combo);
        // WS_VSCROLL and WS_HSCROLL of a combo box are its list's; the
        // field itself has no bars.
        const LONG style = GetWindowLongA(combo, GWL_STYLE);
        // Cleared before DefWindowProcA sees the message, whose result must be returned because a
        // zero would stop the window from being created.
        if (style & (WS_VSCROLL | WS_HSCROLL))
            SetWindowLongA(combo, GWL_STYLE, style & ~static_cast<LONG>(WS_VSCROLL | WS_HSCROLL));
        return DefWindowProcA(combo, message, wParam, lParam);
    }
    ComboState* s = StateOf<ComboState>(combo);
    // Windows sends some messages before WM_NCCREATE, such as WM_GETMINMAXINFO, and FreeState
    // clears the pointer at the end; both find no state here.
    if (!s)
        return DefWindowProcA(combo, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        Create(combo, *s, *reinterpret_cast<const CREATESTRUCTA*>(lParam));
        return 0;
    case WM_DESTROY:
        // The popup is not a child, so it is destroyed here; the list of a CBS_SIMPLE box goes
        // with the other children. Clearing the handle afterwards makes later ToList calls answer
        // CB_ERR.
        if (s->list && IsDropDown(combo))
            DestroyWindow(s->list);
        s->list = nullptr;
        return 0;
    case WM_NCDESTROY:
        FreeState<ComboState>(combo);
        return DefWindowProcA(combo, message, wParam, lParam);
    case WM_WINDOWPOSCHANGING: {
        // A drop-down combo box's window is its field: a taller window
        // gives the extra height to the list, which drops below it.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // With a field of 24, a resize to 200 sets the list's height to 176 and leaves the window
        // at 24. A smaller height is also replaced by 24 but does not touch the list's. Under
        // SWP_NOSIZE the height means nothing and is ignored.
        if (pos && IsDropDown(combo) && !(pos->flags & SWP_NOSIZE) && pos->cy != s->fieldHeight) {
            if (pos->cy > s->fieldHeight)
                s->listHeight = pos->cy - s->fieldHeight;
            pos->cy = s->fieldHeight;
        }
        return DefWindowProcA(combo, message, wParam, lParam);
    }
    case WM_SIZE:
        Layout(combo, *s);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, since Paint fills what it draws on; erasing first would
        // only add flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(combo, &paint);
        if (dc) {
            Paint(combo, *s, dc);
            EndPaint(combo, &paint);
        }
        return 0;
    }
    case WM_SETFONT:
        SetFont(combo, *s, reinterpret_cast<HFONT>(wParam), lParam != 0);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE:
        if (s->edit)
            EnableWindow(s->edit, wParam != 0);
        if (s->list)
            EnableWindow(s->list, wParam != 0);
        InvalidateRect(combo, nullptr, TRUE);
        return 0;
    case WM_SETTEXT:
        // With an edit the text goes there and the selection stays. Without one the text must
        // match an item exactly, which then becomes current with no notification; otherwise the
        // result is CB_ERR.
        if (s->edit)
            return SetWindowTextA(s->edit, reinterpret_cast<LPCSTR>(lParam));
        {
            const LRESULT found = ToList(*s, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
            if (found < 0)
                return CB_ERR;
            ToList(*s, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
            ShowCurrent(combo, *s);
            return TRUE;
        }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (s->edit)
            return SendMessageA(s->edit, message, wParam, lParam);
        const int current = Current(*s);
        const std::string text = current >= 0 ? ItemText(*s, current) : std::string();
        if (message == WM_GETTEXTLENGTH)
            return static_cast<LRESULT>(text.size());
        // A size of 0 has to be turned away here, or the subtraction below would wrap round to a
        // huge count.
        if (!wParam || !lParam)
            return 0;
        // The size in wParam includes the terminating null: for "Green" and a size of 4, "Gre" and
        // a null are written and 3 is returned.
        const size_t count = std::min(text.size(), static_cast<size_t>(wParam) - 1);
        std::copy_n(text.data(), count, reinterpret_cast<char*>(lParam));
        reinterpret_cast<char*>(lParam)[count] = '\0';
        return static_cast<LRESULT>(count);
    }
    case WM_GETDLGCODE: {
        // Keeps a dialog from using the arrow keys to move between controls and letters as access
        // keys while this one has the focus.
        LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS;
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (s->dropped && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETFOCUS:
        if (s->edit) {
            // The focus given to the combo (Tab, an access key, a refused
            // value) goes to its edit with the text chosen whole, so that
            // typing replaces it.
            SetFocus(s->edit);
            SendMessageA(s->edit, EM_SETSEL, 0, -1);
            return 0;
        }
        if (!s->focus) {
            s->focus = true;
            Notify(combo, CBN_SETFOCUS);
        }
        InvalidateRect(combo, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS: {
        HWND to = reinterpret_cast<HWND>(wParam);
        // Passing the focus on to the edit also lands here, and it has not left the control then.
        if (s->edit && to == s->edit)
            return 0;
        CloseUp(combo, *s, false);
        if (s->focus) {
            s->focus = false;
            Notify(combo, CBN_KILLFOCUS);
        }
        InvalidateRect(combo, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const POINT screen = ToScreen(combo, lParam);
        if (s->dropped) {
            if (InWindow(s->list, screen)) {
                // Tried before the items, because the scroll bar lies within the list's window
                // rectangle too.
                if (TrackListBar(combo, *s, screen))
                    return 0;
                s->pointerInList = true;
                HoverList(*s, screen);
            } else {
                // A press outside the open list only closes it. Since the case returns next, a
                // press on the button closes the list without opening it again.
                CloseUp(combo, *s, false);
            }
            return 0;
        }
        if (GetFocus() != combo && GetFocus() != s->edit)
            SetFocus(combo);
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT button = ButtonRect(combo);
        // A field without an edit opens the list wherever it is pressed. With an edit only the
        // button does.
        if (Kind(combo) == CBS_DROPDOWNLIST || (Kind(combo) == CBS_DROPDOWN && PtInRect(&button, at)))
            Drop(combo, *s);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->dropped) {
            const POINT screen = ToScreen(combo, lParam);
            if (InWindow(s->list, screen)) {
                s->pointerInList = true;
                HoverList(*s, screen);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->dropped) {
            const POINT screen = ToScreen(combo, lParam);
            // The release that ends the opening click is over the field and leaves the list open.
            // A release counts as a choice only once the pointer has been seen in the list, and
            // HoverList first selects the item under it.
            if (InWindow(s->list, screen) && s->pointerInList) {
                HoverList(*s, screen);
                CloseUp(combo, *s, true);
            }
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture to another window cancels, for then clicks elsewhere would no longer
        // be seen. CloseUp's own release and the tracking of the scroll bar are kept out by the
        // two flags.
        if (s->dropped && !s->listBarTracked && reinterpret_cast<HWND>(lParam) != combo)
            CloseUp(combo, *s, false);
        return 0;
    case WM_MOUSEWHEEL:
        Wheel(combo, *s, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        if (Key(combo, *s, static_cast<UINT>(wParam), false))
            return 0;
        return DefWindowProcA(combo, message, wParam, lParam);
    case WM_SYSKEYDOWN:
        if ((wParam == VK_UP || wParam == VK_DOWN) && Key(combo, *s, static_cast<UINT>(wParam), true))
            return 0;
        return DefWindowProcA(combo, message, wParam, lParam);
    case WM_CHAR:
        // Leaves out control characters such as Enter, Tab and Esc. The unsigned cast keeps
        // characters above 0x7F from counting as negative.
        if (Kind(combo) == CBS_DROPDOWNLIST && static_cast<unsigned char>(wParam) >= 0x20) {
            const char text[2] = {static_cast<char>(wParam), 0};
            // The search begins after the current item and wraps round, so pressing the same
            // letter again steps through the items that start with it.
            const LRESULT found = ToList(*s, LB_FINDSTRING, static_cast<WPARAM>(Current(*s)), reinterpret_cast<LPARAM>(text));
            if (found >= 0) {
                if (s->dropped)
                    ToList(*s, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
                else
                    SelectNow(combo, *s, static_cast<int>(found));
            }
        }
        return 0;
    case WM_COMMAND: {
        const HWND from = reinterpret_cast<HWND>(lParam);
        const WORD code = HIWORD(wParam);
        if (from && from == s->edit) {
            if (s->settingEdit)
                return 0;
            if (code == EN_CHANGE)
                Notify(combo, CBN_EDITCHANGE);
            else if (code == EN_UPDATE)
                Notify(combo, CBN_EDITUPDATE);
        } else if (from && from == s->list && Kind(combo) == CBS_SIMPLE) {
            // The list has already moved its own selection, so the field only has to follow. The
            // popup's notifications are ignored, since the mouse and key code handles its choices.
            if (code == LBN_SELCHANGE) {
                ShowCurrent(combo, *s);
                Notify(combo, CBN_SELCHANGE);
            } else if (code == LBN_DBLCLK) {
                Notify(combo, CBN_DBLCLK);
            }
        }
        return 0;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM: {
        // The list's owner-draw messages speak for the combo box.
        HWND parent = NotifyTarget(combo);
        if (!parent)
            return 0;
        const UINT id = static_cast<UINT>(GetDlgCtrlID(combo));
        switch (message) {
        case WM_DRAWITEM: {
            // Works on a copy, so that the list's own structure keeps the list's identity while
            // the parent sees the combo box's.
            DRAWITEMSTRUCT item = *reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            item.CtlType = ODT_COMBOBOX;
            item.CtlID = id;
            item.hwndItem = combo;
            return SendMessageA(parent, message, id, reinterpret_cast<LPARAM>(&item));
        }
        case WM_MEASUREITEM: {
            // Changed in place, unlike the others, because the parent answers by writing the
            // item's size into this structure and the list reads it from there.
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            item->CtlType = ODT_COMBOBOX;
            item->CtlID = id;
            return SendMessageA(parent, message, id, lParam);
        }
        case WM_DELETEITEM: {
            DELETEITEMSTRUCT item = *reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
            item.CtlType = ODT_COMBOBOX;
            item.CtlID = id;
            item.hwndItem = combo;
            return SendMessageA(parent, message, id, reinterpret_cast<LPARAM>(&item));
        }
        default: {
            COMPAREITEMSTRUCT item = *reinterpret_cast<COMPAREITEMSTRUCT*>(lParam);
            item.CtlType = ODT_COMBOBOX;
            item.CtlID = id;
            item.hwndItem = combo;
            // The parent's return value is the sort order, so it has to get back to the list.
            return SendMessageA(parent, message, id, reinterpret_cast<LPARAM>(&item));
        }
        }
    }
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
        // The edit and the list ask the combo box for colours; passing the question up lets the
        // parent decide for them as it does for the field.
        if (HWND parent = NotifyTarget(combo))
            return SendMessageA(parent, message, wParam, lParam);
        return DefWindowProcA(combo, message, wParam, lParam);
    default:
        return ComboMessage(combo, *s, message, wParam, lParam);
    }
}

} // namespace win::controls
