// Stills and image sequences from the capture panel: a still of the
// current picture as BMP or JPEG, the "Prompt Before" question, the timed
// and manual sequences and their settings dialog, and the manager's
// sequence operations on their own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Win32/CapLib/Core/SequenceDlgs.h"
#include "Win32/CapLib/Mode/tests/CaptureDialogTestSupport.h"
#include "Win32/Utils/GraphEventMessage.h"

namespace capture_dialog_test {
namespace {

namespace fs = std::filesystem;
using CQOR = CQORCaptureModeDlg;
using StillTest = CaptureDialogTest;
using SequenceTest = CaptureDialogTest;

// Tests seed stored sequence settings under this key and read them back from it; SeqType 0 stands
// for timed and 1 for manual, and SeqTime holds the interval in seconds.
constexpr char kSequenceKey[] = "Software\\QOR\\KESTRELON\\CaptureSequence";

// A 24-bit BMP file's size and the frame number drawn into its picture.
struct StillPicture {
    // The height keeps the sign of the file's header, where a negative value marks a top-down
    // picture, so the tests compare its absolute value.
    int width = 0, height = 0;
    int64_t frame = -1;
};

// Reads the whole file into memory and picks the fields out by their byte offsets. A missing,
// short or foreign file gives the default picture, 0 by 0 with frame -1, so the caller's checks
// fail instead of this helper.
StillPicture ReadBmp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    StillPicture picture;
    // 54 is the 14-byte file header plus the 40-byte info header; with that many bytes present,
    // the two copies below stay inside the buffer.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return picture;
    BITMAPINFOHEADER header{};
    std::memcpy(&header, &bytes[14], sizeof(header));
    DWORD offset = 0;
    std::memcpy(&offset, &bytes[10], 4);
    picture.width = header.biWidth;
    picture.height = header.biHeight;
    if (header.biBitCount == 24 && offset < bytes.size())
        picture.frame = capture_testing::ReadFrameNumber(MEDIASUBTYPE_RGB24, header.biWidth, header.biHeight,
                                                         &bytes[offset]);
    return picture;
}

TEST_F(StillTest, AStillIsThePictureAsBmpOrJpegAndGoesToTheLibraryWithoutSceneDetection)
{
    std::vector<std::pair<std::string, BOOL>> handed;
    // Takes the place of the library, so that the path and the scene detection flag of each
    // hand-over can be compared afterwards.
    CQORCaptureModeDlg::SetLibraryHandOver(
        [&](LPCSTR path, int, BOOL detect) { handed.emplace_back(path, detect); });
    for (const char* type : {".BMP", ".JPG"}) {
        SetString(kGeneralKey, "ImageCaptureType", type);
        CQOR* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        // Ticked on purpose: the FALSE expected further down then shows that a still passes over
        // the box, not that the box was clear.
        dialog->CheckDlgButton(CQOR::IDC_DETECT_SCENES, BST_CHECKED);
        Press(dialog, CQOR::IDC_STILL);
        EXPECT_FALSE(dialog->IsCapturing());
        const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(fs::path(path).extension().string(), type);
        if (std::string(type) == ".BMP") {
            const StillPicture picture = ReadBmp(path);
            EXPECT_EQ(picture.width, 320);
            EXPECT_EQ(std::abs(picture.height), 240);
            EXPECT_GE(picture.frame, 0) << "a frame of the card's picture";
        } else {
            const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
            ASSERT_TRUE(file.opened && file.Video());
            EXPECT_EQ(file.Video()->codec, "mjpeg");
            EXPECT_EQ(file.Video()->width, 320);
        }
        ASSERT_FALSE(handed.empty());
        EXPECT_EQ(handed.back().first, path);
        EXPECT_FALSE(handed.back().second) << "no scene detection for a still, checked or not";
        EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
        // Leaves the capture mode and lets waiting messages run, so that the second pass opens the
        // panel afresh with the other type stored.
        view->Modes().SetMode(EditingMode::None);
        panel_test::Pump();
    }
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

TEST_F(StillTest, PromptBeforeAsksFirstAndItsCancelTakesNothing)
{
    SetDword(kGeneralKey, "Prompt Before", 1);
    std::vector<std::string> asked;
    int answer = IDCANCEL;
    // The handler reads the answer through a reference, so changing the variable later changes the
    // reply without installing it again. It also refers to other locals of this test, which is why
    // the earlier handler is put back at the end.
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([&](LPCSTR text, UINT, UINT) {
        asked.emplace_back(text);
        return answer;
    });
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, CQOR::IDC_STILL);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(Captures(captureFolder).empty()) << "cancelled: nothing saved";
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
    answer = IDOK;
    Press(dialog, CQOR::IDC_STILL);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Captures(captureFolder).size(), 1u);
    AfxSetMessageBoxHandler(previous);
}

