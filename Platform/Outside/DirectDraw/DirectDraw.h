#pragma once
// DirectDraw's display-mode switch, and nothing else of it: an IDirectDraw
// on the primary display that sets a cooperative level and a display mode
// (width, height, bits per pixel) and gives the display its own mode back
// when asked or when its last reference goes. No surfaces. The mode goes to
// the desktop host as a display-mode request (Platform/Win/User/DisplayModes.h):
// under SDL the program's full-screen windows then show in the display's
// closest mode; headless the request is recorded and answered by
// EnumDisplaySettingsA. Any thread.

#include "Platform/Com/Com.h"

// {6C14DB80-A733-11CE-A521-0020AF0BE560}
DEFINE_GUID(IID_IDirectDraw, 0x6C14DB80, 0xA733, 0x11CE, 0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60);

inline constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
inline constexpr DWORD DDSCL_NORMAL = 0x00000008;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;

inline constexpr HRESULT DDERR_GENERIC = E_FAIL;
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_INVALIDMODE = static_cast<HRESULT>(0x88760078);
inline constexpr HRESULT DDERR_UNSUPPORTEDMODE = static_cast<HRESULT>(0x8876024E);
inline constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = static_cast<HRESULT>(0x887600D4);

struct IDirectDraw : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // DDERR_NOCOOPERATIVELEVELSET before SetCooperativeLevel; DDERR_INVALIDMODE
    // for a size or depth of 0; DDERR_UNSUPPORTEDMODE when no display takes it.
    virtual HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDisplayMode() = 0;
};
using LPDIRECTDRAW = IDirectDraw*;

// The primary display's object (guid null or DDCREATE_* ignored), outer
// must be null. DDERR_INVALIDPARAMS without an out pointer.
HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* object, IUnknown* outer);

namespace outside {
// The next `count` DirectDrawCreate calls fail with DDERR_GENERIC and no
// object (for tests of the callers' failure paths); 0 ends it.
void FailDirectDrawCreate(int count);
} // namespace outside
