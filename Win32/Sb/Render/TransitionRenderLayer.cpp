/*
 * Plays the overlap between two scenes as one layer. Each side is either a scene's own render
 * layer or, when there is none, a flat picture in a colour from the effect; the constructor
 * settles which, and later code tests the layer pointer to tell. Draw turns a time into a position
 * within the overlap, draws both sides at matching times, lets the effect blend them and publishes
 * the result. Seek is Cue, which sets the position, followed by Draw.
 */
#include "Win32/Sb/Render/TransitionRenderLayer.h"

#include <utility>

#include "Win32/Imaging/IplAlphaMask.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Media/RenderOwner.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"

// The cast drops any fraction: a duration of 1.5 gives 1500.
DWORD CTransitionRenderLayer::OverlapOf(const TransitionEffect* effect)
{
    return static_cast<DWORD>(effect->GetOverlapDuration() * 1000.0f);
}

CTransitionRenderLayer::CTransitionRenderLayer(Scene* sceneA, TransitionEffect* effect, Scene* sceneB,
                                               RDXControl* owner)
    : CRenderLayer(owner)
{
    if (!m_bValid)
        return;
    // Validity is withdrawn until the pictures exist, so leaving early without an effect makes
    // Draw do nothing.
    m_bValid = 0;
    if (effect == nullptr)
        return;
    m_pEffect = effect;
    CRenderOwner& host = CRenderOwner::Get();
    const INT width = host.GetWidth(owner);
    const INT height = host.GetHeight(owner);
    m_rcFrame = {0, 0, width, height};
    m_nOverlap = OverlapOf(effect);
    if (sceneA != nullptr)
        m_pLayerA = sceneA->GetRenderLayer(owner, 0);
    if (m_pLayerA != nullptr) {
        m_pLayerA->SetTailOverlap(m_nOverlap);
    } else {
        m_crA = effect->GetAColor();
        m_pFlatA = new CIplImage(width, height, m_crA);
    }
    if (sceneB != nullptr)
        m_pLayerB = sceneB->GetRenderLayer(owner, 0);
    if (m_pLayerB != nullptr) {
        m_pLayerB->SetHeadOverlap(m_nOverlap);
    } else {
        m_crB = effect->GetBColor();
        m_pFlatB = new CIplImage(width, height, m_crB);
    }
    m_nOutPoint = m_nOverlap;
    m_nEnd = m_nOverlap - m_nInPoint;
    m_pMask = new CIplAlphaMask(width, height);
    m_pOutput = new CIplImage(width, height, 0);
    // Every Draw overwrites these whole before reading them: no need to
    // clear them here.
    for (CIplImage** picture : {&m_pTurnedA, &m_pTurnedB, &m_pSpare}) {
        *picture = new CIplImage;
        (*picture)->Attach(CreateIplRgbImage(width, height, false));
    }
    m_bValid = m_pMask->GetImage() != nullptr && m_pOutput->GetImage() != nullptr ? 1 : 0;
}

CTransitionRenderLayer::~CTransitionRenderLayer()
{
    // The scene layers are handed back through Release, while the mask and pictures belong to this
    // object and are deleted. The effect is only borrowed, so it must stay alive while Draw can
    // still use it.
    if (m_pLayerA != nullptr)
        m_pLayerA->Release();
    if (m_pLayerB != nullptr)
        m_pLayerB->Release();
    delete m_pMask;
    delete m_pFlatA;
    delete m_pFlatB;
    delete m_pOutput;
    delete m_pTurnedA;
    delete m_pTurnedB;
    delete m_pSpare;
}

// Mirrors into an existing picture to save an allocation per frame. Both images must have the same
// size, three 8-bit interleaved channels, a top-left origin and no region or mask; otherwise it
// returns false with the target untouched.
bool CTransitionRenderLayer::TurnInto(const CIplImage* from, CIplImage* to)
{
    const IplImage* source = from != nullptr ? from->GetImage() : nullptr;
    IplImage* kept = to != nullptr ? to->GetImage() : nullptr;
    const auto plain = [](const IplImage* image) {
        return image->roi == nullptr && image->maskROI == nullptr && image->origin == IPL_ORIGIN_TL &&
               image->nChannels == 3 && image->depth == IPL_DEPTH_8U && image->dataOrder == IPL_DATA_ORDER_PIXEL;
    };
    if (source == nullptr || kept == nullptr || !plain(source) || !plain(kept) || source->width != kept->width ||
        source->height != kept->height)
        return false;
    // Axis 0 swaps rows, so in a picture of 480 rows, row 0 lands in row 479.
    iplMirror(source, kept, 0);
    return true;
}

// The target pointer is taken by reference because the slower path replaces the picture with a
// fresh copy and mirrors that in place.
void CTransitionRenderLayer::TurnedCopy(const CIplImage* from, CIplImage*& to)
{
    if (TurnInto(from, to))
        return;
    delete to;
    to = new CIplImage(from);
    to->Mirror(0);
}

