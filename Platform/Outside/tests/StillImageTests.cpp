/*
 * Checks the still image calls by writing small pictures to a temporary folder and reading them
 * back. In most tests a fixture writer makes the file, the info or load call reads it, and a
 * LoadedBitmap owns the pixels until its scope ends. Pixels are then sampled and compared with the
 * colours the fixture is known to have. Later tests turn to null arguments, cut, damaged and
 * oversized files, where a failure code is expected and a failed load must leave no pixels behind.
 */
#include "Platform/Outside/StillImage/StillImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Kernel/Memory.h"
#include "tests/support/TempDir.h"

namespace {

using media_fixtures::Rgb;
using media_fixtures::StillKind;
using media_fixtures::StillKindInfo;
using testing_support::TempDir;

// The sides differ, so a mix-up of width and height shows. A row of 64 pixels takes 64 or 192
// bytes, both multiples of four, so rows need no padding.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The name depends on the kind alone, so writing the same kind twice into one folder replaces the
// first file. A failed write is only recorded, because a gtest ASSERT can't be used in a function
// that returns a value; the path comes back either way.
std::string WriteFixture(const TempDir& folder, const StillKindInfo& info, int width = kWidth, int height = kHeight)
{
    const std::string path = folder.File(std::string("picture-") + info.name + "." + info.extension);
    EXPECT_TRUE(media_fixtures::WriteStill(path, info.kind, width, height)) << info.name;
    return path;
}

// A bitmap that frees itself.
struct LoadedBitmap {
    // The bitmap is initialised before any load, so the destructor has a defined state to free
    // even if the load fails or never happens.
    LoadedBitmap() { StillImageInitBitmap(&bitmap); }
    ~LoadedBitmap() { StillImageFreeBitmap(&bitmap); }
    // A copy would share the same pixel block, and both destructors would free it.
    LoadedBitmap(const LoadedBitmap&) = delete;
    LoadedBitmap& operator=(const LoadedBitmap&) = delete;
    STILLBITMAP bitmap;
};

// Reads one pixel with row 0 at the top. An 8-bit pixel is an index into the palette; anything
// else is taken as three bytes in the order blue, green, red, so x = 2 reads bytes 8, 7 and 6.
// Nothing checks x and y, so callers must first know the size of the bitmap.
Rgb PixelOf(const STILLBITMAP& bitmap, int x, int y)
{
    const BYTE* row = bitmap.Bits + static_cast<size_t>(y) * bitmap.BytesPerLine;
    if (bitmap.BitsPerPixel == 8) {
        const RGBQUAD& entry = bitmap.Palette[row[x]];
        return Rgb{entry.rgbRed, entry.rgbGreen, entry.rgbBlue};
    }
    return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
}

// The tolerance holds for each channel on its own, and all three are reported even when the first
// one is off.
void ExpectNear(const Rgb& actual, const Rgb& expected, int tolerance, const std::string& where)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
}

// The centre of each quadrant of the test picture.
void ExpectTestPicture(const STILLBITMAP& bitmap, int tolerance, const std::string& name)
{
    // For 64 x 48 the points are x = 16 and 48, y = 12 and 36. They lie well away from the borders
    // between colours, where lossy compression would mix neighbours.
    const int xs[] = {kWidth / 4, 3 * kWidth / 4};
    const int ys[] = {kHeight / 4, 3 * kHeight / 4};
    for (int y : ys) {
        for (int x : xs)
            ExpectNear(PixelOf(bitmap, x, y), media_fixtures::PictureColorAt(x, y, kWidth, kHeight), tolerance,
                       name + " at " + std::to_string(x) + "," + std::to_string(y));
    }
}

// Expected texts for one kind. The bit depth is left out because StillKindInfo already carries it.
struct InfoCase {
    StillKind kind;
    const char* format;
    const char* compression;
};

