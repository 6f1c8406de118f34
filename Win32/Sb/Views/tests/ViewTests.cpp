/*
 * Tests a storyboard view as a whole: where its children lie, how it answers size, display and
 * erase messages, and where its edit commands, status texts and button states end up. Most tests
 * make the view through the fixture, act on it by a method or a window message, and compare window
 * rectangles, pixels, the document's layout string or the recorded logs. Message boxes go to a
 * recording service that is in place for the length of each test. Work that the view posts to
 * itself shows up after Pump, so the checks on it come after that call.
 */
#include <thread>

#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/PreviewSizes.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Sb/Views/tests/ViewTestSupport.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Toolkit/QKLToolBar.h"
#include "Win32/Toolkit/SkinState.h"

using namespace view_test;

namespace {

CRect ChildRect(CWnd* parent, CWnd* child)
{
    // Both rectangles the layout tests compare must be in the parent's client coordinates, and
    // GetWindowRect answers in screen ones.
    CRect rect;
    child->GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    return rect;
}

class RecordingServices : public CShellServices {
public:
    int MessageBox(LPCSTR text, LPCSTR caption, UINT) override
    {
        // Caption and text are joined as "caption: text", and a null one counts as empty, so a
        // test can search a single string.
        shown.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
        return IDOK;
    }
    std::vector<std::string> shown;
};

class StoryboardViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        m_previousServices = CShellServices::Set(&services);
    }
    void TearDown() override
    {
        // The view is destroyed first, so a message box it shows while closing still reaches the
        // recorder. The earlier services must be back before the services member goes away with
        // the fixture.
        ViewTest::TearDown();
        CShellServices::Set(m_previousServices);
    }
    std::string Pane(int index) { return view->GetStatusBar()->GetLabel(index).GetString(); }

    RecordingServices services;

private:
    CShellServices* m_previousServices = nullptr;
};

} // namespace

TEST_F(StoryboardViewTest, TheChildrenFollowTheLayout)
{
    // Set before MakeView, because the view asks for its preview size while it is being made.
    shell.SetPreviewSize(9);
    MakeView(1024, 768);
    // The preview area is laid out for the whole video panel: the 384 x 288
    // picture in its frames.
    const CSize panel(384 + 70, 288 + 40);
    // The frames add 70 to the width and 40 to the height, which makes the panel 454 x 328.
    EXPECT_EQ(view->GetPreviewArea()->GetPlayerSize(), panel);
    // The expected rectangles come from calling the layout function directly with the same client
    // area, so the windows are checked against the rule and not against copied numbers. The
    // preview's top is also checked as a plain sum, 95 + 59 = 154.
    const ViewLayout expected = ComputeViewLayout(CRect(0, 0, 1024, 768), 95, panel);
    EXPECT_EQ(ChildRect(view, strip), expected.Strip());
    EXPECT_EQ(ChildRect(view, view->GetPreviewArea()), expected.Preview());
    EXPECT_EQ(ChildRect(view, view->GetLibrary()), expected.Library());
    EXPECT_EQ(view->m_nLibraryWidth, expected.libraryWidth);
    EXPECT_EQ(view->m_nPreviewTop, 95 + 59);
    CRect rect;
    EXPECT_EQ(*view->GetVideoRect(&rect), expected.Video());
    EXPECT_EQ(*view->GetModeBarRect(&rect), expected.ModeBar());
    // The video panel and the transport panel lie whole inside the area, so
    // neither the picture nor a button is cut.
    CPreviewArea* area = view->GetPreviewArea();
    CRect client;
    area->GetClientRect(&client);
    const CRect video = ChildRect(area, area->GetVideoPlayer());
    CRect inside;
    // The intersection equals the video rectangle just when the whole of it lies in the client
    // area. A panel from 10 to 464 in a client 400 wide would intersect to 10 to 400 and fail.
    EXPECT_TRUE(inside.IntersectRect(&client, &video) && inside == video) << video.left << "," << video.right;
    ASSERT_NE(area->GetTransportPanel(), nullptr);
    const CRect transport = ChildRect(area, area->GetTransportPanel()->GetWnd());
    EXPECT_TRUE(inside.IntersectRect(&client, &transport) && inside == transport)
        << transport.left << "," << transport.right;
}

