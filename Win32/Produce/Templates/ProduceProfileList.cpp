/*
 * Keeps a list of heap-allocated templates, finds them by entry name, shows them in a combo box,
 * merges another list into this one and writes their records to a storage stream. Lookups and
 * combo box items hand out the list's own pointers, which are dead once Remove or Clear has
 * deleted the entry. The three public write methods differ only in the filters they pass to Write,
 * where null means no filter.
 */
#include "Win32/Produce/Templates/ProduceProfileList.h"

#include <algorithm>
#include <memory>

#include "Platform/Mfc/Mfc.h"

bool CProduceProfileList::Remove(CProduceProfileEntry* entry)
{
    // The size before and after shows whether anything was removed. An entry that was not in the
    // list is not deleted and stays with the caller.
    const auto before = m_entries.size();
    m_entries.remove(entry);
    if (m_entries.size() == before)
        return false;
    delete entry;
    return true;
}

void CProduceProfileList::Clear()
{
    // The nodes hold plain pointers, so emptying the list alone would leak the entries.
    for (CProduceProfileEntry* entry : m_entries)
        delete entry;
    m_entries.clear();
}

CProduceProfileEntry* CProduceProfileList::FindExact(const WCHAR* name) const
{
    for (CProduceProfileEntry* entry : m_entries)
        if (TemplateTextEquals(entry->m_szEntryName, name))
            return entry;
    return nullptr;
}

CProduceProfileEntry* CProduceProfileList::FindByEntryName(const WCHAR* name) const
{
    if (m_entries.empty())
        return nullptr;
    CProduceProfileEntry* found = FindExact(name);
    // A name that is no longer listed still yields a usable template. Callers that must tell a
    // miss from a hit use FindExact, as Merge does.
    return found ? found : m_entries.front();
}

void CProduceProfileList::FillComboBox(CComboBox* combo, const CProduceProfileEntry* selected, int* index) const
{
    if (m_entries.empty())
        return;
    for (CProduceProfileEntry* entry : m_entries) {
        // The text is passed on as ANSI. The length given is one byte short of the zeroed buffer,
        // so the last byte stays a terminator.
        char text[256] = {};
        ::WideCharToMultiByte(CP_ACP, 0, entry->m_szDisplayName, -1, text, sizeof text - 1, nullptr, nullptr);
        // A sorting combo box may place the text anywhere, so the entry is attached at the
        // position AddString returns, not at a running count.
        const int item = combo->AddString(text);
        if (item >= 0)
            combo->SetItemDataPtr(item, entry);
    }
    const int count = combo->GetCount();
    if (count <= 0)
        return;
    // The search goes by item data because two templates may share a display name. When nothing
    // matches, *index keeps the caller's value, so it must be set before the call.
    if (selected)
        for (int item = 0; item < count; ++item)
            if (combo->GetItemDataPtr(item) == selected) {
                *index = item;
                break;
            }
    combo->SetCurSel(*index);
}

void CProduceProfileList::Merge(CProduceProfileList& other)
{
    for (CProduceProfileEntry* entry : m_entries) {
        // Each match is taken out of `other` at once, so what is left there after this loop is
        // exactly what has to be appended.
        CProduceProfileEntry* update = other.FindExact(entry->m_szEntryName);
        if (!update)
            continue;
        // The entry is updated in place, so pointers to it held elsewhere, such as combo box item
        // data, stay valid.
        entry->CopyFrom(*update);
        other.Remove(update);
    }
    for (CProduceProfileEntry* left : other.m_entries) {
        // Both lists delete their own entries, so the remaining ones are copied instead of sharing
        // a pointer that would be deleted twice.
        auto* copy = new CProduceProfileEntry;
        copy->CopyFrom(*left);
        m_entries.push_back(copy);
    }
}

HRESULT CProduceProfileList::WriteAll(IStorage* storage, const WCHAR* name) const
{
    return Write(storage, name, nullptr, nullptr);
}

HRESULT CProduceProfileList::WriteMatching(IStorage* storage, const WCHAR* name, const WCHAR* profileName) const
{
    return Write(storage, name, profileName, nullptr);
}

HRESULT CProduceProfileList::WriteMatching(IStorage* storage, const WCHAR* name, const WCHAR* profileName,
                                           const CProduceProfileEntry* skipped) const
{
    return Write(storage, name, profileName, skipped);
}

HRESULT CProduceProfileList::Write(IStorage* storage, const WCHAR* name, const WCHAR* profileName,
                                   const CProduceProfileEntry* skipped) const
{
    // The same test decides whether the stream is opened and which entries go into it. If the only
    // entry under a profile is `skipped`, the result is E_FAIL and no stream is created.
    auto written = [&](const CProduceProfileEntry* entry) {
        return entry != skipped && (!profileName || TemplateTextEquals(entry->m_szProfileName, profileName));
    };
    // A list with nothing to write touches nothing.
    if (!storage || std::none_of(m_entries.begin(), m_entries.end(), written))
        return E_FAIL;
    IStream* stream = nullptr;
    HRESULT hr = storage->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &stream);
    if (FAILED(hr))
        hr = storage->CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, &stream);
    if (FAILED(hr))
        return hr;
    for (CProduceProfileEntry* entry : m_entries) {
        if (!written(entry))
            continue;
        // ToRecord hands over a new buffer; the temporary unique_ptr frees it as soon as the
        // record has been written.
        hr = std::unique_ptr<CRecordBuffer>(entry->ToRecord())->WriteTo(stream);
    }
    stream->Release();
    return hr;
}
