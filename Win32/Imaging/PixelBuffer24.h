#pragma once
// 24-bit pixels, three bytes each: blue, green, red (pixel type 7). On the
// caller's side of a run `step` is the bytes from one pixel to the next;
// 3 means packed pixels, which move as one block along a row.

#include "Win32/Imaging/PixelBuffer.h"

class CPixelBuffer24 : public CPixelBuffer {
public:
    CPixelBuffer24() = default;
    CPixelBuffer24(const CPixelBuffer24& other) = default;

    INT GetTypeCode() const override { return 7; }
    INT ReadRun(BYTE* destination, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) const override;
    CRGBColor& GetColor(LONG x, LONG y, CRGBColor& color) const override;
    // Byte `channel` (0 blue, 1 green, 2 red); the fill value without memory,
    // outside the area or for another channel.
    BYTE GetChannel(LONG x, LONG y, INT channel) const override;
    INT WriteRun(const BYTE* source, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) override;
    INT FillRunColor(LONG x, LONG y, const CColor& color, LONG count, BOOL vertical) override;
    // -13: a single value has no meaning for a three-sample pixel.
    INT FillRunValue(LONG x, LONG y, BYTE value, LONG count, BOOL vertical) override;
    INT SetChannel(LONG x, LONG y, BYTE value, INT channel) override;
    LONGLONG PixelOffset(LONG x, LONG y) const override;
    CPixelBuffer* CreateSameType(const CPixelLayout* layout, BOOL allocate, BYTE* memory) const override;
    INT ClampValue(INT value) const override;

protected:
    bool AcceptsBits(WORD bits) const override { return bits == 24; }
};
