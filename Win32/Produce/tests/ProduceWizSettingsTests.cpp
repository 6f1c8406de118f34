// The produce wizard's settings model: its choice lists from the installed
// wizard keys and the resources, the choices written into the production
// settings at once, and the summary texts.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Win32/Produce/Templates/ProduceWizSettings.h"
#include "Win32/Produce/tests/TemplateTestSupport.h"
#include "Win32/Sb/Media/FrameReader.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace {

// Every list these tests write goes under this one key. The tests below read it back with output
// type 0 as well as type 1, while type 3 finds nothing here.
constexpr char kAviKey[] = "SOFTWARE\\QOR\\Kestrelon\\Produce Wizard\\AVI";

// Writes both lists as numbered string values counted from 1, so the second rate becomes
// FrameRate2 and the first size FrameSize1. An empty string is written too and keeps its number,
// which lets a test put a gap in the middle of a list. A failed assertion in here ends only this
// helper, not the test that called it.
void WriteChoices(const char* path, const std::vector<std::string>& rates, const std::vector<std::string>& sizes)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto write = [&](const char* prefix, const std::vector<std::string>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string name = prefix + std::to_string(i + 1);
            // The length handed over is one more than the text's size, because a REG_SZ value is
            // stored with its terminating zero.
            RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(values[i].c_str()),
                           static_cast<DWORD>(values[i].size() + 1));
        }
    };
    write("FrameRate", rates);
    write("FrameSize", sizes);
    RegCloseKey(key);
}

// Each test gets its own settings object and an empty wizard key, and message boxes are collected
// in m_boxes instead of being shown. The registry tree, the message box handler and the half-width
// flag all outlive a test, so both ends of the fixture deal with them.
class WizSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_modules.IsLoaded());
        // Keys left by an earlier run would otherwise supply choices to a test that expects the
        // key to be missing.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QOR\\Kestrelon\\Produce Wizard");
        // The handler holds a pointer to this fixture, so TearDown has to put the previous one
        // back before the fixture is destroyed. A null text is recorded as an empty string, so the
        // box still counts.
        m_previous = AfxSetMessageBoxHandler([this](LPCSTR text, UINT, UINT) {
            m_boxes.push_back(text ? text : "");
            return IDOK;
        });
    }
    void TearDown() override
    {
        AfxSetMessageBoxHandler(m_previous);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QOR\\Kestrelon\\Produce Wizard");
        SetHalfWidthOutput(0);
    }

    ProductionParams& Params() { return m_settings.GetParams(); }

    // Members are built in this order and destroyed in reverse, so the resource modules are loaded
    // before the language switch and the settings are made, and stay loaded until both are gone.
    testing_support::LoadedResourceModules m_modules{KESTRELON_PROGRAM_MODULES};
    CResourceSwitch m_language{kResourceLanguage};
    CProductionSettings m_settings;
    std::vector<std::string> m_boxes;
    AfxMessageBoxHandler m_previous;
};

TEST_F(WizSettingsTest, FrameRatesSetTheFrameTime)
{
    CProduceWizSettings model(&m_settings);
    struct Case {
        double fps;
        double rate;
        INT frameTime;
    };
    for (const Case& c : {Case{0.0, 15.0, 66666}, Case{-3.0, 15.0, 66666}, Case{29.97, 29.97, 33366},
                          Case{25.0, 25.0, 40000}}) {
        model.SetFrameRate(c.fps);
        EXPECT_EQ(model.GetFrameRate(), c.rate) << c.fps;
        EXPECT_EQ(Params().m_nFrameMicroseconds, c.frameTime) << c.fps;
    }
}

