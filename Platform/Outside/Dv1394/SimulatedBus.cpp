/*
 * Simulates an IEEE 1394 bus in memory, with camcorders and tape decks that answer bus requests
 * and AV/C commands. Requests find a node by its unique ID through node or FCP handles, and
 * buffers and transfers are passed on to a separate stream engine. A deck's tape moves by
 * calculation: the time since its last update times its speed is added whenever its state is
 * needed, so a change of state must be preceded by that update. One recursive lock guards all of
 * it. The default devices appear at first use unless a reset has set up an empty bus, and further
 * functions let a caller change cassettes, inject faults, control the clock and inspect what a
 * deck received.
 */
#include "Platform/Outside/Dv1394/SimulatedBus.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <sys/types.h>

#include "Platform/Outside/Dv1394/Backends.h"
#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Dv1394/Fcpavc.h"
#include "Platform/Outside/Dv1394/Papi.h"
#include "Platform/Outside/Dv1394/SimulatedBusInternal.h"
#include "Platform/Win/Kernel/Sync.h"

namespace dv1394 {

namespace {

// Vendor IDs are 24 bits wide. MakeConfigRom puts them above the chip ID's high byte, so they also
// form the top of each node's unique ID.
constexpr DWORD kCamcorderVendor = 0x008045;
constexpr DWORD kDeckVendor = 0x008088;
constexpr DWORD kOtherVendor = 0x00A0B0;
// Given as the answer while a deck's unknownResponse fault is set; it still fits the four bits of
// a response code.
constexpr BYTE kUnknownResponse = 0x0F;

// The frames a second of the deck's video system.
double FrameRate(const DeckConfig& config) { return config.system625 ? 25.0 : 30000.0 / 1001.0; }

// Tape frames a second at a transport state.
double RateOf(BYTE opcode, BYTE operand)
{
    // Winding runs at 20 times normal speed, forward for 0x75 and back for 0x65.
    if (opcode == 0xC4) {
        if (operand == 0x75)
            return 20.0;
        if (operand == 0x65)
            return -20.0;
        return 0.0;
    }
    if (opcode != 0xC3)
        return 0.0;
    // Speeds are multiples of normal play, negative for reverse. Zero covers both the still states
    // and operands the deck does not know; ApplyTransport tells the two apart.
    switch (operand) {
    case 0x75: return 1.0;
    case 0x65: return -1.0;
    case 0x36: return 0.5;
    case 0x3A: return 2.0;
    case 0x3C: return 4.0;
    case 0x3F: return 10.0;
    case 0x46: return -0.5;
    case 0x4A: return -2.0;
    case 0x4C: return -4.0;
    case 0x4F: return -10.0;
    default: return 0.0;
    }
}

// Keeps the last two decimal digits: 37 becomes 0x37 and 123 becomes 0x23.
BYTE Bcd(int value) { return static_cast<BYTE>(((value / 10) % 10) << 4 | (value % 10)); }

// The timecode of a tape position: frames, seconds, minutes, hours in BCD.
void TimecodeOf(long position, BOOL system625, BYTE* timecode)
{
    // A 525 tape counts 30 frames to the second without skipping numbers. Position 1835 is 61
    // seconds and 5 frames, so the bytes are 05 01 01 00.
    const int perSecond = system625 ? 25 : 30;
    const long seconds = position / perSecond;
    timecode[0] = Bcd(static_cast<int>(position % perSecond));
    timecode[1] = Bcd(static_cast<int>(seconds % 60));
    timecode[2] = Bcd(static_cast<int>((seconds / 60) % 60));
    // The hours wrap to 0 after 23.
    timecode[3] = Bcd(static_cast<int>((seconds / 3600) % 24));
}

// One deck and its tape. Opcode and operand hold the transport state as AV/C bytes and begin as
// 0xC4 0x60, a stopped tape. Position, clock and state belong together and are brought up to date
// by Advance.
struct Deck {
    DeckConfig config;
    DeckFaults faults;
    BYTE opcode = 0xC4;
    BYTE operand = 0x60;
    // In frames, with a fraction, so that many short updates add up without rounding. Readers take
    // the floor.
    double position = 0.0;
    double clock = 0.0;   // when the position was last brought up to date
    std::vector<AvcCommandRecord> commands;
    long inquiries = 0;   // status and inquiry commands received
    // Sparse: only recorded positions have an entry, and playback makes a test frame for the
    // others.
    std::map<long, std::vector<BYTE>> tape;   // frames recorded onto the tape
    DeckTransmitStats stats;
    // Negative when no delayed RECORD is waiting.
    double recordAt = -1.0;   // when a delayed RECORD takes effect
    // Handles lent by callers and not closed here.
    std::vector<HANDLE> notify;   // signalled on every device event
    DWORD audioMode = 0;
};

// A device on the bus, keyed by the ID read from its ROM. An unplugged node keeps its entry and
// its tape, so it can come back as it was.
struct Node {
    uint64_t id = 0;
    std::vector<BYTE> rom;
    BOOL avc = FALSE;
    BOOL unplugged = FALSE;
    int adapter = 0;
    Deck deck;
};

// Handles map to unique IDs, not to nodes, so they survive a change in node order.
struct Bus {
    std::recursive_mutex lock;
    BOOL built = FALSE;
    std::vector<std::vector<uint64_t>> adapters;  // node order on each adapter
    std::map<uint64_t, Node> nodes;
    std::map<DWORD, uint64_t> nodeHandles;
    std::map<DWORD, uint64_t> fcpHandles;
    // Shared by node and FCP handles and not set back by a reset, so handles from before the reset
    // do not turn valid again.
    DWORD nextHandle = 0x100;
    uint64_t camcorder = 0;
    uint64_t deck = 0;
    uint64_t palDeck = 0;
    BOOL manualClock = FALSE;
    double manualNow = 0.0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Runs in step with busWaitBlocks: index i in both is the same wait, so the two are extended,
    // erased and cleared together.
    std::vector<HANDLE> busWaiters;
    std::vector<BYTE*> busWaitBlocks;
    int busWaitsAborted = 0;
};

Bus& TheBus()
{
    // Never destroyed: the isochronous engine may run until the process ends.
    static Bus* bus = new Bus;
    return *bus;
}

double Now(Bus& bus)
{
    // Seconds on either clock. DeckUseManualClock keeps the value continuous when it switches
    // between them.
    if (bus.manualClock)
        return bus.manualNow;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - bus.start).count();
}

// Brings the deck's tape position up to the clock, stopping at the tape's ends.
void Advance(Bus& bus, Deck& deck)
{
    // Call with the lock held before reading or changing a deck's state. Otherwise the time
    // already passed would be counted at the new speed. Half a second at double speed on a 625
    // deck moves 2.0 * 25 * 0.5 = 25 frames.
    const double now = Now(bus);
    const double elapsed = now - deck.clock;
    // Set before the early returns, so that time spent stopped or without a cassette is not made
    // up later.
    deck.clock = now;
    // A delayed RECORD takes effect at the first update after its time. Recording has speed 0
    // here, because DeckTakeFrame moves the tape with each frame that arrives.
    if (deck.recordAt >= 0.0 && now >= deck.recordAt) {
        deck.recordAt = -1.0;
        deck.opcode = 0xC2;
        deck.operand = 0x75;
    }
    if (deck.config.cassette == Cassette::Absent)
        return;
    const double rate = RateOf(deck.opcode, deck.operand);
    if (rate == 0.0 || elapsed <= 0.0)
        return;
    deck.position += rate * FrameRate(deck.config) * elapsed;
    // The last frame is one below the tape's length: a tape of 100 frames stops at 99.
    const double last = deck.config.tapeFrames > 0 ? deck.config.tapeFrames - 1.0 : 0.0;
    // Reaching either end also stops the transport. A tape starting to play at 0 is not caught, as
    // its position has already grown.
    if (deck.position <= 0.0 || deck.position >= last) {
        deck.position = std::clamp(deck.position, 0.0, last);
        deck.opcode = 0xC4;
        deck.operand = 0x60;
    }
}

void BuildDefault(Bus& bus);

// Builds the default devices on first use. The adapter list then grows to the count in the stack
// setting but is not shortened, so extra adapters are empty.
void EnsureBuilt(Bus& bus)
{
    if (!bus.built)
        BuildDefault(bus);
    const Dv1394StackSetting setting = GetDv1394StackSetting();
    if (bus.adapters.size() < setting.support)
        bus.adapters.resize(setting.support);
}

uint64_t AddNode(Bus& bus, int adapter, const SimNodeSetup& setup)
{
    Node node;
    node.rom = setup.rom;
    // Brought to exactly 1036 bytes, the size that the node information request copies.
    node.rom.resize(kPapiRomSize, 0);
    // The unique ID is ROM bytes 12 to 19, highest first. Each node needs its own, since a second
    // one with the same ID would replace the first in the node table.
    for (int i = 12; i < 20; ++i)
        node.id = node.id << 8 | node.rom[i];
    node.avc = setup.avc;
    node.adapter = adapter;
    node.deck.config = setup.deck;
    // Starts the deck's clock now, so its first update does not count time from before it existed.
    node.deck.clock = Now(bus);
    // A deck set up without a cassette starts in 0xC1 0x60, the same state DeckSetCassette gives
    // on removal.
    if (node.deck.config.cassette == Cassette::Absent) {
        node.deck.opcode = 0xC1;
        node.deck.operand = 0x60;
    }
    // An adapter number beyond the list adds adapters up to it; the number must not be negative.
    if (bus.adapters.size() <= static_cast<size_t>(adapter))
        bus.adapters.resize(adapter + 1);
    bus.adapters[adapter].push_back(node.id);
    const uint64_t id = node.id;
    bus.nodes[id] = std::move(node);
    return id;
}

void BuildDefault(Bus& bus)
{
    // Replaces the adapter list but leaves the node table alone. It therefore runs on a bus that
    // is still empty: at first use, or straight after a reset.
    bus.built = TRUE;
    bus.adapters.assign(1, {});
    SimNodeSetup camcorder;
    // The fixed arguments give the device the same ID each time: vendor 0x008045 with 0x01 and
    // 0x00000101 makes 0x0080450100000101.
    camcorder.rom = MakeConfigRom(kCamcorderVendor, 0x01, 0x00000101, TRUE);
    camcorder.avc = TRUE;
    camcorder.deck.camera = TRUE;
    bus.camcorder = AddNode(bus, 0, camcorder);
    SimNodeSetup deck;
    deck.rom = MakeConfigRom(kDeckVendor, 0x02, 0x00000202, TRUE);
    deck.avc = TRUE;
    deck.deck.modeAnswer = ModeAnswer::SecondVendorForm;
    bus.deck = AddNode(bus, 0, deck);
    SimNodeSetup other;
    other.rom = MakeConfigRom(kOtherVendor, 0x03, 0x00000303, FALSE);
    AddNode(bus, 0, other);
    // A second deck of the same make for 625/50 (PAL) tapes, last on the
    // bus, so that the devices before it keep their places.
    SimNodeSetup palDeck;
    palDeck.rom = MakeConfigRom(kDeckVendor, 0x04, 0x00000404, TRUE);
    palDeck.avc = TRUE;
    palDeck.deck.system625 = TRUE;
    // 25 frames * 60 * 60 is 90000 frames, an hour of tape.
    palDeck.deck.tapeFrames = 25 * 60 * 60;
    palDeck.deck.modeAnswer = ModeAnswer::SecondVendorForm;
    bus.palDeck = AddNode(bus, 0, palDeck);
}

Node* NodeOf(Bus& bus, uint64_t id)
{
    // The pointer leads into a std::map, so it stays good when other nodes are added, but the lock
    // must be held while it is used.
    auto found = bus.nodes.find(id);
    return found == bus.nodes.end() ? nullptr : &found->second;
}

Node& NodeOrDie(Bus& bus, uint64_t id)
{
    EnsureBuilt(bus);
    Node* node = NodeOf(bus, id);
    if (node == nullptr) {
        // An unknown ID gives a shared blank node instead of an error. It is made new at each
        // miss, so reads see default values and writes are lost.
        static Node none;
        none = Node{};
        return none;
    }
    return *node;
}

// The deck behind an FCP handle, or null when the handle is unknown or the
// node has gone.
Node* FcpNode(Bus& bus, DWORD fcp)
{
    auto found = bus.fcpHandles.find(fcp);
    if (found == bus.fcpHandles.end())
        return nullptr;
    Node* node = NodeOf(bus, found->second);
    // An unplugged node is treated as unknown while its handle stays registered, so the handle
    // works again once the node is plugged back in.
    if (node == nullptr || node->unplugged || !node->avc)
        return nullptr;
    return node;
}

void Put32(BYTE* at, DWORD value)
{
    // Written byte by byte, lowest first, so neither the host's byte order nor the alignment
    // matters: 0x1234 becomes 34 12 00 00.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(value >> (8 * i));
}

// The top byte is widened to DWORD before the shift, because a value from 0x80 up moved by 24 bits
// does not fit a signed int.
DWORD Get32(const BYTE* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<DWORD>(at[3]) << 24; }

void CompleteBusWaits(Bus& bus)
{
    for (size_t i = 0; i < bus.busWaiters.size(); ++i) {
        // The status goes first, so that whoever wakes on the event finds the block done. The
        // block is the caller's memory and must live until then.
        PapiFinish(bus.busWaitBlocks[i], kPapiDone);
        SetEvent(bus.busWaiters[i]);
    }
    bus.busWaiters.clear();
    bus.busWaitBlocks.clear();
}

// The answer of a status or inquiry command: busy, silent, or the code.
BOOL StatusFault(Node& node, DWORD* result)
{
    // The faults have an order: silence hides busy, and busy hides the unknown response.
    if (node.deck.faults.noAnswer) {
        *result = 0x8005;
        return TRUE;
    }
    // Counts down: a value of 2 makes two commands answer busy, and the third goes through.
    if (node.deck.faults.busy > 0) {
        --node.deck.faults.busy;
        *result = kAvcBusy;
        return TRUE;
    }
    if (node.deck.faults.unknownResponse) {
        *result = kUnknownResponse;
        return TRUE;
    }
    return FALSE;
}

// A transport command to the deck: its AV/C response code. The deck
// records what it received; a step moves one frame and leaves it paused.
DWORD ApplyTransport(Bus& bus, Deck& deck, BYTE opcode, BYTE operand)
{
    // Recorded before any check, so refused commands show up in DeckCommands too.
    deck.commands.push_back({opcode, operand, 0});
    // Moves the tape for the time spent in the old state before the command changes it.
    Advance(bus, deck);
    DWORD answer = kAvcAccepted;
    // Counts down like busy. The command is not carried out, and the transport state stays as it
    // was.
    if (deck.faults.resend > 0) {
        --deck.faults.resend;
        answer = kAvcResend;
    } else if (deck.faults.unknownResponse) {
        answer = kUnknownResponse;
    } else if (deck.config.cassette == Cassette::Absent) {
        answer = kAvcRejected;
    } else if (opcode == 0xC2 && (deck.faults.recordRejected || deck.config.cassette == Cassette::WriteProtected ||
                                  deck.config.camera)) {
        // Recording is refused by the fault switch, by a protected cassette and by a device in
        // camera mode.
        answer = kAvcRejected;
    } else if (RateOf(opcode, operand) == 0.0 && !(opcode == 0xC4 && operand == 0x60) &&
               !(opcode == 0xC3 && (operand == 0x7D || operand == 0x30 || operand == 0x40)) &&
               !(opcode == 0xC2 && (operand == 0x7D || operand == 0x75))) {
        // Reached by a command without a speed that is not a known still state: stop (C4 60), play
        // pause (C3 7D), the two single steps (C3 30 and C3 40), and record or record pause (C2
        // 75, C2 7D).
        answer = kAvcNotImplemented;
    } else if (opcode == 0xC3 && (operand == 0x30 || operand == 0x40)) {
        // A step cancels a delayed RECORD, moves one frame within the tape's ends and leaves the
        // deck in play pause, where the clock does not move it.
        deck.recordAt = -1.0;
        deck.position = std::clamp(deck.position + (operand == 0x30 ? 1.0 : -1.0), 0.0,
                                   std::max(0.0, deck.config.tapeFrames - 1.0));
        deck.opcode = 0xC3;
        deck.operand = 0x7D;
    } else if (opcode == 0xC2 && operand == 0x75 && deck.faults.recordDelay > 0.0 &&
               !(deck.opcode == 0xC2 && deck.operand == 0x75)) {
        // A slow deck: record pause until the delay has passed (a second
        // request does not start it again).
        if (deck.recordAt < 0.0)
            deck.recordAt = Now(bus) + deck.faults.recordDelay;
        // Until the delay is over the deck reports record pause, and frames arriving meanwhile are
        // not put on the tape. Advance makes the change to recording.
        deck.opcode = 0xC2;
        deck.operand = 0x7D;
    } else {
        // Any other accepted command also cancels a RECORD still waiting for its delay.
        deck.recordAt = -1.0;
        deck.opcode = opcode;
        deck.operand = operand;
    }
    return answer;
}

DWORD Transport(DWORD fcp, HANDLE event, DWORD* response, BYTE opcode, const BYTE* operand)
{
    // Answers before it returns: the response word is written, then the event set. A return of 0
    // or kAvcSlow tells only how the call went; the deck's verdict is in the response word.
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Node* node = FcpNode(bus, fcp);
    if (node == nullptr || operand == nullptr || response == nullptr)
        return 0x8002;
    Deck& deck = node->deck;
    // A silent deck still records the command, but neither the response word nor the event is
    // touched.
    if (deck.faults.noAnswer) {
        deck.commands.push_back({opcode, *operand, 0});
        return deck.faults.slow ? kAvcSlow : 0;
    }
    *response = ApplyTransport(bus, deck, opcode, *operand);
    SetEvent(event);
    return deck.faults.slow ? kAvcSlow : 0;
}

void NotifyDeck(Deck& deck)
{
    for (HANDLE event : deck.notify)
        SetEvent(event);
}

// A plugged-in AV/C node, or null.
Node* PresentNode(Bus& bus, uint64_t id)
{
    EnsureBuilt(bus);
    Node* node = NodeOf(bus, id);
    return node != nullptr && !node->unplugged && node->avc ? node : nullptr;
}

} // namespace

