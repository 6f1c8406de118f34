/*
 * Serves pixel runs over one image plane that may be cut into tiles. ReadRun, WriteRun and
 * FillRunValue each hand a small lambda to Run, which clips the run and calls the lambda once on
 * the source or once per tile. m_bTilesViewSource decides which of the two it is. FindTile looks
 * for the tile under the probe point that Run stores, and leaves its index in m_nLastTile for Run
 * to pick up.
 */
#include "Win32/Imaging/PixelPlaneSet.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/PixelBuffer.h"
#include "Win32/Imaging/PixelFormats.h"

namespace {

// The plane formats CreateTiled makes: bits per sample and fill per type.
struct TiledFormat {
    INT type;
    WORD bits;
    BYTE fill;
};
constexpr TiledFormat kTiledFormats[] = {{1, 1, 0},   {2, 4, 0},   {3, 8, 255}, {4, 4, 0},
                                          {5, 8, 255}, {6, 16, 248}, {7, 8, 255}};

// The low bits of a coordinate that give a pixel's place within its byte: with one bit per sample,
// pixel 13 sits at 13 & 7 = 5. Zero means that pixels start on whole bytes.
INT SubPixelMaskOf(WORD bits)
{
    return bits == 1 ? 7 : bits == 4 ? 1 : 0;
}

} // namespace

CPixelPlaneSet::CPixelPlaneSet() = default;

CPixelPlaneSet::CPixelPlaneSet(CPixelBuffer* source, CGfxObjList<CPixelBuffer>& tiles, INT tileRows,
                               INT tileColumns)
    : m_pSource(source), m_nTileRows(tileRows), m_nTileColumns(tileColumns)
{
    if (source != nullptr) {
        m_rcArea = source->GetLayout().m_rcArea;
        m_nSubPixelMask = SubPixelMaskOf(source->GetBitsPerSample());
    }
    // Tiles move over one by one until the caller's list is empty. One that cannot be stored is
    // deleted here, except the source, which the set does not own.
    while (tiles.GetCount() != 0) {
        CPixelBuffer* tile = *tiles.GetAt(0);
        tiles.RemoveAt(0);
        if (!m_Tiles.AddTail(tile) && tile != source)
            delete tile;
    }
    m_bTilesViewSource = TilesViewSource();
}

CPixelPlaneSet::CPixelPlaneSet(const CPixelPlaneSet& other)
{
    if (other.m_pSource == nullptr || !other.AreTilesComplete())
        return;
    // Source and tiles are copied separately and do not share memory, so m_bTilesViewSource keeps
    // its default of false and runs over the copy go tile by tile. A failure before the release
    // below frees the source copy again.
    std::unique_ptr<CPixelBuffer> source(CopyPixelBuffer(*other.m_pSource));
    if (!source)
        return;
    for (INT i = 0; i < other.m_Tiles.GetCount(); ++i) {
        CPixelBuffer* copy = CopyPixelBuffer(**other.m_Tiles.PeekAt(i));
        if (copy == nullptr || !copy->IsComplete() || !m_Tiles.AddTail(copy)) {
            delete copy;
            PtrListDeleteAll(m_Tiles);
            return;
        }
    }
    m_pSource = source.release();
    m_nTileRows = other.m_nTileRows;
    m_nTileColumns = other.m_nTileColumns;
    m_nSubPixelMask = other.m_nSubPixelMask;
    m_rcArea = m_pSource->GetLayout().m_rcArea;
}

CPixelPlaneSet::~CPixelPlaneSet()
{
    DeleteTiles();
}

void CPixelPlaneSet::DeleteTiles()
{
    // A sole tile that is the source is unlinked first, or the list would delete a buffer the set
    // does not own.
    if (m_Tiles.GetCount() == 1 && *m_Tiles.GetAt(0) == m_pSource)
        m_Tiles.RemoveAt(0);
    PtrListDeleteAll(m_Tiles);
}