// An index past the end takes the last entry and a negative one takes the first: audio choice 7 is
// stored as 2, and -1 as 0.
TEST_F(WizSettingsTest, IndexesAreClampedToTheirLists)
{
    CProduceWizSettings model(&m_settings);
    struct Case {
        int index;
        int stored;
    };
    for (const Case& c : {Case{7, 2}, Case{-1, 0}, Case{1, 1}}) {
        model.SetAudioChoice(c.index);
        EXPECT_EQ(model.m_nAudioChoice, c.stored) << c.index;
    }
    // The last PCM format has index 13, so 40 ends there. The clamped value, not the one asked
    // for, also has to reach the production settings.
    model.SetAudioFormat(40);
    EXPECT_EQ(model.GetAudioFormat(), 13);
    EXPECT_EQ(Params().m_nPcmFormatIndex, 13);
    model.SetProduceRange(1);
    EXPECT_EQ(m_settings.m_bSelectionOnly, 1);
}

TEST_F(WizSettingsTest, FrameRatesComeFromTheWizardKeyAndMatchAtTwoDecimals)
{
    // The third rate is empty and the last two sizes cannot be used, so both readers meet entries
    // they have to pass over.
    WriteChoices(kAviKey, {"30", "29.97", "", "15"}, {"160 x 120", "320x240", "640 x 480", "bad", "-5 x 0"});
    CProduceWizSettings model(&m_settings);
    model.SetOutputType(1);
    model.SetFrameRate(29.97);
    const INT* flags = nullptr;
    const CString* texts = nullptr;
    int count = 0;
    int selected = 0;
    ASSERT_EQ(model.ReadFrameRates(&flags, &texts, &count, &selected), 0);
    // The count covers all four values, but the usable ones are moved together: the empty third is
    // skipped, "15" lands at index 2, and the last flag is 0. A caller must therefore look at the
    // flags and not rely on the count alone.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(std::vector<INT>(flags, flags + count), (std::vector<INT>{1, 1, 1, 0}));
    EXPECT_STREQ(texts[2], "15");

    const POINT* sizes = nullptr;
    ASSERT_EQ(model.ReadFrameSizes(&flags, &sizes, &count), 0);
    ASSERT_EQ(count, 5);
    // Sizes are read with or without blanks around the x. "bad" has no numbers and "-5 x 0" no
    // positive ones, so their flags are 0 though they still count.
    EXPECT_EQ(std::vector<INT>(flags, flags + count), (std::vector<INT>{1, 1, 1, 0, 0}));
    EXPECT_EQ(sizes[1].x, 320);
    EXPECT_EQ(sizes[1].y, 240);
    EXPECT_EQ(model.FindFrameSize("640 x 480"), 2);
    // A text that matches no entry gives index 0, the same answer as a match on the first size.
    EXPECT_EQ(model.FindFrameSize("640 480"), 0);
    // Index 5 is one past the end of five entries and is brought back to 4. That entry's text is
    // taken over although its flag is 0.
    model.SetFrameSizeIndex(count);
    EXPECT_EQ(model.m_strFrameSizeText, CString("-5 x 0")) << "the last entry is used";
    model.SetFrameSizeIndex(2);
    EXPECT_EQ(Params().m_nWidth, 640);
    EXPECT_EQ(Params().m_nHeight, 480);
    EXPECT_TRUE(m_boxes.empty());
}

