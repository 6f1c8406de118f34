#pragma once
// CDragLoop: dragging inside the editing screen, run by the storyboard view.
// A source window starts a drag of a numbered kind (1 to 17); the view takes
// the mouse capture, and on every move asks the window under the cursor
// whether it takes the kind (0x601), marking the accepting one (0x605 enter,
// 0x606 leave) and showing the drop or no-drop cursor. On release the
// source gives the object (0x603) and the target takes it (0x602); without
// a target, or when the mouse never moved, the source is told that nothing
// was dropped (0x604, posted). A lost capture (another window took it, the
// window manager cancelled the mode, Escape) ends the drag the same way, so
// that the next drag can start.
//
// Windows are held by handle: a source or target destroyed during the drag
// is skipped, never touched. The objects the kinds carry belong to the
// source until 0x603, then to the target once 0x602 reaches it; the loop
// only passes them on. The two cursors are loaded once; nothing reads a
// file or the registry per move. UI thread only.

#include "Platform/Mfc/Mfc.h"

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
    static constexpr UINT kCanAccept = 0x601;
    static constexpr UINT kDrop = 0x602;
    static constexpr UINT kTake = 0x603;
    static constexpr UINT kNotDropped = 0x604;
    static constexpr UINT kHoverEnter = 0x605;
    static constexpr UINT kHoverLeave = 0x606;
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