TEST_F(StoryboardViewTest, TheWindowButtonsEndTheToolBarFromTheStart)
{
    MakeView(1024, 768);
    // Two widths show that the buttons follow the bar's end and do not sit at a fixed place.
    for (int width : {1024, 1600}) {
        // A view made at its final size gets no WM_SIZE after its children
        // exist; the tool bar must still place its right-hand buttons.
        CWnd frame;
        ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "Frame", WS_POPUP | WS_VISIBLE, 0, 0, width, 768,
                                   nullptr, nullptr));
        auto* fresh = new CSBView;
        CCreateContext context;
        // A second view on the fixture's document, so its window has to be gone before DestroyView
        // deletes that document.
        context.m_pCurrentDoc = document;
        ASSERT_TRUE(fresh->Create(nullptr, "Fresh View", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, 768), &frame,
                                  AFX_IDW_PANE_FIRST, &context));
        const LONG barWidth = width - ViewLayout::kModeColumnWidth;
        for (INT id : {521, -1}) {
            PanelElement* button = fresh->GetToolBar()->GetChildren().FindByKey(id);
            ASSERT_NE(button, nullptr) << id;
            // The right bound is the last pixel inside the button, so one more gives the edge that
            // must meet the bar's end. Both ids are expected to end at that same edge.
            EXPECT_EQ(button->GetBounds().right + 1, barWidth) << width << " wide, button " << id;
        }
        // The frame is a local object, so its window is destroyed here, with the fresh view in it,
        // before the next width is tried. Pump then clears what they left in the queue.
        frame.DestroyWindow();
        Pump();
    }
}

TEST_F(StoryboardViewTest, OnlyARestoredSizeLaysOut)
{
    MakeView(1024, 768);
    const CRect before = ChildRect(view, strip);
    for (WPARAM type : {SIZE_MINIMIZED, SIZE_MAXIMIZED}) {
        // The message carries 800 x 600 although the window keeps its size, so a layout run by
        // mistake would move the strip and be noticed. The MoveWindow below brings a real restored
        // size.
        view->SendMessage(WM_SIZE, type, MAKELPARAM(800, 600));
        EXPECT_EQ(ChildRect(view, strip), before) << type;
    }
    view->MoveWindow(0, 0, 900, 700);
    EXPECT_EQ(ChildRect(view, strip).right, 900);
}

TEST_F(StoryboardViewTest, DisplayChanges)
{
    MakeView(1024, 768);
    // The remembered screen size is set by hand, which frees the test from the desktop it runs on.
    // Against 1024 x 768, a change to 800 x 600 brings a message and no new layout, and one to
    // 1280 x 1024 brings a rebuild of the players and no further message.
    view->m_nScreenWidth = 1024;
    view->m_nScreenHeight = 768;
    const CRect before = ChildRect(view, strip);
    view->SendMessage(WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600));
    Pump();
    ASSERT_EQ(services.shown.size(), 1u);
    EXPECT_NE(services.shown[0].find("1024 x 768"), std::string::npos) << services.shown[0];
    EXPECT_EQ(ChildRect(view, strip), before);
    EXPECT_TRUE(log.empty());

    EXPECT_EQ(view->SendMessage(WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024)), 1);
    Pump();
    EXPECT_EQ(services.shown.size(), 1u);
    EXPECT_NE(std::find(previewLog.begin(), previewLog.end(), "Preview:RebuildPlayers 0 0"), previewLog.end())
        << "0x60C was posted";
}

// A new preview size reaches the preview through its neighbour, as the
// players' rebuild does, and not the preview window beside it.
TEST_F(StoryboardViewTest, TheViewSizesThePreviewThroughItsNeighbour)
{
    MakeView(1024, 768);
    const INT before = view->GetPreviewArea()->GetSizeIndex();
    // Picks an index that differs from the present one, 1 for 0 and 0 for the rest, so the request
    // can be told from the size already set.
    const INT other = before == 0 ? 1 : 0;
    shell.SetPreviewSize(other);
    previewLog.clear();
    view->OnPreviewSizeChanged();
    const auto sized =
        std::find(previewLog.begin(), previewLog.end(), "Preview:SetPreviewSize " + std::to_string(other) + " 0");
    ASSERT_NE(sized, previewLog.end());
    // The search starts at the sizing entry and not at the head of the log, so a rebuild that came
    // before the sizing does not count.
    EXPECT_NE(std::find(sized, previewLog.end(), "Preview:RebuildPlayers 0 0"), previewLog.end())
        << "sized, then rebuilt";
    EXPECT_EQ(view->GetPreviewArea()->GetSizeIndex(), before);
}

