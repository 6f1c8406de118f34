/*
 * Holds library items in display order, keeps removed ones aside for restoring, and answers the
 * detail view's questions about cells, columns and selection. Both lists own their items until the
 * destructor or DeleteItem frees them, while the owner item of a sub-level is only pointed to.
 * GetAt, InsertItem and DeleteItem take visible positions, which run two ahead of the list index
 * under an owner; FindItem and RemoveItem use the list index. CompareItems serves both sorted
 * insertion and Sort. Save writes the two lists one after the other, and LoadWithin reads them
 * back through InsertItem.
 */
#include "Win32/Library/LibraryCategory.h"

#include "Win32/Library/LibraryItemFactory.h"
#include "Win32/Library/LibraryRecordFile.h"

#include "Platform/Mfc/WinApp.h"

#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace {

constexpr int kSceneKind = 0;
constexpr int kClipKind = 3;

template <typename T> int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The first `count` characters of both texts, without regard to case.
int ComparePrefix(const CString& a, const CString& b, int count)
{
    return a.Left(count).CompareNoCase(b.Left(count));
}

// The text cut at its last '.', unless that '.' is the first character.
CString WithoutExtension(const CString& text)
{
    const int dot = text.ReverseFind('.');
    return dot > 0 ? text.Left(dot) : text;
}

// Names without extension: equal prefixes put the shorter base name first.
int CompareBaseNames(const CString& a, const CString& b)
{
    const int lengthA = WithoutExtension(a).GetLength();
    // The count comes from the base names, so no character of an extension is compared:
    // "Beach.avi" and "Beach2.avi" give 5, and "Beach" meets "Beach".
    const int count = std::min(lengthA, WithoutExtension(b).GetLength());
    const int result = ComparePrefix(a, b, count);
    if (result != 0)
        return result;
    return lengthA > count ? 0 : -1;
}

// A text without a dot goes before one with a dot. A leading dot counts here, unlike in
// WithoutExtension: ".avi" has the extension "avi".
int CompareExtensions(const CString& a, const CString& b)
{
    const int dotA = a.ReverseFind('.');
    const int dotB = b.ReverseFind('.');
    if (dotA < 0)
        return dotB < 0 ? 0 : -1;
    if (dotB < 0)
        return 1;
    return a.Mid(dotA + 1).CompareNoCase(b.Mid(dotB + 1));
}

bool IsNamed(const CString& name, LPCSTR expected) { return name.Compare(expected) == 0; }

} // namespace

CLibraryCategory::CLibraryCategory(const CString& name, bool withParentEntry) : m_strName(name)
{
    if (withParentEntry)
        m_pParentEntry = std::make_unique<CLibraryParentItem>();
    // A named category starts sorted by number, or by name when its own name begins with "Custom".
    // One without a name keeps order -1 and has no column titles until InitColumns runs, which
    // LoadWithin does.
    if (!m_strName.IsEmpty()) {
        m_nSortOrder = 4;
        if (m_strName.Left(6).Compare("Custom") == 0)
            m_nSortOrder = 0;
        InitColumns(true);
    }
}

CLibraryCategory::~CLibraryCategory()
{
    for (int i = 0; i < m_items.GetSize(); ++i)
        delete m_items[i];
    for (int i = 0; i < m_removedItems.GetSize(); ++i)
        delete m_removedItems[i];
}

// Finds the column by its title, not its index, because items of different kinds may offer
// different columns; an item without that title leaves the cell blank.
CString CLibraryCategory::GetCellText(int column, int position)
{
    if (column < 0 || column >= m_columnTitles.GetSize())
        return CString();
    CLibraryItem* item = GetAt(position);
    if (!item)
        return CString();
    const CString title = m_columnTitles[column];
    const int count = item->GetColumnCount();
    for (int i = 0; i < count; ++i) {
        if (item->GetColumnTitle(i).Compare(title) == 0)
            return item->GetColumnText(i);
    }
    return CString();
}

CString CLibraryCategory::GetColumnTitle(int column)
{
    if (column >= 0 && column < m_columnTitles.GetSize())
        return m_columnTitles[column];
    // A temporary item of the kind this category shows answers.
    const int kind = IsNamed(m_strName, "Scenes") ? kClipKind : kSceneKind;
    std::unique_ptr<CLibraryItem> sample(MakeLibraryItem(kind, nullptr, nullptr));
    if (sample)
        return sample->GetColumnTitle(column);
    return CLibraryItem::LoadLanguageString(CLibraryItem::kNameColumnTitleId);
}

int CLibraryCategory::GetColumnCount()
{
    if (m_columnTitles.GetSize() > 0)
        return m_columnTitles.GetSize();
    if (IsNamed(m_strName, "Video") || IsNamed(m_strName, "Audio") || IsNamed(m_strName, "Scenes"))
        return 3;
    return 1;
}

