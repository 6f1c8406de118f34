// The capture manager's formats on the simulated devices: the frame size of
// PAL DV, the frame-interval range and its clamp before a capture, the
// size rules of a capture without settings, and the compressor slot.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Com/CreatorFactory.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"

namespace {

using capture_test::DeviceMoniker;

// Makes the manager's inner members public for the tests and changes no behaviour.
class TestManager : public QORCapManager {
public:
    using QORCapManager::m_llMaxFrameInterval;
    using QORCapManager::m_llMinFrameInterval;
    using QORCapManager::m_pBuilder;
    using QORCapManager::m_pGraph;
    using QORCapManager::m_pVideoCapture;
    using QORCapManager::m_Settings;
};

using capture_test::FilterCount;
using capture_test::InGraph;

// Gives each test a manager with its graph builders and a 320 x 240 preview ready but no device.
// The test adds its own, so it can first choose how the simulated devices behave.
class CaptureFormats : public testing::Test {
protected:
    void SetUp() override
    {
        // Answers each message box with OK, so that none waits for a user during the run.
        m_previous = AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT) { return IDOK; });
        ASSERT_EQ(m_manager.SetupGraphBuilders(), S_OK);
        RECT rect{0, 0, 320, 240};
        ASSERT_EQ(m_manager.SetupPreview(nullptr, &rect), S_OK);
        // The process id in the name keeps test processes that run side by side from writing the
        // same file.
        m_path = (std::filesystem::temp_directory_path() / ("capfmt-" + std::to_string(::getpid()) + ".avi")).u16string();
    }
    void TearDown() override
    {
        // The graph goes first so that it no longer holds the capture file when that is removed.
        // The error code overload is used because some tests make no file, and the message box
        // handler is put back last so that messages from Destroy are still answered.
        m_manager.Destroy();
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(m_path), ignored);
        AfxSetMessageBoxHandler(m_previous);
    }
    void AddCard(int kind)
    {
        com::ComPtr<IMoniker> card = DeviceMoniker(CLSID_VideoInputDeviceCategory, u"Kestrelon Simulated Capture Card");
        ASSERT_TRUE(card);
        ASSERT_EQ(m_manager.AddVideoDevice(card.Get(), kind), S_OK);
    }
    void SetSize(int width, int height)
    {
        AM_MEDIA_TYPE* type = nullptr;
        ASSERT_EQ(m_manager.GetVideoFormat(&type), S_OK);
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        info->bmiHeader.biWidth = width;
        info->bmiHeader.biHeight = height;
        // Two bytes a pixel, as in the card's YUY2: 640 x 480 gives 614400. The sample size below
        // has to agree with it.
        info->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 2);
        type->lSampleSize = info->bmiHeader.biSizeImage;
        // EXPECT rather than ASSERT, so a refused format still reaches DeleteMediaType, which
        // frees the type that GetVideoFormat handed out.
        EXPECT_EQ(m_manager.SetVideoFormat(type), S_OK);
        DeleteMediaType(type);
    }

    // Declared before the manager, so the simulated devices are set up before it is made and
    // outlive it.
    capture_test::SimulatedDevices m_devices{"", ""};
    TestManager m_manager;
    std::u16string m_path;
    AfxMessageBoxHandler m_previous;
};

TEST_F(CaptureFormats, TheFrameIntervalRangeComesFromTheCapabilities)
{
    AddCard(0);
    LONGLONG minimum = 0;
    LONGLONG maximum = 0;
    ASSERT_EQ(m_manager.GetFrameIntervalRange(&minimum, &maximum), S_OK);
    // Intervals count units of 100 ns: 333667 is about 29.97 frames a second, 10000000 is one
    // frame a second, and the 400000 set below is 25.
    EXPECT_EQ(minimum, 333667);
    EXPECT_EQ(maximum, 10000000);
    LONGLONG interval = 0;
    ASSERT_EQ(m_manager.SetVideoFrameRate(400000), S_OK);
    ASSERT_EQ(m_manager.GetVideoFrameRate(&interval), S_OK);
    EXPECT_EQ(interval, 400000);
}

