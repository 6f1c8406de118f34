#pragma once
// Between the simulated bus's node side and its isochronous side.

#include <cstdint>
#include <mutex>
#include <vector>

#include "Platform/Win/Base/WinTypes.h"

namespace dv1394::sim {

// The isochronous requests (abort, queue, start, stop) and the DMA
// reservations; the bus's lock is held.
DWORD StreamCommand(BYTE* request);
DWORD StreamConfigure(BYTE* block);
// TRUE with the node's unique ID when the handle is open and the node there.
BOOL NodeHandleKnown(DWORD handle, uint64_t* id);
// The bus's lock: the isochronous side takes it too.
std::recursive_mutex& BusLock();
// The frame a deck sends now (tape or camera) and whether it sends at all;
// moves an unpaced deck on by its rate.
BOOL DeckSendFrame(uint64_t id, BOOL paced, std::vector<BYTE>& frame, BOOL* system625);
// A frame the deck received: recorded while it records.
void DeckTakeFrame(uint64_t id, const BYTE* frame, BOOL whole, BOOL repeat);
BOOL DeckSystem625(uint64_t id);
// Forgets the isochronous side's state (with the bus).
void StreamsReset();

} // namespace dv1394::sim
