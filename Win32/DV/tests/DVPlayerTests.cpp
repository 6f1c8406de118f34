// The DV player on the simulated bus: set-up and device switching, the
// status thread's reports, the transport functions and commands, and the
// status texts.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Win32/DV/DVControlPanel.h"
#include "Win32/DV/tests/DVTestSupport.h"
#include "tests/support/TempDir.h"

using namespace dv1394;

namespace {

// Drives a CDVPlayer against the simulated bus and checks both ends: the messages and texts its
// host records, and the commands and state the deck holds. Most tests call Make, which opens a
// device and waits until its status thread has an answer, and then act through the player. Reports
// come from that thread, so tests wait with a bound for a message instead of expecting it at once.
// Deck faults that must be visible from the first report are set before Make.
class DVPlayerTest : public DVFixture {
protected:
    void TearDown() override
    {
        // A test may have deleted or released its player already, which leaves the pointer null.
        // One that is left is marked as closing and deleted before the base fixture is torn down.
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
            // This only records the choice; the open device changes in SwitchDevice.
            player->SetSelectedDevice(1);
            player->SetClosing(1);  // no live feed after the switch
            ASSERT_EQ(player->SwitchDevice(), 1);
            // Cleared again so that the test itself runs on a player that is not closing.
            player->SetClosing(0);
        }
        ASSERT_TRUE(host.WaitForMessage(WM_DV_TRANSPORT_STATE));
        // The state seen may be the first device's: wait for the chosen one
        // to answer its own status thread.
        ASSERT_TRUE(host.WaitUntil([this] { return player->IsDeckAnswering() != 0; }));
    }

    // The operands the deck received, in order. Records with opcode 0xC1 are dropped so that they
    // cannot disturb the exact lists the tests compare.
    std::vector<BYTE> Operands(uint64_t id)
    {
        std::vector<BYTE> operands;
        for (const AvcCommandRecord& command : DeckCommands(id))
            if (command.opcode != 0xC1)
                operands.push_back(command.operand);
        return operands;
    }

    // Declared before the player, which keeps its address: members are destroyed in reverse order,
    // so the host outlives the player.
    RecordingHost host;
    std::unique_ptr<CDVPlayer> player;
};

TEST_F(DVPlayerTest, InitializeOpensTheFirstDeviceAndSwitchingOpensAnother)
{
    player = std::make_unique<CDVPlayer>(&host, nullptr);
    ASSERT_EQ(player->Initialize(), 1);
    EXPECT_EQ(player->GetDeviceCount(), 3);
    EXPECT_EQ(player->GetCurrentDevice().bOpen, 1);
    EXPECT_EQ(player->IsRecordFirstDevice(), 0);
    EXPECT_EQ(player->IsSelectedDeviceCurrent(), 1);
    // The valid indices are 0 to 2. One past the end is refused and the first device stays
    // current, as the next check shows.
    EXPECT_EQ(player->SelectDevice(3), 0);
    // The bus gives a 64-bit id; the cast keeps its low 32 bits, the half this field holds.
    EXPECT_EQ(player->GetCurrentDevice().dwUniqueIdLo, static_cast<DWORD>(SimulatedCamcorderId()));

    player->SetSelectedDevice(1);
    // Choosing does not switch: the open device is still the old one until SwitchDevice runs.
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
    // Make is of no use here, since it asserts that Initialize succeeds.
    SimulatedBusReset(1);
    player = std::make_unique<CDVPlayer>(&host, nullptr);
    EXPECT_EQ(player->Initialize(), 0);
}

TEST_F(DVPlayerTest, TheStatusThreadReportsStateChangesAndTimecodeByValue)
{
    // Set before Make so that the first timecodes read already show this place. The position
    // counts frames at 30 a second: 1835 is 61 seconds and 5 frames.
    DeckSetPosition(SimulatedDeckId(), 30 * 61 + 5);  // 00:01:01.05
    Make();
    // Make has waited for such a message, so the search finds one. The reference points into the
    // host's list and is read before the next wait can add to it.
    const auto& first = *std::find_if(host.posted.begin(), host.posted.end(),
                                      [](const PostedMessage& m) { return m.message == WM_DV_TRANSPORT_STATE; });
    EXPECT_EQ(first.wParam, 0xC4u);
    EXPECT_EQ(first.lParam, 0x60);
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) {
        // The four bytes are hours, minutes, seconds and frames from the top. The mask drops the
        // frames, so 0x00010105 matches.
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
    // Exactly one more: the status cycles that saw no change in between added nothing.
    EXPECT_EQ(host.Count(WM_DV_TRANSPORT_STATE), before + 1);
}