constexpr InfoCase kInfoCases[] = {
    {StillKind::Bmp24, "BMP", "UNCOMPRESSED"},
    {StillKind::Bmp8, "BMP", "UNCOMPRESSED"},
    {StillKind::Jpeg, "JPEG", "JPEG"},
    {StillKind::Png24, "PNG", "DEFLATE"},
    {StillKind::Png8, "PNG", "DEFLATE"},
    {StillKind::TiffPackBits, "TIFF", "PACKBITS"},
    {StillKind::TiffLzw, "TIFF", "LZW"},
    {StillKind::TiffRaw, "TIFF", "UNCOMPRESSED"},
    {StillKind::Gif, "GIF", "LZW"},
    {StillKind::Tga24, "TGA", "RLE"},
    {StillKind::Tga8, "TGA", "RLE"},
    {StillKind::Pcx24, "PCX", "RLE"},
    {StillKind::Pcx8, "PCX", "RLE"},
};

TEST(StillImage, FileInfoGivesSizeBitsFormatAndCompression)
{
    TempDir folder;
    for (const InfoCase& c : kInfoCases) {
        const StillKindInfo& info = media_fixtures::InfoOf(c.kind);
        const std::string path = WriteFixture(folder, info);
        STILLFILEINFO fileInfo{};
        // An ASSERT inside the loop ends the whole test, so kinds after the first unreadable one
        // are not tried.
        ASSERT_EQ(StillImageGetFileInfo(path.c_str(), &fileInfo), STILLIMAGE_OK) << info.name;
        EXPECT_EQ(fileInfo.Width, kWidth) << info.name;
        EXPECT_EQ(fileInfo.Height, kHeight) << info.name;
        EXPECT_EQ(fileInfo.BitsPerPixel, info.bits) << info.name;
        EXPECT_STREQ(fileInfo.Format, c.format) << info.name;
        EXPECT_STREQ(fileInfo.Compression, c.compression) << info.name;
        // The size is that of the file as stored, compared with a byte count taken by reading it
        // back, not the size of the unpacked pixels.
        EXPECT_EQ(fileInfo.SizeDisk, static_cast<LONGLONG>(media_fixtures::ReadBytes(path).size())) << info.name;
    }
}

TEST(StillImage, LoadsEveryFormatWithItsPicture)
{
    TempDir folder;
    for (const StillKindInfo& info : media_fixtures::StillKinds()) {
        // Declared inside the loop so that every kind starts from an empty bitmap and its pixels
        // are freed before the next load.
        LoadedBitmap loaded;
        ASSERT_EQ(StillImageLoadFile(WriteFixture(folder, info).c_str(), &loaded.bitmap), STILLIMAGE_OK) << info.name;
        EXPECT_EQ(loaded.bitmap.Width, kWidth) << info.name;
        EXPECT_EQ(loaded.bitmap.Height, kHeight) << info.name;
        // FFmpeg's GIF decoder composes its frames in 32-bit colour.
        const bool keepsPalette = info.paletted && info.kind != StillKind::Gif;
        // A picture either keeps its palette, with 8 bits and a full table of 256 entries, or
        // arrives as 24 bits with no table. No other depth is accepted.
        EXPECT_EQ(loaded.bitmap.BitsPerPixel, keepsPalette ? 8 : 24) << info.name;
        EXPECT_EQ(loaded.bitmap.ColorCount, keepsPalette ? 256 : 0) << info.name;
        // Lossless kinds must match exactly. Lossy ones may be off by 24 per channel.
        ExpectTestPicture(loaded.bitmap, info.lossy ? 24 : 0, info.name);
    }
}

TEST(StillImage, HandWritten565BitfieldsBmpLoads)
{
    TempDir folder;
    const std::string path = folder.File("bitfields.bmp");
    ASSERT_TRUE(media_fixtures::WriteBitfields565Bmp(path, kWidth, kHeight));
    STILLFILEINFO info{};
    ASSERT_EQ(StillImageGetFileInfo(path.c_str(), &info), STILLIMAGE_OK);
    // The info call tells the depth stored in the file, 16, while the loaded bitmap below is
    // already widened to 24.
    EXPECT_EQ(info.BitsPerPixel, 16);
    EXPECT_STREQ(info.Compression, "BITFIELDS");
    LoadedBitmap loaded;
    ASSERT_EQ(StillImageLoadFile(path.c_str(), &loaded.bitmap), STILLIMAGE_OK);
    EXPECT_EQ(loaded.bitmap.BitsPerPixel, 24);
    // Five bits widened by a plain shift turn 31 into 248, 7 short of 255, and six bits turn 63
    // into 252. A tolerance of 8 admits that as well as exact scaling.
    ExpectTestPicture(loaded.bitmap, 8, "5-6-5");
}

