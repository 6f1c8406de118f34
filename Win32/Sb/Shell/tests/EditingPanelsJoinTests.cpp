// The program's editing panels: its mode table opens the text, colour,
// transitions and web publishing panels, and renaming a custom effect of
// the library runs the panels' name dialog.

#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Panels/TransitionsPanel.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace app_test {
namespace {

using EditingPanelsJoin = AppTest;

// Runs the dialog twice, once ended with Return and once with Escape. The steps given to RunWith
// read the caption and type while the dialog is up, and the last one ends it, since
// RunNameEffectDialog returns to the test only after that.
TEST_F(EditingPanelsJoin, RenamingACustomEffectRunsTheNameDialog)
{
    CSBWindow* frame = StartMainFrame();
    ASSERT_NE(frame, nullptr);
    for (bool ok : {true, false}) {
        // Set afresh in both passes, so that the Escape pass can show the name coming back as
        // "Old" and not as what the first pass typed.
        CString name = "Old";
        std::string caption;
        const INT_PTR answer = RunWith({[] {},
                                        [&] {
                                            char text[200] = {};
                                            GetWindowTextA(GetActiveWindow(), text, sizeof text);
                                            caption = text;
                                            // The Return pass expects exactly "New", so the typed
                                            // text has to replace the old name in the field rather
                                            // than be added to it.
                                            win::user::InjectText("New");
                                        },
                                        [ok] { PressKey(ok ? VK_RETURN : VK_ESCAPE); }},
                                       [&] { return GetLibraryViewHost().RunNameEffectDialog(frame, 5, name); });
        EXPECT_EQ(answer, ok ? IDOK : IDCANCEL);
        EXPECT_STREQ(name, ok ? "New" : "Old");
        CString expected, mode;
        {
            // The caption is string 35066 followed directly by string 53321. Both are loaded under
            // the resource language, and the inner scope ends the switch before the comparison.
            CResourceSwitch language(kResourceLanguage);
            expected.LoadString(35066);
            mode.LoadString(53321);
        }
        EXPECT_EQ(caption, std::string(expected) + std::string(mode));
    }
}

TEST_F(EditingPanelsJoin, TheProgramsModeTableOpensThePanels)
{
    CSBWindow* frame = StartMainFrame();
    ASSERT_NE(frame, nullptr);
    CSBView* view = frame->GetSBView();
    ASSERT_NE(view, nullptr);
    view->Modes().SetMode(EditingMode::Transitions);
    user_test::PumpUntilIdle();
    // Looked up after the messages have run out, so a panel that is finished by posted messages is
    // found too.
    KLToolDialog* panel = view->Modes().GetModePanelOf(EditingMode::Transitions);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetModeCommandId(), 53323u);
    view->Modes().SetMode(EditingMode::None);
    user_test::PumpUntilIdle();
}

TEST_F(EditingPanelsJoin, ADoubleClickOnALibraryToolGoesToTheOpenPanel)
{
    CSBWindow* frame = StartMainFrame();
    ASSERT_NE(frame, nullptr);
    CSBView* view = frame->GetSBView();
    ASSERT_NE(view, nullptr);
    Storyboard* board = view->GetDocument()->GetStoryboard();
    board->SetItem(new Scene(RGB(200, 0, 0)), 0);
    board->SetItem(new Scene(RGB(0, 0, 200)), 2);
    // Slot 1 lies between the two scenes just set in slots 0 and 2, which is the place of a
    // transition.
    view->Strip().SetStripCurrentSlot(1);
    user_test::PumpUntilIdle();
    view->Modes().SetMode(EditingMode::Transitions);
    user_test::PumpUntilIdle();
    ASSERT_EQ(view->Modes().GetMode(), EditingMode::Transitions);
    // GetRow belongs to the transitions panel and not to the general tool dialog. A panel of
    // another class gives null here and stops the test.
    auto* panel = dynamic_cast<CTransitionsPanel*>(view->Modes().GetModePanelOf(EditingMode::Transitions));
    ASSERT_NE(panel, nullptr);
    // The transitions mode shows the catalogue; its third entry is the
    // first wipe.
    CLibraryCategory* catalogue = view->GetLibrary()->GetCategory("ToolsTransition");
    ASSERT_NE(catalogue, nullptr);
    ASSERT_GT(catalogue->GetCount(), 2);
    catalogue->GetAt(2)->Activate(view);
    EXPECT_EQ(panel->GetRow(), 2);
    // A second entry shows that the row follows the activated item: it has to go from 2 back to 0.
    catalogue->GetAt(0)->Activate(view);
    EXPECT_EQ(panel->GetRow(), 0);
    view->Modes().SetMode(EditingMode::None);
    user_test::PumpUntilIdle();
}

} // namespace
} // namespace app_test
