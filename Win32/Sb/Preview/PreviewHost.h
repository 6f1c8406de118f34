#pragma once
// CPreviewHost: what the preview area asks of the storyboard view that
// holds it (the view sits in a room above the preview): its editing mode and
// open mode panel (and closing it), the rectangles it lays the preview's
// parts in, its strip selection, taking the previewed scene back, its
// tool-bar panes, the drag protocol, and the main window's title. The view installs its own host on
// the preview area before creating it and provides every operation; a
// preview area without one answers as a view with no mode, no selection, no
// panes and no drag (the standalone host): a previewed scene that is taken
// away is simply deleted. Tests install hosts with small mode panels of
// their own. UI thread only.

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
    virtual EditingMode GetMode() = 0;
    // The open mode panel when its mode is `mode`, else null.
    virtual KLToolDialog* GetModePanel(EditingMode mode) = 0;
    // The player part of the open audio panel; null when it is not open.
    virtual CPlayControl* GetAudioPlayer() = 0;
    // The transitions panel's edited slot (-1 when it is not open) and its
    // edited transition.
    virtual INT GetEditedTransitionSlot() = 0;
    virtual TransitionEffect* GetEditedTransition() = 0;

    // The view's rectangles, in its client coordinates; empty ones lay the
    // parts out inside the preview area itself.
    virtual CRect GetPreviewRect() = 0;
    virtual CRect GetPreviewControlsRect() = 0;
    virtual CRect GetVideoRect() = 0;
    virtual CRect GetModeBarRect() = 0;
    // "General Options" "ToolTips".
    virtual BOOL GetToolTips() = 0;

    // The strip selection: FALSE when nothing is selected.
    virtual BOOL GetStripSelection(INT* first, INT* last) = 0;
    virtual BOOL IsSelectionEmpty()
    {
        INT first = 0, last = 0;
        return !GetStripSelection(&first, &last);
    }
    virtual void ClearStripSelection() = 0;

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
    virtual void SetMode(EditingMode mode) = 0;
    // The open mode panel closed (the previewed scene was dragged away).
    virtual void CloseModePanel() = 0;
    virtual void UpdateCommandButtons() = 0;
    // Reaches the mode panel only in the cutting-room mode.
    virtual void NotifyCuttingRoomPanel(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    virtual void SetToolbarFileName(LPCSTR path) = 0;
    virtual void ClearToolbarFileName() = 0;
    virtual void SetToolbarStatus(LPCSTR text) = 0;
    virtual void ClearToolbarPanes() = 0;

    // Starts the drag of `kind` from `source`; nonzero when it started.
    virtual BOOL BeginDrag(INT kind, CWnd* source) = 0;
    // The main window's title is rebuilt (it carries the progress while
    // the window is minimised), and whether it is minimised.
    virtual void UpdateFrameTitle() = 0;
    virtual BOOL IsMainWindowIconic() = 0;
    virtual void WriteDebugLog(LPCSTR text) = 0;
};

// The host of a preview area without a view (the area alone, and tests): a
// view with no mode, no mode panel, no rectangles, no selection, no panes
// and no drag, whose main window is never minimised.
class StandalonePreviewHost : public CPreviewHost {
public:
    EditingMode GetMode() override { return EditingMode::None; }
    KLToolDialog* GetModePanel(EditingMode /*mode*/) override { return nullptr; }
    CPlayControl* GetAudioPlayer() override { return nullptr; }
    INT GetEditedTransitionSlot() override { return -1; }
    TransitionEffect* GetEditedTransition() override { return nullptr; }
    CRect GetPreviewRect() override { return CRect(); }
    CRect GetPreviewControlsRect() override { return CRect(); }
    CRect GetVideoRect() override { return CRect(); }
    CRect GetModeBarRect() override { return CRect(); }
    BOOL GetToolTips() override { return TRUE; }
    BOOL GetStripSelection(INT* /*first*/, INT* /*last*/) override { return FALSE; }
    void ClearStripSelection() override {}
    void SetMode(EditingMode /*mode*/) override {}
    void CloseModePanel() override {}
    void UpdateCommandButtons() override {}
    void NotifyCuttingRoomPanel(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) override {}
    void SetToolbarFileName(LPCSTR /*path*/) override {}
    void ClearToolbarFileName() override {}
    void SetToolbarStatus(LPCSTR /*text*/) override {}
    void ClearToolbarPanes() override {}
    BOOL BeginDrag(INT /*kind*/, CWnd* /*source*/) override { return FALSE; }
    void UpdateFrameTitle() override {}
    BOOL IsMainWindowIconic() override { return FALSE; }
    void WriteDebugLog(LPCSTR /*text*/) override {}
};
