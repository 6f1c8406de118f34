/*
 * Carries two check boxes and a size list between the page and the capture, with
 * CapturePreviewSettings doing the device side. Start fills the list as the page opens, SizeChosen
 * applies a size at once, Finish hands over the overlay switch on OK, and End frees the options as
 * the window goes.
 */
#include "Win32/CapLib/Core/CapturePreviewPage.h"

#include "Win32/CapLib/Core/CaptureDialogLink.h"
#include "Win32/CapLib/Core/QORCapture.h"

BEGIN_MESSAGE_MAP(CCapturePreviewPage, KLPropertyPage)
    ON_CBN_SELCHANGE(CCapturePreviewPage::IDC_PREVIEW_SIZE, OnSizeChosen)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CCapturePreviewPage::CCapturePreviewPage(CCaptureDialogLink* captureDialog)
    : KLPropertyPage(IDD), m_pCaptureDialog(captureDialog), m_preview(captureDialog)
{
}

void CCapturePreviewPage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_AVOID_OVERLAY, m_bAvoidOverlay);
    DDX_Check(pDX, IDC_NO_CAPTURE_PREVIEW, m_bNoCapturePreview);
}

BOOL CCapturePreviewPage::OnInitDialog()
{
    EnableDlgItem(IDC_AVOID_OVERLAY, FALSE);
    const QORCaptureSettings* settings = CaptureSettingsOf(m_pCaptureDialog);
    // Both members are set before the base OnInitDialog, whose data exchange copies them into the
    // check boxes. Without settings the box stays clear.
    m_bNoCapturePreview = settings && !settings->m_bCapturePreview;
    m_bAvoidOverlay = m_preview.Start(*this, IDC_PREVIEW_SIZE);
    EnableDlgItem(IDC_AVOID_OVERLAY, TRUE);
    return KLPropertyPage::OnInitDialog();
}

void CCapturePreviewPage::OnSizeChosen() { m_preview.SizeChosen(*this, IDC_PREVIEW_SIZE); }

void CCapturePreviewPage::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (QORCaptureSettings* settings = CaptureSettingsOf(m_pCaptureDialog))
        settings->m_bCapturePreview = !m_bNoCapturePreview;
    m_preview.Finish(m_bAvoidOverlay);
}

void CCapturePreviewPage::OnDestroy()
{
    m_preview.End();
    KLPropertyPage::OnDestroy();
}
