/*
 * Presents TV standard, input, tuner and picture settings in the same terms for different capture
 * hardware: devices with the standard DirectShow interfaces, a Hauppauge helper library, and the
 * private interfaces of a Matrox filter. The constructors look up what the device offers, and
 * later calls test the pointer they need before using it. Standards and input types are exchanged
 * as DirectShow's numbers, and the device's own codes are translated inside the class concerned.
 * Picture controls pass through shared conversion functions, so callers work from 0 to 100
 * whatever the device's range.
 */
#include "Win32/CapLib/Core/QORSourceCtrl.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/Win/Kernel/Modules.h"
#include "Platform/Win/Kernel/VersionInfo.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/Utils/DShowUtils.h"

namespace {

// Physical connector types of the crossbar.
constexpr LONG kTunerInput = 1;
constexpr LONG kCompositeInput = 2;
constexpr LONG kSVideoInput = 3;
constexpr LONG kVideoDecoderOutput = 12;
// Audio connectors are numbered from 0x1000 up, so a single number also tells whether a pin
// carries video or audio.
constexpr LONG kAudioTunerInput = 0x1000;
constexpr LONG kAudioLineInput = 0x1001;
constexpr LONG kAudioDecoderOutput = 0x1009;

// Values of DirectShow's AnalogVideoStandard. Each is a single bit, so several can be joined in
// one mask.
constexpr LONG kNtscM = 0x1;
constexpr LONG kPalB = 0x10;
constexpr LONG kPalM = 0x200;
constexpr LONG kSecamB = 0x1000;

// Marks a picture value as set by hand, as opposed to one the device adjusts automatically.
constexpr long kProcAmpManual = 2;

// A known frame size and the number of its bit in the mask that SizeBits returns.
struct FrameSizeRow {
    int width;
    int height;
    int bit;
};
// The bit numbers are part of what GetCaptureFormats hands out, so a row may be added but existing
// rows must keep theirs. They lie in three groups: 0 to 2, 8 to 10 and 16 to 18.
constexpr FrameSizeRow kFrameSizes[] = {
    {720, 480, 0},  {352, 480, 1},  {352, 240, 2},  {720, 576, 8},  {352, 576, 9},
    {352, 288, 10}, {640, 480, 16}, {320, 240, 17}, {160, 120, 18},
};

// The first character goes into the lowest byte, so 'YUY2' gives 0x32595559. The cast through BYTE
// keeps a negative char from spreading its sign into the higher bytes.
constexpr DWORD Fourcc(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}
// The order is a ranking: GetCaptureFormats picks the lowest index the device offers. Moving an
// entry changes both that choice and the meaning of the index callers receive.
constexpr DWORD kCaptureSubtypes[] = {Fourcc('Y', 'U', 'Y', '2'), Fourcc('U', 'Y', 'V', 'Y'),
                                      Fourcc('V', 'Y', 'U', 'Y')};

// The methods of the Matrox filter's private interfaces, by their place
// in the interface (QueryInterface is 0), each taking one 32-bit value or
// a pointer to one, or a kind and a pointer.
template <typename... Args>
HRESULT CallMethod(IUnknown* object, int index, Args... args)
{
    using Method = HRESULT (*)(IUnknown*, Args...);
    // An interface pointer leads to an object whose first field is its method table. Nothing
    // checks the slot number or the argument types against the real method, so each call has to
    // match both exactly.
    void** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Method>(table[index])(object, args...);
}

// The capture subtype table's index of a media subtype: a FOURCC subtype
// (the FOURCC in the first field of the common base) of the table; -1 else.
int CaptureSubtypeIndex(const GUID& subtype)
{
    // YUY2 only lends its common base here. With the tested first field put in, equality means
    // that the other fields of the subtype are that base.
    GUID fourccForm = MEDIASUBTYPE_YUY2;
    fourccForm.Data1 = subtype.Data1;
    return subtype == fourccForm ? SubtypeIndexFromFourcc(subtype.Data1) : -1;
}

// Index 0 is composite, 1 is S-Video, and any other index counts as the tuner. SelectInputType
// holds the reverse mapping, so the two must change together.
LONG MatroxIndexToInput(LONG index)
{
    return index == 0 ? kCompositeInput : index == 1 ? kSVideoInput : kTunerInput;
}

// The number after the first digit of a version text; -1 without digits.
// Read in the "C" form whatever the user's locale.
double VersionNumber(const char* text)
{
    const char* digit = text;
    while (*digit && (*digit < '0' || *digit > '9'))
        ++digit;
    if (!*digit)
        return -1;
    double value = -1;
    // Parsing stops at the first character that does not fit, so "Version 1.52.03" gives 1.52.
    std::from_chars(digit, digit + std::strlen(digit), value);
    return value;
}

} // namespace

