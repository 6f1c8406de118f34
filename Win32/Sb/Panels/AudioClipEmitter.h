#pragma once
// AudioClipEmitter: one sound source of the audio rendering component per
// audio clip. It streams the clip's WAV file (its converted copy when it has
// one), plays only the clip's trimmed range, starts when the scene's time
// line reaches the clip's start, and realises the clip's volume and fades
// by moving the source away from the listener: volume v sits at
// Distance(v), which the component's attenuation turns into the gain
// v / 1024; volume 0 sits at the silent distance.
//
// Times: the emitter's time line is milliseconds from the scene's start
// (the player's start); file times are seconds of the clip's file. The
// resume point is the file time the next play starts from.
//
// Invalid when the component is missing, the file is refused or the range
// is empty; each is told to the user once, at construction. UI thread.

#include <vector>

#include "Platform/Com/Unknown.h"
#include "Platform/Outside/AudioMix/AudioMix.h"

class AudioClip;

class AudioClipEmitter {
public:
    static constexpr INT kMaxVolume = 1024;
    static constexpr DWORD kMaxLoops = 100;

    struct Segment {
        INT start;
        INT end;
        INT kind;
    };

    // The engine is borrowed; `flag` has no effect.
    AudioClipEmitter(IUnknown* engine, const AudioClip& clip, INT flag);
    ~AudioClipEmitter();
    AudioClipEmitter(const AudioClipEmitter&) = delete;
    AudioClipEmitter& operator=(const AudioClipEmitter&) = delete;

    INT IsValid() const { return m_bValid; }
    void SetVolume(INT volume);
    INT GetVolume() const { return m_nVolume; }
    float Distance(INT volume);
    void SetMuted(INT muted);
    void SetLoopCount(DWORD count);
    DWORD GetLoopCount() const { return m_nLoops; }
    // Where the clip starts on the time line.
    void SetStart(INT milliseconds);
    INT GetStart() const { return m_nStartMs; }

    void Play();
    void Pause();
    void Resume();
    void Stop();
    DWORD GetState();
    BOOL IsActive();
    // The file position reached, in milliseconds, and whether it plays.
    void GetTimelinePosition(INT* milliseconds, INT* playing);
    BOOL UpdateFinished();
    void StartAt(INT timeline);
    void Update(INT timeline);
    void SeekTimeline(INT timeline);
    void StopRemember();
    void PauseIfStopped();
    void ResumeIfSet();
    void Restart();
    void ToggleLoop();
    void ReloadEnvelope(const AudioClip& clip);

    float GetRangeStart() const { return m_fRangeStart; }
    float GetRangeEnd() const { return m_fRangeEnd; }
    float GetResumePoint() const { return m_fResume; }
    BOOL IsRangeSet() const { return m_bRangeSet; }
    BOOL IsFinished() const { return m_bFinished; }

private:
    BOOL Open(const char* file, float start, float end);
    void CopySegments(const AudioClip& clip);
    void ReadStatus();
    void ReadRange();
    void Control(DWORD control, float start);
    void ApplyEnvelope();
    void SetZ(float z);

    HRESULT m_hr = S_OK;
    IAudioRenderEmitter* m_pEmitter = nullptr;
    INT m_bValid = 0;
    IUnknown* m_pEngine = nullptr;
    AudioVector m_Position{0.0f, 0.0f, 0.0f};
    AudioVector m_Direction{0.0f, 0.0f, 1.0f};
    AudioRangeModel m_Model{sizeof(AudioRangeModel), 1.0f, 1.0f, 4.0f, 4.0f, 1.0f};
    AudioEmitterStatus m_Status{sizeof(AudioEmitterStatus), AUDIO_CONTROL_STOP, 0.0f, 0.0f, 0, 0};
    BOOL m_bRangeSet = FALSE;
    const Segment* m_pSegment = nullptr;
    INT m_nSegment = -1;
    float m_fTotalLength = 0.0f;
    float m_fRangeStart = 0.0f;
    float m_fRangeEnd = 0.0f;
    float m_fResume = 0.0f;
    DWORD m_nLoops = 1;
    BOOL m_bRestart = FALSE;
    INT m_nStartMs = 0;
    float m_fStart = 0.0f;
    INT m_nVolumeMax = kMaxVolume;
    INT m_nVolume = kMaxVolume;
    float m_fFadeDistance = 8.0f;
    float m_fOne = 1.0f;
    BOOL m_bStarted = FALSE;
    std::vector<Segment> m_Segments;
    DWORD m_nId = 0;
    BOOL m_bFinished = FALSE;
};
