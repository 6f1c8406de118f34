// The program's own windows joined to its start-up: the application
// started with its real main frame, storyboard view and splash window; its
// title, the recent files in the file menu and the log of a menu that
// cannot load; and PNGs of the main frame, the splash, the about box and
// the open file menu, each of the size it should be and more than a few
// colours (kept beside the tests).

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Win32/Sb/Shell/AboutDlg.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/ShellJoin.h"
#include "Win32/Sb/Shell/SplashWnd.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "tests/support/TempDir.h"

namespace app_test {
namespace {

// The distinct colours of a saved picture (0 when it cannot be read).
size_t ColoursOf(const std::string& file)
{
    std::vector<DWORD> pixels;
    LONG width = 0;
    LONG height = 0;
    if (!display::ReadPng(file, &pixels, &width, &height))
        return 0;
    return std::set<DWORD>(pixels.begin(), pixels.end()).size();
}

std::string Output(const char* name) { return testing_support::OutputFolder() + "/shell-" + name + ".png"; }

using ShellWindowsTest = AppTest;

TEST_F(ShellWindowsTest, TheProgramStartsWithItsMainFrameAndView)
{
    JoinShellWindows();
    ASSERT_TRUE(Start());
    CWnd* main = m_app->m_pMainWnd;
    ASSERT_NE(main, nullptr);
    EXPECT_NE(dynamic_cast<CSBWindow*>(main), nullptr);
    EXPECT_NE(dynamic_cast<CSBView*>(static_cast<CFrameWnd*>(main)->GetActiveView()), nullptr);
    char className[64] = {};
    GetClassNameA(main->m_hWnd, className, sizeof className);
    EXPECT_STREQ(className, "Kestrelon Class");
    char title[128] = {};
    GetWindowTextA(main->m_hWnd, title, sizeof title);
    EXPECT_STREQ(title, "Kestrelon - Untitled");
    EXPECT_TRUE(IsWindowEnabled(main->m_hWnd)) << "start-up enables the frame at its end";
    EXPECT_EQ(GetActiveWindow(), main->m_hWnd) << "and the keyboard reaches it";

    RECT r{};
    GetWindowRect(main->m_hWnd, &r);
    EXPECT_GE(r.right - r.left, 1024);
    ASSERT_TRUE(display::SaveWindowPng(main->m_hWnd, Output("main-frame")));
    EXPECT_GT(ColoursOf(Output("main-frame")), 4u);
}

TEST_F(ShellWindowsTest, SplashAboutBoxAndFileMenuAreKeptAsPictures)
{
    JoinShellWindows();
    ASSERT_TRUE(Start());
    auto* frame = dynamic_cast<CSBWindow*>(m_app->m_pMainWnd);
    ASSERT_NE(frame, nullptr);

    // The splash, shown as start-up shows it.
    CSplashWnd::EnableSplashScreen(TRUE);
    CSplashWnd::ShowSplashScreen(frame);
    user_test::PumpUntilIdle();
    CSplashWnd* splash = CSplashWnd::GetSplashWnd();
    ASSERT_NE(splash, nullptr);
    RECT r{};
    GetWindowRect(splash->m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, 392);
    EXPECT_EQ(r.bottom - r.top, 300);
    ASSERT_TRUE(display::SaveWindowPng(splash->m_hWnd, Output("splash")));
    EXPECT_GT(ColoursOf(Output("splash")), 4u);
    splash->DestroyWindow();
    CSplashWnd::EnableSplashScreen(FALSE);
    user_test::PumpUntilIdle();

    // The about box, open over the frame.
    RECT about{};
    size_t aboutColours = 0;
    bool aboutSaved = false;
    RunWith({[] {},
             [&] {
                 const HWND window = GetActiveWindow();
                 GetWindowRect(window, &about);
                 aboutSaved = display::SaveWindowPng(window, Output("about"));
                 aboutColours = ColoursOf(Output("about"));
             },
             [] { PressKey(VK_ESCAPE); }},
            [&] {
                CResourceSwitch language(kResourceLanguage);
                return CAboutDlg(frame).DoModal();
            });
    EXPECT_GT(about.right - about.left, 300);
    EXPECT_GT(about.bottom - about.top, 250);
    EXPECT_GT(aboutColours, 4u);
    EXPECT_TRUE(aboutSaved);

    // The tool bar's file menu, open at the top left of the frame.
    RECT menu{};
    size_t menuColours = 0;
    RunWith({[] {}, [] {},
             [&] {
                 if (HWND w = FindWindowA("#32768", nullptr); w && IsWindowVisible(w)) {
                     GetWindowRect(w, &menu);
                     display::SaveWindowPng(w, Output("file-menu"));
                     menuColours = ColoursOf(Output("file-menu"));
                 }
             },
             [] { PressKey(VK_ESCAPE); }},
            [&] {
                frame->DoPopupMenuById(402, 200, 100, 0xFFFF);
                return 0;
            });
    EXPECT_GT(menu.right - menu.left, 80) << "the file menu showed";
    EXPECT_GT(menu.bottom - menu.top, 60);
    EXPECT_GT(menuColours, 4u);
}

} // namespace
} // namespace app_test

