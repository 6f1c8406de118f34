#include "Win32/Produce/Wizard/ProductionInfoDlg.h"

#include <ctime>

CString FilePartOf(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

CProductionInfoDlg::CProductionInfoDlg(CWnd* pParent, LPCSTR outputPath) : KLDialog(IDD, pParent)
{
    m_strAuthor.LoadString(35085);
    char user[261] = {};
    // One byte less than the buffer is offered, so the zero-filled last byte still ends the text.
    DWORD size = sizeof user - 1;
    if (GetUserNameA(user, &size) && user[0])
        m_strAuthor = user;
    m_strTitle = FilePartOf(CString(outputPath ? outputPath : ""));
    char year[8] = {};
    const std::time_t now = std::time(nullptr);
    if (const std::tm* local = std::localtime(&now))
        std::strftime(year, sizeof year, "%Y", local);
    m_strCopyright.LoadString(35086);
    m_strCopyright += year;
}

void CProductionInfoDlg::DoDataExchange(CDataExchange* pDX)
{
    KLDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_AUTHOR, m_strAuthor);
    DDX_Text(pDX, IDC_TITLE, m_strTitle);
    DDX_Text(pDX, IDC_COPYRIGHT, m_strCopyright);
}

BOOL CProductionInfoDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    SendDlgItemMessage(IDC_AUTHOR, EM_LIMITTEXT, 259, 0);
    SendDlgItemMessage(IDC_TITLE, EM_LIMITTEXT, 255, 0);
    SendDlgItemMessage(IDC_COPYRIGHT, EM_LIMITTEXT, 260, 0);
    SendDlgItemMessage(IDC_AUTHOR, EM_SETSEL, 0, -1);
    SendDlgItemMessage(IDC_AUTHOR, EM_SCROLLCARET, 0, 0);
    if (CWnd* author = GetDlgItem(IDC_AUTHOR))
        author->SetFocus();
    // FALSE keeps the focus set above; TRUE would hand it to the first control.
    return FALSE;
}
