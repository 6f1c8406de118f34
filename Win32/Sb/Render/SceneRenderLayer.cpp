#include "Win32/Sb/Render/SceneRenderLayer.h"

#include <cmath>

#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/EffectList.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Media/RdxVideoViewer.h"
#include "Win32/Sb/Media/RenderOwner.h"
#include "Win32/Sb/Render/MotionEffectRenderer.h"
#include "Win32/Utils/MediaTime.h"

namespace {

constexpr INT kAudioEditingMode = 4;
// The frame rate the preview hands the colour and spectrum renderers.
constexpr double kPreviewRate = 15.0;

// Whether `effect` applies at `position` ms: its window runs from its first
// key time to its last, both in, as production reads it.
bool Covers(const Effect* effect, DWORD position)
{
    return effect != nullptr && static_cast<LONGLONG>(position) >= effect->GetKeyTime0().GetMilliseconds() &&
           static_cast<LONGLONG>(position) <= effect->GetKeyTime3().GetMilliseconds();
}

// Takes what a renderer handed back as the work image, freeing the one it
// replaces.
void Replace(CIplImage*& work, CIplImage* rendered)
{
    if (rendered != nullptr && rendered != work) {
        delete work;
        work = rendered;
    }
}

} // namespace

CSceneRenderLayer::CSceneRenderLayer(Scene* scene, RDXControl* owner, INT overlay) : CRenderLayer(owner)
{
    if (!m_bValid)
        return;
    m_bValid = 0;
    Material* material = scene != nullptr ? scene->GetMaterial() : nullptr;
    if (material == nullptr)
        return;
    m_pScene = scene;
    if (material->GetViewer() != nullptr)
        return;
    m_pViewer = material->CreateViewer(owner, m_hSurface, overlay);
    if (m_pViewer == nullptr)
        return;
    srfSetColor(m_hSurface, m_pViewer->GetBackgroundColor());
    m_pViewer->SetFlags(m_pViewer->GetFlags());
    m_nInPoint = static_cast<DWORD>(std::llround(scene->GetInPoint().GetMilliseconds()));
    m_nOutPoint = static_cast<DWORD>(scene->GetOutPoint().GetMilliseconds());
    m_nEnd = m_nOutPoint - m_nInPoint;
    if (m_pViewer->GetKind() == 1)
        m_bTimeBased = 1;
    m_bValid = 1;
}

CSceneRenderLayer::~CSceneRenderLayer()
{
    delete m_pWorkImage;
    delete m_pSpareImage;
}

CIplImage* CSceneRenderLayer::GetWorkImage()
{
    if (m_pWorkImage == nullptr && m_pSpareImage != nullptr && m_pDib != nullptr &&
        m_pSpareImage->RefillFromDib(m_pDib)) {
        m_pWorkImage = m_pSpareImage;
        m_pSpareImage = nullptr;
    }
    if (m_pWorkImage == nullptr && m_pDib != nullptr) {
        m_pWorkImage = new CIplImage(m_pDib, false);
        if (m_pWorkImage->GetImage() == nullptr) {
            delete m_pWorkImage;
            m_pWorkImage = nullptr;
        }
    }
    return m_pWorkImage;
}

void CSceneRenderLayer::Draw(DWORD time, INT forceSeek)
{
    if (!m_bValid)
        return;
    m_nPosition = time - m_nStart;
    if (m_pViewer != nullptr)
        m_pViewer->Update(m_nPosition, forceSeek);
    srfDraw(m_hSurface);
    // The work image of the last frame no longer matches the DIB: it is
    // kept to be refilled.
    if (m_pWorkImage != nullptr) {
        delete m_pSpareImage;
        m_pSpareImage = m_pWorkImage;
        m_pWorkImage = nullptr;
    }
    if (CRenderOwner::Get().GetEditingMode(m_pOwner) != kAudioEditingMode) {
        RunEffectPasses();
        if (m_pWorkImage != nullptr)
            m_pWorkImage->ToDib(m_pDib);
    }
    Publish();
}

void CSceneRenderLayer::RunEffectPasses()
{
    if (m_pScene == nullptr || m_pScene->GetEffects().IsEmpty())
        return;
    const BOOL editor = CRenderOwner::Get().IsEditorRate(m_pOwner);
    PicturePass(m_pScene->GetEffects().FindColorEffect(), m_pWorkImage, m_nPosition, editor);
    PicturePass(m_pScene->GetEffects().FindSpectrumEffect(), m_pWorkImage, m_nPosition, editor);
    MotionPass(m_nPosition, editor);
    TextPass(m_pWorkImage, m_nPosition, editor);
}

void CSceneRenderLayer::PicturePass(Effect* effect, CIplImage*& work, DWORD position, BOOL editor)
{
    if (!Covers(effect, position) || !(editor || CRenderOwner::Get().GetPreviewOption("ShowEffects")))
        return;
    if (!effect->HasRenderer())
        effect->AttachRenderer(work, kPreviewRate, 0);
    if (GetWorkImage() == nullptr || !effect->HasRenderer())
        return;
    // Render reaches the renderer itself: a colour effect is applied once,
    // as production applies it.
    CMediaTime at = CMediaTime::FromMilliseconds(position);
    Replace(work, effect->Render(work, nullptr, &at));
}

