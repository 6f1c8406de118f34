/*
 * Collects the name, description and output type of a template and sends the wizard on to the
 * settings page that fits the type. Activation shows the member values in the controls, data
 * exchange reads them back and refuses an empty name, and Next turns the type row into a dialog
 * ID. Leaving the page writes the output type into the shared wizard settings. OnInitDialog takes
 * the pointers to those settings, so it has to run before OnKillActive.
 */
#include "Win32/Produce/Wizard/ProduceTemplateNamePage.h"

#include "Win32/Produce/Templates/ProduceWizSettings.h"
#include "Win32/Produce/Wizard/ProduceWizSheet.h"

// Type 4 gives 0, which OnWizardNext takes as a refusal to move. Types without a case of their
// own, such as 0 and 1, share the video page.
UINT SettingsPageForOutputType(int outputType)
{
    switch (outputType) {
    case 2:
        return CProduceAdvancedPage::IDD;
    case 3:
        return CProduceDVPage::IDD;
    case 4:
        return 0;
    case 5:
        return CProduceRealVideoPage::IDD;
    default:
        return CProduceVideoPage::IDD;
    }
}

BEGIN_MESSAGE_MAP(CProduceTemplateNamePage, KLPropertyPage)
    ON_CBN_SELENDOK(IDC_TYPE, OnTypeChange)
    ON_CBN_SELCHANGE(IDC_TYPE, OnTypeChange)
END_MESSAGE_MAP()

CProduceTemplateNamePage::CProduceTemplateNamePage() : KLPropertyPage(IDD) {}

CProduceWizSheet* CProduceTemplateNamePage::Sheet() const { return WizSheetOf(this); }

BOOL CProduceTemplateNamePage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    TakeSheetPointers(this, m_pWizSettings, m_pProduction);
    CComboBox* types = static_cast<CComboBox*>(GetDlgItem(IDC_TYPE));
    types->SetRedraw(FALSE);
    for (const CTemplateTypeRow& row : kTemplateTypeRows) {
        CString name;
        name.LoadString(row.nameId);
        types->AddString(name);
    }
    types->SetRedraw(TRUE);
    types->SetCurSel(m_nTypeRow);
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, kNameLimit, 0);
    SendDlgItemMessage(IDC_DESCRIPTION, EM_LIMITTEXT, kDescriptionLimit, 0);
    UpdateData(FALSE);
    return TRUE;
}

void CProduceTemplateNamePage::ShowTypeDescription()
{
    CString text;
    if (m_nTypeRow >= 0 && m_nTypeRow < kTemplateTypeRowCount)
        text.LoadString(kTemplateTypeRows[m_nTypeRow].descriptionId);
    SetDlgItemTextSkinned(IDC_TYPE_TEXT, text);
}

BOOL CProduceTemplateNamePage::OnSetActive()
{
    if (!KLPropertyPage::OnSetActive())
        return FALSE;
    CProduceWizSheet* sheet = Sheet();
    sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    CString title;
    title.LoadString(m_bEditing ? 35050 : 35051);
    sheet->SetTitle(title);
    ShowTypeDescription();
    SendDlgItemMessage(IDC_TYPE, CB_SETCURSEL, static_cast<WPARAM>(m_nTypeRow), 0);
    EnableDlgItem(IDC_TYPE, !m_bEditing);
    UpdateData(FALSE);
    return TRUE;
}

void CProduceTemplateNamePage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_TYPE, m_nTypeRow);
    DDX_Text(pDX, IDC_DESCRIPTION, m_strDescription);
    // Filling the controls ends here; the test for an empty name applies only when they are read.
    if (!pDX->m_bSaveAndValidate) {
        SetDlgItemText(IDC_NAME, m_strName);
        return;
    }
    GetDlgItemText(IDC_NAME, m_strName);
    if (m_strName.IsEmpty()) {
        Sheet()->SetWizardButtons(PSWIZB_NEXT);
        AfxMessageBox(35009, MB_OK);
        // PrepareCtrl names the field that gets the focus back when Fail throws; UpdateData then
        // returns FALSE and Next stays here.
        pDX->PrepareCtrl(IDC_NAME);
        pDX->Fail();
    }
}

LRESULT CProduceTemplateNamePage::OnWizardNext()
{
    if (!UpdateData(TRUE) || m_strName.IsEmpty())
        return -1;
    CProduceWizSheet* sheet = Sheet();
    sheet->SetButtonText(CProduceWizSheet::IDC_FINISH, 35019);
    sheet->SetTemplateName(m_strName);
    // Rows and types are different numbers: row 4 holds type 5 and so leads to the RealVideo page.
    // A row outside the table counts as type 1.
    const int type = m_nTypeRow >= 0 && m_nTypeRow < kTemplateTypeRowCount ? kTemplateTypeRows[m_nTypeRow].outputType
                                                                           : 1;
    const UINT next = SettingsPageForOutputType(type);
    if (next == 0) {
        sheet->SetTemplateName(CString());
        return -1;
    }
    return next;
}

BOOL CProduceTemplateNamePage::OnKillActive()
{
    // The list is asked directly, since neither UpdateData nor the base class runs here; an empty
    // name therefore does not stop Back.
    const int row = static_cast<int>(SendDlgItemMessage(IDC_TYPE, CB_GETCURSEL, 0, 0));
    const int type = row >= 0 && row < kTemplateTypeRowCount ? kTemplateTypeRows[row].outputType : 1;
    m_pWizSettings->SetOutputType(type);
    if (row >= 0)
        m_nTypeRow = row;
    int range = 0;
    int advanced = 0;
    int third = 0;
    m_pWizSettings->GetPageChoices(&range, &advanced, &third);
    // Type 0 selects list 0 and types 1, 3 and 6 select list 1; types 2 and 5 leave the choice as
    // it was.
    if (advanced == 1) {
        if (type == 0)
            m_pWizSettings->SetCompressedList(0);
        else if (type == 1 || type == 3 || type == 6)
            m_pWizSettings->SetCompressedList(1);
    }
    return TRUE;
}

LRESULT CProduceTemplateNamePage::OnWizardBack() { return CProduceTemplatePage::IDD; }

BOOL CProduceTemplateNamePage::OnQueryCancel()
{
    // Cancel returns to the template page, and FALSE keeps the sheet open.
    Sheet()->SetActivePage(kTemplatePageIndex);
    return FALSE;
}

void CProduceTemplateNamePage::OnTypeChange()
{
    m_nTypeRow = static_cast<int>(SendDlgItemMessage(IDC_TYPE, CB_GETCURSEL, 0, 0));
    ShowTypeDescription();
}
