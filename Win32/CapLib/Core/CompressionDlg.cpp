/*
 * Runs the compressor dialog around one combo box: row 0 stands for no compressor, and row n for
 * entry n - 1 of the options' compressor list. OnInitDialog fills the combo and then calls
 * OnSelChange, the path a user's pick takes too: it puts the compressor into the capture manager,
 * replaces m_pSettings and lets UpdateControls show what that compressor offers. A null
 * m_pSettings means there is nothing to configure, and the handlers test for it. Quality and
 * key-frame edits live only in the controls until OnOK writes them to m_pSettings.
 */
#include "Win32/CapLib/Core/CompressionDlg.h"

#include <algorithm>
#include <memory>

#include "Win32/CapLib/Core/CapTemplateEntry.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORCapOptions.h"
#include "Win32/CapLib/Core/QORCompressorSettings.h"

namespace {

constexpr UINT kUncompressed = 33033;
constexpr UINT kNoCompressor = 33034;
// The query codes go to QueryDialog, which answers S_OK when the compressor has that dialog; the
// dialog codes go to ShowDialog and open it.
constexpr int kConfigureQuery = 4;
constexpr int kAboutQuery = 8;
constexpr int kConfigureDialog = 1;
constexpr int kAboutDialog = 2;

const GUID* const kRgbSubtypes[] = {&MEDIASUBTYPE_RGB1,   &MEDIASUBTYPE_RGB4,   &MEDIASUBTYPE_RGB8,
                                    &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB24,
                                    &MEDIASUBTYPE_RGB32};

// The controls that follow the chosen compressor.
constexpr int kCompressorControls[] = {CCompressionDlg::IDC_PAGES,      CCompressionDlg::IDC_CONFIGURE,
                                       CCompressionDlg::IDC_QUALITY,    CCompressionDlg::IDC_KEY_FRAMES,
                                       CCompressionDlg::IDC_KEY_FRAME_RATE, CCompressionDlg::IDC_ABOUT};

// Picks the text of row 0 in FillCompressors. Without a manager or a readable format the answer is
// false, which gives the kNoCompressor text.
bool CapturesUncompressedRgb(QORCapManager* capture)
{
    AM_MEDIA_TYPE* type = nullptr;
    if (!capture || FAILED(capture->GetVideoFormat(&type)) || !type)
        return false;
    const bool rgb = std::any_of(std::begin(kRgbSubtypes), std::end(kRgbSubtypes),
                                 [type](const GUID* subtype) { return *subtype == type->subtype; });
    // GetVideoFormat leaves the media type to its caller, so it is freed here, after the subtype
    // has been compared.
    DeleteMediaType(type);
    return rgb;
}

} // namespace

// Works only on numbers, so OnHScroll supplies the bar's current position and shows the result. A
// step may overshoot, since the clamp at the end catches it: a page right from 95 gives 105 and
// answers 100.
int ScrolledQuality(int position, UINT code, UINT thumb)
{
    switch (code) {
    case SB_LINELEFT:
    case SB_LEFT:
        --position;
        break;
    case SB_LINERIGHT:
    case SB_RIGHT:
        ++position;
        break;
    case SB_PAGELEFT:
        position -= 10;
        break;
    case SB_PAGERIGHT:
        position += 10;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        position = static_cast<int>(thumb);
        break;
    // Codes without a movement, such as SB_ENDSCROLL, keep the position; the thumb value means
    // nothing for them.
    default:
        break;
    }
    return std::clamp(position, 0, 100);
}

BEGIN_MESSAGE_MAP(CCompressionDlg, KLDialog)
    ON_CBN_SELCHANGE(IDC_COMPRESSORS, OnSelChange)
    ON_BN_CLICKED(IDC_CONFIGURE, OnConfigure)
    ON_BN_CLICKED(IDC_ABOUT, OnAbout)
    ON_BN_CLICKED(IDC_PAGES, OnPages)
    ON_BN_CLICKED(IDC_KEY_FRAMES, OnKeyFrames)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CCompressionDlg::CCompressionDlg(QORCapManager* capture, QORVidCapOptions* options, CWnd* parent)
    : KLDialog(IDD, parent), m_pCapture(capture), m_pOptions(options)
{
}

// The dialog owns m_pSettings: OnSelChange deletes the previous object at each new choice, and the
// last one goes here.
CCompressionDlg::~CCompressionDlg() { delete m_pSettings; }

