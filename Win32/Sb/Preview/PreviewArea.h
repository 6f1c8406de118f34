#pragma once
// CPreviewArea: the preview window at the top right of the storyboard view.
// It owns the video panel, the mode selector down the view's left edge, the
// transport panel under the picture and two players: the storyboard player
// (RDXControl, which shows scenes, transitions and runs of slots with their
// effects) and the DirectShow clip player (CAMPlayControl). One CPlayControl
// is active at a time: one of those two, or the audio panel's player while
// the audio mode is open. The area keeps a private copy of the previewed
// scene, decides which player shows it by the editing mode, drives the
// active player from its transport panel, its frame timer (42) and the
// view's commands, keeps the two button panels' enable state in step with
// the strip selection, runs the drag-and-drop protocol for the picture, and
// is where long operations (a production included) show their progress.
//
// What it needs of the view goes through CPreviewHost; what the video
// panel asks of it through CVideoPlayerParent; a production shows its
// picture, progress, slider and labels through the operations below (the
// shell hands them to the producer). The players' graph events arrive as posted
// messages (kGraphEventMessage); everything runs on the UI thread.
//
// The class is written in six files, one job each, and its members below
// are grouped by the file that holds them:
//   PreviewArea.cpp         the window, its panels and layout, the two
//                           players and which one is active, the previewed
//                           scene or file, full screen, the video panel's
//                           questions;
//   PreviewTransport.cpp    the transport: player commands, the in and out
//                           points, play and pause, the frame timer and the
//                           position labels, seeking, the strip's selection
//                           notice, the players' graph events;
//   PreviewModeButtons.cpp  the buttons: which modes and transport buttons
//                           a scene, a transition or a pass-through file
//                           allows, the mode selector's rows and place;
//   PreviewStatus.cpp       the words and a production's display: progress,
//                           title, status line, the production's picture,
//                           slider and labels;
//   PreviewDrops.cpp        drag and drop: the previewed scene dragged out,
//                           library items, strip cells and desktop files
//                           dropped in;
//   PreviewToolkitLinks.cpp the answers the toolkit's panels ask of the area
//                           (InstallPreviewToolkitLinks).

#include <map>
#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Base/Bitmap.h"
#include "Win32/Sb/Preview/VideoPlayerParent.h"
#include "Win32/Toolkit/DragMessages.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

class CAMPlayControl;
class CIplImage;
class CPlayControl;
class CPreviewHost;
class CSBDoc;
class KLToolDialog;
class QKLCDCtrlPanel;
class QKLCtrlPanel;
class QKLModeCtrlPanel;
class QKLPlayCtrlPanel;
class RDXControl;
class Scene;
class StoryboardItem;
class TransitionEffect;
class c_VideoPlayer;

// Installs the preview area's answers to the toolkit's scene-effect query and
// preview-area link (PreviewToolkitLinks.cpp); Create does it once.
void InstallPreviewToolkitLinks();

class CPreviewArea : public CWnd, public CVideoPlayerParent {
public:
    // Messages the area answers.
    static constexpr UINT kLoadPlayers = 0x609;
    static constexpr UINT_PTR kFrameTimer = 42;
    // The DirectShow player's loop notice: kGraphEventMessage with this
    // lParam.
    static constexpr LPARAM kLoopNotice = 42;
    static constexpr int kBackgroundBitmap = 396;
    // Preview kinds.
    static constexpr INT kPlainPreview = 0;
    static constexpr INT kEditingPreview = 1;
    static constexpr INT kRunPreview = 2;
    static constexpr INT kCapturePreview = 3;
    // The pass-through kinds the area tells apart.
    static constexpr INT kPassThroughWindowsMedia = 514;
    static constexpr INT kPassThroughRealMedia = 1026;

    // --- PreviewArea.cpp: the window, its panels, the players and the
    // previewed material.
    CPreviewArea();
    ~CPreviewArea() override;

    void SetDocument(CSBDoc* document) { m_pDoc = document; }
    // The view's part of the area's world; null: as a view with nothing.
    void SetHost(CPreviewHost* host);
    // The same, owned by the area from now on.
    void AdoptHost(std::unique_ptr<CPreviewHost> host);
    BOOL Create(CWnd* parent, const RECT& rect, UINT id);

    // The video panel's preview size index (0 to 12) and the video size it
    // gives; a new index takes effect at the next ReleasePlayers.
    void SetSizeIndex(INT index);
    INT GetSizeIndex() const { return m_nSizeIndex; }
    CSize GetVideoSize() const;
    // The whole video panel's size at the current size index (the picture
    // in its skin or frames), or the picture's while the skin is not loaded:
    // the size the view lays the preview area out for.
    CSize GetPlayerSize() const;

