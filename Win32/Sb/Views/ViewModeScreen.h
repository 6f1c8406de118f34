#pragma once
// The editing screen as the editing modes and the view's hand-overs see it,
// over the storyboard view: its preview area, strip and library, its preview
// controls and command buttons, the keep-scene question (the skinned
// CKeepSceneDlg) and the messages. UI thread only.

#include "Win32/Sb/Views/ViewHandOvers.h"

class CSBView;

class CViewModeScreen : public CHandOverScreen {
public:
    explicit CViewModeScreen(CSBView& view) : m_view(view) {}

    StoryboardItem* GetPreviewedItem() override;
    INT GetPreviewedSlot() override;
    void PreviewItem(StoryboardItem* item, INT fromStoryboard) override;
    Scene* DetachPreviewScene(BOOL stop, BOOL forget) override;
    LRESULT SendToPreview(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Preview(const char* operation, INT a, INT b) override;
    BOOL GetStripSelection(INT* first, INT* last) override;
    INT GetStripCurrentSlot() override;
    void Strip(const char* operation, INT value) override;
    void Library(const char* operation, INT value) override;
    CWnd* GetOwnerWindow() override;
    CPreviewArea* GetPreviewArea() override;
    void RedrawPreviewControls() override;
    void UpdateCommandButtons(BOOL selectionChanged, BOOL busy) override;
    INT AskKeepScene() override;
    BOOL SaveSceneToLibrary(Scene* scene) override;
    BOOL IsControlHeld() override;
    BOOL UsesLargeFonts() override;
    INT GetPreviewFrame() override;
    void PreviewText(const char* operation, LPCSTR text) override;
    void CallLibrary(LPCSTR path, INT flag1, INT flag2) override;
    void RefreshMediaFile(LPCSTR path) override;
    void AddMediaToStoryboard(LPCSTR path, BOOL select) override;
    void RepaintNow() override;
    void ShowMessage(UINT stringId, LPCSTR argument) override;
    void RepaintCell(INT slot) override;

private:
    CSBView& m_view;
};
