#pragma once
// The recording mixer component: an outside in-process COM server that
// lists the sound card's mixer devices, their recording lines and the
// controls of a line, reads and sets control values, and posts the mixer's
// line and control changes (MM_MIXM_LINE_CHANGE 0x3D0, MM_MIXM_CONTROL_CHANGE
// 0x3D1) to the window given to Init. The interface is declared here, in
// the component's method order: one operation before Init and two between
// SetControl and GetControl that callers never use keep their places. The
// component itself (RecordingMixerClass.h) is registered when the runtime
// loads, over ALSA's mixer or the simulated sound card.
//
// Arrays come back in task memory (CoTaskMemFree), as records of fixed
// size: a device or line record of 264 bytes, a control record of 300.

#include "Platform/Com/Unknown.h"
#include "Platform/Win/Base/Guid.h"
#include "Platform/Win/Base/WinTypes.h"

DEFINE_GUID(CLSID_RecordingMixer, 0x7BF3D436, 0x5553, 0x11D3, 0x94, 0xD5, 0x00, 0x80, 0xC8, 0x77, 0xE4, 0x1B);
DEFINE_GUID(IID_IRecordingMixer, 0x7BF3D435, 0x5553, 0x11D3, 0x94, 0xD5, 0x00, 0x80, 0xC8, 0x77, 0xE4, 0x1B);

// A device or line: its name (multibyte, zero-terminated) and its id.
struct RecordingMixerLine {
    DWORD reserved;
    char name[256];
    DWORD lineId;
};
static_assert(sizeof(RecordingMixerLine) == 264);

// A control of the current line.
struct RecordingMixerControl {
    DWORD reserved;
    char name[256];
    DWORD controlId;
    DWORD controlType; // the multimedia mixer's MIXERCONTROL_CONTROLTYPE values
    DWORD value;
    DWORD valueRange;
    DWORD reserved2;
    DWORD upperBound;
    DWORD lowerBound;
    DWORD secondValue;
    DWORD stepCount;
    DWORD displayFlags; // 1 volume slider, 2 balance slider, 4 or 8 selection enabled
};
static_assert(sizeof(RecordingMixerControl) == 300);

struct IRecordingMixer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0;
    // The window that receives the mixer's change notices.
    virtual HRESULT STDMETHODCALLTYPE Init(HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevices(DWORD* count, RecordingMixerLine** devices) = 0;
    virtual HRESULT STDMETHODCALLTYPE SelectDevice(DWORD index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLines(DWORD flag, DWORD* count, RecordingMixerLine** lines) = 0;
    // The line the next GetControls, SetControl and GetControl work on.
    virtual HRESULT STDMETHODCALLTYPE SelectLine(DWORD lineId) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetControls(DWORD* count, RecordingMixerControl** controls) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetControl(DWORD controlId, DWORD value, DWORD secondValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetControl(DWORD controlId, DWORD* value, DWORD* secondValue) = 0;
};
