// The MCI "cdaudio" device over images lettered D: and E:: the disc's
// status in TMSF, and playback through waveOut (the null device's clock
// when there is no sound card) with its notifications.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Platform/Mm/Mm.h"
#include "Platform/Outside/Testing/CdImages.h"
#include "Platform/Win/Win32.h"
#include "tests/support/TempDir.h"

namespace {

// Fixture that writes the images and owns the notification window and the opened devices; which
// images become drives is up to the ScopedCdDrives of the test. That object is local to the test
// body, so TearDown closes the devices after it has been destroyed.
class CdAudioDevice : public testing::Test {
protected:
    void SetUp() override
    {
        audio = cd_fixtures::WriteCdImage(dir.Path(), "audio", cd_fixtures::StandardAudioTracks());
        dataFirst = cd_fixtures::WriteCdImage(dir.Path(), "data", {{40, true}, {30}});
        // Never shown; it exists so that MM_MCINOTIFY has a window to go to and NextNotify one to
        // look at.
        window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        for (MCIDEVICEID id : opened)
            mciSendCommand(id, MCI_CLOSE, 0, 0);
        DestroyWindow(window);
    }

    // Gives 0 when the device can't be opened, so a test can expect a refusal without a failure
    // being recorded here.
    MCIDEVICEID Open(LPCSTR element)
    {
        MCI_OPEN_PARMS open{};
        // With MCI_OPEN_TYPE_ID the pointer field carries the numeric device type instead of a
        // string, hence the casts.
        open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<DWORD_PTR>(MCI_DEVTYPE_CD_AUDIO));
        open.lpstrElementName = element;
        if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_OPEN_SHAREABLE,
                           reinterpret_cast<DWORD_PTR>(&open)) != 0)
            return 0;
        // Recorded before the time format is set, so TearDown closes the device even when that
        // check fails.
        opened.push_back(open.wDeviceID);
        // The tests compare positions with MCI_MAKE_TMSF values, so the device has to report in
        // that format.
        MCI_SET_PARMS set{};
        set.dwTimeFormat = MCI_FORMAT_TMSF;
        EXPECT_EQ(mciSendCommand(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)), 0u);
        return open.wDeviceID;
    }
    // Track 0 asks about the disc as a whole, since MCI_TRACK is then left out. The value alone
    // can't tell a failed query from a true 0; pass `error` where that matters.
    DWORD Status(MCIDEVICEID id, DWORD item, DWORD track = 0, MCIERROR* error = nullptr)
    {
        MCI_STATUS_PARMS status{};
        status.dwItem = item;
        status.dwTrack = track;
        const MCIERROR result = mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM | (track ? MCI_TRACK : 0),
                                               reinterpret_cast<DWORD_PTR>(&status));
        if (error)
            *error = result;
        return static_cast<DWORD>(status.dwReturn);
    }
    // Plays from `from` to `to` (TMSF) with a notification to the window.
    MCIERROR PlayRange(MCIDEVICEID id, DWORD from, DWORD to)
    {
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<DWORD_PTR>(window);
        play.dwFrom = from;
        play.dwTo = to;
        return mciSendCommand(id, MCI_PLAY, MCI_NOTIFY | MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play));
    }
    // Waits for the next MM_MCINOTIFY; 0 when none came within 10 s.
    WPARAM NextNotify()
    {
        // 2000 rounds of 5 ms make the 10 s. The filter takes out only this window's MM_MCINOTIFY,
        // and the notification codes are nonzero, so 0 is free to mean none.
        for (int i = 0; i < 2000; ++i) {
            MSG msg;
            if (PeekMessageA(&msg, window, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE))
                return msg.wParam;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }

    testing_support::TempDir dir;
    std::string audio, dataFirst;
    HWND window = nullptr;
    std::vector<MCIDEVICEID> opened;
};

