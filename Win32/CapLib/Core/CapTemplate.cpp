/*
 * Keeps the video and audio capture templates in one compound file, with a sub-storage per side
 * that holds a list stream of entries and settings streams named after the entries. Loading reads
 * both lists, selects each entry as it comes and then applies the selection remembered in the
 * registry. Selecting an entry opens the file again, exclusively, to read its settings, so no
 * storage may still be held at that moment. Changes are made on a transacted root and reach the
 * file at its commit. Removals and edits alter the lists in memory after that commit, while a new
 * template is listed first and then written.
 */
#include "Win32/CapLib/Core/CapTemplate.h"

#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Utils/RecordBuffer.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

using com::ComPtr;

constexpr char kFileName[] = "CapTemplate.tpl";
constexpr char kDefaultFileValue[] = "Default CapTemplate";
constexpr UINT kSelectionKeyString = 1607;
constexpr char kLastVideoValue[] = "LastTemplateVideo";
constexpr char kLastAudioValue[] = "LastTemplateAudio";
constexpr char kVideoValue[] = "Video";
constexpr char kAudioValue[] = "Audio";
constexpr DWORD kNameBytes = CCapTemplate::kNameLength * sizeof(WCHAR);
constexpr DWORD kEntryNameBytes = CCapTemplateEntry::kEntryNameLength * sizeof(WCHAR);

// Compound files require exclusive sharing for elements opened inside a storage. On the root it
// also means that a second open fails while the first is held.
constexpr DWORD kReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWriteMode = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
// The create flag replaces an existing element of the same name, so a stream made with this mode
// starts out empty.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

// A settings record shorter than its fields cannot be one.
constexpr DWORD kSmallestSettings = 8;

CString LoadText(int module, UINT id)
{
    // The switch must outlive the LoadString call, so it is a named local that lasts to the end of
    // the function.
    CResourceSwitch use(module);
    CString text;
    text.LoadString(id);
    return text;
}

// A compound file opened for reading only; never written.
HRESULT OpenForReading(const WCHAR* path, IStorage** root)
{
    *root = nullptr;
    // StgIsStorageFile gives S_FALSE for a file of another kind and a failure code for a missing
    // one; comparing with S_OK turns both away, where SUCCEEDED would let S_FALSE through.
    if (!path[0] || ::StgIsStorageFile(path) != S_OK)
        return E_FAIL;
    const HRESULT hr = ::StgOpenStorage(path, nullptr, kReadMode, nullptr, 0, root);
    return *root ? hr : E_FAIL;
}

// The store's own file opened for a change that is written only by its
// Commit; a missing file is created, a file of another kind refused.
HRESULT OpenForChange(const WCHAR* path, IStorage** root)
{
    *root = nullptr;
    if (!path[0])
        return E_FAIL;
    // Three outcomes matter here: S_OK opens the file, a failure code creates it, and S_FALSE
    // means a file that is not a compound one. The last must not reach StgCreateDocfile, because
    // the create flag would replace that file.
    HRESULT hr = ::StgIsStorageFile(path);
    if (hr == S_OK)
        hr = ::StgOpenStorage(path, nullptr, kWriteMode | STGM_TRANSACTED, nullptr, 0, root);
    else if (FAILED(hr))
        hr = ::StgCreateDocfile(path, kCreateMode | STGM_TRANSACTED, 0, root);
    else
        hr = E_FAIL;
    return *root ? hr : E_FAIL;
}

HRESULT OpenChild(IStorage* parent, const OLECHAR* name, DWORD mode, IStorage** child)
{
    *child = nullptr;
    if (!parent)
        return E_FAIL;
    // On failure the child stays null and the result becomes E_FAIL, so callers can test either
    // one.
    const HRESULT hr = parent->OpenStorage(name, nullptr, mode, nullptr, 0, child);
    return *child ? hr : E_FAIL;
}

bool DestroyIfPresent(IStorage* storage, const OLECHAR* name)
{
    // An element that is not there counts as destroyed. That is the normal case for the list
    // stream of a new file or of a list that was emptied.
    const HRESULT hr = storage->DestroyElement(name);
    return SUCCEEDED(hr) || hr == STG_E_FILENOTFOUND;
}

