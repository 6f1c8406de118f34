/*
 * Builds small images in memory, runs CIplImage operations and the free DIB, field and compositing
 * functions on them, and compares the resulting bytes with values worked out by hand. The helpers
 * in the unnamed namespace split the work: the Make functions create frames, Paint writes pixels,
 * and PixelAt, Pixels and RowLevels read them back through PixelAddress without going through the
 * library. Expected triples are blue, green, red while a COLORREF keeps red in its low byte, so
 * RGB(200, 100, 50) reads back as {50, 100, 200}. Tests share no images, but the forced colour
 * adjustment path outlives the call that sets it and has to be put back to Auto.
 */
#include "Win32/Imaging/IplImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Win32/Imaging/ColorAdjust.h"
#include "Win32/Imaging/IplAlphaMask.h"

namespace {

using Pixel = std::vector<int>;

// Rows are widthStep bytes apart, not width * 3, because they may end in padding. In a 5 pixel
// wide frame with a step of 16, pixel (2, 1) starts at 16 + 6 = 22. Nothing is checked here: the
// image must exist, hold three 8-bit channels and contain (x, y). The pointer is writable even for
// a const image, so readers and Paint can share it.
BYTE* PixelAddress(const CIplImage& image, int x, int y)
{
    const IplImage* i = image.GetImage();
    return reinterpret_cast<BYTE*>(i->imageData) + y * i->widthStep + x * 3;
}

// Blue, green, red of pixel (x, y).
Pixel PixelAt(const CIplImage& image, int x, int y)
{
    const BYTE* p = PixelAddress(image, x, y);
    return {p[0], p[1], p[2]};
}

// Writes straight into the buffer, so a region of interest or channel of interest does not
// restrict it. Each value keeps only its low 8 bits.
void Paint(CIplImage& image, int x, int y, int blue, int green, int red)
{
    BYTE* p = PixelAddress(image, x, y);
    p[0] = static_cast<BYTE>(blue);
    p[1] = static_cast<BYTE>(green);
    p[2] = static_cast<BYTE>(red);
}

// Every pixel of the image, row by row.
std::vector<Pixel> Pixels(const CIplImage& image)
{
    // Uses the size of the image and not of its region of interest, so tests can compare whole
    // pictures while a region is set.
    std::vector<Pixel> pixels;
    for (int y = 0; y < image.GetImage()->height; ++y)
        for (int x = 0; x < image.GetImage()->width; ++x)
            pixels.push_back(PixelAt(image, x, y));
    return pixels;
}

// The default fill of 0 is black, which tests rely on when they expect untouched pixels to be {0,
// 0, 0}. The caller owns the returned object.
std::unique_ptr<CIplImage> MakeFrame(int width, int height, COLORREF fill = 0)
{
    auto image = std::make_unique<CIplImage>(width, height, fill);
    EXPECT_NE(image->GetImage(), nullptr);
    return image;
}

// A frame whose pixel (x, y) is (x, y, x + y) modulo 256.
std::unique_ptr<CIplImage> MakeGradientFrame(int width, int height)
{
    auto image = MakeFrame(width, height);
    // Up to 256 x 256 no two pixels are equal, so a shifted, swapped or mirrored pixel shows up in
    // a comparison.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            Paint(*image, x, y, x % 256, y % 256, (x + y) % 256);
    return image;
}

// A frame of one grey level per column (odd columns `odd`, even ones `even`).
std::unique_ptr<CIplImage> MakeStripedFrame(int width, int height, int even, int odd)
{
    auto image = MakeFrame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = x % 2 != 0 ? odd : even;
            Paint(*image, x, y, v, v, v);
        }
    return image;
}

// A frame whose row y holds the grey level `levels[y]`.
std::unique_ptr<CIplImage> MakeRowsFrame(int width, const std::vector<int>& levels)
{
    auto image = MakeFrame(width, static_cast<int>(levels.size()));
    for (int y = 0; y < static_cast<int>(levels.size()); ++y)
        for (int x = 0; x < width; ++x)
            Paint(*image, x, y, levels[y], levels[y], levels[y]);
    return image;
}

// Reads just the blue byte of column 0, top row first. That stands for the whole row only when the
// row is one grey level, as in frames from MakeRowsFrame.
std::vector<int> RowLevels(const CIplImage& image)
{
    std::vector<int> levels;
    for (int y = 0; y < image.GetImage()->height; ++y)
        levels.push_back(PixelAt(image, 0, y)[0]);
    return levels;
}

bool AllPixelsAre(const CIplImage& image, const Pixel& expected)
{
    for (const Pixel& p : Pixels(image))
        if (p != expected)
            return false;
    return true;
}

// Overwrites the bytes between the last pixel and the end of each row: at 180 pixels wide, bytes
// 540 to 543 of a 544-byte row. When the row has no padding the length is zero and nothing is
// written.
void FillPadding(CIplImage& image, BYTE value)
{
    IplImage* i = image.GetImage();
    for (int y = 0; y < i->height; ++y)
        std::memset(i->imageData + y * i->widthStep + i->width * 3, value, i->widthStep - i->width * 3);
}

// The cast to BYTE matters because imageData points to char, which may be signed: 0xEE would then
// read as -18 and never equal 238. An image without padding passes trivially.
bool PaddingIs(const CIplImage& image, BYTE value)
{
    const IplImage* i = image.GetImage();
    for (int y = 0; y < i->height; ++y)
        for (int b = i->width * 3; b < i->widthStep; ++b)
            if (static_cast<BYTE>(i->imageData[y * i->widthStep + b]) != value)
                return false;
    return true;
}

// Lets a unique_ptr hand a block from AllocDib back through FreeDib, also when an ASSERT leaves
// the test early. unique_ptr does not call the deleter for null, so a refused allocation needs no
// special case.
struct DibDeleter {
    void operator()(BITMAPINFOHEADER* dib) const { FreeDib(dib); }
};
using DibPtr = std::unique_ptr<BITMAPINFOHEADER, DibDeleter>;

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The initializer is positional, so it depends on the field order of CompositeParams. The key
// fills two fields, and percent is the opacity that the compositing tests vary from 0 to 100.
CompositeParams ParamsOf(int mode, COLORREF key, int percent)
{
    return CompositeParams{mode, static_cast<INT>(key), static_cast<INT>(key), 128, percent, 1, 0};
}

} // namespace