TEST_F(DVPlayerTest, ADeckThatStopsAnsweringIsReportedOnce)
{
    Make();
    // The fault starts only after Make, so the player has known a working deck and must notice the
    // loss. It reports that as state 0xFF.
    DeckFaultsOf(SimulatedDeckId())->noAnswer = TRUE;
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) {
        return m.message == WM_DV_TRANSPORT_STATE && m.wParam == 0xFF;
    }));
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == WM_DV_TAPE_USABLE && m.wParam == 0; }));
    // Leaves time for further status cycles, so that a repeated report would be in the list when
    // it is counted.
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
    // Drops what Make caused to be sent, so the list at the end holds this test's commands alone.
    DeckClearCommands(deck);
    player->PlayForward(2);
    EXPECT_EQ(player->GetPreviousFunc(), 6);
    player->PlayForward(2);
    EXPECT_EQ(player->GetPreviousFunc(), 0);
    player->PlayForward(2);
    player->PlayReverse(7);
    player->PlayReverse(7);
    EXPECT_EQ(player->GetPreviousFunc(), DVRowReverse);
    // One operand for each call: 0x3A for speed 2, 0x75 for the repeat that falls back to normal
    // play, 0x3A again, then 0x46 for reverse speed 7 and 0x65 for its repeat.
    EXPECT_EQ(Operands(deck), (std::vector<BYTE>{0x3A, 0x75, 0x3A, 0x46, 0x65}));
}

TEST_F(DVPlayerTest, PauseSendsOnlyWhileTheDeckPlays)
{
    Make();
    const uint64_t deck = SimulatedDeckId();
    DeckClearCommands(deck);
    // The result is 1 although no command goes out, so success here does not mean that the deck
    // was paused.
    EXPECT_EQ(player->Pause(), 1);  // stopped: nothing sent
    EXPECT_TRUE(Operands(deck).empty());
    player->PlayForward(1);
    EXPECT_EQ(player->Pause(), 1);
    EXPECT_EQ(player->GetPreviousFunc(), DVRowPause);
    player->NextFrame();
    player->PrevFrame();
    // Play gives 0x75 and pause 0x7D; the two frame steps are 0x30 and 0x40, with another 0x7D
    // between them.
    EXPECT_EQ(Operands(deck), (std::vector<BYTE>{0x75, 0x7D, 0x30, 0x7D, 0x40}));
}

TEST_F(DVPlayerTest, PauseWhileWindingSendsNothing)
{
    Make();
    const uint64_t deck = SimulatedDeckId();
    DeckUseManualClock(TRUE);  // the deck winds no further than where it is
    // Away from the start of the tape, so that the rewind has somewhere to go.
    DeckSetPosition(deck, 1000);
    // Stopped, the last and first frame commands wind the tape.
    const struct {
        int command;
        int row;
        BYTE operand;
    } winds[] = {{CDVPlayer::CTRLPANEL_LASTFRAME, DVRowWindForward, 0x75},
                 {CDVPlayer::CTRLPANEL_FIRSTFRAME, DVRowRewind, 0x65}};
    for (const auto& wind : winds) {
        // The first round leaves the deck winding, and the frame commands wind only from a stopped
        // deck, so each round stops it first.
        player->OnCameraStop();
        player->DoCommand(wind.command, 0);
        ASSERT_EQ(player->GetPreviousFunc(), wind.row);
        BYTE opcode = 0, operand = 0;
        DeckState(deck, &opcode, &operand);
        EXPECT_EQ(opcode, 0xC4);
        EXPECT_EQ(operand, wind.operand);
        // Forgets the wind command itself, so that the empty list below speaks for the pause
        // alone.
        DeckClearCommands(deck);
        EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_PAUSE, 0), 1) << wind.row;
        EXPECT_TRUE(Operands(deck).empty()) << wind.row;
        EXPECT_EQ(player->GetPreviousFunc(), wind.row);
        // Asks the deck as well as the player: the same opcode and operand as before the pause
        // mean that the tape is still winding.
        DeckState(deck, &opcode, &operand);
        EXPECT_EQ(opcode, 0xC4);
        EXPECT_EQ(operand, wind.operand);
    }
}

