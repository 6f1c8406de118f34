#pragma once
// AudioPlayerBase: the player interface that the audio panel's mixing
// player (CWaveOutPlayer) and the trim dialog's MCI device (CMciWaveDevice)
// share. The virtual operations keep their documented slot order; the base
// answers 0 where a player offers nothing. Positions are milliseconds.

#include "Platform/Mfc/Mfc.h"

class AudioPlayerBase {
public:
    explicit AudioPlayerBase(CWnd* owner) : m_pOwner(owner) {}
    AudioPlayerBase(const AudioPlayerBase&) = delete;
    AudioPlayerBase& operator=(const AudioPlayerBase&) = delete;

    virtual INT Open(LPCSTR path) = 0;
    virtual INT Close() = 0;
    virtual INT Play(INT endMs) = 0;
    virtual INT Reserved3() { return 0; }
    virtual INT Stop() = 0;
    virtual INT Pause() { return 0; }
    virtual INT Resume() { return 0; }
    virtual INT SetLoopCount(INT) { return 0; }
    virtual INT ToggleCurrentLoop() = 0;
    virtual INT Seek(INT, INT, INT, INT, INT*, INT) { return 0; }
    virtual INT Reserved10(INT, INT, INT, INT, INT) { return 0; }
    virtual INT SeekRange(INT, INT, INT, INT, INT) { return 0; }
    virtual INT OpenForRecording() { return 0; }
    virtual INT Record() { return 0; }
    virtual INT Save(CString*) { return 0; }
    virtual INT IsCurrentPlaying() { return 0; }
    virtual INT GetPosition() { return 0; }
    virtual INT GetPausePosition() { return 0; }
    virtual ~AudioPlayerBase() = default;

    INT IsUsable() const { return m_bUsable; }
    INT IsPlaying() const { return m_bPlaying; }
    INT GetLength() const { return m_nLength; }
    INT GetInPoint() const { return m_nIn; }
    INT GetOutPoint() const { return m_nOut; }
    void SetInPoint(INT ms) { m_nIn = ms; }
    void SetOutPoint(INT ms) { m_nOut = ms; }

protected:
    INT m_bRecordingOpen = 0;
    INT m_bPlaying = 0;
    INT m_bUsable = 0;
    CWnd* m_pOwner = nullptr;
    CString m_strPath;
    INT m_nLength = 0;
    INT m_nIn = 0;
    INT m_nOut = 0;
    INT m_nLength2 = 0;
};