namespace app_test {
namespace {

// The recent storyboards appear in the file menu as the owner-drawn items
// the skinned menu paints, and the list goes to the profile.
TEST_F(ShellWindowsTest, RecentFilesAppearOwnerDrawnInTheFileMenuAndReachTheProfile)
{
    JoinShellWindows();
    ASSERT_TRUE(Start());
    CWnd* frame = m_app->m_pMainWnd;
    ASSERT_NE(frame, nullptr);
    const std::string older = Path("home/Documents/older.sbd");
    const std::string newer = Path("home/Documents/newer.sbd");
    std::ofstream(older) << "x";
    std::ofstream(newer) << "x";
    m_app->AddToRecentFileList(older.c_str());
    m_app->AddToRecentFileList(newer.c_str());

    HMENU menus = LoadMenuA(GetLanguageResourceModule(), MAKEINTRESOURCEA(402));
    ASSERT_NE(menus, nullptr);
    HMENU file = GetSubMenu(menus, 0);
    ASSERT_NE(file, nullptr);
    SendMessageA(frame->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);

    for (UINT id : {ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 1}) {
        SCOPED_TRACE(id);
        EXPECT_NE(GetMenuState(file, id, MF_BYCOMMAND), 0xFFFFFFFFu) << "the recent file has its item";
        EXPECT_TRUE(GetMenuState(file, id, MF_BYCOMMAND) & MF_OWNERDRAW);
    }
    EXPECT_EQ(m_app->GetProfileString("Recent File List", "File1", ""), CString(newer.c_str()));
    EXPECT_EQ(m_app->GetProfileString("Recent File List", "File2", ""), CString(older.c_str()));
    DestroyMenu(menus);
}

} // namespace
} // namespace app_test

namespace app_test {
namespace {

// A menu id the language module lacks shows nothing; with a debug level the
// frame says so in the program's log.
TEST_F(ShellWindowsTest, AnUnknownPopupMenuIsLoggedAndShowsNothing)
{
    WriteNumber(HKEY_CURRENT_USER, "Software\\QOR\\KESTRELO\\General Options", "Debug Log", 1);
    JoinShellWindows();
    ASSERT_TRUE(Start());
    auto* frame = dynamic_cast<CSBWindow*>(m_app->m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    frame->DoPopupMenuById(9999, 200, 100, 0xFFFF);
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr);
    EXPECT_EQ(Stop(), 0);
    std::ifstream in(Path("tmp/Kestrelon.log"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("DoPopupMenu: unable to load resource\r\n"), std::string::npos) << text;
}

} // namespace
} // namespace app_test
