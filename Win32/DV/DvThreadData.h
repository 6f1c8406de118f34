#pragma once
// The parameter and flag records of the DV stream threads: the player fills
// one before it starts a thread, the two exchange flags through it while the
// thread runs, and the thread sets its done event on every way out.

#include <atomic>

#include "Platform/Mfc/Mfc.h"
#include "Win32/DV/DVDeviceInfo.h"

class c_VideoPlayer;

class CDvTrheadData {
public:
    CDvTrheadData(CWnd* host, c_VideoPlayer* preview);
    virtual ~CDvTrheadData() = default;
    CDvTrheadData(const CDvTrheadData&) = delete;
    CDvTrheadData& operator=(const CDvTrheadData&) = delete;

    int GetRunning() const { return m_bRunning; }
    void SetRunning(int running) { m_bRunning = running; }
    int GetStopRequest() const { return m_bStopRequest; }
    void SetStopRequest(int stop) { m_bStopRequest = stop; }
    int GetFailed() const { return m_bFailed; }
    void SetFailed(int failed) { m_bFailed = failed; }
    void SetPreviewRect(int left, int top, int width, int height);
    int GetPreviewLeft() const { return m_nPreviewLeft; }
    int GetPreviewTop() const { return m_nPreviewTop; }
    int GetPreviewWidth() const { return m_nPreviewWidth; }
    int GetPreviewHeight() const { return m_nPreviewHeight; }
    CWnd* GetHostWnd() const { return m_pHostWnd; }
    void SetHostWnd(CWnd* host) { m_pHostWnd = host; }
    c_VideoPlayer* GetPreviewWnd() const { return m_pPreviewWnd; }
    void SetPreviewWnd(c_VideoPlayer* preview) { m_pPreviewWnd = preview; }
    HANDLE GetDoneEvent() const { return m_hDoneEvent; }
    void SetDoneEvent(HANDLE event) { m_hDoneEvent = event; }
    const DVDeviceInfo& GetDevice() const { return m_device; }
    void SetDevice(const DVDeviceInfo& device) { m_device = device; }
    DWORD GetSignalModeValue() const { return m_dwSignalMode; }
    DWORD GetWantedFrameRate() const { return m_dwWantedRate; }
    void SetWantedFrameRate(DWORD rate) { m_dwWantedRate = rate; }
    DWORD GetSourceFrameRate() const { return m_dwSourceRate; }
    void SetSourceFrameRate(DWORD rate) { m_dwSourceRate = rate; }
    int GetPreviewChanged() const { return m_bPreviewChanged; }
    void SetPreviewChanged(int changed) { m_bPreviewChanged = changed; }
    const CString& GetFileName() const { return m_strFileName; }
    void SetFileName(LPCSTR name) { m_strFileName = name; }

    BOOL Is525() const;
    BOOL Is625() const;
    void SetSignalMode(DWORD mode);
    // Frames passed over after each frame shown: 255 without a wanted rate.
    int GetFrameSkip() const;
    // Sets the done event when there is one.
    void SignalDone() const;

    // Flags shared with the thread: written on one side, read on the other.
    std::atomic<int> m_bRunning{0};
    std::atomic<int> m_bStopRequest{0};
    std::atomic<int> m_bFailed{0};
    // Frames the thread decoded and drew (the preview's count, for the
    // panel's and the benchmark's figures), the whole frames it received,
    // which of them (from 1) the first shown were, and the size it decodes
    // at.
    std::atomic<long> m_nFramesShown{0};
    std::atomic<long> m_nFramesComplete{0};
    static constexpr int kShownKept = 8;
    std::atomic<long> m_nShownFrames[kShownKept] = {};
    std::atomic<int> m_nDecodeWidth{0};
    std::atomic<int> m_nDecodeHeight{0};

protected:
    // The player moves the preview while the thread draws: it sets the
    // rectangle, then the changed flag, which the thread reads first.
    std::atomic<int> m_nPreviewLeft{0};
    std::atomic<int> m_nPreviewTop{0};
    std::atomic<int> m_nPreviewWidth{180};
    std::atomic<int> m_nPreviewHeight{120};
    CWnd* m_pHostWnd = nullptr;
    c_VideoPlayer* m_pPreviewWnd = nullptr;
    HANDLE m_hDoneEvent = nullptr;
    DVDeviceInfo m_device;
    DWORD m_dwSignalMode = 0;
    DWORD m_dwWantedRate = 30;
    DWORD m_dwSourceRate = 30;
    std::atomic<int> m_bPreviewChanged{0};
    CString m_strFileName;
};

class CDvTransmitData : public CDvTrheadData {
public:
    using CDvTrheadData::CDvTrheadData;
    // 0 play, 1 stop, 2 pause, 3 fast forward, 4 reverse, 5 previous frame,
    // 6 next frame, 7 last frame, 8 first frame.
    std::atomic<int> m_nTransportRequest{0};
};

class CDvCaptureData : public CDvTrheadData {
public:
    using CDvTrheadData::CDvTrheadData;
    int m_nOutputOption = 1;
    int m_nPreviewOption = 0;
    int m_bTimeLimit = 0;
    int m_nTimeLimit = 10;
};

class CDvLiveFeedData : public CDvTrheadData {
public:
    using CDvTrheadData::CDvTrheadData;
    std::atomic<int> m_bSnapshotRequest{0};
    CWnd* m_pSnapshotWnd = nullptr;
    int m_nSnapshotWord = 0;
};

// The stream threads; each takes its data object and returns 0.
UINT DVTransmitThreadProc(LPVOID data);
UINT DVCaptureThreadProc(LPVOID data);
UINT DVLiveFeedThreadProc(LPVOID data);
// TRUE when the DV stream library accepts the file as transmitter input.
BOOL CanTransmitFile(LPCSTR path);
