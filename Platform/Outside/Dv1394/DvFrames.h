#pragma once
// DV frames and their isochronous packets, shared by the stream library and
// the simulated bus.
//
// A transmit buffer holds the frame as 250 (525/60) or 300 (625/50) packets
// of 488 bytes: an 8-byte CIP header and 480 data bytes (six DIF blocks). A
// receive buffer holds records of a 32-bit little-endian length and that
// many packet bytes (8 for an empty packet), ended by a length of 0.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Win/Base/WinTypes.h"

inline constexpr DWORD kDvFrameSize525 = 120000;
inline constexpr DWORD kDvFrameSize625 = 144000;
inline constexpr size_t kDvCipHeader = 8;
inline constexpr BYTE kDvCipRepeat = 0x01;  // CIP byte 2: the frame is sent again (pause)

int DvPacketsPerFrame(BOOL system625);
// The DSF bit of the frame's header block.
BOOL DvFrameIs625(const BYTE* frame);
// Cuts the frame into the packets of a transmit buffer.
void DvFrameToPackets(const BYTE* frame, BOOL system625, BOOL repeat, BYTE* buffer);
// Puts a frame back together from a transmit buffer; FALSE when the packets
// are not one whole frame of the system. *repeat tells the pause marking.
BOOL DvPacketsToFrame(const BYTE* buffer, BOOL system625, BYTE* frame, BOOL* repeat);

struct DvPacket {
    const BYTE* data = nullptr;   // the 480 data bytes
    size_t next = 0;              // where the following record begins
    BOOL is625 = FALSE;
    BOOL frameStart = FALSE;      // the first packet of a frame
};
enum class DvPacketResult { Data, Empty, Bad, End };
// Reads the record at `offset` of a receive buffer; never reads past `size`.
DvPacketResult DvNextPacket(const BYTE* buffer, size_t size, size_t offset, DvPacket* packet);
// Appends a packet record to a receive buffer of `size` bytes at *offset;
// FALSE when it does not fit (with room left for the closing 0).
BOOL DvPutPacket(BYTE* buffer, size_t size, size_t* offset, const BYTE* cipAndData, DWORD length);
// The CIP header of a packet of the system.
void DvCipHeader(BYTE* header, BOOL system625, BYTE counter, BOOL repeat);

// A frame of the test pattern: grey bars with the frame number in sixteen
// black-or-white blocks along the top and the timecode bytes below them,
// encoded with FFmpeg's DV encoder. Empty when the encoder is missing.
std::vector<BYTE> DvTestFrame(uint32_t number, const BYTE timecode[4], BOOL system625, BOOL camera);
// A black frame.
std::vector<BYTE> DvBlankFrame(BOOL system625);
// Reads the frame number back from a decoded 32-bit picture of the test
// pattern (top-down rows, `stride` bytes apart); -1 when it does not look
// like one.
long DvTestFrameNumber(const BYTE* bgra, int width, int height, int stride);

// The open transmitters and receivers of the stream library.
int DvStreamOpenHandles();
