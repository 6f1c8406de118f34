// The capture mode's panel driven as a user drives it, over the simulated
// card and audio input in the real storyboard view: the devices chosen and
// previewed, captures started and stopped by button, key, click, time
// limit and a full disk, and the finished clip in the library and at the
// end of the storyboard.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Outside/Testing/Probe.h"
#include "Win32/CapLib/Core/QORCaptureSettings.h"
#include "Win32/CapLib/Core/tests/CaptureDialogTestSupport.h"

namespace capture_dialog_test {
namespace {

namespace fs = std::filesystem;
using CQOR = CQORCaptureModeDlg;

using CaptureModeTest = CaptureDialogTest;

// The captures in the folder, by name.
std::vector<std::string> Captures(const std::string& folder)
{
    // The directory iterator gives its entries in no set order, so the names are sorted to make
    // the result the same from run to run. Nothing is filtered: a stray file or a subfolder counts
    // as a capture too, which is what lets a test notice an unwanted extra file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CaptureModeTest, TheDelayedInitialisationChoosesTheDevicesAndStartsThePreview)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetCapture(), nullptr);
    EXPECT_EQ(PreviewMode(dialog), 0) << "the preview runs";
    EXPECT_EQ(dialog->GetVideoState(), 1);
    EXPECT_EQ(dialog->GetAudioState(), 1);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_VIDEO_NAME), "Kestrelon Simulated Capture Card");
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_AUDIO_NAME), "Kestrelon Simulated Audio Input");
    EXPECT_EQ(dialog->IsDlgButtonChecked(CQOR::IDC_VIDEO_CHECK), BST_CHECKED);
    EXPECT_EQ(dialog->IsDlgButtonChecked(CQOR::IDC_AUDIO_CHECK), BST_CHECKED);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Capture");
    // The number streamed into the message names the control that failed, since the loop shares
    // one expectation among ten of them.
    for (int id : {CQOR::IDC_CAPTURE, CQOR::IDC_CAPTURE_BOTH, CQOR::IDC_CAPTURE_VIDEO, CQOR::IDC_CAPTURE_AUDIO,
                   CQOR::IDC_STILL, CQOR::IDC_SEQUENCE, CQOR::IDC_DETECT_SCENES, CQOR::IDC_ADJUST, IDOK, IDCANCEL})
        EXPECT_TRUE(Enabled(dialog, id)) << id;
    EXPECT_FALSE(Visible(dialog, CQOR::IDC_ADJUST_DEFAULTS));
    EXPECT_EQ(std::string(view->GetPreviewArea()->GetVideoPlayer()->GetTitle()), "Capture: record video into the library");
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

TEST_F(CaptureModeTest, TheChecksSwitchTheStreamsAndChooseTheDevicesAgain)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // CheckDlgButton sets the mark without sending a click notification, so the dialog learns of
    // the change from the Press that follows. The four pairs in this test walk through both
    // streams, video alone, nothing, audio alone and both again; each step starts from the state
    // the one before it left.
    dialog->CheckDlgButton(CQOR::IDC_AUDIO_CHECK, BST_UNCHECKED);
    Press(dialog, CQOR::IDC_AUDIO_CHECK);
    EXPECT_EQ(dialog->GetAudioState(), 0);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Capture Video");
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_CAPTURE_BOTH));
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_CAPTURE_AUDIO));
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_AUDIO_NAME));
    EXPECT_EQ(PreviewMode(dialog), 0);

    dialog->CheckDlgButton(CQOR::IDC_VIDEO_CHECK, BST_UNCHECKED);
    Press(dialog, CQOR::IDC_VIDEO_CHECK);
    EXPECT_EQ(dialog->GetVideoState(), 0);
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_CAPTURE)) << "nothing to capture";
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_STILL));
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_ADJUST)) << "no picture to adjust";

    dialog->CheckDlgButton(CQOR::IDC_AUDIO_CHECK, BST_CHECKED);
    Press(dialog, CQOR::IDC_AUDIO_CHECK);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Capture Audio");
    EXPECT_TRUE(Enabled(dialog, CQOR::IDC_CAPTURE));
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_SEQUENCE));

    dialog->CheckDlgButton(CQOR::IDC_VIDEO_CHECK, BST_CHECKED);
    Press(dialog, CQOR::IDC_VIDEO_CHECK);
    EXPECT_EQ(dialog->GetVideoState(), 1);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Capture");
    EXPECT_EQ(PreviewMode(dialog), 0);
}

