// The cutting room on the real view: the length of stills and colour
// scenes, what it offers for each kind of scene, split and its hand-over to
// the view, the sound switch, a colour scene's colour, the thumbnail time,
// Enter by focus, and the sound extracted into a WAV file (and what a
// failed extraction leaves).

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <filesystem>
#include <fstream>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Display/Display.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Vfw/Vfw.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Panels/ClipSoundExtract.h"
#include "Win32/Sb/Panels/CuttingRoomPanel.h"
#include "Win32/Sb/Panels/ExtractStillDlg.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Preview/PlayControl.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Toolkit/FloatSpin.h"
#include "Win32/Toolkit/SpectrumDialog.h"
#include "tests/support/TempDir.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

namespace fs = std::filesystem;

// At 25 frames a second a frame lasts 40 ms, so the 50 frames of a test clip make 2 seconds.
constexpr int kRate = 25;
// Extracted sound is expected at this rate. With two interleaved channels a second holds 96000
// values.
constexpr int kSampleRate = 48000;

// Each test builds a storyboard, opens the room on one of its slots and drives it with messages,
// keys or clicks. Results are read from the room's controls, from the room's own scene (GetScene)
// and from the scene in the strip (Stored). The last two are different objects: a typed length
// stays in the room's scene until Apply, whereas a split, a thumbnail time or a chosen colour
// reaches the strip without it.
class CuttingRoomTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The grab reader reads the clips' lengths, rates and sound; the
        // registrations live in the test's own registry.
        for (const char* module : {"Grabwell", "Tessaly"})
            ASSERT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
    }
    void TearDown() override
    {
        // Some tests install their own extractor, and it is not tied to one panel. Clearing it
        // here keeps it out of the next test.
        SetSoundExtractor(nullptr);
        PanelTest::TearDown();
    }
    // A 2-second PAL DV AVI of 50 frames with its sound, or an MJPEG AVI
    // of the same length without sound.
    std::string Clip(const std::string& name, bool sound = true)
    {
        const std::string path = files.File(name);
        if (sound) {
            EXPECT_TRUE(playback_test::WriteDvAvi(path, 2, 50, true));
            return path;
        }
        // No audio codec is named, which is what makes this clip silent.
        playback_test::Clip clip;
        clip.video = "mjpeg";
        clip.pixels = "yuvj420p";
        // The first letter goes into the lowest byte, so the value is 0x47504A4D and its bytes
        // read MJPG in the file.
        clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
        clip.rateNum = kRate;
        clip.frames = 50;
        EXPECT_TRUE(playback_test::WriteClip(path, clip));
        return path;
    }
    CCuttingRoomPanel* Open(Scene* scene)
    {
        Build({scene});
        auto* panel = dynamic_cast<CCuttingRoomPanel*>(EnterMode(0, CCuttingRoomPanel::kMode));
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    // The room on a still with `clip` attached without being played: only
    // the clip's file matters.
    CCuttingRoomPanel* OpenAttached(Scene& clip)
    {
        // The room works on the caller's own Scene. The caller therefore attaches null before that
        // scene goes out of scope, as the tests using this do at their end.
        CCuttingRoomPanel* panel = Open(StillScene("shown", 2));
        if (panel)
            panel->AttachScene(&clip);
        return panel;
    }
    HWND Item(CCuttingRoomPanel* panel, int id) { return ::GetDlgItem(panel->GetSafeHwnd(), id); }
    bool Enabled(CCuttingRoomPanel* panel, int id) { return ::IsWindowEnabled(Item(panel, id)) != FALSE; }
    // IsWindowVisible also asks for every parent to be visible, so the panel itself has to be
    // showing for this to be true.
    bool Visible(CCuttingRoomPanel* panel, int id) { return ::IsWindowVisible(Item(panel, id)) != FALSE; }
    std::string Text(CCuttingRoomPanel* panel, int id)
    {
        char text[64] = {};
        ::GetWindowTextA(Item(panel, id), text, sizeof text);
        return text;
    }
    void Type(CCuttingRoomPanel* panel, const char* text)
    {
        ::SetWindowTextA(Item(panel, CCuttingRoomPanel::kDurationEdit), text);
        // Setting the text alone does not make the room read it. The loss of focus does, and it is
        // announced here by message, without the focus really moving.
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(CCuttingRoomPanel::kDurationEdit, EN_KILLFOCUS),
                           reinterpret_cast<LPARAM>(Item(panel, CCuttingRoomPanel::kDurationEdit)));
    }
    void Click(CCuttingRoomPanel* panel, int id)
    {
        // This is only the button's notification. It does not change the check of a radio button,
        // so tests that use the radios set their checks first.
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(panel, id)));
        Pump();
    }
    // The preview moved to `milliseconds` as the transport's shuttle moves it.
    void Seek(int milliseconds)
    {
        // The message goes to the preview area and not to the room, so the room learns of the new
        // position through the preview, as it does in use.
        view->GetPreviewArea()->SendMessage(PanelMessage::kPlayer, PanelMessage::kShuttleReleased, milliseconds);
        Pump();
    }
    // Scenes sit on the even slots, the second one at 2. A slot without a scene gives null.
    Scene* Stored(int slot) { return dynamic_cast<Scene*>(document->GetItem(slot)); }
};

