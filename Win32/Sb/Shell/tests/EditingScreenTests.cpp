// The editing screen as the program shows it: the application started with
// its real main frame and storyboard view, a storyboard of colour scenes, a
// still picture and two transitions with a range selected, kept as a PNG;
// then two files dropped from the desktop onto a scene cell, kept again
// with the new scenes in the strip.

#include <cstdio>
#include <set>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Win/Shell/ShellSeams.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/ShellJoin.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/StoryboardCell.h"
#include "Win32/Sb/Views/StoryboardStrip.h"

namespace app_test {
namespace {

std::string Output(const char* name) { return std::string(KESTRELON_TESTS_OUTPUT) + "/editing-screen-" + name + ".png"; }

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

using EditingScreenTest = AppTest;

TEST_F(EditingScreenTest, TheStripShowsTheStoryboardAndTakesADesktopDrop)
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
    view->RedrawStrip();
    user_test::PumpUntilIdle();

    ASSERT_TRUE(display::SaveWindowPng(frame->m_hWnd, Output("range")));
    const Picture first = Read(Output("range"));
    RECT frameRect{};
    GetWindowRect(frame->m_hWnd, &frameRect);
    EXPECT_EQ(first.width, frameRect.right - frameRect.left);
    EXPECT_EQ(first.height, frameRect.bottom - frameRect.top);
    EXPECT_GT(first.colours.size(), 20u);
    // The colour scenes' thumbnails show in their cells.
    CRect cell;
    strip->GetCellForSlot(0)->GetWindowRect(&cell);
    const POINT thumb{cell.left + 40 - frameRect.left, cell.top + 40 - frameRect.top};
    EXPECT_EQ(first.At(thumb.x, thumb.y) & 0xFFFFFF, 0xC82828u) << "red scene 0 (0x00RRGGBB)";

    const std::string a = (m_root / "dropped-a.bmp").string(), b = (m_root / "dropped-b.bmp").string();
    WriteBmp(a, 255, 255, 255);
    WriteBmp(b, 20, 20, 20);
    strip->GetCellForSlot(6)->GetWindowRect(&cell);
    ASSERT_TRUE(win::shell::DropFiles({a, b}, POINT{cell.left + 40, cell.top + 40}));
    user_test::PumpUntilIdle();
    EXPECT_GE(document->GetLastIndex(), 10) << "both files became scenes";
    view->RedrawStrip();
    user_test::PumpUntilIdle();
    ASSERT_TRUE(display::SaveWindowPng(frame->m_hWnd, Output("dropped")));
    const Picture second = Read(Output("dropped"));
    EXPECT_EQ(second.width, first.width);
    EXPECT_NE(second.pixels, first.pixels);
}

} // namespace
} // namespace app_test
