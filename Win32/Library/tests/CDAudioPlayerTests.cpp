// The CD player over the "cdaudio" device with images lettered D: and E:,
// a real CD panel recording its state, and the wave device of the test
// machine (the clocked null device without a sound card); image drives
// plugged in and pulled out reach the player as the system announces them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Platform/Outside/Testing/CdImages.h"
#include "Platform/Win/User/DeviceBroadcast.h"
#include "Win32/Library/CDAudioPlayer.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "Win32/Toolkit/ButtonElement.h"
#include "Win32/Toolkit/CDCtrlPanel.h"

namespace {

using library_test::LibraryWindowTest;

class CDAudioPlayerTest : public LibraryWindowTest {
protected:
    CDAudioPlayerTest()
    {
        QKLCDCtrlPanel::SetRescanCountdown(100);
        // Track 2 lasts 2 s and 10 frames: a seek to its whole seconds stays
        // inside it.
        audio = cd_fixtures::WriteCdImage(m_folder.Path(), "audio", {{27}, {160}, {75}});
        second = cd_fixtures::WriteCdImage(m_folder.Path(), "second", cd_fixtures::StandardAudioTracks());
        dataFirst = cd_fixtures::WriteCdImage(m_folder.Path(), "data", {{40, true}, {30}});
        m_previousFactory = SetCDAudioPlayerFactory(nullptr);
    }
    ~CDAudioPlayerTest() override
    {
        if (m_frame) {
            user_test::React(m_frame, {});
            ::DestroyWindow(m_frame);
        }
        m_panel.reset();
        SetCDAudioPlayerFactory(std::move(m_previousFactory));
        QKLCDCtrlPanel::SetRescanCountdown(0);
    }

    // A CD panel whose player is the library's.
    CCDAudioPlayer& MakePanel()
    {
        CCDAudioPlayer::InstallFactory();
        m_panel = std::make_unique<QKLCDCtrlPanel>();
        const RECT bounds{10, 10, 355, 100};
        EXPECT_TRUE(m_panel->Create(&Host(), 53351, &bounds, 0, nullptr));
        EXPECT_TRUE(m_panel->ResetPlayer());
        user_test::PumpUntilIdle();
        return *static_cast<CCDAudioPlayer*>(m_panel->GetPlayer());
    }
    std::vector<std::string> Entries(CComboBox* list)
    {
        std::vector<std::string> entries;
        for (int i = 0; i < list->GetCount(); ++i) {
            CString text;
            list->GetLBText(i, text);
            entries.emplace_back(text);
        }
        return entries;
    }
    std::string Status() { return m_panel->GetLabel(2).GetString(); }
    // The panel's buttons that can be pressed now.
    std::vector<INT> EnabledButtons()
    {
        std::vector<INT> enabled;
        for (const ButtonTableRow& row : QKLCDCtrlPanel::kRows) {
            ButtonElement* button = m_panel->FindButton(row.id);
            if (button && ::IsWindowEnabled(button->GetHwnd()))
                enabled.push_back(row.id);
        }
        return enabled;
    }
    std::string Text(UINT id) { return std::string(CLibraryItem::LoadLanguageString(id)); }
    // Pumps the panel's messages until `done` holds (at most 10 s).
    template <typename Done> bool PumpUntil(Done done)
    {
        for (int i = 0; i < 2000 && !done(); ++i) {
            user_test::PumpUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    // A CD panel with the drives as they stand announced (earlier tests
    // changed them unannounced; `lastImage` is the last one named), and a
    // top-level window in the main frame's place: it keeps the drive letters
    // of the volumes it is told of (+ arrived, - went), and on an arrival it
    // posts the panel 0x41B as the frame posts the preview's transport
    // panel. The panel's own timer is stopped: the test gives its ticks.
    CCDAudioPlayer& MakeListeningPanel(const std::string& lastImage)
    {
        cd_fixtures::PlugCdImageDrive(lastImage, true);
        CCDAudioPlayer& player = MakePanel();
        HWND panel = m_panel->GetWnd()->GetSafeHwnd();
        ::KillTimer(panel, QKLCDCtrlPanel::kTimerId);
        m_frame = user_test::MakeTopLevel({0, 0, 20, 20});
        user_test::React(m_frame, [this, panel](HWND, UINT message, WPARAM event, LPARAM data, LRESULT*) {
            const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
            if (message != WM_DEVICECHANGE || !header || header->dbch_devicetype != DBT_DEVTYP_VOLUME)
                return false;
            const DWORD mask = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header)->dbcv_unitmask;
            for (int letter = 0; letter < 26; ++letter)
                if (mask & (1u << letter))
                    m_volumes.push_back(std::string(event == DBT_DEVICEARRIVAL ? "+" : "-") +
                                        static_cast<char>('A' + letter));
            if (event == DBT_DEVICEARRIVAL)
                ::PostMessageA(panel, QKLCDCtrlPanel::kDeviceArrived, event, 0);
            return false;
        });
        return player;
    }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            m_panel->GetWnd()->SendMessage(WM_TIMER, QKLCDCtrlPanel::kTimerId, 0);
    }

