// The room's classes and frame extension, registered when the runtime is
// loaded, and the helpers its controls share.

#include <mutex>

#include "Platform/Win/Controls/Private/ControlsInternal.h"

namespace win::controls {

namespace {

// Registers the window classes of the standard controls, the dialog and the menu popup, and hands
// USER the callbacks that paint and drive menu bars and scroll bars in a window's frame. A static
// object starts the registration at load through EnsureRegistered, and dialog creation goes
// through the same call. The rest are stateless helpers for the control procedures: they find the
// window to notify, ask it for a background brush, read window text, and draw edges, arrows and
// greyed text. The dialog manager compares typed letters with what Mnemonic finds in a control's
// text.
struct ClassSpec {
    const char* name;
    WNDPROC proc;
    UINT style;
    int extraBytes;
    LPCSTR cursor;
};

LRESULT CALLBACK DialogClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProcA(window, message, wParam, lParam);
}

// The combo box's drop-down list runs the ordinary ListBoxProc under a class name of its own. The
// dialog class reserves DLGWINDOWEXTRA bytes because DefDlgProcA keeps the dialog procedure and
// the message result there.
const ClassSpec kClasses[] = {
    {"Button", ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, kControlExtraBytes, IDC_ARROW},
    {"Static", StaticProc, CS_DBLCLKS, kControlExtraBytes, IDC_ARROW},
    {"Edit", EditProc, CS_DBLCLKS, kControlExtraBytes, IDC_IBEAM},
    {"ListBox", ListBoxProc, CS_DBLCLKS, kControlExtraBytes, IDC_ARROW},
    {kComboListClass, ListBoxProc, CS_DBLCLKS | CS_SAVEBITS, kControlExtraBytes, IDC_ARROW},
    {"ComboBox", ComboBoxProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, kControlExtraBytes, IDC_ARROW},
    {"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, kControlExtraBytes, IDC_ARROW},
    {kDialogClass, DialogClassProc, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, IDC_ARROW},
    {kMenuClass, MenuPopupProc, CS_DBLCLKS | CS_SAVEBITS | CS_DROPSHADOW, kControlExtraBytes, IDC_ARROW},
};

void WindowGone(HWND window)
{
    ScrollWindowDestroyed(window);
    MenuWindowDestroyed(window);
}

bool NonClientButtonDown(HWND window, LRESULT hit, POINT screen)
{
    // Scroll bar hits are tracked here; any other hit goes to the menu bar, whose answer says
    // whether the press was taken.
    if (hit == HTVSCROLL || hit == HTHSCROLL)
        return TrackWindowScrollBar(window, hit, screen);
    return MenuBarButtonDown(window, hit, screen);
}

FrameExtension MakeFrameExtension()
{
    FrameExtension frame;
    frame.paintMenuBar = PaintMenuBar;
    frame.paintScrollBars = PaintWindowScrollBars;
    frame.nonClientButtonDown = NonClientButtonDown;
    frame.menuCommand = MenuCommand;
    frame.windowDestroyed = WindowGone;
    return frame;
}

const FrameExtension g_frame = MakeFrameExtension();

void Register()
{
    for (const ClassSpec& spec : kClasses) {
        WNDCLASSA wc{};
        // CS_GLOBALCLASS lets windows created with another module's instance handle find these
        // classes.
        wc.style = spec.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = spec.proc;
        wc.cbWndExtra = spec.extraBytes;
        wc.hCursor = LoadCursorA(nullptr, spec.cursor);
        wc.lpszClassName = spec.name;
        RegisterClassA(&wc);
    }
    // USER is given the address, not a copy, so g_frame has static lifetime. It is defined above
    // g_registrar and is therefore built before the registrar's constructor runs.
    user::SetFrameExtension(&g_frame);
}

// The runtime registers the classes as it loads, before any window exists.
const struct Registrar {
    Registrar() { EnsureRegistered(); }
} g_registrar;

} // namespace

void EnsureRegistered()
{
    // Later calls return at once, and a second thread waits here until the first has finished
    // registering.
    static std::once_flag once;
    std::call_once(once, Register);
}

HWND NotifyTarget(HWND control)
{
    // A window without WS_CHILD reports to its owner. That can be null, so callers test the
    // answer.
    if (GetWindowLongA(control, GWL_STYLE) & WS_CHILD)
        return GetParent(control);
    return GetWindow(control, GW_OWNER);
}

void NotifyParent(HWND control, WORD code)
{
    // The low word carries the control's id and the high word the code: id 100 with code 0x0300
    // gives 0x03000064.
    if (HWND parent = NotifyTarget(control))
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetWindowLongPtrA(control, GWLP_ID)), code),
                     reinterpret_cast<LPARAM>(control));
}

