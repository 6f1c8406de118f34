/*
 * Makes sibling 4-bit buffers and clamps samples to a nibble: 20 becomes 15, -1 becomes 0.
 */
#include "Win32/Imaging/PixelBuffer4.h"

#include <algorithm>

CPixelBuffer* CPixelBuffer4::CreateSameType(const CPixelLayout* layout, BOOL allocate, BYTE* memory) const
{
    return NewInitialised<CPixelBuffer4>(layout, allocate, memory);
}

INT CPixelBuffer4::ClampValue(INT value) const
{
    return std::clamp(value, 0, 15);
}
