#pragma once
// The transform factory (CLSID_DXTransformFactory): creates, loads and
// blits surfaces (IDXSurfaceFactory) and creates the scale transform
// (IDXTransformFactory). It holds no state.

#include "Platform/Com/Object.h"
#include "Platform/Outside/DXTransform/DXTransform.h"

namespace dxt {

class SurfaceFactory final : public com::Object<com::Implements<IDXSurfaceFactory, IID_IDXSurfaceFactory>,
                                                com::Implements<IDXTransformFactory, IID_IDXTransformFactory>> {
public:
    SurfaceFactory() = default;

    HRESULT STDMETHODCALLTYPE CreateSurface(IUnknown* directDraw, const DDSURFACEDESC* desc, const GUID* format,
                                            const DXBNDS* bounds, DWORD flags, IUnknown* outer, REFIID riid,
                                            void** surface) override;
    HRESULT STDMETHODCALLTYPE LoadImageFromStream(IStream* stream, IUnknown* directDraw, const DDSURFACEDESC* desc,
                                                  const GUID* format, REFIID riid, void** surface) override;
    HRESULT STDMETHODCALLTYPE BitBlt(IDXSurface* target, const DXVEC* placement, IDXSurface* source,
                                     const DXBNDS* clip, DWORD flags) override;

    HRESULT STDMETHODCALLTYPE CreateTransform(IUnknown** inputs, ULONG inputCount, IUnknown** outputs,
                                              ULONG outputCount, IPropertyBag* properties, IErrorLog* errorLog,
                                              REFCLSID clsid, REFIID riid, void** transform) override;
};

// A new surface of width x height, all transparent, as `riid`.
HRESULT CreateSurfaceObject(LONG width, LONG height, REFIID riid, void** surface);
// Where a placement puts a picture: (0, 0) for none; false for a placement
// that is not discrete.
bool PointFromPlacement(const DXVEC* placement, POINT* at);

} // namespace dxt