TEST_F(CdAudioDevice, StatusOfTheDisc)
{
    cd_fixtures::ScopedCdDrives drives({audio, dataFirst});
    const MCIDEVICEID id = Open("D:");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MEDIA_PRESENT), 1u);
    EXPECT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS), 3u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    // 27 frames: 0 minutes, 0 seconds, 27 frames; 75 frames: one second.
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, 1), MCI_MAKE_MSF(0, 0, 27));
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, 3), MCI_MAKE_MSF(0, 1, 0));
    EXPECT_EQ(Status(id, MCI_CDA_STATUS_TYPE_TRACK, 1), MCI_CDA_TRACK_AUDIO);
    // A freshly opened, stopped disc stands at the start of track 1.
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), MCI_MAKE_TMSF(1, 0, 0, 0));
    MCIERROR error = 0;
    // The disc has three tracks, so 4 is the first number out of range.
    Status(id, MCI_STATUS_LENGTH, 4, &error);
    EXPECT_EQ(error, MCIERR_OUTOFRANGE);

    const MCIDEVICEID data = Open("E:");
    ASSERT_NE(data, 0u);
    EXPECT_EQ(Status(data, MCI_CDA_STATUS_TYPE_TRACK, 1), MCI_CDA_TRACK_OTHER);
    EXPECT_EQ(Status(data, MCI_CDA_STATUS_TYPE_TRACK, 2), MCI_CDA_TRACK_AUDIO);
    // Two images take D: and E:, which leaves F: without a drive.
    EXPECT_EQ(Open("F:"), 0u);
}

TEST_F(CdAudioDevice, PlayToTheEndOfATrackNotifies)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    const MCIDEVICEID id = Open("D:");
    // Track 1 is 27 frames long, so this range ends exactly where track 2 begins. The position is
    // then read as track 2, frame 0, not as track 1, frame 27.
    ASSERT_EQ(PlayRange(id, MCI_MAKE_TMSF(1, 0, 0, 0), MCI_MAKE_TMSF(1, 0, 0, 27)), 0u);
    EXPECT_EQ(NextNotify(), MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), MCI_MAKE_TMSF(2, 0, 0, 0));
}

TEST_F(CdAudioDevice, PauseStopAndSupersede)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    const MCIDEVICEID id = Open("D:");
    // All 75 frames of track 3, one second: long enough for the next calls to find it still
    // playing.
    ASSERT_EQ(PlayRange(id, MCI_MAKE_TMSF(3, 0, 0, 0), MCI_MAKE_TMSF(3, 0, 1, 0)), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    EXPECT_EQ(MCI_TMSF_TRACK(Status(id, MCI_STATUS_POSITION)), 3);
    // A second play takes the place of the first, whose notification then comes as superseded. The
    // second one's is still owed, and the pause below turns it into an aborted one.
    ASSERT_EQ(PlayRange(id, MCI_MAKE_TMSF(3, 0, 0, 0), MCI_MAKE_TMSF(3, 0, 1, 0)), 0u);
    EXPECT_EQ(NextNotify(), MCI_NOTIFY_SUPERSEDED);
    MCI_GENERIC_PARMS generic{};
    ASSERT_EQ(mciSendCommand(id, MCI_PAUSE, 0, reinterpret_cast<DWORD_PTR>(&generic)), 0u);
    EXPECT_EQ(NextNotify(), MCI_NOTIFY_ABORTED);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PAUSE);
    // Resumed to the end of the range.
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(window);
    play.dwTo = MCI_MAKE_TMSF(3, 0, 1, 0);
    // Without MCI_FROM the play goes on from the paused position. A notification has to be asked
    // for again, as the pause used up the last one.
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY | MCI_TO, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    EXPECT_EQ(NextNotify(), MCI_NOTIFY_SUCCESSFUL);
    MCI_SEEK_PARMS seek{};
    seek.dwTo = MCI_MAKE_TMSF(2, 0, 0, 10);
    // MCI_WAIT holds the call until the seek is done, so the position can be checked right after
    // it.
    ASSERT_EQ(mciSendCommand(id, MCI_SEEK, MCI_TO | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&seek)), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), MCI_MAKE_TMSF(2, 0, 0, 10));
    EXPECT_EQ(mciSendCommand(id, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&generic)), 0u);
}

TEST_F(CdAudioDevice, ARemovedImageEndsThePlayWithAFailure)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    const MCIDEVICEID id = Open("D:");
    // Removed after the open, so the play is still accepted with 0 and the failure shows only in
    // the notification.
    std::filesystem::remove(dir.File("audio.bin"));
    ASSERT_EQ(PlayRange(id, MCI_MAKE_TMSF(1, 0, 0, 0), MCI_MAKE_TMSF(1, 0, 0, 27)), 0u);
    EXPECT_EQ(NextNotify(), MCI_NOTIFY_FAILURE);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
}

} // namespace
