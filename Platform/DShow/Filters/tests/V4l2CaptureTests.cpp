// The V4L2 capture device against a fake device: listing, capabilities,
// controls, standards, inputs and tuner as crossbar and tuner companions,
// mmap streaming with lost frames and the driver's time stamps, and
// devices that refuse or die.

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <time.h>

#include <chrono>
#include <thread>

#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/DShow/Filters/Capture/V4l2.h"
#include "Platform/DShow/Filters/Renderers/RendererBase.h"
#include "Platform/Win/Kernel/Time.h"

namespace {

using namespace dshow;
using namespace dshow::capture;

// Puts a fake camera in place of the V4L2 system calls, drives the capture filter through its
// ordinary DirectShow interfaces, and checks both what the caller sees and what the ioctls left in
// the fake. A test first sets the fake's switches, then binds the device, and the streaming tests
// connect it to a sink that notes sample times. The fake's public fields are the shared state: the
// filter changes them through Ioctl, and the streaming test reads the frame stamps only after the
// graph has stopped.
constexpr int kFd = 42;

// The monotonic clock in units of 100 ns: 2 s and 5,000,000 ns give 20,000,000 + 50,000 =
// 20,050,000. It is the clock that the fake's buffers claim in their flags.
REFERENCE_TIME MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<REFERENCE_TIME>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

// A webcam with YUYV (stepwise sizes) and MJPEG (two sizes) at 30 and 15
// frames a second, four controls and two standards; every fifth frame the
// driver loses one. With `inputs` it is a TV card: a tuner, a composite
// and an S-video input. It may refuse every format or die mid-stream.
class FakeCamera final : public V4l2Io {
public:
    // Queries and reads of an id outside this map fail, which makes a control unsupported. A write
    // is stored with no range check, so a refusal of a value must come from the filter, not from
    // here.
    std::map<uint32_t, int32_t> controls{{V4L2_CID_BRIGHTNESS, 128}, {V4L2_CID_CONTRAST, 64}};
    v4l2_std_id standard = V4L2_STD_NTSC_M;
    // The last format accepted by VIDIOC_S_FMT, all zero until then; the size of each frame handed
    // out is worked out from it.
    v4l2_pix_format setFormat{};
    bool streaming = false;
    bool inputs = false;
    bool lowTuner = false;
    bool refuseFormats = false;
    bool oddSizes = false; // a size step of 0 and no frame intervals
    // Compared with the sequence number, which also counts lost frames: 4 lets four frames
    // through, but 6 only five, as number 5 is skipped. A negative value keeps the device alive.
    int dieAfter = -1; // frames, then the device is gone
    int input = 0;
    uint32_t frequency = 0;
    std::vector<REFERENCE_TIME> stamps; // the buffer times handed out, 100 ns