INT CPixelPlaneSet::CreateTiled(INT pixelType, const CPixelLayout& layout, BOOL split, BOOL allocate)
{
    const auto* format = std::find_if(std::begin(kTiledFormats), std::end(kTiledFormats),
                                      [pixelType](const TiledFormat& f) { return f.type == pixelType; });
    if (format == std::end(kTiledFormats))
        return gfx::kErrPixelType;
    std::unique_ptr<CPixelBuffer> source(NewPixelBufferOfBits(format->bits));
    const CPixelLayout own(layout.m_rcArea, format->bits, 1, format->fill);
    if (!source || source->Init(&own, allocate, nullptr) != gfx::kOk)
        return gfx::kErrAllocation;
    if (Attach(source.get(), split) != gfx::kOk)
        return gfx::kErrAllocation;
    source.release();
    return gfx::kOk;
}

INT CPixelPlaneSet::Attach(CPixelBuffer* source, BOOL split)
{
    // Must run while m_pSource still names the old source: DeleteTiles recognises a sole source
    // tile by that pointer and would otherwise delete the old source.
    DeleteTiles();
    m_pSource = source;
    m_rcArea = source->GetLayout().m_rcArea;
    m_nSubPixelMask = SubPixelMaskOf(source->GetBitsPerSample());
    m_nLastTile = 0;
    m_bTilesViewSource = false;
    if (split) {
        const INT result = source->SplitIntoTiles(m_Tiles, &m_nTileRows, &m_nTileColumns);
        m_bTilesViewSource = result == gfx::kOk && TilesViewSource();
        return result;
    }
    if (!m_Tiles.AddTail(source))
        return gfx::kErrAllocation;
    m_nTileRows = 1;
    m_nTileColumns = 1;
    return gfx::kOk;
}

// Decides whether Run may skip the tiles. A tile passes if it is the source or borrows its memory:
// it starts at the source's pixel for the tile's corner, has the same stride and owns no data. One
// tile with its own memory rules the shortcut out, since it could hold other pixels than the
// source.
bool CPixelPlaneSet::TilesViewSource()
{
    if (m_pSource == nullptr || m_pSource->GetData() == nullptr)
        return false;
    for (INT i = 0; i < m_Tiles.GetCount(); ++i) {
        const CPixelBuffer* tile = GetTile(i);
        const CGfxRect& area = tile->GetArea();
        if (tile != m_pSource && (tile->GetData() != m_pSource->GetPixelPtr(area.left, area.top) ||
                                  tile->GetStride() != m_pSource->GetStride() || tile->OwnsData()))
            return false;
    }
    return true;
}

CPixelPlaneSet* CPixelPlaneSet::Clone() const
{
    if (m_Tiles.GetCount() == 0 || m_pSource == nullptr)
        return nullptr;
    std::unique_ptr<CPixelBuffer> source(m_pSource->Clone());
    if (!source)
        return nullptr;
    CGfxObjList<CPixelBuffer> tiles;
    // Undoes a partly built list: deletes the views made so far but spares the source view, which
    // the unique_ptr still owns.
    auto discard = [&tiles, &source] {
        while (tiles.GetCount() != 0) {
            CPixelBuffer* made = *tiles.GetAt(0);
            tiles.RemoveAt(0);
            if (made != source.get())
                delete made;
        }
    };
    for (INT i = 0; i < m_Tiles.GetCount(); ++i) {
        CPixelBuffer* tile = *m_Tiles.PeekAt(i);
        // A set whose only tile is its source keeps that shape.
        CPixelBuffer* view = tile == m_pSource ? source.get() : tile->Clone();
        if (view == nullptr || !tiles.AddTail(view)) {
            if (view != source.get())
                delete view;
            discard();
            return nullptr;
        }
    }
    // The constructor empties `tiles` and checks afresh whether they view the new source. The
    // caller gets the set and must also delete its source, separately.
    CPixelPlaneSet* set = new (std::nothrow) CPixelPlaneSet(source.get(), tiles, m_nTileRows, m_nTileColumns);
    if (set == nullptr) {
        discard();
        return nullptr;
    }
    source.release();
    return set;
}

