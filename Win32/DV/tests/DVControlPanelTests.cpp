// The 1394 transport panel over the simulated bus, built from the program's
// own resource modules through the preview area's kind table: start-up and
// the device list, camera and VCR mode, clicks on its buttons, the
// transport-state and timecode reports, bus resets with the bus monitor,
// recording a file onto tape, and its end.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/DV/DVControlPanel.h"
#include "Win32/DV/DVPanelKinds.h"
#include "Win32/DV/tests/DVPanelTestSupport.h"
#include "Win32/DV/tests/DVTestSupport.h"
#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Sb/Preview/TransportPanelKinds.h"
#include "Win32/Toolkit/ButtonElement.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SliderElementProperties.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"

using namespace dv1394;

namespace {

class DVControlPanelTest : public DVPanelFixture {
protected:
    void TearDown() override
    {
        panel.reset();
        DVPanelFixture::TearDown();
    }

    // Kind 2 or 3 made through the preview's table, built, owned and
    // started as the preview area does.
    void Make(int kind)
    {
        TransportPanelKind entry = GetTransportPanelKind(kind);
        ASSERT_TRUE(entry.make && entry.started);
        std::unique_ptr<QKLCtrlPanel> made = entry.make(nullptr);
        panel.reset(dynamic_cast<DVControlPanel*>(made.release()));
        ASSERT_NE(panel, nullptr);
        const RECT bounds{0, 0, 345, 90};
        ASSERT_TRUE(panel->Create(&owner, 53351, &bounds, 0, nullptr));
        panel->SetOwnerWindow(&owner);
        entry.started(*panel);
        PumpAll();
    }

    // Switches the started panel to the deck through its device list.
    void ChooseDeck()
    {
        CComboBox* list = panel->GetDeviceList();
        ASSERT_EQ(list->GetCount(), 3);
        list->SetCurSel(1);
        SendPanel(WM_COMMAND, MAKEWPARAM(DVControlPanel::kDeviceList, CBN_SELCHANGE), 0);
        // The player pauses a deck only once its status thread heard it; on
        // a loaded machine that may come after the switch's own pause.
        ASSERT_TRUE(PumpUntil([this] { return panel->GetPlayer()->IsDeckAnswering() != 0; }));
        if (!panel->GetModeFlags().vcr)
            panel->Command(DVControlPanel::kVcrMode);
        ASSERT_EQ(panel->GetModeFlags().vcr, 1);
    }

    LRESULT SendPanel(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return ::SendMessageA(panel->GetHostWnd()->GetSafeHwnd(), message, wParam, lParam);
    }

    bool Click(INT id) { return ClickButton(*panel, id); }
    bool Enabled(INT id) { return ButtonEnabled(*panel, id); }
    // Bit i: the pressed state of row i.
    DWORD Pressed()
    {
        DWORD mask = 0;
        for (size_t i = 0; i < DVControlPanel::kRows.size(); ++i)
            mask |= panel->GetButtonState(DVControlPanel::kRows[i].id) != 0 ? 1u << i : 0u;
        return mask;
    }
    // Releases the shuttle at a position as a drag's end does.
    void ReleaseShuttleAt(LONG position)
    {
        SliderElement* shuttle = panel->GetShuttle();
        shuttle->SetProperty(SliderElementProperties::kPosition, CTaggedValue(position), nullptr);
        SendPanel(WM_HSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(shuttle->GetHwnd()));
    }
    BYTE DeckOpcode(uint64_t id)
    {
        BYTE opcode = 0, operand = 0;
        DeckState(id, &opcode, &operand);
        return opcode;
    }

