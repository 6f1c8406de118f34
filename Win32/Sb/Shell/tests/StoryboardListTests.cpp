// The storyboard as text: the lines of the contents page and of the
// contents list, the list's own dialog (its keys, its picture and button),
// and the main frame that makes, refills, hides and shows it.

#include <memory>
#include <string>
#include <vector>

#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Shell/StoryboardListDlg.h"
#include "Win32/Sb/Shell/StoryboardListing.h"
#include "Win32/Sb/Shell/tests/FrameTestSupport.h"
#include "Win32/Sb/Shell/tests/PropertiesTestSupport.h"
#include "Win32/Toolkit/SkinnedControls.h"

namespace properties_test {
namespace {

// Reads the board as one string per slot, so a whole page or list can be compared in one
// expectation. The style decides how many slots there are, so the same board can give different
// counts: a lone scene gives one line for the page and two for the list.
std::vector<std::string> Lines(const Storyboard* board, const StoryboardListStyle& style)
{
    std::vector<std::string> lines;
    for (int slot = 0; slot < StoryboardListSlotCount(board, style); ++slot)
        lines.push_back(static_cast<LPCSTR>(StoryboardListLine(board, slot, style, nullptr)));
    return lines;
}

// Reads the lines back from the list box itself, so it checks what the dialog shows and not what
// the formatter returns. LB_GETTEXT takes no buffer size, so a line must stay below 512
// characters.
std::vector<std::string> ListLines(HWND dialog)
{
    std::vector<std::string> lines;
    HWND list = GetDlgItem(dialog, CStoryboardListing::IDC_LIST);
    for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
        char text[512] = {};
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        lines.push_back(text);
    }
    return lines;
}

TEST_F(PropertiesTest, TheContentsPageAndListNumberScenesAndIndentTransitions)
{
    // The text expected for a transition slot that holds no item, such as slot 1 in both boards
    // below.
    const std::string cut = LanguageText(600);
    Storyboard empty;
    // The list shows one slot past the last, so an empty board still gives one numbered line with
    // no name. The page gives none.
    EXPECT_EQ(Lines(&empty, kContentsListStyle), (std::vector<std::string>{"    1 :   "}));
    EXPECT_EQ(Lines(&empty, kContentsPageStyle), (std::vector<std::string>{}));

    Storyboard one;
    one.SetItem(new Scene(Png().c_str()), 0);
    EXPECT_EQ(Lines(&one, kContentsListStyle), (std::vector<std::string>{"    1 :  still.png", "        " + cut}));
    EXPECT_EQ(Lines(&one, kContentsPageStyle), (std::vector<std::string>{"    1 :  still.png"}));

    // Scenes sit in slots 0, 2 and 4, transitions in 3 and 5, and slot 1 stays empty. The page
    // then covers slots 0 to 4 (five lines) and the list slots 0 to 6 (seven lines).
    Storyboard three;
    three.SetItem(new Scene(Png().c_str()), 0);
    three.SetItem(new Scene(Png().c_str()), 2);
    three.SetItem(CatalogueTransition(2), 3);
    three.SetItem(new Scene(Png().c_str()), 4);
    three.SetItem(CatalogueTransition(5), 5);
    // The expected name is read from the item, so the test doesn't depend on the wording of the
    // catalogue.
    CString name;
    static_cast<Transition*>(three.GetItem(3))->GetName(name);
    const std::string third(name);
    // Transitions are indented by ten spaces on the page and by eight in the list, so the two
    // styles need their own expected strings.
    EXPECT_EQ(Lines(&three, kContentsPageStyle),
              (std::vector<std::string>{"    1 :  still.png", "          " + cut, "    2 :  still.png",
                                        "          " + third, "    3 :  still.png"}))
        << "a trailing transition slot is left out of the page";
    const std::vector<std::string> list = Lines(&three, kContentsListStyle);
    // Asserted and not just expected, because the checks below index up to 6.
    ASSERT_EQ(list.size(), 7u) << "the list shows one slot past the last";
    EXPECT_EQ(list[3], "        " + third);
    EXPECT_EQ(list[4], "    3 :  still.png") << "slot 4 is scene 3";
    // Slot 6 is the empty scene slot after the last transition: 6 / 2 + 1 gives the number 4.
    EXPECT_EQ(list[6], "    4 :   ");
}

// The owner is a real window because the dialog posts its hide message there. The test pumps the
// queue itself and catches that message before it is dispatched.
TEST_F(PropertiesTest, TheContentsListPostsHideForEnterAndEscapeAndKeepsItsLines)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
    Storyboard board;
    board.SetItem(new Scene(Png().c_str()), 0);
    auto dialog = std::make_unique<CStoryboardListDlg>(&owner, &board);
    ASSERT_NE(dialog->m_hWnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog->m_hWnd));
    EXPECT_EQ(ListLines(dialog->m_hWnd).size(), 2u);
    char title[128] = {};
    GetWindowTextA(dialog->m_hWnd, title, sizeof title);
    EXPECT_EQ(std::string(title), LanguageText(CStoryboardListDlg::kTitle));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog->m_hWnd, CStoryboardListDlg::IDC_GO_TO)));
    // Both keys run against the same dialog, which works because a key leaves the window in place.
    // The wParam tells the owner which key it was.
    for (const auto& [key, wParam] :
         {std::pair{VK_RETURN, CStoryboardListDlg::kHideByEnter}, std::pair{VK_ESCAPE, CStoryboardListDlg::kHideByEscape}}) {
        // The key has to start from the list box, where the focus is when a user picks a line.
        SetFocus(GetDlgItem(dialog->m_hWnd, CStoryboardListing::IDC_LIST));
        PressKey(key);
        MSG msg;
        bool hidden = false;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessage returns posted messages and not sent ones, so a match here also proves
            // that the hide request was posted.
            if (msg.hwnd == owner.m_hWnd && msg.message == CStoryboardListDlg::kHideMessage) {
                EXPECT_EQ(msg.wParam, wParam);
                hidden = true;
                continue;
            }
            // As the program's loop: the dialog's keys first.
            if (CWnd::WalkPreTranslateTree(nullptr, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        EXPECT_TRUE(hidden) << key;
        EXPECT_TRUE(IsWindow(dialog->m_hWnd)) << "the dialog never closes itself";
    }
    // The dialog was made with the owner and the board, so it goes before either of them.
    dialog.reset();
    owner.DestroyWindow();
}

// Runs the listing twice over the same template, once as it is and once with the picture control
// destroyed, to show that filling the list touches the button in the first case alone.
TEST_F(PropertiesTest, WithoutAPictureWindowASelectionLeavesThePropertiesButtonAlone)
{
    Storyboard board;
    board.SetItem(new Scene(Png().c_str()), 0);
    for (const bool picture : {true, false}) {
        SCOPED_TRACE(picture ? "with a picture" : "without a picture");
        // A plain dialog stands in for the list's own class, so the test can change the controls
        // before the listing attaches to them.
        KLDialog dialog(CStoryboardListDlg::IDD, nullptr);
        {
            CResourceSwitch language(kResourceLanguage);
            ASSERT_TRUE(dialog.Create(CStoryboardListDlg::IDD, nullptr));
        }
        // Must come before Attach, after which the listing is expected to report no picture
        // window.
        if (!picture)
            DestroyWindow(GetDlgItem(dialog.m_hWnd, CStoryboardListing::IDC_PICTURE));
        HWND button = GetDlgItem(dialog.m_hWnd, CStoryboardListing::IDC_PROPERTIES);
        // Starting from a disabled button means that an enabled one after Fill can only be the
        // listing's work.
        EnableWindow(button, FALSE);
        CStoryboardListing listing(kContentsListStyle);
        listing.Attach(dialog);
        EXPECT_EQ(listing.GetPictureWnd() != nullptr, picture);
        EXPECT_NE(listing.GetNoPictureImage(), nullptr) << "bitmap 703 as an image";
        listing.Fill(&board, 0);
        EXPECT_EQ(IsWindowEnabled(button) != FALSE, picture);
        listing.Detach();
        dialog.DestroyWindow();
    }
}

} // namespace
} // namespace properties_test

