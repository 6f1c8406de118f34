/*
 * Holds one template's list entry and converts it to and from a fixed-size record. Text enters the
 * fields through CopyTemplateText or the record's ReadText, and ToRecord writes each field at full
 * width, so records have the same size whatever the text lengths. InitNew gives a new entry its
 * kind, list type and generated name; that name is what IsSameEntry compares.
 */
#include "Win32/Produce/Templates/ProduceProfileEntry.h"

#include <algorithm>

#include "Platform/Com/Com.h"
#include "Win32/Utils/TemplateFile.h"

namespace {

struct TextField {
    DWORD offset;
    DWORD bytes;
};

constexpr DWORD kVersionAt = 8;
constexpr DWORD kListTypeAt = 16;
// Each offset is the previous one plus that field's bytes plus the next length word: 24 + 128 + 4
// = 156, then 156 + 1040 + 4 = 1200.
constexpr TextField kDisplayName{24, 128};
constexpr TextField kDescription{156, 1040};
constexpr TextField kEntryName{1200, 80};
constexpr TextField kProfileName{1284, 62};
constexpr DWORD kKindAt = 1350;
constexpr DWORD kSubtypeAt = 1358;

// List type 2 gives 5 and 3 gives 7; the others, 1 and 4 included, share 3.
int SubtypeOfListType(int listType)
{
    switch (listType) {
    case 2:
        return 5;
    case 3:
        return 7;
    default:
        return 3;
    }
}

} // namespace

// `count` includes the terminator and must be at least 1. With a count of 8, a text of 8 units is
// cut to 7, or to 6 when the seventh is the first half of a pair. Null text empties the field.
void CopyTemplateText(WCHAR* field, int count, const WCHAR* text)
{
    int length = 0;
    if (text)
        while (length < count - 1 && text[length])
            ++length;
    // Never keep the first half of a pair whose second half was cut.
    if (length > 0 && text[length] && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;
    if (text)
        std::copy(text, text + length, field);
    // Clearing the whole tail matters because ToRecord writes the full field, so remains of a
    // longer earlier text would reach the record.
    std::fill(field + length, field + count, WCHAR(0));
}

// Compares unit by unit and is case-sensitive; neither pointer may be null. "AB" and "ABC" differ,
// as the loop stops at the terminator of the first against the C.
bool TemplateTextEquals(const WCHAR* a, const WCHAR* b)
{
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

CProduceProfileEntry::CProduceProfileEntry()
    : m_szDisplayName{}, m_szDescription{}, m_szEntryName{}, m_szProfileName{}, m_nKind(0), m_nSubtype(0),
      m_nListType(0), m_nVersion(1)
{
}

CProduceProfileEntry::CProduceProfileEntry(const CRecordBuffer& record) : CProduceProfileEntry()
{
    record.ReadInt(kListTypeAt, &m_nListType);
    record.ReadText(kDisplayName.offset, kDisplayName.bytes, m_szDisplayName, kDisplayNameLength);
    record.ReadText(kDescription.offset, kDescription.bytes, m_szDescription, kDescriptionLength);
    // An entry name is an element name: longer stored names are cut there.
    record.ReadText(kEntryName.offset, kEntryName.bytes, m_szEntryName, kElementNameLength + 1);
    record.ReadText(kProfileName.offset, kProfileName.bytes, m_szProfileName, kProfileNameLength);
    record.ReadInt(kKindAt, &m_nKind);
    record.ReadInt(kSubtypeAt, &m_nSubtype);
}

// The version is not copied; the entry keeps its own.
void CProduceProfileEntry::CopyFrom(const CProduceProfileEntry& other)
{
    std::copy(std::begin(other.m_szDisplayName), std::end(other.m_szDisplayName), m_szDisplayName);
    std::copy(std::begin(other.m_szDescription), std::end(other.m_szDescription), m_szDescription);
    std::copy(std::begin(other.m_szEntryName), std::end(other.m_szEntryName), m_szEntryName);
    std::copy(std::begin(other.m_szProfileName), std::end(other.m_szProfileName), m_szProfileName);
    m_nKind = other.m_nKind;
    m_nSubtype = other.m_nSubtype;
    m_nListType = other.m_nListType;
}

// Sets the numbers and the entry name but leaves the display name, description and profile name
// alone.
int CProduceProfileEntry::InitNew(int kind, int listType)
{
    m_nKind = kind;
    m_nListType = listType;
    m_nSubtype = SubtypeOfListType(listType);
    GUID guid{};
    ::CoCreateGuid(&guid);
    WCHAR name[kEntryNameLength + 1] = {};
    const int length = MakeTemplateEntryName(guid, name, kEntryNameLength);
    // The name is built at its full length first and then cut to element name length, the same
    // limit the record constructor applies, so a name compares equal after being stored and read.
    CopyTemplateText(m_szEntryName, kElementNameLength + 1, name);
    return length;
}

// The caller owns the record. The append order must match the offsets used for reading.
CRecordBuffer* CProduceProfileEntry::ToRecord() const
{
    auto* record = new CRecordBuffer;
    record->Allocate(kRecordSize);
    record->Append(&m_nVersion, 4, FALSE);
    record->Append(&m_nListType, 4, FALSE);
    record->Append(m_szDisplayName, kDisplayName.bytes, FALSE);
    record->Append(m_szDescription, kDescription.bytes, FALSE);
    record->Append(m_szEntryName, kEntryName.bytes, FALSE);
    record->Append(m_szProfileName, kProfileName.bytes, FALSE);
    record->Append(&m_nKind, 4, FALSE);
    record->Append(&m_nSubtype, 4, FALSE);
    return record;
}

// Two entries with the same display name are still different templates.
bool CProduceProfileEntry::IsSameEntry(const CProduceProfileEntry& other) const
{
    return TemplateTextEquals(m_szEntryName, other.m_szEntryName);
}

void CProduceProfileEntry::SetDisplayName(const WCHAR* text)
{
    CopyTemplateText(m_szDisplayName, kDisplayNameLength, text);
}

void CProduceProfileEntry::SetDescription(const WCHAR* text)
{
    CopyTemplateText(m_szDescription, kDescriptionLength, text);
}

// Like the other two setters, this leaves the entry name untouched, so a relabelled entry still
// matches its stored record.
void CProduceProfileEntry::SetProfileName(const WCHAR* text)
{
    CopyTemplateText(m_szProfileName, kProfileNameLength, text);
}
