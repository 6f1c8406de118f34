/*
 * Runs the wizard page that edits the MPEG output: variant, frame size, frame rate, audio mode and
 * data rates. OnSetActive applies the template and loads the controls from the production settings
 * once, until the sheet's flag is cleared. Control then runs downwards: the variant filters the
 * sizes, and the chosen size's standard decides the frame rates. Store writes the whole choice
 * into the settings and has the sheet save the template. Finish and Cancel both lead back to the
 * template page instead of closing the wizard.
 */
#include "Win32/Produce/Wizard/ProduceAdvancedPage.h"

#include <memory>

#include "Win32/Produce/Templates/ProduceWizSettings.h"
#include "Win32/Produce/Wizard/ProduceWizSheet.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Toolkit/DialogListRows.h"
#include "Win32/Toolkit/NumericEdit.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/WizardSlider.h"
#include "Win32/Utils/FileUtils.h"

namespace {

// The code is kept as the combo row's item data, while the rate itself survives only as the row's
// text.
struct RateRow {
    double rate;
    int code;
};
// The rates the encoder writes for each rate code; the NTSC ones are
// 24000/1001 (shown 23.98) and 30000/1001 (29.97).
constexpr double kNtscFilm = 24000.0 / 1001.0;
constexpr double kNtscVideo = 30000.0 / 1001.0;
constexpr RateRow kNtscRates[] = {{kNtscVideo, 4}};
constexpr RateRow kPalRates[] = {{25.00, 3}};
constexpr RateRow kOtherRates[] = {{kNtscFilm, 1}, {24.00, 2}, {25.00, 3}, {kNtscVideo, 4}, {30.00, 5}};

// What a frame size's standard brings with it: the string shown beside the list, and the values
// Store passes to SetMpegMode and SetMpegPresetValue.
struct StandardCodes {
    int standard;
    UINT nameId;
    int videoFormat;
    int aspect;
};
// The sample-rate row (0 44.1 kHz, 1 48 kHz) of the sound a variant's file
// holds: the encoder writes a DVD stream (variant 0) at 48 kHz and a Video
// CD stream (2) at 44.1 kHz, whatever the row says; MPEG-1 takes `row`.
int WrittenSampleRateRow(int variant, int row) { return variant == 0 ? 1 : variant == 2 ? 0 : row; }

constexpr StandardCodes kStandards[] = {{0, 61372, 2, 12}, {8, 61373, 1, 8}, {16, 61374, 5, 1}};

const StandardCodes& CodesOf(int standard)
{
    for (const StandardCodes& codes : kStandards)
        if (codes.standard == standard)
            return codes;
    // A standard without a row of its own is treated as 16.
    return kStandards[2];
}

void SetLabel(CWnd* page, int id, int value)
{
    CString text;
    text.Format("%d", value);
    page->SetDlgItemText(id, text);
}

} // namespace

// The ranges overlap at width 352: 352 x 240 suits all three variants, while a width of 720 suits
// only variant 0.
bool SizeSuitsVariant(int variant, int width, int height)
{
    switch (variant) {
    case 0:
        return width >= 352;
    case 1:
        return width <= 352;
    case 2:
        return width == 352 && (height == 240 || height == 288);
    default:
        return false;
    }
}

BEGIN_MESSAGE_MAP(CProduceAdvancedPage, KLPropertyPage)
    ON_CBN_SELCHANGE(IDC_VARIANT, OnVariantChange)
    ON_CBN_SELCHANGE(IDC_FRAME_SIZE, OnSizeChange)
    ON_CBN_SELCHANGE(IDC_AUDIO_MODE, OnAudioModeChange)
    ON_WM_HSCROLL()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CProduceAdvancedPage::CProduceAdvancedPage() : KLPropertyPage(IDD) {}

CProduceAdvancedPage::~CProduceAdvancedPage()
{
    delete m_pDataRateSlider;
    delete m_pAudioSlider;
}

CProduceWizSheet* CProduceAdvancedPage::Sheet() const { return WizSheetOf(this); }

