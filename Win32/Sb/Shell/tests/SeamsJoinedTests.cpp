// The program's own sides of its seams as the program runs them: the
// application started with its real main frame, storyboard view, preview
// area, library and mode panels, and the hosts it installs. Each operation
// the frame asks of the view's neighbours, the library asks of its host and the
// document asks of its host shows its effect on the windows and the
// document themselves (the audio mode's player, the CD panel's rescan, the
// mode panel's place, the capture picture's place, the frame's title, the
// preview's panels, the previewed scene, the paths of scenes and library
// items), not on a recorder.

#include <chrono>
#include <string>
#include <thread>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/User/DeviceBroadcast.h"
#include "Win32/CapLib/Core/CaptureDialogLink.h"
#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/CapLib/Mode/CaptureModeDlg.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/SBDocHost.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Media/DShowReader.h"
#include "Win32/Sb/Panels/AudioPanel.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/PreviewSizes.h"
#include "Win32/Sb/Shell/FrameCommands.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Toolkit/QKLModeCtrlPanel.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Utils/ModalPump.h"

namespace app_test {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

// Pumps the program until `done` holds, within kPatience.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        user_test::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether every button row of the panel is enabled (`enabled`) or every one
// of its first `rows` rows is disabled.
bool ButtonsEnabled(QKLCtrlPanel* panel, INT rows)
{
    HWND window = panel ? panel->GetHwnd() : nullptr;
    if (!window)
        return false;
    bool any = false;
    for (INT i = 0; i < panel->GetRowCount() && (rows < 0 || i < rows); ++i)
        if (HWND button = ::GetDlgItem(window, panel->GetRows()[i].id))
            any = any || ::IsWindowEnabled(button);
    return any;
}

class SeamsJoined : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        m_frame = StartMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_view = m_frame->GetSBView();
        m_document = m_frame->GetSBDocument();
        ASSERT_TRUE(m_view && m_document && m_view->GetPreviewArea() && m_view->GetLibrary());
    }
    // A colour scene at slot 0, shown in the preview.
    void PreviewAScene()
    {
        ASSERT_EQ(m_document->GetStoryboard()->SetItem(new Scene(RGB(40, 60, 200)), 0), 0);
        m_view->Strip().RedrawStrip();
        m_view->Strip().SelectSlotAndScroll(0);
        m_view->Strip().PreviewStripSelection();
        user_test::PumpUntilIdle();
    }
    CPreviewArea* Preview() { return m_view->GetPreviewArea(); }

    CSBWindow* m_frame = nullptr;
    CSBView* m_view = nullptr;
    CSBDoc* m_document = nullptr;
};

// The user switching to another program pauses the audio mode's player;
// coming back, it plays on.
TEST_F(SeamsJoined, AnotherProgramActivatedPausesTheAudioModeAndComingBackResumesIt)
{
    PreviewAScene();
    const std::string song = (m_root / "song.wav").string();
    ASSERT_TRUE(media_fixtures::WriteSound(song, media_fixtures::SoundClip{}));
    m_view->Modes().SetMode(EditingMode::Audio);
    user_test::PumpUntilIdle();
    m_view->Modes().ShowAudioPanelClip(song.c_str());
    auto* audio = dynamic_cast<CAudioPanel*>(m_view->Modes().GetModePanelOf(EditingMode::Audio));
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return audio->GetPlayer() != nullptr; })) << "the track has its player";
    ASSERT_NE(Preview()->GetActivePlayerKind(), 0);

    // The other window is null: it belongs to no window of this program.
    m_frame->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(audio->GetPlayer(), nullptr) << "the player is given up while another program is active";
    m_frame->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(PumpUntil([&] { return audio->GetPlayer() != nullptr; })) << "and made again on coming back";
}

// A drive or disc arriving reaches the CD panel, which looks at the drives
// within its arrival ticks instead of at its next rescan.
TEST_F(SeamsJoined, ADriveArrivingReachesTheCdPanel)
{
    Preview()->SelectControlPanel(CPreviewArea::kCdPanelKind, m_view);
    user_test::PumpUntilIdle();
    ASSERT_NE(Preview()->GetCDPanel(), nullptr);
    // Far from its next look of its own.
    QKLCDCtrlPanel::SetRescanCountdown(1000);
    m_frame->SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_TRUE(
        PumpUntil([] { return QKLCDCtrlPanel::GetRescanCountdown() <= QKLCDCtrlPanel::kArrivalTicks; }));
    Preview()->SelectControlPanel(0, m_view);
}

