#pragma once
// CViewDrag: the storyboard view's drag loop as its neighbour. It runs a
// CDragLoop in the view's window, which finds the open mode panel in the
// view's mode panel area through the view's modes (whichever object carries
// them), the video player and the strip to scroll. UI thread only.

#include <memory>

#include "Win32/Sb/Views/DragLoop.h"
#include "Win32/Sb/Views/ViewParts.h"

class CStoryboardStrip;
struct ViewLayout;

class CViewDrag : public CSBDragParts {
public:
    // The loop runs in `view`, the window that holds the capture; `layout`
    // places the mode panel area; `strip` is where the view keeps its strip
    // window (null until the view made it).
    CViewDrag(CWnd& view, const ViewLayout& layout, CSBNeighbours& neighbours,
              const std::unique_ptr<CStoryboardStrip>& strip);

    BOOL BeginDrag(INT kind, CWnd* source) override { return m_drag.BeginDrag(kind, source); }
    BOOL IsDragging() override { return m_drag.IsDragging(); }
    void DragMouseMove(CPoint client) override { m_drag.OnMouseMove(client); }
    void DragButtonUp(CPoint client) override { m_drag.OnButtonUp(client); }
    void DragCaptureLost() override { m_drag.OnCaptureLost(); }

private:
    // Where the loop finds the mode panel, the video player and the strip.
    class Host : public CDragView {
    public:
        Host(const ViewLayout& layout, CSBNeighbours& neighbours, const std::unique_ptr<CStoryboardStrip>& strip)
            : m_layout(layout), m_neighbours(neighbours), m_strip(strip)
        {
        }
        HWND GetModePanelAt(CPoint client) override;
        HWND GetModePanel() override;
        // The preview's video panel, which answers for the windows on it
        // (the clip player's video).
        HWND GetVideoPlayer() override;
        void AutoScrollStrip(CPoint screen) override;

    private:
        const ViewLayout& m_layout;
        CSBNeighbours& m_neighbours;
        const std::unique_ptr<CStoryboardStrip>& m_strip;
    };

    Host m_host;
    CDragLoop m_drag;
};
