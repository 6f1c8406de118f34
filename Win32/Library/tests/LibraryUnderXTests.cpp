// The library window on a real desktop: a host window holding the library
// under a virtual X server of the test's own, through the sdl back end,
// with a library of generated stills in icons-with-names mode and the
// recent-library list open; driven by injected input. The snapshots are
// kept in the build's test folder.

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Outside/Testing/CdImages.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Win/Shell/ShellSeams.h"
#include "Win32/Library/CDAudioPlayer.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "tests/support/TempDir.h"

namespace {

using library_test::LibraryWindowTest;
using library_test::TestApplication;
using win::user::InjectMouseButton;
using win::user::InjectMouseMove;
using win::user::MouseButton;

class LibraryUnderX : public LibraryWindowTest {
protected:
    void SetUp() override
    {
        m_x.Open();
    }
    void TearDown() override
    {
        DestroyLibrary();
        if (m_parent.GetSafeHwnd())
            m_parent.DestroyWindow();
        m_x.Close();
    }
    void Settle()
    {
        for (int i = 0; i < 20; ++i) {
            user_test::PumpUntilIdle();
            Sleep(10);
        }
    }
    void ClickAt(CWnd& window, CPoint client)
    {
        window.ClientToScreen(&client);
        InjectMouseMove(client);
        InjectMouseButton(MouseButton::Left, true, client);
        InjectMouseButton(MouseButton::Left, false, client);
        Settle();
    }
    // Saves the window's snapshot and checks its size and that it is not
    // one flat colour.
    void KeepSnapshot(HWND window, const std::string& name, LONG width, LONG height)
    {
        const std::string shot = testing_support::OutputFolder() + "/" + name;
        ASSERT_TRUE(display::SaveWindowPng(window, shot));
        std::vector<DWORD> pixels;
        LONG shotWidth = 0, shotHeight = 0;
        ASSERT_TRUE(display::ReadPng(shot, &pixels, &shotWidth, &shotHeight));
        EXPECT_EQ(shotWidth, width);
        EXPECT_EQ(shotHeight, height);
        ASSERT_FALSE(pixels.empty());
        EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [&](DWORD p) { return p != pixels.front(); }),
                  static_cast<std::ptrdiff_t>(pixels.size() / 10))
            << name << " is a flat picture";
    }

    display_test::XDesktop m_x;
};

TEST_F(LibraryUnderX, TheLibraryShowsItsMediaAndTheRecentList)
{
    TestApplication().WriteProfileInt("Library", "NumRecent", 2);
    TestApplication().WriteProfileString("Library", "1", "/libraries/Holidays.kll");
    TestApplication().WriteProfileString("Library", "2", "/libraries/Family.kll");
    library_test::RecordingLibraryWnd& library = MakeLibrary(420, 600);
    CLibraryCategory* video = library.GetCategory("Video");
    for (int i = 0; i < 7; ++i)
        video->InsertItem(new CLibrarySceneItem(Still("still" + std::to_string(i) + ".bmp").c_str(), nullptr), -1,
                          false);
    library.ShowCategory("Video");
    CLibraryItemView& view = *library.GetItemView();
    view.SetViewMode(LibraryViewMode::IconsWithNames);
    view.UpdateLayout(true);
    video->GetAt(2)->ModifyFlags(1, 0);
    Settle();
    KeepSnapshot(m_parent.GetSafeHwnd(), "library-window-x.png", 1024, 768);

    // A click on the second tab, then on the report button.
    const CRect tabs = library.GetTabsRect();
    ClickAt(library, CPoint(tabs.left + library.GetTabOffset(1) + 10, tabs.top + 8));
    EXPECT_EQ(library.GetCurrentTab(), 1);
    EXPECT_EQ(view.GetCategory()->GetName(), CString("Audio"));
    ClickAt(library, library.GetButton(CLibraryWnd::kViewReport).m_rect.CenterPoint());
    EXPECT_EQ(view.GetViewMode(), LibraryViewMode::Report);

    // A drag begun on an item of the first tab.
    ClickAt(library, CPoint(tabs.left + library.GetTabOffset(0) + 10, tabs.top + 8));
    view.SetViewMode(LibraryViewMode::IconsWithNames);
    view.UpdateLayout(true);
    Settle();
    CRect thumb;
    view.GetItemRect(0, thumb, true);
    CPoint start = thumb.CenterPoint();
    view.ClientToScreen(&start);
    // Over the item view the library window lets the mouse go, so the press
    // reaches the item view.
    InjectMouseMove(start);
    Settle();
    InjectMouseButton(MouseButton::Left, true, start);
    InjectMouseMove(CPoint(start.x + 40, start.y + 40));
    InjectMouseButton(MouseButton::Left, false, CPoint(start.x + 40, start.y + 40));
    Settle();
    EXPECT_NE(std::find(m_host.m_calls.begin(), m_host.m_calls.end(), "drag 2"), m_host.m_calls.end());

    CLibraryDropdown& dropdown = library.GetDropdown();
    CPoint corner(library.GetPathRect().left, library.GetPathRect().bottom);
    library.ClientToScreen(&corner);
    ASSERT_TRUE(dropdown.Open(&library, corner));
    while (dropdown.Unroll())
        Settle();
    Settle();
    const CRect target = dropdown.GetTargetRect();
    KeepSnapshot(dropdown.GetSafeHwnd(), "library-dropdown-x.png", target.Width(), target.Height());
    dropdown.SendMessage(WM_CLOSE);
}

