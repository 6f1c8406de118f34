/*
 * Lays pixel buffers over the rows of one bitmap block, owned or borrowed, so that plane runs and
 * whole-pixel runs reach the same bytes. AllocateBitmap sizes and fills a block from the pixel
 * type and bounds already held in the members, so the descriptor is applied first; BuildPlanes
 * then adds the planes and the image buffer. Reads and writes pass through TranslatedRun, which
 * flips the row and sends columns on to ColumnRun. m_bOwnsBitmap decides whether ReleasePlanes
 * frees the block, and it is set only after an allocation has succeeded.
 */
#include "Win32/Imaging/RasterImage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageDescriptor.h"
#include "Win32/Imaging/PackedRows.h"
#include "Win32/Imaging/PixelBuffer.h"
#include "Win32/Imaging/PixelFormats.h"
#include "Win32/Imaging/PixelPlaneSet.h"

namespace {

// The size of a BITMAPINFOHEADER, also written to biSize. AfterHeader counts the colour table from
// here and does not read biSize.
constexpr DWORD kHeaderBytes = 40;
// Bytes allocated past the rows, as the library always has.
constexpr DWORD kSlack = 4;

// Bit counts a bitmap may have, the pixel types that match each, and the
// plane count and bits per sample of the image laid over it.
struct BitmapShape {
    WORD bitCount;
    INT types[2];
    // Includes the two empty slots that BuildPlanes appends first: 3 is 2 + 1 plane, 5 is 2 +
    // blue, green and red.
    WORD planeCount;
    WORD bitsPerSample;
};
// Depths with a single pixel type repeat it, so AttachBitmap can compare both slots without a
// special case.
constexpr BitmapShape kBitmapShapes[] = {
    {1, {1, 1}, 3, 1}, {4, {2, 4}, 3, 4}, {8, {3, 5}, 3, 8}, {16, {6, 6}, 3, 16}, {24, {7, 7}, 5, 8},
};

// Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// units, 16 bytes. The 64-bit operands keep bits * width from overflowing a LONG.
LONGLONG RowBytesOf(LONGLONG bits, LONGLONG width)
{
    return (bits * width + 31) / 32 * 4;
}

BYTE* AfterHeader(const BITMAPINFOHEADER* header)
{
    return reinterpret_cast<BYTE*>(const_cast<BITMAPINFOHEADER*>(header)) + kHeaderBytes;
}

// The % operator keeps the sign of the dividend, so a plain remainder could be a negative index:
// -3 by 8 gives -3, then 5 after adding 8. The last % brings non-negative values back into range.
LONG Modulo(LONG value, LONG by)
{
    return ((value % by) + by) % by;
}

// Pixel `index` of packed pixels of `bits` each, through a one-row view.
int PackedGet(BYTE* data, int bits, LONG index)
{
    // The view is just large enough to hold the pixel: index 5 at 4 bits needs 6 pixels in 5 / 2 +
    // 1 = 3 bytes.
    if (bits == 4)
        return CPackedRows4(data, index + 1, 1, index / 2 + 1).GetPixel(index, 0);
    return CPackedRows1(data, index + 1, 1, index / 8 + 1).GetPixel(index, 0);
}

void PackedSet(BYTE* data, int bits, LONG index, int value)
{
    if (bits == 4)
        CPackedRows4(data, index + 1, 1, index / 2 + 1).SetPixel(index, 0, value);
    else
        CPackedRows1(data, index + 1, 1, index / 8 + 1).SetPixel(index, 0, value);
}

// A column run top-down over bottom-up rows: pixel i of the caller's run is
// buffer row (first row - i). `run`(data, row, count, step, vertical) moves
// pixels between `data` and the buffer. Whole-byte pixels move as one
// column run downwards in memory from the run's last pixel, reversed in the
// caller's buffer (or in a scratch copy of it when writing); packed pixels
// move one at a time.
template <typename Run>
INT ColumnRun(const CPixelBuffer& format, BYTE* caller, LONG x, LONG y, LONG firstRow, LONG n, INT step,
              bool reading, LONG* done, Run run)
{
    // Stays 0 on failure, even when some pixels of a packed column have already moved.
    if (done != nullptr)
        *done = 0;
    const int bits = format.GetBitsPerSample();
    INT result = gfx::kOk;
    if (bits >= 8) {
        const size_t pixelBytes = static_cast<size_t>(bits / 8);
        auto at = [&](BYTE* data, LONG i, INT callerStep) { return data + format.CallerOffset(i, callerStep); };
        if (reading) {
            // The last pixel of the run lies lowest in memory. With bottom 9, a run of 3 from
            // image row 2 has first row 7, so buffer rows 5, 6, 7 arrive as image rows 4, 3, 2 and
            // must be turned round.
            result = run(caller, firstRow - n + 1, n, step, TRUE);
            BYTE swap[4];
            // Swaps pairs from both ends towards the middle; a run of 5 needs two swaps and leaves
            // its centre pixel alone.
            for (LONG i = 0; result == gfx::kOk && i < n / 2; ++i) {
                std::memcpy(swap, at(caller, i, step), pixelBytes);
                std::memcpy(at(caller, i, step), at(caller, n - 1 - i, step), pixelBytes);
                std::memcpy(at(caller, n - 1 - i, step), swap, pixelBytes);
            }
        } else {
            // Writing must not reorder the caller's pixels in place, since the public write calls
            // take them as const; the reversal goes into this copy instead.
            std::vector<BYTE> reversed(static_cast<size_t>(n) * pixelBytes);
            const INT packed = static_cast<INT>(pixelBytes);
            for (LONG i = 0; i < n; ++i)
                std::memcpy(at(reversed.data(), n - 1 - i, packed), at(caller, i, step), pixelBytes);
            result = run(reversed.data(), firstRow - n + 1, n, packed, TRUE);
        }
    } else {
        // Packed pixels keep their position within the byte on both sides: the column's place in
        // its byte for the buffer, and y for the caller. At 1 bit, x 10 columns from the left edge
        // gives cell index 2, and y 13 starts the caller at bit 5, so pixel 3 of the run opens the
        // second byte.
        const LONG perByte = 8 / bits;
        const LONG cellIndex = Modulo(x - format.GetArea().left, perByte);
        const LONG callerStart = Modulo(y, perByte);
        for (LONG i = 0; result == gfx::kOk && i < n; ++i) {
            BYTE cell[1] = {};
            if (!reading)
                PackedSet(cell, bits, cellIndex, PackedGet(caller, bits, callerStart + i));
            // The one-byte cell stands in for the caller's buffer in a horizontal run of one
            // pixel. That is why the pixel has to sit at cellIndex and not at 0.
            result = run(cell, firstRow - i, 1, step, FALSE);
            if (reading && result == gfx::kOk)
                PackedSet(caller, bits, callerStart + i, PackedGet(cell, bits, cellIndex));
        }
    }
    if (result == gfx::kOk && done != nullptr)
        *done = n;
    return result;
}

} // namespace

