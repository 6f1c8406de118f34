/*
 * Passes what reaches a window on to the container element in m_pElement, and falls back to the
 * MFC handling when there is no element or it declines. OnWndMsg sees messages before the message
 * map does, so handlers such as OnPaint or OnMouseMove run only for messages that OnPanelMessage
 * and OnKeyboard have left alone. Mouse handlers offer the event to the panel's element first and
 * then to a hovered child that is itself a container.
 */
#include "Win32/Toolkit/WinPanel.h"

#include <memory>

#include "Win32/Imaging/DrawContext.h"
#include "Win32/Toolkit/ClippedPaint.h"
#include "Win32/Toolkit/ContainerElement.h"
#include "Win32/Toolkit/ElementGeometry.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/WindowRef.h"
#include "Win32/Utils/ResourceSwitch.h"

IMPLEMENT_DYNCREATE(WinPanel, CWnd)

BEGIN_MESSAGE_MAP(WinPanel, CWnd)
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETCURSOR()
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFFFFFF, OnToolTipText)
END_MESSAGE_MAP()

namespace {

// The hovered child when it is a container like the panel's element.
ContainerElement* HoveredContainer(ContainerElement* element)
{
    PanelElement* child = element->GetHoveredChild();
    // The kind is compared before the cast, so a hovered plain element, such as a button, gives
    // null and gets no second call.
    if (!child || !element->IsSameKind(child))
        return nullptr;
    return dynamic_cast<ContainerElement*>(child);
}

} // namespace

WinPanel::~WinPanel() = default;

BOOL WinPanel::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // With pHandlerInfo set, MFC is only asking who would handle the command, so the element must
    // not carry it out then.
    if (!pHandlerInfo && m_pElement && m_pElement->DispatchCommand(nID, nCode, pExtra))
        return TRUE;
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL WinPanel::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (m_pElement) {
        ElementMessage element(nullptr, message, wParam, lParam);
        LRESULT ignored = 0;
        if (m_pElement->OnPanelMessage(&element, &ignored)) {
            if (pResult)
                *pResult = 0;
            return TRUE;
        }
        // Reached only with an element set, which is why OnKeyboard uses the pointer without
        // testing it.
        if (OnKeyboard(message, wParam, pResult))
            return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

bool WinPanel::OnKeyboard(UINT message, WPARAM wParam, LRESULT* pResult)
{
    LRESULT answer = 0;
    switch (message) {
    case WM_GETDLGCODE:
        answer = m_pElement->GetDialogCode();
        // An answer of 0 means the element asks for no keys, and CWnd then gives its own reply.
        if (answer == 0)
            return false;
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (!m_pElement->OnKey(message, static_cast<UINT>(wParam)))
            return false;
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Told, and the window's own handling follows.
        m_pElement->OnFocus(message == WM_SETFOCUS);
        return false;
    default:
        return false;
    }
    if (pResult)
        *pResult = answer;
    return true;
}

void WinPanel::OnMouseMove(UINT nFlags, CPoint point)
{
    const CGfxPoint at(point.x, point.y);
    if (!m_pElement || !m_pElement->OnMouseMove(nFlags, at, 1)) {
        Default();
        return;
    }
    // Looked up after the element has dealt with the move, so that the child is the one hovered
    // now.
    if (ContainerElement* child = HoveredContainer(m_pElement))
        child->OnMouseMove(nFlags, at, 1);
}

void WinPanel::OnButton(Button button, UINT flags, CPoint point)
{
    const CGfxPoint at(point.x, point.y);
    auto handle = [&](ContainerElement* element, INT direct) {
        return button == Button::Up ? element->OnButtonUp(flags, at, direct)
                                    : element->OnButtonDown(flags, at, direct);
    };
    // The panel's element gets 1 as its last argument and the hovered container 0, unlike mouse
    // moves, where both get 1. The container's answer is not used.
    if (!m_pElement || !handle(m_pElement, 1)) {
        Default();
        return;
    }
    if (ContainerElement* child = HoveredContainer(m_pElement))
        handle(child, 0);
}

void WinPanel::OnLButtonUp(UINT nFlags, CPoint point)
{
    OnButton(Button::Up, nFlags, point);
}

void WinPanel::OnLButtonDown(UINT nFlags, CPoint point)
{
    OnButton(Button::Down, nFlags, point);
}

void WinPanel::OnPaint()
{
    PAINTSTRUCT paint{};
    // BeginPaint and EndPaint run even without an element: they validate the update region, and
    // Windows would otherwise keep sending WM_PAINT.
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (dc && m_pElement) {
        ContainerElement* element = m_pElement;
        PaintClipped(dc, [element](CDrawContext* context, const CGfxRect& clip) {
            return element->OnPaint(context, clip);
        });
    }
    ::EndPaint(m_hWnd, &paint);
}

BOOL WinPanel::OnEraseBkgnd(CDC* pDC)
{
    if (pDC && m_pElement) {
        ContainerElement* element = m_pElement;
        PaintClipped(pDC->GetSafeHdc(), [element](CDrawContext* context, const CGfxRect& clip) {
            return element->OnEraseBackground(context, clip);
        });
    }
    // Answered 0 even after painting, as the panels have always done.
    return FALSE;
}

BOOL WinPanel::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (!m_pElement)
        return static_cast<BOOL>(Default());
    const DWORD position = ::GetMessagePos();
    // The halves are signed: on a monitor left of the primary one, 0xFFF6 has to become -10 and
    // not 65526.
    POINT point{static_cast<SHORT>(LOWORD(position)), static_cast<SHORT>(HIWORD(position))};
    ::ScreenToClient(m_hWnd, &point);
    WindowRef window(pWnd ? pWnd->GetSafeHwnd() : nullptr);
    if (m_pElement->OnSetCursor(&window, nHitTest, CGfxPoint(point.x, point.y), message))
        return TRUE;
    return static_cast<BOOL>(Default());
}

BOOL WinPanel::OnToolTipText(UINT, NMHDR* header, LRESULT* result)
{
    auto* tip = reinterpret_cast<TOOLTIPTEXTA*>(header);
    // Set up first, so that each early return leaves a valid empty text.
    tip->szText[0] = '\0';
    tip->lpszText = tip->szText;
    if (result)
        *result = 0;
    HWND tool = reinterpret_cast<HWND>(header->idFrom);
    // idFrom holds a window handle only when TTF_IDISHWND is set, and the tool must also have a
    // permanent CWnd in this thread's handle map.
    if (!(tip->uFlags & TTF_IDISHWND) || !CWnd::FromHandlePermanent(tool))
        return TRUE;
    const UINT id = static_cast<UINT>(::GetDlgCtrlID(tool));
    // The tool-tip module is current for the string load only.
    std::unique_ptr<CResourceSwitch> language;
    if (m_hToolTipModule)
        language = std::make_unique<CResourceSwitch>(m_hToolTipModule);
    // LoadString cuts the text to the buffer: 79 characters and the zero.
    if (::LoadStringA(AfxGetResourceHandle(), id, tip->szText, static_cast<int>(sizeof tip->szText)) <= 0)
        tip->szText[0] = '\0';
    return TRUE;
}
