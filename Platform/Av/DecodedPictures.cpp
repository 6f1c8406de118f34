#include "Platform/Av/DecodedPictures.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

namespace av {
namespace {

constexpr uint64_t kPrimes[4] = {0x9E3779B185EBCA87ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                 0xD6E8FEB86659FD93ull};

uint64_t Rotate(uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

// One step of a lane: a bijection of the lane for every word, so that two
// rows differing in one word never meet again.
uint64_t Step(uint64_t lane, uint64_t word, int which)
{
    return Rotate(lane ^ word, 29) * kPrimes[which];
}

uint64_t Finish(uint64_t value)
{
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    value ^= value >> 33;
    value *= 0xC4CEB9FE1A85EC53ull;
    value ^= value >> 33;
    return value;
}

struct Entry {
    PictureFingerprint fingerprint;
    int width = 0;
    int height = 0;
    FramePtr picture;
};

struct Register {
    std::mutex lock;
    int wanted = 0;
    std::deque<Entry> entries;
};

Register& TheRegister()
{
    static Register* made = new Register;
    return *made;
}

// The count of encoders asking, read by decoders without the lock.
std::atomic<int> g_wanted{0};
std::atomic<int64_t> g_taken{0};

} // namespace

PictureFingerprint FingerprintOf(const uint8_t* topRow, int width, int height, ptrdiff_t stride)
{
    uint64_t lanes[4] = {kPrimes[0], kPrimes[1], kPrimes[2], kPrimes[3]};
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = topRow + static_cast<ptrdiff_t>(y) * stride;
        size_t i = 0;
        for (; i + 32 <= rowBytes; i += 32) {
            uint64_t words[4];
            std::memcpy(words, row + i, sizeof words);
            for (int k = 0; k < 4; ++k)
                lanes[k] = Step(lanes[k], words[k], k);
        }
        uint64_t tail[4] = {};
        std::memcpy(tail, row + i, rowBytes - i);
        for (int k = 0; k < 4; ++k)
            lanes[k] = Step(lanes[k], tail[k] ^ static_cast<uint64_t>(y), k);
    }
    const uint64_t size = (static_cast<uint64_t>(width) << 32) | static_cast<uint32_t>(height);
    return {Finish(lanes[0] ^ Rotate(lanes[1], 17) ^ size), Finish(lanes[2] ^ Rotate(lanes[3], 41) ^ ~size)};
}

void WantDecodedPictures(bool want)
{
    Register& known = TheRegister();
    std::lock_guard guard(known.lock);
    known.wanted += want ? 1 : -1;
    if (known.wanted <= 0) {
        known.wanted = 0;
        known.entries.clear();
    }
    g_wanted.store(known.wanted, std::memory_order_release);
}

bool DecodedPicturesWanted()
{
    return g_wanted.load(std::memory_order_acquire) > 0;
}

void RememberDecodedPicture(const PictureFingerprint& fingerprint, int width, int height, const AVFrame* picture)
{
    if (picture == nullptr || !DecodedPicturesWanted())
        return;
    FramePtr reference(av_frame_alloc());
    if (!reference || av_frame_ref(reference.get(), picture) < 0)
        return;
    Register& known = TheRegister();
    std::lock_guard guard(known.lock);
    if (known.wanted == 0)
        return;
    if (known.entries.size() >= static_cast<size_t>(kRememberedPictures))
        known.entries.pop_front();
    known.entries.push_back({fingerprint, width, height, std::move(reference)});
}

FramePtr TakeDecodedPicture(const PictureFingerprint& fingerprint, int width, int height)
{
    Register& known = TheRegister();
    std::lock_guard guard(known.lock);
    for (auto it = known.entries.begin(); it != known.entries.end(); ++it) {
        if (it->fingerprint == fingerprint && it->width == width && it->height == height) {
            FramePtr found = std::move(it->picture);
            known.entries.erase(it);
            g_taken.fetch_add(1, std::memory_order_relaxed);
            return found;
        }
    }
    return nullptr;
}

int64_t DecodedPicturesTaken()
{
    return g_taken.load(std::memory_order_relaxed);
}

} // namespace av
