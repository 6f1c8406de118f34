#pragma once
// Display modes: the mode the display shows now (EnumDisplaySettingsA with
// ENUM_CURRENT_SETTINGS) and a program's request to show its full-screen
// windows in another one (the DirectDraw layer's SetDisplayMode). The
// request goes to the desktop host (DisplayModeHost below); while the
// host holds it, EnumDisplaySettingsA answers the requested mode. Releasing
// the request, removing the host or ending the process gives the display
// its own mode back. Any thread.

#include "Platform/Win/User/User.h"

inline constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFF;
inline constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFE;
inline constexpr DWORD DM_BITSPERPEL = 0x00040000;
inline constexpr DWORD DM_PELSWIDTH = 0x00080000;
inline constexpr DWORD DM_PELSHEIGHT = 0x00100000;
inline constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;

// The display part of the ANSI device mode record, 148 bytes as the
// program saves it (the printer fields kept as their sizes).
struct DEVMODEA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    SHORT dmPrinterFields[8];
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
};
static_assert(sizeof(DEVMODEA) == 148, "the device mode record is 148 bytes");
using DEVMODE = DEVMODEA;
using LPDEVMODEA = DEVMODEA*;

// Only the primary display (device null) and ENUM_CURRENT_SETTINGS or mode
// 0 (the one mode listed: the current one); FALSE otherwise. Fills width,
// height, bits per pixel and frequency and sets dmSize to 148.
BOOL EnumDisplaySettingsA(LPCSTR device, DWORD modeNumber, DEVMODEA* mode);

namespace win::user {

struct DisplayMode {
    LONG width = 0;
    LONG height = 0;
    LONG bitsPerPixel = 32;
    LONG frequency = 60;
};

// The desktop host's part in display modes: a host that can show the
// program's full-screen windows in another mode implements this beside
// DesktopHost (the request goes to the installed host when it does).
class DisplayModeHost {
public:
    virtual ~DisplayModeHost() = default;
    // A program asked that its full-screen windows show in `mode` (width,
    // height, bits per pixel), or (null) gave the display its own mode
    // back. A host with native windows shows them in the display's closest
    // mode, or at the desktop's size when the display offers none. Called
    // from any thread; false when the host has nothing to do for it.
    virtual bool SetDisplayMode(const DisplayMode* mode) = 0;
};

// Asks the host to show full-screen windows in `mode`; false when there is
// no host or it has nothing to do for it (the request is then not held).
bool RequestDisplayMode(const DisplayMode& mode);
// The display's own mode back; nothing when no request is held.
void ReleaseDisplayMode();
// The request the host holds now; false when none.
bool GetRequestedDisplayMode(DisplayMode* mode);
// The mode the display shows now: the held request, else the screen's.
DisplayMode GetCurrentDisplayMode();

} // namespace win::user
