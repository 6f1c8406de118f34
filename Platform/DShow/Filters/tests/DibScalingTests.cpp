// Pictures scaled as the video renderer keeps a frame and as VidScale
// scales one, from and into memory that ends with the picture's last byte
// (a sample's buffer of exactly the picture's size, which the scaler's
// block-wise reads and writes once ran past): every source format, layout
// and size, at its own size and at others, touches nothing outside either
// picture and gives what a picture with room after it gives.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/Writing/DibPicture.h"
#include "Platform/DShow/Filters/tests/WritingTestSupport.h"
#include "tests/support/GuardedBytes.h"

namespace {

using namespace dshow;
using test_support::GuardedBytes;
using writing_test::DibType;

struct Format {
    const char* name;
    const GUID* subtype;
    WORD bits;
    bool rgb; // may be bottom-up
};

const Format kFormats[] = {
    {"RGB24", &MEDIASUBTYPE_RGB24, 24, true},
    {"RGB32", &MEDIASUBTYPE_RGB32, 32, true},
    {"UYVY", &MEDIASUBTYPE_UYVY, 16, false},
    {"YUY2", &MEDIASUBTYPE_YUY2, 16, false},
};

struct Size {
    int width;
    int height;
};

// The sizes of the clips that once ended the preview (640 x 480 and the
// sizes whose pictures end on a page), odd ones and the smallest.
const Size kSizes[] = {{1, 1}, {3, 2}, {175, 143}, {176, 144}, {640, 480}, {641, 481}, {1280, 720}};

// A picture of `type` in `bytes`, with `spare` bytes after it.
DibPicture Describe(BYTE* bytes, const CMediaType& type, size_t spare)
{
    DibPicture picture;
    const LONG size = static_cast<LONG>(type.GetSampleSize() + spare);
    EXPECT_TRUE(DescribeDib(bytes, size, type, picture));
    return picture;
}

// Scales a source of `from` into a picture of `to`, once between pictures
// that end their memory and once between pictures with room after them,
// and expects the same pixels of both.
void ExpectScaledAlike(const CMediaType& from, const CMediaType& to, const std::string& what)
{
    const size_t sourceBytes = from.GetSampleSize();
    const size_t targetBytes = to.GetSampleSize();
    std::vector<BYTE> pattern(sourceBytes);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<BYTE>(i * 7 + i / 251);

    GuardedBytes source(sourceBytes);
    GuardedBytes target(targetBytes);
    ASSERT_TRUE(source.Ready() && target.Ready());
    BYTE* sourceAt = source.Tail(sourceBytes);
    std::copy(pattern.begin(), pattern.end(), sourceAt);
    av::ScalerPtr scaler;
    ASSERT_TRUE(ScalePicture(scaler, Describe(sourceAt, from, 0), Describe(target.Tail(targetBytes), to, 0))) << what;

    std::vector<BYTE> roomySource(pattern);
    roomySource.resize(sourceBytes + av::kScaleSlack);
    std::vector<BYTE> roomyTarget(targetBytes + av::kScaleSlack);
    av::ScalerPtr roomyScaler;
    ASSERT_TRUE(ScalePicture(roomyScaler, Describe(roomySource.data(), from, av::kScaleSlack),
                             Describe(roomyTarget.data(), to, av::kScaleSlack)))
        << what;
    // The pixels of every row (what lies between a row's pixels and the
    // next row is no one's), alike but for the scaler's rounding, which
    // changes with the alignment of the memory it writes.
    const BITMAPINFOHEADER& bitmap = VideoInfoOf(to).bmiHeader;
    const size_t rows = static_cast<size_t>(std::abs(bitmap.biHeight));
    const size_t stride = targetBytes / rows;
    const size_t pixels = static_cast<size_t>(bitmap.biWidth) * bitmap.biBitCount / 8;
    const BYTE* scaled = target.Tail(targetBytes);
    for (size_t row = 0; row < rows; ++row) {
        for (size_t i = 0; i < pixels; ++i) {
            const size_t at = row * stride + i;
            ASSERT_LE(std::abs(scaled[at] - roomyTarget[at]), 3) << what << ": row " << row << ", byte " << i;
        }
    }
}

TEST(DibScaling, PicturesThatEndTheirMemoryAreScaledWithinIt)
{
    for (const Format& format : kFormats) {
        for (const Size& size : kSizes) {
            for (const int sign : {1, -1}) {
                if (sign < 0 && !format.rgb)
                    continue; // packed YUV is always top-down
                const CMediaType from = DibType(*format.subtype, format.bits, size.width, sign * size.height, 0);
                const std::string what = std::string(format.name) + " " + std::to_string(size.width) + "x" +
                                         std::to_string(sign * size.height);
                // As the renderer keeps it: top-down 32-bit rows.
                ExpectScaledAlike(from, DibType(MEDIASUBTYPE_RGB32, 32, size.width, -size.height, 0),
                                  what + " kept by the renderer");
                // As VidScale scales it: the same format, larger and smaller.
                for (const Size& other : {Size{size.width * 3 / 2 + 1, size.height * 2 / 3 + 1}, Size{2, 3}})
                    ExpectScaledAlike(from, DibType(*format.subtype, format.bits, other.width, other.height, 0),
                                      what + " to " + std::to_string(other.width) + "x" + std::to_string(other.height));
            }
        }
    }
}

} // namespace
