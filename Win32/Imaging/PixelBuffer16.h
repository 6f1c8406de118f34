#pragma once
// 16-bit 5-6-5 pixels (pixel type 6): a little-endian word with blue in bits
// 0-4, green in 5-10 and red in 11-15. Channels read back as 8-bit values
// with their low bits zero, so the largest sample is 248. Runs always move
// packed 2-byte pixels; `step` is not used.

#include "Win32/Imaging/PixelBuffer.h"

class CPixelBuffer16 : public CPixelBuffer {
public:
    CPixelBuffer16() = default;
    CPixelBuffer16(const CPixelBuffer16& other) = default;

    INT GetTypeCode() const override { return 6; }
    INT ReadRun(BYTE* destination, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) const override;
    CRGBColor& GetColor(LONG x, LONG y, CRGBColor& color) const override;
    // Channel 0 blue, 1 green, 2 red; the fill value without memory, outside
    // the area or for another channel.
    BYTE GetChannel(LONG x, LONG y, INT channel) const override;
    INT WriteRun(const BYTE* source, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) override;
    INT FillRunColor(LONG x, LONG y, const CColor& color, LONG count, BOOL vertical) override;
    // -13: a single value has no meaning for a three-channel pixel.
    INT FillRunValue(LONG x, LONG y, BYTE value, LONG count, BOOL vertical) override;
    // Packs the top bits of `value` into the channel's field; the other
    // fields stay.
    INT SetChannel(LONG x, LONG y, BYTE value, INT channel) override;
    LONGLONG PixelOffset(LONG x, LONG y) const override;
    CPixelBuffer* CreateSameType(const CPixelLayout* layout, BOOL allocate, BYTE* memory) const override;
    INT ClampValue(INT value) const override;

    static BYTE UnpackChannel(WORD word, INT channel);
    static WORD PackChannel(WORD word, INT channel, BYTE value);

protected:
    bool AcceptsBits(WORD bits) const override { return bits == 16; }

private:
    WORD WordAt(LONG x, LONG y) const;
};
