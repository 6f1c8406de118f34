/*
 * Checks the MIB block codec with byte strings built by hand and with its own output read back.
 * The helpers join a header, a count and coded data and hand them to ReadBlock through a memory
 * file, so a test spells out just the bytes it is about. The cases cover the order of the colour
 * planes, the 0x18 escape, round trips of raw and coded blocks, and blocks that must be refused,
 * some of them before memory for the pixels is taken.
 */
#include "Win32/Library/MibCodec.h"

#include <gtest/gtest.h>

#include "Win32/Library/tests/PictureTesting.h"

namespace {

using library_test::AppendDword;
using library_test::Bytes;
using library_test::MibHeader;

// The count is passed apart from the data so that a case can claim more bytes than follow, as {1,
// 2, 3, 4} with a count of 5 does.
Bytes Coded(DWORD width, DWORD height, const Bytes& data, DWORD count)
{
    Bytes bytes = MibHeader(width, height, 1);
    AppendDword(bytes, count);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

Bytes Coded(DWORD width, DWORD height, const Bytes& data)
{
    return Coded(width, height, data, static_cast<DWORD>(data.size()));
}

// The bytes come by value because CMemFile attaches to a writable buffer and does not copy it;
// this copy outlives the read.
bool Read(Bytes bytes, mib::Image& image)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    return mib::ReadBlock(&file, image);
}

TEST(MibCodec, ACodedTwoByOneBlockDecodesToBlueGreenRedAlpha)
{
    mib::Image image;
    // Each 0x18, n, v is a run of n values v, and the planes come red, green, blue, alpha. Runs of
    // 10, 20, 30 and 255 therefore give 30, 20, 10, 255 for both pixels.
    ASSERT_TRUE(Read(Coded(2, 1, {0x18, 2, 10, 0x18, 2, 20, 0x18, 2, 30, 0x18, 2, 255}), image));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.pixels, (Bytes{30, 20, 10, 255, 30, 20, 10, 255}));
}

TEST(MibCodec, ALiteralEscapeIsWrittenAsARunOfOneAndComesBack)
{
    const Bytes pixels{0x18, 1, 2, 3, 0x18, 0x18, 0x18, 0x18};
    // A bare 0x18 would be taken for the start of a run, so even a single one costs three bytes:
    // these eight pixel bytes become fifteen.
    const Bytes coded = mib::EncodePlanes(pixels.data(), 2, 1);
    // Red plane: 2 then 0x18; green: 1 then 0x18; blue: 0x18 twice.
    EXPECT_EQ(coded, (Bytes{2, 0x18, 1, 0x18, 1, 0x18, 1, 0x18, 0x18, 2, 0x18, 3, 0x18, 1, 0x18}));
    Bytes decoded(pixels.size());
    ASSERT_TRUE(mib::DecodePlanes(coded.data(), coded.size(), 2, 1, decoded.data()));
    EXPECT_EQ(decoded, pixels);
}

TEST(MibCodec, RawAndCodedBlocksRoundTrip)
{
    mib::Image image;
    image.width = 7;
    image.height = 5;
    // Blue changes at every pixel and passes 0x18 once, at i = 8; green is 0x18 throughout, red
    // changes every nine pixels and alpha is one run of 35.
    for (DWORD i = 0; i < 7 * 5; ++i)
        for (BYTE v : {static_cast<BYTE>(i * 3), BYTE{0x18}, static_cast<BYTE>(i / 9), BYTE{255}})
            image.pixels.push_back(v);
    for (bool coded : {false, true}) {
        CMemFile file;
        mib::WriteBlock(&file, image, coded);
        file.SeekToBegin();
        mib::Image back;
        ASSERT_TRUE(mib::ReadBlock(&file, back)) << coded;
        EXPECT_EQ(back.pixels, image.pixels) << coded;
        // The reader has to stop exactly at the block's end, or whatever followed it in a file
        // would be read from the wrong place.
        EXPECT_EQ(file.GetPosition(), file.GetLength()) << coded;
    }
}

// Blocks the reader refuses before taking memory or while decoding.
TEST(MibCodec, BadBlocksAreRefused)
{
    // Four pixels need 16 bytes, so 15 are one too few.
    Bytes rawShort = MibHeader(2, 2, 0);
    rawShort.resize(rawShort.size() + 15);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"0 x 0", MibHeader(0, 0, 0)},
        {"1 x 100000", MibHeader(1, 100000, 0)},
        {"70000 x 70000", MibHeader(70000, 70000, 1)},
        {"a side just past the limit", MibHeader(16385, 1, 0)},
        {"sides whose product wraps", MibHeader(0x10000, 0x10000, 0)},
        {"raw pixels missing", rawShort},
        {"a header cut short", Bytes{2, 0, 0, 0, 1}},
        {"a count past the data", Coded(1, 1, {1, 2, 3, 4}, 5)},
        {"a run past its plane", Coded(2, 1, {0x18, 3, 1, 0x18, 2, 2, 0x18, 2, 3, 0x18, 2, 4})},
        {"a run cut after its escape", Coded(1, 1, {1, 2, 3, 0x18, 1})},
        {"planes ending early", Coded(2, 1, {1, 1, 2, 2, 3, 3, 4})},
        {"no coded data", Coded(1, 1, {})},
    };
    // The wrapping case has 2^32 pixels, which is 0 in 32 bits; a limit checked on such a product
    // alone would let it through.
    for (const auto& c : cases) {
        mib::Image image;
        EXPECT_FALSE(Read(c.bytes, image)) << c.name;
    }
}

// Three coded bytes stand for at most 255 values: a picture's four planes
// need a count that can stand for them all, or the block is refused before
// its pixels are taken.
TEST(MibCodec, ACodedCountTooShortForThePlanesIsRefusedBeforeThePixelsAreTaken)
{
    // Four full runs stand for 4 * 255 = 1020 values. A 255 x 1 picture needs exactly that many,
    // while 256 x 1 needs 1024.
    const Bytes fourFullRuns = {0x18, 255, 1, 0x18, 255, 2, 0x18, 255, 3, 0x18, 255, 4};
    const struct {
        const char* name;
        DWORD width;
        DWORD height;
        Bytes data;
        bool reads;
    } cases[] = {
        {"one run for a 4096 x 4096 picture", 4096, 4096, {0x18, 255, 1}, false},
        {"four full runs for 255 x 1", 255, 1, fourFullRuns, true},
        {"the same runs for 256 x 1", 256, 1, fourFullRuns, false},
    };
    for (const auto& c : cases) {
        mib::Image image;
        EXPECT_EQ(Read(Coded(c.width, c.height, c.data), image), c.reads) << c.name;
        if (!c.reads) {
            // The capacity is checked because a vector that was filled and then cleared would be
            // empty too, yet still hold its memory.
            EXPECT_EQ(image.pixels.capacity(), 0u) << c.name;
        }
    }
}

TEST(MibCodec, AcceptableSizes)
{
    EXPECT_TRUE(mib::IsAcceptableSize(1, 1));
    EXPECT_TRUE(mib::IsAcceptableSize(16384, 16384));
    EXPECT_FALSE(mib::IsAcceptableSize(0, 5));
    EXPECT_FALSE(mib::IsAcceptableSize(5, 16385));
}

} // namespace