BOOL CProduceAdvancedPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    TakeSheetPointers(this, m_pWizSettings, m_pProduction);
    FillListFromTemplate(this, IDD, IDC_AUDIO_MODE);
    FillListFromTemplate(this, IDD, IDC_SAMPLE_RATE);
    // Finds the widest size the mask allows. FillVariantList reads the result, so this has to come
    // first.
    m_nMaxWidth = m_nMaxHeight = 0;
    for (const CMpegFrameSize& size : kMpegFrameSizes)
        if ((m_nSizeMask & (1 << size.bit)) && size.width > m_nMaxWidth) {
            m_nMaxWidth = size.width;
            m_nMaxHeight = size.height;
        }
    FillVariantList();
    // The variant must be known before FillSizeList, which filters by it.
    m_nVariant = m_pProduction->GetMpegFormat();
    SelectVariantRow();
    FillSizeList();
    delete m_pDataRateSlider;
    delete m_pAudioSlider;
    m_pDataRateSlider = CreateWizardSlider(this, IDC_DATA_RATE, 8, 200, m_nDataRatePos);
    // One slider position is 6.25 on the label, cut to a whole number: 8 shows 50, 9 shows 56 and
    // 200 shows 1250.
    SetLabel(this, IDC_DATA_RATE_TEXT, m_nDataRatePos * 50 / 8);
    m_pAudioSlider = CreateWizardSlider(this, IDC_AUDIO_RATE, 0, 9, m_nAudioRateIndex);
    SetAudioRateIndex(m_nAudioRateIndex);
    return TRUE;
}

// WM_DESTROY arrives while the child controls still exist, so the size list can still be read and
// its rows freed.
void CProduceAdvancedPage::OnDestroy()
{
    ClearSizeList();
    delete m_pDataRateSlider;
    m_pDataRateSlider = nullptr;
    delete m_pAudioSlider;
    m_pAudioSlider = nullptr;
    KLPropertyPage::OnDestroy();
}

// Only the two audio combos take part in the exchange, so UpdateData leaves the variant, size and
// rate lists alone.
void CProduceAdvancedPage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_AUDIO_MODE, m_nAudioModeRow);
    DDX_CBIndex(pDX, IDC_SAMPLE_RATE, m_nSampleRateRow);
}

BOOL CProduceAdvancedPage::OnSetActive()
{
    if (!KLPropertyPage::OnSetActive())
        return FALSE;
    CProduceWizSheet* sheet = Sheet();
    // Loading happens only while the flag is clear, so returning to the page with it set keeps the
    // user's edits.
    if (!sheet->m_bEditPagesLoaded) {
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
        sheet->ApplyTemplate();
        CProductionSettings& settings = *m_pProduction;
        m_nVariant = -1;
        FillVariantList();
        m_nVariant = settings.GetMpegFormat();
        SelectVariantRow();
        FillSizeList();
        ApplyVariantRules();
        INT width = 0;
        INT height = 0;
        settings.GetMpegFrameSize(&width, &height);
        // The rate is put back after OnSizeChange, so it survives whatever SetMpegFrameSize does
        // to it. It is read after ApplyVariantRules so as to include the fixed rate of variant 2.
        const int savedRate = settings.GetMpegBitRate();
        OnSizeChange();
        settings.SetMpegBitRate(savedRate);
        ShowDataRate(settings.GetMpegBitRate());
        m_nSampleRateRow = 0;
        // ApplyVariantRules enables this combo for variants other than 2, so it must be disabled
        // after that call.
        EnableDlgItem(IDC_SAMPLE_RATE, FALSE);
        // Needs the rate list that OnSizeChange filled. A code the list lacks leaves the selection
        // as it was.
        for (int row = 0; row < static_cast<int>(SendDlgItemMessage(IDC_RATE, CB_GETCOUNT, 0, 0)); ++row)
            if (SendDlgItemMessage(IDC_RATE, CB_GETITEMDATA, row, 0) == settings.GetMpegFrameRateCode())
                SendDlgItemMessage(IDC_RATE, CB_SETCURSEL, row, 0);
        m_nAudioModeRow = settings.GetMpegStereo() ? 1 : 0;
        // Any rate but 44100 counts as row 1 before the variant has its say: variant 0 with 44100
        // still shows row 1, and variant 2 with 48000 shows row 0.
        m_nSampleRateRow = WrittenSampleRateRow(m_nVariant, settings.GetMpegSampleRate() != 44100 ? 1 : 0);
        // The rows must reach the combos before SetAudioRateIndex, whose UpdateData(TRUE) would
        // otherwise read the old selections back over them.
        UpdateData(FALSE);
        SetAudioRateIndex(settings.GetMpegAudioRateIndex());
        m_pWizSettings->SetBitDepthFromBits(3);
        m_nVariant = settings.GetMpegFormat();
        SelectVariantRow();
        UpdateData(FALSE);
        sheet->m_bEditPagesLoaded = 1;
    }
    sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return TRUE;
}

