// Dialog boxes: creation from a template, DefDlgProc, modal dialogs on the
// modal loop, EndDialog, dialog units.

#include <algorithm>
#include <vector>

#include "Platform/Win/Controls/Private/ControlsInternal.h"
#include "Platform/Win/Controls/Private/DialogState.h"
#include "Platform/Win/Kernel/Resources.h"
#include "Platform/Win/User/ModalLoop.h"

namespace win::controls {

namespace {

// A template given only by its address is read no further than this when no
// resource module holds it.
constexpr size_t kUnboundedTemplateLimit = 64 * 1024;
// The point size templates give to ask for the system's dialog font.
constexpr WORD kSystemFontSize = 0x7FFF;

// Messages whose answer is the dialog procedure's return value itself.
bool AnswersDirectly(UINT message)
{
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    // Direct because Create reads the procedure's own TRUE or FALSE to decide who sets the first
    // focus.
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

// Returns the template's font, or the shared default when the template asks for none or creation
// fails. Only a font created here sets owned, which tells the holder of the state to delete it.
HFONT FontFor(const DialogDescription& d, bool* owned)
{
    *owned = false;
    if (!(d.style & DS_SETFONT) || d.pointSize == kSystemFontSize)
        return DefaultControlFont();
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LOGFONTA face{};
    // Points become pixels at 72 points to the inch: 8 points at 96 dpi is 10.67, rounded to 11.
    // The minus sign asks for character height rather than cell height.
    face.lfHeight = -MulDiv(d.pointSize, dpi > 0 ? dpi : 96, 72);
    face.lfWeight = d.weight ? d.weight : FW_NORMAL;
    face.lfItalic = d.italic;
    face.lfCharSet = d.charset;
    lstrcpynA(face.lfFaceName, d.face.c_str(), LF_FACESIZE);
    HFONT font = CreateFontIndirectA(&face);
    if (!font)
        return DefaultControlFont();
    *owned = true;
    return font;
}

// The result may point into storage, so the caller's string must outlive every use of the name and
// stay unchanged meanwhile.
const char* ClassNameOf(const TemplateName& name, std::string* storage)
{
    if (name.isOrdinal) {
        const char* standard = StandardClassName(name.ordinal);
        // An ordinal with no standard class turns into text such as "#200", so that the failure,
        // if there is one, comes from the class lookup or window creation.
        if (!standard) {
            *storage = "#" + std::to_string(name.ordinal);
            return storage->c_str();
        }
        return standard;
    }
    *storage = name.text;
    return storage->c_str();
}

// Controls with a border get the sunken 3-D edge of dialogs.
DWORD EdgeStyle(const char* className, DWORD* style)
{
    const std::string name = className;
    const bool sunken = name == "Edit" || name == "ListBox" || name == "edit" || name == "listbox";
    if (sunken && (*style & WS_BORDER)) {
        *style &= ~WS_BORDER;
        return WS_EX_CLIENTEDGE;
    }
    return 0;
}

RECT DialogUnitsToPixels(SIZE base, short x, short y, short cx, short cy)
{
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height. Both edges are converted and not the size, so items that touch in the template still
    // touch in pixels. With a base of 6 by 13, y 7 and cy 14 give a top of 11 and a bottom of 34.
    return RECT{MulDiv(x, base.cx, 4), MulDiv(y, base.cy, 8), MulDiv(x + cx, base.cx, 4), MulDiv(y + cy, base.cy, 8)};
}

void SetState(HWND dialog, DialogState* state) { SetPropA(dialog, kDialogStateProperty, state); }

void CentreIn(HWND dialog, const RECT& area)
{
    RECT r{};
    GetWindowRect(dialog, &r);
    const LONG width = r.right - r.left;
    const LONG height = r.bottom - r.top;
    LONG x = area.left + (area.right - area.left - width) / 2;
    LONG y = area.top + (area.bottom - area.top - height) / 2;
    // The outer max decides when the dialog is larger than the screen: the upper limit is then
    // negative and the left edge, like the top below, is held at 0.
    x = std::max<LONG>(0, std::min<LONG>(x, GetSystemMetrics(SM_CXSCREEN) - width));
    y = std::max<LONG>(0, std::min<LONG>(y, GetSystemMetrics(SM_CYSCREEN) - height));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The default button of a new dialog: its first BS_DEFPUSHBUTTON.
UINT FirstDefaultButton(HWND dialog)
{
    // Walks direct children only, so a default button inside a nested child dialog is not picked.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            return static_cast<UINT>(GetDlgCtrlID(child));
    return 0;
}

// Builds the window, then its controls, then sends WM_INITDIALOG, and returns null if a step fails
// or the dialog is destroyed on the way. A modal dialog comes back still hidden for RunModal to
// show. The state belongs to this function until the window exists and to the window from then on.
HWND Create(HINSTANCE instance, const DialogDescription& d, HWND parent, DLGPROC proc, LPARAM param, bool modal)
{
    EnsureRegistered();
    std::string classStorage;
    const char* className = d.className.Empty() ? kDialogClass : ClassNameOf(d.className, &classStorage);
    WNDCLASSA info{};
    // A class without the dialog's extra bytes is no dialog class (a
    // control's, say): its procedure would never free the dialog's state.
    if (!GetClassInfoA(instance, className, &info) || info.cbWndExtra < DLGWINDOWEXTRA) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    auto state = std::make_unique<DialogState>();
    state->instance = instance;
    state->modal = modal;
    // The font comes first because the base units are measured with it, and the window's size in
    // pixels depends on those units.
    state->font = FontFor(d, &state->ownsFont);
    state->base = BaseUnitsOf(state->font);

    // Kept hidden while it is built, so that neither half-made controls nor changes made during
    // WM_INITDIALOG are seen. The template's own flag is read again at the end.
    DWORD style = d.style & ~WS_VISIBLE;
    DWORD exStyle = d.exStyle;
    if (style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    if (style & DS_CONTROL) {
        style &= ~(WS_CAPTION | WS_SYSMENU);
        exStyle |= WS_EX_CONTROLPARENT;
    }
    HMENU menu = nullptr;
    // A child window has no menu bar; CreateWindowExA reads the menu argument of a child as its
    // id.
    if (!d.menu.Empty() && !(style & WS_CHILD)) {
        menu = d.menu.isOrdinal ? LoadMenuA(instance, MAKEINTRESOURCEA(d.menu.ordinal))
                                : LoadMenuA(instance, d.menu.text.c_str());
    }
    RECT r = DialogUnitsToPixels(state->base, d.x, d.y, d.cx, d.cy);
    RECT frame{0, 0, r.right - r.left, r.bottom - r.top};
    // The template gives the client area. AdjustWindowRectEx grows the rectangle outwards, so its
    // left and top are zero or negative, and adding them to the position below keeps the client
    // area where the template put it: a left of -3 moves a window at 100 to 97.
    AdjustWindowRectEx(&frame, style, menu != nullptr, exStyle);
    POINT at{r.left, r.top};
    // A top-level dialog is placed relative to its parent's client area unless DS_ABSALIGN asks
    // for screen coordinates. A child's position is relative to its parent already.
    if (!(style & WS_CHILD) && parent && !(style & DS_ABSALIGN))
        ClientToScreen(parent, &at);
    at.x += frame.left;
    at.y += frame.top;

    LONG width = frame.right - frame.left;
    LONG height = frame.bottom - frame.top;
    if (!(style & WS_CHILD)) {
        // A top-level window holds its own pixels: a damaged template's size
        // would cost a gigabyte and seconds of painting. No dialog needs
        // more than the largest window the screen takes.
        width = std::min<LONG>(width, GetSystemMetrics(SM_CXMAXTRACK));
        height = std::min<LONG>(height, GetSystemMetrics(SM_CYMAXTRACK));
    }
    HWND dialog = CreateWindowExA(exStyle, className, d.title.c_str(), style, at.x, at.y, width, height, parent, menu,
                                  instance, nullptr);
    // With no window there will be no WM_NCDESTROY to clean up, so the menu and an owned font are
    // freed here; the unique_ptr frees the state.
    if (!dialog) {
        if (menu)
            DestroyMenu(menu);
        if (state->ownsFont)
            DeleteObject(state->font);
        return nullptr;
    }
    // From here the window owns the state through its property, and DefaultDialogProc deletes it
    // on WM_NCDESTROY. The dialog procedure is installed only now, so it does not see the messages
    // sent during window creation.
    DialogState* kept = state.release();
    SetState(dialog, kept);
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (d.style & DS_CENTER) {
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        CentreIn(dialog, work);
    }
    // The handle is the one already in the state, so the default WM_SETFONT handling leaves its
    // ownership alone. The dialog procedure can see this message before any control exists.
    if (d.style & DS_SETFONT)
        SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(kept->font), FALSE);

    for (const DialogItem& item : d.items) {
        std::string itemClassStorage;
        const char* itemClass = ClassNameOf(item.className, &itemClassStorage);
        DWORD itemStyle = item.style | WS_CHILD;
        // EdgeStyle also clears WS_BORDER in itemStyle, so it must run before itemStyle is passed
        // on; otherwise the control would have both edges.
        DWORD itemExStyle = item.exStyle | WS_EX_NOPARENTNOTIFY | EdgeStyle(itemClass, &itemStyle);
        RECT place = DialogUnitsToPixels(kept->base, item.x, item.y, item.cx, item.cy);
        LPCSTR text = item.text.isOrdinal ? MAKEINTRESOURCEA(item.text.ordinal) : item.text.text.c_str();
        void* creation = item.creationData.empty() ? nullptr : const_cast<BYTE*>(item.creationData.data());
        HWND control = CreateWindowExA(itemExStyle, itemClass, text, itemStyle, place.left, place.top,
                                       place.right - place.left, place.bottom - place.top, dialog,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance, creation);
        if (!control) {
            // With DS_NOFAILCREATE a control that cannot be made is left out and the dialog goes
            // on without it.
            if (d.style & DS_NOFAILCREATE)
                continue;
            // The error is read before DestroyWindow can overwrite it. Destroying the dialog also
            // destroys the controls made so far.
            DWORD error = GetLastError();
            DestroyWindow(dialog);
            SetLastError(error ? error : ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (d.style & DS_SETFONT)
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(kept->font), FALSE);
    }
    // Messages sent while the controls were made can have destroyed the dialog, and its state goes
    // with the window.
    if (!IsWindow(dialog))
        return nullptr;
    // Set before WM_INITDIALOG so that the dialog procedure can already ask for the default id
    // there, or replace it with DM_SETDEFID.
    kept->defaultId = FirstDefaultButton(dialog);

    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dialog))
        return nullptr;
    DialogState* after = DialogStateOf(dialog);
    // A nonzero answer leaves the focus to the dialog manager. The first tab stop is remembered in
    // any case but focused only while the dialog's top-level window is active; otherwise
    // RestoreFocus uses it on activation. An answer of zero means the procedure chose, and a focus
    // it set inside the dialog is remembered instead.
    if (after && setFocus && first) {
        after->savedFocus = first;
        if (GetActiveWindow() == GetAncestor(dialog, GA_ROOT))
            SetDialogFocus(dialog, first);
    } else if (after && !setFocus) {
        HWND focus = GetFocus();
        if (focus && IsChild(dialog, focus))
            after->savedFocus = focus;
    }
    // A modal dialog is shown by RunModal, and one that EndDialog has already ended is not shown.
    if ((d.style & WS_VISIBLE) && !modal && !(after && after->ended)) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
    }
    return dialog;
}

HWND CreateFromBytes(HINSTANCE instance, const void* data, size_t size, HWND parent, DLGPROC proc, LPARAM param,
                     bool modal)
{
    DialogDescription description;
    if (!ReadDialogTemplate(data, size, &description)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return Create(instance, description, parent, proc, param, modal);
}

size_t TemplateSize(HINSTANCE instance, const void* address)
{
    // A template address carries no length, so the resource that holds it supplies the limit for
    // reading.
    ResourceBytes holding = ResourceHolding(instance, address);
    return holding ? holding.size : kUnboundedTemplateLimit;
}

// Cancelled from outside the loop (ModalLoop::EndAll), a dialog is told its
// Cancel button was pressed, as Escape tells it, and answers `cancelResult`
// when it does not end itself.
INT_PTR RunModal(HWND dialog, HWND owner, INT_PTR cancelResult, DialogKeys keys = nullptr)
{
    DialogState* state = DialogStateOf(dialog);
    ModalLoop loop(owner);
    INT_PTR result = 0;
    // EndDialog was called before the loop started, from WM_INITDIALOG for instance. The recorded
    // result is returned and the dialog never appears.
    if (state && state->ended) {
        result = state->result;
    } else {
        const bool idleMessages = !(GetWindowLongA(dialog, GWL_STYLE) & DS_NOIDLEMSG);
        loop.m_cancelResult = cancelResult;
        loop.m_cancel = [dialog] {
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            // As with Escape, a disabled Cancel button blocks the command, while a dialog without
            // such a button still gets it, with a null control handle.
            if (IsWindow(dialog) && (!cancel || IsWindowEnabled(cancel)))
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        };
        // The caller's keys go first. A message taken by either must not be dispatched again,
        // since IsDialogMessageA has by then dispatched or consumed it.
        loop.m_filter = [dialog, keys](MSG& msg) {
            return (keys && keys(dialog, msg)) || IsDialogMessageA(dialog, &msg) != FALSE;
        };
        loop.m_idle = [dialog, owner, idleMessages] {
            if (idleMessages && owner && IsWindow(owner))
                SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
        };
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
        result = loop.Run(dialog, 0);
    }
    // The owner is released before the dialog goes, so that it can take the activation the dialog
    // gives up.
    loop.ReleaseOwner();
    // EndDialog does not destroy the window, so it is done here, unless a handler has already
    // destroyed it.
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    return result;
}

HWND OwnerOf(HWND parent)
{
    if (!parent || !IsWindow(parent))
        return nullptr;
    // Only a top-level window can own another, so a control or child page passed as parent stands
    // for the window that contains it.
    return GetAncestor(parent, GA_ROOT);
}

} // namespace

// The property is what makes a window a dialog for this code. The answer is null before Create
// attaches the state, after WM_NCDESTROY, and for other windows.
DialogState* DialogStateOf(HWND dialog)
{
    return dialog ? static_cast<DialogState*>(GetPropA(dialog, kDialogStateProperty)) : nullptr;
}

bool IsDialog(HWND window) { return DialogStateOf(window) != nullptr; }

SIZE BaseUnitsOf(HFONT font)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : DefaultControlFont());
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    GetTextExtentPoint32A(dc, kAlphabet, 52, &extent);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The 52 letters' width over 26 is twice the average; adding 1 before halving rounds to
    // nearest. An extent of 312 gives 12, then 6; an extent of 338 gives 13, then 7.
    return SIZE{(extent.cx / 26 + 1) / 2, metrics.tmHeight};
}

} // namespace win::controls

