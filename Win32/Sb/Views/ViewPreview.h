#pragma once
// CViewPreview: the storyboard view's preview area as its neighbour, over
// the preview window the view owns and its two panels: the previewed item,
// its player's frame and the progress line, a file shown, the scene taken
// away, the mode column's and the transport's buttons, the in and out
// points, the players and the audio panel's player. Without the preview
// window each operation does nothing and each question answers "none".
// UI thread only.

#include "Win32/Sb/Views/ViewParts.h"

class CPreviewArea;
class CSBView;

class CViewPreview : public CSBPreviewParts {
public:
    explicit CViewPreview(CSBView& view) : m_view(view) {}

    StoryboardItem* GetPreviewedItem() override;
    INT GetPreviewFrame() override;
    BOOL HasActivePlayer() override;
    BOOL HasProgressCaption() override;
    INT GetProgress() override;
    void PreviewMediaFile(LPCSTR path) override;
    INT GetPreviewedSlot() override;
    void PreviewItem(StoryboardItem* item, INT fromStoryboard) override;
    void PreviewRange(INT first, INT last) override;
    void SetPreviewOrigin(StoryboardItem* item) override;
    // The scene the preview gave up is the caller's to delete: it is
    // deleted here.
    void DetachPreviewScene(BOOL stop, BOOL forget) override;
    void EnableModeSelectorRows(BOOL enable, INT rows) override;
    BOOL IsModeButtonEnabled(UINT id) override;
    void EnablePreviewTransport(DWORD buttons) override;
    void StopAndClearPreview() override;
    void ClearPreviewPoints() override;
    // The players are made again on the preview area's next use.
    void RebuildPlayers() override;
    void ResumeAudioPanel() override;
    void PauseAudioPanel() override;
    void TellTransportOfArrivedDevice(WPARAM event) override;
    void EnableCommandButton(UINT id, BOOL enable) override;
    void ShowToolTips(BOOL on) override;
    void RedrawVideo() override;
    BOOL GetVideoArea(RECT* rect, HWND* window) override;
    LRESULT TellOfStripSelection(WPARAM fromStrip, LPARAM defaultTransition) override;

private:
    // The preview area, when its window exists.
    CPreviewArea* Window() const;

    CSBView& m_view;
};
