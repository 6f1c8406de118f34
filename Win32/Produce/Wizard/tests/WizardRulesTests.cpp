// The produce wizard's rules that need no window: the output name, the
// NTSC DV frame time, the RealVideo audience and audio rows, the numeric
// fields' character filter, the frame-rate names and the MPEG sizes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Win32/Produce/Wizard/NtscDvRule.h"
#include "Win32/Produce/Wizard/ProduceAdvancedPage.h"
#include "Win32/Produce/Wizard/ProduceOutputPage.h"
#include "Win32/Produce/Wizard/ProduceRealVideoPage.h"
#include "Win32/Produce/Wizard/ProduceVideoPage.h"
#include "Win32/Produce/Wizard/ProductionInfoDlg.h"
#include "Win32/Toolkit/NumericEdit.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Each test gets its own fixture object and so its own m_dir, which keeps files made by one test
// from changing what another finds.
class OutputNames : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_dir.File(name); }
    TempDir m_dir;
};

TEST_F(OutputNames, TheTypeGivesTheExtensionAndEmptyNamesTheirDefaults)
{
    struct Case {
        std::string name;
        std::string defaultName;
        int type;
        std::string expected;
    };
    const std::string d = m_dir.Path() + "/";
    for (const Case& c : {
             Case{d + "movie.avi", "", 2, d + "movie.mpg"},
             Case{d + ".hidden", "", 1, d + ".hidden.avi"},
             Case{d + "clip", "", 5, d + "clip.rm"},
             Case{d + "clip.x.mov", "", 4, d + "clip.x.wmv"},
             Case{"", d + "default.avi", 6, d + "default.avi"},
             // The QuickTime-compatible type writes AVI files, named so.
             Case{d + "clip.mov", "", 6, d + "clip.avi"},
             Case{d + "my.folder/", "", 1, d + "my.folder/.avi"},
         }) {
        CString name(c.name.c_str());
        // The name is rewritten in place, and only that text is checked here. The folder my.folder
        // is never created, and a missing folder is refused in the next test, yet the name still
        // has to be completed.
        CheckOutputFileName(name, c.defaultName.c_str(), c.type);
        EXPECT_EQ(std::string(name), c.expected) << c.name;
    }
    // Bytes that are no UTF-8 are a name like any other.
    CString odd((d + "\xff\xfe clip").c_str());
    EXPECT_TRUE(CheckOutputFileName(odd, "", 1));
    // In the literal, the space after \xfe ends the hex escape; a c directly behind it would be
    // read as one more hex digit.
    EXPECT_EQ(std::string(odd), d + "\xff\xfe clip.avi");
    // Nothing at all gives "nameIt" (tried where the program runs).
    CString empty;
    // Type 0 ends in .avi just as type 1 does.
    CheckOutputFileName(empty, "", 0);
    EXPECT_EQ(std::string(empty), "nameIt.avi");
}

TEST_F(OutputNames, TheFullTargetIsTriedAndNeverLeftBehind)
{
    fs::create_directories(Path("movie"));
    fs::create_directories(Path("taken.avi"));
    // The temporary stream closes at the semicolon, so the file is written before the next line
    // takes the write permission away.
    std::ofstream(Path("locked.avi")) << "x";
    // With replace, owner_read becomes the only permission left, so opening the file for writing
    // is what fails.
    fs::permissions(Path("locked.avi"), fs::perms::owner_read, fs::perm_options::replace);
    std::ofstream(Path("present.avi")) << "kept";
    struct Case {
        std::string name;
        bool usable;
    };
    const std::string d = m_dir.Path() + "/";
    for (const Case& c : {
             // A folder named like the base no longer refuses the name.
             Case{d + "movie.avi", true},
             Case{d + "present.avi", true},
             Case{d + "taken.avi", false},
             Case{d + "locked.avi", false},
             Case{d + "missing/clip.avi", false},
             Case{d + "a//b.avi", false},
             // Two separators at the start are a network path to the rule.
             Case{"/" + d + "net.avi", true},
         }) {
        CString name(c.name.c_str());
        // Comparing with FALSE turns the BOOL into a bool, so a nonzero result other than 1 still
        // counts as usable.
        EXPECT_EQ(CheckOutputFileName(name, "", 1) != FALSE, c.usable) << c.name;
    }
    // Both names were accepted above, so a file made while trying them must be gone again.
    EXPECT_FALSE(fs::exists(Path("movie.avi")));
    EXPECT_FALSE(fs::exists(Path("net.avi")));
    // This file existed before its name was tried, so the trial may neither empty nor delete it.
    // Reading one word is enough for "kept".
    std::ifstream kept(Path("present.avi"));
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept");
}

