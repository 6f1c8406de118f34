#include "Platform/Av/DecodedPictures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/Av/Picture.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace av {

namespace {

// Pictures each decoder remembers: those between it and the encoder that
// looks them up (DecodedMemory::kPictures). Each decoder keeps its own,
// so that other readers running at once (both sides of a transition, the
// next scene's reader started ahead) never push out a picture still on its
// way to the writer: a picture pushed out would be converted from its RGB
// instead, and the production would depend on timing. Only the decoders
// streaming hold pictures: one that stops lets them go but its newest,
// kept until the next decoder stops, for a reader closed before the writer
// had its last picture.
constexpr size_t kRemembered = DecodedMemory::kPictures;
constexpr int kBytesPerPixel = 3;
// Rows kept for reuse at most: a decoder's worth.
constexpr size_t kSpareRows = kRemembered;

// A remembered picture: the decoder's YUV and the RGB rows it was
// converted to, top row first: where the decoder wrote them, kept unchanged
// by their holder, or else a copy packed here. An encoder's rows are
// compared with them byte for byte, which costs no more than reading them
// once and can never take one picture for another.
struct Remembered {
    std::vector<uint8_t> rows;
    std::shared_ptr<const void> holder;
    const uint8_t* first = nullptr;
    ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    FramePtr decoded;

    bool Holds(const RgbRows& rgb) const
    {
        if (!decoded || width != rgb.width || height != rgb.height)
            return false;
        const size_t rowBytes = static_cast<size_t>(rgb.width) * kBytesPerPixel;
        for (int y = 0; y < rgb.height; ++y)
            if (std::memcmp(first + y * stride, rgb.first + static_cast<ptrdiff_t>(y) * rgb.stride, rowBytes) != 0)
                return false;
        return true;
    }
};

} // namespace

// One decoder's remembered pictures, newest at next - 1.
struct DecodedMemory::Ring {
    std::array<Remembered, kRemembered> entries;
    size_t next = 0;
};

namespace {

// Every decoder's ring and the newest picture of the decoder that stopped
// last; entries are written and read under the lock.
struct Rings {
    std::mutex lock;
    std::vector<DecodedMemory::Ring*> live;
    Remembered retired;
    // Rows let go by decoders that stopped, for the next decoder to fill:
    // a production starts a decoder for every scene, and fresh rows each
    // time would cost the pages' faults and clearing again.
    std::vector<std::vector<uint8_t>> spare;

    // Lets `entry` go, its rows kept for reuse while few are; its holder
    // passes to `letGo`, for the caller to release outside the lock.
    void Release(Remembered& entry, std::vector<std::shared_ptr<const void>>& letGo)
    {
        if (!entry.rows.empty() && spare.size() < kSpareRows)
            spare.push_back(std::move(entry.rows));
        if (entry.holder)
            letGo.push_back(std::move(entry.holder));
        entry = Remembered{};
    }

    // Copies `height` rows of `rowBytes` from `from` into `entry`'s own rows,
    // reused or spare where there are some.
    void CopyRows(Remembered& entry, const uint8_t* from, ptrdiff_t stride, size_t rowBytes, int height)
    {
        if (entry.rows.empty() && !spare.empty()) {
            entry.rows = std::move(spare.back());
            spare.pop_back();
        }
        entry.rows.resize(rowBytes * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(entry.rows.data() + static_cast<size_t>(y) * rowBytes, from + y * stride, rowBytes);
        entry.first = entry.rows.data();
        entry.stride = static_cast<ptrdiff_t>(rowBytes);
    }
};

Rings& TheRings()
{
    // Never destroyed: decoders may remember pictures while static
    // objects are torn down.
    static Rings* rings = new Rings;
    return *rings;
}

bool Rememberable(const RgbRows& rgb)
{
    return rgb.format == AV_PIX_FMT_BGR24 && rgb.first != nullptr && rgb.width > 0 && rgb.height > 0;
}

// DV's 4:1:1 chroma (a sample every four pixels, on every line) resampled
// to 4:2:0 (every second pixel, between two lines): each pair of lines
// averaged, and every second sample halfway between two of DV's, the last
// column standing in for the one past it. Sixteen columns at a time where
// the machine has SSE2, with the same rounding as one at a time.
void Chroma411To420(const uint8_t* from, int fromStride, int fromWidth, uint8_t* to, int toStride, int width,
                    int height)
{
    // The columns whose next column is there to read.
    const int inner = std::min(fromWidth - 1, width / 2);
    for (int y = 0; y < height; ++y) {
        const uint8_t* upper = from + static_cast<ptrdiff_t>(2 * y) * fromStride;
        const uint8_t* lower = upper + fromStride;
        uint8_t* row = to + static_cast<ptrdiff_t>(y) * toStride;
        int k = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i two = _mm_set1_epi16(2);
        for (; k + 16 <= inner; k += 16) {
            const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
            const __m128i upperHere = load(upper + k);
            const __m128i lowerHere = load(lower + k);
            const __m128i upperNext = load(upper + k + 1);
            const __m128i lowerNext = load(lower + k + 1);
            // (a + b + 1) / 2 is what pavgb gives.
            const __m128i even = _mm_avg_epu8(upperHere, lowerHere);
            const __m128i hereLow = _mm_add_epi16(_mm_unpacklo_epi8(upperHere, zero), _mm_unpacklo_epi8(lowerHere, zero));
            const __m128i hereHigh = _mm_add_epi16(_mm_unpackhi_epi8(upperHere, zero), _mm_unpackhi_epi8(lowerHere, zero));
            const __m128i nextLow = _mm_add_epi16(_mm_unpacklo_epi8(upperNext, zero), _mm_unpacklo_epi8(lowerNext, zero));
            const __m128i nextHigh = _mm_add_epi16(_mm_unpackhi_epi8(upperNext, zero), _mm_unpackhi_epi8(lowerNext, zero));
            const __m128i odd =
                _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hereLow, nextLow), two), 2),
                                 _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hereHigh, nextHigh), two), 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * k), _mm_unpacklo_epi8(even, odd));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * k + 16), _mm_unpackhi_epi8(even, odd));
        }
