// The video output: the output player's times and states, the tape back
// end's detection and progress, and the panel in the real storyboard view
// in mode 8 over generated DV movies: the item rules, full-screen output
// with its display mode and cursor, the options and keys, the DV readiness
// and standards, the device messages.

#include <algorithm>
#include <optional>
#include <set>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/ScopedEnvironment.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Outside/DirectDraw/DirectDraw.h"
#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Win/User/DeviceBroadcast.h"
#include "Platform/Win/User/DisplayModes.h"
#include "Platform/DShow/Filters/testing/SimulatedDv.h"
#include "Platform/Vfw/MciWnd.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Platform/Outside/CaptureBoard/CaptureBoard.h"
#include "Win32/CapLib/Core/CaptureBoardDlg.h"
#include "Win32/DV/DVAvc.h"
#include "Win32/DV/DVControlPanel.h"
#include "Win32/DV/DVOutputDevice.h"
#include "Win32/DV/DVPanelKinds.h"
#include "Win32/DV/MSDVCtrlPanel.h"
#include "Win32/DV/TiDVControlPanel.h"
#include "Win32/DV/MCIOutputWnd.h"
#include "Win32/DV/VideoOutPlayer.h"
#include "Win32/DV/VideoOutputPanel.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Filters/Common/testing/PluginTesting.h"
#include "Win32/Toolkit/QKLToolBar.h"
#include "Win32/Sb/Media/DShowReader.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "tests/support/TempDir.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"
#include "Win32/Toolkit/EditingMessages.h"

namespace panel_test {
namespace {

using namespace video_output;

TEST(VideoOutPlayerTimes, FrameTimesAreWholeMilliseconds)
{
    const struct {
        double rate;
        LONGLONG frameTime;
    } cases[] = {{25.0, 400000}, {29.97, 330000}, {30.0, 330000}, {24.0, 420000}, {0.0, 0}, {-1.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FrameTimeOf(c.rate), c.frameTime) << c.rate;
}

TEST(VideoOutPlayerTimes, PercentOfAZeroDurationIsZero)
{
    EXPECT_EQ(PercentOf(500, 0), 0u);
    EXPECT_EQ(PercentOf(500, 1000), 50u);
    EXPECT_EQ(PercentOf(999, 1000), 99u);
    EXPECT_EQ(PercentOf(0, 1000), 0u);
}

TEST(VideoOutPlayerStates, StartWithoutItemOrPlayerFails)
{
    CVideoOutPlayer player;
    EXPECT_EQ(player.Start(nullptr, nullptr, kFullScreen), E_FAIL);
    EXPECT_EQ(player.GetState(), kStopped);
    EXPECT_EQ(player.TogglePause(), E_FAIL);
    EXPECT_EQ(player.Stop(), S_OK);
    player.OnPlaybackEnd();
    EXPECT_EQ(player.GetState(), kStopped);
    EXPECT_EQ(player.GetProgressPercent(), 0u);
}

// The DV stack as the test wants it: the 1394 bus library present or not,
// the simulated capture devices renamed.
class DvStack {
public:
    DvStack(bool busLibrary, const char* names)
    {
        m_saved = GetDv1394StackSetting();
        Dv1394StackSetting setting = m_saved;
        setting.busLibraryPresent = busLibrary ? TRUE : FALSE;
        setting.support = busLibrary ? 1 : 0;
        SetDv1394StackSetting(setting);
        m_env.Set("KESTRELON_CAPTURE_DEVICES", "simulated");
        m_env.Set("KESTRELON_SIMULATED_CAPTURE_NAMES", names);
    }
    ~DvStack() { SetDv1394StackSetting(m_saved); }

private:
    Dv1394StackSetting m_saved;
    display_test::ScopedEnvironment m_env;
};

class DVOutputDeviceTest : public PanelTest {};

TEST_F(DVOutputDeviceTest, DetectionFindsTheStackByItsDevice)
{
    const struct {
        bool busLibrary;
        const char* names;
        const char* msdvName;
        int type;
    } cases[] = {
        {true, "dv=DVcam Capture", nullptr, CDVOutputDevice::kPapiStack},
        {false, "dv=DVcam Capture", nullptr, CDVOutputDevice::kTiDriver},
        {false, "", nullptr, CDVOutputDevice::kMsDvDriver},
        {false, "dv=microsoft dv camera and vcr", nullptr, CDVOutputDevice::kMsDvDriver},
        {false, "dv=Studio Deck", "Studio Deck", CDVOutputDevice::kMsDvDriver},
        {false, "dv=Studio Deck", nullptr, CDVOutputDevice::kNone},
        {false, "card=DVcam Capture", nullptr, CDVOutputDevice::kTiDriver},
        {false, "card=Microsoft DV Camera and VCR;dv=DVcam Capture", nullptr, CDVOutputDevice::kMsDvDriver},
        {false, "card=;dv=", nullptr, CDVOutputDevice::kNone},
    };
    for (const auto& c : cases) {
        DvStack stack(c.busLibrary, c.names);
        if (c.msdvName) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QOR\\KESTRELON\\Capture\\Config\\Devices", 0,
                                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            RegSetValueExA(key, "MSDV", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.msdvName),
                           static_cast<DWORD>(std::strlen(c.msdvName) + 1));
            RegCloseKey(key);
        } else {
            RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QOR\\KESTRELON\\Capture\\Config\\Devices");
        }
        CDVOutputDevice device;
        EXPECT_EQ(device.GetDeviceType(), c.type) << c.names;
        EXPECT_EQ(device.HasDevice(), c.type != CDVOutputDevice::kNone);
        EXPECT_EQ(device.IsDVDevice(), c.type == 2 || c.type == 3);
    }
}

TEST_F(DVOutputDeviceTest, WithoutACaptureManagerNothingRecords)
{
    CDVOutputDevice device;
    EXPECT_FALSE(device.IsRecordingRunning());
    double percent = -1;
    EXPECT_EQ(device.GetProgress(&percent), E_POINTER);
    EXPECT_EQ(device.StopRecording(), E_FAIL);
    EXPECT_EQ(device.StopPreview(), S_OK);
    EXPECT_EQ(device.OnGraphEvent(0), E_POINTER);
    EXPECT_EQ(device.RestartPreview(), E_FAIL);
    EXPECT_EQ(device.OnDeviceChange(DBT_DEVNODES_CHANGED, nullptr), E_FAIL);
}

// The movies' readers report the video subtype the test gives each file
// (the FOURCC of its name's last four letters before ".avi"), over the
// real reader of the simulated codec's NTSC DV clip.
class SubtypeReader : public CDShowReader {
public:
    SubtypeReader(LPCSTR path, const GUID& subtype) : CDShowReader(path, 0, 0), m_subtype(subtype) {}
    INT IsOpen() override { return 1; }
    INT GetVideoSubtype(GUID* subtype) override
    {
        if (!subtype)
            return 0;
        *subtype = m_subtype;
        return 1;
    }

private:
    GUID m_subtype;
};

class SubtypeReaders : public CMediaReaderFactory {
public:
    CMediaSource* CreateDShowReader(LPCSTR path) override
    {
        const std::string name = path ? path : "";
        if (name.size() > 8 && name.compare(name.size() - 4, 4, ".avi") == 0) {
            GUID subtype = MEDIASUBTYPE_dvsd;
            std::memcpy(&subtype.Data1, name.c_str() + name.size() - 8, 4);
            return new SubtypeReader(path, subtype);
        }
        return CMediaReaderFactory::CreateDShowReader(path);
    }
};

// A movie of `frames` frames whose reader reports `fourcc`.
std::string WriteMovie(testing_support::TempDir& files, const std::string& name, int frames,
                       const char* fourcc = "dvsd")
{
    const std::string path = files.File(name + "-" + fourcc + ".avi");
    EXPECT_TRUE(media_fixtures::WriteDvBenchmarkClip(path, frames));
    return path;
}

void NoPause(DWORD) {}

class VideoOutputPanelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        previousReaders = CMediaFile::SetReaderFactory(&readers);
        JoinVideoOutput();
        InstallDvTransportPanels();
        CVideoOutputPanel::SetPause(&NoPause);
        CDVOutputDevice::SetPause(&NoPause);
        shownCursorCount = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
    }
    void TearDown() override
    {
        PanelTest::TearDown();
        DVSetSleepScale(100);
        CMediaFile::SetReaderFactory(previousReaders);
        CVideoOutputPanel::SetPause(nullptr);
        CDVOutputDevice::SetPause(nullptr);
        CDVOutputDevice::SetClock(nullptr);
        CVideoOutputPanel::ReleaseDisplayModeObject();
        win::user::ReleaseDisplayMode();
    }
    CVideoOutputPanel* Open(const std::string& path)
    {
        Build({new Scene(path.c_str())});
        auto* panel = dynamic_cast<CVideoOutputPanel*>(EnterMode(0, CVideoOutputPanel::kMode));
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    std::vector<int> Entries(CVideoOutputPanel* panel)
    {
        std::vector<int> devices;
        const auto count = panel->SendDlgItemMessage(CVideoOutputPanel::IDC_DEVICE, CB_GETCOUNT, 0, 0);
        for (LRESULT index = 0; index < count; ++index)
            devices.push_back(static_cast<int>(panel->SendDlgItemMessage(
                CVideoOutputPanel::IDC_DEVICE, CB_GETITEMDATA, static_cast<WPARAM>(index), 0)));
        return devices;
    }
    void Choose(CVideoOutputPanel* panel, int entry)
    {
        panel->SendDlgItemMessage(CVideoOutputPanel::IDC_DEVICE, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        panel->OnOutputDeviceChanged();
        Pump();
    }
    BOOL Enabled(CVideoOutputPanel* panel, int id) { return ::IsWindowEnabled(panel->GetDlgItem(id)->GetSafeHwnd()); }
    // DV tape chosen on a driver stack, its capture graph paused and the
    // device ready: Start can record.
    void ReadyForTape(CVideoOutputPanel* panel)
    {
        Choose(panel, 1);
        panel->SendMessage(DVPanelMessage::kGraphPaused, 0, 0);
        panel->SendMessage(DVPanelMessage::kTransportPossible, 1, 0);
    }
    // Pumps until the deck recorded `frames` more than `before`, or 20 s.
    void PumpUntilRecorded(uint64_t deck, long before, long frames)
    {
        const DWORD start = GetTickCount();
        while (dv1394::DeckStats(deck).framesRecorded - before < frames && GetTickCount() - start < 20000) {
            Pump();
            Sleep(5);
        }
    }
    // The simulated 1394 camcorder in VCR mode, its tape moving only while
    // it records, the stream at its real pace; its id.
    static uint64_t CamcorderInVcrMode()
    {
        dv1394::SimulatedBusDefault();
        dv1394::SimulatedStreamRealTime(TRUE);
        dv1394::DeckUseManualClock(TRUE);
        DVSetSleepScale(2);
        const uint64_t camcorder = dv1394::SimulatedCamcorderId();
        dv1394::DeckConfigOf(camcorder)->camera = FALSE;
        return camcorder;
    }
    // The simulated bus's deck, reached by the driver stacks' camcorder; its id.
    static uint64_t DriverStackDeck()
    {
        dv1394::SimulatedBusDefault();
        const uint64_t deck = dv1394::SimulatedDeckId();
        dshow_test::SetSimulatedDvDeck(deck);
        return deck;
    }
    int CursorCount()
    {
        const int count = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        return count;
    }

    int shownCursorCount = 0;
    SubtypeReaders readers;
    CMediaReaderFactory* previousReaders = nullptr;
};

TEST_F(VideoOutputPanelTest, TheItemsSubtypeDecidesTheOutputsOffered)
{
    const struct {
        const char* fourcc;
        std::vector<int> devices;
        int kind;
    } cases[] = {
        {"dvsd", {0, 2}, CVideoOutputPanel::kDvItem},
        {"DVSD", {0, 2}, CVideoOutputPanel::kDvItem},
        {"MJPG", {0, 1}, CVideoOutputPanel::kAnalogItem},
        {"dmb1", {0, 1}, CVideoOutputPanel::kAnalogItem},
        {"cvid", {0}, CVideoOutputPanel::kPlainItem},
    };
    for (const auto& c : cases) {
        CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 6, c.fourcc));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Entries(panel), c.devices) << c.fourcc;
        EXPECT_EQ(panel->GetProductionKind(), c.kind) << c.fourcc;
        EXPECT_EQ(panel->GetOutputDevice(), 0);
        view->Modes().SetMode(EditingMode::None);
        Pump();
    }
}