HRESULT StreamSize(IStream* stream, ULONGLONG* size)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    // The seek to the end gives the size, and the second one goes back to the start, where the
    // callers begin to read.
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_END, &end);
    if (SUCCEEDED(hr))
        hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    *size = end.QuadPart;
    return hr;
}

} // namespace

// Reads entries until the stream ends and returns those that are valid for the side and not
// repeated. The flag tells whether everything in the stream was good: a partial last record, a
// failed read, an invalid entry or a repeated name clears it, but the good entries are still
// returned. A caller with no interest in that passes null.
std::vector<std::unique_ptr<CCapTemplateEntry>> ReadCapTemplateEntries(IStream* stream, bool audio, bool* whole)
{
    std::vector<std::unique_ptr<CCapTemplateEntry>> entries;
    bool kept = true;
    if (!whole)
        whole = &kept;
    ULONGLONG size = 0;
    *whole = SUCCEEDED(StreamSize(stream, &size));
    if (!*whole)
        return entries;
    // A short last record is read completed with zeros, but is no whole one.
    *whole = size % CCapTemplateEntry::kRecordSize == 0;
    ULONGLONG position = 0;
    // With records of R bytes, a stream of 2R + 10 bytes gives three rounds: two full records,
    // then one with 10 bytes read and zeros behind them. The flag is already false by then, as 10
    // bytes are left over.
    while (position < size) {
        CRecordBuffer record;
        record.Allocate(CCapTemplateEntry::kRecordSize);
        BYTE* block = nullptr;
        DWORD capacity = 0;
        record.GetBlock(&block, &capacity);
        // The block is cleared before each read so that the missing tail of a short record is
        // zeros rather than leftover memory.
        std::memset(block, 0, capacity);
        ULONG read = 0;
        // A read that fails or takes nothing would never reach the end.
        if (FAILED(stream->Read(block, capacity, &read)) || read == 0) {
            *whole = false;
            break;
        }
        position += read;
        auto entry = std::make_unique<CCapTemplateEntry>(record);
        bool repeated = false;
        // The first entry of a name wins: of the names A, B, A the third record is dropped.
        // Rejected entries are not compared with, so an invalid record does not block a later
        // valid one of the same name.
        for (const auto& earlier : entries)
            repeated = repeated || earlier->HasSameName(*entry);
        if (!entry->IsValidFor(audio) || repeated)
            *whole = false;
        else
            entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

// A list of copies of `list`'s entries but `skipped`, and `added` last.
std::unique_ptr<CCapTemplateList> CopiesOf(const CCapTemplateList& list, const CCapTemplateEntry* skipped,
                                           const CCapTemplateEntry* added)
{
    // The copies let a change be written to the file while the list in memory stays as it was. If
    // the commit fails, there is nothing to undo.
    auto copies = std::make_unique<CCapTemplateList>();
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i) != skipped)
            copies->Add(new CCapTemplateEntry(*list.GetAt(i)));
    if (added)
        copies->Add(new CCapTemplateEntry(*added));
    return copies;
}

bool WriteRecord(IStorage* storage, const OLECHAR* name, const CRecordBuffer& record)
{
    ComPtr<IStream> stream;
    return SUCCEEDED(storage->CreateStream(name, kCreateMode, 0, 0, stream.Receive())) &&
           SUCCEEDED(record.WriteTo(stream.Get()));
}

} // namespace

// Describes one half of the file: the sub-storage, the list stream inside it, and which kind of
// entry is valid there. The shared routines take it as a parameter instead of being written twice.
struct CCapTemplate::Side {
    const OLECHAR* storage;
    const OLECHAR* list;
    bool audio;
};

const CCapTemplate::Side CCapTemplate::kVideoSide = {u"VideoStorage", u"VideoInfoList", false};
const CCapTemplate::Side CCapTemplate::kAudioSide = {u"AudioStorage", u"AudioInfoList", true};

