// Storyboard saves killed at random moments, as a crash or a kill ends the
// program in the middle of one: the file keeps the old storyboard or holds
// the whole new one, and reads back without error either way; the next save
// sweeps the temporary files the killed ones left. Each save runs in a child
// process (this executable, running the disabled test below) that saves
// the same large profile over and over until the test kills it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Win32/Utils/Profile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

constexpr char kTargetVariable[] = "KESTRELON_KILLED_SAVE_TARGET";
constexpr char kForEverVariable[] = "KESTRELON_KILLED_SAVE_FOR_EVER";
constexpr int kScenes = 3000;

// A storyboard-sized profile: a header, the index and a few thousand scene
// sections of the shape the document writes.
void FillBoard(CProfile& profile, const char* generation)
{
    profile.SetHeader("; Kestrelon storyboard\r\n");
    profile.SetInt("Index", "First", 0);
    profile.SetInt("Index", "Count", kScenes);
    profile.SetString("Index", "Generation", generation);
    for (int i = 0; i < kScenes; ++i) {
        const std::string section = "Scene_" + std::to_string(i);
        profile.SetString(section.c_str(), "Path", ("$\\..\\media\\clip " + std::to_string(i) + ".avi").c_str());
        profile.SetInt(section.c_str(), "In", i * 40);
        profile.SetInt(section.c_str(), "Out", i * 40 + 2000);
        profile.SetString(section.c_str(), "Title", "A summer's day, line one\nand line two");
    }
}

// Whether `path` reads back as a whole board of `generation`.
bool IsWholeBoard(const std::string& path, const char* generation)
{
    CProfile read;
    if (read.Load(path.c_str()) != CProfile::kOk || read.GetInt("Index", "Count") != kScenes)
        return false;
    const LPCSTR stored = read.GetValue("Index", "Generation");
    const std::string last = "Scene_" + std::to_string(kScenes - 1);
    return stored != nullptr && std::string(stored) == generation && read.GetInt(last.c_str(), "In") == (kScenes - 1) * 40;
}

std::vector<std::string> Temporaries(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".~") != std::string::npos)
            found.push_back(entry.path().filename().string());
    return found;
}

// The child: saves the new board over the target, once or until it is
// killed.
TEST(KilledSave, DISABLED_Save)
{
    const char* target = std::getenv(kTargetVariable);
    ASSERT_NE(target, nullptr);
    CProfile profile;
    FillBoard(profile, "new");
    do
        ASSERT_EQ(profile.Save(target), CProfile::kOk);
    while (std::getenv(kForEverVariable) != nullptr);
}

std::unique_ptr<testing_support::ChildProcess> StartSaving(const std::string& target, bool forEver)
{
    std::vector<std::pair<std::string, std::string>> environment{{kTargetVariable, target}};
    if (forEver)
        environment.emplace_back(kForEverVariable, "1");
    return std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{"--gtest_also_run_disabled_tests", "--gtest_filter=KilledSave.DISABLED_Save"},
        environment);
}

TEST(KilledSave, AKilledSaveLeavesTheOldBoardOrTheNewOneAndTheNextSaveSweeps)
{
    testing_support::TempDir dir;
    const std::string target = dir.File("First movie.SBD");
    CProfile old;
    FillBoard(old, "old");
    ASSERT_EQ(old.Save(target.c_str()), CProfile::kOk);

    // How long a child takes to start and save once, so that the kills land
    // before, inside and after its first save's commit.
    const auto started = std::chrono::steady_clock::now();
    auto once = StartSaving(dir.File("timing.sbd"), false);
    ASSERT_TRUE(once->Started());
    ASSERT_EQ(once->Wait(), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    std::mt19937 random(20261212);
    int oldKept = 0;
    int newFound = 0;
    for (int kill = 0; kill < 12; ++kill) {
        ASSERT_EQ(old.Save(target.c_str()), CProfile::kOk);
        auto child = StartSaving(target, true);
        ASSERT_TRUE(child->Started());
        std::this_thread::sleep_for(whole * std::uniform_real_distribution<double>(0.3, 1.6)(random));
        child->Kill();
        child->Wait();
        SCOPED_TRACE("kill " + std::to_string(kill));
        const bool isOld = IsWholeBoard(target, "old");
        const bool isNew = IsWholeBoard(target, "new");
        EXPECT_TRUE(isOld || isNew) << "the file holds neither board whole";
        oldKept += isOld ? 1 : 0;
        newFound += isNew ? 1 : 0;
    }
    // Where the kills landed, for the record: both sides of the commit.
    ::testing::Test::RecordProperty("old_kept", oldKept);
    ::testing::Test::RecordProperty("new_found", newFound);

    // The next save sweeps what the killed ones left.
    ASSERT_EQ(old.Save(target.c_str()), CProfile::kOk);
    EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{});
    EXPECT_TRUE(IsWholeBoard(target, "old"));
}

} // namespace
