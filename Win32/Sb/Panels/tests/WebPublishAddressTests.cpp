// The publishing address and the upload copy: every placeholder of every
// kind replaced wherever it stands, each value percent-encoded, the size
// as a 64-bit number; the copy reused only while it equals the film.

#include <gtest/gtest.h>

#include <filesystem>

#include "Win32/Sb/Panels/WebPublishAddress.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

TEST(PublishAddress, EscapesEveryByteButTheUnreservedOnes)
{
    const struct {
        const char* value;
        const char* escaped;
    } cases[] = {
        {"clip.wmv", "clip%2Ewmv"},
        {"C:\\My Movies\\", "C%3A%5CMy%20Movies%5C"},
        {"/home/ann/a b.wmv", "%2Fhome%2Fann%2Fa%20b%2Ewmv"},
        {"p&w=d%#", "p%26w%3Dd%25%23"},
        {"Az09-_~", "Az09-_~"},
        {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeAddressValue(c.value), c.escaped) << c.value;
}

TEST(PublishAddress, TheExampleOfAUserWithoutPassword)
{
    PublishValues values;
    values.userId = "ann";
    values.path = "/films/My Movies/clip.wmv";
    values.size = 1234;
    EXPECT_EQ(BuildPublishAddress("http://up.example/p?", "user=<UN>&pwd=<UP>&file=<FN>&size=<FB>", values),
              "http://up.example/p?user=ann&pwd=&file=clip%2Ewmv&size=1234");
}

TEST(PublishAddress, EveryPlaceholderIsReplacedWhereverItStands)
{
    PublishValues values;
    values.userId = "a&b=c";
    values.password = "p%<UN>";
    values.path = "/m/x y.wmv";
    values.size = 5ull << 30;
    const struct {
        const char* parameters;
        const char* query;
    } cases[] = {
        {"<UN>", "a%26b%3Dc"},
        {"<UN><FN>", "a%26b%3Dcx%20y%2Ewmv"},
        {"u=<UN>&p=<UP>", "u=a%26b%3Dc&p=p%25%3CUN%3E"},
        {"d=<FD>&f=<FP>", "d=%2Fm%2F&f=%2Fm%2Fx%20y%2Ewmv"},
        {"s=<FB>&v=<VV>", "s=5368709120&v=4%2E0"},
        {"&&&", ""},
        {"a=<UN&b", "a=<UN&b"},
        {"", ""},
        {"x=<ZZ>", "x=<ZZ>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildPublishAddress("", c.parameters, values), c.query) << c.parameters;
}

TEST(PublishAddress, FileFactsReadSizesBeyondFourGigabytes)
{
    TempDir folder;
    const std::string path = folder.File("big.wmv");
    // A sparse file: its size without its blocks.
    folder.Write("big.wmv", "");
    std::filesystem::resize_file(path, 5ull << 30);
    FileFacts facts;
    ASSERT_TRUE(ReadFileFacts(path, &facts));
    EXPECT_EQ(facts.size, 5ull << 30);
    EXPECT_FALSE(ReadFileFacts(folder.File("missing.wmv"), &facts));
    EXPECT_FALSE(ReadFileFacts(folder.Path(), &facts));
}

TEST(PublishAddress, TheUploadCopyIsMadeReusedAndReplaced)
{
    TempDir program;
    TempDir films;
    const std::string film = films.Write("clip.wmv", std::string(200000, 'a'));
    const std::string copy = MakeUploadCopy(program.Path() + "/", film);
    EXPECT_EQ(copy, program.Path() + "/UploadDeletable/clip.wmv");
    EXPECT_EQ(testing_support::ReadFile(copy), std::string(200000, 'a'));

    // Same size and time as the film: the copy is published again as it
    // is (its content marked to show that nothing was copied).
    program.Write("UploadDeletable/clip.wmv", std::string(200000, 'c'));
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(film));
    EXPECT_EQ(MakeUploadCopy(program.Path(), film), copy);
    EXPECT_EQ(testing_support::ReadFile(copy), std::string(200000, 'c'));

    // Another film of that name replaces the copy.
    films.Write("clip.wmv", std::string(1000, 'b'));
    EXPECT_EQ(MakeUploadCopy(program.Path(), film), copy);
    EXPECT_EQ(testing_support::ReadFile(copy), std::string(1000, 'b'));
    EXPECT_FALSE(std::filesystem::exists(copy + ".part"));

    // A film that cannot be read, or a folder that cannot be made: the
    // film's own path.
    EXPECT_EQ(MakeUploadCopy(program.Path(), films.File("missing.wmv")), films.File("missing.wmv"));
    const std::string blocked = program.Write("blocked", "");
    EXPECT_EQ(MakeUploadCopy(blocked, film), film);
}

TEST(PublishAddress, PathPartsSplitAtEitherSeparator)
{
    EXPECT_EQ(PathFolder("/a/b/c.wmv"), "/a/b/");
    EXPECT_EQ(PathFileName("/a/b/c.wmv"), "c.wmv");
    EXPECT_EQ(PathFolder("C:\\x\\y.rm"), "C:\\x\\");
    EXPECT_EQ(PathFileName("plain.rm"), "plain.rm");
    EXPECT_EQ(PathFolder("plain.rm"), "");
}

} // namespace
