/*
 * Answers the drag loop's questions about the view: which window is the mode panel or the video
 * player, and which strip has to scroll.
 */
#include "Win32/Sb/Views/ViewDrag.h"

#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/ViewLayout.h"
#include "Win32/Toolkit/ToolDialog.h"

CViewDrag::CViewDrag(CWnd& view, const ViewLayout& layout, CSBNeighbours& neighbours,
                     const std::unique_ptr<CStoryboardStrip>& strip)
    : m_host(layout, neighbours, strip), m_drag(view, m_host)
{
}

HWND CViewDrag::Host::GetModePanelAt(CPoint client)
{
    return m_layout.ModePanel().PtInRect(client) ? GetModePanel() : nullptr;
}

HWND CViewDrag::Host::GetModePanel()
{
    KLToolDialog* panel = m_neighbours.Modes().GetOpenModePanel();
    return panel ? panel->GetSafeHwnd() : nullptr;
}

HWND CViewDrag::Host::GetVideoPlayer()
{
    HWND window = nullptr;
    return m_neighbours.Preview().GetVideoArea(nullptr, &window) ? window : nullptr;
}

void CViewDrag::Host::AutoScrollStrip(CPoint screen)
{
    // The strip is read through the view's own pointer at each call, since neither the object nor
    // its window need exist yet.
    CStoryboardStrip* strip = m_strip.get();
    if (!strip || !strip->GetSafeHwnd())
        return;
    strip->ScreenToClient(&screen);
    strip->AutoScroll(screen);
}
