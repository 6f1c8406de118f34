/*
 * Chooses which band of a stacked picture a windowless button shows and asks the owner window to
 * repaint when that changes. SetPicture must come first, since moving, tracking and drawing do
 * nothing without a picture. Afterwards the owner sets the flags or calls TrackPoint, UpdateState
 * turns the flags into a band, and Draw copies that band.
 */
#include "Win32/Library/LibraryButton.h"

#include <utility>

// Members are destroyed in reverse order of declaration, so m_factoryUse would otherwise go before
// m_pPicture.
LibraryButton::~LibraryButton()
{
    // The picture goes before the factory use, as the owner of both would
    // release them.
    m_pPicture = nullptr;
}

void LibraryButton::SetPicture(LibraryPicture picture, CWnd* owner, int stateCount)
{
    m_pPicture = std::move(picture);
    m_pOwner = owner;
    m_nStateCount = stateCount > 0 ? stateCount : 1;
    m_pictureSize = LibraryImageFactory::GetSize(m_pPicture.Get());
    m_nStateHeight = m_pictureSize.cy / m_nStateCount;
    m_nState = kNormal;
    m_bHover = false;
    m_bPressed = false;
    m_bEnabled = true;
    m_bVisible = static_cast<bool>(m_pPicture);
    MoveTo(m_rect.left, m_rect.top);
}

void LibraryButton::UpdateState()
{
    if (!m_pPicture)
        return;
    int state = kDisabled;
    if (m_bEnabled)
        state = !m_bHover ? kNormal : (m_bPressed ? kPressed : kHover);
    // A picture with fewer bands shows its last one instead: with 2 bands, pressed (2) and
    // disabled (3) both show band 1.
    if (state >= m_nStateCount)
        state = m_nStateCount - 1;
    if (state == m_nState)
        return;
    m_nState = state;
    InvalidateOwner();
}

void LibraryButton::TrackPoint(int x, int y)
{
    if (!m_pPicture)
        return;
    m_bHover = m_rect.PtInRect(CPoint(x, y)) != FALSE;
    UpdateState();
}

void LibraryButton::MoveTo(int x, int y)
{
    if (!m_pPicture)
        return;
    m_rect = CRect(x, y, x + m_pictureSize.cx, y + m_nStateHeight);
}

void LibraryButton::Draw(IDXSurface* target, bool blend, bool dither) const
{
    if (!m_pPicture || !m_bVisible)
        return;
    LibraryImageFactory::DrawCell(target, m_rect.left, m_rect.top, m_pPicture.Get(), blend, dither, m_rect.Width(),
                                  m_nStateHeight, 0, m_nStateHeight * m_nState);
}

void LibraryButton::InvalidateOwner()
{
    if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr)
        m_pOwner->InvalidateRect(&m_rect, TRUE);
}
