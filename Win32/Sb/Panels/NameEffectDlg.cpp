/*
 * Composes the dialog's title from two string resources and edits m_strName in place. The caller
 * fills that field before opening the dialog and reads it afterwards; only OnOK changes it.
 */
#include "Win32/Sb/Panels/NameEffectDlg.h"

#include "Win32/Utils/ResourceSwitch.h"

namespace {

CString LanguageString(UINT id)
{
    CResourceSwitch language(kResourceLanguage);
    CString text;
    // Id 0 yields an empty string, so a kind without a mode name shows the add or rename caption
    // alone.
    if (id != 0)
        text.LoadString(id);
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CNameEffectDlg, KLDialog)
END_MESSAGE_MAP()

CNameEffectDlg::CNameEffectDlg(CWnd* parent, int kind, BOOL rename)
    : KLDialog(IDD, parent), m_nKind(kind), m_bRename(rename)
{
}

UINT CNameEffectDlg::KindNameId(int kind)
{
    switch (kind) {
    case 0:
        return 53324;
    case 1:
        return 53325;
    case 3:
        return 53322;
    case 5:
        return 53321;
    default:
        return 0;
    }
}

CString CNameEffectDlg::Caption(int kind, BOOL rename)
{
    CString caption = LanguageString(rename ? kRenameCaption : kAddCaption);
    caption += LanguageString(KindNameId(kind));
    return caption;
}

BOOL CNameEffectDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    SetWindowText(Caption(m_nKind, m_bRename));
    CWnd* edit = GetDlgItem(IDC_NAME);
    if (edit) {
        edit->SetWindowText(m_strName);
        // The range 0 to -1 selects the whole text, so typing replaces the name.
        edit->SendMessage(EM_SETSEL, 0, -1);
        edit->SendMessage(EM_SCROLLCARET, 0, 0);
        edit->SetFocus();
    }
    // The focus was set here.
    return FALSE;
}

void CNameEffectDlg::OnOK()
{
    // The text is taken as typed, even when empty.
    GetDlgItemText(IDC_NAME, m_strName);
    EndDialog(IDOK);
}

void CNameEffectDlg::OnCancel() { EndDialog(IDCANCEL); }
