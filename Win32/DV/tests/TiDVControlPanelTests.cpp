// The "DVcam Capture" driver's transport panel, made through the preview
// area's kind table from the program's own resource modules and attached to
// the simulated driver over a deck of the simulated bus: attaching quietly
// and not, the transport-state table, the timecode, the mode and tape
// reports, the driver's notification, the record operations, and a
// destruction while the driver signals.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "Platform/DShow/Filters/testing/SimulatedDv.h"
#include "Win32/DV/DVPanelKinds.h"
#include "Win32/DV/TiDVControlPanel.h"
#include "Win32/DV/tests/DVPanelTestSupport.h"
#include "Win32/Sb/Preview/TransportPanelKinds.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"

using namespace dv1394;

namespace {

// Passes every call on to the driver and counts the reads of one id.
class CountingProperties : public IKsPropertySet {
public:
    // `inner` is kept as a plain pointer without a reference, so the caller has to keep the
    // driver's property set alive for as long as this object is used.
    CountingProperties(IKsPropertySet* inner, DWORD counted) : m_inner(inner), m_counted(counted) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        // Answered by the driver's own object: an interface obtained this way leads past this
        // wrapper, and reads made through it are not counted.
        return m_inner->QueryInterface(riid, out);
    }
    // The object lives on a test's stack, so references neither keep it alive nor delete it. The
    // fixed counts only satisfy the interface, and whoever holds a pointer must let go before the
    // test's scope ends.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID i, DWORD il, LPVOID d, DWORD dl) override
    {
        return m_inner->Set(set, id, i, il, d, dl);
    }
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID i, DWORD il, LPVOID d, DWORD dl,
                                  DWORD* returned) override
    {
        // Only the id is compared, not the property set, so the same id in another set would be
        // counted too. The read is counted before it is passed on, whether it succeeds or not.
        if (id == m_counted)
            ++reads;
        return m_inner->Get(set, id, i, il, d, dl, returned);
    }
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override
    {
        return m_inner->QuerySupported(set, id, support);
    }
    // Atomic because the panel's status thread may read properties while the test's own thread
    // does.
    std::atomic<int> reads{0};

private:
    IKsPropertySet* m_inner;
    DWORD m_counted;
};

class TiPanelTest : public DVPanelFixture {
protected:
    void SetUp() override
    {
        DVPanelFixture::SetUp();
        UseDeck(SimulatedDeckId());
        Make();
    }
    void TearDown() override
    {
        // The panel goes first, while the filter and the property set it was attached to still
        // exist. A test that has already destroyed the panel itself does no harm here.
        panel.reset();
        properties.Reset();
        filter.Reset();
        dshow_test::SetSimulatedDvDeck(0);
        DVPanelFixture::TearDown();
    }
    void Make()
    {
        TransportPanelKind entry = GetTransportPanelKind(4);
        ASSERT_TRUE(entry.make);
        std::unique_ptr<QKLCtrlPanel> made = entry.make(nullptr);
        // `made` gives up its ownership and `panel` takes it over under the derived type. If the
        // kind table held another class under 4, the cast would give null and the next line would
        // fail the test.
        panel.reset(dynamic_cast<CTiDVControlPanel*>(made.release()));
        ASSERT_NE(panel, nullptr);
        const RECT bounds{0, 0, 345, 90};
        ASSERT_TRUE(panel->Create(&owner, 53351, &bounds, 0, nullptr));
        panel->SetOwnerWindow(&owner);
    }
    // Leaves the panel alone, so a test may call it again to change decks as long as the panel is
    // not attached yet. The last argument of `CreateSimulatedDvCamcorder` is true here to get this
    // driver's form of the filter, whose property set is what the panel attaches to.
    void UseDeck(uint64_t deck)
    {
        properties.Reset();
        filter.Reset();
        dshow_test::SetSimulatedDvDeck(deck);
        ASSERT_EQ(dshow_test::CreateSimulatedDvCamcorder(IID_IBaseFilter, filter.ReceiveVoid(), false, true),
                  S_OK);
        ASSERT_EQ(properties.QueryFrom(filter.Get(), IID_IKsPropertySet), S_OK);
    }
    LRESULT SendPanel(UINT message, WPARAM wParam, LPARAM lParam) { return SendToPanel(*panel, message, wParam, lParam); }
    DWORD Pressed() { return PressedRows(*panel, CDVDriverPanel::kRows.data(), CDVDriverPanel::kTransportRows); }
    // The leading `::` is needed: inside the class the plain name finds this member, which hides
    // the helper of the same name.
    DWORD EnabledRows() { return ::EnabledRows(*panel, CDVDriverPanel::kRows.data(), CDVDriverPanel::kTransportRows); }
    std::string Text(UINT id) { return LanguageText(id); }
    std::string Pane(INT pane) { return panel->GetPaneString(pane).GetString(); }

