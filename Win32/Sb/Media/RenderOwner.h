#pragma once
// CRenderOwner: what the render objects and render layers read of the
// storyboard player that owns them (RDXControl, which lives in the preview
// above this room): its picture size and pixel kind, its draw-order
// counter, whether it plays, its editor-rate and clip-audio flags, and its
// redraw. The preview installs the one that answers for RDXControl; until
// it does, and for a null owner, the standard one answers as for no owner
// (size 0, kind 1, draw order 100, not playing, clip audio on, no editing
// mode) and the preview options come from the settings.
// UI thread only.

#include "Platform/Win/Base/WinTypes.h"

class RDXControl;

class CRenderOwner {
public:
    virtual ~CRenderOwner() = default;

    virtual INT GetWidth(RDXControl* owner);
    virtual INT GetHeight(RDXControl* owner);
    virtual INT GetPixelKind(RDXControl* owner);
    // Pre-increments the owner's draw-order counter and returns it.
    virtual INT NextDrawOrder(RDXControl* owner);
    virtual BOOL IsPlaying(RDXControl* owner);
    virtual BOOL IsEditorRate(RDXControl* owner);
    virtual BOOL GetClipAudio(RDXControl* owner);
    virtual void Redraw(RDXControl* owner);
    // The storyboard view's editing mode (4: audio; -1 none) as the owner's
    // preview area knows it.
    virtual INT GetEditingMode(RDXControl* owner);
    // One of the application's "Preview Options" switches ("ShowEffects",
    // "ShowAnimations", "ShowImageBlending"), on unless set off.
    virtual BOOL GetPreviewOption(LPCSTR name);

    static CRenderOwner& Get();
    // Installs `owner` (null restores the standard one) and returns the one
    // installed before.
    static CRenderOwner* Set(CRenderOwner* owner);
};
