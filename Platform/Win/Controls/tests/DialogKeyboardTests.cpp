/*
 * Checks how a dialog answers the keyboard: where the focus goes, which commands it receives and
 * which button looks like the default. Tests open the fixture dialog modeless, set a starting
 * focus, inject keys and then pump the queue through IsDialogMessage, where the keys get their
 * dialog meaning. Only after the pump can the focus, the button styles or the shared log be read.
 * Other tests leave the queue out and ask the tab and group walkers, or send WM_NEXTDLGCTL,
 * directly.
 */
#include <gtest/gtest.h>

#include "Platform/Win/Controls/tests/ControlsTestSupport.h"

namespace {

using namespace controls_test;

class DialogKeyboard : public ControlsTest {
protected:
    // Turns off endOnOkCancel first, so IDOK and IDCANCEL are only recorded and the dialog
    // outlives Enter and Esc. The pump drains what creating and showing the dialog queued, so a
    // test's own input comes next. A failed creation is an EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    HWND Open()
    {
        m_log.endOnOkCancel = false;
        HWND dialog = CreateDialogParamA(Fixture(), MAKEINTRESOURCEA(IDD_ALL), nullptr, RecordingDialogProc, 0);
        EXPECT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
        PumpDialog(dialog);
        return dialog;
    }
};

// One injected input: a key, a key with Shift or Alt held, or typed text.
struct Input {
    UINT modifier;
    UINT key;
};

// Zero is no virtual key code, so Press can take it to mean that nothing is held.
constexpr UINT kPlain = 0;

// Only injects; the caller must pump before it looks at the outcome. A modifier is released after
// the key, so the next input starts without it.
void Press(const Input& in)
{
    if (in.modifier)
        KeyWith(in.modifier, in.key);
    else
        Key(in.key);
}

TEST_F(DialogKeyboard, KeysMoveTheFocusAndCommandTheDialog)
{
    struct Case {
        const char* what;
        int focus;                 // the control that has the focus first
        std::vector<Input> keys;
        int focusAfter;            // 0: not checked
        std::vector<int> commands; // WM_COMMAND ids the dialog receives
    };
    // Enter on the owner-drawn button gives IDOK, not IDC_DRAWN: that button cannot be the
    // default, so Enter falls to the dialog's default id. The label's mnemonic moves the focus to
    // the edit after it and sends no click, while a check box or radio button is both focused and
    // clicked.
    const Case cases[] = {
        {"Tab", IDC_NAME, {{kPlain, VK_TAB}}, IDC_FIRST, {}},
        {"Tab skips the rest of a radio group", IDC_FIRST, {{kPlain, VK_TAB}}, IDC_CHECK, {}},
        {"Shift+Tab wraps", IDC_NAME, {{VK_SHIFT, VK_TAB}}, IDCANCEL, {}},
        {"Tab wraps", IDCANCEL, {{kPlain, VK_TAB}}, IDC_NAME, {}},
        {"Down in a radio group", IDC_FIRST, {{kPlain, VK_DOWN}}, IDC_SECOND, {IDC_SECOND}},
        {"Up wraps in the group", IDC_FIRST, {{kPlain, VK_UP}}, IDC_THIRD, {IDC_THIRD}},
        {"Enter on an edit", IDC_NAME, {{kPlain, VK_RETURN}}, IDC_NAME, {IDOK}},
        {"Enter on a push button", IDC_APPLY, {{kPlain, VK_RETURN}}, IDC_APPLY, {IDC_APPLY}},
        {"Enter on an owner-drawn button", IDC_DRAWN, {{kPlain, VK_RETURN}}, IDC_DRAWN, {IDOK}},
        {"Esc", IDC_NAME, {{kPlain, VK_ESCAPE}}, 0, {IDCANCEL}},
        {"Enter stays in a multi-line edit", IDC_NOTES, {{kPlain, VK_RETURN}}, IDC_NOTES, {}},
        {"Alt+mnemonic of a label", IDC_APPLY, {{VK_MENU, 'N'}}, IDC_NAME, {}},
        {"Alt+mnemonic of a check box", IDC_NAME, {{VK_MENU, 'C'}}, IDC_CHECK, {IDC_CHECK}},
        {"Alt+mnemonic of a push button", IDC_NAME, {{VK_MENU, 'A'}}, 0, {IDC_APPLY}},
        {"Alt+mnemonic of a radio button", IDC_NAME, {{VK_MENU, 'H'}}, IDC_THIRD, {IDC_THIRD}},
        {"A letter where the focus takes none", IDC_APPLY, {{kPlain, 'S'}}, IDC_SECOND, {IDC_SECOND}},
        {"Space on a check box", IDC_CHECK, {{kPlain, VK_SPACE}}, IDC_CHECK, {IDC_CHECK}},
    };
    // A new dialog for each row keeps check marks and the default button of one row from reaching
    // the next. The log is shared by the rows, though.
    for (const Case& c : cases) {
        HWND dialog = Open();
        SetFocus(GetDlgItem(dialog, c.focus));
        PumpDialog(dialog);
        // Opening the dialog and moving the focus can send WM_COMMAND too, so the record is
        // emptied after that pump and before the keys. Just commandArgs is cleared; the log's
        // other lists keep growing from row to row.
        m_log.commandArgs.clear();
        for (const Input& in : c.keys)
            Press(in);
        PumpDialog(dialog);
        if (c.focusAfter) {
            EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focusAfter) << c.what;
        }
        // Edits and lists report focus and text changes through WM_COMMAND as well, with another
        // code in the high word. Keeping BN_CLICKED, which is 0, drops those but keeps the IDOK
        // and IDCANCEL made by Enter and Esc. The whole wParam is needed for this, which is why
        // commands is not used.
        std::vector<int> clicks;
        for (WPARAM command : m_log.commandArgs)
            if (HIWORD(command) == BN_CLICKED)
                clicks.push_back(LOWORD(command));
        EXPECT_EQ(clicks, c.commands) << c.what;
        DestroyWindow(dialog);
    }
}

