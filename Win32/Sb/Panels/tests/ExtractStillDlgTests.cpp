// The still dialog of the cutting room: names as typed (numbering,
// extensions, the remembered type), the picture formats read back, numbered
// names never overwriting, failed grabs and writes leaving the target, the
// clip's own file refused however it is spelt, 16-bit frames, the clipboard,
// and the saved still reaching the library and the storyboard.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/ToneWav.h"
#include "tests/support/FileSizeLimit.h"
#include "Platform/Win/User/Clipboard.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Panels/CuttingRoomPanel.h"
#include "Win32/Sb/Panels/ExtractStillDlg.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"

namespace panel_test {
namespace {

namespace fs = std::filesystem;

// The size keeps each pattern value inside its field: x * 4 reaches 252 and y * 5 reaches 235 in a
// byte, x / 2 reaches 31 and y / 2 reaches 23 in five bits. A larger frame would wrap, and
// neighbouring pixels could no longer be told apart.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Stored() reads this key after a save, and the test of the remembered type writes it before a
// dialog is constructed.
constexpr char kTypeKey[] = "Software\\QOR\\KESTRELO\\General Options";

// A frame of a known pattern: 24-bit (kind 3) or 16-bit 5-5-5 (kind 1).
BITMAPINFOHEADER* PatternFrame(int kind)
{
    // The caller gets the block. The format test frees its own frame with FreeDib; the frames
    // handed out by GrabFrame are not freed on this side.
    BITMAPINFOHEADER* dib = AllocDib(kind, kWidth, kHeight);
    BYTE* bits = GetDibBits(dib);
    const int stride = GetDibStride(dib);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Rows are addressed by the stride, not by the width, because DIB rows are padded to
            // four bytes. The pixel step is 3 bytes for kind 3 and 2 bytes for kind 1.
            BYTE* p = bits + y * stride + x * (kind == 3 ? 3 : 2);
            if (kind == 3) {
                p[0] = static_cast<BYTE>(x * 4);
                p[1] = static_cast<BYTE>(y * 5);
                // Red steps at the middle column, while blue rises with x and green with y, so a
                // mirrored, flipped or channel-swapped picture differs. Pixel (40, 10) holds blue
                // 160, green 50, red 40.
                p[2] = static_cast<BYTE>(x < kWidth / 2 ? 200 : 40);
            } else {
                // Five bits each, blue lowest and red highest. Pixel (40, 10) gives 20 | 5 << 5 |
                // 5 << 10 = 0x14B4, stored low byte first as B4 14.
                const unsigned v = (x / 2) | ((y / 2) << 5) | ((x < kWidth / 2 ? 25u : 5u) << 10);
                p[0] = static_cast<BYTE>(v & 0xFF);
                p[1] = static_cast<BYTE>(v >> 8);
            }
        }
    return dib;
}

// The real dialog with only the frame source replaced, so a test picks the depth of the frame or
// makes the grab fail, and can tell from the counter whether a save got as far as grabbing.
class TestStillDlg : public CExtractStillDlg {
public:
    using CExtractStillDlg::CExtractStillDlg;
    int frameKind = 3; // 0: no frame
    int grabs = 0;

protected:
    BITMAPINFOHEADER* GrabFrame() override
    {
        // Counted before the outcome is known, so a grab that returns no frame counts too. The "no
        // frame" case further down relies on this.
        ++grabs;
        return frameKind ? PatternFrame(frameKind) : nullptr;
    }
};

// Puts the cutting room on a one-scene storyboard whose media is a real picture file. The dialog
// is not opened in SetUp but by Open(), so a test can also construct dialogs without a window.
class StillDialogTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        still = files.File("clip.bmp");
        // The clip is 32 by 24 and the grabbed frames are 64 by 48, so a still written over the
        // clip could not leave the same bytes.
        ASSERT_TRUE(media_fixtures::WriteStill(still, media_fixtures::StillKind::Bmp24, 32, 24));
        auto* scene = new Scene(still.c_str());
        Build({scene});
        // The cast gives null when the mode brought up another panel. The assertion after it then
        // fails SetUp, and the test body does not run on a null panel.
        panel = dynamic_cast<CCuttingRoomPanel*>(EnterMode(0, CCuttingRoomPanel::kMode));
        ASSERT_NE(panel, nullptr);
        // The media folder ends in a separator here. The dialog's proposed name is the clip's file
        // name inside this folder.
        shell.folder = (files.Path() + "/").c_str();
    }
    void TearDown() override
    {
        // The dialog is a child of the panel and was given the view and the scene, so it has to go
        // before the base class takes those down.
        dialog.reset();
        PanelTest::TearDown();
    }
    TestStillDlg& Open()
    {
        dialog = std::make_unique<TestStillDlg>(panel);
        // The view and the clip are set before Create, so they are already in place while the
        // window is being made and the first name is proposed.
        dialog->SetOwnerView(view);
        dialog->SetClip(panel->GetScene());
        EXPECT_TRUE(dialog->Create(CExtractStillDlg::IDD, panel));
        dialog->ShowWindow(SW_SHOW);
        Pump();
        return *dialog;
    }
    // Writes to the control itself and not to the dialog's members. Tests that look at the parsed
    // parts without saving therefore call ParseName themselves.
    void SetName(const std::string& name) { ::SetDlgItemTextA(dialog->GetSafeHwnd(), CExtractStillDlg::kName, name.c_str()); }
    std::string Name()
    {
        // The zeroed buffer makes an empty or unread control come back as an empty string.
        char text[MAX_PATH] = {};
        ::GetDlgItemTextA(dialog->GetSafeHwnd(), CExtractStillDlg::kName, text, sizeof text);
        return text;
    }
    // CheckDlgButton changes the box without sending a click, so the new state counts only once
    // the dialog reads the box itself.
    void Check(int id, bool on) { ::CheckDlgButton(dialog->GetSafeHwnd(), id, on ? BST_CHECKED : BST_UNCHECKED); }
    void Command(int id)
    {
        // The click is sent straight to the dialog and does not go through the button, so it
        // arrives even while the button is disabled. SendMessage returns after the handler has
        // run; Pump then delivers what the handler posted.
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                            reinterpret_cast<LPARAM>(::GetDlgItem(dialog->GetSafeHwnd(), id)));
        Pump();
    }
    std::string Stored()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kTypeKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<none>";
        char value[400] = {};
        // One byte less than the buffer is offered. Registry strings may be stored without a
        // terminator, and the last zero byte then still ends the text.
        DWORD size = sizeof value - 1;
        const LONG result = RegQueryValueExA(key, "LastImageExtractedType", nullptr, nullptr,
                                             reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(key);
        return result == ERROR_SUCCESS ? value : "<none>";
    }

    std::string still;
    CCuttingRoomPanel* panel = nullptr;
    std::unique_ptr<TestStillDlg> dialog;
};