TEST_F(CuttingRoomTest, AStillsLengthIsReadClampedAndStoredAtLeastATwentiethOfASecond)
{
    CCuttingRoomPanel* panel = Open(StillScene("still", 4));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetSpin(), nullptr);
    panel->GetScene()->SetDuration(CMediaTime::FromMilliseconds(4000));
    // Attaching the scene again makes the room show the length that was just set.
    panel->AttachScene(panel->GetScene());
    EXPECT_EQ(Text(panel, CCuttingRoomPanel::kDurationEdit), "4.00");
    EXPECT_TRUE(Visible(panel, CCuttingRoomPanel::kDurationSpin));
    struct Case {
        const char* typed;
        const char* shown;
        double stored;
    };
    // What is shown and what is stored may differ. "0.00" stays in the box while the scene gets
    // 0.05, the shortest length, and "abc" counts as 0 and ends the same way. At the top both are
    // held to 900: "1e9" is read with its exponent, or it would show 1.00. The final "3" shows
    // that an ordinary value still works after the limits.
    for (const Case& c : {Case{"2.5", "2.50", 2.5}, Case{"0.00", "0.00", 0.05}, Case{"abc", "0.00", 0.05},
                          Case{"900.01", "900.00", 900.0}, Case{"1e9", "900.00", 900.0}, Case{"3", "3.00", 3.0}}) {
        Type(panel, c.typed);
        EXPECT_EQ(Text(panel, CCuttingRoomPanel::kDurationEdit), c.shown) << c.typed;
        EXPECT_NEAR(panel->GetScene()->GetDuration().GetSeconds(), c.stored, 1e-6) << c.typed;
    }
    // A comma where the user's decimal point is one.
    panel->GetSpin()->SetDecimalSeparator(',');
    // With the comma as separator the digits after it count, so the result is 1.25 and not 1.
    Type(panel, "1,25");
    EXPECT_NEAR(panel->GetScene()->GetDuration().GetSeconds(), 1.25, 1e-6);

    // A spin step changes the scene at once; Apply takes it to the storyboard.
    panel->GetSpin()->SetDecimalSeparator('.');
    Type(panel, "2");
    NMUPDOWN step{};
    step.hdr.hwndFrom = Item(panel, CCuttingRoomPanel::kDurationSpin);
    step.hdr.idFrom = CCuttingRoomPanel::kDurationSpin;
    step.hdr.code = UDN_DELTAPOS;
    // One step is worth 0.05 seconds, so the typed 2 becomes 2.05.
    step.iDelta = 1;
    panel->SendMessage(WM_NOTIFY, CCuttingRoomPanel::kDurationSpin, reinterpret_cast<LPARAM>(&step));
    EXPECT_NEAR(panel->GetScene()->GetDuration().GetSeconds(), 2.05, 1e-6);
    panel->SendMessage(WM_COMMAND, ToolCommand::kApply, 0);
    Pump();
    ASSERT_NE(Stored(0), nullptr);
    EXPECT_NEAR(Stored(0)->GetDuration().GetSeconds(), 2.05, 1e-6) << "the storyboard took the length";
}

