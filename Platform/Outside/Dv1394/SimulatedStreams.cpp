// The isochronous side of the simulated bus: DMA reservations, queued
// buffers and the engine thread that finishes them at the frame rate of the
// deck they belong to (or at once when unpaced). Receive buffers are filled
// with the packets of the frames the deck plays; transmit buffers are put
// back together into frames the deck records.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <set>
#include <thread>

#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Dv1394/Dvavi.h"
#include "Platform/Outside/Dv1394/Papi.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Platform/Outside/Dv1394/SimulatedBusInternal.h"
#include "Platform/Win/Kernel/Sync.h"

namespace dv1394 {

namespace {

constexpr BYTE kReceiveMode = 73;

struct Request {
    BYTE* block = nullptr;
    uint64_t node = 0;
    BOOL transmit = FALSE;
    BYTE* buffer = nullptr;
    DWORD size = 0;
    HANDLE event = nullptr;
};

struct Streams {
    std::set<int> reserved;           // directions with a DMA reservation
    std::deque<Request> queued;       // in queue order
    BOOL running = FALSE;
    BOOL realTime = TRUE;
    StreamFaults faults;
    std::thread engine;
    BOOL engineStarted = FALSE;
    // In real time, when the bus moves its next frame.
    std::chrono::steady_clock::time_point due = std::chrono::steady_clock::now();
};

Streams& TheStreams()
{
    static Streams* streams = new Streams;
    return *streams;
}

DWORD Get32(const BYTE* at)
{
    DWORD value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

// Finishes a queued buffer: its block given the status, its event set.
void Finish(Streams& streams, const Request& done, BYTE status = kPapiDone)
{
    streams.queued.erase(std::find_if(streams.queued.begin(), streams.queued.end(),
                                      [&](const Request& r) { return r.block == done.block; }));
    PapiFinish(done.block, status);
    SetEvent(done.event);
}

// The first queued buffer of a direction, or null.
const Request* FirstQueued(const Streams& streams, BOOL transmit)
{
    auto found = std::find_if(streams.queued.begin(), streams.queued.end(),
                              [transmit](const Request& r) { return r.transmit == transmit; });
    return found == streams.queued.end() ? nullptr : &*found;
}

// Finishes one buffer of a direction (a received frame that does not fit
// into one buffer goes on into the next ones queued, as the packets of a
// DMA ring do); FALSE when there was none to finish.
BOOL FinishOne(Streams& streams, BOOL transmit, std::vector<BYTE>& frame)
{
    const Request* found = FirstQueued(streams, transmit);
    if (found == nullptr)
        return FALSE;
    Request request = *found;
    StreamFaults& faults = streams.faults;
    if (faults.failedBuffers > 0) {
        --faults.failedBuffers;
        Finish(streams, request, kPapiFailed);
        return TRUE;
    }
    if (transmit) {
        const BOOL system625 = sim::DeckSystem625(request.node);
        frame.resize(system625 ? kDvFrameSize625 : kDvFrameSize525);
        BOOL repeat = FALSE;
        const BOOL whole = request.size >= DvPacketsPerFrame(system625) * kDvPacketSize &&
                           DvPacketsToFrame(request.buffer, system625, frame.data(), &repeat);
        sim::DeckTakeFrame(request.node, frame.data(), whole, repeat);
    } else {
        BOOL system625 = FALSE;
        if (!sim::DeckSendFrame(request.node, streams.realTime, frame, &system625))
            return FALSE;  // the deck sends nothing now: the buffer waits
        if (faults.otherSystemFrames > 0) {
            --faults.otherSystemFrames;
            system625 = !system625;
        }
        size_t offset = 0;
        std::memset(request.buffer, 0, 4);
        // A full buffer is finished and the next one queued takes the
        // packets after it; with none queued they are lost.
        auto put = [&](const BYTE* packet, DWORD length) {
            while (!DvPutPacket(request.buffer, request.size, &offset, packet, length)) {
                Finish(streams, request);
                const Request* next = FirstQueued(streams, FALSE);
                if (next == nullptr)
                    return FALSE;
                request = *next;
                offset = 0;
                std::memset(request.buffer, 0, 4);
            }
            return TRUE;
        };
        const int packets = static_cast<int>(frame.size() / kDvPacketData);
        int lose = -1;
        if (faults.lostFrames > 0) {
            --faults.lostFrames;
            lose = packets / 2;
        }
        BYTE packet[kDvPacketSize + 16];
        for (int i = 0; i < packets; ++i) {
            if (i == lose)
                continue;
            DvCipHeader(packet, system625, static_cast<BYTE>(i), FALSE);
            std::memcpy(packet + kDvCipHeader, frame.data() + static_cast<size_t>(i) * kDvPacketData, kDvPacketData);
            DWORD length = kDvPacketSize;
            if (faults.shortPackets > 0) {
                --faults.shortPackets;
                length = kDvPacketSize / 2;
            }
            // An empty packet between data packets, as the bus sends them.
            if (!put(packet, length) || (i % 16 == 15 && !put(packet, kDvCipHeader)))
                return TRUE;
        }
    }
    Finish(streams, request);
    return TRUE;
}

// Moves one frame each way; whether a buffer was finished.
BOOL MoveFrame(Streams& streams, std::vector<BYTE>& frame)
{
    if (!streams.running || streams.faults.stalled)
        return FALSE;
    BOOL worked = FinishOne(streams, TRUE, frame);
    worked |= FinishOne(streams, FALSE, frame);
    return worked;
}

// In real time, moves every frame whose time on the bus has come by `now`.
// The bus is hardware: it keeps its pace however late the process gets to
// run, so the frames of the time the engine was kept waiting all move when
// it runs again (a buffer queued after its time moves at the next frame).
// Under the bus lock.
BOOL MoveDueFrames(Streams& streams, std::chrono::steady_clock::time_point now, std::vector<BYTE>& frame)
{
    BOOL worked = FALSE;
    while (streams.due <= now) {
        BOOL system625 = FALSE;
        if (!streams.queued.empty())
            system625 = sim::DeckSystem625(streams.queued.front().node);
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(system625 ? 1.0 / 25.0 : 1001.0 / 30000.0));
        if (!MoveFrame(streams, frame)) {
            streams.due = std::max(streams.due, now) + period;
            break;
        }
        worked = TRUE;
        streams.due += period;
    }
    return worked;
}

void Engine()
{
    Streams& streams = TheStreams();
    std::vector<BYTE> frame;
    for (;;) {
        BOOL realTime = TRUE;
        BOOL worked = FALSE;
        auto next = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::recursive_mutex> guard(sim::BusLock());
            realTime = streams.realTime;
            if (realTime) {
                MoveDueFrames(streams, std::chrono::steady_clock::now(), frame);
                next = streams.due;
            } else {
                worked = MoveFrame(streams, frame);
                streams.due = std::chrono::steady_clock::now();
            }
        }
        if (realTime)
            std::this_thread::sleep_until(next);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(worked ? 1 : 5));
    }
}

