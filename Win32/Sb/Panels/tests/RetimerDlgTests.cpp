// The time-warp dialog and its transport on generated clips: the offered
// compressions and the rates they write at, the stored settings and what
// is made of bad ones, the output names, the paths refused, a start that
// fails, a suspend during a run, the marks, the slider, and a real retime
// read back through libavformat, also run by the library through its seam.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Platform/DShow/Filters/testing/StandInFilters.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/RetimerControlPanel.h"
#include "Win32/Sb/Panels/SceneDialogsForLibrary.h"
#include "Win32/Sb/Panels/tests/ClipDialogTestSupport.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SliderElementProperties.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

namespace fs = std::filesystem;

// Writes a setting straight to the registry, past the dialog, so that values out of range can be
// planted. It must run before the dialog opens to have an effect on it.
void StoreSetting(LPCSTR name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, CRetimerDlg::kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The value is stored as four raw bytes, low byte first, and not as a REG_DWORD: 31 becomes 1F
    // 00 00 00.
    BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                     static_cast<BYTE>(value >> 24)};
    RegSetValueExA(key, name, 0, REG_BINARY, bytes, sizeof bytes);
    RegCloseKey(key);
}

// Gives 0xFFFFFFFF when the key or the value is missing, so a test can tell "nothing saved" from a
// saved 0. A stored 0xFFFFFFFF would look the same.
DWORD StoredSetting(LPCSTR name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, CRetimerDlg::kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes;
    const LONG read = RegQueryValueExA(key, name, nullptr, nullptr, bytes, &size);
    RegCloseKey(key);
    // The bytes are joined low byte first, so 0C 00 00 00 reads as 12. The top byte is widened to
    // DWORD before its shift to keep it out of the sign bit of an int.
    return read == ERROR_SUCCESS ? bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24
                                 : 0xFFFFFFFF;
}

class RetimerTest : public ClipDialogTest {
protected:
    int ComboCount() { return static_cast<int>(retimer->SendDlgItemMessage(CRetimerDlg::kCompression, CB_GETCOUNT)); }
    void ChooseCompression(int index)
    {
        // CB_SETCURSEL changes the list without notifying the parent, so the CBN_SELCHANGE that a
        // user's choice would cause is sent by hand.
        retimer->SendDlgItemMessage(CRetimerDlg::kCompression, CB_SETCURSEL, index);
        retimer->SendMessage(WM_COMMAND, MAKEWPARAM(CRetimerDlg::kCompression, CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(::GetDlgItem(retimer->GetSafeHwnd(), CRetimerDlg::kCompression)));
    }
    void SetOutput(const std::string& path) { ::SetDlgItemTextA(retimer->GetSafeHwnd(), CRetimerDlg::kOutput, path.c_str()); }
    void Seek(int milliseconds)
    {
        // Needs a live player: the panel has none while the dialog is suspended.
        retimer->GetPanel()->GetPlayer()->SeekTo(milliseconds);
        Pump();
    }
    void PanelCommand(UINT id)
    {
        // The panel's handler is called directly, without a button press, so a test can give a
        // command whatever state the button is in.
        retimer->GetPanel()->OnCommand(id, 0, nullptr);
        Pump();
    }
    // Moves a dialog slider as the user does and tells the dialog.
    void MoveSlider(KLSliderCtrl* slider, int position)
    {
        // The position is set first, since the message to the dialog only reports a move and does
        // not make one.
        slider->SetPos(position);
        retimer->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, position),
                             reinterpret_cast<LPARAM>(slider->GetSlider()->GetHwnd()));
    }
};

