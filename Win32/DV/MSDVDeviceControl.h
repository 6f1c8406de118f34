#pragma once
// CMSDVDeviceControl: transport control of a DV camcorder or deck behind
// the system DV driver ("Microsoft DV Camera and VCR"), through the
// external-device interfaces of the driver's capture filter: the device's
// identity (IAMExtDevice), its transport (IAMExtTransport, with raw AV/C
// commands) and its timecode (IAMTimecodeReader). Every call into those
// interfaces holds the named mutex "MSDVBUSY", shared with every other user
// of the driver. A status thread keeps the transport mode, timecode, device
// type and medium cached, so that the panel's poll never waits on the
// device; the cached values are atomic (the thread writes them, the UI
// thread reads them).
//
// The MS DV transport panel owns it; everything but the status thread runs
// on the UI thread.

#include <atomic>

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/Api/ExtDeviceInterfaces.h"
#include "Platform/Mfc/Mfc.h"

class CMSDVDeviceControl {
public:
    static constexpr long kUnknownMode = -1;
    static constexpr DWORD kNoTimecode = 255;

    CMSDVDeviceControl();
    ~CMSDVDeviceControl();
    CMSDVDeviceControl(const CMSDVDeviceControl&) = delete;
    CMSDVDeviceControl& operator=(const CMSDVDeviceControl&) = delete;

    // E_POINTER for a null filter, E_FAIL while attached; fails (holding
    // nothing) when the filter has no IAMExtTransport. A missing device or
    // timecode interface only leaves those reads failing.
    HRESULT Attach(IUnknown* filter);
    HRESULT Detach();

    HRESULT PlayForward(float speed);
    HRESULT PlayReverse(float speed);
    HRESULT Record() { return SetMode(ED_MODE_RECORD); }
    HRESULT Stop() { return SetMode(ED_MODE_STOP); }
    HRESULT RecordPause() { return SetMode(ED_MODE_RECORD_FREEZE); }
    HRESULT StepForward() { return SetMode(ED_MODE_STEP_FWD); }
    HRESULT StepBackward() { return SetMode(ED_MODE_STEP_REV); }
    HRESULT FastForward() { return SetMode(ED_MODE_FF); }
    HRESULT Rewind() { return SetMode(ED_MODE_REW); }
    // Freeze; when the deck refuses and plays on request, freeze again.
    HRESULT Pause();

    // Cached values (no driver call).
    HRESULT GetTransportMode(long* mode);
    HRESULT GetTimecode(DWORD* timecode);
    HRESULT GetDeviceType(long* type);
    HRESULT GetMediaPresent(BOOL* present);
    // The string id of the device maker's name.
    HRESULT GetDeviceNameId(UINT* id);
    BOOL IsDeviceLost() const { return m_bDeviceLost.load(); }
    void SetDeviceLost() { m_bDeviceLost = 1; }

    // Reads that ask the driver.
    HRESULT GetSignalStandard(DWORD* standard);
    HRESULT IsRecordable(BOOL* recordable);
    HRESULT ReadTimecode();
    HRESULT ReadDeviceType();
    HRESULT ReadMediaPresent();
    HRESULT ReadDeviceId();

    DWORD GetDeviceIdWord(int index) const { return m_DeviceId[index & 1]; }
    BOOL IsMaker85() const { return m_bMaker85; }
    BOOL HasStatusThread() const { return m_hThread != nullptr; }

private:
    // The status thread's five rounds: mode every round, timecode in three,
    // device type and medium in one.
    static DWORD WINAPI StatusThreadProc(LPVOID param);
    void StatusLoop();
    HRESULT SetMode(long mode);
    // Under the driver's mutex: the medium's status read, and with a medium
    // in the device `read`'s result.
    template <typename Read> HRESULT WithMedium(Read read);
    // Holds "MSDVBUSY" for one driver call.
    class Busy {
    public:
        explicit Busy(HANDLE mutex);
        ~Busy();

    private:
        HANDLE m_hMutex;
    };

    std::atomic<BYTE> m_bRunning{1};
    HANDLE m_hThread = nullptr;
    std::atomic<long> m_lTransportMode{kUnknownMode};
    DWORD m_DeviceId[2] = {};
    BOOL m_bMaker85 = FALSE;
    std::atomic<BOOL> m_bMediaPresent{FALSE};
    std::atomic<DWORD> m_dwTimecode{kNoTimecode};
    std::atomic<long> m_lDeviceType{0};
    std::atomic<BOOL> m_bDeviceLost{FALSE};
    com::ComPtr<IAMExtTransport> m_pTransport;
    com::ComPtr<IAMTimecodeReader> m_pTimecodeReader;
    com::ComPtr<IAMExtDevice> m_pDevice;
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hBusy = nullptr;
};