TEST(CIplImage, FillColourWritesEachChannelAndLeavesNoRoi)
{
    struct Case {
        unsigned fill;
        Pixel expected;
    };
    // A fill of 255 sets red alone because red is the low byte. 0x00102030 splits into blue 0x10,
    // green 0x20 and red 0x30, which are already in memory order.
    const Case cases[] = {{0, {0, 0, 0}}, {255, {0, 0, 255}}, {0x00102030, {0x10, 0x20, 0x30}}, {0x00FF0000, {255, 0, 0}}};
    for (const Case& c : cases) {
        auto image = MakeFrame(5, 3, c.fill);
        EXPECT_TRUE(AllPixelsAre(*image, c.expected)) << std::hex << c.fill;
        EXPECT_EQ(image->GetImage()->roi, nullptr);
    }
}

TEST(CIplImage, MadeImagesHaveTheFrameForm)
{
    auto image = MakeFrame(5, 3);
    const IplImage* i = image->GetImage();
    EXPECT_EQ(i->nChannels, 3);
    EXPECT_EQ(i->depth, IPL_DEPTH_8U);
    // Compares exactly three characters, since these fields are fixed four-character arrays that
    // need not be read as terminated strings.
    EXPECT_EQ(std::string(i->colorModel, 3), "RGB");
    EXPECT_EQ(std::string(i->channelSeq, 3), "BGR");
    EXPECT_EQ(i->align, 8);
    // Five pixels take 15 bytes, rounded up to 16 by the 8-byte alignment.
    EXPECT_EQ(i->widthStep, 16);
    EXPECT_EQ(i->origin, IPL_ORIGIN_TL);
}

TEST(CIplImage, ImpossibleSizesLeaveTheObjectEmpty)
{
    // Covers a zero width, a zero height, a negative size, and 40000 x 40000, which at 3 bytes a
    // pixel needs 4.8 billion bytes, more than a 32-bit size can express.
    const int sizes[][2] = {{0, 5}, {5, 0}, {-3, 2}, {40000, 40000}};
    for (const auto& size : sizes) {
        CIplImage image(size[0], size[1], 0x123456);
        EXPECT_EQ(image.GetImage(), nullptr) << size[0] << "x" << size[1];
    }
}

TEST(CIplImage, CopyHoldsTheWholePictureAndKeepsTheSourceRoi)
{
    auto source = MakeGradientFrame(6, 4);
    // The region covers part of the picture and names channel 2, so a copy that honoured either
    // would differ from the source. The source must also get both back unchanged after the copy.
    const RECT roi{1, 1, 3, 4};
    source->SetRoi(&roi, 2);
    CIplImage copy(source.get());
    ASSERT_NE(copy.GetImage(), nullptr);
    EXPECT_EQ(copy.GetImage()->roi, nullptr);
    EXPECT_EQ(Pixels(copy), Pixels(*source));
    RECT kept;
    int coi = 0;
    source->GetRoi(&kept, &coi);
    EXPECT_TRUE(SameRect(kept, roi));
    EXPECT_EQ(coi, 2);
}

TEST(CIplImage, CopyOfNothingIsEmpty)
{
    CIplImage empty;
    EXPECT_EQ(CIplImage(static_cast<const CIplImage*>(nullptr)).GetImage(), nullptr);
    EXPECT_EQ(CIplImage(&empty).GetImage(), nullptr);
}

TEST(CIplImage, FromDibConvertsBottomUpRows)
{
    for (bool deleteDib : {false, true}) {
        // Kind 3 is 24 bits per pixel, so a row of 5 pixels is 15 bytes plus one of padding, 16 in
        // all.
        BITMAPINFOHEADER* dib = AllocDib(3, 5, 2);
        ASSERT_NE(dib, nullptr);
        BYTE* bits = GetDibBits(dib);
        // Fills the first stored row, including its padding byte, with 1 to 16. A bottom-up DIB
        // stores its lowest row first, so these bytes must appear at y = 1: pixel (4, 1) comes
        // from bytes 13 to 15. The second stored row is left alone and expected black at y = 0, so
        // the test also needs AllocDib to return zeroed pixels.
        for (int i = 0; i < 16; ++i)
            bits[i] = static_cast<BYTE>(i + 1);
        CIplImage image(dib, deleteDib);
        // With deleteDib set the constructor frees the block itself, and freeing it here as well
        // would be a double free.
        if (!deleteDib)
            FreeDib(dib);
        ASSERT_NE(image.GetImage(), nullptr);
        EXPECT_EQ(PixelAt(image, 0, 1), (Pixel{1, 2, 3}));
        EXPECT_EQ(PixelAt(image, 4, 1), (Pixel{13, 14, 15}));
        EXPECT_EQ(PixelAt(image, 0, 0), (Pixel{0, 0, 0}));
    }
    EXPECT_EQ(CIplImage(nullptr, true).GetImage(), nullptr);
}

// An image of a DIB's form and size takes a later picture of the DIB as a
// new image of it would; any other is left as it was.
TEST(CIplImage, RefillFromDibMatchesANewImageOfTheDib)
{
    for (int kind : {1, 2, 3, 4}) {
        BITMAPINFOHEADER* dib = AllocDib(kind, 7, 3);
        ASSERT_NE(dib, nullptr);
        BYTE* bits = GetDibBits(dib);
        // Writes a pattern over all pixel bytes, padding included. As 37 is odd, the sequence
        // repeats only after 256 bytes, so misplaced rows or pixels do not match by chance.
        for (DWORD i = 0; i < dib->biSizeImage; ++i)
            bits[i] = static_cast<BYTE>(i * 37 + kind);
        // The fill differs from the pattern, so pixels that the refill misses show up against the
        // fresh image.
        CIplImage kept(7, 3, RGB(9, 9, 9));
        ASSERT_TRUE(kept.RefillFromDib(dib)) << kind;
        const CIplImage fresh(dib, false);
        EXPECT_EQ(Pixels(kept), Pixels(fresh)) << kind;
        FreeDib(dib);
    }

    BITMAPINFOHEADER* dib = AllocDib(3, 7, 3);
    ASSERT_NE(dib, nullptr);
    CIplImage other(8, 3, RGB(9, 9, 9));
    EXPECT_FALSE(other.RefillFromDib(dib)) << "another size";
    // Has the right size and form, so the region of interest is the only reason left for refusing
    // the refill.
    CIplImage framed(7, 3, RGB(9, 9, 9));
    const RECT part{1, 1, 3, 2};
    framed.SetRoi(&part);
    EXPECT_FALSE(framed.RefillFromDib(dib)) << "a region of interest";
    framed.FreeRoi();
    EXPECT_TRUE(AllPixelsAre(framed, Pixel{9, 9, 9})) << "left as it was";
    EXPECT_FALSE(CIplImage().RefillFromDib(dib)) << "no image";
    FreeDib(dib);
}

