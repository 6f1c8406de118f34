/*
 * Moves, fills and reads three-byte pixels whose channel number is also the byte's index within
 * the pixel, so no packing is needed. Runs are bounded by ClipRun and addressed through
 * PixelOffset; writes call EnsurePixels in between, because m_pData may be null until then. Along
 * a row the buffer side advances 3 bytes, down a column one stride, while the caller's side
 * follows step.
 */
#include "Win32/Imaging/PixelBuffer24.h"

#include <algorithm>
#include <cstring>

#include "Win32/Imaging/Color.h"
#include "Win32/Imaging/GfxResult.h"

namespace {

constexpr INT kPixelBytes = 3;

} // namespace

// With left 10, top 5 and a stride of 12, pixel (12, 6) lies at 1 x 12 + 3 x 2 = 18.
LONGLONG CPixelBuffer24::PixelOffset(LONG x, LONG y) const
{
    return (static_cast<LONGLONG>(y) - m_rcArea.top) * m_nStride +
           kPixelBytes * (static_cast<LONGLONG>(x) - m_rcArea.left);
}

INT CPixelBuffer24::ReadRun(BYTE* destination, LONG x, LONG y, LONG count, LONG* done, INT step,
                            BOOL vertical) const
{
    LONG n = 0;
    const INT result = ClipRun(x, y, count, vertical, n, done);
    if (result != gfx::kOk)
        return result;
    if (m_pData == nullptr) {
        // Only the three bytes of each pixel are set; with a step of 4 the fourth byte keeps what
        // the caller had there.
        for (LONG i = 0; i < n; ++i)
            std::memset(destination + static_cast<ptrdiff_t>(i) * step, m_Layout.m_nFill, kPixelBytes);
    } else if (!vertical && step == kPixelBytes) {
        // Both sides are contiguous only along a row with a step of 3, so one copy of n x 3 bytes
        // does.
        std::memcpy(destination, m_pData + PixelOffset(x, y), static_cast<size_t>(n) * kPixelBytes);
    } else {
        const BYTE* from = m_pData + PixelOffset(x, y);
        const ptrdiff_t advance = vertical ? static_cast<ptrdiff_t>(m_nStride) : kPixelBytes;
        for (LONG i = 0; i < n; ++i, from += advance, destination += step)
            std::memcpy(destination, from, kPixelBytes);
    }
    if (done != nullptr)
        *done = n;
    return gfx::kOk;
}

INT CPixelBuffer24::WriteRun(const BYTE* source, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical)
{
    LONG n = 0;
    INT result = ClipRun(x, y, count, vertical, n, done);
    if (result != gfx::kOk || (result = EnsurePixels()) != gfx::kOk)
        return result;
    BYTE* to = m_pData + PixelOffset(x, y);
    if (!vertical && step == kPixelBytes) {
        std::memmove(to, source, static_cast<size_t>(n) * kPixelBytes);
    } else {
        const ptrdiff_t advance = vertical ? static_cast<ptrdiff_t>(m_nStride) : kPixelBytes;
        for (LONG i = 0; i < n; ++i, to += advance, source += step)
            std::memmove(to, source, kPixelBytes);
    }
    if (done != nullptr)
        *done = n;
    return gfx::kOk;
}

CRGBColor& CPixelBuffer24::GetColor(LONG x, LONG y, CRGBColor& color) const
{
    const BYTE* pixel = GetPixelPtr(x, y);
    const BYTE fill = m_Layout.m_nFill;
    color.m_b = pixel ? pixel[0] : fill;
    color.m_g = pixel ? pixel[1] : fill;
    color.m_r = pixel ? pixel[2] : fill;
    return color;
}

BYTE CPixelBuffer24::GetChannel(LONG x, LONG y, INT channel) const
{
    const BYTE* pixel = GetPixelPtr(x, y);
    // The channel is tested before it is used as an index, as pixel[3] would lie outside this
    // pixel.
    return pixel != nullptr && channel >= 0 && channel < kPixelBytes ? pixel[channel] : m_Layout.m_nFill;
}

INT CPixelBuffer24::FillRunColor(LONG x, LONG y, const CColor& color, LONG count, BOOL vertical)
{
    LONG n = 0;
    INT result = ClipRun(x, y, count, vertical, n, nullptr);
    if (result != gfx::kOk || (result = EnsurePixels()) != gfx::kOk)
        return result;
    // Channels are fetched once, in memory order, so the loop copies a ready-made pixel.
    const BYTE pixel[kPixelBytes] = {color.GetChannel(0), color.GetChannel(1), color.GetChannel(2)};
    BYTE* to = m_pData + PixelOffset(x, y);
    const ptrdiff_t advance = vertical ? static_cast<ptrdiff_t>(m_nStride) : kPixelBytes;
    for (LONG i = 0; i < n; ++i, to += advance)
        std::memcpy(to, pixel, kPixelBytes);
    return gfx::kOk;
}

INT CPixelBuffer24::FillRunValue(LONG, LONG, BYTE, LONG, BOOL)
{
    return gfx::kErrNotSupported;
}

INT CPixelBuffer24::SetChannel(LONG x, LONG y, BYTE value, INT channel)
{
    // Refusing before EnsurePixels keeps a bad coordinate or channel from causing an allocation.
    if (!Inside(x, y) || channel < 0 || channel >= kPixelBytes)
        return gfx::kErrOutOfRange;
    const INT result = EnsurePixels();
    if (result != gfx::kOk)
        return result;
    m_pData[PixelOffset(x, y) + channel] = value;
    return gfx::kOk;
}

CPixelBuffer* CPixelBuffer24::CreateSameType(const CPixelLayout* layout, BOOL allocate, BYTE* memory) const
{
    return NewInitialised<CPixelBuffer24>(layout, allocate, memory);
}

INT CPixelBuffer24::ClampValue(INT value) const
{
    return std::clamp(value, 0, 255);
}
