/*
 * Runs the log-in dialog for one server. The caller sets the public members before DoModal;
 * OnInitDialog copies them into the controls, OnEditChange keeps OK in step with the texts, and
 * OnOK writes the results back. The members are worth reading only after IDOK, since cancelling
 * leaves them as they were.
 */
#include "Win32/Sb/Panels/WebPublishLoginDlg.h"

#include <string>

#include "Win32/Utils/ResourceSwitch.h"

BEGIN_MESSAGE_MAP(CWebPublishLoginDlg, KLDialog)
    ON_EN_CHANGE(CWebPublishLoginDlg::IDC_USER, OnEditChange)
    ON_EN_CHANGE(CWebPublishLoginDlg::IDC_PASSWORD, OnEditChange)
END_MESSAGE_MAP()

CWebPublishLoginDlg::CWebPublishLoginDlg(CWnd* parent, const CString& serverName, BOOL passwordRequired)
    : KLDialog(IDD, parent), m_strServer(serverName), m_bPasswordRequired(passwordRequired)
{
}

BOOL CWebPublishLoginDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    CString format;
    {
        CResourceSwitch language(kResourceLanguage);
        format.LoadString(kPromptString);
    }
    // The server's name takes the prompt's "%s"; it is never a format.
    std::string prompt(static_cast<LPCSTR>(format));
    // Only the first "%s" is replaced and the result is not scanned again; a prompt without one is
    // shown unchanged.
    const size_t at = prompt.find("%s");
    if (at != std::string::npos)
        prompt.replace(at, 2, static_cast<LPCSTR>(m_strServer));
    SetDlgItemText(IDC_PROMPT, prompt.c_str());
    CheckDlgButton(IDC_SAVE, m_bSave ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_USER, m_strUser);
    // The limit applies to what is typed or pasted, not to the text set above.
    SendDlgItemMessage(IDC_USER, EM_LIMITTEXT, kTextLimit, 0);
    SendDlgItemMessage(IDC_PASSWORD, EM_LIMITTEXT, kTextLimit, 0);
    const int show = m_bPasswordRequired ? SW_SHOW : SW_HIDE;
    if (CWnd* password = GetDlgItem(IDC_PASSWORD)) {
        password->ShowWindow(show);
        if (m_bPasswordRequired)
            password->SetWindowText(m_strPassword);
    }
    if (CWnd* label = GetDlgItem(IDC_PASSWORD_LABEL))
        label->ShowWindow(show);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(FALSE);
    if (CWnd* user = GetDlgItem(IDC_USER))
        user->SetFocus();
    // FALSE tells the dialog manager that the focus has already been set.
    return FALSE;
}

CString CWebPublishLoginDlg::Trimmed(int id) const
{
    CString text;
    GetDlgItemText(id, text);
    text.TrimLeft();
    text.TrimRight();
    return text;
}

void CWebPublishLoginDlg::OnEditChange()
{
    const BOOL passwordShown = m_bPasswordRequired;
    // The hidden password edit is left out of the test, as the user could never fill it.
    const BOOL ready = !Trimmed(IDC_USER).IsEmpty() && (!passwordShown || !Trimmed(IDC_PASSWORD).IsEmpty());
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(ready);
}

void CWebPublishLoginDlg::OnOK()
{
    CWnd* ok = GetDlgItem(IDOK);
    // A call that comes while the button is disabled leaves the dialog open and the members
    // unchanged.
    if (ok && !ok->IsWindowEnabled())
        return;
    m_strUser = Trimmed(IDC_USER);
    m_strPassword = m_bPasswordRequired ? Trimmed(IDC_PASSWORD) : CString();
    m_bSave = IsDlgButtonChecked(IDC_SAVE) == BST_CHECKED;
    EndDialog(IDOK);
}

void CWebPublishLoginDlg::OnCancel() { EndDialog(IDCANCEL); }
