/*
 * Checks the creation, adoption, run access and copying of raster images by looking at their
 * bytes. RasterOf makes a fresh image from a type code, while BlockOf builds a bottom-up bitmap in
 * the caller's memory whose bytes tell which row they came from. Runs count rows from the top and
 * memory starts with the bottom row, so many expected values count backwards. Type codes and bit
 * counts must agree, and several tests depend on rows being padded to four bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Win32/Imaging/Color.h"
#include "Win32/Imaging/GfxArchive.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageDescriptor.h"
#include "Win32/Imaging/RasterImage.h"

namespace {

// The rectangle includes its right and bottom edges, hence the minus one. EXPECT is used because a
// fatal ASSERT cannot stand in a function that returns a value.
std::unique_ptr<CRasterImage> RasterOf(INT type, LONG width, LONG height)
{
    auto image = std::make_unique<CRasterImage>();
    EXPECT_EQ(image->CreateByType(type, CGfxRect(0, 0, width - 1, height - 1), 0, 1), gfx::kOk);
    return image;
}

// Derives the row length from the header, so it needs a filled-in biSizeImage and a positive
// biHeight.
LONG RowBytesOf(const CRasterImage& image)
{
    const BITMAPINFOHEADER* h = image.GetBitmap();
    return static_cast<LONG>(h->biSizeImage / static_cast<DWORD>(h->biHeight));
}

// A bottom-up bitmap block of the caller's: header, `entries` table entries
// and rows, every pixel byte its row number in memory.
std::vector<BYTE> BlockOf(WORD bitCount, LONG width, LONG height, DWORD entries, DWORD clrUsed)
{
    // Rounds the row up to whole 32-bit units: 3 pixels of 8 bits give (24 + 31) / 32 * 4 = 4
    // bytes.
    const LONG rowBytes = (bitCount * width + 31) / 32 * 4;
    std::vector<BYTE> block(40 + entries * 4 + static_cast<size_t>(rowBytes) * height);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    // Separate from `entries`, so a block can carry a full table while the header says 0, which
    // for 8 bits means 256 entries.
    header.biClrUsed = clrUsed;
    std::memcpy(block.data(), &header, sizeof header);
    // Table bytes count upwards, so entry n begins with 4 * n, cut to a byte.
    for (DWORD i = 0; i < entries * 4; ++i)
        block[40 + i] = static_cast<BYTE>(i);
    // Rows are numbered from 1 in memory order. In a block of six rows the top row of the picture
    // therefore holds 6.
    for (LONG row = 0; row < height; ++row)
        std::memset(block.data() + 40 + entries * 4 + static_cast<size_t>(row) * rowBytes, row + 1, rowBytes);
    return block;
}

// The pointer is good only as long as the vector does not reallocate.
BITMAPINFOHEADER* HeaderOf(std::vector<BYTE>& block)
{
    return reinterpret_cast<BITMAPINFOHEADER*>(block.data());
}

} // namespace

TEST(RasterImage, RowsArePaddedToThirtyTwoBits)
{
    struct Case {
        INT type;
        LONG width;
        LONG rowBytes;
    };
    // For example, 33 one-bit pixels need two 32-bit units, or 8 bytes, and 5 pixels of 24 bits
    // make 120 bits, which round up to 128, or 16 bytes.
    const Case cases[] = {{1, 33, 8}, {7, 5, 16}, {2, 1, 4}, {6, 3, 8}, {3, 5, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(RowBytesOf(*RasterOf(c.type, c.width, 2)), c.rowBytes) << c.type;
}

TEST(RasterImage, AFreshImageIsWhiteWithAFullTable)
{
    auto image = RasterOf(3, 7, 3);
    INT entries = 0;
    const RGBQUAD* table = image->GetColorTable(&entries);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(entries, 256);
    const BYTE* block = reinterpret_cast<const BYTE*>(image->GetBitmap());
    // Covers the 1024-byte table and three rows of 8 bytes, including the padding byte after the 7
    // pixels of each row.
    for (size_t i = 40; i < 40 + 1024 + 8 * 3; ++i)
        ASSERT_EQ(block[i], 0xFF) << i;
    EXPECT_EQ(image->GetBits(), block + 40 + 1024);
    EXPECT_EQ(image->GetTypeCode(), 2);
    EXPECT_EQ(image->QueryFlag(), 0);
    EXPECT_EQ(image->Clone(), nullptr);
    CGfxMemoryFile file;
    CGfxArchive archive(file, CGfxArchive::kStore);
    EXPECT_EQ(image->Serialize(archive), gfx::kErrNotSupported);
}

// The picture's row y holds 6 - y. Reading rows 0 and 5 gives 6 and 1, and going down from row 2
// gives 4, 3, 2.
TEST(RasterImage, PlaneRunsAddressRowsTopDown)
{
    std::vector<BYTE> block = BlockOf(8, 4, 6, 256, 0);
    CRasterImage image;
    ASSERT_EQ(image.AttachBitmap(HeaderOf(block), 3, 0, FALSE), gfx::kOk);
    BYTE out[8] = {};
    LONG done = 0;
    ASSERT_EQ(image.ReadPlaneRun(out, 0, 0, 4, &done, 2, 1, FALSE), gfx::kOk);
    EXPECT_EQ(out[0], 6);
    ASSERT_EQ(image.ReadPlaneRun(out, 0, 5, 4, &done, 2, 1, FALSE), gfx::kOk);
    EXPECT_EQ(out[0], 1);
    ASSERT_EQ(image.ReadPlaneRun(out, 1, 2, 3, &done, 2, 1, TRUE), gfx::kOk);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{4, 3, 2}));
    // Nine pixels are asked for from row 4, but just rows 4 and 5 remain. The run is cut to 2,
    // still succeeds and reports the shorter count through `done`.
    ASSERT_EQ(image.ReadRun(out, 2, 4, 9, &done, 1, TRUE), gfx::kOk);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(out[1], 1);

    // An 8-bit image keeps its pixels in plane 2. Reading planes 0 and 1 gives kErrNoImage, while
    // writing to them returns kOk; plane 5 is out of range.
    EXPECT_EQ(image.ReadPlaneRun(out, 0, 0, 1, &done, 0, 1, FALSE), gfx::kErrNoImage);
    EXPECT_EQ(image.ReadPlaneRun(out, 0, 0, 1, &done, 1, 1, FALSE), gfx::kErrNoImage);
    EXPECT_EQ(image.WritePlaneRun(out, 0, 0, 1, &done, 0, 1, FALSE), gfx::kOk);
    EXPECT_EQ(image.WritePlaneRun(out, 0, 0, 1, &done, 1, 1, TRUE), gfx::kOk);
    EXPECT_EQ(image.ReadPlaneRun(out, 0, 0, 1, &done, 5, 1, FALSE), gfx::kErrOutOfRange);
}

TEST(RasterImage, RunsOutsideTheBitmapTouchNothing)
{
    auto image = RasterOf(7, 4, 3);
    // Four 24-bit pixels fill 12 bytes without padding, so the comparison covers 36 bytes.
    const size_t bytes = static_cast<size_t>(RowBytesOf(*image)) * 3;
    const std::vector<BYTE> before(image->GetBits(), image->GetBits() + bytes);
    BYTE pixels[64];
    std::memset(pixels, 0x33, sizeof pixels);
    // Starts at -1 so that the check for 0 shows the refused call set it.
    LONG done = -1;
    // One row above the image, the first row below it and one far below. A run that starts outside
    // is refused, whereas one that starts inside and is too long is shortened.
    for (LONG y : {-1L, 3L, 100L}) {
        EXPECT_EQ(image->ReadRun(pixels, 0, y, 2, &done, 3, FALSE), gfx::kErrOutOfRange) << y;
        EXPECT_EQ(done, 0);
        EXPECT_EQ(image->WriteRun(pixels, 0, y, 2, &done, 3, FALSE), gfx::kErrOutOfRange) << y;
        EXPECT_EQ(image->WriteRun(pixels, 0, y, 2, &done, 3, TRUE), gfx::kErrOutOfRange) << y;
        EXPECT_EQ(image->FillRun(CRGBColor(1, 2, 3), 0, y, 2, FALSE), gfx::kErrOutOfRange) << y;
    }
    // Column 4 is the first one past the right edge.
    EXPECT_EQ(image->WriteRun(pixels, 4, 0, 2, &done, 3, FALSE), gfx::kErrOutOfRange);
    EXPECT_EQ(std::vector<BYTE>(image->GetBits(), image->GetBits() + bytes), before);
}

TEST(RasterImage, FillsLandOnTheRowsTheyName)
{
    auto image = RasterOf(7, 4, 3);
    ASSERT_EQ(image->FillRun(CRGBColor(30, 20, 10), 0, 0, 4, FALSE), gfx::kOk);
    // Row 0 of the picture is the last of the three rows in memory.
    const BYTE* lastInMemory = image->GetBits() + RowBytesOf(*image) * 2;
    // The colour given as red 30, green 20, blue 10 is stored as 10, 20, 30.
    EXPECT_EQ(lastInMemory[0], 10);
    EXPECT_EQ(lastInMemory[2], 30);
    EXPECT_EQ(image->GetBits()[0], 0xFF);
    // Fills the green plane of column 3 with 7 from row 1 down. Five pixels are asked for and two
    // exist, so the column reads 20 from the first fill, then 7 and 7.
    ASSERT_EQ(image->FillPlaneRun(7, 3, 1, 5, 3, TRUE), gfx::kOk);
    BYTE column[6] = {};
    LONG done = 0;
    ASSERT_EQ(image->ReadPlaneRun(column, 3, 0, 3, &done, 3, 1, TRUE), gfx::kOk);
    EXPECT_EQ(std::vector<BYTE>(column, column + 3), (std::vector<BYTE>{20, 7, 7}));
}

TEST(RasterImage, AttachBitmapChecksTheHeader)
{
    struct Case {
        WORD bitCount;
        LONG width;
        LONG height;
        DWORD clrUsed;
        INT type;
        INT result;
    };
    // Refused are bit counts of 32 and 2, a height below zero, a width of zero, more than 256
    // table entries, and a type that does not fit the bit count. The last four rows, apart from
    // the mismatch of 24 bits with type 3, are accepted.
    const Case cases[] = {
        {32, 4, 4, 0, 7, gfx::kErrPixelType}, {2, 4, 4, 0, 1, gfx::kErrPixelType},
        {8, 4, -4, 0, 3, gfx::kErrPixelType}, {8, 0, 4, 0, 3, gfx::kErrPixelType},
        {8, 4, 4, 300, 3, gfx::kErrPixelType}, {8, 4, 4, 0, 7, gfx::kErrPixelType},
        {24, 4, 4, 0, 3, gfx::kErrPixelType}, {4, 4, 4, 0, 4, gfx::kOk},
        {16, 4, 4, 0, 6, gfx::kOk},           {1, 9, 2, 0, 1, gfx::kOk},
    };
    for (const Case& c : cases) {
        for (BOOL copy : {FALSE, TRUE}) {
            // The block is built with valid sizes and its header changed afterwards, so odd values
            // do not affect the allocation. The 4 by 4 block with 256 entries has room for what
            // the accepted headers describe.
            std::vector<BYTE> block = BlockOf(c.bitCount, 4, 4, 256, 0);
            HeaderOf(block)->biWidth = c.width;
            HeaderOf(block)->biHeight = c.height;
            HeaderOf(block)->biClrUsed = c.clrUsed;
            CRasterImage image;
            EXPECT_EQ(image.AttachBitmap(HeaderOf(block), c.type, 0, copy), c.result) << c.bitCount;
            // After a refusal the image must be left with neither a bitmap nor planes.
            EXPECT_EQ(image.GetBitmap() != nullptr, c.result == gfx::kOk);
            EXPECT_EQ(image.GetPlaneCount() != 0, c.result == gfx::kOk);
        }
    }
}

TEST(RasterImage, TheTableFollowsClrUsed)
{
    std::vector<BYTE> block = BlockOf(8, 3, 2, 17, 17);
    CRasterImage image;
    ASSERT_EQ(image.AttachBitmap(HeaderOf(block), 5, 0, TRUE), gfx::kOk);
    // 17 entries of 4 bytes each make 68. The first pixel byte being 1 shows that the pixels start
    // right behind the short table.
    EXPECT_EQ(CRasterImage::ColorTableBytes(*image.GetBitmap()), 68u);
    EXPECT_EQ(image.GetBits(), reinterpret_cast<BYTE*>(image.GetBitmap()) + 40 + 68);
    EXPECT_EQ(image.GetBits()[0], 1);
    BITMAPINFOHEADER model = *HeaderOf(block);
    // A table declared by biClrUsed is counted for 24-bit headers too, although their pixels do
    // not index it.
    model.biBitCount = 24;
    EXPECT_EQ(CRasterImage::ColorTableBytes(model), 68u);
}

TEST(RasterImage, ABorrowedBlockOutlivesTheImage)
{
    std::vector<BYTE> block = BlockOf(24, 2, 2, 0, 0);
    const std::vector<BYTE> before = block;
    {
        CRasterImage image;
        ASSERT_EQ(image.AttachBitmap(HeaderOf(block), 7, 0, FALSE), gfx::kOk);
        // With copy FALSE the image works on the caller's memory itself. Its destructor must
        // neither free nor change the block, which still belongs to the vector.
        EXPECT_EQ(image.GetBitmap(), HeaderOf(block));
    }
    EXPECT_EQ(block, before);
}

TEST(RasterImage, CopiesTakeTheSmallerTable)
{
    std::vector<BYTE> block = BlockOf(8, 3, 2, 16, 16);
    CRasterImage small;
    ASSERT_EQ(small.AttachBitmap(HeaderOf(block), 3, 0, FALSE), gfx::kOk);
    // The cast selects the constructor that takes any CImageBase, not one for another
    // CRasterImage.
    CRasterImage copy(static_cast<CImageBase&>(small));
    INT entries = 0;
    const RGBQUAD* table = copy.GetColorTable(&entries);
    ASSERT_EQ(entries, 256);
    // The copy has a full table of 256. Entries 0 to 15 come from the source, so entry 15 begins
    // with 15 * 4 = 60, and entry 16 keeps the white of a fresh image.
    EXPECT_EQ(table[15].rgbBlue, 60);
    EXPECT_EQ(table[16].rgbBlue, 0xFF);
    EXPECT_EQ(std::memcmp(copy.GetBits(), small.GetBits(), 8), 0);
}

TEST(RasterImage, ExtractAndCopiesOfPlanarImagesKeepThePixels)
{
    auto image = RasterOf(7, 6, 4);
    std::vector<BYTE> row(18);
    for (LONG y = 0; y < 4; ++y) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<BYTE>(10 * y + i);
        LONG done = 0;
        ASSERT_EQ(image->WriteRun(row.data(), 0, y, 6, &done, 3, FALSE), gfx::kOk);
    }
    // Takes columns 1 to 3 and rows 1 to 2, edges included, so the part is 3 by 2.
    std::unique_ptr<CImageBase> part(image->Extract(CGfxRect(1, 1, 3, 2)));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetTypeCode(), 2);
    BYTE out[9] = {};
    LONG done = 0;
    ASSERT_EQ(part->ReadRun(out, 0, 1, 3, &done, 3, FALSE), gfx::kOk);
    // Row 1 of the part is row 2 of the image, starting at its second pixel: 10 * 2 + 3 = 23. The
    // ninth byte is 20 + 11 = 31.
    EXPECT_EQ(out[0], 23);
    EXPECT_EQ(out[8], 31);

    CPropertyImage planar;
    ASSERT_EQ(planar.Assign(*image), gfx::kOk);
    const CRasterImage back(static_cast<CImageBase&>(planar));
    // Compares whole rows of 20 bytes, so the two padding bytes behind the 18 pixel bytes must
    // match as well.
    EXPECT_EQ(std::memcmp(back.GetBits(), image->GetBits(), static_cast<size_t>(RowBytesOf(*image)) * 4), 0);
}

// Fills one image along its rows, then carries it over to a second one column by column. If
// reading and writing agree in both directions, the two bitmaps end up identical byte for byte.
TEST(RasterImage, ColumnsAndRowsAgreeInEveryFormat)
{
    const INT types[] = {1, 2, 3, 6, 7};
    for (INT type : types) {
        auto rows = RasterOf(type, 13, 9);
        auto columns = RasterOf(type, 13, 9);
        const LONG rowBytes = RowBytesOf(*rows);
        // Caller-side bytes from one pixel to the next: packed 24-bit
        // pixels, single bytes for 8-bit ones (not used by the others).
        const INT step = type == 7 ? 3 : 1;
        // The spare bytes leave room beyond the padded row. The pattern changes with both i and y,
        // so shifted or swapped rows do not match.
        std::vector<BYTE> line(static_cast<size_t>(rowBytes) + 8);
        for (LONG y = 0; y < 9; ++y) {
            for (size_t i = 0; i < line.size(); ++i)
                line[i] = static_cast<BYTE>(i * 29 + y * 7 + 1);
            LONG done = 0;
            ASSERT_EQ(rows->WriteRun(line.data(), 0, y, 13, &done, step, FALSE), gfx::kOk);
        }
        const size_t pixelBytes = type == 7 ? 3 : type == 6 ? 2 : 1;
        for (LONG x = 0; x < 13; ++x) {
            std::vector<BYTE> column(9 * 3 + 4);
            LONG done = 0;
            ASSERT_EQ(rows->ReadRun(column.data(), x, 0, 9, &done, step, TRUE), gfx::kOk);
            EXPECT_EQ(done, 9);
            ASSERT_EQ(columns->WriteRun(column.data(), x, 0, 9, &done, step, TRUE), gfx::kOk);
            // Types 1 and 2 do not give a pixel whole bytes of its own, so they are checked by the
            // final comparison alone.
            if (type < 3)
                continue;
            // Whole-byte pixels: pixel i of the column is pixel x of row i.
            for (LONG i = 0; i < 9; ++i) {
                std::vector<BYTE> row(static_cast<size_t>(rowBytes));
                rows->ReadRun(row.data(), 0, i, 13, &done, step, FALSE);
                EXPECT_EQ(0, std::memcmp(column.data() + i * pixelBytes, row.data() + x * pixelBytes, pixelBytes))
                    << type << " " << x << " " << i;
            }
        }
        EXPECT_EQ(0, std::memcmp(rows->GetBits(), columns->GetBits(), static_cast<size_t>(rowBytes) * 9)) << type;
    }
}