// The upright picture's quadrants for each EXIF orientation of the stored
// test picture (red, green over blue, white): top left, top right, bottom
// left, bottom right.
struct OrientationCase {
    int orientation;
    Rgb quadrants[4];
};

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
// Orientation 6, for example, needs a quarter turn clockwise. The stored bottom left, blue, moves
// to the top left, red to the top right, white to the bottom left and green to the bottom right.
constexpr OrientationCase kOrientationCases[] = {
    {1, {kRed, kGreen, kBlue, kWhite}}, {2, {kGreen, kRed, kWhite, kBlue}}, {3, {kWhite, kBlue, kGreen, kRed}},
    {4, {kBlue, kWhite, kRed, kGreen}}, {5, {kRed, kBlue, kGreen, kWhite}}, {6, {kBlue, kRed, kWhite, kGreen}},
    {7, {kWhite, kGreen, kBlue, kRed}}, {8, {kGreen, kWhite, kRed, kBlue}},
};

// A phone's JPEG (its EXIF block) and a scanner's or editor's TIFF (its
// first directory) each say how the picture stands.
struct TurnedKind {
    const char* file;
    // Takes path, width, height, orientation and whether the byte order is big-endian. Both
    // writers share this signature, so one loop can drive them.
    bool (*write)(const std::string&, int, int, int, bool);
};

constexpr TurnedKind kTurnedKinds[] = {{"turned.jpg", media_fixtures::WriteJpegWithOrientation},
                                       {"turned.tif", media_fixtures::WriteTiffWithOrientation}};

TEST(StillImage, PhotosStandAsTheirOrientationSays)
{
    TempDir folder;
    for (const TurnedKind& kind : kTurnedKinds) {
        // The orientation is stored in a number wider than a byte, so each byte order has to be
        // read correctly. MM and II in the messages are the TIFF marks for big-endian and
        // little-endian.
        for (const bool bigEndian : {true, false}) {
            for (const OrientationCase& c : kOrientationCases) {
                const std::string name = std::string(kind.file) + " orientation " + std::to_string(c.orientation) +
                                         (bigEndian ? " MM" : " II");
                const std::string path = folder.File(kind.file);
                ASSERT_TRUE(kind.write(path, kWidth, kHeight, c.orientation, bigEndian));
                // Orientations 5 to 8 swap the axes, so the stored 64 x 48 must be reported and
                // loaded as 48 x 64.
                const bool sideways = c.orientation >= 5;
                const int width = sideways ? kHeight : kWidth;
                const int height = sideways ? kWidth : kHeight;
                STILLFILEINFO info{};
                ASSERT_EQ(StillImageGetFileInfo(path.c_str(), &info), STILLIMAGE_OK) << name;
                EXPECT_EQ(info.Width, width) << name;
                EXPECT_EQ(info.Height, height) << name;
                LoadedBitmap loaded;
                ASSERT_EQ(StillImageLoadFile(path.c_str(), &loaded.bitmap), STILLIMAGE_OK) << name;
                // These stop the test on a wrong size, because the sampling below would otherwise
                // read outside the bitmap.
                ASSERT_EQ(loaded.bitmap.Width, width) << name;
                ASSERT_EQ(loaded.bitmap.Height, height) << name;
                // i % 2 picks the column and i / 2 the row, in the order of the quadrants array.
                // The factor is 1 or 3 quarters: i = 3 in a 48 x 64 picture samples x = 36, y =
                // 48.
                for (int i = 0; i < 4; ++i)
                    ExpectNear(PixelOf(loaded.bitmap, (i % 2 * 2 + 1) * width / 4, (i / 2 * 2 + 1) * height / 4),
                               c.quadrants[i], 24, name + " quadrant " + std::to_string(i));
            }
        }
    }
}