TEST_F(RetimerTest, DvSizesAndDvClipsOfferDvWrittenAtTheirRates)
{
    // `items` is the number of compressions offered, three when DV is among them, and `selected`
    // is the one chosen on opening. `rateWithDv` is the rate expected once index 2, the DV entry,
    // is chosen.
    struct Case {
        const char* what;
        std::function<std::string()> clip;
        int items;
        int selected;
        float rateWithDv;
    };
    // Each clip is a function, so its file is made only when its own case runs. The first case has
    // the frame size of NTSC DV but runs at 25 frames a second, so choosing DV must change the
    // rate to 29.97. The PAL DV clip opens with DV already chosen and stays at 25.
    const Case cases[] = {
        {"720 x 480 MJPEG", [&] { return ShotsClip("ntsc-size.avi", 1, 720, 480); }, 3, 0, 29.97f},
        {"320 x 240 MJPEG", [&] { return ShotsClip("small.avi", 1); }, 2, 0, 25.0f},
        {"PAL DV", [&] {
             const std::string path = files.File("pal.avi");
             EXPECT_TRUE(playback_test::WriteDvAvi(path, 2, 25, true));
             return path;
         }, 3, 2, 25.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog of the case before is closed here, before the next scene and dialog are made.
        retimer.reset();
        Scene scene(c.clip().c_str());
        CRetimerDlg& dialog = OpenRetimer(scene);
        EXPECT_EQ(ComboCount(), c.items);
        EXPECT_EQ(dialog.GetCompression(), c.selected);
        EXPECT_EQ(static_cast<int>(dialog.SendDlgItemMessage(CRetimerDlg::kCompression, CB_GETCURSEL)), c.selected);
        EXPECT_FLOAT_EQ(dialog.OutputFrameRate(), c.selected == 2 ? c.rateWithDv : 25.0f);
        if (c.items == 3) {
            ChooseCompression(2);
            EXPECT_EQ(dialog.GetCompression(), 2);
            EXPECT_FLOAT_EQ(dialog.OutputFrameRate(), c.rateWithDv);
            // Going back from DV to index 1 shows that the DV rate does not stick.
            ChooseCompression(1);
            EXPECT_FLOAT_EQ(dialog.OutputFrameRate(), 25.0f) << "other compressions keep the clip's rate";
        }
    }
}

TEST_F(RetimerTest, StoredSettingsAreTakenOnlyWithinTheirRanges)
{
    const std::string clip = ShotsClip("settings.avi", 1);
    // `factor` and `interpolation` are what the registry holds. `position` and `speed` are what
    // the factor slider then shows and means, `used` is the interpolation kept, and `sliderAt` is
    // where its slider stands.
    struct Case {
        DWORD factor;
        DWORD interpolation;
        int position;
        float speed;
        int used;
        int sliderAt;
        const char* name;
    };
    // Factors outside 1 to 30 fall back to position 12, and interpolations above 6 fall back to 3.
    // Position 5 means 5 / 10 = 0.5, and position 30 means 30 - 10 = 20. The interpolation slider
    // is coarser than the setting: 3 and 4 both show at 1, yet a stored 4 stays 4.
    const Case cases[] = {
        {0, 4, 12, 2.0f, 4, 1, "default"},
        {31, 0xFFFFFFFF, 12, 2.0f, 3, 1, nullptr},
        {0xFFFFFFFF, 7, 12, 2.0f, 3, 1, nullptr},
        {5, 6, 5, 0.5f, 6, 2, nullptr},
        {10, 0, 10, 1.0f, 0, 0, nullptr},
        {30, 3, 30, 20.0f, 3, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        retimer.reset();
        // The settings go in before OpenRetimer, as the dialog takes them up on opening.
        StoreSetting(CRetimerDlg::kFactorValue, c.factor);
        StoreSetting(CRetimerDlg::kInterpolationValue, c.interpolation);
        Scene scene(clip.c_str());
        CRetimerDlg& dialog = OpenRetimer(scene);
        EXPECT_EQ(dialog.GetFactorPosition(), c.position);
        EXPECT_FLOAT_EQ(dialog.GetFactor(), c.speed);
        EXPECT_EQ(dialog.GetInterpolation(), c.used) << "passed to the filter as it is";
        EXPECT_EQ(dialog.GetInterpolationSlider()->GetPos(), c.sliderAt);
        if (c.name) {
            EXPECT_EQ(Text(dialog, CRetimerDlg::kInterpolationName), c.name);
            EXPECT_EQ(Text(dialog, CRetimerDlg::kInterpolationText), c.name);
        } else {
            // Only the stored 4 is called "default" here; the fallback value 3 has another name,
            // although its slider stands at the same place.
            EXPECT_NE(Text(dialog, CRetimerDlg::kInterpolationName), "default");
        }
    }
    // The factor slider: 1 to 10 in tenths, then whole numbers.
    for (const auto& [position, speed] : {std::pair{1, 0.1f}, {9, 0.9f}, {10, 1.0f}, {11, 1.0f}, {12, 2.0f}, {30, 20.0f}})
        EXPECT_FLOAT_EQ(CRetimerDlg::FactorOfPosition(position), speed) << position;
}

TEST_F(RetimerTest, OutputNamesEndInAviAndUnusablePathsAreRefused)
{
    const std::string clip = ShotsClip("Holiday.avi", 1);
    Scene scene(clip.c_str());
    CRetimerDlg& dialog = OpenRetimer(scene);
    EXPECT_EQ(Text(dialog, CRetimerDlg::kOutput), files.Path() + "/Holiday_warped.avi");
    // A name without an extension keeps its name; a folder's dot is no
    // extension.
    for (const auto& [clipOutput, made] : {std::pair<std::string, std::string>{"/media/holiday", "/media/holiday"},
                                           {"/media/my.films/holiday", "/media/my.films/holiday"},
                                           {"/media/my.films/holiday.mpg", "/media/my.films/holiday_warped.avi"}}) {
        // MakeOutputName takes the clip's path from m_strOutputPath and leaves the result in the
        // same member. Only a path whose last part has an extension is changed: holiday.mpg
        // becomes holiday_warped.avi.
        dialog.m_strOutputPath = clipOutput.c_str();
        dialog.MakeOutputName();
        EXPECT_EQ(std::string(dialog.m_strOutputPath), made);
    }
    // A plain file where a folder is expected makes the path "plain/out.avi" impossible to create.
    std::ofstream(files.File("plain")) << "a file, not a folder";
    std::string upper = clip;
    // "Holiday.avi" has 11 characters, so size() - 11 is where the name starts, and 7 is the
    // length of "Holiday". The folder part keeps its case, so the path differs from the clip's
    // only in the name.
    upper.replace(upper.size() - 11, 7, "HOLIDAY");
    struct Case {
        const char* what;
        std::string typed;
        bool accepted;
    };
    const Case cases[] = {
        {"a one-letter name at the root", "/a.avi", false},
        {"the clip in another case", upper, false},
        {"the clip itself", clip, false},
        {"a folder that cannot be written", files.File("plain/out.avi"), false},
        {"a folder that does not exist", files.File("none/out.avi"), false},
        {"a plain name", files.File("out.avi"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is a BOOL, so it is compared with FALSE before it meets a bool.
        EXPECT_EQ(dialog.CheckOutputPath(c.typed.c_str()) != FALSE, c.accepted);
    }
    EXPECT_FALSE(fs::exists(files.File("out.avi"))) << "the check leaves no file";

    // Start refuses with 61480 and leaves everything as it was.
    SetOutput("/a.avi");
    // SetUp empties the log only once per test, so it is emptied here to count the messages of
    // this Start alone.
    ShownMessages().clear();
    Command(dialog, CRetimerDlg::kStartStop);
    EXPECT_FALSE(dialog.IsRunning());
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_NE(ShownMessages()[0].find("a.avi"), std::string::npos);

    // Names are made ".avi" ones; "clip.avi.mp4" too.
    for (const auto& [typed, taken] : {std::pair<std::string, std::string>{"plain", "plain.avi"},
                                       {"clip.avi.mp4", "clip.avi.mp4.avi"},
                                       {"Loud.AVI", "Loud.AVI"}}) {
        // `typed` goes into the edit field and `taken` is the name the dialog makes of it. ".avi"
        // is added unless the name ends in it already, in either case: "clip.avi.mp4" gains a
        // second ending, while "Loud.AVI" stays.
        const std::string path = files.File(typed);
        SetOutput(path);
        // An existing file answered No: nothing starts.
        std::ofstream(files.File(taken)) << "keep";
        // The answer is queued before Start, because the question about the existing file comes up
        // and is answered inside that command.
        MessageAnswers().push_back(IDNO);
        Command(dialog, CRetimerDlg::kStartStop);
        EXPECT_FALSE(dialog.IsRunning()) << typed;
        EXPECT_EQ(std::string(dialog.m_strOutputPath), files.File(taken)) << typed;
        // Four bytes is the length of "keep".
        EXPECT_EQ(media_fixtures::ReadBytes(files.File(taken)).size(), 4u) << "the file is untouched";
    }
}

TEST_F(RetimerTest, AStartThatFailsGoesBackToPreviewingWithNoFile)
{
    Scene scene(ShotsClip("fails.avi", 2).c_str());
    CRetimerDlg& dialog = OpenRetimer(scene);
    const std::string output = files.File("failed.avi");
    SetOutput(output);
    {
        // Without the time-warp filter the graph cannot be built.
        playback_test::SystemFilterStandIn hidden(CLSID_TimeWarp, nullptr);
        ShownMessages().clear();
        Command(dialog, CRetimerDlg::kStartStop);
    }
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_EQ(Text(dialog, CRetimerDlg::kStartStop), "Start");
    EXPECT_FALSE(fs::exists(output));
    // A failed start must leave a working player behind, or the user could no longer look at the
    // clip or set marks.
    EXPECT_NE(dialog.GetPanel()->GetPlayer(), nullptr) << "previewing again";
    EXPECT_TRUE(Enabled(dialog, CRetimerDlg::kBrowse));
    // One failure gives one box: the dialog must not add its own message to the player's.
    EXPECT_EQ(ShownMessages().size(), 1u) << "the player's message only";
}

TEST_F(RetimerTest, StopAndASuspendDuringARunDeleteTheOutput)
{
    // Eight seconds of source keep the run from finishing before it is stopped.
    Scene scene(ShotsClip("long.avi", 8).c_str());
    CRetimerDlg& dialog = OpenRetimer(scene);
    // The first pass stops the run with the button and the second with a suspend. Both use the
    // same dialog, so the second pass also shows that a stopped dialog can start again.
    for (const bool suspend : {false, true}) {
        SCOPED_TRACE(suspend);
        const std::string output = files.File(suspend ? "suspended.avi" : "stopped.avi");
        SetOutput(output);
        Command(dialog, CRetimerDlg::kStartStop);
        ASSERT_TRUE(dialog.IsRunning());
        // While a run is going the dialog cannot be cancelled, but the start button stays enabled
        // because it is now the way to stop.
        EXPECT_FALSE(Enabled(dialog, IDCANCEL));
        EXPECT_TRUE(Enabled(dialog, CRetimerDlg::kStartStop));
        if (suspend)
            dialog.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND);
        else
            Command(dialog, CRetimerDlg::kStartStop);
        EXPECT_FALSE(dialog.IsRunning());
        EXPECT_FALSE(fs::exists(output));
        // After a suspend there is no player until the resume message arrives, while a plain stop
        // goes back to previewing at once.
        if (suspend) {
            EXPECT_EQ(dialog.GetPanel()->GetPlayer(), nullptr);
            dialog.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
        }
        EXPECT_NE(dialog.GetPanel()->GetPlayer(), nullptr) << "previewing";
        EXPECT_TRUE(Enabled(dialog, IDCANCEL));
    }
    EXPECT_EQ(StoredSetting(CRetimerDlg::kFactorValue), 0xFFFFFFFFu) << "nothing completed, nothing saved";
}

TEST_F(RetimerTest, ASuspendWhilePreviewingAndAClipDeletedMeanwhileLeaveNothingHalfDone)
{
    const std::string clip = ShotsClip("gone.avi", 2);
    Scene scene(clip.c_str());
    CRetimerDlg& dialog = OpenRetimer(scene);
    // The mere question whether the system may suspend already takes the player away, and the
    // message that the suspend was called off brings it back.
    dialog.SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND);
    EXPECT_EQ(dialog.GetPanel()->GetPlayer(), nullptr);
    dialog.SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPENDFAILED);
    ASSERT_NE(dialog.GetPanel()->GetPlayer(), nullptr) << "previewing again";

    // The clip goes while the dialog is open: the suspended player cannot
    // come back, and Start then writes nothing.
    dialog.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND);
    // The clip is removed during the suspend, when no player is there to hold the file open.
    fs::remove(clip);
    dialog.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND);
    EXPECT_EQ(dialog.GetPanel()->GetPlayer(), nullptr);
    const std::string output = files.File("nothing.avi");
    SetOutput(output);
    Command(dialog, CRetimerDlg::kStartStop);
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(Enabled(dialog, IDCANCEL));
    // None of these commands has a player to work on. Nothing is compared afterwards: the test is
    // that they return and that Cancel can still be sent.
    for (UINT id : {CRetimerControlPanel::kPlay, CRetimerControlPanel::kMarkIn, CRetimerControlPanel::kResetMarks})
        PanelCommand(id);
    Command(dialog, IDCANCEL);
}