std::vector<BYTE> MakeConfigRom(DWORD vendor, DWORD chipHigh, DWORD chipLow, BOOL avc)
{
    std::vector<BYTE> rom(kPapiRomSize, 0);
    // ROM quadlets are stored highest byte first, unlike the little-endian fields of the request
    // blocks.
    auto quadlet = [&rom](size_t at, DWORD value) {
        for (int i = 0; i < 4; ++i)
            rom[at + i] = static_cast<BYTE>(value >> (24 - 8 * i));
    };
    quadlet(0, 0x04040000);    // bus information block of four quadlets
    quadlet(4, 0x31333934);    // "1394"
    quadlet(8, 0x00FF2000);    // capabilities
    // This quadlet and the next become the node's unique ID. Vendor 0x008045 and chip byte 0x01
    // give 0x00804501.
    quadlet(12, vendor << 8 | (chipHigh & 0xFF));
    quadlet(16, chipLow);
    // Root directory at quadlet 5: vendor, node capabilities, unit directory.
    quadlet(20, 0x00030000);
    quadlet(24, 0x03000000 | vendor);
    quadlet(28, 0x0C0083C0);
    quadlet(32, 0xD1000002);   // unit directory two quadlets on (at 40)
    quadlet(36, 0);
    // Unit directory: specifier ID and software version.
    quadlet(40, 0x00020000);
    quadlet(44, 0x1200A02D);
    // The avc argument changes only this software version; whether the node answers AV/C commands
    // is set separately in SimNodeSetup.
    quadlet(48, avc ? 0x13010001 : 0x13000001);
    return rom;
}

