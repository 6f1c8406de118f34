/*
 * Edits a DV template: television standard and audio option. The constructor reads the NTSC DV
 * rule once, and that flag then decides both which NTSC button is usable and which frame time is
 * stored. Activation applies the template to the sheet before loading the controls from the
 * production parameters. Finish writes the controls back, saves the template and returns to the
 * template page; Cancel returns there without storing.
 */
#include "Win32/Produce/Wizard/ProduceDVPage.h"

#include "Win32/Produce/Wizard/NtscDvRule.h"
#include "Win32/Produce/Wizard/ProduceWizSheet.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Toolkit/NumericEdit.h"
#include "Win32/Utils/FileUtils.h"

namespace {
constexpr UINT kFirstDvAudioText = 50116;
constexpr int kDvAudioRows = 4;
} // namespace

CProduceDVPage::CProduceDVPage() : KLPropertyPage(IDD), m_bNtsc2997(IsNtscDv2997() ? 1 : 0) {}

CProduceWizSheet* CProduceDVPage::Sheet() const { return WizSheetOf(this); }

BOOL CProduceDVPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    TakeSheetPointers(this, m_pWizSettings, m_pProduction);
    CComboBox* audio = static_cast<CComboBox*>(GetDlgItem(IDC_AUDIO));
    audio->SetRedraw(FALSE);
    for (int i = 0; i < kDvAudioRows; ++i) {
        CString text;
        text.LoadString(kFirstDvAudioText + static_cast<UINT>(i));
        LocalizeDecimalPointStr(text, GetWizardDecimalSeparator());
        audio->AddString(text);
    }
    audio->SetRedraw(TRUE);
    audio->SetCurSel(0);
    // The two NTSC buttons stand for different frame times, so the one that does not match the
    // rule is hidden and disabled.
    const int hidden = m_bNtsc2997 ? IDC_NTSC_OLD : IDC_NTSC_NEW;
    ShowDlgItem(hidden, SW_HIDE);
    EnableDlgItem(hidden, FALSE);
    ShowDlgItem(NtscButton(), SW_SHOW);
    UpdateData(FALSE);
    return TRUE;
}

BOOL CProduceDVPage::OnSetActive()
{
    if (!KLPropertyPage::OnSetActive())
        return FALSE;
    CProduceWizSheet* sheet = Sheet();
    sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    sheet->ApplyTemplate();
    const ProductionParams& params = m_pProduction->GetParams();
    // A frame time other than the PAL one selects the NTSC button in use, so both 33366 and 33333
    // land there.
    const int button = params.m_nFrameMicroseconds == kPalDvFrameTime ? IDC_PAL : NtscButton();
    CheckRadioButton(IDC_NTSC_OLD, IDC_PAL, button);
    // A stored index outside 0 to 3, such as 4 or -1, shows row 0.
    m_nAudioRow = params.m_nDvAudioIndex >= 0 && params.m_nDvAudioIndex < kDvAudioRows ? params.m_nDvAudioIndex : 0;
    SendDlgItemMessage(IDC_AUDIO, CB_SETCURSEL, static_cast<WPARAM>(m_nAudioRow), 0);
    UpdateData(FALSE);
    return TRUE;
}

void CProduceDVPage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_AUDIO, m_nAudioRow);
}

BOOL CProduceDVPage::OnWizardFinish()
{
    if (!UpdateData(TRUE))
        return FALSE;
    ProductionParams& params = m_pProduction->GetParams();
    if (IsDlgButtonChecked(IDC_PAL)) {
        params.m_nFrameMicroseconds = kPalDvFrameTime;
        params.m_nHeight = 576;
    } else {
        params.m_nFrameMicroseconds = m_bNtsc2997 ? kNtscDvFrameTimeNew : kNtscDvFrameTimeOld;
        params.m_nHeight = 480;
    }
    params.m_nDvAudioIndex = m_nAudioRow;
    m_pProduction->SetOutputType(CProductionSettings::kDv);
    CProduceWizSheet* sheet = Sheet();
    sheet->SaveTemplate();
    sheet->SetActivePage(kTemplatePageIndex);
    // FALSE keeps the wizard open, since finishing here ends the template edit and not the wizard.
    return FALSE;
}

LRESULT CProduceDVPage::OnWizardBack() { return CProduceTemplateNamePage::IDD; }

BOOL CProduceDVPage::OnQueryCancel()
{
    Sheet()->SetActivePage(kTemplatePageIndex);
    return FALSE;
}