TEST_F(CaptureFormats, TheFrameIntervalRangeSpansTwoDifferingCapabilities)
{
    // The first capability runs from 333667 to 5000000, the second from
    // 400000 to 10000000: the range takes the shortest of one and the
    // longest of the other.
    capture_test::SimulatedDevices twoRates("", "tworates");
    // The card is added after twoRates is made, so that it comes up with both capabilities.
    AddCard(0);
    com::ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(m_manager.m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_manager.m_pVideoCapture.Get(),
                                                  IID_IAMStreamConfig, config.ReceiveVoid()),
              S_OK);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    // Checked first because a card with a single capability of the full range would give the same
    // minimum and maximum.
    EXPECT_EQ(count, 2);
    LONGLONG minimum = 0;
    LONGLONG maximum = 0;
    ASSERT_EQ(m_manager.GetFrameIntervalRange(&minimum, &maximum), S_OK);
    EXPECT_EQ(minimum, 333667);
    EXPECT_EQ(maximum, 10000000);
}

TEST_F(CaptureFormats, AnIntervalOutsideTheRangeBecomesTheMinimumBeforeACapture)
{
    AddCard(0);
    // Set by hand after the card is added, so that nothing done while adding it can replace them.
    // They allow 10 to 20 frames a second, and building the graph has to bring the card's interval
    // to 500000.
    m_manager.m_llMinFrameInterval = 500000;
    m_manager.m_llMaxFrameInterval = 1000000;
    ASSERT_EQ(m_manager.BuildAVICaptureGraph(m_path.c_str(), nullptr, nullptr, false), S_OK);
    LONGLONG interval = 0;
    ASSERT_EQ(m_manager.GetVideoFrameRate(&interval), S_OK);
    EXPECT_EQ(interval, 500000);
}

TEST_F(CaptureFormats, ATallFormatIsKeptAndGetsNoPreviewOnTheOldDriverKinds)
{
    for (int kind : {0, 6, 7, 8}) {
        SCOPED_TRACE(kind);
        AddCard(kind);
        // The preview is asked for with each kind, so where the renderer and the tee are absent,
        // the kind is the cause.
        m_manager.m_Settings.m_bCapturePreview = TRUE;
        SetSize(640, 480);
        ASSERT_EQ(m_manager.BuildAVICaptureGraph(m_path.c_str(), nullptr, nullptr, false), S_OK);
        int size[2] = {};
        ASSERT_EQ(m_manager.GetVideoFrameSize(size), S_OK);
        EXPECT_EQ(size[0], 640);
        EXPECT_EQ(size[1], 480);
        // The preview branch (a tee and a video renderer) for kind 0 only.
        EXPECT_EQ(InGraph(m_manager.m_pGraph.Get(), u"Video Renderer"), kind == 0);
        EXPECT_EQ(InGraph(m_manager.m_pGraph.Get(), u"Smart Tee"), kind == 0);
        // The next round adds a card to the same manager, so the graph and this round's video
        // filters have to go first.
        m_manager.TearDownGraph();
        m_manager.FreeVideoFilters();
    }
}

TEST_F(CaptureFormats, AnOversizeFormatIsCapturedAtQuarterSize)
{
    // A card that takes 800 x 600: without video settings the capture
    // falls back to 320 x 240; the old driver kinds get no preview branch.
    capture_test::SimulatedDevices oversize("", "oversize");
    for (int kind : {0, 7}) {
        SCOPED_TRACE(kind);
        AddCard(kind);
        m_manager.m_Settings.m_bCapturePreview = TRUE;
        SetSize(800, 600);
        int size[2] = {};
        ASSERT_EQ(m_manager.GetVideoFrameSize(size), S_OK);
        // Shows that the card itself accepts 800 x 600. Otherwise the 320 x 240 found after the
        // build could come from a refused format and not from the capture's own rule.
        ASSERT_EQ(size[0], 800) << "the card took the oversize format";
        ASSERT_EQ(m_manager.BuildAVICaptureGraph(m_path.c_str(), nullptr, nullptr, false), S_OK);
        ASSERT_EQ(m_manager.GetVideoFrameSize(size), S_OK);
        // The fallback is a size of its own, not 800 x 600 scaled down: half of that would be 400
        // x 300.
        EXPECT_EQ(size[0], 320);
        EXPECT_EQ(size[1], 240);
        EXPECT_EQ(InGraph(m_manager.m_pGraph.Get(), u"Video Renderer"), kind == 0);
        m_manager.TearDownGraph();
        m_manager.FreeVideoFilters();
    }
}

