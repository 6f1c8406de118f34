/*
 * Tests how the library window loads, saves and fills its library, using real files in a test
 * folder. A test builds a library file, often through one window, then reads it through another,
 * so that what it checks came from the disk. It compares the item counts, the current file name,
 * the remembered library in the profile, the messages shown and the bytes on the disk. The folder,
 * the message list and the profile are shared by the steps of a test: messages are cleared before
 * a later step counts its own, and a fixture window is destroyed before the next one is made.
 */
#include "Win32/Library/LibraryWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Win32/Library/LibraryAudioItem.h"
#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "Win32/Utils/Profile.h"
#include "Win32/Utils/UnsavedAtClose.h"
#include "tests/support/Fifo.h"
#include "tests/support/FileSizeLimit.h"

namespace {

namespace fs = std::filesystem;
using library_test::LibraryWindowTest;
using library_test::TestApplication;
using library_test::RecordingLibraryWnd;
using testing_support::ReadFile;

// Adds to the window fixture the makers of the two file kinds these tests read back: a library
// file and a scene list lying beside a video.
class LibraryLoading : public LibraryWindowTest {
protected:
    int Count(CLibraryWnd& library, LPCSTR category) { return library.GetCategory(category)->GetCount(); }

    // A library file holding one still image in "Video".
    CString SavedLibrary(const std::string& name)
    {
        // A library of its own writes the file and is gone before the path is returned, so the
        // caller's window has to read everything from the disk. The save also makes this file the
        // remembered "Last Library", which the tests that load with an empty path rely on.
        const CString path = LibraryPath(name);
        {
            CLibraryWnd library;
            library.GetCategory("Video")->InsertItem(new CLibrarySceneItem(Still("saved.bmp").c_str(), nullptr), -1,
                                                     false);
            // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in
            // a function returning CString. After a failed save the path is still returned and the
            // caller goes on.
            EXPECT_TRUE(library.SaveLibraryFile(path));
        }
        return path;
    }

    // A scene-list file for `video` with `clips` clips and the stored
    // length `seconds`.
    void WriteSceneList(const std::string& video, double seconds, int clips)
    {
        // This item never enters a library; it is there to build the clips and to write them with
        // its own Save. The ASSERTs below leave just this helper when they fail, and the calling
        // test runs on.
        CLibrarySceneItem item(video.c_str(), nullptr);
        for (int i = 0; i < clips; ++i)
            item.GetScenes().InsertItem(new CLibraryClipItem(&item, i, i * 1.0, 1.0, 0, "Scene", video.c_str(), nullptr),
                                        -1, false);
        const CString list = SceneList(video).c_str();
        CFile file;
        ASSERT_TRUE(file.Open(list, CFile::modeCreate | CFile::modeReadWrite));
        CLibraryRecordFile record;
        ASSERT_TRUE(record.BeginWrite(&file));
        // The order of the fields is the file's format: tag, video path, an empty string, the
        // length, then the scenes, all before End closes the record. The length comes from the
        // parameter and not from the video, so a test can store one that does not match.
        record.WriteString("DSC");
        record.WriteString(video.c_str());
        record.WriteString("");
        record.WriteRawDouble(seconds);
        item.GetScenes().Save(&file);
        record.End();
        m_nSceneEntries = item.GetScenes().GetCount();
    }