void SimulatedBusReset(int adapters)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    // Marks the empty bus as built, so that EnsureBuilt does not put the default devices on it.
    bus.built = TRUE;
    bus.adapters.assign(std::max(0, adapters), {});
    bus.nodes.clear();
    bus.nodeHandles.clear();
    bus.fcpHandles.clear();
    bus.camcorder = bus.deck = bus.palDeck = 0;
    bus.manualClock = FALSE;
    // Waits from before the reset are completed, not dropped, so their owners wake up.
    CompleteBusWaits(bus);
    sim::StreamsReset();
    Dv1394StackSetting setting = GetDv1394StackSetting();
    // The stack setting has to agree with the new bus: SendCommand checks an adapter number
    // against both.
    setting.busLibraryPresent = TRUE;
    setting.support = static_cast<BYTE>(std::max(0, adapters));
    SetDv1394StackSetting(setting);
}

void SimulatedBusDefault()
{
    // The reset takes and gives back the lock itself. It must come first, since BuildDefault
    // expects an empty node table.
    SimulatedBusReset(1);
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    BuildDefault(bus);
}

uint64_t SimulatedBusAddNode(int adapter, const SimNodeSetup& setup)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    EnsureBuilt(bus);
    return AddNode(bus, adapter, setup);
}

// Pulls a device out or puts it back. It keeps its place in the adapter's node list, so the node
// count stays the same, but reading its ROM or opening it fails while it is out.
void SimulatedBusUnplug(uint64_t uniqueId, BOOL unplugged)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    if (Node* node = NodeOf(bus, uniqueId)) {
        node->unplugged = unplugged;
        NotifyDeck(node->deck);
    }
    // Runs for an unknown ID as well. The lock is already held here, which the recursive mutex
    // allows.
    SimulatedBusResetEvent();
}

