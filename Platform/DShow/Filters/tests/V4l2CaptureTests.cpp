// The V4L2 capture device against a fake device: listing, capabilities,
// controls, standards and mmap streaming with lost frames.

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/DShow/Filters/Capture/V4l2.h"
#include "Platform/DShow/Filters/Renderers/RendererBase.h"
#include "Platform/Win/Kernel/Time.h"

namespace {

using namespace dshow;
using namespace dshow::capture;

constexpr int kFd = 42;

// A webcam with YUYV (stepwise sizes) and MJPEG (two sizes) at 30 and 15
// frames a second, four controls and two standards; every fifth frame the
// driver loses one.
class FakeCamera final : public V4l2Io {
public:
    std::map<uint32_t, int32_t> controls{{V4L2_CID_BRIGHTNESS, 128}, {V4L2_CID_CONTRAST, 64}};
    v4l2_std_id standard = V4L2_STD_NTSC_M;
    v4l2_pix_format setFormat{};
    bool streaming = false;

    std::vector<std::string> Nodes() override { return {"/dev/video7", "/dev/video8"}; }
    int Open(const std::string& node) override { return node == "/dev/video7" ? kFd : (node == "/dev/video8" ? 43 : -1); }
    void Close(int) override {}
    void* Map(int, size_t length, int64_t offset) override
    {
        m_memory.resize(4 * 614400);
        return offset + length <= m_memory.size() ? m_memory.data() + offset : nullptr;
    }
    void Unmap(void*, size_t) override {}
    int WaitReadable(int, int) override
    {
        Sleep(20);
        std::lock_guard<std::mutex> guard(m_lock);
        return m_queued.empty() ? 0 : 1;
    }
    int Ioctl(int fd, unsigned long request, void* argument) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (fd == 43) { // a node that is no capture device
            if (request == VIDIOC_QUERYCAP) {
                auto* caps = static_cast<v4l2_capability*>(argument);
                *caps = v4l2_capability{};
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
            if (format->index >= 3)
                return Fail(EINVAL);
            format->pixelformat = formats[format->index];
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* size = static_cast<v4l2_frmsizeenum*>(argument);
            if (size->pixel_format == V4L2_PIX_FMT_YUYV && size->index == 0) {
                size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                size->stepwise = {160, 640, 16, 120, 480, 8};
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
            if (interval->index >= 2)
                return Fail(EINVAL);
            interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            interval->discrete = {1, interval->index == 0 ? 30u : 15u};
            return 0;
        }
        case VIDIOC_G_FMT: {
            auto* format = static_cast<v4l2_format*>(argument);
            format->fmt.pix = v4l2_pix_format{};
            format->fmt.pix.width = 320;
            format->fmt.pix.height = 240;
            format->fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
            return 0;
        }
        case VIDIOC_S_FMT:
            setFormat = static_cast<v4l2_format*>(argument)->fmt.pix;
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
            static_cast<v4l2_requestbuffers*>(argument)->count =
                static_cast<v4l2_requestbuffers*>(argument)->count ? 4 : 0;
            return 0;
        case VIDIOC_QUERYBUF: {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            buffer->length = 614400;
            buffer->m.offset = buffer->index * 614400;
            return 0;
        }
        case VIDIOC_QBUF:
            m_queued.push_back(static_cast<v4l2_buffer*>(argument)->index);
            return 0;
        case VIDIOC_DQBUF: {
            if (m_queued.empty())
                return Fail(EAGAIN);
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            buffer->index = m_queued.front();
            m_queued.pop_front();
            m_sequence += m_sequence % 5 == 4 ? 2 : 1;
            buffer->sequence = m_sequence;
            buffer->bytesused = setFormat.width * setFormat.height * 2;
            return 0;
        }
        case VIDIOC_STREAMON:
            streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            streaming = false;
            m_queued.clear();
            return 0;
        default:
            return Fail(EINVAL);
        }
    }

private:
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

class CountingSink final : public RendererBase {
public:
    CountingSink() : RendererBase(NAME("Counting sink"), GUID_NULL, u"In") {}
    long Count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_count;
    }

protected:
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    bool Scheduled() override { return false; }
    HRESULT Render(IMediaSample*) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_count;
        return S_OK;
    }

private:
    std::mutex m_lock;
    long m_count = 0;
};

