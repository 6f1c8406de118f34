#pragma once
// 4-bit pixels (pixel types 2 and 4, which both report 2), two a byte: even
// x - left in the high nibble.

#include "Win32/Imaging/PackedPixelBuffer.h"

class CPixelBuffer4 : public CPackedPixelBuffer {
public:
    CPixelBuffer4() : CPackedPixelBuffer(4) {}
    CPixelBuffer4(const CPixelBuffer4& other) = default;

    INT GetTypeCode() const override { return 2; }
    CPixelBuffer* CreateSameType(const CPixelLayout* layout, BOOL allocate, BYTE* memory) const override;
    INT ClampValue(INT value) const override;
};
