/*
 * Lays an image's pixels onto a destination row, each weighted by a coverage of 0 to 255 built
 * from opacity, alpha and mask. Attach has to come first: it takes a copy of the image's
 * descriptor, on which the later calls depend. BlendRow clips the run, fills the coverage and
 * colour rows, and lets Combine merge them into the destination. The colour variants run BlendRow
 * and then reuse the same two rows to lay a single colour over the pixels it reported, finding
 * them through m_nRunStart.
 */
#include "Win32/Imaging/ImageBlender.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "Win32/Imaging/Color.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageBase.h"

namespace {

constexpr INT kAlphaPlane = 0;
constexpr INT kMaskPlane = 1;
constexpr INT kPixelType24 = 7;

bool IsIndexed(INT pixelType)
{
    return pixelType >= 1 && pixelType <= 3;
}

} // namespace

BYTE CImageBlender::BlendSample(INT mode, BYTE d, BYTE s)
{
    switch (mode) {
    case 0:
        return s;
    case 1:
        return std::min(d, s);
    case 2:
        return std::max(d, s);
    case 3:
        return static_cast<BYTE>(std::abs(d - s));
    case 4:
        // The cast keeps the low byte, so the sum wraps instead of saturating: 200 + 100 = 300
        // gives 44.
        return static_cast<BYTE>(d + s);
    case 5:
        return static_cast<BYTE>(std::max(d - s, 0));
    case 6:
        return static_cast<BYTE>(d * s / 255);
    case 7:
        return static_cast<BYTE>((255 - s) * (255 - d) / 255);
    default:
        return d;
    }
}

INT CImageBlender::Attach(CImageBase* image)
{
    m_pImage = image;
    // The rows are sized from the previous image's width and sample count, so they must go before
    // another descriptor is used.
    m_pCoverage.reset();
    m_pMaskRow.reset();
    m_pColourRow.reset();
    if (image == nullptr)
        return gfx::kErrNoImage;
    const INT result = image->GetDescriptor(m_Desc);
    if (result != gfx::kOk)
        return result;
    m_nPlanes = image->GetPlaneCount();
    // Plane entries 0 and 1 are alpha and mask, so only the rest are colour samples: 5 planes give
    // 3 samples.
    m_nSamples = static_cast<WORD>(m_nPlanes >= 2 ? m_nPlanes - 2 : 0);
    m_nMode = m_Desc.m_nBlendMode;
    return gfx::kOk;
}

bool CImageBlender::AllocateRows()
{
    // The three rows count as one unit: if one is missing after a failed attempt, the next call
    // makes all three again.
    if (m_pCoverage && m_pMaskRow && m_pColourRow)
        return true;
    const size_t width = static_cast<size_t>(std::max<LONG>(m_Desc.m_rcBounds.Width(), 1));
    m_pCoverage.reset(new (std::nothrow) BYTE[width]);
    m_pMaskRow.reset(new (std::nothrow) BYTE[width]);
    m_pColourRow.reset(new (std::nothrow) BYTE[width * std::max<WORD>(m_nSamples, 1)]);
    return m_pCoverage && m_pMaskRow && m_pColourRow;
}

// Entry i of m_pCoverage belongs to pixel i of this run, not to an image column, so both pointers
// must already stand on the run's first pixel.
void CImageBlender::Combine(BYTE* destination, const BYTE* source, LONG n) const
{
    const INT samples = m_nSamples;
    for (LONG i = 0; i < n; ++i, destination += samples, source += samples) {
        const INT c = m_pCoverage[i];
        if (c == 0)
            continue;
        for (INT j = 0; j < samples; ++j) {
            const BYTE d = destination[j];
            if (c == 255) {
                destination[j] = BlendSample(m_nMode, d, source[j]);
            } else {
                const BYTE f = m_nMode >= 0 && m_nMode < kModes ? BlendSample(m_nMode, d, source[j]) : source[j];
                // The blended sample f is mixed with the old one by coverage: d = 100, f = 200, c
                // = 128 gives (127 * 100 + 128 * 200) / 255 = 150.
                destination[j] = static_cast<BYTE>(((255 - c) * d + c * f) / 255);
            }
        }
    }
}

INT CImageBlender::ComputeCoverage(LONG start, LONG y, LONG length)
{
    const INT opacity = m_Desc.m_nOpacity;
    LONG read = 0;
    BYTE* coverage = m_pCoverage.get();
    if (m_Desc.m_bMaskPlane) {
        const INT result = m_pImage->ReadPlaneRun(m_pMaskRow.get(), start, y, length, &read, kMaskPlane, 1, FALSE);
        if (result != gfx::kOk)
            return result;
    }
    if (m_Desc.m_bAlphaPlane) {
        // Alpha is read straight into the coverage row and scaled there in place; the mask needs a
        // row of its own because both may be present.
        const INT result = m_pImage->ReadPlaneRun(coverage, start, y, length, &read, kAlphaPlane, 1, FALSE);
        if (result != gfx::kOk)
            return result;
    }
    for (LONG i = 0; i < length; ++i) {
        // 65025 is 255 * 255, which brings the product of three bytes back to 0..255: opacity 128,
        // mask 255 and alpha 128 give 64. The last branch means mask only, since BlendRow does not
        // come here when both planes are absent.
        if (m_Desc.m_bAlphaPlane && m_Desc.m_bMaskPlane)
            coverage[i] = static_cast<BYTE>(opacity * m_pMaskRow[i] * coverage[i] / 65025);
        else if (m_Desc.m_bAlphaPlane)
            coverage[i] = static_cast<BYTE>(coverage[i] * opacity / 255);
        else
            coverage[i] = static_cast<BYTE>(m_pMaskRow[i] * opacity / 255);
    }
    return gfx::kOk;
}

