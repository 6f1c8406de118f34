#pragma once
// The planar image: an image whose properties live in ImageProperties and
// whose planes are plane sets (PixelPlaneSet.h) it owns, each with its source
// buffer. CreateFromDescriptor (directly or through CreateByType, NewImage or
// Assign) makes the plane entries and locks pixel type, bounds, plane count
// and bits per sample; only Assign makes an image creatable again. Runs pass
// straight to the plane sets. A copy or a clone holds views of the original's
// pixel memory and must not outlive it. Single-threaded, like every image.

#include <memory>
#include <new>

#include "Win32/Imaging/GfxLists.h"
#include "Win32/Imaging/ImageBase.h"
#include "Win32/Imaging/ImageDescriptor.h"
#include "Win32/Imaging/ImageProperties.h"

class CPixelBuffer;

class CPropertyImage : public CImageBase {
public:
    CPropertyImage();
    // Views of every plane of a complete image; a default image otherwise.
    CPropertyImage(const CPropertyImage& other);
    CPropertyImage& operator=(const CPropertyImage&) = delete;
    ~CPropertyImage() override;

    INT GetTypeCode() const override { return kPlanarImage; }
    // True as soon as one plane set is complete.
    bool IsComplete() const override;
    // Properties 7 and 8 set non-zero need the alpha or mask plane: -15.
    INT SetProperty(INT id, const CTaggedValue& value, BOOL* changed) override;
    CTaggedValue* GetProperty(INT id) override;
    INT AddListener(const std::shared_ptr<CPropertyListener>& listener) override;
    INT RemoveListener(const std::shared_ptr<CPropertyListener>& listener) override;
    DWORD BeginUpdate() override;
    bool EndUpdate() override;
    INT QueryFlag() const override { return 1; }
    // Planar images are not stored: 0 and nothing moves.
    INT Serialize(CGfxArchive& archive) override;
    CGfxObject* Clone() const override;

    bool IsSameFormat(CImageBase& other) override;
    INT CreateByType(INT pixelType, const CGfxRect& bounds, INT splitMode, INT allocate) override;
    INT CreateFromDescriptor(const CImageDescriptor& descriptor, INT splitMode, INT allocate) override;
    CImageBase* Extract(const CGfxRect& rect) override;
    INT Assign(CImageBase& other) override;
    // -15 for an index outside the entries, -12 for an empty one.
    INT ReadPlaneRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT plane, INT step,
                     BOOL vertical) override;
    // -15 for an index outside the entries; an empty one is 0.
    INT FillPlaneRun(BYTE value, LONG x, LONG y, LONG count, INT plane, BOOL vertical) override;
    INT WritePlaneRun(const BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT plane, INT step,
                      BOOL vertical) override;
    // Reads the colour planes and converts the pixels in place, from the
    // last one back: 4-bit indices to bytes (3 from 2), bits and 4-bit levels
    // to 8-bit levels (5 from 1 and 4), bits and palette entries to
    // blue-green-red (7 from 1, 2, 3, 4 and 5). -13 for other pairs, -22
    // for a palette conversion without a palette.
    INT ReadRunAs(INT targetType, BYTE* buffer, LONG x, LONG y, LONG count, LONG* done,
                  const CPaletteTable* palette, BOOL vertical) override;
    // Interleaves the colour planes: plane c's samples at offset c, one
    // pixel every (colour planes) samples; `step` is not used.
    INT ReadRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) override;
    // Each colour plane with the colour's channel for it (0 blue, 1 green,
    // 2 red).
    INT FillRun(const CColor& color, LONG x, LONG y, LONG count, BOOL vertical) override;
    INT WriteRun(const BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) override;
    INT SwapMaskPlane(CPixelPlaneSet* plane, CPixelPlaneSet** previous) override;
    INT SwapAlphaPlane(CPixelPlaneSet* plane, CPixelPlaneSet** previous) override;
    // A plane of 255s; null when it cannot be made.
    CPixelPlaneSet* CreateMaskPlane() override;
    // A plane of 0s; null for 1-bit images or when it cannot be made.
    CPixelPlaneSet* CreateAlphaPlane() override;
    CImageBase* NewImage(INT splitMode, INT allocate, const CImageDescriptor* descriptor) override;
    WORD GetPlaneCount() const override;
    bool HasPlane(INT index) const override;
    INT GetDescriptor(CImageDescriptor& descriptor) const override;
    INT RowBytes(INT count, INT pixelType, BOOL alpha) const override;
    INT ImageRowBytes(BOOL vertical, BOOL alpha) const override;

    // Appends the colour planes of the pixel type; -1 when one cannot be made.
    virtual INT CreateColorPlanes();
    // Deletes every plane set with its source and empties the plane list.
    virtual void ReleasePlanes();

    INT ApplyDescriptor(const CImageDescriptor& descriptor);
    // Back to the default properties, so the image can be created again.
    void ResetProperties();
    // Copies every plane both images have, row by row; false when the
    // scratch row cannot be had.
    bool CopyPixelsFrom(CImageBase& other);
    bool CopyRectColor(const CGfxRect& rect, CImageBase& target);
    bool CopyRectPlane(const CGfxRect& rect, INT plane, CImageBase& target);
    // A plane set over the bounds for a pixel type (1-7), its samples set to
    // `fill`; null for other types or on failure (the planes are then
    // released).
    CPixelPlaneSet* CreatePlane(INT pixelType, BYTE fill);

    // The split mode handed to the plane sets made from now on: non-zero
    // cuts each plane into tiles (PixelBuffer.h, SplitIntoTiles).
    void SetSplitMode(INT splitMode) { m_nSplitMode = splitMode; }
    INT GetPixelType() const { return m_nPixelType; }
    const CGfxRect& GetBounds() const { return m_rcBounds; }
    CPixelPlaneSet* GetPlane(INT index) const;
    ImageProperties& GetProperties() { return m_properties; }

