#pragma once
// CTiDVControlPanel: the preview area's transport (kind 4) while the DV
// device is reached through the "DVcam Capture" driver. The capture graph
// belongs to its owner (the capture dialog or the tape output); once it
// holds the device's capture filter, the owner attaches the panel to the
// filter's IKsPropertySet. The panel then drives the deck through its
// CTiDVDeviceControl, shows the transport state, timecode, vendor and
// status, keeps camera and VCR mode apart, follows the deck with a status
// thread (0x418, 0x60F, 0x612 posted to its host window) and reports the
// driver's device events, which a notification thread sees on the event it
// registered with the driver, as 0x610. It also carries the record
// operations of the tape output.
//
// The notification thread posts 0x610 to the host window rather than
// sending it, so that a notification that arrives while the panel is
// destroyed never waits on the UI thread that waits for the thread.

#include <atomic>
#include <memory>

#include "Win32/DV/DVDriverPanel.h"
#include "Win32/DV/TiDVDeviceControl.h"

// The parameters of the panel's two threads: the host window, the event or
// the device control, and the running flag.
struct TiDVThreadParams {
    std::atomic<HWND> hWnd{nullptr};
    void* pObject = nullptr;
    std::atomic<int> bRun{1};
};

UINT TiDVStatusThreadProc(LPVOID params);
UINT TiDVNotifyThreadProc(LPVOID params);

class CTiDVControlPanel : public CDVDriverPanel {
public:
    static constexpr LONG kShuttleMaximumTi = 8;
    static constexpr LONG kShuttleCentre = 4;
    static constexpr BYTE kVcr = 0xA0;
    // A failure already shown to the user (a write-protected cassette).
    static constexpr HRESULT kReported = static_cast<HRESULT>(0x80040001);

    explicit CTiDVControlPanel(c_VideoPlayer* videoPlayer);
    ~CTiDVControlPanel() override;

    bool OnPanelMessage(ElementMessage* message, LRESULT* result) override;

    // 1 when attached; the device control's failure; 0 without one.
    HRESULT AttachToCaptureFilter(IKsPropertySet* properties, BOOL quiet);
    // Also the tape output's (CDVRecordTransport); always S_OK.
    HRESULT DetachFromCaptureFilter(BOOL quiet) override;
    void OnCaptureStopped();
    // A button command; 1 when taken (0 without a device control).
    int Command(int id) override;
    void OnTransportState(int opcode, int operand);
    void RefreshTransportState();
    void EnterVcrMode();
    void EnterCameraMode();
    void ReadDeviceMode();
    void RefreshTapePresence();
    void OnShuttleReleased();

    // CDVRecordTransport (the tape output).
    HRESULT AttachToCaptureFilter(IUnknown* device, BOOL quiet) override;
    HRESULT PrepareRecord() override;
    HRESULT RecordPause() override;
    HRESULT Record() override;
    BOOL IsRecording() override;
    HRESULT StopRecord() override;
    HRESULT EndRecord() override { return S_OK; }
    BOOL NeedsStreamBeforeRecord() override;
    BOOL PrefersDeckFirst() override { return FALSE; }

    // DVTransportPanel (the capture dialog).
    HRESULT AttachByPropertySet(IKsPropertySet* properties, BOOL quiet) override;
    void DetachDevice(BOOL quiet) override { DetachFromCaptureFilter(quiet); }
    void CaptureStopped() override { OnCaptureStopped(); }
    BOOL PanelCommand(int id) override { return Command(id); }

    CTiDVDeviceControl* GetDeviceControl() const { return m_pDeviceControl.get(); }
    int GetMode() const { return m_nMode; }
    int IsModeDetermined() const { return m_bModeDetermined; }
    int IsTapePresent() const { return m_bTapePresent; }
    BOOL HasStatusThread() const { return m_pStatusThread != nullptr; }
    BOOL HasNotifyThread() const { return m_pNotifyThread != nullptr; }
    HANDLE GetNotifyEvent() const { return m_hNotifyEvent; }

private:
    void StartStatusThread();
    void StopStatusThread();
    void StartNotifyThread();
    void StopNotifyThread();
    void ShowVendor();
    void OnDriverNotification();
    void OnDeviceStatus(WPARAM what, LPARAM value);

    std::unique_ptr<CTiDVDeviceControl> m_pDeviceControl;
    int m_nMode = 0;
    int m_bModeDetermined = 0;
    BYTE m_LastOpcode = 0;
    BYTE m_LastOperand = 0;
    int m_bTapePresent = 1;
    int m_bRecording = 0;
    HANDLE m_hNotifyEvent = nullptr;
    CWinThread* m_pNotifyThread = nullptr;
    TiDVThreadParams m_NotifyParams;
    CWinThread* m_pStatusThread = nullptr;
    TiDVThreadParams m_StatusParams;
};
