#pragma once
// Whether the index of an AVI file can be trusted. FFmpeg's AVI demuxer
// takes the chunks of a file that carries an AVI 1.0 index ('idx1') from
// where that index says they lie: an index whose entries point past the
// file or at other bytes, name chunks the file does not hold there, give
// sizes they do not have, or that ends before the entries it declares (a
// damaged file, or one a faulty writer closed) hands out bytes that are no
// pictures, which decode as black frames or not at all, or cuts the clip
// to what the index holds. Such an index is hidden from the demuxer (read
// as a 'JUNK' chunk, which it passes over): the demuxer then reads the
// chunks of the file's 'movi' list one after another, as it reads a file
// written without an index, and learns where they lie as it goes.
//
// The index is judged by a sample of its entries, each against the chunk
// it points at: the first entries and some spread over the rest, so that a
// long file's index is judged by a few hundred small reads.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace av {

// Reads `size` bytes at `offset` into `bytes`; false when they cannot all
// be read.
using ReadAt = std::function<bool(int64_t offset, uint8_t* bytes, size_t size)>;

// The bytes of an AVI file's 'idx1' chunk: from its tag to its end, or to
// the file's end when the file ends first; none when `begin` is -1.
struct AviIndexBytes {
    int64_t begin = -1;
    int64_t end = -1;
};

// The index of the AVI file of `total` bytes that `read` reads, when it
// cannot be trusted; none when it can, when the file has none (or no
// 'movi' list before it) or is no AVI.
AviIndexBytes UntrustedAviIndex(const ReadAt& read, int64_t total);

// Hides `index` among the `size` bytes at `bytes`, read from the file's
// offset `position`: its tag reads "JUNK", so that the demuxer passes over
// it, and its entries read as zeros, which name no chunk, so that a demuxer
// that looks for chunks in an index cut short by the file's end finds none.
void HideAviIndex(const AviIndexBytes& index, int64_t position, uint8_t* bytes, size_t size);

} // namespace av
