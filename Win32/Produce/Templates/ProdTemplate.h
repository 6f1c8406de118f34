#pragma once
// CProdTemplate: the production template store. The templates live in the
// compound file "ProdTemplate.tpl" of the user's template folder:
//
//   AVIProdStorage\DIBUncompressed, AVIProdStorage\<compressor profile>,
//   MPEGProdStorage\GoMotion, ASFProdStorage\ASFProfiles,
//   RealG2ProdStorage\RealG2Profiles: each holds "OptionsInfoList", the
//   1362-byte entry records of its templates back to back;
//   ProdOptionsStorage\<entry name>: each template's options record.
//
// An installed default copy of the file (HKLM "Default ProdTemplate") holds
// the factory templates; it is only ever read. The Windows Media templates
// are made from the system profiles, never kept in the default file.
//
// The produce wizard makes one store per run, adds the installed
// compressors, calls Load, and lists, picks, creates, updates and deletes
// templates through it. Every operation opens the file, works and releases
// it before returning; every change is written at once. Operations that
// change several places (updating a template, restoring the factory set)
// work on a transacted opening committed only when every step succeeded,
// so a failure leaves the file as it was. The registry remembers the
// chosen template ("ProduceSettings", HKCU key of string 1606) and asks for
// a rebuild of the Windows Media templates ("First Produce" = 1).
//
// A template file that is damaged (not a compound file, or one whose
// sectors or directory do not read) is never written, replaced or deleted:
// the store names it (TakeDamagedFiles) and lists the templates of the
// default file instead, reading them from there, so that the user still
// has templates to produce with. A file that reads but whose entry lists
// hold damaged records is named too, and its whole records are listed. UI
// thread only.

#include <string>
#include <vector>

#include "Platform/Com/Com.h"
#include "Platform/Vfw/Vfw.h"
#include "Win32/Produce/Templates/CodecInfo.h"
#include "Win32/Produce/Templates/ProduceOptions.h"
#include "Win32/Produce/Templates/ProduceProfileList.h"
#include "Win32/Utils/TemplateFile.h"

class CComboBox;

class CProdTemplate : public CTemplateFile {
public:
    // FillComboByType: all lists, one list by its list type, or streaming.
    static constexpr int kAllTypes = 0;
    static constexpr int kStreamingTypes = 5;

    // `templateFolder` ends with its separator.
    explicit CProdTemplate(LPCSTR templateFolder);
    // Writes the chosen template and "First Produce" = 0.
    ~CProdTemplate() override;

    void AddCodec(const ICINFO& info);
    // Reads every list, the chosen template and the streaming types; 1.
    // With a damaged template file the lists are those of the default file.
    int Load();
    // The template files found damaged since the last call, each once, as
    // Load and RestoreFromDefault met them; the list is emptied.
    std::vector<std::u16string> TakeDamagedFiles();
    // Whether the lists come from the default file (the template file is
    // damaged).
    bool IsReadingDefaults() const { return m_bReadingDefaults; }
    void FillComboByType(CComboBox* combo, int type);
    CProduceProfileEntry* GetSelected() const { return m_pSelected; }
    void SetSelected(CProduceProfileEntry* entry) { m_pSelected = entry; }
    // A new template from `params` (with `parms`, its cbParms bytes of
    // compressor parameters, or null); 0 when refused or not stored.
    int CreateProfile(const WCHAR* displayName, const WCHAR* description, const ProductionParams& params,
                      const void* parms = nullptr);
    // Replaces the chosen template (same entry name); 0 and the old one
    // kept when refused or when the file cannot be written.
    int UpdateSelectedProfile(const WCHAR* displayName, const WCHAR* description, const ProductionParams& params,
                              const void* parms = nullptr);
    int DeleteSelected();
    // Takes the factory templates of the default file over and rebuilds the
    // Windows Media templates; 0 and nothing changed when either file does
    // not open (a damaged one is named by TakeDamagedFiles).
    int RestoreFromDefault();
    // The defaults of `outputType` into `settings`, keeping its two text
    // fields; 3, or 0 for RealVideo.
    int SetDefaultsForType(CProductionSettings& settings, int outputType);
    // The chosen template's parameters into `settings` (untouched when
    // nothing is chosen or its options cannot be read).
    void GetSelectedParams(CProductionSettings& settings);
    HRESULT SaveProduceSettings();
    HRESULT LoadProduceSettings();
    // get: *flag = 1 when "First Produce" is 1 or unreadable, else 0;
    // set: writes 0. E_FAIL (flag untouched) when its key is missing.
    HRESULT FirstProduceFlag(int* flag, bool get);
    // The default file, opened for reading only; E_FAIL when it does not
    // open.
    HRESULT OpenDefaultDocfile(IStorage** root);
    HRESULT SelectByEntryName(const WCHAR* name);
    HRESULT ReadStreamableTypes();
    int FindCodecProfileName(DWORD fccHandler);
    // The compressor `fcc` when it is installed, else the code the store
    // falls back to for it (Motion-JPEG for Indeo 5, Cinepak for Indeo 3.2).
    static DWORD InstalledOrFallback(DWORD fcc);

