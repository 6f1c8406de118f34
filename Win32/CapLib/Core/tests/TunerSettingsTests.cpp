// The capture manager's source controller and tuner settings: what a
// device restores and keeps under its registry key, the ATI driver's own
// values, kind 14's recording mixer, and a tuner change applied by reload
// or by setting the card up afresh.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Com/CreatorFactory.h"
#include "Platform/Com/Object.h"
#include "Platform/DShow/Filters/testing/SimulatedCapture.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Outside/RecordingMixer/RecordingMixer.h"
#include "Platform/Outside/RecordingMixer/RecordingMixerClass.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/CapLib/Core/QORSourceCtrl.h"
#include "Win32/CapLib/Core/QORVideoInputSource.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "tests/support/ScopedRegistry.h"

namespace {

constexpr char kKey[] = "Software\\QOR\\KESTRELON\\TunerTest";
constexpr char kConfig[] = "Software\\QOR\\KESTRELON\\TunerTest\\Config";
constexpr char kAtiSource[] = "SOFTWARE\\ATI Technologies\\Capture Driver\\Settings\\VIDEO_SOURCE";
constexpr char kAtiTuner[] = "SOFTWARE\\ATI Technologies\\Capture Driver\\Settings\\Tuner_Ext";

// Makes inherited members public, so that a test can set the device kind, key or controller
// directly instead of going through a full device selection.
class TestCapture : public QORCapture {
public:
    using QORCapture::m_hNotifyWnd;
    using QORCapture::m_nDeviceKind;
    using QORCapture::m_nLastVideoSource;
    using QORCapture::m_nMode;
    using QORCapture::m_nNotifyMsg;
    using QORCapture::m_pGraph;
    using QORCapture::m_pSourceCtrl;
    using QORCapture::m_pVideoInputSource;
    using QORCapture::m_rcInit;
    using QORCapture::m_rcPreview;
    using QORCapture::m_strDeviceKey;
};

// A controller with an input selector and no tuner, recording what it is asked.
class RecordingController : public QORVideoSourceCtrl {
public:
    LONG input = 3;
    LONG standard = 0x10;
    // With no tuner there is no channel to ask for, which is the case where a save falls back to
    // channel 4.
    bool tuner = false;
    // One entry for each select call, holding its arguments. The length tells the methods apart:
    // two values come from SelectInput, three from SelectInputRelated.
    std::vector<std::vector<LONG>> selects;
    HRESULT GetStandard(LONG* s) override
    {
        *s = standard;
        return S_OK;
    }
    HRESULT SetStandard(LONG s) override
    {
        standard = s;
        return S_OK;
    }
    bool HasInputSelect() override { return true; }
    HRESULT GetCurrentInputType(LONG* type) override
    {
        *type = input;
        return S_OK;
    }
    HRESULT SelectInput(LONG type, int kind) override
    {
        selects.push_back({type, kind});
        return S_OK;
    }
    HRESULT SelectInputRelated(LONG type, int kind, LONG index) override
    {
        selects.push_back({type, kind, index});
        return S_OK;
    }
    bool HasTuner() override { return tuner; }
};

DWORD Dword(HKEY root, const char* key, const char* name)
{
    // The result of the read is not looked at. A value that is absent shows up as 0xDEADBEEF,
    // which the tests compare against to prove that nothing was written.
    DWORD value = 0xDEADBEEF;
    ReadRegistryDword(root, key, name, &value);
    return value;
}

// The recording mixer component as a test puts it in place: control 19
// of line 0xB0000 holds a value; the calls are recorded.
struct MixerLog {
    static inline std::vector<std::string> calls;
    // The level is static so that it outlasts a mixer object: it is lowered while the device is
    // selected and raised again in Destroy, after a second Init.
    static inline DWORD control = 77;
};

class StandInMixer : public com::Object<com::Implements<IRecordingMixer, IID_IRecordingMixer>> {
public:
    HRESULT STDMETHODCALLTYPE Reserved1() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Init(HWND) override
    {
        MixerLog::calls.push_back("Init");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevices(DWORD*, RecordingMixerLine**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectDevice(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLines(DWORD, DWORD*, RecordingMixerLine**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectLine(DWORD line) override
    {
        MixerLog::calls.push_back("SelectLine " + std::to_string(line));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetControls(DWORD*, RecordingMixerControl**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetControl(DWORD id, DWORD value, DWORD second) override
    {
        MixerLog::calls.push_back("SetControl " + std::to_string(id) + " " + std::to_string(value) + " " +
                                  std::to_string(second));
        MixerLog::control = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved2() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetControl(DWORD id, DWORD* value, DWORD* second) override
    {
        MixerLog::calls.push_back("GetControl " + std::to_string(id));
        *value = MixerLog::control;
        *second = 0;
        return S_OK;
    }
};

HRESULT CreateStandInMixer(REFIID riid, void** object) { return com::CreateObject<StandInMixer>(riid, object); }

class TunerSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        capture_testing::ResetSimulatedDevices();
        // Answers every box with IDOK, so no test waits for a user, and keeps the text for the
        // tests that expect a message or none.
        m_previous = AfxSetMessageBoxHandler([this](LPCSTR text, UINT, UINT) {
            shown.emplace_back(text ? text : "");
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The capture goes first, while the handler and the mixer class are still in place, since
        // closing a device can call on both. The handler holds `this`, so it must be replaced
        // before the fixture ends.
        m_capture.reset();
        AfxSetMessageBoxHandler(m_previous);
        com::UnregisterBuiltinClass(CLSID_RecordingMixer);
        capture_testing::ResetSimulatedDevices();
    }
    TestCapture& Open()
    {
        m_capture = std::make_unique<TestCapture>();
        RECT rect{0, 0, 320, 240};
        EXPECT_EQ(m_capture->Init(kKey, nullptr, &rect), S_OK);
        // The result is not checked here because one test expects the device to be refused; it
        // sees that through the message and the null source controller.
        m_capture->SelectDevice();
        return *m_capture;
    }
    // No Init and no SelectDevice, so the key that they would lead to is set by hand. A further
    // call destroys the capture made before, and references to that one are then dead.
    TestCapture& Bare()
    {
        m_capture = std::make_unique<TestCapture>();
        m_capture->m_strDeviceKey = kConfig;
        return *m_capture;
    }

    testing_support::LoadedResourceModules m_resources{KESTRELON_PROGRAM_MODULES};
    testing_support::ScopedRegistry m_registry;
    capture_test::SimulatedDevices m_devices{"dv="};
    std::vector<std::string> shown;
    AfxMessageBoxHandler m_previous;
    std::unique_ptr<TestCapture> m_capture;
};

TEST_F(TunerSettingsTest, LastChannelRestoresTheInputAndTheChannel)
{
    // The card starts on another input and channel than the stored ones, so the expected values
    // can only come from the restore.
    capture_testing::SetSimulatedCardInput(1, 4);
    // The high word is the input and the low word the channel: 0x00020005 is input 2, channel 5.
    WriteRegistryDword(HKEY_CURRENT_USER, kConfig, "LastChannel", 0x00020005);
    TestCapture& capture = Open();
    ASSERT_NE(capture.GetSourceController(), nullptr);
    ASSERT_NE(capture.GetVideoAdjuster(), nullptr);
    const capture_testing::CardState card = capture_testing::SimulatedCardState();
    EXPECT_EQ(card.input, 2) << "composite";
    EXPECT_EQ(card.channel, 5);
}

TEST_F(TunerSettingsTest, AStoredStandardComesBackAndIsSavedAgain)
{
    WriteRegistryDword(HKEY_CURRENT_USER, kConfig, "Standard", 0x10);
    TestCapture& capture = Open();
    LONG standard = 0;
    ASSERT_EQ(capture.GetSourceController()->GetStandard(&standard), S_OK);
    EXPECT_EQ(standard, 0x10);
    // 0x1000 is SECAM_B and the stored 0x10 is PAL_B, so the save must take the controller's
    // present standard and not the value it restored.
    capture.GetSourceController()->SetStandard(0x1000);
    capture.GetSourceController()->SetChannel(33);
    capture.SaveTunerSettings();
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kConfig, "Standard"), 0x1000u);
    // Input 2 in the high word and channel 33, which is 0x21, in the low word.
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kConfig, "LastChannel"), 0x00020021u);
}

TEST_F(TunerSettingsTest, WithoutATunerChannelFourIsSaved)
{
    TestCapture& capture = Bare();
    auto* controller = new RecordingController;
    capture.m_pSourceCtrl = controller;
    capture.SaveTunerSettings();
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kConfig, "LastChannel"), 0x00030004u);
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kConfig, "Standard"), 0x10u);
    // Nothing to restore or save without a controller.
    capture.m_pSourceCtrl = nullptr;
    // The test owns this controller, so it is detached from the capture before it is deleted;
    // otherwise the capture would keep a dangling pointer.
    delete controller;
    // Removes what the first save wrote, so that a missing value afterwards proves the second save
    // did nothing.
    RegDeleteTreeA(HKEY_CURRENT_USER, kConfig);
    capture.SaveTunerSettings();
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kConfig, "Standard"), 0xDEADBEEFu);
}

