#include "Platform/Av/DecodedPictures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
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

// The digest of a picture's RGB pixels (its rows' padding left out): 128
// bits, so that the chance of two pictures that differ anywhere, however
// slightly, sharing one is far below that of a memory fault. It reads the
// rows once, where keeping a copy of them to compare cost a megabyte
// written and kept for every picture a decoder made.
struct Digest {
    uint64_t low = 0;
    uint64_t high = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Digest&) const = default;
};

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr uint32_t kScramblePrime = 0x9E3779B1U;
// The digest reads 64 bytes (a stripe) at a time into eight 64-bit lanes;
// every stripe of a block mixes in a key of its own, and each block of
// stripes ends by scrambling the lanes, so that pixels moved to another
// place never add up as before.
constexpr int kStripeBytes = 64;
constexpr int kStripesPerBlock = 16;
constexpr int kLanes = kStripeBytes / 8;
constexpr size_t kKeyBytes = 8 * kStripesPerBlock + kStripeBytes * 2;

constexpr uint64_t SplitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Fixed pseudo-random key bytes: stripe s of a block reads them from byte
// 8 s, the scramble from the last 64.
constexpr std::array<uint8_t, kKeyBytes> MakeKey()
{
    std::array<uint8_t, kKeyBytes> key{};
    uint64_t state = 0x4B657374726C6F6EULL;
    for (size_t i = 0; i < kKeyBytes; i += 8) {
        const uint64_t word = SplitMix(state);
        for (size_t b = 0; b < 8; ++b)
            key[i + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    return key;
}
constexpr std::array<uint8_t, kKeyBytes> kKey = MakeKey();

uint64_t Load64(const uint8_t* at)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

uint64_t Rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

uint64_t Round(uint64_t accumulator, uint64_t input)
{
    return Rotate(accumulator + input * kPrime2, 31) * kPrime1;
}

uint64_t Avalanche(uint64_t h)
{
    h = (h ^ (h >> 33)) * kPrime2;
    h = (h ^ (h >> 29)) * kPrime3;
    return h ^ (h >> 32);
}

// The eight lanes and the place in the block of the next stripe. A stripe
// adds to each lane its low half times its high half, each mixed with the
// stripe's key, and the data of the lane beside it; each block ends by
// scrambling the lanes. StripesAvx2 computes the same as StripesPlain,
// four lanes at a time.
struct Lanes {
    alignas(32) uint64_t value[kLanes] = {kPrime1, kPrime2, kPrime3, kPrime1, kPrime2, kPrime3, kPrime1, kPrime2};
    int stripe = 0;

    void Scramble()
    {
        const uint8_t* key = kKey.data() + kKeyBytes - kStripeBytes;
        for (int i = 0; i < kLanes; ++i) {
            const uint64_t lane = value[i] ^ (value[i] >> 47);
            value[i] = (lane ^ Load64(key + 8 * i)) * kScramblePrime;
        }
    }
};

// `stripes` whole stripes from `data` on, a lane at a time.
void StripesPlain(Lanes& lanes, const uint8_t* data, size_t stripes)
{
    for (; stripes > 0; --stripes, data += kStripeBytes) {
        const uint8_t* key = kKey.data() + 8 * lanes.stripe;
        for (int i = 0; i < kLanes; ++i) {
            const uint64_t mixed = Load64(data + 8 * i) ^ Load64(key + 8 * i);
            lanes.value[i] += (mixed & 0xFFFFFFFFU) * (mixed >> 32) + Load64(data + 8 * (i ^ 1));
        }
        if (++lanes.stripe == kStripesPerBlock) {
            lanes.stripe = 0;
            lanes.Scramble();
        }
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void StripesAvx2(Lanes& lanes, const uint8_t* data, size_t stripes)
{
    __m256i value[kLanes / 4];
    for (int i = 0; i < kLanes / 4; ++i)
        value[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.value) + i);
    const uint8_t* scrambleKey = kKey.data() + kKeyBytes - kStripeBytes;
    const __m256i prime = _mm256_set1_epi32(static_cast<int>(kScramblePrime));
    for (; stripes > 0; --stripes, data += kStripeBytes) {
        const uint8_t* key = kKey.data() + 8 * lanes.stripe;
        for (int i = 0; i < kLanes / 4; ++i) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data) + i);
            const __m256i mixed =
                _mm256_xor_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key) + i));
            const __m256i product = _mm256_mul_epu32(mixed, _mm256_srli_epi64(mixed, 32));
            const __m256i beside = _mm256_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2));
            value[i] = _mm256_add_epi64(value[i], _mm256_add_epi64(product, beside));
        }
        if (++lanes.stripe == kStripesPerBlock) {
            lanes.stripe = 0;
            for (int i = 0; i < kLanes / 4; ++i) {
                __m256i lane = _mm256_xor_si256(value[i], _mm256_srli_epi64(value[i], 47));
                lane = _mm256_xor_si256(lane, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scrambleKey) + i));
                const __m256i low = _mm256_mul_epu32(lane, prime);
                const __m256i high = _mm256_mul_epu32(_mm256_srli_epi64(lane, 32), prime);
                value[i] = _mm256_add_epi64(low, _mm256_slli_epi64(high, 32));
            }
        }
    }
    for (int i = 0; i < kLanes / 4; ++i)
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.value) + i, value[i]);
}
#endif

