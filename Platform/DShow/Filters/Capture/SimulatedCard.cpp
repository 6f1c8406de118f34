// The simulated analog capture card: its capture filter (pins "Capture"
// and, by configuration, "Preview", an analog video input), crossbar, TV
// tuner and TV audio. The picture is generated (TestPicture.h) at the
// format's size, subtype and rate.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/DShow/BaseClasses/PropertyPages.h"
#include "Platform/DShow/Filters/Capture/AnalogCompanions.h"
#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/DShow/Filters/Capture/CaptureSource.h"
#include "Platform/DShow/Filters/Capture/DevicePages.h"

namespace dshow::capture {
namespace {

// Two pins with the same medium belong together, and differing ids keep the wires apart:
// Medium(kTunerVideo) gives 0x5102 both on the tuner's video output and on the crossbar's input 0.
constexpr REGPINMEDIUM Medium(DWORD id) { return REGPINMEDIUM{KSMEDIUMSETID_Standard, 0x5100 + id, 0}; }
// Each id names one wire and has to appear on both its ends: 1 crossbar to capture filter, 2 tuner
// to crossbar, 3 TV audio to crossbar, 4 tuner to TV audio, 5 audio crossbar to crossbar.
constexpr DWORD kDecoderVideo = 1;
constexpr DWORD kTunerVideo = 2;
constexpr DWORD kTunerAudioToCrossbar = 3;
constexpr DWORD kTunerAudio = 4;
constexpr DWORD kAudioCrossbar = 5;

constexpr int kMinWidth = 160, kMaxWidth = 720, kMinHeight = 120, kMaxHeight = 576;
constexpr int kOversizeWidth = 800, kOversizeHeight = 600;
// Sizes step from the minimum, not from zero: widths run 160, 168, 176 up to 720, heights 120, 122
// up to 576.
constexpr int kGranularityX = 8, kGranularityY = 2;
// In units of 100 ns: 333667 is about 29.97 frames a second, 400000 is 25 and 10000000 is one.
constexpr REFERENCE_TIME kNtscInterval = 333667, kPalInterval = 400000, kLongestInterval = 10000000;
// With two capabilities: the first's longest interval, the second's shortest.
constexpr REFERENCE_TIME kFirstOfTwoLongest = 5000000, kSecondOfTwoShortest = 400000;

// The position here is the capability's index. CardStream offers the first CapabilityCount()
// entries, so with two capabilities RGB24 drops out; reordering the table changes both the indices
// and what is dropped.
const GUID* const kSubtypes[] = {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_UYVY, &MEDIASUBTYPE_RGB24};

// SECAM counts as PAL here, since both have 625 lines and 25 frames a second; any standard outside
// the two masks is treated as NTSC.
bool IsPal(long standard) { return (standard & (AnalogVideo_PAL_Mask | AnalogVideo_SECAM_Mask)) != 0; }

// Builds the whole media type from four values, so that the image size, bit rate and sample size
// agree with each other. The size and subtype are not checked here; CardStream::Accepts does that
// for a format chosen from outside.
CMediaType MakeVideoType(const GUID& subtype, int width, int height, REFERENCE_TIME interval)
{
    CMediaType type;
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    info->AvgTimePerFrame = interval;
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    bool rgb = subtype == MEDIASUBTYPE_RGB24;
    header.biBitCount = rgb ? 24 : 16;
    // The first field of the YUY2 and UYVY subtype GUIDs is their FOURCC, which is what
    // biCompression holds for a format that is not RGB.
    header.biCompression = rgb ? BI_RGB : subtype.Data1;
    header.biSizeImage = static_cast<DWORD>(PictureSize(subtype, width, height));
    // The product needs 64 bits: an image of 153600 bytes at an interval of 333667 gives 153600 *
    // 8 * 10000000 / 333667, about 36.8 million bits a second. An interval of 0 is divided as 1,
    // and the result is then held to what a DWORD can carry.
    info->dwBitRate = static_cast<DWORD>(
        std::min<int64_t>(static_cast<int64_t>(header.biSizeImage) * 8 * 10000000 / std::max<REFERENCE_TIME>(interval, 1),
                          0xFFFFFFFF));
    type.SetSampleSize(header.biSizeImage);
    type.SetTemporalCompression(FALSE);
    return type;
}

// Both defaults use the first entry of kSubtypes and sizes on the size grid, so Accepts takes them
// whether the card offers two capabilities or three: (384 - 160) / 8 = 28 and (320 - 160) / 8 = 20
// leave no remainder.
CMediaType DefaultVideoType(long standard)
{
    return IsPal(standard) ? MakeVideoType(MEDIASUBTYPE_YUY2, 384, 288, kPalInterval)
                           : MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240, kNtscInterval);
}

class CardFilter;

// Threads: Take runs on the stream's own thread and copies the card's
// picture under SimulatedCard().lock; the capabilities, Accepts and Interval
// read the card's standard and options under the same lock, on the
// application's thread (under the state lock as a pin connects) or the
// stream's. m_format changes only while the filter is stopped or the pin
// unconnected, so Take reads it without a lock.
class CardStream final : public CaptureStream {
public:
    // Defined below CardFilter, because passing the filter on to the base class needs the
    // conversion from CardFilter to CaptureFilter, and that needs the complete class.
    CardStream(CardFilter* filter, HRESULT* result, LPCWSTR name, const GUID& category);

protected:
    int CapabilityCount() const override { return Hardware().twoRates ? 2 : 3; }
    int CapabilitySize() const override { return sizeof(VIDEO_STREAM_CONFIG_CAPS); }
    // Describes one subtype with the standard's default size and the shortest interval the limits
    // allow. The index must lie below CapabilityCount(), as it goes straight into kSubtypes, and
    // `caps` must have room for CapabilitySize() bytes.
    HRESULT Capability(int index, CMediaType& type, BYTE* caps) const override
    {
        const Limits limits = LimitsOf(index);
        const CMediaType defaults = DefaultVideoType(limits.standard);
        const BITMAPINFOHEADER& size = reinterpret_cast<const VIDEOINFOHEADER*>(defaults.Format())->bmiHeader;
        type = MakeVideoType(*kSubtypes[index], size.biWidth, size.biHeight, limits.shortest);
        VIDEO_STREAM_CONFIG_CAPS c{};
        c.guid = FORMAT_VideoInfo;
        c.VideoStandard = AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B;
        c.InputSize = {limits.width, limits.height};
        c.MinCroppingSize = c.MinOutputSize = {kMinWidth, kMinHeight};
        c.MaxCroppingSize = c.MaxOutputSize = {limits.width, limits.height};
        c.CropGranularityX = c.OutputGranularityX = kGranularityX;
        c.CropGranularityY = c.OutputGranularityY = kGranularityY;
        c.CropAlignX = c.CropAlignY = 1;
        c.MinFrameInterval = limits.shortest;
        c.MaxFrameInterval = limits.longest;
        long bits = *kSubtypes[index] == MEDIASUBTYPE_RGB24 ? 24 : 16;
        // The smallest picture once a second: 160 * 120 * 16 = 307200 bits, or 460800 for RGB24.
        c.MinBitsPerSecond = static_cast<LONG>(int64_t{kMinWidth} * kMinHeight * bits);
        // The largest picture at the shortest interval: 720 * 576 * 16 bits at 333667 come to
        // about 198.9 million a second. The product passes 32 bits before the division, hence
        // int64_t.
        c.MaxBitsPerSecond = static_cast<LONG>(
            std::min<int64_t>(int64_t{limits.width} * limits.height * bits * 10000000 / limits.shortest, 0x7FFFFFFF));
        std::memcpy(caps, &c, sizeof(c));
        return S_OK;
    }
    bool Accepts(const CMediaType& type) const override
    {
        if (*type.Type() != MEDIATYPE_Video || *type.FormatType() != FORMAT_VideoInfo ||
            type.FormatLength() < sizeof(VIDEOINFOHEADER))
            return false;
        // The search stops at the capabilities offered now, not at the end of the table, so RGB24
        // is refused while the card has two rates. The position found is also the index whose
        // limits apply below.
        const GUID* const* subtype = std::find_if(std::begin(kSubtypes), std::begin(kSubtypes) + CapabilityCount(),
                                                  [&](const GUID* s) { return *s == *type.Subtype(); });
        if (subtype == std::begin(kSubtypes) + CapabilityCount())
            return false;
        const Limits limits = LimitsOf(static_cast<int>(subtype - std::begin(kSubtypes)));
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
        int width = info->bmiHeader.biWidth;
        // A negative height marks a picture stored top-down; the limits concern the number of
        // lines, so the sign is dropped.
        int height = std::abs(info->bmiHeader.biHeight);
        REFERENCE_TIME interval = info->AvgTimePerFrame;
        // A size must be within the limits and on the grid: width 328 passes, as 168 divides by 8,
        // while 324 leaves 4 and is refused. An interval of 0 passes as "not stated", and
        // Interval() then puts the standard's in its place.
        return width >= kMinWidth && width <= limits.width && (width - kMinWidth) % kGranularityX == 0 &&
               height >= kMinHeight && height <= limits.height && (height - kMinHeight) % kGranularityY == 0 &&
               (interval == 0 || (interval >= limits.shortest && interval <= limits.longest));
    }
    REFERENCE_TIME Interval() const override
    {
        REFERENCE_TIME interval = reinterpret_cast<const VIDEOINFOHEADER*>(m_format.Format())->AvgTimePerFrame;
        // A format without an interval follows the card's standard. Standard() takes the card's
        // lock, so this must not be called by code that holds it.
        return interval > 0 ? interval : (IsPal(Standard()) ? kPalInterval : kNtscInterval);
    }
    // The card's runs are counted on its capture stream: the first is the
    // preview's, the second a capture's.
    void OnRunStart() override
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        // Counted before the comparison below, so the first capture run is number 1. Runs of the
        // preview stream leave the count alone.
        if (Category() == PIN_CATEGORY_CAPTURE)
            ++card.runs;
        // With failingRun 0 every run of either stream may fail; with 2, the first capture run
        // goes through, the second fails, and the preview does not. Whether a failure happens at
        // all still depends on failingFrame in Take.
        m_failsThisRun = card.failingRun == 0 || (Category() == PIN_CATEGORY_CAPTURE && card.runs == card.failingRun);
    }
    HRESULT Take(IMediaSample* sample, int64_t index, REFERENCE_TIME taken) override
    {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_format.Format());
        int width = info->bmiHeader.biWidth;
        int height = info->bmiHeader.biHeight;
        long size = PictureSize(*m_format.Subtype(), width, height);
        BYTE* bits = nullptr;
        if (FAILED(sample->GetPointer(&bits)) || sample->GetSize() < size)
            return E_UNEXPECTED;
        // Asked for every frame, so a card unplugged in the middle of a run is reported by the
        // next frame taken. This state has its own lock, apart from the card's.
        if (!IsSimulatedDevicePlugged("card"))
            return kDeviceNotConnected;
        // A copy, so that the drawing below runs without the card's lock and the application's
        // controls need not wait for it. A change made during the drawing shows in the next frame.
        PictureSettings picture;
        {
            // A negative failingFrame means no failure. With 10, frames 0 to 9 are delivered and
            // every later one of that run fails too, since the test is "at or after" and not
            // "equal".
            CardHardware& card = SimulatedCard();
            std::lock_guard<std::mutex> guard(card.lock);
            picture = card.picture;
            // A device that stops answering: a general failure, as a
            // driver reports it.
            if (card.failingFrame >= 0 && index >= card.failingFrame && m_failsThisRun)
                return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
        }
        DrawTestPicture(picture, index, *m_format.Subtype(), width, height, bits);
        sample->SetActualDataLength(size);
        // Interval() may take the card's lock to learn the standard, and std::mutex is not
        // recursive, so this has to stay outside the block above.
        REFERENCE_TIME stop = taken + Interval();
        sample->SetTime(&taken, &stop);
        sample->SetSyncPoint(TRUE);
        // The first frame of a run does not continue what was delivered before it.
        sample->SetDiscontinuity(index == 0);
        return S_OK;
    }

