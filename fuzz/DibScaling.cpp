// Uncompressed video frames as the video renderer keeps them and VidScale
// scales them: any format, size and layout a media type can claim, over
// sample data of any length, with the sample's buffer and the target's
// memory both ending right before an inaccessible page. A type the data
// does not fill is refused; every other frame is scaled, at its own size
// and at any other the scaler takes, without a byte read or written outside
// either picture.
//
// The input: a subtype, the width, the height (its sign the row order), the
// data's length against the picture's, a target size and subtype, then the
// pixels (repeated to fill the data).

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Platform/DShow/Filters/Writing/DibPicture.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/GuardedBytes.h"

namespace {

struct Subtype {
    const GUID* guid;
    WORD bits;
};

constexpr Subtype kSubtypes[] = {
    {&MEDIASUBTYPE_RGB24, 24}, {&MEDIASUBTYPE_RGB32, 32},  {&MEDIASUBTYPE_UYVY, 16},
    {&MEDIASUBTYPE_YUY2, 16},  {&MEDIASUBTYPE_RGB565, 16}, // not a picture the filters take
};
constexpr int kLargestSide = 700;

// The bytes of the input, read in turn; zero once used up.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int Side() { return (Byte() << 8 | Byte()) % kLargestSide + 1; }
    const uint8_t* Rest(size_t& size) const
    {
        size = m_size - std::min(m_at, m_size);
        return m_data + std::min(m_at, m_size);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

CMediaType VideoType(const Subtype& subtype, int width, int height)
{
    CMediaType type;
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(subtype.guid);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    BITMAPINFOHEADER& bitmap = info->bmiHeader;
    bitmap.biSize = sizeof bitmap;
    bitmap.biWidth = width;
    bitmap.biHeight = height;
    bitmap.biPlanes = 1;
    bitmap.biBitCount = subtype.bits;
    return type;
}

// Scales `source` into a new picture of `type` that ends its memory.
void ScaleInto(const dshow::DibPicture& source, const CMediaType& type)
{
    const BITMAPINFOHEADER& bitmap = dshow::VideoInfoOf(type).bmiHeader;
    const LONG bytes = dshow::DibImageSize(*type.Subtype(), bitmap.biWidth, bitmap.biHeight);
    test_support::GuardedBytes memory(static_cast<size_t>(bytes));
    FUZZ_CHECK(memory.Ready(), "memory for the target");
    dshow::DibPicture target;
    FUZZ_CHECK(dshow::DescribeDib(memory.Tail(static_cast<size_t>(bytes)), bytes, type, target),
               "a target of its own size");
    av::ScalerPtr scaler;
    if (dshow::ScalePicture(scaler, source, target))
        return;
    // The scaler cannot shrink by much more than its filters reach in one
    // step (a column of 592 pixels to one pixel among them): such a pair of
    // sizes is refused, every other is scaled.
    av::ScalerPtr made;
    FUZZ_CHECK(!av::CacheScaler(made, source.width, source.height, source.format, target.width, target.height,
                                target.format, av::kConvertFlags),
               "every picture scales that the scaler takes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader input(data, size);
    const Subtype& subtype = kSubtypes[input.Byte() % std::size(kSubtypes)];
    const int width = input.Side();
    const int rows = input.Side();
    const int height = (input.Byte() & 1) != 0 ? -rows : rows;
    const int shortBy = input.Byte() % 4; // bytes the data lacks, none for most
    const int targetWidth = input.Side();
    const int targetHeight = input.Side();
    const Subtype& targetSubtype = kSubtypes[input.Byte() % 4];

    const CMediaType type = VideoType(subtype, width, height);
    const LONG pictureBytes = dshow::DibImageSize(*type.Subtype(), width, height);
    const size_t dataBytes = static_cast<size_t>(std::max<LONG>(pictureBytes - shortBy, 1));
    test_support::GuardedBytes sample(dataBytes);
    FUZZ_CHECK(sample.Ready(), "memory for the sample");
    uint8_t* bits = sample.Tail(dataBytes);
    size_t pixels = 0;
    const uint8_t* rest = input.Rest(pixels);
    for (size_t i = 0; i < dataBytes; ++i)
        bits[i] = pixels != 0 ? rest[i % pixels] : static_cast<uint8_t>(i);

    dshow::DibPicture source;
    const bool described = dshow::DescribeDib(bits, static_cast<LONG>(dataBytes), type, source);
    const bool fills = dshow::IsDibVideo(type) && shortBy == 0;
    FUZZ_CHECK(described == fills, "a picture exactly when the type is one and the data holds it");
    if (!described)
        return 0;
    // As the renderer keeps it, and as VidScale scales it.
    ScaleInto(source, VideoType(kSubtypes[1], width, -rows));
    ScaleInto(source, VideoType(targetSubtype, targetWidth, targetHeight));
    return 0;
}