CCapTemplate::CCapTemplate(LPCSTR templateFolder)
    : m_pVideoList(new CCapTemplateList), m_pAudioList(new CCapTemplateList)
{
    // The folder and the file name are joined as they are, so the folder must end with its
    // separator: "C:\Tpl\" gives "C:\Tpl\CapTemplate.tpl", but "C:\Tpl" would give
    // "C:\TplCapTemplate.tpl".
    const std::string file = std::string(templateFolder ? templateFolder : "") + kFileName;
    WidenTemplateText(file.c_str(), m_szFile, kPathLength);
    CString defaultFile = CShellServices::Get().ResolveDirectoryValue(kDefaultFileValue);
    if (!defaultFile.IsEmpty()) {
        // A resolved value ends with its separator.
        defaultFile = defaultFile.Left(defaultFile.GetLength() - 1);
        WidenTemplateText(defaultFile, m_szDefaultFile, kPathLength);
    }
    const CString key = LoadText(kResourceUntranslated, kSelectionKeyString);
    std::strncpy(m_szRegKey, key, kPathLength - 1);
    // strncpy writes no terminator when the text fills the count, so the last character is set by
    // hand.
    m_szRegKey[kPathLength - 1] = 0;

    DWORD size = kNameBytes;
    ReadRegValue(HKEY_CURRENT_USER, m_szRegKey, kLastVideoValue, m_szVideoName, &size);
    // Registry data need not end with a zero, so the name is terminated here whatever was read.
    m_szVideoName[kNameLength - 1] = 0;
    size = kNameBytes;
    ReadRegValue(HKEY_CURRENT_USER, m_szRegKey, kLastAudioValue, m_szAudioName, &size);
    m_szAudioName[kNameLength - 1] = 0;
}

CCapTemplate::~CCapTemplate()
{
    if (m_szRegKey[0]) {
        WriteRegValue(HKEY_CURRENT_USER, m_szRegKey, kLastVideoValue, m_szVideoName, kNameBytes);
        WriteRegValue(HKEY_CURRENT_USER, m_szRegKey, kLastAudioValue, m_szAudioName, kNameBytes);
    }
    // The selection is saved before the lists go, since the current entries it reads the names
    // from belong to those lists.
    SaveSelection();
    delete m_pAudioSettings;
    delete m_pVideoSettings;
    delete m_pVideoList;
    delete m_pAudioList;
}

bool CCapTemplate::Load()
{
    // A damaged template file stays as it is, for the user to see to; the
    // templates of the default file are offered meanwhile.
    m_bReadingDefaults = IsDamagedTemplateFile(m_szFile);
    if (m_bReadingDefaults)
        NoteDamaged(m_szFile);
    LoadVideoList();
    LoadAudioList();
    // This must follow both lists, because it looks the remembered names up in them. It also
    // overrides the selection that loading left behind, which is the last entry of each list.
    LoadSelection();
    return true;
}

void CCapTemplate::NoteDamaged(const WCHAR* path)
{
    // A path is kept once, although the check in Load, either list or a later reload may report
    // the same file.
    if (std::find(m_damaged.begin(), m_damaged.end(), path) == m_damaged.end())
        m_damaged.emplace_back(path);
}

// Handing the names out empties the store, so the next call gives just the files noted since.
std::vector<std::u16string> CCapTemplate::TakeDamagedFiles() { return std::exchange(m_damaged, {}); }

HRESULT CCapTemplate::OpenSideStorage(const Side& side, IStorage** root, IStorage** sub, bool create)
{
    *sub = nullptr;
    // Reading goes to whichever file ListFile names, which may be the default one, while a change
    // opens the store's own file.
    HRESULT hr = create ? OpenForChange(m_szFile, root) : OpenForReading(ListFile(), root);
    if (FAILED(hr))
        return hr;
    hr = create ? OpenSubStorage(*root, sub, true, side.storage) : OpenChild(*root, side.storage, kReadMode, sub);
    return *sub ? hr : E_FAIL;
}