public:
    // Puts the default format of the card's standard in place of the present one, so a size,
    // subtype or rate chosen earlier is lost. The new standard must already be stored in the card,
    // and its lock let go, as it is read back here.
    void StandardChanged() { ReplaceFormat(DefaultVideoType(Standard())); }
    // The format a driver dialog chose.
    HRESULT ChooseFormat(int width, int height, const GUID& subtype)
    {
        // The dialog offers no frame rate, so the present interval is carried over, a 0 included.
        // A size off the grid or a subtype not offered gives E_INVALIDARG and leaves the format as
        // it was.
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_format.Format());
        CMediaType type = MakeVideoType(subtype, width, height, info->AvgTimePerFrame);
        return Accepts(type) ? ChangeFormat(type) : E_INVALIDARG;
    }
    void CurrentFormat(int* width, int* height, GUID* subtype) const
    {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_format.Format());
        *width = info->bmiHeader.biWidth;
        *height = std::abs(info->bmiHeader.biHeight);
        *subtype = *m_format.Subtype();
    }

private:
    // Whether the card fails in this run (set as the run starts, read by
    // Take: both on the stream's thread).
    bool m_failsThisRun = true;
    // What capability `index` allows.
    struct Limits {
        long standard;
        int width, height;
        REFERENCE_TIME shortest, longest;
    };
    // A snapshot of the card's options, so that the limits can be worked out without its lock and
    // from values that were read together.
    struct HardwareOptions {
        long standard;
        bool oversize, twoRates;
    };
    // Takes the card's lock, which is not recursive: neither this nor what is built on it
    // (Standard, LimitsOf, CapabilityCount, Accepts) may be called while holding it.
    static HardwareOptions Hardware()
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        return HardwareOptions{card.standard, card.oversize, card.twoRates};
    }
    static Limits LimitsOf(int index)
    {
        const HardwareOptions hardware = Hardware();
        // The limits of a card without options; the two options below then change them
        // independently of each other.
        Limits limits{hardware.standard, kMaxWidth, kMaxHeight, IsPal(hardware.standard) ? kPalInterval : kNtscInterval,
                      kLongestInterval};
        if (hardware.oversize) {
            limits.width = kOversizeWidth;
            limits.height = kOversizeHeight;
        }
        // Two rates split the range. For NTSC, capability 0 allows 333667 to 5000000 and
        // capability 1 allows 400000 to 10000000. For PAL the shortest is 400000 in both, so just
        // the longest differs.
        if (hardware.twoRates) {
            if (index == 0)
                limits.longest = kFirstOfTwoLongest;
            else
                limits.shortest = std::max(limits.shortest, kSecondOfTwoShortest);
        }
        return limits;
    }
    static long Standard() { return Hardware().standard; }
};

