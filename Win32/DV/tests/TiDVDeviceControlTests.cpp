// The "DVcam Capture" device control against a recording property set:
// the detached answers, the reads and their checks, and the compound
// transport operations by the state last read.

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "Platform/DShow/Filters/testing/SimulatedDv.h"
#include "Win32/DV/DVAvc.h"
#include "Win32/DV/TiDVDeviceControl.h"
#include "Win32/DV/tests/DVTestSupport.h"

namespace {

// Records every write (id, value) and answers reads from a table.
class RecordingProperties : public IKsPropertySet {
public:
    // Answers no interface at all, and clears the out pointer as COM asks of a failed query.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    // Counts only and never deletes: the object is a local or a fixture member, so a Release that
    // reaches zero must leave it alive. Starting from 0, the count is exactly what the control
    // holds.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                                  DWORD dataLength) override
    {
        // The shape each write must have: an 8-byte instance whose first DWORD is 0, and 8 bytes
        // of data. These are EXPECT checks, so a malformed write fails the test but is still
        // recorded below.
        EXPECT_TRUE(IsEqualGUID(set, kTiDVPropertySet));
        EXPECT_EQ(instanceLength, 8u);
        EXPECT_EQ(dataLength, 8u);
        EXPECT_EQ(*static_cast<DWORD*>(instance), 0u);
        // Keeps the first DWORD of the data as the value; the second one is not looked at.
        writes.emplace_back(id, *static_cast<DWORD*>(data));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataLength,
                                  DWORD* returned) override
    {
        EXPECT_TRUE(IsEqualGUID(set, kTiDVPropertySet));
        EXPECT_EQ(dataLength, 8u);
        // Counted before the lookup, so a refused read counts as well.
        ++reads;
        // An id missing from the table plays a property the driver lacks: the read fails and
        // neither the data nor the returned length is touched. An entry answers every read until a
        // test changes or erases it.
        const auto found = answers.find(id);
        if (found == answers.end())
            return E_PROP_ID_UNSUPPORTED;
        *static_cast<DWORD*>(data) = found->second;
        *returned = 4;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID, DWORD, DWORD*) override { return E_NOTIMPL; }

    // The ids alone, in the order written, for tests that care about the sequence of commands and
    // not their values.
    std::vector<DWORD> WrittenIds() const
    {
        std::vector<DWORD> ids;
        for (const auto& w : writes)
            ids.push_back(w.first);
        return ids;
    }

    int references = 0;
    int reads = 0;
    std::vector<std::pair<DWORD, DWORD>> writes;
    std::map<DWORD, DWORD> answers;
};

using P = CTiDVDeviceControl::Property;

class TiDVDeviceControlTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests may rely on an attached
    // control. The sleep scale outlives the fixture, which is why TearDown sets it back to 100.
    void SetUp() override
    {
        DVSetSleepScale(1);
        ASSERT_EQ(control.Attach(&driver), S_OK);
    }
    void TearDown() override { DVSetSleepScale(100); }

    // Reads the state (opcode << 8 | operand) so that the compound
    // operations see it, then forgets the read's own traces.
    void DeckIn(DWORD state)
    {
        // The answer stays in the table afterwards; only the writes are cleared. For 0xC375 the
        // control must hand back opcode 0xC3 and operand 0x75.
        driver.answers[P::kTransportState] = state;
        BYTE opcode = 0, operand = 0;
        ASSERT_EQ(control.GetTransportState(&opcode, &operand), S_OK);
        EXPECT_EQ(opcode, state >> 8);
        EXPECT_EQ(operand, state & 0xFF);
        // Also drops what an earlier operation wrote, so each row of a table test starts from an
        // empty list.
        driver.writes.clear();
    }

    // Declared before the control, so it is destroyed after it and outlives any use the control
    // makes of its pointer.
    RecordingProperties driver;
    CTiDVDeviceControl control;
};

