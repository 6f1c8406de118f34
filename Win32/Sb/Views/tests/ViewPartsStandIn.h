#pragma once
// View parts for tests: every operation of the view's parts does nothing
// (or answers "none"), so that a test's stand-in overrides only what it
// looks at. The program's own parts have no such defaults.

#include "Win32/Sb/Views/SBView.h"

class ViewPartsStandIn : public CSBViewParts {
public:
    // The strip.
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
    void ApplyToCurrentMaterial(const COLORREF* /*value*/) override {}
    void TrimCurrentScene(const Scene& /*edited*/, double /*thumbnailSeconds*/) override {}
    void SetCurrentThumbnailTime(double /*seconds*/) override {}

    // The preview area.
    StoryboardItem* GetPreviewedItem() override { return nullptr; }
    INT GetPreviewFrame() override { return -1; }
    BOOL HasActivePlayer() override { return FALSE; }
    BOOL HasProgressCaption() override { return FALSE; }
    INT GetProgress() override { return 0; }
    void PreviewMediaFile(LPCSTR /*path*/) override {}
    void DetachPreviewScene(BOOL /*stop*/, BOOL /*forget*/) override {}
    void EnableModeSelectorRows(BOOL /*enable*/, INT /*rows*/) override {}
    BOOL IsModeButtonEnabled(UINT /*id*/) override { return FALSE; }
    void EnablePreviewTransport(DWORD /*buttons*/) override {}
    void StopAndClearPreview() override {}
    void ClearPreviewPoints() override {}
    void RebuildPlayers() override {}
    void ResumeAudioPanel() override {}
    void PauseAudioPanel() override {}
    void PostToTransportPanel(UINT /*message*/, WPARAM /*wParam*/) override {}

    // The editing modes.
    EditingMode GetMode() override { return EditingMode::None; }
    void SetMode(EditingMode /*mode*/) override {}
    UINT GetModePanelId() override { return 0; }
    KLToolDialog* GetOpenModePanel() override { return nullptr; }
    void PostToModePanel(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) override {}
    LRESULT CloseModePanel() override { return 0; }
    LRESULT OpenTool(UINT /*command*/) override { return 0; }
    LRESULT ToolResult(UINT /*command*/) override { return 0; }
    LRESULT StripSelectionChanged(WPARAM /*fromStrip*/, LPARAM /*defaultTransition*/) override { return 0; }
    BOOL KeepPreviewedScene(INT /*ask*/) override { return TRUE; }
    void EditPreviewedScene() override {}
    void AudioCommand(UINT /*id*/) override {}
    void ShowAudioPanelClip(LPCSTR /*path*/) override {}
    void AudioPanelCommand(UINT /*id*/) override {}
    INT GetAudioTrackCount() override { return 0; }
    void OnUpdateAudioCommand(CCmdUI* pCmdUI) override { pCmdUI->Enable(FALSE); }

    // Drag and drop.
    BOOL BeginDrag(INT /*kind*/, CWnd* /*source*/) override { return FALSE; }
    BOOL IsDragging() override { return FALSE; }
    void DragMouseMove(CPoint /*client*/) override {}
    void DragButtonUp(CPoint /*client*/) override {}
    void DragCaptureLost() override {}

    // The view's own.
    void EditCut() override {}
    void EditCopy() override {}
    void EditPaste() override {}
    void EditDelete() override {}
    void OpenLibrary(LPCSTR /*path*/) override {}
    void SaveClipAs() override {}
    void ForgetPreviewedFile(LPCSTR /*path*/) override {}
    LRESULT SplitPreviewedScene() override { return 0; }
    LRESULT ShowClipProgress(WPARAM /*percent*/) override { return 0; }
    void RecheckMedia() override {}
    void UpdateCommandButtons(BOOL /*selectionChanged*/, BOOL /*busy*/) override {}
    void SetLibraryOutputPath(LPCSTR /*path*/) override {}
    void OnLibraryCommand(UINT /*id*/) override {}
    void OnUpdateLibraryCommand(CCmdUI* pCmdUI) override { pCmdUI->Enable(FALSE); }
    void RedrawToolBar() override {}
    void OnMenuClosed(INT /*x*/, INT /*y*/) override {}
};