    // Transport panel of kind 0 (playback), 1 (CD) or 2-5 (DV devices);
    // the result of the new panel's creation.
    static constexpr INT kCdPanelKind = 1;
    INT SelectControlPanel(INT kind, CWnd* notify);
    INT GetPanelKind() const { return m_nPanelKind; }
    QKLCtrlPanel* GetTransportPanel() const { return m_pControlPanel.get(); }
    QKLPlayCtrlPanel* GetPlayPanel() const;
    QKLCDCtrlPanel* GetCDPanel() const;
    QKLModeCtrlPanel* GetModePanel() const { return m_pModePanel.get(); }
    c_VideoPlayer* GetVideoPlayer() const { return m_pVideoPlayer.get(); }
    HWND GetVideoPlayerHwnd() const;
    CRect GetVideoRect() const;
    const CRect* GetVideoAreaRect() const;

    // Players.
    void ReleasePlayers();
    void UseRdxControl();
    void SetEditorPlaybackRate(BOOL flag);
    BOOL IsEditorRate() const;
    void ReleasePlayerAudio();
    INT GetPosition() const;
    INT GetCurrentFrame() const;
    // 0 none, 1 the storyboard player, 2 the DirectShow player, 3 another
    // (the audio panel's).
    INT GetActivePlayerKind() const;
    RDXControl* GetRdxControl() const { return m_pRdxControl.get(); }
    CAMPlayControl* GetAMPlayer() const { return m_pAMPlayer.get(); }
    INT GetPreviewKind() const { return m_nPreviewKind; }
    // A 24-bit DIB of the frame one frame before the position; the caller
    // frees it (FreeDib). Null without a scene or a frame.
    BITMAPINFOHEADER* GrabCurrentFrame(BOOL nativeSize);
    void OnEditModeChanged(INT kind);
    void SetupPlayers(BOOL send);

    // Previewed material.
    void SetPreviewScene(StoryboardItem* item, INT send);
    void PreviewFile(LPCSTR path, INT send, INT itemKind);
    Scene* DetachScene(BOOL stop, BOOL forgetSource);
    void SetPreviewSceneIfNone(Scene* scene);
    void StopAndClear();
    void PlayStripRange(INT first, INT last);
    void PreviewRange(INT first, INT last) { PlayStripRange(first, last); }
    BOOL PlayStripSelection();
    // The slot whose item the previewed scene came from; -1 for none.
    INT GetCurrentSlotIndex() const;
    // The slot holding `item` (compared by address), or -1.
    INT SlotOf(const StoryboardItem* item) const;
    StoryboardItem* GetCurrentItem() const;
    // The storyboard item the previewed scene now comes from.
    void SetOriginItem(StoryboardItem* item) { m_pSourceItem = item; }
    // The previewed scene's storyboard item was given a new length where it
    // stands (a still's length set for the storyboard): the preview's copy
    // takes it and is shown again.
    void FollowSourceLength();
    INT GetEditedTransitionSlot() const { return m_nEditedSlot; }

    // Full screen.
    BOOL IsPlayerFullScreen();
    BOOL ToggleFullScreen();
    BOOL GetFullScreenSwitch() const { return m_bFullScreen; }

    // The video panel's questions.
    CPlayControl* GetActivePlayer() override { return m_pActivePlayer; }
    void ToggleFullScreenPreview() override { ToggleFullScreen(); }
    EditingMode GetEditingMode() override;
    const SceneAudio* GetPreviewedSceneAudio() override;
    HWND GetModePanelWindow() override;

    // The application was deactivated or activated again.
    void OnApplicationActivate(BOOL active);
    // The audio mode's panel made its player again: after the program came
    // back to the front, the sound takes up where it stood, playing on when
    // it played as the program went to the background.
    void AudioPlayerRebuilt();

    // --- PreviewModeButtons.cpp: the button panels.
    void UpdateButtons();
    void EnableBothPanels(DWORD modeMask, DWORD transportMask);
    void SelectPanelButton(UINT id, INT state);
    // The mode selector's buttons by command id; the last state asked is
    // what IsPanelButtonEnabled answers.
    void EnablePanelButton(UINT id, BOOL enable);
    BOOL IsPanelButtonEnabled(UINT id) const;
    BOOL IsModeButtonEnabled(UINT id) const;
    void SetModeEnabled(INT mode, INT flag);
    void SetTransitionModeFlag();
    void SetModeFlagsForTransition(TransitionEffect* effect);
    void SetModeButtons(DWORD mask);
    void SetToolTips(BOOL on);
    BOOL GetToolTips() const { return m_bToolTips; }
    // Places the mode selector over the view's mode column.
    void PlaceModeSelector(const CRect& rect);
    // The mode selector draws all its elements again.
    void RedrawModePanel();
    void ClearSliderMarkers();
    void PrepareForCapture();

    // --- PreviewTransport.cpp: the transport.
    void PlayPause();
    BOOL SetPoints(INT command);
    void SeekCommand(WPARAM code, INT milliseconds);
    void ShowPosition(double milliseconds, BOOL moveSlider);
    void RefreshLabels();
    static CString FormatTime(double milliseconds);
    void SyncTransport();
    void Refresh(BOOL redrawVideo);
    void RedrawVideo();
    void RedrawActivePlayer();
    void SeekTo(INT milliseconds);
    void PositionOnScene(TransitionEffect* effect);
    void StartPlayback(BOOL send);
    BOOL IsTimerRunning() const { return m_bTimerRunning; }
    BOOL GetLoop() const { return m_bLoop; }

