// The storyboard view's capture mode over each DV driver stack, with the
// program's own transport panels in the preview area: the simulated
// "Microsoft DV Camera and VCR" and "DVcam Capture" drivers over the deck
// of the simulated bus, and the 1394 camcorder. The capture panel shows the
// transport panel and attaches it, the preview starts when the panel says
// the picture is there (0x414), play moves the tape with its timecode and a
// capture takes the tape's frames, stop and the mode buttons act, the panel
// allows and refuses captures (0x615), and pulling the device out (on the
// 1394 stack, a bus reset) reaches the capture panel as 0x610. Under a virtual X
// server the view in capture mode is kept as a picture with each panel in
// its preview area.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/SimulatedDv.h"
#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Win32/CapLib/Mode/tests/CaptureDialogTestSupport.h"
#include "Win32/CapLib/Mode/tests/CaptureDialogUnderX.h"
#include "Win32/DV/DVControlPanel.h"
#include "Win32/DV/DVDriverPanel.h"
#include "Win32/DV/DVPanelKinds.h"
#include "Win32/DV/MSDVCtrlPanel.h"
#include "Win32/DV/TiDVControlPanel.h"
#include "Win32/DV/tests/DVPanelTestSupport.h"
#include "Win32/Sb/Preview/TransportPanelKinds.h"
#include "tests/support/TempDir.h"

namespace {

using CQOR = CQORCaptureModeDlg;
using namespace dv1394;

// The capture panel's fixture with the DV kinds of the preview's table
// made by the program's own makers and a fresh simulated bus.
class DVCaptureModeFixture : public capture_dialog_test::CaptureDialogTest {
protected:
    explicit DVCaptureModeFixture(const char* names) : CaptureDialogTest(names) {}
    void SetUp() override
    {
        SimulatedBusDefault();
        DVSetSleepScale(2);
        for (int kind = 2; kind <= 5; ++kind)
            m_previous[kind - 2] = GetTransportPanelKind(kind);
        InstallDvTransportPanels();
        CaptureDialogTest::SetUp();
    }
    void TearDown() override
    {
        CaptureDialogTest::TearDown();
        dshow_test::SetSimulatedDvDeck(0);
        for (int kind = 2; kind <= 5; ++kind)
            SetTransportPanelKind(kind, m_previous[kind - 2]);
        DVSetSleepScale(100);
        SimulatedBusDefault();
    }
    QKLCtrlPanel* Panel() const { return view->GetPreviewArea()->GetTransportPanel(); }
    void DeckIs(uint64_t deck, BYTE* opcode, BYTE* operand) const { DeckState(deck, opcode, operand); }

