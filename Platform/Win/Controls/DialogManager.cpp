// The dialog manager: keyboard navigation between a dialog's controls, the
// default push button, the dialog procedure's defaults, and the calls on
// dialog items.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Platform/Win/Controls/Private/ControlsInternal.h"
#include "Platform/Win/Controls/Private/DialogState.h"

namespace win::controls {

namespace {

// Moves the keyboard focus through a dialog, keeps its default button up to date and supplies the
// answers a dialog procedure leaves open. IsDialogMessageA takes messages from a loop and turns
// Tab, arrows, Enter, Escape and mnemonics into focus changes or WM_COMMAND; DefDlgProcA passes
// unhandled messages to DefaultDialogProc. Both work on a flat list of controls, rebuilt for each
// search, and on the DialogState attached to the window, which holds the remembered focus, the
// default id and the font. Focus changes should go through SetDialogFocus, which updates the
// remembered control and the button's look together.
constexpr LRESULT kPushButton = DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON;

LRESULT DialogCode(HWND control, const MSG* msg = nullptr)
{
    // Controls are sorted by what they answer, not by class name, so custom controls take part as
    // well. Passing the message lets a control decide for that one key.
    return SendMessageA(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// By the control's own style: a dialog that is still hidden has usable controls.
bool Usable(HWND window)
{
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The dialog's controls in tab order; the controls of child dialogs
// (WS_EX_CONTROLPARENT) stand in their parent's place.
void Collect(HWND parent, std::vector<HWND>& out)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // A hidden or disabled child dialog is listed as a single entry. The searches then skip it
        // as unusable, and its controls cannot be reached.
        if ((GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && Usable(child))
            Collect(child, out);
        else
            out.push_back(child);
    }
}

std::vector<HWND> Controls(HWND dialog)
{
    std::vector<HWND> list;
    Collect(dialog, list);
    return list;
}

// Where `control` (or the list entry that holds it, such as the combo box
// of its edit) stands in the list; -1 when nowhere.
int IndexOf(const std::vector<HWND>& list, HWND control)
{
    for (HWND w = control; w; w = GetParent(w)) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == w)
                return static_cast<int>(i);
        // For a window that is not a child GetParent gives the owner, and climbing further would
        // leave the dialog.
        if (!(GetWindowLongA(w, GWL_STYLE) & WS_CHILD))
            break;
    }
    return -1;
}

bool TabStop(HWND window) { return Usable(window) && (GetWindowLongA(window, GWL_STYLE) & WS_TABSTOP); }

bool Radio(HWND window) { return (DialogCode(window) & DLGC_RADIOBUTTON) != 0; }

// A group of radio buttons is one stop of the tab order, as the desktop's
// dialogs have it: Tab reaches the group at its checked button (the first
// usable one when none is checked) and the arrows move inside it. The
// group is a stop when any of its buttons is.
bool TabStopAt(const std::vector<HWND>& list, size_t at)
{
    HWND window = list[at];
    if (!Usable(window) || !Radio(window))
        return TabStop(window);
    // The group runs from the nearest entry with WS_GROUP at or before this one up to the next
    // such entry. For radio buttons A (WS_GROUP), B (checked) and C followed by OK (WS_GROUP),
    // asking about C scans entries 0 to 2, and only B counts as the stop.
    size_t first = at;
    while (first > 0 && !(GetWindowLongA(list[first], GWL_STYLE) & WS_GROUP))
        --first;
    size_t end = at + 1;
    while (end < list.size() && !(GetWindowLongA(list[end], GWL_STYLE) & WS_GROUP))
        ++end;
    HWND firstRadio = nullptr;
    HWND checked = nullptr;
    bool stop = false;
    for (size_t i = first; i < end; ++i) {
        HWND member = list[i];
        if (!Usable(member) || !Radio(member))
            continue;
        stop = stop || TabStop(member);
        if (!firstRadio)
            firstRadio = member;
        if (!checked && SendMessageA(member, BM_GETCHECK, 0, 0) == BST_CHECKED)
            checked = member;
    }
    return stop && window == (checked ? checked : firstRadio);
}

void SaveFocus(HWND dialog)
{
    DialogState* state = DialogStateOf(dialog);
    HWND focus = GetFocus();
    // A focus outside the dialog must not replace the remembered control.
    if (state && focus && IsChild(dialog, focus))
        state->savedFocus = focus;
}

void RestoreFocus(HWND dialog)
{
    DialogState* state = DialogStateOf(dialog);
    HWND saved = state ? state->savedFocus : nullptr;
    // The remembered control may have been destroyed, hidden or disabled since. Plain SetFocus is
    // used because SetDialogFocus would select the whole text of an edit and lose the user's
    // selection.
    if (saved && IsWindow(saved) && IsChild(dialog, saved) && Usable(saved)) {
        SetFocus(saved);
        UpdateDefaultButton(dialog, saved);
        return;
    }
    if (HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE))
        SetDialogFocus(dialog, first);
}

// Enter: the focused push button, else the default button, else IDOK.
// A default id that names a button the dialog manager cannot make the
// default (an owner-drawn one) gives IDOK.
void PressEnter(HWND dialog)
{
    HWND focus = GetFocus();
    // A focused push button takes Enter even when it is not the default. If it is disabled the key
    // does nothing, and the default button is not tried.
    if (focus && IsChild(dialog, focus) && (DialogCode(focus) & kPushButton)) {
        if (IsWindowEnabled(focus))
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(focus)), BN_CLICKED),
                         reinterpret_cast<LPARAM>(focus));
        return;
    }
    int id = IDOK;
    // Asked by message and not read from the state, so a dialog procedure can give its own answer.
    LRESULT defined = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(static_cast<DWORD>(defined)) == DC_HASDEFID) {
        HWND button = GetDlgItem(dialog, LOWORD(static_cast<DWORD>(defined)));
        if (!button || (DialogCode(button) & kPushButton))
            id = LOWORD(static_cast<DWORD>(defined));
    }
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    // Sent even if no control has this id, so a dialog without an OK button still receives IDOK,
    // with a null handle.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void PressEscape(HWND dialog)
{
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    // A disabled Cancel button turns Escape off; a missing one does not.
    if (cancel && !IsWindowEnabled(cancel))
        return;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
}

