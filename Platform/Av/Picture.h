#pragma once
// Pictures in memory and their conversion from one pixel format to another
// through swscale, at the same size.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Av/Pointers.h"

namespace av {

// The scaler's flags the conversions use unless told otherwise.
constexpr int kConvertFlags = SWS_BILINEAR | SWS_ACCURATE_RND;

// A picture of `format` at `width` x `height` with buffers of its own, or
// null when they cannot be had.
FramePtr AllocatePicture(AVPixelFormat format, int width, int height);

// Converts `picture` to `target` into the planes `to`, rows `strides` bytes
// apart. The full-range ("J") YUV formats, on either side, are given to the
// scaler as their plain formats with the range set, which is how it wants
// them, and a picture marked full range is read as full range. Only the
// picture's own bytes of each row are written, so `to` needs no slack: the
// scaler works in a padded picture of its own. False when the scaler cannot
// be made or does not convert every row.
bool ConvertPicture(const AVFrame* picture, AVPixelFormat target, uint8_t* const to[4], const int strides[4],
                    int flags = kConvertFlags);

// The same into a new picture of `target`, marked full range when `target`
// is a full-range format; null on failure.
FramePtr ConvertPicture(const AVFrame* picture, AVPixelFormat target, int flags = kConvertFlags);

// A scaler from `width` x `height` of `source` to `targetWidth` x
// `targetHeight` of `target`, kept in `scaler` while the sizes, formats
// and flags stay; false when it cannot be made. It scales on the calling
// thread: a scaler of its own threads would start a pool as large as the
// machine for every reader and writer, and the work they split is small
// beside the codecs' on the same pictures.
bool CacheScaler(ScalerPtr& scaler, int width, int height, AVPixelFormat source, int targetWidth,
                 int targetHeight, AVPixelFormat target, int flags);

// The bytes past the end of a picture's last row in memory that the scaler
// may read (of its source) or write (of its target): its SIMD code takes
// whole blocks of pixels, and the block that holds a row's last pixels can
// run past them, so a 640 x 480 RGB24 picture that ends where its memory's
// last page ends is read past that page. FFmpeg's own pictures carry at
// least this much; the memory of a sample or a bitmap may end with the
// picture's last byte.
constexpr std::size_t kScaleSlack = 128;

// How many bytes each side of a scaling has past the end of its last row in
// memory (the row at the highest address: the last of top-down rows, the
// first of bottom-up ones), up to the end of its memory.
struct ScaleSpare {
    std::size_t from = 0;
    std::size_t to = 0;
};

// Scales the planes `from` (rows `fromStrides` apart) into the planes `to`
// (rows `toStrides` apart; a negative stride starts at the last row's
// address and goes up) with a scaler CacheScaler made. A side with at least
// kScaleSlack spare bytes is read or written where it is; one with fewer
// goes through a padded picture of its own (the source copied into it, the
// target scaled into it and its rows copied out), so the scaler never
// touches a byte outside either picture's memory. False when not every row
// was written.
bool ScalePlanes(SwsContext* scaler, const uint8_t* const from[4], const int fromStrides[4], uint8_t* const to[4],
                 const int toStrides[4], ScaleSpare spare);

// A 4:1:1 picture (DV's) as 4:2:2, for conversion to RGB: the scaler
// converts 4:2:2 to RGB at the same size in a quarter of the time it takes
// for 4:1:1, whose chroma it scales by four on the way. Each row's chroma
// is doubled in width: DV's chroma stands on the first of every four
// pixels, so every second new sample lies half way between two old ones,
// and the last repeats. The luma stays the picture's own, and the chroma
// planes are kept from one picture to the next.
class WidenedChroma {
public:
    // `picture` as 4:2:2, valid until the next call and while `picture`
    // lives; `picture` itself when it is not 4:1:1.
    const AVFrame* Of(const AVFrame* picture);

private:
    FramePtr m_frame;
    std::vector<uint8_t> m_chroma;
};

// The 32-bit pixels of a `width` x `height` picture (top-down, packed rows)
// turned clockwise by `quarterTurns` quarters (0 to 3) into `turned`, whose
// sides are swapped for an odd count.
void TurnPixels(const std::vector<uint32_t>& pixels, int width, int height, int quarterTurns,
                std::vector<uint32_t>& turned);

} // namespace av
