// The capture family through the device enumerator and the capture graph
// builder: the simulated card, audio input and DV camcorder, their stream
// configuration, stream control and frame counts.

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <cstring>
#include <filesystem>
#include <set>

#include "Platform/Av/Av.h"
#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Platform/DShow/Filters/Renderers/RendererBase.h"
#include "Platform/DShow/Filters/Writing/DvFormat.h"
#include "Platform/Vfw/CompressorTable.h"
#include "Platform/DShow/Runtime/LiveDevices.h"
#include "Platform/DShow/Runtime/RegistryKey.h"
#include "Platform/Win/Kernel/Time.h"

namespace {

using namespace dshow;

// Keeps what arrives: frame numbers of the test picture, sizes, times;
// optionally slow, to make the device drop frames.
class FrameSink final : public RendererBase {
public:
    // The delay is slept in Render once per sample. With 200 ms the sink can take at most about
    // five samples a second, far below a card that makes about 30, which is how the drop tests
    // force drops. Zero skips the sleep.
    explicit FrameSink(DWORD delayMs = 0) : RendererBase(NAME("Frame sink"), GUID_NULL, u"In"), m_delay(delayMs) {}

    // The getters return copies made under the lock, so the test thread may call them while the
    // graph is still delivering, as the polling loops below do. A reference to the vector would be
    // open to change by a push_back on another thread.
    std::vector<int64_t> Frames()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_frames;
    }
    std::vector<long> Sizes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sizes;
    }
    std::vector<REFERENCE_TIME> Times()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_times;
    }
    // The bytes of the last sample, and of every sample when asked to keep them.
    std::vector<BYTE> Last()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_last;
    }
    // Stays empty unless KeepAll was called; the blocks then stand in the same order as the
    // entries of Times().
    std::vector<std::vector<BYTE>> Kept()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_kept;
    }
    // Call it before the graph runs: the flag is written without the lock, and samples that came
    // earlier are not kept after the fact.
    void KeepAll() { m_keepAll = true; }
    CMediaType Type()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_type;
    }

protected:
    // Accepting any type leaves the choice of format to the upstream pin, so the same sink serves
    // for card video, camcorder frames and PCM audio.
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    // The agreed type is copied because Render needs its subtype and format block to find the
    // frame number in each picture.
    HRESULT SetMediaType(const CMediaType* type) override
    {
        m_type = *type;
        return S_OK;
    }
    bool Scheduled() override { return false; }
    HRESULT Render(IMediaSample* sample) override
    {
        BYTE* bits = nullptr;
        sample->GetPointer(&bits);
        // A sample whose format is not FORMAT_VideoInfo, such as audio, is entered as -1 instead
        // of being skipped. The frame, size and time lists thus keep one entry for each sample and
        // can be matched by index.
        int64_t frame = -1;
        if (*m_type.FormatType() == FORMAT_VideoInfo) {
            // The cast holds only after the check for FORMAT_VideoInfo, since the layout of the
            // format block depends on that GUID.
            const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_type.Format());
            frame = capture::ReadFrameNumber(*m_type.Subtype(), info->bmiHeader.biWidth, info->bmiHeader.biHeight,
                                             bits);
        }
        REFERENCE_TIME start = 0, stop = 0;
        sample->GetTime(&start, &stop);
        {
            // All lists grow under one hold of the lock, so a reader can't find a sample half
            // entered. Two separate getter calls during a run may still differ by a sample; once
            // the graph has stopped they agree.
            std::lock_guard<std::mutex> guard(m_lock);
            m_frames.push_back(frame);
            m_sizes.push_back(sample->GetActualDataLength());
            m_times.push_back(start);
            m_last.assign(bits, bits + sample->GetActualDataLength());
            if (m_keepAll)
                m_kept.push_back(m_last);
        }
        // The sleep comes after the lock is released, so a slow sink does not hold up the getters.
        // The sample is already entered by then, so it counts even if the graph is stopped during
        // the delay.
        if (m_delay)
            Sleep(m_delay);
        return S_OK;
    }

private:
    DWORD m_delay;
    CMediaType m_type;
    std::mutex m_lock;
    std::vector<int64_t> m_frames;
    std::vector<long> m_sizes;
    std::vector<REFERENCE_TIME> m_times;
    std::vector<BYTE> m_last;
    std::vector<std::vector<BYTE>> m_kept;
    bool m_keepAll = false;
};

// Takes the first reference to a freshly made sink. The tests keep the raw pointer next to the
// returned one to read the results, and it is good only while this reference or the graph's keeps
// the sink alive.
com::ComPtr<IBaseFilter> Hold(FrameSink* sink)
{
    com::ComPtr<IBaseFilter> held;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, held.ReceiveVoid());
    return held;
}

// The name is the one read when the device was listed. It does not follow later changes of the
// settings, which the tests on renamed and removed devices depend on.
struct Device {
    std::u16string name;
    com::ComPtr<IMoniker> moniker;
};

// Lists a category in enumerator order and reads each friendly name from the moniker's property
// bag. A category without devices gives an empty list; the caller can pass `result` to see the
// enumerator's own code, which the tests expect to be S_FALSE in that case.
std::vector<Device> DevicesOf(REFCLSID category, HRESULT* result = nullptr)
{
    std::vector<Device> devices;
    com::ComPtr<ICreateDevEnum> enumerator;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                               enumerator.ReceiveVoid()),
              S_OK);
    com::ComPtr<IEnumMoniker> monikers;
    HRESULT hr = enumerator->CreateClassEnumerator(category, monikers.Receive(), 0);
    if (result)
        *result = hr;
    IMoniker* moniker = nullptr;
    // For an empty category the enumerator pointer stays null although the call did not fail, so
    // it has to be tested before Next is called.
    while (monikers && monikers->Next(1, &moniker, nullptr) == S_OK) {
        Device device;
        // Next hands over a reference, and Adopt takes it without adding another. The raw pointer
        // stays usable in the lines below because `device` now holds the moniker.
        device.moniker = com::ComPtr<IMoniker>::Adopt(moniker);
        com::ComPtr<IPropertyBag> bag;
        EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid()), S_OK);
        VARIANT name;
        VariantInit(&name);
        // The type set beforehand asks the bag for a string, so bstrVal can be read afterwards.
        name.vt = VT_BSTR;
        EXPECT_EQ(bag->Read(u"FriendlyName", &name, nullptr), S_OK);
        // The text is copied into the u16string before VariantClear frees the BSTR.
        device.name = name.bstrVal;
        VariantClear(&name);
        devices.push_back(device);
    }
    return devices;
}

