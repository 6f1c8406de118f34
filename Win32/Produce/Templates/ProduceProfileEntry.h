#pragma once
// CProduceProfileEntry: one production template as the wizard lists it:
// display name, description, the unique entry name (31 hexadecimal digits
// from a new GUID, also the name of the template's options stream), the
// profile storage it is filed under, and its list type (1 AVI family,
// 2 MPEG, 3 Windows Media, 4 RealVideo) and subtype.
//
// The record is 1362 bytes, every field length-prefixed: version at 8,
// list type at 16, display name (128 bytes) at 24, description (1040) at
// 156, entry name (80) at 1200, profile name (62) at 1284, kind at 1350,
// subtype at 1358. Text fields are read back terminated within their
// width; longer names are cut when they are set.

#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Utils/RecordBuffer.h"

class CProduceProfileEntry {
public:
    static constexpr DWORD kRecordSize = 1362;
    static constexpr int kDisplayNameLength = 64;
    static constexpr int kDescriptionLength = 520;
    static constexpr int kEntryNameLength = 40;
    static constexpr int kProfileNameLength = 31;
    // The longest name a compound-file element may have.
    static constexpr int kElementNameLength = 31;

    CProduceProfileEntry();
    explicit CProduceProfileEntry(const CRecordBuffer& record);

    // Every field but the version.
    void CopyFrom(const CProduceProfileEntry& other);
    // A new identity: kind, list type, the subtype of the list type and a
    // new entry name. Returns the entry name's length.
    int InitNew(int kind, int listType);
    DWORD GetRecordSize() const { return kRecordSize; }
    CRecordBuffer* ToRecord() const;
    bool IsSameEntry(const CProduceProfileEntry& other) const;

    // Copy `text` into the named field, cut to the field's width.
    void SetDisplayName(const WCHAR* text);
    void SetDescription(const WCHAR* text);
    void SetProfileName(const WCHAR* text);

    WCHAR m_szDisplayName[kDisplayNameLength];
    WCHAR m_szDescription[kDescriptionLength];
    WCHAR m_szEntryName[kEntryNameLength];
    WCHAR m_szProfileName[kProfileNameLength];
    INT m_nKind;
    INT m_nSubtype;
    INT m_nListType;
    INT m_nVersion;
};

// Copies at most count - 1 characters of `text` into `field` and
// terminates it; null gives an empty field. The copy never ends between
// the two halves of a surrogate pair.
void CopyTemplateText(WCHAR* field, int count, const WCHAR* text);
bool TemplateTextEquals(const WCHAR* a, const WCHAR* b);
