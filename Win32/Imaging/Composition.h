#pragma once
// The layered image: an owning stack of images of one pixel type and one
// size (first = bottom), one shared colour table, one descriptor per layer,
// six properties and a dirty region of the areas changed since listeners
// were last told. Layers handed in (AddImage, InsertImage, ReplaceImage, the
// constructor from a list) become the composition's; layers handed out
// (RemoveImage, ReplaceImage) become the caller's. Whether layers agree with
// properties 0 and 1 is the caller's affair; the stack operations do not
// compare them. Changes inside BeginUpdate/EndUpdate are reported once, at
// the outermost EndUpdate, which then clears the dirty region. Reading a run
// blends the layers from the bottom up. UI thread only, like every image.

#include "Win32/Imaging/GfxLists.h"
#include "Win32/Imaging/GfxObject.h"
#include "Win32/Imaging/ImageDescriptor.h"
#include "Win32/Imaging/PaletteTable.h"
#include "Win32/Imaging/PropertyList.h"
#include "Win32/Imaging/SpanRegion.h"

class CImageBase;

// Properties 0-5 of a composition.
class CompositionProperties : public CPropertyList {
public:
    static constexpr INT kPixelType = 0;
    static constexpr INT kBounds = 1;
    static constexpr INT kLayerCount = 2;
    static constexpr INT kFilterLayer = 3;
    static constexpr INT kPaletteMark = 4;
    static constexpr INT kDirty = 5;

    CompositionProperties() { DefineProperties(); }
    CompositionProperties(const CompositionProperties&) = default;
    CompositionProperties& operator=(const CompositionProperties&) = default;

    INT DefineProperties() override;
};

class CCompositionBase : public CGfxObject {
public:
    ~CCompositionBase() override = default;

    virtual INT SetDescriptors(const CImageDescriptorList& list) = 0;
    virtual INT CreateByType(INT pixelType, const CGfxRect& bounds) = 0;
    virtual INT Create(INT ignored, INT allocate, INT raster) = 0;
    virtual INT ReadRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT samples) = 0;
    virtual CCompositionBase* Extract(const CGfxRect& rect) = 0;
    virtual INT Assign(CCompositionBase& other) = 0;
    virtual INT TakeImagesFrom(CCompositionBase& other) = 0;
    virtual INT AddImage(CImageBase* image) = 0;
    virtual INT InsertImage(INT index, CImageBase* image) = 0;
    virtual INT RemoveImage(INT index, CImageBase** image) = 0;
    virtual INT IndexOf(const CImageBase* image) const = 0;
    virtual INT ReplaceImage(INT index, CImageBase* image, CImageBase** old) = 0;
    virtual CImageBase* GetImage(INT index) = 0;
    virtual CImageBase* GetImageAt(INT index) const = 0;
    virtual void MoveImage(INT from, INT to) = 0;
    virtual INT GetImageCount() const = 0;
    virtual void SetPalette(const CPaletteTable& palette) = 0;
    virtual const CPaletteTable& GetPalette() const = 0;
    virtual const CRGBIColor& GetPaletteEntry(WORD index) const = 0;
    virtual void SetPaletteEntry(WORD index, const CRGBIColor& colour) = 0;
    virtual CCompositionBase* NewComposition(INT ignored, INT allocate, INT raster) = 0;
    virtual INT GetDescriptors(CImageDescriptorList& list) = 0;
    virtual INT InvalidateAll() = 0;
    virtual INT InvalidateRegion(const CSpanRegion& region) = 0;
    virtual INT InvalidateRect(const CGfxRect& rect) = 0;
    virtual const CSpanRegion& GetDirtyRegion() const = 0;
    virtual CImageBase* NewImage(INT raster) const = 0;
    virtual CCompositionBase* NewEmpty() const = 0;
    virtual CCompositionBase* Copy() const = 0;
};

