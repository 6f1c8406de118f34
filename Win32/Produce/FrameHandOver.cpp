#include "Win32/Produce/FrameHandOver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/Win/User/MessageBox.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/ProductionAudioMixer.h"
#include "Win32/Produce/ProductionDisplay.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Sb/Media/WaveBuffer.h"
#include "Win32/Utils/FileUtils.h"

namespace {

constexpr UINT kLowDiskQuestion = 2047;
// Free gaps between blocked stretches shorter than this are not copied.
constexpr double kShortestSmartRange = 0.5;

struct Interval {
    double start;
    double end;
};

CMediaTime FromSeconds(double seconds)
{
    CMediaTime time;
    time.SetSeconds(seconds);
    return time;
}

// The drive part of a folder: the text before its first ':', else before
// its first '\'.
CString DriveOf(const CString& folder)
{
    const int colon = folder.Find(':');
    if (colon >= 0)
        return folder.Left(colon);
    const int backslash = folder.Find('\\');
    return backslash >= 0 ? folder.Left(backslash) : folder;
}

// The folder the movie is written to; the current one for a bare name.
CString FolderOf(const CString& path)
{
    const CString folder = FolderOfPath(path);
    return folder.IsEmpty() ? CString(".") : folder;
}

} // namespace

int CProducer::WithWriterFailure(int result) const
{
    if (result != kProduceWriteFailed || !m_pWriter)
        return result;
    switch (m_pWriter->GetFailure()) {
    case kWriterFailureSound:
        return kProduceSoundRefused;
    case kWriterFailurePictures:
        return kProducePicturesRefused;
    case kWriterFailureFilters:
        return kProduceWriterError;
    default:
        return result;
    }
}

int CProducer::MapWriterCode(int code)
{
    switch (code) {
    case kWriterOk:
    case kWriterClosed:
        return 0;
    case kWriterOpenFailed:
        return kProduceOpenFailed;
    case kWriterStopped:
        return kProduceStopped;
    case kWriterFrameFailed:
        return kProduceWriteFailed;
    default:
        return kProduceFailed;
    }
}

void CProducer::SetClipTimes(CMediaSource* source, const CMediaTime& frameDuration, LONGLONG first, LONGLONG second)
{
    const CMediaTime in(0, 0, 0, static_cast<double>(first));
    const CMediaTime out(0, 0, 0, static_cast<double>(second));
    source->SetFrameTime(frameDuration);
    source->SetInOut(in, out);
    source->SetStartPosition(in);
}

int CProducer::PassToWriter(MediaFrame* frame)
{
    if (const int lowDisk = CheckLowDisk(); lowDisk != 0)
        return lowDisk;
    if (const int cancelled = CheckHandOverCancel(); cancelled != 0)
        return cancelled;
    const WAVEFORMATEX writerFormat = WriterAudioFormat();
    if (const int mixed = MixFrameAudio(frame, writerFormat); mixed != 0)
        return mixed;
    if (m_pDisplay != nullptr)
        ShowProgress(*frame);
    if (const int cancelled = CheckHandOverCancel(); cancelled != 0)
        return cancelled;

    const FramePlacement placement =
        PlaceFrame(m_pWriter->m_smartRanges, m_SoundPeriod, m_nFramesWritten, frame->m_bSample != 0);
    switch (placement.kind) {
    case FramePlacement::kInPlace:
        break;
    case FramePlacement::kAfterRepeats:
        RepeatCopiedFrame(frame->m_pImage, placement.repeatUntil, writerFormat);
        break;
    case FramePlacement::kEncodedInACopyRange:
        Log("PassToWriter: Dumb Frame in the wrong spot\r\n!", 0);
        return WriteAudioOnly(frame);
    case FramePlacement::kCopiedOutsideTheRanges:
        Log("PassToWriter: Smart Frame in the wrong spot!\r\n", 0);
        return WriteAudioOnly(frame);
    }
    return WriteFrame(*frame);
}

