#pragma once
// A user effect template of a custom tab (kind 4): a name, an 80 x 60
// picture, the template key handed to the editing panel and to drop
// targets, and an identity key that tells two templates apart. Each key is
// a NUL-terminated UTF-16 text in 64 bytes: longer keys are cut to 31
// characters, and a stored key without a terminator ends at 31.

#include "Win32/Library/LibraryPictureItem.h"
#include "Win32/Toolkit/DragKinds.h"

class CIplImage;
class CLibraryRecordFile;

class CLibraryTemplateItem : public CLibraryPictureItem {
public:
    static constexpr int kKind = 4;
    static constexpr int kDragKind = DragKind::kTemplate;
    static constexpr int kKeyLength = 32;
    static constexpr UINT kKeyBytes = kKeyLength * 2;

    // `identityKey` null means the template key again; the image (optional)
    // is scaled into an 80 x 60 picture.
    CLibraryTemplateItem(const CIplImage* image, const CString& name, const WCHAR* templateKey,
                         const WCHAR* identityKey);
    // The item of the record at the file's position inside `parent`; null
    // when the record does not read or its keys would pass its end.
    static CLibraryTemplateItem* Read(CFile* file, const CLibraryRecordFile* parent);

    CString GetName() override { return m_strName; }
    void SetName(const CString& name) { m_strName = name; }
    int GetKind() override { return kKind; }
    int GetDragKind() override { return kDragKind; }
    // The item's own template key, which it keeps.
    LibraryDragData CreateDragData() override { return LibraryDragData::Number(reinterpret_cast<LPARAM>(m_templateKey)); }
    void Activate(CSBView* view) override;
    bool Save(CFile* file) override;
    bool IsSameAs(CLibraryItem* other) override;

    const WCHAR* GetTemplateKey() const { return m_templateKey; }
    const WCHAR* GetIdentityKey() const { return m_identityKey; }

private:
    CLibraryTemplateItem() = default;

    CString m_strName;
    WCHAR m_templateKey[kKeyLength] = {};
    WCHAR m_identityKey[kKeyLength] = {};
};