void CTransitionRenderLayer::Draw(DWORD time, INT)
{
    if (!m_bValid || m_pEffect == nullptr)
        return;
    m_nPosition = time - m_nStart;
    CIplImage* pictureA = m_pFlatA;
    CIplImage* pictureB = m_pFlatB;
    if (m_pLayerA != nullptr) {
        // Side A runs on from its last time, while side B below is timed to reach its first time
        // as the overlap ends. With an overlap of 1000 and a position of 400, A is drawn at last +
        // 400 and B at first - 600.
        m_pLayerA->Draw(m_pLayerA->GetLastTime() + m_nPosition, 0);
        pictureA = m_pLayerA->GetWorkImage();
    }
    if (m_pLayerB != nullptr) {
        m_pLayerB->Draw(m_pLayerB->GetFirstTime() - m_nOverlap + m_nPosition, 0);
        pictureB = m_pLayerB->GetWorkImage();
    }
    // An overlap of zero gives progress 0 instead of a division by zero; position 250 of 1000
    // gives 0.25.
    const double progress = m_nOverlap != 0 ? static_cast<double>(m_nPosition) / m_nOverlap : 0.0;
    // The blend works on pictures stored bottom row first, as the
    // production's frames are: its masks and moves are drawn that way up.
    // The layers' pictures hold their top row first, so the blend gets
    // copies turned over (the sliding styles paint one picture into the
    // other, and a flat picture stays flat for the frames after), and its
    // result is turned back; otherwise every wipe and slide would run
    // mirrored top to bottom against the produced movie.
    TurnedCopy(pictureA, m_pTurnedA);
    TurnedCopy(pictureB, m_pTurnedB);
    m_pEffect->Blend(m_pTurnedA, m_pTurnedB, m_pOutput, m_pMask, m_rcFrame.left, m_rcFrame.top, m_rcFrame.right,
                     m_rcFrame.bottom, progress, static_cast<INT>(m_nOverlap), m_rcFrame.right, m_rcFrame.bottom, 1);
    // Swapping the pointers makes the turned picture the output without another copy. The old
    // output becomes the spare, and each is still deleted once.
    if (TurnInto(m_pOutput, m_pSpare))
        std::swap(m_pOutput, m_pSpare);
    else
        m_pOutput->Mirror(0);
    m_pOutput->ToDib(m_pDib);
    Publish();
}

void CTransitionRenderLayer::Pause()
{
    if (m_pLayerA != nullptr)
        m_pLayerA->Pause();
    if (m_pLayerB != nullptr)
        m_pLayerB->Pause();
}

void CTransitionRenderLayer::Resume()
{
    if (m_pLayerA != nullptr)
        m_pLayerA->Resume();
    if (m_pLayerB != nullptr)
        m_pLayerB->Resume();
}

void CTransitionRenderLayer::Stop()
{
    if (m_pLayerA != nullptr)
        m_pLayerA->Stop();
    if (m_pLayerB != nullptr)
        m_pLayerB->Stop();
}

void CTransitionRenderLayer::Seek(DWORD time)
{
    // Cue clamps the position, and adding the start back makes Draw arrive at that clamped value
    // rather than the raw time.
    Cue(time);
    Draw(m_nStart + m_nPosition, 0);
}

// The sides are only positioned: Draw draws each of them on the way to the
// blend.
void CTransitionRenderLayer::Cue(DWORD time)
{
    m_nPosition = ClampedPosition(time);
    if (CRenderOwner::Get().IsPlaying(m_pOwner)) {
        if (m_pLayerA != nullptr)
            m_pLayerA->Cue(m_pLayerA->GetLastTime() + m_nPosition);
        if (m_pLayerB != nullptr)
            m_pLayerB->Cue(m_pLayerB->GetFirstTime() + m_nPosition - m_nOverlap);
    }
}

// Refills only on a colour change, and records the new colour so that the next call can skip the
// work.
void CTransitionRenderLayer::UpdateFlatImage(CIplImage*& image, COLORREF& current, COLORREF wanted)
{
    if (image == nullptr || wanted == current)
        return;
    image->FillColor(wanted);
    current = wanted;
}

// Each side keeps the kind it was built with; only overlaps and colours follow the new effect.
// Null is accepted: the old timing stays and nothing is drawn.
void CTransitionRenderLayer::SetTransitionEffect(TransitionEffect* effect)
{
    m_pEffect = effect;
    if (effect != nullptr) {
        m_nOverlap = OverlapOf(effect);
        if (m_pLayerA != nullptr)
            m_pLayerA->SetTailOverlap(m_nOverlap);
        else
            UpdateFlatImage(m_pFlatA, m_crA, effect->GetAColor());
        if (m_pLayerB != nullptr)
            m_pLayerB->SetHeadOverlap(m_nOverlap);
        else
            UpdateFlatImage(m_pFlatB, m_crB, effect->GetBColor());
        m_nOutPoint = m_nOverlap;
        m_nEnd = m_nOverlap - m_nInPoint;
        // A shorter overlap could leave the position past its end: 900 with a new overlap of 600
        // becomes 600, which keeps progress at 1.0 instead of 1.5.
        if (m_nPosition > m_nOverlap)
            m_nPosition = m_nOverlap;
    }
    if (m_pEffect != nullptr)
        Draw(m_nStart + m_nPosition, 0);
}