BOOL CProduceAdvancedPage::OnKillActive()
{
    UpdateData(TRUE);
    return KLPropertyPage::OnKillActive();
}

// Shows a rate without storing it in the settings. The slider stops at 200, but the label is
// worked out from the rate itself: 1150000 bits a second shows 140.
void CProduceAdvancedPage::ShowDataRate(int bitsPerSecond)
{
    int position = bitsPerSecond / kMpegBitsPerPosition;
    if (position > 200)
        position = 200;
    m_nDataRatePos = position;
    if (m_pDataRateSlider)
        m_pDataRateSlider->SetPos(position);
    SetLabel(this, IDC_DATA_RATE_TEXT, bitsPerSecond / 8192);
}

// Only the upper end is limited. Before the slider exists the index is merely remembered.
void CProduceAdvancedPage::SetAudioRateIndex(int index)
{
    m_nAudioRateIndex = index > 9 ? 9 : index;
    if (!m_pAudioSlider)
        return;
    // Fetches the current audio mode row, on which the label depends.
    UpdateData(TRUE);
    m_pAudioSlider->SetPos(m_nAudioRateIndex);
    ShowAudioRateLabel();
}

void CProduceAdvancedPage::ShowAudioRateLabel()
{
    // Row 1 shows twice the table's value, row 0 the value itself.
    SetLabel(this, IDC_AUDIO_RATE_TEXT, kMpegAudioRates[GetAudioRateIndex()] * (m_nAudioModeRow + 1));
}

// The rows own their CMpegFrameSize objects, so this list must be emptied here; a plain
// CB_RESETCONTENT would leak them.
void CProduceAdvancedPage::ClearSizeList()
{
    if (!m_hWnd)
        return;
    // Going from the last row down keeps the remaining indexes valid as rows are deleted.
    for (int row = static_cast<int>(SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETCOUNT, 0, 0)) - 1; row >= 0; --row) {
        delete reinterpret_cast<CMpegFrameSize*>(SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETITEMDATA, row, 0));
        SendDlgItemMessage(IDC_FRAME_SIZE, CB_DELETESTRING, row, 0);
    }
}

// Offers the sizes that both the mask and the variant allow. The size in the settings is selected
// if it is among them, otherwise row 0.
void CProduceAdvancedPage::FillSizeList()
{
    ClearSizeList();
    INT width = 0;
    INT height = 0;
    m_pProduction->GetMpegFrameSize(&width, &height);
    int selected = 0;
    for (const CMpegFrameSize& size : kMpegFrameSizes) {
        if (!(m_nSizeMask & (1 << size.bit)) || !SizeSuitsVariant(m_nVariant, size.width, size.height))
            continue;
        CString text;
        text.Format("%d x %d", size.width, size.height);
        const int row = static_cast<int>(
            SendDlgItemMessage(IDC_FRAME_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text))));
        SendDlgItemMessage(IDC_FRAME_SIZE, CB_SETITEMDATA, row,
                           reinterpret_cast<LPARAM>(new CMpegFrameSize(size)));
        if (size.width == width && size.height == height)
            selected = row;
    }
    SendDlgItemMessage(IDC_FRAME_SIZE, CB_SETCURSEL, selected, 0);
}

// Null when nothing is selected. The object still belongs to the list and is gone after the next
// FillSizeList or ClearSizeList.
const CMpegFrameSize* CProduceAdvancedPage::SelectedSize()
{
    const LRESULT row = SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETCURSEL, 0, 0);
    if (row < 0)
        return nullptr;
    return reinterpret_cast<const CMpegFrameSize*>(SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETITEMDATA, row, 0));
}

// Writes the size to the settings at once, then shows the bit rate they now hold and brings the
// frame rates and the standard's name into line.
void CProduceAdvancedPage::OnSizeChange()
{
    const CMpegFrameSize* size = SelectedSize();
    if (!size)
        return;
    m_pProduction->SetMpegFrameSize(size->width, size->height);
    ShowDataRate(m_pProduction->GetMpegBitRate());
    FillRateList(size->standard);
    CString name;
    name.LoadString(CodesOf(size->standard).nameId);
    SetDlgItemTextSkinned(IDC_STANDARD, name);
}