    // The entries the scene list held when WriteSceneList saved it. It is read from the list and
    // not taken from `clips`, so a comparison follows what was really stored.
    int m_nSceneEntries = 0;
};

TEST_F(LibraryLoading, WithNoPathAndNoRememberedLibraryANewLibraryTakesTheFirstFreeName)
{
    RecordingLibraryWnd& library = MakeWindowless();
    // With nothing to open, the load still returns true: starting on a new library is the normal
    // outcome here, not a failure.
    EXPECT_TRUE(library.LoadLibraryFile("", true));
    EXPECT_EQ(library.GetLibraryFileName(), LibraryPath("Lib10001.kll"));

    // The name search asks just whether a file exists, so "x" will do although it is no library.
    // With 10001 and 10002 taken, the first free name is Lib10003.kll.
    m_folder.Write("Lib10001.kll", "x");
    m_folder.Write("Lib10002.kll", "x");
    library.NewLibrary(false);
    EXPECT_EQ(library.GetLibraryFileName(), LibraryPath("Lib10003.kll"));
}

TEST_F(LibraryLoading, TheNameSearchGoesOnPastTheLastNumberedName)
{
    RecordingLibraryWnd& library = MakeWindowless();
    // Makes 10000 empty files, 10001 to 20000, so the first free number is 20001. The unnamed
    // stream creates its file and closes it within the same statement, so no handles pile up.
    for (int n = 10001; n <= 20000; ++n)
        std::ofstream(Path("Lib" + std::to_string(n) + ".kll"));
    library.NewLibrary(false);
    EXPECT_EQ(library.GetLibraryFileName(), LibraryPath("Lib20001.kll"));
}

TEST_F(LibraryLoading, ALibraryIsWrittenAndReadBackAndTheRememberedOneLoadsWithoutAPath)
{
    const CString path = SavedLibrary("Mine.kll");
    EXPECT_EQ(TestApplication().GetProfileString("Directories", "Last Library", ""), path);
    RecordingLibraryWnd& library = MakeWindowless();
    EXPECT_TRUE(library.LoadLibraryFile("", false));
    EXPECT_EQ(library.GetLibraryFileName(), path);
    EXPECT_EQ(Count(library, "Video"), 1);
    EXPECT_TRUE(fs::exists(Path("Mine/Lib0.klt"))) << "the thumbnail is named after the library";
    // The iterator does not go into subfolders: Mine.kll, the folder Mine and saved.bmp make
    // three, and Lib0.klt inside Mine is not counted. A temporary file left by the save would make
    // it four.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), fs::directory_iterator()), 3)
        << "the library, its thumbnail folder and the still; no temporary file";
}

TEST_F(LibraryLoading, ALibraryLoadedToBeRememberedIsTheOneTheNextStartOpens)
{
    // Second is saved last and is therefore the remembered library. The profile has to move back
    // to First for the later checks to hold, so they cannot pass by chance.
    const CString first = SavedLibrary("First.kll");
    const CString second = SavedLibrary("Second.kll");
    RecordingLibraryWnd& library = MakeWindowless();
    ASSERT_TRUE(library.LoadLibraryFile("", true));
    ASSERT_EQ(library.GetLibraryFileName(), second);
    // Nothing changes after the load: no save writes the profile again.
    ASSERT_TRUE(library.LoadLibraryFile(first, true));
    DestroyLibrary();
    EXPECT_EQ(TestApplication().GetProfileString("Directories", "Last Library", ""), first);
    RecordingLibraryWnd& next = MakeWindowless();
    EXPECT_TRUE(next.LoadLibraryFile("", true));
    EXPECT_EQ(next.GetLibraryFileName(), first);
}

TEST_F(LibraryLoading, APipeOrFolderIsRefusedByNameAndTheLibraryStaysAsItWas)
{
    const CString path = SavedLibrary("Mine.kll");
    RecordingLibraryWnd& library = MakeWindowless();
    ASSERT_TRUE(library.LoadLibraryFile(path, false));
    // Opening a pipe for reading normally waits until something writes to it, so the load has to
    // find out what kind of file this is before it opens it. Released() below tells whether an
    // open took place.
    testing_support::Fifo pipe(Path("pipe.kll"));
    fs::create_directory(Path("folder.kll"));
    for (const std::string& refused : {pipe.Path(), Path("folder.kll")}) {
        SCOPED_TRACE(refused);
        m_messages.clear();
        EXPECT_FALSE(library.LoadLibraryFile(refused.c_str(), true));
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], refused + " cannot be opened: it is a folder, a pipe or a device, not a file.");
        EXPECT_EQ(library.GetLibraryFileName(), path);
        EXPECT_EQ(Count(library, "Video"), 1);
    }
    EXPECT_FALSE(pipe.Released()) << "the pipe was opened";
}

// A library file that is a link: a save goes through the link to its file
// and keeps it; a link that leads to no file (a missing one, a link to
// itself) is kept as it is, nothing is written, and the user is told.
TEST_F(LibraryLoading, ALibraryThatIsALinkIsSavedThroughItAndOneLeadingNowhereIsKeptAndNamed)
{
    const CString real = SavedLibrary("Real.kll");
    fs::create_symlink(static_cast<LPCSTR>(real), Path("Link.kll"));
    fs::create_symlink(Path("Gone.kll"), Path("Dangling.kll"));
    // The target is relative and so is looked up in the link's own folder, where it names the link
    // itself. Following it never arrives at a file, while Dangling.kll leads to a name that is
    // merely missing.
    fs::create_symlink("Loop.kll", Path("Loop.kll"));
    {
        RecordingLibraryWnd& library = MakeWindowless();
        ASSERT_TRUE(library.LoadLibraryFile(LibraryPath("Link.kll"), false));
        library.GetCategory("Video")->InsertItem(new CLibrarySceneItem(Still("more.bmp").c_str(), nullptr), -1,
                                                 false);
        EXPECT_TRUE(library.SaveLibraryFile(LibraryPath("Link.kll")));
        DestroyLibrary();
    }
    // is_symlink looks at the name itself and not at what it leads to. A save that put a finished
    // file in place of the name would have turned the link into a plain file.
    EXPECT_TRUE(fs::is_symlink(Path("Link.kll")));
    {
        RecordingLibraryWnd& library = MakeWindowless();
        ASSERT_TRUE(library.LoadLibraryFile(real, false));
        EXPECT_EQ(Count(library, "Video"), 2) << "the save went through the link";
        DestroyLibrary();
    }
    for (const std::string name : {"Dangling.kll", "Loop.kll"}) {
        SCOPED_TRACE(name);
        const fs::path leads = fs::read_symlink(Path(name));
        RecordingLibraryWnd& library = MakeWindowless();
        // The load fails, yet the link's name becomes the current library. That is why the save
        // below, and the one at the close, aim at the link and not at a fresh name.
        EXPECT_FALSE(library.LoadLibraryFile(LibraryPath(name), false));
        EXPECT_EQ(library.GetLibraryFileName(), LibraryPath(name));
        library.GetCategory("Video")->InsertItem(new CLibrarySceneItem(Still("lost.bmp").c_str(), nullptr), -1,
                                                 false);
        m_messages.clear();
        EXPECT_FALSE(library.SaveLibraryFile(LibraryPath(name)));
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], "The library was not saved: " + Path(name) +
                                     " is a link to a file that is not there. Put the file back, or save the "
                                     "library under another name.");
        EXPECT_TRUE(library.m_fileDialogs.empty()) << "no Save As dialog comes in its place";
        // The close tries again, and tells again.
        m_messages.clear();
        DestroyLibrary();
        EXPECT_EQ(m_messages.size(), 1u);
        EXPECT_TRUE(fs::is_symlink(Path(name)));
        EXPECT_EQ(fs::read_symlink(Path(name)), leads);
        // Opening a dangling link for writing would create its target, so Gone.kll would exist by
        // now if the save had simply written through the link.
        EXPECT_FALSE(fs::exists(Path("Gone.kll")));
    }
}

