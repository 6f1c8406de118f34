// The real IEEE 1394 bus behind the bus and AV/C libraries: libraw1394 for
// ports, nodes, configuration ROMs and bus resets; libavc1394 for the AV/C
// frames; libiec61883 for the connection and the DV streams, whose frames
// are cut into (receive) or taken from (transmit) the queued buffers in the
// same layout as on the simulated bus. Without /dev/fw* or the right to open
// it the stack answers "no stack" or "no adapter", and nothing waits on a
// device that is not there.

#include <libavc1394/avc1394.h>
#include <libiec61883/iec61883.h>
#include <libraw1394/csr.h>
#include <libraw1394/raw1394.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Outside/Dv1394/Backends.h"
#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Dv1394/Dvavi.h"
#include "Platform/Outside/Dv1394/Fcpavc.h"
#include "Platform/Outside/Dv1394/Papi.h"
#include "Platform/Win/Kernel/Sync.h"

namespace {

// 1036 bytes make 259 quadlets, the unit in which ReadRom fetches the image.
constexpr int kRomQuadlets = static_cast<int>(kPapiRomSize / 4);
// StartStream falls back on this channel when the connection manager returns a negative number.
constexpr int kIsoChannel = 63;
// Value of byte 45 in a queue request that marks a receive buffer. Command 6 takes a buffer with
// another value there as one to transmit.
constexpr BYTE kReceiveMode = 73;

DWORD Get32(const BYTE* at)
{
    // Copied in host byte order, which agrees with the blocks' little-endian fields on a
    // little-endian host. Going through memcpy puts no alignment demand on the address.
    DWORD value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

void Put32(BYTE* at, DWORD value) { std::memcpy(at, &value, 4); }

// Blocks carry event handles as 32-bit values, so the value is widened through uintptr_t before it
// becomes a pointer-sized HANDLE.
HANDLE EventOf(DWORD value) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)); }

// What a node handle stands for. The unique ID is kept instead of the node number, because a bus
// reset may renumber the nodes; Resolve turns the ID back into a number when one is needed.
struct NodeRef {
    int port = 0;
    uint64_t guid = 0;
};

// One buffer waiting for the stream. Block and buffer point into the caller's memory and are
// written later from a stream's thread, so both must stay alive until the status byte leaves
// pending or command 3 takes the request back.
struct Queued {
    BYTE* block = nullptr;
    BOOL transmit = FALSE;
    BYTE* buffer = nullptr;
    DWORD size = 0;
    HANDLE event = nullptr;
};

// One running isochronous transfer of a port.
struct Stream {
    // Owned by the stream. The worker iterates on it, so it may be destroyed only after the worker
    // has been joined.
    raw1394handle_t handle = nullptr;
    iec61883_dv_t dv = nullptr;
    BOOL transmit = FALSE;
    // Set only for transmit streams; ReceiveFrame tells the video system from the length of the
    // frame.
    BOOL pal = FALSE;
    // The connection fills in both plug numbers, and StopStreams hands the same ones back to break
    // it.
    int oplug = -1;
    int iplug = -1;
    nodeid_t node = 0;
    // Runs RunStream on a raw pointer to this Stream. It has to be joined before the Stream goes,
    // since destroying a joinable std::thread ends the process.
    std::thread worker;
    std::atomic<bool> stop{false};
    std::vector<BYTE> frame;    // the transmit frame being sent
    // Offset of the next byte to send from the frame. Once it reaches the frame's size, SendBlocks
    // looks for a new buffer.
    size_t frameAt = 0;
};

// State shared by the request functions, the stream workers, the monitor and the AV/C threads.
// Resolve and StartStream read it without taking the lock themselves, so their callers must hold
// it.
struct RealBus {
    std::recursive_mutex lock;
    std::map<DWORD, NodeRef> nodes;
    std::map<DWORD, DWORD> fcps;   // FCP handle -> node handle
    // One counter serves node handles and FCP handles, so the two kinds do not share numbers.
    // Starting above zero leaves 0 free as the failure answer of RealAVC_OpenFCP.
    DWORD next = 0x5000;
    std::deque<Queued> queued;
    // Key 1 is transmit and key 0 receive, which allows one stream in each direction.
    std::map<int, std::unique_ptr<Stream>> streams;  // by direction
    // Request block and event of each pending command 4. An entry leaves at a bus reset, by
    // command 3, or when the same block is queued again.
    std::vector<std::pair<BYTE*, HANDLE>> busWaits;
    std::thread monitor;
    std::atomic<bool> monitorRunning{false};
};

