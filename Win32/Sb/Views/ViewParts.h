#pragma once
// What the storyboard view hands its operations to, by the neighbour that
// carries each out: the strip, the preview area, the editing modes, the
// drag loop and the view's own editing and file operations. The view's own
// parts provide every one (nothing here has a default); tests stand in for
// them (Views/tests/ViewPartsStandIn.h gives each neighbour's defaults).
// Every operation is typed: no program message is re-encoded on the way.
// UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/EditingMode.h"

class KLToolDialog;
class Scene;
class StoryboardItem;

// The storyboard strip.
class CSBStripParts {
public:
    virtual ~CSBStripParts() = default;

    virtual BOOL GetStripSelection(INT* first, INT* last) = 0;
    virtual INT GetStripCurrentSlot() = 0;
    // `slot` scrolled into view; `slot` made current and the selection
    // notice sent; the selection reset, all selected, cleared, previewed,
    // its media browsed for, added to the library; the strip redrawn now;
    // the strip repainted after an edit (and the preview told of the
    // selection); a key pressed in the strip.
    virtual void SelectSlotAndScroll(INT slot) = 0;
    virtual void SetStripCurrentSlot(INT slot) = 0;
    virtual void ResetStripSelection() = 0;
    virtual void SelectAllSlots() = 0;
    virtual void ClearStripSelection() = 0;
    virtual void PreviewStripSelection() = 0;
    virtual void BrowseMediaForSelection() = 0;
    virtual void AddSelectionToLibrary() = 0;
    virtual void RedrawStrip() = 0;
    virtual void RefreshAfterEdit() = 0;
    virtual void SendKeyToStrip(UINT key) = 0;
    // The cutting room's changes to the scene at the strip's current slot.
    virtual void ApplyToCurrentMaterial(const COLORREF* value) = 0;
    virtual void TrimCurrentScene(const Scene& edited, double thumbnailSeconds) = 0;
    virtual void SetCurrentThumbnailTime(double seconds) = 0;
};

// The preview area and its two panels (the mode column and the transport).
class CSBPreviewParts {
public:
    virtual ~CSBPreviewParts() = default;

    // The previewed item, its player's frame (-1 without one), whether a
    // player is loaded, the progress line's caption and value.
    virtual StoryboardItem* GetPreviewedItem() = 0;
    virtual INT GetPreviewFrame() = 0;
    virtual BOOL HasActivePlayer() = 0;
    virtual BOOL HasProgressCaption() = 0;
    virtual INT GetProgress() = 0;
    // A media file shown in the preview area.
    virtual void PreviewMediaFile(LPCSTR path) = 0;
    // The previewed scene taken away; the mode column's first `rows` rows
    // enabled or disabled, and whether its button `id` is enabled (the
    // View menu's mode items follow them); the transport's buttons enabled
    // by the mask; the preview stopped and cleared; the in and out points
    // cleared (Edit > Clear Marks); the players made again on the next use;
    // the audio panel's player resumed or paused with the program; a
    // message posted to the transport panel.
    virtual void DetachPreviewScene(BOOL stop, BOOL forget) = 0;
    virtual void EnableModeSelectorRows(BOOL enable, INT rows) = 0;
    virtual BOOL IsModeButtonEnabled(UINT id) = 0;
    virtual void EnablePreviewTransport(DWORD buttons) = 0;
    virtual void StopAndClearPreview() = 0;
    virtual void ClearPreviewPoints() = 0;
    virtual void RebuildPlayers() = 0;
    virtual void ResumeAudioPanel() = 0;
    virtual void PauseAudioPanel() = 0;
    virtual void PostToTransportPanel(UINT message, WPARAM wParam) = 0;
};

// The editing modes and their panels.
class CSBModeParts {
public:
    virtual ~CSBModeParts() = default;

