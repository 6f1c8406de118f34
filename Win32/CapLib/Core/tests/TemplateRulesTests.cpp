// The template pages' rules as tables: the AVI page's frame rates and
// subtype names, the audio template dialog's rows, the MPEG page's sizes
// and encoder words, and the compression dialog's quality scrolling.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Vfw/CompressorTable.h"
#include "Win32/CapLib/Core/AudioTemplateDlg.h"
#include "Win32/CapLib/Core/AviTemplatePage.h"
#include "Win32/CapLib/Core/CompressionDlg.h"
#include "Win32/CapLib/Core/MpegTemplatePage.h"
#include "Win32/Toolkit/NumericEdit.h"

namespace {

// Calls the free functions that decide what the template dialogs offer, with no window open, and
// compares their answers with tables of expected values. A trace or a message on the expectation
// tells which row of a table failed. Two tests change state that outlives them, the decimal
// separator and the table of installed compressors, and reset it before they end so that later
// tests do not inherit it.
struct RatesCase {
    const char* what;
    DWORD standardClass;
    LONGLONG minimumInterval;
    LONGLONG maximumInterval;
    std::vector<double> rates;
};

TEST(TemplateRules, TheAviPageOffersTheRatesOfTheStandardWithinTheDevicesRange)
{
    // Rates are compared in order, and the order is not simply falling: class 3 puts 12.5 before
    // 14. Class 0 does not offer 12.5, although 10 to 15 covers it. The NTSC card's 333667 gives
    // 29.97, which shuts out 30.
    const RatesCase cases[] = {
        {"a device of 10 to 15 frames a second", 0, 666667, 1000000, {15, 14, 12, 10}},
        {"the same in the PAL class", 3, 666667, 1000000, {15, 12.5, 14, 12, 10}},
        {"an NTSC card", 2, 333667, 10000000, {29.97, 25, 24, 15, 14, 12, 10, 5}},
        {"a PAL card", 3, 400000, 10000000, {25, 24, 15, 12.5, 14, 12, 10, 5}},
        {"every rate", 0, 333333, 10000000, {30, 29.97, 25, 24, 15, 14, 12, 10, 5}},
    };
    for (const RatesCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An interval is the time of one frame in 100 ns units, so the longest one gives the
        // lowest rate: 1000000 gives 10 and 666667 gives 15.
        const double low = AviTemplateRateOf(c.maximumInterval);
        const double high = AviTemplateRateOf(c.minimumInterval);
        EXPECT_EQ(AviTemplateRates(c.standardClass, low, high), c.rates);
    }
    EXPECT_TRUE(AviTemplateRates(0, 0.0, 0.0).empty()) << "no range read: no rate of the list";
    EXPECT_DOUBLE_EQ(AviTemplateRateOf(0), 10000000.0) << "an interval of 0 counts as 1";
    // The plain quotient is about 29.97000003, too far off for EXPECT_DOUBLE_EQ, so the function
    // has to round.
    EXPECT_DOUBLE_EQ(AviTemplateRateOf(333667), 29.97);
}

TEST(TemplateRules, RatesAreShownWithTheWizardsDecimalSeparator)
{
    SetWizardDecimalSeparator(',');
    EXPECT_EQ(std::string(FormatTemplateRate(29.97)), "29,97");
    EXPECT_EQ(std::string(FormatTemplateRate(12.5)), "12,50");
    SetWizardDecimalSeparator('.');
    EXPECT_EQ(std::string(FormatTemplateRate(29.97)), "29.97");
    SetWizardDecimalSeparator(0);
}

TEST(TemplateRules, SubtypesMadeFromAFourccAreNamedByTheirCodec)
{
    CString text = "kept";
    EXPECT_FALSE(FourccSubtypeName(MEDIASUBTYPE_RGB24, text));
    EXPECT_EQ(std::string(text), "kept") << "an RGB format leaves the text as it was";
    ASSERT_TRUE(FourccSubtypeName(MEDIASUBTYPE_YUY2, text));
    EXPECT_NE(std::string(text), "YUY2") << "the installed codec that knows YUY2 describes it";
    {
        // A machine whose codecs know nothing of YUY2.
        const vfw::CompressorRow none[] = {{mmioFOURCC('M', 'J', 'P', 'G'), u"MJPEG", u"Motion JPEG", "mjpeg", 0,
                                            vfw::kDepth24, 24, vfw::SizeRule::Even, 1, 8500}};
        vfw::OverrideCompressors(none);
        EXPECT_TRUE(FourccSubtypeName(MEDIASUBTYPE_YUY2, text));
        const std::string yuy2(text);
        // A subtype made from a FOURCC carries the code in Data1 and shares the rest of the GUID,
        // so a new Data1 makes another codec's subtype.
        GUID mjpg = MEDIASUBTYPE_YUY2;
        mjpg.Data1 = mmioFOURCC('M', 'J', 'P', 'G');
        FourccSubtypeName(mjpg, text);
        const std::string motionJpeg(text);
        GUID one = MEDIASUBTYPE_YUY2;
        one.Data1 = 1;
        FourccSubtypeName(one, text);
        const std::string rle(text);
        // The names are copied out first and checked after the restore. An ASSERT before this line
        // could return early and leave the one-row table to later tests.
        vfw::RestoreCompressors();
        EXPECT_EQ(yuy2, "YUY2");
        EXPECT_EQ(motionJpeg, "Motion JPEG");
        EXPECT_EQ(rle, "mrle");
    }
}

// Rate rows run 11025, 22050, 44100, 32000, 48000, so they are not sorted. Bits are row 0 for 8
// and 1 for 16, channels 0 for mono and 1 for stereo.
struct AudioRowCase {
    DWORD rate;
    WORD bits;
    WORD channels;
    int rateRow;
    int bitsRow;
    int channelsRow;
};

TEST(TemplateRules, TheAudioDialogShowsAFormatInItsRowsAndMakesTheFormatOfRows)
{
    const AudioRowCase cases[] = {
        {11025, 8, 1, 0, 0, 0},  {22050, 16, 2, 1, 1, 1}, {44100, 16, 2, 2, 1, 1},
        {32000, 8, 2, 3, 0, 1},  {48000, 16, 1, 4, 1, 0},
        // 16 kHz has no row: the rule shows it as 44.1 kHz.
        {16000, 16, 1, 2, 1, 0},
    };
    for (const AudioRowCase& c : cases) {
        SCOPED_TRACE(c.rate);
        WAVEFORMATEX wave{};
        wave.nSamplesPerSec = c.rate;
        wave.wBitsPerSample = c.bits;
        wave.nChannels = c.channels;
        const AudioTemplateRows rows = AudioRowsOf(wave);
        EXPECT_EQ(rows.rate, c.rateRow);
        EXPECT_EQ(rows.bits, c.bitsRow);
        EXPECT_EQ(rows.channels, c.channelsRow);
    }
    // Row 1 is 22050 Hz. One channel of 8 bits makes a block of 1 byte, so the bytes per second
    // equal the rate.
    const WAVEFORMATEX mono = WaveFormatOf({1, 0, 0});
    EXPECT_EQ(mono.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(mono.nSamplesPerSec, 22050u);
    EXPECT_EQ(mono.wBitsPerSample, 8);
    EXPECT_EQ(mono.nChannels, 1);
    EXPECT_EQ(mono.nBlockAlign, 1);
    EXPECT_EQ(mono.nAvgBytesPerSec, 22050u);
    EXPECT_EQ(WaveFormatOf({3, 1, 1}).nSamplesPerSec, 32000u);
    // Two channels of 2 bytes each: 48000 * 4 = 192000.
    EXPECT_EQ(WaveFormatOf({4, 1, 1}).nAvgBytesPerSec, 192000u);
}

TEST(TemplateRules, StreamTypesTakeTheirSizes)
{
    struct SizeCase {
        int type;
        int width;
        int height;
        bool allowed;
    };
    const SizeCase cases[] = {{0, 720, 576, true},  {0, 352, 288, true},  {0, 320, 240, false},
                              {1, 352, 288, true},  {1, 352, 480, false}, {1, 160, 120, true},
                              {2, 352, 240, true},  {2, 352, 288, true},  {2, 352, 576, false},
                              {2, 320, 240, false}, {3, 352, 240, false}};
    for (const SizeCase& c : cases)
        EXPECT_EQ(IsMpegTemplateSizeAllowed(c.type, c.width, c.height), c.allowed)
            << c.type << " " << c.width << "x" << c.height;
}

TEST(TemplateRules, TheStandardGroupsAskForTheirEncoderWords)
{
    struct WordsCase {
        int group;
        int type;
        int word9;
        int word8;
    };
    // In these rows word9 follows the group alone, while word8 also depends on the type in groups
    // 0 and 8: group 0 gives 12 for type 2 and 2 for type 1.
    const WordsCase cases[] = {{0, 2, 2, 12}, {0, 1, 2, 2}, {8, 2, 1, 8}, {8, 0, 1, 2}, {16, 2, 5, 1}, {16, 1, 5, 1}};
    for (const WordsCase& c : cases) {
        const MpegStandardWords words = MpegWordsFor(c.group, c.type);
        EXPECT_EQ(words.word9, c.word9) << c.group << " " << c.type;
        EXPECT_EQ(words.word8, c.word8) << c.group << " " << c.type;
    }
}

TEST(TemplateRules, TheQualityBarMovesByItsCodesWithinItsRange)
{
    struct ScrollCase {
        int position;
        UINT code;
        UINT thumb;
        int result;
    };
    // A line step is 1 and a page step 10; SB_LEFT and SB_RIGHT also move by 1 instead of jumping
    // to the ends. Results are held to 0..100, so 95 plus a page gives 100. SB_ENDSCROLL ignores
    // its thumb value of 90.
    const ScrollCase cases[] = {
        {50, SB_LINELEFT, 0, 49},      {50, SB_LEFT, 0, 49},       {50, SB_LINERIGHT, 0, 51},
        {50, SB_RIGHT, 0, 51},         {50, SB_PAGELEFT, 0, 40},   {50, SB_PAGERIGHT, 0, 60},
        {50, SB_THUMBPOSITION, 73, 73}, {50, SB_THUMBTRACK, 7, 7}, {50, SB_ENDSCROLL, 90, 50},
        {5, SB_PAGELEFT, 0, 0},        {95, SB_PAGERIGHT, 0, 100}, {0, SB_LINELEFT, 0, 0},
        {100, SB_LINERIGHT, 0, 100},   {50, SB_THUMBTRACK, 400, 100},
    };
    for (const ScrollCase& c : cases)
        EXPECT_EQ(ScrolledQuality(c.position, c.code, c.thumb), c.result) << c.position << " " << c.code;
}

} // namespace