    const CProduceProfileList& GetList(int listType) const { return *ListOf(listType); }
    const CProduceOptions* GetSelectedOptions() const { return m_pSelectedOptions; }

    INT m_bWindowsMediaStreamable = 1;
    INT m_bRealStreamable = 1;
    CProduceProfileList* m_pAviList;
    CProduceProfileList* m_pMpegList;
    CProduceProfileList* m_pWindowsMediaList;
    CProduceProfileList* m_pRealList;
    CProduceProfileEntry* m_pSelected = nullptr;
    CProduceOptions* m_pSelectedOptions = nullptr;
    WCHAR m_szProfileName[CProduceProfileEntry::kProfileNameLength] = {};
    std::vector<CCodecInfo*> m_codecs;

private:
    CProduceProfileList* ListOf(int listType) const;
    // The file the lists are read from: the template file, or the default
    // file (for reading only) when the template file is damaged.
    HRESULT OpenForReading(IStorage** root);
    // Whether `path` names a file that does not read as a compound file;
    // one is noted for TakeDamagedFiles.
    bool NoteIfDamaged(const WCHAR* path);
    // Notes `path` for TakeDamagedFiles (once).
    void NoteDamaged(const WCHAR* path);
    void LoadAviLists();
    void LoadStorageList(const WCHAR* top, const WCHAR* profile);
    // Reads the entry records of `profile` into the store's lists; a list
    // that holds a partial record or one of no list type notes its file as
    // damaged.
    void ReadProfileList(IStorage* profile);
    void LoadWindowsMediaProfiles();
    void BuildWindowsMediaProfiles();
    CProduceOptions* ReadOptions(IStorage* root, const WCHAR* entryName);
    // The profile storage of a template from `params` into
    // m_szProfileName; false when a compressed AVI template names a
    // compressor that is not installed.
    bool ChooseProfileName(const CProduceOptions& options);
    // The on-file parts of saving and deleting, on an open root.
    bool SaveProfileIn(IStorage* root, const CProduceProfileEntry& entry, const CProduceOptions& options);
    bool DeleteProfileIn(IStorage* root, const CProduceProfileEntry& entry);
    int SaveProfile(CProduceProfileEntry* entry, const CProduceOptions& options);
    int DeleteProfile(CProduceProfileEntry* entry);
    bool MergeList(IStorage* root, IStorage* defaults, const WCHAR* top, const WCHAR* profile,
                   CProduceProfileList& list);
    bool MergeAvi(IStorage* root, IStorage* defaults);
    void ClearSelection();

    bool m_bReadingDefaults = false;
    std::vector<std::u16string> m_damaged;
};
