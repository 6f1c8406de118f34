/*
 * Checks that a save goes to a temporary file beside its target and replaces the target only at
 * the commit, so that a failed or abandoned save leaves the old contents. The steps are Begin,
 * Write, then Commit or Abandon, and SaveFileSafely does a whole save in one call. Temporary names
 * carry the id of the writing process, which lets a later save, or a sweep of a folder, remove
 * what ended processes left behind. The tests work on real files in a temporary folder and compare
 * its listing afterwards, so a stray file fails them.
 */
#include "Win32/Utils/SafeSave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Win/Base/WinError.h"
#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Kernel/System.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// The names in `dir`, so that a test can see no temporary file was left.
std::vector<std::string> NamesIn(const TempDir& dir)
{
    // directory_iterator promises no order, hence the sorting in the tests that expect several
    // names. Folders and links are listed too.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    return names;
}

// Passes the size explicitly, so no terminator is written.
BOOL WriteText(CSafeSave& save, const std::string& text) { return save.Write(text.data(), text.size()); }

TEST(SafeSave, SaveFileSafelyReplacesTheWholeFile)
{
    TempDir dir;
    // The old file is far longer than the 11 bytes that replace it, so a save that wrote over it
    // in place without cutting it would leave a visible tail.
    std::string path = dir.Write("doc.sbd", std::string(5000, 'z'));
    const std::string text = "new content";
    ASSERT_TRUE(SaveFileSafely(path.c_str(), text.data(), text.size()));
    EXPECT_EQ(ReadFile(path), text);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"doc.sbd"});
}

TEST(SafeSave, SaveFileSafelyCreatesAMissingFile)
{
    TempDir dir;
    std::string path = dir.File("new.bin");
    // Zero bytes is a valid save and makes an empty file; it is not treated as a failure.
    ASSERT_TRUE(SaveFileSafely(path.c_str(), "", 0));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadFile(path), "");
}

TEST(SafeSave, InterleavedSavesOfOneFileBothSucceedAndTheLastCommitWins)
{
    TempDir dir;
    std::string path = dir.Write("doc.sbd", "old");
    CSafeSave a;
    CSafeSave b;
    ASSERT_TRUE(a.Begin(path.c_str()));
    ASSERT_TRUE(b.Begin(path.c_str()));
    // Two saves of one target in one process need different temporary names, or the second Begin
    // would disturb what the first has written.
    EXPECT_NE(a.GetTempPath(), b.GetTempPath());
    EXPECT_TRUE(WriteText(a, "from A"));
    EXPECT_TRUE(WriteText(b, "from B"));
    EXPECT_EQ(ReadFile(path), "old") << "nothing shows before a commit";

    EXPECT_TRUE(a.Commit());
    EXPECT_EQ(ReadFile(path), "from A");
    // The order of commits decides, not the order of Begin or Write, and the second commit must
    // accept that the target changed since its Begin.
    EXPECT_TRUE(b.Commit());
    EXPECT_EQ(ReadFile(path), "from B");
    EXPECT_EQ(b.GetError(), ERROR_SUCCESS);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"doc.sbd"});
}

TEST(SafeSave, AFailedCommitLeavesTheOldFileAndNoTemporaryFile)
{
    TempDir dir;
    std::string path = dir.Write("doc.sbd", "old");
    // A read-only target makes the replacement fail, while Begin and Write still succeed because
    // they touch just the temporary file.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    CSafeSave save;
    ASSERT_TRUE(save.Begin(path.c_str()));
    EXPECT_TRUE(WriteText(save, "new"));
    // Clears the last error so that the code found afterwards must have been set by Commit.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(save.Commit());
    EXPECT_EQ(save.GetError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A failed commit also ends the save and removes its temporary file, so the same object cannot
    // simply commit again.
    EXPECT_FALSE(save.IsOpen());
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"doc.sbd"});
    EXPECT_FALSE(SaveFileSafely(path.c_str(), "new", 3));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"doc.sbd"});
}