    TransportPanelKind m_previous[4];
};

// The two capture-driver stacks: the deck of the bus behind the simulated
// camcorder, the names the tests give the devices, the preview area's
// kind and the capture panel's DV panel kind.
struct DriverStack {
    const char* names;
    int previewKind;
    int dvPanelKind;
};

class DVDriverCaptureMode : public DVCaptureModeFixture, public testing::WithParamInterface<DriverStack> {
protected:
    DVDriverCaptureMode() : DVCaptureModeFixture(GetParam().names) {}
    void SetUp() override
    {
        DVCaptureModeFixture::SetUp();
        dshow_test::SetSimulatedDvDeck(SimulatedDeckId());
    }
    CDVDriverPanel* DriverPanel() const { return dynamic_cast<CDVDriverPanel*>(Panel()); }
    // The test pattern's frame number in the preview's picture as it is on
    // the screen now, halved: the pattern's sixteen blocks span the picture's
    // width, and in the test's small view the preview area shows all but its
    // last (the number's lowest bit). -1 when it shows no pattern.
    long PreviewFrameNumberHalved() const
    {
        HWND renderer = nullptr;
        for (HWND child = GetWindow(view->GetPreviewArea()->GetVideoPlayerHwnd(), GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            char name[32] = {};
            GetClassNameA(child, name, sizeof name);
            if (std::string(name) == "VideoRenderer" && IsWindowVisible(child))
                renderer = child;
        }
        const std::string shot = testing_support::OutputFolder() + "/dv-capture-mode-preview.png";
        std::vector<DWORD> pixels;
        LONG width = 0, height = 0;
        if (!renderer || !display::SaveWindowPng(renderer, shot) || !display::ReadPng(shot, &pixels, &width, &height) ||
            width < 32 || height < 16)
            return -1;
        // Each row of the upper part read on its own; the number is the one
        // most rows give.
        constexpr int kBits = 16;
        std::map<long, int> rows;
        for (LONG y = 0; y < height / 3; ++y) {
            long number = 0;
            for (int bit = 0; bit + 1 < kBits && number >= 0; ++bit) {
                const LONG x = ((bit * 45 + 22) * width) / 720;
                const DWORD c = pixels[static_cast<size_t>(y * width + x)];
                const int luma = static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
                number = luma > 100 && luma < 160 ? -1 : number << 1 | (luma >= 160 ? 1 : 0);
            }
            if (number >= 0)
                ++rows[number];
        }
        long best = -1;
        int most = 0;
        for (const auto& [number, count] : rows)
            if (count > most) {
                best = number;
                most = count;
            }
        return most >= 4 ? best : -1;
    }
    std::string Timecode() const { return DriverPanel() ? DriverPanel()->GetPaneString(4).GetString() : ""; }
};

TEST_P(DVDriverCaptureMode, ThePanelDrivesTheTapeAndTellsTheCapturePanel)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTransportPanelState(), CQOR::kDVTransport);
    EXPECT_EQ(dialog->GetDVPanelKind(), GetParam().dvPanelKind);
    EXPECT_EQ(view->GetPreviewArea()->GetPanelKind(), GetParam().previewKind);
    ASSERT_NE(DriverPanel(), nullptr);
    EXPECT_TRUE(dialog->IsDVPanelAttached());

    // The deck paused on the attach: the panel asks for the preview.
    ASSERT_TRUE(PumpUntil([&] { return PreviewMode(dialog) == CaptureGraphMode::Preview; }, 60000)) << "no 0x414";
    ASSERT_TRUE(PumpUntil([&] { return ButtonEnabled(*Panel(), CDVDriverPanel::kPlay); }, 60000));

