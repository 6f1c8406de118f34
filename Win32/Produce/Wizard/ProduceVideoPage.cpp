/*
 * Edits the video settings of a template: compressor, frame size, frame rate, color depth, data
 * rate, quality, key frames and audio format. Activation applies the template, copies its
 * production parameters into the wizard settings and fills the lists from there, leaving out the
 * sizes and depths the codec refuses. A change of compressor probes the new codec and rebuilds the
 * dependent lists and controls. Most edits stay in the controls and members until Finish validates
 * them and Store writes them to the settings, after which the sheet saves the template. Back and
 * Cancel set m_bLeaving so that the page can be left without validation.
 */
#include "Win32/Produce/Wizard/ProduceVideoPage.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Win32/Produce/CodecProbe.h"
#include "Win32/Produce/Templates/ProduceWizSettings.h"
#include "Win32/Produce/Wizard/ProduceWizSheet.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/WizardSlider.h"
#include "Win32/Utils/FileUtils.h"

namespace {

// The text must be written exactly as "%0.2f" prints the rate, with a point and two decimals,
// because the lookup compares strings.
struct FrameRateName {
    const char* text;
    UINT id;
};
constexpr FrameRateName kFrameRateNames[] = {
    {"30.00", 20019}, {"29.97", 20020}, {"24.00", 20021}, {"15.00", 20022},
    {"14.98", 20023}, {"12.00", 20024}, {"25.00", 20025}, {"12.50", 20026},
};

constexpr int kAudioRows = 14;
// The data rate field takes seven characters, so up to 9999999 can be typed; this is the largest
// value DoDataExchange lets through when the limit is on.
constexpr int kMaxDataRate = 4000000;

// The number a field shows, read with the wizard's separator; `ok` false
// when the text is not a whole number.
double ReadNumber(CString text, bool* ok)
{
    DelocalizeDecimalPoint(text, GetWizardDecimalSeparator());
    text.TrimLeft();
    text.TrimRight();
    char* end = nullptr;
    // strtod stops at the first character it cannot use, and the text counts as a number only if
    // that is its end. With a comma as separator "29,97" is read as 29.97, while "15 x" stops at
    // the blank and gives 0.
    const double value = std::strtod(text, &end);
    *ok = !text.IsEmpty() && end && *end == '\0';
    return *ok ? value : 0.0;
}

// The row of a list whose text is the control's text; -1 for typed text.
int RowOfText(CComboBox* combo)
{
    CString text;
    combo->GetWindowText(text);
    return combo->FindStringExact(-1, text);
}

} // namespace

UINT FrameRateNameId(const CString& text)
{
    for (const FrameRateName& name : kFrameRateNames)
        if (text == name.text)
            return name.id;
    return 0;
}

CString FormatNamedFrameRate(double rate)
{
    CString number;
    number.Format("%0.2f", rate);
    CString name;
    // The name is looked up before the separator is localized, because the table is written with
    // points. With a comma, 29.97 finds string 20020 and is then shown as "29,97" and the name. A
    // rate without a name, such as 10, keeps just the trailing blank. Code that reads the text
    // back cuts it at the first blank.
    if (const UINT id = FrameRateNameId(number))
        name.LoadString(id);
    LocalizeDecimalPointStr(number, GetWizardDecimalSeparator());
    return number + " " + name;
}

BEGIN_MESSAGE_MAP(CProduceVideoPage, KLPropertyPage)
    ON_CBN_SELENDOK(IDC_COMPRESSOR, OnCompressorChange)
    ON_CBN_SELENDOK(IDC_FRAME_SIZE, OnSizeChange)
    ON_CBN_KILLFOCUS(IDC_RATE, OnRateKillFocus)
    ON_CBN_KILLFOCUS(IDC_DATA_RATE, OnDataRateKillFocus)
    ON_BN_CLICKED(IDC_LIMIT, OnLimitClicked)
    ON_BN_CLICKED(IDC_KEY_FRAMES, OnKeyFramesClicked)
    ON_WM_HSCROLL()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CProduceVideoPage::CProduceVideoPage() : KLPropertyPage(IDD) {}

// OnDestroy sets the pointer to null after deleting, so the slider is not deleted twice.
CProduceVideoPage::~CProduceVideoPage() { delete m_pQualitySlider; }

CProduceWizSheet* CProduceVideoPage::Sheet() const { return WizSheetOf(this); }

