/*
 * Forwards the view's mode requests to the CEditingModes object it owns, and asks that object for
 * the open panel at each use instead of keeping a pointer that could go stale. Notices to the
 * panel are posted, so they are handled after the current call and give no answer. Audio commands
 * are direct calls through the link that AudioPanelLinkOf finds, and do nothing without one.
 */
#include "Win32/Sb/Views/ViewModes.h"

#include "Win32/Sb/Views/AudioPanelLink.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/ToolDialog.h"

// Only a reference to the neighbours is kept, so they must outlive this object.
CViewModes::CViewModes(CSBNeighbours& neighbours, CEditingHost& host, DocumentSource document)
    : m_neighbours(neighbours), m_modes(neighbours, host, std::move(document))
{
}

void CViewModes::PostToPanel(UINT message, WPARAM wParam, LPARAM lParam)
{
    KLToolDialog* panel = m_modes.GetModePanel();
    if (panel && panel->GetSafeHwnd())
        panel->PostMessage(message, wParam, lParam);
}

void CViewModes::SetMode(EditingMode mode) { m_modes.SetMode(mode); }

void CViewModes::PlaceModePanel() { PostToPanel(WM_MOVE, 0, 0); }

void CViewModes::TellModePanelOfRebuiltPlayers() { PostToPanel(EditingMessage::kRebuildPlayers, 0, 0); }

void CViewModes::TellModePanelOfDeviceChange(WPARAM event, LPARAM data) { PostToPanel(WM_DEVICECHANGE, event, data); }

LRESULT CViewModes::CloseModePanel() { return m_modes.OnCloseModePanel(); }

LRESULT CViewModes::RunToolCommand(UINT command) { return m_modes.OnToolCommand(command); }

LRESULT CViewModes::ToolResult(UINT command) { return m_modes.OnToolResult(command); }

LRESULT CViewModes::StripSelectionChanged(WPARAM fromStrip, LPARAM defaultTransition)
{
    return m_modes.OnSelectionChanged(fromStrip, defaultTransition);
}

BOOL CViewModes::KeepPreviewedScene(INT stop) { return m_modes.KeepPreviewedScene(stop != 0); }

// The item is asked for at the moment of the call, so it is the one previewed now.
void CViewModes::EditPreviewedScene() { m_modes.EditPreviewedScene(m_neighbours.Preview().GetPreviewedItem()); }

void CViewModes::PreviewSelectionInModePanel() { m_modes.PreviewSelectionInPanel(); }

void CViewModes::AudioCommand(UINT)
{
    if (CAudioPanelLink* audio = AudioPanelLinkOf(m_modes.GetModePanel()))
        audio->ShowProperties();
}

void CViewModes::ShowAudioPanelClip(LPCSTR path)
{
    if (!path)
        return;
    KLToolDialog* panel = m_modes.GetModePanel();
    // The link is looked up only in the audio mode; in another mode the file is ignored. The panel
    // is shown before the file is added.
    if (CAudioPanelLink* audio = m_modes.GetMode() == EditingMode::Audio ? AudioPanelLinkOf(panel) : nullptr) {
        panel->ShowWindow(SW_SHOW);
        audio->AddAudioFile(path);
    }
}

void CViewModes::AudioPanelCommand(UINT id)
{
    if (CAudioPanelLink* audio = AudioPanelLinkOf(m_modes.GetModePanel()))
        audio->RunCommand(id);
}

INT CViewModes::GetAudioTrackCount()
{
    CAudioPanelLink* audio = AudioPanelLinkOf(m_modes.GetModePanel());
    return audio ? audio->GetRowCount() : 0;
}

void CViewModes::OnUpdateAudioCommand(CCmdUI* pCmdUI)
{
    CAudioPanelLink* audio = AudioPanelLinkOf(m_modes.GetModePanel());
    // Without an audio panel the command is greyed.
    pCmdUI->Enable(audio && audio->IsCommandEnabled(pCmdUI->m_nID));
}