TEST_F(RetimerTest, TheMarksSwapTheSliderSpansTheClipAndItsEndIsTheClipsEnd)
{
    Scene scene(ShotsClip("marks.avi", 4).c_str());
    CRetimerDlg& dialog = OpenRetimer(scene);
    CRetimerControlPanel* panel = dialog.GetPanel();
    ASSERT_NE(panel->GetPlayer(), nullptr);
    EXPECT_EQ(panel->GetMarkIn(), 0u);
    EXPECT_EQ(panel->GetMarkOut(), 4000u);
    Seek(3000);
    // The position is read back instead of taken as 3000, since a seek may land on a nearby frame.
    const INT later = panel->GetPlayer()->GetPosition();
    PanelCommand(CRetimerControlPanel::kMarkIn);
    Seek(1000);
    const INT earlier = panel->GetPlayer()->GetPosition();
    PanelCommand(CRetimerControlPanel::kMarkOut);
    // The mark in was set near 3000 and the mark out then near 1000. The pair is put in order
    // instead of being refused or left with a negative length.
    EXPECT_EQ(panel->GetMarkIn(), static_cast<DWORD>(earlier)) << "a mark out before the mark in swaps them";
    EXPECT_EQ(panel->GetMarkOut(), static_cast<DWORD>(later));
    // The expected texts come from the panel's own formatter, so this checks which mark each pane
    // shows and not how a time is written.
    CString shownIn, shownOut;
    FormatPanelTime(static_cast<DWORD>(earlier), shownIn);
    FormatPanelTime(static_cast<DWORD>(later), shownOut);
    EXPECT_EQ(panel->GetPaneText(1), shownIn);
    EXPECT_EQ(panel->GetPaneText(2), shownOut);
    PanelCommand(CRetimerControlPanel::kResetMarks);
    EXPECT_EQ(panel->GetMarkIn(), 0u);
    EXPECT_EQ(panel->GetMarkOut(), 4000u);

    // The range ends with the clip and not at the start of its last frame, which at 25 frames a
    // second would be 3960.
    EXPECT_EQ(panel->GetRangeEnd(), 4000.0);
}