// Returns false when the file, the side's storage or its list stream cannot be opened, and true
// once the stream was opened, even if some entries were rejected. Each entry is handed over with
// its ownership, so the callback has to keep or delete it.
template <class Take>
bool CCapTemplate::ReadList(const Side& side, Take take)
{
    std::vector<std::unique_ptr<CCapTemplateEntry>> entries;
    {
        ComPtr<IStorage> root;
        ComPtr<IStorage> sub;
        ComPtr<IStream> stream;
        if (FAILED(OpenSideStorage(side, root.Receive(), sub.Receive(), false)) ||
            FAILED(sub->OpenStream(side.list, nullptr, kReadMode, 0, stream.Receive())))
            return false;
        bool whole = true;
        entries = ReadCapTemplateEntries(stream.Get(), side.audio, &whole);
        // The templates that read are listed; the file is named as damaged.
        if (!whole)
            NoteDamaged(ListFile());
    }
    // The file is released before the entries are taken: taking one reads
    // its settings stream.
    for (auto& entry : entries)
        take(entry.release());
    return true;
}

bool CCapTemplate::LoadVideoList()
{
    // Every entry is selected as it is added, so the last one ends up current and its names
    // replace the remembered ones. The MPEG check is off here, so such entries are selected
    // whatever the device flags say.
    return ReadList(kVideoSide, [this](CCapTemplateEntry* entry) {
        m_pVideoList->Add(entry);
        SelectVideo(entry, false);
    });
}

bool CCapTemplate::LoadAudioList()
{
    return ReadList(kAudioSide, [this](CCapTemplateEntry* entry) {
        m_pAudioList->Add(entry);
        SelectAudio(entry);
    });
}

bool CCapTemplate::ReadSettingsRecord(const Side& side, const CCapTemplateEntry& entry, CRecordBuffer& record)
{
    ComPtr<IStorage> root;
    ComPtr<IStorage> sub;
    ComPtr<IStream> stream;
    if (FAILED(OpenSideStorage(side, root.Receive(), sub.Receive(), false)) ||
        FAILED(sub->OpenStream(entry.m_szEntryName, nullptr, kReadMode, 0, stream.Receive())))
        return false;
    ULONGLONG size = 0;
    DWORD length = 0;
    ULONG read = 0;
    // Reading the count also proves that the stream has at least four bytes, so the subtraction
    // below cannot wrap around. A stream of 110 bytes allows a count of up to 106; 107 is refused.
    if (FAILED(StreamSize(stream.Get(), &size)) || FAILED(stream->Read(&length, sizeof length, &read)) ||
        read != sizeof length)
        return false;
    // The record's own count is believed only as far as the stream goes.
    if (length < kSmallestSettings || length > size - sizeof length)
        return false;
    // The stream now stands just behind the count, so the buffer receives the record without its
    // first word.
    record.Allocate(length);
    return record.ReadFrom(stream.Get());
}

bool CCapTemplate::LoadVideoSettings(CCapTemplateEntry* entry)
{
    if (!entry)
        return false;
    CRecordBuffer record;
    if (!ReadSettingsRecord(kVideoSide, *entry, record))
        return false;
    CCapVideoSettings* settings = CCapVideoSettings::CreateFromRecord(record);
    if (!settings)
        return false;
    // The old settings are deleted once the new object exists. A missing or damaged record
    // therefore leaves the previous settings in place, and callers that want none must delete them
    // themselves.
    delete m_pVideoSettings;
    m_pVideoSettings = settings;
    return true;
}

bool CCapTemplate::LoadAudioSettings(CCapTemplateEntry* entry)
{
    if (!entry)
        return false;
    CRecordBuffer record;
    if (!ReadSettingsRecord(kAudioSide, *entry, record))
        return false;
    // The audio reader takes the whole record, its first word included.
    BYTE* block = nullptr;
    DWORD capacity = 0;
    record.GetBlock(&block, &capacity);
    // ReadSettingsRecord took the first word off, so it is put back from the buffer's size. For an
    // 18-byte format the count is 18 + 88 = 106 and the rebuilt record has 110 bytes, which
    // matches GetRecordSize, 18 + 92.
    std::vector<BYTE> whole(capacity + sizeof(DWORD));
    std::memcpy(whole.data(), &capacity, sizeof capacity);
    std::memcpy(whole.data() + sizeof capacity, block, capacity);
    CCapAudioSettings* settings = CCapAudioSettings::CreateFromRecord(whole.data(), static_cast<DWORD>(whole.size()));
    if (!settings)
        return false;
    delete m_pAudioSettings;
    m_pAudioSettings = settings;
    return true;
}