BOOL CProduceVideoPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    TakeSheetPointers(this, m_pWizSettings, m_pProduction);
    m_comboRate.SubclassDlgItem(IDC_RATE, this);
    // The limit binds typing only: five characters hold "29.97", while text set by the program may
    // be longer and carry the rate's name.
    m_comboRate.LimitText(5);
    m_comboDataRate.SubclassDlgItem(IDC_DATA_RATE, this);
    m_comboDataRate.SetIntegerOnly(1);
    m_comboDataRate.LimitText(7);
    m_nQuality = std::clamp(m_pWizSettings->GetDataRate(), 1, 100);
    delete m_pQualitySlider;
    m_pQualitySlider = CreateWizardSlider(this, IDC_QUALITY, 1, 100, 100);
    ShowQuality();
    CComboBox* audio = static_cast<CComboBox*>(GetDlgItem(IDC_AUDIO));
    // Row i shows string 50100 + i, from 50100 to 50113. The row number itself is what Store
    // passes on as the audio format, so the order must not change.
    for (int i = 0; i < kAudioRows; ++i) {
        CString text;
        text.LoadString(static_cast<UINT>(50100 + i));
        LocalizeDecimalPointStr(text, GetWizardDecimalSeparator());
        audio->AddString(text);
    }
    UpdateData(FALSE);
    return TRUE;
}

void CProduceVideoPage::OnDestroy()
{
    delete m_pQualitySlider;
    m_pQualitySlider = nullptr;
    // The combo boxes are detached while their windows still exist. The handle test covers a page
    // destroyed before they were attached.
    if (m_comboRate.m_hWnd)
        m_comboRate.UnsubclassWindow();
    if (m_comboDataRate.m_hWnd)
        m_comboDataRate.UnsubclassWindow();
    KLPropertyPage::OnDestroy();
}

void CProduceVideoPage::ShowQuality()
{
    CString text;
    text.Format("%d %%", m_nQuality);
    SetDlgItemTextSkinned(IDC_QUALITY_TEXT, text);
}

// The item data of a compressor row is its handler code; 0 means that no row is selected.
DWORD CProduceVideoPage::SelectedHandler()
{
    const LRESULT row = SendDlgItemMessage(IDC_COMPRESSOR, CB_GETCURSEL, 0, 0);
    if (row < 0)
        return 0;
    return static_cast<DWORD>(SendDlgItemMessage(IDC_COMPRESSOR, CB_GETITEMDATA, static_cast<WPARAM>(row), 0));
}