TEST_F(CuttingRoomTest, WhatTheRoomOffersForEachKindOfScene)
{
    const std::string withSound = Clip("tone.avi");
    const std::string silent = Clip("silent.avi", false);
    const std::string dv = files.File("dv.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(dv, 2, 30));
    // An AVI of other video is savable.
    struct Case {
        const char* name;
        std::function<Scene*()> make;
        bool spin, swatch, radios, saveClip, sound;
    };
    // The table is in slot order and serves twice, to make the scenes and to check them. Saving is
    // expected for the MJPEG clip alone and extraction for the two DV clips, which have sound.
    // Only the colour scene has its sound switch disabled.
    const Case cases[] = {
        {"still", [&] { return StillScene("s", 3); }, true, false, true, false, false},
        {"colour", [&] { return ColourScene(RGB(200, 10, 10), 3); }, true, true, false, false, false},
        {"clip with sound", [&] { return new Scene(withSound.c_str()); }, false, false, true, false, true},
        {"clip without sound", [&] { return new Scene(silent.c_str()); }, false, false, true, true, false},
        {"DV clip", [&] { return new Scene(dv.c_str()); }, false, false, true, false, true},
    };
    std::vector<Scene*> scenes;
    for (const Case& c : cases)
        scenes.push_back(c.make());
    // All the scenes are made before the storyboard is built, so one strip holds every kind and
    // the room is entered anew for each.
    Build(scenes);
    int slot = 0;
    for (const Case& c : cases) {
        auto* panel = dynamic_cast<CCuttingRoomPanel*>(EnterMode(slot, CCuttingRoomPanel::kMode));
        // Scenes are two slots apart, which puts the fifth at slot 8.
        slot += 2;
        ASSERT_NE(panel, nullptr) << c.name;
        EXPECT_EQ(Visible(panel, CCuttingRoomPanel::kDurationSpin), c.spin) << c.name;
        EXPECT_EQ(Enabled(panel, CCuttingRoomPanel::kDurationEdit), c.spin) << c.name;
        EXPECT_EQ(Visible(panel, KLToolDialog::kSwatch), c.swatch) << c.name;
        EXPECT_EQ(Enabled(panel, CCuttingRoomPanel::kSoundOn), c.radios) << c.name;
        EXPECT_EQ(Enabled(panel, CCuttingRoomPanel::kSaveClip), c.saveClip) << c.name;
        EXPECT_EQ(Enabled(panel, CCuttingRoomPanel::kExtractSound), c.sound) << c.name;
        // No position has been sought yet, so even the clips do not offer a split.
        EXPECT_FALSE(Enabled(panel, CCuttingRoomPanel::kSplit)) << c.name;
        if (!c.spin) {
            // A clip's length is shown though it cannot be edited. The DV clip has 30 frames and
            // lasts about one second, the others two. Only three characters are compared, which
            // leaves the last decimal free.
            EXPECT_EQ(Text(panel, CCuttingRoomPanel::kDurationEdit).substr(0, 3), c.name[0] == 'D' ? "1.0" : "2.0")
                << c.name;
        }
    }
}

TEST_F(CuttingRoomTest, SplitIsOfferedStrictlyInsideAClipWithoutEffectsAndMakesTwoScenes)
{
    const std::string clip = files.File("split.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(clip, 2, 50, true));
    CCuttingRoomPanel* panel = Open(new Scene(clip.c_str()));
    ASSERT_NE(panel, nullptr);
    const Scene* scene = panel->GetScene();
    ASSERT_EQ(scene->GetInFrame(), 0);
    // The out frame is the one after the last: frames 0 to 49 are shown.
    ASSERT_EQ(scene->GetOutFrame(), 50);
    struct Case {
        int milliseconds;
        bool offered;
    };
    // At 40 ms a frame these are frames 0, 1, 25, 48 and 49. Frame 0 would leave nothing for the
    // first part, and the last frame, 49, is refused too, so 48 is the last place that offers a
    // split.
    for (const Case& c : {Case{0, false}, Case{40, true}, Case{1000, true}, Case{1920, true},
                          Case{1960, false}}) {
        Seek(c.milliseconds);
        EXPECT_EQ(Enabled(panel, CCuttingRoomPanel::kSplit), c.offered)
            << c.milliseconds << " ms, frame " << view->GetPreviewArea()->GetCurrentFrame();
    }
    // A clip with an effect is never split.
    Seek(1000);
    // An effect with its default values is enough to rule the split out.
    ColorEffect effect;
    panel->GetScene()->SetColorEffect(effect);
    // The same seek is repeated after each change to the effect so that the room judges the button
    // again.
    Seek(1000);
    EXPECT_FALSE(Enabled(panel, CCuttingRoomPanel::kSplit));
    panel->GetScene()->RemoveColorEffect();
    Seek(1000);
    ASSERT_TRUE(Enabled(panel, CCuttingRoomPanel::kSplit));

    // Read before the click, because the split changes the scene that the preview shows.
    const INT frame = view->GetPreviewArea()->GetCurrentFrame();
    Click(panel, CCuttingRoomPanel::kSplit);
    Pump();
    ASSERT_NE(Stored(0), nullptr);
    ASSERT_NE(Stored(2), nullptr) << "the view made two scenes";
    // The first part ends where the second begins. As the out frame is not part of a scene, 0 to
    // 25 and 25 to 50 keep all 50 frames with none lost or doubled.
    EXPECT_EQ(Stored(0)->GetOutFrame(), frame);
    EXPECT_EQ(Stored(2)->GetInFrame(), frame);
    EXPECT_EQ(Stored(2)->GetOutFrame(), 50);
}

TEST_F(CuttingRoomTest, TheSoundSwitchAndThumbnailReachTheSceneAndTheStrip)
{
    CCuttingRoomPanel* panel = Open(new Scene(Clip("sound.avi").c_str()));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetAudioFlag(), 1);
    ::SendMessageA(Item(panel, CCuttingRoomPanel::kSoundOn), BM_SETCHECK, BST_UNCHECKED, 0);
    ::SendMessageA(Item(panel, CCuttingRoomPanel::kSoundOff), BM_SETCHECK, BST_CHECKED, 0);
    // The two radio checks were set by hand above, since Click sends the notification and nothing
    // else.
    Click(panel, CCuttingRoomPanel::kSoundOff);
    EXPECT_EQ(panel->GetAudioFlag(), 0);
    EXPECT_EQ(panel->GetScene()->HasAudio(), 0);
    // The same radio again does nothing.
    panel->GetScene()->SetAudioEnabled(1);
    // The scene's sound was switched on behind the room's back, while the room's own flag is still
    // 0. The click asks for the state the room already has, so it must not write, and the 1 left
    // in the scene shows that it did not.
    Click(panel, CCuttingRoomPanel::kSoundOff);
    EXPECT_EQ(panel->GetScene()->HasAudio(), 1) << "a second click changed nothing";

    // The thumbnail: the picture at the player's position, at the strip's slot.
    Seek(1000);
    // The expected time is taken from the player, in milliseconds, and not from the 1000 asked
    // for, because a seek may land on a nearby frame.
    const INT position = view->GetPreviewArea()->GetActivePlayer()->GetPosition();
    Click(panel, CCuttingRoomPanel::kThumbnail);
    // Both the strip's scene and the room's scene carry the time, without Apply.
    EXPECT_NEAR(Stored(0)->GetThumbnailTime().GetSeconds(), position / 1000.0, 1e-6);
    EXPECT_NEAR(panel->GetScene()->GetThumbnailTime().GetSeconds(), position / 1000.0, 1e-6);
}

TEST_F(CuttingRoomTest, AColourChosenForAColourSceneReachesTheStripsCell)
{
    // A colour scene's colour, chosen in the spectrum dialog.
    CCuttingRoomPanel* panel = Open(ColourScene(RGB(200, 10, 10), 3));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetSwatchColour(), RGB(200, 10, 10));
    // The first step fills in the three colour fields and the second confirms them, both in the
    // dialog that the swatch command opens.
    RunWithSteps({[] {
                      HWND dialog = ActiveDialog();
                      ::SetDlgItemTextA(dialog, KLSpectrumDialog::kRedEdit, "10");
                      ::SetDlgItemTextA(dialog, KLSpectrumDialog::kGreenEdit, "200");
                      ::SetDlgItemTextA(dialog, KLSpectrumDialog::kBlueEdit, "30");
                  },
                  [] { ::SendMessageA(ActiveDialog(), WM_COMMAND, IDOK, 0); }},
                 [&] { panel->SendMessage(WM_COMMAND, KLToolDialog::kSwatch, 0); });
    Pump();
    // The colour has to arrive in three places without Apply: the swatch, the room's scene and the
    // strip's scene.
    EXPECT_EQ(panel->GetSwatchColour(), RGB(10, 200, 30));
    EXPECT_EQ(panel->GetScene()->GetMaterial()->GetColor(), RGB(10, 200, 30));
    EXPECT_EQ(Stored(0)->GetMaterial()->GetColor(), RGB(10, 200, 30)) << "the strip's cell took the colour";
}

