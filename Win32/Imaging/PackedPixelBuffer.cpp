/*
 * Serves buffers of 1 or 4 bits a pixel. A run comes in with area coordinates, is clipped by the
 * base class, made relative to the area's top left corner and handed to a packed-row view over the
 * same memory. The view keeps a bare pointer and stride, so BuildView has to run again whenever
 * the memory or the stride changes. Reads manage without memory and deliver the fill value, while
 * writes call EnsurePixels first, which allocates the pixels when there are none.
 */
#include "Win32/Imaging/PackedPixelBuffer.h"

#include <new>

#include "Win32/Imaging/GfxResult.h"

CPackedPixelBuffer::CPackedPixelBuffer(int bits) : m_nPackedBits(bits) {}

CPackedPixelBuffer::CPackedPixelBuffer(const CPackedPixelBuffer& other)
    : CPixelBuffer(other), m_nPackedBits(other.m_nPackedBits)
{
    // The base constructor copies the bytes but no view, and the original's view points at the
    // original's memory. The copy therefore needs one of its own.
    BuildView();
}

std::unique_ptr<CPackedRows> CPackedPixelBuffer::CallerView(BYTE* data, LONG width) const
{
    // Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, and (20 + 7) / 8 gives 3 bytes.
    // The product is formed in 64 bits so that a wide run does not overflow it.
    const LONG stride = static_cast<LONG>((static_cast<LONGLONG>(width) * m_nPackedBits + 7) / 8);
    if (m_nPackedBits == 4)
        return std::unique_ptr<CPackedRows>(new (std::nothrow) CPackedRows4(data, width, 1, stride));
    return std::unique_ptr<CPackedRows>(new (std::nothrow) CPackedRows1(data, width, 1, stride));
}

INT CPackedPixelBuffer::BuildView()
{
    // The old view goes first, so that none is left pointing at memory already given up. A buffer
    // without pixels is a valid state and ends as a success with no view.
    m_pPacked.reset();
    if (m_pData == nullptr)
        return gfx::kOk;
    const LONG width = m_rcArea.Width();
    const LONG height = m_rcArea.Height();
    const LONG stride = static_cast<LONG>(m_nStride);
    if (m_nPackedBits == 4)
        m_pPacked.reset(new (std::nothrow) CPackedRows4(m_pData, width, height, stride));
    else
        m_pPacked.reset(new (std::nothrow) CPackedRows1(m_pData, width, height, stride));
    return m_pPacked ? gfx::kOk : gfx::kErrAllocation;
}

LONGLONG CPackedPixelBuffer::PixelOffset(LONG x, LONG y) const
{
    // The offset reaches the byte that holds the pixel, not its place within it. At 4 bits with
    // left 10, x 13 is relative pixel 3, and 3 / 2 gives byte 1 of the row.
    const LONG perByte = 8 / m_nPackedBits;
    return (static_cast<LONGLONG>(y) - m_rcArea.top) * m_nStride +
           (static_cast<LONGLONG>(x) - m_rcArea.left) / perByte;
}

INT CPackedPixelBuffer::ReadRun(BYTE* destination, LONG x, LONG y, LONG count, LONG* done, INT, BOOL vertical) const
{
    LONG n = 0;
    const INT result = ClipRun(x, y, count, vertical, n, done);
    if (result != gfx::kOk || n == 0)
        return result;
    if (m_pPacked) {
        m_pPacked->ReadRun(destination, x - m_rcArea.left, y - m_rcArea.top, n, done, vertical);
        return gfx::kOk;
    }
    // Fill-value pixels land where the view would have put the pixels. An
    // area without memory may span more than a LONG, hence the wide offset.
    const LONGLONG along = vertical ? static_cast<LONGLONG>(y) - m_rcArea.top : static_cast<LONGLONG>(x) - m_rcArea.left;
    // With 1 bit a pixel and x - left = 10, first is 10 % 8 = 2, so the fill starts at position 2
    // of the caller's first byte.
    const LONG first = static_cast<LONG>(along % (8 / m_nPackedBits));
    std::unique_ptr<CPackedRows> caller = CallerView(destination, first + n);
    if (!caller)
        return gfx::kErrAllocation;
    for (LONG i = 0; i < n; ++i)
        caller->SetPixel(first + i, 0, m_Layout.m_nFill);
    if (done != nullptr)
        *done = n;
    return gfx::kOk;
}

INT CPackedPixelBuffer::WriteRun(const BYTE* source, LONG x, LONG y, LONG count, LONG* done, INT, BOOL vertical)
{
    LONG n = 0;
    INT result = ClipRun(x, y, count, vertical, n, done);
    // The order matters: an empty or out-of-range run returns before EnsurePixels, so it does not
    // make a buffer allocate its memory.
    if (result != gfx::kOk || n == 0 || (result = EnsurePixels()) != gfx::kOk)
        return result;
    m_pPacked->WriteRun(source, x - m_rcArea.left, y - m_rcArea.top, n, done, vertical);
    return gfx::kOk;
}

CRGBColor& CPackedPixelBuffer::GetColor(LONG, LONG, CRGBColor& color) const
{
    return color;
}

BYTE CPackedPixelBuffer::GetChannel(LONG x, LONG y, INT) const
{
    if (!m_pPacked || !Inside(x, y))
        return m_Layout.m_nFill;
    return static_cast<BYTE>(m_pPacked->GetPixel(x - m_rcArea.left, y - m_rcArea.top));
}

INT CPackedPixelBuffer::FillRunColor(LONG x, LONG y, const CColor& color, LONG count, BOOL vertical)
{
    return FillRunValue(x, y, FirstByteOf(color), count, vertical);
}

// The view reduces the value to the pixel's size: at 4 bits 0xA7 is stored as 7, at 1 bit a
// nonzero byte is stored as 1.
INT CPackedPixelBuffer::FillRunValue(LONG x, LONG y, BYTE value, LONG count, BOOL vertical)
{
    LONG n = 0;
    INT result = ClipRun(x, y, count, vertical, n, nullptr);
    if (result != gfx::kOk || n == 0 || (result = EnsurePixels()) != gfx::kOk)
        return result;
    const LONG relX = x - m_rcArea.left;
    const LONG relY = y - m_rcArea.top;
    for (LONG i = 0; i < n; ++i)
        m_pPacked->SetPixel(vertical ? relX : relX + i, vertical ? relY + i : relY, value);
    return gfx::kOk;
}

INT CPackedPixelBuffer::SetChannel(LONG x, LONG y, BYTE value, INT)
{
    if (!Inside(x, y))
        return gfx::kErrOutOfRange;
    const INT result = EnsurePixels();
    if (result != gfx::kOk)
        return result;
    m_pPacked->SetPixel(x - m_rcArea.left, y - m_rcArea.top, value);
    return gfx::kOk;
}