TEST(NtscDvRule, TheCodecVersionCountsFrom6_1_5_321)
{
    struct Case {
        DWORD ms;
        DWORD ls;
        bool isNew;
    };
    for (const Case& c : {Case{0x00060001, 0x00050140, false}, Case{0x00060001, 0x00050141, true},
                          Case{0x00060002, 0x00000000, true}, Case{0x00050009, 0xFFFFFFFF, false}})
        EXPECT_EQ(IsNtscDvCodecVersionNew(c.ms, c.ls), c.isNew) << std::hex << c.ms << " " << c.ls;
}

TEST(NtscDvRule, EitherTheBusLibraryOrTheCodecGivesTheExactFrameTime)
{
    // The setting is shared by the whole program, so it is saved here and put back after the loop.
    // The checks between are EXPECTs, which do not return early and skip the restore.
    const Dv1394StackSetting saved = GetDv1394StackSetting();
    struct Case {
        BOOL bus;
        BYTE support;
        BOOL codec;
        DWORD ls;
        INT frameTime;
    };
    // 1001/30000 s is 33366 whole microseconds and 1/30 s is 33333. Bus support alone is enough in
    // the first case. In the second the library is present but support is 0 and the codec is one
    // build too old; in the fourth the version is high enough but no codec is present.
    for (const Case& c : {Case{TRUE, 1, FALSE, 0, 33366}, Case{TRUE, 0, TRUE, 0x00050140, 33333},
                          Case{FALSE, 0, TRUE, 0x00050141, 33366}, Case{FALSE, 0, FALSE, 0x00050141, 33333}}) {
        Dv1394StackSetting setting;
        setting.busLibraryPresent = c.bus;
        setting.support = c.support;
        setting.codecPresent = c.codec;
        setting.codecVersionLS = c.ls;
        SetDv1394StackSetting(setting);
        EXPECT_EQ(NtscDvFrameTime(), c.frameTime) << c.bus << int{c.support} << c.codec;
    }
    SetDv1394StackSetting(saved);
}

TEST(RealVideoRows, AudiencesAndAudioCodesRoundTrip)
{
    struct Case {
        INT flags[6];
        int row;
    };
    // No flag at all reads as row 0, and flags 3 and 5 together read as row 5.
    for (const Case& c : {Case{{0, 0, 0, 0, 0, 0}, 0}, Case{{0, 0, 1, 0, 0, 0}, 2}, Case{{1, 1, 0, 0, 0, 0}, 6},
                          Case{{0, 0, 0, 1, 0, 1}, 5}}) {
        EXPECT_EQ(AudienceRowOf(c.flags), c.row);
        // Starting from all ones means SetAudienceFlags has to clear old flags, not just set the
        // chosen one.
        INT stored[6] = {1, 1, 1, 1, 1, 1};
        SetAudienceFlags(c.row, stored);
        EXPECT_EQ(AudienceRowOf(stored), c.row);
    }
    // The array ends at index 5, so row 6 has no flag of its own; it means the first two flags
    // together.
    INT both[6] = {};
    SetAudienceFlags(6, both);
    EXPECT_EQ(std::vector<INT>(both, both + 6), (std::vector<INT>{1, 1, 0, 0, 0, 0}));
    // Codes and rows are not one to one: 2 and 5 both land on row 1.
    for (const auto& [code, row] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {8, 2}, {9, 3}, {13, 4}, {5, 1}})
        EXPECT_EQ(RealAudioRowOf(code), row) << code;
}

