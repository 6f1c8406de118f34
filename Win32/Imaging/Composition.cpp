/*
 * Keeps an owned stack of image layers in step with a set of observable properties, a palette, a
 * list of layer descriptors and a region of dirty rows. A description comes first: SetDescriptors
 * or CreateByType fills the properties and the row range, and Create then builds one layer per
 * descriptor. Changes mark rows dirty between BeginUpdate and EndUpdate, which nest, and the
 * outermost EndUpdate clears the rows and the dirty flag. ReadRun produces pixels by reading a
 * single layer directly or blending several in list order.
 */
#include "Win32/Imaging/Composition.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageBlender.h"
#include "Win32/Imaging/ImageProperties.h"
#include "Win32/Imaging/RasterImage.h"

namespace {

constexpr INT kDirtyNodesPerBlock = 4096;
// Create refuses higher types with kErrOutOfRange, type 8 included, although ShapeOf has an entry
// for it.
constexpr INT kHighestPixelType = 7;

// Plane count and bits per sample of the one-layer description by pixel
// type.
struct PlaneShape {
    WORD planes;
    WORD bits;
};

PlaneShape ShapeOf(INT pixelType)
{
    // Indexed by pixel type, so the order of the entries matters. Entry 0 is a filler that the
    // range test never reaches.
    static constexpr PlaneShape kShapes[] = {{0, 0}, {3, 1}, {3, 4}, {3, 8}, {3, 4}, {3, 8}, {3, 16}, {5, 8}, {6, 8}};
    return pixelType >= 1 && pixelType <= 8 ? kShapes[pixelType] : PlaneShape{0, 0};
}

// An empty image of a type code: 1 planar, 2 raster; null otherwise.
CPropertyImage* NewImageOfType(INT typeCode)
{
    if (typeCode == CGfxObject::kRasterImage)
        return new (std::nothrow) CRasterImage;
    if (typeCode == CGfxObject::kPlanarImage)
        return new (std::nothrow) CPropertyImage;
    return nullptr;
}

// A copy of a layer with its class's copy constructor; null for another
// class or without memory.
CImageBase* CopyLayer(const CImageBase& layer)
{
    // The raster test has to come first: a CRasterImage is also a CPropertyImage, so the planar
    // cast would succeed for it and copy just the base part.
    if (const auto* raster = dynamic_cast<const CRasterImage*>(&layer))
        return new (std::nothrow) CRasterImage(*raster);
    if (const auto* planar = dynamic_cast<const CPropertyImage*>(&layer))
        return new (std::nothrow) CPropertyImage(*planar);
    return nullptr;
}

// An image without a bounds value gives a default-constructed rectangle.
CGfxRect BoundsOf(CImageBase& image)
{
    CGfxRect bounds;
    if (const CTaggedValue* value = image.GetProperty(ImageProperties::kBounds))
        value->CopyRect(bounds);
    return bounds;
}

} // namespace

INT CompositionProperties::DefineProperties()
{
    const struct {
        INT id;
        CTaggedValue value;
        INT state;
    } items[] = {
        {kPixelType, TaggedLong(0, TVT_VALUE32_21), CPropertyItem::kOnce},
        {kBounds, CTaggedValue(CGfxRect()), CPropertyItem::kOnce},
        {kLayerCount, TaggedUInt16(0), CPropertyItem::kFree},
        {kFilterLayer, TaggedUInt16(0), CPropertyItem::kFree},
        {kPaletteMark, TaggedUInt8(0), CPropertyItem::kFree},
        {kDirty, CTaggedValue(LONG{0}), CPropertyItem::kFree},
    };
    for (const auto& item : items) {
        // Stops at the first item that cannot be added; those added before it stay.
        if (!AddItem(item.id, item.value, item.state))
            return gfx::kErrAllocation;
    }
    return gfx::kOk;
}

// Starts without layers. The dirty region gets its working row range later, from ApplyDescriptors.
CComposition::CComposition(INT rasterImages)
    : m_dirty(0, 0, kDirtyNodesPerBlock), m_bRasterImages(rasterImages)
{
    m_properties.SetOwner(this);
}

