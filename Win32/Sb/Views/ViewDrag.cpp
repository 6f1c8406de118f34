#include "Win32/Sb/Views/ViewDrag.h"

#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Toolkit/ToolDialog.h"

CViewDrag::CViewDrag(CSBView& view) : m_host(view), m_drag(view, m_host) {}

HWND CViewDrag::Host::GetModePanelAt(CPoint client)
{
    return m_view.GetModePanelRect().PtInRect(client) ? GetModePanel() : nullptr;
}

HWND CViewDrag::Host::GetModePanel()
{
    KLToolDialog* panel = m_view.Modes().GetOpenModePanel();
    return panel ? panel->GetSafeHwnd() : nullptr;
}

void CViewDrag::Host::AutoScrollStrip(CPoint screen)
{
    CStoryboardStrip* strip = m_view.GetStrip();
    if (!strip || !strip->GetSafeHwnd())
        return;
    strip->ScreenToClient(&screen);
    strip->AutoScroll(screen);
}