TEST_F(DVPlayerTest, ASelectionOutsideTheListCountsAsTheCurrentDevice)
{
    player = std::make_unique<CDVPlayer>(&host, nullptr);
    ASSERT_EQ(player->Initialize(), 1);
    // A copy, so the comparisons below do not follow changes the player makes to its own record.
    const DVDeviceInfo before = player->GetCurrentDevice();
    // With three devices these are -1, 3 and 8: below the list, just past its end and well past
    // it.
    for (int selected : {-1, player->GetDeviceCount(), player->GetDeviceCount() + 5}) {
        player->SetSelectedDevice(selected);
        EXPECT_EQ(player->IsSelectedDeviceCurrent(), 1) << selected;
        // Nothing to switch to: the open device stays.
        player->SetClosing(1);
        EXPECT_EQ(player->SwitchDevice(), 1) << selected;
        player->SetClosing(0);
        EXPECT_EQ(player->GetCurrentDevice().dwUniqueIdLo, before.dwUniqueIdLo) << selected;
        // The same node handle, not just the same id, is expected, as the device must be kept and
        // not exchanged.
        EXPECT_EQ(player->GetCurrentDevice().dwNodeHandle, before.dwNodeHandle) << selected;
        EXPECT_EQ(player->GetCurrentDevice().bOpen, 1) << selected;
    }
    // A valid index of another device is told apart again, so the earlier bad choices leave no
    // trace.
    player->SetSelectedDevice(1);
    EXPECT_EQ(player->IsSelectedDeviceCurrent(), 0);
}

TEST_F(DVPlayerTest, TheTapeReportRepeatsEveryFifthStatusCycle)
{
    // Each answered cycle asks for the timecode four times (0x60F each, as
    // the deck always answers it), so twenty 0x60F lie between two 0x616.
    struct Case {
        const char* name;
        // Changes the deck while the player is running, so the status thread meets the new state
        // as a change.
        std::function<void(uint64_t)> shape;
        BYTE opcode, operand;  // the state the deck then reports
    };
    const Case cases[] = {
        {"no cassette", [](uint64_t deck) { DeckSetCassette(deck, Cassette::Absent); }, 0xC1, 0x60},
        {"record pause", [](uint64_t deck) { DeckTransportCommand(deck, 0xC2, 0x7D); }, 0xC2, 0x7D},
    };
    for (const Case& c : cases) {
        Make();
        // The deck's own status thread has reported its first state once a
        // timecode of it came.
        host.Pump();
        host.posted.clear();
        ASSERT_TRUE(host.WaitForMessage(WM_DV_TIMECODE)) << c.name;
        // Cleared a second time, so that the deck's first state is not counted and the single
        // state report expected below is the one the change causes.
        host.posted.clear();
        c.shape(SimulatedDeckId());
        // Four tape reports enclose three full gaps, the least that the size check below accepts.
        ASSERT_TRUE(host.WaitUntil([this] { return host.Count(WM_DV_TAPE_USABLE) >= 4; })) << c.name;
        std::vector<int> timecodesBetween;
        int timecodes = -1;  // counting starts at the first 0x616
        for (const PostedMessage& m : host.posted) {
            if (m.message == WM_DV_TAPE_USABLE) {
                EXPECT_EQ(m.wParam, 0u) << c.name;
                if (timecodes >= 0)
                    timecodesBetween.push_back(timecodes);
                timecodes = 0;
            } else if (m.message == WM_DV_TIMECODE && timecodes >= 0) {
                // Timecodes before the first tape report belong to a gap whose start was not seen,
                // so they are left out.
                ++timecodes;
            }
        }
        // Five cycles of four timecodes make 20. The gaps are compared with a list of equal length
        // filled with 20; as an empty list would match too, the next line demands at least three.
        EXPECT_EQ(timecodesBetween, std::vector<int>(timecodesBetween.size(), 20)) << c.name;
        EXPECT_GE(timecodesBetween.size(), 3u) << c.name;
        // The new state is reported once, never again.
        ASSERT_EQ(host.Count(WM_DV_TRANSPORT_STATE), 1) << c.name;
        for (const PostedMessage& m : host.posted)
            if (m.message == WM_DV_TRANSPORT_STATE) {
                EXPECT_EQ(m.wParam, c.opcode) << c.name;
                EXPECT_EQ(m.lParam, c.operand) << c.name;
            }
        player->SetClosing(1);
        player.reset();
        host.posted.clear();
        // The case has altered the deck, so the bus returns to its default for the next one, after
        // the player using it is gone.
        SimulatedBusDefault();
    }
}

