// The editing modes and drags in the real storyboard view, with its own
// preview area, strip and library and recording panels in the mode panel
// table: the large-fonts flag the panels are made with, the buttons a
// failed open disables and the selection brings back, the progress of a
// clip save, Escape ending a drag while another window has the focus, and
// the capture and cutting-room hand-overs.

#include <filesystem>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/tests/ModeTestSupport.h"
#include "Win32/Toolkit/QKLModeCtrlPanel.h"
#include "Win32/Toolkit/ToolDialogHost.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Sb/Document/DocumentMessages.h"

namespace view_test {
namespace {

namespace fs = std::filesystem;

class ViewModes : public ViewTest {
protected:
    // Files reach the storyboard only when a reader opens them; the grab
    // reader is a plug-in.
    static void SetUpTestSuite() { ASSERT_EQ(graph_test::CallModule("Grabwell", "DllRegisterServer"), S_OK); }
    void SetUp() override
    {
        ViewTest::SetUp();
        g_log = &log;
        g_failing.clear();
        InstallRecordingPanels();
        MakeView(1024, 740, false);
    }
    void TearDown() override
    {
        DestroyView();
        RemoveModePanels();
        g_log = nullptr;
        ViewTest::TearDown();
    }
    // How many of the mode selector's first twelve buttons are enabled.
    int EnabledModeButtons() const
    {
        int enabled = 0;
        for (int row = 0; row < 12; ++row)
            enabled += view->GetPreviewArea()->IsModeButtonEnabled(static_cast<UINT>(QKLModeCtrlPanel::kRows[row].id));
        return enabled;
    }
    // Dispatches as the program's message loop does: the windows' own
    // translation first.
    static void PumpTranslated()
    {
        MSG msg;
        for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
            if (!AfxGetThread()->PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
    }
};

// A docked panel finds the view as its host on its owner: the panel area
// it lies in and the preview it redraws are the view's.
TEST_F(ViewModes, TheViewHostsItsDockedPanels)
{
    KLToolDialogHost* host = ToolDialogHostOf(view);
    ASSERT_EQ(host, static_cast<KLToolDialogHost*>(view));
    EXPECT_EQ(host->GetModePanelRect(), view->GetLayout().ModePanel());
    RECT video{};
    HWND window = nullptr;
    ASSERT_TRUE(host->GetPreviewVideoArea(&video, &window));
    EXPECT_EQ(window, view->GetPreviewArea()->GetVideoPlayerHwnd());
    EXPECT_EQ(CRect(video), view->GetPreviewArea()->GetVideoRect());
}

TEST_F(ViewModes, ThePanelsAreMadeWithTheShellsLargeFontsFlag)
{
    Show("S");
    view->Strip().SetStripCurrentSlot(0);
    for (BOOL large : {TRUE, FALSE}) {
        shell.largeFonts = large;
        view->Modes().SetMode(EditingMode::None);
        view->Modes().SetMode(EditingMode::Text);
        EXPECT_EQ(view->Modes().GetMode(), EditingMode::Text);
        EXPECT_EQ(g_largeFonts, large);
    }
}

TEST_F(ViewModes, AFailedOpenDisablesTheModeButtonsUntilTheSelectionChanges)
{
    // As in the program while the panels have not landed: no maker at all.
    RemoveModePanels();
    Show("STS");
    view->Strip().SetStripCurrentSlot(0);
    Pump();
    const int before = EnabledModeButtons();
    ASSERT_GT(before, 0);
    view->Modes().SetMode(EditingMode::Text);
    EXPECT_EQ(view->Modes().GetMode(), EditingMode::None);
    EXPECT_EQ(EnabledModeButtons(), 0) << "the failed open disables the first twelve";
    // A click on another cell brings them back as the preview area enables
    // them for the new selection.
    view->Strip().SetStripCurrentSlot(2);
    Pump();
    EXPECT_EQ(EnabledModeButtons(), before);
}

TEST_F(ViewModes, ProgressAndThePlayersRebuildReachThePreviewArea)
{
    EXPECT_EQ(view->SendMessage(DocumentMessage::kClipProgress, 42, 0), 0);
    EXPECT_EQ(view->GetPreviewArea()->GetProgressValue(), 4200u);
    EXPECT_EQ(view->SendMessage(EditingMessage::kRebuildPlayers, 0, 0), 1);
}

TEST_F(ViewModes, EscapeEndsADragWhileAnotherWindowHasTheFocus)
{
    CWnd source;
    ASSERT_TRUE(source.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), host, 77));
    ASSERT_TRUE(view->Drag().BeginDrag(3, &source));
    EXPECT_EQ(GetCapture(), view->GetSafeHwnd());
    EXPECT_FALSE(view->Drag().BeginDrag(3, &source)) << "one drag at a time";
    ::SetActiveWindow(host->GetSafeHwnd());
    strip->SetFocus();
    ASSERT_EQ(GetFocus(), strip->GetSafeHwnd());
    win::user::InjectKey(VK_ESCAPE, true);
    win::user::InjectKey(VK_ESCAPE, false);
    PumpTranslated();
    EXPECT_NE(GetCapture(), view->GetSafeHwnd());
    EXPECT_TRUE(view->Drag().BeginDrag(3, &source)) << "the drag ended";
    view->SendMessage(WM_CANCELMODE, 0, 0);
    source.DestroyWindow();
}

TEST_F(ViewModes, CapturedFilesReachTheLibraryAndTheStoryboard)
{
    const fs::path folder = fs::temp_directory_path() / ("kestrelon-capture-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    const std::string captured = (folder / "Capture01.avi").string();
    ASSERT_TRUE(playback_test::WriteDvAvi(captured, 2, 30, true));
    view->Modes().SetMode(EditingMode::Capture);
    ASSERT_EQ(view->Modes().GetMode(), EditingMode::Capture);
    // What the capture dialog does when a capture is complete.
    view->CallLibrary(captured.c_str(), 0, 0);
    view->AddMediaToStoryboard(captured.c_str(), TRUE);
    EXPECT_TRUE(view->GetLibrary()->IsInLibrary(captured.c_str()));
    ASSERT_EQ(Layout(*document), "S");
    auto* scene = dynamic_cast<Scene*>(document->GetItem(0));
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->GetMediaPath(), captured.c_str());
    view->Modes().SetMode(EditingMode::None);
    fs::remove_all(folder);
}

TEST_F(ViewModes, TheCuttingRoomWithNothingSelectedPreviewsANewEmptyScene)
{
    Show("STS");
    view->Strip().ClearStripSelection();
    ASSERT_EQ(view->GetPreviewedItem(), nullptr);
    view->Modes().SetMode(EditingMode::CuttingRoom);
    EXPECT_EQ(view->Modes().GetMode(), EditingMode::CuttingRoom);
    ASSERT_NE(view->GetPreviewedItem(), nullptr);
    EXPECT_EQ(view->GetPreviewArea()->GetCurrentSlotIndex(), -1) << "a new scene, not one of the storyboard";
    EXPECT_EQ(Layout(*document), "STS");
}

// A stand-in for the strip alone: the real modes and preview area read the
// selection through it, not from the strip window, whose own selection is
// empty here.
TEST_F(ViewModes, TheModesAndThePreviewReadTheStripThroughTheViewsStrip)
{
    Show("STS");
    strip->ClearSelection();
    class SecondScene : public StripStandIn {
    public:
        BOOL GetStripSelection(INT* first, INT* last) override
        {
            *first = *last = 2;
            return TRUE;
        }
        INT GetStripCurrentSlot() override { return 2; }
    };
    view->SetStrip(std::make_unique<SecondScene>());
    view->Modes().SetMode(EditingMode::Text);
    EXPECT_EQ(view->Modes().GetMode(), EditingMode::Text) << "the mode needs a selected scene";
    EXPECT_EQ(view->GetPreviewArea()->GetCurrentSlotIndex(), 2);
    view->Modes().SetMode(EditingMode::None);
    view->SetStrip(nullptr);
    EXPECT_FALSE(view->Strip().HasSelection()) << "the view's own strip again";
}

// A stand-in for the modes alone: the real view and strip reach it by the
// operations' names, the layout and the preview size included.
TEST_F(ViewModes, TheViewAndTheStripReachAModesStandInByName)
{
    Show("STS");
    auto recording = std::make_unique<RecordingModes>(log);
    view->SetModes(std::move(recording));
    log.clear();
    strip->Select(2);
    strip->NotifySelectionChanged(0);
    view->RecalcLayout();
    view->OnPreviewSizeChanged();
    view->SendMessage(EditingMessage::kToolCommand, 3229, 0);
    EXPECT_EQ(log, (Log{"StripSelectionChanged 1 0", "PlaceModePanel", "PlaceModePanel",
                        "TellModePanelOfRebuiltPlayers", "RunToolCommand 3229"}));
    view->SetModes(nullptr);
}

} // namespace
} // namespace view_test
