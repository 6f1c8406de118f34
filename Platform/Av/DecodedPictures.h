#pragma once
// The decoders' YUV pictures, remembered by the RGB picture each was
// converted to. A picture travels from a decoder to an encoder as 8-bit
// RGB, where the effects and transitions draw; converting it there and back
// clips every colour that lies outside RGB's cube and rounds the rest,
// which costs a frame several dB against its source. An encoder given RGB
// rows that nothing changed since a decoder made them encodes the decoder's
// own YUV picture instead, as if the picture had never left YUV.
//
// A picture is known by a digest of its rows: a picture an effect drew on,
// however slightly, is not found and is converted from its RGB as before.
// Only each decoder's last few pictures are remembered, enough for the
// frames in flight between its reader and the writer of a production.

#include <cstdint>
#include <memory>

#include "Platform/Av/Pointers.h"

namespace av {

// Packed RGB rows: `first` is the top row, the next row `stride` bytes on
// (negative for a bottom-up bitmap read from its last row).
struct RgbRows {
    const uint8_t* first = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
};

// One decoder's remembered pictures, which FindDecoded searches while the
// memory lives. Remember keeps `decoded` (a new reference to it) as the
// source of `rgb`, the picture the decoder converted it to at the same
// size, in place of the oldest of the decoder's kPictures; only 24-bit BGR
// rows are remembered, those being what the programs' readers take. The
// rows are read there and then, and are free to change afterwards.
// Retire, for a decoder that stops, and the end of the memory let its
// pictures go, but for the newest, which stays findable until the next
// decoder retires.
class DecodedMemory {
public:
    // The pictures between a decoder and the encoder that looks them up:
    // the one its reader holds, the one its grab pin queues and the one the
    // decoder delivers, and those a writer's graph queues before its
    // encoder (the DV writer's).
    static constexpr int kPictures = 6;

    DecodedMemory();
    ~DecodedMemory();
    DecodedMemory(const DecodedMemory&) = delete;
    DecodedMemory& operator=(const DecodedMemory&) = delete;

    void Remember(const AVFrame* decoded, const RgbRows& rgb);
    void Retire();

    struct Ring;

private:
    std::unique_ptr<Ring> m_ring;
};

// The decoded picture `rgb` was converted from, when its rows are still
// exactly as converted; null otherwise.
FramePtr FindDecoded(const RgbRows& rgb);

// Converts the decoded picture FindDecoded has for `rgb` into `picture`, a
// picture of the encoder's format at the same size: DV's 4:1:1 to 4:2:0 or
// to itself by copying the luma; false when there is none (or `picture` is
// of another size), and the caller converts `rgb` itself.
bool ConvertFromDecoded(const RgbRows& rgb, AVFrame* picture);

} // namespace av
