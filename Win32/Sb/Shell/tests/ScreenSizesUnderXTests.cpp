// The editing screen on the displays people have: the program started on a
// virtual X server of 1024 x 768, 1280 x 1024, 1366 x 768, 1600 x 1000 and
// 1920 x 1080, once alone and once under a window manager that keeps a
// panel along the bottom of the screen. From the program's own window tree
// (the regions' window rectangles) the main window must cover the work
// area, every region lie inside it and apart from the others, the library
// take up the width the preview leaves it, the preview's frame show whole,
// and every text fit its window, on the screen and in a dialog. Each screen is kept as a picture in the
// build's test folder ("screen-<width>x<height>[-panel].png").

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/PreviewSizes.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/ViewLayout.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "tests/support/TempDir.h"

namespace app_test {
namespace {

struct Screen {
    int width;
    int height;
    // Rows a window manager keeps for its panel along the bottom; 0 runs
    // without a window manager.
    int panel;
};

std::string NameOf(const Screen& screen)
{
    return std::to_string(screen.width) + "x" + std::to_string(screen.height) + (screen.panel ? "-panel" : "");
}

std::string Describe(const RECT& r)
{
    std::ostringstream out;
    out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    return out.str();
}

RECT ScreenRect(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

bool Overlap(const RECT& a, const RECT& b)
{
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

class ScreenSizesUnderX : public AppTest, public testing::WithParamInterface<Screen> {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const Screen& screen = GetParam();
        m_x.Open(display_test::XDesktopOptions()
                      .Screen(screen.width, screen.height)
                      .WindowManager(screen.panel, Path("")));
    }
    void TearDown() override
    {
        if (m_app)
            Stop();
        m_x.Close();
        AppTest::TearDown();
    }

    // Pumps the program until `done` holds, for at most 30 seconds.
    template <class Done>
    bool PumpUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            user_test::PumpUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    display_test::XDesktop m_x;
};

// Whether the text of `window` fits it as the window shows it: a push
// button's on one line, a check box's and a radio button's beside their box,
// a static's broken into lines within its rectangle. Empty texts, edits and
// lists (whose text scrolls) fit. `measured` counts the texts measured.
bool TextFits(HWND window, std::string* why, int* measured)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    char kind[32] = {};
    GetClassNameA(window, kind, sizeof kind);
    const std::string cls(kind);
    if (!*text || (cls != "Button" && cls != "Static"))
        return true;
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if (cls == "Static" && (style & SS_TYPEMASK) > SS_RIGHT && (style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP &&
        (style & SS_TYPEMASK) != SS_SIMPLE)
        return true;
    if (cls == "Button" && (style & BS_TYPEMASK) == BS_GROUPBOX)
        return true;
    RECT client{};
    GetClientRect(window, &client);
    ++*measured;
    HDC dc = GetDC(window);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    LONG room = client.right - client.left;
    const UINT type = style & BS_TYPEMASK;
    const bool box = cls == "Button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                                          type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE);
    if (box)
        room -= 16;
    RECT need{0, 0, room, 0};
    const bool wraps = cls == "Static" && (style & SS_TYPEMASK) <= SS_RIGHT;
    DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
    if (previous)
        SelectObject(dc, previous);
    ReleaseDC(window, dc);
    const bool fits = need.right <= room && need.bottom <= client.bottom - client.top;
    if (!fits)
        *why = "\"" + std::string(text) + "\" needs " + std::to_string(need.right) + " x " + std::to_string(need.bottom) +
               " in " + Describe(client);
    return fits;
}

// Every shown descendant of `window` whose text does not fit it; the
// number of texts measured.
int ExpectTextsFit(HWND window, const std::string& where)
{
    int measured = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        std::string why;
        EXPECT_TRUE(TextFits(child, &why, &measured)) << where << ": " << why;
        measured += ExpectTextsFit(child, where);
    }
    return measured;
}

TEST_P(ScreenSizesUnderX, EveryRegionLiesInsideTheScreenApartFromTheOthersAndEveryTextFits)
{
    const Screen& screen = GetParam();
    const std::string name = NameOf(screen);
    CSBWindow* frame = StartMainFrame();
    ASSERT_NE(frame, nullptr);
    CSBView* view = frame->GetSBView();
    ASSERT_NE(view, nullptr);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.right, screen.width);
    EXPECT_EQ(work.bottom, screen.height - screen.panel) << "the work area leaves out the panel";

