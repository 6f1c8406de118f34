/*
 * Translates between DirectShow's uncompressed video samples and the plane pointers and strides
 * swscale works with. A small table of subtypes drives it: IsDibVideo accepts a type if the table
 * knows it and its header is sound, and DescribeDib then derives stride, first row and spare bytes
 * from it. DescribeSample adds the sample's unused buffer, DescribeFrame does the same job for
 * FFmpeg frames, and ScalePicture converts between two such descriptions. A DibPicture owns no
 * pixels, so the sample or frame behind it must outlive it.
 */
#include "Platform/DShow/Filters/Writing/DibPicture.h"

#include <cstdlib>

#include "Platform/Av/Picture.h"

namespace dshow {
namespace {

struct DibFormat {
    const GUID* subtype;
    AVPixelFormat format;
    int bitsPerPixel;
    bool rgb; // rows bottom-up for a positive height
};

// A DIB stores blue first in memory, so RGB24 and RGB32 map to FFmpeg's BGR formats.
constexpr DibFormat kFormats[] = {
    {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24, true},
    {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, 32, true},
    {&MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 16, false},
    {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16, false},
};

const DibFormat* Find(const GUID& subtype)
{
    for (const DibFormat& format : kFormats) {
        if (*format.subtype == subtype)
            return &format;
    }
    return nullptr;
}

// Rounds a row up to a multiple of four bytes: 5 pixels of RGB24 are 15 bytes, and (15 + 3) & ~3
// is 16.
int Stride(const DibFormat& format, int width)
{
    return (width * format.bitsPerPixel / 8 + 3) & ~3;
}

} // namespace

AVPixelFormat DibPixelFormat(const GUID& subtype)
{
    const DibFormat* format = Find(subtype);
    return format != nullptr ? format->format : AV_PIX_FMT_NONE;
}

LONG DibImageSize(const GUID& subtype, int width, int height)
{
    const DibFormat* format = Find(subtype);
    return format != nullptr ? Stride(*format, width) * std::abs(height) : 0;
}

bool IsDibVideo(const CMediaType& type)
{
    if (*type.Type() != MEDIATYPE_Video || *type.FormatType() != FORMAT_VideoInfo ||
        type.cbFormat < sizeof(VIDEOINFOHEADER) || type.pbFormat == nullptr || Find(*type.Subtype()) == nullptr)
        return false;
    const BITMAPINFOHEADER& bitmap = VideoInfoOf(type).bmiHeader;
    // The bound of 8192 keeps stride times height within 32 bits: 8192 * 4 * 8192 is 268435456.
    return bitmap.biWidth > 0 && bitmap.biHeight != 0 && bitmap.biWidth <= 8192 && std::abs(bitmap.biHeight) <= 8192;
}

// Checks nothing; the caller must know that the format block is a complete VIDEOINFOHEADER, as
// after IsDibVideo.
const VIDEOINFOHEADER& VideoInfoOf(const CMediaType& type)
{
    return *reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

bool DescribeDib(BYTE* bits, LONG size, const CMediaType& type, DibPicture& picture)
{
    if (!IsDibVideo(type) || bits == nullptr)
        return false;
    const DibFormat& format = *Find(*type.Subtype());
    const BITMAPINFOHEADER& bitmap = VideoInfoOf(type).bmiHeader;
    const int height = std::abs(bitmap.biHeight);
    const int stride = Stride(format, bitmap.biWidth);
    if (size < stride * height)
        return false;
    // A bottom-up bitmap is read from its last row upwards.
    const bool bottomUp = format.rgb && bitmap.biHeight > 0;
    picture = DibPicture{};
    // The top row is last in memory. For RGB24 of 4x3 the stride is 12, so the plane starts at
    // bits + 24 and the stride of -12 steps back to bits.
    picture.planes[0] = bottomUp ? bits + static_cast<ptrdiff_t>(stride) * (height - 1) : bits;
    picture.strides[0] = bottomUp ? -stride : stride;
    picture.width = bitmap.biWidth;
    picture.height = height;
    picture.format = format.format;
    picture.spare =
        static_cast<std::size_t>(size) - static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    return true;
}

bool DescribeSample(IMediaSample* sample, const CMediaType& type, DibPicture& picture)
{
    BYTE* bits = nullptr;
    if (sample == nullptr || FAILED(sample->GetPointer(&bits)) ||
        !DescribeDib(bits, sample->GetActualDataLength(), type, picture))
        return false;
    // DescribeDib counted the spare up to the data's end. With 36 bytes of picture, 40 of data and
    // a buffer of 64, 4 grows by 24 to 28.
    const LONG data = sample->GetActualDataLength();
    const LONG buffer = sample->GetSize();
    if (buffer > data)
        picture.spare += static_cast<std::size_t>(buffer - data);
    return true;
}

DibPicture DescribeFrame(AVFrame* frame)
{
    DibPicture picture;
    for (int i = 0; i < 4; ++i) {
        picture.planes[i] = frame->data[i];
        picture.strides[i] = frame->linesize[i];
    }
    picture.width = frame->width;
    picture.height = frame->height;
    picture.format = static_cast<AVPixelFormat>(frame->format);
    picture.spare = av::kScaleSlack; // FFmpeg pads the pictures it allocates
    return picture;
}

bool ScalePicture(av::ScalerPtr& scaler, const DibPicture& from, const DibPicture& to, int flags)
{
    // The scaler is fitted to both sizes and formats first; if that fails, && skips the
    // conversion.
    return av::CacheScaler(scaler, from.width, from.height, from.format, to.width, to.height, to.format, flags) &&
           av::ScalePlanes(scaler.get(), from.planes, from.strides, to.planes, to.strides, {from.spare, to.spare});
}

} // namespace dshow