bool IsStaticWithoutPrefix(HWND control)
{
    // A longer class name is cut to 15 characters, which cannot make it equal to "Static".
    char name[16] = {};
    GetClassNameA(control, name, sizeof name);
    return std::string(name) == "Static" && (GetWindowLongA(control, GWL_STYLE) & SS_NOPREFIX);
}

// Alt+letter (or the letter alone where the focus takes no characters):
// the control whose text underlines it, searched from after the focus.
bool Mnemonic(HWND dialog, HWND from, char character)
{
    // Lower-cased just as win::Mnemonic does with the letter it finds; the two must fold alike to
    // match.
    const char wanted = static_cast<char>(character >= 'A' && character <= 'Z' ? character + 32 : character);
    std::vector<HWND> list = Controls(dialog);
    const int n = static_cast<int>(list.size());
    const int start = IndexOf(list, from);
    for (int step = 1; step <= n; ++step) {
        // With four controls and the focus at 2 the order is 3, 0, 1, 2, so the focused control
        // comes last and repeated presses cycle through equal letters. A start of -1 begins at 0,
        // which is why n is added.
        HWND control = list[static_cast<size_t>((start + step + n) % n)];
        if (!Usable(control) || IsStaticWithoutPrefix(control) || win::Mnemonic(WindowText(control)) != wanted)
            continue;
        const LRESULT code = DialogCode(control);
        if (code & DLGC_STATIC) {
            // A label gives the focus to the control after it.
            const int at = IndexOf(list, control);
            // Unusable controls and further labels are passed over, wrapping round the end. If
            // nothing can take the focus the key still counts as used.
            for (int next = 1; next < n; ++next) {
                HWND candidate = list[static_cast<size_t>((at + next) % n)];
                if (Usable(candidate) && !(DialogCode(candidate) & DLGC_STATIC)) {
                    SetDialogFocus(dialog, candidate);
                    return true;
                }
            }
            return true;
        }
        if (code & DLGC_BUTTON) {
            // A push button is clicked without taking the focus, while check boxes and radio
            // buttons are focused first.
            if (!(code & kPushButton))
                SetDialogFocus(dialog, control);
            SendMessageA(control, BM_CLICK, 0, 0);
            return true;
        }
        SetDialogFocus(dialog, control);
        return true;
    }
    return false;
}

