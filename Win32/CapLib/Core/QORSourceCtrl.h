#pragma once
// The families of source controllers and picture adjusters (the faces are
// in QORVideoAdjust.h), the frame-size and subtype tables they share with
// the capture template pages, and the mapping between a device's own range
// and the adjusters' 0..100.
//
// - QORDShowSourceCtrl: the DirectShow interfaces of a capture filter (the
//   analog video decoder, the capture path's crossbar with a second one
//   upstream of it, the TV tuner, the capture pin's stream configuration).
// - QORHauppaugeSourceCtrl: the video standard through "hcwAV.dll".
// - QORMatroxSourceCtrl: the private interfaces of the Matrox video input
//   filter, in the method layout its version ("vin.ax" below 1.52: layout
//   1, else 2) gives.
// - QORProcAmpAdjust: IAMVideoProcAmp, each property through its own range.
// - QORMatroxAdjust: the Matrox picture interface, range 0..65535.
//
// None of them caches a device value, except the DirectShow controller's
// last channel set, kept for the whole program (4 at start) and answered
// only when a tuner does not say its channel. UI thread only.

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/DShow.h"
#include "Win32/CapLib/Core/QORVideoAdjust.h"

// The Matrox video input filter and its private interfaces.
DEFINE_GUID(CLSID_MatroxVidInput, 0x3BBAB0F0, 0x9393, 0x11CF, 0x83, 0xFF, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
DEFINE_GUID(IID_MatroxInput, 0x66299D01, 0x8E1E, 0x11CF, 0x83, 0xFF, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
DEFINE_GUID(IID_MatroxPicture, 0x66299D02, 0x8E1E, 0x11CF, 0x83, 0xFF, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
DEFINE_GUID(IID_MatroxTuner, 0x66299D04, 0x8E1E, 0x11CF, 0x83, 0xFF, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);

// The frame sizes by group (bits 0-2 NTSC, 8-10 PAL, 16-18 square pixels):
// the OR of the bits of the table's sizes equal to width x height.
int SizeBits(int width, int height);
// 0 YUY2, 1 UYVY, 2 VYUY; -1 for any other FOURCC.
int SubtypeIndexFromFourcc(DWORD fourcc);

// Between a device range [minimum, maximum] and a user range [lo, hi]:
// the scale in double (1.0 for an empty user range); the value rounded
// half up by truncating the double, then clamped to the target range.
double RangeScale(int minimum, int maximum, int lo, int hi);
int ToPercent(int value, int minimum, int maximum, int lo, int hi);
int FromPercent(int percent, int minimum, int maximum, int lo, int hi);

class QORDShowSourceCtrl : public QORVideoSourceCtrl {
public:
    // Never fails: interfaces the filter lacks stay null.
    QORDShowSourceCtrl(ICaptureGraphBuilder* builder, IBaseFilter* captureFilter);

    HRESULT GetAvailableStandards(LONG* standards) override;
    HRESULT GetStandard(LONG* standard) override;
    HRESULT SetStandard(LONG standard) override;
    bool HasInputSelect() override { return m_crossbar.Get() != nullptr; }
    HRESULT GetInputType(LONG index, LONG* type) override;
    HRESULT GetInputCount(LONG* count) override;
    HRESULT GetCurrentInputType(LONG* type) override;
    HRESULT SelectInputRelated(LONG type, int deviceKind, LONG inputIndex) override;
    HRESULT SelectInput(LONG type, int deviceKind) override;
    bool HasTuner() override { return m_tuner.Get() != nullptr; }
    HRESULT GetCountryCode(LONG* country) override;
    HRESULT SetCountryCode(LONG country) override;
    HRESULT GetTunerInputType(LONG* type) override;
    HRESULT SetTunerInputType(LONG type) override;
    HRESULT GetChannelRange(LONG* minimum, LONG* maximum) override;
    // The tuner's own channel; the last channel set only when the tuner
    // does not answer.
    HRESULT GetChannel(LONG* channel) override;
    HRESULT SetChannel(LONG channel) override;
    HRESULT GetCaptureFormats(int* subtypeIndex, int* sizeMask) override;

    // The first crossbar pin of the direction with the physical type.
    HRESULT FindCrossbarPin(PIN_DIRECTION direction, LONG type, LONG* index);

    // The program-wide last channel (tests put it back).
    static LONG& LastChannel();

private:
    HRESULT Select(LONG type, int deviceKind, LONG inputIndex, bool related);

    com::ComPtr<IAMAnalogVideoDecoder> m_decoder;
    com::ComPtr<ICaptureGraphBuilder> m_builder;
    com::ComPtr<IAMCrossbar> m_crossbar;
    com::ComPtr<IAMCrossbar> m_crossbar2;
    com::ComPtr<IAMTVTuner> m_tuner;
    com::ComPtr<IAMStreamConfig> m_streamConfig;
};

class QORHauppaugeSourceCtrl : public QORVideoSourceCtrl {
public:
    // The library's entry points as the controller calls them: the handle
    // of a card, its release, and reading and writing one item (25: the
    // video standard) through a pointer to a 32-bit value; Get and Set
    // answer nonzero on success.
    using InitByDetailProc = void* (*)(DWORD, DWORD, DWORD, DWORD);
    using FreeProc = void (*)(void*);
    using ItemProc = int (*)(void*, DWORD, void*);
    static constexpr DWORD kStandardItem = 25;

    QORHauppaugeSourceCtrl();
    ~QORHauppaugeSourceCtrl() override;

    HRESULT GetStandard(LONG* standard) override;
    HRESULT SetStandard(LONG standard) override;
    bool HasHandle() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
    HMODULE m_module = nullptr;
    InitByDetailProc m_initByDetail = nullptr;
    FreeProc m_free = nullptr;
    ItemProc m_get = nullptr;
    ItemProc m_set = nullptr;
};

class QORMatroxSourceCtrl : public QORVideoSourceCtrl {
public:
    QORMatroxSourceCtrl(ICaptureGraphBuilder* builder, IBaseFilter* matroxFilter);

    HRESULT GetAvailableStandards(LONG* standards) override;
    HRESULT GetStandard(LONG* standard) override;
    HRESULT SetStandard(LONG standard) override;
    bool HasInputSelect() override { return Input() != nullptr; }
    HRESULT GetInputType(LONG index, LONG* type) override;
    HRESULT GetInputCount(LONG* count) override;
    HRESULT GetCurrentInputType(LONG* type) override;
    bool HasTuner() override { return Tuner() != nullptr; }
    HRESULT GetTunerInputType(LONG* type) override;
    HRESULT SetTunerInputType(LONG type) override;
    HRESULT GetChannelRange(LONG* minimum, LONG* maximum) override;
    HRESULT GetChannel(LONG* channel) override;
    HRESULT SetChannel(LONG channel) override;
    virtual HRESULT SelectInputType(LONG type);

    int GetLayout() const { return m_nLayout; }
    // The layout of the filter installed at "AppPath" of HKLM
    // "Software\Matrox\RrPath": 1 when its product version is below 1.52.
    static int LayoutOfInstalledFilter();

private:
    IUnknown* Input() const { return m_nLayout == 1 ? m_input1.Get() : m_input2.Get(); }
    IUnknown* Tuner() const { return m_nLayout == 1 ? m_tuner1.Get() : m_tuner2.Get(); }

    int m_nLayout = 2;
    com::ComPtr<IUnknown> m_input1;
    com::ComPtr<IUnknown> m_tuner1;
    com::ComPtr<IUnknown> m_picture;
    com::ComPtr<IUnknown> m_input2;
    com::ComPtr<IUnknown> m_tuner2;
};

class QORProcAmpAdjust : public QORVideoAdjust {
public:
    explicit QORProcAmpAdjust(IBaseFilter* filter);
    explicit QORProcAmpAdjust(IAMVideoProcAmp* procAmp);

    bool HasBrightness() override { return Has(kBrightness); }
    bool HasContrast() override { return Has(kContrast); }
    bool HasSaturation() override { return Has(kSaturation); }
    bool HasHue() override { return Has(kHue); }
    int GetBrightness() override { return Get(kBrightness); }
    int GetContrast() override { return Get(kContrast); }
    int GetSaturation() override { return Get(kSaturation); }
    int GetHue() override { return Get(kHue); }
    void GetBrightnessRange(int* minimum, int* maximum) override { Range(kBrightness, minimum, maximum); }
    void GetContrastRange(int* minimum, int* maximum) override { Range(kContrast, minimum, maximum); }
    void GetSaturationRange(int* minimum, int* maximum) override { Range(kSaturation, minimum, maximum); }
    void GetHueRange(int* minimum, int* maximum) override { Range(kHue, minimum, maximum); }
    void SetBrightness(int value) override { Set(kBrightness, value); }
    void SetContrast(int value) override { Set(kContrast, value); }
    void SetSaturation(int value) override { Set(kSaturation, value); }
    void SetHue(int value) override { Set(kHue, value); }
    int GetBrightnessDefault() override { return Default(kBrightness); }
    int GetContrastDefault() override { return Default(kContrast); }
    int GetSaturationDefault() override { return Default(kSaturation); }
    int GetHueDefault() override { return Default(kHue); }

private:
    // The VideoProcAmp properties.
    static constexpr long kBrightness = 0;
    static constexpr long kContrast = 1;
    static constexpr long kHue = 2;
    static constexpr long kSaturation = 3;

    bool Has(long property);
    int Get(long property);
    void Range(long property, int* minimum, int* maximum);
    void Set(long property, int value);
    int Default(long property);

    com::ComPtr<IAMVideoProcAmp> m_procAmp;
};

class QORMatroxAdjust : public QORVideoAdjust {
public:
    explicit QORMatroxAdjust(IBaseFilter* matroxFilter);

    bool HasBrightness() override { return m_picture.Get() != nullptr; }
    bool HasContrast() override { return m_picture.Get() != nullptr; }
    bool HasSaturation() override { return m_picture.Get() != nullptr; }
    bool HasHue() override { return m_picture.Get() != nullptr; }
    int GetBrightness() override { return Read(3); }
    int GetContrast() override { return Read(6); }
    int GetSaturation() override { return Read(9); }
    int GetHue() override { return Read(12); }
    void GetBrightnessRange(int* minimum, int* maximum) override { Range(minimum, maximum); }
    void GetContrastRange(int* minimum, int* maximum) override { Range(minimum, maximum); }
    void GetSaturationRange(int* minimum, int* maximum) override { Range(minimum, maximum); }
    void GetHueRange(int* minimum, int* maximum) override { Range(minimum, maximum); }
    void SetBrightness(int value) override { Write(5, value); }
    void SetContrast(int value) override { Write(8, value); }
    void SetSaturation(int value) override { Write(11, value); }
    void SetHue(int value) override { Write(14, value); }
    int GetBrightnessDefault() override { return Read(4); }
    int GetContrastDefault() override { return Read(7); }
    int GetSaturationDefault() override { return Read(10); }
    int GetHueDefault() override { return Read(13); }

private:
    static constexpr int kDeviceMaximum = 65535;
    int Read(int method);
    void Write(int method, int value);
    static void Range(int* minimum, int* maximum);

    com::ComPtr<IUnknown> m_picture;
};