// The storyboard view's side of the library, which also notes what the
// library looks like as it asks for an item's menu.
class MenuWatchingHost : public library_test::RecordingViewHost {
public:
    void ShowPopupMenu(UINT menuId, int x, int y, UINT mask) override
    {
        RecordingViewHost::ShowPopupMenu(menuId, x, y, mask);
        if (onMenu)
            onMenu();
    }
    std::function<void()> onMenu;
};

// What a view's pixels of an item's rectangle are now.
std::vector<DWORD> ItemPixels(CLibraryItemView& view, int index)
{
    std::vector<DWORD> pixels;
    LONG width = 0, height = 0;
    EXPECT_TRUE(display::WindowPixels(view.GetSafeHwnd(), pixels, width, height));
    CRect item;
    view.GetItemRect(index, item, false);
    std::vector<DWORD> inside;
    for (LONG y = std::max<LONG>(item.top, 0); y < std::min<LONG>(item.bottom, height); ++y)
        for (LONG x = std::max<LONG>(item.left, 0); x < std::min<LONG>(item.right, width); ++x)
            inside.push_back(pixels[static_cast<size_t>(y * width + x)]);
    return inside;
}

// A right-click on an item that is not selected, by the X server's own
// input: as its menu is asked for, the item alone is selected (the one
// selected before is let go), the view has the focus and shows the new
// selection, and the storyboard view's buttons and status bar have heard
// of it, so that the menu offers what the item allows.
TEST_F(LibraryUnderX, ARightClickSelectsTheItemBeforeItsMenuShows)
{
    library_test::RecordingLibraryWnd& library = MakeLibrary(420, 600);
    CLibraryCategory* video = library.GetCategory("Video");
    for (int i = 0; i < 4; ++i)
        video->InsertItem(new CLibrarySceneItem(Still("right" + std::to_string(i) + ".bmp").c_str(), nullptr), -1,
                          false);
    library.ShowCategory("Video");
    CLibraryItemView& view = *library.GetItemView();
    view.SetViewMode(LibraryViewMode::IconsWithNames);
    view.UpdateLayout(true);
    video->GetAt(0)->ModifyFlags(1, 0);
    view.Invalidate(TRUE);
    m_parent.SetFocus();
    Settle();
    const std::vector<DWORD> before[] = {ItemPixels(view, 0), ItemPixels(view, 2)};

    MenuWatchingHost host;
    SetLibraryViewHost(&host);
    bool asked = false;
    std::vector<int> selected;
    bool focused = false;
    bool drawn[2] = {};
    int updates = 0;
    host.onMenu = [&] {
        asked = true;
        for (int i = 0; i < video->GetCount(); ++i)
            if (video->GetAt(i)->GetFlags() & 1)
                selected.push_back(i);
        focused = ::GetFocus() == view.GetSafeHwnd();
        drawn[0] = ItemPixels(view, 0) != before[0];
        drawn[1] = ItemPixels(view, 2) != before[1];
        updates = host.m_nButtonUpdates;
    };
    CRect item;
    view.GetItemRect(2, item, true);
    CPoint at = item.CenterPoint();
    view.ClientToScreen(&at);
    m_x->FakeMove(at.x, at.y);
    Settle();
    m_x->FakeButton(3, true);
    m_x->FakeButton(3, false);
    const DWORD start = GetTickCount();
    while (!asked && GetTickCount() - start < 30000)
        Settle();
    SetLibraryViewHost(&m_host);
    ASSERT_TRUE(asked) << "the right-click asks for the item's menu";
    EXPECT_EQ(host.m_calls.back().rfind("menu 140 ", 0), 0u) << host.m_calls.back();
    EXPECT_EQ(selected, std::vector<int>{2});
    EXPECT_TRUE(focused) << "the view takes the focus";
    EXPECT_TRUE(drawn[0]) << "the item let go is drawn unselected before the menu";
    EXPECT_TRUE(drawn[1]) << "the item is drawn selected before the menu";
    EXPECT_GT(updates, 0) << "the buttons and the status bar follow the selection";
    EXPECT_EQ(library.GetSingleSelection(), 2) << "the menu's commands act on the item";
}

