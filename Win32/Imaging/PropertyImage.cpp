/*
 * Implements an image as a list of separate planes, described by a set of properties. A descriptor
 * is applied to the properties first, and the planes are then made from them in a fixed order:
 * alpha, mask, colours. Colour runs are interleaved plane by plane in the caller's buffer, and
 * ReadRunAs converts such a run in place to another pixel type. Extract and Assign copy pixels row
 * by row through a scratch buffer, while Clone and the copy constructor make new views of the same
 * pixels. The image owns its plane sets and their source buffers, and DeletePlane frees the two
 * together.
 */
#include "Win32/Imaging/PropertyImage.h"

#include <algorithm>
#include <memory>
#include <new>

#include "Win32/Imaging/Color.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageDescriptor.h"
#include "Win32/Imaging/PackedRows.h"
#include "Win32/Imaging/PaletteTable.h"
#include "Win32/Imaging/PixelBuffer.h"
#include "Win32/Imaging/PixelFormats.h"
#include "Win32/Imaging/PixelPlaneSet.h"

namespace {

// The alpha and mask entries stay in the list as null when the image has no such plane, so colour
// planes start at entry 2 in either case.
constexpr INT kAlphaEntry = 0;
constexpr INT kMaskEntry = 1;
constexpr INT kFirstColourEntry = 2;

// Plane count and bits per sample of the images CreateByType makes.
struct TypeShape {
    INT type;
    WORD planeCount;
    WORD bitsPerSample;
};
// The plane counts include the alpha and mask entries: type 7 has 2 + 3 colour planes = 5.
constexpr TypeShape kTypeShapes[] = {{1, 3, 1}, {2, 3, 4}, {3, 3, 8}, {4, 3, 4},
                                     {5, 3, 8}, {6, 3, 16}, {7, 5, 8}, {8, 6, 8}};

// Bits of one pixel of a type in a caller's run, without and with alpha.
struct RunBits {
    INT type;
    INT bits;
    INT withAlpha;
};
// Type 6 has no entry, so RowBytes gives 0 for it. Alpha widens only types 5 and 7.
constexpr RunBits kRunBits[] = {{1, 1, 1}, {2, 4, 4}, {3, 8, 8}, {4, 4, 4}, {5, 8, 16}, {7, 24, 32}};

// The conversions of ReadRunAs: what the source pixels are (bits each) and
// what each becomes.
enum class Convert { IndexToByte, BitToLevel, NibbleToLevel, BitToColour, EntryToColour };
struct Conversion {
    INT target;
    INT source;
    INT sourceBits;
    Convert kind;
};
constexpr Conversion kConversions[] = {
    {3, 2, 4, Convert::IndexToByte},   {5, 1, 1, Convert::BitToLevel},    {5, 4, 4, Convert::NibbleToLevel},
    {7, 1, 1, Convert::BitToColour},   {7, 3, 8, Convert::EntryToColour}, {7, 5, 8, Convert::EntryToColour},
    {7, 2, 4, Convert::EntryToColour}, {7, 4, 4, Convert::EntryToColour},
};

// Sample `index` of packed or byte samples of `bits` each.
BYTE SampleAt(const BYTE* buffer, LONG index, INT bits)
{
    // The first pixel of a byte sits in its highest bits. With 4 bits, index 3 starts at bit 12:
    // byte 1, shift 8 - 4 - 4 = 0, the low half. With 1 bit, index 10 is in byte 1 with shift 5.
    if (bits == 8)
        return buffer[index];
    const LONG bit = index * bits;
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    return static_cast<BYTE>((buffer[bit / 8] >> shift) & ((1 << bits) - 1));
}

LONG Modulo(LONG value, LONG by)
{
    // Stays within 0 to by - 1 for negative values too: -3 by 8 gives 5, where % alone gives -3.
    return ((value % by) + by) % by;
}

} // namespace

