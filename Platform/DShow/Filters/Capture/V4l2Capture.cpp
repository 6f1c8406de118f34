// A V4L2 video capture device as a capture filter: its formats, sizes and
// intervals as stream capabilities, S_FMT and S_PARM behind SetFormat,
// mmap streaming stamped from the graph's clock (gaps in the driver's
// sequence numbers count as dropped frames), its brightness, contrast,
// saturation and hue controls behind IAMVideoProcAmp and, where it has
// them, its standards behind IAMAnalogVideoDecoder.

#include <linux/videodev2.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Platform/DShow/BaseClasses/PropertyPages.h"
#include "Platform/DShow/Filters/Capture/AnalogCompanions.h"
#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/DShow/Filters/Capture/CaptureSource.h"
#include "Platform/DShow/Filters/Capture/DevicePages.h"
#include "Platform/DShow/Filters/Capture/V4l2.h"
#include "Platform/DShow/Filters/FilterHelpers.h"
#include "Platform/Win/Kernel/Errors.h"

namespace dshow::capture {
namespace {

DEFINE_GUID(CLSID_V4l2Capture, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x10);
DEFINE_GUID(CLSID_V4l2Crossbar, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x12);
DEFINE_GUID(CLSID_V4l2Tuner, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x13);

// A failed device call as an HRESULT, from errno (never one of the codes an
// error abort may carry without ending a capture).
HRESULT DeviceError(HRESULT fallback = E_FAIL)
{
    // Read first, before another call can change errno, so this must follow the failed call
    // directly. An errno of zero would translate to success, which is why the fallback is used
    // then.
    const int error = errno;
    return error ? HRESULT_FROM_WIN32(win::ErrorFromErrno(error)) : fallback;
}

// The monotonic clock the driver stamps its buffers with, in 100 ns units.
REFERENCE_TIME MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before the multiplication, as the product passes 32 bits after 214
    // seconds. 5 s and 250 ns give 50,000,002.
    return static_cast<REFERENCE_TIME>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

// The number asked for; the driver may grant another, and OnThreadCreate goes by what was granted.
constexpr int kBuffers = 4;
// The longest that Take waits for a frame before it gives control back to its caller empty-handed.
constexpr int kWaitMs = 100;

// Builds the media type for one format, size and interval. The height is passed on positive, which
// for RGB24 means bottom-up; that is why Take turns the device's rows over.
CMediaType MakeType(const GUID& subtype, uint32_t fourcc, int width, int height, REFERENCE_TIME interval)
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
    header.biBitCount = rgb ? 24 : (subtype == MEDIASUBTYPE_MJPG ? 24 : 16);
    // A FOURCC subtype carries its code in the first 32 bits of the GUID. The device's own code is
    // not used because it can differ: V4L2 says YUYV where the media type says YUY2.
    header.biCompression = rgb ? BI_RGB : subtype.Data1;
    // MJPEG frames vary in size, so three bytes a pixel are reserved as an upper estimate: 640 x
    // 480 gives 921,600. DecideBufferSize takes its buffer size from this field.
    header.biSizeImage = static_cast<DWORD>(subtype == MEDIASUBTYPE_MJPG
                                                ? width * height * 3
                                                : PictureSize(subtype, width, height));
    (void)fourcc;
    if (subtype == MEDIASUBTYPE_MJPG) {
        type.SetVariableSize();
        // Each MJPEG frame is a complete picture that needs no other frame to decode.
        type.SetTemporalCompression(FALSE);
    } else {
        type.SetSampleSize(header.biSizeImage);
    }
    return type;
}

struct ProcAmpControl {
    long property;
    uint32_t id;
};
// Joins each property to its device control. GetRange, Set and Get all look here first, so a
// property without a row is refused with E_PROP_ID_UNSUPPORTED before the device is asked.
const ProcAmpControl kControls[] = {{VideoProcAmp_Brightness, V4L2_CID_BRIGHTNESS},
                                    {VideoProcAmp_Contrast, V4L2_CID_CONTRAST},
                                    {VideoProcAmp_Hue, V4L2_CID_HUE},
                                    {VideoProcAmp_Saturation, V4L2_CID_SATURATION}};

const ProcAmpControl* FindControl(long property)
{
    for (const ProcAmpControl& control : kControls)
        if (control.property == property)
            return &control;
    return nullptr;
}

class V4l2Filter;

// The output pin that streams from the device. The type in m_format decides what OnThreadCreate
// asks of the driver; Take then moves one frame per call, and StopStreaming gives everything back.
// The mapped buffers are valid only between those two ends, while m_fourcc and m_stride are set
// anew at each start.
class V4l2Stream final : public CaptureStream {
public:
    V4l2Stream(V4l2Filter* filter, HRESULT* result, std::vector<V4l2Capability> capabilities);

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_format.Format());
        // Find does not look at biSizeImage, so an accepted type may carry 0 there; the floor of 1
        // keeps the request above zero.
        return SetBuffers(allocator, request, 4, static_cast<long>(std::max<DWORD>(info->bmiHeader.biSizeImage, 1)));
    }