TEST(NumericFields, TheFilterTakesDigitsBackspaceAndOneSeparator)
{
    struct Case {
        const char* text;
        char c;
        char decimal;
        bool integerOnly;
        bool taken;
    };
    // A separator is taken once, also as the first character, and only if it is the current one:
    // with a comma set, the point is refused. Integer fields refuse it altogether but still take
    // backspace.
    for (const Case& c : {Case{"29", ',', ',', false, true}, Case{"29,9", ',', ',', false, false},
                          Case{"29", '.', ',', false, false}, Case{"29", '-', ',', false, false},
                          Case{"29", 'a', '.', false, false}, Case{"29", '7', '.', false, true},
                          Case{"29", '\b', '.', true, true}, Case{"29", '.', '.', true, false},
                          Case{"", '.', '.', false, true}})
        EXPECT_EQ(AcceptsNumericChar(c.text, static_cast<unsigned char>(c.c), c.decimal, c.integerOnly), c.taken)
            << c.text << " + " << c.c;
}

class WizardTexts : public testing::Test {
protected:
    // The separator outlives the test that sets it, so it is reset here or the comma would reach
    // later tests.
    void TearDown() override { SetWizardDecimalSeparator(0); }
    // Members are built in this order and destroyed in reverse, so the modules are there for as
    // long as the language switch exists.
    testing_support::LoadedResourceModules m_modules{KESTRELON_PROGRAM_MODULES};
    CResourceSwitch m_language{kResourceLanguage};
};

TEST_F(WizardTexts, FrameRatesAreShownWithTheirStandardsAndTheUsersSeparator)
{
    // Without the modules the strings could not be loaded and the comparisons below would mean
    // nothing, so the test stops here.
    ASSERT_TRUE(m_modules.IsLoaded());
    SetWizardDecimalSeparator(',');
    CString ntsc;
    ntsc.LoadString(20020);
    EXPECT_EQ(std::string(FormatNamedFrameRate(29.97)), "29,97 " + std::string(ntsc));
    // A rate without a name still ends in the space that would come before it.
    EXPECT_EQ(std::string(FormatNamedFrameRate(7.5)), "7,50 ");
    // The lookup takes the rate as text with two decimals and a point, even while the comma is set
    // for display.
    EXPECT_EQ(FrameRateNameId("12.50"), 20026u);
    EXPECT_EQ(FrameRateNameId("7.50"), 0u);
}

TEST_F(WizardTexts, TheProductionInfoStartsFromTheUserTheFileAndTheYear)
{
    ASSERT_TRUE(m_modules.IsLoaded());
    CProductionInfoDlg info(nullptr, "/videos/holiday.avi");
    char user[261] = {};
    // One byte less than the buffer keeps the last zero as a terminator.
    DWORD size = sizeof user - 1;
    CString author;
    if (GetUserNameA(user, &size) && user[0])
        author = user;
    else
        author.LoadString(35085);
    EXPECT_EQ(std::string(info.m_strAuthor), std::string(author));
    EXPECT_EQ(std::string(info.m_strTitle), "holiday.avi");
    CString copyright;
    copyright.LoadString(35086);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(info.m_strCopyright).rfind(std::string(copyright), 0), 0u);
    // Only the length of the year is checked, four characters, so the test does not depend on the
    // clock.
    EXPECT_EQ(info.m_strCopyright.GetLength(), copyright.GetLength() + 4);
    EXPECT_EQ(std::string(CProductionInfoDlg(nullptr, "bare name").m_strTitle), "bare name");
}

// The vectors are compared in order, so the expected sizes follow the order of kMpegFrameSizes.
// Adding, removing or moving an entry there means changing the lists here too.
TEST(MpegSizes, EachVariantOffersItsSizes)
{
    struct Case {
        int variant;
        std::vector<std::pair<int, int>> sizes;
    };
    for (const Case& c : {Case{0, {{720, 480}, {352, 480}, {352, 240}, {720, 576}, {352, 576}, {352, 288}, {640, 480}}},
                          Case{1, {{352, 480}, {352, 240}, {352, 576}, {352, 288}, {320, 240}, {160, 120}}},
                          Case{2, {{352, 240}, {352, 288}}}}) {
        std::vector<std::pair<int, int>> offered;
        for (const CMpegFrameSize& size : kMpegFrameSizes)
            if (SizeSuitsVariant(c.variant, size.width, size.height))
                offered.emplace_back(size.width, size.height);
        EXPECT_EQ(offered, c.sizes) << c.variant;
    }
}

} // namespace