// The open mode panel docks again where the view's layout puts it.
TEST_F(SeamsJoined, TheOpenModePanelDocksAgainWhenTheLayoutChanges)
{
    PreviewAScene();
    m_view->Modes().SetMode(EditingMode::Color);
    user_test::PumpUntilIdle();
    KLToolDialog* panel = m_view->Modes().GetModePanelOf(EditingMode::Color);
    ASSERT_NE(panel, nullptr);
    CRect before;
    panel->GetWindowRect(&before);
    // The view narrower and shorter: its mode panel area moves.
    CRect view;
    m_view->GetWindowRect(&view);
    m_frame->ScreenToClient(&view);
    m_view->MoveWindow(view.left, view.top, view.Width() - 120, view.Height() - 60, TRUE);
    CRect area = m_view->GetModePanelRect();
    m_view->ClientToScreen(&area);
    ASSERT_NE(area.bottom, before.bottom) << "the area moved";
    EXPECT_TRUE(PumpUntil([&] {
        CRect now;
        panel->GetWindowRect(&now);
        return now.top == area.top && now.bottom == area.bottom && now.right == area.right;
    })) << "the panel docks in the area's new place";
}

// A preview size chosen while capturing places the live picture in the
// new video rectangle.
TEST_F(SeamsJoined, ANewPreviewSizePlacesTheCapturePictureAgain)
{
    m_environment.Set("KESTRELON_CAPTURE_DEVICES", "simulated");
    m_view->Modes().SetMode(EditingMode::Capture);
    user_test::PumpUntilIdle();
    auto* capture = dynamic_cast<CQORCaptureModeDlg*>(m_view->Modes().GetModePanelOf(EditingMode::Capture));
    ASSERT_NE(capture, nullptr);
    ASSERT_NE(capture->GetCapture(), nullptr);
    const INT other = CSBViewShell::Get().GetPreviewSize() == 2 ? 4 : 2;
    CSBViewShell::Get().SetPreviewSize(other);
    m_view->OnPreviewSizeChanged();
    const CRect wanted = Preview()->GetVideoRect();
    EXPECT_TRUE(PumpUntil([&] { return CRect(capture->GetCapture()->GetPreviewRect()) == wanted; }))
        << "the live picture goes where the new preview shows it";
    m_view->Modes().SetMode(EditingMode::None);
    user_test::PumpUntilIdle();
}

// The minimised window's title carries the production's progress.
TEST_F(SeamsJoined, TheMinimisedTitleShowsTheProgress)
{
    m_frame->ShowWindow(SW_MINIMIZE);
    Preview()->SetProgressText("Producing");
    Preview()->BeginProgress();
    Preview()->SetProgress(5000);
    CString title;
    m_frame->GetWindowText(title);
    EXPECT_NE(std::string(title).find(" 50.00% "), std::string::npos) << "the preview's progress: " << title;
    Preview()->EndProgress();
    Preview()->ResetProgress();
    m_frame->GetWindowText(title);
    EXPECT_EQ(std::string(title).find('%'), std::string::npos) << "and its end: " << title;
    m_frame->ShowWindow(SW_RESTORE);
}

// The mode column's Produce button.
bool ProduceButtonEnabled(CPreviewArea* preview)
{
    QKLCtrlPanel* modes = preview->GetModePanel();
    HWND button = modes && modes->GetHwnd() ? ::GetDlgItem(modes->GetHwnd(), 107) : nullptr;
    return button && ::IsWindowEnabled(button);
}

// The wizard answered, and a producer that looks at the preview's panels
// while it produces.
class ProduceAnswered : public CFrameDialogs {
public:
    INT RunProduceWizard(CSBWindow*) override { return IDOK; }
};

class WatchingProduction : public CDocProduction {
public:
    explicit WatchingProduction(CPreviewArea* preview) : m_preview(preview) {}
    CDocProducer* CreateProducer(Storyboard&, CProductionSettings&) override
    {
        class Producer : public CDocProducer {
        public:
            explicit Producer(WatchingProduction& owner) : m_owner(owner) {}
            INT Prepare(INT, INT, INT, INT) override { return 0; }
            INT Produce(CString&) override
            {
                m_owner.modesWhileProducing = ButtonsEnabled(m_owner.m_preview->GetModePanel(), 12);
                m_owner.produceWhileProducing = ProduceButtonEnabled(m_owner.m_preview);
                m_owner.transportWhileProducing = ButtonsEnabled(m_owner.m_preview->GetTransportPanel(), -1);
                m_owner.produced = true;
                return 0;
            }

        private:
            WatchingProduction& m_owner;
        };
        return new Producer(*this);
    }
    INT EstimateProduction(Storyboard&, CProductionSettings&, INT, INT, double*, INT*, DWORD*,
                           WAVEFORMATEX*) override
    {
        return 1;
    }
    bool produced = false;
    bool modesWhileProducing = true;
    bool produceWhileProducing = true;
    bool transportWhileProducing = true;

private:
    CPreviewArea* m_preview;
};