TEST(TiDVDeviceControlDetached, EveryCallAnswersEFailAndTouchesNothing)
{
    RecordingProperties driver;
    CTiDVDeviceControl control;
    DWORD value = 0;
    BYTE a = 0, b = 0;
    BOOL present = FALSE;
    EXPECT_EQ(control.SetProperty(0, 0), E_FAIL);
    EXPECT_EQ(control.GetProperty(7, &value), E_FAIL);
    // The null check comes before the attachment check: a detached control still answers E_POINTER
    // here, not E_FAIL.
    EXPECT_EQ(control.GetProperty(7, nullptr), E_POINTER);
    EXPECT_EQ(control.GetTransportState(&a, &b), E_FAIL);
    EXPECT_EQ(control.GetTransportState(nullptr, &b), E_POINTER);
    EXPECT_EQ(control.GetTapePresent(&present), E_FAIL);
    EXPECT_EQ(control.GetVendorCode(&value), E_FAIL);
    for (auto op : {&CTiDVDeviceControl::Pause, &CTiDVDeviceControl::FastForward, &CTiDVDeviceControl::Rewind,
                    &CTiDVDeviceControl::StepForward, &CTiDVDeviceControl::StepBackward,
                    &CTiDVDeviceControl::ForwardSearch, &CTiDVDeviceControl::ReverseSearch,
                    &CTiDVDeviceControl::Play, &CTiDVDeviceControl::Stop, &CTiDVDeviceControl::Record})
        EXPECT_EQ((control.*op)(), E_FAIL);
    EXPECT_EQ(control.Attach(nullptr), E_POINTER);
    EXPECT_EQ(driver.reads, 0);
    EXPECT_TRUE(driver.writes.empty());
}

TEST_F(TiDVDeviceControlTest, AttachHoldsOneReferenceAndDetachGivesItBack)
{
    EXPECT_EQ(driver.references, 1);
    // Attaching the same object again must balance its AddRef with a Release; a leaked reference
    // would show as 2.
    EXPECT_EQ(control.Attach(&driver), S_OK);  // again: replaces, still one
    EXPECT_EQ(driver.references, 1);
    EXPECT_EQ(control.Detach(), S_OK);
    // A second Detach succeeds with nothing held and must not release again, or the count would
    // end at -1.
    EXPECT_EQ(control.Detach(), S_OK);
    EXPECT_EQ(driver.references, 0);
}

TEST_F(TiDVDeviceControlTest, ReadsAndTheirChecks)
{
    DWORD value = 0;
    driver.answers[P::kVendor] = 0x0C008088;
    EXPECT_EQ(control.GetVendorCode(&value), S_OK);
    EXPECT_EQ(value, 0x0C008088u);
    // Differs from the accepted code in the top byte only, 0x0D against 0x0C.
    driver.answers[P::kVendor] = 0x0D008088;
    EXPECT_EQ(control.GetVendorCode(&value), E_FAIL);  // the driver answered, the tag is wrong
    // Starts as TRUE so that the FALSE expected for 0x60 can only come from the call.
    BOOL present = TRUE;
    BYTE cassette = 0;
    driver.answers[P::kCassette] = 0x60;
    EXPECT_EQ(control.GetTapePresent(&present), S_OK);
    EXPECT_FALSE(present);
    driver.answers[P::kCassette] = 0x31;
    EXPECT_EQ(control.GetTapePresent(&present), S_OK);
    EXPECT_TRUE(present);
    EXPECT_EQ(control.GetCassetteByte(&cassette), S_OK);
    EXPECT_EQ(cassette, 0x31);
    driver.answers[P::kTimecode] = 0x01234511;
    EXPECT_EQ(control.GetTimecode(&value), S_OK);
    EXPECT_EQ(value, 0x01234511u);
    // No answer is set for this property. The variable still holds 0x01234511 from the timecode
    // read, so the 0 expected next shows that a failed read clears the caller's value.
    EXPECT_EQ(control.GetDeviceMode(&value), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(value, 0u);
    // The recorder keeps one DWORD of the data, so a handle value that fits in 32 bits can be
    // compared whole.
    HANDLE event = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1234));
    EXPECT_EQ(control.SetNotifyEvent(event), S_OK);
    EXPECT_EQ(driver.writes.back(), std::make_pair(DWORD{P::kNotifyEvent}, DWORD{0x1234}));
}

