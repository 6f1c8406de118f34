#pragma once
// The engine's two pixel kinds and the row conversions into them. A row
// is converted whole, with the kind chosen once outside the pixel loop.

#include <cstddef>

#include "Platform/Win/Base/WinTypes.h"

namespace preview_engine {

inline bool IsPixelKind(INT kind) { return kind == 1 || kind == 2; }

// The byte stride of a 16-bit DIB row of `width` pixels.
inline INT StrideOf(INT width) { return (width * 2 + 3) & ~3; }

// One 16-bit pixel of kind `kind` from 8-bit red, green and blue.
inline WORD PackPixel(INT kind, BYTE r, BYTE g, BYTE b)
{
    if (kind == 2)
        return static_cast<WORD>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    return static_cast<WORD>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// Converts `count` pixels of blue, green, red bytes (`bytesPerPixel` 3 or
// 4 apart) into `out`.
void ConvertBgrRow(INT kind, const BYTE* in, int bytesPerPixel, WORD* out, int count);

// Fills `count` pixels with `value`.
void FillRow(WORD* out, WORD value, int count);

} // namespace preview_engine