TEST_F(CuttingRoomTest, EnterActsOnTheFocusedCommandOnly)
{
    CCuttingRoomPanel* panel = Open(StillScene("enter", 4));
    ASSERT_NE(panel, nullptr);
    // The Enter key as the user presses it, through the program's loop.
    auto enter = [&](int id) {
        ::SetFocus(Item(panel, id));
        // A control that is hidden or disabled may not take the focus, and the key would then go
        // elsewhere. A failure here leaves only the lambda, not the test.
        ASSERT_EQ(::GetFocus(), Item(panel, id));
        PressKey(VK_RETURN);
        PumpAsTheProgram();
        Pump();
    };
    // This changes the room's scene alone. The strip keeps 4 seconds until Enter falls on Apply.
    Type(panel, "1.5");
    enter(CCuttingRoomPanel::kThumbnail);
    EXPECT_NEAR(Stored(0)->GetDuration().GetSeconds(), 4.0, 1e-6) << "another focus does nothing";
    enter(ToolCommand::kApply);
    EXPECT_NEAR(Stored(0)->GetDuration().GetSeconds(), 1.5, 1e-6) << "3229 applies";
    // There must be no dialog yet, so that the one found afterwards is known to come from Enter.
    // It does not block: the call returns while the dialog is still open.
    ASSERT_EQ(panel->GetStillDialog(), nullptr);
    enter(CCuttingRoomPanel::kExtractStills);
    ASSERT_NE(panel->GetStillDialog(), nullptr) << "3007 opens the still dialog";
    EXPECT_TRUE(panel->GetStillDialog()->IsWindowVisible());
}

TEST_F(CuttingRoomTest, EnterOnSplitAndSaveClipActsOnTheClip)
{
    // An MJPEG AVI: split and savable.
    CCuttingRoomPanel* panel = Open(new Scene(Clip("enter.avi", false).c_str()));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(Enabled(panel, CCuttingRoomPanel::kSaveClip));
    // A split needs a position inside the clip, here frame 25 of 50.
    Seek(1000);
    ASSERT_TRUE(Enabled(panel, CCuttingRoomPanel::kSplit));
    // The Enter key as the user presses it, through the program's loop.
    auto enter = [&](int id) {
        ::SetFocus(Item(panel, id));
        ASSERT_EQ(::GetFocus(), Item(panel, id));
        PressKey(VK_RETURN);
        PumpAsTheProgram();
        Pump();
    };
    // 3237 opens the save dialog of the clip; it is cancelled here.
    bool asked = false;
    // The save dialog runs while Enter is being handled, so a step has to close it. The flag
    // records that the active window was a dialog and not the program's main window. Saving is
    // tried before the split, which turns the clip into two scenes.
    RunWithSteps({[&] {
                     asked = ActiveDialog() != view->GetTopLevelParent()->GetSafeHwnd();
                     ::SendMessageA(ActiveDialog(), WM_COMMAND, IDCANCEL, 0);
                 }},
                 [&] { enter(CCuttingRoomPanel::kSaveClip); });
    EXPECT_TRUE(asked) << "Enter on 3237 saves the clip";
    enter(CCuttingRoomPanel::kSplit);
    ASSERT_NE(Stored(2), nullptr) << "Enter on 3236 splits";
    EXPECT_EQ(Stored(2)->GetInFrame(), Stored(0)->GetOutFrame());
}

// The samples of one channel of a stereo 16-bit block, from `from` to `to`
// seconds at `rate`.
double Loudness(const std::vector<std::int16_t>& samples, int rate, double from, double to)
{
    double sum = 0;
    size_t count = 0;
    // Doubling after the cut to a whole number keeps the index even and so on the first channel:
    // 0.5 s at 44100 gives 22050, then index 44100. Steps of two stay on that channel.
    for (size_t i = static_cast<size_t>(from * rate) * 2; i < static_cast<size_t>(to * rate) * 2 && i < samples.size();
         i += 2, ++count)
        sum += std::abs(static_cast<double>(samples[i]));
    // A range without samples gives -1, which no average of absolute values can be.
    return count ? sum / static_cast<double>(count) : -1.0;
}

