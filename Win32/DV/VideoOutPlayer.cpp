/*
 * Plays one scene from its in point to its out point through a CAMPlayControl that is made anew on
 * each start. Start takes the scene and window from the preview and hands them to StartItem, which
 * builds the player, points its messages at the owner and sets the state. After that the owner
 * drives the object: toggles, graph events and the end message change the state, and the owner
 * reads it to decide when to delete the object.
 */
#include "Win32/DV/VideoOutPlayer.h"

#include <cmath>

#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Utils/GraphEventMessage.h"

namespace video_output {

LONGLONG FrameTimeOf(double framesPerSecond)
{
    // Written as a negated comparison so that a NaN rate also gives 0.
    if (!(framesPerSecond > 0))
        return 0;
    // A rate of 29.97 gives 33.37 ms, rounded to 33 and returned as 330000; a rate of 25 gives
    // 400000.
    const double milliseconds = std::round(1000.0 / framesPerSecond);
    return static_cast<LONGLONG>(milliseconds) * 10000;
}

UINT PercentOf(INT position, INT duration)
{
    if (duration <= 0 || position <= 0)
        return 0;
    // The product is taken in 64 bits: a position of 50,000,000 ms times 100 would not fit in 32.
    // A position past the duration gives more than 100.
    return static_cast<UINT>(static_cast<unsigned long long>(position) * 100u /
                             static_cast<unsigned long long>(duration));
}

} // namespace video_output

using namespace video_output;

namespace {

int g_livePlayers = 0;

} // namespace

CVideoOutPlayer::CVideoOutPlayer() { ++g_livePlayers; }

CVideoOutPlayer::~CVideoOutPlayer()
{
    DeletePlayer();
    --g_livePlayers;
}

int CVideoOutPlayer::GetLiveCount() { return g_livePlayers; }

void CVideoOutPlayer::DeletePlayer()
{
    if (!m_pPlayer)
        return;
    m_pPlayer->CleanupAndHide();
    delete m_pPlayer;
    m_pPlayer = nullptr;
}

HRESULT CVideoOutPlayer::Start(CPreviewArea* preview, CWnd* owner, DWORD flags)
{
    m_dwFlags = flags;
    DeletePlayer();
    if (!preview || !preview->GetSafeHwnd() || !preview->GetVideoPlayer())
        return E_FAIL;
    auto* item = dynamic_cast<Scene*>(preview->GetCurrentItem());
    return StartItem(item, preview->GetVideoPlayer(), preview->GetVideoRect(), owner, flags);
}

HRESULT CVideoOutPlayer::StartItem(Scene* item, CWnd* videoWindow, const RECT& videoRect, CWnd* owner, DWORD flags)
{
    m_dwFlags = flags;
    DeletePlayer();
    // Set before the checks, so a start that fails leaves the state at stopped even after an
    // earlier run.
    m_nState = kStopped;
    if (!item || !videoWindow)
        return E_FAIL;
    m_pPlayer = new CAMPlayControl(videoWindow, videoRect);
    const LONGLONG in = item->GetInPoint().GetReferenceTime();
    const LONGLONG out = item->GetOutPoint().GetReferenceTime();
    const LONGLONG frame = FrameTimeOf(item->GetFrameRate());
    if (owner)
        m_pPlayer->m_hMessageDrain = owner->GetSafeHwnd();
    if (!m_pPlayer->SetupPlayer(item->GetMediaPath(), in, out, frame, (flags & kFullScreen) != 0, FALSE,
                                (flags & kAviSourceFirst) != 0, FALSE, FALSE))
        return E_FAIL;
    if (owner) {
        m_pPlayer->SetNotifyWindow(owner->GetSafeHwnd(), kGraphEventMessage, 0);
        m_pPlayer->SetEndTarget(owner->GetSafeHwnd(), PlaybackMessage::kEnded, 0);
    }
    // A full-screen player shows its own window; showing the video window
    // in the preview would take it out of full screen.
    if (!(flags & kFullScreen))
        m_pPlayer->SetVideoVisible(TRUE);
    // The panel's stop shows the cursor again.
    if (!m_bCursorHidden)
        ShowCursor(FALSE);
    // ShowCursor moves a counter, so the flag keeps repeated starts of this object to one
    // decrement, which the owner balances with a single increment.
    m_bCursorHidden = TRUE;
    if (flags & kStartArmed) {
        m_pPlayer->Pause();
        m_nState = kArmed;
    } else {
        m_pPlayer->Play();
        m_nState = kPlaying;
    }
    return S_OK;
}

HRESULT CVideoOutPlayer::TogglePause()
{
    if (!m_pPlayer)
        return E_FAIL;
    if (m_nState == kArmed) {
        m_pPlayer->Play();
        m_nState = kPlaying;
    } else if (m_nState == kHeld) {
        m_pPlayer->Stop();
        m_nState = kStopped;
    }
    return S_OK;
}

HRESULT CVideoOutPlayer::Stop()
{
    if (m_pPlayer) {
        m_pPlayer->Stop();
        m_nState = kStopped;
    }
    return S_OK;
}

HRESULT CVideoOutPlayer::OnGraphEvent() { return m_pPlayer ? m_pPlayer->ProcessEvents() : S_OK; }

void CVideoOutPlayer::OnPlaybackEnd()
{
    // Playback that ends with the hold flag set stays unstopped as held; TogglePause, Stop or a
    // second end message then stops it.
    if (m_nState == kPlaying && (m_dwFlags & kHoldAtEnd)) {
        m_nState = kHeld;
        return;
    }
    m_nState = kStopped;
    if (m_pPlayer)
        m_pPlayer->Stop();
}

UINT CVideoOutPlayer::GetProgressPercent()
{
    if (!m_pPlayer)
        return 0;
    return PercentOf(m_pPlayer->GetPosition(), m_pPlayer->GetDuration());
}
