#pragma once
// What the effect panels ask of an effect template store: the store of one
// effect kind (text 0, colour 5, ...) for the program folder and the
// current library, reloaded, an entry added from an effect, an entry
// selected by its key and its settings handed out, and the current entry's
// name and key. Opening a store goes through an installable opener, so
// that the program's stores and a test's stand-in serve the same panels.
// UI thread only.

#include <memory>
#include <string>

#include "Platform/Mfc/Mfc.h"

class Effect;

class CEffectStoreLink {
public:
    virtual ~CEffectStoreLink() = default;
    virtual bool Reload() = 0;
    // Adds an entry named `name` (null: no name) holding `effect`'s
    // settings and makes it current; false when nothing was added.
    virtual bool AddTemplate(const WCHAR* name, const Effect& effect) = 0;
    // Makes the entry of `key` current; false when the store has none.
    virtual bool SelectTemplate(const WCHAR* key) = 0;
    // The current entry's settings into `effect`; false (unchanged) when
    // there is none.
    virtual bool GetCurrentSettings(Effect& effect) = 0;
    // The current entry's name and key; false when none is current.
    virtual bool GetCurrentEntry(std::u16string* name, std::u16string* key) = 0;
};

using EffectStoreOpener = std::unique_ptr<CEffectStoreLink> (*)(int kind, const CString& programFolder,
                                                                 const CString& libraryName);
// Installs the opener; returns the previous one. Null restores the
// standard opener (the template files below).
EffectStoreOpener SetEffectStoreOpener(EffectStoreOpener opener);
// The store of `kind`; null when the kind has none.
std::unique_ptr<CEffectStoreLink> OpenEffectStore(int kind, const CString& programFolder, const CString& libraryName);

// The standard opener: the library's template store of the kind (text 0,
// colour 5, motion 1, spectrum 3) over its file for the folder and library.
std::unique_ptr<CEffectStoreLink> OpenTemplateFileStore(int kind, const CString& programFolder,
                                                        const CString& libraryName);
