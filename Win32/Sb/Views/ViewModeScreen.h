#pragma once
// The editing screen as the editing modes see it, over the storyboard view:
// its preview area, strip and library, its preview controls and command
// buttons, and the keep-scene question. UI thread only.

#include "Win32/Sb/Views/EditingModes.h"

class CSBView;

class CViewModeScreen : public CModeScreen {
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
    // The keep-scene dialog joins with the question dialogs; until then a
    // changed scene is kept previewed (the cancel answer).
    INT AskKeepScene() override { return CEditingModes::kKeepCancel; }
    BOOL IsControlHeld() override;
    BOOL UsesLargeFonts() override { return FALSE; }

private:
    CSBView& m_view;
};