// A failed bind is recorded but does not end the test; the caller then gets a null pointer.
com::ComPtr<IBaseFilter> Bind(const Device& device)
{
    com::ComPtr<IBaseFilter> filter;
    EXPECT_EQ(device.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
    return filter;
}

// The settings and the simulated card are process-wide, so SetUp brings them back to a known state
// before each test. Tests that need several independent rounds call SetUp or NewGraph again
// themselves.
class CaptureDevices : public testing::Test {
protected:
    void SetUp() override
    {
        // Set anew each time because some tests switch it to "real". The names and options are
        // cleared for the same reason, so a test that wants them must set them after SetUp and
        // before it looks up the device.
        setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
        unsetenv("KESTRELON_SIMULATED_CAPTURE_NAMES");
        unsetenv("KESTRELON_SIMULATED_CAPTURE_OPTIONS");
        capture::ResetSimulatedCard();
        NewGraph();
    }
    // A graph of its own with its capture graph builder.
    void NewGraph()
    {
        // Calling this in the middle of a test starts over with an empty graph. An ASSERT that
        // fails here returns from NewGraph only, not from the test that called it.
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   m_graph.ReceiveVoid()),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder, m_builder.ReceiveVoid()),
                  S_OK);
        // The builder works on the graph it is given, so this has to come before RenderStream,
        // FindInterface or ControlStream is used.
        ASSERT_EQ(m_builder->SetFiltergraph(m_graph.Get()), S_OK);
    }
    void TearDown() override
    {
        // A failed ASSERT can leave a test while its graph is still running, so the graph is
        // stopped here in any case. Stopping and clearing the settings can be repeated, which lets
        // looping tests call TearDown at the end of each round although the framework calls it
        // once more.
        com::ComPtr<IMediaControl> control;
        if (SUCCEEDED(control.QueryFrom(m_graph.Get(), IID_IMediaControl)))
            control->Stop();
        unsetenv("KESTRELON_SIMULATED_CAPTURE_NAMES");
        unsetenv("KESTRELON_SIMULATED_CAPTURE_OPTIONS");
    }

    // In the video category, index 0 is the capture card and index 1 the DV camcorder, in the
    // order the listing test checks. If the index is out of range the result is null.
    com::ComPtr<IBaseFilter> AddDevice(REFCLSID category, const char16_t* graphName, size_t index = 0)
    {
        std::vector<Device> devices = DevicesOf(category);
        EXPECT_GT(devices.size(), index);
        // EXPECT_GT records the failure but goes on, so this check is what keeps the index inside
        // the vector.
        if (devices.size() <= index)
            return nullptr;
        com::ComPtr<IBaseFilter> filter = Bind(devices[index]);
        EXPECT_EQ(m_graph->AddFilter(filter.Get(), graphName), S_OK);
        return filter;
    }
    // Runs the graph for about `ms`; the seconds it ran, by the wall clock.
    double RunFor(DWORD ms)
    {
        com::ComPtr<IMediaControl> control;
        EXPECT_EQ(control.QueryFrom(m_graph.Get(), IID_IMediaControl), S_OK);
        const auto started = std::chrono::steady_clock::now();
        // Run may answer S_FALSE while filters are still changing state, so success is tested
        // instead of S_OK.
        EXPECT_TRUE(SUCCEEDED(control->Run()));
        Sleep(ms);
        EXPECT_TRUE(SUCCEEDED(control->Stop()));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // Runs the graph until `done` holds, 20 s at most.
    void RunUntil(const std::function<bool()>& done)
    {
        com::ComPtr<IMediaControl> control;
        EXPECT_EQ(control.QueryFrom(m_graph.Get(), IID_IMediaControl), S_OK);
        EXPECT_TRUE(SUCCEEDED(control->Run()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            Sleep(10);
        EXPECT_TRUE(SUCCEEDED(control->Stop()));
    }
    // A sink of ours, in the graph.
    com::ComPtr<IBaseFilter> AddSink(FrameSink* sink, const char16_t* name)
    {
        com::ComPtr<IBaseFilter> held = Hold(sink);
        EXPECT_EQ(m_graph->AddFilter(held.Get(), name), S_OK);
        return held;
    }
    // Counts the filters now in the graph with this class, including those the builder added on
    // its own, such as a Smart Tee or a tuner.
    int CountOfClass(REFCLSID clsid)
    {
        com::ComPtr<IEnumFilters> filters;
        m_graph->EnumFilters(filters.Receive());
        int count = 0;
        IBaseFilter* filter = nullptr;
        while (filters && filters->Next(1, &filter, nullptr) == S_OK) {
            CLSID found{};
            if (SUCCEEDED(filter->GetClassID(&found)) && found == clsid)
                ++count;
            // Next returns each filter with a reference, which is given back here on every round
            // whether or not the class matched.
            filter->Release();
        }
        return count;
    }

    com::ComPtr<IGraphBuilder> m_graph;
    com::ComPtr<ICaptureGraphBuilder> m_builder;
};

TEST_F(CaptureDevices, TheSimulatedDevicesAreListedByCategoryAndRenamedByTheSetting)
{
    // The order matters as well as the count: AddDevice picks the card or the camcorder by its
    // index in this list.
    std::vector<Device> video = DevicesOf(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[0].name, u"Kestrelon Simulated Capture Card");
    EXPECT_EQ(video[1].name, u"Microsoft DV Camera and VCR");
    EXPECT_EQ(DevicesOf(CLSID_AudioInputDeviceCategory).size(), 1u);
    EXPECT_EQ(DevicesOf(AM_KSCATEGORY_CROSSBAR).size(), 1u);
    // The capture devices are in none of the other categories; with no
    // compressor installed the compressor category is empty.
    vfw::OverrideCompressors({});
    HRESULT hr = S_OK;
    EXPECT_TRUE(DevicesOf(CLSID_VideoCompressorCategory, &hr).empty());
    EXPECT_EQ(hr, S_FALSE);
    // The emptied compressor table must not outlast this check, since another test looks for
    // Motion JPEG among the installed compressors.
    vfw::RestoreCompressors();

    // The setting is a list of key=name pairs separated by semicolons. Giving both devices the
    // same name shows that the second listed gets " #2" appended, so that the names stay distinct.
    setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "card=DVcam Capture;dv=DVcam Capture", 1);
    video = DevicesOf(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[0].name, u"DVcam Capture");
    EXPECT_EQ(video[1].name, u"DVcam Capture #2");

    setenv("KESTRELON_CAPTURE_DEVICES", "real", 1);
    DevicesOf(CLSID_VideoInputDeviceCategory, &hr);
    EXPECT_EQ(hr, S_FALSE) << "no V4L2 device in the test machine";
}

// The moniker is taken while the card has one name, and the card is then renamed. Binding the old
// moniker has to fail instead of giving the renamed card. The expected 0x800703FA is Win32 error
// 1018, ERROR_KEY_DELETED, as an HRESULT: 0x3FA is 1018, and 0x8007 marks a Win32 error.
TEST_F(CaptureDevices, AMonikerWhoseDeviceHasGoneAnswersKeyDeleted)
{
    setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "card=Old Card", 1);
    std::vector<Device> video = DevicesOf(CLSID_VideoInputDeviceCategory);
    ASSERT_FALSE(video.empty());
    setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "card=New Card", 1);
    com::ComPtr<IBaseFilter> filter;
    EXPECT_EQ(video[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()),
              static_cast<HRESULT>(0x800703FA));
}

TEST_F(CaptureDevices, ValuesWrittenThroughTheBagLandUnderTheDevicesKeyAndLeaveWithIt)
{
    std::vector<Device> video = DevicesOf(CLSID_VideoInputDeviceCategory);
    ASSERT_FALSE(video.empty());
    com::ComPtr<IPropertyBag> bag;
    ASSERT_EQ(video[0].moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid()), S_OK);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 1;
    ASSERT_EQ(bag->Write(u"AvoidOverlay", &value), S_OK);
    // The value is looked up directly in the registry, past the bag, to show that a VT_I4 write
    // ends up as a number under the key formed from the device's category and name.
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, LiveDeviceKey(CLSID_VideoInputDeviceCategory, video[0].name)),
              ERROR_SUCCESS);
    DWORD stored = 0;
    EXPECT_TRUE(key.Number("AvoidOverlay", stored));
    EXPECT_EQ(stored, 1u);
    // An initialised, empty variant asks for no particular type, so the bag answers with the type
    // it has stored.
    VARIANT read;
    VariantInit(&read);
    EXPECT_EQ(bag->Read(u"AvoidOverlay", &read, nullptr), S_OK);
    EXPECT_EQ(read.lVal, 1);
    // Deleted through the key, it is gone from the bag.
    EXPECT_EQ(RegDeleteValueA(key.Get(), "AvoidOverlay"), ERROR_SUCCESS);
    // The variant is reset so the earlier answer can't be taken for a new one. It holds a plain
    // integer, which owns no memory, so no VariantClear is needed.
    VariantInit(&read);
    EXPECT_TRUE(FAILED(bag->Read(u"AvoidOverlay", &read, nullptr)));
}

