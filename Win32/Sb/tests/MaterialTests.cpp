/*
 * Checks the materials behind storyboard scenes: loading and saving their profile entries, keeping
 * in point, duration and media length consistent, dealing with missing, changed or unusable files,
 * and making readers and viewers. A typical test puts a file in the fixture's folder, sets what
 * its reader will report, builds a material and compares its getters. The fixture's m_factory
 * holds the reader scripts by path, and m_shell records beeps, messages, searches and setting
 * reads as strings, so a test can see what the user would be told. Durations are compared in
 * seconds, while the move calls take microseconds.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DocumentMediaSupport.h"
#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Kernel/Time.h"
#include "Win32/Sb/Document/ColorMaterial.h"
#include "Win32/Sb/Document/RealMediaMaterial.h"
#include "Win32/Sb/Document/StillMaterial.h"
#include "Win32/Sb/Document/VideoMaterial.h"
#include "Win32/Sb/Media/GeneratedSource.h"
#include "Win32/Sb/Media/RdxViewer.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "tests/support/Fifo.h"

namespace {

using document_media::MicrosecondsOf;
using document_media::ReaderScript;
using document_media::Seconds;

// The section used by PutEntries and Value below. Tests that save several materials into one
// profile name their own sections instead.
constexpr char kSection[] = "Scene0";

void PutEntries(CProfile& profile, const std::vector<document_media::Entry>& entries)
{
    document_media::PutEntries(profile, kSection, entries);
}

std::string Value(const CProfile& profile, UINT id)
{
    return document_media::ValueOf(profile, kSection, id);
}

double SecondsOf(const CMediaTime& time)
{
    return time.GetSeconds();
}

// Sets the file's last-write time, given in UTC.
bool SetWriteTime(const std::string& path, WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    // Zeroed first, so the milliseconds are 0 and the time falls on a whole second.
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    FILETIME fileTime{};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The steps run in order and stop at the first failure: a file that does not exist or a date
    // that cannot be converted gives false. Creation and access times are passed as null and stay
    // as they are.
    const bool set = file != INVALID_HANDLE_VALUE && SystemTimeToFileTime(&time, &fileTime)
                     && SetFileTime(file, nullptr, nullptr, &fileTime);
    CloseHandle(file);
    return set;
}

// Makes the process's local time zone `zone` (TZ form), as the C library
// reads it, until the object goes.
class ScopedTimeZone {
public:
    // The variable is set by the member's constructor, so it is already in place when Apply makes
    // the C library read it.
    explicit ScopedTimeZone(const char* zone) : m_zone("TZ", zone) { Apply(); }
    ~ScopedTimeZone()
    {
        // Restored by hand, because the member's own destructor runs after this body. Without it,
        // Apply would read the temporary zone again and leave it in force for later tests.
        m_zone.Restore();
        Apply();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    static void Apply()
    {
        // The result is not needed. Calling localtime makes the C library take up the current TZ
        // value.
        const std::time_t now = 0;
        std::localtime(&now);
    }

    document_media::ScopedVariable m_zone;
};

// Adds the two kinds of media these tests use: videos whose file content does not matter, because
// a script answers for the reader, and real picture files that are decoded.
class MaterialTest : public document_media::DocumentMediaTest {
protected:
    // A video file whose reader reports `script`.
    std::string ScriptedVideo(const std::string& name, const ReaderScript& script)
    {
        // The file has to exist as well as the script, since materials look at the file itself for
        // its stamp and for whether it can be used. The script is stored under the full path, the
        // same one the material is given.
        const std::string path = Touch(name);
        m_factory.m_scripts[path] = script;
        return path;
    }

    // The common starting point for the range tests: with ten seconds of media, an in point at 2
    // leaves at most 8 seconds to play.
    ReaderScript TenSecondVideo()
    {
        ReaderScript script;
        script.seconds = 10.0;
        script.width = 352;
        script.height = 288;
        script.frameRate = 25.0;
        script.bitCount = 24;
        return script;
    }

    std::string Still(const std::string& name, int width, int height,
                      media_fixtures::StillKind kind = media_fixtures::StillKind::Bmp24)
    {
        const std::string path = m_folder.File(name);
        // Names such as "media/pic.bmp" contain a folder, which must exist before the picture is
        // written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(media_fixtures::WriteStill(path, kind, width, height));
        return path;
    }
};

// Loading does not fail on bad entries; each one falls back to its own default. Words or a
// negative rate read as 0, a missing audio entry means sound on, and the open-ended flag wins over
// a stored duration.
TEST_F(MaterialTest, SectionsLoadKindsFlagsAndDefaults)
{
    // As the cases show, entry 1021 carries the kind, 1022 the frame rate, 1023 the duration, 1025
    // the open-ended flag and 1028 the audio flag. Durations are written as minutes, seconds and
    // milliseconds, so "01:02.500 ms" is 62.5 seconds.
    struct Case {
        const char* what;
        std::vector<document_media::Entry> entries;
        INT kind;
        double seconds;
        INT openEnded;
        INT audio;
        double rate;
    } const cases[] = {
        {"kind 4 reads as 5", {{1021, "4"}}, 5, 0.0, 0, 1, 0.0},
        {"no audio entry means sound on", {{1021, "2"}, {1023, "00:05.000 ms"}}, 2, 5.0, 0, 1, 0.0},
        {"audio entry 0", {{1021, "1"}, {1028, "0"}}, 1, 0.0, 0, 0, 0.0},
        {"open-ended drops the duration", {{1021, "5"}, {1023, "00:05.000 ms"}, {1025, "1"}}, 5, 0.0, 1, 1, 0.0},
        {"rate and duration", {{1021, "5"}, {1022, "29.97"}, {1023, "01:02.500 ms"}}, 5, 62.5, 0, 1, 29.97},
        {"words where numbers belong", {{1021, "video"}, {1022, "fast"}, {1023, "long"}, {1025, "yes"}}, 0, 0.0, 0, 1,
         0.0},
        {"a negative rate", {{1021, "5"}, {1022, "-12.5"}}, 5, 0.0, 0, 1, 0.0},
        {"an empty section", {}, 0, 0.0, 0, 1, 0.0},
    };
    for (const Case& c : cases) {
        CProfile profile;
        PutEntries(profile, c.entries);
        Material material("", &profile, kSection);
        EXPECT_EQ(material.GetKind(), c.kind) << c.what;
        EXPECT_DOUBLE_EQ(SecondsOf(material.GetDuration()), c.seconds) << c.what;
        EXPECT_EQ(material.IsOpenEnded(), c.openEnded) << c.what;
        EXPECT_EQ(material.GetAudioEnabled(), c.audio) << c.what;
        EXPECT_DOUBLE_EQ(material.GetFrameRate(), c.rate) << c.what;
    }
}

// The in point at 2 of 10 seconds leaves 8, so a request for 9 is cut to 8 and one for -3 becomes
// 0.
TEST_F(MaterialTest, TimedDurationEndsInsideTheMedia)
{
    const std::string path = ScriptedVideo("clip.avi", TenSecondVideo());
    VideoMaterial video(path.c_str(), 15.0, 0, Seconds(2), Seconds(1), 0);
    ASSERT_DOUBLE_EQ(SecondsOf(video.GetMediaLength()), 10.0);
    struct Case {
        double asked;
        double duration;
    } const cases[] = {{5.0, 5.0}, {8.0, 8.0}, {9.0, 8.0}, {-3.0, 0.0}, {0.5, 0.5}};
    for (const Case& c : cases) {
        // Asks for "to the end" first, so that the next call has a flag to clear. A timed duration
        // must leave the material neither running to the end nor open-ended.
        video.SetDuration(Seconds(c.asked), 1);
        EXPECT_EQ(video.GetToEnd(), 1);
        video.SetDuration(Seconds(c.asked), 0);
        EXPECT_DOUBLE_EQ(SecondsOf(video.GetDuration()), c.duration) << c.asked;
        EXPECT_EQ(video.GetToEnd(), 0) << c.asked;
        EXPECT_EQ(video.IsOpenEnded(), 0) << c.asked;
    }
    // The out point changes the duration and leaves the in point alone: 6 - 2 = 4 seconds.
    video.SetOutPoint(Seconds(6));
    EXPECT_DOUBLE_EQ(SecondsOf(video.GetDuration()), 4.0);
    EXPECT_DOUBLE_EQ(SecondsOf(video.GetOutPoint()), 6.0);
}

// The last constructor argument asks for the rest of the media, so the duration of 0 passed in is
// replaced by 10 - 2 = 8. The request is used up at once: GetToEnd is 0 afterwards and the
// material has an ordinary timed duration. The reader's 25 frames a second replace the 15 passed
// in.
TEST_F(MaterialTest, ToEndVideoRunsFromTheInPointToTheEndOnce)
{
    const std::string path = ScriptedVideo("clip.avi", TenSecondVideo());
    VideoMaterial video(path.c_str(), 15.0, 0, Seconds(2), Seconds(0), 1);
    EXPECT_DOUBLE_EQ(SecondsOf(video.GetDuration()), 8.0);
    EXPECT_EQ(video.GetToEnd(), 0);
    EXPECT_DOUBLE_EQ(video.GetFrameRate(), 25.0);
    INT size[2] = {};
    video.GetSize(size);
    EXPECT_EQ(size[0], 352);
    EXPECT_EQ(size[1], 288);
}

// The material plays from 2 to 7 seconds of a 10-second clip. Each end may move up to the media's
// edge but not beyond, and the two ends may not meet. An end shift of 3.0 reaches 10 and is
// allowed, while 3.5 is not. A start shift of 4.9 leaves 0.1 seconds, and 5.0 leaves nothing.
TEST_F(MaterialTest, TimedEndsMoveOnlyInsideTheMedia)
{
    const std::string path = ScriptedVideo("clip.avi", TenSecondVideo());
    VideoMaterial video(path.c_str(), 15.0, 0, Seconds(2), Seconds(5), 0);
    struct Case {
        const char* what;
        double shift;
        INT canMoveStart;
        INT canMoveEnd;
    } const cases[] = {
        {"no move", 0.0, 1, 1},
        {"end to the media's end", 3.0, 1, 1},
        {"end past the media", 3.5, 1, 0},
        {"start to the media's start", -2.0, 1, 1},
        {"start before the media", -2.5, 0, 1},
        {"end onto the in point", -5.0, 0, 0},
        {"end nearly onto the in point", -4.9, 0, 1},
        {"start nearly to the end", 4.9, 1, 0},
        {"start onto the end", 5.0, 0, 0},
    };
    // The two Can calls only ask and leave the material as it is, so each case starts from the
    // same 2 to 7 second range.
    for (const Case& c : cases) {
        EXPECT_EQ(video.CanMoveStart(MicrosecondsOf(c.shift)), c.canMoveStart) << c.what;
        EXPECT_EQ(video.CanMoveEnd(MicrosecondsOf(c.shift)), c.canMoveEnd) << c.what;
    }
    // Moving the start holds the out point at 7, so the in point becomes 3 and the duration
    // shrinks to 4.
    video.MoveStart(MicrosecondsOf(1.0));
    EXPECT_DOUBLE_EQ(SecondsOf(video.GetInPoint()), 3.0);
    EXPECT_DOUBLE_EQ(SecondsOf(video.GetDuration()), 4.0);
    // A move that goes too far is cut at the media's end rather than ignored: 7 + 10 becomes 10.
    video.MoveEnd(MicrosecondsOf(10.0));
    EXPECT_DOUBLE_EQ(SecondsOf(video.GetOutPoint()), 10.0);
    // Going back 3 seconds brings the in point to 0. With the out point held at 10, the duration
    // is now the whole clip.
    video.MoveStart(MicrosecondsOf(-3.0));
    EXPECT_DOUBLE_EQ(SecondsOf(video.GetInPoint()), 0.0);
    EXPECT_DOUBLE_EQ(SecondsOf(video.GetDuration()), 10.0);
}

// An open-ended material has no end to move and no duration to shorten. Its start accepts a shift
// of as much as -100 seconds, its end refuses, and the calls to move them leave the duration at 0,
// even though 3 seconds were passed in.
TEST_F(MaterialTest, OpenEndedMaterialMovesItsStartOnly)
{
    Material open(Material::kKindGenerated, "", 15.0, Seconds(3), 0, 1);
    EXPECT_EQ(open.CanMoveStart(MicrosecondsOf(-100.0)), 1);
    EXPECT_EQ(open.CanMoveEnd(MicrosecondsOf(1.0)), 0);
    open.MoveStart(MicrosecondsOf(1.0));
    open.MoveEnd(MicrosecondsOf(1.0));
    EXPECT_EQ(open.IsOpenEnded(), 1);
    EXPECT_DOUBLE_EQ(SecondsOf(open.GetDuration()), 0.0);

    // The same material with a fixed length of 3 seconds. A shift that would use up the whole
    // length is refused at either end, and 2.9 is still allowed because 0.1 seconds remain.
    Material fixed(Material::kKindGenerated, "", 15.0, Seconds(3), 0, 0);
    EXPECT_EQ(fixed.CanMoveStart(MicrosecondsOf(2.9)), 1);
    EXPECT_EQ(fixed.CanMoveStart(MicrosecondsOf(3.0)), 0);
    EXPECT_EQ(fixed.CanMoveEnd(MicrosecondsOf(-3.0)), 0);
    fixed.MoveEnd(MicrosecondsOf(-1.0));
    EXPECT_DOUBLE_EQ(SecondsOf(fixed.GetDuration()), 2.0);
}

// A file that cannot be opened must give 0, no reader, one beep and one message that names the
// file and says why.
TEST_F(MaterialTest, OpenMediaReaderTellsWhyAFileCannotBeUsed)
{
    const std::string video = ScriptedVideo("clip.avi", TenSecondVideo());
    // Never opened: the open of a pipe waits for its writer.
    testing_support::Fifo pipe(m_folder.File("pipe.avi"));
    testing_support::Fifo soundPipe(m_folder.File("pipe.mp2"));
    std::filesystem::create_directory(m_folder.File("folder.avi"));
    // The four messages tell apart a type that no reader takes (3021), an empty file (3022), a
    // missing one (3025) and something that is not a regular file (3028). A storyboard file counts
    // as a type no reader takes. Pipes must be recognised from what they are before any open.
    struct Case {
        const char* what;
        std::string path;
        UINT message;
    } const cases[] = {
        {"no extension", Touch("noextension"), 3021},
        {"an extension no reader takes", Touch("notes.txt"), 3021},
        {"an empty file", Touch("empty.avi", ""), 3022},
        {"a missing file", m_folder.File("gone.avi"), 3025},
        {"a storyboard file", Touch("board.sbd"), 3021},
        {"a pipe", pipe.Path(), 3028},
        {"a pipe of sound probed for pictures", soundPipe.Path(), 3028},
        {"a folder", m_folder.File("folder.avi"), 3028},
    };
    for (const Case& c : cases) {
        m_shell.m_events.clear();
        CMediaSource* reader = nullptr;
        // Starts at 0, so finding IDOK proves that the message box's answer was passed back to the
        // caller.
        INT answer = 0;
        EXPECT_EQ(OpenMediaReader(c.path.c_str(), &reader, " (suffix)", "Caption", &answer, MB_OKCANCEL), 0) << c.what;
        EXPECT_EQ(reader, nullptr) << c.what;
        EXPECT_EQ(answer, IDOK) << c.what;
        CString text;
        ASSERT_TRUE(FormatResourceMessage(c.message, c.path.c_str(), text)) << c.what;
        EXPECT_NE(std::string(text).find(c.path), std::string::npos) << c.what;
        const std::vector<std::string> expected = {
            "beep " + std::to_string(MB_ICONHAND),
            "message " + std::string(text) + " (suffix) | Caption | " + std::to_string(MB_OKCANCEL),
        };
        EXPECT_EQ(m_shell.Events("beep"), std::vector<std::string>{expected[0]}) << c.what;
        EXPECT_EQ(m_shell.Events("message"), std::vector<std::string>{expected[1]}) << c.what;
        // At most the beep and the message may be recorded. A further event would mean that the
        // call did something else, such as starting a search.
        EXPECT_LT(m_shell.m_events.size(), 3u) << c.what;
    }
    EXPECT_FALSE(pipe.Released() || soundPipe.Released()) << "a pipe was opened";
    // The good file comes last as the counterpart: the call returns 1, accepts a null answer
    // pointer, shows no message and hands over a reader that the caller has to delete.
    m_shell.m_events.clear();
    CMediaSource* reader = nullptr;
    EXPECT_EQ(OpenMediaReader(video.c_str(), &reader, "", "Caption", nullptr, 0), 1);
    EXPECT_NE(reader, nullptr);
    delete reader;
    EXPECT_TRUE(m_shell.Events("message").empty());
}

// Construction and Verify together may show just one message. A file that exists is not enough: a
// storyboard is refused, while a real picture passes.
TEST_F(MaterialTest, VerifyRefusesAStoryboardFileAsMedia)
{
    const std::string board = Touch("board.sbd");
    StillMaterial material(board.c_str(), 15.0, Seconds(5), 0);
    EXPECT_EQ(material.Verify(), 0);
    ASSERT_EQ(m_shell.Events("message").size(), 1u);
    EXPECT_NE(m_shell.Events("message")[0].find("| PRAXOVELLE | 0"), std::string::npos);
    const std::string picture = Still("picture.bmp", 32, 16);
    EXPECT_EQ(StillMaterial(picture.c_str(), 15.0, Seconds(5), 0).Verify(), 1);
}

// The stamp is text made from the last-write time in UTC. If it followed local time, a change of
// time zone alone would make each file in a document look changed.
TEST_F(MaterialTest, FileStampIsTheUtcWriteTimeInAnyTimeZone)
{
    const std::string picture = Still("stamped.bmp", 16, 16);
    ASSERT_TRUE(SetWriteTime(picture, 2001, 2, 3, 4, 5, 6));
    StillMaterial material(picture.c_str(), 15.0, Seconds(5), 0);
    EXPECT_STREQ(material.GetFileStamp(), "2001 02 03 04 05 06 ");
    {
        // In TZ form the number is what has to be added to local time to reach UTC, so "JST-9" is
        // nine hours ahead of it.
        ScopedTimeZone tokyo("JST-9");
        // This Unix time is the same moment, 2001-02-03 04:05:06 UTC. Converting it to local time
        // must give a different value, otherwise the zone did not take effect and the checks below
        // would prove nothing.
        FILETIME utc = win::FileTimeFromUnix(981173106);
        FILETIME local{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        ASSERT_NE(CompareFileTime(&utc, &local), 0) << "the time zone did not change";
        EXPECT_STREQ(material.GetFileStamp(), "2001 02 03 04 05 06 ");
        EXPECT_EQ(material.HasChanged(), 0);
    }
    // A file that does not exist has an empty stamp, not an error.
    StillMaterial gone(m_folder.File("gone.bmp").c_str(), 15.0, Seconds(5), 0);
    EXPECT_STREQ(gone.GetFileStamp(), "");
}

// Share mode 0 makes other opens fail while the handle is held, as when another program is writing
// the file. The stamp must still be found, and a refused open must not be reported as a change.
TEST_F(MaterialTest, AFileHeldOpenWithoutSharingIsNotAChange)
{
    const std::string picture = Still("held.bmp", 16, 16);
    StillMaterial material(picture.c_str(), 15.0, Seconds(5), 0);
    HANDLE held = CreateFileA(picture.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_NE(std::string(material.GetFileStamp()), "");
    EXPECT_EQ(material.HasChanged(), 0);
    CloseHandle(held);
}

// HasChanged goes on answering 1 until AcknowledgeChange takes up the new stamp and asks the
// reader again, which turns the length from 10 into 12 seconds. With nothing left to take up, a
// second acknowledge returns 0.
TEST_F(MaterialTest, ChangedFilesAreNoticedUntilAcknowledged)
{
    const std::string path = ScriptedVideo("clip.avi", TenSecondVideo());
    // The stamp counts whole seconds, so two writes close together could look alike. Setting the
    // years 2010 and 2011 keeps them apart.
    ASSERT_TRUE(SetWriteTime(path, 2010, 1, 1, 0, 0, 0));
    VideoMaterial video(path.c_str(), 15.0, 0, Seconds(1), Seconds(4), 0);
    EXPECT_EQ(video.HasChanged(), 0);
    ASSERT_TRUE(SetWriteTime(path, 2011, 1, 1, 0, 0, 0));
    m_factory.m_scripts[path].seconds = 12.0;
    EXPECT_EQ(video.HasChanged(), 1);
    EXPECT_EQ(video.AcknowledgeChange(), 1);
    EXPECT_DOUBLE_EQ(SecondsOf(video.GetMediaLength()), 12.0);
    EXPECT_EQ(video.HasChanged(), 0);
    EXPECT_EQ(video.AcknowledgeChange(), 0);
}

// Size and bit depth come from the picture itself, and the rate passed as 0 becomes 15.
TEST_F(MaterialTest, StillsTakeTheirPictureFormatAndRateFifteen)
{
    struct Case {
        const char* name;
        media_fixtures::StillKind kind;
        int width;
        int height;
        INT depth;
    } const cases[] = {
        {"true.bmp", media_fixtures::StillKind::Bmp24, 64, 48, 24},
        {"palette.bmp", media_fixtures::StillKind::Bmp8, 40, 30, 8},
        {"photo.png", media_fixtures::StillKind::Png24, 20, 10, 24},
    };
    for (const Case& c : cases) {
        StillMaterial still(Still(c.name, c.width, c.height, c.kind).c_str(), 0.0, Seconds(5), 0);
        INT size[2] = {};
        still.GetSize(size);
        EXPECT_EQ(size[0], c.width) << c.name;
        EXPECT_EQ(size[1], c.height) << c.name;
        EXPECT_EQ(still.GetBitDepth(), c.depth) << c.name;
        EXPECT_DOUBLE_EQ(still.GetFrameRate(), 15.0) << c.name;
        EXPECT_EQ(still.GetKind(), Material::kKindStill) << c.name;
        std::unique_ptr<CMediaSource> reader(still.CreateReader());
        ASSERT_NE(reader, nullptr) << c.name;
        // The reader's output size is the same 160 by 120 for all three pictures, whatever their
        // own sizes are.
        EXPECT_EQ(reader->m_nOutWidth, 160) << c.name;
        EXPECT_EQ(reader->m_nOutHeight, 120) << c.name;
    }
}

// Clone mixes two sources. Size and depth are read from the file as it is now, 32 by 16 at 8 bits,
// not the 64 by 48 that the original loaded. Duration, stored flag and audio setting are carried
// over from the original.
TEST_F(MaterialTest, CloneOfAChangedStillReadsTheFileAgain)
{
    const std::string path = Still("changing.bmp", 64, 48);
    StillMaterial still(path.c_str(), 15.0, Seconds(5), 1);
    still.SetAudioEnabled(0);
    ASSERT_TRUE(media_fixtures::WriteStill(path, media_fixtures::StillKind::Bmp8, 32, 16));
    std::unique_ptr<Material> copy(still.Clone());
    INT size[2] = {};
    copy->GetSize(size);
    EXPECT_EQ(size[0], 32);
    EXPECT_EQ(size[1], 16);
    EXPECT_EQ(copy->GetBitDepth(), 8);
    EXPECT_EQ(copy->GetStoredFlag(), 1);
    EXPECT_EQ(copy->GetAudioEnabled(), 0);
    EXPECT_DOUBLE_EQ(SecondsOf(copy->GetDuration()), 5.0);
}

// In a stored path "$" stands for the document's folder, so a document can be moved together with
// its media. Media outside that folder is reached through "..", and with no document folder the
// whole path is written.
TEST_F(MaterialTest, PathsAreSavedRelativeToTheDocumentOrWhole)
{
    const std::string picture = Still("media/pic.bmp", 16, 16);
    StillMaterial still(picture.c_str(), 15.0, Seconds(5), 0);
    struct Case {
        std::string documentFolder;
        std::string stored;
    } const cases[] = {
        {m_folder.File("docs/"), "$\\..\\media\\pic.bmp"},
        {m_folder.Path(), "$\\media\\pic.bmp"},
        {"", picture},
    };
    for (const Case& c : cases) {
        CProfile profile;
        still.Save(c.documentFolder.c_str(), &profile, kSection);
        EXPECT_EQ(Value(profile, Material::kKeyPath), c.stored) << c.documentFolder;
        EXPECT_STREQ(profile.GetValue(kSection, "Comment"), "Material Begin");
    }
    // A colour has no file, so its path is the fixed word "Color", written as it is even when
    // there is a document folder.
    ColorMaterial colour(RGB(1, 2, 3), Seconds(2), 15.0, 0);
    CProfile profile;
    colour.Save(m_folder.Path().c_str(), &profile, kSection);
    EXPECT_EQ(Value(profile, Material::kKeyPath), "Color");
}

// Three materials share one profile, each in its own section, and go through a save and reload
// before they are compared. The same document folder is used both ways, so the relative paths
// resolve back to the original ones.
TEST_F(MaterialTest, EveryKindComesBackThroughTheDocument)
{
    const std::string documentFolder = m_folder.File("docs");
    const std::string picture = Still("media/pic.bmp", 64, 48);
    ReaderScript script = TenSecondVideo();
    const std::string clip = ScriptedVideo("media/clip.avi", script);
    CProfile profile;
    profile.SetSection("Still");
    StillMaterial still(picture.c_str(), 15.0, Seconds(7), 1);
    still.SetAudioEnabled(0);
    still.Save(documentFolder.c_str(), &profile, "Still");
    VideoMaterial video(clip.c_str(), 15.0, 0, Seconds(2.5), Seconds(4), 0);
    video.Save(documentFolder.c_str(), &profile, "Video");
    ColorMaterial colour(RGB(10, 20, 30), Seconds(3), 0.0, 0);
    colour.Save(documentFolder.c_str(), &profile, "Color");

    CProfile reloaded;
    RoundTrip(profile, reloaded);

    StillMaterial stillBack(documentFolder.c_str(), &reloaded, "Still");
    EXPECT_STREQ(stillBack.GetPath(), picture.c_str());
    EXPECT_EQ(stillBack.GetKind(), 1);
    EXPECT_DOUBLE_EQ(SecondsOf(stillBack.GetDuration()), 7.0);
    EXPECT_EQ(stillBack.GetStoredFlag(), 1);
    EXPECT_EQ(stillBack.GetAudioEnabled(), 0);
    INT size[2] = {};
    stillBack.GetSize(size);
    EXPECT_EQ(size[0], 64);

    VideoMaterial videoBack(documentFolder.c_str(), &reloaded, "Video");
    EXPECT_STREQ(videoBack.GetPath(), clip.c_str());
    EXPECT_EQ(videoBack.GetKind(), 2);
    EXPECT_DOUBLE_EQ(SecondsOf(videoBack.GetInPoint()), 2.5);
    EXPECT_DOUBLE_EQ(SecondsOf(videoBack.GetDuration()), 4.0);
    // The reader script still answers for the clip's path, so the length can be had again from the
    // media when the material is loaded.
    EXPECT_DOUBLE_EQ(SecondsOf(videoBack.GetMediaLength()), 10.0);
    EXPECT_DOUBLE_EQ(videoBack.GetFrameRate(), 25.0);
    EXPECT_EQ(videoBack.GetAudioEnabled(), 1);

    // The last argument is 0 for the current layout and 1 for the older one, as the next test
    // shows.
    ColorMaterial colourBack(documentFolder.c_str(), &reloaded, "Color", 0);
    EXPECT_EQ(colourBack.GetKind(), 5);
    EXPECT_EQ(colourBack.GetColor(), RGB(10, 20, 30));
    EXPECT_DOUBLE_EQ(SecondsOf(colourBack.GetDuration()), 3.0);
    // A rate of 0 is kept for colours, unlike stills, which turn it into 15.
    EXPECT_DOUBLE_EQ(colourBack.GetFrameRate(), 0.0);
    EXPECT_STREQ(colourBack.GetPath(), "Color");
    EXPECT_TRUE(m_shell.Events("message").empty());
}

// Both colour entries are present, so the result shows which one was read: 1092 in the older
// layout (255) and 1304 in the current one (65280). The stored kind 4 loads as 5.
TEST_F(MaterialTest, OlderColourScenesKeepTheirColourUnderTheOldName)
{
    CProfile profile;
    PutEntries(profile, {{1021, "4"}, {1092, "255"}, {1304, "65280"}});
    EXPECT_EQ(ColorMaterial("", &profile, kSection, 1).GetColor(), 255u);
    EXPECT_EQ(ColorMaterial("", &profile, kSection, 0).GetColor(), 65280u);
    EXPECT_EQ(ColorMaterial("", &profile, kSection, 1).GetKind(), 5);
}

// The stored path resolves to media/clip.avi, which does not exist, so the shell is asked to find
// it. The material then takes the path the shell returns and opens that file.
TEST_F(MaterialTest, MissingMediaIsResolvedAndSearchedFor)
{
    const std::string documentFolder = m_folder.File("docs");
    const std::string found = ScriptedVideo("found/clip.avi", TenSecondVideo());
    const std::string resolved = m_folder.File("media/clip.avi");
    // This is the shell's answer to the search. It has to be set before the material is built,
    // because the constructor does the searching.
    m_shell.m_replacements[resolved] = found;
    CProfile profile;
    PutEntries(profile, {{1020, "$\\..\\media\\clip.avi"}, {1021, "2"}, {1023, "00:03.000 ms"}});
    VideoMaterial video(documentFolder.c_str(), &profile, kSection);
    EXPECT_EQ(m_shell.Events("search"), std::vector<std::string>{"search " + resolved + " 01"});
    EXPECT_STREQ(video.GetPath(), found.c_str());
    EXPECT_DOUBLE_EQ(SecondsOf(video.GetMediaLength()), 10.0);

    m_shell.m_events.clear();
    // With no document folder there is nothing to resolve "$" against. The path stays as stored,
    // no search is made, and the size falls back to 320 by 240 with a length of 0.
    VideoMaterial clipboard("", &profile, kSection);
    EXPECT_TRUE(m_shell.Events("search").empty());
    EXPECT_STREQ(clipboard.GetPath(), "$\\..\\media\\clip.avi");
    INT size[2] = {};
    clipboard.GetSize(size);
    EXPECT_EQ(size[0], 320);
    EXPECT_EQ(size[1], 240);
    EXPECT_DOUBLE_EQ(SecondsOf(clipboard.GetMediaLength()), 0.0);
}

// A stored media path that names something other than a media file (a
// folder, a pipe, a device, a storyboard file such as the one that names
// it) is offered to the user as a missing one is, with the words that say
// why, naming it; the pipe is never opened.
TEST_F(MaterialTest, AStoredPathThatNamesNoMediaFileIsAskedAboutWithWhy)
{
    const std::string documentFolder = m_folder.File("docs");
    testing_support::Fifo pipe(m_folder.File("pipe.avi"));
    ASSERT_TRUE(std::filesystem::create_directory(m_folder.File("folder.avi")));
    // A link with an ordinary media name that leads to a device. The check must judge the target,
    // because reading /dev/zero would never reach an end.
    std::filesystem::create_symlink("/dev/zero", m_folder.File("device.avi"));
    const struct Case {
        const char* what;
        std::string path;
        UINT message;
    } cases[] = {
        {"a pipe", pipe.Path(), 3028},
        {"a folder", m_folder.File("folder.avi"), 3028},
        {"a device", m_folder.File("device.avi"), 3028},
        {"a storyboard file", Touch("board.sbd"), 3021},
    };
    for (const Case& c : cases) {
        m_shell.m_events.clear();
        CProfile profile;
        PutEntries(profile, {{1020, c.path}, {1021, "2"}, {1023, "00:03.000 ms"}});
        VideoMaterial video(documentFolder.c_str(), &profile, kSection);
        CString text;
        ASSERT_TRUE(FormatResourceMessage(c.message, c.path.c_str(), text)) << c.what;
        // The shell gets the path together with the same text that OpenMediaReader would show for
        // it, as an "unusable" event and not as a search. It offers no replacement here, so the
        // material keeps the stored path.
        EXPECT_EQ(m_shell.Events("unusable"),
                  std::vector<std::string>{"unusable " + c.path + " | " + static_cast<LPCSTR>(text) + " 01"})
            << c.what;
        EXPECT_TRUE(m_shell.Events("search").empty()) << c.what;
        EXPECT_STREQ(video.GetPath(), c.path.c_str()) << c.what;
    }
    EXPECT_FALSE(pipe.Released()) << "the pipe was opened";
}

// What the reader reports about sound, subtype and depth must be kept in the material, so that it
// can be asked for without the reader.
TEST_F(MaterialTest, VideoKeepsTheSoundFormatAndSubtypeOfItsReader)
{
    ReaderScript script = TenSecondVideo();
    script.sound = document_media::Pcm(2, 22050, 16);
    script.subtypeResult = 1;
    script.subtype.Data1 = 0x3334504D;
    script.bitCount = 16;
    VideoMaterial video(ScriptedVideo("sound.avi", script).c_str(), 15.0, 0, Seconds(0), Seconds(2), 0);
    ASSERT_EQ(video.HasAudioFormat(), 1);
    const PCMWAVEFORMAT* format = video.GetAudioFormat();
    EXPECT_EQ(format->wf.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format->wf.nChannels, 2);
    EXPECT_EQ(format->wf.nSamplesPerSec, 22050u);
    // Bytes per second follow from the format: 22050 samples x 2 channels x 2 bytes = 88200.
    EXPECT_EQ(format->wf.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(format->wBitsPerSample, 16);
    GUID subtype{};
    EXPECT_EQ(video.GetVideoSubtype(&subtype), 1);
    EXPECT_EQ(subtype.Data1, 0x3334504Du);
    EXPECT_EQ(video.GetBitDepth(), 16);

    VideoMaterial silent(ScriptedVideo("silent.avi", TenSecondVideo()).c_str(), 15.0, 0, Seconds(0), Seconds(2), 0);
    EXPECT_EQ(silent.HasAudioFormat(), 0);
    // A clip without sound gives a null format, so callers have to check HasAudioFormat or the
    // pointer first.
    EXPECT_EQ(silent.GetAudioFormat(), nullptr);
}

TEST_F(MaterialTest, RealMediaTakesTheClipTexts)
{
    media_fixtures::RealMediaClip clip;
    clip.title = "Harbour";
    clip.author = "Kestrelon Tests";
    clip.copyright = "(c) 2024";
    const std::string path = m_folder.File("clip.rm");
    ASSERT_TRUE(media_fixtures::WriteRealMedia(path, clip));
    RealMediaMaterial real(path.c_str(), 15.0, 0, Seconds(0), Seconds(0), 1);
    EXPECT_STREQ(real.GetMediaInfoText1(), "Kestrelon Tests");
    EXPECT_STREQ(real.GetMediaInfoText2(), "Harbour");
    EXPECT_STREQ(real.GetMediaInfoText3(), "(c) 2024");
    EXPECT_EQ(real.GetMediaFlag1(), 0);
    EXPECT_EQ(real.GetMediaFlag2(), 0);
    // The length is read from a real file and need not be exactly one second, hence the tolerance.
    // The duration must equal it exactly, because the material was asked to run to the end.
    EXPECT_NEAR(SecondsOf(real.GetMediaLength()), 1.0, 0.11);
    EXPECT_DOUBLE_EQ(SecondsOf(real.GetDuration()), SecondsOf(real.GetMediaLength()));
    std::unique_ptr<Material> copy(real.Clone());
    EXPECT_STREQ(copy->GetMediaInfoText2(), "Harbour");
    // Kind 2 is the number that video materials report as well, so the kind alone does not tell
    // the two apart.
    EXPECT_EQ(copy->GetKind(), 2);
}

// A colour needs no file, so it can always be verified and opened. Its ends refuse even a shift of
// 0, so the Can calls say no to any dragging of its ends here.
TEST_F(MaterialTest, ColourMaterialPaintsThroughTheEffectOnlySource)
{
    ColorMaterial colour(RGB(200, 10, 10), Seconds(4), 0.0, 0);
    EXPECT_STREQ(colour.GetPath(), "Color");
    EXPECT_EQ(colour.Verify(), 1);
    EXPECT_EQ(colour.CanOpen(), 1);
    EXPECT_EQ(colour.CanMoveStart(0), 0);
    EXPECT_EQ(colour.CanMoveEnd(0), 0);
    EXPECT_EQ(colour.IsFileBased(), 0);
    std::unique_ptr<CMediaSource> reader(colour.CreateReader());
    auto* source = dynamic_cast<CEffectOnlySource*>(reader.get());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->m_nFillColor, RGB(200, 10, 10));
    EXPECT_EQ(source->m_nOutWidth, 320);
    EXPECT_EQ(source->m_nOutHeight, 240);
    // The stored rate of 0 cannot give a frame time, so the source runs at 15 frames a second:
    // 1,000,000 / 15, rounded to 66667 microseconds. The material's own rate stays 0, as the clone
    // shows below.
    EXPECT_DOUBLE_EQ(source->GetFrameTime().GetTotalMicroseconds(), 66667.0);
    const COLORREF blue = RGB(0, 0, 255);
    colour.SetColor(&blue);
    EXPECT_EQ(colour.GetColor(), blue);
    EXPECT_EQ(colour.AcknowledgeChange(), 0);
    std::unique_ptr<Material> copy(colour.Clone());
    EXPECT_EQ(copy->GetColor(), blue);
    EXPECT_DOUBLE_EQ(copy->GetFrameRate(), 0.0);
}

// The setting is read when a material is built, once for each one. Changing it affects later
// materials, not those that already exist.
TEST_F(MaterialTest, NewMaterialsTakeTheApplicationAudioSetting)
{
    m_shell.m_nNewMediaAudio = 0;
    ColorMaterial colour(RGB(1, 1, 1), Seconds(1), 15.0, 0);
    EXPECT_EQ(colour.GetAudioEnabled(), 0);
    EXPECT_EQ(m_shell.Events("setting"), std::vector<std::string>{"setting General Options/NewMediaWithAudio"});
    m_shell.m_nNewMediaAudio = 1;
    EXPECT_EQ(ColorMaterial(RGB(1, 1, 1), Seconds(1), 15.0, 0).GetAudioEnabled(), 1);
}

// Viewers that count themselves and are valid as told.
class CountingViewers : public CViewerFactory {
public:
    // Counts itself in and out through a pointer into the factory, so the factory must live longer
    // than each viewer it makes.
    class Viewer : public RDXViewer {
    public:
        Viewer(bool valid, int* alive) : RDXViewer(nullptr), m_pAlive(alive)
        {
            m_bValid = valid ? 1 : 0;
            ++*m_pAlive;
        }
        ~Viewer() override { --*m_pAlive; }
        int* m_pAlive;
    };

    RDXViewer* CreateStillViewer(CMediaSource* source, RDXControl*, DWORD) override
    {
        // The factory takes over the source it is given. This viewer has no use for it, so it is
        // deleted here and would otherwise leak.
        delete source;
        ++m_nStills;
        return new Viewer(true, &m_nAlive);
    }
    RDXViewer* CreateVideoViewer(LPCSTR, INT inMs, INT outMs, RDXControl*, DWORD, INT, INT) override
    {
        m_videoTimes = {inMs, outMs};
        // Validity as told applies to video viewers; still viewers are always made valid.
        return new Viewer(m_bValid, &m_nAlive);
    }

    bool m_bValid = true;
    int m_nAlive = 0;
    int m_nStills = 0;
    std::pair<INT, INT> m_videoTimes;
};

// Installs a viewer factory for the life of the object and puts the previous one back. Declare it
// after the factory, so that it is destroyed first and no pointer to a dead factory stays
// installed.
class ScopedViewers {
public:
    explicit ScopedViewers(CViewerFactory* factory) : m_previous(CViewerFactory::Set(factory)) {}
    ~ScopedViewers() { CViewerFactory::Set(m_previous); }
    ScopedViewers(const ScopedViewers&) = delete;
    ScopedViewers& operator=(const ScopedViewers&) = delete;

private:
    CViewerFactory* m_previous;
};

// A material keeps its viewer and returns the same one on later calls until ReleaseViewer deletes
// it. An invalid viewer is deleted at once and null is returned, so the next call can try again.
TEST_F(MaterialTest, ViewersAreMadeOnceAndInvalidOnesAreNotKept)
{
    CountingViewers viewers;
    ScopedViewers installed(&viewers);
    VideoMaterial video(ScriptedVideo("clip.avi", TenSecondVideo()).c_str(), 15.0, 0, Seconds(1.5), Seconds(2), 0);
    viewers.m_bValid = false;
    EXPECT_EQ(video.CreateViewer(nullptr, 7, 0), nullptr);
    EXPECT_EQ(viewers.m_nAlive, 0);
    viewers.m_bValid = true;
    RDXViewer* viewer = video.CreateViewer(nullptr, 7, 0);
    ASSERT_NE(viewer, nullptr);
    // The range is passed on in milliseconds: the in point at 1.5 seconds gives 1500, and 2
    // seconds of duration end at 3500.
    EXPECT_EQ(viewers.m_videoTimes, (std::pair<INT, INT>{1500, 3500}));
    EXPECT_EQ(video.CreateViewer(nullptr, 7, 0), viewer);
    EXPECT_EQ(video.GetViewer(), viewer);
    video.ReleaseViewer();
    EXPECT_EQ(viewers.m_nAlive, 0);

    StillMaterial still(Still("pic.bmp", 8, 8).c_str(), 15.0, Seconds(2), 0);
    EXPECT_NE(still.CreateViewer(nullptr, 1, 0), nullptr);
    ColorMaterial colour(RGB(1, 2, 3), Seconds(2), 15.0, 0);
    EXPECT_NE(colour.CreateViewer(nullptr, 1, 0), nullptr);
    // Stills and colours both get their viewer through CreateStillViewer, one call each.
    EXPECT_EQ(viewers.m_nStills, 2);
}

TEST_F(MaterialTest, AStillWithoutAReaderSaysSoAndHasNoViewer)
{
    std::vector<std::string> shown;
    // The handler writes into the local `shown`, so it has to be removed before this function
    // returns.
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([&](LPCSTR text, UINT, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    const std::string path = Still("vanishing.bmp", 8, 8);
    StillMaterial still(path.c_str(), 15.0, Seconds(2), 0);
    // Removed only after the material was built, so construction succeeds and it is the later
    // attempt to get a reader that fails.
    std::filesystem::remove(path);
    EXPECT_EQ(still.CreateViewer(nullptr, 1, 0), nullptr);
    // Put back before the first ASSERT, which could leave the function early with the handler
    // still installed.
    AfxSetMessageBoxHandler(previous);
    CString expected;
    ASSERT_TRUE(FormatResourceMessage(2022, path.c_str(), expected));
    EXPECT_EQ(shown, std::vector<std::string>{std::string(expected)});
    // A viewer with no surface to draw on is not kept, and nothing is said.
    StillMaterial present(Still("present.bmp", 8, 8).c_str(), 15.0, Seconds(2), 0);
    EXPECT_EQ(present.CreateViewer(nullptr, 1, 0), nullptr);
}

} // namespace