    // Play moves the tape: the deck plays, the timecode pane advances, the
    // live picture allows a capture.
    ASSERT_TRUE(ClickButton(*Panel(), CDVDriverPanel::kPlay));
    BYTE opcode = 0;
    BYTE operand = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            DeckIs(SimulatedDeckId(), &opcode, &operand);
            return opcode == 0xC3 && operand == 0x75;
        },
        60000));
    ASSERT_TRUE(PumpUntil([&] { return Timecode().find("--") == std::string::npos && !Timecode().empty(); }, 60000));
    const std::string first = Timecode();
    EXPECT_TRUE(PumpUntil([&] { return Timecode() != first; }, 60000)) << first;
    // The preview shows the tape's frames as they play: the pattern's frame
    // number in the preview's picture is near the deck's position and moves on.
    long shown = -1;
    EXPECT_TRUE(PumpUntil(
        [&] {
            shown = PreviewFrameNumberHalved();
            return shown >= 0 && std::abs(shown * 2 - static_cast<long>(DeckPosition(SimulatedDeckId()))) <= 60;
        },
        60000))
        << "the preview shows frame " << shown * 2 << " with the deck at " << DeckPosition(SimulatedDeckId());
    const long firstShown = shown;
    EXPECT_TRUE(PumpUntil([&] { return PreviewFrameNumberHalved() > firstShown; }, 60000)) << firstShown * 2;
    EXPECT_TRUE(PumpUntil([&] { return dialog->IsCaptureAllowed() && Enabled(dialog, CQOR::IDC_CAPTURE_BOTH); },
                          60000));
    // A capture while the tape plays takes the tape's frames.
    const std::string path = CaptureWith(dialog, CQOR::IDC_CAPTURE_BOTH, 2500);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened) << path;
    ASSERT_NE(file.Video(), nullptr);
    EXPECT_EQ(file.Video()->codec, "dvvideo");
    EXPECT_GT(file.Video()->decoded, 10);
    EXPECT_TRUE(PumpUntil([&] { return PreviewMode(dialog) == CaptureGraphMode::Preview; }, 60000));

    // Stop stops the deck and, without a live picture, refuses captures.
    ASSERT_TRUE(ClickButton(*Panel(), CDVDriverPanel::kStop));
    ASSERT_TRUE(PumpUntil(
        [&] {
            DeckIs(SimulatedDeckId(), &opcode, &operand);
            return opcode == 0xC4 && operand == 0x60;
        },
        60000));
    EXPECT_TRUE(PumpUntil([&] { return !dialog->IsCaptureAllowed() && !Enabled(dialog, CQOR::IDC_CAPTURE_BOTH); },
                          60000));

    // The device tells its type: the panel shows VCR mode.
    EXPECT_EQ(Panel()->GetButtonState(CDVDriverPanel::kVcrMode), 1);
    EXPECT_EQ(Panel()->GetButtonState(CDVDriverPanel::kCameraMode), 0);

    // Pulled out: the panel's 0x610 makes the capture panel let go of the
    // panel, take the device's filter out of the graph, load the device
    // again and attach the panel to the new filter.
    com::ComPtr<IBaseFilter> before;
    ASSERT_TRUE(SUCCEEDED(dialog->GetCapture()->GetVideoCaptureFilter(before.Receive())));
    dshow_test::SimulatedDvUnplug(TRUE);
    com::ComPtr<IBaseFilter> after;
    EXPECT_TRUE(PumpUntil(
        [&] {
            after.Reset();
            return SUCCEEDED(dialog->GetCapture()->GetVideoCaptureFilter(after.Receive())) &&
                   after.Get() != before.Get();
        },
        60000))
        << "no 0x610";
    EXPECT_TRUE(dialog->IsDVPanelAttached());
    before.Reset();
    after.Reset();
    dshow_test::SimulatedDvUnplug(FALSE);
    PumpFor(500);
    EXPECT_TRUE(dialog->IsDVPanelAttached());
    EXPECT_EQ(dialog->GetTransportPanelState(), CQOR::kDVTransport);
    EXPECT_TRUE(panel_test::ShownMessages().empty()) << Messages();
}

INSTANTIATE_TEST_SUITE_P(Drivers, DVDriverCaptureMode,
                         testing::Values(DriverStack{"card=;audio=", 5, CQOR::kMSDVPanel},
                                         DriverStack{"card=;audio=;dv=DVcam Capture", 4, CQOR::kDVcamPanel}),
                         [](const testing::TestParamInfo<DriverStack>& info) {
                             return info.param.previewKind == 5 ? std::string("SystemDriver")
                                                                : std::string("DVcamCapture");
                         });

// The camcorder on the 1394 stack: the capture-flag panel of the bus
// library, which drives the camcorder itself and tells its owner what the
// device does.
class BusCaptureMode : public DVCaptureModeFixture {
protected:
    BusCaptureMode() : DVCaptureModeFixture("card=;audio=;dv=Microsoft-Adaptec DV 1394 Capture") {}
    DVControlPanel* BusPanel() const { return dynamic_cast<DVControlPanel*>(Panel()); }
};