TEST_F(VideoOutputPanelTest, ChoosingTheSelectedEntryAgainChangesNothing)
{
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 6));
    ASSERT_NE(panel, nullptr);
    Choose(panel, 1);
    ASSERT_EQ(panel->GetOutputDevice(), CVideoOutputPanel::kTapeOutput);
    char before[300] = {};
    ::GetDlgItemTextA(panel->GetSafeHwnd(), CVideoOutputPanel::IDC_DESCRIPTION, before, sizeof before);
    SetDlgItemTextA(panel->GetSafeHwnd(), CVideoOutputPanel::IDC_DESCRIPTION, "unchanged");
    Choose(panel, 1);
    char after[300] = {};
    ::GetDlgItemTextA(panel->GetSafeHwnd(), CVideoOutputPanel::IDC_DESCRIPTION, after, sizeof after);
    EXPECT_STREQ(after, "unchanged");
}

// The desktop as a display back end sees it: the display-mode requests.
class ModeRecordingHost : public win::user::DesktopHost, public win::user::DisplayModeHost {
public:
    void DesktopChanged() override {}
    bool SetDisplayMode(const win::user::DisplayMode* mode) override
    {
        requests.push_back(mode ? *mode : win::user::DisplayMode{0, 0, 0, 0});
        return true;
    }
    std::vector<win::user::DisplayMode> requests;
};

// The recording host as the desktop's while it lives.
class ScopedModeRecordingHost : public ModeRecordingHost {
public:
    ScopedModeRecordingHost() : m_previous(win::user::GetDesktopHost()) { win::user::SetDesktopHost(this); }
    ~ScopedModeRecordingHost() override { win::user::SetDesktopHost(m_previous); }

private:
    win::user::DesktopHost* m_previous;
};

TEST_F(VideoOutputPanelTest, FullScreenOutputSwitchesTheDisplayModeAndGivesItBack)
{
    ScopedModeRecordingHost host;
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 30));
    ASSERT_NE(panel, nullptr);
    const win::user::DisplayMode desktop = win::user::GetCurrentDisplayMode();
    panel->OnStartStop();
    Pump();
    win::user::DisplayMode held;
    ASSERT_TRUE(win::user::GetRequestedDisplayMode(&held));
    EXPECT_EQ(held.width, 800);
    EXPECT_EQ(held.height, 600);
    EXPECT_EQ(held.bitsPerPixel, 32);
    DEVMODEA mode{};
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 800u);
    EXPECT_EQ(CVideoOutputPanel::GetSavedDisplayMode().dmSize, 148);
    EXPECT_EQ(CVideoOutputPanel::GetSavedDisplayMode().dmPelsWidth, static_cast<DWORD>(desktop.width));
    ASSERT_NE(panel->GetOutputPlayer(), nullptr);
    EXPECT_EQ(panel->GetOutputPlayer()->GetState(), kPlaying);
    EXPECT_TRUE(panel->IsFullScreen());
    // Without options no progress runs; the cursor is hidden.
    EXPECT_FALSE(panel->IsProgressTimerRunning());
    EXPECT_LT(CursorCount(), shownCursorCount);
    EXPECT_FALSE(Enabled(panel, CVideoOutputPanel::IDC_START));

    panel->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_EQ(panel->GetOutputPlayer(), nullptr);
    EXPECT_FALSE(win::user::GetRequestedDisplayMode(nullptr));
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, static_cast<DWORD>(desktop.width));
    EXPECT_EQ(CVideoOutputPanel::GetDisplayModeObject(), nullptr);
    EXPECT_EQ(CursorCount(), shownCursorCount);
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
    // The back end saw 800 x 600 x 32, then the display's own mode back.
    ASSERT_EQ(host.requests.size(), 2u);
    EXPECT_EQ(host.requests[0].width, 800);
    EXPECT_EQ(host.requests[0].bitsPerPixel, 32);
    EXPECT_EQ(host.requests[1].width, 0);
}

TEST_F(VideoOutputPanelTest, AnOptionRunsTheProgressAndArmsTheStart)
{
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 30));
    ASSERT_NE(panel, nullptr);
    panel->CheckDlgButton(CVideoOutputPanel::IDC_START_ARMED, BST_CHECKED);
    panel->SendMessage(WM_COMMAND, CVideoOutputPanel::IDC_START_ARMED);
    panel->OnStartStop();
    Pump();
    ASSERT_NE(panel->GetOutputPlayer(), nullptr);
    EXPECT_EQ(panel->GetOutputPlayer()->GetFlags(), kFullScreen | kStartArmed);
    EXPECT_EQ(panel->GetOutputPlayer()->GetState(), kArmed);
    EXPECT_TRUE(panel->IsProgressTimerRunning());
    // The armed output waits through the progress timer's ticks for as long
    // as the user takes to press the key.
    const DWORD armedUntil = GetTickCount() + 500;
    while (static_cast<LONG>(armedUntil - GetTickCount()) > 0) {
        Pump();
        Sleep(10);
    }
    EXPECT_EQ(panel->GetOutputPlayer()->GetState(), kArmed);
    EXPECT_TRUE(panel->IsProgressTimerRunning()) << "the progress stopped before the output started";
    // Space starts the armed output; Space again changes nothing.
    panel->SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(panel->GetOutputPlayer()->GetState(), kPlaying);
    panel->SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(panel->GetOutputPlayer()->GetState(), kPlaying);
    // A right click stops it.
    panel->SendMessage(WM_RBUTTONDOWN, 0, 0);
    Pump();
    EXPECT_EQ(panel->GetOutputPlayer(), nullptr);
    EXPECT_FALSE(win::user::GetRequestedDisplayMode(nullptr));
}

TEST_F(VideoOutputPanelTest, HoldAtTheEndKeepsThePictureUntilAKey)
{
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 30));
    ASSERT_NE(panel, nullptr);
    panel->CheckDlgButton(CVideoOutputPanel::IDC_HOLD_AT_END, BST_CHECKED);
    panel->SendMessage(WM_COMMAND, CVideoOutputPanel::IDC_HOLD_AT_END);
    panel->OnStartStop();
    ASSERT_NE(panel->GetOutputPlayer(), nullptr);
    // The hold option alone runs the progress too.
    EXPECT_EQ(panel->GetOutputPlayer()->GetFlags(), kFullScreen | kHoldAtEnd);
    EXPECT_TRUE(panel->IsProgressTimerRunning());
    // The end of playback arrives: the last picture stays.
    panel->SendMessage(PlaybackMessage::kEnded, 0, 0);
    ASSERT_NE(panel->GetOutputPlayer(), nullptr);
    EXPECT_EQ(panel->GetOutputPlayer()->GetState(), kHeld);
    // A left click ends the held output.
    panel->SendMessage(WM_LBUTTONDOWN, 0, 0);
    Pump();
    EXPECT_EQ(panel->GetOutputPlayer(), nullptr);
}

TEST_F(VideoOutputPanelTest, AMissingFileLeavesAStoppedPlayerThatAClickClears)
{
    const std::string path = WriteMovie(files, "movie", 6);
    CVideoOutputPanel* panel = Open(path);
    ASSERT_NE(panel, nullptr);
    std::remove(path.c_str());
    panel->CheckDlgButton(CVideoOutputPanel::IDC_HOLD_AT_END, BST_CHECKED);
    panel->SendMessage(WM_COMMAND, CVideoOutputPanel::IDC_HOLD_AT_END);
    panel->OnStartStop();
    Pump();
    ASSERT_NE(panel->GetOutputPlayer(), nullptr);
    EXPECT_EQ(panel->GetOutputPlayer()->GetState(), kStopped);
    // The progress stops at its first tick; a click runs the stop.
    panel->SendMessage(WM_TIMER, CVideoOutputPanel::kProgressTimer, 0);
    EXPECT_FALSE(panel->IsProgressTimerRunning());
    panel->SendMessage(WM_LBUTTONDOWN, 0, 0);
    Pump();
    EXPECT_EQ(panel->GetOutputPlayer(), nullptr);
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
    EXPECT_FALSE(win::user::GetRequestedDisplayMode(nullptr));
    // A second start makes a new player.
    panel->OnStartStop();
    ASSERT_NE(panel->GetOutputPlayer(), nullptr);
    panel->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
}

// The display-mode object cannot be made: the start ends with an idle
// player (nothing plays, no progress, no capture, the controls enabled).
// A second start deletes that player before it makes its own; an Escape
// after the failure deletes it too. The cursor is shown again only by a
// stop of an output that hid it.
TEST_F(VideoOutputPanelTest, AFailedDisplayModeObjectLeavesAnIdlePlayerThatTheNextStartDeletes)
{
    ScopedModeRecordingHost host;
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 60));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(CVideoOutPlayer::GetLiveCount(), 0);
    auto start = [&] { panel->SendMessage(WM_COMMAND, MAKEWPARAM(CVideoOutputPanel::IDC_START, BN_CLICKED), 0); };
    auto expectIdle = [&] {
        ASSERT_NE(panel->GetOutputPlayer(), nullptr);
        EXPECT_EQ(panel->GetOutputPlayer()->GetState(), kStopped);
        EXPECT_EQ(panel->GetOutputPlayer()->GetPlayer(), nullptr) << "nothing plays";
        EXPECT_EQ(CVideoOutPlayer::GetLiveCount(), 1);
        EXPECT_EQ(CVideoOutputPanel::GetDisplayModeObject(), nullptr);
        EXPECT_FALSE(win::user::GetRequestedDisplayMode(nullptr));
        EXPECT_FALSE(panel->IsProgressTimerRunning());
        EXPECT_NE(::GetCapture(), panel->GetSafeHwnd());
        EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
        EXPECT_EQ(CursorCount(), shownCursorCount);
    };

    outside::FailDirectDrawCreate(1);
    start();
    Pump();
    expectIdle();
    // The second start: the idle player goes, the new one plays.
    start();
    Pump();
    ASSERT_NE(panel->GetOutputPlayer(), nullptr);
    EXPECT_EQ(CVideoOutPlayer::GetLiveCount(), 1) << "the idle player was deleted";
    EXPECT_EQ(panel->GetOutputPlayer()->GetState(), kPlaying);
    EXPECT_NE(CVideoOutputPanel::GetDisplayModeObject(), nullptr);
    EXPECT_TRUE(win::user::GetRequestedDisplayMode(nullptr));
    EXPECT_EQ(host.requests.size(), 1u) << "the failed start asked for no mode";
    EXPECT_LT(CursorCount(), shownCursorCount);
    panel->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_EQ(panel->GetOutputPlayer(), nullptr);
    EXPECT_EQ(CVideoOutPlayer::GetLiveCount(), 0);
    EXPECT_FALSE(win::user::GetRequestedDisplayMode(nullptr));
    EXPECT_EQ(CursorCount(), shownCursorCount);

    // A failure again, then Escape: the stop deletes the idle player and
    // leaves the cursor as it was.
    outside::FailDirectDrawCreate(1);
    start();
    Pump();
    expectIdle();
    panel->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_EQ(panel->GetOutputPlayer(), nullptr);
    EXPECT_EQ(CVideoOutPlayer::GetLiveCount(), 0);
    EXPECT_EQ(CursorCount(), shownCursorCount);
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
    EXPECT_EQ(host.requests.size(), 2u);
    outside::FailDirectDrawCreate(0);
}