TEST(SafeSave, AnAbandonedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    TempDir dir;
    std::string path = dir.Write("doc.sbd", "old");
    {
        // Goes out of scope while still open, so the destructor has to discard the temporary file.
        CSafeSave dropped;
        ASSERT_TRUE(dropped.Begin(path.c_str()));
        EXPECT_TRUE(WriteText(dropped, "never committed"));
    }
    CSafeSave abandoned;
    ASSERT_TRUE(abandoned.Begin(path.c_str()));
    EXPECT_TRUE(WriteText(abandoned, "never committed"));
    abandoned.Abandon();
    // Commit after Abandon must fail and not replace the target with something incomplete.
    EXPECT_FALSE(abandoned.Commit()) << "nothing is open after Abandon";
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"doc.sbd"});
}

TEST(SafeSave, ASaveThatCannotStartReportsWhy)
{
    TempDir dir;
    struct Case {
        std::string path;
        DWORD error;
    };
    // A missing parent folder and an empty path give the same error, and it is reported both by
    // the object and through GetLastError.
    const Case cases[] = {
        {dir.File("no/such/folder/doc.sbd"), ERROR_PATH_NOT_FOUND},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        CSafeSave save;
        EXPECT_FALSE(save.Begin(c.path.c_str())) << c.path;
        EXPECT_EQ(save.GetError(), c.error) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        EXPECT_FALSE(save.IsOpen()) << c.path;
    }
    // A failed Begin leaves no temporary file and does not create the missing folders.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// What a save killed before its commit leaves: a temporary file of a
// process that has ended.
std::string TempName(const std::string& target, const std::string& process, const std::string& number)
{
    // For target doc.sbd, process 7ffffffe and number 0 this gives doc.sbd.~7ffffffe-0.tmp.
    return target + ".~" + process + "-" + number + ".tmp";
}

std::string Hex(DWORD value)
{
    // A 32-bit value needs at most eight hexadecimal digits and a terminator. The digits are lower
    // case without a prefix, so 255 gives ff.
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

// No process has an id this large.
constexpr char kEndedProcess[] = "7ffffffe";

TEST(SafeSave, TemporaryFilesOfKilledSavesOfTheTargetAreRemovedByTheNextSave)
{
    TempDir dir;
    std::string path = dir.Write("doc.sbd", "old");
    const std::string own = Hex(GetCurrentProcessId());
    dir.Write(TempName("doc.sbd", kEndedProcess, "0"), "half written");
    dir.Write(TempName("doc.sbd", kEndedProcess, "1f"), "");
    // This process is running, yet the file goes: an id can be reused, so under its own id a
    // process keeps just the files of saves it has open.
    dir.Write(TempName("doc.sbd", own, "fffffff0"), "left by an earlier run of this process id");
    // Other files, and the saves of a process still running, stay.
    const std::vector<std::string> kept = {
        "doc.sbd",
        TempName("doc.sbd", "1", "2"),
        TempName("other.sbd", kEndedProcess, "0"),
        "doc.sbd.~notes.tmp",
        "doc.sbd.~7ffffffe-0.tmp.bak",
        "doc.sbd.bak",
    };
    // The target is listed because its name must remain, but it already exists and needs no
    // writing here.
    for (const std::string& name : kept)
        if (name != "doc.sbd")
            dir.Write(name, "keep");

    // Cleaning up is part of an ordinary save and reaches no further than this target: the
    // leftover of other.sbd stays although its process has ended.
    ASSERT_TRUE(SaveFileSafely(path.c_str(), "new", 3));
    EXPECT_EQ(ReadFile(path), "new");
    std::vector<std::string> names = NamesIn(dir);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// The sweep of a folder as the program starts: the temporary files of
// saves (process in hexadecimal) and of media writers (in decimal) whose
// process has ended go; those of a process still running under either
// reading of its digits, this one's, and every other file stay.
TEST(SafeSave, TheSweepOfAFolderRemovesOnlyTheTemporaryFilesOfEndedProcesses)
{
    TempDir dir;
    // Sleeps long enough to be alive during the sweep, which gives a running process id other than
    // this one's.
    testing_support::ChildProcess running("/bin/sleep", {"60"}, {});
    testing_support::ChildProcess ended("/bin/true", {}, {});
    ASSERT_TRUE(running.Started());
    ASSERT_TRUE(ended.Started());
    // The wait has to come before the sweep, because a child that has exited but has not been
    // waited for still occupies its process id.
    ASSERT_EQ(ended.Wait(), 0);
    const DWORD runningId = static_cast<DWORD>(running.Pid());
    const DWORD endedId = static_cast<DWORD>(ended.Pid());
    // Beyond the largest process id, read in decimal or in hexadecimal.
    const std::string endedDecimal = "4194305";
    // The name with .~ inside it shows that the process is read after the last such mark: in
    // name.with.~dots.sbd.~7ffffffe-a.tmp it is 7ffffffe, not dots.
    const std::vector<std::string> stale = {
        // Saves name the process in hexadecimal,
        TempName("Library.kll", kEndedProcess, "0"),
        TempName("Scenes.kls", Hex(endedId), "3"),
        TempName("name.with.~dots.sbd", kEndedProcess, "a"),
        // media writers in decimal.
        TempName("Capture_000.avi", endedDecimal, "0"),
        TempName("movie.mpg", std::to_string(endedId), "12"),
    };
    // Besides the files of running processes, these are near misses of the pattern: something
    // after .tmp, an upper-case .TMP, no number, no process, no target name before the mark, and a
    // process of ten digits, which read in hexadecimal does not fit in 32 bits.
    const std::vector<std::string> kept = {
        TempName("Library.kll", Hex(GetCurrentProcessId()), "0"),
        TempName("Capture_001.avi", std::to_string(GetCurrentProcessId()), "0"),
        TempName("movie.avi", std::to_string(runningId), "0"), // its digits read in decimal
        TempName("movie.avi", Hex(runningId), "1"),
        TempName("user.reg", "1", "0"),
        "notes.txt",
        "movie.avi.tmp",
        "movie.avi.~notes.tmp",
        "movie.avi.~4194305-0.tmp.bak",
        "movie.avi.~4194305-0.TMP",
        "movie.avi.~4194305-.tmp",
        "movie.avi.~-0.tmp",
        ".~4194305-0.tmp",
        "movie.avi.~1234567890-0.tmp",
    };
    for (const std::string& name : stale)
        dir.Write(name, "left by a killed writer");
    for (const std::string& name : kept)
        dir.Write(name, "keep");
    // Folders are not files to sweep, nor are they swept into.
    std::filesystem::create_directories(dir.File(TempName("folder", kEndedProcess, "0")));
    // An ordinary folder holding a file that would be swept if it lay one level up.
    std::filesystem::create_directories(dir.File("inner"));
    dir.Write("inner/" + TempName("Library.kll", kEndedProcess, "0"), "in a sub-folder");

    // The return value counts the files removed, here the five stale ones.
    EXPECT_EQ(RemoveStaleTemporaries(dir.Path().c_str()), static_cast<int>(stale.size()));
    std::vector<std::string> names = NamesIn(dir);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept;
    // The folder has the name of a stale temporary file and still stays, so the name alone is not
    // enough.
    expected.push_back(TempName("folder", kEndedProcess, "0"));
    expected.push_back("inner");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(std::filesystem::exists(dir.File("inner/" + TempName("Library.kll", kEndedProcess, "0"))));
    // A missing folder and an empty path count as nothing to remove.
    EXPECT_EQ(RemoveStaleTemporaries(dir.File("missing").c_str()), 0);
    EXPECT_EQ(RemoveStaleTemporaries(""), 0);
}

TEST(SafeSave, ASaveStillOpenKeepsItsTemporaryFileWhileTheSameFileIsSavedAgain)
{
    TempDir dir;
    std::string path = dir.Write("doc.sbd", "old");
    CSafeSave open;
    ASSERT_TRUE(open.Begin(path.c_str()));
    EXPECT_TRUE(WriteText(open, "from the open save"));
    // This save clears leftovers of the same target, and the open save's file bears this process's
    // id, so it survives just because its save is still open.
    ASSERT_TRUE(SaveFileSafely(path.c_str(), "between", 7));
    EXPECT_EQ(ReadFile(path), "between");
    EXPECT_TRUE(std::filesystem::exists(open.GetTempPath()));
    // The open save began before the one in between but commits after it, so its text is the one
    // that remains.
    EXPECT_TRUE(open.Commit());
    EXPECT_EQ(ReadFile(path), "from the open save");
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"doc.sbd"});
}

TEST(SafeSave, TheTemporaryFileLiesBesideTheTarget)
{
    TempDir dir;
    std::string path = dir.File("doc.sbd");
    // Declared after the folder and therefore destroyed first, which removes the uncommitted
    // temporary file before the folder itself goes.
    CSafeSave save;
    ASSERT_TRUE(save.Begin(path.c_str()));
    // In the same folder both files are on one volume, which a rename needs to replace the target
    // in one step.
    EXPECT_EQ(std::filesystem::path(save.GetTempPath()).parent_path(), std::filesystem::path(dir.Path()));
    EXPECT_TRUE(std::filesystem::exists(save.GetTempPath()));
    EXPECT_NE(save.GetHandle(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the target is not touched before the commit";
}

// A target that is a symbolic link: the save goes through the link (and
// through a chain of links, a relative one among them) to the file it leads
// to, which is replaced whole, and the links stay; a link that leads to no
// file (a missing one, links that go round) fails with its cause and
// nothing is written or replaced.
TEST(SafeSave, ALinkIsSavedThroughAndKeptOrLeftAloneWhenItLeadsNowhere)
{
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directory(dir.File("real"));
    const std::string file = dir.Write("real/doc.sbd", "old");
    fs::create_symlink(file, dir.File("link.sbd"));
    // A relative link is resolved from the folder that holds it, not from the working directory,
    // so chain.sbd leads to link.sbd and on to real/doc.sbd.
    fs::create_symlink("link.sbd", dir.File("chain.sbd"));
    fs::create_symlink(dir.File("real/gone.sbd"), dir.File("dangling.sbd"));
    // A link can be made before its target exists, which lets these two point at each other.
    fs::create_symlink("loop-b.sbd", dir.File("loop-a.sbd"));
    fs::create_symlink("loop-a.sbd", dir.File("loop-b.sbd"));
    // Taken once all the links exist, so later listings show both a lost link and a leftover file.
    const std::vector<std::string> names = NamesIn(dir);

    for (const char* through : {"link.sbd", "chain.sbd"}) {
        SCOPED_TRACE(through);
        // The text differs for each link, so the second pass cannot succeed on what the first one
        // wrote.
        const std::string text = std::string("through ") + through;
        ASSERT_TRUE(SaveFileSafely(dir.File(through).c_str(), text.data(), text.size()));
        EXPECT_EQ(ReadFile(file), text);
        EXPECT_TRUE(fs::is_symlink(dir.File(through)));
        EXPECT_EQ(NamesIn(dir), names);
        // The temporary file belongs beside the real file, not beside the link, so that folder has
        // to be checked as well.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("real")), fs::directory_iterator()), 1)
            << "no temporary file is left beside the file";
    }
    for (const char* nowhere : {"dangling.sbd", "loop-a.sbd"}) {
        SCOPED_TRACE(nowhere);
        // Remembers where the link points, since a save that replaced the link with another one
        // would still pass the is_symlink check.
        const std::string target = fs::read_symlink(dir.File(nowhere));
        CSafeSave save;
        EXPECT_FALSE(save.Begin(dir.File(nowhere).c_str()));
        EXPECT_EQ(save.GetError(), ERROR_CANT_RESOLVE_FILENAME);
        EXPECT_FALSE(SaveFileSafely(dir.File(nowhere).c_str(), "x", 1));
        EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
        EXPECT_TRUE(fs::is_symlink(dir.File(nowhere)));
        EXPECT_EQ(fs::read_symlink(dir.File(nowhere)), target);
        EXPECT_EQ(NamesIn(dir), names);
        // Unlike a plain missing file, which a save creates, the missing target of a link is not
        // created.
        EXPECT_FALSE(fs::exists(dir.File("real/gone.sbd")));
    }
}

} // namespace