RealBus& Bus()
{
    // Allocated once and not destroyed, because detached threads may still use it while the
    // process ends.
    static RealBus* bus = new RealBus;
    return *bus;
}

// Opens a fresh library handle on one port; the caller destroys it. Null means no stack, no such
// port or a refused port.
raw1394handle_t OpenPort(int port)
{
    raw1394handle_t handle = raw1394_new_handle();
    if (handle == nullptr)
        return nullptr;
    // A failed query gives a negative count, and the comparison below then refuses a port number
    // from 0 up as well.
    const int ports = raw1394_get_port_info(handle, nullptr, 0);
    if (port >= ports || raw1394_set_port(handle, port) != 0) {
        raw1394_destroy_handle(handle);
        return nullptr;
    }
    return handle;
}

// The configuration ROM of a node as big-endian bytes; FALSE when even its
// first quadlet cannot be read.
BOOL ReadRom(raw1394handle_t handle, nodeid_t node, BYTE* rom)
{
    // Cleared first so that quadlets after the first unreadable one read as zero. A node with a
    // short ROM still succeeds, because the loop reports TRUE once one quadlet has been read.
    std::memset(rom, 0, kPapiRomSize);
    for (int q = 0; q < kRomQuadlets; ++q) {
        quadlet_t quadlet = 0;
        if (raw1394_read(handle, node, CSR_REGISTER_BASE + CSR_CONFIG_ROM + 4 * q, 4, &quadlet) != 0)
            return q > 0;
        std::memcpy(rom + 4 * q, &quadlet, 4);  // already in bus order
    }
    return TRUE;
}

// The current node number of a node handle, after any bus reset; -1 when
// the node is gone.
int Resolve(raw1394handle_t handle, DWORD nodeHandle)
{
    // The caller must hold the bus lock, as the node table is read here without taking it.
    RealBus& bus = Bus();
    const auto found = bus.nodes.find(nodeHandle);
    if (found == bus.nodes.end())
        return -1;
    const int count = raw1394_get_nodecount(handle);
    for (int i = 0; i < count; ++i) {
        // The top ten bits, all set, address the local bus, and the low six are the node number: i
        // = 2 gives 0xFFC2.
        const nodeid_t node = static_cast<nodeid_t>(0xFFC0 | i);
        quadlet_t high = 0, low = 0;
        // Bytes 12 to 19 of the ROM hold the unique ID. A node that does not answer is passed
        // over, so it cannot hide the others.
        if (raw1394_read(handle, node, CSR_REGISTER_BASE + CSR_CONFIG_ROM + 12, 4, &high) != 0 ||
            raw1394_read(handle, node, CSR_REGISTER_BASE + CSR_CONFIG_ROM + 16, 4, &low) != 0)
            continue;
        BYTE bytes[8];
        std::memcpy(bytes, &high, 4);
        std::memcpy(bytes + 4, &low, 4);
        uint64_t guid = 0;
        // The quadlets are in bus order, highest byte first, so folding the bytes from the left
        // rebuilds the ID: 00 80 45 01 at the front become its upper half, 0x00804501.
        for (BYTE b : bytes)
            guid = guid << 8 | b;
        if (guid == found->second.guid)
            return node;
    }
    return -1;
}

// Called from raw1394_loop_iterate on the monitor's thread. It completes all pending bus waits at
// once.
int BusReset(raw1394handle_t handle, unsigned int generation)
{
    // The handle must learn the new generation, or its later requests would count as belonging to
    // the bus before the reset.
    raw1394_update_generation(handle, generation);
    RealBus& bus = Bus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    for (auto& wait : bus.busWaits) {
        // Status before event: a waiter that wakes on the event must already find the block done.
        PapiFinish(wait.first, kPapiDone);
        SetEvent(wait.second);
    }
    bus.busWaits.clear();
    return 0;
}

