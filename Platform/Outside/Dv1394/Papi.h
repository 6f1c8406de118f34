#pragma once
// The IEEE 1394 bus library: adapters and nodes, node handles, isochronous
// DMA reservations and queued isochronous buffers. Requests are byte blocks:
// byte 0 the command, byte 1 the status (1 done, 4 failed, 0 pending),
// byte 2 the adapter index; 32-bit fields little-endian. Node and event
// handles are 32-bit values.
//
// Request commands (SendPAPICommand):
//   0 adapter information (100 bytes): node count, 16 bits at 48.
//   1 node information (1084 bytes): node index, 16 bits at 46; the node's
//     configuration ROM image (1036 bytes) from 48.
//   3 abort (52 bytes): address of the queued request at 44 (8 bytes).
//   6 queue an isochronous buffer (112 bytes): node handle at 4, event at
//     32, mode byte at 45, channel at 48, packet size at 64, buffer address
//     at 80 (8 bytes), buffer size at 88.
//   4 wait for a bus event (52 bytes): event at 32, 1 at 48; completes
//     at the next bus reset.
//   7 start, 8 stop isochronous transfer (48 bytes): channel at 44.
// Configuration commands (BusConfig):
//   0 open a node by unique ID (52 bytes): ID high at 44, low at 48; node
//     handle back at 4 (status 6: no such node).
//   11 reserve, 12 release the isochronous DMA (60 bytes): channel at 48,
//     direction at 49 (1 transmit, 0 receive).
//   21 release a node handle (44 bytes): node handle at 4.

#include <atomic>

#include "Platform/Outside/Dv1394/Dv1394.h"

inline constexpr BYTE kPapiPending = 0;
inline constexpr BYTE kPapiDone = 1;
inline constexpr BYTE kPapiFailed = 4;
inline constexpr BYTE kPapiNoNode = 6;
inline constexpr size_t kPapiRomSize = 1036;

// The status byte (1) of a request block. The bus's own thread finishes a
// queued transfer's block while its caller may be looking at it, so both
// sides reach the byte through these.
inline BYTE PapiStatus(BYTE* block) { return std::atomic_ref<BYTE>(block[1]).load(); }
inline void PapiFinish(BYTE* block, BYTE status) { std::atomic_ref<BYTE>(block[1]).store(status); }

DWORD SendPAPICommand(BYTE* request);
DWORD BusConfig(BYTE* block);
