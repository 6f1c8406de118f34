/*
 * Converts, scales, widens and turns pictures held in memory. A same-size conversion runs through
 * Scale, which makes a scaler for that one call and writes only into pictures from
 * AllocatePicture. Repeated scaling takes two steps: CacheScaler makes or keeps a scaler in the
 * caller's pointer, then ScalePlanes reads the sizes and formats back out of that scaler, so the
 * planes it is given must match them. No state is kept here between calls except in objects the
 * caller holds: the cached scaler and a WidenedChroma's frame and chroma buffer.
 */
#include "Platform/Av/Picture.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace av {

namespace {

// Pairs a full-range format with the one that has the same plane layout, so a picture's planes can
// be handed to the scaler under either name and only the range setting differs.
struct FullRangeFormat {
    AVPixelFormat full;
    AVPixelFormat plain;
};

// A format missing from this table passes through PlainFormat unchanged and counts as not full
// range.
constexpr FullRangeFormat kFullRangeFormats[] = {
    {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P}, {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
    {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P}, {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
    {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P},
};

// The format the scaler is given for `format`; `fullRange` says whether
// `format` was a full-range one.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange)
{
    for (const FullRangeFormat& entry : kFullRangeFormats) {
        if (entry.full == format) {
            fullRange = true;
            return entry.plain;
        }
    }
    fullRange = false;
    return format;
}

// Converts into `to`, which must have the slack the scaler writes past the
// end of rows and of the last row (a few bytes for mono pictures a few
// pixels wide): the buffers of a picture AllocatePicture made.
bool Scale(const AVFrame* picture, AVPixelFormat target, uint8_t* const to[4], const int strides[4], int flags)
{
    // The range can come from two places: the format itself, or the picture's color_range when the
    // format is a plain one. The target has only its format to go by.
    bool sourceFull = false;
    bool targetFull = false;
    const AVPixelFormat source = PlainFormat(static_cast<AVPixelFormat>(picture->format), sourceFull);
    const AVPixelFormat plainTarget = PlainFormat(target, targetFull);
    sourceFull = sourceFull || picture->color_range == AVCOL_RANGE_JPEG;
    ScalerPtr scaler(sws_getContext(picture->width, picture->height, source, picture->width, picture->height,
                                    plainTarget, flags, nullptr, nullptr, nullptr));
    if (!scaler)
        return false;
    // With neither end full range the scaler keeps its defaults. Otherwise both ends get the same
    // coefficients, so the call changes only the ranges; 0 and the two 1 << 16 (1.0 in 16.16 fixed
    // point) leave brightness, contrast and saturation as they are.
    if (sourceFull || targetFull) {
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(scaler.get(), coefficients, sourceFull ? 1 : 0, coefficients, targetFull ? 1 : 0, 0,
                                 1 << 16, 1 << 16);
    }
    // sws_scale returns the number of rows it put out. Source and target have the same height
    // here, so anything but the picture's height means a failed or partial conversion.
    return sws_scale(scaler.get(), picture->data, picture->linesize, 0, picture->height, to, strides)
        == picture->height;
}

} // namespace

// The format and both sizes must be set before av_frame_get_buffer, which works out the planes
// from them; alignment 0 lets FFmpeg choose one for the processor. The pixels are not cleared. On
// failure the FramePtr frees the half-made frame.
FramePtr AllocatePicture(AVPixelFormat format, int width, int height)
{
    FramePtr picture(av_frame_alloc());
    if (!picture)
        return nullptr;
    picture->format = format;
    picture->width = width;
    picture->height = height;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    return picture;
}

// The caller's planes are written only after the whole conversion has succeeded, so a false return
// leaves `to` as it was.
bool ConvertPicture(const AVFrame* picture, AVPixelFormat target, uint8_t* const to[4], const int strides[4], int flags)
{
    FramePtr scratch = AllocatePicture(target, picture->width, picture->height);
    if (!scratch || !Scale(picture, target, scratch->data, scratch->linesize, flags))
        return false;
    uint8_t* planes[4] = {to[0], to[1], to[2], to[3]};
    int pitches[4] = {strides[0], strides[1], strides[2], strides[3]};
    const uint8_t* from[4] = {scratch->data[0], scratch->data[1], scratch->data[2], scratch->data[3]};
    av_image_copy(planes, pitches, from, scratch->linesize, target, picture->width, picture->height);
    return true;
}

FramePtr ConvertPicture(const AVFrame* picture, AVPixelFormat target, int flags)
{
    FramePtr converted = AllocatePicture(target, picture->width, picture->height);
    if (!converted || !Scale(picture, target, converted->data, converted->linesize, flags))
        return nullptr;
    bool fullRange = false;
    // Called only for the flag: the plain format it returns is not needed, as the new picture
    // keeps `target` itself as its format.
    PlainFormat(target, fullRange);
    if (fullRange)
        converted->color_range = AVCOL_RANGE_JPEG;
    return converted;
}

namespace {

// Release callback for the buffer WrapPlanes makes. It must do nothing, because that buffer points
// into planes that belong to someone else.
void KeepBytes(void*, uint8_t*) {}

// One side of a scaler as its options give it. The fields are 64-bit because av_opt_get_int writes
// int64_t, and they start at values that describe no usable picture, so an option that cannot be
// read does not pass for a match.
struct ScaleEnd {
    int64_t width = 0;
    int64_t height = 0;
    int64_t format = -1;
};

// The three names are the scaler's option names for one side, such as "srcw", "srch" and
// "src_format".
ScaleEnd EndOf(SwsContext* scaler, const char* width, const char* height, const char* format)
{
    ScaleEnd end;
    av_opt_get_int(scaler, width, 0, &end.width);
    av_opt_get_int(scaler, height, 0, &end.height);
    av_opt_get_int(scaler, format, 0, &end.format);
    return end;
}

// A frame of `format` over planes it does not own: a reference to it is
// a reference, not a copy.
bool WrapPlanes(AVFrame* frame, AVPixelFormat format, int width, int height, const uint8_t* const planes[4],
                const int strides[4])
{
    frame->format = format;
    frame->width = width;
    frame->height = height;
    for (int i = 0; i < 4; ++i) {
        // The cast is there because AVFrame has no const planes; a source wrapped this way is only
        // read by the scaler.
        frame->data[i] = const_cast<uint8_t*>(planes[i]);
        frame->linesize[i] = strides[i];
    }
    // The buffer only marks the frame as counted; the planes stay the
    // caller's.
    frame->buf[0] = av_buffer_create(frame->data[0], 1, KeepBytes, nullptr, 0);
    return frame->buf[0] != nullptr;
}

} // namespace

bool CacheScaler(ScalerPtr& scaler, int width, int height, AVPixelFormat source, int targetWidth,
                 int targetHeight, AVPixelFormat target, int flags)
{
    // The scaler itself is the record of what it was made for, so there is no separate key to keep
    // in step. All six size and format values and the flags must agree, or a new one is made.
    if (scaler) {
        const ScaleEnd from = EndOf(scaler.get(), "srcw", "srch", "src_format");
        const ScaleEnd to = EndOf(scaler.get(), "dstw", "dsth", "dst_format");
        int64_t kept = 0;
        av_opt_get_int(scaler.get(), "sws_flags", 0, &kept);
        if (from.width == width && from.height == height && from.format == source && to.width == targetWidth &&
            to.height == targetHeight && to.format == target && kept == flags)
            return true;
    }
    // Built aside and moved into `scaler` only once it is ready: on failure the caller still holds
    // the earlier scaler, which is for other settings and must not be used for this request.
    ScalerPtr made(sws_alloc_context());
    if (!made)
        return false;
    SwsContext* context = made.get();
    // The options have to be set before sws_init_context, which builds the scaler's tables from
    // them.
    av_opt_set_int(context, "srcw", width, 0);
    av_opt_set_int(context, "srch", height, 0);
    av_opt_set_int(context, "src_format", source, 0);
    av_opt_set_int(context, "dstw", targetWidth, 0);
    av_opt_set_int(context, "dsth", targetHeight, 0);
    av_opt_set_int(context, "dst_format", target, 0);
    av_opt_set_int(context, "sws_flags", flags, 0);
    if (sws_init_context(context, nullptr, nullptr) < 0)
        return false;
    scaler = std::move(made);
    return true;
}

bool ScalePlanes(SwsContext* scaler, const uint8_t* const from[4], const int fromStrides[4], uint8_t* const to[4],
                 const int toStrides[4], ScaleSpare spare)
{
    const ScaleEnd source = EndOf(scaler, "srcw", "srch", "src_format");
    const ScaleEnd target = EndOf(scaler, "dstw", "dsth", "dst_format");
    const auto sourceFormat = static_cast<AVPixelFormat>(source.format);
    const auto targetFormat = static_cast<AVPixelFormat>(target.format);
    const int sourceWidth = static_cast<int>(source.width);
    const int sourceHeight = static_cast<int>(source.height);
    const int targetWidth = static_cast<int>(target.width);
    const int targetHeight = static_cast<int>(target.height);
    FramePtr in(av_frame_alloc());
    FramePtr out(av_frame_alloc());
    if (!in || !out)
        return false;
    // A side without the scaler's slack is replaced by a padded picture.
    FramePtr paddedSource;
    // The two sides are decided separately. With 128 spare bytes a side is used in place; with 127
    // it goes through a padded picture.
    if (spare.from < kScaleSlack) {
        paddedSource = AllocatePicture(sourceFormat, sourceWidth, sourceHeight);
        if (!paddedSource)
            return false;
        av_image_copy(paddedSource->data, paddedSource->linesize, const_cast<const uint8_t**>(from), fromStrides,
                      sourceFormat, sourceWidth, sourceHeight);
    }
    // Nothing is copied into the padded target beforehand, since the scaler fills the whole
    // picture.
    FramePtr paddedTarget;
    if (spare.to < kScaleSlack) {
        paddedTarget = AllocatePicture(targetFormat, targetWidth, targetHeight);
        if (!paddedTarget)
            return false;
    }
    // The wrappers borrow the planes of whichever picture was chosen. The padded pictures are
    // declared later and so are freed before `in` and `out`, which does no harm because KeepBytes
    // never touches the planes.
    const bool wrapped =
        paddedSource
            ? WrapPlanes(in.get(), sourceFormat, sourceWidth, sourceHeight, paddedSource->data, paddedSource->linesize)
            : WrapPlanes(in.get(), sourceFormat, sourceWidth, sourceHeight, from, fromStrides);
    if (!wrapped || !(paddedTarget ? WrapPlanes(out.get(), targetFormat, targetWidth, targetHeight, paddedTarget->data,
                                                paddedTarget->linesize)
                                   : WrapPlanes(out.get(), targetFormat, targetWidth, targetHeight, to, toStrides)))
        return false;
    if (sws_scale_frame(scaler, out.get(), in.get()) < 0)
        return false;
    // av_image_copy moves only the bytes that belong to the picture in each row, so whatever the
    // scaler wrote into the padding stays behind.
    if (paddedTarget) {
        uint8_t* planes[4] = {to[0], to[1], to[2], to[3]};
        int pitches[4] = {toStrides[0], toStrides[1], toStrides[2], toStrides[3]};
        av_image_copy(planes, pitches, const_cast<const uint8_t**>(paddedTarget->data), paddedTarget->linesize,
                      targetFormat, targetWidth, targetHeight);
    }
    return true;
}

namespace {

// One row of 4:1:1 chroma, `count` samples, into `width` samples of 4:2:2:
// each sample, then the mean of it and the next rounded up (what pavgb
// gives, sixteen at a time where the machine has SSE2); the last repeats.
void WidenRow(const uint8_t* from, int count, uint8_t* to, int width)
{
    // A mean needs a right-hand neighbour, so the last sample forms no pair. Samples 10 and 13
    // widened to four give one pair, 10 and (10 + 13 + 1) >> 1 = 12, and the tail loop then fills
    // in 13, 13.
    const int pairs = std::min(count - 1, width / 2);
    int i = 0;
#if defined(__SSE2__)
    // The second load reads up to from[i + 16], which the bound keeps within the row. For a
    // picture 720 wide, `count` is 180 and `pairs` 179: this loop does the first 176, the next
    // does 3, and the tail writes samples 358 and 359.
    for (; i + 16 <= pairs; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i mean = _mm_avg_epu8(here, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i), _mm_unpacklo_epi8(here, mean));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i + 16), _mm_unpackhi_epi8(here, mean));
    }
#endif
    for (; i < pairs; ++i) {
        to[2 * i] = from[i];
        to[2 * i + 1] = static_cast<uint8_t>((from[i] + from[i + 1] + 1) >> 1);
    }
    for (int x = 2 * pairs; x < width; ++x)
        to[x] = from[std::min(x / 2, count - 1)];
}

} // namespace

