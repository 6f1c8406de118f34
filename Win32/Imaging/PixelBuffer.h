#pragma once
// One rectangular area of one image plane in one pixel type, with pixel
// memory of its own (allocated at once or on the first write), or a view of
// memory somebody else keeps. Coordinates are image coordinates: pixel
// (x, y) lies at (y - top) rows and the format's offset of column x - left
// from the start of the memory; rows are top row first.
//
// Runs move up to `count` pixels from a start inside the area, along the
// row or down the column, clipped at the far edge; a start outside the area
// moves nothing and answers -15. The caller's side of a run is described by
// `step` as each format says (CallerOffset). Reading a buffer without memory
// gives fill-value pixels and allocates nothing. A view (Clone, a tile of
// SplitIntoTiles) steps between rows by the stride of the memory it views
// and must not outlive that memory. Single-threaded, like every image.

#include <memory>
#include <new>

#include "Win32/Imaging/ImageDescriptor.h"
#include "Win32/Imaging/PixelStore.h"
#include "Win32/Imaging/PropertyList.h"

class CPixelBuffer : public CPixelStore {
public:
    // Property ids: the area (write-once rectangle), bits per sample
    // (write-once 16-bit), samples per pixel (write-once 8-bit) and the fill
    // value, also the largest sample (settable 8-bit, 255 by default).
    static constexpr INT kPropArea = 0;
    static constexpr INT kPropBits = 1;
    static constexpr INT kPropSamples = 2;
    static constexpr INT kPropFill = 3;

    ~CPixelBuffer() override;

    bool IsComplete() const override;
    // The list's answer for undefined or locked ids; ids 0-2 then answer -18
    // even when the list took the value, since they describe storage that is
    // fixed after Init; id 3 also becomes the fill value.
    INT SetProperty(INT id, const CTaggedValue& value, BOOL* changed) override;
    CTaggedValue* GetProperty(INT id) override;
    INT AddListener(const std::shared_ptr<CPropertyListener>& listener) override;
    INT RemoveListener(const std::shared_ptr<CPropertyListener>& listener) override;
    DWORD BeginUpdate() override;
    bool EndUpdate() override;
    INT QueryFlag() const override { return 1; }
    // The property record, a 32-bit presence flag, then stride x height
    // bytes when the flag is not 0. Loading refuses (-3) a layout the class
    // cannot hold or whose pixel bytes the archive does not have.
    INT Serialize(CGfxArchive& archive) override;
    // A second view of the same pixel memory, owning none of it.
    CPixelBuffer* Clone() const override;

    // Takes the layout (null: from the properties), then views `memory`,
    // allocates it when `allocate` is set, or waits for the first write.
    // -6 for bits per sample the class does not store or a step of 0, -18
    // on a second Init, -1 when memory cannot be had.
    INT Init(const CPixelLayout* layout, BOOL allocate, BYTE* memory) override;
    bool Contains(const CGfxPoint& point) const override;
    const CPixelLayout& GetLayout() const override { return m_Layout; }
    // Null without memory or outside the area.
    BYTE* GetPixelPtr(LONG x, LONG y) const override;
    CPixelBuffer* Extract(const CGfxRect& rect) const override;
    // Tiles of at most 128 rows and 128 bytes of row; the buffer itself when
    // one tile covers it.
    INT SplitIntoTiles(CGfxObjList<CPixelBuffer>& tiles, INT* tileRows, INT* tileColumns) override;
    UINT GetStride() const override { return m_nStride; }
    WORD GetBitsPerSample() const override { return m_Layout.m_nBitsPerSample; }

    virtual LONGLONG PixelOffset(LONG x, LONG y) const = 0;
    virtual CPixelBuffer* CreateSameType(const CPixelLayout* layout, BOOL allocate, BYTE* memory) const = 0;
    virtual INT ClampValue(INT value) const = 0;

    // Allocates the pixel memory when there is none; -1 when it cannot.
    INT EnsurePixels();
    // Stride x height bytes, each the fill value, owned.
    INT AllocatePixels();

    BYTE* GetData() const { return m_pData; }
    BOOL OwnsData() const { return m_bOwnsData; }
    BYTE GetFill() const { return m_Layout.m_nFill; }
    const CGfxRect& GetArea() const { return m_rcArea; }
    // Where pixel `index` of a run starts in the caller's buffer, in bytes
    // for 8 bits and more (index x step for 8- and 24-bit pixels, index x 2
    // for 16-bit ones) and in bits for packed pixels (index x bits).
    LONGLONG CallerOffset(LONG index, INT step) const;

protected:
    CPixelBuffer();
    // Copies layout, properties and pixels into memory of its own.
    CPixelBuffer(const CPixelBuffer& other);
    CPixelBuffer& operator=(const CPixelBuffer&) = delete;

    // A new buffer of class T given its layout, or null.
    template <typename T>
    static CPixelBuffer* NewInitialised(const CPixelLayout* layout, BOOL allocate, BYTE* memory)
    {
        std::unique_ptr<T> buffer(new (std::nothrow) T);
        if (!buffer || buffer->Init(layout, allocate, memory) != 0)
            return nullptr;
        return buffer.release();
    }

    // The bits per sample the class stores.
    virtual bool AcceptsBits(WORD bits) const = 0;
    // Builds the packed-row view over the memory (formats that use one).
    virtual INT BuildView() { return 0; }

    // Clips a run that starts at (x, y): 0 and the pixels it may touch, or
    // -15 when the start lies outside the area. `done` is set to 0 first.
    INT ClipRun(LONG x, LONG y, LONG count, BOOL vertical, LONG& clipped, LONG* done) const;
    // A view steps between rows as the memory it shows does.
    void ViewRowsOf(const CPixelBuffer& parent);
    bool Inside(LONG x, LONG y) const;
    // The first byte of the caller's colour: red, the level, or the red of
    // an HSL colour's RGB form.
    static BYTE FirstByteOf(const CColor& color);

    BYTE* m_pData = nullptr;
    CPropertyList m_Props;
    CGfxRect m_rcArea;
    CPixelLayout m_Layout;
    UINT m_nStride = 0;
    BOOL m_bOwnsData = FALSE;

private:
    INT LayoutFromProperties(CPixelLayout& layout) const;
    INT TakeLayout(const CPixelLayout& layout);
    INT Store(CGfxArchive& archive) const;
    INT Load(CGfxArchive& archive);
    void FreePixels();
    LONG RowBytesUsed() const;
};
