#pragma once
// CDVPlayer: the device controller behind the DV transport panel of the
// 1394 stack. It enumerates the DV devices on the bus, opens one, polls its
// transport state and timecode on a status thread and reports them to the
// panel's host window, turns the panel's transport commands into AV/C
// transport functions, and runs at most one stream thread at a time (live
// feed, capture or transmit). Every operation runs on the UI thread except
// the status thread's loop and the stream threads.
//
// Messages the status thread posts to the host window: 0x418 (opcode,
// operand) when the transport state changes, (0xFF, 0) when the deck stops
// answering; 0x616 (1 tape usable, 0 ejected or record-paused); 0x60F
// (0, timecode packed as hours << 24 | minutes << 16 | seconds << 8 |
// frames, two BCD digits each; frames 0xFF means none).

#include <atomic>

#include "Platform/Mfc/Mfc.h"
#include "Win32/DV/DVAvc.h"
#include "Win32/DV/DVDeviceInfo.h"
#include "Win32/DV/DvThreadData.h"
#include "Win32/Utils/KLPtrList.h"

class c_VideoPlayer;

// What the player asks of the panel that owns it.
class CDVPlayerOwner {
public:
    virtual ~CDVPlayerOwner() = default;
    virtual void SetStatusText(int pane, LPCSTR text) = 0;
    virtual void OnPlayerModeChanged(int mode) = 0;
    virtual void GetPreviewRect(RECT* rect) = 0;
    virtual void ClearPreview() = 0;
    // The window to which the status and stream threads post.
    virtual CWnd* GetHostWnd() = 0;
};

// Messages of the status thread.
inline constexpr UINT WM_DV_TRANSPORT_STATE = 0x418;
inline constexpr UINT WM_DV_TIMECODE = 0x60F;
inline constexpr UINT WM_DV_TAPE_USABLE = 0x616;

// The status thread's parameters.
// The thread reads dwFcp and writes pTimecode's bytes under pLock; the
// flags are atomics.
struct DVStatusContext {
    std::atomic<int> bRun{1};
    DWORD dwFcp = 0;
    CDVPlayerOwner* pOwner = nullptr;
    CCriticalSection* pLock = nullptr;
    BYTE* pTimecode = nullptr;
    std::atomic<int> bDeckAnswered{0};
    std::atomic<int> bStreaming{0};
};

UINT DVStatusThreadProc(LPVOID context);
// The timecode bytes (frames, seconds, minutes, hours) packed for 0x60F.
LPARAM DVPackTimecode(const BYTE* timecode);

class CDVPlayer {
public:
    enum Mode { NullState = 0, LiveFeed = 1, Capture = 2, Transmit = 3, DeviceSwitch = 4, DShow = 5 };
    enum Command {
        CTRLPANEL_PLAY = 0, CTRLPANEL_PAUSE, CTRLPANEL_STOP, CTRLPANEL_FIRSTFRAME, CTRLPANEL_PREVFRAME,
        CTRLPANEL_NEXTFRAME, CTRLPANEL_LASTFRAME, CTRLPANEL_SETLOOP, CTRLPANEL_GOTO, CTRLPANEL_GOTO_ENDSCROLL,
        CTRLPANEL_SWITCHTRACK, CTRLPANEL_START_RECORD, CTRLPANEL_START_CAPTURE, CTRLPANEL_STOP_CAPTURE,
        CTRLPANEL_SNAPSHOT, CTRLPANEL_PLAYSLOW, CTRLPANEL_PLAYBACKWARDS
    };
    // Stream codes of m_iPreviousFunc beside the transport rows.
    static constexpr int kFuncCapture = 32;
    static constexpr int kFuncLiveFeed = 33;
    static constexpr int kFuncTransmit = 34;

    CDVPlayer(CDVPlayerOwner* owner, c_VideoPlayer* videoPlayer);
    virtual ~CDVPlayer();
    CDVPlayer(const CDVPlayer&) = delete;
    CDVPlayer& operator=(const CDVPlayer&) = delete;