// The threads of this process.
int ThreadCount()
{
    // Linux lists one entry here for each thread of the process, so the count includes the caller.
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST_F(DVPlayerTest, DeletingThePlayerWhileAStreamRunsReturnsAndLeavesNoThread)
{
    testing_support::TempDir dir;
    const std::string file = dir.File("long.avi");
    ASSERT_TRUE(WriteDvTestFile(file, 150));
    struct Case {
        const char* name;
        int mode;
        UINT progress;
        BOOL closing;  // the panel sets it before it deletes the player
    };
    const Case cases[] = {
        {"transmit", CDVPlayer::Transmit, DVControlPanel::kTransmitProgress, TRUE},
        {"capture", CDVPlayer::Capture, DVControlPanel::kCaptureProgress, TRUE},
        {"transmit, not closing", CDVPlayer::Transmit, DVControlPanel::kTransmitProgress, FALSE},
        {"capture, not closing", CDVPlayer::Capture, DVControlPanel::kCaptureProgress, FALSE},
    };
    // The first round lets the threads that live as long as the process
    // (the simulated bus's engine, the codecs') come; the second counts.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            // Warming up needs only the two cases with closing set; all four run in the counting
            // round.
            if (round == 0 && !c.closing)
                continue;
            // Taken before Make, so the player's own threads are not in the number that must be
            // reached again.
            const int before = ThreadCount();
            Make();
            // Real-time pace is meant to keep the stream under way when the player is deleted. It
            // is switched off again at the end of the case.
            SimulatedStreamRealTime(TRUE);
            player->SetTransmitFile(file.c_str());
            player->SetCaptureFolder(dir.Path().c_str(), "take");
            ASSERT_EQ(c.mode == CDVPlayer::Transmit ? player->StartTransmit() : player->StartCapture(), 1) << c.name;
            // Starts at a value that is no mode, so a call that writes nothing cannot match by
            // chance.
            int mode = -1;
            player->GetMode(&mode);
            ASSERT_EQ(mode, c.mode) << c.name;
            // Progress shows that the stream is really moving, not merely started, before the
            // deletion begins.
            ASSERT_TRUE(host.WaitForMessage(c.progress)) << c.name;
            player->SetClosing(c.closing);

            // Shared with the deleting thread, which may outlive this scope if the wait below runs
            // out and the test returns early.
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> deleted = done->get_future();
            // Deletes on a detached thread so that a hang becomes a failed wait instead of
            // blocking the whole run. The release hands over ownership, so TearDown finds no
            // player and cannot delete it twice.
            std::thread([done, doomed = player.release()] {
                delete doomed;
                done->set_value();
            }).detach();
            ASSERT_EQ(deleted.wait_for(std::chrono::seconds(20)), std::future_status::ready)
                << c.name << ": deleting the player never returned";
            // By the time the deletion has returned, no buffer, reservation or handle may be left;
            // these are checked at once, without a wait.
            EXPECT_EQ(SimulatedStreamPending(), 0) << c.name;
            EXPECT_EQ(SimulatedStreamReservations(), 0) << c.name;
            EXPECT_EQ(DvStreamOpenHandles(), 0) << c.name;
            EXPECT_EQ(SimulatedBusOpenHandles(), 0) << c.name;
            // A stream thread sets its done event just before it returns:
            // give it that moment.
            if (round == 1) {
                // At most, not exactly, the earlier count, since a thread counted then may have
                // ended meanwhile.
                EXPECT_TRUE(host.WaitUntil([before] { return ThreadCount() <= before; }, 5000))
                    << c.name << ": " << ThreadCount() << " threads, " << before << " before";
            }
            host.posted.clear();
            SimulatedBusDefault();
            SimulatedStreamRealTime(FALSE);
        }
    }
}