    std::string audio, second, dataFirst;
    std::unique_ptr<QKLCDCtrlPanel> m_panel;
    std::vector<std::string> m_volumes;
    HWND m_frame = nullptr;
    CDAudioPlayerFactory m_previousFactory;
};

TEST_F(CDAudioPlayerTest, DriveAndTrackLists)
{
    cd_fixtures::ScopedCdDrives drives({audio, second});
    CCDAudioPlayer& player = MakePanel();
    EXPECT_TRUE(player.IsDeviceOpen());
    EXPECT_EQ(Entries(m_panel->GetDriveList()), (std::vector<std::string>{"D:", "E:"}));
    EXPECT_TRUE(m_panel->GetDriveList()->IsWindowEnabled());
    EXPECT_EQ(Entries(m_panel->GetTrackList()), (std::vector<std::string>{"[01] 0:00", "[02] 0:02", "[03] 0:01"}));
    EXPECT_EQ(m_panel->GetTrackList()->GetCurSel(), 0);
    EXPECT_EQ(Status(), Text(CCDAudioPlayer::kReadyString));
    EXPECT_EQ(m_panel->IsCDReady(), 1);

    // The second drive.
    player.OpenCDDrive(1);
    EXPECT_EQ(player.GetCurrentDrive(), 'E');
    EXPECT_EQ(Entries(m_panel->GetTrackList()), (std::vector<std::string>{"[01] 0:00", "[02] 0:00", "[03] 0:01"}));
}

TEST_F(CDAudioPlayerTest, PlayPauseResumeStopAndPosition)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    CCDAudioPlayer& player = MakePanel();
    CString text;
    int percent = -1;
    player.GetPositionText(text, percent);
    EXPECT_STREQ(text, "0:00");
    EXPECT_EQ(percent, 0);

    player.SelectTrack(1);
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(player.Play()); // already playing
    // While it plays: the time played and its share of the 2-second track.
    ASSERT_TRUE(PumpUntil([&] {
        player.GetPositionText(text, percent);
        return text == CString("0:01");
    }));
    EXPECT_EQ(percent, 50);
    player.SeekToPercent(50);
    ASSERT_TRUE(player.Pause());
    EXPECT_TRUE(player.IsPaused());
    EXPECT_FALSE(player.IsPlaying());
    player.GetPositionText(text, percent);
    EXPECT_STREQ(text, "0:01");
    EXPECT_EQ(percent, 50);
    // Resumed, then stopped.
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(player.Stop());
    EXPECT_FALSE(player.IsPlaying());
    player.GetPositionText(text, percent);
    EXPECT_STREQ(text, "0:00");
}

