// The DV player on the simulated bus: set-up and device switching, the
// status thread's reports, the transport functions and commands, and the
// status texts.

#include <algorithm>
#include <memory>

#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Win32/DV/tests/DVTestSupport.h"

using namespace dv1394;

namespace {

class DVPlayerTest : public DVFixture {
protected:
    void TearDown() override
    {
        if (player) {
            player->SetClosing(1);
            player.reset();
        }
        DVFixture::TearDown();
    }

    // A player on the default bus, open on the deck unless told otherwise.
    void Make(BOOL onDeck = TRUE)
    {
        player = std::make_unique<CDVPlayer>(&host, nullptr);
        ASSERT_EQ(player->Initialize(), 1);
        if (onDeck) {
            player->SetSelectedDevice(1);
            player->SetClosing(1);  // no live feed after the switch
            ASSERT_EQ(player->SwitchDevice(), 1);
            player->SetClosing(0);
        }
        ASSERT_TRUE(host.WaitForMessage(WM_DV_TRANSPORT_STATE));
        // The state seen may be the first device's: wait for the chosen one
        // to answer its own status thread.
        ASSERT_TRUE(host.WaitUntil([this] { return player->IsDeckAnswering() != 0; }));
    }

    std::vector<BYTE> Operands(uint64_t id)
    {
        std::vector<BYTE> operands;
        for (const AvcCommandRecord& command : DeckCommands(id))
            if (command.opcode != 0xC1)
                operands.push_back(command.operand);
        return operands;
    }

    RecordingHost host;
    std::unique_ptr<CDVPlayer> player;
};

TEST_F(DVPlayerTest, InitializeOpensTheFirstDeviceAndSwitchingOpensAnother)
{
    player = std::make_unique<CDVPlayer>(&host, nullptr);
    ASSERT_EQ(player->Initialize(), 1);
    EXPECT_EQ(player->GetDeviceCount(), 2);
    EXPECT_EQ(player->GetCurrentDevice().bOpen, 1);
    EXPECT_EQ(player->IsRecordFirstDevice(), 0);
    EXPECT_EQ(player->IsSelectedDeviceCurrent(), 1);
    EXPECT_EQ(player->SelectDevice(2), 0);
    EXPECT_EQ(player->GetCurrentDevice().dwUniqueIdLo, static_cast<DWORD>(SimulatedCamcorderId()));

    player->SetSelectedDevice(1);
    EXPECT_EQ(player->IsSelectedDeviceCurrent(), 0);
    player->SetClosing(1);
    ASSERT_EQ(player->SwitchDevice(), 1);
    EXPECT_EQ(player->IsSelectedDeviceCurrent(), 1);
    EXPECT_EQ(player->IsRecordFirstDevice(), 1);
    EXPECT_EQ(player->GetSignalMode(), 2u);
    EXPECT_EQ(SimulatedBusOpenHandles(), 2);  // one node and one FCP handle
    player.reset();
    EXPECT_EQ(SimulatedBusOpenHandles(), 0);
}

TEST_F(DVPlayerTest, InitializeFailsWithoutADevice)
{
    SimulatedBusReset(1);
    player = std::make_unique<CDVPlayer>(&host, nullptr);
    EXPECT_EQ(player->Initialize(), 0);
}

TEST_F(DVPlayerTest, TheStatusThreadReportsStateChangesAndTimecodeByValue)
{
    DeckSetPosition(SimulatedDeckId(), 30 * 61 + 5);  // 00:01:01.05
    Make();
    const auto& first = *std::find_if(host.posted.begin(), host.posted.end(),
                                      [](const PostedMessage& m) { return m.message == WM_DV_TRANSPORT_STATE; });
    EXPECT_EQ(first.wParam, 0xC4u);
    EXPECT_EQ(first.lParam, 0x60);
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) {
        return m.message == WM_DV_TIMECODE && (m.lParam & 0xFFFFFF00) == 0x00010100;
    }));
    CString text;
    player->GetTimecodeText(text);
    EXPECT_EQ(CString(text).Left(6), CString("00:01:"));

    // The same state keeps 0x418 quiet; a new one is reported.
    const int before = host.Count(WM_DV_TRANSPORT_STATE);
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) {
        return m.message == WM_DV_TRANSPORT_STATE && m.wParam == 0xC3 && m.lParam == 0x75;
    }));
    EXPECT_EQ(host.Count(WM_DV_TRANSPORT_STATE), before + 1);
}

TEST_F(DVPlayerTest, ADeckThatStopsAnsweringIsReportedOnce)
{
    Make();
    DeckFaultsOf(SimulatedDeckId()).noAnswer = TRUE;
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) {
        return m.message == WM_DV_TRANSPORT_STATE && m.wParam == 0xFF;
    }));
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == WM_DV_TAPE_USABLE && m.wParam == 0; }));
    Sleep(200);
    host.Pump();
    int lost = 0;
    for (const PostedMessage& m : host.posted)
        lost += m.message == WM_DV_TRANSPORT_STATE && m.wParam == 0xFF;
    EXPECT_EQ(lost, 1);
    // Pause is bounded while the deck keeps silent.
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_PAUSE, 0), 1);
}

TEST_F(DVPlayerTest, TheSameSpeedTwiceReturnsToNormalPlay)
{
    Make();
    const uint64_t deck = SimulatedDeckId();
    DeckClearCommands(deck);
    player->PlayForward(2);
    EXPECT_EQ(player->GetPreviousFunc(), 6);
    player->PlayForward(2);
    EXPECT_EQ(player->GetPreviousFunc(), 0);
    player->PlayForward(2);
    player->PlayReverse(7);
    player->PlayReverse(7);
    EXPECT_EQ(player->GetPreviousFunc(), DVRowReverse);
    EXPECT_EQ(Operands(deck), (std::vector<BYTE>{0x3A, 0x75, 0x3A, 0x46, 0x65}));
}

