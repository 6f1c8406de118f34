// The trim dialog over the MCI wave device: where Play starts after Stop
// and after Pause, the in and out marks keeping their order, the forward
// step stopping at the end, the end of a play returning it to the stopped
// state, the mono and stereo pictures, and OK and Cancel; and the device's
// recording of wave input into a file the user names.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Platform/Mm/Mm.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/ToneWav.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Panels/AudioTrimDlg.h"
#include "Win32/Sb/Panels/MciWaveDevice.h"
#include "Win32/Sb/Panels/tests/AudioPanelDriving.h"
#include "Win32/Sb/Panels/tests/AudioTestSupport.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Toolkit/TrimmerPanel.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

using outside_testing::Tone;
using outside_testing::WavLayout;
using outside_testing::WriteWav;

using audio_test::PumpUntil;

class AudioTrimDlgTest : public PanelTest {
protected:
    void SetUp() override
    {
        // The device plays on the null output and records from the null or
        // a simulated input: no sound card is asked.
        setenv("SDL_AUDIODRIVER", "kestrelon-none", 1);
        PanelTest::SetUp();
    }
    void TearDown() override
    {
        mm::SetWaveInSource(nullptr);
        PanelTest::TearDown();
    }
    // A clip of a 2-second tone, mono or stereo.
    std::unique_ptr<AudioClip> Clip(const std::string& name, int channels = 1)
    {
        const std::string path = files.File(name);
        WavLayout layout;
        layout.channels = static_cast<uint16_t>(channels);
        EXPECT_TRUE(WriteWav(path, layout, Tone(440, 11025, 22050, 8000)));
        return std::make_unique<AudioClip>(CString(path.c_str()));
    }
    // The trim dialog made modeless, as DoModal makes it.
    std::unique_ptr<CAudioTrimDlg> Open(const AudioClip& clip, INT room = 1500)
    {
        auto dialog = std::make_unique<CAudioTrimDlg>(view, &clip);
        dialog->m_nRoom = room;
        {
            CResourceSwitch language(kResourceLanguage);
            EXPECT_TRUE(dialog->Create(CAudioTrimDlg::kTemplate, view));
        }
        dialog->ShowWindow(SW_SHOW);
        Pump();
        return dialog;
    }
    static INT Position(CAudioTrimDlg& dialog) { return dialog.GetDevice()->GetPosition(); }
    static void Shuttle(CAudioTrimDlg& dialog, INT ms) { dialog.SendMessage(PanelMessage::kPlayer, PanelMessage::kShuttleReleased, ms); }
    static void Mark(CAudioTrimDlg& dialog, WPARAM code) { dialog.SendMessage(PanelMessage::kPoint, code, 0); }
    static void Button(CAudioTrimDlg& dialog, int id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
};

TEST_F(AudioTrimDlgTest, PlayStartsAtTheInPointAfterStopAndGoesOnAfterPause)
{
    std::unique_ptr<AudioClip> clip = Clip("tone.wav");
    std::unique_ptr<CAudioTrimDlg> dialog = Open(*clip);
    ASSERT_NE(dialog->GetDevice(), nullptr);
    EXPECT_EQ(dialog->GetDevice()->GetLength(), 2000);
    EXPECT_EQ(Position(*dialog), 0) << "at the in point, 0";
    EXPECT_TRUE(dialog->IsStopped());

    // Stop, then Play: from the in point of 0, wherever the position was.
    Shuttle(*dialog, 1200);
    EXPECT_EQ(Position(*dialog), 1200);
    Button(*dialog, 53427);
    EXPECT_FALSE(dialog->IsStopped());
    Button(*dialog, 53429);
    EXPECT_TRUE(dialog->IsStopped());
    Button(*dialog, 53427);
    EXPECT_LT(Position(*dialog), 150) << "Play after Stop starts at the in point";

    // Pause, then Play: on from where it paused.
    ASSERT_TRUE(PumpUntil([&] { return Position(*dialog) >= 200; }));
    Button(*dialog, 53428);
    EXPECT_TRUE(dialog->IsStopped());
    const INT paused = Position(*dialog);
    Button(*dialog, 53427);
    EXPECT_GE(Position(*dialog), paused);
    Button(*dialog, 53428);

    // Past the out point, Play starts at the in point again; the end of the
    // play (MM_MCINOTIFY) stops the dialog there.
    Shuttle(*dialog, 300);
    Mark(*dialog, 1);
    EXPECT_EQ(dialog->GetDevice()->GetOutPoint(), 300);
    Shuttle(*dialog, 900);
    Button(*dialog, 53427);
    EXPECT_LT(Position(*dialog), 150);
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsStopped() != 0; })) << "the end of the play is told";
    EXPECT_EQ(Position(*dialog), 300);
    dialog->DestroyWindow();
}