TEST_F(StillDialogTest, ProposesTheClipsNameAndParsesNamesAsTyped)
{
    TestStillDlg& dlg = Open();
    EXPECT_EQ(Name(), files.File("clip.bmp")) << "the clip's name in the media folder";

    Check(CExtractStillDlg::kNumbering, true);
    SetName(files.File("clip_007.jpg"));
    // The name is split at the underscore before the digits: "clip_007.jpg" becomes base "clip",
    // counter 7 and extension ".jpg". The number is written back with three digits, which is why
    // the next name is clip_008 and not clip_8.
    dlg.ParseName();
    EXPECT_EQ(std::string(dlg.GetBase()), files.File("clip"));
    EXPECT_EQ(dlg.GetCounter(), 7);
    EXPECT_EQ(std::string(dlg.GetExtension()), ".jpg");
    // Saving writes clip_007.jpg and shows clip_008.jpg.
    Command(CExtractStillDlg::kSave);
    EXPECT_TRUE(fs::exists(files.File("clip_007.jpg")));
    EXPECT_EQ(Name(), files.File("clip_008.jpg"));

    // clip5: the counter and the base stay.
    SetName(files.File("clip5"));
    // Digits without an underscore are part of the base. The counter is not reset by such a name,
    // so it keeps the 8 left by the save above.
    dlg.ParseName();
    EXPECT_EQ(std::string(dlg.GetBase()), files.File("clip5"));
    EXPECT_EQ(dlg.GetCounter(), 8);

    // clip.png is written as clip.bmp, and .bmp is remembered.
    Check(CExtractStillDlg::kNumbering, false);
    SetName(files.File("shot.png"));
    Command(CExtractStillDlg::kSave);
    EXPECT_TRUE(fs::exists(files.File("shot.bmp")));
    EXPECT_FALSE(fs::exists(files.File("shot.png")));
    EXPECT_EQ(Stored(), ".bmp");

    // An empty name: a message and Save stays disabled.
    ShownMessages().clear();
    SetName("");
    Command(CExtractStillDlg::kSave);
    EXPECT_EQ(ShownMessages().size(), 1u);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg.GetSafeHwnd(), CExtractStillDlg::kSave)));
    // A folder that does not exist.
    ShownMessages().clear();
    SetName(files.File("none/x.bmp"));
    Command(CExtractStillDlg::kSave);
    // Asserted, not just expected, because the next line indexes the first message.
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_NE(ShownMessages()[0].find("cannot be written"), std::string::npos);
}