CRasterImage::CRasterImage() = default;

CRasterImage::CRasterImage(CImageBase& source)
{
    CopyPixelsOf(source);
}

// The base is default-constructed, so the new image takes over only what CopyPixelsOf carries
// across: the descriptor, the pixels and the colour table.
CRasterImage::CRasterImage(const CRasterImage& other) : CPropertyImage()
{
    // Reading another image's runs moves its last-tile caches only.
    CopyPixelsOf(const_cast<CRasterImage&>(other));
}

CRasterImage::~CRasterImage()
{
    // The block must be freed here, because once the base destructor runs, a virtual call no
    // longer reaches this override.
    CRasterImage::ReleasePlanes();
}

// Gives up silently when a step fails, leaving an image without a bitmap. Once the block exists,
// whatever is not copied keeps the 0xFF fill of AllocateBitmap.
void CRasterImage::CopyPixelsOf(CImageBase& source)
{
    CImageDescriptor descriptor;
    if (!source.IsComplete() || source.GetPlaneCount() == 0 || source.GetDescriptor(descriptor) != gfx::kOk ||
        ApplyInOneUpdate(descriptor) != gfx::kOk || AllocateBitmap(nullptr) != gfx::kOk)
        return;
    // Must follow the allocation at once: every return below leaves the block in place, and
    // ReleasePlanes frees it only when this flag is set.
    m_bOwnsBitmap = 1;
    if (source.GetTypeCode() == kRasterImage) {
        const auto& raster = static_cast<const CRasterImage&>(source);
        const BITMAPINFOHEADER* theirs = raster.GetBitmap();
        if (theirs == nullptr)
            return;
        const LONGLONG mine = RowBytesOf(m_pBitmap->biBitCount, m_pBitmap->biWidth) * m_pBitmap->biHeight;
        const LONGLONG their = RowBytesOf(theirs->biBitCount, theirs->biWidth) * theirs->biHeight;
        // Both blocks are bottom-up with the same row padding, so the rows move as raw bytes
        // without any row translation. The smaller size bounds the copy on both sides.
        std::memcpy(GetBits(), raster.GetBits(), static_cast<size_t>(std::min(mine, their)));
        INT myEntries = 0;
        INT theirEntries = 0;
        RGBQUAD* table = GetColorTable(&myEntries);
        const RGBQUAD* from = raster.GetColorTable(&theirEntries);
        // The new table has the full size for its depth while the source may hold fewer entries:
        // 16 into 256 copies 16 and leaves the other 240 filled with 0xFF.
        for (INT i = 0; i < std::min(myEntries, theirEntries); ++i)
            table[i] = from[i];
        return;
    }
    if (source.GetTypeCode() != kPlanarImage)
        return;
    const LONG width = m_rcBounds.Width();
    CScratchBuffer row;
    if (!row.Allocate(static_cast<LONG>(std::max<LONGLONG>(4, RowBytesOf(descriptor.m_nBitsPerSample, width)))))
        return;
    for (LONG y = m_rcBounds.top; y <= m_rcBounds.bottom; ++y) {
        // Starts at 2 because slots 0 and 1 are the empty ones from BuildPlanes.
        for (INT plane = 2; plane < GetPlaneCount(); ++plane) {
            LONG done = 0;
            source.ReadPlaneRun(row.GetData(), m_rcBounds.left, y, width, &done, plane, 1, FALSE);
            WritePlaneRun(row.GetData(), m_rcBounds.left, y, width, &done, plane, 1, FALSE);
        }
    }
}