    std::unique_ptr<DVControlPanel> panel;
};

TEST_F(DVControlPanelTest, BuildsTenButtonsTheShuttleAndTheDeviceListFromTheTable)
{
    Make(2);
    for (const ButtonTableRow& row : DVControlPanel::kRows)
        EXPECT_NE(panel->FindButton(row.id), nullptr) << row.id;
    EXPECT_FALSE(Enabled(DVControlPanel::kRecord));
    ASSERT_NE(panel->GetShuttle(), nullptr);
    EXPECT_EQ(panel->GetDeviceList()->GetDlgCtrlID(), DVControlPanel::kDeviceList);
    EXPECT_EQ(panel->GetCaptureFlag(), 0);
    ASSERT_NE(panel->GetMonitorThread(), nullptr);
    EXPECT_TRUE(PumpUntil([] { return SimulatedBusPendingWaits() == 1; }));
}

TEST_F(DVControlPanelTest, StartOpensTheCamcorderInCameraModeWithTheListOpenToAnotherDevice)
{
    Make(3);
    ASSERT_NE(panel->GetPlayer(), nullptr);
    EXPECT_EQ(panel->GetModeFlags().camera, 1);
    EXPECT_EQ(panel->GetCaptureFlag(), 1);
    // Each device by its name, a camcorder and two decks (the second of one
    // name numbered).
    CComboBox* list = panel->GetDeviceList();
    ASSERT_EQ(list->GetCount(), 3);
    CString names[3];
    for (int i = 0; i < 3; ++i)
        list->GetLBText(i, names[i]);
    EXPECT_EQ(std::string(names[0]), "DV camcorder");
    EXPECT_EQ(std::string(names[1]), "DV deck");
    EXPECT_EQ(std::string(names[2]), "DV deck 2");
    // Camera mode moves no tape: the deck may be chosen at once.
    EXPECT_TRUE(list->IsWindowEnabled());
    // Camera mode: only pause, stop and the mode buttons act.
    EXPECT_EQ(panel->Command(DVControlPanel::kPlay), 0);
    EXPECT_EQ(panel->Command(DVControlPanel::kFastForward), 0);
    EXPECT_FALSE(Enabled(DVControlPanel::kPlay));
    EXPECT_NE(owner.Count(DVPanelMessage::kLivePicture), 0);
    EXPECT_EQ(owner.Of(DVPanelMessage::kLivePicture).back(), 1u);
    EXPECT_EQ(panel->Command(DVControlPanel::kStop), 1);
    EXPECT_TRUE(list->IsWindowEnabled());
    // A pause acts once the status thread heard the deck answer.
    EXPECT_TRUE(PumpUntil([this] { return panel->GetPlayer()->IsDeckAnswering() != 0; }));
    EXPECT_EQ(panel->Command(DVControlPanel::kPause), 1);
    EXPECT_TRUE(list->IsWindowEnabled());
    // A deck in VCR mode: the list waits for a stop.
    ChooseDeck();
    EXPECT_EQ(panel->Command(DVControlPanel::kPlay), 1);
    EXPECT_FALSE(list->IsWindowEnabled());
    EXPECT_EQ(panel->Command(DVControlPanel::kStop), 1);
    EXPECT_TRUE(list->IsWindowEnabled());
}

TEST_F(DVControlPanelTest, OneDeviceLeavesTheListDisabled)
{
    SimulatedBusReset(1);
    SimNodeSetup setup;
    setup.rom = MakeConfigRom(0x008088, 1, 2, TRUE);
    setup.avc = TRUE;
    SimulatedBusAddNode(0, setup);
    Make(2);
    ASSERT_NE(panel->GetPlayer(), nullptr);
    EXPECT_EQ(panel->Command(DVControlPanel::kStop), 1);
    EXPECT_FALSE(panel->GetDeviceList()->IsWindowEnabled());
}

TEST_F(DVControlPanelTest, NoDeviceLeavesNoPlayerAndRefusesEveryCommand)
{
    SimulatedBusReset(1);
    Make(2);
    EXPECT_EQ(panel->GetPlayer(), nullptr);
    EXPECT_EQ(panel->GetViewStatus(), "No DV device was found on the IEEE 1394 bus.");
    EXPECT_EQ(panel->GetLabel(2).GetString(), std::string("No DV device"));
    EXPECT_EQ(panel->GetLabel(1).GetString(), std::string("--:--:--:--"));
    for (INT id : {DVControlPanel::kPlay, DVControlPanel::kPause, DVControlPanel::kStop, DVControlPanel::kVcrMode})
        EXPECT_EQ(panel->Command(id), 0);
    EXPECT_FALSE(Enabled(DVControlPanel::kCameraMode));
    EXPECT_EQ(owner.Of(DVPanelMessage::kLivePicture).back(), 0u);
    ReleaseShuttleAt(8);  // nothing to drive
}

TEST_F(DVControlPanelTest, ChoosingTheDeckSwitchesThePlayerAndClicksDriveTheTape)
{
    Make(3);
    owner.received.clear();
    ChooseDeck();
    ASSERT_FALSE(owner.received.empty());
    EXPECT_EQ(owner.received.front().message, DVPanelMessage::kDvnKill);
    EXPECT_EQ(panel->GetPlayer()->IsRecordFirstDevice(), 1);
    EXPECT_TRUE(Enabled(DVControlPanel::kPlay));
    EXPECT_EQ(panel->GetButtonState(DVControlPanel::kVcrMode), 1);

    ASSERT_TRUE(Click(DVControlPanel::kPlay));
    EXPECT_EQ(DeckOpcode(SimulatedDeckId()), 0xC3);
    // A report of the deck's state from before the click may still be on
    // its way; the next ones say it plays.
    EXPECT_TRUE(PumpUntil([this] { return panel->GetButtonState(DVControlPanel::kPlay) == 1; }));
    ASSERT_TRUE(Click(DVControlPanel::kStop));
    EXPECT_EQ(DeckOpcode(SimulatedDeckId()), 0xC4);
    EXPECT_TRUE(panel->GetDeviceList()->IsWindowEnabled());
    // The status thread's reports reach the panes.
    EXPECT_TRUE(PumpUntil([this] { return panel->GetTimecodeText() != "--:--:--:--"; }));
}

TEST_F(DVControlPanelTest, EachDeviceTellsItsVideoSystemBeforeItsReadiness)
{
    // The video systems (0x60D with 2 or 3) and readiness (0x60D with 0)
    // the owner got, in order: 2 and 3 as they are, readiness as 0 or 1.
    auto told = [this] {
        std::vector<LPARAM> seen;
        for (const PostedMessage& m : owner.received)
            if (m.message == DVPanelMessage::kTransportPossible)
                seen.push_back(m.lParam != 0 ? m.lParam : static_cast<LPARAM>(m.wParam));
        return seen;
    };
    Make(2);
    ASSERT_FALSE(told().empty());
    EXPECT_EQ(told().back(), 2) << "the NTSC camcorder, last thing at the start";
    owner.received.clear();
    CComboBox* list = panel->GetDeviceList();
    ASSERT_EQ(list->GetCount(), 3);
    list->SetCurSel(2);
    SendPanel(WM_COMMAND, MAKEWPARAM(DVControlPanel::kDeviceList, CBN_SELCHANGE), 0);
    ASSERT_EQ(panel->GetPlayer()->GetCurrentDevice().dwUniqueIdLo, static_cast<DWORD>(SimulatedPalDeckId()));
    const std::vector<LPARAM> seen = told();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 3) << "the PAL deck's system before its readiness";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 2), 0);
}

