/*
 * Hosts an MCIWnd child window and drives it with window messages. The window is created hidden;
 * Open loads a file into it, fits the picture and either arms it at the start position or plays
 * it. From there m_nState decides what TogglePause and OnModeChange do, while m_bOpen lets the
 * playback calls through only between a successful Open and Close.
 */
#include "Win32/DV/MCIOutputWnd.h"

#include "Platform/Vfw/MciWnd.h"
#include "Win32/DV/VideoOutPlayer.h"

namespace {

BOOL g_classRegistered = FALSE;

} // namespace

void CMCIOutputWnd::RegisterWindowClass() { g_classRegistered = MCIWndRegisterClass(); }

BOOL CMCIOutputWnd::IsClassRegistered() { return g_classRegistered; }

CMCIOutputWnd::CMCIOutputWnd(CWnd* parent, const RECT& rect) : m_pParent(parent), m_rect(rect)
{
    MCIWndRegisterClass();
    CreateEx(0, MCIWND_WINDOW_CLASSA, "MCIWindow", kStyle, rect, parent, kControlId);
    if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
}

CMCIOutputWnd::~CMCIOutputWnd()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CMCIOutputWnd::Open(LPCSTR path, DWORD flags, DWORD start, DWORD end)
{
    if (!GetSafeHwnd())
        return FALSE;
    const LRESULT result = SendMessage(MCIWNDM_OPENA, 0, reinterpret_cast<LPARAM>(path));
    m_dwStart = start;
    m_dwFlags = flags;
    m_dwEnd = end;
    // MCIWNDM_OPEN answers 0 on success. The flag has to be set before the calls below, since
    // FitToWindow, SeekTo and Play return at once while it is clear.
    m_bOpen = result == 0;
    if (m_bOpen) {
        // Start and end are milliseconds, so the time format must be set before the first seek or
        // play.
        SendMessage(MCIWNDM_SETTIMEFORMATA, 0, reinterpret_cast<LPARAM>("ms"));
        FitToWindow();
        ShowWindow(SW_SHOW);
        if (flags & video_output::kStartArmed) {
            SeekTo(start);
            m_nState = video_output::kArmed;
        } else {
            Play();
            m_nState = video_output::kPlaying;
        }
    }
    return m_bOpen;
}

LRESULT CMCIOutputWnd::Play()
{
    if (!m_bOpen)
        return 0;
    // Play always begins at the in point, wherever an earlier SeekTo left the position.
    SendMessage(MCI_SEEK, 0, static_cast<LPARAM>(m_dwStart));
    return SendMessage(MCIWNDM_PLAYTO, 0, static_cast<LPARAM>(m_dwEnd));
}

void CMCIOutputWnd::SeekTo(DWORD position)
{
    if (!m_bOpen)
        return;
    if (SendMessage(MCIWNDM_GETMODEA, 0, 0) == static_cast<LRESULT>(MCI_MODE_PLAY))
        Pause();
    SendMessage(MCI_SEEK, 0, static_cast<LPARAM>(position));
}

void CMCIOutputWnd::Pause()
{
    if (m_bOpen)
        SendMessage(MCI_PAUSE, 0, 0);
}

LRESULT CMCIOutputWnd::Close()
{
    if (!m_bOpen)
        return 0;
    m_bOpen = FALSE;
    SendMessage(MCI_STOP, 0, 0);
    ShowWindow(SW_HIDE);
    return SendMessage(MCI_CLOSE, 0, 0);
}

void CMCIOutputWnd::FitToWindow()
{
    if (!m_bOpen)
        return;
    RECT source{};
    SendMessage(MCIWNDM_GET_SOURCE, 0, reinterpret_cast<LPARAM>(&source));
    MoveWindow(&m_rect, TRUE);
    const LONG width = m_rect.right - m_rect.left, height = m_rect.bottom - m_rect.top;
    // The picture is stretched only if its size differs from the window's. A rectangle from (100,
    // 50) to (820, 626) is 720 by 576, so a 720 by 576 source needs no destination, while a 360 by
    // 288 one gets (0, 0, 720, 576).
    if (source.right - source.left != width || source.bottom - source.top != height) {
        RECT destination{0, 0, width, height};
        SendMessage(MCIWNDM_PUT_DEST, 0, reinterpret_cast<LPARAM>(&destination));
    }
}

void CMCIOutputWnd::TogglePause()
{
    // Armed goes to playing and held goes to stopped; in the other two states the call changes
    // nothing.
    if (m_nState == video_output::kArmed) {
        Play();
        m_nState = video_output::kPlaying;
    } else if (m_nState == video_output::kHeld) {
        Close();
        m_nState = video_output::kStopped;
    }
}

int CMCIOutputWnd::OnModeChange(DWORD mode)
{
    // Only leaving play mode while in the playing state counts as the end of the item.
    if (m_nState != video_output::kPlaying || mode == MCI_MODE_PLAY)
        return 1;
    if (m_dwFlags & video_output::kHoldAtEnd) {
        m_nState = video_output::kHeld;
        return 1;
    }
    if (!m_bOpen)
        return 1;
    // The state changes before Close, so a mode change that its stop command triggers finds the
    // state no longer playing and returns 1 above.
    m_nState = video_output::kStopped;
    Close();
    return 0;
}
