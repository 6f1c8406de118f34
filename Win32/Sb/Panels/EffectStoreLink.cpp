/*
 * Puts the library's template stores behind the small interface that the effect panels use.
 * OpenEffectStore passes each request to the installed opener, or to OpenTemplateFileStore when
 * none is installed. That one picks the template class for the kind and wraps it in an adapter,
 * which owns it and turns its results into plain true or false. The installed opener is the one
 * piece of shared state, and it has no lock.
 */
#include "Win32/Sb/Panels/EffectStoreLink.h"

#include "Win32/Library/EffectTemplateKinds.h"

namespace {

constexpr int kTextKind = 0;
constexpr int kMotionKind = 1;
constexpr int kSpectrumKind = 3;
constexpr int kColorKind = 5;

// A static inside a function is set up on first use, so the opener can be installed from other
// start-up code whatever the order.
EffectStoreOpener& Opener()
{
    static EffectStoreOpener opener = nullptr;
    return opener;
}

// A template file store seen through the panels' seam.
class CTemplateFileStore : public CEffectStoreLink {
public:
    explicit CTemplateFileStore(std::unique_ptr<CEffectTemplate> store) : m_pStore(std::move(store)) {}

    bool Reload() override { return m_pStore->Reload() != 0; }
    bool AddTemplate(const WCHAR* name, const Effect& effect) override
    {
        return m_pStore->AddTemplate(name, nullptr, effect) != 0;
    }
    // A null key is refused here and never reaches the store.
    bool SelectTemplate(const WCHAR* key) override { return key && m_pStore->SelectTemplate(key); }
    bool GetCurrentSettings(Effect& effect) override
    {
        // Tested first, so that a false return leaves the effect untouched.
        if (!m_pStore->GetCurrent())
            return false;
        m_pStore->GetCurrentSettings(effect);
        return true;
    }
    bool GetCurrentEntry(std::u16string* name, std::u16string* key) override
    {
        const CEffectTemplateEntry* entry = m_pStore->GetCurrent();
        if (!entry)
            return false;
        *name = entry->m_szName;
        *key = entry->m_szGuidName;
        return true;
    }

private:
    std::unique_ptr<CEffectTemplate> m_pStore;
};

} // namespace

// The returned opener can be passed back in later to undo the change; null stands for the standard
// one.
EffectStoreOpener SetEffectStoreOpener(EffectStoreOpener opener)
{
    EffectStoreOpener previous = Opener();
    Opener() = opener;
    return previous;
}

std::unique_ptr<CEffectStoreLink> OpenEffectStore(int kind, const CString& programFolder, const CString& libraryName)
{
    EffectStoreOpener opener = Opener() ? Opener() : &OpenTemplateFileStore;
    return opener(kind, programFolder, libraryName);
}

std::unique_ptr<CEffectStoreLink> OpenTemplateFileStore(int kind, const CString& programFolder,
                                                        const CString& libraryName)
{
    std::unique_ptr<CEffectTemplate> store;
    switch (kind) {
    case kTextKind:
        store = std::make_unique<CTextFXTemplate>(programFolder, libraryName);
        break;
    case kMotionKind:
        store = std::make_unique<CMotionFXTemplate>(programFolder, libraryName);
        break;
    case kSpectrumKind:
        store = std::make_unique<CVideoFXTemplate>(programFolder, libraryName);
        break;
    case kColorKind:
        store = std::make_unique<CColorFXTemplate>(programFolder, libraryName);
        break;
    default:
        // Kinds without a case, such as 2 or 4, give null, so callers must test the result.
        return nullptr;
    }
    return std::make_unique<CTemplateFileStore>(std::move(store));
}
