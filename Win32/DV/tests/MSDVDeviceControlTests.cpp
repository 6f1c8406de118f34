// The system DV driver's device control over the simulated "Microsoft DV
// Camera and VCR" laid over a deck of the simulated bus: the speeds and
// modes the deck receives, the pause's fall-back, the raw device-type probe
// of both forms, the medium and recordability, attaching, a device that is
// unplugged, and the named mutex around every driver call.

#include <atomic>
#include <functional>
#include <thread>

#include "Platform/DShow/Filters/testing/SimulatedDv.h"
#include "Win32/DV/MSDVDeviceControl.h"
#include "Win32/DV/tests/DVTestSupport.h"

using namespace dv1394;

namespace {

// One command as the deck received it. `Last()` returns {0, 0} while the deck's log is empty, so a
// check for 0xC3 cannot pass on a deck that was sent nothing.
struct Command {
    BYTE opcode, operand;
};

// Waits (without messages) until `done` holds or the bound passed.
bool PollUntil(const std::function<bool()>& done, DWORD bound = 10000)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned difference stays right when the tick count wraps to zero. `done` is asked
        // before the bound is looked at, so a condition that already holds succeeds even with a
        // bound of 0.
        if (GetTickCount() - start > bound)
            return false;
        Sleep(10);
    }
    return true;
}

class MSDVDeviceControlTest : public DVFixture {
protected:
    void SetUp() override
    {
        DVFixture::SetUp();
        UseDeck(SimulatedDeckId());
    }
    void TearDown() override
    {
        // The control goes before the filter it was attached to, and the choice of deck is cleared
        // once both are released. `UseDeck` keeps the same order when it swaps decks in the middle
        // of a test.
        control.reset();
        filter.Reset();
        dshow_test::SetSimulatedDvDeck(0);
        DVFixture::TearDown();
    }
    // The simulated camcorder over `deck`, and a new control attached to it.
    void UseDeck(uint64_t deck, bool tiDriver = false)
    {
        control.reset();
        filter.Reset();
        dshow_test::SetSimulatedDvDeck(deck);
        // `Last()` reads the log of this deck, which need not be the one `SimulatedDeckId()`
        // names.
        m_deck = deck;
        ASSERT_EQ(dshow_test::CreateSimulatedDvCamcorder(IID_IBaseFilter, filter.ReceiveVoid(), false, tiDriver),
                  S_OK);
        // Only constructed here: each test calls `Attach` itself, which lets it check a refused
        // attach as well. A fresh control is needed for each deck, since one that is still
        // attached answers a second `Attach` with E_FAIL.
        control = std::make_unique<CMSDVDeviceControl>();
    }
    // Puts a further node on the simulated bus and returns its id, ready to be handed to
    // `UseDeck`. `answer` decides which form of the type probe the deck replies to, `camera` what
    // it then says it is.
    uint64_t AddDeck(DWORD vendor, ModeAnswer answer, BOOL camera)
    {
        SimNodeSetup setup;
        setup.rom = MakeConfigRom(vendor, 7, vendor, TRUE);
        setup.avc = TRUE;
        setup.deck.modeAnswer = answer;
        setup.deck.camera = camera;
        return SimulatedBusAddNode(0, setup);
    }
    Command Last()
    {
        const std::vector<AvcCommandRecord> commands = DeckCommands(m_deck);
        return commands.empty() ? Command{0, 0} : Command{commands.back().opcode, commands.back().operand};
    }

    com::ComPtr<IBaseFilter> filter;
    std::unique_ptr<CMSDVDeviceControl> control;

private:
    uint64_t m_deck = 0;
};

TEST_F(MSDVDeviceControlTest, SpeedsGiveTheirModes)
{
    ASSERT_EQ(control->Attach(filter.Get()), S_OK);
    // Several speeds share one operand. Forward, 0.25 and 0.5 both give 0x36, 1.0 gives 0x75 and
    // 2.0 gives 0x3F. In reverse 0.5 gives 0x46, while 1.0 and 100.0 both give 0x4F.
    const struct {
        bool forward;
        float speed;
        HRESULT result;
        BYTE operand;
    } cases[] = {
        {true, 0.5f, S_OK, 0x36},  {true, 0.25f, S_OK, 0x36}, {true, 1.0f, S_OK, 0x75},
        {true, 2.0f, S_OK, 0x3F},  {false, 0.5f, S_OK, 0x46}, {false, 1.0f, S_OK, 0x4F},
        {false, 100.0f, S_OK, 0x4F},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.forward ? control->PlayForward(c.speed) : control->PlayReverse(c.speed), c.result) << c.speed;
        EXPECT_EQ(Last().opcode, 0xC3);
        EXPECT_EQ(Last().operand, c.operand) << c.forward << " " << c.speed;
    }
    // Emptied so that the check after the loop sees only what the refused speeds sent. Zero and
    // negative speeds must be turned down before a command reaches the deck.
    DeckClearCommands(SimulatedDeckId());
    for (float speed : {0.0f, -1.0f}) {
        EXPECT_EQ(control->PlayForward(speed), E_INVALIDARG);
        EXPECT_EQ(control->PlayReverse(speed), E_INVALIDARG);
    }
    EXPECT_TRUE(DeckCommands(SimulatedDeckId()).empty());
    CMSDVDeviceControl detached;
    EXPECT_EQ(detached.Stop(), E_POINTER);
}