INT CRasterImage::Serialize(CGfxArchive&)
{
    return gfx::kErrNotSupported;
}

CGfxObject* CRasterImage::Clone() const
{
    return nullptr;
}

DWORD CRasterImage::ColorTableBytes(const BITMAPINFOHEADER& header)
{
    // A nonzero count wins at any depth, so a 24-bit header with 16 entries still places its rows
    // 64 bytes further on.
    if (header.biClrUsed != 0)
        return header.biClrUsed * 4;
    switch (header.biBitCount) {
    case 1:
        return 8;
    case 4:
        return 64;
    case 8:
        return 1024;
    default:
        return 0;
    }
}

DWORD CRasterImage::ColorTableBytesOfType(INT pixelType)
{
    const PixelFormat* format = PixelFormatOf(pixelType);
    if (format == nullptr || format->pixelBits > 8)
        return 0;
    // Four bytes for each of 2^bits entries: 4 << 4 is 64, 4 << 8 is 1024.
    return 4u << format->pixelBits;
}

INT CRasterImage::AllocateBitmap(const BITMAPINFOHEADER* model)
{
    const PixelFormat* format = PixelFormatOf(m_nPixelType);
    const LONG width = m_rcBounds.Width();
    const LONG height = m_rcBounds.Height();
    if (format == nullptr || width <= 0 || height <= 0)
        return gfx::kErrIncomplete;
    const LONGLONG rowBytes = RowBytesOf(format->pixelBits, width);
    const LONGLONG imageBytes = rowBytes * height;
    const DWORD tableBytes = model != nullptr ? ColorTableBytes(*model) : ColorTableBytesOfType(m_nPixelType);
    // An 8-bit image of 10 x 5 takes 12 bytes a row, so 40 + 1024 + 60 = 1124 bytes before the
    // slack.
    const LONGLONG total = kHeaderBytes + tableBytes + imageBytes;
    // Tested on the 64-bit value, before the size is narrowed for new and for biSizeImage.
    if (imageBytes > gfx::kMaxPixelBytes)
        return gfx::kErrIncomplete;
    BYTE* block = new (std::nothrow) BYTE[static_cast<size_t>(total) + kSlack];
    if (block == nullptr)
        return gfx::kErrIncomplete;
    std::memset(block, 0xFF, static_cast<size_t>(total) + kSlack);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    header->biSize = kHeaderBytes;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = format->pixelBits;
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(imageBytes);
    header->biXPelsPerMeter = 0;
    header->biYPelsPerMeter = 0;
    // BuildPlanes and GetBits find the rows by working out the table size from this header again,
    // so the field has to agree with tableBytes. A 0 stands for the full table of the depth.
    header->biClrUsed = model != nullptr ? model->biClrUsed : 0;
    header->biClrImportant = 0;
    // The block is not yet in m_pBitmap, so the ReleasePlanes call inside a failed BuildPlanes
    // cannot free it and it is deleted here.
    if (BuildPlanes(header, m_nPixelType) != gfx::kOk) {
        delete[] block;
        return gfx::kErrIncomplete;
    }
    m_pBitmap = header;
    return gfx::kOk;
}