TEST_F(CaptureDevices, StreamConfigRefusesFormatsOutsideTheCapabilities)
{
    com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    com::ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IAMStreamConfig,
                                       config.ReceiveVoid()),
              S_OK);
    // The 128 bytes are the size of VIDEO_STREAM_CONFIG_CAPS. GetStreamCaps writes through a bare
    // BYTE pointer, so the caller has to know from this number that its structure is large enough.
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(size, 128);
    VIDEO_STREAM_CONFIG_CAPS caps{};
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetStreamCaps(1, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_UYVY);
    // Intervals are in units of 100 ns: 333667 is 29.97 frames a second (10000000 / 333667), and
    // 10000000 is one frame a second.
    EXPECT_EQ(caps.MinFrameInterval, 333667);
    EXPECT_EQ(caps.MaxFrameInterval, 10000000);
    EXPECT_EQ(caps.MaxOutputSize.cx, 720);
    // This points into the format block of `type`, so the edits in the loop change the very type
    // that SetFormat receives. It must not be used after DeleteMediaType.
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    struct Case {
        int width, height;
        GUID subtype;
        bool accepted;
    };
    // One good format comes first, then three that each break a rule: 800 is wider than the
    // maximum of 720, 162 is refused although it is below that maximum, and RGB32 is refused at a
    // size that UYVY was accepted in.
    const Case cases[] = {{640, 480, MEDIASUBTYPE_UYVY, true},
                          {800, 600, MEDIASUBTYPE_UYVY, false},
                          {162, 120, MEDIASUBTYPE_UYVY, false},
                          {640, 480, MEDIASUBTYPE_RGB32, false}};
    for (const Case& c : cases) {
        info->bmiHeader.biWidth = c.width;
        info->bmiHeader.biHeight = c.height;
        type->subtype = c.subtype;
        EXPECT_EQ(SUCCEEDED(config->SetFormat(type)), c.accepted) << c.width << "x" << c.height;
    }
    DeleteMediaType(type);
    // The width is still 640 after the refusals of 800 and 162, so a refused SetFormat leaves the
    // current format in place.
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biWidth, 640);
    DeleteMediaType(type);

    com::ComPtr<IAMAnalogVideoDecoder> decoder;
    ASSERT_EQ(decoder.QueryFrom(card.Get(), IID_IAMAnalogVideoDecoder), S_OK);
    // Switching to PAL resets the format set above: the frame time becomes 400000 units of 100 ns,
    // which is 25 frames a second.
    ASSERT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B), S_OK);
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->AvgTimePerFrame, 400000)
        << "a new standard brings its own size and rate";
    DeleteMediaType(type);
}

TEST_F(CaptureDevices, FindInterfaceWalksFromThePinToTheCompanionsUpstream)
{
    com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    com::ComPtr<IPin> pin;
    // Asking for IID_IPin gives the pin of that category itself, which the tests use to reach a
    // pin without enumerating.
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IPin, pin.ReceiveVoid()), S_OK);
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    // QueryPinInfo returns the owning filter with a reference, which has to be released even
    // though only the name is wanted.
    info.pFilter->Release();
    EXPECT_EQ(std::u16string(info.achName), u"Capture");
    // Without the "preview" option the card has no preview pin, so the search in that category
    // finds no interface.
    com::ComPtr<IAMStreamConfig> preview;
    EXPECT_EQ(m_builder->FindInterface(&PIN_CATEGORY_PREVIEW, card.Get(), IID_IAMStreamConfig,
                                       preview.ReceiveVoid()),
              E_FAIL);

    // Only the card was added to the graph by the test. The crossbar, tuner and TV audio are
    // reached by the builder's own search from the card upstream.
    com::ComPtr<IAMCrossbar> crossbar;
    ASSERT_EQ(m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, card.Get(), IID_IAMCrossbar, crossbar.ReceiveVoid()),
              S_OK);
    com::ComPtr<IAMTVTuner> tuner;
    EXPECT_EQ(m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, card.Get(), IID_IAMTVTuner, tuner.ReceiveVoid()), S_OK);
    com::ComPtr<IAMTVAudio> tvAudio;
    EXPECT_EQ(m_builder->FindInterface(nullptr, card.Get(), IID_IAMTVAudio, tvAudio.ReceiveVoid()), S_OK);
    com::ComPtr<IAMVideoProcAmp> procAmp;
    EXPECT_EQ(m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, card.Get(), IID_IAMVideoProcAmp,
                                       procAmp.ReceiveVoid()),
              E_NOINTERFACE)
        << "the filter itself is not upstream of itself";
    // Output 0 leads to the card's video decoder and input 2 is S-video. The route is checked on
    // the simulated card's state, so it has to have an effect beyond the crossbar. Input 3 is an
    // audio input, and CanRoute refuses it with S_FALSE, which is a success code and must be
    // compared exactly.
    ASSERT_EQ(crossbar->Route(0, 2), S_OK);
    EXPECT_EQ(capture::SimulatedCard().picture.input, PhysConn_Video_SVideo);
    EXPECT_EQ(crossbar->CanRoute(0, 3), S_FALSE) << "audio cannot feed the video decoder";
}

TEST_F(CaptureDevices, APreviewWithoutAPreviewPinGoesThroughOneSmartTee)
{
    com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    auto* previewSink = new FrameSink;
    com::ComPtr<IBaseFilter> previewHeld = Hold(previewSink);
    auto* captureSink = new FrameSink;
    com::ComPtr<IBaseFilter> captureHeld = Hold(captureSink);
    ASSERT_EQ(m_graph->AddFilter(previewHeld.Get(), u"Preview sink"), S_OK);
    ASSERT_EQ(m_graph->AddFilter(captureHeld.Get(), u"Capture sink"), S_OK);
    // VFW_S_NOPREVIEWPIN is a success code: the preview is rendered, but through a Smart Tee on
    // the capture pin. The capture stream rendered next has to work with that tee already in
    // place.
    EXPECT_EQ(m_builder->RenderStream(&PIN_CATEGORY_PREVIEW, card.Get(), nullptr, previewHeld.Get()),
              VFW_S_NOPREVIEWPIN);
    EXPECT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, captureHeld.Get()), S_OK);
    com::ComPtr<IBaseFilter> tee;
    EXPECT_EQ(m_graph->FindFilterByName(u"Smart Tee", tee.Receive()), S_OK);
    // In 700 ms the card makes about 20 frames. Only three are required, so that a slow machine
    // passes too.
    RunFor(700);
    std::vector<int64_t> frames = captureSink->Frames();
    ASSERT_GE(frames.size(), 3u);
    // Strictly rising numbers rule out repeated and reordered frames, while gaps from dropped
    // frames are allowed.
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(frames[i], frames[i - 1]) << "frame numbers read back from the pictures";
    EXPECT_FALSE(previewSink->Frames().empty());
}

