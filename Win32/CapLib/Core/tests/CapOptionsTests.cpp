// The capture option objects: the audio format a capture takes, the pages a
// device offers, and a compressor without driver dialogs.

#include <gtest/gtest.h>

#include <memory>

#include "Platform/Com/Object.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORCapOptions.h"
#include "Win32/CapLib/Core/QORCompressorSettings.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"

namespace {

using capture_test::DeviceMoniker;

// A stream configuration that keeps the last format it was given.
class RecordingConfig : public com::Object<com::Implements<IAMStreamConfig, IID_IAMStreamConfig>> {
public:
    // The first GetFormat already answers a PCM block whose other fields are zero, so a block
    // alignment or byte rate read later must have come through SetFormat.
    RecordingConfig()
    {
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        m_wave = wave;
    }
    // Copies the fixed part of the format by value, so the caller may free its media type straight
    // after the call. pbFormat must point to a whole WAVEFORMATEX; bytes that follow it are not
    // kept.
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override
    {
        m_wave = *reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override
    {
        AM_MEDIA_TYPE made{};
        made.majortype = MEDIATYPE_Audio;
        made.formattype = FORMAT_WaveFormatEx;
        made.cbFormat = sizeof(WAVEFORMATEX);
        // The made type points into this object just for the moment: CreateMediaType copies the
        // block into task memory, and the caller releases that copy with DeleteMediaType.
        made.pbFormat = reinterpret_cast<BYTE*>(&m_wave);
        *type = CreateMediaType(&made);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override
    {
        *count = 0;
        *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    // With a count of zero there is no valid index, so there is no capability to hand out.
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int, AM_MEDIA_TYPE**, BYTE*) override { return E_NOTIMPL; }

    WAVEFORMATEX m_wave;
};

class TestManager : public QORCapManager {
public:
    using QORCapManager::m_pGraph;
    using QORCapManager::m_pMediaControl;
};

class CapOptions : public testing::Test {
protected:
    void SetUp() override
    {
        // The handler answers each box with IDOK, so a message cannot hold up the run waiting for
        // a click. It is set before the first assertion because TearDown runs even after a failed
        // SetUp and needs the previous handler to put back.
        m_previous = AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT) { return IDOK; });
        ASSERT_EQ(m_manager.SetupGraphBuilders(), S_OK);
        RECT rect{0, 0, 320, 240};
        ASSERT_EQ(m_manager.SetupPreview(nullptr, &rect), S_OK);
    }
    void TearDown() override
    {
        // The manager goes first, while the answering handler is still in place, so a box raised
        // during the shutdown is answered too.
        m_manager.Destroy();
        AfxSetMessageBoxHandler(m_previous);
    }
    // A failed assertion leaves this helper but not the test that called it, so the callers assert
    // their own next step as well.
    void Add(const char16_t* name, int kind)
    {
        com::ComPtr<IMoniker> device = DeviceMoniker(CLSID_VideoInputDeviceCategory, name);
        ASSERT_TRUE(device);
        ASSERT_EQ(m_manager.AddVideoDevice(device.Get(), kind), S_OK);
    }