TEST_F(StillTest, WithoutTheStillRendererTheStillSaysItCannotBeTaken)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Unregistered only after the panel is open, so that the press on the still button is what
    // meets the missing module.
    ASSERT_EQ(plugin_test::CallModuleEntry(KESTRELON_CAPLIB_PLUGIN_MODULES "/Pellmark.so", "DllUnregisterServer"), S_OK);
    Press(dialog, CQOR::IDC_STILL);
    EXPECT_FALSE(dialog->IsCapturing());
    EXPECT_NE(Messages().find("The video capture path could not be built"), std::string::npos) << Messages();
    EXPECT_TRUE(Captures(captureFolder).empty());
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
}

// The sequence settings dialog answered: timed with an interval, or manual.
CaptureDialogTest::Step ChooseSequence(bool timed, const char* interval)
{
    // A step pairs a condition with the action to take once it holds. Both look the dialog up by
    // its caption, since it does not exist yet when the step is made.
    return {[] { return CaptureDialogTest::DialogTitled("Image Sequence Settings") != nullptr; },
            [=] {
                HWND settings = CaptureDialogTest::DialogTitled("Image Sequence Settings");
                // The click tells the dialog which button was chosen; CheckRadioButton then sets
                // the marks of both buttons outright, so that exactly one is set when OK is
                // pressed.
                CaptureDialogTest::Click(settings, timed ? CQORSequenceSettingsDlg::IDC_TIMED
                                                         : CQORSequenceSettingsDlg::IDC_MANUAL);
                ::CheckRadioButton(settings, CQORSequenceSettingsDlg::IDC_TIMED, CQORSequenceSettingsDlg::IDC_MANUAL,
                                   timed ? CQORSequenceSettingsDlg::IDC_TIMED : CQORSequenceSettingsDlg::IDC_MANUAL);
                if (interval)
                    ::SetDlgItemTextA(settings, CQORSequenceSettingsDlg::IDC_INTERVAL, interval);
                CaptureDialogTest::Click(settings, IDOK);
            }};
}

// Returns the count as text, for comparing with strings such as "3". When the window or the
// control is missing the buffer stays empty, which equals no count, so a step waiting for a number
// does not go ahead.
std::string FrameCountOf(HWND dialog)
{
    char text[32] = {};
    ::GetDlgItemTextA(dialog, CQORSequenceFrameDlg::IDC_FRAME_COUNT, text, sizeof(text));
    return text;
}

