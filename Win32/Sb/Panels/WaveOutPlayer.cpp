/*
 * Plays a set of audio clips mixed together through one waveOut device. The constructor creates
 * the render engine, a listener that delivers the mix and a ring of equal buffers queued on the
 * paused device. Load makes an emitter for each usable clip, and Play starts them and lets the
 * device run. From then on each finished buffer comes back through OnBufferDone, which fills it
 * with the next stretch of the mix and queues it again, so playback lasts as long as those calls
 * arrive. The emitter of clip 0 is the master: it sets the range and the position, and without it
 * Play and Seek do nothing.
 */
#include "Win32/Sb/Panels/WaveOutPlayer.h"

#include <algorithm>

#include "Platform/Com/ComApi.h"
#include "Platform/Win/Kernel/Heap.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Panels/AudioClipEmitter.h"
#include "Win32/Sb/Panels/AudioMessage.h"
#include "Win32/Sb/Panels/AudioMixListener.h"

namespace {

constexpr UINT kNoEngineMessage = 4354;
constexpr UINT kNoEngineInterfaceMessage = 4355;
constexpr UINT kNoDeviceMessage = 4356;
constexpr SIZE_T kHeapInitialSize = 0x10000;
constexpr DWORD kOutputRate = 11025;

enum SeekType { kSeekBack = 0, kSeekStart = 1, kSeekEnd = 2, kSeekForward = 3, kSeekTo = 4 };

} // namespace

// The format is 16-bit stereo at 11025 frames a second: 4 bytes a frame, 44100 bytes a second. The
// component comes before the device because the listener decides the block size with which
// OpenDevice allocates its buffers.
CWaveOutPlayer::CWaveOutPlayer(CWnd* owner) : AudioPlayerBase(owner)
{
    m_Format = {WAVE_FORMAT_PCM, 2, kOutputRate, kOutputRate * 4, 4, 16, 0};
    m_nBuffers = kBufferCount;
    if (SUCCEEDED(CreateComponent()))
        m_bUsable = OpenDevice() >= 0 ? 1 : 0;
}

CWaveOutPlayer::~CWaveOutPlayer()
{
    // Close releases the emitters, and the listener goes next, both while the engine they were
    // built on is still referenced. The engine's two interfaces are released last.
    Close();
    m_pListener.reset();
    if (m_pEngine)
        m_pEngine->Release();
    if (m_pComponent)
        m_pComponent->Release();
    m_bUsable = 0;
}

HRESULT CWaveOutPlayer::CreateComponent()
{
    m_hr = CoCreateInstance(CLSID_AudioRenderEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                            reinterpret_cast<void**>(&m_pComponent));
    // A null pointer counts as failure even when the call reported success, in which case E_FAIL
    // is returned in place of the successful code.
    if (FAILED(m_hr) || !m_pComponent) {
        ShowAudioMessage(kNoEngineMessage);
        return FAILED(m_hr) ? m_hr : E_FAIL;
    }
    m_hr = m_pComponent->QueryInterface(IID_IAudioRenderEngine, reinterpret_cast<void**>(&m_pEngine));
    if (FAILED(m_hr) || !m_pEngine) {
        ShowAudioMessage(kNoEngineInterfaceMessage);
        return FAILED(m_hr) ? m_hr : E_FAIL;
    }
    const AudioEngineSettings settings{sizeof(AudioEngineSettings), 0, 1.5f, 0.5f};
    m_pEngine->SetSettings(&settings);
    m_pListener = std::make_unique<AudioMixListener>(m_pComponent, &m_Format);
    // This length sizes each device buffer and is also used for the block time and the level
    // messages.
    m_nBlockSize = m_pListener->GetBufferLength();
    return m_pListener->IsUsable() ? S_OK : E_FAIL;
}