// Two Downs go from the first button over the second to the third. The second must end unchecked,
// so each arrival has to clear the button before it.
TEST_F(DialogKeyboard, ArrowsCheckTheAutomaticRadioButtonTheyReach)
{
    HWND dialog = Open();
    CheckRadioButton(dialog, IDC_FIRST, IDC_THIRD, IDC_FIRST);
    SetFocus(GetDlgItem(dialog, IDC_FIRST));
    Key(VK_DOWN);
    Key(VK_DOWN);
    PumpDialog(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FIRST), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SECOND), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_THIRD), BST_CHECKED);
}

TEST_F(DialogKeyboard, TheDefaultLookFollowsTheFocusedPushButton)
{
    HWND dialog = Open();
    // The button type is a value in the low style bits, not a set of flags, so it has to be masked
    // out before it is compared.
    auto type = [&](int id) { return GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & BS_TYPEMASK; };
    // The styles are read with no pump in between, so the default look has to change along with
    // the focus itself, not while a key is handled.
    SetFocus(GetDlgItem(dialog, IDC_APPLY));
    EXPECT_EQ(type(IDC_APPLY), BS_DEFPUSHBUTTON);
    EXPECT_EQ(type(IDOK), BS_PUSHBUTTON);
    Key(VK_TAB);
    Key(VK_TAB); // Cancel
    PumpDialog(dialog);
    EXPECT_EQ(type(IDCANCEL), BS_DEFPUSHBUTTON);
    EXPECT_EQ(type(IDC_APPLY), BS_PUSHBUTTON);
    // An edit cannot be the default, so the look goes back to the button of the dialog's default
    // id, OK.
    SetFocus(GetDlgItem(dialog, IDC_NAME));
    EXPECT_EQ(type(IDOK), BS_DEFPUSHBUTTON);
    EXPECT_EQ(type(IDCANCEL), BS_PUSHBUTTON);
    // BS_OWNERDRAW sits in the same bits as BS_DEFPUSHBUTTON. Giving this button the default look
    // would overwrite its type and stop it from being owner-drawn.
    SetFocus(GetDlgItem(dialog, IDC_DRAWN));
    EXPECT_EQ(type(IDC_DRAWN), BS_OWNERDRAW);
    EXPECT_EQ(type(IDOK), BS_DEFPUSHBUTTON);
}

TEST_F(DialogKeyboard, TabSelectsAnEditsText)
{
    HWND dialog = Open();
    SetDlgItemTextA(dialog, IDC_NAME, "selected");
    // Cancel is the last tab stop, so one Tab wraps to the edit. The selection belongs to the
    // dialog's Tab handling, so the edit is reached by key and not by SetFocus.
    SetFocus(GetDlgItem(dialog, IDCANCEL));
    Key(VK_TAB);
    PumpDialog(dialog);
    // Both start at values other than the expected 0 and 8, so an EM_GETSEL that writes nothing
    // fails the test.
    DWORD start = 1;
    DWORD end = 0;
    SendDlgItemMessageA(dialog, IDC_NAME, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 8u);
}

TEST_F(DialogKeyboard, TheFocusComesBackWhenTheDialogIsActivatedAgain)
{
    HWND dialog = Open();
    SetFocus(GetDlgItem(dialog, IDC_CHECK));
    HWND other = MakeTopLevel(RECT{600, 10, 700, 100}, WS_POPUP | WS_VISIBLE);
    // Activating the other window takes the focus out of the dialog, which must remember the check
    // box by itself to restore it.
    SetActiveWindow(other);
    PumpDialog(dialog);
    SetActiveWindow(dialog);
    PumpDialog(dialog);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_CHECK);
}

TEST_F(DialogKeyboard, NextDlgCtlMovesByDirectionOrToAControl)
{
    HWND dialog = Open();
    SetFocus(GetDlgItem(dialog, IDC_NAME));
    // With a FALSE lParam, wParam is a direction: 0 for the next tab stop, nonzero for the
    // previous one. With TRUE it is the handle of the control to focus. The message is sent, so
    // the focus can be read without pumping.
    SendMessageA(dialog, WM_NEXTDLGCTL, 0, FALSE);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_FIRST);
    SendMessageA(dialog, WM_NEXTDLGCTL, 1, FALSE);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_NAME);
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDOK)), TRUE);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDOK);
}

