/*
 * Checks the image library on small pictures whose results can be worked out by hand. Helpers
 * build an image with marked row padding, fill it from a flat list of values and read it back the
 * same way, so most tests compare two vectors. A second helper builds a DIB in one block of memory
 * for the conversion tests. Errors come back through a status that the library keeps between
 * calls, so it has to be read straight after the call under test. Regions hang on the image header
 * and are released with it, and a region's channel of interest counts from 1, with 0 for the whole
 * pixel.
 */
#include "Platform/Outside/Ipl/Ipl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct ImageDeleter {
    // Frees header, pixels and region together, so a test that attaches a region through SetRoi
    // need not release it.
    void operator()(IplImage* image) const
    {
        if (image != nullptr)
            iplDeallocate(image, IPL_IMAGE_ALL);
    }
};
using ImagePtr = std::unique_ptr<IplImage, ImageDeleter>;

// MakeImage passes this to the header call when the test names no sequence. Counts other than 1, 3
// and 4 get the two-letter fallback.
const char* SequenceFor(int channels)
{
    switch (channels) {
    case 1:
        return "G";
    case 3:
        return "BGR";
    case 4:
        return "BGRA";
    default:
        return "XY";
    }
}

// An allocated 8-bit image whose row padding holds 0xEE, so that tests see
// writes past the end of a row.
ImagePtr MakeImage(int channels, int width, int height, int align = IPL_ALIGN_QWORD, int alphaChannel = 0,
                   const char* sequence = nullptr)
{
    IplImage* image = iplCreateImageHeader(channels, alphaChannel, IPL_DEPTH_8U, channels == 1 ? "GRAY" : "RGB",
                                           sequence != nullptr ? sequence : SequenceFor(channels), IPL_DATA_ORDER_PIXEL,
                                           IPL_ORIGIN_TL, align, width, height, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(image, nullptr);
    // The order matters: the allocation fills the whole block, padding included, with 0xEE, then
    // iplSet clears the pixels and leaves the padding marked. A 3-channel image 2 pixels wide has
    // 6 pixel bytes in an 8-byte row, so 2 marked bytes remain.
    iplAllocateImage(image, 1, 0xEE);
    iplSet(image, 0);
    return ImagePtr(image);
}

// Addresses memory directly and ignores region and origin; `c` counts from 0, unlike a channel of
// interest. With 3 channels and an 8-byte row, (1, 1, 2) is byte 8 + 3 + 2 = 13.
BYTE& At(IplImage* image, int x, int y, int c = 0)
{
    return reinterpret_cast<BYTE*>(image->imageData)[y * image->widthStep + x * image->nChannels + c];
}

// Writes `values`, whole rows of width x channels bytes in order.
void Fill(IplImage* image, const std::vector<int>& values)
{
    // Positions skip the padding: with 6 bytes to a row and a step of 8, value 7 goes to row 1,
    // byte 1, which is offset 9. The list must not be longer than the image; a shorter one leaves
    // the rest as it was.
    const int rowBytes = image->width * image->nChannels;
    for (std::size_t i = 0; i < values.size(); ++i)
        image->imageData[(i / rowBytes) * image->widthStep + i % rowBytes] = static_cast<char>(values[i]);
}

ImagePtr MakeFilled(int channels, int width, int height, const std::vector<int>& values)
{
    ImagePtr image = MakeImage(channels, width, height);
    Fill(image.get(), values);
    return image;
}

// The inverse of Fill: the whole image, whatever its region, without the padding. The cast to BYTE
// keeps levels above 127 from reading as negative where char is signed.
std::vector<int> Read(const IplImage* image)
{
    std::vector<int> values;
    for (int y = 0; y < image->height; ++y)
        for (int i = 0; i < image->width * image->nChannels; ++i)
            values.push_back(static_cast<BYTE>(image->imageData[y * image->widthStep + i]));
    return values;
}

// Meant for images from MakeImage, which marks the padding. An image whose rows have no padding,
// such as 3 channels by 8 pixels at a step of 24, passes trivially.
bool PaddingIntact(const IplImage* image)
{
    const int rowBytes = image->width * image->nChannels;
    for (int y = 0; y < image->height; ++y)
        for (int i = rowBytes; i < image->widthStep; ++i)
            if (static_cast<BYTE>(image->imageData[y * image->widthStep + i]) != 0xEE)
                return false;
    return true;
}

// Changes an attached region in place and creates one otherwise, so an image keeps a single region
// to be freed. The bounds are not checked here; the region tests count on that.
void SetRoi(IplImage* image, int coi, int x, int y, int width, int height)
{
    if (image->roi != nullptr)
        iplSetROI(image->roi, coi, x, y, width, height);
    else
        image->roi = iplCreateROI(coi, x, y, width, height);
}

std::vector<int> RandomBytes(std::size_t count, unsigned seed)
{
    // The seed makes a run repeatable. Tests compare with the returned list itself, so the exact
    // values do not matter.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<int> values(count);
    for (int& v : values)
        v = level(random);
    return values;
}

// A DIB block: header, then `extra` (masks or colour table), then rows.
struct Dib {
    std::vector<BYTE> bytes;

    // This pointer and the pixel pointers lead into `bytes`, so they hold only while that vector
    // is not resized.
    BITMAPINFOHEADER* Header() { return reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
    BYTE* Pixels() { return bytes.data() + m_pixelOffset; }
    int Stride() const { return m_stride; }
    // Memory row `row` (0 is the first row in memory).
    BYTE* Row(int row) { return Pixels() + row * m_stride; }

    // Header plus extra entries: three masks put the pixels at 40 + 12 = 52.
    std::size_t m_pixelOffset = 0;
    int m_stride = 0;
};

Dib MakeDib(int bits, int width, int height, DWORD compression = BI_RGB, const std::vector<DWORD>& extra = {},
            DWORD colorsUsed = 0)
{
    Dib dib;
    // Rows are rounded up to 4 bytes: 2 pixels of 24 bits make 48 bits, (48 + 31) / 32 = 2 words,
    // so 8 bytes.
    dib.m_stride = (width * bits + 31) / 32 * 4;
    // A negative height marks a top-down DIB. The header keeps the sign, while the allocation
    // needs the plain row count.
    const int rows = height < 0 ? -height : height;
    dib.m_pixelOffset = sizeof(BITMAPINFOHEADER) + extra.size() * 4;
    dib.bytes.assign(dib.m_pixelOffset + static_cast<std::size_t>(dib.m_stride) * rows, 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biCompression = compression;
    header.biClrUsed = colorsUsed;
    std::memcpy(dib.bytes.data(), &header, sizeof header);
    // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
    // bytes.
    if (!extra.empty())
        std::memcpy(dib.bytes.data() + sizeof header, extra.data(), extra.size() * 4);
    return dib;
}

// Packs 0x00RRGGBB, which lies in little-endian memory as blue, green, red, 0, the layout of a
// colour table entry.
DWORD Quad(int r, int g, int b)
{
    return static_cast<DWORD>(b | g << 8 | r << 16);
}

// Widening to int lets rows be compared with plain number lists and printed as numbers when a test
// fails.
std::vector<int> Bytes(const BYTE* p, int count)
{
    return std::vector<int>(p, p + count);
}

// The four pixels (blue, green, red) of the DIB conversion tests: row 0
// then row 1.
const std::vector<int> kQuadPixels = {0x10, 0x20, 0x30, 0xFF, 0x80, 0x00, 0x08, 0x04, 0x02, 0x00, 0x00, 0xFF};

} // namespace

// The step is width x channels rounded up to the alignment: 180 x 3 = 540 becomes 544 at 8, 5 x 3
// = 15 becomes 16 at 4, and 3 x 4 = 12 becomes 32 at 32.
TEST(IplHeader, RowsAreAlignedAndSized)
{
    struct Case {
        int channels;
        int width;
        int align;
        int step;
    };
    const Case cases[] = {
        {3, 1, 8, 8}, {3, 8, 8, 24}, {3, 180, 8, 544}, {3, 5, 4, 16}, {1, 10, 8, 16}, {1, 10, 4, 12}, {4, 3, 32, 32},
    };
    for (const Case& c : cases) {
        ImagePtr image(iplCreateImageHeader(c.channels, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL,
                                            IPL_ORIGIN_TL, c.align, c.width, 3, nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
        EXPECT_EQ(image->widthStep, c.step) << c.channels << "x" << c.width << " align " << c.align;
        EXPECT_EQ(image->imageSize, c.step * 3);
        EXPECT_EQ(image->nSize, static_cast<int>(sizeof(IplImage)));
        // Creating a header must not allocate pixels; that is a separate call.
        EXPECT_EQ(image->imageData, nullptr);
        // Three characters are taken by count, so no terminator is needed.
        EXPECT_EQ(std::string(image->channelSeq, 3), "BGR");
    }
}

TEST(IplHeader, BadArgumentsGiveNullAndStatus)
{
    struct Case {
        const char* label;
        int channels;
        int alpha;
        int depth;
        int order;
        int origin;
        int align;
        int width;
        int height;
        IPLStatus status;
    };
    // Each row spoils one argument, so the status can be traced to it. In the last row the step is
    // 90000 bytes, and 90000 x 30000 = 2.7 billion is more than a signed 32-bit size can hold.
    const Case cases[] = {
        {"no channels", 0, 0, IPL_DEPTH_8U, 0, 0, 8, 4, 4, IPL_BadNumChannels},
        {"five channels", 5, 0, IPL_DEPTH_8U, 0, 0, 8, 4, 4, IPL_BadNumChannels},
        {"alpha past channels", 3, 4, IPL_DEPTH_8U, 0, 0, 8, 4, 4, IPL_BadAlphaChannel},
        {"16-bit depth", 3, 0, IPL_DEPTH_16U, 0, 0, 8, 4, 4, IPL_BadDepth},
        {"plane order", 3, 0, IPL_DEPTH_8U, IPL_DATA_ORDER_PLANE, 0, 8, 4, 4, IPL_BadOrder},
        {"origin 2", 3, 0, IPL_DEPTH_8U, 0, 2, 8, 4, 4, IPL_BadOrigin},
        {"align 3", 3, 0, IPL_DEPTH_8U, 0, 0, 3, 4, 4, IPL_BadAlign},
        {"zero width", 3, 0, IPL_DEPTH_8U, 0, 0, 8, 0, 4, IPL_BadImageSize},
        {"negative height", 3, 0, IPL_DEPTH_8U, 0, 0, 8, 4, -1, IPL_BadImageSize},
        {"over 2 GB", 3, 0, IPL_DEPTH_8U, 0, 0, 8, 30000, 30000, IPL_BadImageSize},
    };
    for (const Case& c : cases) {
        IplImage* image = iplCreateImageHeader(c.channels, c.alpha, c.depth, "RGB", "BGR", c.order, c.origin, c.align,
                                               c.width, c.height, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(image, nullptr) << c.label;
        EXPECT_EQ(iplGetErrStatus(), c.status) << c.label;
    }
}

TEST(IplHeader, AllocationFillsAndAlignsTheData)
{
    ImagePtr image(iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", 0, 0, 8, 5, 3, nullptr, nullptr, nullptr,
                                        nullptr));
    iplAllocateImage(image.get(), 1, 0x5A);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    ASSERT_NE(image->imageData, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image->imageData) % 32, 0u);
    // Runs over imageSize, so the padding has to be filled as well as the pixels.
    for (int i = 0; i < image->imageSize; ++i)
        ASSERT_EQ(static_cast<BYTE>(image->imageData[i]), 0x5A);
    // With the fill flag off the value 0x5A must be ignored and the data come out as zeros, even
    // though this image already had data.
    iplAllocateImage(image.get(), 0, 0x5A);
    for (int i = 0; i < image->imageSize; ++i)
        ASSERT_EQ(image->imageData[i], 0);

    iplAllocateImage(nullptr, 1, 0);
    EXPECT_EQ(iplGetErrStatus(), IPL_HeaderIsNull);

    // For writing: aligned, and only the padding after each row's 15 bytes
    // cleared.
    iplAllocateImage(image.get(), 1, 0x5A);
    iplAllocateImageForWriting(image.get());
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image->imageData) % 32, 0u);
    // Five pixels of 3 channels use 15 bytes and the step is 16. Without this check the loop below
    // could pass with no padding to look at.
    ASSERT_GT(image->widthStep, 15);
    for (int y = 0; y < image->height; ++y)
        for (int x = 15; x < image->widthStep; ++x)
            ASSERT_EQ(image->imageData[y * image->widthStep + x], 0) << y << " " << x;
    iplAllocateImageForWriting(nullptr);
    EXPECT_EQ(iplGetErrStatus(), IPL_HeaderIsNull);
}

TEST(IplHeader, DeallocatingTheRoiKeepsTheImage)
{
    ImagePtr image = MakeImage(3, 4, 4);
    SetRoi(image.get(), 1, 1, 1, 2, 2);
    // Releases the region alone; the header's pointer to it must become null, or later calls would
    // follow a freed region.
    iplDeallocate(image.get(), IPL_IMAGE_ROI);
    EXPECT_EQ(image->roi, nullptr);
    EXPECT_NE(image->imageData, nullptr);
    iplSet(image.get(), 7);
    // Pixel (3, 3) lies outside the old 2 x 2 region and its third channel outside the old channel
    // of interest, so a 7 here shows that both limits are gone.
    EXPECT_EQ(At(image.get(), 3, 3, 2), 7);
}

TEST(IplStatus, EachCallSetsTheStatus)
{
    iplSet(nullptr, 0);
    EXPECT_EQ(iplGetErrStatus(), IPL_HeaderIsNull);
    ImagePtr image = MakeImage(1, 2, 2);
    iplSet(image.get(), 1);
    // A call that succeeds must overwrite the error left by an earlier one; otherwise status
    // checks would report old failures.
    EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
    iplSetErrStatus(IPL_StsError);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsError);
}

