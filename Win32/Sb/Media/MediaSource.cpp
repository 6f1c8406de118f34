/*
 * Gives media sources their shared behaviour: position arithmetic, sound block sizes, fade timing
 * and plain answers for what a source does not override. The base reads no stream, so its frame
 * and sound calls return null without reporting failure. Seek works from the length and the frame
 * times, so these have to be set before it. The fade tests compare the delay and the position with
 * the same values, and each sets a flag so that it reports only once.
 */
#include "Win32/Sb/Media/MediaSource.h"

#include <cmath>
#include <new>

#include "Platform/Win/Base/WinError.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/WaveBuffer.h"

namespace {

CMediaTime FromSeconds(double seconds)
{
    CMediaTime time;
    time.SetSeconds(seconds);
    return time;
}

} // namespace

CMediaSource::CMediaSource() = default;

CMediaSource::~CMediaSource() = default;

CWaveBuffer* CMediaSource::MakeSoundBlock(const WAVEFORMATEX* format)
{
    if (format == nullptr)
        return nullptr;
    if (!m_SoundPeriod.IsSet())
        return new (std::nothrow) CWaveBuffer(m_tFrame, format);
    // Bytes of one sample across all channels: 16-bit stereo gives 16 / 8 * 2 = 4.
    const DWORD frameBytes = DWORD{format->wBitsPerSample} / 8 * format->nChannels;
    // The block number selects the share of sound and moves on with each call, so an extra call
    // for the same frame would use up the next frame's share.
    const DWORD samples = m_SoundPeriod.SamplesOf(format->nSamplesPerSec, m_nSoundBlocks++);
    return new (std::nothrow) CWaveBuffer(format, nullptr, samples * frameBytes);
}

DWORD CMediaSource::MostSoundSamples(DWORD rate) const
{
    return m_SoundPeriod.MostSamples(rate);
}

void CMediaSource::SetStretch(INT)
{
    m_bStretch = 1;
}

void CMediaSource::SetInOut(CMediaTime in, CMediaTime out)
{
    if (out.GetSeconds() > in.GetSeconds()) {
        // The out point is kept only as a length: 2 s to 5 s gives 3 s. The position does not
        // move; SeekToStart does that.
        m_tLength = out - in;
        m_tIn = in;
    }
}

CMediaTime CMediaSource::SetStartPosition(CMediaTime time)
{
    // The start is the position Seek settled on, which may lie before the time asked for.
    m_tStart = Seek(time);
    return m_tStart;
}

// The frame index is a full 64-bit count: a 16-bit one wrapped after 65,535
// frames (36 minutes at 30 frames per second).
CMediaTime CMediaSource::Seek(CMediaTime time)
{
    const double t = time.GetSeconds();
    const double length = m_tLength.GetSeconds();
    const double sourceFrame = m_tSourceFrame.GetSeconds();
    const double outputFrame = m_tFrame.GetSeconds();
    LONGLONG index = 0;
    if (t > 0.0) {
        // Inside the length the frame that holds t is taken: with 0.04 s frames, 0.13 s gives
        // index 3 and position 0.12 s. Beyond it the last frame is taken, counted in output
        // frames: 10 s of 0.04 s frames gives 250 - 1 = 249.
        if (length >= t)
            // The nudge keeps a time computed as index x frame time from
            // rounding down to the frame before.
            index = sourceFrame > 0.0 ? static_cast<LONGLONG>(std::floor(t / sourceFrame + 1e-9)) : 0;
        else
            index = outputFrame > 0.0 ? static_cast<LONGLONG>(length / outputFrame + 0.5) - 1 : 0;
    }
    // A length under half an output frame rounds to 0 frames, which makes the index -1.
    if (index < 0)
        index = 0;
    m_tPosition = FromSeconds(sourceFrame * static_cast<double>(index));
    // Every seek clears the end flag, even one that lands on the last frame.
    m_bAtEnd = 0;
    return m_tPosition;
}

CMediaTime CMediaSource::SetFrameTime(CMediaTime frameTime)
{
    m_tFrame = frameTime;
    return m_tFrame;
}

CGfxSize CMediaSource::SetOutputSize(CGfxSize size)
{
    m_nOutWidth = size.cx;
    m_nOutHeight = size.cy;
    return size;
}

void CMediaSource::SetFailed(INT failed)
{
    m_bFailed = failed;
}

MediaFrame* CMediaSource::GetAudio(INT* failed, WAVEFORMATEX*, INT)
{
    // Cleared so that the null result reads as "nothing here" and not as an error; GetFrame and
    // GetNativeFrame do the same.
    if (failed != nullptr)
        *failed = 0;
    return nullptr;
}

MediaFrame* CMediaSource::GetFrame(INT* failed, INT, INT, WAVEFORMATEX*)
{
    if (failed != nullptr)
        *failed = 0;
    return nullptr;
}

MediaFrame* CMediaSource::GetNativeFrame(INT* failed, INT, INT)
{
    if (failed != nullptr)
        *failed = 0;
    return nullptr;
}

double CMediaSource::GetRelativePosition()
{
    return (m_tPosition - m_tIn).GetSeconds();
}

INT CMediaSource::IsAtEnd()
{
    return m_bAtEnd;
}

CMediaTime CMediaSource::SeekToStart()
{
    return Seek(m_tIn);
}

CMediaTime CMediaSource::GetInPoint()
{
    return m_tIn;
}