TEST_F(TunerSettingsTest, TheAtiDriverValuesFollowTheInputOnKindOneOnly)
{
    // Input 2 gives connector 0, input 3 gives 2, and input 1 as well as the unknown 7 give 1.
    // With apply false, or on kind 2, none of the values is written.
    const struct {
        int kind;
        bool apply;
        int input;
        DWORD connector;
    } cases[] = {{1, true, 2, 0}, {1, true, 3, 2}, {1, true, 1, 1}, {1, true, 7, 1},
                 {1, false, 3, 0xDEADBEEF}, {2, true, 3, 0xDEADBEEF}};
    for (const auto& c : cases) {
        // Clears the values of the previous row, which would otherwise pass for a write in the
        // rows that expect none.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ATI Technologies");
        TestCapture& capture = Bare();
        capture.m_nDeviceKind = c.kind;
        capture.SaveDriverTunerSettings(9, c.input, c.apply);
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kAtiSource, "Connector"), c.connector) << c.kind << " " << c.input;
        const DWORD channel = c.connector == 0xDEADBEEF ? 0xDEADBEEF : 9;
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kAtiSource, "Channel"), channel);
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kAtiSource, "TVCTunerChannel"), channel);
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kAtiTuner, "LastCH"), channel);
    }
}

TEST_F(TunerSettingsTest, KindFourteenWithoutASavedSourceTakesSourceOneAndTheTuner)
{
    TestCapture& capture = Bare();
    capture.m_nDeviceKind = 14;
    auto* controller = new RecordingController;
    capture.m_pSourceCtrl = controller;
    WriteRegistryDword(HKEY_CURRENT_USER, kConfig, "LastChannel", 0x00020006);
    capture.RestoreTunerSettings(14);
    // Three values mean SelectInputRelated: type 1, kind 14, index 1. The stored input 2 and
    // channel 6 are passed over because no LastVideoSrc has been saved yet.
    const std::vector<std::vector<LONG>> selects = {{1, 14, 1}};
    EXPECT_EQ(controller->selects, selects);
    EXPECT_EQ(capture.m_nLastVideoSource, 1);
    capture.SaveTunerSettings();
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kConfig, "LastVideoSrc"), 1u);
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kConfig, "LastChannel"), 0x00030004u);
    // A saved source is taken as it is, with the stored input.
    WriteRegistryDword(HKEY_CURRENT_USER, kConfig, "LastVideoSrc", 3);
    controller->selects.clear();
    capture.RestoreTunerSettings(14);
    // The input 3 comes from the 0x00030004 just saved, and the index 3 from LastVideoSrc.
    const std::vector<std::vector<LONG>> saved = {{3, 14, 3}};
    EXPECT_EQ(controller->selects, saved);
    capture.m_pSourceCtrl = nullptr;
    delete controller;
}