int SizeBits(int width, int height)
{
    int bits = 0;
    // Only exact matches count. 640 by 480 gives 1 << 16, or 0x10000, and an unlisted size gives
    // 0, so results can be OR-ed together without a test.
    for (const FrameSizeRow& row : kFrameSizes)
        if (row.width == width && row.height == height)
            bits |= 1 << row.bit;
    return bits;
}

int SubtypeIndexFromFourcc(DWORD fourcc)
{
    for (int i = 0; i < static_cast<int>(std::size(kCaptureSubtypes)); ++i)
        if (kCaptureSubtypes[i] == fourcc)
            return i;
    return -1;
}

// Device units per percent step: a device range of 0 to 255 over 0 to 100 gives 2.55. Converting
// before subtracting keeps very wide ranges from overflowing an int, and equal lo and hi would
// otherwise divide by zero.
double RangeScale(int minimum, int maximum, int lo, int hi)
{
    if (hi == lo)
        return 1.0;
    return (static_cast<double>(maximum) - minimum) / (static_cast<double>(hi) - lo);
}

int ToPercent(int value, int minimum, int maximum, int lo, int hi)
{
    // A device range without width would make the scale 0, and the division below would have no
    // usable result.
    if (maximum == minimum)
        return lo;
    const double scale = RangeScale(minimum, maximum, lo, hi);
    // Adding 0.5 before cutting off the fraction rounds to the nearest step: 128 in 0 to 255 is
    // 50.2, then 50.7, and becomes 50. A value outside the device range is caught by the clamp
    // below.
    const int result = lo + static_cast<int>(std::trunc((static_cast<double>(value) - minimum) / scale + 0.5));
    return result > hi ? hi : result < lo ? lo : result;
}

int FromPercent(int percent, int minimum, int maximum, int lo, int hi)
{
    const double scale = RangeScale(minimum, maximum, lo, hi);
    // The reverse of ToPercent: 50 over 0 to 255 is 127.5, then 128. A coarse range does not
    // survive a round trip: over 0 to 10, 44 percent is sent as 4 and reads back as 40.
    const int result = minimum + static_cast<int>(std::trunc((static_cast<double>(percent) - lo) * scale + 0.5));
    return result > maximum ? maximum : result < minimum ? minimum : result;
}

// --- QORDShowSourceCtrl ------------------------------------------------------------

LONG& QORDShowSourceCtrl::LastChannel()
{
    // One value for the whole process, shared by the objects of this class. SetChannel stores each
    // channel the tuner accepted; until then it is 4.
    static LONG channel = 4;
    return channel;
}

QORDShowSourceCtrl::QORDShowSourceCtrl(ICaptureGraphBuilder* builder, IBaseFilter* captureFilter)
{
    // Needs only the filter, so it comes before the early return and works without a graph
    // builder.
    if (captureFilter)
        m_decoder.QueryFrom(captureFilter, IID_IAMAnalogVideoDecoder);
    m_builder = builder;
    if (!builder || !captureFilter)
        return;
    // The search goes beyond the capture filter to the filters connected with it, since crossbar
    // and tuner are often filters of their own upstream.
    if (SUCCEEDED(builder->FindInterface(&PIN_CATEGORY_CAPTURE, captureFilter, IID_IAMCrossbar,
                                         m_crossbar.ReceiveVoid())) &&
        m_crossbar) {
        com::ComPtr<IBaseFilter> crossbarFilter;
        // Some devices have two crossbars in a row. Starting from the first one and looking only
        // upstream finds the second instead of the first again.
        if (SUCCEEDED(crossbarFilter.QueryFrom(m_crossbar.Get(), IID_IBaseFilter)))
            builder->FindInterface(&LOOK_UPSTREAM_ONLY, crossbarFilter.Get(), IID_IAMCrossbar,
                                   m_crossbar2.ReceiveVoid());
    }
    builder->FindInterface(&PIN_CATEGORY_CAPTURE, captureFilter, IID_IAMTVTuner, m_tuner.ReceiveVoid());
    builder->FindInterface(&PIN_CATEGORY_CAPTURE, captureFilter, IID_IAMStreamConfig, m_streamConfig.ReceiveVoid());
}