BOOL CProduceVideoPage::OnSetActive()
{
    if (!KLPropertyPage::OnSetActive())
        return FALSE;
    m_bLeaving = false;
    CProduceWizSheet* sheet = Sheet();
    sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    // The template must be applied first, because the values below are read from the production
    // parameters.
    sheet->ApplyTemplate();
    ProductionParams& params = m_pProduction->GetParams();
    CProduceWizSettings& model = *m_pWizSettings;
    model.SetCompressorItem(params.m_Compress.fccHandler);
    model.SetBitDepthFromBits(params.m_wBitsPerPixel);
    model.SetOutputTypeOnly(params.m_nOutputType);
    model.SetDataRateOnly(static_cast<int>(params.m_Compress.dwQuality));
    // The stored quality is in hundredths of a percent: 7500 becomes 75. Values under 100 would
    // give 0 and are raised to 1, the slider's lowest position.
    m_nQuality = std::clamp(model.GetDataRate() / 100, 1, 100);
    model.GetKeyFrames(&m_nKeyFrameEvery, &m_bKeyFrames);
    SetDlgItemInt(IDC_KEY_EVERY, static_cast<UINT>(m_nKeyFrameEvery));
    CheckDlgButton(IDC_KEY_FRAMES, m_bKeyFrames ? BST_CHECKED : BST_UNCHECKED);
    // The parameters hold the time of one frame: 33367 microseconds give about 29.97 frames a
    // second. A time of 0 would divide by zero, so the model then keeps its rate.
    if (params.m_nFrameMicroseconds > 0)
        model.SetFrameRate(1000000.0 / params.m_nFrameMicroseconds);

    CComboBox* compressors = static_cast<CComboBox*>(GetDlgItem(IDC_COMPRESSOR));
    compressors->ResetContent();
    model.PrepareCompressorCombo(compressors);
    m_nCodecCount = compressors->GetCount();
    m_nCodecRow = CProduceWizSettings::FindComboItem(model.GetCompressorItem(), compressors);
    compressors->SetCurSel(m_nCodecRow);
    m_bOption1398 = model.GetBlockWord724() ? 1 : 0;

    const INT* flags = nullptr;
    // A failed read returns FALSE, and OnNotify then sends the wizard to the name page.
    if (model.ReadFrameRates(&flags, &m_pRateTexts, &m_nRateCount, &m_nRateRow) < 0)
        return FALSE;
    if (model.ReadFrameSizes(&flags, &m_pSizes, &m_nSizeCount) < 0)
        return FALSE;
    int depthIndex = 0;
    model.GetBitDepthChoices(&m_pDepthTexts, &m_nDepthCount, &depthIndex);
    model.SetBitRateFromBytes(params.m_Compress.dwBytesPerSecond);
    model.GetBitRateChoices(&m_pBitRateTexts, &m_nBitRateCount, &m_nDataRateRow, &m_bDataRateLimit);
    SendDlgItemMessage(IDC_KEY_EVERY, EM_LIMITTEXT, 3, 0);
    model.SetAudioFormatOnly(params.m_nPcmFormatIndex);
    m_nAudioRow = std::min(model.GetAudioFormat(), kAudioRows - 1);

    {
        CCodecProbe probe(model.GetCompressorItem());
        FillSizeList(probe);
    }
    CString size;
    // The format must match that of FillSizeList, since the row is found by its exact text, such
    // as "320 x 240". A size the codec refused is not in the list, and the first row is taken
    // instead.
    size.Format("%d x %d", params.m_nWidth, params.m_nHeight);
    const int sizeRow = static_cast<int>(SendDlgItemMessage(IDC_FRAME_SIZE, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                            reinterpret_cast<LPARAM>(static_cast<LPCSTR>(size))));
    m_nSizeRow = sizeRow < 0 ? 0 : sizeRow;
    FillRateList();
    FillDataRateList();
    {
        CCodecProbe probe(model.GetCompressorItem());
        FillDepthList(probe);
    }
    UpdateCompressorControls();
    // Without a limit, a rate that matches no row gives way to row 1, which the UpdateData below
    // selects. With a limit, the unmatched rate stays as text in the box.
    if (!m_bDataRateLimit && m_nDataRateRow < 0)
        m_nDataRateRow = 1;
    UpdateData(FALSE);
    return TRUE;
}

// Handles the sheet's PSN_SETACTIVE here, so that a failed activation can answer with a page to go
// to: 0 accepts the page, and a dialog ID makes the sheet show that page instead. Other
// notifications go to the base class.
BOOL CProduceVideoPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->code != PSN_SETACTIVE || header->hwndFrom != ::GetParent(m_hWnd))
        return KLPropertyPage::OnNotify(wParam, lParam, pResult);
    const BOOL shown = OnSetActive();
    if (pResult)
        *pResult = shown ? 0 : static_cast<LRESULT>(CProduceTemplateNamePage::IDD);
    return TRUE;
}

void CProduceVideoPage::FillSizeList(const CCodecProbe& probe)
{
    CComboBox* list = static_cast<CComboBox*>(GetDlgItem(IDC_FRAME_SIZE));
    list->ResetContent();
    CProduceWizSettings& model = *m_pWizSettings;
    for (int i = 0; i < m_nSizeCount; ++i) {
        const POINT& size = m_pSizes[i];
        // Output type 0 is uncompressed and takes every size; for other types the codec is asked.
        if (model.GetOutputType() != 0 &&
            !probe.SupportsFrameSize(&model.m_bmih, static_cast<int>(size.x), static_cast<int>(size.y)))
            continue;
        CString text;
        text.Format("%d x %d", static_cast<int>(size.x), static_cast<int>(size.y));
        const int row = list->AddString(text);
        // Refused sizes are left out, so a row is not an index into m_pSizes. If size 0 is
        // refused, size 1 stands in row 0 with item data 1. Readers of the selection must use the
        // item data.
        list->SetItemData(row, static_cast<DWORD_PTR>(i));
    }
}

void CProduceVideoPage::FillRateList()
{
    m_comboRate.ResetContent();
    for (int i = 0; i < m_nRateCount; ++i) {
        bool ok = false;
        const double rate = ReadNumber(m_pRateTexts[i], &ok);
        // The rows have the same form as the text ApplyFrameRateText writes, so RowOfText can find
        // a rewritten rate in the list.
        m_comboRate.AddString(FormatNamedFrameRate(rate));
    }
}