TEST(StillImage, PaletteImagesKeepTheirColourTable)
{
    TempDir folder;
    for (StillKind kind : {StillKind::Pcx8, StillKind::Bmp8, StillKind::Tga8}) {
        const StillKindInfo& info = media_fixtures::InfoOf(kind);
        LoadedBitmap loaded;
        ASSERT_EQ(StillImageLoadFile(WriteFixture(folder, info).c_str(), &loaded.bitmap), STILLIMAGE_OK) << info.name;
        // Every entry is compared, not just those the picture uses, so a loader that rebuilt or
        // reordered the table would fail even if the pixels looked right.
        for (int i = 0; i < 256; ++i) {
            const Rgb expected = media_fixtures::FixturePaletteEntry(i);
            const RGBQUAD& entry = loaded.bitmap.Palette[i];
            // ASSERT stops at the first wrong entry; a shifted table would otherwise report
            // hundreds of failures.
            ASSERT_EQ(entry.rgbRed, expected.r) << info.name << " entry " << i;
            ASSERT_EQ(entry.rgbGreen, expected.g) << info.name << " entry " << i;
            ASSERT_EQ(entry.rgbBlue, expected.b) << info.name << " entry " << i;
        }
        EXPECT_EQ(loaded.bitmap.Bits[0], 0) << info.name << ": the top-left pixel is index 0 (red)";
    }
}

TEST(StillImage, ColorResExpandsPaletteImagesTo24Bits)
{
    TempDir folder;
    LoadedBitmap loaded;
    ASSERT_EQ(StillImageLoadFile(WriteFixture(folder, media_fixtures::InfoOf(StillKind::Pcx8)).c_str(), &loaded.bitmap),
              STILLIMAGE_OK);
    // The conversion works in place: the same bitmap changes its depth, row length and colour
    // count, and its old pixels are replaced.
    ASSERT_EQ(StillImageColorRes(&loaded.bitmap, 24), STILLIMAGE_OK);
    EXPECT_EQ(loaded.bitmap.BitsPerPixel, 24);
    EXPECT_EQ(loaded.bitmap.ColorCount, 0);
    EXPECT_EQ(loaded.bitmap.BytesPerLine, kWidth * 3);
    // Tolerance 0, since looking up a palette entry loses nothing.
    ExpectTestPicture(loaded.bitmap, 0, "expanded");
    EXPECT_EQ(StillImageColorRes(&loaded.bitmap, 16), STILLIMAGE_ERR_BAD_ARG) << "only 24 bits are offered";
}

TEST(StillImage, PackedDibIsBottomUpWithItsColourTable)
{
    TempDir folder;
    struct Case {
        StillKind kind;
        WORD bits;
        DWORD colours;
    } const cases[] = {{StillKind::Png24, 24, 0}, {StillKind::Pcx8, 8, 256}};
    // One case without a colour table and one with a full one, because the table moves the start
    // of the pixels.
    for (const Case& c : cases) {
        LoadedBitmap loaded;
        ASSERT_EQ(StillImageLoadFile(WriteFixture(folder, media_fixtures::InfoOf(c.kind)).c_str(), &loaded.bitmap),
                  STILLIMAGE_OK);
        // The caller owns the returned global block and must free it; the bitmap keeps its own
        // pixels, which are compared further down.
        HGLOBAL dib = StillImageToPackedDib(&loaded.bitmap);
        ASSERT_NE(dib, nullptr);
        // The address is good only until GlobalUnlock, so all reads from the block come before
        // that.
        const auto* base = static_cast<const BYTE*>(GlobalLock(dib));
        BITMAPINFOHEADER header;
        // Copied out, so the header fields are read without assuming anything about the alignment
        // of the block.
        std::memcpy(&header, base, sizeof header);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, kWidth);
        EXPECT_EQ(header.biHeight, kHeight) << "positive: bottom-up";
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, c.bits);
        EXPECT_EQ(header.biCompression, BI_RGB);
        EXPECT_EQ(header.biClrUsed, c.colours);
        // DIB rows are rounded up to four bytes. Here 64 * 24 / 8 = 192 and 64 * 8 / 8 = 64 are
        // already multiples, so the rounding changes neither.
        const DWORD stride = (kWidth * c.bits / 8 + 3) / 4 * 4;
        EXPECT_EQ(header.biSizeImage, stride * kHeight);
        // Header, colour table at four bytes an entry, then the rows: 40 + 0 + 192 * 48 = 9256
        // bytes for 24 bits, and 40 + 1024 + 64 * 48 = 4136 for 8 bits.
        EXPECT_EQ(GlobalSize(dib), 40 + 4 * c.colours + stride * kHeight);
        const BYTE* firstStoredRow = base + 40 + 4 * c.colours;
        // The bitmap runs top-down, so its last row, 47, has to equal the first row stored in the
        // DIB.
        const BYTE* lastPictureRow = loaded.bitmap.Bits + static_cast<size_t>(kHeight - 1) * loaded.bitmap.BytesPerLine;
        EXPECT_EQ(std::memcmp(firstStoredRow, lastPictureRow, stride), 0) << "the bottom row comes first";
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
}

