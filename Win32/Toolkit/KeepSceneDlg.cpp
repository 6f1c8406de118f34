/*
 * Turns each way of closing the question into one EndDialog code. The button handlers answer
 * directly, while OnOK picks its answer from the keyboard focus.
 */
#include "Win32/Toolkit/KeepSceneDlg.h"

IMPLEMENT_DYNAMIC(CKeepSceneDlg, KLDialog)

BEGIN_MESSAGE_MAP(CKeepSceneDlg, KLDialog)
    ON_COMMAND(CKeepSceneDlg::IDC_ADD, OnAdd)
    ON_COMMAND(CKeepSceneDlg::IDC_SAVE, OnSave)
    ON_COMMAND(CKeepSceneDlg::IDC_DISCARD, OnDiscard)
END_MESSAGE_MAP()

CKeepSceneDlg::CKeepSceneDlg(CWnd* pParentWnd) : KLDialog(IDD, pParentWnd) {}

CKeepSceneDlg::~CKeepSceneDlg() = default;

void CKeepSceneDlg::OnOK()
{
    // The null test on the focus matters: without it, no focus and a button absent from the
    // template would compare equal.
    const HWND focus = ::GetFocus();
    const HWND discard = ::GetDlgItem(m_hWnd, IDC_DISCARD);
    const HWND add = ::GetDlgItem(m_hWnd, IDC_ADD);
    if (focus && focus == discard)
        EndDialog(kDiscard);
    else if (focus && focus == add)
        EndDialog(kAdd);
    else
        EndDialog(kSave);
}

void CKeepSceneDlg::OnCancel() { EndDialog(IDCANCEL); }
void CKeepSceneDlg::OnAdd() { EndDialog(kAdd); }
void CKeepSceneDlg::OnSave() { EndDialog(kSave); }
void CKeepSceneDlg::OnDiscard() { EndDialog(kDiscard); }
