/*
 * Puts the start-up picture on the screen, runs its video or a timeout, and takes it down again.
 * ShowSplashScreen makes the object, and OnCreate then paints the picture and starts either the
 * video or the timer. The end of the video merely sets m_bDone; the window goes when
 * PumpUntilDone, the timer or another caller reaches HideSplash. Destroying the window deletes the
 * object and clears c_pSplashWnd, so code that pumps messages must read that pointer again.
 */
#include "Win32/Sb/Shell/SplashWnd.h"

#include "Platform/Vfw/Vfw.h"
#include "Platform/Win/User/ModalLoop.h"
#include "Win32/Utils/ResourceSwitch.h"

BOOL CSplashWnd::c_bShowSplashWnd = FALSE;
CSplashWnd* CSplashWnd::c_pSplashWnd = nullptr;

BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_MESSAGE(kGraphEventMessage, OnGraphEvent)
    ON_MESSAGE(WM_ABOUT_VIDEOENDED, OnVideoEnded)
END_MESSAGE_MAP()

CSplashWnd::~CSplashWnd()
{
    if (c_pSplashWnd == this)
        c_pSplashWnd = nullptr;
}

void CSplashWnd::EnableSplashScreen(BOOL bEnable) { c_bShowSplashWnd = bEnable; }

void CSplashWnd::ShowSplashScreen(CWnd* pParentWnd)
{
    if (!c_bShowSplashWnd || c_pSplashWnd)
        return;
    c_pSplashWnd = new CSplashWnd;
    // Without its bitmap Create fails before there is a window, so the object still exists and the
    // delete below frees it.
    if (!c_pSplashWnd->Create(pParentWnd)) {
        // A window destroyed while it was being made has deleted its object
        // already, which cleared the pointer.
        delete c_pSplashWnd;
        return;
    }
    c_pSplashWnd->UpdateWindow();
}

void CSplashWnd::PumpUntilDone()
{
    // With the timer running instead of a video this is true at once, so the splash is hidden
    // without a wait.
    auto done = [] { return !c_pSplashWnd || !c_pSplashWnd->IsVideoRunning(); };
    if (!done()) {
        // A modal loop, so that a program asked to end meanwhile does not
        // wait for the video; WM_QUIT ends it too and stays for the main
        // loop.
        win::ModalLoop loop(nullptr);
        loop.m_filter = [&loop, done](MSG& msg) {
            if (done())
                loop.End(0);
            CWinThread* thread = AfxGetThread();
            return msg.message == WM_KICKIDLE || (thread && thread->PreTranslateMessage(&msg));
        };
        // The message that ends the video may be handled after the filter has looked at it, so the
        // test is repeated when the queue is empty.
        loop.m_idle = [&loop, done] {
            if (done())
                loop.End(0);
        };
        loop.Run(c_pSplashWnd->GetSafeHwnd(), 0);
    }
    if (c_pSplashWnd)
        c_pSplashWnd->HideSplash();
}

void CSplashWnd::HideSplash()
{
    m_painter.StopVideo();
    // This deletes the object through PostNcDestroy, so the lines after it must not touch a
    // member.
    DestroyWindow();
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        main->UpdateWindow();
}

BOOL CSplashWnd::IsVideoRunning() const { return m_painter.IsPlaying() && !m_bDone; }

BOOL CSplashWnd::Create(CWnd* pParentWnd)
{
    BITMAP info{};
    {
        CResourceSwitch bitmaps(kResourceBitmaps);
        if (!m_bitmap.LoadBitmap(kBitmapId))
            return FALSE;
    }
    m_bitmap.GetBitmap(&info);
    CString title;
    {
        CResourceSwitch language(kResourceLanguage);
        title.LoadString(128);
    }
    LPCSTR windowClass = AfxRegisterWndClass(0, LoadCursorA(nullptr, IDC_ARROW));
    return CreateEx(0, windowClass, title, WS_POPUP | WS_VISIBLE, 0, 0, info.bmWidth, info.bmHeight,
                    pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, nullptr);
}

void CSplashWnd::PostNcDestroy() { delete this; }

int CSplashWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    CenterWindow();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    UpdateWindow();
    // A playing video gets no timer, so the ten seconds cannot cut it short.
    if (!StartVideo())
        SetTimer(kTimerId, kTimeoutMs);
    return 0;
}

BOOL CSplashWnd::StartVideo()
{
    if (m_painter.IsPlaying())
        return FALSE;
    const CString path = GetAboutProgramFolder() + "Splash.AVI";
    if (!AboutFileExists(path))
        return FALSE;
    HIC cinepak = ICOpen(ICTYPE_VIDEO, mmioFOURCC('c', 'v', 'i', 'd'), ICMODE_QUERY);
    if (!cinepak)
        return FALSE;
    ICClose(cinepak);
    if (!m_painter.PlayVideo(this, path, kVideoRect)) {
        m_bDone = TRUE;
        return FALSE;
    }
    return TRUE;
}

void CSplashWnd::OnPaint()
{
    // Everything is drawn as the background is erased.
    PAINTSTRUCT ps;
    // BeginPaint sends WM_ERASEBKGND when the background needs erasing, and it validates the
    // window, without which WM_PAINT would come again and again.
    BeginPaint(&ps);
    EndPaint(&ps);
}

BOOL CSplashWnd::OnEraseBkgnd(CDC* pDC)
{
    CRect clip;
    pDC->GetClipBox(&clip);
    CRgn region;
    region.CreateRectRgnIndirect(&clip);
    pDC->SelectClipRgn(&region);
    BITMAP info{};
    m_bitmap.GetBitmap(&info);
    CDC memory;
    memory.CreateCompatibleDC(pDC);
    CBitmap* old = memory.SelectObject(&m_bitmap);
    pDC->BitBlt(0, 0, info.bmWidth, info.bmHeight, &memory, 0, 0, SRCCOPY);
    // A bitmap can be selected into one device context at a time, so it must be let go for the
    // next erase.
    memory.SelectObject(old);
    CString text;
    {
        CResourceSwitch language(kResourceLanguage);
        text.LoadString(kTextId);
    }
    CRect client;
    GetClientRect(&client);
    // The text starts 6 pixels under the well, which ends at 260, with 16 pixels free on each
    // side.
    m_painter.DrawTextBlock(pDC, text, 16, 266, client.Width() - 32, m_painter.m_nSmallHeight, &m_painter.m_fontSmall);
    return TRUE;
}

void CSplashWnd::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTimerId)
        HideSplash();
}

LRESULT CSplashWnd::OnGraphEvent(WPARAM, LPARAM)
{
    m_painter.OnGraphEvent();
    return 0;
}

LRESULT CSplashWnd::OnVideoEnded(WPARAM, LPARAM)
{
    m_bDone = TRUE;
    return 0;
}