TEST_F(LibraryUnderX, TheCdPanelShowsTheDiscsTracksWhilePlaying)
{
    // The track played lasts longer than the wait for its clock may take,
    // so that it is still playing whenever the clock is read.
    constexpr DWORD kClockWait = 30000;
    constexpr int kPlayedSeconds = 45;
    const std::string image =
        cd_fixtures::WriteCdImage(m_folder.Path(), "disc", {{150}, {300}, {75 * kPlayedSeconds}});
    cd_fixtures::ScopedCdDrives drives({image});
    QKLCDCtrlPanel::SetRescanCountdown(100);
    const CDAudioPlayerFactory previous = SetCDAudioPlayerFactory(nullptr);
    CCDAudioPlayer::InstallFactory();
    {
        QKLCDCtrlPanel panel;
        const RECT bounds{10, 10, 355, 100};
        ASSERT_TRUE(panel.Create(&Host(), 53351, &bounds, 0, nullptr));
        ASSERT_TRUE(panel.ResetPlayer());
        Settle();
        auto& player = *static_cast<CCDAudioPlayer*>(panel.GetPlayer());
        EXPECT_EQ(panel.GetTrackList()->GetCount(), 3);
        player.SelectTrack(2);
        ASSERT_TRUE(player.Play());
        // The panel's clock shows the position played.
        const DWORD start = GetTickCount();
        while (std::string(panel.GetLabel(1).GetString()) == "0:00" && GetTickCount() - start < kClockWait)
            Settle();
        EXPECT_NE(std::string(panel.GetLabel(1).GetString()), "0:00");
        EXPECT_TRUE(player.IsPlaying());
        Host().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Settle();
        const std::string shot = testing_support::OutputFolder() + "/library-cd-panel-x.png";
        ASSERT_TRUE(display::SaveWindowPng(Host().GetSafeHwnd(), shot));
        std::vector<DWORD> pixels;
        LONG width = 0, height = 0;
        ASSERT_TRUE(display::ReadPng(shot, &pixels, &width, &height));
        ASSERT_EQ(width, 1024);
        std::vector<DWORD> colours;
        for (LONG y = bounds.top; y < bounds.bottom; ++y)
            for (LONG x = bounds.left; x < bounds.right; ++x)
                colours.push_back(pixels[static_cast<size_t>(y * width + x)]);
        std::sort(colours.begin(), colours.end());
        colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
        EXPECT_GE(colours.size(), 8u) << "the panel is drawn in its skin";
        player.Stop();
    }
    SetCDAudioPlayerFactory(previous);
    QKLCDCtrlPanel::SetRescanCountdown(0);
}

} // namespace

