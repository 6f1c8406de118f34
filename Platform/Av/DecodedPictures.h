#pragma once
// Decoded pictures remembered by the 24-bit picture they were converted to,
// so that an encoder handed that same picture, untouched, can encode the
// decoded picture itself instead of converting the 24-bit one back: no
// second colour conversion, and none of the first one's rounding in the
// file. A picture is known by a fingerprint of its bytes, so whatever moves
// it on the way (copies, flips, queues) keeps it known, and any change to
// a single pixel makes it a picture of its own, which is converted as
// before.
//
// Decoders remember pictures only while some encoder asks for them
// (WantDecodedPictures), so playback pays nothing. The register holds the
// last kRememberedPictures pictures at most; a picture found is taken out.
//
// Threads: every call may come from any thread; the register is guarded by
// a lock of its own.

#include <cstddef>
#include <cstdint>

#include "Platform/Av/Pointers.h"

namespace av {

// A fingerprint of a picture of `width` x `height` pixels of three bytes,
// whose top row starts at `topRow` and whose rows lie `stride` bytes apart
// (negative: each row lies before the one above it). Padding between rows
// does not count.
struct PictureFingerprint {
    uint64_t high = 0;
    uint64_t low = 0;
    bool operator==(const PictureFingerprint&) const = default;
};
PictureFingerprint FingerprintOf(const uint8_t* topRow, int width, int height, ptrdiff_t stride);

// Pictures remembered at most.
constexpr int kRememberedPictures = 6;

// An encoder that takes decoded pictures starts (true) or stops (false)
// asking for them; the register empties when the last one stops.
void WantDecodedPictures(bool want);
// Whether any encoder asks for decoded pictures now.
bool DecodedPicturesWanted();

// Remembers a new reference to `picture` as the decoded form of the
// 24-bit picture of `fingerprint`, of `width` x `height`; the oldest one
// goes when the register is full. Nothing when no encoder asks.
void RememberDecodedPicture(const PictureFingerprint& fingerprint, int width, int height, const AVFrame* picture);

// The decoded picture remembered for the 24-bit picture of `fingerprint`
// and size, taken out of the register; null when there is none.
FramePtr TakeDecodedPicture(const PictureFingerprint& fingerprint, int width, int height);

// How many decoded pictures were taken so far in this process.
int64_t DecodedPicturesTaken();

} // namespace av
