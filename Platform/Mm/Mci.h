#pragma once
// MCI: mciSendCommand over a table of device types. A room registers a
// driver for a type name and id ("cdaudio", 516); MCI_OPEN makes a device of
// it for an element and hands out its id, every other command goes to the
// device of that id, MCI_CLOSE ends it. MCI_SYSINFO with MCI_ALL_DEVICE_ID
// lists the registered type names. Devices post MM_MCINOTIFY to the window
// a command's MCI_NOTIFY named (MciNotify.h): successful at the end,
// superseded or aborted when another command replaced or stopped it.
// Thread-safe; commands of one device are serialised.

#include <functional>
#include <memory>

#include "Platform/Mm/MciNotify.h"
#include "Platform/Win/Base/WinTypes.h"

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;

constexpr MCIDEVICEID MCI_ALL_DEVICE_ID = 0xFFFFFFFFu;

// Commands.
constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_PAUSE = 0x0809;
constexpr UINT MCI_SYSINFO = 0x0810;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STATUS = 0x0814;

// Flags of every command.
constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_TRACK = 0x00000010;
// MCI_OPEN.
constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_ALIAS = 0x00000400;
constexpr DWORD MCI_OPEN_ELEMENT_ID = 0x00000800;
constexpr DWORD MCI_OPEN_TYPE_ID = 0x00001000;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
// MCI_SYSINFO.
constexpr DWORD MCI_SYSINFO_QUANTITY = 0x00000100;
constexpr DWORD MCI_SYSINFO_OPEN = 0x00000200;
constexpr DWORD MCI_SYSINFO_NAME = 0x00000400;
// MCI_SET.
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;
// MCI_STATUS.
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;
constexpr DWORD MCI_STATUS_START = 0x00000200;
constexpr DWORD MCI_STATUS_LENGTH = 0x00000001;
constexpr DWORD MCI_STATUS_POSITION = 0x00000002;
constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 0x00000003;
constexpr DWORD MCI_STATUS_MODE = 0x00000004;
constexpr DWORD MCI_STATUS_MEDIA_PRESENT = 0x00000005;
constexpr DWORD MCI_STATUS_TIME_FORMAT = 0x00000006;
constexpr DWORD MCI_STATUS_READY = 0x00000007;
constexpr DWORD MCI_STATUS_CURRENT_TRACK = 0x00000008;
constexpr DWORD MCI_CDA_STATUS_TYPE_TRACK = 0x00004001;

// Device types.
constexpr WORD MCI_DEVTYPE_CD_AUDIO = 516;
// Time formats.
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_MSF = 2;
constexpr DWORD MCI_FORMAT_TMSF = 10;
// Modes.
constexpr DWORD MCI_MODE_NOT_READY = 524;
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_RECORD = 527;
constexpr DWORD MCI_MODE_SEEK = 528;
constexpr DWORD MCI_MODE_PAUSE = 529;
constexpr DWORD MCI_MODE_OPEN = 530;
// Track types of an audio CD.
constexpr DWORD MCI_CDA_TRACK_AUDIO = 1088;
constexpr DWORD MCI_CDA_TRACK_OTHER = 1089;

// Errors.
constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_OUT_OF_MEMORY = MCIERR_BASE + 8;
constexpr MCIERROR MCIERR_DEVICE_OPEN = MCIERR_BASE + 9;
constexpr MCIERROR MCIERR_BAD_INTEGER = MCIERR_BASE + 14;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_DEVICE_NOT_READY = MCIERR_BASE + 20;
constexpr MCIERROR MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 28;
constexpr MCIERROR MCIERR_PARAM_OVERFLOW = MCIERR_BASE + 43;
constexpr MCIERROR MCIERR_HARDWARE_CD = MCIERR_BASE + 24;

struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback;
};
struct MCI_OPEN_PARMSA {
    DWORD_PTR dwCallback;
    MCIDEVICEID wDeviceID;
    LPCSTR lpstrDeviceType; // a name, or the type id with MCI_OPEN_TYPE_ID
    LPCSTR lpstrElementName;
    LPCSTR lpstrAlias;
};
using MCI_OPEN_PARMS = MCI_OPEN_PARMSA;
struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};
struct MCI_SEEK_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTo;
};
struct MCI_SET_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTimeFormat;
    DWORD dwAudio;
};
struct MCI_STATUS_PARMS {
    DWORD_PTR dwCallback;
    DWORD_PTR dwReturn;
    DWORD dwItem;
    DWORD dwTrack;
};
struct MCI_SYSINFO_PARMSA {
    DWORD_PTR dwCallback;
    LPSTR lpstrReturn;
    DWORD dwRetSize;
    DWORD dwNumber;
    UINT wDeviceType;
};
using MCI_SYSINFO_PARMS = MCI_SYSINFO_PARMSA;