TEST_F(CuttingRoomTest, TheCuttingRoomsEditsReachTheProducedFilm)
{
    const std::string tone = files.File("tone.avi");
    // 20 frames at 10 a second make 2 seconds, at the size and frame rate that the film is
    // produced with below.
    playback_test::Clip clip;
    clip.video = "mjpeg";
    clip.pixels = "yuvj420p";
    clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
    clip.width = 64;
    clip.height = 48;
    clip.rateNum = 10;
    clip.frames = 20;
    clip.audio = "pcm_s16le";
    clip.sampleRate = 44100;
    ASSERT_TRUE(playback_test::WriteClip(tone, clip));
    // The three scenes take slots 0, 2 and 4, and the film runs 2 + 3 + 2 seconds once the still
    // has been shortened.
    Build({StillScene("still", 4), ColourScene(RGB(200, 10, 10), 3), new Scene(tone.c_str())});

    auto* still = dynamic_cast<CCuttingRoomPanel*>(EnterMode(0, CCuttingRoomPanel::kMode));
    ASSERT_NE(still, nullptr);
    Type(still, "2.00");
    // Without Apply the typed length would stay in the room and the film would use the still's 4
    // seconds.
    Click(still, ToolCommand::kApply);
    auto* colour = dynamic_cast<CCuttingRoomPanel*>(EnterMode(2, CCuttingRoomPanel::kMode));
    ASSERT_NE(colour, nullptr);
    RunWithSteps({[] {
                      HWND dialog = ActiveDialog();
                      ::SetDlgItemTextA(dialog, KLSpectrumDialog::kRedEdit, "20");
                      ::SetDlgItemTextA(dialog, KLSpectrumDialog::kGreenEdit, "40");
                      ::SetDlgItemTextA(dialog, KLSpectrumDialog::kBlueEdit, "220");
                  },
                  [] { ::SendMessageA(ActiveDialog(), WM_COMMAND, IDOK, 0); }},
                 [&] { colour->SendMessage(WM_COMMAND, KLToolDialog::kSwatch, 0); });
    Click(colour, ToolCommand::kApply);
    auto* sound = dynamic_cast<CCuttingRoomPanel*>(EnterMode(4, CCuttingRoomPanel::kMode));
    ASSERT_NE(sound, nullptr);
    ::SendMessageA(Item(sound, CCuttingRoomPanel::kSoundOn), BM_SETCHECK, BST_UNCHECKED, 0);
    ::SendMessageA(Item(sound, CCuttingRoomPanel::kSoundOff), BM_SETCHECK, BST_CHECKED, 0);
    Click(sound, CCuttingRoomPanel::kSoundOff);
    Click(sound, ToolCommand::kApply);
    // The room is left before producing, since the film is made from the storyboard and not from
    // what a panel holds.
    view->Modes().SetMode(EditingMode::None);
    Pump();
    ASSERT_EQ(Stored(4)->HasAudio(), 0) << "the storyboard's clip has its sound off";

    CProductionSettings settings;
    // A reference, so the values set below land in the settings that the producer is given.
    ProductionParams& params = settings.GetParams();
    const std::string target = files.File("film.avi");
    std::strncpy(params.m_szOutputPath, target.c_str(), sizeof params.m_szOutputPath - 1);
    params.m_nOutputType = 1;
    params.m_nWidth = 64;
    params.m_nHeight = 48;
    // 100000 microseconds a frame are 10 frames a second.
    params.m_nFrameMicroseconds = 100000;
    params.m_wBitsPerPixel = 24;
    params.m_Compress.fccType = mmioFOURCC('v', 'i', 'd', 's');
    // Uncompressed pictures, so the test can look up a pixel by its place in the packet.
    params.m_Compress.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    params.m_Compress.dwQuality = 9000;
    params.m_Compress.dwKeyFrameEvery = 1;
    params.m_Compress.dwFlags = AVICOMPRESSF_VALID;
    params.m_nPcmFormatIndex = 13; // 44.1 kHz stereo 16-bit
    CProducer producer(document->GetStoryboard(), &settings, nullptr);
    CString written;
    // Prepare has to succeed before Produce is called. Both report success as 0.
    ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
    ASSERT_EQ(producer.Produce(written), 0);
    media_fixtures::ReadBackFile film;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(target, film));
    EXPECT_EQ(film.videoPackets.size(), 70u) << "2 s of still, 3 of colour, 2 of clip at 10 frames a second";
    // The colour scene's pixels are the colour chosen (BGR, bottom-up).
    ASSERT_GT(film.videoPackets.size(), 35u);
    // Frame 35 is at 3.5 seconds. The colour scene covers frames 20 to 49, so this one is well
    // away from both cuts.
    const std::vector<unsigned char>& middle = film.videoPackets[35];
    // The middle pixel, row 24 and column 32. A row is 64 * 3 = 192 bytes, already a multiple of
    // 4, so the offset is 24 * 192 + 96 = 4704.
    const size_t at = static_cast<size_t>(24 * ((64 * 3 + 3) & ~3) + 32 * 3);
    ASSERT_GT(middle.size(), at + 2);
    // The dialog was given red 20, green 40 and blue 220, which come back here in the order blue,
    // green, red.
    EXPECT_NEAR(middle[at], 220, 12);
    EXPECT_NEAR(middle[at + 1], 40, 12);
    EXPECT_NEAR(middle[at + 2], 20, 12);
    // Where the clip's tone was, silence; the source has its tone.
    EXPECT_EQ(film.audioRate, 44100);
    // The clip fills seconds 5 to 7 of the film. A tenth of a second is left out at each end to
    // stay clear of the cuts.
    EXPECT_LT(Loudness(film.audio16, 44100, 5.1, 6.9), 1.0);
    media_fixtures::ReadBackFile source;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(tone, source));
    // The source must be loud over the same stretch, or the silence in the film would prove
    // nothing about the switch.
    EXPECT_GT(Loudness(source.audio16, 44100, 0.1, 1.9), 1000.0);
}

