// The editing screen as the program shows it: the application started with
// its real main frame and storyboard view, a storyboard of colour scenes, a
// still picture and two transitions with a range selected, kept as a PNG;
// then two files dropped from the desktop onto a scene cell, kept again
// with the new scenes in the strip. Once on the headless desktop, and once
// on a virtual X server of the test's own through the sdl back end, where
// the pictures must be what the X server shows in the frame's window.

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/ShellJoin.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryWnd.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Views/AudioPanelLink.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Sb/Views/StoryboardCell.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "tests/support/TempDir.h"

namespace app_test {
namespace {

std::string Output(const char* name) { return testing_support::OutputFolder() + "/editing-screen-" + name + ".png"; }

// The picture's size and its distinct colours.
struct Picture {
    LONG width = 0;
    LONG height = 0;
    std::set<DWORD> colours;
    std::vector<DWORD> pixels;
    DWORD At(LONG x, LONG y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Picture Read(const std::string& file)
{
    Picture picture;
    display::ReadPng(file, &picture.pixels, &picture.width, &picture.height);
    picture.colours.insert(picture.pixels.begin(), picture.pixels.end());
    return picture;
}

// A 4 x 4 24-bit BMP of one colour.
void WriteBmp(const std::string& path, BYTE r, BYTE g, BYTE b)
{
    const BYTE header[54] = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0,
                             1, 0, 24, 0, 0, 0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(header, 1, sizeof header, out);
    for (int i = 0; i < 16; ++i) {
        const BYTE pixel[3] = {b, g, r};
        std::fwrite(pixel, 1, 3, out);
    }
    std::fclose(out);
}

class EditingScreenTest : public AppTest {
protected:
    // Starts the program, fills its storyboard, selects a range and keeps
    // the frame as "<prefix>range.png"; then drops two files on scene 6 from
    // the desktop and keeps it as "<prefix>dropped.png", which goes to
    // `last` with the frame's place on the screen.
    void ShowTheStoryboardAndDrop(const std::string& prefix, Picture* last, RECT* frameRect)
    {
        JoinShellWindows();
        ASSERT_TRUE(Start());
        auto* frame = dynamic_cast<CSBWindow*>(m_app->m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        CSBView* view = frame->GetSBView();
        ASSERT_NE(view, nullptr);
        CSBDoc* document = frame->GetSBDocument();
        ASSERT_NE(document, nullptr);
        CStoryboardStrip* strip = view->GetStrip();
        ASSERT_NE(strip, nullptr);

        const std::string still = (m_root / "still.bmp").string();
        WriteBmp(still, 250, 220, 40);
        Storyboard& board = *document->GetStoryboard();
        ASSERT_EQ(board.SetItem(new Scene(RGB(200, 40, 40)), 0), 0);
        ASSERT_EQ(board.SetItem(new Transition(TransitionCatalog::Create(3)), 1), 0);
        ASSERT_EQ(board.SetItem(new Scene(RGB(40, 180, 60)), 2), 0);
        ASSERT_EQ(board.SetItem(new Transition(TransitionCatalog::Create(20)), 3), 0);
        ASSERT_EQ(board.SetItem(new Scene(still.c_str()), 4), 0);
        ASSERT_EQ(board.SetItem(new Scene(RGB(40, 60, 200)), 6), 0);
        strip->Select(2);
        strip->MoveCurrent(2, TRUE, FALSE);
        view->Strip().RedrawStrip();
        user_test::PumpUntilIdle();

        const std::string range = Output((prefix + "range").c_str());
        ASSERT_TRUE(display::SaveWindowPng(frame->m_hWnd, range));
        const Picture first = Read(range);
        GetWindowRect(frame->m_hWnd, frameRect);
        EXPECT_EQ(first.width, frameRect->right - frameRect->left);
        EXPECT_EQ(first.height, frameRect->bottom - frameRect->top);
        EXPECT_GT(first.colours.size(), 20u);
        // The colour scenes' thumbnails show in their cells.
        CRect cell;
        strip->GetCellForSlot(0)->GetWindowRect(&cell);
        const POINT thumb{cell.left + 40 - frameRect->left, cell.top + 40 - frameRect->top};
        EXPECT_EQ(first.At(thumb.x, thumb.y) & 0xFFFFFF, 0xC82828u) << "red scene 0 (0x00RRGGBB)";

        const std::string a = (m_root / "dropped-a.bmp").string(), b = (m_root / "dropped-b.bmp").string();
        WriteBmp(a, 255, 255, 255);
        WriteBmp(b, 20, 20, 20);
        strip->GetCellForSlot(6)->GetWindowRect(&cell);
        ASSERT_TRUE(win::user::InjectFileDrop({a, b}, POINT{cell.left + 40, cell.top + 40}));
        user_test::PumpUntilIdle();
        EXPECT_GE(document->GetLastIndex(), 10) << "both files became scenes";
        view->Strip().RedrawStrip();
        user_test::PumpUntilIdle();
        const std::string dropped = Output((prefix + "dropped").c_str());
        ASSERT_TRUE(display::SaveWindowPng(frame->m_hWnd, dropped));
        *last = Read(dropped);
        EXPECT_EQ(last->width, first.width);
        EXPECT_NE(last->pixels, first.pixels);
        strip->GetCellForSlot(8)->GetWindowRect(&cell);
        EXPECT_EQ(last->At(cell.left + 40 - frameRect->left, cell.top + 40 - frameRect->top) & 0xFFFFFF, 0x141414u)
            << "the second dropped file is scene 8";
    }
};

// A storyboard of 1,500 scenes saved by the program opens in it, and its
// first and last scenes show on the strip and in the preview.
TEST_F(EditingScreenTest, ALongStoryboardOpensAndPreviewsAtItsStartAndItsEnd)
{
    CSBWindow* frame = StartMainFrame();
    ASSERT_NE(frame, nullptr);
    CSBView* view = frame->GetSBView();
    CSBDoc* document = frame->GetSBDocument();
    ASSERT_TRUE(view && document && view->GetStrip() && view->GetPreviewArea());
    constexpr INT kScenes = 1500;
    const std::string path = (m_root / "long.sbd").string();
    {
        CSBDoc source;
        for (INT i = 0; i < kScenes; ++i)
            ASSERT_EQ(source.GetStoryboard()->SetItem(new Scene(RGB(i % 200, 100, 200 - i % 200)), 2 * i), 0);
        ASSERT_TRUE(source.SaveStoryboard(path.c_str()));
    }
    EXPECT_EQ(document->InsertStoryboardFile(path.c_str(), 0), 2 * kScenes - 1);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text;
    user_test::PumpUntilIdle();
    for (const INT slot : {0, 2 * kScenes - 2}) {
        view->Strip().SelectSlotAndScroll(slot);
        view->Strip().PreviewStripSelection();
        user_test::PumpUntilIdle();
        EXPECT_EQ(view->GetPreviewArea()->GetCurrentSlotIndex(), slot);
        CStoryboardCell* cell = view->GetStrip()->GetCellForSlot(slot);
        ASSERT_NE(cell, nullptr) << "slot " << slot << " has a cell on the strip";
        EXPECT_TRUE(cell->IsWindowVisible()) << slot;
    }
}

// An audio file of the library put on the storyboard opens the audio mode
// with the file as a new track of the previewed scene.
TEST_F(EditingScreenTest, AnAudioItemOfTheLibraryBecomesATrackOfTheAudioMode)
{
    CSBWindow* frame = StartMainFrame();
    ASSERT_NE(frame, nullptr);
    CSBView* view = frame->GetSBView();
    CSBDoc* document = frame->GetSBDocument();
    ASSERT_TRUE(view && document && view->GetLibrary());
    ASSERT_EQ(document->GetStoryboard()->SetItem(new Scene(RGB(40, 60, 200)), 0), 0);
    view->Strip().RedrawStrip();
    view->Strip().SelectSlotAndScroll(0);
    view->Strip().PreviewStripSelection();
    user_test::PumpUntilIdle();

    const std::string song = (m_root / "song.wav").string();
    ASSERT_TRUE(media_fixtures::WriteSound(song, media_fixtures::SoundClip{}));
    CLibraryWnd* library = view->GetLibrary();
    ASSERT_EQ(library->AddMediaFile(song.c_str()), 1);
    library->ShowCategory("Audio");
    CLibraryCategory* audio = library->GetCategory("Audio");
    ASSERT_TRUE(audio && audio->GetCount() == 1);
    audio->GetAt(0)->ModifyFlags(CLibraryItem::kSelected, 0);
    library->AddSelectedToStoryboard();
    user_test::PumpUntilIdle();

    ASSERT_EQ(view->Modes().GetMode(), EditingMode::Audio);
    KLToolDialog* panel = view->Modes().GetModePanelOf(EditingMode::Audio);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsWindowVisible());
    CAudioPanelLink* tracks = AudioPanelLinkOf(panel);
    ASSERT_NE(tracks, nullptr);
    EXPECT_EQ(tracks->GetRowCount(), 1) << "the file is a track";
}

TEST_F(EditingScreenTest, TheStripShowsTheStoryboardAndTakesADesktopDrop)
{
    Picture last;
    RECT frameRect{};
    ShowTheStoryboardAndDrop("", &last, &frameRect);
}

class EditingScreenUnderX : public EditingScreenTest {
protected:
    void SetUp() override
    {
        EditingScreenTest::SetUp();
        m_x.Open();
    }
    void TearDown() override
    {
        // The program's windows go while their native windows still can.
        if (m_app)
            Stop();
        m_x.Close();
        EditingScreenTest::TearDown();
    }

    display_test::XDesktop m_x;
};

TEST_F(EditingScreenUnderX, ThePicturesAreWhatTheDesktopShows)
{
    Picture last;
    RECT frameRect{};
    ShowTheStoryboardAndDrop("x-", &last, &frameRect);
    ASSERT_FALSE(HasFatalFailure());
    const auto native = m_x->FindByTitle("Kestrelon - Untitled");
    ASSERT_TRUE(native && native->viewable) << "the main frame is a native window of the X server";
    EXPECT_EQ(native->width, last.width);
    EXPECT_EQ(native->height, last.height);
    // Every 16th pixel of the frame's client area in the last picture, as
    // another client of the X server reads it from the frame's native
    // window: the window manager's side draws the border and caption, and
    // the screen holds only the part of the frame that lies on it.
    RECT client{};
    GetClientRect(m_app->m_pMainWnd->m_hWnd, &client);
    MapWindowPoints(m_app->m_pMainWnd->m_hWnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    IntersectRect(&client, &client, &screen);
    int compared = 0, differing = 0;
    const auto compare = [&] {
        compared = differing = 0;
        for (LONG y = client.top; y < client.bottom; y += 16)
            for (LONG x = client.left; x < client.right; x += 16) {
                const LONG nativeX = x - native->x, nativeY = y - native->y;
                if (nativeX < 0 || nativeY < 0 || nativeX >= native->width || nativeY >= native->height)
                    continue;
                const auto shown = m_x->Pixel(native->id, static_cast<int>(nativeX), static_cast<int>(nativeY));
                ++compared;
                differing += !shown || *shown != (last.At(x - frameRect.left, y - frameRect.top) & 0xFFFFFF);
            }
    };
    // The last picture reaches the native window when the display thread
    // presents it: on a loaded machine a moment later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (compare(); differing && std::chrono::steady_clock::now() < deadline; compare()) {
        user_test::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(compared, 1000);
    EXPECT_EQ(differing, 0) << "of " << compared << " pixels";
}

} // namespace
} // namespace app_test
