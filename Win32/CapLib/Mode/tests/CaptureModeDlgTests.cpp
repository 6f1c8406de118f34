// The capture mode's panel driven as a user drives it, over the simulated
// card and audio input in the real storyboard view: the devices chosen and
// previewed, captures started and stopped by button, key, click, time
// limit and a full disk, and the finished clip in the library and at the
// end of the storyboard.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Outside/Testing/Probe.h"
#include "Platform/Win/Controls/MessageBoxHook.h"
#include "Platform/Win/User/DeviceBroadcast.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/QORCaptureSettings.h"
#include "Win32/CapLib/Mode/tests/CaptureDialogTestSupport.h"

namespace capture_dialog_test {
namespace {

namespace fs = std::filesystem;
using CQOR = CQORCaptureModeDlg;

using CaptureModeTest = CaptureDialogTest;

// Open waits up to ten seconds for the delayed initialisation to make the capture manager and then
// pumps another 100 ms, so the state read here is the one a user meets after entering the mode.
// The simulated devices are listed by the fixture's constructor, before the view exists, and so
// can be chosen at once.
TEST_F(CaptureModeTest, TheDelayedInitialisationChoosesTheDevicesAndStartsThePreview)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Open hands back the panel even when its wait ran out, so the manager is asserted on its own
    // before the states that rest on it are compared.
    ASSERT_NE(dialog->GetCapture(), nullptr);
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview) << "the preview runs";
    EXPECT_EQ(dialog->GetVideoState(), 1);
    EXPECT_EQ(dialog->GetAudioState(), 1);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_VIDEO_NAME), "Kestrelon Simulated Capture Card");
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_AUDIO_NAME), "Kestrelon Simulated Audio Input");
    EXPECT_EQ(dialog->IsDlgButtonChecked(CQOR::IDC_VIDEO_CHECK), BST_CHECKED);
    EXPECT_EQ(dialog->IsDlgButtonChecked(CQOR::IDC_AUDIO_CHECK), BST_CHECKED);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Capture");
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
    // CheckDlgButton changes the mark without notifying the parent. The Press that follows sends
    // the BN_CLICKED command, which makes the panel act on the new mark, so the two calls belong
    // together and in this order.
    dialog->CheckDlgButton(CQOR::IDC_AUDIO_CHECK, BST_UNCHECKED);
    Press(dialog, CQOR::IDC_AUDIO_CHECK);
    EXPECT_EQ(dialog->GetAudioState(), 0);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Capture Video");
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_CAPTURE_BOTH));
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_CAPTURE_AUDIO));
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_AUDIO_NAME));
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);

    // Sound is off already, so switching the picture off too leaves no stream at all. This is the
    // state in which the main capture button itself must go grey.
    dialog->CheckDlgButton(CQOR::IDC_VIDEO_CHECK, BST_UNCHECKED);
    Press(dialog, CQOR::IDC_VIDEO_CHECK);
    EXPECT_EQ(dialog->GetVideoState(), 0);
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_CAPTURE)) << "nothing to capture";
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_STILL));
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_ADJUST)) << "no picture to adjust";

    // Sound comes back while the picture is still off, which gives the third caption. With the
    // picture back as well the caption is plain "Capture" again and the preview runs.
    dialog->CheckDlgButton(CQOR::IDC_AUDIO_CHECK, BST_CHECKED);
    Press(dialog, CQOR::IDC_AUDIO_CHECK);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Capture Audio");
    EXPECT_TRUE(Enabled(dialog, CQOR::IDC_CAPTURE));
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_SEQUENCE));

    dialog->CheckDlgButton(CQOR::IDC_VIDEO_CHECK, BST_CHECKED);
    Press(dialog, CQOR::IDC_VIDEO_CHECK);
    EXPECT_EQ(dialog->GetVideoState(), 1);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Capture");
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
}