// Makes the entry current, remembers its names and loads its settings. A null entry clears the
// current one but keeps the names and settings. With the check on, an MPEG entry is refused unless
// the flags allow MPEG; the names and settings then stay too.
void CCapTemplate::SelectVideo(CCapTemplateEntry* entry, bool check)
{
    m_pCurVideo = entry;
    if (entry && entry->m_nType == CCapTemplateEntry::kMpegType && check && !(m_nFlags & kMpegAllowed)) {
        m_pCurVideo = nullptr;
        return;
    }
    if (entry) {
        CopyTemplateText(entry->m_szDisplayName, m_szVideoName, kNameLength);
        CopyTemplateText(entry->m_szEntryName, m_szVideoGuid, kGuidLength);
    }
    LoadVideoSettings(entry);
}

void CCapTemplate::SelectAudio(CCapTemplateEntry* entry)
{
    m_pCurAudio = entry;
    if (entry) {
        CopyTemplateText(entry->m_szDisplayName, m_szAudioName, kNameLength);
        CopyTemplateText(entry->m_szEntryName, m_szAudioGuid, kGuidLength);
    }
    LoadAudioSettings(entry);
}

bool CCapTemplate::CommitChange(const Side& side, const CCapTemplateList& list, const CCapTemplateEntry* removed,
                                const CCapTemplateEntry* added, const CRecordBuffer* settings)
{
    // The whole list is written anew rather than a record appended, so that
    // a list stream whose length is no multiple of a record cannot shift
    // the new one; an emptied list leaves no list stream, which reads as an
    // empty list. Nothing reaches the file before the commit.
    ComPtr<IStorage> root;
    ComPtr<IStorage> sub;
    // Each early return below releases the root without a commit, which discards whatever was done
    // up to that point.
    if (FAILED(OpenSideStorage(side, root.Receive(), sub.Receive(), true)))
        return false;
    // The old settings stream goes before the new one is written. An edited template may carry the
    // same entry name, and the reverse order would delete the record just written.
    if (removed && !DestroyIfPresent(sub.Get(), removed->m_szEntryName))
        return false;
    if (!DestroyIfPresent(sub.Get(), side.list) || (list.GetCount() && FAILED(list.Write(sub.Get(), side.list))))
        return false;
    // An added entry without a record is refused, since the list would then name a settings stream
    // that does not exist. The base class's ToRecord returns null, so this case can occur.
    if (added && (!settings || !WriteRecord(sub.Get(), added->m_szEntryName, *settings)))
        return false;
    return SUCCEEDED(root->Commit(STGC_DEFAULT));
}

bool CCapTemplate::WriteVideoEntry(CCapTemplateEntry* entry, CCapVideoSettings* settings)
{
    if (!entry || !settings)
        return false;
    std::unique_ptr<CRecordBuffer> record(settings->ToRecord());
    return CommitChange(kVideoSide, *m_pVideoList, nullptr, entry, record.get());
}

bool CCapTemplate::WriteAudioEntry(CCapTemplateEntry* entry, CCapAudioSettings* settings)
{
    if (!entry || !settings)
        return false;
    std::unique_ptr<CRecordBuffer> record(settings->ToRecord());
    return CommitChange(kAudioSide, *m_pAudioList, nullptr, entry, record.get());
}

void CCapTemplate::TakeVideoTemplate(CCapTemplateEntry* entry, CCapVideoSettings* settings)
{
    // Takes ownership of both arguments. The settings may already be the current object, and
    // deleting it then would destroy what is being taken.
    if (settings != m_pVideoSettings) {
        delete m_pVideoSettings;
        m_pVideoSettings = settings;
    }
    // For an entry with no stream in the file yet, the read inside fails and the settings just
    // taken stay. After a committed edit it succeeds, and the object read back replaces them.
    SelectVideo(entry, true);
    m_pVideoList->Add(entry);
}

void CCapTemplate::TakeAudioTemplate(CCapTemplateEntry* entry, CCapAudioSettings* settings)
{
    if (settings != m_pAudioSettings) {
        delete m_pAudioSettings;
        m_pAudioSettings = settings;
    }
    SelectAudio(entry);
    m_pAudioList->Add(entry);
}

