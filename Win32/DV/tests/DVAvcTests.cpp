// The AV/C and bus command layer on the simulated bus: the ROM walk, the
// descriptions, the transport table and its answers, the status inquiries
// with their retries, the device-mode probe, enumeration and opening.

#include <cstring>

#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Outside/Dv1394/Fcpavc.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Platform/Win/Kernel/Sync.h"
#include "Win32/DV/tests/DVTestSupport.h"

using namespace dv1394;

namespace {

// Builds a well-formed ROM image with vendor 0x00A0B0, a vendor that the description test shows is
// described only when the ROM has an AV/C unit.
std::vector<BYTE> Rom(BOOL avc = TRUE) { return MakeConfigRom(0x00A0B0, 1, 2, avc); }

// Overwrites four bytes of the image in place, most significant byte first, as a configuration ROM
// stores its quadlets. Nothing checks the range, so at + 3 must lie inside the image.
void Quadlet(std::vector<BYTE>& rom, size_t at, DWORD value)
{
    // The shifts run 24, 16, 8, 0, so 0x13000001 is stored as 13 00 00 01.
    for (int i = 0; i < 4; ++i)
        rom[at + i] = static_cast<BYTE>(value >> (24 - 8 * i));
}

// Damages a good ROM in one way per case and checks that DVIsAvcUnit answers 0 instead of
// following an offset or an entry count out of the image. The first case leaves the ROM alone and
// shows that the undamaged image does give 1.
TEST(DVRomWalk, UnitDirectoriesAreReadOnlyInsideTheImage)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<BYTE>&)> shape;
        int avc;
    };
    // An entry with key 0xD1 gives the unit directory's place in quadlets counted from the entry
    // itself: at byte 32, an offset of 0x100 means 32 + 256 * 4 = 1056, past the last quadlet at
    // 1028. The upper half of a directory's first quadlet is its entry count, so 0x01010000 claims
    // 257 entries.
    const Case cases[] = {
        {"an AV/C unit", [](std::vector<BYTE>&) {}, 1},
        {"no software version", [](std::vector<BYTE>& r) { Quadlet(r, 48, 0x13000001); }, 0},
        {"all 0xFF", [](std::vector<BYTE>& r) { std::fill(r.begin(), r.end(), 0xFF); }, 0},
        {"all zeros", [](std::vector<BYTE>& r) { std::fill(r.begin(), r.end(), 0x00); }, 0},
        {"0xD1 at itself", [](std::vector<BYTE>& r) { Quadlet(r, 32, 0xD1000000); }, 0},
        {"0xD1 past the image", [](std::vector<BYTE>& r) { Quadlet(r, 32, 0xD1000100); }, 0},
        {"0xD1 beyond 256", [](std::vector<BYTE>& r) { Quadlet(r, 32, 0xD1000101); }, 0},
        {"no entries", [](std::vector<BYTE>& r) { Quadlet(r, 40, 0x00000000); }, 0},
        {"entries above 256", [](std::vector<BYTE>& r) { Quadlet(r, 40, 0x01010000); }, 0},
        {"a directory at the end running off it",
         [](std::vector<BYTE>& r) {
             // The offset of 2 quadlets leads from 1020 to 1028, so the directory header itself
             // can be read but none of its entries can. Byte 32 is overwritten as well, since the
             // intact 0xD1 entry there would still lead to the good unit directory.
             Quadlet(r, 1020, 0xD1000002);  // points at 1028, the image's last quadlet
             Quadlet(r, 1028, 0x00100000);  // sixteen entries past the end
             Quadlet(r, 32, 0x0C000000);
         },
         0},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh image, because shape edits it in place and damage from one case
        // would hide what the next one tests.
        std::vector<BYTE> rom = Rom();
        c.shape(rom);
        EXPECT_EQ(DVIsAvcUnit(rom.data()), c.avc) << c.name;
    }
    EXPECT_EQ(DVIsAvcUnit(nullptr), 0);
}

