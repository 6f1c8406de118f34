/*
 * Converts capture template entries between 1500-byte records and plain structs, and keeps the
 * ordered lists that own the entries. A record becomes an entry through FromRecord and goes back
 * through ToRecord, with one table of offsets describing the layout for reading. The text helpers
 * cut strings to their field and keep them terminated, which the comparisons and the combo box
 * code rely on. A list looks entries up, merges another list into itself, writes its records to a
 * stream and fills a combo box; the filling depends on the device, kind and flags last given to
 * SetDevice.
 */
#include "Win32/CapLib/Core/CapTemplateEntry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Base/Utf.h"
#include "Win32/Utils/RecordBuffer.h"
#include "Win32/Utils/TemplateFile.h"

namespace {

// The byte count must be twice the length of the entry's matching array (1040 for 520 units),
// because that many bytes are copied straight into the array and appended straight out of it.
struct TextField {
    DWORD offset;
    DWORD bytes;
};

// Where the text fields and the words lie in a record.
constexpr TextField kDisplayNameField = {8, 128};
// Each offset is the previous offset plus that field's bytes plus a 4-byte length word: 8 + 128 +
// 4 = 140, 140 + 1040 + 4 = 1184, 1184 + 200 + 4 = 1388.
constexpr TextField kDescriptionField = {140, 1040};
constexpr TextField kDeviceNameField = {1184, 200};
constexpr TextField kEntryNameField = {1388, 80};
// 1388 + 80 + 4 = 1472; from here each value takes 8 bytes with its length word, so the last one
// ends at 1500.
constexpr DWORD kMediaKindAt = 1472;
constexpr DWORD kTypeAt = 1480;
constexpr DWORD kDeviceFlagAt = 1488;
constexpr DWORD kReservedAt = 1496;

// The video standard classes a video template may carry.
constexpr DWORD kVideoKinds[] = {0, 2, 3};

// Null counts as empty, and no unit at or beyond the limit is read, so a result equal to the limit
// means no terminator was found.
size_t TextLength(const WCHAR* text, size_t limit)
{
    size_t length = 0;
    while (text && length < limit && text[length])
        ++length;
    return length;
}

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

void ReadField(const CRecordBuffer& record, const TextField& field, WCHAR* text, int count)
{
    // Cleared first, so units that the read does not fill are zero rather than leftovers of an
    // earlier entry.
    std::memset(text, 0, sizeof(WCHAR) * static_cast<size_t>(count));
    record.Read(field.offset, text, field.bytes);
    // A name that fills its field has no terminator of its own.
    text[count - 1] = 0;
    // The forced terminator may have replaced the second half of a surrogate pair, so a first half
    // left just before it goes too: a full 64-unit name then keeps 62 units.
    if (count >= 2 && IsHighSurrogate(text[count - 2]))
        text[count - 2] = 0;
}

void AppendText(CRecordBuffer& record, const WCHAR* text, DWORD bytes) { record.Append(text, bytes, FALSE); }

void AppendWord(CRecordBuffer& record, DWORD value) { record.Append(&value, 4, FALSE); }

DWORD WordAt(const CRecordBuffer& record, DWORD offset)
{
    DWORD value = 0;
    record.ReadDword(offset, &value);
    return value;
}

// Folds ASCII letters only; accented and other letters compare exactly.
WCHAR FoldCase(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c; }

// An element name of the compound file: 1 to 31 units, none of / \ : !.
bool IsStreamName(const WCHAR* name, size_t limit)
{
    const size_t length = TextLength(name, limit);
    // The entry name field holds up to 39 units, so a name of 32 to 39 units fits the record and
    // is still refused here.
    if (length == 0 || length > 31)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == u'/' || name[i] == u'\\' || name[i] == u':' || name[i] == u'!')
            return false;
    return true;
}

} // namespace