bool CCapTemplate::SetVideoTemplate(CCapTemplateEntry* entry, CCapVideoSettings* settings)
{
    // Taking comes first because WriteVideoEntry writes the list from memory, which must already
    // contain the entry. The result speaks of the file alone: after a failed write the template is
    // still listed.
    TakeVideoTemplate(entry, settings);
    return WriteVideoEntry(entry, settings);
}

bool CCapTemplate::SetAudioTemplate(CCapTemplateEntry* entry, CCapAudioSettings* settings)
{
    TakeAudioTemplate(entry, settings);
    return WriteAudioEntry(entry, settings);
}

bool CCapTemplate::RemoveVideoTemplate(CCapTemplateEntry* entry)
{
    // The temporary list lives until the whole condition has been evaluated, so CommitChange can
    // use it by reference.
    if (!m_pVideoList->Contains(entry) ||
        !CommitChange(kVideoSide, *CopiesOf(*m_pVideoList, entry, nullptr), entry, nullptr, nullptr))
        return false;
    // The current template stays the caller's to choose; it only must not
    // name a deleted entry.
    if (m_pCurVideo == entry)
        m_pCurVideo = nullptr;
    m_pVideoList->Remove(entry);
    return true;
}

bool CCapTemplate::RemoveAudioTemplate(CCapTemplateEntry* entry)
{
    if (!m_pAudioList->Contains(entry) ||
        !CommitChange(kAudioSide, *CopiesOf(*m_pAudioList, entry, nullptr), entry, nullptr, nullptr))
        return false;
    // The current pointer is cleared before Remove deletes the entry it may point to. The last
    // remaining template is then selected in its place.
    SelectAudio(nullptr);
    m_pAudioList->Remove(entry);
    SelectAudio(m_pAudioList->Last());
    return true;
}

bool CCapTemplate::AddVideoTemplate(CCapTemplateEntry* entry, CCapVideoSettings* settings)
{
    if (!entry || !settings)
        return false;
    // Copies are stored, so the caller keeps its own settings object. An entry that is already in
    // the list is replaced, however, and pointers to the old one are no longer valid after
    // success.
    auto copy = std::make_unique<CCapTemplateEntry>(*entry);
    std::unique_ptr<CCapVideoSettings> settingsCopy(CCapVideoSettings::CreateCopy(*settings));
    if (!m_pVideoList->Contains(entry))
        return SetVideoTemplate(copy.release(), settingsCopy.release());
    // The old template goes and the edited one comes (last in the list, as
    // a new one) in one change of the file.
    std::unique_ptr<CRecordBuffer> record(settingsCopy->ToRecord());
    if (!CommitChange(kVideoSide, *CopiesOf(*m_pVideoList, entry, copy.get()), entry, copy.get(), record.get()))
        return false;
    // The old entry is about to be deleted, so the current pointer must let go of it first.
    if (m_pCurVideo == entry)
        m_pCurVideo = nullptr;
    m_pVideoList->Remove(entry);
    TakeVideoTemplate(copy.release(), settingsCopy.release());
    return true;
}

bool CCapTemplate::AddAudioTemplate(CCapTemplateEntry* entry, CCapAudioSettings* settings)
{
    if (!entry || !settings)
        return false;
    auto copy = std::make_unique<CCapTemplateEntry>(*entry);
    auto settingsCopy = std::make_unique<CCapAudioSettings>(*settings);
    if (!m_pAudioList->Contains(entry))
        return SetAudioTemplate(copy.release(), settingsCopy.release());
    std::unique_ptr<CRecordBuffer> record(settingsCopy->ToRecord());
    // Old and new go into one commit, so a failure leaves the file with the old template rather
    // than with neither.
    if (!CommitChange(kAudioSide, *CopiesOf(*m_pAudioList, entry, copy.get()), entry, copy.get(), record.get()))
        return false;
    if (m_pCurAudio == entry)
        m_pCurAudio = nullptr;
    m_pAudioList->Remove(entry);
    TakeAudioTemplate(copy.release(), settingsCopy.release());
    return true;
}

