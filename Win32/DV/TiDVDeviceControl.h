#pragma once
// CTiDVDeviceControl: transport control of a DV camcorder or deck behind
// the "DVcam Capture" driver, whose capture filter carries the deck's AV/C
// transport as a property set on its IKsPropertySet. It writes the
// transport requests (play, pause, stop, wind, search, step, record), reads
// the transport state, timecode, cassette, mode, vendor and video format,
// and serialises every driver call under one recursive lock. The compound
// operations decide by the transport state last read with
// GetTransportState; they never read the deck themselves.
//
// Detached (no interface) every call answers E_FAIL without touching the
// driver. The TI transport panel owns it and calls it from the UI thread
// and from its status thread.

#include "Platform/DShow/Api/ExtDeviceInterfaces.h"
#include "Platform/Mfc/Mfc.h"

// The driver's transport property set {6BC68780-09B1-11D2-A4C7-00A024A40059}.
inline constexpr GUID kTiDVPropertySet = PROPSETID_TiDvTransport;

class CTiDVDeviceControl {
public:
    enum Property : DWORD {
        kPlay = 0, kRecord = 1, kRecordPause = 2, kStop = 3, kForward = 4, kReverse = 5, kPause = 6,
        kTransportState = 7, kCassette = 8, kDeviceMode = 9, kTimecode = 11, kVendor = 12, kNotifyEvent = 14,
        kVideoFormat = 35
    };

    CTiDVDeviceControl();
    ~CTiDVDeviceControl();
    CTiDVDeviceControl(const CTiDVDeviceControl&) = delete;
    CTiDVDeviceControl& operator=(const CTiDVDeviceControl&) = delete;

    HRESULT Attach(IKsPropertySet* properties);
    HRESULT Detach();
    BOOL IsAttached();

    HRESULT SetProperty(DWORD id, DWORD value);
    HRESULT GetProperty(DWORD id, DWORD* out);

    HRESULT GetTransportState(BYTE* opcode, BYTE* operand);
    HRESULT GetTapePresent(BOOL* present);
    HRESULT GetCassetteByte(BYTE* cassette);
    HRESULT GetVendorCode(DWORD* vendor);
    HRESULT GetDeviceMode(DWORD* mode);
    HRESULT GetVideoFormat(DWORD* format);
    HRESULT GetTimecode(DWORD* timecode);

    HRESULT SetNotifyEvent(HANDLE event);
    HRESULT Record() { return SetProperty(kRecord, 0); }
    HRESULT RecordPause() { return SetProperty(kRecordPause, 0); }
    HRESULT Stop() { return SetProperty(kStop, 0); }
    HRESULT Play() { return SetProperty(kPlay, 0); }

    HRESULT Pause();
    HRESULT FastForward();
    HRESULT Rewind();
    HRESULT StepForward();
    HRESULT StepBackward();
    HRESULT ForwardSearch();
    HRESULT ReverseSearch();
    BOOL IsNotPaused();

    // The transport state last read (opcode << 8 | operand).
    DWORD GetKeptState();

private:
    DWORD KeptState();
    HRESULT Wind(DWORD direction);
    HRESULT Search(DWORD direction, BYTE fastFirst, BYTE fastLast);
    HRESULT Step(DWORD direction);
    static bool IsPausedState(DWORD state);

    IKsPropertySet* m_pProperties = nullptr;
    DWORD m_dwTransportState = 0;
    BYTE* m_pInstance = nullptr;
    BYTE* m_pValue = nullptr;
    DWORD* m_pReturned = nullptr;
    CRITICAL_SECTION m_Lock;
};
