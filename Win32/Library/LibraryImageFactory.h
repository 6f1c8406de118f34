#pragma once
// The library's one access point to its pictures: a process-wide surface
// factory shared by every library item and window, two picture caches, the
// MIB image block (MibCodec.h), the "LibUI" store of interface pictures and
// the drawing operations of the items and views.
//
// Life: the factory is made by the first AddUse and released when the use
// count returns to 0; a Handle embedded in a picture owner takes one use
// for its lifetime. The id cache (bitmap resources) and the scale transform
// go with the factory; the name cache ("LibUI" streams) lives for the whole
// run. Without a factory every operation gives null or does nothing.
//
// Pictures are counted references to 32-bit premultiplied ARGB surfaces;
// whoever stores one holds a reference. Drawing clips to the source's and
// the target's bounds; a frame or band whose tiles come out 0 pixels wide
// or high draws nothing.
//
// Threads: the UI thread only. The scale lock, held around every use of the
// scale transform, is the only lock, and is never held with another.

#include "Platform/Com/ComPtr.h"
#include "Platform/Com/Storage.h"
#include "Platform/Mfc/File.h"
#include "Platform/Mfc/String.h"
#include "Platform/Outside/DXTransform/DXTransform.h"

using LibraryPicture = com::ComPtr<IDXSurface>;

class LibraryImageFactory {
public:
    // One use of the factory for as long as the owner lives.
    class Handle {
    public:
        Handle() { LibraryImageFactory::AddUse(); }
        ~Handle() { LibraryImageFactory::ReleaseUse(); }
        Handle(const Handle&) { LibraryImageFactory::AddUse(); }
        Handle& operator=(const Handle&) { return *this; }
    };

    static void AddUse();
    static void ReleaseUse();
    static int GetUseCount();
    static bool HasFactory();

    // A width x height surface of `format` (null: premultiplied ARGB32),
    // or the DIB-section fallback when the factory refuses; null without a
    // factory.
    static LibraryPicture CreateSurface(LONG width, LONG height, const GUID* format = nullptr);
    // A device context on the picture's pixels while the lock lives; with
    // a region, on that region only (its top left is the context's 0, 0),
    // which costs in proportion to the region.
    static com::ComPtr<IDXDCLock> GetSurfaceDC(IDXSurface* picture, const RECT* region = nullptr);
    // Copies the whole picture to (x, y) of a device context, as a BitBlt
    // of its device context would, reading the pixels once.
    static void CopyToDC(IDXSurface* picture, HDC dc, LONG x, LONG y);
    // The picture's pixels for reading and writing, premultiplied.
    static com::ComPtr<IDXARGBReadWritePtr> LockPixels(IDXSurface* picture);
    // The picture's size; 0 by 0 for null.
    static SIZE GetSize(IDXSurface* picture);

    // One MIB block at the file's position; null for a refused block, a
    // failing file or no factory.
    static LibraryPicture ReadImageBlock(CFile* file);
    // Writes the picture as a raw MIB block; false when the file fails.
    static bool WriteImageBlock(CFile* file, IDXSurface* picture);

    // A stream of an open storage: ".MIB" streams as MIB blocks, others as
    // BMP or PNG pictures; null when missing or unreadable. Not cached.
    static LibraryPicture LoadStreamImage(IStorage* storage, LPCSTR streamName);
    // The "LibUI" store of the program folder, open for reading with
    // writers shut out; null when it cannot be opened.
    static com::ComPtr<IStorage> OpenUIStore();
    // A stream of the "LibUI" store in the program folder, cached by name.
    static LibraryPicture LoadUIImage(LPCSTR streamName);
    // Forgets the pictures of the name cache (the store has changed).
    static void ForgetUIImages();
    // A bitmap of the bitmap module as a picture, cached by id while the
    // factory lives.
    static LibraryPicture LoadResourceImage(UINT bitmapId);
    // A new width x height picture (0: the bitmap's size) with bitmap
    // `bitmapId` of the bitmap module drawn unscaled at its top left; null
    // when the bitmap does not load. Not cached.
    static LibraryPicture MakeBitmapPicture(UINT bitmapId, LONG width = 0, LONG height = 0);

    // Copies the cell (cellX, cellY, cellWidth x cellHeight) of the source
    // to (x, y); a cell size of 0 or at least the source's means all of it.
    static void DrawCell(IDXSurface* target, LONG x, LONG y, IDXSurface* source, bool blend, bool dither,
                         LONG cellWidth, LONG cellHeight, LONG cellX, LONG cellY);
    // Scales the whole source into (x, y, width, height); quality 1.0 when
    // highQuality, else 0.1.
    static void DrawScaled(IDXSurface* target, LONG x, LONG y, LONG width, LONG height, IDXSurface* source,
                           bool highQuality, bool blend, bool dither);
    // Draws the picture as nine slices around (x, y, width, height): the
    // corners keep their size, edges and centre repeat.
    static void DrawFrame(IDXSurface* target, LONG x, LONG y, LONG width, LONG height, IDXSurface* picture,
                          bool blend, bool dither);
    // One band of height bandHeight from source row sourceY: caps of
    // capWidth, the middle repeated across width.
    static void DrawThreeSlice(IDXSurface* target, LONG x, LONG y, LONG width, IDXSurface* picture, bool blend,
                               bool dither, LONG capWidth, LONG bandHeight, LONG sourceY);
};

// An ANSI (UTF-8) text as a new wide string for the caller to free with
// SysFreeString; length -1 means up to the terminator.
BSTR AnsiToBstr(LPCSTR text, int length);