    int Initialize();
    int EnumerateDevices();
    int SelectDevice(int n);
    int GetDeviceCount() { return m_DeviceList.GetCount(); }
    void FillDeviceCombo(CComboBox* combo, DWORD_PTR itemData);
    void SetSelectedDevice(int n) { m_nSelectedDevice = n; }
    int IsSelectedDeviceCurrent();
    int SwitchDevice();
    int GetDeviceModes(int* vcr, int* camera, int* undetermined, int* mediumPresent, int* is525);
    int GetMICState(int* a, int* b, int* c);
    int QueryLoadMedium(int* loaded, int control);
    int IsRecordFirstDevice() const;
    void GetMode(int* mode) const { *mode = m_nMode; }
    void SetClosing(int closing) { m_bClosing = closing; }
    void SetTransmitFile(const CString& name) { m_strTransmitFile = name; }

    int StartLiveFeed();
    void StopLiveFeed();
    int StartCapture();
    void StopCapture();
    // `held`: the stream holds the file's first frame (the transport paused)
    // until a play command, so that a deck can start recording before the
    // movie moves on.
    int StartTransmit(int held = 0);
    void StopTransmit();
    void StopStreams();
    void TakeSnapshot();
    int EnterDShowMode();
    void RefreshLiveFeedRect();

    int DoCommand(int command, int argument);
    int TransmitCommand(int command, int argument);
    void OnCameraStop();
    void UpdateStatus();
    void GetTimecodeText(CString& text) const;
    void UpdatePreviewRect();

    int PlayForward(int speed);
    int PlayReverse(int speed);
    int Pause();
    int NextFrame();
    int PrevFrame();
    int LastFrame();
    int FirstFrame();
    int StartRecord();
    int RecordPause();

    // For the panel and the tests.
    int GetPreviousFunc() const { return m_iPreviousFunc; }
    const DVDeviceInfo& GetCurrentDevice() const { return m_CurrentDevice; }
    DWORD GetSignalMode() const { return m_dwSignalMode; }
    // The video system the device said it works with when its modes were
    // last read: 2 (525 lines, 60 fields), 3 (625 lines, 50 fields), or 0
    // when it did not say.
    DWORD GetToldSignalMode() const { return m_dwToldSignalMode; }
    const CString& GetCaptureFileName() const { return m_strCaptureFile; }
    void SetCaptureFolder(LPCSTR folder, LPCSTR base)
    {
        m_strFolder = folder;
        m_strBaseName = base;
    }
    void SetCapturePreviewOption(DWORD option) { m_dwCapturePreview = option; }
    CDvTrheadData* GetActiveStreamData() const { return m_pActiveData; }
    int IsDeckAnswering() const { return m_StatusContext.bDeckAnswered; }
    static LPCSTR ModeName(int mode);
    static LPCSTR CommandName(int command);

private:
    int SendTransport(int row);
    int StepFrame(int row);
    int GoToEnd(int windRow, int playRow);
    void StartStatusThread();
    void StopStatusThread();
    CWnd* HostWnd() const;
    void ShowMessage(UINT id) const;

    CDVPlayerOwner* m_pOwner;
    CDvTrheadData* m_pActiveData = nullptr;
    c_VideoPlayer* m_pVideoPlayer;
    int m_bClosing = 0;
    KLPtrList<DVDeviceInfo*> m_DeviceList;
    int m_nSelectedDevice = -1;
    DWORD m_dwSignalMode = 0;
    DWORD m_dwToldSignalMode = 0;
    WORD m_wPreviewRate = 30;
    CDvLiveFeedData* m_pLiveFeedData = nullptr;
    HANDLE m_hLiveFeedDone = nullptr;
    CDvCaptureData* m_pCaptureData = nullptr;
    HANDLE m_hCaptureDone = nullptr;
    CDvTransmitData* m_pTransmitData = nullptr;
    HANDLE m_hTransmitDone = nullptr;
    DVStatusContext m_StatusContext;
    CWinThread* m_pStatusThread = nullptr;
    // The device's command channel and the timecode, shared with the
    // status thread.
    mutable CCriticalSection m_Lock;
    DVDeviceInfo m_CurrentDevice;
    DWORD m_dwFcp = 0;
    HANDLE m_hCommandEvent = nullptr;
    int m_iPreviousFunc = DVRowStop;
    int m_bCapturing = 0;
    CString m_strTransmitFile;
    CString m_strCaptureFile;
    CString m_strBaseName;
    CString m_strStillFile;
    CString m_strFolder;
    DWORD m_dwCapturePreview = 1;
    int m_nMode = NullState;
    BYTE m_Timecode[4] = {};
};