// The field is a pointer to member, so Set and Get reach any of the four settings through the
// table, without a switch over the property.
struct ProcAmpRange {
    long property, minimum, maximum, step, defaultValue;
    long PictureSettings::*field;
};
const ProcAmpRange kProcAmp[] = {
    {VideoProcAmp_Brightness, 0, 255, 1, 128, &PictureSettings::brightness},
    {VideoProcAmp_Contrast, 0, 255, 1, 128, &PictureSettings::contrast},
    {VideoProcAmp_Hue, -180, 180, 1, 0, &PictureSettings::hue},
    {VideoProcAmp_Saturation, 0, 255, 1, 128, &PictureSettings::saturation},
};

// The card's control of the property; null for one it lacks.
const ProcAmpRange* FindProcAmp(long property)
{
    // Copied out under the lock, which is released before the search. Callers must look the
    // property up before they lock the card themselves.
    int present = 0;
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        present = card.procAmpProperties;
    }
    // Bit n of the mask stands for property n: 0xF has all four, 0x3 just brightness and contrast.
    // The property is compared first, so the shift is done only for numbers in the table. The
    // pointer returned is to constant data and stays valid without a lock.
    for (const ProcAmpRange& range : kProcAmp)
        if (range.property == property && (present & (1 << property)))
            return &range;
    return nullptr;
}

