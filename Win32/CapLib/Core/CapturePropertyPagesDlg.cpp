/*
 * Offers one button for each kind of property page and opens the kind clicked. Both steps walk
 * kButtons, whose kinds are single bits of the GetPages mask: a mask of 5 enables the buttons of
 * kinds 1 and 4. The options object is borrowed and must outlive the dialog.
 */
#include "Win32/CapLib/Core/CapturePropertyPagesDlg.h"

#include "Win32/CapLib/Core/QORCapOptions.h"

CCapturePropertyPagesDlg::CCapturePropertyPagesDlg(QORVidCapOptions* options, CWnd* parent)
    : KLDialog(IDD, parent), m_pOptions(options)
{
}

BOOL CCapturePropertyPagesDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    for (const PageButton& button : kButtons)
        EnableDialogItem(GetSafeHwnd(), button.id, m_pOptions && (m_pOptions->GetPages() & button.kind) != 0);
    return TRUE;
}

BOOL CCapturePropertyPagesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && m_pOptions)
        for (const PageButton& button : kButtons)
            if (LOWORD(wParam) == button.id) {
                m_pOptions->ShowPropertyPages(button.kind, GetSafeHwnd());
                return TRUE;
            }
    return KLDialog::OnCommand(wParam, lParam);
}

void CCapturePropertyPagesDlg::OnOK() { EndDialog(IDOK); }

void CCapturePropertyPagesDlg::OnCancel() { EndDialog(IDCANCEL); }