TEST_F(MSDVDeviceControlTest, PauseThatFailsPlaysAndPausesAgain)
{
    ASSERT_EQ(control->Attach(filter.Get()), S_OK);
    // What came before the pause must not count towards the three commands expected below.
    DeckClearCommands(SimulatedDeckId());
    // With this one fault set, the first pause does not succeed. `Pause` then sends play (0x75)
    // and pause (0x7D) again and still reports S_OK. The failed command is in the log too, hence
    // three entries and not two.
    DeckFaultsOf(SimulatedDeckId())->resend = 1;
    EXPECT_EQ(control->Pause(), S_OK);
    const std::vector<AvcCommandRecord> commands = DeckCommands(SimulatedDeckId());
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].operand, 0x7D);
    EXPECT_EQ(commands[1].operand, 0x75);
    EXPECT_EQ(commands[2].operand, 0x7D);
}

TEST_F(MSDVDeviceControlTest, TheRawProbeAsksByTheMakersForm)
{
    // A `type` of 0 means that the probe got no answer it could use. The name id follows the
    // vendor alone: 0x000085 gives 8195 whichever form the deck answers and whether it is a camera
    // or a VCR.
    const struct {
        DWORD vendor;
        ModeAnswer answer;
        BOOL camera;
        BOOL maker85;
        long type;
        UINT nameId;
    } cases[] = {
        {0x000085, ModeAnswer::SecondVendorForm, TRUE, TRUE, ED_DEVTYPE_CAMERA, 8195},
        {0x000085, ModeAnswer::SecondVendorForm, FALSE, TRUE, ED_DEVTYPE_VCR, 8195},
        {0x008045, ModeAnswer::ConnectAv, TRUE, FALSE, ED_DEVTYPE_CAMERA, 8194},
        {0x008088, ModeAnswer::ConnectAv, FALSE, FALSE, ED_DEVTYPE_VCR, 8197},
        // A maker-85 device asked with the CONNECT AV form would answer; it
        // is asked only with its own form.
        {0x000085, ModeAnswer::ConnectAv, FALSE, TRUE, 0, 8195},
        {0x080046, ModeAnswer::None, FALSE, FALSE, 0, 8193},
        {0x00A01F, ModeAnswer::ConnectAv, FALSE, FALSE, ED_DEVTYPE_VCR, 8196},
        {0x0011F0, ModeAnswer::ConnectAv, FALSE, FALSE, ED_DEVTYPE_VCR, 8198},
        {0x001234, ModeAnswer::ConnectAv, FALSE, FALSE, ED_DEVTYPE_VCR, 8207},
    };
    for (const auto& c : cases) {
        UseDeck(AddDeck(c.vendor, c.answer, c.camera));
        ASSERT_EQ(control->Attach(filter.Get()), S_OK) << std::hex << c.vendor;
        EXPECT_EQ(control->IsMaker85(), c.maker85) << std::hex << c.vendor;
        // Preset to a value that no row expects, so a 0 read afterwards was written by the
        // control. The call's own result is not checked, because the table also holds devices that
        // stay undetermined.
        long type = -1;
        control->GetDeviceType(&type);
        EXPECT_EQ(type, c.type) << std::hex << c.vendor;
        UINT id = 0;
        EXPECT_EQ(control->GetDeviceNameId(&id), S_OK);
        EXPECT_EQ(id, c.nameId) << std::hex << c.vendor;
    }
    EXPECT_EQ(control->GetDeviceNameId(nullptr), E_FAIL);
}