// Watches port 0 for bus resets while someone waits for one.
void Monitor()
{
    RealBus& bus = Bus();
    raw1394handle_t handle = OpenPort(0);
    if (handle == nullptr) {
        // Clearing the flag lets a later command 4 start a new monitor. Waits already queued stay
        // pending.
        bus.monitorRunning = false;
        return;
    }
    raw1394_busreset_notify(handle, RAW1394_NOTIFY_ON);
    raw1394_set_bus_reset_handler(handle, BusReset);
    pollfd descriptor{raw1394_get_fd(handle), POLLIN, 0};
    while (bus.monitorRunning) {
        // The 200 ms limit bounds how long a quiet bus can keep the loop from looking at its flag
        // again.
        if (poll(&descriptor, 1, 200) > 0)
            raw1394_loop_iterate(handle);
    }
    raw1394_destroy_handle(handle);
}

// Finishes the oldest queued buffer of a direction with a received frame.
void TakeFrame(const BYTE* data, int length, BOOL pal)
{
    RealBus& bus = Bus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    // Buffers are appended at the back, so the first match is the oldest one of this direction.
    auto found = std::find_if(bus.queued.begin(), bus.queued.end(), [](const Queued& q) { return !q.transmit; });
    if (found == bus.queued.end())
        return;  // no buffer queued: the frame is lost, as on a real ring
    size_t offset = 0;
    // The first four bytes are cleared, or fewer when the buffer itself is smaller.
    std::memset(found->buffer, 0, std::min<DWORD>(4, found->size));
    BYTE packet[kDvPacketSize];
    // Whole packets only: a tail shorter than kDvPacketData is dropped by the integer division.
    const int packets = length / static_cast<int>(kDvPacketData);
    for (int i = 0; i < packets; ++i) {
        // The packet's index goes in as a byte and so starts again at 0 after 255.
        DvCipHeader(packet, pal, static_cast<BYTE>(i), FALSE);
        std::memcpy(packet + kDvCipHeader, data + static_cast<size_t>(i) * kDvPacketData, kDvPacketData);
        // When a packet is refused the rest of the frame is dropped, and the block below still
        // finishes as done.
        if (!DvPutPacket(found->buffer, found->size, &offset, packet, kDvPacketSize))
            break;
    }
    // Finish the block, signal, then erase: the first two read through the iterator that erase
    // makes invalid, and the status has to be there before the waiter wakes.
    PapiFinish(found->block, kPapiDone);
    SetEvent(found->event);
    bus.queued.erase(found);
}

// Library callback on the stream's worker thread; the context is the Stream given at init. A frame
// of the 625 length counts as PAL, and returning 0 reports success.
int ReceiveFrame(unsigned char* data, int length, unsigned int, void* context)
{
    auto* stream = static_cast<Stream*>(context);
    TakeFrame(data, length, length == static_cast<int>(kDvFrameSize625) || stream->pal);
    return 0;
}

// Hands out the DIF blocks of the queued transmit buffers' frames; an empty
// queue sends the last frame again.
int SendBlocks(unsigned char* data, int blocks, unsigned int, void* context)
{
    auto* stream = static_cast<Stream*>(context);
    RealBus& bus = Bus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    // A DIF block is 80 bytes, so a request for 6 blocks asks for 480 bytes.
    const size_t bytes = static_cast<size_t>(blocks) * 80;
    // A new buffer is taken only at a frame boundary, so a frame being sent is not cut off by the
    // next one.
    if (stream->frame.empty() || stream->frameAt >= stream->frame.size()) {
        auto found = std::find_if(bus.queued.begin(), bus.queued.end(), [](const Queued& q) { return q.transmit; });
        if (found != bus.queued.end()) {
            stream->frame.resize(stream->pal ? kDvFrameSize625 : kDvFrameSize525);
            BOOL repeat = FALSE;
            const BOOL whole = DvPacketsToFrame(found->buffer, stream->pal, stream->frame.data(), &repeat);
            // A buffer that does not yield a whole frame is reported as failed, yet it leaves the
            // queue and its event is set like a good one.
            PapiFinish(found->block, whole ? kPapiDone : kPapiFailed);
            SetEvent(found->event);
            bus.queued.erase(found);
        }
        // Rewound even when no buffer was found; this is what sends the previous frame again.
        stream->frameAt = 0;
    }
    // No buffer has arrived since the stream began, so there is no frame to repeat and zeros go
    // out.
    if (stream->frame.empty()) {
        std::memset(data, 0, bytes);
        return 0;
    }
    const size_t count = std::min(bytes, stream->frame.size() - stream->frameAt);
    std::memcpy(data, stream->frame.data() + stream->frameAt, count);
    stream->frameAt += count;
    return 0;
}

