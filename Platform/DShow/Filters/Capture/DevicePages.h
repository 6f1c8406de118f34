#pragma once
// The property pages and driver dialogs of the platform's capture devices
// and video compressors, with their dialog templates and titles in their
// own resource module, "DevicePages.kres", beside the platform runtime:
//
// - the picture page (IAMVideoProcAmp) and the video standard page
//   (IAMAnalogVideoDecoder) of a capture filter;
// - the stream format page of a capture or preview pin (IAMStreamConfig:
//   colour space, size and frame rate from the capabilities);
// - the crossbar page (IAMCrossbar), the TV tuner page (IAMTVTuner) and the
//   TV audio page (IAMTVAudio);
// - the audio format page of an audio capture filter or pin;
// - the compression page of a compressor (IAMVideoCompression), also shown
//   as its configuration dialog;
// - the source, format and display dialogs of a Video for Windows driver.
//
// Pages apply what they show when the frame applies them; the picture
// page's sliders change the picture at once, as a driver's do.

#include "Platform/Com/PropertyPage.h"
#include "Platform/DShow/Api/CaptureInterfaces.h"

namespace dshow::capture {

DEFINE_GUID(CLSID_PicturePage, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x20);
DEFINE_GUID(CLSID_VideoStandardPage, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x21);
DEFINE_GUID(CLSID_StreamFormatPage, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x22);
DEFINE_GUID(CLSID_CrossbarPage, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x23);
DEFINE_GUID(CLSID_TunerPage, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x24);
DEFINE_GUID(CLSID_AudioFormatPage, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x25);
DEFINE_GUID(CLSID_TVAudioPage, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x26);
DEFINE_GUID(CLSID_CompressionPage, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x27);

// The pages' controls, as the tests and the dialogs' users find them.
constexpr int kPictureSliders = 30121; // brightness, contrast, hue, saturation: 30121..30124
constexpr int kPictureDefault = 30125;
constexpr int kStandardList = 30141;
constexpr int kColourSpaceList = 30151;
constexpr int kSizeList = 30152;
constexpr int kRateList = 30153;
constexpr int kVfwSourceComposite = 30251; // S-video 30252, tuner 30253
constexpr int kVfwSizeList = 30261;
constexpr int kVfwFormatList = 30262;
constexpr int kQualitySlider = 30191;
constexpr int kKeyFrameEdit = 30193;

// The module of the pages' templates and titles; null when the file
// beside the runtime cannot be read.
HINSTANCE DevicePagesModule();

// Makes the pages creatable by their class identifiers (once).
void RegisterDevicePages();

// The compressor's configuration dialog over its compression settings:
// S_OK when it closed with OK (the settings applied), S_FALSE on Cancel.
HRESULT ShowCompressionDialog(HWND parent, IAMVideoCompression* compression);

// What a Video for Windows driver's dialogs work on.
class VfwDriver {
public:
    virtual ~VfwDriver() = default;
    // The connector (PhysConn_Video_*) and its change.
    virtual long Input() = 0;
    virtual void SetInput(long input) = 0;
    // The capture format's size and subtype, and its change: S_OK, or
    // VFW_E_CANNOT_CONNECT when the downstream cannot take the new format
    // (the driver has it all the same; the graph must be built again).
    virtual void Format(int* width, int* height, GUID* subtype) = 0;
    virtual HRESULT SetFormat(int width, int height, const GUID& subtype) = 0;
    // Brightness and contrast, 0..255.
    virtual void Display(long* brightness, long* contrast) = 0;
    virtual void SetDisplay(long brightness, long contrast) = 0;
};

// Dialog 1 (source), 2 (format) or 4 (display) of the driver, modal over
// `parent`: S_OK after OK, S_FALSE after Cancel, or the format change's
// failure.
HRESULT ShowVfwDialog(int dialog, HWND parent, VfwDriver& driver);

} // namespace dshow::capture