TEST_F(CaptureFormats, FormatsWithinTheCaptureSizesAreKept)
{
    AddCard(0);
    SetSize(160, 120);
    ASSERT_EQ(m_manager.BuildAVICaptureGraph(m_path.c_str(), nullptr, nullptr, false), S_OK);
    int size[2] = {};
    ASSERT_EQ(m_manager.GetVideoFrameSize(size), S_OK);
    EXPECT_EQ(size[0], 160) << "160 x 120 lies within the sizes a capture takes";
    // Set while the graph of the first build still stands, so the second build also shows that the
    // manager can build again without TearDownGraph in between.
    SetSize(720, 576);
    ASSERT_EQ(m_manager.BuildAVICaptureGraph(m_path.c_str(), nullptr, nullptr, false), S_OK);
    ASSERT_EQ(m_manager.GetVideoFrameSize(size), S_OK);
    EXPECT_EQ(size[1], 576);
}

TEST_F(CaptureFormats, TheSameCompressorTwiceChangesNothing)
{
    AddCard(0);
    QORSavedCapDevices compressors;
    ASSERT_TRUE(SUCCEEDED(compressors.Enumerate(CLSID_VideoCompressorCategory)));
    int index = -1;
    ASSERT_EQ(compressors.FindByName(u"Motion JPEG", &index), S_OK);
    QORCapDevice* device = nullptr;
    ASSERT_EQ(compressors.GetDevice(index, &device), S_OK);
    ASSERT_EQ(m_manager.SetVideoCompressor(device->m_pMoniker), S_OK);
    com::ComPtr<IBaseFilter> first;
    // The compressor's filter sits in the graph under the name Codec. Holding a reference to the
    // first one keeps its address from being reused, so equal pointers below do mean the same
    // filter.
    ASSERT_EQ(m_manager.m_pGraph->FindFilterByName(u"Codec", first.Receive()), S_OK);
    ASSERT_EQ(m_manager.SetVideoCompressor(device->m_pMoniker), S_OK);
    com::ComPtr<IBaseFilter> second;
    ASSERT_EQ(m_manager.m_pGraph->FindFilterByName(u"Codec", second.Receive()), S_OK);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(m_manager.VerifyVideoCompressor(), S_OK) << "Motion JPEG takes the card's YUY2";
    com::ComPtr<IMoniker> moniker;
    EXPECT_EQ(m_manager.GetVideoCompressorMoniker(moniker.Receive()), S_OK);
    // A null moniker empties the slot, after which asking for the compressor's moniker fails.
    EXPECT_EQ(m_manager.SetVideoCompressor(nullptr), S_OK);
    EXPECT_EQ(m_manager.GetVideoCompressorMoniker(moniker.Receive()), E_FAIL);
}

// Has to be the class that the installed check creates, or the counting factory below would see
// nothing.
DEFINE_GUID(CLSID_Encoder, 0xA60922E1, 0x5C63, 0x11D2, 0x99, 0xF8, 0x00, 0xA0, 0xC9, 0xA3, 0xA5, 0x6F);

