// The template file base: entry names from GUIDs, and the opening of
// template files and their storages.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Win32/Utils/TemplateFile.h"
#include "tests/support/TempDir.h"

namespace {

using com::ComPtr;

using testing_support::ReadFile;
using testing_support::TempDir;

// {6F9619FF-8B86-D011-B42D-00C04FC964FF}
constexpr GUID kGuid = {0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}};

TEST(TemplateEntryName, ThirtyOneDigitsWithoutTheFirstOfTheLastGroup)
{
    struct Case {
        int maximum;
        std::u16string name;
    };
    // The 32 hex digits lose the first digit of the last group, so 00C04FC964FF becomes
    // 0C04FC964FF and 20 + 11 = 31 digits remain. A maximum of 8 leaves only the first group, and
    // 0 gives an empty name that must still be terminated, because the comparison below reads up
    // to the zero.
    for (const Case& c : {Case{40, u"6F9619FF8B86D011B42D0C04FC964FF"}, Case{8, u"6F9619FF"}, Case{0, u""}}) {
        // Holds the largest maximum tried, 40, and the terminator.
        WCHAR name[41];
        EXPECT_EQ(MakeTemplateEntryName(kGuid, name, c.maximum), static_cast<int>(c.name.size()));
        EXPECT_EQ(std::u16string(name), c.name);
    }
}

class TestTemplateFile : public CTemplateFile {
public:
    explicit TestTemplateFile(const std::string& path)
    {
        // copy returns the number of characters it wrote, which is the index where the terminator
        // belongs; the limit keeps that index inside the array. Each byte is widened by itself, so
        // the path has to be ASCII.
        m_szFile[std::u16string(path.begin(), path.end()).copy(m_szFile, kPathLength - 1)] = 0;
    }
};

TEST(TemplateFile, OpensCreatesAndNeverOverwritesAnotherFile)
{
    TempDir folder;
    TestTemplateFile store(folder.File("store.tpl"));
    ComPtr<IStorage> root;
    EXPECT_EQ(store.OpenDocfile(root.Receive(), false), E_FAIL);
    EXPECT_EQ(root.Get(), nullptr);
    ASSERT_TRUE(SUCCEEDED(store.OpenDocfile(root.Receive(), true)));
    ComPtr<IStorage> sub;
    EXPECT_EQ(CTemplateFile::OpenSubStorage(root.Get(), sub.Receive(), false, u"Sub"), E_FAIL);
    ASSERT_TRUE(SUCCEEDED(CTemplateFile::OpenSubStorage(root.Get(), sub.Receive(), true, u"Sub")));
    sub.Reset();
    root.Reset();
    // Both storages were released first, so this opens the file anew; with creation off, finding
    // Sub shows that it was written to disk.
    ASSERT_TRUE(SUCCEEDED(store.OpenDocfile(root.Receive(), false)));
    ASSERT_TRUE(SUCCEEDED(CTemplateFile::OpenSubStorage(root.Get(), sub.Receive(), false, u"Sub")));
    sub.Reset();
    root.Reset();

    const std::string text = folder.Write("other.tpl", "plain text");
    TestTemplateFile other(text);
    // Creation is allowed here, yet a file that exists and is no storage must be refused with its
    // bytes unchanged.
    EXPECT_EQ(other.OpenDocfile(root.Receive(), true), E_FAIL);
    EXPECT_EQ(ReadFile(text), "plain text");
}

} // namespace