TEST_F(CaptureDevices, BehindASmartTeeTheCaptureWaitsForItsStartWhileThePreviewRuns)
{
    com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    auto* previewSink = new FrameSink;
    com::ComPtr<IBaseFilter> previewHeld = AddSink(previewSink, u"Preview sink");
    auto* captureSink = new FrameSink;
    com::ComPtr<IBaseFilter> captureHeld = AddSink(captureSink, u"Capture sink");
    // The capture stream is rendered first here and the preview second, the reverse of the test
    // before, and the preview still reports that it has no pin of its own.
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, captureHeld.Get()), S_OK);
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_PREVIEW, card.Get(), nullptr, previewHeld.Get()),
              VFW_S_NOPREVIEWPIN);
    // The card has no preview pin: the preview stream is the tee's.
    REFERENCE_TIME never = MAXLONGLONG_TIME;
    // As a stop time the largest time means the stream isn't stopped; as a start time, in the next
    // call, it holds the stream back until another ControlStream replaces it. The preview's null
    // start lets it run at once.
    ASSERT_EQ(m_builder->ControlStream(&PIN_CATEGORY_PREVIEW, nullptr, nullptr, &never, 0, 0), S_OK);
    ASSERT_EQ(m_builder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, &never, nullptr, 0, 0), S_OK);
    com::ComPtr<IPin> capturePin;
    // Both controls are fetched to tell them apart: one from the card's pin directly, one through
    // the builder's search. The block must sit on the tee's capture pin, because a card pin that
    // discarded its samples would starve the preview as well.
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IPin, capturePin.ReceiveVoid()), S_OK);
    com::ComPtr<IAMStreamControl> cardControl;
    ASSERT_EQ(cardControl.QueryFrom(capturePin.Get(), IID_IAMStreamControl), S_OK);
    AM_STREAM_INFO info{};
    ASSERT_EQ(cardControl->GetInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags & AM_STREAM_INFO_DISCARDING, 0u) << "the card's own pin feeds the tee on";
    com::ComPtr<IAMStreamControl> teeControl;
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IAMStreamControl,
                                       teeControl.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(teeControl->GetInfo(&info), S_OK);
    EXPECT_NE(info.dwFlags & AM_STREAM_INFO_DISCARDING, 0u) << "the tee's capture pin holds the capture";

    com::ComPtr<IMediaControl> control;
    ASSERT_EQ(control.QueryFrom(m_graph.Get(), IID_IMediaControl), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    Sleep(600);
    EXPECT_TRUE(captureSink->Frames().empty()) << "the capture stream is blocked";
    EXPECT_FALSE(previewSink->Frames().empty()) << "the preview runs meanwhile";
    // This is 1.5 s of stream time in units of 100 ns. The graph has been running for about 0.6 s,
    // so the start normally still lies ahead when it is set.
    REFERENCE_TIME start = 15000000;
    ASSERT_EQ(m_builder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, &start, &never, 0, 0), S_OK);
    com::ComPtr<IAMDroppedFrames> counter;
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IAMDroppedFrames,
                                       counter.ReceiveVoid()),
              S_OK);
    // RunUntil can't be used here, since the graph was already started above so that the stream
    // control could be changed while it runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (captureSink->Times().size() < 10 && std::chrono::steady_clock::now() < deadline)
        Sleep(20);
    control->Stop();
    const std::vector<REFERENCE_TIME> times = captureSink->Times();
    ASSERT_GE(times.size(), 10u);
    for (REFERENCE_TIME t : times)
        EXPECT_GE(t, start) << "nothing taken before the start is captured";
    // The -1 shows that GetNumDropped wrote its result, as the check for zero or more would pass
    // with an untouched 0. The counts are read after Stop, when no frame is on its way and they
    // can be compared with the sink's list.
    long kept = 0, dropped = -1;
    ASSERT_EQ(counter->GetNumNotDropped(&kept), S_OK);
    ASSERT_EQ(counter->GetNumDropped(&dropped), S_OK);
    EXPECT_EQ(kept, static_cast<long>(times.size())) << "the frames counted are those the capture stream passed";
    EXPECT_GE(dropped, 0);

    // Blocking the preview stream leaves the capture stream alone.
    SetUp();
    // SetUp has replaced the graph and the builder, so the filters are made anew for them. The raw
    // sink pointers have to change together with the held ones, because an old sink can go away
    // with its last reference.
    card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    previewSink = new FrameSink;
    previewHeld = AddSink(previewSink, u"Preview sink");
    captureSink = new FrameSink;
    captureHeld = AddSink(captureSink, u"Capture sink");
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, captureHeld.Get()), S_OK);
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_PREVIEW, card.Get(), nullptr, previewHeld.Get()),
              VFW_S_NOPREVIEWPIN);
    // This time the preview gets the start that does not come, and the capture stream is given no
    // times at all.
    ASSERT_EQ(m_builder->ControlStream(&PIN_CATEGORY_PREVIEW, nullptr, &never, nullptr, 0, 0), S_OK);
    RunFor(600);
    EXPECT_TRUE(previewSink->Frames().empty()) << "the blocked preview";
    EXPECT_FALSE(captureSink->Frames().empty());
}

TEST_F(CaptureDevices, ControlStreamBlocksAndReleasesTheCaptureStream)
{
    com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    auto* sink = new FrameSink;
    com::ComPtr<IBaseFilter> held = Hold(sink);
    ASSERT_EQ(m_graph->AddFilter(held.Get(), u"Sink"), S_OK);
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, held.Get()), S_OK);
    REFERENCE_TIME never = MAXLONGLONG_TIME;
    // The null filter leaves it to the builder to find the capture stream in its graph; the later
    // call names the card instead.
    ASSERT_EQ(m_builder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, &never, nullptr, 0, 0), S_OK);
    RunFor(400);
    EXPECT_TRUE(sink->Frames().empty()) << "a blocked pin discards its samples";
    // The null start releases the stream at once, so the same graph delivers on its second run.
    // The 1 and 2 are the cookies for the start and stop events, which are not checked here.
    ASSERT_EQ(m_builder->ControlStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, &never, 1, 2), S_OK);
    RunFor(400);
    EXPECT_FALSE(sink->Frames().empty());
}

TEST_F(CaptureDevices, FramesThatCannotBeHandedOnAreCountedAsDropped)
{
    com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    // In 1200 ms the card makes about 36 frames, while a sink that needs 200 ms for each can take
    // about six. The rest must turn up in the drop count, and the required total of 20 leaves room
    // for a slow start.
    auto* sink = new FrameSink(200);
    com::ComPtr<IBaseFilter> held = Hold(sink);
    ASSERT_EQ(m_graph->AddFilter(held.Get(), u"Slow sink"), S_OK);
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, held.Get()), S_OK);
    RunFor(1200);
    com::ComPtr<IAMDroppedFrames> counter;
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IAMDroppedFrames,
                                       counter.ReceiveVoid()),
              S_OK);
    long dropped = 0, delivered = 0;
    ASSERT_EQ(counter->GetNumDropped(&dropped), S_OK);
    ASSERT_EQ(counter->GetNumNotDropped(&delivered), S_OK);
    EXPECT_GT(dropped, 0);
    // A frame can count as delivered before the sink has entered it, so the sink's number may be
    // lower but not higher.
    EXPECT_GE(delivered, static_cast<long>(sink->Frames().size()));
    EXPECT_GE(dropped + delivered, 20) << "about 30 frames a second were produced";
}

TEST_F(CaptureDevices, TheCompressorCategoryListsTheInstalledCompressorsWithTheirSettings)
{
    std::vector<Device> compressors = DevicesOf(CLSID_VideoCompressorCategory);
    // Looked up by name and not by index, because the list depends on the compressors installed.
    auto jpeg = std::find_if(compressors.begin(), compressors.end(),
                             [](const Device& device) { return device.name == u"Motion JPEG"; });
    ASSERT_NE(jpeg, compressors.end());
    com::ComPtr<IBaseFilter> filter;
    ASSERT_EQ(jpeg->moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
    com::ComPtr<IAMVfwCompressDialogs> dialogs;
    ASSERT_EQ(dialogs.QueryFrom(filter.Get(), IID_IAMVfwCompressDialogs), S_OK);
    // The values 4 and 8 are queries: they ask whether a configuration or about dialog exists and
    // open no window, so the test can run unattended.
    EXPECT_EQ(dialogs->ShowDialog(4, nullptr), S_OK) << "Motion JPEG has a quality to configure";
    EXPECT_EQ(dialogs->ShowDialog(8, nullptr), S_OK) << "every compressor has an about box";
    com::ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.Receive()), S_OK);
    com::ComPtr<IAMVideoCompression> compression;
    IPin* pin = nullptr;
    // The interface sits on a pin and not on the filter, so the pins are tried in turn until one
    // answers. `held` releases each pin, while `compression` keeps its own reference.
    while (!compression && pins->Next(1, &pin, nullptr) == S_OK) {
        com::ComPtr<IPin> held = com::ComPtr<IPin>::Adopt(pin);
        compression.QueryFrom(pin, IID_IAMVideoCompression);
    }
    ASSERT_TRUE(compression);
    long caps = 0;
    long keyFrames = 0;
    double quality = 0;
    ASSERT_EQ(compression->GetInfo(nullptr, nullptr, nullptr, nullptr, &keyFrames, nullptr, &quality, &caps), S_OK);
    // Bit 1 stands for quality and bit 4 for key frames. The calls below match this: both settings
    // are accepted, whereas frames predicted between key frames, which are not among the bits,
    // answer E_NOTIMPL.
    EXPECT_EQ(caps, 1 | 4);
    EXPECT_EQ(compression->put_Quality(0.5), S_OK);
    // Quality runs from 0 to 1. The refused 1.5 must leave the 0.5 set before it, which the saved
    // state relies on below.
    EXPECT_EQ(compression->put_Quality(1.5), E_INVALIDARG);
    EXPECT_EQ(compression->put_PFramesPerKeyFrame(3), E_NOTIMPL);
    EXPECT_EQ(compression->put_KeyFrameRate(12), S_OK);
    // The state block carries the quality and key-frame interval.
    int size = 0;
    // The first call, without a buffer, asks for the size; the second fills a buffer of that size.
    ASSERT_EQ(dialogs->GetState(nullptr, &size), S_OK);
    std::vector<BYTE> state(static_cast<size_t>(size));
    ASSERT_EQ(dialogs->GetState(state.data(), &size), S_OK);
    // Changing the quality to 0.9 after saving makes the check meaningful: only a working SetState
    // can bring 0.5 back.
    EXPECT_EQ(compression->put_Quality(0.9), S_OK);
    ASSERT_EQ(dialogs->SetState(state.data(), size), S_OK);
    EXPECT_EQ(compression->get_Quality(&quality), S_OK);
    EXPECT_DOUBLE_EQ(quality, 0.5);
    // The first byte of the block holds its version, so overwriting it makes the block
    // unacceptable although its size is still right.
    state[0] = 9;
    EXPECT_EQ(dialogs->SetState(state.data(), size), E_INVALIDARG) << "an unknown version";
}

