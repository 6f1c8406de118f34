/*
 * Fills read-only property pages from the object or path each one was given. The work happens
 * once, in OnInitDialog: the base class sets the page up first, then the values are turned into
 * text and put into the controls. The clip and transition pages return early on a null pointer and
 * leave their controls as the dialog template made them. The contents page instead hands its
 * storyboard to a listing helper, which must be attached before it is filled and detached when the
 * page's window goes.
 */
#include "Win32/Sb/Shell/ClipPages.h"

#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Document/TransitionParams.h"
#include "Win32/Sb/Shell/ItemPageText.h"
#include "Win32/Utils/FileUtils.h"

using namespace item_page;

namespace {

// Strings of these pages.
constexpr UINT kAudioType = 50133;
constexpr UINT kTransitionType = 50127;
// The storyboard file dialog's filter: its text before "(" names the type.
constexpr UINT kStoryboardFilter = 55;

} // namespace

bool TransitionHasSoftness(int family, int style)
{
    // Both conditions must hold: styles 2 and 6 have softness, 3, 4 and 5 do not, and family 1 or
    // 10 has none whatever the style.
    return family != 1 && family != 10 && (style < 3 || style > 5);
}

BOOL CAudioClipInfoPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    if (m_pClip == nullptr)
        return TRUE;
    const AudioClip& clip = *m_pClip;
    SetDlgItemTextSkinned(IDC_PATH, clip.GetSourcePath());
    SetDlgItemText(IDC_TYPE, LoadText(kAudioType));
    SetDlgItemText(IDC_DURATION, MillisecondsText(clip.GetMediaLength()));
    ShowFileStatus(*this, clip.GetSourcePath());
    // An invalid clip is treated like one without a format: the no-audio text is shown and the
    // data rate control is left alone.
    const PCMWAVEFORMAT* format = clip.IsValid() ? clip.GetFormat() : nullptr;
    if (format != nullptr) {
        SetDlgItemText(IDC_AUDIO_FORMAT,
                       AudioFormatText(format->wf.nChannels, format->wf.nSamplesPerSec, format->wBitsPerSample));
        // Bytes per second are the block size times the sample rate: 4 * 44100 gives 176400.
        SetDlgItemText(IDC_DATA_RATE, FormatText(kBytesPerSecond, static_cast<int>(format->wf.nBlockAlign
                                                                                 * format->wf.nSamplesPerSec)));
    } else {
        SetDlgItemText(IDC_AUDIO_FORMAT, LoadText(kNoAudio));
    }
    return TRUE;
}

BOOL CAudioClipTimesPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    if (m_pClip == nullptr)
        return TRUE;
    const AudioClip& clip = *m_pClip;
    SetDlgItemText(IDC_IN_POINT, MillisecondsText(clip.GetInPoint()));
    SetDlgItemText(IDC_OUT_POINT, MillisecondsText(clip.GetOutPoint()));
    // Widened before the subtraction, so the difference is computed in 64 bits.
    SetDlgItemText(IDC_LENGTH, MillisecondsText(static_cast<LONGLONG>(clip.GetOutPoint()) - clip.GetInPoint()));
    SetDlgItemText(IDC_START, TimeText(clip.GetStoryboardStart()));
    SetDlgItemText(IDC_END, TimeText(clip.GetStoryboardEnd()));
    return TRUE;
}

BOOL CTransitionInfoPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    if (m_pTransition == nullptr)
        return TRUE;
    Transition& transition = *m_pTransition;
    CString name;
    transition.GetName(name);
    SetDlgItemTextSkinned(IDC_PATH, name);
    SetDlgItemText(IDC_TYPE, LoadText(kTransitionType));
    SetDlgItemText(IDC_LENGTH, TimeText(transition.GetDuration()));
    SetDlgItemText(IDC_START, TimeText(transition.GetStart()));
    SetDlgItemText(IDC_END, TimeText(transition.GetEnd()));
    const TransitionEffect* effect = transition.GetEffect();
    const TransitionParams* params = effect != nullptr ? effect->GetParams() : nullptr;
    // The text that remains when the transition has no effect, the effect has no parameters, or
    // its family and style have no softness.
    CString softness = LoadText(kNotApplicable);
    if (params != nullptr && TransitionHasSoftness(params->m_nFamily, params->m_nStyle))
        softness.Format("%d", params->m_nSoftness);
    SetDlgItemText(IDC_SOFTNESS, softness);
    return TRUE;
}

BOOL CStoryboardFilePage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    SetDlgItemTextSkinned(IDC_PATH, m_strPath);
    CString type = LoadText(kStoryboardFilter);
    // "Name (*.ext)" gives "Name " with its trailing space; without a bracket Find gives -1 and
    // the type is left empty.
    const int bracket = type.Find('(');
    type = bracket >= 0 ? type.Left(bracket) : CString();
    SetDlgItemText(IDC_TYPE, type);
    CFileStatus status{};
    // With an empty path or an unreadable file the date control keeps its template text.
    if (!m_strPath.IsEmpty() && CFile::GetStatus(m_strPath, status)) {
        CString date;
        FormatDateTime(date, status.m_mtime);
        SetDlgItemText(IDC_DATE, date);
    }
    return TRUE;
}

BEGIN_MESSAGE_MAP(CStoryboardContentsPage, KLPropertyPage)
    ON_LBN_SELCHANGE(CStoryboardListing::IDC_LIST, OnSelChange)
    ON_COMMAND(CStoryboardListing::IDC_PROPERTIES, OnProperties)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CStoryboardContentsPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    CenterWindow();
    m_listing.Attach(*this);
    FillList(0);
    return TRUE;
}

void CStoryboardContentsPage::OnSelChange() { m_listing.OnSelChange(m_pStoryboard); }

void CStoryboardContentsPage::OnProperties() { m_listing.OpenProperties(m_pStoryboard, *this); }

void CStoryboardContentsPage::OnDestroy()
{
    // Detached before the base class handles the message, while the page's window and its controls
    // still exist.
    m_listing.Detach();
    KLPropertyPage::OnDestroy();
}
