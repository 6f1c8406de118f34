#pragma once
// 8-bit samples (pixel types 3 and 5, which both report 3). With more than
// one sample per pixel the buffer is one channel of interleaved memory: its
// pixels lie that many bytes apart. On the caller's side of a run `step` is
// the bytes from one pixel to the next.

#include "Win32/Imaging/PixelBuffer.h"

class CPixelBuffer8 : public CPixelBuffer {
public:
    CPixelBuffer8() = default;
    CPixelBuffer8(const CPixelBuffer8& other) = default;

    INT GetTypeCode() const override { return 3; }
    INT ReadRun(BYTE* destination, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) const override;
    // Leaves the colour as it was: an index or a level is not a colour.
    CRGBColor& GetColor(LONG x, LONG y, CRGBColor& color) const override;
    // The sample, whatever the channel; the fill value without memory or
    // outside the area.
    BYTE GetChannel(LONG x, LONG y, INT channel) const override;
    INT WriteRun(const BYTE* source, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) override;
    // The colour's first byte, as FillRunValue.
    INT FillRunColor(LONG x, LONG y, const CColor& color, LONG count, BOOL vertical) override;
    INT FillRunValue(LONG x, LONG y, BYTE value, LONG count, BOOL vertical) override;
    INT SetChannel(LONG x, LONG y, BYTE value, INT channel) override;
    LONGLONG PixelOffset(LONG x, LONG y) const override;
    CPixelBuffer* CreateSameType(const CPixelLayout* layout, BOOL allocate, BYTE* memory) const override;
    INT ClampValue(INT value) const override;

protected:
    bool AcceptsBits(WORD bits) const override { return bits == 8; }

private:
    // The distance from one pixel of a run to the next in the buffer.
    ptrdiff_t Advance(BOOL vertical) const;
};