TEST_F(VideoOutputPanelTest, TapeOutputOnThe1394StackCanBeLeftAgain)
{
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 6));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetDVOutputDevice(), nullptr);
    ASSERT_EQ(panel->GetDVOutputDevice()->GetDeviceType(), CDVOutputDevice::kPapiStack);
    Choose(panel, 1);
    EXPECT_FALSE(panel->IsDVGraphPending());
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_DEVICE));
    // The options do not apply to tape.
    EXPECT_FALSE(Enabled(panel, CVideoOutputPanel::IDC_START_ARMED));
    Choose(panel, 0);
    EXPECT_EQ(panel->GetOutputDevice(), CVideoOutputPanel::kFullScreenOutput);
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START_ARMED));
}

TEST_F(VideoOutputPanelTest, OnTheSystemDVStackTheCaptureGraphsPauseEndsTheWait)
{
    DvStack stack(false, "");
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 6));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetDVOutputDevice()->GetDeviceType(), CDVOutputDevice::kMsDvDriver);
    Choose(panel, 1);
    EXPECT_TRUE(panel->IsDVGraphPending());
    EXPECT_FALSE(Enabled(panel, CVideoOutputPanel::IDC_DEVICE));
    // Readiness does not enable the panel while the graph is pending.
    panel->SendMessage(DVPanelMessage::kTransportPossible, 1, 0);
    EXPECT_FALSE(Enabled(panel, CVideoOutputPanel::IDC_DEVICE));
    panel->SendMessage(DVPanelMessage::kGraphPaused, 0, 0);
    EXPECT_FALSE(panel->IsDVGraphPending());
    panel->SendMessage(DVPanelMessage::kTransportPossible, 1, 0);
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_DEVICE));
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
    // The device going away without a recording stops the preview only.
    EXPECT_EQ(panel->SendMessage(DVPanelMessage::kDeviceGone, 0, 0), 0);
    EXPECT_FALSE(panel->IsRecording());
    // Back to full screen: nothing is pending any more.
    Choose(panel, 0);
    EXPECT_FALSE(panel->IsDVGraphPending());
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
}

TEST_F(VideoOutputPanelTest, APalDeviceForAnNtscMovieDisablesStart)
{
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 6));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsProductionNtsc());
    Choose(panel, 1);
    ShownMessages().clear();
    panel->SendMessage(DVPanelMessage::kTransportPossible, 0, 3);
    EXPECT_FALSE(Enabled(panel, CVideoOutputPanel::IDC_START));
    // The message once the sender is done.
    EXPECT_TRUE(ShownMessages().empty());
    Pump();
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_NE(ShownMessages()[0].find("PAL"), std::string::npos);
    // Later readiness is ignored, and the same system told again says
    // nothing more.
    panel->SendMessage(DVPanelMessage::kTransportPossible, 1, 0);
    EXPECT_FALSE(Enabled(panel, CVideoOutputPanel::IDC_START));
    panel->SendMessage(DVPanelMessage::kTransportPossible, 0, 3);
    Pump();
    EXPECT_EQ(ShownMessages().size(), 1u);
    // Start itself sends nothing meanwhile: the message again.
    panel->SendMessage(WM_COMMAND, CVideoOutputPanel::IDC_START, 0);
    EXPECT_FALSE(panel->IsPanelTransferRunning());
    ASSERT_EQ(ShownMessages().size(), 2u);
    EXPECT_EQ(ShownMessages()[1], ShownMessages()[0]);
    // Another device of the movie's system: its readiness counts again.
    panel->SendMessage(DVPanelMessage::kTransportPossible, 0, 2);
    Pump();
    EXPECT_EQ(ShownMessages().size(), 2u);
    panel->SendMessage(DVPanelMessage::kTransportPossible, 1, 0);
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
}

TEST_F(VideoOutputPanelTest, ReadinessOfTheDeviceEnablesStart)
{
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 6));
    ASSERT_NE(panel, nullptr);
    Choose(panel, 1);
    panel->SendMessage(DVPanelMessage::kTransportPossible, 0, 0);
    EXPECT_FALSE(Enabled(panel, CVideoOutputPanel::IDC_START));
    panel->SendMessage(DVPanelMessage::kTransportPossible, 1, 0);
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
    EXPECT_EQ(panel->SendMessage(DVPanelMessage::kTransmitDone, 0, 0), 1);
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_DEVICE));
}

TEST_F(VideoOutputPanelTest, DeviceChangesAnswerMinusOne)
{
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 6));
    ASSERT_NE(panel, nullptr);
    Choose(panel, 1);
    for (WPARAM event : {WPARAM{0x0018}, WPARAM{DBT_DEVNODES_CHANGED}, WPARAM{DBT_DEVICEARRIVAL}, WPARAM{0x8004}})
        EXPECT_EQ(panel->SendMessage(WM_DEVICECHANGE, event, 0), -1);
    EXPECT_EQ(panel->GetOutputDevice(), CVideoOutputPanel::kTapeOutput);
}

TEST_F(VideoOutputPanelTest, EscapeWithoutOutputClosesTheMode)
{
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 6));
    ASSERT_NE(panel, nullptr);
    panel->SendMessage(WM_COMMAND, IDCANCEL);
    Pump();
    EXPECT_EQ(view->Modes().GetModePanelOf(CVideoOutputPanel::kMode), nullptr);
}

TEST_F(VideoOutputPanelTest, ThePanelLooksAsItsPictureOnBothTemplates)
{
    const std::string movie = WriteMovie(files, "movie", 6);
    for (BOOL large : {FALSE, TRUE}) {
        shell.largeFonts = large;
        CVideoOutputPanel* panel = Open(movie);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetTemplateId(), large ? CVideoOutputPanel::kLargeFontTemplate : CVideoOutputPanel::kTemplate);
        panel->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        const std::string name = large ? "video-output-panel-large" : "video-output-panel";
        const std::string shot = testing_support::OutputFolder() + "/" + name + ".png";
        ASSERT_TRUE(display::SaveWindowPng(panel->GetSafeHwnd(), shot));
        EXPECT_TRUE(display_test::IsDrawnSnapshotOf(panel->GetSafeHwnd(), shot));
        EXPECT_TRUE(display_test::MatchesGoldenPng(shot, KESTRELON_DV_GOLDEN, name));
        view->Modes().SetMode(EditingMode::None);
        Pump();
    }
}

// The board's output: an MCI playback window over a host window of the
// test, which records the window's mode notifications.
class MciHost : public CWnd {
public:
    bool Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0), "mci host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400,
                        300, nullptr, nullptr) != FALSE;
    }
    ~MciHost() override
    {
        if (GetSafeHwnd())
            DestroyWindow();
    }
    std::vector<LPARAM> modes;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == MCIWNDM_NOTIFYMODE) {
            modes.push_back(lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class MciOutputTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(host.Make());
        movie = WriteMovie(files, "board", 20);
    }
    void TearDown() override
    {
        host.DestroyWindow();
        PanelTest::TearDown();
    }
    bool PumpUntil(const std::function<bool()>& done, DWORD bound = 20000)
    {
        const DWORD start = GetTickCount();
        while (!done()) {
            Pump();
            if (GetTickCount() - start > bound)
                return false;
            Sleep(5);
        }
        return true;
    }
    LRESULT Mode(CMCIOutputWnd& window) { return window.SendMessage(MCIWNDM_GETMODEA, 0, 0); }

    MciHost host;
    std::string movie;
};

TEST_F(MciOutputTest, AnArmedOutputPlaysOnTheToggleAndHoldsItsLastPicture)
{
    CMCIOutputWnd window(&host, RECT{10, 10, 330, 250});
    ASSERT_TRUE(window.GetSafeHwnd());
    EXPECT_FALSE(window.IsWindowVisible());
    ASSERT_TRUE(window.Open(movie.c_str(), kStartArmed | kHoldAtEnd, 0, 600));
    EXPECT_TRUE(window.IsWindowVisible());
    EXPECT_EQ(window.GetState(), kArmed);
    EXPECT_NE(Mode(window), static_cast<LRESULT>(MCI_MODE_PLAY));
    // A mode report while armed keeps the output.
    EXPECT_EQ(window.OnModeChange(MCI_MODE_STOP), 1);
    EXPECT_EQ(window.GetState(), kArmed);
    window.TogglePause();
    EXPECT_EQ(window.GetState(), kPlaying);
    EXPECT_EQ(Mode(window), static_cast<LRESULT>(MCI_MODE_PLAY));
    window.TogglePause();  // playing: nothing
    EXPECT_EQ(window.GetState(), kPlaying);
    // The device reaches the end and says so.
    ASSERT_TRUE(PumpUntil([this] { return !host.modes.empty() && host.modes.back() == MCI_MODE_STOP; }));
    EXPECT_EQ(window.OnModeChange(MCI_MODE_STOP), 1);
    EXPECT_EQ(window.GetState(), kHeld);
    EXPECT_EQ(window.OnModeChange(MCI_MODE_STOP), 1);
    EXPECT_EQ(window.GetState(), kHeld);
    window.TogglePause();
    EXPECT_EQ(window.GetState(), kStopped);
    EXPECT_FALSE(window.IsOpen());
    EXPECT_FALSE(window.IsWindowVisible());
}

TEST_F(MciOutputTest, WithoutHoldTheEndStopsTheOutput)
{
    CMCIOutputWnd window(&host, RECT{0, 0, 200, 150});
    ASSERT_TRUE(window.Open(movie.c_str(), 0, 100, 500));
    EXPECT_EQ(window.GetState(), kPlaying);
    EXPECT_EQ(window.OnModeChange(MCI_MODE_PLAY), 1);
    ASSERT_TRUE(PumpUntil([this] { return !host.modes.empty() && host.modes.back() == MCI_MODE_STOP; }));
    EXPECT_EQ(window.OnModeChange(MCI_MODE_STOP), 0);
    EXPECT_EQ(window.GetState(), kStopped);
    EXPECT_FALSE(window.IsOpen());
}

