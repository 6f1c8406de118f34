#pragma once
// CCapTemplate: the capture template store. The templates live in the
// compound file "CapTemplate.tpl" of the user's template folder:
//
//   VideoStorage\VideoInfoList   the 1500-byte entry records of the video
//                                templates back to back, in list order
//   VideoStorage\<entry name>    each video template's settings record
//   AudioStorage\AudioInfoList   the audio templates' entry records
//   AudioStorage\<entry name>    each audio template's settings record
//
// The installed default copy (HKLM Directories "Default CapTemplate")
// holds the factory templates and is only ever read. The store keeps both
// lists in memory, the current video and audio template with its settings
// object (which the capture graphs are built from), and follows the
// devices the capture manager selects: the flags below say which kinds of
// device are in use, and each list shows the templates of its device. The
// registry (HKCU, untranslated string 1607) remembers the display names of
// the last templates ("LastTemplateVideo", "LastTemplateAudio", 128 bytes)
// and the current entry names ("Video", "Audio": 80 bytes, or one zero
// byte for none).
//
// The capture mode dialog makes one store, calls Load and owns it; the
// capture manager reads the current settings, the device selection
// reports every device change (SetVideoDevice, SetAudioDevice), and the
// template pages list, choose, create, edit, delete and restore templates.
// Every operation opens the file, works and releases it before it
// returns; a change is committed at its end, so a file that cannot be
// written (read-only, locked by another opening, a full disk) makes the
// operation fail and stays as it was. A removal changes the file in one
// transacted opening: the list and the settings stream go only together
// with the new list's arrival. A file that is not a compound file, or whose
// header, sectors or directory are damaged, is never touched: every write
// fails, the store names it (TakeDamagedFiles) and lists the templates of
// the default file instead. A file whose lists hold damaged records is
// named too, and its whole records are listed. UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Com/Com.h"
#include "Platform/Win/Base/WinTypes.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/CapTemplateEntry.h"
#include "Win32/Utils/TemplateFile.h"

class CComboBox;
class CRecordBuffer;
class CCapAudioSettings;
class CCapVideoSettings;

class CCapTemplate : public CTemplateFile {
public:
    // Device flags.
    static constexpr DWORD kNonDVVideo = 0x1;
    static constexpr DWORD kMpegAllowed = 0x2;
    static constexpr DWORD kDVVideo = 0x4;
    static constexpr DWORD kAudioDevice = 0x8;
    static constexpr DWORD kAudioInUse = 0x2000;
    static constexpr DWORD kVideoInUse = 0x4000;
    static constexpr DWORD kAudioBits = kAudioDevice | kAudioInUse;
    static constexpr DWORD kVideoBits = kNonDVVideo | kMpegAllowed | kDVVideo | kVideoInUse;

    static constexpr int kNameLength = 64;
    static constexpr int kGuidLength = 41;

    // `templateFolder` ends with its separator.
    explicit CCapTemplate(LPCSTR templateFolder);
    // Remembers the last names and the selection.
    ~CCapTemplate() override;

    // Both lists, then the remembered selection; true. With a damaged
    // template file the lists are those of the default file.
    bool Load();
    // The template files found damaged since the last call, each once, as
    // Load met them; the list is emptied.
    std::vector<std::u16string> TakeDamagedFiles();
    // Makes `entry` (or none) current and reads its settings. An MPEG
    // template chosen with `check` while MPEG templates are not allowed
    // leaves no template current and the settings as they were.
    void SelectVideo(CCapTemplateEntry* entry, bool check);
    void SelectAudio(CCapTemplateEntry* entry);
    CCapTemplateEntry* GetCurrentVideo() const { return m_pCurVideo; }
    CCapTemplateEntry* GetCurrentAudio() const { return m_pCurAudio; }
    CCapVideoSettings* GetVideoSettings() const { return m_pVideoSettings; }
    CCapAudioSettings* GetAudioSettings() const { return m_pAudioSettings; }

    // A new template; the store takes both objects. False when the file
    // could not be written (the template is listed and current anyway).
    bool SetVideoTemplate(CCapTemplateEntry* entry, CCapVideoSettings* settings);
    bool SetAudioTemplate(CCapTemplateEntry* entry, CCapAudioSettings* settings);
    // An edited template under its entry name; the store copies both.
    bool AddVideoTemplate(CCapTemplateEntry* entry, CCapVideoSettings* settings);
    bool AddAudioTemplate(CCapTemplateEntry* entry, CCapAudioSettings* settings);
    // Deletes a template of the list (the entry goes). An emptied list
    // leaves no list stream. False when the entry is not listed or the file
    // could not be changed (it then stays as it was).
    bool RemoveVideoTemplate(CCapTemplateEntry* entry);
    bool RemoveAudioTemplate(CCapTemplateEntry* entry);
    // Merges the factory templates of the default file back in; false and
    // nothing changed when either file does not open.
    bool ImportDefaultVideo();
    bool ImportDefaultAudio();