void CLibraryCategory::InitColumns(bool force)
{
    // Emptied first because GetColumnCount and GetColumnTitle answer from this list when they can;
    // only then do they work the columns out afresh from the category name.
    m_columnTitles.RemoveAll();
    const int count = GetColumnCount();
    for (int i = 0; i < count; ++i)
        m_columnTitles.Add(GetColumnTitle(i));
    // Widths are shares of 1: three columns get a third each. Without force, the present widths
    // survive as long as their number still matches.
    if (force || m_columnWidths.GetSize() != m_columnTitles.GetSize()) {
        m_columnWidths.RemoveAll();
        for (int i = 0; i < count; ++i)
            m_columnWidths.Add(1.0 / count);
    }
}

int CLibraryCategory::ClearSelection()
{
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        if (CLibraryItem* item = GetAt(i))
            item->ModifyFlags(0, CLibraryItem::kSelected);
    }
    return count;
}

int CLibraryCategory::GetSelectedCount()
{
    int selected = 0;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        CLibraryItem* item = GetAt(i);
        if (item && (item->GetFlags() & CLibraryItem::kSelected))
            ++selected;
    }
    return selected;
}

void CLibraryCategory::InsertItem(CLibraryItem* item, int position, bool removed)
{
    m_bModified = true;
    if (removed) {
        m_removedItems.Add(item);
        return;
    }
    // Under an owner, position 5 is index 3. A negative index, as from position -1, asks for the
    // sorted place: before the first item that compares greater, or at the end when there is none
    // or no order is set.
    const int index = m_pOwner ? position - 2 : position;
    const int count = m_items.GetSize();
    if (index < 0) {
        if (m_nSortOrder != -1) {
            for (int i = 0; i < count; ++i) {
                if (CompareItems(item, m_items[i]) < 0) {
                    m_items.InsertAt(i, item);
                    return;
                }
            }
        }
        m_items.Add(item);
    } else if (index < count) {
        m_items.InsertAt(index, item);
    } else {
        m_items.Add(item);
    }
}

bool CLibraryCategory::DeleteItem(int position)
{
    const int index = m_pOwner ? position - 2 : position;
    if (index < 0 || index >= m_items.GetSize())
        return false;
    CLibraryItem* item = m_items[index];
    item->OnRemove();
    delete item;
    m_items.RemoveAt(index);
    m_bModified = true;
    return true;
}

// Exact, case-sensitive match. The result is a list index, as RemoveItem takes; under an owner,
// GetAt and DeleteItem need 2 added to it.
int CLibraryCategory::FindItem(const CString& name)
{
    for (int i = 0; i < m_items.GetSize(); ++i) {
        if (m_items[i]->GetName().Compare(name) == 0)
            return i;
    }
    return -1;
}

CLibraryItem* CLibraryCategory::GetAt(int position)
{
    if (position < 0 || position >= GetCount())
        return nullptr;
    if (!m_pOwner)
        return m_items[position];
    if (position == 0)
        return m_pParentEntry ? m_pParentEntry.get() : m_pOwner;
    if (position == 1)
        return m_pOwner;
    return m_items[position - 2];
}

int CLibraryCategory::GetCount() { return m_items.GetSize() + (m_pOwner ? 2 : 0); }
int CLibraryCategory::GetRemovedCount() { return m_pOwner ? 0 : m_removedItems.GetSize(); }

namespace {

// The count goes into the category record, then each item gets an entry record holding its kind
// and whatever its own Save writes; LoadWithin needs the kind to create the right item.
bool SaveEntries(CFile* file, CLibraryRecordFile& category, const CArray<CLibraryItem*, CLibraryItem*>& items)
{
    category.WriteInt(items.GetSize());
    for (int i = 0; i < items.GetSize(); ++i) {
        CLibraryRecordFile entry;
        if (!entry.BeginWrite(file))
            return false;
        entry.WriteInt(items[i]->GetKind());
        items[i]->Save(file);
        entry.End();
    }
    return true;
}

} // namespace

bool CLibraryCategory::Save(CFile* file)
{
    CWaitCursor wait;
    CLibraryRecordFile category;
    if (!category.BeginWrite(file))
        return false;
    // Removed items are saved too, so they can still be restored after a reload. A failure here
    // returns with m_bModified unchanged, so earlier changes still count as unsaved.
    if (!SaveEntries(file, category, m_items) || !SaveEntries(file, category, m_removedItems))
        return false;
    m_bModified = false;
    category.End();
    return true;
}

bool CLibraryCategory::Load(CFile* file)
{
    return LoadWithin(file, nullptr);
}

