#pragma once
// The picture adjusters and video source controllers the capture manager
// owns: the common faces through which it keeps and re-applies a device's
// picture adjustments and remembers its tuner channel. The families built
// on them (the proc amp, Matrox and Hauppauge adjusters, the WDM, ATI and
// Hauppauge controllers) come with the capture dialog.

#include "Platform/Win/Base/WinError.h"
#include "Platform/Win/Base/WinTypes.h"

// Picture adjustments, as the adjusters number them.
enum QORVideoControl { kVideoBrightness = 0, kVideoContrast = 1, kVideoSaturation = 2, kVideoHue = 3 };

class QORVideoAdjust {
public:
    virtual ~QORVideoAdjust() = default;
    // Whether the device has the control.
    virtual BOOL IsPresent(int control) = 0;
    // The control's current value, 0..100.
    virtual HRESULT GetValue(int control, int* value) = 0;
    virtual HRESULT SetValue(int control, int value) = 0;
};

// Inputs are physical connector types (1 video tuner, 2 composite, 3
// S-video...); a controller without an operation answers E_NOTIMPL (or
// false), and the callers hide or skip what it lacks.
class QORVideoSourceCtrl {
public:
    virtual ~QORVideoSourceCtrl() = default;
    // The mask of the AnalogVideoStandard bits the device offers.
    virtual HRESULT GetAvailableStandards(long* /*standards*/) { return E_NOTIMPL; }
    virtual HRESULT SetStandard(long /*standard*/) { return E_NOTIMPL; }
    virtual BOOL HasInputSelect() { return FALSE; }
    virtual HRESULT GetInputType(long /*index*/, long* /*type*/) { return E_NOTIMPL; }
    virtual HRESULT GetInputCount(long* /*count*/) { return E_NOTIMPL; }
    // Routes the input of `type` (the input at `index` of that type when
    // not negative) the way the device kind asks.
    virtual HRESULT SelectInputRelated(long /*type*/, int /*deviceKind*/, long /*index*/) { return E_NOTIMPL; }
    virtual HRESULT SelectInput(long /*type*/, int /*deviceKind*/) { return E_NOTIMPL; }
    virtual BOOL HasTuner() = 0;
    // The tuner's input: 0 cable, 1 antenna.
    virtual HRESULT GetTunerInputType(long* /*type*/) { return E_NOTIMPL; }
    virtual HRESULT SetTunerInputType(long /*type*/) { return E_NOTIMPL; }
    virtual HRESULT GetChannelRange(long* /*minimum*/, long* /*maximum*/) { return E_NOTIMPL; }
    virtual HRESULT GetChannel(long* channel) = 0;
    virtual HRESULT SetChannel(long /*channel*/) { return E_NOTIMPL; }
    // The connector type of the input in use.
    virtual int GetCurrentInputType() = 0;
    // The device's video standard (an AnalogVideoStandard bit).
    virtual HRESULT GetStandard(long* /*standard*/) { return E_NOTIMPL; }
    // The capture subtype index (0 YUY2, 1 UYVY, 2 VYUY) and the mask of
    // the MPEG frame sizes the device captures.
    virtual HRESULT GetCaptureFormats(int* /*subtype*/, int* /*sizeMask*/) { return E_NOTIMPL; }
};
