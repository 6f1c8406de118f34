// CDialog: modal runs (end value, owner, nesting, WM_QUIT, idle messages,
// keys through PreTranslateMessage), modeless dialogs in the application's
// loop, and data exchange with its refusals.

#include <functional>
#include <string>
#include <vector>

#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Mfc/tests/MfcTestSupport.h"

using namespace mfc_test;

namespace {

// Private message in the WM_APP range; its wParam carries the value the dialog ends with.
constexpr UINT WM_FINISH = WM_APP + 1;

// Exchanges one member per kind of control and counts the notifications it receives. Tests steer
// it through m_afterInit and by posting WM_FINISH.
class CExchangeDialog : public CDialog {
public:
    explicit CExchangeDialog(CWnd* parent = nullptr) : CDialog(IDD_EXCHANGE, parent) {}

    int m_int = 5;
    UINT m_uint = 7;
    long m_long = -9;
    CString m_text = "hello";
    float m_float = 1.5f;
    double m_double = 2.25;
    int m_check = 1;
    int m_radio = 2;
    int m_combo = 1;
    int m_list = 0;
    CButton m_pick;

    int m_textChanges = 0;
    int m_kicks = 0;
    int m_focusAtCancel = 0;
    // Runs at the end of OnInitDialog, when the controls already hold the members' values.
    std::function<void(CExchangeDialog&)> m_afterInit;

