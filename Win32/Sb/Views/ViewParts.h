#pragma once
// The storyboard view's four neighbours, each declared by what the view and
// the windows around it ask of it: the strip, the preview area, the editing
// modes and the drag loop. The view owns one object of each (ViewStrip.h,
// ViewPreview.h, ViewModes.h, ViewDrag.h), each built over the window it
// works on, and reaches it as Strip(), Preview(), Modes() and Drag(); a
// neighbour that needs another finds it the same way, through
// CSBNeighbours. A test may stand in for any one of them (CSBView::SetStrip,
// ...) and keep the others real. Every operation is typed: no program
// message is re-encoded on the way. UI thread only.

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/EditingMode.h"

class CPreviewArea;
class KLToolDialog;
class Scene;
class StoryboardItem;

// The storyboard strip.
class CSBStripParts {
public:
    virtual ~CSBStripParts() = default;

    // The selected slots (FALSE without a selection) and the current slot
    // (-1 without one).
    virtual BOOL GetStripSelection(INT* first, INT* last) = 0;
    virtual INT GetStripCurrentSlot() = 0;
    BOOL HasSelection()
    {
        INT first = -1, last = -1;
        return GetStripSelection(&first, &last);
    }
    // `slot` scrolled into view; `slot` made current and the selection
    // notice sent; the selection reset, all selected, cleared, previewed,
    // its media browsed for, added to the library; the strip redrawn now;
    // the strip repainted after an edit (and the preview told of the
    // selection); a key (VK_HOME, VK_END) pressed in the strip.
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
    // `slot` made current without the selection notice; the strip
    // repainted on its next paint; the cell of `slot` repainted now
    // (nothing when the slot has no cell in view).
    virtual void SelectStripSlot(INT slot) = 0;
    virtual void InvalidateStrip() = 0;
    virtual void RepaintCell(INT slot) = 0;
    // The frame's edit commands on the strip: the selection cut, copied or
    // deleted, the clipboard pasted at the current slot (each nothing
    // without a selection).
    virtual void CutStripSelection() = 0;
    virtual void CopyStripSelection() = 0;
    virtual void PasteIntoStrip() = 0;
    virtual void DeleteStripSelection() = 0;
    // The strip's end slot, the one after its last (-1 without the strip).
    virtual INT GetStripEndSlot() = 0;
    // A scene of the file at `path` inserted at the insertion slot (made
    // current with the selection notice when `select`), and the strip
    // repainted now; nothing without the strip window.
    virtual void InsertFileIntoStrip(LPCSTR path, BOOL select) = 0;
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
    // A media file shown in the preview area; `itemKind` is the media type
    // the library knows it by (8, a sound, goes onto the previewed scene in
    // the audio mode), 0 from elsewhere.
    virtual void PreviewMediaFile(LPCSTR path, INT itemKind) = 0;
    // The storyboard slot the previewed scene came from (-1 none); an item
    // previewed (`fromStoryboard` 1: it is the storyboard's); the slots
    // `first` to `last` played as one; the storyboard item the previewed
    // scene now comes from (its slots moved).
    virtual INT GetPreviewedSlot() = 0;
    virtual void PreviewItem(StoryboardItem* item, INT fromStoryboard) = 0;
    // The active player's position (milliseconds, 0 without a player), and
    // the preview sought to a position as the shuttle's release seeks it.
    virtual INT GetPreviewPosition() = 0;
    virtual void SeekPreview(INT milliseconds) = 0;
    virtual void PreviewRange(INT first, INT last) = 0;
    virtual void SetPreviewOrigin(StoryboardItem* item) = 0;
    // The previewed scene's storyboard item got a new length where it
    // stands: the preview shows the scene with it.
    virtual void FollowPreviewedItemLength() = 0;
    // The previewed scene taken away and given to the caller (null when
    // there was none); the mode column's first `rows` rows
    // enabled or disabled, and whether its button `id` is enabled (the
    // View menu's mode items follow them); the transport's buttons enabled
    // by the mask; the preview stopped and cleared; the in and out points
    // cleared (Edit > Clear Marks); the players made again on the next use;
    // the audio panel's player resumed or paused with the program.
    virtual std::unique_ptr<Scene> DetachPreviewScene(BOOL stop, BOOL forget) = 0;
    virtual void EnableModeSelectorRows(BOOL enable, INT rows) = 0;
    virtual BOOL IsModeButtonEnabled(UINT id) = 0;
    virtual void EnablePreviewTransport(DWORD buttons) = 0;
    virtual void StopAndClearPreview() = 0;
    virtual void ClearPreviewPoints() = 0;
    virtual void RebuildPlayers() = 0;
    virtual void ResumeAudioPanel() = 0;
    virtual void PauseAudioPanel() = 0;
    // A device arrived (`event` the device broadcast's): the transport,
    // when it is the CD panel, looks for a disc again.
    virtual void TellTransportOfArrivedDevice(WPARAM event) = 0;
    // The video panel's size row (PreviewSizes.h), which the players take
    // when they are made again (RebuildPlayers); the transport's shuttle
    // enabled or disabled; the playback rate taken again from the options
    // (their rates changed), keeping whether it is the editor's.
    virtual void SetPreviewSize(INT sizeIndex) = 0;
    virtual void EnablePreviewShuttle(BOOL enable) = 0;
    virtual void RefreshPlaybackRate() = 0;
    // The previewed frame as a 24-bit DIB at the clip's own size
    // (CPreviewArea::GrabCurrentFrame), which the caller frees (FreeDib);
    // null without a previewed scene.
    virtual BITMAPINFOHEADER* GrabPreviewFrame() = 0;
    // The command button `id` of the preview's panels (new, open, save,
    // produce, undo, the library's) enabled or disabled; the panels' tool
    // tips on or off; the video redrawn; the video's rectangle and its
    // player's window (FALSE, nothing filled, without a player's window).
    virtual void EnableCommandButton(UINT id, BOOL enable) = 0;
    virtual void ShowToolTips(BOOL on) = 0;
    virtual void RedrawVideo() = 0;
    virtual BOOL GetVideoArea(RECT* rect, HWND* window) = 0;
    // The strip's selection notice (EditingMessage::kSelectionChanged, with
    // its values) sent to the preview area, and its answer (0 without the
    // window). Every notice the preview hears comes from here.
    virtual LRESULT TellOfStripSelection(WPARAM fromStrip, LPARAM defaultTransition) = 0;

