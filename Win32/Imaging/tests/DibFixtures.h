#pragma once
// DIB sections for tests and benchmarks of the drawing layer: a top-down
// section of a given depth whose pixel memory the caller fills directly.

#include "Platform/Win/Gdi/Gdi.h"

// A top-down w x h section of `bits` per pixel; `pixels` (may be null)
// receives its memory. Null when it cannot be made.
inline HBITMAP NewTopDownSection(LONG width, LONG height, WORD bits, void** pixels = nullptr)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    void* memory = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    if (pixels != nullptr)
        *pixels = memory;
    return section;
}
