#pragma once
// What the library keeps per pixel type (1 one bit, 2 four-bit indexed, 3
// eight-bit indexed, 4 four-bit grey, 5 eight-bit grey, 6 16-bit 5-6-5, 7
// 24-bit blue-green-red): the buffer class of its colour planes and of a
// whole pixel, and the factories that make and copy buffers by type.

#include "Platform/Win/Base/WinTypes.h"

class CPixelBuffer;

struct PixelFormat {
    INT type;
    // Bits of one sample of a colour plane, and of one whole pixel.
    WORD planeBits;
    WORD pixelBits;
    // The colour planes of an image of the type.
    INT colourPlanes;
    // The mask that keeps a fill value within the plane's sample range.
    BYTE fillMask;
};

// The format of a pixel type 1-7, or null.
const PixelFormat* PixelFormatOf(INT pixelType);
// A new, uninitialised buffer of the class that stores `bits` per sample
// (1, 4, 8, 16 or 24); null for other sizes or when memory is short.
CPixelBuffer* NewPixelBufferOfBits(WORD bits);
// A copy made with the format class's copy constructor; null when memory is
// short.
CPixelBuffer* CopyPixelBuffer(const CPixelBuffer& buffer);
