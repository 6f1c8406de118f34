// The capture panel's DV and CD transport over the simulated camcorder
// ("Microsoft DV Camera and VCR") and a DV panel of the test's own behind
// the toolkit's DV-panel interface, which records what the panel is asked:
// the panel shown and attached, the DV notices, driver events from another
// thread, devices pulled out and plugged in, the switch back to an analog
// card, and the CD panel during a capture.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Win/User/DeviceBroadcast.h"
#include "Win32/CapLib/Mode/tests/CaptureDialogTestSupport.h"
#include "Win32/Sb/Preview/TransportPanelKinds.h"
#include "Win32/Toolkit/ButtonElement.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/DVTransportPanel.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/WindowElement.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"

namespace capture_dialog_test {
namespace {

namespace fs = std::filesystem;
using CQOR = CQORCaptureModeDlg;

std::vector<std::string>& PanelLog()
{
    static std::vector<std::string> log;
    return log;
}

// A transport panel with the DV face: the calls it gets, in order.
class RecordingDVPanel : public QKLPlayCtrlPanel, public DVTransportPanel {
public:
    HRESULT AttachByPropertySet(IKsPropertySet* properties, BOOL quiet) override
    {
        PanelLog().push_back(properties ? Quietly("attach properties", quiet) : "attach nothing");
        return properties ? S_FALSE : E_POINTER;
    }
    BOOL AttachByFilter(IBaseFilter* filter, BOOL quiet) override
    {
        PanelLog().push_back(filter ? Quietly("attach filter", quiet) : "attach nothing");
        return filter != nullptr;
    }
    void DetachDevice(BOOL quiet) override { PanelLog().push_back(Quietly("detach", quiet)); }
    void CaptureStopped() override { PanelLog().push_back("capture stopped"); }
    void SetCaptureRunning(BOOL capturing) override { PanelLog().push_back(capturing ? "capturing" : "not capturing"); }
    void DeviceRemoved() override { PanelLog().push_back("device removed"); }
    BOOL PanelCommand(int id) override
    {
        PanelLog().push_back("command " + std::to_string(id));
        return TRUE;
    }

private:
    static std::string Quietly(const char* what, BOOL quiet) { return quiet ? std::string(what) + " quietly" : what; }
};

class DVTransportTest : public CaptureDialogTest {
protected:
    explicit DVTransportTest(const char* names = "card=;audio=") : CaptureDialogTest(names) {}
    void SetUp() override
    {
        CaptureDialogTest::SetUp();
        PanelLog().clear();
        for (int kind : {4, 5}) {
            TransportPanelKind entry;
            entry.make = [](c_VideoPlayer*) -> std::unique_ptr<QKLCtrlPanel> {
                return std::make_unique<RecordingDVPanel>();
            };
            m_previous[kind - 4] = SetTransportPanelKind(kind, std::move(entry));
        }
    }
    void TearDown() override
    {
        CaptureDialogTest::TearDown();
        for (int kind : {4, 5})
            SetTransportPanelKind(kind, m_previous[kind - 4]);
    }
    // The panel, a window of its own on the desktop, hears device changes
    // as they are broadcast.
    CQOR* OpenDV() { return Open(); }
    // The DV panel's "play": the preview starts.
    void Play(CQOR* dialog)
    {
        dialog->SendMessage(DVPanelMessage::kDvnPlay);
        PumpFor(100);
    }
    // Whether any button of the shown transport panel is enabled.
    bool AnyTransportButtonEnabled() const
    {
        QKLCtrlPanel* panel = view->GetPreviewArea()->GetTransportPanel();
        for (INT i = 0; panel && i < panel->GetRowCount(); ++i) {
            auto* button = dynamic_cast<WindowElement*>(panel->FindButton(panel->GetRows()[i].id));
            if (button && button->GetHwnd() && ::IsWindowEnabled(button->GetHwnd()))
                return true;
        }
        return false;
    }