#endif
        for (; 2 * k < width; ++k) {
            const int here = upper[k] + lower[k];
            row[2 * k] = static_cast<uint8_t>((here + 1) / 2);
            if (2 * k + 1 < width) {
                const int next = k + 1 < fromWidth ? upper[k + 1] + lower[k + 1] : here;
                row[2 * k + 1] = static_cast<uint8_t>((here + next + 2) / 4);
            }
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

DecodedMemory::DecodedMemory() : m_ring(std::make_unique<Ring>())
{
    Rings& rings = TheRings();
    std::lock_guard<std::mutex> guard(rings.lock);
    rings.live.push_back(m_ring.get());
}

DecodedMemory::~DecodedMemory()
{
    Retire();
    Rings& rings = TheRings();
    std::lock_guard<std::mutex> guard(rings.lock);
    rings.live.erase(std::find(rings.live.begin(), rings.live.end(), m_ring.get()));
}

void DecodedMemory::Retire()
{
    std::vector<std::shared_ptr<const void>> letGo;
    Rings& rings = TheRings();
    std::lock_guard<std::mutex> guard(rings.lock);
    Remembered& newest = m_ring->entries[(m_ring->next + kRemembered - 1) % kRemembered];
    if (newest.decoded) {
        rings.Release(rings.retired, letGo);
        // The retired picture's rows become a copy of its own: their holder
        // goes back to the decoder that stops.
        if (newest.holder) {
            rings.CopyRows(newest, newest.first, newest.stride,
                           static_cast<size_t>(newest.width) * kBytesPerPixel, newest.height);
            letGo.push_back(std::move(newest.holder));
        }
        rings.retired = std::move(newest);
    }
    for (Remembered& entry : m_ring->entries)
        rings.Release(entry, letGo);
}

void DecodedMemory::Remember(const AVFrame* decoded, const RgbRows& rgb, std::shared_ptr<const void> holder)
{
    if (!Rememberable(rgb) || decoded == nullptr || decoded->width != rgb.width || decoded->height != rgb.height)
        return;
    FramePtr reference(av_frame_clone(decoded));
    if (!reference)
        return;
    std::vector<std::shared_ptr<const void>> letGo;
    Rings& rings = TheRings();
    std::lock_guard<std::mutex> guard(rings.lock);
    Remembered& entry = m_ring->entries[m_ring->next];
    m_ring->next = (m_ring->next + 1) % kRemembered;
    rings.Release(entry, letGo);
    if (holder) {
        entry.holder = std::move(holder);
        entry.first = rgb.first;
        entry.stride = rgb.stride;
    } else {
        rings.CopyRows(entry, rgb.first, rgb.stride, static_cast<size_t>(rgb.width) * kBytesPerPixel, rgb.height);
    }
    entry.width = rgb.width;
    entry.height = rgb.height;
    entry.decoded = std::move(reference);
}

FramePtr FindDecoded(const RgbRows& rgb)
{
    if (!Rememberable(rgb))
        return nullptr;
    Rings& rings = TheRings();
    std::lock_guard<std::mutex> guard(rings.lock);
    // Each ring's newest first: the same rows decoded again are that
    // picture.
    for (const DecodedMemory::Ring* ring : rings.live)
        for (size_t age = 1; age <= kRemembered; ++age) {
            const Remembered& entry = ring->entries[(ring->next + kRemembered - age) % kRemembered];
            if (entry.Holds(rgb))
                return FramePtr(av_frame_clone(entry.decoded.get()));
        }
    return rings.retired.Holds(rgb) ? FramePtr(av_frame_clone(rings.retired.decoded.get())) : nullptr;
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
