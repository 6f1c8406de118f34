/*
 * Carries one check box between m_bRemind and the dialog through DDX, and reads it back on both
 * ways of closing.
 */
#include "Win32/Sb/Shell/DriveReminderDlg.h"

BEGIN_MESSAGE_MAP(CDriveReminderDlg, KLDialog)
END_MESSAGE_MAP()

CDriveReminderDlg::CDriveReminderDlg(CWnd* pParent, UINT nIDTemplate)
    : KLDialog(nIDTemplate, pParent), m_bInverted(nIDTemplate == IDD_DO_NOT_REMIND)
{
}

CDriveReminderDlg::~CDriveReminderDlg() = default;

void CDriveReminderDlg::DoDataExchange(CDataExchange* pDX)
{
    KLDialog::DoDataExchange(pDX);
    // On loading this is the state to show; on saving DDX_Check overwrites it with the box's, so
    // with template 164 a ticked box leaves m_bRemind 0.
    int shown = m_bInverted ? !m_bRemind : m_bRemind;
    DDX_Check(pDX, IDC_REMIND, shown);
    if (pDX->m_bSaveAndValidate)
        m_bRemind = m_bInverted ? !shown : shown;
}

BOOL CDriveReminderDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    return TRUE;
}

// Whichever button closes the reminder, the box is read: the caller keeps
// its answer either way.
void CDriveReminderDlg::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDriveReminderDlg::OnCancel()
{
    UpdateData(TRUE);
    EndDialog(IDCANCEL);
}
