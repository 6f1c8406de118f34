/*
 * Checks the pixel buffers of the five storage depths, from 24 bits down to 1, through their
 * common base class. Tests build a buffer with BufferOf, either with memory or with just a fill
 * value that stands in for every pixel, and then read, write, split, cut, clone or store it.
 * Properties that hold for all depths are tested in a loop over kFormats. Areas include their
 * right and bottom edges, so CGfxRect(0, 0, 9, 4) is 10 pixels wide and 5 high. Stored and Loaded
 * carry a buffer through an in-memory archive for the tests of saved records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Win32/Imaging/Color.h"
#include "Win32/Imaging/GfxArchive.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/PixelBuffer.h"
#include "Win32/Imaging/PixelFormats.h"

namespace {

// One row per storage format: bits per sample, the type it reports, its
// largest sample, and the pixel types it serves.
struct Format {
    WORD bits;
    INT typeCode;
    // ClampValue must cut larger values to this. It is 248 for 16 bits because a five-bit sample
    // reads back with its low three bits at 0.
    INT maximum;
};
constexpr Format kFormats[] = {{24, 7, 255}, {16, 6, 248}, {8, 3, 255}, {4, 2, 15}, {1, 1, 1}};

// Makes the class for `bits` and initialises it with a layout of the same depth. A failed Init is
// reported here, but the buffer is still returned and the test goes on. The default fill is 255
// for every depth, even where the largest sample is smaller.
std::unique_ptr<CPixelBuffer> BufferOf(WORD bits, const CGfxRect& area, BOOL allocate, BYTE fill = 255,
                                       BYTE* memory = nullptr)
{
    std::unique_ptr<CPixelBuffer> buffer(NewPixelBufferOfBits(bits));
    const CPixelLayout layout(area, bits, 1, fill);
    EXPECT_EQ(buffer->Init(&layout, allocate, memory), gfx::kOk);
    return buffer;
}

std::vector<BYTE> MemoryOf(const CPixelBuffer& buffer)
{
    // Whole strides are copied, so padding at the end of the rows is part of any comparison. The
    // buffer must have memory: GetData() is null until something allocates it.
    const size_t bytes = static_cast<size_t>(buffer.GetStride()) * buffer.GetArea().Height();
    return std::vector<BYTE>(buffer.GetData(), buffer.GetData() + bytes);
}

std::vector<BYTE> Stored(CPixelBuffer& buffer)
{
    // The inner block destroys the archive before the bytes are taken, so whatever it still has to
    // write at its end is in the file by then.
    CGfxMemoryFile file;
    {
        CGfxArchive archive(file, CGfxArchive::kStore);
        EXPECT_EQ(buffer.Serialize(archive), gfx::kOk);
    }
    return file.GetBytes();
}

// Returns the result of Serialize instead of checking it, because the tests of damaged records
// expect it to fail.
INT Loaded(const std::vector<BYTE>& bytes, CPixelBuffer& buffer)
{
    CGfxMemoryFile file(bytes);
    CGfxArchive archive(file, CGfxArchive::kLoad, 7);
    return buffer.Serialize(archive);
}

// A recognisable byte for every position of a block.
void Pattern(BYTE* data, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<BYTE>(i * 7 + 3);
}

} // namespace

TEST(PixelBuffer, UnallocatedTwentyFourBitReadsWhiteAndSetChannelAllocatesOneByte)
{
    auto buffer = BufferOf(24, CGfxRect(0, 0, 9, 4), FALSE);
    CRGBColor color;
    // No memory exists yet, so each read answers with the fill value and must not allocate;
    // GetData() is still null after the reads.
    buffer->GetColor(3, 2, color);
    EXPECT_EQ(color, CRGBColor(255, 255, 255));
    for (INT channel = 0; channel < 3; ++channel)
        EXPECT_EQ(buffer->GetChannel(3, 2, channel), 255);
    EXPECT_EQ(buffer->GetData(), nullptr);

    // The first write allocates memory filled with 255 and then sets one byte. Channel 0 is the
    // byte at PixelOffset itself, so that index alone may read 0, and padding bytes hold the fill
    // value too.
    EXPECT_EQ(buffer->SetChannel(3, 2, 0, 0), gfx::kOk);
    ASSERT_NE(buffer->GetData(), nullptr);
    const std::vector<BYTE> bytes = MemoryOf(*buffer);
    const LONGLONG changed = buffer->PixelOffset(3, 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], static_cast<LONGLONG>(i) == changed ? 0 : 255) << i;
}

TEST(PixelBuffer, SixteenBitWhiteReadsBackWithItsLowBitsDropped)
{
    auto buffer = BufferOf(16, CGfxRect(0, 0, 3, 3), FALSE, 248);
    EXPECT_EQ(buffer->FillRunColor(1, 1, CRGBColor(255, 255, 255), 2, FALSE), gfx::kOk);
    CRGBColor color;
    // Red and blue keep five bits and green six: 255 & 0xF8 = 248 and 255 & 0xFC = 252. The run
    // starts at column 1 and covers two pixels, so (2, 1) is its last.
    EXPECT_EQ(buffer->GetColor(2, 1, color), CRGBColor(248, 252, 248));
    // There is no channel 3, so the answer is the buffer's fill value, which is 248 here.
    EXPECT_EQ(buffer->GetChannel(2, 1, 3), 248);
    EXPECT_EQ(buffer->FillRunValue(0, 0, 1, 1, FALSE), gfx::kErrNotSupported);
}

TEST(PixelBuffer, RunsAreClippedAtTheFarEdgeOnly)
{
    for (const Format& format : kFormats) {
        auto buffer = BufferOf(format.bits, CGfxRect(4, 6, 20, 30), TRUE);
        BYTE out[64] = {};
        LONG done = -1;
        // The area ends at column 20, so a run from 18 gets columns 18, 19 and 20. The column run
        // below from row 28 gets rows 28 to 30 in the same way.
        EXPECT_EQ(buffer->ReadRun(out, 18, 7, 10, &done, 3, FALSE), gfx::kOk);
        EXPECT_EQ(done, 3) << format.bits;
        EXPECT_EQ(buffer->WriteRun(out, 5, 28, 10, &done, 3, TRUE), gfx::kOk);
        EXPECT_EQ(done, 3) << format.bits;
        // A count of 0 from a valid start succeeds and moves nothing. CPixelPlaneSet reports the
        // same count as out of range.
        EXPECT_EQ(buffer->ReadRun(out, 5, 7, 0, &done, 3, FALSE), gfx::kOk);
        EXPECT_EQ(done, 0) << format.bits;
    }
}

TEST(PixelBuffer, ARunStartingOutsideTheAreaTouchesNothing)
{
    // Each point lies one step outside one edge of the area. A row of 4 from (3, 10) would reach
    // valid columns, but it is refused and not clipped at its near end.
    const CGfxPoint outside[] = {{3, 10}, {21, 10}, {10, 5}, {10, 31}};
    for (const Format& format : kFormats) {
        auto buffer = BufferOf(format.bits, CGfxRect(4, 6, 20, 30), TRUE);
        const std::vector<BYTE> before = MemoryOf(*buffer);
        BYTE caller[16];
        // 0x5A in the caller's bytes reveals a refused read that wrote something anyway.
        std::memset(caller, 0x5A, sizeof caller);
        for (const CGfxPoint& p : outside) {
            for (BOOL vertical : {FALSE, TRUE}) {
                LONG done = -1;
                EXPECT_EQ(buffer->ReadRun(caller, p.x, p.y, 4, &done, 3, vertical), gfx::kErrOutOfRange);
                EXPECT_EQ(done, 0);
                EXPECT_EQ(buffer->WriteRun(caller, p.x, p.y, 4, &done, 3, vertical), gfx::kErrOutOfRange);
                EXPECT_EQ(buffer->FillRunColor(p.x, p.y, CRGBColor(1, 2, 3), 4, vertical), gfx::kErrOutOfRange);
                EXPECT_EQ(buffer->SetChannel(p.x, p.y, 0, 0), gfx::kErrOutOfRange);
            }
        }
        EXPECT_EQ(MemoryOf(*buffer), before) << format.bits;
        for (BYTE b : caller)
            EXPECT_EQ(b, 0x5A);
    }
}

TEST(PixelBuffer, AFourBitRunFromAnOddColumnStartsInTheLowNibble)
{
    auto buffer = BufferOf(4, CGfxRect(0, 0, 7, 1), TRUE, 15);
    // SetChannel takes the value before the channel, so this stores 3 in channel 0 of pixel (1,
    // 0).
    buffer->SetChannel(1, 0, 0x3, 0);
    buffer->SetChannel(2, 0, 0x9, 0);
    BYTE caller[2] = {0xA0, 0x00};
    LONG done = 0;
    EXPECT_EQ(buffer->ReadRun(caller, 1, 0, 2, &done, 1, FALSE), gfx::kOk);
    EXPECT_EQ(done, 2);
    // Pixel 1 goes to the low nibble, as its column is odd, and the 0xA in front of it is kept.
    // Pixel 2 opens the next byte.
    EXPECT_EQ(caller[0], 0xA3);
    EXPECT_EQ(caller[1] >> 4, 0x9);
}

TEST(PixelBuffer, TheFillValueIsSettableAndTheStorageIsNot)
{
    for (const Format& format : kFormats) {
        auto buffer = BufferOf(format.bits, CGfxRect(0, 0, 9, 9), FALSE);
        CTaggedValue zero;
        zero.SetUInt8(0);
        // Without memory the fill value is what reads return, so the change is visible at once in
        // GetChannel.
        EXPECT_EQ(buffer->SetProperty(CPixelBuffer::kPropFill, zero, nullptr), gfx::kOk);
        EXPECT_EQ(buffer->GetChannel(2, 2, 0), 0) << format.bits;
        CTaggedValue bits;
        bits.SetUInt16(format.bits);
        // The depth is locked after Init, even when the value set is the one the buffer already
        // has. A second Init with the buffer's own layout is refused in the same way.
        EXPECT_EQ(buffer->SetProperty(CPixelBuffer::kPropBits, bits, nullptr), gfx::kErrLocked);
        EXPECT_EQ(buffer->SetProperty(42, zero, nullptr), gfx::kErrUndefined);
        EXPECT_EQ(buffer->Init(&buffer->GetLayout(), FALSE, nullptr), gfx::kErrLocked);
        EXPECT_EQ(buffer->GetTypeCode(), format.typeCode);
        EXPECT_EQ(buffer->QueryFlag(), 1);
        EXPECT_TRUE(buffer->IsComplete());
    }
}

TEST(PixelBuffer, LayoutsTheClassCannotStoreAreRefused)
{
    struct Case {
        WORD classBits;
        CPixelLayout layout;
        INT result;
    };
    const Case cases[] = {
        {24, CPixelLayout(CGfxRect(0, 0, 9, 9), 8, 1, 255), gfx::kErrPixelType},
        {8, CPixelLayout(CGfxRect(0, 0, 9, 9), 8, 0, 255), gfx::kErrPixelType},
        {1, CPixelLayout(CGfxRect(0, 0, 9, 9), 4, 1, 1), gfx::kErrPixelType},
        {16, CPixelLayout(CGfxRect(0, 0, 0, 0), 16, 1, 248), gfx::kOk},
        {24, CPixelLayout(CGfxRect(0, 0, 32767, 0), 24, 1, 255), gfx::kOk},
        {8, CPixelLayout(CGfxRect(5, 5, 4, 4), 8, 1, 255), gfx::kOk},
        {24, CPixelLayout(CGfxRect(0, 0, 65535, 65535), 24, 1, 255), gfx::kErrAllocation},
    };
    // An area of (5, 5, 4, 4) has width 4 - 5 + 1 = 0 and is accepted, although allocation is
    // asked for. The last case would need 65536 * 65536 * 3 bytes, about 12.9 billion, and has to
    // come back as an allocation error.
    for (const Case& c : cases) {
        std::unique_ptr<CPixelBuffer> buffer(NewPixelBufferOfBits(c.classBits));
        EXPECT_EQ(buffer->Init(&c.layout, TRUE, nullptr), c.result) << c.classBits;
    }
}

TEST(PixelBuffer, ChannelsBeyondThePixelReadTheFillValue)
{
    auto buffer = BufferOf(24, CGfxRect(0, 0, 1, 1), TRUE, 200);
    buffer->SetChannel(0, 0, 7, 2);
    EXPECT_EQ(buffer->GetChannel(0, 0, 2), 7);
    // Reading a channel below 0 or above 2 gives the fill value, while writing one is an error and
    // stores nothing useful to read back.
    EXPECT_EQ(buffer->GetChannel(0, 0, 3), 200);
    EXPECT_EQ(buffer->GetChannel(0, 0, -1), 200);
    EXPECT_EQ(buffer->SetChannel(0, 0, 1, 3), gfx::kErrOutOfRange);
}

TEST(PixelBuffer, SplitIntoTilesCutsRowsOfAtMostOneHundredAndTwentyEightBytes)
{
    auto big = BufferOf(24, CGfxRect(0, 0, 299, 299), FALSE);
    CGfxObjList<CPixelBuffer> tiles;
    INT rows = 0;
    INT columns = 0;
    // 128 bytes hold 42 whole pixels of 3 bytes, so 300 columns need 8 tiles, the last with 300 -
    // 7 * 42 = 6 pixels. The 300 rows are cut into bands of 128, 128 and 44. Tiles are listed band
    // by band, which is why i / 8 gives the band and i % 8 the column.
    ASSERT_EQ(big->SplitIntoTiles(tiles, &rows, &columns), gfx::kOk);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, 8);
    ASSERT_EQ(tiles.GetCount(), 24);
    const LONG heights[] = {128, 128, 44};
    for (INT i = 0; i < 24; ++i) {
        const CGfxRect& area = (*tiles.GetAt(i))->GetArea();
        EXPECT_EQ(area.Height(), heights[i / 8]) << i;
        EXPECT_EQ(area.Width(), i % 8 == 7 ? 300 - 7 * 42 : 42) << i;
    }
    // The tiles belong to whoever asked for the split. They have to go before the list is used
    // again below, where a count of 1 is expected.
    PtrListDeleteAll(tiles);

    auto small = BufferOf(8, CGfxRect(0, 0, 99, 99), FALSE);
    ASSERT_EQ(small->SplitIntoTiles(tiles, &rows, &columns), gfx::kOk);
    EXPECT_EQ(tiles.GetCount(), 1);
    // A buffer small enough for one tile is not copied: the list holds the buffer itself.
    EXPECT_EQ(*tiles.GetAt(0), small.get());
    EXPECT_EQ(rows * columns, 1);
    // Taken off the list and not deleted, because the entry is the buffer that `small` owns;
    // PtrListDeleteAll would lead to a second delete.
    tiles.RemoveAt(0);
}

TEST(PixelBuffer, ExtractCopiesTheCommonPartOnly)
{
    for (const Format& format : kFormats) {
        auto buffer = BufferOf(format.bits, CGfxRect(0, 0, 15, 7), TRUE);
        Pattern(buffer->GetData(), MemoryOf(*buffer).size());
        EXPECT_EQ(buffer->Extract(CGfxRect(20, 20, 30, 30)), nullptr);
        // The part keeps the source's coordinates, so the common area is columns 3 to 15 and rows
        // 2 to 4. Starting at column 3 puts the cut in the middle of a byte for the one-bit and
        // four-bit formats.
        std::unique_ptr<CPixelBuffer> part(buffer->Extract(CGfxRect(3, 2, 40, 4)));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->GetArea(), CGfxRect(3, 2, 15, 4));
        for (LONG y = 2; y <= 4; ++y)
            for (LONG x = 3; x <= 15; ++x)
                for (INT c = 0; c < 3; ++c)
                    EXPECT_EQ(part->GetChannel(x, y, c), buffer->GetChannel(x, y, c)) << format.bits;
    }
    auto empty = BufferOf(8, CGfxRect(0, 0, 3, 3), FALSE);
    // A buffer without memory has no pixels to copy, so even an area inside it gives null.
    EXPECT_EQ(empty->Extract(CGfxRect(0, 0, 1, 1)), nullptr);
}

TEST(PixelBuffer, CloneViewsTheSameMemory)
{
    auto buffer = BufferOf(8, CGfxRect(0, 0, 3, 3), TRUE);
    std::unique_ptr<CPixelBuffer> view(buffer->Clone());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetData(), buffer->GetData());
    // The clone does not own the pixels, so the original must outlive it. A write through either
    // one is seen by both.
    EXPECT_FALSE(view->OwnsData());
    view->SetChannel(1, 1, 9, 0);
    EXPECT_EQ(buffer->GetChannel(1, 1, 0), 9);
}

TEST(PixelBuffer, ClampValueKeepsTheFormatsRange)
{
    for (const Format& format : kFormats) {
        auto buffer = BufferOf(format.bits, CGfxRect(0, 0, 0, 0), FALSE);
        EXPECT_EQ(buffer->ClampValue(300), format.maximum) << format.bits;
        EXPECT_EQ(buffer->ClampValue(-5), 0) << format.bits;
    }
}

TEST(PixelBuffer, SerializeRoundTripsWithAndWithoutMemory)
{
    for (const Format& format : kFormats) {
        for (BOOL allocate : {FALSE, TRUE}) {
            // A fill of 200 is above the largest sample of the four-bit and one-bit formats. It
            // must still come back as 200, so the stored value is not clamped.
            auto buffer = BufferOf(format.bits, CGfxRect(2, 3, 12, 9), allocate, 200);
            if (allocate)
                Pattern(buffer->GetData(), MemoryOf(*buffer).size());
            std::unique_ptr<CPixelBuffer> loaded(NewPixelBufferOfBits(format.bits));
            ASSERT_EQ(Loaded(Stored(*buffer), *loaded), gfx::kOk);
            EXPECT_EQ(loaded->GetArea(), buffer->GetArea());
            EXPECT_EQ(loaded->GetFill(), 200);
            EXPECT_EQ(loaded->GetData() != nullptr, allocate != FALSE);
            if (allocate)
                EXPECT_EQ(MemoryOf(*loaded), MemoryOf(*buffer)) << format.bits;
            else
                EXPECT_EQ(loaded->GetChannel(4, 4, 0), 200) << format.bits;
        }
    }
}

TEST(PixelBuffer, CutOrDamagedRecordsAreRefused)
{
    auto buffer = BufferOf(8, CGfxRect(0, 0, 6, 2), TRUE);
    const std::vector<BYTE> whole = Stored(*buffer);
    // Each shorter prefix of the record is tried, down to no bytes at all. Loading must fail and
    // leave the buffer without memory, also when only the last pixel byte is missing.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<BYTE> part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
        std::unique_ptr<CPixelBuffer> loaded(NewPixelBufferOfBits(8));
        EXPECT_EQ(Loaded(part, *loaded), gfx::kErrCannotLoad) << cut;
        EXPECT_EQ(loaded->GetData(), nullptr);
    }

    // The flag at 0 means no pixels, whatever follows.
    std::vector<BYTE> flagged = whole;
    // The record ends with a four-byte flag and then the pixel rows. Seven 8-bit pixels take a
    // stride of 8, and there are 3 rows, so the flag starts 8 * 3 + 4 = 28 bytes before the end.
    const size_t flagAt = whole.size() - 8 * 3 - 4;
    std::memset(flagged.data() + flagAt, 0, 4);
    std::unique_ptr<CPixelBuffer> none(NewPixelBufferOfBits(8));
    EXPECT_EQ(Loaded(flagged, *none), gfx::kOk);
    EXPECT_EQ(none->GetData(), nullptr);

    // An area of millions of pixels on a record of a few bytes.
    auto huge = BufferOf(24, CGfxRect(0, 0, 9999, 9999), FALSE);
    std::vector<BYTE> claimed = Stored(*huge);
    // Without memory the flag is the last thing in the record. Setting it claims 10000 * 10000 * 3
    // bytes of pixels, while just 16 bytes follow.
    claimed[claimed.size() - 4] = 1;
    claimed.insert(claimed.end(), 16, 0x11);
    std::unique_ptr<CPixelBuffer> refused(NewPixelBufferOfBits(24));
    EXPECT_EQ(Loaded(claimed, *refused), gfx::kErrCannotLoad);

    // A record of one class does not load into another.
    std::unique_ptr<CPixelBuffer> other(NewPixelBufferOfBits(16));
    EXPECT_EQ(Loaded(whole, *other), gfx::kErrCannotLoad);
}