TEST_F(CaptureModeTest, ACaptureOfThreeSecondsLandsInTheLibraryAndOnTheStoryboard)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, CQOR::IDC_CAPTURE);
    ASSERT_TRUE(dialog->IsCapturing());
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    // Numbers count on across the captures of one process, so 000 holds as long as none has been
    // made before this one. The tests above it start none.
    EXPECT_EQ(fs::path(path).filename().string(), "Capture_000.avi");
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Stop");
    EXPECT_FALSE(Enabled(dialog, IDCANCEL));
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_CAPTURE_BOTH));
    EXPECT_EQ(dialog->GetProgressFormat(), "Captured %d frames, %d dropped - %d.%d s");
    // The progress line every 250 ms: elapsed time with the frames.
    const std::regex progress(R"(Captured (\d+) frames, (\d+) dropped - (\d+)\.(\d) s)");
    // Holds each progress text once per change: a line is added when it matches the pattern and
    // differs from the last one kept. Sampling every 50 ms is finer than the 250 ms tick, so a
    // text is not missed between two looks.
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
    while (std::chrono::steady_clock::now() < end) {
        PumpFor(50);
        const std::string line = Status();
        if (std::regex_match(line, progress) && (lines.empty() || lines.back() != line))
            lines.push_back(line);
    }
    // 4500 ms at one tick per 250 ms give about 18 lines. Twelve leaves room for a slow machine
    // and still fails if the line changes just once a second.
    EXPECT_GE(lines.size(), 12u) << "a new line about every 250 ms";
    std::smatch last;
    ASSERT_TRUE(std::regex_match(lines.back(), last, progress));
    // Group 3 is the whole seconds of the elapsed time, so a run of 4.5 s has to show at least 4.
    EXPECT_GE(std::stoi(last[3]), 4);
    EXPECT_GT(std::stoi(last[1]), 40) << "frames after the capture stream began";
    // A second click stops.
    Press(dialog, CQOR::IDC_CAPTURE);
    EXPECT_FALSE(dialog->IsCapturing());
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_CAPTURE), "Capture");
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview) << "the preview runs again";
    EXPECT_EQ(Status(), "Captured Capture_000.avi");

    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened) << path;
    ASSERT_EQ(file.streams.size(), 2u);
    ASSERT_NE(file.Video(), nullptr);
    // The panel's own count at the stop is compared with what a decoder finds in the file. One
    // frame of difference is allowed for a picture under way as the stop comes.
    EXPECT_NEAR(file.Video()->decoded, dialog->GetFramesAtStop(), 1);
    // The first frame comes 1.5 s into the run, so some 3 s of the 4.5 s are recorded. More than
    // 60 pictures in that time means over 20 a second.
    EXPECT_GT(file.Video()->decoded, 60);
    EXPECT_TRUE(InLibrary(path));
    EXPECT_EQ(LastStoryboardScene(), path);
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}



TEST_F(CaptureModeTest, ACaptureFollowsTheChosenVideoAndAudioTemplates)
{
    {
        // The user's templates: two of the card, the smaller one chosen,
        // and 22050 Hz 8-bit mono sound.
        CCapTemplate store(templateFolder.c_str());
        // The store goes out of scope at the end of this block, before Open, so the panel's own
        // store of the same folder has to find the templates without help from this object.
        ASSERT_TRUE(store.Load());
        // The order matters: "Card small" is set last, and the test expects it to be the current
        // template afterwards. Swapping the pairs would change both the expected name and the
        // expected picture size.
        for (auto [name, width, height] : {std::tuple{u"Card full", 320, 240}, std::tuple{u"Card small", 160, 120}}) {
            auto* entry = new CCapTemplateEntry;
            entry->InitVideoEntry(u"Kestrelon Simulated Capture Card", 2);
            entry->SetDisplayName(name);
            ASSERT_TRUE(store.SetVideoTemplate(entry, CardFormat(width, height)));
        }
        auto* audio = new CCapTemplateEntry;
        audio->InitAudioEntry(u"Kestrelon Simulated Audio Input");
        audio->SetDisplayName(u"Low sound");
        auto* wave = new CCapAudioSettings;
        // The fields agree with one another: one channel of 8 bits makes a block of 1 byte, and
        // 22050 blocks a second make 22050 bytes a second. Change the rate, the channels or the
        // bits and the two derived fields must follow.
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
        // A plain struct copy, which shares its format block and its pUnk with the settings' own
        // type. Both pointers are therefore replaced before the type is handed back, the first by
        // the local format and the second by null.
        AM_MEDIA_TYPE type = *wave->GetMediaType();
        type.cbFormat = sizeof format;
        type.pbFormat = reinterpret_cast<BYTE*>(&format);
        type.pUnk = nullptr;
        wave->SetMediaType(type);
        ASSERT_TRUE(store.SetAudioTemplate(audio, wave));
    }
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetCapTemplate(), nullptr) << "the panel makes the store of the template folder";
    const CCapTemplateEntry* chosen = dialog->GetCapTemplate()->GetCurrentVideo();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::u16string(chosen->m_szDisplayName), u"Card small");
    ASSERT_NE(dialog->GetCapTemplate()->GetAudioSettings(), nullptr);

    const std::string path = CaptureWith(dialog, CQOR::IDC_CAPTURE_BOTH, 3000);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened) << path;
    ASSERT_NE(file.Video(), nullptr);
    EXPECT_EQ(file.Video()->width, 160);
    EXPECT_EQ(file.Video()->height, 120);
    ASSERT_NE(file.Audio(), nullptr);
    EXPECT_EQ(file.Audio()->sampleRate, 22050);
    EXPECT_EQ(file.Audio()->channels, 1);
    // PCM of 8 bits is unsigned in a WAVEFORMATEX stream, hence the u8 in the decoder's name for
    // it.
    EXPECT_EQ(file.Audio()->codec, "pcm_u8");
    // CardFormat's default interval of 666667 units of 100 ns is 15 frames a second. Of the 3 s
    // about 1.5 s are recorded, which is some 22 frames, so 10 is a cautious floor.
    EXPECT_GT(file.Video()->decoded, 10);
    EXPECT_TRUE(InLibrary(path));
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}