CPropertyImage::CPropertyImage()
{
    m_properties.SetOwner(this);
}

CPropertyImage::CPropertyImage(const CPropertyImage& other) : CImageBase(other)
{
    m_properties.SetOwner(this);
    CImageDescriptor descriptor;
    // Without a complete plane or a readable descriptor the new image stays without planes.
    // Otherwise its planes are views made by Clone, so a write through either image shows in the
    // other.
    if (!other.IsComplete() || other.GetPlaneCount() == 0 || other.GetDescriptor(descriptor) != gfx::kOk)
        return;
    m_nSplitMode = other.m_nSplitMode;
    m_bAllocate = other.m_bAllocate;
    m_nPixelType = other.m_nPixelType;
    m_rcBounds = other.m_rcBounds;
    ApplyInOneUpdate(descriptor);
    for (INT i = 0; i < other.GetPlaneCount(); ++i) {
        CPixelPlaneSet* plane = other.GetPlane(i);
        CPixelPlaneSet* copy = plane != nullptr ? plane->Clone() : nullptr;
        // A null plane is appended as null to keep the entry numbers. If one view fails, the image
        // gives up the planes it has already taken.
        if ((plane != nullptr && copy == nullptr) || !AppendPlane(copy)) {
            DeletePlane(copy);
            ReleasePlanes();
            return;
        }
    }
}

CPropertyImage::~CPropertyImage()
{
    // Virtual dispatch has already come back to this class here.
    CPropertyImage::ReleasePlanes();
}

bool CPropertyImage::IsComplete() const
{
    // One plane with complete tiles is enough; null entries are passed over, and an image without
    // planes is not complete.
    for (INT i = 0; i < GetPlaneCount(); ++i) {
        const CPixelPlaneSet* plane = GetPlane(i);
        if (plane != nullptr && plane->AreTilesComplete())
            return true;
    }
    return false;
}

INT CPropertyImage::SetProperty(INT id, const CTaggedValue& value, BOOL* changed)
{
    LONG present = 0;
    // Alpha or mask can be switched on only while the plane exists; switching off is always let
    // through to the properties. SwapPlane therefore stores its plane before it sets the property.
    if ((id == ImageProperties::kAlphaPlane || id == ImageProperties::kMaskPlane) && value.CopyLong(present) &&
        present != 0 && !HasPlane(id == ImageProperties::kAlphaPlane ? kAlphaEntry : kMaskEntry)) {
        if (changed != nullptr)
            *changed = FALSE;
        return gfx::kErrOutOfRange;
    }
    return m_properties.SetProperty(id, value, changed);
}

CTaggedValue* CPropertyImage::GetProperty(INT id)
{
    return m_properties.GetProperty(id);
}

INT CPropertyImage::AddListener(const std::shared_ptr<CPropertyListener>& listener)
{
    return m_properties.AddListener(listener);
}

INT CPropertyImage::RemoveListener(const std::shared_ptr<CPropertyListener>& listener)
{
    return m_properties.RemoveListener(listener);
}

DWORD CPropertyImage::BeginUpdate()
{
    return m_properties.HoldNotifications(TRUE);
}

bool CPropertyImage::EndUpdate()
{
    // True only when this call lifts the last hold: after two BeginUpdate calls the first
    // EndUpdate gives false and the second true. Without a hold, nothing is released.
    const bool held = m_properties.GetHoldCount() != 0;
    return held && m_properties.HoldNotifications(FALSE) == 0;
}

INT CPropertyImage::Serialize(CGfxArchive&)
{
    return gfx::kOk;
}