// Packed positions: MSF (minutes, seconds, frames) and TMSF (track first).
constexpr DWORD MCI_MAKE_MSF(BYTE m, BYTE s, BYTE f) { return DWORD(m) | DWORD(s) << 8 | DWORD(f) << 16; }
constexpr DWORD MCI_MAKE_TMSF(BYTE t, BYTE m, BYTE s, BYTE f)
{
    return DWORD(t) | DWORD(m) << 8 | DWORD(s) << 16 | DWORD(f) << 24;
}
constexpr BYTE MCI_MSF_MINUTE(DWORD v) { return BYTE(v); }
constexpr BYTE MCI_MSF_SECOND(DWORD v) { return BYTE(v >> 8); }
constexpr BYTE MCI_MSF_FRAME(DWORD v) { return BYTE(v >> 16); }
constexpr BYTE MCI_TMSF_TRACK(DWORD v) { return BYTE(v); }
constexpr BYTE MCI_TMSF_MINUTE(DWORD v) { return BYTE(v >> 8); }
constexpr BYTE MCI_TMSF_SECOND(DWORD v) { return BYTE(v >> 16); }
constexpr BYTE MCI_TMSF_FRAME(DWORD v) { return BYTE(v >> 24); }

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
inline MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters)
{
    return mciSendCommandA(device, message, flags, parameters);
}

namespace mm {

// One open device of a driver. Open runs before the id is handed out;
// Command gets every command but MCI_OPEN and MCI_SYSINFO (MCI_CLOSE too,
// before the device is deleted).
class MciDevice {
public:
    virtual ~MciDevice() = default;
    virtual MCIERROR Open(LPCSTR element, DWORD flags) = 0;
    virtual MCIERROR Command(UINT message, DWORD_PTR flags, DWORD_PTR parameters) = 0;
    void SetId(MCIDEVICEID id) { m_id = id; }
    MCIDEVICEID GetId() const { return m_id; }

private:
    MCIDEVICEID m_id = 0;
};

using MciDeviceFactory = std::function<std::unique_ptr<MciDevice>()>;

// Registers (or with a null factory removes) the driver of a device type.
void RegisterMciDriver(const char* typeName, WORD typeId, MciDeviceFactory factory);

// Posts MM_MCINOTIFY (`how`, device) to the window of a command's callback.
void PostMciNotify(DWORD_PTR callback, WPARAM how, MCIDEVICEID device);

// The devices open now (tests).
int OpenMciDeviceCount();

} // namespace mm

// The "waveaudio" device: recording and saving, and the text of an error.
constexpr UINT MCI_RECORD = 0x080F;
constexpr UINT MCI_SAVE = 0x0813;
constexpr DWORD MCI_SAVE_FILE = 0x00000100;
constexpr WORD MCI_DEVTYPE_WAVEFORM_AUDIO = 522;
struct MCI_SAVE_PARMSA {
    DWORD_PTR dwCallback;
    LPCSTR lpfilename;
};
using MCI_SAVE_PARMS = MCI_SAVE_PARMSA;
struct MCI_RECORD_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};
constexpr MCIERROR MCIERR_CANNOT_SAVE_FILE = MCIERR_BASE + 51;
// The text of `error` (at most `size` bytes with its terminator); FALSE and
// an empty text for an unknown error.
BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT size);

// The digital-video device ("avivideo"): a file played into a window.
constexpr WORD MCI_DEVTYPE_DIGITAL_VIDEO = 515;
constexpr UINT MCI_WINDOW = 0x0841;
constexpr UINT MCI_PUT = 0x0842;
constexpr UINT MCI_WHERE = 0x0843;
// MCI_WINDOW: the window the picture is drawn into.
constexpr DWORD MCI_DGV_WINDOW_HWND = 0x00010000;
// MCI_PUT and MCI_WHERE: a rectangle (left, top, width, height) for the
// picture's destination in the window or read of the source picture.
constexpr DWORD MCI_DGV_RECT = 0x00010000;
constexpr DWORD MCI_DGV_WHERE_SOURCE = 0x00020000;
constexpr DWORD MCI_DGV_PUT_DESTINATION = 0x00040000;
// MCI_SEEK.
constexpr DWORD MCI_SEEK_TO_START = 0x00000100;
constexpr DWORD MCI_SEEK_TO_END = 0x00000200;
struct MCI_DGV_WINDOW_PARMSA {
    DWORD_PTR dwCallback;
    HWND hWnd;
    UINT nCmdShow;
    LPCSTR lpstrText;
};
struct MCI_DGV_RECT_PARMS {
    DWORD_PTR dwCallback;
    RECT rc;
};
