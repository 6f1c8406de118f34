#pragma once
// CDragLoop: dragging inside the editing screen, run by the storyboard view.
// A source window starts a drag of a numbered kind (1 to 17); the view takes
// the mouse capture, and on every move asks the window under the cursor
// whether it takes the kind (kCanAccept), marking the accepting one
// (kHoverEnter, kHoverLeave) and showing the drop or no-drop cursor. On
// release the source gives the object (kTake) and the target takes it
// (kDrop); without a target, or when the mouse never moved, the source is
// told that nothing was dropped (kNotDropped, posted). A lost capture
// (another window took it, the window manager cancelled the mode, Escape)
// ends the drag the same way, so that the next drag can start. The
// messages are declared once, in Win32/Toolkit/DragMessages.h.
//
// Windows are held by handle: a source or target destroyed during the drag
// is skipped, never touched. The objects the kinds carry belong to the
// source until kTake, then to the target once kDrop reaches it; the loop
// only passes them on, and frees one whose target went before the drop
// (FreeDropped). The two cursors are loaded once; nothing reads a
// file or the registry per move. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/DragMessages.h"

// What the loop asks of the view it runs in.
class CDragView {
public:
    virtual ~CDragView() = default;
    // The open mode panel's window when `client` lies in the mode panel
    // area and a panel is open, else null.
    virtual HWND GetModePanelAt(CPoint client) = 0;
    // The open mode panel's window (null without one).
    virtual HWND GetModePanel() = 0;
    // The preview's video player, which stands for its children.
    virtual HWND GetVideoPlayer() = 0;
    // The strip scrolls when the cursor (screen coordinates) nears its ends.
    virtual void AutoScrollStrip(CPoint screen) = 0;
};

class CDragLoop {
public:
    static constexpr int kNoDropCursor = 453;
    static constexpr int kDropCursor = 454;

    CDragLoop(CWnd& view, CDragView& host) : m_view(view), m_host(host) {}

    // FALSE when a drag is running or there is no source.
    BOOL BeginDrag(INT kind, CWnd* source);
    BOOL IsDragging() const { return m_bDragging; }
    INT GetKind() const { return m_nDragKind; }
    HWND GetDropTarget() const { return m_hDropTarget; }
    // The cursor the loop shows now (null when not dragging).
    HCURSOR GetCursor() const { return m_bDragging ? m_hShown : nullptr; }

    // The view's mouse messages during a drag (client coordinates).
    void OnMouseMove(CPoint client);
    void OnButtonUp(CPoint client);
    // The capture went elsewhere, or the drag was cancelled.
    void OnCaptureLost();

private:
    // The window under `client` that takes the kind, or null.
    HWND FindTarget(CPoint client);
    void SetTarget(HWND target);
    void Show(HCURSOR cursor);
    void PostNotDropped();
    void End();

    CWnd& m_view;
    CDragView& m_host;
    BOOL m_bDragging = FALSE;
    INT m_nDragKind = 0;
    HWND m_hDragSource = nullptr;
    HWND m_hDropTarget = nullptr;
    HCURSOR m_hSavedCursor = nullptr;
    HCURSOR m_hShown = nullptr;
    BOOL m_bDragMoved = FALSE;
    // Loaded on the first drag.
    HCURSOR m_hNoDropCursor = nullptr;
    HCURSOR m_hDropCursor = nullptr;
};