CGfxObject* CPropertyImage::Clone() const
{
    // Unlike the copy constructor, this does not ask for complete planes, and it takes over the
    // property set itself instead of going through a descriptor. The pixels are shared with this
    // image. On failure the unique_ptr frees the planes appended so far.
    if (GetPlaneCount() == 0)
        return nullptr;
    std::unique_ptr<CPropertyImage> image(new (std::nothrow) CPropertyImage);
    if (!image)
        return nullptr;
    for (INT i = 0; i < GetPlaneCount(); ++i) {
        CPixelPlaneSet* plane = GetPlane(i);
        CPixelPlaneSet* copy = plane != nullptr ? plane->Clone() : nullptr;
        if ((plane != nullptr && copy == nullptr) || !image->AppendPlane(copy)) {
            DeletePlane(copy);
            return nullptr;
        }
    }
    image->m_properties = m_properties;
    // Set again after the assignment, so that the copied properties belong to the new image
    // whatever the assignment carried over.
    image->m_properties.SetOwner(image.get());
    image->m_nSplitMode = m_nSplitMode;
    image->m_bAllocate = m_bAllocate;
    image->m_nPixelType = m_nPixelType;
    image->m_rcBounds = m_rcBounds;
    return image.release();
}

bool CPropertyImage::IsSameFormat(CImageBase& other)
{
    CImageDescriptor mine;
    CImageDescriptor theirs;
    if (GetDescriptor(mine) != gfx::kOk || other.GetDescriptor(theirs) != gfx::kOk)
        return false;
    return mine.m_nPixelType == theirs.m_nPixelType && mine.m_rcBounds == theirs.m_rcBounds &&
           mine.m_nPlaneCount == theirs.m_nPlaneCount && mine.m_nBitsPerSample == theirs.m_nBitsPerSample;
}

INT CPropertyImage::CreateByType(INT pixelType, const CGfxRect& bounds, INT splitMode, INT allocate)
{
    const auto* shape = std::find_if(std::begin(kTypeShapes), std::end(kTypeShapes),
                                     [pixelType](const TypeShape& s) { return s.type == pixelType; });
    const bool known = shape != std::end(kTypeShapes);
    // An unknown type is not refused here: it goes on with zero planes and zero bits, and
    // CreateFromDescriptor gives the result.
    const CImageDescriptor descriptor(CGfxString(), pixelType, bounds, known ? shape->planeCount : 0,
                                      known ? shape->bitsPerSample : 0, 255, 0, 0, 0, 0, CGfxRect(0, 0, 0, 0));
    return CreateFromDescriptor(descriptor, splitMode, allocate);
}

INT CPropertyImage::ApplyDescriptor(const CImageDescriptor& descriptor)
{
    const INT result = m_properties.Apply(descriptor);
    if (result != gfx::kOk)
        return result;
    // Changed only once the properties have accepted the descriptor, so a refused one leaves type
    // and bounds as they were.
    m_nPixelType = descriptor.m_nPixelType;
    m_rcBounds = descriptor.m_rcBounds;
    return gfx::kOk;
}

INT CPropertyImage::ApplyInOneUpdate(const CImageDescriptor& descriptor)
{
    m_properties.SetOwner(this);
    // The hold spans the whole descriptor and is lifted on failure as well, which keeps the hold
    // count balanced. Inside Assign it nests within the outer hold.
    BeginUpdate();
    const INT result = ApplyDescriptor(descriptor);
    EndUpdate();
    return result;
}

// Expects an empty plane list, because planes are appended and known by their position; Assign
// releases the old ones first. The properties must be applied before any plane is made, since
// CreatePlane takes type and bounds from the members they set. A failure after that leaves no
// planes.
INT CPropertyImage::CreateFromDescriptor(const CImageDescriptor& descriptor, INT, INT allocate)
{
    INT result = ApplyInOneUpdate(descriptor);
    if (result != gfx::kOk)
        return result;
    m_bAllocate = allocate;
    const struct {
        INT property;
        CPixelPlaneSet* (CPropertyImage::*create)();
    } special[] = {{ImageProperties::kAlphaPlane, &CPropertyImage::CreateAlphaPlane},
                   {ImageProperties::kMaskPlane, &CPropertyImage::CreateMaskPlane}};
    // The order of the table puts alpha at entry 0 and mask at entry 1. A plane that is not wanted
    // is still appended, as null, to hold its place.
    for (const auto& entry : special) {
        LONG wanted = 0;
        const CTaggedValue* value = m_properties.GetProperty(entry.property);
        if (value == nullptr || !value->CopyLong(wanted)) {
            ReleasePlanes();
            return gfx::kErrIncomplete;
        }
        CPixelPlaneSet* plane = wanted != 0 ? (this->*entry.create)() : nullptr;
        if ((wanted != 0 && plane == nullptr) || !AppendPlane(plane)) {
            DeletePlane(plane);
            ReleasePlanes();
            return gfx::kErrAllocation;
        }
    }
    result = CreateColorPlanes();
    if (result != gfx::kOk)
        ReleasePlanes();
    return result;
}