    std::vector<std::string> Nodes() override { return {"/dev/video7", "/dev/video8"}; }
    // The second node gets a descriptor of its own, by which Ioctl tells the two devices apart.
    int Open(const std::string& node) override { return node == "/dev/video7" ? kFd : (node == "/dev/video8" ? 43 : -1); }
    void Close(int) override {}
    void* Map(int, size_t length, int64_t offset) override
    {
        // Four buffers of 614400 bytes, each enough for a YUYV frame of 640 x 480 at two bytes a
        // pixel. Later calls ask for the same size, so the storage stays put and pointers already
        // handed out remain good.
        m_memory.resize(4 * 614400);
        // The last buffer starts at 1843200 and ends exactly at the 2457600 bytes held, so the
        // comparison has to allow equality.
        return offset + length <= m_memory.size() ? m_memory.data() + offset : nullptr;
    }
    // The memory belongs to the fake and is shared by all four buffers, so there is nothing to
    // give back for one of them.
    void Unmap(void*, size_t) override {}
    int WaitReadable(int, int) override
    {
        // This paces the stream to at most about 50 frames a second, whatever timeout was passed.
        // The sleep comes before the lock, so other ioctls are not held up by a waiting stream.
        Sleep(20);
        std::lock_guard<std::mutex> guard(m_lock);
        // With no buffer queued there is nothing to fill, so the wait ends as a timeout, 0.
        return m_queued.empty() ? 0 : 1;
    }
    int Ioctl(int fd, unsigned long request, void* argument) override
    {
        // Streaming and control calls may come from different threads, so one lock covers the
        // whole request, including the public fields it changes.
        std::lock_guard<std::mutex> guard(m_lock);
        if (fd == 43) { // a node that is no capture device
            if (request == VIDIOC_QUERYCAP) {
                auto* caps = static_cast<v4l2_capability*>(argument);
                *caps = v4l2_capability{};
                // The node opens and answers but offers video output only, so the listing has to
                // look at the capabilities to leave it out.
                caps->capabilities = V4L2_CAP_VIDEO_OUTPUT;
                return 0;
            }
            return Fail(EINVAL);
        }
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* caps = static_cast<v4l2_capability*>(argument);
            *caps = v4l2_capability{};
            std::strcpy(reinterpret_cast<char*>(caps->card), "Fake Cam");
            caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* format = static_cast<v4l2_fmtdesc*>(argument);
            const uint32_t formats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_MJPEG};
            // V4L2 lists are read by counting the index up until the driver answers EINVAL; the
            // other enumerations here end in the same way.
            if (format->index >= 3)
                return Fail(EINVAL);
            format->pixelformat = formats[format->index];
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* size = static_cast<v4l2_frmsizeenum*>(argument);
            // A stepwise range is a single entry that covers all its sizes, so only index 0
            // answers; the discrete sizes of MJPEG take one index each.
            if (size->pixel_format == V4L2_PIX_FMT_YUYV && size->index == 0) {
                size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                // The order is smallest, largest and step, first for the width and then for the
                // height.
                size->stepwise = oddSizes ? v4l2_frmsize_stepwise{160, 640, 0, 120, 480, 0}
                                          : v4l2_frmsize_stepwise{160, 640, 16, 120, 480, 8};
                return 0;
            }
            if (size->pixel_format == V4L2_PIX_FMT_MJPEG && size->index < 2) {
                size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size->discrete = size->index == 0 ? v4l2_frmsize_discrete{640, 480} : v4l2_frmsize_discrete{1280, 720};
                return 0;
            }
            return Fail(EINVAL);
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* interval = static_cast<v4l2_frmivalenum*>(argument);
            if (oddSizes || interval->index >= 2)
                return Fail(EINVAL);
            interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            // An interval is a fraction of a second for one frame, so 1/30 and 1/15 stand for 30
            // and 15 frames a second.
            interval->discrete = {1, interval->index == 0 ? 30u : 15u};
            return 0;
        }
        case VIDIOC_G_FMT: {
            auto* format = static_cast<v4l2_format*>(argument);
            format->fmt.pix = v4l2_pix_format{};
            // The answer is fixed and does not follow VIDIOC_S_FMT, so the filter finds 320 x 240
            // YUYV as the current format however often it is bound.
            format->fmt.pix.width = 320;
            format->fmt.pix.height = 240;
            format->fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
            return 0;
        }
        case VIDIOC_S_FMT:
            // A refusal leaves setFormat as it was.
            if (refuseFormats)
                return Fail(EINVAL);
            setFormat = static_cast<v4l2_format*>(argument)->fmt.pix;
            return 0;
        case VIDIOC_ENUMINPUT: {
            auto* info = static_cast<v4l2_input*>(argument);
            const char* names[] = {"Television", "Composite1", "S-Video"};
            // Without the TV card switch even index 0 fails, so the device has no inputs at all.
            if (!inputs || info->index >= 3)
                return Fail(EINVAL);
            std::strcpy(reinterpret_cast<char*>(info->name), names[info->index]);
            // Composite and S-video share one type, so beyond their index only the names tell them
            // apart.
            info->type = info->index == 0 ? V4L2_INPUT_TYPE_TUNER : V4L2_INPUT_TYPE_CAMERA;
            info->tuner = 0;
            return 0;
        }
        case VIDIOC_G_INPUT:
            *static_cast<int*>(argument) = input;
            return 0;
        case VIDIOC_S_INPUT:
            input = *static_cast<int*>(argument);
            return 0;
        case VIDIOC_G_TUNER: {
            auto* tuner = static_cast<v4l2_tuner*>(argument);
            if (!inputs || tuner->index != 0)
                return Fail(EINVAL);
            // The flag sets the unit of every tuner frequency: 62.5 Hz with it, 62.5 kHz without.
            tuner->capability = lowTuner ? V4L2_TUNER_CAP_LOW : 0;
            tuner->signal = 0xFFFF;
            return 0;
        }
        case VIDIOC_S_FREQUENCY:
            frequency = static_cast<v4l2_frequency*>(argument)->frequency;
            return 0;
        case VIDIOC_G_PARM: {
            auto* parameters = static_cast<v4l2_streamparm*>(argument);
            parameters->parm.capture.timeperframe = {1, 30};
            return 0;
        }
        case VIDIOC_S_PARM:
            return 0;
        case VIDIOC_QUERYCTRL: {
            auto* query = static_cast<v4l2_queryctrl*>(argument);
            if (!controls.count(query->id))
                return Fail(EINVAL);
            query->minimum = 0;
            query->maximum = 255;
            query->step = 1;
            query->default_value = 128;
            return 0;
        }
        case VIDIOC_G_CTRL: {
            auto* control = static_cast<v4l2_control*>(argument);
            if (!controls.count(control->id))
                return Fail(EINVAL);
            control->value = controls[control->id];
            return 0;
        }
        case VIDIOC_S_CTRL: {
            auto* control = static_cast<v4l2_control*>(argument);
            controls[control->id] = control->value;
            return 0;
        }
        case VIDIOC_ENUMSTD: {
            auto* standardInfo = static_cast<v4l2_standard*>(argument);
            if (standardInfo->index >= 2)
                return Fail(EINVAL);
            standardInfo->id = standardInfo->index == 0 ? V4L2_STD_NTSC_M : V4L2_STD_PAL_B;
            return 0;
        }
        case VIDIOC_G_STD:
            *static_cast<v4l2_std_id*>(argument) = standard;
            return 0;
        case VIDIOC_S_STD:
            standard = *static_cast<v4l2_std_id*>(argument);
            return 0;
        case VIDIOC_REQBUFS:
            // A driver may grant another number than was asked for: any request but zero gets four
            // buffers, and zero gives them up.
            static_cast<v4l2_requestbuffers*>(argument)->count =
                static_cast<v4l2_requestbuffers*>(argument)->count ? 4 : 0;
            return 0;
        case VIDIOC_QUERYBUF: {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            buffer->length = 614400;
            // Buffers lie end to end, so number 2 starts at 1228800; the caller passes this offset
            // back to Map, which has to use the same layout.
            buffer->m.offset = buffer->index * 614400;
            return 0;
        }
        case VIDIOC_QBUF:
            // Only the index is kept. Buffers are filled in the order in which they were queued.
            m_queued.push_back(static_cast<v4l2_buffer*>(argument)->index);
            return 0;
        case VIDIOC_DQBUF: {
            // Looked at before the queue, so that a dead device says ENODEV even when no buffer is
            // waiting.
            if (dieAfter >= 0 && m_sequence >= static_cast<uint32_t>(dieAfter))
                return Fail(ENODEV);
            if (m_queued.empty())
                return Fail(EAGAIN);
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            buffer->index = m_queued.front();
            m_queued.pop_front();
            // Numbers run 1, 2, 3, 4, 6, 7, 8, 9, 11: after a number that leaves 4 when divided by
            // 5, one is skipped. That gap is the only sign of a lost frame.
            m_sequence += m_sequence % 5 == 4 ? 2 : 1;
            buffer->sequence = m_sequence;
            // Two bytes a pixel, so the usual 320 x 240 frame fills 153600 bytes.
            buffer->bytesused = setFormat.width * setFormat.height * 2;
            // Taken 3 ms before the driver hands it out.
            const REFERENCE_TIME stamp = MonotonicNow() - 30000;
            // Kept for the test, which compares the samples' times with these moments.
            stamps.push_back(stamp);
            buffer->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
            buffer->timestamp.tv_sec = stamp / 10000000;
            // The stamp is split into seconds and microseconds, which drops its last digit:
            // 123456789 becomes 12 s and 345678 us. The loss is below one microsecond.
            buffer->timestamp.tv_usec = (stamp % 10000000) / 10;
            return 0;
        }
        case VIDIOC_STREAMON:
            streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            streaming = false;
            // Stopping a V4L2 stream takes all queued buffers from the driver, so they must be
            // queued again before the next start. The sequence number runs on.
            m_queued.clear();
            return 0;
        default:
            return Fail(EINVAL);
        }
    }