int CProducer::CheckLowDisk()
{
    if (m_nFramesWritten % 30 != 0 || m_nLowDiskLevel <= 0)
        return 0;
    const CString folder = FolderOf(m_strOutputName);
    ULONGLONG freeBytes = 0;
    // A failed query says nothing about the free space: go on.
    if (!m_freeSpace || !m_freeSpace(folder, &freeBytes))
        return 0;
    const ULONGLONG freeMegabytes = freeBytes / 1000000;
    if (freeMegabytes >= static_cast<ULONGLONG>(m_nLowDiskLevel))
        return 0;
    CString format;
    if (!format.LoadString(kLowDiskQuestion) || format.IsEmpty())
        format = "Less than %d MB are free on %s. Continue?";
    CString text;
    text.Format(format, m_nLowDiskLevel, static_cast<LPCSTR>(DriveOf(folder)));
    m_nLowDiskLevel = 0;
    if (CShellServices::Get().MessageBox(text, "", MB_YESNO) == IDYES)
        return 0;
    return m_pWriter->GetOutputType() >= CProductionSettings::kRealVideo ? kProduceStopped : kProduceCancelled;
}

int CProducer::CheckHandOverCancel()
{
    const int code = CheckCancel();
    if (code != 0) {
        CString text;
        text.Format("PassToWriter aborting Event(%d)\r\n", code);
        Log(text, 0);
    }
    return code;
}

WAVEFORMATEX CProducer::WriterAudioFormat() const
{
    PCMWAVEFORMAT format{};
    m_pWriter->GetAudioFormat(&format);
    return FormatExOf(format);
}

int CProducer::MixFrameAudio(MediaFrame* frame, const WAVEFORMATEX& writerFormat)
{
    if (m_bAudioOn) {
        if (const int updated = UpdateClipSources(); updated != 0)
            return updated;
        auto* mixed = new CWaveBuffer(m_tFrame * 2, &writerFormat);
        if (m_pMixer) {
            m_pMixer->Mix(frame->m_pAudio, mixed);
            // The last frame also takes what the mixer still holds: the
            // production's sound lasts exactly as long as its frames.
            if (m_nFramesWritten + 1 == m_nTotalFrames)
                m_pMixer->Flush(mixed, SoundSamplesBefore(m_nTotalFrames));
        }
        delete frame->m_pAudio;
        frame->m_pAudio = mixed;
    }
    // Every sound fades out, once, when the last second has come.
    if (m_tTotal.GetSeconds() - m_tCurrent.GetSeconds() < 1.0)
        m_bNearEnd = true;
    if (m_bNearEnd && !m_bFadeOutDone && m_pMixer) {
        m_pMixer->FadeOutAll(m_nTotalFrames - m_nFramesWritten);
        m_bFadeOutDone = true;
    }
    return 0;
}

int CProducer::UpdateClipSources()
{
    if (!m_pMixer)
        return 0;
    // A source still waiting for its start is neither at its end nor due
    // to fade: its fades count from when it sounds.
    for (int slot = 0; slot <= m_pMixer->GetLastUsedSlot(); ++slot)
        if (CMediaSource* source = m_pMixer->GetSource(slot); source != nullptr && !m_pMixer->IsWaiting(slot))
            if (const int updated = UpdateClipSource(source, slot); updated != 0)
                return updated;
    if (m_nFramesWritten < m_nFadeInFrames && !m_bFadeInDone) {
        m_pMixer->RestartFadeIns();
        m_bFadeInDone = true;
    }
    return 0;
}

void CProducer::ShowProgress(const MediaFrame& frame)
{
    UpdateProgress();
    // A copied frame has no picture to show: the first of a run, and every
    // 21st after it, shows the copy sign instead.
    if (!frame.m_bSample) {
        m_pDisplay->ShowImage(frame.m_pImage);
        m_nPreviewCounter = 20;
    } else if (m_nPreviewCounter < 20) {
        ++m_nPreviewCounter;
    } else {
        if (m_pSmartImage)
            m_pDisplay->ShowImage(m_pSmartImage.get());
        m_nPreviewCounter = 0;
    }
}

