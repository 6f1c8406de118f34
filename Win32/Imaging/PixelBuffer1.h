#pragma once
// 1-bit pixels (pixel type 1), eight a byte, the first pixel in the most
// significant bit; any non-zero value sets a pixel, and values clamp to
// 0..1.

#include "Win32/Imaging/PackedPixelBuffer.h"

class CPixelBuffer1 : public CPackedPixelBuffer {
public:
    CPixelBuffer1() : CPackedPixelBuffer(1) {}
    CPixelBuffer1(const CPixelBuffer1& other) = default;

    INT GetTypeCode() const override { return 1; }
    CPixelBuffer* CreateSameType(const CPixelLayout* layout, BOOL allocate, BYTE* memory) const override;
    INT ClampValue(INT value) const override;
};