TEST_F(LibraryLoading, TheCurrentLibraryInAnotherCaseIsNotReloaded)
{
    const CString path = SavedLibrary("Mine.kll");
    RecordingLibraryWnd& library = MakeWindowless();
    ASSERT_TRUE(library.LoadLibraryFile(path, false));
    // The sound is added in memory and not saved, while the file holds just the still. A reload
    // would drop it, so the count of 1 at the end shows that the second load read nothing.
    library.GetCategory("Audio")->InsertItem(new CLibraryAudioItem(Sound("a.wav", 1).c_str()), -1, false);
    CString other = path;
    other.MakeUpper();
    EXPECT_TRUE(library.LoadLibraryFile(other, false));
    EXPECT_EQ(Count(library, "Audio"), 1);
}

TEST_F(LibraryLoading, ALibraryWithoutItemsIsReplacedByANewOne)
{
    const CString path = LibraryPath("Empty.kll");
    {
        CLibraryWnd empty;
        empty.GetCategory("Video");
        // A library without changes is not written, so a category is marked as changed to get a
        // file that has no items in it.
        empty.GetCategory("Audio")->SetModified(true);
        ASSERT_TRUE(empty.SaveLibraryFile(path));
    }
    RecordingLibraryWnd& library = MakeWindowless();
    // False here means that the file was not taken over: the window moves on to the first free
    // name. A damaged file ends the same way but with a message, and this one must stay silent.
    EXPECT_FALSE(library.LoadLibraryFile(path, false));
    EXPECT_EQ(library.GetLibraryFileName(), LibraryPath("Lib10001.kll"));
    EXPECT_TRUE(m_messages.empty()) << "a library without items is no damaged one";
}

TEST_F(LibraryLoading, AnOlderLibraryIsImportedAndWrittenBackInChunks)
{
    fs::create_directories(Path("media"));
    const std::string still = Still("media/still.bmp");
    const std::string sound = Sound("media/sound.wav", 2);
    CProfile older;
    // Three videos are announced and one arrives: the still exists, gone.avi does not, and the
    // third name is empty. The path "$\media\still.bmp" finds the still made above, under the
    // folder the library file itself lies in.
    older.SetValue("Videos", "Count", "3");
    older.SetValue("Videos", "FileName_0", "$\\media\\still.bmp");
    older.SetValue("Videos", "ThumbPath_0", "$\\old.thm");
    older.SetValue("Videos", "FileName_1", "$\\media\\gone.avi");
    older.SetValue("Videos", "FileName_2", "");
    older.SetValue("Audio", "Count", "1");
    older.SetValue("Audio", "FileName_0", "$\\media\\sound.wav");
    const CString path = LibraryPath("Old.kll");
    ASSERT_EQ(older.Save(path), CProfile::kOk);
    m_folder.Write("old.thm", "thumbnail");
    {
        RecordingLibraryWnd& library = MakeWindowless();
        // An import returns false although it succeeded, and it keeps the file's name, unlike a
        // file that cannot be read. The old thumbnail file is gone after it. The second load
        // returns true, which shows that the file was rewritten in the current format in between.
        EXPECT_FALSE(library.LoadLibraryFile(path, false));
        EXPECT_EQ(library.GetLibraryFileName(), path);
        EXPECT_EQ(Count(library, "Video"), 1);
        EXPECT_EQ(Count(library, "Audio"), 1);
        EXPECT_FALSE(fs::exists(Path("old.thm")));
        DestroyLibrary();
    }
    RecordingLibraryWnd& reread = MakeWindowless();
    EXPECT_TRUE(reread.LoadLibraryFile(path, false)) << "written back as a chunked library";
    EXPECT_EQ(Count(reread, "Video"), 1);
    EXPECT_EQ(Count(reread, "Audio"), 1);
}

TEST_F(LibraryLoading, AFileThatCannotBeOpenedStaysTheCurrentLibrary)
{
    RecordingLibraryWnd& library = MakeWindowless();
    const CString path = LibraryPath("Missing.kll");
    // A missing file is treated differently from a damaged one: the load fails, but the path stays
    // current and no LibNNNNN name takes its place.
    EXPECT_FALSE(library.LoadLibraryFile(path, false));
    EXPECT_EQ(library.GetLibraryFileName(), path);
}