TEST_F(AudioTrimDlgTest, MarksKeepTheirOrderAndSeeksStopAtTheBounds)
{
    std::unique_ptr<AudioClip> clip = Clip("tone.wav");
    clip->SetInPoint(200);
    clip->SetOutPoint(600);
    std::unique_ptr<CAudioTrimDlg> dialog = Open(*clip, 0);
    CMciWaveDevice& device = *dialog->GetDevice();
    EXPECT_EQ(Position(*dialog), 200);
    // The in point after the out point moves the out point, and the reverse.
    Shuttle(*dialog, 1000);
    Mark(*dialog, 0);
    EXPECT_EQ(device.GetInPoint(), 1000);
    EXPECT_EQ(device.GetOutPoint(), 1000);
    Shuttle(*dialog, 400);
    Mark(*dialog, 1);
    EXPECT_EQ(device.GetInPoint(), 400);
    EXPECT_EQ(device.GetOutPoint(), 400);
    // Forward by 66 ms stops at the end.
    Shuttle(*dialog, 1980);
    Button(*dialog, 53426);
    EXPECT_EQ(Position(*dialog), 2000);
    Button(*dialog, 53426);
    EXPECT_EQ(Position(*dialog), 2000);
    // The in point at 0 and the out point at the length are reached.
    Mark(*dialog, 4);
    EXPECT_EQ(device.GetInPoint(), 0);
    EXPECT_EQ(device.GetOutPoint(), 2000);
    Button(*dialog, 53430);
    EXPECT_EQ(Position(*dialog), 0);
    Button(*dialog, 53431);
    EXPECT_EQ(Position(*dialog), 2000);
    Button(*dialog, 53425);
    EXPECT_EQ(Position(*dialog), 1934);
    // OK hands the device's points to the clip copy.
    Shuttle(*dialog, 500);
    Mark(*dialog, 0);
    Button(*dialog, IDOK);
    ASSERT_NE(dialog->GetClipCopy(), nullptr);
    EXPECT_EQ(dialog->GetClipCopy()->GetInPoint(), 500);
    EXPECT_EQ(dialog->GetClipCopy()->GetOutPoint(), 2000);
    EXPECT_EQ(clip->GetInPoint(), 200) << "the caller's clip is the caller's to change";
    dialog->DestroyWindow();
}

TEST_F(AudioTrimDlgTest, AMonoClipShowsTheMonoPictureAndAStereoOneTheStereoPicture)
{
    for (int channels : {1, 2}) {
        std::unique_ptr<AudioClip> clip = Clip("tone" + std::to_string(channels) + ".wav", channels);
        std::unique_ptr<CAudioTrimDlg> dialog = Open(*clip);
        EXPECT_EQ(dialog->IsMono(), channels == 1 ? 1 : 0);
        CWnd* picture = dialog->GetDlgItem(CAudioTrimDlg::kPicture);
        ASSERT_NE(picture, nullptr);
        CRect place;
        picture->GetClientRect(&place);
        EXPECT_EQ(place.Width(), CAudioTrimDlg::kPictureWidth);
        EXPECT_EQ(place.Height(), CAudioTrimDlg::kPictureHeight);
        dialog->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        // The control shows the bitmap's pixels.
        HBITMAP bitmap = LoadBitmapA(GetBitmapResourceModule(), MAKEINTRESOURCEA(channels == 1 ? 683 : 682));
        ASSERT_NE(bitmap, nullptr);
        HDC screen = ::GetDC(picture->GetSafeHwnd());
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, bitmap);
        int differing = 0;
        for (int y = 0; y < 60; y += 3)
            for (int x = 0; x < 80; x += 3)
                differing += GetPixel(screen, x, y) != GetPixel(memory, x, y);
        SelectObject(memory, old);
        DeleteDC(memory);
        ::ReleaseDC(picture->GetSafeHwnd(), screen);
        DeleteObject(bitmap);
        EXPECT_EQ(differing, 0) << channels << " channels";

        dialog->DestroyWindow();
    }
}