private:
    // Fails in the manner of a system call, with the reason in errno and -1 as the result, so a
    // case can return it directly.
    static int Fail(int error)
    {
        errno = error;
        return -1;
    }
    std::mutex m_lock;
    std::vector<BYTE> m_memory;
    std::deque<uint32_t> m_queued;
    uint32_t m_sequence = 0;
};

// Takes samples of any type and notes the start time of each. Render adds to the list on the
// streaming thread, so Count and Times read it under the same lock, and Times hands out a copy
// that later samples cannot change.
class CountingSink final : public RendererBase {
public:
    CountingSink() : RendererBase(NAME("Counting sink"), GUID_NULL, u"In") {}
    long Count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<long>(m_times.size());
    }
    std::vector<REFERENCE_TIME> Times()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_times;
    }

protected:
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    bool Scheduled() override { return false; }
    HRESULT Render(IMediaSample* sample) override
    {
        REFERENCE_TIME start = 0, stop = 0;
        sample->GetTime(&start, &stop);
        std::lock_guard<std::mutex> guard(m_lock);
        m_times.push_back(start);
        return S_OK;
    }

private:
    std::mutex m_lock;
    std::vector<REFERENCE_TIME> m_times;
};

// Installs the fake and turns the capture code to real devices around each test. Every test gets a
// new FakeCamera, so switches, controls and sequence numbers do not carry over.
class V4l2Capture : public testing::Test {
protected:
    void SetUp() override
    {
        SetV4l2Io(&m_camera);
        setenv("KESTRELON_CAPTURE_DEVICES", "real", 1);
    }
    void TearDown() override
    {
        // The variable is set to the simulated devices, not removed, and stays so for whatever
        // runs next in this process.
        setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
        // The fake is a member of the fixture and dies with it, so the pointer to it is taken back
        // first.
        SetV4l2Io(nullptr);
    }
    // Binds the one capture device through the system device enumerator, as an application would.
    // When none is listed the result is empty, so callers assert it before use.
    com::ComPtr<IBaseFilter> Bind()
    {
        com::ComPtr<ICreateDevEnum> devices;
        EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   devices.ReceiveVoid()),
                  S_OK);
        com::ComPtr<IEnumMoniker> monikers;
        EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Receive(), 0), S_OK);
        com::ComPtr<IBaseFilter> filter;
        IMoniker* moniker = nullptr;
        // For an empty category the enumerator is a null pointer with S_FALSE, hence the look at
        // the pointer before its first use.
        if (monikers && monikers->Next(1, &moniker, nullptr) == S_OK) {
            EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
            EXPECT_NE(monikers->Next(1, &moniker, nullptr), S_OK) << "the output node is no capture device";
            moniker->Release();
        }
        return filter;
    }
    // The stream configuration is an interface of the output pin, not of the filter, so the pin is
    // found by its identifier first.
    com::ComPtr<IAMStreamConfig> Config(IBaseFilter* filter)
    {
        com::ComPtr<IPin> pin;
        filter->FindPin(u"1", pin.Receive());
        com::ComPtr<IAMStreamConfig> config;
        config.QueryFrom(pin.Get(), IID_IAMStreamConfig);
        return config;
    }

    FakeCamera m_camera;
};

