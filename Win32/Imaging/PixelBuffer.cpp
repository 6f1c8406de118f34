/*
 * Manages a rectangle of pixels whose memory is owned, borrowed or not there yet. Init checks a
 * layout, records it in the property list, takes it over and attaches memory, and BuildView comes
 * last because derived classes set up their access from the pointer and the stride. The layout is
 * thus held twice, as properties and in m_Layout, m_rcArea and m_nStride. Clone and the tiles work
 * on this buffer's rows, so its memory must outlast them, while Extract and the copy constructor
 * copy pixels.
 */
#include "Win32/Imaging/PixelBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Win32/Imaging/Color.h"
#include "Win32/Imaging/GfxArchive.h"
#include "Win32/Imaging/GfxResult.h"

namespace {

// The largest tile: 128 rows of at most 128 bytes.
constexpr LONG kTileRows = 128;
constexpr LONG kTileBytes = 128;

} // namespace

CPixelBuffer::CPixelBuffer()
{
    m_Props.SetOwner(this);
    m_Props.AddItem(kPropArea, CTaggedValue(CGfxRect()), CPropertyItem::kOnce);
    m_Props.AddItem(kPropBits, TaggedUInt16(0), CPropertyItem::kOnce);
    m_Props.AddItem(kPropSamples, TaggedUInt8(0), CPropertyItem::kOnce);
    m_Props.AddItem(kPropFill, TaggedUInt8(255), CPropertyItem::kFree);
    m_Layout.m_nFill = 0;
}

CPixelBuffer::CPixelBuffer(const CPixelBuffer& other)
    : CPixelStore(other), m_Props(other.m_Props), m_rcArea(other.m_rcArea), m_Layout(other.m_Layout),
      m_nStride(other.m_nStride)
{
    // The list came over from the other buffer and has to be tied to this one instead.
    m_Props.SetOwner(this);
    if (other.m_pData == nullptr)
        return;
    // A copy owns compact rows even when the original viewed wider ones.
    m_nStride = static_cast<UINT>(m_Layout.RowBytes());
    const size_t bytes = static_cast<size_t>(m_nStride) * static_cast<size_t>(m_rcArea.Height());
    // An area of no bytes still gets one, because a non-null m_pData is what marks a buffer as
    // having pixels.
    m_pData = new (std::nothrow) BYTE[bytes == 0 ? 1 : bytes];
    if (m_pData == nullptr)
        return;
    m_bOwnsData = TRUE;
    const LONG used = RowBytesUsed();
    // Source and target advance by their own strides. A copy of a tile 128 bytes wide, cut from
    // rows of 1000 bytes, reads at 0, 1000, 2000 and writes at 0, 128, 256.
    for (LONG row = 0; row < m_rcArea.Height(); ++row)
        std::memcpy(m_pData + static_cast<size_t>(row) * m_nStride,
                    other.m_pData + static_cast<size_t>(row) * other.m_nStride, static_cast<size_t>(used));
}

CPixelBuffer::~CPixelBuffer()
{
    FreePixels();
}

void CPixelBuffer::FreePixels()
{
    // Borrowed memory is just forgotten. Clearing both members afterwards makes a repeated call
    // harmless.
    if (m_bOwnsData)
        delete[] m_pData;
    m_pData = nullptr;
    m_bOwnsData = FALSE;
}

LONG CPixelBuffer::RowBytesUsed() const
{
    return static_cast<LONG>(std::min<LONGLONG>(m_Layout.RowBytes(), m_nStride));
}

bool CPixelBuffer::IsComplete() const
{
    return m_Props.HasAllValues() != FALSE;
}

INT CPixelBuffer::SetProperty(INT id, const CTaggedValue& value, BOOL* changed)
{
    const INT result = m_Props.SetProperty(id, value, changed);
    if (result != gfx::kOk || id < 0)
        return result;
    // The fill value may change at any time, and it is copied into m_Layout because the pixel code
    // reads it there and not in the list.
    if (id == kPropFill) {
        m_Layout.m_nFill = value.GetByte();
        return gfx::kOk;
    }
    // The list has accepted the value, but the layout in use does not follow a new area, bit depth
    // or sample count. Those are read back from the list by Init without a layout.
    return id <= kPropSamples ? gfx::kErrLocked : result;
}

