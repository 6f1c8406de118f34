#pragma once
// AudioMixListener: the listener of the audio rendering component that
// mixes every emitter of one engine into a buffer the wave-out player
// supplies, one block of the granted length per Fill. It reaches the
// component only through CoCreateInstance and the listener interface.
// Unusable when the listener cannot be created or connected. UI thread.

#include "Platform/Com/Unknown.h"
#include "Platform/Outside/AudioMix/AudioMix.h"
#include "Platform/Win/Base/WaveFormat.h"

class AudioMixListener {
public:
    // The engine is borrowed; the format must outlive the call only.
    AudioMixListener(IUnknown* engine, const WAVEFORMATEX* format);
    ~AudioMixListener();
    AudioMixListener(const AudioMixListener&) = delete;
    AudioMixListener& operator=(const AudioMixListener&) = delete;

    // The next mixed block into `buffer` (GetBufferLength bytes).
    HRESULT Fill(void* buffer);

    INT IsUsable() const { return m_bUsable; }
    DWORD GetBufferLength() const { return m_nGranted; }
    HRESULT GetLastResult() const { return m_hr; }

private:
    HRESULT m_hr = S_OK;
    INT m_nOne = 1;
    INT m_bUsable = 0;
    IUnknown* m_pEngine = nullptr;
    AudioVector m_Position{0.0f, 0.0f, 0.0f};
    AudioVector m_Direction{0.0f, 0.0f, 1.0f};
    AudioVector m_Up{0.0f, 1.0f, 0.0f};
    DWORD m_nGranted = 0;
    IAudioRenderListener* m_pListener = nullptr;
};
