#pragma once
// What the video player panel asks of the window that holds it: the active
// player (to repaint it and to know whether it fills the screen), the
// full-screen switch, the storyboard view's editing mode, the previewed
// scene's sound and the open mode panel. The preview area implements it;
// a parent window without it gets nothing from the panel. The panel's
// drag messages (kStart, kDrop, kTake) go to such a parent's window. UI
// thread only.

#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Toolkit/EditingMode.h"

class CPlayControl;
class SceneAudio;

class CVideoPlayerParent {
public:
    virtual ~CVideoPlayerParent() = default;

    // The player shown now, or null.
    virtual CPlayControl* GetActivePlayer() = 0;
    // Flips the full-screen preview switch (the DirectShow player then
    // leaves full screen).
    virtual void ToggleFullScreenPreview() = 0;
    // The storyboard view's editing mode, -1 when none.
    virtual EditingMode GetEditingMode() = 0;
    // The sound of the previewed scene, or null when no scene is previewed.
    virtual const SceneAudio* GetPreviewedSceneAudio() = 0;
    // The open mode panel's window when its mode is the current one, or null.
    virtual HWND GetModePanelWindow() = 0;
    // The status pane of the storyboard view's tool bar.
    virtual void SetViewStatus(LPCSTR text) = 0;
};