// The worker's loop. It ends within about 100 ms of stop being set on an idle bus, or at once on a
// library error. It closes nothing: the entry and its handle remain until StopStreams.
void RunStream(Stream* stream)
{
    pollfd descriptor{raw1394_get_fd(stream->handle), POLLIN, 0};
    while (!stream->stop) {
        if (poll(&descriptor, 1, 100) > 0 && raw1394_loop_iterate(stream->handle) != 0)
            break;
    }
}

// Starts a stream in one direction with the bus lock held by the caller. A buffer must have been
// queued first, because the node to connect to is taken from the oldest queued block.
BOOL StartStream(int port, BOOL transmit)
{
    RealBus& bus = Bus();
    // A stream of the direction already runs; a failed start below leaves
    // no entry behind.
    if (const auto running = bus.streams.find(transmit ? 1 : 0); running != bus.streams.end() && running->second)
        return TRUE;
    auto found = std::find_if(bus.queued.begin(), bus.queued.end(),
                              [transmit](const Queued& q) { return q.transmit == transmit; });
    if (found == bus.queued.end())
        return FALSE;
    auto stream = std::make_unique<Stream>();
    stream->transmit = transmit;
    // Byte 45 equal to 74 selects the 625 frame size in SendBlocks. It is read from the first
    // queued buffer and holds for the whole stream.
    stream->pal = transmit && found->block[45] == 74;
    stream->handle = OpenPort(port);
    if (stream->handle == nullptr)
        return FALSE;
    // The node handle at byte 4 is turned into the present node number, which may have changed
    // since the handle was opened.
    const int node = Resolve(stream->handle, Get32(found->block + 4));
    if (node < 0) {
        raw1394_destroy_handle(stream->handle);
        return FALSE;
    }
    stream->node = static_cast<nodeid_t>(node);
    const nodeid_t local = raw1394_get_local_id(stream->handle);
    int bandwidth = 0;
    // The connection runs from output to input: this computer is the output when transmitting and
    // the input when receiving.
    int channel = transmit ? iec61883_cmp_connect(stream->handle, local, &stream->oplug, stream->node,
                                                  &stream->iplug, &bandwidth)
                           : iec61883_cmp_connect(stream->handle, stream->node, &stream->oplug, local,
                                                  &stream->iplug, &bandwidth);
    // A refused connection does not stop the transfer; it goes on over the fixed channel.
    if (channel < 0)
        channel = kIsoChannel;
    // The callbacks keep this raw pointer. Moving the unique_ptr into the map later changes the
    // owner, not the address.
    stream->dv = transmit ? iec61883_dv_xmit_init(stream->handle, stream->pal, SendBlocks, stream.get())
                          : iec61883_dv_recv_init(stream->handle, ReceiveFrame, stream.get());
    const int started = stream->dv == nullptr ? -1
                        : transmit          ? iec61883_dv_xmit_start(stream->dv, channel)
                                            : iec61883_dv_recv_start(stream->dv, channel);
    if (started != 0) {
        if (stream->dv != nullptr)
            iec61883_dv_close(stream->dv);
        raw1394_destroy_handle(stream->handle);
        return FALSE;
    }
    // Started last, when nothing can fail any more, so the error paths above have no thread to
    // join.
    stream->worker = std::thread(RunStream, stream.get());
    bus.streams[transmit ? 1 : 0] = std::move(stream);
    return TRUE;
}