// Turns each pair of hex digits into a byte, so "89" becomes 0x89. Testing i + 1 against the size
// drops an odd last digit and copes with empty text, where subtracting from the size would wrap
// around. A pair that doesn't start with a hex digit makes stoi throw.
std::string FromHex(std::string_view hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// An XBM picture whose row y has the bits `rows[y]` (lowest bit leftmost).
std::string Xbm(int width, const std::vector<int>& rows)
{
    std::string text = "#define p_width " + std::to_string(width) + "\n#define p_height " +
                       std::to_string(rows.size()) + "\nstatic unsigned char p_bits[] = {";
    // Each row is written as a single byte, which limits the width to 8. The value 8 becomes 0x08,
    // and commas go before every row but the first.
    for (size_t y = 0; y < rows.size(); ++y) {
        // Room for "0x", two digits and the terminator; row values must stay within a byte to keep
        // that form.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", rows[y]);
        text += (y ? ", " : "") + std::string(hex);
    }
    return text + "};\n";
}

// A 1-bit picture a few pixels wide made the scaler write past the end of
// the bitmap's block.
TEST(StillImage, OneBitPicturesAFewPixelsWideLoadWhole)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    // 4 x 6, 1-bit grey.
    const std::string png = FromHex("89504e470d0a1a0a0000000d4948445200000004000000060100000000cc4202d80000000c4944"
                                    "4154789c6358c0008700168c03c16bad069e0000000049454e44ae426082");
    LoadedBitmap fromPng;
    ASSERT_EQ(StillImageLoadFile(folder.Write("narrow.png", png).c_str(), &fromPng.bitmap), STILLIMAGE_OK);
    EXPECT_EQ(fromPng.bitmap.Width, 4);
    EXPECT_EQ(fromPng.bitmap.Height, 6);
    // One-bit grey comes back with 8 bits a pixel, not 24 and not the stored 1.
    EXPECT_EQ(fromPng.bitmap.BitsPerPixel, 8);

    // The first four rows each set one column, 15 sets all four and 0 none, so a pixel that lands
    // in the wrong column or row shows up.
    const std::vector<int> rows = {1, 2, 4, 8, 15, 0};
    for (int width = 1; width <= 4; ++width) {
        for (size_t height : {size_t{3}, size_t{6}}) {
            // Keeps the first rows only; for height 3 that is 1, 2 and 4.
            const std::vector<int> picture(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(height));
            const std::string name = "xbm " + std::to_string(width) + "x" + std::to_string(height);
            LoadedBitmap loaded;
            const std::string path = folder.Write("narrow.xbm", Xbm(width, picture));
            ASSERT_EQ(StillImageLoadFile(path.c_str(), &loaded.bitmap), STILLIMAGE_OK) << name;
            // Checked with ASSERT because the pixel loop below relies on these sizes.
            ASSERT_EQ(loaded.bitmap.Width, width) << name;
            ASSERT_EQ(loaded.bitmap.Height, static_cast<LONG>(height)) << name;
            for (int y = 0; y < static_cast<int>(height); ++y) {
                for (int x = 0; x < width; ++x) {
                    // A set bit is black in XBM. In the row with value 4, bit 2 is set, so x = 2
                    // is 0 and its neighbours are 255. Bits beyond the width don't appear: at
                    // width 3 the row with value 8 is all white.
                    const BYTE level = (picture[y] >> x) & 1 ? 0 : 255;
                    ExpectNear(PixelOf(loaded.bitmap, x, y), Rgb{level, level, level}, 0,
                               name + " at " + std::to_string(x) + "," + std::to_string(y));
                }
            }
        }
    }
}