HRESULT QORDShowSourceCtrl::GetAvailableStandards(LONG* standards)
{
    if (!m_decoder || !standards)
        return E_POINTER;
    long value = 0;
    HRESULT hr = m_decoder->get_AvailableTVFormats(&value);
    *standards = static_cast<LONG>(value);
    return hr;
}

HRESULT QORDShowSourceCtrl::GetStandard(LONG* standard)
{
    if (!m_decoder || !standard)
        return E_POINTER;
    long value = 0;
    HRESULT hr = m_decoder->get_TVFormat(&value);
    // On failure the caller's variable keeps its old value, unlike in GetAvailableStandards, which
    // writes it in either case.
    if (SUCCEEDED(hr))
        *standard = static_cast<LONG>(value);
    return hr;
}

HRESULT QORDShowSourceCtrl::SetStandard(LONG standard)
{
    if (!m_decoder)
        return E_POINTER;
    return m_decoder->put_TVFormat(standard);
}

HRESULT QORDShowSourceCtrl::GetInputType(LONG index, LONG* type)
{
    if (!m_crossbar || !type)
        return E_POINTER;
    LONG related = 0;
    // TRUE selects the input side. Inputs and outputs are numbered separately, each from 0.
    return m_crossbar->get_CrossbarPinInfo(TRUE, index, &related, type);
}

HRESULT QORDShowSourceCtrl::GetInputCount(LONG* count)
{
    if (!m_crossbar)
        return E_FAIL;
    if (!count)
        return E_POINTER;
    LONG outputs = 0;
    return m_crossbar->get_PinCounts(&outputs, count);
}

HRESULT QORDShowSourceCtrl::GetCurrentInputType(LONG* type)
{
    if (!m_crossbar || !type)
        return E_POINTER;
    LONG outputs = 0, inputs = 0;
    HRESULT hr = m_crossbar->get_PinCounts(&outputs, &inputs);
    if (FAILED(hr))
        return hr;
    // Looks for the video decoder output, asks which input is routed to it and returns that
    // input's connector type. Outputs that cannot be read or that are of another type, such as the
    // audio decoder, are passed over; without a video decoder output the result is E_FAIL.
    for (LONG output = 0; output < outputs; ++output) {
        LONG related = 0, physical = 0;
        if (FAILED(m_crossbar->get_CrossbarPinInfo(FALSE, output, &related, &physical)) ||
            physical != kVideoDecoderOutput)
            continue;
        LONG input = -1;
        hr = m_crossbar->get_IsRoutedTo(output, &input);
        if (FAILED(hr))
            return hr;
        return m_crossbar->get_CrossbarPinInfo(TRUE, input, &related, type);
    }
    return E_FAIL;
}

HRESULT QORDShowSourceCtrl::Select(LONG type, int deviceKind, LONG inputIndex, bool related)
{
    if (type != kTunerInput && type != kCompositeInput && type != kSVideoInput)
        return E_NOTIMPL;
    if (!m_crossbar)
        return E_POINTER;
    // Sound follows the picture: the tuner goes with the audio tuner input, while composite and
    // S-Video share the line input.
    const LONG audioInput = type == kTunerInput ? kAudioTunerInput : kAudioLineInput;
    LONG relatedPin = -1;
    if (related && inputIndex >= 0) {
        LONG pinType = 0;
        // Fetches the pin that the crossbar pairs with the chosen input, to be passed on with the
        // routing request. Without a given input the value stays -1.
        HRESULT hr = m_crossbar->get_CrossbarPinInfo(TRUE, inputIndex, &relatedPin, &pinType);
        if (FAILED(hr))
            return hr;
    }
    // These two kinds are routed on each call, without asking for the current input, and the
    // second crossbar is left alone.
    if (deviceKind == CaptureDevice::kHauppauge || deviceKind == CaptureDevice::kLifeView)
        return DShowUtils::RouteCrossbar(m_crossbar.Get(), kVideoDecoderOutput, type, kAudioDecoderOutput,
                                         audioInput, relatedPin);
    HRESULT hr = S_OK;
    LONG current = 0;
    // Routing is skipped when the wanted type is already active. With an index above 0 it is done
    // anyway, because comparing types cannot tell two inputs of the same type apart.
    if (FAILED(GetCurrentInputType(&current)) || current != type || (related && inputIndex > 0)) {
        hr = DShowUtils::RouteCrossbar(m_crossbar.Get(), kVideoDecoderOutput, type, kAudioDecoderOutput, audioInput,
                                       relatedPin);
        if (related && FAILED(hr))
            return hr;
    }
    // The related pin is a number on the first crossbar and means nothing on this one, hence the
    // -1. The result of this routing becomes the result of the whole call.
    if (m_crossbar2)
        hr = DShowUtils::RouteCrossbar(m_crossbar2.Get(), kVideoDecoderOutput, type, kAudioDecoderOutput,
                                       audioInput, -1);
    return hr;
}

