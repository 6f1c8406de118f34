/*
 * Keeps the sound settings of a scene beside a fixed array of heap-allocated clip lists, and moves
 * both to and from a profile section. SetTrack and Load store an empty list as null, so a null
 * slot stands for an unused track throughout. CopyFrom and the track loop in Load overwrite slots
 * without freeing them, so DeleteTracks must run first wherever lists may be held. The calls that
 * deal with files walk the lists and report the outcome as 1 or 0.
 */
#include "Win32/Sb/Document/SceneAudio.h"

#include <algorithm>

#include "Platform/Win/Kernel/Crt.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/ProfileKeys.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/Profile.h"

namespace {

// Guards the public accessors, so that an index such as -1 or 6 never reaches the arrays.
bool IsTrack(INT track)
{
    return track >= 0 && track < SceneAudio::kTrackCount;
}

// The entry name of a track's flag: the flag name and "_n".
CString TrackFlagName(LPCSTR flagName, INT track)
{
    // With the flag name "Flag" and track 3 this gives "Flag_3".
    CString name;
    name.Format("%s_%d", flagName, track);
    return name;
}

// Calls `visit` with every clip of `list`.
template <typename Visit>
void ForEachClip(AudioClipList* list, Visit visit)
{
    if (list == nullptr)
        return;
    for (INT i = 0; i < list->GetCount(); ++i)
        visit(*list->GetAt(i));
}

} // namespace

SceneAudio::SceneAudio() = default;

SceneAudio::SceneAudio(const SceneAudio& other)
{
    // The member initializers have already set every slot to null, so nothing needs deleting
    // before the copy.
    CopyFrom(other);
}

SceneAudio& SceneAudio::operator=(const SceneAudio& other)
{
    // Without this test a self-assignment would delete the lists it is about to copy from.
    if (this != &other) {
        DeleteTracks();
        CopyFrom(other);
    }
    return *this;
}

SceneAudio::~SceneAudio()
{
    DeleteTracks();
}

// Precondition: this object holds no lists, because the pointers are overwritten without being
// freed. Each used track gets a list object of its own, so the two scenes can later delete theirs
// independently.
void SceneAudio::CopyFrom(const SceneAudio& other)
{
    m_nVolume = other.m_nVolume;
    m_bFadeIn = other.m_bFadeIn;
    m_bFadeOut = other.m_bFadeOut;
    m_bSoundOn = other.m_bSoundOn;
    for (INT track = 0; track < kTrackCount; ++track) {
        m_pTracks[track] = other.m_pTracks[track] != nullptr ? new AudioClipList(*other.m_pTracks[track]) : nullptr;
        m_nTrackFlags[track] = other.m_nTrackFlags[track];
    }
}

void SceneAudio::DeleteTracks()
{
    // The loop variable is a reference to the slot itself, so setting it to null clears the
    // member. That makes a second call, or the destructor after Reset, harmless.
    for (AudioClipList*& list : m_pTracks) {
        delete list;
        list = nullptr;
    }
}

void SceneAudio::Reset()
{
    m_nVolume = kUnityVolume;
    m_bFadeIn = 0;
    m_bFadeOut = 0;
    m_bSoundOn = 1;
    DeleteTracks();
    std::fill(std::begin(m_nTrackFlags), std::end(m_nTrackFlags), 0);
}

INT SceneAudio::Equals(const SceneAudio& other) const
{
    if (this == &other)
        return 1;
    if (m_nVolume != other.m_nVolume || m_bFadeIn != other.m_bFadeIn || m_bFadeOut != other.m_bFadeOut
        || m_bSoundOn != other.m_bSoundOn)
        return 0;
    for (INT track = 0; track < kTrackCount; ++track) {
        AudioClipList* mine = m_pTracks[track];
        AudioClipList* theirs = other.m_pTracks[track];
        // With at least one side null, the pointers are equal only when both are. A track used on
        // one side alone therefore makes the scenes differ, while a track unused on both is passed
        // over.
        if (mine == nullptr || theirs == nullptr) {
            if (mine != theirs)
                return 0;
            continue;
        }
        const AudioClip* a = mine->GetAt(1);
        const AudioClip* b = theirs->GetAt(1);
        if (a == nullptr || b == nullptr) {
            if (a != b)
                return 0;
            continue;
        }
        if (!a->IsSameSettings(*b))
            return 0;
    }
    return 1;
}