// Copies all layers or none. An incomplete source or a failed layer copy leaves an object without
// layers, which the caller can recognise because IsComplete is then false.
CComposition::CComposition(const CComposition& other)
    : CCompositionBase(other), m_dirty(other.m_dirty, false)
{
    m_properties.SetOwner(this);
    if (!other.IsComplete())
        return;
    m_bRasterImages = other.m_bRasterImages;
    for (INT i = 0; i < other.GetImageCount(); ++i) {
        CImageBase* copy = CopyLayer(*other.GetImageAt(i));
        if (copy == nullptr || !m_images.AddTail(copy)) {
            // The layer that failed to join the list is still owned here, so it is deleted apart
            // from those DeleteLayers frees.
            delete copy;
            DeleteLayers();
            return;
        }
    }
    m_properties = other.m_properties;
    // Set again so that the owner is this object whether or not the assignment carries the
    // source's owner across.
    m_properties.SetOwner(this);
    m_palette = other.m_palette;
    m_descriptors = other.m_descriptors;
}

// Takes the layers over from the caller's list. Whatever is left in that list afterwards still
// belongs to the caller, as Extract relies on.
CComposition::CComposition(CGfxObjList<CImageBase>& images, const CPaletteTable& palette)
    : m_dirty(0, 0, kDirtyNodesPerBlock)
{
    m_properties.SetOwner(this);
    while (images.GetCount() != 0) {
        CImageBase* image = *images.PeekAt(0);
        if (!m_images.AddTail(image))
            break;
        // The pointer leaves the caller's list after it has joined this one, so a failed AddTail
        // leaves it with the caller and no layer is lost or owned twice.
        images.RemoveAt(0);
    }
    if (m_images.GetCount() == 0)
        return;
    CImageBase* first = *m_images.PeekAt(0);
    // Bounds and pixel type come from the first layer. They and the count are set before
    // GetDescriptors, which refuses while the properties lack a value.
    m_properties.SetProperty(CompositionProperties::kBounds, CTaggedValue(BoundsOf(*first)));
    SetLayerCount();
    LONG pixelType = 0;
    if (const CTaggedValue* type = first->GetProperty(ImageProperties::kPixelType))
        type->CopyLong(pixelType);
    m_properties.SetProperty(CompositionProperties::kPixelType, TaggedLong(pixelType, TVT_VALUE32_21));
    m_palette = palette;
    CImageDescriptorList descriptors;
    if (GetDescriptors(descriptors) == gfx::kOk)
        SetDescriptors(descriptors);
}

CComposition::~CComposition()
{
    DeleteLayers();
}

// Frees the layers but leaves the properties and descriptors alone, so the layer count property
// keeps its old value until a caller resets it.
void CComposition::DeleteLayers()
{
    while (m_images.GetCount() != 0) {
        delete *m_images.PeekAt(0);
        m_images.RemoveAt(0);
    }
}

// A composition without layers counts as incomplete, as does one with a null or incomplete layer.
bool CComposition::IsComplete() const
{
    if (m_images.GetCount() == 0)
        return false;
    for (INT i = 0; i < m_images.GetCount(); ++i) {
        const CImageBase* layer = *m_images.PeekAt(i);
        if (layer == nullptr || !layer->IsComplete())
            return false;
    }
    return true;
}

INT CComposition::SetProperty(INT id, const CTaggedValue& value, BOOL* changed)
{
    return m_properties.SetProperty(id, value, changed);
}

CTaggedValue* CComposition::GetProperty(INT id)
{
    return m_properties.GetProperty(id);
}

INT CComposition::AddListener(const std::shared_ptr<CPropertyListener>& listener)
{
    m_properties.ClearPending();
    return m_properties.AddListener(listener);
}

INT CComposition::RemoveListener(const std::shared_ptr<CPropertyListener>& listener)
{
    return m_properties.RemoveListener(listener);
}

// Each call needs its own EndUpdate, since holds are counted.
DWORD CComposition::BeginUpdate()
{
    return m_properties.HoldNotifications(TRUE);
}

// Returns true when this call released the last hold. Inside AddImage the hold count is 2 while
// InvalidateRect works, so the inner call returns false and the rows stay until the outer one.
bool CComposition::EndUpdate()
{
    // Without a hold, the first test stops the second from releasing one that was never taken.
    if (m_properties.GetHoldCount() == 0 || m_properties.HoldNotifications(FALSE) != 0)
        return false;
    LONG dirty = 0;
    if (const CTaggedValue* value = m_properties.GetProperty(CompositionProperties::kDirty))
        value->CopyLong(dirty);
    // The rows are cleared after the release, so a listener notified by it can still read the
    // dirty region.
    if (dirty != 0) {
        m_dirty.ClearRows();
        m_properties.SetProperty(CompositionProperties::kDirty, CTaggedValue(LONG{0}));
    }
    return true;
}