TEST(CIplImage, FreeIsRepeatableAndDeletionFreesTheImage)
{
    // The second Free meets an object that is already empty and must do nothing, and so must the
    // destructor after it.
    auto* image = new CIplImage(8, 8, 0);
    image->Free();
    EXPECT_EQ(image->GetImage(), nullptr);
    image->Free();
    delete image;
    // Deleting a full object releases its image (a leak checker sees it).
    delete new CIplImage(8, 8, 0x00FFFFFF);
}

TEST(CIplImage, AttachAndClearHandOwnershipOver)
{
    IplImage* raw = CreateIplRgbImage(2, 2);
    CIplImage image;
    image.Attach(raw);
    EXPECT_EQ(image.GetImage(), raw);
    // Clear forgets the image without releasing it. The test therefore still owns raw and must
    // deallocate it; if Clear freed it, the iplDeallocate below would free it twice.
    image.Clear();
    EXPECT_EQ(image.GetImage(), nullptr);
    iplDeallocate(raw, IPL_IMAGE_ALL);
}

TEST(CIplImageScaling, TheCurrentSizeMakesNothing)
{
    auto image = MakeFrame(32, 24, 0x00808080);
    const IplImage* before = image->GetImage();
    // Null here means that there is nothing to do, so callers of ScaleTo and CreateResized cannot
    // take null as a sign of failure alone. Resize must keep the very same IplImage, which the
    // pointer comparison checks.
    EXPECT_EQ(image->ScaleTo(32, 24), nullptr);
    EXPECT_EQ(image->CreateResized(32, 24), nullptr);
    image->Resize(32, 24);
    EXPECT_EQ(image->GetImage(), before);
    CIplImage empty;
    EXPECT_EQ(empty.ScaleTo(4, 4), nullptr);
}

TEST(CIplImageScaling, EveryPathGivesTheAskedSize)
{
    // Starting from 320 x 240, the sizes grow both sides, shrink both, grow one while shrinking
    // the other in both combinations, and change a single side. The frame is one flat colour, so
    // the result is the same whether a path repeats, drops or averages pixels.
    const int sizes[][2] = {{640, 480}, {160, 120}, {640, 200}, {160, 480}, {321, 240}, {320, 17}, {352, 240}};
    for (const auto& size : sizes) {
        auto image = MakeFrame(320, 240, RGB(200, 100, 50));
        // CreateResized returns a new object that the caller must delete. The source stays at 320
        // x 240, so the Resize below starts from the same picture and has to reach the same
        // pixels.
        std::unique_ptr<CIplImage> scaled(image->CreateResized(size[0], size[1]));
        ASSERT_NE(scaled, nullptr) << size[0] << "x" << size[1];
        EXPECT_EQ(scaled->GetImage()->width, size[0]);
        EXPECT_EQ(scaled->GetImage()->height, size[1]);
        EXPECT_TRUE(AllPixelsAre(*scaled, Pixel{50, 100, 200})) << size[0] << "x" << size[1];
        image->Resize(size[0], size[1]);
        EXPECT_EQ(image->GetImage()->width, size[0]);
        EXPECT_EQ(Pixels(*image), Pixels(*scaled));
    }
}

TEST(CIplImageScaling, WideningWhileShorteningRepeatsColumnsFirst)
{
    auto image = MakeStripedFrame(320, 240, 0, 200);
    image->Resize(640, 200);
    ASSERT_EQ(image->GetImage()->width, 640);
    // Rows are identical in the source, so shortening cannot alter them; the first, a middle and
    // the last row are enough.
    for (int y : {0, 99, 199})
        for (int x = 0; x < 640; x += 2) {
            // Doubling the width makes output columns x and x + 1 both come from source column x /
            // 2. Column 6 comes from source column 3, which is odd, so columns 6 and 7 hold 200.
            // Any mixing of neighbours would give levels between 0 and 200.
            const int expected = (x / 2) % 2 != 0 ? 200 : 0;
            ASSERT_EQ(PixelAt(*image, x, y), (Pixel{expected, expected, expected})) << x << "," << y;
            ASSERT_EQ(PixelAt(*image, x + 1, y), PixelAt(*image, x, y)) << x << "," << y;
        }
}

TEST(CIplImageScaling, NarrowingWhileHeighteningSamplesColumnsFirst)
{
    // Nearest-neighbour decimation keeps the odd columns' level; averaging
    // would have given 100.
    auto image = MakeStripedFrame(640, 200, 0, 200);
    image->Resize(320, 240);
    EXPECT_TRUE(AllPixelsAre(*image, Pixel{200, 200, 200}));
}

TEST(CIplImageScaling, AnIntermediateThatCannotBeMadeReportsNoImage)
{
    // Widening 1 to 30000 while shortening 30000 to 1 needs a 30000 x 30000
    // intermediate, more than an image may hold.
    auto image = MakeFrame(1, 30000, 0x00404040);
    // At 3 bytes a pixel that intermediate takes 2.7 billion bytes, beyond a signed 32-bit size.
    // Resize must then keep the old image, since replacing it with the missing result would lose
    // the picture.
    EXPECT_EQ(image->ScaleTo(30000, 1), nullptr);
    EXPECT_EQ(image->CreateResized(30000, 1), nullptr);
    image->Resize(30000, 1);
    EXPECT_EQ(image->GetImage()->width, 1);
    EXPECT_EQ(image->GetImage()->height, 30000);
}

TEST(CIplImageRegion, SetGetAndFreeTheRoi)
{
    auto image = MakeFrame(8, 6);
    RECT rect;
    // Starts at -1 so that the 0 expected below proves GetRoi wrote it. Without a region GetRoi
    // still succeeds and reports the whole image with no channel selected.
    int coi = -1;
    EXPECT_EQ(image->GetRoi(&rect, &coi), 1);
    EXPECT_TRUE(SameRect(rect, RECT{0, 0, 8, 6}));
    EXPECT_EQ(coi, 0);

    // Right and bottom are exclusive: {1, 2, 4, 5} is 4 - 1 = 3 wide and 5 - 2 = 3 high.
    const RECT first{1, 2, 4, 5};
    image->SetRoi(&first, 2);
    image->GetRoi(&rect, &coi);
    EXPECT_TRUE(SameRect(rect, first));
    EXPECT_EQ(coi, 2);
    const IplROI* roi = image->GetImage()->roi;
    EXPECT_EQ(roi->width, 3);
    EXPECT_EQ(roi->height, 3);

    const RECT second{0, 0, 2, 2};
    image->SetRoi(&second, 0);
    // Setting a region again updates the existing IplROI in place, so the pointer taken earlier
    // stays valid until FreeRoi.
    EXPECT_EQ(image->GetImage()->roi, roi);
    image->GetRoi(&rect, &coi);
    EXPECT_TRUE(SameRect(rect, second));

    image->FreeRoi();
    EXPECT_EQ(image->GetImage()->roi, nullptr);
    CIplImage empty;
    EXPECT_EQ(empty.GetRoi(&rect, &coi), 0);
}

