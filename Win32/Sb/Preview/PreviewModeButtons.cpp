/*
 * Decides which buttons of the mode panel and the transport panel can be used for what is
 * previewed or selected. UpdateButtons is the centre: it reads the mode, the strip's selection and
 * the previewed scene, chooses a row mask and hands it on through EnableBothPanels or
 * SetModeButtons. Besides the enabled state there is an enable mask on the panels, narrowed by
 * LimitButtons and lifted by ClearButtonLimit. Either panel may be absent, so the methods test for
 * it first and leave it out when it is not there.
 */
#include "Win32/Sb/Preview/PreviewArea.h"

// The preview area's buttons: which modes and transport buttons a scene,
// a transition or a pass-through file allows, and the mode panel's rows.

#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Preview/PreviewHost.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/QKLModeCtrlPanel.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Sb/Preview/PreviewAreaShared.h"

namespace {

constexpr INT kModeButtonCount = 12;
constexpr INT kPlayButton = 53363;
constexpr DWORD kAllButtons = 0xFFFF;

// Mode masks: bit i enables row i of the mode column (0 and 1 the top
// buttons, 2 to 11 the modes 7, 5, 3, 0, 2, 1, 4, 8, 6, 9).
constexpr DWORD kIdleModes = 0x7407;       // cutting room and capture
// 0x443 sets bits 0, 1, 6 and 10: the two top buttons and, by the row order above, modes 2 and 6.
constexpr DWORD kTransitionModes = 0x443;  // transitions and capture
constexpr DWORD kSceneModes = 0x7BF;       // all but transitions and web publishing
constexpr DWORD kTopRowsAndVideoOutput = 0x203;
constexpr DWORD kColourRow = 0x8;
// The streamable masks differ from the plain ones by bit 11 (0x800), the row of mode 9. The
// Windows Media masks differ from the RealMedia ones by bit 9 (0x200), the row of mode 8.
constexpr DWORD kStreamableWmv = 0x7E03;
constexpr DWORD kPlainWmv = 0x7603;
constexpr DWORD kStreamableRm = 0x7C03;
constexpr DWORD kPlainRm = 0x7403;
// Rows 2 to 4 of the transport for pass-through Windows Media.
constexpr DWORD kWindowsMediaTransport = 0x1C;

} // namespace

using preview_area::PanelWindow;

// Starts from all scene rows and takes away what the scene cannot use. A still picture keeps 0x7BF
// less 0x203, which is 0x5BC; a colour scene loses 0x8 as well and ends at 0x5B4. A null scene
// gets the full mask, because nothing is known that would restrict it.
DWORD CPreviewArea::SceneModeMask(const Scene* scene) const
{
    if (scene == nullptr)
        return kSceneModes;
    DWORD mask = kSceneModes;
    const EditingMode mode = Mode();
    const BOOL video = scene->GetMediaKind() == Scene::kMediaVideo && scene->GetMaterial() != nullptr;
    // The top buttons and the video output row need a video with material, and either no open mode
    // or the video output mode itself. Opening another mode on the same video therefore takes them
    // away.
    if (!(video && (mode == EditingMode::VideoOutput || mode == EditingMode::None)))
        mask &= ~kTopRowsAndVideoOutput;
    if (scene->GetMediaKind() == Scene::kMediaColor)
        mask &= ~kColourRow;
    return mask;
}

void CPreviewArea::LimitButtons(DWORD mask)
{
    if (m_pControlPanel)
        m_pControlPanel->SetEnableMask(mask);
}

void CPreviewArea::ClearButtonLimit()
{
    if (m_pControlPanel)
        m_pControlPanel->ResetEnableMask();
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->ResetEnableMask();
}

// Must run again after a change of mode, selection or previewed scene, since the masks are worked
// out from the state at the time of the call. A previewed scene takes precedence over the strip's
// selection, which matters only while m_pScene is null.
void CPreviewArea::UpdateButtons()
{
    const EditingMode mode = Mode();
    // During capture the mode column is left as it is, and the transport is disabled only when
    // m_nPanelKind is 0.
    if (mode == EditingMode::Capture) {
        if (m_nPanelKind == 0 && m_pControlPanel)
            m_pControlPanel->EnableButtons(0, -1);
        return;
    }
    INT first = 0, last = 0;
    const BOOL selection = Host().GetStripSelection(&first, &last);
    const BOOL modePanel = PanelWindow(m_pModePanel.get()) != nullptr;
    if (!m_pScene) {
        Scene* marked = nullptr;
        // No selection and a single empty scene cell count alike: there is nothing to play, so the
        // transport mask is 0.
        if (!selection || (first == last && Storyboard::IsSceneIndex(first) && Host().IsSelectionEmpty())) {
            EnableBothPanels(kIdleModes, 0);
            ClearButtonLimit();
        } else if (first == last && Storyboard::IsTransitionIndex(first)) {
            EnableBothPanels(kTransitionModes, kAllButtons);
            auto* transition = m_pDoc ? dynamic_cast<Transition*>(m_pDoc->GetItem(first)) : nullptr;
            SetModeFlagsForTransition(transition ? transition->GetEffect() : nullptr);
            ClearButtonLimit();
            // Leaves before SetSceneMarkers, since a transition has its own mode flags and no
            // scene whose effects could be marked.
            return;
        } else if (first == last) {
            marked = m_pDoc ? dynamic_cast<Scene*>(m_pDoc->GetItem(first)) : nullptr;
            EnableBothPanels(SceneModeMask(marked), kAllButtons);
            if (marked)
                ClearButtonLimit();
        } else {
            // Several cells are selected: no mode can be opened on them, but the transport stays
            // usable to play the range.
            EnableBothPanels(0, kAllButtons);
            ClearButtonLimit();
        }
        if (modePanel)
            m_pModePanel->SetSceneMarkers(marked);
        return;
    }
    DWORD mask = SceneModeMask(m_pScene.get());
    const INT passThrough = PassThroughKind();
    if (passThrough == kPassThroughWindowsMedia)
        LimitButtons(kWindowsMediaTransport);
    else
        ClearButtonLimit();
    // For a pass-through candidate the mask is replaced, not narrowed, so the result of
    // SceneModeMask no longer counts.
    if (m_pScene->IsPassThroughCandidate()) {
        if (passThrough == kPassThroughRealMedia) {
            mask = m_bStreamsRm ? kStreamableRm : kPlainRm;
            if (m_pControlPanel) {
                // Everything is switched off first and Play switched on again, because with no
                // mode open PlayPause hands a RealMedia file to the shell and the other transport
                // buttons would have no player to act on.
                m_pControlPanel->EnableButtons(0, -1);
                m_pControlPanel->EnableButton(kPlayButton, true);
            }
        } else {
            mask = m_bStreamsWmv ? kStreamableWmv : kPlainWmv;
        }
    }
    SetModeButtons(mask);
    if (passThrough != kPassThroughRealMedia && m_pControlPanel) {
        m_pControlPanel->EnableButtons(kAllButtons, -1);
        if (mode != EditingMode::Audio)
            m_pControlPanel->EnableButton(QKLPlayCtrlPanel::kLoopButton, true);
    }
    if (modePanel)
        m_pModePanel->SetSceneMarkers(m_pScene.get());
}

