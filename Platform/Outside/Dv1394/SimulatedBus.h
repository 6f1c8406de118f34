#pragma once
// The simulated IEEE 1394 bus behind the bus and AV/C libraries when the
// machine has no 1394 adapter (and in every test): adapters with a DV
// camcorder, DV decks and a node that is no AV/C unit, each with a full
// configuration ROM, and behind each AV/C node one deck model with its
// cassette, mode, video system, tape position and transport state.
//
// Tests build their own bus with SimulatedBusReset and the node makers, turn
// the fault knobs of a deck and read what it received. A test outside the
// process reads a tape back from its file: with KESTRELON_SIMULATED_TAPES
// naming a folder, each frame recorded onto a deck's tape is also written
// into "<the deck's unique ID in 16 hex digits>.dv" there, at the tape
// position times the frame size (positions never recorded stay zero).
// Everything here is guarded by the bus's own lock; a deck is addressed by
// its unique ID.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Win/Base/WinTypes.h"

namespace dv1394 {

enum class Cassette { Present, Absent, WriteProtected };
// How the deck answers the device-mode probe: the vendor form of the first
// kind, the second kind, only CONNECT AV, or none of them.
enum class ModeAnswer { FirstVendorForm, SecondVendorForm, ConnectAv, None };

struct DeckConfig {
    Cassette cassette = Cassette::Present;
    BOOL camera = FALSE;       // camera mode (else VCR)
    BOOL system625 = FALSE;    // 625/50 (else 525/60)
    ModeAnswer modeAnswer = ModeAnswer::FirstVendorForm;
    DWORD tapeFrames = 30 * 60 * 60;  // length of the tape
    int signalByte = -1;       // the input signal mode byte it answers (-1: that of its system)
};

// Fault knobs of one deck; counts run down as they are used.
struct DeckFaults {
    int busy = 0;            // status inquiries answer 0x8004 this many times
    BOOL slow = FALSE;       // transport calls return 0x8003
    int resend = 0;          // transport answers 0x800A this many times
    BOOL noAnswer = FALSE;   // neither transport nor status commands answer
    BOOL recordRejected = FALSE;  // RECORD is rejected (10)
    BOOL unknownResponse = FALSE; // every answer carries response code 0x0F
    BOOL timecodeNotBcd = FALSE;  // the timecode bytes are not BCD
    BOOL nodeOpenFails = FALSE;   // opening the node's handle fails
    BOOL timecodeSilent = FALSE;  // timecode inquiries go unanswered (the others answer)
    double recordDelay = 0.0;     // a RECORD command records only after this many seconds
};

struct SimNodeSetup {
    std::vector<BYTE> rom;   // configuration ROM image (at most 1036 bytes)
    BOOL avc = FALSE;        // an AV/C unit with a deck model behind it
    DeckConfig deck;
};

// One AV/C command the deck received.
struct AvcCommandRecord {
    BYTE opcode = 0;   // 0xC3 play, 0xC4 wind, 0xC2 record, 0xC1 load medium, ...
    BYTE operand = 0;
    BYTE ctype = 0;
};

// A configuration ROM: bus information block with the unique ID in bytes
// 12-19 (vendor in 12-14) and a root directory whose 0xD1 entry points to a
// unit directory that holds a 0x13 entry (software version) when avc is set.
std::vector<BYTE> MakeConfigRom(DWORD vendor, DWORD chipHigh, DWORD chipLow, BOOL avc);

// Empties the bus and gives it adapters with no nodes.
void SimulatedBusReset(int adapters);
// The default bus: one adapter with, in this order, a camcorder (vendor
// 00 80 45, camera mode), a deck (vendor 00 80 88, VCR), a node that is no
// AV/C unit and a second deck of that vendor for 625/50 (PAL) tapes; the
// camcorder and the first deck work with 525/60 (NTSC).
void SimulatedBusDefault();
// Adds a node to an adapter; returns its unique ID (ROM bytes 12-19).
uint64_t SimulatedBusAddNode(int adapter, const SimNodeSetup& setup);
// Unplugs the node (TRUE) or plugs it back in; both reset the bus.
void SimulatedBusUnplug(uint64_t uniqueId, BOOL unplugged);
// A bus reset: node numbers are dealt again (in reverse order) and pending
// waits for a bus event complete.
void SimulatedBusResetEvent();

uint64_t SimulatedCamcorderId();
uint64_t SimulatedDeckId();
uint64_t SimulatedPalDeckId();

// A part of the bus reached with the bus's lock held for as long as the
// object lives: a knob set in one statement, `DeckFaultsOf(id)->busy = 3;`,
// is seen whole by the bus's own threads, which read it under that lock.
template <class T> class BusLocked {
public:
    BusLocked(std::unique_lock<std::recursive_mutex> lock, T& value) : m_lock(std::move(lock)), m_value(&value) {}
    T* operator->() const { return m_value; }
    T& operator*() const { return *m_value; }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    T* m_value;
};

BusLocked<DeckConfig> DeckConfigOf(uint64_t uniqueId);
BusLocked<DeckFaults> DeckFaultsOf(uint64_t uniqueId);
// Commands the deck received, in order (transport and load medium).
std::vector<AvcCommandRecord> DeckCommands(uint64_t uniqueId);
void DeckClearCommands(uint64_t uniqueId);
// Status and inquiry commands that reached the deck, answered or not.
long DeckInquiries(uint64_t uniqueId);
// The deck's transport state (opcode, operand) and tape position.
void DeckState(uint64_t uniqueId, BYTE* opcode, BYTE* operand);
double DeckPosition(uint64_t uniqueId);
void DeckSetPosition(uint64_t uniqueId, double frame);
// Runs the deck's clock by hand (TRUE) instead of real time.
void DeckUseManualClock(BOOL manual);
void DeckAdvanceClock(double seconds);
// Waits for a bus event pending now, and those aborted since the process
// started (abort requests, command 3).
int SimulatedBusPendingWaits();
int SimulatedBusAbortedWaits();
// Open node handles and FCP handles, for leak checks.
int SimulatedBusOpenHandles();

// A deck reached through a capture driver rather than the bus: the
// simulated DV capture devices lay themselves over a deck of the bus and
// reach it through these. A deck that is unplugged answers nothing.
//
// TRUE while the node exists and is plugged in.
BOOL DeckPresent(uint64_t uniqueId);
// A transport command as the AV/C one (opcode 0xC3 play, 0xC4 wind, 0xC2
// record with its operand): the deck's response code (9 accepted, 10
// rejected, 8 not implemented); 0 when the deck is not there.
DWORD DeckTransportCommand(uint64_t uniqueId, BYTE opcode, BYTE operand);
// The transport state as the status inquiry answers it (LOAD MEDIUM 0x60
// without a cassette); FALSE when the deck is not there.
BOOL DeckTransportState(uint64_t uniqueId, BYTE* opcode, BYTE* operand);
// The timecode bytes (frames, seconds, minutes, hours in BCD; frames 0xFF
// without a cassette); FALSE when the deck is not there.
BOOL DeckTimecode(uint64_t uniqueId, BYTE* timecode);
// The 24-bit vendor ID of the node's configuration ROM.
DWORD DeckVendor(uint64_t uniqueId);
// A raw AV/C status command for the deck's responder: the 10-byte
// vendor-dependent form of vendor 00 00 85 (answered by a deck of the
// second vendor form) and the 8-byte CONNECT AV form (answered by every
// deck that tells its mode): the answer's length with the answer in
// `response`, 0 when the deck does not answer that form.
int DeckRawCommand(uint64_t uniqueId, const BYTE* command, int length, BYTE* response);
// The frame the deck shows now (the camera's picture in camera mode, the
// tape at its position while it plays or pauses), at the deck's own pace;
// FALSE while it shows none (stopped, winding, no cassette, unplugged).
BOOL DeckFrameOut(uint64_t uniqueId, std::vector<BYTE>& frame, BOOL* system625);
// A frame sent to the deck: onto the tape while it records, dropped
// otherwise; `length` bytes that are no whole frame of its system count
// as bad.
void DeckFrameIn(uint64_t uniqueId, const BYTE* frame, size_t length);
// Events the deck signals on every device event (cassette in or out, mode
// switched, unplugged or plugged).
void DeckAddNotifyEvent(uint64_t uniqueId, HANDLE event);
void DeckRemoveNotifyEvent(uint64_t uniqueId, HANDLE event);
// Device events of a test: the cassette put in, taken out or
// write-protected, the camcorder switched between camera and VCR mode.
void DeckSetCassette(uint64_t uniqueId, Cassette cassette);
void DeckSetCamera(uint64_t uniqueId, BOOL camera);
// The audio mode the "DVcam Capture" driver keeps for the deck.
DWORD DeckAudioMode(uint64_t uniqueId);
void DeckSetAudioMode(uint64_t uniqueId, DWORD mode);

} // namespace dv1394

