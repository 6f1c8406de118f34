// The keep-scene question in the program: a changed scene previewed that is
// not in the storyboard, and the capture mode asked for. The skinned
// question is answered by injected keys; panels without windows stand for
// the text and capture panels.

#include <filesystem>

#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/ShellJoin.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Sb/Views/EditingModes.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/KeepSceneDlg.h"
#include "Win32/Toolkit/ToolDialog.h"

namespace app_test {
namespace {

// Mode is a template argument, so MakePanel<0> and MakePanel<6> are two plain functions with the
// signature a panel maker needs, and neither has to carry data. Mode 0 gives the panel id 53324,
// any other mode 53328.
template <INT Mode>
KLToolDialog* MakePanel(CWnd*, CPreviewArea*, BOOL, BOOL)
{
    return new KLToolDialog(0, nullptr, Mode == 0 ? 53324 : 53328, ModeOfNumber(Mode));
}

class KeepSceneQuestionTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        InstallModePanelMaker(EditingMode::Text, &MakePanel<0>);
        InstallModePanelMaker(EditingMode::Capture, &MakePanel<6>);
    }
    void TearDown() override
    {
        // The makers are installed through a free function and are not members of the fixture, so
        // they are taken out here, while the application is still up.
        InstallModePanelMaker(EditingMode::Text, nullptr);
        InstallModePanelMaker(EditingMode::Capture, nullptr);
        AppTest::TearDown();
    }
};

TEST_F(KeepSceneQuestionTest, CaptureAsksAndTheAnswerDecidesTheModeAndTheScene)
{
    CSBWindow* frame = StartMainFrame();
    ASSERT_NE(frame, nullptr);
    CSBView* view = frame->GetSBView();
    CSBDoc* document = frame->GetSBDocument();
    ASSERT_NE(view, nullptr);
    CPreviewArea* preview = view->GetPreviewArea();

    using Steps = std::vector<std::function<void()>>;
    const std::string saved = Documents() + "kept scene.scn";
    struct Case {
        const char* name;
        Steps steps;
        // Numbers as ModeNumber gives them: 0 is the text mode each case starts in, 6 the capture
        // mode it asks for.
        INT mode;          // afterwards
        INT slots;         // storyboard slots afterwards
        bool stillPreviewed;
    };
    const Case cases[] = {
        {"Escape keeps the mode", {[] { PressKey(VK_ESCAPE); }}, 0, 0, true},
        {"add to the storyboard",
         {[] { FocusControl(CKeepSceneDlg::IDC_ADD); }, [] { PressKey(VK_RETURN); }}, 6, 1, false},
        // The library saves the scene as a scene file the user names, and
        // the mode changes; a save the user abandons keeps the mode.
        {"save to the library",
         {[] { FocusControl(CKeepSceneDlg::IDC_SAVE); }, [] { PressKey(VK_RETURN); },
          [&] { SetDlgItemTextA(GetActiveWindow(), 1152, saved.c_str()); }, [] { PressKey(VK_RETURN); }},
         6, 0, false},
        {"a save abandoned",
         {[] { FocusControl(CKeepSceneDlg::IDC_SAVE); }, [] { PressKey(VK_RETURN); }, [] { PressKey(VK_ESCAPE); }}, 0,
         0, true},
        {"discard", {[] { FocusControl(CKeepSceneDlg::IDC_DISCARD); }, [] { PressKey(VK_RETURN); }}, 6, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->Modes().SetMode(EditingMode::None);
        // Every case starts from an empty storyboard, so a scene added by the case before cannot
        // count towards the slots expected here.
        document->ClearStoryboard();
        // The scene a case left previewed goes unasked.
        delete preview->DetachScene(TRUE, TRUE);
        Scene loose(RGB(200, 40, 40));
        preview->SetPreviewScene(&loose, 0);
        view->Modes().SetMode(EditingMode::Text);
        ASSERT_EQ(view->Modes().GetMode(), EditingMode::Text);
        auto* previewed = dynamic_cast<Scene*>(preview->GetCurrentItem());
        ASSERT_NE(previewed, nullptr);
        // Index -1 means the previewed scene belongs to no storyboard slot, which is one of the
        // conditions for the question.
        ASSERT_EQ(preview->GetCurrentSlotIndex(), -1);
        previewed->SetChanged(1);
        bool asked = false;
        // This probe runs before the case's own keys, since those close the question. It stays
        // false if the active window has no CWnd object or is another dialog.
        Steps steps = {[&] { asked = CWnd::FromHandlePermanent(GetActiveWindow()) &&
                                     dynamic_cast<CKeepSceneDlg*>(CWnd::FromHandlePermanent(GetActiveWindow()));
                      }};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        // SetMode does not return until the question is answered, so the steps run inside it. Each
        // step is separate because a key may bring up the window the next one needs: Return on
        // Save opens the dialog whose field 1152 takes the file name.
        RunWith(steps, [&] {
            view->Modes().SetMode(EditingMode::Capture);
            return 0;
        });
        EXPECT_TRUE(asked);
        EXPECT_EQ(ModeNumber(view->Modes().GetMode()), c.mode);
        // The last index of an empty storyboard is -1, which gives 0 slots; after one scene is
        // added it is 0, which gives 1.
        EXPECT_EQ(document->GetLastIndex() + 1, c.slots);
        EXPECT_EQ(preview->GetCurrentItem() != nullptr, c.stillPreviewed);
        if (std::string(c.name) == "save to the library") {
            EXPECT_TRUE(std::filesystem::exists(saved)) << "the scene file is written";
            EXPECT_TRUE(view->GetLibrary()->IsInLibrary(saved.c_str())) << "and is an item of the library";
        }
    }
    delete preview->DetachScene(TRUE, TRUE);
    view->Modes().SetMode(EditingMode::None);
}

} // namespace
} // namespace app_test
