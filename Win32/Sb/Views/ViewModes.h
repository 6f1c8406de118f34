#pragma once
// CViewModes: the storyboard view's editing modes as its neighbour: the
// modes themselves (CEditingModes, over the view's other neighbours and the
// view as their host) on the view's current document, the program's
// messages that drive them,
// the open mode panel's placing and notices, and the audio panel's
// commands through its link. It owns the modes, and so the open panel.
// UI thread only.

#include "Win32/Sb/Views/EditingModes.h"
#include "Win32/Sb/Views/ViewParts.h"

class CViewModes : public CSBModeParts {
public:
    CViewModes(CSBNeighbours& neighbours, CEditingHost& host, DocumentSource document);

    EditingMode GetMode() override { return m_modes.GetMode(); }
    void SetMode(EditingMode mode) override;
    UINT GetModePanelId() override { return m_modes.GetModePanelId(); }
    KLToolDialog* GetOpenModePanel() override { return m_modes.GetModePanel(); }
    void PlaceModePanel() override;
    void TellModePanelOfRebuiltPlayers() override;
    void TellModePanelOfDeviceChange(WPARAM event, LPARAM data) override;
    LRESULT CloseModePanel() override;
    LRESULT RunToolCommand(UINT command) override;
    LRESULT ToolResult(UINT command) override;
    LRESULT StripSelectionChanged(WPARAM fromStrip, LPARAM defaultTransition) override;
    BOOL KeepPreviewedScene(INT stop) override;
    void EditPreviewedScene() override;
    void PreviewSelectionInModePanel() override;
    // The clip properties of the audio panel, whatever the command.
    void AudioCommand(UINT id) override;
    // With the audio mode open: its panel shows and takes the file as a new
    // track.
    void ShowAudioPanelClip(LPCSTR path) override;
    void AudioPanelCommand(UINT id) override;
    INT GetAudioTrackCount() override;
    void OnUpdateAudioCommand(CCmdUI* pCmdUI) override;

private:
    // Posts to the open panel's window, when it has one.
    void PostToPanel(UINT message, WPARAM wParam, LPARAM lParam);

    CSBNeighbours& m_neighbours;
    CEditingModes m_modes;
};