TEST_F(TiDVDeviceControlTest, CompoundOperationsByTheStateLastRead)
{
    struct Case {
        const char* name;
        // Opcode in the high byte, operand in the low byte, as DeckIn takes it.
        DWORD state;
        HRESULT (CTiDVDeviceControl::*op)();
        // The exact ids in order. Fast forward shows how the state matters: one Forward while
        // winding (0xC475), two while playing (0xC375), and a Play before those two while paused
        // (0xC37D). An opcode the control does not know is handled as playing is.
        std::vector<DWORD> writes;
    } const cases[] = {
        {"pause while stopped", 0xC460, &CTiDVDeviceControl::Pause, {P::kPlay, P::kPause}},
        {"pause while playing", 0xC375, &CTiDVDeviceControl::Pause, {P::kPause}},
        {"pause while winding", 0xC475, &CTiDVDeviceControl::Pause, {P::kPause}},
        {"fast forward while winding", 0xC475, &CTiDVDeviceControl::FastForward, {P::kForward}},
        {"fast forward while playing", 0xC375, &CTiDVDeviceControl::FastForward, {P::kForward, P::kForward}},
        {"fast forward while paused", 0xC37D, &CTiDVDeviceControl::FastForward,
         {P::kPlay, P::kForward, P::kForward}},
        {"rewind while reverse paused", 0xC36D, &CTiDVDeviceControl::Rewind, {P::kPlay, P::kReverse, P::kReverse}},
        {"rewind while winding", 0xC465, &CTiDVDeviceControl::Rewind, {P::kReverse}},
        {"step forward while playing", 0xC375, &CTiDVDeviceControl::StepForward, {P::kPause, P::kForward}},
        {"step forward while paused", 0xC37D, &CTiDVDeviceControl::StepForward, {P::kForward}},
        {"step back while stopped", 0xC460, &CTiDVDeviceControl::StepBackward, {P::kPause, P::kReverse}},
        {"forward search while paused", 0xC37D, &CTiDVDeviceControl::ForwardSearch, {P::kPlay, P::kForward}},
        {"forward search at the fastest", 0xC33F, &CTiDVDeviceControl::ForwardSearch,
         {P::kPause, P::kPlay, P::kForward}},
        {"forward search while playing", 0xC375, &CTiDVDeviceControl::ForwardSearch, {P::kForward}},
        {"reverse search at the fastest", 0xC34C, &CTiDVDeviceControl::ReverseSearch,
         {P::kPause, P::kPlay, P::kReverse}},
        {"reverse search past its range", 0xC33F, &CTiDVDeviceControl::ReverseSearch, {P::kReverse}},
        {"an opcode outside the table", 0xFFFF, &CTiDVDeviceControl::FastForward, {P::kForward, P::kForward}},
    };
    for (const Case& c : cases) {
        DeckIn(c.state);
        EXPECT_EQ((control.*c.op)(), S_OK) << c.name;
        // Compares whole lists, so an extra, missing or reordered write fails the row.
        EXPECT_EQ(driver.WrittenIds(), c.writes) << c.name;
    }
    // The two states share opcode 0xC3; operand 0x7D counts as paused and 0x75 does not.
    DeckIn(0xC37D);
    EXPECT_FALSE(control.IsNotPaused());
    DeckIn(0xC375);
    EXPECT_TRUE(control.IsNotPaused());
}

TEST_F(TiDVDeviceControlTest, DetachForgetsTheStateSoPauseSendsNoExtraPlay)
{
    // Stopped is the state in which Pause writes Play first, so a state that survived the Detach
    // would show as an extra write.
    DeckIn(0xC460);
    control.Detach();
    EXPECT_EQ(control.GetKeptState(), 0u);
    ASSERT_EQ(control.Attach(&driver), S_OK);
    EXPECT_EQ(control.Pause(), S_OK);
    // The driver would still answer 0xC460, so this also shows that Pause does not read the state
    // for itself. Detach and Attach write nothing either, or their ids would be in the list.
    EXPECT_EQ(driver.WrittenIds(), std::vector<DWORD>{P::kPause});
}

TEST_F(TiDVDeviceControlTest, AFailedReadKeepsTheStateLastRead)
{
    DeckIn(0xC375);
    // From here the recorder refuses the state read.
    driver.answers.erase(P::kTransportState);
    BYTE opcode = 0, operand = 0;
    EXPECT_EQ(control.GetTransportState(&opcode, &operand), E_PROP_ID_UNSUPPORTED);
    // The failed read neither clears nor replaces the kept state, so the compound operations go on
    // working from 0xC375.
    EXPECT_EQ(control.GetKeptState(), 0xC375u);
}

// The simulated driver over the bus's deck: the writes move the deck by its
// state, the reads tell it.
class TiDVDriverTest : public DVFixture {};