// Count and selection start at 5 so that the test can tell a reset to 0 from values left alone.
// The flags pointer stays null after a failed read, so a caller must check the result before using
// it.
TEST_F(WizSettingsTest, AMissingWizardKeyIsSaidOncePerRead)
{
    CProduceWizSettings model(&m_settings);
    model.SetOutputType(3);
    const INT* flags = nullptr;
    const CString* texts = nullptr;
    int count = 5;
    int selected = 5;
    EXPECT_EQ(model.ReadFrameRates(&flags, &texts, &count, &selected), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(flags, nullptr);
    EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(WizSettingsTest, OnlyChosenHalfWidthSizesSetTheFlag)
{
    WriteChoices(kAviKey, {"30"}, {"320 x 480", "352 x 576", "384 x 576"});
    CProduceWizSettings model(&m_settings);
    // Type 0 reads its sizes from the same AVI key that the type 1 test uses.
    model.SetOutputType(0);
    const INT* flags = nullptr;
    const POINT* sizes = nullptr;
    int count = 0;
    ASSERT_EQ(model.ReadFrameSizes(&flags, &sizes, &count), 0);
    struct Case {
        const char* size;
        INT flag;
    };
    // The middle case must clear the flag that the first one set, so choosing a size has to write
    // 0 as well as 1.
    for (const Case& c : {Case{"320 x 480", 1}, Case{"352 x 576", 0}, Case{"384 x 576", 1}}) {
        model.SetFrameSizeText(c.size);
        EXPECT_EQ(GetHalfWidthOutput(), c.flag) << c.size;
        // Showing a size changes nothing.
        SetHalfWidthOutput(7);
        model.GetFrameSizeText();
        // 7 is neither of the values that choosing a size writes, so finding it again shows that
        // the getter did not touch the flag.
        EXPECT_EQ(GetHalfWidthOutput(), 7);
    }
}

TEST_F(WizSettingsTest, DataRatesAndDepths)
{
    CProduceWizSettings model(&m_settings);
    // Bytes a second become kilobits by 1000000 * 8 / 1000 = 8000. 100 bytes are 0.8 kilobits,
    // which is cut to 0, and a rate of 0 also switches the limit off.
    model.SetBitRateFromBytes(1000000);
    EXPECT_EQ(model.GetBitRateKbps(), 8000);
    EXPECT_EQ(model.m_bLimitDataRate, 1);
    model.SetBitRateFromBytes(100);
    EXPECT_EQ(model.GetBitRateKbps(), 0);
    EXPECT_EQ(model.m_bLimitDataRate, 0);

    model.SetBitRateKbps(1150);
    int lower = 1;
    int upper = 100;
    model.ApplyDataRate(-1, 1, 75, lower, upper);
    // 1150 kilobits are 1150 * 1000 / 8 = 143750 bytes a second. The quality of 75 percent is
    // stored in hundredths of a percent, as 7500.
    EXPECT_EQ(Params().m_Compress.dwBytesPerSecond, 143750u);
    EXPECT_NE(Params().m_Compress.dwFlags & AVICOMPRESSF_DATARATE, 0u);
    EXPECT_EQ(Params().m_Compress.dwQuality, 7500u);
    model.ApplyDataRate(0, 0, 50, lower, upper);
    // Switching the limit off has to clear both the rate and its flag, since the earlier call left
    // both set in the same block.
    EXPECT_EQ(Params().m_Compress.dwBytesPerSecond, 0u);
    EXPECT_EQ(Params().m_Compress.dwFlags & AVICOMPRESSF_DATARATE, 0u);

    struct Case {
        WORD bits;
        int index;
    };
    // 32 bits share entry 0 with 24, so the entry alone does not tell which of the two was set.
    for (const Case& c : {Case{16, 1}, Case{32, 0}, Case{24, 0}, Case{8, 2}}) {
        model.SetBitDepthFromBits(c.bits);
        EXPECT_EQ(model.m_nBitDepthChoice, c.index) << c.bits;
    }
    model.SetBitDepthIndex(2, 1);
    EXPECT_EQ(Params().m_wBitsPerPixel, 8);
    // 8 bits a pixel need a full colour table of 2 to the 8th, 256 entries, in the format header.
    EXPECT_EQ(m_settings.GetFormat()->biClrUsed, 256u);
}

TEST_F(WizSettingsTest, SummaryTexts)
{
    CProduceWizSettings model(&m_settings);
    m_settings.SetOutputType(CProductionSettings::kMpeg);
    EXPECT_FALSE(model.GetOutputTypeText().IsEmpty());
    EXPECT_EQ(model.GetOutputType(), CProductionSettings::kMpeg);
    // Format 0 is the MPEG-2 class; the MPEG-1 class and Video CD are MPEG-1.
    for (const auto& [format, name] : {std::pair{0, "MPEG-2"}, {1, "MPEG-1"}, {2, "MPEG-1"}}) {
        m_settings.SetMpegFormat(format);
        EXPECT_EQ(std::string(model.GetCompressionText()), name) << "format " << format;
    }
    m_settings.SetMpegStereo(1);
    m_settings.SetMpegAudioRateIndex(7);
    m_settings.SetMpegFormat(1);
    const CString text = model.GetAudioBitRateText(0);
    // The text counts kilobytes, as the Video CD case shows: 224 / 8 = 28. Comparing the blank
    // after the digits as well keeps a text such as "320" from passing for 32.
    EXPECT_EQ(std::string(text).substr(0, 3), "32 ") << text;
    // A Video CD's sound has its fixed 224 kb/s whatever the settings say.
    m_settings.SetMpegFormat(2);
    EXPECT_EQ(std::string(model.GetAudioBitRateText(0)).substr(0, 3), "28 ");
    // The rate the file declares, cut to the three decimals shown: an AVI's
    // and a DV file's is the frame time's exact period (30000/1001 for
    // 33366 or 33367 microseconds, so 29.970, never 29.971), an MPEG
    // stream's that of its rate code, a Windows Media or RealMedia stream's
    // the standard rate its profile's frame time was cut from; a frame
    // time cut to microseconds shows the rate it was cut from.
    struct RateCase {
        INT type;
        INT frameTime;
        INT rateCode;
        const char* shown;
    };
    // Plain division would fail some of these rows: 1000000 / 33367 is 29.9697 and would be cut to
    // 29.969, and 1000000 / 66667 would show 14.999. In the type 2 row with code 5 the frame time
    // says 25 frames a second, yet the rate code decides and 30.000 is shown.
    const RateCase rates[] = {
        {0, 33366, 0, "29.970"}, {1, 33367, 0, "29.970"}, {3, 33366, 0, "29.970"}, {3, 33367, 0, "29.970"},
        {3, 40000, 0, "25.000"}, {1, 41708, 0, "23.976"}, {1, 66667, 0, "15.000"}, {2, 33366, 4, "29.970"},
        {2, 41708, 1, "23.976"}, {2, 40000, 5, "30.000"}, {4, 33366, 0, "29.970"}, {5, 33333, 0, "30.000"},
        {5, 41708, 0, "23.976"}, {4, 83333, 0, "12.000"},
    };
    for (const RateCase& c : rates) {
        model.SetOutputType(c.type);
        // Both frame time fields get the same value, so the shown rate cannot come from one left
        // over from the row before.
        Params().m_nFrameMicroseconds = Params().m_nRealFrameMicroseconds = c.frameTime;
        m_settings.SetMpegFrameRateCode(c.rateCode);
        EXPECT_EQ(std::string(model.GetFrameRateText()).substr(0, 6), c.shown) << c.type << " " << c.frameTime;
    }
}

TEST_F(WizSettingsTest, CompressorCombosAgreeWithTheBlock)
{
    template_test::TestCombo combo;
    ASSERT_TRUE(combo.IsReal());
    CProduceWizSettings model(&m_settings);
    model.SetOutputType(0);
    // Type 0 offers a single entry, the uncompressed handler, and the call also writes that
    // handler into the compressor block.
    ASSERT_EQ(model.PrepareCompressorCombo(combo.Get()), 1);
    EXPECT_EQ(combo->GetCount(), 1);
    EXPECT_EQ(Params().m_Compress.fccHandler, mmioFOURCC('D', 'I', 'B', ' '));
    EXPECT_EQ(model.m_bCompressedList, 0);

    combo->ResetContent();
    m_settings.BuildCodecList();
    model.SetOutputType(1);
    // This handler need not be among the codecs found. The check below only asks that the entry
    // left selected and the block name the same handler, whichever that is.
    Params().m_Compress.fccHandler = mmioFOURCC('I', 'V', '5', '0');
    if (model.PrepareCompressorCombo(combo.Get()) == 0)
        GTEST_SKIP() << "no compressor of this build compresses";
    EXPECT_EQ(model.m_bCompressedList, 1);
    EXPECT_EQ(combo->GetItemData(combo->GetCurSel()), Params().m_Compress.fccHandler);
}

} // namespace