TEST_F(V4l2Capture, TheFormatsSizesAndIntervalsBecomeTheCapabilities)
{
    com::ComPtr<IBaseFilter> filter = Bind();
    ASSERT_TRUE(filter);
    com::ComPtr<IAMStreamConfig> config = Config(filter.Get());
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 3) << "NV12 has no DirectShow subtype here; each listed MJPEG size is one capability";
    VIDEO_STREAM_CONFIG_CAPS caps{};
    AM_MEDIA_TYPE* type = nullptr;
    // GetStreamCaps allocates the media type anew on each call, so every successful call here is
    // paired with DeleteMediaType.
    ASSERT_EQ(config->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(caps.MinOutputSize.cx, 160);
    EXPECT_EQ(caps.MaxOutputSize.cy, 480);
    EXPECT_EQ(caps.OutputGranularityX, 16);
    EXPECT_EQ(caps.OutputGranularityY, 8);
    // Intervals are in units of 100 ns, cut to whole ones: 10,000,000 / 30 = 333333 and 10,000,000
    // / 15 = 666666.
    EXPECT_EQ(caps.MinFrameInterval, 333333);
    EXPECT_EQ(caps.MaxFrameInterval, 666666);
    DeleteMediaType(type);
    ASSERT_EQ(config->GetStreamCaps(1, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_MJPG);
    EXPECT_EQ(caps.MinOutputSize.cx, 640);
    EXPECT_EQ(caps.MaxOutputSize.cx, 640);
    DeleteMediaType(type);
    ASSERT_EQ(config->GetStreamCaps(2, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(caps.MaxOutputSize.cx, 1280);
    DeleteMediaType(type);

    ASSERT_EQ(config->GetFormat(&type), S_OK);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, 320) << "the device's current format";
    EXPECT_EQ(info->AvgTimePerFrame, 333333);
    // One media type is changed in place for the three attempts. 800 lies above the largest width,
    // 640.
    info->bmiHeader.biWidth = 800;
    EXPECT_TRUE(FAILED(config->SetFormat(type)));
    // Widths go 160, 176 and so on; 168 is inside the range but half a step off.
    info->bmiHeader.biWidth = 168;
    EXPECT_TRUE(FAILED(config->SetFormat(type))) << "off the 16-pixel steps";
    // Both sides sit on a step: 640 = 160 + 30 x 16 and 480 = 120 + 45 x 8.
    info->bmiHeader.biWidth = 640;
    info->bmiHeader.biHeight = 480;
    EXPECT_EQ(config->SetFormat(type), S_OK);
    DeleteMediaType(type);

    // Between the two listed MJPEG sizes lies none the device has.
    ASSERT_EQ(config->GetStreamCaps(2, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    auto* mjpeg = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    mjpeg->bmiHeader.biWidth = 800;
    mjpeg->bmiHeader.biHeight = 600;
    EXPECT_TRUE(FAILED(config->SetFormat(type)));
    mjpeg->bmiHeader.biWidth = 1280;
    mjpeg->bmiHeader.biHeight = 720;
    EXPECT_EQ(config->SetFormat(type), S_OK);
    DeleteMediaType(type);
}

TEST_F(V4l2Capture, ASizeStepOfNothingAndNoIntervalsStillGiveCapabilities)
{
    // Set before Bind, so that the filter meets only the odd answers when it asks for sizes and
    // intervals.
    m_camera.oddSizes = true;
    com::ComPtr<IBaseFilter> filter = Bind();
    ASSERT_TRUE(filter);
    com::ComPtr<IAMStreamConfig> config = Config(filter.Get());
    ASSERT_TRUE(config);
    VIDEO_STREAM_CONFIG_CAPS caps{};
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    DeleteMediaType(type);
    EXPECT_EQ(caps.OutputGranularityX, 1) << "a step of 0 counts as one";
    EXPECT_EQ(caps.OutputGranularityY, 1);
    // 29.97 frames a second is 30000/1001, so one frame lasts 10,000,000 x 1001 / 30000 =
    // 333666.7, rounded up to 333667.
    EXPECT_EQ(caps.MinFrameInterval, 333667) << "without intervals: the usual 29.97";
    EXPECT_EQ(caps.MaxFrameInterval, 333667);
}

TEST_F(V4l2Capture, ControlsAndStandardsGoThroughTheIoctls)
{
    com::ComPtr<IBaseFilter> filter = Bind();
    ASSERT_TRUE(filter);
    com::ComPtr<IAMVideoProcAmp> procAmp;
    ASSERT_EQ(procAmp.QueryFrom(filter.Get(), IID_IAMVideoProcAmp), S_OK);
    long minimum = 0, maximum = 0, step = 0, defaultValue = 0, flags = 0;
    ASSERT_EQ(procAmp->GetRange(VideoProcAmp_Brightness, &minimum, &maximum, &step, &defaultValue, &flags), S_OK);
    EXPECT_EQ(maximum, 255);
    EXPECT_EQ(procAmp->Set(VideoProcAmp_Brightness, 200, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(m_camera.controls[V4L2_CID_BRIGHTNESS], 200);
    // The fake reports a range of 0 to 255 but would store 300, so this error shows that the
    // filter checks the range itself.
    EXPECT_EQ(procAmp->Set(VideoProcAmp_Brightness, 300, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    long value = 0;
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Contrast, &value, &flags), S_OK);
    EXPECT_EQ(value, 64);
    // Hue is not among the fake's controls, so its query fails and the property counts as
    // unsupported.
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Hue, &value, &flags), E_PROP_ID_UNSUPPORTED);

    com::ComPtr<IAMAnalogVideoDecoder> decoder;
    ASSERT_EQ(decoder.QueryFrom(filter.Get(), IID_IAMAnalogVideoDecoder), S_OK);
    long standards = 0;
    ASSERT_EQ(decoder->get_AvailableTVFormats(&standards), S_OK);
    // Each standard that the driver lists adds its own bit to the mask.
    EXPECT_EQ(standards, AnalogVideo_NTSC_M | AnalogVideo_PAL_B);
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B), S_OK);
    EXPECT_EQ(m_camera.standard, static_cast<v4l2_std_id>(V4L2_STD_PAL_B));
    long lines = 0;
    decoder->get_NumberOfLines(&lines);
    // The line count follows the standard just set: 625 for PAL B, where NTSC M has 525.
    EXPECT_EQ(lines, 625);
}

TEST_F(V4l2Capture, StreamingCountsTheFramesTheDriverLost)
{
    com::ComPtr<IBaseFilter> filter = Bind();
    ASSERT_TRUE(filter);
    com::ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReceiveVoid()),
              S_OK);
    auto* sink = new CountingSink;
    com::ComPtr<IBaseFilter> held;
    // A new filter starts without a reference; this query takes the first one, and `held` owns the
    // sink from here on. The raw pointer is good only as long as that reference lives.
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, held.ReceiveVoid());
    ASSERT_EQ(graph->AddFilter(filter.Get(), u"VidCap"), S_OK);
    ASSERT_EQ(graph->AddFilter(held.Get(), u"Sink"), S_OK);
    com::ComPtr<IPin> output, input;
    filter->FindPin(u"1", output.Receive());
    held->FindPin(u"In", input.Receive());
    ASSERT_TRUE(output && input);
    // A direct connection puts no converter in between, so the sink receives the device's own
    // format and sample times.
    ASSERT_EQ(graph->ConnectDirect(output.Get(), input.Get(), nullptr), S_OK);
    com::ComPtr<IMediaControl> control;
    ASSERT_EQ(control.QueryFrom(graph.Get(), IID_IMediaControl), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // At 20 ms or more a frame this leaves room for about 30 frames, well above the five that are
    // asked for even on a slow machine.
    Sleep(600);
    // Streaming has to be over before the fake's fields are read below, as the stamps are taken by
    // reference and without its lock.
    control->Stop();
    EXPECT_EQ(m_camera.setFormat.pixelformat, static_cast<uint32_t>(V4L2_PIX_FMT_YUYV));
    EXPECT_EQ(m_camera.setFormat.width, 320u);
    EXPECT_FALSE(m_camera.streaming);
    com::ComPtr<IAMDroppedFrames> counter;
    ASSERT_EQ(counter.QueryFrom(output.Get(), IID_IAMDroppedFrames), S_OK);
    long dropped = 0, delivered = 0;
    counter->GetNumDropped(&dropped);
    counter->GetNumNotDropped(&delivered);
    EXPECT_GE(delivered, 5);
    EXPECT_GE(sink->Count(), 5);
    // The fifth frame carries number 6 after 4, so five delivered frames are enough to show one
    // loss.
    EXPECT_GE(dropped, 1) << "every fifth frame the driver skipped a sequence number";
    // The samples carry the driver's moments: each as far from the first as
    // the stamp of its frame is from the first sample's. Frames the source
    // dropped as late under load have no sample, so the samples are matched
    // to the stamps in order, skipping stamps.
    const std::vector<REFERENCE_TIME> times = sink->Times();
    const std::vector<REFERENCE_TIME>& stamps = m_camera.stamps;
    ASSERT_LE(times.size(), stamps.size());
    // The matching below measures from times[0], so an empty list has to end the test here.
    ASSERT_FALSE(times.empty());
    // Tries to lay the samples over the stamps, with stamp `first` as the frame of the first
    // sample. With stamps at 0, 20, 40 and 60 ms and samples at 0 and 40 ms, the stamp at 20 is
    // passed over and the one at 40 matches.
    auto matchesFrom = [&](size_t first) {
        size_t k = first;
        for (size_t i = 1; i < times.size(); ++i) {
            const REFERENCE_TIME apart = times[i] - times[0];
            // Stamps more than 1 ms (10000 units) short of the sample's distance belong to frames
            // without a sample. The index moves on before each look, so no stamp serves two
            // samples.
            while (++k < stamps.size() && stamps[k] - stamps[first] < apart - 10000) {
            }
            // Fails when the stamps run out, or when the first one not passed over lies more than
            // 1 ms beyond the sample.
            if (k >= stamps.size() || std::llabs(stamps[k] - stamps[first] - apart) > 10000)
                return false;
        }
        return true;
    };
    bool matched = false;
    // The first frames may themselves have been dropped, so each stamp is tried as the start.
    for (size_t first = 0; first < stamps.size() && !matched; ++first)
        matched = matchesFrom(first);
    EXPECT_TRUE(matched) << "the samples' times follow the driver's stamps: samples "
                         << ::testing::PrintToString(times) << ", stamps " << ::testing::PrintToString(stamps);
}

