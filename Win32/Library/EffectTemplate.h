#pragma once
// CEffectTemplate: one effect-template store, the named settings of one
// effect kind (colour, text, motion or spectrum) kept for one library in a
// compound file "Custom/<kind>/<library>.tpl" under the program folder.
//
// The file holds two storages: "InfoStorage" with the stream
// "TemplateInfoList" (the entries, one 488-byte record each, in list
// order) and "EffectStorage" with one stream per entry, named by the
// entry's 31-digit GUID name, holding the entry's settings record (the
// kind's settings block, EffectSettingsBlock.h, behind 16 bytes of record
// header). The registry value "Settings" under the store's key remembers
// the selected entry: its 80-byte GUID name field, or one zero byte.
//
// A store object is short-lived: made for one action, Reload, then any of
// the operations, and destroyed, which writes the selection. Every
// operation opens and closes the file itself, so two stores may be alive
// at once. A change is written whole or not at all: the file is changed in
// a transaction that is committed as one replacement of the file, and an
// operation that fails leaves the old file.
//
// The kind classes (EffectTemplateKinds.h) bind the store to an effect
// kind; a store of no kind answers nothing but its registry selection.
// UI thread only.

#include <memory>
#include <vector>

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Utils/TemplateFile.h"

class CComboBox;
class Effect;

// One entry: a flag (always 1), a display name, a description and the
// GUID name that names its settings stream. Each text is kept terminated
// in memory, also when its field in the file is full.
class CEffectTemplateEntry {
public:
    static constexpr DWORD kRecordBytes = 488;
    static constexpr int kNameLength = 64;
    static constexpr int kDescriptionLength = 128;
    static constexpr int kGuidNameLength = 40;
    // What AddTemplate and RenameCurrent keep of a name.
    static constexpr int kMaxName = 62;

    // The record's layout: [484][4][flag][128][name][256][description]
    // [80][GUID name]; the offsets of the three texts.
    static constexpr DWORD kNameOffset = 16;
    static constexpr DWORD kDescriptionOffset = 148;
    static constexpr DWORD kGuidNameOffset = 408;

    void SetName(const WCHAR* name, int maximum = kNameLength);
    void SetDescription(const WCHAR* description);
    void SetGuidName(const WCHAR* guidName);

    // The record of this entry (kRecordBytes).
    void WriteRecord(BYTE* record) const;
    // The entry of a record of `length` bytes (at most kRecordBytes; a
    // shorter record leaves the rest of the entry zero). The flag is 1
    // whatever is stored.
    void ReadRecord(const BYTE* record, DWORD length);

    DWORD m_nFlag = 1;
    WCHAR m_szName[kNameLength + 1] = {};
    WCHAR m_szDescription[kDescriptionLength + 1] = {};
    WCHAR m_szGuidName[kGuidNameLength + 1] = {};
};

// The entries of a file in file order; owns them.
class CEffectTemplateList {
public:
    void Clear() { m_entries.clear(); }
    CEffectTemplateEntry* Add(std::unique_ptr<CEffectTemplateEntry> entry);
    // The entry of that GUID name (exact comparison), or null.
    CEffectTemplateEntry* Find(const WCHAR* guidName) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    CEffectTemplateEntry* GetAt(int index) const { return m_entries[static_cast<size_t>(index)].get(); }
    // Every record, back to back.
    std::vector<BYTE> MakeStream() const;

private:
    std::vector<std::unique_ptr<CEffectTemplateEntry>> m_entries;
};

// The settings of one entry: a 1 and an owned copy of an effect, without
// renderer; a motion effect's copy has no overlay path and no overlay
// scene.
class CEffectSettings {
public:
    explicit CEffectSettings(const Effect& effect);
    // The settings of a settings record of effect kind `kind`; null when
    // the record is shorter than the kind's block + 16 bytes.
    static std::unique_ptr<CEffectSettings> FromRecord(INT kind, const BYTE* record, DWORD length);
    ~CEffectSettings();

    const Effect& GetEffect() const { return *m_pEffect; }
    // The settings record: [N + 12][4][1][N][block].
    std::vector<BYTE> MakeRecord() const;