TEST(CIplImageRegion, SetChannelOfInterestReturnsThePreviousOne)
{
    auto image = MakeFrame(4, 4);
    // The image has no region yet, so the call must create one covering the whole image to hold
    // the channel. The previous channel is then reported as 0, the same answer as for a null
    // image.
    EXPECT_EQ(CIplImage::SetChannelOfInterest(image->GetImage(), 3), 0);
    const IplROI* roi = image->GetImage()->roi;
    ASSERT_NE(roi, nullptr);
    EXPECT_EQ(roi->width, 4);
    EXPECT_EQ(roi->coi, 3);
    EXPECT_EQ(CIplImage::SetChannelOfInterest(image->GetImage(), 1), 3);
    EXPECT_EQ(CIplImage::SetChannelOfInterest(nullptr, 1), 0);
}

TEST(CIplImageRegion, FillsLeaveAWholeRoiWithoutChannel)
{
    auto image = MakeFrame(3, 2);
    // Channels count from 1 in memory order, so 2 is green. The fill leaves a whole-image region
    // behind but must reset its channel to 0; otherwise the FillColor below would reach green
    // alone.
    image->FillChannel(2, 99);
    EXPECT_TRUE(AllPixelsAre(*image, Pixel{0, 99, 0}));
    RECT rect;
    int coi = -1;
    image->GetRoi(&rect, &coi);
    EXPECT_TRUE(SameRect(rect, RECT{0, 0, 3, 2}));
    EXPECT_EQ(coi, 0);

    image->FillColor(RGB(1, 2, 3));
    EXPECT_TRUE(AllPixelsAre(*image, Pixel{3, 2, 1}));
}

TEST(CIplImageRegion, FillsStayInsideTheRoi)
{
    auto image = MakeFrame(3, 2);
    // Covers pixels (1, 1) and (2, 1). The checks also look at the neighbour to the left and the
    // pixel above, which catches a region that is off by one.
    const RECT roi{1, 1, 3, 2};
    image->SetRoi(&roi, 0);
    image->FillColor(RGB(10, 20, 30));
    EXPECT_EQ(PixelAt(*image, 0, 1), (Pixel{0, 0, 0}));
    EXPECT_EQ(PixelAt(*image, 1, 1), (Pixel{30, 20, 10}));
    EXPECT_EQ(PixelAt(*image, 2, 1), (Pixel{30, 20, 10}));
    EXPECT_EQ(PixelAt(*image, 2, 0), (Pixel{0, 0, 0}));
}

TEST(CIplImageRegion, CopyFromCropsThroughRegions)
{
    auto source = MakeGradientFrame(100, 80);
    auto thumbnail = MakeFrame(80, 60);
    const RECT crop{0, 0, 80, 60};
    // Both regions are 80 x 60, so the copy is a crop without scaling even though the images
    // differ in size. The loops sample the result at steps of 7 and 9 instead of testing all 4800
    // pixels.
    source->SetRoi(&crop, 0);
    thumbnail->SetRoi(&crop, 0);
    thumbnail->CopyFrom(source.get());
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < 80; x += 9)
            ASSERT_EQ(PixelAt(*thumbnail, x, y), PixelAt(*source, x, y));
    // A null source must be ignored.
    thumbnail->CopyFrom(nullptr);
}

TEST(CIplImageRegion, MirrorGivesAnImageOfTheRoi)
{
    auto image = MakeGradientFrame(4, 2);
    // Selects columns 1 and 2, whose rows are {1,0,1} {2,0,2} and {1,1,2} {2,1,3}. Mirror(1) swaps
    // left and right, giving {2,0,2} {1,0,1} over {2,1,3} {1,1,2}, and replaces the image with one
    // 2 pixels wide. Mirror(0) then swaps the two rows, which puts {2,1,3} on top.
    const RECT roi{1, 0, 3, 2};
    image->SetRoi(&roi, 0);
    image->Mirror(1);
    ASSERT_EQ(image->GetImage()->width, 2);
    EXPECT_EQ(PixelAt(*image, 0, 0), (Pixel{2, 0, 2}));
    EXPECT_EQ(PixelAt(*image, 1, 1), (Pixel{1, 1, 2}));
    image->Mirror(0);
    EXPECT_EQ(PixelAt(*image, 0, 0), (Pixel{2, 1, 3}));
    EXPECT_EQ(PixelAt(*image, 1, 1), (Pixel{1, 0, 1}));
}

TEST(CIplImageBlend, ConstantAlphaBlendsTheSourceOverThisImage)
{
    struct Case {
        int alpha;
        int expected;
    };
    // This image 200, source 100; alpha 127 weighs them by the OVER rule.
    const Case cases[] = {{0, 200}, {255, 100}, {127, 167}, {128, 166}, {300, 100}, {-5, 200}};
    // The half-way results are not the midpoint: alpha 127 gives 167, where a plain weighted mean
    // would give about 150. Alphas outside 0 to 255 act like the nearest limit, so 300 equals 255
    // and -5 equals 0.
    for (const Case& c : cases) {
        auto image = MakeFrame(4, 3, 0x00C8C8C8);
        auto source = MakeFrame(4, 3, 0x00646464);
        EXPECT_EQ(image->BlendConstant(source.get(), c.alpha), 1);
        EXPECT_TRUE(AllPixelsAre(*image, Pixel{c.expected, c.expected, c.expected})) << c.alpha;
    }
}

TEST(CIplImageBlend, BlendIntoADestinationLeavesThisImage)
{
    auto image = MakeFrame(4, 3, 0x00C8C8C8);
    auto source = MakeFrame(4, 3, 0x00646464);
    auto output = MakeFrame(4, 3);
    // With a third argument the result goes to that image. Alpha 255 makes the output equal the
    // source, while this image must keep its 200.
    EXPECT_EQ(image->BlendConstant(source.get(), 255, output.get()), 1);
    EXPECT_TRUE(AllPixelsAre(*image, Pixel{200, 200, 200}));
    EXPECT_TRUE(AllPixelsAre(*output, Pixel{100, 100, 100}));
    EXPECT_EQ(image->BlendConstant(nullptr, 255), 0);
    CIplImage empty;
    EXPECT_EQ(image->BlendConstant(&empty, 255), 0);
}

