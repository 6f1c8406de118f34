/*
 * Wraps the caller's DIB bits in a temporary FFmpeg frame, without copying them, and converts that
 * frame to the pixel format asked for. The row size and pixel format helpers describe the memory
 * layout; the result is a separate picture.
 */
#include "Platform/Vfw/DibPicture.h"

#include <cstdlib>
#include <cstring>

#include "Platform/Av/DecodedPictures.h"
#include "Platform/Av/Picture.h"

namespace vfw {

DWORD DibStride(LONG width, WORD bitCount)
{
    // Rounds up to 32 bits: width 10 at 24 bits is 240 bits, giving 32 bytes rather than 30. The
    // 64-bit product keeps large widths from overflowing.
    return static_cast<DWORD>((static_cast<std::int64_t>(width) * bitCount + 31) / 32 * 4);
}

AVPixelFormat DibPixelFormat(WORD bitCount)
{
    switch (bitCount) {
    case 8:
        return AV_PIX_FMT_PAL8;
    case 16:
        return AV_PIX_FMT_RGB555LE;
    case 24:
        return AV_PIX_FMT_BGR24;
    case 32:
        return AV_PIX_FMT_BGR0;
    default:
        return AV_PIX_FMT_NONE;
    }
}

av::FramePtr ConvertDib(const BITMAPINFOHEADER& header, const void* bits, AVPixelFormat target)
{
    const AVPixelFormat source = DibPixelFormat(header.biBitCount);
    if (source == AV_PIX_FMT_NONE || bits == nullptr || header.biWidth <= 0 || header.biHeight == 0)
        return nullptr;
    av::FramePtr view(av_frame_alloc());
    if (!view)
        return nullptr;
    const int height = std::abs(header.biHeight);
    const int stride = static_cast<int>(DibStride(header.biWidth, header.biBitCount));
    auto* first = static_cast<uint8_t*>(const_cast<void*>(bits));
    view->format = source;
    view->width = header.biWidth;
    view->height = height;
    // Bottom-up rows are read from the last row up, with a negative stride.
    if (header.biHeight > 0) {
        // For 480 rows of 1920 bytes this points 479 * 1920 bytes in, at the top row of the
        // picture.
        view->data[0] = first + static_cast<std::ptrdiff_t>(height - 1) * stride;
        view->linesize[0] = -stride;
    } else {
        view->data[0] = first;
        view->linesize[0] = stride;
    }
    // Declared at function level because the view points into it until the conversion is done.
    uint32_t palette[256] = {};
    if (source == AV_PIX_FMT_PAL8) {
        // A count of 0 means the full 256 colours, and larger counts are cut to the array's size.
        const DWORD used = header.biClrUsed == 0 || header.biClrUsed > 256 ? 256 : header.biClrUsed;
        // The table is read from memory right behind the header, so 8-bit callers must pass the
        // header in place, not a copy of it alone.
        const auto* colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(&header) + header.biSize);
        for (DWORD i = 0; i < used; ++i)
            palette[i] = 0xFF000000u | static_cast<uint32_t>(colours[i].rgbRed) << 16
                         | static_cast<uint32_t>(colours[i].rgbGreen) << 8 | colours[i].rgbBlue;
        view->data[1] = reinterpret_cast<uint8_t*>(palette);
        view->linesize[1] = 0;
    }
    // A picture as a decoder made it is converted from the decoder's YUV.
    const av::FramePtr decoded =
        av::FindDecoded({view->data[0], view->linesize[0], view->width, view->height, source});
    av::FramePtr converted = av::ConvertPicture(decoded ? decoded.get() : view.get(), target);
    // The view owns no buffers; it only lent the DIB's.
    std::memset(view->data, 0, sizeof view->data);
    return converted;
}

} // namespace vfw