TEST_F(MciOutputTest, AFailedOpenLeavesTheWindowClosedAndEveryCallInert)
{
    CMCIOutputWnd window(&host, RECT{0, 0, 200, 150});
    EXPECT_FALSE(window.Open(files.File("missing.avi").c_str(), kStartArmed, 0, 1000));
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(window.Play(), 0);
    window.SeekTo(10);
    window.Pause();
    window.FitToWindow();
    window.TogglePause();
    EXPECT_EQ(window.OnModeChange(MCI_MODE_STOP), 1);
    EXPECT_EQ(window.Close(), 0);
    EXPECT_EQ(window.GetState(), kStopped);
    EXPECT_FALSE(window.IsWindowVisible());
}

TEST_F(VideoOutputPanelTest, TheBoardOutputPlaysThroughTheBoardsWindowOrDirectShow)
{
    {
        DvStack stack(true, "card=Studio DC 10");
        CVideoOutputPanel* panel = Open(WriteMovie(files, "analog", 20, "MJPG"));
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->HasBoardOutputDevice());
        Choose(panel, 1);
        ASSERT_EQ(panel->GetOutputDevice(), CVideoOutputPanel::kBoardOutput);
        // The board's settings: its dialog over the simulated board, whose
        // third standard row sends standard 4.
        ASSERT_TRUE(::IsWindowVisible(panel->GetDlgItem(CVideoOutputPanel::IDC_BOARD_SETTINGS)->GetSafeHwnd()));
        ASSERT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_BOARD_SETTINGS));
        outside::ResetSimulatedCaptureBoard();
        bool boardDialogSeen = false;
        display_test::RunScript(
            {{[&] {
                  HWND dialog = display_test::WindowOnTop();
                  HWND standard = ::GetDlgItem(dialog, CCaptureBoardDlg::IDC_STANDARD);
                  boardDialogSeen = true;
                  ::SendMessageA(standard, CB_SETCURSEL, 2, 0);
                  ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(CCaptureBoardDlg::IDC_STANDARD, CBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(standard));
                  ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
              },
              [] { return ::GetDlgItem(display_test::WindowOnTop(), CCaptureBoardDlg::IDC_STANDARD) != nullptr; },
              "the board's third standard, then OK"}},
            [&] { panel->SendMessage(WM_COMMAND, MAKEWPARAM(CVideoOutputPanel::IDC_BOARD_SETTINGS, BN_CLICKED), 0); });
        EXPECT_TRUE(boardDialogSeen);
        EXPECT_EQ(outside::SimulatedCaptureBoard().format.standard, 4);
        EXPECT_EQ(outside::SimulatedCaptureBoard().format.width, 768);
        EXPECT_EQ(outside::SimulatedCaptureBoard().format.height, 240);
        panel->OnStartStop();
        Pump();
        ASSERT_NE(panel->GetMciOutput(), nullptr);
        EXPECT_EQ(panel->GetOutputPlayer(), nullptr);
        EXPECT_EQ(panel->GetMciOutput()->GetState(), kPlaying);
        EXPECT_FALSE(panel->IsProgressTimerRunning());
        EXPECT_FALSE(Enabled(panel, CVideoOutputPanel::IDC_START));
        // Its end stops the output and gives the controls back.
        const DWORD start = GetTickCount();
        while (panel->GetMciOutput() && GetTickCount() - start < 20000) {
            Pump();
            Sleep(5);
        }
        EXPECT_EQ(panel->GetMciOutput(), nullptr);
        EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
        // Started again and stopped by Escape.
        panel->OnStartStop();
        ASSERT_NE(panel->GetMciOutput(), nullptr);
        panel->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_EQ(panel->GetMciOutput(), nullptr);
        view->Modes().SetMode(EditingMode::None);
        Pump();
    }
    DvStack stack(true, "");
    CVideoOutputPanel* panel = Open(WriteMovie(files, "analog", 20, "MJPG"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->HasBoardOutputDevice());
    Choose(panel, 1);
    panel->OnStartStop();
    ASSERT_NE(panel->GetOutputPlayer(), nullptr);
    EXPECT_EQ(panel->GetMciOutput(), nullptr);
    EXPECT_EQ(panel->GetOutputPlayer()->GetFlags(), kAviSourceFirst);
    panel->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(panel->GetOutputPlayer(), nullptr);
}

// The output states through the panel, for both output objects (the
// DirectShow player of the full-screen output and the board's MCI window):
// each row starts an output with its options and gives it the user's input
// and the ends of playback, and names the state after each step (-1: the
// output has ended and the controls are back).
TEST_F(VideoOutputPanelTest, TheOutputStatesFollowTheUsersInputOnBothOutputObjects)
{
    enum Step { kClick, kRightClick, kSpaceKey, kOtherKey, kEscapeKey, kEndOfPlayback, kDeviceReport };
    constexpr int kGone = -1;
    const struct {
        const char* name;
        DWORD options;
        std::vector<std::pair<Step, int>> steps;
    } rows[] = {
        {"armed: a left click starts it", kStartArmed, {{kClick, kPlaying}}},
        {"armed: Space starts it, Space again changes nothing", kStartArmed, {{kSpaceKey, kPlaying}, {kSpaceKey, kPlaying}}},
        {"armed: the device's reports keep it", kStartArmed, {{kDeviceReport, kArmed}, {kDeviceReport, kArmed}}},
        {"armed: Escape stops it", kStartArmed, {{kEscapeKey, kGone}}},
        {"armed: a right click stops it", kStartArmed, {{kRightClick, kGone}}},
        {"armed: another key stops it", kStartArmed, {{kOtherKey, kGone}}},
        {"playing: Escape stops it", 0, {{kSpaceKey, kPlaying}, {kEscapeKey, kGone}}},
        {"held: Space ends it", kHoldAtEnd, {{kEndOfPlayback, kHeld}, {kDeviceReport, kHeld}, {kSpaceKey, kGone}}},
        {"held: another key ends it", kHoldAtEnd, {{kEndOfPlayback, kHeld}, {kOtherKey, kGone}}},
        {"held: a left click ends it", kStartArmed | kHoldAtEnd,
         {{kClick, kPlaying}, {kEndOfPlayback, kHeld}, {kClick, kGone}}},
        {"held: Escape stops it", kHoldAtEnd, {{kEndOfPlayback, kHeld}, {kEscapeKey, kGone}}},
        {"held: a right click stops it", kHoldAtEnd, {{kEndOfPlayback, kHeld}, {kRightClick, kGone}}},
    };
    // Long enough that the movie's own end never comes during a row.
    const std::string fullScreenMovie = WriteMovie(files, "states", 150);
    const std::string boardMovie = WriteMovie(files, "states", 150, "MJPG");
    for (const bool mci : {false, true}) {
        SCOPED_TRACE(mci ? "the board's MCI window" : "the DirectShow player");
        DvStack stack(true, mci ? "card=Studio DC 10" : "");
        CVideoOutputPanel* panel = Open(mci ? boardMovie : fullScreenMovie);
        ASSERT_NE(panel, nullptr);
        if (mci) {
            Choose(panel, 1);
            ASSERT_EQ(panel->GetOutputDevice(), CVideoOutputPanel::kBoardOutput);
        }
        CWnd* keyEdit = panel->GetDlgItem(CVideoOutputPanel::IDC_KEY_EDIT);
        ASSERT_NE(keyEdit, nullptr);
        auto state = [&]() -> int {
            if (mci)
                return panel->GetMciOutput() ? panel->GetMciOutput()->GetState() : kGone;
            return panel->GetOutputPlayer() ? panel->GetOutputPlayer()->GetState() : kGone;
        };
        // The board output's keys come through the hidden edit that holds
        // the focus; the full-screen picture's through the player's drain.
        auto key = [&](UINT code) {
            (mci ? keyEdit : static_cast<CWnd*>(panel))->SendMessage(WM_KEYDOWN, code, 1);
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            for (const auto& [id, on] : {std::pair<int, bool>{CVideoOutputPanel::IDC_START_ARMED, (row.options & kStartArmed) != 0},
                                         std::pair<int, bool>{CVideoOutputPanel::IDC_HOLD_AT_END, (row.options & kHoldAtEnd) != 0}}) {
                panel->CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED);
                panel->SendMessage(WM_COMMAND, static_cast<WPARAM>(id));
            }
            ASSERT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
            panel->SendMessage(WM_COMMAND, MAKEWPARAM(CVideoOutputPanel::IDC_START, BN_CLICKED), 0);
            Pump();
            ASSERT_EQ(state(), (row.options & kStartArmed) ? kArmed : kPlaying);
            EXPECT_FALSE(Enabled(panel, CVideoOutputPanel::IDC_START));
            for (const auto& [step, expected] : row.steps) {
                switch (step) {
                case kClick:
                    panel->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
                    break;
                case kRightClick:
                    panel->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
                    break;
                case kSpaceKey:
                    key(VK_SPACE);
                    break;
                case kOtherKey:
                    key('A');
                    break;
                case kEscapeKey:
                    key(VK_ESCAPE);
                    break;
                case kEndOfPlayback:
                case kDeviceReport:
                    // The MCI window reports the end as a stop like any
                    // other mode change; the player has its own end notice.
                    if (mci)
                        panel->SendMessage(MCIWNDM_NOTIFYMODE,
                                           reinterpret_cast<WPARAM>(panel->GetMciOutput()->GetSafeHwnd()),
                                           MCI_MODE_STOP);
                    else
                        panel->SendMessage(step == kEndOfPlayback ? PlaybackMessage::kEnded
                                                                  : kGraphEventMessage,
                                           0, 0);
                    break;
                }
                Pump();
                EXPECT_EQ(state(), expected) << "after step " << static_cast<int>(step);
            }
            // The output ends as the user would end it, and everything is back.
            if (state() != kGone)
                key(VK_ESCAPE);
            Pump();
            EXPECT_EQ(state(), kGone);
            EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
            EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_DEVICE));
            EXPECT_FALSE(win::user::GetRequestedDisplayMode(nullptr));
            EXPECT_EQ(::GetCapture(), nullptr);
            EXPECT_EQ(CursorCount(), shownCursorCount) << "the cursor as before the output";
        }
        view->Modes().SetMode(EditingMode::None);
        Pump();
    }
}

int g_pauses = 0;
void CountPause(DWORD) { ++g_pauses; }

TEST_F(VideoOutputPanelTest, TheCloseCommandEndsTheRecordingAttemptsUndispatched)
{
    DvStack stack(false, "");
    // The deck in VCR mode stops at once when each failed attempt stops it.
    dshow_test::SetSimulatedDvDeck(dv1394::SimulatedDeckId());
    const std::string movie = WriteMovie(files, "movie", 6);
    CVideoOutputPanel* panel = Open(movie);
    ASSERT_NE(panel, nullptr);
    ReadyForTape(panel);
    ASSERT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
    CVideoOutputPanel::SetPause(&CountPause);
    // A movie that has gone leaves the deck without a recording: three
    // attempts, each followed by the five waits, then one message. (The
    // stop of a failed attempt asks for the preview back, which waits half
    // a second as well when its message comes in during the waits: on a
    // loaded machine it may.)
    ASSERT_TRUE(::DeleteFileA(movie.c_str()));
    g_pauses = 0;
    ShownMessages().clear();
    panel->OnStartStop();
    EXPECT_GE(g_pauses, 15);
    EXPECT_LE(g_pauses, 15 + 3);
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_FALSE(panel->IsRecording());
    EXPECT_FALSE(panel->IsBusy());
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
    // The close command during the waits ends them and the attempts, and
    // does not close the panel.
    g_pauses = 0;
    ShownMessages().clear();
    panel->PostMessage(WM_COMMAND, ToolCommand::kClose);
    panel->OnStartStop();
    EXPECT_GE(g_pauses, 1);
    EXPECT_LE(g_pauses, 1 + 1);
    EXPECT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(view->Modes().GetModePanelOf(CVideoOutputPanel::kMode), panel);
    CVideoOutputPanel::SetPause(&NoPause);
    dshow_test::SetSimulatedDvDeck(0);
}

