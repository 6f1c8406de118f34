/*
 * Keeps effect templates in a compound file and remembers the chosen one in the registry. Reload
 * fills the in-memory list and then resolves the stored selection against it; the other operations
 * work from that list and the current-entry pointer into it. Adding and renaming go through a
 * transacted root storage and touch memory for good only once the commit has succeeded. Settings
 * travel as an owned effect copy that is turned into a record on writing and back into an effect
 * of the store's kind on reading. Destroying a store saves its selection, so one destroyed without
 * a Reload or a selection records that nothing is selected.
 */
#include "Win32/Library/EffectTemplate.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "Platform/Com/ComPtr.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Win32.h"
#include "Win32/Library/EffectSettingsBlock.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Utils/RecordBuffer.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

using com::ComPtr;

// Structured storage requires exclusive sharing for elements opened inside a storage, so each of
// these modes carries STGM_SHARE_EXCLUSIVE.
constexpr DWORD kOpenMode = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kReadMode = STGM_SHARE_EXCLUSIVE | STGM_READ;
// A change is made in a transaction and committed as one replacement of
// the file, so that a failure half way leaves the old file.
constexpr DWORD kChangeMode = STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr char kSelectionValue[] = "Settings";
// 40 units of 2 bytes make 80 bytes, the same size as the GUID name field of a list record.
constexpr DWORD kSelectionBytes = CEffectTemplateEntry::kGuidNameLength * sizeof(WCHAR);
constexpr DWORD kSettingsHeader = 16;

// Copies at most the smaller of `maximum` and capacity - 1 units and zeros the whole rest, so no
// remnant of a longer earlier text reaches a record. With capacity 65 and maximum 62, units 62 to
// 64 are zero at least. A null source gives an all-zero target.
void CopyWide(WCHAR* target, int capacity, const WCHAR* source, int maximum)
{
    int i = 0;
    for (; source && i < maximum && i < capacity - 1 && source[i] != 0; ++i)
        target[i] = source[i];
    std::fill(target + i, target + capacity, WCHAR{0});
}