CTaggedValue* CPixelBuffer::GetProperty(INT id)
{
    return m_Props.GetProperty(id);
}

INT CPixelBuffer::AddListener(const std::shared_ptr<CPropertyListener>& listener)
{
    return m_Props.AddListener(listener);
}

INT CPixelBuffer::RemoveListener(const std::shared_ptr<CPropertyListener>& listener)
{
    return m_Props.RemoveListener(listener);
}

DWORD CPixelBuffer::BeginUpdate()
{
    return m_Props.HoldNotifications(TRUE);
}

bool CPixelBuffer::EndUpdate()
{
    // Looked up before the hold is released, so that a call without a matching BeginUpdate returns
    // false and leaves the list alone. The result is true when the last hold ends.
    const BOOL held = m_Props.GetHoldCount() != 0;
    return held && m_Props.HoldNotifications(FALSE) == 0;
}

CPixelBuffer* CPixelBuffer::Clone() const
{
    // The memory is passed on, not copied, so a change made through either buffer shows in both.
    CPixelBuffer* view = CreateSameType(&m_Layout, FALSE, m_pData);
    if (view != nullptr)
        view->ViewRowsOf(*this);
    return view;
}

void CPixelBuffer::ViewRowsOf(const CPixelBuffer& parent)
{
    // A buffer with memory of its own, or none, has compact rows and must keep its own stride.
    if (m_pData == nullptr || m_bOwnsData)
        return;
    // Init set the stride to the layout's row bytes, which is wrong for a part of wider rows: a
    // tile 128 bytes wide in rows of 1000 would look for its second row at byte 128. The view is
    // rebuilt because it was made with the old stride.
    m_nStride = parent.m_nStride;
    BuildView();
}

INT CPixelBuffer::Init(const CPixelLayout* layout, BOOL allocate, BYTE* memory)
{
    CPixelLayout taken;
    if (layout != nullptr) {
        taken = *layout;
    } else if (LayoutFromProperties(taken) != gfx::kOk) {
        return gfx::kErrIncomplete;
    }
    // Tested before anything is changed, so an unsupported type leaves the properties and the
    // pixels as they were.
    if (!AcceptsBits(taken.m_nBitsPerSample) || taken.m_nStep == 0)
        return gfx::kErrPixelType;
    if (layout != nullptr) {
        const CTaggedValue values[] = {CTaggedValue(taken.m_rcArea), TaggedUInt16(taken.m_nBitsPerSample),
                                       TaggedUInt8(taken.m_nStep), TaggedUInt8(taken.m_nFill)};
        // The property id is the index into values, so the array has to keep the order area, bits,
        // samples, fill.
        for (INT id = kPropArea; id <= kPropFill; ++id) {
            const INT result = m_Props.SetProperty(id, values[id]);
            if (result != gfx::kOk)
                return result;
        }
    }
    // Comes before the memory is attached, because it frees the old pixels and would drop a
    // pointer set earlier.
    const INT result = TakeLayout(taken);
    if (result != gfx::kOk)
        return result;
    // Given memory wins over allocate and stays the caller's. Its rows are taken to lie RowBytes()
    // apart until ViewRowsOf says otherwise.
    if (memory != nullptr) {
        m_pData = memory;
        m_bOwnsData = FALSE;
    } else if (allocate && AllocatePixels() != gfx::kOk) {
        return gfx::kErrAllocation;
    }
    return BuildView();
}

INT CPixelBuffer::TakeLayout(const CPixelLayout& layout)
{
    const LONGLONG rowBytes = layout.RowBytes();
    // Checked before the old pixels are freed, so a refused layout costs nothing. The limit also
    // comes before the row size is narrowed for m_nStride.
    if (rowBytes > gfx::kMaxPixelBytes)
        return gfx::kErrAllocation;
    FreePixels();
    m_rcArea = layout.m_rcArea;
    m_Layout = layout;
    m_nStride = static_cast<UINT>(rowBytes);
    return gfx::kOk;
}