TEST_F(CDAudioPlayerTest, TheEndOfATrackReturnsThePanelToStopped)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    CCDAudioPlayer& player = MakePanel();
    m_panel->OnCommand(QKLCDCtrlPanel::kPlay, 0, nullptr);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(m_panel->GetButtonState(QKLCDCtrlPanel::kPlay), 1);
    // Track 1 lasts 27 frames.
    EXPECT_TRUE(PumpUntil([&] { return m_panel->GetButtonState(QKLCDCtrlPanel::kStop) == 1; }));
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(m_panel->GetButtonState(QKLCDCtrlPanel::kPlay), 0);
}

TEST_F(CDAudioPlayerTest, SeekAtTheEndsOfTheTrack)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    CCDAudioPlayer& player = MakePanel();
    player.SelectTrack(1);
    ASSERT_TRUE(player.Play());
    player.SeekToPercent(0);
    ASSERT_TRUE(player.Pause());
    CString text;
    int percent = -1;
    player.GetPositionText(text, percent);
    EXPECT_STREQ(text, "0:00");
    // At 100 % the whole seconds of the track's length.
    player.SeekToPercent(100);
    player.GetPositionText(text, percent);
    EXPECT_STREQ(text, "0:02");
    EXPECT_EQ(percent, 100);
    ASSERT_TRUE(player.Play());
    // Played on from there, the track ends at once.
    m_panel->OnCommand(QKLCDCtrlPanel::kPlay, 0, nullptr);
    player.SeekToPercent(100);
    EXPECT_TRUE(PumpUntil([&] { return !player.IsPlaying(); }));
}

TEST_F(CDAudioPlayerTest, TrackStepsStayOnTheDisc)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    CCDAudioPlayer& player = MakePanel();
    EXPECT_TRUE(player.PreviousTrack());
    EXPECT_EQ(player.GetCurrentTrack(), 1);
    player.NextTrack();
    player.NextTrack();
    player.NextTrack();
    EXPECT_EQ(player.GetCurrentTrack(), 3);
    player.SelectTrack(7);
    EXPECT_EQ(player.GetCurrentTrack(), 3);
    // While playing, a step plays the new track.
    ASSERT_TRUE(player.Play());
    EXPECT_EQ(player.PreviousTrack(), 0); // the MCI result of the new play
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.GetCurrentTrack(), 2);
    player.Stop();
}

TEST_F(CDAudioPlayerTest, ReopeningWhilePlayingNeedsAnIndex)
{
    cd_fixtures::ScopedCdDrives drives({audio, second});
    CCDAudioPlayer& player = MakePanel();
    player.SelectTrack(1);
    ASSERT_TRUE(player.Play());
    player.OpenCDDrive(-1);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.GetCurrentDrive(), 'D');
    player.OpenCDDrive(1);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetCurrentDrive(), 'E');
}

TEST_F(CDAudioPlayerTest, ADataFirstDiscLeavesThePanelDisabled)
{
    cd_fixtures::ScopedCdDrives drives({dataFirst});
    CCDAudioPlayer& player = MakePanel();
    EXPECT_FALSE(player.IsDeviceOpen());
    EXPECT_EQ(Status(), Text(CCDAudioPlayer::kNotAudioString));
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(m_panel->IsCDReady(), 0);
    EXPECT_TRUE(EnabledButtons().empty());
    EXPECT_FALSE(m_panel->GetTrackList()->IsWindowEnabled());
}

TEST_F(CDAudioPlayerTest, ADriveWithoutADiscSaysSo)
{
    cd_fixtures::ScopedEmptyCdDrive drive;
    CCDAudioPlayer& player = MakePanel();
    EXPECT_FALSE(player.IsDeviceOpen());
    EXPECT_EQ(Status(), Text(CCDAudioPlayer::kNoDiscString));
    EXPECT_TRUE(EnabledButtons().empty());
}

