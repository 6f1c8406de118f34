/*
 * Moves pixel lists into and out of library surfaces through a locked pixel pointer, and builds
 * the little-endian words and headers that MIB tests feed to the reader. The numbered picture
 * encodes each pixel's position in its colour, so a test can tell where a pixel came from.
 */
#include "Win32/Library/tests/PictureTesting.h"

#include <gtest/gtest.h>

namespace library_test {

LibraryPicture MakePicture(LONG width, LONG height, const Pixels& pixels)
{
    LibraryPicture picture = LibraryImageFactory::CreateSurface(width, height);
    EXPECT_TRUE(picture);
    com::ComPtr<IDXARGBReadWritePtr> pointer = LibraryImageFactory::LockPixels(picture.Get());
    // The descriptor takes a pointer to writable samples, so the caller's const list is copied
    // first.
    Pixels copy = pixels;
    DXPACKEDRECTDESC desc{reinterpret_cast<DXBASESAMPLE*>(copy.data()), TRUE, RECT{0, 0, width, height}, 0};
    EXPECT_EQ(pointer->PackRect(&desc), S_OK);
    return picture;
}

Pixels ReadPixels(IDXSurface* picture)
{
    const SIZE size = LibraryImageFactory::GetSize(picture);
    Pixels pixels(static_cast<size_t>(size.cx * size.cy));
    com::ComPtr<IDXARGBReadWritePtr> pointer = LibraryImageFactory::LockPixels(picture);
    DXPACKEDRECTDESC desc{reinterpret_cast<DXBASESAMPLE*>(pixels.data()), TRUE, RECT{0, 0, size.cx, size.cy}, 0};
    EXPECT_EQ(pointer->UnpackRect(&desc), S_OK);
    return pixels;
}

DWORD Numbered(LONG x, LONG y)
{
    // Pixel (3, 2) gives 0xFF030200. Coordinates must stay below 256: a larger y would run into
    // red and a larger x into alpha.
    return 0xFF000000u | static_cast<DWORD>(x) << 16 | static_cast<DWORD>(y) << 8;
}

LibraryPicture NumberedPicture(LONG width, LONG height)
{
    Pixels pixels;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            pixels.push_back(Numbered(x, y));
    return MakePicture(width, height, pixels);
}

void AppendDword(Bytes& bytes, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

Bytes MibHeader(DWORD width, DWORD height, BYTE flag)
{
    Bytes bytes;
    AppendDword(bytes, width);
    AppendDword(bytes, height);
    bytes.push_back(flag);
    return bytes;
}

} // namespace library_test
