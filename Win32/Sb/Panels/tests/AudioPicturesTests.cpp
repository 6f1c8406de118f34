// The audio mode as the user sees it: the docked panel with the four kinds
// of track (the scene's own sound, its overlay's, a clip carried from the
// scene before, a track with every icon) and the level meter lit, and the
// trim dialog, kept as golden pictures on the headless desktop; and the
// same mode on a virtual X server of the test's own through the sdl back
// end, two tracks added, one played with the meter lit and the trim dialog
// open, the pictures kept under the build's tests folder.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Outside/Testing/ToneWav.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Panels/AudioLevelMeter.h"
#include "Win32/Sb/Panels/AudioPanel.h"
#include "Win32/Sb/Panels/AudioTrackListBox.h"
#include "Win32/Sb/Panels/AudioTrackTable.h"
#include "Win32/Sb/Panels/AudioTrimDlg.h"
#include "Win32/Sb/Panels/tests/AudioPanelDriving.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "tests/support/TempDir.h"

namespace panel_test {
namespace {

using outside_testing::Tone;
using outside_testing::WavLayout;
using outside_testing::WriteWav;

std::string Output(const std::string& name) { return testing_support::OutputFolder() + "/" + name + ".png"; }

struct Picture {
    std::vector<DWORD> pixels;
    LONG width = 0;
    LONG height = 0;
    // The pixel at (x, y) as a COLORREF.
    COLORREF At(LONG x, LONG y) const
    {
        const DWORD p = pixels[static_cast<size_t>(y * width + x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

Picture Read(const std::string& file)
{
    Picture picture;
    display::ReadPng(file, &picture.pixels, &picture.width, &picture.height);
    return picture;
}

// Where control `id` of `panel` lies in the panel's window.
RECT ControlPlace(CWnd* panel, int id)
{
    RECT outer{};
    RECT inner{};
    ::GetWindowRect(panel->GetSafeHwnd(), &outer);
    ::GetWindowRect(::GetDlgItem(panel->GetSafeHwnd(), id), &inner);
    return RECT{inner.left - outer.left, inner.top - outer.top, inner.right - outer.left, inner.bottom - outer.top};
}

class AudioPicturesTest : public PanelTest {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "kestrelon-none", 1);
        PanelTest::SetUp();
    }
    std::string ToneFile(const std::string& name, int channels, double seconds, double hertz = 440)
    {
        const std::string path = files.File(name);
        WavLayout layout;
        layout.channels = static_cast<uint16_t>(channels);
        EXPECT_TRUE(WriteWav(path, layout, Tone(hertz, 11025, static_cast<size_t>(seconds * 11025), 8000)));
        return path;
    }
    // Two level samples: the second draws the meter.
    static void LightMeter(CAudioPanel* panel)
    {
        int16_t frame[2] = {26208, 13104};
        panel->SendMessage(0x41C, 0, reinterpret_cast<LPARAM>(frame));
        panel->SendMessage(0x41C, 0, reinterpret_cast<LPARAM>(frame));
    }
};

TEST_F(AudioPicturesTest, ThePanelWithEveryKindOfTrackAndTheTrimDialogLookAsTheirPictures)
{
    for (const char* module : {"Grabwell", "Tessaly"})
        ASSERT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
    // The scene before: a colour scene with a 6-second track still sounding.
    Scene* before = ColourScene(RGB(30, 60, 90), 2);
    AudioClipList track;
    ASSERT_NE(track.AddFile(CString(ToneFile("carried.wav", 1, 6, 330).c_str()), nullptr, nullptr), nullptr);
    before->GetAudio()->SetTrack(0, &track);
    // The scene: a DV clip with its sound and a DV overlay with its own.
    const std::string own = files.File("own.avi");
    const std::string overlay = files.File("overlay.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(own, 2, 50, true));
    ASSERT_TRUE(playback_test::WriteDvAvi(overlay, 2, 50, true));
    auto* scene = new Scene(own.c_str());
    scene->SetMotionEffect(MotionEffect());
    ASSERT_TRUE(scene->SetOverlayMedia(overlay.c_str()));
    Build({before, scene});
    auto* panel = dynamic_cast<CAudioPanel*>(EnterMode(2, CAudioPanel::kMode));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("song.wav", 2, 2).c_str()));
    ASSERT_EQ(panel->GetRowCount(), 4);
    SelectRow(panel, 3);
    for (int id : {CAudioPanel::kFadeIn, CAudioPanel::kFadeOut, CAudioPanel::kLoop})
        ClickBox(panel, id, true);
    panel->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    LightMeter(panel);
    const std::string shot = Output("audio-panel");
    ASSERT_TRUE(display::SaveWindowPng(panel->GetSafeHwnd(), shot));
    EXPECT_TRUE(display_test::IsDrawnSnapshotOf(panel->GetSafeHwnd(), shot));

    // What the picture must show: rows 0 and 1 in the sound rows' colour,
    // row 2 in the carried colour, row 3 selected; the meter's left row
    // lit to its end, the right one half way.
    const Picture picture = Read(shot);
    const RECT list = ControlPlace(panel, CAudioPanel::kList);
    const COLORREF rows[] = {AudioTrackListBox::kOwnSound, AudioTrackListBox::kOwnSound, AudioTrackListBox::kCarried,
                             AudioTrackListBox::kSelected};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(picture.At(list.left + 3, list.top + 2 + row * AudioTrackListBox::kRowHeight + 12), rows[row]) << row;
    const RECT meter = ControlPlace(panel, CAudioPanel::kMeter);
    EXPECT_EQ(picture.At(meter.left + 3, meter.top + 5), AudioLevelMeter::kCyan);
    EXPECT_EQ(picture.At(meter.left + 3 + 3 * 31, meter.top + 5), AudioLevelMeter::kRed);
    EXPECT_EQ(picture.At(meter.left + 3 + 3 * 15, meter.top + 21), AudioLevelMeter::kCyan);
    EXPECT_EQ(picture.At(meter.left + 3 + 3 * 16, meter.top + 21), AudioLevelMeter::kUnlit);
    EXPECT_TRUE(display_test::MatchesGoldenPng(shot, KESTRELON_PANELS_GOLDEN, "audio-panel"));

    // The trim dialog of the stereo track, at its in point.
    CAudioTrimDlg dialog(panel, panel->GetTable().GetRecord(3).GetClip());
    dialog.m_nRoom = 1000;
    {
        CResourceSwitch language(kResourceLanguage);
        ASSERT_TRUE(dialog.Create(CAudioTrimDlg::kTemplate, panel));
    }
    dialog.ShowWindow(SW_SHOW);
    dialog.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    const std::string trim = Output("audio-trim-dialog");
    ASSERT_TRUE(display::SaveWindowPng(dialog.GetSafeHwnd(), trim));
    EXPECT_TRUE(display_test::IsDrawnSnapshotOf(dialog.GetSafeHwnd(), trim));
    EXPECT_TRUE(display_test::MatchesGoldenPng(trim, KESTRELON_PANELS_GOLDEN, "audio-trim-dialog"));
    dialog.DestroyWindow();
}

class AudioModeUnderX : public AudioPicturesTest {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "kestrelon-none", 1);
        if (!m_x.Open())
            return;
        PanelTest::SetUp();
    }
    void TearDown() override
    {
        if (!m_x)
            return;
        PanelTest::TearDown();
        m_x.Close();
    }

