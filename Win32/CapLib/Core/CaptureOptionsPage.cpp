/*
 * Shows the capture options held in the settings record and writes them back on OK. The two
 * destination check boxes share one number in the record, which OnInitDialog splits into bits and
 * OnOK puts together again.
 */
#include "Win32/CapLib/Core/CaptureOptionsPage.h"

#include "Win32/CapLib/Core/CaptureDialogLink.h"
#include "Win32/CapLib/Core/QORCapture.h"

BEGIN_MESSAGE_MAP(CCaptureOptionsPage, KLPropertyPage)
    ON_BN_CLICKED(CCaptureOptionsPage::IDC_TIME_LIMIT, OnTimeLimit)
END_MESSAGE_MAP()

CCaptureOptionsPage::CCaptureOptionsPage(CCaptureDialogLink* captureDialog)
    : KLPropertyPage(IDD), m_pCaptureDialog(captureDialog)
{
}

void CCaptureOptionsPage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_ADD_TO_LIBRARY, m_bAddToLibrary);
    DDX_Check(pDX, IDC_ADD_TO_STORYBOARD, m_bAddToStoryboard);
    DDX_Check(pDX, IDC_TIME_LIMIT, m_bTimeLimit);
    DDX_Text(pDX, IDC_LIMIT, m_nLimit);
    DDX_Check(pDX, IDC_PROMPT, m_bPrompt);
}

BOOL CCaptureOptionsPage::OnInitDialog()
{
    if (const QORCaptureSettings* settings = CaptureSettingsOf(m_pCaptureDialog)) {
        const QORCaptureSettings& record = *settings;
        // Bit 1 is the library and bit 2 the storyboard: a stored 3 checks both boxes, a stored 2
        // only the storyboard.
        m_bAddToLibrary = (record.m_nAddFiles & 1) != 0;
        m_bAddToStoryboard = (record.m_nAddFiles & 2) != 0;
        m_bTimeLimit = record.m_bTimeLimit != FALSE;
        m_nLimit = record.m_nLimitSeconds;
        m_bPrompt = record.m_bPromptBefore != FALSE;
    }
    KLPropertyPage::OnInitDialog();
    EnableDlgItem(IDC_LIMIT, m_bTimeLimit);
    SendDlgItemMessage(IDC_LIMIT, EM_LIMITTEXT, kLimitDigits, 0);
    return TRUE;
}

void CCaptureOptionsPage::OnTimeLimit()
{
    // Asks the button itself, since m_bTimeLimit does not follow clicks until the next data
    // exchange.
    EnableDlgItem(IDC_LIMIT, IsDlgButtonChecked(IDC_TIME_LIMIT) == BST_CHECKED);
}

void CCaptureOptionsPage::OnOK()
{
    QORCaptureSettings* settings = CaptureSettingsOf(m_pCaptureDialog);
    if (!UpdateData(TRUE) || !settings)
        return;
    QORCaptureSettings& record = *settings;
    record.m_bPromptBefore = m_bPrompt;
    record.m_nLimitSeconds = m_nLimit;
    record.m_bTimeLimit = m_bTimeLimit;
    // The number is rebuilt from the two boxes alone, so any other bits it held are dropped.
    record.m_nAddFiles = (m_bAddToStoryboard ? 2 : 0) + (m_bAddToLibrary ? 1 : 0);
}