// Stops the streams of both directions and takes them out of the table, so that a later start
// builds new ones. Queued buffers are left in the queue.
void StopStreams()
{
    RealBus& bus = Bus();
    std::map<int, std::unique_ptr<Stream>> streams;
    {
        std::lock_guard<std::recursive_mutex> guard(bus.lock);
        streams.swap(bus.streams);
    }
    for (auto& entry : streams) {
        if (!entry.second)
            continue;
        Stream& stream = *entry.second;
        // The worker has to be out of its loop before the stream is stopped and closed, as it
        // iterates on the same handle.
        stream.stop = true;
        if (stream.worker.joinable())
            stream.worker.join();
        if (stream.transmit)
            iec61883_dv_xmit_stop(stream.dv);
        else
            iec61883_dv_recv_stop(stream.dv);
        // Every step up to the disconnection still uses the port handle, so the handle is
        // destroyed last.
        iec61883_dv_close(stream.dv);
        const nodeid_t local = raw1394_get_local_id(stream.handle);
        if (stream.transmit)
            iec61883_cmp_disconnect(stream.handle, local, stream.oplug, stream.node, stream.iplug, kIsoChannel, 0);
        else
            iec61883_cmp_disconnect(stream.handle, stream.node, stream.oplug, local, stream.iplug, kIsoChannel, 0);
        raw1394_destroy_handle(stream.handle);
    }
}

// One AV/C frame to the node of an FCP handle: the response code, with the
// answer's operand bytes copied back.
DWORD AvcFrame(DWORD fcp, DWORD ctype, DWORD subunit, BYTE opcode, BYTE* operands, DWORD count)
{
    RealBus& bus = Bus();
    // Held for the whole exchange, so AV/C frames go out one at a time and the handles cannot be
    // closed meanwhile.
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    const auto found = bus.fcps.find(fcp);
    // 0x8002 means an FCP handle that is unknown, or whose node handle has been released, or a
    // port that cannot be opened. 0x8005 below means that the node is gone or gave no answer.
    if (found == bus.fcps.end() || bus.nodes.count(found->second) == 0)
        return 0x8002;
    raw1394handle_t handle = OpenPort(bus.nodes[found->second].port);
    if (handle == nullptr)
        return 0x8002;
    const int node = Resolve(handle, found->second);
    DWORD result = 0x8005;
    if (node >= 0) {
        // A frame is the command type, subunit, opcode and operands, filled up with 0xFF to whole
        // quadlets. With two operands it has 5 bytes and grows to 8; with one it is exactly 4.
        std::vector<BYTE> bytes = {static_cast<BYTE>(ctype & 0x0F), static_cast<BYTE>(subunit), opcode};
        bytes.insert(bytes.end(), operands, operands + count);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0xFF);
        std::vector<quadlet_t> request(bytes.size() / 4);
        // Packed highest byte first: 01 20 D0 7F becomes 0x0120D07F.
        for (size_t i = 0; i < request.size(); ++i)
            request[i] = static_cast<quadlet_t>(bytes[4 * i]) << 24 | bytes[4 * i + 1] << 16 |
                         bytes[4 * i + 2] << 8 | bytes[4 * i + 3];
        quadlet_t* answer = avc1394_transaction_block(handle, static_cast<nodeid_t>(node), request.data(),
                                                      static_cast<int>(request.size()), 2);
        if (answer != nullptr) {
            std::vector<BYTE> reply;
            // As many quadlets are read from the answer as were sent, so the copy below stays
            // within both the answer and the caller's operands.
            for (size_t i = 0; i < request.size(); ++i)
                for (int b = 3; b >= 0; --b)
                    reply.push_back(static_cast<BYTE>(answer[i] >> (8 * b)));
            // The low four bits of the first byte are the response code. The operands start at
            // byte 3, after type, subunit and opcode.
            result = reply[0] & 0x0F;
            std::memcpy(operands, reply.data() + 3, std::min<size_t>(count, reply.size() - 3));
            avc1394_transaction_block_close(handle);
        }
    }
    raw1394_destroy_handle(handle);
    return result;
}

// Waits for the answer on the calling thread. The response word receives the result even when it
// is an error such as 0x8005.
DWORD AvcStatus(DWORD fcp, DWORD* response, DWORD ctype, DWORD subunit, BYTE opcode, BYTE* operands, DWORD count)
{
    const DWORD result = AvcFrame(fcp, ctype, subunit, opcode, operands, count);
    if (response != nullptr)
        *response = result;
    return result;
}