    TransportPanelKind m_previous[2];
};

TEST_F(DVTransportTest, TheCamcordersPanelIsShownAttachedAndPlaysThePreview)
{
    CQOR* dialog = OpenDV();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTransportPanelState(), CQOR::kDVTransport);
    EXPECT_EQ(dialog->GetDVPanelKind(), CQOR::kMSDVPanel);
    EXPECT_EQ(view->GetPreviewArea()->GetPanelKind(), 5);
    EXPECT_TRUE(dialog->IsDVPanelAttached());
    EXPECT_EQ(PanelLog(), std::vector<std::string>{"attach filter"});
    EXPECT_NE(PreviewMode(dialog), CaptureGraphMode::Preview) << "the preview waits for the panel";
    Play(dialog);
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
    // Before the filter leaves the graph the panel lets go of it, and takes
    // it again when it is back.
    PanelLog().clear();
    dialog->SendMessage(DVPanelMessage::kDeviceLeaving);
    EXPECT_FALSE(dialog->IsDVPanelAttached());
    dialog->SendMessage(DVPanelMessage::kDeviceBack);
    EXPECT_TRUE(dialog->IsDVPanelAttached());
    const std::vector<std::string> around = {"detach quietly", "attach filter"};
    EXPECT_EQ(PanelLog(), around);
    // DVN Kill ends the preview and refuses captures; DVN Restore builds
    // the preview again.
    dialog->SendMessage(DVPanelMessage::kDvnKill);
    EXPECT_FALSE(dialog->IsCaptureAllowed());
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::DevicesOnly);
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_CAPTURE_BOTH));
    dialog->SendMessage(DVPanelMessage::kDvnRestore);
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
    dialog->SendMessage(DVPanelMessage::kLivePicture, 1);
    Play(dialog);
    EXPECT_TRUE(Enabled(dialog, CQOR::IDC_CAPTURE_BOTH));
    EXPECT_TRUE(Enabled(dialog, CQOR::IDC_STILL));
}

TEST_F(DVTransportTest, DvnStopWhileCapturingEndsItNormallyAndCaptureWaitsForTheDeck)
{
    CQOR* dialog = OpenDV();
    ASSERT_NE(dialog, nullptr);
    Play(dialog);
    dialog->CheckDlgButton(CQOR::IDC_DETECT_SCENES, BST_CHECKED);
    std::vector<BOOL> detected;
    CQORCaptureModeDlg::SetLibraryHandOver([&](LPCSTR, int, BOOL detect) { detected.push_back(detect); });
    PanelLog().clear();
    Press(dialog, CQOR::IDC_CAPTURE_BOTH);
    ASSERT_TRUE(dialog->IsCapturing());
    EXPECT_FALSE(AnyTransportButtonEnabled()) << "the deck's buttons rest during a capture";
    const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
    PumpFor(2500);
    // DVN Play during a capture does nothing.
    dialog->SendMessage(DVPanelMessage::kDvnPlay);
    EXPECT_TRUE(dialog->IsCapturing());
    dialog->SendMessage(DVPanelMessage::kDvnStop);
    EXPECT_FALSE(dialog->IsCapturing());
    EXPECT_TRUE(fs::exists(path)) << "a normal end keeps the file";
    ASSERT_EQ(detected.size(), 1u);
    EXPECT_TRUE(detected.front());
    const std::vector<std::string> calls = {"capturing", "not capturing", "command 53409"};
    EXPECT_EQ(std::vector<std::string>(PanelLog().begin(), PanelLog().begin() + 3), calls);
    for (int id : {CQOR::IDC_CAPTURE_BOTH, CQOR::IDC_STILL, CQOR::IDC_SEQUENCE})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
    dialog->SendMessage(DVPanelMessage::kLivePicture, 0);
    EXPECT_FALSE(Enabled(dialog, CQOR::IDC_CAPTURE_BOTH));
    dialog->SendMessage(DVPanelMessage::kLivePicture, 1);
    for (int id : {CQOR::IDC_CAPTURE_BOTH, CQOR::IDC_STILL, CQOR::IDC_SEQUENCE})
        EXPECT_TRUE(Enabled(dialog, id)) << id;
}

