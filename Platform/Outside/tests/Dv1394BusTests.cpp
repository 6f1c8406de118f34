// The simulated 1394 bus behind the bus and AV/C libraries: adapters, nodes
// and their ROMs, node handles, the deck model's answers and fault knobs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "Platform/Outside/Dv1394/Backends.h"
#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Dv1394/Fcpavc.h"
#include "Platform/Outside/Dv1394/Papi.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Platform/Win/Kernel/Sync.h"

using namespace dv1394;

namespace {

// Gives each test the default bus, a deck clock moved by hand and one event for answers. TearDown
// restores the bus defaults, so faults and unplugged nodes do not carry over.
class Dv1394Bus : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedBusDefault();
        DeckUseManualClock(TRUE);
        // Manual reset: once signalled it stays so, and a test that sends several commands must
        // call ResetEvent before it can wait for a later one.
        m_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override
    {
        CloseHandle(m_event);
        SimulatedBusDefault();
    }

    // Opens a node by its unique id with bus configuration command 0. The id goes in as two
    // DWORDs, the high half at 44 and the low half at 48: 0x1234 gives 0 and 0x1234. The handle
    // comes back at 4; 0 means the open failed.
    static DWORD OpenNode(uint64_t id)
    {
        BYTE block[52] = {};
        block[0] = 0;
        const DWORD high = static_cast<DWORD>(id >> 32), low = static_cast<DWORD>(id);
        std::memcpy(block + 44, &high, 4);
        std::memcpy(block + 48, &low, 4);
        // The return value and the status byte are separate answers: a call can return 1 and still
        // report kPapiNoNode in byte 1, so both are checked.
        if (BusConfig(block) == 0 || block[1] != kPapiDone)
            return 0;
        DWORD handle = 0;
        std::memcpy(&handle, block + 4, 4);
        return handle;
    }

    // A failed node open passes handle 0 on to AVC_OpenFCP, and the error code is dropped, so
    // callers can judge by the returned handle alone.
    DWORD OpenFcp(uint64_t id)
    {
        DWORD error = 0;
        return AVC_OpenFCP(0, OpenNode(id), &error);
    }

    HANDLE m_event = nullptr;
};

TEST_F(Dv1394Bus, TheDefaultBusHasOneAdapterWithFourNodes)
{
    BYTE adapters = 0;
    EXPECT_EQ(GetPAPISupportInfo(&adapters), 1);
    EXPECT_EQ(adapters, 1);
    BYTE info[100] = {};
    info[0] = 0;
    ASSERT_EQ(SendPAPICommand(info), 1u);
    EXPECT_EQ(info[1], kPapiDone);
    EXPECT_EQ(info[48], 4);

    std::vector<BYTE> node(1084, 0);
    // Command 1 reads the ROM of the node whose index is in byte 46. The ROM starts at 48 of the
    // answer, so rom[12] is byte 60 of the block. rom points into the vector and therefore shows
    // the second request's answer as well; the vector must not be resized in between.
    node[0] = 1;
    node[46] = 1;
    ASSERT_EQ(SendPAPICommand(node.data()), 1u);
    EXPECT_EQ(node[1], kPapiDone);
    const BYTE* rom = node.data() + 48;
    EXPECT_EQ(rom[12], 0x00);
    EXPECT_EQ(rom[13], 0x80);
    EXPECT_EQ(rom[14], 0x88);
    EXPECT_FALSE(DeckConfigOf(SimulatedDeckId())->system625);
    // The last node: a deck of the same make for 625/50 tapes.
    node[46] = 3;
    ASSERT_EQ(SendPAPICommand(node.data()), 1u);
    EXPECT_EQ(node[1], kPapiDone);
    EXPECT_EQ(rom[14], 0x88);
    uint64_t id = 0;
    // The unique id is the eight ROM bytes 12 to 19, highest first, so each step shifts the
    // earlier bytes up by eight bits.
    for (int i = 12; i < 20; ++i)
        id = id << 8 | rom[i];
    EXPECT_EQ(id, SimulatedPalDeckId());
    EXPECT_TRUE(DeckConfigOf(id)->system625);

    // Indexes run from 0 to 3 on this bus, so 7 names no node and the status byte says so.
    node[46] = 7;
    SendPAPICommand(node.data());
    EXPECT_EQ(node[1], kPapiFailed);
}