TEST_F(DVPlayerTest, PauseBeforeTheDeckEverAnsweredRefuses)
{
    // The camcorder is the device Initialize opens first, and it still opens although it never
    // answers. Make would wait in vain for that answer.
    DeckFaultsOf(SimulatedCamcorderId())->noAnswer = TRUE;
    player = std::make_unique<CDVPlayer>(&host, nullptr);
    ASSERT_EQ(player->Initialize(), 1);
    // With no state ever received the pause is refused with 0, unlike on a deck known to be
    // stopped, where it returns 1.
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
    // The command for the last frame makes the host clear once.
    EXPECT_EQ(host.clears, 1);
    // Playing is the other case: from here the first frame command keeps opcode 0xC3 with operand
    // 0x4F instead of winding with 0xC4.
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    player->DoCommand(CDVPlayer::CTRLPANEL_FIRSTFRAME, 0);
    EXPECT_EQ(player->GetPreviousFunc(), DVRowFastestReverse);
    BYTE opcode = 0, operand = 0;
    DeckState(deck, &opcode, &operand);
    EXPECT_EQ(opcode, 0xC3);
    EXPECT_EQ(operand, 0x4F);
    // Stopping brings the deck to 0xC4 with 0x60, the same pair the status thread reports for a
    // deck at rest.
    player->OnCameraStop();
    DeckState(deck, &opcode, &operand);
    EXPECT_EQ(opcode, 0xC4);
    EXPECT_EQ(operand, 0x60);
}

TEST_F(DVPlayerTest, CommandsOutsideTheTableAreRefusedAndOthersUpdateTheStatus)
{
    Make();
    // Gaps within the command numbers as well as values beyond them; each returns 0 and leaves no
    // status text.
    for (int command : {7, 8, 9, 10, 15, 17, 99})
        EXPECT_EQ(player->DoCommand(command, 0), 0) << command;
    EXPECT_TRUE(host.statusTexts.empty());
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1), 1);
    ASSERT_EQ(host.statusTexts.size(), 1u);
    EXPECT_EQ(host.statusTexts[0][0], '1');
    // DoCommand knows this command and returns 1, yet no text is added, so its result does not
    // tell whether recording began.
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_START_RECORD, 0), 1);  // outside Transmit: refused inside
    EXPECT_EQ(host.statusTexts.size(), 1u);
    EXPECT_STREQ(CDVPlayer::CommandName(17), "CmdUndefined");
    // Mode 5 is the last one with a name before this value.
    EXPECT_STREQ(CDVPlayer::ModeName(6), "Undefined");
    EXPECT_STREQ(CDVPlayer::ModeName(5), "DShow");
}

TEST_F(DVPlayerTest, DeviceModesComeFromTheProbe)
{
    Make();
    int vcr = 0, camera = 0, undetermined = 0, medium = 0, is525 = 0;
    // All start at 0, so each 1 expected below must have been written by the player.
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
    DeckFaultsOf(SimulatedDeckId())->timecodeNotBcd = TRUE;
    Make();
    ASSERT_TRUE(host.WaitFor(
        [](const PostedMessage& m) { return m.message == WM_DV_TIMECODE && m.lParam == 0xCDAB7F3A; }));
    CString text;
    player->GetTimecodeText(text);
    // The bytes of 0xCDAB7F3A appear from the top down as lower-case hex digits, without being
    // turned into decimal numbers.
    EXPECT_STREQ(text, "cd:ab:7f.3a");
}

TEST_F(DVPlayerTest, ADeckThatAnswersOnlySomeInquiriesReportsItsStateAlone)
{
    DeckFaultsOf(SimulatedDeckId())->timecodeSilent = TRUE;
    Make();
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) {
        return m.message == WM_DV_TRANSPORT_STATE && m.wParam == 0xC3;
    }));
    const size_t before = host.posted.size();
    // The condition never holds, so this simply keeps the host waiting for 300 ms; its result has
    // no meaning and is ignored.
    host.WaitUntil([] { return false; }, 300);
    // Looks only at what arrived after the play state was seen.
    for (size_t i = before; i < host.posted.size(); ++i)
        EXPECT_NE(host.posted[i].message, WM_DV_TIMECODE);
    // Missing timecodes alone do not make the deck count as silent.
    EXPECT_EQ(player->IsDeckAnswering(), 1);
}

TEST_F(DVPlayerTest, NoCassetteShowsNoTimecode)
{
    DeckConfigOf(SimulatedDeckId())->cassette = Cassette::Absent;
    Make();
    ASSERT_TRUE(host.WaitFor(
        [](const PostedMessage& m) { return m.message == WM_DV_TIMECODE && (m.lParam & 0xFF) == 0xFF; }));
    CString text;
    player->GetTimecodeText(text);
    EXPECT_STREQ(text, "--:--:--.--");
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == WM_DV_TAPE_USABLE && m.wParam == 0; }));
}

} // namespace