TEST_F(V4l2Capture, InputsAndTheTunerBecomeCompanionsInFrontOfTheDevice)
{
    m_camera.inputs = true;
    // `units` is the number that must reach VIDIOC_S_FREQUENCY for the same channel: 175.25 MHz is
    // 2804 steps of 62.5 kHz or 2804000 steps of 62.5 Hz.
    struct Case {
        bool low;
        uint32_t units;
    };
    // Channel 7 of the cable plan: 175.25 MHz, in 62.5 kHz or 62.5 Hz units.
    for (const Case& c : {Case{false, 2804}, Case{true, 2804000}}) {
        // The unit is chosen before Bind, and each pass binds a new filter and builds a new graph,
        // so nothing of the first tuner is left in the second pass.
        m_camera.lowTuner = c.low;
        com::ComPtr<IBaseFilter> filter = Bind();
        ASSERT_TRUE(filter);
        com::ComPtr<IGraphBuilder> graph;
        com::ComPtr<ICaptureGraphBuilder> builder;
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder, builder.ReceiveVoid()),
                  S_OK);
        ASSERT_EQ(builder->GetFiltergraph(graph.Receive()), S_OK);
        ASSERT_EQ(graph->AddFilter(filter.Get(), u"VidCap"), S_OK);
        com::ComPtr<IAMCrossbar> crossbar;
        // The search goes upstream from the device, where the builder supplies the crossbar; the
        // test adds only the capture filter itself.
        ASSERT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, filter.Get(), IID_IAMCrossbar, crossbar.ReceiveVoid()),
                  S_OK);
        LONG outputs = 0, inputs = 0;
        ASSERT_EQ(crossbar->get_PinCounts(&outputs, &inputs), S_OK);
        EXPECT_EQ(outputs, 1);
        ASSERT_EQ(inputs, 3);
        // In the order of the fake's inputs, so the crossbar's input number is also the number for
        // VIDIOC_S_INPUT.
        const LONG types[] = {PhysConn_Video_Tuner, PhysConn_Video_Composite, PhysConn_Video_SVideo};
        for (LONG i = 0; i < inputs; ++i) {
            LONG related = 0, type = 0;
            ASSERT_EQ(crossbar->get_CrossbarPinInfo(TRUE, i, &related, &type), S_OK);
            EXPECT_EQ(type, types[i]) << i;
        }
        // Output first, then input: the single output 0 is fed from input 2.
        ASSERT_EQ(crossbar->Route(0, 2), S_OK);
        EXPECT_EQ(m_camera.input, 2) << "the S-video input chosen";
        LONG routed = -1;
        EXPECT_EQ(crossbar->get_IsRoutedTo(0, &routed), S_OK);
        EXPECT_EQ(routed, 2);

        com::ComPtr<IAMTVTuner> tuner;
        ASSERT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, filter.Get(), IID_IAMTVTuner, tuner.ReceiveVoid()),
                  S_OK);
        // The kind of input picks the channel plan, so it is set before the channel; the plan
        // gives both the range and the frequency.
        ASSERT_EQ(tuner->put_InputType(0, TunerInputCable), S_OK);
        ASSERT_EQ(tuner->put_Channel(7, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
        EXPECT_EQ(m_camera.frequency, c.units);
        long low = 0, high = 0;
        EXPECT_EQ(tuner->ChannelMinMax(&low, &high), S_OK);
        EXPECT_EQ(std::make_pair(low, high), std::make_pair(2L, 125L)) << "the cable plan";
        // One past the top of the cable plan.
        EXPECT_EQ(tuner->put_Channel(126, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), E_INVALIDARG);
        long frequency = 0;
        tuner->get_VideoFrequency(&frequency);
        // Reported in hertz, so it is the same for both tuner units: 2804 x 62500 and 2804000 x
        // 62.5 are both 175250000.
        EXPECT_EQ(frequency, 175250000);
        ASSERT_EQ(tuner->put_InputType(0, TunerInputAntenna), S_OK);
        EXPECT_EQ(tuner->ChannelMinMax(&low, &high), S_OK);
        EXPECT_EQ(high, 69) << "the broadcast plan";
    }
}

