#pragma once
// The capture templates as the template store keeps them: an entry names
// one template (display name, description, the capture device it was made
// for, the entry name of its settings stream, media kind and type), and a
// list holds the entries of one side (video or audio) with the device it
// is showing.
//
// Entry record (1500 bytes, little-endian): [u32 1496], then [u32 128]
// display name (64 UTF-16 units), [u32 1040] description (520), [u32 200]
// device name (100), [u32 80] entry name (40), and four [u32 4][u32]
// fields: media kind, type, device flag, reserved. A record is read at
// these fixed offsets whatever its length words say. Every text field is
// terminated within its width, in memory and on reading: a name that fills
// its field loses its last unit, and a longer name is cut where a whole
// character ends.
//
// Media kinds: 1 for audio templates, the video standard class (0, 2 or 3)
// of the device for video templates. Types: 1 audio, 3 compressed AVI, 5
// MPEG. The lists compare entry names without regard to ASCII case, as the
// compound file compares the names of the settings streams they name.

#include <memory>
#include <type_traits>
#include <vector>

#include "Platform/Com/Com.h"
#include "Platform/Win/Base/WinTypes.h"

class CComboBox;
class CRecordBuffer;

// Copies `text` (or nothing) into `out` of `count` units, cut where a
// whole character ends so that the terminator fits.
void CopyTemplateText(const WCHAR* text, WCHAR* out, int count);
// `text` in the C runtime's multibyte code page into `out` of `bytes`
// bytes, cut where a whole character ends so that the terminator fits.
void NarrowTemplateText(const WCHAR* text, char* out, int bytes);
// Multibyte `text` into `out` of `count` units (at most count - 1 and the
// terminator), cut where a whole character ends.
void WidenTemplateText(const char* text, WCHAR* out, int count);
// Whether two entry names name one settings stream.
bool SameEntryName(const WCHAR* a, const WCHAR* b);

class CCapTemplateEntry {
public:
    static constexpr DWORD kRecordSize = 1500;
    static constexpr int kDisplayNameLength = 64;
    static constexpr int kDescriptionLength = 520;
    static constexpr int kDeviceNameLength = 100;
    static constexpr int kEntryNameLength = 40;

    static constexpr DWORD kAudioKind = 1;
    static constexpr DWORD kAudioType = 1;
    static constexpr DWORD kAviType = 3;
    static constexpr DWORD kMpegType = 5;

    // A zeroed entry.
    CCapTemplateEntry();
    // The entry of a record (FromRecord).
    explicit CCapTemplateEntry(const CRecordBuffer& record);

    // A new audio template's entry: kind 1, type 1, a new entry name, the
    // device name (empty for none) and the device flag.
    void InitAudioEntry(const WCHAR* device);
    // A new video template's entry: kind = standard class, type 3.
    void InitVideoEntry(const WCHAR* device, DWORD standardClass);

    // A new 1500-byte record; the caller deletes it.
    CRecordBuffer* ToRecord() const;
    void FromRecord(const CRecordBuffer& record);

    bool IsForDevice(const WCHAR* name) const;
    bool HasSameName(const CCapTemplateEntry& other) const;
    // Whether kind and type are an audio template's (audio) or a video
    // template's, and the entry name can name a stream.
    bool IsValidFor(bool audio) const;

    void SetDisplayName(const WCHAR* name) { CopyTemplateText(name, m_szDisplayName, kDisplayNameLength); }
    void SetDescription(const WCHAR* text) { CopyTemplateText(text, m_szDescription, kDescriptionLength); }
    void SetDeviceName(const WCHAR* name);

    WCHAR m_szDisplayName[kDisplayNameLength];
    WCHAR m_szDescription[kDescriptionLength];
    WCHAR m_szDeviceName[kDeviceNameLength];
    WCHAR m_szEntryName[kEntryNameLength];
    DWORD m_nMediaKind;
    DWORD m_nType;
    DWORD m_nDeviceFlag;
    DWORD m_nReserved;

private:
    void NewEntryName();
};
static_assert(std::is_trivially_copyable_v<CCapTemplateEntry>, "entries are copied as plain memory");

class CCapTemplateList {
public:
    static constexpr DWORD kMpegAllowed = 0x2;

    CCapTemplateList();
    virtual ~CCapTemplateList();
    CCapTemplateList(const CCapTemplateList&) = delete;
    CCapTemplateList& operator=(const CCapTemplateList&) = delete;

    // Appends; the list owns the entry.
    void Add(CCapTemplateEntry* entry);
    // Removes every occurrence of that very entry and deletes it; false
    // when it is not in the list.
    bool Remove(CCapTemplateEntry* entry);
    void Clear();
    // The entry with that entry name, else the first entry, else null.
    CCapTemplateEntry* FindByName(const WCHAR* entryName) const;
    // The first entry made for that device; null for no name.
    CCapTemplateEntry* FindForDevice(const WCHAR* device) const;
    CCapTemplateEntry* Last() const;
    CCapTemplateEntry* First() const;
    // Entries of `other` with an entry name of this list give it their
    // contents and leave `other`; copies of the rest are appended.
    void Merge(CCapTemplateList& other);
    // Writes the records of every entry from the start of the stream
    // `name` of `storage` (opened, else created); E_FAIL for an empty list.
    // The stream is not shortened.
    HRESULT Write(IStorage* storage, const OLECHAR* name) const;
    // Adds the display names of the entries of the list's media kind (with
    // `check`, only those of its device, and MPEG ones only while the
    // flags allow them) with the entry as item data, and selects the item
    // named `name`, else item 0. An empty list leaves the combo box alone.
    void FillCombo(CComboBox* combo, const WCHAR* name, BOOL check) const;
    // A name of 100 characters or more leaves the device name as it was;
    // no name clears it and sets the media kind to 0.
    void SetDevice(const WCHAR* name, DWORD mediaKind, DWORD flags);
    // The device name, null when empty.
    const WCHAR* GetDevice() const { return m_szDevice[0] ? m_szDevice : nullptr; }
    DWORD GetMediaKind() const { return m_nMediaKind; }
    DWORD GetFlags() const { return m_nFlags; }

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    CCapTemplateEntry* GetAt(int index) const { return m_entries[static_cast<size_t>(index)].get(); }
    bool Contains(const CCapTemplateEntry* entry) const;

private:
    WCHAR m_szDevice[CCapTemplateEntry::kDeviceNameLength];
    DWORD m_nMediaKind;
    DWORD m_nFlags;
    std::vector<std::unique_ptr<CCapTemplateEntry>> m_entries;
};
