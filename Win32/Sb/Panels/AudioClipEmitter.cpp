/*
 * Turns an AudioClip's settings into calls on one IAudioRenderEmitter. The constructor opens the
 * file, trims the range and applies start, volume, loops and mute. From then on Update takes a
 * time-line position, refreshes the cached status and range, and either starts play or moves the
 * source along its envelope. Volume and fades share one output, the z coordinate, so the last SetZ
 * wins. The file time reached is the component's position plus m_fResume, and it is right only
 * when ReadStatus has run just before.
 */
#include "Win32/Sb/Panels/AudioClipEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Com/ComApi.h"
#include "Platform/Win/Kernel/ShortPath.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/AudioEnvelopePoint.h"
#include "Win32/Sb/Panels/AudioMessage.h"

namespace {

constexpr UINT kNoComponentMessage = 4358;
constexpr UINT kFileRefusedMessage = 2022;
constexpr UINT kEmptyRangeMessage = 32862;
constexpr DWORD kEmitterFlags = 13;
constexpr DWORD kEmitterValue = 50;

constexpr INT kSilentKind = 0;
// For these segment kinds ApplyEnvelope puts the source back at m_Position, whatever the clip's
// volume is.
constexpr INT kKeepKinds[] = {9, 10};

} // namespace

AudioClipEmitter::AudioClipEmitter(IUnknown* engine, const AudioClip& clip, INT) : m_pEngine(engine)
{
    CString file = clip.GetConvertedPath();
    if (file.IsEmpty())
        file = clip.GetSourcePath();
    char shortPath[MAX_PATH + 1];
    if (GetShortPathNameA(file, shortPath, MAX_PATH) > 0 && std::strlen(shortPath) < MAX_PATH)
        file = shortPath;
    m_bValid = Open(file, static_cast<float>(clip.GetInPoint() * 0.001), static_cast<float>(clip.GetOutPoint() * 0.001));
    if (!m_bValid)
        return;
    SetStart(clip.GetStartOffset());
    CopySegments(clip);
    m_nVolume = clip.GetVolume();
    SetVolume(m_nVolume);
    // A loop count of 0 repeats without end, and UpdateFinished does not report it as finished.
    // This has to follow Open, which sets the count to 1.
    m_nLoops = clip.GetRepeat() ? 0 : 1;
    // The panel flag means audible, so it is inverted to get the mute state.
    SetMuted(clip.GetPanelFlag() ? 0 : 1);
}

AudioClipEmitter::~AudioClipEmitter()
{
    if (m_pEmitter)
        m_pEmitter->Release();
}

BOOL AudioClipEmitter::Open(const char* file, float start, float end)
{
    m_hr = CoCreateInstance(CLSID_AudioRenderEmitter, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioRenderEmitter,
                            reinterpret_cast<void**>(&m_pEmitter));
    if (FAILED(m_hr) || !m_pEmitter) {
        ShowAudioMessage(kNoComponentMessage);
        return FALSE;
    }
    AudioEmitterDesc desc{};
    desc.size = sizeof(desc);
    desc.flags = kEmitterFlags;
    // The descriptor was zeroed and one byte is left over, so the name stays terminated. A longer
    // path is cut off.
    std::strncpy(desc.name, file, sizeof(desc.name) - 1);
    desc.value = kEmitterValue;
    m_hr = m_pEmitter->Open(&desc, m_pEngine);
    if (FAILED(m_hr)) {
        ShowAudioMessage(kFileRefusedMessage, file);
        return FALSE;
    }
    m_pEmitter->GetId(&m_nId);
    m_nLoops = 1;
    m_pEmitter->SetRangeModel(&m_Model);
    m_fFadeDistance = 2.0f * m_Model.farDistance;
    m_pEmitter->SetPosition(&m_Position);
    m_pEmitter->SetDirection(&m_Direction);

    ReadStatus();
    m_fTotalLength = m_Status.length;
    m_nLoops = 1;
    m_pEmitter->GetRange(&m_fRangeStart, &m_fRangeEnd);
    // An end of 0 is taken as no range set, and the whole file stands in for it.
    if (m_fRangeEnd == 0.0f)
        m_fRangeEnd = m_fTotalLength;

    // Keeps the range inside the file and in order. With a 10 s file, a wish for 2 to 15 s becomes
    // 2 to 10 s.
    m_fRangeStart = std::clamp(start, 0.0f, m_fRangeEnd);
    m_fRangeEnd = std::max(m_fRangeStart, std::min(end, m_fTotalLength));
    m_fResume = m_fRangeStart;
    m_fRangeEnd = std::min(m_fRangeEnd, m_fTotalLength);
    m_bRangeSet = FALSE;
    if (m_fRangeStart < m_fTotalLength && start >= 0.0f && start < end) {
        m_hr = m_pEmitter->SetRange(m_fRangeStart, m_fRangeEnd);
        float readStart = 0.0f;
        float readEnd = 0.0f;
        // The range is read back because an accepted call may still leave an empty range, and that
        // counts as a failure.
        m_pEmitter->GetRange(&readStart, &readEnd);
        if (readStart == readEnd)
            ShowAudioMessage(kEmptyRangeMessage);
        else
            m_bRangeSet = SUCCEEDED(m_hr);
    } else if (start >= end) {
        // The clip's in and out points meet: nothing to play.
        ShowAudioMessage(kEmptyRangeMessage);
    }
    // Control overwrites m_hr, so the result below covers this stop, while m_bRangeSet has kept
    // the outcome of SetRange.
    Control(AUDIO_CONTROL_STOP, m_fRangeStart);
    return m_bRangeSet && SUCCEEDED(m_hr);
}