void CProduceVideoPage::FillDataRateList()
{
    m_comboDataRate.ResetContent();
    m_nDataRateRow = -1;
    for (int i = 0; i < m_nBitRateCount; ++i) {
        m_comboDataRate.AddString(m_pBitRateTexts[i]);
        // Rates are compared as numbers. When none equals the model's rate the row stays -1 and
        // the rate is written into the edit field as text.
        if (std::atoi(m_pBitRateTexts[i]) == m_pWizSettings->GetBitRateKbps())
            m_nDataRateRow = i;
    }
    if (m_nDataRateRow >= 0) {
        m_comboDataRate.SetCurSel(m_nDataRateRow);
    } else {
        CString text;
        text.Format("%d", m_pWizSettings->GetBitRateKbps());
        m_comboDataRate.SetWindowText(text);
    }
}

void CProduceVideoPage::FillDepthList(const CCodecProbe& probe)
{
    CComboBox* list = static_cast<CComboBox*>(GetDlgItem(IDC_DEPTH));
    list->ResetContent();
    m_nDepthRow = 0;
    CProduceWizSettings& model = *m_pWizSettings;
    for (int i = 0; i < m_nDepthCount; ++i) {
        // The depths run from high to low: with three of them, i = 0, 1, 2 stand for 3, 2 and 1
        // bytes, or 24, 16 and 8 bits. The byte count is kept as item data because refused depths
        // shift the rows.
        const int bytes = m_nDepthCount - i;
        if (model.GetOutputType() != 0 && !probe.SupportsDepth(bytes, &model.m_bmih))
            continue;
        const int row = list->AddString(m_pDepthTexts[i]);
        list->SetItemData(row, static_cast<DWORD_PTR>(bytes));
    }
    if (list->GetCount() <= 0)
        return;
    // The first accepted depth, which is the highest, is selected and written into the shared
    // bitmap header.
    list->SetCurSel(0);
    const int bytes = static_cast<int>(list->GetItemData(0));
    model.m_bmih.biBitCount = static_cast<WORD>(bytes * 8);
    // Only 8-bit pixels use a palette, here of 256 colors; 0 is right for the deeper formats.
    model.m_bmih.biClrUsed = bytes == 1 ? 256 : 0;
}

