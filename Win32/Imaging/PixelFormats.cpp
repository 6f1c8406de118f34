/*
 * Maps pixel types and sample sizes to the buffer classes that store them. A fixed table holds the
 * figures per type, one factory picks a class from the bits per sample, and another copies a
 * buffer as the class its type code names. Both factories use non-throwing new and hand the buffer
 * to the caller, who must test for null.
 */
#include "Win32/Imaging/PixelFormats.h"

#include <new>

#include "Win32/Imaging/PixelBuffer1.h"
#include "Win32/Imaging/PixelBuffer16.h"
#include "Win32/Imaging/PixelBuffer24.h"
#include "Win32/Imaging/PixelBuffer4.h"
#include "Win32/Imaging/PixelBuffer8.h"

namespace {

constexpr PixelFormat kFormats[] = {
    {1, 1, 1, 1, 0x01},  {2, 4, 4, 1, 0x0F},  {3, 8, 8, 1, 0xFF},  {4, 4, 4, 1, 0x0F},
    {5, 8, 8, 1, 0xFF},  {6, 16, 16, 1, 0xF8}, {7, 8, 24, 3, 0xFF},
};

template <typename T>
CPixelBuffer* CopyAs(const CPixelBuffer& buffer)
{
    return new (std::nothrow) T(static_cast<const T&>(buffer));
}

} // namespace

const PixelFormat* PixelFormatOf(INT pixelType)
{
    for (const PixelFormat& format : kFormats) {
        if (format.type == pixelType)
            return &format;
    }
    return nullptr;
}

CPixelBuffer* NewPixelBufferOfBits(WORD bits)
{
    switch (bits) {
    case 1:
        return new (std::nothrow) CPixelBuffer1;
    case 4:
        return new (std::nothrow) CPixelBuffer4;
    case 8:
        return new (std::nothrow) CPixelBuffer8;
    case 16:
        return new (std::nothrow) CPixelBuffer16;
    case 24:
        return new (std::nothrow) CPixelBuffer24;
    default:
        return nullptr;
    }
}

CPixelBuffer* CopyPixelBuffer(const CPixelBuffer& buffer)
{
    // CopyAs casts without a check, so each code must lead to the class that reports it. Type 5
    // buffers report 3 and need no case.
    switch (buffer.GetTypeCode()) {
    case 1:
        return CopyAs<CPixelBuffer1>(buffer);
    case 2:
        return CopyAs<CPixelBuffer4>(buffer);
    case 3:
        return CopyAs<CPixelBuffer8>(buffer);
    case 6:
        return CopyAs<CPixelBuffer16>(buffer);
    default:
        return CopyAs<CPixelBuffer24>(buffer);
    }
}