// If no row carries the variant, the selection stays as it was; that can happen to variant 0,
// which FillVariantList may leave out.
void CProduceAdvancedPage::SelectVariantRow()
{
    for (int row = 0; row < static_cast<int>(SendDlgItemMessage(IDC_VARIANT, CB_GETCOUNT, 0, 0)); ++row)
        if (SendDlgItemMessage(IDC_VARIANT, CB_GETITEMDATA, row, 0) == m_nVariant)
            SendDlgItemMessage(IDC_VARIANT, CB_SETCURSEL, row, 0);
}

// Variant 2 fixes the bit rate, audio mode and audio rate and locks their controls; the other
// variants unlock them.
void CProduceAdvancedPage::ApplyVariantRules()
{
    const bool videoCd = m_nVariant == 2;
    if (videoCd) {
        m_pProduction->SetMpegBitRate(kVideoCdBitRate);
        // Member and combo are both set because SetAudioRateIndex reads the combo back into the
        // member.
        m_nAudioModeRow = 1;
        SendDlgItemMessage(IDC_AUDIO_MODE, CB_SETCURSEL, 1, 0);
        m_pProduction->SetMpegAudioRateIndex(6);
        SetAudioRateIndex(m_pProduction->GetMpegAudioRateIndex());
    }
    m_nSampleRateRow = WrittenSampleRateRow(m_nVariant, m_nSampleRateRow);
    SendDlgItemMessage(IDC_SAMPLE_RATE, CB_SETCURSEL, static_cast<WPARAM>(m_nSampleRateRow), 0);
    EnableDlgItem(IDC_AUDIO_MODE, !videoCd);
    EnableDlgItem(IDC_SAMPLE_RATE, !videoCd);
    // Either slider may still be null here.
    for (KLSliderCtrl* slider : {m_pDataRateSlider, m_pAudioSlider})
        if (slider)
            slider->Enable(!videoCd);
}