TEST_F(CaptureModeTest, ACaptureOfThreeSecondsLandsInTheLibraryAndOnTheStoryboard)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, CQOR::IDC_CAPTURE);
    ASSERT_TRUE(dialog->IsCapturing());
    // The path is copied into a std::string while the capture runs. The checks after the stop then
    // look at the file this capture announced, whatever the dialog holds by that time.
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    EXPECT_EQ(fs::path(path).filename().string(), "Capture_000.avi");
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Stop");
    EXPECT_FALSE(Enabled(dialog, IDCANCEL));
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_CAPTURE_BOTH));
    EXPECT_EQ(dialog->GetProgressFormat(), "Captured %d frames, %d dropped - %d.%d s");
    // The progress line every 250 ms: elapsed time with the frames.
    const std::regex progress(R"(Captured (\d+) frames, (\d+) dropped - (\d+)\.(\d) s)");
    std::vector<std::string> lines;
    // With a tick every 250 ms, 4500 ms gives about 18 progress lines. The test asks for 12, which
    // leaves room for a slow machine, and it reads the status every 50 ms, about five times per
    // tick.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
    while (std::chrono::steady_clock::now() < end) {
        PumpFor(50);
        const std::string line = Status();
        // The same text is read several times between two ticks, so a line is kept only when it
        // differs from the one kept last. Status texts of another form, such as one shown before
        // the first tick, do not match the expression and are passed over.
        if (std::regex_match(line, progress) && (lines.empty() || lines.back() != line))
            lines.push_back(line);
    }
    EXPECT_GE(lines.size(), 12u) << "a new line about every 250 ms";
    // The match holds iterators into the string it was made from, the last element of the vector,
    // so the vector must not change while the groups are read. Group 3 is the whole seconds and
    // group 1 the frame count.
    std::smatch last;
    ASSERT_TRUE(std::regex_match(lines.back(), last, progress));
    EXPECT_GE(std::stoi(last[3]), 4);
    // Frames are counted from the start of the capture stream, about 1.5 s into the run, so 4.5 s
    // of pumping leaves about 3 s of pictures. At about 30 a second that is near 90, and 40 is a
    // wide lower bound.
    EXPECT_GT(std::stoi(last[1]), 40) << "frames after the capture stream began";
    // A second click stops.
    Press(dialog, CQOR::IDC_CAPTURE);
    EXPECT_FALSE(dialog->IsCapturing());
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Capture");
    EXPECT_EQ(PreviewMode(dialog), 0) << "the preview runs again";
    EXPECT_EQ(Status(), "Captured Capture_000.avi");

    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened) << path;
    ASSERT_EQ(file.streams.size(), 2u);
    ASSERT_NE(file.Video(), nullptr);
    EXPECT_NEAR(file.Video()->decoded, dialog->GetFramesAtStop(), 1);
    EXPECT_GT(file.Video()->decoded, 60);
    EXPECT_TRUE(InLibrary(path));
    EXPECT_EQ(LastStoryboardScene(), path);
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}


TEST_F(CaptureModeTest, TheThreeButtonsCaptureBothVideoOnlyAndAudioOnly)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // The rows must run in this order because the expected names depend on the files already
    // there. The second video finds Capture_000.avi taken and becomes 001, while the first sound
    // file starts at 000 again, as the numbers are counted apart for .avi and .wav.
    const struct {
        int button;
        const char* name;
        size_t streams;
        bool video;
    } cases[] = {{CQOR::IDC_CAPTURE_BOTH, "Capture_000.avi", 2, true},
                 {CQOR::IDC_CAPTURE_VIDEO, "Capture_001.avi", 1, true},
                 {CQOR::IDC_CAPTURE_AUDIO, "Capture_000.wav", 1, false}};
    for (const auto& c : cases) {
        const std::string path = CaptureWith(dialog, c.button, 2500);
        EXPECT_EQ(fs::path(path).filename().string(), c.name);
        const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
        ASSERT_TRUE(file.opened) << path;
        EXPECT_EQ(file.streams.size(), c.streams) << path;
        EXPECT_EQ(file.Video() != nullptr, c.video) << path;
        EXPECT_TRUE(InLibrary(path)) << path;
        // Only a video goes to the storyboard.
        EXPECT_EQ(LastStoryboardScene() == path, c.video) << path;
        // Without Ctrl at the entry the manager takes the checks' streams
        // again.
        int video = -1, audio = -1;
        // Both values start at -1, which is neither on nor off, so a call that failed to fill one
        // in would not pass for a state of 1.
        dialog->GetCapture()->GetVideoState(&video);
        dialog->GetCapture()->GetAudioState(&audio);
        EXPECT_EQ(video, 1);
        EXPECT_EQ(audio, 1);
    }
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