void SimulatedBusResetEvent()
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    // Reversing the order stands for the renumbering at a bus reset: A, B, C becomes C, B, A. A
    // caller that remembered a node index now finds another device there, while handles still lead
    // to the same one.
    for (auto& order : bus.adapters)
        std::reverse(order.begin(), order.end());
    CompleteBusWaits(bus);
}

// Returns 0 after SimulatedBusReset, which leaves the bus without default devices. The two
// functions below do the same.
uint64_t SimulatedCamcorderId()
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    EnsureBuilt(bus);
    return bus.camcorder;
}

uint64_t SimulatedDeckId()
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    EnsureBuilt(bus);
    return bus.deck;
}

uint64_t SimulatedPalDeckId()
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    EnsureBuilt(bus);
    return bus.palDeck;
}

BusLocked<DeckConfig> DeckConfigOf(uint64_t uniqueId)
{
    Bus& bus = TheBus();
    // A unique_lock, because the guard is moved into the result along with the value and so
    // outlives this function. Keep the result short-lived, as the other bus calls wait on the same
    // lock.
    std::unique_lock<std::recursive_mutex> guard(bus.lock);
    DeckConfig& value = NodeOrDie(bus, uniqueId).deck.config;
    return BusLocked<DeckConfig>(std::move(guard), value);
}

BusLocked<DeckFaults> DeckFaultsOf(uint64_t uniqueId)
{
    Bus& bus = TheBus();
    std::unique_lock<std::recursive_mutex> guard(bus.lock);
    DeckFaults& value = NodeOrDie(bus, uniqueId).deck.faults;
    return BusLocked<DeckFaults>(std::move(guard), value);
}

std::vector<AvcCommandRecord> DeckCommands(uint64_t uniqueId)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    // Returns a copy, so the list can be read without the lock while the deck goes on recording
    // commands.
    return NodeOrDie(bus, uniqueId).deck.commands;
}

void DeckClearCommands(uint64_t uniqueId)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    NodeOrDie(bus, uniqueId).deck.commands.clear();
}

// StatusCommand does the counting, and it counts commands that a fault then leaves unanswered.
long DeckInquiries(uint64_t uniqueId)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    return NodeOrDie(bus, uniqueId).deck.inquiries;
}

void DeckState(uint64_t uniqueId, BYTE* opcode, BYTE* operand)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Deck& deck = NodeOrDie(bus, uniqueId).deck;
    // State and position may have changed since the last call, for instance by running into the
    // end of the tape, so the deck is updated before it is read.
    Advance(bus, deck);
    *opcode = deck.opcode;
    *operand = deck.operand;
}

double DeckPosition(uint64_t uniqueId)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Deck& deck = NodeOrDie(bus, uniqueId).deck;
    Advance(bus, deck);
    return deck.position;
}

void DeckSetPosition(uint64_t uniqueId, double frame)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Deck& deck = NodeOrDie(bus, uniqueId).deck;
    // Settles the time already passed, which would otherwise be added to the new position. The
    // position is stored as given; the next update of a moving tape brings it within the ends.
    Advance(bus, deck);
    deck.position = frame;
}

void DeckUseManualClock(BOOL manual)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    // Every deck is settled on the old clock before the clock changes.
    for (auto& entry : bus.nodes)
        Advance(bus, entry.second.deck);
    // The manual clock takes over at the present time, so no deck sees a jump.
    bus.manualNow = Now(bus);
    bus.manualClock = manual;
    // Going back, the start is set so that Now continues from the manual time: with 12 seconds on
    // the manual clock, start lies 12 seconds in the past.
    if (!manual)
        bus.start = std::chrono::steady_clock::now() -
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(bus.manualNow));
}

void DeckAdvanceClock(double seconds)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    // Counts only while the manual clock is in use, as switching it on overwrites the value. The
    // decks move at their next update, not here.
    bus.manualNow += seconds;
}

int SimulatedBusPendingWaits()
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    return static_cast<int>(bus.busWaitBlocks.size());
}

// Counts from the start of the process; a reset of the bus does not clear it.
int SimulatedBusAbortedWaits()
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    return bus.busWaitsAborted;
}

int SimulatedBusOpenHandles()
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    // Node and FCP handles together. It returns to its earlier value when a caller has closed all
    // it opened.
    return static_cast<int>(bus.nodeHandles.size() + bus.fcpHandles.size());
}

