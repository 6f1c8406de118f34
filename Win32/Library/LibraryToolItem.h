#pragma once
// A built-in tool of a tool tab (kind 2): a transition, style or preset
// with its picture from the bitmap module. Its tool type (1 to 6) decides
// the drag kind and the number a drop hands over; a double-click hands the
// number to the open editing panel. The name in its record is never used:
// it is loaded again from the language module with the stored string id.

#include "Win32/Library/LibraryPictureItem.h"

class CLibraryRecordFile;

class CLibraryToolItem : public CLibraryPictureItem {
public:
    static constexpr int kKind = 2;

    CLibraryToolItem(int toolType, const CString& name, int bitmapId, int nameId, int value);
    // The item of the record at the file's position inside `parent`; null
    // when the record does not read.
    static CLibraryToolItem* Read(CFile* file, const CLibraryRecordFile* parent);

    void SetTool(int toolType, const CString& name, int bitmapId, int nameId, int value);

    CString GetName() override { return m_strName; }
    int GetNumber() override { return m_nValue; }
    int GetKind() override { return kKind; }
    int GetDragKind() override;
    // The number of the tool's entry.
    LibraryDragData CreateDragData() override;
    void Activate(CSBView* view) override;
    bool Save(CFile* file) override;

    int GetToolType() const { return m_nToolType; }
    int GetBitmapId() const { return m_nBitmapId; }
    int GetNameId() const { return m_nNameId; }

private:
    CLibraryToolItem() = default;

    CString m_strName;
    int m_nValue = 0;
    int m_nNameId = 0;
    int m_nBitmapId = 0;
    int m_nToolType = 0;
};
