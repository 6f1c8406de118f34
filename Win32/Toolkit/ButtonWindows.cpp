/*
 * Hands the Windows messages of three MFC button classes to the button element each window points
 * to. The shared work sits in static functions that take the element, and a macro stamps out the
 * handlers that call them; only the left-button handlers are written by class. Input, timer,
 * capture and focus-loss handlers tell the element first and then call Default, while painting and
 * erasing are left to the element alone. With a null element pointer its part is skipped and the
 * rest of the handling still runs.
 */
#include "Win32/Toolkit/ButtonWindows.h"

#include "Win32/Imaging/DrawContext.h"
#include "Win32/Toolkit/AnimateButtonElement.h"
#include "Win32/Toolkit/ClippedPaint.h"
#include "Win32/Toolkit/ElementGeometry.h"

IMPLEMENT_DYNCREATE(OwnerDrawButton, CButton)
IMPLEMENT_DYNCREATE(OwnerDrawBitmapButton, CBitmapButton)
IMPLEMENT_DYNCREATE(AnimateButton, CButton)

BEGIN_MESSAGE_MAP(OwnerDrawButton, CButton)
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_PAINT()
    ON_WM_CAPTURECHANGED()
    ON_WM_ERASEBKGND()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(OwnerDrawBitmapButton, CBitmapButton)
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_PAINT()
    ON_WM_CAPTURECHANGED()
    ON_WM_ERASEBKGND()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(AnimateButton, CButton)
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDOWN()
    ON_WM_PAINT()
    ON_WM_CAPTURECHANGED()
    ON_WM_ERASEBKGND()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

namespace {

// What the three window classes do alike; each calls Default afterwards
// where the button's own processing follows.
struct ButtonMessages {
    static void DrawItem(ButtonElement* element, LPDRAWITEMSTRUCT item)
    {
        // A button can be asked to draw while no element is linked to it; nothing is drawn then.
        if (!element || !item)
            return;
        CDrawContext context(item->hDC);
        element->DrawButton(&context, FromWin32Rect(item->rcItem), item->itemState);
        // The focus mark goes on after the face, which would otherwise cover it.
        element->PaintFocusMark(&context, FromWin32Rect(item->rcItem));
    }
    static void Timer(ButtonElement* element, UINT_PTR id)
    {
        if (element)
            element->OnWindowTimer(id);
    }
    static void MouseMove(ButtonElement* element, UINT flags, CPoint point)
    {
        if (element)
            element->OnWindowMouseMove(flags, CGfxPoint(point.x, point.y), 1);
    }
    static void ButtonDown(ButtonElement* element, UINT flags, CPoint point)
    {
        if (!element)
            return;
        // The focus the click is about to give comes without the mark.
        element->SetFocusByClick(true);
        // The element hears of the press before the callers run Default, in which the button takes
        // the focus and the capture.
        element->OnWindowButtonDown(flags, CGfxPoint(point.x, point.y), 1);
    }
    static void FocusLost(ButtonElement* element)
    {
        // The click mark lasts for one stay of the focus; left set, it would also apply when the
        // focus next comes by keyboard.
        if (element)
            element->SetFocusByClick(false);
    }
    static void Paint(CWnd* window, ButtonElement* element)
    {
        // BeginPaint and EndPaint run even without an element: they validate the update region,
        // and without them Windows would send WM_PAINT again and again.
        PAINTSTRUCT paint{};
        HDC dc = ::BeginPaint(window->GetSafeHwnd(), &paint);
        if (element)
            PaintClipped(dc, [element](CDrawContext* context, const CGfxRect& clip) {
                return element->OnWindowPaint(context, clip);
            }, FALSE);
        ::EndPaint(window->GetSafeHwnd(), &paint);
    }
    static BOOL Erase(ButtonElement* element, CDC* dc)
    {
        if (!element || !dc)
            return FALSE;
        // The result becomes the answer to WM_ERASEBKGND; FALSE tells Windows that the background
        // is still to be erased.
        return PaintClipped(dc->GetSafeHdc(), [element](CDrawContext* context, const CGfxRect& clip) {
            return element->OnWindowEraseBackground(context, clip);
        }, FALSE);
    }
    static void CaptureChanged(CWnd* window, ButtonElement* element, CWnd* taker)
    {
        // A null taker means that no window of this thread gets the capture, which is a loss too.
        // Handles are compared, not pointers, because MFC may wrap one window in several CWnd
        // objects.
        if (element && (!taker || taker->GetSafeHwnd() != window->GetSafeHwnd()))
            element->OnCaptureLost();
    }
};

} // namespace

// The handlers every button window class has alike.
#define BUTTON_WINDOW_COMMON_HANDLERS(theClass) \
    void theClass::DrawItem(LPDRAWITEMSTRUCT item) { ButtonMessages::DrawItem(m_pElement, item); } \
    void theClass::OnTimer(UINT_PTR id) { ButtonMessages::Timer(m_pElement, id); Default(); } \
    void theClass::OnMouseMove(UINT flags, CPoint point) \
    { \
        ButtonMessages::MouseMove(m_pElement, flags, point); \
        Default(); \
    } \
    void theClass::OnPaint() { ButtonMessages::Paint(this, m_pElement); } \
    void theClass::OnCaptureChanged(CWnd* pWnd) \
    { \
        ButtonMessages::CaptureChanged(this, m_pElement, pWnd); \
        Default(); \
    } \
    BOOL theClass::OnEraseBkgnd(CDC* pDC) { return ButtonMessages::Erase(m_pElement, pDC); } \
    void theClass::OnKillFocus(CWnd*) \
    { \
        ButtonMessages::FocusLost(m_pElement); \
        Default(); \
    }

// OnLButtonDown is not part of the macro because AnimateButton treats a press differently.
BUTTON_WINDOW_COMMON_HANDLERS(OwnerDrawButton)
BUTTON_WINDOW_COMMON_HANDLERS(OwnerDrawBitmapButton)
BUTTON_WINDOW_COMMON_HANDLERS(AnimateButton)

void OwnerDrawButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    ButtonMessages::ButtonDown(m_pElement, nFlags, point);
    Default();
}

void OwnerDrawBitmapButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    ButtonMessages::ButtonDown(m_pElement, nFlags, point);
    Default();
}

void AnimateButton::OnLButtonDown(UINT, CPoint)
{
    // The press is only remembered here; the element learns of the click at the release.
    m_bPressed = TRUE;
    if (m_pElement)
        m_pElement->SetFocusByClick(true);
    Default();
}

void AnimateButton::OnLButtonUp(UINT, CPoint)
{
    // A release counts only after a press on this window, so a button pressed elsewhere and let go
    // here does nothing. The cast is unchecked: an AnimateButton must be linked to an
    // AnimateButtonElement.
    if (m_bPressed && m_pElement)
        static_cast<AnimateButtonElement*>(m_pElement)->OnClicked();
    m_bPressed = FALSE;
    Default();
}