namespace {

// A library whose file dialogs are the real skinned ones.
class NativeDialogLibrary : public library_test::RecordingLibraryWnd {
public:
    INT_PTR RunFileDialog(CFileDialog& dialog) override { return CLibraryWnd::RunFileDialog(dialog); }
};

display_test::XServer* g_server = nullptr;
std::vector<std::string> g_nativeTitles;

// What the display thread handed over of a desktop drop.
std::mutex g_dropLock;
std::vector<std::string> g_droppedPaths;
POINT g_dropPoint{};

TEST_F(LibraryUnderX, FilesDraggedFromTheDesktopGoIntoTheLibraryTheyBring)
{
    const CString other = LibraryPath("Dropped library.kll");
    {
        CLibraryWnd saved;
        saved.GetCategory("Video")->InsertItem(new CLibrarySceneItem(Still("old.bmp").c_str(), nullptr), -1, false);
        ASSERT_TRUE(saved.SaveLibraryFile(other));
    }
    const std::string first = Still("my clip \xc3\xa9t\xc3\xa9.bmp");
    const std::string second = Still("second.bmp");
    library_test::RecordingLibraryWnd& library = MakeLibrary(420, 600);
    Settle();
    const auto host = m_x->FindByTitle("host");
    ASSERT_TRUE(host);
    CPoint inside(200, 200);
    library.ClientToScreen(&inside);
    {
        std::lock_guard<std::mutex> guard(g_dropLock);
        g_droppedPaths.clear();
    }
    // The drop as the display thread hands it to the shell: the files in
    // the source's order, names decoded, at the pointer.
    win::user::SetFileDropHandler([](const std::vector<std::string>& paths, POINT at) {
        std::lock_guard<std::mutex> guard(g_dropLock);
        g_droppedPaths = paths;
        g_dropPoint = at;
        return true;
    });
    const bool finished = m_x->DragFiles(host->id, inside.x, inside.y, {first, second, static_cast<LPCSTR>(other)},
                                         [this] { Settle(); });
    // The display library answers the drag's end before it hands the files
    // on: the display thread may take them a moment later.
    const auto handed = [] {
        std::lock_guard<std::mutex> guard(g_dropLock);
        return !g_droppedPaths.empty();
    };
    for (int i = 0; i < 100 && finished && !handed(); ++i)
        Settle();
    win::user::SetFileDropHandler(
        [](const std::vector<std::string>& paths, POINT at) { return win::shell::DropFiles(paths, at); });
    ASSERT_TRUE(finished);
    std::vector<std::string> paths;
    POINT at{};
    {
        std::lock_guard<std::mutex> guard(g_dropLock);
        paths = g_droppedPaths;
        at = g_dropPoint;
    }
    EXPECT_EQ(paths, (std::vector<std::string>{first, second, static_cast<LPCSTR>(other)}));
    // The drop lands where the drag left the pointer.
    EXPECT_EQ(at.x, inside.x);
    EXPECT_EQ(at.y, inside.y);

    // The shell posts it to the accepting window under that point.
    ASSERT_TRUE(win::user::InjectFileDrop(paths, at));
    for (int i = 0; i < 100 && library.m_calls.empty(); ++i)
        Settle();
    ASSERT_EQ(library.m_calls, std::vector<std::string>{"dropped 3"});
    // Last to first: the library was loaded, then the media went into it.
    EXPECT_EQ(library.GetLibraryFileName(), other);
    CLibraryCategory* video = library.GetCategory("Video");
    ASSERT_EQ(video->GetCount(), 3);
    EXPECT_EQ(std::string(video->GetAt(1)->GetPath()), second);
    EXPECT_EQ(std::string(video->GetAt(2)->GetPath()), first);
}

TEST_F(LibraryUnderX, TheAddButtonOpensTheImportDialogAsANativeWindow)
{
    auto library = std::make_unique<NativeDialogLibrary>();
    ASSERT_TRUE(library->Create(&Host(), CRect(0, 0, 420, 600), 100));
    library->m_bRealImport = true;
    Settle();
    g_server = m_x.get();
    g_nativeTitles.clear();
    // While the dialog runs its own loop: the X windows are listed until
    // the dialog's own shows (the display thread maps it in its own time,
    // later on a loaded machine), and the dialog is cancelled.
    auto dialogShown = [] {
        g_nativeTitles.clear();
        for (const display_test::XWindowInfo& window : g_server->TopLevelWindows())
            if (window.viewable)
                g_nativeTitles.push_back(window.title);
        return std::any_of(g_nativeTitles.begin(), g_nativeTitles.end(),
                           [](const std::string& t) { return t != "host"; });
    };
    auto cancel = [] {
        HWND dialog = display_test::WindowOnTop();
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDCANCEL)));
    };
    display_test::RunScript({{cancel, dialogShown, "the dialog's native window shown, then Cancel"}}, [&] {
        CPoint add = library->GetButton(CLibraryWnd::kAdd).m_rect.CenterPoint();
        library->ClientToScreen(&add);
        InjectMouseMove(add);
        Settle();
        InjectMouseButton(MouseButton::Left, true, add);
        InjectMouseButton(MouseButton::Left, false, add);
        Settle();
    });
    g_server = nullptr;
    EXPECT_GE(g_nativeTitles.size(), 2u) << "the host and the dialog are windows of the desktop";
    EXPECT_NE(std::find_if(g_nativeTitles.begin(), g_nativeTitles.end(), [](const std::string& t) { return t != "host"; }),
              g_nativeTitles.end());
    library->DestroyWindow();
}

} // namespace
