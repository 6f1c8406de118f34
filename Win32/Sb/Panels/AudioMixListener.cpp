/*
 * Creates the component's listener, connects it to the engine and pulls mixed blocks from it. Each
 * early return in the constructor leaves m_bUsable at 0, so check IsUsable before relying on the
 * granted length.
 */
#include "Win32/Sb/Panels/AudioMixListener.h"

#include "Platform/Com/ComApi.h"

namespace {
// "VJSD" as one little-endian value: the listener description's user value.
constexpr DWORD kListenerUser = 0x44534A56;
} // namespace

AudioMixListener::AudioMixListener(IUnknown* engine, const WAVEFORMATEX* format) : m_pEngine(engine)
{
    m_hr = CoCreateInstance(CLSID_AudioRenderListener, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioRenderListener,
                            reinterpret_cast<void**>(&m_pListener));
    if (FAILED(m_hr) || !m_pListener)
        return;
    // 200 ms of the output format.
    AudioListenerDesc desc{sizeof(AudioListenerDesc), format,
                           format ? format->nAvgBytesPerSec * 200 / 1000 : 0, 0, kListenerUser};
    m_hr = m_pListener->Connect(&desc, m_pEngine);
    if (FAILED(m_hr))
        return;
    // Connect reports the size it grants in the descriptor. The request may differ: 176400 bytes a
    // second asks for 35280.
    m_nGranted = desc.grantedBytes;
    DWORD unused = 0;
    m_pListener->GetFlags(&unused);
    m_pListener->SetPosition(&m_Position);
    m_pListener->SetOrientation(&m_Direction, &m_Up);
    m_bUsable = 1;
}

AudioMixListener::~AudioMixListener()
{
    if (m_pListener)
        m_pListener->Release();
}

HRESULT AudioMixListener::Fill(void* buffer)
{
    m_hr = m_pListener ? m_pListener->Fill(buffer, 0, 0) : E_UNEXPECTED;
    return m_hr;
}