TEST(IplRegion, BadRegionsFailAndChangeNothing)
{
    struct Case {
        const char* label;
        int coi;
        int x;
        int y;
        int width;
        int height;
        IPLStatus status;
    };
    // The image is 4 x 4, so x 2 with width 3 ends at 5, and y 3 with height 2 does too.
    const Case cases[] = {
        {"past the right edge", 0, 2, 0, 3, 1, IPL_BadROISize},
        {"past the bottom", 0, 0, 3, 1, 2, IPL_BadROISize},
        {"negative offset", 0, -1, 0, 1, 1, IPL_BadROISize},
        {"empty", 0, 0, 0, 0, 1, IPL_BadROISize},
        {"coi 4 of 3 channels", 4, 0, 0, 1, 1, IPL_BadCOI},
    };
    for (const Case& c : cases) {
        ImagePtr image = MakeImage(3, 4, 4);
        SetRoi(image.get(), c.coi, c.x, c.y, c.width, c.height);
        iplSet(image.get(), 9);
        // The status belongs to iplSet: a bad region must be caught when it is used, before a byte
        // is written. The 48 zeros are 4 x 4 pixels of 3 channels.
        EXPECT_EQ(iplGetErrStatus(), c.status) << c.label;
        EXPECT_EQ(Read(image.get()), std::vector<int>(48, 0)) << c.label;
    }
}

