/*
 * Puts owned pixels and those of a raw surface behind one view, m_view, which the blits and the
 * scaler use directly. A surface can be initialised once, by InitSurface, InitSize or
 * InitFromRawSurface, and a non-null first pixel in m_view marks that this has happened. Both lock
 * calls check the asked rectangle through Region and pass it on with the surface to a separate
 * lock object, raising m_generation when the lock may write. The free functions translate between
 * rectangles and discrete bounds.
 */
#include "Platform/Outside/DXTransform/Surface.h"

#include <new>

#include "Platform/Outside/DXTransform/ArgbPointer.h"
#include "Platform/Outside/DXTransform/DcLock.h"

namespace dxt {

bool RectFromBounds(const DXBNDS& bounds, RECT* rect)
{
    if (bounds.eType != DXBT_DISCRETE)
        return false;
    const DXDBND& x = bounds.u.D[DXB_X];
    const DXDBND& y = bounds.u.D[DXB_Y];
    // Max is exclusive: Min 0 and Max 10 span ten pixels. The Z and T ranges are not looked at.
    if (x.Min >= x.Max || y.Min >= y.Max)
        return false;
    *rect = RECT{x.Min, y.Min, x.Max, y.Max};
    return true;
}

DXBNDS BoundsFromRect(const RECT& rect)
{
    // Zeroed first, so the Z and T ranges start at 0 and become 0 to 1 below.
    DXBNDS bounds{};
    bounds.eType = DXBT_DISCRETE;
    bounds.u.D[DXB_X].Min = rect.left;
    bounds.u.D[DXB_X].Max = rect.right;
    bounds.u.D[DXB_Y].Min = rect.top;
    bounds.u.D[DXB_Y].Max = rect.bottom;
    // A picture has one plane and one moment.
    bounds.u.D[DXB_Z].Max = 1;
    bounds.u.D[DXB_T].Max = 1;
    return bounds;
}

HRESULT SizeToCreate(IUnknown* directDraw, const DDSURFACEDESC* desc, const GUID* format, const DXBNDS* bounds,
                     SIZE* size)
{
    if (!bounds)
        return E_POINTER;
    // A null format is accepted and means the one format there is.
    if (directDraw || desc || (format && *format != DDPF_ARGB32))
        return E_INVALIDARG;
    RECT rect;
    if (!RectFromBounds(*bounds, &rect))
        return E_INVALIDARG;
    *size = SIZE{rect.right - rect.left, rect.bottom - rect.top};
    return S_OK;
}

Surface* Surface::From(IUnknown* object)
{
    if (!object)
        return nullptr;
    // The cast finds this very class, whose pixels can be reached without a lock. No reference is
    // added, so the caller must keep the object alive while using the result.
    auto* surface = dynamic_cast<Surface*>(object);
    return surface && surface->Initialised() ? surface : nullptr;
}

HRESULT Surface::InitSize(LONG width, LONG height)
{
    // Refusing a second initialisation keeps the pixels at one address for the life of the
    // surface.
    if (Initialised())
        return E_UNEXPECTED;
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return E_INVALIDARG;
    try {
        // Zero is a fully transparent pixel. If this fails m_view is still empty, so the surface
        // remains uninitialised and may be tried again.
        m_own.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Points into m_own, which must therefore not be resized afterwards.
    m_view = PixelView{reinterpret_cast<BYTE*>(m_own.data()), width * 4, width, height};
    return S_OK;
}

HRESULT Surface::Region(const DXBNDS* bounds, RECT* region) const
{
    if (!Initialised())
        return DXTERR_UNINITIALIZED;
    if (!bounds) {
        *region = m_view.Bounds();
        return S_OK;
    }
    RECT asked;
    if (!RectFromBounds(*bounds, &asked))
        return E_INVALIDARG;
    const RECT all = m_view.Bounds();
    // A lock must lie wholly inside the surface. It is refused rather than trimmed as a blit would
    // be, so the caller gets exactly the rectangle asked for.
    if (asked.left < all.left || asked.top < all.top || asked.right > all.right || asked.bottom > all.bottom)
        return E_INVALIDARG;
    *region = asked;
    return S_OK;
}

// Works before initialisation too, as the format is the same for every surface. Either pointer may
// be null.
HRESULT Surface::GetPixelFormat(GUID* format, DXSAMPLEFORMATENUM* sampleFormat)
{
    if (format)
        *format = DDPF_ARGB32;
    if (sampleFormat)
        *sampleFormat = DXPF_PMARGB32;
    return S_OK;
}

HRESULT Surface::GetBounds(DXBNDS* bounds)
{
    if (!bounds)
        return E_POINTER;
    if (!Initialised())
        return DXTERR_UNINITIALIZED;
    *bounds = BoundsFromRect(m_view.Bounds());
    return S_OK;
}

HRESULT Surface::LockSurface(const DXBNDS* bounds, ULONG, DWORD flags, REFIID riid, void** pointer,
                             ULONG* generationId)
{
    if (!pointer)
        return E_POINTER;
    *pointer = nullptr;
    RECT region;
    const HRESULT hr = Region(bounds, &region);
    if (FAILED(hr))
        return hr;
    const bool writes = (flags & DXLOCKF_READWRITE) != 0;
    // Refused before the generation changes, since a writing pointer needs a writing lock.
    if (riid == IID_IDXARGBReadWritePtr && !writes)
        return E_INVALIDARG;
    // Counted when the lock is taken, not when pixels change, and before the id is reported, so a
    // writer receives the new number.
    if (writes)
        ++m_generation;
    if (generationId)
        *generationId = m_generation;
    return com::CreateObject<ArgbPointer>(riid, pointer, this, region, writes);
}

HRESULT Surface::LockSurfaceDC(const DXBNDS* bounds, ULONG, DWORD, IDXDCLock** lock)
{
    if (!lock)
        return E_POINTER;
    *lock = nullptr;
    RECT region;
    const HRESULT hr = Region(bounds, &region);
    if (FAILED(hr))
        return hr;
    // Counted as a write whatever the flags say, because a device context can be drawn on.
    ++m_generation;
    return DcLock::Create(this, region, lock);
}

HRESULT Surface::InitSurface(IUnknown* directDraw, const DDSURFACEDESC* desc, const GUID* format,
                             const DXBNDS* bounds, DWORD)
{
    SIZE size;
    const HRESULT hr = SizeToCreate(directDraw, desc, format, bounds, &size);
    if (FAILED(hr))
        return hr;
    return InitSize(size.cx, size.cy);
}

HRESULT Surface::InitFromRawSurface(IDXRawSurface* raw)
{
    if (!raw)
        return E_POINTER;
    if (Initialised())
        return E_UNEXPECTED;
    DXRAWSURFACEINFO info{};
    const HRESULT hr = raw->GetSurfaceInfo(&info);
    if (FAILED(hr))
        return hr;
    // The sizes are compared as unsigned values, before the cast to LONG could turn a huge one
    // negative.
    const bool fits = info.Width > 0 && info.Height > 0 && info.Width <= static_cast<ULONG>(kMaxSurfaceSide) &&
                      info.Height <= static_cast<ULONG>(kMaxSurfaceSide);
    const LONG width = static_cast<LONG>(info.Width);
    // `fits` is tested ahead of the pitch, so width * 4 is worked out only for a width in range.
    // The pitch may be negative for bottom-up rows, but its size must hold a full row: width 100
    // needs at least 400 or at most -400.
    if (!info.pFirstByte || !fits || (info.pPixelFormat && *info.pPixelFormat != DDPF_ARGB32) ||
        (info.lPitch < width * 4 && -info.lPitch < width * 4))
        return E_INVALIDARG;
    m_raw = raw;
    m_view = PixelView{info.pFirstByte, info.lPitch, width, static_cast<LONG>(info.Height)};
    return S_OK;
}

} // namespace dxt