class V4l2Capture : public testing::Test {
protected:
    void SetUp() override
    {
        SetV4l2Io(&m_camera);
        setenv("KESTRELON_CAPTURE_DEVICES", "real", 1);
    }
    void TearDown() override
    {
        setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
        SetV4l2Io(nullptr);
    }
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
        if (monikers && monikers->Next(1, &moniker, nullptr) == S_OK) {
            EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
            EXPECT_NE(monikers->Next(1, &moniker, nullptr), S_OK) << "the output node is no capture device";
            moniker->Release();
        }
        return filter;
    }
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
    EXPECT_EQ(count, 2) << "NV12 has no DirectShow subtype here";
    VIDEO_STREAM_CONFIG_CAPS caps{};
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(caps.MinOutputSize.cx, 160);
    EXPECT_EQ(caps.MaxOutputSize.cy, 480);
    EXPECT_EQ(caps.OutputGranularityX, 16);
    EXPECT_EQ(caps.OutputGranularityY, 8);
    EXPECT_EQ(caps.MinFrameInterval, 333333);
    EXPECT_EQ(caps.MaxFrameInterval, 666666);
    DeleteMediaType(type);
    ASSERT_EQ(config->GetStreamCaps(1, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_MJPG);
    EXPECT_EQ(caps.MaxOutputSize.cx, 1280);
    DeleteMediaType(type);

    ASSERT_EQ(config->GetFormat(&type), S_OK);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, 320) << "the device's current format";
    EXPECT_EQ(info->AvgTimePerFrame, 333333);
    info->bmiHeader.biWidth = 800;
    EXPECT_TRUE(FAILED(config->SetFormat(type)));
    info->bmiHeader.biWidth = 168;
    EXPECT_TRUE(FAILED(config->SetFormat(type))) << "off the 16-pixel steps";
    info->bmiHeader.biWidth = 640;
    info->bmiHeader.biHeight = 480;
    EXPECT_EQ(config->SetFormat(type), S_OK);
    DeleteMediaType(type);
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
    EXPECT_EQ(procAmp->Set(VideoProcAmp_Brightness, 300, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    long value = 0;
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Contrast, &value, &flags), S_OK);
    EXPECT_EQ(value, 64);
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Hue, &value, &flags), E_PROP_ID_UNSUPPORTED);

    com::ComPtr<IAMAnalogVideoDecoder> decoder;
    ASSERT_EQ(decoder.QueryFrom(filter.Get(), IID_IAMAnalogVideoDecoder), S_OK);
    long standards = 0;
    ASSERT_EQ(decoder->get_AvailableTVFormats(&standards), S_OK);
    EXPECT_EQ(standards, AnalogVideo_NTSC_M | AnalogVideo_PAL_B);
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B), S_OK);
    EXPECT_EQ(m_camera.standard, static_cast<v4l2_std_id>(V4L2_STD_PAL_B));
    long lines = 0;
    decoder->get_NumberOfLines(&lines);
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
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, held.ReceiveVoid());
    ASSERT_EQ(graph->AddFilter(filter.Get(), u"VidCap"), S_OK);
    ASSERT_EQ(graph->AddFilter(held.Get(), u"Sink"), S_OK);
    com::ComPtr<IPin> output, input;
    filter->FindPin(u"1", output.Receive());
    held->FindPin(u"In", input.Receive());
    ASSERT_TRUE(output && input);
    ASSERT_EQ(graph->ConnectDirect(output.Get(), input.Get(), nullptr), S_OK);
    com::ComPtr<IMediaControl> control;
    ASSERT_EQ(control.QueryFrom(graph.Get(), IID_IMediaControl), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    Sleep(600);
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
    EXPECT_GE(dropped, 1) << "every fifth frame the driver skipped a sequence number";
}

TEST(V4l2Mapping, StandardsMapBothWays)
{
    EXPECT_EQ(StandardBitsOf(V4L2_STD_PAL_B | V4L2_STD_SECAM_L), AnalogVideo_PAL_B | AnalogVideo_SECAM_L);
    EXPECT_EQ(V4l2StandardOf(AnalogVideo_NTSC_M), static_cast<uint64_t>(V4L2_STD_NTSC_M));
    EXPECT_EQ(SubtypeOfFourcc(V4L2_PIX_FMT_MJPEG), MEDIASUBTYPE_MJPG);
    EXPECT_EQ(SubtypeOfFourcc(V4L2_PIX_FMT_NV12), GUID_NULL);
}

} // namespace