// A transport command answers on a thread of its own through the event.
DWORD AvcTransport(DWORD fcp, HANDLE event, DWORD* response, DWORD ctype, DWORD subunit, BYTE opcode, BYTE operand)
{
    if (Bus().fcps.count(fcp) == 0 || response == nullptr)
        return 0x8002;
    // Everything is captured by value, but the response word belongs to the caller and must stay
    // valid until the thread has finished.
    std::thread([=] {
        BYTE operands[1] = {operand};
        const DWORD result = AvcFrame(fcp, ctype, subunit, opcode, operands, 1);
        // Only a real response code is stored and signalled, the word before the event. On an
        // error such as 0x8005 the event stays unset, although the call itself has already
        // returned 0.
        if (result <= 0x0F) {
            *response = result;
            SetEvent(event);
        }
    }).detach();
    return 0;
}

} // namespace

// Returns 1 as soon as the stack opens, even with no port. The adapter count is cleared first, so
// a failure leaves 0 there.
int RealGetPAPISupportInfo(BYTE* adapters)
{
    if (adapters != nullptr)
        *adapters = 0;
    raw1394handle_t handle = raw1394_new_handle();
    if (handle == nullptr)
        return 0;
    const int ports = raw1394_get_port_info(handle, nullptr, 0);
    raw1394_destroy_handle(handle);
    // A negative count from a failed query becomes 0, and one beyond 255 is cut to fit the byte.
    if (adapters != nullptr)
        *adapters = static_cast<BYTE>(std::clamp(ports, 0, 255));
    return 1;
}

// Carries out one request under the bus lock. The outcome is in the status byte: a known command
// returns 1 even when it fails, while 0 means a null request or an unknown command.
DWORD RealSendPAPICommand(BYTE* request)
{
    if (request == nullptr)
        return 0;
    RealBus& bus = Bus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    const int port = request[2];
    switch (request[0]) {
    case 0: {
        raw1394handle_t handle = OpenPort(port);
        if (handle == nullptr) {
            request[1] = kPapiFailed;
            return 1;
        }
        const int nodes = raw1394_get_nodecount(handle);
        raw1394_destroy_handle(handle);
        request[48] = static_cast<BYTE>(nodes);
        request[49] = static_cast<BYTE>(nodes >> 8);
        request[1] = kPapiDone;
        return 1;
    }
    case 1: {
        raw1394handle_t handle = OpenPort(port);
        const int index = request[46] | request[47] << 8;
        // Without a port handle ReadRom is skipped and the request fails. The image goes straight
        // into the caller's block from byte 48.
        const BOOL read = handle != nullptr && ReadRom(handle, static_cast<nodeid_t>(0xFFC0 | index), request + 48);
        if (handle != nullptr)
            raw1394_destroy_handle(handle);
        request[1] = read ? kPapiDone : kPapiFailed;
        return 1;
    }
    case 3: {
        BYTE* target = nullptr;
        // The field holds the address of the request to take back, compared as a pointer and not
        // followed.
        std::memcpy(&target, request + 44, sizeof target);
        // A pending wait for a bus event, or else a queued buffer.
        const auto wait = std::find_if(bus.busWaits.begin(), bus.busWaits.end(),
                                       [target](const std::pair<BYTE*, HANDLE>& w) { return w.first == target; });
        if (wait != bus.busWaits.end()) {
            // The withdrawn block keeps its pending status and its event is not set; only the
            // abort request itself is marked done. The same goes for a queued buffer below.
            bus.busWaits.erase(wait);
            request[1] = kPapiDone;
            return 1;
        }
        auto found = std::find_if(bus.queued.begin(), bus.queued.end(),
                                  [target](const Queued& q) { return q.block == target; });
        request[1] = found != bus.queued.end() ? kPapiDone : kPapiFailed;
        if (found != bus.queued.end())
            bus.queued.erase(found);
        return 1;
    }
    case 6: {
        Queued queued;
        queued.block = request;
        queued.transmit = request[45] != kReceiveMode;
        std::memcpy(&queued.buffer, request + 80, sizeof queued.buffer);
        queued.size = Get32(request + 88);
        queued.event = EventOf(Get32(request + 32));
        // An unknown node handle or a null buffer is refused before queuing, so the stream
        // callbacks do not have to check for either.
        if (bus.nodes.count(Get32(request + 4)) == 0 || queued.buffer == nullptr) {
            request[1] = kPapiFailed;
            return 1;
        }
        request[1] = kPapiPending;
        bus.queued.push_back(queued);
        return 1;
    }
    case 7: {
        // The request's own channel is not used. One queued transmit buffer makes this a transmit
        // start; otherwise receiving is tried, which fails if nothing is queued and no receive
        // stream runs.
        const BOOL transmit = std::any_of(bus.queued.begin(), bus.queued.end(), [](const Queued& q) { return q.transmit; });
        request[1] = StartStream(port, transmit) ? kPapiDone : kPapiFailed;
        return 1;
    }
    case 8:
        StopStreams();
        request[1] = kPapiDone;
        return 1;
    case 4:
        request[1] = kPapiPending;
        // A block queued again replaces its earlier wait.
        bus.busWaits.erase(std::remove_if(bus.busWaits.begin(), bus.busWaits.end(),
                                          [request](const auto& wait) { return wait.first == request; }),
                           bus.busWaits.end());
        bus.busWaits.emplace_back(request, EventOf(Get32(request + 32)));
        // The exchange lets just one caller see false, so one monitor thread serves all waits.
        if (!bus.monitorRunning.exchange(true))
            std::thread(Monitor).detach();
        return 1;
    default:
        request[1] = kPapiFailed;
        return 0;
    }
}