protected:
    int CapabilityCount() const override { return static_cast<int>(m_capabilities.size()); }
    int CapabilitySize() const override { return sizeof(VIDEO_STREAM_CONFIG_CAPS); }
    // The index must lie below CapabilityCount and caps must have room for CapabilitySize bytes;
    // neither is checked here. The type offered is the largest size at the shortest interval, and
    // caps describes the range around it.
    HRESULT Capability(int index, CMediaType& type, BYTE* caps) const override
    {
        const V4l2Capability& c = m_capabilities[static_cast<size_t>(index)];
        type = MakeType(c.subtype, c.fourcc, c.maxWidth, c.maxHeight, c.minInterval);
        VIDEO_STREAM_CONFIG_CAPS v{};
        v.guid = FORMAT_VideoInfo;
        v.InputSize = {c.maxWidth, c.maxHeight};
        v.MinCroppingSize = v.MinOutputSize = {c.minWidth, c.minHeight};
        v.MaxCroppingSize = v.MaxOutputSize = {c.maxWidth, c.maxHeight};
        v.CropGranularityX = v.OutputGranularityX = c.stepWidth;
        v.CropGranularityY = v.OutputGranularityY = c.stepHeight;
        v.CropAlignX = v.CropAlignY = 1;
        v.MinFrameInterval = c.minInterval;
        v.MaxFrameInterval = c.maxInterval;
        std::memcpy(caps, &v, sizeof(v));
        return S_OK;
    }
    bool Accepts(const CMediaType& type) const override { return Find(type) != nullptr; }
    REFERENCE_TIME Interval() const override
    {
        // An accepted type may leave the frame time at 0. Take adds this value to get a sample's
        // stop time, so it has to be positive; 333667 is about 29.97 frames a second.
        REFERENCE_TIME interval = reinterpret_cast<const VIDEOINFOHEADER*>(m_format.Format())->AvgTimePerFrame;
        return interval > 0 ? interval : 333667;
    }
    bool DevicePaced() const override { return true; }
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;
    // Sequence numbers from an earlier run must not be compared with those of this one, or the
    // frames passed over in between would count as dropped.
    void OnRunStart() override { m_lastSequence = -1; }
    HRESULT Take(IMediaSample* sample, int64_t index, REFERENCE_TIME taken) override;

private:
    // Gives the first capability that covers the type, as a pointer into m_capabilities, or null.
    // A size must lie on the device's grid: with a minimum of 160 and a step of 16, width 320
    // passes (160 % 16 is 0) and 330 fails (170 % 16 is 10), so the steps must never be zero. The
    // sign of the height is ignored, and an interval of 0 fits any rate.
    const V4l2Capability* Find(const CMediaType& type) const
    {
        if (*type.Type() != MEDIATYPE_Video || *type.FormatType() != FORMAT_VideoInfo ||
            type.FormatLength() < sizeof(VIDEOINFOHEADER))
            return nullptr;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
        int width = info->bmiHeader.biWidth;
        int height = std::abs(info->bmiHeader.biHeight);
        REFERENCE_TIME interval = info->AvgTimePerFrame;
        for (const V4l2Capability& c : m_capabilities)
            if (c.subtype == *type.Subtype() && width >= c.minWidth && width <= c.maxWidth &&
                (width - c.minWidth) % c.stepWidth == 0 && height >= c.minHeight && height <= c.maxHeight &&
                (height - c.minHeight) % c.stepHeight == 0 &&
                (interval == 0 || (interval >= c.minInterval && interval <= c.maxInterval)))
                return &c;
        return nullptr;
    }
    V4l2Filter* Owner() const;
    void StopStreaming();

    std::vector<V4l2Capability> m_capabilities;
    struct Mapped {
        void* address = nullptr;
        size_t length = 0;
    };
    // Holds just the buffers that were mapped, in driver index order, because Take uses the index
    // of a dequeued buffer as the position here.
    std::vector<Mapped> m_buffers;
    // Set only after VIDIOC_STREAMON has succeeded; Take refuses to work without it, and
    // StopStreaming sends VIDIOC_STREAMOFF only when it is set.
    bool m_streaming = false;
    // -1 means no frame yet in this run. The 64-bit type leaves room for that beside the full
    // range of the driver's 32-bit numbers.
    int64_t m_lastSequence = -1;
    // Kept because RGB24 and BGR24 devices share one subtype, and Take must know which byte order
    // arrives.
    uint32_t m_fourcc = 0;
    // Bytes from one device row to the next, as the driver answered, padding included.
    uint32_t m_stride = 0;
};