    // The editing mode and the command id of the open mode panel (0 none);
    // the open mode panel itself, null without one.
    virtual EditingMode GetMode() = 0;
    virtual void SetMode(EditingMode mode) = 0;
    virtual UINT GetModePanelId() = 0;
    virtual KLToolDialog* GetOpenModePanel() = 0;
    virtual void PostToModePanel(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The open mode panel closed; a tool of the mode column opened, and
    // its result (`command` the tool's command); the strip's selection
    // changed (`fromStrip` 1 from the strip itself, `defaultTransition` 1
    // when the strip asks for its default transition).
    virtual LRESULT CloseModePanel() = 0;
    virtual LRESULT OpenTool(UINT command) = 0;
    virtual LRESULT ToolResult(UINT command) = 0;
    virtual LRESULT StripSelectionChanged(WPARAM fromStrip, LPARAM defaultTransition) = 0;
    // The previewed scene given back (asking first when `ask` is nonzero);
    // FALSE when the user cancelled and the scene stays previewed.
    virtual BOOL KeepPreviewedScene(INT ask) = 0;
    // The previewed scene edited in the open mode's panel.
    virtual void EditPreviewedScene() = 0;
    // The audio mode's panel: its clip properties (`id` any of its
    // commands); a file taken as a new track; one of its commands, its
    // track count and its commands' enabling.
    virtual void AudioCommand(UINT id) = 0;
    virtual void ShowAudioPanelClip(LPCSTR path) = 0;
    virtual void AudioPanelCommand(UINT id) = 0;
    virtual INT GetAudioTrackCount() = 0;
    virtual void OnUpdateAudioCommand(CCmdUI* pCmdUI) = 0;
};

// Drag and drop: the view's drag loop, which holds the mouse capture while
// a drag lasts.
class CSBDragParts {
public:
    virtual ~CSBDragParts() = default;

    // Starts a drag of `kind` from `source`; FALSE when it is refused.
    virtual BOOL BeginDrag(INT kind, CWnd* source) = 0;
    virtual BOOL IsDragging() = 0;
    // The mouse moved or its button went up at a point of the view's
    // client area; the capture was lost (to another window, a cancelled
    // mode or Escape), which ends a drag without a drop.
    virtual void DragMouseMove(CPoint client) = 0;
    virtual void DragButtonUp(CPoint client) = 0;
    virtual void DragCaptureLost() = 0;
};

// Every neighbour's operations, and the view's own: the frame's edit
// commands, the files handed to it, the library and the tool bars.
class CSBViewParts : public CSBStripParts, public CSBPreviewParts, public CSBModeParts, public CSBDragParts {
public:
    // The frame's edit commands, routed by the edit focus.
    virtual void EditCut() = 0;
    virtual void EditCopy() = 0;
    virtual void EditPaste() = 0;
    virtual void EditDelete() = 0;
    // The library file opened (the default one for null or empty).
    virtual void OpenLibrary(LPCSTR path) = 0;
    // The previewed clip saved as a new file.
    virtual void SaveClipAs() = 0;
    // The previewed scene forgotten when it shows `path`.
    virtual void ForgetPreviewedFile(LPCSTR path) = 0;
    // The previewed scene split at the preview's current frame.
    virtual LRESULT SplitPreviewedScene() = 0;
    // The clip being saved reached `percent`.
    virtual LRESULT ShowClipProgress(WPARAM percent) = 0;
    // The storyboard's media checked for missing files again.
    virtual void RecheckMedia() = 0;
    virtual void UpdateCommandButtons(BOOL selectionChanged, BOOL busy) = 0;
    // The folder a production writes to, for the library.
    virtual void SetLibraryOutputPath(LPCSTR path) = 0;
    // The library window's commands.
    virtual void OnLibraryCommand(UINT id) = 0;
    virtual void OnUpdateLibraryCommand(CCmdUI* pCmdUI) = 0;
    // The top tool bar: the main window's title changed, or a popup menu
    // closed with the cursor at the screen point.
    virtual void RedrawToolBar() = 0;
    virtual void OnMenuClosed(INT x, INT y) = 0;
};