TEST(IplSet, FillsTheRegionOrItsChannel)
{
    struct Case {
        const char* label;
        bool roi;
        int coi;
        std::vector<int> expected;
    };
    // The region is the last pixel, bytes 9 to 11 of 12. Channel 2 counts from 1, so it is byte
    // 10.
    const Case cases[] = {
        {"whole image", false, 0, std::vector<int>(12, 200)},
        {"region", true, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 200, 200}},
        {"channel 2 of a region", true, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0}},
    };
    for (const Case& c : cases) {
        ImagePtr image = MakeImage(3, 2, 2);
        if (c.roi)
            SetRoi(image.get(), c.coi, 1, 1, 1, 1);
        // 456 does not fit a byte, and its low 8 bits, 200, are what must be stored.
        iplSet(image.get(), 200 + 256);
        EXPECT_EQ(Read(image.get()), c.expected) << c.label;
        EXPECT_TRUE(PaddingIntact(image.get())) << c.label;
    }
}

// The source region starts at 6 and holds 6 7 8 over 10 11 12; the target region is 2 wide and 3
// high. They share 2 x 2, so 6 7 and 10 11 are copied and the target's third row stays 0.
TEST(IplCopy, CopiesTheSharedPartOfTheRegions)
{
    ImagePtr src = MakeFilled(1, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ImagePtr dst = MakeImage(1, 4, 3);
    SetRoi(src.get(), 0, 1, 1, 3, 2);
    SetRoi(dst.get(), 0, 0, 0, 2, 3);
    iplCopy(src.get(), dst.get());
    EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
    EXPECT_EQ(Read(dst.get()), (std::vector<int>{6, 7, 0, 0, 10, 11, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(PaddingIntact(dst.get()));
}

TEST(IplCopy, ChannelOfInterestPicksOneChannel)
{
    struct Case {
        const char* label;
        int srcChannels;
        int srcCoi;
        int dstChannels;
        int dstCoi;
        std::vector<int> expected;
    };
    // The source pixels are 10 20 30 and 40 50 60, so channel 1 yields 10 and 40. With a channel
    // picked on the source alone, a target of 3 channels takes it in the same position, and its
    // other channels stay 0.
    const Case cases[] = {
        {"coi 1 of 3 channels into 1 channel", 3, 1, 1, 0, {10, 40}},
        {"coi 3 of 3 channels into 1 channel", 3, 3, 1, 0, {30, 60}},
        {"1 channel into coi 2", 1, 0, 3, 2, {0, 10, 0, 0, 20, 0}},
        {"coi 2 to coi 3", 3, 2, 3, 3, {0, 0, 20, 0, 0, 50}},
        {"coi on the source only", 3, 2, 3, 0, {0, 20, 0, 0, 50, 0}},
    };
    for (const Case& c : cases) {
        ImagePtr src = MakeFilled(c.srcChannels, 2, 1,
                                  c.srcChannels == 1 ? std::vector<int>{10, 20} : std::vector<int>{10, 20, 30, 40, 50, 60});
        ImagePtr dst = MakeImage(c.dstChannels, 2, 1);
        // A channel of 0 attaches no region, so these cases also cover images without one.
        if (c.srcCoi != 0)
            SetRoi(src.get(), c.srcCoi, 0, 0, 2, 1);
        if (c.dstCoi != 0)
            SetRoi(dst.get(), c.dstCoi, 0, 0, 2, 1);
        iplCopy(src.get(), dst.get());
        EXPECT_EQ(iplGetErrStatus(), IPL_StsOk) << c.label;
        EXPECT_EQ(Read(dst.get()), c.expected) << c.label;
    }
}

// Copying 3 channels to 1 is ambiguous unless a channel of interest picks one, so it must fail.
TEST(IplCopy, DifferentChannelCountsWithoutCoiFail)
{
    ImagePtr src = MakeImage(3, 2, 2);
    ImagePtr dst = MakeImage(1, 2, 2);
    iplCopy(src.get(), dst.get());
    EXPECT_EQ(iplGetErrStatus(), IPL_BadNumChannels);
}

TEST(IplCopy, OverlappingRegionsOfOneImageCopyAsIfThroughABuffer)
{
    ImagePtr image = MakeFilled(1, 5, 1, {1, 2, 3, 4, 5});
    // The same image as source (columns 0-3) and destination (columns 1-4):
    // a second header over the same pixels carries the other region.
    IplImage alias = *image;
    alias.roi = iplCreateROI(0, 0, 0, 4, 1);
    // Attached after the header was copied, so the two headers hold separate regions over shared
    // pixels.
    SetRoi(image.get(), 0, 1, 0, 4, 1);
    // A plain left-to-right copy would read bytes it had just written and give 1 1 1 1 1; the
    // right result needs the old values 1 2 3 4.
    iplCopy(&alias, image.get());
    // The alias is a bare struct with no ImagePtr, so its region has to be freed by hand.
    iplDeleteROI(alias.roi);
    iplDeallocate(image.get(), IPL_IMAGE_ROI);
    EXPECT_EQ(Read(image.get()), (std::vector<int>{1, 1, 2, 3, 4}));
}

TEST(IplMirror, FlipsAboutEitherAxis)
{
    struct Case {
        int axis;
        std::vector<int> expected;
    };
    // Axis 0 swaps the rows, 1 reverses within each row, and -1 does both.
    const Case cases[] = {
        {0, {4, 5, 6, 1, 2, 3}},
        {1, {3, 2, 1, 6, 5, 4}},
        {-1, {6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        ImagePtr src = MakeFilled(1, 3, 2, {1, 2, 3, 4, 5, 6});
        ImagePtr dst = MakeImage(1, 3, 2);
        iplMirror(src.get(), dst.get(), c.axis);
        EXPECT_EQ(Read(dst.get()), c.expected) << "axis " << c.axis;
        // Repeats the flip with one image as source and target, where an overwritten pixel may
        // still be needed for its partner.
        iplMirror(src.get(), src.get(), c.axis);
        EXPECT_EQ(Read(src.get()), c.expected) << "in place, axis " << c.axis;
    }
}

// A flip by bytes would give 6 5 4 3 2 1; pixels must change places with their channel order kept.
TEST(IplMirror, KeepsPixelsWholeAndRejectsOtherAxes)
{
    ImagePtr src = MakeFilled(3, 2, 1, {1, 2, 3, 4, 5, 6});
    ImagePtr dst = MakeImage(3, 2, 1);
    iplMirror(src.get(), dst.get(), 1);
    EXPECT_EQ(Read(dst.get()), (std::vector<int>{4, 5, 6, 1, 2, 3}));
    iplMirror(src.get(), dst.get(), 2);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
}

// At 4/2 both ways a source pixel fills a 2 x 2 block.
TEST(IplZoom, NearestNeighbourRepeatsPixels)
{
    ImagePtr src = MakeFilled(1, 2, 2, {7, 9, 11, 13});
    ImagePtr dst = MakeImage(1, 4, 4);
    iplZoom(src.get(), dst.get(), 4, 2, 4, 2, IPL_INTER_NN);
    EXPECT_EQ(Read(dst.get()), (std::vector<int>{7, 7, 9, 9, 7, 7, 9, 9, 11, 11, 13, 13, 11, 11, 13, 13}));
}

// Target pixel i samples at (i + 0.5) / 2 - 0.5, which is -0.25, 0.25, 0.75 and 1.25. Positions
// outside the image are held at the edge pixel, so the first row is 0, 25, 75, 100. The second row
// is a quarter of the way down and adds 25.
TEST(IplZoom, LinearInterpolatesBetweenPixelCentres)
{
    ImagePtr src = MakeFilled(1, 2, 2, {0, 100, 100, 200});
    ImagePtr dst = MakeImage(1, 4, 4);
    iplZoom(src.get(), dst.get(), 4, 2, 4, 2, IPL_INTER_LINEAR);
    EXPECT_EQ(Read(dst.get()),
              (std::vector<int>{0, 25, 75, 100, 25, 50, 100, 125, 75, 100, 150, 175, 100, 125, 175, 200}));
}

// 3 pixels x 5/2 = 7.5 is cut to 7 columns. Column i takes source pixel (i + 0.5) x 2/5 rounded
// down: 0 0 1 1 1 2 2. The 99s mark what must stay untouched, here three columns and the second
// row.
TEST(IplZoom, ScaledSizeIsTheRegionTimesTheFraction)
{
    ImagePtr src = MakeFilled(1, 3, 1, {10, 20, 30});
    ImagePtr dst = MakeImage(1, 10, 2);
    iplSet(dst.get(), 99);
    iplZoom(src.get(), dst.get(), 5, 2, 1, 1, IPL_INTER_NN);
    const std::vector<int> values = Read(dst.get());
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 10),
              (std::vector<int>{10, 10, 20, 20, 20, 30, 30, 99, 99, 99}));
    EXPECT_EQ(std::vector<int>(values.begin() + 10, values.end()), std::vector<int>(10, 99));
}

TEST(IplDecimate, LinearAveragesTheCoveredSpan)
{
    struct Case {
        const char* label;
        std::vector<int> row;
        int xDst;
        int xSrc;
        std::vector<int> expected;
    };
    // Half averages pairs, and (30 + 41) / 2 = 35.5 rounds up to 36. At two thirds a target pixel
    // covers 1.5 source pixels: (0 + 90 x 0.5) / 1.5 = 30 and (90 x 0.5 + 180) / 1.5 = 150.
    const Case cases[] = {
        {"half", {10, 20, 30, 41}, 1, 2, {15, 36}},
        {"two thirds", {0, 90, 180}, 2, 3, {30, 150}},
        {"one", {3, 200, 17}, 1, 1, {3, 200, 17}},
    };
    for (const Case& c : cases) {
        const int width = static_cast<int>(c.row.size());
        ImagePtr src = MakeFilled(1, width, 1, c.row);
        ImagePtr dst = MakeImage(1, static_cast<int>(c.expected.size()), 1);
        iplDecimate(src.get(), dst.get(), c.xDst, c.xSrc, 1, 1, IPL_INTER_LINEAR);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsOk) << c.label;
        EXPECT_EQ(Read(dst.get()), c.expected) << c.label;
    }
}

// The target centres fall at (i + 0.5) x 2 = 1 and 3, so the second and fourth pixels are taken,
// not the first and third.
TEST(IplDecimate, NearestNeighbourSamplesPixelCentres)
{
    ImagePtr src = MakeFilled(1, 4, 1, {10, 20, 30, 41});
    ImagePtr dst = MakeImage(1, 2, 1);
    iplDecimate(src.get(), dst.get(), 1, 2, 1, 1, IPL_INTER_NN);
    EXPECT_EQ(Read(dst.get()), (std::vector<int>{20, 41}));
}

TEST(IplScaling, FlatImagesStayFlatAndFactorOneCopies)
{
    struct Case {
        int xDst;
        int xSrc;
        int yDst;
        int ySrc;
        int interpolate;
        bool zoom;
    };
    // The fractions are mostly awkward, so that weights which do not add up to exactly one would
    // shift the flat level.
    const Case cases[] = {
        {3, 1, 7, 3, IPL_INTER_LINEAR, true}, {5, 4, 2, 1, IPL_INTER_NN, true},   {9, 7, 9, 7, IPL_INTER_SUPER, true},
        {1, 3, 2, 7, IPL_INTER_LINEAR, false}, {3, 5, 1, 1, IPL_INTER_NN, false},
    };
    for (const Case& c : cases) {
        ImagePtr src = MakeImage(3, 21, 14);
        iplSet(src.get(), 173);
        // Multiplying before dividing cuts the size down once, at the end: 14 rows x 7/3 gives 32.
        ImagePtr dst = MakeImage(3, 21 * c.xDst / c.xSrc, 14 * c.yDst / c.ySrc);
        if (c.zoom)
            iplZoom(src.get(), dst.get(), c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate);
        else
            iplDecimate(src.get(), dst.get(), c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate);
        EXPECT_EQ(Read(dst.get()), std::vector<int>(dst->width * dst->height * 3, 173))
            << c.xDst << "/" << c.xSrc << " x " << c.yDst << "/" << c.ySrc;
        EXPECT_TRUE(PaddingIntact(dst.get()));
    }
    // At a factor of one a filter has nothing to blend, so noise must come through unchanged. Rows
    // of 33 bytes also make sure there is padding to step over.
    const std::vector<int> picture = RandomBytes(11 * 6 * 3, 1);
    for (int interpolate : {IPL_INTER_NN, IPL_INTER_LINEAR, IPL_INTER_SUPER}) {
        ImagePtr src = MakeFilled(3, 11, 6, picture);
        ImagePtr zoomed = MakeImage(3, 11, 6);
        ImagePtr decimated = MakeImage(3, 11, 6);
        iplZoom(src.get(), zoomed.get(), 1, 1, 1, 1, interpolate);
        iplDecimate(src.get(), decimated.get(), 1, 1, 1, 1, interpolate);
        EXPECT_EQ(Read(zoomed.get()), picture) << interpolate;
        EXPECT_EQ(Read(decimated.get()), picture) << interpolate;
    }
}

// Zoom takes no fraction below one and decimate none above one; a zero divisor and an unknown
// filter number are refused as well.
TEST(IplScaling, WrongFractionsOrFiltersAreRejected)
{
    ImagePtr src = MakeImage(1, 4, 4);
    ImagePtr dst = MakeImage(1, 4, 4);
    iplZoom(src.get(), dst.get(), 1, 2, 1, 1, IPL_INTER_NN);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplZoom(src.get(), dst.get(), 1, 0, 1, 1, IPL_INTER_NN);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplDecimate(src.get(), dst.get(), 2, 1, 1, 1, IPL_INTER_NN);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplDecimate(src.get(), dst.get(), 1, 2, 1, 1, 7);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
}

// Channel 2 of source columns 1 and 2 is 5 and 8, doubled into target columns 1 to 4. Target
// column 0 lies outside its region and stays 0.
TEST(IplScaling, HonoursRegionsAndChannelOfInterest)
{
    ImagePtr src = MakeFilled(3, 3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    ImagePtr dst = MakeImage(1, 5, 1);
    SetRoi(src.get(), 2, 1, 0, 2, 1);
    SetRoi(dst.get(), 0, 1, 0, 4, 1);
    iplZoom(src.get(), dst.get(), 2, 1, 1, 1, IPL_INTER_NN);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
    EXPECT_EQ(Read(dst.get()), (std::vector<int>{0, 5, 5, 8, 8}));
}

// The anchor is the target pixel's place inside the box, and positions past the end repeat the
// edge pixel. Centred on the last pixel the box sees 0, 91, 91, so 182 / 3 rounds to 61; two wide,
// (0 + 91) / 2 = 45.5 rounds up to 46.
TEST(IplBlur, AveragesTheBoxAroundTheAnchorWithRepeatedEdges)
{
    struct Case {
        const char* label;
        int cols;
        int rows;
        int anchorX;
        int anchorY;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"3 wide, centred", 3, 1, 1, 0, {0, 0, 30, 61}},
        {"3 wide, anchored left", 3, 1, 0, 0, {0, 30, 61, 91}},
        {"1 x 1", 1, 1, 0, 0, {0, 0, 0, 91}},
        {"2 wide rounds halves up", 2, 1, 0, 0, {0, 0, 46, 91}},
    };
    for (const Case& c : cases) {
        ImagePtr row = MakeFilled(1, 4, 1, {0, 0, 0, 91});
        ImagePtr out = MakeImage(1, 4, 1);
        iplBlur(row.get(), out.get(), c.cols, c.rows, c.anchorX, c.anchorY);
        EXPECT_EQ(Read(out.get()), c.expected) << c.label;

        ImagePtr column = MakeFilled(1, 1, 4, {0, 0, 0, 91});
        // The same case turned on its side, with columns and rows and both anchors swapped. Source
        // and target are one image, so sums must not pick up results already written.
        iplBlur(column.get(), column.get(), c.rows, c.cols, c.anchorY, c.anchorX);
        EXPECT_EQ(Read(column.get()), c.expected) << c.label << ", down a column in place";
    }
}

TEST(IplBlur, BlursEveryChannelOrTheChannelOfInterest)
{
    ImagePtr image = MakeFilled(3, 3, 3, std::vector<int>(27, 0));
    At(image.get(), 1, 1, 0) = 90;
    At(image.get(), 1, 1, 2) = 180;
    ImagePtr out = MakeImage(3, 3, 3);
    // The centre pixel is counted once in the box of all nine targets, edges repeated, so the
    // result is flat: 90 / 9 = 10 and 180 / 9 = 20.
    iplBlur(image.get(), out.get(), 3, 3, 1, 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Bytes(reinterpret_cast<BYTE*>(&At(out.get(), i % 3, i / 3)), 3), (std::vector<int>{10, 0, 20}));

    // Limits the next blur to the third channel, so the first keeps its 90 at the centre and 0 at
    // the corner.
    SetRoi(image.get(), 3, 0, 0, 3, 3);
    iplBlur(image.get(), image.get(), 3, 3, 1, 1);
    EXPECT_EQ(Bytes(reinterpret_cast<BYTE*>(&At(image.get(), 0, 0)), 3), (std::vector<int>{0, 0, 20}));
    EXPECT_EQ(Bytes(reinterpret_cast<BYTE*>(&At(image.get(), 1, 1)), 3), (std::vector<int>{90, 0, 20}));

    // A box 3 wide has anchors 0 to 2, so 3 is refused; the call after it has a box with no
    // columns.
    iplBlur(image.get(), out.get(), 3, 3, 3, 0);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplBlur(image.get(), out.get(), 0, 3, 0, 0);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
}

// For "over", A weighs 160 and B 96 x (255 - 160) / 255 = 35.76, a result alpha of 195.76. The
// weighted sum 35576 divided by 255 gives 140, the undivided result; divided by the alpha it gives
// 182.
TEST(IplComposite, ConstantAlphasFollowThePorterDuffRules)
{
    struct Case {
        const char* label;
        int type;
        BOOL premul;
        BOOL divide;
        int expected;
    };
    // A = 200 with alpha 160, B = 100 with alpha 96.
    const Case cases[] = {
        {"over", IPL_COMPOSITE_OVER, 0, 1, 182},    {"over, not divided", IPL_COMPOSITE_OVER, 0, 0, 140},
        {"in", IPL_COMPOSITE_IN, 0, 1, 200},        {"in, not divided", IPL_COMPOSITE_IN, 0, 0, 47},
        {"out", IPL_COMPOSITE_OUT, 0, 1, 200},      {"out, not divided", IPL_COMPOSITE_OUT, 0, 0, 78},
        {"atop", IPL_COMPOSITE_ATOP, 0, 1, 163},    {"atop, not divided", IPL_COMPOSITE_ATOP, 0, 0, 61},
        {"xor", IPL_COMPOSITE_XOR, 0, 1, 174},      {"xor, not divided", IPL_COMPOSITE_XOR, 0, 0, 92},
        {"plus", IPL_COMPOSITE_PLUS, 0, 1, 163},    {"over, premultiplied", IPL_COMPOSITE_OVER, 1, 0, 237},
        {"in, premultiplied", IPL_COMPOSITE_IN, 1, 0, 75},
    };
    for (const Case& c : cases) {
        ImagePtr a = MakeFilled(3, 1, 1, {200, 200, 200});
        ImagePtr b = MakeFilled(3, 1, 1, {100, 100, 100});
        ImagePtr d = MakeImage(3, 1, 1);
        // Premultiplied colours are not weighted by their own alpha again: "over" is 200 + 100 x
        // 95 / 255 = 237 and "in" is 200 x 96 / 255 = 75.
        iplAlphaCompositeC(a.get(), b.get(), d.get(), c.type, 160, 96, c.premul, c.divide);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsOk) << c.label;
        EXPECT_EQ(Read(d.get()), std::vector<int>(3, c.expected)) << c.label;
    }
}

TEST(IplComposite, ConstantOverLimitsAndDissolveWeights)
{
    struct Case {
        int aA;
        int aB;
        int expected;
    };
    // A = 200, B = 100; the blends' alphas are 255 - a and a.
    const Case cases[] = {{255, 0, 200}, {0, 255, 100}, {127, 128, 166}, {300, -4, 200}, {255, 255, 200}, {0, 0, 0}};
    // The pair 300 and -4 must act as 255 and 0. For 127 and 128 the weights are 127 x 255 and 128
    // x 128, giving 166 rather than the even mix of 150. With both alphas 0 nothing is left to
    // divide by, and the result must be 0.
    for (const Case& c : cases) {
        ImagePtr a = MakeFilled(1, 3, 1, {200, 200, 200});
        ImagePtr b = MakeFilled(1, 3, 1, {100, 100, 100});
        ImagePtr d = MakeImage(1, 3, 1);
        iplAlphaCompositeC(a.get(), b.get(), d.get(), IPL_COMPOSITE_OVER, c.aA, c.aB, FALSE, TRUE);
        EXPECT_EQ(Read(d.get()), std::vector<int>(3, c.expected)) << c.aA << "/" << c.aB;
    }
}

TEST(IplComposite, ConstantDissolveMatchesTheFormulaForEveryPairOfLevelsAndEveryAlpha)
{
    // Every pair of levels (A = x, B = y) on three channels, so that a row
    // is one run of bytes, blended at every dissolve alpha.
    ImagePtr a = MakeImage(3, 256, 256);
    ImagePtr b = MakeImage(3, 256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 3; ++c) {
                At(a.get(), x, y, c) = static_cast<BYTE>(x);
                At(b.get(), x, y, c) = static_cast<BYTE>(y);
            }
    ImagePtr d = MakeImage(3, 256, 256);
    for (int alpha = 0; alpha < 256; ++alpha) {
        const int aA = 255 - alpha;
        // Both weights carry a factor of 255 so that they stay whole numbers. At alpha 128 they
        // are 127 x 255 = 32385 and 128 x 128 = 16384.
        const int wA = 255 * aA;
        const int wB = (255 - aA) * alpha;
        const int den = wA + wB;
        iplAlphaCompositeC(a.get(), b.get(), d.get(), IPL_COMPOSITE_OVER, aA, alpha, FALSE, TRUE);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Adding half the divisor rounds to nearest. With x 200, y 100 and alpha 128
                    // this is 8115400 / 48769, so 166.
                    const int expected = den == 0 ? 0 : (x * wA + y * wB + den / 2) / den;
                    // A plain comparison, as it runs about 50 million times; the message is built
                    // on a mismatch, and FAIL then ends the test.
                    if (At(d.get(), x, y, c) != expected)
                        FAIL() << x << " " << y << " " << alpha << ": " << int{At(d.get(), x, y, c)} << " for "
                               << expected;
                }
    }
}

TEST(IplComposite, MaskOverOpaqueImageMatchesTheFormulaForEveryLevel)
{
    // Every pair of colour level (x) and alpha (y), over three B levels.
    ImagePtr a = MakeImage(1, 256, 256);
    ImagePtr mask = MakeImage(1, 256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            At(a.get(), x, y) = static_cast<BYTE>(x);
            At(mask.get(), x, y) = static_cast<BYTE>(y);
        }
    for (int level : {0, 77, 255}) {
        ImagePtr b = MakeImage(1, 256, 256);
        iplSet(b.get(), level);
        ImagePtr d = MakeImage(1, 256, 256);
        // The null second mask makes B opaque, as it has no alpha channel either, and the last
        // null asks for no result alpha.
        iplAlphaComposite(a.get(), b.get(), d.get(), IPL_COMPOSITE_OVER, mask.get(), nullptr, nullptr, FALSE, TRUE);
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // B's weight is what the mask leaves over, 255 - y. For x 200, y 128 and level 77
                // the sum is 25600 + 9779 = 35379, and a 255th of that rounds to 139. The factor
                // 255 cancels against the 65025 = 255 x 255 below.
                const int weighted = 255 * (x * y + level * (255 - y));
                ASSERT_EQ(At(d.get(), x, y), (weighted + 65025 / 2) / 65025) << x << " " << y << " " << level;
            }
    }
}