// Every 16-bit sample of a file's first sound stream, by libavcodec.
std::vector<std::int16_t> DecodedSamples(const std::string& path)
{
    media_fixtures::ReadBackFile file;
    // A file that cannot be read fails the test but does not stop it. The caller then gets
    // whatever samples were read.
    EXPECT_TRUE(media_fixtures::ReadBackMediaFile(path, file)) << path;
    return file.audio16;
}

TEST_F(CuttingRoomTest, TheExtractedSoundIsTheClipsBetweenInAndOutAndGoesToTheLibrary)
{
    const std::string clip = Clip("voice.avi");
    auto* scene = new Scene(clip.c_str());
    // 400 and 1000 ms are frames 10 and 25, so both points lie exactly on a frame and 0.6 seconds
    // remain.
    scene->SetInPoint(CMediaTime::FromMilliseconds(400));
    scene->SetOutPoint(CMediaTime::FromMilliseconds(1000));
    CCuttingRoomPanel* panel = Open(scene);
    ASSERT_NE(panel, nullptr);
    const std::string target = files.File("out/voice.wav");
    // The folder has to exist beforehand, as the extraction fails when its folder is missing.
    fs::create_directories(fs::path(target).parent_path());
    // Through the save dialog, as a user chooses the name.
    RunWithSteps({[&] {
                     HWND dialog = ActiveDialog();
                     ::SetDlgItemTextA(dialog, 0x480, target.c_str());
                     ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                    reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
                 }},
                 [&] { panel->SendMessage(WM_COMMAND, CCuttingRoomPanel::kExtractSound, 0); });
    Pump();
    ASSERT_TRUE(fs::exists(target));
    // 16 bytes are the plain PCM format without an extension.
    EXPECT_EQ(WavFormatChunkLength(target.c_str()), 16);
    media_fixtures::WavFileInfo info;
    ASSERT_TRUE(media_fixtures::ReadWavFileInfo(target, info));
    EXPECT_EQ(info.sampleRate, static_cast<unsigned>(kSampleRate));
    EXPECT_TRUE(info.sizesAgree);

    const std::vector<std::int16_t> source = DecodedSamples(clip);
    const std::vector<std::int16_t> extracted = DecodedSamples(target);
    const double in = panel->GetScene()->GetInPoint().GetSeconds();
    const double out = panel->GetScene()->GetOutPoint().GetSeconds();
    ASSERT_NEAR(in, 0.4, 1e-6);
    // The in point as an index into interleaved stereo: 0.4 * 48000 = 19200, doubled to 38400.
    // Doubling last keeps left compared with left.
    const size_t first = static_cast<size_t>(in * kSampleRate) * 2;
    // About 57600 values are expected for 0.6 seconds. The tolerance of 1920 values is 20 ms, half
    // a video frame.
    ASSERT_NEAR(static_cast<double>(extracted.size()), (out - in) * kSampleRate * 2, kSampleRate * 2 / 50.0);
    // Keeps the comparison below inside the source, whose index runs ahead by the in point.
    ASSERT_GE(source.size(), first + extracted.size());
    size_t equal = 0;
    // Each value may differ by 1 for rounding, and one in a hundred may differ by more.
    for (size_t i = 0; i < extracted.size(); ++i)
        equal += std::abs(extracted[i] - source[first + i]) <= 1 ? 1 : 0;
    EXPECT_GT(equal, extracted.size() * 99 / 100) << "the samples between in and out";

    EXPECT_TRUE(view->GetLibrary()->IsInLibrary(target.c_str()));
    // The folder is remembered as the folder and its terminator only.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QOR\\Kestrelon\\Directories", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char stored[400] = {};
    DWORD size = sizeof stored;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "Last Media Path", nullptr, &type, reinterpret_cast<BYTE*>(stored), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::string(stored), fs::path(target).parent_path().string());
    // The text compare above stops at the first zero byte, so it would miss a file name left
    // behind it. The stored size, the text and one terminator, rules that out.
    EXPECT_EQ(size, fs::path(target).parent_path().string().size() + 1);
}

// An extractor that leaves a partial file and then reports failure, so the room has something to
// clear away.
BOOL WritesHalfAndFails(CString&, CString& target, LONGLONG, LONGLONG)
{
    std::ofstream(static_cast<LPCSTR>(target)) << "RIFF";
    return FALSE;
}

