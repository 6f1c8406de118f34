/*
 * Cuts a picture into cells and draws either the still cell or the next animation cell at the
 * target's left and top. DrawToSurface relies on the counts SetupFrames leaves, so SetupFrames
 * must run again whenever the picture changes.
 */
#include "Win32/Library/LibraryPictureItem.h"

void CLibraryPictureItem::SetupFrames(bool blend)
{
    m_nCurrentFrame = 1;
    m_bBlend = blend;
    if (!m_picture) {
        m_nFrameCount = 0;
        m_nColumns = 0;
        m_nRows = 0;
        return;
    }
    const SIZE size = LibraryImageFactory::GetSize(m_picture.Get());
    const DWORD width = static_cast<DWORD>(size.cx);
    const DWORD height = static_cast<DWORD>(size.cy);
    m_nColumns = static_cast<int>(width / kCellWidth);
    m_nRows = static_cast<int>(height / kCellHeight);
    // Only whole cells count: 250 x 130 gives 3 columns, 2 rows and 6 frames. A picture of 80 x 40
    // has no whole row and becomes one frame, which is drawn scaled.
    m_nFrameCount = m_nColumns * m_nRows;
    if (m_nFrameCount == 0 && width != 0 && height != 0)
        m_nFrameCount = 1;
}

void CLibraryPictureItem::DrawToSurface(IDXSurface* target, LONG left, LONG top, LONG right, LONG bottom,
                                        bool animate)
{
    if (m_nFrameCount == 0) {
        CLibraryItem::DrawToSurface(target, left, top, right, bottom, animate);
        return;
    }
    com::ComPtr<IDXSurface> held(target);
    if (animate && m_nFrameCount != 1 && m_nColumns > 0) {
        const int frame = m_nCurrentFrame;
        const LONG cellX = (frame % m_nColumns) * kCellWidth;
        const LONG cellY = (frame / m_nColumns) * kCellHeight;
        LibraryImageFactory::DrawCell(target, left, top, m_picture.Get(), false, true, kCellWidth, kCellHeight,
                                      cellX, cellY);
        // Wraps to 1, not 0, so the still picture stays out of the loop: 6 frames play as 1 to 5.
        if (++m_nCurrentFrame >= m_nFrameCount)
            m_nCurrentFrame = 1;
        return;
    }
    const SIZE size = LibraryImageFactory::GetSize(m_picture.Get());
    if (size.cx >= kCellWidth && size.cy >= kCellHeight)
        LibraryImageFactory::DrawCell(target, left, top, m_picture.Get(), m_bBlend, true, kCellWidth, kCellHeight,
                                      0, 0);
    else
        LibraryImageFactory::DrawScaled(target, left, top, kCellWidth, kCellHeight, m_picture.Get(), true, m_bBlend,
                                        true);
    // A still drawing rewinds, so the next animation starts at its first frame.
    m_nCurrentFrame = 1;
}