CPixelPlaneSet* CPropertyImage::CreatePlane(INT pixelType, BYTE fill)
{
    const PixelFormat* format = PixelFormatOf(pixelType);
    if (format == nullptr)
        return nullptr;
    // Each plane stores one sample per pixel, so a type 7 image uses three 8-bit planes, not one
    // of 24 bits. The mask fits the fill to the sample: 255 & 0x0F gives 15 for a four-bit plane.
    const CPixelLayout layout(m_rcBounds, format->planeBits, 1, static_cast<BYTE>(fill & format->fillMask));
    std::unique_ptr<CPixelBuffer> buffer(NewPixelBufferOfBits(format->planeBits));
    std::unique_ptr<CPixelPlaneSet> plane(new (std::nothrow) CPixelPlaneSet);
    if (!buffer || !plane || buffer->Init(&layout, m_bAllocate, nullptr) != gfx::kOk ||
        plane->Attach(buffer.get(), m_nSplitMode) != gfx::kOk) {
        // A failure also drops the planes the image already has. The set goes first and leaves the
        // buffer alone, which its own unique_ptr then frees.
        plane.reset();
        ReleasePlanes();
        return nullptr;
    }
    buffer.release();
    return plane.release();
}

CPixelPlaneSet* CPropertyImage::CreateMaskPlane()
{
    return CreatePlane(m_nPixelType, 255);
}

CPixelPlaneSet* CPropertyImage::CreateAlphaPlane()
{
    // Type 1 has no alpha plane. If the properties ask for one, the null makes
    // CreateFromDescriptor fail.
    return m_nPixelType == 1 ? nullptr : CreatePlane(m_nPixelType, 0);
}

INT CPropertyImage::CreateColorPlanes()
{
    const PixelFormat* format = PixelFormatOf(m_nPixelType);
    // A type outside the format table, such as 8, gets no colour planes and still succeeds.
    if (format == nullptr)
        return gfx::kOk;
    for (INT i = 0; i < format->colourPlanes; ++i) {
        CPixelPlaneSet* plane = CreatePlane(m_nPixelType, m_nPixelType == 6 ? 248 : 255);
        if (plane == nullptr)
            return gfx::kErrAllocation;
        if (!AppendPlane(plane)) {
            DeletePlane(plane);
            return gfx::kErrAllocation;
        }
    }
    return gfx::kOk;
}

void CPropertyImage::ReleasePlanes()
{
    while (m_planes.GetCount() != 0) {
        CPixelPlaneSet* plane = *m_planes.GetAt(0);
        m_planes.RemoveAt(0);
        DeletePlane(plane);
    }
}

INT CPropertyImage::PlaneForRun(INT plane, LONG* done, INT empty, CPixelPlaneSet*& set) const
{
    // A null `set` tells the caller to return the result at once. A position outside the list is
    // an error for every caller, but for an entry without a plane `empty` decides: reads pass an
    // error, while writes and fills pass kOk and so skip it quietly.
    set = nullptr;
    if (done != nullptr)
        *done = 0;
    if (plane < 0 || plane >= GetPlaneCount())
        return gfx::kErrOutOfRange;
    set = GetPlane(plane);
    return set != nullptr ? gfx::kOk : empty;
}