// Brings the settings, the parameters and the controls in line with the compressor. Output type 0
// forces the uncompressed handler and disables the codec controls; other types follow the selected
// row and what its probe reports. The lists are rebuilt in both cases, which clears their
// selections, so both callers finish with UpdateData(FALSE).
void CProduceVideoPage::UpdateCompressorControls()
{
    CProduceWizSettings& model = *m_pWizSettings;
    ProductionParams& params = m_pProduction->GetParams();
    StoredCompressOptions& compress = params.m_Compress;
    if (model.GetOutputType() == 0) {
        CCodecProbe probe(model.m_fccUncompressed);
        model.SetCompressorItem(model.m_fccUncompressed);
        model.SetCompressor(probe.m_info.fccType);
        model.SetCompressorName(probe.GetDescription());
        compress.fccHandler = model.m_fccUncompressed;
        // Key frames and a data rate limit mean nothing without compression, so the flags go
        // together with the members below.
        compress.dwFlags &= ~(AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
        m_nKeyFrameEvery = 0;
        m_bKeyFrames = 0;
        m_nDataRateRow = -1;
        m_bDataRateLimit = 0;
        model.SetBitRateKbps(0);
        m_nQuality = probe.m_bQuality ? 100 : 0;
        ShowDlgItem(IDC_QUALITY_TEXT, SW_HIDE);
        for (int id : {IDC_KEY_FRAMES, IDC_KEY_EVERY, IDC_LIMIT, IDC_DATA_RATE, IDC_CONFIGURE, IDC_COMPRESSOR})
            EnableDlgItem(id, FALSE);
        if (m_pQualitySlider) {
            m_pQualitySlider->SetPos(100);
            m_pQualitySlider->Enable(false);
        }
        FillDepthList(probe);
        FillSizeList(probe);
        FillRateList();
        FillDataRateList();
    } else {
        EnableDlgItem(IDC_COMPRESSOR, TRUE);
        // Read before SetCompressorItem replaces it, for the comparison further down.
        const DWORD previous = model.GetCompressorItem();
        const DWORD handler = SelectedHandler();
        CCodecProbe probe(handler);
        // When the codec is not found or has no open handle, the stored compressor and the lists
        // stay as they were.
        if (probe.m_bFound && probe.m_hic) {
            model.SetCompressorItem(handler);
            model.SetCompressor(probe.m_info.fccType);
            compress.fccType = probe.m_info.fccType;
            model.SetCompressorName(probe.GetDescription());

            const BOOL temporal = probe.m_bTemporal != 0;
            EnableDlgItem(IDC_KEY_FRAMES, temporal);
            // Key frames need both a codec with temporal compression and an interval of at least
            // 1. Otherwise the model gets the codec's default interval with the option off.
            if (m_nKeyFrameEvery >= 1 && temporal) {
                m_bKeyFrames = 1;
                EnableDlgItem(IDC_KEY_EVERY, TRUE);
                model.SetKeyFrames(m_nKeyFrameEvery, 1);
            } else {
                EnableDlgItem(IDC_KEY_FRAMES, m_nKeyFrameEvery < 1 && temporal && model.m_bKeyFrames);
                EnableDlgItem(IDC_KEY_EVERY, temporal);
                m_bKeyFrames = 0;
                model.SetKeyFrames(probe.m_nDefaultKeyFrameRate, 0);
            }
            CheckDlgButton(IDC_KEY_FRAMES, m_bKeyFrames ? BST_CHECKED : BST_UNCHECKED);

            if (probe.m_bQuality) {
                // OnCompressorChange sets -1 to ask for the codec's own default. It comes in
                // hundredths of a percent, so 7500 gives 75, and a default under 100 gives 1.
                if (m_nQuality < 0)
                    m_nQuality = std::max(1, probe.m_nDefaultQuality / 100);
                if (m_pQualitySlider) {
                    m_pQualitySlider->Enable(true);
                    m_pQualitySlider->SetPos(m_nQuality);
                }
                ShowDlgItem(IDC_QUALITY_TEXT, SW_SHOW);
                ShowQuality();
                // The limit is on exactly when the stored byte rate is not 0, whatever the member
                // held before.
                m_bDataRateLimit = compress.dwBytesPerSecond != 0;
                EnableDlgItem(IDC_LIMIT, TRUE);
                EnableDlgItem(IDC_DATA_RATE, m_bDataRateLimit);
            } else {
                m_nQuality = 1;
                m_bDataRateLimit = 0;
                if (m_pQualitySlider) {
                    m_pQualitySlider->SetPos(100);
                    m_pQualitySlider->Enable(false);
                }
                ShowDlgItem(IDC_QUALITY_TEXT, SW_HIDE);
                EnableDlgItem(IDC_LIMIT, FALSE);
                EnableDlgItem(IDC_DATA_RATE, FALSE);
            }
            if (m_bDataRateLimit)
                compress.dwFlags |= AVICOMPRESSF_DATARATE;
            else
                compress.dwFlags &= ~AVICOMPRESSF_DATARATE;
            // No compressor of ours has a dialog of its own to configure.
            EnableDlgItem(IDC_CONFIGURE, FALSE);

            // FillDepthList sets the bit count in m_bmih, which FillSizeList then passes to the
            // probe, so the sizes are tested at the chosen depth.
            FillDepthList(probe);
            FillSizeList(probe);
            FillRateList();
            FillDataRateList();
            UpdateData(FALSE);
            // The codec's state replaces the stored one only when the handler has changed;
            // reopening the page with the same codec keeps the state saved with the template. The
            // size is 0 when the codec supplies no state.
            if (handler != previous) {
                ProductionParams changed;
                changed.CopyFrom(params);
                changed.m_Compress.cbParms = static_cast<DWORD>(probe.m_pState ? probe.m_cbState : 0);
                m_pProduction->SetParams(changed, probe.m_pState);
            }
        }
    }
    // A rate without a row of its own is shown as text, because refilling the list has emptied the
    // edit field.
    if (m_nRateRow < 0)
        m_comboRate.SetWindowText(FormatNamedFrameRate(model.GetFrameRate()));
    if (m_nDataRateRow < 0) {
        CString text;
        text.Format("%ld", static_cast<long>(model.GetBitRateKbps()));
        m_comboDataRate.SetWindowText(text);
    }
}

void CProduceVideoPage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_COMPRESSOR, m_nCodecRow);
    DDX_CBIndex(pDX, IDC_FRAME_SIZE, m_nSizeRow);
    DDX_CBIndex(pDX, IDC_DEPTH, m_nDepthRow);
    DDX_CBIndex(pDX, IDC_AUDIO, m_nAudioRow);
    DDX_Check(pDX, IDC_LIMIT, m_bDataRateLimit);
    DDX_Check(pDX, IDC_KEY_FRAMES, m_bKeyFrames);
    DDX_Check(pDX, IDC_OPTION, m_bOption1398);
    if (!pDX->m_bSaveAndValidate) {
        // Row -1 stands for a typed value. Passing it to DDX_CBIndex would clear the selection and
        // the text with it, so the exchange is skipped.
        if (m_nRateRow != -1)
            DDX_CBIndex(pDX, IDC_RATE, m_nRateRow);
        if (m_nDataRateRow != -1)
            DDX_CBIndex(pDX, IDC_DATA_RATE, m_nDataRateRow);
    } else if (m_comboRate.m_hWnd) {
        m_nRateRow = RowOfText(&m_comboRate);
        m_nDataRateRow = RowOfText(&m_comboDataRate);
        if (m_nRateRow == -1) {
            CString text;
            m_comboRate.GetWindowText(text);
            bool ok = false;
            // A rate shown back after its field lost the focus carries its
            // standard's name after a blank.
            const double rate = ReadNumber(text.SpanExcluding(" "), &ok);
            pDX->PrepareCtrl(IDC_RATE);
            // Text that is not a number was read as 0, which is below the range, so this one test
            // refuses it as well.
            DDV_MinMaxDouble(pDX, rate, 1.0, 60.0);
        }
        // A typed data rate matters only under a limit; with the box unchecked, the text is not
        // tested.
        if (m_bDataRateLimit && m_nDataRateRow == -1) {
            CString text;
            m_comboDataRate.GetWindowText(text);
            bool ok = false;
            const double rate = ReadNumber(text, &ok);
            if (!ok || rate < 0 || rate > kMaxDataRate) {
                AfxMessageBox(61385, MB_OK);
                pDX->PrepareCtrl(IDC_DATA_RATE);
                pDX->Fail();
            }
        }
    }
    // The check box has been exchanged above, so when saving this sees its new state. Without key
    // frames the interval becomes 0, which UpdateCompressorControls reads as none.
    if (m_bKeyFrames)
        DDX_Text(pDX, IDC_KEY_EVERY, m_nKeyFrameEvery);
    else
        m_nKeyFrameEvery = 0;
}