INT CComposition::Serialize(CGfxArchive&)
{
    return gfx::kErrNotSupported;
}

// Rebuilds the items so that the starting values and states come from DefineProperties alone.
void CComposition::ResetProperties()
{
    m_properties.RemoveItems();
    m_properties.DefineProperties();
}

INT CComposition::SetLayerCount()
{
    return m_properties.SetProperty(CompositionProperties::kLayerCount,
                                    TaggedUInt16(static_cast<WORD>(m_images.GetCount())));
}

// Success gives 1 when this call released the last hold and 0 when an outer one remains, so
// callers should test for a negative result, as NewComposition does.
INT CComposition::SetDescriptors(const CImageDescriptorList& list)
{
    m_descriptors = list;
    m_properties.SetOwner(this);
    BeginUpdate();
    const INT result = ApplyDescriptors();
    const bool ended = EndUpdate();
    return result != gfx::kOk ? result : (ended ? 1 : 0);
}

// The first descriptor supplies the type and bounds for the whole composition. An empty list gives
// kErrUndefined, by which time SetDescriptors has already replaced the stored list.
INT CComposition::ApplyDescriptors()
{
    const CImageDescriptor* first = m_descriptors.GetAt(0);
    if (first == nullptr)
        return gfx::kErrUndefined;
    // The row range and the bounds property must both be set before InvalidateAll, which reads the
    // bounds and can mark just the rows the region holds.
    m_dirty.SetRowRange(first->m_rcBounds.top, first->m_rcBounds.bottom);
    INT result = m_properties.SetProperty(CompositionProperties::kPixelType,
                                          TaggedLong(first->m_nPixelType, TVT_VALUE32_21));
    if (result == gfx::kOk)
        result = m_properties.SetProperty(CompositionProperties::kBounds, CTaggedValue(first->m_rcBounds));
    if (result != gfx::kOk)
        return result;
    InvalidateAll();
    return m_properties.SetProperty(CompositionProperties::kLayerCount,
                                    TaggedUInt16(static_cast<WORD>(m_descriptors.GetCount())));
}

// Describes a single layer without building it; Create does that.
INT CComposition::CreateByType(INT pixelType, const CGfxRect& bounds)
{
    const PlaneShape shape = ShapeOf(pixelType);
    CImageDescriptorList list;
    list.Append(CImageDescriptor(CGfxString(), pixelType, bounds, shape.planes, shape.bits, 255, 0, 0, 0, 0,
                                 CGfxRect(0, 0, 0, 0)));
    SetDescriptors(list);
    return gfx::kOk;
}

// Appends new layers to those already present and ignores its first argument. An empty area or
// pixel type 0 succeeds without building anything.
INT CComposition::Create(INT, INT allocate, INT raster)
{
    if (!m_properties.HasAllValues())
        return gfx::kErrUndefined;
    LONG pixelType = 0;
    CGfxRect bounds;
    WORD count = 0;
    const CTaggedValue* type = m_properties.GetProperty(CompositionProperties::kPixelType);
    const CTaggedValue* area = m_properties.GetProperty(CompositionProperties::kBounds);
    const CTaggedValue* layers = m_properties.GetProperty(CompositionProperties::kLayerCount);
    if (!type || !area || !layers || !type->CopyLong(pixelType) || !area->CopyRect(bounds) ||
        !layers->CopyWord(count))
        return gfx::kErrIncomplete;
    if (bounds.IsEmpty() || pixelType == 0)
        return gfx::kOk;
    if (pixelType < 0 || pixelType > kHighestPixelType)
        return gfx::kErrOutOfRange;
    // The count comes from the property, not from the descriptor list, so a count beyond the list
    // ends in kErrUndefined. Layers built before a failure stay in m_images.
    for (INT i = 0; i < count; ++i) {
        const CImageDescriptor* descriptor = m_descriptors.GetAt(i);
        if (descriptor == nullptr)
            return gfx::kErrUndefined;
        CImageBase* image = NewImage(raster);
        if (image == nullptr)
            return gfx::kErrAllocation;
        const INT result = image->CreateFromDescriptor(*descriptor, 0, allocate);
        if (result != gfx::kOk || !m_images.AddTail(image)) {
            // Until AddTail succeeds the new image belongs to this method.
            delete image;
            return result != gfx::kOk ? result : gfx::kErrAllocation;
        }
    }
    return gfx::kOk;
}