TEST_F(SequenceTest, ATimedSequenceOfOneSecondTakesThreeFramesInThreeSeconds)
{
    // Set so that the empty message list checked below means something: the question is switched
    // on and a sequence still does not ask.
    SetDword(kGeneralKey, "Prompt Before", 1);
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    HWND timed = nullptr;
    // Until the third frame is seen this is the largest time point, so now minus third is far
    // below zero and the 300 ms condition cannot hold early.
    auto third = std::chrono::steady_clock::time_point::max();
    // OK a moment after the third frame is counted, as a person would: the
    // frame asked for is handed over with the card's next frame.
    RunModal({ChooseSequence(true, "1"),
              {[&] { return (timed = DialogTitled("Timed Image Sequence")) != nullptr && FrameCountOf(timed) == "3"; },
               [&] { third = std::chrono::steady_clock::now(); }},
              {[&] { return std::chrono::steady_clock::now() - third > std::chrono::milliseconds(300); },
               [&] { Click(timed, IDOK); }}},
             [&] { Press(dialog, CQOR::IDC_SEQUENCE); });
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    ASSERT_TRUE(fs::exists(path)) << path;
    // The numbers are drawn into the card's picture, so they tell when a frame was taken, not
    // where it stands in the file. With one second between frames the first and third are about 60
    // apart, for example 10, 40 and 70; the limit of 40 leaves room for uneven timing.
    const std::vector<int64_t> frames = AviFrameNumbers(path);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_GE(frames[0], 0);
    EXPECT_LT(frames[0], frames[1]);
    EXPECT_LT(frames[1], frames[2]);
    // About a second apart at the card's 30 frames a second.
    EXPECT_GT(frames[2] - frames[0], 40);
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << "a sequence never asks first: " << Messages();
    EXPECT_TRUE(InLibrary(path));
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
    EXPECT_EQ(Dword(kSequenceKey, "SeqType"), 0u);
    EXPECT_EQ(Dword(kSequenceKey, "SeqTime"), 1u);
}

TEST_F(SequenceTest, AManualSequenceTakesAFrameAtEachPress)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    HWND manual = nullptr;
    auto started = std::chrono::steady_clock::time_point{};
    // Builds the step for one press. It waits for the count left by the press before and for its
    // own time slot: press(2) needs "1" on show and more than 1200 ms since the start time. That
    // start is set 1500 ms ahead when the dialog is first seen, so the first press comes about
    // 2100 ms after that.
    auto press = [&](int count) {
        return Step{[&, count] {
                        manual = DialogTitled("Image Sequence");
                        return manual && FrameCountOf(manual) == std::to_string(count - 1) &&
                               std::chrono::steady_clock::now() - started > std::chrono::milliseconds(600 * count);
                    },
                    [&] { Click(manual, CQORSeqManualDlg::IDC_TAKE_FRAME); }};
    };
    RunModal({ChooseSequence(false, nullptr),
              {[&] { return DialogTitled("Image Sequence") != nullptr; },
               [&] { started = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500); }},
              press(1), press(2), press(3),
              {[&] {
                   // A fourth slot, 2400 ms after the start time, leaves the last frame time to be
                   // handed over before OK.
                   return manual && FrameCountOf(manual) == "3" &&
                          std::chrono::steady_clock::now() - started > std::chrono::milliseconds(600 * 4);
               },
               [&] { Click(manual, IDOK); }}},
             [&] { Press(dialog, CQOR::IDC_SEQUENCE); });
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    const std::vector<int64_t> frames = AviFrameNumbers(path);
    ASSERT_EQ(frames.size(), 3u) << path;
    EXPECT_LT(frames[0], frames[1]);
    EXPECT_LT(frames[1], frames[2]);
}

TEST_F(SequenceTest, OkOrCancelBeforeAnyFrameLeavesNoFile)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    for (int end : {IDOK, IDCANCEL}) {
        RunModal({ChooseSequence(false, nullptr),
                  {[] { return CaptureDialogTest::DialogTitled("Image Sequence") != nullptr; },
                   [end] { CaptureDialogTest::Click(CaptureDialogTest::DialogTitled("Image Sequence"), end); }}},
                 [&] { Press(dialog, CQOR::IDC_SEQUENCE); });
        EXPECT_TRUE(Captures(captureFolder).empty()) << end;
        EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
    }
    // Cancel in the settings dialog takes nothing either.
    RunModal({{[] { return CaptureDialogTest::DialogTitled("Image Sequence Settings") != nullptr; },
               [] { CaptureDialogTest::Click(CaptureDialogTest::DialogTitled("Image Sequence Settings"), IDCANCEL); }}},
             [&] { Press(dialog, CQOR::IDC_SEQUENCE); });
    EXPECT_TRUE(Captures(captureFolder).empty());
}