TEST_F(TunerSettingsTest, KindFourteenBorrowsTheMixerControlAndGivesItBack)
{
    capture_test::SimulatedDevices named{"card=SIGMACOM Capture for Samsung;dv="};
    // Must come before Open, because the mixer is already asked for while the device is being
    // selected.
    com::RegisterBuiltinClass(CLSID_RecordingMixer, &com::GetBuiltinClassObject<&CreateStandInMixer>);
    MixerLog::calls.clear();
    MixerLog::control = 77;
    {
        TestCapture& capture = Open();
        EXPECT_EQ(capture.m_nDeviceKind, 14);
        const std::vector<std::string> added = {"Init", "SelectLine 720896", "GetControl 19", "SetControl 19 0 0"};
        EXPECT_EQ(MixerLog::calls, added);
        EXPECT_EQ(MixerLog::control, 0u);
        // Starts the log afresh, so that the calls made by Destroy stand at its front.
        MixerLog::calls.clear();
        EXPECT_EQ(capture.Destroy(), S_OK);
    }
    const std::vector<std::string> restored = {"Init", "SelectLine 720896", "SetControl 19 77 0"};
    EXPECT_EQ(std::vector<std::string>(MixerLog::calls.begin(), MixerLog::calls.begin() + 3), restored);
    EXPECT_EQ(MixerLog::control, 77u);
    EXPECT_TRUE(shown.empty());
}

