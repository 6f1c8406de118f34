// The program under a virtual X server as a user meets it: the question
// to save changes over the main frame when it is closed, and a range drag
// from the strip held over a cell. Both pictures are kept in build/tests.
// Then as a new user: a storyboard saved as a name typed without extension,
// a new one, the first opened again from the open dialog and from the
// recent files, and the help contents opened in the browser.

#include <set>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Win/CommDlg/CommDlg.h"
#include "Platform/Win/Shell/ShellSeams.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/ShellJoin.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/StoryboardCell.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "tests/support/TempDir.h"

namespace app_test {
namespace {

std::string Output(const char* name) { return testing_support::OutputFolder() + "/file-commands-" + name + ".png"; }

struct Picture {
    LONG width = 0;
    LONG height = 0;
    std::vector<DWORD> pixels;
    size_t Colours() const { return std::set<DWORD>(pixels.begin(), pixels.end()).size(); }
};

Picture Read(const std::string& file)
{
    Picture picture;
    display::ReadPng(file, &picture.pixels, &picture.width, &picture.height);
    return picture;
}

class FileCommandsUnderX : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        m_x.Open();
    }
    void TearDown() override
    {
        if (m_app)
            Stop();
        m_x.Close();
        AppTest::TearDown();
    }

    display_test::XDesktop m_x;
};

TEST_F(FileCommandsUnderX, TheSaveQuestionShowsOverTheFrameAndARangeIsDraggedOntoACell)
{
    CSBWindow* frame = StartMainFrame();
    ASSERT_NE(frame, nullptr);
    CSBView* view = frame->GetSBView();
    CSBDoc* document = frame->GetSBDocument();
    ASSERT_TRUE(view && document && view->GetStrip());
    CStoryboardStrip* strip = view->GetStrip();
    Storyboard& board = *document->GetStoryboard();
    const COLORREF colours[] = {RGB(200, 40, 40), RGB(40, 180, 60), RGB(40, 60, 200), RGB(230, 200, 40)};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(board.SetItem(new Scene(colours[i]), 2 * i), 0);
    board.SetModified(TRUE);
    view->Strip().RedrawStrip();
    user_test::PumpUntilIdle();

    // Closing asks; Cancel keeps the program and the storyboard.
    const std::string questionPng = Output("save-question");
    bool questionSeen = false;
    display_test::RunScript({{[&] {
                                  HWND question = display_test::WindowOnTop();
                                  questionSeen = display::SaveDesktopPng(questionPng);
                                  PostMessageA(question, WM_COMMAND, IDCANCEL, 0);
                              },
                              [] {
                                  HWND question = display_test::WindowOnTop();
                                  char windowClass[16] = {};
                                  GetClassNameA(question, windowClass, sizeof windowClass);
                                  return IsWindowVisible(question) && std::string(windowClass) == "#32770";
                              },
                              "the save question kept, then Cancel"}},
                            [&] {
                                frame->SendMessage(WM_CLOSE, 0, 0);
                                user_test::PumpUntilIdle();
                            });
    ASSERT_TRUE(questionSeen);
    EXPECT_TRUE(IsWindow(frame->m_hWnd));
    EXPECT_TRUE(document->IsStoryboardModified());
    const Picture question = Read(questionPng);
    EXPECT_EQ(question.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(question.height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GT(question.Colours(), 20u);

    // Scene 0 pressed and dragged with the mouse onto the cell of slot 6:
    // the range moves there.
    {
        const StoryboardItem* red = document->GetItem(0);
        strip->Select(0);
        user_test::PumpUntilIdle();
        CRect from, onto;
        strip->GetCellForSlot(0)->GetWindowRect(&from);
        strip->GetCellForSlot(6)->GetWindowRect(&onto);
        const POINT press{from.left + 30, from.top + 30};
        const POINT drop{onto.left + 30, onto.top + 30};
        // The pointer arrives first: a window it leaves (the library follows
        // the pointer over its frame) lets the mouse go before the press.
        win::user::InjectMouseMove(press);
        user_test::PumpUntilIdle();
        win::user::InjectMouseButton(win::user::MouseButton::Left, true, press);
        user_test::PumpUntilIdle();
        for (int step = 1; step <= 8; ++step) {
            win::user::InjectMouseMove(POINT{press.x + (drop.x - press.x) * step / 8, press.y});
            user_test::PumpUntilIdle();
        }
        EXPECT_EQ(GetCapture(), view->m_hWnd) << "the view carries the drag";
        win::user::InjectMouseButton(win::user::MouseButton::Left, false, drop);
        user_test::PumpUntilIdle();
        // The drag has let the mouse go. The X server's own pointer, which
        // the display reports as it moves, may rest over the library's
        // frame, which then follows it.
        EXPECT_NE(GetCapture(), view->m_hWnd);
        EXPECT_NE(document->GetItem(0), red) << "the first scene moved";
    }

    // A range drag from the strip held over the cell of slot 6: the cell
    // shows its insertion mark and the view the drop cursor.
    CRect to;
    strip->GetCellForSlot(6)->GetWindowRect(&to);
    CPoint over(to.left + 30, to.top + 30);
    view->ScreenToClient(&over);
    ASSERT_TRUE(view->Drag().BeginDrag(3, strip));
    EXPECT_EQ(GetCapture(), view->m_hWnd) << "the view carries the drag";
    view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(over.x, over.y));
    user_test::PumpUntilIdle();
    const std::string drag = Output("drag");
    ASSERT_TRUE(display::SaveDesktopPng(drag));
    const Picture dragging = Read(drag);
    EXPECT_EQ(dragging.width, question.width);
    EXPECT_NE(dragging.pixels, question.pixels);
    // The strip prepared no range (no cell was pressed): nothing moves.
    const StoryboardItem* first = document->GetItem(0);
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(over.x, over.y));
    user_test::PumpUntilIdle();
    EXPECT_NE(GetCapture(), view->m_hWnd);
    EXPECT_EQ(document->GetItem(0), first);
    EXPECT_TRUE(view->Drag().BeginDrag(3, strip)) << "the next drag may start";
    view->SendMessage(WM_CANCELMODE, 0, 0);
}