bool CPixelPlaneSet::AreTilesComplete() const
{
    for (INT i = 0; i < m_Tiles.GetCount(); ++i) {
        if (!(*m_Tiles.PeekAt(i))->IsComplete())
            return false;
    }
    return true;
}

CPixelBuffer* CPixelPlaneSet::GetTile(INT index)
{
    CPixelBuffer** cell = m_Tiles.GetAt(index);
    return cell != nullptr ? *cell : nullptr;
}

INT CPixelPlaneSet::GridIndex() const
{
    // Every tile but the last of a band and of a column has the first
    // tile's size, so the probe's cell follows from its offset.
    CPixelBuffer* const* first = m_Tiles.PeekAt(0);
    if (first == nullptr)
        return -1;
    const LONG width = (*first)->GetArea().Width();
    const LONG height = (*first)->GetArea().Height();
    if (width <= 0 || height <= 0)
        return -1;
    // With a plane at 0, 0 and tiles 100 wide and 50 high in 3 columns, the probe 250, 60 gives
    // column 2 and band 1, so index 1 * 3 + 2 = 5.
    const LONGLONG column = (static_cast<LONGLONG>(m_ptProbe.x) - m_rcArea.left) / width;
    const LONGLONG band = (static_cast<LONGLONG>(m_ptProbe.y) - m_rcArea.top) / height;
    if (column >= m_nTileColumns || band >= m_nTileRows)
        return -1;
    return static_cast<INT>(band * m_nTileColumns + column);
}

CPixelBuffer* CPixelPlaneSet::FindTile(INT previous, BOOL vertical)
{
    // Tiles do not overlap, so asking the likely ones first finds the same
    // tile as a search from the start: the neighbour a run continues into,
    // the tile of the last run, and the tile of the probe's grid cell.
    const INT neighbour = previous < 0 ? -1 : previous + (vertical ? m_nTileColumns : 1);
    // The grid cell is worked out only for a run's first part. At the end of a band the neighbour
    // is the next band's first tile, or none; Contains weeds it out, so a wrong candidate costs
    // only a test.
    const INT candidates[] = {neighbour, m_nLastTile, previous < 0 ? GridIndex() : -1};
    for (INT index : candidates) {
        CPixelBuffer* tile = index >= 0 ? GetTile(index) : nullptr;
        if (tile != nullptr && tile->Contains(m_ptProbe)) {
            m_nLastTile = index;
            return tile;
        }
    }
    for (INT index = 0; index < m_Tiles.GetCount(); ++index) {
        CPixelBuffer* tile = GetTile(index);
        if (tile->Contains(m_ptProbe)) {
            m_nLastTile = index;
            return tile;
        }
    }
    return nullptr;
}