void EnsureEngine(Streams& streams)
{
    if (streams.engineStarted)
        return;
    streams.engineStarted = TRUE;
    // The engine lives as long as the process; it only works while a
    // transfer runs.
    std::thread(Engine).detach();
}

} // namespace

namespace sim {

void StreamsReset()
{
    std::lock_guard<std::recursive_mutex> guard(BusLock());
    Streams& streams = TheStreams();
    streams.faults = StreamFaults{};
    streams.reserved.clear();
    streams.running = FALSE;
    streams.realTime = TRUE;
}

DWORD StreamCommand(BYTE* request)
{
    Streams& streams = TheStreams();
    switch (request[0]) {
    case 3: {
        BYTE* target = nullptr;
        std::memcpy(&target, request + 44, sizeof target);
        auto found = std::find_if(streams.queued.begin(), streams.queued.end(),
                                  [&](const Request& r) { return r.block == target; });
        if (found == streams.queued.end()) {
            request[1] = kPapiFailed;
            return 1;
        }
        streams.queued.erase(found);
        request[1] = kPapiDone;
        return 1;
    }
    case 6: {
        Request queued;
        const DWORD node = Get32(request + 4);
        if (!NodeHandleKnown(node, &queued.node)) {
            request[1] = kPapiFailed;
            return 1;
        }
        queued.block = request;
        queued.transmit = request[45] != kReceiveMode;
        std::memcpy(&queued.buffer, request + 80, sizeof queued.buffer);
        queued.size = Get32(request + 88);
        queued.event = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Get32(request + 32)));
        if (queued.buffer == nullptr || queued.size == 0) {
            request[1] = kPapiFailed;
            return 1;
        }
        request[1] = kPapiPending;
        streams.queued.push_back(queued);
        return 1;
    }
    case 7:
        if (streams.faults.startFails) {
            request[1] = kPapiFailed;
            return 1;
        }
        streams.running = TRUE;
        EnsureEngine(streams);
        request[1] = kPapiDone;
        return 1;
    case 8: {
        // What the bus would have moved by the time it stops has gone,
        // however late the engine thread is to run on a busy machine: in
        // real time the frames whose time has come, as fast as it can go
        // every frame queued to be sent.
        std::vector<BYTE> frame;
        if (streams.realTime)
            MoveDueFrames(streams, std::chrono::steady_clock::now(), frame);
        else if (streams.running && !streams.faults.stalled)
            while (FinishOne(streams, TRUE, frame)) {
            }
        streams.running = FALSE;
        request[1] = kPapiDone;
        return 1;
    }
    default:
        request[1] = kPapiFailed;
        return 0;
    }
}

DWORD StreamConfigure(BYTE* block)
{
    Streams& streams = TheStreams();
    const int direction = block[49];
    switch (block[0]) {
    case 11:
        if (streams.faults.reserveFails || streams.reserved.count(direction) != 0) {
            block[1] = kPapiFailed;
            return 0;
        }
        streams.reserved.insert(direction);
        block[1] = kPapiDone;
        return 1;
    case 12:
        streams.reserved.erase(direction);
        block[1] = kPapiDone;
        return 1;
    default:
        block[1] = kPapiFailed;
        return 0;
    }
}

} // namespace sim

BusLocked<StreamFaults> SimulatedStreamFaults()
{
    std::unique_lock<std::recursive_mutex> guard(sim::BusLock());
    return BusLocked<StreamFaults>(std::move(guard), TheStreams().faults);
}

void SimulatedStreamRealTime(BOOL realTime)
{
    std::lock_guard<std::recursive_mutex> guard(sim::BusLock());
    TheStreams().realTime = realTime;
}

int SimulatedStreamPending()
{
    std::lock_guard<std::recursive_mutex> guard(sim::BusLock());
    return static_cast<int>(TheStreams().queued.size());
}

int SimulatedStreamReservations()
{
    std::lock_guard<std::recursive_mutex> guard(sim::BusLock());
    return static_cast<int>(TheStreams().reserved.size());
}

} // namespace dv1394