// Little-endian UTF-16 field of `count` units at `offset`.
void PutWide(BYTE* record, DWORD offset, const WCHAR* text, int count)
{
    for (int i = 0; i < count; ++i) {
        record[offset + 2 * i] = static_cast<BYTE>(text[i]);
        record[offset + 2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
}

// `text` needs room for count + 1 units: the terminator goes behind the field, because a full
// field in the file has none of its own.
void GetWide(const BYTE* record, DWORD offset, WCHAR* text, int count)
{
    for (int i = 0; i < count; ++i)
        text[i] = static_cast<WCHAR>(record[offset + 2 * i] | record[offset + 2 * i + 1] << 8);
    text[count] = 0;
}

void PutDword(BYTE* record, DWORD offset, DWORD value) { std::memcpy(record + offset, &value, sizeof value); }

// The multibyte form of a wide text, cut at a character boundary to at
// most `maximum` bytes.
std::string Narrow(const WCHAR* text, size_t maximum)
{
    // The length includes the terminator because the source length is given as -1, so 1 means an
    // empty text and 0 a failed conversion. Both give an empty string.
    const int length = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    if (out.size() > maximum) {
        // out[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte
        // (10xxxxxx), the cut would split a character, so it moves back to that character's lead
        // byte. A two-byte character on bytes 62 and 63 with maximum 63 is dropped whole, leaving
        // 62 bytes.
        size_t cut = maximum;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

// An unknown kind gives null, which FromRecord turns into a failed read.
std::unique_ptr<Effect> NewEffectOfKind(INT kind)
{
    switch (kind) {
    case Effect::kColor:
        return std::make_unique<ColorEffect>();
    case Effect::kText:
        return std::make_unique<TextEffect>();
    case Effect::kMotion:
        return std::make_unique<MotionEffect>();
    case Effect::kSpectrum:
        return std::make_unique<SpectrumEffect>();
    default:
        return nullptr;
    }
}

// `target` takes `source`'s settings through the kind's assignment.
bool AssignEffect(Effect& target, const Effect& source)
{
    // The casts below are valid only when both objects are of the same kind. They also select the
    // derived class's assignment, which a plain assignment through Effect& would not name.
    if (target.GetKind() != source.GetKind())
        return false;
    switch (source.GetKind()) {
    case Effect::kColor:
        static_cast<ColorEffect&>(target) = static_cast<const ColorEffect&>(source);
        return true;
    case Effect::kText:
        static_cast<TextEffect&>(target) = static_cast<const TextEffect&>(source);
        return true;
    case Effect::kMotion:
        static_cast<MotionEffect&>(target) = static_cast<const MotionEffect&>(source);
        return true;
    case Effect::kSpectrum:
        static_cast<SpectrumEffect&>(target) = static_cast<const SpectrumEffect&>(source);
        return true;
    default:
        return false;
    }
}

HRESULT WriteAll(IStream* stream, const std::vector<BYTE>& bytes)
{
    if (bytes.empty())
        return S_OK;
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // A write that succeeds but stores fewer bytes than asked counts as a failure, so the caller
    // gives up before committing.
    return FAILED(hr) ? hr : written == bytes.size() ? S_OK : STG_E_WRITEFAULT;
}

// Returns the new absolute position, so a move of 0 from STREAM_SEEK_END yields the stream's size.
// A failed seek returns 0.
ULONGLONG SeekTo(IStream* stream, LONGLONG offset, DWORD origin)
{
    LARGE_INTEGER move{};
    move.QuadPart = offset;
    ULARGE_INTEGER position{};
    if (FAILED(stream->Seek(move, origin, &position)))
        return 0;
    return position.QuadPart;
}

CString LoadLanguageText(UINT id)
{
    // `language` stays alive until the function returns and so spans the LoadString call.
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.LoadString(id);
    return text;
}

} // namespace

// Entries -----------------------------------------------------------------------

void CEffectTemplateEntry::SetName(const WCHAR* name, int maximum)
{
    CopyWide(m_szName, kNameLength + 1, name, maximum);
}

void CEffectTemplateEntry::SetDescription(const WCHAR* description)
{
    CopyWide(m_szDescription, kDescriptionLength + 1, description, kDescriptionLength);
}

void CEffectTemplateEntry::SetGuidName(const WCHAR* guidName)
{
    CopyWide(m_szGuidName, kGuidNameLength + 1, guidName, kGuidNameLength);
}

// Each text is preceded by a DWORD with its field size in bytes: 128 at offset 12, 256 at 144 and
// 80 at 404. The last field ends at 408 + 80 = 488. PutWide stores the fixed unit counts, so the
// extra terminator that the arrays hold in memory is not written.
void CEffectTemplateEntry::WriteRecord(BYTE* record) const
{
    std::memset(record, 0, kRecordBytes);
    PutDword(record, 0, kRecordBytes - 4);
    PutDword(record, 4, 4);
    PutDword(record, 8, m_nFlag);
    PutDword(record, kNameOffset - 4, kNameLength * 2);
    PutWide(record, kNameOffset, m_szName, kNameLength);
    PutDword(record, kDescriptionOffset - 4, kDescriptionLength * 2);
    PutWide(record, kDescriptionOffset, m_szDescription, kDescriptionLength);
    PutDword(record, kGuidNameOffset - 4, kGuidNameLength * 2);
    PutWide(record, kGuidNameOffset, m_szGuidName, kGuidNameLength);
}

void CEffectTemplateEntry::ReadRecord(const BYTE* record, DWORD length)
{
    // Going through a zeroed full-size copy lets the fixed offsets be read even from a short
    // record; fields beyond `length` come out empty. The stored size fields are not consulted.
    BYTE whole[kRecordBytes] = {};
    std::memcpy(whole, record, std::min(length, kRecordBytes));
    m_nFlag = 1;
    GetWide(whole, kNameOffset, m_szName, kNameLength);
    GetWide(whole, kDescriptionOffset, m_szDescription, kDescriptionLength);
    GetWide(whole, kGuidNameOffset, m_szGuidName, kGuidNameLength);
}

// The returned pointer survives later additions, since the vector may move its unique_ptrs but not
// the entries they own. It dies with Clear.
CEffectTemplateEntry* CEffectTemplateList::Add(std::unique_ptr<CEffectTemplateEntry> entry)
{
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

CEffectTemplateEntry* CEffectTemplateList::Find(const WCHAR* guidName) const
{
    if (!guidName)
        return nullptr;
    // The comparison covers the whole texts and is case sensitive; with duplicate names the first
    // entry in file order wins.
    for (const auto& entry : m_entries)
        if (std::u16string_view(entry->m_szGuidName) == std::u16string_view(guidName))
            return entry.get();
    return nullptr;
}

// Record i starts at i * 488 and there is no count or header, so three entries make 1464 bytes and
// an empty list makes an empty stream.
std::vector<BYTE> CEffectTemplateList::MakeStream() const
{
    std::vector<BYTE> bytes(m_entries.size() * CEffectTemplateEntry::kRecordBytes);
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i]->WriteRecord(bytes.data() + i * CEffectTemplateEntry::kRecordBytes);
    return bytes;
}

// Settings ----------------------------------------------------------------------

CEffectSettings::CEffectSettings(const Effect& effect) : m_pEffect(effect.Clone())
{
    // The overlay is removed from the clone alone; the caller's effect is const and keeps its own.
    if (effect.GetKind() == Effect::kMotion) {
        auto& motion = static_cast<MotionEffect&>(*m_pEffect);
        motion.SetOverlayPath("");
        motion.SetOverlayScene(nullptr);
    }
}

// Defined here because the header only forward-declares Effect, and destroying the unique_ptr
// member needs the complete type.
CEffectSettings::~CEffectSettings() = default;

std::unique_ptr<CEffectSettings> CEffectSettings::FromRecord(INT kind, const BYTE* record, DWORD length)
{
    // A size of 0 marks a kind without a settings block. The length test covers header and block
    // together, so the read behind the header stays inside the record.
    const DWORD size = EffectSettingsBlock::SizeOf(kind);
    if (size == 0 || !record || length < size + kSettingsHeader)
        return nullptr;
    std::unique_ptr<Effect> effect = NewEffectOfKind(kind);
    if (!effect || !EffectSettingsBlock::Read(record + kSettingsHeader, size, *effect))
        return nullptr;
    // The default constructor is private, which std::make_unique could not reach; a member
    // function can use it through `new`.
    std::unique_ptr<CEffectSettings> settings(new CEffectSettings());
    settings->m_pEffect = std::move(effect);
    return settings;
}

std::vector<BYTE> CEffectSettings::MakeRecord() const
{
    const DWORD size = EffectSettingsBlock::SizeOf(m_pEffect->GetKind());
    CRecordBuffer buffer;
    // For a block of N bytes the record takes N + 16: with N = 100 that is 116 bytes, and the
    // leading size field, which does not count itself, is 112.
    buffer.Allocate(size + kSettingsHeader);
    std::vector<BYTE> block(size);
    EffectSettingsBlock::Write(*m_pEffect, block.data(), size);
    buffer.Append(&m_nOne, sizeof m_nOne, FALSE);
    buffer.Append(block.data(), size, FALSE);
    BYTE* bytes = nullptr;
    DWORD capacity = 0;
    buffer.GetBlock(&bytes, &capacity);
    // The bytes are copied out because `buffer` ends with this function.
    return std::vector<BYTE>(bytes, bytes + capacity);
}

// The store -----------------------------------------------------------------------

CEffectTemplate::CEffectTemplate(INT effectKind) : m_nEffectKind(effectKind)
{
    CopyWide(m_szInfoStorage, 32, u"InfoStorage", 31);
    CopyWide(m_szEffectStorage, 32, u"EffectStorage", 31);
    CopyWide(m_szListStream, 32, u"TemplateInfoList", 31);
    const CString name = LoadLanguageText(kDefaultNameString);
    ::MultiByteToWideChar(CP_ACP, 0, name, -1, m_szDefaultName, CEffectTemplateEntry::kMaxName + 1);
    // MultiByteToWideChar adds no terminator when the text does not fit, so the last unit is
    // forced to zero.
    m_szDefaultName[CEffectTemplateEntry::kMaxName] = 0;
}

// The result is dropped, as a destructor has no one to report to. With no current entry this
// replaces the remembered selection by the one-byte empty form.
CEffectTemplate::~CEffectTemplate() { SaveSelection(); }

void CEffectTemplate::SetUp(const CString& programFolder, const CString& libraryName, UINT kindFolder,
                            const char* defaultFile, UINT keyString)
{
    SetFilePath(MakeUserTemplatePath(programFolder, libraryName, kindFolder));
    const CString defaultPath = programFolder + defaultFile;
    ::MultiByteToWideChar(CP_ACP, 0, defaultPath, -1, m_szDefaultFile, kPathLength);
    m_szDefaultFile[kPathLength - 1] = 0;
    SetRegistryKey(keyString);
}

void CEffectTemplate::SetRegistryKey(UINT keyString)
{
    CString key;
    {
        CResourceSwitch untranslated(kResourceUntranslated);
        key.LoadString(keyString);
    }
    // strncpy leaves the target unterminated when the key fills it, hence the explicit zero on the
    // next line.
    std::strncpy(m_szRegKey, key, kPathLength - 1);
    m_szRegKey[kPathLength - 1] = 0;
}

void CEffectTemplate::SetFilePath(const CString& path)
{
    // A path that cannot be converted leaves an empty file name, which OpenForChange refuses.
    m_szFile[0] = 0;
    if (::MultiByteToWideChar(CP_ACP, 0, path, -1, m_szFile, kPathLength) == 0)
        m_szFile[0] = 0;
    m_szFile[kPathLength - 1] = 0;
}

CString CEffectTemplate::LoadFolderString(UINT id, const char* fallback)
{
    CString text;
    {
        CResourceSwitch untranslated(kResourceUntranslated);
        text.LoadString(id);
    }
    if (text.IsEmpty())
        text = fallback;
    // Done after the fallback is chosen, so both sources end up with the same separators:
    // "Custom\" becomes "Custom/".
    text.Replace('\\', '/');
    return text;
}

CString CEffectTemplate::TemplateFileNameOf(const CString& libraryName)
{
    // Only the last dot counts: "a.b.ext" becomes "a.b.tpl", and a name without a dot just gains
    // ".tpl".
    const int dot = libraryName.ReverseFind('.');
    return (dot >= 0 ? libraryName.Left(dot) : libraryName) + ".tpl";
}

CString CEffectTemplate::MakeUserTemplatePath(const CString& programFolder, const CString& libraryName,
                                              UINT kindFolder)
{
    const CString custom = programFolder + LoadFolderString(kCustomFolderString, "Custom/");
    const CString kind = custom + LoadFolderString(kindFolder, "");
    // Failures show later, when the file cannot be made.
    ::CreateDirectoryA(custom, nullptr);
    ::CreateDirectoryA(kind, nullptr);
    return kind + TemplateFileNameOf(libraryName);
}

// The effect is ignored here and the default name serves for both texts; CTextFXTemplate overrides
// this to use the effect's own text. The buffers must hold 63 and 129 units, as those in
// AddTemplate do.
void CEffectTemplate::DefaultTexts(const Effect&, WCHAR* name, WCHAR* description) const
{
    CopyWide(name, CEffectTemplateEntry::kMaxName + 1, m_szDefaultName, CEffectTemplateEntry::kMaxName);
    CopyWide(description, CEffectTemplateEntry::kDescriptionLength + 1, m_szDefaultName,
             CEffectTemplateEntry::kMaxName);
}

int CEffectTemplate::Reload()
{
    // A negative kind means a store of no kind, whose list is not read.
    if (m_nEffectKind >= 0) {
        // A holder from an earlier read never answers for another file.
        m_pSettings.reset();
        ReloadList();
    }
    // Must follow ReloadList, because the stored GUID name is looked up in the list just read.
    // Failures of either step do not change the result of 1.
    LoadSelection();
    return 1;
}

bool CEffectTemplate::SelectTemplate(const WCHAR* guidName)
{
    return m_nEffectKind >= 0 && SUCCEEDED(SelectByGuidName(guidName));
}

HRESULT CEffectTemplate::ReloadList()
{
    // Clearing the list frees its entries, so the current pointer, and any entry pointers kept as
    // combo item data, are invalid from here on.
    m_list.Clear();
    m_pCurrent = nullptr;
    ComPtr<IStorage> root;
    ComPtr<IStorage> info;
    ComPtr<IStream> stream;
    if (FAILED(OpenDocfile(root.Receive(), false)) ||
        FAILED(OpenSubStorage(root.Get(), info.Receive(), false, m_szInfoStorage)) ||
        FAILED(info->OpenStream(m_szListStream, nullptr, kReadMode, 0, stream.Receive())))
        return E_FAIL;
    const ULONGLONG end = SeekTo(stream.Get(), 0, STREAM_SEEK_END);
    ULONGLONG position = SeekTo(stream.Get(), 0, STREAM_SEEK_SET);
    // Advances by the bytes actually read. A stream of 500 bytes gives one full entry and a second
    // one made from the remaining 12 bytes, padded with zeros.
    while (position < end) {
        BYTE record[CEffectTemplateEntry::kRecordBytes] = {};
        ULONG read = 0;
        // Treating an empty read as failure also keeps the loop from running forever when the
        // position cannot reach `end`. Entries read so far stay in the list.
        if (FAILED(stream->Read(record, sizeof record, &read)) || read == 0)
            return E_FAIL;
        auto entry = std::make_unique<CEffectTemplateEntry>();
        entry->ReadRecord(record, read);
        m_list.Add(std::move(entry));
        position += read;
    }
    return S_OK;
}

HRESULT CEffectTemplate::LoadSelection()
{
    HKEY key = nullptr;
    if (!m_szRegKey[0] ||
        ::RegOpenKeyExA(HKEY_CURRENT_USER, m_szRegKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return E_FAIL;
    // One unit longer than the 80 bytes that are queried, so even a value that fills all 40 units
    // is terminated. The one-byte empty form leaves name[0] at zero, which SelectByGuidName
    // rejects.
    WCHAR name[CEffectTemplateEntry::kGuidNameLength + 1] = {};
    DWORD size = kSelectionBytes;
    const bool read =
        ::RegQueryValueExA(key, kSelectionValue, nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size) ==
        ERROR_SUCCESS;
    ::RegCloseKey(key);
    if (!read)
        return E_FAIL;
    // S_OK says that a value was read, not that it still names a template; in that case nothing is
    // current.
    if (FAILED(SelectByGuidName(name)))
        m_pCurrent = nullptr;
    return S_OK;
}

HRESULT CEffectTemplate::SaveSelection()
{
    HKEY key = nullptr;
    if (!m_szRegKey[0] || ::RegCreateKeyExA(HKEY_CURRENT_USER, m_szRegKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                            nullptr, &key, nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    // The buffer starts zeroed, so without a current entry its first byte alone is the empty form.
    // Otherwise all 80 bytes go out, including the zero padding behind the name.
    BYTE value[kSelectionBytes] = {};
    if (m_pCurrent)
        PutWide(value, 0, m_pCurrent->m_szGuidName, CEffectTemplateEntry::kGuidNameLength);
    const LONG result = ::RegSetValueExA(key, kSelectionValue, 0, REG_BINARY, value, m_pCurrent ? kSelectionBytes : 1);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// Succeeds when the file has the settings stream and the list has the entry. The stream is opened
// just to prove that it exists. On failure the current entry is left as it was, and LoadSelection
// clears it itself.
HRESULT CEffectTemplate::SelectByGuidName(const WCHAR* guidName)
{
    if (!guidName || !guidName[0])
        return E_FAIL;
    ComPtr<IStorage> root;
    ComPtr<IStorage> effects;
    ComPtr<IStream> stream;
    if (FAILED(OpenDocfile(root.Receive(), false)) ||
        FAILED(OpenSubStorage(root.Get(), effects.Receive(), false, m_szEffectStorage)) ||
        FAILED(effects->OpenStream(guidName, nullptr, kReadMode, 0, stream.Receive())))
        return E_FAIL;
    // A stream that no entry names selects nothing: taking another entry
    // would apply a template that was not asked for.
    CEffectTemplateEntry* entry = m_list.Find(guidName);
    if (!entry)
        return E_FAIL;
    m_pCurrent = entry;
    return S_OK;
}

HRESULT CEffectTemplate::OpenForChange(IStorage** root, bool replace)
{
    *root = nullptr;
    if (!m_szFile[0])
        return E_FAIL;
    // S_OK means a compound file, S_FALSE an existing file of another format, and anything else an
    // error such as a missing file.
    const HRESULT present = ::StgIsStorageFile(m_szFile);
    HRESULT hr = E_FAIL;
    if (present == S_OK)
        hr = ::StgOpenStorage(m_szFile, nullptr, kChangeMode, nullptr, 0, root);
    // Without `replace`, a file is created only when the check returned an error, so an existing
    // file that is no compound file or cannot be opened is kept. With `replace`, any failed open
    // leads to a new file.
    if (!*root && (replace || (present != S_OK && present != S_FALSE)))
        hr = ::StgCreateDocfile(m_szFile, kChangeMode | STGM_CREATE, 0, root);
    return *root ? hr : E_FAIL;
}

int CEffectTemplate::AddTemplate(const WCHAR* name, const WCHAR* description, const Effect& effect)
{
    if (effect.GetKind() != m_nEffectKind)
        return 0;
    WCHAR defaultName[CEffectTemplateEntry::kMaxName + 1] = {};
    WCHAR defaultDescription[CEffectTemplateEntry::kDescriptionLength + 1] = {};
    DefaultTexts(effect, defaultName, defaultDescription);
    auto entry = std::make_unique<CEffectTemplateEntry>();
    // An empty name takes the default, while an empty description is kept as given and only a null
    // one takes the default.
    entry->SetName(name && name[0] ? name : defaultName, CEffectTemplateEntry::kMaxName);
    entry->SetDescription(description ? description : defaultDescription);
    GUID guid{};
    WCHAR guidName[CEffectTemplateEntry::kGuidNameLength + 1] = {};
    // 31 is the longest element name that structured storage accepts, and this name becomes the
    // name of the settings stream.
    if (FAILED(::CoCreateGuid(&guid)) || MakeTemplateEntryName(guid, guidName, 31) == 0)
        return 0;
    entry->SetGuidName(guidName);
    const CEffectSettings settings(effect);
    return AddEntry(std::move(entry), &settings) ? 1 : 0;
}

bool CEffectTemplate::AddEntry(std::unique_ptr<CEffectTemplateEntry> entry, const CEffectSettings* settings)
{
    if (!entry || !settings)
        return false;
    ComPtr<IStorage> root;
    ComPtr<IStorage> effects;
    ComPtr<IStorage> info;
    ComPtr<IStream> list;
    ComPtr<IStream> stream;
    // Until the commit below, each early return releases the root uncommitted, which discards the
    // changes made in the transaction.
    if (FAILED(OpenForChange(root.Receive(), true)) ||
        FAILED(OpenSubStorage(root.Get(), effects.Receive(), true, m_szEffectStorage)) ||
        FAILED(OpenSubStorage(root.Get(), info.Receive(), true, m_szInfoStorage)))
        return false;
    // The existing list is extended in place rather than rebuilt from m_list; the stream is
    // created only when it cannot be opened, as in a new file.
    if (FAILED(info->OpenStream(m_szListStream, nullptr, kOpenMode, 0, list.Receive())) &&
        FAILED(info->CreateStream(m_szListStream, kCreateMode, 0, 0, list.Receive())))
        return false;
    // A short last record is completed with zeros, so that the new record
    // stands on a record boundary.
    const ULONGLONG end = SeekTo(list.Get(), 0, STREAM_SEEK_END);
    // Rounds up to whole records: 500 bytes give 987 / 488 = 2, so writing starts at 976, and 976
    // bytes give 1463 / 488 = 2, the same place. An empty stream gives 0.
    const ULONGLONG records = (end + CEffectTemplateEntry::kRecordBytes - 1) / CEffectTemplateEntry::kRecordBytes;
    SeekTo(list.Get(), static_cast<LONGLONG>(records * CEffectTemplateEntry::kRecordBytes), STREAM_SEEK_SET);
    std::vector<BYTE> record(CEffectTemplateEntry::kRecordBytes);
    entry->WriteRecord(record.data());
    if (FAILED(WriteAll(list.Get(), record)) ||
        FAILED(effects->CreateStream(entry->m_szGuidName, kCreateMode, 0, 0, stream.Receive())) ||
        FAILED(WriteAll(stream.Get(), settings->MakeRecord())))
        return false;
    // Streams go before the storages that contain them, and no child is left open when the root
    // commits.
    list.Reset();
    stream.Reset();
    info.Reset();
    effects.Reset();
    if (FAILED(root->Commit(STGC_DEFAULT)))
        return false;
    // Memory follows the file: the entry joins the list only after the commit, so a failed
    // addition leaves list and selection untouched.
    m_pCurrent = m_list.Add(std::move(entry));
    return true;
}

void CEffectTemplate::LoadCurrent()
{
    // Whatever was read before never stands in for this read.
    m_pSettings.reset();
    if (!m_pCurrent)
        return;
    const DWORD size = EffectSettingsBlock::SizeOf(m_nEffectKind);
    ComPtr<IStorage> root;
    ComPtr<IStorage> effects;
    ComPtr<IStream> stream;
    if (size == 0 || FAILED(OpenDocfile(root.Receive(), false)) ||
        FAILED(OpenSubStorage(root.Get(), effects.Receive(), false, m_szEffectStorage)) ||
        FAILED(effects->OpenStream(m_pCurrent->m_szGuidName, nullptr, kReadMode, 0, stream.Receive())))
        return;
    // Room for exactly one record of this kind; the read may return less, and FromRecord then
    // rejects it by the length passed on.
    std::vector<BYTE> record(size + kSettingsHeader);
    ULONG read = 0;
    if (FAILED(stream->Read(record.data(), static_cast<ULONG>(record.size()), &read)))
        return;
    m_pSettings = CEffectSettings::FromRecord(m_nEffectKind, record.data(), read);
}

// Reads from the file on each call. When the read fails or the kinds differ, no assignment takes
// place.
void CEffectTemplate::GetCurrentSettings(Effect& effect)
{
    LoadCurrent();
    if (m_pSettings)
        AssignEffect(effect, m_pSettings->GetEffect());
}

bool CEffectTemplate::RenameCurrent(const char* name)
{
    if (!name || !name[0] || !m_pCurrent)
        return false;
    WCHAR wide[CEffectTemplateEntry::kNameLength + 1] = {};
    // The first call yields the length with terminator and the second converts. The minimum of 1
    // keeps the string valid when the conversion fails with 0.
    const std::u16string converted = [&] {
        const int length = ::MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
        std::u16string text(static_cast<size_t>(std::max(length, 1)), u'\0');
        ::MultiByteToWideChar(CP_ACP, 0, name, -1, text.data(), length);
        return text;
    }();
    CopyWide(wide, CEffectTemplateEntry::kNameLength + 1, converted.c_str(), CEffectTemplateEntry::kMaxName);
    // The complete array is saved, terminator included, so that a failed write can restore the
    // entry exactly.
    WCHAR old[CEffectTemplateEntry::kNameLength + 1];
    std::copy(std::begin(m_pCurrent->m_szName), std::end(m_pCurrent->m_szName), std::begin(old));
    // The entry changes before the file does, because MakeStream builds the new list from the
    // entries in memory. That list replaces the stored one whole, so m_list must match the file at
    // this point.
    m_pCurrent->SetName(wide, CEffectTemplateEntry::kMaxName);

    // The lambda brings every failure to the single restore step below and releases its storage
    // objects before that step runs.
    const bool written = [&] {
        ComPtr<IStorage> root;
        ComPtr<IStorage> info;
        ComPtr<IStream> list;
        if (FAILED(OpenForChange(root.Receive(), false)) ||
            FAILED(OpenSubStorage(root.Get(), info.Receive(), true, m_szInfoStorage)))
            return false;
        // The result is ignored, since a newly made file has no such stream; whether the list can
        // be written is decided by CreateStream.
        info->DestroyElement(m_szListStream);
        if (FAILED(info->CreateStream(m_szListStream, kCreateMode, 0, 0, list.Receive())) ||
            FAILED(WriteAll(list.Get(), m_list.MakeStream())))
            return false;
        list.Reset();
        info.Reset();
        return SUCCEEDED(root->Commit(STGC_DEFAULT));
    }();
    // The file keeps the old list when the new one could not be written,
    // and so does the entry.
    if (!written)
        std::copy(std::begin(old), std::end(old), std::begin(m_pCurrent->m_szName));
    return written;
}

void CEffectTemplate::FillCombo(CComboBox* combo) const
{
    if (combo)
        FillCombo(combo->GetSafeHwnd());
}

void CEffectTemplate::FillCombo(HWND combo) const
{
    if (!combo)
        return;
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // Stays 0 when there is no current entry or it could not be added, which selects the first
    // item.
    int selection = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        CEffectTemplateEntry* entry = m_list.GetAt(i);
        const std::string text = Narrow(entry->m_szName, 63);
        const LRESULT index = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // CB_ADDSTRING reports errors as negative values. Such an entry is left out, and the
        // returned index, not `i`, is used from here on because the two then differ.
        if (index < 0)
            continue;
        ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry));
        if (entry == m_pCurrent)
            selection = static_cast<int>(index);
    }
    ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}
