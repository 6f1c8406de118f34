// The system DV driver's transport panel, made through the preview area's
// kind table from the program's own resource modules, attached to the
// simulated "Microsoft DV Camera and VCR" over a deck of the simulated bus:
// the transport-mode table, camera and VCR mode (an undetermined device
// keeps the user's choice), the preview request, the tape going and
// coming, the shuttle, and the record sequences of the tape output.

#include <algorithm>
#include <memory>
#include <string>

#include "Platform/DShow/Filters/testing/SimulatedDv.h"
#include "Win32/DV/DVPanelKinds.h"
#include "Win32/DV/MSDVCtrlPanel.h"
#include "Win32/DV/tests/DVPanelTestSupport.h"
#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Sb/Preview/TransportPanelKinds.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SliderElementProperties.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"

using namespace dv1394;

namespace {

class MSDVPanelTest : public DVPanelFixture {
protected:
    void SetUp() override
    {
        DVPanelFixture::SetUp();
        UseDeck(SimulatedDeckId());
        TransportPanelKind entry = GetTransportPanelKind(5);
        ASSERT_TRUE(entry.make);
        std::unique_ptr<QKLCtrlPanel> made = entry.make(nullptr);
        panel.reset(dynamic_cast<CMS_DVCtrlPanel*>(made.release()));
        ASSERT_NE(panel, nullptr);
        const RECT bounds{0, 0, 345, 90};
        ASSERT_TRUE(panel->Create(&owner, 53351, &bounds, 0, nullptr));
        panel->SetOwnerWindow(&owner);
    }
    void TearDown() override
    {
        panel.reset();
        filter.Reset();
        dshow_test::SetSimulatedDvDeck(0);
        DVPanelFixture::TearDown();
    }
    void UseDeck(uint64_t deck)
    {
        filter.Reset();
        dshow_test::SetSimulatedDvDeck(deck);
        ASSERT_EQ(dshow_test::CreateSimulatedDvCamcorder(IID_IBaseFilter, filter.ReceiveVoid(), false, false),
                  S_OK);
    }
    // Attached, and once the deck paused the preview was asked for.
    void AttachAndWaitForThePreview()
    {
        ASSERT_TRUE(panel->AttachToCaptureFilter(filter.Get(), FALSE));
        ASSERT_TRUE(PumpUntil([this] { return owner.Count(DVPanelMessage::kDvnPlay) > 0; }));
        ASSERT_TRUE(panel->IsPreviewRequested());
    }
    LRESULT SendPanel(UINT message, WPARAM wParam, LPARAM lParam) { return SendToPanel(*panel, message, wParam, lParam); }
    DWORD Pressed() { return PressedRows(*panel, CDVDriverPanel::kRows.data(), CDVDriverPanel::kTransportRows); }
    DWORD EnabledRows() { return ::EnabledRows(*panel, CDVDriverPanel::kRows.data(), CDVDriverPanel::kTransportRows); }
    void ReleaseShuttleAt(LONG position)
    {
        SliderElement* shuttle = panel->GetShuttle();
        shuttle->SetProperty(SliderElementProperties::kPosition, CTaggedValue(position), nullptr);
        SendPanel(WM_HSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(shuttle->GetHwnd()));
    }
    void DeckIs(BYTE* opcode, BYTE* operand) { DeckState(SimulatedDeckId(), opcode, operand); }
    std::string Text(UINT id) { return LanguageText(id); }

