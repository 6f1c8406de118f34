// Codecs opened by Platform/Av split pictures over libavcodec's slice
// threads, which report their pieces done through atomics the thread
// sanitizer cannot see. Pictures are encoded and decoded in slices and read
// by our code after each call; the sanitizer must report nothing: the
// hand-over is told to it where the codec is opened, with no suppression.
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "Platform/Av/Open.h"
#include "Platform/Av/Pointers.h"
#include "Platform/Av/SlicePool.h"
#include "Platform/Win/Base/SanitizerDefaults.h"

// Encodes six generated pictures as MPEG-2, decodes each packet as soon as it comes out and adds
// up the bytes of the decoded planes. The main thread writes the pictures the encoder reads and
// reads those the decoder wrote, so the hand-over is exercised in both directions. The sum is
// printed but compared with nothing: the exit code is 0 when all six pictures came back, 1 for
// another count and 2 when a step before that failed.
KESTRELON_SANITIZER_DEFAULTS()

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kPictures = 6;

long Sum(const AVFrame& frame)
{
    long sum = 0;
    for (int plane = 0; plane < 3; ++plane) {
        // In 4:2:0 the two colour planes have half the rows and half the columns: 360 x 288 beside
        // 720 x 576.
        const int rows = plane == 0 ? frame.height : frame.height / 2;
        const int columns = plane == 0 ? frame.width : frame.width / 2;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                sum += frame.data[plane][y * frame.linesize[plane] + x];
    }
    return sum;
}

} // namespace

int main()
{
    if (!av::SplitsPictures())
        std::printf("pictures are not split on this machine: the codecs run on one thread\n");
    av::CodecPtr encoder;
    int result = av::OpenEncoder(AV_CODEC_ID_MPEG2VIDEO, encoder, [](AVCodecContext& context) {
        context.width = kWidth;
        context.height = kHeight;
        context.pix_fmt = AV_PIX_FMT_YUV420P;
        context.time_base = {1, 25};
        context.bit_rate = 8000000;
        // A group of one picture makes each an intra picture, coded without reference to another.
        context.gop_size = 1;
    });
    av::CodecPtr decoder;
    if (result >= 0)
        result = av::OpenDecoder(AV_CODEC_ID_MPEG2VIDEO, decoder);
    if (result < 0) {
        std::fprintf(stderr, "the MPEG-2 codecs did not open (%d)\n", result);
        return 2;
    }
    std::printf("encoder threads %d, decoder threads %d\n", encoder->thread_count, decoder->thread_count);
    av::FramePtr picture(av_frame_alloc());
    av::FramePtr decoded(av_frame_alloc());
    av::PacketPtr packet(av_packet_alloc());
    long sum = 0;
    int received = 0;
    // Each loop runs until its call answers below zero, which is also how libavcodec says it needs
    // more input.
    auto drain = [&] {
        while (avcodec_receive_packet(encoder.get(), packet.get()) >= 0) {
            if (avcodec_send_packet(decoder.get(), packet.get()) >= 0)
                while (avcodec_receive_frame(decoder.get(), decoded.get()) >= 0) {
                    sum += Sum(*decoded);
                    ++received;
                    av_frame_unref(decoded.get());
                }
            av_packet_unref(packet.get());
        }
    };
    for (int i = 0; i < kPictures; ++i) {
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = kWidth;
        picture->height = kHeight;
        // Fresh buffers for each picture, as the encoder may still hold a reference to the last
        // ones. The unref after sending also clears format and size, hence they are set again each
        // time.
        if (av_frame_get_buffer(picture.get(), 0) < 0)
            return 2;
        // The cast keeps the low eight bits: x 100, y 200 in picture 1 gives 300, stored as 44.
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < (plane == 0 ? kHeight : kHeight / 2); ++y)
                for (int x = 0; x < (plane == 0 ? kWidth : kWidth / 2); ++x)
                    picture->data[plane][y * picture->linesize[plane] + x] = static_cast<uint8_t>(x + y * i);
        picture->pts = i;
        if (avcodec_send_frame(encoder.get(), picture.get()) < 0)
            return 2;
        av_frame_unref(picture.get());
        drain();
    }
    // A null frame ends the encoder's input. Its last packets must reach the decoder before the
    // null packet ends that input too.
    avcodec_send_frame(encoder.get(), nullptr);
    drain();
    avcodec_send_packet(decoder.get(), nullptr);
    while (avcodec_receive_frame(decoder.get(), decoded.get()) >= 0) {
        sum += Sum(*decoded);
        ++received;
        av_frame_unref(decoded.get());
    }
    std::printf("%d pictures decoded, sum %ld\n", received, sum);
    return received == kPictures ? 0 : 1;
}
