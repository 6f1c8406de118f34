/*
 * Runs the options page for the preview: the picture size, two rate sliders and three check boxes.
 * The constructor copies the application's current values into the page, OnInitDialog lets stored
 * profile values replace all but the size and then fills the controls. OnOK reads the controls
 * back, hands the values to the application and its view, and writes them to the profile. Until
 * OnOK the page works on its own members, so the application's settings stay as they were.
 */
#include "Win32/Sb/Preview/PreviewSizes.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/OptionsLog.h"
#include "Win32/Sb/Shell/OptionsSheet.h"
#include "Win32/Sb/Views/SBView.h"

namespace {

constexpr char kPreviewSection[] = "Preview Options";

// Both bounds are included: with 0 and 4, a value of 7 gives 4 and -1 gives 0.
int Clamped(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

} // namespace

BEGIN_MESSAGE_MAP(CPreviewOptionsPage, KLPropertyPage)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CPreviewOptionsPage::CPreviewOptionsPage() : KLPropertyPage(IDD)
{
    // Without an application the page starts from fixed defaults instead.
    CKestrelonApp* app = OptionsApp();
    m_nPreviewSize = app ? app->m_nPreviewSize : kDefaultPreviewSizeIndex;
    m_nStoryBoardRate = app ? app->m_nStoryBoardRate : 4;
    m_nEditorsRate = app ? app->m_nEditorsRate : 0;
    m_bShowEffects = app ? app->m_bShowEffects : TRUE;
    m_bShowImageBlending = app ? app->m_bShowImageBlending : TRUE;
    m_bShowAnimations = app ? app->m_bShowAnimations : TRUE;
    OptionsLog("\tfinished - ctor CPreviewOptionsPage");
}

CPreviewOptionsPage::~CPreviewOptionsPage() = default;

void CPreviewOptionsPage::DoDataExchange(CDataExchange* pDX)
{
    OptionsLog("\tvoid CPreviewOptionsPage::DoDataExchange(CDataExchange* pDX)");
    KLPropertyPage::DoDataExchange(pDX);
    // Works in both directions: UpdateData(FALSE) in OnInitDialog sets the boxes from the members,
    // UpdateData(TRUE) in OnOK reads them back. The sliders and the size list are not exchanged
    // here; those two methods handle them directly.
    DDX_Check(pDX, IDC_SHOW_EFFECTS, m_bShowEffects);
    DDX_Check(pDX, IDC_IMAGE_BLENDING, m_bShowImageBlending);
    DDX_Check(pDX, IDC_ANIMATIONS, m_bShowAnimations);
}

void CPreviewOptionsPage::GetRegistryInfo()
{
    if (CKestrelonApp* app = OptionsApp()) {
        // Each member is passed as its own default, so an entry absent from the profile leaves the
        // value the constructor set.
        m_nStoryBoardRate = app->GetProfileInt(kPreviewSection, "StoryBoardRate", m_nStoryBoardRate);
        m_nEditorsRate = app->GetProfileInt(kPreviewSection, "EditorsRate", m_nEditorsRate);
        m_bShowEffects = app->GetProfileInt(kPreviewSection, "ShowEffects", m_bShowEffects);
        m_bShowImageBlending = app->GetProfileInt(kPreviewSection, "ShowImageBlending", m_bShowImageBlending);
        m_bShowAnimations = app->GetProfileInt(kPreviewSection, "ShowAnimations", m_bShowAnimations);
    }
    OptionsLog("\tfinished - void CPreviewOptionsPage::GetRegistryInfo()");
}

BOOL CPreviewOptionsPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    // Has to run before the sliders are made and before UpdateData(FALSE), since both take their
    // values from the members loaded here.
    GetRegistryInfo();
    // Stored rates are user data: the sliders show them within their range.
    m_storyboardRateSlider.CreateOnDialogItem(IDC_STORYBOARD_RATE, this, 0, kHighestRate,
                                              Clamped(m_nStoryBoardRate, 0, kHighestRate), 0, kTrackBitmap, 0, 0);
    m_editorsRateSlider.CreateOnDialogItem(IDC_EDITORS_RATE, this, 0, kHighestRate,
                                           Clamped(m_nEditorsRate, 0, kHighestRate), 0, kTrackBitmap, 0, 0);
    // Only the sizes the editing screen holds on this display are offered.
    CSBView* view = OptionsView();
    const int lastRow =
        view ? view->LargestPreviewSizeIndex() : DefaultPreviewSizeIndex(::GetSystemMetrics(SM_CXSCREEN));
    // Rows are added in index order to an emptied list, so a row's position is its size index,
    // which OnOK relies on. This holds only while the combo box does not sort its strings.
    SendDlgItemMessage(IDC_PREVIEW_SIZE, CB_RESETCONTENT, 0, 0);
    for (int row = 0; row <= lastRow; ++row) {
        const CSize size = GetPreviewSizeByIndex(row);
        CString line;
        line.Format("%dx%d", static_cast<int>(size.cx), static_cast<int>(size.cy));
        SendDlgItemMessage(IDC_PREVIEW_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(line)));
    }
    // An index outside the size table falls back to the default; the result is then limited to the
    // rows on offer. An index of 5 that is in the table selects row 3 when lastRow is 3.
    const int shown =
        m_nPreviewSize >= 0 && m_nPreviewSize < kPreviewSizeCount ? m_nPreviewSize : kDefaultPreviewSizeIndex;
    SendDlgItemMessage(IDC_PREVIEW_SIZE, CB_SETCURSEL, static_cast<WPARAM>(Clamped(shown, 0, lastRow)), 0);
    UpdateData(FALSE);
    OptionsLog("finished - BOOL CPreviewOptionsPage::OnInitDialog()");
    return TRUE;
}

