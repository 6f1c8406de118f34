/*
 * Turns DV frames into 32-bit pictures with FFmpeg. DvcOpenDecoder puts a decoder in a map under a
 * new handle, DvcDecode looks it up, decodes, scales and flips the rows, and
 * DvcGetLastErrorDecoder tells how the last decode went. The mutex guards the map and the handle
 * counter, not the decoders, so one handle must not decode on two threads at once.
 */
#include "Platform/Outside/Dv1394/DvCodec.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "Platform/Av/Av.h"
#include "Platform/Outside/Dv1394/DvFrames.h"

namespace {

struct Decoder {
    BOOL system625 = FALSE;
    av::CodecPtr codec;
    av::FramePtr picture;
    av::ScalerPtr scaler;
    av::FramePtr scaled;
    DWORD lastError = 0;
};

std::mutex g_lock;
std::map<DWORD, std::shared_ptr<Decoder>> g_decoders;
DWORD g_next = 1;

// The shared pointer keeps a decoder alive through a decode even if DvcCloseDecoder erases its
// handle meanwhile.
std::shared_ptr<Decoder> DecoderOf(DWORD handle)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = g_decoders.find(handle);
    return found == g_decoders.end() ? nullptr : found->second;
}

} // namespace

DWORD DvcOpenDecoder(DWORD system625)
{
    auto decoder = std::make_shared<Decoder>();
    decoder->system625 = system625 != 0;
    av::QuietLogs();
    if (av::OpenDecoder(AV_CODEC_ID_DVVIDEO, decoder->codec) < 0)
        return 0;
    decoder->picture.reset(av_frame_alloc());
    if (!decoder->picture)
        return 0;
    // Registered only once complete, so a failed open uses up no handle; handles start at 1, as 0
    // means failure.
    std::lock_guard<std::mutex> guard(g_lock);
    const DWORD handle = g_next++;
    g_decoders[handle] = decoder;
    return handle;
}

void DvcCloseDecoder(DWORD decoder)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_decoders.erase(decoder);
}

// An unknown or closed handle also answers kDvcInvalidOptions.
DWORD DvcGetLastErrorDecoder(DWORD handle)
{
    std::shared_ptr<Decoder> decoder = DecoderOf(handle);
    return decoder ? decoder->lastError : kDvcInvalidOptions;
}

DWORD DvcDecode(DWORD handle, const BYTE* frame, BYTE* bits, const DWORD* parameters)
{
    std::shared_ptr<Decoder> decoder = DecoderOf(handle);
    if (!decoder)
        return 0;
    if (frame == nullptr || bits == nullptr || parameters == nullptr) {
        decoder->lastError = kDvcInvalidOptions;
        return 0;
    }
    const int width = static_cast<int>(parameters[0]);
    const int height = static_cast<int>(parameters[1]);
    if (width <= 0 || width > 720 || height <= 0 || height > 576 || parameters[3] != 32) {
        decoder->lastError = kDvcInvalidOptions;
        return 0;
    }
    // The system given at open decides how many bytes are read from frame: 144000 for 625 lines,
    // else 120000.
    const size_t size = decoder->system625 ? kDvFrameSize625 : kDvFrameSize525;
    av_frame_unref(decoder->picture.get());
    if (av::DecodePicture(decoder->codec.get(), std::span<const uint8_t>(frame, size), decoder->picture.get()) < 0) {
        decoder->lastError = 1;
        return 0;
    }
    const AVFrame* picture = decoder->picture.get();
    // The scaler and the scaled picture are kept between calls, and the picture is made again only
    // when the asked size changes.
    if (!av::CacheScaler(decoder->scaler, picture->width, picture->height,
                         static_cast<AVPixelFormat>(picture->format), width, height, AV_PIX_FMT_BGRA,
                         SWS_BILINEAR)) {
        decoder->lastError = kDvcInvalidOptions;
        return 0;
    }
    // Scaled into a picture of the decoder's own (the scaler may write past
    // a row's last pixel), then copied bottom-up, as the bitmap keeps rows.
    if (!decoder->scaled || decoder->scaled->width != width || decoder->scaled->height != height)
        decoder->scaled = av::AllocatePicture(AV_PIX_FMT_BGRA, width, height);
    if (!decoder->scaled ||
        !av::ScalePlanes(decoder->scaler.get(), picture->data, picture->linesize, decoder->scaled->data,
                         decoder->scaled->linesize, {av::kScaleSlack, av::kScaleSlack})) {
        decoder->lastError = kDvcInvalidOptions;
        return 0;
    }
    // Four bytes a pixel leave no padding between rows. At height 480, decoded row 0 goes to row
    // 479 of bits.
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(bits + static_cast<size_t>(height - 1 - y) * row,
                    decoder->scaled->data[0] + static_cast<ptrdiff_t>(y) * decoder->scaled->linesize[0], row);
    decoder->lastError = 0;
    return 1;
}
