/*
 * Shows a question with caller-supplied wording and button states, and ends with a numeric answer.
 * OnInitDialog fills the controls, then the handlers pass their number through Answer, which
 * transfers the check box before closing. The caller reads m_nRemember from the object afterwards.
 */
#include "Win32/Toolkit/MessageDlg.h"

IMPLEMENT_DYNAMIC(CMessageDlg, KLDialog)

BEGIN_MESSAGE_MAP(CMessageDlg, KLDialog)
    ON_COMMAND(CMessageDlg::IDC_FIRST, OnFirst)
    ON_COMMAND(CMessageDlg::IDC_SECOND, OnSecond)
    ON_COMMAND(CMessageDlg::IDC_THIRD, OnThird)
END_MESSAGE_MAP()

CMessageDlg::CMessageDlg(LPCSTR text, LPCSTR title, BOOL firstEnabled, BOOL secondEnabled, CWnd* pParentWnd)
    : KLDialog(IDD, pParentWnd), m_strTitle(title ? title : ""), m_strText(text ? text : ""),
      m_bFirstEnabled(firstEnabled), m_bSecondEnabled(secondEnabled)
{
}

CMessageDlg::~CMessageDlg() = default;

BOOL CMessageDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    if (!m_strTitle.IsEmpty())
        SetWindowText(m_strTitle);
    if (!m_strText.IsEmpty())
        SetDlgItemText(IDC_TEXT, m_strText);
    if (CWnd* first = GetDlgItem(IDC_FIRST))
        first->EnableWindow(m_bFirstEnabled);
    if (CWnd* second = GetDlgItem(IDC_SECOND))
        second->EnableWindow(m_bSecondEnabled);
    return TRUE;
}

// Runs in both directions: UpdateData(FALSE) shows m_nRemember in the check box, UpdateData(TRUE)
// reads it back.
void CMessageDlg::DoDataExchange(CDataExchange* pDX)
{
    KLDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_REMEMBER, m_nRemember);
}

void CMessageDlg::Answer(int answer)
{
    if (UpdateData(TRUE))
        EndDialog(answer);
}

// Enter and Escape end the dialog through the framework's OK and Cancel,
// whatever the buttons' states.
void CMessageDlg::OnOK() { Answer(1); }
// Goes round Answer, so a check box changed before Escape is not stored in m_nRemember.
void CMessageDlg::OnCancel() { EndDialog(2); }
void CMessageDlg::OnFirst() { Answer(1); }
void CMessageDlg::OnSecond() { Answer(2); }
void CMessageDlg::OnThird() { Answer(0); }
