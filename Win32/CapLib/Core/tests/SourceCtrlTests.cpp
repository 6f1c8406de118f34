// The source controllers and picture adjusters: the range mapping, the
// size and subtype tables, the DirectShow controller's crossbars, tuner and
// capture formats over interfaces of the test's own, the Hauppauge
// controller over a stand-in "hcwAV.dll" and the Matrox controller's
// layouts from version records of the test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Com/Object.h"
#include "Platform/Win/Kernel/ModuleImage.h"
#include "Platform/Win/Kernel/tests/VersionRecord.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/QORSourceCtrl.h"
#include "tests/support/ScopedRegistry.h"

namespace {

// Bits of DirectShow's AnalogVideoStandard. Being single bits they can be joined into a set, as
// GetAvailableStandards does further down.
constexpr LONG kNtscM = 0x1;
constexpr LONG kPalB = 0x10;
constexpr LONG kPalM = 0x200;
constexpr LONG kSecamB = 0x1000;

// --- the mapping ---------------------------------------------------------------------

struct MappingCase {
    // One row tests both directions: value must give percent, and percent must give back. The two
    // need not be inverse, as 128 gives 50 and 50 gives 127.
    int minimum, maximum, value, percent, back;
};

TEST(RangeMapping, DeviceValuesAndPercentsMapAsWritten)
{
    // value -> ToPercent; percent -> FromPercent.
    const MappingCase cases[] = {
        {0, 255, 128, 50, 127},          // 50 x 2.55 + 0.5 falls just below 128
        {0, 255, 255, 100, 255},         // 100 writes the top
        {0, 255, 0, 0, 0},
        {-10000, 10000, 0, 50, 0},
        {-10000, 10000, 10000, 100, 10000},
        {-10000, 10000, -10000, 0, -10000},
        {-10000, 10000, 30000, 100, 10000},  // outside the range: clamped
        {-10000, 10000, -30000, 0, -10000},
        {7, 7, 7, 0, 7},                  // an empty range reads 0
        {7, 7, 99, 0, 7},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " value " << c.value);
        EXPECT_EQ(ToPercent(c.value, c.minimum, c.maximum, 0, 100), c.percent);
        // The expected percent is passed on, not the one ToPercent just returned, so a fault in
        // one direction does not disturb the check of the other.
        EXPECT_EQ(FromPercent(c.percent, c.minimum, c.maximum, 0, 100), c.back);
    }
    EXPECT_EQ(FromPercent(50, 0, 255, 0, 100), 127);
    EXPECT_EQ(FromPercent(100, -10000, 10000, 0, 100), 10000);
    EXPECT_EQ(FromPercent(150, 0, 255, 0, 100), 255) << "a percent past 100 clamps";
    // The scale is the device range divided by the percent range, here 255 / 100.
    EXPECT_DOUBLE_EQ(RangeScale(0, 255, 0, 100), 2.55);
    // An empty percent range would divide by zero; the scale is 1.0 instead.
    EXPECT_DOUBLE_EQ(RangeScale(0, 255, 50, 50), 1.0);
}

TEST(CaptureTables, FrameSizeBitsAndSubtypes)
{
    // Each known size has a bit of its own, so a set of sizes fits in one int. A size outside the
    // table gives 0 and adds nothing when it is joined to a mask.
    const struct {
        int width, height, bits;
    } sizes[] = {{720, 480, 0x1},    {352, 480, 0x2},     {352, 240, 0x4},     {720, 576, 0x100},
                 {352, 576, 0x200},  {352, 288, 0x400},   {640, 480, 0x10000}, {320, 240, 0x20000},
                 {160, 120, 0x40000}, {384, 288, 0},      {0, 0, 0}};
    for (const auto& s : sizes)
        EXPECT_EQ(SizeBits(s.width, s.height), s.bits) << s.width << "x" << s.height;
    // A FOURCC holds its first character in the lowest byte, so YUY2 is written 0x32595559. The
    // index is also the order of preference that GetCaptureFormats follows, and -1 means the
    // subtype is not in the table.
    const struct {
        DWORD fourcc;
        int index;
    } subtypes[] = {{0x32595559, 0}, {0x59565955, 1}, {0x59555956, 2}, {0x3231564E, -1}, {0, -1}};
    for (const auto& s : subtypes)
        EXPECT_EQ(SubtypeIndexFromFourcc(s.fourcc), s.index) << std::hex << s.fourcc;
}

// --- the proc amp adjuster -------------------------------------------------------------

struct PropertyRange {
    long minimum, maximum, defaultValue, value;
};

// A device whose properties are the entries of a map. A property without an entry answers
// E_PROP_ID_UNSUPPORTED from all three methods, which is how a test describes a device that lacks
// it.
class FakeProcAmp : public com::Object<com::Implements<IAMVideoProcAmp, IID_IAMVideoProcAmp>> {
public:
    std::map<long, PropertyRange> properties;
    // Holds the successful writes in order; a write to a missing property is turned away before it
    // gets here.
    std::vector<std::pair<long, long>> sets;