TEST_F(CaptureModeTest, WithCtrlAtTheEntryTheStreamsOfAButtonStay)
{
    CQOR* dialog = Open(true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetEntryFlag(), 0);
    // The button asks for video alone although both checks are set. What the manager holds
    // afterwards is compared with the check itself: the two disagree here, while in the test
    // without Ctrl the manager returns to the checks' streams.
    const std::string path = CaptureWith(dialog, CQOR::IDC_CAPTURE_VIDEO, 2500);
    EXPECT_EQ(media_fixtures::ProbeFile(path).streams.size(), 1u);
    int audio = -1;
    dialog->GetCapture()->GetAudioState(&audio);
    EXPECT_EQ(audio, 0) << "the manager keeps the sound off";
    EXPECT_EQ(dialog->IsDlgButtonChecked(CQOR::IDC_AUDIO_CHECK), BST_CHECKED) << "while the check stays";
    // The next capture of 53128 records what the manager has: video alone.
    const std::string next = CaptureWith(dialog, CQOR::IDC_CAPTURE, 2500);
    EXPECT_EQ(media_fixtures::ProbeFile(next).streams.size(), 1u);
}

TEST_F(CaptureModeTest, EscapeSpaceAndAClickStopOnceAndTheHeldKeyDoesNothingMore)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Each entry is one way to stop, with more input than one stop needs. The surplus is the
    // point: once the capture has ended, a further key or click that still reached the capture
    // button would start a new one.
    const std::function<void()> stops[] = {
        [] {
            // Escape held down: repeats, then the release.
            for (int i = 0; i < 4; ++i)
                win::user::InjectKey(VK_ESCAPE, true);
            win::user::InjectKey(VK_ESCAPE, false);
        },
        [] {
            // In Windows the space bar also presses a button that has the focus, so a repeat or
            // the release that got through after the stop could act as a new click on Capture.
            for (int i = 0; i < 4; ++i)
                win::user::InjectKey(VK_SPACE, true);
            win::user::InjectKey(VK_SPACE, false);
        },
        [&] {
            // Three quick clicks on the capture button.
            RECT button{};
            ::GetWindowRect(::GetDlgItem(dialog->GetSafeHwnd(), CQOR::IDC_CAPTURE), &button);
            // GetWindowRect answers in screen coordinates, and the middle of the button is taken
            // so that the clicks land on it wherever the panel stands.
            const POINT at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
            // If each of the three clicks were obeyed, they would stop, start and stop again. The
            // dialog would then look idle, and only the extra file counted at the end of the test
            // would give it away.
            for (int i = 0; i < 3; ++i) {
                win::user::InjectMouseButton(win::user::MouseButton::Left, true, at);
                win::user::InjectMouseButton(win::user::MouseButton::Left, false, at);
            }
        },
    };
    int captures = 0;
    for (const auto& stop : stops) {
        Press(dialog, CQOR::IDC_CAPTURE);
        ASSERT_TRUE(dialog->IsCapturing());
        ++captures;
        PumpFor(2500);
        stop();
        // The injected input is handled while messages are pumped. The 600 ms also give an
        // unwanted second capture time to show itself before the state is checked.
        PumpFor(600);
        EXPECT_FALSE(dialog->IsCapturing()) << "one stop, no capture after it";
        EXPECT_EQ(view->GetModePanelOf(CQOR::kMode), dialog) << "the panel stays";
        EXPECT_EQ(PreviewMode(dialog), 0);
    }
    // One file for each round. A capture that was started and stopped again by surplus input
    // leaves the dialog idle but adds a file, so the count catches what IsCapturing cannot.
    EXPECT_EQ(Captures(captureFolder).size(), static_cast<size_t>(captures));
}

TEST_F(CaptureModeTest, ATimeLimitStopsAtTheFirstTickAtOrAfterIt)
{
    SetDword(kGeneralKey, "Capture Time Limit", 1);
    SetDword(kGeneralKey, "Limit Capture To", 10);
    DWORD now = 5000;
    // The lambda reads the variable by reference, so each later assignment moves the dialog's
    // clock at once and ten seconds pass without waiting. The variable is set before the capture
    // starts, which makes 5000 the start time.
    CQORCaptureModeDlg::SetTickSource([&] { return now; });
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, CQOR::IDC_CAPTURE);
    ASSERT_TRUE(dialog->IsCapturing());
    // Two real seconds let the capture stream begin and write some pictures, while the dialog's
    // clock stands at 5000. Timer messages that arrive in this time see no time elapsed.
    PumpFor(2000);
    // The capture began at 5000 and the limit is 10 s, so it is due at 15000. At 14999 the elapsed
    // time is 9999 ms, which is still under the limit and is shown cut down, not rounded, as 9.9
    // s.
    for (DWORD at : {5250u, 9000u, 14999u}) {
        now = at;
        dialog->SendMessage(WM_TIMER, CQOR::kProgressTimer);
        EXPECT_TRUE(dialog->IsCapturing()) << at;
    }
    EXPECT_NE(Status().find(" - 9.9 s"), std::string::npos) << Status();
    now = 15000;
    dialog->SendMessage(WM_TIMER, CQOR::kProgressTimer);
    EXPECT_FALSE(dialog->IsCapturing()) << "10 s after the start";
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    EXPECT_TRUE(fs::exists(path)) << "a normal end keeps the file";
    EXPECT_TRUE(InLibrary(path));
}

} // namespace
} // namespace capture_dialog_test