// The dialog whose tab order Tab walks: a child dialog that stands among
// its parent dialog's controls (WS_EX_CONTROLPARENT) walks its parent's,
// so that Tab from its last control goes on to the parent's next one.
HWND TabOrderOwner(HWND dialog)
{
    HWND owner = dialog;
    while ((GetWindowLongA(owner, GWL_STYLE) & WS_CHILD) &&
           (GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)) {
        // The climb ends at a parent that is no dialog of this manager, since such a window has no
        // tab order to walk here.
        HWND parent = GetParent(owner);
        if (!parent || !IsDialog(parent))
            break;
        owner = parent;
    }
    return owner;
}

void Arrow(HWND dialog, bool previous)
{
    HWND focus = GetFocus();
    HWND next = GetNextDlgGroupItem(dialog, focus, previous);
    if (!next || next == focus)
        return;
    SetDialogFocus(dialog, next);
    // The click makes the selection in a radio group follow the focus.
    if (DialogCode(next) & DLGC_RADIOBUTTON)
        SendMessageA(next, BM_CLICK, 0, 0);
}

} // namespace

void SetDialogFocus(HWND dialog, HWND control)
{
    if (!control)
        return;
    const LRESULT code = DialogCode(control);
    // Kept for the dialog's activation too: a dialog not yet active (one
    // that chooses its focus while it initialises) takes it when it is.
    if (DialogState* state = DialogStateOf(dialog); state && IsChild(dialog, control))
        state->savedFocus = control;
    SetFocus(control);
    // Selects the whole text, so typing replaces it when the user tabs into an edit.
    if (code & DLGC_HASSETSEL)
        SendMessageA(control, EM_SETSEL, 0, -1);
    // Comes after the focus change because a newly focused push button takes over the default
    // look.
    UpdateDefaultButton(dialog, control);
}