void CPropertyImage::DeletePlane(CPixelPlaneSet* plane)
{
    if (plane == nullptr)
        return;
    // Fetched before the set is gone. The set deletes its tiles but never its source, so without
    // the second delete the buffer would leak.
    CPixelBuffer* source = plane->GetSource();
    delete plane;
    delete source;
}

bool CPropertyImage::AppendPlane(CPixelPlaneSet* plane)
{
    return m_planes.AddTail(plane) != nullptr;
}

CPixelPlaneSet* CPropertyImage::GetPlane(INT index) const
{
    CPixelPlaneSet* const* cell = m_planes.PeekAt(index);
    return cell != nullptr ? *cell : nullptr;
}

WORD CPropertyImage::GetPlaneCount() const
{
    return static_cast<WORD>(m_planes.GetCount());
}

bool CPropertyImage::HasPlane(INT index) const
{
    return GetPlane(index) != nullptr;
}

INT CPropertyImage::GetDescriptor(CImageDescriptor& descriptor) const
{
    return m_properties.Read(descriptor);
}

void CPropertyImage::ResetProperties()
{
    // The definitions must follow the removal: CreateFromDescriptor fails with kErrIncomplete when
    // the alpha or mask property is missing.
    m_properties.RemoveItems();
    m_properties.DefineProperties();
}

INT CPropertyImage::ReadPlaneRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT plane, INT step,
                                 BOOL vertical)
{
    CPixelPlaneSet* set = nullptr;
    const INT result = PlaneForRun(plane, done, gfx::kErrNoImage, set);
    if (set == nullptr)
        return result;
    return set->ReadRun(buffer, x, y, count, done, step, vertical);
}

INT CPropertyImage::WritePlaneRun(const BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT plane, INT step,
                                  BOOL vertical)
{
    CPixelPlaneSet* set = nullptr;
    const INT result = PlaneForRun(plane, done, gfx::kOk, set);
    if (set == nullptr)
        return result;
    return set->WriteRun(buffer, x, y, count, done, step, vertical);
}

INT CPropertyImage::FillPlaneRun(BYTE value, LONG x, LONG y, LONG count, INT plane, BOOL vertical)
{
    CPixelPlaneSet* set = nullptr;
    const INT result = PlaneForRun(plane, nullptr, gfx::kOk, set);
    return set != nullptr ? set->FillRunValue(x, y, value, count, vertical) : result;
}

INT CPropertyImage::ReadRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT, BOOL vertical)
{
    // Each colour plane starts at its own byte and moves on by the number of samples. With three
    // samples, entry 2 fills bytes 0, 3, 6 and entry 3 fills bytes 1, 4, 7.
    return AcrossColourPlanes(done, [&](INT c, INT samples) {
        return ReadPlaneRun(buffer + c, x, y, count, done, kFirstColourEntry + c, samples, vertical);
    });
}

INT CPropertyImage::WriteRun(const BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT, BOOL vertical)
{
    return AcrossColourPlanes(done, [&](INT c, INT samples) {
        return WritePlaneRun(buffer + c, x, y, count, done, kFirstColourEntry + c, samples, vertical);
    });
}

INT CPropertyImage::FillRun(const CColor& color, LONG x, LONG y, LONG count, BOOL vertical)
{
    for (INT i = kFirstColourEntry; i < GetPlaneCount(); ++i) {
        if (!HasPlane(i))
            continue;
        // Channel 0 of the colour goes to entry 2. An error stops the loop with the earlier planes
        // already filled.
        const INT result = FillPlaneRun(color.GetChannel(i - kFirstColourEntry), x, y, count, i, vertical);
        if (result != gfx::kOk)
            return result;
    }
    return gfx::kOk;
}

