#pragma once
// The tape output back end of the video output panel: finds the machine's
// DV driver stack (1 the 1394 bus library, 2 the "DVcam Capture" driver,
// 3 the system DV driver "Microsoft DV Camera and VCR" or the name set in
// the registry; 0 none), builds a capture graph on the device through
// CDVOutputCapManager so that the preview shows its picture and its
// transport panel works, and records a file onto the tape through a
// transmit graph while the panel drives the deck. On the 1394 stack it
// does nothing itself: the panel records through the 1394 transport panel.
// Recording is not watched after it started; the panel stops it when the
// time limit has passed. UI thread only; the pauses block it.

#include <memory>

#include "Platform/Com/ComPtr.h"
#include "Platform/Win/User/DeviceBroadcast.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"

class CDVRecordTransport;
struct WAVEFORMATEX;

// The capture manager of the tape output: the DV device given by its
// moniker, with the transmit graph's seeking interfaces.
class CDVOutputCapManager : public QORCapManager {
public:
    explicit CDVOutputCapManager(IMoniker* device);
    ~CDVOutputCapManager() override;

    HRESULT Setup(HWND videoWindow, const RECT* rect, int deviceKind);
    HRESULT ReplaceVideoDevice(int deviceKind);
    // Seconds in; the transmit graph takes 100 ns units (rounded).
    HRESULT BuildTransmitGraph(LPCWSTR path, double in, double out, BOOL rebuild, DWORD audioRate);
    HRESULT GetCurrentPosition(LONGLONG* position);
    HRESULT GetStopPosition(LONGLONG* position);
    HRESULT StopTransmit();
    // The transmit stream runs, pauses (cued) or stops.
    HRESULT StartTransmit();
    HRESULT PauseTransmit();
    // Drains the graph's events; EC_PAUSED goes to the notify window as
    // 0x61A (posted).
    HRESULT OnGraphEvent(LPARAM lParam);
    // Whether the preview graph is built and running.
    BOOL IsPreviewRunning();


private:
    com::ComPtr<IMoniker> m_pDevice;
    com::ComPtr<IMediaSeeking> m_pSeeking;
    com::ComPtr<IMediaPosition> m_pPosition;
};

class CDVOutputDevice {
public:
    static constexpr int kNone = 0;
    static constexpr int kPapiStack = 1;
    static constexpr int kTiDriver = 2;
    static constexpr int kMsDvDriver = 3;
    // A failure the transport panel reported already (a write-protected
    // cassette): no retry, no second message.
    static constexpr HRESULT kReported = static_cast<HRESULT>(0x80040001);

    CDVOutputDevice();
    ~CDVOutputDevice();
    CDVOutputDevice(const CDVOutputDevice&) = delete;
    CDVOutputDevice& operator=(const CDVOutputDevice&) = delete;

    BOOL HasDevice() const { return m_nType != kNone; }
    int GetDeviceType() const { return m_nType; }
    BOOL IsDVDevice() const { return m_nType == kTiDriver || m_nType == kMsDvDriver; }

    // `transport` is the device's transport panel (null: none to attach).
    HRESULT Attach(HWND videoWindow, const RECT* rect, CDVRecordTransport* transport, HWND notify, UINT message);
    HRESULT OnDeviceChange(UINT event, const DEV_BROADCAST_HDR* header);
    // Builds and starts the preview; nothing when it already runs (the
    // system driver's panel may ask twice after a stop).
    HRESULT RestartPreview();
    HRESULT StartRecording(LPCSTR path, double in, double out, DWORD limit, const WAVEFORMATEX* audio);
    HRESULT StopRecording();
    // Nonzero while the time limit has not run out; false without a
    // capture manager (there is no recording then).
    BOOL IsRecordingRunning();
    HRESULT GetProgress(double* percent);
    void ReleaseCaptureManager();
    HRESULT StopPreview();
    HRESULT OnGraphEvent(LPARAM lParam);

    CDVOutputCapManager* GetCaptureManager() const { return m_pManager.get(); }
    // The milliseconds clock the progress reads (timeGetTime); tests set
    // their own.
    using Clock = DWORD (*)();
    static void SetClock(Clock clock);
    // The pause between the deck's steps (Sleep); tests set their own.
    using Pause = void (*)(DWORD milliseconds);
    static void SetPause(Pause pause);
    // The configured name of the system DV driver's device.
    static CString GetMsdvDeviceName();

private:
    void Detect();
    HRESULT AttachTransport(BOOL quiet);
    HRESULT RecordTi(LPCWSTR path, double in, double out, DWORD audioRate);
    HRESULT RecordMsDv(LPCWSTR path, double in, double out);

    DWORD m_dwLimit = 0;
    DWORD m_dwStart = 0;
    com::ComPtr<IMoniker> m_pMoniker;
    int m_nType = kNone;
    std::unique_ptr<CDVOutputCapManager> m_pManager;
    CDVRecordTransport* m_pTiPanel = nullptr;
    CDVRecordTransport* m_pMsDvPanel = nullptr;
    LONGLONG m_llStopPosition = 0;
};
