#pragma once
// What the capture preferences' preview page and the preview settings
// dialog share: a video options object of the current device kept while
// the window lives, the preview size list (a new size applied the moment
// it is picked) and the overlay switch, handed to the device on OK only
// when it changed. UI thread only.

#include <memory>

#include "Platform/Mfc/Mfc.h"

class CCaptureDialogLink;
class QORVidCapOptions;

class CapturePreviewSettings {
public:
    explicit CapturePreviewSettings(CCaptureDialogLink* captureDialog);
    ~CapturePreviewSettings();

    // Makes the options, fills the size list of `window` and selects the
    // current size; answers whether the device avoids the overlay.
    BOOL Start(CWnd& window, int sizeList);
    void SizeChosen(CWnd& window, int sizeList);
    // The overlay switch as OK leaves it.
    void Finish(BOOL avoidOverlay);
    void End();

    int GetCurrentSize() const { return m_nCurrentSize; }

private:
    CCaptureDialogLink* m_pCaptureDialog;
    std::unique_ptr<QORVidCapOptions> m_pOptions;
    int m_nCurrentSize = 0;
    BOOL m_bAvoidOverlayAtStart = FALSE;
};