    // Declared before m_manager, so the simulated devices are made first and outlive the manager
    // that uses them.
    capture_test::SimulatedDevices m_devices;
    TestManager m_manager;
    AfxMessageBoxHandler m_previous;
};

TEST_F(CapOptions, TheAudioFormatCountsWholeBytesASample)
{
    struct Case {
        short channels;
        short bits;
        int rate;
        // Channels times the whole bytes of one sample; bytesPerSecond is that times the rate.
        // Twelve bits round up to two bytes, so one channel gives 2 and 8000 * 2 = 16000; two
        // channels of sixteen bits give 4 and 44100 * 4 = 176400.
        WORD blockAlign;
        DWORD bytesPerSecond;
    };
    // Twelve-bit samples are stored in two bytes.
    const Case cases[] = {{2, 16, 44100, 4, 176400}, {1, 12, 8000, 2, 16000}, {1, 8, 11025, 1, 11025}};
    com::ComPtr<RecordingConfig> config(new RecordingConfig);
    com::ComPtr<IMoniker> audio = DeviceMoniker(CLSID_AudioInputDeviceCategory, u"Kestrelon Simulated Audio Input");
    ASSERT_TRUE(audio);
    com::ComPtr<IBaseFilter> filter;
    ASSERT_EQ(audio->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
    for (const Case& c : cases) {
        // Each case gets new options over the same configuration, which still holds the format of
        // the case before. The expected values differ between the cases, so a format left over
        // cannot pass for a new one.
        QORAudCapOptions options(&m_manager, nullptr, filter.Get(), config.Get());
        ASSERT_EQ(options.SetFormat(c.channels, c.bits, c.rate), S_OK);
        EXPECT_EQ(config->m_wave.nBlockAlign, c.blockAlign) << c.bits;
        EXPECT_EQ(config->m_wave.nAvgBytesPerSec, c.bytesPerSecond) << c.bits;
    }
}

TEST_F(CapOptions, TheSimulatedAudioInputTakesAFormatOfItsCapabilities)
{
    com::ComPtr<IMoniker> audio = DeviceMoniker(CLSID_AudioInputDeviceCategory, u"Kestrelon Simulated Audio Input");
    ASSERT_TRUE(audio);
    ASSERT_EQ(m_manager.AddAudioDevice(audio.Get()), S_OK);
    QORAudCapOptions* made = nullptr;
    ASSERT_EQ(m_manager.CreateAudioOptions(&made), S_OK);
    std::unique_ptr<QORAudCapOptions> options(made);
    int count = 0;
    ASSERT_EQ(options->GetCapabilityCount(&count), S_OK);
    ASSERT_GT(count, 0);
    short channels = 0;
    short bits = 0;
    int rate = 0;
    // Indexes run from 0 to count - 1. This reads the last one, and the same call with count
    // itself is refused further down.
    ASSERT_EQ(options->GetCapabilityFormat(count - 1, &channels, &bits, &rate), S_OK);
    ASSERT_EQ(options->SetFormat(channels, bits, rate), S_OK);
    short nowChannels = 0;
    short nowBits = 0;
    int nowRate = 0;
    ASSERT_EQ(options->GetFormat(&nowChannels, &nowBits, &nowRate), S_OK);
    EXPECT_EQ(nowChannels, channels);
    EXPECT_EQ(nowBits, bits);
    EXPECT_EQ(nowRate, rate);
    EXPECT_EQ(options->GetCapabilityFormat(count, &channels, &bits, &rate), E_INVALIDARG);
    AUDIO_STREAM_CONFIG_CAPS record{};
    EXPECT_EQ(options->LogCapabilities(&record), S_OK);
    EXPECT_EQ(record.MaximumSampleFrequency, 48000u) << "the last capability read through the record";
    EXPECT_EQ(options->LogCapabilities(nullptr), E_INVALIDARG);
    EXPECT_EQ(options->GetInputCount(), 3) << "line, microphone and CD";
    QORAudioInputPin* line = nullptr;
    ASSERT_EQ(options->GetInput(0, &line), S_OK);
    BOOL enabled = FALSE;
    EXPECT_EQ(line->GetEnable(&enabled), S_OK) << "each input has its mixer line";
    EXPECT_TRUE(enabled);
}

TEST_F(CapOptions, APageKindNotOfferedIsRefusedWithoutStoppingTheGraph)
{
    Add(u"Kestrelon Simulated Capture Card", 0);
    ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
    ASSERT_TRUE(SUCCEEDED(m_manager.StartPreview()));
    QORVidCapOptions* made = nullptr;
    ASSERT_EQ(m_manager.CreateVideoOptions(&made), S_OK);
    std::unique_ptr<QORVidCapOptions> options(made);
    EXPECT_FALSE(options->IsVfw());
    EXPECT_TRUE(options->HasSourceControls()) << "the card's crossbar";
    // Keeps the bits among the low five that the card does not offer. If the pages were 0x1B, for
    // example, 0x04 would remain.
    const int missing = ~options->GetPages() & 0x1F;
    ASSERT_NE(missing, 0);
    // Isolates the lowest set bit, because ShowPropertyPages is asked for one kind: 0x0C would
    // give 0x04. The check above matters, since zero would give kind 0.
    const int kind = missing & -missing;
    EXPECT_EQ(options->ShowPropertyPages(kind, nullptr), E_INVALIDARG);
    OAFilterState state = State_Stopped;
    // Waits up to a second for a state change still under way. The variable starts as stopped, so
    // a call that writes nothing cannot look like a running graph.
    m_manager.m_pMediaControl->GetState(1000, &state);
    EXPECT_EQ(state, State_Running);
}

TEST_F(CapOptions, ADvDeviceOffersNoCapturePinFormatPage)
{
    // The camcorder's capture pin has a format page: the DV kinds 4 and 5
    // leave it out, another kind offers it.
    struct Case {
        const char* names;
        const char16_t* name;
        int kind;
        bool formatPage;
    };
    const Case cases[] = {
        {"card=", u"Microsoft DV Camera and VCR", 5, false},
        {"card=;dv=DVcam Capture", u"DVcam Capture", 4, false},
        {"card=", u"Microsoft DV Camera and VCR", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Replaces the fixture's device set for one round. It is destroyed at the end of the loop
        // body, after the options, the graph and the filters made from its devices have been let
        // go.
        capture_test::SimulatedDevices dv(c.names);
        Add(c.name, c.kind);
        QORVidCapOptions* made = nullptr;
        ASSERT_EQ(m_manager.CreateVideoOptions(&made), S_OK);
        std::unique_ptr<QORVidCapOptions> options(made);
        EXPECT_EQ((options->GetPages() & 2) != 0, c.formatPage);
        options.reset();
        m_manager.TearDownGraph();
        m_manager.FreeVideoFilters();
    }
}

TEST_F(CapOptions, ACompressorWithoutDialogsAnswersOne)
{
    com::ComPtr<IBaseFilter> plain;
    // A file writer is a filter without any compressor interfaces, so it shows how the settings
    // answer when there is nothing behind them to ask.
    ASSERT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, plain.ReceiveVoid()),
              S_OK);
    QORCompressorSettings settings(plain.Get());
    EXPECT_EQ(settings.QueryDialog(4), S_FALSE);
    EXPECT_EQ(settings.QueryDialog(8), S_FALSE);
    // A kind outside the accepted ones is an argument error even here, which keeps it apart from
    // the S_FALSE that means the dialog is absent.
    EXPECT_EQ(settings.QueryDialog(3), E_INVALIDARG);
    EXPECT_EQ(settings.ShowDialog(1, nullptr), S_FALSE);
    // Starts at -1 so that the zero checked below proves GetState wrote the size although it had
    // no state to give.
    int size = -1;
    BYTE* state = nullptr;
    EXPECT_EQ(settings.GetState(&size, &state), S_FALSE);
    EXPECT_EQ(size, 0);
    const BYTE block[4] = {1, 2, 3, 4};
    EXPECT_EQ(settings.SetState(4, block), S_FALSE);
    int rate = 0;
    EXPECT_EQ(settings.GetKeyFrameRate(&rate), E_POINTER) << "no compression settings either";
    EXPECT_TRUE(settings.IsQualityFixed());
}

} // namespace