namespace dv1394 {

// Fault knobs and pace of the simulated isochronous transfers.
struct StreamFaults {
    int lostFrames = 0;        // the next n received frames lose a packet
    int failedBuffers = 0;     // the next n buffers finish with status 4
    BOOL stalled = FALSE;      // no buffer finishes
    BOOL reserveFails = FALSE; // the DMA reservation is refused
    BOOL startFails = FALSE;   // the isochronous start is refused
    int shortPackets = 0;      // the next n received packets are cut short
    int otherSystemFrames = 0; // the next n received frames are of the other system
};
BusLocked<StreamFaults> SimulatedStreamFaults();
// Real time (the default) or unpaced: each buffer finishes as soon as the
// one before it has.
void SimulatedStreamRealTime(BOOL realTime);

// What a deck received and recorded through its isochronous input.
struct DeckTransmitStats {
    long framesReceived = 0;
    long framesRecorded = 0;
    long repeats = 0;          // frames marked as sent again (pause)
    long badFrames = 0;        // buffers that were no whole frame
};
DeckTransmitStats DeckStats(uint64_t uniqueId);
// The frame recorded at a tape position; empty when none.
std::vector<BYTE> DeckTapeFrame(uint64_t uniqueId, long position);
// Buffers queued and not finished or aborted, and the reservations held.
int SimulatedStreamPending();
int SimulatedStreamReservations();

} // namespace dv1394