    display_test::XDesktop m_x;
};

TEST_F(AudioModeUnderX, ThePanelPlaysWithTheMeterLitAndTheTrimDialogShows)
{
    Build({ColourScene(RGB(40, 80, 120), 3), ColourScene(RGB(120, 80, 40), 2)});
    auto* panel = dynamic_cast<CAudioPanel*>(EnterMode(0, CAudioPanel::kMode));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("music.wav", 2, 3, 440).c_str()));
    ASSERT_TRUE(panel->AddAudioFile(ToneFile("voice.wav", 1, 3, 660).c_str()));
    ASSERT_EQ(panel->GetRowCount(), 2);
    SelectRow(panel, 1);
    ASSERT_NE(panel->GetPlayer(), nullptr);
    // A second of playing: the player's level samples light the meter. The
    // picture is taken as the meter has just been drawn.
    panel->Play();
    const DWORD start = GetTickCount();
    INT draws = panel->GetMeterDraws();
    bool drawnLate = false;
    while (!drawnLate && GetTickCount() - start < 10000) {
        Pump();
        drawnLate = GetTickCount() - start >= 1000 && panel->GetMeterDraws() > draws;
        draws = panel->GetMeterDraws();
        if (!drawnLate)
            ::Sleep(5);
    }
    ASSERT_TRUE(drawnLate) << "the meter is drawn while playing";
    const std::string shot = Output("audio-panel-x");
    ASSERT_TRUE(display::SaveWindowPng(panel->GetSafeHwnd(), shot));
    panel->Stop();
    EXPECT_TRUE(display_test::IsDrawnSnapshotOf(panel->GetSafeHwnd(), shot));
    const Picture picture = Read(shot);
    const RECT meter = ControlPlace(panel, CAudioPanel::kMeter);
    EXPECT_EQ(picture.At(meter.left + 3, meter.top + 5), AudioLevelMeter::kCyan) << "the meter is lit";
    const RECT list = ControlPlace(panel, CAudioPanel::kList);
    EXPECT_EQ(picture.At(list.left + 3, list.top + 2 + AudioTrackListBox::kRowHeight + 12), AudioTrackListBox::kSelected);
    EXPECT_EQ(picture.At(list.left + 3, list.top + 2 + 12), AudioTrackListBox::kBackground);

    // The trim dialog of the selected track, kept as the user sees it.
    bool kept = false;
    RunWithSteps({[&] {
                      HWND dialog = ActiveDialog();
                      const std::string trim = Output("audio-trim-dialog-x");
                      ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                      kept = display::SaveWindowPng(dialog, trim);
                      EXPECT_TRUE(display_test::IsDrawnSnapshotOf(dialog, trim));
                      char caption[200] = {};
                      ::GetWindowTextA(dialog, caption, sizeof caption);
                      EXPECT_NE(std::string(caption).find("voice.wav"), std::string::npos) << caption;
                  },
                  [] { ::SendMessageA(ActiveDialog(), WM_COMMAND, IDCANCEL, 0); }},
                 [&] { panel->SendMessage(WM_COMMAND, MAKEWPARAM(CAudioPanel::kTrim, BN_CLICKED), 0); });
    EXPECT_TRUE(kept);
}

} // namespace
} // namespace panel_test
