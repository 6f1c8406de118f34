#pragma once
// CTransitionRenderLayer: the layer of one storyboard transition. Each
// frame it has the layers of the scene before (A) and after (B) draw at the
// matching times, takes their pictures (a flat picture of the transition's
// colour for a missing scene) and blends them as the transition effect
// blends production frames: a cross-fade, the effect's own image renderer,
// or its figure as a mask, softened or sliding the pictures.

#include "Win32/Sb/Render/RenderLayer.h"

class CIplAlphaMask;
class CIplImage;
class CSceneRenderLayer;
class Scene;
class TransitionEffect;

class CTransitionRenderLayer : public CRenderLayer {
public:
    // Either scene may be null.
    CTransitionRenderLayer(Scene* sceneA, TransitionEffect* effect, Scene* sceneB, RDXControl* owner);
    ~CTransitionRenderLayer() override;

    INT GetKind() override { return 1; }
    void Draw(DWORD time, INT forceSeek) override;
    void Pause() override;
    void Resume() override;
    void Seek(DWORD time) override;
    void Cue(DWORD time) override;
    void Stop() override;

    // The overlap of `effect` in whole milliseconds, as the layer takes it.
    static DWORD OverlapOf(const TransitionEffect* effect);

    // Takes the edited parameters of the shown transition.
    void SetTransitionEffect(TransitionEffect* effect);
    // The effect the layer draws (borrowed; null for none).
    TransitionEffect* GetTransitionEffect() const { return m_pEffect; }
    // The blended picture of the last Draw.
    const CIplImage* GetOutputImage() const { return m_pOutput; }
    // The layers of the scenes either side; null for a flat colour.
    CSceneRenderLayer* GetLayerA() const { return m_pLayerA; }
    CSceneRenderLayer* GetLayerB() const { return m_pLayerB; }

private:
    // The flat picture of a missing scene, refilled when its colour changed.
    void UpdateFlatImage(CIplImage*& image, COLORREF& current, COLORREF wanted);
    // `from` turned upside down into `to`, a picture kept from one Draw to
    // the next; false, and nothing done, unless both are whole plain
    // pictures of one size.
    static bool TurnInto(const CIplImage* from, CIplImage* to);
    // `to` becomes `from` turned upside down: in place when TurnInto can,
    // else as a new copy turned over.
    static void TurnedCopy(const CIplImage* from, CIplImage*& to);

    CSceneRenderLayer* m_pLayerA = nullptr;
    CSceneRenderLayer* m_pLayerB = nullptr;
    CIplAlphaMask* m_pMask = nullptr;
    CIplImage* m_pFlatA = nullptr;
    CIplImage* m_pFlatB = nullptr;
    CIplImage* m_pOutput = nullptr;
    // The pictures the blend works on, and the output's other buffer: made
    // with the layer, so that drawing a frame allocates nothing.
    CIplImage* m_pTurnedA = nullptr;
    CIplImage* m_pTurnedB = nullptr;
    CIplImage* m_pSpare = nullptr;
    COLORREF m_crA = 0;
    COLORREF m_crB = 0;
    RECT m_rcFrame = {0, 0, 0, 0};
    DWORD m_nOverlap = 0;
    TransitionEffect* m_pEffect = nullptr;
};
