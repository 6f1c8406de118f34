/*
 * Ties an element to a WinPanel host window and passes work on to its child elements. The element
 * and its panel point at each other: CreateWindow sets both links, and the destructor cuts the
 * panel's link before the children and the window go. Mouse moves and cursor queries both end in
 * TrackHover, which turns a hit test into enter and leave calls. Most other input handlers are
 * plain defaults for derived classes to override.
 */
#include "Win32/Toolkit/ContainerElement.h"

#include "Win32/Toolkit/ElementGeometry.h"
#include "Win32/Toolkit/WinPanel.h"
#include "Win32/Toolkit/WindowRef.h"

ContainerElement::~ContainerElement()
{
    if (WinPanel* panel = GetPanel())
        panel->m_pElement = nullptr;
    DeleteChildren();
    ReleaseWindow();
}

void ContainerElement::DeleteChildren()
{
    // The hovered pointer is borrowed from the list, so it is cleared before the child it points
    // to is deleted.
    m_pHovered = nullptr;
    m_children.DeleteAll();
}

WinPanel* ContainerElement::GetPanel() const
{
    return dynamic_cast<WinPanel*>(m_pWnd);
}

void ContainerElement::Redraw()
{
    WindowElement::Redraw();
    for (INT i = 0; i < m_children.GetCount(); ++i)
        m_children.GetAt(i)->Redraw();
}

void ContainerElement::KillTimer()
{
    WindowElement::KillTimer();
    for (INT i = 0; i < m_children.GetCount(); ++i)
        m_children.GetAt(i)->KillTimer();
}

bool ContainerElement::CreateWindow()
{
    auto* panel = new WinPanel;
    panel->m_pElement = this;
    // The panel stays with the element even when its window fails.
    m_pWnd = panel;
    m_bOwnsWindow = true;
    LPCSTR className = m_strClassName.IsEmpty() ? AfxRegisterWndClass(0) : m_strClassName.GetString();
    CWnd* parent = m_pParent ? m_pParent->GetWnd() : nullptr;
    if (!panel->Create(className, m_strText.GetString(), m_dwStyle, ToWin32Rect(m_rcBounds), parent,
                       static_cast<UINT>(m_nControlId)))
        return false;
    // Reached only with a live window; after a failed Create the panel object stays in m_pWnd
    // without being adopted.
    AdoptWindow(panel);
    return true;
}

INT ContainerElement::GetKind()
{
    return kContainerKind;
}

bool ContainerElement::TrackHover(const CGfxPoint& point)
{
    PanelElement* previous = m_pHovered;
    PanelElement* hit = m_children.FindAt(point);
    // Stored before the callbacks run, so a child that asks for the hovered child during enter or
    // leave already gets the new one.
    m_pHovered = hit;
    if (!hit) {
        if (previous)
            previous->OnMouseLeave();
        return false;
    }
    // Moving from child A to child B calls B's enter first and A's leave second; staying on A
    // repeats only A's enter.
    hit->OnMouseEnter();
    if (previous && previous != hit)
        previous->OnMouseLeave();
    return true;
}

bool ContainerElement::OnMouseMove(UINT, const CGfxPoint& point, INT)
{
    return TrackHover(point);
}

bool ContainerElement::OnButtonUp(UINT, const CGfxPoint&, INT)
{
    return true;
}

bool ContainerElement::OnButtonDown(UINT, const CGfxPoint&, INT)
{
    return true;
}

bool ContainerElement::OnSetCursor(const WindowRefBase*, UINT, const CGfxPoint& point, UINT)
{
    return TrackHover(point);
}

bool ContainerElement::OnPaint(CDrawContext*, const CGfxRect&)
{
    return true;
}

bool ContainerElement::OnEraseBackground(CDrawContext* context, const CGfxRect& clip)
{
    Paint(context, clip, CGfxPoint(clip.left, clip.top));
    return true;
}

UINT ContainerElement::GetDialogCode() { return 0; }

bool ContainerElement::OnKey(UINT, UINT) { return false; }

void ContainerElement::OnFocus(bool) {}

bool ContainerElement::DispatchCommand(UINT id, int code, void* extra)
{
    // Only the low 16 bits of the id go on, so 0x1D073 arrives as 0xD073 (53363).
    switch (code) {
    case CN_UPDATE_COMMAND_UI:
        return OnUpdateCommandUI(LOWORD(id), static_cast<CCmdUI*>(extra));
    case CN_COMMAND:
        return OnCommand(LOWORD(id), 0, extra);
    default:
        return false;
    }
}

BOOL ContainerElement::AddChild(PanelElement* child)
{
    return m_children.Add(child);
}

BOOL ContainerElement::EnableToolTips(HINSTANCE module)
{
    WinPanel* panel = GetPanel();
    if (!panel || !GetHwnd())
        return FALSE;
    panel->m_hToolTipModule = module;
    return panel->EnableToolTips(TRUE);
}

void JoinDialogTabOrder(CWnd& dialog, CWnd* inner, int placeholder)
{
    if (!inner || !inner->GetSafeHwnd())
        return;
    inner->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // Tab order among siblings is their z-order, so placing the window directly behind the
    // placeholder gives it the next turn. Position, size and activation stay as they are.
    if (CWnd* place = dialog.GetDlgItem(placeholder))
        ::SetWindowPos(inner->GetSafeHwnd(), place->GetSafeHwnd(), 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