// When the frame cannot be allocated the 4:1:1 picture itself comes back, so a caller must take
// the format from the returned frame and not assume 4:2:2.
const AVFrame* WidenedChroma::Of(const AVFrame* picture)
{
    AVPixelFormat widened = AV_PIX_FMT_NONE;
    if (picture->format == AV_PIX_FMT_YUV411P)
        widened = AV_PIX_FMT_YUV422P;
    else if (picture->format == AV_PIX_FMT_YUVJ411P)
        widened = AV_PIX_FMT_YUVJ422P;
    if (widened == AV_PIX_FMT_NONE || picture->width <= 0 || picture->height <= 0)
        return picture;
    if (!m_frame) {
        m_frame.reset(av_frame_alloc());
        if (!m_frame)
            return picture;
    }
    // Both widths round up so that a partial group at the right edge keeps its chroma: 720 pixels
    // give 180 and 360 samples, 6 pixels give 2 and 3.
    const int count = (picture->width + 3) / 4;
    const int width = (picture->width + 1) / 2;
    const size_t plane = static_cast<size_t>(width) * picture->height;
    // One vector holds both chroma planes, one after the other. It is resized before the plane
    // pointers are taken, since resizing may move it; they are set afresh on each call.
    if (m_chroma.size() != 2 * plane)
        m_chroma.resize(2 * plane);
    AVFrame* frame = m_frame.get();
    frame->format = widened;
    frame->width = picture->width;
    frame->height = picture->height;
    frame->color_range = picture->color_range;
    frame->colorspace = picture->colorspace;
    // The luma is borrowed without a reference, which is why the result depends on `picture`
    // staying alive.
    frame->data[0] = picture->data[0];
    frame->linesize[0] = picture->linesize[0];
    for (int p = 1; p <= 2; ++p) {
        frame->data[p] = m_chroma.data() + (p - 1) * plane;
        frame->linesize[p] = width;
        // Both layouts have a chroma row for every picture row, so the rows map one to one and
        // only their width changes.
        for (int y = 0; y < picture->height; ++y)
            WidenRow(picture->data[p] + static_cast<ptrdiff_t>(y) * picture->linesize[p], count,
                     frame->data[p] + static_cast<ptrdiff_t>(y) * width, width);
    }
    return frame;
}

