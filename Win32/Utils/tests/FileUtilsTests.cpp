/*
 * Checks the helpers for paths, files, file extensions, parity, decimal separators and dates. The
 * path tests centre on a stored form in which "$" stands for a base folder: MakeRelativePath
 * writes it, ResolveRelativePath turns it back into a native path, and the round-trip tests run
 * one after the other. File tests work in a TempDir of their own. The locale and current folder
 * belong to the whole process, so tests that change them put them back.
 */
#include "Win32/Utils/FileUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>

#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Kernel/System.h"
#include "tests/support/TempDir.h"

using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

struct PathCase {
    const char* base;
    const char* path;
    const char* expected;
};

// MakeRelativePath edits the string in place, so the path is copied into a CString first and the
// changed text is returned.
std::string Relative(const char* base, const char* path)
{
    CString text(path);
    MakeRelativePath(base, text);
    return std::string(text);
}

std::string Resolved(const char* base, const char* path)
{
    CString text(path);
    ResolveRelativePath(base, text);
    return std::string(text);
}

// Sets LC_ALL, which the platform reads as the user's locale, for the life
// of the object.
class UserLocaleOverride {
public:
    explicit UserLocaleOverride(const char* name)
    {
        // The old value is copied into a std::string before the variable is overwritten, because
        // the pointer from getenv may not survive the change. The flag tells a variable that was
        // unset from one that was set to an empty text.
        if (const char* old = std::getenv("LC_ALL")) {
            m_previous = old;
            m_hadPrevious = true;
        }
        SetEnvironmentVariableA("LC_ALL", name);
    }
    // A null value removes the variable, so one that was unset before is unset again and not left
    // empty.
    ~UserLocaleOverride() { SetEnvironmentVariableA("LC_ALL", m_hadPrevious ? m_previous.c_str() : nullptr); }
    UserLocaleOverride(const UserLocaleOverride&) = delete;
    UserLocaleOverride& operator=(const UserLocaleOverride&) = delete;

private:
    std::string m_previous;
    bool m_hadPrevious = false;
};

// The first installed locale whose decimal separator is a comma, or null.
const char* InstalledCommaLocale()
{
    // Systems spell the same character set in different ways, so both forms are tried. std::locale
    // throws runtime_error for a name it does not know, and the loop then goes on to the next. The
    // result points at a string literal and stays valid after the return.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
        try {
            if (std::use_facet<std::numpunct<char>>(std::locale(name)).decimal_point() == ',')
                return name;
        } catch (const std::runtime_error&) {
            // Not installed.
        }
    }
    return nullptr;
}

std::string Localized(const char* text, char separator)
{
    CString value(text);
    LocalizeDecimalPointStr(value, separator);
    return std::string(value);
}

// Covers the form that works on a plain character buffer. One character replaces another, so the
// length stays the same and the std::string can lend its own storage.
std::string LocalizedBuffer(const char* text, char separator)
{
    std::string buffer(text);
    LocalizeDecimalPoint(buffer.data(), separator);
    return buffer;
}

std::string Delocalized(const char* text, char separator)
{
    CString value(text);
    DelocalizeDecimalPoint(value, separator);
    return std::string(value);
}

std::string ReadOnlyFileIn(const TempDir& dir, const std::string& name)
{
    std::string path = dir.Write(name, "kept");
    // Without further options, permissions() replaces the whole set, so the write bits are removed
    // and not merely left unmentioned.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    return path;
}

} // namespace