    std::unique_ptr<CTiDVControlPanel> panel;
    com::ComPtr<IBaseFilter> filter;
    com::ComPtr<IKsPropertySet> properties;
};

TEST_F(TiPanelTest, AnAttachReadsTheDeckAndAsksForThePreview)
{
    EXPECT_FALSE(panel->HasNotifyThread());
    ASSERT_EQ(panel->AttachToCaptureFilter(properties.Get(), FALSE), 1);
    EXPECT_TRUE(panel->HasNotifyThread());
    EXPECT_TRUE(panel->HasStatusThread());
    EXPECT_EQ(panel->GetMode(), CTiDVControlPanel::kVcr);
    EXPECT_EQ(panel->IsModeDetermined(), 1);
    EXPECT_EQ(Pane(5), "DV deck");
    // The owner gets more than one kind of message during the attach, so the whole list is
    // searched for the one with wParam 0 and lParam 2 instead of relying on its place.
    bool format = false;
    for (const PostedMessage& m : owner.received)
        format |= m.message == DVPanelMessage::kTransportPossible && m.wParam == 0 && m.lParam == 2;
    EXPECT_TRUE(format) << "0x60D (0, 2): a 525/60 device";
    EXPECT_TRUE(PumpUntil([this] { return owner.Count(DVPanelMessage::kDvnPlay) == 1; }));
    EXPECT_TRUE(panel->NeedsStreamBeforeRecord());
    // Its status thread brings the timecode.
    EXPECT_TRUE(PumpUntil([this] { return Pane(4) != "" && Pane(4) != "--:--:--:--"; }));
    // Detached not quietly, then attached quietly: no status thread, no
    // preview request, pane 5 as it was.
    panel->DetachFromCaptureFilter(FALSE);
    EXPECT_EQ(Pane(5), Text(7334));
    EXPECT_FALSE(panel->HasStatusThread());
    // The two threads have different lifetimes: a detach ends the status thread, while the notify
    // thread started by the first attach stays.
    EXPECT_TRUE(panel->HasNotifyThread());
    owner.received.clear();
    ASSERT_EQ(panel->AttachToCaptureFilter(properties.Get(), TRUE), 1);
    EXPECT_FALSE(panel->HasStatusThread());
    // A preview request that had been posted would be delivered here. Without pumping, the count
    // of 0 would prove nothing.
    PumpAll();
    EXPECT_EQ(owner.Count(DVPanelMessage::kDvnPlay), 0);
    panel->SetPane(5, "kept");
    panel->DetachFromCaptureFilter(TRUE);
    EXPECT_EQ(Pane(5), "kept");
    // Nothing to attach to.
    EXPECT_EQ(panel->AttachToCaptureFilter(static_cast<IKsPropertySet*>(nullptr), FALSE), E_POINTER);
}

TEST_F(TiPanelTest, TransportStatesSetTheRowsOnceAndCameraModeIgnoresThem)
{
    // The quiet attach starts no status thread, so no state read from the deck gets in between
    // those sent below.
    ASSERT_EQ(panel->AttachToCaptureFilter(properties.Get(), TRUE), 1);
    panel->EnterVcrMode();
    // `pressed` and `enabled` hold one bit for each transport row. A fast play presses two rows,
    // 0x44 being 0x40 with the 0x04 of play. Opcode 0xC4 gives 0x5D, which is 0x7F without 0x02
    // and 0x20. The live picture is on only for 0x75, 0x30 and 0x41 under opcode 0xC3.
    const struct {
        int opcode, operand;
        DWORD pressed;
        DWORD enabled;
        WPARAM live;
    } cases[] = {
        {0xC3, 0x75, 0x04, 0x7F, 1}, {0xC3, 0x30, 0x24, 0x7F, 1}, {0xC3, 0x3C, 0x44, 0x7F, 0},
        {0xC3, 0x41, 0x06, 0x7F, 1}, {0xC3, 0x4C, 0x05, 0x7F, 0}, {0xC3, 0x7D, 0x08, 0x7F, 0},
        {0xC4, 0x65, 0x01, 0x5D, 0}, {0xC4, 0x75, 0x40, 0x5D, 0}, {0xC4, 0x60, 0x10, 0x5D, 0},
        {0xC2, 0x75, 0x04, 0x7F, 0}, {0xC1, 0x60, 0x00, 0x00, 0},
    };
    for (const auto& c : cases) {
        owner.received.clear();
        SendPanel(WM_DV_TRANSPORT_STATE, c.opcode, c.operand);
        EXPECT_EQ(Pressed(), c.pressed) << std::hex << c.opcode << " " << c.operand;
        EXPECT_EQ(EnabledRows(), c.enabled) << std::hex << c.opcode << " " << c.operand;
        ASSERT_FALSE(owner.Of(DVPanelMessage::kLivePicture).empty());
        EXPECT_EQ(owner.Of(DVPanelMessage::kLivePicture).back(), c.live);
    }
    owner.received.clear();
    // Repeats the last row of the table, which is the state the panel already holds.
    SendPanel(WM_DV_TRANSPORT_STATE, 0xC1, 0x60);
    EXPECT_TRUE(owner.received.empty()) << "the same state is applied once";
    panel->EnterCameraMode();
    // Cleared after the switch, so that anything the change to camera mode told the owner is not
    // taken for an answer to the state sent next.
    owner.received.clear();
    // This state differs from the last one applied, 0xC1 with 0x60. The silence therefore comes
    // from camera mode and not from the check for a repeated state.
    SendPanel(WM_DV_TRANSPORT_STATE, 0xC3, 0x75);
    EXPECT_TRUE(owner.received.empty()) << "camera mode ignores the transport state";
    EXPECT_EQ(EnabledRows(), 0u);
}