TEST_F(Dv1394Bus, TheSettingsAdapterCountAndAbsenceReachTheSupportQuery)
{
    Dv1394StackSetting setting = GetDv1394StackSetting();
    setting.busLibraryPresent = FALSE;
    SetDv1394StackSetting(setting);
    // Starts at 9 so that the 0 below proves the query writes the count even when it finds no
    // library.
    BYTE adapters = 9;
    EXPECT_EQ(GetPAPISupportInfo(&adapters), 0);
    EXPECT_EQ(adapters, 0);
    // Resetting the bus with two adapters also makes the library present again, without the
    // setting being changed back by hand.
    SimulatedBusReset(2);
    EXPECT_EQ(GetPAPISupportInfo(&adapters), 1);
    EXPECT_EQ(adapters, 2);
}

TEST_F(Dv1394Bus, NodeHandlesOpenByUniqueIdAndRelease)
{
    const DWORD handle = OpenNode(SimulatedDeckId());
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(OpenNode(0x1234), 0u);
    BYTE release[44] = {};
    // Command 21 releases the handle at 4. The second call with the same block returns 0 because
    // the handle is no longer open.
    release[0] = 21;
    std::memcpy(release + 4, &handle, 4);
    EXPECT_EQ(BusConfig(release), 1u);
    EXPECT_EQ(release[1], kPapiDone);
    EXPECT_EQ(BusConfig(release), 0u);

    // The fault makes the open fail while the deck is still on the bus; unplugging takes the node
    // itself away. Both show up as handle 0.
    DeckFaultsOf(SimulatedDeckId())->nodeOpenFails = TRUE;
    EXPECT_EQ(OpenNode(SimulatedDeckId()), 0u);
    SimulatedBusUnplug(SimulatedCamcorderId(), TRUE);
    EXPECT_EQ(OpenNode(SimulatedCamcorderId()), 0u);
}