TEST(CIplImageBlend, BlendsChangeOnlyTheRoi)
{
    auto image = MakeFrame(4, 2, 0x00C8C8C8);
    // The source has the size of the region, 2 x 1, and not of the image, so its first pixel lands
    // at (2, 1).
    auto source = MakeFrame(2, 1, 0x00646464);
    const RECT roi{2, 1, 4, 2};
    image->SetRoi(&roi, 0);
    image->BlendConstant(source.get(), 255);
    image->FreeRoi();
    EXPECT_EQ(PixelAt(*image, 1, 1), (Pixel{200, 200, 200}));
    EXPECT_EQ(PixelAt(*image, 2, 1), (Pixel{100, 100, 100}));
    EXPECT_EQ(PixelAt(*image, 3, 0), (Pixel{200, 200, 200}));
}

TEST(CIplImageBlend, MaskChoosesPerPixel)
{
    auto image = MakeFrame(3, 1, 0x00C8C8C8);
    auto source = MakeFrame(3, 1, 0x00646464);
    CIplAlphaMask mask(3, 1);
    // The mask holds one byte per pixel and has a single row, so plain indexing needs no row step.
    // 0 keeps this image, 255 takes the source, and 128 gives (100 * 128 + 200 * 127) / 255 =
    // 149.8, rounded to 150.
    BYTE* m = reinterpret_cast<BYTE*>(mask.GetImage()->imageData);
    m[0] = 0;
    m[1] = 255;
    m[2] = 128;
    EXPECT_EQ(image->BlendWithMask(source.get(), &mask), 1);
    EXPECT_EQ(Pixels(*image), (std::vector<Pixel>{{200, 200, 200}, {100, 100, 100}, {150, 150, 150}}));

    // A 0 x 0 mask has no image behind it and is refused just like a null mask.
    CIplAlphaMask noMask(0, 0);
    EXPECT_EQ(image->BlendWithMask(source.get(), &noMask), 0);
    EXPECT_EQ(image->BlendWithMask(source.get(), nullptr), 0);
    EXPECT_EQ(image->BlendWithMask(nullptr, &mask), 0);
}

TEST(CIplImageAdjust, AllZeroSettingsChangeNothing)
{
    auto image = MakeGradientFrame(9, 4);
    const std::vector<Pixel> before = Pixels(*image);
    const RECT roi{1, 1, 2, 2};
    // With all settings zero the region has to survive, whereas a call that really adjusts removes
    // it, as the next test expects.
    image->SetRoi(&roi, 1);
    image->AdjustColors(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Pixels(*image), before);
    EXPECT_NE(image->GetImage()->roi, nullptr);
}

TEST(CIplImageAdjust, PaddedRowsAreWalkedRowByRow)
{
    // 180 pixels make 540-byte rows padded to 544.
    for (ColorAdjustPath path : {ColorAdjustPath::OnePixel, ColorAdjustPath::Sse2}) {
        // Skips a path that this processor or build cannot run.
        if (!IsColorAdjustPathAvailable(path))
            continue;
        SetColorAdjustPathForTesting(path);
        auto image = MakeGradientFrame(180, 3);
        // Marks the padding so that a loop treating the picture as one unbroken run of pixels is
        // caught: it would change these bytes and shift the channels of later rows.
        FillPadding(*image, 0xEE);
        const std::vector<Pixel> before = Pixels(*image);
        // The region covers ten pixels, yet all 540 are expected to change: the adjustment works
        // on the whole picture and drops the region afterwards.
        const RECT roi{0, 0, 10, 1};
        image->SetRoi(&roi, 0);
        image->AdjustColors(10, 0, 0, 0, 0, 0);
        const std::vector<Pixel> after = Pixels(*image);
        for (std::size_t i = 0; i < after.size(); ++i) {
            // Only red moves, by 10. It is at most 179 + 2 = 181 before the call, so the limit of
            // 255 is not reached with this frame.
            const Pixel expected{before[i][0], before[i][1], std::min(before[i][2] + 10, 255)};
            ASSERT_EQ(after[i], expected) << "pixel " << i;
        }
        EXPECT_TRUE(PaddingIs(*image, 0xEE));
        EXPECT_EQ(image->GetImage()->roi, nullptr);
    }
    // The forced path stays in effect for later calls, so it has to be released here or the tests
    // that follow would run on it.
    SetColorAdjustPathForTesting(ColorAdjustPath::Auto);
}

TEST(CIplImageAdjust, SettingsMapOntoTheAdjustment)
{
    struct Case {
        const char* label;
        int red;
        int green;
        int blue;
        int saturation;
        Pixel expected;
    };
    // Pixel (blue 10, green 200, red 50) has luminance 34280 / 256.
    const Case cases[] = {
        {"no saturation turns grey", 0, 0, 0, -100, {133, 133, 133}},
        {"red -256 removes red", -256, 0, 0, 0, {10, 200, 0}},
        {"blue +256 saturates blue", 0, 0, 256, 0, {255, 200, 50}},
        {"green -20", 0, -20, 0, 0, {10, 180, 50}},
    };
    // 34280 / 256 is 133.9 and the expected grey is 133, so the fraction is dropped. One unit of a
    // colour setting is one level: green 200 - 20 gives 180, while blue 10 + 256 and red 50 - 256
    // stop at 255 and 0.
    for (const Case& c : cases) {
        auto image = MakeFrame(2, 1);
        Paint(*image, 0, 0, 10, 200, 50);
        Paint(*image, 1, 0, 10, 200, 50);
        image->AdjustColors(c.red, c.green, c.blue, c.saturation, 0, 0);
        EXPECT_EQ(PixelAt(*image, 1, 0), c.expected) << c.label;
    }
    CIplImage empty;
    empty.AdjustColors(1, 1, 1, 1, 1, 1);
}