void CopyTemplateText(const WCHAR* text, WCHAR* out, int count)
{
    if (count <= 0)
        return;
    // The search stops at count, which is enough to tell a fitting text from a long one: with
    // count 64, a 70-unit text gives 64 and is cut to 63, or to 62 if unit 62 starts a surrogate
    // pair.
    size_t length = TextLength(text, static_cast<size_t>(count));
    if (length > static_cast<size_t>(count - 1)) {
        length = static_cast<size_t>(count - 1);
        // Half a surrogate pair is no character.
        if (length > 0 && IsHighSurrogate(text[length - 1]))
            --length;
    }
    if (length)
        std::memcpy(out, text, length * sizeof(WCHAR));
    // The whole tail is zeroed, not just one terminator, because ToRecord writes the full field
    // and would otherwise store remains of a longer earlier text.
    std::fill(out + length, out + count, 0);
}

void NarrowTemplateText(const WCHAR* text, char* out, int bytes)
{
    if (bytes <= 0)
        return;
    // The result is UTF-8, where one UTF-16 unit can need three bytes, so a buffer with as many
    // bytes as the text has units may still cut it.
    const std::string narrow = win::Utf16ToUtf8(std::u16string_view(text ? text : u""));
    win::CopyUtf8Cut(narrow, out, static_cast<size_t>(bytes));
}

void WidenTemplateText(const char* text, WCHAR* out, int count)
{
    const std::u16string wide = win::Utf8ToUtf16(text ? text : "");
    CopyTemplateText(wide.c_str(), out, count);
}

bool SameEntryName(const WCHAR* a, const WCHAR* b)
{
    // A null name matches nothing, not even another null.
    if (!a || !b)
        return false;
    for (int i = 0; i < CCapTemplateEntry::kEntryNameLength; ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
        if (!a[i])
            return true;
    }
    // All 40 units matched without a terminator, which counts as equal.
    return true;
}

CCapTemplateEntry::CCapTemplateEntry()
{
    // Clearing the object as raw memory is valid only while the class stays trivially copyable; a
    // virtual method or a string member would be destroyed by it.
    std::memset(this, 0, sizeof *this);
}

CCapTemplateEntry::CCapTemplateEntry(const CRecordBuffer& record) : CCapTemplateEntry()
{
    FromRecord(record);
}

void CCapTemplateEntry::NewEntryName()
{
    GUID guid{};
    ::CoCreateGuid(&guid);
    MakeTemplateEntryName(guid, m_szEntryName, kEntryNameLength - 1);
}

void CCapTemplateEntry::SetDeviceName(const WCHAR* name)
{
    CopyTemplateText(name, m_szDeviceName, kDeviceNameLength);
    // The flag records whether a name was passed, so an empty but non-null name still sets it to
    // 1.
    m_nDeviceFlag = name ? 1 : 0;
}

void CCapTemplateEntry::InitAudioEntry(const WCHAR* device)
{
    m_nMediaKind = kAudioKind;
    m_nType = kAudioType;
    NewEntryName();
    SetDeviceName(device);
}

void CCapTemplateEntry::InitVideoEntry(const WCHAR* device, DWORD standardClass)
{
    m_nMediaKind = standardClass;
    m_nType = kAviType;
    NewEntryName();
    SetDeviceName(device);
}

CRecordBuffer* CCapTemplateEntry::ToRecord() const
{
    auto* record = new CRecordBuffer;
    record->Allocate(kRecordSize);
    AppendText(*record, m_szDisplayName, kDisplayNameField.bytes);
    AppendText(*record, m_szDescription, kDescriptionField.bytes);
    AppendText(*record, m_szDeviceName, kDeviceNameField.bytes);
    AppendText(*record, m_szEntryName, kEntryNameField.bytes);
    // The append order is the record layout: it has to match the offsets that FromRecord reads.
    for (DWORD value : {m_nMediaKind, m_nType, m_nDeviceFlag, m_nReserved})
        AppendWord(*record, value);
    return record;
}