// Walks the turned picture in order and looks up where each pixel came from. `turned` must not be
// the same vector as `pixels`, as it is written while the source is still being read.
void TurnPixels(const std::vector<uint32_t>& pixels, int width, int height, int quarterTurns,
                std::vector<uint32_t>& turned)
{
    turned.resize(static_cast<size_t>(width) * height);
    const bool odd = quarterTurns % 2 != 0;
    const int turnedWidth = odd ? height : width;
    const int turnedHeight = odd ? width : height;
    for (int y = 0; y < turnedHeight; ++y) {
        uint32_t* row = turned.data() + static_cast<size_t>(y) * turnedWidth;
        for (int x = 0; x < turnedWidth; ++x) {
            int fromX = x, fromY = y;
            switch (quarterTurns) {
            case 1: // the left column becomes the top row
                // For a picture 3 wide and 2 high, the turned one is 2 wide and 3 high; its first
                // row takes (0, 1) and then (0, 0), the left column read from the bottom up.
                fromX = y;
                fromY = height - 1 - x;
                break;
            case 2:
                fromX = width - 1 - x;
                fromY = height - 1 - y;
                break;
            case 3: // the right column becomes the top row
                fromX = width - 1 - y;
                fromY = x;
                break;
            default:
                break;
            }
            // The source index uses the original `width`, while the row pointer above steps by
            // `turnedWidth`; the two differ for an odd turn of a picture that is not square.
            row[x] = pixels[static_cast<size_t>(fromY) * width + fromX];
        }
    }
}

} // namespace av
