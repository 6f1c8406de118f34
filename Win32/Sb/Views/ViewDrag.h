#pragma once
// CViewDrag: the storyboard view's drag loop as its neighbour. It runs a
// CDragLoop in the view, which finds the open mode panel through the view's
// modes (whichever object carries them), the video player and the strip to
// scroll. UI thread only.

#include "Win32/Sb/Views/DragLoop.h"
#include "Win32/Sb/Views/ViewParts.h"

class CSBView;

class CViewDrag : public CSBDragParts {
public:
    explicit CViewDrag(CSBView& view);

    BOOL BeginDrag(INT kind, CWnd* source) override { return m_drag.BeginDrag(kind, source); }
    BOOL IsDragging() override { return m_drag.IsDragging(); }
    void DragMouseMove(CPoint client) override { m_drag.OnMouseMove(client); }
    void DragButtonUp(CPoint client) override { m_drag.OnButtonUp(client); }
    void DragCaptureLost() override { m_drag.OnCaptureLost(); }

private:
    // Where the loop finds the mode panel, the video player and the strip.
    class Host : public CDragView {
    public:
        explicit Host(CSBView& view) : m_view(view) {}
        HWND GetModePanelAt(CPoint client) override;
        HWND GetModePanel() override;
        // No video player stands for its children: a window under the
        // cursor is asked itself.
        HWND GetVideoPlayer() override { return nullptr; }
        void AutoScrollStrip(CPoint screen) override;

    private:
        CSBView& m_view;
    };

    Host m_host;
    CDragLoop m_drag;
};