// The 440 Hz tone in a WAV file: its length (seconds) and frequency, from
// its sign changes.
struct Heard {
    double seconds = 0;
    double hertz = 0;
};
Heard Listen(const std::string& path)
{
    media_fixtures::ReadBackFile file;
    Heard heard;
    if (!media_fixtures::ReadBackMediaFile(path, file) || file.audioRate <= 0 || file.audio16.empty())
        return heard;
    heard.seconds = static_cast<double>(file.audio16.size()) / file.audioChannels / file.audioRate;
    int crossings = 0;
    for (size_t i = file.audioChannels; i < file.audio16.size(); i += file.audioChannels)
        crossings += (file.audio16[i] < 0) != (file.audio16[i - file.audioChannels] < 0);
    heard.hertz = crossings / 2.0 / heard.seconds;
    return heard;
}

TEST_F(AudioTrimDlgTest, ARecordedSecondOfTheInputIsSavedWhereTheUserSays)
{
    mm::SetWaveInSource([](int16_t* samples, DWORD frames, unsigned long long first, DWORD rate) {
        for (DWORD i = 0; i < frames; ++i)
            samples[i] = static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * 440.0 * (first + i) / rate)));
    });
    CMciWaveDevice device(view);
    ASSERT_GT(device.OpenForRecording(), 0);
    EXPECT_EQ(device.IsRecordingOpen(), 1);
    const DWORD start = GetTickCount();
    ASSERT_EQ(device.Record(), 0);
    ::Sleep(1000);
    device.Stop();
    const double recorded = (GetTickCount() - start) / 1000.0;
    const std::string take = files.File("take.wav");
    CString saved;
    INT result = -1;
    // The save dialog answered as the user does: the name typed, Enter.
    RunWithSteps(TypeIntoFileDialog(take), [&] { result = device.Save(&saved); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(saved), take);
    EXPECT_EQ(device.IsRecordingOpen(), 0);
    EXPECT_EQ(device.GetDeviceId(), 0u) << "saving closes the device";
    const Heard heard = Listen(take);
    EXPECT_NEAR(heard.hertz, 440.0, 5.0);
    EXPECT_GE(heard.seconds, 0.95);
    EXPECT_LE(heard.seconds, recorded + 0.05);
}

TEST_F(AudioTrimDlgTest, ACancelledOrUnwritableSaveWritesNothing)
{
    // No input installed: the null input records silence, never a hang.
    // A folder no one can write to, whatever the user's rights.
    const std::string unwritable = "/proc/self/take.wav";
    CMciWaveDevice device(view);
    ASSERT_GT(device.OpenForRecording(), 0);
    ASSERT_EQ(device.Record(), 0);
    device.Stop();
    INT result = -1;
    RunWithSteps({WaitStep([] { return ActiveDialog() != nullptr; }), [] { PressKey(VK_ESCAPE); }},
                 [&] { result = device.Save(nullptr); });
    EXPECT_EQ(result, 1) << "no path chosen";
    EXPECT_NE(device.GetDeviceId(), 0u) << "the recording waits for another try";

    // A folder that cannot be written: the MCI error, and no file left.
    ASSERT_GT(device.OpenForRecording(), 0);
    ASSERT_EQ(device.Record(), 0);
    ::Sleep(50);
    device.Stop();
    CString saved;
    RunWithSteps(TypeIntoFileDialog(unwritable), [&] { result = device.Save(&saved); });
    EXPECT_NE(result, 0);
    EXPECT_TRUE(saved.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(unwritable));
    EXPECT_FALSE(std::filesystem::exists(unwritable + ".part"));
    EXPECT_EQ(device.GetDeviceId(), 0u);
}

} // namespace
} // namespace panel_test
