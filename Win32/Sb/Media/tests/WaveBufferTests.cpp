/*
 * Checks how CWaveBuffer sizes, fills, scales and mixes PCM sample blocks, and how
 * MergeWaveFormats chooses one output format for two inputs. The scaling and mixing tests build
 * tiny buffers from literal samples, run one operation in place and read the result back from
 * m_pData. Sixteen-bit samples pass through as low byte then high byte, packed by Samples16 and
 * read by Sample16At. The expected numbers pin down rounding, the silence level and the weight
 * unit of 1024, so a change in any of these fails a case here.
 */
#include "Win32/Sb/Media/WaveBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Win32/Sb/Media/tests/MediaTestSupport.h"

namespace {

using media_tests::Microseconds;
using media_tests::PcmFormat;

// Looks at m_nLength bytes, not the capacity. An empty buffer gives true, which lets the
// zero-length case of the span test pass.
bool AllBytesAre(const CWaveBuffer& buffer, BYTE value)
{
    for (DWORD i = 0; i < buffer.m_nLength; ++i) {
        if (buffer.m_pData[i] != value)
            return false;
    }
    return true;
}

// A buffer holding `samples` in `format`.
CWaveBuffer BufferOf(const WAVEFORMATEX& format, const std::vector<BYTE>& samples)
{
    return CWaveBuffer(&format, samples.data(), static_cast<DWORD>(samples.size()));
}

// Packs the samples as 16-bit PCM stores them, low byte first: 1000 is 0x03E8 and becomes E8 03.
std::vector<BYTE> Samples16(std::initializer_list<INT16> values)
{
    std::vector<BYTE> bytes;
    for (INT16 v : values) {
        bytes.push_back(static_cast<BYTE>(v));
        // Going through WORD keeps the shifted value non-negative: -1000 is 0xFC18, so 18 is
        // pushed first and then FC.
        bytes.push_back(static_cast<BYTE>(static_cast<WORD>(v) >> 8));
    }
    return bytes;
}

// The index counts samples, not bytes. The shift binds tighter than the OR, and the cast to INT16
// brings the sign back: 18 FC is 0xFC18, which reads as -1000.
INT16 Sample16At(const CWaveBuffer& buffer, int index)
{
    return static_cast<INT16>(buffer.m_pData[2 * index] | buffer.m_pData[2 * index + 1] << 8);
}

// The block is one allocation, an 18-byte WAVEFORMATEX with the samples right behind it, hence the
// two checks with 18. The plain size is rate times frame size times time: 22050 bytes a second for
// 66667 us is 1470.007, which rounds to 1470.
TEST(WaveBuffer, SpanConstructorSizesSilenceLikeTheFrameBlocks)
{
    struct Case {
        WORD channels;
        DWORD rate;
        WORD bits;
        double microseconds;
        DWORD bytes;
    } const cases[] = {
        {1, 11025, 8, 40000, 442},    // 441, made even
        {2, 44100, 16, 990, 176},     // 175 (174.6 rounded), raised to a whole frame
        {1, 11025, 8, 66667, 736},    // 735 made even: one sample more than the frame
        {1, 22050, 8, 66667, 1470},   // already even
        {2, 44100, 16, 40000, 7056},  // one PAL frame
        {2, 48000, 16, 33367, 6408},  // 6406.46 rounds to 6406, raised to 6408
        {1, 11025, 8, 0, 0},          // an empty block is valid
    };
    for (const Case& c : cases) {
        const WAVEFORMATEX format = PcmFormat(c.channels, c.rate, c.bits);
        CWaveBuffer buffer(Microseconds(c.microseconds), &format);
        EXPECT_EQ(buffer.m_bValid, 1) << c.microseconds;
        EXPECT_EQ(buffer.m_nLength, c.bytes) << c.rate << " Hz, " << c.microseconds << " us";
        EXPECT_EQ(buffer.m_nCapacity, c.bytes);
        EXPECT_EQ(buffer.m_nBlockSize, c.bytes + 18);
        EXPECT_EQ(buffer.m_pData, buffer.m_pBlock + 18);
        // 8-bit PCM is unsigned and rests at 0x80, while 16-bit PCM is signed and rests at 0.
        EXPECT_TRUE(AllBytesAre(buffer, c.bits == 16 ? 0x00 : 0x80));
    }
}

// The last argument picks the unit, FALSE for milliseconds and TRUE for microseconds, so 40 and
// 40000 must agree. 11025 bytes a second for 40 ms is 441, kept odd here where the span
// constructor makes 442. Whole frames still hold: 174.6 bytes of 16-bit stereo end at 176, a
// multiple of 4.
TEST(WaveBuffer, DurationConstructorDoesNotRoundToEven)
{
    CWaveBuffer milliseconds(1, 11025, 8, 40, FALSE);
    EXPECT_EQ(milliseconds.m_nLength, 441u);
    CWaveBuffer microseconds(1, 11025, 8, 40000, TRUE);
    EXPECT_EQ(microseconds.m_nLength, 441u);
    CWaveBuffer stereo(2, 44100, 16, 990, TRUE);
    EXPECT_EQ(stereo.m_nLength, 176u);
    const WAVEFORMATEX* header = stereo.GetFormat();
    EXPECT_EQ(header->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(header->nChannels, 2);
    EXPECT_EQ(DWORD{header->nSamplesPerSec}, 44100u);
    EXPECT_EQ(header->nBlockAlign, 4);
    EXPECT_EQ(DWORD{header->nAvgBytesPerSec}, 176400u);
    EXPECT_EQ(header->wBitsPerSample, 16);
    EXPECT_EQ(header->cbSize, 0);
}

TEST(WaveBuffer, HeaderCopiesTheFormatAndZeroesCbSize)
{
    WAVEFORMATEX format = PcmFormat(1, 22050, 8);
    // A value that cannot be there by chance, so the zero read back later shows that the
    // constructor cleared the field.
    format.cbSize = 0x5A5A;
    const BYTE samples[] = {1, 2, 3};
    CWaveBuffer buffer(&format, samples, 3);
    // 16 bytes are compared, not 18, because the last two are cbSize and differ on purpose.
    EXPECT_EQ(std::memcmp(buffer.m_pBlock, &format, 16), 0);
    EXPECT_EQ(buffer.GetFormat()->cbSize, 0);
    EXPECT_EQ(std::memcmp(buffer.m_pData, samples, 3), 0);
}

// With fadeIn 1 the distance from 128 is multiplied by position / total. At 512 of 1024, 100
// becomes 128 - 14 = 114 and 255 becomes 128 + 63 = 191. At 2048 the factor is 2: 28 gives 128 -
// 200 = -72, stored as 184, and 228 gives 328, stored as 72.
TEST(WaveBuffer, ScaleLevelWorksAboutTheSilenceLevel)
{
    const WAVEFORMATEX eight = PcmFormat(1, 11025, 8);
    struct Case {
        INT position;
        INT fadeIn;
        INT total;
        std::vector<BYTE> before;
        std::vector<BYTE> after;
    } const cases[] = {
        {0, 1, 1024, {0, 100, 128, 255}, {128, 128, 128, 128}},
        {0, 0, 1024, {0, 100, 128, 255}, {0, 100, 128, 255}},
        {512, 1, 1024, {0, 100, 128, 255}, {64, 114, 128, 191}},
        {1024, 1, 1024, {0, 100, 128, 255}, {0, 100, 128, 255}},
        {2048, 1, 1024, {28, 228}, {184, 72}}, // doubled, kept modulo 256
    };
    for (const Case& c : cases) {
        CWaveBuffer buffer = BufferOf(eight, c.before);
        EXPECT_EQ(buffer.ScaleLevel(c.position, c.fadeIn, c.total), 1);
        EXPECT_EQ(std::vector<BYTE>(buffer.m_pData, buffer.m_pData + buffer.m_nLength), c.after) << c.position;
    }
    const WAVEFORMATEX sixteen = PcmFormat(1, 11025, 16);
    CWaveBuffer buffer = BufferOf(sixteen, Samples16({1000, -1000, 32767, -3}));
    // Half level. -3 must become -1, so the scaling has to divide; an arithmetic right shift would
    // give -2.
    buffer.ScaleLevel(1, 1, 2);
    EXPECT_EQ(Sample16At(buffer, 0), 500);
    EXPECT_EQ(Sample16At(buffer, 1), -500);
    EXPECT_EQ(Sample16At(buffer, 2), 16383);
    EXPECT_EQ(Sample16At(buffer, 3), -1) << "truncated toward zero";
}

TEST(WaveBuffer, ScaleLevelCoversTheCapacityNotTheLength)
{
    const WAVEFORMATEX eight = PcmFormat(1, 11025, 8);
    CWaveBuffer buffer = BufferOf(eight, {0, 0, 0, 0});
    // Shortens the length alone. Byte 3 now lies past it but inside the capacity, and a fade-in at
    // position 0 must still turn it into silence.
    buffer.m_nLength = 2;
    buffer.ScaleLevel(0, 1, 1024);
    EXPECT_EQ(buffer.m_pData[3], 128);
}

// The weights are parts of 1024 applied to the raw bytes, not to the distance from 128: 256 and
// 768 give 50 + 75 = 125, and two zero weights give 0 rather than the silence level.
TEST(WaveBuffer, MixWeighsTheTwoBuffers)
{
    const WAVEFORMATEX eight = PcmFormat(1, 11025, 8);
    struct Case {
        INT weightThis;
        INT weightOther;
        BYTE expected;
    } const cases[] = {{512, 512, 150}, {0, 0, 0}, {1024, 0, 200}, {256, 768, 125}};
    for (const Case& c : cases) {
        CWaveBuffer mine = BufferOf(eight, {200});
        CWaveBuffer other = BufferOf(eight, {100});
        // Starts at a value that is neither result, so the 1 checked below must have been written
        // by Mix.
        INT ok = -1;
        mine.Mix(&other, c.weightThis, c.weightOther, &eight, &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(mine.m_pData[0], c.expected) << c.weightThis << "/" << c.weightOther;
        EXPECT_EQ(other.m_pData[0], 100) << "the other buffer is not changed";
    }
    const WAVEFORMATEX sixteen = PcmFormat(1, 11025, 16);
    CWaveBuffer mine = BufferOf(sixteen, Samples16({-1000, 300}));
    CWaveBuffer other = BufferOf(sixteen, Samples16({3000, -301}));
    INT ok = 0;
    // The half weights give (-1000 + 3000) / 2 = 1000 and (300 - 301) / 2 = -0.5, which must drop
    // to 0 and not to -1.
    mine.Mix(&other, 512, 512, &sixteen, &ok);
    EXPECT_EQ(Sample16At(mine, 0), 1000);
    EXPECT_EQ(Sample16At(mine, 1), 0);
}

// Both buffers hold two bytes, so the channel count is what makes Mix refuse.
TEST(WaveBuffer, MixOfDifferentFormatsChangesNothing)
{
    const WAVEFORMATEX mono = PcmFormat(1, 11025, 8);
    const WAVEFORMATEX stereo = PcmFormat(2, 11025, 8);
    CWaveBuffer mine = BufferOf(mono, {200, 200});
    CWaveBuffer other = BufferOf(stereo, {100, 100});
    INT ok = -1;
    mine.Mix(&other, 512, 512, &mono, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(mine.m_pData[0], 200);
    EXPECT_EQ(other.m_pData[0], 100);
}

// Just the first byte has a partner and becomes 150. The byte after it keeps 200 instead of being
// mixed with silence.
TEST(WaveBuffer, MixStopsAtTheShorterLength)
{
    const WAVEFORMATEX eight = PcmFormat(1, 11025, 8);
    CWaveBuffer mine = BufferOf(eight, {200, 200, 200});
    CWaveBuffer other = BufferOf(eight, {100});
    INT ok = 0;
    mine.Mix(&other, 512, 512, &eight, &ok);
    EXPECT_EQ(mine.m_pData[0], 150);
    EXPECT_EQ(mine.m_pData[1], 200);
}

// The divisor is the number of others plus one: (30 + 60 + 90) / 3 = 60. The second sample sums to
// 510, so the sum must be held in more than a byte to give 170.
TEST(WaveBuffer, MixAverageTakesThePlainMean)
{
    const WAVEFORMATEX eight = PcmFormat(1, 11025, 8);
    CWaveBuffer mine = BufferOf(eight, {30, 0});
    CWaveBuffer a = BufferOf(eight, {60, 255});
    CWaveBuffer b = BufferOf(eight, {90, 255});
    CWaveBuffer* others[] = {&a, &b};
    INT ok = 0;
    mine.MixAverage(others, 2, &eight, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(mine.m_pData[0], 60);
    EXPECT_EQ(mine.m_pData[1], 170);

    const WAVEFORMATEX sixteen = PcmFormat(1, 11025, 16);
    CWaveBuffer loud = BufferOf(sixteen, Samples16({-7}));
    CWaveBuffer quiet = BufferOf(sixteen, Samples16({0}));
    CWaveBuffer* one[] = {&quiet};
    loud.MixAverage(one, 1, &sixteen, &ok);
    EXPECT_EQ(Sample16At(loud, 0), -3) << "truncated toward zero";
}

// Unlike Mix, a shorter partner is refused here instead of being mixed as far as it goes. A
// refusal must leave the samples untouched, which the last check confirms.
TEST(WaveBuffer, MixAverageRefusesMismatches)
{
    const WAVEFORMATEX eight = PcmFormat(1, 11025, 8);
    const WAVEFORMATEX other = PcmFormat(1, 22050, 8);
    CWaveBuffer mine = BufferOf(eight, {30, 30});
    CWaveBuffer shorter = BufferOf(eight, {90});
    CWaveBuffer foreign = BufferOf(other, {90, 90});
    CWaveBuffer* shorterList[] = {&shorter};
    CWaveBuffer* foreignList[] = {&foreign};
    INT ok = -1;
    mine.MixAverage(shorterList, 1, &eight, &ok);
    EXPECT_EQ(ok, 0) << "another frame count";
    mine.MixAverage(foreignList, 1, &eight, &ok);
    EXPECT_EQ(ok, 0) << "another format";
    mine.MixAverage(shorterList, 0, &eight, &ok);
    EXPECT_EQ(ok, 0) << "no others";
    EXPECT_EQ(mine.m_pData[0], 30);
}

// The larger channel count and sample width win, up to 2 and 16. The larger rate goes up to the
// next of 11025, 22050 and 44100, and 44100 is the ceiling: 16000 gives 22050, 32000 gives 44100,
// and 48000 comes down to 44100.
TEST(WaveBuffer, MergeWaveFormatsTakesTheLargerUpTo16BitStereoAndBucketsTheRate)
{
    struct Case {
        WAVEFORMATEX a;
        WAVEFORMATEX b;
        WORD channels;
        DWORD rate;
        WORD bits;
    } const cases[] = {
        {PcmFormat(1, 22050, 8), PcmFormat(2, 32000, 16), 2, 44100, 16},
        {PcmFormat(1, 8000, 8), PcmFormat(1, 11025, 8), 1, 11025, 8},
        {PcmFormat(1, 8000, 8), PcmFormat(1, 8000, 8), 1, 11025, 8},
        {PcmFormat(1, 16000, 16), PcmFormat(1, 11025, 8), 1, 22050, 16},
        {PcmFormat(2, 48000, 16), PcmFormat(1, 11025, 8), 2, 44100, 16},
        // Wider sources are read into 16 bits, more channels into two.
        {PcmFormat(2, 44100, 16), PcmFormat(2, 48000, 24), 2, 44100, 16},
        {PcmFormat(1, 11025, 8), PcmFormat(2, 96000, 32), 2, 44100, 16},
        {PcmFormat(1, 11025, 8), PcmFormat(6, 48000, 16), 2, 44100, 16},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX out = c.b;
        // Marks the field so that the last check in the loop can tell that MergeWaveFormats does
        // not write it.
        out.cbSize = 7;
        MergeWaveFormats(&c.a, &c.b, &out);
        EXPECT_EQ(out.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(out.nChannels, c.channels);
        EXPECT_EQ(DWORD{out.nSamplesPerSec}, c.rate);
        EXPECT_EQ(out.wBitsPerSample, c.bits);
        EXPECT_EQ(out.nBlockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(DWORD{out.nAvgBytesPerSec}, c.rate * out.nBlockAlign);
        EXPECT_EQ(out.cbSize, 7) << "left as it was";
    }
    WAVEFORMATEX floating = PcmFormat(2, 48000, 32);
    floating.wFormatTag = 0x0003; // IEEE float
    WAVEFORMATEX pcm = PcmFormat(1, 22050, 8);
    WAVEFORMATEX merged{};
    MergeWaveFormats(&pcm, &floating, &merged);
    EXPECT_EQ(merged.wFormatTag, WAVE_FORMAT_PCM) << "a float source is read into PCM";
    EXPECT_EQ(merged.wBitsPerSample, 16);
    WAVEFORMATEX a = PcmFormat(1, 22050, 8);
    WAVEFORMATEX b = PcmFormat(2, 32000, 16);
    // Output and second input are the same object, so both inputs must be read before the output
    // is written. 44100 frames of 4 bytes give 176400.
    MergeWaveFormats(&a, &b, &b);
    EXPECT_EQ(DWORD{b.nAvgBytesPerSec}, 176400u) << "the output may be the second input";
}

} // namespace