TEST_F(CaptureModeTest, TheThreeButtonsCaptureBothVideoOnlyAndAudioOnly)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const struct {
        int button;
        const char* extension;
        size_t streams;
        bool video;
    } cases[] = {{CQOR::IDC_CAPTURE_BOTH, "avi", 2, true},
                 {CQOR::IDC_CAPTURE_VIDEO, "avi", 1, true},
                 {CQOR::IDC_CAPTURE_AUDIO, "wav", 1, false}};
    // The numbers go on from the captures the process made before; each
    // capture takes the next one of its kind.
    std::map<std::string, int> lastNumber;
    // Numbers are kept per extension because AVI and WAV captures count separately. If the first
    // case gives Capture_004.avi, the second must give Capture_005.avi, while the sound capture
    // opens a count of its own and is compared with nothing.
    for (const auto& c : cases) {
        const std::string path = CaptureWith(dialog, c.button, 2500);
        std::smatch named;
        const std::string name = fs::path(path).filename().string();
        ASSERT_TRUE(std::regex_match(name, named, std::regex(R"(Capture_(\d{3})\.(avi|wav))"))) << name;
        EXPECT_EQ(named[2].str(), c.extension) << name;
        const int number = std::stoi(named[1].str());
        if (lastNumber.count(c.extension)) {
            EXPECT_EQ(number, lastNumber[c.extension] + 1) << name;
        }
        // Stored after the comparison, so that the next case of the same extension is measured
        // against this one.
        lastNumber[c.extension] = number;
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
        // These ask the manager and not the panel, whose checks stay set the whole time. The -1
        // start values would show a call that filled nothing in.
        dialog->GetCapture()->GetVideoState(&video);
        dialog->GetCapture()->GetAudioState(&audio);
        EXPECT_EQ(video, 1);
        EXPECT_EQ(audio, 1);
    }
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