// Threads: IAMVideoProcAmp, IAMAnalogVideoDecoder and the driver dialogs
// come on the application's thread; the card's settings live in
// SimulatedCard() under its lock, held only to copy or set a field and let
// go before a stream's format is replaced or changed, and the stream's
// thread reads the picture under it; m_vcrLocking and m_outputEnable are the
// application's thread's.
class CardFilter final : public CaptureFilter,
                         public IAMVideoProcAmp,
                         public IAMAnalogVideoDecoder,
                         public ISpecifyPropertyPages,
                         public IAMVfwCaptureDialogs,
                         private VfwDriver {
public:
    // `vfwDialogs`: -1 for a WDM card; else the card is driven as a Video
    // for Windows driver offering these of its dialogs (1 source, 2 format,
    // 4 display).
    CardFilter(bool previewPin, int vfwDialogs)
        : CaptureFilter(NAME("Simulated capture card"), CLSID_SimulatedCardCapture), m_vfwDialogs(vfwDialogs)
    {
        // Shared by the constructors below for their results; it is not examined afterwards.
        HRESULT hr = S_OK;
        long standard = 0;
        {
            CardHardware& card = SimulatedCard();
            std::lock_guard<std::mutex> guard(card.lock);
            standard = card.standard;
        }
        m_capture = new CardStream(this, &hr, u"Capture", PIN_CATEGORY_CAPTURE);
        // Without the preview pin m_preview stays null, so each use of it has to test it.
        if (previewPin)
            m_preview = new CardStream(this, &hr, u"Preview", PIN_CATEGORY_PREVIEW);
        // The medium is that of the crossbar's video decoder output, which feeds this pin.
        AddConnector(new ConnectorPin(this, pStateLock(), &hr, u"Analog Video In", MEDIATYPE_AnalogVideo,
                                      Medium(kDecoderVideo)));
        (void)standard;
        // CardStream's constructor chooses no format, so the streams get the default of the card's
        // standard here. The call reads the standard under the card's lock and therefore comes
        // after the block above.
        m_capture->StandardChanged();
        if (m_preview)
            m_preview->StandardChanged();
    }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IAMVideoProcAmp)
            return GetInterface(static_cast<IAMVideoProcAmp*>(this), object);
        if (riid == IID_IAMAnalogVideoDecoder)
            return GetInterface(static_cast<IAMAnalogVideoDecoder*>(this), object);
        if (riid == IID_ISpecifyPropertyPages)
            return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
        // A WDM card does not show this interface at all. A value of 0 does show it, but HasDialog
        // then answers S_FALSE for each of the three dialogs.
        if (riid == IID_IAMVfwCaptureDialogs && m_vfwDialogs >= 0)
            return GetInterface(static_cast<IAMVfwCaptureDialogs*>(this), object);
        return CaptureFilter::NonDelegatingQueryInterface(riid, object);
    }

    // ISpecifyPropertyPages
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override
    {
        return PagesOf(pages, {&CLSID_PicturePage, &CLSID_VideoStandardPage});
    }

    // IAMVfwCaptureDialogs
    HRESULT STDMETHODCALLTYPE HasDialog(int dialog) override
    {
        // One dialog at a time: a combination such as 3 is refused, although the stored value is
        // itself a combination. With 5 stored, dialogs 1 and 4 exist and 2 gives S_FALSE.
        if (dialog != 1 && dialog != 2 && dialog != 4)
            return E_INVALIDARG;
        return m_vfwDialogs & dialog ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE ShowDialog(int dialog, HWND window) override
    {
        HRESULT hr = HasDialog(dialog);
        // S_FALSE would look like a cancelled dialog to the caller, so a dialog the driver lacks
        // becomes E_INVALIDARG.
        if (hr != S_OK)
            return FAILED(hr) ? hr : E_INVALIDARG;
        // The format dialog may replace m_format, which the stream's thread reads without a lock
        // while it runs. The check applies to the source and display dialogs as well.
        if (!IsStopped())
            return VFW_E_NOT_STOPPED;
        // VfwDriver is a private base: the filter can pass itself as the driver here, while code
        // outside the class cannot.
        return ShowVfwDialog(dialog, window, *this);
    }
    HRESULT STDMETHODCALLTYPE SendDriverMessage(int, int, long, long) override { return E_NOTIMPL; }

    // IAMVideoProcAmp
    HRESULT STDMETHODCALLTYPE GetRange(long property, long* minimum, long* maximum, long* step, long* defaultValue,
                                       long* capsFlags) override
    {
        CheckPointer(minimum, E_POINTER);
        CheckPointer(maximum, E_POINTER);
        CheckPointer(step, E_POINTER);
        CheckPointer(defaultValue, E_POINTER);
        CheckPointer(capsFlags, E_POINTER);
        // The range comes from the table, but a property missing from the card's mask is reported
        // as unsupported, as in Set and Get.
        const ProcAmpRange* range = FindProcAmp(property);
        if (!range)
            return E_PROP_ID_UNSUPPORTED;
        *minimum = range->minimum;
        *maximum = range->maximum;
        *step = range->step;
        *defaultValue = range->defaultValue;
        *capsFlags = VideoProcAmp_Flags_Manual;
        return S_OK;
    }
    // The flags argument is ignored, since the card knows manual control alone. A value out of
    // range is refused and not clamped: hue 200 gives E_INVALIDARG, hue 180 is stored.
    HRESULT STDMETHODCALLTYPE Set(long property, long value, long) override
    {
        // FindProcAmp takes and releases the card's lock, so it must run before the guard below;
        // the other way round the thread would deadlock with itself.
        const ProcAmpRange* range = FindProcAmp(property);
        if (!range)
            return E_PROP_ID_UNSUPPORTED;
        if (value < range->minimum || value > range->maximum)
            return E_INVALIDARG;
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        card.picture.*range->field = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Get(long property, long* value, long* flags) override
    {
        CheckPointer(value, E_POINTER);
        CheckPointer(flags, E_POINTER);
        const ProcAmpRange* range = FindProcAmp(property);
        if (!range)
            return E_PROP_ID_UNSUPPORTED;
        // Locked after the lookup, for the same reason as in Set.
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        *value = card.picture.*range->field;
        *flags = VideoProcAmp_Flags_Manual;
        return S_OK;
    }

    // IAMAnalogVideoDecoder
    HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(long* standards) override
    {
        CheckPointer(standards, E_POINTER);
        *standards = AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TVFormat(long standard) override
    {
        // Exactly one standard may be set; a mask of several, such as get_AvailableTVFormats
        // returns, is refused.
        if (standard != AnalogVideo_NTSC_M && standard != AnalogVideo_PAL_B && standard != AnalogVideo_SECAM_B)
            return E_INVALIDARG;
        {
            CardHardware& card = SimulatedCard();
            std::lock_guard<std::mutex> guard(card.lock);
            card.standard = standard;
        }
        // Outside the lock, because each stream reads the standard back under it. Both pins fall
        // back to the default format of the new standard, for example 384 by 288 for PAL, whatever
        // was chosen before.
        m_capture->StandardChanged();
        if (m_preview)
            m_preview->StandardChanged();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TVFormat(long* standard) override
    {
        CheckPointer(standard, E_POINTER);
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        *standard = card.standard;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HorizontalLocked(long* locked) override
    {
        // The simulated signal is reported as locked whatever the input or channel.
        CheckPointer(locked, E_POINTER);
        *locked = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_VCRHorizontalLocking(long locking) override
    {
        // Kept to be read back; the generated picture does not depend on it.
        m_vcrLocking = locking;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VCRHorizontalLocking(long* locking) override
    {
        CheckPointer(locking, E_POINTER);
        *locking = m_vcrLocking;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NumberOfLines(long* lines) override
    {
        CheckPointer(lines, E_POINTER);
        // Read through the interface method, which does the locking; its pointer check cannot fail
        // for a local variable.
        long standard = 0;
        get_TVFormat(&standard);
        *lines = IsPal(standard) ? 625 : 525;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_OutputEnable(long enable) override
    {
        // Kept to be read back, like the VCR locking; a stream delivers its frames whatever the
        // value.
        m_outputEnable = enable;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_OutputEnable(long* enable) override
    {
        CheckPointer(enable, E_POINTER);
        *enable = m_outputEnable;
        return S_OK;
    }

private:
    // VfwDriver: what the driver dialogs change.
    long Input() override
    {
        // The same field that CrossbarFilter routes, so an input chosen in the source dialog shows
        // up as the crossbar's route, and the other way round.
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        return card.picture.input;
    }
    void SetInput(long input) override
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        card.picture.input = input;
    }
    // The capture stream speaks for the card; SetFormat is what carries a change to the preview.
    void Format(int* width, int* height, GUID* subtype) override { m_capture->CurrentFormat(width, height, subtype); }
    HRESULT SetFormat(int width, int height, const GUID& subtype) override
    {
        // The preview is tried only after the capture stream has taken the format. If the preview
        // then fails, its error is returned and the capture stream keeps the new format, so a
        // failure does not mean that nothing changed.
        HRESULT hr = m_capture->ChooseFormat(width, height, subtype);
        if (m_preview && SUCCEEDED(hr)) {
            const HRESULT preview = m_preview->ChooseFormat(width, height, subtype);
            if (FAILED(preview))
                hr = preview;
        }
        return hr;
    }
    void Display(long* brightness, long* contrast) override
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        *brightness = card.picture.brightness;
        *contrast = card.picture.contrast;
    }
    void SetDisplay(long brightness, long contrast) override
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        // Out-of-range values are pulled to the nearest limit here, 300 to 255, where Set would
        // refuse them: this method has no result to report a refusal with.
        card.picture.brightness = std::clamp(brightness, 0L, 255L);
        card.picture.contrast = std::clamp(contrast, 0L, 255L);
    }

    CardStream* m_capture = nullptr;
    CardStream* m_preview = nullptr;
    long m_vcrLocking = 0;
    long m_outputEnable = 1;
    int m_vfwDialogs;
};

CardStream::CardStream(CardFilter* filter, HRESULT* result, LPCWSTR name, const GUID& category)
    : CaptureStream(filter, result, name, category)
{
}

// The crossbar: inputs Video Tuner, Video Composite, Video SVideo, Audio
// Tuner, Audio Line; outputs Video Decoder and Audio Decoder. With the
// audio crossbar of the card, its Audio Line input is fed by that one.
// Threads: IAMCrossbar comes on the application's thread; ApplyRoute and
// RoutedTo set and read the card's routing under SimulatedCard().lock, which
// the capture stream's thread takes too as it copies the picture.
class CrossbarFilter final : public CrossbarBase {
public:
    explicit CrossbarFilter(bool audioCrossbar)
        : CrossbarBase(NAME("Simulated crossbar"), CLSID_SimulatedCrossbar,
                       {{u"0: Video Tuner In", PhysConn_Video_Tuner, 3, Medium(kTunerVideo)},
                        {u"1: Video Composite In", PhysConn_Video_Composite, 4, REGPINMEDIUM{}},
                        {u"2: Video SVideo In", PhysConn_Video_SVideo, 4, REGPINMEDIUM{}},
                        {u"3: Audio Tuner In", PhysConn_Audio_Tuner, 0, Medium(kTunerAudioToCrossbar)},
                        {u"4: Audio Line In", PhysConn_Audio_Line, 1,
                         audioCrossbar ? Medium(kAudioCrossbar) : REGPINMEDIUM{}}},
                       {{u"0: Video Decoder Out", PhysConn_Video_VideoDecoder, 1, Medium(kDecoderVideo)},
                        {u"1: Audio Decoder Out", PhysConn_Audio_AudioDecoder, 0, REGPINMEDIUM{}}})
    {
    }

protected:
    HRESULT ApplyRoute(LONG output, LONG input) override
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        // The card remembers the connector's type and not the pin's index; -1, no input, is stored
        // as 0. Any other input must be a valid index, as it is used directly.
        const LONG type = input == -1 ? 0 : Inputs()[static_cast<size_t>(input)].type;
        if (output == 0)
            card.picture.input = type;
        else
            card.audioInput = type;
        return S_OK;
    }
    // Finds the route by looking for the stored type among the inputs, which works because each
    // type occurs once in the list. A stored PhysConn_Video_SVideo gives 2. A stored 0, or a type
    // this crossbar lacks, gives -1. Nothing is kept in the filter, so a change made elsewhere is
    // seen at once.
    LONG RoutedTo(LONG output) override
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        const LONG type = output == 0 ? card.picture.input : card.audioInput;
        for (size_t i = 0; i < Inputs().size(); ++i)
            if (Inputs()[i].type == type)
                return static_cast<LONG>(i);
        return -1;
    }
};

// The card's second, audio crossbar, in front of the first one's Audio
// Line input: line, microphone and auxiliary sound.
// Threads: as CrossbarFilter; the audio source is the card's, set and read
// under SimulatedCard().lock.
class AudioCrossbarFilter final : public CrossbarBase {
public:
    // There is no video here, so every pin has -1 in place of a partner.
    AudioCrossbarFilter()
        : CrossbarBase(NAME("Simulated audio crossbar"), CLSID_SimulatedAudioCrossbar,
                       {{u"0: Audio Line In", PhysConn_Audio_Line, -1, REGPINMEDIUM{}},
                        {u"1: Audio Mic In", PhysConn_Audio_Mic, -1, REGPINMEDIUM{}},
                        {u"2: Audio AUX In", PhysConn_Audio_AUX, -1, REGPINMEDIUM{}}},
                       {{u"0: Audio Out", PhysConn_Audio_AudioDecoder, -1, Medium(kAudioCrossbar)}})
    {
    }

protected:
    // With a single output the output number is of no use and is ignored. The source goes into its
    // own field, so routing here leaves the first crossbar's choice of audio input as it is.
    HRESULT ApplyRoute(LONG, LONG input) override
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        card.audioSource = input == -1 ? 0 : Inputs()[static_cast<size_t>(input)].type;
        return S_OK;
    }
    // The same search as in CrossbarFilter, over the audio source: -1 when it is 0 or none of
    // these three types.
    LONG RoutedTo(LONG) override
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        for (size_t i = 0; i < Inputs().size(); ++i)
            if (Inputs()[i].type == card.audioSource)
                return static_cast<LONG>(i);
        return -1;
    }
};

// The TV tuner, channels 2..69 of the broadcast plans and 2..125 of the
// cable plan; tuning changes the picture.
// Threads: Tune and Standard come on the application's thread from
// TunerBase's IAMTVTuner (Tune without TunerBase's m_lock); each holds
// SimulatedCard().lock only to set the channel or read the standard, and the
// capture stream's thread reads the channel under it.
class TunerFilter final : public TunerBase {
public:
    // The tuner starts from what the card holds, so a filter created anew shows the channel that
    // was last tuned and not a fixed one.
    TunerFilter()
        : TunerBase(NAME("Simulated TV tuner"), CLSID_SimulatedTVTuner, SimulatedCard().picture.channel,
                    SimulatedCard().country, SimulatedCard().inputType)
    {
        HRESULT hr = S_OK;
        // The two outputs lead to different filters: the video straight to the crossbar, the sound
        // to the TV audio filter, which passes it on to the crossbar.
        AddConnector(new ConnectorOutputPin(this, pStateLock(), &hr, u"Analog Video", MEDIATYPE_AnalogVideo,
                                            Medium(kTunerVideo)));
        AddConnector(new ConnectorOutputPin(this, pStateLock(), &hr, u"Analog Audio", MEDIATYPE_AnalogAudio,
                                            Medium(kTunerAudio)));
    }

protected:
    // The channel is part of the picture settings that CardStream::Take copies for each frame, so
    // tuning takes effect with the next frame and needs no word to the stream. The second argument
    // is ignored.
    HRESULT Tune(long channel, long) override
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        card.picture.channel = channel;
        return S_OK;
    }
    long Standards() override { return AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B; }
    // Reads the card's standard, so the tuner follows what put_TVFormat set on the capture filter.
    long Standard() override
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        return card.standard;
    }
};