TEST(IplComposite, MaskSelectsPerPixelWithinRegions)
{
    ImagePtr a = MakeFilled(3, 3, 1, {200, 200, 200, 200, 200, 200, 200, 200, 200});
    ImagePtr b = MakeFilled(3, 3, 1, {100, 100, 100, 100, 100, 100, 100, 100, 100});
    ImagePtr mask = MakeFilled(1, 4, 1, {9, 255, 0, 128});
    // The mask's region starts at its second pixel, so the 9 is skipped and 255, 0 and 128 line up
    // with the three image pixels. The last gives 100 + 100 x 128 / 255 = 150.
    SetRoi(mask.get(), 0, 1, 0, 3, 1);
    // B is also the target, so its pixels are read and replaced in one pass.
    iplAlphaComposite(a.get(), b.get(), b.get(), IPL_COMPOSITE_OVER, mask.get(), nullptr, nullptr, FALSE, TRUE);
    EXPECT_EQ(Read(b.get()), (std::vector<int>{200, 200, 200, 100, 100, 100, 150, 150, 150}));
}

TEST(IplComposite, AlphaChannelsAndResultAlpha)
{
    // BGRA images: A carries its alpha in channel 4; the destination gets
    // the result alpha there.
    ImagePtr a = MakeImage(4, 1, 1, IPL_ALIGN_QWORD, 4);
    ImagePtr b = MakeImage(4, 1, 1, IPL_ALIGN_QWORD, 4);
    ImagePtr d = MakeImage(4, 1, 1, IPL_ALIGN_QWORD, 4);
    Fill(a.get(), {200, 200, 200, 160});
    Fill(b.get(), {100, 100, 100, 96});
    // No masks are passed, so the alphas 160 and 96 must come from the images' own fourth channel.
    // The result alpha is 160 + 35.76, rounded to 196.
    iplAlphaComposite(a.get(), b.get(), d.get(), IPL_COMPOSITE_OVER, nullptr, nullptr, nullptr, FALSE, TRUE);
    EXPECT_EQ(Read(d.get()), (std::vector<int>{182, 182, 182, 196}));

    ImagePtr alphaOut = MakeImage(1, 1, 1);
    ImagePtr plainA = MakeFilled(3, 1, 1, {200, 200, 200});
    ImagePtr plainB = MakeFilled(3, 1, 1, {100, 100, 100});
    ImagePtr plainD = MakeImage(3, 1, 1);
    ImagePtr alphaA = MakeFilled(1, 1, 1, {160});
    ImagePtr alphaB = MakeFilled(1, 1, 1, {96});
    // The same blend with alphas in separate one-channel images must give the same colour and the
    // same alpha.
    iplAlphaComposite(plainA.get(), plainB.get(), plainD.get(), IPL_COMPOSITE_OVER, alphaA.get(), alphaB.get(),
                      alphaOut.get(), FALSE, TRUE);
    EXPECT_EQ(Read(plainD.get()), (std::vector<int>{182, 182, 182}));
    EXPECT_EQ(Read(alphaOut.get()), (std::vector<int>{196}));
}

