/*
 * Moves pixels between a surface and a caller's sample buffers, converting between straight and
 * premultiplied colour where the two sides differ. The run calls share one position inside the
 * region: the move calls set it, Run turns it into a row address and a clipped length, and Advance
 * carries it along the row. The rectangle calls ignore that position and take their place from
 * RectOf.
 */
#include "Platform/Outside/DXTransform/ArgbPointer.h"

#include <algorithm>
#include <cstring>

#include "Platform/Outside/DXTransform/PixelOps.h"
#include "Platform/Outside/DXTransform/Surface.h"

namespace dxt {
namespace {

DWORD ToPixel(const DXBASESAMPLE& sample)
{
    DWORD pixel;
    std::memcpy(&pixel, &sample, sizeof pixel);
    return pixel;
}

DXBASESAMPLE ToSample(DWORD pixel)
{
    DXBASESAMPLE sample;
    std::memcpy(&sample, &pixel, sizeof sample);
    return sample;
}

} // namespace

ArgbPointer::ArgbPointer(Surface* surface, const RECT& region, bool writes)
    : m_keep(surface), m_surface(surface), m_region(region), m_writes(writes)
{
}

HRESULT ArgbPointer::GetSurface(REFIID riid, void** surface)
{
    if (!surface)
        return E_POINTER;
    return m_keep->QueryInterface(riid, surface);
}

void ArgbPointer::MoveToRow(ULONG y) { MoveToXY(0, y); }

void ArgbPointer::MoveToXY(ULONG x, ULONG y)
{
    // A position beyond the region stops one past its last column or row, where Run finds no
    // pixels; in a region 10 wide, x = 50 becomes 10.
    m_x = static_cast<LONG>(std::min<ULONG>(x, static_cast<ULONG>(m_region.right - m_region.left)));
    m_y = static_cast<LONG>(std::min<ULONG>(y, static_cast<ULONG>(m_region.bottom - m_region.top)));
}

// Clips to what is left of the row: in a region 10 wide at x = 7, a count of 8 gives length 3.
// Below the last row the result is null with length 0, so callers go by the length before they use
// the pointer.
DWORD* ArgbPointer::Run(ULONG count, ULONG* length) const
{
    *length = 0;
    if (m_y >= m_region.bottom - m_region.top)
        return nullptr;
    *length = std::min<ULONG>(count, static_cast<ULONG>(m_region.right - m_region.left - m_x));
    return m_surface->Pixels().Row(m_region.top + m_y) + m_region.left + m_x;
}

void ArgbPointer::Advance(ULONG length, BOOL move)
{
    if (move)
        m_x += static_cast<LONG>(length);
}

DXSAMPLE* ArgbPointer::Unpack(DXSAMPLE* buffer, ULONG count, BOOL move)
{
    if (!buffer)
        return nullptr;
    ULONG length;
    const DWORD* run = Run(count, &length);
    for (ULONG i = 0; i < length; ++i)
        buffer[i] = ToSample(Unpremultiply(run[i]));
    Advance(length, move);
    return buffer;
}

DXPMSAMPLE* ArgbPointer::UnpackPremult(DXPMSAMPLE* buffer, ULONG count, BOOL move)
{
    if (!buffer)
        return nullptr;
    ULONG length;
    const DWORD* run = Run(count, &length);
    // Below the last row `run` is null, and memcpy must not get a null pointer even for zero
    // bytes.
    if (length)
        std::memcpy(buffer, run, length * sizeof(DWORD));
    Advance(length, move);
    return buffer;
}

void ArgbPointer::Pack(const DXSAMPLE* samples, ULONG count, BOOL move)
{
    // With no result to return, a read-only pointer drops the samples and keeps its position;
    // PackRect answers E_ACCESSDENIED instead.
    if (!samples || !m_writes)
        return;
    ULONG length;
    DWORD* run = Run(count, &length);
    for (ULONG i = 0; i < length; ++i)
        run[i] = Premultiply(ToPixel(samples[i]));
    Advance(length, move);
}

void ArgbPointer::PackPremult(const DXPMSAMPLE* samples, ULONG count, BOOL move)
{
    if (!samples || !m_writes)
        return;
    ULONG length;
    DWORD* run = Run(count, &length);
    if (length)
        std::memcpy(run, samples, length * sizeof(DWORD));
    Advance(length, move);
}

// A rectangle that leaves the region is refused whole, not clipped as runs are. With the region's
// corner at (10, 20), the rectangle (1, 2, 4, 6) becomes (11, 22, 14, 26).
bool ArgbPointer::RectOf(const DXPACKEDRECTDESC& desc, RECT* rect) const
{
    const RECT& r = desc.rect;
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        r.right > m_region.right - m_region.left || r.bottom > m_region.bottom - m_region.top)
        return false;
    *rect = RECT{r.left + m_region.left, r.top + m_region.top, r.right + m_region.left, r.bottom + m_region.top};
    return true;
}

HRESULT ArgbPointer::UnpackRect(const DXPACKEDRECTDESC* desc)
{
    if (!desc || !desc->pSamples)
        return E_POINTER;
    RECT rect;
    if (!RectOf(*desc, &rect))
        return E_INVALIDARG;
    const size_t width = static_cast<size_t>(rect.right - rect.left);
    DXBASESAMPLE* out = desc->pSamples;
    // The padding counts samples, not bytes: width 3 with padding 1 starts each row 4 samples
    // after the one before.
    for (LONG y = rect.top; y < rect.bottom; ++y, out += width + desc->lRowPadding) {
        const DWORD* row = m_surface->Pixels().Row(y) + rect.left;
        for (size_t x = 0; x < width; ++x)
            out[x] = ToSample(desc->bPremult ? row[x] : Unpremultiply(row[x]));
    }
    return S_OK;
}

HRESULT ArgbPointer::PackRect(const DXPACKEDRECTDESC* desc)
{
    if (!desc || !desc->pSamples)
        return E_POINTER;
    if (!m_writes)
        return E_ACCESSDENIED;
    RECT rect;
    if (!RectOf(*desc, &rect))
        return E_INVALIDARG;
    const size_t width = static_cast<size_t>(rect.right - rect.left);
    const DXBASESAMPLE* in = desc->pSamples;
    for (LONG y = rect.top; y < rect.bottom; ++y, in += width + desc->lRowPadding) {
        DWORD* row = m_surface->Pixels().Row(y) + rect.left;
        for (size_t x = 0; x < width; ++x)
            row[x] = desc->bPremult ? ToPixel(in[x]) : Premultiply(ToPixel(in[x]));
    }
    return S_OK;
}

} // namespace dxt