TEST_F(VideoOutputPanelTest, TapeOutputOnThe1394StackRecordsTheMovieOntoTheTape)
{
    // The movie goes out at its real pace.
    const uint64_t camcorder = CamcorderInVcrMode();
    const std::string movie = WriteMovie(files, "tape", 12);
    CVideoOutputPanel* panel = Open(movie);
    ASSERT_NE(panel, nullptr);
    Choose(panel, 1);
    auto* transport = dynamic_cast<DVControlPanel*>(view->GetPreviewArea()->GetTransportPanel());
    ASSERT_NE(transport, nullptr);
    ASSERT_NE(transport->GetPlayer(), nullptr);
    const double before = dv1394::DeckPosition(camcorder);
    DVSetSleepScale(100);  // the end sequence waits for the queued frames to go out
    panel->OnStartStop();
    EXPECT_FALSE(Enabled(panel, CVideoOutputPanel::IDC_DEVICE));
    // The transfer's end (0x60E) gives the controls back.
    const DWORD start = GetTickCount();
    while (!Enabled(panel, CVideoOutputPanel::IDC_DEVICE) && GetTickCount() - start < 25000) {
        Pump();
        Sleep(5);
    }
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_DEVICE));
    DVSetSleepScale(2);
    // The stream holds the movie's first frame until the camcorder records:
    // the whole movie, its first frame perhaps more than once (at most the
    // stream's fifteen queued frames).
    const long recorded = dv1394::DeckStats(camcorder).framesRecorded;
    EXPECT_GE(recorded, 12);
    EXPECT_LE(recorded, 12 + 15);
    const double after = dv1394::DeckPosition(camcorder);
    EXPECT_EQ(after - before, static_cast<double>(recorded)) << "the timecode advanced by the frames recorded";
    EXPECT_FALSE(dv1394::DeckTapeFrame(camcorder, static_cast<long>(after) - 1).empty());
    dv1394::DeckUseManualClock(FALSE);
    dv1394::SimulatedBusDefault();
}

// On the 1394 stack the transport panel records: its progress shows under
// the preview, the keys reach the output panel through the hidden edit,
// and the user's Escape ends the recording through the transport panel's
// stop; the deck stops recording, the controls come back and the mode
// stays open.
TEST_F(VideoOutputPanelTest, TapeOutputOnThe1394StackShowsItsProgressAndEndsByEscape)
{
    const uint64_t camcorder = CamcorderInVcrMode();
    constexpr long kFrames = 150;
    CVideoOutputPanel* panel = Open(WriteMovie(files, "tape", kFrames));
    ASSERT_NE(panel, nullptr);
    Choose(panel, 1);
    ASSERT_NE(dynamic_cast<DVControlPanel*>(view->GetPreviewArea()->GetTransportPanel()), nullptr);
    DVSetSleepScale(100);  // the end sequence waits for the queued frames to go out
    const long before = dv1394::DeckStats(camcorder).framesRecorded;
    auto recorded = [&] { return dv1394::DeckStats(camcorder).framesRecorded - before; };
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(CVideoOutputPanel::IDC_START, BN_CLICKED), 0);
    EXPECT_TRUE(panel->IsPanelTransferRunning());
    EXPECT_FALSE(Enabled(panel, CVideoOutputPanel::IDC_DEVICE));
    EXPECT_EQ(::GetFocus(), panel->GetDlgItem(CVideoOutputPanel::IDC_KEY_EDIT)->GetSafeHwnd());
    // The progress: the recording's text and a percent with two decimals.
    std::string status;
    double percent = -1;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 20000) {
        Pump();
        Sleep(5);
        status = view->GetStatusBar()->GetLabel(0).GetString();
        const size_t digits = status.find_last_not_of("0123456789.%");
        if (status.size() > 5 && status.back() == '%' && digits != std::string::npos && digits + 1 < status.size() - 1 &&
            recorded() > 10) {
            percent = std::stod(status.substr(digits + 1));
            break;
        }
    }
    ASSERT_GT(percent, 0.0) << "status '" << status << "'";
    EXPECT_LT(percent, 100.0);
    EXPECT_GT(status.find_last_not_of("0123456789.%"), 2u) << "a text before the percent";
    EXPECT_EQ(status[status.size() - 4], '.') << status;
    // A key other than Escape changes nothing.
    win::user::InjectKey(VK_SPACE, true);
    win::user::InjectKey(VK_SPACE, false);
    Pump();
    EXPECT_TRUE(panel->IsPanelTransferRunning());
    // Escape, by the user's keyboard.
    win::user::InjectKey(VK_ESCAPE, true);
    win::user::InjectKey(VK_ESCAPE, false);
    const DWORD stopped = GetTickCount();
    while (!Enabled(panel, CVideoOutputPanel::IDC_DEVICE) && GetTickCount() - stopped < 20000) {
        Pump();
        Sleep(5);
    }
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_DEVICE)) << "the transfer's end gave the controls back";
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
    EXPECT_FALSE(panel->IsPanelTransferRunning());
    EXPECT_EQ(view->Modes().GetModePanelOf(CVideoOutputPanel::kMode), panel) << "the mode stays open";
    const long atStop = recorded();
    for (int i = 0; i < 50; ++i) {
        Pump();
        Sleep(10);
    }
    EXPECT_EQ(recorded(), atStop) << "the deck records no more";
    EXPECT_LT(atStop, kFrames) << "ended before the movie's end";
    BYTE opcode = 0, operand = 0;
    dv1394::DeckState(camcorder, &opcode, &operand);
    EXPECT_FALSE(opcode == 0xC2 && operand == 0x75) << "the deck is out of record";
    view->Modes().SetMode(EditingMode::None);
    Pump();
    DVSetSleepScale(2);
    dv1394::DeckUseManualClock(FALSE);
    dv1394::SimulatedBusDefault();
}

DWORD g_clock = 0;
DWORD FakeClock() { return g_clock; }

// A movie of numbered DV test frames of the deck's system; the reader
// reports it as "dvsd".
std::string WriteNumberedMovie(testing_support::TempDir& files, const std::string& name, int frames)
{
    const BYTE noTimecode[4] = {0, 0, 0, 0};
    std::vector<std::vector<BYTE>> pictures;
    for (int n = 0; n < frames; ++n)
        pictures.push_back(DvTestFrame(static_cast<uint32_t>(n), noTimecode, FALSE, FALSE));
    const std::string path = files.File(name + "-dvsd.avi");
    EXPECT_TRUE(media_fixtures::WriteDvType1File(path, pictures, false));
    return path;
}

// The video blocks of a DV frame: what a recording keeps of the frame
// whatever the header and subcode say.
std::vector<BYTE> PictureOf(const std::vector<BYTE>& frame)
{
    std::vector<BYTE> blocks;
    constexpr size_t kBlock = 80;
    for (size_t offset = 0; offset + kBlock <= frame.size(); offset += kBlock)
        if ((frame[offset] >> 5) == 4)
            blocks.insert(blocks.end(), frame.begin() + static_cast<long>(offset),
                          frame.begin() + static_cast<long>(offset + kBlock));
    return blocks;
}

// The plug-ins a DV production's graph is built of.
constexpr const char* kDvProductionPlugIns[] = {"Corvane", "Switcher", "Tessaly", "Grabwell", "Reverbix"};

// The BCD timecode of the deck (frames, seconds, minutes, hours) as a frame
// count at `perSecond` frames a second; -1 without one.
long TimecodeFrames(uint64_t deck, int perSecond)
{
    BYTE timecode[4] = {};
    if (!dv1394::DeckTimecode(deck, timecode) || timecode[0] == 0xFF)
        return -1;
    auto bcd = [](BYTE value) { return static_cast<long>((value >> 4) * 10 + (value & 0x0F)); };
    return ((bcd(timecode[3]) * 60 + bcd(timecode[2])) * 60 + bcd(timecode[1])) * perSecond + bcd(timecode[0]);
}

