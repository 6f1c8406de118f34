#include "Platform/Av/DecodedPictures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "Platform/Av/Picture.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace av {

namespace {

// Pictures remembered: a reader's grab pin holds one picture and its
// decoder converts the next, two readers run during a transition and the
// next scene's reader may start before the last one stops.
constexpr size_t kRemembered = 6;
constexpr int kBytesPerPixel = 3;

// A remembered picture: the decoder's YUV and a copy of the RGB rows it
// was converted to, packed top row first. An encoder's rows are compared
// with the copy byte for byte, which costs no more than reading them once
// and can never take one picture for another.
struct Remembered {
    std::vector<uint8_t> rows;
    int width = 0;
    int height = 0;
    FramePtr decoded;

    bool Holds(const RgbRows& rgb) const
    {
        if (!decoded || width != rgb.width || height != rgb.height)
            return false;
        const size_t rowBytes = static_cast<size_t>(rgb.width) * kBytesPerPixel;
        for (int y = 0; y < rgb.height; ++y)
            if (std::memcmp(rows.data() + static_cast<size_t>(y) * rowBytes,
                            rgb.first + static_cast<ptrdiff_t>(y) * rgb.stride, rowBytes) != 0)
                return false;
        return true;
    }
};

struct Memory {
    std::mutex lock;
    std::array<Remembered, kRemembered> entries;
    size_t next = 0;
};

Memory& TheMemory()
{
    static Memory memory;
    return memory;
}

bool Rememberable(const RgbRows& rgb)
{
    return rgb.format == AV_PIX_FMT_BGR24 && rgb.first != nullptr && rgb.width > 0 && rgb.height > 0;
}

// DV's 4:1:1 chroma (a sample every four pixels, on every line) resampled
// to 4:2:0 (every second pixel, between two lines): each pair of lines
// averaged, and every second sample halfway between two of DV's.
void Chroma411To420(const uint8_t* from, int fromStride, int fromWidth, uint8_t* to, int toStride, int width,
                    int height)
{
    std::vector<int> pairs(static_cast<size_t>(fromWidth) + 1);
    for (int y = 0; y < height; ++y) {
        const uint8_t* upper = from + static_cast<ptrdiff_t>(2 * y) * fromStride;
        const uint8_t* lower = upper + fromStride;
        uint8_t* row = to + static_cast<ptrdiff_t>(y) * toStride;
        // Each column's two lines added, the last column standing in for
        // the one past it.
        for (int k = 0; k < fromWidth; ++k)
            pairs[static_cast<size_t>(k)] = upper[k] + lower[k];
        pairs[static_cast<size_t>(fromWidth)] = pairs[static_cast<size_t>(fromWidth) - 1];
        for (int k = 0; 2 * k < width; ++k) {
            row[2 * k] = static_cast<uint8_t>((pairs[k] + 1) / 2);
            if (2 * k + 1 < width)
                row[2 * k + 1] = static_cast<uint8_t>((pairs[k] + pairs[k + 1] + 2) / 4);
        }
    }
}

// Converts `decoded` into `picture` of the same size without the scaler
// where that is a copy: the same format, or DV's 4:1:1 to 4:2:0, the luma
// copied and the chroma resampled; false for any other pair.
bool CopyDecoded(const AVFrame& decoded, AVFrame& picture)
{
    const auto from = static_cast<AVPixelFormat>(decoded.format);
    const auto to = static_cast<AVPixelFormat>(picture.format);
    if (from == to)
        return av_frame_copy(&picture, &decoded) >= 0;
    if (from != AV_PIX_FMT_YUV411P || to != AV_PIX_FMT_YUV420P || decoded.height % 2 != 0)
        return false;
    av_image_copy_plane(picture.data[0], picture.linesize[0], decoded.data[0], decoded.linesize[0], decoded.width,
                        decoded.height);
    for (int plane = 1; plane < 3; ++plane)
        Chroma411To420(decoded.data[plane], decoded.linesize[plane], (decoded.width + 3) / 4, picture.data[plane],
                       picture.linesize[plane], (picture.width + 1) / 2, picture.height / 2);
    return true;
}

} // namespace

void RememberDecoded(const AVFrame* decoded, const RgbRows& rgb)
{
    if (!Rememberable(rgb) || decoded == nullptr || decoded->width != rgb.width || decoded->height != rgb.height)
        return;
    FramePtr reference(av_frame_clone(decoded));
    if (!reference)
        return;
    Memory& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    Remembered& entry = memory.entries[memory.next];
    memory.next = (memory.next + 1) % kRemembered;
    const size_t rowBytes = static_cast<size_t>(rgb.width) * kBytesPerPixel;
    entry.rows.resize(rowBytes * static_cast<size_t>(rgb.height));
    for (int y = 0; y < rgb.height; ++y)
        std::memcpy(entry.rows.data() + static_cast<size_t>(y) * rowBytes,
                    rgb.first + static_cast<ptrdiff_t>(y) * rgb.stride, rowBytes);
    entry.width = rgb.width;
    entry.height = rgb.height;
    entry.decoded = std::move(reference);
}

FramePtr FindDecoded(const RgbRows& rgb)
{
    if (!Rememberable(rgb))
        return nullptr;
    Memory& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    // The newest first: the same rows decoded again are that picture.
    for (size_t age = 1; age <= kRemembered; ++age) {
        const Remembered& entry = memory.entries[(memory.next + kRemembered - age) % kRemembered];
        if (entry.Holds(rgb))
            return FramePtr(av_frame_clone(entry.decoded.get()));
    }
    return nullptr;
}

bool ConvertFromDecoded(const RgbRows& rgb, AVFrame* picture)
{
    if (picture == nullptr || picture->width != rgb.width || picture->height != rgb.height)
        return false;
    const FramePtr decoded = FindDecoded(rgb);
    if (!decoded)
        return false;
    const auto target = static_cast<AVPixelFormat>(picture->format);
    if (decoded->color_range == AVCOL_RANGE_JPEG)
        return ConvertPicture(decoded.get(), target, picture->data, picture->linesize);
    if (CopyDecoded(*decoded, *picture))
        return true;
    // Each encoding thread keeps its scaler, which converts straight into
    // the encoder's picture. It takes the full-range ("J") formats' range
    // from the format itself.
    thread_local ScalerPtr scaler;
    scaler.reset(sws_getCachedContext(scaler.release(), decoded->width, decoded->height,
                                      static_cast<AVPixelFormat>(decoded->format), picture->width, picture->height,
                                      target, kConvertFlags, nullptr, nullptr, nullptr));
    return scaler && sws_scale(scaler.get(), decoded->data, decoded->linesize, 0, decoded->height, picture->data,
                               picture->linesize) == picture->height;
}

} // namespace av