HRESULT QORDShowSourceCtrl::SelectInput(LONG type, int deviceKind) { return Select(type, deviceKind, -1, false); }

HRESULT QORDShowSourceCtrl::SelectInputRelated(LONG type, int deviceKind, LONG inputIndex)
{
    return Select(type, deviceKind, inputIndex, true);
}

HRESULT QORDShowSourceCtrl::GetCountryCode(LONG* country)
{
    if (!m_tuner || !country)
        return E_POINTER;
    long value = 0;
    HRESULT hr = m_tuner->get_CountryCode(&value);
    *country = static_cast<LONG>(value);
    return hr;
}

HRESULT QORDShowSourceCtrl::SetCountryCode(LONG country)
{
    if (!m_tuner)
        return E_POINTER;
    return m_tuner->put_CountryCode(country);
}

HRESULT QORDShowSourceCtrl::GetTunerInputType(LONG* type)
{
    if (!m_tuner || !type)
        return E_POINTER;
    long value = 0;
    // Uses tuner input 0, as the setter does. DirectShow's values are 0 for cable and 1 for
    // antenna; the Matrox class translates to the same pair.
    HRESULT hr = m_tuner->get_InputType(0, &value);
    *type = static_cast<LONG>(value);
    return hr;
}

HRESULT QORDShowSourceCtrl::SetTunerInputType(LONG type)
{
    if (!m_tuner)
        return E_POINTER;
    return m_tuner->put_InputType(0, type);
}

HRESULT QORDShowSourceCtrl::GetChannelRange(LONG* minimum, LONG* maximum)
{
    if (!m_tuner || !minimum || !maximum)
        return E_POINTER;
    long low = 0, high = 0;
    HRESULT hr = m_tuner->ChannelMinMax(&low, &high);
    *minimum = static_cast<LONG>(low);
    *maximum = static_cast<LONG>(high);
    return hr;
}

HRESULT QORDShowSourceCtrl::GetChannel(LONG* channel)
{
    if (!channel || !m_tuner)
        return E_POINTER;
    long value = 0, video = 0, audio = 0;
    // When the tuner cannot tell its channel, the last one set in this process is reported, still
    // with S_OK. Success therefore does not prove that the tuner was read.
    if (SUCCEEDED(m_tuner->get_Channel(&value, &video, &audio))) {
        *channel = static_cast<LONG>(value);
        return S_OK;
    }
    *channel = LastChannel();
    return S_OK;
}

HRESULT QORDShowSourceCtrl::SetChannel(LONG channel)
{
    if (!m_tuner)
        return E_POINTER;
    // -1 asks for the default video and audio subchannels.
    HRESULT hr = m_tuner->put_Channel(channel, -1, -1);
    if (SUCCEEDED(hr))
        LastChannel() = channel;
    return hr;
}