void AudioClipEmitter::CopySegments(const AudioClip& clip)
{
    m_Segments.clear();
    // m_pSegment points into m_Segments, so it must be dropped before the vector is filled again.
    m_pSegment = nullptr;
    m_nSegment = -1;
    auto& source = const_cast<AudioClip&>(clip);
    for (INT i = 0; i < clip.GetEnvelopePointCount(); ++i)
        if (const AudioEnvelopePoint* point = source.GetEnvelopePoint(i))
            m_Segments.push_back({point->GetStart(), point->GetEnd(), point->GetKind()});
}

void AudioClipEmitter::ReadStatus()
{
    m_Status.size = sizeof(m_Status);
    if (m_pEmitter)
        m_pEmitter->GetStatus(&m_Status);
    else
        m_Status.state = AUDIO_CONTROL_STOP;
}

void AudioClipEmitter::ReadRange()
{
    if (!m_pEmitter)
        return;
    m_pEmitter->GetRange(&m_fRangeStart, &m_fRangeEnd);
    if (m_fRangeEnd == 0.0f)
        m_fRangeEnd = m_fTotalLength;
}

// The transport methods all pass through here, so a changed loop count reaches the component with
// the next command.
void AudioClipEmitter::Control(DWORD control, float start)
{
    if (m_pEmitter)
        m_hr = m_pEmitter->Control(control, m_nLoops, start);
}

void AudioClipEmitter::SetZ(float z)
{
    if (!m_pEmitter)
        return;
    // The position is read first so that x and y keep their values when z changes.
    AudioVector at{};
    m_pEmitter->GetPosition(&at);
    at.z = z;
    m_pEmitter->SetPosition(&at);
}

// Distance grows with the negative logarithm of the volume. Full volume gives log 1 = 0 and so the
// near distance. With near 1 and far 4, volume 512 would give 1 + 0.693 * 3 * 0.5, about 2.04.
// Leaving early at 0 also avoids the logarithm of zero.
float AudioClipEmitter::Distance(INT volume)
{
    AudioRangeModel model{};
    model.size = sizeof(model);
    if (m_pEmitter)
        m_pEmitter->GetRangeModel(&model);
    volume = std::clamp(volume, 0, m_nVolumeMax);
    // Volume 0 is not heard at all: the silent distance, not the far one.
    if (volume <= 0)
        return kSilentDistance;
    return static_cast<float>(m_Model.nearDistance -
                              std::log(static_cast<double>(volume) / m_nVolumeMax) *
                                  (model.farDistance - m_Model.nearDistance) * 0.5);
}

void AudioClipEmitter::SetVolume(INT volume)
{
    SetZ(Distance(volume));
    m_nVolume = volume;
}

void AudioClipEmitter::SetMuted(INT muted)
{
    if (m_pEmitter)
        m_pEmitter->SetMute(muted ? 1 : 0);
}

void AudioClipEmitter::SetLoopCount(DWORD count) { m_nLoops = std::min(count, kMaxLoops); }

void AudioClipEmitter::SetStart(INT milliseconds)
{
    m_nStartMs = milliseconds;
    m_fStart = static_cast<float>(milliseconds * 0.001);
}

void AudioClipEmitter::Play() { Control(AUDIO_CONTROL_PLAY, m_fResume); }
void AudioClipEmitter::Pause() { Control(AUDIO_CONTROL_PAUSE, m_fResume); }
void AudioClipEmitter::Resume() { Control(AUDIO_CONTROL_RESUME, m_fResume); }
void AudioClipEmitter::Stop() { Control(AUDIO_CONTROL_STOP, m_fResume); }

DWORD AudioClipEmitter::GetState()
{
    ReadStatus();
    return m_Status.state;
}

BOOL AudioClipEmitter::IsActive()
{
    const DWORD state = GetState();
    return state == AUDIO_CONTROL_PLAY || state == AUDIO_CONTROL_RESUME;
}

void AudioClipEmitter::GetTimelinePosition(INT* milliseconds, INT* playing)
{
    ReadStatus();
    const double seconds = std::min<double>(m_Status.position + m_fResume, m_fTotalLength);
    // Truncates after adding 0.05: a position held as 1233.99 ms reads as 1234, but 1233.5 stays
    // 1233.
    if (milliseconds)
        *milliseconds = static_cast<INT>(seconds * 1000.0 + 0.05);
    if (playing)
        *playing = m_Status.state == AUDIO_CONTROL_PLAY;
}