TEST_F(TiPanelTest, TimecodeModeAndTapeReports)
{
    ASSERT_EQ(panel->AttachToCaptureFilter(properties.Get(), TRUE), 1);
    // A quiet attach is followed by this read by hand, because the tape reports below are expected
    // to act as they do in VCR mode.
    panel->ReadDeviceMode();
    // lParam carries one byte for each field, hours in the highest: 0x01020304 shows as
    // 01:02:03:04. wParam carries the result of the read.
    SendPanel(WM_DV_TIMECODE, 0, 0x01020304);
    EXPECT_EQ(Pane(4), "01:02:03:04");
    // The timecode itself is the valid one from before; the failed result alone blanks the pane.
    SendPanel(WM_DV_TIMECODE, static_cast<WPARAM>(E_FAIL), 0x01020304);
    EXPECT_EQ(Pane(4), "--:--:--:--");
    // Here the read succeeded, but the lowest byte is 0xFF. One field without a value blanks the
    // whole timecode, not just its own two digits.
    SendPanel(WM_DV_TIMECODE, 0, 0x010203FF);
    EXPECT_EQ(Pane(4), "--:--:--:--");
    // The tape goes and comes (VCR mode).
    SendPanel(CDVDriverPanel::kDeviceStatus, 1, 0);
    // With wParam 1 the message reports the tape, and lParam tells whether it is there. With
    // wParam 0, as further down, it reports the device mode, where an lParam of 0 stands for
    // camera.
    EXPECT_EQ(EnabledRows(), 0u);
    EXPECT_EQ(panel->GetViewStatus(), Text(4807).c_str());
    EXPECT_EQ(owner.Of(DVPanelMessage::kLivePicture).back(), 0u);
    SendPanel(CDVDriverPanel::kDeviceStatus, 1, 1);
    EXPECT_EQ(EnabledRows(), 0x7Fu);
    EXPECT_TRUE(panel->GetViewStatus().IsEmpty());
    // The determined mode switches to camera mode.
    SendPanel(CDVDriverPanel::kDeviceStatus, 0, 0);
    EXPECT_EQ(panel->GetMode(), 0);
    EXPECT_EQ(panel->GetButtonState(CDVDriverPanel::kCameraMode), 1);
}

TEST_F(TiPanelTest, TheRecordOperations)
{
    ASSERT_EQ(panel->AttachToCaptureFilter(properties.Get(), TRUE), 1);
    // The order of a recording to tape: prepare, record pause, record. From `Record` on, the
    // transport rows stay off until the recording is stopped.
    EXPECT_EQ(panel->PrepareRecord(), S_OK);
    EXPECT_EQ(panel->RecordPause(), S_OK);
    EXPECT_EQ(panel->Record(), S_OK);
    EXPECT_TRUE(panel->IsRecording());
    EXPECT_EQ(EnabledRows(), 0u);
    // A tape that comes back while recording leaves the transport off.
    panel->EnterVcrMode();
    // Recording again in VCR mode makes the next check meaningful. The same tape report turns on
    // all rows (0x7F) when the panel is in VCR mode and not recording, so only the recording can
    // hold them at 0 here.
    panel->Record();
    SendPanel(CDVDriverPanel::kDeviceStatus, 1, 1);
    EXPECT_EQ(EnabledRows(), 0u);
    EXPECT_EQ(panel->StopRecord(), S_OK);
    EXPECT_FALSE(panel->IsRecording());
    DeckConfigOf(SimulatedDeckId())->cassette = Cassette::WriteProtected;
    // The panel has already shown message box 7177 when it returns `kReported`. The count below
    // checks that it appeared exactly once.
    EXPECT_EQ(panel->PrepareRecord(), CTiDVControlPanel::kReported);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), 7177u), 1);
    panel->DetachFromCaptureFilter(TRUE);
    EXPECT_EQ(panel->Command(CDVDriverPanel::kPlay), 1);  // taken, but nothing reaches a deck
    EXPECT_FALSE(panel->IsRecording());
}