// Runs the device into a sink; false when the graph would not run.
bool RunInto(IBaseFilter* filter, IGraphBuilder** graphOut, HRESULT* run)
{
    // Until the end the graph is held here, so an early return releases it and leaves the caller's
    // pointers unwritten.
    com::ComPtr<IGraphBuilder> graph;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.ReceiveVoid())))
        return false;
    auto* sink = new CountingSink;
    com::ComPtr<IBaseFilter> held;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, held.ReceiveVoid());
    graph->AddFilter(filter, u"VidCap");
    graph->AddFilter(held.Get(), u"Sink");
    com::ComPtr<IPin> output, input;
    filter->FindPin(u"1", output.Receive());
    held->FindPin(u"In", input.Receive());
    if (!output || !input || FAILED(graph->ConnectDirect(output.Get(), input.Get(), nullptr)))
        return false;
    com::ComPtr<IMediaControl> control;
    control.QueryFrom(graph.Get(), IID_IMediaControl);
    *run = control->Run();
    *graphOut = graph.Detach();
    // True means that the pins were connected and Run was called. Its outcome is in `run`, so a
    // test can tell a device that would not start from one that would not connect.
    return true;
}

TEST_F(V4l2Capture, ADeviceThatRefusesEveryFormatDoesNotRun)
{
    m_camera.refuseFormats = true;
    com::ComPtr<IBaseFilter> filter = Bind();
    ASSERT_TRUE(filter);
    com::ComPtr<IGraphBuilder> graph;
    // Starts as the opposite of what is expected, so the check below cannot pass on a value that
    // was never written.
    HRESULT run = S_OK;
    ASSERT_TRUE(RunInto(filter.Get(), graph.Receive(), &run));
    EXPECT_TRUE(FAILED(run));
    // The refused format has to end the start before VIDIOC_STREAMON.
    EXPECT_FALSE(m_camera.streaming);
    com::ComPtr<IMediaControl> control;
    control.QueryFrom(graph.Get(), IID_IMediaControl);
    control->Stop();
}