// A library file damaged in each way a disk or another program can: the
// file stays byte for byte as it was, also after the window's close saved
// the library; a message names it and the new library; what could be read
// is in the new library, which is saved under its fresh name.
struct DamageCase {
    const char* name;
    std::function<void(std::string&)> damage;
    int videos; // the items of "Video" read before the damage
};

TEST_F(LibraryLoading, ALibraryThatCannotBeReadWholeIsKeptAndNamedAndWhatWasReadGoesOn)
{
    // The first entry of the library (after its header and its count
    // field) and the length of a chunk at an offset.
    constexpr size_t kFirstEntry = 16;
    // Puts the length together from three bytes, lowest first: 34 12 00 in hex gives 0x1234, or
    // 4660. The cast to unsigned char matters where char is signed, since a byte such as 0x80
    // would otherwise turn negative and spoil the sum. An entry's start plus this length is the
    // start of the next entry.
    const auto lengthAt = [](const std::string& bytes, size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(bytes[at + 4])) |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 5])) << 8 |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 6])) << 16;
    };
    // The last column follows from where the damage falls. Keeping 16 + 40 = 56 bytes cuts into
    // the first category, so no video survives; losing the last 6 bytes harms the second category
    // and leaves the video. The replace call puts four zeros over four bytes, so the file keeps
    // its size. Byte 12 lies in the count field, and lowering it leaves data behind that the count
    // does not cover.
    const DamageCase cases[] = {
        {"not a library", [](std::string& bytes) { bytes = "not a library at all\n\x01\x02"; }, 0},
        {"empty", [](std::string& bytes) { bytes.clear(); }, 0},
        {"cut inside the first category", [&](std::string& bytes) { bytes.resize(kFirstEntry + 40); }, 0},
        {"cut inside the second category", [](std::string& bytes) { bytes.resize(bytes.size() - 6); }, 1},
        {"the second category's entry overwritten",
         [&](std::string& bytes) { bytes.replace(kFirstEntry + lengthAt(bytes, kFirstEntry), 4, 4, '\0'); }, 1},
        {"a count that leaves a category out", [](std::string& bytes) { bytes[12] = 1; }, 1},
    };
    const std::string still = Still("still.bmp");
    const std::string sound = Sound("sound.wav", 1);
    const CString path = LibraryPath("Mine.kll");
    for (const DamageCase& each : cases) {
        SCOPED_TRACE(each.name);
        {
            // The library is built anew in each pass, because the pass before left a damaged file
            // under the same path.
            CLibraryWnd library;
            library.GetCategory("Video")->InsertItem(new CLibrarySceneItem(still.c_str(), nullptr), -1, false);
            library.GetCategory("Audio")->InsertItem(new CLibraryAudioItem(sound.c_str()), -1, false);
            ASSERT_TRUE(library.SaveLibraryFile(path));
        }
        std::string bytes = ReadFile(static_cast<LPCSTR>(path));
        each.damage(bytes);
        m_folder.Write("Mine.kll", bytes);
        m_messages.clear();
        const CString fresh = LibraryPath("Lib10001.kll");
        {
            RecordingLibraryWnd& library = MakeWindowless();
            EXPECT_FALSE(library.LoadLibraryFile(path, true));
            EXPECT_EQ(library.GetLibraryFileName(), fresh);
            EXPECT_EQ(Count(library, "Video"), each.videos);
            EXPECT_GT(Count(library, "ToolsTransition"), 0) << "the tools come from the catalogues";
            const CStringArray& recent = library.GetDropdown().GetEntries();
            for (int i = 0; i < recent.GetSize(); ++i)
                EXPECT_NE(recent[i], path) << "the damaged file stays in the recent list";
            EXPECT_EQ(TestApplication().GetProfileString("Directories", "Last Library", ""), fresh)
                << "the next start opens the new library, not the damaged file";
            ASSERT_EQ(m_messages.size(), 1u);
            const std::string said = m_messages[0];
            EXPECT_NE(said.find(std::string("The library ") + static_cast<LPCSTR>(path)), std::string::npos) << said;
            // The count of videos also picks the wording: nonzero means that part of the library
            // was read, zero that nothing was.
            EXPECT_NE(said.find(each.videos ? "only part of it could be read" : "cannot be read"), std::string::npos)
                << said;
            EXPECT_NE(said.find(static_cast<LPCSTR>(fresh)), std::string::npos) << said;
            // Gives the close a reason to save. The byte comparison that follows then shows that
            // this save went to the fresh file and not to the damaged one.
            library.GetCategory("Video")->SetModified(true);
            DestroyLibrary();
        }
        EXPECT_EQ(ReadFile(static_cast<LPCSTR>(path)), bytes) << "the damaged file was written";
        RecordingLibraryWnd& reread = MakeWindowless();
        // The result is left unchecked and just the count matters, since a library without items
        // makes a load return false, as the test of the empty library shows.
        reread.LoadLibraryFile(fresh, false);
        EXPECT_EQ(Count(reread, "Video"), each.videos) << "the new library keeps what was read";
        DestroyLibrary();
        // Frees the name Lib10001.kll again. Without this the next pass would be given
        // Lib10002.kll and its checks against `fresh` would fail.
        fs::remove(static_cast<LPCSTR>(fresh));
    }
}