INT SceneAudio::HasCustomAudio() const
{
    // The reference object has volume 1024, no fades, sound on and no tracks. Any track holding a
    // list thus counts as custom, whatever its clips are, but a changed track flag alone does not,
    // since Equals ignores the flags.
    const SceneAudio defaults;
    return Equals(defaults) ? 0 : 1;
}

INT SceneAudio::GetTrackCount() const
{
    // Counts the slots in use, not the highest index: with tracks 0 and 4 filled the result is 2.
    // It can't serve as a loop bound over the tracks.
    return static_cast<INT>(std::count_if(std::begin(m_pTracks), std::end(m_pTracks),
                                          [](const AudioClipList* list) { return list != nullptr; }));
}

INT SceneAudio::HasTrack(INT track) const
{
    return IsTrack(track) && m_pTracks[track] != nullptr ? 1 : 0;
}

AudioClipList* SceneAudio::GetTrack(INT track) const
{
    // The returned list still belongs to this object. The pointer dangles once SetTrack replaces
    // that track, or Reset, Load or an assignment deletes the lists.
    return IsTrack(track) ? m_pTracks[track] : nullptr;
}

void SceneAudio::SetTrack(INT track, const AudioClipList* list)
{
    if (!IsTrack(track))
        return;
    delete m_pTracks[track];
    // A list without clips is stored as null, which keeps HasTrack and GetTrackCount from
    // reporting an empty track.
    m_pTracks[track] = list != nullptr && list->GetCount() > 0 ? new AudioClipList(*list) : nullptr;
}

INT SceneAudio::GetTrackFlag(INT track) const
{
    return IsTrack(track) ? m_nTrackFlags[track] : 0;
}

void SceneAudio::SetTrackFlag(INT track, INT flag)
{
    if (IsTrack(track))
        m_nTrackFlags[track] = flag;
}

void SceneAudio::Save(const CString& documentPath, CProfile* profile, LPCSTR section) const
{
    const CProfileKeys keys({kKeySoundOff, kKeyVolume, kKeyFadeIn, kKeyFadeOut, kKeyTrackFlag, kKeyHasTracks});
    // The entry holds the opposite of the member: sound on is written as 0, and Load turns it
    // round again.
    keys.SetInt(profile, section, kKeySoundOff, m_bSoundOn ? 0 : 1);
    keys.SetInt(profile, section, kKeyVolume, m_nVolume);
    keys.SetInt(profile, section, kKeyFadeIn, m_bFadeIn);
    keys.SetInt(profile, section, kKeyFadeOut, m_bFadeOut);
    // The name is checked before use because TrackFlagName formats it as a string.
    if (LPCSTR flagName = keys.Name(kKeyTrackFlag); flagName != nullptr && profile != nullptr) {
        for (INT track = 0; track < kTrackCount; ++track)
            profile->SetInt(section, TrackFlagName(flagName, track), m_nTrackFlags[track]);
    }
    if (keys.Name(kKeyHasTracks) == nullptr)
        return;
    // Written as 0 too, so that Load stops before building any track list for a scene without
    // tracks.
    keys.SetInt(profile, section, kKeyHasTracks, GetTrackCount() > 0 ? 1 : 0);
    for (INT track = 0; track < kTrackCount; ++track) {
        if (m_pTracks[track] != nullptr && m_pTracks[track]->GetCount() > 0)
            m_pTracks[track]->Save(documentPath, profile, section, track);
    }
}

void SceneAudio::Load(const CString& documentPath, const CProfile* profile, LPCSTR section)
{
    // Must come before the early return below, which leaves the tracks as they are, and before the
    // loop that assigns new lists over the slots.
    DeleteTracks();
    const CProfileKeys keys({kKeySoundOff, kKeyVolume, kKeyFadeIn, kKeyFadeOut, kKeyTrackFlag, kKeyHasTracks});
    // SetVolume stores any number, but loading limits it: a saved 2000 comes back as 1024 and a
    // saved -5 as 0.
    m_bSoundOn = keys.GetBool(profile, section, kKeySoundOff) ? 0 : 1;
    // A section without a volume has always read as silent; a volume
    // beyond the range is held to it.
    m_nVolume = std::clamp(keys.GetInt(profile, section, kKeyVolume), 0, kUnityVolume);
    m_bFadeIn = keys.GetBool(profile, section, kKeyFadeIn);
    m_bFadeOut = keys.GetBool(profile, section, kKeyFadeOut);
    LPCSTR flagName = keys.Name(kKeyTrackFlag);
    for (INT track = 0; track < kTrackCount; ++track) {
        m_nTrackFlags[track] =
            flagName != nullptr && profile != nullptr ? profile->GetBool(section, TrackFlagName(flagName, track)) : 0;
    }
    if (!keys.GetBool(profile, section, kKeyHasTracks))
        return;
    for (INT track = 0; track < kTrackCount; ++track) {
        auto* list = new AudioClipList(documentPath, profile, section, track);
        // The constructor makes a list even when the section has nothing for this track, so an
        // empty one is dropped here to leave the slot null.
        if (list->GetCount() == 0) {
            delete list;
            list = nullptr;
        }
        m_pTracks[track] = list;
    }
}