INT CRasterImage::BuildPlanes(BITMAPINFOHEADER* header, INT pixelType)
{
    const CGfxRect area(0, 0, header->biWidth - 1, header->biHeight - 1);
    BYTE* rows = AfterHeader(header) + ColorTableBytes(*header);
    // Slots 0 and 1 stay empty and the colour planes follow from index 2; in a 24-bit image blue,
    // green and red are planes 2, 3 and 4.
    if (!AppendPlane(nullptr) || !AppendPlane(nullptr)) {
        ReleasePlanes();
        return gfx::kErrAllocation;
    }
    const PixelFormat* format = PixelFormatOf(pixelType);
    if (format == nullptr)
        return gfx::kOk;
    // A 24-bit image is three interleaved 8-bit planes: blue, green, red.
    const bool interleaved = format->colourPlanes > 1;
    for (INT i = 0; i < format->colourPlanes; ++i) {
        // Each interleaved plane begins at its own byte of the first pixel and advances by 3:
        // green of pixel 2 is at rows + 1 + 2 * 3, byte 7.
        CPixelPlaneSet* plane = interleaved ? CreatePlaneSet(3, area, rows + i, 3) : CreatePlaneSet(pixelType, area, rows, 1);
        if (plane == nullptr || !AppendPlane(plane)) {
            // A plane that could not be appended is not in the list, so ReleasePlanes would not
            // reach it.
            DeletePlane(plane);
            ReleasePlanes();
            return gfx::kErrAllocation;
        }
    }
    m_pImageBuffer = CreateImageBuffer(pixelType, area, rows, 1);
    if (m_pImageBuffer == nullptr) {
        ReleasePlanes();
        return gfx::kErrAllocation;
    }
    return gfx::kOk;
}

// Both objects stay in unique_ptrs until Attach succeeds, so an early return frees them. After
// that the set works through the buffer, and the pointer is released so that it is not deleted on
// the way out.
CPixelPlaneSet* CRasterImage::CreatePlaneSet(INT pixelType, const CGfxRect& area, BYTE* memory, BYTE step)
{
    const PixelFormat* format = PixelFormatOf(pixelType);
    if (format == nullptr)
        return nullptr;
    const CPixelLayout layout(area, format->planeBits, step, format->fillMask);
    std::unique_ptr<CPixelBuffer> buffer(NewPixelBufferOfBits(format->planeBits));
    std::unique_ptr<CPixelPlaneSet> plane(new (std::nothrow) CPixelPlaneSet);
    if (!buffer || !plane || buffer->Init(&layout, m_bAllocate, memory) != gfx::kOk ||
        plane->Attach(buffer.get(), m_nSplitMode) != gfx::kOk)
        return nullptr;
    buffer.release();
    return plane.release();
}

// Sized by pixelBits where CreatePlaneSet uses planeBits, so one pixel here covers all the colours
// of a 24-bit image.
CPixelBuffer* CRasterImage::CreateImageBuffer(INT pixelType, const CGfxRect& area, BYTE* memory, BYTE step)
{
    const PixelFormat* format = PixelFormatOf(pixelType);
    if (format == nullptr)
        return nullptr;
    const CPixelLayout layout(area, format->pixelBits, step, format->fillMask);
    std::unique_ptr<CPixelBuffer> buffer(NewPixelBufferOfBits(format->pixelBits));
    if (!buffer || buffer->Init(&layout, m_bAllocate, memory) != gfx::kOk)
        return nullptr;
    return buffer.release();
}

INT CRasterImage::CreateFromDescriptor(const CImageDescriptor& descriptor, INT, INT)
{
    INT result = ApplyInOneUpdate(descriptor);
    if (result != gfx::kOk)
        return result;
    // Set before the block is built, because the plane and buffer creation read both members. The
    // caller's split mode and allocate arguments are ignored.
    m_nSplitMode = 0;
    m_bAllocate = 1;
    result = AllocateBitmap(nullptr);
    if (result == gfx::kOk)
        m_bOwnsBitmap = 1;
    return result;
}

