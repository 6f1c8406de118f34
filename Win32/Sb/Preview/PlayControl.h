#pragma once
// CPlayControl: the player behind the preview's transport controls. The
// preview area keeps one active player and drives it from its transport
// panel, its frame timer and its step and mark commands without knowing
// which player it talks to: the DirectShow clip player, the storyboard
// player or the audio editing panel. Every time crossing this interface is
// a 32-bit count of milliseconds of media time. The slots below keep their
// order; a player that does not override one gets the behaviour written
// here. UI thread only.

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"

class CPlayControl {
public:
    static constexpr INT kPlaying = 0;
    static constexpr INT kPaused = 1;
    static constexpr INT kStopped = 2;
    static constexpr INT kDefaultFrameInterval = 67;

    CPlayControl() = default;
    virtual ~CPlayControl() = default;
    CPlayControl(const CPlayControl&) = delete;
    CPlayControl& operator=(const CPlayControl&) = delete;

    // Called on every tick of the preview's frame timer while playing.
    virtual void OnTimer() {}
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Nothing by default: the storyboard player stops by pausing.
    virtual void Stop() {}
    virtual void SeekFirst() {}
    virtual void SeekLast() {}
    virtual void SeekNext() {}
    virtual void SeekPrevious() {}
    virtual void SeekTo(INT /*milliseconds*/) {}
    // Restart at the in point on reaching the out point.
    virtual void SetLoop(BOOL /*loop*/) {}
    virtual INT GetPosition() = 0;
    // Out point minus in point.
    virtual INT GetLength() = 0;
    virtual INT GetStart() = 0;
    virtual INT GetStop() = 0;
    // The length of the whole medium.
    virtual INT GetDuration() = 0;
    // Set the in (out) point and go there.
    virtual INT SetStart(INT milliseconds) = 0;
    virtual INT SetStop(INT milliseconds) = 0;
    // The in and out commands of the audio editing mode; no player marks
    // anything with them (the audio panel sets its points itself).
    virtual void MarkIn(INT /*milliseconds*/) {}
    virtual void MarkOut(INT /*milliseconds*/) {}
    virtual BOOL CanEditPoints() { return TRUE; }
    // Nonzero: the preview shows GetPositionText instead of its own time.
    virtual BOOL HasPositionText() { return FALSE; }
    virtual CString& GetPositionText(CString& text)
    {
        text.Empty();
        return text;
    }
    // The first chance at the preview's step and mark commands (0x402);
    // nonzero means handled.
    virtual BOOL HandlePanelMessage(WPARAM /*wParam*/, LPARAM /*lParam*/) { return FALSE; }
    virtual BOOL NeedsFrameTimer() { return TRUE; }
    virtual INT GetFrameInterval() { return kDefaultFrameInterval; }
    // Kept for the slot order; nothing calls or overrides them.
    virtual void ReservedHook() {}
    virtual INT ReservedQuery() { return 0; }
    // Repaint the current frame.
    virtual void Redraw() {}
    // Stop and give up the sound output (the audio mode takes it over).
    virtual void ReleaseAudio() {}
    // The video fills the screen now.
    virtual BOOL IsFullScreen() { return FALSE; }
    // Full-screen playback is requested.
    virtual BOOL GetFullScreenMode() { return FALSE; }
    virtual void SetFullScreenMode(BOOL /*fullScreen*/) {}

    INT GetPlayState() const { return m_nPlayState; }

protected:
    INT m_nPlayState = kStopped;
};