bool CLibraryCategory::LoadWithin(CFile* file, const CLibraryRecordFile* parent)
{
    CLibraryRecordFile category;
    if (!category.BeginRead(file, parent))
        return false;
    bool whole = true;
    for (bool removed : {false, true}) {
        // The count is bounded by what the chunk can hold, so a record
        // claiming billions of entries ends at the chunk's end.
        const int count = category.ReadEntryCount();
        for (int i = 0; i < count; ++i) {
            CLibraryRecordFile entry;
            if (entry.BeginRead(file, &category)) {
                const int kind = entry.ReadInt(-1);
                // An entry whose kind yields no item is skipped and does not make the record count
                // as damaged. Position -1 puts the item at its sorted place, so a sorted category
                // may not keep the order of the file.
                if (CLibraryItem* item = MakeLibraryItem(kind, file, &entry))
                    InsertItem(item, -1, removed);
            } else {
                whole = false;
            }
            entry.End();
        }
    }
    // The two lists end where the record does; bytes left over mean that a
    // count was damaged.
    whole = whole && category.GetRemaining() == 0;
    category.End();
    InitColumns(true);
    // InsertItem has set the flag for each loaded item, so it is cleared only after the loop.
    m_bModified = false;
    return whole;
}

void CLibraryCategory::SetModified(bool modified) { m_bModified = modified; }

bool CLibraryCategory::IsModified()
{
    if (m_bModified)
        return true;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CLibraryCategory* sub = m_items[i]->GetSubCategory();
        if (sub && sub->IsModified())
            return true;
    }
    return false;
}

CString CLibraryCategory::GetName() { return m_strName; }
void CLibraryCategory::SetName(const CString& name) { m_strName = name; }

// Asking for a width when none exist stores one and marks the category
// modified, as the library has always done.
double CLibraryCategory::GetColumnWidth(int column)
{
    if (column >= 0 && column < m_columnWidths.GetSize())
        return m_columnWidths[column];
    if (m_columnWidths.GetSize() > 0)
        return 0.0;
    m_columnWidths.Add(1.0);
    m_bModified = true;
    return 1.0;
}

void CLibraryCategory::SetColumnWidth(int column, double width)
{
    m_bModified = true;
    if (column >= 0 && column < m_columnWidths.GetSize())
        m_columnWidths.SetAt(column, width);
    else
        m_columnWidths.Add(width);
}

CLibraryItem* CLibraryCategory::GetOwner() { return m_pOwner; }
void CLibraryCategory::SetOwner(CLibraryItem* owner) { m_pOwner = owner; }
// Looks at the items alone: under an owner GetCount is 2 even when this is true.
bool CLibraryCategory::IsEmpty() { return m_items.GetSize() == 0; }

// Moves the item to the removed list without freeing it, for RestoreRemoved to bring back. The
// result is the number of items left; an index out of range changes nothing.
int CLibraryCategory::RemoveItem(int index)
{
    if (index >= 0 && index < m_items.GetSize()) {
        m_removedItems.Add(m_items[index]);
        m_items.RemoveAt(index);
        m_bModified = true;
    }
    return m_items.GetSize();
}

void CLibraryCategory::RestoreRemoved()
{
    for (int i = 0; i < m_removedItems.GetSize(); ++i)
        m_items.Add(m_removedItems[i]);
    m_removedItems.RemoveAll();
    Sort(m_nSortOrder);
    m_bModified = true;
}

int CLibraryCategory::CompareItems(CLibraryItem* a, CLibraryItem* b)
{
    const int s = m_nSortOrder;
    if (s < 0) {
        if (s == -2)
            return CompareBaseNames(a->GetPath(), b->GetPath());
        if (s == -3)
            return CompareExtensions(a->GetPath(), b->GetPath());
        return 0;
    }
    if (s == 4)
        return Order(a->GetNumber(), b->GetNumber());
    if (s == 2)
        return Order(a->GetDate().GetTime(), b->GetDate().GetTime());
    const int column = s > 5 ? s - 5 : s;
    const CString textA = a->GetColumnText(column);
    const CString textB = b->GetColumnText(column);
    if (s == 1)
        return Order(std::atof(textA), std::atof(textB));
    if (s == 0)
        return CompareBaseNames(textA, textB);
    // Only the common length is compared, so "Clip" and "Clip 2" count as equal and Sort leaves
    // them as they stand.
    return ComparePrefix(textA, textB, std::min(textA.GetLength(), textB.GetLength()));
}

// Passes until nothing moves: each pass exchanges item i - 1 with the first
// later item that belongs before it. Every exchange removes an inversion of
// the plain order of the compared values, so the passes end.
void CLibraryCategory::Sort(int order)
{
    // Stored first, because CompareItems reads the order from this field. With -1 all items
    // compare equal and keep their places.
    m_nSortOrder = order;
    const int count = m_items.GetSize();
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (int i = 1; i < count; ++i) {
            for (int j = i; j < count; ++j) {
                if (CompareItems(m_items[i - 1], m_items[j]) > 0) {
                    CLibraryItem* first = m_items[i - 1];
                    m_items.SetAt(i - 1, m_items[j]);
                    m_items.SetAt(j, first);
                    exchanged = true;
                    // One exchange for each i in a pass, hence the repeats: 3, 2, 1 becomes 2, 3,
                    // 1 and then 2, 1, 3 in the first pass, 1, 2, 3 in the second, and the third
                    // finds nothing to move.
                    break;
                }
            }
        }
    }
}

int CLibraryCategory::GetSortOrder() { return m_nSortOrder; }