TEST_F(FileCommandsUnderX, ANewUserSavesStartsAgainAndReopensFromTheRecentFiles)
{
    CSBWindow* frame = StartMainFrame();
    ASSERT_NE(frame, nullptr);
    CSBDoc* document = frame->GetSBDocument();
    ASSERT_NE(document, nullptr);
    Storyboard& board = *document->GetStoryboard();
    ASSERT_EQ(board.SetItem(new Scene(RGB(200, 40, 40)), 0), 0);
    ASSERT_EQ(board.SetItem(new Scene(RGB(40, 60, 200)), 2), 0);
    board.SetModified(TRUE);
    frame->GetSBView()->Strip().RedrawStrip();
    user_test::PumpUntilIdle();
    const auto command = [frame](UINT id) {
        frame->SendMessage(WM_COMMAND, id, 0);
        user_test::PumpUntilIdle();
        return 0;
    };
    // The file dialog's name box filled as typed, then Enter.
    const auto typeName = [](std::string name) {
        return std::function<void()>([name] {
            HWND dialog = GetActiveWindow();
            SetDlgItemTextA(dialog, edt1, name.c_str());
            SetFocus(GetDlgItem(dialog, edt1));
            PressKey(VK_RETURN);
        });
    };

    // Save as: a name without extension gets ".sbd".
    const std::string saved = Documents() + "First.sbd";
    RunWith({typeName(Documents() + "First")}, [&] { return command(105); });
    ASSERT_TRUE(fs::exists(saved)) << "the typed name ends in .sbd";
    EXPECT_FALSE(fs::exists(Documents() + "First.*.sbd"));
    EXPECT_FALSE(document->IsStoryboardModified());
    CString title;
    frame->GetWindowText(title);
    EXPECT_STREQ(title, "Kestrelon - First.sbd");
    ASSERT_NE(m_app->m_pRecentFileList, nullptr);
    EXPECT_STREQ((*m_app->m_pRecentFileList)[0], saved.c_str());
    // The folder is kept with its separator.
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "SOFTWARE\\QOR\\Kestrelon\\Directories", "Last Storyboard Path"),
              Documents());

    // New: nothing changed since the save, so no question.
    m_boxes.clear();
    command(101);
    EXPECT_TRUE(document->IsStoryboardEmpty());
    // Open through the dialog.
    RunWith({typeName(saved)}, [&] { return command(102); });
    EXPECT_EQ(document->GetLastIndex(), 2);
    EXPECT_STREQ(document->GetPathName(), saved.c_str());
    // New again, then the first of the recent files from the tool bar's
    // file menu: a click on its tab, and the keys to the entry.
    command(101);
    ASSERT_TRUE(document->IsStoryboardEmpty());
    const CRect bar = frame->GetSBView()->GetLayout().ToolBar();
    POINT fileTab{bar.left + 10 + 37, bar.top + 24 + 10};
    frame->GetSBView()->ClientToScreen(&fileTab);
    // The recent file is the menu's last item but one: up twice from the
    // top wraps to it. Escape afterwards closes a menu the keys left open.
    const auto chooseRecentFile = [] {
        PressKey(VK_UP);
        PressKey(VK_UP);
        PressKey(VK_RETURN);
    };
    RunWith({chooseRecentFile, [] { PressKey(VK_ESCAPE); }}, [&] {
        win::user::InjectMouseMove(fileTab);
        user_test::PumpUntilIdle();
        win::user::InjectMouseButton(win::user::MouseButton::Left, true, fileTab);
        user_test::PumpUntilIdle();
        win::user::InjectMouseButton(win::user::MouseButton::Left, false, fileTab);
        user_test::PumpUntilIdle();
        return 0;
    });
    user_test::PumpUntilIdle();
    EXPECT_EQ(document->GetLastIndex(), 2);
    EXPECT_STREQ(document->GetPathName(), saved.c_str());
    EXPECT_TRUE(m_boxes.empty()) << "nobody was asked anything";
    const std::string reopened = Output("new-user-reopened");
    ASSERT_TRUE(display::SaveDesktopPng(reopened));
    const Picture picture = Read(reopened);
    EXPECT_EQ(picture.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_GT(picture.Colours(), 20u);

    // Help contents open the program's help page in the browser.
    std::vector<std::vector<std::string>> launched;
    win::shell::SetLauncher([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    const std::string help = std::string(KESTRELON_PROGRAM_MODULES) + "/Kestrelon.HLP";
    LPCSTR previousHelp = m_app->m_pszHelpFilePath;
    m_app->m_pszHelpFilePath = help.c_str();
    command(161);
    m_app->m_pszHelpFilePath = previousHelp;
    win::shell::SetLauncher({});
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0],
              (std::vector<std::string>{"xdg-open", std::string(KESTRELON_PROGRAM_MODULES) + "/Kestrelon.chm/index.htm"}));
}

} // namespace
} // namespace app_test