DWORD RealBusConfig(BYTE* block)
{
    if (block == nullptr)
        return 0;
    RealBus& bus = Bus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    switch (block[0]) {
    case 0: {
        // The two halves are stored high first: 0x00804501 at 44 and 0x00000101 at 48 give
        // 0x0080450100000101.
        const uint64_t guid = static_cast<uint64_t>(Get32(block + 44)) << 32 | Get32(block + 48);
        raw1394handle_t handle = OpenPort(block[2]);
        if (handle == nullptr) {
            block[1] = kPapiNoNode;
            return 1;
        }
        const DWORD nodeHandle = bus.next++;
        // Entered before the search because Resolve looks the ID up by handle, and taken out again
        // if no node on the port has it.
        bus.nodes[nodeHandle] = NodeRef{block[2], guid};
        if (Resolve(handle, nodeHandle) < 0) {
            bus.nodes.erase(nodeHandle);
            block[1] = kPapiNoNode;
        } else {
            Put32(block + 4, nodeHandle);
            block[1] = kPapiDone;
        }
        raw1394_destroy_handle(handle);
        return 1;
    }
    case 11:
    case 12:
        // The connection itself is made when the transfer starts.
        block[1] = kPapiDone;
        return 1;
    case 21:
        // A second release of the same handle finds nothing to erase, so it fails and returns 0.
        block[1] = bus.nodes.erase(Get32(block + 4)) != 0 ? kPapiDone : kPapiFailed;
        return block[1] == kPapiDone ? 1 : 0;
    default:
        block[1] = kPapiFailed;
        return 0;
    }
}

DWORD RealAVC_OpenFCP(BYTE, DWORD node, DWORD* error)
{
    RealBus& bus = Bus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    if (bus.nodes.count(node) == 0) {
        if (error != nullptr)
            *error = 0x8001;
        return 0;
    }
    const DWORD fcp = bus.next++;
    // The FCP handle refers to the node handle, not to the node, so releasing the node handle
    // makes later commands on it answer 0x8002.
    bus.fcps[fcp] = node;
    if (error != nullptr)
        *error = 0;
    return fcp;
}

// Waits on the lock for a command under way. An unknown handle is ignored.
void RealAVC_CloseFCP(DWORD fcp)
{
    RealBus& bus = Bus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    bus.fcps.erase(fcp);
}

// Play, wind and record differ in the opcode alone. The operand is read before the call returns,
// so its memory may go at once; the response word may not.
DWORD RealAVC_Play(DWORD f, HANDLE e, DWORD* r, DWORD, DWORD c, DWORD s, BYTE* o)
{
    return o != nullptr ? AvcTransport(f, e, r, c, s, 0xC3, *o) : 0x8002;
}

