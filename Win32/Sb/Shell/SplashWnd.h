#pragma once
// CSplashWnd: the borderless, topmost picture that stands on the screen
// while the program starts (bitmap 469 with text 35070 under its well). It
// plays "Splash.AVI" of the program folder in its well when the file is
// there and the Cinepak decompressor opens; otherwise it closes after ten
// seconds (timer 1) or at the end of start-up, whichever comes first.
//
// There is at most one splash window (c_pSplashWnd); it deletes itself
// after its window is destroyed. PumpUntilDone is what every dialog calls
// before it initialises (the toolkit's splash pump): it pumps messages
// while the splash video plays, then hides the splash. A WM_QUIT met while
// it pumps ends the wait, and is posted again so that the loop it belongs
// to still sees it. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Shell/AboutPainter.h"

class CSplashWnd : public CWnd {
public:
    ~CSplashWnd() override;

    // The application's "ShowScreenSplash" setting.
    static void EnableSplashScreen(BOOL bEnable);
    // Shows the splash owned by `pParentWnd` unless it is disabled or shown.
    static void ShowSplashScreen(CWnd* pParentWnd = nullptr);
    static void PumpUntilDone();
    // The splash window, or null when there is none.
    static CSplashWnd* GetSplashWnd() { return c_pSplashWnd; }

    // Stops the video and destroys the window (and so the object); the main
    // window, if any, is updated.
    void HideSplash();
    // The video started and has not ended.
    BOOL IsVideoRunning() const;

    static constexpr UINT kBitmapId = 469;
    static constexpr UINT kTextId = 35070;
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimeoutMs = 10000;
    static constexpr RECT kVideoRect{20, 20, 372, 260};

protected:
    CSplashWnd() = default;
    BOOL Create(CWnd* pParentWnd);
    void PostNcDestroy() override;
    // Plays "Splash.AVI" when it is there and Cinepak opens.
    BOOL StartVideo();

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVideoEnded(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CAboutPainter m_painter;
    CBitmap m_bitmap;
    int m_bDone = 0;

    static BOOL c_bShowSplashWnd;
    static CSplashWnd* c_pSplashWnd;
};