HBRUSH ControlBrush(HWND control, HDC dc, UINT message)
{
    HWND parent = NotifyTarget(control);
    LRESULT answer = parent ? SendMessageA(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control))
                            : DefWindowProcA(control, message, reinterpret_cast<WPARAM>(dc),
                                             reinterpret_cast<LPARAM>(control));
    // A parent that answers 0 has chosen no brush, so the system default is asked. Without a
    // parent the default was already asked above.
    if (!answer && parent)
        answer = DefWindowProcA(control, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    return reinterpret_cast<HBRUSH>(answer);
}

void FillWith(HDC dc, const RECT& rect, HBRUSH brush)
{
    if (brush && brush != GetStockObject(NULL_BRUSH))
        FillRect(dc, &rect, brush);
}

HFONT DefaultControlFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

std::string WindowText(HWND window)
{
    int length = GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(window, text.data(), length + 1);
    // Cut to what was really copied, which also drops the terminator's place and turns a failed
    // read into an empty string.
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

RECT ClientRect(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

void FillSysColor(HDC dc, const RECT& rect, int color) { FillRect(dc, &rect, GetSysColorBrush(color)); }

void Frame3d(HDC dc, const RECT& r, int light, int dark)
{
    FillSysColor(dc, RECT{r.left, r.top, r.right, r.top + 1}, light);
    FillSysColor(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, light);
    // The dark edges come last and so own the top-right and bottom-left corner pixels.
    FillSysColor(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, dark);
    FillSysColor(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, dark);
}

void DrawControlText(HDC dc, const std::string& text, RECT rect, UINT format, bool disabled)
{
    if (text.empty())
        return;
    if (!disabled) {
        DrawTextA(dc, text.c_str(), -1, &rect, format);
        return;
    }
    // Greyed text is drawn twice, a highlight one pixel down and right and then the shadow colour.
    // An opaque background in the second pass would wipe out the first.
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF color = GetTextColor(dc);
    RECT shifted = rect;
    OffsetRect(&shifted, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
    DrawTextA(dc, text.c_str(), -1, &shifted, format);
    SetTextColor(dc, GetSysColor(COLOR_3DSHADOW));
    DrawTextA(dc, text.c_str(), -1, &rect, format);
    SetTextColor(dc, color);
    SetBkMode(dc, mode);
}

void DrawArrow(HDC dc, const RECT& box, int direction, bool enabled, bool inTextColour)
{
    // A 16 by 16 box gives size 4: four lines, 1, 3, 5 and 7 pixels long. For direction 0 they run
    // from y 6 to y 9 around x 8, with the tip at the top.
    const LONG size = std::max<LONG>(2, std::min(box.right - box.left, box.bottom - box.top) / 4);
    const LONG cx = (box.left + box.right) / 2;
    const LONG cy = (box.top + box.bottom) / 2;
    // -1 stands for the DC's text colour.
    auto line = [&](LONG x0, LONG y0, LONG x1, LONG y1, int color) {
        RECT r{x0, y0, x1, y1};
        if (color >= 0) {
            FillSysColor(dc, r, color);
            return;
        }
        HBRUSH brush = CreateSolidBrush(GetTextColor(dc));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    };
    auto draw = [&](LONG dx, LONG dy, int color) {
        for (LONG i = 0; i < size; ++i) {
            switch (direction) {
            case 0:
                line(cx - i + dx, cy - size / 2 + i + dy, cx + i + 1 + dx, cy - size / 2 + i + 1 + dy, color);
                break;
            case 1:
                line(cx - i + dx, cy + size / 2 - i + dy, cx + i + 1 + dx, cy + size / 2 - i + 1 + dy, color);
                break;
            case 2:
                line(cx - size / 2 + i + dx, cy - i + dy, cx - size / 2 + i + 1 + dx, cy + i + 1 + dy, color);
                break;
            default:
                line(cx + size / 2 - i + dx, cy - i + dy, cx + size / 2 - i + 1 + dx, cy + i + 1 + dy, color);
                break;
            }
        }
    };
    if (enabled) {
        draw(0, 0, inTextColour ? -1 : COLOR_BTNTEXT);
    } else {
        draw(1, 1, COLOR_3DHILIGHT);
        draw(0, 0, COLOR_3DSHADOW);
    }
}

} // namespace win::controls

char win::Mnemonic(std::string_view text)
{
    // Stopping one short of the end means a trailing ampersand marks nothing. A doubled one is a
    // literal character and is skipped whole, so "Save && E&xit" gives 'x'.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        const char c = text[i + 1];
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return 0;
}
