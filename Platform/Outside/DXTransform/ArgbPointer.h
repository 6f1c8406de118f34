#pragma once
// The pixel pointer of a surface lock: reads (and, locked for writing,
// writes) the samples of the locked region, in the region's coordinates,
// one run along a row at a time or a rectangle at once. It keeps its
// surface alive.

#include "Platform/Com/ComPtr.h"
#include "Platform/Com/Object.h"
#include "Platform/Outside/DXTransform/DXTransform.h"

namespace dxt {

class Surface;

class ArgbPointer final
    : public com::Object<com::Implements<IDXARGBReadWritePtr, IID_IDXARGBReadWritePtr, IID_IDXARGBReadPtr>> {
public:
    ArgbPointer(Surface* surface, const RECT& region, bool writes);

    HRESULT STDMETHODCALLTYPE GetSurface(REFIID riid, void** surface) override;
    void STDMETHODCALLTYPE MoveToRow(ULONG y) override;
    void STDMETHODCALLTYPE MoveToXY(ULONG x, ULONG y) override;
    DXSAMPLE* STDMETHODCALLTYPE Unpack(DXSAMPLE* buffer, ULONG count, BOOL move) override;
    DXPMSAMPLE* STDMETHODCALLTYPE UnpackPremult(DXPMSAMPLE* buffer, ULONG count, BOOL move) override;
    HRESULT STDMETHODCALLTYPE UnpackRect(const DXPACKEDRECTDESC* desc) override;
    void STDMETHODCALLTYPE Pack(const DXSAMPLE* samples, ULONG count, BOOL move) override;
    void STDMETHODCALLTYPE PackPremult(const DXPMSAMPLE* samples, ULONG count, BOOL move) override;
    HRESULT STDMETHODCALLTYPE PackRect(const DXPACKEDRECTDESC* desc) override;

private:
    // The run of at most `count` pixels from the position along its row.
    DWORD* Run(ULONG count, ULONG* length) const;
    void Advance(ULONG length, BOOL move);
    // The rectangle of a packed description in surface coordinates; false
    // when it is empty or leaves the region.
    bool RectOf(const DXPACKEDRECTDESC& desc, RECT* rect) const;

    com::ComPtr<IDXSurface> m_keep;
    Surface* m_surface;
    RECT m_region;
    bool m_writes;
    LONG m_x = 0;
    LONG m_y = 0;
};

} // namespace dxt