    // --- PreviewStatus.cpp: progress and status text.
    void SetProgressText(LPCSTR text);
    void BeginProgress();
    void SetProgress(int value);
    void EndProgress();
    void ResetProgress();
    void SetProductionFile(LPCSTR path);
    void SetTitle(LPCSTR text);
    void SetStatusText(LPCSTR text);
    CString& ComposeTitle(CString& text);
    const CString& GetStatusCaption() const { return m_strStatus; }
    const CString& GetTitleCaption() const { return m_strTitle; }
    UINT GetProgressValue() const { return m_nProgress; }
    // The video panel's status line.
    void SetViewStatus(LPCSTR text) override;

    // A production's picture in the video panel and its position on the
    // transport's slider and labels.
    void ShowImage(CIplImage* image, BOOL keep);
    void SetSliderRange(double start, double stop);
    void SetSliderPosition(double milliseconds);
    void EnableSlider(BOOL enable);
    void SetLabel(LPCSTR text, INT label);

protected:
    // PreviewArea.cpp.
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnLoadPlayers(WPARAM wParam, LPARAM lParam);
    // PreviewTransport.cpp.
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnPlayerCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPointCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStripSelectionNotice(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCaptureStarted(WPARAM wParam, LPARAM lParam);
    // PreviewDrops.cpp.
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnDropFiles(HDROP drop);
    afx_msg LRESULT OnBeginDrag(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCanAccept(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDrop(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTakeBack(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // PreviewArea.cpp.
    CPreviewHost& Host() const;
    EditingMode Mode() const;
    KLToolDialog* OpenModePanel() const;
    CRect TransportRect() const;
    CRect ToClient(const CRect& viewRect) const;
    void CreateRdxControl();
    void CreateAmPlayer();
    void DeletePlayers(LPCSTR logLine);
    // The DirectShow player takes the preview scene; false when it cannot.
    BOOL LoadAmPlayer(INT passThrough);
    BOOL WantsAmPlayer(INT passThrough) const;
    INT PassThroughKind() const;
    void WaitCursor(BOOL on);
    void KeepAwake(BOOL loaded);
    // PreviewModeButtons.cpp.
    DWORD SceneModeMask(const Scene* scene) const;
    void LimitButtons(DWORD mask);
    void ClearButtonLimit();
    // PreviewTransport.cpp.
    void StartTimer();
    void StopTimer();
    void SetPlaying(BOOL playing);
    void TellCuttingRoom();
    void SetLabelText(INT label, const CString& text);
    void RunPlayerCommand(WPARAM command);
    BOOL IsDvScene() const;
    // Shows the strip's newly selected scene at `slot`.
    void PreviewSelectedScene(INT slot);
    // PreviewStatus.cpp.
    void UpdateProgressDisplay();
    // PreviewDrops.cpp.
    void BeginDragScene();

    CRect m_rcControls;
    UINT m_nBaseId = 0;
    INT m_nPanelKind = -1;
    std::unique_ptr<QKLModeCtrlPanel> m_pModePanel;
    CString m_strStatus;
    UINT m_nProgress = 0;
    BOOL m_bProgressShown = FALSE;
    BOOL m_bStreamsWmv = FALSE;
    BOOL m_bStreamsRm = FALSE;
    CString m_strTitle;
    std::unique_ptr<c_VideoPlayer> m_pVideoPlayer;
    std::unique_ptr<QKLCtrlPanel> m_pControlPanel;
    CSBDoc* m_pDoc = nullptr;
    CPlayControl* m_pActivePlayer = nullptr;
    std::unique_ptr<RDXControl> m_pRdxControl;
    std::unique_ptr<CAMPlayControl> m_pAMPlayer;
    INT m_nPreviewKind = kPlainPreview;
    BOOL m_bStartPending = FALSE;
    std::unique_ptr<Scene> m_pScene;
    StoryboardItem* m_pSourceItem = nullptr;
    INT m_nEditedSlot = -1;
    double m_dPosition = 0;
    BOOL m_bTimerRunning = FALSE;
    BOOL m_bLoop = FALSE;
    BOOL m_bFullScreen = FALSE;
    BOOL m_bAudioStopped = FALSE;
    // Where the audio mode's sound stood when the program went to the
    // background (negative when it did not), and whether it was playing.
    INT m_nAudioHeldAt = -1;
    BOOL m_bAudioPlayOnReturn = FALSE;

    CPreviewHost* m_pHost = nullptr;
    std::unique_ptr<CPreviewHost> m_pOwnedHost;
    INT m_nSizeIndex = 4;
    BOOL m_bToolTips = TRUE;
    BOOL m_bWaitCursor = FALSE;
    std::map<UINT, BOOL> m_buttons;
};