// While a production runs, the mode column's rows and the transport take no
// clicks; afterwards the transport does again.
TEST_F(SeamsJoined, AProductionDisablesTheModesAndTheTransportAndGivesTheTransportBack)
{
    PreviewAScene();
    ASSERT_TRUE(ButtonsEnabled(Preview()->GetTransportPanel(), -1));
    ProduceAnswered answered;
    CFrameDialogs* previousDialogs = CFrameDialogs::Install(&answered);
    WatchingProduction production(Preview());
    CDocProduction* previousProduction = CDocProduction::Set(&production);
    m_frame->SetProductionFolder((m_root.string() + "/").c_str());
    m_frame->SendMessage(WM_COMMAND, 107, 0);
    CDocProduction::Set(previousProduction);
    CFrameDialogs::Install(previousDialogs);
    ASSERT_TRUE(production.produced);
    EXPECT_FALSE(production.modesWhileProducing) << "the mode column's rows are disabled";
    EXPECT_FALSE(production.transportWhileProducing) << "and the transport";
    EXPECT_FALSE(production.produceWhileProducing) << "the command buttons follow the production";
    EXPECT_TRUE(ButtonsEnabled(Preview()->GetTransportPanel(), -1)) << "the transport works again after";
    EXPECT_TRUE(ProduceButtonEnabled(Preview())) << "and the command buttons";
    SliderElement* shuttle = Preview()->GetTransportPanel()->GetShuttle();
    ASSERT_NE(shuttle, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(shuttle->GetHwnd())) << "and the transport's slider";
}

// A changed scene that is not on the storyboard, asked about as another
// file comes into the preview: the user's cancel keeps it there.
TEST_F(SeamsJoined, CancellingTheKeepSceneQuestionKeepsTheSceneInThePreview)
{
    const std::string video = (m_root / "other.avi").string();
    ASSERT_TRUE(media_fixtures::WriteMjpegAvi(video, 10));
    Scene loose(RGB(200, 40, 40));
    Preview()->SetPreviewScene(&loose, 0);
    m_view->Modes().SetMode(EditingMode::Text);
    ASSERT_EQ(m_view->Modes().GetMode(), EditingMode::Text);
    auto* previewed = dynamic_cast<Scene*>(Preview()->GetCurrentItem());
    ASSERT_NE(previewed, nullptr);
    previewed->SetChanged(1);
    RunWith({[] { PressKey(VK_ESCAPE); }}, [&] {
        Preview()->PreviewFile(video.c_str(), 0, 0);
        return 0;
    });
    const auto* shown = dynamic_cast<const Scene*>(Preview()->GetCurrentItem());
    ASSERT_NE(shown, nullptr) << "a scene is still previewed";
    EXPECT_STREQ(shown->GetMediaPath(), loose.GetMediaPath()) << "the loose colour scene, not the file";
    delete Preview()->DetachScene(TRUE, TRUE);
    m_view->Modes().SetMode(EditingMode::None);
}

// The strip's keys pressed on the main window move the strip as they do on
// a cell.
TEST_F(SeamsJoined, TheStripsKeysOnTheMainWindowMoveTheStrip)
{
    for (INT slot : {0, 2, 4})
        ASSERT_EQ(m_document->GetStoryboard()->SetItem(new Scene(RGB(40, 60, 200)), slot), 0);
    m_view->Strip().RedrawStrip();
    m_view->Strip().SetStripCurrentSlot(0);
    user_test::PumpUntilIdle();
    m_frame->SendMessage(WM_KEYDOWN, VK_END, 1);
    user_test::PumpUntilIdle();
    EXPECT_GE(m_view->Strip().GetStripCurrentSlot(), 4) << "End goes to the strip's end";
    m_frame->SendMessage(WM_KEYDOWN, VK_HOME, 1);
    user_test::PumpUntilIdle();
    EXPECT_EQ(m_view->Strip().GetStripCurrentSlot(), 0) << "Home to the first";
}

// A media reader's graph reports to the main window, which hands the events
// to the reader while it lives.
class CountingReader : public CDShowReader {
public:
    explicit CountingReader(LPCSTR path) : CDShowReader(path, 0, -1) {}
    HRESULT OnGraphEvent(LONG code, LONG_PTR, LONG_PTR) override
    {
        if (code == kCode)
            ++events;
        return S_OK;
    }
    static constexpr LONG kCode = EC_USER + 7;
    int events = 0;
};