TEST(AllocDib, KindsLayOutTheBlock)
{
    struct Case {
        int kind;
        int bits;
        DWORD compression;
        DWORD colours;
        int stride;
        int pixelOffset;
    };
    // Strides round up to a multiple of 4, so 10 pixels take 10 bytes padded to 12 at 8 bits and
    // 30 padded to 32 at 24 bits. Pixels follow the 40-byte header directly, except after 256
    // four-byte colours (1024 bytes) in kind 0 and after three DWORD masks (12 bytes) in kind 2.
    const Case cases[] = {
        {0, 8, BI_RGB, 256, 12, 40 + 1024},
        {1, 16, BI_RGB, 0, 20, 40},
        {2, 16, BI_BITFIELDS, 0, 20, 52},
        {3, 24, BI_RGB, 0, 32, 40},
        {4, 32, BI_RGB, 0, 40, 40},
    };
    for (const Case& c : cases) {
        DibPtr dib(AllocDib(c.kind, 10, 3));
        ASSERT_NE(dib, nullptr) << c.kind;
        EXPECT_EQ(dib->biSize, 40u);
        EXPECT_EQ(dib->biWidth, 10);
        EXPECT_EQ(dib->biHeight, 3);
        EXPECT_EQ(dib->biPlanes, 1);
        EXPECT_EQ(dib->biBitCount, c.bits) << c.kind;
        EXPECT_EQ(dib->biCompression, c.compression) << c.kind;
        EXPECT_EQ(dib->biClrUsed, c.colours) << c.kind;
        EXPECT_EQ(dib->biClrImportant, c.colours) << c.kind;
        EXPECT_EQ(dib->biSizeImage, static_cast<DWORD>(c.stride * 3)) << c.kind;
        EXPECT_EQ(GetDibStride(dib.get()), c.stride) << c.kind;
        EXPECT_EQ(GetDibBits(dib.get()) - reinterpret_cast<BYTE*>(dib.get()), c.pixelOffset) << c.kind;
    }
    DibPtr masked(AllocDib(2, 1, 1));
    // Adding 1 to a BITMAPINFOHEADER pointer steps over the whole 40-byte header to the masks.
    // They come in the order red, green, blue with 5, 6 and 5 bits.
    const auto* masks = reinterpret_cast<const DWORD*>(masked.get() + 1);
    EXPECT_EQ(masks[0], 0xF800u);
    EXPECT_EQ(masks[1], 0x07E0u);
    EXPECT_EQ(masks[2], 0x001Fu);
}

TEST(AllocDib, OtherKindsAndSizesGiveNothing)
{
    EXPECT_EQ(AllocDib(5, 10, 10), nullptr);
    EXPECT_EQ(AllocDib(-1, 10, 10), nullptr);
    EXPECT_EQ(AllocDib(3, 0, 10), nullptr);
    EXPECT_EQ(AllocDib(3, 10, -2), nullptr);
    // Needs 40 billion bytes, so the size calculation must not wrap round to a small block.
    EXPECT_EQ(AllocDib(4, 100000, 100000), nullptr);
    // A bare header on the stack with no pixels behind it. Its 4-bit depth is not one of those
    // AllocDib makes, and the helpers answer null and 0 for it.
    BITMAPINFOHEADER fourBits{40, 10, 10, 1, 4, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetDibBits(&fourBits), nullptr);
    EXPECT_EQ(GetDibStride(&fourBits), 0);
    EXPECT_EQ(GetDibBits(nullptr), nullptr);
    EXPECT_EQ(GetDibStride(nullptr), 0);
}

TEST(CIplImageDib, EveryKindRoundTripsThroughToDib)
{
    // 5 pixels make rows of 15, 10 and 20 bytes that need padding.
    struct Case {
        int kind;
        int keptBits;
    };
    const Case cases[] = {{1, 5}, {2, 5}, {3, 8}, {4, 8}};
    auto image = MakeGradientFrame(5, 3);
    // The gradient's values in a 5 x 3 frame are at most 6, which 5-bit channels reduce to 0.
    // Repainting the last row with wide-ranging levels, such as {95, 68, 128} at x = 4, makes the
    // 16-bit kinds carry real data.
    for (int x = 0; x < 5; ++x)
        Paint(*image, x, 2, 255 - 40 * x, 17 * x, 128);
    for (const Case& c : cases) {
        DibPtr dib(AllocDib(c.kind, 5, 3));
        EXPECT_EQ(image->ToDib(dib.get()), 1);
        // Passes false because the DibPtr still owns the block.
        CIplImage back(dib.get(), false);
        ASSERT_NE(back.GetImage(), nullptr);
        const std::vector<Pixel> original = Pixels(*image);
        const std::vector<Pixel> returned = Pixels(back);
        for (std::size_t i = 0; i < original.size(); ++i)
            for (int channel = 0; channel < 3; ++channel) {
                // Green keeps 6 bits in the 5-6-5 layout.
                const int bits = c.kind == 2 && channel == 1 ? 6 : c.keptBits;
                // Keeps the bits that survive the trip: 5 bits give 0xF8, 6 give 0xFC and 8 give
                // 0xFF. The lower bits are left out because their value depends on how the
                // conversion back fills them.
                const int mask = 0xFF << (8 - bits) & 0xFF;
                ASSERT_EQ(returned[i][channel] & mask, original[i][channel] & mask) << c.kind << " pixel " << i;
            }
    }
}

TEST(CIplImageDib, EightBitDibsUseTheirTable)
{
    auto image = MakeFrame(3, 2, RGB(255, 0, 0));
    Paint(*image, 1, 1, 255, 255, 255);
    DibPtr dib(AllocDib(0, 3, 2));
    // The colour table lies directly after the header. RGBQUAD starts with blue, so entry 1 is
    // pure red and entry 2 is white.
    auto* table = reinterpret_cast<RGBQUAD*>(dib.get() + 1);
    table[0] = RGBQUAD{0, 0, 0, 0};
    table[1] = RGBQUAD{0, 0, 255, 0};
    table[2] = RGBQUAD{255, 255, 255, 0};
    EXPECT_EQ(image->ToDib(dib.get()), 1);
    const BYTE* bits = GetDibBits(dib.get());
    const int stride = GetDibStride(dib.get());
    // ToDib must write table indices, bottom row first: y = 1 is red, white, red and becomes 1, 2,
    // 1, and the next stored row is all red. The extra parentheses keep the commas inside the
    // braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<int>{bits[0], bits[1], bits[2]}), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ((std::vector<int>{bits[stride], bits[stride + 1], bits[stride + 2]}), (std::vector<int>{1, 1, 1}));
}