TEST_F(SequenceTest, TheSettingsReadFromTheRegistryAreKeptWithinBounds)
{
    // The flags keep a value that is absent apart from a stored 0. An absent type gives 1 and so
    // does an absent time; type 7 becomes 1, time 0 becomes 1, and 4294967295, the largest DWORD,
    // comes down to kMaxInterval.
    const struct {
        bool typeStored;
        DWORD type;
        bool timeStored;
        DWORD time;
        int sequenceType;
        UINT interval;
    } cases[] = {{false, 0, false, 0, 1, 1},        {true, 7, true, 5, 1, 5},      {true, 0, true, 0, 0, 1},
                 {true, 0, true, 4294967295u, 0, CQORSequenceSettingsDlg::kMaxInterval}, {true, 1, true, 30, 1, 30}};
    for (const auto& c : cases) {
        // Clears the values left by the row before, or by an earlier run, so each row starts from
        // nothing stored.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSequenceKey);
        if (c.typeStored)
            SetDword(kSequenceKey, "SeqType", c.type);
        if (c.timeStored)
            SetDword(kSequenceKey, "SeqTime", c.time);
        // The dialog is made but not run: the constructor alone reads the registry and brings the
        // values into range.
        CQORSequenceSettingsDlg settings(kCaptureKey, nullptr, view);
        EXPECT_EQ(settings.m_nSequenceType, c.sequenceType) << c.type;
        EXPECT_EQ(settings.m_nInterval, c.interval) << c.time;
    }
}

TEST_F(SequenceTest, TheIntervalEditRefusesZeroAndAnEmptyDisabledEditMeansOne)
{
    SetDword(kSequenceKey, "SeqType", 0);
    SetDword(kSequenceKey, "SeqTime", 4);
    CQORSequenceSettingsDlg settings(kCaptureKey, nullptr, view);
    bool refused = false;
    INT_PTR result = 0;
    RunModal({{[] { return CaptureDialogTest::DialogTitled("Image Sequence Settings") != nullptr; },
               [&] {
                   HWND dialog = CaptureDialogTest::DialogTitled("Image Sequence Settings");
                   char shown[16] = {};
                   ::GetDlgItemTextA(dialog, CQORSequenceSettingsDlg::IDC_INTERVAL, shown, sizeof(shown));
                   EXPECT_STREQ(shown, "4");
                   ::SetDlgItemTextA(dialog, CQORSequenceSettingsDlg::IDC_INTERVAL, "0");
                   panel_test::ShownMessages().clear();
                   CaptureDialogTest::Click(dialog, IDOK);
                   // Refusal takes two things: a message was shown and the dialog is still open.
                   refused = !panel_test::ShownMessages().empty() &&
                             CaptureDialogTest::DialogTitled("Image Sequence Settings");
                   // Manual: the edit is off; emptied, it means one second.
                   CaptureDialogTest::Click(dialog, CQORSequenceSettingsDlg::IDC_MANUAL);
                   ::CheckRadioButton(dialog, CQORSequenceSettingsDlg::IDC_TIMED, CQORSequenceSettingsDlg::IDC_MANUAL,
                                      CQORSequenceSettingsDlg::IDC_MANUAL);
                   ::SetDlgItemTextA(dialog, CQORSequenceSettingsDlg::IDC_INTERVAL, "");
                   CaptureDialogTest::Click(dialog, IDOK);
               }}},
             [&] { result = settings.DoModal(); });
    EXPECT_TRUE(refused) << "an interval of 0 is refused";
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(settings.m_nSequenceType, 1);
    EXPECT_EQ(settings.m_nInterval, 1u);
    EXPECT_EQ(Dword(kSequenceKey, "SeqTime"), 1u);
}

