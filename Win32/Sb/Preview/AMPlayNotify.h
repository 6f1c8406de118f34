#pragma once
// The two notifications of the DirectShow clip player: the end of playback
// and the restart of a loop. Each target is a window, a message and an
// lParam; firing one posts the message to the window with wParam 0, so it
// may be fired from any thread and is handled on the window's own.

#include "Platform/Win/Base/WinTypes.h"

class NotifyTarget {
public:
    NotifyTarget() = default;
    virtual ~NotifyTarget() = default;

    void Set(HWND window, UINT message, LPARAM lParam)
    {
        m_hWnd = window;
        m_uMessage = message;
        m_lParam = lParam;
    }
    void Fire() const;

    HWND m_hWnd = nullptr;
    UINT m_uMessage = 0;
    LPARAM m_lParam = 0;
};

class CAMPlayNotify {
public:
    static constexpr DWORD kEndTargetSet = 0x1;
    static constexpr DWORD kLoopTargetSet = 0x2;

    virtual ~CAMPlayNotify() = default;

    // A null window clears the target; both return 0.
    INT SetEndTarget(HWND window, UINT message, LPARAM lParam);
    INT SetLoopTarget(HWND window, UINT message, LPARAM lParam);

protected:
    void FireEnd() const;
    void FireLoop() const;

    NotifyTarget m_EndTarget;
    NotifyTarget m_LoopTarget;
    DWORD m_dwTargets = 0;

private:
    INT SetTarget(NotifyTarget& target, DWORD bit, HWND window, UINT message, LPARAM lParam);
};
