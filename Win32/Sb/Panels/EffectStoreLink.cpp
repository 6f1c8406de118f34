#include "Win32/Sb/Panels/EffectStoreLink.h"

#include <map>
#include <tuple>
#include <vector>

#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/TextEffect.h"

namespace {

constexpr int kTextKind = 0;
constexpr int kColorKind = 5;

EffectStoreOpener& Opener()
{
    static EffectStoreOpener opener = nullptr;
    return opener;
}

struct MemoryEntry {
    std::u16string name;
    std::u16string key;
    std::unique_ptr<Effect> effect;
};

struct MemoryShelf {
    std::vector<MemoryEntry> entries;
    int counter = 0;
};

using ShelfKey = std::tuple<int, std::string, std::string>;

std::map<ShelfKey, MemoryShelf>& Shelves()
{
    static std::map<ShelfKey, MemoryShelf> shelves;
    return shelves;
}

class CMemoryEffectStore : public CEffectStoreLink {
public:
    CMemoryEffectStore(int kind, MemoryShelf& shelf) : m_nKind(kind), m_shelf(shelf) {}

    bool Reload() override
    {
        m_nCurrent = -1;
        return true;
    }
    bool AddTemplate(const WCHAR* name, const Effect& effect) override
    {
        if (effect.GetKind() != EffectKindOf(m_nKind))
            return false;
        MemoryEntry entry;
        entry.name = name ? std::u16string(name) : std::u16string();
        for (char c : "ENTRY" + std::to_string(++m_shelf.counter))
            entry.key += static_cast<char16_t>(c);
        entry.effect.reset(effect.Clone());
        m_shelf.entries.push_back(std::move(entry));
        m_nCurrent = static_cast<int>(m_shelf.entries.size()) - 1;
        return true;
    }
    bool SelectTemplate(const WCHAR* key) override
    {
        for (size_t i = 0; key && i < m_shelf.entries.size(); ++i)
            if (m_shelf.entries[i].key == key) {
                m_nCurrent = static_cast<int>(i);
                return true;
            }
        return false;
    }
    bool GetCurrentSettings(Effect& effect) override
    {
        if (m_nCurrent < 0)
            return false;
        const Effect* stored = m_shelf.entries[static_cast<size_t>(m_nCurrent)].effect.get();
        if (m_nKind == kTextKind)
            static_cast<TextEffect&>(effect) = static_cast<const TextEffect&>(*stored);
        else if (m_nKind == kColorKind)
            static_cast<ColorEffect&>(effect) = static_cast<const ColorEffect&>(*stored);
        else
            return false;
        return true;
    }
    bool GetCurrentEntry(std::u16string* name, std::u16string* key) override
    {
        if (m_nCurrent < 0)
            return false;
        *name = m_shelf.entries[static_cast<size_t>(m_nCurrent)].name;
        *key = m_shelf.entries[static_cast<size_t>(m_nCurrent)].key;
        return true;
    }

    static INT EffectKindOf(int kind) { return kind == kTextKind ? TextEffect().GetKind() : ColorEffect().GetKind(); }

private:
    int m_nKind;
    MemoryShelf& m_shelf;
    int m_nCurrent = -1;
};

} // namespace

EffectStoreOpener SetEffectStoreOpener(EffectStoreOpener opener)
{
    EffectStoreOpener previous = Opener();
    Opener() = opener;
    return previous;
}

std::unique_ptr<CEffectStoreLink> OpenEffectStore(int kind, const CString& programFolder, const CString& libraryName)
{
    EffectStoreOpener opener = Opener() ? Opener() : &OpenMemoryEffectStore;
    return opener(kind, programFolder, libraryName);
}

std::unique_ptr<CEffectStoreLink> OpenMemoryEffectStore(int kind, const CString& programFolder,
                                                        const CString& libraryName)
{
    if (kind != kTextKind && kind != kColorKind)
        return nullptr;
    MemoryShelf& shelf = Shelves()[ShelfKey(kind, std::string(programFolder), std::string(libraryName))];
    return std::make_unique<CMemoryEffectStore>(kind, shelf);
}

void ResetMemoryEffectStores() { Shelves().clear(); }
