#pragma once
// CVideoOutPlayer: the video output panel's DirectShow output. It plays the
// preview area's current item through a player of its own over the
// preview's video window, full screen (flag 4) or with the AVI file source
// tried first (flag 16), armed on its first picture (flag 1) or playing,
// and holding the last picture at the end (flag 2). The video window's keys
// and clicks go to the owner panel through the player's message drain, the
// graph's events as kGraphEventMessage and the end of playback as 0x611. UI thread only.
//
// States, shared with CMCIOutputWnd: 0 armed, 1 held, 2 playing, 3 stopped
// (the initial one; the panel deletes the object only in this state).

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/Sb/Preview/PlaybackMessages.h"

class CAMPlayControl;
class CPreviewArea;
class Scene;

namespace video_output {

// The output flags the panel hands the output objects.
inline constexpr DWORD kStartArmed = 1;
inline constexpr DWORD kHoldAtEnd = 2;
inline constexpr DWORD kFullScreen = 4;
inline constexpr DWORD kAviSourceFirst = 16;

// The playback states.
inline constexpr INT kArmed = 0;
inline constexpr INT kHeld = 1;
inline constexpr INT kPlaying = 2;
inline constexpr INT kStopped = 3;

// The frame time of a rate in 100 ns units: whole milliseconds (1000 / rate
// rounded half away from zero) times 10000; 0 for a rate of 0 or less.
LONGLONG FrameTimeOf(double framesPerSecond);
// Position * 100 / duration (ms), unsigned; 0 for a duration of 0 or less.
UINT PercentOf(INT position, INT duration);

} // namespace video_output

class CVideoOutPlayer {
public:
    CVideoOutPlayer();
    virtual ~CVideoOutPlayer();
    CVideoOutPlayer(const CVideoOutPlayer&) = delete;
    CVideoOutPlayer& operator=(const CVideoOutPlayer&) = delete;

    // Plays the preview's current item; E_FAIL without an item or a player,
    // or when the graph cannot be built (the state then stays 3).
    HRESULT Start(CPreviewArea* preview, CWnd* owner, DWORD flags);
    // The same over an item and a video window of the caller's.
    HRESULT StartItem(Scene* item, CWnd* videoWindow, const RECT& videoRect, CWnd* owner, DWORD flags);
    // E_FAIL without a player; armed -> playing, held -> stopped.
    HRESULT TogglePause();
    HRESULT Stop();
    HRESULT OnGraphEvent();
    void OnPlaybackEnd();
    UINT GetProgressPercent();
    INT GetState() const { return m_nState; }
    DWORD GetFlags() const { return m_dwFlags; }
    CAMPlayControl* GetPlayer() const { return m_pPlayer; }
    // Whether its start hid the mouse cursor (it plays or played); the
    // owner's stop shows it again.
    BOOL HasHiddenCursor() const { return m_bCursorHidden; }
    // The players alive, for the tests of their owner.
    static int GetLiveCount();

private:
    void DeletePlayer();

    CAMPlayControl* m_pPlayer = nullptr;
    DWORD m_dwFlags = 0;
    INT m_nState = video_output::kStopped;
    BOOL m_bCursorHidden = FALSE;
};
