#include "Win32/Sb/Preview/PreviewArea.h"

// The preview area's words: the progress of a production, its title and
// the status line under the picture.

#include <algorithm>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Preview/PreviewHost.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MediaTime.h"
#include "Win32/Sb/Preview/PreviewAreaShared.h"

namespace {

// Strings of the language module.
constexpr UINT kNoModeTitle = 2012;
constexpr UINT kProductionTitle = 2016;
constexpr UINT kRunTitle = 52006;

constexpr UINT kMaxProgress = 10000;
constexpr int kMaxProductionName = 359;

// The figure that follows a progress caption: two spaces, then the
// percentage with two decimals in a field of five or more characters.
CString ProgressFigure(UINT progress)
{
    CString text;
    text.Format("  %5.2f%%", progress / 100.0);
    LocalizeDecimalPointStr(text);
    return text;
}

} // namespace

using preview_area::kStartingTitle;
using preview_area::LanguageString;

void CPreviewArea::SetProgressText(LPCSTR text)
{
    m_strStatus = text ? text : "";
    UpdateProgressDisplay();
}

void CPreviewArea::BeginProgress()
{
    m_bProgressShown = TRUE;
    m_nProgress = 0;
    UpdateProgressDisplay();
}

void CPreviewArea::SetProgress(int value)
{
    m_nProgress = std::min(static_cast<UINT>(value), kMaxProgress);
    UpdateProgressDisplay();
}

void CPreviewArea::EndProgress()
{
    m_nProgress = kMaxProgress;
    UpdateProgressDisplay();
    m_bProgressShown = FALSE;
    m_strTitle.Empty();
}

void CPreviewArea::ResetProgress()
{
    m_strStatus.Empty();
    SetTitle(" ");
    SetStatusText(" ");
    Refresh(FALSE);
    Host().UpdateFrameTitle();
}

void CPreviewArea::UpdateProgressDisplay()
{
    if (!m_strTitle.IsEmpty()) {
        // A long output name is shortened to fit the title line, never the
        // figure after it.
        if (m_pVideoPlayer)
            m_pVideoPlayer->SetTitle(m_strTitle, ProgressFigure(m_nProgress));
        Host().ClearToolbarFileName();
        Host().SetToolbarStatus(m_strStatus);
    } else {
        SetStatusText(m_bProgressShown ? m_strStatus + ProgressFigure(m_nProgress) : m_strStatus);
    }
    if (Host().IsMainWindowIconic())
        Host().UpdateFrameTitle();
}

void CPreviewArea::SetProductionFile(LPCSTR path)
{
    const CString full = path ? path : "";
    CString name = full;
    // Both separators: the producer may be handed a path in either form.
    const int slash = std::max(full.ReverseFind('\\'), full.ReverseFind('/'));
    if (slash >= 0)
        name = full.Mid(slash + 1);
    if (name.GetLength() > kMaxProductionName)
        name = name.Left(kMaxProductionName);
    Host().SetToolbarFileName(full);
    CString text = LanguageString(kProductionTitle, name);
    LocalizeDecimalPointStr(text);
    SetTitle(text);
    m_strTitle = text + "...";
}

void CPreviewArea::SetTitle(LPCSTR text)
{
    if (m_pVideoPlayer)
        m_pVideoPlayer->SetTitle(text);
}

// The video panel's status line is the view's status pane.
void CPreviewArea::SetStatusText(LPCSTR text) { Host().SetToolbarStatus(text); }

void CPreviewArea::SetViewStatus(LPCSTR text) { Host().SetToolbarStatus(text); }

CString& CPreviewArea::ComposeTitle(CString& text)
{
    text.Empty();
    if (m_bStartPending) {
        text = LanguageString(kStartingTitle);
        return text;
    }
    if (m_nPreviewKind == kRunPreview) {
        text = LanguageString(kRunTitle);
        return text;
    }
    if (m_pScene && m_pScene->GetMediaPath())
        Host().SetToolbarFileName(m_pScene->GetMediaPath());
    if (Mode() == EditingMode::None)
        text = LanguageString(kNoModeTitle);
    else if (KLToolDialog* panel = OpenModePanel()) {
        panel->GetWindowText(text);
        // A panel's template carries no caption: its title is then the
        // name of its mode, the string of its button on the mode column.
        if (text.IsEmpty())
            text = LanguageString(panel->GetModeCommandId());
    }
    return text;
}

void CPreviewArea::ShowImage(CIplImage* image, BOOL keep)
{
    if (m_pVideoPlayer->GetSafeHwnd())
        m_pVideoPlayer->ShowImage(image, keep);
}

void CPreviewArea::SetSliderRange(double start, double stop)
{
    if (m_pControlPanel)
        m_pControlPanel->SetShuttleRange(start, stop);
}

void CPreviewArea::SetSliderPosition(double milliseconds)
{
    if (m_pControlPanel)
        m_pControlPanel->SetShuttlePosition(milliseconds);
}

void CPreviewArea::EnableSlider(BOOL enable)
{
    if (m_pControlPanel)
        m_pControlPanel->EnableShuttle(enable != FALSE);
}

void CPreviewArea::SetLabel(LPCSTR text, INT label)
{
    SetLabelText(label, text ? text : "");
}