    BOOL OnInitDialog() override
    {
        // The lists must be filled before the base call, because that call runs the first exchange
        // and selects m_combo and m_list by index. In an empty combo box index 1 could not be
        // selected.
        for (LPCSTR item : {"Zero", "One", "Two"})
            SendDlgItemMessage(IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        for (LPCSTR item : {"A", "B"})
            SendDlgItemMessage(IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        const BOOL result = CDialog::OnInitDialog();
        if (m_afterInit)
            m_afterInit(*this);
        return result;
    }
    // Runs in both directions: members to controls at start, controls to members on
    // UpdateData(TRUE). Each DDV call directly follows the DDX call of its control, since a
    // refusal puts the focus on the control exchanged last. A refusal also ends the exchange, so
    // later members keep their old values.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_INT, m_int);
        DDV_MinMaxInt(pDX, m_int, -100, 100);
        DDX_Text(pDX, IDC_UINT, m_uint);
        DDX_Text(pDX, IDC_LONG, m_long);
        DDX_Text(pDX, IDC_TEXT, m_text);
        DDV_MaxChars(pDX, m_text, 5);
        DDX_Text(pDX, IDC_FLOAT, m_float);
        DDV_MinMaxFloat(pDX, m_float, 1.0f, 900.0f);
        DDX_Text(pDX, IDC_DOUBLE, m_double);
        DDX_Check(pDX, IDC_CHECK, m_check);
        DDX_Radio(pDX, IDC_RADIO1, m_radio);
        DDX_CBIndex(pDX, IDC_COMBO, m_combo);
        DDX_LBIndex(pDX, IDC_LIST, m_list);
        DDX_Control(pDX, IDC_PICK, m_pick);
    }
    void OnCancel() override
    {
        // Read before the base call, which ends the dialog and may move the focus.
        m_focusAtCancel = ::GetDlgCtrlID(::GetFocus());
        CDialog::OnCancel();
    }
    afx_msg void OnTextChange() { ++m_textChanges; }
    // Returning FALSE says there is no more idle work, so the modal loop goes back to waiting for
    // messages.
    afx_msg LRESULT OnKickIdle(WPARAM, LPARAM)
    {
        ++m_kicks;
        return FALSE;
    }
    afx_msg LRESULT OnFinish(WPARAM wParam, LPARAM)
    {
        EndDialog(static_cast<int>(wParam));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CExchangeDialog, CDialog)
    ON_EN_CHANGE(IDC_TEXT, OnTextChange)
    ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
    ON_MESSAGE(WM_FINISH, OnFinish)
END_MESSAGE_MAP()

class DialogTest : public MfcTest {
protected:
    void SetUp() override
    {
        MfcTest::SetUp();
        // The owner is a real, visible window, so tests can check that it is enabled and active
        // again after a modal run.
        ASSERT_TRUE(m_owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                     400, 300, nullptr, nullptr));
        SetForegroundWindow(m_owner.m_hWnd);
    }
    CWnd m_owner;
};

TEST_F(DialogTest, DoModalReturnsTheEndValueAndGivesTheOwnerBack)
{
    CExchangeDialog dialog(&m_owner);
    // Posted rather than sent, so 42 arrives through the dialog's own modal loop.
    dialog.m_afterInit = [](CExchangeDialog& d) { d.PostMessage(WM_FINISH, 42); };
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_EQ(dialog.m_hWnd, nullptr) << "the window is gone";
    EXPECT_TRUE(m_owner.IsWindowEnabled());
    EXPECT_EQ(GetActiveWindow(), m_owner.m_hWnd);
}

TEST_F(DialogTest, ModalDialogsNestAndEndOnAQuitThatIsPostedAgain)
{
    CExchangeDialog outer(&m_owner);
    INT_PTR innerResult = 0;
    // The inner dialog runs to its end inside the outer one's OnInitDialog. The quit is posted
    // only after that, so it is the outer loop that meets it.
    outer.m_afterInit = [&](CExchangeDialog& o) {
        CExchangeDialog inner(&o);
        inner.m_afterInit = [](CExchangeDialog& i) { i.PostMessage(WM_FINISH, 7); };
        innerResult = inner.DoModal();
        EXPECT_TRUE(o.IsWindowEnabled()) << "the inner dialog gave its owner back";
        PostQuitMessage(3);
    };
    EXPECT_EQ(outer.DoModal(), -1) << "a quit ends the loop";
    EXPECT_EQ(innerResult, 7);
    MSG quit;
    // Removing the message also keeps it from ending the loop of a later test. Its wParam is the
    // exit code given to PostQuitMessage.
    ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "posted again for the caller's loop";
    EXPECT_EQ(quit.wParam, 3u);
    EXPECT_TRUE(m_owner.IsWindowEnabled());
}

TEST_F(DialogTest, KeysReachTheModalDialogThroughPreTranslateMessage)
{
    CExchangeDialog dialog(&m_owner);
    // Typed once the dialog shows and has heard of an idle time.
    const display_test::ScriptStep type{[] {
                                            display_test::PressKey(VK_TAB);
                                            display_test::PressKey(VK_ESCAPE);
                                        },
                                        [&] {
                                            return dialog.m_kicks > 0 &&
                                                   display_test::WindowCaption(GetActiveWindow()) == "Exchange";
                                        },
                                        "Tab and Escape in the dialog"};
    INT_PTR result = 0;
    display_test::RunScript({type}, [&] { result = dialog.DoModal(); });
    EXPECT_EQ(result, IDCANCEL);
    // Tab is handled before Escape, so the focus has moved from IDC_INT to IDC_UINT by the time
    // OnCancel notes it.
    EXPECT_EQ(dialog.m_focusAtCancel, IDC_UINT) << "Tab moved on from the first field";
    EXPECT_GT(dialog.m_kicks, 0) << "the dialog heard of the idle times while it waited";
}

TEST_F(DialogTest, ValuesGoIntoTheControlsAndComeBack)
{
    CExchangeDialog dialog;
    // Created modeless, so the controls can be read and set directly without a running loop.
    ASSERT_TRUE(dialog.Create(IDD_EXCHANGE, &m_owner));
    struct Shown {
        int id;
        const char* text;
    };
    for (const Shown& s : {Shown{IDC_INT, "5"}, Shown{IDC_UINT, "7"}, Shown{IDC_LONG, "-9"}, Shown{IDC_TEXT, "hello"},
                           Shown{IDC_FLOAT, "1.5"}, Shown{IDC_DOUBLE, "2.25"}}) {
        CString text;
        dialog.GetDlgItemText(s.id, text);
        EXPECT_STREQ(text, s.text) << s.id;
    }
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_CHECK), BST_CHECKED);
    // m_radio is 2 and counts from zero, so the third button is the one checked.
    EXPECT_EQ(dialog.GetCheckedRadioButton(IDC_RADIO1, IDC_RADIO3), IDC_RADIO3);
    EXPECT_EQ(dialog.SendDlgItemMessage(IDC_COMBO, CB_GETCURSEL), 1);
    EXPECT_EQ(dialog.SendDlgItemMessage(IDC_TEXT, EM_GETLIMITTEXT), 5) << "DDV_MaxChars limits the edit";
    EXPECT_EQ(CWnd::FromHandlePermanent(::GetDlgItem(dialog.m_hWnd, IDC_PICK)), &dialog.m_pick);
    EXPECT_EQ(dialog.m_textChanges, 0) << "the exchange's own changes are not notified";

    // Blanks around a number are accepted.
    dialog.SetDlgItemText(IDC_INT, " -12 ");
    // Larger than a signed 32-bit integer can hold (2147483647) but valid as unsigned.
    dialog.SetDlgItemText(IDC_UINT, "4000000000");
    dialog.SetDlgItemText(IDC_TEXT, "bye");
    dialog.SetDlgItemText(IDC_FLOAT, "899.5");
    dialog.SetDlgItemText(IDC_DOUBLE, "-0.125");
    dialog.CheckDlgButton(IDC_CHECK, BST_UNCHECKED);
    dialog.CheckRadioButton(IDC_RADIO1, IDC_RADIO3, IDC_RADIO1);
    dialog.SendDlgItemMessage(IDC_COMBO, CB_SETCURSEL, 2);
    dialog.SendDlgItemMessage(IDC_LIST, LB_SETCURSEL, 1);
    // IDC_TEXT is the only edit with a change handler and was set once, so the count is exactly
    // one.
    EXPECT_EQ(dialog.m_textChanges, 1) << "changes made outside the exchange are notified";
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.m_int, -12);
    EXPECT_EQ(dialog.m_uint, 4000000000u);
    EXPECT_STREQ(dialog.m_text, "bye");
    EXPECT_FLOAT_EQ(dialog.m_float, 899.5f);
    EXPECT_DOUBLE_EQ(dialog.m_double, -0.125);
    EXPECT_EQ(dialog.m_check, 0);
    EXPECT_EQ(dialog.m_radio, 0);
    EXPECT_EQ(dialog.m_combo, 2);
    EXPECT_EQ(dialog.m_list, 1);
    EXPECT_TRUE(m_boxes.empty());
    // m_pick was attached to the button by DDX_Control. It is detached here before the dialog's
    // windows are destroyed.
    dialog.m_pick.UnsubclassWindow();
    dialog.DestroyWindow();
}