TEST(CaptureTestPicture, ThePictureCarriesItsFrameNumberAndTheAdjustments)
{
    // The three layouts place luma differently: YUY2 in the first byte of each pair, UYVY in the
    // second, and RGB24 not at all, so it must be worked out from the colours. Drawing and reading
    // have to agree for each of them.
    for (const GUID* subtype : {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_UYVY, &MEDIASUBTYPE_RGB24}) {
        std::vector<BYTE> bits(static_cast<size_t>(capture::PictureSize(*subtype, 320, 240)));
        capture::PictureSettings settings;
        capture::DrawTestPicture(settings, 123457, *subtype, 320, 240, bits.data());
        EXPECT_EQ(capture::ReadFrameNumber(*subtype, 320, 240, bits.data()), 123457);
        int normal = capture::MeanLuma(*subtype, 320, 240, bits.data());
        settings.brightness = 200;
        // The brighter picture overwrites the first in the same buffer, which is why its mean was
        // saved in `normal` beforehand.
        capture::DrawTestPicture(settings, 1, *subtype, 320, 240, bits.data());
        EXPECT_GT(capture::MeanLuma(*subtype, 320, 240, bits.data()), normal + 30);
    }
}

TEST_F(CaptureDevices, TheAudioInputTakesTheFormatsOfItsCapabilities)
{
    com::ComPtr<IBaseFilter> audio = AddDevice(CLSID_AudioInputDeviceCategory, u"AudioCap");
    com::ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, audio.Get(), IID_IAMStreamConfig,
                                       config.ReceiveVoid()),
              S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, 44100u);
    EXPECT_EQ(wave->wBitsPerSample, 16);
    EXPECT_EQ(wave->nChannels, 2);
    // The dependent fields have to follow the chosen ones: one channel of 8 bits makes a block of
    // 1 byte, and 8000 blocks a second make 8000 bytes a second.
    wave->nSamplesPerSec = 8000;
    wave->nChannels = 1;
    wave->wBitsPerSample = 8;
    wave->nBlockAlign = 1;
    wave->nAvgBytesPerSec = 8000;
    EXPECT_EQ(config->SetFormat(type), S_OK);
    wave->nSamplesPerSec = 96000;
    EXPECT_TRUE(FAILED(config->SetFormat(type)));
    DeleteMediaType(type);
}

// The sound card's mixer decides what the audio input records: the
// selected line's tone, at its volume, spread by its balance.
TEST_F(CaptureDevices, TheAudioInputRecordsTheMixersSelectedLine)
{
    struct Case {
        const char* what;
        int selected;
        long volume;
        long balance;
        double toneHz;     // 0: silence
        double left, right; // peak of each channel, of full scale
    };
    // Peaks are shares of full scale, and an untouched line gives 0.25. Volume 32767 of 65535
    // halves that to 0.125. Balance lowers only the opposite channel: 100 silences the left one,
    // and -50 leaves the left at 0.25 and brings the right to 0.125.
    const Case cases[] = {
        {"line in as it starts", 0, 65535, 0, 440, 0.25, 0.25},
        {"half the volume", 0, 32767, 0, 440, 0.125, 0.125},
        {"all to the right", 0, 65535, 100, 440, 0.0, 0.25},
        {"half to the left", 0, 65535, -50, 440, 0.25, 0.125},
        {"the microphone", 1, 65535, 0, 660, 0.25, 0.25},
        {"the CD", 2, 65535, 0, 880, 0.25, 0.25},
        {"no line", -1, 65535, 0, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh mixer, or the volume and balance of the previous one would
        // carry over to lines this case does not set.
        capture::ResetSimulatedSoundCard();
        {
            capture::SoundCardMixer& mixer = capture::SimulatedSoundCard();
            // The mixer is shared with the audio input, so it is changed under its own lock. The
            // inner block ends the hold before the graph is built and run.
            std::lock_guard<std::mutex> guard(mixer.lock);
            mixer.selected = c.selected;
            const int line = std::max(c.selected, 0);
            mixer.lines[line].volume = c.volume;
            mixer.lines[line].balance = c.balance;
        }
        NewGraph();
        com::ComPtr<IBaseFilter> audio = AddDevice(CLSID_AudioInputDeviceCategory, u"AudioCap");
        auto* sink = new FrameSink;
        sink->KeepAll();
        com::ComPtr<IBaseFilter> held = Hold(sink);
        ASSERT_EQ(m_graph->AddFilter(held.Get(), u"Sink"), S_OK);
        ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, audio.Get(), nullptr, held.Get()), S_OK);
        RunFor(400);
        std::vector<BYTE> bytes;
        for (const std::vector<BYTE>& block : sink->Kept())
            bytes.insert(bytes.end(), block.begin(), block.end());
        // One frame is four bytes, two channels of 16 bits. The 4410 frames required are 100 ms of
        // sound at 44100 a second, out of a run of about 400 ms.
        const size_t frames = bytes.size() / 4;
        ASSERT_GE(frames, 4410u);
        double peak[2] = {0, 0};
        int crossings = 0;
        int16_t previous = 0;
        for (size_t i = 0; i < frames; ++i) {
            int16_t sample[2];
            std::memcpy(sample, &bytes[i * 4], 4);
            for (int channel = 0; channel < 2; ++channel) {
                const double value = std::abs(sample[channel]) / 32767.0;
                // The limit lies between the tone, which reaches 0.25, and the clicks, which
                // another test finds at 30000 of 32767, about 0.92.
                if (value < 0.6) // the clicks at whole seconds are not the tone
                    peak[channel] = std::max(peak[channel], value);
            }
            // Crossings are counted on the louder channel, because balance can silence the other
            // one and a silent channel has none. When both are equal the left is used.
            const int16_t loud = c.left >= c.right ? sample[0] : sample[1];
            if (i > 0 && (loud < 0) != (previous < 0))
                ++crossings;
            previous = loud;
        }
        EXPECT_NEAR(peak[0], c.left, 0.01);
        EXPECT_NEAR(peak[1], c.right, 0.01);
        // A tone crosses zero twice in each cycle. At 440 Hz, 0.4 s hold 176 cycles and so 352
        // crossings; 352 / 2 / 0.4 gives 440 again. Silence has no pitch to compare, so that case
        // is left out.
        if (c.toneHz > 0) {
            EXPECT_NEAR(crossings / 2.0 / (frames / 44100.0), c.toneHz, c.toneHz * 0.05);
        }
    }
    capture::ResetSimulatedSoundCard();
}

TEST_F(CaptureDevices, TheCamcorderDeliversRealDvFrames)
{
    com::ComPtr<IBaseFilter> dv = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap", 1);
    auto* sink = new FrameSink;
    com::ComPtr<IBaseFilter> held = Hold(sink);
    ASSERT_EQ(m_graph->AddFilter(held.Get(), u"Sink"), S_OK);
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, dv.Get(), nullptr, held.Get()), S_OK);
    // The wait is for the first sample and not for a fixed time, so that a slow start of the
    // camcorder does not matter.
    RunUntil([&] { return !sink->Sizes().empty(); });
    std::vector<long> sizes = sink->Sizes();
    ASSERT_FALSE(sizes.empty());
    // A 525/60 DV frame has a fixed size: 10 sequences of 150 blocks of 80 bytes make 120000.
    EXPECT_EQ(sizes[0], 120000) << "a 525/60 frame";
}

