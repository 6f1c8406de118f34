#pragma once
// AudioTrackTable: the model behind the audio panel. It turns one scene of
// the storyboard into at most 32 track records of one clip each: record 0
// the scene's own sound (extracted into a temporary WAV, or a silent WAV of
// the scene's length when its media has no sound), record 1 the first
// overlay's sound when it has any, then the clips of earlier scenes that
// still sound into this one (carried records), then the scene's six tracks.
// Every change is written back into the scene (and a carried clip's loop
// and fade-out into its own scene). The table owns the temporary WAV files
// it made and deletes them when it goes. UI thread.
//
// A track written into the scene is marked enabled (its per-track flag
// 1), so that the production plays what the panel's mix plays.
//
// A carried clip's in point includes the clip's own in point: in point :=
// the clip's in point + (elapsed time - its start offset), so that a
// trimmed clip of an earlier scene goes on where it was, instead of
// repeating the part already heard.

#include <array>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Document/AudioClipList.h"

class AudioClip;
class Scene;
class SceneAudio;
class Storyboard;

class AudioTrackRecord {
public:
    AudioClipList m_List;
    INT m_bOwn = 0;
    INT m_bOverlay = 0;
    INT m_bCarried = 0;
    INT m_bAudibleSource = 1;
    INT m_nSourceSlot = -1;
    INT m_nSourceTrack = -1;
    CString m_strName;

    AudioClip* GetClip() { return m_List.GetAt(1); }
    const AudioClip* GetClip() const { return const_cast<AudioClipList&>(m_List).GetAt(1); }
    INT SetClip(const AudioClip* clip, INT slot, INT own, INT overlay, INT carried);
    INT SetFile(const CString& path, INT slot, INT own, INT overlay, INT carried, INT audible);
    void Clear();
};

class AudioTrackTable {
public:
    static constexpr INT kMaxRecords = 32;
    static constexpr INT kSceneTracks = 6;

    AudioTrackTable() = default;
    ~AudioTrackTable();
    AudioTrackTable(const AudioTrackTable&) = delete;
    AudioTrackTable& operator=(const AudioTrackTable&) = delete;

    void SetStoryboard(Storyboard* storyboard) { m_pStoryboard = storyboard; }
    void Load(Scene* scene, INT slot);
    INT AddFile(INT* row, const CString& path);
    INT AddClip(INT* row, const AudioClip* clip, INT carried);
    INT Remove(INT record, INT* oldCount, INT* newCount);
    void SetClipBuffer(const AudioClip* clip);
    AudioClip* GetBufferedClip() { return m_ClipBuffer.GetAt(1); }
    INT ClearTracks();
    void FillList(CListBox& list);
    INT HasFreeTrack() const;
    INT HasAnyClip() const;
    INT IsCarried(INT record) const { return Valid(record) && m_Records[record].m_bCarried; }
    INT IsOwnOrOverlay(INT record) const
    {
        return Valid(record) && (m_Records[record].m_bOwn || m_Records[record].m_bOverlay);
    }
    // 0 when the scene's audio equals the saved block; else marks the
    // storyboard modified and returns 1.
    INT DiffersFromUndo(Scene* scene, const SceneAudio& saved);
    void WriteBack(Scene* scene);

    AudioTrackRecord& GetRecord(INT record) { return m_Records[record]; }
    INT GetFixedCount() const { return m_nFixed; }
    INT GetTrackEnd() const { return m_nTrackEnd; }
    INT GetSlot() const { return m_nSlot; }
    const CString& GetOwnWavPath() const { return m_strOwnWav; }
    INT CountClips() const;

    // A RIFF WAVE file of silence, 44,100 Hz 16-bit stereo, `ms` long, in
    // blocks of 1/60 s followed by the remaining frames. 0 (and no file)
    // when any part cannot be written.
    static INT WriteSilentWav(const CString& path, INT ms);

private:
    static BOOL Valid(INT record) { return record >= 0 && record < kMaxRecords; }
    INT ExtractSceneAudio(Scene* scene);
    void ApplySceneSettings(Scene* scene, AudioClip* clip, INT outMs);
    void WriteSceneSettings(Scene* scene, const AudioClip& clip);
    void CollectCarried(INT slot);
    void AddCarried(const AudioClip& clip, INT elapsed, INT track, INT slot);
    void WriteBackCarried(AudioTrackRecord& record);
    void MarkModified();
    static void DeleteTemp(CString& path);

    INT m_nFixed = 0;
    INT m_nTrackEnd = kSceneTracks;
    Storyboard* m_pStoryboard = nullptr;
    AudioClipList m_ClipBuffer;
    AudioClipList* m_pLastList = nullptr;
    Scene* m_pScene = nullptr;
    Scene* m_pOverlay = nullptr;
    std::array<AudioTrackRecord, kMaxRecords> m_Records;
    INT m_nSlot = 0;
    CString m_strOwnWav;
    CString m_strOverlayWav;
    std::array<INT, kSceneTracks> m_TrackFlags{};
};
