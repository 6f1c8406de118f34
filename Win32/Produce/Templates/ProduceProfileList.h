#pragma once
// CProduceProfileList: the production templates of one list type, in
// order. The list owns its entries: Remove, Clear and destruction delete
// them.

#include <list>

#include "Platform/Com/Com.h"
#include "Win32/Produce/Templates/ProduceProfileEntry.h"

class CComboBox;

class CProduceProfileList {
public:
    CProduceProfileList() = default;
    virtual ~CProduceProfileList() { Clear(); }
    CProduceProfileList(const CProduceProfileList&) = delete;
    CProduceProfileList& operator=(const CProduceProfileList&) = delete;

    void AddTail(CProduceProfileEntry* entry) { m_entries.push_back(entry); }
    // Removes every node holding `entry` and deletes it once; false when
    // the list does not hold it.
    bool Remove(CProduceProfileEntry* entry);
    void Clear();
    // The first entry of that name, else the list's first entry; null for
    // an empty list.
    CProduceProfileEntry* FindByEntryName(const WCHAR* name) const;
    // The entry of that name, or null.
    CProduceProfileEntry* FindExact(const WCHAR* name) const;
    // Adds each entry's display name with the entry as item data, then
    // selects the item of `selected` (its position goes to `*index`), or
    // the item at `*index`. An empty list leaves the combo box alone.
    void FillComboBox(CComboBox* combo, const CProduceProfileEntry* selected, int* index) const;
    // Takes `other`'s entries over: entries of the same entry name are
    // updated from it (and removed from it), the rest appended as copies.
    void Merge(CProduceProfileList& other);
    // Writes every entry's record into the stream `name` of `storage`,
    // opened or created; E_FAIL for an empty list.
    HRESULT WriteAll(IStorage* storage, const WCHAR* name) const;
    // As WriteAll, for the entries filed under `profileName`.
    HRESULT WriteMatching(IStorage* storage, const WCHAR* name, const WCHAR* profileName) const;
    // As WriteMatching, leaving `skipped` out.
    HRESULT WriteMatching(IStorage* storage, const WCHAR* name, const WCHAR* profileName,
                          const CProduceProfileEntry* skipped) const;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    const std::list<CProduceProfileEntry*>& Entries() const { return m_entries; }

private:
    HRESULT Write(IStorage* storage, const WCHAR* name, const WCHAR* profileName,
                  const CProduceProfileEntry* skipped) const;

    std::list<CProduceProfileEntry*> m_entries;
};