bool CCapTemplate::ImportDefault(const Side& side)
{
    CCapTemplateList& list = side.audio ? *m_pAudioList : *m_pVideoList;
    CCapTemplateList defaults;
    bool written = false;
    {
        ComPtr<IStorage> defaultRoot;
        ComPtr<IStorage> defaultSide;
        // The default file is opened first, so that without one the store's own file is neither
        // opened nor created.
        if (FAILED(OpenForReading(m_szDefaultFile, defaultRoot.Receive())))
            return false;
        ComPtr<IStorage> root;
        ComPtr<IStorage> sub;
        if (FAILED(OpenSideStorage(side, root.Receive(), sub.Receive(), true)) ||
            FAILED(OpenChild(defaultRoot.Get(), side.storage, kReadMode, defaultSide.Receive())))
            return false;
        // The factory templates' settings streams replace those of the same
        // names; the video side copies after reading its list and goes on
        // whatever the copy gives.
        if (side.audio && FAILED(defaultSide->CopyTo(0, nullptr, nullptr, sub.Get())))
            return false;
        ComPtr<IStream> stream;
        HRESULT hr = defaultSide->OpenStream(side.list, nullptr, kReadMode, 0, stream.Receive());
        // The video list is also looked for directly in the root of the default file when its side
        // storage has none. If neither place has one, the list in memory is simply written again.
        if (FAILED(hr) && !side.audio)
            hr = defaultRoot->OpenStream(side.list, nullptr, kReadMode, 0, stream.Receive());
        if (SUCCEEDED(hr))
            for (auto& entry : ReadCapTemplateEntries(stream.Get(), side.audio))
                defaults.Add(entry.release());
        // The list stream was opened exclusively, so it is let go before CopyTo reads the same
        // storage.
        stream.Reset();
        if (!side.audio)
            defaultSide->CopyTo(0, nullptr, nullptr, sub.Get());
        std::unique_ptr<CCapTemplateList> merged = CopiesOf(list, nullptr, nullptr);
        merged->Merge(defaults);
        // Copying the side also brings in the default file's own list stream. The merged list must
        // therefore replace it after the copy, or the user's templates would drop out of the list.
        written = DestroyIfPresent(sub.Get(), side.list) && SUCCEEDED(merged->Write(sub.Get(), side.list)) &&
                  SUCCEEDED(root->Commit(STGC_DEFAULT));
    }
    if (!written)
        return false;
    if (side.audio) {
        delete m_pAudioSettings;
        m_pAudioSettings = nullptr;
        m_pCurAudio = nullptr;
        m_pAudioList->Clear();
        LoadAudioList();
    } else {
        // Settings, current pointer and list are emptied before the reload: the pointer would
        // outlive its entry, and old settings would stay if no record could be read. The block
        // above has closed the file, so it can be opened again.
        delete m_pVideoSettings;
        m_pVideoSettings = nullptr;
        m_pCurVideo = nullptr;
        m_pVideoList->Clear();
        LoadVideoList();
    }
    return true;
}

bool CCapTemplate::ImportDefaultVideo() { return ImportDefault(kVideoSide); }

bool CCapTemplate::ImportDefaultAudio() { return ImportDefault(kAudioSide); }

void CCapTemplate::FillVideoCombo(CComboBox* combo) { m_pVideoList->FillCombo(combo, m_szVideoName, TRUE); }

void CCapTemplate::FillAudioCombo(CComboBox* combo) { m_pAudioList->FillCombo(combo, m_szAudioName, FALSE); }

void CCapTemplate::SetVideoDevice(const WCHAR* name, DWORD standardClass, DWORD flags)
{
    // Each side brings its own bits and keeps those the other side set earlier, so choosing a
    // video device does not disturb the audio flags.
    m_nFlags = (flags & ~kAudioBits) | (m_nFlags & ~kVideoBits);
    m_pVideoList->SetDevice(name, standardClass, m_nFlags);
    // Without a video device in use the settings are dropped, while the current entry and the
    // remembered names stay for a later device.
    if (!(m_nFlags & kVideoInUse)) {
        delete m_pVideoSettings;
        m_pVideoSettings = nullptr;
        return;
    }
    if (name) {
        // The remembered template is preferred as long as it belongs to this device; otherwise the
        // first one made for the device is taken.
        CCapTemplateEntry* remembered = m_pVideoList->FindByName(m_szVideoGuid);
        if (remembered && remembered->IsForDevice(name)) {
            SelectVideo(remembered, true);
            return;
        }
        if (CCapTemplateEntry* first = m_pVideoList->FindForDevice(name)) {
            SelectVideo(first, true);
            return;
        }
    }
    // Selecting null leaves the old settings object in place, so it is deleted separately here.
    SelectVideo(nullptr, true);
    delete m_pVideoSettings;
    m_pVideoSettings = nullptr;
}