namespace sim {

int SupportInfo(BYTE* adapters)
{
    const Dv1394StackSetting setting = GetDv1394StackSetting();
    // Without the bus library the count is 0, whatever the setting says.
    if (adapters != nullptr)
        *adapters = setting.busLibraryPresent ? setting.support : 0;
    return setting.busLibraryPresent ? 1 : 0;
}

// Handles the node requests and bus waits itself and passes the rest to the stream engine. A
// failed node request still returns 1, with the failure in the status byte.
DWORD SendCommand(BYTE* request)
{
    if (request == nullptr)
        return 0;
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    EnsureBuilt(bus);
    const BYTE adapter = request[2];
    BYTE count = 0;
    SupportInfo(&count);
    // Both limits are needed: the setting may name fewer adapters than the list holds, because the
    // list is not shortened.
    const BOOL adapterKnown = adapter < count && adapter < bus.adapters.size();
    switch (request[0]) {
    case 0: {
        if (!adapterKnown) {
            request[1] = kPapiFailed;
            return 1;
        }
        const WORD nodes = static_cast<WORD>(bus.adapters[adapter].size());
        request[48] = static_cast<BYTE>(nodes);
        request[49] = static_cast<BYTE>(nodes >> 8);
        request[1] = kPapiDone;
        return 1;
    }
    case 1: {
        const WORD index = static_cast<WORD>(request[46] | request[47] << 8);
        if (!adapterKnown || index >= bus.adapters[adapter].size()) {
            request[1] = kPapiFailed;
            return 1;
        }
        // No null check is needed, since AddNode enters each listed ID in the node table as well.
        const Node* node = NodeOf(bus, bus.adapters[adapter][index]);
        if (node->unplugged) {
            request[1] = kPapiFailed;
            return 1;
        }
        std::memcpy(request + 48, node->rom.data(), kPapiRomSize);
        request[1] = kPapiDone;
        return 1;
    }
    case 3: {
        // A pending wait for a bus event is taken back here; any other
        // request goes to the stream engine.
        BYTE* target = nullptr;
        std::memcpy(&target, request + 44, sizeof target);
        for (size_t i = 0; i < bus.busWaitBlocks.size(); ++i)
            if (bus.busWaitBlocks[i] == target) {
                // Both lists lose the same index to stay in step. The withdrawn block remains
                // pending and its event is not set.
                bus.busWaitBlocks.erase(bus.busWaitBlocks.begin() + static_cast<std::ptrdiff_t>(i));
                bus.busWaiters.erase(bus.busWaiters.begin() + static_cast<std::ptrdiff_t>(i));
                ++bus.busWaitsAborted;
                request[1] = kPapiDone;
                return 1;
            }
        return StreamCommand(request);
    }
    case 4: {
        HANDLE event = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Get32(request + 32)));
        request[1] = kPapiPending;
        // A block queued again replaces its earlier wait.
        const auto same = std::find(bus.busWaitBlocks.begin(), bus.busWaitBlocks.end(), request);
        if (same != bus.busWaitBlocks.end()) {
            // The position of the block also finds its event in the parallel list; the new event
            // takes over and no second wait is added.
            bus.busWaiters[static_cast<size_t>(same - bus.busWaitBlocks.begin())] = event;
            return 1;
        }
        bus.busWaiters.push_back(event);
        bus.busWaitBlocks.push_back(request);
        return 1;
    }
    default:
        return StreamCommand(request);
    }
}

DWORD Configure(BYTE* block)
{
    if (block == nullptr)
        return 0;
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    EnsureBuilt(bus);
    switch (block[0]) {
    case 0: {
        const uint64_t id = static_cast<uint64_t>(Get32(block + 44)) << 32 | Get32(block + 48);
        Node* node = NodeOf(bus, id);
        // The node must sit on the adapter named in the block. A wrong adapter, a missing device
        // and the injected fault all give the same status.
        if (node == nullptr || node->unplugged || node->deck.faults.nodeOpenFails ||
            node->adapter != block[2]) {
            block[1] = kPapiNoNode;
            return 1;
        }
        const DWORD handle = bus.nextHandle++;
        // Bound to the ID, so the handle stays with its device when a bus reset reorders the
        // nodes.
        bus.nodeHandles[handle] = id;
        Put32(block + 4, handle);
        block[1] = kPapiDone;
        return 1;
    }
    case 21: {
        // Releasing a handle twice fails the second time and returns 0.
        const auto found = bus.nodeHandles.find(Get32(block + 4));
        if (found == bus.nodeHandles.end()) {
            block[1] = kPapiFailed;
            return 0;
        }
        bus.nodeHandles.erase(found);
        block[1] = kPapiDone;
        return 1;
    }
    default:
        return StreamConfigure(block);
    }
}

BOOL NodeHandleKnown(DWORD handle, uint64_t* id)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    const auto found = bus.nodeHandles.find(handle);
    if (found == bus.nodeHandles.end())
        return FALSE;
    // False for a device that is out, although its handle stays registered and is known again when
    // the device returns.
    Node* node = NodeOf(bus, found->second);
    if (node == nullptr || node->unplugged)
        return FALSE;
    if (id != nullptr)
        *id = found->second;
    return TRUE;
}

std::recursive_mutex& BusLock() { return TheBus().lock; }

// An unknown ID counts as a 525 deck.
BOOL DeckSystem625(uint64_t id)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Node* node = NodeOf(bus, id);
    return node != nullptr && node->deck.config.system625;
}

// Produces the frame a device is sending now. It returns FALSE when nothing comes: the device is
// gone, there is no cassette, or the tape is not in a play state.
BOOL DeckSendFrame(uint64_t id, BOOL paced, std::vector<BYTE>& frame, BOOL* system625)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Node* node = NodeOf(bus, id);
    if (node == nullptr || node->unplugged || !node->avc)
        return FALSE;
    Deck& deck = node->deck;
    Advance(bus, deck);
    *system625 = deck.config.system625;
    const BYTE none[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (deck.config.camera) {
        // The live camera picture: a running count of the frames sent.
        static uint32_t shot = 0;
        // One counter serves all cameras and is guarded by the bus lock. The four 0xFF bytes are
        // passed where tape frames pass a timecode.
        frame = DvTestFrame(shot++, none, deck.config.system625, TRUE);
        return !frame.empty();
    }
    // Play pause is a 0xC3 state too, so a paused deck goes on sending the same still frame.
    if (deck.config.cassette == Cassette::Absent || deck.opcode != 0xC3)
        return FALSE;
    const long position = static_cast<long>(std::floor(deck.position));
    // A recorded frame is played back as it was stored; elsewhere a test frame is made from the
    // position and its timecode.
    auto recorded = deck.tape.find(position);
    if (recorded != deck.tape.end()) {
        frame = recorded->second;
    } else {
        BYTE timecode[4] = {};
        TimecodeOf(position, deck.config.system625, timecode);
        frame = DvTestFrame(static_cast<uint32_t>(position), timecode, deck.config.system625, FALSE);
    }
    // An unpaced caller moves the tape by its own calls, one frame times the speed: at double
    // speed position 10 is followed by 12.
    if (!paced) {
        deck.position = std::clamp(deck.position + RateOf(deck.opcode, deck.operand), 0.0,
                                   std::max(0.0, deck.config.tapeFrames - 1.0));
    }
    return !frame.empty();
}