TEST_F(DVControlPanelTest, TheShuttleReleasedAtAPositionSendsItsCommand)
{
    Make(2);
    ChooseDeck();
    // From a stop the ends wind; the middle positions play or pause.
    struct Case {
        bool stopFirst;
        LONG position;
        BYTE opcode;
    } const cases[] = {{true, 10, 0xC4}, {false, 8, 0xC3}, {false, 5, 0xC3}, {true, 0, 0xC4},
                       {false, 7, 0xC3}, {true, 100, 0xC4}, {false, 2, 0xC3}};
    for (const Case& c : cases) {
        if (c.stopFirst)
            panel->Command(DVControlPanel::kStop);
        ReleaseShuttleAt(c.position);
        EXPECT_EQ(DeckOpcode(SimulatedDeckId()), c.opcode) << c.position;
    }
    panel->SetShuttlePosition(500);
    EXPECT_EQ(panel->GetShuttlePositionValue(), 100);
}

TEST_F(DVControlPanelTest, TransportStatesSetThePressedRowsAndTellACaptureOwner)
{
    Make(3);
    ChooseDeck();
    struct Case {
        int opcode, operand;
        DWORD pressed;
        bool enabled;
        WPARAM live;
    } const cases[] = {
        {0xC3, 0x38, 0x04, true, 1}, {0xC3, 0x30, 0x24, true, 1}, {0xC3, 0x41, 0x06, true, 1},
        {0xC3, 0x3A, 0x44, true, 0}, {0xC3, 0x4C, 0x05, true, 0}, {0xC3, 0x7D, 0x08, true, 0},
        {0xC4, 0x45, 0x01, true, 0}, {0xC4, 0x75, 0x40, true, 0}, {0xC4, 0x60, 0x10, true, 0},
        {0xC2, 0x75, 0x04, true, 0}, {0xC1, 0x60, 0x00, false, 0}, {0xFF, 0, 0x00, false, 0},
    };
    for (const Case& c : cases) {
        owner.received.clear();
        // Sent straight to the panel: the deck's own reports wait unpumped.
        SendPanel(WM_DV_TRANSPORT_STATE, c.opcode, c.operand);
        EXPECT_EQ(Pressed() & 0xFF, c.pressed) << std::hex << c.opcode << " " << c.operand;
        EXPECT_EQ(Enabled(DVControlPanel::kStop), c.enabled) << std::hex << c.opcode;
        ASSERT_FALSE(owner.Of(DVPanelMessage::kLivePicture).empty());
        EXPECT_EQ(owner.Of(DVPanelMessage::kLivePicture).back(), c.live);
        if (c.opcode == 0xC1) {
            EXPECT_EQ(panel->GetLabel(2).GetString(), std::string("No cassette"));
        }
    }
    EXPECT_EQ(panel->GetButtonState(DVControlPanel::kVcrMode), 1);  // the mode stays shown
    // Owner notifications only on a new opcode: play twice posts one 0x414.
    MSG msg{};
    while (::PeekMessageA(&msg, owner.GetSafeHwnd(), 0, 0, PM_REMOVE))
        ::DispatchMessageA(&msg);
    owner.received.clear();
    SendPanel(WM_DV_TRANSPORT_STATE, 0xC3, 0x75);
    SendPanel(WM_DV_TRANSPORT_STATE, 0xC3, 0x75);
    SendPanel(WM_DV_TRANSPORT_STATE, 0xC4, 0x60);
    EXPECT_EQ(owner.Count(DVPanelMessage::kDvnPlay), 0);  // posted
    while (::PeekMessageA(&msg, owner.GetSafeHwnd(), 0, 0, PM_REMOVE))
        ::DispatchMessageA(&msg);
    EXPECT_EQ(owner.Count(DVPanelMessage::kDvnPlay), 1);
    EXPECT_EQ(owner.Count(DVPanelMessage::kDvnStop), 1);
    EXPECT_EQ(owner.Of(DVPanelMessage::kTransportPossible).back(), 1u);
}

