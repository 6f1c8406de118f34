/*
 * Lends a region of a surface to the GDI as a bitmap and merges the drawing back when the lock is
 * destroyed. Create runs Open, then CopyIn, which marks each pixel through PixelForGdi; the
 * destructor runs CopyBack, where PixelFromGdi reads the mark to choose between the surface's
 * pixel and the drawn one.
 */
#include "Platform/Outside/DXTransform/DcLock.h"

#include <new>

#include "Platform/Outside/DXTransform/Surface.h"
#include "Platform/Win/Base/Bitmap.h"
#include "Platform/Win/Gdi/Gdi.h"

namespace dxt {
namespace {

// In the top byte of every pixel the GDI is handed; the GDI's own pixels
// have 0 there.
constexpr DWORD kUntouched = 0x5A000000;
constexpr DWORD kColour = 0x00FFFFFF;
constexpr DWORD kOpaque = 0xFF000000;

} // namespace

// For example, 0x80102030 goes out as 0x5A102031 and the opaque 0xFF102030 as 0x5A102030.
DWORD PixelForGdi(DWORD pixel)
{
    const bool translucent = (pixel & kOpaque) != kOpaque;
    return kUntouched | ((pixel & kColour) ^ (translucent ? 1u : 0u));
}

// `before` comes from the surface, not from the bitmap, so an untouched pixel returns without the
// flipped blue bit. A drawn 0x00FFFFFF becomes 0xFFFFFFFF.
DWORD PixelFromGdi(DWORD before, DWORD drawn)
{
    if ((drawn & kOpaque) == kUntouched)
        return before;
    return kOpaque | (drawn & kColour);
}

HRESULT DcLock::Create(Surface* surface, const RECT& region, IDXDCLock** lock)
{
    *lock = nullptr;
    com::ComPtr<DcLock> made;
    try {
        made = com::ComPtr<DcLock>(new DcLock(surface, region));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!made->Open())
        return E_OUTOFMEMORY;
    made->CopyIn();
    *lock = made.Detach();
    return S_OK;
}

DcLock::DcLock(Surface* surface, const RECT& region) : m_keep(surface), m_surface(surface), m_region(region) {}

DcLock::~DcLock()
{
    // Open creates the DC as its last step that can fail, so a failed Open copies nothing back.
    if (m_dc) {
        // Drawing may still be batched; the bitmap's memory is complete only after the flush.
        GdiFlush();
        CopyBack();
        // Deselects the bitmap, which cannot be deleted while a DC holds it.
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
    }
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

bool DcLock::Open()
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_region.right - m_region.left;
    // The negative height puts the region's top row first in memory; 32-bit rows have no padding,
    // so the copies can step by the width.
    info.bmiHeader.biHeight = -(m_region.bottom - m_region.top);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_bitmap || !bits)
        return false;
    m_bits = static_cast<DWORD*>(bits);
    m_dc = CreateCompatibleDC(nullptr);
    if (!m_dc)
        return false;
    m_previous = SelectObject(m_dc, m_bitmap);
    return true;
}

void DcLock::CopyIn()
{
    const LONG width = m_region.right - m_region.left;
    DWORD* out = m_bits;
    for (LONG y = m_region.top; y < m_region.bottom; ++y, out += width) {
        const DWORD* row = m_surface->Pixels().Row(y) + m_region.left;
        for (LONG x = 0; x < width; ++x)
            out[x] = PixelForGdi(row[x]);
    }
}

void DcLock::CopyBack()
{
    const LONG width = m_region.right - m_region.left;
    const DWORD* in = m_bits;
    for (LONG y = m_region.top; y < m_region.bottom; ++y, in += width) {
        DWORD* row = m_surface->Pixels().Row(y) + m_region.left;
        for (LONG x = 0; x < width; ++x)
            row[x] = PixelFromGdi(row[x], in[x]);
    }
}

} // namespace dxt
