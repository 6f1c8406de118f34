/*
 * Edits a RealVideo template: audience, two options, frame size, frame rate and audio format.
 * LoadFromSettings turns the production parameters into list rows, and StoreToSettings turns the
 * rows back and saves the template. The audio list and the first option depend on each other, so a
 * change in either handler updates both. The audio list is outside the data exchange, which is why
 * its row is read and set by messages. Finish and Back both store; Cancel does not.
 */
#include "Win32/Produce/Wizard/ProduceRealVideoPage.h"

#include "Win32/Produce/Templates/ProduceWizSettings.h"
#include "Win32/Produce/Wizard/ProduceWizSheet.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Toolkit/DialogListRows.h"

namespace {

constexpr INT kFullRateTime = 33333;
constexpr INT kHalfRateTime = 66667;

// The six audience flags of the RealVideo record.
INT* AudienceFlags(ProductionParams& params) { return params.m_nAudioOptions; }

} // namespace

// Turns the flags into one list row. Flags 1,1,0,0,0,0 give the combined row for the first two;
// otherwise the last set flag wins, so 0,0,1,0,1,0 gives row 4. With no flag set the result is row
// 0.
int AudienceRowOf(const INT* flags)
{
    int row = 0;
    int set = 0;
    for (int i = 0; i < kRealAudienceCount; ++i)
        if (flags[i] == 1) {
            row = i;
            ++set;
        }
    if (set > 1 && flags[0] == 1 && flags[1] == 1)
        return kRealAudienceFirstTwo;
    return row;
}

// The reverse of AudienceRowOf: the combined row sets flags 0 and 1, and another row sets its own
// flag and clears the rest. A row of -1, for no selection, clears them all.
void SetAudienceFlags(int row, INT* flags)
{
    for (int i = 0; i < kRealAudienceCount; ++i)
        flags[i] = row == kRealAudienceFirstTwo ? (i < 2 ? 1 : 0) : (i == row ? 1 : 0);
}

int RealAudioRowOf(int code)
{
    for (int row = 0; row < kRealAudioRowCount; ++row)
        if (kRealAudioRows[row].code == code)
            return row;
    // An unknown code falls back to row 1, not to row 0, which StoreToSettings treats differently.
    return 1;
}

BEGIN_MESSAGE_MAP(CProduceRealVideoPage, KLPropertyPage)
    ON_CBN_SELCHANGE(IDC_OPTION_A, OnOptionAChange)
    ON_CBN_SELCHANGE(IDC_AUDIO, OnAudioChange)
END_MESSAGE_MAP()

CProduceRealVideoPage::CProduceRealVideoPage() : KLPropertyPage(IDD) {}

CProduceWizSheet* CProduceRealVideoPage::Sheet() const { return WizSheetOf(this); }

BOOL CProduceRealVideoPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    TakeSheetPointers(this, m_pWizSettings, m_pProduction);
    for (int id : {IDC_AUDIENCE, IDC_OPTION_A, IDC_OPTION_B, IDC_FRAME_SIZE, IDC_RATE})
        FillListFromTemplate(this, IDD, id);
    for (const CRealAudioRow& row : kRealAudioRows) {
        CString text;
        text.LoadString(row.textId);
        SendDlgItemMessage(IDC_AUDIO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
    }
    ShowAudioFormat();
    LoadFromSettings();
    return TRUE;
}

BOOL CProduceRealVideoPage::OnSetActive()
{
    if (!KLPropertyPage::OnSetActive())
        return FALSE;
    CProduceWizSheet* sheet = Sheet();
    // The flag lives on the sheet, so the template is loaded once and coming back to the page
    // keeps the choices made. ApplyTemplate has to come before LoadFromSettings, which reads the
    // production parameters.
    if (!sheet->m_bEditPagesLoaded) {
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
        sheet->ApplyTemplate();
        m_pWizSettings->SetBitDepthFromBits(3);
        m_pWizSettings->SetBytesPerPixel(3);
        LoadFromSettings();
        UpdateData(FALSE);
        sheet->m_bEditPagesLoaded = 1;
    }
    sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return TRUE;
}

void CProduceRealVideoPage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_AUDIENCE, m_nAudienceRow);
    DDX_CBIndex(pDX, IDC_OPTION_A, m_nOptionA);
    DDX_CBIndex(pDX, IDC_OPTION_B, m_nOptionB);
    DDX_CBIndex(pDX, IDC_FRAME_SIZE, m_bFullSize);
    DDX_CBIndex(pDX, IDC_RATE, m_bFullRate);
}