// Clips the run, then calls `part` with a buffer, a byte offset into the caller's memory, the
// start point, the pixels left and a place for the count handled. A part may end at its tile's
// edge; the loop goes on from there.
template <typename Part>
INT CPixelPlaneSet::Run(LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical, Part part)
{
    if (done != nullptr)
        *done = 0;
    const LONG fixed = vertical ? x : y;
    const LONG low = vertical ? m_rcArea.left : m_rcArea.top;
    const LONG high = vertical ? m_rcArea.right : m_rcArea.bottom;
    if (fixed < low || fixed > high)
        return gfx::kErrOutOfRange;
    const LONG start = vertical ? y : x;
    // Both ends are clipped in 64 bits, as start + count may not fit a LONG. In columns 0 to 99, x
    // = -5 and count = 20 give first 0, last 14 and total 15. The caller's memory then begins with
    // column 0, because the first part gets offset 0.
    const LONGLONG first = std::max<LONGLONG>(start, vertical ? m_rcArea.top : m_rcArea.left);
    const LONGLONG last = std::min<LONGLONG>(static_cast<LONGLONG>(start) + count - 1,
                                             vertical ? m_rcArea.bottom : m_rcArea.right);
    if (last < first)
        return gfx::kErrOutOfRange;
    const LONG total = static_cast<LONG>(last - first + 1);
    if (m_bTilesViewSource) {
        m_ptProbe = vertical ? CGfxPoint(x, static_cast<LONG>(first)) : CGfxPoint(static_cast<LONG>(first), y);
        LONG moved = 0;
        const INT result = part(*m_pSource, 0, m_ptProbe.x, m_ptProbe.y, total, &moved);
        if (done != nullptr)
            *done = moved;
        return result;
    }
    LONG handled = 0;
    INT previous = -1;
    while (handled < total) {
        const LONG along = static_cast<LONG>(first + handled);
        m_ptProbe = vertical ? CGfxPoint(x, along) : CGfxPoint(along, y);
        CPixelBuffer* tile = FindTile(previous, vertical);
        if (tile == nullptr)
            return gfx::kErrOutOfRange;
        previous = m_nLastTile;
        // Each part lands right after the one before: packed pixels keep
        // the bit position the run's first pixel has within its byte.
        LONGLONG offset = 0;
        if (handled != 0) {
            // A run of one-bit pixels from 13 begins 5 pixels into the caller's first byte. After
            // 19 pixels the next is number 24 there, so its part starts at byte 3.
            offset = m_nSubPixelMask != 0
                         ? tile->CallerOffset(static_cast<LONG>(first & m_nSubPixelMask) + handled, 1) / 8
                         : tile->CallerOffset(handled, step);
        }
        LONG moved = 0;
        const INT result = part(*tile, offset, m_ptProbe.x, m_ptProbe.y, total - handled, &moved);
        handled += moved;
        if (done != nullptr)
            *done = handled;
        if (result != gfx::kOk)
            return result;
        // A tile that reports success but no pixels would keep this loop running forever.
        if (moved == 0)
            return gfx::kErrOutOfRange;
    }
    return gfx::kOk;
}

INT CPixelPlaneSet::ReadRun(BYTE* destination, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical)
{
    return Run(x, y, count, done, step, vertical,
               [&](CPixelBuffer& tile, LONGLONG offset, LONG px, LONG py, LONG n, LONG* moved) {
                   return tile.ReadRun(destination + offset, px, py, n, moved, step, vertical);
               });
}

INT CPixelPlaneSet::WriteRun(const BYTE* source, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical)
{
    return Run(x, y, count, done, step, vertical,
               [&](CPixelBuffer& tile, LONGLONG offset, LONG px, LONG py, LONG n, LONG* moved) {
                   return tile.WriteRun(source + offset, px, py, n, moved, step, vertical);
               });
}

INT CPixelPlaneSet::FillRunValue(LONG x, LONG y, BYTE value, LONG count, BOOL vertical)
{
    return Run(x, y, count, nullptr, 1, vertical,
               [&](CPixelBuffer& tile, LONGLONG, LONG px, LONG py, LONG n, LONG* moved) {
                   // The tile's fill reports no count, so it is worked out from the tile's
                   // inclusive far edge: from 200 in a tile that ends at 255, 56 pixels fit. The
                   // full n is passed on, so clipping it is up to the tile.
                   const LONGLONG room = vertical ? static_cast<LONGLONG>(tile.GetArea().bottom) - py + 1
                                                  : static_cast<LONGLONG>(tile.GetArea().right) - px + 1;
                   *moved = static_cast<LONG>(std::min<LONGLONG>(n, room));
                   return tile.FillRunValue(px, py, value, n, vertical);
               });
}