    DWORD m_nOne = 1;

private:
    CEffectSettings() = default;
    std::unique_ptr<Effect> m_pEffect;
};

class CEffectTemplate : public CTemplateFile {
public:
    static constexpr UINT kDefaultNameString = 35064;
    static constexpr UINT kCustomFolderString = 1652;

    ~CEffectTemplate() override;

    // The list and the registry selection read again; 1.
    virtual int Reload();
    // Makes the entry of that GUID name current; false when the file has
    // no such settings stream or no such entry (nothing is selected then).
    virtual bool SelectTemplate(const WCHAR* guidName);

    // Adds a template of `effect` (of the store's kind) with `name` (at
    // most 62 characters kept) or, null or empty, the kind's default name,
    // and `description` or the kind's default; it becomes current. 1, or 0
    // when nothing could be added (the list and the current entry are then
    // as before).
    int AddTemplate(const WCHAR* name, const WCHAR* description, const Effect& effect);
    // Reads the current entry's settings into `effect` (of the store's
    // kind); an effect that cannot be read is left unchanged.
    void GetCurrentSettings(Effect& effect);
    // Renames the current entry (`name` in the multibyte code page, at most
    // 62 characters kept) and rewrites the list. False, with the file and
    // the entry as they were, when there is no name, no current entry or
    // the list cannot be written.
    bool RenameCurrent(const char* name);
    // Lists the entries' names with the entries as item data and selects
    // the current entry, or item 0.
    void FillCombo(CComboBox* combo) const;
    void FillCombo(HWND combo) const;
    void SetCurrent(CEffectTemplateEntry* entry) { m_pCurrent = entry; }
    CEffectTemplateEntry* GetCurrent() const { return m_pCurrent; }
    const CEffectTemplateList& GetList() const { return m_list; }
    INT GetEffectKind() const { return m_nEffectKind; }
    const WCHAR* GetDefaultName() const { return m_szDefaultName; }
    // Points the store at another file (the template browser does).
    void SetFilePath(const CString& path);

    HRESULT ReloadList();
    HRESULT LoadSelection();
    HRESULT SaveSelection();
    HRESULT SelectByGuidName(const WCHAR* guidName);
    // Writes the entry and its settings into the file and, when that
    // succeeded, appends the entry and makes it current.
    bool AddEntry(std::unique_ptr<CEffectTemplateEntry> entry, const CEffectSettings* settings);
    void LoadCurrent();

    // The user file of a library: program folder + "Custom/" + the kind
    // folder + the library name without its extension + ".tpl"; the two
    // folders are made on the way.
    static CString MakeUserTemplatePath(const CString& programFolder, const CString& libraryName, UINT kindFolder);
    // A folder string of the untranslated module with '/' separators;
    // `fallback` when it is missing.
    static CString LoadFolderString(UINT id, const char* fallback);
    // The template file name of a library: its extension becomes ".tpl".
    static CString TemplateFileNameOf(const CString& libraryName);

protected:
    explicit CEffectTemplate(INT effectKind);
    // The names a template takes when none is given.
    virtual void DefaultTexts(const Effect& effect, WCHAR* name, WCHAR* description) const;
    // Sets the file, default file and registry key of a kind.
    void SetUp(const CString& programFolder, const CString& libraryName, UINT kindFolder, const char* defaultFile,
               UINT keyString);
    void SetRegistryKey(UINT keyString);

private:
    // Opens the file for a change that is committed whole; with `replace`
    // a file that cannot be opened as a compound file is made anew.
    HRESULT OpenForChange(IStorage** root, bool replace);

    INT m_nEffectKind;
    CEffectTemplateList m_list;
    CEffectTemplateEntry* m_pCurrent = nullptr;
    WCHAR m_szInfoStorage[32];
    WCHAR m_szEffectStorage[32];
    WCHAR m_szListStream[32];
    WCHAR m_szDefaultName[CEffectTemplateEntry::kMaxName + 1] = {};
    std::unique_ptr<CEffectSettings> m_pSettings;
};