TEST_F(DVControlPanelTest, WithoutTheCaptureFlagTheOwnerGetsNoPreviewNotifications)
{
    Make(2);
    ChooseDeck();
    owner.received.clear();
    SendPanel(WM_DV_TRANSPORT_STATE, 0xC3, 0x75);
    SendPanel(WM_DV_TRANSPORT_STATE, 0xC4, 0x60);
    PumpAll();
    EXPECT_EQ(owner.Count(DVPanelMessage::kDvnPlay) + owner.Count(DVPanelMessage::kDvnStop), 0);
}

TEST_F(DVControlPanelTest, TimecodeTexts)
{
    Make(2);
    SendPanel(WM_DV_TIMECODE, 0, static_cast<LPARAM>(0x01234511));
    EXPECT_EQ(panel->GetTimecodeText(), "01:23:45.11");
    SendPanel(WM_DV_TIMECODE, 0, static_cast<LPARAM>(0x012345FF));
    EXPECT_EQ(panel->GetTimecodeText(), "--:--:--.--");
}

TEST_F(DVControlPanelTest, ABusResetRestartsThePlayerAndTellsTheOwner)
{
    Make(3);
    ASSERT_TRUE(PumpUntil([] { return SimulatedBusPendingWaits() == 1; }));
    const CDVPlayer* before = panel->GetPlayer();
    owner.received.clear();
    SimulatedBusResetEvent();
    ASSERT_TRUE(PumpUntil([this] { return owner.Count(DVPanelMessage::kDeviceGone) == 1; }));
    EXPECT_EQ(owner.Of(DVPanelMessage::kDvnKill).size(), 1u);
    ASSERT_NE(panel->GetPlayer(), nullptr);
    (void)before;
    EXPECT_EQ(panel->GetDeviceList()->GetCount(), 3);
    // The monitor waits again for the next event.
    EXPECT_TRUE(PumpUntil([] { return SimulatedBusPendingWaits() == 1; }));
}

