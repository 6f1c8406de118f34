/*
 * Asks for one length in seconds and, on apply, hands it to the active document for its still
 * scenes. OnInitDialog attaches the spin control and starts it from the application's still-image
 * setting; GetDuration reads the spin, or the edit's text when there is none. The radio buttons
 * keep m_bWholeStoryboard current, so OnApply needs only the value and that flag.
 */
#include "Win32/Sb/Shell/DurationDlg.h"

#include <cstdlib>

#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Toolkit/FloatSpin.h"
#include "Win32/Toolkit/EditingMessages.h"

namespace {

constexpr int kAlternateArrows = 1;
constexpr int kValueCharacters = 6;

CSBDoc* ActiveDocument()
{
    CWinApp* app = AfxGetApp();
    auto* frame = app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
    return frame ? dynamic_cast<CSBDoc*>(frame->GetActiveDocument()) : nullptr;
}

// Text that is no number reads as 0 and so gives 1, as does a missing application object; 0.5 is
// raised to 1 too.
double StillImageDuration()
{
    auto* app = dynamic_cast<CKestrelonApp*>(AfxGetApp());
    const double value = app ? std::atof(app->m_strStillImageDuration) : 0.0;
    return value < 1.0 ? 1.0 : value;
}

} // namespace

double ParseDurationText(const char* text)
{
    // strtod stops at the first character that fits no number, so "2.5s" gives 2.5 and "abc" gives
    // 0; 1000 comes back as 900.
    const double value = text ? std::strtod(text, nullptr) : 0.0;
    // NaN fails both tests and becomes 0.
    if (!(value >= 0.0))
        return 0.0;
    return value > CDurationDlg::kLongest ? CDurationDlg::kLongest : value;
}

BEGIN_MESSAGE_MAP(CDurationDlg, KLDialog)
    ON_EN_KILLFOCUS(IDC_VALUE, OnValueKillFocus)
    ON_COMMAND(IDC_WHOLE, OnRange)
    ON_COMMAND(IDC_SELECTION, OnRange)
    ON_COMMAND(ToolCommand::kApply, OnApply)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDurationDlg::CDurationDlg(CWnd* pParent, BOOL bSelectionAllowed)
    : KLDialog(IDD, pParent), m_bSelectionAllowed(bSelectionAllowed ? 1 : 0)
{
}

CDurationDlg::~CDurationDlg() { delete m_pSpin; }

BOOL CDurationDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    CheckRadioButton(IDC_WHOLE, IDC_SELECTION, m_bWholeStoryboard ? IDC_WHOLE : IDC_SELECTION);
    m_pSpin = new KLFloatSpin(::GetDlgItem(m_hWnd, IDC_SPIN), IDC_VALUE, kScale, kAlternateArrows);
    if (!m_pSpin->IsActive()) {
        // A null m_pSpin is what sends GetDuration to the edit's text.
        delete m_pSpin;
        m_pSpin = nullptr;
    } else {
        SendDlgItemMessage(IDC_VALUE, EM_LIMITTEXT, kValueCharacters, 0);
        m_pSpin->SetRange(kLongest, 0.0);
        m_pSpin->SetValue(StillImageDuration());
    }
    EnableDialogItem(m_hWnd, IDC_SELECTION, m_bSelectionAllowed);
    return TRUE;
}

double CDurationDlg::GetDuration()
{
    if (m_pSpin)
        return m_pSpin->GetValue();
    char text[64] = {};
    ::GetDlgItemTextA(m_hWnd, IDC_VALUE, text, sizeof text);
    return ParseDurationText(text);
}

void CDurationDlg::OnValueKillFocus()
{
    if (m_pSpin)
        m_pSpin->GetValue();
}

void CDurationDlg::OnRange() { m_bWholeStoryboard = GetCheckedRadioButton(IDC_WHOLE, IDC_SELECTION) == IDC_WHOLE ? 1 : 0; }

void CDurationDlg::OnApply()
{
    const double value = GetDuration();
    m_dApplied = value;
    if (CSBDoc* document = ActiveDocument())
        document->SetStillSceneDurations(value, m_bWholeStoryboard);
    EndDialog(IDOK);
}

void CDurationDlg::OnOK()
{
    // The base OnOK is not called, so Enter in the edit leaves the dialog open.
    if (::GetFocus() == ::GetDlgItem(m_hWnd, ToolCommand::kApply))
        OnApply();
}

void CDurationDlg::OnDestroy()
{
    delete m_pSpin;
    // Null stops the destructor from deleting the spin a second time.
    m_pSpin = nullptr;
    KLDialog::OnDestroy();
}