INT CRasterImage::AttachBitmap(BITMAPINFOHEADER* header, INT pixelType, INT, BOOL copy)
{
    // A negative height marks a top-down DIB, which the bottom-up row mapping could not show, so
    // it is refused together with empty sizes.
    if (header == nullptr || header->biWidth <= 0 || header->biHeight <= 0 || header->biClrUsed > 256)
        return gfx::kErrPixelType;
    const auto* shape = std::find_if(std::begin(kBitmapShapes), std::end(kBitmapShapes),
                                     [header](const BitmapShape& s) { return s.bitCount == header->biBitCount; });
    // The depth alone does not settle the type: 4 bits accept types 2 and 4, 8 bits accept 3 and
    // 5, and any other pairing is refused.
    if (shape == std::end(kBitmapShapes) || (shape->types[0] != pixelType && shape->types[1] != pixelType) ||
        RowBytesOf(shape->bitCount, header->biWidth) * header->biHeight > gfx::kMaxPixelBytes)
        return gfx::kErrPixelType;
    // Nothing is released until the header has passed, so a refused call leaves the present image
    // alone. The header must not lie in a block this image owns, since that block goes here and
    // the header is still read below.
    ReleasePlanes();
    m_bAllocate = copy ? 1 : 0;
    m_nSplitMode = 0;
    m_nPixelType = pixelType;
    m_rcBounds = CGfxRect(0, 0, header->biWidth - 1, header->biHeight - 1);
    const CImageDescriptor descriptor(CGfxString(), pixelType, m_rcBounds, shape->planeCount, shape->bitsPerSample,
                                      255, 0, 0, 0, 0, CGfxRect(0, 0, 0, 0));
    INT result = ApplyInOneUpdate(descriptor);
    if (result != gfx::kOk)
        return result;
    if (!copy) {
        result = BuildPlanes(header, pixelType);
        // ReleasePlanes has left m_bOwnsBitmap at 0, which marks the block as the caller's.
        if (result == gfx::kOk)
            m_pBitmap = header;
        return result;
    }
    // With the caller's header as model both colour tables have the same size, so the single copy
    // below covers table and rows together.
    result = AllocateBitmap(header);
    if (result != gfx::kOk)
        return result;
    m_bOwnsBitmap = 1;
    const LONGLONG bytes =
        ColorTableBytes(*header) + RowBytesOf(header->biBitCount, header->biWidth) * header->biHeight;
    std::memcpy(AfterHeader(m_pBitmap), AfterHeader(header), static_cast<size_t>(bytes));
    return gfx::kOk;
}

// At 16 or 24 bits with biClrUsed 0 the count is 0 but the pointer is not null; it then equals
// GetBits, so callers must go by the count.
RGBQUAD* CRasterImage::GetColorTable(INT* count) const
{
    if (count != nullptr)
        *count = m_pBitmap != nullptr ? static_cast<INT>(ColorTableBytes(*m_pBitmap) / 4) : 0;
    return m_pBitmap != nullptr ? reinterpret_cast<RGBQUAD*>(AfterHeader(m_pBitmap)) : nullptr;
}

BYTE* CRasterImage::GetBits() const
{
    return m_pBitmap != nullptr ? AfterHeader(m_pBitmap) + ColorTableBytes(*m_pBitmap) : nullptr;
}

void CRasterImage::ReleasePlanes()
{
    if (m_bOwnsBitmap)
        delete[] reinterpret_cast<BYTE*>(m_pBitmap);
    // Clearing the pointer and the flag makes a repeated call harmless, such as the one from the
    // destructor after an explicit release.
    m_pBitmap = nullptr;
    m_bOwnsBitmap = 0;
    CPropertyImage::ReleasePlanes();
    delete m_pImageBuffer;
    m_pImageBuffer = nullptr;
}

LONG CRasterImage::ColumnLength(LONG x, LONG y, LONG count) const
{
    if (x < m_rcBounds.left || x > m_rcBounds.right || y < m_rcBounds.top || y > m_rcBounds.bottom)
        return 0;
    // Cuts the run at the bottom edge: bottom 9, y 7 and count 10 leave 3 pixels. The range test
    // above keeps the upper limit at 1 or more, as clamp requires, and a negative count becomes 0.
    return static_cast<LONG>(std::clamp<LONGLONG>(count, 0, static_cast<LONGLONG>(m_rcBounds.bottom) - y + 1));
}