// End to end, by the user's own input: a storyboard of generated scenes
// produced to a DV AVI through the producer, the output mode opened on the
// produced movie, DV tape picked in the device list with the keyboard and
// Start clicked with the mouse; the simulated 1394 camcorder's tape then
// holds the movie's frames and its timecode moved on by the movie's length.
TEST_F(VideoOutputPanelTest, AProducedStoryboardGoesOntoTheCamcordersTapeByTheUsersInput)
{
    for (const char* name : kDvProductionPlugIns)
        ASSERT_EQ(plugin_test::CallModuleEntry(std::string(KESTRELON_CAPLIB_PLUGIN_MODULES "/") + name + ".so",
                                               "DllRegisterServer"),
                  S_OK)
            << name;
    // The produced movie read by the program's own readers.
    CMediaFile::SetReaderFactory(previousReaders);
    const std::string movie = files.File("produced.avi");
    {
        std::unique_ptr<Storyboard> storyboard = ProduceStoryboard("C1 D1 C1");
        CProductionSettings settings;
        SetDvOutput(settings.GetParams(), movie, false, 3);
        CProducer producer(storyboard.get(), &settings, nullptr);
        ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
        CString written;
        ASSERT_EQ(producer.Produce(written), 0);
    }
    media_fixtures::ReadBackFile produced;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(movie, produced));
    ASSERT_EQ(produced.videoCodec, "dvvideo");
    const long frames = static_cast<long>(produced.videoPackets.size());
    ASSERT_GE(frames, 30);

    const uint64_t camcorder = CamcorderInVcrMode();
    CVideoOutputPanel* panel = Open(movie);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(Entries(panel), (std::vector<int>{0, 2})) << "a DV movie offers the tape";
    auto waitFor = [](const std::function<bool()>& done, DWORD limit) {
        const DWORD start = GetTickCount();
        while (!done() && GetTickCount() - start < limit) {
            Pump();
            Sleep(5);
        }
        return done();
    };

    // DV tape: the device list given the focus, one step down.
    CWnd* list = panel->GetDlgItem(CVideoOutputPanel::IDC_DEVICE);
    ASSERT_NE(list, nullptr);
    ::SetFocus(list->GetSafeHwnd());
    win::user::InjectKey(VK_DOWN, true);
    win::user::InjectKey(VK_DOWN, false);
    ASSERT_TRUE(waitFor([&] { return panel->GetOutputDevice() == 2; }, 5000)) << "the key chose the tape";
    auto* transport = dynamic_cast<DVControlPanel*>(view->GetPreviewArea()->GetTransportPanel());
    ASSERT_NE(transport, nullptr) << "the 1394 panel in the preview";
    ASSERT_TRUE(waitFor([&] { return Enabled(panel, CVideoOutputPanel::IDC_START) != FALSE; }, 10000));

    const long positionBefore = static_cast<long>(dv1394::DeckPosition(camcorder));
    const long timecodeBefore = TimecodeFrames(camcorder, 30);
    const long recordedBefore = dv1394::DeckStats(camcorder).framesRecorded;
    DVSetSleepScale(100);  // the end sequence waits for the queued frames to go out
    // Start clicked.
    RECT start{};
    panel->GetDlgItem(CVideoOutputPanel::IDC_START)->GetWindowRect(&start);
    const POINT at{(start.left + start.right) / 2, (start.top + start.bottom) / 2};
    win::user::InjectMouseMove(at);
    win::user::InjectMouseButton(win::user::MouseButton::Left, true, at);
    Pump();
    win::user::InjectMouseButton(win::user::MouseButton::Left, false, at);
    ASSERT_TRUE(waitFor([&] { return !Enabled(panel, CVideoOutputPanel::IDC_DEVICE); }, 5000)) << "the click started";
    // The transfer's end (0x60E) gives the controls back.
    EXPECT_TRUE(waitFor([&] { return Enabled(panel, CVideoOutputPanel::IDC_DEVICE) != FALSE; }, 60000));
    DVSetSleepScale(2);

    // The movie's frames on the tape, in order, up to its last; the first
    // one held until the camcorder recorded, perhaps more than once.
    const long recorded = dv1394::DeckStats(camcorder).framesRecorded - recordedBefore;
    EXPECT_GE(recorded, frames);
    EXPECT_LE(recorded, frames + 15);
    const long held = std::max(0L, recorded - frames);
    const long positionAfter = static_cast<long>(dv1394::DeckPosition(camcorder));
    EXPECT_EQ(positionAfter - positionBefore, recorded);
    for (long n = 0; n < recorded; ++n) {
        const std::vector<BYTE> onTape = dv1394::DeckTapeFrame(camcorder, positionAfter - recorded + n);
        const std::vector<unsigned char>& sent = produced.videoPackets[static_cast<size_t>(std::max(0L, n - held))];
        ASSERT_FALSE(onTape.empty()) << "frame " << n;
        EXPECT_EQ(PictureOf(onTape), PictureOf(std::vector<BYTE>(sent.begin(), sent.end()))) << "frame " << n;
    }
    EXPECT_EQ(TimecodeFrames(camcorder, 30) - timecodeBefore, recorded) << "the timecode moved on by the movie";
    EXPECT_TRUE(ShownMessages().empty());
    view->Modes().SetMode(EditingMode::None);
    Pump();
    dv1394::DeckUseManualClock(FALSE);
    dv1394::SimulatedBusDefault();
    for (const char* name : kDvProductionPlugIns)
        plugin_test::CallModuleEntry(std::string(KESTRELON_CAPLIB_PLUGIN_MODULES "/") + name + ".so",
                                     "DllUnregisterServer");
}

// Through either driver stack the movie goes through the capture
// manager's transmit graph onto the deck's tape, frame for frame and in
// order; the progress reaches 100 at the limit; the stop gives the device
// back as it was before the recording.
TEST_F(VideoOutputPanelTest, TapeOutputOnTheDriverStacksRecordsTheMovieOntoTheDeck)
{
    constexpr int kFrames = 12;
    for (const bool ti : {true, false}) {
        SCOPED_TRACE(ti ? "DVcam Capture" : "the system DV driver");
        dv1394::SimulatedBusDefault();
        const uint64_t deck = dv1394::SimulatedDeckId();
        dshow_test::SetSimulatedDvDeck(deck);
        DvStack stack(false, ti ? "dv=DVcam Capture" : "");
        g_clock = 5000;
        CDVOutputDevice::SetClock(&FakeClock);
        CVideoOutputPanel* panel = Open(WriteNumberedMovie(files, ti ? "ti" : "msdv", kFrames));
        ASSERT_NE(panel, nullptr);
        ReadyForTape(panel);
        const long before = dv1394::DeckStats(deck).framesRecorded;
        ShownMessages().clear();
        panel->OnStartStop();
        ASSERT_TRUE(panel->IsRecording());
        CDVOutputDevice* device = panel->GetDVOutputDevice();
        ASSERT_NE(device, nullptr);
        PumpUntilRecorded(deck, before, kFrames);
        const dv1394::DeckTransmitStats stats = dv1394::DeckStats(deck);
        EXPECT_EQ(stats.framesRecorded - before, kFrames);
        const long last = static_cast<long>(dv1394::DeckPosition(deck)) - 1;
        const BYTE noTimecode[4] = {0, 0, 0, 0};
        for (int n = 0; n < kFrames; ++n)
            EXPECT_EQ(PictureOf(dv1394::DeckTapeFrame(deck, last - (kFrames - 1) + n)),
                      PictureOf(DvTestFrame(static_cast<uint32_t>(n), noTimecode, FALSE, FALSE)))
                << "frame " << n;
        EXPECT_TRUE(ShownMessages().empty());

        // The progress by the clock, shown under the preview.
        double percent = -1;
        ASSERT_EQ(device->GetProgress(&percent), S_OK);
        EXPECT_EQ(percent, 0.0);
        EXPECT_TRUE(device->IsRecordingRunning());
        panel->SendMessage(WM_TIMER, CVideoOutputPanel::kProgressTimer, 0);
        ASSERT_NE(view->GetStatusBar(), nullptr);
        const std::string status = view->GetStatusBar()->GetLabel(0).GetString();
        EXPECT_GT(status.size(), 5u) << "the recording's text before the percent";
        EXPECT_EQ(status.substr(status.size() >= 5 ? status.size() - 5 : 0), "0.00%");
        if (ti) {
            // The limit: exactly 100, and the progress ends the recording.
            g_clock += 60 * 60 * 1000;
            ASSERT_EQ(device->GetProgress(&percent), S_OK);
            EXPECT_EQ(percent, 100.0);
            EXPECT_FALSE(device->IsRecordingRunning());
            panel->SendMessage(WM_TIMER, CVideoOutputPanel::kProgressTimer, 0);
        } else {
            // Escape ends it before its time.
            panel->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        }
        EXPECT_FALSE(panel->IsRecording());

        // The stop: the "DVcam Capture" panel attached again over a running
        // preview; the system driver's deck paused.
        CaptureGraphMode mode{-1};
        ASSERT_NE(device->GetCaptureManager(), nullptr);
        device->GetCaptureManager()->GetMode(&mode);
        BYTE opcode = 0;
        BYTE operand = 0;
        dv1394::DeckState(deck, &opcode, &operand);
        if (ti) {
            auto* tiPanel = dynamic_cast<CTiDVControlPanel*>(view->GetPreviewArea()->GetTransportPanel());
            ASSERT_NE(tiPanel, nullptr);
            EXPECT_TRUE(tiPanel->GetDeviceControl()->IsAttached());
            EXPECT_EQ(mode, CaptureGraphMode::Preview) << "the preview built again";
        } else {
            EXPECT_EQ(opcode, 0xC3);
            EXPECT_EQ(operand, 0x7D) << "the deck paused";
        }
        view->Modes().SetMode(EditingMode::None);
        Pump();
        CDVOutputDevice::SetClock(nullptr);
    }
    dshow_test::SetSimulatedDvDeck(0);
    dv1394::SimulatedBusDefault();
}

// A write-protected cassette in the deck of either driver stack: the back
// end's StartRecording answers 0x80040001 (the transport panel told the
// user once), nothing reaches the tape, and the device is left ready for
// the next attempt; the panel's Start makes one attempt and adds no
// message of its own. With a writable cassette the next Start records.
TEST_F(VideoOutputPanelTest, AWriteProtectedCassetteIsRefusedOnceByTheBackEnd)
{
    for (const bool ti : {true, false}) {
        SCOPED_TRACE(ti ? "DVcam Capture" : "the system DV driver");
        const uint64_t deck = DriverStackDeck();
        DvStack stack(false, ti ? "dv=DVcam Capture" : "");
        const std::string movie = WriteNumberedMovie(files, ti ? "ti-protected" : "msdv-protected", 30);
        CVideoOutputPanel* panel = Open(movie);
        ASSERT_NE(panel, nullptr);
        ReadyForTape(panel);
        CDVOutputDevice* device = panel->GetDVOutputDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->GetDeviceType(), ti ? CDVOutputDevice::kTiDriver : CDVOutputDevice::kMsDvDriver);
        dv1394::DeckConfigOf(deck)->cassette = dv1394::Cassette::WriteProtected;
        const long before = dv1394::DeckStats(deck).framesRecorded;
        ShownMessages().clear();
        EXPECT_EQ(device->StartRecording(movie.c_str(), 0.0, 1.0, 1500, nullptr), CDVOutputDevice::kReported);
        EXPECT_EQ(ShownMessages().size(), 1u) << "the transport panel's one message";
        for (int i = 0; i < 30; ++i) {
            Pump();
            Sleep(10);
        }
        EXPECT_EQ(dv1394::DeckStats(deck).framesRecorded, before) << "nothing on the tape";
        BYTE opcode = 0, operand = 0;
        dv1394::DeckState(deck, &opcode, &operand);
        EXPECT_FALSE(opcode == 0xC2 && operand == 0x75) << "the deck is not recording";
        // The panel's Start: one attempt, no second message.
        CVideoOutputPanel::SetPause(&CountPause);
        g_pauses = 0;
        ShownMessages().clear();
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(CVideoOutputPanel::IDC_START, BN_CLICKED), 0);
        EXPECT_EQ(g_pauses, 0) << "no retry";
        EXPECT_EQ(ShownMessages().size(), 1u);
        EXPECT_FALSE(panel->IsRecording());
        EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_START));
        CVideoOutputPanel::SetPause(&NoPause);
        // A writable cassette (the user read the message meanwhile, and the
        // device's notices of the refusal were handled): the device is
        // ready for a recording.
        for (int i = 0; i < 100; ++i) {
            Pump();
            Sleep(10);
        }
        dv1394::DeckConfigOf(deck)->cassette = dv1394::Cassette::Present;
        ShownMessages().clear();
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(CVideoOutputPanel::IDC_START, BN_CLICKED), 0);
        EXPECT_TRUE(panel->IsRecording());
        EXPECT_TRUE(ShownMessages().empty());
        // A late request for the preview (the refused attempt's stop asked
        // for it) leaves the recording running.
        panel->SendMessage(DVPanelMessage::kDvnPlay, 0, 0);
        EXPECT_TRUE(panel->IsRecording());
        CaptureGraphMode mode{-1};
        device->GetCaptureManager()->GetMode(&mode);
        EXPECT_EQ(mode, CaptureGraphMode::Transmit) << "the transmit graph stays";
        PumpUntilRecorded(deck, before, 5);
        EXPECT_GE(dv1394::DeckStats(deck).framesRecorded - before, 5);
        panel->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_FALSE(panel->IsRecording());
        view->Modes().SetMode(EditingMode::None);
        Pump();
    }
    dshow_test::SetSimulatedDvDeck(0);
    dv1394::SimulatedBusDefault();
}

