#pragma once
// Stand-ins for the storyboard view's neighbours: every operation does
// nothing (or answers "none"), so that a test's stand-in overrides only
// what it looks at. A test installs one with CSBView::SetStrip, SetPreview,
// SetModes or SetDrag and keeps the other neighbours real. The program's
// own neighbours have no such defaults.

#include <memory>

#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Views/SBView.h"

class StripStandIn : public CSBStripParts {
public:
    BOOL GetStripSelection(INT* /*first*/, INT* /*last*/) override { return FALSE; }
    INT GetStripCurrentSlot() override { return -1; }
    void SelectSlotAndScroll(INT /*slot*/) override {}
    void SetStripCurrentSlot(INT /*slot*/) override {}
    void ResetStripSelection() override {}
    void SelectAllSlots() override {}
    void ClearStripSelection() override {}
    void PreviewStripSelection() override {}
    void BrowseMediaForSelection() override {}
    void AddSelectionToLibrary() override {}
    void RedrawStrip() override {}
    void RefreshAfterEdit() override {}
    void SendKeyToStrip(UINT /*key*/) override {}
    void SelectStripSlot(INT /*slot*/) override {}
    void InvalidateStrip() override {}
    void RepaintCell(INT /*slot*/) override {}
    void CutStripSelection() override {}
    void CopyStripSelection() override {}
    void PasteIntoStrip() override {}
    void DeleteStripSelection() override {}
    INT GetStripEndSlot() override { return -1; }
    void InsertFileIntoStrip(LPCSTR /*path*/, BOOL /*select*/) override {}
};

class PreviewStandIn : public CSBPreviewParts {
public:
    StoryboardItem* GetPreviewedItem() override { return nullptr; }
    INT GetPreviewFrame() override { return -1; }
    BOOL HasActivePlayer() override { return FALSE; }
    BOOL HasProgressCaption() override { return FALSE; }
    INT GetProgress() override { return 0; }
    void PreviewMediaFile(LPCSTR /*path*/, INT /*itemKind*/) override {}
    INT GetPreviewedSlot() override { return -1; }
    void PreviewItem(StoryboardItem* /*item*/, INT /*fromStoryboard*/) override {}
    INT GetPreviewPosition() override { return 0; }
    void SeekPreview(INT /*milliseconds*/) override {}
    void PreviewRange(INT /*first*/, INT /*last*/) override {}
    void SetPreviewOrigin(StoryboardItem* /*item*/) override {}
    void FollowPreviewedItemLength() override {}
    std::unique_ptr<Scene> DetachPreviewScene(BOOL /*stop*/, BOOL /*forget*/) override { return nullptr; }
    void EnableModeSelectorRows(BOOL /*enable*/, INT /*rows*/) override {}
    BOOL IsModeButtonEnabled(UINT /*id*/) override { return FALSE; }
    void EnablePreviewTransport(DWORD /*buttons*/) override {}
    void StopAndClearPreview() override {}
    void ClearPreviewPoints() override {}
    void RebuildPlayers() override {}
    void ResumeAudioPanel() override {}
    void PauseAudioPanel() override {}
    void TellTransportOfArrivedDevice(WPARAM /*event*/) override {}
    void SetPreviewSize(INT /*sizeIndex*/) override {}
    void EnablePreviewShuttle(BOOL /*enable*/) override {}
    void RefreshPlaybackRate() override {}
    BITMAPINFOHEADER* GrabPreviewFrame() override { return nullptr; }
    void EnableCommandButton(UINT /*id*/, BOOL /*enable*/) override {}
    void ShowToolTips(BOOL /*on*/) override {}
    void RedrawVideo() override {}
    BOOL GetVideoArea(RECT* /*rect*/, HWND* /*window*/) override { return FALSE; }
    LRESULT TellOfStripSelection(WPARAM /*fromStrip*/, LPARAM /*defaultTransition*/) override { return 0; }
    CPreviewArea* GetPreviewArea() override { return nullptr; }
    void SetPreviewEditMode(INT /*flag*/) override {}
    void SetEditorPlaybackRate(INT /*on*/) override {}
    void SelectPanelButton(UINT /*id*/, INT /*state*/) override {}
    void DisablePreviewButtons() override {}
    void SelectControlPanel(INT /*kind*/) override {}
    void UseOwnPlayer() override {}
    void StartPlayback(INT /*flag*/) override {}
    void ReleasePlayerAudio() override {}
    void ClearPreviewMarkers() override {}
    void PrepareForCapture() override {}
    void SetPreviewTitle(UINT /*stringId*/) override {}
    void InvalidatePreview() override {}
    void RedrawPreviewControls() override {}
    void BeginPreviewProgress(LPCSTR /*caption*/) override {}
    void EndPreviewProgress() override {}
    void SetPreviewProgressCaption(LPCSTR /*caption*/) override {}
    void SetPreviewProgress(INT /*value*/) override {}
};

class ModesStandIn : public CSBModeParts {
public:
    EditingMode GetMode() override { return EditingMode::None; }
    void SetMode(EditingMode /*mode*/) override {}
    UINT GetModePanelId() override { return 0; }
    KLToolDialog* GetOpenModePanel() override { return nullptr; }
    void PlaceModePanel() override {}
    void TellModePanelOfRebuiltPlayers() override {}
    void TellModePanelOfDeviceChange(WPARAM /*event*/, LPARAM /*data*/) override {}
    LRESULT CloseModePanel() override { return 0; }
    LRESULT RunToolCommand(UINT /*command*/) override { return 0; }
    LRESULT ToolResult(UINT /*command*/) override { return 0; }
    LRESULT StripSelectionChanged(WPARAM /*fromStrip*/, LPARAM /*defaultTransition*/) override { return 0; }
    BOOL KeepPreviewedScene(INT /*stop*/) override { return TRUE; }
    void EditPreviewedScene() override {}
    void PreviewSelectionInModePanel() override {}
    void AudioCommand(UINT /*id*/) override {}
    void ShowAudioPanelClip(LPCSTR /*path*/) override {}
    void AudioPanelCommand(UINT /*id*/) override {}
    INT GetAudioTrackCount() override { return 0; }
    void OnUpdateAudioCommand(CCmdUI* pCmdUI) override { pCmdUI->Enable(FALSE); }
};

class DragStandIn : public CSBDragParts {
public:
    BOOL BeginDrag(INT /*kind*/, CWnd* /*source*/) override { return FALSE; }
    BOOL IsDragging() override { return FALSE; }
    void DragMouseMove(CPoint /*client*/) override {}
    void DragButtonUp(CPoint /*client*/) override {}
    void DragCaptureLost() override {}
};