TEST_F(CDAudioPlayerTest, AnImageDeletedWhilePlayingStopsThePlayerWhichSaysSo)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    CCDAudioPlayer& player = MakePanel();
    player.SelectTrack(1);
    m_panel->OnCommand(QKLCDCtrlPanel::kPlay, 0, nullptr);
    ASSERT_TRUE(player.IsPlaying());
    std::filesystem::remove(m_folder.File("audio.bin"));
    std::filesystem::remove(audio);
    EXPECT_TRUE(PumpUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(m_panel->GetButtonState(QKLCDCtrlPanel::kPlay), 0);
    EXPECT_FALSE(player.IsDeviceOpen());
    EXPECT_EQ(Status(), Text(CCDAudioPlayer::kNoDriveString));
    EXPECT_TRUE(EnabledButtons().empty());
    EXPECT_TRUE(player.GetDriveLetters().empty());
    EXPECT_TRUE(EnabledButtons().empty());
}

TEST_F(CDAudioPlayerTest, NoDriveDisablesThePlayer)
{
    cd_fixtures::ScopedCdDrives drives({});
    CCDAudioPlayer& player = MakePanel();
    EXPECT_FALSE(player.IsDeviceOpen());
    EXPECT_EQ(Status(), Text(CCDAudioPlayer::kNoDriveString));
    EXPECT_TRUE(player.GetDriveLetters().empty());
}

TEST_F(CDAudioPlayerTest, ADriveThatWentAwayLeavesTheList)
{
    cd_fixtures::ScopedCdDrives drives({audio, second});
    CCDAudioPlayer& player = MakePanel();
    EXPECT_EQ(player.GetDriveLetters(), (std::vector<char>{'D', 'E'}));
    drives.Set({audio});
    player.OpenCDDrive(-1);
    EXPECT_EQ(player.GetDriveLetters(), std::vector<char>{'D'});
    EXPECT_EQ(Entries(m_panel->GetDriveList()), std::vector<std::string>{"D:"});
    EXPECT_FALSE(m_panel->GetDriveList()->IsWindowEnabled());
}

TEST_F(CDAudioPlayerTest, ADrivePluggedInReachesThePlayerAsAnArrival)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    CCDAudioPlayer& player = MakeListeningPanel(audio);
    cd_fixtures::PlugCdImageDrive(second, true);
    user_test::PumpUntilIdle();
    EXPECT_EQ(m_volumes, std::vector<std::string>{"+E"});
    // The panel rescans four ticks after the arrival.
    Ticks(3);
    EXPECT_EQ(player.GetDriveLetters(), std::vector<char>{'D'});
    Ticks(1);
    EXPECT_EQ(player.GetDriveLetters(), (std::vector<char>{'D', 'E'}));
    EXPECT_EQ(Entries(m_panel->GetDriveList()), (std::vector<std::string>{"D:", "E:"}));
    EXPECT_EQ(player.GetCurrentDrive(), 'D');
}

TEST_F(CDAudioPlayerTest, ADrivePulledOutIsAnnouncedAndTheRescanFindsDrivesEvenUnannounced)
{
    cd_fixtures::ScopedCdDrives drives({audio, second});
    CCDAudioPlayer& player = MakeListeningPanel(second);
    cd_fixtures::PlugCdImageDrive(second, false);
    user_test::PumpUntilIdle();
    EXPECT_EQ(m_volumes, std::vector<std::string>{"-E"});
    // A removal starts no early rescan; the one every 16 ticks drops it.
    QKLCDCtrlPanel::SetRescanCountdown(QKLCDCtrlPanel::kRescanTicks);
    Ticks(15);
    EXPECT_EQ(player.GetDriveLetters(), (std::vector<char>{'D', 'E'}));
    Ticks(1);
    EXPECT_EQ(player.GetDriveLetters(), std::vector<char>{'D'});
    EXPECT_EQ(Entries(m_panel->GetDriveList()), std::vector<std::string>{"D:"});
    // Without any announcement (no udev to tell of it) the same rescan
    // finds a drive that came.
    drives.Set({audio, second});
    user_test::PumpUntilIdle();
    Ticks(15);
    EXPECT_EQ(player.GetDriveLetters(), std::vector<char>{'D'});
    Ticks(1);
    EXPECT_EQ(player.GetDriveLetters(), (std::vector<char>{'D', 'E'}));
    EXPECT_EQ(m_volumes, std::vector<std::string>{"-E"});
}

} // namespace
