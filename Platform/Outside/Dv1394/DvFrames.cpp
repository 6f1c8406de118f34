/*
 * Moves DV frames between their plain bytes and the two packet layouts, and makes test pictures
 * that can be read back. DvFrameToPackets and DvPacketsToFrame handle fixed-size transmit buffers,
 * while DvPutPacket and DvNextPacket append to and walk the length-prefixed records of a receive
 * buffer. DvTestFrame draws a number into the picture as blocks and encodes it, and
 * DvTestFrameNumber samples the same places after decoding, so both must agree on the block
 * layout.
 */
#include "Platform/Outside/Dv1394/DvFrames.h"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "Platform/Av/Av.h"
#include "Platform/Outside/Dv1394/Dvavi.h"

namespace {

constexpr int kWidth = 720;
constexpr int kBits = 16;
constexpr int kBlockWidth = kWidth / kBits;

void Put32(BYTE* at, DWORD value) { std::memcpy(at, &value, 4); }

} // namespace

int DvPacketsPerFrame(BOOL system625) { return system625 ? 300 : 250; }

BOOL DvFrameIs625(const BYTE* frame) { return (frame[3] & 0x80) != 0; }

// Only bytes 2, 3 and 5 vary. Byte 1 counts 4-byte words: 0x78 is 120, the 480 data bytes.
void DvCipHeader(BYTE* header, BOOL system625, BYTE counter, BOOL repeat)
{
    header[0] = 0x00;
    header[1] = 0x78;
    header[2] = repeat ? kDvCipRepeat : 0;
    header[3] = counter;
    header[4] = 0x80;
    header[5] = system625 ? 0x80 : 0x00;
    header[6] = 0xFF;
    header[7] = 0xFF;
}

void DvFrameToPackets(const BYTE* frame, BOOL system625, BOOL repeat, BYTE* buffer)
{
    const int packets = DvPacketsPerFrame(system625);
    for (int i = 0; i < packets; ++i) {
        BYTE* packet = buffer + static_cast<size_t>(i) * kDvPacketSize;
        // The counter is one byte and wraps: in a 300-packet frame packet 256 carries 0 and packet
        // 299 carries 43.
        DvCipHeader(packet, system625, static_cast<BYTE>(i), repeat);
        std::memcpy(packet + kDvCipHeader, frame + static_cast<size_t>(i) * kDvPacketData, kDvPacketData);
    }
}

// Copies while it checks, so on FALSE frame may hold part of the data and *repeat is untouched.
// The repeat mark is the one of the last packet.
BOOL DvPacketsToFrame(const BYTE* buffer, BOOL system625, BYTE* frame, BOOL* repeat)
{
    const int packets = DvPacketsPerFrame(system625);
    BOOL repeated = FALSE;
    for (int i = 0; i < packets; ++i) {
        const BYTE* packet = buffer + static_cast<size_t>(i) * kDvPacketSize;
        if (packet[1] != 0x78 || packet[4] != 0x80 || ((packet[5] & 0x80) != 0) != (system625 != 0) ||
            packet[3] != static_cast<BYTE>(i))
            return FALSE;
        repeated = (packet[2] & kDvCipRepeat) != 0;
        std::memcpy(frame + static_cast<size_t>(i) * kDvPacketData, packet + kDvCipHeader, kDvPacketData);
    }
    if (repeat != nullptr)
        *repeat = repeated;
    return TRUE;
}

// next is set for Empty and Bad records too, so a reader can step over them; on End packet is left
// as it was.
DvPacketResult DvNextPacket(const BYTE* buffer, size_t size, size_t offset, DvPacket* packet)
{
    if (buffer == nullptr || offset + 4 > size)
        return DvPacketResult::End;
    DWORD length = 0;
    std::memcpy(&length, buffer + offset, 4);
    if (length == 0)
        return DvPacketResult::End;
    const size_t begin = offset + 4;
    if (length > size - begin) {
        // A record that runs past the buffer ends it.
        return DvPacketResult::End;
    }
    const BYTE* bytes = buffer + begin;
    if (packet != nullptr)
        packet->next = begin + length;
    if (length == kDvCipHeader)
        return DvPacketResult::Empty;
    if (length != kDvPacketSize || bytes[1] != 0x78 || bytes[4] != 0x80)
        return DvPacketResult::Bad;
    if (packet != nullptr) {
        packet->data = bytes + kDvCipHeader;
        packet->is625 = (bytes[5] & 0x80) != 0;
        const BYTE* dif = packet->data;
        // The DIF block ID: section type 0 (header), sequence 0 and block 0 occur together only at
        // the start of a frame.
        packet->frameStart = (dif[0] >> 5) == 0 && (dif[1] >> 4) == 0 && dif[2] == 0;
    }
    return DvPacketResult::Data;
}