INT CComposition::ReadRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT samples)
{
    LONG ignored = 0;
    if (done == nullptr)
        done = &ignored;
    *done = 0;
    if (m_images.GetCount() == 0)
        return gfx::kErrNoImage;
    for (INT i = 0; i < m_images.GetCount(); ++i) {
        // A layer of 5 planes needs at least 3 samples and one of 6 needs 4. All layers are
        // checked before the buffer is written, so a refusal leaves it untouched.
        if ((*m_images.PeekAt(i))->GetPlaneCount() - 2 > samples)
            return gfx::kErrNotSupported;
    }
    if (m_images.GetCount() == 1)
        return (*m_images.PeekAt(0))->ReadRun(buffer, x, y, count, done, samples, FALSE);
    // Must precede the memset, where a negative count cast to size_t would become a huge length.
    if (count <= 0 || samples <= 0)
        return gfx::kOk;
    // Blending starts from zeros because each layer is combined with what the buffer already
    // holds.
    std::memset(buffer, 0, static_cast<size_t>(count) * static_cast<size_t>(samples));
    CImageBlender blender;
    for (INT i = 0; i < m_images.GetCount(); ++i) {
        INT result = blender.Attach(*m_images.PeekAt(i));
        if (result != gfx::kOk)
            return result;
        *done = 0;
        // The done count is reset for each layer, so it reflects the last one blended. An error
        // here leaves the earlier layers in the buffer.
        result = blender.BlendRow(buffer, x, y, count, done, samples);
        if (result != gfx::kOk)
            return result;
    }
    return gfx::kOk;
}

// Extracts the rectangle from every layer or returns null; the result gets a copy of this palette.
CCompositionBase* CComposition::Extract(const CGfxRect& rect)
{
    CGfxObjList<CImageBase> extracted;
    bool failed = false;
    for (INT i = 0; i < m_images.GetCount() && !failed; ++i) {
        CImageBase* image = (*m_images.PeekAt(i))->Extract(rect);
        failed = image == nullptr || !extracted.AddTail(image);
        if (failed)
            delete image;
    }
    CComposition* result = failed ? nullptr : new (std::nothrow) CComposition(extracted, m_palette);
    // The constructor removes the layers it takes, so this loop frees the ones it did not: all of
    // them after a failure, normally none after success.
    while (extracted.GetCount() != 0) {
        delete *extracted.PeekAt(0);
        extracted.RemoveAt(0);
    }
    return result;
}

// The palette and the descriptors have separate sources because TakeImagesFrom has emptied the
// other composition by this point.
INT CComposition::TakeDescriptionFrom(CCompositionBase& other, CCompositionBase& layers)
{
    m_palette = other.GetPalette();
    CImageDescriptorList descriptors;
    if (layers.GetDescriptors(descriptors) == gfx::kOk)
        SetDescriptors(descriptors);
    return gfx::kOk;
}

INT CComposition::Assign(CCompositionBase& other)
{
    // Without this test, DeleteLayers would destroy the very layers about to be copied.
    if (&other == this)
        return gfx::kOk;
    DeleteLayers();
    ResetProperties();
    for (INT i = 0; i < other.GetImageCount(); ++i) {
        CImageBase* source = other.GetImageAt(i);
        // A null source or a type code other than raster or planar gives null here and is reported
        // as kErrAllocation, with this composition left empty.
        CPropertyImage* image = source ? NewImageOfType(source->GetTypeCode()) : nullptr;
        if (image == nullptr || image->Assign(*source) != gfx::kOk || !m_images.AddTail(image)) {
            delete image;
            DeleteLayers();
            return gfx::kErrAllocation;
        }
    }
    return TakeDescriptionFrom(other, other);
}

// Moves the layers instead of copying them. On failure, those already moved are deleted and the
// other composition keeps the ones not yet taken.
INT CComposition::TakeImagesFrom(CCompositionBase& other)
{
    if (&other == this)
        return gfx::kOk;
    DeleteLayers();
    ResetProperties();
    while (other.GetImageCount() != 0) {
        CImageBase* image = nullptr;
        // Taking from the end and inserting at the front keeps the order: from A, B, C this list
        // becomes C, then B C, then A B C.
        if (other.RemoveImage(other.GetImageCount() - 1, &image) < 0 || image == nullptr ||
            !m_images.InsertAt(image, 0)) {
            delete image;
            DeleteLayers();
            return gfx::kErrAllocation;
        }
    }
    // The other composition has no layers left to describe; the layers now
    // here describe themselves.
    return TakeDescriptionFrom(other, *this);
}

