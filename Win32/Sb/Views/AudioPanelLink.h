#pragma once
// CAudioPanelLink: what the view, the frame and the preview area ask of the
// open audio panel (mode 4) beside its tool dialog. The panel sits in a
// room above the view; the view finds the link on its open mode panel.

#include "Platform/Mfc/Mfc.h"

class CPlayControl;

class CAudioPanelLink {
public:
    // Adds an audio file as a new track; FALSE when nothing was added.
    virtual BOOL AddAudioFile(LPCSTR path) = 0;
    // The item-properties sheet of the selected row's scene or clip.
    virtual void ShowProperties() = 0;
    // The frame's audio commands (40022, 40035 to 40041) and whether each
    // is enabled now.
    virtual void RunCommand(UINT id) = 0;
    virtual BOOL IsCommandEnabled(UINT id) = 0;
    // The rows of the track list.
    virtual INT GetRowCount() = 0;
    // The panel as the preview's player.
    virtual CPlayControl* GetPlayControl() = 0;

protected:
    ~CAudioPanelLink() = default;
};

// The open panel's link, or null.
inline CAudioPanelLink* AudioPanelLinkOf(CWnd* panel) { return dynamic_cast<CAudioPanelLink*>(panel); }