TEST_F(CaptureModeTest, WithCtrlAtTheEntryTheStreamsOfAButtonStay)
{
    // With true, Open presses Ctrl before it sets the mode and releases it straight after, so the
    // key is down just while the panel is being made. The entry flag is then 0.
    CQOR* dialog = Open(true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetEntryFlag(), 0);
    const std::string path = CaptureWith(dialog, CQOR::IDC_CAPTURE_VIDEO, 2500);
    EXPECT_EQ(media_fixtures::ProbeFile(path).streams.size(), 1u);
    int audio = -1;
    // The button switched the sound off for its own capture, and after a Ctrl entry it is not
    // switched on again. The manager and the check box now disagree, and the capture below follows
    // the manager.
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
    // The actions only queue input; nothing is handled until the loop below pumps. The third one
    // captures the panel by reference and measures the button when it runs, so it clicks where the
    // button stands at that moment.
    const std::function<void()> stops[] = {
        [] {
            // Escape held down: repeats, then the release.
            for (int i = 0; i < 4; ++i)
                win::user::InjectKey(VK_ESCAPE, true);
            win::user::InjectKey(VK_ESCAPE, false);
        },
        [] {
            // A held key arrives as a row of key-down messages. If every one toggled the capture,
            // four would mean stop, start, stop, start, and a capture would still be running when
            // the loop below looks.
            for (int i = 0; i < 4; ++i)
                win::user::InjectKey(VK_SPACE, true);
            win::user::InjectKey(VK_SPACE, false);
        },
        [&] {
            // Three quick clicks on the capture button.
            RECT button{};
            ::GetWindowRect(::GetDlgItem(dialog->GetSafeHwnd(), CQOR::IDC_CAPTURE), &button);
            const POINT at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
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
        // 2.5 s take the capture a second past its first frame. A shorter run could end without a
        // frame, its file would be deleted, and the count at the end of the test would be short.
        PumpFor(2500);
        stop();
        // This pump delivers the queued keys and clicks, and it goes on long enough for an
        // unwanted second start to show itself.
        PumpFor(600);
        EXPECT_FALSE(dialog->IsCapturing()) << "one stop, no capture after it";
        EXPECT_EQ(view->Modes().GetModePanelOf(CQOR::kMode), dialog) << "the panel stays";
        EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
    }
    // Three stops leave three files, one for each start made here.
    EXPECT_EQ(Captures(captureFolder).size(), static_cast<size_t>(captures));
}

TEST_F(CaptureModeTest, ATimeLimitStopsAtTheFirstTickAtOrAfterTheClipsLength)
{
    SetDword(kGeneralKey, "Capture Time Limit", 1);
    SetDword(kGeneralKey, "Limit Capture To", 10);
    DWORD now = 5000;
    // The panel's clock now reads the local variable, so assigning to it moves time for the limit
    // and for the progress line. The fixture's TearDown takes the source away again.
    CQORCaptureModeDlg::SetTickSource([&] { return now; });
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, CQOR::IDC_CAPTURE);
    ASSERT_TRUE(dialog->IsCapturing());
    // The graph runs in real time and gets past its first frame here, while the panel's clock
    // stands still at 5000. Timer ticks that arrive during this pump see no time gone by and
    // cannot reach the limit.
    PumpFor(2000);
    for (DWORD at : {5250u, 9000u, 14999u}) {
        now = at;
        // The tick is sent directly instead of waiting for the real timer, so it is handled at
        // exactly the time just set and before the next line runs.
        dialog->SendMessage(WM_TIMER, CQOR::kProgressTimer);
        EXPECT_TRUE(dialog->IsCapturing()) << at;
    }
    // 14999 less the start at 5000 is 9999 ms, shown as 9.9 because the tenths are cut off and not
    // rounded.
    EXPECT_NE(Status().find(" - 9.9 s"), std::string::npos) << Status();
    // The clip is 10 s long: the limit counts from the capture stream's
    // first frame, 1.5 s after the graph runs.
    now = 16500;
    // 16500 is the start at 5000, plus 1500 ms until the first frame, plus the 10000 ms of the
    // limit. Counted from the start of the graph, 15000 would have been enough.
    dialog->SendMessage(WM_TIMER, CQOR::kProgressTimer);
    EXPECT_FALSE(dialog->IsCapturing()) << "10 s after the first frame";
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    EXPECT_TRUE(fs::exists(path)) << "a normal end keeps the file";
    EXPECT_TRUE(InLibrary(path));
}


