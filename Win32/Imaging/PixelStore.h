#pragma once
// The pixel operations every pixel buffer offers, in the order the library
// has always declared them: layout, addressing, extraction, tiling, the
// row and column runs, and single samples. CPixelBuffer (PixelBuffer.h)
// implements the common part; its format classes the rest.

#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Imaging/GfxLists.h"
#include "Win32/Imaging/GfxObject.h"
#include "Win32/Utils/GfxTypes.h"

class CColor;
class CPixelBuffer;
class CPixelLayout;
class CRGBColor;

class CPixelStore : public CGfxObject {
public:
    // Gives the buffer its layout once: see CPixelBuffer.
    virtual INT Init(const CPixelLayout* layout, BOOL allocate, BYTE* memory) = 0;
    virtual bool Contains(const CGfxPoint& point) const = 0;
    virtual const CPixelLayout& GetLayout() const = 0;
    virtual BYTE* GetPixelPtr(LONG x, LONG y) const = 0;
    virtual CPixelBuffer* Extract(const CGfxRect& rect) const = 0;
    virtual INT SplitIntoTiles(CGfxObjList<CPixelBuffer>& tiles, INT* tileRows, INT* tileColumns) = 0;
    virtual INT ReadRun(BYTE* destination, LONG x, LONG y, LONG count, LONG* done, INT step,
                        BOOL vertical) const = 0;
    virtual CRGBColor& GetColor(LONG x, LONG y, CRGBColor& color) const = 0;
    virtual BYTE GetChannel(LONG x, LONG y, INT channel) const = 0;
    virtual INT WriteRun(const BYTE* source, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) = 0;
    virtual INT FillRunColor(LONG x, LONG y, const CColor& color, LONG count, BOOL vertical) = 0;
    virtual INT FillRunValue(LONG x, LONG y, BYTE value, LONG count, BOOL vertical) = 0;
    virtual INT SetChannel(LONG x, LONG y, BYTE value, INT channel) = 0;
    virtual UINT GetStride() const = 0;
    virtual WORD GetBitsPerSample() const = 0;
};