TEST_F(LibraryLoading, AFileOfNeitherFormatIsLeftUntouched)
{
    // The first text is no profile at all. The second has the form of one, but lacks the "Videos"
    // and "Audio" sections that an older library has, so it must not be imported and written back.
    const std::string contents[] = {"not a library at all\n\x01\x02", "[Settings]\r\nColour=3\r\n"};
    for (const std::string& content : contents) {
        const std::string path = m_folder.Write("Other.kll", content);
        {
            RecordingLibraryWnd& library = MakeWindowless();
            EXPECT_FALSE(library.LoadLibraryFile(path.c_str(), false));
            EXPECT_NE(library.GetLibraryFileName(), CString(path.c_str()));
            library.GetCategory("Video")->SetModified(true);
            DestroyLibrary();
        }
        EXPECT_EQ(ReadFile(path), content);
    }
}

TEST_F(LibraryLoading, AnUnchangedLibraryIsNotRewritten)
{
    const CString path = SavedLibrary("Mine.kll");
    const auto written = fs::last_write_time(static_cast<LPCSTR>(path));
    const std::string bytes = ReadFile(static_cast<LPCSTR>(path));
    // Sets the time back by an hour, so that a rewrite shows even when it produces the same bytes
    // within the file system's time step. The save below still returns true, because having
    // nothing to write is no failure.
    fs::last_write_time(static_cast<LPCSTR>(path), written - std::chrono::hours(1));
    {
        RecordingLibraryWnd& library = MakeWindowless();
        ASSERT_TRUE(library.LoadLibraryFile(path, false));
        EXPECT_TRUE(library.SaveLibraryFile(path));
        DestroyLibrary();
    }
    EXPECT_EQ(fs::last_write_time(static_cast<LPCSTR>(path)), written - std::chrono::hours(1));
    EXPECT_EQ(ReadFile(static_cast<LPCSTR>(path)), bytes);
}

// A library whose writing fails half-way, as a full disk would make it.
class FailingLibrary : public RecordingLibraryWnd {
protected:
    // Writes 8 bytes before it throws, so a save working directly on the old file would have
    // spoiled it by then. The throw does not return, which is why no result follows.
    bool WriteLibrary(CFile* file) override
    {
        file->Write("KLL half", 8);
        AfxThrowFileException(CFileException::diskFull);
    }
};

TEST_F(LibraryLoading, ASaveThatFailsHalfWayLeavesTheOldLibraryWhole)
{
    const CString path = SavedLibrary("Mine.kll");
    const std::string bytes = ReadFile(static_cast<LPCSTR>(path));
    FailingLibrary library;
    // Without a change the save would have nothing to write and would succeed without reaching
    // WriteLibrary.
    library.GetCategory("Video")->SetModified(true);
    EXPECT_FALSE(library.SaveLibraryFile(path));
    EXPECT_EQ(ReadFile(static_cast<LPCSTR>(path)), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), fs::directory_iterator()), 3)
        << "no temporary file is left";
}

// A disk that fills while the last item is written: the library's records
// take in what they cannot write without a word, but the save as a whole
// fails and leaves the old library whole.
TEST_F(LibraryLoading, ADiskThatFillsInTheLastItemLeavesTheOldLibraryWhole)
{
    const CString path = SavedLibrary("Mine.kll");
    const std::string bytes = ReadFile(static_cast<LPCSTR>(path));
    RecordingLibraryWnd& library = MakeWindowless();
    ASSERT_TRUE(library.LoadLibraryFile(path, false));
    library.GetCategory("Video")->InsertItem(new CLibrarySceneItem(Still("added.bmp").c_str(), nullptr), -1, false);
    {
        // The limit is the old size plus 24 bytes: an old library of 500 bytes would leave room
        // for 524. What was there before still fits, and the space runs out in the added item. The
        // block keeps the limit to the save, away from the checks below.
        testing_support::FileSizeLimit full(bytes.size() + 24);
        ASSERT_TRUE(full.Active());
        EXPECT_FALSE(library.SaveLibraryFile(path));
    }
    EXPECT_EQ(ReadFile(static_cast<LPCSTR>(path)), bytes);
    EXPECT_TRUE(library.HasUnsavedChanges());
}