TEST_F(CaptureModeTest, FreeSpaceBelowTheLevelBlinksAndBelowFiftyMegabytesStops)
{
    SetDword(kGeneralOptionsKey, "Low Disk Level", 100);
    // The sizes used here lie clear of the borders whether a megabyte is 1000000 or 1048576 bytes.
    // 60000000 is under 100 MB and over 50 MB either way, and 49000000 is under 50 MB either way.
    ULONGLONG free = 60000000;
    bool answers = true;
    CQORCaptureModeDlg::SetFreeSpaceSource([&](LPCSTR, ULONGLONG* bytes) {
        *bytes = free;
        return answers ? TRUE : FALSE;
    });
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, CQOR::IDC_CAPTURE);
    ASSERT_TRUE(dialog->IsCapturing());
    EXPECT_EQ(dialog->GetLowDiskLevel(), 100);
    PumpFor(300);
    // Four ticks in a row: three show the warning, one the progress.
    int warnings = 0;
    // The real timer has already ticked an unknown number of times, so it is not known where in
    // the cycle of four this loop begins. Any four ticks in a row hold three warnings and one
    // progress line, which is why they are counted and not matched by position.
    for (int tick = 0; tick < 4; ++tick) {
        dialog->SendMessage(WM_TIMER, CQOR::kProgressTimer);
        const std::string line = Status();
        // rfind from position 0 is a test for how the line begins. The name of the drive follows
        // and is left out, since it depends on the machine.
        if (line.rfind("Low disk space: less than 100 MB free on ", 0) == 0)
            ++warnings;
        else
            EXPECT_NE(line.find("frames"), std::string::npos) << line;
    }
    EXPECT_EQ(warnings, 3);
    EXPECT_TRUE(dialog->IsCapturing()) << "60 MB: only the warning";
    // A drive that does not say how much is free: the capture goes on.
    answers = false;
    dialog->SendMessage(WM_TIMER, CQOR::kProgressTimer);
    EXPECT_TRUE(dialog->IsCapturing());
    answers = true;
    // The capture stream starts 1.5 s into the run: a clip to keep.
    PumpFor(1500);
    // With the 300 ms pumped earlier the run is now about 1.8 s long, just past the first frame at
    // 1.5 s. Without that the stop would find no frame, and the file would be removed instead of
    // kept.
    free = 49000000;
    dialog->SendMessage(WM_TIMER, CQOR::kProgressTimer);
    EXPECT_FALSE(dialog->IsCapturing()) << "49 MB stops at the next tick";
    ASSERT_FALSE(panel_test::ShownMessages().empty());
    EXPECT_NE(panel_test::ShownMessages().back().find("less than 50 MB"), std::string::npos) << Messages();
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    EXPECT_TRUE(fs::exists(path)) << "the clip so far is kept";
}

TEST_F(CaptureModeTest, TheLowDiskLevelReadsAsAFiveMegabyteDefaultWhenItIsNoNumber)
{
    // The lengths are given explicitly because the values contain zero bytes, at which a plain
    // string literal would end. The DWORDs are little-endian: A0 86 01 00 is 0x000186A0, or
    // 100000. A stored 0 is a real level and stays 0, whereas text that spells a number still
    // gives the default.
    const struct {
        DWORD type;
        std::string bytes;
        int level;
    } cases[] = {{REG_DWORD, std::string("\x00\x00\x00\x00", 4), 0},
                 {REG_DWORD, std::string("\xA0\x86\x01\x00", 4), 100000},
                 {REG_SZ, std::string("100\0", 4), 5},
                 {REG_BINARY, std::string("\x64\x00", 2), 5}};
    for (const auto& c : cases) {
        HKEY key = panel_test::CreateKey(HKEY_CURRENT_USER, kGeneralOptionsKey);
        RegSetValueExA(key, "Low Disk Level", 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                       static_cast<DWORD>(c.bytes.size()));
        RegCloseKey(key);
        EXPECT_EQ(ReadLowDiskLevel(), c.level) << c.type;
    }
    // The last case is the absent value: with the whole key deleted, the default of 5 comes back
    // as well.
    RegDeleteTreeA(HKEY_CURRENT_USER, kGeneralOptionsKey);
    EXPECT_EQ(ReadLowDiskLevel(), 5);
}

TEST_F(CaptureModeTest, AStopBeforeAnyFrameSaysSoAndRemovesTheFile)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, CQOR::IDC_CAPTURE);
    ASSERT_TRUE(dialog->IsCapturing());
    // Read before the stop, because the name is needed afterwards to show that the file is gone.
    // No pumping lies between the two presses, which keeps the run under 1.5 s.
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    // The capture stream starts 1.5 s after the graph: no frame yet.
    Press(dialog, CQOR::IDC_CAPTURE);
    EXPECT_FALSE(dialog->IsCapturing());
    ASSERT_FALSE(panel_test::ShownMessages().empty());
    EXPECT_EQ(panel_test::ShownMessages().back(), "No frame was captured, so the file has been deleted.");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(InLibrary(path));
}