TEST_F(CuttingRoomTest, AFailedExtractionLeavesNothingAndTellsTheUser)
{
    const std::string clip = Clip("keep.avi");
    Scene attached(clip.c_str());
    CCuttingRoomPanel* panel = OpenAttached(attached);
    ASSERT_NE(panel, nullptr);
    const fs::path folder = fs::path(files.File("failed"));
    fs::create_directories(folder);
    const std::string target = (folder / "sound.wav").string();
    // An older file already stands at the target, and its text must survive the failed attempt.
    std::ofstream(target) << "kept";
    const auto clipBytes = media_fixtures::ReadBytes(clip);

    struct Case {
        const char* name;
        std::string target;
        SoundExtractor extractor;
        bool clipPath;
    };
    const std::string clipFolder = fs::path(clip).parent_path().string();
    const std::string clipFile = fs::path(clip).filename().string();
    const std::string link = files.File("keep-link.wav");
    // A link has a path of its own, so it is recognised as the clip only when it is followed.
    fs::create_symlink(clip, link);
    // The first two cases fail while writing, the others are refused because the target is the
    // clip. Those reach the same file through "./", a doubled slash, a doubled leading slash or
    // the link, so comparing the texts of the paths would not find it.
    for (const Case& c : {Case{"extractor fails", target, &WritesHalfAndFails, false},
                          Case{"folder missing", (folder / "none" / "x.wav").string(), nullptr, false},
                          Case{"the clip itself through ./", clipFolder + "/./" + clipFile, nullptr, true},
                          Case{"the clip itself through //", clipFolder + "//" + clipFile, nullptr, true},
                          Case{"the clip itself through / and //", "/" + clipFolder + "//" + clipFile, nullptr, true},
                          Case{"a link to the clip", link, nullptr, true}}) {
        // Cleared for each case, so that exactly one message can be asked of each.
        ShownMessages().clear();
        SetSoundExtractor(c.extractor);
        EXPECT_FALSE(panel->ExtractSoundTo(c.target.c_str())) << c.name;
        ASSERT_EQ(ShownMessages().size(), 1u) << c.name;
        if (c.clipPath) {
            EXPECT_NE(ShownMessages()[0].find("is the clip you are working on"), std::string::npos) << c.name;
        }
        EXPECT_FALSE(view->GetLibrary()->IsInLibrary(c.target.c_str())) << c.name;
    }
    EXPECT_TRUE(fs::is_symlink(link)) << "the link is left as it was";
    std::ifstream kept(target);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept") << "the old target stays whole";
    EXPECT_EQ(media_fixtures::ReadBytes(clip), clipBytes) << "the clip is untouched";
    // The folder may hold the old target and nothing else, which catches the partial file of the
    // first case.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "sound.wav") << "no temporary file is left";
    // The scene is a local of this test, so the room has to let go of it before it is destroyed.
    panel->AttachScene(nullptr);
}

// A WAV file whose "fmt " chunk holds 18 bytes (PCM with its two-byte
// extension size), as some extractors write it, and its sound.
std::vector<unsigned char> WavWithLongFormatChunk()
{
    std::vector<unsigned char> bytes;
    // Writes the lowest byte first, as WAV files need: 18 in four bytes becomes 12 00 00 00 in
    // hex.
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    // Exactly four characters are copied, without the terminating zero.
    auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    constexpr std::uint32_t kFrames = 4800;
    // Four bytes a frame, two channels of 16 bits, make 19200 bytes for a tenth of a second.
    constexpr std::uint32_t kData = kFrames * 4;
    tag("RIFF");
    // The RIFF size counts everything after itself: "WAVE" 4, format chunk 8 + 18, data header 8
    // and the sound, 19238 in all. It must change with the chunk sizes, since the test checks that
    // the sizes agree.
    put(4 + 8 + 18 + 8 + kData, 4);
    tag("WAVE");
    tag("fmt ");
    put(18, 4);
    put(1, 2);                // PCM
    put(2, 2);                // stereo
    put(kSampleRate, 4);
    put(kSampleRate * 4, 4);  // bytes a second
    put(4, 2);                // block
    put(16, 2);               // bits
    put(0, 2);                // extension size
    tag("data");
    put(kData, 4);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        // The values stay within 8000 either way, so the negated right channel fits 16 bits as
        // well.
        const auto sample = static_cast<std::int16_t>(std::lround(8000 * std::sin(i * 0.05)));
        put(static_cast<std::uint16_t>(sample), 2);
        put(static_cast<std::uint16_t>(-sample), 2);
    }
    return bytes;
}