using namespace win;
using namespace win::controls;

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param)
{
    ResourceBytes bytes = FindDialogTemplate(instance, templateName);
    if (!bytes)
        return nullptr;
    return CreateFromBytes(instance, bytes.data, bytes.size, parent, proc, param, false);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM param)
{
    if (!dialogTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateFromBytes(instance, dialogTemplate, TemplateSize(instance, dialogTemplate), parent, proc, param,
                           false);
}

HWND CreateDialogFromBytes(HINSTANCE instance, const void* data, size_t size, HWND parent, DLGPROC proc, LPARAM param)
{
    return CreateFromBytes(instance, data, size, parent, proc, param, false);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param)
{
    ResourceBytes bytes = FindDialogTemplate(instance, templateName);
    if (!bytes)
        return -1;
    // The modal calls raise the parent to its top-level window, while the modeless ones pass it on
    // as given. They answer -1 when there is no template or no dialog could be made.
    HWND owner = OwnerOf(parent);
    HWND dialog = CreateFromBytes(instance, bytes.data, bytes.size, owner, proc, param, true);
    return dialog ? RunModal(dialog, owner, IDCANCEL) : -1;
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM param)
{
    if (!dialogTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    HWND owner = OwnerOf(parent);
    HWND dialog = CreateFromBytes(instance, dialogTemplate, TemplateSize(instance, dialogTemplate), owner, proc,
                                  param, true);
    return dialog ? RunModal(dialog, owner, IDCANCEL) : -1;
}

HWND win::controls::CreateDialogFromDescription(HINSTANCE instance, const DialogDescription& description, HWND parent,
                                               DLGPROC proc, LPARAM param)
{
    return Create(instance, description, parent, proc, param, false);
}

void win::controls::MakeChildPage(DialogDescription& d)
{
    // WS_POPUP and WS_CHILD exclude each other, so the old style is cleared before the new bits go
    // in. With WS_CHILD set, Create also ignores a menu named by the template.
    d.style = (d.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE |
                           WS_DISABLED | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) |
              WS_CHILD | DS_CONTROL;
    d.exStyle |= WS_EX_CONTROLPARENT;
    d.x = 0;
    d.y = 0;
}

INT_PTR win::controls::DialogBoxFromBytes(HINSTANCE instance, const void* data, size_t size, HWND parent, DLGPROC proc,
                                          LPARAM param, INT_PTR cancelResult, DialogKeys keys)
{
    HWND owner = OwnerOf(parent);
    HWND dialog = CreateFromBytes(instance, data, size, owner, proc, param, true);
    return dialog ? RunModal(dialog, owner, cancelResult, keys) : -1;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    DialogState* state = DialogStateOf(dialog);
    if (!state) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The result is recorded before a loop is looked for, because there may be none yet: RunModal
    // then reads it from the state. A modeless dialog is merely marked as ended, which DialogEnded
    // reports, and its window stays.
    state->ended = true;
    state->result = result;
    if (ModalLoop* loop = ModalLoop::Find(dialog))
        loop->End(result);
    return TRUE;
}

bool win::DialogEnded(HWND dialog, INT_PTR* result)
{
    DialogState* state = DialogStateOf(dialog);
    if (!state || !state->ended)
        return false;
    if (result)
        *result = state->result;
    return true;
}

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    if (proc) {
        // The procedure may send the dialog further messages, which use the same result slot. The
        // old value is put back when this message is declined, so an outer message keeps the
        // result it had set.
        const LONG_PTR saved = GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(dialog, message, wParam, lParam);
        if (handled) {
            // Once the window is gone its result slot cannot be read, so the procedure's own
            // return value has to serve.
            if (AnswersDirectly(message) || !IsWindow(dialog))
                return handled;
            return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
        }
        if (IsWindow(dialog) && message != WM_NCDESTROY)
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, saved);
    }
    // Reached when the procedure returned zero or none is installed yet, as during window
    // creation.
    return DefaultDialogProc(dialog, message, wParam, lParam);
}

BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    if (!rect)
        return FALSE;
    // Needs the state because the units depend on the dialog's font. With a base of 6 by 13, the
    // point 4, 8 becomes 6, 13.
    DialogState* state = DialogStateOf(dialog);
    if (!state) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{MulDiv(rect->left, state->base.cx, 4), MulDiv(rect->top, state->base.cy, 8),
                 MulDiv(rect->right, state->base.cx, 4), MulDiv(rect->bottom, state->base.cy, 8)};
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    // Measured once with the default font and kept. The width is in the low word and the height in
    // the high word, so 6 by 13 gives 0x000D0006.
    static const SIZE base = BaseUnitsOf(DefaultControlFont());
    return static_cast<LONG>(MAKELONG(base.cx, base.cy));
}