TEST_F(CaptureModeTest, WithoutAutoNamingTheClipTakesTheNameTypedInTheSaveDialog)
{
    SetDword(kGeneralKey, "Auto Naming", 0);
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const std::string chosen = files.Path() + "/My Holiday.avi";
    const std::string missing = files.Path() + "/no such folder/Lost.avi";
    struct Case {
        std::string typed;
        bool exists;     // the name is there already: the user agrees to replace it
        std::string kept; // where the clip ends up
    };
    // The order counts: the first case leaves the file that the second one replaces. In the third
    // the folder does not exist, so the move cannot succeed, and an empty name stands for the
    // numbered file staying where it was.
    const Case cases[] = {
        {chosen, false, chosen},
        {chosen, true, chosen},
        {missing, false, ""},  // the move fails: the numbered name stays
    };
    for (const Case& c : cases) {
        if (c.exists) {
            ASSERT_TRUE(fs::exists(c.typed));
        }
        // Emptied for each case, so that the checks for a message or for none at the end of the
        // loop speak of this case alone.
        panel_test::ShownMessages().clear();
        Press(dialog, CQOR::IDC_CAPTURE);
        ASSERT_TRUE(dialog->IsCapturing());
        // Taken while the capture runs. After the stop the panel reports the name the clip ended
        // up with, and the numbered one could no longer be asked for.
        const std::string numbered = static_cast<LPCSTR>(dialog->GetCaptureFileName());
        PumpFor(2500);
        // Each answer waits for its own window: the stop pumps messages
        // before the save dialog opens.
        std::vector<Step> steps = {{[] { return ::GetDlgItem(panel_test::ActiveDialog(), 0x480) != nullptr; },
                                    [&] {
                                        // 0x480 is the file name box of the common file dialog
                                        // (edt1). The step waits for that box and not just for
                                        // some active dialog, so it cannot type into another
                                        // window.
                                        HWND save = panel_test::ActiveDialog();
                                        ::SetDlgItemTextA(save, 0x480, c.typed.c_str());
                                        ::SendMessageA(save, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                                       reinterpret_cast<LPARAM>(::GetDlgItem(save, IDOK)));
                                    }}};
        // The file dialog's question whether to replace the file (shown in
        // the program's skin) is answered Yes.
        std::vector<std::string> questions;
        // The hook is set just for the case that expects the question. It refers to the local
        // list, so it is removed right after RunModal, before the list goes out of scope.
        if (c.exists)
            win::SetMessageBoxHook([&questions](HWND, LPCSTR text, LPCSTR, UINT type) {
                questions.push_back(text ? text : "");
                return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
            });
        RunModal(steps, [&] { Press(dialog, CQOR::IDC_CAPTURE); });
        win::SetMessageBoxHook({});
        EXPECT_EQ(questions.size(), c.exists ? 1u : 0u);
        const std::string kept = c.kept.empty() ? numbered : c.kept;
        EXPECT_EQ(std::string(static_cast<LPCSTR>(dialog->GetCaptureFileName())), kept);
        EXPECT_TRUE(fs::exists(kept)) << kept;
        // A successful rename moves the clip, so the numbered file must be gone. When the move
        // failed, the kept name is the numbered one and the file must still be there.
        EXPECT_EQ(fs::exists(numbered), kept == numbered);
        EXPECT_TRUE(media_fixtures::ProbeFile(kept).opened);
        EXPECT_TRUE(InLibrary(kept));
        EXPECT_EQ(LastStoryboardScene(), kept);
        if (c.kept.empty()) {
            ASSERT_FALSE(panel_test::ShownMessages().empty());
            EXPECT_NE(panel_test::ShownMessages().back().find("could not be renamed"), std::string::npos)
                << Messages();
        } else {
            EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
        }
    }
}

TEST_F(CaptureModeTest, ACaptureFolderThatIsMissingGivesTheNameMessageAndNothingElse)
{
    // Changed before Open, so the panel meets the missing folder from the start. The checks below
    // also require that the panel does not create the folder on its own.
    m_services.captureFolder = files.Path() + "/no such folder";
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, CQOR::IDC_CAPTURE);
    EXPECT_FALSE(dialog->IsCapturing());
    ASSERT_FALSE(panel_test::ShownMessages().empty());
    EXPECT_NE(panel_test::ShownMessages().back().find("No name could be made"), std::string::npos) << Messages();
    EXPECT_FALSE(fs::exists(m_services.captureFolder));
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
    EXPECT_TRUE(Enabled(dialog, CQOR::IDC_CAPTURE));
}