class CComposition : public CCompositionBase {
public:
    // Empty; layers made by the composition are raster images when
    // `rasterImages` is set, planar images otherwise.
    explicit CComposition(INT rasterImages = 0);
    // Copies of a complete composition's layers (raster layers with their
    // rows, planar ones as views of the source's planes), properties,
    // colour table and descriptors; empty when a layer cannot be copied.
    CComposition(const CComposition& other);
    // Takes the images of a non-empty list as its layers, in list order;
    // the list is left empty.
    CComposition(CGfxObjList<CImageBase>& images, const CPaletteTable& palette);
    CComposition& operator=(const CComposition&) = delete;
    ~CComposition() override;

    INT GetTypeCode() const override { return kComposition; }
    bool IsComplete() const override;
    INT SetProperty(INT id, const CTaggedValue& value, BOOL* changed) override;
    CTaggedValue* GetProperty(INT id) override;
    INT AddListener(const std::shared_ptr<CPropertyListener>& listener) override;
    INT RemoveListener(const std::shared_ptr<CPropertyListener>& listener) override;
    DWORD BeginUpdate() override;
    // At the outermost level: the held notices, then the dirty region
    // cleared and property 5 back to 0; true. False while levels remain.
    bool EndUpdate() override;
    INT QueryFlag() const override { return 1; }
    INT Serialize(CGfxArchive& archive) override;
    CGfxObject* Clone() const override { return nullptr; }

    // The apply step's error (-19 for an empty list), else EndUpdate's
    // answer (1).
    INT SetDescriptors(const CImageDescriptorList& list) override;
    INT CreateByType(INT pixelType, const CGfxRect& bounds) override;
    // Makes the layers from the descriptors; layers already there stay.
    INT Create(INT ignored, INT allocate, INT raster) override;
    // -12 without layers; -13 when a layer's samples per pixel exceed
    // `samples` (the caller's buffer would overflow).
    INT ReadRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT samples) override;
    CCompositionBase* Extract(const CGfxRect& rect) override;
    INT Assign(CCompositionBase& other) override;
    INT TakeImagesFrom(CCompositionBase& other) override;
    INT AddImage(CImageBase* image) override;
    // -15 (the image stays the caller's) for an index outside -1..count.
    INT InsertImage(INT index, CImageBase* image) override;
    // -15 (null out) for an index outside the stack.
    INT RemoveImage(INT index, CImageBase** image) override;
    INT IndexOf(const CImageBase* image) const override;
    INT ReplaceImage(INT index, CImageBase* image, CImageBase** old) override;
    CImageBase* GetImage(INT index) override;
    CImageBase* GetImageAt(INT index) const override;
    void MoveImage(INT from, INT to) override;
    INT GetImageCount() const override { return m_images.GetCount(); }
    void SetPalette(const CPaletteTable& palette) override;
    const CPaletteTable& GetPalette() const override { return m_palette; }
    const CRGBIColor& GetPaletteEntry(WORD index) const override { return m_palette.EntryAt(index); }
    void SetPaletteEntry(WORD index, const CRGBIColor& colour) override;
    CCompositionBase* NewComposition(INT ignored, INT allocate, INT raster) override;
    INT GetDescriptors(CImageDescriptorList& list) override;
    INT InvalidateAll() override;
    INT InvalidateRegion(const CSpanRegion& region) override;
    INT InvalidateRect(const CGfxRect& rect) override;
    const CSpanRegion& GetDirtyRegion() const override { return m_dirty; }
    CImageBase* NewImage(INT raster) const override;
    CCompositionBase* NewEmpty() const override;
    CCompositionBase* Copy() const override;

    // Back to the default properties (listeners and owner stay).
    void ResetProperties();
    const CImageDescriptorList& GetDescriptorList() const { return m_descriptors; }

private:
    INT ApplyDescriptors();
    INT SetLayerCount();
    void FlipPaletteMark();
    void InvalidateLayer(CImageBase* image);
    void DeleteLayers();
    // Copies the other's colour table, and applies the descriptors of
    // `layers` (the other, or this composition once it holds the layers).
    INT TakeDescriptionFrom(CCompositionBase& other, CCompositionBase& layers);

    CGfxObjList<CImageBase> m_images;
    CompositionProperties m_properties;
    CPaletteTable m_palette;
    CSpanRegion m_dirty;
    INT m_bRasterImages = 0;
    CImageDescriptorList m_descriptors;
};