// A frame recorded at `position` written into the tape's file, when
// KESTRELON_SIMULATED_TAPES names a folder (see SimulatedBus.h).
void MirrorTapeFrame(uint64_t id, long position, const BYTE* frame, size_t size)
{
    const char* folder = std::getenv("KESTRELON_SIMULATED_TAPES");
    if (folder == nullptr || *folder == 0)
        return;
    // Sixteen hex digits, the ending and the closing zero need 20 bytes, so the name fits.
    char name[24];
    std::snprintf(name, sizeof name, "%016llx.dv", static_cast<unsigned long long>(id));
    const std::string path = std::string(folder) + "/" + name;
    // Opened for update first, which keeps the frames already in the file; the second mode would
    // empty it and serves only to create it.
    FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr)
        file = std::fopen(path.c_str(), "w+b");
    if (file == nullptr)
        return;
    // A frame's place in the file is its position times the frame size. Both factors are widened
    // to off_t first, so that the product is not limited to the range of long.
    if (fseeko(file, static_cast<off_t>(position) * static_cast<off_t>(size), SEEK_SET) == 0)
        std::fwrite(frame, 1, size, file);
    std::fclose(file);
}

// Takes one frame sent to the deck. When whole is set, the frame must hold a full picture of the
// deck's own video system, because that many bytes are copied.
void DeckTakeFrame(uint64_t id, const BYTE* frame, BOOL whole, BOOL repeat)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Node* node = NodeOf(bus, id);
    if (node == nullptr || node->unplugged)
        return;
    Deck& deck = node->deck;
    ++deck.stats.framesReceived;
    if (!whole) {
        // A broken frame is counted in both totals, but it is not recorded and the tape does not
        // move.
        ++deck.stats.badFrames;
        return;
    }
    if (repeat)
        ++deck.stats.repeats;
    // Recording writes at the tape position and moves on one frame; record
    // pause drops what comes.
    if (deck.opcode == 0xC2 && deck.operand == 0x75 && deck.config.cassette == Cassette::Present) {
        const long position = static_cast<long>(std::floor(deck.position));
        // The deck's setting decides the size, not the frame itself.
        const size_t size = deck.config.system625 ? kDvFrameSize625 : kDvFrameSize525;
        deck.tape[position].assign(frame, frame + size);
        MirrorTapeFrame(id, position, frame, size);
        ++deck.stats.framesRecorded;
        // At the end of the tape the position stays on the last frame, and each further frame is
        // written over it.
        deck.position = std::min(deck.position + 1.0, std::max(0.0, deck.config.tapeFrames - 1.0));
    }
}

} // namespace sim

DeckTransmitStats DeckStats(uint64_t uniqueId)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    return NodeOrDie(bus, uniqueId).deck.stats;
}

// Gives only what was recorded. A position without a recording returns an empty vector, even
// though playback would show a test frame there.
std::vector<BYTE> DeckTapeFrame(uint64_t uniqueId, long position)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Deck& deck = NodeOrDie(bus, uniqueId).deck;
    auto found = deck.tape.find(position);
    return found == deck.tape.end() ? std::vector<BYTE>{} : found->second;
}

BOOL DeckPresent(uint64_t uniqueId)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    return PresentNode(bus, uniqueId) != nullptr;
}

// Returns the AV/C response code directly, or 0 for a device that is absent or silent. A silent
// deck still lists the command.
DWORD DeckTransportCommand(uint64_t uniqueId, BYTE opcode, BYTE operand)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Node* node = PresentNode(bus, uniqueId);
    if (node == nullptr)
        return 0;
    if (node->deck.faults.noAnswer) {
        node->deck.commands.push_back({opcode, operand, 0});
        return 0;
    }
    return ApplyTransport(bus, node->deck, opcode, operand);
}

BOOL DeckTransportState(uint64_t uniqueId, BYTE* opcode, BYTE* operand)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Node* node = PresentNode(bus, uniqueId);
    if (node == nullptr || opcode == nullptr || operand == nullptr || node->deck.faults.noAnswer)
        return FALSE;
    Advance(bus, node->deck);
    // Without a cassette the answer is fixed to 0xC1 0x60, whatever state the deck holds.
    const BOOL absent = node->deck.config.cassette == Cassette::Absent;
    *opcode = absent ? 0xC1 : node->deck.opcode;
    *operand = absent ? 0x60 : node->deck.operand;
    return TRUE;
}

BOOL DeckTimecode(uint64_t uniqueId, BYTE* timecode)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Node* node = PresentNode(bus, uniqueId);
    if (node == nullptr || timecode == nullptr || node->deck.faults.noAnswer || node->deck.faults.timecodeSilent)
        return FALSE;
    Deck& deck = node->deck;
    Advance(bus, deck);
    // Four 0xFF bytes stand for no timecode, and the call still succeeds.
    if (deck.config.cassette == Cassette::Absent)
        std::memset(timecode, 0xFF, 4);
    else
        TimecodeOf(std::lround(std::floor(deck.position)), deck.config.system625, timecode);
    return TRUE;
}

DWORD DeckVendor(uint64_t uniqueId)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    EnsureBuilt(bus);
    const Node* node = NodeOf(bus, uniqueId);
    if (node == nullptr || node->rom.size() < 15)
        return 0;
    // The first three bytes of the unique ID: 00 80 45 give 0x008045. An unplugged device is still
    // looked up.
    return static_cast<DWORD>(node->rom[12]) << 16 | static_cast<DWORD>(node->rom[13]) << 8 | node->rom[14];
}

