/*
 * Checks how numbered file names are chosen: a stem, three digits and an extension, with a counter
 * that moves past the number handed out. The first cases pass their own counter and can expect
 * exact names. The capture, still, image and audio helpers take no counter from the caller, so
 * those cases load the program's modules and read the number back with NumberIn. Each case works
 * in its own temporary folder, so files of other cases cannot take a name.
 */
#include "Win32/Utils/NumberedFileName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

using testing_support::LoadedResourceModules;
using testing_support::TempDir;

namespace {

// The counter goes in as the first number to try and comes back as the one to try next.
std::string Next(const std::string& stem, const char* extension, int& counter, BOOL overwrite)
{
    return std::string(NextNumberedFileName(CString(stem.c_str()), CString(extension), counter, overwrite));
}

// Puts a backslash before each regex metacharacter, so a path matches literally: ".avi" becomes
// "\.avi" and its dot no longer stands for any character.
std::string Escaped(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The number of a name "<prefix>NNN<suffix>", or -1 when it has another form.
int NumberIn(const std::string& name, const std::string& prefix, const std::string& suffix)
{
    std::smatch match;
    // The whole name must match with exactly three digits: "Take007.avi" gives 7, while
    // "Take1000.avi" gives -1.
    std::regex form(Escaped(prefix) + R"((\d{3}))" + Escaped(suffix));
    if (!std::regex_match(name, match, form))
        return -1;
    return std::stoi(match[1].str());
}

void MakeReadOnly(const std::string& path)
{
    // Replaces all permission bits, so write access is gone for everyone.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
}

} // namespace

TEST(NumberedFileName, TakenNameIsSkippedAndTheCounterWrapsToZero)
{
    TempDir dir;
    dir.Write("clip998.avi", "taken");
    int counter = 998;
    // 998 is taken, so 999 is handed out, and the counter goes on to 0 instead of 1000.
    EXPECT_EQ(Next(dir.File("clip"), ".avi", counter, FALSE), dir.File("clip999.avi"));
    EXPECT_EQ(counter, 0);
}

TEST(NumberedFileName, CounterOutsideTheRangeStartsAtZero)
{
    TempDir dir;
    // 1000 is the first value above the range and -1 the first below it. No file is created, so
    // 000 is free each time.
    for (int start : {1000, 5000, -1}) {
        int counter = start;
        EXPECT_EQ(Next(dir.File("clip"), ".avi", counter, FALSE), dir.File("clip000.avi")) << start;
        EXPECT_EQ(counter, 1) << start;
    }
}

TEST(NumberedFileName, OverwriteHandsOutAnExistingWritableName)
{
    TempDir dir;
    dir.Write("clip005.avi", "old");
    int counter = 5;
    EXPECT_EQ(Next(dir.File("clip"), ".avi", counter, TRUE), dir.File("clip005.avi"));
    EXPECT_EQ(counter, 6);
}

TEST(NumberedFileName, OverwriteSkipsAReadOnlyName)
{
    TempDir dir;
    MakeReadOnly(dir.Write("clip005.avi", "old"));
    int counter = 5;
    // Overwriting needs a writable file, so 005 is passed over and the counter ends after 006.
    EXPECT_EQ(Next(dir.File("clip"), ".avi", counter, TRUE), dir.File("clip006.avi"));
    EXPECT_EQ(counter, 7);
}

TEST(NumberedFileName, ThousandUnusableNamesGiveAnEmptyName)
{
    TempDir dir;
    int counter = 123;
    // The folder "missing" does not exist, so no number can work. The counter ends at 123, where a
    // full circle of 1000 steps also leads.
    EXPECT_EQ(Next(dir.File("missing/clip"), ".avi", counter, FALSE), "");
    EXPECT_EQ(counter, 123);
}

TEST(NumberedFileName, NothingIsLeftOnDiskByTheSearch)
{
    TempDir dir;
    int counter = 0;
    Next(dir.File("clip"), ".avi", counter, FALSE);
    // Whatever the search tries on disk to test a name has to be gone when it returns.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(NumberedFileName, StemIsTheBaseWithoutExtensionInTheFolder)
{
    TempDir dir;
    // Only the last extension is cut: "My.Take.avi" keeps "My.Take". A leading dot starts no
    // extension, a dot in the folder is left alone, and an absolute base replaces the folder.
    struct Case {
        std::string folder;
        std::string base;
        std::string expected;
    } const cases[] = {
        {dir.Path() + "/", "Take.xyz", dir.File("Take000.wav")},
        {dir.Path(), "Take", dir.File("Take000.wav")},
        {dir.Path(), "My.Take.avi", dir.File("My.Take000.wav")},
        {dir.Path(), ".hidden", dir.File(".hidden000.wav")},
        {"/nowhere", dir.File("Abs.avi"), dir.File("Abs000.wav")},
        {dir.File("a.b"), "clip", dir.File("a.b/clip000.wav")},
    };
    // Without this folder the last row would get an empty name.
    std::filesystem::create_directories(dir.File("a.b"));
    for (const Case& c : cases) {
        int counter = 0;
        CString name = MakeNumberedFileName(c.folder.c_str(), c.base.c_str(), ".wav", counter, FALSE);
        EXPECT_EQ(std::string(name), c.expected) << c.folder << " + " << c.base;
    }
}

TEST(NumberedFileName, CaptureNamesUseTheModuleTextsAndTheirOwnCounter)
{
    LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    ASSERT_TRUE(modules.IsLoaded());
    TempDir dir;
    std::string first(MakeNumberedCaptureFileName(dir.Path().c_str(), "", FALSE));
    int number = NumberIn(first, dir.File("Capture"), ".avi");
    ASSERT_GE(number, 0) << first;
    std::string second(MakeNumberedCaptureFileName(dir.Path().c_str(), "Take", FALSE));
    // Another base name goes on with the same counter, so the second number follows the first; the
    // remainder covers 999 followed by 0.
    EXPECT_EQ(NumberIn(second, dir.File("Take"), ".avi"), (number + 1) % 1000) << second;
}

TEST(NumberedFileName, StillImageAndAudioNamesUseTheirExtensions)
{
    LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    ASSERT_TRUE(modules.IsLoaded());
    TempDir dir;
    const char* folder = dir.Path().c_str();
    // Only the form is checked, since the number depends on earlier calls. An empty extension
    // gives ".bmp", a given one is kept.
    EXPECT_GE(NumberIn(std::string(MakeNumberedStillFileName(folder, "")), dir.File("Capture"), ".bmp"), 0);
    EXPECT_GE(NumberIn(std::string(MakeNumberedImageFileName(folder, "Frame", "")), dir.File("Frame"), ".bmp"), 0);
    EXPECT_GE(NumberIn(std::string(MakeNumberedImageFileName(folder, "Frame", ".png")), dir.File("Frame"), ".png"),
              0);
    EXPECT_GE(NumberIn(std::string(MakeNumberedAudioFileName(folder, "Track", FALSE)), dir.File("Track"), ".wav"),
              0);
}

TEST(NumberedFileName, ThreadsSharingTheAudioCounterNeverGetTheSameName)
{
    LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    ASSERT_TRUE(modules.IsLoaded());
    TempDir dir;
    // Nothing is created, so 1000 names asked for in a row are the 1000
    // numbers, each once, whichever threads ask.
    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    std::vector<std::string> names[kThreads];
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads are running. Each
        // thread fills only its own names[t], so the lists need no lock.
        threads.emplace_back([&, t] {
            ++ready;
            // Holds every thread until all four have started, so that their calls really overlap.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int i = 0; i < kEach; ++i)
                names[t].emplace_back(MakeNumberedAudioFileName(dir.Path().c_str(), "Track", FALSE));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> different;
    for (const std::vector<std::string>& some : names)
        different.insert(some.begin(), some.end());
    // 4 times 250 is 1000, and any name given twice would make the set smaller.
    EXPECT_EQ(different.size(), static_cast<size_t>(kThreads * kEach));
    // With three digits throughout, text order is number order, so the first name is 000 wherever
    // the counter began.
    EXPECT_EQ(NumberIn(*different.begin(), dir.File("Track"), ".wav"), 0);
}
