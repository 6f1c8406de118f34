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

class QORVideoSourceCtrl {
public:
    virtual ~QORVideoSourceCtrl() = default;
    virtual BOOL HasTuner() = 0;
    virtual HRESULT GetChannel(long* channel) = 0;
    // The tuner's input type (cable 0, antenna 1).
    virtual int GetCurrentInputType() = 0;
    // The device's video standard (an AnalogVideoStandard bit).
    virtual HRESULT GetStandard(long* /*standard*/) { return E_NOTIMPL; }
    // The capture subtype index (0 YUY2, 1 UYVY, 2 VYUY) and the mask of
    // the MPEG frame sizes the device captures.
    virtual HRESULT GetCaptureFormats(int* /*subtype*/, int* /*sizeMask*/) { return E_NOTIMPL; }
};