TEST_F(DVTransportTest, ADriverEventFromAnotherThreadReloadsTheDeviceAfterThePanelLetsGo)
{
    CQOR* dialog = OpenDV();
    ASSERT_NE(dialog, nullptr);
    Play(dialog);
    PanelLog().clear();
    LRESULT answered = 0;
    std::thread worker([&] { answered = ::SendMessageA(dialog->GetSafeHwnd(), DVPanelMessage::kDeviceGone, 0, 0); });
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        worker.join();
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 20000));
    watcher.join();
    EXPECT_EQ(answered, 1);
    // The panel stops polling the filter before it leaves the graph.
    const std::vector<std::string> calls = {"detach quietly", "attach filter"};
    EXPECT_EQ(PanelLog(), calls);
    EXPECT_TRUE(dialog->IsDVPanelAttached());
    EXPECT_TRUE(Enabled(dialog, CQOR::IDC_CAPTURE_BOTH));
}

TEST_F(DVTransportTest, ACamcorderPulledOutAndPluggedInIsFollowed)
{
    CQOR* dialog = OpenDV();
    ASSERT_NE(dialog, nullptr);
    Play(dialog);
    PanelLog().clear();
    capture_testing::PlugSimulatedDevice("dv", false);
    PumpFor(300);
    // The removal reaches the Microsoft DV panel; the driver's event
    // reloads, which fails: nothing can be captured.
    dialog->SendMessage(DVPanelMessage::kDeviceGone);
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Empty);
    for (int id : {CQOR::IDC_CAPTURE, CQOR::IDC_CAPTURE_BOTH, CQOR::IDC_STILL, CQOR::IDC_SEQUENCE})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
    EXPECT_FALSE(dialog->IsDVPanelAttached());
    // A volume arriving is no capture device.
    static const DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
    dialog->SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Empty);
    // Plugged in again: the broadcast reloads the device and the panel takes it.
    capture_testing::PlugSimulatedDevice("dv", true);
    EXPECT_TRUE(PumpUntil([&] { return dialog->IsDVPanelAttached(); }, 10000));
    EXPECT_NE(PreviewMode(dialog), CaptureGraphMode::Empty);
    // (The main frame passes device changes on as well: whatever comes twice
    // changes nothing the second time.)
    PanelLog().erase(std::unique(PanelLog().begin(), PanelLog().end()), PanelLog().end());
    const std::vector<std::string> calls = {"device removed", "detach quietly", "attach filter"};
    EXPECT_EQ(PanelLog(), calls);
    Play(dialog);
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
}

class DVAndCardTest : public DVTransportTest {
protected:
    DVAndCardTest() : DVTransportTest("audio=") {}
};

TEST_F(DVAndCardTest, SwitchingToTheAnalogCardShowsThePlainDisabledTransport)
{
    CQOR* dialog = OpenDV();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTransportPanelState(), CQOR::kNoTransport) << "the card comes first";
    ASSERT_EQ(dialog->SelectVideoDeviceAt(1), S_OK);
    EXPECT_EQ(dialog->GetTransportPanelState(), CQOR::kDVTransport);
    EXPECT_EQ(view->GetPreviewArea()->GetPanelKind(), 5);
    ASSERT_EQ(dialog->SelectVideoDeviceAt(0), S_OK);
    EXPECT_EQ(dialog->GetTransportPanelState(), CQOR::kNoTransport);
    EXPECT_EQ(view->GetPreviewArea()->GetPanelKind(), 0);
    EXPECT_FALSE(AnyTransportButtonEnabled());
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
    EXPECT_EQ(ItemText(dialog, CQOR::IDC_VIDEO_NAME), "Kestrelon Simulated Capture Card");
}

class CDTransportTest : public CaptureDialogTest {
};

