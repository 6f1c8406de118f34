/*
 * Turns 32-bit screen pixels into PNG files and back, through FFmpeg. Writing copies the pixels
 * into an RGB24 picture, encodes it in memory and only then goes to disk, so a failed encode
 * touches no file. Reading loads the whole file, decodes it, converts to RGB24 where needed and
 * packs each pixel into a word.
 */
#include "Platform/Display/PngFile.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "Platform/Av/Av.h"
#include "Platform/Win/Kernel/Files.h"

namespace display {

namespace {

// Writes a ".partial" file beside `path` and moves it over `path` only once
// it is written whole, so a failed snapshot leaves no file and an older one
// intact.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string partial = path + ".partial";
    HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // A packet's size is an int, so the bytes fit one call.
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const BOOL closed = CloseHandle(file);
    // Tested left to right, so the move is tried only after a full write and a successful close.
    if (!wrote || !closed || written != bytes.size()
        || !MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(partial.c_str());
        return false;
    }
    return true;
}

void CopyRgbRows(const DWORD* pixels, LONG width, LONG height, size_t stride, AVFrame* picture)
{
    for (LONG y = 0; y < height; ++y) {
        const DWORD* from = pixels + static_cast<size_t>(y) * stride;
        // stride counts pixels, while linesize counts bytes and may include padding, so each side
        // works out its own row start.
        uint8_t* to = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
        for (LONG x = 0; x < width; ++x) {
            // 0x00123456 becomes the bytes 0x12, 0x34, 0x56; the casts drop the higher bits.
            to[3 * x] = static_cast<uint8_t>(from[x] >> 16);
            to[3 * x + 1] = static_cast<uint8_t>(from[x] >> 8);
            to[3 * x + 2] = static_cast<uint8_t>(from[x]);
        }
    }
}

} // namespace

bool EncodePng(const DWORD* pixels, LONG width, LONG height, size_t stride, std::vector<BYTE>* png)
{
    // With a stride below the width, rows would overlap and the last one could read past the end
    // of the pixels.
    if (!png || !pixels || width <= 0 || height <= 0 || stride < static_cast<size_t>(width))
        return false;
    av::CodecPtr encoder;
    const int opened = av::OpenEncoder(AV_CODEC_ID_PNG, encoder, [&](AVCodecContext& context) {
        context.width = width;
        context.height = height;
        context.pix_fmt = AV_PIX_FMT_RGB24;
        context.time_base = AVRational{1, 1};
    });
    if (opened < 0)
        return false;
    av::FramePtr picture = av::AllocatePicture(AV_PIX_FMT_RGB24, width, height);
    if (!picture)
        return false;
    CopyRgbRows(pixels, width, height, stride, picture.get());
    return av::EncodePicture(encoder.get(), picture.get(), *png) == 0;
}

bool WritePng(const std::string& path, const DWORD* pixels, LONG width, LONG height, size_t stride)
{
    std::vector<uint8_t> bytes;
    return EncodePng(pixels, width, height, stride, &bytes) && WriteWhole(path, bytes);
}

bool ReadPng(const std::string& path, std::vector<DWORD>* pixels, LONG* width, LONG* height)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives no bytes, which the test below turns into false.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    av::CodecPtr decoder;
    av::FramePtr decoded(av_frame_alloc());
    if (bytes.empty() || !decoded || av::OpenDecoder(AV_CODEC_ID_PNG, decoder) < 0 ||
        av::DecodePicture(decoder.get(), bytes, decoded.get()) < 0)
        return false;
    // A picture already in RGB24 is moved, not converted; any other format goes through the
    // converter. The caller's outputs are written only once this has succeeded, so a failure
    // leaves them as they were.
    av::FramePtr rgb = decoded->format == AV_PIX_FMT_RGB24
                           ? std::move(decoded)
                           : av::ConvertPicture(decoded.get(), AV_PIX_FMT_RGB24, SWS_POINT);
    if (!rgb)
        return false;
    *width = rgb->width;
    *height = rgb->height;
    pixels->resize(static_cast<size_t>(rgb->width) * static_cast<size_t>(rgb->height));
    for (int y = 0; y < rgb->height; ++y) {
        const uint8_t* row = rgb->data[0] + static_cast<ptrdiff_t>(y) * rgb->linesize[0];
        DWORD* to = pixels->data() + static_cast<size_t>(y) * static_cast<size_t>(rgb->width);
        for (int x = 0; x < rgb->width; ++x)
            to[x] = (DWORD{row[3 * x]} << 16) | (DWORD{row[3 * x + 1]} << 8) | row[3 * x + 2];
    }
    return true;
}

} // namespace display