TEST_F(MSDVDeviceControlTest, TheMediumDecidesRecordabilityAndTheStandard)
{
    // A write-protected cassette loses only the recordability: the standard (2, or 3 for a
    // 625-line system) and the medium are still reported. Without a cassette all three are gone,
    // and the standard reads 0.
    const struct {
        Cassette cassette;
        BOOL system625;
        BOOL recordable;
        DWORD standard;
        BOOL medium;
    } cases[] = {
        {Cassette::Present, FALSE, TRUE, 2, TRUE},
        {Cassette::Present, TRUE, TRUE, 3, TRUE},
        {Cassette::WriteProtected, FALSE, FALSE, 2, TRUE},
        {Cassette::Absent, FALSE, FALSE, 0, FALSE},
    };
    ASSERT_EQ(control->Attach(filter.Get()), S_OK);
    for (const auto& c : cases) {
        // The deck is changed under a control that stays attached, so the answers have to follow
        // the cassette without a new `Attach`.
        DeckConfigOf(SimulatedDeckId())->cassette = c.cassette;
        DeckConfigOf(SimulatedDeckId())->system625 = c.system625;
        BOOL recordable = -1;
        control->IsRecordable(&recordable);
        EXPECT_EQ(recordable, c.recordable);
        DWORD standard = 99;
        control->GetSignalStandard(&standard);
        EXPECT_EQ(standard, c.standard);
        // The medium is read from the deck before it is fetched, since this row has only just
        // changed the cassette.
        EXPECT_EQ(control->ReadMediaPresent(), S_OK);
        BOOL medium = -1;
        control->GetMediaPresent(&medium);
        EXPECT_EQ(medium, c.medium);
    }
}

TEST_F(MSDVDeviceControlTest, AttachingTwiceOrWithoutATransportFails)
{
    EXPECT_EQ(control->Attach(nullptr), E_POINTER);
    ASSERT_EQ(control->Attach(filter.Get()), S_OK);
    EXPECT_TRUE(control->HasStatusThread());
    // The refused second attach must leave the first one working, which the status thread still
    // running shows.
    EXPECT_EQ(control->Attach(filter.Get()), E_FAIL);
    EXPECT_TRUE(control->HasStatusThread());
    EXPECT_EQ(control->Detach(), S_OK);
    EXPECT_FALSE(control->HasStatusThread());
    // The other driver's filter has no transport: nothing is taken.
    UseDeck(SimulatedDeckId(), true);
    // After the failed attach the control behaves like one that was never attached: `Stop` gives
    // E_POINTER, while the two reads give E_FAIL.
    EXPECT_TRUE(FAILED(control->Attach(filter.Get())));
    EXPECT_FALSE(control->HasStatusThread());
    EXPECT_EQ(control->Stop(), E_POINTER);
    EXPECT_EQ(control->ReadTimecode(), E_FAIL);
    EXPECT_EQ(control->ReadDeviceId(), E_FAIL);
}

TEST_F(MSDVDeviceControlTest, TheStatusThreadCachesTheDeckAndEndsWhenItIsUnplugged)
{
    ASSERT_EQ(control->Attach(filter.Get()), S_OK);
    ASSERT_EQ(control->PlayForward(1.0f), S_OK);
    // Mode and timecode arrive from the status thread some time after the play command, so they
    // are polled for. No messages need pumping for that.
    EXPECT_TRUE(PollUntil([this] {
        long mode = 0;
        control->GetTransportMode(&mode);
        DWORD timecode = 0;
        control->GetTimecode(&timecode);
        return mode == ED_MODE_PLAY && timecode != CMSDVDeviceControl::kNoTimecode;
    }));
    SimulatedBusUnplug(SimulatedDeckId(), TRUE);
    EXPECT_TRUE(PollUntil([this] { return control->IsDeviceLost() != 0; }));
    EXPECT_EQ(control->Stop(), HRESULT_DEVICE_NOT_CONNECTED);
    long mode = 0;
    // The cached mode must not stay at the ED_MODE_PLAY seen above: once the device is lost it
    // reads as unknown.
    control->GetTransportMode(&mode);
    EXPECT_EQ(mode, CMSDVDeviceControl::kUnknownMode);
    EXPECT_EQ(control->Detach(), S_OK);
    SimulatedBusUnplug(SimulatedDeckId(), FALSE);
}

TEST_F(MSDVDeviceControlTest, EveryDriverCallWaitsWhileAnotherHoldsTheDriver)
{
    ASSERT_EQ(control->Attach(filter.Get()), S_OK);
    HANDLE busy = CreateMutexA(nullptr, FALSE, "MSDVBUSY");
    ASSERT_NE(busy, nullptr);
    // A mutex lets the thread that owns it in again at once. The driver calls therefore have to
    // come from a second thread; made from this one they would not wait at all.
    ASSERT_EQ(WaitForSingleObject(busy, 5000), WAIT_OBJECT_0);
    std::atomic<bool> done{false};
    std::thread caller([&] {
        control->Stop();
        BOOL recordable = FALSE;
        control->IsRecordable(&recordable);
        done = true;
    });
    Sleep(300);
    // An EXPECT and not an ASSERT: returning here would destroy a `std::thread` that is still
    // joinable, which ends the whole program.
    EXPECT_FALSE(done.load());
    // Must come before the join, or the caller would wait for the mutex while this thread waits
    // for the caller. Only the owning thread can release it.
    ReleaseMutex(busy);
    caller.join();
    EXPECT_TRUE(done.load());
    CloseHandle(busy);
}

} // namespace
