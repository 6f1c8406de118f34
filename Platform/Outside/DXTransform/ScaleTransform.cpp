/*
 * Scales the input surface into the output surface when Execute is called, using settings stored
 * by earlier calls. Setup has to bind the surfaces before Execute or ScaleFitToSize can work. The
 * scaled size comes from the two factors or from a fitted rectangle and size, and m_fitted says
 * which. Execute cuts the scaled picture down to the clip and the output's edges, samples just
 * that part into a temporary buffer and blits the buffer to the output.
 */
#include "Platform/Outside/DXTransform/ScaleTransform.h"

#include <algorithm>
#include <cmath>

#include "Platform/Outside/DXTransform/Surface.h"
#include "Platform/Outside/DXTransform/SurfaceFactory.h"

namespace dxt {
namespace {

// A scaled side: at least one pixel, at most the largest surface.
LONG ScaledSide(LONG side, double factor)
{
    // Rounds to nearest before clamping: side 10 at 0.25 gives 3, and side 3 at 0.1 would give 0
    // but is raised to 1, so the scaler does not divide by zero.
    return static_cast<LONG>(std::clamp(std::lround(side * factor), 1L, static_cast<long>(kMaxSurfaceSide)));
}

} // namespace

HRESULT CreateScaleTransform(REFIID riid, void** transform)
{
    return com::CreateObject<ScaleTransform>(riid, transform);
}

HRESULT ScaleTransform::Setup(IUnknown* const* inputs, ULONG inputCount, IUnknown* const* outputs,
                              ULONG outputCount, DWORD)
{
    // Setting up with nothing releases both surfaces; Execute then answers DXTERR_UNINITIALIZED
    // until the next Setup.
    if (inputCount == 0 && outputCount == 0) {
        m_input.Reset();
        m_output.Reset();
        m_fitted = false;
        return S_OK;
    }
    if (inputCount != 1 || outputCount != 1)
        return E_INVALIDARG;
    if (!inputs || !outputs || !inputs[0] || !outputs[0])
        return E_POINTER;
    // Both are checked before either is stored, so a failed Setup leaves the earlier pair in
    // place. Since only initialised surfaces of this layer pass, the other methods can turn the
    // stored pointers back with From.
    Surface* input = Surface::From(inputs[0]);
    Surface* output = Surface::From(outputs[0]);
    if (!input || !output)
        return E_INVALIDARG;
    m_input = input;
    m_output = output;
    // The fitted rectangle belonged to the earlier input. The factors stay, including those a fit
    // worked out.
    m_fitted = false;
    return S_OK;
}

bool ScaleTransform::SourceAndSize(RECT* from, SIZE* size) const
{
    if (m_fitted) {
        // The input may have been set up anew; its part is clipped to it.
        if (!Intersect(m_fitFrom, Surface::From(m_input.Get())->Pixels().Bounds(), from))
            return false;
        *size = m_fitSize;
        return true;
    }
    *from = Surface::From(m_input.Get())->Pixels().Bounds();
    *size = SIZE{ScaledSide(from->right - from->left, m_scales[0]), ScaledSide(from->bottom - from->top, m_scales[1])};
    return true;
}

HRESULT ScaleTransform::Execute(const GUID*, const DXBNDS* clip, const DXVEC* placement)
{
    if (!m_input || !m_output)
        return DXTERR_UNINITIALIZED;
    POINT at;
    if (!PointFromPlacement(placement, &at))
        return E_INVALIDARG;
    RECT from;
    SIZE size;
    // Nothing left to draw counts as success, here and in the clipping below.
    if (!SourceAndSize(&from, &size))
        return S_OK;
    // `part` is in pixels of the scaled picture, not of the input, and so is the caller's clip.
    RECT part{0, 0, size.cx, size.cy};
    if (clip) {
        RECT asked;
        if (!RectFromBounds(*clip, &asked))
            return E_INVALIDARG;
        if (!Intersect(asked, part, &part))
            return S_OK;
    }
    // Only the part that lands inside the output is computed.
    const PixelView& target = Surface::From(m_output.Get())->Pixels();
    // The corner of the clipped part lands on the placement point, not the corner of the whole
    // scaled picture.
    const RECT placed{at.x, at.y, at.x + part.right - part.left, at.y + part.bottom - part.top};
    RECT visible;
    if (!Intersect(placed, target.Bounds(), &visible))
        return S_OK;
    // Takes the visible rectangle back to scaled-picture coordinates. A part 0 to 100 placed at x
    // = -30 on an output 50 wide is visible from 0 to 50, so the part becomes 30 to 80.
    part = RECT{part.left + visible.left - at.x, part.top + visible.top - at.y, part.left + visible.right - at.x,
                part.top + visible.bottom - at.y};
    std::vector<DWORD> scaled;
    // An exception must not cross a COM call, so a failed allocation becomes a result code.
    try {
        scaled = ScalePixels(Surface::From(m_input.Get())->Pixels(), from, size.cx, size.cy, part, m_quality >= 0.5f);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const LONG width = part.right - part.left;
    // A view of the buffer with no gap between rows; `scaled` must outlive it. Sampling has
    // finished by now, so writing cannot disturb the input even if both surfaces are the same.
    const PixelView result{reinterpret_cast<BYTE*>(scaled.data()), width * 4, width, part.bottom - part.top};
    BlitPixels(target, POINT{visible.left, visible.top}, result, result.Bounds(),
               (m_flags & DXTMF_BLEND_WITH_OUTPUT) != 0);
    return S_OK;
}

HRESULT ScaleTransform::SetMiscFlags(DWORD flags)
{
    m_flags = flags;
    return S_OK;
}

HRESULT ScaleTransform::GetMiscFlags(DWORD* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = m_flags;
    return S_OK;
}

HRESULT ScaleTransform::SetQuality(float quality)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(quality >= 0.0f && quality <= 1.0f))
        return E_INVALIDARG;
    m_quality = quality;
    return S_OK;
}