void UpdateDefaultButton(HWND dialog, HWND focus)
{
    DialogState* state = DialogStateOf(dialog);
    if (!state)
        return;
    // A focused push button borrows the default look; otherwise the button named by defaultId has
    // it. The id itself does not change, so the look returns when the focus moves on to, say, an
    // edit.
    HWND looks = nullptr;
    if (focus && IsChild(dialog, focus) && (DialogCode(focus) & kPushButton))
        looks = focus;
    else if (state->defaultId)
        looks = GetDlgItem(dialog, static_cast<int>(state->defaultId));
    // The look is taken from the others before it is given, so two buttons do not show it
    // together.
    for (HWND control : Controls(dialog)) {
        if (control != looks && (DialogCode(control) & DLGC_DEFPUSHBUTTON))
            SendMessageA(control, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    // DLGC_UNDEFPUSHBUTTON is answered by a push button without the look, so one that already has
    // it is not restyled and redrawn.
    if (looks && (DialogCode(looks) & DLGC_UNDEFPUSHBUTTON))
        SendMessageA(looks, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

LRESULT DefaultDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // May be null: messages arrive during window creation, before the state is attached.
    DialogState* state = DialogStateOf(dialog);
    switch (message) {
    case WM_ERASEBKGND: {
        // The dialog sends this to itself so that its own procedure can choose the background. If
        // it declines, the default case below supplies the system brush.
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessageA(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
        FillWith(reinterpret_cast<HDC>(wParam), ClientRect(dialog), brush);
        return 1;
    }
    case WM_SHOWWINDOW:
        // Remembered while the dialog is being hidden, before the focus moves elsewhere.
        if (!wParam)
            SaveFocus(dialog);
        return DefWindowProcA(dialog, message, wParam, lParam);
    case WM_ACTIVATE:
        // The high word tells whether the window is minimised, so only the low word is compared.
        // DefWindowProcA is not called, as it would put the focus on the dialog window itself.
        if (LOWORD(wParam) != WA_INACTIVE)
            RestoreFocus(dialog);
        else
            SaveFocus(dialog);
        return 0;
    case WM_SETFOCUS:
        // The dialog window does not keep the focus; it passes it on to a control.
        RestoreFocus(dialog);
        return 0;
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        // Closing only posts a Cancel command, and the dialog procedure decides whether the dialog
        // ends. A disabled Cancel button blocks closing.
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_NCDESTROY:
        if (state) {
            // The property goes first, so that DialogStateOf cannot return the deleted state to a
            // later caller.
            RemovePropA(dialog, kDialogStateProperty);
            if (state->ownsFont)
                DeleteObject(state->font);
            delete state;
        }
        return DefWindowProcA(dialog, message, wParam, lParam);
    case DM_GETDEFID:
        // An id of 0 stands for no default, and PressEnter then falls back to IDOK.
        if (!state || !state->defaultId)
            return 0;
        return MAKELONG(static_cast<WORD>(state->defaultId), DC_HASDEFID);
    case DM_SETDEFID: {
        if (!state)
            return FALSE;
        state->defaultId = static_cast<UINT>(wParam);
        HWND focus = GetFocus();
        UpdateDefaultButton(dialog, focus && IsChild(dialog, focus) ? focus : nullptr);
        return TRUE;
    }
    case DM_REPOSITION: {
        // A top-level dialog that reaches past the work area is moved back
        // onto it, its top-left corner kept on it when it is larger.
        if (GetWindowLongA(dialog, GWL_STYLE) & WS_CHILD)
            return 0;
        RECT work{};
        if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
            work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        RECT self{};
        GetWindowRect(dialog, &self);
        // With a work area from 0 to 800, a dialog 200 wide at 700 moves to 600. One 1000 wide
        // gives min(left, -200), which the outer max raises to 0.
        LONG x = std::max<LONG>(work.left, std::min<LONG>(self.left, work.right - (self.right - self.left)));
        LONG y = std::max<LONG>(work.top, std::min<LONG>(self.top, work.bottom - (self.bottom - self.top)));
        if (x != self.left || y != self.top)
            SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_NEXTDLGCTL: {
        // A nonzero low word in lParam makes wParam the control to focus; otherwise wParam is a
        // direction, nonzero meaning backwards.
        HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                     : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        SetDialogFocus(dialog, target);
        return 0;
    }
    case WM_GETFONT:
        return state ? reinterpret_cast<LRESULT>(state->font) : 0;
    case WM_SETFONT:
        // Being sent the font it already has must not cost the dialog its ownership. A different
        // font stays the sender's to delete, and the base units are measured again so that
        // MapDialogRect follows it.
        if (state && reinterpret_cast<HFONT>(wParam) != state->font) {
            if (state->ownsFont)
                DeleteObject(state->font);
            state->font = reinterpret_cast<HFONT>(wParam);
            state->ownsFont = false;
            state->base = BaseUnitsOf(state->font);
        }
        return 0;
    // Tells the list box that the key was not handled and its default action should follow.
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        return -1;
    case WM_COMPAREITEM:
    case WM_QUERYDRAGICON:
        return 0;
    default:
        return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

} // namespace win::controls

using namespace win;
using namespace win::controls;

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> list = Controls(dialog);
    const int n = static_cast<int>(list.size());
    if (n == 0)
        return nullptr;
    const int start = control ? IndexOf(list, control) : -1;
    for (int step = 1; step <= n; ++step) {
        int at = 0;
        // With no starting point the search runs from one end: for five entries 0 to 4, or 4 to 0
        // backwards. From entry 1 backwards it goes 0, 4, 3, 2 and last 1 itself, so a sole tab
        // stop finds itself again.
        if (start < 0)
            at = previous ? n - step : step - 1;
        else
            at = previous ? (start - step + n) % n : (start + step) % n;
        if (TabStopAt(list, static_cast<size_t>(at)))
            return list[static_cast<size_t>(at)];
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> list = Controls(dialog);
    const int n = static_cast<int>(list.size());
    int at = control ? IndexOf(list, control) : -1;
    if (n == 0)
        return nullptr;
    // A control that is not in the list, or null, counts as the first entry.
    if (at < 0)
        at = 0;
    int first = at;
    while (first > 0 && !(GetWindowLongA(list[static_cast<size_t>(first)], GWL_STYLE) & WS_GROUP))
        --first;
    int end = at + 1;
    while (end < n && !(GetWindowLongA(list[static_cast<size_t>(end)], GWL_STYLE) & WS_GROUP))
        ++end;
    const int size = end - first;
    for (int step = 1; step < size; ++step) {
        // Offsets wrap inside the group. For a group at 2 to 5 and a control at 4, going forward
        // tries 5, 2, 3 and going back tries 3, 2, 5. Adding size keeps the left side of the
        // remainder positive.
        const int offset = previous ? (at - first - step + size) % size : (at - first + step) % size;
        HWND candidate = list[static_cast<size_t>(first + offset)];
        if (Usable(candidate) && !(DialogCode(candidate) & DLGC_STATIC))
            return candidate;
    }
    // No other member can take the focus. Arrow sees its own control come back and does nothing.
    return control ? control : list[static_cast<size_t>(first)];
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg)
{
    // FALSE means the message is not this dialog's and the caller must dispatch it. After this
    // point the message is always used up or dispatched here, so the caller must not dispatch it
    // again.
    if (!dialog || !msg || !msg->hwnd || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE;
    switch (msg->message) {
    case WM_KEYDOWN: {
        const LRESULT code = DialogCode(msg->hwnd, msg);
        // The control claims this very key, so it is translated and dispatched like an ordinary
        // message. An edit that wants Enter for itself has to claim it this way, as there is no
        // separate test for Enter below.
        if (code & DLGC_WANTMESSAGE)
            break;
        switch (msg->wParam) {
        case VK_TAB: {
            if (code & DLGC_WANTTAB)
                break;
            // The walk and the focus change both use the outermost dialog of the tab order, so the
            // remembered focus and default button are updated there.
            HWND owner = TabOrderOwner(dialog);
            if (HWND next = GetNextDlgTabItem(owner, GetFocus(), GetKeyState(VK_SHIFT) < 0))
                SetDialogFocus(owner, next);
            return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (code & DLGC_WANTARROWS)
                break;
            Arrow(dialog, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            return TRUE;
        case VK_RETURN:
            PressEnter(dialog);
            return TRUE;
        case VK_ESCAPE:
            PressEscape(dialog);
            return TRUE;
        default:
            break;
        }
        break;
    }
    case WM_CHAR: {
        const LRESULT code = DialogCode(msg->hwnd, msg);
        // A bare letter works as a mnemonic only where the focused control does not want
        // characters. Space and control characters are left to the control, since space presses a
        // button.
        if (!(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) && msg->wParam > 0x20 &&
            Mnemonic(dialog, msg->hwnd, static_cast<char>(msg->wParam)))
            return TRUE;
        break;
    }
    case WM_SYSCHAR:
        // With Alt held the letter is a mnemonic even while an edit has the focus, so the control
        // is not asked.
        if (Mnemonic(dialog, msg->hwnd, static_cast<char>(msg->wParam)))
            return TRUE;
        break;
    default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextA(control, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size)
{
    // Emptied first, so that a missing control leaves an empty string and not old buffer contents.
    if (text && size > 0)
        text[0] = '\0';
    HWND control = GetDlgItem(dialog, id);
    return control ? static_cast<UINT>(GetWindowTextA(control, text, size)) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // The longest text, -2147483648, takes 11 characters and a terminator.
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemTextA(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    // Cleared at the start so that each failing return below reports failure; it tells a real 0
    // from text that is no number.
    if (translated)
        *translated = FALSE;
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return 0;
    std::string text = WindowText(control);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    // One sign is accepted, and only for a signed read. Otherwise a minus stays in place, no
    // digits are found and the read fails.
    if (isSigned && i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const size_t digits = i;
    unsigned long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[i++] - '0');
        // Tested after each digit, so the value never comes near the limit of 64 bits however long
        // the text is.
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // There must be at least one digit and nothing but blanks after the number: " 12 " gives 12,
    // while "12a" and an empty text fail.
    if (i == digits || i != text.size())
        return 0;
    if (isSigned) {
        // The limits are 2147483647 and -2147483648, so the negative side reaches one further.
        if ((!negative && value > 0x7FFFFFFFull) || (negative && value > 0x80000000ull))
            return 0;
        if (translated)
            *translated = TRUE;
        // Negated in 64 bits because 2147483648 does not fit an int before the sign is applied.
        const long long signedValue = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
        return static_cast<UINT>(static_cast<int>(signedValue));
    }
    if (translated)
        *translated = TRUE;
    return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return FALSE;
    SendMessageA(control, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    // A missing control reads as 0, the same as an unchecked button.
    return control ? static_cast<UINT>(SendMessageA(control, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check)
{
    BOOL found = FALSE;
    for (int id = first; id <= last; ++id) {
        HWND control = GetDlgItem(dialog, id);
        if (!control)
            continue;
        // Each existing button in the range is set or cleared, so with ids 10 to 12 and check 11,
        // 10 and 12 are cleared. If check lies outside the range, all are cleared and the answer
        // is FALSE.
        SendMessageA(control, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
        found = found || id == check;
    }
    return found;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(dialog, id);
    // A result of 0 can be the control's own answer or mean that there is no such control.
    return control ? SendMessageA(control, message, wParam, lParam) : 0;
}