using StripesFunction = void (*)(Lanes&, const uint8_t*, size_t);

StripesFunction TheStripes()
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return StripesAvx2;
#endif
    return StripesPlain;
}

// The bytes of each row past its last whole stripe go, with the row's
// number, through a scalar round that depends on their order.
uint64_t Tail(uint64_t tail, const uint8_t* data, size_t bytes, int row)
{
    for (; bytes >= 8; data += 8, bytes -= 8)
        tail = Round(tail, Load64(data));
    uint64_t last = 0;
    std::memcpy(&last, data, bytes);
    return Round(tail, last ^ (static_cast<uint64_t>(bytes) << 56) ^ static_cast<uint64_t>(row));
}

Digest DigestOf(const RgbRows& rgb)
{
    static const StripesFunction stripesOf = TheStripes();
    Lanes lanes;
    uint64_t tail = kPrime1 ^ kPrime3;
    const size_t rowBytes = static_cast<size_t>(rgb.width) * kBytesPerPixel;
    const size_t stripes = rowBytes / kStripeBytes;
    for (int y = 0; y < rgb.height; ++y) {
        const uint8_t* row = rgb.first + static_cast<ptrdiff_t>(y) * rgb.stride;
        stripesOf(lanes, row, stripes);
        tail = Tail(tail, row + stripes * kStripeBytes, rowBytes - stripes * kStripeBytes, y);
    }
    lanes.Scramble();
    const uint64_t size = static_cast<uint64_t>(rgb.width) << 32 | static_cast<uint32_t>(rgb.height);
    uint64_t low = Round(kPrime3, size), high = Round(kPrime1, ~size);
    for (const uint64_t lane : lanes.value) {
        low = Round(low, lane);
        high = Round(high, Rotate(lane, 17) ^ kPrime2);
    }
    return {Avalanche(Round(low, tail)), Avalanche(Round(high, Rotate(tail, 29))), rgb.width, rgb.height};
}

// A remembered picture: the decoder's YUV and the digest of the RGB rows
// it was converted to. An encoder's rows are found by their digest, so
// the decoder may reuse its rows at once.
struct Remembered {
    Digest digest;
    FramePtr decoded;

    bool Holds(const Digest& rows) const { return decoded && digest == rows; }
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
    // The decoded pictures are let go outside the lock.
    std::vector<FramePtr> letGo;
    Rings& rings = TheRings();
    std::lock_guard<std::mutex> guard(rings.lock);
    Remembered& newest = m_ring->entries[(m_ring->next + kRemembered - 1) % kRemembered];
    if (newest.decoded) {
        letGo.push_back(std::move(rings.retired.decoded));
        rings.retired = std::move(newest);
    }
    for (Remembered& entry : m_ring->entries)
        letGo.push_back(std::move(entry.decoded));
}

void DecodedMemory::Remember(const AVFrame* decoded, const RgbRows& rgb)
{
    if (!Rememberable(rgb) || decoded == nullptr || decoded->width != rgb.width || decoded->height != rgb.height)
        return;
    FramePtr reference(av_frame_clone(decoded));
    if (!reference)
        return;
    const Digest digest = DigestOf(rgb);
    Rings& rings = TheRings();
    std::lock_guard<std::mutex> guard(rings.lock);
    Remembered& entry = m_ring->entries[m_ring->next];
    m_ring->next = (m_ring->next + 1) % kRemembered;
    entry.digest = digest;
    std::swap(entry.decoded, reference);
}

FramePtr FindDecoded(const RgbRows& rgb)
{
    if (!Rememberable(rgb))
        return nullptr;
    const Digest digest = DigestOf(rgb);
    Rings& rings = TheRings();
    std::lock_guard<std::mutex> guard(rings.lock);
    // Each ring's newest first: the same rows decoded again are that
    // picture.
    for (const DecodedMemory::Ring* ring : rings.live)
        for (size_t age = 1; age <= kRemembered; ++age) {
            const Remembered& entry = ring->entries[(ring->next + kRemembered - age) % kRemembered];
            if (entry.Holds(digest))
                return FramePtr(av_frame_clone(entry.decoded.get()));
        }
    return rings.retired.Holds(digest) ? FramePtr(av_frame_clone(rings.retired.decoded.get())) : nullptr;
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