TEST_F(StoryboardViewTest, TheBackgroundPaintsOnlyWhereTheClipBoxNeedsIt)
{
    MakeView(1024, 768);
    CClientDC screen(view);
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    // Made from the screen DC, because a new memory DC holds a one-pixel monochrome bitmap and a
    // bitmap compatible with that would have no colours.
    bitmap.CreateCompatibleBitmap(&screen, 1024, 768);
    CBitmap* previous = dc.SelectObject(&bitmap);
    constexpr COLORREF kUntouched = RGB(1, 2, 3);
    dc.FillSolidRect(0, 0, 1024, 768, kUntouched);

    const ViewLayout& l = view->GetLayout();
    // Gap and column share the row 54 + 95 + 2 = 151 and differ in x alone, so different colours
    // there mean that the column was painted separately. The two library points lie further down,
    // at 300 and 700.
    const CPoint gap(300, 54 + 95 + 2), column(63, 54 + 95 + 2), library(100, 300), belowLibrary(100, 700);
    // An empty clip region paints nothing.
    CRgn empty;
    empty.CreateRectRgn(0, 0, 0, 0);
    dc.SelectClipRgn(&empty);
    EXPECT_EQ(view->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc())), 1);
    // GetPixel fails for a point outside the clip region, so the region is lifted before pixels
    // are read.
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(dc.GetPixel(gap), kUntouched);
    EXPECT_EQ(view->SendMessage(WM_ERASEBKGND, 0), 1) << "no DC: a clip box of ERROR";
    {
        CDC gone;
        gone.CreateCompatibleDC(&screen);
        // Detached so that the destructor of gone does not delete the DC a second time; the handle
        // value then names no DC.
        const HDC handle = gone.Detach();
        ::DeleteDC(handle);
        EXPECT_EQ(view->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(handle)), 1) << "a clip box of ERROR";
    }

    CRgn band;
    band.CreateRectRgn(0, 0, 1024, l.previewTop);
    dc.SelectClipRgn(&band);
    view->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()));
    dc.SelectClipRgn(nullptr);
    EXPECT_NE(dc.GetPixel(gap), kUntouched) << "the gap below the strip";
    EXPECT_NE(dc.GetPixel(column), dc.GetPixel(gap)) << "the column paints over it";
    EXPECT_EQ(dc.GetPixel(library), kUntouched) << "the library paints itself";
    EXPECT_EQ(dc.GetPixel(belowLibrary), kUntouched) << "outside the clip box";
    // A bitmap cannot be deleted while it is selected into a DC, so the first one goes back before
    // the locals are destroyed.
    dc.SelectObject(previous);
}

TEST_F(StoryboardViewTest, EditCommandsFollowTheEditFocus)
{
    MakeView(1024, 768, false);
    Fill(*document, "STS");
    strip->Select(2);
    // The three focus values send the same command to different places: 0 to the library, 1 to the
    // strip and 2 to neither. The layout therefore stays STS until the last delete, which takes
    // slot 2 and leaves ST.
    shell.SetEditFocus(0);
    view->EditPaste();
    EXPECT_EQ(view->GetLibrary()->GetLastCommand(), CSBView::kLibraryPaste);
    view->EditDelete();
    EXPECT_EQ(view->GetLibrary()->GetLastCommand(), CSBView::kLibraryDelete);
    EXPECT_EQ(Layout(*document), "STS");

    shell.SetEditFocus(2);
    view->EditDelete();
    EXPECT_EQ(Layout(*document), "STS") << "no focus, no target";

    shell.SetEditFocus(1);
    view->EditDelete();
    EXPECT_EQ(Layout(*document), "ST");
}

// The view works the strip through its neighbour: the frame's edit
// commands, the end slot media are relinked up to and a file inserted reach
// a stand-in by the operations' names, and the strip window is left alone.
TEST_F(StoryboardViewTest, TheViewWorksTheStripThroughItsNeighbour)
{
    MakeView(1024, 768, false);
    Fill(*document, "STS");
    strip->Select(2);
    class RecordingStrip : public StripStandIn {
    public:
        explicit RecordingStrip(Log& log) : m_log(log) {}
        void CutStripSelection() override { m_log.push_back("Cut"); }
        void CopyStripSelection() override { m_log.push_back("Copy"); }
        void PasteIntoStrip() override { m_log.push_back("Paste"); }
        void DeleteStripSelection() override { m_log.push_back("Delete"); }
        INT GetStripEndSlot() override
        {
            m_log.push_back("EndSlot");
            // -1 lies before the first slot, so relinking up to it has no slot to visit.
            return -1;
        }
        void InsertFileIntoStrip(LPCSTR path, BOOL select) override
        {
            m_log.push_back(std::string("Insert ") + path + (select ? " selected" : ""));
        }

    private:
        Log& m_log;
    };
    Log seen;
    view->SetStrip(std::make_unique<RecordingStrip>(seen));
    shell.SetEditFocus(1);
    view->EditCut();
    view->EditCopy();
    view->EditPaste();
    view->EditDelete();
    view->RepathMedia("/media/old.avi", "/media/new.avi");
    view->AddMediaToStoryboard("/media/clip.avi", TRUE);
    // The whole log is compared, so an extra call or another order fails as well.
    EXPECT_EQ(seen, (Log{"Cut", "Copy", "Paste", "Delete", "EndSlot", "Insert /media/clip.avi selected"}));
    EXPECT_EQ(Layout(*document), "STS") << "the strip window did nothing";
    view->SetStrip(nullptr);
}

