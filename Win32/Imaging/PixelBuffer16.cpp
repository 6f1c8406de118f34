/*
 * Stores and reads three-channel pixels packed in 16-bit words. Reads clip the run first and then
 * copy words, or hand out the fill value when no memory exists; writes clip, have the base class
 * allocate if needed, and only then touch m_pData. Runs move raw words between caller and buffer,
 * while the colour and channel methods go through PackChannel and UnpackChannel.
 */
#include "Win32/Imaging/PixelBuffer16.h"

#include <algorithm>
#include <cstring>

#include "Win32/Imaging/Color.h"
#include "Win32/Imaging/GfxArchive.h"
#include "Win32/Imaging/GfxResult.h"

namespace {

constexpr INT kPixelBytes = 2;

// Per channel (0 blue, 1 green, 2 red): the field's lowest bit in the word,
// its mask there, and how far an 8-bit value is shifted right to fit it.
struct Field {
    int shift;
    WORD mask;
    int drop;
};
constexpr Field kFields[3] = {{0, 0x001F, 3}, {5, 0x07E0, 2}, {11, 0xF800, 3}};

} // namespace

// Shifting back up leaves the dropped low bits zero: for red, word 0x8000 gives field 16, and 16
// << 3 is 128.
BYTE CPixelBuffer16::UnpackChannel(WORD word, INT channel)
{
    const Field& f = kFields[channel];
    return static_cast<BYTE>(((word & f.mask) >> f.shift) << f.drop);
}

// Clears the field, then sets it from the top bits of value, so the low bits are lost: red 100
// becomes field 12, stored as 0x6000, and reads back as 96.
WORD CPixelBuffer16::PackChannel(WORD word, INT channel, BYTE value)
{
    const Field& f = kFields[channel];
    return static_cast<WORD>((word & ~f.mask) | (((value >> f.drop) << f.shift) & f.mask));
}

// Widening to 64 bits before subtracting keeps extreme coordinates from overflowing a LONG.
LONGLONG CPixelBuffer16::PixelOffset(LONG x, LONG y) const
{
    return (static_cast<LONGLONG>(y) - m_rcArea.top) * m_nStride +
           kPixelBytes * (static_cast<LONGLONG>(x) - m_rcArea.left);
}

// Callers must first know that (x, y) is inside the area and that memory exists, since the pointer
// is passed on without a test.
WORD CPixelBuffer16::WordAt(LONG x, LONG y) const
{
    return GetLE16(GetPixelPtr(x, y));
}

INT CPixelBuffer16::ReadRun(BYTE* destination, LONG x, LONG y, LONG count, LONG* done, INT, BOOL vertical) const
{
    LONG n = 0;
    const INT result = ClipRun(x, y, count, vertical, n, done);
    if (result != gfx::kOk)
        return result;
    if (m_pData == nullptr) {
        // Both bytes of each word take the fill, so the default 255 gives 0xFFFF.
        std::memset(destination, m_Layout.m_nFill, static_cast<size_t>(n) * kPixelBytes);
    } else if (!vertical) {
        std::memcpy(destination, m_pData + PixelOffset(x, y), static_cast<size_t>(n) * kPixelBytes);
    } else {
        const BYTE* from = m_pData + PixelOffset(x, y);
        for (LONG i = 0; i < n; ++i, from += m_nStride, destination += kPixelBytes)
            std::memcpy(destination, from, kPixelBytes);
    }
    if (done != nullptr)
        *done = n;
    return gfx::kOk;
}

INT CPixelBuffer16::WriteRun(const BYTE* source, LONG x, LONG y, LONG count, LONG* done, INT, BOOL vertical)
{
    LONG n = 0;
    INT result = ClipRun(x, y, count, vertical, n, done);
    // Clipping comes first so that a run starting outside the area allocates nothing.
    if (result != gfx::kOk || (result = EnsurePixels()) != gfx::kOk)
        return result;
    BYTE* to = m_pData + PixelOffset(x, y);
    if (!vertical) {
        std::memmove(to, source, static_cast<size_t>(n) * kPixelBytes);
    } else {
        for (LONG i = 0; i < n; ++i, to += m_nStride, source += kPixelBytes)
            std::memmove(to, source, kPixelBytes);
    }
    if (done != nullptr)
        *done = n;
    return gfx::kOk;
}

CRGBColor& CPixelBuffer16::GetColor(LONG x, LONG y, CRGBColor& color) const
{
    if (GetPixelPtr(x, y) == nullptr) {
        color.m_r = color.m_g = color.m_b = m_Layout.m_nFill;
        return color;
    }
    const WORD word = WordAt(x, y);
    color.m_b = UnpackChannel(word, 0);
    color.m_g = UnpackChannel(word, 1);
    color.m_r = UnpackChannel(word, 2);
    return color;
}

BYTE CPixelBuffer16::GetChannel(LONG x, LONG y, INT channel) const
{
    if (GetPixelPtr(x, y) == nullptr || channel < 0 || channel > 2)
        return m_Layout.m_nFill;
    return UnpackChannel(WordAt(x, y), channel);
}

INT CPixelBuffer16::FillRunColor(LONG x, LONG y, const CColor& color, LONG count, BOOL vertical)
{
    LONG n = 0;
    INT result = ClipRun(x, y, count, vertical, n, nullptr);
    if (result != gfx::kOk || (result = EnsurePixels()) != gfx::kOk)
        return result;
    WORD word = 0;
    // Each pass replaces one field and keeps the others, so magenta (255, 0, 255) builds up as
    // 0x001F, 0x001F, 0xF81F.
    for (INT channel = 0; channel < 3; ++channel)
        word = PackChannel(word, channel, color.GetChannel(channel));
    BYTE* to = m_pData + PixelOffset(x, y);
    const ptrdiff_t advance = vertical ? static_cast<ptrdiff_t>(m_nStride) : kPixelBytes;
    for (LONG i = 0; i < n; ++i, to += advance)
        PutLE16(to, word);
    return gfx::kOk;
}

INT CPixelBuffer16::FillRunValue(LONG, LONG, BYTE, LONG, BOOL)
{
    return gfx::kErrNotSupported;
}

INT CPixelBuffer16::SetChannel(LONG x, LONG y, BYTE value, INT channel)
{
    // Inside is asked rather than GetPixelPtr, which is also null for a buffer still waiting for
    // its first write.
    if (!Inside(x, y) || channel < 0 || channel > 2)
        return gfx::kErrOutOfRange;
    const INT result = EnsurePixels();
    if (result != gfx::kOk)
        return result;
    PutLE16(GetPixelPtr(x, y), PackChannel(WordAt(x, y), channel, value));
    return gfx::kOk;
}

CPixelBuffer* CPixelBuffer16::CreateSameType(const CPixelLayout* layout, BOOL allocate, BYTE* memory) const
{
    return NewInitialised<CPixelBuffer16>(layout, allocate, memory);
}

INT CPixelBuffer16::ClampValue(INT value) const
{
    return std::clamp(value, 0, 248);
}