TEST_F(DialogTest, RefusedValuesAreToldFocusedAndFailUpdateData)
{
    CExchangeDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_EXCHANGE, &m_owner));
    // The dialog has to be visible and in front, as the cases check which control has the focus.
    dialog.ShowWindow(SW_SHOW);
    SetForegroundWindow(dialog.m_hWnd);
    struct Case {
        int id;
        const char* text;
        const char* message;
    };
    // The cases separate two kinds of refusal. Text that does not parse or does not fit the type,
    // such as 99999999999 or 1e999, gets the general message; a value that parses but breaks a
    // limit, such as 500, gets one naming the limit.
    const Case cases[] = {
        {IDC_INT, "12abc", "Please enter an integer."},
        {IDC_INT, "99999999999", "Please enter an integer."},
        {IDC_INT, "", "Please enter an integer."},
        {IDC_INT, "500", "Please enter an integer between -100 and 100."},
        {IDC_UINT, "-3", "Please enter a positive integer."},
        {IDC_LONG, "1.5", "Please enter an integer."},
        {IDC_TEXT, "toolong", "Please enter no more than 5 characters."},
        {IDC_FLOAT, "abc", "Please enter a number."},
        {IDC_FLOAT, "1000", "Please enter a number between 1 and 900."},
        {IDC_DOUBLE, "1e999", "Please enter a number."},
    };
    for (const Case& c : cases) {
        // The accepted text is kept and put back after the case. Otherwise an early field would
        // still be refused in the next case and hide the one under test.
        CString before;
        dialog.GetDlgItemText(c.id, before);
        m_boxes.clear();
        // Setting the text from code is not held to the edit's typing limit, so the seven
        // characters of "toolong" get in and reach the check.
        dialog.SetDlgItemText(c.id, c.text);
        EXPECT_FALSE(dialog.UpdateData(TRUE)) << c.text;
        ASSERT_EQ(m_boxes.size(), 1u) << c.text;
        EXPECT_EQ(m_boxes[0].text, c.message);
        EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), c.id) << c.text;
        dialog.SetDlgItemText(c.id, before);
    }

    m_boxes.clear();
    dialog.SetDlgItemText(IDC_INT, "x");
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog.m_hWnd, IDOK)));
    EXPECT_EQ(m_boxes.size(), 1u);
    // The result stays -1 until the dialog is ended, so it shows whether OK went through.
    EXPECT_EQ(dialog.m_nModalResult, -1) << "OK with a refused value keeps the dialog";
    // With a valid number the same OK command passes the exchange and ends the dialog.
    dialog.SetDlgItemText(IDC_INT, "1");
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog.m_hWnd, IDOK)));
    EXPECT_EQ(dialog.m_nModalResult, IDOK);
    dialog.m_pick.UnsubclassWindow();
    dialog.DestroyWindow();
}

class CPanelApp : public CWinApp {
public:
    CPanelApp() : CWinApp("Panel Test") {}
};

TEST_F(DialogTest, ModelessDialogsGetDialogKeysFromTheApplicationLoop)
{
    CPanelApp app;
    // The application reaches the panel's dialog keys while translating messages, with the owner
    // as its main window.
    app.m_pMainWnd = &m_owner;
    CExchangeDialog panel;
    ASSERT_TRUE(panel.Create(IDD_EXCHANGE, &m_owner));
    panel.ShowWindow(SW_SHOW);
    SetForegroundWindow(panel.m_hWnd);
    // Fixes the starting field, so that one Tab must lead to IDC_UINT.
    panel.GetDlgItem(IDC_INT)->SetFocus();
    win::user::InjectKey(VK_TAB, true);
    win::user::InjectKey(VK_TAB, false);
    win::user::InjectKey(VK_ESCAPE, true);
    win::user::InjectKey(VK_ESCAPE, false);
    MSG msg;
    // Drains the queue like an application's loop would. The limit keeps the test from hanging if
    // messages never stop coming.
    for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        // A message already handled as a dialog key must not be dispatched too, or it would act
        // twice.
        if (app.PreTranslateMessage(&msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(panel.m_focusAtCancel, IDC_UINT);
    // Ending a modeless dialog records the result but does not destroy the window, so the test
    // does that itself.
    EXPECT_EQ(panel.m_nModalResult, IDCANCEL);
    // The window belongs to the fixture and not to the application object, which lets go of it
    // before it is destroyed.
    app.m_pMainWnd = nullptr;
    panel.m_pick.UnsubclassWindow();
    panel.DestroyWindow();
}

} // namespace
