// The capture manager on the simulated devices: adding and freeing the
// devices, the modes and their guards, the preview graphs (analog and both
// DV types), the video window's place, reloading the device and the
// registry helpers.

#include <gtest/gtest.h>

#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"

namespace {

using capture_test::DeviceMoniker;

// The manager with its fields in reach of the tests.
class TestManager : public QORCapManager {
public:
    // Kind 14's mixer restore, failing on request.
    HRESULT mixerResult = S_OK;
    // Destroy reaches this override when the device kind is 14, so the test decides the answer.
    // Tests that leave mixerResult alone get S_OK.
    HRESULT RestoreRecordingMixer() override { return mixerResult; }
    using QORCapManager::m_bDVDevice;
    using QORCapManager::m_nDeviceKind;
    using QORCapManager::m_nSavedState;
    using QORCapManager::m_pBuilder;
    using QORCapManager::m_pMediaControl;
    using QORCapManager::m_bDVType2;
    using QORCapManager::m_nMode;
    using QORCapManager::m_pDeviceWnd;
    using QORCapManager::m_pGraph;
    using QORCapManager::m_Settings;
    using QORCapManager::m_strDeviceKey;
};

// Records the device messages it receives.
class DeviceWindow : public CWnd {
public:
    std::vector<UINT> messages;
    // Whether the capture filter was still in the graph at each message.
    std::vector<bool> filterInGraph;
    // Must be set before messages arrive if the filter is to be looked up; while it is null each
    // message records false.
    TestManager* manager = nullptr;

protected:
    // Looks at the graph while the message is being handled, which is the only moment that shows
    // the order of notice and removal. Both vectors grow together, so the same index in each
    // belongs to the same message.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == DVPanelMessage::kDeviceLeaving || message == DVPanelMessage::kDeviceBack) {
            messages.push_back(message);
            com::ComPtr<IBaseFilter> filter;
            filterInGraph.push_back(manager &&
                                    manager->m_pGraph->FindFilterByName(u"VidCap", filter.Receive()) == S_OK);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

using capture_test::InGraph;

class CapManager : public testing::Test {
protected:
    // The graph must exist before the preview is set up. There is no host window here, only a
    // rectangle of 400 x 300, from which the tests work out the expected window places.
    void SetUp() override
    {
        ASSERT_EQ(m_manager.SetupGraphBuilders(), S_OK);
        RECT rect{0, 0, 400, 300};
        ASSERT_EQ(m_manager.SetupPreview(nullptr, &rect), S_OK);
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
    // without a device. The kind is passed through so that a test can ask for a card with special
    // handling.
    void AddCard(int kind = 0)
    {
        com::ComPtr<IMoniker> card = DeviceMoniker(CLSID_VideoInputDeviceCategory, u"Kestrelon Simulated Capture Card");
        ASSERT_TRUE(card);
        ASSERT_EQ(m_manager.AddVideoDevice(card.Get(), kind), S_OK);
    }
    void AddCamcorder(int kind = 5)
    {
        com::ComPtr<IMoniker> dv = DeviceMoniker(CLSID_VideoInputDeviceCategory, u"Microsoft DV Camera and VCR");
        ASSERT_TRUE(dv);
        ASSERT_EQ(m_manager.AddVideoDevice(dv.Get(), kind), S_OK);
    }
    // Asks the graph itself, so the answer describes the renderer that is in it now. The result is
    // null when the query fails; callers check it before use.
    com::ComPtr<IVideoWindow> VideoWindow()
    {
        com::ComPtr<IVideoWindow> window;
        window.QueryFrom(m_manager.m_pGraph.Get(), IID_IVideoWindow);
        return window;
    }

    // Declared before the manager and therefore destroyed after it: the simulated devices stay in
    // place while the manager lets go of its filters.
    capture_test::SimulatedDevices m_devices;
    TestManager m_manager;
};

TEST(CapManagerAlone, WithoutAGraphTheOperationsRefuseAndChangeNothing)
{
    TestManager manager;
    // Starts outside the modes the tests use, so that Empty must have been written by GetMode and
    // cannot be a leftover.
    CaptureGraphMode mode{-1};
    EXPECT_EQ(manager.GetMode(&mode), S_OK);
    EXPECT_EQ(mode, CaptureGraphMode::Empty);
    EXPECT_EQ(manager.GetMode(nullptr), E_INVALIDARG);
    // Having nothing to tear down is no error, so this answers a success code where the calls that
    // need a graph answer E_POINTER.
    EXPECT_EQ(manager.TearDownGraph(), S_FALSE);
    EXPECT_EQ(manager.StopGraph(), E_POINTER);
    EXPECT_EQ(manager.RestartGraph(), E_POINTER);
    EXPECT_EQ(manager.StartPreview(), E_POINTER);
    EXPECT_EQ(manager.RemovePreviewFilters(true), E_POINTER);
    EXPECT_EQ(manager.SetNotifyWindow(nullptr, 0x401), E_FAIL);
    // A valid moniker, so the refusal below can only be due to the missing graph.
    com::ComPtr<IMoniker> moniker = DeviceMoniker(CLSID_AudioInputDeviceCategory, u"Kestrelon Simulated Audio Input");
    EXPECT_EQ(manager.AddAudioDevice(moniker.Get()), E_POINTER);
    // The argument is judged before the graph: a null moniker gives E_INVALIDARG even though there
    // is no graph either.
    EXPECT_EQ(manager.AddVideoDevice(nullptr, 0), E_INVALIDARG);
    com::ComPtr<IBaseFilter> filter;
    EXPECT_EQ(manager.GetVideoCaptureFilter(filter.Receive()), E_POINTER);
    EXPECT_EQ(manager.QueryVideoDeviceInterface(IID_IBaseFilter, filter.ReceiveVoid()), E_FAIL);
    EXPECT_EQ(manager.SetupPreview(nullptr, nullptr), E_INVALIDARG);
    // The counter is static and shared by all managers, so a value left by an earlier test would
    // show here if the constructor did not reset it.
    EXPECT_EQ(QORCapManager::ReloadCounter(), 0) << "every manager starts the count again";
}

TEST_F(CapManager, TheDevicesJoinTheGraphUnderTheirNames)
{
    AddCard();
    com::ComPtr<IMoniker> audio = DeviceMoniker(CLSID_AudioInputDeviceCategory, u"Kestrelon Simulated Audio Input");
    ASSERT_EQ(m_manager.AddAudioDevice(audio.Get()), S_OK);
    EXPECT_TRUE(InGraph(m_manager.m_pGraph.Get(), u"VidCap"));
    EXPECT_TRUE(InGraph(m_manager.m_pGraph.Get(), u"AudioCap"));
    CaptureGraphMode mode{-1};
    m_manager.GetMode(&mode);
    // Adding devices builds no preview; the mode only says that the graph holds them.
    EXPECT_EQ(mode, CaptureGraphMode::DevicesOnly);
    EXPECT_FALSE(m_manager.m_bDVDevice);
    int size[2] = {};
    ASSERT_EQ(m_manager.GetVideoFrameSize(size), S_OK);
    EXPECT_EQ(size[0], 320);
    EXPECT_EQ(size[1], 240);
    EXPECT_EQ(m_manager.GetVideoFrameSize(nullptr), E_INVALIDARG);

    // The two devices leave separately, and Empty is reported once both have gone.
    EXPECT_EQ(m_manager.FreeAudioFilters(), S_OK);
    EXPECT_FALSE(InGraph(m_manager.m_pGraph.Get(), u"AudioCap"));
    EXPECT_EQ(m_manager.FreeVideoFilters(), S_OK);
    EXPECT_FALSE(InGraph(m_manager.m_pGraph.Get(), u"VidCap"));
    m_manager.GetMode(&mode);
    EXPECT_EQ(mode, CaptureGraphMode::Empty);
}

TEST_F(CapManager, TheAnalogPreviewRunsAndCentresItsWindow)
{
    AddCard();
    // This is a success code other than S_OK, which is why the other tests check the build with
    // SUCCEEDED and do not compare it with S_OK.
    EXPECT_EQ(m_manager.BuildVideoPreview(), VFW_S_NOPREVIEWPIN) << "the card has no preview pin";
    CaptureGraphMode mode{-1};
    m_manager.GetMode(&mode);
    EXPECT_EQ(mode, CaptureGraphMode::Preview);
    com::ComPtr<IVideoWindow> window = VideoWindow();
    ASSERT_TRUE(window);
    LONG left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    // The picture keeps its own size and is centred: (400 - 320) / 2 = 40 across and (300 - 240) /
    // 2 = 30 down.
    EXPECT_EQ(left, 40);
    EXPECT_EQ(top, 30);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    LONG style = 0;
    window->get_WindowStyle(&style);
    // The three bits are WS_CHILD, WS_CLIPSIBLINGS and WS_CLIPCHILDREN; masking first lets the
    // renderer set other styles as well.
    EXPECT_EQ(style & 0x46000000, 0x46000000);

    EXPECT_EQ(m_manager.StartPreview(), S_OK);
    EXPECT_EQ(m_manager.EnableAudioPreview(false), S_OK) << "already off";
    EXPECT_EQ(m_manager.StopPreview(), S_OK);
    // Takes the preview down but keeps the capture device, so the mode goes back to DevicesOnly
    // and not to Empty.
    EXPECT_EQ(m_manager.TearDownGraph(), S_OK);
    m_manager.GetMode(&mode);
    EXPECT_EQ(mode, CaptureGraphMode::DevicesOnly);
    EXPECT_EQ(m_manager.StartPreview(), E_FAIL) << "a preview needs mode 0";
}

TEST_F(CapManager, ADvDeviceMakesTheAudioStreamMaster)
{
    AddCamcorder();
    EXPECT_TRUE(m_manager.m_bDVDevice);
    // Set by adding the device alone; no graph has been built yet.
    EXPECT_EQ(m_manager.m_Settings.m_nMasterStream, 1);
    int size[2] = {};
    ASSERT_EQ(m_manager.GetVideoFrameSize(size), S_OK);
    EXPECT_EQ(size[0], 720);
    EXPECT_EQ(size[1], 480);
}

TEST_F(CapManager, BothDvTypesPreviewThePicture)
{
    for (bool type2 : {false, true}) {
        SCOPED_TRACE(type2 ? "type 2" : "type 1");
        // Must be set before the build, which lays out the graph by it: type 2 adds the patch
        // filter, type 1 the audio renderer.
        m_manager.m_bDVType2 = type2;
        AddCamcorder();
        ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
        IGraphBuilder* graph = m_manager.m_pGraph.Get();
        EXPECT_TRUE(InGraph(graph, u"SmartTee"));
        EXPECT_TRUE(InGraph(graph, u"Splitter"));
        EXPECT_TRUE(InGraph(graph, u"DV VideoDecoder"));
        EXPECT_TRUE(InGraph(graph, u"VRenderer"));
        EXPECT_EQ(InGraph(graph, u"DV-Patch Filter"), type2);
        EXPECT_EQ(InGraph(graph, u"ARenderer"), !type2) << "type 2 keeps its audio for the capture graph";
        EXPECT_EQ(m_manager.StartPreview(), S_OK);
        EXPECT_EQ(m_manager.StopPreview(), S_OK);
        // Takes the camcorder out so that the next round can add it anew and build the other type
        // in the same manager.
        m_manager.FreeVideoFilters();
    }
}

TEST_F(CapManager, TheDvDecoderShowsTheSmallestSizeThatCoversThePreview)
{
    AddCamcorder();
    ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
    com::ComPtr<IBaseFilter> decoder;
    ASSERT_EQ(m_manager.m_pGraph->FindFilterByName(u"DV VideoDecoder", decoder.Receive()), S_OK);
    com::ComPtr<IIPDVDec> resolution;
    ASSERT_EQ(resolution.QueryFrom(decoder.Get(), IID_IIPDVDec), S_OK);
    struct Case {
        RECT rect;
        int id;
    };
    // The decoder offers 720 x 480 (1000), 360 x 240 (1001), 180 x 120 (1002) and 88 x 60 (1003).
    // 320 x 240 fits in 360 x 240; 400 is wider than 360 and needs the full size; 80 x 50 fits in
    // the smallest. The size follows each new rectangle without building the graph again.
    for (const Case& c : {Case{{0, 0, 320, 240}, 1001}, Case{{0, 0, 400, 300}, 1000}, Case{{0, 0, 80, 50}, 1003}}) {
        ASSERT_EQ(m_manager.SetPreviewRect(&c.rect), S_OK);
        int id = 0;
        resolution->get_IPDisplay(&id);
        EXPECT_EQ(id, c.id) << c.rect.right << "x" << c.rect.bottom;
    }
}

TEST_F(CapManager, TheDeviceWindowHearsWhenTheHandedOutFilterLeavesAndComesBack)
{
    DeviceWindow window;
    window.manager = &m_manager;
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "Device", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    m_manager.m_pDeviceWnd = &window;
    AddCard();
    ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
    com::ComPtr<IAMVideoProcAmp> procAmp;
    // Holds an interface of the capture filter, as a device window would, while the manager
    // replaces that filter.
    ASSERT_EQ(m_manager.QueryVideoDeviceInterface(IID_IAMVideoProcAmp, procAmp.ReceiveVoid()), S_OK);
    // Keeping this reference also keeps the old filter alive, so the new one cannot be created at
    // the same address and the comparison below means something.
    com::ComPtr<IBaseFilter> before;
    m_manager.GetVideoCaptureFilter(before.Receive());
    ASSERT_EQ(m_manager.ReloadVideoDevice(), S_OK);
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0], DVPanelMessage::kDeviceLeaving);
    EXPECT_TRUE(window.filterInGraph[0]) << "told before the filter leaves";
    EXPECT_EQ(window.messages[1], DVPanelMessage::kDeviceBack);
    EXPECT_TRUE(window.filterInGraph[1]);
    com::ComPtr<IBaseFilter> after;
    m_manager.GetVideoCaptureFilter(after.Receive());
    EXPECT_NE(before.Get(), after.Get());
    CaptureGraphMode mode{-1};
    m_manager.GetMode(&mode);
    EXPECT_EQ(mode, CaptureGraphMode::Preview) << "the preview is rebuilt";
    // The manager belongs to the fixture and outlives this local window, so its pointer is cleared
    // before the window goes.
    m_manager.m_pDeviceWnd = nullptr;
    window.DestroyWindow();
}

TEST_F(CapManager, ReloadingRefusesWhileCapturing)
{
    AddCard();
    com::ComPtr<IBaseFilter> before;
    m_manager.GetVideoCaptureFilter(before.Receive());
    // Only the mode is set and no capture graph is built, so the refusal rests on the mode alone.
    m_manager.m_nMode = CaptureGraphMode::Capture;
    EXPECT_EQ(m_manager.ReloadVideoDevice(), E_FAIL);
    com::ComPtr<IBaseFilter> after;
    m_manager.GetVideoCaptureFilter(after.Receive());
    EXPECT_EQ(before.Get(), after.Get());
}

TEST_F(CapManager, AMatroxCardReloadsItsDeviceAfterEverySecondCapture)
{
    m_manager.m_strDeviceKey = "Software\\QOR\\KESTRELON\\Capture\\Config";
    AddCard(2);
    com::ComPtr<IBaseFilter> first;
    m_manager.GetVideoCaptureFilter(first.Receive());
    // Set by hand in place of real captures. At 1 the build keeps the filter; at 2 it reloads the
    // device and starts the count again at 0.
    QORCapManager::ReloadCounter() = 1;
    ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
    com::ComPtr<IBaseFilter> same;
    m_manager.GetVideoCaptureFilter(same.Receive());
    EXPECT_EQ(first.Get(), same.Get());
    // The reference in first is still held, so a different address below proves that a new filter
    // was made.
    QORCapManager::ReloadCounter() = 2;
    ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
    com::ComPtr<IBaseFilter> reloaded;
    m_manager.GetVideoCaptureFilter(reloaded.Receive());
    EXPECT_NE(first.Get(), reloaded.Get());
    EXPECT_EQ(QORCapManager::ReloadCounter(), 0);
}

TEST_F(CapManager, DestroyTakesEverythingDown)
{
    AddCard();
    ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
    ASSERT_EQ(m_manager.StartPreview(), S_OK);
    // Called while the preview is running: the caller need not stop it first.
    EXPECT_EQ(m_manager.Destroy(), S_OK);
    CaptureGraphMode mode{-1};
    m_manager.GetMode(&mode);
    EXPECT_EQ(mode, CaptureGraphMode::Empty);
    EXPECT_FALSE(m_manager.m_pGraph);
    com::ComPtr<IBaseFilter> filter;
    // The same answer as from a manager that never had a graph.
    EXPECT_EQ(m_manager.GetVideoCaptureFilter(filter.Receive()), E_POINTER);
}

TEST_F(CapManager, AFailedMixerRestoreStillTakesEverythingDown)
{
    AddCard();
    ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
    ASSERT_EQ(m_manager.StartPreview(), S_OK);
    // Destroy drops the manager's own pointers; this reference keeps the control usable, so that
    // the state can still be asked afterwards.
    com::ComPtr<IMediaControl> control = m_manager.m_pMediaControl;
    // Changed only after the device was added and the preview built, so the kind matters for
    // Destroy alone.
    m_manager.m_nDeviceKind = 14;
    m_manager.mixerResult = E_ACCESSDENIED;
    EXPECT_EQ(m_manager.Destroy(), E_ACCESSDENIED) << "the restore's failure is told";
    // Starts as running, so the stopped state checked below must come from GetState.
    OAFilterState state = State_Running;
    ASSERT_EQ(control->GetState(1000, &state), S_OK);
    EXPECT_EQ(state, State_Stopped) << "the graph no longer runs";
    EXPECT_FALSE(m_manager.m_pGraph);
    com::ComPtr<IBaseFilter> filter;
    EXPECT_EQ(m_manager.GetVideoCaptureFilter(filter.Receive()), E_POINTER);
}

// A window that hosts the preview, as the preview area's video player does.
class PreviewWindow : public CWnd {
public:
    // A popup without a parent and without WS_VISIBLE. Its 500 x 400 hold the rectangles the tests
    // give, the largest of which ends at (450, 340).
    bool Create() { return CreateEx(0, AfxRegisterWndClass(0), "Preview", WS_POPUP, 0, 0, 500, 400, nullptr, 0); }
};

// Answers 0 when the renderer is not in the graph or has no IQualProp, so a wrong name ends as a
// failed count and not as a crash. Names differ by graph: the analog test asks for "Video
// Renderer", the DV test for "VRenderer".
int FramesDrawn(IGraphBuilder* graph, const char16_t* renderer)
{
    com::ComPtr<IBaseFilter> filter;
    com::ComPtr<IQualProp> quality;
    int drawn = 0;
    if (graph->FindFilterByName(renderer, filter.Receive()) == S_OK &&
        SUCCEEDED(quality.QueryFrom(filter.Get(), IID_IQualProp)))
        quality->get_FramesDrawn(&drawn);
    return drawn;
}

// The frames drawn once more than `count` are, or after 30 s: the pictures
// come at the source's pace, and a slow machine (or a sanitizer) only takes
// longer to draw them.
int FramesDrawnPast(IGraphBuilder* graph, const char16_t* renderer, int count)
{
    const DWORD deadline = GetTickCount() + 30000;
    int drawn = FramesDrawn(graph, renderer);
    // The signed difference stays right when the tick count wraps. Started 256 ms before the wrap,
    // the deadline is 29744, a small number, yet deadline minus now is still 30000; comparing the
    // two values directly would end the wait at once.
    while (drawn <= count && static_cast<LONG>(deadline - GetTickCount()) > 0) {
        Sleep(50);
        drawn = FramesDrawn(graph, renderer);
    }
    return drawn;
}

TEST_F(CapManager, ThePreviewRunsInAChildOfThePreviewWindow)
{
    PreviewWindow window;
    ASSERT_TRUE(window.Create());
    const RECT rect{50, 40, 450, 340};
    // Replaces the fixture's setup without a window; from here on the video window gets this host
    // as its owner.
    ASSERT_EQ(m_manager.SetupPreview(window.GetSafeHwnd(), &rect), S_OK);
    AddCard();
    com::ComPtr<IMoniker> audio = DeviceMoniker(CLSID_AudioInputDeviceCategory, u"Kestrelon Simulated Audio Input");
    ASSERT_EQ(m_manager.AddAudioDevice(audio.Get()), S_OK);
    ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
    ASSERT_TRUE(SUCCEEDED(m_manager.BuildAudioPreview()));
    CaptureGraphMode mode{-1};
    m_manager.GetMode(&mode);
    EXPECT_EQ(mode, CaptureGraphMode::Preview);
    IGraphBuilder* graph = m_manager.m_pGraph.Get();
    EXPECT_TRUE(InGraph(graph, u"VidCap"));
    EXPECT_TRUE(InGraph(graph, u"AudioCap"));
    com::ComPtr<IVideoWindow> video = VideoWindow();
    ASSERT_TRUE(video);
    OAHWND owner = 0;
    ASSERT_EQ(video->get_Owner(&owner), S_OK);
    EXPECT_EQ(reinterpret_cast<HWND>(owner), window.GetSafeHwnd());
    LONG left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(video->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ(left, 90) << "320 x 240 centred in the 400 x 300 rectangle at (50, 40)";
    EXPECT_EQ(top, 70);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    ASSERT_EQ(m_manager.StartPreview(), S_OK);
    EXPECT_GT(FramesDrawnPast(graph, u"Video Renderer", 10), 10) << "the live picture";
    // Stopping keeps the state the graph had; restarting brings it back.
    ASSERT_EQ(m_manager.StopGraph(), S_OK);
    // 2 is State_Running: StopGraph notes the state before it stops, and RestartGraph goes by that
    // note.
    EXPECT_EQ(m_manager.m_nSavedState, 2);
    ASSERT_TRUE(SUCCEEDED(m_manager.RestartGraph()));
    OAFilterState state = State_Stopped;
    m_manager.m_pMediaControl->GetState(1000, &state);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(m_manager.StopPreview(), S_OK);
    // The preview was stopped already, so this second stop notes 0, State_Stopped, and the restart
    // that follows must not set the graph running.
    ASSERT_EQ(m_manager.StopGraph(), S_OK);
    EXPECT_EQ(m_manager.m_nSavedState, 0);
    ASSERT_TRUE(SUCCEEDED(m_manager.RestartGraph()));
    // The variable still holds State_Running from the check above, so the stopped state has to be
    // read anew.
    m_manager.m_pMediaControl->GetState(1000, &state);
    EXPECT_EQ(state, State_Stopped) << "a stopped graph stays stopped";

    // A new rectangle moves the window; one of no size shows nothing.
    const RECT moved{0, 0, 320, 240};
    ASSERT_EQ(m_manager.SetPreviewRect(&moved), S_OK);
    video->GetWindowPosition(&left, &top, &width, &height);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    // The first rectangle has no extent; the second ends before it begins, at 20 - 100 = -80 by 30
    // - 100 = -70. Both must give a size of 0, never a negative one.
    for (const RECT& empty : {RECT{10, 10, 10, 10}, RECT{100, 100, 20, 30}}) {
        ASSERT_EQ(m_manager.SetPreviewRect(&empty), S_OK);
        video->GetWindowPosition(&left, &top, &width, &height);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
    // The video window is a child of the local window, so the manager lets go of it before its
    // host is destroyed.
    m_manager.Destroy();
    window.DestroyWindow();
}

TEST_F(CapManager, BothDvTypesShowTheDecodedPictureInTheWindow)
{
    PreviewWindow window;
    ASSERT_TRUE(window.Create());
    const RECT rect{0, 0, 400, 300};
    ASSERT_EQ(m_manager.SetupPreview(window.GetSafeHwnd(), &rect), S_OK);
    for (bool type2 : {false, true}) {
        SCOPED_TRACE(type2 ? "type 2" : "type 1");
        m_manager.m_bDVType2 = type2;
        AddCamcorder();
        ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
        // Asked for anew in each round, because the graph of the round before lost its renderer
        // along with its other filters.
        com::ComPtr<IVideoWindow> video = VideoWindow();
        ASSERT_TRUE(video);
        OAHWND owner = 0;
        video->get_Owner(&owner);
        EXPECT_EQ(reinterpret_cast<HWND>(owner), window.GetSafeHwnd());
        ASSERT_EQ(m_manager.StartPreview(), S_OK);
        // Waits for more than five pictures while the graph runs. Stopping comes before the check,
        // so each round ends with a stopped preview whatever the count was.
        const int drawn = FramesDrawnPast(m_manager.m_pGraph.Get(), u"VRenderer", 5);
        EXPECT_EQ(m_manager.StopPreview(), S_OK);
        EXPECT_GT(drawn, 5) << "the DV decoder's pictures";
        m_manager.FreeVideoFilters();
    }
    m_manager.Destroy();
    window.DestroyWindow();
}

TEST_F(CapManager, AReloadedCardFindsItsCompanionsAgain)
{
    AddCard();
    com::ComPtr<IAMCrossbar> crossbar;
    com::ComPtr<IBaseFilter> filter;
    // The manager's own builder, which met the filters before.
    ICaptureGraphBuilder* builder = m_manager.m_pBuilder.Get();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Both pointers must be empty before they receive again, and no reference from the last
        // round should stand in for this round's filter.
        filter.Reset();
        crossbar.Reset();
        ASSERT_EQ(m_manager.GetVideoCaptureFilter(filter.Receive()), S_OK);
        // The search starts at the capture filter and goes against the stream, so S_OK means that
        // the crossbar was reached through the card's inputs. Round 0 tests the card as first
        // added, rounds 1 and 2 after a reload.
        EXPECT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, filter.Get(), IID_IAMCrossbar, crossbar.ReceiveVoid()),
                  S_OK);
        // Let go before the reload, so that the test itself does not keep the old filter and its
        // crossbar alive.
        filter.Reset();
        crossbar.Reset();
        ASSERT_EQ(m_manager.ReloadVideoDevice(), S_OK);
    }
}

TEST(CapRegistry, DwordsAreReadOnlyWhenTheyAreFourBytes)
{
    constexpr const char* kKey = "Software\\QOR\\KESTRELON\\Capture\\Config";
    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kKey, "Standard", 16));
    DWORD value = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kKey, "Standard", &value));
    EXPECT_EQ(value, 16u);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Twice the size of a DWORD: the reader must refuse the value and not hand back its first four
    // bytes.
    const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RegSetValueExA(key, "Binary", 0, REG_BINARY, eight, sizeof(eight));
    RegCloseKey(key);
    EXPECT_FALSE(ReadRegistryDword(HKEY_CURRENT_USER, kKey, "Binary", &value));
    EXPECT_FALSE(ReadRegistryDword(HKEY_CURRENT_USER, kKey, "Missing", &value));
}

} // namespace