INT CImageBlender::BlendRow(BYTE* row, LONG x, LONG y, LONG count, LONG* done, INT step)
{
    LONG ignored = 0;
    if (done == nullptr)
        done = &ignored;
    *done = 0;
    // Set before any return, because the direct copy below starts at x and FillColour measures its
    // offset from this value.
    m_nRunStart = x;
    if (m_pImage == nullptr || m_Desc.m_nPixelType == 0)
        return gfx::kErrNoImage;
    // These cases bypass coverage altogether, so the opacity has no effect on them.
    if (IsIndexed(m_Desc.m_nPixelType) || m_nMode == -1 || (!m_Desc.m_bAlphaPlane && !m_Desc.m_bMaskPlane))
        return m_pImage->ReadRun(row, x, y, count, done, step, FALSE);
    if (!AllocateRows())
        return gfx::kErrAllocation;
    // The coverage, mask and colour rows hold the bounds' width, so the run
    // is kept within the bounds as well as within the clip rectangle.
    const CGfxRect area = m_Desc.m_rcClip.Intersect(m_Desc.m_rcBounds);
    if (area.IsEmpty() || y < area.top || y > area.bottom || count < 1)
        return gfx::kOk;
    const LONG start = std::max(x, area.left);
    // The sum is made in 64 bits so that a large x + count cannot overflow. With x = 10, count =
    // 20 and an area of columns 15 to 24, start is 15, last is 24 and the length 10.
    const LONGLONG last = std::min<LONGLONG>(static_cast<LONGLONG>(x) + count - 1, area.right);
    if (last < start)
        return gfx::kOk;
    const LONG length = static_cast<LONG>(last - start + 1);
    INT result = ComputeCoverage(start, y, length);
    if (result != gfx::kOk)
        return result;
    LONG read = 0;
    // Combine walks the colour row m_nSamples bytes at a time, so step has to equal the sample
    // count.
    result = m_pImage->ReadRun(m_pColourRow.get(), start, y, length, &read, step, FALSE);
    if (result != gfx::kOk)
        return result;
    // The destination begins at x, so the pixels clipped off on the left are skipped and stay as
    // they were.
    Combine(row + static_cast<size_t>(start - x) * m_nSamples, m_pColourRow.get(), length);
    m_nRunStart = start;
    *done = length;
    return gfx::kOk;
}

INT CImageBlender::FillColour(const CColor& colour, INT mode, BYTE* row, LONG x, LONG done, const BYTE* coverage,
                              BYTE scale)
{
    // BlendRow's direct copy returns before it makes the rows, so they may not exist yet.
    if (!AllocateRows())
        return gfx::kErrAllocation;
    const INT kind = colour.GetKind();
    if (kind != CColor::kRGB && kind != CColor::kRGBI && kind != CColor::kGray)
        return gfx::kErrNotSupported;
    if (m_Desc.m_nPixelType != kPixelType24)
        return gfx::kErrNotSupported;
    // The colour goes over the pixels the image run covered; coverage entry
    // i belongs to row pixel x + i.
    const LONG offset = m_nRunStart - x;
    const BYTE bgr[3] = {colour.GetChannel(0), colour.GetChannel(1), colour.GetChannel(2)};
    for (LONG i = 0; i < done; ++i) {
        for (INT j = 0; j < m_nSamples; ++j)
            m_pColourRow[static_cast<size_t>(i) * m_nSamples + j] = bgr[j % 3];
        // The caller's coverage is indexed from x, hence the offset; the internal row starts at
        // the run. An entry of 128 with scale 128 gives 64.
        m_pCoverage[i] = coverage ? static_cast<BYTE>(coverage[offset + i] * scale / 255) : scale;
    }
    // Combine takes its mode from m_nMode, so the colour's mode is lent to it and the image's own
    // put back for the next row.
    const INT kept = m_nMode;
    m_nMode = mode;
    Combine(row + static_cast<size_t>(offset) * m_nSamples, m_pColourRow.get(), done);
    m_nMode = kept;
    return gfx::kOk;
}

INT CImageBlender::BlendRowThenColour(const CColor& colour, INT mode, const BYTE* coverage, BYTE scale, BYTE* row,
                                      LONG x, LONG y, LONG count, LONG* done, INT step)
{
    LONG ignored = 0;
    if (done == nullptr)
        done = &ignored;
    // The image is already on the row when the colour is tried, so an error from FillColour leaves
    // the row with the image alone.
    const INT result = BlendRow(row, x, y, count, done, step);
    if (result != gfx::kOk)
        return result;
    return FillColour(colour, mode, row, x, *done, coverage, scale);
}

INT CImageBlender::BlendColourMasked(const CColor& colour, INT mode, BYTE scale, const BYTE* coverage, BYTE* row,
                                     LONG x, LONG y, LONG count, LONG* done, INT step)
{
    return BlendRowThenColour(colour, mode, coverage, scale, row, x, y, count, done, step);
}

INT CImageBlender::BlendColour(const CColor& colour, INT mode, BYTE coverage, BYTE* row, LONG x, LONG y, LONG count,
                               LONG* done, INT step)
{
    return BlendRowThenColour(colour, mode, nullptr, coverage, row, x, y, count, done, step);
}
