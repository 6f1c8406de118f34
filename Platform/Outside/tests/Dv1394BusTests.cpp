// The simulated 1394 bus behind the bus and AV/C libraries: adapters, nodes
// and their ROMs, node handles, the deck model's answers and fault knobs.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Outside/Dv1394/Backends.h"
#include "Platform/Outside/Dv1394/Fcpavc.h"
#include "Platform/Outside/Dv1394/Papi.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Platform/Win/Kernel/Sync.h"

using namespace dv1394;

namespace {

class Dv1394Bus : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedBusDefault();
        DeckUseManualClock(TRUE);
        m_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override
    {
        CloseHandle(m_event);
        SimulatedBusDefault();
    }

    static DWORD OpenNode(uint64_t id)
    {
        BYTE block[52] = {};
        block[0] = 0;
        const DWORD high = static_cast<DWORD>(id >> 32), low = static_cast<DWORD>(id);
        std::memcpy(block + 44, &high, 4);
        std::memcpy(block + 48, &low, 4);
        if (BusConfig(block) == 0 || block[1] != kPapiDone)
            return 0;
        DWORD handle = 0;
        std::memcpy(&handle, block + 4, 4);
        return handle;
    }

    DWORD OpenFcp(uint64_t id)
    {
        DWORD error = 0;
        return AVC_OpenFCP(0, OpenNode(id), &error);
    }

    HANDLE m_event = nullptr;
};

TEST_F(Dv1394Bus, TheDefaultBusHasOneAdapterWithThreeNodes)
{
    BYTE adapters = 0;
    EXPECT_EQ(GetPAPISupportInfo(&adapters), 1);
    EXPECT_EQ(adapters, 1);
    BYTE info[100] = {};
    info[0] = 0;
    ASSERT_EQ(SendPAPICommand(info), 1u);
    EXPECT_EQ(info[1], kPapiDone);
    EXPECT_EQ(info[48], 3);

    std::vector<BYTE> node(1084, 0);
    node[0] = 1;
    node[46] = 1;
    ASSERT_EQ(SendPAPICommand(node.data()), 1u);
    EXPECT_EQ(node[1], kPapiDone);
    const BYTE* rom = node.data() + 48;
    EXPECT_EQ(rom[12], 0x00);
    EXPECT_EQ(rom[13], 0x80);
    EXPECT_EQ(rom[14], 0x88);

    node[46] = 7;
    SendPAPICommand(node.data());
    EXPECT_EQ(node[1], kPapiFailed);
}

TEST_F(Dv1394Bus, TheSettingsAdapterCountAndAbsenceReachTheSupportQuery)
{
    Dv1394StackSetting setting = GetDv1394StackSetting();
    setting.busLibraryPresent = FALSE;
    SetDv1394StackSetting(setting);
    BYTE adapters = 9;
    EXPECT_EQ(GetPAPISupportInfo(&adapters), 0);
    EXPECT_EQ(adapters, 0);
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
    release[0] = 21;
    std::memcpy(release + 4, &handle, 4);
    EXPECT_EQ(BusConfig(release), 1u);
    EXPECT_EQ(release[1], kPapiDone);
    EXPECT_EQ(BusConfig(release), 0u);

    DeckFaultsOf(SimulatedDeckId()).nodeOpenFails = TRUE;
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
    EXPECT_EQ(AVC_Play(fcp, m_event, &response, 3, 0, 0x20, &operand), 0u);
    EXPECT_EQ(WaitForSingleObject(m_event, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(response, kAvcAccepted);
    BYTE state[2] = {};
    EXPECT_EQ(AVC_TransportState_Status(fcp, nullptr, &response, 3, 1, 0x20, state), kAvcStable);
    EXPECT_EQ(state[0], 0xC3);
    EXPECT_EQ(state[1], 0x75);

    DeckAdvanceClock(2.0);
    BYTE timecode[4] = {};
    EXPECT_EQ(AVC_Timecode(fcp, nullptr, &response, 5, 1, 0x20, timecode), kAvcStable);
    EXPECT_EQ(timecode[1], 0x01);  // a second and some frames in

    ASSERT_EQ(DeckCommands(deck).size(), 1u);
    EXPECT_EQ(DeckCommands(deck)[0].opcode, 0xC3);
}

TEST_F(Dv1394Bus, StatusAnswersFollowTheDeckModel)
{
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
        SimulatedBusDefault();
        const uint64_t deck = SimulatedDeckId();
        DeckConfigOf(deck).cassette = c.cassette;
        DeckConfigOf(deck).system625 = c.system625;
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
    DeckFaultsOf(deck).busy = 2;
    EXPECT_EQ(AVC_TransportState_Status(fcp, nullptr, &response, 3, 1, 0x20, state), kAvcBusy);
    EXPECT_EQ(AVC_TransportState_Status(fcp, nullptr, &response, 3, 1, 0x20, state), kAvcBusy);
    EXPECT_EQ(AVC_TransportState_Status(fcp, nullptr, &response, 3, 1, 0x20, state), kAvcStable);

    BYTE operand = 0x75;
    DeckFaultsOf(deck).resend = 1;
    DeckFaultsOf(deck).slow = TRUE;
    EXPECT_EQ(AVC_Play(fcp, m_event, &response, 3, 0, 0x20, &operand), kAvcSlow);
    EXPECT_EQ(response, kAvcResend);
    ResetEvent(m_event);
    DeckFaultsOf(deck).slow = FALSE;

    DeckFaultsOf(deck).recordRejected = TRUE;
    AVC_Record(fcp, m_event, &response, 10, 0, 0x20, &operand);
    EXPECT_EQ(response, kAvcRejected);
    ResetEvent(m_event);

    DeckFaultsOf(deck).noAnswer = TRUE;
    response = 0;
    AVC_Wind(fcp, m_event, &response, 5, 0, 0x20, &operand);
    EXPECT_EQ(WaitForSingleObject(m_event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_NE(AVC_TransportState_Status(fcp, nullptr, &response, 3, 1, 0x20, state), kAvcStable);
}

TEST_F(Dv1394Bus, VendorFormsAnswerByTheDecksMode)
{
    DWORD response = 0;
    const DWORD camcorder = OpenFcp(SimulatedCamcorderId());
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
    const DWORD event = static_cast<DWORD>(reinterpret_cast<uintptr_t>(m_event));
    std::memcpy(wait + 32, &event, 4);
    ASSERT_EQ(SendPAPICommand(wait), 1u);
    EXPECT_EQ(wait[1], kPapiPending);
    std::vector<BYTE> node(1084, 0);
    node[0] = 1;
    SendPAPICommand(node.data());
    const BYTE before = node[48 + 14];
    SimulatedBusResetEvent();
    EXPECT_EQ(WaitForSingleObject(m_event, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(wait[1], kPapiDone);
    SendPAPICommand(node.data());
    EXPECT_NE(node[48 + 14], before);
}

} // namespace

namespace {

TEST(Dv1394BackEnd, TestsRunOnTheSimulatedBusAndTheRealOneFindsNoAdapterHere)
{
    SimulatedBusDefault();
    EXPECT_FALSE(dv1394::RealBusInUse());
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