TEST_F(DVControlPanelTest, ABurstOfBusResetsRebuildsEachTimeAndLeaksNothing)
{
    Make(2);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(PumpUntil([] { return SimulatedBusPendingWaits() == 1; }));
        SimulatedBusResetEvent();
    }
    ASSERT_TRUE(PumpUntil([this] { return owner.Count(DVPanelMessage::kDeviceGone) == 10; }));
    EXPECT_NE(panel->GetPlayer(), nullptr);
    panel.reset();
    EXPECT_EQ(SimulatedBusOpenHandles(), 0);
}

TEST_F(DVControlPanelTest, DestroyingThePanelAbortsTheMonitorsPendingWait)
{
    Make(2);
    ASSERT_TRUE(PumpUntil([] { return SimulatedBusPendingWaits() == 1; }));
    const int aborted = SimulatedBusAbortedWaits();
    const DWORD start = GetTickCount();
    panel.reset();
    EXPECT_LT(GetTickCount() - start, 15000u);
    EXPECT_EQ(SimulatedBusPendingWaits(), 0);
    EXPECT_EQ(SimulatedBusAbortedWaits(), aborted + 1);
    // A bus event now finds no request of the gone panel.
    SimulatedBusResetEvent();
    EXPECT_EQ(SimulatedBusOpenHandles(), 0);
}

TEST_F(DVControlPanelTest, ABusResetDuringDestructionIsIgnored)
{
    Make(2);
    panel->GetHostWnd()->PostMessage(DVControlPanel::kBusReset, 0, 0);
    panel.reset();
    PumpAll();
    EXPECT_EQ(owner.Count(DVPanelMessage::kDeviceGone), 0);
}

TEST_F(DVControlPanelTest, TransmitProgressTextsAndStreamFailures)
{
    Make(2);
    SendPanel(DVControlPanel::kTransmitProgress, 5, 0);
    EXPECT_EQ(panel->GetViewStatus(), "Sending the movie: 0.00%");
    SendPanel(DVControlPanel::kTransmitProgress, 50, 10);
    EXPECT_EQ(panel->GetViewStatus(), "Sending the movie: 100.00%");
    SendPanel(DVControlPanel::kTransmitProgress, 1, 4);
    EXPECT_EQ(panel->GetViewStatus(), "Sending the movie: 25.00%");
    ChooseDeck();
    panel->Command(DVControlPanel::kPlay);
    for (UINT failure : {DVControlPanel::kStreamFailed, DVControlPanel::kCaptureFailed}) {
        panel->Command(DVControlPanel::kPlay);
        SendPanel(failure, 0, 0);
        EXPECT_EQ(DeckOpcode(SimulatedDeckId()), 0xC4) << failure;
    }
}

TEST_F(DVControlPanelTest, RecordingAFileOntoTheRecordFirstDeckLandsItsFrames)
{
    const std::string path = testing::TempDir() + "dv-panel-transmit.avi";
    ASSERT_TRUE(WriteDvTestFile(path, 12));
    // At the real pace: an unpaced stream could be sent whole before the
    // deck leaves its record pause.
    SimulatedStreamRealTime(TRUE);
    Make(2);
    ChooseDeck();
    DeckClearCommands(SimulatedDeckId());
    ASSERT_EQ(panel->TransmitFileToTape(0, CGfxString(path.c_str())), 1);
    std::vector<BYTE> ops;
    for (const AvcCommandRecord& c : DeckCommands(SimulatedDeckId()))
        if (c.opcode == 0xC2 || c.opcode == 0xC3)
            ops.push_back(c.opcode);
    // Record pause, then record; the play goes to the transmit thread.
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0], 0xC2);
    EXPECT_EQ(ops[1], 0xC2);
    ASSERT_TRUE(PumpUntil([this] { return owner.Count(DVPanelMessage::kTransmitDone) == 1; }));
    EXPECT_GT(DeckStats(SimulatedDeckId()).framesRecorded, 0);
    ::DeleteFileA(path.c_str());
}