TEST_F(StillDialogTest, EachFormatReadsBackAsTheGrabbedFrame)
{
    TestStillDlg& dlg = Open();
    // Built by the same function and kind as the dialog's default frame, so it equals what each
    // SaveStill grabs without looking into the dialog.
    BITMAPINFOHEADER* frame = PatternFrame(3);
    const BYTE* bits = GetDibBits(frame);
    const int stride = GetDibStride(frame);
    for (const char* ending : {".bmp", ".dib", ".tif", ".jpg"}) {
        const std::string path = files.File(std::string("f") + ending);
        ASSERT_TRUE(dlg.SaveStill(path.c_str())) << ending;
        media_fixtures::ReferencePicture picture;
        ASSERT_TRUE(media_fixtures::DecodeReferenceFrame(path, 0, picture)) << ending;
        // The sizes are asserted before the pixel loop, which would otherwise ask the picture for
        // pixels it does not have.
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        // JPEG is lossy, so a channel may differ by up to 24 levels. The other formats have to
        // match exactly.
        const int tolerance = std::string(ending) == ".jpg" ? 24 : 0;
        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The DIB keeps its bottom row first, while the decoded picture counts from the
                // top: picture row 0 is compared with DIB row 47.
                const BYTE* p = bits + (kHeight - 1 - y) * stride + x * 3;
                const media_fixtures::Rgb got = picture.At(x, y);
                worst = std::max({worst, std::abs(got.b - p[0]), std::abs(got.g - p[1]), std::abs(got.r - p[2])});
            }
        EXPECT_LE(worst, tolerance) << ending;
    }
    FreeDib(frame);
}