INT CPixelBuffer::LayoutFromProperties(CPixelLayout& layout) const
{
    const CTaggedValue* area = m_Props.GetProperty(kPropArea);
    const CTaggedValue* bits = m_Props.GetProperty(kPropBits);
    const CTaggedValue* samples = m_Props.GetProperty(kPropSamples);
    const CTaggedValue* fill = m_Props.GetProperty(kPropFill);
    if (area == nullptr || bits == nullptr || samples == nullptr || fill == nullptr)
        return gfx::kErrIncomplete;
    // A failure part way leaves the layout half filled; both callers give up on it then.
    if (!area->CopyRect(layout.m_rcArea) || !bits->CopyWord(layout.m_nBitsPerSample) ||
        !samples->CopyByte(layout.m_nStep) || !fill->CopyByte(layout.m_nFill))
        return gfx::kErrIncomplete;
    return gfx::kOk;
}

bool CPixelBuffer::Contains(const CGfxPoint& point) const
{
    return Inside(point.x, point.y);
}

bool CPixelBuffer::Inside(LONG x, LONG y) const
{
    // Right and bottom belong to the area: one from 0 to 9 holds 10 columns.
    return x >= m_rcArea.left && x <= m_rcArea.right && y >= m_rcArea.top && y <= m_rcArea.bottom;
}

BYTE* CPixelBuffer::GetPixelPtr(LONG x, LONG y) const
{
    if (m_pData == nullptr || !Inside(x, y))
        return nullptr;
    // For packed formats this is the byte that holds the pixel, which its neighbours share.
    return m_pData + PixelOffset(x, y);
}

INT CPixelBuffer::EnsurePixels()
{
    // Existing memory, owned or borrowed, is kept. Otherwise the pixels are allocated now and the
    // view is built over them, so writers call this before they touch the view.
    if (m_pData != nullptr)
        return gfx::kOk;
    if (AllocatePixels() != gfx::kOk)
        return gfx::kErrAllocation;
    return BuildView();
}

INT CPixelBuffer::AllocatePixels()
{
    const LONGLONG bytes = static_cast<LONGLONG>(m_nStride) * m_rcArea.Height();
    if (bytes > gfx::kMaxPixelBytes)
        return gfx::kErrAllocation;
    // The new block is obtained before the old one is freed, so a failed allocation leaves the
    // buffer as it was.
    BYTE* data = new (std::nothrow) BYTE[bytes == 0 ? 1 : static_cast<size_t>(bytes)];
    if (data == nullptr)
        return gfx::kErrAllocation;
    std::memset(data, m_Layout.m_nFill, static_cast<size_t>(bytes));
    FreePixels();
    m_pData = data;
    m_bOwnsData = TRUE;
    return gfx::kOk;
}

INT CPixelBuffer::ClipRun(LONG x, LONG y, LONG count, BOOL vertical, LONG& clipped, LONG* done) const
{
    if (done != nullptr)
        *done = 0;
    clipped = 0;
    // A start outside is an error, while a run that merely reaches too far is shortened and
    // succeeds.
    if (!Inside(x, y))
        return gfx::kErrOutOfRange;
    const LONGLONG room = vertical ? static_cast<LONGLONG>(m_rcArea.bottom) - y + 1
                                   : static_cast<LONGLONG>(m_rcArea.right) - x + 1;
    // With right 99, x 95 and count 10, room is 5 and so is the result. A negative count becomes 0
    // and still returns kOk, so callers test the clipped count as well as the result.
    clipped = static_cast<LONG>(std::clamp<LONGLONG>(count, 0, room));
    return gfx::kOk;
}

LONGLONG CPixelBuffer::CallerOffset(LONG index, INT step) const
{
    const WORD bits = m_Layout.m_nBitsPerSample;
    // The unit changes with the depth: below 8 bits the result counts bits, otherwise bytes. Index
    // 3 gives 12 at 4 bits, 6 at 16 bits, and 9 at 8 bits with a step of 3.
    if (bits < 8)
        return static_cast<LONGLONG>(index) * bits;
    if (bits == 16)
        return static_cast<LONGLONG>(index) * 2;
    return static_cast<LONGLONG>(index) * step;
}

