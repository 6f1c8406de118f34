#pragma once
// One image plane held as tiles: a source pixel buffer and the buffers that
// cover its area, either the source alone or the tiles SplitIntoTiles cut
// from it, row-major (band by band from the top, left to right within a
// band). Runs over the plane are clipped to the plane, start in the tile
// that holds their first pixel and go on across tile borders, each part
// landing in the caller's buffer right after the part before it.
//
// Tiles cut from a source with pixel memory view the source's rows; runs
// over such a set go straight to the source, which holds the same pixels
// without the tile borders.
//
// The set owns its tiles but never its source: whoever made the source
// deletes it, after or before the set. Every run updates the last-tile cache,
// so one set serves one thread.

#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Imaging/GfxLists.h"
#include "Win32/Utils/GfxTypes.h"

class CPixelBuffer;
class CPixelLayout;

class CPixelPlaneSet {
public:
    CPixelPlaneSet();
    // Adopts `tiles` (the list is emptied) over `source`.
    CPixelPlaneSet(CPixelBuffer* source, CGfxObjList<CPixelBuffer>& tiles, INT tileRows, INT tileColumns);
    // Copies the source and every tile with their own memory, when every tile
    // of `other` is complete; otherwise the set stays empty.
    CPixelPlaneSet(const CPixelPlaneSet& other);
    CPixelPlaneSet& operator=(const CPixelPlaneSet&) = delete;
    // Deletes the tiles, unless the only tile is the source.
    virtual ~CPixelPlaneSet();

    // Makes and attaches a source buffer for a pixel type (1-7) over the
    // layout's area. -6 for another type; -1 when the buffer cannot be made,
    // initialised or attached.
    virtual INT CreateTiled(INT pixelType, const CPixelLayout& layout, BOOL split, BOOL allocate);
    // Makes `source` the plane's buffer, split into tiles when `split` is
    // set (the split's error is returned).
    virtual INT Attach(CPixelBuffer* source, BOOL split);

    // A set of views over the same pixel memory; null for a set without
    // tiles or when a view cannot be made.
    CPixelPlaneSet* Clone() const;
    bool AreTilesComplete() const;
    CPixelBuffer* GetSource() const { return m_pSource; }
    const CGfxRect& GetArea() const { return m_rcArea; }
    INT GetTileRows() const { return m_nTileRows; }
    INT GetTileColumns() const { return m_nTileColumns; }
    INT GetTileCount() const { return m_Tiles.GetCount(); }
    CPixelBuffer* GetTile(INT index);

    // As the pixel buffer's runs, over the whole plane: -15 when the fixed
    // coordinate lies outside the plane, the clipped run is empty or its
    // first pixel lies in no tile; otherwise the first error of a tile.
    INT ReadRun(BYTE* destination, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical);
    INT WriteRun(const BYTE* source, LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical);
    INT FillRunValue(LONG x, LONG y, BYTE value, LONG count, BOOL vertical);

private:
    template <typename Part>
    INT Run(LONG x, LONG y, LONG count, LONG* done, INT step, BOOL vertical, Part part);
    // The tile holding m_ptProbe: the neighbour after `previous` along the
    // run, the last one used, its grid cell, or the first found from the
    // start.
    CPixelBuffer* FindTile(INT previous, BOOL vertical);
    // The index of the grid cell holding m_ptProbe, or -1.
    INT GridIndex() const;
    void DeleteTiles();
    // Whether the source has memory and every tile is the source or views
    // its rows.
    bool TilesViewSource();

    CGfxObjList<CPixelBuffer> m_Tiles;
    CPixelBuffer* m_pSource = nullptr;
    CGfxRect m_rcArea;
    CGfxPoint m_ptProbe;
    INT m_nSubPixelMask = 7;
    INT m_nTileRows = 0;
    INT m_nTileColumns = 0;
    INT m_nLastTile = 0;
    bool m_bTilesViewSource = false;
};