TEST_F(CaptureModeTest, AFolderWithoutItsSeparatorAndANameWithSeparatorsStillMakeAName)
{
    // Drops the final slash that the fixture puts on the folder. The name must still land inside
    // the folder and not become a file beside it whose name begins with "captures".
    m_services.captureFolder = captureFolder.substr(0, captureFolder.size() - 1);
    SetString(kGeneralKey, "FileName", "trip/day one");
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const std::string path = CaptureWith(dialog, CQOR::IDC_CAPTURE, 2500);
    // The names count on from call to call across the program's captures.
    EXPECT_EQ(fs::path(path).parent_path().string() + "/", captureFolder);
    // The slash in "trip/day one" would name a subfolder. It becomes an underscore while the space
    // stays, giving for example "trip_day one_007.avi".
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), std::regex(R"(trip_day one_\d{3}\.avi)"))) << path;
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(CaptureModeTest, ClosingTheModeDuringACaptureEndsItAndKeepsTheFile)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // The settings button does nothing while a capture runs.
    bool sheet = false;
    CQORCaptureModeDlg::SetSettingsSheetRunner([&](CQORCaptureModeDlg&, const CString&) { sheet = true; });
    Press(dialog, CQOR::IDC_CAPTURE);
    ASSERT_TRUE(dialog->IsCapturing());
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    PumpFor(2500);
    // Press sends the command straight to the panel whether or not the button is enabled, so this
    // shows that the handler itself refuses during a capture.
    Press(dialog, CQOR::IDC_SETTINGS);
    EXPECT_FALSE(sheet);
    EXPECT_TRUE(dialog->IsCapturing());
    // Leaving the mode takes the panel away, so from here on the test works with the path it saved
    // and no longer touches the dialog pointer.
    view->Modes().SetMode(EditingMode::None);
    PumpFor(200);
    EXPECT_EQ(view->Modes().GetModePanelOf(CQOR::kMode), nullptr);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(media_fixtures::ProbeFile(path).opened);
}

// The devices a machine has: none, sound only, video only.
class CaptureDevicesTest : public CaptureDialogTest, public testing::WithParamInterface<const char*> {
protected:
    // The parameter has to reach the base constructor, since the devices must be listed before
    // SetUp makes the view. GetParam is static in GoogleTest, so it can be used before the
    // parameter interface has been constructed.
    CaptureDevicesTest() : CaptureDialogTest(GetParam()) {}
};