HRESULT QORDShowSourceCtrl::GetCaptureFormats(int* subtypeIndex, int* sizeMask)
{
    if (!m_streamConfig)
        return E_FAIL;
    if (!subtypeIndex || !sizeMask)
        return E_POINTER;
    int count = 0, size = 0;
    // The size shows that the stream describes itself with the video structure. GetStreamCaps
    // writes that many bytes into the buffer, so a stream with another structure must not get past
    // this test.
    if (FAILED(m_streamConfig->GetNumberOfCapabilities(&count, &size)) ||
        size != static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)) || count < 1)
        return E_FAIL;
    int chosen = -1;
    // The first of two passes over the same list. It settles the subtype, which the second pass
    // needs before it can tell whose size limits to use.
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (FAILED(m_streamConfig->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps))) || !type)
            continue;
        const int index = CaptureSubtypeIndex(type->subtype);
        if (index >= 0 && (chosen < 0 || index < chosen))
            chosen = index;
        // GetStreamCaps allocates a media type on each call; this frees it together with its
        // format block.
        DeleteMediaType(type);
    }
    if (chosen < 0)
        return E_FAIL;
    *subtypeIndex = chosen;
    int mask = 0;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (FAILED(m_streamConfig->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps))) || !type)
            continue;
        // The block is read as a video header only when its type says so and it is at least that
        // long.
        if (type->formattype == FORMAT_VideoInfo && type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
            // A negative height marks a top-down picture, so 240 and -240 are the same size.
            mask |= SizeBits(info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight));
        }
        if (CaptureSubtypeIndex(type->subtype) == chosen) {
            // A device that gives no positive step has no grid to walk: its
            // smallest and largest sizes stand for it.
            if (caps.OutputGranularityX <= 0 || caps.OutputGranularityY <= 0) {
                mask |= SizeBits(caps.MinOutputSize.cx, caps.MinOutputSize.cy);
                mask |= SizeBits(caps.MaxOutputSize.cx, caps.MaxOutputSize.cy);
            } else {
                // Walks the sizes between the limits, both included. Widths 160 to 640 in steps of
                // 160 and heights 120 to 480 in steps of 120 hit three table rows, 160 by 120, 320
                // by 240 and 640 by 480, and give 0x70000.
                for (LONG width = caps.MinOutputSize.cx; width <= caps.MaxOutputSize.cx;
                     width += caps.OutputGranularityX)
                    for (LONG height = caps.MinOutputSize.cy; height <= caps.MaxOutputSize.cy;
                         height += caps.OutputGranularityY)
                        mask |= SizeBits(width, height);
            }
        }
        DeleteMediaType(type);
    }
    *sizeMask = mask;
    return S_OK;
}

HRESULT QORDShowSourceCtrl::FindCrossbarPin(PIN_DIRECTION direction, LONG type, LONG* index)
{
    if (!index)
        return E_POINTER;
    *index = -1;
    if (!m_crossbar)
        return E_POINTER;
    LONG outputs = 0, inputs = 0;
    HRESULT hr = m_crossbar->get_PinCounts(&outputs, &inputs);
    if (FAILED(hr))
        return hr;
    const BOOL input = direction == PINDIR_INPUT;
    const LONG count = input ? inputs : outputs;
    // The first pin of the type wins. The index was set to -1 beforehand, so a caller that looks
    // only at it still sees a failed search.
    for (LONG i = 0; i < count; ++i) {
        LONG related = 0, physical = 0;
        if (SUCCEEDED(m_crossbar->get_CrossbarPinInfo(input, i, &related, &physical)) && physical == type) {
            *index = i;
            return S_OK;
        }
    }
    return E_FAIL;
}

// --- QORHauppaugeSourceCtrl ----------------------------------------------------------

QORHauppaugeSourceCtrl::QORHauppaugeSourceCtrl()
{
    // Loaded at run time and not linked, so the program also starts on a machine without this
    // library.
    m_module = LoadLibraryA("hcwAV.dll");
    if (!m_module)
        return;
    m_initByDetail = reinterpret_cast<InitByDetailProc>(GetProcAddress(m_module, "hcwAV_InitByDetail"));
    m_free = reinterpret_cast<FreeProc>(GetProcAddress(m_module, "hcwAV_Free"));
    m_get = reinterpret_cast<ItemProc>(GetProcAddress(m_module, "hcwAV_Get"));
    m_set = reinterpret_cast<ItemProc>(GetProcAddress(m_module, "hcwAV_Set"));
    if (m_initByDetail)
        m_handle = m_initByDetail(0x8001, 0, 0x8300, 0);
}

QORHauppaugeSourceCtrl::~QORHauppaugeSourceCtrl()
{
    // The handle goes first, because the function that frees it lives in the library unloaded
    // next.
    if (m_handle && m_free)
        m_free(m_handle);
    if (m_module)
        FreeLibrary(m_module);
}