void CProduceAdvancedPage::FillRateList(int standard)
{
    // A new size of the same standard keeps the frame rate the user chose.
    if (standard == m_nStandard)
        return;
    m_nStandard = standard;
    SendDlgItemMessage(IDC_RATE, CB_RESETCONTENT, 0, 0);
    const RateRow* first = kOtherRates;
    size_t count = std::size(kOtherRates);
    if (standard == 0) {
        first = kNtscRates;
        count = std::size(kNtscRates);
    } else if (standard == 8) {
        first = kPalRates;
        count = std::size(kPalRates);
    }
    for (size_t i = 0; i < count; ++i) {
        CString text;
        text.Format("%.2f", first[i].rate);
        LocalizeDecimalPointStr(text, GetWizardDecimalSeparator());
        const LRESULT row =
            SendDlgItemMessage(IDC_RATE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
        SendDlgItemMessage(IDC_RATE, CB_SETITEMDATA, static_cast<WPARAM>(row), first[i].code);
    }
    // The last row is the default: 29.97 for standard 0, 25.00 for 8 and 30.00 for the rest.
    SendDlgItemMessage(IDC_RATE, CB_SETCURSEL, count - 1, 0);
}

void CProduceAdvancedPage::FillVariantList()
{
    SendDlgItemMessage(IDC_VARIANT, CB_RESETCONTENT, 0, 0);
    struct Variant {
        UINT id;
        int data;
    };
    for (const Variant& variant : {Variant{61369, 0}, Variant{61370, 1}, Variant{61371, 2}}) {
        // Variant 0 is offered only if some allowed size is wider than 352.
        if (variant.data == 0 && m_nMaxWidth <= 352)
            continue;
        CString text;
        text.LoadString(variant.id);
        const LRESULT row =
            SendDlgItemMessage(IDC_VARIANT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
        SendDlgItemMessage(IDC_VARIANT, CB_SETITEMDATA, static_cast<WPARAM>(row), variant.data);
    }
}

void CProduceAdvancedPage::OnVariantChange()
{
    const LRESULT row = SendDlgItemMessage(IDC_VARIANT, CB_GETCURSEL, 0, 0);
    if (row < 0)
        return;
    const int variant = static_cast<int>(SendDlgItemMessage(IDC_VARIANT, CB_GETITEMDATA, row, 0));
    // Choosing the same row again must not reset the size and the sample rate.
    if (variant == m_nVariant)
        return;
    m_nVariant = variant;
    FillSizeList();
    OnSizeChange();
    // Variant 1 keeps this row; ApplyVariantRules turns it into 1 for variant 0.
    m_nSampleRateRow = 0;
    ApplyVariantRules();
    EnableDlgItem(IDC_SAMPLE_RATE, FALSE);
}

void CProduceAdvancedPage::OnAudioModeChange()
{
    UpdateData(TRUE);
    // The index is unchanged; the call redraws the label for the new mode.
    SetAudioRateIndex(m_nAudioRateIndex);
}

// The message's arguments are not used: each slider is compared with its remembered position, so
// only the one that moved is handled. The data rate reaches the settings in Store.
void CProduceAdvancedPage::OnHScroll(UINT, UINT, CScrollBar*)
{
    if (m_pDataRateSlider && m_pDataRateSlider->GetPos() != m_nDataRatePos) {
        m_nDataRatePos = m_pDataRateSlider->GetPos();
        SetLabel(this, IDC_DATA_RATE_TEXT, m_nDataRatePos * 50 / 8);
    }
    if (m_pAudioSlider && m_pAudioSlider->GetPos() != m_nAudioRateIndex)
        SetAudioRateIndex(m_pAudioSlider->GetPos());
}

// Returns FALSE, with the focus on the list that lacks a selection, before anything is written.
BOOL CProduceAdvancedPage::Store()
{
    UpdateData(TRUE);
    const CMpegFrameSize* size = SelectedSize();
    const LRESULT rateRow = SendDlgItemMessage(IDC_RATE, CB_GETCURSEL, 0, 0);
    if (!size || rateRow < 0) {
        if (CWnd* list = GetDlgItem(size ? IDC_RATE : IDC_FRAME_SIZE))
            list->SetFocus();
        return FALSE;
    }
    CProductionSettings& settings = *m_pProduction;
    settings.SetMpegFormat(m_nVariant);
    settings.SetMpegFrameSize(size->width, size->height);
    // Variant 2 takes its fixed rate whatever the slider shows.
    settings.SetMpegBitRate(m_nVariant == 2 ? kVideoCdBitRate : GetDataRate());
    const StandardCodes& codes = CodesOf(size->standard);
    settings.SetMpegMode(codes.videoFormat);
    settings.SetMpegPresetValue(codes.aspect);
    settings.SetMpegStereo(m_nAudioModeRow);
    settings.SetMpegSampleRate(m_nSampleRateRow != 0 ? 48000 : 44100);
    CString text;
    static_cast<CComboBox*>(GetDlgItem(IDC_RATE))->GetLBText(static_cast<int>(rateRow), text);
    DelocalizeDecimalPoint(text, GetWizardDecimalSeparator());
    const double rate = std::atof(text);
    // The rate comes from the two-decimal text, so 29.97 gives 33366 microseconds and 23.98 gives
    // 41701. Text that yields 1 or less falls back to 33333, which also avoids dividing by zero.
    settings.GetParams().m_nFrameMicroseconds = rate > 1.0 ? static_cast<INT>(1000000.0 / rate) : 33333;
    settings.SetMpegFrameRateCode(static_cast<INT>(SendDlgItemMessage(IDC_RATE, CB_GETITEMDATA, rateRow, 0)));
    settings.SetMpegAudioRateIndex(GetAudioRateIndex());
    // Comes last, when the settings hold every choice.
    Sheet()->SaveTemplate();
    return TRUE;
}

// FALSE in both cases keeps the wizard open: a refused Store stays on this page, a successful one
// moves to the template page.
BOOL CProduceAdvancedPage::OnWizardFinish()
{
    if (!Store())
        return FALSE;
    Sheet()->SetActivePage(kTemplatePageIndex);
    return FALSE;
}

LRESULT CProduceAdvancedPage::OnWizardBack() { return CProduceTemplateNamePage::IDD; }

// Cancelling leaves this page without calling Store, and FALSE stops the sheet from closing.
BOOL CProduceAdvancedPage::OnQueryCancel()
{
    Sheet()->SetActivePage(kTemplatePageIndex);
    return FALSE;
}
