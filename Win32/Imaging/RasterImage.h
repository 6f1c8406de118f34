#pragma once
// A planar image whose pixels lie in one device-independent bitmap block:
// the 40-byte header, the colour table and the rows, bottom-up and padded to
// 32 bits, as GDI takes them. Its colour planes and the whole-image buffer
// are views over the rows; every run maps image row y (top-down) to buffer
// row bottom - y, so pixels never move to change row order. The block is the
// image's own (CreateFromDescriptor, copy-mode AttachBitmap, the copy
// constructor) or borrowed from a caller who keeps it alive longer than the
// image. Headers are checked before anything is laid over them. Raster
// images are neither stored nor cloned. Single-threaded, like every image.

#include "Platform/Win/Base/Bitmap.h"
#include "Win32/Imaging/PropertyImage.h"

class CRasterImage : public CPropertyImage {
public:
    CRasterImage();
    // A raster image with the source's format: the colour planes of a
    // planar source, or the rows and the common part of the colour tables of
    // a raster source; an empty image when the source is incomplete.
    explicit CRasterImage(CImageBase& source);
    CRasterImage(const CRasterImage& other);
    CRasterImage& operator=(const CRasterImage&) = delete;
    ~CRasterImage() override;

    INT GetTypeCode() const override { return kRasterImage; }
    INT QueryFlag() const override { return 0; }
    // -13: raster images are not stored.
    INT Serialize(CGfxArchive& archive) override;
    // Null: copies are made with the copy constructor.
    CGfxObject* Clone() const override;
    // Applies the descriptor and allocates a block of its own.
    INT CreateFromDescriptor(const CImageDescriptor& descriptor, INT splitMode, INT allocate) override;
    INT ReadPlaneRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT plane, INT step,
                     BOOL vertical) override;
    INT FillPlaneRun(BYTE value, LONG x, LONG y, LONG count, INT plane, BOOL vertical) override;
    INT WritePlaneRun(const BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT plane, INT step,
                      BOOL vertical) override;
    // Whole pixels as the bitmap stores them (24-bit ones as blue, green,
    // red); -12 without a bitmap.
    INT ReadRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) override;
    INT WriteRun(const BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical) override;
    CImageBase* NewImage(INT splitMode, INT allocate, const CImageDescriptor* descriptor) override;
    // Also frees an owned block and forgets a borrowed one.
    void ReleasePlanes() override;

    // Adopts a bottom-up bitmap whose colour table and rows follow the
    // header: laid over the caller's block, or copied into one of the
    // image's own when `copy` is set. -6 for a bit count other than 1, 4, 8,
    // 16 or 24, a pixel type that does not match it, a width or height of 0
    // or below, or more than 256 colour-table entries; the image stays empty.
    INT AttachBitmap(BITMAPINFOHEADER* header, INT pixelType, INT ignored, BOOL copy);
    // The first colour-table entry and the entry count; null without a
    // bitmap.
    RGBQUAD* GetColorTable(INT* count) const;
    // The first row in memory (the bottom image row); null without a bitmap.
    BYTE* GetBits() const;
    BITMAPINFOHEADER* GetBitmap() const { return m_pBitmap; }

    // biClrUsed x 4, or 8, 64 or 1024 bytes by bit count when it is 0.
    static DWORD ColorTableBytes(const BITMAPINFOHEADER& header);
    static DWORD ColorTableBytesOfType(INT pixelType);

    // A 0xFF-filled block for the image's type and bounds (the table sized
    // by `model` when given) with planes laid over it; -14 on failure.
    INT AllocateBitmap(const BITMAPINFOHEADER* model);
    INT BuildPlanes(BITMAPINFOHEADER* header, INT pixelType);
    CPixelPlaneSet* CreatePlaneSet(INT pixelType, const CGfxRect& area, BYTE* memory, BYTE step);
    CPixelBuffer* CreateImageBuffer(INT pixelType, const CGfxRect& area, BYTE* memory, BYTE step);

private:
    // The buffer row of image row y.
    LONG BufferRow(LONG y) const { return m_rcBounds.bottom - y; }
    // The pixels a column run from image row y may touch.
    LONG ColumnLength(LONG x, LONG y, LONG count) const;
    void CopyPixelsOf(CImageBase& source);
    // A run of `format` pixels with row y translated: `run`(data, buffer
    // row, count, caller step, vertical, done) moves pixels in memory order;
    // columns go through ColumnRun so the caller sees them top-down.
    template <typename Run>
    INT TranslatedRun(const CPixelBuffer& format, BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT step,
                      BOOL vertical, bool reading, Run run) const;

    CPixelBuffer* m_pImageBuffer = nullptr;
    BITMAPINFOHEADER* m_pBitmap = nullptr;
    INT m_bOwnsBitmap = 0;
};