TEST(StillImage, EmptyBitmapsAndNullArgumentsAreRefused)
{
    // Initialised but never loaded, so it holds no picture to pack or convert.
    LoadedBitmap empty;
    EXPECT_EQ(StillImageToPackedDib(&empty.bitmap), nullptr);
    EXPECT_EQ(StillImageToPackedDib(nullptr), nullptr);
    EXPECT_EQ(StillImageColorRes(&empty.bitmap, 24), STILLIMAGE_ERR_BAD_ARG);
    // The calls below name a file this test never writes and still expect the bad-argument code,
    // not the open error: arguments are judged before the file is touched.
    EXPECT_EQ(StillImageLoadFile(nullptr, &empty.bitmap), STILLIMAGE_ERR_BAD_ARG);
    EXPECT_EQ(StillImageLoadFile("/x.bmp", nullptr), STILLIMAGE_ERR_BAD_ARG);
    EXPECT_EQ(StillImageGetFileInfo("/x.bmp", nullptr), STILLIMAGE_ERR_BAD_ARG);
}

TEST(StillImage, BadFilesGiveAFailureCode)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    // Content decides, not the name. Data with no known picture signature gives the format code,
    // even when called .bmp or .jpg. A known signature with nothing usable behind it gives the
    // corrupt code, and "BM" is recognised without any extension.
    struct Case {
        const char* name;
        // A std::string rather than a C string, because the RIFF case contains zero bytes; its
        // explicit length of 16 keeps the text after them.
        std::string contents;
        INT expected;
    } const cases[] = {
        {"empty.bmp", "", STILLIMAGE_ERR_FORMAT},
        {"words.jpg", "this is not a picture at all, only some words", STILLIMAGE_ERR_FORMAT},
        {"riff.bmp", std::string("RIFF\x24\0\0\0AVI LIST", 16), STILLIMAGE_ERR_FORMAT},
        {"noextension", "BM", STILLIMAGE_ERR_CORRUPT},
        {"header-only.png", "\x89PNG\r\n\x1A\n", STILLIMAGE_ERR_CORRUPT},
    };
    for (const Case& c : cases) {
        const std::string path = folder.Write(c.name, c.contents);
        STILLFILEINFO info{};
        // The info call and the loader must agree on the code, so a caller may ask either one
        // first.
        EXPECT_EQ(StillImageGetFileInfo(path.c_str(), &info), c.expected) << c.name;
        LoadedBitmap loaded;
        EXPECT_EQ(StillImageLoadFile(path.c_str(), &loaded.bitmap), c.expected) << c.name;
        EXPECT_EQ(loaded.bitmap.Bits, nullptr) << c.name;
    }
    LoadedBitmap loaded;
    // A file that can't be opened has a code of its own, apart from the ones for bad contents.
    EXPECT_EQ(StillImageLoadFile(folder.File("missing.png").c_str(), &loaded.bitmap), STILLIMAGE_ERR_OPEN);
}

TEST(StillImage, TruncatedFilesOfEveryFormatFail)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    for (const StillKindInfo& info : media_fixtures::StillKinds()) {
        std::vector<unsigned char> bytes = media_fixtures::ReadBytes(WriteFixture(folder, info));
        // Guards the cut below: half of the file is then at least 32 bytes, enough to keep its
        // signature, so the loader has to notice the missing data.
        ASSERT_GT(bytes.size(), 64u);
        bytes.resize(bytes.size() / 2);
        const std::string path = folder.File(std::string("half-") + info.name + "." + info.extension);
        ASSERT_TRUE(media_fixtures::WriteBytes(path, bytes));
        LoadedBitmap loaded;
        // Any negative code will do, since the formats miss their data at different points. A
        // partly decoded picture must not be passed off as a success.
        EXPECT_LT(StillImageLoadFile(path.c_str(), &loaded.bitmap), 0) << info.name;
        EXPECT_EQ(loaded.bitmap.Bits, nullptr) << info.name;
    }
}