    std::unique_ptr<CMS_DVCtrlPanel> panel;
    com::ComPtr<IBaseFilter> filter;
};

TEST_F(MSDVPanelTest, TheTransportModeDecidesTheRowsAndTellsTheOwner)
{
    AttachAndWaitForThePreview();
    // Applied by hand: the poll does not run while nothing is pumped.
    const struct {
        long mode;
        DWORD pressed;
        DWORD enable;
        WPARAM live;
    } cases[] = {
        {ED_MODE_PLAY, 0x04, 0xFF, 1},          {ED_MODE_STEP_FWD, 0x24, 0xFF, 1},
        {ED_MODE_PLAY_SLOWEST_FWD, 0x24, 0xFF, 1}, {ED_MODE_STEP_REV, 0x06, 0xFF, 1},
        {ED_MODE_PLAY_SLOWEST_REV, 0x06, 0xFF, 1}, {ED_MODE_PLAY_FASTEST_FWD, 0x44, 0xFF, 0},
        {ED_MODE_PLAY_FASTEST_REV, 0x05, 0xFF, 0}, {ED_MODE_STOP, 0x10, 0xDD, 0},
        {ED_MODE_FF, 0x40, 0xDD, 0},            {ED_MODE_REW, 0x01, 0xDD, 1},
        {ED_MODE_RECORD, 0x04, 0x00, 0},        {ED_MODE_FREEZE, 0x08, 0xFF, 0},
        {CMSDVDeviceControl::kUnknownMode, 0x00, 0x00, 0}, {ED_MODE_RECORD_FREEZE, 0x00, 0xFF, 0},
    };
    for (const auto& c : cases) {
        owner.received.clear();
        panel->ApplyTransportMode(c.mode);
        EXPECT_EQ(Pressed(), c.pressed) << c.mode;
        EXPECT_EQ(EnabledRows(), c.enable & 0x7F) << c.mode;
        ASSERT_FALSE(owner.Of(DVPanelMessage::kLivePicture).empty()) << c.mode;
        EXPECT_EQ(owner.Of(DVPanelMessage::kLivePicture).back(), c.live) << c.mode;
        EXPECT_EQ(owner.Of(DVPanelMessage::kTransportPossible).back(), c.enable) << c.mode;
    }
    // The same mode again changes nothing; the preview was asked for once.
    owner.received.clear();
    panel->ApplyTransportMode(ED_MODE_RECORD_FREEZE);
    EXPECT_TRUE(owner.received.empty());
    PumpAll();
    EXPECT_EQ(owner.Count(DVPanelMessage::kDvnPlay), 0);
}

TEST_F(MSDVPanelTest, NoTransportButtonUntilThePreviewWasRequested)
{
    ASSERT_TRUE(panel->AttachToCaptureFilter(filter.Get(), FALSE));
    EXPECT_EQ(panel->GetDeviceMode(), ED_DEVTYPE_VCR);
    EXPECT_EQ(panel->IsPreviewRequested(), 0);
    EXPECT_EQ(EnabledRows(), 0u);
    EXPECT_EQ(panel->GetPaneString(5).GetString(), std::string("DV deck"));
    // The deck paused on the attach; the poll asks for the preview once.
    ASSERT_TRUE(PumpUntil([this] { return owner.Count(DVPanelMessage::kDvnPlay) > 0; }));
    ASSERT_TRUE(PumpUntil([this] { return EnabledRows() == 0x7F; }));
    EXPECT_EQ(owner.Count(DVPanelMessage::kDvnPlay), 1);
    ASSERT_TRUE(ClickButton(*panel, CDVDriverPanel::kPlay));
    BYTE opcode = 0, operand = 0;
    DeckIs(&opcode, &operand);
    EXPECT_EQ(opcode, 0xC3);
    EXPECT_EQ(operand, 0x75);
}

TEST_F(MSDVPanelTest, AnUndeterminedDeviceKeepsTheModeTheUserChose)
{
    SimNodeSetup setup;
    setup.rom = MakeConfigRom(0x008045, 9, 9, TRUE);
    setup.avc = TRUE;
    setup.deck.modeAnswer = ModeAnswer::None;
    UseDeck(SimulatedBusAddNode(0, setup));
    ASSERT_TRUE(panel->AttachToCaptureFilter(filter.Get(), FALSE));
    EXPECT_EQ(panel->GetDeviceMode(), ED_DEVTYPE_CAMERA);
    EXPECT_EQ(panel->IsDeviceTypeKnown(), 0);
    EXPECT_TRUE(ButtonEnabled(*panel, CDVDriverPanel::kVcrMode));
    EXPECT_TRUE(ButtonEnabled(*panel, CDVDriverPanel::kCameraMode));
    ASSERT_TRUE(ClickButton(*panel, CDVDriverPanel::kVcrMode));
    EXPECT_EQ(panel->GetDeviceMode(), ED_DEVTYPE_VCR);
    // A second of polls and of the status thread's type reads keeps it.
    int camera = 0;
    const DWORD start = GetTickCount();
    PumpUntil([&] {
        camera += panel->GetDeviceMode() != ED_DEVTYPE_VCR;
        return GetTickCount() - start > 1300;
    });
    EXPECT_EQ(camera, 0);
    EXPECT_EQ(panel->GetButtonState(CDVDriverPanel::kVcrMode), 1);
}

TEST_F(MSDVPanelTest, TheTapeGoingAndComingIsShownAndPausesTheDeck)
{
    DeckSetCassette(SimulatedDeckId(), Cassette::Absent);
    ASSERT_TRUE(panel->AttachToCaptureFilter(filter.Get(), FALSE));
    ASSERT_TRUE(PumpUntil([this] { return panel->GetViewStatus() == Text(4807).c_str(); }));
    EXPECT_TRUE(PumpUntil([this] { return EnabledRows() == 0; }));
    SendPanel(CDVDriverPanel::kDeviceStatus, 0, ED_DEVTYPE_VCR);  // nothing new
    DeckSetCassette(SimulatedDeckId(), Cassette::Present);
    ASSERT_TRUE(PumpUntil([this] { return panel->GetViewStatus().IsEmpty(); }));
    EXPECT_TRUE(PumpUntil([this] {
        BYTE opcode = 0, operand = 0;
        DeckIs(&opcode, &operand);
        return opcode == 0xC3 && operand == 0x7D;
    }));
    EXPECT_TRUE(PumpUntil([this] { return owner.Count(DVPanelMessage::kDvnPlay) == 1; }));
}

TEST_F(MSDVPanelTest, TheShuttlePlaysAtItsSpeeds)
{
    AttachAndWaitForThePreview();
    const struct {
        LONG position;
        BYTE operand;
    } cases[] = {{0, 0x4F}, {1, 0x4F}, {2, 0x4F}, {3, 0x46}, {5, 0x7D}, {7, 0x36},
                 {8, 0x75}, {9, 0x3F}, {10, 0x3F}, {6, 0x7D}, {4, 0x7D}};
    for (const auto& c : cases) {
        ReleaseShuttleAt(c.position);
        const std::vector<AvcCommandRecord> commands = DeckCommands(SimulatedDeckId());
        ASSERT_FALSE(commands.empty());
        // The steps move one frame and leave the deck paused.
        if (c.position == 4 || c.position == 6)
            EXPECT_EQ(commands.back().operand, c.position == 4 ? 0x40 : 0x30);
        else
            EXPECT_EQ(commands.back().operand, c.operand) << c.position;
    }
}

TEST_F(MSDVPanelTest, TheRecordSequences)
{
    AttachAndWaitForThePreview();
    // A deck that enters record only after 300 ms is recording after a
    // later attempt.
    DeckFaultsOf(SimulatedDeckId())->recordDelay = 0.3;
    EXPECT_EQ(panel->PrepareRecord(), S_OK);
    DeckClearCommands(SimulatedDeckId());
    EXPECT_EQ(panel->Record(), S_OK);
    int records = 0;
    for (const AvcCommandRecord& c : DeckCommands(SimulatedDeckId()))
        records += c.opcode == 0xC2 && c.operand == 0x75;
    EXPECT_GE(records, 2) << "not on the first attempt";
    BYTE opcode = 0, operand = 0;
    DeckIs(&opcode, &operand);
    EXPECT_EQ(opcode, 0xC2);
    EXPECT_EQ(operand, 0x75);
    EXPECT_TRUE(panel->IsRecording());
    EXPECT_EQ(EnabledRows(), 0u);
    owner.received.clear();
    EXPECT_EQ(panel->StopRecord(), S_OK);
    DeckIs(&opcode, &operand);
    EXPECT_EQ(opcode, 0xC4);
    EXPECT_FALSE(panel->IsRecording());
    EXPECT_EQ(owner.Of(DVPanelMessage::kTransportPossible).front(), 0u);
    EXPECT_EQ(panel->IsPreviewRequested(), 0);
    // Stopped: the end pauses the deck; paused: it asks for the preview.
    EXPECT_EQ(panel->EndRecord(), S_OK);
    ASSERT_TRUE(panel->WaitForTransportMode(ED_MODE_FREEZE, 3000) == S_OK);
    PumpAll();
    owner.received.clear();
    EXPECT_EQ(panel->EndRecord(), 0);
    PumpAll();
    EXPECT_EQ(owner.Count(DVPanelMessage::kDvnPlay), 1);
    // A write-protected cassette is refused once, already reported.
    DeckConfigOf(SimulatedDeckId())->cassette = Cassette::WriteProtected;
    EXPECT_EQ(panel->PrepareRecord(), CMS_DVCtrlPanel::kReported);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), 7177u), 1);
}

