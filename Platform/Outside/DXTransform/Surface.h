#pragma once
// The surface class (CLSID_DXSurface): premultiplied ARGB pixels it owns,
// or the pixels of a raw surface it was initialised from (kept referenced
// while the surface lives). Until it is initialised it has no bounds and
// its calls answer DXTERR_UNINITIALIZED.

#include <vector>

#include "Platform/Com/ComPtr.h"
#include "Platform/Com/Object.h"
#include "Platform/Outside/DXTransform/DXTransform.h"
#include "Platform/Outside/DXTransform/PixelOps.h"

namespace dxt {

// The largest side of a surface this layer makes.
constexpr LONG kMaxSurfaceSide = 16384;

class Surface final : public com::Object<com::Implements<IDXSurface, IID_IDXSurface>,
                                         com::Implements<IDXSurfaceInit, IID_IDXSurfaceInit>> {
public:
    Surface() = default;

    // The surface behind an interface of this layer; null for anything else
    // (a surface of another implementation, an uninitialised one, null).
    static Surface* From(IUnknown* object);
    // Owned pixels of width x height, all transparent.
    HRESULT InitSize(LONG width, LONG height);

    const PixelView& Pixels() const { return m_view; }

    HRESULT STDMETHODCALLTYPE GetPixelFormat(GUID* format, DXSAMPLEFORMATENUM* sampleFormat) override;
    HRESULT STDMETHODCALLTYPE GetBounds(DXBNDS* bounds) override;
    HRESULT STDMETHODCALLTYPE LockSurface(const DXBNDS* bounds, ULONG timeout, DWORD flags, REFIID riid,
                                          void** pointer, ULONG* generationId) override;
    HRESULT STDMETHODCALLTYPE LockSurfaceDC(const DXBNDS* bounds, ULONG timeout, DWORD flags,
                                            IDXDCLock** lock) override;

    HRESULT STDMETHODCALLTYPE InitSurface(IUnknown* directDraw, const DDSURFACEDESC* desc, const GUID* format,
                                          const DXBNDS* bounds, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE InitFromRawSurface(IDXRawSurface* raw) override;

private:
    bool Initialised() const { return m_view.first != nullptr; }
    // The locked region: all of the surface for null bounds;
    // E_INVALIDARG for bounds that are not discrete, empty or outside the
    // surface.
    HRESULT Region(const DXBNDS* bounds, RECT* region) const;

    std::vector<DWORD> m_own;
    com::ComPtr<IDXRawSurface> m_raw;
    PixelView m_view;
    ULONG m_generation = 0;
};

// The surface's rectangle of discrete bounds; false for other bound types,
// and for empty or inverted bounds.
bool RectFromBounds(const DXBNDS& bounds, RECT* rect);
DXBNDS BoundsFromRect(const RECT& rect);
// The size a creation call asks for: E_POINTER without bounds,
// E_INVALIDARG for DirectDraw arguments, another format or empty bounds.
HRESULT SizeToCreate(IUnknown* directDraw, const DDSURFACEDESC* desc, const GUID* format, const DXBNDS* bounds,
                     SIZE* size);

} // namespace dxt
