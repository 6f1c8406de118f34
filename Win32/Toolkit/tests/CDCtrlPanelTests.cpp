/*
 * Runs the CD control panel against a fake player that logs each request as a string. The fixture
 * installs a factory that makes this player, creates the panel and has it fetch its player, then
 * clears the log so that a test sees just its own calls. Tests act through OnCommand or by sending
 * messages to the panel's window, and then compare the log, the checked buttons, the lists and the
 * labels. The factory and the rescan countdown are shared beyond one panel, so tear-down puts the
 * factory back and sets the countdown to 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Mm/Mm.h"
#include "Win32/Toolkit/BitmapButtonElement.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/tests/PanelTestSupport.h"

namespace {

using namespace panel_test;
using Panel = QKLCDCtrlPanel;

// A player that writes every call into the test's log and answers as told.
class RecordingPlayer : public ICDAudioPlayer {
public:
    // The log is held by reference, so the vector must outlive the player.
    explicit RecordingPlayer(std::vector<std::string>& log) : m_log(log) {}

    BOOL Play() override
    {
        // The flag is set before the answer is chosen, so a player told to fail still reports that
        // it is playing.
        playing = true;
        return Call("Play");
    }
    BOOL Pause() override
    {
        playing = false;
        return Call("Pause");
    }
    BOOL Stop() override
    {
        playing = false;
        return Call("Stop");
    }
    BOOL PreviousTrack() override { return Call("PreviousTrack"); }
    BOOL NextTrack() override { return Call("NextTrack"); }
    BOOL SelectTrack(int index) override { return Call("SelectTrack " + std::to_string(index)); }
    BOOL OpenCDDrive(int index) override { return Call("OpenCDDrive " + std::to_string(index)); }
    BOOL SeekToPercent(int percent) override { return Call("SeekToPercent " + std::to_string(percent)); }
    void GetPositionText(CString& text, int& percent) override
    {
        // Logged like the commands, so a test can tell whether a timer tick asked for the position
        // at all.
        Call("GetPositionText");
        text = position.c_str();
        // The parameter hides the field of the same name, so the field has to be reached through
        // this.
        percent = this->percent;
    }
    BOOL IsPlaying() override { return playing; }

    bool playing = false;
    // When set, logged requests answer FALSE but still appear in the log.
    bool failing = false;
    std::string position = "1:23";
    int percent = 40;

private:
    BOOL Call(const std::string& call)
    {
        m_log.push_back(call);
        return failing ? FALSE : TRUE;
    }
    std::vector<std::string>& m_log;
};

class CDPanelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // A high count keeps the few ticks a test sends from setting off a drive rescan that would
        // add calls to the log.
        Panel::SetRescanCountdown(100);
        m_previousFactory = SetCDAudioPlayerFactory([this](QKLCDCtrlPanel*) {
            auto made = std::make_unique<RecordingPlayer>(calls);
            // The raw pointer is taken before ownership moves to the caller. It lets a test change
            // the player's answers, but it does not keep the player alive.
            player = made.get();
            return std::unique_ptr<ICDAudioPlayer>(std::move(made));
        });
        const RECT bounds{10, 10, 355, 100};
        ASSERT_TRUE(panel.Create(owner.get(), 53351, &bounds, 0, nullptr));
        // Needs the factory installed above, since this is where the panel gets its recording
        // player.
        ASSERT_TRUE(panel.ResetPlayer());
        Pump();
        // Drops whatever creation and the reset asked of the player.
        calls.clear();
    }
    void TearDown() override
    {
        panel.SetOwnerWindow(nullptr);
        // The installed factory captures this fixture, so it must be replaced before the fixture
        // is destroyed.
        SetCDAudioPlayerFactory(std::move(m_previousFactory));
        Panel::SetRescanCountdown(0);
        PanelTest::TearDown();
    }
    HWND Window() { return panel.GetWnd()->GetSafeHwnd(); }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        // SendMessageA returns after the window has handled the message, so the effects can be
        // checked at once without pumping.
        return ::SendMessageA(Window(), message, wParam, lParam);
    }
    void Tick(UINT_PTR id = Panel::kTimerId) { Send(WM_TIMER, id); }
    bool Enabled(INT id)
    {
        // A button that does not exist also reads as disabled, so a false answer alone does not
        // prove that the button is there.
        ButtonElement* button = panel.FindButton(id);
        return button && ::IsWindowEnabled(button->GetHwnd());
    }
    void FillTracks(int count)
    {
        // The names count from 1 and the list from 0: "Track 1" is item 0.
        for (int i = 0; i < count; ++i)
            panel.GetTrackList()->AddString(("Track " + std::to_string(i + 1)).c_str());
    }
    void Play()
    {
        panel.OnCommand(Panel::kPlay, 0, nullptr);
        // Forgets the "Play" call itself, so the log holds just what follows the start.
        calls.clear();
    }
    std::vector<std::string> States()
    {
        return {std::to_string(panel.GetButtonState(Panel::kPlay)), std::to_string(panel.GetButtonState(Panel::kPause)),
                std::to_string(panel.GetButtonState(Panel::kStop))};
    }

    std::vector<std::string> calls;
    RecordingPlayer* player = nullptr;
    // Declared after the log, and so destroyed before it: a player still held by the panel never
    // outlives the vector it writes to.
    Panel panel;

private:
    CDAudioPlayerFactory m_previousFactory;
};

using Calls = std::vector<std::string>;
using States = std::vector<std::string>; // play, pause, stop checked

TEST_F(CDPanelTest, ANewPanelIsStoppedWithItsButtonsDisabledItsListsAndTimer)
{
    // Inside a test, States names the fixture's method, so the leading colons are needed to reach
    // the vector alias. The outer parentheses keep the macro from splitting the braces at their
    // commas.
    EXPECT_EQ(States(), (::States{"0", "0", "1"}));
    for (const ButtonTableRow& row : Panel::kRows)
        EXPECT_FALSE(Enabled(row.id)) << row.id;
    ASSERT_NE(panel.GetTrackList(), nullptr);
    ASSERT_NE(panel.GetDriveList(), nullptr);
    EXPECT_EQ(panel.GetTrackList()->GetDlgCtrlID(), Panel::kTrackList);
    EXPECT_EQ(panel.GetDriveList()->GetDlgCtrlID(), Panel::kDriveList);
    EXPECT_EQ(panel.GetTimerId(), Panel::kTimerId);
    EXPECT_STREQ(panel.GetLabel(1).GetString(), "0");
    EXPECT_STREQ(panel.GetLabel(2).GetString(), "0");
}

TEST_F(CDPanelTest, PauseWhileStoppedChangesNothingAndCallsNothing)
{
    panel.OnCommand(Panel::kPause, 0, nullptr);
    EXPECT_EQ(States(), (::States{"0", "0", "1"}));
    EXPECT_TRUE(calls.empty());
    // The same command is now accepted, which shows that the stopped state blocked it before.
    Play();
    panel.OnCommand(Panel::kPause, 0, nullptr);
    EXPECT_EQ(calls, (Calls{"Pause"}));
    EXPECT_EQ(States(), (::States{"0", "1", "0"}));
}

TEST_F(CDPanelTest, SeeksAreInertWhileStoppedAndHeldWithinTheTrack)
{
    // The middle position leaves room for a step either way, so the empty log comes from the panel
    // being stopped and not from a limit.
    panel.SetShuttlePercent(50);
    panel.OnCommand(Panel::kSeekBack, 0, nullptr);
    panel.OnCommand(Panel::kSeekForward, 0, nullptr);
    EXPECT_TRUE(calls.empty());
    Play();
    // A seek moves two percent and is held within 0 to 100: 50 gives 48 or 52, 1 - 2 = -1 becomes
    // 0, and 99 + 2 = 101 becomes 100. At a limit the player is still asked, with the limit
    // itself.
    struct Case {
        INT position, button;
        const char* call;
    } const cases[] = {
        {1, Panel::kSeekBack, "SeekToPercent 0"},     {0, Panel::kSeekBack, "SeekToPercent 0"},
        {50, Panel::kSeekBack, "SeekToPercent 48"},   {50, Panel::kSeekForward, "SeekToPercent 52"},
        {99, Panel::kSeekForward, "SeekToPercent 100"}, {100, Panel::kSeekForward, "SeekToPercent 100"},
    };
    for (const Case& c : cases) {
        calls.clear();
        // Each case sets its own position, so it does not depend on where the previous seek left
        // the shuttle.
        panel.SetShuttlePercent(c.position);
        panel.OnCommand(static_cast<UINT>(c.button), 0, nullptr);
        EXPECT_EQ(calls, (Calls{c.call})) << c.position << " " << c.button;
    }
}

TEST_F(CDPanelTest, TrackStepsKeepTheSelectionOnAnItem)
{
    // An empty list stays empty.
    panel.OnCommand(Panel::kNext, 0, nullptr);
    panel.OnCommand(Panel::kPrevious, 0, nullptr);
    EXPECT_EQ(panel.GetTrackList()->GetCurSel(), CB_ERR);
    FillTracks(3);
    // Starts on the last of three items. Next has nowhere to go and stays on 2; three steps back
    // then go 1, 0 and 0 again.
    panel.GetTrackList()->SetCurSel(2);
    calls.clear();
    panel.OnCommand(Panel::kNext, 0, nullptr);
    EXPECT_EQ(panel.GetTrackList()->GetCurSel(), 2);
    panel.OnCommand(Panel::kPrevious, 0, nullptr);
    panel.OnCommand(Panel::kPrevious, 0, nullptr);
    panel.OnCommand(Panel::kPrevious, 0, nullptr);
    EXPECT_EQ(panel.GetTrackList()->GetCurSel(), 0);
    // The player is told of each step, even those at either end that leave the selection where it
    // was.
    EXPECT_EQ(calls, (Calls{"NextTrack", "PreviousTrack", "PreviousTrack", "PreviousTrack"}));
    // A step while paused shows the stopped buttons.
    Play();
    panel.OnCommand(Panel::kPause, 0, nullptr);
    panel.OnCommand(Panel::kNext, 0, nullptr);
    EXPECT_EQ(States(), (::States{"0", "0", "1"}));
}

TEST_F(CDPanelTest, BusyLocksEverythingAndItsEndEnablesAllEightButtons)
{
    panel.SetBusy(true);
    // Set twice but cleared once below: busy is a state, not a count of requests.
    panel.SetBusy(true);
    for (const ButtonTableRow& row : Panel::kRows)
        EXPECT_FALSE(Enabled(row.id)) << row.id;
    EXPECT_FALSE(panel.GetTrackList()->IsWindowEnabled());
    EXPECT_FALSE(panel.GetDriveList()->IsWindowEnabled());
    // Ending the busy state does not restore what was there before. The buttons were disabled on a
    // new panel, yet all of them come out enabled.
    panel.SetBusy(false);
    for (const ButtonTableRow& row : Panel::kRows)
        EXPECT_TRUE(Enabled(row.id)) << row.id;
    EXPECT_TRUE(panel.GetTrackList()->IsWindowEnabled());
    EXPECT_TRUE(panel.GetDriveList()->IsWindowEnabled());
}

TEST_F(CDPanelTest, ADeviceArrivalAndFourTicksRescanTheDrives)
{
    // The arrival cuts the countdown of 100 from the set-up down to four ticks. Three pass
    // quietly, the fourth asks for drive -1, and the countdown is then loaded again with its full
    // length.
    Send(Panel::kDeviceArrived);
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_TRUE(calls.empty());
    Tick();
    EXPECT_EQ(calls, (Calls{"OpenCDDrive -1"}));
    EXPECT_EQ(Panel::GetRescanCountdown(), Panel::kRescanTicks);
    // No rescan while busy.
    Panel::SetRescanCountdown(1);
    panel.SetBusy(true);
    calls.clear();
    Tick();
    EXPECT_TRUE(calls.empty());
}

TEST_F(CDPanelTest, TheTimerShowsThePlayersPositionOnlyWithADiscAndForItsOwnTimer)
{
    Tick();
    EXPECT_TRUE(calls.empty()) << "no disc";
    panel.SetCDReady(1);
    // The player's percentage is held to the shuttle's range before the thumb moves: 150 shows as
    // 100 and -5 as 0.
    struct Case {
        int percent;
        LONG thumb;
    } const cases[] = {{40, 40}, {150, 100}, {-5, 0}};
    for (const Case& c : cases) {
        player->percent = c.percent;
        Tick();
        EXPECT_EQ(ThumbPosition(panel), c.thumb) << c.percent;
    }
    EXPECT_STREQ(panel.GetLabel(1).GetString(), "1:23");
    calls.clear();
    Tick(7);
    EXPECT_TRUE(calls.empty()) << "another timer";
}

TEST_F(CDPanelTest, EveryCommandIsEchoedToTheOwnerFirst)
{
    // Discards what the owner received while the panel was being created.
    owner->Clear();
    std::vector<UINT> ids;
    for (const ButtonTableRow& row : Panel::kRows)
        ids.push_back(static_cast<UINT>(row.id));
    // No button has this id. It is echoed like the others, although the panel does not handle it
    // and OnCommand answers FALSE.
    ids.push_back(4242);
    for (UINT id : ids)
        panel.OnCommand(id, 0, nullptr);
    std::vector<Received> expected;
    for (UINT id : ids)
        expected.push_back({Panel::kEchoMessage, id, 0});
    EXPECT_EQ(owner->Of(Panel::kEchoMessage), expected);
    // Sent after the comparison above, so its own echo does not disturb the expected list.
    EXPECT_FALSE(panel.OnCommand(4242, 0, nullptr));
}

TEST_F(CDPanelTest, TheListsSelectTheTrackAndOpenTheDrive)
{
    FillTracks(4);
    panel.GetTrackList()->SetCurSel(2);
    panel.GetDriveList()->AddString("/dev/cdrom");
    panel.GetDriveList()->AddString("/dev/sr1");
    panel.GetDriveList()->SetCurSel(1);
    calls.clear();
    // Setting a combo box's selection from code sends no CBN_SELCHANGE, so the test sends the
    // notification itself. The handler must read the selection from the list: item 2 becomes
    // "SelectTrack 2", counted from 0.
    Send(WM_COMMAND, MAKEWPARAM(Panel::kTrackList, CBN_SELCHANGE),
         reinterpret_cast<LPARAM>(panel.GetTrackList()->GetSafeHwnd()));
    Send(WM_COMMAND, MAKEWPARAM(Panel::kDriveList, CBN_SELCHANGE),
         reinterpret_cast<LPARAM>(panel.GetDriveList()->GetSafeHwnd()));
    EXPECT_EQ(calls, (Calls{"SelectTrack 2", "OpenCDDrive 1"}));
}

TEST_F(CDPanelTest, TheEndOfATrackReturnsToStoppedWithTheDiscButtonsEnabled)
{
    Play();
    // A superseded notice means that a new command replaced the running one, so it must not be
    // taken for the end of the track.
    Send(MM_MCINOTIFY, MCI_NOTIFY_SUPERSEDED);
    EXPECT_TRUE(calls.empty()) << "a play superseded by a seek goes on";
    Send(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(calls, (Calls{"Stop"}));
    EXPECT_EQ(States(), (::States{"0", "0", "1"}));
    // Stop, seek forward and loop are the exceptions left disabled; seek back stays enabled with
    // the rest.
    for (const ButtonTableRow& row : Panel::kRows)
        EXPECT_EQ(Enabled(row.id), row.id != Panel::kStop && row.id != Panel::kSeekForward && row.id != Panel::kLoop)
            << row.id;
}

TEST_F(CDPanelTest, ACaptureStartPlaysWhenNotPlayingAndLocksThePanel)
{
    Send(Panel::kCaptureStarted);
    EXPECT_EQ(calls, (Calls{"Play"}));
    EXPECT_TRUE(panel.IsBusy());
    calls.clear();
    // The first message made the fake player set its playing flag, so the panel now finds it
    // playing and has no reason to start it again.
    Send(Panel::kCaptureStarted);
    EXPECT_TRUE(calls.empty()) << "already playing";
}

TEST_F(CDPanelTest, APlayerThatFailsOrNoneAtAllLeavesThePanelWorking)
{
    player->failing = true;
    Play();
    // The buttons show playing although the player answered FALSE: the panel does not take its
    // state from the answer.
    EXPECT_EQ(States(), (::States{"1", "0", "0"}));
    // With no factory there is nothing to make a player, so the reset reports failure and the
    // panel goes on without one.
    SetCDAudioPlayerFactory(nullptr);
    EXPECT_FALSE(panel.ResetPlayer());
    // Marks a disc as present, so the tick below gets past the disc check and meets the missing
    // player.
    panel.SetCDReady(1);
    for (const ButtonTableRow& row : Panel::kRows)
        panel.OnCommand(static_cast<UINT>(row.id), 0, nullptr);
    Tick();
    Send(MM_MCINOTIFY, MCI_NOTIFY_FAILURE);
    Send(Panel::kCaptureStarted);
    // Even the stop command and the notice of a failure leave the earlier state: without a player
    // the buttons do not change.
    EXPECT_EQ(States(), (::States{"1", "0", "0"}));
}

TEST_F(CDPanelTest, TheStatusPaneTakesThePlayersTexts)
{
    char text[128] = {};
    // The string must really load, or the label would be compared with an empty text.
    ASSERT_GT(::LoadStringA(GetLanguageResourceModule(), 61487, text, sizeof text), 0);
    panel.SetPaneText(CGfxString(text), 5);
    EXPECT_STREQ(panel.GetLabel(2).GetString(), text);
    // Pane 5 is the one that feeds label 2. Text for pane 3 is dropped, and label 1 keeps its
    // first value.
    panel.SetPaneText(CGfxString("ignored"), 3);
    EXPECT_STREQ(panel.GetLabel(1).GetString(), "0");
}

} // namespace