void CComposition::InvalidateLayer(CImageBase* image)
{
    InvalidateRect(BoundsOf(*image));
}

// On success the composition owns the image; after an error it still belongs to the caller.
INT CComposition::AddImage(CImageBase* image)
{
    if (image == nullptr)
        return gfx::kErrNoImage;
    // The outer hold joins the dirty mark and the new layer count into one update; without it
    // InvalidateRect could release the last hold before the layer is in the list.
    BeginUpdate();
    InvalidateLayer(image);
    const bool added = m_images.AddTail(image) != nullptr;
    const INT result = added ? SetLayerCount() : gfx::kErrAllocation;
    EndUpdate();
    return result;
}

INT CComposition::InsertImage(INT index, CImageBase* image)
{
    if (image == nullptr)
        return gfx::kErrNoImage;
    // An index equal to the count is accepted, and -1 is passed on to InsertAt as it stands.
    if (index < -1 || index > m_images.GetCount())
        return gfx::kErrOutOfRange;
    InvalidateLayer(image);
    if (!m_images.InsertAt(image, index))
        return gfx::kErrAllocation;
    return SetLayerCount();
}

INT CComposition::RemoveImage(INT index, CImageBase** image)
{
    if (image != nullptr)
        *image = nullptr;
    CImageBase** cell = m_images.PeekAt(index);
    if (cell == nullptr)
        return gfx::kErrOutOfRange;
    // The pointer is copied out first because the cell belongs to the list and goes with RemoveAt.
    CImageBase* removed = *cell;
    m_images.RemoveAt(index);
    // Reads the layer's bounds, so it has to run before the layer may be deleted below.
    InvalidateLayer(removed);
    // A caller that does not take the layer leaves it to be deleted.
    if (image != nullptr)
        *image = removed;
    else
        delete removed;
    return SetLayerCount();
}

// Compares addresses, not contents, and gives -1 for a layer that is not here.
INT CComposition::IndexOf(const CImageBase* image) const
{
    for (INT i = 0; i < m_images.GetCount(); ++i) {
        if (*m_images.PeekAt(i) == image)
            return i;
    }
    return -1;
}

// Overwrites the cell in place, so the order and the layer count do not change. The old layer goes
// to the caller, or is deleted when old is null.
INT CComposition::ReplaceImage(INT index, CImageBase* image, CImageBase** old)
{
    if (old != nullptr)
        *old = nullptr;
    CImageBase** cell = m_images.PeekAt(index);
    if (cell == nullptr || image == nullptr)
        return gfx::kErrOutOfRange;
    if (old != nullptr)
        *old = *cell;
    else
        delete *cell;
    *cell = image;
    InvalidateLayer(image);
    return gfx::kOk;
}

CImageBase* CComposition::GetImage(INT index)
{
    CImageBase** cell = m_images.GetAt(index);
    return cell ? *cell : nullptr;
}

CImageBase* CComposition::GetImageAt(INT index) const
{
    CImageBase** cell = m_images.PeekAt(index);
    return cell ? *cell : nullptr;
}

// The target index counts positions in the list before the move. With A B C D, moving 0 to 3 gives
// B C A D, and a target equal to the count moves the layer to the end.
void CComposition::MoveImage(INT from, INT to)
{
    const INT count = m_images.GetCount();
    if (from == to || from < 0 || from >= count || to < 0 || to > count)
        return;
    CImageBase* image = *m_images.PeekAt(from);
    // Inserting before removing means that a failed insertion leaves the list unchanged.
    if (!m_images.InsertAt(image, to))
        return;
    // An insertion at or before the old position has pushed the original cell up by one: moving 3
    // to 1 gives A D B C D, and index 4 is removed.
    m_images.RemoveAt(to <= from ? from + 1 : from);
}

// The mark switches between 0 and 1 so that each palette change also changes a property value;
// neither value has a meaning of its own.
void CComposition::FlipPaletteMark()
{
    BYTE mark = 0;
    if (const CTaggedValue* value = m_properties.GetProperty(CompositionProperties::kPaletteMark))
        value->CopyByte(mark);
    m_properties.SetProperty(CompositionProperties::kPaletteMark, TaggedUInt8(mark ? 0 : 1));
}