    // The view covers the work area (the frame has no caption or border of
    // its own).
    RECT client{};
    view->GetClientRect(&client);
    MapWindowPoints(view->m_hWnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT covered{};
    IntersectRect(&covered, &client, &work);
    EXPECT_TRUE(EqualRect(&covered, &work)) << "the view " << Describe(client) << " covers the work area "
                                            << Describe(work);

    // The regions, by their windows' ids under the view.
    const int id = GetDlgCtrlID(view->m_hWnd);
    const std::map<std::string, int> ids = {{"strip", id + 1},    {"preview", id + 2},     {"library", id + 3},
                                            {"tool bar", id + 6}, {"mode column", id + 9}, {"status bar", id + 99}};
    std::map<std::string, RECT> regions;
    for (const auto& [region, regionId] : ids) {
        const HWND window = GetDlgItem(view->m_hWnd, regionId);
        ASSERT_NE(window, nullptr) << region;
        EXPECT_TRUE(IsWindowVisible(window)) << region;
        regions[region] = ScreenRect(window);
    }
    RECT modePanel = view->GetModePanelRect();
    MapWindowPoints(view->m_hWnd, nullptr, reinterpret_cast<POINT*>(&modePanel), 2);
    regions["mode panel band"] = modePanel;
    for (auto a = regions.begin(); a != regions.end(); ++a) {
        // The layout lays the preview out 8 pixels past the view's right
        // edge; what its panels draw there never shows (their frame is
        // checked on the screen below).
        const LONG past = a->first == "preview" ? -ViewLayout::kPreviewRightInset : 0;
        EXPECT_TRUE(a->second.left >= client.left && a->second.top >= client.top &&
                    a->second.right <= client.right + past && a->second.bottom <= client.bottom)
            << name << ": the " << a->first << " " << Describe(a->second) << " lies inside the view "
            << Describe(client);
        for (auto b = std::next(a); b != regions.end(); ++b)
            EXPECT_FALSE(Overlap(a->second, b->second))
                << name << ": the " << a->first << " " << Describe(a->second) << " and the " << b->first << " "
                << Describe(b->second);
    }

    // The preview shows its first-run size (the display allows it) and the
    // library takes the width left of it, a step of its items short at
    // most.
    CPreviewArea* preview = view->GetPreviewArea();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetSizeIndex(), std::min(kDefaultPreviewSizeIndex, DefaultPreviewSizeIndex(screen.width)));
    const RECT& library = regions["library"];
    const LONG unused = regions["preview"].left - library.right;
    EXPECT_GT(unused, 0) << name;
    EXPECT_LE(unused, ViewLayout::kLibraryStep) << name << ": a column of " << unused
                                                << " pixels between the library and the preview is left unused";

    // The library's tabs lie inside it, each showing its caption whole.
    CLibraryWnd* libraryWindow = view->GetLibrary();
    ASSERT_NE(libraryWindow, nullptr);
    const CRect tabs = libraryWindow->GetTabsRect();
    EXPECT_TRUE(tabs.left >= 0 && tabs.right <= library.right - library.left && tabs.bottom <= library.bottom - library.top)
        << name << ": the tabs " << Describe(tabs);
    ExpectTextsFit(frame->m_hWnd, name);

    // The screen as the X server shows it, kept; the video panel's frame
    // shows whole: its right edge line lies on the screen.
    std::vector<uint32_t> shown;
    int shownWidth = 0, shownHeight = 0;
    const HWND panel = preview->GetVideoPlayerHwnd();
    const RECT panelRect = ScreenRect(panel);
    const int middle = (panelRect.top + panelRect.bottom) / 2;
    const auto at = [&](LONG x, LONG y) {
        return x < 0 || y < 0 || x >= shownWidth || y >= shownHeight ? 0u
                                                                    : shown[static_cast<size_t>(y * shownWidth + x)];
    };
    // The edge line has the colour of the panel's bottom line, and the face
    // inside it another; it lies among the screen's last columns (the
    // panel reaches past the view's right edge by the skin's shadow).
    const auto edgeShows = [&] {
        const uint32_t line = at((panelRect.left + work.right) / 2, panelRect.top + 279);
        for (LONG x = work.right - 1; x >= work.right - 8; --x)
            if (at(x, middle) == line && at(x, middle) != at(x - 7, middle))
                return true;
        return false;
    };
    PumpUntil([&] { return m_x->Grab(m_x->Root(), &shown, &shownWidth, &shownHeight) && edgeShows(); });
    ASSERT_FALSE(shown.empty()) << name << ": the screen does not read";
    const std::vector<DWORD> kept(shown.begin(), shown.end());
    display::WritePng(testing_support::OutputFolder() + "/screen-" + name + ".png", kept.data(), shownWidth,
                      shownHeight, static_cast<size_t>(shownWidth));
    EXPECT_TRUE(edgeShows()) << name << ": the video panel " << Describe(panelRect)
                             << " shows no edge at the screen's right";
    // The panel's window reaches a few rows below its 280-row skin; right of
    // the transport panel those rows show the ground around them (the
    // background skin repeats every 16 rows).
    const RECT transport = ScreenRect(preview->GetTransportPanel()->GetHwnd());
    int strays = 0;
    for (LONG y = panelRect.top + 280; y < panelRect.bottom; ++y)
        for (LONG x = transport.right + 1; x < work.right - 1; ++x)
            strays += at(x, y) != at(x, y + 16);
    EXPECT_EQ(strays, 0) << name << ": pixels below the video panel's skin unlike the ground";

    // A dialog over the frame (the options sheet) lies on the work area,
    // every text whole.
    RECT sheet{};
    RunWith({[] {},
             [&] {
                 const HWND window = GetActiveWindow();
                 sheet = ScreenRect(window);
                 EXPECT_GT(ExpectTextsFit(window, name + ", the options"), 5) << "the options' texts measured";
             },
             [] { PressKey(VK_ESCAPE); }},
            [&] { return frame->SendMessage(WM_COMMAND, 52821, 0); });
    EXPECT_TRUE(sheet.left >= work.left && sheet.top >= work.top && sheet.right <= work.right &&
                sheet.bottom <= work.bottom && sheet.right > sheet.left)
        << name << ": the options " << Describe(sheet) << " on the work area " << Describe(work);
}

INSTANTIATE_TEST_SUITE_P(Displays, ScreenSizesUnderX,
                         testing::Values(Screen{1024, 768, 0}, Screen{1024, 768, 40}, Screen{1280, 1024, 0},
                                         Screen{1280, 1024, 40}, Screen{1366, 768, 0}, Screen{1366, 768, 40},
                                         Screen{1600, 1000, 0}, Screen{1600, 1000, 40}, Screen{1920, 1080, 0},
                                         Screen{1920, 1080, 40}),
                         [](const testing::TestParamInfo<Screen>& info) {
                             std::string name = NameOf(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return "w" + name;
                         });

} // namespace
} // namespace app_test