// Owns the descriptor that the pin streams through and answers the property calls with ioctls on
// it. No control value or standard is cached, so a Get reports what the device holds now, even if
// something else changed it.
class V4l2Filter final : public CaptureFilter,
                         public IAMVideoProcAmp,
                         public IAMAnalogVideoDecoder,
                         public ISpecifyPropertyPages {
public:
    V4l2Filter(std::string node, int fd)
        : CaptureFilter(NAME("V4L2 video capture"), CLSID_V4l2Capture), m_node(std::move(node)), m_fd(fd)
    {
        HRESULT hr = S_OK;
        // The pin's constructor already queries the device through Fd(), so m_fd has to be set in
        // the initialiser list, before this line.
        new V4l2Stream(this, &hr, QueryCapabilities(TheV4l2Io(), m_fd));
        v4l2_standard standard{};
        // Asks for standard 0. A device that refuses even that one is treated as having none,
        // which hides IAMAnalogVideoDecoder and the standard's property page.
        m_hasStandards = TheV4l2Io().Ioctl(m_fd, VIDIOC_ENUMSTD, &standard) == 0;
        // The crossbar companion of a device with several inputs or a tuner
        // joins this input by its medium.
        if (HasCrossbar(QueryInputs(TheV4l2Io(), m_fd)))
            AddConnector(new ConnectorPin(this, pStateLock(), &hr, u"Analog Video In", MEDIATYPE_AnalogVideo,
                                          V4l2Medium(m_node, 0)));
    }
    ~V4l2Filter() override
    {
        // Streaming must have ended by now, since StopStreaming still needs this descriptor for
        // its ioctls and reaches it through the filter.
        if (m_fd >= 0)
            TheV4l2Io().Close(m_fd);
    }
    int Fd() const { return m_fd; }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IAMVideoProcAmp)
            return GetInterface(static_cast<IAMVideoProcAmp*>(this), object);
        // Without standards the request falls through to the base class, so that a client does not
        // get an interface whose calls the device cannot answer.
        if (riid == IID_IAMAnalogVideoDecoder && m_hasStandards)
            return GetInterface(static_cast<IAMAnalogVideoDecoder*>(this), object);
        if (riid == IID_ISpecifyPropertyPages)
            return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
        return CaptureFilter::NonDelegatingQueryInterface(riid, object);
    }

    // ISpecifyPropertyPages: the picture, and the standard where it has one.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override
    {
        return m_hasStandards ? PagesOf(pages, {&CLSID_PicturePage, &CLSID_VideoStandardPage})
                              : PagesOf(pages, {&CLSID_PicturePage});
    }

    HRESULT STDMETHODCALLTYPE GetRange(long property, long* minimum, long* maximum, long* step, long* defaultValue,
                                       long* capsFlags) override
    {
        CheckPointer(minimum, E_POINTER);
        CheckPointer(maximum, E_POINTER);
        CheckPointer(step, E_POINTER);
        CheckPointer(defaultValue, E_POINTER);
        CheckPointer(capsFlags, E_POINTER);
        const ProcAmpControl* control = FindControl(property);
        v4l2_queryctrl query{};
        if (!control)
            return E_PROP_ID_UNSUPPORTED;
        query.id = control->id;
        // A control the driver lists but has disabled counts as unsupported, like one it does not
        // know. Below, a step under 1 is raised to 1.
        if (TheV4l2Io().Ioctl(m_fd, VIDIOC_QUERYCTRL, &query) != 0 || (query.flags & V4L2_CTRL_FLAG_DISABLED))
            return E_PROP_ID_UNSUPPORTED;
        *minimum = query.minimum;
        *maximum = query.maximum;
        *step = std::max(query.step, 1);
        *defaultValue = query.default_value;
        *capsFlags = VideoProcAmp_Flags_Manual;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Set(long property, long value, long) override
    {
        long minimum = 0, maximum = 0, step = 0, defaultValue = 0, flags = 0;
        // Success here also proves that the property is in kControls, so the FindControl below
        // cannot return null. Both ends of the range are allowed; the step is not checked and the
        // flags argument is ignored.
        HRESULT hr = GetRange(property, &minimum, &maximum, &step, &defaultValue, &flags);
        if (FAILED(hr))
            return hr;
        if (value < minimum || value > maximum)
            return E_INVALIDARG;
        v4l2_control control{FindControl(property)->id, static_cast<int32_t>(value)};
        return TheV4l2Io().Ioctl(m_fd, VIDIOC_S_CTRL, &control) == 0 ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE Get(long property, long* value, long* flags) override
    {
        CheckPointer(value, E_POINTER);
        CheckPointer(flags, E_POINTER);
        const ProcAmpControl* found = FindControl(property);
        if (!found)
            return E_PROP_ID_UNSUPPORTED;
        v4l2_control control{found->id, 0};
        if (TheV4l2Io().Ioctl(m_fd, VIDIOC_G_CTRL, &control) != 0)
            return E_PROP_ID_UNSUPPORTED;
        *value = control.value;
        *flags = VideoProcAmp_Flags_Manual;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(long* standards) override
    {
        CheckPointer(standards, E_POINTER);
        *standards = 0;
        // The driver numbers its standards from 0 and refuses the first index past the last, which
        // ends the loop. The bits of each are gathered into one mask.
        for (uint32_t index = 0;; ++index) {
            v4l2_standard standard{};
            standard.index = index;
            if (TheV4l2Io().Ioctl(m_fd, VIDIOC_ENUMSTD, &standard) != 0)
                break;
            *standards |= StandardBitsOf(standard.id);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TVFormat(long standard) override
    {
        // Bits with no V4L2 counterpart give 0, which is turned away before it reaches the device.
        v4l2_std_id id = V4l2StandardOf(standard);
        if (!id)
            return E_INVALIDARG;
        return TheV4l2Io().Ioctl(m_fd, VIDIOC_S_STD, &id) == 0 ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE get_TVFormat(long* standard) override
    {
        CheckPointer(standard, E_POINTER);
        v4l2_std_id id = 0;
        if (TheV4l2Io().Ioctl(m_fd, VIDIOC_G_STD, &id) != 0)
            return E_FAIL;
        *standard = StandardBitsOf(id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HorizontalLocked(long* locked) override
    {
        CheckPointer(locked, E_POINTER);
        *locked = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_VCRHorizontalLocking(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VCRHorizontalLocking(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NumberOfLines(long* lines) override
    {
        CheckPointer(lines, E_POINTER);
        long standard = 0;
        // When the standard cannot be read it stays 0, so lines is set to 625 although the call
        // returns the failure. PAL-M is tested apart because it has 525 lines but does not belong
        // to the NTSC mask.
        HRESULT hr = get_TVFormat(&standard);
        *lines = standard & AnalogVideo_NTSC_Mask || standard & AnalogVideo_PAL_M ? 525 : 625;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE put_OutputEnable(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_OutputEnable(long* enable) override
    {
        CheckPointer(enable, E_POINTER);
        *enable = 1;
        return S_OK;
    }

private:
    std::string m_node;
    int m_fd;
    bool m_hasStandards = false;
};

V4l2Stream::V4l2Stream(V4l2Filter* filter, HRESULT* result, std::vector<V4l2Capability> capabilities)
    : CaptureStream(filter, result, u"Capture", PIN_CATEGORY_CAPTURE), m_capabilities(std::move(capabilities))
{
    // The device's current format when it is one of ours, else the first capability's.
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    REFERENCE_TIME interval = 0;
    // V4L2 gives the time per frame as a fraction of a second: 1/30 becomes 10,000,000 / 30 =
    // 333,333 units. A failed call or a zero denominator leaves 0, which Find accepts at any rate
    // and Interval replaces with its default.
    if (TheV4l2Io().Ioctl(filter->Fd(), VIDIOC_G_PARM, &parameters) == 0 &&
        parameters.parm.capture.timeperframe.denominator)
        interval = 10000000LL * parameters.parm.capture.timeperframe.numerator /
                   parameters.parm.capture.timeperframe.denominator;
    if (TheV4l2Io().Ioctl(filter->Fd(), VIDIOC_G_FMT, &current) == 0) {
        GUID subtype = SubtypeOfFourcc(current.fmt.pix.pixelformat);
        CMediaType type = MakeType(subtype, current.fmt.pix.pixelformat, static_cast<int>(current.fmt.pix.width),
                                   static_cast<int>(current.fmt.pix.height), interval);
        if (Find(type)) {
            m_format = type;
            return;
        }
    }
    if (!m_capabilities.empty()) {
        const V4l2Capability& c = m_capabilities.front();
        m_format = MakeType(c.subtype, c.fourcc, c.maxWidth, c.maxHeight, c.minInterval);
    } else {
        // With no capabilities the pin still gets a well-formed type, but Find has nothing to
        // match: Accepts refuses whatever is proposed, and OnThreadCreate ends with
        // VFW_E_INVALIDMEDIATYPE.
        m_format = MakeType(MEDIASUBTYPE_YUY2, 0, 320, 240, 333667);
    }
}

// The cast holds because the constructor accepts only a V4l2Filter as the owner.
V4l2Filter* V4l2Stream::Owner() const { return static_cast<V4l2Filter*>(Filter()); }

// Starts the device in the order V4L2 needs: format, frame rate, buffers, stream. A failing step
// returns at once and leaves the earlier ones in force; StopStreaming can clear up such a
// half-made start, because buffers are recorded as they are mapped and m_streaming is set last.
HRESULT V4l2Stream::OnThreadCreate()
{
    V4l2Io& io = TheV4l2Io();
    const int fd = Owner()->Fd();
    // Looked up again for the device's own pixel format, which the media type does not carry.
    const V4l2Capability* capability = Find(m_format);
    if (!capability)
        return VFW_E_INVALIDMEDIATYPE;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_format.Format());
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(info->bmiHeader.biWidth);
    format.fmt.pix.height = static_cast<uint32_t>(std::abs(info->bmiHeader.biHeight));
    format.fmt.pix.pixelformat = capability->fourcc;
    // Leaves the choice of field order to the driver.
    format.fmt.pix.field = V4L2_FIELD_ANY;
    m_fourcc = capability->fourcc;
    if (io.Ioctl(fd, VIDIOC_S_FMT, &format) != 0)
        return DeviceError();
    // A driver may answer with another size or format than asked: the
    // pictures would not be those the connection says.
    if (format.fmt.pix.width != static_cast<uint32_t>(info->bmiHeader.biWidth) ||
        format.fmt.pix.height != static_cast<uint32_t>(std::abs(info->bmiHeader.biHeight)) ||
        format.fmt.pix.pixelformat != capability->fourcc)
        return VFW_E_INVALIDMEDIATYPE;
    m_stride = format.fmt.pix.bytesperline;
    if (info->AvgTimePerFrame > 0) {
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parameters.parm.capture.timeperframe.numerator = static_cast<uint32_t>(info->AvgTimePerFrame);
        parameters.parm.capture.timeperframe.denominator = 10000000;
        // Only a request, whose result is not checked, so a device that cannot set its rate still
        // streams. The fraction is simply the interval in 100 ns units: 333667 / 10,000,000 s.
        io.Ioctl(fd, VIDIOC_S_PARM, &parameters);
    }
    v4l2_requestbuffers request{};
    request.count = kBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (io.Ioctl(fd, VIDIOC_REQBUFS, &request) != 0)
        return DeviceError();
    if (request.count == 0)
        return E_FAIL;
    // Each buffer is looked up, mapped and queued before the stream starts, so that the driver has
    // somewhere to put the first frames.
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (io.Ioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0)
            return DeviceError();
        void* address = io.Map(fd, buffer.length, buffer.m.offset);
        // Relies on Map reporting a failure as null and not as mmap's MAP_FAILED. The fallback
        // covers a failure that left errno at zero.
        if (!address)
            return DeviceError(E_OUTOFMEMORY);
        m_buffers.push_back(Mapped{address, buffer.length});
        if (io.Ioctl(fd, VIDIOC_QBUF, &buffer) != 0)
            return DeviceError();
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io.Ioctl(fd, VIDIOC_STREAMON, &type) != 0)
        return DeviceError();
    m_streaming = true;
    return S_OK;
}

// Undoes OnThreadCreate backwards. The stream stops first so that the driver no longer fills the
// buffers; they are unmapped before the release, since a driver may refuse to free buffers that
// are still mapped. Called with nothing started, it only sends the release.
void V4l2Stream::StopStreaming()
{
    V4l2Io& io = TheV4l2Io();
    const int fd = Owner()->Fd();
    if (m_streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io.Ioctl(fd, VIDIOC_STREAMOFF, &type);
        m_streaming = false;
    }
    for (const Mapped& mapped : m_buffers)
        io.Unmap(mapped.address, mapped.length);
    m_buffers.clear();
    // A count of 0 frees the driver's buffers. While they exist a driver may refuse VIDIOC_S_FMT
    // as busy, which would make the next start fail.
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    io.Ioctl(fd, VIDIOC_REQBUFS, &release);
}

HRESULT V4l2Stream::OnThreadDestroy()
{
    StopStreaming();
    return S_OK;
}

// Moves one frame from the driver into the sample. S_OK means the sample is filled, S_FALSE that
// there is nothing to deliver this time (time-out, interrupted call or broken frame), and a
// failure code that the device failed or was not streaming. Once VIDIOC_DQBUF has succeeded, each
// path must reach the VIDIOC_QBUF at the end.
HRESULT V4l2Stream::Take(IMediaSample* sample, int64_t, REFERENCE_TIME taken)
{
    V4l2Io& io = TheV4l2Io();
    const int fd = Owner()->Fd();
    if (!m_streaming)
        return E_UNEXPECTED;
    const int ready = io.WaitReadable(fd, kWaitMs);
    // Only a time-out stops here. A negative answer goes on to VIDIOC_DQBUF, whose errno then
    // decides between another try and the end of the stream.
    if (ready == 0)
        return S_FALSE;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    errno = 0;
    if (io.Ioctl(fd, VIDIOC_DQBUF, &buffer) != 0) {
        if (errno == EAGAIN || errno == EINTR)
            return S_FALSE;
        // The device has gone or broken down: the stream ends with its error.
        return DeviceError();
    }
    // Numbers normally rise by one: 5 after 2 means 5 - 2 - 1 = 2 frames lost. A number that
    // falls, as when a driver's counter starts again, adds nothing.
    if (m_lastSequence >= 0 && buffer.sequence > m_lastSequence + 1)
        AddDropped(static_cast<long>(buffer.sequence - m_lastSequence - 1));
    m_lastSequence = buffer.sequence;
    // The driver's moment of the frame, on the graph's clock: as long before
    // now as the buffer's monotonic time stamp lies before the monotonic now.
    // Both clocks are read here, after the wait for the frame, so that the
    // time spent waiting is not taken off the frame's moment.
    taken = Filter()->Now();
    if ((buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC &&
        (buffer.timestamp.tv_sec || buffer.timestamp.tv_usec)) {
        const REFERENCE_TIME stamped =
            static_cast<REFERENCE_TIME>(buffer.timestamp.tv_sec) * 10000000 + buffer.timestamp.tv_usec * 10;
        const REFERENCE_TIME age = MonotonicNow() - stamped;
        // A stamp of 12.30 s read at 12.34 s has an age of 400,000 units, so the frame is dated 40
        // ms before Now(). An age below zero or of a second or more is not believed, and Now()
        // itself stands.
        if (age >= 0 && age < 10000000)
            taken -= age;
    }
    HRESULT hr = S_OK;
    BYTE* bits = nullptr;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_format.Format());
    const bool rgb = *m_format.Subtype() == MEDIASUBTYPE_RGB24;
    const int width = info->bmiHeader.biWidth;
    const int height = std::abs(info->bmiHeader.biHeight);
    const long rowBytes = rgb ? width * 3 : width * 2;
    // A stride shorter than one row, such as the 0 a driver may report for a compressed format, is
    // replaced by the tight row length.
    const long stride = m_stride >= static_cast<uint32_t>(rowBytes) ? static_cast<long>(m_stride) : rowBytes;
    const bool packed = *m_format.Subtype() != MEDIASUBTYPE_MJPG;
    // The index is tested first because a later part uses it on m_buffers. An uncompressed picture
    // must reach the end of its last row, whose padding may be missing; MJPEG has no fixed length,
    // so no minimum applies to it.
    if (buffer.index >= m_buffers.size() || FAILED(sample->GetPointer(&bits)) ||
        sample->GetSize() < static_cast<long>(buffer.bytesused) ||
        buffer.bytesused > m_buffers[buffer.index].length ||
        (packed && buffer.bytesused < static_cast<uint32_t>(stride * (height - 1) + rowBytes))) {
        hr = S_FALSE; // a short or broken frame is skipped
    } else {
        const BYTE* from = static_cast<const BYTE*>(m_buffers[buffer.index].address);
        if (rgb) {
            // V4L2 rows run top-down, a positive height bottom-up; RGB24
            // lies red first, the picture blue first.
            const bool swap = m_fourcc == V4L2_PIX_FMT_RGB24;
            // Must agree with the row length behind biSizeImage in PictureSize: 162 pixels take
            // 486 bytes and are padded to 488.
            const long outStride = (width * 3 + 3) & ~3;
            for (int y = 0; y < height; ++y) {
                const BYTE* in = from + static_cast<ptrdiff_t>(y) * stride;
                BYTE* out = bits + static_cast<ptrdiff_t>(height - 1 - y) * outStride;
                if (!swap) {
                    std::memcpy(out, in, static_cast<size_t>(width) * 3);
                    continue;
                }
                for (int x = 0; x < width; ++x) {
                    out[3 * x] = in[3 * x + 2];
                    out[3 * x + 1] = in[3 * x + 1];
                    out[3 * x + 2] = in[3 * x];
                }
            }
            sample->SetActualDataLength(outStride * height);
        } else if (packed && stride != rowBytes) {
            // Copies the pixels of each row and leaves the device's padding out, since the media
            // type describes tight rows.
            for (int y = 0; y < height; ++y)
                std::memcpy(bits + static_cast<ptrdiff_t>(y) * rowBytes, from + static_cast<ptrdiff_t>(y) * stride,
                            static_cast<size_t>(rowBytes));
            sample->SetActualDataLength(rowBytes * height);
        } else {
            std::memcpy(bits, from, buffer.bytesused);
            // For MJPEG this length is the only sign of where the picture ends within the larger
            // sample.
            sample->SetActualDataLength(static_cast<long>(buffer.bytesused));
        }
        REFERENCE_TIME stop = taken + Interval();
        sample->SetTime(&taken, &stop);
        // None of the formats refers to an earlier frame, so decoding can begin at any sample.
        sample->SetSyncPoint(TRUE);
    }
    // Handed back only after the copy, as the driver may write to the buffer again at once.
    // Skipped frames go back too, or the driver would soon have no buffer left to fill.
    io.Ioctl(fd, VIDIOC_QBUF, &buffer);
    return hr;
}

// The crossbar in front of a V4L2 device: its inputs (a tuner input fed
// by the tuner companion) to the one video decoder output; a route is
// VIDIOC_S_INPUT.
class V4l2Crossbar final : public CrossbarBase {
public:
    // The base class is built before m_inputs, so PinsOf is static and works from the arguments.
    // The output's medium is the one V4l2Filter gives its analog input pin, which is how the two
    // are matched.
    V4l2Crossbar(const std::string& node, int fd, const std::vector<V4l2Input>& inputs)
        : CrossbarBase(NAME("V4L2 crossbar"), CLSID_V4l2Crossbar, PinsOf(node, inputs),
                       {{u"0: Video Decoder Out", PhysConn_Video_VideoDecoder, -1, V4l2Medium(node, 0)}}),
          m_fd(fd), m_inputs(inputs)
    {
    }
    // This descriptor was opened for the crossbar alone, so closing it leaves the capture filter's
    // own untouched.
    ~V4l2Crossbar() override { TheV4l2Io().Close(m_fd); }

protected:
    HRESULT ApplyRoute(LONG, LONG input) override
    {
        if (input < 0)
            return S_OK; // the decoder has no way to see nothing: it keeps its input
        // Input pins are numbered by position in m_inputs, while the driver wants its own index,
        // so the number is translated. The position must lie below the number of inputs; that is
        // not checked here.
        int index = static_cast<int>(m_inputs[static_cast<size_t>(input)].index);
        errno = 0;
        return TheV4l2Io().Ioctl(m_fd, VIDIOC_S_INPUT, &index) == 0 ? S_OK : DeviceError();
    }
    LONG RoutedTo(LONG) override
    {
        // The way back from ApplyRoute: the driver's index is turned into a pin position. The
        // answer is -1 when the device does not tell, or names an input that is not in the list.
        int index = -1;
        if (TheV4l2Io().Ioctl(m_fd, VIDIOC_G_INPUT, &index) != 0)
            return -1;
        for (size_t i = 0; i < m_inputs.size(); ++i)
            if (static_cast<int>(m_inputs[i].index) == index)
                return static_cast<LONG>(i);
        return -1;
    }

private:
    static std::vector<CrossbarPinInfo> PinsOf(const std::string& node, const std::vector<V4l2Input>& inputs)
    {
        std::vector<CrossbarPinInfo> pins;
        // Pins are made in the order of the inputs, which ApplyRoute and RoutedTo depend on. Only
        // a tuner input gets a medium, the same one V4l2Tuner puts on its output pin; the others
        // get an empty one.
        for (size_t i = 0; i < inputs.size(); ++i) {
            const LONG type = PhysicalTypeOf(inputs[i]);
            std::string name = std::to_string(i) + ": " + inputs[i].name;
            pins.push_back(CrossbarPinInfo{com::Utf8ToWide(name), type, -1,
                                           type == PhysConn_Video_Tuner ? V4l2Medium(node, 1) : REGPINMEDIUM{}});
        }
        return pins;
    }

    int m_fd;
    std::vector<V4l2Input> m_inputs;
};

// The TV tuner of a V4L2 device with a tuner input: a channel is tuned
// with VIDIOC_S_FREQUENCY at the carrier the channel plan gives.
class V4l2Tuner final : public TunerBase {
public:
    V4l2Tuner(const std::string& node, int fd, uint32_t tuner)
        : TunerBase(NAME("V4L2 TV tuner"), CLSID_V4l2Tuner, 4, 1, TunerInputCable), m_fd(fd), m_tuner(tuner)
    {
        HRESULT hr = S_OK;
        AddConnector(new ConnectorOutputPin(this, pStateLock(), &hr, u"Analog Video", MEDIATYPE_AnalogVideo,
                                            V4l2Medium(node, 1)));
    }
    ~V4l2Tuner() override { TheV4l2Io().Close(m_fd); }

protected:
    HRESULT Tune(long, long frequency) override
    {
        v4l2_tuner tuner{};
        tuner.index = m_tuner;
        errno = 0;
        if (TheV4l2Io().Ioctl(m_fd, VIDIOC_G_TUNER, &tuner) != 0)
            return DeviceError();
        // In units of 62.5 kHz, or of 62.5 Hz for a tuner that says so.
        const bool low = (tuner.capability & V4L2_TUNER_CAP_LOW) != 0;
        v4l2_frequency wanted{};
        wanted.tuner = m_tuner;
        wanted.type = V4L2_TUNER_ANALOG_TV;
        // The frequency comes in Hz. 55,250,000 Hz * 2 / 125000 gives 884 steps of 62.5 kHz, and *
        // 2 / 125 gives 884,000 steps of 62.5 Hz. Doubling in 64 bits avoids overflow of a 32-bit
        // value above about 1073 MHz, and multiplying before dividing keeps the half in 62.5.
        wanted.frequency = static_cast<uint32_t>(low ? static_cast<int64_t>(frequency) * 2 / 125
                                                     : static_cast<int64_t>(frequency) * 2 / 125000);
        // Cleared so that a failure which sets no errno is reported as the fallback and not as
        // some older error.
        errno = 0;
        return TheV4l2Io().Ioctl(m_fd, VIDIOC_S_FREQUENCY, &wanted) == 0 ? S_OK : DeviceError();
    }
    long Standards() override
    {
        long standards = 0;
        // Ends at the first index the driver refuses, and after 64 in any case.
        for (uint32_t index = 0; index < 64; ++index) {
            v4l2_standard standard{};
            standard.index = index;
            if (TheV4l2Io().Ioctl(m_fd, VIDIOC_ENUMSTD, &standard) != 0)
                break;
            standards |= StandardBitsOf(standard.id);
        }
        return standards;
    }
    long Standard() override
    {
        v4l2_std_id id = 0;
        // 0, no standard at all, stands for a device that cannot tell its current one.
        return TheV4l2Io().Ioctl(m_fd, VIDIOC_G_STD, &id) == 0 ? StandardBitsOf(id) : 0;
    }
    long Signal() override
    {
        v4l2_tuner tuner{};
        tuner.index = m_tuner;
        // A failed query is reported as strength unknown, which is different from no signal. V4L2
        // gives a graded strength, but only whether it is above zero is passed on.
        if (TheV4l2Io().Ioctl(m_fd, VIDIOC_G_TUNER, &tuner) != 0)
            return AMTUNER_HASNOSIGNALSTRENGTH;
        return tuner.signal > 0 ? AMTUNER_SIGNALPRESENT : AMTUNER_NOSIGNAL;
    }

private:
    int m_fd;
    uint32_t m_tuner;
};

} // namespace

HRESULT CreateV4l2Capture(const std::string& node, REFIID riid, void** object)
{
    int fd = TheV4l2Io().Open(node);
    if (fd < 0)
        return VFW_E_DEVICE_GONE;
    // From here the filter owns the descriptor and closes it in its destructor. The companions
    // open the node for themselves, so no descriptor is shared between the objects.
    return CreateSystemObject<V4l2Filter>(riid, object, node, fd);
}

HRESULT CreateV4l2Crossbar(const std::string& node, REFIID riid, void** object)
{
    const int fd = TheV4l2Io().Open(node);
    if (fd < 0)
        return VFW_E_DEVICE_GONE;
    const std::vector<V4l2Input> inputs = QueryInputs(TheV4l2Io(), fd);
    if (!HasCrossbar(inputs)) {
        // No object has taken over the descriptor yet, so it has to be closed here.
        TheV4l2Io().Close(fd);
        return VFW_E_DEVICE_GONE;
    }
    return CreateSystemObject<V4l2Crossbar>(riid, object, node, fd, inputs);
}

HRESULT CreateV4l2Tuner(const std::string& node, REFIID riid, void** object)
{
    const int fd = TheV4l2Io().Open(node);
    if (fd < 0)
        return VFW_E_DEVICE_GONE;
    // The first tuner input decides. Its tuner number is passed on, not its input index, because
    // VIDIOC_G_TUNER and VIDIOC_S_FREQUENCY address the tuner itself.
    for (const V4l2Input& input : QueryInputs(TheV4l2Io(), fd))
        if (input.type == V4L2_INPUT_TYPE_TUNER)
            return CreateSystemObject<V4l2Tuner>(riid, object, node, fd, input.tuner);
    // Reached only without a tuner input, when the descriptor still belongs to this function.
    TheV4l2Io().Close(fd);
    return VFW_E_DEVICE_GONE;
}

} // namespace dshow::capture
