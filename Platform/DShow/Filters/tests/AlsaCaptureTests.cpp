// The ALSA audio capture filter over ALSA's "null" device, which every
// installation has: its hardware ranges as the stream capabilities, the
// formats it takes, and blocks of about 50 ms while the graph runs.

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/DShow/Filters/Capture/Alsa.h"
#include "Platform/DShow/Filters/Capture/CaptureSource.h"
#include "Platform/DShow/Filters/Renderers/RendererBase.h"
#include "Platform/Win/Kernel/Time.h"

namespace {

using namespace dshow;

// Takes any media type and notes the byte length of each sample it is given, so a test can check
// block sizes. The lock lets Sizes copy the list while Render may still be adding to it.
class BlockSink final : public RendererBase {
public:
    BlockSink() : RendererBase(NAME("Block sink"), GUID_NULL, u"In") {}
    std::vector<long> Sizes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sizes;
    }

protected:
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    bool Scheduled() override { return false; }
    HRESULT Render(IMediaSample* sample) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sizes.push_back(sample->GetActualDataLength());
        return S_OK;
    }

private:
    std::mutex m_lock;
    std::vector<long> m_sizes;
};

// Returns the stream configuration of the first pin that has one, or null when no pin does or the
// pins cannot be listed.
com::ComPtr<IAMStreamConfig> ConfigOf(IBaseFilter* filter)
{
    com::ComPtr<IEnumPins> pins;
    com::ComPtr<IAMStreamConfig> config;
    if (FAILED(filter->EnumPins(pins.Receive())))
        return config;
    IPin* pin = nullptr;
    // Next hands over a reference to the pin, so it is released on each round, whether or not the
    // query found the interface.
    while (!config && pins->Next(1, &pin, nullptr) == S_OK) {
        config.QueryFrom(pin, IID_IAMStreamConfig);
        pin->Release();
    }
    return config;
}

// A new graph with the capture filter's pin connected to a block sink.
void IntoSink(IBaseFilter* filter, com::ComPtr<IGraphBuilder>& graph, BlockSink** sink, com::ComPtr<IBaseFilter>& held)
{
    // A fatal assertion returns from this function alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE. The raw `sink` pointer owns nothing: `held` keeps the object alive
    // and must outlast its use.
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReceiveVoid()),
              S_OK);
    *sink = new BlockSink;
    (*sink)->NonDelegatingQueryInterface(IID_IBaseFilter, held.ReceiveVoid());
    ASSERT_EQ(graph->AddFilter(filter, u"AudioCap"), S_OK);
    ASSERT_EQ(graph->AddFilter(held.Get(), u"Sink"), S_OK);
    com::ComPtr<IPin> output, input;
    filter->FindPin(u"1", output.Receive());
    // "In" is the pin name BlockSink gives to RendererBase; the two must stay the same.
    held->FindPin(u"In", input.Receive());
    ASSERT_TRUE(output && input);
    ASSERT_EQ(graph->ConnectDirect(output.Get(), input.Get(), nullptr), S_OK);
}

