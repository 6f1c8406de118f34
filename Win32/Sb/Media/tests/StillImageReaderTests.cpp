/*
 * Checks that still pictures open as five-second video sources and come out with the right pixels,
 * palette and shape. The tests write small pictures into a temporary folder, open them directly or
 * through CMediaFile::CreateReader, and compare the frames that NextFrame fetches with the
 * fixture's colours. Two ways of loading are covered: 16-bit 5-6-5 bitmaps, which the reader
 * decodes itself, and the other formats, which go through the imaging library. The last tests feed
 * in cut, foreign and randomly damaged files, where a reader has to refuse the file or give a
 * complete picture.
 */
#include "Win32/Sb/Media/StillImageReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "tests/support/TempDir.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Media/tests/MediaTestSupport.h"

namespace {

using media_fixtures::StillKind;
using media_fixtures::StillKindInfo;
using media_tests::FramePtr;
using media_tests::HeightOf;
using media_tests::PixelAt;
using media_tests::WidthOf;
using testing_support::TempDir;

// The size has a shape of 4:3, and its quarter points are whole numbers: x 16 and 48, y 12 and 36.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// An empty extension means the format's own. Another one changes the file's name but not its
// content, which lets a test put PNG data behind a .bmp name.
std::string WriteFixture(const TempDir& folder, const StillKindInfo& info, const std::string& extension = "")
{
    const std::string path = folder.File(std::string(info.name) + "." + (extension.empty() ? info.extension : extension));
    EXPECT_TRUE(media_fixtures::WriteStill(path, info.kind, kWidth, kHeight)) << info.name;
    return path;
}

std::string Write565(const TempDir& folder, const std::string& name = "bitfields.bmp")
{
    const std::string path = folder.File(name);
    EXPECT_TRUE(media_fixtures::WriteBitfields565Bmp(path, kWidth, kHeight));
    return path;
}

// The flag starts at -1, so a GetFrame that does not set it fails the check too.
FramePtr NextFrame(CMediaSource& source)
{
    INT failed = -1;
    FramePtr frame(source.GetFrame(&failed, 1, 0, nullptr));
    EXPECT_EQ(failed, 0);
    return frame;
}

// Checks the middle of each quadrant, where neighbouring colours do not mix. The sizes are
// asserted first, so that no pixel outside the image is read. The name goes into the messages
// because callers run this in loops over many formats.
void ExpectTestPicture(const CIplImage* image, int tolerance, const std::string& name)
{
    ASSERT_NE(image, nullptr) << name;
    ASSERT_EQ(WidthOf(image), kWidth) << name;
    ASSERT_EQ(HeightOf(image), kHeight) << name;
    for (int y : {kHeight / 4, 3 * kHeight / 4}) {
        for (int x : {kWidth / 4, 3 * kWidth / 4}) {
            const COLORREF actual = PixelAt(image, x, y);
            const media_fixtures::Rgb expected = media_fixtures::PictureColorAt(x, y, kWidth, kHeight);
            EXPECT_NEAR(GetRValue(actual), expected.r, tolerance) << name << " at " << x << "," << y;
            EXPECT_NEAR(GetGValue(actual), expected.g, tolerance) << name << " at " << x << "," << y;
            EXPECT_NEAR(GetBValue(actual), expected.b, tolerance) << name << " at " << x << "," << y;
        }
    }
}

// Copies the entries out, so the result can outlive the palette. The palette is expected to have
// 256 of them.
std::vector<RGBQUAD> EntriesOf(const CSharedPalette* palette)
{
    std::vector<RGBQUAD> entries(256);
    palette->GetEntries(0, 256, entries.data());
    return entries;
}

// Builds the standard palette afresh, so the expected colours do not depend on a reader. The
// entries are copied before Release, and the palette is not read after it.
std::vector<RGBQUAD> StandardEntries()
{
    CSharedPalette standard(new CPaletteData(256));
    standard.BuildStandard();
    std::vector<RGBQUAD> entries = EntriesOf(&standard);
    standard.Release();
    return entries;
}

// The sizes are compared first, which keeps memcmp within both arrays. It compares whole entries,
// the reserved byte included.
bool SameEntries(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0;
}

TEST(StillImageReader, EveryReadableFormatIsAFiveSecondSource)
{
    TempDir folder;
    for (const StillKindInfo& info : media_fixtures::StillKinds()) {
        CStillImageReader reader(WriteFixture(folder, info).c_str(), 1, 0, 0);
        ASSERT_EQ(reader.IsOpen(), 1) << info.name;
        const BITMAPINFOHEADER* header = reader.GetVideoHeader();
        ASSERT_NE(header, nullptr) << info.name;
        EXPECT_EQ(header->biWidth, kWidth) << info.name;
        EXPECT_EQ(header->biHeight, kHeight) << info.name;
        EXPECT_NEAR(reader.m_tLength.GetSeconds(), 5.0, 1e-9) << info.name;
        EXPECT_NEAR(reader.GetFrameTime().GetSeconds(), 1.0, 1e-9) << info.name;
        // Five seconds at one second a frame give the frames 0 to 4.
        EXPECT_EQ(reader.m_nLastFrame, 4) << info.name;
        // Lossy formats may differ by 24 in a channel; the others must match exactly.
        ExpectTestPicture(NextFrame(reader)->m_pImage, info.lossy ? 24 : 0, info.name);
    }
}

TEST(StillImageReader, MediaFileOpensEveryTableExtension)
{
    TempDir folder;
    struct Case {
        StillKind kind;
        const char* extension;
    } const cases[] = {
        {StillKind::Bmp24, "BMP"}, {StillKind::Bmp24, "dib"},        {StillKind::Jpeg, "JPG"}, {StillKind::Png24, "png"},
        {StillKind::TiffLzw, "tif"}, {StillKind::Tga24, "TGA"}, {StillKind::Pcx8, "pcx"},
    };
    // The list mixes upper and lower case, so the lookup by extension has to ignore case.
    for (const Case& c : cases) {
        const StillKindInfo& info = media_fixtures::InfoOf(c.kind);
        CMediaFile file(WriteFixture(folder, info, c.extension).c_str());
        EXPECT_EQ(file.m_nType, CMediaFile::kTypeStill) << c.extension;
        CMediaSource* reader = nullptr;
        ASSERT_EQ(file.CreateReader(&reader), 0) << c.extension;
        // Owns the reader from here on, so it is also deleted when an ASSERT ends the test early.
        std::unique_ptr<CMediaSource> owned(reader);
        ASSERT_NE(dynamic_cast<CStillImageReader*>(reader), nullptr);
        ExpectTestPicture(NextFrame(*reader)->m_pImage, info.lossy ? 24 : 0, c.extension);
    }
}

TEST(StillImageReader, Bitfields565BmpIsReadByTheReaderItself)
{
    TempDir folder;
    CStillImageReader reader(Write565(folder).c_str(), 1, 0, 0);
    ASSERT_EQ(reader.IsOpen(), 1);
    EXPECT_EQ(reader.m_Header.biBitCount, 16) << "the library would have made it 24 bits";
    EXPECT_EQ(reader.m_Header.biCompression, BI_BITFIELDS);
    EXPECT_EQ(reader.m_nBitCount, 16);
    // A 16-bit picture brings no palette of its own, so the reader has to supply the standard one.
    EXPECT_TRUE(SameEntries(EntriesOf(reader.m_pPalette), StandardEntries()));
    // With a tolerance of 0 the short channels must expand to the full range: in the white
    // quadrant a 5-bit 31 has to come back as 255, not 248.
    ExpectTestPicture(NextFrame(reader)->m_pImage, 0, "5-6-5");
}

TEST(StillImageReader, Bitfields565BmpWithAGapBeforeItsPixels)
{
    TempDir folder;
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(Write565(folder));
    const DWORD gap = 10;
    DWORD offset;
    // Byte 10 of a bitmap file holds the distance from the file's start to the pixels. It is
    // copied with memcpy because that position is not aligned for a DWORD.
    std::memcpy(&offset, &bytes[10], 4);
    // Inserts at the old offset, so the offset may be raised only afterwards. If the pixels began
    // at 66, they now begin at 76.
    bytes.insert(bytes.begin() + offset, gap, 0xEE);
    offset += gap;
    std::memcpy(&bytes[10], &offset, 4);
    const std::string path = folder.File("gap.bmp");
    ASSERT_TRUE(media_fixtures::WriteBytes(path, bytes));
    CStillImageReader reader(path.c_str(), 1, 0, 0);
    ASSERT_EQ(reader.IsOpen(), 1);
    EXPECT_EQ(reader.m_Header.biBitCount, 16);
    ExpectTestPicture(NextFrame(reader)->m_pImage, 0, "gap");
}

TEST(StillImageReader, TwentyFourBitBmpGoesThroughTheLibrary)
{
    TempDir folder;
    CStillImageReader reader(WriteFixture(folder, media_fixtures::InfoOf(StillKind::Bmp24)).c_str(), 1, 0, 0);
    ASSERT_EQ(reader.IsOpen(), 1);
    EXPECT_EQ(reader.m_Header.biBitCount, 24);
    EXPECT_EQ(reader.m_Header.biCompression, BI_RGB);
    // Zero is a valid image size for an uncompressed bitmap, so code that uses this header must
    // work the size out from width, height and bit count.
    EXPECT_EQ(reader.m_Header.biSizeImage, 0u);
    EXPECT_EQ(reader.m_Header.biClrUsed, 0u);
}

TEST(StillImageReader, PaletteImagesKeepTheirPaletteOthersGetTheStandardOne)
{
    TempDir folder;
    struct Case {
        StillKind kind;
        WORD bits;
        bool ownPalette;
    } const cases[] = {
        {StillKind::Pcx8, 8, true},
        {StillKind::Bmp8, 8, true},
        {StillKind::Jpeg, 24, false},
        {StillKind::Png24, 24, false},
    };
    for (const Case& c : cases) {
        const StillKindInfo& info = media_fixtures::InfoOf(c.kind);
        CStillImageReader reader(WriteFixture(folder, info).c_str(), 1, 0, 0);
        ASSERT_EQ(reader.IsOpen(), 1) << info.name;
        EXPECT_EQ(reader.m_Header.biBitCount, c.bits) << info.name;
        ASSERT_NE(reader.m_pPalette, nullptr);
        const std::vector<RGBQUAD> entries = EntriesOf(reader.m_pPalette);
        if (c.ownPalette) {
            EXPECT_EQ(reader.m_Header.biClrUsed, 256u) << info.name;
            for (int i = 0; i < 256; ++i) {
                const media_fixtures::Rgb expected = media_fixtures::FixturePaletteEntry(i);
                // ASSERT stops at the first wrong entry, instead of reporting up to 256 of them.
                // The reserved byte is not compared here.
                ASSERT_EQ(entries[i].rgbRed, expected.r) << info.name << " entry " << i;
                ASSERT_EQ(entries[i].rgbGreen, expected.g) << info.name << " entry " << i;
                ASSERT_EQ(entries[i].rgbBlue, expected.b) << info.name << " entry " << i;
            }
        } else {
            EXPECT_TRUE(SameEntries(entries, StandardEntries())) << info.name;
        }
    }
}

TEST(StillImageReader, WithoutTheLoadFlagNoPictureIsKept)
{
    TempDir folder;
    // The 0 after the path is the load flag. The file is still recognised and counts as open, but
    // no pixels are kept.
    CStillImageReader reader(WriteFixture(folder, media_fixtures::InfoOf(StillKind::Png24)).c_str(), 0, 0, 0);
    EXPECT_EQ(reader.IsOpen(), 1);
    EXPECT_EQ(reader.m_hDib, nullptr);
    FramePtr frame = NextFrame(reader);
    ASSERT_NE(frame->m_pImage, nullptr);
    // The upper left quadrant of the test picture is not black, so black here shows that nothing
    // of it was loaded.
    EXPECT_EQ(PixelAt(frame->m_pImage, 5, 5), RGB(0, 0, 0)) << "an empty source picture";
}

TEST(StillImageReader, ScenesScaleTheStillLikeAnyPicture)
{
    TempDir folder;
    CStillImageReader reader(WriteFixture(folder, media_fixtures::InfoOf(StillKind::Png24)).c_str(), 1, 0, 0);
    reader.SetOutputSize(CGfxSize(128, 96));
    reader.SetFrameTime(media_tests::Seconds(0.04));
    // Two seconds at 0.04 seconds a frame are 50 frames, so the 30 read below stay inside the
    // range.
    reader.SetInOut(CMediaTime(), media_tests::Seconds(2.0));
    for (int i = 0; i < 30; ++i) {
        FramePtr frame = NextFrame(reader);
        ASSERT_EQ(WidthOf(frame->m_pImage), 128);
        // At twice the size, pixel (100, 80) comes from (50, 40) of the still, well inside the
        // white lower right quadrant.
        EXPECT_EQ(PixelAt(frame->m_pImage, 100, 80), RGB(255, 255, 255)) << i;
    }
}

// The first column of row `y` that is not black, or -1.
int FirstLitColumn(const CIplImage* image, int y)
{
    // A column counts as lit as soon as one channel is above 0, so a dark, blended edge already
    // ends the search. Callers therefore need a small tolerance.
    for (int x = 0; x < WidthOf(image); ++x) {
        if (PixelAt(image, x, y) != RGB(0, 0, 0))
            return x;
    }
    return -1;
}

TEST(StillImageReader, AStillOfAnotherShapeKeepsItsShapeOnBlack)
{
    TempDir folder;
    struct Case {
        const char* what;
        int width, height; // the still
        int outWidth, outHeight;
        int left, top; // where the picture starts; 0, 0: it fills the frame
    };
    // A television frame (720 x 480, 720 x 576) is shown at 4:3, so its
    // pixels are narrower or wider than square; the preview's are square.
    const Case cases[] = {
        {"a portrait still in an NTSC frame", 48, 64, 720, 480, 157, 0},
        {"a portrait still in a PAL frame", 48, 64, 720, 576, 157, 0},
        {"a portrait still in the preview", 48, 64, 320, 240, 70, 0},
        {"a wide still in an NTSC frame", 96, 48, 720, 480, 0, 80},
        {"a 4:3 still in an NTSC frame", 64, 48, 720, 480, 0, 0},
        {"a 4:3 still in the preview", 64, 48, 320, 240, 0, 0},
    };
    for (const Case& c : cases) {
        // Adds the case to messages that carry no text of their own, including those from
        // NextFrame.
        SCOPED_TRACE(c.what);
        const std::string path = folder.File(std::string("still-") + std::to_string(c.width) + "x" +
                                             std::to_string(c.height) + ".png");
        ASSERT_TRUE(media_fixtures::WriteStill(path, StillKind::Png24, c.width, c.height));
        CStillImageReader reader(path.c_str(), 1, 0, 0);
        reader.SetOutputSize(CGfxSize(c.outWidth, c.outHeight));
        reader.SetFrameTime(media_tests::Seconds(0.04));
        reader.SetInOut(CMediaTime(), media_tests::Seconds(1.0));
        FramePtr frame = NextFrame(reader);
        ASSERT_NE(frame->m_pImage, nullptr);
        ASSERT_EQ(WidthOf(frame->m_pImage), c.outWidth);
        ASSERT_EQ(HeightOf(frame->m_pImage), c.outHeight);
        EXPECT_NEAR(FirstLitColumn(frame->m_pImage, c.outHeight / 2), c.left, 2);
        int top = 0;
        // The bound ends the scan on a column that is black throughout.
        while (top < c.outHeight && PixelAt(frame->m_pImage, c.outWidth / 2, top) == RGB(0, 0, 0))
            ++top;
        EXPECT_NEAR(top, c.top, 2);
        // This point lies inside the picture in each case, for example column 180 against a bar of
        // 157, or row 120 against one of 80. A frame that is black all over fails here.
        EXPECT_NE(PixelAt(frame->m_pImage, c.outWidth / 4, c.outHeight / 4), RGB(0, 0, 0));
    }
}

// Damaged, foreign and empty files: the factory reports 259 and nothing
// crashes.
TEST(StillImageReader, BadFilesDoNotOpen)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    std::vector<unsigned char> png = media_fixtures::ReadBytes(WriteFixture(folder, media_fixtures::InfoOf(StillKind::Png24)));
    std::vector<unsigned char> bmp565 = media_fixtures::ReadBytes(Write565(folder));
    std::vector<unsigned char> cutPng(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2));
    // A row takes 64 x 2 = 128 bytes, so with 100 bytes gone just one row is incomplete, and the
    // file must still be refused.
    std::vector<unsigned char> cut565(bmp565.begin(), bmp565.begin() + static_cast<ptrdiff_t>(bmp565.size() - 100));
    // The colour masks start at byte 54, after headers of 14 and 40 bytes, so 60 bytes end in the
    // middle of the second mask.
    std::vector<unsigned char> headerOnly565(bmp565.begin(), bmp565.begin() + 60);
    std::vector<unsigned char> hugeOffset = bmp565;
    // Points far beyond the end of the file. It is also so close to the largest signed 32-bit
    // number that adding the 6144 bytes of pixels would overflow one.
    const DWORD offset = 0x7FFFFFF0;
    std::memcpy(&hugeOffset[10], &offset, 4);
    std::vector<unsigned char> negativeWidth = bmp565;
    const LONG width = -64;
    // The width sits at byte 18, four bytes into the header that follows the 14-byte file header.
    std::memcpy(&negativeWidth[18], &width, 4);
    // The length of 16 is given because the text contains zero bytes; without it the string would
    // end after five characters.
    const std::string riff = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } const cases[] = {
        {"half.png", cutPng},
        {"cut565.bmp", cut565},
        {"header565.bmp", headerOnly565},
        {"offset565.bmp", hugeOffset},
        {"negative565.bmp", negativeWidth},
        {"sound.tga", std::vector<unsigned char>(riff.begin(), riff.end())},
        {"words.jpg", std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o'}},
        {"empty.png", {}},
    };
    for (const Case& c : cases) {
        const std::string path = folder.File(c.name);
        ASSERT_TRUE(media_fixtures::WriteBytes(path, c.bytes));
        CStillImageReader reader(path.c_str(), 1, 0, 0);
        EXPECT_EQ(reader.IsOpen(), 0) << c.name;
        EXPECT_EQ(reader.GetVideoHeader(), nullptr) << c.name;
        CMediaFile file(path.c_str());
        // A non-null dummy, so the null checked below must come from CreateReader.
        CMediaSource* made = reinterpret_cast<CMediaSource*>(1);
        EXPECT_EQ(file.CreateReader(&made), 259) << c.name;
        EXPECT_EQ(made, nullptr) << c.name;
    }
    CMediaSource* made = reinterpret_cast<CMediaSource*>(1);
    // A file that does not exist gives 262, apart from the 259 for one that exists but cannot be
    // read.
    EXPECT_EQ(CMediaFile(folder.File("gone.png").c_str()).CreateReader(&made), 262);
    CStillImageReader missing(folder.File("gone.png").c_str(), 1, 0, 0);
    EXPECT_EQ(missing.IsOpen(), 0);
}