void CProduceVideoPage::OnCompressorChange()
{
    UpdateData(TRUE);
    m_nCodecRow = static_cast<int>(SendDlgItemMessage(IDC_COMPRESSOR, CB_GETCURSEL, 0, 0));
    m_pWizSettings->SetOptionChoice(m_nCodecRow);
    // Rows chosen for the old codec may not exist for the new one, so the choices start over. The
    // quality of -1 makes UpdateCompressorControls take the codec's default.
    m_nDepthRow = 0;
    m_nSizeRow = 0;
    m_nQuality = -1;
    m_bKeyFrames = 0;
    m_bDataRateLimit = 0;
    UpdateCompressorControls();
    UpdateData(FALSE);
}

void CProduceVideoPage::OnSizeChange()
{
    UpdateData(TRUE);
    const int row = static_cast<int>(SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETCURSEL, 0, 0));
    if (row < 0)
        return;
    // Passes the item data and not the row, which differs from the size index once sizes have been
    // left out.
    m_pWizSettings->SetFrameSizeIndex(static_cast<int>(SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETITEMDATA, row, 0)));
    CString text;
    static_cast<CComboBox*>(GetDlgItem(IDC_FRAME_SIZE))->GetLBText(row, text);
    m_pWizSettings->SetFrameSizeText(text);
}

void CProduceVideoPage::ApplyFrameRateText()
{
    CString text;
    m_comboRate.GetWindowText(text);
    bool ok = false;
    m_pWizSettings->SetFrameRate(ReadNumber(text.SpanExcluding(" "), &ok));
    // The text is rewritten from the model's value, so "24" becomes "24.00" followed by its name.
    m_comboRate.SetWindowText(FormatNamedFrameRate(m_pWizSettings->GetFrameRate()));
}

