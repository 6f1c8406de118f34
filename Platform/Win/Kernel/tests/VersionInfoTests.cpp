// Version records: compiled by the resource compiler from VERSIONINFO
// statements, read back through GetFileVersionInfoA and VerQueryValueA,
// for the program's own record and for other modules' compiled files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Win/Kernel/Kernel.h"
#include "Platform/Win/Kernel/ModuleImage.h"
#include "Platform/Win/Kernel/VersionInfo.h"
#include "Platform/Win/Kernel/tests/VersionRecord.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;
using version_test::CompileModule;
using version_test::VersionSource;

// The module folder pointed at a temporary folder holding the program's own
// record (SpecialBuild "nightly") and a plug-in's (empty SpecialBuild).
class VersionInfoTest : public testing::Test {
protected:
    // The old variable is saved before anything can fail: a failed ASSERT skips the test body, but
    // TearDown still runs and needs it.
    void SetUp() override
    {
        if (const char* old = std::getenv("KESTRELON_MODULE_DIR"))
            m_previous = old, m_hadPrevious = true;
        setenv("KESTRELON_MODULE_DIR", m_folder.Path().c_str(), 1);
        ASSERT_TRUE(CompileModule(m_folder, "Kestrelon.kres", VersionSource("nightly")));
        ASSERT_TRUE(CompileModule(m_folder, "Plug.kres", VersionSource("")));
    }
    void TearDown() override
    {
        if (m_hadPrevious)
            setenv("KESTRELON_MODULE_DIR", m_previous.c_str(), 1);
        else
            unsetenv("KESTRELON_MODULE_DIR");
    }

    // The whole block of `path`, or empty when it has no record.
    static std::vector<BYTE> Block(const std::string& path)
    {
        // Starts at 1 so that the check below proves the call writes 0 to it, even for a path
        // without a record.
        DWORD handle = 1;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        EXPECT_EQ(handle, 0u);
        if (size == 0)
            return {};
        std::vector<BYTE> block(size);
        EXPECT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
        return block;
    }
    static std::string Text(const std::vector<BYTE>& block, const std::string& name)
    {
        LPVOID value = nullptr;
        // A value no text here would give, so a length left unwritten shows up below.
        UINT length = 99;
        if (!VerQueryValueA(block.data(), ("\\StringFileInfo\\040904E4\\" + name).c_str(), &value, &length))
            return "<none>";
        const std::string text = static_cast<const char*>(value);
        // The length counts the final zero, so "2.7.1" reports 6, but an empty text reports 0
        // rather than 1.
        EXPECT_EQ(length, text.empty() ? 0u : text.size() + 1) << name;
        return text;
    }

    TempDir m_folder;
    std::string m_previous;
    bool m_hadPrevious = false;
};

TEST_F(VersionInfoTest, TheFixedRecordCarriesTheVersionNumbers)
{
    std::vector<BYTE> block = Block(m_folder.File("Kestrelon.exe"));
    ASSERT_FALSE(block.empty());
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // The source states neither the signature nor the structure version; both have to be supplied
    // for it.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwStrucVersion, 0x00010000u);
    // Two 16-bit numbers share each DWORD, the earlier one in the upper half: 2, 7, 1, 9 become
    // 0x00020007 and 0x00010009.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020007u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010009u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00020007u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileOS, 0x40004u);
    EXPECT_EQ(fixed->dwFileType, 1u);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    // One pair of WORDs, language then code page, matching the 040904E4 block name.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x409);
    EXPECT_EQ(static_cast<const WORD*>(value)[1], 1252);
}

TEST_F(VersionInfoTest, TextsComeBackAsUtf8WhateverTheCaseOfTheirKeys)
{
    std::vector<BYTE> block = Block(m_folder.File("Kestrelon.exe"));
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(Text(block, "FileVersion"), "2.7.1");
    EXPECT_EQ(Text(block, "SPECIALBUILD"), "nightly");
    // The source gives this text as two adjacent strings, which the compiler joins. The literal is
    // split before the "e" because C++ would otherwise take that letter as part of the hex escape.
    EXPECT_EQ(Text(block, "ProductName"), "Kestrelon Gr\xc3\xbc\xc3\x9f" "e");
    EXPECT_EQ(Text(block, "Comments"), "<none>");
    LPVOID value = nullptr;
    UINT length = 0;
    // The record has no block for this language, and the lookup does not fall back to the one it
    // has.
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\04070000\\FileVersion", &value, &length));
    EXPECT_EQ(value, nullptr);
}

