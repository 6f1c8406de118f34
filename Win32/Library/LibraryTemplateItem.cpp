/*
 * Keeps a user's effect template as a name, a picture and two fixed-length keys, and moves it to
 * and from library records. Items come either from the public constructor or from Read, and both
 * set the picture before SetupFrames. Save and Read must agree on the order name, template key,
 * identity key, picture. Activate passes the template key to the view host, while IsSameAs looks
 * at the identity key alone.
 */
#include "Win32/Library/LibraryTemplateItem.h"

#include "Win32/Library/LibraryItemPictures.h"
#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/LibraryViewHost.h"

namespace {

using Key = WCHAR[CLibraryTemplateItem::kKeyLength];

// Copies at most 31 characters and fills the rest with zeros, so the target is terminated and no
// stale characters reach the file. A null source gives an empty key.
void CopyKey(Key& target, const WCHAR* source)
{
    int i = 0;
    for (; source && i < CLibraryTemplateItem::kKeyLength - 1 && source[i] != 0; ++i)
        target[i] = source[i];
    for (; i < CLibraryTemplateItem::kKeyLength; ++i)
        target[i] = 0;
}

// Writes the low byte first, whatever the machine's byte order: 0x0141 becomes 41 01. ReadKey puts
// the pair together the same way.
bool WriteKey(CLibraryRecordFile& record, const Key& key)
{
    BYTE bytes[CLibraryTemplateItem::kKeyBytes];
    for (int i = 0; i < CLibraryTemplateItem::kKeyLength; ++i) {
        bytes[2 * i] = static_cast<BYTE>(key[i]);
        bytes[2 * i + 1] = static_cast<BYTE>(key[i] >> 8);
    }
    return record.WriteRaw(bytes, sizeof bytes);
}

bool ReadKey(CLibraryRecordFile& record, Key& key)
{
    BYTE bytes[CLibraryTemplateItem::kKeyBytes];
    if (!record.ReadRaw(bytes, sizeof bytes))
        return false;
    for (int i = 0; i < CLibraryTemplateItem::kKeyLength; ++i)
        key[i] = static_cast<WCHAR>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    // A stored key may fill all 32 places; the forced terminator keeps later readers inside the
    // array.
    key[CLibraryTemplateItem::kKeyLength - 1] = 0;
    return true;
}

// Stops at the shared terminator, so leftover characters behind it, which ReadKey can bring in, do
// not matter.
bool KeysEqual(const WCHAR* a, const WCHAR* b)
{
    for (int i = 0; i < CLibraryTemplateItem::kKeyLength; ++i) {
        if (a[i] != b[i])
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}

} // namespace

CLibraryTemplateItem::CLibraryTemplateItem(const CIplImage* image, const CString& name, const WCHAR* templateKey,
                                           const WCHAR* identityKey)
    : m_strName(name)
{
    CopyKey(m_templateKey, templateKey);
    CopyKey(m_identityKey, identityKey ? identityKey : templateKey);
    if (image)
        m_picture = MakeScaledPicture(*image, kCellWidth, kCellHeight);
    SetupFrames(false);
}

CLibraryTemplateItem* CLibraryTemplateItem::Read(CFile* file, const CLibraryRecordFile* parent)
{
    CLibraryRecordFile record;
    if (!record.BeginRead(file, parent))
        return nullptr;
    auto* item = new CLibraryTemplateItem;
    item->m_strName = record.ReadString(CString());
    if (!ReadKey(record, item->m_templateKey) || !ReadKey(record, item->m_identityKey)) {
        delete item;
        return nullptr;
    }
    item->m_picture = ReadRecordPicture(record);
    item->SetupFrames(false);
    return item;
}

void CLibraryTemplateItem::Activate(CSBView* view)
{
    GetLibraryViewHost().ApplyTemplate(view, m_templateKey);
}

bool CLibraryTemplateItem::Save(CFile* file)
{
    CLibraryRecordFile record;
    if (!record.BeginWrite(file))
        return false;
    record.WriteString(m_strName);
    WriteKey(record, m_templateKey);
    WriteKey(record, m_identityKey);
    WriteRecordPicture(record, m_picture.Get());
    record.End();
    return true;
}

bool CLibraryTemplateItem::IsSameAs(CLibraryItem* other)
{
    if (!other || other->GetKind() != kKind)
        return false;
    // The cast guards against another class that reports the same kind. Name and picture play no
    // part, so a renamed template still matches.
    auto* otherTemplate = dynamic_cast<CLibraryTemplateItem*>(other);
    return otherTemplate && KeysEqual(m_identityKey, otherTemplate->m_identityKey);
}