void CProduceVideoPage::ApplyDataRateText()
{
    CString text;
    m_comboDataRate.GetWindowText(text);
    // atoi stops at the first character that is not a digit and gives 0 for an empty field.
    m_pWizSettings->SetBitRateKbps(std::atoi(text));
    m_pWizSettings->ApplyDataRate(m_nDataRateRow, m_bDataRateLimit, m_nQuality, m_nQualityLower, m_nQualityUpper);
}

void CProduceVideoPage::OnRateKillFocus() { ApplyFrameRateText(); }

void CProduceVideoPage::OnDataRateKillFocus() { ApplyDataRateText(); }

// The field follows the box at once, but m_bDataRateLimit changes only at the next data exchange.
void CProduceVideoPage::OnLimitClicked() { EnableDlgItem(IDC_DATA_RATE, IsDlgButtonChecked(IDC_LIMIT)); }

void CProduceVideoPage::OnKeyFramesClicked() { EnableDlgItem(IDC_KEY_EVERY, IsDlgButtonChecked(IDC_KEY_FRAMES)); }

void CProduceVideoPage::OnHScroll(UINT, UINT, CScrollBar*)
{
    if (!m_pQualitySlider)
        return;
    // Keeps the position in the member only; the model receives it in Store.
    m_nQuality = m_pQualitySlider->GetPos();
    ShowQuality();
}

// Writes the page into the wizard settings. It uses the row members, so UpdateData(TRUE) must have
// succeeded before, as OnWizardFinish ensures.
void CProduceVideoPage::Store()
{
    CProduceWizSettings& model = *m_pWizSettings;
    const LRESULT sizeRow = SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETCURSEL, 0, 0);
    if (sizeRow >= 0)
        model.SetFrameSizeIndex(static_cast<int>(SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETITEMDATA, sizeRow, 0)));
    // Applied again here, as the data rate is below, because Finish can be pressed by key while
    // the field still has the focus and its handler has not run.
    ApplyFrameRateText();
    const LRESULT depthRow = SendDlgItemMessage(IDC_DEPTH, CB_GETCURSEL, 0, 0);
    if (depthRow >= 0)
        model.SetBitDepthIndex(m_nDepthRow,
                               static_cast<int>(SendDlgItemMessage(IDC_DEPTH, CB_GETITEMDATA, depthRow, 0)));
    model.SetAudioFormat(m_nAudioRow);
    model.SetDataRate(m_nQuality);
    model.SetAudioChoice(2);
    model.SetKeyFrames(m_nKeyFrameEvery, m_bKeyFrames);
    ApplyDataRateText();
    model.SetOptionChoice(m_nCodecRow);
    // The parameters get the handler last, after the compressor row has been passed to the model.
    m_pProduction->GetParams().m_Compress.fccHandler = model.GetCompressorItem();
    model.SetBlockWord724(m_bOption1398);
}

BOOL CProduceVideoPage::OnWizardFinish()
{
    // Invalid input has already been reported by DoDataExchange; nothing is stored and the page
    // stays.
    if (!UpdateData(TRUE))
        return FALSE;
    m_bKeyFrames = IsDlgButtonChecked(IDC_KEY_FRAMES) ? 1 : 0;
    Store();
    CProduceWizSheet* sheet = Sheet();
    sheet->SaveTemplate();
    sheet->SetFocus();
    sheet->SetActivePage(kTemplatePageIndex);
    // FALSE keeps the sheet open, since finishing a template leads back to the template page and
    // does not end the wizard.
    return FALSE;
}

LRESULT CProduceVideoPage::OnWizardBack()
{
    // Lets OnKillActive skip the base class, so that a rate out of range does not hold the user on
    // this page.
    m_bLeaving = true;
    return CProduceTemplateNamePage::IDD;
}

BOOL CProduceVideoPage::OnQueryCancel()
{
    CProduceWizSheet* sheet = Sheet();
    sheet->SetTemplateName(CString());
    // SetActivePage runs OnKillActive before it returns, so the flag must be set first. Clearing
    // it afterwards covers a page change that never reached OnKillActive.
    m_bLeaving = true;
    sheet->SetActivePage(kTemplatePageIndex);
    m_bLeaving = false;
    return FALSE;
}

BOOL CProduceVideoPage::OnKillActive()
{
    // Reading the flag also clears it, so it excuses a single departure and the next one is
    // validated again.
    if (std::exchange(m_bLeaving, false))
        return TRUE;
    return KLPropertyPage::OnKillActive();
}