void CPreviewArea::EnableBothPanels(DWORD modeMask, DWORD transportMask)
{
    if (m_pControlPanel)
        m_pControlPanel->EnableButtons(transportMask, -1);
    SetModeButtons(modeMask);
}

void CPreviewArea::SetModeButtons(DWORD mask)
{
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->EnableButtons(mask, kModeButtonCount);
}

void CPreviewArea::SelectPanelButton(UINT id, INT state)
{
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->SelectOnly(static_cast<INT>(id), state);
}

// Records the state in m_buttons even without a mode panel, so IsPanelButtonEnabled can answer
// from the record. IsModeButtonEnabled asks the button's window instead, and the two can differ
// after SetModeButtons, which does not write the record.
void CPreviewArea::EnablePanelButton(UINT id, BOOL enable)
{
    m_buttons[id] = enable;
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->EnableButton(static_cast<INT>(id), enable != FALSE);
}

BOOL CPreviewArea::IsPanelButtonEnabled(UINT id) const
{
    const auto found = m_buttons.find(id);
    return found != m_buttons.end() && found->second;
}

BOOL CPreviewArea::IsModeButtonEnabled(UINT id) const
{
    if (!PanelWindow(m_pModePanel.get()))
        return FALSE;
    HWND button = ::GetDlgItem(PanelWindow(m_pModePanel.get()), static_cast<int>(id));
    return button != nullptr && ::IsWindowEnabled(button);
}

void CPreviewArea::SetModeEnabled(INT mode, INT flag)
{
    if (!PanelWindow(m_pModePanel.get()))
        return;
    m_pModePanel->SetModeEnabled(mode, flag);
    m_pModePanel->InvalidateModeStrip();
}

void CPreviewArea::SetTransitionModeFlag()
{
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->SetModeEnabled(4, 1);
}

// The call for -1 has to come before the one for mode 4, so that an existing effect has the last
// word on that mode's flag. The strip is invalidated once, after both.
void CPreviewArea::SetModeFlagsForTransition(TransitionEffect* effect)
{
    if (!PanelWindow(m_pModePanel.get()))
        return;
    m_pModePanel->SetModeEnabled(-1, 1);
    if (effect)
        m_pModePanel->SetModeEnabled(4, 0);
    m_pModePanel->InvalidateModeStrip();
}

// The setting is kept in m_bToolTips even when no panel exists yet to receive it.
void CPreviewArea::SetToolTips(BOOL on)
{
    m_bToolTips = on;
    const HINSTANCE module = GetLanguageResourceModule();
    if (m_pControlPanel && PanelWindow(m_pControlPanel.get()))
        m_pControlPanel->EnableToolTipsFor(on != FALSE, module);
    if (PanelWindow(m_pModePanel.get()))
        m_pModePanel->EnableToolTipsFor(on != FALSE, module);
}

void CPreviewArea::PlaceModeSelector(const CRect& rect)
{
    if (PanelWindow(m_pModePanel.get())) {
        m_pModePanel->MoveTo(&rect);
        m_pModePanel->LayoutRightButtons(&rect);
    }
}

void CPreviewArea::ClearSliderMarkers()
{
    if (m_pControlPanel)
        for (INT marker = 0; marker < 3; ++marker)
            m_pControlPanel->ClearShuttleMarker(marker);
}

// RDW_UPDATENOW paints the panel and its child buttons before the call returns, rather than at the
// next paint message.
void CPreviewArea::RedrawModePanel()
{
    if (HWND panel = PanelWindow(m_pModePanel.get()))
        ::RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CPreviewArea::PrepareForCapture()
{
    StopAndClear();
    if (m_pControlPanel)
        m_pControlPanel->EnableButtons(0, -1);
}
