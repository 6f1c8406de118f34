#pragma once
// CPreviewHost: what the preview area asks of the storyboard view that
// holds it (the view sits in a room above the preview): its editing mode and
// open mode panel, the rectangles it lays the preview's parts in, its strip
// selection, taking the previewed scene back, its tool-bar panes, the drag
// protocol, and the main window's title. The view installs its own host on
// the preview area before creating it; a preview area without one answers
// as a view with no mode, no selection, no panes and no drag: a previewed
// scene that is taken away is simply deleted. Tests install hosts with small
// mode panels of their own. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/EditingMode.h"

class CPlayControl;
class CPreviewArea;
class KLToolDialog;
class TransitionEffect;

class CPreviewHost {
public:
    virtual ~CPreviewHost() = default;

    // The editing mode: -1 none, 0 text, 1 motion, 2 transitions, 3
    // spectrum, 4 audio, 5 colour, 6 capture, 7 cutting room, 8 video
    // output, 9 web publishing.
    virtual EditingMode GetMode() { return EditingMode::None; }
    // The open mode panel when its mode is `mode`, else null.
    virtual KLToolDialog* GetModePanel(EditingMode /*mode*/) { return nullptr; }
    // The player part of the open audio panel; null when it is not open.
    virtual CPlayControl* GetAudioPlayer() { return nullptr; }
    // The transitions panel's edited slot (-1 when it is not open) and its
    // edited transition.
    virtual INT GetEditedTransitionSlot() { return -1; }
    virtual TransitionEffect* GetEditedTransition() { return nullptr; }

    // The view's rectangles, in its client coordinates; empty ones lay the
    // parts out inside the preview area itself.
    virtual CRect GetPreviewRect() { return CRect(); }
    virtual CRect GetPreviewControlsRect() { return CRect(); }
    virtual CRect GetVideoRect() { return CRect(); }
    virtual CRect GetModeBarRect() { return CRect(); }
    // "General Options" "ToolTips".
    virtual BOOL GetToolTips() { return TRUE; }

    // The strip selection: FALSE when nothing is selected.
    virtual BOOL GetStripSelection(INT* /*first*/, INT* /*last*/) { return FALSE; }
    virtual BOOL IsSelectionEmpty()
    {
        INT first = 0, last = 0;
        return !GetStripSelection(&first, &last);
    }
    virtual void ClearStripSelection() {}

    // Takes the previewed scene away from `preview` (its DetachScene (0, 1))
    // and gives it back to the storyboard or the user; with `stop` the
    // preview is stopped and cleared afterwards.
    virtual void KeepPreviewedScene(CPreviewArea* preview, INT stop);
    // The same with a chance to cancel: TRUE in `*cancelled` keeps the scene.
    virtual void QueryKeepPreviewedScene(CPreviewArea* preview, BOOL* cancelled, INT stop)
    {
        *cancelled = FALSE;
        KeepPreviewedScene(preview, stop);
    }
    virtual void SetMode(EditingMode /*mode*/) {}
    virtual void UpdateCommandButtons() {}
    // Reaches the mode panel only in the cutting-room mode.
    virtual void NotifyCuttingRoomPanel(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {}

    virtual void SetToolbarFileName(LPCSTR /*path*/) {}
    virtual void ClearToolbarFileName() {}
    virtual void SetToolbarStatus(LPCSTR /*text*/) {}
    virtual void ClearToolbarPanes() {}

    // Starts the drag of `kind` from `source`; nonzero when it started.
    virtual BOOL BeginDrag(INT /*kind*/, CWnd* /*source*/) { return FALSE; }
    // The main window's title is rebuilt (it carries the progress while
    // the window is minimised), and whether it is minimised.
    virtual void UpdateFrameTitle() {}
    virtual BOOL IsMainWindowIconic() { return FALSE; }
    virtual void WriteDebugLog(LPCSTR /*text*/) {}
};