HRESULT QORHauppaugeSourceCtrl::GetStandard(LONG* standard)
{
    if (!m_handle || !m_get)
        return E_FAIL;
    if (!standard)
        return E_POINTER;
    // The value the library did not write stays 0, which maps to nothing.
    DWORD value = 0;
    if (!m_get(m_handle, kStandardItem, &value))
        return E_FAIL;
    // Two of the library's codes stand for NTSC M and two for PAL B. An unknown code leaves the
    // caller's variable untouched although S_OK follows, so it is best given a start value.
    switch (value) {
    case 1:
    case 32:
        *standard = kNtscM;
        break;
    case 2:
    case 64:
        *standard = kPalB;
        break;
    case 4:
        *standard = kSecamB;
        break;
    case 8:
        *standard = kPalM;
        break;
    default:
        break;
    }
    return S_OK;
}

HRESULT QORHauppaugeSourceCtrl::SetStandard(LONG standard)
{
    if (!m_handle || !m_set)
        return E_FAIL;
    DWORD value = 0;
    switch (standard) {
    case kNtscM:
        value = 1;
        break;
    case kPalB:
        value = 2;
        break;
    case kSecamB:
        value = 4;
        break;
    // PAL M ends here as well: GetStandard can report it, but there is no code for setting it.
    default:
        return E_INVALIDARG;
    }
    m_set(m_handle, kStandardItem, &value);
    return S_OK;
}

// --- QORMatroxSourceCtrl --------------------------------------------------------------

int QORMatroxSourceCtrl::LayoutOfInstalledFilter()
{
    // Finds out which method numbering the installed filter uses, from the product version of
    // vin.ax in the folder the registry names. The result is 1 for versions below 1.52 and 2 for
    // the rest, and also 2 whenever the key, the file or its version text cannot be read.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Matrox\\RrPath", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 2;
    char folder[261] = {};
    // One less than the zero-filled buffer, so the text is terminated even if it was stored
    // without its zero.
    DWORD size = 260;
    DWORD type = 0;
    const LONG read = RegQueryValueExA(key, "AppPath", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS)
        return 2;
    std::string path = folder;
    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
        path += '/';
    path += "vin.ax";
    DWORD handle = 0;
    const DWORD blockSize = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (blockSize == 0)
        return 2;
    std::string block(blockSize, '\0');
    if (!GetFileVersionInfoA(path.c_str(), handle, blockSize, block.data()))
        return 2;
    void* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) || length < 4)
        return 2;
    // The entry holds two 16-bit words, the language and then the code page, and the text is filed
    // under both as four hex digits each. 0x0409 and 0x04B0 lead to
    // \StringFileInfo\040904b0\ProductVersion.
    WORD language = 0, codePage = 0;
    std::memcpy(&language, translation, 2);
    std::memcpy(&codePage, static_cast<const BYTE*>(translation) + 2, 2);
    char query[64];
    std::snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\ProductVersion", language, codePage);
    void* text = nullptr;
    if (!VerQueryValueA(block.data(), query, &text, &length) || !text)
        return 2;
    const double version = VersionNumber(static_cast<const char*>(text));
    // Compared as a decimal number: 1.51 gives 1, 1.52 gives 2, and the -1 of a text without
    // digits gives 2.
    return version >= 0 && version < 1.52 ? 1 : 2;
}

QORMatroxSourceCtrl::QORMatroxSourceCtrl(ICaptureGraphBuilder*, IBaseFilter* matroxFilter)
    : m_nLayout(LayoutOfInstalledFilter())
{
    if (!matroxFilter)
        return;
    // Both layouts are asked for under the same interface ids; what differs is the place of the
    // methods, so each layout has its own pair of pointers.
    if (m_nLayout == 1) {
        m_input1.QueryFrom(matroxFilter, IID_MatroxInput);
        m_tuner1.QueryFrom(matroxFilter, IID_MatroxTuner);
    } else {
        m_input2.QueryFrom(matroxFilter, IID_MatroxInput);
        m_tuner2.QueryFrom(matroxFilter, IID_MatroxTuner);
    }
    m_picture.QueryFrom(matroxFilter, IID_MatroxPicture);
}

HRESULT QORMatroxSourceCtrl::GetAvailableStandards(LONG* standards)
{
    if (!standards)
        return E_POINTER;
    *standards = kNtscM | kPalB | kSecamB;
    return S_OK;
}

