#include "Platform/Av/FramePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/Av/Av.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// One picture of `width` x `height` in `format`, every byte of every plane
// telling its place and the picture's `seed`, encoded by `codec`.
std::vector<uint8_t> EncodedPicture(AVCodecID codec, AVPixelFormat format, int width, int height, int seed)
{
    av::FramePtr picture = av::AllocatePicture(format, width, height);
    EXPECT_TRUE(picture);
    if (!picture)
        return {};
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
        const int rows = plane == 0 ? height : AV_CEIL_RSHIFT(height, descriptor->log2_chroma_h);
        const int columns = av_image_get_linesize(format, width, plane);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                picture->data[plane][static_cast<ptrdiff_t>(y) * picture->linesize[plane] + x] =
                    static_cast<uint8_t>(32 + (x * 3 + y * 5 + seed * 11 + plane * 40) % 190);
    }
    av::CodecPtr encoder;
    EXPECT_EQ(av::OpenEncoder(
                  codec, encoder,
                  [&](AVCodecContext& context) {
                      context.width = width;
                      context.height = height;
                      context.pix_fmt = format;
                      context.time_base = codec == AV_CODEC_ID_DVVIDEO ? AVRational{1001, 30000} : AVRational{1, 25};
                  }),
              0);
    std::vector<uint8_t> bytes;
    if (!encoder)
        return bytes;
    picture->pts = 0;
    EXPECT_EQ(av::Encode(encoder.get(), picture.get(),
                         [&](AVPacket* packet) {
                             bytes.assign(packet->data, packet->data + packet->size);
                             return 0;
                         }),
              0);
    if (bytes.empty())
        av::Encode(encoder.get(), nullptr, [&](AVPacket* packet) {
            bytes.assign(packet->data, packet->data + packet->size);
            return 0;
        });
    return bytes;
}

// The visible bytes of every plane of a decoded picture, row by row.
std::vector<uint8_t> VisibleBytes(const AVFrame& frame)
{
    std::vector<uint8_t> bytes;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    for (int plane = 0; plane < av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame.format)); ++plane) {
        const int rows = plane == 0 ? frame.height : AV_CEIL_RSHIFT(frame.height, descriptor->log2_chroma_h);
        const int width = av_image_get_linesize(static_cast<AVPixelFormat>(frame.format), frame.width, plane);
        for (int y = 0; y < rows; ++y) {
            const uint8_t* row = frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane];
            bytes.insert(bytes.end(), row, row + width);
        }
    }
    return bytes;
}

// Decodes `bytes` with a decoder of its own; `own` keeps libavcodec's
// allocator for it.
std::vector<uint8_t> Decoded(AVCodecID codec, const std::vector<uint8_t>& bytes, bool own, const uint8_t** buffer)
{
    av::CodecPtr decoder;
    EXPECT_EQ(av::OpenDecoder(codec, decoder,
                              [own](AVCodecContext& context) {
                                  if (own)
                                      context.get_buffer2 = avcodec_default_get_buffer2;
                              }),
              0);
    av::FramePtr frame(av_frame_alloc());
    if (!decoder || av::DecodePicture(decoder.get(), bytes, frame.get()) != 0) {
        ADD_FAILURE() << avcodec_get_name(codec);
        return {};
    }
    if (buffer != nullptr)
        *buffer = frame->buf[0] != nullptr ? frame->buf[0]->data : nullptr;
    return VisibleBytes(*frame);
}

struct PictureCase {
    AVCodecID codec;
    AVPixelFormat format;
    int width;
    int height;
};

const PictureCase kPictures[] = {
    {AV_CODEC_ID_DVVIDEO, AV_PIX_FMT_YUV411P, 720, 480},
    {AV_CODEC_ID_DVVIDEO, AV_PIX_FMT_YUV420P, 720, 576},
    // Sizes no alignment rounds away: the rows and planes widen.
    {AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ422P, 322, 241},
    {AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, 101, 37},
};

// Pictures decoded into the process's buffers are those libavcodec's own
// buffers give, whatever their size and layout.
TEST(SharedFramePool, PicturesDecodeAsIntoTheCodecsOwnBuffers)
{
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(avcodec_get_name(c.codec));
        SCOPED_TRACE(c.width);
        for (int seed = 0; seed < 3; ++seed) {
            const std::vector<uint8_t> bytes = EncodedPicture(c.codec, c.format, c.width, c.height, seed);
            ASSERT_FALSE(bytes.empty());
            const std::vector<uint8_t> own = Decoded(c.codec, bytes, true, nullptr);
            ASSERT_FALSE(own.empty());
            EXPECT_EQ(Decoded(c.codec, bytes, false, nullptr), own);
        }
    }
}

// Decoders opened one after another, as a production opens one a scene,
// take the buffers the first one made: no new buffer is made, and the
// pictures land where the first one's did.
TEST(SharedFramePool, DecodersOneAfterAnotherUseTheFirstOnesBuffers)
{
    const std::vector<uint8_t> bytes = EncodedPicture(AV_CODEC_ID_DVVIDEO, AV_PIX_FMT_YUV411P, 720, 480, 1);
    const uint8_t* first = nullptr;
    const std::vector<uint8_t> picture = Decoded(AV_CODEC_ID_DVVIDEO, bytes, false, &first);
    const long long made = av::SharedFrameBuffersMade();
    for (int scene = 0; scene < 20; ++scene) {
        const uint8_t* buffer = nullptr;
        EXPECT_EQ(Decoded(AV_CODEC_ID_DVVIDEO, bytes, false, &buffer), picture);
        EXPECT_EQ(buffer, first) << scene;
    }
    EXPECT_EQ(av::SharedFrameBuffersMade(), made);
}

} // namespace
