/*
 * Handles buffers with one 8-bit sample per pixel, where neighbouring samples may lie m_nStep
 * bytes apart, so that a buffer can show a single channel of interleaved memory. PixelOffset finds
 * a run's first sample and Advance the distance to the next one; the run methods then pick a block
 * operation if the samples touch and a stepping loop if they do not. Writes clip first, then make
 * sure memory exists, and only then compute addresses.
 */
#include "Win32/Imaging/PixelBuffer8.h"

#include <algorithm>
#include <cstring>

#include "Win32/Imaging/GfxResult.h"

namespace {

// Copies n samples `from` one side `to` the other, each side stepping by
// its own distance. The common interleaved distances (a channel of a 24-bit
// picture on either side) are compiled with constant steps, which the
// compiler unrolls; the rest take the general loop.
template <ptrdiff_t FromStep, ptrdiff_t ToStep>
void CopyFixed(const BYTE* from, BYTE* to, LONG n)
{
    for (LONG i = 0; i < n; ++i)
        to[i * ToStep] = from[i * FromStep];
}

void CopySamples(const BYTE* from, ptrdiff_t fromStep, BYTE* to, ptrdiff_t toStep, LONG n)
{
    // The run-time steps are matched here to the template arguments; a column read with a stride
    // of 640 takes the general loop.
    if (fromStep == 3 && toStep == 1)
        CopyFixed<3, 1>(from, to, n);
    else if (fromStep == 1 && toStep == 3)
        CopyFixed<1, 3>(from, to, n);
    else if (fromStep == 3 && toStep == 3)
        CopyFixed<3, 3>(from, to, n);
    else
        for (LONG i = 0; i < n; ++i, from += fromStep, to += toStep)
            *to = *from;
}

} // namespace

// With left and top 0, stride 12 and m_nStep 3, pixel (2, 1) is at 12 + 6 = 18.
LONGLONG CPixelBuffer8::PixelOffset(LONG x, LONG y) const
{
    return (static_cast<LONGLONG>(y) - m_rcArea.top) * m_nStride +
           static_cast<LONGLONG>(m_Layout.m_nStep) * (static_cast<LONGLONG>(x) - m_rcArea.left);
}

// Distance from one sample of a run to the next on the buffer's side; the caller's side uses its
// own step.
ptrdiff_t CPixelBuffer8::Advance(BOOL vertical) const
{
    return vertical ? static_cast<ptrdiff_t>(m_nStride) : static_cast<ptrdiff_t>(m_Layout.m_nStep);
}

INT CPixelBuffer8::ReadRun(BYTE* destination, LONG x, LONG y, LONG count, LONG* done, INT step,
                           BOOL vertical) const
{
    LONG n = 0;
    const INT result = ClipRun(x, y, count, vertical, n, done);
    if (result != gfx::kOk)
        return result;
    if (m_pData == nullptr) {
        if (step == 1) {
            std::memset(destination, m_Layout.m_nFill, static_cast<size_t>(n));
        } else {
            // Bytes between the caller's samples stay untouched, so a run can fill one channel of
            // an interleaved picture.
            for (LONG i = 0; i < n; ++i)
                destination[static_cast<ptrdiff_t>(i) * step] = m_Layout.m_nFill;
        }
    } else if (step == 1 && Advance(vertical) == 1) {
        // A block copy needs both sides contiguous; a step of 1 on the caller's side is not enough
        // when m_nStep is 3.
        std::memcpy(destination, m_pData + PixelOffset(x, y), static_cast<size_t>(n));
    } else {
        CopySamples(m_pData + PixelOffset(x, y), Advance(vertical), destination, step, n);
    }
    if (done != nullptr)
        *done = n;
    return gfx::kOk;
}

INT CPixelBuffer8::WriteRun(const BYTE* source, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical)
{
    LONG n = 0;
    INT result = ClipRun(x, y, count, vertical, n, done);
    if (result != gfx::kOk || (result = EnsurePixels()) != gfx::kOk)
        return result;
    BYTE* to = m_pData + PixelOffset(x, y);
    const ptrdiff_t advance = Advance(vertical);
    if (step == 1 && advance == 1) {
        std::memmove(to, source, static_cast<size_t>(n));
    } else {
        CopySamples(source, step, to, advance, n);
    }
    if (done != nullptr)
        *done = n;
    return gfx::kOk;
}

CRGBColor& CPixelBuffer8::GetColor(LONG, LONG, CRGBColor& color) const
{
    return color;
}

BYTE CPixelBuffer8::GetChannel(LONG x, LONG y, INT) const
{
    const BYTE* pixel = GetPixelPtr(x, y);
    return pixel != nullptr ? *pixel : m_Layout.m_nFill;
}

INT CPixelBuffer8::FillRunColor(LONG x, LONG y, const CColor& color, LONG count, BOOL vertical)
{
    return FillRunValue(x, y, FirstByteOf(color), count, vertical);
}

INT CPixelBuffer8::FillRunValue(LONG x, LONG y, BYTE value, LONG count, BOOL vertical)
{
    LONG n = 0;
    INT result = ClipRun(x, y, count, vertical, n, nullptr);
    if (result != gfx::kOk || (result = EnsurePixels()) != gfx::kOk)
        return result;
    BYTE* to = m_pData + PixelOffset(x, y);
    const ptrdiff_t advance = Advance(vertical);
    if (advance == 1) {
        // memset would overwrite the other channels if the samples were 3 bytes apart, so it is
        // kept for an advance of 1.
        std::memset(to, value, static_cast<size_t>(n));
    } else {
        for (LONG i = 0; i < n; ++i, to += advance)
            *to = value;
    }
    return gfx::kOk;
}

INT CPixelBuffer8::SetChannel(LONG x, LONG y, BYTE value, INT)
{
    if (!Inside(x, y))
        return gfx::kErrOutOfRange;
    const INT result = EnsurePixels();
    if (result != gfx::kOk)
        return result;
    // The Inside test and EnsurePixels above are what make this direct write through m_pData
    // valid.
    m_pData[PixelOffset(x, y)] = value;
    return gfx::kOk;
}

CPixelBuffer* CPixelBuffer8::CreateSameType(const CPixelLayout* layout, BOOL allocate, BYTE* memory) const
{
    return NewInitialised<CPixelBuffer8>(layout, allocate, memory);
}

INT CPixelBuffer8::ClampValue(INT value) const
{
    return std::clamp(value, 0, 255);
}