TEST(IplComposite, ChannelOfInterestLimitsTheChannels)
{
    ImagePtr a = MakeFilled(3, 2, 1, {200, 200, 200, 200, 200, 200});
    ImagePtr b = MakeFilled(3, 2, 1, {100, 100, 100, 100, 100, 100});
    // The region sits on B, which is also the target, while A has none: only the middle channel
    // may take A's 200.
    SetRoi(b.get(), 2, 0, 0, 2, 1);
    iplAlphaCompositeC(a.get(), b.get(), b.get(), IPL_COMPOSITE_OVER, 255, 255, FALSE, TRUE);
    EXPECT_EQ(Read(b.get()), (std::vector<int>{100, 200, 100, 100, 200, 100}));
}

TEST(IplComposite, MismatchedImagesAndUnknownTypesFail)
{
    ImagePtr a = MakeImage(3, 2, 2);
    ImagePtr gray = MakeImage(1, 2, 2);
    // A and the target agree here, so the refusal must come from B's single channel.
    iplAlphaCompositeC(a.get(), gray.get(), a.get(), IPL_COMPOSITE_OVER, 1, 1, FALSE, TRUE);
    EXPECT_EQ(iplGetErrStatus(), IPL_BadNumChannels);
    iplAlphaCompositeC(a.get(), a.get(), a.get(), 6, 1, 1, FALSE, TRUE);
    EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
    iplAlphaComposite(a.get(), nullptr, a.get(), IPL_COMPOSITE_OVER, nullptr, nullptr, nullptr, FALSE, TRUE);
    EXPECT_EQ(iplGetErrStatus(), IPL_HeaderIsNull);
}

