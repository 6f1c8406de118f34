#pragma once
// The image interface of the planar imaging library: an object described by
// image properties (ImageProperties.h) whose pixels lie in planes. Plane
// entry 0 is the alpha plane, entry 1 the mask plane, entries 2 and up the
// colour planes in sample order (blue, green, red for 24-bit images). Runs
// address pixels in image coordinates with rows top-down: `count` pixels
// from (x, y) along the row, or down the column when `vertical` is set;
// `step` is the distance in samples between pixels in the caller's buffer
// and `done` receives the pixels moved.

#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Imaging/GfxObject.h"
#include "Win32/Utils/GfxTypes.h"

class CColor;
class CImageDescriptor;
class CPaletteTable;
class CPixelPlaneSet;

class CImageBase : public CGfxObject {
public:
    ~CImageBase() override;

    // Same pixel type, bounds, plane count and bits per sample.
    virtual bool IsSameFormat(CImageBase& other) = 0;
    virtual INT CreateByType(INT pixelType, const CGfxRect& bounds, INT splitMode, INT allocate) = 0;
    virtual INT CreateFromDescriptor(const CImageDescriptor& descriptor, INT splitMode, INT allocate) = 0;
    virtual CImageBase* Extract(const CGfxRect& rect) = 0;
    virtual INT Assign(CImageBase& other) = 0;
    virtual INT ReadPlaneRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT plane, INT step,
                             BOOL vertical) = 0;
    virtual INT FillPlaneRun(BYTE value, LONG x, LONG y, LONG count, INT plane, BOOL vertical) = 0;
    virtual INT WritePlaneRun(const BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT plane, INT step,
                              BOOL vertical) = 0;
    virtual INT ReadRunAs(INT targetType, BYTE* buffer, LONG x, LONG y, LONG count, LONG* done,
                          const CPaletteTable* palette, BOOL vertical) = 0;
    virtual INT ReadRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) = 0;
    virtual INT FillRun(const CColor& color, LONG x, LONG y, LONG count, BOOL vertical) = 0;
    virtual INT WriteRun(const BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) = 0;
    // The entry's plane set goes to `previous`; `plane` (may be null) takes
    // its place.
    virtual INT SwapMaskPlane(CPixelPlaneSet* plane, CPixelPlaneSet** previous) = 0;
    virtual INT SwapAlphaPlane(CPixelPlaneSet* plane, CPixelPlaneSet** previous) = 0;
    virtual CPixelPlaneSet* CreateMaskPlane() = 0;
    virtual CPixelPlaneSet* CreateAlphaPlane() = 0;
    virtual CImageBase* NewImage(INT splitMode, INT allocate, const CImageDescriptor* descriptor) = 0;
    virtual WORD GetPlaneCount() const = 0;
    virtual bool HasPlane(INT index) const = 0;
    virtual INT GetDescriptor(CImageDescriptor& descriptor) const = 0;
    // Unpadded bytes of `count` pixels of a type.
    virtual INT RowBytes(INT count, INT pixelType, BOOL alpha) const = 0;
    virtual INT ImageRowBytes(BOOL vertical, BOOL alpha) const = 0;
};
