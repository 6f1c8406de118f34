#pragma once
// The capture board object: the driver-side COM object some analog capture
// boards install, through which a program sets the board's video standard
// and field size, its input and an on/off switch. No such board exists on
// this system: creating the class fails (REGDB_E_CLASSNOTREG) unless the
// simulated capture devices are chosen (KESTRELON_CAPTURE_DEVICES is
// "simulated" when the object is made), in which case a simulated board
// keeps the values it is given for the tests and the gallery. Methods sit
// at the interfaces' fixed places after IUnknown's three. UI thread only.

#include "Platform/Com/Unknown.h"
#include "Platform/Win/Base/Guid.h"
#include "Platform/Win/Base/WinTypes.h"

DEFINE_GUID(CLSID_CaptureBoard, 0xDB97B164, 0x3EEC, 0x11D0, 0xB0, 0x36, 0x00, 0x80, 0x48, 0xE8, 0x1E, 0x45);
DEFINE_GUID(IID_ICaptureBoardSwitch, 0x773C1080, 0x8992, 0x11D0, 0xB0, 0x37, 0x00, 0x80, 0x48, 0xE8, 0x1E, 0x45);
DEFINE_GUID(IID_ICaptureBoardFormat, 0x773C1081, 0x8992, 0x11D0, 0xB0, 0x37, 0x00, 0x80, 0x48, 0xE8, 0x1E, 0x45);

// The board's video format: its standard and the size of one field.
struct CaptureBoardFormat {
    LONG standard;
    LONG width;
    LONG height;
};
static_assert(sizeof(CaptureBoardFormat) == 12);

struct ICaptureBoardSwitch : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSwitch(int* on) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSwitch(int on) = 0;
};

struct ICaptureBoardFormat : IUnknown {
    // The format travels with an extra value the board keeps beside it.
    virtual HRESULT STDMETHODCALLTYPE GetFormat(CaptureBoardFormat* format, int* extra) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFormat(CaptureBoardFormat* format, int extra) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInput(int* input) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetInput(int input) = 0;
};

namespace outside {

// The simulated board's values, and how often each was set.
struct SimulatedBoardState {
    CaptureBoardFormat format{1, 768, 288};
    int extra = 0;
    int input = 1;
    int on = 1;
    int formatSets = 0;
    int inputSets = 0;
    int switchSets = 0;
};
SimulatedBoardState& SimulatedCaptureBoard();
void ResetSimulatedCaptureBoard();

void RegisterCaptureBoardClass();

} // namespace outside