TEST_F(TunerSettingsTest, KindFourteenWithoutTheMixerIsRefusedWithItsMessage)
{
    capture_test::SimulatedDevices named{"card=SIGMACOM Capture for Samsung;dv="};
    // A system without the recording mixer component, which comes back for
    // the tests after this one.
    com::UnregisterBuiltinClass(CLSID_RecordingMixer);
    struct Reinstalled {
        ~Reinstalled() { outside::RegisterRecordingMixerClass(); }
    } reinstalled;
    TestCapture& capture = Open();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.front().find("recording mixer"), std::string::npos) << shown.front();
    EXPECT_EQ(capture.GetSourceController(), nullptr);
    CaptureGraphMode mode{0};
    capture.GetMode(&mode);
    EXPECT_NE(mode, CaptureGraphMode::Preview) << "the device is not in the graph";
}

TEST_F(TunerSettingsTest, APalChangeSetsTheCardUpAfreshOnTheSameWindowAndRectangle)
{
    TestCapture& capture = Open();
    const HWND notify = reinterpret_cast<HWND>(0x1234);
    capture.SetNotifyWindow(notify, 0x401);
    // A copy, not a reference, since setting the card up afresh writes the member again.
    const RECT rect = capture.m_rcInit;
    capture.StartPreview();
    // An ATI card with its input source.
    capture.m_nDeviceKind = 1;
    capture.m_pVideoInputSource = new QORVideoInputSource;
    // 0x10 is PAL_B. On an ATI card with an input source this standard makes the change build a
    // new graph, where NTSC below keeps the old one.
    ASSERT_EQ(capture.GetSourceController()->SetStandard(0x10), S_OK);
    // The old graph is held, so that a new one cannot take its address.
    const com::ComPtr<IGraphBuilder> old = capture.m_pGraph;
    capture.ApplyTunerChange(true);
    EXPECT_NE(capture.m_pGraph.Get(), old.Get()) << "a new graph";
    EXPECT_EQ(capture.m_hNotifyWnd, notify);
    EXPECT_EQ(capture.m_nNotifyMsg, 0x401u);
    EXPECT_TRUE(EqualRect(&capture.m_rcInit, &rect));
    EXPECT_TRUE(EqualRect(&capture.m_rcPreview, &rect));
    EXPECT_EQ(capture.m_nMode, CaptureGraphMode::Preview) << "the preview runs again";

    // NTSC reloads the device in the same graph.
    capture.m_nDeviceKind = 1;
    capture.m_pVideoInputSource = new QORVideoInputSource;
    ASSERT_EQ(capture.GetSourceController()->SetStandard(0x1), S_OK);
    IGraphBuilder* before = capture.m_pGraph.Get();
    capture.ApplyTunerChange(true);
    EXPECT_EQ(capture.m_pGraph.Get(), before);
    EXPECT_EQ(capture.m_nMode, CaptureGraphMode::Preview);
}

} // namespace