// Answers a complete AV/C frame, header included, if it matches one of two known questions byte
// for byte. The return value is the length of the answer, 0 for none; response needs room for 10
// bytes.
int DeckRawCommand(uint64_t uniqueId, const BYTE* command, int length, BYTE* response)
{
    static const BYTE kVendorForm[10] = {0x01, 0x20, 0x00, 0x00, 0x00, 0x85, 0x00, 0x10, 0x08, 0xFF};
    static const BYTE kConnectAv[8] = {0x01, 0xFF, 0x20, 0xF0, 0xFF, 0xFF, 0x20, 0x20};
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Node* node = PresentNode(bus, uniqueId);
    if (node == nullptr || command == nullptr || response == nullptr || node->deck.faults.noAnswer)
        return 0;
    const DeckConfig& config = node->deck.config;
    if (length == 10 && std::memcmp(command, kVendorForm, 10) == 0 && config.modeAnswer == ModeAnswer::SecondVendorForm) {
        std::memcpy(response, kVendorForm, 10);
        // The answer repeats the question, with the response code in the first byte and the mode
        // in the last: 0x38 for a camera, 0x20 for a tape deck.
        response[0] = 0x0C;
        response[9] = config.camera ? 0x38 : 0x20;
        return 10;
    }
    // Unlike the vendor form above, this question is answered in each mode setting except None.
    if (length == 8 && std::memcmp(command, kConnectAv, 8) == 0 && config.modeAnswer != ModeAnswer::None) {
        static const BYTE kCamera[8] = {0x0C, 0xFF, 0x20, 0x00, 0x38, 0x38, 0x20, 0x20};
        static const BYTE kVcr[8] = {0x0C, 0xFF, 0x20, 0xA0, 0x00, 0x00, 0x20, 0x20};
        std::memcpy(response, config.camera ? kCamera : kVcr, 8);
        return 8;
    }
    return 0;
}

BOOL DeckFrameOut(uint64_t uniqueId, std::vector<BYTE>& frame, BOOL* system625)
{
    BOOL is625 = FALSE;
    // Paced, so the tape's place comes from the clock and calling more often does not speed it up.
    const BOOL shown = sim::DeckSendFrame(uniqueId, TRUE, frame, &is625);
    if (system625 != nullptr)
        *system625 = is625;
    return shown;
}

void DeckFrameIn(uint64_t uniqueId, const BYTE* frame, size_t length)
{
    const size_t size = sim::DeckSystem625(uniqueId) ? kDvFrameSize625 : kDvFrameSize525;
    // The order of the tests matters: the frame is looked into only after it is known to exist and
    // to be long enough. A frame of the other video system counts as broken.
    const BOOL whole = frame != nullptr && length >= size && DvFrameIs625(frame) == sim::DeckSystem625(uniqueId);
    sim::DeckTakeFrame(uniqueId, frame, whole, FALSE);
}

void DeckAddNotifyEvent(uint64_t uniqueId, HANDLE event)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    EnsureBuilt(bus);
    if (Node* node = NodeOf(bus, uniqueId); node != nullptr && event != nullptr) {
        auto& events = node->deck.notify;
        // An event registered twice is kept once, so a single removal is enough.
        if (std::find(events.begin(), events.end(), event) == events.end())
            events.push_back(event);
    }
}

// Remove an event before closing its handle, since NotifyDeck signals whatever is still in the
// list.
void DeckRemoveNotifyEvent(uint64_t uniqueId, HANDLE event)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    if (Node* node = NodeOf(bus, uniqueId)) {
        auto& events = node->deck.notify;
        events.erase(std::remove(events.begin(), events.end(), event), events.end());
    }
}

void DeckSetCassette(uint64_t uniqueId, Cassette cassette)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Deck& deck = NodeOrDie(bus, uniqueId).deck;
    Advance(bus, deck);
    // Changes only the cassette's kind. The recorded frames and the position stay, a delayed
    // RECORD is dropped and the transport stops.
    deck.config.cassette = cassette;
    deck.recordAt = -1.0;
    deck.opcode = cassette == Cassette::Absent ? 0xC1 : 0xC4;
    deck.operand = 0x60;
    NotifyDeck(deck);
}

void DeckSetCamera(uint64_t uniqueId, BOOL camera)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Deck& deck = NodeOrDie(bus, uniqueId).deck;
    Advance(bus, deck);
    deck.config.camera = camera;
    NotifyDeck(deck);
}

DWORD DeckAudioMode(uint64_t uniqueId)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    return NodeOrDie(bus, uniqueId).deck.audioMode;
}

void DeckSetAudioMode(uint64_t uniqueId, DWORD mode)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    NodeOrDie(bus, uniqueId).deck.audioMode = mode;
}

} // namespace dv1394

using namespace dv1394;

// The simulated side of the three bus library entry points; each passes straight on to the
// matching function in sim.
int SimGetPAPISupportInfo(BYTE* adapters) { return sim::SupportInfo(adapters); }

DWORD SimSendPAPICommand(BYTE* request) { return sim::SendCommand(request); }

DWORD SimBusConfig(BYTE* block) { return sim::Configure(block); }

namespace {

// A status or inquiry command to the deck behind an FCP handle: the bus's
// lock, the deck's faults, then `answer` (the deck's response code), which
// also goes into the response word.
template <typename Answer> DWORD StatusCommand(DWORD fcp, const void* out, DWORD* response, Answer answer)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    Node* node = FcpNode(bus, fcp);
    // Counted before the faults and the output pointer are checked, so an attempt without an
    // answer counts as well.
    if (node != nullptr)
        ++node->deck.inquiries;
    DWORD result = 0x8002;
    // The tests run left to right. The first two leave 0x8002 in place, while StatusFault writes
    // its own code into result.
    if (node == nullptr || out == nullptr || StatusFault(*node, &result))
        return result;
    Advance(bus, node->deck);
    result = answer(node);
    // Only a four-bit response code reaches the response word. An error such as 0x8005 is returned
    // and leaves the word alone.
    if (response != nullptr && result <= 0x0F)
        *response = result;
    return result;
}

} // namespace

DWORD SimAVC_OpenFCP(BYTE adapter, DWORD node, DWORD* error)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    uint64_t id = 0;
    // NodeOf cannot give null here: NodeHandleKnown has just found the node, and the lock is still
    // held.
    if (!sim::NodeHandleKnown(node, &id) || NodeOf(bus, id)->adapter != adapter) {
        if (error != nullptr)
            *error = 0x8001;
        return 0;
    }
    if (error != nullptr)
        *error = 0;
    const DWORD handle = bus.nextHandle++;
    // Bound to the device's ID and not to the node handle, so the FCP handle keeps working after
    // the node handle is released.
    bus.fcpHandles[handle] = id;
    return handle;
}

