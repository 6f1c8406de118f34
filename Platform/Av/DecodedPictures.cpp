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

// Four lanes of a multiply-and-rotate digest over the rows' 8-byte words,
// word i into lane i % 4. Each step is a bijection of the lane for a given
// word, so rows that differ in one word always differ in their digest, and
// the four lanes run side by side at the speed of the memory.
using Digest = std::array<uint64_t, 4>;

constexpr uint64_t kLaneFactors[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                      0xD6E8FEB86659FD93ull};

inline uint64_t Step(uint64_t lane, uint64_t word, uint64_t factor)
{
    lane ^= word;
    lane = (lane << 29) | (lane >> 35);
    return lane * factor;
}

Digest DigestOf(const RgbRows& rgb)
{
    Digest lanes = {static_cast<uint64_t>(rgb.width), static_cast<uint64_t>(rgb.height), 1, 2};
    const size_t rowBytes = static_cast<size_t>(rgb.width) * kBytesPerPixel;
    const size_t words = rowBytes / 8;
    for (int y = 0; y < rgb.height; ++y) {
        const uint8_t* row = rgb.first + static_cast<ptrdiff_t>(y) * rgb.stride;
        size_t i = 0;
        for (; i + 4 <= words; i += 4) {
            uint64_t w[4];
            std::memcpy(w, row + i * 8, sizeof w);
            for (int lane = 0; lane < 4; ++lane)
                lanes[lane] = Step(lanes[lane], w[lane], kLaneFactors[lane]);
        }
        // The row's last bytes, fewer than 32, padded with zeros.
        uint64_t tail[4] = {};
        std::memcpy(tail, row + i * 8, rowBytes - i * 8);
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane] = Step(lanes[lane], tail[lane], kLaneFactors[lane]);
    }
    return lanes;
}

struct Remembered {
    Digest digest{};
    FramePtr decoded;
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
    const Digest digest = DigestOf(rgb);
    Memory& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    Remembered& entry = memory.entries[memory.next];
    memory.next = (memory.next + 1) % kRemembered;
    entry.digest = digest;
    entry.decoded = std::move(reference);
}

FramePtr FindDecoded(const RgbRows& rgb)
{
    if (!Rememberable(rgb))
        return nullptr;
    const Digest digest = DigestOf(rgb);
    Memory& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    // The newest first: the same rows decoded again are that picture.
    for (size_t age = 1; age <= kRemembered; ++age) {
        const Remembered& entry = memory.entries[(memory.next + kRemembered - age) % kRemembered];
        if (entry.decoded && entry.digest == digest && entry.decoded->width == rgb.width &&
            entry.decoded->height == rgb.height)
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
