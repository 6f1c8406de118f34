// The message box: a dialog made in memory, laid out around its text in
// the dialog font, with a stock icon and the buttons its type names.

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>

#include "Platform/Win/Controls/MessageBoxHook.h"
#include "Platform/Win/Controls/Private/ControlsInternal.h"
#include "Platform/Win/Controls/Private/DialogState.h"

namespace win::controls {

namespace {

// Shows a message box and returns the id of the button that ended it, or lets an installed hook
// answer instead. MessageBoxA packs the text and type into a Box on its stack and runs an empty
// dialog template modally with MessageBoxProc. At WM_INITDIALOG that procedure stores the Box
// pointer and has Layout create the controls and size the window. At WM_COMMAND it ends the dialog
// if the id belongs to the box's type. The kTypes table decides the buttons, their order and the
// accepted ids, so layout and answers cannot disagree.
constexpr int kIconControl = 20;
constexpr int kTextControl = 0xFFFF;

// The id is both the control's id and the answer MessageBoxA returns for it.
struct ButtonSpec {
    int id;
    const char* text;
};

// Only the first `count` buttons are in use; the rest have a null text and must not be created.
struct BoxType {
    int count;
    ButtonSpec buttons[3];
    // The answer of a box ended from outside (the program is asked to end):
    // the one that goes no further.
    int cancelAnswer;
};

// MB_OK .. MB_RETRYCANCEL, left to right.
constexpr BoxType kTypes[] = {
    {1, {{IDOK, "OK"}, {0, nullptr}, {0, nullptr}}, IDOK},
    {2, {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {0, nullptr}}, IDCANCEL},
    {3, {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}}, IDABORT},
    {3, {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}, IDCANCEL},
    {2, {{IDYES, "&Yes"}, {IDNO, "&No"}, {0, nullptr}}, IDNO},
    {2, {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}, {0, nullptr}}, IDCANCEL},
};

struct BoxIcon {
    UINT flag;
    LPCSTR icon;
};

const BoxIcon kIcons[] = {
    {MB_ICONHAND, IDI_HAND},
    {MB_ICONQUESTION, IDI_QUESTION},
    {MB_ICONEXCLAMATION, IDI_EXCLAMATION},
    {MB_ICONASTERISK, IDI_ASTERISK},
};

struct Box {
    std::string text;
    UINT type;
};

// The type's low bits index kTypes directly, so the table must stay in the order of the MB_
// values: MB_YESNO is 4 and picks the fifth row. A kind past the table's end gets the OK row.
const BoxType& TypeOf(UINT type)
{
    const UINT kind = type & MB_TYPEMASK;
    return kind < std::size(kTypes) ? kTypes[kind] : kTypes[0];
}

// Looks no further than `count`, so the id 0 of an unused slot never matches.
bool HasButton(UINT type, int id)
{
    const BoxType& t = TypeOf(type);
    for (int i = 0; i < t.count; ++i)
        if (t.buttons[i].id == id)
            return true;
    return false;
}

LPCSTR IconOf(UINT type)
{
    // The whole masked field is compared, not single bits: MB_ICONEXCLAMATION (0x30) contains the
    // bits of both MB_ICONHAND (0x10) and MB_ICONQUESTION (0x20).
    for (const BoxIcon& icon : kIcons)
        if ((type & MB_ICONMASK) == icon.flag)
            return icon.icon;
    return nullptr;
}

// Turns dialog units into pixels by the dialog's font. With an average character 6 pixels wide, a
// 50-unit button becomes 50 * 6 / 4 = 75 pixels.
RECT Units(HWND dialog, int x, int y, int cx, int cy)
{
    RECT r{x, y, x + cx, y + cy};
    MapDialogRect(dialog, &r);
    return r;
}