BOOL CPreviewOptionsPage::OnKillActive() { return KLPropertyPage::OnKillActive(); }

void CPreviewOptionsPage::OnOK()
{
    KLPropertyPage::OnOK();
    UpdateData(TRUE);
    const LRESULT selected = SendDlgItemMessage(IDC_PREVIEW_SIZE, CB_GETCURSEL, 0, 0);
    // With no row selected the size stays as it was.
    if (selected != CB_ERR)
        m_nPreviewSize = static_cast<int>(selected);
    // A slider that was never created is not asked, and its rate keeps the value it had.
    if (m_storyboardRateSlider.GetSlider())
        m_nStoryBoardRate = m_storyboardRateSlider.GetPos();
    if (m_editorsRateSlider.GetSlider())
        m_nEditorsRate = m_editorsRateSlider.GetPos();
    CKestrelonApp* app = OptionsApp();
    if (!app)
        return;
    // Set before the view is called below, so that anything it reads from the application is
    // already new.
    app->m_nStoryBoardRate = m_nStoryBoardRate;
    app->m_nEditorsRate = m_nEditorsRate;
    app->m_bShowEffects = m_bShowEffects;
    app->m_bShowImageBlending = m_bShowImageBlending;
    app->m_bShowAnimations = m_bShowAnimations;
    CSBView* view = OptionsView();
    // The test needs the application's old size, so that copy is replaced only inside the branch,
    // yet before the view is told. With the size unchanged, only the playback rate is refreshed.
    if (m_nPreviewSize != app->m_nPreviewSize) {
        app->m_nPreviewSize = m_nPreviewSize;
        if (view)
            view->OnPreviewSizeChanged();
    } else if (view) {
        view->Preview().RefreshPlaybackRate();
    }
    app->WriteProfileInt(kPreviewSection, "PreviewSize", m_nPreviewSize);
    app->WriteProfileInt(kPreviewSection, "StoryBoardRate", m_nStoryBoardRate);
    app->WriteProfileInt(kPreviewSection, "EditorsRate", m_nEditorsRate);
    app->WriteProfileInt(kPreviewSection, "ShowEffects", m_bShowEffects);
    app->WriteProfileInt(kPreviewSection, "ShowImageBlending", m_bShowImageBlending);
    app->WriteProfileInt(kPreviewSection, "ShowAnimations", m_bShowAnimations);
}
