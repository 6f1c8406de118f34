#pragma once
// CViewPreview: the storyboard view's preview area as its neighbour, over
// the preview window the view owns and its two panels: the previewed item,
// its player's frame and the progress line, a file shown, the scene taken
// away, the mode column's and the transport's buttons, the in and out
// points, the size, the players and their rate, a frame grabbed, the audio
// panel's player, and what the editing
// modes and the view's hand-overs ask of it. Without the preview window
// each operation does nothing and each question answers "none".
// UI thread only.

#include <memory>

#include "Win32/Sb/Views/ViewParts.h"

class CPreviewArea;
struct ViewLayout;

class CViewPreview : public CSBPreviewParts {
public:
    // `window` is where the view keeps its preview window (null until the
    // view made it); `layout` the view's layout, which places the video
    // and the controls below it.
    CViewPreview(const std::unique_ptr<CPreviewArea>& window, const ViewLayout& layout)
        : m_window(window), m_layout(layout)
    {
    }

    StoryboardItem* GetPreviewedItem() override;
    INT GetPreviewFrame() override;
    BOOL HasActivePlayer() override;
    BOOL HasProgressCaption() override;
    INT GetProgress() override;
    void PreviewMediaFile(LPCSTR path, INT itemKind) override;
    INT GetPreviewedSlot() override;
    void PreviewItem(StoryboardItem* item, INT fromStoryboard) override;
    INT GetPreviewPosition() override;
    void SeekPreview(INT milliseconds) override;
    void PreviewRange(INT first, INT last) override;
    void SetPreviewOrigin(StoryboardItem* item) override;
    void FollowPreviewedItemLength() override;
    std::unique_ptr<Scene> DetachPreviewScene(BOOL stop, BOOL forget) override;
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
    void SetPreviewSize(INT sizeIndex) override;
    void EnablePreviewShuttle(BOOL enable) override;
    void RefreshPlaybackRate() override;
    BITMAPINFOHEADER* GrabPreviewFrame() override;
    void EnableCommandButton(UINT id, BOOL enable) override;
    void ShowToolTips(BOOL on) override;
    void RedrawVideo() override;
    BOOL GetVideoArea(RECT* rect, HWND* window) override;
    LRESULT TellOfStripSelection(WPARAM fromStrip, LPARAM defaultTransition) override;
    CPreviewArea* GetPreviewArea() override { return m_window.get(); }
    void SetPreviewEditMode(INT flag) override;
    void SetEditorPlaybackRate(INT on) override;
    void SelectPanelButton(UINT id, INT state) override;
    void DisablePreviewButtons() override;
    // The transport put back belongs to the preview area, which takes its
    // play and seek commands.
    void SelectControlPanel(INT kind) override;
    void UseOwnPlayer() override;
    void StartPlayback(INT flag) override;
    void ReleasePlayerAudio() override;
    void ClearPreviewMarkers() override;
    void PrepareForCapture() override;
    void SetPreviewTitle(UINT stringId) override;
    void InvalidatePreview() override;
    void RedrawPreviewControls() override;
    void BeginPreviewProgress(LPCSTR caption) override;
    void EndPreviewProgress() override;
    void SetPreviewProgressCaption(LPCSTR caption) override;
    void SetPreviewProgress(INT value) override;

private:
    // The preview area, when its window exists.
    CPreviewArea* Window() const;

    const std::unique_ptr<CPreviewArea>& m_window;
    const ViewLayout& m_layout;
};
