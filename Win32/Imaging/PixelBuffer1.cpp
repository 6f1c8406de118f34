/*
 * Makes sibling 1-bit buffers and clamps samples: 5 becomes 1, 0 and -3 become 0.
 */
#include "Win32/Imaging/PixelBuffer1.h"

CPixelBuffer* CPixelBuffer1::CreateSameType(const CPixelLayout* layout, BOOL allocate, BYTE* memory) const
{
    return NewInitialised<CPixelBuffer1>(layout, allocate, memory);
}

INT CPixelBuffer1::ClampValue(INT value) const
{
    return value > 0 ? 1 : 0;
}