TEST_F(StoryboardViewTest, TheCuttingRoomChangesTheSceneAtTheCurrentSlot)
{
    MakeView(1024, 768, false);
    Fill(*document, "STS");
    strip->Select(2);
    // The unchecked cast relies on slot 2 of STS being a scene.
    auto* scene = static_cast<Scene*>(document->GetItem(2));
    view->SetSlotSceneColor(RGB(9, 8, 7));
    EXPECT_EQ(scene->GetMaterial()->GetColor(), RGB(9, 8, 7));
    view->SetSlotThumbnailTime(2.0);
    EXPECT_EQ(scene->GetThumbnailTime().GetSeconds(), 2.0);
    Scene edited(RGB(1, 1, 1));
    edited.SetColorEffect(ColorEffect());
    view->TrimCurrentScene(nullptr, 1.0);
    EXPECT_EQ(scene->GetThumbnailTime().GetSeconds(), 2.0) << "no scene, no trim";
    view->TrimCurrentScene(&edited, 0.5);
    EXPECT_EQ(scene->GetThumbnailTime().GetSeconds(), 0.5);
    EXPECT_NE(scene->GetColorEffect(), nullptr);
    // Slot 0 is a scene too and must stay without an effect, which shows that the trim reached the
    // current slot alone.
    EXPECT_EQ(static_cast<Scene*>(document->GetItem(0))->GetColorEffect(), nullptr);
}

TEST_F(StoryboardViewTest, TheThreeTextPanes)
{
    MakeView(1024, 768);
    view->SetToolbarStatus("Loading");
    view->SetToolbarFileName("/home/user/media/clip.avi");
    view->SetToolbarMessage("Converting");
    EXPECT_EQ(Pane(0), "Loading");
    EXPECT_EQ(Pane(1), "clip.avi");
    EXPECT_EQ(Pane(2), "Converting");
    view->SetToolbarFileName("clip.avi");
    EXPECT_EQ(Pane(1), "clip.avi") << "a name without a separator is shown whole";
    // Far longer than a path or an ordinary status line, so a fixed buffer on the way would cut it
    // and show in the size.
    view->SetToolbarStatus(std::string(5000, 'x').c_str());
    EXPECT_EQ(Pane(0).size(), 5000u);
    view->ClearToolbarFileName();
    // A cleared pane holds one space and not an empty string.
    EXPECT_EQ(Pane(1), " ");
    view->ClearToolbarPanes();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Pane(i), " ");
}

TEST_F(StoryboardViewTest, TheThirdPaneFromTheConversionWorker)
{
    MakeView(1024, 768);
    std::thread worker([this] {
        for (int i = 0; i < 50; ++i)
            view->SetToolbarMessage(("file " + std::to_string(i)).c_str());
    });
    // This thread dispatches nothing while it waits, so a worker call that sent a message to the
    // window and waited for the answer would hang here. What was queued is delivered by Pump, and
    // the last of the 50 texts, number 49, must win.
    worker.join();
    Pump();
    EXPECT_EQ(Pane(2), "file 49");
}

TEST_F(StoryboardViewTest, CommandButtonsFollowTheStoryboard)
{
    MakeView(1024, 768, false);
    CPreviewArea* preview = view->GetPreviewArea();
    view->UpdateCommandButtons(TRUE, FALSE);
    // The storyboard is still empty, which keeps 107 off while 101 is on; one scene is enough to
    // enable 107. A second argument of TRUE then switches off the whole set, whatever the
    // storyboard holds.
    EXPECT_FALSE(preview->IsPanelButtonEnabled(107));
    EXPECT_TRUE(preview->IsPanelButtonEnabled(101));
    Fill(*document, "S");
    view->UpdateCommandButtons(TRUE, FALSE);
    EXPECT_TRUE(preview->IsPanelButtonEnabled(107));
    EXPECT_TRUE(preview->IsPanelButtonEnabled(104));
    view->UpdateCommandButtons(TRUE, TRUE);
    for (UINT id : {32786u, 32789u, 101u, 102u, 107u, 104u, 120u})
        EXPECT_FALSE(preview->IsPanelButtonEnabled(id)) << id;
}