HWND Child(HWND dialog, const char* className, const char* text, DWORD style, int id, const RECT& r, HFONT font)
{
    HWND control = CreateWindowExA(WS_EX_NOPARENTNOTIFY, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, dialog,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (control)
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// Works from the inside out: the text is measured first, the client size follows from text, icon
// and buttons, and the window is sized and placed last.
void Layout(HWND dialog, const Box& box)
{
    auto font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    const RECT margin = Units(dialog, 0, 0, 7, 7);
    const RECT button = Units(dialog, 0, 0, 50, 14);
    const RECT gap = Units(dialog, 0, 0, 4, 4);
    const LONG m = margin.right;
    const LPCSTR iconName = IconOf(box.type);
    const LONG iconSide = iconName ? GetSystemMetrics(SM_CXICON) : 0;

    // Words wrap; a word longer than a line (a path, mostly) gives way in
    // its middle, its last part kept, rather than run past the edge.
    RECT text{0, 0, GetSystemMetrics(SM_CXSCREEN) * 3 / 5, 0};
    // A copy, because DT_MODIFYSTRING writes the shortened text back into the buffer it is given.
    std::string shown = box.text;
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    DrawTextA(dc, shown.data(), -1, &text,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    // The string still has its old length after the rewrite; cut it at the terminator DrawTextA
    // left.
    shown.resize(std::char_traits<char>::length(shown.c_str()));

    const BoxType& type = TypeOf(box.type);
    const LONG buttonWidth = button.right - button.left;
    const LONG buttonHeight = button.bottom - button.top;
    // Gaps lie only between buttons: three of 75 pixels with gaps of 6 take 3 * 75 + 2 * 6 = 237.
    const LONG buttonsWidth = type.count * buttonWidth + (type.count - 1) * gap.right;
    const LONG textLeft = m + (iconName ? iconSide + m : 0);
    const LONG contentHeight = std::max<LONG>(text.bottom, iconSide);
    const LONG clientWidth = std::max<LONG>(textLeft + text.right + m, buttonsWidth + 2 * m);
    // Three margins: above the content, between content and buttons, and below the buttons.
    const LONG clientHeight = m + contentHeight + m + buttonHeight + m;

    if (iconName) {
        HWND icon = Child(dialog, "Static", "", SS_ICON, kIconControl, RECT{m, m, m + iconSide, m + iconSide}, font);
        SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, iconName)), 0);
    }
    // A text lower than the icon is centred beside it: 13 pixels next to 32 start 9 further down.
    // A taller text starts at the margin.
    const LONG textTop = m + (contentHeight - text.bottom) / 2;
    Child(dialog, "Static", shown.c_str(), SS_LEFT | SS_NOPREFIX, kTextControl,
          RECT{textLeft, textTop, textLeft + text.right, textTop + text.bottom}, font);

    // MB_DEFBUTTON2 is 0x100, so the shift gives index 1. An index beyond the box's buttons falls
    // back to the first.
    int defaultIndex = static_cast<int>((box.type & MB_DEFMASK) >> 8);
    if (defaultIndex >= type.count)
        defaultIndex = 0;
    LONG x = (clientWidth - buttonsWidth) / 2;
    const LONG y = clientHeight - m - buttonHeight;
    HWND defaultButton = nullptr;
    for (int i = 0; i < type.count; ++i) {
        // Only the first button starts a group, which makes the row one group for the arrow keys.
        const DWORD style = (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (i == 0 ? WS_GROUP : 0);
        HWND b = Child(dialog, "Button", type.buttons[i].text, style, type.buttons[i].id,
                       RECT{x, y, x + buttonWidth, y + buttonHeight}, font);
        if (i == defaultIndex)
            defaultButton = b;
        x += buttonWidth + gap.right;
    }

    // Grows the client size by the caption and borders that the dialog's own styles call for.
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(dialog, GWL_EXSTYLE)));
    const LONG width = frame.right - frame.left;
    const LONG height = frame.bottom - frame.top;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (HWND owner = GetWindow(dialog, GW_OWNER); owner && IsWindowVisible(owner))
        GetWindowRect(owner, &area);
    // Centred over the owner, then kept on screen. A box 600 wide over an owner spanning 0 to 400
    // would start at -100 and is moved to 0; one wider than the screen also starts at 0.
    LONG left = std::clamp<LONG>(area.left + (area.right - area.left - width) / 2, 0,
                                 std::max<LONG>(0, GetSystemMetrics(SM_CXSCREEN) - width));
    LONG top = std::clamp<LONG>(area.top + (area.bottom - area.top - height) / 2, 0,
                                std::max<LONG>(0, GetSystemMetrics(SM_CYSCREEN) - height));
    SetWindowPos(dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

    // Enter follows the default id and the focus follows savedFocus, so both must name the same
    // button.
    SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(type.buttons[defaultIndex].id), 0);
    if (DialogState* state = DialogStateOf(dialog))
        state->savedFocus = defaultButton;
}

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        Layout(dialog, *reinterpret_cast<const Box*>(lParam));
        // FALSE keeps the dialog manager from focusing a control of its own choice; Layout has
        // already recorded the default button.
        return FALSE;
    case WM_COMMAND: {
        const auto* box = reinterpret_cast<const Box*>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (!box)
            return FALSE;
        const int id = LOWORD(wParam);
        // Esc and the close box send IDCANCEL even where there is no such button. A Yes/No box
        // swallows it and stays open until one of its buttons is chosen.
        if (id == IDCANCEL && !HasButton(box->type, IDCANCEL)) {
            // Esc and the close box answer OK when it is the only button.
            if ((box->type & MB_TYPEMASK) == MB_OK)
                EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (HasButton(box->type, id))
            EndDialog(dialog, id);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace

} // namespace win::controls

using namespace win;
using namespace win::controls;

namespace {
// Guards g_messageBoxHook, and is held only to swap or copy it.
std::mutex g_messageBoxHookLock;
win::MessageBoxHook g_messageBoxHook;
} // namespace

win::MessageBoxHook win::SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> guard(g_messageBoxHookLock);
    return std::exchange(g_messageBoxHook, std::move(hook));
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // The hook is called on a copy, after the lock is released, so it may itself call MessageBoxA
    // or SetMessageBoxHook without deadlocking.
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> guard(g_messageBoxHookLock);
        hook = g_messageBoxHook;
    }
    if (hook)
        return hook(owner, text ? text : "", caption, type);
    Box box{text ? text : "", type};
    const DWORD exStyle = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
    // Position and size are zero here because Layout sets them once the text has been measured.
    DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 0,
                                  caption ? caption : "Error", exStyle);
    builder.Font(8, "MS Shell Dlg");
    MessageBeep(type & MB_ICONMASK);
    INT_PTR answer = DialogBoxFromBytes(nullptr, builder.Data(), builder.Size(), owner, MessageBoxProc,
                                        reinterpret_cast<LPARAM>(&box), TypeOf(type).cancelAnswer);
    // A negative result means the dialog failed; it becomes 0, which is no button's id.
    return answer < 0 ? 0 : static_cast<int>(answer);
}
