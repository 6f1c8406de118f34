#pragma once
// One list of library items: a tab of the library window, or the "Scenes"
// sub-level of a scene item. Keeps the items in display order and a list of
// removed items, the detail view's column titles and widths, a sort order,
// and reads and writes itself as a category record of the library file.
//
// Visible positions: without an owner, position n is item n. With an owner
// (a sub-level), position 0 is the parent entry (the owner when there is
// none), position 1 the owner and position n item n - 2.
//
// Sort orders: -1 none; 0 names without extension; 1 numeric text; 2 date;
// 4 number; 3, 5 and 6 to 10 text prefixes of column s or s - 5; -2 paths
// without extension; -3 path extensions.

#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryParentItem.h"

#include "Platform/Mfc/Collections.h"

#include <memory>

class CLibraryRecordFile;

class CLibraryCategory : public CObject {
public:
    explicit CLibraryCategory(const CString& name = CString(), bool withParentEntry = false);
    ~CLibraryCategory() override;
    CLibraryCategory(const CLibraryCategory&) = delete;
    CLibraryCategory& operator=(const CLibraryCategory&) = delete;

    virtual CString GetCellText(int column, int position);
    virtual CString GetColumnTitle(int column);
    virtual int GetColumnCount();
    virtual int ClearSelection();
    virtual int GetSelectedCount();
    virtual void InsertItem(CLibraryItem* item, int position, bool removed);
    virtual bool DeleteItem(int position);
    virtual int FindItem(const CString& name);
    virtual CLibraryItem* GetAt(int position);
    virtual int GetCount();
    virtual int GetRemovedCount();
    virtual bool Save(CFile* file);
    virtual bool Load(CFile* file);
    virtual void SetModified(bool modified);
    virtual bool IsModified();
    virtual CString GetName();
    virtual void SetName(const CString& name);
    virtual double GetColumnWidth(int column);
    virtual void SetColumnWidth(int column, double width);
    virtual CLibraryItem* GetOwner();
    virtual void SetOwner(CLibraryItem* owner);
    virtual bool IsEmpty();
    virtual int RemoveItem(int index);
    virtual void RestoreRemoved();
    virtual void Sort(int order);
    virtual int GetSortOrder();

    // Load of a record nested in `parent`: a record that would end past the
    // parent's end is refused. False also for a damaged record (an entry
    // that does not begin, bytes its counts leave unread); the items that
    // could be read are kept.
    bool LoadWithin(CFile* file, const CLibraryRecordFile* parent);

    int CompareItems(CLibraryItem* a, CLibraryItem* b);
    void InitColumns(bool force);

    CLibraryParentItem* GetParentEntry() const { return m_pParentEntry.get(); }

private:
    CStringArray m_columnTitles;
    CArray<CLibraryItem*, CLibraryItem*> m_items;
    CArray<CLibraryItem*, CLibraryItem*> m_removedItems;
    bool m_bModified = false;
    CString m_strName;
    CArray<double, double> m_columnWidths;
    CLibraryItem* m_pOwner = nullptr;
    std::unique_ptr<CLibraryParentItem> m_pParentEntry;
    int m_nSortOrder = -1;
};
