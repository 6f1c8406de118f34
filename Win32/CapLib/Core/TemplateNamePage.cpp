/*
 * Collects a template's name, description and kind and keeps the wizard's buttons and second page
 * in step with them. OnSetActive shows Next, OnKillActive switches to Back and Finish for the page
 * that follows, and DoDataExchange turns the buttons back when an empty name stops the move. A
 * change of kind swaps the second page at once, so the sheet already holds the right page when
 * Next is pressed.
 */
#include "Win32/CapLib/Core/TemplateNamePage.h"

#include "Win32/CapLib/Core/AviTemplatePage.h"
#include "Win32/CapLib/Core/MpegTemplatePage.h"
#include "Win32/CapLib/Core/VideoTemplateWizard.h"
#include "Win32/Toolkit/DialogListRows.h"

namespace {

constexpr UINT kNameMissing = 35009;
constexpr UINT kAviText = 35031;
constexpr UINT kMpegText = 35032;
constexpr int kNameLimit = 58;
constexpr int kDescriptionLimit = 514;

} // namespace

BEGIN_MESSAGE_MAP(CTemplateNamePage, KLPropertyPage)
    ON_CBN_SELCHANGE(IDC_KIND, OnKindChange)
    ON_EN_CHANGE(IDC_NAME, OnNameChange)
END_MESSAGE_MAP()

CTemplateNamePage::CTemplateNamePage(CVideoTemplateWizard* wizard) : KLPropertyPage(IDD), m_pWizard(wizard) {}

void CTemplateNamePage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_KIND, m_nKind);
    DDX_Text(pDX, IDC_KIND_TEXT, m_strKindText);
    if (!pDX->m_bSaveAndValidate) {
        SetDlgItemText(IDC_DESCRIPTION, m_strDescription);
        SetDlgItemText(IDC_NAME, m_strName);
        return;
    }
    GetDlgItemText(IDC_DESCRIPTION, m_strDescription);
    GetDlgItemText(IDC_NAME, m_strName);
    if (m_strName.IsEmpty()) {
        // OnKillActive has already set Back and Finish, so Next is put back here because this page
        // stays.
        if (CPropertySheet* sheet = GetSheet())
            sheet->SetWizardButtons(PSWIZB_NEXT);
        AfxMessageBox(kNameMissing, MB_OK);
        // Fail throws, after moving the focus to the control named by PrepareCtrl, so both must
        // come last.
        pDX->PrepareCtrl(IDC_NAME);
        pDX->Fail();
    }
}

BOOL CTemplateNamePage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    if (SendDlgItemMessage(IDC_KIND, CB_GETCOUNT, 0, 0) == 0)
        FillListFromTemplate(this, IDD, IDC_KIND);
    SendDlgItemMessage(IDC_KIND, CB_SETCURSEL, static_cast<WPARAM>(m_nKind), 0);
    // When editing, the settings object already has its class, so the kind can't change.
    EnableDlgItem(IDC_KIND, !m_bEditing && m_bKindChoice);
    ShowKindText();
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, kNameLimit, 0);
    SendDlgItemMessage(IDC_DESCRIPTION, EM_LIMITTEXT, kDescriptionLimit, 0);
    return TRUE;
}

void CTemplateNamePage::ShowKindText()
{
    // Every kind but 1, the initial -1 included, shows the AVI text.
    m_strKindText.LoadString(m_nKind == 1 ? kMpegText : kAviText);
    SetDlgItemTextSkinned(IDC_KIND_TEXT, m_strKindText);
}

BOOL CTemplateNamePage::OnSetActive()
{
    if (!KLPropertyPage::OnSetActive())
        return FALSE;
    CPropertySheet* sheet = GetSheet();
    if (sheet)
        sheet->SetWizardButtons(PSWIZB_NEXT);
    OnNameChange();
    CString title;
    title.LoadString(m_bEditing ? CVideoTemplateWizard::kEditCaption : CVideoTemplateWizard::kNewCaption);
    SetWindowText(title);
    if (sheet)
        sheet->SetWindowText(title);
    return TRUE;
}

BOOL CTemplateNamePage::OnKillActive()
{
    if (CPropertySheet* sheet = GetSheet())
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return KLPropertyPage::OnKillActive();
}

void CTemplateNamePage::OnKindChange()
{
    const int kind = static_cast<int>(SendDlgItemMessage(IDC_KIND, CB_GETCURSEL, 0, 0));
    // CB_ERR is -1: with no row chosen the former kind and page stay.
    if (kind < 0)
        return;
    m_nKind = kind;
    CPropertySheet* sheet = GetSheet();
    if (sheet && m_pWizard) {
        CPropertyPage* next = kind == 1 ? static_cast<CPropertyPage*>(m_pWizard->GetMpegPage())
                                        : static_cast<CPropertyPage*>(m_pWizard->GetAviPage());
        // An index below 0 means that the page is not in the sheet. Going from AVI to MPEG removes
        // the AVI page at index 1 and adds the MPEG one; the removed page object lives on in the
        // wizard, so it can be added again.
        if (next && sheet->GetPageIndex(next) < 0) {
            if (sheet->GetPageCount() > 1)
                sheet->RemovePage(1);
            sheet->AddPage(next);
        }
    }
    ShowKindText();
}

void CTemplateNamePage::OnNameChange()
{
    GetDlgItemText(IDC_NAME, m_strName);
    // Cancel stays possible whatever the name; an empty name is refused
    // when the page is left.
    if (CPropertySheet* sheet = GetSheet())
        if (CWnd* cancel = sheet->GetDlgItem(IDCANCEL))
            cancel->EnableWindow(TRUE);
}