BOOL AudioClipEmitter::UpdateFinished()
{
    ReadStatus();
    m_bFinished = m_nLoops != 0 && m_nLoops == m_Status.loopsPlayed;
    return m_bFinished;
}

// Plays only inside the clip's window. With a start of 2000 and a range of 0.5 to 3.5 s, that is
// 2000 to 5000; an endless loop has no upper limit. The envelope is applied before Play so that
// the first sound already has its level.
void AudioClipEmitter::StartAt(INT timeline)
{
    const INT length = static_cast<INT>((m_fRangeEnd - m_fRangeStart) * 1000.0f + 0.5f);
    if (timeline < m_nStartMs || (m_nLoops != 0 && timeline > m_nStartMs + length))
        return;
    ApplyEnvelope();
    m_bRestart = FALSE;
    m_bStarted = TRUE;
    Play();
}

void AudioClipEmitter::Update(INT timeline)
{
    ReadStatus();
    ReadRange();
    if (UpdateFinished())
        return;
    if (IsActive() || timeline < m_nStartMs)
        ApplyEnvelope();
    else
        StartAt(timeline);
}

void AudioClipEmitter::SeekTimeline(INT timeline)
{
    ReadStatus();
    ReadRange();
    const double seconds = timeline * 0.001;
    // The resume point is a time of the file: the clip's own in point plus
    // the time since the clip's start.
    if (seconds < m_fStart || seconds > m_fStart + (m_fRangeEnd - m_fRangeStart))
        m_fResume = m_fRangeStart;
    else
        m_fResume = static_cast<float>(m_fRangeStart + (seconds - m_fStart));
}

void AudioClipEmitter::StopRemember()
{
    m_bRestart = FALSE;
    ReadStatus();
    // Must come before Stop, which passes m_fResume on as its start position.
    m_fResume = std::min(m_Status.position + m_fResume, m_fRangeEnd);
    Stop();
}

void AudioClipEmitter::PauseIfStopped()
{
    if (GetState() == AUDIO_CONTROL_STOP)
        Pause();
}

void AudioClipEmitter::ResumeIfSet()
{
    if (m_bRangeSet)
        Resume();
}

void AudioClipEmitter::Restart()
{
    if (!m_bRangeSet)
        return;
    ApplyEnvelope();
    ReadRange();
    m_bRestart = FALSE;
    Play();
}

void AudioClipEmitter::ToggleLoop()
{
    m_nLoops = m_nLoops == 0 ? 1 : 0;
    ReadStatus();
    if (m_Status.state == AUDIO_CONTROL_STOP) {
        Restart();
        return;
    }
    PauseIfStopped();
    // Moves the resume point forward by what has been played, so that Play goes on from there with
    // the new loop count.
    m_fResume = m_Status.position + m_fResume;
    Play();
}

void AudioClipEmitter::ReloadEnvelope(const AudioClip& clip)
{
    const BOOL active = IsActive();
    if (active)
        PauseIfStopped();
    CopySegments(clip);
    if (active)
        Restart();
}

// Takes the first segment that ends after the current file time, which relies on the segments
// being in time order. Past the last one the plain volume is restored; before the start of the one
// found, the source stays where it is.
void AudioClipEmitter::ApplyEnvelope()
{
    ReadStatus();
    const double t = (m_Status.position + m_fResume) * 1000.0;
    m_pSegment = nullptr;
    m_nSegment = -1;
    for (size_t i = 0; i < m_Segments.size(); ++i)
        if (m_Segments[i].end > t) {
            m_pSegment = &m_Segments[i];
            m_nSegment = static_cast<INT>(i);
            break;
        }
    if (!m_pSegment || t < m_pSegment->start) {
        if (!m_pSegment)
            SetVolume(m_nVolume);
        return;
    }
    const double span = m_pSegment->end - m_pSegment->start;
    const double d = t - m_pSegment->start;
    const double D = m_fFadeDistance;
    const double floor = Distance(m_nVolume);
    // A fade moves the source evenly over the segment but no nearer than the clip's volume puts
    // it. With D = 8 and a span of 2000 ms, 500 ms into a fade-in gives 8 - 2 = 6, and 1500 ms
    // into a fade-out also gives 6. A segment of no length gives D for a fade-in and the volume's
    // distance for a fade-out.
    switch (m_pSegment->kind) {
    case kSilentKind:
        SetZ(kSilentDistance);
        break;
    case AudioEnvelopePoint::kFadeIn:
        SetZ(static_cast<float>(std::max(std::min(span > 0 ? D - D * d / span : D, D), floor)));
        break;
    case AudioEnvelopePoint::kFadeOut:
        SetZ(static_cast<float>(std::max(std::min(span > 0 ? D * d / span : 0.0, D), floor)));
        break;
    default:
        if (std::find(std::begin(kKeepKinds), std::end(kKeepKinds), m_pSegment->kind) != std::end(kKeepKinds) &&
            m_pEmitter)
            m_pEmitter->SetPosition(&m_Position);
        break;
    }
}