TEST_F(SeamsJoined, AReadersGraphEventsReachTheReaderThroughTheMainWindow)
{
    const std::string video = (m_root / "read.avi").string();
    ASSERT_TRUE(media_fixtures::WriteMjpegAvi(video, 10));
    CountingReader reader(video.c_str());
    ASSERT_EQ(reader.m_nStatus, CDShowReader::kOpen);
    com::ComPtr<IMediaEventSink> sink;
    ASSERT_TRUE(SUCCEEDED(sink.QueryFrom(reader.m_pGraph.Get(), IID_IMediaEventSink)));
    ASSERT_TRUE(SUCCEEDED(sink->Notify(CountingReader::kCode, 0, 0)));
    EXPECT_TRUE(PumpUntil([&] { return reader.events == 1; }));
}

// A capture with no folder of its own goes to the application's media
// folder, not to the temporary one.
TEST_F(SeamsJoined, ACaptureWithoutAFolderGoesToTheApplicationsMediaFolder)
{
    CString media;
    ASSERT_TRUE(m_app->QueryRegistryString("Media Directory", media));
    ASSERT_FALSE(media.IsEmpty());
    EXPECT_STREQ(DefaultCaptureFolder(), media);
}

// A close asked for while long work runs makes the work's message pump
// stop it.
TEST_F(SeamsJoined, AClosePendingOnTheMainWindowStopsLongWork)
{
    EXPECT_EQ(PumpModalMessages(m_frame->GetSafeHwnd(), TRUE), kPumpIdle);
    m_frame->m_bClosePending = TRUE;
    EXPECT_EQ(PumpModalMessages(m_frame->GetSafeHwnd(), TRUE), kPumpAbort);
    m_frame->m_bClosePending = FALSE;
}

// The stop command takes the scene out of the preview.
TEST_F(SeamsJoined, StopTakesTheSceneOutOfThePreview)
{
    PreviewAScene();
    ASSERT_NE(m_view->GetPreviewedItem(), nullptr);
    m_frame->SendMessage(WM_COMMAND, 40027, 0);
    user_test::PumpUntilIdle();
    EXPECT_EQ(m_view->GetPreviewedItem(), nullptr);
}

// A clip of a detected video, activated in the library (its double click,
// or the preview command), shows in the preview from its in point.
TEST_F(SeamsJoined, ALibraryClipShowsInThePreview)
{
    const std::string video = (m_root / "holiday.avi").string();
    ASSERT_TRUE(media_fixtures::WriteMjpegAvi(video, 30));
    CLibraryClipItem clip(nullptr, 2, 0.5, 0.4, 0, "Scene 2", video.c_str(), nullptr);
    clip.Activate(m_view);
    user_test::PumpUntilIdle();
    const auto* shown = dynamic_cast<const Scene*>(m_view->GetPreviewedItem());
    ASSERT_NE(shown, nullptr) << "the clip is previewed";
    EXPECT_STREQ(shown->GetMediaPath(), video.c_str());
    EXPECT_EQ(shown->GetInPoint().GetMilliseconds(), 500);
}

// A file renamed in the library is the storyboard's new name for it; a file
// renamed from the storyboard is the library's.
TEST_F(SeamsJoined, ARenameReachesTheStoryboardAndTheLibrary)
{
    const std::string still = (m_root / "still.avi").string();
    ASSERT_TRUE(media_fixtures::WriteMjpegAvi(still, 10));
    ASSERT_EQ(m_document->GetStoryboard()->SetItem(new Scene(still.c_str()), 0), 0);
    CLibraryWnd* library = m_view->GetLibrary();
    ASSERT_EQ(library->AddMediaFile(still.c_str()), 1);

    const std::string renamed = (m_root / "renamed.avi").string();
    ASSERT_EQ(std::rename(still.c_str(), renamed.c_str()), 0);
    GetLibraryViewHost().RenameMediaPath(m_view, still.c_str(), renamed.c_str());
    CLibraryCategory* videos = library->GetCategory("Video");
    ASSERT_TRUE(videos && videos->GetCount() == 1);
    videos->GetAt(0)->SetPath(renamed.c_str()); // as the library's rename does after asking the host
    const auto* scene = dynamic_cast<const Scene*>(m_document->GetItem(0));
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->GetMediaPath(), renamed.c_str()) << "the storyboard's scene follows the library";

    const std::string again = (m_root / "again.avi").string();
    ASSERT_EQ(std::rename(renamed.c_str(), again.c_str()), 0);
    CSBDocHost::Get().MediaRenamed(renamed.c_str(), again.c_str());
    EXPECT_STREQ(videos->GetAt(0)->GetPath(), again.c_str()) << "the library's item follows the storyboard";
}

} // namespace
} // namespace app_test
