/*
 * Runs the contents list beside the frame, leaving the lines, picture and properties to m_listing.
 * Filling the list, a new selection and the properties button first ask ActiveStoryboard for the
 * storyboard, so a change of document is followed. Enter and Escape are posted to the parent as a
 * request to hide, and the go-to button selects the chosen slot in the frame's strip.
 */
#include "Win32/Sb/Shell/StoryboardListDlg.h"

#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Utils/ResourceSwitch.h"

IMPLEMENT_DYNAMIC(CStoryboardListDlg, KLDialog)

BEGIN_MESSAGE_MAP(CStoryboardListDlg, KLDialog)
    ON_LBN_SELCHANGE(CStoryboardListing::IDC_LIST, OnSelChange)
    ON_COMMAND(CStoryboardListing::IDC_PROPERTIES, OnProperties)
    ON_COMMAND(CStoryboardListDlg::IDC_GO_TO, OnGoTo)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CStoryboardListDlg::CStoryboardListDlg(CWnd* parent, Storyboard* storyboard)
    : KLDialog(IDD, parent), m_pStoryboard(storyboard), m_listing(kContentsListStyle),
      m_hParent(parent != nullptr ? parent->GetSafeHwnd() : nullptr)
{
    // Create runs OnInitDialog, which already fills the list, so the members must be set before
    // this point.
    CResourceSwitch language(kResourceLanguage);
    if (Create(IDD, parent))
        ShowWindow(SW_SHOW);
}

CStoryboardListDlg::~CStoryboardListDlg()
{
    // Done here because OnDestroy must still find this class and its m_listing alive.
    if (m_hWnd != nullptr)
        DestroyWindow();
}

Storyboard* CStoryboardListDlg::ActiveStoryboard()
{
    // FromHandlePermanent gives null for a handle without a lasting CWnd, and the cast gives null
    // for another kind of window; the storyboard held so far then stays.
    auto* frame = dynamic_cast<CSBWindow*>(CWnd::FromHandlePermanent(m_hParent));
    if (CSBDoc* document = frame != nullptr ? frame->GetSBDocument() : nullptr)
        m_pStoryboard = document->GetStoryboard();
    return m_pStoryboard;
}

BOOL CStoryboardListDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    CenterWindow();
    m_listing.Attach(*this);
    CString title;
    {
        CResourceSwitch language(kResourceLanguage);
        title.LoadString(kTitle);
    }
    SetWindowText(title);
    if (CWnd* goTo = GetDlgItem(IDC_GO_TO)) {
        goTo->ShowWindow(SW_SHOW);
        goTo->EnableWindow(TRUE);
    }
    FillList(0);
    return TRUE;
}

void CStoryboardListDlg::FillList(int selection)
{
    m_nSelection = -1;
    m_listing.Fill(ActiveStoryboard(), selection);
}

void CStoryboardListDlg::OnOK()
{
    if (m_hParent != nullptr)
        ::PostMessageA(m_hParent, kHideMessage, kHideByEnter, 0);
}

void CStoryboardListDlg::OnCancel()
{
    if (m_hParent != nullptr)
        ::PostMessageA(m_hParent, kHideMessage, kHideByEscape, 0);
}

void CStoryboardListDlg::OnSelChange() { m_listing.OnSelChange(ActiveStoryboard()); }

void CStoryboardListDlg::OnProperties() { m_listing.OpenProperties(ActiveStoryboard(), *this); }

void CStoryboardListDlg::OnGoTo()
{
    m_nSelection = m_listing.GetSelection();
    auto* frame = dynamic_cast<CSBWindow*>(CWnd::FromHandlePermanent(m_hParent));
    if (CSBView* view = frame != nullptr ? frame->GetSBView() : nullptr)
        view->Strip().SelectSlotAndScroll(m_nSelection);
}

void CStoryboardListDlg::OnDestroy()
{
    KLDialog::OnDestroy();
    // Child windows still exist while their parent handles WM_DESTROY, so the list can still be
    // emptied and released.
    m_listing.Detach();
}