TEST_F(TiPanelTest, TheDriversNotificationDetachesAndTellsTheOwner)
{
    ASSERT_EQ(panel->AttachToCaptureFilter(properties.Get(), FALSE), 1);
    // The attach is let run to its end first, so that the change below meets a panel that has
    // settled.
    ASSERT_TRUE(PumpUntil([this] { return owner.Count(DVPanelMessage::kDvnPlay) == 1; }));
    // For this panel the change arrives as the driver's notification. It answers by detaching and
    // reporting the device as gone, not by showing a missing tape.
    DeckSetCassette(SimulatedDeckId(), Cassette::Absent);
    ASSERT_TRUE(PumpUntil([this] { return owner.Count(DVPanelMessage::kDeviceGone) == 1; }));
    EXPECT_FALSE(panel->GetDeviceControl()->IsAttached());
    EXPECT_FALSE(panel->HasStatusThread());
    EXPECT_TRUE(PumpUntil([this] { return Pane(4) == "--:--:--:--"; }));
    EXPECT_EQ(owner.Of(DVPanelMessage::kTransportPossible).back(), 0u);
}

TEST_F(TiPanelTest, OnceTheModeReadsEightTheStatusThreadReadsItNoMore)
{
    SimNodeSetup setup;
    setup.rom = MakeConfigRom(0x008045, 9, 9, TRUE);
    setup.avc = TRUE;
    setup.deck.modeAnswer = ModeAnswer::None;
    UseDeck(SimulatedBusAddNode(0, setup));
    // Stands between the panel and the driver and counts the reads of the device mode only. It is
    // a local of this test, while the panel belongs to the fixture and would outlive it.
    CountingProperties counting(properties.Get(), CTiDVDeviceControl::kDeviceMode);
    ASSERT_EQ(panel->AttachToCaptureFilter(&counting, FALSE), 1);
    EXPECT_EQ(panel->IsModeDetermined(), 0);
    EXPECT_EQ(panel->GetMode(), 0);
    const DWORD start = GetTickCount();
    // The condition looks only at the clock, so this pumps messages for 2.5 seconds and gives the
    // status thread time for further rounds.
    PumpUntil([start] { return GetTickCount() - start > 2500; });
    // The attach's read and the thread's first.
    EXPECT_LE(counting.reads.load(), 2);
    // Destroyed here and not in `TearDown`, because by then `counting`, to which the panel is
    // attached, would be gone.
    panel.reset();
}

TEST_F(TiPanelTest, DestroyingThePanelWhileTheDriverSignalsReturns)
{
    ASSERT_EQ(panel->AttachToCaptureFilter(properties.Get(), FALSE), 1);
    HANDLE event = panel->GetNotifyEvent();
    ASSERT_NE(event, nullptr);
    std::atomic<bool> signalling{true};
    // The thread touches only the deck and the flag, never the panel, so it can go on running
    // after the panel is destroyed.
    std::thread driver([&] {
        while (signalling) {
            DeckSetCamera(SimulatedDeckId(), FALSE);
            Sleep(2);
        }
    });
    // Gives the signals time to start, so that the destruction meets a notify thread that is
    // already busy.
    Sleep(100);
    const DWORD start = GetTickCount();
    panel.reset();
    const DWORD took = GetTickCount() - start;
    // Cleared only after the time was taken: the signals have to continue through the whole
    // destruction. The join then ends the thread before the captured flag goes out of scope.
    signalling = false;
    driver.join();
    EXPECT_LT(took, 10000u);
}

TEST_F(TiPanelTest, ThePanelWithTheDeckPlayingIsDrawnInTheSkin)
{
    // With the clock under the test's control the tape does not run on after Play, so the timecode
    // in the drawn picture is the same on every run. Frame 1803 is 60 seconds of 30 frames plus 3,
    // shown as 00:01:00:03.
    DeckUseManualClock(TRUE);
    DeckSetPosition(SimulatedDeckId(), 1803);
    ASSERT_EQ(panel->AttachToCaptureFilter(properties.Get(), FALSE), 1);
    ASSERT_TRUE(ClickButton(*panel, CDVDriverPanel::kPlay));
    // Timecode and button state reach the panel separately, so both are awaited before the picture
    // is compared.
    ASSERT_TRUE(PumpUntil([this] {
        return panel->GetPaneString(4).GetString() == std::string("00:01:00:03") &&
               panel->GetButtonState(CDVDriverPanel::kPlay) == 1;
    }));
    ExpectPanelAsItsGolden(*panel, "dv-panel-ti");
    // The setting names no deck and is not tied to the panel, so it is put back for the tests that
    // follow.
    DeckUseManualClock(FALSE);
}

} // namespace