// The encoder's class as it was, and a count of the encoders made through it.
com::ComPtr<IClassFactory>& EncoderFactory()
{
    // Holds the original factory while the counting one is registered in its place. Both the
    // counting creator and the restored class work through it.
    static com::ComPtr<IClassFactory> factory;
    return factory;
}
int& EncodersMade()
{
    static int made = 0;
    return made;
}
HRESULT STDMETHODCALLTYPE CountingEncoder(REFIID riid, void** object)
{
    // Counts before creating, so an attempt that fails is counted too.
    ++EncodersMade();
    return EncoderFactory()->CreateInstance(nullptr, riid, object);
}
HRESULT STDMETHODCALLTYPE OriginalEncoderClass(REFCLSID, REFIID riid, LPVOID* object)
{
    // QueryInterface adds a reference for the caller, so the one kept in EncoderFactory stays.
    return EncoderFactory()->QueryInterface(riid, object);
}

TEST_F(CaptureFormats, ACompressorThatRefusesTheCaptureFormatIsTakenOut)
{
    AddCard(0);
    QORSavedCapDevices compressors;
    ASSERT_TRUE(SUCCEEDED(compressors.Enumerate(CLSID_VideoCompressorCategory)));
    int index = -1;
    ASSERT_EQ(compressors.FindByName(u"DV Video Encoder", &index), S_OK);
    QORCapDevice* device = nullptr;
    ASSERT_EQ(compressors.GetDevice(index, &device), S_OK);
    ASSERT_EQ(m_manager.SetVideoCompressor(device->m_pMoniker), S_OK);
    // Setting the DV encoder succeeds, and the refusal shows only when the format is verified.
    // S_FALSE is a success code, so a SUCCEEDED check would miss it. The verification also empties
    // the slot, as the next checks show.
    EXPECT_EQ(m_manager.VerifyVideoCompressor(), S_FALSE) << "DV takes 720 x 480 only, not the card's 320 x 240";
    EXPECT_FALSE(InGraph(m_manager.m_pGraph.Get(), u"Codec"));
    com::ComPtr<IMoniker> moniker;
    EXPECT_EQ(m_manager.GetVideoCompressorMoniker(moniker.Receive()), E_FAIL);
    EXPECT_EQ(m_manager.BuildWAVCaptureGraph(u"/tmp/no-sound.wav", nullptr), E_NOTIMPL)
        << "a WAV capture without a sound device";
}

TEST_F(CaptureFormats, TheMpegEncoderIsMadeOncePerProcess)
{
    // The original factory has to be fetched before the counting one is registered, as afterwards
    // the class id leads to the replacement.
    ASSERT_EQ(CoGetClassObject(CLSID_Encoder, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               EncoderFactory().ReceiveVoid()),
              S_OK);
    com::RegisterBuiltinClass(CLSID_Encoder, &com::GetBuiltinClassObject<&CountingEncoder>);
    const bool first = IsLigosEncoderInstalled();
    const bool second = IsLigosEncoderInstalled();
    // No ASSERT stands between the two registrations, so the test cannot return before the
    // original class is back for later tests.
    com::RegisterBuiltinClass(CLSID_Encoder, &OriginalEncoderClass);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    // At most 1 and not exactly 1: if an earlier call in this process already settled the answer,
    // no encoder is made here and the count stays 0.
    EXPECT_LE(EncodersMade(), 1) << "made at most once, whatever asked before in this process";
}

class PalCaptureFormats : public CaptureFormats {
protected:
    // Made after the base class members but before SetUp runs, so the PAL choice is in force by
    // the time the test looks for a device.
    capture_test::SimulatedDevices m_pal{"card=", "pal"};
};

TEST_F(PalCaptureFormats, PalDvHas576Lines)
{
    com::ComPtr<IMoniker> dv = DeviceMoniker(CLSID_VideoInputDeviceCategory, u"Microsoft DV Camera and VCR");
    ASSERT_TRUE(dv);
    ASSERT_EQ(m_manager.AddVideoDevice(dv.Get(), 5), S_OK);
    int size[2] = {};
    ASSERT_EQ(m_manager.GetVideoFrameSize(size), S_OK);
    EXPECT_EQ(size[0], 720);
    // PAL DV has 576 lines where NTSC DV has 480, so this height shows that the PAL choice reached
    // the device.
    EXPECT_EQ(size[1], 576);
}

} // namespace