    // The caller empties the combo box first; item data is the entry.
    void FillVideoCombo(CComboBox* combo);
    void FillAudioCombo(CComboBox* combo);

    void SetVideoDevice(const WCHAR* name, DWORD standardClass, DWORD flags);
    void SetAudioDevice(const WCHAR* name, DWORD flags);
    const WCHAR* GetVideoDevice() const { return m_pVideoList->GetDevice(); }
    const WCHAR* GetAudioDevice() const { return m_pAudioList->GetDevice(); }
    // The video list's device and standard class only (the video page).
    void SetVideoListDevice(const WCHAR* name, DWORD standardClass);
    DWORD GetVideoStandard() const { return m_pVideoList->GetMediaKind(); }

    bool HasVideoDevice() const { return (m_nFlags & kVideoInUse) != 0; }
    bool HasAudioDevice() const { return (m_nFlags & kAudioInUse) != 0; }
    bool IsDVDevice() const { return (m_nFlags & kDVVideo) != 0; }
    bool MpegTemplatesAllowed() const { return (m_nFlags & kMpegAllowed) != 0; }
    DWORD GetFlags() const { return m_nFlags; }

    // 0 when "Video" was read; E_FAIL otherwise (no key, no value).
    HRESULT LoadSelection();
    HRESULT SaveSelection();

    const CCapTemplateList& GetVideoList() const { return *m_pVideoList; }
    const CCapTemplateList& GetAudioList() const { return *m_pAudioList; }

    DWORD m_nFlags = 0;
    CCapTemplateList* m_pVideoList;
    CCapTemplateList* m_pAudioList;
    CCapTemplateEntry* m_pCurAudio = nullptr;
    CCapTemplateEntry* m_pCurVideo = nullptr;
    CCapAudioSettings* m_pAudioSettings = nullptr;
    CCapVideoSettings* m_pVideoSettings = nullptr;
    WCHAR m_szVideoName[kNameLength] = {};
    WCHAR m_szAudioName[kNameLength] = {};
    WCHAR m_szAudioGuid[kGuidLength] = {};
    WCHAR m_szVideoGuid[kGuidLength] = {};

private:
    struct Side;
    static const Side kVideoSide;
    static const Side kAudioSide;

    HRESULT OpenSideStorage(const Side& side, IStorage** root, IStorage** sub, bool create);
    // The file the lists are read from: the default file while the
    // template file is damaged.
    const WCHAR* ListFile() const { return m_bReadingDefaults ? m_szDefaultFile : m_szFile; }
    // Notes `path` for TakeDamagedFiles (once).
    void NoteDamaged(const WCHAR* path);
    bool LoadVideoList();
    bool LoadAudioList();
    // Reads the list stream of `side` into `into`; `take` is told of each
    // entry kept.
    template <class Take>
    bool ReadList(const Side& side, Take take);
    bool LoadVideoSettings(CCapTemplateEntry* entry);
    bool LoadAudioSettings(CCapTemplateEntry* entry);
    // The settings record of `entry` (without its first word) into a
    // buffer; false when the stream is missing, short or damaged.
    bool ReadSettingsRecord(const Side& side, const CCapTemplateEntry& entry, CRecordBuffer& record);
    bool WriteVideoEntry(CCapTemplateEntry* entry, CCapVideoSettings* settings);
    bool WriteAudioEntry(CCapTemplateEntry* entry, CCapAudioSettings* settings);
    // The file side of every change of a list, in one transacted opening
    // committed at its end: the settings stream of `removed` goes, the list
    // stream is written anew from `list` (none for an empty list) and the
    // settings record of `added` is written.
    bool CommitChange(const Side& side, const CCapTemplateList& list, const CCapTemplateEntry* removed,
                      const CCapTemplateEntry* added, const CRecordBuffer* settings);
    // The memory side of a new template: its settings current, the entry
    // chosen and listed.
    void TakeVideoTemplate(CCapTemplateEntry* entry, CCapVideoSettings* settings);
    void TakeAudioTemplate(CCapTemplateEntry* entry, CCapAudioSettings* settings);
    bool ImportDefault(const Side& side);

    bool m_bReadingDefaults = false;
    std::vector<std::u16string> m_damaged;
};

// The entry records of a list stream from its start, 1500 bytes each (a
// short last one completed with zeros), until its end or a read that
// takes nothing. Entries that are not of the side (kind and type outside
// the audio or video values, no usable entry name) are dropped, and so is
// an entry whose entry name an earlier one has: the two could not keep
// settings streams of their own. `*whole` (when given) says whether the
// stream held nothing else: whole records of the side, each named once.
std::vector<std::unique_ptr<CCapTemplateEntry>> ReadCapTemplateEntries(IStream* stream, bool audio,
                                                                       bool* whole = nullptr);