// A null pin or a failed query gives an empty name, so a comparison fails in the test instead of
// crashing it. The filter reference that comes with the pin information is released here.
std::u16string PinName(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return u"";
    if (info.pFilter)
        info.pFilter->Release();
    return info.achName;
}

TEST_F(CaptureDevices, FindInterfaceAnswersFromThePinTheCompanionsAndTheRenderer)
{
    // The options are set before the device is bound, so that the card is made with a preview pin
    // and with a second crossbar for audio.
    setenv("KESTRELON_SIMULATED_CAPTURE_OPTIONS", "preview,audiocrossbar", 1);
    com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    com::ComPtr<IPin> capture, preview;
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IPin, capture.ReceiveVoid()), S_OK);
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_PREVIEW, card.Get(), IID_IPin, preview.ReceiveVoid()), S_OK);
    EXPECT_EQ(PinName(capture.Get()), u"Capture");
    EXPECT_EQ(PinName(preview.Get()), u"Preview");
    com::ComPtr<IAMStreamConfig> config, pinConfig;
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IAMStreamConfig, config.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(pinConfig.QueryFrom(capture.Get(), IID_IAMStreamConfig), S_OK);
    // Comparing the pointers shows that the builder returned the interface of this very pin and
    // not one of the same kind from elsewhere.
    EXPECT_EQ(config.Get(), pinConfig.Get()) << "the capture pin's own";

    // The companions come in front of the card by their mediums.
    struct Case {
        const GUID* category;
        REFIID iid;
        const char* what;
    };
    const Case found[] = {{&LOOK_UPSTREAM_ONLY, IID_IAMCrossbar, "crossbar upstream"},
                          {&PIN_CATEGORY_CAPTURE, IID_IAMTVTuner, "tuner on the capture path"},
                          {&PIN_CATEGORY_CAPTURE, IID_IAMTVAudio, "TV audio on the capture path"},
                          {&PIN_CATEGORY_CAPTURE, IID_IAMDroppedFrames, "the capture pin's frame counts"},
                          {&PIN_CATEGORY_CAPTURE, IID_IAMVideoProcAmp, "the filter's picture adjustments"}};
    for (const Case& c : found) {
        com::ComPtr<IUnknown> object;
        EXPECT_EQ(m_builder->FindInterface(c.category, card.Get(), c.iid, object.ReceiveVoid()), S_OK) << c.what;
    }
    com::ComPtr<IAMCrossbar> first;
    ASSERT_EQ(m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, card.Get(), IID_IAMCrossbar, first.ReceiveVoid()), S_OK);
    // The input counts tell the two crossbars apart: five on the one next to the card, three on
    // the audio crossbar.
    LONG outputs = 0, inputs = 0;
    first->get_PinCounts(&outputs, &inputs);
    EXPECT_EQ(inputs, 5) << "the nearest crossbar first";
    com::ComPtr<IBaseFilter> firstFilter;
    ASSERT_EQ(firstFilter.QueryFrom(first.Get(), IID_IBaseFilter), S_OK);
    com::ComPtr<IAMCrossbar> second;
    // The search starts from the first crossbar's filter and looks only upstream, so it passes
    // over that crossbar and reaches the one in front of it.
    ASSERT_EQ(m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, firstFilter.Get(), IID_IAMCrossbar, second.ReceiveVoid()),
              S_OK);
    ASSERT_NE(second.Get(), first.Get());
    second->get_PinCounts(&outputs, &inputs);
    EXPECT_EQ(inputs, 3) << "the audio crossbar in front of the first";
    ASSERT_EQ(second->Route(0, 1), S_OK);
    EXPECT_EQ(capture::SimulatedCard().audioSource, PhysConn_Audio_Mic);
    EXPECT_EQ(CountOfClass(capture::CLSID_SimulatedTVTuner), 1) << "one tuner feeds the crossbar and the TV audio";

    // No video window before the capture stream is rendered; then the
    // renderer past the capture pin answers.
    com::ComPtr<IVideoWindow> window;
    // The window interface belongs to a renderer, and there is none in the graph until the next
    // call. That call names no sink, so the builder picks the renderer, and success is tested
    // loosely because the exact code is not the point.
    EXPECT_TRUE(FAILED(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IVideoWindow,
                                                window.ReceiveVoid())));
    ASSERT_TRUE(SUCCEEDED(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, nullptr)));
    EXPECT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IVideoWindow, window.ReceiveVoid()),
              S_OK);
}

TEST_F(CaptureDevices, APreviewPinIsRenderedAsItIsAndAMissingOneThroughOneTee)
{
    for (bool previewPin : {true, false}) {
        SCOPED_TRACE(previewPin ? "with a preview pin" : "without");
        SetUp();
        // This has to stand between SetUp, which clears the options, and AddDevice, which makes
        // the card.
        setenv("KESTRELON_SIMULATED_CAPTURE_OPTIONS", previewPin ? "preview" : "", 1);
        com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
        auto* previewSink = new FrameSink;
        com::ComPtr<IBaseFilter> previewHeld = AddSink(previewSink, u"Preview sink");
        auto* captureSink = new FrameSink;
        com::ComPtr<IBaseFilter> captureHeld = AddSink(captureSink, u"Capture sink");
        // The preview is rendered first in both rounds. With a pin of its own the answer is a
        // plain S_OK and no tee may appear; without one, exactly one tee must serve both streams.
        EXPECT_EQ(m_builder->RenderStream(&PIN_CATEGORY_PREVIEW, card.Get(), nullptr, previewHeld.Get()),
                  previewPin ? S_OK : VFW_S_NOPREVIEWPIN);
        EXPECT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, captureHeld.Get()), S_OK);
        EXPECT_EQ(CountOfClass(CLSID_SmartTee), previewPin ? 0 : 1);
        RunFor(500);
        EXPECT_FALSE(previewSink->Frames().empty());
        EXPECT_FALSE(captureSink->Frames().empty());
        TearDown();
    }
}

TEST_F(CaptureDevices, TheOutputFileOfTheBuilderIsWrittenByItsMuxAndSink)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running at the same time from writing to the
    // same file.
    const std::string path =
        (fs::temp_directory_path() / ("capture-builder-" + std::to_string(::getpid()) + ".avi")).string();
    // Each byte becomes one UTF-16 unit, which is right only for a path in ASCII.
    const std::u16string wide(path.begin(), path.end());
    com::ComPtr<IBaseFilter> mux;
    com::ComPtr<IFileSinkFilter> sink;
    // An unsupported type has to be refused with its own code, and the refusal must not keep the
    // following call from succeeding with the same pointers.
    EXPECT_EQ(m_builder->SetOutputFileName(&MEDIASUBTYPE_WAVE, wide.c_str(), mux.Receive(), sink.Receive()),
              E_NOTIMPL);
    ASSERT_EQ(m_builder->SetOutputFileName(&MEDIASUBTYPE_Avi, wide.c_str(), mux.Receive(), sink.Receive()), S_OK);
    ASSERT_TRUE(mux && sink);
    com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    // The multiplexer stands where other tests pass their sink, so the captured frames flow into
    // the file that was set up above.
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, mux.Get()), S_OK);
    // Runs until the card has handed the mux a dozen frames and more,
    // however slowly a busy machine lets it deliver them.
    com::ComPtr<IAMDroppedFrames> counter;
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IAMDroppedFrames,
                                       counter.ReceiveVoid()),
              S_OK);
    // The predicate also requires the counter call to succeed. It waits for more than 15 frames,
    // while only more than 10 decoded ones are demanded below, which leaves a margin for frames
    // still on their way at the stop.
    RunUntil([&] {
        long delivered = 0;
        return SUCCEEDED(counter->GetNumNotDropped(&delivered)) && delivered > 15;
    });
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    // The file is removed before the assertions, since a failing ASSERT would leave the test and
    // the file behind. The error code form keeps a failed removal from throwing.
    std::error_code ignored;
    fs::remove(path, ignored);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.format, "avi");
    ASSERT_TRUE(file.Video());
    EXPECT_GT(file.Video()->decoded, 10);
}