TEST_F(StillDialogTest, NothingTheUserKeepsIsLost)
{
    TestStillDlg& dlg = Open();
    // Numbered names in use are skipped, never replaced.
    const std::string taken = files.File("run_000.bmp");
    // The temporary stream is closed at the end of the statement, so the five bytes are on disk
    // before the save looks for the name.
    std::ofstream(taken) << "taken";
    Check(CExtractStillDlg::kNumbering, true);
    SetName(taken);
    // With run_000 in use the save moves on to run_001 and then proposes run_002, so the counter
    // advances past both the skipped and the written number.
    Command(CExtractStillDlg::kSave);
    EXPECT_EQ(media_fixtures::ReadBytes(taken).size(), 5u) << "the existing numbered file stays";
    EXPECT_TRUE(fs::exists(files.File("run_001.bmp")));
    EXPECT_EQ(Name(), files.File("run_002.bmp"));

    // A failed grab and a failed write leave an existing target whole.
    const std::string kept = files.File("kept.bmp");
    std::ofstream(kept) << "kept";
    // Numbering is still on from the steps above, so the saves that follow do not ask whether to
    // replace the existing file.
    dlg.ParseName();
    dlg.frameKind = 0;
    EXPECT_FALSE(dlg.SaveStill(kept.c_str()));
    dlg.frameKind = 3;
    // SaveStill takes the path as given, and .png is not an ending it can write. The Save button
    // differs: it turns the name into .bmp first, as the first test shows.
    const std::string odd = files.File("kept.png");
    std::ofstream(odd) << "kept";
    ShownMessages().clear();
    EXPECT_FALSE(dlg.SaveStill(odd.c_str()));
    EXPECT_EQ(ShownMessages().size(), 1u) << "the failed write is told";
    EXPECT_EQ(media_fixtures::ReadBytes(kept).size(), 4u);
    EXPECT_EQ(media_fixtures::ReadBytes(odd).size(), 4u);

    // The clip's own file under another spelling, with numbering on or off.
    const auto clipBytes = media_fixtures::ReadBytes(still);
    const std::string folder = fs::path(still).parent_path().string();
    const std::string file = fs::path(still).filename().string();
    const std::string link = files.File("link-to-clip.bmp");
    fs::create_symlink(still, link);
    // None of these equals the clip's path as text. Three differ in dots and slashes, and the link
    // has another name altogether, so comparing strings would miss each of them.
    for (const std::string& spelt : {folder + "/./" + file, folder + "//" + file, "/" + folder + "//./" + file, link}) {
        for (bool numbering : {true, false}) {
            SCOPED_TRACE(spelt + (numbering ? " numbered" : " plain"));
            Check(CExtractStillDlg::kNumbering, numbering);
            // Makes the dialog take in the numbering box, which was just set without a click.
            dlg.ParseName();
            ShownMessages().clear();
            // Without numbering the replace question comes first; Yes
            // brings the refusal.
            if (!numbering)
                MessageAnswers().push_back(IDYES);
            // An unchanged count shows that the refusal comes before the grab, not after it.
            const int grabs = dlg.grabs;
            EXPECT_FALSE(dlg.SaveStill(spelt.c_str()));
            EXPECT_EQ(dlg.grabs, grabs) << "nothing grabbed";
            ASSERT_FALSE(ShownMessages().empty());
            EXPECT_NE(ShownMessages().back().find("is the clip you are working on"), std::string::npos)
                << ShownMessages().back();
            // Drops an answer that was not used up, so that it cannot answer a question in a later
            // round.
            MessageAnswers().clear();
        }
    }
    EXPECT_EQ(media_fixtures::ReadBytes(still), clipBytes) << "the clip is untouched";
    // Checked apart from the clip's bytes: a save that swapped a new file in under the link's name
    // would leave the clip whole and still destroy the link.
    EXPECT_TRUE(fs::is_symlink(link)) << "the link is left as it was";
}

// Saving over a file the user agreed to replace, when the grab or the write
// fails after the question: the old file stays as it was, the user is told
// of a failed write, and no temporary file is left beside it.
TEST_F(StillDialogTest, ASaveThatFailsAfterTheGrabLeavesTheTargetAndNoTemporaryFile)
{
    TestStillDlg& dlg = Open();
    // A folder of its own, so that the listing below holds the target and nothing else unless a
    // temporary file was left.
    const fs::path folder = files.File("kept");
    fs::create_directories(folder);
    struct Case {
        const char* what;
        const char* name;
        int frameKind;
        bool diskFull;
    };
    for (const Case& c : {Case{"no frame", "kept.bmp", 0, false},
                          Case{"the disk fills up: BMP", "kept.bmp", 3, true},
                          Case{"the disk fills up: JPEG", "kept.jpg", 3, true},
                          Case{"the disk fills up: TIFF", "kept.tif", 3, true},
                          Case{"the disk fills up: 16-bit BMP", "kept.bmp", 1, true}}) {
        SCOPED_TRACE(c.what);
        const std::string target = (folder / c.name).string();
        std::ofstream(target) << "kept";
        SetName(target);
        dlg.frameKind = c.frameKind;
        ShownMessages().clear();
        MessageAnswers().push_back(IDYES);
        const int grabs = dlg.grabs;
        {
            // Room for the few bytes of a check, not for the picture.
            testing_support::FileSizeLimit limit(c.diskFull ? 40 : ~0ull);
            // If the limit could not be set, the save would succeed and the case would prove
            // nothing.
            ASSERT_TRUE(!c.diskFull || limit.Active());
            Command(CExtractStillDlg::kSave);
        }
        MessageAnswers().clear();
        EXPECT_EQ(dlg.grabs, grabs + 1) << "the frame was grabbed after the question";
        ASSERT_FALSE(ShownMessages().empty());
        EXPECT_NE(ShownMessages().front().find("exists already"), std::string::npos) << "asked first";
        if (c.diskFull) {
            // The replace question and the report of the failed write, in that order. The case
            // without a frame does not fix the number of messages.
            ASSERT_EQ(ShownMessages().size(), 2u);
            EXPECT_NE(ShownMessages().back().find("could not be written"), std::string::npos) << ShownMessages().back();
        }
        EXPECT_EQ(media_fixtures::ReadBytes(target), std::vector<unsigned char>({'k', 'e', 'p', 't'}));
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string(), c.name) << "no temporary file is left";
        EXPECT_FALSE(view->GetLibrary()->IsInLibrary(target.c_str()));
        // Each case starts from a freshly written target. Removing the last one also means that
        // the final save below meets no existing file and needs no answer.
        fs::remove(target);
    }
    // With room again the same save goes through.
    const std::string target = (folder / "kept.bmp").string();
    SetName(target);
    dlg.frameKind = 3;
    Command(CExtractStillDlg::kSave);
    // 54 bytes are the BMP file header (14) and info header (40), so a larger file holds pixels as
    // well.
    EXPECT_GT(media_fixtures::ReadBytes(target).size(), 54u);
    EXPECT_TRUE(view->GetLibrary()->IsInLibrary(target.c_str()));
}

