/*
 * Keeps two independent window targets and posts their messages on request; one bit per target in
 * m_dwTargets decides whether firing does anything.
 */
#include "Win32/Sb/Preview/AMPlayNotify.h"

#include "Platform/Win/User/User.h"

void NotifyTarget::Fire() const { PostMessageA(m_hWnd, m_uMessage, 0, m_lParam); }

INT CAMPlayNotify::SetTarget(NotifyTarget& target, DWORD bit, HWND window, UINT message, LPARAM lParam)
{
    if (window) {
        target.Set(window, message, lParam);
        m_dwTargets |= bit;
    } else {
        // Clearing drops just the bit and leaves the old window in the target, so firing has to
        // test the bit first.
        m_dwTargets &= ~bit;
    }
    return 0;
}

INT CAMPlayNotify::SetEndTarget(HWND window, UINT message, LPARAM lParam)
{
    return SetTarget(m_EndTarget, kEndTargetSet, window, message, lParam);
}

INT CAMPlayNotify::SetLoopTarget(HWND window, UINT message, LPARAM lParam)
{
    return SetTarget(m_LoopTarget, kLoopTargetSet, window, message, lParam);
}

void CAMPlayNotify::FireEnd() const
{
    if (m_dwTargets & kEndTargetSet)
        m_EndTarget.Fire();
}

void CAMPlayNotify::FireLoop() const
{
    if (m_dwTargets & kLoopTargetSet)
        m_LoopTarget.Fire();
}