BYTE CPixelBuffer::FirstByteOf(const CColor& color)
{
    switch (color.GetKind()) {
    case CColor::kGray:
        return static_cast<const CGrayColor&>(color).m_nLevel;
    case CColor::kHSL:
        return static_cast<const CHSLColor&>(color).ToRGB().m_r;
    // Other kinds are cast without a check, so a new colour kind that does not derive from
    // CRGBColor needs a case of its own.
    default:
        return static_cast<const CRGBColor&>(color).m_r;
    }
}

CPixelBuffer* CPixelBuffer::Extract(const CGfxRect& rect) const
{
    const CGfxRect common = m_rcArea.Intersect(rect);
    if (m_pData == nullptr || common.IsEmpty())
        return nullptr;
    // The part keeps the coordinates of the original, so a pixel has the same x and y in both
    // buffers. The caller owns the result.
    const CPixelLayout layout(common, m_Layout.m_nBitsPerSample, m_Layout.m_nStep, m_Layout.m_nFill);
    std::unique_ptr<CPixelBuffer> part(CreateSameType(&layout, TRUE, nullptr));
    if (!part)
        return nullptr;
    if (m_Layout.m_nBitsPerSample < 8) {
        // Packed pixels change their place within a byte when the area
        // starts elsewhere, so they move one at a time.
        for (LONG y = common.top; y <= common.bottom; ++y)
            for (LONG x = common.left; x <= common.right; ++x)
                part->SetChannel(x, y, GetChannel(x, y, 0), 0);
        return part.release();
    }
    // The step is the distance in bytes between pixels in the source row; at 24 bits a pixel takes
    // 3.
    const INT step = m_Layout.m_nBitsPerSample == 24 ? 3 : m_Layout.m_nStep;
    for (LONG y = common.top; y <= common.bottom; ++y)
        part->WriteRun(GetPixelPtr(common.left, y), common.left, y, common.Width(), nullptr, step, FALSE);
    return part.release();
}

INT CPixelBuffer::SplitIntoTiles(CGfxObjList<CPixelBuffer>& tiles, INT* tileRows, INT* tileColumns)
{
    const LONG width = m_rcArea.Width();
    const LONG height = m_rcArea.Height();
    // A chunk is 128 bytes of row; its width in pixels counts every sample
    // of a pixel, so chunk and row bytes agree for interleaved planes too.
    const LONG bitsPerPixel = std::max<LONG>(1, LONG{m_Layout.m_nBitsPerSample} * m_Layout.m_nStep);
    // Rows of up to 128 bytes are not cut. Otherwise, with 8 bits and 3 samples, a chunk is 1024 /
    // 24 = 42 pixels, and a width of 1000 gives (1000 + 41) / 42 = 24 columns.
    const LONG chunk = m_nStride <= kTileBytes ? std::max<LONG>(width, 1)
                                               : std::max<LONG>(1, kTileBytes * 8 / bitsPerPixel);
    const LONG band = std::max<LONG>(1, std::min(height, kTileRows));
    // Rounds up: a height of 300 gives bands of 128 rows and (300 + 127) / 128 = 3 of them, the
    // last with 44 rows.
    const INT rows = height == 0 ? 1 : static_cast<INT>((height + band - 1) / band);
    const INT columns = width == 0 ? 1 : static_cast<INT>((width + chunk - 1) / chunk);
    // The list then holds this buffer itself and not a new one, so whoever deletes the listed
    // tiles has to tell this case apart.
    if (rows * columns == 1) {
        if (!tiles.AddTail(this))
            return gfx::kErrAllocation;
        *tileRows = 1;
        *tileColumns = 1;
        return gfx::kOk;
    }
    // 64-bit counters let the last step go past the largest LONG, so an area that ends there still
    // ends the loop.
    for (LONGLONG top = m_rcArea.top; top <= m_rcArea.bottom; top += band) {
        for (LONGLONG left = m_rcArea.left; left <= m_rcArea.right; left += chunk) {
            const CGfxRect area(static_cast<LONG>(left), static_cast<LONG>(top),
                                static_cast<LONG>(std::min<LONGLONG>(m_rcArea.right, left + chunk - 1)),
                                static_cast<LONG>(std::min<LONGLONG>(m_rcArea.bottom, top + band - 1)));
            const CPixelLayout layout(area, m_Layout.m_nBitsPerSample, m_Layout.m_nStep, m_Layout.m_nFill);
            // PixelOffset rounds down to a byte, so packed tiles must start on one. With one
            // sample a pixel they do: a chunk is 1024 pixels at 1 bit and 256 at 4 bits, both
            // whole bytes.
            BYTE* memory = m_pData != nullptr ? m_pData + PixelOffset(area.left, area.top) : nullptr;
            CPixelBuffer* tile = CreateSameType(&layout, FALSE, memory);
            if (tile != nullptr)
                tile->ViewRowsOf(*this);
            if (tile == nullptr || !tiles.AddTail(tile)) {
                // This tile did not get into the list, so clearing the list would not reach it.
                delete tile;
                PtrListDeleteAll(tiles);
                *tileRows = 0;
                *tileColumns = 0;
                return gfx::kErrAllocation;
            }
        }
    }
    *tileRows = rows;
    *tileColumns = columns;
    return gfx::kOk;
}

