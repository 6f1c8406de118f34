#pragma once
// CSceneRenderLayer: the layer of one scene. Each frame the scene's render
// object draws into the layer's surface; the scene's colour, spectrum,
// motion and text effects are applied to a work image made from that
// picture (a motion effect's overlay scene has a layer of its own, drawn
// at the matching time and composited in), which
// goes back into the DIB and on into the background the owner's surface
// shows. A scene makes its layer on first request and keeps it
// (Scene::GetRenderLayer); the render object belongs to the scene's
// material and serves one layer at a time.
//
// When the last reference goes, a valid layer asks its scene to let it go
// (Scene::ReleaseRenderLayer deletes it); a layer the scene invalidated
// because it was still held deletes itself.

#include "Win32/Sb/Render/RenderLayer.h"

class CIplImage;
class Effect;
class RDXViewer;
class Scene;

class CSceneRenderLayer : public CRenderLayer {
public:
    // `overlay` is 1 for the layer of a motion effect's overlay, whose clip
    // plays without sound.
    CSceneRenderLayer(Scene* scene, RDXControl* owner, INT overlay);
    ~CSceneRenderLayer() override;

    INT GetKind() override { return 0; }
    void Draw(DWORD time, INT forceSeek) override;
    void Pause() override;
    void Resume() override;
    void Seek(DWORD time) override;
    void Cue(DWORD time) override;
    void Stop() override;
    void SetInPoint(DWORD ms) override;
    void SetOutPoint(DWORD ms) override;
    DWORD GetFirstTime() override { return m_nStart + m_nHeadOverlap; }
    // A scene shorter than the overlap after it ends where it starts,
    // instead of wrapping.
    DWORD GetLastTime() override { return m_nEnd > m_nStart + m_nTailOverlap ? m_nEnd - m_nTailOverlap : m_nStart; }
    void Release() override;
    void Rebuild() override;

    Scene* GetScene() const { return m_pScene; }
    RDXViewer* GetRenderObject() const { return m_pViewer; }
    void SetHeadOverlap(DWORD ms) { m_nHeadOverlap = ms; }
    void SetTailOverlap(DWORD ms) { m_nTailOverlap = ms; }
    // The picture of the last Draw as a work image: the one the effects
    // drew, or one made from the layer's DIB when no effect made one. Owned
    // by the layer; null only when it cannot be made.
    CIplImage* GetWorkImage();

private:
    void RunEffectPasses();
    // The colour and the spectrum pass: the effect's renderer over the work
    // image, at the preview's frame rate.
    void PicturePass(Effect* effect, CIplImage*& work, DWORD position, BOOL editor);
    void TextPass(CIplImage*& work, DWORD position, BOOL editor);
    void MotionPass(DWORD position, BOOL editor);

    INT m_bOverlayFailed = 0;
    Scene* m_pScene = nullptr;
    RDXViewer* m_pViewer = nullptr;
    DWORD m_nHeadOverlap = 0;
    DWORD m_nTailOverlap = 0;
    CIplImage* m_pWorkImage = nullptr;
    // The last frame's work image, refilled for the next frame's when it
    // still has the DIB's size and form.
    CIplImage* m_pSpareImage = nullptr;
};
