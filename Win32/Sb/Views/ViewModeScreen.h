#pragma once
// The editing screen as the editing modes and the view's hand-overs see it,
// over the storyboard view: its preview area, strip (through the view's
// strip neighbour) and library, its preview controls and command buttons,
// the keep-scene question (the skinned CKeepSceneDlg), and for the
// hand-overs the view's modes. UI thread only.

#include "Win32/Sb/Views/ViewHandOvers.h"

class CSBView;

class CViewModeScreen : public CHandOverScreen {
public:
    explicit CViewModeScreen(CSBView& view) : m_view(view) {}

    StoryboardItem* GetPreviewedItem() override;
    INT GetPreviewedSlot() override;
    void PreviewItem(StoryboardItem* item, INT fromStoryboard) override;
    Scene* DetachPreviewScene(BOOL stop, BOOL forget) override;
    LRESULT TellPreviewOfSelection(WPARAM fromStrip, LPARAM defaultTransition) override;
    void SetPreviewEditMode(INT flag) override;
    void SetEditorPlaybackRate(INT on) override;
    void SelectPanelButton(UINT id, INT state) override;
    void DisablePreviewButtons() override;
    void SelectControlPanel(INT kind) override;
    void StopAndClearPreview() override;
    void UseOwnPlayer() override;
    void StartPlayback(INT flag) override;
    void EnableTransport(DWORD buttons) override;
    void ReleasePlayerAudio() override;
    void ClearPreviewMarkers() override;
    void PrepareForCapture() override;
    void SetPreviewTitle(UINT stringId) override;
    void InvalidatePreview() override;
    BOOL GetStripSelection(INT* first, INT* last) override;
    INT GetStripCurrentSlot() override;
    void SelectSlotAndScroll(INT slot) override;
    void SelectStripSlot(INT slot) override;
    void InvalidateStrip() override;
    void SetLibraryModeTabs(EditingMode mode) override;
    void StopLibraryAudio() override;
    CWnd* GetOwnerWindow() override;
    CPreviewArea* GetPreviewArea() override;
    void RedrawPreviewControls() override;
    void UpdateCommandButtons(BOOL selectionChanged, BOOL busy) override;
    INT AskKeepScene() override;
    BOOL SaveSceneToLibrary(Scene* scene) override;
    BOOL IsControlHeld() override;
    BOOL UsesLargeFonts() override;
    INT GetPreviewFrame() override;
    void BeginPreviewProgress(LPCSTR caption) override;
    void EndPreviewProgress() override;
    void SetPreviewProgressCaption(LPCSTR caption) override;
    void SetPreviewProgress(INT value) override;
    void CallLibrary(LPCSTR path, INT flag1, INT flag2) override;
    void RefreshMediaFile(LPCSTR path) override;
    void AddMediaToStoryboard(LPCSTR path, BOOL select) override;
    void RepaintNow() override;
    void ShowMessage(UINT stringId, LPCSTR argument) override;
    void RepaintCell(INT slot) override;
    void PreviewSelectionInModePanel() override;
    void CloseModePanel() override;

private:
    CSBView& m_view;
};