TEST_F(TiDVDriverTest, TheSimulatedDriverMovesTheDeckAndTellsItsState)
{
    const uint64_t deck = dv1394::SimulatedDeckId();
    dshow_test::SetSimulatedDvDeck(deck);
    com::ComPtr<IBaseFilter> filter;
    ASSERT_EQ(dshow_test::CreateSimulatedDvCamcorder(IID_IBaseFilter, filter.ReceiveVoid(), false, true), S_OK);
    com::ComPtr<IKsPropertySet> properties;
    ASSERT_EQ(properties.QueryFrom(filter.Get(), IID_IKsPropertySet), S_OK);
    CTiDVDeviceControl control;
    ASSERT_EQ(control.Attach(properties.Get()), S_OK);
    DWORD value = 0;
    EXPECT_EQ(control.GetVendorCode(&value), S_OK);
    EXPECT_EQ(value, 0x0C008088u);
    EXPECT_EQ(control.GetDeviceMode(&value), S_OK);
    EXPECT_EQ(value, 0xA0u);
    EXPECT_EQ(control.GetVideoFormat(&value), S_OK);
    EXPECT_EQ(value, 0u);
    BOOL tape = FALSE;
    EXPECT_EQ(control.GetTapePresent(&tape), S_OK);
    EXPECT_TRUE(tape);
    EXPECT_EQ(control.GetProperty(13, &value), E_PROP_ID_UNSUPPORTED);
    // Step by the state last read: stopped -> play and pause -> one frame on.
    BYTE opcode = 0, operand = 0;
    // Each row starts from the state the row before left, so their order matters: FastForward from
    // play gives 0xC33C, while Rewind from stop gives the winding state 0xC465.
    const struct {
        HRESULT (CTiDVDeviceControl::*op)();
        BYTE opcode, operand;
    } steps[] = {
        {&CTiDVDeviceControl::Pause, 0xC3, 0x7D},       {&CTiDVDeviceControl::StepForward, 0xC3, 0x7D},
        {&CTiDVDeviceControl::Play, 0xC3, 0x75},        {&CTiDVDeviceControl::FastForward, 0xC3, 0x3C},
        {&CTiDVDeviceControl::Stop, 0xC4, 0x60},        {&CTiDVDeviceControl::Rewind, 0xC4, 0x65},
        {&CTiDVDeviceControl::Stop, 0xC4, 0x60},        {&CTiDVDeviceControl::RecordPause, 0xC2, 0x7D},
        {&CTiDVDeviceControl::Record, 0xC2, 0x75},
    };
    for (const auto& step : steps) {
        // The operations choose their writes by the state last read. Before the first row none has
        // been read, and Pause on the stopped deck would leave out the Play it needs.
        ASSERT_EQ(control.GetTransportState(&opcode, &operand), S_OK);
        const double before = dv1394::DeckPosition(deck);
        EXPECT_EQ((control.*step.op)(), S_OK);
        ASSERT_EQ(control.GetTransportState(&opcode, &operand), S_OK);
        EXPECT_EQ(opcode, step.opcode);
        EXPECT_EQ(operand, step.operand);
        // A step leaves the state at 0xC37D, the same as before it, so only the tape position can
        // show that it happened.
        if (step.op == &CTiDVDeviceControl::StepForward) {
            EXPECT_GE(dv1394::DeckPosition(deck), before + 1.0);
        }
    }
    DWORD timecode = 0;
    EXPECT_EQ(control.GetTimecode(&timecode), S_OK);
    // A low byte of 0xFF, the frames, means the deck has no timecode.
    EXPECT_NE(timecode & 0xFF, 0xFFu);
    // A write-protected cassette refuses recording; an unplugged deck answers
    // nothing.
    control.Stop();
    dv1394::DeckConfigOf(deck)->cassette = dv1394::Cassette::WriteProtected;
    EXPECT_TRUE(FAILED(control.Record()));
    BYTE cassette = 0;
    EXPECT_EQ(control.GetCassetteByte(&cassette), S_OK);
    // The write-protected cassette reads as 0x31, a value that GetTapePresent reports as a tape
    // present.
    EXPECT_EQ(cassette, 0x31);
    dv1394::SimulatedBusUnplug(deck, TRUE);
    EXPECT_EQ(control.GetTransportState(&opcode, &operand), HRESULT_DEVICE_NOT_CONNECTED);
    // The bus and the chosen deck are shared by the tests of this process, so both are put back
    // before the test ends.
    dv1394::SimulatedBusUnplug(deck, FALSE);
    dshow_test::SetSimulatedDvDeck(0);
}

} // namespace
