#pragma once
// The picture the library falls back on when the surface factory refuses a
// surface: a 32-bit top-down DIB section of width x height selected into a
// memory device context of its own, offered to a surface object as raw
// pixels (IDXRawSurface). Reference counted; the section and the context go
// with the last reference.

#include "Platform/Com/Object.h"
#include "Platform/Outside/DXTransform/DXTransform.h"
#include "Platform/Win/Gdi/Gdi.h"

class CDibRawSurface : public com::Object<com::Implements<IDXRawSurface, IID_IDXRawSurface>> {
public:
    CDibRawSurface(LONG width, LONG height);
    ~CDibRawSurface() override;

    // False when the section could not be made; the object is then useless.
    bool IsValid() const { return m_pBits != nullptr; }

    HRESULT STDMETHODCALLTYPE GetSurfaceInfo(DXRAWSURFACEINFO* info) override;

private:
    LONG m_width = 0;
    LONG m_height = 0;
    HDC m_hdc = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
    BYTE* m_pBits = nullptr;
};