HRESULT ScaleTransform::GetQuality(float* quality)
{
    if (!quality)
        return E_POINTER;
    *quality = m_quality;
    return S_OK;
}

HRESULT ScaleTransform::SetScales(const float scales[2])
{
    if (!scales)
        return E_POINTER;
    if (!(scales[0] > 0.0f && scales[1] > 0.0f && std::isfinite(scales[0]) && std::isfinite(scales[1])))
        return E_INVALIDARG;
    m_scales[0] = scales[0];
    m_scales[1] = scales[1];
    m_fitted = false;
    return S_OK;
}

HRESULT ScaleTransform::GetScales(float scales[2])
{
    if (!scales)
        return E_POINTER;
    scales[0] = m_scales[0];
    scales[1] = m_scales[1];
    return S_OK;
}

HRESULT ScaleTransform::ScaleFitToSize(DXBNDS* clip, SIZE size, BOOL keepAspect)
{
    if (!m_input)
        return DXTERR_UNINITIALIZED;
    if (size.cx <= 0 || size.cy <= 0 || size.cx > kMaxSurfaceSide || size.cy > kMaxSurfaceSide)
        return E_INVALIDARG;
    const RECT all = Surface::From(m_input.Get())->Pixels().Bounds();
    RECT from = all;
    if (clip) {
        RECT asked;
        // A clip partly outside the input is trimmed to it; one wholly outside is an error.
        if (!RectFromBounds(*clip, &asked) || !Intersect(asked, all, &from))
            return E_INVALIDARG;
    }
    const LONG width = from.right - from.left;
    const LONG height = from.bottom - from.top;
    if (keepAspect) {
        // The smaller ratio makes both sides fit: 200 x 100 into 50 x 50 gives min(0.25, 0.5) =
        // 0.25 and a size of 50 x 25.
        const double factor = std::min(static_cast<double>(size.cx) / width, static_cast<double>(size.cy) / height);
        size = SIZE{ScaledSide(width, factor), ScaledSide(height, factor)};
    }
    // Kept for GetScales and for use after a new Setup. While the fit holds, m_fitSize decides the
    // size, so float rounding cannot shift it by a pixel.
    m_scales[0] = static_cast<float>(size.cx) / static_cast<float>(width);
    m_scales[1] = static_cast<float>(size.cy) / static_cast<float>(height);
    m_fitted = true;
    m_fitFrom = from;
    m_fitSize = size;
    return S_OK;
}

} // namespace dxt