TEST_F(CaptureDevices, AStreamStartedAtAStreamTimeDeliversNothingBeforeIt)
{
    com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    auto* sink = new FrameSink;
    com::ComPtr<IBaseFilter> held = AddSink(sink, u"Sink");
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, held.Get()), S_OK);
    REFERENCE_TIME never = MAXLONGLONG_TIME;
    // The stream is blocked first and then given a start of 1.5 s, so the later request must
    // replace the earlier one. The 7 and 8 are the cookies that come back with the start and stop
    // events.
    ASSERT_EQ(m_builder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, &never, nullptr, 0, 0), S_OK);
    REFERENCE_TIME start = 15000000;
    ASSERT_EQ(m_builder->ControlStream(&PIN_CATEGORY_CAPTURE, card.Get(), &start, &never, 7, 8), S_OK);
    com::ComPtr<IMediaEvent> events;
    ASSERT_EQ(events.QueryFrom(m_graph.Get(), IID_IMediaEvent), S_OK);
    com::ComPtr<IMediaControl> control;
    ASSERT_EQ(control.QueryFrom(m_graph.Get(), IID_IMediaControl), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!started && std::chrono::steady_clock::now() < deadline) {
        LONG code = 0;
        LONG_PTR first = 0, second = 0;
        // Each call waits up to 50 ms for an event, so the loop needs no sleep of its own and
        // looks at the deadline between calls.
        if (events->GetEvent(&code, &first, &second, 50) != S_OK)
            continue;
        if (code == EC_STREAM_CONTROL_STARTED) {
            started = true;
            EXPECT_EQ(second, 7) << "the start cookie";
        }
        // Parameters of events the test does not care about are freed as well, since some event
        // types carry strings or references in them.
        events->FreeEventParams(code, first, second);
    }
    // The event announces the start; this pause lets samples from after it reach the sink, so the
    // list checked below is not empty.
    Sleep(300);
    control->Stop();
    EXPECT_TRUE(started);
    const std::vector<REFERENCE_TIME> times = sink->Times();
    ASSERT_FALSE(times.empty());
    for (REFERENCE_TIME t : times)
        EXPECT_GE(t, start) << "no sample before the start reaches the sink";
}

TEST_F(CaptureDevices, TheCardDeliversItsFramesInOrderAtItsRate)
{
    struct Case {
        int width, height;
        const GUID* subtype;
    };
    // The rounds differ in size and in byte layout, so a frame number that reads back correctly
    // shows that the card uses the format it was given.
    for (const Case& c : {Case{320, 240, &MEDIASUBTYPE_UYVY}, Case{640, 480, &MEDIASUBTYPE_YUY2}}) {
        SCOPED_TRACE(c.width);
        SetUp();
        com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
        com::ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IAMStreamConfig,
                                           config.ReceiveVoid()),
                  S_OK);
        AM_MEDIA_TYPE* type = nullptr;
        ASSERT_EQ(config->GetFormat(&type), S_OK);
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        type->subtype = *c.subtype;
        info->bmiHeader.biWidth = c.width;
        info->bmiHeader.biHeight = c.height;
        // The first field of these subtype GUIDs is the FOURCC, which is what biCompression holds
        // for YUV formats.
        info->bmiHeader.biCompression = c.subtype->Data1;
        // Both formats take two bytes a pixel: 320x240 gives 153600 bytes and 640x480 gives
        // 614400. The sink's sizes are checked against the same product.
        info->bmiHeader.biSizeImage = static_cast<DWORD>(c.width * c.height * 2);
        info->AvgTimePerFrame = 333667;
        type->lSampleSize = info->bmiHeader.biSizeImage;
        // The format has to be set before the pin is connected by RenderStream, so that the
        // connection is made with it.
        ASSERT_EQ(config->SetFormat(type), S_OK);
        DeleteMediaType(type);
        auto* sink = new FrameSink;
        com::ComPtr<IBaseFilter> held = AddSink(sink, u"Sink");
        ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, held.Get()), S_OK);
        RunFor(2000);
        const std::vector<int64_t> frames = sink->Frames();
        const std::vector<REFERENCE_TIME> times = sink->Times();
        // 2 s at 29.97 frames a second, the frames a slow machine dropped
        // counted by their numbers.
        ASSERT_GT(frames.size(), 10u);
        EXPECT_GT(frames.back() - frames.front() + 1, 40) << "2 s at 29.97 frames a second";
        EXPECT_EQ(sink->Sizes()[0], c.width * c.height * 2);
        for (size_t i = 1; i < frames.size(); ++i) {
            ASSERT_GT(frames[i], frames[i - 1]) << "the frame numbers read back from the pictures";
            // A frame dropped between two leaves a gap of whole frames.
            const double expected = static_cast<double>(frames[i] - frames[i - 1]) * 333667.0;
            // For neighbouring frames 333667 units are expected, and with one frame missing
            // between them 667334. The tolerance of 10000 units is 1 ms.
            EXPECT_NEAR(static_cast<double>(times[i] - times[i - 1]), expected, 10000.0) << "frame " << frames[i];
        }
        TearDown();
    }
}

