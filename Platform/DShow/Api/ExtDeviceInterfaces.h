#pragma once
// The external-device interfaces a DV driver's capture filter answers:
// the device's identity (IAMExtDevice), its tape transport (IAMExtTransport)
// and its timecode reader (IAMTimecodeReader), with the timecode sample and
// the constants of the external-device definitions (base 4096) used by
// value. Each interface is declared in its documented method order up to
// the last method this program calls.

#include "Platform/DShow/Api/CaptureInterfaces.h"

DEFINE_GUID(IID_IAMExtDevice, 0xB5730A90, 0x1A2C, 0x11CF, 0x8C, 0x23, 0x00, 0xAA, 0x00, 0x6B, 0x68, 0x14);
DEFINE_GUID(IID_IAMExtTransport, 0xA03CD5F0, 0x3045, 0x11CF, 0x8C, 0x44, 0x00, 0xAA, 0x00, 0x6B, 0x68, 0x14);
// The transport property set of the "DVcam Capture" driver's capture
// filter (IKsPropertySet): writes 0-6 move the deck, reads 7-12 and 35 tell
// its state, 14 takes the event the driver signals on device events.
DEFINE_GUID(PROPSETID_TiDvTransport, 0x6BC68780, 0x09B1, 0x11D2, 0xA4, 0xC7, 0x00, 0xA0, 0x24, 0xA4, 0x00, 0x59);
DEFINE_GUID(IID_IAMTimecodeReader, 0x9B496CE1, 0x811B, 0x11CF, 0x8C, 0x77, 0x00, 0xAA, 0x00, 0x6B, 0x68, 0x14);

// Transport modes (put_Mode, get_Mode).
constexpr long ED_MODE_PLAY = 4296;
constexpr long ED_MODE_STOP = 4297;
constexpr long ED_MODE_FREEZE = 4298;
constexpr long ED_MODE_FF = 4300;
constexpr long ED_MODE_REW = 4301;
constexpr long ED_MODE_RECORD = 4302;
constexpr long ED_MODE_STEP_FWD = 4304;
constexpr long ED_MODE_RECORD_FREEZE = 4904;
constexpr long ED_MODE_STEP_REV = 4905;
constexpr long ED_MODE_PLAY_FASTEST_FWD = 5029;
constexpr long ED_MODE_PLAY_SLOWEST_FWD = 5030;
constexpr long ED_MODE_PLAY_FASTEST_REV = 5031;
constexpr long ED_MODE_PLAY_SLOWEST_REV = 5032;
// Device types.
constexpr long ED_DEVTYPE_VCR = 4104;
constexpr long ED_DEVTYPE_CAMERA = 4996;
// Status items (GetStatus) and their answers.
constexpr long ED_RECORD_INHIBIT = 4599;
constexpr long ED_MEDIA_PRESENT = 4607;
constexpr long ED_MEDIA_NOT_PRESENT = 5023;
// Basic transport parameters: a raw AV/C command and the input signal.
constexpr long ED_RAW_EXT_DEV_CMD = 5016;
constexpr long ED_TRANSBASIC_INPUT_SIGNAL = 5036;
constexpr long ED_TRANSBASIC_SIGNAL_525_60_SD = 5038;
constexpr long ED_TRANSBASIC_SIGNAL_525_60_SDL = 5039;
constexpr long ED_TRANSBASIC_SIGNAL_625_50_SD = 5040;
constexpr long ED_TRANSBASIC_SIGNAL_625_50_SDL = 5041;
// The timecode sample's flag: read the timecode.
constexpr DWORD ED_DEVCAP_TIMECODE_READ = 4121;

// The failures a removed device answers with.
constexpr HRESULT HRESULT_DEVICE_NOT_CONNECTED = static_cast<HRESULT>(0x8007013D);
constexpr HRESULT HRESULT_INVALID_FUNCTION = static_cast<HRESULT>(0x80070001);

#pragma pack(push, 4)
struct TIMECODE {
    WORD wFrameRate;
    WORD wFrameFract;
    DWORD dwFrames;
};

struct TIMECODE_SAMPLE {
    LONGLONG qwTick;
    TIMECODE timecode;
    DWORD dwUser;
    DWORD dwFlags;
};
#pragma pack(pop)
static_assert(sizeof(TIMECODE_SAMPLE) == 24, "TIMECODE_SAMPLE is 24 bytes");
using PTIMECODE_SAMPLE = TIMECODE_SAMPLE*;

struct IAMExtDevice : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCapability(long capability, long* value, double* doubleValue) = 0;
    // A block of two 32-bit words from CoTaskMemAlloc; the caller frees it.
    virtual HRESULT STDMETHODCALLTYPE get_ExternalDeviceID(LPOLESTR* id) = 0;
};

struct IAMExtTransport : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCapability(long capability, long* value, double* doubleValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MediaState(long state) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MediaState(long* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_LocalControl(long state) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LocalControl(long* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus(long item, long* value) = 0;
    // ED_RAW_EXT_DEV_CMD: `value` holds the command's length and receives
    // the answer's, `data` is the byte buffer (cast) holding the command
    // and receiving the answer.
    virtual HRESULT STDMETHODCALLTYPE GetTransportBasicParameters(long parameter, long* value, LPOLESTR* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTransportBasicParameters(long parameter, long value, LPCOLESTR data) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTransportVideoParameters(long parameter, long* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTransportVideoParameters(long parameter, long value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTransportAudioParameters(long parameter, long* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTransportAudioParameters(long parameter, long value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Mode(long mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Mode(long* mode) = 0;
};

struct IAMTimecodeReader : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTCRMode(long parameter, long* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTCRMode(long parameter, long value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_VITCLine(long line) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VITCLine(long* line) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimecode(PTIMECODE_SAMPLE sample) = 0;
};