BOOL DvPutPacket(BYTE* buffer, size_t size, size_t* offset, const BYTE* cipAndData, DWORD length)
{
    // A 488-byte packet takes 492 bytes and needs 496 free. The closing 0 lies at the new *offset,
    // where the next record overwrites it.
    if (*offset + 4 + length + 4 > size)
        return FALSE;
    Put32(buffer + *offset, length);
    std::memcpy(buffer + *offset + 4, cipAndData, length);
    *offset += 4 + length;
    Put32(buffer + *offset, 0);
    return TRUE;
}

std::vector<BYTE> DvTestFrame(uint32_t number, const BYTE timecode[4], BOOL system625, BOOL camera)
{
    // The encoders are static and shared, so the lock is held for the whole call.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    av::QuietLogs();
    const int height = system625 ? 576 : 480;
    const AVPixelFormat format = system625 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    static av::CodecPtr encoders[2];
    av::CodecPtr& encoder = encoders[system625 ? 1 : 0];
    if (!encoder) {
        if (av::OpenEncoder(AV_CODEC_ID_DVVIDEO, encoder, [&](AVCodecContext& context) {
                context.width = kWidth;
                context.height = height;
                context.pix_fmt = format;
                context.time_base = system625 ? AVRational{1, 25} : AVRational{1001, 30000};
            }) < 0)
            return {};
    }
    av::FramePtr picture = av::AllocatePicture(format, kWidth, height);
    if (!picture)
        return {};
    // Bars of grey (brighter in camera mode), then the number and timecode.
    for (int y = 0; y < height; ++y) {
        BYTE* row = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
        for (int x = 0; x < kWidth; ++x)
            row[x] = static_cast<BYTE>((camera ? 96 : 48) + (x * 96) / kWidth);
    }
    auto block = [&](int column, int top, int bottom, BOOL on) {
        for (int y = top; y < bottom; ++y) {
            BYTE* row = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
            // Four pixels are left grey on each side, so a block is 37 wide; 235 and 16 are video
            // white and black.
            std::fill(row + column * kBlockWidth + 4, row + (column + 1) * kBlockWidth - 4, on ? 235 : 16);
        }
    };
    // Highest bit first: number 5 lights blocks 13 and 15. Bits above the lowest 16 are not drawn.
    for (int bit = 0; bit < kBits; ++bit)
        block(bit, 16, 80, (number >> (kBits - 1 - bit)) & 1);
    // Each byte takes four columns and two rows, timecode[3] leftmost; even values of bit fall in
    // the upper row.
    for (int i = 0; i < 4; ++i)
        for (int bit = 0; bit < 8; ++bit)
            block(i * 4 + bit / 2, 96 + (bit % 2) * 16, 108 + (bit % 2) * 16, (timecode[3 - i] >> (7 - bit)) & 1);
    for (int plane = 1; plane < 3; ++plane) {
        const int rows = format == AV_PIX_FMT_YUV420P ? height / 2 : height;
        for (int y = 0; y < rows; ++y)
            std::memset(picture->data[plane] + static_cast<ptrdiff_t>(y) * picture->linesize[plane], 128,
                        static_cast<size_t>(picture->linesize[plane]));
    }
    picture->pts = number;
    std::vector<BYTE> bytes;
    if (av::Encode(encoder.get(), picture.get(), [&bytes](AVPacket* packet) {
            bytes.assign(packet->data, packet->data + packet->size);
            return 0;
        }) < 0)
        return {};
    return bytes;
}

std::vector<BYTE> DvBlankFrame(BOOL system625)
{
    const BYTE none[4] = {0, 0, 0, 0};
    std::vector<BYTE> frame = DvTestFrame(0, none, system625, FALSE);
    // Without an encoder the caller still gets a full frame's length, all zero.
    if (frame.empty())
        frame.assign(system625 ? kDvFrameSize625 : kDvFrameSize525, 0);
    return frame;
}

long DvTestFrameNumber(const BYTE* bgra, int width, int height, int stride)
{
    if (bgra == nullptr || width < kBits || height < 8)
        return -1;
    long number = 0;
    // Samples block centres scaled to the picture: at 360x240, y is 24 and the first x is 11.
    const int y = (48 * height) / 480;
    for (int bit = 0; bit < kBits; ++bit) {
        const int x = ((bit * kBlockWidth + kBlockWidth / 2) * width) / kWidth;
        const BYTE* pixel = bgra + static_cast<ptrdiff_t>(y) * stride + x * 4;
        const int luma = (pixel[0] + pixel[1] + pixel[2]) / 3;
        // Neither black nor white enough, so this is not the pattern.
        if (luma > 100 && luma < 160)
            return -1;
        number = number << 1 | (luma >= 160 ? 1 : 0);
    }
    return number;
}