// A description comes from either of two sources: the first five vendors get one even without an
// AV/C unit, while 0x00A0B0 gets one only if the ROM has such a unit. The last two rows differ in
// nothing but that flag.
TEST(DVRomWalk, DescriptionsGoByVendor)
{
    struct Case {
        DWORD vendor;
        BOOL avc;
        bool described;
    };
    const Case cases[] = {{0x080046, FALSE, true}, {0x080146, FALSE, true}, {0x008045, FALSE, true},
                          {0x008088, FALSE, true}, {0x000085, FALSE, true}, {0x00A0B0, TRUE, true},
                          {0x00A0B0, FALSE, false}};
    for (const Case& c : cases) {
        const std::vector<BYTE> rom = MakeConfigRom(c.vendor, 1, 2, c.avc);
        EXPECT_EQ(DVGetDeviceDescription(rom.data()).IsEmpty(), !c.described) << std::hex << c.vendor;
    }
}

// Gives the tests an event for the commands and a way to open devices, and releases both
// afterwards. Devices opened through Open are kept in m_devices until TearDown; a test that opens
// one by itself must release it by itself.
class DVCommandLayer : public DVFixture {
protected:
    void SetUp() override
    {
        DVFixture::SetUp();
        // Manual reset, initially not signalled. A wait does not reset such an event, so when a
        // test finds it unsignalled after an answered command, the command layer must have reset
        // it.
        m_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override
    {
        // The nodes are released before the base class takes its own set-up down.
        for (DVDeviceInfo& device : m_devices) {
            DVReleaseNode(&device);
        }
        CloseHandle(m_event);
        // Drops a wait function that a test has put in, so that it does not reach into the tests
        // that follow.
        DVSetCommandWait(nullptr);
        DVFixture::TearDown();
    }
    // Opens the device of the given unique ID and its FCP handle.
    DWORD Open(uint64_t id)
    {
        // Only the two halves of the unique ID are filled in and everything else stays zero;
        // DVOpenDevice finds the node by that ID.
        DVDeviceInfo device{};
        device.dwUniqueIdHi = static_cast<DWORD>(id >> 32);
        device.dwUniqueIdLo = static_cast<DWORD>(id);
        // Zero stands for no handle; the tests assert against it, and the command layer refuses it
        // with its error results.
        if (!DVOpenDevice(&device))
            return 0;
        // Stored before the FCP handle is opened, so TearDown releases the node even if that
        // second step fails. DVOpenFCP gets the stored record because the local one ends with this
        // function.
        m_devices.push_back(device);
        DWORD error = 0;
        return DVOpenFCP(&m_devices.back(), &error);
    }
    std::vector<DVDeviceInfo> m_devices;
    HANDLE m_event = nullptr;
};

// Covers the result codes of a transport command: 0 accepted, -1 not supported, bad handle or
// unknown response, 3 rejected, 4 no cassette. Code 2, no answer in time, has its own test below.
TEST_F(DVCommandLayer, TransportRowsMapTheDecksAnswers)
{
    const uint64_t deck = SimulatedDeckId();
    const DWORD fcp = Open(deck);
    ASSERT_NE(fcp, 0u);
    EXPECT_EQ(DVTransportCommand(fcp, DVRowPlay, m_event, 0), 0);
    EXPECT_EQ(DVTransportCommand(fcp, 1, m_event, 0), -1);   // not supported
    EXPECT_EQ(DVTransportCommand(fcp, 32, m_event, 0), -1);
    EXPECT_EQ(DVTransportCommand(0, DVRowPlay, m_event, 0), -1);
    // Four calls were made but only the play command reached the deck; the two bad rows and the
    // zero handle were refused before anything was sent.
    ASSERT_EQ(DeckCommands(deck).size(), 1u);
    EXPECT_EQ(WaitForSingleObject(m_event, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // The deck settings below add up and are not undone between calls. In the last call the
    // cassette is still absent, yet the result is -1 and not 4, so an unknown response outweighs
    // the missing cassette.
    DeckFaultsOf(deck)->recordRejected = TRUE;
    EXPECT_EQ(DVTransportCommand(fcp, DVRowRecord, m_event, 0), 3);
    DeckConfigOf(deck)->cassette = Cassette::Absent;
    EXPECT_EQ(DVTransportCommand(fcp, DVRowStop, m_event, 0), 4);
    DeckFaultsOf(deck)->unknownResponse = TRUE;
    EXPECT_EQ(DVTransportCommand(fcp, DVRowStop, m_event, 0), -1);
}

TEST_F(DVCommandLayer, EveryTransportRowSendsItsCommandOrNothing)
{
    // The AV/C command (0xC3 play, 0xC4 wind, 0xC2 record) and operand of
    // each row as the deck must receive it; opcode 0 where the row is not
    // supported and nothing may reach the deck.
    struct Row {
        BYTE opcode;
        BYTE operand;
    };
    const Row rows[kDVTransportRows] = {
        {0xC3, 0x75}, {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0xC3, 0x36}, {0xC3, 0x3A},
        {0, 0},       {0xC3, 0x3C}, {0, 0},       {0, 0},       {0xC3, 0x65}, {0, 0},       {0, 0},
        {0, 0},       {0, 0},       {0xC3, 0x46}, {0xC3, 0x4A}, {0, 0},       {0xC3, 0x4C}, {0, 0},
        {0, 0},       {0xC4, 0x75}, {0xC4, 0x65}, {0xC4, 0x60}, {0xC3, 0x30}, {0xC3, 0x40}, {0xC3, 0x7D},
        {0xC3, 0x3F}, {0xC3, 0x4F}, {0xC2, 0x75}, {0xC2, 0x7D},
    };
    const uint64_t deck = SimulatedDeckId();
    const DWORD fcp = Open(deck);
    ASSERT_NE(fcp, 0u);
    // Runs one step past the table at both ends, so that row -1 and row kDVTransportRows are
    // tested as unsupported rows too.
    for (int row = -1; row <= kDVTransportRows; ++row) {
        DeckClearCommands(deck);
        // The range checks must come first: they stop the evaluation before rows is indexed with
        // -1 or kDVTransportRows.
        const bool supported = row >= 0 && row < kDVTransportRows && rows[row].opcode != 0;
        const int result = DVTransportCommand(fcp, row, m_event, 0);
        const std::vector<AvcCommandRecord> sent = DeckCommands(deck);
        if (!supported) {
            EXPECT_EQ(result, -1) << "row " << row;
            EXPECT_TRUE(sent.empty()) << "row " << row;
            continue;
        }
        EXPECT_EQ(result, 0) << "row " << row;
        // Must be an ASSERT, since the lines after it read sent[0].
        ASSERT_EQ(sent.size(), 1u) << "row " << row;
        EXPECT_EQ(sent[0].opcode, rows[row].opcode) << "row " << row;
        EXPECT_EQ(sent[0].operand, rows[row].operand) << "row " << row;
        // A ctype of 0 marks an AV/C control command; the load-medium inquiry further down is sent
        // with 2.
        EXPECT_EQ(sent[0].ctype, 0) << "row " << row;
        // The event is left reset for the next command.
        EXPECT_EQ(WaitForSingleObject(m_event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "row " << row;
    }
}

// The resend count is the number of answers asking for the command again. With 2, the third
// sending is accepted, which makes three commands; with 10, the layer gives up after the sixth and
// returns -1.
TEST_F(DVCommandLayer, AResendAnswerSendsAgainUpToSixTimes)
{
    const uint64_t deck = SimulatedDeckId();
    const DWORD fcp = Open(deck);
    DeckFaultsOf(deck)->resend = 2;
    EXPECT_EQ(DVTransportCommand(fcp, DVRowPlay, m_event, 0), 0);
    EXPECT_EQ(DeckCommands(deck).size(), 3u);
    DeckClearCommands(deck);
    DeckFaultsOf(deck)->resend = 10;
    EXPECT_EQ(DVTransportCommand(fcp, DVRowPlay, m_event, 0), -1);
    EXPECT_EQ(DeckCommands(deck).size(), 6u);
}

// The bounds the transport commands wait with; the wait itself only looks
// whether the deck has answered already (the simulated deck answers before
// the call returns).
std::vector<DWORD> g_waitBounds;

// Stands in for the layer's wait. It returns at once, with a timeout if the event is not set, so
// the cases without an answer do not spend their 5 or 25 seconds.
DWORD RecordWaitBound(HANDLE event, DWORD milliseconds)
{
    g_waitBounds.push_back(milliseconds);
    return WaitForSingleObject(event, 0);
}

// Checks the bound of each wait as well as the result. Play goes from 3000 to 15000 ms and stop
// from 5000 to 25000 on a slow deck. There is one bound per sending, so the longer wait replaces
// the short one, and a stop resent twice waits three times with the full 25000.
TEST_F(DVCommandLayer, ASlowDeckIsWaitedForFiveTimesLonger)
{
    const uint64_t deck = SimulatedDeckId();
    const DWORD fcp = Open(deck);
    ASSERT_NE(fcp, 0u);
    struct Case {
        const char* name;
        int row;
        BOOL slow;
        BOOL noAnswer;
        int resend;
        std::vector<DWORD> bounds;
        int result;
    };
    const Case cases[] = {
        {"play", DVRowPlay, FALSE, FALSE, 0, {3000}, 0},
        {"play, slow", DVRowPlay, TRUE, FALSE, 0, {15000}, 0},
        {"wind, slow", DVRowWindForward, TRUE, FALSE, 0, {50000}, 0},
        {"record, slow", DVRowRecord, TRUE, FALSE, 0, {50000}, 0},
        {"stop, slow, resent twice", DVRowStop, TRUE, FALSE, 2, {25000, 25000, 25000}, 0},
        {"stop, slow, no answer", DVRowStop, TRUE, TRUE, 0, {25000}, 2},
        {"stop, no answer", DVRowStop, FALSE, TRUE, 0, {5000}, 2},
    };
    DVSetCommandWait(RecordWaitBound);
    for (const Case& c : cases) {
        g_waitBounds.clear();
        // All three faults are set for every case, so nothing is carried over from the case
        // before.
        DeckFaultsOf(deck)->slow = c.slow;
        DeckFaultsOf(deck)->noAnswer = c.noAnswer;
        DeckFaultsOf(deck)->resend = c.resend;
        EXPECT_EQ(DVTransportCommand(fcp, c.row, m_event, 0), c.result) << c.name;
        EXPECT_EQ(g_waitBounds, c.bounds) << c.name;
        EXPECT_EQ(WaitForSingleObject(m_event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << c.name;
    }
    DVSetCommandWait(nullptr);
}

// A silent deck gives result 2, distinct from the -1 of a refused command, and the event must be
// left unsignalled after a timeout too.
TEST_F(DVCommandLayer, ADeckThatStopsAnsweringGivesNoAnswerInTime)
{
    const uint64_t deck = SimulatedDeckId();
    const DWORD fcp = Open(deck);
    DeckFaultsOf(deck)->noAnswer = TRUE;
    EXPECT_EQ(DVTransportCommand(fcp, DVRowNextFrame, m_event, 0), 2);
    EXPECT_EQ(WaitForSingleObject(m_event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

// Each busy answer uses up one of the deck's busy count, so a count of 3 lets the fourth
// transport-state try through, while 4 exhausts the tries and returns kAvcBusy.
TEST_F(DVCommandLayer, StatusInquiriesRetryWhileBusy)
{
    const uint64_t deck = SimulatedDeckId();
    const DWORD fcp = Open(deck);
    BYTE state[2] = {};
    DeckFaultsOf(deck)->busy = 3;
    EXPECT_EQ(DVGetTransportState(fcp, state, 0), kAvcStable);
    DeckFaultsOf(deck)->busy = 4;
    EXPECT_EQ(DVGetTransportState(fcp, state, 0), kAvcBusy);
    DeckFaultsOf(deck)->busy = 0;

    BYTE timecode[4] = {};
    // A missing buffer and a zero handle share the error value 0x8002; 0 means the timecode was
    // read.
    EXPECT_EQ(DVGetTimecode(fcp, nullptr, 0), 0x8002u);
    EXPECT_EQ(DVGetTimecode(0, timecode, 0), 0x8002u);
    DeckFaultsOf(deck)->busy = 2;
    EXPECT_EQ(DVGetTimecode(fcp, timecode, 0), 0u);

    // The input signal mode is 2 for a 525-line deck and 3 for a 625-line one, and -1 once five
    // busy answers have used up its tries.
    EXPECT_EQ(DVGetInputSignalMode(fcp), 2);
    DeckConfigOf(deck)->system625 = TRUE;
    EXPECT_EQ(DVGetInputSignalMode(fcp), 3);
    DeckFaultsOf(deck)->busy = 5;
    EXPECT_EQ(DVGetInputSignalMode(fcp), -1);

    // The cassette memory state is 13 with a cassette, 14 with a write-protected one and 15
    // without one.
    EXPECT_EQ(DVGetMICState(fcp), 13);
    DeckConfigOf(deck)->cassette = Cassette::WriteProtected;
    EXPECT_EQ(DVGetMICState(fcp), 14);
    DeckConfigOf(deck)->cassette = Cassette::Absent;
    EXPECT_EQ(DVGetMICState(fcp), 15);

    BYTE operand = 0;
    EXPECT_EQ(DVLoadMediumInquiry(fcp, &operand, 2, 0), 0);
    // With the cassette absent the operand comes back as 0x60; the test of the try counts gets
    // 0x32 with a cassette in.
    EXPECT_EQ(operand, 0x60);
    DeckFaultsOf(deck)->unknownResponse = TRUE;
    EXPECT_EQ(DVLoadMediumInquiry(fcp, &operand, 2, 0), -1);
}

TEST_F(DVCommandLayer, TheInputSignalByteGivesTheVideoSystem)
{
    const uint64_t deck = SimulatedDeckId();
    const DWORD fcp = Open(deck);
    ASSERT_NE(fcp, 0u);
    // The 0x80 bit separates the systems: 0x00, 0x04 and 0x08 give 2, and the same values with
    // 0x80 added give 3. Any other byte tested gives -1, including 0x01 and 0x0C right beside the
    // valid ones.
    const struct {
        int signal;
        int system;
    } cases[] = {{0x00, 2}, {0x04, 2}, {0x08, 2}, {0x80, 3}, {0x84, 3}, {0x88, 3},
                 {0x01, -1}, {0x0C, -1}, {0x81, -1}, {0xFF, -1}};
    for (const auto& c : cases) {
        DeckConfigOf(deck)->signalByte = c.signal;
        EXPECT_EQ(DVGetInputSignalMode(fcp), c.system) << std::hex << c.signal;
    }
}

// Pins the number of tries of each inquiry by counting what arrives at the deck, since the result
// alone does not show how often it was asked.
TEST_F(DVCommandLayer, EachInquiryTriesItsCountWhileTheDeckIsBusy)
{
    const uint64_t deck = SimulatedDeckId();
    const DWORD fcp = Open(deck);
    ASSERT_NE(fcp, 0u);
    BYTE bytes[4] = {};
    struct Case {
        const char* name;
        int tries;
        std::function<bool()> answered;  // the call, TRUE when it reports an answer
    };
    const Case cases[] = {
        {"transport state", 4, [&] { return DVGetTransportState(fcp, bytes, 0) == kAvcStable; }},
        {"timecode", 3, [&] { return DVGetTimecode(fcp, bytes, 0) == 0; }},
        {"input signal mode", 5, [&] { return DVGetInputSignalMode(fcp) == 2; }},
        {"cassette memory", 5, [&] { return DVGetMICState(fcp) == 13; }},
        {"load medium", 3, [&] { return DVLoadMediumInquiry(fcp, bytes, 2, 0) == 0; }},
    };
    for (const Case& c : cases) {
        // Busy one time less than the tries: the last try is answered.
        DeckFaultsOf(deck)->busy = c.tries - 1;
        long before = DeckInquiries(deck);
        EXPECT_TRUE(c.answered()) << c.name;
        EXPECT_EQ(DeckInquiries(deck) - before, c.tries) << c.name;
        // Busy through every try: no answer, and no further try.
        DeckFaultsOf(deck)->busy = c.tries + 2;
        // Two busy answers are still left after the last permitted try, so a try too many would
        // fail as well; only the inquiry count would show it.
        before = DeckInquiries(deck);
        EXPECT_FALSE(c.answered()) << c.name;
        EXPECT_EQ(DeckInquiries(deck) - before, c.tries) << c.name;
        DeckFaultsOf(deck)->busy = 0;
    }
    // The load-medium inquiry reaches the deck as an inquiry only once it
    // is answered; the busy tries leave no command behind.
    DeckClearCommands(deck);
    DeckFaultsOf(deck)->busy = 3;
    EXPECT_EQ(DVLoadMediumInquiry(fcp, bytes, 2, 0), -1);
    EXPECT_TRUE(DeckCommands(deck).empty());
    DeckFaultsOf(deck)->busy = 2;
    // Cleared because earlier calls wrote into the same buffer; the 0x32 checked below must come
    // from this call.
    bytes[0] = 0;
    EXPECT_EQ(DVLoadMediumInquiry(fcp, bytes, 2, 0), 0);
    ASSERT_EQ(DeckCommands(deck).size(), 1u);
    // Opcode 0xC1 is the AV/C load-medium command, and ctype 2 makes it a specific inquiry, which
    // asks about the command without carrying it out.
    EXPECT_EQ(DeckCommands(deck)[0].opcode, 0xC1);
    EXPECT_EQ(DeckCommands(deck)[0].ctype, 2);
    EXPECT_EQ(bytes[0], 0x32);  // a cassette is in
}

// The inquiry counter shows that a null buffer is refused before anything goes onto the bus. The
// valid call at the end raises it by exactly one, which proves that the counter does see timecode
// inquiries.
TEST_F(DVCommandLayer, ATimecodeInquiryWithoutABufferReachesNoDeck)
{
    const uint64_t deck = SimulatedDeckId();
    const DWORD fcp = Open(deck);
    ASSERT_NE(fcp, 0u);
    const long before = DeckInquiries(deck);
    EXPECT_EQ(DVGetTimecode(fcp, nullptr, 0), 0x8002u);
    EXPECT_EQ(DeckInquiries(deck), before);
    EXPECT_TRUE(DeckCommands(deck).empty());
    BYTE timecode[4] = {};
    EXPECT_EQ(DVGetTimecode(fcp, timecode, 0), 0u);
    EXPECT_EQ(DeckInquiries(deck), before + 1);
}

// The mode combines the kind of device with its tape: camera without a cassette 5 and with one 6,
// VCR without 7 and with one 8. Every form of the question must lead to the same numbers, and a
// deck that answers none of them gives -1.
TEST_F(DVCommandLayer, TheDeviceModeProbeTriesEachForm)
{
    struct Case {
        const char* name;
        ModeAnswer answer;
        BOOL camera;
        Cassette cassette;
        int mode;
    };
    const Case cases[] = {
        {"first form, camera", ModeAnswer::FirstVendorForm, TRUE, Cassette::Present, 6},
        {"first form, VCR without tape", ModeAnswer::FirstVendorForm, FALSE, Cassette::Absent, 7},
        {"second form, VCR", ModeAnswer::SecondVendorForm, FALSE, Cassette::Present, 8},
        {"second form, camera", ModeAnswer::SecondVendorForm, TRUE, Cassette::Absent, 5},
        {"connect AV, camera", ModeAnswer::ConnectAv, TRUE, Cassette::Present, 6},
        {"connect AV, VCR", ModeAnswer::ConnectAv, FALSE, Cassette::Present, 8},
        {"no form", ModeAnswer::None, FALSE, Cassette::Present, -1},
    };
    for (const Case& c : cases) {
        // The bus is built anew for each case, so the deck's ID is fetched again and its settings
        // start from the defaults.
        SimulatedBusDefault();
        const uint64_t deck = SimulatedDeckId();
        DeckConfigOf(deck)->modeAnswer = c.answer;
        DeckConfigOf(deck)->camera = c.camera;
        DeckConfigOf(deck)->cassette = c.cassette;
        // Drops the records opened on the previous bus, so TearDown releases only the device of
        // the last case.
        m_devices.clear();
        EXPECT_EQ(DVGetDeviceMode(Open(deck)), c.mode) << c.name;
    }
}

TEST_F(DVCommandLayer, EnumerationListsTheAvcDevicesOfEveryAdapter)
{
    SimNodeSetup other;
    other.rom = MakeConfigRom(0x00A0B0, 5, 6, TRUE);
    other.avc = TRUE;
    // The order matters: the two adapters must exist before the default nodes and the extra node
    // on adapter 1 are added.
    SimulatedBusReset(2);
    SimulatedBusDefault();
    // The setting is read, changed in one field and written back, which keeps its other fields.
    Dv1394StackSetting setting = GetDv1394StackSetting();
    setting.support = 2;
    SetDv1394StackSetting(setting);
    SimulatedBusAddNode(1, other);

    KLPtrList<DVDeviceInfo*> list;
    // The three devices of the default bus plus the one added on adapter 1. It is an ASSERT
    // because entries 0 and 3 are dereferenced below.
    ASSERT_EQ(DVBuildDeviceList(list), 4);
    const DVDeviceInfo* camcorder = *list.GetAt(0);
    EXPECT_EQ(camcorder->dwAdapter, 0u);
    EXPECT_EQ(camcorder->dwUniqueIdHi, static_cast<DWORD>(SimulatedCamcorderId() >> 32));
    EXPECT_EQ(camcorder->dwUniqueIdLo, static_cast<DWORD>(SimulatedCamcorderId()));
    // Bytes 1 to 3 hold the vendor number 0x008045, high byte first, one of the vendors described
    // without an AV/C unit.
    EXPECT_EQ(camcorder->vendor[1], 0x00);
    EXPECT_EQ(camcorder->vendor[2], 0x80);
    EXPECT_EQ(camcorder->vendor[3], 0x45);
    EXPECT_EQ(camcorder->bOpen, 0);
    EXPECT_NE(camcorder->szDescription[0], '\0');
    EXPECT_EQ((*list.GetAt(3))->dwAdapter, 1u);
    DVClearDeviceList(list);
    EXPECT_EQ(list.GetCount(), 0);
}

// Without the bus library the enumeration must end with an empty list and exactly one message box,
// whose text the fixture collects in boxTexts.
TEST_F(DVCommandLayer, AMissingStackIsReportedAndListsNothing)
{
    Dv1394StackSetting setting = GetDv1394StackSetting();
    setting.busLibraryPresent = FALSE;
    SetDv1394StackSetting(setting);
    KLPtrList<DVDeviceInfo*> list;
    EXPECT_EQ(DVBuildDeviceList(list), 0);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0], "IDS_ERROR_INIT_DRIVER");
}

TEST_F(DVCommandLayer, OpeningFollowsTheUniqueIdAcrossResetsAndFailsForAGoneNode)
{
    KLPtrList<DVDeviceInfo*> list;
    ASSERT_EQ(DVBuildDeviceList(list), 3);
    // A copy, so that opening and releasing it leaves the list's own record untouched for
    // DVClearDeviceList.
    DVDeviceInfo deck = **list.GetAt(1);
    SimulatedBusResetEvent();  // node numbers change
    ASSERT_EQ(DVOpenDevice(&deck), 1);
    EXPECT_EQ(deck.bOpen, 1);
    EXPECT_EQ(SimulatedBusOpenHandles(), 1);
    // This record is not in m_devices, so TearDown would not release it. Releasing also wipes the
    // unique ID, so the record cannot be used to open the device again.
    EXPECT_EQ(DVReleaseNode(&deck), 1);
    EXPECT_EQ(deck.bOpen, 0);
    EXPECT_EQ(deck.dwUniqueIdHi, 0u);  // the record is cleared
    EXPECT_EQ(SimulatedBusOpenHandles(), 0);

    DVDeviceInfo camcorder = **list.GetAt(0);
    // The record was listed while the camcorder was still on the bus. Opening it after the unplug
    // must return 0 and leave bOpen at 0.
    SimulatedBusUnplug(SimulatedCamcorderId(), TRUE);
    EXPECT_EQ(DVOpenDevice(&camcorder), 0);
    EXPECT_EQ(camcorder.bOpen, 0);
    DVClearDeviceList(list);
}

} // namespace