template <typename Run>
INT CRasterImage::TranslatedRun(const CPixelBuffer& format, BYTE* buffer, LONG x, LONG y, LONG count, LONG* done,
                                INT step, BOOL vertical, bool reading, Run run) const
{
    // A horizontal run only needs its row flipped; x and count go on unclipped to the plane set or
    // buffer.
    if (!vertical)
        return run(buffer, BufferRow(y), count, step, FALSE, done);
    const LONG n = ColumnLength(x, y, count);
    if (n == 0)
        return gfx::kErrOutOfRange;
    return ColumnRun(format, buffer, x, y, BufferRow(y), n, step, reading, done,
                     [&](BYTE* data, LONG row, LONG pixels, INT callerStep, BOOL down) {
                         // No moved count is passed on, because ColumnRun reports the total itself
                         // and packed columns call this once per pixel.
                         return run(data, row, pixels, callerStep, down, nullptr);
                     });
}

INT CRasterImage::ReadPlaneRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT plane, INT step,
                               BOOL vertical)
{
    CPixelPlaneSet* set = nullptr;
    const INT result = PlaneForRun(plane, done, gfx::kErrNoImage, set);
    if (set == nullptr)
        return result;
    return TranslatedRun(*set->GetSource(), buffer, x, y, count, done, step, vertical, true,
                         [&](BYTE* data, LONG row, LONG pixels, INT callerStep, BOOL down, LONG* moved) {
                             return set->ReadRun(data, x, row, pixels, moved, callerStep, down);
                         });
}

INT CRasterImage::WritePlaneRun(const BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT plane, INT step,
                                BOOL vertical)
{
    CPixelPlaneSet* set = nullptr;
    // Writes and fills hand in kOk where a read hands in kErrNoImage. When no set comes back, the
    // result is returned without touching any pixels.
    const INT result = PlaneForRun(plane, done, gfx::kOk, set);
    if (set == nullptr)
        return result;
    // The caller's pixels are only read on this path.
    return TranslatedRun(*set->GetSource(), const_cast<BYTE*>(buffer), x, y, count, done, step, vertical, false,
                         [&](BYTE* data, LONG row, LONG pixels, INT callerStep, BOOL down, LONG* moved) {
                             return set->WriteRun(data, x, row, pixels, moved, callerStep, down);
                         });
}

INT CRasterImage::FillPlaneRun(BYTE value, LONG x, LONG y, LONG count, INT plane, BOOL vertical)
{
    CPixelPlaneSet* set = nullptr;
    const INT result = PlaneForRun(plane, nullptr, gfx::kOk, set);
    if (set == nullptr)
        return result;
    if (!vertical)
        return set->FillRunValue(x, BufferRow(y), value, count, FALSE);
    // A fill does not care about order: the same pixels, walked downwards
    // in memory from the run's last one.
    const LONG n = ColumnLength(x, y, count);
    if (n == 0)
        return gfx::kErrOutOfRange;
    return set->FillRunValue(x, BufferRow(y) - n + 1, value, n, TRUE);
}

INT CRasterImage::ReadRun(BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical)
{
    if (done != nullptr)
        *done = 0;
    if (m_pImageBuffer == nullptr)
        return gfx::kErrNoImage;
    return TranslatedRun(*m_pImageBuffer, buffer, x, y, count, done, step, vertical, true,
                         [&](BYTE* data, LONG row, LONG pixels, INT callerStep, BOOL down, LONG* moved) {
                             return m_pImageBuffer->ReadRun(data, x, row, pixels, moved, callerStep, down);
                         });
}

INT CRasterImage::WriteRun(const BYTE* buffer, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical)
{
    if (done != nullptr)
        *done = 0;
    if (m_pImageBuffer == nullptr)
        return gfx::kErrNoImage;
    return TranslatedRun(*m_pImageBuffer, const_cast<BYTE*>(buffer), x, y, count, done, step, vertical, false,
                         [&](BYTE* data, LONG row, LONG pixels, INT callerStep, BOOL down, LONG* moved) {
                             return m_pImageBuffer->WriteRun(data, x, row, pixels, moved, callerStep, down);
                         });
}

CImageBase* CRasterImage::NewImage(INT, INT, const CImageDescriptor* descriptor)
{
    // Both modes go in as 0, as CreateFromDescriptor ignores them anyway.
    return NewImageOf<CRasterImage>(0, 0, descriptor);
}
