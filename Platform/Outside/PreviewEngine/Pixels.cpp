/*
 * Turns rows of 8-bit blue, green, red pixels into 16-bit ones through one of four compiled loops
 * picked per row, and fills rows with one value.
 */
#include "Platform/Outside/PreviewEngine/Pixels.h"

#include <algorithm>

namespace preview_engine {
namespace {

template <int kRedShift, int kGreenBits, int kStep>
void ConvertRow(const BYTE* in, WORD* out, int count)
{
    // White in 5-6-5 packs to 31 << 11 | 63 << 5 | 31 = 0xFFFF.
    for (int i = 0; i < count; ++i, in += kStep)
        out[i] = static_cast<WORD>((in[2] >> 3) << kRedShift | (in[1] >> (8 - kGreenBits)) << 5 | (in[0] >> 3));
}

} // namespace

void ConvertBgrRow(INT kind, const BYTE* in, int bytesPerPixel, WORD* out, int count)
{
    if (kind == 2)
        bytesPerPixel == 4 ? ConvertRow<11, 6, 4>(in, out, count) : ConvertRow<11, 6, 3>(in, out, count);
    else
        bytesPerPixel == 4 ? ConvertRow<10, 5, 4>(in, out, count) : ConvertRow<10, 5, 3>(in, out, count);
}

void FillRow(WORD* out, WORD value, int count) { std::fill(out, out + count, value); }

} // namespace preview_engine
