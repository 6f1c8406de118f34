#pragma once
// DVControlPanel: the preview area's transport while a DV camcorder or deck
// is reached over the 1394 bus. It owns the CDVPlayer that does the device
// work and turns the buttons and the shuttle into player commands, shows the
// deck's transport state, timecode and status, lets the user choose among
// several devices (only after a stop), switches between camera and VCR mode,
// records an AVI file onto tape, and rebuilds itself after every bus reset,
// which its bus monitor thread reports as 0x46E.
//
// The capture flag (the capture dialog owns the panel) adds the DV preview
// notifications 0x414, 0x415 and 0x416 to the owner. Everything runs on the
// UI thread but Monitor1394Events and the player's own threads, which reach
// the panel only through messages posted to its host window.

#include <array>
#include <atomic>
#include <memory>
#include <utility>

#include "Win32/DV/DVPlayer.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

class c_VideoPlayer;

// The camcorder's mode as last read from the player.
struct DVModeFlags {
    int vcr = 0;
    int camera = 0;
    int undetermined = 1;
};

// What the bus monitor reads: the window it posts 0x46E to, the adapter and
// its running flag. The panel clears the window and the flag to stop it.
struct BusMonitorParams {
    std::atomic<CWnd*> pWnd{nullptr};
    BYTE adapter = 0;
    std::atomic<int> bRun{1};
};

// Waits for bus events and posts 0x46E to the window after each. A pending
// wait is aborted on the bus before the thread ends, so the bus never
// completes a request block or signals an event that are gone.
UINT Monitor1394Events(LPVOID params);

class DVControlPanel : public QKLCtrlPanel, public CDVPlayerOwner {
public:
    static constexpr INT kPlay = 53408;
    static constexpr INT kPause = 53409;
    static constexpr INT kStop = 53410;
    static constexpr INT kRewind = 53411;
    static constexpr INT kFastForward = 53412;
    static constexpr INT kStepBack = 53413;
    static constexpr INT kStepForward = 53414;
    static constexpr INT kRecord = 53365;
    static constexpr INT kVcrMode = 53415;
    static constexpr INT kCameraMode = 53416;
    static constexpr INT kDeviceList = 1624;
    static constexpr UINT kBackground = 722;
    static constexpr UINT kShuttleTrackBitmap = 824;
    static constexpr LONG kShuttleMaximumDv = 10;
    static constexpr LONG kShuttleCentre = 5;
    static constexpr INT kTransportRows = 7;
    static constexpr size_t kModeRowsStart = 8;
    // Panes as (x, y, width, height).
    static constexpr RECT kTimecodePane{22, 38, 82, 16};
    static constexpr RECT kStatusPane{72, 64, 98, 16};
    // The list sits right of the status pane, below the record button, so
    // that it hides neither the status pane nor the mode buttons; dropped
    // down it shows ten devices.
    static constexpr RECT kDeviceListRect{178, 62, 343, 62 + 16 + 10 * 16};
    // Why the device list is greyed: the tape moves (Stop opens it), or a
    // movie is being captured or sent.
    static constexpr UINT kListClosedWhileMoving = 7338;
    static constexpr UINT kListClosedWhileSending = 7339;

    // Messages the panel handles and sends.
    static constexpr UINT kTransmitEnded = 0x465;
    static constexpr UINT kStreamFailed = 0x466;
    static constexpr UINT kCaptureFailed = 0x467;
    static constexpr UINT kTransmitFailed = 0x468;
    static constexpr UINT kCaptureProgress = 0x469;
    // The stream threads' number after kCaptureProgress: none of them posts
    // it, and the panel takes it without action as it does the progress.
    static constexpr UINT kUnsentStreamNotice = 0x46A;
    static constexpr UINT kTransmitProgress = 0x46B;
    static constexpr UINT kBusReset = 0x46E;
    // Messages of a recording onto tape that cannot start.
    static constexpr UINT kRecordRefused = 7177;
    static constexpr UINT kCameraModeCannotRecord = 7179;

    // The mode buttons' faces are 30 x 26; the other rows 22 x 33.
    static constexpr std::array<ButtonTableRow, 10> kRows = {{
        {kRewind, -1, 2, 4, 5, 22, kTransportFaceHeight, 0, 351, 352, 353, 354, 0},
        {kStepBack, -1, 1, 37, 5, 22, kTransportFaceHeight, 1, 359, 360, 361, 362, 0},
        {kPlay, -1, 2, 70, 5, 22, kTransportFaceHeight, 0, 331, 332, 333, 334, 0},
        {kPause, -1, 2, 140, 5, 22, kTransportFaceHeight, 0, 335, 336, 337, 338, 0},
        {kStop, -1, 1, 173, 5, 22, kTransportFaceHeight, 0, 967, 968, 969, 970, 0},
        {kStepForward, -1, 1, 206, 5, 22, kTransportFaceHeight, 1, 355, 356, 357, 358, 0},
        {kFastForward, -1, 2, 239, 5, 22, kTransportFaceHeight, 0, 347, 348, 349, 350, 0},
        {kRecord, -1, 2, 288, 5, 22, kTransportFaceHeight, 0, 339, 340, 341, 342, 0},
        {kCameraMode, -1, 2, 2, 54, 30, 26, 0, 827, 828, 829, 830, 0},
        {kVcrMode, -1, 2, 37, 54, 30, 26, 0, 831, 832, 833, 834, 0},
    }};