// A library that cannot be written (its disk full, as a file-size limit
// makes it even for the super-user) is named at once during the run; at
// the window's close, when nothing can be shown any more, the note naming
// it is left for the program to tell. The old file stays whole.
TEST_F(LibraryLoading, ALibraryThatCannotBeWrittenIsNamedAtOnceOrAfterTheClose)
{
    const CString path = SavedLibrary("Mine.kll");
    const std::string bytes = ReadFile(static_cast<LPCSTR>(path));
    const std::string named = std::string("The library ") + static_cast<LPCSTR>(path) + " cannot be saved";
    {
        FailingLibrary library;
        library.GetCategory("Video")->SetModified(true);
        EXPECT_FALSE(library.SaveLibraryFile(path));
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].find(named), std::string::npos) << m_messages[0];
        // The failure was already shown as a message, so it must not leave a note as well, or the
        // user would be told twice.
        EXPECT_TRUE(TakeUnsavedAtClose().empty());
    }
    m_messages.clear();
    RecordingLibraryWnd& library = MakeLibrary(500, 400);
    ASSERT_TRUE(library.LoadLibraryFile(path, false));
    library.GetCategory("Video")->InsertItem(new CLibrarySceneItem(Still("added.bmp").c_str(), nullptr), -1, false);
    {
        testing_support::FileSizeLimit full(16);
        ASSERT_TRUE(full.Active());
        DestroyLibrary();
    }
    // The streamed m_messages[0] is evaluated only when the check fails, which is when the list
    // has an element, so an empty list is never indexed.
    EXPECT_TRUE(m_messages.empty()) << m_messages[0];
    const std::vector<CString> notes = TakeUnsavedAtClose();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(std::string(notes[0]).find(named), std::string::npos) << static_cast<LPCSTR>(notes[0]);
    EXPECT_EQ(ReadFile(static_cast<LPCSTR>(path)), bytes);
}

// A change is written soon after it is made, with no save asked for and
// no close: a crash or a kill afterwards loses nothing of it.
TEST_F(LibraryLoading, AChangedLibraryIsWrittenSoonAfterTheChange)
{
    const CString path = SavedLibrary("Mine.kll");
    RecordingLibraryWnd& library = MakeLibrary(500, 400);
    ASSERT_TRUE(library.LoadLibraryFile(path, false));
    const std::string added = Still("added.bmp");
    ASSERT_EQ(library.AddMediaFile(added.c_str()), 1);
    const auto holdsAdded = [&] { return ReadFile(static_cast<LPCSTR>(path)).find("added.bmp") != std::string::npos; };
    // No save is called here; pumping the messages gives the window the chance to write by itself.
    // The loop ends as soon as the file holds the name and gives up after 1000 rounds, which is at
    // least 10 seconds of sleeping.
    for (int i = 0; i < 1000 && !holdsAdded(); ++i) {
        user_test::PumpUntilIdle();
        ::Sleep(10);
    }
    EXPECT_TRUE(holdsAdded()) << "the library file does not hold the added still";
    EXPECT_FALSE(library.HasUnsavedChanges());
    EXPECT_TRUE(m_messages.empty());
}

// A library whose disk fills once its categories are written, until told
// otherwise.
class FullAtTheEndLibrary : public RecordingLibraryWnd {
public:
    bool m_bFull = true;

protected:
    // The base class writes the whole library first and the error comes after it. This is the case
    // where the categories have been through a complete write, yet the library must still count as
    // changed.
    bool WriteLibrary(CFile* file) override
    {
        const bool written = CLibraryWnd::WriteLibrary(file);
        if (m_bFull)
            AfxThrowFileException(CFileException::diskFull);
        return written;
    }
};

// A save soon after a change that cannot be written is told once, naming
// the library, and leaves the file whole; the library stays changed
// (though its categories were written into the file that was let go), so
// that the next try, half a minute of looks later, or the close writes it.
// The tries that fail after the first say nothing more.
TEST_F(LibraryLoading, ASoonAfterSaveThatFailsIsToldOnceAndTriedAgainLater)
{
    const CString path = SavedLibrary("Mine.kll");
    const std::string bytes = ReadFile(static_cast<LPCSTR>(path));
    FullAtTheEndLibrary library;
    ASSERT_TRUE(library.LoadLibraryFile(path, false));
    library.AddMediaFile(Still("added.bmp").c_str());
    library.SaveChanges();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(std::string(path) + " cannot be saved"), std::string::npos) << m_messages[0];
    EXPECT_EQ(ReadFile(static_cast<LPCSTR>(path)), bytes);
    EXPECT_TRUE(library.HasUnsavedChanges()) << "the failed save counts the library as saved";
    m_messages.clear();
    // After a failed try, 30 calls just wait and the next one tries again. These 31 calls
    // therefore contain one more failing try, at the last of them, and it must stay silent.
    for (int look = 0; look <= 30; ++look)
        library.SaveChanges();
    EXPECT_TRUE(m_messages.empty()) << m_messages[0];
    library.m_bFull = false;
    // The wait started over with the try that just failed, so these 30 calls write nothing
    // although the disk has room again. The single call after them is the 31st and writes the
    // library.
    for (int look = 0; look < 30; ++look)
        library.SaveChanges();
    EXPECT_EQ(ReadFile(static_cast<LPCSTR>(path)), bytes) << "tried again at once";
    library.SaveChanges();
    EXPECT_NE(ReadFile(static_cast<LPCSTR>(path)).find("added.bmp"), std::string::npos);
    EXPECT_FALSE(library.HasUnsavedChanges());
    EXPECT_TRUE(m_messages.empty()) << m_messages[0];
}