TEST(FileUtilsPaths, MakeRelativePathRewritesPathsBelowTheBasesTopFolder)
{
    // Shared leading folders are dropped and each base folder left over becomes one "..". Base
    // /Clips/Stories/Deep/ and /Clips/a.avi share only Clips, so Stories and Deep give two steps.
    // Names are compared whole: StoriesOld is a sibling of Stories, not something inside it. The
    // last part of a path counts as a file name, so /Clips/Stories is an entry of /Clips.
    const PathCase cases[] = {
        {"/Clips/Stories/", "/Clips/Stories/a.avi", "$\\a.avi"},
        {"/Clips/Stories/", "/Clips/a.avi", "$\\..\\a.avi"},
        {"/Clips/Stories/Deep/", "/Clips/a.avi", "$\\..\\..\\a.avi"},
        {"/Clips/Stories/", "/Clips/Stories/media/b c.avi", "$\\media\\b c.avi"},
        {"/Clips/Stories/", "/Clips/Other/a.avi", "$\\..\\Other\\a.avi"},
        {"/Clips/Stories/", "/Clips/StoriesOld/a.avi", "$\\..\\StoriesOld\\a.avi"},
        {"/Clips/Stories/", "/Clips/Stories", "$\\..\\Stories"},
        {"/Clips/", "/Clips/a.avi", "$\\a.avi"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(Relative(c.base, c.path), c.expected) << c.base << " + " << c.path;
}

TEST(FileUtilsPaths, MakeRelativePathKeepsPathsOutsideTheBasesTopFolder)
{
    // The top-level folder stands for the drive: another one, a file lying
    // in "/" itself, or a stored Windows path stays absolute.
    const PathCase cases[] = {
        {"/Clips/Stories/", "/Media/a.avi", "/Media/a.avi"},
        {"/Clips/Stories/", "/a.avi", "/a.avi"},
        {"/Clips/Stories/", "C:\\Clips\\Stories\\a.avi", "C:\\Clips\\Stories\\a.avi"},
        {"/Clips/Stories/", "a.avi", "a.avi"},
        {"/Clips/Stories/", "", ""},
        {"/", "/Clips/a.avi", "/Clips/a.avi"},
        {"", "/Clips/a.avi", "/Clips/a.avi"},
    };
    // The bases "/" and "" have no top-level folder to share with a path, so nothing can be made
    // relative to them.
    for (const PathCase& c : cases)
        EXPECT_EQ(Relative(c.base, c.path), c.expected) << c.base << " + " << c.path;
}

TEST(FileUtilsPaths, MakeRelativePathComparesFolderNamesWithCase)
{
    // A difference in the first folder means another top-level folder, so the path stays absolute.
    // A difference further down only makes the two folders siblings.
    EXPECT_EQ(Relative("/Clips/Stories/", "/clips/Stories/a.avi"), "/clips/Stories/a.avi");
    EXPECT_EQ(Relative("/Clips/Stories/", "/Clips/stories/a.avi"), "$\\..\\stories\\a.avi");
}

TEST(FileUtilsPaths, MakeRelativePathEndsForBasesWithoutTrailingOrWithDoubledSeparators)
{
    // The base is taken as a folder even without a trailing separator, unlike the last part of the
    // path. Doubled separators count as one, so they add no extra "..".
    const PathCase cases[] = {
        {"/Clips/Stories", "/Clips/a.avi", "$\\..\\a.avi"},
        {"/Clips/Stories", "/Clips/Stories/a.avi", "$\\a.avi"},
        {"/Clips//Stories/", "/Clips/a.avi", "$\\..\\a.avi"},
        {"//Clips/Stories//", "/Clips/Stories/x/a.avi", "$\\x\\a.avi"},
        {"/Clips", "/Clips/a.avi", "$\\a.avi"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(Relative(c.base, c.path), c.expected) << c.base << " + " << c.path;
}

TEST(FileUtilsPaths, NullBaseLeavesThePathAlone)
{
    CString path("/Clips/a.avi");
    // A null base is accepted by both directions and leaves the text exactly as it was, including
    // a stored "$\" form.
    MakeRelativePath(nullptr, path);
    EXPECT_EQ(std::string(path), "/Clips/a.avi");
    CString stored("$\\a.avi");
    ResolveRelativePath(nullptr, stored);
    EXPECT_EQ(std::string(stored), "$\\a.avi");
}

TEST(FileUtilsPaths, ResolveRelativePathGivesNativePathsBelowTheBase)
{
    // Either separator may follow "$", and the result is written with "/". The steps are already
    // worked out in it: /Clips/Stories/ with "$\..\a.avi" gives /Clips/a.avi.
    const PathCase cases[] = {
        {"/Clips/Stories/", "$\\a.avi", "/Clips/Stories/a.avi"},
        {"/Clips/Stories/", "$\\..\\a.avi", "/Clips/a.avi"},
        {"/Clips/Stories/", "$/../a.avi", "/Clips/a.avi"},
        {"/Clips/Stories/", "$\\..\\media\\clip.avi", "/Clips/media/clip.avi"},
        {"/Clips/Stories", "$\\media\\b.avi", "/Clips/Stories/media/b.avi"},
        {"/Clips/Stories//", "$\\..\\a.avi", "/Clips/a.avi"},
        {"/", "$\\x.avi", "/x.avi"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(Resolved(c.base, c.path), c.expected) << c.base << " + " << c.path;
}

TEST(FileUtilsPaths, SurplusParentStepsStopAtTheRoot)
{
    // The base has one folder and the text asks for three steps up; the two left over are dropped.
    EXPECT_EQ(Resolved("/A/", "$\\..\\..\\..\\x.avi"), "/x.avi");
    EXPECT_EQ(Resolved("/A/B/", "$\\..\\..\\..\\..\\x.avi"), "/x.avi");
    // Above the base's first folder, and ".." inside an absolute base.
    EXPECT_EQ(Resolved("/A/B/", "$\\..\\..\\x.avi"), "/x.avi");
    // The ".." within the base is worked out first: /A/B/../C/ is /A/C/, and one step up from
    // there is /A/.
    EXPECT_EQ(Resolved("/A/B/../C/", "$\\..\\x.avi"), "/A/x.avi");
    EXPECT_EQ(Resolved("/", "$\\..\\x.avi"), "/x.avi");
}

// A document opened by a relative name resolves its media against the
// folder it really lies in: the base is made absolute against the current
// folder, and ".." climbs above the folders the name shows.
TEST(FileUtilsPaths, ARelativeBaseIsTakenFromTheCurrentFolder)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("project/out"));
    char previous[4096] = {};
    // The folder must be known before it is changed, and a result of 0 means the call failed. The
    // test stops there, while there is still nothing to undo.
    ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.File("project").c_str()));
    // The expected paths start from the current folder as the system reports it, which can be
    // spelled differently from the TempDir path, for example where a symbolic link is involved.
    const std::string project = std::filesystem::current_path().string();
    const std::string above = std::filesystem::path(project).parent_path().string();
    struct Case {
        const char* base;
        const char* path;
        std::string expected;
    };
    // From project/out one step up reaches project and two reach its parent. The last row climbs
    // further than the folders go and ends at the root.
    const Case cases[] = {
        {"out/", "$\\..\\media\\clip.avi", project + "/media/clip.avi"},
        {"out", "$\\clip.avi", project + "/out/clip.avi"},
        {"./out/", "$\\..\\media\\clip.avi", project + "/media/clip.avi"},
        {"out/../out/", "$\\..\\media\\clip.avi", project + "/media/clip.avi"},
        {"out/", "$\\..\\..\\x.avi", above + "/x.avi"},
        {"out/", "$\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\x.avi", "/x.avi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resolved(c.base, c.path), c.expected) << c.base << " + " << c.path;
    // The checks in the loop do not end the test when they fail, so this line is still reached. It
    // also leaves the temporary folder before the TempDir goes away at the end of the test.
    SetCurrentDirectoryA(previous);
}

TEST(FileUtilsPaths, ResolveRelativePathKeepsEveryOtherPath)
{
    // Only "$" as the first character with a separator right after it marks a stored path;
    // "$a.avi" and "a$\b.avi" are ordinary names. An empty base leaves the stored form untouched
    // and is not taken as the current folder.
    const PathCase cases[] = {
        {"/Clips/", "C:\\Clips\\a.avi", "C:\\Clips\\a.avi"},
        {"/Clips/", "\\\\server\\share\\a.avi", "\\\\server\\share\\a.avi"},
        {"/Clips/", "/Media/a.avi", "/Media/a.avi"},
        {"/Clips/", "$a.avi", "$a.avi"},
        {"/Clips/", "a$\\b.avi", "a$\\b.avi"},
        {"/Clips/", "", ""},
        {"", "$\\a.avi", "$\\a.avi"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(Resolved(c.base, c.path), c.expected) << c.base << " + " << c.path;
}

TEST(FileUtilsPaths, RelativeThenResolvedGivesThePathBack)
{
    // The third field stays null because the expected result is the path itself.
    const PathCase cases[] = {
        {"/Clips/Stories/", "/Clips/Stories/a.avi", nullptr},
        {"/Clips/Stories/", "/Clips/a.avi", nullptr},
        {"/Clips/Stories/Deep/", "/Clips/Other/media/a b.avi", nullptr},
        {"/Clips/Stories", "/Clips/a.avi", nullptr},
        {"/Clips/", "/Clips/x/y/z.wav", nullptr},
    };
    for (const PathCase& c : cases) {
        std::string stored = Relative(c.base, c.path);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the text begins with the marker. The test stops if it does not, since a path left
        // absolute would pass the return trip without proving anything.
        ASSERT_EQ(stored.rfind("$\\", 0), 0u) << c.path;
        EXPECT_EQ(stored.find('/'), std::string::npos) << "stored form uses backslashes: " << stored;
        EXPECT_EQ(Resolved(c.base, stored.c_str()), c.path) << c.base << " + " << c.path;
    }
}

// A backslash is a character of a name here: such a path is kept in the
// form written with '/', and comes back with its backslashes.
TEST(FileUtilsPaths, NamesHoldingABackslashComeBackWhole)
{
    // The separator after "$" tells which form was stored. After "$\" every backslash separates
    // folders, so sun\set.avi would come back as set.avi in a folder sun. After "$/" only "/"
    // separates and the backslash stays part of the name.
    const PathCase cases[] = {
        {"/Clips/Stories/", "/Clips/Stories/sun\\set.avi", "$/sun\\set.avi"},
        {"/Clips/Stories/", "/Clips/a\\b/c.avi", "$/../a\\b/c.avi"},
        {"/Clips/Stories/Deep/", "/Clips/x\\.avi", "$/../../x\\.avi"},
    };
    for (const PathCase& c : cases) {
        const std::string stored = Relative(c.base, c.path);
        EXPECT_EQ(stored, c.expected) << c.base << " + " << c.path;
        EXPECT_EQ(Resolved(c.base, stored.c_str()), c.path) << c.base << " + " << stored;
    }
}

TEST(FileUtilsPaths, RoundTripReachesTheSameFileOnDisk)
{
    // The base lies two folders below the file, and everything above them is shared, so the stored
    // form needs exactly two steps whatever the temporary folder is called.
    TempDir dir;
    std::filesystem::create_directories(dir.File("project/stories"));
    std::string media = dir.Write("media.avi", "frames");
    std::string base = dir.File("project/stories/");
    CString path(media.c_str());
    MakeRelativePath(base.c_str(), path);
    EXPECT_EQ(std::string(path), "$\\..\\..\\media.avi");
    // The same CString goes back in, so the file is looked up under a name built only from the
    // base and the stored text.
    ResolveRelativePath(base.c_str(), path);
    EXPECT_TRUE(FileExists(path)) << std::string(path);
}

TEST(FileUtilsPaths, WindowsAbsolutePathsAreRecognised)
{
    // A drive letter with a colon is enough, with either separator or none after it; a double
    // backslash marks a network path. A digit before the colon or a single leading backslash does
    // not count.
    for (const char* path : {"C:\\Clips\\a.avi", "d:/clips/a.avi", "C:", "\\\\server\\share\\a.avi"})
        EXPECT_TRUE(IsWindowsAbsolutePath(path)) << path;
    for (const char* path : {"/Clips/a.avi", "$\\..\\a.avi", "a.avi", "1:\\a", "\\a.avi", ""})
        EXPECT_FALSE(IsWindowsAbsolutePath(path)) << path;
    EXPECT_FALSE(IsWindowsAbsolutePath(nullptr));
}

TEST(FileUtilsPaths, StripToFileNameKeepsTheNameAfterTheLastSeparator)
{
    // The result is the index of the last "/", or -1 when there is none. In /Clips/Stories/a.avi
    // the separators stand at 0, 6 and 14, so 14 comes back. A separator at index 0 is reported,
    // but the text is not cut there, so a caller must not take 0 or more to mean that the text was
    // shortened.
    struct Case {
        const char* path;
        const char* expected;
        int position;
    } const cases[] = {
        {"/Clips/Stories/a.avi", "a.avi", 14},
        {"Stories/a.avi", "a.avi", 7},
        {"/Clips/", "", 6},
        {"a.avi", "a.avi", -1},
        {"/a.avi", "/a.avi", 0},
        {"", "", -1},
    };
    for (const Case& c : cases) {
        CString path(c.path);
        EXPECT_EQ(StripToFileName(path), c.position) << c.path;
        EXPECT_EQ(std::string(path), c.expected) << c.path;
    }
}

TEST(FileUtilsPaths, StripToDirectoryKeepsTheFolderWithItsSeparator)
{
    // Text with no separator, or with its only one at the start, is left whole. The result is
    // therefore not always a folder: "a.avi" stays "a.avi", where FolderOfPath gives an empty
    // text.
    const std::pair<const char*, const char*> cases[] = {
        {"/Clips/Stories/a.avi", "/Clips/Stories/"},
        {"Stories/a.avi", "Stories/"},
        {"/Clips/", "/Clips/"},
        {"a.avi", "a.avi"},
        {"/a.avi", "/a.avi"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        CString text(path);
        StripToDirectory(text);
        EXPECT_EQ(std::string(text), expected) << path;
    }
}

TEST(FileUtilsPaths, AFolderAndANameJoinWithExactlyOneSeparator)
{
    // A separator on either side, or on both, still ends up as one. An empty folder adds none, so
    // the name stays relative, while an empty name yields the folder with its separator.
    const struct {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/Videos/Storyboards", "Trip.avi", "/Videos/Storyboards/Trip.avi"},
        {"/Videos/Storyboards/", "Trip.avi", "/Videos/Storyboards/Trip.avi"},
        {"/Videos/Storyboards/", "/Trip.avi", "/Videos/Storyboards/Trip.avi"},
        {"/", "Trip.avi", "/Trip.avi"},
        {"", "Trip.avi", "Trip.avi"},
        {"/Videos", "", "/Videos/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(JoinPath(c.folder, c.name)), c.joined) << c.folder << " + " << c.name;
    // The folder keeps its trailing separator, and a name without a folder gives an empty text,
    // which JoinPath in turn adds nothing to.
    const std::pair<const char*, const char*> folders[] = {
        {"/Videos/Storyboards/Trip.sbd", "/Videos/Storyboards/"},
        {"/Trip.sbd", "/"},
        {"Trip.sbd", ""},
        {"/Videos/", "/Videos/"},
    };
    for (const auto& [path, folder] : folders)
        EXPECT_EQ(std::string(FolderOfPath(path)), folder) << path;
}

TEST(FileUtilsFiles, FileSizeByNameReportsSizesPastFourGigabytes)
{
    TempDir dir;
    std::string big = dir.Write("big.avi", "");
    // The size needs more than 32 bits: 5 * 2^30 + 7 is 5368709127, and its low half alone would
    // read as 1073741831. Resizing sets the length without the test having to write that much
    // data.
    constexpr ULONGLONG kSize = (5ull << 30) + 7;
    std::filesystem::resize_file(big, kSize);
    EXPECT_EQ(GetFileSizeByName(big.c_str()), kSize);
    EXPECT_EQ(GetFileSizeByName(dir.Write("small.avi", "12345").c_str()), 5u);
}

TEST(FileUtilsFiles, FileSizeByNameIsZeroForWhatCannotBeOpened)
{
    TempDir dir;
    // Failure is reported as 0, the same number an empty file has, so the size alone does not tell
    // whether the file exists.
    EXPECT_EQ(GetFileSizeByName(dir.File("missing.avi").c_str()), 0u);
    EXPECT_EQ(GetFileSizeByName(""), 0u);
    EXPECT_EQ(GetFileSizeByName(nullptr), 0u);
}

TEST(FileUtilsFiles, FileExistsForFilesAndFolders)
{
    TempDir dir;
    std::string file = dir.Write("a.avi", "x");
    EXPECT_TRUE(FileExists(file.c_str()));
    EXPECT_TRUE(FileExistsStr(CString(file.c_str())));
    // A folder counts as existing too, so a true answer does not mean that the name can be opened
    // as a file.
    EXPECT_TRUE(FileExists(dir.Path().c_str()));
    EXPECT_FALSE(FileExists(dir.File("b.avi").c_str()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(nullptr));
}

TEST(FileUtilsFiles, NewFileInAWritableFolderIsWritableAndNotLeftBehind)
{
    TempDir dir;
    std::string name = dir.File("new.avi");
    EXPECT_TRUE(IsPathWritable(name.c_str()));
    // Asking must have no lasting effect: a file made only to try the name has to be gone
    // afterwards.
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(FileUtilsFiles, ExistingWritableFileIsWritableAndUntouched)
{
    TempDir dir;
    std::string name = dir.Write("old.avi", "contents");
    EXPECT_TRUE(IsPathWritable(name.c_str()));
    // The old contents must survive the question, so the file may not be opened in a way that
    // truncates it.
    EXPECT_EQ(ReadFile(name), "contents");
}

TEST(FileUtilsFiles, ReadOnlyFileIsNotWritable)
{
    TempDir dir;
    std::string name = ReadOnlyFileIn(dir, "locked.avi");
    EXPECT_FALSE(IsPathWritable(name.c_str()));
    EXPECT_EQ(ReadFile(name), "kept");
}

TEST(FileUtilsFiles, NamesThatCannotBeWrittenAreNotWritable)
{
    TempDir dir;
    // A missing parent folder, an existing folder, an empty name and a null one all give a plain
    // FALSE.
    EXPECT_FALSE(IsPathWritable(dir.File("no/such/folder/a.avi").c_str()));
    EXPECT_FALSE(IsPathWritable(dir.Path().c_str()));
    EXPECT_FALSE(IsPathWritable(""));
    EXPECT_FALSE(IsPathWritable(nullptr));
}

TEST(FileUtilsFiles, DiskFreeBytesForFoldersAndFilesStillToBeMade)
{
    TempDir dir;
    ULONGLONG folder = 0;
    ASSERT_TRUE(GetDiskFreeBytes(dir.Path().c_str(), &folder));
    EXPECT_GT(folder, 0u);
    ULONGLONG future = 0;
    // The captures folder has not been made, so the free space has to be found for a path that
    // does not exist yet. The variables start at 0 so that a positive value shows the call filled
    // them in.
    ASSERT_TRUE(GetDiskFreeBytes(dir.File("captures/Capture000.avi").c_str(), &future));
    EXPECT_GT(future, 0u);
    ULONGLONG current = 0;
    // An empty path still gets an answer, but a missing place for the result is refused.
    EXPECT_TRUE(GetDiskFreeBytes("", &current));
    EXPECT_FALSE(GetDiskFreeBytes(dir.Path().c_str(), nullptr));
}

TEST(FileUtilsExtensions, ExtensionsAreComparedWithoutCase)
{
    struct Case {
        const char* name;
        BOOL mp2, mp3, cda, mpeg2;
    } const cases[] = {
        {"/a/song.mp2", TRUE, FALSE, FALSE, FALSE},
        {"/a/song.MP3", FALSE, TRUE, FALSE, FALSE},
        {"Track01.cda", FALSE, FALSE, TRUE, FALSE},
        {"movie.m2p", FALSE, FALSE, FALSE, TRUE},
        {"movie.M2S", FALSE, FALSE, FALSE, TRUE},
        {"movie.mpv", FALSE, FALSE, FALSE, TRUE},
        {"movie.Mpeg2", FALSE, FALSE, FALSE, TRUE},
        {"movie.mpg", FALSE, FALSE, FALSE, FALSE},
        {"song.mp3.wav", FALSE, FALSE, FALSE, FALSE},
        {"mp3", FALSE, FALSE, FALSE, FALSE},
        {"song.", FALSE, FALSE, FALSE, FALSE},
        {"", FALSE, FALSE, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsMp2Extension(c.name), c.mp2) << c.name;
        EXPECT_EQ(IsMp3Extension(c.name), c.mp3) << c.name;
        EXPECT_EQ(IsCdaExtension(c.name), c.cda) << c.name;
        EXPECT_EQ(IsMpeg2Extension(c.name), c.mpeg2) << c.name;
    }
    EXPECT_FALSE(IsMp3Extension(nullptr));
}

TEST(FileUtilsParity, EvenAndOddIncludingNegativesAndLimits)
{
    for (int n : {0, 2, -2, 4096, std::numeric_limits<int>::min()}) {
        EXPECT_TRUE(IsEven(n)) << n;
        EXPECT_FALSE(IsOdd(n)) << n;
    }
    // In C++ -1 % 2 is -1, so a test for a remainder of 1 would miss negative odd numbers. The
    // limits are there because the smallest int is even and the largest odd.
    for (int n : {1, -1, 3, 4095, std::numeric_limits<int>::max()}) {
        EXPECT_TRUE(IsOdd(n)) << n;
        EXPECT_FALSE(IsEven(n)) << n;
    }
}

TEST(FileUtilsLocale, PointsAfterDigitsBecomeTheSeparator)
{
    // A point changes only when a digit stands directly before it, so ".5" and "v.1" stay. Each
    // point is judged on its own, which is why "1.2.3" becomes "1,2,3" and is not rejected as a
    // malformed number.
    const std::pair<const char*, const char*> cases[] = {
        {"2.5", "2,5"},
        {"12.25 and 3.0", "12,25 and 3,0"},
        {"1.2.3", "1,2,3"},
        {".5", ".5"},
        {"a.b", "a.b"},
        {"v.1", "v.1"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Localized(text, ','), expected) << text;
        EXPECT_EQ(LocalizedBuffer(text, ','), expected) << text;
    }
}

TEST(FileUtilsLocale, SeparatorsAfterDigitsBecomePoints)
{
    // The same rule in reverse: ",5" has no digit before the comma and stays, and text that
    // already uses a point is not changed.
    const std::pair<const char*, const char*> cases[] = {
        {"2,5", "2.5"},
        {"12,25 and 3,0", "12.25 and 3.0"},
        {",5", ",5"},
        {"a,b", "a,b"},
        {"2.5", "2.5"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Delocalized(text, ','), expected) << text;
}

TEST(FileUtilsLocale, APointSeparatorChangesNothing)
{
    EXPECT_EQ(Localized("2.5", '.'), "2.5");
    EXPECT_EQ(LocalizedBuffer("2.5", '.'), "2.5");
    // With a point as separator a comma is ordinary text, so it is not turned into a point.
    EXPECT_EQ(Delocalized("2,5", '.'), "2,5");
    // There is nothing to compare here; the call only has to return when given a null buffer.
    LocalizeDecimalPoint(nullptr, ',');
}

TEST(FileUtilsLocale, TheCLocaleUsesAPoint)
{
    UserLocaleOverride locale("C");
    EXPECT_EQ(GetUserDecimalSeparator(), '.');
    CString text("2.5");
    // Without a separator argument the user's own one is used, so the override has to be in place
    // before the call.
    LocalizeDecimalPointStr(text);
    EXPECT_EQ(std::string(text), "2.5");
}

TEST(FileUtilsLocale, ACommaLocaleLocalisesThroughThePlatform)
{
    const char* name = InstalledCommaLocale();
    // Skipping returns from the test, so the override below is never given a null name. Had it
    // been, LC_ALL would have been removed.
    if (!name)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    UserLocaleOverride locale(name);
    EXPECT_EQ(GetUserDecimalSeparator(), ',');
    CString text("2.5 s");
    LocalizeDecimalPointStr(text);
    EXPECT_EQ(std::string(text), "2,5 s");
    // The text is changed in place, so it has to be an array and not a pointer to a literal.
    char buffer[] = "0.75";
    LocalizeDecimalPoint(buffer);
    EXPECT_STREQ(buffer, "0,75");
    DelocalizeDecimalPoint(text);
    EXPECT_EQ(std::string(text), "2.5 s");
}

TEST(FileUtilsDateTime, ShortDateBlankTimeWithoutSeconds)
{
    UserLocaleOverride locale("C");
    CString text;
    // In the C locale the short date is month, day and two-digit year, so 7 March 2004 becomes
    // 03/07/04. The hour runs to 24 and the 9 seconds are dropped.
    FormatDateTime(text, CTime(2004, 3, 7, 14, 5, 9));
    EXPECT_EQ(std::string(text), "03/07/04 14:05");
}

TEST(FileUtilsDateTime, TimesBeyondTheCalendarGiveNoText)
{
    // The text starts out filled, so finding it empty proves that it was cleared. The time lies
    // more than 12,000 years before 1970.
    CString text("old");
    FormatDateTime(text, CTime(static_cast<std::time_t>(-400000000000LL)));
    EXPECT_TRUE(text.IsEmpty());
}