// Threads: IAMTVAudio comes on the application's thread (the program, the TV
// audio page); the mode is the card's, set and read under
// SimulatedCard().lock.
class TVAudioFilter final : public CaptureFilter, public IAMTVAudio, public ISpecifyPropertyPages {
public:
    TVAudioFilter() : CaptureFilter(NAME("Simulated TV audio"), CLSID_SimulatedTVAudio)
    {
        HRESULT hr = S_OK;
        // The filter sits between the tuner's sound output and the crossbar's tuner audio input,
        // so its two pins carry different mediums; with the same one on both, its output would
        // match its own input.
        AddConnector(new ConnectorPin(this, pStateLock(), &hr, u"TVAudio In", MEDIATYPE_AnalogAudio,
                                      Medium(kTunerAudio)));
        AddConnector(new ConnectorOutputPin(this, pStateLock(), &hr, u"TVAudio Out", MEDIATYPE_AnalogAudio,
                                            Medium(kTunerAudioToCrossbar)));
    }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IAMTVAudio)
            return GetInterface(static_cast<IAMTVAudio*>(this), object);
        if (riid == IID_ISpecifyPropertyPages)
            return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
        return CaptureFilter::NonDelegatingQueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override { return PagesOf(pages, {&CLSID_TVAudioPage}); }

    HRESULT STDMETHODCALLTYPE GetHardwareSupportedTVAudioModes(long* modes) override
    {
        CheckPointer(modes, E_POINTER);
        *modes = AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAvailableTVAudioModes(long* modes) override
    {
        // The modes do not depend on the channel: what the hardware supports is also what is
        // available.
        return GetHardwareSupportedTVAudioModes(modes);
    }
    HRESULT STDMETHODCALLTYPE get_TVAudioMode(long* mode) override
    {
        CheckPointer(mode, E_POINTER);
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        *mode = card.tvAudioMode;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TVAudioMode(long mode) override
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        card.tvAudioMode = mode;
        return S_OK;
    }
    // There are no notifications about the mode; a client that wants to follow it has to ask
    // get_TVAudioMode.
    HRESULT STDMETHODCALLTYPE RegisterNotificationCallBack(IAMTunerNotification*, long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }
};

} // namespace

