#pragma once
// Helpers of the picture tests: surfaces filled from and read into plain
// pixel lists (0xAARRGGBB, premultiplied), and MIB blocks as bytes.

#include <vector>

#include "Win32/Library/LibraryImageFactory.h"

namespace library_test {

using Pixels = std::vector<DWORD>;
using Bytes = std::vector<BYTE>;

LibraryPicture MakePicture(LONG width, LONG height, const Pixels& pixels);
Pixels ReadPixels(IDXSurface* picture);
// A picture whose pixel (x, y) is opaque with red x and green y.
LibraryPicture NumberedPicture(LONG width, LONG height);
DWORD Numbered(LONG x, LONG y);

void AppendDword(Bytes& bytes, DWORD value);
// A MIB header: width, height and the flag.
Bytes MibHeader(DWORD width, DWORD height, BYTE flag);

} // namespace library_test