BOOL CProduceRealVideoPage::OnKillActive()
{
    UpdateData(TRUE);
    return KLPropertyPage::OnKillActive();
}

void CProduceRealVideoPage::ShowAudioFormat()
{
    CString text;
    if (m_nAudioRow >= 0 && m_nAudioRow < kRealAudioRowCount)
        text.LoadString(kRealAudioRows[m_nAudioRow].textId);
    SetDlgItemTextSkinned(IDC_AUDIO_TEXT, text);
}

void CProduceRealVideoPage::LoadFromSettings()
{
    ProductionParams& params = m_pProduction->GetParams();
    // A width other than 320 counts as the small size, which is stored as 160 x 120.
    m_bFullSize = params.m_nMpegWidth == 320 ? 1 : 0;
    m_bFullRate = params.m_nRealFrameMicroseconds == kFullRateTime ? 1 : 0;
    m_nOptionA = params.m_nParamA;
    m_nOptionB = params.m_nParamB;
    m_nAudienceRow = AudienceRowOf(AudienceFlags(params));
    m_nAudioRow = RealAudioRowOf(params.m_nPcmFormatIndex);
    // Without a window just the members are set; the controls can be filled later.
    if (m_hWnd) {
        UpdateData(FALSE);
        SendDlgItemMessage(IDC_AUDIO, CB_SETCURSEL, static_cast<WPARAM>(m_nAudioRow), 0);
        ShowAudioFormat();
    }
}

void CProduceRealVideoPage::StoreToSettings()
{
    UpdateData(TRUE);
    CProductionSettings& settings = *m_pProduction;
    ProductionParams& params = settings.GetParams();
    settings.SetAudioFlag1(1);
    settings.SetAudioFlag2(m_nAudioRow != 0 ? 1 : 0);
    settings.SetAudioFlag3(0);
    settings.SetAudioFlag4(0);
    // Size and frame time are each written to both the general and the format's own fields, so the
    // two sets agree.
    params.m_nMpegHeight = params.m_nHeight = m_bFullSize ? 240 : 120;
    params.m_nMpegWidth = params.m_nWidth = m_bFullSize ? 320 : 160;
    params.m_nRealFrameMicroseconds = params.m_nFrameMicroseconds = m_bFullRate ? kFullRateTime : kHalfRateTime;
    settings.SetParamA(m_nOptionA);
    settings.SetParamB(m_nOptionB);
    SetAudienceFlags(m_nAudienceRow, AudienceFlags(params));
    // With no row selected (-1) the previous format code is kept.
    if (m_nAudioRow >= 0 && m_nAudioRow < kRealAudioRowCount)
        params.m_nPcmFormatIndex = kRealAudioRows[m_nAudioRow].code;
    Sheet()->SaveTemplate();
}

BOOL CProduceRealVideoPage::OnWizardFinish()
{
    StoreToSettings();
    Sheet()->SetActivePage(kTemplatePageIndex);
    return FALSE;
}

LRESULT CProduceRealVideoPage::OnWizardBack()
{
    StoreToSettings();
    return CProduceTemplateNamePage::IDD;
}

BOOL CProduceRealVideoPage::OnQueryCancel()
{
    Sheet()->SetActivePage(kTemplatePageIndex);
    return FALSE;
}

void CProduceRealVideoPage::OnOptionAChange()
{
    UpdateData(TRUE);
    // Options 0 to 3 stand for audio rows 1 to 4. CB_SETCURSEL sends no change notification, so
    // the two handlers do not call each other.
    m_nAudioRow = m_nOptionA + 1;
    ShowAudioFormat();
    SendDlgItemMessage(IDC_AUDIO, CB_SETCURSEL, static_cast<WPARAM>(m_nAudioRow), 0);
    UpdateData(FALSE);
}

void CProduceRealVideoPage::OnAudioChange()
{
    // Reads the other lists first; otherwise the UpdateData(FALSE) below would put their old rows
    // back.
    UpdateData(TRUE);
    m_nAudioRow = static_cast<int>(SendDlgItemMessage(IDC_AUDIO, CB_GETCURSEL, 0, 0));
    // Rows 2 to 4 map back to options 1 to 3, so row 3 gives option 2; other rows give option 0.
    m_nOptionA = m_nAudioRow >= 2 && m_nAudioRow <= 4 ? m_nAudioRow - 1 : 0;
    UpdateData(FALSE);
    ShowAudioFormat();
    EnableDlgItem(IDC_OPTION_A, m_nAudioRow != 0);
}