TEST_F(LibraryLoading, AVideoWithItsSceneListComesInWithItsClips)
{
    // The folder name has a dot too, so the list's path would come out wrong if the extension were
    // looked for from the front of the path.
    const std::string video = Video("My.Clips/a.avi", 3.0);
    const std::string list = SceneList(video);
    RecordingLibraryWnd& library = MakeWindowless();
    // The video goes in before its list exists, so it is a plain entry at first. Adding the same
    // file again once the list is there must replace that entry and not put a second one beside
    // it.
    library.GetCategory("Video")->InsertItem(new CLibrarySceneItem(video.c_str(), nullptr), -1, false);
    WriteSceneList(video, 3.0, 2);
    // A failed ASSERT inside WriteSceneList does not stop this test, so the file is checked here
    // before anything relies on it.
    ASSERT_TRUE(fs::exists(list));
    EXPECT_EQ(library.AddMediaFile(video.c_str()), 1);
    ASSERT_EQ(Count(library, "Video"), 1) << "the plain entry was replaced";
    auto* item = dynamic_cast<CLibrarySceneItem*>(library.GetCategory("Video")->GetAt(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetScenes().GetCount(), m_nSceneEntries);
    EXPECT_EQ(item->GetSceneListPath(), CString(list.c_str()));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(LibraryLoading, AStaleSceneListIsReportedDeletedAndTheVideoAddedAlone)
{
    const std::string video = Video("a.avi", 3.0);
    // A difference of 0.0001 seconds already makes the list stale. The length is stored as a raw
    // double, so it is not rounded back to 3.0 on its way through the file.
    WriteSceneList(video, 3.0001, 2);
    RecordingLibraryWnd& library = MakeWindowless();
    EXPECT_EQ(library.AddMediaFile(video.c_str()), 1);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(video), std::string::npos);
    EXPECT_FALSE(fs::exists(SceneList(video)));
    ASSERT_EQ(Count(library, "Video"), 1);
    EXPECT_TRUE(dynamic_cast<CLibrarySceneItem*>(library.GetCategory("Video")->GetAt(0))->GetSceneListPath().IsEmpty());
}

// A library whose stale scene-list files cannot be deleted.
class KeepingLibrary : public RecordingLibraryWnd {
protected:
    // Reports a failed deletion and leaves the file where it is. The window has to go by this
    // result, because the stale list is still there when the video is added.
    bool DeleteSceneList(const CString&) override { return false; }
};

TEST_F(LibraryLoading, AStaleSceneListThatCannotBeDeletedLetsTheVideoInOnce)
{
    const std::string video = Video("a.avi", 3.0);
    WriteSceneList(video, 5.0, 2);
    KeepingLibrary library;
    // The list that could not be deleted must be passed over from here on. Looking at it again
    // would report it a second time or add the video twice, hence one message and one entry.
    EXPECT_EQ(library.AddMediaFile(video.c_str()), 1);
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(fs::exists(SceneList(video)));
    EXPECT_EQ(Count(library, "Video"), 1);
}

TEST_F(LibraryLoading, AnEmptySceneListLetsTheVideoInAlone)
{
    const std::string video = Video("a.avi", 3.0);
    // Creates the list with no bytes in it, so that even its opening "DSC" tag is missing.
    std::ofstream(SceneList(video)).flush();
    RecordingLibraryWnd& library = MakeWindowless();
    EXPECT_EQ(library.AddMediaFile(video.c_str()), 1);
    EXPECT_EQ(Count(library, "Video"), 1);
}

TEST_F(LibraryLoading, ImagesAndVideosAreReplacedAndSoundsAddedAgain)
{
    const std::string still = Still("a.bmp");
    const std::string video = Video("b.avi", 2.0);
    const std::string sound = Sound("c.wav", 1);
    RecordingLibraryWnd& library = MakeWindowless();
    // All six calls return 1, whether they add or replace. The second round replaces the still and
    // the video, which leaves two entries in "Video", and adds the sound again, which makes two in
    // "Audio". A file that does not exist returns 0.
    for (int round = 0; round < 2; ++round)
        for (const std::string& path : {still, video, sound})
            EXPECT_EQ(library.AddMediaFile(path.c_str()), 1);
    EXPECT_EQ(Count(library, "Video"), 2);
    EXPECT_EQ(Count(library, "Audio"), 2);
    EXPECT_EQ(library.AddMediaFile(LibraryPath("gone.bmp")), 0);
    EXPECT_EQ(library.AddMediaFile(LibraryPath("gone.avi")), 0);
}

TEST_F(LibraryLoading, MP3AndCDTracksGoToTheConversion)
{
    RecordingLibraryWnd& library = MakeWindowless();
    EXPECT_EQ(library.AddMediaFile("/music/a.Mp3"), 1);
    EXPECT_EQ(library.AddMediaFile("/cd/Track01.cda"), 1);
    // The conversion is recorded and not run, so the paths need not exist. The last number is 1
    // for the CD track and 0 for the MP3. Both calls return 1 although nothing has reached "Audio"
    // yet.
    EXPECT_EQ(library.m_calls, (std::vector<std::string>{"convert /music/a.Mp3 0", "convert /cd/Track01.cda 1"}));
    EXPECT_EQ(Count(library, "Audio"), 0);
}

TEST_F(LibraryLoading, AVideoAddedWithSceneDetectionRunsTheDetectionCommand)
{
    const std::string video = Video("a.avi", 2.0);
    RecordingLibraryWnd& library = MakeWindowless();
    EXPECT_EQ(library.AddMediaFile(video.c_str(), 0, 1), 1);
    EXPECT_EQ(library.m_calls, std::vector<std::string>{"command 32786"});
    // The recorded command carries a number and no file name, so the selection is checked too: it
    // is what marks the item just added.
    EXPECT_EQ(library.GetCategory("Video")->GetAt(0)->GetFlags() & 1, 1) << "the new item is selected";
}

struct CanAddCase {
    const char* name;
    bool acceptAudio;
    bool expected;
};

TEST_F(LibraryLoading, WhichFilesCanBeAdded)
{
    Still("a.bmp");
    Sound("b.wav", 1);
    m_folder.Write("c.DSC", "");
    m_folder.Write("d.txt", "text");
    // The same sound is refused or taken depending on acceptAudio alone, and that flag does not
    // let a text file in. The empty c.DSC passes, and so does its extension in capitals.
    const CanAddCase cases[] = {
        {"a.bmp", false, true}, {"b.wav", false, false}, {"b.wav", true, true},
        {"c.DSC", false, true}, {"d.txt", true, false},  {"gone.bmp", true, false},
    };
    for (const CanAddCase& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(CLibraryWnd::CanAddFile(LibraryPath(each.name), each.acceptAudio), each.expected);
    }
}

struct RefusalCase {
    const char* name;
    CLibraryWnd::AddRefusal expected;
};

// Each refusal has its reason: a type the library does not take (whatever
// the file holds), an empty file, content that is not the media its name
// says.
TEST_F(LibraryLoading, ARefusedFileHasItsReason)
{
    using Refusal = CLibraryWnd::AddRefusal;
    const std::string still = Still("a.bmp");
    // These copies hold the same bytes as a.bmp, which is accepted, so just the extension can be
    // the reason for refusing them.
    for (const char* copy : {"a.jpeg", "a.gif", "a.tiff"})
        fs::copy_file(still, Path(copy));
    m_folder.Write("clip.dv", "DV");
    m_folder.Write("clip.vob", "VOB");
    m_folder.Write("notes.txt", "text");
    m_folder.Write("empty.wav", "");
    m_folder.Write("empty.avi", "");
    m_folder.Write("notes.avi", "just some text, named as a clip");
    m_folder.Write("noise.bmp", "not a picture");
    // The checks have an order that shows in the results: an empty .avi is reported as empty and
    // not as unreadable, so the size counts before the content.
    const RefusalCase cases[] = {
        {"a.bmp", Refusal::kNone},           {"a.jpeg", Refusal::kNotMedia},      {"a.gif", Refusal::kNotMedia},
        {"a.tiff", Refusal::kNotMedia},      {"clip.dv", Refusal::kNotMedia},     {"clip.vob", Refusal::kNotMedia},
        {"notes.txt", Refusal::kNotMedia},   {"empty.wav", Refusal::kEmpty},      {"empty.avi", Refusal::kEmpty},
        {"notes.avi", Refusal::kUnreadable}, {"noise.bmp", Refusal::kUnreadable},
    };
    for (const RefusalCase& each : cases) {
        // Audio is accepted throughout, so empty.wav is refused for being empty and not for being
        // a sound.
        SCOPED_TRACE(each.name);
        EXPECT_EQ(CLibraryWnd::CheckAddFile(LibraryPath(each.name), true), each.expected);
    }
}

TEST_F(LibraryLoading, MediaAreFoundAndRemovedInAnyLetterCase)
{
    const std::string still = Still("a.bmp");
    const std::string sound = Sound("b.wav", 1);
    RecordingLibraryWnd& library = MakeWindowless();
    library.AddMediaFile(still.c_str());
    library.AddMediaFile(sound.c_str());
    // The sound is added a second time on purpose: its removal must then leave one entry behind,
    // while the still, present once, cannot be removed twice.
    library.AddMediaFile(sound.c_str());
    CString upper = sound.c_str();
    upper.MakeUpper();
    EXPECT_TRUE(library.IsInLibrary(still.c_str()));
    EXPECT_TRUE(library.IsInLibrary(upper));
    EXPECT_FALSE(library.IsInLibrary(LibraryPath("other.bmp")));
    EXPECT_TRUE(library.RemoveMediaFile(upper));
    EXPECT_EQ(Count(library, "Audio"), 1) << "one entry at a time";
    EXPECT_TRUE(library.RemoveMediaFile(still.c_str()));
    EXPECT_FALSE(library.RemoveMediaFile(still.c_str()));
}

TEST_F(LibraryLoading, ALibraryWhoseMediaHaveGoneKeepsThemUnavailable)
{
    const std::string still = Still("a.bmp");
    const CString path = LibraryPath("Mine.kll");
    {
        CLibraryWnd library;
        library.AddMediaFile(still.c_str());
        ASSERT_TRUE(library.SaveLibraryFile(path));
    }
    // The still disappears between the save and the load. Unlike the import of an older library,
    // which drops missing media, this load succeeds and keeps the entry, marked as unavailable.
    fs::remove(still);
    RecordingLibraryWnd& library = MakeWindowless();
    EXPECT_TRUE(library.LoadLibraryFile(path, false));
    ASSERT_EQ(Count(library, "Video"), 1);
    EXPECT_FALSE(library.GetCategory("Video")->GetAt(0)->IsAvailable());
}

} // namespace