void CSceneRenderLayer::TextPass(CIplImage*& work, DWORD position, BOOL editor)
{
    Effect* effect = m_pScene->GetEffects().FindTextEffect();
    if (!Covers(effect, position) || !(editor || CRenderOwner::Get().GetPreviewOption("ShowEffects")))
        return;
    if (GetWorkImage() == nullptr)
        return;
    if (!effect->HasRenderer())
        effect->AttachRenderer(work, m_pScene->GetFrameRate(), 0);
    CMediaTime at = CMediaTime::FromMilliseconds(position);
    // The text is drawn in place. The work image holds the layer's DIB,
    // whose rows the engine fills top row first: read as a DIB they stand
    // upside down, so the text is drawn as into a picture stored bottom row
    // first, which puts it where, and as, the production draws it.
    IplImage* pixels = work != nullptr ? work->GetImage() : nullptr;
    const int origin = pixels != nullptr ? pixels->origin : IPL_ORIGIN_TL;
    if (pixels != nullptr)
        pixels->origin = origin == IPL_ORIGIN_TL ? IPL_ORIGIN_BL : IPL_ORIGIN_TL;
    effect->Render(work, nullptr, &at);
    if (pixels != nullptr)
        pixels->origin = origin;
}

void CSceneRenderLayer::MotionPass(DWORD position, BOOL editor)
{
    MotionEffect* effect = m_pScene->GetEffects().FindMotionEffect();
    CRenderOwner& host = CRenderOwner::Get();
    if (!Covers(effect, position) || !(editor || host.GetPreviewOption("ShowAnimations")))
        return;
    Scene* overlay = m_pScene->GetOverlayScene();
    if (!effect->HasRenderer() && !m_bOverlayFailed && overlay != nullptr) {
        CSceneRenderLayer* layer = overlay->GetHeldRenderLayer();
        if (layer == nullptr)
            layer = overlay->GetRenderLayer(m_pOwner, 1);
        if (layer != nullptr) {
            layer->SetForceSeek(1);
            effect->AttachPreviewRenderer(overlay);
        } else {
            m_bOverlayFailed = 1;
        }
    }
    const LONGLONG overlayTime = static_cast<LONGLONG>(position) - effect->GetKeyTime0().GetMilliseconds() +
                                 effect->m_tOverlayOffset.GetMilliseconds();
    CIplImage* picture = effect->RenderOverlayAt(nullptr, static_cast<LONG>(overlayTime), nullptr);
    if (picture == nullptr || GetWorkImage() == nullptr)
        return;
    const bool plain = !editor && !host.GetPreviewOption("ShowImageBlending");
    // The work images hold the layer's DIB, whose rows the engine fills top
    // row first: read as a DIB, they stand upside down.
    CMotionEffectRenderer::CompositeOverlay(*effect, m_pWorkImage, picture, 0, CMediaTime::FromMilliseconds(position),
                                            plain, true);
}

void CSceneRenderLayer::Pause()
{
    if (!m_bValid)
        return;
    if (m_pViewer != nullptr)
        m_pViewer->Pause();
    Draw(m_nStart + m_nPosition, m_bForceSeek);
}

void CSceneRenderLayer::Resume()
{
    if (m_bValid && m_pViewer != nullptr)
        m_pViewer->Resume();
}

void CSceneRenderLayer::Seek(DWORD time)
{
    if (!m_bValid)
        return;
    Cue(time);
    Draw(m_nStart + m_nPosition, m_bForceSeek);
}

void CSceneRenderLayer::Cue(DWORD time)
{
    if (!m_bValid)
        return;
    m_nPosition = ClampedPosition(time);
    // A player already running at the time goes on as it is: seeking it
    // would stop it, flush what it has decoded ahead and break its sound
    // for the same picture (the outgoing scene as a transition starts).
    const DWORD at = m_nInPoint + m_nPosition;
    if (CRenderOwner::Get().IsPlaying(m_pOwner) && m_pViewer != nullptr && !m_pViewer->IsRunningAt(at))
        m_pViewer->Seek(at);
}

void CSceneRenderLayer::Stop()
{
    if (m_bValid && m_pViewer != nullptr)
        m_pViewer->Stop();
}

void CSceneRenderLayer::SetInPoint(DWORD ms)
{
    if (!m_bTimeBased)
        return;
    m_nInPoint = ms;
    m_nEnd = m_nStart + m_nOutPoint - ms;
    static_cast<RDXVideoViewer*>(m_pViewer)->SetStart(ms);
    Seek(ms != 0 ? m_nStart : m_nStart + m_nPosition);
}

void CSceneRenderLayer::SetOutPoint(DWORD ms)
{
    if (m_bTimeBased) {
        m_nEnd = m_nStart - m_nInPoint + ms;
        m_nOutPoint = ms;
        static_cast<RDXVideoViewer*>(m_pViewer)->SetStop(ms);
        Seek(m_nStart + m_nPosition);
    } else if (m_pViewer != nullptr && m_pViewer->GetKind() == 0) {
        m_nOutPoint = ms;
        m_nEnd = m_nStart - m_nInPoint + ms;
        Seek(m_nStart + m_nPosition);
    }
}

void CSceneRenderLayer::Release()
{
    if (--m_nRefs > 0)
        return;
    if (m_bValid && m_pScene != nullptr)
        m_pScene->ReleaseRenderLayer();
    else
        delete this;
}

void CSceneRenderLayer::Rebuild()
{
    if (m_pViewer != nullptr)
        m_pViewer->Rebuild();
}
