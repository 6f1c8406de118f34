/*
 * Keeps one picture in two places: a DIB that the engine surface draws into, and a bitmap behind
 * the background shown on the window. The constructor makes the first pair, Attach makes the
 * second when first needed, and Publish copies the DIB across, so new drawing does not reach the
 * background's bitmap until it is published. The engine calls used here report success as 0, and a
 * handle of 0 means there is no object.
 */
#include "Win32/Sb/Render/RenderLayer.h"

#include <cstring>

#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Media/RenderOwner.h"

namespace {

// SeekFirst and SeekLast land this far inside the layer's uncovered part.
constexpr DWORD kSeekInset = 30;

} // namespace

// Each failing step returns early with m_bValid still 0; whatever was made by then stays in the
// members for the destructor to free.
CRenderLayer::CRenderLayer(RDXControl* owner) : m_pOwner(owner)
{
    if (owner == nullptr)
        return;
    CRenderOwner& host = CRenderOwner::Get();
    const INT width = host.GetWidth(owner);
    const INT height = host.GetHeight(owner);
    const INT kind = host.GetPixelKind(owner);
    m_pDib = AllocDib(kind, width, height);
    m_pBits = m_pDib != nullptr ? GetDibBits(m_pDib) : nullptr;
    if (m_pBits == nullptr)
        return;
    if (srfCreate(width, height, kind, &m_hSurface) != 0) {
        m_hSurface = 0;
        return;
    }
    if (srfSetDestMemory(m_hSurface, m_pBits, GetDibStride(m_pDib)) == 0)
        m_bValid = 1;
}

// Users go before what they use: the surface before the DIB it draws into, the background before
// its bitmap.
CRenderLayer::~CRenderLayer()
{
    if (m_hSurface != 0)
        srfDelete(m_hSurface);
    if (m_hBackground != 0)
        bkgDelete(m_hBackground);
    if (m_hBitmap != 0)
        hbmpDelete(m_hBitmap);
    FreeDib(m_pDib);
}

void CRenderLayer::Attach(DWORD surface, INT drawOrder)
{
    if (!m_bValid)
        return;
    if (m_hBackground == 0) {
        CRenderOwner& host = CRenderOwner::Get();
        if (hbmpCreate(host.GetWidth(m_pOwner), host.GetHeight(m_pOwner), host.GetPixelKind(m_pOwner), &m_hBitmap) ==
            0) {
            void* pixels = nullptr;
            INT pitch = 0;
            if (hbmpGetLockedBuffer(m_hBitmap, &pixels, &pitch) == 0) {
                // The surface is drawn into the DIB first, so that the background starts with the
                // current picture.
                srfDraw(m_hSurface);
                std::memcpy(pixels, m_pBits, m_pDib->biSizeImage);
                hbmpReleaseBuffer(m_hBitmap);
            }
            // On failure both handles return to 0 together, so a later Attach starts afresh and
            // Publish does not write to a deleted bitmap.
            if (bkgCreate(&m_hBackground) != 0) {
                hbmpDelete(m_hBitmap);
                m_hBitmap = 0;
                m_hBackground = 0;
            } else if (bkgSetData(m_hBackground, m_hBitmap) != 0) {
                bkgDelete(m_hBackground);
                hbmpDelete(m_hBitmap);
                m_hBitmap = 0;
                m_hBackground = 0;
            }
        } else {
            m_hBitmap = 0;
        }
    }
    // Also reached when the background already exists: attaching again just changes its surface
    // and draw order.
    if (m_hBackground != 0) {
        objSetDestination(m_hBackground, surface);
        objSetDrawOrder(m_hBackground, drawOrder);
    }
}

void CRenderLayer::SeekFirst() { Seek(GetFirstTime() + kSeekInset); }

void CRenderLayer::CueFirst() { Cue(GetFirstTime() + kSeekInset); }

void CRenderLayer::SeekLast() { Seek(GetLastTime() - kSeekInset); }

void CRenderLayer::Redraw()
{
    // Draw takes a timeline time, as Pause and Seek hand it: the start is
    // added back so that a layer whose start is not 0 keeps its position.
    Draw(m_nStart + m_nPosition, m_bForceSeek);
    CRenderOwner::Get().Redraw(m_pOwner);
}

// The start must not exceed the end, since ClampedPosition subtracts them unsigned. The stored
// position is left as it was and now counts from the new start.
void CRenderLayer::SetRange(DWORD start, DWORD end)
{
    m_nStart = start;
    m_nEnd = end;
}

// The last release deletes the layer, so the caller must not touch it afterwards.
void CRenderLayer::Release()
{
    if (--m_nRefs <= 0)
        delete this;
}

void CRenderLayer::SetVisible(BOOL visible)
{
    // Compared as truth values, so a change from 1 to another nonzero value counts as no change.
    if ((visible != 0) == (m_bVisible != 0))
        return;
    if (m_hBackground != 0)
        objSetVisibility(m_hBackground, visible ? 1 : 0);
    m_bVisible = visible ? 1 : 0;
}

void CRenderLayer::Publish()
{
    if (m_hBitmap == 0)
        return;
    void* pixels = nullptr;
    INT pitch = 0;
    if (hbmpGetLockedBuffer(m_hBitmap, &pixels, &pitch) != 0)
        return;
    std::memcpy(pixels, m_pBits, m_pDib->biSizeImage);
    hbmpReleaseBuffer(m_hBitmap);
}

// For a range of 1000 to 5000, time 500 gives 0, 2500 gives 1500 and 7000 gives 4000. The lower
// bound is tested before subtracting because an unsigned difference would wrap.
DWORD CRenderLayer::ClampedPosition(DWORD time) const
{
    if (time < m_nStart)
        return 0;
    if (time > m_nEnd)
        return m_nEnd - m_nStart;
    return time - m_nStart;
}
