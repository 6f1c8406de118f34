/*
 * Keeps the sounds that play during one scene in a fixed set of records and moves them between the
 * storyboard and the audio panel. Load fills the records in order: the scene's own sound, its
 * overlay's sound, clips carried over from earlier scenes, then the scene's own tracks. The first
 * m_nFixed records are the ones the user cannot remove, and the tracks lie between m_nFixed and
 * m_nTrackEnd. Edits work on copies in the records, and WriteBack brings them into the scenes. Own
 * and overlay sounds are played from temporary wave files that the table deletes.
 */
#include "Win32/Sb/Panels/AudioTrackTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/Mm/Mm.h"
#include "Platform/Outside/WaveExtract/WaveExtract.h"
#include "Platform/Win/Kernel/Kernel.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/AudioEnvelopePoint.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Document/TransitionParams.h"

namespace {

constexpr DWORD kSilentRate = 44100;
constexpr DWORD kSilentBlockBytes = 2940; // 735 frames, 1/60 s
constexpr DWORD kSilentFrameBytes = 4;

CString FileNameOf(const CString& path)
{
    const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

INT Ms(const CMediaTime& time) { return static_cast<INT>(time.GetMilliseconds()); }

// Whether the scene's media has sound to extract (and it is not switched
// off).
INT MediaHasSound(const Scene* scene)
{
    const Material* material = scene->GetMaterial();
    return material && material->HasAudioFormat() && scene->HasAudio() ? 1 : 0;
}

// Rounds part milliseconds up: 0.0625 s is 62.5 ms and gives 63.
INT CeilMs(float seconds) { return static_cast<INT>(std::ceil(static_cast<double>(seconds) * 1000.0)); }

// A fade-out point over the last second of [in, out], or all of it when the
// clip is a second long or shorter.
void AppendFadeOut(AudioClip& clip, INT in, INT out)
{
    auto* point = new AudioEnvelopePoint;
    // With a one-second fade, in = 2000 and out = 10000 give a point from 9000 to 10000, while in
    // = 2000 and out = 2600 give 2000 to 2600. The clip's fade flags are not touched here; callers
    // set them separately.
    point->Set(out - in > AudioClip::kFadeLength ? out - AudioClip::kFadeLength : in, out,
               AudioEnvelopePoint::kFadeOut);
    clip.AddEnvelopePoint(point);
}

void RemoveAllPoints(AudioClip& clip)
{
    while (clip.GetEnvelopePointCount() > 0) {
        const INT kind = clip.GetEnvelopePoint(0)->GetKind();
        const INT before = clip.GetEnvelopePointCount();
        clip.RemoveEnvelopePoint(kind);
        // Points are removed by kind, so a call that removes nothing would repeat for ever without
        // this test.
        if (clip.GetEnvelopePointCount() == before)
            break;
    }
}

} // namespace

INT AudioTrackRecord::SetClip(const AudioClip* clip, INT slot, INT own, INT overlay, INT carried)
{
    // The list is emptied before the copy is made, so the clip must not belong to this record.
    // With a null clip the record ends up empty but keeps its old flags and name.
    m_List.RemoveAll();
    if (!clip)
        return 0;
    m_bOwn = own;
    m_bOverlay = overlay;
    m_bCarried = carried;
    m_nSourceSlot = slot;
    m_strName = FileNameOf(clip->GetSourcePath());
    // -1 marks a copy whose origin is not yet noted; AddCarried looks for it. m_bAudibleSource is
    // left as it stands here, unlike in SetFile.
    m_nSourceTrack = -1;
    return m_List.AddCopy(*clip, nullptr, nullptr) != nullptr;
}

INT AudioTrackRecord::SetFile(const CString& path, INT slot, INT own, INT overlay, INT carried, INT audible)
{
    m_List.RemoveAll();
    m_bOwn = own;
    m_bOverlay = overlay;
    m_bCarried = carried;
    m_nSourceSlot = slot;
    m_bAudibleSource = audible;
    m_strName = FileNameOf(path);
    m_nSourceTrack = -1;
    // Success means that the list took the file; whether its clip is valid is for the caller to
    // check, as ExtractSceneAudio does.
    return m_List.AddFile(path, nullptr, nullptr) != nullptr;
}

void AudioTrackRecord::Clear()
{
    m_List.RemoveAll();
    m_bOwn = m_bOverlay = m_bCarried = 0;
    // Has to return to 1, because SetClip does not set it and FillList gives no row to a clip
    // whose record has 0 here.
    m_bAudibleSource = 1;
    m_nSourceSlot = m_nSourceTrack = -1;
    m_strName.Empty();
}

AudioTrackTable::~AudioTrackTable()
{
    DeleteTemp(m_strOwnWav);
    DeleteTemp(m_strOverlayWav);
    m_ClipBuffer.RemoveAll();
}

void AudioTrackTable::DeleteTemp(CString& path)
{
    if (!path.IsEmpty())
        DeleteFileA(path);
    // Emptying the path makes a second call harmless and keeps a later file of that name from
    // being deleted.
    path.Empty();
}

void AudioTrackTable::MarkModified()
{
    if (m_pStoryboard)
        m_pStoryboard->SetModified(TRUE);
}

INT AudioTrackTable::CountClips() const
{
    INT count = 0;
    for (const AudioTrackRecord& record : m_Records)
        count += record.GetClip() != nullptr;
    return count;
}

INT AudioTrackTable::WriteSilentWav(const CString& path, INT ms)
{
    if (ms < 0)
        return 0;
    HMMIO file = mmioOpenA(const_cast<LPSTR>(static_cast<LPCSTR>(path)), nullptr,
                           MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    if (!file)
        return 0;
    // The product is taken in 64 bits, since ms * 44100 passes the INT range after about 48.7
    // seconds. For 1010 ms it gives 44541 frames or 178164 bytes: 60 blocks of 2940 and a rest of
    // 1764 bytes.
    const DWORD frames = static_cast<DWORD>(static_cast<LONGLONG>(ms) * kSilentRate / 1000);
    const DWORD blocks = frames * kSilentFrameBytes / kSilentBlockBytes;
    const DWORD rest = frames * kSilentFrameBytes - blocks * kSilentBlockBytes;
    BOOL ok = TRUE;
    MMCKINFO riff{};
    riff.fccType = MakeFourCC('W', 'A', 'V', 'E');
    MMCKINFO format{};
    format.ckid = MakeFourCC('f', 'm', 't', ' ');
    MMCKINFO data{};
    data.ckid = MakeFourCC('d', 'a', 't', 'a');
    const WAVEFORMATEX wave{WAVE_FORMAT_PCM, 2, kSilentRate, kSilentRate * kSilentFrameBytes, 4, 16, 0};
    // Each step runs only if the one before it succeeded. The format chunk is closed before the
    // data chunk is opened, so that both lie side by side inside the RIFF chunk.
    ok = mmioCreateChunk(file, &riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR &&
         mmioCreateChunk(file, &format, 0) == MMSYSERR_NOERROR &&
         mmioWrite(file, reinterpret_cast<const char*>(&wave), sizeof(wave)) == static_cast<LONG>(sizeof(wave)) &&
         mmioAscend(file, &format, 0) == MMSYSERR_NOERROR && mmioCreateChunk(file, &data, 0) == MMSYSERR_NOERROR;
    const std::vector<char> zeros(kSilentBlockBytes, 0);
    for (DWORD i = 0; ok && i < blocks; ++i)
        ok = mmioWrite(file, zeros.data(), kSilentBlockBytes) == static_cast<LONG>(kSilentBlockBytes);
    // The frames after the last whole 1/60 s, so that the silence is as long
    // as the scene.
    if (ok && rest)
        ok = mmioWrite(file, zeros.data(), static_cast<LONG>(rest)) == static_cast<LONG>(rest);
    // Ascending writes the final chunk sizes into the headers, so the inner data chunk has to be
    // closed before the RIFF chunk around it.
    ok = ok && mmioAscend(file, &data, 0) == MMSYSERR_NOERROR && mmioAscend(file, &riff, 0) == MMSYSERR_NOERROR;
    // The close stands before "&& ok" so that it runs after a failure too; the file must be closed
    // before it can be deleted below.
    ok = mmioClose(file, 0) == MMSYSERR_NOERROR && ok;
    // A truncated file would stand in for the scene's sound: none at all.
    if (!ok)
        DeleteFileA(path);
    return ok ? 1 : 0;
}

INT AudioTrackTable::ExtractSceneAudio(Scene* scene)
{
    // A null scene is the request to drop both temporary files, and it counts as success.
    if (!scene) {
        DeleteTemp(m_strOwnWav);
        DeleteTemp(m_strOverlayWav);
        return 1;
    }
    // Just the scene and overlay that Load has stored are accepted, so both members must be set
    // before this call.
    const BOOL own = scene == m_pScene;
    if (!own && scene != m_pOverlay)
        return 0;
    DeleteTemp(own ? m_strOwnWav : m_strOverlayWav);

    char folder[MAX_PATH];
    char name[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    if (!GetTempFileNameA(folder, "Tmp", 0, name))
        return 0;
    // GetTempFileNameA creates an empty file to reserve the name. It is removed because the sound
    // goes to the same name with the extension wav.
    DeleteFileA(name);
    CString target = name;
    const int dot = target.ReverseFind('.');
    if (dot > 0)
        target = target.Left(dot + 1) + "wav";

    const INT out = Ms(scene->GetOutPoint());
    const INT sound = MediaHasSound(scene);
    BOOL made = FALSE;
    if (sound) {
        CString source = scene->GetMediaPath();
        // The range is in units of 100 ns, so an out-point of 5000 ms becomes 50000000. Extraction
        // starts at 0 and not at the in-point, which keeps positions in the wave file equal to
        // positions in the media.
        made = AMExtractWaveFile(source, target, 0, static_cast<LONGLONG>(out) * 10000);
    } else if (out > 0) {
        made = WriteSilentWav(target, out);
    }
    if (!made)
        return 0;

    AudioTrackRecord& record = m_Records[own ? 0 : 1];
    (own ? m_strOwnWav : m_strOverlayWav) = target;
    // An own sound made of silence gets m_bAudibleSource = 0 and so no row in the list. An overlay
    // gets 1, as Load admits it only when it has sound.
    record.SetFile(target, m_nSlot, own ? 1 : 0, own ? 0 : 1, 0, own ? sound : 1);
    // SetFile has named the record after the temporary file; the user should see the name of the
    // scene's media.
    record.m_strName = FileNameOf(CString(scene->GetMediaPath()));
    if (AudioClip* clip = record.GetClip(); clip && clip->IsValid())
        ApplySceneSettings(scene, clip, out);
    else
        record.Clear();
    return record.GetClip() != nullptr;
}

void AudioTrackTable::ApplySceneSettings(Scene* scene, AudioClip* clip, INT outMs)
{
    const SceneAudio& audio = *scene->GetAudio();
    BOOL fadeIn = FALSE;
    BOOL fadeOut = FALSE;
    if (MediaHasSound(scene)) {
        // The stored volume is held between 0 and unity. A scene without sound skips its stored
        // settings and takes unity volume, the panel flag and no fades.
        clip->SetVolume(std::clamp(audio.GetVolume(), 0, AudioClip::kUnityVolume));
        fadeIn = audio.GetFadeIn() != 0;
        fadeOut = audio.GetFadeOut() != 0;
        clip->SetPanelFlag(audio.GetSoundOn() != 0 ? 1 : 0);
    } else {
        clip->SetVolume(AudioClip::kUnityVolume);
        clip->SetPanelFlag(1);
    }
    clip->SetRepeat(0);
    // Both points are worked out before either is set, and they are held inside the range the clip
    // had on entry.
    const INT out = std::min(outMs, clip->GetOutPoint());
    const INT in = std::max(Ms(scene->GetInPoint()), clip->GetInPoint());
    clip->SetOutPoint(out);
    clip->SetInPoint(in);
    // Load applies the settings again to a clip it already holds, so the old points must go first
    // or the fades would pile up.
    RemoveAllPoints(*clip);
    clip->SetFadeFlags(fadeIn, fadeOut);
    if (fadeIn) {
        auto* point = new AudioEnvelopePoint;
        // The fade-in stops at the out-point when the clip is shorter than the fade: in = 2000 and
        // out = 2600 give 2000 to 2600.
        point->Set(in, std::min(in + AudioClip::kFadeLength, out), AudioEnvelopePoint::kFadeIn);
        clip->InsertEnvelopePoint(point, 0);
    }
    if (fadeOut)
        AppendFadeOut(*clip, in, out);
}

void AudioTrackTable::WriteSceneSettings(Scene* scene, const AudioClip& clip)
{
    SceneAudio& audio = *scene->GetAudio();
    const INT audible = clip.GetPanelFlag() ? 1 : 0;
    // The comparison must come before the setters, which would make both sides equal. The sound
    // switch is brought to 0 or 1 on both sides, so two different nonzero values do not count as a
    // change.
    if (clip.GetVolume() != audio.GetVolume() || clip.GetFadeIn() != audio.GetFadeIn() ||
        clip.GetFadeOut() != audio.GetFadeOut() || audible != (audio.GetSoundOn() ? 1 : 0))
        MarkModified();
    audio.SetVolume(clip.GetVolume());
    audio.SetFadeIn(clip.GetFadeIn());
    audio.SetFadeOut(clip.GetFadeOut());
    audio.SetSoundOn(audible);
}

void AudioTrackTable::Load(Scene* scene, INT slot)
{
    if (!scene)
        return;
    m_pScene = scene;
    m_nSlot = slot;
    Scene* overlay = scene->GetOverlayAt(1);
    // An overlay without sound is treated as no overlay, which leaves record 1 free for a carried
    // clip or a track.
    m_pOverlay = overlay && MediaHasSound(overlay) ? overlay : nullptr;
    for (INT i = 0; i < kSceneTracks; ++i)
        m_TrackFlags[i] = scene->GetAudio()->GetTrackFlag(i);

    // A record that already holds a clip is not extracted again; it just takes the scene's present
    // settings.
    if (!m_Records[0].GetClip())
        ExtractSceneAudio(scene);
    else if (m_Records[0].GetClip()->IsValid())
        ApplySceneSettings(scene, m_Records[0].GetClip(), Ms(scene->GetOutPoint()));
    if (m_pOverlay) {
        if (!m_Records[1].GetClip())
            ExtractSceneAudio(m_pOverlay);
        else if (m_Records[1].GetClip()->IsValid())
            ApplySceneSettings(m_pOverlay, m_Records[1].GetClip(), Ms(m_pOverlay->GetOutPoint()));
    }
    // Carried clips have to be in place before m_nFixed is counted, because the scene's tracks
    // start right behind them. With an own sound, an overlay and one carried clip, m_nFixed is 3
    // and track 0 goes to record 3.
    CollectCarried(slot);
    m_nFixed = 0;
    for (const AudioTrackRecord& record : m_Records)
        m_nFixed += record.GetClip() && (record.m_bOwn || record.m_bOverlay || record.m_bCarried);
    m_nTrackEnd = std::min(m_nFixed + kSceneTracks, kMaxRecords);
    for (INT i = 0; i < kSceneTracks; ++i) {
        AudioClipList* track = scene->GetAudio()->GetTrack(i);
        // Records already in use are left alone, so a repeated Load does not overwrite a track
        // being edited.
        if (track && m_nFixed + i < kMaxRecords && !m_Records[m_nFixed + i].GetClip())
            m_Records[m_nFixed + i].SetClip(track->GetAt(1), slot, 0, 0, 0);
    }
}

void AudioTrackTable::CollectCarried(INT slot)
{
    if (!m_pStoryboard)
        return;
    // Holds the time from the start of the item being visited to the start of this scene. Walking
    // back over a 4000 ms scene, a transition with 1000 ms overlap and a 5000 ms scene gives 4000,
    // 3000 and 8000, so a clip of the earliest scene is measured against 8000.
    INT elapsed = 0;
    for (INT index = slot - 1; index >= 0; --index) {
        StoryboardItem* item = m_pStoryboard->GetItem(index);
        if (!item)
            continue;
        if (item->GetKind() == StoryboardItem::kKindScene) {
            auto* earlier = static_cast<Scene*>(item);
            elapsed += Ms(earlier->GetOutPoint()) - Ms(earlier->GetInPoint());
            for (INT track = 0; track < kSceneTracks; ++track)
                if (AudioClipList* list = earlier->GetAudio()->GetTrack(track))
                    if (const AudioClip* clip = list->GetAt(1))
                        // Overlaps longer than the scenes never make the
                        // time since the clip started negative.
                        AddCarried(*clip, std::max(0, elapsed), track, index);
        } else if (item->GetKind() == StoryboardItem::kKindTransition) {
            TransitionEffect* effect = static_cast<Transition*>(item)->GetEffect();
            const TransitionParams* params = effect ? effect->GetParams() : nullptr;
            if (!params)
                continue;
            // A transition side that shows a colour with no neighbouring item takes time that no
            // scene accounts for, so its duration is added. The overlap is taken off because both
            // neighbours were counted in full.
            if (index == 0 || (!m_pStoryboard->GetItem(index - 1) && params->m_bAUseColor))
                elapsed += CeilMs(params->m_fADuration);
            if (!m_pStoryboard->GetItem(index + 1) && params->m_bBUseColor)
                elapsed += CeilMs(params->m_fBDuration);
            elapsed -= CeilMs(params->m_fOverlapDuration);
        }
    }
}

void AudioTrackTable::AddCarried(const AudioClip& clip, INT elapsed, INT track, INT slot)
{
    // The clip has ended before this scene begins. Offset 1000 and length 6000 end at 7000, so
    // with elapsed = 7000 it is left out.
    if (clip.GetStartOffset() + clip.GetLength() <= elapsed)
        return;
    INT row = -1;
    // AddClip refuses a path that is already held. As CollectCarried walks backwards, the scene
    // nearest to this one wins when several use the same file.
    if (!AddClip(&row, &clip, 1))
        return;
    for (AudioTrackRecord& record : m_Records) {
        AudioClip* copy = record.GetClip();
        // The copy just added is the carried one with this path and no source track yet; those
        // handled earlier have a track number.
        if (!copy || !record.m_bCarried || record.m_nSourceTrack != -1 ||
            copy->GetSourcePath().CompareNoCase(clip.GetSourcePath()) != 0)
            continue;
        // Skips what was heard before this scene. With offset 1000, in-point 500 and elapsed 4000,
        // 3000 ms have played and the copy starts at 3500; a scene of 2000 ms then ends it at 5500
        // at the latest.
        const INT played = std::max(0, elapsed - clip.GetStartOffset());
        copy->SetStartOffset(0);
        const INT in = clip.GetInPoint() + played;
        copy->SetInPoint(in);
        copy->SetOutPoint(std::min(clip.GetOutPoint(), in + Ms(m_pScene->GetDuration())));
        // WriteBackCarried uses slot and track to find the original clip again.
        record.m_nSourceSlot = slot;
        record.m_nSourceTrack = track;
        break;
    }
}

INT AudioTrackTable::AddFile(INT* row, const CString& path)
{
    INT free = -1;
    INT shown = 0;
    // The search goes on after a free record is found, since a later one may hold the same path.
    // That is why *row can be set although the call returns 0; use it only on success.
    for (INT i = 0; i < m_nTrackEnd; ++i) {
        AudioTrackRecord& record = m_Records[i];
        if (const AudioClip* clip = record.GetClip()) {
            if (clip->GetSourcePath().CompareNoCase(path) == 0)
                return 0;
        } else if (free < 0) {
            free = i;
            if (row)
                *row = shown;
        }
        // Counts list rows, not records: a silent own sound has no row, but an empty record does.
        // With a silent own sound in record 0 and a clip in record 1, a file put into record 2
        // reports row 1.
        if (!(record.m_bOwn && !record.m_bAudibleSource))
            ++shown;
    }
    if (free < 0)
        return 0;
    return m_Records[free].SetFile(path, m_nSlot, 0, 0, 0, 1);
}

INT AudioTrackTable::AddClip(INT* row, const AudioClip* clip, INT carried)
{
    if (row)
        *row = -1;
    if (!clip)
        return 0;
    INT free = -1;
    INT shown = 0;
    // All records are searched, not just those up to m_nTrackEnd, because Load adds carried clips
    // before it computes that limit.
    for (INT i = 0; i < kMaxRecords; ++i) {
        AudioTrackRecord& record = m_Records[i];
        if (const AudioClip* held = record.GetClip()) {
            if (held->GetSourcePath().CompareNoCase(clip->GetSourcePath()) == 0)
                return 0;
        } else if (free < 0) {
            free = i;
            if (row)
                *row = shown;
        }
        if (!(record.m_bOwn && !record.m_bAudibleSource))
            ++shown;
    }
    if (free < 0)
        return 0;
    return m_Records[free].SetClip(clip, m_nSlot, 0, 0, carried);
}

INT AudioTrackTable::Remove(INT index, INT* oldCount, INT* newCount)
{
    const INT before = CountClips();
    if (oldCount)
        *oldCount = before;
    if (!Valid(index))
        return 0;
    if (m_Records[index].m_bOwn && !m_Records[index].m_bAudibleSource)
        ++index;
    if (!Valid(index))
        return 0;
    AudioTrackRecord& removed = m_Records[index];
    // Carried clips and audible own or overlay sounds stay. This also keeps m_nFixed right, as
    // nothing in front of the tracks goes away.
    if (removed.m_bCarried || ((removed.m_bOwn || removed.m_bOverlay) && removed.m_bAudibleSource))
        return 0;
    // The clip goes to the buffer before Clear destroys it, so a removed track can still be
    // pasted.
    if (const AudioClip* clip = removed.GetClip(); clip && clip->IsValid())
        SetClipBuffer(clip);
    removed.Clear();
    // Closes the gap by moving later tracks down one record. With four clips, removing record 1
    // moves 2 to 1 and 3 to 2 and leaves 3 empty. The move is a copy followed by Clear, so
    // pointers to the old clips do not survive it.
    for (INT i = index + 1; i < std::max(before, index + 1) && i < kMaxRecords; ++i) {
        AudioTrackRecord& next = m_Records[i];
        if (next.m_bCarried && next.GetClip())
            break;
        if (next.GetClip()) {
            m_Records[i - 1].SetClip(next.GetClip(), next.m_nSourceSlot, 0, 0, 0);
            next.Clear();
        }
    }
    if (newCount)
        *newCount = CountClips();
    return 1;
}

void AudioTrackTable::SetClipBuffer(const AudioClip* clip)
{
    // The buffer holds one clip at most, and a null or invalid clip just empties it.
    m_ClipBuffer.RemoveAll();
    if (clip && clip->IsValid())
        m_ClipBuffer.AddCopy(*clip, nullptr, nullptr);
}

INT AudioTrackTable::ClearTracks()
{
    INT emptied = 0;
    for (AudioTrackRecord& record : m_Records) {
        if (!record.GetClip() || record.m_bCarried)
            continue;
        // Own and overlay sounds belong to their scenes, so they lose their fades but keep their
        // records. The result tells whether a track was emptied, not whether a fade was removed.
        if (record.m_bOwn || record.m_bOverlay) {
            // On the clip itself: the list's setters count from 0.
            record.GetClip()->SetFadeIn(0);
            record.GetClip()->SetFadeOut(0);
        } else {
            record.Clear();
            emptied = 1;
        }
    }
    return emptied;
}

void AudioTrackTable::FillList(CListBox& list)
{
    list.ResetContent();
    INT last = -1;
    for (INT i = 0; i < kMaxRecords; ++i)
        if (m_Records[i].GetClip())
            last = i;
    // Empty records in front of the last clip get a blank row, so that the rows keep the order of
    // the records; empty ones behind it get none.
    for (INT i = 0; i <= last; ++i) {
        AudioTrackRecord& record = m_Records[i];
        const AudioClip* clip = record.GetClip();
        if (!clip) {
            const int row = list.AddString(" ");
            list.SetItemDataPtr(row, nullptr);
        } else if (record.m_bAudibleSource) {
            const int row = list.AddString(clip->GetSourcePath());
            // The row points into m_Records, so the list has to be refilled after records move and
            // must not be used once the table is gone.
            list.SetItemDataPtr(row, &record);
        }
    }
}

INT AudioTrackTable::HasFreeTrack() const
{
    // The fixed records do not count. Since m_nTrackEnd is capped at kMaxRecords, many carried
    // clips can leave fewer than kSceneTracks places.
    for (INT i = m_nFixed; i < m_nTrackEnd; ++i)
        if (!m_Records[i].GetClip())
            return 1;
    return 0;
}

INT AudioTrackTable::HasAnyClip() const
{
    for (INT i = m_nFixed; i < m_nTrackEnd; ++i)
        if (m_Records[i].GetClip())
            return 1;
    return 0;
}

INT AudioTrackTable::DiffersFromUndo(Scene* scene, const SceneAudio& saved)
{
    if (!scene || scene->GetAudio()->Equals(saved))
        return 0;
    // More than a query: a difference also marks the storyboard as modified.
    MarkModified();
    return 1;
}

void AudioTrackTable::WriteBack(Scene* scene)
{
    if (!scene)
        return;
    if (m_Records[0].m_bOwn && m_Records[0].GetClip())
        WriteSceneSettings(scene, *m_Records[0].GetClip());
    if (Scene* overlay = scene->GetOverlayAt(1))
        for (AudioTrackRecord& record : m_Records)
            if (record.m_bOverlay && record.GetClip()) {
                WriteSceneSettings(overlay, *record.GetClip());
                break;
            }
    SceneAudio& audio = *scene->GetAudio();
    for (INT i = 0; i < kSceneTracks; ++i) {
        audio.SetTrackFlag(i, m_TrackFlags[i]);
        // All tracks are taken out of the scene first, so that one removed in the panel does not
        // stay behind; the loop below sets those that still have a clip.
        audio.SetTrack(i, nullptr);
    }
    for (INT i = 0; i < m_nTrackEnd; ++i) {
        AudioTrackRecord& record = m_Records[i];
        if (record.m_bOwn || record.m_bOverlay || !record.GetClip())
            continue;
        if (record.m_bCarried)
            WriteBackCarried(record);
        else if (i - m_nFixed >= 0 && i - m_nFixed < kSceneTracks) {
            // A track the user has in the mix is produced as well: its flag
            // is the producer's "enabled".
            audio.SetTrack(i - m_nFixed, &record.m_List);
            audio.SetTrackFlag(i - m_nFixed, 1);
            m_TrackFlags[i - m_nFixed] = 1;
        }
    }
}

void AudioTrackTable::WriteBackCarried(AudioTrackRecord& record)
{
    // Slot and track were noted when the clip was collected, so each step checks that they still
    // lead to a scene with a clip.
    if (!m_pStoryboard || record.m_nSourceSlot < 0 || record.m_nSourceTrack < 0)
        return;
    StoryboardItem* item = m_pStoryboard->GetItem(record.m_nSourceSlot);
    if (!item || item->GetKind() != StoryboardItem::kKindScene)
        return;
    AudioClipList* list = static_cast<Scene*>(item)->GetAudio()->GetTrack(record.m_nSourceTrack);
    AudioClip* source = list ? list->GetAt(1) : nullptr;
    const AudioClip* mine = record.GetClip();
    if (!source || !mine)
        return;
    source->SetRepeat(mine->GetRepeat());
    // The rest deals with a changed fade-out. The copy's in-point is not written back, because
    // AddCarried moved it to the start of this scene.
    if (source->GetFadeOut() == mine->GetFadeOut())
        return;
    // Repeats until no fade-out point is found, as the source may hold more than one.
    while (true) {
        INT found = 0;
        source->FindEnvelopePoint(AudioEnvelopePoint::kFadeOut, &found);
        if (!found)
            break;
        source->RemoveEnvelopePoint(AudioEnvelopePoint::kFadeOut);
    }
    source->SetFadeFlags(source->GetFadeIn(), mine->GetFadeOut());
    if (!mine->GetFadeOut()) {
        source->SetOutPoint(source->GetFullLength());
    } else {
        // Both clips measure positions in the same file, so the copy's out-point fits the source
        // unchanged. A copy running from 3500 to 5500 makes the source end at 5500, with a
        // one-second fade from 4500 if its in-point is 500. Without a fade-out the source gets its
        // full length back.
        source->SetOutPoint(mine->GetOutPoint());
        AppendFadeOut(*source, source->GetInPoint(), source->GetOutPoint());
    }
    MarkModified();
}
