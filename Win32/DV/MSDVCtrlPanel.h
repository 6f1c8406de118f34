#pragma once
// CMS_DVCtrlPanel: the preview area's transport (kind 5) while the DV device
// is on the system DV driver. It drives the deck through its
// CMSDVDeviceControl once the owner (the capture dialog or the video output
// panel) attached it to the device's capture filter, polls the control's
// cached state every 250 ms (timer 1625 on its host window), keeps its
// owner told whether transport and recording are possible (0x60D), which
// video standard the device delivers (0x60D with 2 or 3), whether a live
// picture is there (0x615), when the preview graph must be built (0x414,
// posted) and when the device went away (0x610). It carries the deck
// sequences of the tape output. UI thread only; the waits and pauses the
// sequences make block it.
//
// A device whose type the driver cannot tell starts in camera mode with
// both mode buttons; the poll applies only a known type (VCR or camera)
// that differs from the mode shown, so the user's choice of VCR mode on
// such a device stays.

#include <memory>

#include "Win32/DV/DVDriverPanel.h"
#include "Win32/DV/MSDVDeviceControl.h"

class CMS_DVCtrlPanel : public CDVDriverPanel {
public:
    static constexpr LONG kShuttleMaximumMsDv = 10;
    static constexpr LONG kShuttleCentre = 5;
    static constexpr UINT kPollTimer = 1625;
    static constexpr UINT kPollMilliseconds = 250;
    static constexpr HRESULT kReported = static_cast<HRESULT>(0x80040001);

    explicit CMS_DVCtrlPanel(c_VideoPlayer* videoPlayer);
    ~CMS_DVCtrlPanel() override;

    bool OnPanelMessage(ElementMessage* message, LRESULT* result) override;

    // Whether the device control attached; the second argument has no
    // effect.
    BOOL AttachToCaptureFilter(IBaseFilter* filter, BOOL quiet);
    void SetCapturing(BOOL capturing);
    void OnDeviceRemoved();
    // A button command; whether it was handled (never without a device
    // control).
    int Command(int id) override;
    // The poll of timer 1625.
    void Poll();
    void ApplyTransportMode(long mode);
    void ApplyDeviceType(long type);
    void EnterVcrMode();
    void EnterCameraMode();
    void OnShuttleReleased();
    // 0 once the applied transport mode is `target`; E_FAIL after
    // `timeout` milliseconds of the multimedia timer.
    HRESULT WaitForTransportMode(long target, DWORD timeout);

    // CDVRecordTransport (the tape output).
    HRESULT AttachToCaptureFilter(IUnknown* device, BOOL quiet) override;
    HRESULT DetachFromCaptureFilter(BOOL quiet) override;
    HRESULT PrepareRecord() override;
    HRESULT RecordPause() override;
    HRESULT Record() override;
    BOOL IsRecording() override { return m_bRecording; }
    HRESULT StopRecord() override;
    HRESULT EndRecord() override;
    BOOL NeedsStreamBeforeRecord() override { return FALSE; }
    BOOL PrefersDeckFirst() override { return m_nDeviceNameId == 8196; }
    BOOL TreatsStopAsPause() const { return m_nDeviceNameId == 8198; }

    // DVTransportPanel (the capture dialog).
    BOOL AttachByFilter(IBaseFilter* filter, BOOL quiet) override { return AttachToCaptureFilter(filter, quiet); }
    void DetachDevice(BOOL quiet) override { DetachFromCaptureFilter(quiet); }
    void SetCaptureRunning(BOOL capturing) override { SetCapturing(capturing); }
    void DeviceRemoved() override { OnDeviceRemoved(); }
    BOOL PanelCommand(int id) override { return Command(id); }

    CMSDVDeviceControl* GetDeviceControl() const { return m_pDeviceControl.get(); }
    long GetDeviceMode() const { return m_lDeviceMode; }
    int IsDeviceTypeKnown() const { return m_bDeviceTypeKnown; }
    long GetTransportModeShown() const { return m_lTransportMode; }
    int IsPreviewRequested() const { return m_bPreviewRequested; }
    int IsSignalNtsc() const { return m_bSignalNtsc; }
    int IsPollRunning() const { return m_bPollRunning; }
    UINT GetDeviceNameId() const { return m_nDeviceNameId; }

private:
    void StartPoll();
    void StopPoll();
    void OnDeviceGone();
    void SendSignalStandard();
    void ShowTimecode(DWORD timecode);

    long m_lDeviceMode = ED_DEVTYPE_CAMERA;
    int m_bDeviceTypeKnown = 0;
    int m_bPollRunning = 0;
    std::unique_ptr<CMSDVDeviceControl> m_pDeviceControl;
    LONG m_lShuttlePosition = kShuttleCentre;
    long m_lTransportMode = 0;
    int m_bMediumPresent = 1;
    int m_bRecording = 0;
    int m_bCapturing = 0;
    int m_bSignalNtsc = 1;
    int m_bPreviewRequested = 0;
    UINT m_nDeviceNameId = 8207;
};