TEST(IplDib, WritesEveryDepthWithPaddedRowsBottomUp)
{
    struct Case {
        const char* label;
        int bits;
        DWORD compression;
        std::vector<DWORD> extra;
        std::vector<int> firstRow;
        std::vector<int> secondRow;
    };
    // These are the four pixel colours themselves, so the 8-bit case has an exact match for each
    // and the expected indices do not depend on how a nearest colour is chosen.
    const std::vector<DWORD> table = {Quad(0x30, 0x20, 0x10), Quad(0x00, 0x80, 0xFF), Quad(0x02, 0x04, 0x08),
                                      Quad(0xFF, 0x00, 0x00)};
    const Case cases[] = {
        {"24 bits", 24, BI_RGB, {}, {0x08, 0x04, 0x02, 0x00, 0x00, 0xFF, 0, 0}, {0x10, 0x20, 0x30, 0xFF, 0x80, 0x00, 0, 0}},
        {"32 bits", 32, BI_RGB, {}, {0x08, 0x04, 0x02, 0, 0x00, 0x00, 0xFF, 0}, {0x10, 0x20, 0x30, 0, 0xFF, 0x80, 0x00, 0}},
        {"16 bits 5-5-5", 16, BI_RGB, {}, {0x01, 0x00, 0x00, 0x7C}, {0x82, 0x18, 0x1F, 0x02}},
        {"16 bits 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0x21, 0x00, 0x00, 0xF8}, {0x02, 0x31, 0x1F, 0x04}},
        {"8 bits", 8, BI_RGB, table, {2, 3, 0, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        ImagePtr image = MakeFilled(3, 2, 2, kQuadPixels);
        Dib dib = MakeDib(c.bits, 2, 2, c.compression, c.extra, c.bits == 8 ? 4 : 0);
        std::memset(dib.Pixels(), 0, dib.bytes.size() - dib.m_pixelOffset);
        iplConvertToDIB(image.get(), dib.Header(), IPL_DITHER_NONE, IPL_PALCONV_NONE);
        EXPECT_EQ(iplGetErrStatus(), IPL_StsOk) << c.label;
        // A bottom-up DIB starts with the picture's lower row. In 5-5-5 its first pixel, blue 8,
        // green 4, red 2, keeps just blue 1, stored as 01 00, and pure red becomes 0x7C00, stored
        // as 00 7C.
        EXPECT_EQ(Bytes(dib.Row(0), dib.Stride()), c.firstRow) << c.label;
        EXPECT_EQ(Bytes(dib.Row(1), dib.Stride()), c.secondRow) << c.label;
    }
}

TEST(IplDib, ReadsBackEveryDepthAcrossRowStrides)
{
    struct Case {
        const char* label;
        int bits;
        DWORD compression;
        std::vector<DWORD> masks;
        int keptBits[3];
    };
    const Case cases[] = {
        {"24 bits", 24, BI_RGB, {}, {8, 8, 8}},
        {"32 bits", 32, BI_RGB, {}, {8, 8, 8}},
        {"16 bits 5-5-5", 16, BI_RGB, {}, {5, 5, 5}},
        {"16 bits 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {5, 6, 5}},
        {"32 bits with masks", 32, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}, {8, 8, 8}},
    };
    for (const Case& c : cases) {
        // At 24 bits these widths give strides of 4, 8, 12, 12 and 16 bytes, so the padding runs
        // from none to 3 bytes.
        for (int width = 1; width <= 5; ++width) {
            const std::vector<int> picture = RandomBytes(static_cast<std::size_t>(width) * 3 * 3, width);
            ImagePtr image = MakeFilled(3, width, 3, picture);
            Dib dib = MakeDib(c.bits, width, 3, c.compression, c.masks);
            // Error diffusion is requested on purpose: at these depths it must have no effect,
            // since the expected values below are plain truncation.
            iplConvertToDIB(image.get(), dib.Header(), IPL_DITHER_FS, IPL_PALCONV_NONE);
            ImagePtr back = MakeImage(3, width, 3);
            iplConvertFromDIB(dib.Header(), back.get());
            ASSERT_EQ(iplGetErrStatus(), IPL_StsOk) << c.label;
            EXPECT_TRUE(PaddingIntact(back.get())) << c.label;
            const std::vector<int> values = Read(back.get());
            // The rows read from a block of their own give the same picture.
            const std::vector<BYTE> rows(dib.Pixels(), dib.bytes.data() + dib.bytes.size());
            ImagePtr apart = MakeImage(3, width, 3);
            iplConvertFromDIBSep(dib.Header(), reinterpret_cast<const char*>(rows.data()), apart.get());
            ASSERT_EQ(iplGetErrStatus(), IPL_StsOk) << c.label;
            EXPECT_EQ(Read(apart.get()), values) << c.label << " width " << width;
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Blue, green, red keep their top bits; the rest repeats
                // them.
                const int channel = static_cast<int>(i % 3);
                // The table lists red, green, blue, while pixels are stored blue first, hence the
                // reversed index.
                const int bits = c.keptBits[2 - channel];
                const int top = picture[i] >> (8 - bits);
                int expected = 0;
                // Rebuilds a byte from its kept bits. With 5 bits, 0x82 keeps 16: at position 3
                // that adds 128, at position -2 it adds 16 >> 2 = 4, so 132 is expected. With 8
                // bits the first step is already complete.
                for (int pos = 8 - bits;; pos -= bits) {
                    expected |= pos >= 0 ? top << pos : top >> -pos;
                    if (pos <= 0)
                        break;
                }
                ASSERT_EQ(values[i], expected) << c.label << " width " << width << " value " << i;
            }
        }
    }
}

TEST(IplDib, TopDownDibsAndBottomLeftImagesKeepRowOrder)
{
    ImagePtr image = MakeFilled(3, 2, 2, kQuadPixels);
    Dib topDown = MakeDib(24, 2, -2);
    iplConvertToDIB(image.get(), topDown.Header(), IPL_DITHER_NONE, IPL_PALCONV_NONE);
    EXPECT_EQ(Bytes(topDown.Row(0), 6), (std::vector<int>{0x10, 0x20, 0x30, 0xFF, 0x80, 0x00}));

    // The same bytes now count as stored bottom row first, which is a bottom-up DIB's own order,
    // so they must be copied without a flip.
    image->origin = IPL_ORIGIN_BL;
    Dib bottomUp = MakeDib(24, 2, 2);
    iplConvertToDIB(image.get(), bottomUp.Header(), IPL_DITHER_NONE, IPL_PALCONV_NONE);
    EXPECT_EQ(Bytes(bottomUp.Row(0), 6), (std::vector<int>{0x10, 0x20, 0x30, 0xFF, 0x80, 0x00}));
}

TEST(IplDib, ReadsPalettedDibsOfOneFourAndEightBits)
{
    const std::vector<DWORD> table = {Quad(0, 0, 0), Quad(255, 255, 255), Quad(10, 20, 30)};
    struct Case {
        const char* label;
        int bits;
        std::vector<BYTE> row;
        std::vector<int> indices;
    };
    // The leftmost pixel sits in the highest bits: 0xB4 is 10110100 and 0x12 is 1 then 2. In the
    // 8-bit row, index 7 is past the three table entries; -1 marks it as expected to read black.
    const Case cases[] = {
        {"1 bit", 1, {0xB4, 0x40}, {1, 0, 1, 1, 0, 1, 0, 0, 0, 1}},
        {"4 bits", 4, {0x12, 0x01, 0x20, 0x10, 0x02}, {1, 2, 0, 1, 2, 0, 1, 0, 0, 2}},
        {"8 bits", 8, {1, 2, 0, 1, 2, 0, 1, 0, 0, 7}, {1, 2, 0, 1, 2, 0, 1, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        // One bit can address two colours, so that case gets a table cut to two entries.
        Dib dib = MakeDib(c.bits, 10, 1, BI_RGB, c.bits == 1 ? std::vector<DWORD>(table.begin(), table.begin() + 2) : table,
                          c.bits == 1 ? 2 : 3);
        std::memcpy(dib.Row(0), c.row.data(), c.row.size());
        ImagePtr image = MakeImage(3, 10, 1);
        iplConvertFromDIB(dib.Header(), image.get());
        ASSERT_EQ(iplGetErrStatus(), IPL_StsOk) << c.label;
        // Their colours are in the table after the header: rows apart are refused.
        ImagePtr apart = MakeImage(3, 10, 1);
        iplConvertFromDIBSep(dib.Header(), reinterpret_cast<const char*>(dib.Pixels()), apart.get());
        EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
        for (int x = 0; x < 10; ++x) {
            const int index = c.indices[x];
            const DWORD q = index < 0 ? 0 : table[index];
            EXPECT_EQ(Bytes(&At(image.get(), x, 0), 3),
                      (std::vector<int>{static_cast<int>(q & 0xFF), static_cast<int>((q >> 8) & 0xFF),
                                        static_cast<int>((q >> 16) & 0xFF)}))
                << c.label << " pixel " << x;
        }
    }
}

TEST(IplDib, GreyImagesAndChannelOfInterest)
{
    ImagePtr grey = MakeFilled(1, 2, 1, {7, 250});
    Dib dib = MakeDib(24, 2, 1);
    iplConvertToDIB(grey.get(), dib.Header(), IPL_DITHER_NONE, IPL_PALCONV_NONE);
    EXPECT_EQ(Bytes(dib.Row(0), 6), (std::vector<int>{7, 7, 7, 250, 250, 250}));

    Dib colours = MakeDib(24, 2, 1);
    // A pure red pixel and a white one.
    const BYTE bgr[] = {0, 0, 255, 255, 255, 255};
    std::memcpy(colours.Row(0), bgr, sizeof bgr);
    ImagePtr luminance = MakeImage(1, 2, 1);
    iplConvertFromDIB(colours.Header(), luminance.get());
    // Red weighs 0.299 in the luminance, and 0.299 x 255 = 76.2; white must stay at 255.
    EXPECT_EQ(Read(luminance.get()), (std::vector<int>{76, 255}));

    ImagePtr image = MakeImage(3, 2, 1);
    // Channel 3 is red, which is 255 in both pixels, so the white one is read as red with blue and
    // green left at 0.
    SetRoi(image.get(), 3, 0, 0, 2, 1);
    iplConvertFromDIB(colours.Header(), image.get());
    EXPECT_EQ(Read(image.get()), (std::vector<int>{0, 0, 255, 0, 0, 255}));
}

TEST(IplDib, ConvertsOnlyTheRegion)
{
    ImagePtr image = MakeFilled(3, 2, 2, kQuadPixels);
    SetRoi(image.get(), 0, 1, 1, 1, 1);
    // The DIB has the size of the region, one pixel, not that of the image.
    Dib dib = MakeDib(24, 1, 1);
    iplConvertToDIB(image.get(), dib.Header(), IPL_DITHER_NONE, IPL_PALCONV_NONE);
    EXPECT_EQ(Bytes(dib.Row(0), 3), (std::vector<int>{0x00, 0x00, 0xFF}));

    ImagePtr target = MakeImage(3, 3, 3);
    SetRoi(target.get(), 0, 2, 2, 1, 1);
    iplConvertFromDIB(dib.Header(), target.get());
    iplDeallocate(target.get(), IPL_IMAGE_ROI);
    std::vector<int> expected(27, 0);
    // Pixel (2, 2) starts at byte (2 x 3 + 2) x 3 = 24, and red is its third byte.
    expected[26] = 0xFF;
    EXPECT_EQ(Read(target.get()), expected);
}

TEST(IplDib, UnsupportedDibsAreRejected)
{
    struct Case {
        const char* label;
        int bits;
        DWORD compression;
        DWORD colorsUsed;
        bool writing;
    };
    // One bit is refused as a target although it can be read. A table of 300 colours is longer
    // than the 256 that 8 bits can address.
    const Case cases[] = {
        {"2 bits", 2, BI_RGB, 0, false},       {"run-length", 8, BI_RLE8, 0, false},
        {"1 bit target", 1, BI_RGB, 0, true},  {"masks on 24 bits", 24, BI_BITFIELDS, 0, false},
        {"table too long", 8, BI_RGB, 300, false},
    };
    for (const Case& c : cases) {
        // A full table of 256 entries is supplied in every case, so that a refusal is due to the
        // header and not to a short block.
        Dib dib = MakeDib(c.bits, 2, 2, c.compression, std::vector<DWORD>(256, 0), c.colorsUsed);
        ImagePtr image = MakeImage(3, 2, 2);
        if (c.writing)
            iplConvertToDIB(image.get(), dib.Header(), 0, 0);
        else
            iplConvertFromDIB(dib.Header(), image.get());
        EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg) << c.label;
    }
    ImagePtr image = MakeImage(3, 2, 2);
    iplConvertFromDIB(nullptr, image.get());
    EXPECT_EQ(iplGetErrStatus(), IPL_StsNullPtr);
}

TEST(IplDib, PopularityFillsTheTableWithTheCommonestColours)
{
    ImagePtr image = MakeFilled(3, 2, 2, {0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0xF0, 0x08, 0x80});
    // The table starts with a colour that is not in the picture, so entries left unset would show.
    Dib dib = MakeDib(8, 2, 2, BI_RGB, std::vector<DWORD>(4, 0x00ABCDEF), 4);
    iplConvertToDIB(image.get(), dib.Header(), IPL_DITHER_NONE, IPL_PALCONV_POPULATE);
    const auto* table = reinterpret_cast<const DWORD*>(dib.bytes.data() + sizeof(BITMAPINFOHEADER));
    // The expected entry is the colour of three of the four pixels plus 4 in each channel, the
    // middle of a step of 8: 0x10 to 0x17 gives 0x14. The rarer colour comes second and the unused
    // entries become 0.
    EXPECT_EQ(table[0], Quad(0x34, 0x24, 0x14));
    EXPECT_EQ(table[1], Quad(0x84, 0x0C, 0xF4));
    EXPECT_EQ(table[2], 0u);
    EXPECT_EQ(table[3], 0u);
    // The first row in memory is the picture's lower row, which holds the one pixel of the rarer
    // colour.
    EXPECT_EQ(Bytes(dib.Row(0), 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(Bytes(dib.Row(1), 2), (std::vector<int>{0, 0}));
}

TEST(IplDib, ErrorDiffusionMixesTheTableColours)
{
    ImagePtr image = MakeImage(3, 8, 8);
    iplSet(image.get(), 128);
    const std::vector<DWORD> blackAndWhite = {Quad(0, 0, 0), Quad(255, 255, 255)};
    // Indexed by the dither constants themselves, so these must be 0 and 1.
    int white[2] = {0, 0};
    for (int dither : {IPL_DITHER_NONE, IPL_DITHER_FS}) {
        Dib dib = MakeDib(8, 8, 8, BI_RGB, blackAndWhite, 2);
        iplConvertToDIB(image.get(), dib.Header(), dither, IPL_PALCONV_NONE);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                white[dither] += dib.Row(y)[x];
    }
    // 128 is 127 away from white and 128 from black, so without diffusion all 64 pixels turn
    // white.
    EXPECT_EQ(white[IPL_DITHER_NONE], 64);
    // Diffusion should keep the average: 64 x 128 / 255 is about 32 white pixels, with a margin of
    // 4 either way for error lost at the edges.
    EXPECT_GE(white[IPL_DITHER_FS], 28);
    EXPECT_LE(white[IPL_DITHER_FS], 36);
}