protected:
    // A new image of class T made from `descriptor`, or from this image's
    // own when it is null; null on any failure.
    template <typename T>
    CImageBase* NewImageOf(INT splitMode, INT allocate, const CImageDescriptor* descriptor) const
    {
        CImageDescriptor own;
        if (descriptor == nullptr) {
            if (GetDescriptor(own) != 0)
                return nullptr;
            descriptor = &own;
        }
        std::unique_ptr<T> image(new (std::nothrow) T);
        if (!image || image->CreateFromDescriptor(*descriptor, splitMode, allocate) != 0)
            return nullptr;
        return image.release();
    }
    // Runs `plane`(c, samples) for every colour plane c with the caller's
    // samples interleaved; the first error stops.
    template <typename PlaneRun>
    INT AcrossColourPlanes(LONG* done, PlaneRun plane)
    {
        if (done != nullptr)
            *done = 0;
        const INT samples = GetPlaneCount() - 2;
        for (INT c = 0; c < samples; ++c) {
            const INT result = plane(c, samples);
            if (result != 0)
                return result;
        }
        return 0;
    }
    // The plane set of entry `plane` for a run, with `done` cleared: -15 for
    // an index outside the entries, `empty` for an entry without one; `set`
    // is null unless the run can go on.
    INT PlaneForRun(INT plane, LONG* done, INT empty, CPixelPlaneSet*& set) const;
    // Deletes a plane set and its source buffer.
    static void DeletePlane(CPixelPlaneSet* plane);
    // Appends an entry (null: empty); false when the list cannot grow.
    bool AppendPlane(CPixelPlaneSet* plane);
    // Creates the properties from the descriptor inside one update.
    INT ApplyInOneUpdate(const CImageDescriptor& descriptor);

    INT m_nSplitMode = 0;
    INT m_bAllocate = 1;
    INT m_nPixelType = 0;
    CGfxRect m_rcBounds;
    CGfxPtrList<CPixelPlaneSet*> m_planes;
    ImageProperties m_properties;

private:
    INT SwapPlane(INT index, INT property, CPixelPlaneSet* plane, CPixelPlaneSet** previous);
    INT ConvertInPlace(INT targetType, BYTE* buffer, LONG first, LONG count, const CPaletteTable* palette) const;
    bool CopyRows(const CGfxRect& rect, CImageBase& target, INT plane, WORD bits, INT samples);
};
