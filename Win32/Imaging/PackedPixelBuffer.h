#pragma once
// The common part of the sub-byte formats (1 and 4 bits a pixel): the pixels
// are reached through a packed-row view (PackedRows.h) over the buffer's
// memory, with coordinates relative to the area. The caller's side of a run
// holds packed pixels too, starting at the position the run's first pixel
// has within its own byte (x - left, or y - top down a column, modulo the
// pixels a byte); `step` is not used.

#include <memory>

#include "Win32/Imaging/PackedRows.h"
#include "Win32/Imaging/PixelBuffer.h"

class CPackedPixelBuffer : public CPixelBuffer {
public:
    INT ReadRun(BYTE* destination, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) const override;
    // Leaves the colour as it was: an index or a level is not a colour.
    CRGBColor& GetColor(LONG x, LONG y, CRGBColor& color) const override;
    // The pixel's value; the fill value without memory or outside the area.
    BYTE GetChannel(LONG x, LONG y, INT channel) const override;
    INT WriteRun(const BYTE* source, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) override;
    // The colour's first byte, as FillRunValue.
    INT FillRunColor(LONG x, LONG y, const CColor& color, LONG count, BOOL vertical) override;
    INT FillRunValue(LONG x, LONG y, BYTE value, LONG count, BOOL vertical) override;
    INT SetChannel(LONG x, LONG y, BYTE value, INT channel) override;
    LONGLONG PixelOffset(LONG x, LONG y) const override;

    const CPackedRows* GetPackedView() const { return m_pPacked.get(); }

protected:
    explicit CPackedPixelBuffer(int bits);
    CPackedPixelBuffer(const CPackedPixelBuffer& other);

    bool AcceptsBits(WORD bits) const override { return bits == m_nPackedBits; }
    INT BuildView() override;

private:
    // A view of `width` pixels of one row over the caller's memory.
    std::unique_ptr<CPackedRows> CallerView(BYTE* data, LONG width) const;

    int m_nPackedBits;
    std::unique_ptr<CPackedRows> m_pPacked;
};