TEST_F(StillDialogTest, SixteenBitFramesSaveAtTheirDepthAndAreNotCopied)
{
    TestStillDlg& dlg = Open();
    dlg.frameKind = 1;
    const std::string path = files.File("deep.bmp");
    ASSERT_TRUE(dlg.SaveStill(path.c_str()));
    const auto bytes = media_fixtures::ReadBytes(path);
    ASSERT_GT(bytes.size(), 30u);
    // Byte 28 is the low byte of the bit count: 14 bytes of file header, then offset 14 in the
    // info header.
    EXPECT_EQ(bytes[28], 16) << "a 16-bit BMP";

    // Returns -1 when the clipboard cannot be opened, 0 when it holds no DIB, and otherwise the
    // bit depth, so a busy clipboard is not taken for an empty one. The handle belongs to the
    // clipboard and is only locked, never freed.
    auto clipboardDib = [&]() -> int {
        if (!OpenClipboard(nullptr))
            return -1;
        HANDLE data = GetClipboardData(CF_DIB);
        int bits = 0;
        if (data) {
            const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
            bits = header->biBitCount;
            EXPECT_EQ(header->biWidth, kWidth);
            // A 40-byte header plus 48 rows padded to four bytes: 64 * 3 = 192 needs no padding,
            // so 40 + 192 * 48 = 9256 bytes.
            EXPECT_EQ(GlobalSize(data), 40u + static_cast<SIZE_T>(((kWidth * 3 + 3) & ~3) * kHeight));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return bits;
    };
    OpenClipboard(nullptr);
    // Emptied first, so that a DIB left from before cannot be mistaken for a copy of the 16-bit
    // frame. The clipboard must be open for this.
    EmptyClipboard();
    CloseClipboard();
    Command(CExtractStillDlg::kCopy);
    EXPECT_EQ(clipboardDib(), 0) << "nothing copied";
    dlg.frameKind = 3;
    Command(CExtractStillDlg::kCopy);
    EXPECT_EQ(clipboardDib(), 24);
}

TEST_F(StillDialogTest, TheRememberedTypeIsTakenOnlyWhenItIsAUsableString)
{
    struct Case {
        const char* name;
        DWORD type;
        std::string value;
        const char* taken;
    };
    for (const Case& c : {Case{"empty", REG_SZ, "", ".bmp"}, Case{"jpeg", REG_SZ, ".jpg", ".jpg"},
                          Case{"300 bytes", REG_SZ, std::string(300, 'x'), ".bmp"},
                          Case{"a number", REG_DWORD, "\x05\0\0\0", ".bmp"}}) {
        HKEY key = CreateKey(HKEY_CURRENT_USER, kTypeKey);
        ASSERT_NE(key, nullptr);
        RegSetValueExA(key, "LastImageExtractedType", 0, c.type, reinterpret_cast<const BYTE*>(c.value.data()),
                       static_cast<DWORD>(c.type == REG_SZ ? c.value.size() + 1 : 4));
        RegCloseKey(key);
        // No window is created: the remembered type is read during construction, so each case
        // needs a new dialog after the value is written.
        TestStillDlg probe(panel);
        EXPECT_EQ(std::string(probe.GetExtension()), c.taken) << c.name;
    }
}

TEST_F(StillDialogTest, ASavedStillGoesToTheLibraryAndOnRequestTheStoryboard)
{
    Open();
    Check(CExtractStillDlg::kAddToStoryboard, true);
    SetName(files.File("board.bmp"));
    Command(CExtractStillDlg::kSave);
    ASSERT_TRUE(fs::exists(files.File("board.bmp")));
    EXPECT_TRUE(view->GetLibrary()->IsInLibrary(files.File("board.bmp").c_str()));
    bool inBoard = false;
    // The last index is itself a valid slot, hence <=. Items that are not scenes fail the cast and
    // are skipped. Comparing as fs::path makes doubled separators equal.
    for (INT slot = 0; slot <= document->GetLastIndex(); ++slot)
        if (auto* scene = dynamic_cast<Scene*>(document->GetItem(slot)))
            inBoard = inBoard || fs::path(scene->GetMediaPath()) == fs::path(files.File("board.bmp"));
    EXPECT_TRUE(inBoard);
    // The folder is remembered as the folder and its terminator only.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QOR\\Kestrelon\\Directories", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char stored[400] = {};
    DWORD size = sizeof stored;
    ASSERT_EQ(RegQueryValueExA(key, "Last Media Path", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::string(stored), files.Path());
    // The stored size shows what the string comparison cannot: bytes left behind the terminator,
    // such as the file name cut off the path.
    EXPECT_EQ(size, files.Path().size() + 1);
}

// A still saved over a file that a sound clip of the storyboard plays takes
// that clip off its track; the other clips of the track stay, in order.
TEST_F(StillDialogTest, AStillSavedOverAFileASoundClipPlaysDropsThatClip)
{
    Open();
    const std::string song = files.File("song.wav");
    const std::string over = files.File("over.bmp");
    ASSERT_TRUE(outside_testing::WriteWav(song, outside_testing::WavLayout{},
                                          outside_testing::Tone(440, 11025, 11025, 8000)));
    auto* scene = new Scene(RGB(30, 20, 10));
    // The sound sits on a scene of its own in slot 2, not on the scene shown in the cutting room,
    // so the save has to look through the storyboard. SetItem returns 0 on success.
    ASSERT_EQ(document->GetStoryboard()->SetItem(scene, 2), 0);
    AudioClipList clips;
    ASSERT_NE(clips.AddFile(song.c_str(), nullptr, nullptr), nullptr);
    ASSERT_NE(clips.AddFile(song.c_str(), nullptr, nullptr), nullptr);
    // The first clip plays the file the still goes over.
    clips.GetAt(0)->SetSourcePath(over.c_str());
    scene->GetAudio()->SetTrack(1, &clips);
    // Cleared just before the save, so the modified flag checked at the end can only come from it.
    document->GetStoryboard()->SetModified(FALSE);
    // Without numbering the still is written under exactly the name that the first clip refers to.
    // That file does not exist yet, so no replace question comes up.
    Check(CExtractStillDlg::kNumbering, false);
    SetName(over);
    Command(CExtractStillDlg::kSave);
    ASSERT_TRUE(fs::exists(over));
    // Read again from the scene, because the save changes the scene's track and not necessarily
    // the list built above.
    AudioClipList* left = scene->GetAudio()->GetTrack(1);
    ASSERT_NE(left, nullptr);
    ASSERT_EQ(left->GetCount(), 1);
    EXPECT_STREQ(left->GetAt(0)->GetSourcePath(), song.c_str());
    EXPECT_TRUE(document->GetStoryboard()->IsModified());
}

} // namespace
} // namespace panel_test