    // What the editing modes ask of the preview area. The preview window
    // itself, which the mode panels are made over (null before the view
    // made it); its edit-mode flag; the editor's playback rate on or off;
    // the mode column's button `id` shown in `state`; the transport and the
    // mode column's first twelve buttons disabled; the control panel of
    // `kind` put back; its own player used again; playback started; the
    // active player letting go of the sound device (for the audio panel's
    // player); the slider's in and out markers cleared; the preview made
    // ready for a capture; the title of language string `stringId`; the
    // video and the parts below it repainted; the controls below the video
    // repainted now.
    virtual CPreviewArea* GetPreviewArea() = 0;
    virtual void SetPreviewEditMode(INT flag) = 0;
    virtual void SetEditorPlaybackRate(INT on) = 0;
    virtual void SelectPanelButton(UINT id, INT state) = 0;
    virtual void DisablePreviewButtons() = 0;
    virtual void SelectControlPanel(INT kind) = 0;
    virtual void UseOwnPlayer() = 0;
    virtual void StartPlayback(INT flag) = 0;
    virtual void ReleasePlayerAudio() = 0;
    virtual void ClearPreviewMarkers() = 0;
    virtual void PrepareForCapture() = 0;
    virtual void SetPreviewTitle(UINT stringId) = 0;
    virtual void InvalidatePreview() = 0;
    virtual void RedrawPreviewControls() = 0;
    // The progress line, for the view's hand-overs: begun with its caption,
    // ended and reset, its caption alone changed, its value (hundredths of
    // a percent).
    virtual void BeginPreviewProgress(LPCSTR caption) = 0;
    virtual void EndPreviewProgress() = 0;
    virtual void SetPreviewProgressCaption(LPCSTR caption) = 0;
    virtual void SetPreviewProgress(INT value) = 0;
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
    // The open mode panel when its mode is `mode`, else null.
    KLToolDialog* GetModePanelOf(EditingMode mode);
    // The open mode panel places itself again in the view's mode panel
    // area (the view's layout changed); places its picture again once the
    // preview's players are rebuilt (the preview size changed); hears of a
    // device broadcast (`event`, `data` as the frame got them). Each is
    // posted, and nothing without an open panel.
    virtual void PlaceModePanel() = 0;
    virtual void TellModePanelOfRebuiltPlayers() = 0;
    virtual void TellModePanelOfDeviceChange(WPARAM event, LPARAM data) = 0;
    // A library tool's preset number, and a template record with the
    // panel's answer (0 without a panel), to the open mode panel.
    void ApplyPresetToModePanel(INT preset);
    INT ApplyTemplateToModePanel(void* record);
    // The open mode panel closed; a tool command of the open panel (apply,
    // close, ...), and the result of the open tool asked for before an
    // edit elsewhere (`command` the tool's command, ToolCommand of
    // EditingMessages.h); the strip's selection changed (`fromStrip`
    // kNoticeFromStrip from the strip itself, `defaultTransition`
    // kAskDefaultTransition when the strip asks for its default transition).
    virtual LRESULT CloseModePanel() = 0;
    virtual LRESULT RunToolCommand(UINT command) = 0;
    virtual LRESULT ToolResult(UINT command) = 0;
    virtual LRESULT StripSelectionChanged(WPARAM fromStrip, LPARAM defaultTransition) = 0;
    // The previewed scene given back to the storyboard, or to the user
    // through the keep-scene question when it was changed outside the
    // storyboard; with `stop` nonzero the preview is then stopped and
    // cleared. FALSE when the user cancelled and the scene stays previewed.
    virtual BOOL KeepPreviewedScene(INT stop) = 0;
    // The previewed scene edited in the open mode's panel.
    virtual void EditPreviewedScene() = 0;
    // After the previewed scene was split: the strip's selected scene is
    // previewed (when nothing is) and handed to the open mode panel.
    virtual void PreviewSelectionInModePanel() = 0;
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

// The four neighbours as one neighbour (or the modes, or the view's
// hand-overs) finds another: the view's own, or a test's stand-in, asked
// at each use so that a stand-in installed later is the one reached.
class CSBNeighbours {
public:
    virtual ~CSBNeighbours() = default;
    virtual CSBStripParts& Strip() = 0;
    virtual CSBPreviewParts& Preview() = 0;
    virtual CSBModeParts& Modes() = 0;
    virtual CSBDragParts& Drag() = 0;
};