TEST_F(VersionInfoTest, PathsNameTheProgramOrTheModuleBesideTheFile)
{
    // Only .kres files are compiled into the folder, so the .exe, .so and .dll paths have to be
    // mapped to the module of the same base name. The program is found whatever the case of its
    // name, but not in a different folder.
    struct Case {
        std::string path;
        const char* specialBuild; // null: no record
    } const cases[] = {
        {m_folder.File("Kestrelon.exe"), "nightly"},
        {m_folder.File("KESTRELON.EXE"), "nightly"},
        {win::ProgramPath(), "nightly"},
        {m_folder.File("Plug.so"), ""},
        {m_folder.File("Plug.dll"), ""},
        {m_folder.File("Plug.kres"), ""},
        {m_folder.File("Other.dll"), nullptr},
        {"/nowhere/Kestrelon.exe", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> block = Block(c.path);
        // Null expects no record at all, while an empty text expects a record whose SpecialBuild
        // is empty; the two must not be merged.
        if (!c.specialBuild) {
            EXPECT_TRUE(block.empty()) << c.path;
            continue;
        }
        ASSERT_FALSE(block.empty()) << c.path;
        EXPECT_EQ(Text(block, "SpecialBuild"), c.specialBuild) << c.path;
    }
}

// A node opens with its length, value length and type as little-endian WORDs, followed by a UTF-16
// key. The second record claims 0x40 = 64 bytes but has 6; the last is 12 bytes long and claims a
// value of 0x34 = 52. The strings are given explicit lengths because they contain zero bytes.
TEST_F(VersionInfoTest, DamagedRecordsAreNoRecords)
{
    // Raw records given as a custom resource of type 16.
    const std::vector<std::string> damaged = {
        std::string("\x02\x00", 2),                                      // shorter than a node
        std::string("\x40\x00\x00\x00\x00\x00", 6),                      // longer than the data
        std::string("\x0A\x00\x00\x00\x00\x00\x41\x00\x42\x00", 10),     // key without terminator
        std::string("\x0C\x00\x34\x00\x00\x00\x41\x00\x00\x00\x00\x00", 12), // value beyond the node
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        m_folder.Write("record.bin", damaged[i]);
        // The compiler has to accept these bytes, since they come in as raw data rather than a
        // VERSIONINFO statement; the damage is then left for the reader to find.
        ASSERT_TRUE(CompileModule(m_folder, "Broken.kres", "1 16 \"record.bin\"\n"));
        EXPECT_EQ(GetFileVersionInfoSizeA(m_folder.File("Broken.dll").c_str(), nullptr), 0u) << i;
        // Damage is reported with the error for a missing version resource, so callers handle both
        // alike.
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND) << i;
    }
}

TEST_F(VersionInfoTest, ASmallBufferIsRefused)
{
    const std::string path = m_folder.File("Kestrelon.exe");
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    // One byte short is enough to be refused; the vector itself has the full size, so a call that
    // wrote everything anyway would stay within bounds.
    EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// Needs no fixture, as only the compiler runs and no module is looked up. The mistakes are a
// version part above the 16-bit limit of 65535, a BLOCK without a name, and a STRING statement
// inside the record's body.
TEST(VersionInfoCompiler, VersionStatementMistakesAreReported)
{
    TempDir folder;
    for (const char* source : {"1 VERSIONINFO FILEVERSION 1, 70000 BEGIN END\n",
                               "1 VERSIONINFO BEGIN BLOCK BEGIN END END\n",
                               "1 VERSIONINFO BEGIN STRING \"x\" END\n"})
        EXPECT_FALSE(CompileModule(folder, "Bad.kres", source)) << source;
}

} // namespace
