/*
 * Declares the binary contract between programs and capture filters: abstract COM interfaces plus
 * the values that travel through them. A caller typically gives ICaptureGraphBuilder a graph,
 * names a pin category, and lets it connect the stream or find a control interface on the way.
 * Formats, timing, picture, tuner and compression are then set through the interface obtained. The
 * order of the virtual methods is the vtable layout and the IIDs name those layouts, so
 * reordering, inserting or retyping a method breaks callers built separately. Results come back
 * through pointers because the return value carries the HRESULT.
 */
#pragma once
// The capture side of DirectShow: the capture graph builder, stream
// configuration and control, the analog video interfaces (decoder, tuner,
// TV audio, picture adjustments), dropped-frame counts, kernel-streaming
// property sets, the Video for Windows dialogs and compression, with their
// identifiers, constants and structures.

#include "Platform/DShow/Api/DShowErrors.h"
#include "Platform/DShow/Api/DShowTypes.h"
#include "Platform/DShow/Api/FilterInterfaces.h"
#include "Platform/DShow/Api/GraphInterfaces.h"
#include "Platform/DShow/Api/WritingInterfaces.h"
#include "Platform/Win/Base/WinError.h"

// The capture graph builder (the class answers the interface of the same
// identifier).
DEFINE_GUID(CLSID_CaptureGraphBuilder, 0xBF87B6E0, 0x8C27, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
DEFINE_GUID(IID_ICaptureGraphBuilder, 0xBF87B6E0, 0x8C27, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);

// Several of these identifiers differ only in the last digits of the first field: stream
// configuration ends in 40, compression in 43, dropped frames in 44. One mistyped digit can
// therefore name a different interface instead of failing to match.
DEFINE_GUID(IID_IAMStreamConfig, 0xC6E13340, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMStreamControl, 0x36B73881, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IAMVideoProcAmp, 0xC6E13360, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMAnalogVideoDecoder, 0xC6E13350, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMTuner, 0x211A8761, 0x03AC, 0x11D1, 0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39);
DEFINE_GUID(IID_IAMTVTuner, 0x211A8766, 0x03AC, 0x11D1, 0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39);
DEFINE_GUID(IID_IAMTVAudio, 0x83EC1C30, 0x23D1, 0x11D1, 0x99, 0xE6, 0x00, 0xA0, 0xC9, 0x56, 0x02, 0x66);
DEFINE_GUID(IID_IAMDroppedFrames, 0xC6E13344, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IKsPropertySet, 0x31EFAC30, 0x515C, 0x11D0, 0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93);
DEFINE_GUID(IID_IAMAudioInputMixer, 0x54C39221, 0x8380, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
DEFINE_GUID(IID_IAMVfwCaptureDialogs, 0xD8D715A0, 0x6E5E, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
DEFINE_GUID(IID_IAMVfwCompressDialogs, 0xD8D715A3, 0x6E5E, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
DEFINE_GUID(IID_IAMVideoCompression, 0xC6E13343, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMTunerNotification, 0x211A8760, 0x03AC, 0x11D1, 0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39);

// Pin categories, and how a pin reports its own (IKsPropertySet::Get with
// AMPROPSETID_Pin and AMPROPERTY_PIN_CATEGORY gives a GUID).
DEFINE_GUID(PIN_CATEGORY_CAPTURE, 0xFB6C4281, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
// The three categories differ only in the last digit of the first field, so compare whole GUIDs.
DEFINE_GUID(PIN_CATEGORY_PREVIEW, 0xFB6C4282, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_ANALOGVIDEOIN, 0xFB6C4283, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(AMPROPSETID_Pin, 0x9B00F101, 0x1567, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
// Property ids have meaning only together with their set: 0 is the category inside AMPROPSETID_Pin
// and may be something else in another set.
constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
constexpr DWORD AMPROPERTY_PIN_MEDIUM = 1;
// Bits that IKsPropertySet::QuerySupported returns; a property that can be both read and written
// gives 1 | 2 = 3.
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
constexpr DWORD KSPROPERTY_SUPPORT_SET = 2;

// The major types of analog connections between capture devices, and the
// standard set of pin media.
DEFINE_GUID(MEDIATYPE_AnalogVideo, 0x0482DDE1, 0x7817, 0x11CF, 0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0xA5);
// Differs from the video type by one digit, DEE1 against DDE1 in the first field.
DEFINE_GUID(MEDIATYPE_AnalogAudio, 0x0482DEE1, 0x7817, 0x11CF, 0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0xA5);
DEFINE_GUID(KSMEDIUMSETID_Standard, 0x4747B320, 0x62CE, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);

// FindInterface's search directions in place of a pin category.
DEFINE_GUID(LOOK_UPSTREAM_ONLY, 0xAC798BE0, 0x98E3, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
// Passed where FindInterface expects a category pointer, so one parameter serves for both a pin
// category and a direction.
DEFINE_GUID(LOOK_DOWNSTREAM_ONLY, 0xAC798BE1, 0x98E3, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);

// Device categories of capture hardware.
DEFINE_GUID(CLSID_VideoCompressorCategory, 0x33D9A760, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(AM_KSCATEGORY_CAPTURE, 0x65E8773D, 0x8F56, 0x11D0, 0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
DEFINE_GUID(AM_KSCATEGORY_TVTUNER, 0xA799A800, 0xA46D, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4);
DEFINE_GUID(AM_KSCATEGORY_CROSSBAR, 0xA799A801, 0xA46D, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4);
DEFINE_GUID(AM_KSCATEGORY_TVAUDIO, 0xA799A802, 0xA46D, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4);

// A preview stream made by a Smart Tee because the filter had no preview pin.
constexpr HRESULT VFW_S_NOPREVIEWPIN = static_cast<HRESULT>(0x0004027Eu);
// A device moniker whose device has gone.
constexpr HRESULT VFW_E_DEVICE_GONE = HRESULT_FROM_WIN32(ERROR_KEY_DELETED);

// IKsPropertySet: a property set or property the object does not have.
constexpr HRESULT E_PROP_SET_UNSUPPORTED = HRESULT_FROM_WIN32(1170);
// The macro sets the failure bit and the Win32 facility: 1168 is 0x490, giving 0x80070490, and
// 1170 above gives 0x80070492. The two codes let a caller tell a missing set from a missing
// property in a known set.
constexpr HRESULT E_PROP_ID_UNSUPPORTED = HRESULT_FROM_WIN32(1168);

// The largest value a signed 64-bit time can hold. Adding a positive offset to it overflows, so
// compare against it before doing arithmetic.
constexpr REFERENCE_TIME MAXLONGLONG_TIME = 0x7FFFFFFFFFFFFFFFLL;

// Video standards, as bits.
enum AnalogVideoStandard : long {
    // Zero has no bit set, so it matches none of the masks below.
    AnalogVideo_None = 0,
    AnalogVideo_NTSC_M = 0x1,
    AnalogVideo_NTSC_M_J = 0x2,
    AnalogVideo_NTSC_433 = 0x4,
    // Bit 0x8 is left unused, so that each family starts on a fresh hex digit.
    AnalogVideo_PAL_B = 0x10,
    AnalogVideo_PAL_D = 0x20,
    AnalogVideo_PAL_G = 0x40,
    AnalogVideo_PAL_H = 0x80,
    AnalogVideo_PAL_I = 0x100,
    AnalogVideo_PAL_M = 0x200,
    AnalogVideo_PAL_N = 0x400,
    AnalogVideo_PAL_60 = 0x800,
    AnalogVideo_SECAM_B = 0x1000,
    AnalogVideo_SECAM_D = 0x2000,
    AnalogVideo_SECAM_G = 0x4000,
    AnalogVideo_SECAM_H = 0x8000,
    AnalogVideo_SECAM_K = 0x10000,
    AnalogVideo_SECAM_K1 = 0x20000,
    AnalogVideo_SECAM_L = 0x40000,
    AnalogVideo_SECAM_L1 = 0x80000,
};
// The bitwise union of the family's members: 0x1 | 0x2 | 0x4 = 0x7. A standard added to the
// enumeration has to be covered by its family's mask as well.
constexpr long AnalogVideo_NTSC_Mask = 0x7;
// Covers 0x10 to 0x800. For example AnalogVideo_PAL_I, 0x100, gives a nonzero result with this
// mask and zero with the other two.
constexpr long AnalogVideo_PAL_Mask = 0xFF0;
constexpr long AnalogVideo_SECAM_Mask = 0xFF000;

// Physical connector types beyond those of DShowTypes.h.
constexpr LONG PhysConn_Video_RGB = 4;
constexpr LONG PhysConn_Video_YRYBY = 5;
constexpr LONG PhysConn_Video_SerialDigital = 6;
constexpr LONG PhysConn_Video_ParallelDigital = 7;
constexpr LONG PhysConn_Video_SCSI = 8;
constexpr LONG PhysConn_Video_AUX = 9;
constexpr LONG PhysConn_Video_1394 = 10;
constexpr LONG PhysConn_Video_USB = 11;
// The value 12 is skipped, so these numbers must not be replaced by a running count.
constexpr LONG PhysConn_Video_VideoEncoder = 13;
constexpr LONG PhysConn_Video_SCART = 14;
constexpr LONG PhysConn_Video_Black = 15;
// The audio connectors here lie above 0x1000 and the video ones below it, so the two groups cannot
// collide in one LONG.
constexpr LONG PhysConn_Audio_Mic = 0x1002;
constexpr LONG PhysConn_Audio_AESDigital = 0x1003;
constexpr LONG PhysConn_Audio_SPDIFDigital = 0x1004;
constexpr LONG PhysConn_Audio_SCSI = 0x1005;
constexpr LONG PhysConn_Audio_AUX = 0x1006;
constexpr LONG PhysConn_Audio_1394 = 0x1007;
constexpr LONG PhysConn_Audio_USB = 0x1008;

// What a compressor can change.
constexpr long CompressionCaps_CanQuality = 0x1;
constexpr long CompressionCaps_CanCrunch = 0x2;
constexpr long CompressionCaps_CanKeyFrame = 0x4;
constexpr long CompressionCaps_CanBFrame = 0x8;
constexpr long CompressionCaps_CanWindow = 0x10;

// Picture adjustments.
enum VideoProcAmpProperty : long {
    // These are indexes, not bits, and must not be combined: Contrast | Hue is 1 | 2 = 3, which is
    // Saturation.
    VideoProcAmp_Brightness = 0,
    VideoProcAmp_Contrast = 1,
    VideoProcAmp_Hue = 2,
    VideoProcAmp_Saturation = 3,
    VideoProcAmp_Sharpness = 4,
    VideoProcAmp_Gamma = 5,
    VideoProcAmp_ColorEnable = 6,
    VideoProcAmp_WhiteBalance = 7,
    VideoProcAmp_BacklightCompensation = 8,
    VideoProcAmp_Gain = 9,
};
// GetRange can report both flags as 3 in its capsFlags, meaning that the device offers automatic
// and manual control. Set and Get use the flag to say which of the two applies to a value.
constexpr long VideoProcAmp_Flags_Auto = 1;
constexpr long VideoProcAmp_Flags_Manual = 2;

enum TunerInputType : long { TunerInputCable = 0, TunerInputAntenna = 1 };
enum AMTunerModeType : long {
    // The default is the absence of mode bits, while the others can be combined: a tuner for
    // television and FM radio reports 0x1 | 0x2 = 0x3 from GetAvailableModes.
    AMTUNER_MODE_DEFAULT = 0,
    AMTUNER_MODE_TV = 0x1,
    AMTUNER_MODE_FM_RADIO = 0x2,
    AMTUNER_MODE_AM_RADIO = 0x4,
    AMTUNER_MODE_DSS = 0x8,
};
// Negative sentinels that stand in for a sub-channel number in put_Channel, where real numbers are
// not negative.
constexpr long AMTUNER_SUBCHAN_NO_TUNE = -2;
constexpr long AMTUNER_SUBCHAN_DEFAULT = -1;
// One of three results of SignalPresent. It is nonzero, so a plain truth test would take a tuner
// that cannot measure strength for one that has a signal; compare with AMTUNER_SIGNALPRESENT
// instead.
constexpr long AMTUNER_HASNOSIGNALSTRENGTH = -1;
constexpr long AMTUNER_NOSIGNAL = 0;
constexpr long AMTUNER_SIGNALPRESENT = 1;

enum TVAudioMode : long {
    // Channel layout and language use separate hex digits so that they combine: stereo in language
    // A is 0x2 | 0x10 = 0x12.
    AMTVAUDIO_MODE_MONO = 0x1,
    AMTVAUDIO_MODE_STEREO = 0x2,
    AMTVAUDIO_MODE_LANG_A = 0x10,
    AMTVAUDIO_MODE_LANG_B = 0x20,
    AMTVAUDIO_MODE_LANG_C = 0x40,
};

// The capabilities of a video capture stream (128 bytes).
struct VIDEO_STREAM_CONFIG_CAPS {
    // Names the format type these capabilities belong to, which tells how the format block of the
    // accompanying media type is laid out.
    GUID guid;
    // A combination of AnalogVideoStandard bits, not a single standard.
    ULONG VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    // The step between allowed cropping sizes, counted from the minimum: with a minimum width of
    // 160 and a step of 16, the widths are 160, 176, 192 and so on up to the maximum. The
    // alignment fields below restrict where the rectangle may start, not how large it is.
    int CropGranularityX;
    int CropGranularityY;
    int CropAlignX;
    int CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    // The same stepping for the output size, between MinOutputSize and MaxOutputSize.
    int OutputGranularityX;
    int OutputGranularityY;
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    // Intervals are in units of 100 nanoseconds, and the shortest interval is the highest rate:
    // 333333 is about 30 frames a second, 10000000 is one.
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};
// The fields up to ShrinkTapsY take 100 bytes, then 4 bytes of padding align the 64-bit intervals
// at 104; these end at 120, and the two bit rates bring the total to 128. GetStreamCaps fills an
// untyped byte buffer, so a size that differs between caller and filter would corrupt memory or
// misread fields.
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

// The capabilities of an audio capture stream (52 bytes).
struct AUDIO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG MinimumChannels;
    ULONG MaximumChannels;
    ULONG ChannelsGranularity;
    // Minimum, maximum and granularity work together in each group: 8, 16 and 8 allow samples of 8
    // and 16 bits.
    ULONG MinimumBitsPerSample;
    ULONG MaximumBitsPerSample;
    ULONG BitsPerSampleGranularity;
    ULONG MinimumSampleFrequency;
    ULONG MaximumSampleFrequency;
    ULONG SampleFrequencyGranularity;
};
// A 16-byte GUID and nine 4-byte fields, 16 + 36 = 52, with no padding. The differing size also
// separates this structure from the 128-byte video one.
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52);

// What IAMStreamControl::GetInfo reports.
struct AM_STREAM_INFO {
    // Meaningful only while dwFlags has AM_STREAM_INFO_START_DEFINED; tStop depends on the stop
    // flag in the same way.
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStartCookie;
    DWORD dwStopCookie;
    DWORD dwFlags;
};
constexpr DWORD AM_STREAM_INFO_START_DEFINED = 0x1;
constexpr DWORD AM_STREAM_INFO_STOP_DEFINED = 0x2;
constexpr DWORD AM_STREAM_INFO_DISCARDING = 0x4;
// Bit 0x8 is skipped here, so the flags are not consecutive. This one reflects the sendExtra
// argument of StopAt.
constexpr DWORD AM_STREAM_INFO_STOP_SEND_EXTRA = 0x10;

// Implemented by the caller of CopyCaptureFile, which receives calls on it while the copy runs.
struct IAMCopyCaptureFileProgress : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Progress(int progress) = 0;
};

// The graph has to be set before the methods that build or search in it can work. For file
// capture, SetOutputFileName comes next, and the multiplexer it returns is then passed to
// RenderStream as the sink.
struct ICaptureGraphBuilder : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder** graph) = 0;
    // Both returned interfaces carry a reference that the caller must release.
    virtual HRESULT STDMETHODCALLTYPE SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                                        IFileSinkFilter** sink) = 0;
    // `riid` decides what type the untyped result really has, so it must match the pointer
    // variable whose address is passed. The caller releases the result.
    virtual HRESULT STDMETHODCALLTYPE FindInterface(const GUID* category, IBaseFilter* filter, REFIID riid,
                                                    void** object) = 0;
    // `source` is a plain IUnknown so that either a filter or one of its output pins can be given.
    // The intermediate filter is typically a compressor, and null when there is none.
    virtual HRESULT STDMETHODCALLTYPE RenderStream(const GUID* category, IUnknown* source,
                                                   IBaseFilter* intermediate, IBaseFilter* sink) = 0;
    // The times are passed by pointer, so a missing time can be told from time zero. The cookies
    // are only 16 bits wide here, 0 to 65535, although IAMStreamControl takes 32-bit ones.
    virtual HRESULT STDMETHODCALLTYPE ControlStream(const GUID* category, IBaseFilter* filter,
                                                    REFERENCE_TIME* start, REFERENCE_TIME* stop, WORD startCookie,
                                                    WORD stopCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE AllocCapFile(LPCOLESTR file, DWORDLONG size) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                                                      IAMCopyCaptureFileProgress* callback) = 0;
};

// To list formats, call GetNumberOfCapabilities first, check that `size` matches the expected
// structure (128 for video, 52 for audio), then call GetStreamCaps with indexes 0 to count - 1.
struct IAMStreamConfig : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) = 0;
    // The callee allocates the media type. The caller frees its format block first and then the
    // structure with the COM task allocator; GetStreamCaps hands out its type the same way.
    virtual HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) = 0;
};

struct IAMStreamControl : IUnknown {
    // The cookie is the caller's own number; it comes back in the event that announces the start
    // and through GetInfo, so overlapping requests can be told apart.
    virtual HRESULT STDMETHODCALLTYPE StartAt(const REFERENCE_TIME* start, DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInfo(AM_STREAM_INFO* info) = 0;
};

// Call GetRange before Set: it gives the limits and the step for a property, and fails for one the
// device lacks. A range of 0 to 100 with step 5 accepts 0, 5, 10 and so on.
struct IAMVideoProcAmp : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetRange(long property, long* minimum, long* maximum, long* step,
                                               long* defaultValue, long* capsFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Set(long property, long value, long flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Get(long property, long* value, long* flags) = 0;
};

struct IAMAnalogVideoDecoder : IUnknown {
    // Returns a set of AnalogVideoStandard bits, whereas put_TVFormat takes exactly one of them.
    virtual HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(long* standards) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TVFormat(long standard) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TVFormat(long* standard) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HorizontalLocked(long* locked) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_VCRHorizontalLocking(long vcrLocking) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VCRHorizontalLocking(long* vcrLocking) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NumberOfLines(long* lines) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_OutputEnable(long enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OutputEnable(long* enable) = 0;
};

// Implemented by the client and registered with a tuner or TV audio object, which then calls back
// into it.
struct IAMTunerNotification : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnEvent(long event) = 0;
};

struct IAMTuner : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_Channel(long channel, long videoSubChannel, long audioSubChannel) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Channel(long* channel, long* videoSubChannel, long* audioSubChannel) = 0;
    virtual HRESULT STDMETHODCALLTYPE ChannelMinMax(long* minimum, long* maximum) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CountryCode(long country) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CountryCode(long* country) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TuningSpace(long space) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TuningSpace(long* space) = 0;
    virtual HRESULT STDMETHODCALLTYPE Logon(HANDLE user) = 0;
    virtual HRESULT STDMETHODCALLTYPE Logout() = 0;
    // The result is one of the three signal constants above, including the negative one.
    virtual HRESULT STDMETHODCALLTYPE SignalPresent(long* strength) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Mode(long mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Mode(long* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAvailableModes(long* modes) = 0;
    // `events` is a mask choosing which notifications arrive. Unregister with the same pointer
    // before the receiver goes away, so that no call reaches a dead object.
    virtual HRESULT STDMETHODCALLTYPE RegisterNotificationCallBack(IAMTunerNotification* notify, long events) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnRegisterNotificationCallBack(IAMTunerNotification* notify) = 0;
};

// Its methods follow the three of IUnknown and the fifteen of IAMTuner in the vtable, so adding a
// method to IAMTuner would shift each of these.
struct IAMTVTuner : IAMTuner {
    virtual HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(long* standards) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TVFormat(long* standard) = 0;
    // Success of the call does not mean a station was found; look at foundSignal for that.
    // StoreAutoTune afterwards keeps the tuned settings.
    virtual HRESULT STDMETHODCALLTYPE AutoTune(long channel, long* foundSignal) = 0;
    virtual HRESULT STDMETHODCALLTYPE StoreAutoTune() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NumInputConnections(long* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_InputType(long index, long inputType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InputType(long index, long* inputType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ConnectInput(long index) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ConnectInput(long* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VideoFrequency(long* frequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AudioFrequency(long* frequency) = 0;
};

struct IAMTVAudio : IUnknown {
    // Reports what the device can decode, while the next method reports what the current signal
    // offers; both give TVAudioMode bits.
    virtual HRESULT STDMETHODCALLTYPE GetHardwareSupportedTVAudioModes(long* modes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAvailableTVAudioModes(long* modes) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TVAudioMode(long* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TVAudioMode(long mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterNotificationCallBack(IAMTunerNotification* notify, long events) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnRegisterNotificationCallBack(IAMTunerNotification* notify) = 0;
};

struct IAMDroppedFrames : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetNumDropped(long* dropped) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumNotDropped(long* notDropped) = 0;
    // `size` is the capacity of the caller's array and `copied` the number of entries filled. Read
    // only the first `copied` entries, since fewer frames may have been dropped than there is room
    // for.
    virtual HRESULT STDMETHODCALLTYPE GetDroppedInfo(long size, long* frames, long* copied) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAverageFrameSize(long* averageSize) = 0;
};

struct IKsPropertySet : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instanceData, DWORD instanceLength,
                                          LPVOID propertyData, DWORD dataLength) = 0;
    // `returned` tells how much of the buffer was filled; a pin category yields the 16 bytes of a
    // GUID.
    virtual HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID instanceData, DWORD instanceLength,
                                          LPVOID propertyData, DWORD dataLength, DWORD* returned) = 0;
    virtual HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) = 0;
};

struct IAMAudioInputMixer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_Enable(BOOL enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Enable(BOOL* enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Mono(BOOL mono) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Mono(BOOL* mono) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MixLevel(double level) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MixLevel(double* level) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Pan(double pan) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Pan(double* pan) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Loudness(BOOL loudness) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Loudness(BOOL* loudness) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Treble(double treble) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Treble(double* treble) = 0;
    // Gives the limits for put_Treble, so read it first; get_BassRange does the same for put_Bass.
    virtual HRESULT STDMETHODCALLTYPE get_TrebleRange(double* range) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Bass(double bass) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bass(double* bass) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BassRange(double* range) = 0;
};

struct IAMVfwCaptureDialogs : IUnknown {
    // The answer is the HRESULT itself: S_OK for yes and S_FALSE for no. SUCCEEDED accepts both,
    // so compare with S_OK.
    virtual HRESULT STDMETHODCALLTYPE HasDialog(int dialog) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowDialog(int dialog, HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendDriverMessage(int dialog, int message, long first, long second) = 0;
};

struct IAMVfwCompressDialogs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ShowDialog(int dialog, HWND window) = 0;
    // Call it first with a null `state` to learn the size, then again with a buffer that large.
    // SetState takes the same opaque bytes back.
    virtual HRESULT STDMETHODCALLTYPE GetState(LPVOID state, int* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetState(LPVOID state, int size) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendDriverMessage(int message, long first, long second) = 0;
};

struct IAMVideoCompression : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_KeyFrameRate(long rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_KeyFrameRate(long* rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PFramesPerKeyFrame(long frames) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PFramesPerKeyFrame(long* frames) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Quality(double quality) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Quality(double* quality) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_WindowSize(DWORDLONG size) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WindowSize(DWORDLONG* size) = 0;
    // The two size arguments go in as buffer sizes in bytes, not characters, and come back as the
    // sizes used. `capabilities` holds CompressionCaps bits: 0x5 means quality and key frame rate
    // can be changed, so test a bit before calling the matching setter.
    virtual HRESULT STDMETHODCALLTYPE GetInfo(LPWSTR version, int* versionSize, LPWSTR description,
                                              int* descriptionSize, long* defaultKeyFrameRate,
                                              long* defaultPFramesPerKey, double* defaultQuality,
                                              long* capabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE OverrideKeyFrame(long frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE OverrideFrameSize(long frame, long size) = 0;
};