CardHardware& SimulatedCard()
{
    // One card for the whole process, shared by every filter in front of or behind the capture
    // pins. It is not destroyed, so a stream's thread still running while the program's statics go
    // away finds it intact.
    static CardHardware* card = new CardHardware;
    return *card;
}

void ResetSimulatedCard()
{
    CardHardware& card = SimulatedCard();
    // The fields are set one by one because the structure contains its own mutex, which cannot be
    // assigned. Streams that already exist are not told, so they keep their formats even when the
    // standard changes here; a running one sees the new picture settings with its next frame.
    std::lock_guard<std::mutex> guard(card.lock);
    card.picture = PictureSettings{};
    // No frame fails, which makes the failingRun of 0 below harmless although it selects every
    // run.
    card.failingFrame = -1;
    card.failingRun = 0;
    card.runs = 0;
    // One bit for each of the four entries of kProcAmp.
    card.procAmpProperties = 0xF;
    card.oversize = false;
    card.twoRates = false;
    card.standard = AnalogVideo_NTSC_M;
    card.country = 1;
    card.inputType = TunerInputCable;
    card.audioInput = PhysConn_Audio_Line;
    card.audioSource = PhysConn_Audio_Line;
    card.tvAudioMode = AMTVAUDIO_MODE_STEREO;
}

HRESULT CreateSimulatedCardCapture(REFIID riid, void** object, bool previewPin, int vfwDialogs)
{
    // The last two arguments go on to CardFilter's constructor: whether there is a preview pin,
    // and -1 or the set of driver dialogs.
    return CreateSystemObject<CardFilter>(riid, object, previewPin, vfwDialogs);
}

// The form without the flag is the card with one crossbar, whose Audio Line input carries no
// medium and so has no fixed partner.
HRESULT CreateSimulatedCrossbar(REFIID riid, void** object) { return CreateSimulatedCrossbar(riid, object, false); }
HRESULT CreateSimulatedCrossbar(REFIID riid, void** object, bool audioCrossbar)
{
    return CreateSystemObject<CrossbarFilter>(riid, object, audioCrossbar);
}
HRESULT CreateSimulatedAudioCrossbar(REFIID riid, void** object)
{
    return CreateSystemObject<AudioCrossbarFilter>(riid, object);
}
HRESULT CreateSimulatedTuner(REFIID riid, void** object) { return CreateSystemObject<TunerFilter>(riid, object); }
HRESULT CreateSimulatedTVAudio(REFIID riid, void** object) { return CreateSystemObject<TVAudioFilter>(riid, object); }

} // namespace dshow::capture