INT CPropertyImage::ReadRunAs(INT targetType, BYTE* buffer, LONG x, LONG y, LONG count, LONG* done,
                              const CPaletteTable* palette, BOOL vertical)
{
    if (done != nullptr)
        *done = 0;
    if (targetType < 1 || targetType > 7 || targetType == 6)
        return gfx::kErrNotSupported;
    LONG moved = 0;
    // The pixels are read in the image's own type first and converted in the same buffer, which
    // must therefore hold the larger of the two runs: eight one-bit pixels read as type 7 grow
    // from 1 byte to 24.
    INT result = ReadRun(buffer, x, y, count, &moved, GetPlaneCount() - kFirstColourEntry, vertical);
    if (done != nullptr)
        *done = moved;
    if (result != gfx::kOk || targetType == m_nPixelType)
        return result;
    // Packed input starts where the run's first pixel sits within its byte.
    const LONG first = vertical ? std::max(y, m_rcBounds.top) : std::max(x, m_rcBounds.left);
    result = ConvertInPlace(targetType, buffer, first, moved, palette);
    if (result != gfx::kOk && done != nullptr)
        *done = 0;
    return result;
}

INT CPropertyImage::ConvertInPlace(INT targetType, BYTE* buffer, LONG first, LONG count,
                                   const CPaletteTable* palette) const
{
    const auto* conversion = std::find_if(std::begin(kConversions), std::end(kConversions), [&](const Conversion& c) {
        return c.target == targetType && c.source == m_nPixelType;
    });
    if (conversion == std::end(kConversions))
        return gfx::kErrNotSupported;
    if (conversion->kind == Convert::EntryToColour && palette == nullptr)
        return gfx::kErrNeedsPalette;
    const INT bits = conversion->sourceBits;
    // For one-bit pixels a run from 13 starts at sample 13 mod 8 = 5 of the buffer; four-bit
    // pixels come two to a byte.
    const LONG start = bits == 8 ? 0 : Modulo(first, 8 / bits);
    // From the last pixel back, so the wider output never overwrites input
    // still to be read.
    for (LONG i = count - 1; i >= 0; --i) {
        // Taken out before the write, since at i = 0 input and output share the first byte.
        const BYTE sample = SampleAt(buffer, start + i, bits);
        switch (conversion->kind) {
        case Convert::IndexToByte:
            buffer[i] = sample;
            break;
        case Convert::BitToLevel:
            buffer[i] = sample != 0 ? 255 : 0;
            break;
        case Convert::NibbleToLevel:
            // Spreads 0 to 15 evenly over 0 to 255: 8 becomes 136 and 15 becomes 255.
            buffer[i] = static_cast<BYTE>(sample * 17);
            break;
        case Convert::BitToColour:
            std::fill_n(buffer + 3 * static_cast<ptrdiff_t>(i), 3, sample != 0 ? BYTE{255} : BYTE{0});
            break;
        case Convert::EntryToColour: {
            const CRGBIColor& entry = palette->EntryAt(sample);
            buffer[3 * i] = entry.m_b;
            buffer[3 * i + 1] = entry.m_g;
            buffer[3 * i + 2] = entry.m_r;
            break;
        }
        }
    }
    return gfx::kOk;
}