FramePlacement PlaceFrame(const CSmartRangeList& ranges, const FramePeriod& period, LONGLONG frame, bool copied)
{
    // The frame's middle lies between its start and the next frame's: a
    // range that ends before the one or starts after the other cannot hold
    // it, and the ranges after one that starts after it cannot either.
    const LONGLONG start = period.UnitsAt(frame);
    const LONGLONG next = period.UnitsAt(frame + 1);
    for (const CSmartRange& range : ranges) {
        if (range.m_tStart.GetReferenceTime() >= next)
            break;
        if (range.m_tEnd.GetReferenceTime() < start)
            continue;
        const FrameSpan span = CopiedFramesOf(range, period);
        if (frame < span.first || frame >= span.end)
            continue;
        if (copied || frame == span.first)
            return FramePlacement{};
        if (2 * frame > span.first + span.end)
            return FramePlacement{FramePlacement::kAfterRepeats, period.UnitsAt(span.end)};
        return FramePlacement{FramePlacement::kEncodedInACopyRange};
    }
    return FramePlacement{copied ? FramePlacement::kCopiedOutsideTheRanges : FramePlacement::kInPlace};
}

void CProducer::RepeatCopiedFrame(CIplImage* image, LONGLONG until, const WAVEFORMATEX& writerFormat)
{
    // The DV writer repeats the last copied frame; each repeat carries its
    // frame's share of silence so the sound keeps step with the pictures.
    MediaFrame duplicate;
    duplicate.m_pImage = image;
    duplicate.m_bSample = 1;
    while (WrittenTime() < until) {
        Log("PassToWriter: Smart duplicating\r\n!", 0);
        duplicate.m_pAudio =
            m_bAudioOn ? new CWaveBuffer(&writerFormat, nullptr,
                                         m_SoundPeriod.SamplesOf(writerFormat.nSamplesPerSec, m_nFramesWritten)
                                             * writerFormat.nBlockAlign)
                       : nullptr;
        const int written = m_pWriter->Write(duplicate, 1);
        delete duplicate.m_pAudio;
        duplicate.m_pAudio = nullptr;
        if (written != 0)
            break;
        CountWrittenFrame();
    }
    duplicate.m_pImage = nullptr;
}

int CProducer::WriteAudioOnly(MediaFrame* frame)
{
    // The record takes the frame's audio over, so that the block is freed
    // once.
    MediaFrame record;
    record.m_pAudio = frame->m_pAudio;
    frame->m_pAudio = nullptr;
    return m_pWriter->Write(record, 0) != 0 ? kProduceAudioOnlyRejected : 0;
}

int CProducer::WriteFrame(MediaFrame& frame)
{
    const int written = m_pWriter->Write(frame, 0);
    if (written != 0) {
        CString text;
        text.Format("PassToWriter Writer Error(%d)\r\n", written);
        Log(text, 0);
    }
    CountWrittenFrame();
    return WithWriterFailure(MapWriterCode(written));
}

LONGLONG CProducer::WrittenTime() const { return FrameStart(m_nFramesWritten); }

void CProducer::CountWrittenFrame()
{
    ++m_nFramesWritten;
    m_tCurrent = m_tFrame * m_nFramesWritten;
}