TEST(CIplImageDib, MissingPiecesGiveNothing)
{
    auto image = MakeFrame(2, 2);
    CIplImage empty;
    DibPtr dib(AllocDib(3, 2, 2));
    EXPECT_EQ(image->ToDib(nullptr), 0);
    EXPECT_EQ(empty.ToDib(dib.get()), 0);
    EXPECT_EQ(CreateIplImageFromDib(nullptr), nullptr);
    // An uncompressed 8-bit picture would be accepted; the run-length compression is what makes
    // this header unusable.
    BITMAPINFOHEADER rle{40, 2, 2, 1, 8, BI_RLE8, 0, 0, 0, 0, 0};
    EXPECT_EQ(CreateIplImageFromDib(&rle), nullptr);
}

TEST(Fields, SplitSendsEvenRowsFirstAndOddRowsSecond)
{
    struct Case {
        const char* label;
        int frameRows;
        int fieldRows;
        std::vector<int> first;
        std::vector<int> second;
    };
    // Frame row y holds level 10 y + 1; field rows start at 0.
    const Case cases[] = {
        {"whole frame", 6, 3, {1, 21, 41}, {11, 31, 51}},
        {"odd frame: last row to the first field", 5, 3, {1, 21, 41}, {11, 31, 0}},
        {"short fields", 6, 2, {1, 21}, {11, 31}},
    };
    // In the 5-row frame, rows 0, 2 and 4 fill the first field and rows 1 and 3 the second, whose
    // third row keeps its black fill. With 2-row fields the copy stops at the field's height and
    // frame rows 4 and 5 are dropped.
    for (const Case& c : cases) {
        std::vector<int> levels;
        for (int y = 0; y < c.frameRows; ++y)
            levels.push_back(10 * y + 1);
        auto frame = MakeRowsFrame(4, levels);
        auto first = MakeFrame(4, c.fieldRows);
        auto second = MakeFrame(4, c.fieldRows);
        SplitFields(frame.get(), first.get(), second.get());
        EXPECT_EQ(RowLevels(*first), c.first) << c.label;
        EXPECT_EQ(RowLevels(*second), c.second) << c.label;
    }
}

TEST(Fields, ExtractTakesEvenRows)
{
    auto frame = MakeRowsFrame(2, {1, 11, 21, 31, 41});
    auto field = MakeFrame(2, 3);
    ExtractField(frame.get(), field.get());
    EXPECT_EQ(RowLevels(*field), (std::vector<int>{1, 21, 41}));
    // A field with fewer rows than the frame offers limits the copy, so row 4 with level 41 is
    // left out.
    auto shortField = MakeFrame(2, 2);
    ExtractField(frame.get(), shortField.get());
    EXPECT_EQ(RowLevels(*shortField), (std::vector<int>{1, 21}));
}

TEST(Fields, InterleaveFillsEvenAndOddRows)
{
    auto frame = MakeRowsFrame(3, {99, 99, 99, 99, 99});
    auto first = MakeRowsFrame(3, {1, 2});
    auto second = MakeRowsFrame(3, {5, 6});
    // Field row n goes to frame rows 2n and 2n + 1. Frame row 4 would need a third row of the
    // first field, which does not exist, so it keeps its 99.
    InterleaveFields(frame.get(), first.get(), second.get());
    EXPECT_EQ(RowLevels(*frame), (std::vector<int>{1, 5, 2, 6, 99}));
}

TEST(Fields, MissingOrNarrowImagesAreSafe)
{
    auto frame = MakeRowsFrame(4, {1, 11, 21, 31});
    CIplImage empty;
    // These three calls each lack an image they need, either null or empty. The frame is a source
    // in the first and the target in the other two, and must come through all of them unchanged.
    SplitFields(frame.get(), &empty, nullptr);
    ExtractField(nullptr, frame.get());
    InterleaveFields(frame.get(), nullptr, &empty);
    EXPECT_EQ(RowLevels(*frame), (std::vector<int>{1, 11, 21, 31}));

    auto narrow = MakeFrame(2, 2);
    // The field is half as wide as the frame, so the copy has to stop after 2 columns; a full
    // 4-pixel row would run past the field's row.
    ExtractField(frame.get(), narrow.get());
    EXPECT_EQ(Pixels(*narrow), (std::vector<Pixel>{{1, 1, 1}, {1, 1, 1}, {21, 21, 21}, {21, 21, 21}}));
}

TEST(CompositeImageIntoRect, ZeroOpacityChangesNothingAndKeepsTheSource)
{
    auto destination = MakeFrame(8, 8, 0x00323232);
    auto source = MakeFrame(4, 4, 0x00C8C8C8);
    const CompositeParams params = ParamsOf(CompositeParams::kConstantOpacity, 0, 0);
    // The rectangle is twice the source's size, so the test also shows that the caller's source is
    // not enlarged.
    const RECT rect{0, 0, 8, 8};
    CompositeImageIntoRect(destination.get(), source.get(), 0, &params, &rect);
    EXPECT_TRUE(AllPixelsAre(*destination, Pixel{50, 50, 50}));
    EXPECT_EQ(source->GetImage()->width, 4);
}

TEST(CompositeImageIntoRect, HalfOpacityBlendsWithAlpha127)
{
    auto destination = MakeFrame(4, 4, 0x00C8C8C8);
    auto source = MakeFrame(2, 2, 0x00646464);
    // 50 percent of 255 is 127.5, cut to 127, so the result is the 167 that BlendConstant gives
    // for 200 under 100 at that alpha.
    const CompositeParams params = ParamsOf(CompositeParams::kConstantOpacity, 0, 50);
    const RECT rect{1, 1, 3, 3};
    CompositeImageIntoRect(destination.get(), source.get(), 0, &params, &rect);
    EXPECT_EQ(PixelAt(*destination, 1, 1), (Pixel{167, 167, 167}));
    EXPECT_EQ(PixelAt(*destination, 2, 2), (Pixel{167, 167, 167}));
    EXPECT_EQ(PixelAt(*destination, 0, 0), (Pixel{200, 200, 200}));
    EXPECT_EQ(PixelAt(*destination, 3, 2), (Pixel{200, 200, 200}));
    // Any regions used to limit the blend must be gone afterwards, or later operations on either
    // image would be confined to them.
    EXPECT_EQ(destination->GetImage()->roi, nullptr);
    EXPECT_EQ(source->GetImage()->roi, nullptr);
}

