#pragma once
// The pictures the item kinds make for themselves: a still scaled into a
// new surface, a "LibUI" mark blended over a picture, and the optional picture at the end
// of a clip or template record (an integer 1 and a raw MIB block, or 0).
// Everything drawn through a surface's device context comes out opaque.
// Without a factory every maker gives null. UI thread only.

#include "Win32/Library/LibraryImageFactory.h"

class CIplImage;
class CLibraryRecordFile;

// A new width x height picture of the image stretched to fill it.
LibraryPicture MakeScaledPicture(const CIplImage& image, LONG width, LONG height);
// Blends the "LibUI" picture `name` over the target's top left.
void DrawUIOverlay(IDXSurface* target, LPCSTR name);

// Writes the picture flag and, with a picture, the picture as a raw block.
void WriteRecordPicture(CLibraryRecordFile& record, IDXSurface* picture);
// Reads the picture flag (default 0) and, when it is not 0, the block that
// follows, never past the record's end; null for no picture or a block
// that does not read.
LibraryPicture ReadRecordPicture(CLibraryRecordFile& record);
