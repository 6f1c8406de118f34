/*
 * Places an overlay scene's picture inside a base frame, by one of two routes chosen at
 * construction. In production RenderTime opens a reader on the first frame, takes one overlay
 * frame per call, composites it into the caller's image and mixes in its sound. In preview
 * RenderTime draws the held layer and returns that layer's picture, leaving the compositing to its
 * caller. Both routes can share CompositeOverlay, which is static and takes all it needs as
 * arguments.
 */
#include "Win32/Sb/Render/MotionEffectRenderer.h"

#include <algorithm>
#include <memory>
#include <new>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Sb/Media/WaveBuffer.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"

namespace {

// The shadow's blur stays this far inside the frame before it is grown by
// as much again.
constexpr LONG kBlurMargin = 3;
constexpr int kBlurSize = 5;
// Values from a damaged file are kept to where the rectangles stay in
// range.
constexpr INT kLargestScale = 1000;
constexpr LONG kLargestOffset = 100000;

// The comparisons are strict, so rectangles that merely touch, or one with no width or height, do
// not intersect.
bool Intersects(const RECT& a, const RECT& b)
{
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

CompositeParams PlacementOf(const MotionEffect& effect, INT percent)
{
    return CompositeParams{effect.m_nCompositeMode, static_cast<INT>(effect.m_crKeyColor),
                           static_cast<INT>(effect.m_crKeyColor), effect.m_nKeyLevel, percent, 1, 0};
}

// The shadow rectangle: the picture's moved by the shadow offset and grown
// or shrunk about its centre to `scale` percent.
RECT ShadowRect(const RECT& picture, INT scale, CGfxPoint offset)
{
    // The offset is limited before it is added, so the sums below cannot overflow a LONG for
    // ordinary picture positions.
    offset.x = std::clamp<LONG>(offset.x, -kLargestOffset, kLargestOffset);
    offset.y = std::clamp<LONG>(offset.y, -kLargestOffset, kLargestOffset);
    const LONG w = picture.right - picture.left;
    const LONG h = picture.bottom - picture.top;
    // Growth per side, negative when shrinking: a width of 200 at 150 percent gives (300 - 200) /
    // 2 = 50, and at 50 percent gives -50. At scale 0 an even width collapses to nothing, which
    // Intersects then rejects.
    const LONG growX = (w * scale / 100 - w) / 2;
    const LONG growY = (h * scale / 100 - h) / 2;
    return RECT{picture.left + offset.x - growX, picture.top + offset.y - growY, picture.right + offset.x + growX,
                picture.bottom + offset.y + growY};
}

void BlurRegion(CIplImage* image, const RECT& shadow, LONG width, LONG height)
{
    // Clamping first and growing afterwards lets the blur reach past the shadow's edges without
    // leaving the frame: a left edge of 50 becomes 47, while one of -20 is clamped to 3 and
    // becomes 0.
    RECT region{std::max(shadow.left, kBlurMargin), std::max(shadow.top, kBlurMargin),
                std::min(shadow.right, width - kBlurMargin), std::min(shadow.bottom, height - kBlurMargin)};
    if (region.left >= region.right || region.top >= region.bottom)
        return;
    region.left -= kBlurMargin;
    region.top -= kBlurMargin;
    region.right += kBlurMargin;
    region.bottom += kBlurMargin;
    // The blur runs in place on the region of interest, which must be freed afterwards so that
    // later drawing is not confined to it.
    image->SetRoi(&region);
    iplBlur(image->GetImage(), image->GetImage(), kBlurSize, kBlurSize, kBlurSize / 2, kBlurSize / 2);
    image->FreeRoi();
}

} // namespace

// The effect is kept by pointer, not copied, so it must outlive the renderer. The overlay scene is
// copied here, and takes precedence over the path when the effect has both.
CMotionEffectRenderer::CMotionEffectRenderer(const MotionEffect* effect, BYTE production)
    : m_pEffect(effect), m_bProduction(production)
{
    if (m_pEffect == nullptr || !m_bProduction)
        return;
    if (const Scene* overlay = m_pEffect->GetOverlayScene())
        m_pOverlay = std::make_unique<Scene>(*overlay);
    else if (!m_pEffect->m_strOverlayPath.IsEmpty())
        m_pOverlay = std::make_unique<Scene>(m_pEffect->m_strOverlayPath);
}

// In production the overlay argument is ignored, because the delegated constructor has already
// taken the scene from the effect.
CMotionEffectRenderer::CMotionEffectRenderer(const MotionEffect* effect, Scene* overlay, BYTE production)
    : CMotionEffectRenderer(effect, production)
{
    if (production || overlay == nullptr)
        return;
    m_pOverlayLayer = overlay->GetHeldRenderLayer();
    // Held, so that an overlay scene replaced meanwhile only invalidates it.
    if (m_pOverlayLayer != nullptr)
        m_pOverlayLayer->AddRef();
}

CMotionEffectRenderer::~CMotionEffectRenderer()
{
    if (m_pOverlayLayer != nullptr)
        m_pOverlayLayer->Release();
}

CIplImage* CMotionEffectRenderer::Render(CIplImage*, LONG)
{
    return nullptr;
}

CIplImage* CMotionEffectRenderer::RenderAt(CIplImage* image, LONG milliseconds, CWaveBuffer* audio)
{
    return RenderTime(image, CMediaTime::FromMilliseconds(milliseconds), audio);
}

// Runs until it succeeds once: a failure leaves m_pReader null, so the next frame tries again. The
// frame rate is read here alone, so it has to be set before the first rendered frame.
bool CMotionEffectRenderer::OpenOverlay(const CIplImage* image, const CMediaTime& time)
{
    const IplImage* frame = image->GetImage();
    if (frame == nullptr || !m_pOverlay->OpenReader(CGfxSize(frame->width, frame->height), m_dFrameRate))
        return false;
    m_pReader = m_pOverlay->GetReader();
    const CMediaTime in = m_pOverlay->GetInPoint();
    const CMediaTime out = m_pOverlay->GetOutPoint();
    m_pReader->SetInOut(in, m_pEffect->m_tOverlayOffset + out);
    // With an overlay offset of 1 s, an in point of 2 s and a first key at 5 s, opening at time 6
    // s starts reading at 1 + 2 + 6 - 5 = 4 s. Later calls do not position the reader again but
    // take its next frame, so frames must be asked for in playing order.
    m_pReader->SetStartPosition(m_pEffect->m_tOverlayOffset + in + time - m_pEffect->GetKeyTime0());
    return true;
}

CIplImage* CMotionEffectRenderer::RenderTime(CIplImage* image, const CMediaTime& time, CWaveBuffer* audio)
{
    if (m_pEffect == nullptr)
        return image;
    if (!m_bProduction) {
        if (m_pOverlayLayer == nullptr)
            return image;
        // Draw takes an unsigned time, so a negative one is raised to 0 instead of wrapping to a
        // huge value. The 1 forces a seek, as m_bForceSeek does in Redraw.
        m_pOverlayLayer->Draw(static_cast<DWORD>(std::max<LONGLONG>(time.GetMilliseconds(), 0)), 1);
        return m_pOverlayLayer->GetWorkImage();
    }
    if (image == nullptr || !m_pOverlay)
        return image;
    if (m_pReader == nullptr && !OpenOverlay(image, time))
        return image;

    // The overlay's sound is requested in the format of the scene's audio, so that the two can be
    // added together below.
    WAVEFORMATEX format{};
    if (audio != nullptr && audio->GetFormat() != nullptr)
        format = *audio->GetFormat();
    INT end = 0;
    std::unique_ptr<MediaFrame> frame(m_pReader->GetFrame(&end, 1, audio != nullptr ? 1 : 0, audio != nullptr ? &format : nullptr));
    if (!frame)
        return image;

    if (frame->m_pImage != nullptr && frame->m_pImage->GetImage() != nullptr)
        CompositeOverlay(*m_pEffect, image, frame->m_pImage, frame->m_bFieldBased, time, false, false);
    // The overlay's sound joins the scene's, each at its own volume (the
    // readers applied them): an overlay without sound leaves the scene's
    // sound as it is.
    if (audio != nullptr && frame->m_pAudio != nullptr) {
        INT ok = 0;
        audio->Add(frame->m_pAudio, &format, &ok);
    }
    return image;
}

// Draws back to front: the shadow fill, its blur, then the picture, each over what is already in
// the image.
void CMotionEffectRenderer::CompositeOverlay(const MotionEffect& effect, CIplImage* image, CIplImage* overlay,
                                             INT fieldBased, const CMediaTime& time, bool plain, bool bottomUp)
{
    const IplImage* picture = overlay->GetImage();
    const LONG w = picture->width;
    const LONG h = picture->height;
    // Pictures that hold their bottom row first take the rectangles
    // mirrored, so that what is placed at the top shows at the top.
    auto rowsOf = [&](const RECT& r) { return bottomUp ? RECT{r.left, h - r.bottom, r.right, h - r.top} : r; };
    RECT placed{};
    effect.GetRectAt(time, w, h, &placed);
    placed = rowsOf(placed);
    CompositeParams params = PlacementOf(effect, std::clamp(effect.GetOpacityAt(time), 0, 100));
    const RECT whole{0, 0, w, h};
    if (params.m_nMode == MotionEffect::kDropShadow) {
        // The picture is always drawn with constant opacity, whether or
        // not its shadow lands in the frame.
        params.m_nMode = CompositeParams::kConstantOpacity;
        // The shadow offset counts downwards in top-first rows, so the placed rectangle is
        // mirrored back before the offset is added and the result mirrored again. Mirroring undoes
        // itself: in a height of 100, rows 10 to 40 become 60 to 90, and then 10 to 40 again.
        const RECT shadow = rowsOf(ShadowRect(rowsOf(placed), std::clamp(effect.GetShadowScaleAt(time), 0, kLargestScale),
                                              effect.GetShadowOffsetAt(time)));
        if (Intersects(shadow, whole)) {
            CompositeParams shadowParams = params;
            // The shadow fades along with the picture: shadow opacity 50 and picture opacity 60
            // give 50 * 60 / 100 = 30 percent.
            shadowParams.m_nPercent = std::clamp(effect.GetShadowOpacityAt(time), 0, 100) * params.m_nPercent / 100;
            // The shadow is one colour, so only its part inside the
            // frame needs a picture.
            const RECT inside{std::max(shadow.left, whole.left), std::max(shadow.top, whole.top),
                              std::min(shadow.right, whole.right), std::min(shadow.bottom, whole.bottom)};
            // If the fill cannot be made, the shadow is skipped and the picture is still drawn.
            std::unique_ptr<CIplImage> fill(
                new (std::nothrow) CIplImage(inside.right - inside.left, inside.bottom - inside.top, 0));
            if (fill && fill->GetImage() != nullptr) {
                fill->FillColor(effect.GetShadowColorAt(time));
                CompositeImageIntoRect(image, fill.get(), 0, &shadowParams, &inside);
                // The blur works on the frame itself, so it also softens the background there, and
                // it must come before the picture is drawn to keep the picture sharp. The first
                // key's softness decides for the whole effect, whatever the time.
                if (effect.m_keys[0].m_nShadowSoftness != 0)
                    BlurRegion(image, shadow, w, h);
            }
        }
    }
    // Applied after the shadow, which therefore keeps the effect's own opacity even for a plain
    // picture.
    if (plain) {
        params.m_nMode = CompositeParams::kConstantOpacity;
        params.m_nPercent = 100;
    }
    if (Intersects(placed, whole))
        CompositeImageIntoRect(image, overlay, fieldBased, &params, &placed);
}