INT CPixelBuffer::Serialize(CGfxArchive& archive)
{
    return archive.IsLoading() ? Load(archive) : Store(archive);
}

INT CPixelBuffer::Store(CGfxArchive& archive) const
{
    // The property list stores itself even when const.
    const INT result = const_cast<CPropertyList&>(m_Props).Serialize(archive);
    if (result != gfx::kOk)
        return result;
    // Tells Load whether pixel bytes follow. The record is the properties, this flag and then the
    // rows without padding, and both sides must keep that order.
    if (!archive.WriteU32(m_pData != nullptr ? 1 : 0))
        return gfx::kErrIncomplete;
    if (m_pData == nullptr)
        return gfx::kOk;
    // Rows go out at the layout's row bytes, so a view stores just its own
    // pixels. An area without width has no bytes in any row, however many
    // rows a loaded record gave it.
    const DWORD rowBytes = static_cast<DWORD>(m_Layout.RowBytes());
    if (rowBytes == 0)
        return gfx::kOk;
    for (LONG row = 0; row < m_rcArea.Height(); ++row) {
        // The source advances by the stride while rowBytes are written, which leaves out padding
        // and, in a tile, the neighbouring pixels.
        if (archive.Write(m_pData + static_cast<size_t>(row) * m_nStride, rowBytes) != rowBytes)
            return gfx::kErrIncomplete;
    }
    return gfx::kOk;
}

INT CPixelBuffer::Load(CGfxArchive& archive)
{
    const INT result = m_Props.Serialize(archive);
    if (result != gfx::kOk)
        return result;
    CPixelLayout layout;
    // These checks come before TakeLayout, so a record refused here does not cost the buffer its
    // present pixels.
    if (LayoutFromProperties(layout) != gfx::kOk || !AcceptsBits(layout.m_nBitsPerSample) ||
        layout.m_nStep == 0 || layout.RowBytes() > gfx::kMaxPixelBytes)
        return gfx::kErrCannotLoad;
    DWORD flag = 0;
    if (!archive.ReadU32(flag))
        return gfx::kErrCannotLoad;
    // Matches what Store writes, since its rows are RowBytes() long too.
    const LONGLONG bytes = layout.RowBytes() * layout.m_rcArea.Height();
    if (flag != 0) {
        // A record of a few bytes may claim an area of millions of pixels:
        // the archive must hold them before any memory is asked for.
        const LONGLONG available = archive.GetLoadableBytes();
        // A negative available count skips the comparison, and the general limit alone applies.
        if (bytes > gfx::kMaxPixelBytes || (available >= 0 && bytes > available))
            return gfx::kErrCannotLoad;
    }
    // Frees the old pixels. Its one failure, too many bytes in a row, was ruled out above.
    TakeLayout(layout);
    // Needed even without pixels, because a derived view may still point at the memory just freed.
    if (flag == 0)
        return BuildView();
    if (AllocatePixels() != gfx::kOk)
        return gfx::kErrAllocation;
    if (archive.Read(m_pData, static_cast<DWORD>(bytes)) != static_cast<DWORD>(bytes)) {
        // A short read leaves the block partly filled, so it is dropped as a whole. BuildView then
        // clears the view left from before the load.
        FreePixels();
        BuildView();
        return gfx::kErrCannotLoad;
    }
    return BuildView();
}
