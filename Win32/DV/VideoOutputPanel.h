#pragma once
// CVideoOutputPanel: the docked panel of editing mode 8, output to video.
// It takes the item the preview shows (normally the produced movie), offers
// the outputs the item allows in combo 1281 (0 full screen on this display,
// 1 the capture board's output for MJPG and dmb1 items, 2 DV tape for DV
// items when a DV device is found) and runs the chosen one on Start (3007):
// the movie full screen with the display switched to 800 x 600 x 32, the
// board output through the board's MCI playback window (a video input
// device named "Studio DC..." or "Miro...") or else through DirectShow
// with the AVI source first, or a tape
// recording through the DV back end and the device's transport panel in
// the preview. While an output runs the panel holds the mouse capture, its
// controls are disabled and the progress shows in the status pane (timer
// 42); keys and clicks start an armed output and stop a running one.
// Check box 1019 arms the start, 3013 holds the last picture at the end.
// UI thread only.

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"
#include "Win32/Sb/Preview/PlaybackMessages.h"

class CDVOutputDevice;
class CIplImage;
class CMCIOutputWnd;
class CPreviewArea;
class CVideoOutPlayer;
class Scene;
struct IDirectDraw;
struct BITMAPINFOHEADER;
struct DEVMODEA;

// The hidden edit 1337 that holds the keyboard focus during an output and
// forwards every key-down to the panel.
class CKeyForwardEdit : public CEdit {
protected:
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    DECLARE_MESSAGE_MAP()
};

class CVideoOutputPanel : public KLToolDialog {
public:
    static constexpr EditingMode kMode = EditingMode::VideoOutput;
    static constexpr UINT kModeCommand = 53327;
    static constexpr UINT kTemplate = 159;
    static constexpr UINT kLargeFontTemplate = 160;
    // Controls.
    static constexpr int IDC_DEVICE = 1281;
    static constexpr int IDC_DESCRIPTION = 1285;
    static constexpr int IDC_START = 3007;
    static constexpr int IDC_BOARD_SETTINGS = 3009;
    static constexpr int IDC_START_ARMED = 1019;
    static constexpr int IDC_HOLD_AT_END = 3013;
    static constexpr int IDC_KEY_EDIT = 1337;
    // Output devices (the combo entries' item data).
    static constexpr int kFullScreenOutput = 0;
    static constexpr int kBoardOutput = 1;
    static constexpr int kTapeOutput = 2;
    // Production kinds.
    static constexpr int kPlainItem = 0;
    static constexpr int kAnalogItem = 1;
    static constexpr int kDvItem = 2;
    // Timers.
    static constexpr UINT_PTR kProgressTimer = 42;
    static constexpr UINT_PTR kClearStatusTimer = 43;
    // Messages (the graph's events come as kGraphEventMessage).
    // Posted to itself: the MCI output ended and goes once its window's
    // notification has returned.
    static constexpr UINT kMciOutputEnded = WM_USER + 0x4C9;
    // Posted to itself: the device's video system is not the item's, and
    // the message says so once the transport that told it has done its
    // part (a device chosen in its list stands paused).
    static constexpr UINT kStandardWarning = WM_USER + 0x4CA;
    // Strings.
    static constexpr UINT kLoadingText = 3311;
    static constexpr UINT kRecordingProgress = 2002;
    static constexpr UINT kFullScreenEntry = 5024;
    static constexpr UINT kBoardEntry = 5025;
    static constexpr UINT kTapeEntry = 5026;
    static constexpr UINT kDeviceIsNtsc = 50197;
    static constexpr UINT kDeviceIsPal = 50198;
    static constexpr UINT kRecordingFailed = 50199;
    static constexpr UINT kPlayDescription = 50200;
    static constexpr UINT kTapeDescription = 50201;
    static constexpr UINT kPlayingCaption = 61488;
    static constexpr UINT kRetryText = 61489;
    // The display mode of full-screen output.
    static constexpr DWORD kOutputWidth = 800;
    static constexpr DWORD kOutputHeight = 600;
    static constexpr DWORD kOutputBits = 32;
    // Results of the tape output.
    static constexpr HRESULT kReported = static_cast<HRESULT>(0x80040001);
    static constexpr HRESULT kStandardMismatch = static_cast<HRESULT>(0x80040207);

    CVideoOutputPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts);
    ~CVideoOutputPanel() override;

    BOOL OnInitDialog() override;
    // The view's two item notices: a new previewed item, and the item
    // replaced from outside the panel.
    void AttachScene(Scene* scene) override { SetProductionItem(scene); }
    void AttachPreviewScene(Scene* scene, int slot) override { ResetOutputDevice(scene, slot); }
    BOOL WantsEffectPlayer() override { return FALSE; }

    void SetProductionItem(Scene* item);
    void ResetOutputDevice(Scene* item, int ignored);
    void OnOutputDeviceChanged();
    void EnableControls(BOOL on);
    void UpdateBoardButton();
    void OnStartStop();
    void StopOutput();
    BOOL HasBoardOutputDevice();

    // State, for the tests and the view.
    int GetProductionKind() const { return m_nProductionKind; }
    int GetOutputDevice() const { return m_nOutputDevice; }
    BOOL IsRecording() const { return m_bRecording; }
    // A recording of the 1394 stack's transport panel runs (until its 0x60E).
    BOOL IsPanelTransferRunning() const { return m_bPanelTransfer; }
    BOOL IsBusy() const { return m_bBusy; }
    BOOL IsDVGraphPending() const { return m_bDVGraphPending; }
    BOOL IsFullScreen() const { return m_bFullScreen; }
    BOOL IsProgressTimerRunning() const { return m_bProgressTimer; }
    CVideoOutPlayer* GetOutputPlayer() const { return m_pOutputPlayer; }
    CMCIOutputWnd* GetMciOutput() const { return m_pMciOutput; }
    CDVOutputDevice* GetDVOutputDevice() const { return m_pDVOutput; }
    CIplImage* GetFrameImage() const { return m_pFrameImage; }
    BOOL IsProductionNtsc() const { return m_bProductionNtsc; }
    BOOL IsDeviceNtsc() const { return m_bDeviceNtsc; }
    DWORD GetOutputFlags() const;
    UINT GetTemplateId() const { return m_nTemplateId; }
    // The board's readiness; the capture board's own answer unless
    // replaced (null puts it back).
    static void SetBoardReadyQuery(BOOL (*query)());
    // The pause of the waits (Sleep); tests set their own.
    static void SetPause(void (*pause)(DWORD milliseconds));
    // The program-wide full-screen objects: the display-mode object (null
    // while no full-screen output runs) and the saved display mode.
    static IDirectDraw* GetDisplayModeObject();
    static const DEVMODEA& GetSavedDisplayMode();
    // Releases the display-mode object at program exit.
    static void ReleaseDisplayModeObject();

protected:
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    afx_msg void OnDestroy();
    afx_msg void OnBoardSettings();
    afx_msg void OnStartCommand();
    afx_msg void OnStartArmed();
    afx_msg void OnHoldAtEnd();
    afx_msg void OnDeviceSelected();
    afx_msg LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlaybackEnded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTransferEnded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeviceReady(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPreviewWanted(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGraphPaused(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeviceGone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMciModeChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMciOutputEnded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStandardWarning(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnDeviceChange(UINT event, DWORD_PTR data);
    DECLARE_MESSAGE_MAP()

private:
    BOOL EnsureDVOutputDevice();
    void SetFrameImage(BITMAPINFOHEADER* dib);
    void StartFullScreenOutput();
    void StartBoardOutput();
    void StartPlayerOutput(DWORD flags);
    void StartMciOutput(DWORD flags);
    void StartTapeRecording();
    // The item's video system is not the device's: Start disabled, and the
    // message that says which the device takes.
    void WarnStandardMismatch();
    // Waits five times 500 ms pumping the thread's messages; false when the
    // close command arrived (taken, not dispatched).
    BOOL WaitBetweenAttempts();
    void OnProgressTimer();
    void EndTapeRecording();
    void ToggleOutput();
    void StopRunningOutput();
    void SetStatus(LPCSTR text);
    void ShowFrame();
    void ClearPicture();
    void StartTimer(UINT_PTR id, UINT milliseconds);
    void StopTimer(UINT_PTR id);
    Scene* CurrentItem() const;
    CString Text(UINT id) const;

    CPreviewArea* m_pPreview;
    int m_nProductionKind = kPlainItem;
    int m_nOutputDevice = -1;
    BOOL m_bFullScreen = FALSE;
    BOOL m_bStartArmed = FALSE;
    BOOL m_bHoldAtEnd = FALSE;
    BOOL m_bBoardReady = FALSE;
    BOOL m_bRecording = FALSE;
    BOOL m_bPanelTransfer = FALSE;
    BOOL m_bBusy = FALSE;
    BOOL m_bDVGraphPending = FALSE;
    CVideoOutPlayer* m_pOutputPlayer = nullptr;
    CDVOutputDevice* m_pDVOutput = nullptr;
    CMCIOutputWnd* m_pMciOutput = nullptr;
    CIplImage* m_pFrameImage = nullptr;
    CKeyForwardEdit* m_pKeyEdit = nullptr;
    CString m_strProgressCaption;
    UINT m_nLastPercent = 0;
    BOOL m_bProductionNtsc = TRUE;
    BOOL m_bDeviceNtsc = TRUE;
    BOOL m_bStandardWarningPosted = FALSE;
    HCURSOR m_hSavedCursor = nullptr;
    BOOL m_bCursorSaved = FALSE;
    BOOL m_bProgressTimer = FALSE;
};

// The mode table's maker of mode 8 and the program's joining of it.
KLToolDialog* MakeVideoOutputPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL variant);
void JoinVideoOutput();