HRESULT QORMatroxSourceCtrl::GetStandard(LONG* standard)
{
    if (!m_picture || !standard)
        return E_POINTER;
    LONG value = 0;
    HRESULT hr = CallMethod(m_picture.Get(), 22, &value);
    if (SUCCEEDED(hr)) {
        // The filter counts 1 for NTSC M, 2 for PAL B and 3 for SECAM B. With any other number the
        // caller's variable stays as it was.
        if (value == 1)
            *standard = kNtscM;
        else if (value == 2)
            *standard = kPalB;
        else if (value == 3)
            *standard = kSecamB;
    }
    return hr;
}

HRESULT QORMatroxSourceCtrl::SetStandard(LONG standard)
{
    if (!m_picture)
        return E_POINTER;
    // 0 marks a standard the filter has no number for, PAL M among them.
    const LONG value = standard == kNtscM ? 1 : standard == kPalB ? 2 : standard == kSecamB ? 3 : 0;
    if (value == 0)
        return E_INVALIDARG;
    return CallMethod(m_picture.Get(), 24, value);
}

HRESULT QORMatroxSourceCtrl::GetInputType(LONG index, LONG* type)
{
    if (!type)
        return E_POINTER;
    *type = MatroxIndexToInput(index);
    return S_OK;
}

HRESULT QORMatroxSourceCtrl::GetInputCount(LONG* count)
{
    // The count of 3 given below matches the composite, S-Video and tuner entries of
    // MatroxIndexToInput.
    if (!Input() || !count)
        return E_POINTER;
    *count = 3;
    return S_OK;
}

HRESULT QORMatroxSourceCtrl::GetCurrentInputType(LONG* type)
{
    if (!Input() || !type)
        return E_POINTER;
    LONG index = 0;
    HRESULT hr = CallMethod(Input(), 4, &index);
    if (SUCCEEDED(hr))
        *type = MatroxIndexToInput(index);
    return hr;
}

HRESULT QORMatroxSourceCtrl::SelectInputType(LONG type)
{
    if (!Input())
        return E_POINTER;
    // Any type other than composite and S-Video selects the tuner, so an unknown type is not
    // refused.
    const LONG index = type == kCompositeInput ? 0 : type == kSVideoInput ? 1 : 2;
    return CallMethod(Input(), 5, index);
}

HRESULT QORMatroxSourceCtrl::GetTunerInputType(LONG* type)
{
    if (!Tuner() || !type)
        return E_POINTER;
    LONG device = 0;
    // In layout 2 this method sits one slot later than in layout 1, and so do the setter and the
    // channel limits. The channel methods in slots 3 and 4 are in the same place in both.
    HRESULT hr = CallMethod(Tuner(), m_nLayout == 1 ? 5 : 6, &device);
    // The filter's 2 corresponds to DirectShow's 0, cable; its other values are reported as 1,
    // antenna.
    if (SUCCEEDED(hr))
        *type = device == 2 ? 0 : 1;
    return hr;
}

HRESULT QORMatroxSourceCtrl::SetTunerInputType(LONG type)
{
    if (!Tuner())
        return E_POINTER;
    return CallMethod(Tuner(), m_nLayout == 1 ? 6 : 7, static_cast<LONG>(type == 0 ? 2 : 1));
}

HRESULT QORMatroxSourceCtrl::GetChannelRange(LONG* minimum, LONG* maximum)
{
    if (!Tuner() || !minimum || !maximum)
        return E_POINTER;
    const bool first = m_nLayout == 1;
    // The channel limits depend on the kind of tuner input, so the current one is read first. If
    // that call writes nothing, the limits are asked for kind 2.
    LONG kind = 2;
    CallMethod(Tuner(), first ? 5 : 6, &kind);
    HRESULT hr = CallMethod(Tuner(), first ? 14 : 15, kind, minimum);
    if (SUCCEEDED(hr))
        hr = CallMethod(Tuner(), first ? 15 : 16, kind, maximum);
    return hr;
}

HRESULT QORMatroxSourceCtrl::GetChannel(LONG* channel)
{
    if (!Tuner() || !channel)
        return E_POINTER;
    return CallMethod(Tuner(), 3, channel);
}

HRESULT QORMatroxSourceCtrl::SetChannel(LONG channel)
{
    if (!Tuner())
        return E_POINTER;
    return CallMethod(Tuner(), 4, channel);
}

// --- QORProcAmpAdjust ----------------------------------------------------------------------

