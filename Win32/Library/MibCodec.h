#pragma once
// The MIB image block, the library's own picture format: u32 width, u32
// height, a u8 flag (0 raw, anything else coded), then either w x h pixels
// of four bytes (blue, green, red, alpha, premultiplied, rows top to
// bottom) or a u32 byte count n and n bytes holding four planes (red,
// green, blue, alpha) of w x h values each. In a plane a byte other than
// 0x18 is one value; 0x18, c, v stands for c copies of v, so a value 0x18
// itself is written as a run of one.
//
// Blocks come from files and streams that nobody vouches for: everything
// is checked before memory is taken. A side of 0 or above kMaxSide, a raw
// block longer than the bytes that remain, a coded count past the data or
// too short to stand for the four planes (a run of three bytes stands for
// at most 255 values), a run past the end of its plane and planes that
// stop short are all refused; the reader never writes past the pixels or
// reads past the data.

#include <cstddef>
#include <vector>

#include "Platform/Mfc/File.h"
#include "Platform/Win/Base/WinTypes.h"

namespace mib {

constexpr BYTE kEscape = 0x18;
constexpr DWORD kMaxSide = 16384;
constexpr DWORD kHeaderSize = 9;

// Pixels in the block's own order: blue, green, red, alpha, premultiplied.
struct Image {
    DWORD width = 0;
    DWORD height = 0;
    std::vector<BYTE> pixels;
};

// True for a size a block may have: both sides 1 to kMaxSide.
bool IsAcceptableSize(DWORD width, DWORD height);

// Decodes `count` coded bytes into the four planes of a width x height
// picture (pixels must hold width x height x 4 bytes). False, with the
// pixels in an unspecified state, when the data are not exactly such
// planes: a run past its plane, or data ending before the last plane.
bool DecodePlanes(const BYTE* data, size_t count, DWORD width, DWORD height, BYTE* pixels);

// The coded bytes of a picture: runs of three or more and every 0x18
// become escapes, runs split at 255.
std::vector<BYTE> EncodePlanes(const BYTE* pixels, DWORD width, DWORD height);

// Reads one block at the file's position. False when the block is refused
// or the file fails; the position is then unspecified.
bool ReadBlock(CFile* file, Image& image);

// Writes one block, raw or coded; errors of the file pass on to the caller.
void WriteBlock(CFile* file, const Image& image, bool coded);

} // namespace mib