TEST(StillImageReader, PictureWithAnotherPicturesExtensionStillLoads)
{
    TempDir folder;
    CStillImageReader reader(WriteFixture(folder, media_fixtures::InfoOf(StillKind::Png24), "bmp").c_str(), 1, 0, 0);
    ASSERT_EQ(reader.IsOpen(), 1) << "the content decides, as the imaging library did";
    ExpectTestPicture(NextFrame(reader)->m_pImage, 0, "png named bmp");
}

// Random damage to the reader's own 16-bit path and to the library path:
// every mutant either does not open or gives whole pictures.
TEST(StillImageReader, MutatedStillsNeverCrashTheReader)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    // The fixed seed repeats the same damage on each run, and the draws do not depend on what the
    // reader does, so a failing mutant can be made again from its extension and number.
    std::mt19937 random(7031);
    constexpr int kMutants = 150;
    // The bitmap exercises the reader's own decoding, the other two the library's.
    const std::vector<std::pair<std::string, std::vector<unsigned char>>> originals = {
        {"bmp", media_fixtures::ReadBytes(Write565(folder))},
        {"jpg", media_fixtures::ReadBytes(WriteFixture(folder, media_fixtures::InfoOf(StillKind::Jpeg)))},
        {"pcx", media_fixtures::ReadBytes(WriteFixture(folder, media_fixtures::InfoOf(StillKind::Pcx8)))},
    };
    int opened = 0;
    for (const auto& [extension, original] : originals) {
        const std::string path = folder.File("mutant." + extension);
        for (int n = 0; n < kMutants; ++n) {
            std::vector<unsigned char> bytes = original;
            // The headers are where damage is most telling: half the
            // mutations hit the first 80 bytes.
            const size_t span = n % 2 == 0 ? std::min<size_t>(80, bytes.size()) : bytes.size();
            switch (random() % 3) {
            case 0:
                // The limit is drawn again before each pass, so at least one byte and at most six
                // are overwritten.
                for (int i = 0; i < 1 + static_cast<int>(random() % 6); ++i)
                    bytes[random() % span] = static_cast<unsigned char>(random());
                break;
            case 1:
                // Cuts to a length from 0 to one byte less than the original, ignoring the span,
                // so an empty file can occur.
                bytes.resize(random() % bytes.size());
                break;
            default:
                // Removing one byte moves the rest forward, so the fields after it are read from
                // shifted positions.
                bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(random() % span));
                break;
            }
            ASSERT_TRUE(media_fixtures::WriteBytes(path, bytes));
            CStillImageReader reader(path.c_str(), 1, 0, 0);
            // Refusing a mutant is a valid result; the checks below concern those that open.
            if (!reader.IsOpen())
                continue;
            ++opened;
            const BITMAPINFOHEADER* header = reader.GetVideoHeader();
            ASSERT_NE(header, nullptr);
            FramePtr frame = NextFrame(reader);
            ASSERT_NE(frame->m_pImage, nullptr) << extension << " mutant " << n;
            // Compared with the header instead of kWidth and kHeight, because the damage may have
            // changed the size stored in the file.
            EXPECT_EQ(WidthOf(frame->m_pImage), header->biWidth);
            EXPECT_EQ(HeightOf(frame->m_pImage), header->biHeight);
        }
    }
    // Without this the test would also pass if each mutant were refused and no frame ever checked.
    EXPECT_GT(opened, 0) << "some damage leaves a readable picture";
}

} // namespace
