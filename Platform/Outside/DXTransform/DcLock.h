#pragma once
// A GDI device context on a region of a surface. The GDI draws into a
// 32-bit top-down DIB section holding a copy of the region's pixels; when
// the lock goes, the pixels come back into the surface.
//
// GDI writes pixels as 0x00RRGGBB and knows nothing of alpha, so the lock
// decides the alpha: a pixel the GDI wrote becomes opaque (alpha 255), every
// other pixel keeps exactly what it held. The copy handed to the GDI carries
// a marker in each pixel's top byte, which the GDI keeps on pixels it leaves
// alone and loses on pixels it writes. A GDI write that leaves a pixel's
// value unchanged is not seen; for opaque pixels that changes nothing, and a
// translucent pixel is handed over with the lowest bit of its blue flipped,
// so that a write of its own colour changes it too (the GDI reads such a
// pixel one blue step off, which no drawing can show).

#include "Platform/Com/ComPtr.h"
#include "Platform/Com/Object.h"
#include "Platform/Outside/DXTransform/DXTransform.h"

namespace dxt {

class Surface;

class DcLock final : public com::Object<com::Implements<IDXDCLock, IID_IDXDCLock>> {
public:
    static HRESULT Create(Surface* surface, const RECT& region, IDXDCLock** lock);
    DcLock(Surface* surface, const RECT& region);
    ~DcLock() override;

    HDC STDMETHODCALLTYPE GetDC() override { return m_dc; }

private:
    bool Open();
    void CopyIn();
    void CopyBack();

    com::ComPtr<IDXSurface> m_keep;
    Surface* m_surface;
    RECT m_region;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    DWORD* m_bits = nullptr;
};

// The pixel handed to the GDI for a surface pixel, and the surface pixel
// that a pixel coming back from the GDI gives; pure, for the tests.
DWORD PixelForGdi(DWORD pixel);
DWORD PixelFromGdi(DWORD before, DWORD drawn);

} // namespace dxt
