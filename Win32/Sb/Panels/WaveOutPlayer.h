#pragma once
// CWaveOutPlayer: plays the mix of the audio panel's tracks through the
// wave-out device. It owns the audio rendering component's engine, one
// AudioClipEmitter per clip and an AudioMixListener, and pulls the mix block
// by block into a ring of three wave-out buffers taken from a private heap.
// The device reports each played buffer as MM_WOM_DONE to the owner's
// window; the owner hands it to OnBufferDone, which refills and queues it
// again, so everything runs on the UI thread.
//
// Clips and emitters: the emitter of each clip is kept by the clip's index
// in the list given to Load; a clip whose emitter is not valid (file
// refused, empty range) has none, and the per-track calls for it (and the
// current-track calls while it is selected) do nothing. Clip 0 (the scene's
// own sound) is the master: its range is the player's start and end and its
// position the player's; without a valid master the player is not usable.
//
// Level samples go to the owner as 0x41C (lParam into the filled block),
// and 0x41C (0, 0) when the position is read while the master is silent.

#include <array>
#include <memory>
#include <vector>

#include "Platform/Mm/Mm.h"
#include "Platform/Outside/AudioMix/AudioMix.h"
#include "Win32/Sb/Panels/AudioPlayerBase.h"

class AudioClip;
class AudioClipEmitter;
class AudioMixListener;

constexpr UINT WM_AUDIO_LEVEL = 0x41C;

class CWaveOutPlayer : public AudioPlayerBase {
public:
    static constexpr INT kMaxEmitters = 32;
    static constexpr INT kBufferCount = 3;
    static constexpr INT kLevelStep = 1536;

    explicit CWaveOutPlayer(CWnd* owner);
    ~CWaveOutPlayer() override;

    INT Open(LPCSTR) override { return 0; }
    INT Close() override;
    INT Play(INT endMs) override;
    INT Stop() override;
    INT Pause() override;
    INT Resume() override;
    INT SetLoopCount(INT count) override;
    INT ToggleCurrentLoop() override;
    INT Seek(INT type, INT ms, INT start, INT end, INT* position, INT step) override;
    INT IsCurrentPlaying() override;
    INT GetPosition() override;
    INT GetPausePosition() override;

    // Makes an emitter per clip; the current emitter is that of clip
    // `current`. Returns the usable flag.
    INT Load(const std::vector<const AudioClip*>& clips, INT current);
    // Per-track calls, by the clip's index in the loaded list.
    void SetVolume(INT volume, INT clip);
    INT SetEmitterStart(INT ms, INT clip);
    void SetAudible(INT audible, INT clip);
    void SelectEmitter(INT clip);
    void ReloadEnvelope(const AudioClip& clip);
    // MM_WOM_DONE (lParam, wParam): 1 when handled (refilled or freed), 0
    // for a buffer that is not the player's or a device that is not its own
    // (null: not checked).
    INT OnBufferDone(WAVEHDR* header, HWAVEOUT device = nullptr);

    INT GetStart() const { return m_nStart; }
    INT GetEnd() const { return m_nEnd; }
    INT GetEmitterCount() const { return m_nEmitters; }
    INT GetBlockSize() const { return static_cast<INT>(m_nBlockSize); }
    HWAVEOUT GetDevice() const { return m_hWaveOut; }
    HANDLE GetHeap() const { return m_hHeap; }
    const std::vector<WAVEHDR*>& GetBuffers() const { return m_Headers; }
    // The emitter of clip `clip`, null when it has none.
    AudioClipEmitter* GetEmitter(INT clip) const;
    AudioClipEmitter* GetCurrentEmitter() const { return m_pCurrent; }
    HRESULT GetLastResult() const { return m_hr; }

private:
    HRESULT CreateComponent();
    HRESULT OpenDevice();
    BOOL CreateEmitters(const std::vector<const AudioClip*>& clips, INT current);
    void ReleaseEmitters();
    void FreeBuffers();
    BOOL IsOwnBuffer(const WAVEHDR* header) const;
    BOOL AllStopped() const;
    void SendLevels(const BYTE* data);

    IUnknown* m_pComponent = nullptr;
    IAudioRenderEngine* m_pEngine = nullptr;
    std::unique_ptr<AudioMixListener> m_pListener;
    AudioClipEmitter* m_pMaster = nullptr;
    AudioClipEmitter* m_pCurrent = nullptr;
    DWORD m_nBlockSize = 0;
    INT m_nBlockMs = 0;
    INT m_nStart = 0;
    INT m_nEnd = 0;
    INT m_nPosition = 0;
    INT m_nEmitters = 0;
    INT m_bClosing = 0;
    WAVEFORMATEX m_Format{};
    HWAVEOUT m_hWaveOut = nullptr;
    HANDLE m_hHeap = nullptr;
    INT m_nBuffers = kBufferCount;
    HRESULT m_hr = S_OK;
    // The device's queue holds the mix from the position (not since open,
    // a load or a seek).
    INT m_bPrimed = 0;
    // Buffers returned in a row while every emitter was stopped.
    INT m_nSilentReturns = 0;
    std::array<std::unique_ptr<AudioClipEmitter>, kMaxEmitters> m_Emitters;
    std::vector<WAVEHDR*> m_Headers;
    // The emitter of each loaded clip (null for a dropped clip).
    std::array<AudioClipEmitter*, kMaxEmitters> m_ClipEmitters{};
};