TEST_F(Dv1394Bus, ATransportCommandAnswersThroughTheEventAndMovesTheTape)
{
    const uint64_t deck = SimulatedDeckId();
    const DWORD fcp = OpenFcp(deck);
    ASSERT_NE(fcp, 0u);
    DWORD response = 0;
    BYTE operand = 0x75;
    // With an event the call returns 0 at once and the answer goes into response, so response is
    // read after the wait. The status queries below pass no event and return their answer
    // directly.
    EXPECT_EQ(AVC_Play(fcp, m_event, &response, 3, 0, 0x20, &operand), 0u);
    EXPECT_EQ(WaitForSingleObject(m_event, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(response, kAvcAccepted);
    BYTE state[2] = {};
    EXPECT_EQ(AVC_TransportState_Status(fcp, nullptr, &response, 3, 1, 0x20, state), kAvcStable);
    // The transport state repeats the last command: Play's opcode 0xC3 and the operand 0x75 sent
    // with it.
    EXPECT_EQ(state[0], 0xC3);
    EXPECT_EQ(state[1], 0x75);

    DeckAdvanceClock(2.0);
    BYTE timecode[4] = {};
    EXPECT_EQ(AVC_Timecode(fcp, nullptr, &response, 5, 1, 0x20, timecode), kAvcStable);
    EXPECT_EQ(timecode[1], 0x01);  // a second and some frames in

    // The two status queries are not in the deck's command log; Play is its single entry.
    ASSERT_EQ(DeckCommands(deck).size(), 1u);
    EXPECT_EQ(DeckCommands(deck)[0].opcode, 0xC3);
}

TEST_F(Dv1394Bus, StatusAnswersFollowTheDeckModel)
{
    // One deck setup and the bytes expected from it. Without a cassette the timecode's frame byte
    // reads 0xFF, where a stopped tape at its start reads 0x00.
    struct Case {
        Cassette cassette;
        BOOL system625;
        BYTE signal;
        BYTE medium;
        BYTE mic;
        BYTE timecodeFrames;
    };
    const Case cases[] = {
        {Cassette::Present, FALSE, 0x00, 0x30, 0x00, 0x00},
        {Cassette::Absent, TRUE, 0x80, 0x60, 0x04, 0xFF},
        {Cassette::WriteProtected, FALSE, 0x00, 0x31, 0x01, 0x00},
    };
    for (const Case& c : cases) {
        // Each row starts from the default bus, so the cassette and system set for one row cannot
        // leak into the next.
        SimulatedBusDefault();
        const uint64_t deck = SimulatedDeckId();
        DeckConfigOf(deck)->cassette = c.cassette;
        DeckConfigOf(deck)->system625 = c.system625;
        const DWORD fcp = OpenFcp(deck);
        DWORD response = 0;
        BYTE byte = 0;
        EXPECT_EQ(AVC_InputSignalMode(fcp, nullptr, &response, 10, 1, 0x20, &byte), kAvcStable);
        EXPECT_EQ(byte, c.signal);
        BYTE info[2] = {};
        AVC_MediumInfo_Status(fcp, nullptr, &response, 1, 0x20, info);
        EXPECT_EQ(info[1], c.medium);
        AVC_OpenMIC(fcp, nullptr, &response, 5, 1, 0x20, &byte);
        EXPECT_EQ(byte, c.mic);
        BYTE timecode[4] = {};
        AVC_Timecode(fcp, nullptr, &response, 5, 1, 0x20, timecode);
        EXPECT_EQ(timecode[0], c.timecodeFrames);
    }
}

TEST_F(Dv1394Bus, FaultKnobsShapeTheAnswers)
{
    const uint64_t deck = SimulatedDeckId();
    const DWORD fcp = OpenFcp(deck);
    DWORD response = 0;
    BYTE state[2] = {};
    // The knob is a count used up by the answers: two queries come back busy and the third is
    // normal.
    DeckFaultsOf(deck)->busy = 2;
    EXPECT_EQ(AVC_TransportState_Status(fcp, nullptr, &response, 3, 1, 0x20, state), kAvcBusy);
    EXPECT_EQ(AVC_TransportState_Status(fcp, nullptr, &response, 3, 1, 0x20, state), kAvcBusy);
    EXPECT_EQ(AVC_TransportState_Status(fcp, nullptr, &response, 3, 1, 0x20, state), kAvcStable);

    BYTE operand = 0x75;
    DeckFaultsOf(deck)->resend = 1;
    DeckFaultsOf(deck)->slow = TRUE;
    // The two faults show in different places: slow in the return value, resend in response.
    EXPECT_EQ(AVC_Play(fcp, m_event, &response, 3, 0, 0x20, &operand), kAvcSlow);
    EXPECT_EQ(response, kAvcResend);
    // The event must be clear before the no-answer check below, which would otherwise see an
    // earlier command's signal and not time out.
    ResetEvent(m_event);
    DeckFaultsOf(deck)->slow = FALSE;

    DeckFaultsOf(deck)->recordRejected = TRUE;
    AVC_Record(fcp, m_event, &response, 10, 0, 0x20, &operand);
    EXPECT_EQ(response, kAvcRejected);
    ResetEvent(m_event);

    DeckFaultsOf(deck)->noAnswer = TRUE;
    response = 0;
    AVC_Wind(fcp, m_event, &response, 5, 0, 0x20, &operand);
    // A timeout of 0 just polls the event: the command was sent, but no answer signals it.
    EXPECT_EQ(WaitForSingleObject(m_event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_NE(AVC_TransportState_Status(fcp, nullptr, &response, 3, 1, 0x20, state), kAvcStable);
}

TEST_F(Dv1394Bus, VendorFormsAnswerByTheDecksMode)
{
    DWORD response = 0;
    const DWORD camcorder = OpenFcp(SimulatedCamcorderId());
    // The answer is written over the request, here 0x7F in the last byte becomes 2. The deck
    // therefore gets a fresh copy of the same six bytes.
    BYTE first[6] = {0x00, 0x80, 0x45, 0x00, 0xA0, 0x7F};
    EXPECT_EQ(AVC_VendorDependent(camcorder, nullptr, &response, 3, 1, 0x20, first, 6, 6), kAvcStable);
    EXPECT_EQ(first[5], 2);
    const DWORD deck = OpenFcp(SimulatedDeckId());
    BYTE again[6] = {0x00, 0x80, 0x45, 0x00, 0xA0, 0x7F};
    EXPECT_EQ(AVC_VendorDependent(deck, nullptr, &response, 3, 1, 0x20, again, 6, 6), kAvcNotImplemented);
    BYTE second[7] = {0x00, 0x00, 0x85, 0x00, 0x10, 0x08, 0xFF};
    EXPECT_EQ(AVC_VendorDependent(deck, nullptr, &response, 3, 1, 0x20, second, 7, 7), kAvcStable);
    EXPECT_EQ(second[6], 0x20);
}

TEST_F(Dv1394Bus, ABusResetCompletesWaitsAndDealsNodeNumbersAgain)
{
    BYTE wait[52] = {};
    wait[0] = 4;
    wait[48] = 1;
    // The block has four bytes for the event, so the handle is cut to its low 32 bits.
    const DWORD event = static_cast<DWORD>(reinterpret_cast<uintptr_t>(m_event));
    std::memcpy(wait + 32, &event, 4);
    ASSERT_EQ(SendPAPICommand(wait), 1u);
    // The request stays open after the call returns, and the bus writes its final status into this
    // same block later. The block has to live until the event is signalled.
    EXPECT_EQ(wait[1], kPapiPending);
    std::vector<BYTE> node(1084, 0);
    node[0] = 1;
    SendPAPICommand(node.data());
    // Byte 14 of the ROM is the third byte of the unique id, so a change after the reset means
    // that index 0 now names another node.
    const BYTE before = node[48 + 14];
    SimulatedBusResetEvent();
    EXPECT_EQ(WaitForSingleObject(m_event, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(wait[1], kPapiDone);
    SendPAPICommand(node.data());
    EXPECT_NE(node[48 + 14], before);
}

// A 112-byte queue request (command 6) for a receive buffer: node handle
// at 4, event at 32, mode 73 at 45, channel 127 at 48, packet size 488 at
// 64, the buffer's address at 80 (8 bytes) and its size at 88.
void MakeQueueRequest(BYTE* block, DWORD node, HANDLE event, BYTE* buffer, DWORD size)
{
    // Clearing the whole block also sets the status byte to 0 and leaves the fields not named here
    // at zero.
    std::memset(block, 0, 112);
    block[0] = 6;
    block[2] = 0;
    std::memcpy(block + 4, &node, 4);
    const DWORD eventValue = static_cast<DWORD>(reinterpret_cast<uintptr_t>(event));
    std::memcpy(block + 32, &eventValue, 4);
    block[45] = 73;
    block[48] = 127;
    // Low byte first: 488 is 0x1E8, so 0xE8 goes to 64 and 0x01 to 65.
    block[64] = static_cast<BYTE>(488 & 0xFF);
    block[65] = static_cast<BYTE>(488 >> 8);
    // Copies the pointer itself, not the data. With 4-byte pointers the upper half of the field
    // stays zero from the memset. The buffer remains the caller's and must outlive the request.
    std::memcpy(block + 80, &buffer, sizeof buffer);
    std::memcpy(block + 88, &size, 4);
}

TEST_F(Dv1394Bus, TheStreamRequestBlocksAreReadAndWrittenAtTheirOffsets)
{
    SimulatedStreamRealTime(FALSE);
    // Bus configuration 11 and 12 (60 bytes): channel at 48, direction at
    // 49; one reservation a direction.
    auto configure = [](BYTE command, BYTE direction, BYTE* status) {
        BYTE block[60] = {};
        // Command 11 reserves a channel for a direction and 12 gives it back. The return value and
        // the status byte go to the caller separately, since both are checked.
        block[0] = command;
        block[48] = 63;
        block[49] = direction;
        const DWORD result = BusConfig(block);
        *status = block[1];
        return result;
    };
    BYTE status = 0;
    EXPECT_EQ(configure(11, 0, &status), 1u);
    EXPECT_EQ(status, kPapiDone);
    // Direction 0 is already reserved, so this fails, while direction 1 below has its own
    // reservation. The count goes to 2, then to 1 when direction 1 is given back; direction 0
    // stays reserved until the end of the test.
    EXPECT_EQ(configure(11, 0, &status), 0u);
    EXPECT_EQ(status, kPapiFailed);
    EXPECT_EQ(configure(11, 1, &status), 1u);
    EXPECT_EQ(status, kPapiDone);
    EXPECT_EQ(SimulatedStreamReservations(), 2);
    EXPECT_EQ(configure(12, 1, &status), 1u);
    EXPECT_EQ(status, kPapiDone);
    EXPECT_EQ(SimulatedStreamReservations(), 1);

    // The deck plays, so that received buffers fill.
    const uint64_t deck = SimulatedDeckId();
    const DWORD node = OpenNode(deck);
    const DWORD fcp = OpenFcp(deck);
    ASSERT_NE(fcp, 0u);
    DWORD response = 0;
    BYTE operand = 0x75;
    AVC_Play(fcp, m_event, &response, 3, 0, 0x20, &operand);
    ASSERT_EQ(WaitForSingleObject(m_event, 1000), WAIT_OBJECT_0);

    constexpr DWORD kSize = 0x20000;
    // The 0xEE fill marks untouched bytes, which later shows that the aborted buffer was not
    // written.
    std::vector<BYTE> buffers[3] = {std::vector<BYTE>(kSize, 0xEE), std::vector<BYTE>(kSize, 0xEE),
                                    std::vector<BYTE>(kSize, 0xEE)};
    BYTE requests[3][112];
    HANDLE events[3];
    // The bus keeps using the blocks, buffers and events after a request is queued, so they live
    // for the whole test. The third request is prepared here but sent after the start.
    for (int i = 0; i < 3; ++i) {
        events[i] = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        MakeQueueRequest(requests[i], node, events[i], buffers[i].data(), kSize);
    }
    // Queued: pending, status 0.
    ASSERT_EQ(SendPAPICommand(requests[0]), 1u);
    EXPECT_EQ(requests[0][1], kPapiPending);
    ASSERT_EQ(SendPAPICommand(requests[1]), 1u);
    EXPECT_EQ(SimulatedStreamPending(), 2);
    // A node handle nobody opened, or no buffer at 80: failed at once.
    BYTE refused[112];
    // Sharing the third event and buffer does no harm here: refused requests do not join the
    // queue, and the pending count stays at 2.
    MakeQueueRequest(refused, 0x7777, events[2], buffers[2].data(), kSize);
    SendPAPICommand(refused);
    EXPECT_EQ(refused[1], kPapiFailed);
    MakeQueueRequest(refused, node, events[2], nullptr, kSize);
    SendPAPICommand(refused);
    EXPECT_EQ(refused[1], kPapiFailed);
    EXPECT_EQ(SimulatedStreamPending(), 2);

    // Abort (52 bytes): the queued request's address at 44, 8 bytes.
    BYTE abort[52] = {};
    abort[0] = 3;
    // A queued request is known by the address of its block, so the block must not be moved or
    // copied while it is pending.
    BYTE* target = requests[1];
    std::memcpy(abort + 44, &target, sizeof target);
    ASSERT_EQ(SendPAPICommand(abort), 1u);
    EXPECT_EQ(abort[1], kPapiDone);
    EXPECT_EQ(SimulatedStreamPending(), 1);
    // Clears the Done left by the first abort, so that the status read next comes from the second
    // call.
    abort[1] = 0;
    SendPAPICommand(abort);
    EXPECT_EQ(abort[1], kPapiFailed) << "an aborted request is no longer queued";

    // Start (48 bytes, channel at 44): the queued buffer fills with the
    // deck's packets at the address given, and its status and event say so.
    BYTE start[48] = {};
    start[0] = 7;
    start[44] = 127;
    ASSERT_EQ(SendPAPICommand(start), 1u);
    EXPECT_EQ(start[1], kPapiDone);
    // Filling goes on after the start call returns, so the request's status and the buffer are
    // read only once the event is signalled. The timeout keeps a stalled stream from hanging the
    // test.
    ASSERT_EQ(WaitForSingleObject(events[0], 5000), WAIT_OBJECT_0);
    EXPECT_EQ(requests[0][1], kPapiDone);
    DvPacket packet;
    ASSERT_EQ(DvNextPacket(buffers[0].data(), kSize, 0, &packet), DvPacketResult::Data);
    // The first packet in the buffer opens a frame, so a receiver gets a whole frame from the
    // start.
    EXPECT_TRUE(packet.frameStart);
    // A buffer queued after the start fills too; the aborted one never.
    ASSERT_EQ(SendPAPICommand(requests[2]), 1u);
    ASSERT_EQ(WaitForSingleObject(events[2], 5000), WAIT_OBJECT_0);
    EXPECT_EQ(requests[2][1], kPapiDone);
    // Checked after the third buffer has filled, when the stream has gone past the aborted
    // request's place in the queue. Aborting leaves the request's own status at pending; the abort
    // block carries the outcome.
    EXPECT_EQ(WaitForSingleObject(events[1], 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(requests[1][1], kPapiPending);
    EXPECT_TRUE(std::all_of(buffers[1].begin(), buffers[1].end(), [](BYTE b) { return b == 0xEE; }));

    // Stop (48 bytes): a buffer queued afterwards waits until aborted.
    BYTE stop[48] = {};
    stop[0] = 8;
    stop[44] = 127;
    ASSERT_EQ(SendPAPICommand(stop), 1u);
    EXPECT_EQ(stop[1], kPapiDone);
    // The event is still signalled from the first fill, and without this the wait below would
    // succeed at once.
    ResetEvent(events[0]);
    MakeQueueRequest(requests[0], node, events[0], buffers[0].data(), kSize);
    ASSERT_EQ(SendPAPICommand(requests[0]), 1u);
    EXPECT_EQ(WaitForSingleObject(events[0], 100), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(requests[0][1], kPapiPending);
    // The abort block is used again with a new target. This also shows that aborting works on a
    // stopped stream, and it leaves no queued request pointing at this test's locals.
    target = requests[0];
    std::memcpy(abort + 44, &target, sizeof target);
    SendPAPICommand(abort);
    EXPECT_EQ(abort[1], kPapiDone);
    EXPECT_EQ(SimulatedStreamPending(), 0);
    // Gives back the direction 0 reservation held since the start of the test.
    EXPECT_EQ(configure(12, 0, &status), 1u);
    EXPECT_EQ(SimulatedStreamReservations(), 0);
    for (HANDLE event : events)
        CloseHandle(event);
}

} // namespace

namespace {

TEST(Dv1394BackEnd, TestsRunOnTheSimulatedBusAndTheRealOneFindsNoAdapterHere)
{
    SimulatedBusDefault();
    EXPECT_FALSE(dv1394::RealBusInUse());
    // Starts as 0xEE so that the 0 expected below must have been written by the probe, even when
    // it reports no stack or no real bus.
    BYTE adapters = 0xEE;
    const int real = dv1394::ProbeRealBus(&adapters);
    // No stack (0), a stack without adapters (1, 0), or no real bus in this
    // build (-1): never an answer that waits on a device.
    EXPECT_TRUE(real == -1 || real == 0 || (real == 1 && adapters == 0) || (real == 1 && adapters > 0));
    if (real == 0 || real == -1) {
        EXPECT_EQ(adapters, 0);
    }
}

} // namespace

namespace {

// The real back end on a machine without a 1394 adapter: every request
// answers "none" and returns at once; nothing waits on a device that is not
// there.
TEST(Dv1394BackEnd, TheRealBusWithoutAnAdapterAnswersNoneAtOnce)
{
    BYTE adapters = 0;
    const int probe = dv1394::ProbeRealBus(&adapters);
    // Both skips come before the real bus is selected, so a skipped test leaves the simulated one
    // in use.
    if (probe < 0)
        GTEST_SKIP() << "this build has no real bus";
    if (probe == 1 && adapters > 0)
        GTEST_SKIP() << "this machine has a 1394 adapter";
    // From here on the library calls go to the real back end. The checks that follow are EXPECTs,
    // so a failed one still reaches SelectSimulatedBus below.
    ASSERT_TRUE(dv1394::SelectRealBus());
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(dv1394::RealBusInUse());
    adapters = 0xEE;
    const int support = GetPAPISupportInfo(&adapters);
    EXPECT_TRUE(support == 0 || support == 1) << support;
    EXPECT_EQ(adapters, 0);
    // The enumeration finds no adapter information and no node.
    BYTE info[100] = {};
    info[0] = 0;
    // The call itself returns 1; that there is no adapter is told by the status byte.
    EXPECT_EQ(SendPAPICommand(info), 1u);
    EXPECT_EQ(info[1], kPapiFailed);
    EXPECT_EQ(info[48], 0);
    std::vector<BYTE> node(1084, 0);
    node[0] = 1;
    SendPAPICommand(node.data());
    EXPECT_EQ(node[1], kPapiFailed);
    BYTE open[52] = {};
    open[0] = 0;
    open[44] = 0x00;
    open[45] = 0x80;
    open[46] = 0x88;
    EXPECT_EQ(BusConfig(open), 1u);
    EXPECT_EQ(open[1], kPapiNoNode);
    DWORD error = 0;
    // 0x5000 is a handle that was not obtained from an open. The call must return 0 and also set
    // an error.
    EXPECT_EQ(AVC_OpenFCP(0, 0x5000, &error), 0u);
    EXPECT_NE(error, 0u);
    // Streams: nothing to queue on, nothing starts.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<BYTE> buffer(0x20000);
    BYTE queue[112];
    MakeQueueRequest(queue, 0x5000, event, buffer.data(), 0x20000);
    SendPAPICommand(queue);
    EXPECT_EQ(queue[1], kPapiFailed);
    BYTE start[48] = {};
    start[0] = 7;
    start[44] = 127;
    SendPAPICommand(start);
    EXPECT_EQ(start[1], kPapiFailed);
    BYTE stop[48] = {};
    stop[0] = 8;
    SendPAPICommand(stop);
    // Unlike the start, a stop succeeds with nothing running, so cleanup code can send it without
    // knowing the stream's state.
    EXPECT_EQ(stop[1], kPapiDone);
    CloseHandle(event);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Switched back before the last checks, so that later tests run on the simulated bus whatever
    // the timing shows.
    dv1394::SelectSimulatedBus();
    // A bound against a hang, not a speed: a missing device is never waited on.
    EXPECT_LT(seconds, 5.0);
    EXPECT_FALSE(dv1394::RealBusInUse());
}

} // namespace