HRESULT CWaveOutPlayer::OpenDevice()
{
    m_nBuffers = kBufferCount;
    // With an owner window the device reports finished buffers as messages to it; without one it
    // reports nothing.
    HWND window = m_pOwner ? m_pOwner->GetSafeHwnd() : nullptr;
    if (waveOutOpen(&m_hWaveOut, WAVE_MAPPER, &m_Format, reinterpret_cast<DWORD_PTR>(window), 0,
                    window ? CALLBACK_WINDOW : CALLBACK_NULL) != MMSYSERR_NOERROR) {
        m_hWaveOut = nullptr;
        ShowAudioMessage(kNoDeviceMessage);
        return E_FAIL;
    }
    // Paused before anything is queued, so the silent buffers wait in the device until Play
    // restarts it.
    waveOutPause(m_hWaveOut);
    // Without its heap the player has no buffers: it cannot play at all.
    m_hHeap = HeapCreate(0, kHeapInitialSize, 0);
    if (!m_hHeap)
        return E_OUTOFMEMORY;
    for (INT i = 0; i < m_nBuffers; ++i) {
        auto* header = static_cast<WAVEHDR*>(HeapAlloc(m_hHeap, HEAP_ZERO_MEMORY, sizeof(WAVEHDR)));
        // Zeroed memory is silence in 16-bit PCM, so the first round of buffers makes no sound.
        auto* data = static_cast<LPSTR>(HeapAlloc(m_hHeap, HEAP_ZERO_MEMORY, m_nBlockSize));
        if (!header || !data)
            return E_OUTOFMEMORY;
        header->lpData = data;
        header->dwBufferLength = m_nBlockSize;
        // Listed before it is prepared, so that FreeBuffers finds and frees it even if one of the
        // next two calls fails.
        m_Headers.push_back(header);
        if (waveOutPrepareHeader(m_hWaveOut, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            ShowAudioMessage(kNoDeviceMessage);
            return E_FAIL;
        }
        if (waveOutWrite(m_hWaveOut, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return E_FAIL;
    }
    return S_OK;
}

INT CWaveOutPlayer::Load(const std::vector<const AudioClip*>& clips, INT current)
{
    // Judged from the device itself and not from m_bUsable, so a load that failed does not block
    // the next one.
    const BOOL deviceReady = m_hWaveOut && m_hHeap && m_pListener && m_pListener->IsUsable();
    m_bUsable = 0;
    // The old emitters are stopped and released before any check of the new clips, so a refused
    // load leaves the player empty and not on its former clips.
    Stop();
    ReleaseEmitters();
    if (!deviceReady || clips.empty() || clips.size() > static_cast<size_t>(kMaxEmitters))
        return 0;
    if (!CreateEmitters(clips, current))
        return 0;
    // Clip 0's emitter is the master; the selected track may have none.
    m_bUsable = m_pListener && m_pMaster ? 1 : 0;
    if (!m_pMaster)
        return 0;
    // Seconds are rounded to whole milliseconds: 2.3456 s becomes 2346.
    m_nEnd = static_cast<INT>(m_pMaster->GetRangeEnd() * 1000.0f + 0.5f);
    m_nStart = static_cast<INT>(m_pMaster->GetRangeStart() * 1000.0f + 0.5f);
    m_nPosition = m_nStart;
    m_nLength = m_nLength2 = m_nEnd - m_nStart;
    // The buffers still queued hold nothing of the new clips; 0 makes the next Play throw them
    // out.
    m_bPrimed = 0;
    // A block of 4410 bytes at 44100 bytes a second would last 100 ms.
    m_nBlockMs = static_cast<INT>(m_nBlockSize * 1000 / m_Format.nAvgBytesPerSec);
    return m_bUsable;
}

// Fills two arrays. m_Emitters owns the emitters without gaps, while m_ClipEmitters borrows them
// by clip number. If clip 1 of three is null, the owned entries are 0 and 1 and the borrowed ones
// are 0 and 2, with null at 1. It appends at m_nEmitters, so ReleaseEmitters must have run before.
BOOL CWaveOutPlayer::CreateEmitters(const std::vector<const AudioClip*>& clips, INT current)
{
    const INT count = std::min(static_cast<INT>(clips.size()), kMaxEmitters);
    for (INT i = 0; i < count; ++i) {
        if (!clips[i])
            continue;
        auto emitter = std::make_unique<AudioClipEmitter>(m_pComponent, *clips[i], 1);
        if (!emitter->IsValid())
            continue;
        m_ClipEmitters[i] = emitter.get();
        m_Emitters[m_nEmitters++] = std::move(emitter);
    }
    m_pMaster = m_ClipEmitters[0];
    // A selected track whose clip was dropped has no emitter: the calls for
    // the current track then do nothing.
    m_pCurrent = current >= 0 && current < count ? m_ClipEmitters[current] : nullptr;
    return TRUE;
}

void CWaveOutPlayer::ReleaseEmitters()
{
    for (INT i = 0; i < m_nEmitters; ++i) {
        m_Emitters[i]->Stop();
        m_Emitters[i].reset();
    }
    m_nEmitters = 0;
    // The borrowed pointers are cleared together with the emitters they pointed at, including the
    // master and the current track.
    m_ClipEmitters.fill(nullptr);
    m_pMaster = nullptr;
    m_pCurrent = nullptr;
}

// Null for a number out of range and for a clip that got no emitter, so callers test only the
// result.
AudioClipEmitter* CWaveOutPlayer::GetEmitter(INT clip) const
{
    return clip >= 0 && clip < kMaxEmitters ? m_ClipEmitters[clip] : nullptr;
}

void CWaveOutPlayer::SetVolume(INT volume, INT clip)
{
    if (AudioClipEmitter* emitter = GetEmitter(clip))
        emitter->SetVolume(std::clamp(volume, 0, AudioClipEmitter::kMaxVolume));
}

INT CWaveOutPlayer::SetEmitterStart(INT ms, INT clip)
{
    AudioClipEmitter* emitter = GetEmitter(clip);
    if (!emitter)
        return 0;
    emitter->SetStart(ms);
    return 1;
}

void CWaveOutPlayer::SetAudible(INT audible, INT clip)
{
    if (AudioClipEmitter* emitter = GetEmitter(clip))
        emitter->SetMuted(audible ? 0 : 1);
}

void CWaveOutPlayer::SelectEmitter(INT clip) { m_pCurrent = GetEmitter(clip); }

void CWaveOutPlayer::ReloadEnvelope(const AudioClip& clip)
{
    if (m_pCurrent)
        m_pCurrent->ReloadEnvelope(clip);
}

// Compares addresses only and never reads the header, so it can be asked about a buffer that has
// already been freed.
BOOL CWaveOutPlayer::IsOwnBuffer(const WAVEHDR* header) const
{
    return header && std::find(m_Headers.begin(), m_Headers.end(), header) != m_Headers.end();
}

// Also true when there are no emitters.
BOOL CWaveOutPlayer::AllStopped() const
{
    for (INT i = 0; i < m_nEmitters; ++i)
        if (m_Emitters[i]->GetState() != AUDIO_CONTROL_STOP)
            return FALSE;
    return TRUE;
}

void CWaveOutPlayer::SendLevels(const BYTE* data)
{
    HWND window = m_pOwner ? m_pOwner->GetSafeHwnd() : nullptr;
    if (!window)
        return;
    // Cuts the block to whole frames: 4410 bytes hold 1102 frames of 4 bytes, so the limit is
    // 4408.
    const DWORD limit = (m_nBlockSize / 2 * 2 / m_Format.nBlockAlign) * 4;
    // SendMessage waits for the window, so the pointers into the buffer stay valid while it reads
    // them; the window must not keep them.
    for (DWORD at = 0; at < limit; at += kLevelStep)
        ::SendMessage(window, WM_AUDIO_LEVEL, 0, reinterpret_cast<LPARAM>(data + at));
}

// Returns 0 for a buffer or device that is not this player's and 1 otherwise.
INT CWaveOutPlayer::OnBufferDone(WAVEHDR* header, HWAVEOUT device)
{
    // A completion of another device (a player closed before this one was
    // made, whose buffer may have had this one's address) is not this one's.
    if (device && device != m_hWaveOut)
        return 0;
    // While closing, a returned buffer is freed and taken off the list instead of being filled and
    // queued again.
    if (m_bClosing) {
        if (!IsOwnBuffer(header))
            return 0;
        waveOutUnprepareHeader(m_hWaveOut, header, sizeof(WAVEHDR));
        HeapFree(m_hHeap, 0, header->lpData);
        HeapFree(m_hHeap, 0, header);
        std::erase(m_Headers, header);
        return 1;
    }
    if (!m_hWaveOut || !m_hHeap)
        return 1;
    if (!IsOwnBuffer(header))
        return 0;
    // Every emitter stopped: the device pauses once the buffers still
    // holding the last of the mix have played, not before (that would cut
    // off the end of the sound).
    m_nSilentReturns = AllStopped() ? m_nSilentReturns + 1 : 0;
    // The count starts again as soon as one emitter is not stopped, so only an unbroken round of
    // all buffers pauses the device.
    if (m_nSilentReturns >= m_nBuffers)
        waveOutPause(m_hWaveOut);
    const HRESULT filled = m_pListener ? m_pListener->Fill(header->lpData) : E_UNEXPECTED;
    // The buffer is queued again even if filling failed. One that was kept back would never be
    // reported as done and would be lost to the ring.
    waveOutPrepareHeader(m_hWaveOut, header, sizeof(WAVEHDR));
    const MMRESULT written = waveOutWrite(m_hWaveOut, header, sizeof(WAVEHDR));
    if (written == MMSYSERR_NOERROR && SUCCEEDED(filled) && m_pMaster) {
        INT playing = 0;
        // The position follows the master's timeline and not the number of buffers played, and is
        // held at the end of the range.
        m_pMaster->GetTimelinePosition(&m_nPosition, &playing);
        m_nPosition = std::min(m_nPosition, m_nEnd);
        m_bPlaying = playing;
        SendLevels(reinterpret_cast<const BYTE*>(header->lpData));
    }
    for (INT i = 0; i < m_nEmitters; ++i)
        if (m_Emitters[i]->GetState() == AUDIO_CONTROL_STOP) {
            m_Emitters[i]->UpdateFinished();
            break;
        }
    BOOL anyPlaying = FALSE;
    for (INT i = 0; i < m_nEmitters; ++i)
        anyPlaying = anyPlaying || m_Emitters[i]->IsActive();
    // Emitters count time from the start of the master's range, hence the subtraction.
    if (anyPlaying)
        for (INT i = 0; i < m_nEmitters; ++i)
            m_Emitters[i]->Update(m_nPosition - m_nStart);
    return 1;
}

INT CWaveOutPlayer::Play(INT)
{
    if (!m_pMaster)
        return 0;
    // Silent returns counted earlier must not add to new ones and pause the device too soon after
    // this start.
    m_nSilentReturns = 0;
    // A paused master means the whole player was paused, so playback goes on where it was without
    // seeking or emptying the queue.
    if (m_pMaster->GetState() == AUDIO_CONTROL_PAUSE)
        return Resume();
    // With the range starting at 500 ms and the position at 1500 ms, the emitters start at 1000
    // ms.
    const INT timeline = m_nPosition - m_nStart;
    for (INT i = 0; i < m_nEmitters; ++i) {
        m_Emitters[i]->SeekTimeline(timeline);
        m_Emitters[i]->StartAt(timeline);
    }
    m_bPlaying = 1;
    // The device's queue holds no mix of this position (the silence queued
    // at open, the mix of the emitters before a load, or what was filled
    // while stopped before a seek): it comes back at once and is filled
    // with the mix from here, instead of playing first.
    if (m_hWaveOut && !m_bPrimed)
        waveOutReset(m_hWaveOut);
    m_bPrimed = 1;
    if (m_hWaveOut)
        waveOutRestart(m_hWaveOut);
    return 1;
}

INT CWaveOutPlayer::Stop()
{
    m_bPlaying = 0;
    // Pausing keeps the queued buffers in the device. m_bPrimed is left alone, so a Play without a
    // seek or load in between continues with them.
    if (m_hWaveOut)
        waveOutPause(m_hWaveOut);
    for (INT i = 0; i < m_nEmitters; ++i)
        m_Emitters[i]->StopRemember();
    return 1;
}

INT CWaveOutPlayer::Pause()
{
    // Only sounding emitters pause: one that has not reached its start yet
    // stays stopped, so that resuming does not start it early.
    for (INT i = 0; i < m_nEmitters; ++i)
        if (m_Emitters[i]->IsActive())
            m_Emitters[i]->Pause();
    if (m_hWaveOut)
        waveOutPause(m_hWaveOut);
    return 1;
}

INT CWaveOutPlayer::Resume()
{
    // The counterpart of Pause: emitters that were stopped at that time are left stopped.
    for (INT i = 0; i < m_nEmitters; ++i)
        if (m_Emitters[i]->IsRangeSet() && m_Emitters[i]->GetState() == AUDIO_CONTROL_PAUSE)
            m_Emitters[i]->Resume();
    m_bPlaying = 1;
    if (m_hWaveOut)
        waveOutRestart(m_hWaveOut);
    return 1;
}

INT CWaveOutPlayer::SetLoopCount(INT count)
{
    // A negative count is taken as 0, because the emitter expects an unsigned number.
    if (m_pCurrent)
        m_pCurrent->SetLoopCount(static_cast<DWORD>(std::max(count, 0)));
    return 0;
}

INT CWaveOutPlayer::ToggleCurrentLoop()
{
    if (m_pCurrent)
        m_pCurrent->ToggleLoop();
    return 0;
}

INT CWaveOutPlayer::IsCurrentPlaying()
{
    return m_pCurrent && m_pCurrent->GetState() == AUDIO_CONTROL_PLAY ? 1 : 0;
}

// Positions are in milliseconds on the master's scale, between m_nStart and m_nEnd. The return
// value is 0 after a move and 1 for an unknown type, which resets the device and leaves the
// position alone.
INT CWaveOutPlayer::Seek(INT type, INT ms, INT, INT, INT* position, INT step)
{
    // The master gives the range; the selected track need not have an
    // emitter.
    if (!m_pMaster)
        return 0;
    INT target = m_nPosition;
    switch (type) {
    case kSeekBack:
        // From 1200 with a start of 1000, a step of 150 gives 1050, while a step of 500 would pass
        // the start and gives 1000.
        target = step < m_nPosition - m_nStart ? m_nPosition - step : m_nStart;
        break;
    case kSeekStart:
        target = m_nStart;
        break;
    case kSeekEnd:
        target = m_nEnd;
        break;
    case kSeekForward:
        target = std::min(m_nPosition + step, m_nEnd);
        break;
    case kSeekTo:
        // The upper bound is raised to the start if need be, since std::clamp requires its bounds
        // in order.
        target = std::clamp(ms, m_nStart, std::max(m_nStart, m_nEnd));
        break;
    default:
        if (m_hWaveOut)
            waveOutReset(m_hWaveOut);
        return 1;
    }
    m_nPosition = target;
    m_bPrimed = 0;
    if (position)
        *position = target;
    // The emitters move before the device is reset: the buffers that reset returns are filled
    // again and must get the mix from the new place.
    for (INT i = 0; i < m_nEmitters; ++i)
        m_Emitters[i]->SeekTimeline(target - m_nStart);
    if (m_hWaveOut)
        waveOutReset(m_hWaveOut);
    return 0;
}

INT CWaveOutPlayer::GetPosition()
{
    if (!m_pMaster)
        return 0;
    // Asks the master and does not rely on the last buffer return, so m_nPosition and m_bPlaying
    // are brought up to date here too.
    INT playing = 0;
    INT position = 0;
    m_pMaster->GetTimelinePosition(&position, &playing);
    m_nPosition = std::min(position, m_nEnd);
    m_bPlaying = playing;
    // When nothing plays the owner gets a level message with a null pointer in place of samples,
    // so its handler has to accept null.
    if (!playing && m_pOwner && m_pOwner->GetSafeHwnd())
        ::SendMessage(m_pOwner->GetSafeHwnd(), WM_AUDIO_LEVEL, 0, 0);
    return m_nPosition;
}

INT CWaveOutPlayer::GetPausePosition()
{
    return m_pMaster ? static_cast<INT>(m_pMaster->GetResumePoint() * 1000.0f + 0.5f) : 0;
}

// The device must have given the buffers back first, as Close ensures with its reset; a header
// still queued cannot be unprepared. The data is freed before the header because the header holds
// its address.
void CWaveOutPlayer::FreeBuffers()
{
    for (WAVEHDR* header : m_Headers) {
        if (m_hWaveOut)
            waveOutUnprepareHeader(m_hWaveOut, header, sizeof(WAVEHDR));
        if (m_hHeap) {
            HeapFree(m_hHeap, 0, header->lpData);
            HeapFree(m_hHeap, 0, header);
        }
    }
    m_Headers.clear();
}

INT CWaveOutPlayer::Close()
{
    // Set before the reset, so that a buffer coming back from it is not filled and queued again.
    m_bClosing = 1;
    if (m_hWaveOut)
        waveOutReset(m_hWaveOut);
    // The completions that reset posted arrive later and find no buffer of
    // the player's any more: they are ignored.
    FreeBuffers();
    if (m_hWaveOut) {
        // Closing fails while buffers are still queued, which is why the reset and FreeBuffers
        // come first. The heap goes after the buffers allocated from it, and the handles are set
        // to null so that a second Close skips these steps.
        waveOutClose(m_hWaveOut);
        m_hWaveOut = nullptr;
    }
    if (m_hHeap) {
        HeapDestroy(m_hHeap);
        m_hHeap = nullptr;
    }
    ReleaseEmitters();
    m_bUsable = 0;
    return 1;
}