void SimAVC_CloseFCP(DWORD fcp)
{
    Bus& bus = TheBus();
    std::lock_guard<std::recursive_mutex> guard(bus.lock);
    bus.fcpHandles.erase(fcp);
}

// Play, wind and record differ in the opcode alone; the command type and subunit they are given
// are not looked at.
DWORD SimAVC_Play(DWORD fcp, HANDLE event, DWORD* response, DWORD, DWORD, DWORD, BYTE* operand)
{
    return Transport(fcp, event, response, 0xC3, operand);
}

DWORD SimAVC_Wind(DWORD fcp, HANDLE event, DWORD* response, DWORD, DWORD, DWORD, BYTE* operand)
{
    return Transport(fcp, event, response, 0xC4, operand);
}

DWORD SimAVC_Record(DWORD fcp, HANDLE event, DWORD* response, DWORD, DWORD, DWORD, BYTE* operand)
{
    return Transport(fcp, event, response, 0xC2, operand);
}

DWORD SimAVC_TransportState_Status(DWORD fcp, HANDLE, DWORD* response, DWORD, DWORD, DWORD, BYTE* state)
{
    return StatusCommand(fcp, state, response, [&](Node* node) -> DWORD {
        // Without a cassette the deck reports its load-medium state (ejected).
        const BOOL absent = node->deck.config.cassette == Cassette::Absent;
        state[0] = absent ? 0xC1 : node->deck.opcode;
        state[1] = absent ? 0x60 : node->deck.operand;
        return kAvcStable;
    });
}

DWORD SimAVC_Timecode(DWORD fcp, HANDLE, DWORD* response, DWORD, DWORD, DWORD, BYTE* timecode)
{
    return StatusCommand(fcp, timecode, response, [&](Node* node) -> DWORD {
        if (node->deck.faults.timecodeSilent)
            return 0x8005;
        Deck& deck = node->deck;
        if (deck.config.cassette == Cassette::Absent) {
            std::memset(timecode, 0xFF, 4);
        } else if (deck.faults.timecodeNotBcd) {
            // Each byte has a digit above 9, so none of them can be read as BCD.
            const BYTE bad[4] = {0x3A, 0x7F, 0xAB, 0xCD};
            std::memcpy(timecode, bad, 4);
        } else {
            TimecodeOf(std::lround(std::floor(deck.position)), deck.config.system625, timecode);
        }
        return kAvcStable;
    });
}

DWORD SimAVC_InputSignalMode(DWORD fcp, HANDLE, DWORD* response, DWORD, DWORD, DWORD, BYTE* mode)
{
    return StatusCommand(fcp, mode, response, [&](Node* node) -> DWORD {
        // A signal byte of 0 or more overrides the answer; a negative one lets the deck's video
        // system decide.
        const int configured = node->deck.config.signalByte;
        *mode = configured >= 0 ? static_cast<BYTE>(configured) : node->deck.config.system625 ? 0x80 : 0x00;
        return kAvcStable;
    });
}

DWORD SimAVC_OpenMIC(DWORD fcp, HANDLE, DWORD* response, DWORD, DWORD, DWORD, BYTE* state)
{
    return StatusCommand(fcp, state, response, [&](Node* node) -> DWORD {
        // The cassette memory: none without a cassette, writable or protected.
        switch (node->deck.config.cassette) {
        case Cassette::Absent: *state = 0x04; break;
        case Cassette::WriteProtected: *state = 0x01; break;
        default: *state = 0x00; break;
        }
        return kAvcStable;
    });
}

DWORD SimAVC_LoadMedium(DWORD fcp, HANDLE, DWORD* response, DWORD, DWORD ctype, DWORD, BYTE* operand)
{
    return StatusCommand(fcp, operand, response, [&](Node* node) -> DWORD {
        // Recorded with its command type, which the transport commands leave at 0, so a reader of
        // the list can tell the types of this command apart.
        node->deck.commands.push_back({0xC1, *operand, static_cast<BYTE>(ctype)});
        const BOOL present = node->deck.config.cassette != Cassette::Absent;
        *operand = present ? 0x32 : 0x60;
        // Command type 0 is answered as accepted and other types as stable. In both cases the
        // operand is replaced by the cassette state, and the cassette itself does not change.
        return ctype == 0 ? kAvcAccepted : kAvcStable;
    });
}

DWORD SimAVC_MediumInfo_Status(DWORD fcp, HANDLE, DWORD* response, DWORD, DWORD, BYTE* info)
{
    return StatusCommand(fcp, info, response, [&](Node* node) -> DWORD {
        const Cassette cassette = node->deck.config.cassette;
        info[0] = 0x31;  // a DVCR standard cassette
        // The second byte is 0x60 without a cassette, 0x31 for a protected one and 0x30 for a
        // writable one.
        info[1] = cassette == Cassette::Absent ? 0x60 : cassette == Cassette::WriteProtected ? 0x31 : 0x30;
        return kAvcStable;
    });
}

DWORD SimAVC_VendorDependent(DWORD fcp, HANDLE, DWORD* response, DWORD, DWORD, DWORD, BYTE* data, DWORD length,
                             DWORD)
{
    return StatusCommand(fcp, data, response, [&](Node* node) -> DWORD {
        const DeckConfig& config = node->deck.config;
        DWORD result = kAvcNotImplemented;
        // The length is tested before any byte is read, so the bytes looked at lie within the
        // caller's data. The mode goes into the last byte, data[5] of 6 here and data[6] of 7
        // below.
        if (length == 6 && data[1] == 0x80 && data[2] == 0x45 && config.modeAnswer == ModeAnswer::FirstVendorForm) {
            data[5] = config.camera ? 2 : 1;
            result = kAvcStable;
        } else if (length == 7 && data[2] == 0x85 && config.modeAnswer == ModeAnswer::SecondVendorForm) {
            data[6] = config.camera ? 0x38 : 0x20;
            result = kAvcStable;
        }
        return result;
    });
}

DWORD SimAVC_ConnectAV(DWORD fcp, HANDLE, DWORD* response, DWORD, DWORD, BYTE* data)
{
    return StatusCommand(fcp, data, response, [&](Node* node) -> DWORD {
        DWORD result = kAvcNotImplemented;
        // Only a deck set to this form answers. The same value goes into two bytes, so data needs
        // at least three; otherwise the data is left as it was.
        if (node->deck.config.modeAnswer == ModeAnswer::ConnectAv) {
            const BYTE value = node->deck.config.camera ? 0x38 : 0x00;
            data[1] = value;
            data[2] = value;
            result = kAvcStable;
        }
        return result;
    });
}
