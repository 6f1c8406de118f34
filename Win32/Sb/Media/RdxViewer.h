#pragma once
// RDXViewer: a render object, which puts the picture of one scene's
// material onto a preview engine surface (the surface of that scene's
// render layer): RDXStillViewer shows one frame as a background,
// RDXVideoViewer plays the clip through a clip player. A material makes
// its render object on request through the CViewerFactory, keeps it and
// deletes it through the virtual destructor; the scene's render layer
// drives it from the preview's timeline. UI thread only.

#include "Platform/Win/Base/WinTypes.h"

class CMediaSource;
// The storyboard player that owns the viewer; it belongs to the preview and
// is read through CRenderOwner.
class RDXControl;

class RDXViewer {
public:
    explicit RDXViewer(RDXControl* owner) : m_pOwner(owner) {}
    virtual ~RDXViewer() = default;
    RDXViewer(const RDXViewer&) = delete;
    RDXViewer& operator=(const RDXViewer&) = delete;

    virtual void Start() {}
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void Seek(DWORD) {}
    // Whether the viewer's clip is running and its last drawn frame lies
    // within a frame or so of `ms` (clip time), so that a seek there would
    // show the same picture.
    virtual BOOL IsRunningAt(DWORD) { return FALSE; }
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Stop() {}
    // Shows the picture at `position` ms from the start of the material's
    // range; with `forceSeek` also while the owner plays.
    virtual void Update(DWORD, INT) {}
    // -1 none, 0 a still, 1 a clip.
    virtual INT GetKind() const { return -1; }
    virtual DWORD GetBackgroundColor() const { return 0; }
    virtual void Rebuild() {}
    // The fill flag: a clip is stretched over the whole destination instead
    // of fitted into it.
    virtual void SetFlags(INT flags) { m_nFlags = flags; }
    virtual INT GetFlags() const { return m_nFlags; }

    // 1 once the viewer was built; a viewer that was not is deleted by its
    // maker at once.
    INT IsValid() const { return m_bValid; }
    // The owner's pixel kind, 1 without an owner.
    INT GetPixelKind() const;
    // The owner's next draw order, 100 without an owner.
    INT NextDrawOrder() const;

protected:
    RDXControl* m_pOwner;
    INT m_bValid = 0;
    INT m_nFlags = 1;
};

// Makes the materials' render objects; tests install one of their own.
class CViewerFactory {
public:
    virtual ~CViewerFactory() = default;
    // An RDXStillViewer of `source` on the surface object `destination`; it
    // takes the source over and deletes it.
    virtual RDXViewer* CreateStillViewer(CMediaSource* source, RDXControl* owner, DWORD destination);
    // An RDXVideoViewer that plays `path` from `inMs` to `outMs`; `audio` is
    // the material's audio switch and `noAudio` 1 for a clip that plays
    // without sound whatever the owner says (a motion effect's overlay).
    virtual RDXViewer* CreateVideoViewer(LPCSTR path, INT inMs, INT outMs, RDXControl* owner, DWORD destination,
                                         INT audio, INT noAudio);

    static CViewerFactory& Get();
    // Installs `factory` (null restores the standard one) and returns the
    // one installed before.
    static CViewerFactory* Set(CViewerFactory* factory);
};