CImageBase* CPropertyImage::Extract(const CGfxRect& rect)
{
    CImageDescriptor descriptor;
    if (GetDescriptor(descriptor) != gfx::kOk)
        return nullptr;
    // The corners are inclusive, so columns 10 to 19 become 0 to 9. CopyRows writes from 0, 0 and
    // relies on this origin.
    descriptor.m_rcBounds = CGfxRect(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    std::unique_ptr<CImageBase> image(NewImage(m_nSplitMode, m_bAllocate, &descriptor));
    if (!image || !CopyRectColor(rect, *image))
        return nullptr;
    // The results are ignored because either plane may be absent; only the colours are required.
    CopyRectPlane(rect, kAlphaEntry, *image);
    CopyRectPlane(rect, kMaskEntry, *image);
    return image.release();
}

bool CPropertyImage::CopyRectColor(const CGfxRect& rect, CImageBase& target)
{
    WORD bits = 0;
    const CTaggedValue* value = m_properties.GetProperty(ImageProperties::kBitsPerSample);
    const INT samples = GetPlaneCount() - kFirstColourEntry;
    if (value == nullptr || !value->CopyWord(bits) || samples <= 0)
        return false;
    return CopyRows(rect, target, -1, bits, samples);
}

bool CPropertyImage::CopyRectPlane(const CGfxRect& rect, INT plane, CImageBase& target)
{
    const CPixelPlaneSet* set = GetPlane(plane);
    if (set == nullptr || set->GetSource() == nullptr)
        return false;
    return CopyRows(rect, target, plane, set->GetSource()->GetBitsPerSample(), 1);
}

// Row by row through one scratch row: the colour planes interleaved
// (plane -1) or one plane.
bool CPropertyImage::CopyRows(const CGfxRect& rect, CImageBase& target, INT plane, WORD bits, INT samples)
{
    const LONGLONG width = static_cast<LONGLONG>(rect.right) - rect.left + 1;
    // Rounded up to 4 bytes, plus spare room. A packed run needs it: 32 one-bit pixels from column
    // 7 reach over 39 bits, or 5 bytes, where the rounded row has 4.
    const LONGLONG rowBytes = (width * bits * samples + 31) / 32 * 4 + 10;
    if (width <= 0 || rowBytes > gfx::kMaxPixelBytes)
        return false;
    CScratchBuffer scratch;
    if (!scratch.Allocate(static_cast<LONG>(rowBytes)))
        return false;
    BYTE* row = scratch.GetData();
    const LONG count = static_cast<LONG>(width);
    // Packed runs arrive aligned as their first pixel; the target wants them
    // from bit 0.
    const LONG shift = bits < 8 ? Modulo(rect.left, 8 / bits) * bits : 0;
    for (LONG y = rect.top; y <= rect.bottom; ++y) {
        LONG done = 0;
        INT result = plane < 0 ? ReadRun(row, rect.left, y, count, &done, samples, FALSE)
                               : ReadPlaneRun(row, rect.left, y, count, &done, plane, 1, FALSE);
        // Runs are clipped to the plane, so a rectangle that reaches past the image comes up short
        // here and fails the copy.
        if (result != gfx::kOk || done != count)
            return false;
        if (shift != 0) {
            // The row is taken one byte's worth of pixels longer, 8 or 2, so that the bits behind
            // the run's last full byte move in as well.
            if (bits == 1)
                CPackedRows1(row, count + 8, 1, static_cast<LONG>(rowBytes)).ShiftLeft(shift);
            else
                CPackedRows4(row, count + 2, 1, static_cast<LONG>(rowBytes)).ShiftLeft(shift);
        }
        result = plane < 0 ? target.WriteRun(row, 0, y - rect.top, count, &done, samples, FALSE)
                           : target.WritePlaneRun(row, 0, y - rect.top, count, &done, plane, 1, FALSE);
        if (result != gfx::kOk || done != count)
            return false;
    }
    return true;
}

INT CPropertyImage::Assign(CImageBase& other)
{
    // Without this test the release below would destroy the very pixels to be copied. The old
    // content is also lost when a later step fails. The outer hold spans reset, creation and
    // copying.
    if (&other == this)
        return gfx::kOk;
    BeginUpdate();
    ReleasePlanes();
    ResetProperties();
    CImageDescriptor descriptor;
    INT result = other.GetDescriptor(descriptor);
    if (result == gfx::kOk)
        result = CreateFromDescriptor(descriptor, m_nSplitMode, m_bAllocate);
    if (result != gfx::kOk) {
        EndUpdate();
        ReleasePlanes();
        return result;
    }
    const bool copied = CopyPixelsFrom(other);
    EndUpdate();
    return copied ? gfx::kOk : gfx::kErrAllocation;
}

bool CPropertyImage::CopyPixelsFrom(CImageBase& other)
{
    CImageDescriptor descriptor;
    if (other.GetDescriptor(descriptor) != gfx::kOk)
        return false;
    const CGfxRect& bounds = descriptor.m_rcBounds;
    const LONG width = bounds.Width();
    // At least 8 bits per pixel are reserved, as planes are read one sample at a time: 10 one-bit
    // pixels get 80 bits, rounded up to 12 bytes.
    const LONGLONG rowBytes =
        (static_cast<LONGLONG>(std::max<WORD>(8, descriptor.m_nBitsPerSample)) * width + 31) / 32 * 4;
    CScratchBuffer scratch;
    if (rowBytes > gfx::kMaxPixelBytes || !scratch.Allocate(static_cast<LONG>(std::max<LONGLONG>(rowBytes, 4))))
        return false;
    for (INT i = 0; i < descriptor.m_nPlaneCount; ++i) {
        if (!HasPlane(i) || !other.HasPlane(i))
            continue;
        for (LONG y = bounds.top; y <= bounds.bottom; ++y) {
            LONG done = 0;
            // Both runs start at the same column, so packed pixels have the same place in their
            // byte on either side and need no shift as in CopyRows.
            other.ReadPlaneRun(scratch.GetData(), bounds.left, y, width, &done, i, 1, FALSE);
            WritePlaneRun(scratch.GetData(), bounds.left, y, width, &done, i, 1, FALSE);
        }
    }
    return true;
}

INT CPropertyImage::SwapPlane(INT index, INT property, CPixelPlaneSet* plane, CPixelPlaneSet** previous)
{
    CPixelPlaneSet** cell = m_planes.GetAt(index);
    if (cell == nullptr)
        return gfx::kErrOutOfRange;
    // The old plane is not deleted but handed over, and whoever takes it must free both the set
    // and its source. When the entry does not exist, `previous` is left untouched.
    if (previous != nullptr)
        *previous = *cell;
    *cell = plane;
    return SetProperty(property, CTaggedValue(LONG{plane != nullptr ? 1 : 0}), nullptr);
}

INT CPropertyImage::SwapMaskPlane(CPixelPlaneSet* plane, CPixelPlaneSet** previous)
{
    return SwapPlane(kMaskEntry, ImageProperties::kMaskPlane, plane, previous);
}

INT CPropertyImage::SwapAlphaPlane(CPixelPlaneSet* plane, CPixelPlaneSet** previous)
{
    return SwapPlane(kAlphaEntry, ImageProperties::kAlphaPlane, plane, previous);
}

CImageBase* CPropertyImage::NewImage(INT splitMode, INT allocate, const CImageDescriptor* descriptor)
{
    return NewImageOf<CPropertyImage>(splitMode, allocate, descriptor);
}

INT CPropertyImage::RowBytes(INT count, INT pixelType, BOOL alpha) const
{
    const auto* entry = std::find_if(std::begin(kRunBits), std::end(kRunBits),
                                     [pixelType](const RunBits& r) { return r.type == pixelType; });
    if (entry == std::end(kRunBits))
        return 0;
    const LONGLONG bits = alpha ? entry->withAlpha : entry->bits;
    // Packed types round up to whole bytes, without padding to 4: 13 one-bit pixels take 2 bytes,
    // and 10 pixels of type 7 with alpha take 10 * 32 / 8 = 40.
    return static_cast<INT>(bits >= 8 ? count * bits / 8 : (count * bits + 7) / 8);
}

INT CPropertyImage::ImageRowBytes(BOOL vertical, BOOL alpha) const
{
    // A vertical run covers a whole column, so its length is the height.
    return RowBytes(vertical ? m_rcBounds.Height() : m_rcBounds.Width(), m_nPixelType, alpha);
}