BOOL CCompressionDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    // FillCompressors uses m_pOptions unchecked, so this return must stay ahead of it. m_nSelected
    // then keeps its initial -1, and OK just closes the dialog.
    if (!m_pCapture || !m_pOptions) {
        for (int id : kCompressorControls)
            if (CWnd* control = GetDlgItem(id))
                control->EnableWindow(FALSE);
        if (CWnd* list = GetDlgItem(IDC_COMPRESSORS))
            list->EnableWindow(FALSE);
        return TRUE;
    }
    // The range has to be set before OnSelChange shows a quality: a scroll bar control starts with
    // an empty range, which would hold each position at 0.
    if (CWnd* bar = GetDlgItem(IDC_QUALITY))
        ::SetScrollRange(bar->m_hWnd, SB_CTL, 0, 100, TRUE);
    com::ComPtr<IMoniker> current;
    m_pCapture->GetVideoCompressorMoniker(current.Receive());
    FillCompressors(current.Get());
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the first choice is applied by hand. m_nSelected is
    // still -1 here, so even row 0 counts as a change.
    OnSelChange();
    return TRUE;
}

// Rebuilds the combo from a freshly refreshed list and selects the compressor whose moniker equals
// `current`. With a null `current`, or no match, row 0 stays selected.
void CCompressionDlg::FillCompressors(IMoniker* current)
{
    SendDlgItemMessage(IDC_COMPRESSORS, CB_RESETCONTENT, 0, 0);
    CString first;
    first.LoadString(CapturesUncompressedRgb(m_pCapture) ? kUncompressed : kNoCompressor);
    SendDlgItemMessage(IDC_COMPRESSORS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(first)));
    m_pOptions->RefreshCompressors();
    QORCompressorDevices* list = m_pOptions->GetCompressors();
    int count = 0;
    if (list)
        list->GetCount(&count);
    int selected = 0;
    for (int i = 0; i < count; ++i) {
        QORCapDevice* device = nullptr;
        if (FAILED(list->GetDevice(i, &device)) || !device)
            continue;
        char name[101];
        NarrowTemplateText(device->m_szName, name, sizeof name);
        const int item = static_cast<int>(SendDlgItemMessage(IDC_COMPRESSORS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name)));
        if (current && device->m_pMoniker && device->m_pMoniker->IsEqual(current) == S_OK)
            selected = item;
    }
    SendDlgItemMessage(IDC_COMPRESSORS, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void CCompressionDlg::OnSelChange()
{
    int item = static_cast<int>(SendDlgItemMessage(IDC_COMPRESSORS, CB_GETCURSEL, 0, 0));
    if (item < 0) {
        item = 0;
        SendDlgItemMessage(IDC_COMPRESSORS, CB_SETCURSEL, 0, 0);
    }
    // Picking the same row again keeps the existing settings object; only the controls are read
    // afresh from it.
    if (item != m_nSelected) {
        m_nSelected = item;
        // Cleared before the new device is looked up, so row 0 or a failed lookup leaves null and
        // UpdateControls disables everything.
        delete m_pSettings;
        m_pSettings = nullptr;
        QORCompressorDevices* list = m_pOptions ? m_pOptions->GetCompressors() : nullptr;
        QORCapDevice* device = nullptr;
        if (item > 0 && list && m_pCapture && SUCCEEDED(list->GetDevice(item - 1, &device)) && device) {
            // CreateCompressorSettings is not told which device is meant, so the manager must be
            // given the compressor first.
            m_pCapture->SetVideoCompressor(device->m_pMoniker);
            m_pCapture->CreateCompressorSettings(&m_pSettings);
        }
    }
    UpdateControls();
}

// Keeps the bar and the number beside it in step. The bar's position is the only place the edited
// quality is kept, and OnOK reads it back from there.
void CCompressionDlg::ShowQuality(int position)
{
    if (CWnd* bar = GetDlgItem(IDC_QUALITY))
        ::SetScrollPos(bar->m_hWnd, SB_CTL, position, TRUE);
    SetDlgItemInt(IDC_QUALITY_TEXT, static_cast<UINT>(position), FALSE);
}

void CCompressionDlg::UpdateControls()
{
    auto enable = [this](int id, bool on) {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    };
    auto show = [this](int id, bool on) {
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    if (!m_pSettings) {
        for (int id : kCompressorControls)
            enable(id, false);
        show(IDC_QUALITY_TEXT, false);
        return;
    }
    enable(IDC_CONFIGURE, m_pSettings->QueryDialog(kConfigureQuery) == S_OK);
    enable(IDC_ABOUT, m_pSettings->QueryDialog(kAboutQuery) == S_OK);
    enable(IDC_PAGES, m_pSettings->HasPages());
    // The bar follows the compressor's quality, the key-frame controls its
    // key frames: each is offered exactly when the compressor takes it.
    const bool quality = !m_pSettings->IsQualityFixed();
    enable(IDC_QUALITY, quality);
    show(IDC_QUALITY_TEXT, quality);
    if (quality) {
        // A failed or negative answer falls back to the compressor's default. The 0..1 value
        // becomes a whole percentage with the fraction cut off: 0.857 shows as 85.
        double value = 0.0;
        if (FAILED(m_pSettings->GetQuality(&value)) || value < 0.0)
            m_pSettings->GetDefaultQuality(&value);
        ShowQuality(std::clamp(static_cast<int>(value * 100.0), 0, 100));
    }
    const bool keyFrames = !m_pSettings->IsKeyFrameRateFixed();
    enable(IDC_KEY_FRAMES, keyFrames);
    enable(IDC_KEY_FRAME_RATE, keyFrames);
    if (keyFrames) {
        CheckDlgButton(IDC_KEY_FRAMES, BST_CHECKED);
        int rate = 0;
        // A rate that is still negative after the default is shown as 0; cast to UINT, -1 would
        // appear as 4294967295.
        if (FAILED(m_pSettings->GetKeyFrameRate(&rate)) || rate < 0)
            m_pSettings->GetDefaultKeyFrameRate(&rate);
        SetDlgItemInt(IDC_KEY_FRAME_RATE, static_cast<UINT>(std::max(rate, 0)), FALSE);
    }
}

void CCompressionDlg::OnConfigure()
{
    if (m_pSettings)
        m_pSettings->ShowDialog(kConfigureDialog, m_hWnd);
}

void CCompressionDlg::OnAbout()
{
    if (m_pSettings)
        m_pSettings->ShowDialog(kAboutDialog, m_hWnd);
}

void CCompressionDlg::OnPages()
{
    if (m_pSettings)
        m_pSettings->ShowCompressorPages(m_hWnd);
}

// Unchecking only greys the rate box and leaves its number, so checking again brings it back. OnOK
// sends 0 while the box is unchecked.
void CCompressionDlg::OnKeyFrames()
{
    if (CWnd* rate = GetDlgItem(IDC_KEY_FRAME_RATE))
        rate->EnableWindow(IsDlgButtonChecked(IDC_KEY_FRAMES) == BST_CHECKED);
}

// A scroll bar control does not move its own thumb, so the new position has to be set here.
// Messages from another bar, or with a null pScrollBar, are ignored.
void CCompressionDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CWnd* bar = GetDlgItem(IDC_QUALITY);
    if (!bar || !pScrollBar || pScrollBar->m_hWnd != bar->m_hWnd)
        return;
    ShowQuality(ScrolledQuality(::GetScrollPos(bar->m_hWnd, SB_CTL), nSBCode, nPos));
}

// Writes only the values the compressor takes, by the same tests UpdateControls uses to enable the
// controls. A bar at 85 is stored as 0.85. Without settings nothing is written, and the caller has
// just m_nSelected to go by.
void CCompressionDlg::OnOK()
{
    if (m_pSettings) {
        if (!m_pSettings->IsKeyFrameRateFixed()) {
            const int rate = IsDlgButtonChecked(IDC_KEY_FRAMES) == BST_CHECKED
                                 ? static_cast<int>(GetDlgItemInt(IDC_KEY_FRAME_RATE, nullptr, FALSE))
                                 : 0;
            m_pSettings->PutKeyFrameRate(rate);
        }
        if (!m_pSettings->IsQualityFixed()) {
            CWnd* bar = GetDlgItem(IDC_QUALITY);
            const int position = bar ? ::GetScrollPos(bar->m_hWnd, SB_CTL) : 0;
            m_pSettings->PutQuality(position / 100.0);
        }
    }
    EndDialog(IDOK);
}

// m_nSelected still holds the last row picked, so a caller has to look at DoModal's answer before
// using it.
void CCompressionDlg::OnCancel() { EndDialog(IDCANCEL); }