TEST_F(V4l2Capture, ADeviceThatDiesMidStreamEndsTheStreamWithItsError)
{
    // Sequence numbers 1 to 4 come through, then the fifth request for a frame fails with ENODEV.
    m_camera.dieAfter = 4;
    com::ComPtr<IBaseFilter> filter = Bind();
    ASSERT_TRUE(filter);
    com::ComPtr<IGraphBuilder> graph;
    HRESULT run = E_FAIL;
    ASSERT_TRUE(RunInto(filter.Get(), graph.Receive(), &run));
    // The device still works when the graph starts; the failure can only arrive later, as an
    // event.
    ASSERT_TRUE(SUCCEEDED(run));
    com::ComPtr<IMediaEvent> events;
    ASSERT_EQ(events.QueryFrom(graph.Get(), IID_IMediaEvent), S_OK);
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    bool aborted = false;
    // Bounds the wait, so that a missing event fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!aborted && std::chrono::steady_clock::now() < deadline) {
        // Waits at most 100 ms for an event; a timeout goes round again to look at the deadline.
        if (events->GetEvent(&code, &first, &second, 100) != S_OK)
            continue;
        aborted = code == EC_ERRORABORT;
        if (aborted) {
            // The first parameter of EC_ERRORABORT is the HRESULT of the failure.
            const auto failure = static_cast<HRESULT>(first);
            EXPECT_TRUE(FAILED(failure));
            EXPECT_NE(failure, static_cast<HRESULT>(0x80070001));
            EXPECT_NE(failure, static_cast<HRESULT>(0x8007013D));
        }
        // Every event taken from the queue is freed, also those of other kinds, and only after its
        // parameters have been read.
        events->FreeEventParams(code, first, second);
    }
    EXPECT_TRUE(aborted) << "the graph hears that the device has gone";
    com::ComPtr<IMediaControl> control;
    control.QueryFrom(graph.Get(), IID_IMediaControl);
    control->Stop();
}

TEST(V4l2Mapping, StandardsMapBothWays)
{
    // A V4L2 standard is a set of bits, so a union must map to the union of the DirectShow bits.
    EXPECT_EQ(StandardBitsOf(V4L2_STD_PAL_B | V4L2_STD_SECAM_L), AnalogVideo_PAL_B | AnalogVideo_SECAM_L);
    EXPECT_EQ(V4l2StandardOf(AnalogVideo_NTSC_M), static_cast<uint64_t>(V4L2_STD_NTSC_M));
    EXPECT_EQ(SubtypeOfFourcc(V4L2_PIX_FMT_MJPEG), MEDIASUBTYPE_MJPG);
    // GUID_NULL marks a pixel format without a subtype; this is what keeps NV12 out of the
    // capabilities above.
    EXPECT_EQ(SubtypeOfFourcc(V4L2_PIX_FMT_NV12), GUID_NULL);
}

} // namespace