TEST_F(BusCaptureMode, TheCamcordersPanelRunsThePreviewAndDrivesTheTape)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTransportPanelState(), CQOR::kDVTransport);
    EXPECT_EQ(dialog->GetDVPanelKind(), CQOR::kPapiPanel);
    EXPECT_EQ(view->GetPreviewArea()->GetPanelKind(), 2) << "kind 3 counts as 2";
    ASSERT_NE(BusPanel(), nullptr);
    EXPECT_EQ(BusPanel()->GetCaptureFlag(), 1);
    EXPECT_EQ(BusPanel()->GetModeFlags().camera, 1);

    // The camera's live picture: the preview runs and captures are allowed.
    ASSERT_TRUE(PumpUntil([&] { return PreviewMode(dialog) == CaptureGraphMode::Preview; }, 60000)) << "no 0x414";
    EXPECT_TRUE(PumpUntil([&] { return dialog->IsCaptureAllowed() && Enabled(dialog, CQOR::IDC_CAPTURE_BOTH); },
                          60000));
    // Camera mode: the transport buttons are off and play does nothing;
    // stop acts and frees the device list.
    EXPECT_FALSE(ButtonEnabled(*Panel(), DVControlPanel::kPlay));
    EXPECT_EQ(BusPanel()->Command(DVControlPanel::kPlay), 0);
    EXPECT_EQ(BusPanel()->Command(DVControlPanel::kStop), 1);
    BYTE opcode = 0;
    BYTE operand = 0;
    EXPECT_TRUE(PumpUntil(
        [&] {
            DeckIs(SimulatedCamcorderId(), &opcode, &operand);
            return opcode == 0xC4 && operand == 0x60;
        },
        60000));
    EXPECT_TRUE(BusPanel()->GetDeviceList()->IsWindowEnabled());
    // VCR mode: play, clicked, moves the camcorder's tape.
    EXPECT_EQ(BusPanel()->Command(DVControlPanel::kVcrMode), 1);
    EXPECT_EQ(BusPanel()->GetModeFlags().vcr, 1);
    ASSERT_TRUE(PumpUntil([&] { return ButtonEnabled(*Panel(), DVControlPanel::kPlay); }, 60000));
    ASSERT_TRUE(ClickButton(*Panel(), DVControlPanel::kPlay));
    EXPECT_TRUE(PumpUntil(
        [&] {
            DeckIs(SimulatedCamcorderId(), &opcode, &operand);
            return opcode == 0xC3 && operand == 0x75;
        },
        60000));
    const double position = DeckPosition(SimulatedCamcorderId());
    EXPECT_TRUE(PumpUntil([&] { return DeckPosition(SimulatedCamcorderId()) > position; }, 60000));
    ASSERT_TRUE(ClickButton(*Panel(), DVControlPanel::kStop));
    EXPECT_TRUE(PumpUntil(
        [&] {
            DeckIs(SimulatedCamcorderId(), &opcode, &operand);
            return opcode == 0xC4 && operand == 0x60;
        },
        60000));
}

// The bus resets under a capture (a device pulled out or plugged in): the
// 1394 panel's 0x610 reaches the capture panel, which ends the capture as
// failed and keeps no part of it; the panel starts its player again and the
// picture comes back.
TEST_F(BusCaptureMode, ABusResetDuringACaptureEndsItAndThePictureComesBack)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return PreviewMode(dialog) == CaptureGraphMode::Preview; }, 60000)) << "no 0x414";
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsCaptureAllowed() && Enabled(dialog, CQOR::IDC_CAPTURE_BOTH); },
                          60000));
    Press(dialog, CQOR::IDC_CAPTURE_BOTH);
    ASSERT_TRUE(dialog->IsCapturing());
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    PumpFor(1000);
    ASSERT_TRUE(dialog->IsCapturing());

    SimulatedBusResetEvent();
    EXPECT_TRUE(PumpUntil([&] { return !dialog->IsCapturing(); }, 20000)) << "no 0x610";
    EXPECT_FALSE(std::filesystem::exists(path)) << "a capture cut short by the device is not kept: " << path;
    // The reset dealt the node numbers again: the panel starts its player
    // on the device the bus lists first now, with every device in its list,
    // and the preview runs again. (Which device that is, and the mode read
    // from it, depend on the bus; the capture rules of each mode are tested
    // above.)
    EXPECT_TRUE(PumpUntil([&] { return PreviewMode(dialog) == CaptureGraphMode::Preview; }, 60000)) << "no preview after the reset";
    ASSERT_TRUE(PumpUntil(
        [&] {
            const CDVPlayer* player = BusPanel()->GetPlayer();
            if (!player)
                return false;
            const uint64_t low = player->GetCurrentDevice().dwUniqueIdLo;
            return low == (SimulatedDeckId() & 0xFFFFFFFFu) || low == (SimulatedCamcorderId() & 0xFFFFFFFFu) ||
                   low == (SimulatedPalDeckId() & 0xFFFFFFFFu);
        },
        60000));
    EXPECT_EQ(BusPanel()->GetDeviceList()->GetCount(), 3);
}