TEST_F(DialogKeyboard, GroupAndTabItemsWalkTheControls)
{
    HWND dialog = Open();
    HWND first = GetDlgItem(dialog, IDC_FIRST);
    EXPECT_EQ(GetNextDlgGroupItem(dialog, first, FALSE), GetDlgItem(dialog, IDC_SECOND));
    // Going back from the first button wraps to the last of its group and does not leave it.
    EXPECT_EQ(GetNextDlgGroupItem(dialog, first, TRUE), GetDlgItem(dialog, IDC_THIRD));
    // Without a starting control the walk gives the first tab stop, or the last one when going
    // backwards.
    EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, FALSE), GetDlgItem(dialog, IDC_NAME));
    EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, TRUE), GetDlgItem(dialog, IDCANCEL));
    // The other two radio buttons stay enabled, yet they do not take over the group's tab stop.
    EnableWindow(GetDlgItem(dialog, IDC_FIRST), FALSE);
    EXPECT_EQ(GetNextDlgTabItem(dialog, GetDlgItem(dialog, IDC_NAME), FALSE), GetDlgItem(dialog, IDC_CHECK))
        << "disabled controls are passed over";
}

// Radio buttons that are each a tab stop (as templates make them by
// default) still make one stop: the checked button, the first without one.
TEST_F(DialogKeyboard, TabReachesARadioGroupOnceAtItsCheckedButton)
{
    struct Case {
        const char* what;
        int checked; // 0: none
        int from;
        BOOL previous;
        int reached;
    };
    const Case cases[] = {
        {"Tab into the group", IDC_THIRD, IDC_NAME, FALSE, IDC_THIRD},
        {"Tab out of the group", IDC_THIRD, IDC_THIRD, FALSE, IDC_CHECK},
        {"Shift+Tab into the group", IDC_SECOND, IDC_CHECK, TRUE, IDC_SECOND},
        {"Shift+Tab out of the group", IDC_SECOND, IDC_SECOND, TRUE, IDC_NAME},
        {"none checked: the first", 0, IDC_CHECK, TRUE, IDC_FIRST},
        {"none checked: out from the first", 0, IDC_FIRST, FALSE, IDC_CHECK},
    };
    for (const Case& c : cases) {
        HWND dialog = Open();
        // Every button is set explicitly, so a row with 0 leaves the whole group unchecked
        // whatever the template chose. With the second checked, Shift+Tab from the check box must
        // pass over the third, although that one is nearer and a tab stop too.
        for (int id : {IDC_FIRST, IDC_SECOND, IDC_THIRD}) {
            HWND radio = GetDlgItem(dialog, id);
            SetWindowLongA(radio, GWL_STYLE, GetWindowLongA(radio, GWL_STYLE) | WS_TABSTOP);
            CheckDlgButton(dialog, id, id == c.checked ? BST_CHECKED : BST_UNCHECKED);
        }
        EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dialog, GetDlgItem(dialog, c.from), c.previous)), c.reached) << c.what;
        DestroyWindow(dialog);
    }
}

TEST_F(DialogKeyboard, AChildDialogsControlsJoinTheTabOrder)
{
    HWND dialog = Open();
    HWND child = CreateDialogParamA(Fixture(), MAKEINTRESOURCEA(IDD_CHILD), dialog, nullptr, 0);
    ASSERT_NE(child, nullptr);
    // This style lets the tab walk go into the child's controls instead of treating the child as a
    // single control.
    EXPECT_TRUE(GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    ShowWindow(child, SW_SHOW);
    HWND inner = GetDlgItem(child, 2001);
    EXPECT_EQ(GetNextDlgTabItem(dialog, GetDlgItem(dialog, IDCANCEL), FALSE), inner);
    SetFocus(inner);
    Key(VK_TAB);
    PumpDialog(dialog);
    EXPECT_EQ(GetFocus(), GetDlgItem(child, 2002));
}

TEST_F(DialogKeyboard, TabAskedOfAChildDialogWalksItsParentsOrder)
{
    // As a framework asks the dialog nearest the focus: the child's last
    // control hands on to the parent's next, its first back to the one
    // before it.
    HWND dialog = Open();
    HWND child = CreateDialogParamA(Fixture(), MAKEINTRESOURCEA(IDD_CHILD), dialog, nullptr, 0);
    ASSERT_NE(child, nullptr);
    ShowWindow(child, SW_SHOW);
    // The keys are pumped through the child, not the outer dialog, so the child's own
    // IsDialogMessage call has to find the parent's order. From 2002 Tab wraps to the name edit;
    // from 2001 Shift+Tab gives Cancel.
    SetFocus(GetDlgItem(child, 2002));
    Key(VK_TAB);
    PumpDialog(child);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_NAME);
    SetFocus(GetDlgItem(child, 2001));
    KeyWith(VK_SHIFT, VK_TAB);
    PumpDialog(child);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
}

} // namespace
