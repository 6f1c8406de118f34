// Saving a clip over a chosen target: the source is never the target, and a
// failed copy leaves the old target and no temporary file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Media/ClipSaveTarget.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"

namespace graph_test {
namespace {

// Checks what surrounds the copy itself: the name proposed for a clip, the refusal to write over
// the source, and the exchange of an old target for a finished copy. The tests call
// SaveClipToTarget on real files, compare contents before and after, and count the folder's
// entries, so a leftover temporary file shows as one too many.
constexpr LONGLONG kSecond = 10000000;

class ClipSaveTarget : public GraphFolder {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(CallModule("Tessaly", "DllRegisterServer"), S_OK); }
    // A file that cannot be opened reads as an empty string, so a lost target fails the comparison
    // with its old text.
    std::string Read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts subfolders as entries but does not look inside them.
    size_t FilesInFolder() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_dir), {}));
    }
};

TEST(ClipNames, TakeTheMediaFilesNameWithoutItsExtension)
{
    // Only the last extension is cut, a leading dot does not start one, and both kinds of slash
    // end the folder part. The result ends in .avi whatever the source was.
    struct Case {
        const char* path;
        const char* name;
    } const cases[] = {
        {"/video/X.avi", "X_001.avi"},       {"C:\\Clips\\Holiday.mpg", "Holiday_001.avi"},
        {"/video/noext", "noext_001.avi"},   {"/video/.hidden", ".hidden_001.avi"},
        {"/video/a.b.c.avi", "a.b.c_001.avi"}, {"", "_001.avi"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ProposedClipName(c.path), c.name) << c.path;
}

TEST_F(ClipSaveTarget, ReplacesTheTargetOnlyWithACompleteCopy)
{
    const std::string source = Path("source.avi"), target = Path("copy.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(source, 2, 120));
    // The unnamed stream closes at the end of the statement, so the old text is on disk before the
    // save begins.
    std::ofstream(target) << "old clip";
    EXPECT_EQ(SaveClipToTarget(source.c_str(), kSecond, 2 * kSecond, target.c_str()), ClipSaveOutcome::Saved);
    media_fixtures::ReadBackFile copied;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(target, copied));
    EXPECT_NEAR(static_cast<double>(copied.videoPackets.size()), 30.0, 1.0);
    EXPECT_EQ(FilesInFolder(), 2u) << "no temporary file is left";
}

TEST_F(ClipSaveTarget, RefusesTheSourceAndKeepsTheOldTargetWhenTheCopyFails)
{
    const std::string source = Path("source.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(source, 2, 120));
    const std::string before = Read(source);
    // The folder must exist for the second spelling of the source to resolve; that spelling
    // differs as text but names the same file.
    std::filesystem::create_directories(Path("sub"));
    for (const std::string& same : {source, Path("sub/../source.avi")})
        EXPECT_EQ(SaveClipToTarget(source.c_str(), 0, kSecond, same.c_str()), ClipSaveOutcome::TargetIsSource) << same;
    EXPECT_EQ(Read(source), before);

    const std::string target = Path("kept.avi");
    std::ofstream(target) << "old clip";
    EXPECT_EQ(SaveClipToTarget(Path("missing.avi").c_str(), 0, kSecond, target.c_str()), ClipSaveOutcome::Failed);
    EXPECT_EQ(Read(target), "old clip");
    EXPECT_EQ(SaveClipToTarget(source.c_str(), 0, kSecond, Path("vanished/clip.avi").c_str()), ClipSaveOutcome::Failed);
    EXPECT_EQ(FilesInFolder(), 3u) << "source, sub and the old target only";
}

} // namespace
} // namespace graph_test