void CCapTemplateEntry::FromRecord(const CRecordBuffer& record)
{
    ReadField(record, kDisplayNameField, m_szDisplayName, kDisplayNameLength);
    ReadField(record, kDescriptionField, m_szDescription, kDescriptionLength);
    ReadField(record, kDeviceNameField, m_szDeviceName, kDeviceNameLength);
    ReadField(record, kEntryNameField, m_szEntryName, kEntryNameLength);
    m_nMediaKind = WordAt(record, kMediaKindAt);
    m_nType = WordAt(record, kTypeAt);
    m_nDeviceFlag = WordAt(record, kDeviceFlagAt);
    m_nReserved = WordAt(record, kReservedAt);
}

bool CCapTemplateEntry::IsForDevice(const WCHAR* name) const
{
    // The limit of 260 is wider than the stored 100 units, so a long name is compared in full
    // instead of matching on its beginning. The comparison is case-sensitive, unlike that of entry
    // names.
    const size_t length = TextLength(name, 260);
    if (!name || length >= 260)
        return false;
    return std::u16string_view(name, length) ==
           std::u16string_view(m_szDeviceName, TextLength(m_szDeviceName, kDeviceNameLength));
}

bool CCapTemplateEntry::HasSameName(const CCapTemplateEntry& other) const
{
    return SameEntryName(m_szEntryName, other.m_szEntryName);
}

bool CCapTemplateEntry::IsValidFor(bool audio) const
{
    if (!IsStreamName(m_szEntryName, kEntryNameLength))
        return false;
    if (audio)
        return m_nMediaKind == kAudioKind && m_nType == kAudioType;
    return std::find(std::begin(kVideoKinds), std::end(kVideoKinds), m_nMediaKind) != std::end(kVideoKinds) &&
           (m_nType == kAviType || m_nType == kMpegType);
}

CCapTemplateList::CCapTemplateList() : m_szDevice{}, m_nMediaKind(0), m_nFlags(0) {}

CCapTemplateList::~CCapTemplateList() = default;

void CCapTemplateList::Add(CCapTemplateEntry* entry)
{
    if (entry)
        m_entries.emplace_back(entry);
}

bool CCapTemplateList::Contains(const CCapTemplateEntry* entry) const
{
    // Compares addresses, not entry names: an equal copy of a listed entry is not contained.
    return entry && std::any_of(m_entries.begin(), m_entries.end(),
                                [entry](const std::unique_ptr<CCapTemplateEntry>& held) { return held.get() == entry; });
}

bool CCapTemplateList::Remove(CCapTemplateEntry* entry)
{
    if (!Contains(entry))
        return false;
    // The list owns one object however often it holds it: release every
    // occurrence, then delete it once.
    for (auto& held : m_entries)
        if (held.get() == entry)
            held.release();
    // Releasing left null pointers behind; they have to go because the other methods dereference
    // each element unchecked. After this the caller's pointer is dead.
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), nullptr), m_entries.end());
    delete entry;
    return true;
}

void CCapTemplateList::Clear() { m_entries.clear(); }

CCapTemplateEntry* CCapTemplateList::FindByName(const WCHAR* entryName) const
{
    for (const auto& entry : m_entries)
        if (SameEntryName(entry->m_szEntryName, entryName))
            return entry.get();
    // An unknown or null name yields the first entry, so a non-null result does not prove that the
    // name was found.
    return First();
}

CCapTemplateEntry* CCapTemplateList::FindForDevice(const WCHAR* device) const
{
    if (!device)
        return nullptr;
    for (const auto& entry : m_entries)
        if (entry->IsForDevice(device))
            return entry.get();
    return nullptr;
}

CCapTemplateEntry* CCapTemplateList::First() const { return m_entries.empty() ? nullptr : m_entries.front().get(); }

CCapTemplateEntry* CCapTemplateList::Last() const { return m_entries.empty() ? nullptr : m_entries.back().get(); }