CMediaTime CMediaSource::Rewind()
{
    // Goes to time 0 of the media, not to the in point as SeekToStart does.
    return Seek(CMediaTime(0, 0, 0, 0.0, m_tPosition.m_nUnitsPerSecond));
}

// The base answers open, with video and without sound; a source for which this does not hold has
// to override these tests.
INT CMediaSource::IsOpen()
{
    return 1;
}

INT CMediaSource::HasVideo()
{
    return 1;
}

INT CMediaSource::HasAudio()
{
    return 0;
}

INT CMediaSource::HasEvents()
{
    return 0;
}

INT CMediaSource::HasImageMaps()
{
    return 0;
}

INT CMediaSource::HasProperties()
{
    return 0;
}

LPCSTR CMediaSource::GetProperties()
{
    return m_pszProperties;
}

LPCSTR CMediaSource::GetAuthor()
{
    return m_pszAuthor;
}

LPCSTR CMediaSource::GetTitle()
{
    return m_pszTitle;
}

LPCSTR CMediaSource::GetRights()
{
    return m_pszRights;
}

INT CMediaSource::GetAudioFormat(WAVEFORMATEX*)
{
    return 0;
}

WAVEFORMATEX* CMediaSource::GetNativeAudioFormat()
{
    return nullptr;
}

BITMAPINFOHEADER* CMediaSource::GetVideoHeader()
{
    return nullptr;
}

INT CMediaSource::GetVideoSubtype(GUID*)
{
    return 0;
}

SHORT CMediaSource::Close()
{
    return 0;
}

void CMediaSource::InitFromAudioClip(AudioClip* clip)
{
    if (clip == nullptr)
        return;
    // Set through the virtual setters, so a source that overrides one receives the clip's value.
    // Mute is not taken from the clip.
    SetLoop(clip->GetRepeat());
    SetFadeIn(clip->GetFadeIn());
    SetFadeOut(clip->GetFadeOut());
    SetVolume(clip->GetVolume());
}

INT CMediaSource::GetLoop()
{
    return m_bLoop;
}

void CMediaSource::SetLoop(INT loop)
{
    m_bLoop = loop;
}

void CMediaSource::SetFadeIn(INT fadeIn)
{
    m_bFadeIn = fadeIn;
}

INT CMediaSource::GetFadeIn()
{
    return m_bFadeIn;
}

void CMediaSource::SetFadeOut(INT fadeOut)
{
    m_bFadeOut = fadeOut;
}

INT CMediaSource::GetFadeOut()
{
    return m_bFadeOut;
}

void CMediaSource::SetMute(INT mute)
{
    m_bMute = mute;
}

INT CMediaSource::GetMute()
{
    return m_bMute;
}

void CMediaSource::SetVolume(INT volume)
{
    m_nVolume = volume;
}

INT CMediaSource::GetVolume()
{
    return m_nVolume;
}

INT CMediaSource::FadeInStarts()
{
    // With 0.04 s frames a delay of 0.04 s is due now, while one of 0.05 s is not.
    if (!m_bFadeIn || m_bFadeInDue || m_tDelay.GetSeconds() > m_tFrame.GetSeconds())
        return 0;
    m_bFadeInDue = 1;
    return 1;
}

namespace {

// The fade-out's length in milliseconds for a range of `length`: a second,
// or half a range shorter than two.
LONGLONG FadeOutMilliseconds(LONGLONG length) { return length < 2000 ? length / 2 : 1000; }

} // namespace

// A 5,000 ms range fades for 1,000 ms from 4.0 s; a 1,500 ms range fades for 750 ms from 0.75 s.
// No flag is set, so it can be asked repeatedly, unlike FadeOutStarts.
double CMediaSource::FadeOutStart(float* seconds) const
{
    if (!m_bFadeOut)
        return -1.0;
    const LONGLONG length = m_tLength.GetMilliseconds();
    const LONGLONG fade = FadeOutMilliseconds(length);
    if (seconds != nullptr)
        *seconds = static_cast<float>(fade) / 1000.0f;
    return static_cast<double>(length - fade) / 1000.0;
}

INT CMediaSource::FadeOutStarts(float* seconds)
{
    if (!m_bFadeOut)
        return 0;
    const LONGLONG length = m_tLength.GetMilliseconds();
    const LONGLONG fade = FadeOutMilliseconds(length);
    // Filled before the test, so the caller gets the length even when the answer is 0; with the
    // fade-out off it is left untouched.
    if (seconds != nullptr)
        *seconds = static_cast<float>(fade) / 1000.0f;
    // Measured from the in point, as the length is: with the in point at 10 s and a 5 s range, the
    // fade is due from position 14 s.
    if (m_bFadeOutDue || (m_tPosition - m_tIn).GetMilliseconds() < length - fade)
        return 0;
    m_bFadeOutDue = 1;
    return 1;
}

void CMediaSource::SetEffects(const EffectList*) {}

HRESULT CMediaSource::SeekGraph(CMediaTime)
{
    return E_FAIL;
}

void CMediaSource::SetStartTime(const CMediaTime& delay)
{
    // FadeInStarts watches this value, which counts down; m_tDelayTotal keeps the full delay.
    m_tDelay = delay;
    m_tDelayTotal = delay;
}

void CMediaSource::GetFrameSize(INT* width, INT* height) const
{
    if (width != nullptr)
        *width = m_nSourceWidth;
    if (height != nullptr)
        *height = m_nSourceHeight;
}
