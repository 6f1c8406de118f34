/*
 * Checks that a plane set behaves like one large buffer however its source is cut into tiles, and
 * checks the palette table's used marks. Three arrangements are compared: a plane over a whole
 * buffer, a plane whose tiles view the source's memory, and one whose tiles each hold their own.
 * Runs that cross tile borders must give the caller the same packed bytes in all three. A plane
 * set does not delete the buffer it is attached to, so tests keep that buffer in a unique_ptr for
 * as long as the plane is used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Win32/Imaging/Color.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/PaletteTable.h"
#include "Win32/Imaging/PixelBuffer.h"
#include "Win32/Imaging/PixelFormats.h"
#include "Win32/Imaging/PixelPlaneSet.h"

namespace {

// A buffer with pixel memory of its own, every byte a recognisable value.
std::unique_ptr<CPixelBuffer> PatternedBuffer(WORD bits, const CGfxRect& area)
{
    std::unique_ptr<CPixelBuffer> buffer(NewPixelBufferOfBits(bits));
    const CPixelLayout layout(area, bits, 1, 255);
    EXPECT_EQ(buffer->Init(&layout, TRUE, nullptr), gfx::kOk);
    const size_t bytes = static_cast<size_t>(buffer->GetStride()) * area.Height();
    // i * 13 alone would repeat every 256 bytes. Adding i / 97 shifts the series, so that a tile
    // read 256 bytes away from its place does not match by chance.
    for (size_t i = 0; i < bytes; ++i)
        buffer->GetData()[i] = static_cast<BYTE>(i * 13 + i / 97);
    return buffer;
}

// A plane over `source`, split into tiles or not.
std::unique_ptr<CPixelPlaneSet> PlaneOver(CPixelBuffer& source, BOOL split)
{
    // The plane keeps working on `source`, so the caller must hold the buffer while it uses the
    // plane.
    auto plane = std::make_unique<CPixelPlaneSet>();
    EXPECT_EQ(plane->Attach(&source, split), gfx::kOk);
    return plane;
}

// A plane over a buffer without memory, split into tiles that hold their
// own memory with the pixels of `source`: runs over it go from tile to tile.
std::unique_ptr<CPixelPlaneSet> TiledCopyOf(const CPixelBuffer& source, std::unique_ptr<CPixelBuffer>& holder)
{
    // The buffer without memory is handed out through `holder`, because the plane refers to it and
    // does not own it. Tests declare the holder before the plane, so it is destroyed after it.
    holder.reset(NewPixelBufferOfBits(source.GetBitsPerSample()));
    EXPECT_EQ(holder->Init(&source.GetLayout(), FALSE, nullptr), gfx::kOk);
    auto plane = PlaneOver(*holder, TRUE);
    for (INT i = 0; i < plane->GetTileCount(); ++i) {
        CPixelBuffer* tile = plane->GetTile(i);
        const CGfxRect& area = tile->GetArea();
        for (LONG y = area.top; y <= area.bottom; ++y)
            for (LONG x = area.left; x <= area.right; ++x)
                for (INT c = 0; c < 3; ++c)
                    tile->SetChannel(x, y, source.GetChannel(x, y, c), c);
    }
    return plane;
}

// The caller's bytes of a whole run, read through a plane.
std::vector<BYTE> RunOf(CPixelPlaneSet& plane, LONG x, LONG y, LONG count, BOOL vertical, LONG* done = nullptr)
{
    // Three bytes per pixel is the widest case, and 8 more bytes stay at 0xEE. Tests compare whole
    // vectors, so bytes written past the end of a run count as a difference.
    std::vector<BYTE> out(static_cast<size_t>(count) * 3 + 8, 0xEE);
    LONG moved = 0;
    EXPECT_EQ(plane.ReadRun(out.data(), x, y, count, &moved, 3, vertical), gfx::kOk);
    if (done != nullptr)
        *done = moved;
    return out;
}

} // namespace

TEST(PixelPlaneSet, ARunIsClippedToThePlane)
{
    auto source = PatternedBuffer(8, CGfxRect(10, 10, 29, 19));
    auto plane = PlaneOver(*source, FALSE);
    BYTE out[8] = {};
    LONG done = -1;
    // Columns 8 to 12 are asked for and the plane starts at 10, so 3 pixels are left. Unlike a
    // single buffer, the plane also clips the near end, and the first pixel moved lands in out[0],
    // not two bytes further on.
    EXPECT_EQ(plane->ReadRun(out, 8, 12, 5, &done, 1, FALSE), gfx::kOk);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(out[0], source->GetChannel(10, 12, 0));
    EXPECT_EQ(out[2], source->GetChannel(12, 12, 0));

    // A row below the plane, a start right of it and a count of 0 are errors, because clipping
    // leaves no pixel at all.
    EXPECT_EQ(plane->ReadRun(out, 12, 20, 5, &done, 1, FALSE), gfx::kErrOutOfRange);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(plane->ReadRun(out, 30, 12, 5, &done, 1, FALSE), gfx::kErrOutOfRange);
    EXPECT_EQ(plane->ReadRun(out, 12, 12, 0, &done, 1, FALSE), gfx::kErrOutOfRange);
    EXPECT_EQ(plane->FillRunValue(9, 12, 1, 0, TRUE), gfx::kErrOutOfRange);

    CPixelPlaneSet empty;
    EXPECT_EQ(empty.ReadRun(out, 0, 0, 1, &done, 1, FALSE), gfx::kErrOutOfRange);
}

TEST(PixelPlaneSet, ARowAcrossTilesLandsInOneBlock)
{
    auto source = PatternedBuffer(24, CGfxRect(0, 0, 299, 299));
    std::unique_ptr<CPixelBuffer> holder;
    auto plane = TiledCopyOf(*source, holder);
    EXPECT_EQ(plane->GetTileColumns(), 8);
    LONG done = 0;
    // Row 140 lies in the second band of tiles, which starts at 128, and crosses all 8 tile
    // columns. The result must have no gaps: 300 * 3 = 900 bytes, with the byte after them
    // untouched.
    const std::vector<BYTE> row = RunOf(*plane, 0, 140, 300, FALSE, &done);
    EXPECT_EQ(done, 300);
    EXPECT_EQ(0, std::memcmp(row.data(), source->GetPixelPtr(0, 140), 900));
    EXPECT_EQ(row[900], 0xEE);
}

TEST(PixelPlaneSet, AColumnRunContinuesOneBandDown)
{
    auto source = PatternedBuffer(24, CGfxRect(0, 0, 299, 299));
    std::unique_ptr<CPixelBuffer> holder;
    auto plane = TiledCopyOf(*source, holder);
    LONG done = 0;
    // Rows 20 to 219 are read: 108 pixels come from the first band and 92 from the second, which
    // starts at row 128. They are packed one after another, 3 bytes each, as in a row.
    const std::vector<BYTE> column = RunOf(*plane, 50, 20, 200, TRUE, &done);
    EXPECT_EQ(done, 200);
    for (LONG i = 0; i < 200; ++i)
        EXPECT_EQ(0, std::memcmp(column.data() + 3 * i, source->GetPixelPtr(50, 20 + i), 3)) << i;
}

TEST(PixelPlaneSet, AFourBitRunAcrossTilesKeepsItsNibbles)
{
    auto source = PatternedBuffer(4, CGfxRect(0, 0, 599, 3));
    std::unique_ptr<CPixelBuffer> holder;
    auto split = TiledCopyOf(*source, holder);
    // Without a tile border inside the run the test would prove nothing.
    ASSERT_GT(split->GetTileCount(), 1);
    BYTE caller[400];
    std::memset(caller, 0xB0, sizeof caller);
    LONG done = 0;
    // Column 5 is odd, so the run begins in the low nibble of caller[0] and the 0xB in the high
    // nibble must stay. Each later tile has to continue at the nibble where the one before
    // stopped.
    ASSERT_EQ(split->ReadRun(caller, 5, 1, 595, &done, 1, FALSE), gfx::kOk);
    EXPECT_EQ(done, 595);
    EXPECT_EQ(caller[0] >> 4, 0xB);
    for (LONG i = 0; i < 595; ++i) {
        // Pixel i is at nibble 1 + i: the first in the low half of byte 0, the second in the high
        // half of byte 1.
        const LONG at = 1 + i;
        const BYTE nibble = static_cast<BYTE>(at % 2 == 0 ? caller[at / 2] >> 4 : caller[at / 2] & 0x0F);
        EXPECT_EQ(nibble, source->GetChannel(5 + i, 1, 0)) << i;
    }
}

TEST(PixelPlaneSet, SplitPlanesMoveTheSamePixelsAsTheWholeOne)
{
    const WORD formats[] = {24, 16, 8, 4, 1};
    for (WORD bits : formats) {
        // 1101 one-bit pixels need 138 bytes, more than the 128 of one tile, so even the narrowest
        // format is split. The 141 rows make a second band as well.
        const CGfxRect area(0, 0, 1100, 140);
        auto whole = PatternedBuffer(bits, area);
        auto copy = PatternedBuffer(bits, area);
        std::unique_ptr<CPixelBuffer> holder;
        auto plain = PlaneOver(*whole, FALSE);
        auto views = PlaneOver(*copy, TRUE);
        auto tiled = TiledCopyOf(*whole, holder);
        ASSERT_GT(views->GetTileColumns(), 1) << bits;

        // Each tile cut from memory views exactly its part of the rows.
        for (INT i = 0; i < views->GetTileCount(); ++i) {
            CPixelBuffer* tile = views->GetTile(i);
            const CGfxRect& part = tile->GetArea();
            // Every 13th row is enough here, while all columns are read, since a wrong offset at a
            // tile's left edge shows in any row.
            for (LONG y = part.top; y <= part.bottom; y += 13)
                for (LONG x = part.left; x <= part.right; ++x)
                    ASSERT_EQ(tile->GetChannel(x, y, 1), whole->GetChannel(x, y, 1)) << bits;
        }

        for (CPixelPlaneSet* split : {views.get(), tiled.get()}) {
            for (LONG y : {0L, 77L, 139L, 140L}) {
                LONG a = 0;
                LONG b = 0;
                // From column 3 a run of 1098 pixels reaches 1100, the last column, and 140 is the
                // last row. Reads come before the writes below, while the three planes still hold
                // identical pixels.
                EXPECT_EQ(RunOf(*plain, 3, y, 1098, FALSE, &a), RunOf(*split, 3, y, 1098, FALSE, &b)) << bits;
                EXPECT_EQ(a, b);
            }
            for (LONG x : {0L, 41L, 300L, 1100L})
                EXPECT_EQ(RunOf(*plain, x, 1, 140, TRUE), RunOf(*split, x, 1, 140, TRUE)) << bits;
        }

        // The longest write takes 1099 pixels of 3 bytes, which is 3297 bytes, so 3400 are enough
        // for every format.
        std::vector<BYTE> ink(3400);
        for (size_t i = 0; i < ink.size(); ++i)
            ink[i] = static_cast<BYTE>(255 - i);
        for (CPixelPlaneSet* plane : {plain.get(), views.get(), tiled.get()}) {
            LONG done = 0;
            EXPECT_EQ(plane->WriteRun(ink.data(), 1, 130, 1099, &done, 3, FALSE), gfx::kOk);
            EXPECT_EQ(plane->WriteRun(ink.data(), 1030, 2, 138, &done, 3, TRUE), gfx::kOk);
            // FillRunValue is left out for the two formats that hold colours; a 16-bit buffer
            // answers it with kErrNotSupported.
            if (bits != 24 && bits != 16) {
                EXPECT_EQ(plane->FillRunValue(2, 135, 1, 1000, FALSE), gfx::kOk);
                // This column crosses the row filled just before, at (900, 135). The planes agree
                // only if each gets the same writes in the same order.
                EXPECT_EQ(plane->FillRunValue(900, 0, 0, 141, TRUE), gfx::kOk);
            }
        }
        const size_t bytes = static_cast<size_t>(whole->GetStride()) * area.Height();
        // `plain` wrote into `whole` and `views` into `copy`, so the two blocks can be compared
        // directly. The pixels of `tiled` are spread over many blocks and are compared row by row
        // through the planes.
        EXPECT_EQ(0, std::memcmp(whole->GetData(), copy->GetData(), bytes)) << bits;
        for (LONG y = 0; y <= 140; ++y)
            ASSERT_EQ(RunOf(*plain, 0, y, 1101, FALSE), RunOf(*tiled, 0, y, 1101, FALSE)) << bits << " " << y;
    }
}

TEST(PixelPlaneSet, DestroyingASetLeavesItsSource)
{
    auto source = PatternedBuffer(8, CGfxRect(0, 0, 9, 9));
    PlaneOver(*source, FALSE).reset();
    EXPECT_EQ(source->GetChannel(1, 1, 0), source->GetData()[1 * source->GetStride() + 1]);

    auto big = PatternedBuffer(8, CGfxRect(0, 0, 299, 299));
    auto split = PlaneOver(*big, TRUE);
    EXPECT_EQ(split->GetTileCount(), 3 * 3);
    // Deleting the tiles must not free the pixels they view, so the last pixel of the source is
    // still readable.
    split.reset();
    EXPECT_EQ(big->GetChannel(299, 299, 0), big->GetData()[299 * big->GetStride() + 299]);
}

TEST(PixelPlaneSet, CreateTiledMakesTheTypesPlane)
{
    struct Case {
        INT type;
        INT result;
        WORD bits;
        BYTE fill;
    };
    const Case cases[] = {{1, 0, 1, 0}, {2, 0, 4, 0}, {3, 0, 8, 255}, {4, 0, 4, 0}, {5, 0, 8, 255},
                          {6, 0, 16, 248}, {7, 0, 8, 255}, {0, -6, 0, 0}, {8, -6, 0, 0}, {9, -6, 0, 0}};
    for (const Case& c : cases) {
        CPixelPlaneSet plane;
        // The layout's depth of 8 and fill of 7 are there to be overridden: type 2, for example,
        // must give 4 bits and a fill of 0.
        const CPixelLayout layout(CGfxRect(0, 0, 4, 4), 8, 1, 7);
        EXPECT_EQ(plane.CreateTiled(c.type, layout, FALSE, FALSE), c.result) << c.type;
        if (c.result != gfx::kOk)
            continue;
        // CreateTiled makes the source buffer but the plane does not delete it, so the test takes
        // it over.
        std::unique_ptr<CPixelBuffer> source(plane.GetSource());
        EXPECT_EQ(source->GetBitsPerSample(), c.bits);
        EXPECT_EQ(source->GetFill(), c.fill);
    }
}

TEST(PixelPlaneSet, CopiesOwnTheirPixelsAndClonesViewThem)
{
    auto source = PatternedBuffer(8, CGfxRect(0, 0, 299, 9));
    auto plane = PlaneOver(*source, TRUE);
    CPixelPlaneSet copy(*plane);
    ASSERT_NE(copy.GetSource(), nullptr);
    // The copy has made a new source buffer with its own pixels, and the caller has to delete it.
    // The clone below also comes with a new source object, but that one points at the original
    // pixels.
    std::unique_ptr<CPixelBuffer> copiedSource(copy.GetSource());
    EXPECT_EQ(copy.GetTileCount(), plane->GetTileCount());
    EXPECT_EQ(RunOf(copy, 0, 4, 300, FALSE), RunOf(*plane, 0, 4, 300, FALSE));
    EXPECT_NE(copiedSource->GetData(), source->GetData());

    std::unique_ptr<CPixelPlaneSet> clone(plane->Clone());
    ASSERT_NE(clone, nullptr);
    std::unique_ptr<CPixelBuffer> clonedSource(clone->GetSource());
    EXPECT_EQ(clonedSource->GetData(), source->GetData());
    // Fills 300 pixels of row 3 with 42. Finding 42 at column 250 of the original shows that the
    // clone's tiles write through to the shared memory.
    EXPECT_EQ(clone->FillRunValue(0, 3, 42, 300, FALSE), gfx::kOk);
    EXPECT_EQ(source->GetChannel(250, 3, 0), 42);

    CPixelPlaneSet empty;
    EXPECT_EQ(empty.Clone(), nullptr);
}

TEST(PaletteTable, EntriesAreMarkedUsedWhenSet)
{
    CPaletteTable table;
    const CRGBIColor colour(10, 20, 30, 0);
    EXPECT_TRUE(table.SetEntry(7, colour));
    // The result tells whether the colour changed, not whether the call worked, so setting the
    // same colour twice gives FALSE.
    EXPECT_FALSE(table.SetEntry(7, colour));
    EXPECT_EQ(table.CountUsed(), 1);
    // Entry 8 already holds the default colour, so nothing changes, yet the entry now counts as
    // used.
    EXPECT_FALSE(table.SetEntry(8, CRGBIColor()));
    EXPECT_EQ(table.CountUsed(), 2);
    // Reset clears the used marks and leaves the colours, which is why entry 7 can still be read
    // below.
    table.Reset();
    EXPECT_EQ(table.CountUsed(), 0);
    CRGBIColor out;
    table.GetEntry(7, out);
    EXPECT_EQ(out, colour);
}

TEST(PaletteTable, AssignmentCopiesTheUsedEntriesOnly)
{
    CPaletteTable from;
    from.SetEntry(3, CRGBIColor(1, 2, 3, 0));
    from.SetEntry(200, CRGBIColor(4, 5, 6, 0));
    // Writing through EntryAt does not mark the entry as used, so the assignment skips it and
    // entry 50 of `to` keeps its default colour.
    from.EntryAt(50) = CRGBIColor(9, 9, 9, 0);
    CPaletteTable to;
    to.SetEntry(10, CRGBIColor(7, 7, 7, 0));
    // The old marks of `to` are dropped, so entry 10 is no longer used and the count is 2, not 3.
    to = from;
    EXPECT_EQ(to.CountUsed(), 2);
    EXPECT_TRUE(to.IsUsed(3));
    EXPECT_TRUE(to.IsUsed(200));
    EXPECT_FALSE(to.IsUsed(10));
    EXPECT_EQ(to.EntryAt(200), CRGBIColor(4, 5, 6, 0));
    EXPECT_EQ(to.EntryAt(50), CRGBIColor());
    const CPaletteTable copy(from);
    EXPECT_EQ(copy.CountUsed(), 2);
    // Assigning a table to itself must keep its marks; clearing them first and then copying the
    // used entries would leave none.
    to = to;
    EXPECT_EQ(to.CountUsed(), 2);
}