// A window that records the panel's reports (0x401).
class PanelOwner : public CWnd {
public:
    // Each pair is the report's code and the time in milliseconds that came with it.
    std::vector<std::pair<WPARAM, LPARAM>> reports;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The report is only noted and still goes on to CWnd, so the window behaves as it would
        // without the recording.
        if (message == PanelMessage::kPlayer)
            reports.emplace_back(wParam, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(RetimerTest, TheSlidersRightEndSeeksToTheRangesEndExactly)
{
    const std::string clip = ShotsClip("slider.avi", 4);
    PanelOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, "Static", "owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CWnd video;
    ASSERT_TRUE(video.CreateEx(0, "Static", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 160, 120), &owner, 1160));
    {
        // The times are in units of 100 nanoseconds: 40000000 is the clip's four seconds, or 4000
        // in the milliseconds the panel reports. The panel lives in an inner block so that it is
        // gone before the owner's window is destroyed.
        CRetimerControlPanel panel(clip.c_str(), 0, 40000000, 400001);
        const RECT place{0, 130, 320, 230};
        ASSERT_TRUE(panel.Create(&owner, CRetimerControlPanel::kWindowId, &place, 0, nullptr));
        panel.SetVideoWindow(&video);
        // The owner takes the dialog's place, so the panel's reports arrive in its `reports`.
        panel.SetDialog(&owner);
        ASSERT_EQ(panel.OpenPreview(), S_OK);
        EXPECT_EQ(panel.GetRangeStart(), 0.0);
        EXPECT_EQ(panel.GetRangeEnd(), 4000.0);
        SliderElement* shuttle = panel.GetShuttle();
        struct Case {
            LONG position;
            WPARAM code;
            WPARAM report;
            LPARAM time;
        };
        // The shuttle runs from 0 to 200 over the whole range, so 100 is 2000 ms and 200 is
        // exactly 4000. A position of 250 is held to the range's end. Tracking is reported with
        // code 8 and letting go with code 9.
        for (const Case& c : {Case{200, SB_ENDSCROLL, 9, 4000}, Case{250, SB_ENDSCROLL, 9, 4000},
                              Case{100, SB_THUMBTRACK, 8, 2000}, Case{0, SB_ENDSCROLL, 9, 0}}) {
            owner.reports.clear();
            // The position is set on the slider alone. The scroll message carries just the code,
            // with a zero high word, so the panel has to ask the slider where it stands.
            shuttle->SetProperty(SliderElementProperties::kPosition, CTaggedValue(c.position), nullptr);
            panel.GetWnd()->SendMessage(WM_HSCROLL, c.code, reinterpret_cast<LPARAM>(shuttle->GetHwnd()));
            ASSERT_EQ(owner.reports.size(), 1u) << c.position;
            EXPECT_EQ(owner.reports[0].first, c.report) << c.position;
            EXPECT_EQ(owner.reports[0].second, c.time) << c.position;
        }
    }
    owner.DestroyWindow();
}

TEST_F(RetimerTest, AClipOfNoLengthHasATenMillisecondSliderAndEqualMarksShowNoProgress)
{
    const std::string clip = ShotsClip("still.avi", 2);
    // Start and end are the same moment, one second into the clip, which gives a range of no
    // length.
    CRetimerControlPanel panel(clip.c_str(), 10000000, 10000000, 400001);
    ASSERT_TRUE(panel.Create(view, CRetimerControlPanel::kWindowId, nullptr, 0, nullptr));
    // Without a player the range is what it is given.
    panel.SetShuttleRange(1000, 1000);
    // An empty range is widened to 10 ms, so turning a slider position into a time never works
    // with a span of zero.
    EXPECT_EQ(panel.GetRangeEnd() - panel.GetRangeStart(), 10.0);

    Scene scene(clip.c_str());
    CRetimerDlg& dialog = OpenRetimer(scene);
    CRetimerControlPanel* shown = dialog.GetPanel();
    Seek(1000);
    // No seek comes between the two commands, so both marks take the same position and the marked
    // part is empty.
    PanelCommand(CRetimerControlPanel::kMarkIn);
    PanelCommand(CRetimerControlPanel::kMarkOut);
    ASSERT_EQ(shown->GetMarkIn(), shown->GetMarkOut());
    // Start with nothing marked is refused at once: one message naming the
    // clip, no question about the file, nothing written, still previewing.
    const std::string output = files.File("empty.avi");
    SetOutput(output);
    ShownMessages().clear();
    Command(dialog, CRetimerDlg::kStartStop);
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_FALSE(shown->IsRunning());
    EXPECT_EQ(Text(dialog, CRetimerDlg::kStartStop), "Start");
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_NE(ShownMessages()[0].find("marked part of still.avi is empty"), std::string::npos) << ShownMessages()[0];
    EXPECT_NE(shown->GetPlayer(), nullptr) << "previewing";
    EXPECT_TRUE(Enabled(dialog, CRetimerDlg::kBrowse));
    // Waits for more than four periods of the panel's timer, so a percentage would have had time
    // to appear. The unsigned difference stays right even if the tick count wraps round.
    const DWORD start = ::GetTickCount();
    PumpUntil([&] { return ::GetTickCount() - start > 4 * ClipPreviewPanel::kTimerMilliseconds; });
    EXPECT_EQ(shown->GetPaneText(0).Find('%'), -1) << "no percentage of nothing";
    EXPECT_FALSE(fs::exists(output));
    // An existing file of that name is neither asked about nor touched.
    std::ofstream(output) << "keep";
    // No answer is queued this time: a question about the existing file would show up as a second
    // message.
    ShownMessages().clear();
    Command(dialog, CRetimerDlg::kStartStop);
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_EQ(ShownMessages().size(), 1u) << "the refusal alone";
    EXPECT_EQ(media_fixtures::ReadBytes(output).size(), 4u);
}

// Reads the frame number of a raw 24-bit frame of the output, stored
// bottom-up.
int FrameNumberOf(const std::vector<unsigned char>& frame, int width, int height)
{
    // Rows of a raw bitmap are padded to a multiple of four bytes: a width of 160 gives 480, and
    // 161 gives 483, rounded up to 484.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    // A packet too short for a whole picture gives -1, which is no frame number the caller
    // expects, so it counts as a miss instead of being read past its end.
    if (frame.size() < stride * static_cast<size_t>(height))
        return -1;
    // The reader asks for points as fractions of the picture counted from the top, while the rows
    // are stored from the bottom. At a height of 120, fy = 0 becomes row 119. The mean of the
    // three channels serves as the brightness.
    return playback_test::ReadFrameNumber([&](double fx, double fy) {
        const int x = static_cast<int>(fx * width);
        const int y = height - 1 - static_cast<int>(fy * height);
        const unsigned char* p = frame.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
        return (p[0] + p[1] + p[2]) / 3;
    });
}

TEST_F(RetimerTest, ARetimeOfTwoSecondsAtTwiceTheLengthWritesFourSecondsOfTheSourceSlowedDown)
{
    const std::string clip = ShotsClip("source.avi", 4);
    CSceneDialogsForLibrary dialogs;
    // The library opens the dialog through this object, so the test takes the program's path from
    // the selected item to the finished file.
    SetLibrarySceneDialogs(&dialogs);
    CLibraryWnd* library = view->GetLibrary();
    ASSERT_EQ(library->AddMediaFile(clip.c_str()), 1);
    library->ShowCategory("Video");
    CLibraryCategory* videos = library->GetCategory("Video");
    ASSERT_EQ(videos->GetCount(), 1);
    videos->GetAt(0)->ModifyFlags(CLibraryItem::kSelected, 0);
    ASSERT_TRUE(library->CanRetime());
    const std::string output = files.File("slow.avi");
    // Looked up anew in every step, since the dialog exists only while RetimeSelected runs. The
    // result is null when another window is on top.
    auto dialog = [] { return dynamic_cast<CRetimerDlg*>(CWnd::FromHandle(ActiveDialog())); };
    // -1 stands for "never measured" and lets the check after the run notice that no percentage
    // was caught.
    double progress = -1, rangeEnd = 0;
    INT position = 0;
    // The first step sets the marks, the compression, the interpolation and the output, the second
    // presses Start, and the third catches the progress. RetimeSelected holds the modal loop
    // meanwhile, and the 30 seconds leave the run time to finish after the last step.
    RunWithSteps({[&] {
                      CRetimerDlg* d = dialog();
                      ASSERT_NE(d, nullptr);
                      CRetimerControlPanel* panel = d->GetPanel();
                      // The fixture's Seek and PanelCommand cannot be used here, as they act on
                      // `retimer`, while this dialog belongs to the library.
                      panel->GetPlayer()->SeekTo(1000);
                      panel->OnCommand(CRetimerControlPanel::kMarkIn, 0, nullptr);
                      panel->GetPlayer()->SeekTo(3000);
                      panel->OnCommand(CRetimerControlPanel::kMarkOut, 0, nullptr);
                      // Index 1 writes uncompressed video, read back below as "rawvideo".
                      // FrameNumberOf depends on that, because it takes the packets for plain
                      // pixels.
                      d->SendDlgItemMessage(CRetimerDlg::kCompression, CB_SETCURSEL, 1);
                      d->SendMessage(WM_COMMAND, MAKEWPARAM(CRetimerDlg::kCompression, CBN_SELCHANGE),
                                     reinterpret_cast<LPARAM>(::GetDlgItem(d->GetSafeHwnd(), CRetimerDlg::kCompression)));
                      // The nearest frame: the numbers stay readable.
                      KLSliderCtrl* smooth = d->GetInterpolationSlider();
                      smooth->SetPos(0);
                      d->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0),
                                     reinterpret_cast<LPARAM>(smooth->GetSlider()->GetHwnd()));
                      ::SetDlgItemTextA(d->GetSafeHwnd(), CRetimerDlg::kOutput, output.c_str());
                  },
                  [&] {
                      ::SendMessageA(ActiveDialog(), WM_COMMAND, MAKEWPARAM(CRetimerDlg::kStartStop, BN_CLICKED),
                                     reinterpret_cast<LPARAM>(::GetDlgItem(ActiveDialog(), CRetimerDlg::kStartStop)));
                  },
                  // The progress while it runs: the part of the marked range
                  // done, not the source time over the range's length.
                  WaitStep([&] {
                      CRetimerDlg* d = dialog();
                      // The run may end before this step catches it. The step then gives up
                      // waiting, and `progress` stays at -1 for the check below to report.
                      if (!d || !d->GetPanel() || !d->GetPanel()->GetPlayer())
                          return true;
                      CRetimerControlPanel* panel = d->GetPanel();
                      // Once the run has left the mark in: one tick of the
                      // panel's timer, beside the position it reads.
                      position = panel->GetPlayer()->GetPosition();
                      // Until the position has passed the mark in at 1000 ms there is no progress
                      // worth comparing, so the step runs again at the next tick.
                      if (!panel->IsRunning() || position <= 1000)
                          return false;
                      // Sending the timer message directly refreshes the pane at once, so the text
                      // and the position just read belong to nearly the same moment.
                      panel->GetWnd()->SendMessage(WM_TIMER, panel->GetTimerId(), 0);
                      // At a position of 2000 the expected share is (2000 - 1000) / 20 = 50 per
                      // cent. Source time over the range's length would give 2000 / 2000 = 100 per
                      // cent, far outside the tolerance of 20.
                      progress = std::atof(panel->GetPaneText(0));
                      rangeEnd = panel->GetRangeEnd();
                      return true;
                  })},
                 [&] { library->RetimeSelected(); }, std::chrono::seconds(30));
    // `dialogs` is local to this test, so the library must not go on pointing to it.
    SetLibrarySceneDialogs(nullptr);
    ASSERT_TRUE(fs::exists(output));
    ASSERT_GE(progress, 0.0) << "a percentage showed while it ran";
    // The position read just before the tick: they differ by what played
    // in between, well under the mark in's 50 per cent.
    EXPECT_NEAR(progress, (position - 1000) / 20.0, 20.0) << position;
    EXPECT_EQ(rangeEnd, 2000.0) << "the slider spans the marked range";
    EXPECT_TRUE(library->IsInLibrary(output.c_str())) << "the library took the output";
    // Position 12 is the slider's default and means a factor of 2, which is why the marked two
    // seconds become four.
    EXPECT_EQ(StoredSetting(CRetimerDlg::kFactorValue), 12u) << "the settings of a completed run are kept";
    EXPECT_EQ(StoredSetting(CRetimerDlg::kInterpolationValue), 0u);

    media_fixtures::ReadBackFile file;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(output, file));
    EXPECT_EQ(file.videoCodec, "rawvideo");
    // Four seconds at 25 frames a second are 100 packets, with one more or less allowed at the
    // ends.
    EXPECT_NEAR(static_cast<double>(file.videoPackets.size()), 4.0 * kRate, 1.0) << "two seconds made four";
    int followed = 0;
    for (size_t k = 0; k < file.videoPackets.size(); ++k) {
        const int number = FrameNumberOf(file.videoPackets[k], file.width, file.height);
        // The mark in at 1000 ms is source frame 25, and each source frame fills two output
        // frames: packets 0 and 1 should show 25, packets 2 and 3 show 26, and packet 99 shows 74.
        // A difference of one frame still counts as following.
        const int expected = kRate + static_cast<int>(k) / 2;
        followed += std::abs(number - expected) <= 1 ? 1 : 0;
    }
    // Nine frames in ten must follow, so 90 of 100; the rest allows for a few frames that are off
    // or cannot be read.
    EXPECT_GE(followed, static_cast<int>(file.videoPackets.size()) * 9 / 10)
        << "each source frame shows twice, from the mark in on";
}

} // namespace
} // namespace panel_test