    DVControlPanel(int captureFlag, c_VideoPlayer* videoPlayer);
    ~DVControlPanel() override;

    bool CreateWindow() override;
    bool OnPanelMessage(ElementMessage* message, LRESULT* result) override;
    // Known ids are handled here (never passed on to the main window).
    bool OnCommand(UINT id, UINT code, void* extra) override;
    bool OnPaint(CDrawContext* context, const CGfxRect& clip) override;
    void DrawPaneText(CDrawContext* context, const CGfxString& text, INT pane) override;
    void SetPaneText(const CGfxString& text, INT pane) override;
    INT TransmitFileToTape(INT mode, const CGfxString& path) override;

    // After the build: finds the devices and makes the player; nonzero when
    // a player exists afterwards.
    int Start();
    // A button or menu command; its result (0 for refused or unknown ids).
    int Command(int id);
    void OnTransportState(int opcode, int operand);
    // 0x60F: frames, seconds, minutes and hours in the low to high bytes;
    // frames 0xFF means none.
    void OnTimecode(LPARAM packed);
    void OnDeviceSelected();
    int OnBusReset();
    void OnShuttleReleased();
    // The thumb at `position` (at most 100).
    void SetShuttlePosition(LONG position);
    void EnterVcrMode();
    void EnterCameraMode();

    // CDVPlayerOwner.
    void SetStatusText(int pane, LPCSTR text) override;
    void OnPlayerModeChanged(int mode) override;
    void GetPreviewRect(RECT* rect) override;
    void ClearPreview() override;
    CWnd* GetHostWnd() override;

    CDVPlayer* GetPlayer() const { return m_pDVPlayer.get(); }
    CComboBox* GetDeviceList() const { return m_pDeviceCombo.get(); }
    const DVModeFlags& GetModeFlags() const { return m_ModeFlags; }
    const CString& GetTimecodeText() const { return m_strTimecode; }
    int GetCaptureFlag() const { return m_bCapture; }
    CWinThread* GetMonitorThread() const { return m_pMonitorThread; }
    LONG GetShuttlePositionValue();
    // The text last given to the view's status pane.
    const CString& GetViewStatus() const { return m_strViewStatus; }
    // The transport state (opcode, operand) the player's status thread last
    // reported, which the buttons show; (0, 0) before the first report.
    std::pair<BYTE, BYTE> GetReportedTransportState() const { return {m_LastOpcode, m_LastOperand}; }

private:
    void EnableTransportButtons(DWORD mask);
    void SetTransportButtonStates(DWORD mask);
    void ShowCommandState(int id);
    void UpdateModeButtons();
    void RefreshDeviceModes();
    void ResetModeFlags() { m_ModeFlags = DVModeFlags{}; }
    int CreatePlayer();
    void ReleasePlayer();
    void ShowTimecode();
    // False when the end was dealt with before.
    bool OnTransmitEnded();
    // The device answers that it is a camcorder in camera mode.
    bool CameraModeReported() const;
    // Stops the stream of a recording the deck refused and gives the panel
    // back as it was before.
    void EndRefusedTransmit();
    void EnableDeviceListAfter(int id);
    // A click at `at` (the panel's coordinates) on the greyed device list
    // of several devices: the view's status says what opens it.
    void TellWhyDeviceListClosed(POINT at);
    void ShowPaneString(UINT stringId, INT pane);
    void ShowViewStatus(LPCSTR text);
    LRESULT Notify(UINT message, WPARAM wParam, LPARAM lParam = 0);
    // Tells the owner the video system the device works with (0x60D with
    // 2 for 525/60, 3 for 625/50), when the device said it.
    void NotifySignalStandard();
    void PostNotify(UINT message);
    int DeviceCount() const;
    bool CreateDeviceList();
    void StartMonitor();
    void StopMonitor();

    std::unique_ptr<CDVPlayer> m_pDVPlayer;
    std::unique_ptr<CComboBox> m_pDeviceCombo;
    BusMonitorParams m_MonitorParams;
    CWinThread* m_pMonitorThread = nullptr;
    int m_bDestroying = 0;
    int m_bCapture = 0;
    c_VideoPlayer* m_pVideoPlayer = nullptr;
    BYTE m_LastOpcode = 0;
    BYTE m_LastOperand = 0;
    DVModeFlags m_ModeFlags;
    CString m_strTimecode;
    CString m_strViewStatus;
    // Ends of transmit streams the panel stopped itself, still to come.
    int m_nEndsDealtWith = 0;
};
