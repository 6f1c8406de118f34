#pragma once
// CMCIOutputWnd: the video output panel's board output through an MCI
// playback window: a child window of class "MCIWndClass" over the
// preview's video area that plays the item between its in and out points
// (milliseconds), armed on its first picture (flag 1) or playing, holding
// the last picture at the end (flag 2). Its mode changes reach the panel as
// MCIWNDM_NOTIFYMODE, which the panel hands to OnModeChange. A window whose
// open failed stays closed and every later call does nothing. UI thread
// only.
//
// States, shared with CVideoOutPlayer: 0 armed, 1 held, 2 playing, 3
// stopped (the initial one).

#include "Platform/Mfc/Mfc.h"

class CMCIOutputWnd : public CWnd {
public:
    static constexpr DWORD kStyle = 0x4600C10A;
    static constexpr UINT kControlId = 1;

    CMCIOutputWnd(CWnd* parent, const RECT& rect);
    ~CMCIOutputWnd() override;

    // Whether the file opened.
    BOOL Open(LPCSTR path, DWORD flags, DWORD start, DWORD end);
    LRESULT Play();
    void SeekTo(DWORD position);
    void Pause();
    LRESULT Close();
    void FitToWindow();
    void TogglePause();
    // 0 asks the panel to stop the output, 1 keeps it.
    int OnModeChange(DWORD mode);
    INT GetState() const { return m_nState; }
    BOOL IsOpen() const { return m_bOpen; }
    const RECT& GetRect() const { return m_rect; }

    // The program-wide result of registering the window class at start-up.
    static void RegisterWindowClass();
    static BOOL IsClassRegistered();

private:
    CWnd* m_pParent = nullptr;
    RECT m_rect{};
    BOOL m_bOpen = FALSE;
    DWORD m_dwFlags = 0;
    INT m_nState = 3;
    DWORD m_dwStart = 0;
    DWORD m_dwEnd = 0;
};