void CCapTemplate::SetAudioDevice(const WCHAR* name, DWORD flags)
{
    m_nFlags = (flags & ~kVideoBits) | (m_nFlags & ~kAudioBits);
    m_pAudioList->SetDevice(name, CCapTemplateEntry::kAudioKind, m_nFlags);
    if (!(m_nFlags & kAudioInUse)) {
        delete m_pAudioSettings;
        m_pAudioSettings = nullptr;
        return;
    }
    if (name) {
        if (CCapTemplateEntry* remembered = m_pAudioList->FindByName(m_szAudioGuid)) {
            SelectAudio(remembered);
            return;
        }
        if (CCapTemplateEntry* first = m_pAudioList->FindForDevice(name)) {
            SelectAudio(first);
            return;
        }
    }
    // As on the video side, the null selection clears just the current entry, and the settings
    // have to be deleted after it.
    SelectAudio(nullptr);
    delete m_pAudioSettings;
    m_pAudioSettings = nullptr;
}

void CCapTemplate::SetVideoListDevice(const WCHAR* name, DWORD standardClass)
{
    m_pVideoList->SetDevice(name, standardClass, m_nFlags);
}

HRESULT CCapTemplate::LoadSelection()
{
    if (!m_szRegKey[0])
        return E_FAIL;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, m_szRegKey, 0, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &key) !=
        ERROR_SUCCESS)
        return E_FAIL;
    // Each value is read into its own full-size buffer.
    auto remembered = [key](const char* value, WCHAR (&name)[CCapTemplateEntry::kEntryNameLength]) {
        DWORD size = kEntryNameBytes;
        const bool read = ::RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size) ==
                          ERROR_SUCCESS;
        name[CCapTemplateEntry::kEntryNameLength - 1] = 0;
        return read;
    };
    WCHAR audio[CCapTemplateEntry::kEntryNameLength] = {};
    if (remembered(kAudioValue, audio)) {
        CCapTemplateEntry* entry = m_pAudioList->FindByName(audio);
        const WCHAR* device = m_pAudioList->GetDevice();
        // With no device set, any listed template is accepted; with one, the template must belong
        // to it. Otherwise the selection made while loading stays.
        if (entry && (!device || entry->IsForDevice(device)))
            SelectAudio(entry);
    }
    WCHAR video[CCapTemplateEntry::kEntryNameLength] = {};
    const bool videoRead = remembered(kVideoValue, video);
    if (videoRead) {
        CCapTemplateEntry* entry = m_pVideoList->FindByName(video);
        const WCHAR* device = m_pVideoList->GetDevice();
        if (entry && (!device || entry->IsForDevice(device)))
            SelectVideo(entry, false);
    }
    ::RegCloseKey(key);
    // The result depends on the video value alone. It is S_OK as soon as that value was read, even
    // if no listed template has that name.
    return videoRead ? S_OK : E_FAIL;
}

HRESULT CCapTemplate::SaveSelection()
{
    if (!m_szRegKey[0])
        return E_FAIL;
    // No selection is stored as a single zero byte. Read back into LoadSelection's zeroed buffer,
    // it gives an empty name, which overwrites the choice of an earlier session.
    static const BYTE kNone = 0;
    auto save = [this](const char* value, const CCapTemplateEntry* entry) {
        return entry ? WriteRegValue(HKEY_CURRENT_USER, m_szRegKey, value, entry->m_szEntryName, kEntryNameBytes)
                     : WriteRegValue(HKEY_CURRENT_USER, m_szRegKey, value, &kNone, 1);
    };
    save(kAudioValue, m_pCurAudio);
    return save(kVideoValue, m_pCurVideo) ? S_OK : E_FAIL;
}