TEST(AlsaCapture, TheNullDeviceGivesItsRangesAndBlocks)
{
    com::ComPtr<IBaseFilter> filter;
    const HRESULT made = capture::CreateAlsaCapture("null", IID_IBaseFilter, filter.ReceiveVoid());
    if (made == VFW_E_DEVICE_GONE)
        GTEST_SKIP() << "ALSA has no null device here";
    ASSERT_EQ(made, S_OK);
    com::ComPtr<IAMStreamConfig> config = ConfigOf(filter.Get());
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(size, static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS)));
    AUDIO_STREAM_CONFIG_CAPS caps{};
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(caps.MinimumChannels, 1u);
    EXPECT_EQ(caps.MaximumChannels, 2u);
    EXPECT_EQ(caps.MinimumSampleFrequency, 8000u) << "the null device takes any rate, within ours";
    EXPECT_EQ(caps.MaximumSampleFrequency, 48000u);
    DeleteMediaType(type);

    ASSERT_EQ(config->GetFormat(&type), S_OK);
    // `wave` points into the format block of `type`, so the edits below change what SetFormat is
    // given. It is dangling once DeleteMediaType has run.
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, 44100u);
    wave->nSamplesPerSec = 96000;
    // The byte rate follows the new sample rate, so the format stays consistent and the rate is
    // the one thing wrong with it.
    wave->nAvgBytesPerSec = 96000 * wave->nBlockAlign;
    EXPECT_TRUE(FAILED(config->SetFormat(type))) << "above the capabilities";
    // One channel of two-byte samples: the block is 2 bytes and a second is 22050 x 2 = 44100
    // bytes.
    wave->nChannels = 1;
    wave->nSamplesPerSec = 22050;
    wave->nBlockAlign = 2;
    wave->nAvgBytesPerSec = 44100;
    ASSERT_EQ(config->SetFormat(type), S_OK);
    DeleteMediaType(type);

    com::ComPtr<IGraphBuilder> graph;
    BlockSink* sink = nullptr;
    com::ComPtr<IBaseFilter> held;
    ASSERT_NO_FATAL_FAILURE(IntoSink(filter.Get(), graph, &sink, held));
    com::ComPtr<IMediaControl> control;
    ASSERT_EQ(control.QueryFrom(graph.Get(), IID_IMediaControl), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // Time for about eight blocks of 50 ms; the test needs one.
    Sleep(400);
    control->Stop();
    const std::vector<long> sizes = sink->Sizes();
    ASSERT_FALSE(sizes.empty());
    // The order of the division matters: 22050 / 20 is 1102 whole samples, times 2 gives 2204
    // bytes. Multiplying first would give 2205, which cuts a sample in half.
    EXPECT_EQ(sizes[0], 22050 / 20 * 2) << "blocks of 50 ms";
}

TEST(AlsaCapture, ABusyDeviceFailsThePauseAtOnce)
{
    // Another program holds the device: the filter is made with the usual
    // ranges, and pausing the graph answers ERROR_BUSY without waiting.
    struct Fault {
        // The fault outlives the call that sets it, so the destructor clears it even when a failed
        // assertion leaves the test early; later tests would otherwise meet it.
        explicit Fault(int error) { capture::SetAlsaOpenFault(error); }
        ~Fault() { capture::SetAlsaOpenFault(0); }
    };
    for (int error : {-EBUSY, -EAGAIN}) {
        SCOPED_TRACE(error);
        // Set before the filter is made and cleared at the end of the round, so creating, pausing
        // and running all happen under the fault.
        Fault busy(error);
        com::ComPtr<IBaseFilter> filter;
        ASSERT_EQ(capture::CreateAlsaCapture("null", IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
        com::ComPtr<IGraphBuilder> graph;
        BlockSink* sink = nullptr;
        com::ComPtr<IBaseFilter> held;
        ASSERT_NO_FATAL_FAILURE(IntoSink(filter.Get(), graph, &sink, held));
        com::ComPtr<IMediaFilter> device;
        ASSERT_EQ(device.QueryFrom(filter.Get(), IID_IMediaFilter), S_OK);
        // The filter is paused directly first, to see its exact error; through the graph, below,
        // the test asks just for a failure.
        EXPECT_EQ(device->Pause(), HRESULT_FROM_WIN32(ERROR_BUSY));
        device->Stop();
        com::ComPtr<IMediaControl> control;
        ASSERT_EQ(control.QueryFrom(graph.Get(), IID_IMediaControl), S_OK);
        EXPECT_TRUE(FAILED(control->Run())) << "the graph fails to run, it does not hang";
        control->Stop();
        EXPECT_TRUE(sink->Sizes().empty());
    }
    // Any other failure to open means the device has gone.
    Fault gone(-ENODEV);
    com::ComPtr<IBaseFilter> filter;
    // Unlike the busy errors above, which let the filter be made and fail its pause, this one
    // already fails the creation.
    EXPECT_EQ(capture::CreateAlsaCapture("null", IID_IBaseFilter, filter.ReceiveVoid()), VFW_E_DEVICE_GONE);
}

TEST(AlsaCapture, ADeviceThatIsNotThereIsGone)
{
    com::ComPtr<IBaseFilter> filter;
    // In ALSA's naming this is device 3 of card 97, so the test counts on the machine having no
    // such card.
    EXPECT_EQ(capture::CreateAlsaCapture("hw:97,3", IID_IBaseFilter, filter.ReceiveVoid()), VFW_E_DEVICE_GONE);
}

} // namespace