DWORD RealAVC_Wind(DWORD f, HANDLE e, DWORD* r, DWORD, DWORD c, DWORD s, BYTE* o)
{
    return o != nullptr ? AvcTransport(f, e, r, c, s, 0xC4, *o) : 0x8002;
}

DWORD RealAVC_Record(DWORD f, HANDLE e, DWORD* r, DWORD, DWORD c, DWORD s, BYTE* o)
{
    return o != nullptr ? AvcTransport(f, e, r, c, s, 0xC2, *o) : 0x8002;
}

DWORD RealAVC_TransportState_Status(DWORD f, HANDLE, DWORD* r, DWORD, DWORD c, DWORD s, BYTE* o)
{
    if (o == nullptr)
        return 0x8002;
    // TRANSPORT STATE: the answer's opcode and operand stand where the
    // command's operand did.
    BYTE operands[2] = {0x7F, 0xFF};
    // The operands are sent as placeholders and overwritten by the answer. If the exchange fails,
    // the caller receives the placeholders back, so the result has to be looked at first.
    const DWORD result = AvcStatus(f, r, c, s, 0xD0, operands, 2);
    o[0] = operands[0];
    o[1] = operands[1];
    return result;
}

DWORD RealAVC_Timecode(DWORD f, HANDLE, DWORD* r, DWORD, DWORD c, DWORD s, BYTE* o)
{
    if (o == nullptr)
        return 0x8002;
    BYTE operands[5] = {0x71, 0xFF, 0xFF, 0xFF, 0xFF};
    const DWORD result = AvcStatus(f, r, c, s, 0x51, operands, 5);
    // Hours, minutes, seconds, frames on the wire; frames first here.
    o[0] = operands[4];
    // The order is turned round: answer operands 71 01 02 03 04 leave 04 03 02 01 in the caller's
    // bytes.
    o[1] = operands[3];
    o[2] = operands[2];
    o[3] = operands[1];
    return result;
}

DWORD RealAVC_InputSignalMode(DWORD f, HANDLE, DWORD* r, DWORD, DWORD c, DWORD s, BYTE* o)
{
    if (o == nullptr)
        return 0x8002;
    BYTE operand = 0xFF;
    const DWORD result = AvcStatus(f, r, c, s, 0x79, &operand, 1);
    *o = operand;
    return result;
}

DWORD RealAVC_OpenMIC(DWORD f, HANDLE, DWORD* r, DWORD, DWORD c, DWORD s, BYTE* o)
{
    if (o == nullptr)
        return 0x8002;
    BYTE operand = 0xFF;
    const DWORD result = AvcStatus(f, r, c, s, 0x60, &operand, 1);
    *o = operand;
    return result;
}

DWORD RealAVC_LoadMedium(DWORD f, HANDLE, DWORD* r, DWORD, DWORD c, DWORD s, BYTE* o)
{
    // The caller's byte is both the operand sent and the place for the answer's operand.
    return o != nullptr ? AvcStatus(f, r, c, s, 0xC1, o, 1) : 0x8002;
}

DWORD RealAVC_MediumInfo_Status(DWORD f, HANDLE, DWORD* r, DWORD c, DWORD s, BYTE* o)
{
    if (o == nullptr)
        return 0x8002;
    BYTE operands[2] = {0x7F, 0x7F};
    const DWORD result = AvcStatus(f, r, c, s, 0xDA, operands, 2);
    o[0] = operands[0];
    o[1] = operands[1];
    return result;
}

// Sends n operand bytes from d and writes the answer over the same n bytes.
DWORD RealAVC_VendorDependent(DWORD f, HANDLE, DWORD* r, DWORD, DWORD c, DWORD s, BYTE* d, DWORD n, DWORD)
{
    return d != nullptr ? AvcStatus(f, r, c, s, 0x00, d, n) : 0x8002;
}

DWORD RealAVC_ConnectAV(DWORD f, HANDLE, DWORD* r, DWORD, DWORD c, BYTE* d)
{
    // CONNECT AV goes to the unit (subunit 0xFF).
    return d != nullptr ? AvcStatus(f, r, c, 0xFF, 0x20, d, 6) : 0x8002;
}