void CComposition::SetPalette(const CPaletteTable& palette)
{
    m_palette = palette;
    FlipPaletteMark();
}

void CComposition::SetPaletteEntry(WORD index, const CRGBIColor& colour)
{
    m_palette.SetEntry(index, colour);
    FlipPaletteMark();
}

// Builds a composition with the same description but newly created layers; no pixels are copied.
CCompositionBase* CComposition::NewComposition(INT ignored, INT allocate, INT raster)
{
    CImageDescriptorList list;
    if (GetDescriptors(list) != gfx::kOk)
        return nullptr;
    auto* composition = new (std::nothrow) CComposition(0);
    if (composition == nullptr)
        return nullptr;
    // SetDescriptors may return 1 on success, hence the different tests. Deleting the composition
    // also frees the layers Create had already built.
    if (composition->SetDescriptors(list) < 0 || composition->Create(ignored, allocate, raster) != gfx::kOk) {
        delete composition;
        return nullptr;
    }
    return composition;
}

// With layers present each one describes itself; otherwise the stored list is copied.
INT CComposition::GetDescriptors(CImageDescriptorList& list)
{
    if (!m_properties.HasAllValues())
        return gfx::kErrUndefined;
    if (m_images.GetCount() == 0) {
        list = m_descriptors;
        return gfx::kOk;
    }
    // The attachment is cloned so that the list does not share it with m_descriptors, and one the
    // list already has is kept.
    if (m_descriptors.GetAttachment() != nullptr && list.GetAttachment() == nullptr)
        list.SetAttachment(m_descriptors.GetAttachment()->Clone());
    for (INT i = 0; i < m_images.GetCount(); ++i) {
        CImageDescriptor descriptor;
        const INT result = (*m_images.PeekAt(i))->GetDescriptor(descriptor);
        if (result != gfx::kOk)
            return result;
        // This branch appends where the one above replaces, so the caller should pass an empty
        // list.
        if (!list.Append(descriptor))
            return gfx::kErrAllocation;
    }
    return gfx::kOk;
}

INT CComposition::InvalidateAll()
{
    CGfxRect bounds;
    if (const CTaggedValue* value = m_properties.GetProperty(CompositionProperties::kBounds))
        value->CopyRect(bounds);
    return InvalidateRect(bounds);
}

// Returns 1 when the update ended here and 0 when an outer hold is still open.
INT CComposition::InvalidateRegion(const CSpanRegion& region)
{
    if (!region.IsValid())
        return gfx::kErrNoImage;
    BeginUpdate();
    m_dirty.Union(region);
    // EndUpdate clears the rows when it finds this flag set, so it has to be set before the hold
    // is released.
    m_properties.SetProperty(CompositionProperties::kDirty, CTaggedValue(LONG{1}));
    return EndUpdate() ? 1 : 0;
}

// A rectangle with right before left or bottom before top is ignored with 0.
INT CComposition::InvalidateRect(const CGfxRect& rect)
{
    if (rect.right < rect.left || rect.bottom < rect.top)
        return 0;
    BeginUpdate();
    // Only the rows the dirty region holds can take a span.
    const LONG top = std::max(rect.top, m_dirty.GetTop());
    // The bottom row is included. If the region holds rows 0 to 99, a rectangle from 90 to 120
    // marks 90 to 99.
    const LONG bottom = std::min(rect.bottom, m_dirty.GetBottom());
    for (LONG y = top; y <= bottom; ++y)
        m_dirty.AddSpan(y, CSpan{rect.left, rect.right});
    m_properties.SetProperty(CompositionProperties::kDirty, CTaggedValue(LONG{1}));
    return EndUpdate() ? 1 : 0;
}

// Either the argument or the composition's own setting is enough to get a raster layer.
CImageBase* CComposition::NewImage(INT raster) const
{
    return NewImageOfType(raster || m_bRasterImages ? kRasterImage : kPlanarImage);
}

// Carries over the raster setting and nothing else.
CCompositionBase* CComposition::NewEmpty() const
{
    return new (std::nothrow) CComposition(m_bRasterImages);
}

// Null means the composition itself could not be allocated. If a layer could not be copied the
// result is an object without layers, so callers need IsComplete as well.
CCompositionBase* CComposition::Copy() const
{
    return new (std::nothrow) CComposition(*this);
}