INT SceneAudio::RelinkMediaPath(const CString& oldPath, const CString& newPath)
{
    INT changed = 0;
    for (AudioClipList* list : m_pTracks) {
        ForEachClip(list, [&](AudioClip& clip) {
            // The comparison goes by multibyte characters and ignores case, which a bytewise one
            // could get wrong for double-byte text. The function takes unsigned characters, hence
            // the casts.
            if (_mbsicmp(reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(clip.GetSourcePath())),
                         reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(oldPath)))
                == 0) {
                clip.SetSourcePath(newPath);
                changed = 1;
            }
        });
    }
    return changed;
}

INT SceneAudio::RemoveClipsOfFile(const CString& path)
{
    INT removed = 0;
    for (INT track = 0; track < kTrackCount; ++track) {
        AudioClipList* list = m_pTracks[track];
        if (list == nullptr)
            continue;
        // The clips to keep are gathered in a local list and the track is replaced only if
        // something was dropped. An unaffected track keeps its list object, so pointers from
        // GetTrack stay valid for it.
        AudioClipList kept;
        bool dropped = false;
        for (INT i = 0; i < list->GetCount(); ++i) {
            AudioClip* clip = list->GetAt(i);
            if (clip == nullptr)
                continue;
            if (_mbsicmp(reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(clip->GetSourcePath())),
                         reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(path))) == 0)
                dropped = true;
            else
                kept.AddCopy(*clip, nullptr, nullptr);
        }
        if (dropped) {
            // SetTrack makes its own copy, as `kept` ends with this pass of the loop. If every
            // clip was dropped, `kept` is empty and the track becomes null.
            SetTrack(track, &kept);
            removed = 1;
        }
    }
    return removed;
}

INT SceneAudio::CollectPaths(CStringList* list) const
{
    INT added = 0;
    for (AudioClipList* track : m_pTracks) {
        ForEachClip(track, [&](AudioClip& clip) {
            // A null list yields 0 even when there are clips. A file used by two clips is appended
            // twice.
            if (list != nullptr) {
                list->AddTail(clip.GetSourcePath());
                added = 1;
            }
        });
    }
    return added;
}

INT SceneAudio::GetMaxByteRate(DWORD* value) const
{
    INT found = 0;
    for (AudioClipList* list : m_pTracks) {
        AudioClip* last = list != nullptr ? list->GetAt(list->GetCount()) : nullptr;
        if (last == nullptr)
            continue;
        // Set before the format is looked at, so the result can be 1 while `*value` is unchanged.
        found = 1;
        const PCMWAVEFORMAT* format = last->GetFormat();
        // The caller must initialize `*value`, since it is the starting maximum: 88200 rises to
        // 176400 for a clip of that rate, but 192000 stays.
        if (format != nullptr && value != nullptr && format->wf.nAvgBytesPerSec > *value)
            *value = format->wf.nAvgBytesPerSec;
    }
    return found;
}

void SceneAudio::OffsetStarts(double seconds, INT flag)
{
    for (AudioClipList* list : m_pTracks) {
        if (AudioClip* last = list != nullptr ? list->GetAt(list->GetCount()) : nullptr)
            last->OffsetStart(seconds, flag);
    }
}

INT SceneAudio::AllFilesExist() const
{
    // A scene without clips answers 1. The walk has no early exit, so the remaining files are
    // still checked after one is found missing.
    INT all = 1;
    for (AudioClipList* list : m_pTracks) {
        ForEachClip(list, [&](AudioClip& clip) {
            if (!FileExistsStr(clip.GetSourcePath()))
                all = 0;
        });
    }
    return all;
}

void SceneAudio::DeleteConvertedFiles()
{
    for (AudioClipList* list : m_pTracks) {
        if (AudioClip* last = list != nullptr ? list->GetAt(list->GetCount()) : nullptr)
            last->DeleteConverted();
    }
}