// On the 1394 stack the transport panel follows the bus itself: device
// changes reach no back end (it holds no capture graph and answers
// E_FAIL), the panel answers -1, and the 1394 transport panel stays.
TEST_F(VideoOutputPanelTest, OnThe1394StackDeviceChangesLeaveTheTransportPanelAlone)
{
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 6));
    ASSERT_NE(panel, nullptr);
    Choose(panel, 1);
    CDVOutputDevice* device = panel->GetDVOutputDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetDeviceType(), CDVOutputDevice::kPapiStack);
    QKLCtrlPanel* transport = view->GetPreviewArea()->GetTransportPanel();
    ASSERT_NE(dynamic_cast<DVControlPanel*>(transport), nullptr);
    DEV_BROADCAST_HDR devnode{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVNODE, 0};
    const struct {
        UINT event;
        const DEV_BROADCAST_HDR* header;
    } cases[] = {
        {DBT_DEVNODES_CHANGED, nullptr},
        {DBT_DEVICEARRIVAL, &devnode},
        {DBT_DEVICEREMOVECOMPLETE, &devnode},
        {0x0018, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device->OnDeviceChange(c.event, c.header), E_FAIL) << std::hex << c.event;
        EXPECT_EQ(panel->SendMessage(WM_DEVICECHANGE, c.event, reinterpret_cast<LPARAM>(c.header)), -1)
            << std::hex << c.event;
        Pump();
        EXPECT_EQ(device->GetCaptureManager(), nullptr) << "no capture graph on the 1394 stack";
        EXPECT_EQ(view->GetPreviewArea()->GetTransportPanel(), transport);
        EXPECT_EQ(panel->GetOutputDevice(), CVideoOutputPanel::kTapeOutput);
    }
    EXPECT_TRUE(Enabled(panel, CVideoOutputPanel::IDC_DEVICE));
}

// The system DV driver's stop when the deck already pauses (the user
// paused it on the deck and it answers no stop): no pause is sent, the
// panel asks its owner for the preview (0x414) instead, and the preview
// comes back on that notice. The panel asks twice (once on seeing the
// pause, once at the stop): the second finds the preview running and
// leaves it as it is.
TEST_F(VideoOutputPanelTest, OnTheSystemDVDriverADeckThatAlreadyPausesAsksForThePreviewAtTheStop)
{
    dv1394::SimulatedBusDefault();
    const uint64_t deck = dv1394::SimulatedDeckId();
    dshow_test::SetSimulatedDvDeck(deck);
    DvStack stack(false, "");
    CVideoOutputPanel* panel = Open(WriteNumberedMovie(files, "msdv-paused", 90));
    ASSERT_NE(panel, nullptr);
    ReadyForTape(panel);
    const long before = dv1394::DeckStats(deck).framesRecorded;
    panel->OnStartStop();
    ASSERT_TRUE(panel->IsRecording());
    CDVOutputDevice* device = panel->GetDVOutputDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetDeviceType(), CDVOutputDevice::kMsDvDriver);
    PumpUntilRecorded(deck, before, 5);
    ASSERT_GE(dv1394::DeckStats(deck).framesRecorded - before, 5);
    auto* msdvPanel = dynamic_cast<CMS_DVCtrlPanel*>(view->GetPreviewArea()->GetTransportPanel());
    ASSERT_NE(msdvPanel, nullptr);

    // Paused on the deck itself, which from now on asks every transport
    // command to be sent again.
    dv1394::DeckTransportCommand(deck, 0xC3, 0x7D);
    dv1394::DeckFaultsOf(deck)->resend = 1000000;
    dv1394::DeckClearCommands(deck);
    MSG stale;
    while (::PeekMessageA(&stale, panel->GetSafeHwnd(), DVPanelMessage::kDvnPlay,
                          DVPanelMessage::kDvnPlay, PM_REMOVE)) {
    }
    // Escape ends the recording.
    panel->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(panel->IsRecording());
    dv1394::DeckFaultsOf(deck)->resend = 0;
    EXPECT_EQ(msdvPanel->GetTransportModeShown(), ED_MODE_FREEZE);
    bool stopSent = false, pauseSent = false;
    for (const dv1394::AvcCommandRecord& command : dv1394::DeckCommands(deck)) {
        stopSent |= command.opcode == 0xC4 && command.operand == 0x60;
        pauseSent |= command.opcode == 0xC3 && command.operand == 0x7D;
    }
    EXPECT_TRUE(stopSent);
    EXPECT_FALSE(pauseSent) << "a deck that already pauses is not paused again";
    MSG notice;
    EXPECT_TRUE(::PeekMessageA(&notice, panel->GetSafeHwnd(), DVPanelMessage::kDvnPlay,
                               DVPanelMessage::kDvnPlay, PM_NOREMOVE))
        << "0x414 asks the owner for the preview";
    // The panel's answer: the preview built again.
    ASSERT_NE(device->GetCaptureManager(), nullptr);
    CaptureGraphMode mode{-1};
    const DWORD start = GetTickCount();
    do {
        Pump();
        Sleep(5);
        device->GetCaptureManager()->GetMode(&mode);
    } while (mode != CaptureGraphMode::Preview && GetTickCount() - start < 10000);
    EXPECT_EQ(mode, CaptureGraphMode::Preview) << "the preview runs again";
    // Both notices (the panel's own on seeing the pause, and the stop's)
    // handled: the preview still runs.
    for (int i = 0; i < 20; ++i) {
        Pump();
        Sleep(5);
    }
    device->GetCaptureManager()->GetMode(&mode);
    EXPECT_EQ(mode, CaptureGraphMode::Preview);
    EXPECT_TRUE(device->GetCaptureManager()->IsPreviewRunning());
    view->Modes().SetMode(EditingMode::None);
    Pump();
    dshow_test::SetSimulatedDvDeck(0);
    dv1394::SimulatedBusDefault();
}

// The camcorder unplugged while it records: the recording ends and the
// preview stops; plugged again, the device comes back.
TEST_F(VideoOutputPanelTest, ADriverStackDeviceUnpluggedDuringTheRecordingEndsIt)
{
    for (const bool ti : {true, false}) {
        SCOPED_TRACE(ti ? "DVcam Capture" : "the system DV driver");
        dv1394::SimulatedBusDefault();
        const uint64_t deck = dv1394::SimulatedDeckId();
        dshow_test::SetSimulatedDvDeck(deck);
        DvStack stack(false, ti ? "dv=DVcam Capture" : "");
        CVideoOutputPanel* panel = Open(WriteNumberedMovie(files, ti ? "ti-gone" : "msdv-gone", 90));
        ASSERT_NE(panel, nullptr);
        ReadyForTape(panel);
        const long before = dv1394::DeckStats(deck).framesRecorded;
        panel->OnStartStop();
        ASSERT_TRUE(panel->IsRecording());
        PumpUntilRecorded(deck, before, 1);
        // The system driver's panel sees the loss at its next poll, some
        // seconds later while the deck records.
        dshow_test::SimulatedDvUnplug(TRUE);
        const DWORD unplugged = GetTickCount();
        while (panel->IsRecording() && GetTickCount() - unplugged < 30000) {
            Pump();
            Sleep(5);
        }
        EXPECT_FALSE(panel->IsRecording());
        CDVOutputDevice* device = panel->GetDVOutputDevice();
        ASSERT_NE(device, nullptr);
        CaptureGraphMode mode{-1};
        if (device->GetCaptureManager())
            device->GetCaptureManager()->GetMode(&mode);
        EXPECT_EQ(mode, CaptureGraphMode::Empty) << "no preview of a device that went";
        dshow_test::SimulatedDvUnplug(FALSE);
        Pump();
        view->Modes().SetMode(EditingMode::None);
        Pump();
    }
    dshow_test::SetSimulatedDvDeck(0);
    dv1394::SimulatedBusDefault();
}

// Device arrivals and removals by stack and event.
TEST_F(VideoOutputPanelTest, DeviceChangesReachTheBackEndByStackAndEvent)
{
    dshow_test::SetSimulatedDvDeck(dv1394::SimulatedDeckId());
    DEV_BROADCAST_HDR devnode{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVNODE, 0};
    DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR), 2 /* a volume */, 0};
    for (const bool ti : {true, false}) {
        SCOPED_TRACE(ti ? "DVcam Capture" : "the system DV driver");
        DvStack stack(false, ti ? "dv=DVcam Capture" : "");
        CVideoOutputPanel* panel = Open(WriteMovie(files, ti ? "ti" : "msdv", 6));
        ASSERT_NE(panel, nullptr);
        Choose(panel, 1);
        CDVOutputDevice* device = panel->GetDVOutputDevice();
        ASSERT_NE(device, nullptr);
        CDVOutputCapManager* manager = device->GetCaptureManager();
        ASSERT_NE(manager, nullptr);
        CaptureGraphMode mode{-1};
        if (ti) {
            // A graph in place: nothing to do; without one the device is
            // loaded again and its panel attached.
            EXPECT_EQ(device->OnDeviceChange(DBT_DEVNODES_CHANGED, nullptr), S_OK);
            manager->StopPreview();
            manager->FreeVideoFilters();
            EXPECT_TRUE(SUCCEEDED(device->OnDeviceChange(DBT_DEVNODES_CHANGED, nullptr)));
            manager->GetMode(&mode);
            EXPECT_NE(mode, CaptureGraphMode::Empty) << "the device is back in the graph";
        } else {
            const struct {
                UINT event;
                const DEV_BROADCAST_HDR* header;
                HRESULT result;
            } cases[] = {
                {0, nullptr, E_FAIL},
                {DBT_DEVICEARRIVAL, &volume, E_FAIL},
                {DBT_DEVICEARRIVAL, nullptr, E_FAIL},
                {DBT_DEVICEARRIVAL, &devnode, S_OK},
                {DBT_DEVICEREMOVECOMPLETE, &devnode, E_FAIL},
                {DBT_DEVNODES_CHANGED, nullptr, E_FAIL},
            };
            for (const auto& c : cases)
                EXPECT_EQ(device->OnDeviceChange(c.event, c.header), c.result) << std::hex << c.event;
            // A device gone (its panel let go of it) and back: without a
            // graph a node change loads it again and attaches the panel.
            auto* msdvPanel = dynamic_cast<CMS_DVCtrlPanel*>(view->GetPreviewArea()->GetTransportPanel());
            ASSERT_NE(msdvPanel, nullptr);
            msdvPanel->DetachFromCaptureFilter(FALSE);
            manager->StopPreview();
            manager->FreeVideoFilters();
            EXPECT_EQ(device->OnDeviceChange(DBT_DEVNODES_CHANGED, nullptr), S_OK);
            manager->GetMode(&mode);
            EXPECT_NE(mode, CaptureGraphMode::Empty);
            EXPECT_TRUE(msdvPanel->IsPollRunning());
        }
        view->Modes().SetMode(EditingMode::None);
        Pump();
    }
    dshow_test::SetSimulatedDvDeck(0);
}