// Each stack's panel in the preview area of the view in capture mode, on
// a real desktop: a virtual X server of the test's own through the sdl
// back end. The desktop and the panel are kept under the build's test
// folder; the panel is drawn (its background and button faces, not one
// plain colour) with the deck's timecode in its pane.
struct ShownStack {
    const char* names;
    bool deck;
    const char* picture;
};

class DVCaptureModeUnderX : public capture_dialog_test::UnderXDesktop<DVCaptureModeFixture>,
                            public testing::WithParamInterface<ShownStack> {
protected:
    DVCaptureModeUnderX() : UnderXDesktop(GetParam().names) {}
    void SetUp() override
    {
        UnderXDesktop::SetUp();
        if (GetParam().deck)
            dshow_test::SetSimulatedDvDeck(SimulatedDeckId());
    }
    std::string Timecode() const
    {
        if (auto* bus = dynamic_cast<DVControlPanel*>(Panel()))
            return std::string(static_cast<LPCSTR>(bus->GetTimecodeText()));
        auto* driver = dynamic_cast<CDVDriverPanel*>(Panel());
        return driver ? std::string(driver->GetPaneString(4).GetString()) : std::string();
    }
};

TEST_P(DVCaptureModeUnderX, TheViewInCaptureModeShowsThePanelWithTheTimecode)
{
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->GetTransportPanelState(), CQOR::kDVTransport);
    ASSERT_NE(Panel(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return PreviewMode(dialog) == CaptureGraphMode::Preview; }, 60000)) << "no 0x414";
    if (GetParam().deck) {
        // The deck plays, so that the pane shows a running timecode.
        ASSERT_TRUE(PumpUntil([&] { return ButtonEnabled(*Panel(), CDVDriverPanel::kPlay); }, 60000));
        ASSERT_TRUE(ClickButton(*Panel(), CDVDriverPanel::kPlay));
    }
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::string text = Timecode();
            return text.size() == 11 && text.find('-') == std::string::npos;
        },
        60000))
        << Timecode();
    PumpFor(500);

    KeepDesktop(GetParam().picture);
    // The panel as the desktop shows it (the view's host cuts the preview
    // area at its right edge): at least the size of its art, and drawn.
    HWND panel = Panel()->GetWnd()->GetSafeHwnd();
    ::RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(200);
    const std::string shot = testing_support::OutputFolder() + "/" + GetParam().picture + "-panel.png";
    ASSERT_TRUE(display::SaveWindowPng(panel, shot)) << shot;
    std::vector<DWORD> pixels;
    LONG width = 0;
    LONG height = 0;
    ASSERT_TRUE(display::ReadPng(shot, &pixels, &width, &height)) << shot;
    EXPECT_GE(width, 345);
    EXPECT_GE(height, 90);
    EXPECT_GT(std::set<DWORD>(pixels.begin(), pixels.end()).size(), 16u) << "a skin, faces and texts";
}

INSTANTIATE_TEST_SUITE_P(Stacks, DVCaptureModeUnderX,
                         testing::Values(ShownStack{"card=;audio=", true, "dv-capture-mode-msdv"},
                                         ShownStack{"card=;audio=;dv=DVcam Capture", true, "dv-capture-mode-ti"},
                                         ShownStack{"card=;audio=;dv=Microsoft-Adaptec DV 1394 Capture", false,
                                                    "dv-capture-mode-1394"}),
                         [](const testing::TestParamInfo<ShownStack>& info) {
                             return std::string(info.param.picture).substr(16);
                         });

} // namespace