QORProcAmpAdjust::QORProcAmpAdjust(IBaseFilter* filter)
{
    if (filter && FAILED(m_procAmp.QueryFrom(filter, IID_IAMVideoProcAmp)))
        m_procAmp.Reset();
}

QORProcAmpAdjust::QORProcAmpAdjust(IAMVideoProcAmp* procAmp) { m_procAmp = procAmp; }

bool QORProcAmpAdjust::Has(long property)
{
    long value = 0, flags = 0;
    // Compares with S_OK exactly, so another success code does not count as having the property.
    return m_procAmp && m_procAmp->Get(property, &value, &flags) == S_OK;
}

int QORProcAmpAdjust::Get(long property)
{
    if (!m_procAmp)
        return 0;
    long value = 0, flags = 0;
    long minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0;
    // A 0 can mean the bottom of the range or a property that cannot be read; Has tells the two
    // apart.
    if (FAILED(m_procAmp->Get(property, &value, &flags)) ||
        FAILED(m_procAmp->GetRange(property, &minimum, &maximum, &step, &defaultValue, &caps)))
        return 0;
    return ToPercent(static_cast<int>(value), static_cast<int>(minimum), static_cast<int>(maximum), 0, 100);
}

void QORProcAmpAdjust::Range(long property, int* minimum, int* maximum)
{
    if (!m_procAmp || !minimum || !maximum)
        return;
    long low = 0, high = 0, step = 0, defaultValue = 0, caps = 0;
    // A usable range comes out as 0 and 100. Equal limits, including the two zeros left when
    // nothing was written, come out as 0 and 0, which tells the caller that there is nothing to
    // adjust.
    m_procAmp->GetRange(property, &low, &high, &step, &defaultValue, &caps);
    *minimum = ToPercent(static_cast<int>(low), static_cast<int>(low), static_cast<int>(high), 0, 100);
    *maximum = ToPercent(static_cast<int>(high), static_cast<int>(low), static_cast<int>(high), 0, 100);
}

void QORProcAmpAdjust::Set(long property, int value)
{
    if (!m_procAmp)
        return;
    long minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0;
    m_procAmp->GetRange(property, &minimum, &maximum, &step, &defaultValue, &caps);
    // With a device range of 0 to 10000, 75 is sent as 7500. Values outside 0 to 100 are clamped
    // to the ends of the device range.
    m_procAmp->Set(property, FromPercent(value, static_cast<int>(minimum), static_cast<int>(maximum), 0, 100),
                   kProcAmpManual);
}

int QORProcAmpAdjust::Default(long property)
{
    if (!m_procAmp)
        return 0;
    long minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0;
    if (FAILED(m_procAmp->GetRange(property, &minimum, &maximum, &step, &defaultValue, &caps)))
        return 0;
    // Converted like the current value in Get, so a control can be set to its default without
    // knowing the device's units.
    return ToPercent(static_cast<int>(defaultValue), static_cast<int>(minimum), static_cast<int>(maximum), 0, 100);
}

// --- QORMatroxAdjust ----------------------------------------------------------------------

QORMatroxAdjust::QORMatroxAdjust(IBaseFilter* matroxFilter)
{
    if (matroxFilter && FAILED(m_picture.QueryFrom(matroxFilter, IID_MatroxPicture)))
        m_picture.Reset();
}

int QORMatroxAdjust::Read(int method)
{
    if (!m_picture)
        return 0;
    LONG value = 0;
    // The method number is a slot in the private picture interface, and the slot must take a
    // pointer to a LONG. If the call writes nothing, the value stays 0 and reads as 0 percent.
    CallMethod(m_picture.Get(), method, &value);
    return ToPercent(static_cast<int>(value), 0, kDeviceMaximum, 0, 100);
}

void QORMatroxAdjust::Write(int method, int value)
{
    // The counterpart of Read: this slot must take the LONG itself. A value above 100 is sent as
    // kDeviceMaximum and one below 0 as 0.
    if (m_picture)
        CallMethod(m_picture.Get(), method, static_cast<LONG>(FromPercent(value, 0, kDeviceMaximum, 0, 100)));
}

void QORMatroxAdjust::Range(int* minimum, int* maximum)
{
    // Fixed limits, because Read and Write convert to and from 0 to 100 for each control. Either
    // pointer may be null when only one limit is wanted.
    if (minimum)
        *minimum = 0;
    if (maximum)
        *maximum = 100;
}