namespace frame_test {
namespace {

using ContentsList = FrameTest;

TEST_F(ContentsList, TheFrameMakesItOnceRefillsHidesAndShowsIt)
{
    EnableFrame();
    Storyboard* board = document->GetStoryboard();
    board->SetItem(new Scene(RGB(1, 2, 3)), 0);
    board->SetItem(new Scene(RGB(1, 2, 3)), 2);
    Command(40051);
    CStoryboardListDlg* list = frame->m_pStoryboardList;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list->m_hWnd));
    // The last filled slot is 2, and one slot is shown past it: slots 0 to 3 make four lines.
    EXPECT_EQ(SendDlgItemMessageA(list->m_hWnd, CStoryboardListing::IDC_LIST, LB_GETCOUNT, 0, 0), 4);

    // Every change of the storyboard reaches the frame, which refills the
    // list on the changed slot.
    board->SetItem(new Scene(RGB(1, 2, 3)), 4);
    // Lets pending messages run before the list box is read.
    Pump();
    // The last filled slot is now 4, so slots 0 to 5 make six lines.
    EXPECT_EQ(SendDlgItemMessageA(list->m_hWnd, CStoryboardListing::IDC_LIST, LB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(SendDlgItemMessageA(list->m_hWnd, CStoryboardListing::IDC_LIST, LB_GETCURSEL, 0, 0), 4);

    // Go to: the strip selects the chosen slot.
    SendDlgItemMessageA(list->m_hWnd, CStoryboardListing::IDC_LIST, LB_SETCURSEL, 2, 0);
    // Drops what the earlier steps logged, so that the comparison sees the button's effect alone.
    log.clear();
    // A zero high word in the wParam is BN_CLICKED, so this equals a click on the button.
    SendMessageA(list->m_hWnd, WM_COMMAND, CStoryboardListDlg::IDC_GO_TO, 0);
    EXPECT_EQ(log, (Log{"Strip:SelectSlotAndScroll 2"}));
    // LB_SETCURSEL sends no selection notice to the parent, so the dialog can't have learned of
    // slot 2 from LBN_SELCHANGE.
    EXPECT_EQ(list->GetSelection(), 2);

    // Sent and not posted, so the frame has handled it by the time the next line looks.
    SendMessageA(Frame(), CStoryboardListDlg::kHideMessage, CStoryboardListDlg::kHideByEscape, 0);
    EXPECT_FALSE(IsWindowVisible(list->m_hWnd));
    EXPECT_EQ(SendDlgItemMessageA(list->m_hWnd, CStoryboardListing::IDC_LIST, LB_GETCOUNT, 0, 0), 6)
        << "hidden with its contents kept";
    Command(40051);
    // The same pointer as before shows that the second command reused the hidden dialog.
    EXPECT_EQ(frame->m_pStoryboardList, list) << "made once";
    EXPECT_TRUE(IsWindowVisible(list->m_hWnd));
}

} // namespace
} // namespace frame_test