TEST_P(CaptureDevicesTest, ThePanelOffersWhatTheDevicesAllow)
{
    const std::string names = GetParam();
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // An empty list after "card=" or "audio=" means that the machine has none of that kind.
    // "card=;dv=" therefore gives no video but sound, and "audio=;dv=" the reverse.
    const bool video = names.find("card=;") == std::string::npos;
    const bool audio = names.find("audio=;") == std::string::npos;
    EXPECT_EQ(Enabled(dialog, CQOR::IDC_CAPTURE), video || audio);
    EXPECT_EQ(Enabled(dialog, CQOR::IDC_CAPTURE_BOTH), video && audio);
    EXPECT_EQ(Enabled(dialog, CQOR::IDC_CAPTURE_VIDEO), video);
    EXPECT_EQ(Enabled(dialog, CQOR::IDC_STILL), video);
    EXPECT_EQ(Enabled(dialog, CQOR::IDC_VIDEO_CHECK), video);
    EXPECT_EQ(Enabled(dialog, CQOR::IDC_AUDIO_CHECK), audio);
    // With neither device there is nothing to start, so that machine goes straight to closing the
    // panel. With one of them the main button records that stream alone.
    if (video || audio) {
        const std::string path = CaptureWith(dialog, CQOR::IDC_CAPTURE, 2500);
        const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
        ASSERT_TRUE(file.opened) << path;
        EXPECT_EQ(file.Video() != nullptr, video);
        EXPECT_EQ(file.Audio() != nullptr, audio);
    }
    // The panel closes whatever the devices.
    Press(dialog, IDCANCEL);
    PumpFor(100);
    EXPECT_EQ(view->Modes().GetModePanelOf(CQOR::kMode), nullptr);
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

INSTANTIATE_TEST_SUITE_P(Machines, CaptureDevicesTest, testing::Values("card=;audio=;dv=", "card=;dv=", "audio=;dv="));

// A device that is listed but cannot be made: its message, and a panel
// that survives every capture button and closes.
class FailingDeviceTest : public CaptureDialogTest, public testing::WithParamInterface<const char*> {
protected:
    // The listed names stay at the fixture's default, so the failing device is still found and
    // chosen. It fails when the panel tries to make it.
    FailingDeviceTest() : CaptureDialogTest("dv=", GetParam()) {}
};

TEST_P(FailingDeviceTest, TheDeviceIsNamedAndThePanelStaysUsable)
{
    const std::string option = GetParam();
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const char* message = option == "card-fails" ? "video capture device could not" : "audio capture device could not";
    EXPECT_NE(Messages().find(message), std::string::npos) << Messages();
    for (int button : {CQOR::IDC_CAPTURE, CQOR::IDC_CAPTURE_BOTH, CQOR::IDC_CAPTURE_VIDEO, CQOR::IDC_CAPTURE_AUDIO}) {
        // Press would reach the handler even of a grey button, so buttons that a user could not
        // click are passed over here.
        if (!Enabled(dialog, button))
            continue;
        Press(dialog, button);
        PumpFor(2500);
        // The start may have been refused, or the capture may have ended by itself. A second press
        // would then begin a new capture instead of stopping one.
        if (dialog->IsCapturing())
            Press(dialog, button);
        EXPECT_FALSE(dialog->IsCapturing());
    }
    // Captures returns bare names, so the folder, which ends in a slash, is put in front. An empty
    // folder passes too: what counts is that no broken file stays behind.
    for (const std::string& name : Captures(captureFolder)) {
        const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(captureFolder + name);
        EXPECT_TRUE(file.opened) << "only whole captures are left: " << name;
    }
    Press(dialog, IDCANCEL);
    PumpFor(100);
    EXPECT_EQ(view->Modes().GetModePanelOf(CQOR::kMode), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Devices, FailingDeviceTest, testing::Values("card-fails", "audio-fails"));

TEST_F(CaptureModeTest, ADevicePulledOutDuringThePreviewAndDuringACaptureLeavesThePanelUsable)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Pulling the device does not change the panel at once. The failure is acted on while messages
    // are pumped, hence the wait of up to ten seconds that follows.
    capture_testing::PlugSimulatedDevice("card", false);
    // The preview's device failed: said so, and no capture is offered.
    EXPECT_TRUE(PumpUntil([&] { return !Enabled(dialog, CQOR::IDC_CAPTURE); }, 10000));
    EXPECT_NE(Messages().find("capture device stopped working"), std::string::npos) << Messages();
    // No capture was running, so the text about a stopped capture must not appear beside the one
    // about the device.
    EXPECT_EQ(Messages().find("Capture stopped"), std::string::npos) << Messages();
    for (int button : {CQOR::IDC_CAPTURE_BOTH, CQOR::IDC_CAPTURE_VIDEO, CQOR::IDC_CAPTURE_AUDIO, CQOR::IDC_STILL,
                       CQOR::IDC_SEQUENCE})
        EXPECT_FALSE(Enabled(dialog, button)) << button;
    // Sent straight to the panel past the disabled button, to show that the handler also declines
    // while the device is gone.
    Press(dialog, CQOR::IDC_CAPTURE);
    EXPECT_FALSE(dialog->IsCapturing());
    EXPECT_EQ(view->Modes().GetModePanelOf(CQOR::kMode), dialog);
    // The device back: its preview runs again and the capture is offered.
    capture_testing::PlugSimulatedDevice("card", true);
    PumpFor(300);
    // Windows broadcasts this message when devices come or go; here the test sends it. SendMessage
    // returns after the panel has handled it, so the button can be checked on the next line.
    dialog->SendMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    EXPECT_TRUE(Enabled(dialog, CQOR::IDC_CAPTURE));
    Press(dialog, CQOR::IDC_CAPTURE);
    ASSERT_TRUE(dialog->IsCapturing());
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    // Long enough to pass the first frame at 1.5 s, so the capture cut off below holds about a
    // second that is worth keeping.
    PumpFor(2500);
    capture_testing::PlugSimulatedDevice("card", false);
    EXPECT_TRUE(PumpUntil([&] { return !dialog->IsCapturing(); }, 10000)) << "the error ends the capture";
    EXPECT_TRUE(fs::exists(path)) << "what a capture ended by an error took is the user's";
    EXPECT_TRUE(InLibrary(path));
    EXPECT_EQ(view->Modes().GetModePanelOf(CQOR::kMode), dialog);
    capture_testing::PlugSimulatedDevice("card", true);
    PumpFor(300);
    // Cancel is disabled while a capture runs, so finding it enabled shows that the panel has left
    // that state after the error.
    EXPECT_TRUE(Enabled(dialog, IDCANCEL));
}

} // namespace
} // namespace capture_dialog_test