void CCapTemplateList::Merge(CCapTemplateList& other)
{
    // Matches are overwritten in place, so pointers held to this list's entries stay valid and the
    // order is kept. Merging {b, C} into {A, B} gives {A, B with the contents of b, C} and leaves
    // only C in the other list.
    for (auto& entry : m_entries) {
        for (auto it = other.m_entries.begin(); it != other.m_entries.end(); ++it) {
            if (!entry->HasSameName(**it))
                continue;
            *entry = **it;
            // Erasing invalidates the iterator, so the inner loop must end here.
            other.m_entries.erase(it);
            break;
        }
    }
    for (const auto& rest : other.m_entries)
        m_entries.push_back(std::make_unique<CCapTemplateEntry>(*rest));
}

HRESULT CCapTemplateList::Write(IStorage* storage, const OLECHAR* name) const
{
    if (m_entries.empty() || !storage)
        return E_FAIL;
    com::ComPtr<IStream> stream;
    // Opening an existing stream keeps its old length: writing 3 entries over 5 replaces the first
    // 4500 bytes and leaves the last 3000. A caller whose list shrank has to remove the stream
    // first.
    HRESULT hr = storage->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, stream.Receive());
    if (FAILED(hr))
        hr = storage->CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, stream.Receive());
    if (FAILED(hr))
        return hr;
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    for (const auto& entry : m_entries) {
        std::unique_ptr<CRecordBuffer> record(entry->ToRecord());
        // A failure stops the loop with the earlier records already written; undoing them is left
        // to the caller's storage transaction.
        hr = record->WriteTo(stream.Get());
        if (FAILED(hr))
            break;
    }
    return hr;
}

void CCapTemplateList::FillCombo(CComboBox* combo, const WCHAR* name, BOOL check) const
{
    if (m_entries.empty() || !combo)
        return;
    for (const auto& entry : m_entries) {
        // The media kind filters even without check; only the MPEG and device conditions depend on
        // it.
        if (entry->m_nMediaKind != m_nMediaKind)
            continue;
        if (check && ((entry->m_nType == CCapTemplateEntry::kMpegType && !(m_nFlags & kMpegAllowed)) ||
                      !entry->IsForDevice(m_szDevice)))
            continue;
        char text[CCapTemplateEntry::kDisplayNameLength + 1];
        NarrowTemplateText(entry->m_szDisplayName, text, sizeof text);
        const int item = combo->AddString(text);
        // AddString returns the position actually used, which differs from the insertion order in
        // a sorted combo box. The pointer is borrowed, so the box must be refilled once an entry
        // is deleted.
        if (item >= 0)
            combo->SetItemDataPtr(item, entry.get());
    }
    int selected = 0;
    // Compares the full name of the entry behind each item, since the displayed text may have been
    // cut. The first of several equal names wins.
    for (int item = 0; name && item < combo->GetCount(); ++item) {
        const auto* entry = static_cast<const CCapTemplateEntry*>(combo->GetItemDataPtr(item));
        if (entry && std::u16string_view(entry->m_szDisplayName) == std::u16string_view(name)) {
            selected = item;
            break;
        }
    }
    combo->SetCurSel(selected);
}

void CCapTemplateList::SetDevice(const WCHAR* name, DWORD mediaKind, DWORD flags)
{
    m_nMediaKind = mediaKind;
    m_nFlags = flags;
    if (!name) {
        m_szDevice[0] = 0;
        m_nMediaKind = 0;
        return;
    }
    // Only names of up to 99 units are copied, so a device name is not stored cut. The kind and
    // flags above are already updated even when the name is refused.
    if (TextLength(name, CCapTemplateEntry::kDeviceNameLength) < CCapTemplateEntry::kDeviceNameLength)
        CopyTemplateText(name, m_szDevice, CCapTemplateEntry::kDeviceNameLength);
}