TEST_F(CDTransportTest, WithCdControlTheCdPanelShowsAndIsBusyDuringACapture)
{
    SetDword(kGeneralKey, "CD Control", 1);
    CQOR* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTransportPanelState(), CQOR::kCDTransport);
    auto* cd = dynamic_cast<QKLCDCtrlPanel*>(view->GetPreviewArea()->GetTransportPanel());
    ASSERT_NE(cd, nullptr);
    EXPECT_FALSE(cd->IsBusy());
    Press(dialog, CQOR::IDC_CAPTURE);
    EXPECT_TRUE(cd->IsBusy());
    PumpFor(2500);
    Press(dialog, CQOR::IDC_CAPTURE);
    EXPECT_FALSE(cd->IsBusy());
    // Sound off: the CD panel goes.
    dialog->CheckDlgButton(CQOR::IDC_AUDIO_CHECK, BST_UNCHECKED);
    Press(dialog, CQOR::IDC_AUDIO_CHECK);
    EXPECT_EQ(dialog->GetTransportPanelState(), CQOR::kNoTransport);
    EXPECT_EQ(view->GetPreviewArea()->GetPanelKind(), 0);
}

// The camcorder under the other drivers' names: the "DVcam Capture"
// panel, which attaches through the filter's property set, and the 1394
// panel, shown only where the bus library answers.
class DVDriverTest : public DVTransportTest, public testing::WithParamInterface<std::tuple<const char*, bool>> {
protected:
    DVDriverTest() : DVTransportTest(std::get<0>(GetParam())) {}
    void TearDown() override
    {
        DVTransportTest::TearDown();
        SetDv1394StackSetting(m_stack);
    }
    Dv1394StackSetting m_stack = GetDv1394StackSetting();
};

TEST_P(DVDriverTest, EachDriverGetsItsPanelOrTheOrdinaryPreview)
{
    const std::string names = std::get<0>(GetParam());
    const bool busLibrary = std::get<1>(GetParam());
    Dv1394StackSetting stack = m_stack;
    stack.busLibraryPresent = busLibrary;
    SetDv1394StackSetting(stack);
    CQOR* dialog = OpenDV();
    ASSERT_NE(dialog, nullptr);
    if (names.find("DVcam Capture") != std::string::npos) {
        EXPECT_EQ(dialog->GetTransportPanelState(), CQOR::kDVTransport);
        EXPECT_EQ(dialog->GetDVPanelKind(), CQOR::kDVcamPanel);
        EXPECT_EQ(view->GetPreviewArea()->GetPanelKind(), 4);
        // The simulated "DVcam Capture" filter answers the driver's
        // property set, through which the panel attaches.
        EXPECT_TRUE(dialog->IsDVPanelAttached());
        EXPECT_EQ(PanelLog(), std::vector<std::string>{"attach properties"});
        Play(dialog);
    } else {
        // The 1394 panel is none of this room's: without it (or without the
        // bus library) the camcorder previews as an ordinary device.
        EXPECT_EQ(dialog->GetTransportPanelState(), CQOR::kNoTransport);
        EXPECT_EQ(dialog->IsCaptureAllowed(), true);
        if (!busLibrary)
            EXPECT_EQ(Status(), "The IEEE 1394 bus library is not installed: the DV device is shown as an ordinary "
                                "capture device.");
        else
            EXPECT_EQ(dialog->GetDVPanelKind(), CQOR::kNoDVPanel);
    }
    EXPECT_EQ(PreviewMode(dialog), CaptureGraphMode::Preview);
    EXPECT_TRUE(Enabled(dialog, CQOR::IDC_CAPTURE_BOTH));
}

INSTANTIATE_TEST_SUITE_P(Drivers, DVDriverTest,
                         testing::Values(std::make_tuple("card=;audio=;dv=DVcam Capture", true),
                                         std::make_tuple("card=;audio=;dv=Microsoft-Adaptec DV 1394 Capture", true),
                                         std::make_tuple("card=;audio=;dv=Microsoft-Adaptec DV 1394 Capture", false)));

} // namespace
} // namespace capture_dialog_test
