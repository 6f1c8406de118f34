#pragma once
// The two faces through which the capture manager reaches an analog card:
// the source controller (video standard, inputs, TV tuner, capture
// formats) and the picture adjuster (brightness, contrast, saturation and
// hue on a common 0..100 scale). The bases answer "not there" to
// everything; the families (QORSourceCtrl.h) answer through the card's
// DirectShow interfaces, the Hauppauge library or the Matrox filter.
//
// Standards are AnalogVideoStandard bits (NTSC_M 0x1, PAL_B 0x10, PAL_M
// 0x200, SECAM_B 0x1000); inputs are physical connector types (1 tuner, 2
// composite, 3 S-video). Results are HRESULTs: E_NOTIMPL for an operation
// the family lacks, E_POINTER when the device interface it needs is
// missing.

#include "Platform/Win/Base/WinError.h"
#include "Platform/Win/Base/WinTypes.h"

class QORVideoSourceCtrl {
public:
    virtual ~QORVideoSourceCtrl() = default;
    virtual HRESULT GetAvailableStandards(LONG* /*standards*/) { return E_NOTIMPL; }
    virtual HRESULT GetStandard(LONG* /*standard*/) { return E_NOTIMPL; }
    virtual HRESULT SetStandard(LONG /*standard*/) { return E_NOTIMPL; }
    virtual bool HasInputSelect() { return false; }
    virtual HRESULT GetInputType(LONG /*index*/, LONG* /*type*/) { return E_NOTIMPL; }
    virtual HRESULT GetInputCount(LONG* /*count*/) { return E_NOTIMPL; }
    virtual HRESULT GetCurrentInputType(LONG* /*type*/) { return E_NOTIMPL; }
    virtual HRESULT SelectInputRelated(LONG /*type*/, int /*deviceKind*/, LONG /*inputIndex*/) { return E_NOTIMPL; }
    virtual HRESULT SelectInput(LONG /*type*/, int /*deviceKind*/) { return E_NOTIMPL; }
    virtual bool HasTuner() { return false; }
    virtual HRESULT GetCountryCode(LONG* /*country*/) { return E_NOTIMPL; }
    virtual HRESULT SetCountryCode(LONG /*country*/) { return E_NOTIMPL; }
    // 0 cable, 1 antenna.
    virtual HRESULT GetTunerInputType(LONG* /*type*/) { return E_NOTIMPL; }
    virtual HRESULT SetTunerInputType(LONG /*type*/) { return E_NOTIMPL; }
    virtual HRESULT GetChannelRange(LONG* /*minimum*/, LONG* /*maximum*/) { return E_NOTIMPL; }
    virtual HRESULT GetChannel(LONG* /*channel*/) { return E_NOTIMPL; }
    virtual HRESULT SetChannel(LONG /*channel*/) { return E_NOTIMPL; }
    // The capture subtype (index of SubtypeIndexFromFourcc) and the mask of
    // frame sizes (SizeBits) the card captures.
    virtual HRESULT GetCaptureFormats(int* /*subtypeIndex*/, int* /*sizeMask*/) { return E_NOTIMPL; }
};

class QORVideoAdjust {
public:
    virtual ~QORVideoAdjust() = default;
    virtual bool HasBrightness() { return false; }
    virtual bool HasContrast() { return false; }
    virtual bool HasSaturation() { return false; }
    virtual bool HasHue() { return false; }
    // The current values, 0..100.
    virtual int GetBrightness() { return 0; }
    virtual int GetContrast() { return 0; }
    virtual int GetSaturation() { return 0; }
    virtual int GetHue() { return 0; }
    virtual void GetBrightnessRange(int* /*minimum*/, int* /*maximum*/) {}
    virtual void GetContrastRange(int* /*minimum*/, int* /*maximum*/) {}
    virtual void GetSaturationRange(int* /*minimum*/, int* /*maximum*/) {}
    virtual void GetHueRange(int* /*minimum*/, int* /*maximum*/) {}
    virtual void SetBrightness(int /*value*/) {}
    virtual void SetContrast(int /*value*/) {}
    virtual void SetSaturation(int /*value*/) {}
    virtual void SetHue(int /*value*/) {}
    // The device's defaults, 0..100.
    virtual int GetBrightnessDefault() { return 0; }
    virtual int GetContrastDefault() { return 0; }
    virtual int GetSaturationDefault() { return 0; }
    virtual int GetHueDefault() { return 0; }
};