    HRESULT STDMETHODCALLTYPE GetRange(long property, long* minimum, long* maximum, long* step, long* defaultValue,
                                       long* caps) override
    {
        auto it = properties.find(property);
        if (it == properties.end())
            return E_PROP_ID_UNSUPPORTED;
        *minimum = it->second.minimum;
        *maximum = it->second.maximum;
        *step = 1;
        *defaultValue = it->second.defaultValue;
        *caps = 2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Set(long property, long value, long flags) override
    {
        auto it = properties.find(property);
        if (it == properties.end())
            return E_PROP_ID_UNSUPPORTED;
        // The value 2 is DirectShow's flag for manual control, which GetRange also names as the
        // one capability. The adjuster must pass it, or it would ask for an automatic setting the
        // device does not offer.
        EXPECT_EQ(flags, 2) << "manual";
        sets.emplace_back(property, value);
        it->second.value = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Get(long property, long* value, long* flags) override
    {
        auto it = properties.find(property);
        if (it == properties.end())
            return E_PROP_ID_UNSUPPORTED;
        *value = it->second.value;
        *flags = 2;
        return S_OK;
    }
};

// Keeps the fake's own type in the pointer, so a test can set its public fields as well as hand
// out its interface.
template <typename T> com::ComPtr<T> Make()
{
    com::ComPtr<T> made;
    made = new T;
    return made;
}

TEST(ProcAmpAdjust, EachPropertyMapsThroughItsOwnRange)
{
    auto amp = Make<FakeProcAmp>();
    // The keys are DirectShow's numbers for the properties. Number 3, saturation, is left out on
    // purpose and serves as the property the device lacks.
    amp->properties[0] = {0, 255, 128, 128};          // brightness
    amp->properties[1] = {-10000, 10000, 0, 0};       // contrast
    amp->properties[2] = {5, 5, 5, 5};                // hue: min equal to max
    QORProcAmpAdjust adjust(amp.Get());
    EXPECT_TRUE(adjust.HasBrightness());
    EXPECT_TRUE(adjust.HasContrast());
    EXPECT_TRUE(adjust.HasHue());
    EXPECT_FALSE(adjust.HasSaturation());
    EXPECT_EQ(adjust.GetBrightness(), 50);
    // Zero lies in the middle of -10000..10000: 10000 of 20000 is 50 percent.
    EXPECT_EQ(adjust.GetContrast(), 50);
    EXPECT_EQ(adjust.GetHue(), 0);
    int low = -1, high = -1;
    adjust.GetHueRange(&low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0) << "min equal to max reads 0..0";
    adjust.GetBrightnessRange(&low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);

    // Brightness is written before and after contrast, so an adjuster that kept the range of the
    // last property it touched would write a wrong third value.
    adjust.SetBrightness(50);
    adjust.SetContrast(100);
    adjust.SetBrightness(100);
    // 50 percent of 0..255 is 127 after the rounding shown in the mapping table, 100 percent of
    // contrast is its maximum of 10000, and 100 percent of brightness is 255.
    const std::vector<std::pair<long, long>> written = {{0, 127}, {1, 10000}, {0, 255}};
    EXPECT_EQ(amp->sets, written) << "brightness through 0..255 although contrast's range is wider";
    EXPECT_EQ(adjust.GetBrightnessDefault(), 50);
    EXPECT_EQ(adjust.GetSaturationDefault(), 0) << "no range: 0";
    EXPECT_EQ(adjust.GetSaturation(), 0);
    adjust.SetSaturation(40);
    EXPECT_EQ(amp->sets.size(), 3u) << "a property the device lacks is not written";

    // An adjuster without an interface has to behave like a device with no properties: reads give
    // 0 and writes do nothing.
    QORProcAmpAdjust none(static_cast<IAMVideoProcAmp*>(nullptr));
    EXPECT_FALSE(none.HasBrightness());
    EXPECT_EQ(none.GetBrightness(), 0);
    none.SetBrightness(10);
}

// --- the DirectShow controller ------------------------------------------------------------

struct CrossbarPinInfo {
    // The type is one of DirectShow's physical connector numbers. The related field is the index
    // of the pin that belongs with this one, on the same side of the crossbar, and joins a video
    // pin to its audio pin.
    LONG type;
    LONG related;
};

// A crossbar with five inputs and two outputs that keeps its routing, so a later question about
// the current input sees what an earlier Route call did.
class FakeCrossbar : public com::Object<com::Implements<IAMCrossbar, IID_IAMCrossbar>> {
public:
    // The inputs are tuner, composite and S-Video, then the audio of the tuner and the audio line.
    // Composite and S-Video both name input 4, the line, as their audio, while the tuner names
    // input 3.
    std::vector<CrossbarPinInfo> inputs = {{1, 3}, {2, 4}, {3, 4}, {0x1000, 0}, {0x1001, 1}};
    // Output 0 is the video decoder and names output 1, the audio decoder, as its partner.
    std::vector<CrossbarPinInfo> outputs = {{12, 1}, {0x1009, 0}};
    // At the start the decoder takes input 1, composite, and the audio output takes input 4, the
    // line.
    std::map<LONG, LONG> routed = {{0, 1}, {1, 4}};
    // Only the calls to Route, in order. The starting routes above are not in it, so an empty list
    // means the controller left the crossbar alone.
    std::vector<std::pair<LONG, LONG>> routes;

    // The interface gives the output count first and the input count second; swapping them would
    // still compile, as both are LONG pointers.
    HRESULT STDMETHODCALLTYPE get_PinCounts(LONG* out, LONG* in) override
    {
        *out = static_cast<LONG>(outputs.size());
        *in = static_cast<LONG>(inputs.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CanRoute(LONG, LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Route(LONG output, LONG input) override
    {
        routes.emplace_back(output, input);
        routed[output] = input;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRoutedTo(LONG output, LONG* input) override
    {
        *input = routed.count(output) ? routed[output] : -1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* type) override
    {
        const auto& pins = isInput ? inputs : outputs;
        // The controller can search pins by index without running past the end: an index outside
        // the side it asked for is an error and writes nothing.
        if (index < 0 || index >= static_cast<LONG>(pins.size()))
            return E_INVALIDARG;
        *related = pins[static_cast<size_t>(index)].related;
        *type = pins[static_cast<size_t>(index)].type;
        return S_OK;
    }
};

// A tuner that only remembers a channel. It lists IAMTuner besides IAMTVTuner because the second
// interface derives from the first, and a query for either must succeed.
class FakeTuner : public com::Object<com::Implements<IAMTVTuner, IID_IAMTVTuner, IID_IAMTuner>> {
public:
    // Differs from the program-wide channel the test sets, so the test can tell which of the two
    // an answer came from.
    long channel = 9;
    // When false, get_Channel fails without writing the channel; setting one still works.
    bool answers = true;
    HRESULT STDMETHODCALLTYPE put_Channel(long c, long, long) override
    {
        channel = c;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Channel(long* c, long*, long*) override
    {
        if (!answers)
            return E_FAIL;
        *c = channel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ChannelMinMax(long* low, long* high) override
    {
        *low = 2;
        *high = 69;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_CountryCode(long) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_CountryCode(long* country) override
    {
        *country = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TuningSpace(long) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_TuningSpace(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Logon(HANDLE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Logout() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SignalPresent(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Mode(long) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Mode(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAvailableModes(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterNotificationCallBack(IAMTunerNotification*, long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TVFormat(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AutoTune(long, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE StoreAutoTune() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NumInputConnections(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_InputType(long, long) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_InputType(long, long* type) override
    {
        *type = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ConnectInput(long) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ConnectInput(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VideoFrequency(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AudioFrequency(long*) override { return E_NOTIMPL; }
};

// One entry of the capture device's list: a subtype and a grid of sizes from minimum to maximum in
// steps of the granularity. A step of 0 or less is allowed here, to test how the walk over the
// grid ends.
struct Capability {
    DWORD fourcc;
    SIZE minimum, maximum;
    int granularityX, granularityY;
};

class FakeStreamConfig : public com::Object<com::Implements<IAMStreamConfig, IID_IAMStreamConfig>> {
public:
    std::vector<Capability> caps;
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override
    {
        *count = static_cast<int>(caps.size());
        *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* out) override
    {
        // The checked at() throws for an index past the end, so a caller that ignores the count is
        // noticed at once.
        const Capability& c = caps.at(static_cast<size_t>(index));
        // The record and its format block come from CoTaskMemAlloc because the caller owns both
        // and frees them with the COM allocator.
        auto* made = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        *made = AM_MEDIA_TYPE{};
        made->majortype = MEDIATYPE_Video;
        made->subtype = MEDIASUBTYPE_YUY2;
        // Subtypes made from a FOURCC share all of the GUID but its first field, so YUY2's serves
        // as the pattern and Data1 alone is replaced.
        made->subtype.Data1 = c.fourcc;
        made->formattype = FORMAT_VideoInfo;
        made->cbFormat = sizeof(VIDEOINFOHEADER);
        made->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(made->pbFormat);
        *info = VIDEOINFOHEADER{};
        info->bmiHeader.biWidth = c.minimum.cx;
        info->bmiHeader.biHeight = c.minimum.cy;
        VIDEO_STREAM_CONFIG_CAPS record{};
        record.guid = FORMAT_VideoInfo;
        record.MinOutputSize = c.minimum;
        record.MaxOutputSize = c.maximum;
        record.OutputGranularityX = c.granularityX;
        record.OutputGranularityY = c.granularityY;
        // The output is a plain byte pointer with no promise of alignment, so the record is built
        // aside and copied over.
        std::memcpy(out, &record, sizeof(record));
        *type = made;
        return S_OK;
    }
};

// Hands out the interfaces a capture filter's neighbours would give.
class FakeBuilder : public com::Object<com::Implements<ICaptureGraphBuilder, IID_ICaptureGraphBuilder>> {
public:
    // These pointers hold no reference. The fixture's ComPtrs keep the objects alive, and a
    // pointer left null means the device has no such interface.
    IUnknown* crossbar = nullptr;
    IUnknown* upstreamCrossbar = nullptr;
    IUnknown* tuner = nullptr;
    IUnknown* streamConfig = nullptr;

    HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter**, IFileSinkFilter**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindInterface(const GUID* category, IBaseFilter* filter, REFIID riid,
                                            void** object) override
    {
        *object = nullptr;
        IUnknown* answer = nullptr;
        // Both crossbars are asked for by the same interface id, and only the category tells them
        // apart: a search upstream gets the second one. The category may be null, so it is tested
        // before it is read.
        if (riid == IID_IAMCrossbar)
            answer = category && *category == LOOK_UPSTREAM_ONLY ? upstreamCrossbar : crossbar;
        else if (riid == IID_IAMTVTuner)
            answer = tuner;
        else if (riid == IID_IAMStreamConfig)
            answer = streamConfig;
        (void)filter;
        // QueryInterface adds the reference the caller will release, so each answer is owned like
        // one from the real builder.
        return answer ? answer->QueryInterface(riid, object) : E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE RenderStream(const GUID*, IUnknown*, IBaseFilter*, IBaseFilter*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ControlStream(const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*, WORD,
                                            WORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AllocCapFile(LPCOLESTR, DWORDLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) override
    {
        return E_NOTIMPL;
    }
};

// A filter that is nothing but a crossbar's identity (the controller asks
// the crossbar for its filter to look upstream of it).
class FakeFilter : public CBaseFilter {
public:
    // The base class gets the lock's address before the lock is constructed. That works because
    // the CBaseFilter constructor only stores the pointer.
    FakeFilter() : CBaseFilter(NAME("fake"), nullptr, &m_lock, GUID_NULL) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

private:
    CCritSec m_lock;
};

// Answers a query for IBaseFilter with a separate filter object and passes other queries to the
// fake crossbar, so the controller can get from the first crossbar to a filter to search from.
class FilterCrossbar : public FakeCrossbar {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IBaseFilter)
            return m_filter->QueryInterface(riid, object);
        return FakeCrossbar::QueryInterface(riid, object);
    }

private:
    com::ComPtr<IBaseFilter> m_filter = [] {
        com::ComPtr<IBaseFilter> made;
        // A filter of the DirectShow base classes starts with a count of 0, and the query adds the
        // first reference, which the ComPtr takes over. A further Release here would destroy it.
        auto* filter = new FakeFilter;
        filter->NonDelegatingQueryInterface(IID_IBaseFilter, made.ReceiveVoid());
        return made;
    }();
};

// Joins the fakes behind one builder: the first crossbar is found directly, the second only by the
// search upstream. Tests change the fakes through the typed pointers and then look at what the
// controller did to them.
class DShowControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        builder = Make<FakeBuilder>();
        first = Make<FilterCrossbar>();
        second = Make<FakeCrossbar>();
        tuner = Make<FakeTuner>();
        config = Make<FakeStreamConfig>();
        builder->crossbar = static_cast<IAMCrossbar*>(first.Get());
        builder->upstreamCrossbar = static_cast<IAMCrossbar*>(second.Get());
        builder->tuner = static_cast<IAMTVTuner*>(tuner.Get());
        builder->streamConfig = static_cast<IAMStreamConfig*>(config.Get());
    }
    // Makes a new capture filter and controller for each call. The shared_ptr lets the format test
    // share the controller with a thread that may outlive the test body.
    std::shared_ptr<QORDShowSourceCtrl> Controller()
    {
        com::ComPtr<IBaseFilter> captureFilter;
        auto* made = new FakeFilter;
        made->NonDelegatingQueryInterface(IID_IBaseFilter, captureFilter.ReceiveVoid());
        return std::make_shared<QORDShowSourceCtrl>(builder.Get(), captureFilter.Get());
    }
    com::ComPtr<FakeBuilder> builder;
    com::ComPtr<FilterCrossbar> first;
    com::ComPtr<FakeCrossbar> second;
    com::ComPtr<FakeTuner> tuner;
    com::ComPtr<FakeStreamConfig> config;
};

TEST_F(DShowControllerTest, InputSelectionRoutesAsTheDeviceKindAndTheCurrentInputSay)
{
    auto controller = Controller();
    ASSERT_TRUE(controller->HasInputSelect());
    ASSERT_TRUE(controller->HasTuner());
    LONG current = 0;
    ASSERT_EQ(controller->GetCurrentInputType(&current), S_OK);
    // Output 0 is routed from input 1, whose type is 2.
    EXPECT_EQ(current, 2) << "the decoder output is routed from the composite input";

    // RGB is no input the program selects: nothing is routed.
    EXPECT_EQ(controller->SelectInput(4, 1), E_NOTIMPL);
    EXPECT_TRUE(first->routes.empty());
    EXPECT_TRUE(second->routes.empty());

    // The current input already composite on kind 1: the first crossbar
    // stays as it is, the second is routed all the same.
    EXPECT_EQ(controller->SelectInput(2, 1), S_OK);
    EXPECT_TRUE(first->routes.empty());
    EXPECT_FALSE(second->routes.empty());

    // Another input routes the first crossbar's video and audio.
    second->routes.clear();
    // This goes beyond the composite case above because the current input is type 2 and type 3 is
    // asked for.
    EXPECT_EQ(controller->SelectInput(3, 1), S_OK);
    // The type 3 input has index 2, so the decoder's output 0 takes input 2. Its related input 4
    // goes to the related output 1; that audio route is written again although it was already in
    // place.
    const std::vector<std::pair<LONG, LONG>> svideo = {{0, 2}, {1, 4}};
    EXPECT_EQ(first->routes, svideo);
    // Kinds 12 and 13 route the first crossbar at once, even to the same
    // input, and leave the second alone.
    first->routes.clear();
    second->routes.clear();
    // Input 3 is already the current one after the call before, so the routes recorded here show
    // that kind 12 skips the comparison.
    EXPECT_EQ(controller->SelectInput(3, 12), S_OK);
    EXPECT_EQ(first->routes, svideo);
    EXPECT_TRUE(second->routes.empty());
    LONG index = -1;
    EXPECT_EQ(controller->FindCrossbarPin(PINDIR_INPUT, 0x1001, &index), S_OK);
    EXPECT_EQ(index, 4);
    // The index still holds 4 from the search before. A failed search has to overwrite it with -1,
    // so a caller that ignores the result does not route a stale pin.
    EXPECT_EQ(controller->FindCrossbarPin(PINDIR_OUTPUT, 7, &index), E_FAIL);
    EXPECT_EQ(index, -1);
}

TEST_F(DShowControllerTest, TheChannelIsTheTunersOwnAndTheCacheOnlyWhenItDoesNotAnswer)
{
    // The last channel is shared by all controllers in the program. It starts at a value other
    // than the tuner's 9, or the read below would prove nothing.
    QORDShowSourceCtrl::LastChannel() = 4;
    auto controller = Controller();
    // The tuner stands on channel 9 (as after a restart of the program).
    LONG channel = 0;
    EXPECT_EQ(controller->GetChannel(&channel), S_OK);
    EXPECT_EQ(channel, 9) << "not the program-wide 4 the tuner never had";
    EXPECT_EQ(controller->SetChannel(12), S_OK);
    EXPECT_EQ(tuner->channel, 12);
    // A channel that was set goes both to the tuner and into the shared value, which the silent
    // tuner below depends on.
    EXPECT_EQ(QORDShowSourceCtrl::LastChannel(), 12);
    tuner->answers = false;
    EXPECT_EQ(controller->GetChannel(&channel), S_OK);
    EXPECT_EQ(channel, 12) << "a tuner that does not say gives the last channel set";
    EXPECT_EQ(controller->GetChannel(nullptr), E_POINTER);
    // The shared value would otherwise stay at 12 for whatever test runs next.
    QORDShowSourceCtrl::LastChannel() = 4;
}

TEST_F(DShowControllerTest, CaptureFormatsGiveTheSubtypeAndTheSizesOfItsGrid)
{
    struct Case {
        std::vector<Capability> caps;
        HRESULT result;
        // For the failing cases these are -7, the value the answer starts with, so the test also
        // shows that a failure writes neither output.
        int subtype, mask;
    };
    const DWORD uyvy = 0x59565955, yuy2 = 0x32595559, rgb = 0xE436EB7D;
    // In the second case YUY2 has index 0 and wins over UYVY although it comes later. Its widths
    // run 160, 192 up to 352 and its heights 120, 144 up to 288, which meets 160x120, 320x240,
    // 352x240 and 352x288: 0x40000 + 0x20000 + 0x4 + 0x400 = 0x60404. In the fourth case one
    // negative step is enough to leave just the two end sizes, 0x4 + 0x1.
    const Case cases[] = {
        // Two UYVY capabilities of one size each.
        {{{uyvy, {320, 240}, {320, 240}, 1, 1}, {uyvy, {640, 480}, {640, 480}, 1, 1}}, S_OK, 1, 0x30000},
        // The lowest index wins; its grid is walked.
        {{{uyvy, {320, 240}, {320, 240}, 1, 1}, {yuy2, {160, 120}, {352, 288}, 32, 24}}, S_OK, 0, 0x60404},
        // No step, or a negative one: the smallest and largest sizes only,
        // and the walk ends.
        {{{yuy2, {160, 120}, {640, 480}, 0, 0}}, S_OK, 0, 0x50000},
        {{{yuy2, {352, 240}, {720, 480}, -8, 2}}, S_OK, 0, 0x5},
        // No capture subtype of the table.
        {{{rgb, {320, 240}, {320, 240}, 1, 1}}, E_FAIL, -7, -7},
        {{}, E_FAIL, -7, -7},
    };
    for (const Case& c : cases) {
        config->caps = c.caps;
        // On a thread of its own, so that a walk that never ends fails the
        // test instead of holding it (the thread is then left behind).
        struct Answer {
            // Everything the thread touches lives in this struct under a shared_ptr. If the wait
            // times out, the thread still owns its promise, outputs and controller after the test
            // has returned.
            std::promise<HRESULT> result;
            int subtype = -7, mask = -7;
            std::shared_ptr<QORDShowSourceCtrl> controller;
        };
        auto answer = std::make_shared<Answer>();
        answer->controller = Controller();
        // Taken before the promise is handed to the thread.
        std::future<HRESULT> result = answer->result.get_future();
        std::thread([answer] {
            // The outputs are written before the promise is fulfilled, so once the future is ready
            // the test can read them without a lock.
            answer->result.set_value(answer->controller->GetCaptureFormats(&answer->subtype, &answer->mask));
        }).detach();
        // An ASSERT, because after a timeout the thread may still be writing the outputs that are
        // read below.
        ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the size walk never ended";
        EXPECT_EQ(result.get(), c.result);
        EXPECT_EQ(answer->subtype, c.subtype);
        EXPECT_EQ(answer->mask, c.mask) << std::hex << answer->mask;
    }
}

// --- the Hauppauge controller ------------------------------------------------------------

struct HauppaugeLibrary {
    // The state is static because the controller reaches these functions through plain function
    // pointers, with no object to carry it. The fixture therefore clears what a test could leave
    // behind.
    static inline DWORD standard = 0;
    static inline int getResult = 1;
    static inline std::vector<DWORD> written;
    static inline std::vector<DWORD> initArguments;
    static inline int freed = 0;
    // The address of the standard serves as the handle, so Get can check that the controller
    // passes back exactly what it was given here.
    static void* InitByDetail(DWORD a, DWORD b, DWORD c, DWORD d)
    {
        initArguments = {a, b, c, d};
        return &standard;
    }
    static void Free(void*) { ++freed; }
    // With getResult at 0 the function fails and leaves the output untouched, so a controller that
    // maps the value anyway works on something the library never wrote.
    static int Get(void* handle, DWORD item, void* value)
    {
        EXPECT_EQ(handle, &standard);
        EXPECT_EQ(item, 25u);
        if (getResult)
            *static_cast<DWORD*>(value) = standard;
        return getResult;
    }
    static int Set(void*, DWORD item, void* value)
    {
        EXPECT_EQ(item, 25u);
        // The written value is only recorded; it does not become the standard that Get reports.
        written.push_back(*static_cast<DWORD*>(value));
        return 1;
    }
};

class HauppaugeImage final : public win::ModuleImage {
public:
    FARPROC GetProc(const char* name) override
    {
        const std::string n = name;
        if (n == "hcwAV_InitByDetail")
            return reinterpret_cast<FARPROC>(&HauppaugeLibrary::InitByDetail);
        if (n == "hcwAV_Free")
            return reinterpret_cast<FARPROC>(&HauppaugeLibrary::Free);
        if (n == "hcwAV_Get")
            return reinterpret_cast<FARPROC>(&HauppaugeLibrary::Get);
        if (n == "hcwAV_Set")
            return reinterpret_cast<FARPROC>(&HauppaugeLibrary::Set);
        return nullptr;
    }
    std::string Path() const override { return "/hcwAV.dll"; }
};

class HauppaugeTest : public testing::Test {
protected:
    void SetUp() override
    {
        win::RegisterModuleFactory("hcwAV.dll", [] { return std::make_unique<HauppaugeImage>(); });
        HauppaugeLibrary::written.clear();
        HauppaugeLibrary::getResult = 1;
        HauppaugeLibrary::freed = 0;
    }
    void TearDown() override
    {
        // A factory that gives no image makes the library count as missing again for the tests
        // that follow.
        win::RegisterModuleFactory("hcwAV.dll", [] { return std::unique_ptr<win::ModuleImage>(); });
    }
};

TEST_F(HauppaugeTest, TheStandardItemMapsBothWays)
{
    {
        // The controller lives in a block of its own, so its destructor has run by the time the
        // count of freed handles is checked.
        QORHauppaugeSourceCtrl controller;
        ASSERT_TRUE(controller.HasHandle());
        const std::vector<DWORD> init = {0x8001, 0, 0x8300, 0};
        EXPECT_EQ(HauppaugeLibrary::initArguments, init);
        // Values 1 and 32 both read as NTSC M, and 2 and 64 both as PAL B. An unknown value such
        // as 16 still answers S_OK but leaves the caller's variable, here -5, as it was.
        const struct {
            DWORD value;
            LONG standard;
        } reads[] = {{1, kNtscM}, {32, kNtscM}, {2, kPalB}, {64, kPalB}, {4, kSecamB}, {8, kPalM}, {16, -5}};
        for (const auto& r : reads) {
            HauppaugeLibrary::standard = r.value;
            LONG standard = -5;
            EXPECT_EQ(controller.GetStandard(&standard), S_OK);
            EXPECT_EQ(standard, r.standard) << r.value;
        }
        EXPECT_EQ(controller.SetStandard(kNtscM), S_OK);
        EXPECT_EQ(controller.SetStandard(kPalB), S_OK);
        EXPECT_EQ(controller.SetStandard(kSecamB), S_OK);
        // PAL M can be read, as value 8, but not set.
        EXPECT_EQ(controller.SetStandard(kPalM), E_INVALIDARG);
        // Where two values read as the same standard, the lower one is written. The refused PAL M
        // has added nothing.
        const std::vector<DWORD> written = {1, 2, 4};
        EXPECT_EQ(HauppaugeLibrary::written, written);
        EXPECT_FALSE(controller.HasTuner());
        LONG channel = 0;
        EXPECT_EQ(controller.GetChannel(&channel), E_NOTIMPL);
    }
    EXPECT_EQ(HauppaugeLibrary::freed, 1);
}

TEST_F(HauppaugeTest, AFailedReadIsAFailureAndLeavesTheStandard)
{
    QORHauppaugeSourceCtrl controller;
    // The value 64 would map to PAL B, while the variable starts as SECAM B, so a mapping made in
    // spite of the failure would show.
    HauppaugeLibrary::standard = 64;
    HauppaugeLibrary::getResult = 0;
    LONG standard = kSecamB;
    EXPECT_EQ(controller.GetStandard(&standard), E_FAIL) << "the library's failure is the answer";
    EXPECT_EQ(standard, kSecamB) << "no value the library never wrote is mapped";
}

TEST(HauppaugeMissing, WithoutTheLibraryTheStandardFails)
{
    win::RegisterModuleFactory("hcwAV.dll", [] { return std::unique_ptr<win::ModuleImage>(); });
    QORHauppaugeSourceCtrl controller;
    EXPECT_FALSE(controller.HasHandle());
    LONG standard = 0;
    EXPECT_EQ(controller.GetStandard(&standard), E_FAIL);
    EXPECT_EQ(controller.SetStandard(kNtscM), E_FAIL);
}

// --- the Matrox controller ---------------------------------------------------------------

// The Matrox interfaces by method position: a recorder of the calls. A
// position reads (writes its value through the pointer it is given),
// takes a value, or (the channel range) takes a kind and a pointer, as the
// interface and its layout make it.
struct MatroxCalls {
    int layout = 2;
    // The interface's name and the method position of each call, in order.
    std::vector<std::pair<std::string, int>> calls;
    // One value shared by the three interfaces: a setter stores its argument here and a reading
    // method returns it. A test can therefore prepare an answer or look at what was written, but
    // only one at a time.
    LONG out = 0;
};

// Defines the method at one position of the interface. Both parameters are wide enough for a
// number or a pointer, so one form serves for methods that take either; Call decides which it is.
#define MATROX_METHOD(n)                                                                                              \
    virtual HRESULT STDMETHODCALLTYPE M##n(intptr_t a, intptr_t b) { return Call(n, a, b); }

// The controller calls these methods by their place in the virtual table. IUnknown takes places 0
// to 2, so M3 is at place 3, and the number in each name has to match the place it is declared in.
struct MatroxInterface : IUnknown {
    MatroxCalls* record = nullptr;
    std::string name;

    HRESULT Call(int position, intptr_t a, intptr_t b)
    {
        record->calls.emplace_back(name, position);
        const bool first = record->layout == 1;
        // Only the two channel range methods use the second argument, and the layouts place them
        // differently: 14 and 15 in layout 1, 15 and 16 in layout 2. For other positions b may
        // hold nothing meaningful and must not be read.
        const bool ranged = name == "tuner" && (first ? position == 14 || position == 15 : position == 15 || position == 16);
        if (ranged) {
            *reinterpret_cast<LONG*>(b) = static_cast<LONG>(a) * 100 + position;
            // The value written is the kind times 100 plus the position, so a test sees both which
            // kind was passed and which method answered: kind 2 at position 15 gives 215.
            return S_OK;
        }
        bool reads = false;
        if (name == "input")
            reads = position == 4;
        else if (name == "picture")
            reads = position == 22 || (position >= 3 && position <= 13 && position % 3 != 2);
        else
            reads = position == 3 || position == (first ? 5 : 6);
        // A position wrongly counted as reading would write through a plain number as if it were
        // an address, so these conditions have to be kept in step with the layouts.
        if (reads)
            *reinterpret_cast<LONG*>(a) = record->out;
        else
            record->out = static_cast<LONG>(a);
        return S_OK;
    }
    // The order of this list is the order in the virtual table. A method left out or moved would
    // shift the positions after it.
    MATROX_METHOD(3) MATROX_METHOD(4) MATROX_METHOD(5) MATROX_METHOD(6) MATROX_METHOD(7) MATROX_METHOD(8)
    MATROX_METHOD(9) MATROX_METHOD(10) MATROX_METHOD(11) MATROX_METHOD(12) MATROX_METHOD(13) MATROX_METHOD(14)
    MATROX_METHOD(15) MATROX_METHOD(16) MATROX_METHOD(17) MATROX_METHOD(18) MATROX_METHOD(19) MATROX_METHOD(20)
    MATROX_METHOD(21) MATROX_METHOD(22) MATROX_METHOD(23) MATROX_METHOD(24)
};

// A filter that gives out the three Matrox interfaces as parts of itself, all writing to one
// record. The record is not owned and has to outlive the filter; the tests declare it first for
// that reason.
class MatroxStandIn : public CBaseFilter {
public:
    explicit MatroxStandIn(MatroxCalls* record) : CBaseFilter(NAME("Matrox stand-in"), nullptr, &m_lock, CLSID_MatroxVidInput)
    {
        for (auto [face, name] : {std::pair{&m_input, "input"}, {&m_picture, "picture"}, {&m_tuner, "tuner"}}) {
            face->owner = this;
            face->record = record;
            face->name = name;
        }
    }
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    // GetInterface stores the pointer and adds a reference through the face, which counts on the
    // filter. Other ids go to the base class, which answers for IBaseFilter.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_MatroxInput)
            return GetInterface(&m_input, object);
        if (riid == IID_MatroxPicture)
            return GetInterface(&m_picture, object);
        if (riid == IID_MatroxTuner)
            return GetInterface(&m_tuner, object);
        return CBaseFilter::NonDelegatingQueryInterface(riid, object);
    }

private:
    // The faces share the filter's count.
    struct Face : MatroxInterface {
        MatroxStandIn* owner = nullptr;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
        {
            // A query on a face goes to the filter, so the other interfaces can be reached from
            // it.
            return owner->NonDelegatingQueryInterface(riid, object);
        }
        // The faces are members and cannot be deleted alone. Counting on the filter keeps the
        // whole object alive while a single face is still held.
        ULONG STDMETHODCALLTYPE AddRef() override { return owner->NonDelegatingAddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner->NonDelegatingRelease(); }
    };
    CCritSec m_lock;
    Face m_input, m_picture, m_tuner;
};

std::string VersionSourceWith(const std::string& productVersion)
{
    return "1 VERSIONINFO\n"
           "FILEVERSION 1, 0, 0, 0\n"
           "PRODUCTVERSION 1, 0, 0, 0\n"
           "BEGIN\n"
           "  BLOCK \"StringFileInfo\"\n"
           "  BEGIN\n"
           "    BLOCK \"040904E4\"\n"
           "    BEGIN\n"
           "      VALUE \"ProductVersion\", \"" +
           productVersion +
           "\"\n"
           "    END\n"
           "  END\n"
           "  BLOCK \"VarFileInfo\" { VALUE \"Translation\", 0x409, 1252 }\n"
           "END\n";
}

// Gives each test a registry and a folder of its own. Install puts both together: a module with
// the wanted version record in the folder, and the key that points to that folder.
class MatroxTest : public testing::Test {
protected:
    void SetUp() override { registry = std::make_unique<testing_support::ScopedRegistry>(); }
    // The filter installed in the fixture's folder with the version text.
    void Install(const std::string& productVersion)
    {
        // The ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(version_test::CompileModule(folder, "vin.kres", VersionSourceWith(productVersion)))
            << "the version record did not compile";
        // The controller looks up the filter's folder under this key, so without Install there is
        // no version to read.
        HKEY key = testing_support::CreateKey(HKEY_LOCAL_MACHINE, "Software\\Matrox\\RrPath");
        testing_support::SetString(key, "AppPath", folder.Path());
        RegCloseKey(key);
    }
    std::unique_ptr<testing_support::ScopedRegistry> registry;
    testing_support::TempDir folder;
};

TEST_F(MatroxTest, TheFiltersVersionChoosesTheLayout)
{
    // Has to come before the first Install, while the key does not exist yet.
    EXPECT_EQ(QORMatroxSourceCtrl::LayoutOfInstalledFilter(), 2) << "no installation key";
    // The first number found in the text decides: below 1.52 it is layout 1, otherwise layout 2.
    // "Release 1.40" is read past its word, "1.5" counts as less than 1.52, and a text without a
    // number gives layout 2 like a missing key.
    const struct {
        const char* version;
        int layout;
    } cases[] = {{"1.51", 1}, {"1.52", 2}, {"2.0", 2}, {"Release 1.40", 1}, {"beta", 2}, {"1.5", 1}};
    for (const auto& c : cases) {
        Install(c.version);
        EXPECT_EQ(QORMatroxSourceCtrl::LayoutOfInstalledFilter(), c.layout) << c.version;
    }
}

TEST_F(MatroxTest, EachLayoutCallsItsMethodPositions)
{
    // One controller call with the method positions it must reach in each layout.
    struct Step {
        const char* what;
        std::function<HRESULT(QORMatroxSourceCtrl&)> call;
        std::vector<std::pair<std::string, int>> layout1, layout2;
    };
    LONG value = 0, low = 0, high = 0;
    // The picture and input positions are the same in both layouts, and so are the tuner's 3 and
    // 4; the tuner's later methods lie one place further on in layout 2. The channel range takes
    // three calls because it first reads the tuner's input type and then passes it as the kind to
    // the two range methods.
    const Step steps[] = {
        {"standard", [&](QORMatroxSourceCtrl& c) { return c.GetStandard(&value); }, {{"picture", 22}}, {{"picture", 22}}},
        {"set standard", [&](QORMatroxSourceCtrl& c) { return c.SetStandard(kPalB); }, {{"picture", 24}}, {{"picture", 24}}},
        {"input", [&](QORMatroxSourceCtrl& c) { return c.GetCurrentInputType(&value); }, {{"input", 4}}, {{"input", 4}}},
        {"select input", [&](QORMatroxSourceCtrl& c) { return c.SelectInputType(3); }, {{"input", 5}}, {{"input", 5}}},
        {"tuner input", [&](QORMatroxSourceCtrl& c) { return c.GetTunerInputType(&value); }, {{"tuner", 5}}, {{"tuner", 6}}},
        {"set tuner input", [&](QORMatroxSourceCtrl& c) { return c.SetTunerInputType(0); }, {{"tuner", 6}}, {{"tuner", 7}}},
        {"channel range", [&](QORMatroxSourceCtrl& c) { return c.GetChannelRange(&low, &high); },
         {{"tuner", 5}, {"tuner", 14}, {"tuner", 15}}, {{"tuner", 6}, {"tuner", 15}, {"tuner", 16}}},
        {"channel", [&](QORMatroxSourceCtrl& c) { return c.GetChannel(&value); }, {{"tuner", 3}}, {{"tuner", 3}}},
        {"set channel", [&](QORMatroxSourceCtrl& c) { return c.SetChannel(7); }, {{"tuner", 4}}, {{"tuner", 4}}},
    };
    for (const char* version : {"1.51", "2.0"}) {
        Install(version);
        const bool first = std::string(version) == "1.51";
        MatroxCalls record;
        // The record has to use the layout the controller will choose from the version; otherwise
        // it would take a reading method for a setting one.
        record.layout = first ? 1 : 2;
        com::ComPtr<IBaseFilter> filter;
        (new MatroxStandIn(&record))->NonDelegatingQueryInterface(IID_IBaseFilter, filter.ReceiveVoid());
        QORMatroxSourceCtrl controller(nullptr, filter.Get());
        EXPECT_EQ(controller.GetLayout(), first ? 1 : 2);
        for (const Step& step : steps) {
            // Drops the calls made while the controller was built and by the step before.
            record.calls.clear();
            EXPECT_EQ(step.call(controller), S_OK) << step.what;
            EXPECT_EQ(record.calls, first ? step.layout1 : step.layout2) << version << " " << step.what;
        }
    }
}

TEST_F(MatroxTest, ValuesMapAsTheFilterCountsThem)
{
    Install("2.0");
    MatroxCalls record;
    com::ComPtr<IBaseFilter> filter;
    (new MatroxStandIn(&record))->NonDelegatingQueryInterface(IID_IBaseFilter, filter.ReceiveVoid());
    QORMatroxSourceCtrl controller(nullptr, filter.Get());
    // The device counts its standards from 1. The unknown 9 answers S_OK and leaves the variable
    // at -5.
    const struct {
        LONG device, standard;
    } standards[] = {{1, kNtscM}, {2, kPalB}, {3, kSecamB}, {9, -5}};
    for (const auto& s : standards) {
        record.out = s.device;
        LONG standard = -5;
        EXPECT_EQ(controller.GetStandard(&standard), S_OK);
        EXPECT_EQ(standard, s.standard) << s.device;
    }
    EXPECT_EQ(controller.SetStandard(kPalM), E_INVALIDARG);
    // The device's inputs 0, 1 and 2 are the types 2, 3 and 1, and an unknown index such as 7
    // reads as type 1. The loop below checks the way back.
    for (auto [index, input] : {std::pair{0, 2}, {1, 3}, {2, 1}, {7, 1}}) {
        LONG type = 0;
        controller.GetInputType(index, &type);
        EXPECT_EQ(type, input);
    }
    for (auto [type, index] : {std::pair{2, 0}, {3, 1}, {1, 2}}) {
        controller.SelectInputType(type);
        // The setter stored its argument in the shared value, so this is the index the device was
        // given.
        EXPECT_EQ(record.out, index);
    }
    LONG standards2 = 0;
    controller.GetAvailableStandards(&standards2);
    // The three standards the controller can set, joined: 0x1 + 0x10 + 0x1000.
    EXPECT_EQ(standards2, 0x1011);
    // This becomes the tuner's input type, which GetChannelRange passes on as the kind. The limits
    // are then 2 x 100 + 15 and 2 x 100 + 16.
    record.out = 2;
    LONG low = 0, high = 0;
    EXPECT_EQ(controller.GetChannelRange(&low, &high), S_OK);
    EXPECT_EQ(low, 215) << "the kind the tuner gave goes to the minimum";
    EXPECT_EQ(high, 216);

    QORMatroxAdjust adjust(filter.Get());
    ASSERT_TRUE(adjust.HasHue());
    record.out = 65535;
    EXPECT_EQ(adjust.GetBrightness(), 100);
    adjust.SetContrast(50);
    // The picture values run to 65535: 50 x 655.35 + 0.5 = 32768.
    EXPECT_EQ(record.out, 32768);
    record.calls.clear();
    adjust.SetHue(0);
    adjust.GetSaturationDefault();
    // Setting the hue is position 14, and the default of the saturation is position 10.
    const std::vector<std::pair<std::string, int>> calls = {{"picture", 14}, {"picture", 10}};
    EXPECT_EQ(record.calls, calls);
    int minimum = -1, maximum = -1;
    adjust.GetHueRange(&minimum, &maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 100);
}

TEST(MatroxWithoutFilter, MissingInterfacesAnswerEPointer)
{
    // With neither a builder nor a filter no interface is found. Reads then answer E_POINTER, and
    // the questions about a tuner or an input choice answer no.
    QORMatroxSourceCtrl controller(nullptr, nullptr);
    LONG value = 0;
    EXPECT_EQ(controller.GetStandard(&value), E_POINTER);
    EXPECT_EQ(controller.GetChannel(&value), E_POINTER);
    EXPECT_FALSE(controller.HasTuner());
    EXPECT_FALSE(controller.HasInputSelect());
    EXPECT_EQ(controller.SelectInput(2, 2), E_NOTIMPL);
    QORMatroxAdjust adjust(nullptr);
    EXPECT_FALSE(adjust.HasBrightness());
    EXPECT_EQ(adjust.GetBrightness(), 0);
}

} // namespace