TEST_F(MSDVPanelTest, AnUnpluggedDeviceDetachesThePanelAndTellsTheOwner)
{
    AttachAndWaitForThePreview();
    panel->OnDeviceRemoved();
    ASSERT_TRUE(PumpUntil([this] { return owner.Count(DVPanelMessage::kDeviceGone) == 1; }));
    EXPECT_EQ(panel->IsPollRunning(), 0);
    EXPECT_EQ(EnabledRows(), 0u);
    EXPECT_EQ(panel->GetPaneString(5).GetString(), Text(7334));
    EXPECT_TRUE(PumpUntil([this] { return panel->GetPaneString(4).GetString() == std::string("--:--:--:--"); }));
    // Attaching to nothing fails; capturing in camera mode turns every
    // button off.
    EXPECT_FALSE(panel->AttachToCaptureFilter(static_cast<IBaseFilter*>(nullptr), FALSE));
    panel->SetCapturing(TRUE);
    EXPECT_FALSE(ButtonEnabled(*panel, CDVDriverPanel::kVcrMode));
}

TEST_F(MSDVPanelTest, ThePanelWithTheDeckPlayingIsDrawnInTheSkin)
{
    DeckUseManualClock(TRUE);
    DeckSetPosition(SimulatedDeckId(), 1803);
    AttachAndWaitForThePreview();
    // The panel settles on the deck first: a deck whose type the status
    // round reads only later (a busy machine) is switched to the VCR mode
    // then, and that pauses the tape, a Play pressed before it or not.
    ASSERT_TRUE(PumpUntil([this] {
        return panel->GetDeviceMode() == ED_DEVTYPE_VCR && panel->GetButtonState(CDVDriverPanel::kPause) == 1 &&
               EnabledRows() == 0x7F;
    })) << "the device mode " << panel->GetDeviceMode() << ", the enabled rows " << EnabledRows();
    ASSERT_TRUE(ClickButton(*panel, CDVDriverPanel::kPlay));
    ASSERT_TRUE(PumpUntil([this] {
        return panel->GetPaneString(4).GetString() == std::string("00:01:00:03") &&
               panel->GetButtonState(CDVDriverPanel::kPlay) == 1;
    })) << "the timecode shows " << panel->GetPaneString(4).GetString() << ", the Play button's state is "
        << panel->GetButtonState(CDVDriverPanel::kPlay) << ", the deck's state " << [this] {
               BYTE opcode = 0, operand = 0;
               DeckIs(&opcode, &operand);
               return std::to_string(opcode) + "/" + std::to_string(operand);
           }();
    ExpectPanelAsItsGolden(*panel, "dv-panel-msdv");
    DeckUseManualClock(FALSE);
}

} // namespace