TEST_F(DVControlPanelTest, AWriteProtectedCassetteRefusesTheRecordingWithAMessage)
{
    const std::string path = testing::TempDir() + "dv-panel-protected.avi";
    ASSERT_TRUE(WriteDvTestFile(path, 6));
    Make(2);
    ChooseDeck();
    DeckConfigOf(SimulatedDeckId())->cassette = Cassette::WriteProtected;
    DeckFaultsOf(SimulatedDeckId())->recordRejected = TRUE;
    EXPECT_EQ(panel->TransmitFileToTape(0, CGfxString(path.c_str())), 0);
    ASSERT_EQ(std::count(boxes.begin(), boxes.end(), 7177u), 1);
    EXPECT_EQ(boxTypes.back() & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(DeckOpcode(SimulatedDeckId()), 0xC4);
    // The stream ended before the message: nothing goes on being sent, and
    // what it sent before shows no progress; its late end changes nothing.
    int mode = CDVPlayer::NullState;
    panel->GetPlayer()->GetMode(&mode);
    EXPECT_NE(mode, CDVPlayer::Transmit);
    const long received = DeckStats(SimulatedDeckId()).framesReceived;
    SendPanel(DVControlPanel::kTransmitProgress, 3, 6);
    EXPECT_EQ(panel->GetViewStatus(), " ");
    PumpAll();
    EXPECT_EQ(owner.Count(DVPanelMessage::kTransmitDone), 0);
    EXPECT_EQ(DeckStats(SimulatedDeckId()).framesReceived, received);
    EXPECT_TRUE(panel->GetDeviceList()->IsWindowEnabled()) << "another device may be chosen";
    // The next stream's progress shows again.
    SendPanel(DVControlPanel::kTransmitProgress, 3, 6);
    EXPECT_EQ(panel->GetViewStatus(), "Sending the movie: 50.00%");
    ::DeleteFileA(path.c_str());
}

TEST_F(DVControlPanelTest, ACamcorderInCameraModeRefusesTheRecordingBeforeAnythingIsSent)
{
    const std::string path = testing::TempDir() + "dv-panel-camera.avi";
    ASSERT_TRUE(WriteDvTestFile(path, 6));
    Make(2);
    ASSERT_EQ(panel->GetModeFlags().camera, 1);
    ASSERT_EQ(panel->GetModeFlags().undetermined, 0);
    const long received = DeckStats(SimulatedCamcorderId()).framesReceived;
    EXPECT_EQ(panel->TransmitFileToTape(0, CGfxString(path.c_str())), 0);
    // A warning that says why.
    ASSERT_EQ(boxes, std::vector<UINT>{DVControlPanel::kCameraModeCannotRecord});
    EXPECT_NE(boxTexts[0].find("camera mode"), std::string::npos) << boxTexts[0];
    EXPECT_EQ(boxTypes[0] & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    int mode = CDVPlayer::NullState;
    panel->GetPlayer()->GetMode(&mode);
    EXPECT_EQ(mode, CDVPlayer::LiveFeed);
    EXPECT_EQ(DeckStats(SimulatedCamcorderId()).framesReceived, received);
    EXPECT_TRUE(panel->GetDeviceList()->IsWindowEnabled());
    ::DeleteFileA(path.c_str());
}

TEST_F(DVControlPanelTest, ThePanelWithTheDeckPlayingIsDrawnInTheSkin)
{
    // The deck's clock stands still and the live feed takes its frames at
    // the deck's pace: the tape and its timecode stay put.
    DeckUseManualClock(TRUE);
    SimulatedStreamRealTime(TRUE);
    DeckSetPosition(SimulatedDeckId(), 1803);
    Make(2);
    ChooseDeck();
    ASSERT_TRUE(Click(DVControlPanel::kPlay));
    // The status thread reports each change of the deck's state once, in
    // order: once the panel has taken the report of the deck playing, no
    // earlier report (the pause of the switch to the deck, late on a busy
    // machine) is still to come and press Pause.
    constexpr std::pair<BYTE, BYTE> kPlaying{0xC3, 0x75};
    std::pair<BYTE, BYTE> deck;
    ASSERT_TRUE(PumpUntil([&] {
        DeckState(SimulatedDeckId(), &deck.first, &deck.second);
        return deck == kPlaying && panel->GetReportedTransportState() == kPlaying &&
               panel->GetTimecodeText() == "00:01:00.03";
    })) << "the deck's state "
        << int(deck.first) << "/" << int(deck.second) << ", the panel's "
        << int(panel->GetReportedTransportState().first) << "/" << int(panel->GetReportedTransportState().second)
        << ", the timecode " << panel->GetTimecodeText();
    // Play and the VCR mode pressed, nothing else.
    ASSERT_EQ(Pressed(), 1u << 2 | 1u << 9);
    ExpectPanelAsItsGolden(*panel, "dv-panel-1394");
    DeckUseManualClock(FALSE);
}

} // namespace
