/*
 * Runs the program's question dialogs modally and checks the answer that each way of closing them
 * gives. A test hands RunWith a list of steps and a call that blocks in the dialog; the steps
 * press keys, click controls or read the active window while that call is waiting. What a step
 * reads goes into locals captured by reference, which are checked after the dialog has closed. The
 * last test starts the main frame and reaches its question by closing the window.
 */
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Toolkit/KeepSceneDlg.h"
#include "Win32/Toolkit/MessageBoxDialog.h"
#include "Win32/Toolkit/MessageDlg.h"
#include "tests/support/TempDir.h"

namespace app_test {
namespace {

// The dialogs run over a started application: its modules and its skin.
class QuestionDialogTest : public AppTest {
protected:
    void SetUp() override
    {
        // The application can be started only on the world that the base class sets up, so this
        // call comes first.
        AppTest::SetUp();
        ASSERT_TRUE(Start());
    }
};

using Steps = std::vector<std::function<void()>>;

TEST_F(QuestionDialogTest, TheMessageDialogAnswersByButtonKeyAndCloseBox)
{
    // `first` and `second` say whether those two buttons are enabled, `answer` is the expected
    // result of DoModal and `remember` the expected state of the box afterwards.
    struct Case {
        const char* name;
        BOOL first;
        BOOL second;
        Steps steps;
        int answer;
        int remember;
    };
    // The first button answers 1, the second 2 and the third 0. Enter gives 1 and Escape 2 even
    // when both buttons are disabled, and the close box counts as Escape. The remembered case
    // needs two steps: tick the box, then close by the third button, giving answer 0 with remember
    // 1.
    const Case cases[] = {
        {"Enter", TRUE, TRUE, {[] { PressKey(VK_RETURN); }}, 1, 0},
        {"Escape", TRUE, TRUE, {[] { PressKey(VK_ESCAPE); }}, 2, 0},
        {"Enter, both disabled", FALSE, FALSE, {[] { PressKey(VK_RETURN); }}, 1, 0},
        {"Escape, both disabled", FALSE, FALSE, {[] { PressKey(VK_ESCAPE); }}, 2, 0},
        {"first button", TRUE, TRUE, {[] { ClickControl(CMessageDlg::IDC_FIRST); }}, 1, 0},
        {"second button", TRUE, TRUE, {[] { ClickControl(CMessageDlg::IDC_SECOND); }}, 2, 0},
        {"third button, remembered", TRUE, TRUE,
         {[] { ClickControl(CMessageDlg::IDC_REMEMBER); }, [] { ClickControl(CMessageDlg::IDC_THIRD); }}, 0, 1},
        {"close box", TRUE, TRUE, {[] { PostMessageA(GetActiveWindow(), WM_CLOSE, 0, 0); }}, 2, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        CMessageDlg dialog("/clips/gone.avi", "", each.first, each.second, nullptr);
        std::string title;
        std::string text;
        // Neither TRUE nor FALSE, so the comparison below fails if the reading step never ran.
        BOOL firstEnabled = -1;
        Steps steps = {[&] {
            char buffer[256] = {};
            GetWindowTextA(GetActiveWindow(), buffer, sizeof buffer);
            title = buffer;
            GetDlgItemTextA(GetActiveWindow(), CMessageDlg::IDC_TEXT, buffer, sizeof buffer);
            text = buffer;
            firstEnabled = IsWindowEnabled(GetDlgItem(GetActiveWindow(), CMessageDlg::IDC_FIRST));
        }};
        // The reading step stays in front, since the case's own steps close the dialog and leave
        // nothing to read.
        steps.insert(steps.end(), each.steps.begin(), each.steps.end());
        const INT_PTR answer = RunWith(steps, [&] { return dialog.DoModal(); });
        EXPECT_EQ(answer, each.answer);
        EXPECT_EQ(dialog.m_nRemember, each.remember);
        EXPECT_EQ(title, "Missing Media") << "an empty title keeps the template's";
        EXPECT_EQ(text, "/clips/gone.avi");
        EXPECT_EQ(firstEnabled, each.first);
    }
    // The counterpart of the empty title above: a title that is given replaces the template's.
    CMessageDlg titled("", "Library", TRUE, TRUE, nullptr);
    std::string title;
    RunWith({[&] {
                 char buffer[256] = {};
                 GetWindowTextA(GetActiveWindow(), buffer, sizeof buffer);
                 title = buffer;
             },
             [] { PressKey(VK_ESCAPE); }},
            [&] { return titled.DoModal(); });
    EXPECT_EQ(title, "Library");
}

TEST_F(QuestionDialogTest, TheKeepSceneDialogAnswersByFocusButtonAndCancel)
{
    struct Case {
        const char* name;
        Steps steps;
        int answer;
    };
    // Add answers 10, save 11 and discard 12, whether clicked or reached by focus and Enter. Focus
    // and key are separate steps, so the focus has moved before Enter arrives. Escape and the
    // close box both give 2, the value of IDCANCEL.
    const Case cases[] = {
        {"Enter on save", {[] { FocusControl(CKeepSceneDlg::IDC_SAVE); }, [] { PressKey(VK_RETURN); }}, 11},
        {"Enter on add", {[] { FocusControl(CKeepSceneDlg::IDC_ADD); }, [] { PressKey(VK_RETURN); }}, 10},
        {"Enter on discard", {[] { FocusControl(CKeepSceneDlg::IDC_DISCARD); }, [] { PressKey(VK_RETURN); }}, 12},
        {"click add", {[] { ClickControl(CKeepSceneDlg::IDC_ADD); }}, 10},
        {"click save", {[] { ClickControl(CKeepSceneDlg::IDC_SAVE); }}, 11},
        {"click discard", {[] { ClickControl(CKeepSceneDlg::IDC_DISCARD); }}, 12},
        {"Escape", {[] { PressKey(VK_ESCAPE); }}, 2},
        {"close box", {[] { PostMessageA(GetActiveWindow(), WM_CLOSE, 0, 0); }}, 2},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        CKeepSceneDlg dialog(nullptr);
        EXPECT_EQ(RunWith(each.steps, [&] { return dialog.DoModal(); }), each.answer);
    }
}

TEST_F(QuestionDialogTest, TheFrameworkMessageBoxIsTheSkinnedOne)
{
    // With an empty handler the framework call opens a real box instead of going to the handler
    // that was set. The previous handler is kept to be put back.
    AfxMessageBoxHandler recording = AfxSetMessageBoxHandler({});
    bool skinned = false;
    const int answer = RunWith({[&] {
                                    // The permanent map holds only windows that have a C++ object
                                    // of their own, so the cast tests the real class of the box.
                                    CWnd* box = CWnd::FromHandlePermanent(GetActiveWindow());
                                    skinned = dynamic_cast<KLMsgBoxDialog*>(box) != nullptr;
                                },
                                [] { PressKey(VK_RETURN); }},
                               [] { return AfxMessageBox("Hello", MB_OK); });
    // Put back before the checks, so that later message boxes meet the usual handler again.
    AfxSetMessageBoxHandler(recording);
    EXPECT_TRUE(skinned);
    EXPECT_EQ(answer, IDOK);
}

TEST_F(QuestionDialogTest, EachQuestionShowsInTheSkinAndIsKeptAsAPicture)
{
    // `show` is a function and not a result, because each call blocks until its dialog is closed;
    // the picture has to be taken while it runs.
    struct Case {
        const char* name;
        std::function<INT_PTR()> show;
    };
    const Case cases[] = {
        {"message-dialog",
         [] { return CMessageDlg("/clips/gone.avi", "", TRUE, TRUE, nullptr).DoModal(); }},
        {"keep-scene-dialog", [] { return CKeepSceneDlg(nullptr).DoModal(); }},
        {"message-box", [] { return static_cast<INT_PTR>(SkinnedMessageBox("The clip is missing.", MB_YESNO, 0)); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ExpectKeptAsPicture(testing_support::OutputFolder() + "/shell-" + each.name + ".png", each.show);
    }
}

// The question asked when the program closes over a changed storyboard.
class CloseQuestionTest : public AppTest {};

TEST_F(CloseQuestionTest, ALongStoryboardPathGivesWayInItsFoldersAndItsNameStaysWhole)
{
    CSBWindow* frame = StartMainFrame();
    ASSERT_NE(frame, nullptr);
    CSBDoc* document = frame->GetSBDocument();
    ASSERT_NE(document, nullptr);
    const std::string name = "Our-trip-to-the-sea.sbd";
    document->SetStoryboardPath(user_test::LongPath(Documents() + "Storyboards", name).c_str());
    Storyboard& board = *document->GetStoryboard();
    ASSERT_EQ(board.SetItem(new Scene(RGB(200, 40, 40)), 0), 0);
    // Marks the board as changed, which is what makes closing the window ask its question.
    board.SetModified(TRUE);

    bool skinned = false;
    bool fits = false;
    std::string shown;
    // SendMessage does not return until the close has been handled, so the box opens and is
    // answered inside this call.
    RunWith({[&] {
                 HWND box = GetActiveWindow();
                 skinned = dynamic_cast<KLMsgBoxDialog*>(CWnd::FromHandlePermanent(box)) != nullptr;
                 HWND text = GetDlgItem(box, KLMsgBoxDialog::kTextStatic);
                 char buffer[1024] = {};
                 GetWindowTextA(text, buffer, sizeof buffer);
                 shown = buffer;
                 fits = user_test::TextFitsItsWindow(text);
             },
             [] { PressKey(VK_ESCAPE); }},
            [&] { frame->SendMessage(WM_CLOSE, 0, 0); });
    EXPECT_TRUE(skinned);
    EXPECT_TRUE(fits) << shown;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. Together with the next two checks it fixes the shape of the text: the path's
    // beginning, dots for the folders left out, then the whole file name and the question.
    EXPECT_EQ(shown.rfind("The storyboard /", 0), 0u) << shown;
    EXPECT_NE(shown.find("...", 0), std::string::npos) << shown;
    EXPECT_NE(shown.find("/" + name + " has changed. Save the changes?"), std::string::npos) << shown;
    EXPECT_TRUE(IsWindow(frame->m_hWnd)) << "Escape cancels the close";
}

} // namespace
} // namespace app_test