BOOL WritesALongFormatChunk(CString&, CString& target, LONGLONG, LONGLONG)
{
    const std::vector<unsigned char> bytes = WavWithLongFormatChunk();
    // Binary mode keeps each byte as it is. The stream is a temporary that closes at the end of
    // the statement, so the file is complete before success is reported.
    std::ofstream(static_cast<LPCSTR>(target), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return TRUE;
}

TEST_F(CuttingRoomTest, ASoundWhoseFormatChunkIsLongerIsSavedAsWritten)
{
    Scene attached(Clip("long-format.avi").c_str());
    CCuttingRoomPanel* panel = OpenAttached(attached);
    ASSERT_NE(panel, nullptr);
    const std::string target = files.File("long-format.wav");
    SetSoundExtractor(&WritesALongFormatChunk);
    // Emptied first, so that the check below can show that a successful extraction tells the user
    // nothing.
    ShownMessages().clear();
    EXPECT_TRUE(panel->ExtractSoundTo(target.c_str()));
    EXPECT_TRUE(ShownMessages().empty());
    // The file is compared with bytes built anew, so even a tidied header of 16 bytes would fail.
    EXPECT_EQ(media_fixtures::ReadBytes(target), WavWithLongFormatChunk()) << "not a byte changed";
    EXPECT_EQ(WavFormatChunkLength(target.c_str()), 18);
    media_fixtures::WavFileInfo info;
    ASSERT_TRUE(media_fixtures::ReadWavFileInfo(target, info));
    EXPECT_EQ(info.sampleRate, static_cast<unsigned>(kSampleRate));
    EXPECT_TRUE(info.sizesAgree);
    EXPECT_EQ(info.dataBytes, 4800u * 4);
    EXPECT_TRUE(view->GetLibrary()->IsInLibrary(target.c_str()));
    panel->AttachScene(nullptr);
}

// The cutting room on a real desktop, its buttons clicked by the X
// server's own input.
class CuttingRoomUnderX : public CuttingRoomTest {
protected:
    void SetUp() override
    {
        // The desktop is opened before the base fixture sets anything up, so the program's windows
        // are created on it. If it does not open, the base is not set up at all.
        if (!m_x.Open())
            return;
        CuttingRoomTest::SetUp();
    }
    void TearDown() override
    {
        // Without a desktop the base was never set up, so there is nothing to take down. Otherwise
        // the base goes first, while the desktop its windows live on is still open.
        if (!m_x)
            return;
        CuttingRoomTest::TearDown();
        m_x.Close();
    }
    void ClickByX(HWND control)
    {
        RECT place{};
        ::GetWindowRect(control, &place);
        // The middle of the control in screen coordinates. Unlike Click, the press and release
        // pass through the button itself, with the drawing that goes with a real click.
        m_x->FakeMove((place.left + place.right) / 2, (place.top + place.bottom) / 2);
        m_x->FakeButton(1, true);
        m_x->FakeButton(1, false);
    }
    // Pumps until `done` holds, 30 seconds at the most.
    bool WaitFor(const std::function<bool()>& done)
    {
        const DWORD start = ::GetTickCount();
        while (!done()) {
            // The unsigned difference stays right when the tick counter wraps around to 0.
            if (::GetTickCount() - start > 30000)
                return false;
            // The awaited change comes from messages handled here, so merely sleeping would never
            // make it happen.
            Pump();
            ::Sleep(5);
        }
        return true;
    }
    std::vector<DWORD> Pixels(HWND window)
    {
        std::vector<DWORD> pixels;
        LONG width = 0, height = 0;
        EXPECT_TRUE(display::WindowPixels(window, pixels, width, height));
        return pixels;
    }

    display_test::XDesktop m_x;
};

// After a split the greyed Length box shows the first part's length alone,
// as it shows once it is drawn afresh (hidden, then shown over the panel's
// newly drawn face): never the new length over the clip's whole one.
TEST_F(CuttingRoomUnderX, AfterASplitTheGreyedLengthShowsTheNewLengthAlone)
{
    const std::string clip = files.File("split.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(clip, 2, 50, true));
    CCuttingRoomPanel* panel = Open(new Scene(clip.c_str()));
    ASSERT_NE(panel, nullptr);
    // The handle is kept across the split, so both pictures are taken of the same window.
    const HWND length = Item(panel, CCuttingRoomPanel::kDurationEdit);
    ASSERT_FALSE(Enabled(panel, CCuttingRoomPanel::kDurationEdit)) << "a clip's length is only shown";
    ASSERT_EQ(Text(panel, CCuttingRoomPanel::kDurationEdit), "2.00");
    Seek(1000);
    ASSERT_TRUE(Enabled(panel, CCuttingRoomPanel::kSplit));
    Pump();
    ClickByX(Item(panel, CCuttingRoomPanel::kSplit));
    // The click arrives through the X server and not during the call, so the test has to wait for
    // its effect.
    ASSERT_TRUE(WaitFor([&] { return Stored(2) != nullptr; })) << "the click splits the clip";
    Pump();
    // The text is already right at this point. What follows checks the pixels, which could still
    // carry traces of "2.00".
    ASSERT_EQ(Text(panel, CCuttingRoomPanel::kDurationEdit), "1.00");
    // Taken before the box is hidden, because showing it again draws it anew and would wipe out
    // any trace.
    const std::vector<DWORD> shown = Pixels(length);
    display::SaveWindowPng(length, testing_support::OutputFolder() + "/cutting-room-length-after-split-x.png");

    ::ShowWindow(length, SW_HIDE);
    // Pumping while the box is hidden lets the panel paint its face beneath. The box is then shown
    // over a fresh background.
    Pump();
    ::ShowWindow(length, SW_SHOW);
    Pump();
    const std::vector<DWORD> afresh = Pixels(length);
    display::SaveWindowPng(length, testing_support::OutputFolder() + "/cutting-room-length-afresh-x.png");
    // The count below walks both pictures by the length of the first, so they must be equally
    // long.
    ASSERT_EQ(shown.size(), afresh.size());
    // Adds 1 for each pair of pixels that differ, so 0 means the two pictures are identical.
    const auto differing = std::inner_product(shown.begin(), shown.end(), afresh.begin(), size_t{0}, std::plus<>(),
                                              [](DWORD a, DWORD b) { return a != b ? size_t{1} : size_t{0}; });
    std::string first;
    // Collects the first differences for the failure message as index:shown/afresh, and stops once
    // the text has reached 200 characters.
    for (size_t i = 0; i < shown.size() && first.size() < 200; ++i)
        if (shown[i] != afresh[i])
            first += std::to_string(i) + ":" + std::to_string(shown[i]) + "/" + std::to_string(afresh[i]) + " ";
    EXPECT_EQ(differing, 0u) << "pixels of the box left from the length before the split " << first;
}

} // namespace
} // namespace panel_test
