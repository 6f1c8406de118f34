/*
 * Runs the preview settings as a dialog of its own, leaving the size list and the overlay choice
 * to m_preview: Start on opening, SizeChosen on a pick, Finish on OK and End when the window goes.
 */
#include "Win32/CapLib/Core/CapturePreviewDlg.h"

#include "Win32/CapLib/Core/CaptureDialogLink.h"
#include "Win32/CapLib/Core/QORCapture.h"

BEGIN_MESSAGE_MAP(CCapturePreviewDlg, KLDialog)
    ON_CBN_SELCHANGE(CCapturePreviewDlg::IDC_PREVIEW_SIZE, OnSizeChosen)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CCapturePreviewDlg::CCapturePreviewDlg(CWnd* parent, CCaptureDialogLink* captureDialog)
    : KLDialog(IDD, parent), m_pCaptureDialog(captureDialog), m_preview(captureDialog)
{
}

void CCapturePreviewDlg::DoDataExchange(CDataExchange* pDX)
{
    KLDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_CAPTURE_PREVIEW, m_bCapturePreview);
    DDX_Check(pDX, IDC_AVOID_OVERLAY, m_bAvoidOverlay);
}

BOOL CCapturePreviewDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    const QORCaptureSettings* settings = CaptureSettingsOf(m_pCaptureDialog);
    m_bCapturePreview = settings && settings->m_bCapturePreview;
    m_bAvoidOverlay = m_preview.Start(*this, IDC_PREVIEW_SIZE);
    // The members were set after the base class's initialisation, so they need this transfer to
    // reach the check boxes.
    UpdateData(FALSE);
    return TRUE;
}

void CCapturePreviewDlg::OnSizeChosen() { m_preview.SizeChosen(*this, IDC_PREVIEW_SIZE); }

void CCapturePreviewDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (QORCaptureSettings* settings = CaptureSettingsOf(m_pCaptureDialog))
        settings->m_bCapturePreview = m_bCapturePreview;
    // Runs even when there is no settings record to update.
    m_preview.Finish(m_bAvoidOverlay);
    EndDialog(IDOK);
}

void CCapturePreviewDlg::OnCancel() { EndDialog(IDCANCEL); }

void CCapturePreviewDlg::OnDestroy()
{
    // Placed here so that OK and Cancel both reach it.
    m_preview.End();
    KLDialog::OnDestroy();
}