TEST_F(SequenceTest, TheFrameDialogsEndAsTheirFramesAndTheWriterSay)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    QORCapture* manager = dialog->GetCapture();
    // A writer graph that reports a failure (here: none to report to)
    // ends a frame dialog with Cancel.
    {
        CQORSeqManualDlg manual(manager, view);
        INT_PTR result = 0;
        RunModal({{[] { return CaptureDialogTest::DialogTitled("Image Sequence") != nullptr; },
                   [] {
                       ::SendMessageA(CaptureDialogTest::DialogTitled("Image Sequence"), kGraphEventMessage, 0, 2);
                   }}},
                 [&] { result = manual.DoModal(); });
        EXPECT_EQ(result, IDCANCEL);
    }
    // Below 50 MB a frame dialog ends before the next frame: with the
    // frames taken so far kept (OK), or with Cancel before any.
    ULONGLONG free = 100000000;
    // The source reads the variable at each call, so a step can make the disk fill up while the
    // dialog is open. 100000000 lies above the limit and 49000000 below it, whether a megabyte is
    // counted as 1000000 or 1048576 bytes.
    CQORCaptureModeDlg::SetFreeSpaceSource([&](LPCSTR, ULONGLONG* bytes) {
        *bytes = free;
        return TRUE;
    });
    // With 1, one frame is taken while there is room and the next press ends the dialog with OK
    // and a count of 1; with 0, the very first press finds too little room and ends it with
    // Cancel.
    for (int before : {1, 0}) {
        free = 100000000;
        CQORSeqManualDlg manual(manager, view);
        INT_PTR result = 0;
        RunModal({{[] { return CaptureDialogTest::DialogTitled("Image Sequence") != nullptr; },
                   [&] {
                       HWND frames = CaptureDialogTest::DialogTitled("Image Sequence");
                       for (int i = 0; i < before; ++i)
                           CaptureDialogTest::Click(frames, CQORSeqManualDlg::IDC_TAKE_FRAME);
                       free = 49000000;
                       CaptureDialogTest::Click(frames, CQORSeqManualDlg::IDC_TAKE_FRAME);
                   }}},
                 [&] { result = manual.DoModal(); });
        EXPECT_EQ(result, before ? IDOK : IDCANCEL);
        EXPECT_EQ(manual.GetFramesTaken(), before);
    }
}

TEST_F(SequenceTest, TheManagersSequenceOperationsNeedARunningSequence)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    QORCapture* manager = dialog->GetCapture();
    // No sequence runs yet, so each operation is turned down, the window call with E_POINTER and
    // the other two with E_FAIL.
    EXPECT_EQ(manager->TriggerSequenceFrame(), E_FAIL);
    EXPECT_EQ(manager->SetSequenceNotifyWindow(dialog->GetSafeHwnd(), 0x412), E_POINTER);
    EXPECT_EQ(manager->StopSequenceCapture(), E_FAIL);
    const std::string path = captureFolder + "direct.avi";
    const std::u16string wide(path.begin(), path.end());
    manager->StopPreview();
    ASSERT_EQ(manager->SetupSequenceCapture(wide.c_str()), S_OK);
    EXPECT_EQ(manager->SetSequenceNotifyWindow(dialog->GetSafeHwnd(), 0x412), S_OK);
    EXPECT_EQ(manager->HandleGraphEvent(2), S_OK) << "the writer's graph has nothing to report";
    EXPECT_EQ(manager->StopSequenceCapture(), S_OK);
    // A stop clears the running state, so a second one and a trigger meet the same E_FAIL as
    // before the setup.
    EXPECT_EQ(manager->StopSequenceCapture(), E_FAIL) << "stopped already";
    EXPECT_EQ(manager->TriggerSequenceFrame(), E_FAIL);
}

// The camcorder without a DV panel of its own previews as an ordinary
// device; its still goes through the DV decoder at full resolution.
class DVStillTest : public CaptureDialogTest {
protected:
    DVStillTest() : CaptureDialogTest("card=;audio=") {}
};

TEST_F(DVStillTest, ADvStillIsAFullSizedPicture)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Makes sure the camcorder was picked, so that the size below is that of a DV still and not of
    // another card's 320 by 240 picture.
    ASSERT_TRUE(dialog->GetCapture()->IsDVDevice());
    Press(dialog, CQOR::IDC_STILL);
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    const StillPicture picture = ReadBmp(path);
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(std::abs(picture.height), 480);
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
}

} // namespace
} // namespace capture_dialog_test