TEST_F(DVPlayerTest, PauseSendsOnlyWhileTheDeckPlays)
{
    Make();
    const uint64_t deck = SimulatedDeckId();
    DeckClearCommands(deck);
    EXPECT_EQ(player->Pause(), 1);  // stopped: nothing sent
    EXPECT_TRUE(Operands(deck).empty());
    player->PlayForward(1);
    EXPECT_EQ(player->Pause(), 1);
    EXPECT_EQ(player->GetPreviousFunc(), DVRowPause);
    player->NextFrame();
    player->PrevFrame();
    EXPECT_EQ(Operands(deck), (std::vector<BYTE>{0x75, 0x7D, 0x30, 0x7D, 0x40}));
}

TEST_F(DVPlayerTest, PauseBeforeTheDeckEverAnsweredRefuses)
{
    DeckFaultsOf(SimulatedCamcorderId()).noAnswer = TRUE;
    player = std::make_unique<CDVPlayer>(&host, nullptr);
    ASSERT_EQ(player->Initialize(), 1);
    EXPECT_EQ(player->Pause(), 0);
}

TEST_F(DVPlayerTest, FirstAndLastFrameWindWhenStoppedAndPlayFastestOtherwise)
{
    Make();
    const uint64_t deck = SimulatedDeckId();
    DeckUseManualClock(TRUE);
    DeckSetPosition(deck, 1000);
    DeckClearCommands(deck);
    player->DoCommand(CDVPlayer::CTRLPANEL_LASTFRAME, 0);
    EXPECT_EQ(host.clears, 1);
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    player->DoCommand(CDVPlayer::CTRLPANEL_FIRSTFRAME, 0);
    EXPECT_EQ(player->GetPreviousFunc(), DVRowFastestReverse);
    BYTE opcode = 0, operand = 0;
    DeckState(deck, &opcode, &operand);
    EXPECT_EQ(opcode, 0xC3);
    EXPECT_EQ(operand, 0x4F);
    player->OnCameraStop();
    DeckState(deck, &opcode, &operand);
    EXPECT_EQ(opcode, 0xC4);
    EXPECT_EQ(operand, 0x60);
}

TEST_F(DVPlayerTest, CommandsOutsideTheTableAreRefusedAndOthersUpdateTheStatus)
{
    Make();
    for (int command : {7, 8, 9, 10, 15, 17, 99})
        EXPECT_EQ(player->DoCommand(command, 0), 0) << command;
    EXPECT_TRUE(host.statusTexts.empty());
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1), 1);
    ASSERT_EQ(host.statusTexts.size(), 1u);
    EXPECT_EQ(host.statusTexts[0][0], '1');
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_START_RECORD, 0), 1);  // outside Transmit: refused inside
    EXPECT_EQ(host.statusTexts.size(), 1u);
    EXPECT_STREQ(CDVPlayer::CommandName(17), "CmdUndefined");
    EXPECT_STREQ(CDVPlayer::ModeName(6), "Undefined");
    EXPECT_STREQ(CDVPlayer::ModeName(5), "DShow");
}

TEST_F(DVPlayerTest, DeviceModesComeFromTheProbe)
{
    Make();
    int vcr = 0, camera = 0, undetermined = 0, medium = 0, is525 = 0;
    player->GetDeviceModes(&vcr, &camera, &undetermined, &medium, &is525);
    EXPECT_EQ(vcr, 1);
    EXPECT_EQ(camera, 0);
    EXPECT_EQ(undetermined, 0);
    EXPECT_EQ(medium, 1);
    EXPECT_EQ(is525, 1);
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(player->GetMICState(&a, &b, &c), 1);
    EXPECT_EQ(a, 1);
    int loaded = 0;
    EXPECT_EQ(player->QueryLoadMedium(&loaded, 0), 1);
    EXPECT_EQ(loaded, 1);
}

TEST_F(DVPlayerTest, ATimecodeThatIsNoBcdIsShownAsItStands)
{
    DeckFaultsOf(SimulatedDeckId()).timecodeNotBcd = TRUE;
    Make();
    ASSERT_TRUE(host.WaitFor(
        [](const PostedMessage& m) { return m.message == WM_DV_TIMECODE && m.lParam == 0xCDAB7F3A; }));
    CString text;
    player->GetTimecodeText(text);
    EXPECT_STREQ(text, "cd:ab:7f.3a");
}

TEST_F(DVPlayerTest, ADeckThatAnswersOnlySomeInquiriesReportsItsStateAlone)
{
    DeckFaultsOf(SimulatedDeckId()).timecodeSilent = TRUE;
    Make();
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) {
        return m.message == WM_DV_TRANSPORT_STATE && m.wParam == 0xC3;
    }));
    const size_t before = host.posted.size();
    host.WaitUntil([] { return false; }, 300);
    for (size_t i = before; i < host.posted.size(); ++i)
        EXPECT_NE(host.posted[i].message, WM_DV_TIMECODE);
    EXPECT_EQ(player->IsDeckAnswering(), 1);
}

TEST_F(DVPlayerTest, NoCassetteShowsNoTimecode)
{
    DeckConfigOf(SimulatedDeckId()).cassette = Cassette::Absent;
    Make();
    ASSERT_TRUE(host.WaitFor(
        [](const PostedMessage& m) { return m.message == WM_DV_TIMECODE && (m.lParam & 0xFF) == 0xFF; }));
    CString text;
    player->GetTimecodeText(text);
    EXPECT_STREQ(text, "--:--:--.--");
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == WM_DV_TAPE_USABLE && m.wParam == 0; }));
}

} // namespace
