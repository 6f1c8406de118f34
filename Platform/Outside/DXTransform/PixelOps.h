#pragma once
// The pixel maths of the surface layer, apart from COM: premultiplying,
// "over" blending, copying rectangles between pixel views with clipping, and
// scaling. Pixels are DWORDs 0xAARRGGBB with premultiplied colour.

#include <vector>

#include "Platform/Win/Base/WinTypes.h"

namespace dxt {

// Rows of pixels someone owns: `first` is pixel (0, 0), `pitch` the bytes
// from one row to the next (negative for bottom-up memory).
struct PixelView {
    BYTE* first = nullptr;
    LONG pitch = 0;
    LONG width = 0;
    LONG height = 0;

    DWORD* Row(LONG y) const
    {
        return reinterpret_cast<DWORD*>(first + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(pitch));
    }
    RECT Bounds() const { return RECT{0, 0, width, height}; }
};

// x * y / 255, rounded to nearest, for bytes.
constexpr DWORD MulDiv255(DWORD x, DWORD y)
{
    const DWORD t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

DWORD Premultiply(DWORD straight);
// Alpha 0 gives 0; colour above the alpha is taken as the alpha.
DWORD Unpremultiply(DWORD premultiplied);
// `source` over `target`, both premultiplied.
DWORD Over(DWORD source, DWORD target);

// True, with the intersection in `out`, when it is not empty.
bool Intersect(const RECT& a, const RECT& b, RECT* out);

// Copies (or blends over) the part `clip` of `source` to `at` of `target`,
// clipped to both views. Overlapping views (a blit within one surface)
// are handled.
void BlitPixels(const PixelView& target, POINT at, const PixelView& source, const RECT& clip, bool over);

// The part `part` of `from` (a rectangle of `source`) scaled to
// width x height, as a tight buffer of part's size; bilinear samples the
// four nearest pixels, otherwise the nearest one.
std::vector<DWORD> ScalePixels(const PixelView& source, const RECT& from, LONG width, LONG height, const RECT& part,
                               bool bilinear);

} // namespace dxt