TEST(StillImage, HugeDeclaredSizeIsRefusedWithoutAllocatingIt)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(WriteFixture(folder, media_fixtures::InfoOf(StillKind::Bmp24)));
    // 60000 x 60000 at three bytes a pixel is 10.8 billion bytes, which also overflows a 32-bit
    // size.
    const LONG side = 60000;
    // In a BMP the width stands at byte 18 and the height at 22: 14 bytes of file header plus the
    // 4-byte size field of the info header. The pixel data stays that of the small fixture.
    std::memcpy(&bytes[18], &side, sizeof side);
    std::memcpy(&bytes[22], &side, sizeof side);
    const std::string path = folder.File("huge.bmp");
    ASSERT_TRUE(media_fixtures::WriteBytes(path, bytes));
    LoadedBitmap loaded;
    EXPECT_LT(StillImageLoadFile(path.c_str(), &loaded.bitmap), 0);
}

// A GIF of a single pixel, coded at the top left of a canvas of the given
// size; the decoder paints the rest of the canvas in the background colour.
std::vector<unsigned char> OnePixelGif(int width, int height)
{
    // The result is 35 bytes long whatever canvas is declared, which is what makes the mismatch
    // between file and canvas so large.
    std::vector<unsigned char> gif = {'G', 'I', 'F', '8', '9', 'a'};
    // GIF stores 16-bit numbers low byte first: 61696 is 0xF100 and becomes 00 F1. Values must lie
    // between 0 and 65535.
    const auto put16 = [&gif](int value) {
        gif.push_back(static_cast<unsigned char>(value & 0xFF));
        gif.push_back(static_cast<unsigned char>(value >> 8));
    };
    put16(width);
    put16(height);
    // A global table of two colours, black and white; background 0.
    gif.insert(gif.end(), {0x80, 0x00, 0x00, 0, 0, 0, 255, 255, 255});
    gif.push_back(0x2C); // the image: 1 x 1 at (0, 0)
    put16(0);
    put16(0);
    put16(1);
    put16(1);
    gif.push_back(0x00);
    // LZW with 2-bit codes: clear, colour 0, end.
    gif.insert(gif.end(), {0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
    return gif;
}

// A few bytes may declare a canvas of many megapixels, which the decoder
// would clear before anything else: the loader refuses one its file cannot
// fill before that, and one with a side the readers cannot hold, while a
// real picture of as many pixels still loads.
TEST(StillImage, ACanvasFarLargerThanItsFileIsRefusedBeforeItIsCleared)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    // 8192 x 8000 is 65,536,000 pixels and 1024 x 61696 is 63,176,704. The second is the smaller
    // canvas, so its long side is what sets it apart. The 16 x 16 case shows that a tiny file
    // alone is no reason to refuse.
    struct Case {
        const char* name;
        int width;
        int height;
        INT result;
    } const cases[] = {
        {"a small canvas", 16, 16, STILLIMAGE_OK},
        {"64 megapixels within the sides", 8192, 8000, STILLIMAGE_ERR_TOO_LARGE},
        {"a side past the readers' sizes", 1024, 61696, STILLIMAGE_ERR_TOO_LARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(std::string(c.name) + ".gif");
        ASSERT_TRUE(media_fixtures::WriteBytes(path, OnePixelGif(c.width, c.height)));
        STILLFILEINFO info{};
        // The info call must refuse as well, not just the loader, so the check can't sit in the
        // pixel decoding alone.
        EXPECT_EQ(StillImageGetFileInfo(path.c_str(), &info), c.result);
        LoadedBitmap loaded;
        EXPECT_EQ(StillImageLoadFile(path.c_str(), &loaded.bitmap), c.result);
        if (c.result == STILLIMAGE_OK) {
            // The loaded size is that of the canvas, not of the one-pixel image placed on it.
            EXPECT_EQ(loaded.bitmap.Width, c.width);
            EXPECT_EQ(loaded.bitmap.Height, c.height);
        } else {
            EXPECT_EQ(loaded.bitmap.Bits, nullptr);
        }
    }
    // A picture of 18 megapixels whose file holds them loads.
    const std::string real = WriteFixture(folder, media_fixtures::InfoOf(StillKind::Png24), 4800, 3800);
    LoadedBitmap loaded;
    ASSERT_EQ(StillImageLoadFile(real.c_str(), &loaded.bitmap), STILLIMAGE_OK);
    EXPECT_EQ(loaded.bitmap.Width, 4800);
    EXPECT_EQ(loaded.bitmap.Height, 3800);
}

// Random damage to every fixture: flipped bits, overwritten runs, cuts and
// repeated runs. The calls must answer a code, and a picture they accept
// must be whole.
TEST(StillImage, MutatedFilesNeverCrashTheLoader)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    // A fixed seed makes the generator give the same sequence on each run, so a mutant number from
    // a failure message can be found again. Adding or removing a draw changes all the mutants
    // after it.
    std::mt19937 random(20240611);
    constexpr int kMutantsPerFormat = 60;
    for (const StillKindInfo& info : media_fixtures::StillKinds()) {
        // A 24 x 16 picture keeps the file short, so headers and tables make up more of it and
        // random damage hits them more often.
        const std::vector<unsigned char> original = media_fixtures::ReadBytes(WriteFixture(folder, info, 24, 16));
        ASSERT_FALSE(original.empty());
        const std::string path = folder.File(std::string("mutant.") + info.extension);
        for (int n = 0; n < kMutantsPerFormat; ++n) {
            // Each mutant starts from the undamaged file, so damage doesn't pile up from one to
            // the next.
            std::vector<unsigned char> bytes = original;
            // Gives an index from 0 to size - 1. The size must not be zero, which holds here
            // because the original was checked not to be empty.
            auto at = [&](size_t size) { return static_cast<size_t>(random() % size); };
            switch (random() % 4) {
            case 0:
                // Flips between one and eight bits. Shifting 1 by 0 to 7 touches a single bit, and
                // hitting the same bit twice restores it.
                for (int i = 0; i < 1 + static_cast<int>(random() % 8); ++i)
                    bytes[at(bytes.size())] ^= static_cast<unsigned char>(1u << (random() % 8));
                break;
            case 1: {
                // Overwrites up to 16 bytes, fewer when the run reaches the end of the file, so
                // the length stays the same.
                const size_t start = at(bytes.size());
                for (size_t i = start; i < bytes.size() && i < start + 16; ++i)
                    bytes[i] = static_cast<unsigned char>(random());
                break;
            }
            case 2:
                // The new length runs from 0 to one less than the old one, so an empty file is
                // among the possible results.
                bytes.resize(at(bytes.size()));
                break;
            default: {
                const size_t start = at(bytes.size());
                const size_t length = std::min<size_t>(bytes.size() - start, 1 + at(64));
                bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(start), bytes.begin() + static_cast<ptrdiff_t>(start),
                             bytes.begin() + static_cast<ptrdiff_t>(start + length));
                break;
            }
            }
            ASSERT_TRUE(media_fixtures::WriteBytes(path, bytes));
            STILLFILEINFO fileInfo{};
            const INT infoResult = StillImageGetFileInfo(path.c_str(), &fileInfo);
            // Codes are zero for success and negative for failure; a positive value would be
            // neither. Damage may leave a file readable, so success is allowed.
            EXPECT_LE(infoResult, STILLIMAGE_OK);
            LoadedBitmap loaded;
            const INT result = StillImageLoadFile(path.c_str(), &loaded.bitmap);
            ASSERT_LE(result, STILLIMAGE_OK);
            // A refused mutant must leave no pixels, and there is nothing more to check in it. The
            // loader may refuse a file whose info call succeeded, so the two results are not
            // compared.
            if (result != STILLIMAGE_OK) {
                EXPECT_EQ(loaded.bitmap.Bits, nullptr);
                continue;
            }
            ASSERT_NE(loaded.bitmap.Bits, nullptr) << info.name << " mutant " << n;
            EXPECT_TRUE(loaded.bitmap.BitsPerPixel == 8 || loaded.bitmap.BitsPerPixel == 24);
            EXPECT_GT(loaded.bitmap.Width, 0);
            EXPECT_GT(loaded.bitmap.Height, 0);
            // Packing reads every row of the accepted picture, so a pixel block shorter than its
            // declared size has a chance to show here, above all under a memory checker.
            HGLOBAL dib = StillImageToPackedDib(&loaded.bitmap);
            EXPECT_NE(dib, nullptr);
            GlobalFree(dib);
        }
    }
}

} // namespace
