/*
 * Turns pictures into blocks on a CFile and back, with the pixels either stored as they are or
 * split into colour planes and run-length coded. Reading passes from the guard in ReadBlock
 * through the size checks of ReadBlockUnguarded to DecodePlanes; writing passes from WriteBlock to
 * EncodePlanes. Decoder and encoder share kPlaneByte, so changing it changes the format for both
 * at once.
 */
#include "Win32/Library/MibCodec.h"

#include <algorithm>

#include "Platform/Mfc/Object.h"

namespace mib {
namespace {

// Plane order in the coded form and the byte each plane fills in a pixel.
constexpr int kPlaneByte[4] = {2, 1, 0, 3};

// Building the value byte by byte makes it independent of alignment and of the machine's byte
// order: 00 01 00 00 gives 256.
DWORD GetDword(const BYTE* in)
{
    return static_cast<DWORD>(in[0]) | static_cast<DWORD>(in[1]) << 8 | static_cast<DWORD>(in[2]) << 16 |
           static_cast<DWORD>(in[3]) << 24;
}

void PutDword(BYTE* out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<BYTE>(value >> (8 * i));
}

// CFile::Read takes a UINT length, so a 64-bit count is read in steps of at most 1 GiB. A short
// read counts as failure.
bool ReadExactly(CFile* file, void* buffer, ULONGLONG count)
{
    BYTE* out = static_cast<BYTE*>(buffer);
    while (count > 0) {
        const UINT step = static_cast<UINT>(std::min<ULONGLONG>(count, 1u << 30));
        if (file->Read(out, step) != step)
            return false;
        out += step;
        count -= step;
    }
    return true;
}

// The most values a coded byte stands for: a run of three bytes stands for
// at most 255.
constexpr ULONGLONG kMostValuesPerCodedByte = 255 / 3;

ULONGLONG RemainingBytes(CFile* file)
{
    const ULONGLONG length = file->GetLength();
    const ULONGLONG position = file->GetPosition();
    // The unsigned subtraction would wrap to a huge number for a position past the end, and the
    // size checks would then let everything through.
    return position < length ? length - position : 0;
}

bool ReadBlockUnguarded(CFile* file, Image& image)
{
    BYTE header[kHeaderSize];
    if (file->Read(header, kHeaderSize) != kHeaderSize)
        return false;
    const DWORD width = GetDword(header);
    const DWORD height = GetDword(header + 4);
    if (!IsAcceptableSize(width, height))
        return false;
    // With both sides at most 16384 this is at most 2^30 bytes, so the casts to size_t below lose
    // nothing.
    const ULONGLONG size = static_cast<ULONGLONG>(width) * height * 4;
    if (header[8] == 0) {
        if (size > RemainingBytes(file))
            return false;
        image.pixels.resize(static_cast<size_t>(size));
        if (!ReadExactly(file, image.pixels.data(), size))
            return false;
    } else {
        BYTE countBytes[4];
        if (file->Read(countBytes, 4) != 4)
            return false;
        const DWORD count = GetDword(countBytes);
        if (count > RemainingBytes(file))
            return false;
        // A few coded bytes may claim a picture of a gigabyte: the four
        // planes must fit in what the count can stand for before the
        // pixels are taken.
        if (size > ULONGLONG{count} * kMostValuesPerCodedByte)
            return false;
        // For example, 12 coded bytes stand for at most 12 x 85 = 1020 bytes: a 255 x 1 picture
        // with one full run per plane.
        std::vector<BYTE> coded(count);
        if (!ReadExactly(file, coded.data(), count))
            return false;
        image.pixels.resize(static_cast<size_t>(size));
        if (!DecodePlanes(coded.data(), coded.size(), width, height, image.pixels.data()))
            return false;
    }
    // The sides are set last, so after a refusal the image may hold resized pixels beside its old
    // width and height.
    image.width = width;
    image.height = height;
    return true;
}

} // namespace

bool IsAcceptableSize(DWORD width, DWORD height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

bool DecodePlanes(const BYTE* data, size_t count, DWORD width, DWORD height, BYTE* pixels)
{
    const size_t planeSize = static_cast<size_t>(width) * height;
    size_t in = 0;
    for (int plane = 0; plane < 4; ++plane) {
        BYTE* out = pixels + kPlaneByte[plane];
        size_t filled = 0;
        while (filled < planeSize) {
            if (in >= count)
                return false;
            const BYTE byte = data[in++];
            if (byte != kEscape) {
                out[4 * filled++] = byte;
                continue;
            }
            if (count - in < 2)
                return false;
            const size_t run = data[in];
            const BYTE value = data[in + 1];
            in += 2;
            // Checking against the room left keeps a run inside its own plane. A run of 0 writes
            // nothing, but the loop still ends because its three bytes are consumed.
            if (run > planeSize - filled)
                return false;
            for (size_t i = 0; i < run; ++i)
                out[4 * filled++] = value;
        }
    }
    return true;
}

std::vector<BYTE> EncodePlanes(const BYTE* pixels, DWORD width, DWORD height)
{
    const size_t planeSize = static_cast<size_t>(width) * height;
    std::vector<BYTE> coded;
    for (int plane = 0; plane < 4; ++plane) {
        const BYTE* in = pixels + kPlaneByte[plane];
        size_t i = 0;
        while (i < planeSize) {
            const BYTE value = in[4 * i];
            size_t run = 1;
            while (i + run < planeSize && run < 255 && in[4 * (i + run)] == value)
                ++run;
            // Two equal values take two bytes plain and three escaped, so a run is escaped only
            // from three on. A 0x18 is escaped at any length, or the decoder would read it as the
            // start of a run. In hex, 300 values of 07 become 18 FF 07 18 2D 07.
            if (run >= 3 || value == kEscape) {
                coded.insert(coded.end(), {kEscape, static_cast<BYTE>(run), value});
            } else {
                coded.insert(coded.end(), run, value);
            }
            i += run;
        }
    }
    return coded;
}

bool ReadBlock(CFile* file, Image& image)
{
    if (file == nullptr)
        return false;
    try {
        return ReadBlockUnguarded(file, image);
    } catch (CException* error) {
        // MFC throws exceptions by pointer, and the handler that ends one has to delete it.
        error->Delete();
        return false;
    }
}

void WriteBlock(CFile* file, const Image& image, bool coded)
{
    // The last four bytes hold the coded count; a raw block writes only the first nine.
    BYTE header[kHeaderSize + 4];
    PutDword(header, image.width);
    PutDword(header + 4, image.height);
    header[8] = coded ? 1 : 0;
    if (!coded) {
        file->Write(header, kHeaderSize);
        file->Write(image.pixels.data(), static_cast<UINT>(image.pixels.size()));
        return;
    }
    const std::vector<BYTE> data = EncodePlanes(image.pixels.data(), image.width, image.height);
    PutDword(header + kHeaderSize, static_cast<DWORD>(data.size()));
    file->Write(header, sizeof(header));
    file->Write(data.data(), static_cast<UINT>(data.size()));
}

} // namespace mib