TEST(CompositeImageIntoRect, RectanglePartlyOutsideTakesTheMatchingPart)
{
    auto destination = MakeFrame(6, 4);
    auto source = MakeFrame(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            Paint(*source, x, y, 10 * (x + 1), y, 0);
    const CompositeParams params = ParamsOf(CompositeParams::kConstantOpacity, 0, 100);
    // The rectangle is 4 x 4 like the source, so nothing is scaled, but only columns 4 and 5 and
    // rows 1 to 3 lie on the destination. Destination (x, y) must show source (x - 4, y - 1): (5,
    // 3) takes source (1, 2), which is {20, 2, 0}. Taking the clipped part from the wrong corner,
    // or squeezing the source into it, would fail.
    const RECT rect{4, 1, 8, 5};
    CompositeImageIntoRect(destination.get(), source.get(), 0, &params, &rect);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const Pixel expected = (x >= 4 && y >= 1) ? Pixel{10 * (x - 3), y - 1, 0} : Pixel{0, 0, 0};
            EXPECT_EQ(PixelAt(*destination, x, y), expected) << x << "," << y;
        }
}

TEST(CompositeImageIntoRect, TheCallersSourceKeepsItsSize)
{
    auto destination = MakeFrame(8, 8);
    auto source = MakeGradientFrame(4, 4);
    const std::vector<Pixel> before = Pixels(*source);
    const CompositeParams params = ParamsOf(CompositeParams::kConstantOpacity, 0, 100);
    const RECT rect{0, 0, 8, 8};
    CompositeImageIntoRect(destination.get(), source.get(), 0, &params, &rect);
    EXPECT_EQ(source->GetImage()->width, 4);
    EXPECT_EQ(source->GetImage()->height, 4);
    EXPECT_EQ(Pixels(*source), before);
    // At full opacity over the whole destination, compositing must match a plain CreateResized to
    // 8 x 8.
    std::unique_ptr<CIplImage> scaled(source->CreateResized(8, 8));
    EXPECT_EQ(Pixels(*destination), Pixels(*scaled));
}

TEST(CompositeImageIntoRect, InterlacedSourcesScaleFieldByField)
{
    struct Case {
        int height;
        std::vector<int> rows;
    };
    // Even source rows 200, odd rows 50; each field stays flat, so the rows
    // alternate; an odd height leaves the last row black.
    const Case cases[] = {
        {8, {200, 50, 200, 50, 200, 50, 200, 50}},
        {7, {200, 50, 200, 50, 200, 50, 0}},
    };
    // The 4-row source yields two 2-row fields. For height 8 each is scaled to 4 rows and
    // interleaved; for height 7 each gets 7 / 2 = 3 rows, filling 6, and the seventh is composited
    // as black over the backdrop of 99.
    for (const Case& c : cases) {
        auto destination = MakeFrame(4, 8, 0x00636363);
        auto source = MakeRowsFrame(4, {200, 50, 200, 50});
        const CompositeParams params = ParamsOf(CompositeParams::kConstantOpacity, 0, 100);
        const RECT rect{0, 0, 4, c.height};
        CompositeImageIntoRect(destination.get(), source.get(), 1, &params, &rect);
        std::vector<int> expected = c.rows;
        // Rows below the rectangle keep the backdrop, 0x63 = 99. This matters for height 7, where
        // it adds the eighth row.
        expected.resize(8, 99);
        EXPECT_EQ(RowLevels(*destination), expected) << c.height;
        EXPECT_EQ(source->GetImage()->height, 4);
        EXPECT_EQ(RowLevels(*source), (std::vector<int>{200, 50, 200, 50}));
    }
}

TEST(CompositeImageIntoRect, ModesWithoutARuleChangeNoPixel)
{
    // None of these mode values selects a way of blending, so even full opacity must leave the
    // destination at 50.
    for (int mode : {0, 5, 8}) {
        auto destination = MakeFrame(8, 8, 0x00323232);
        auto source = MakeFrame(4, 4, 0x00C8C8C8);
        const CompositeParams params = ParamsOf(mode, 0, 100);
        const RECT rect{0, 0, 8, 8};
        CompositeImageIntoRect(destination.get(), source.get(), 0, &params, &rect);
        EXPECT_TRUE(AllPixelsAre(*destination, Pixel{50, 50, 50})) << mode;
        EXPECT_EQ(source->GetImage()->width, 4) << mode;
    }
}

TEST(CompositeImageIntoRect, ColourKeysLetTheDestinationShowThrough)
{
    struct Case {
        const char* label;
        int mode;
        COLORREF key;
    };
    // Source pixels: the key, a near-key pixel, a far pixel; destination 50.
    const Case cases[] = {
        {"exact key", CompositeParams::kExactColorKey, RGB(0, 0, 0)},
        {"soft black key", CompositeParams::kSoftColorKey, RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        auto destination = MakeFrame(3, 1, 0x00323232);
        auto source = MakeFrame(3, 1);
        // Pixel 0 stays black from MakeFrame and so equals the key in both cases.
        Paint(*source, 1, 0, 5, 5, 5);
        Paint(*source, 2, 0, 200, 200, 200);
        const CompositeParams params = ParamsOf(c.mode, c.key, 100);
        const RECT rect{0, 0, 3, 1};
        CompositeImageIntoRect(destination.get(), source.get(), 0, &params, &rect);
        EXPECT_EQ(PixelAt(*destination, 0, 0), (Pixel{50, 50, 50})) << c.label;
        // Level 5 is not the key itself, so the exact mode copies it, while the soft mode counts
        // it as close enough to black and shows the destination's 50.
        const Pixel nearKey = c.mode == CompositeParams::kExactColorKey ? Pixel{5, 5, 5} : Pixel{50, 50, 50};
        EXPECT_EQ(PixelAt(*destination, 1, 0), nearKey) << c.label;
        EXPECT_EQ(PixelAt(*destination, 2, 0), (Pixel{200, 200, 200})) << c.label;
    }
}

TEST(CompositeImageIntoRect, MissingPiecesDoNothing)
{
    auto destination = MakeFrame(2, 2, 0x00323232);
    auto source = MakeFrame(2, 2, 0x00C8C8C8);
    const CompositeParams params = ParamsOf(CompositeParams::kConstantOpacity, 0, 100);
    // Lies entirely beyond the 2 x 2 destination, so clipping leaves nothing to draw.
    const RECT outside{5, 5, 7, 7};
    const RECT inside{0, 0, 2, 2};
    CIplImage empty;
    CompositeImageIntoRect(destination.get(), source.get(), 0, &params, &outside);
    CompositeImageIntoRect(destination.get(), &empty, 0, &params, &inside);
    CompositeImageIntoRect(destination.get(), source.get(), 0, nullptr, &inside);
    CompositeImageIntoRect(nullptr, source.get(), 0, &params, &inside);
    // One check covers all the calls above: a source pixel written by any of those given this
    // destination would show as 200 instead of 50.
    EXPECT_TRUE(AllPixelsAre(*destination, Pixel{50, 50, 50}));
}