// The mode on a real desktop: a virtual X server of the test's own through
// the sdl back end.
class VideoOutputUnderX : public VideoOutputPanelTest {
protected:
    void SetUp() override
    {
        if (!m_x.Open())
            return;
        m_started = true;
        VideoOutputPanelTest::SetUp();
    }
    void TearDown() override
    {
        if (m_started)
            VideoOutputPanelTest::TearDown();
        m_x.Close();
    }
    // The native window of `hwnd` shows what the PNG `shot` holds (every
    // 16th pixel of its part on the screen, but for the moving picture of
    // the window `moving`).
    void ExpectShownAsSaved(HWND hwnd, const std::string& title, const std::string& shot, HWND moving,
                            HWND panelWindow)
    {
        RECT still{}, docked{};
        ::GetWindowRect(moving, &still);
        ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&still), 2);
        // The docked panel is a native window of its own over the view's.
        ::GetWindowRect(panelWindow, &docked);
        ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&docked), 2);
        std::vector<DWORD> pixels;
        LONG width = 0, height = 0;
        ASSERT_TRUE(display::ReadPng(shot, &pixels, &width, &height));
        RECT rect{};
        ::GetWindowRect(hwnd, &rect);
        EXPECT_EQ(width, rect.right - rect.left);
        EXPECT_EQ(height, rect.bottom - rect.top);
        const auto native = m_x->FindByTitle(title);
        ASSERT_TRUE(native && native->viewable) << title << " is a native window of the X server";
        int compared = 0, differing = 0;
        for (LONG y = 0; y < std::min<LONG>(height, native->height); y += 16)
            for (LONG x = 0; x < std::min<LONG>(width, native->width); x += 16) {
                const POINT at{x, y};
                if (PtInRect(&still, at) || PtInRect(&docked, at))
                    continue;
                const auto shown = m_x->Pixel(native->id, static_cast<int>(x), static_cast<int>(y));
                ++compared;
                differing += !shown || *shown != (pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF);
            }
        EXPECT_GT(compared, 500);
        EXPECT_EQ(differing, 0) << "of " << compared << " pixels";
    }

    display_test::XDesktop m_x;
    bool m_started = false;
};

TEST_F(VideoOutputUnderX, TheModeWithTheTapesTransportAndTheFullScreenOutputOnTheDesktop)
{
    CVideoOutputPanel* panel = Open(WriteMovie(files, "movie", 60));
    ASSERT_NE(panel, nullptr);
    Choose(panel, 1);
    auto* transport = dynamic_cast<DVControlPanel*>(view->GetPreviewArea()->GetTransportPanel());
    ASSERT_NE(transport, nullptr);
    for (int i = 0; i < 40; ++i) {
        Pump();
        Sleep(10);
    }
    host->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The desktop shows what was drawn once the back end presented it.
    for (int i = 0; i < 50; ++i) {
        Pump();
        Sleep(10);
    }
    const std::string mode = testing_support::OutputFolder() + "/video-output-mode-x.png";
    ASSERT_TRUE(display::SaveWindowPng(host->GetSafeHwnd(), mode));
    EXPECT_TRUE(display_test::IsDrawnSnapshotOf(host->GetSafeHwnd(), mode, 64));
    ExpectShownAsSaved(host->GetSafeHwnd(), "View Host", mode, view->GetPreviewArea()->GetVideoPlayerHwnd(),
                       panel->GetSafeHwnd());
    // The docked panel is a native window of its own: as the X server shows
    // it, at its size and drawn.
    RECT docked{};
    panel->GetWindowRect(&docked);
    std::optional<display_test::XWindowInfo> native;
    for (const display_test::XWindowInfo& window : m_x->TopLevelWindows())
        if (window.viewable && window.width == docked.right - docked.left &&
            window.height == docked.bottom - docked.top)
            native = window;
    ASSERT_TRUE(native) << "the docked panel is shown on the desktop";
    {
        std::vector<uint32_t> shown;
        int width = 0, height = 0;
        ASSERT_TRUE(m_x->Grab(native->id, &shown, &width, &height));
        const std::string shot = testing_support::OutputFolder() + "/video-output-panel-x.png";
        std::vector<DWORD> argb(shown.begin(), shown.end());
        ASSERT_TRUE(display::WritePng(shot, argb.data(), width, height, static_cast<size_t>(width)));
        EXPECT_GT(std::set<uint32_t>(shown.begin(), shown.end()).size(), 16u) << "the panel is drawn";
    }

    // Full screen: the one mode Xvfb offers stays; the output fills it in a
    // native full-screen window.
    // Armed: the first picture stays on the screen until a key.
    Choose(panel, 0);
    panel->CheckDlgButton(CVideoOutputPanel::IDC_START_ARMED, BST_CHECKED);
    panel->SendMessage(WM_COMMAND, CVideoOutputPanel::IDC_START_ARMED);
    panel->OnStartStop();
    ASSERT_NE(panel->GetOutputPlayer(), nullptr);
    std::optional<display_test::XWindowInfo> full;
    for (int i = 0; i < 1500 && !full; ++i) {
        Pump();
        Sleep(10);
        for (const display_test::XWindowInfo& window : m_x->TopLevelWindows())
            if (window.viewable && window.width == 1024 && window.height == 768)
                full = window;
    }
    std::string windows;
    for (const display_test::XWindowInfo& window : m_x->TopLevelWindows())
        windows += "\n" + window.title + " " + std::to_string(window.width) + "x" + std::to_string(window.height) +
                   (window.viewable ? " shown" : "");
    ASSERT_TRUE(full) << "a native window covers the screen:" << windows;
    ASSERT_NE(panel->GetOutputPlayer(), nullptr);
    EXPECT_EQ(panel->GetOutputPlayer()->GetState(), kArmed);
    // The picture is on the screen once the back end presented it: waited
    // for, within a bound a loaded machine keeps.
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    for (int i = 0; i < 1500; ++i) {
        Pump();
        Sleep(10);
        ASSERT_TRUE(m_x->Grab(full->id, &pixels, &width, &height));
        if (std::set<uint32_t>(pixels.begin(), pixels.end()).size() > 16u)
            break;
    }
    const std::string shot = testing_support::OutputFolder() + "/video-output-full-screen-x.png";
    std::vector<DWORD> argb(pixels.begin(), pixels.end());
    ASSERT_TRUE(display::WritePng(shot, argb.data(), width, height, static_cast<size_t>(width)));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    EXPECT_GT(colours.size(), 16u) << "the movie's picture fills the screen";
    DEVMODEA current{};
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current));
    EXPECT_EQ(current.dmPelsWidth, 1024u) << "the display refused 800 x 600 and kept its mode";
    panel->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_EQ(panel->GetOutputPlayer(), nullptr);
}

TEST_F(VideoOutputPanelTest, TapeOutputOnTheDriverStacksAttachesTheirPanels)
{
    dshow_test::SetSimulatedDvDeck(dv1394::SimulatedDeckId());
    for (const bool ti : {true, false}) {
        DvStack stack(false, ti ? "dv=DVcam Capture" : "");
        const std::string movie = WriteMovie(files, ti ? "ti" : "msdv", 6);
        CVideoOutputPanel* panel = Open(movie);
        ASSERT_NE(panel, nullptr);
        Choose(panel, 1);
        QKLCtrlPanel* transport = view->GetPreviewArea()->GetTransportPanel();
        if (ti) {
            auto* tiPanel = dynamic_cast<CTiDVControlPanel*>(transport);
            ASSERT_NE(tiPanel, nullptr);
            EXPECT_TRUE(tiPanel->GetDeviceControl()->IsAttached());
            EXPECT_TRUE(tiPanel->HasStatusThread());
        } else {
            auto* msdvPanel = dynamic_cast<CMS_DVCtrlPanel*>(transport);
            ASSERT_NE(msdvPanel, nullptr);
            EXPECT_TRUE(msdvPanel->IsPollRunning());
        }
        panel->SendMessage(DVPanelMessage::kGraphPaused, 0, 0);
        panel->SendMessage(DVPanelMessage::kTransportPossible, 1, 0);
        // The transmit graph cannot be built of a movie that has gone:
        // three attempts, one message, and the "DVcam Capture" panel
        // attached again after each.
        ASSERT_TRUE(::DeleteFileA(movie.c_str()));
        ShownMessages().clear();
        panel->OnStartStop();
        EXPECT_FALSE(panel->IsRecording());
        EXPECT_EQ(ShownMessages().size(), 1u);
        if (ti) {
            auto* tiPanel = dynamic_cast<CTiDVControlPanel*>(view->GetPreviewArea()->GetTransportPanel());
            ASSERT_NE(tiPanel, nullptr);
            EXPECT_TRUE(tiPanel->GetDeviceControl()->IsAttached());
            EXPECT_TRUE(tiPanel->HasStatusThread());
            // A write-protected cassette is refused once, already reported.
            dv1394::DeckConfigOf(dv1394::SimulatedDeckId())->cassette = dv1394::Cassette::WriteProtected;
            ShownMessages().clear();
            panel->OnStartStop();
            EXPECT_EQ(ShownMessages().size(), 1u);
            dv1394::DeckConfigOf(dv1394::SimulatedDeckId())->cassette = dv1394::Cassette::Present;
        }
        view->Modes().SetMode(EditingMode::None);
        Pump();
    }
    dshow_test::SetSimulatedDvDeck(0);
}

TEST_F(VideoOutputUnderX, TheDriverStacksTransportPanelsInThePreview)
{
    dshow_test::SetSimulatedDvDeck(dv1394::SimulatedDeckId());
    for (const bool ti : {true, false}) {
        DvStack stack(false, ti ? "dv=DVcam Capture" : "");
        CVideoOutputPanel* panel = Open(WriteMovie(files, ti ? "ti" : "msdv", 30));
        ASSERT_NE(panel, nullptr);
        Choose(panel, 1);
        QKLCtrlPanel* transport = view->GetPreviewArea()->GetTransportPanel();
        ASSERT_TRUE(ti ? dynamic_cast<CTiDVControlPanel*>(transport) != nullptr
                       : dynamic_cast<CMS_DVCtrlPanel*>(transport) != nullptr);
        for (int i = 0; i < 60; ++i) {
            Pump();
            Sleep(10);
        }
        host->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        for (int i = 0; i < 30; ++i) {
            Pump();
            Sleep(10);
        }
        const std::string shot =
            testing_support::OutputFolder() + (ti ? "/video-output-ti-panel-x.png" : "/video-output-msdv-panel-x.png");
        ASSERT_TRUE(display::SaveWindowPng(host->GetSafeHwnd(), shot));
        std::vector<DWORD> pixels;
        LONG width = 0, height = 0;
        ASSERT_TRUE(display::ReadPng(shot, &pixels, &width, &height));
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 740);
        // The transport panel's place holds its skin, faces and texts.
        RECT place{};
        ::GetWindowRect(transport->GetWnd()->GetSafeHwnd(), &place);
        ::MapWindowPoints(nullptr, host->GetSafeHwnd(), reinterpret_cast<POINT*>(&place), 2);
        std::set<DWORD> colours;
        for (LONG y = std::max<LONG>(place.top, 0); y < std::min<LONG>(place.bottom, height); ++y)
            for (LONG x = std::max<LONG>(place.left, 0); x < std::min<LONG>(place.right, width); ++x)
                colours.insert(pixels[static_cast<size_t>(y * width + x)]);
        EXPECT_GT(colours.size(), 16u) << (ti ? "DVcam Capture" : "system DV");
        view->Modes().SetMode(EditingMode::None);
        Pump();
    }
    dshow_test::SetSimulatedDvDeck(0);
}

} // namespace
} // namespace panel_test