// The number of distinct luma values below the frame number band of a
// YUY2 picture: the routed input's pattern (few for bars and the
// checker board, many for the ramp).
size_t DistinctLuma(const std::vector<BYTE>& picture, int width, int height)
{
    // Rows 0 to 15 are skipped, because the number band changes from frame to frame and would add
    // values of its own. In YUY2 luma is every second byte, so pixel x of row y lies at y * width
    // * 2 + x * 2.
    std::set<BYTE> values;
    for (int y = 16; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values.insert(picture[static_cast<size_t>(y) * width * 2 + x * 2]);
    return values.size();
}

TEST_F(CaptureDevices, AdjustmentsAndRoutesChangeThePicture)
{
    com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    auto* sink = new FrameSink;
    com::ComPtr<IBaseFilter> held = AddSink(sink, u"Sink");
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, held.Get()), S_OK);
    com::ComPtr<IAMVideoProcAmp> procAmp;
    ASSERT_EQ(procAmp.QueryFrom(card.Get(), IID_IAMVideoProcAmp), S_OK);
    com::ComPtr<IAMCrossbar> crossbar;
    ASSERT_EQ(m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, card.Get(), IID_IAMCrossbar, crossbar.ReceiveVoid()),
              S_OK);
    // Each call runs the stopped graph again for 300 ms and returns the last sample received.
    // Adjustments and routes are changed between the runs, so the last sample comes from well
    // after the change.
    auto picture = [&] {
        RunFor(300);
        return sink->Last();
    };
    const std::vector<BYTE> normal = picture();
    // The card is used in its default format here, 320x240 YUY2, which is 153600 bytes. The luma
    // functions below depend on exactly this layout.
    ASSERT_EQ(normal.size(), 320u * 240 * 2);
    const int normalLuma = capture::MeanLuma(MEDIASUBTYPE_YUY2, 320, 240, normal.data());
    ASSERT_EQ(procAmp->Set(VideoProcAmp_Brightness, 230, VideoProcAmp_Flags_Manual), S_OK);
    const std::vector<BYTE> bright = picture();
    EXPECT_GT(capture::MeanLuma(MEDIASUBTYPE_YUY2, 320, 240, bright.data()), normalLuma + 30);
    // The brightness goes back to its earlier level before the inputs are compared, since strong
    // brightening could merge luma values at the upper limit and change their number.
    ASSERT_EQ(procAmp->Set(VideoProcAmp_Brightness, 128, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_GT(DistinctLuma(normal, 320, 240), 50u) << "the ramp of the composite input";
    ASSERT_EQ(crossbar->Route(0, 2), S_OK);
    EXPECT_EQ(DistinctLuma(picture(), 320, 240), 2u) << "the checker board of S-video";
    ASSERT_EQ(crossbar->Route(0, 0), S_OK);
    EXPECT_EQ(DistinctLuma(picture(), 320, 240), 8u) << "the colour bars of the tuner";
}

TEST_F(CaptureDevices, TheAudioInputClicksOnEveryWholeSecond)
{
    com::ComPtr<IBaseFilter> audio = AddDevice(CLSID_AudioInputDeviceCategory, u"AudioCap");
    auto* sink = new FrameSink;
    sink->KeepAll();
    com::ComPtr<IBaseFilter> held = AddSink(sink, u"Sink");
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, audio.Get(), nullptr, held.Get()), S_OK);
    // A run of 2.3 s covers at least two whole seconds wherever within a second it begins, as the
    // count of two at the end requires.
    RunFor(2300);
    const std::vector<std::vector<BYTE>> blocks = sink->Kept();
    const std::vector<REFERENCE_TIME> times = sink->Times();
    ASSERT_EQ(blocks.size(), times.size());
    ASSERT_FALSE(blocks.empty());
    std::set<REFERENCE_TIME> seconds;
    REFERENCE_TIME end = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto* samples = reinterpret_cast<const int16_t*>(blocks[b].data());
        const size_t count = blocks[b].size() / 4; // 16-bit stereo
        // The end of a block follows from its length: 4410 frames last 1000000 units, or 100 ms.
        // The next block has to start at exactly this time, so the integer division must be the
        // same on both sides.
        end = times[b] + static_cast<REFERENCE_TIME>(count) * 10000000 / 44100;
        if (b + 1 < blocks.size()) {
            EXPECT_EQ(end, times[b + 1]) << "the blocks follow each other without gap";
        }
        for (size_t i = 0; i < count; ++i) {
            // Only the left channel is examined. The tone stays near a quarter of full scale,
            // about 8200, so a value of 30000 or more belongs to a click.
            if (std::abs(samples[2 * i]) < 30000)
                continue;
            const REFERENCE_TIME at = times[b] + static_cast<REFERENCE_TIME>(i) * 10000000 / 44100;
            // A click lasts 2 ms, or 20000 units, and 227 more allow for one sample at 44100 a
            // second. A loud sample at 10015000 is 15000 into second 1 and passes. The set then
            // joins all samples of one click into a single entry.
            EXPECT_LT(at % 10000000, 20000 + 227) << "a click at " << at;
            seconds.insert(at / 10000000);
        }
    }
    // Every whole second whose click the blocks cover, and no other. A click
    // cut by the first block's start (a run that began within a click, as a
    // busy machine may start it) or by the last block's end may be heard in
    // part or not at all.
    std::set<REFERENCE_TIME> wanted;
    const REFERENCE_TIME front = times.front();
    // The count starts with the second in which the first block begins, even if that block missed
    // its click.
    for (REFERENCE_TIME second = front / 10000000; second * 10000000 < end; ++second) {
        const REFERENCE_TIME click = second * 10000000;
        // With blocks from 5000 on, the click at 0 has begun already but lasts until 20000, so it
        // is cut and wanted only if it was heard. With blocks from 300000 on, it is long over and
        // neither whole nor cut, so hearing it would be an error.
        const bool whole = click >= front && click + 20000 + 227 < end;
        const bool cut = click + 20000 > front && !whole;
        if (whole || (cut && seconds.count(second)))
            wanted.insert(second);
    }
    EXPECT_GE(wanted.size(), 2u);
    EXPECT_EQ(seconds, wanted) << "one click at each whole second; " << blocks.size() << " blocks from " << front
                               << " to " << end;
}

TEST_F(CaptureDevices, TheCamcordersFramesDecodeAsDv)
{
    com::ComPtr<IBaseFilter> dv = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap", 1);
    auto* sink = new FrameSink;
    com::ComPtr<IBaseFilter> held = AddSink(sink, u"Sink");
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, dv.Get(), nullptr, held.Get()), S_OK);
    RunUntil([&] { return !sink->Sizes().empty(); });
    const std::vector<BYTE> frame = sink->Last();
    ASSERT_EQ(frame.size(), 120000u) << "a 525/60 frame";
    av::CodecPtr decoder;
    // FFmpeg reports errors as negative numbers, so zero or more is success. Decoding with an
    // independent decoder shows that the bytes are a real DV picture and not merely of the right
    // size.
    ASSERT_GE(av::OpenDecoder(AV_CODEC_ID_DVVIDEO, decoder), 0);
    av::FramePtr picture(av_frame_alloc());
    ASSERT_GE(av::DecodePicture(decoder.get(), std::span<const uint8_t>(frame.data(), frame.size()), picture.get()),
              0);
    EXPECT_EQ(picture->width, 720);
    EXPECT_EQ(picture->height, 480);
}

TEST_F(CaptureDevices, DroppedAndKeptFramesAddUpToTheFramesMade)
{
    com::ComPtr<IBaseFilter> card = AddDevice(CLSID_VideoInputDeviceCategory, u"VidCap");
    // At 150 ms a frame the sink takes about 10 frames in the 1.5 s of the run, out of some 45
    // made, so the drops clearly outnumber the kept ones.
    auto* sink = new FrameSink(150);
    com::ComPtr<IBaseFilter> held = AddSink(sink, u"Slow sink");
    ASSERT_EQ(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, card.Get(), nullptr, held.Get()), S_OK);
    const double ran = RunFor(1500);
    com::ComPtr<IAMDroppedFrames> counter;
    ASSERT_EQ(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IAMDroppedFrames,
                                       counter.ReceiveVoid()),
              S_OK);
    long dropped = 0, kept = 0;
    counter->GetNumDropped(&dropped);
    counter->GetNumNotDropped(&kept);
    EXPECT_GT(dropped, kept) << "a sink that takes 150 ms a frame keeps few of them";
    // A frame on its way when the graph stopped may not have been shown.
    EXPECT_NEAR(static_cast<double>(kept), static_cast<double>(sink->Frames().size()), 1.0);
    // Every frame up to the last one kept is accounted for, and no more
    // were counted than the run could make.
    const std::vector<REFERENCE_TIME> times = sink->Times();
    ASSERT_FALSE(times.empty());
    // The number of frames made between the first and the last one kept follows from their times:
    // 14000000 units apart gives 41 intervals and so 42 frames. This is a lower bound, since
    // frames dropped after the last kept one are counted too.
    const long lastMade = static_cast<long>((times.back() - times.front()) / 333667) + 1;
    EXPECT_GE(dropped + kept, lastMade);
    // The upper bound uses the measured time and not the 1500 ms asked for, as a busy machine may
    // run longer. For 1.5 s it is about 46.
    EXPECT_LE(static_cast<double>(dropped + kept), ran * 29.97 + 1.0);
}

TEST_F(CaptureDevices, AGoneDeviceIsFoundAgainWhenItComesBack)
{
    setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "card=Card", 1);
    std::vector<Device> video = DevicesOf(CLSID_VideoInputDeviceCategory);
    ASSERT_FALSE(video.empty());
    // The card is taken out of the list while the test still holds its moniker, which must then
    // fail with ERROR_KEY_DELETED.
    setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "card=", 1);
    com::ComPtr<IBaseFilter> filter;
    EXPECT_EQ(video[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()),
              static_cast<HRESULT>(0x800703FA));
    setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "card=Card", 1);
    // Once the card is back, a fresh listing supplies the moniker to bind. The same `filter` is
    // used again, as the failed attempt was not expected to fill it.
    std::vector<Device> again = DevicesOf(CLSID_VideoInputDeviceCategory);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].name, u"Card");
    EXPECT_EQ(again[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
}

TEST_F(CaptureDevices, OnlyRealDevicesOnAMachineWithoutThemListsNothing)
{
    setenv("KESTRELON_CAPTURE_DEVICES", "real", 1);
    for (const GUID* category : {&CLSID_VideoInputDeviceCategory, &CLSID_AudioInputDeviceCategory,
                                 &AM_KSCATEGORY_CROSSBAR, &AM_KSCATEGORY_TVTUNER}) {
        // Starting from E_FAIL shows that the S_FALSE checked below was really delivered by the
        // enumerator.
        HRESULT hr = E_FAIL;
        const bool empty = DevicesOf(*category, &hr).empty();
        // The expected result holds only where no capture hardware is present, so the test skips
        // itself at the first category that lists a device.
        if (!empty)
            GTEST_SKIP() << "this machine has capture devices";
        EXPECT_EQ(hr, S_FALSE);
    }
}

} // namespace