// The copied frames of a range are the production frames whose middle
// lies inside it (CopiedFramesOf), as the writing loops give every frame to
// the item that holds its middle and the DV writer's switch routes them,
// and the reader's next frame is the production's next frame: the range
// reaches the reader as the positions of its first copied frame and of the
// frame after its last, in the reader's own time. So the reader copies the
// very frames the writer expects copied, whatever part of a frame lies
// between the scene's start and the production's frame grid.
void CProducer::HandSmartRanges(Scene* scene, int slot)
{
    CMediaSource* reader = scene != nullptr ? scene->GetReader() : nullptr;
    const double frame = m_tFrame.GetSeconds();
    if (reader == nullptr || frame <= 0.0)
        return;
    CSmartRangeList converted;
    const double position = reader->m_tPosition.GetSeconds();
    for (const CSmartRange& range : m_pWriter->m_smartRanges) {
        if (range.m_nSlot != slot)
            continue;
        const FrameSpan frames = CopiedFramesOf(range, m_SoundPeriod);
        converted.push_back(
            CSmartRange{slot, FromSeconds(position + static_cast<double>(frames.first - m_nFramesWritten) * frame),
                        FromSeconds(position + static_cast<double>(frames.end - m_nFramesWritten) * frame)});
    }
    reader->SetSmartRanges(converted);
}

int CProducer::BuildSmartRanges(CSmartRangeList& list, int slot)
{
    const auto* scene = static_cast<const Scene*>(ItemAt(slot));
    if (scene == nullptr)
        return !list.empty();
    const double base = m_tFirstStart.GetSeconds();
    const double d = scene->GetStart().GetSeconds() - base;
    const double f = scene->GetEnd().GetSeconds() - base;
    std::vector<Interval> blocked;
    auto sceneAt = [&](int i) -> const StoryboardItem* {
        const StoryboardItem* item = ItemAt(i);
        return item != nullptr && item->GetKind() == StoryboardItem::kKindScene ? item : nullptr;
    };
    if (slot > 1 && slot != m_nFirstSlot)
        if (const StoryboardItem* before = sceneAt(slot - 2))
            blocked.push_back({d, before->GetEnd().GetSeconds() - base});
    if (slot != m_nLastSlot)
        if (const StoryboardItem* following = sceneAt(slot + 2))
            blocked.push_back({following->GetStart().GetSeconds() - base, f});
    // The scene's reader draws its effects on its own time, which is 0 at
    // the scene's start.
    const double origin = SceneOrigin(scene).GetSeconds() - static_cast<double>(SceneLead(scene)) / 1e7;
    using EffectTimes = INT (Scene::*)(CMediaTime&, CMediaTime&) const;
    for (EffectTimes times : {&Scene::GetTextEffectTimes, &Scene::GetSpectrumEffectTimes,
                              &Scene::GetColorEffectTimes, &Scene::GetMotionEffectTimes}) {
        CMediaTime start;
        CMediaTime end;
        if ((scene->*times)(start, end))
            blocked.push_back({origin + start.GetSeconds(), origin + end.GetSeconds()});
    }

    auto addRange = [&](double start, double end) {
        if (end - start > kShortestSmartRange)
            list.push_back(CSmartRange{slot, FromSeconds(start), FromSeconds(end)});
    };
    if (blocked.empty()) {
        addRange(d, f);
        return !list.empty();
    }
    std::sort(blocked.begin(), blocked.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
    std::vector<Interval> merged{blocked.front()};
    for (size_t i = 1; i < blocked.size(); ++i) {
        if (blocked[i].start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, blocked[i].end);
        else
            merged.push_back(blocked[i]);
    }
    if (d < merged.front().start)
        addRange(d, merged.front().start);
    for (size_t i = 1; i < merged.size(); ++i)
        addRange(merged[i - 1].end, merged[i].start);
    if (merged.back().end < f)
        addRange(merged.back().end, f);
    return !list.empty();
}

CMediaTime CProducer::SceneOrigin(const StoryboardItem* scene) const
{
    // The frames whose middle lies at or before the scene's start go to
    // the item ahead of it, so the scene's first frame is the first whose
    // middle lies past its start.
    const LONGLONG first = FirstFrameAfter(ProductionTime(scene->GetStart()).GetReferenceTime());
    return m_tFrame * static_cast<LONG>(first);
}

LONGLONG CProducer::SceneLead(const StoryboardItem* scene) const
{
    const LONGLONG start = ProductionTime(scene->GetStart()).GetReferenceTime();
    return FrameStart(FirstFrameAfter(start)) - start;
}
