/*
 * Keeps production templates in a structured-storage file and in four lists in memory, one for
 * each list type. A template is stored in two places under one root: an entry record appended to
 * its profile's list stream, and an options stream named by its entry name. Saving, updating or
 * deleting one commits the file first and changes the lists after. AddCodec has to be called
 * before Load, which finds the compressed AVI profiles through the codecs. The selection points at
 * an entry inside a list, so it is saved and dropped before the lists go.
 */
#include "Win32/Produce/Templates/ProdTemplate.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Platform/DShow/DShow.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/WindowsMedia/WindowsMedia.h"
#include "Platform/Win/Win32.h"
#include "Win32/Produce/Templates/WindowsMediaProfiles.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/WebPublishStreams.h"

namespace {

using com::ComPtr;

// The layout of the file: a top storage for each list type holds profile storages, and each of
// these holds one kEntryList stream. kOptionsStorage lies beside the top storages with one stream
// for each template. Changing a name here hides the templates already stored under it.
constexpr WCHAR kAviStorage[] = u"AVIProdStorage";
constexpr WCHAR kMpegStorage[] = u"MPEGProdStorage";
constexpr WCHAR kWindowsMediaStorage[] = u"ASFProdStorage";
constexpr WCHAR kRealStorage[] = u"RealG2ProdStorage";
constexpr WCHAR kOptionsStorage[] = u"ProdOptionsStorage";
constexpr WCHAR kEntryList[] = u"OptionsInfoList";
// The fixed profile storage names; a compressed AVI template uses the profile name of its codec
// instead.
constexpr WCHAR kUncompressed[] = u"DIBUncompressed";
constexpr WCHAR kMpegProfile[] = u"GoMotion";
constexpr WCHAR kWindowsMediaProfile[] = u"ASFProfiles";
constexpr WCHAR kRealProfile[] = u"RealG2Profiles";

constexpr char kFileName[] = "ProdTemplate.tpl";
constexpr char kDefaultFileValue[] = "Default ProdTemplate";
constexpr char kSelectionValue[] = "ProduceSettings";
constexpr char kFirstProduceKey[] = "Software\\QOR\\Kestrelon\\Produce";
constexpr char kFirstProduceValue[] = "First Produce";
constexpr UINT kSelectionKeyString = 1606;
constexpr UINT kStreamableValueString = 1594;
constexpr UINT kServersKeyString = 1595;
constexpr UINT kSystemProfileCaption = 35068;
// The selection is one entry name of 40 UTF-16 units.
constexpr DWORD kSelectionBytes = 80;

// Child storages and streams of a compound file have to be opened with exclusive sharing, so the
// same element cannot be open twice at once. Several scopes below exist to close one before it is
// opened again.
constexpr DWORD kWriteMode = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
// STGM_CREATE replaces an element of the same name, so a stream created this way starts empty.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

struct ListStorage {
    int listType;
    const WCHAR* top;
};

// The top-level storage of each list type.
constexpr ListStorage kTopStorages[] = {
    {1, kAviStorage},
    {2, kMpegStorage},
    {3, kWindowsMediaStorage},
    {4, kRealStorage},
};

// Null for an unknown list type, which makes SaveProfileIn and DeleteProfileIn give up before they
// touch the file.
const WCHAR* TopStorageOf(int listType)
{
    for (const ListStorage& row : kTopStorages)
        if (row.listType == listType)
            return row.top;
    return nullptr;
}

// The entry subtype of each output type.
constexpr int kSubtypes[] = {2, 3, 5, 4, 7, 8, 6};

int SubtypeOfOutputType(int outputType)
{
    // Output type 2 gives 5 and type 6 gives 6; anything outside the table, such as -1 or 7, gives
    // 3, the same as type 1.
    return outputType >= 0 && outputType < static_cast<int>(std::size(kSubtypes)) ? kSubtypes[outputType] : 3;
}

CString LoadText(int module, UINT id)
{
    // The switch has to stay alive until the string is loaded, hence a named local. A string that
    // is not found comes back empty, which callers test for.
    CResourceSwitch use(module);
    CString text;
    text.LoadString(id);
    return text;
}

void Widen(const char* text, WCHAR* out, int count)
{
    out[0] = 0;
    // With -1 the returned length counts the terminator: "AB" gives 3, and the line below puts the
    // zero at index 2. Text that does not fit makes the call return 0, so the result is an empty
    // string and not a cut one.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, out, count);
    out[length > 0 ? std::min(length, count) - 1 : 0] = 0;
}

HRESULT OpenChild(IStorage* parent, const WCHAR* name, DWORD mode, IStorage** child)
{
    *child = nullptr;
    // Accepting a null parent lets a caller pass on the result of an earlier open without testing
    // it.
    if (!parent)
        return E_FAIL;
    return parent->OpenStorage(name, nullptr, mode, nullptr, 0, child);
}

// The child storage `name` of `parent`, opened for reading only: the
// lists are read so from the template file and from the default file alike.
HRESULT OpenToRead(IStorage* parent, const WCHAR* name, IStorage** child)
{
    return OpenChild(parent, name, STGM_READ | STGM_SHARE_EXCLUSIVE, child);
}

HRESULT StreamSize(IStream* stream, ULONGLONG* size)
{
    // Seeks to the end to learn the size, then back to the start, because the callers read from
    // the first byte right after.
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_END, &end);
    if (SUCCEEDED(hr))
        hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    *size = end.QuadPart;
    return hr;
}

// Calls `take` with each whole entry record of the entry list of
// `profile`; a short or failed read ends the walk and drops its partial
// record. False when the list held anything but whole records (it is
// damaged).
bool ReadEntries(IStorage* profile, const std::function<void(CProduceProfileEntry*)>& take)
{
    ComPtr<IStream> stream;
    // A profile without a list stream is an empty one, not a damaged one: deleting its last
    // template leaves it in just this state.
    if (!profile || FAILED(profile->OpenStream(kEntryList, nullptr, STGM_SHARE_EXCLUSIVE, 0, stream.Receive())))
        return true;
    ULONGLONG size = 0;
    if (FAILED(StreamSize(stream.Get(), &size)))
        return false;
    // The test covers the end of the record, so a partial record at the tail is never read. A
    // stream two and a half records long gives two entries, and the remainder test after the loop
    // then answers false.
    for (ULONGLONG position = 0; position + CProduceProfileEntry::kRecordSize <= size;
         position += CProduceProfileEntry::kRecordSize) {
        CRecordBuffer record;
        record.Allocate(CProduceProfileEntry::kRecordSize);
        if (!record.ReadFrom(stream.Get()))
            return false;
        // The entry passes to `take`, which has to keep it or delete it.
        take(new CProduceProfileEntry(record));
    }
    return size % CProduceProfileEntry::kRecordSize == 0;
}

// The entries of `profile` whose list type is one of `listTypes`.
void ReadEntriesOfTypes(IStorage* profile, std::initializer_list<int> listTypes, CProduceProfileList& into)
{
    // Damage is not reported from here: the entries read before it are used, and the answer of
    // ReadEntries is dropped.
    ReadEntries(profile, [&](CProduceProfileEntry* entry) {
        if (std::find(listTypes.begin(), listTypes.end(), entry->m_nListType) != listTypes.end())
            into.AddTail(entry);
        else
            delete entry;
    });
}

HRESULT DestroyIfPresent(IStorage* storage, const WCHAR* name)
{
    // An element that is not there counts as destroyed, so callers need not ask first whether it
    // exists.
    const HRESULT hr = storage->DestroyElement(name);
    return hr == STG_E_FILENOTFOUND ? S_OK : hr;
}

void SetWord(ProductionParams& params, DWORD offset, INT value)
{
    // `offset` counts bytes from the start of ProductionParams. The tables below depend on the
    // exact layout of that structure, so a field added or moved there means changing them too.
    std::memcpy(reinterpret_cast<BYTE*>(&params) + offset, &value, sizeof value);
}

struct WordValue {
    DWORD offset;
    INT value;
};

// The MPEG defaults: GOP, anchor spacing, format, rate code, bit rate,
// encoder settings and the audio options.
constexpr WordValue kMpegDefaults[] = {
    {612, 12}, {616, 3},  {620, 0},  {624, 4},     {628, 1843200}, {632, 20},         {636, 4},
    {640, 8},  {644, 12}, {648, 2},  {652, 0},     {656, 1},       {660, 3},          {664, 44100},
    {668, 0},  {672, 1},  {700, 0x7FFFFFFF}, {704, 0},
};

// The RealVideo defaults (after the audio words 648-671 are cleared).
constexpr WordValue kRealDefaults[] = {
    {600, 320}, {604, 240}, {648, 1}, {672, 1}, {676, 1}, {680, 0},
    {684, 0},   {592, 1},   {596, 1}, {584, 0}, {608, 66666},
};

// Written over the general defaults of SetDefaultsForType; a word not listed here keeps its
// general value.
constexpr WordValue kDvDefaults[] = {
    {532, 33333}, {524, 720}, {528, 480}, {716, 0}, {724, 0},
};

} // namespace

CProdTemplate::CProdTemplate(LPCSTR templateFolder)
    : m_pAviList(new CProduceProfileList), m_pMpegList(new CProduceProfileList),
      m_pWindowsMediaList(new CProduceProfileList), m_pRealList(new CProduceProfileList)
{
    // The folder has to end with its separator, since the file name is joined on directly. A null
    // folder leaves the bare file name.
    const std::string file = std::string(templateFolder ? templateFolder : "") + kFileName;
    Widen(file.c_str(), m_szFile, kPathLength);
    CString defaultFile = CShellServices::Get().ResolveDirectoryValue(kDefaultFileValue);
    if (!defaultFile.IsEmpty()) {
        // A resolved value ends with its separator.
        defaultFile = defaultFile.Left(defaultFile.GetLength() - 1);
        Widen(defaultFile, m_szDefaultFile, kPathLength);
    }
    const CString key = LoadText(kResourceUntranslated, kSelectionKeyString);
    // When the string is missing the key is empty, and SaveProduceSettings and LoadProduceSettings
    // then answer E_FAIL without opening the registry.
    std::strncpy(m_szRegKey, key, kPathLength - 1);
}

CProdTemplate::~CProdTemplate()
{
    // This has to come first: it reads the entry name through m_pSelected, which points into one
    // of the lists deleted below.
    SaveProduceSettings();
    int flag = 0;
    // Writes zero, so the next Load does not drop the stored Windows Media templates on account of
    // this flag. The variable is there only to fill the parameter.
    FirstProduceFlag(&flag, false);
    ClearSelection();
    delete m_pAviList;
    delete m_pMpegList;
    delete m_pWindowsMediaList;
    delete m_pRealList;
    for (CCodecInfo* codec : m_codecs)
        delete codec;
}

// Answers null for a list type outside 1 to 4. Callers test for that, except where TopStorageOf
// has already refused the type.
CProduceProfileList* CProdTemplate::ListOf(int listType) const
{
    switch (listType) {
    case 1:
        return m_pAviList;
    case 2:
        return m_pMpegList;
    case 3:
        return m_pWindowsMediaList;
    case 4:
        return m_pRealList;
    default:
        return nullptr;
    }
}

void CProdTemplate::AddCodec(const ICINFO& info)
{
    // The codec is owned here until the destructor. LoadAviLists reads only the profiles of codecs
    // added by then, and FindCodecProfileName searches the same vector.
    m_codecs.push_back(new CCodecInfo(info));
}

void CProdTemplate::ClearSelection()
{
    // The entry is only let go, since its list still holds it; the options belong to this object
    // and are deleted.
    m_pSelected = nullptr;
    if (m_pSelectedOptions)
        m_pSelectedOptions->Clear();
    delete m_pSelectedOptions;
    m_pSelectedOptions = nullptr;
}

int CProdTemplate::Load()
{
    // A damaged template file stays as it is, for the user to see to; the
    // templates of the default file are offered meanwhile.
    m_bReadingDefaults = NoteIfDamaged(m_szFile);
    // The default file is checked only when it is about to be used, so damage in it goes
    // unmentioned while the template file reads well.
    if (m_bReadingDefaults)
        NoteIfDamaged(m_szDefaultFile);
    // The four lists have to be filled before LoadProduceSettings, which looks up the saved entry
    // name in them.
    LoadAviLists();
    LoadStorageList(kMpegStorage, kMpegProfile);
    LoadWindowsMediaProfiles();
    LoadStorageList(kRealStorage, kRealProfile);
    LoadProduceSettings();
    ReadStreamableTypes();
    return 1;
}

bool CProdTemplate::NoteIfDamaged(const WCHAR* path)
{
    if (!IsDamagedTemplateFile(path))
        return false;
    NoteDamaged(path);
    return true;
}

void CProdTemplate::NoteDamaged(const WCHAR* path)
{
    // Compares the text of the paths, so a file met several times during a load is named once.
    if (std::find(m_damaged.begin(), m_damaged.end(), path) == m_damaged.end())
        m_damaged.emplace_back(path);
}

// Taking the list also empties it, so each call hands over only what was noted since the last one.
std::vector<std::u16string> CProdTemplate::TakeDamagedFiles() { return std::exchange(m_damaged, {}); }

HRESULT CProdTemplate::OpenForReading(IStorage** root)
{
    // The lists and the options of a template are both read through this choice, so an entry and
    // its options come from the same file.
    return m_bReadingDefaults ? OpenDefaultDocfile(root) : OpenDocfile(root, false);
}

void CProdTemplate::ReadProfileList(IStorage* profile)
{
    bool dropped = false;
    // An entry is filed by the list type in its own record, not by the storage it was found in.
    // Entries are added to what the lists already hold, so a caller that reloads has to clear the
    // list first.
    const bool whole = ReadEntries(profile, [&](CProduceProfileEntry* entry) {
        if (CProduceProfileList* list = ListOf(entry->m_nListType)) {
            list->AddTail(entry);
        } else {
            // No list would own an entry of unknown type, so it is deleted here, and its presence
            // marks the file as damaged.
            delete entry;
            dropped = true;
        }
    });
    // The templates that read are listed; the file is named as damaged.
    if (!whole || dropped)
        NoteDamaged(m_bReadingDefaults ? m_szDefaultFile : m_szFile);
}

void CProdTemplate::LoadAviLists()
{
    ComPtr<IStorage> root;
    ComPtr<IStorage> avi;
    if (FAILED(OpenForReading(root.Receive())) || FAILED(OpenToRead(root.Get(), kAviStorage, avi.Receive())))
        return;
    // Storages of compressors that are no longer installed are kept unread.
    for (CCodecInfo* codec : m_codecs) {
        ComPtr<IStorage> profile;
        // A codec without a profile name has no storage to look for.
        if (codec->GetProfileName()[0] && SUCCEEDED(OpenToRead(avi.Get(), codec->GetProfileName(), profile.Receive())))
            ReadProfileList(profile.Get());
    }
    // No codec stands for uncompressed video, so the loop above cannot reach this profile.
    ComPtr<IStorage> uncompressed;
    if (SUCCEEDED(OpenToRead(avi.Get(), kUncompressed, uncompressed.Receive())))
        ReadProfileList(uncompressed.Get());
}

void CProdTemplate::LoadStorageList(const WCHAR* top, const WCHAR* profileName)
{
    ComPtr<IStorage> root;
    ComPtr<IStorage> storage;
    ComPtr<IStorage> profile;
    // Each step needs the one before it; if any is missing, the list stays as it is and nothing is
    // reported.
    if (SUCCEEDED(OpenForReading(root.Receive())) && SUCCEEDED(OpenToRead(root.Get(), top, storage.Receive())) &&
        SUCCEEDED(OpenToRead(storage.Get(), profileName, profile.Receive())))
        ReadProfileList(profile.Get());
}

void CProdTemplate::LoadWindowsMediaProfiles()
{
    // Stays 0 when the registry key cannot be opened, so the stored templates are then kept.
    int firstProduce = 0;
    FirstProduceFlag(&firstProduce, true);
    bool build = false;
    {
        // This scope releases the root and its children before BuildWindowsMediaProfiles, whose
        // saves open the same file for writing.
        ComPtr<IStorage> root;
        if (SUCCEEDED(OpenForReading(root.Receive()))) {
            // The rebuild never touches the installed default file, which
            // holds no Windows Media templates.
            if (firstProduce == 1 && !m_bReadingDefaults)
                root->DestroyElement(kWindowsMediaStorage);
            ComPtr<IStorage> storage;
            ComPtr<IStorage> profile;
            // Only a missing top storage asks for a build, which is also the state the removal
            // above leads to. A top storage without the profile inside gives an empty list and no
            // build.
            if (FAILED(OpenToRead(root.Get(), kWindowsMediaStorage, storage.Receive())))
                build = true;
            else if (SUCCEEDED(OpenToRead(storage.Get(), kWindowsMediaProfile, profile.Receive())))
                ReadProfileList(profile.Get());
        }
    }
    // Templates made now could be kept nowhere: a damaged template file is
    // never written. They are made once it reads again.
    if (m_bReadingDefaults)
        return;
    if (build)
        BuildWindowsMediaProfiles();
    // Cleared only after the build, so a later load reads the stored templates instead of making
    // them again.
    FirstProduceFlag(&firstProduce, false);
}

void CProdTemplate::BuildWindowsMediaProfiles()
{
    const WindowsMediaProfiles& profiles = WindowsMediaProfiles::Current();
    const DWORD count = profiles.Count();
    for (DWORD index = 0; index < count; ++index) {
        wmf::Profile* profile = nullptr;
        // Any failure to read a profile ends the whole build; the templates stored before it
        // remain in the file and in the list.
        if (FAILED(profiles.Load(index, &profile)))
            return;
        // The deleter releases the profile on every way out of this pass, the early returns
        // included.
        std::unique_ptr<wmf::Profile, void (*)(wmf::Profile*)> owned(profile, [](wmf::Profile* p) { p->Release(); });
        DWORD streams = 0;
        if (FAILED(profile->GetStreamCount(&streams)))
            return;
        // Every profile starts from the default block and an empty name, not
        // from what the profile before it left: a profile without sound
        // would otherwise keep another profile's sound format.
        ProductionParams params;
        WCHAR name[CProduceProfileEntry::kDisplayNameLength] = {};
        std::vector<BYTE> audio;
        // The first video stream ends this loop, so the sound used is that of the last audio
        // stream met before it.
        for (DWORD s = 0; s < streams; ++s) {
            wmf::StreamConfig* stream = nullptr;
            if (FAILED(profile->GetStream(s, &stream)))
                return;
            std::unique_ptr<wmf::StreamConfig, void (*)(wmf::StreamConfig*)> ownedStream(
                stream, [](wmf::StreamConfig* p) { p->Release(); });
            GUID type{};
            stream->GetStreamType(&type);
            DWORD size = 0;
            // Streams of other kinds, such as scripts, say nothing about picture or sound and are
            // passed over.
            if (type != MEDIATYPE_Audio && type != MEDIATYPE_Video)
                continue;
            // The first call only asks for the size. The test against AM_MEDIA_TYPE keeps the cast
            // below from reading past a smaller buffer.
            if (FAILED(stream->GetMediaType(nullptr, &size)) || size < sizeof(AM_MEDIA_TYPE))
                return;
            std::vector<BYTE> buffer(size);
            auto* media = reinterpret_cast<AM_MEDIA_TYPE*>(buffer.data());
            if (FAILED(stream->GetMediaType(media, &size)))
                return;
            if (type == MEDIATYPE_Audio) {
                // Only the fixed WAVEFORMATEX part is kept, without the extra bytes a codec may
                // append, so the later copy into the parameter block has a known length.
                if (media->cbFormat >= sizeof(WAVEFORMATEX) && media->pbFormat)
                    audio.assign(media->pbFormat, media->pbFormat + sizeof(WAVEFORMATEX));
                continue;
            }
            // A named profile shows as the system-profile caption followed by
            // its own name, cut to the field.
            DWORD nameLength = 0;
            if (SUCCEEDED(profile->GetName(nullptr, &nameLength)) && nameLength) {
                // The vector starts as zeros and has one unit to spare, so the text is terminated
                // whatever the call counts in its length.
                std::vector<WCHAR> text(nameLength + 1);
                if (SUCCEEDED(profile->GetName(text.data(), &nameLength))) {
                    WCHAR caption[CProduceProfileEntry::kDisplayNameLength];
                    Widen(LoadText(kResourceLanguage, kSystemProfileCaption), caption,
                          CProduceProfileEntry::kDisplayNameLength);
                    const std::u16string joined = std::u16string(caption) + text.data();
                    CopyTemplateText(name, CProduceProfileEntry::kDisplayNameLength, joined.c_str());
                }
            }
            DWORD descriptionLength = 0;
            if (FAILED(profile->GetDescription(nullptr, &descriptionLength)))
                return;
            // As with the name, the spare unit terminates the text; an unreadable description,
            // however, ends the build, while an unreadable name only leaves it empty.
            std::vector<WCHAR> description(descriptionLength + 1);
            if (FAILED(profile->GetDescription(description.data(), &descriptionLength)))
                return;
            // Only a format of exactly this size is taken; a profile whose first video stream has
            // another one gives no template.
            if (media->cbFormat == sizeof(VIDEOINFOHEADER) && media->pbFormat) {
                VIDEOINFOHEADER info;
                std::memcpy(&info, media->pbFormat, sizeof info);
                params.m_nOutputType = CProductionSettings::kWindowsMedia;
                // The right and bottom edges serve as width and height, which holds for a source
                // rectangle that starts at 0, 0.
                params.m_nWidth = params.m_nMpegWidth = info.rcSource.right;
                params.m_nHeight = params.m_nMpegHeight = info.rcSource.bottom;
                // From 100 ns units to microseconds, with the fraction cut off: 333667 gives
                // 33366.
                params.m_nFrameMicroseconds = params.m_nRealFrameMicroseconds =
                    static_cast<INT>(static_cast<DWORD>(info.AvgTimePerFrame) / 10);
                params.m_wBitsPerPixel = 24;
                // Keeps the position of the profile in WindowsMediaProfiles, so the template can
                // be traced back to it.
                params.m_nWriterParam1 = static_cast<INT>(index);
                params.m_nWriterParam2 = params.m_nParamA = params.m_nParamB = 1;
                if (!audio.empty())
                    std::memcpy(reinterpret_cast<BYTE*>(&params) + ProductionParams::kWindowsMediaAudio, audio.data(),
                                audio.size());
                // CreateProfile selects what it stores, so the last template built stays selected
                // until something else sets the selection.
                CreateProfile(name, description.data(), params);
            }
            break;
        }
    }
}

int CProdTemplate::FindCodecProfileName(DWORD fccHandler)
{
    // The result is left in m_szProfileName. It is emptied first, so a failed search cannot leave
    // the name from an earlier call behind.
    m_szProfileName[0] = 0;
    for (CCodecInfo* codec : m_codecs)
        if (codec->GetFccHandler() == fccHandler || codec->m_fccHandler == fccHandler) {
            // The first codec that matches decides, by either of its two handler codes. If it has
            // no profile name the search still ends, with 0.
            CopyTemplateText(m_szProfileName, CProduceProfileEntry::kProfileNameLength, codec->GetProfileName());
            return m_szProfileName[0] ? 1 : 0;
        }
    return 0;
}

bool CProdTemplate::ChooseProfileName(const CProduceOptions& options)
{
    const WCHAR* fixed = nullptr;
    // Fixed output types have fixed storages; any other type is placed by its compressor and fails
    // when no added codec handles it. The name goes to m_szProfileName, which CreateProfile and
    // UpdateSelectedProfile copy into the entry right after.
    switch (options.m_pParams->m_nOutputType) {
    case 0:
        fixed = kUncompressed;
        break;
    case CProductionSettings::kMpeg:
        fixed = kMpegProfile;
        break;
    case CProductionSettings::kWindowsMedia:
        fixed = kWindowsMediaProfile;
        break;
    case CProductionSettings::kRealVideo:
        fixed = kRealProfile;
        break;
    default:
        return FindCodecProfileName(options.m_pParams->m_Compress.fccHandler) != 0;
    }
    CopyTemplateText(m_szProfileName, CProduceProfileEntry::kProfileNameLength, fixed);
    return true;
}

int CProdTemplate::CreateProfile(const WCHAR* displayName, const WCHAR* description, const ProductionParams& params,
                                 const void* parms)
{
    CProduceOptions options;
    options.SetFromParams(params, parms);
    if (!ChooseProfileName(options))
        return 0;
    auto* entry = new CProduceProfileEntry;
    // The list type comes from the options, so the entry and its options agree on the top storage
    // they belong to.
    entry->InitNew(0, options.m_nListType);
    entry->m_nSubtype = SubtypeOfOutputType(params.m_nOutputType);
    entry->SetDisplayName(displayName);
    if (description)
        entry->SetDescription(description);
    entry->SetProfileName(m_szProfileName);
    // A template that could not be stored is in no list: nothing chooses
    // it, and the caller hears that it was not stored.
    if (!SaveProfile(entry, options)) {
        delete entry;
        return 0;
    }
    // From here on the entry belongs to the list SaveProfile put it in; the selection only points
    // at it.
    m_pSelected = entry;
    return 1;
}

bool CProdTemplate::SaveProfileIn(IStorage* root, const CProduceProfileEntry& entry, const CProduceOptions& options)
{
    // Writes both parts of a template but does not commit; the caller has to, and drops everything
    // if this answers false. The storages are created when absent, so this also works on an empty
    // file.
    const WCHAR* topName = TopStorageOf(options.m_nListType);
    ComPtr<IStorage> top;
    ComPtr<IStorage> optionsStorage;
    ComPtr<IStorage> profile;
    if (!topName || FAILED(OpenSubStorage(root, top.Receive(), true, topName)) ||
        FAILED(OpenSubStorage(root, optionsStorage.Receive(), true, kOptionsStorage)) ||
        FAILED(OpenSubStorage(top.Get(), profile.Receive(), true, entry.m_szProfileName)))
        return false;
    {
        ComPtr<IStream> list;
        // An existing list stream is opened and kept, and only a missing one is created, because
        // kCreateMode would wipe the templates already in it. Hence also the seek to the end
        // before writing.
        if (FAILED(profile->OpenStream(kEntryList, nullptr, kWriteMode, 0, list.Receive())) &&
            FAILED(profile->CreateStream(kEntryList, kCreateMode, 0, 0, list.Receive())))
            return false;
        LARGE_INTEGER zero{};
        if (FAILED(list->Seek(zero, STREAM_SEEK_END, nullptr)) ||
            FAILED(std::unique_ptr<CRecordBuffer>(entry.ToRecord())->WriteTo(list.Get())))
            return false;
    }
    ComPtr<IStream> stream;
    // Creating replaces any options stream already stored under this entry name, so no old bytes
    // remain behind a shorter record.
    if (FAILED(optionsStorage->CreateStream(entry.m_szEntryName, kCreateMode, 0, 0, stream.Receive())))
        return false;
    return SUCCEEDED(std::unique_ptr<CRecordBuffer>(options.ToRecord())->WriteTo(stream.Get()));
}

int CProdTemplate::SaveProfile(CProduceProfileEntry* entry, const CProduceOptions& options)
{
    if (!entry || !options.m_pParams)
        return 0;
    // Committed here, so that a file that cannot be written (a full disk)
    // reports it instead of failing silently when the file is released.
    ComPtr<IStorage> root;
    if (FAILED(OpenDocfile(root.Receive(), true)) || !SaveProfileIn(root.Get(), *entry, options) ||
        FAILED(root->Commit(STGC_DEFAULT)))
        return 0;
    // The list takes the entry only after the commit, so it never shows a template the file does
    // not hold. On an answer of 0 the entry still belongs to the caller.
    if (CProduceProfileList* list = ListOf(entry->m_nListType))
        list->AddTail(entry);
    return 1;
}

// Removes both parts of a template without committing. Both existing storages and the options
// stream are needed: a template whose options are already gone answers false.
bool CProdTemplate::DeleteProfileIn(IStorage* root, const CProduceProfileEntry& entry)
{
    const WCHAR* topName = TopStorageOf(entry.m_nListType);
    ComPtr<IStorage> top;
    ComPtr<IStorage> optionsStorage;
    ComPtr<IStorage> profile;
    if (!topName || FAILED(OpenSubStorage(root, top.Receive(), true, topName)) ||
        FAILED(OpenSubStorage(root, optionsStorage.Receive(), true, kOptionsStorage)) ||
        FAILED(optionsStorage->DestroyElement(entry.m_szEntryName)) ||
        FAILED(OpenSubStorage(top.Get(), profile.Receive(), false, entry.m_szProfileName)))
        return false;
    // The list stream is not edited in place: it is destroyed and written again from the list in
    // memory, with `entry` passed as the one to leave out. The list therefore has to match the
    // file when this is called.
    if (FAILED(DestroyIfPresent(profile.Get(), kEntryList)))
        return false;
    // Not null here, since TopStorageOf and ListOf know the same four list types.
    const CProduceProfileList* list = ListOf(entry.m_nListType);
    const HRESULT hr = list->WriteMatching(profile.Get(), kEntryList, entry.m_szProfileName, &entry);
    // No entries left leaves no list.
    return SUCCEEDED(hr) || hr == E_FAIL;
}

int CProdTemplate::DeleteProfile(CProduceProfileEntry* entry)
{
    if (!entry)
        return 0;
    ComPtr<IStorage> root;
    if (FAILED(OpenDocfile(root.Receive(), true)) || !DeleteProfileIn(root.Get(), *entry) ||
        FAILED(root->Commit(STGC_DEFAULT)))
        return 0;
    // Removed only after the commit, so a failed deletion leaves the template listed. The
    // selection is not touched; DeleteSelected drops it.
    if (CProduceProfileList* list = ListOf(entry->m_nListType))
        list->Remove(entry);
    return 1;
}

int CProdTemplate::DeleteSelected()
{
    // The selection has to last until this returns, as it names the entry to delete; a null
    // selection is refused there.
    DeleteProfile(m_pSelected);
    ClearSelection();
    return 1;
}

int CProdTemplate::UpdateSelectedProfile(const WCHAR* displayName, const WCHAR* description,
                                         const ProductionParams& params, const void* parms)
{
    if (!m_pSelected)
        return 0;
    CProduceOptions options;
    options.SetFromParams(params, parms);
    if (!ChooseProfileName(options))
        return 0;
    auto entry = std::make_unique<CProduceProfileEntry>();
    // Working on a copy leaves the selected entry untouched if any step below fails. A null
    // description keeps the one copied here.
    entry->CopyFrom(*m_pSelected);
    entry->SetDisplayName(displayName);
    if (description)
        entry->SetDescription(description);
    entry->SetProfileName(m_szProfileName);
    // The old template goes only together with the new one's arrival: both
    // in one transacted opening, committed when every step succeeded.
    ComPtr<IStorage> root;
    // Deleting first matters: that step rewrites the list stream without the old entry, and saving
    // then appends the new one to it. If any call fails the root is released uncommitted, so the
    // file, the lists and the selection stay as they were.
    if (FAILED(::StgOpenStorage(m_szFile, nullptr, kWriteMode | STGM_TRANSACTED, nullptr, 0, root.Receive())) ||
        !DeleteProfileIn(root.Get(), *m_pSelected) || !SaveProfileIn(root.Get(), *entry, options) ||
        FAILED(root->Commit(STGC_DEFAULT)))
        return 0;
    // Closes the exclusive opening now that nothing more is written.
    root.Reset();
    if (CProduceProfileList* old = ListOf(m_pSelected->m_nListType))
        old->Remove(m_pSelected);
    // The pointer must not outlast the entry's place in the list; the options read for the old
    // template go with it.
    ClearSelection();
    // The unique_ptr guarded the entry through the failing paths; now the list takes it over.
    CProduceProfileEntry* added = entry.release();
    if (CProduceProfileList* list = ListOf(added->m_nListType))
        list->AddTail(added);
    m_pSelected = added;
    return 1;
}

// The default file is installed with the program and shared by its users:
// it is only ever read, and the Windows Media templates it may hold are
// never restored from it (they are rebuilt from the system profiles).
HRESULT CProdTemplate::OpenDefaultDocfile(IStorage** root)
{
    *root = nullptr;
    // Compares with S_OK because StgIsStorageFile answers S_FALSE, a success code, for a file that
    // is not a compound file.
    if (!m_szDefaultFile[0] || ::StgIsStorageFile(m_szDefaultFile) != S_OK)
        return E_FAIL;
    // Denying only writers lets several users read the shared file at the same time.
    const HRESULT hr = ::StgOpenStorage(m_szDefaultFile, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root);
    return *root ? hr : E_FAIL;
}

bool CProdTemplate::MergeList(IStorage* root, IStorage* defaults, const WCHAR* topName, const WCHAR* profileName,
                              CProduceProfileList& list)
{
    ComPtr<IStorage> top;
    ComPtr<IStorage> defaultTop;
    if (FAILED(OpenSubStorage(root, top.Receive(), true, topName)))
        return false;
    // The default file has nothing for this list type, so there is nothing to merge and the stored
    // list stays untouched.
    if (FAILED(OpenChild(defaults, topName, STGM_READ | STGM_SHARE_EXCLUSIVE, defaultTop.Receive())))
        return true;
    {
        // The profile is closed at the end of this scope, since it is opened again below and
        // allows only one opening at a time.
        ComPtr<IStorage> profile;
        if (SUCCEEDED(OpenSubStorage(top.Get(), profile.Receive(), false, profileName)) &&
            FAILED(DestroyIfPresent(profile.Get(), kEntryList)))
            return false;
    }
    CProduceProfileList factory;
    ComPtr<IStorage> defaultProfile;
    if (SUCCEEDED(OpenChild(defaultTop.Get(), profileName, STGM_READ | STGM_SHARE_EXCLUSIVE, defaultProfile.Receive())))
        ReadEntriesOfTypes(defaultProfile.Get(), {2, 3, 4}, factory);
    // Changes the list in memory before anything is committed, which is why RestoreFromDefault
    // loads the lists again when a later step fails.
    list.Merge(factory);
    ComPtr<IStorage> profile;
    if (FAILED(OpenSubStorage(top.Get(), profile.Receive(), true, profileName)))
        return false;
    const HRESULT hr = list.WriteAll(profile.Get(), kEntryList);
    // A failure to write counts only when there was something to write.
    return SUCCEEDED(hr) || list.IsEmpty();
}

bool CProdTemplate::MergeAvi(IStorage* root, IStorage* defaults)
{
    ComPtr<IStorage> top;
    ComPtr<IStorage> defaultTop;
    bool ok = SUCCEEDED(OpenSubStorage(root, top.Receive(), true, kAviStorage));
    if (ok && SUCCEEDED(OpenChild(defaults, kAviStorage, STGM_READ | STGM_SHARE_EXCLUSIVE, defaultTop.Receive()))) {
        // Walks the storages present in the default file instead of the codecs, so templates for
        // compressors that are not installed are merged as well.
        ComPtr<IEnumSTATSTG> elements;
        if (FAILED(defaultTop->EnumElements(0, nullptr, 0, elements.Receive())))
            return false;
        STATSTG stat{};
        ULONG fetched = 0;
        while (ok && elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
            // The name is copied because the enumerator allocates it for the caller, who has to
            // free it on every pass.
            const std::u16string name(stat.pwcsName);
            ::CoTaskMemFree(stat.pwcsName);
            if (stat.type != STGTY_STORAGE)
                continue;
            // The stored templates are read from the file and not from m_pAviList, which lacks
            // those of compressors that are not installed.
            CProduceProfileList merged;
            {
                ComPtr<IStorage> profile;
                if (SUCCEEDED(OpenSubStorage(top.Get(), profile.Receive(), false, name.c_str()))) {
                    // Read before the stream is destroyed; what is read here is written back below
                    // together with the factory templates.
                    ReadEntriesOfTypes(profile.Get(), {1}, merged);
                    ok = SUCCEEDED(DestroyIfPresent(profile.Get(), kEntryList));
                }
            }
            CProduceProfileList factory;
            ComPtr<IStorage> defaultProfile;
            if (SUCCEEDED(OpenChild(defaultTop.Get(), name.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE,
                                    defaultProfile.Receive())))
                ReadEntriesOfTypes(defaultProfile.Get(), {1}, factory);
            merged.Merge(factory);
            ComPtr<IStorage> profile;
            ok = ok && SUCCEEDED(OpenSubStorage(top.Get(), profile.Receive(), true, name.c_str())) &&
                 (merged.IsEmpty() || SUCCEEDED(merged.WriteAll(profile.Get(), kEntryList)));
        }
    }
    // The list no longer matches the file; the caller fills it again with LoadAviLists.
    m_pAviList->Clear();
    return ok;
}

int CProdTemplate::RestoreFromDefault()
{
    // Both files open before anything changes; the default file is only
    // read, and the template file is written once, when every step
    // succeeded.
    ComPtr<IStorage> defaults;
    ComPtr<IStorage> root;
    if (FAILED(OpenDefaultDocfile(defaults.Receive()))) {
        NoteIfDamaged(m_szDefaultFile);
        return 0;
    }
    // Three outcomes: S_OK opens the file, a failure such as a missing file creates it, and
    // S_FALSE, a file that is no compound file, does neither. In the last case the root stays null
    // and the test below ends the restore.
    HRESULT hr = ::StgIsStorageFile(m_szFile);
    if (hr == S_OK)
        hr = ::StgOpenStorage(m_szFile, nullptr, kWriteMode | STGM_TRANSACTED, nullptr, 0, root.Receive());
    else if (FAILED(hr))
        hr = ::StgCreateDocfile(m_szFile, kCreateMode | STGM_TRANSACTED, 0, root.Receive());
    // A damaged template file is not replaced by the factory one: it may
    // still hold the user's own templates.
    if (FAILED(hr) || !root) {
        NoteIfDamaged(m_szFile);
        return 0;
    }

    bool ok = true;
    {
        ComPtr<IStorage> options;
        ComPtr<IStorage> defaultOptions;
        ok = SUCCEEDED(OpenSubStorage(root.Get(), options.Receive(), true, kOptionsStorage));
        // These templates are rebuilt after the commit, so their options streams would otherwise
        // stay behind with no entry pointing to them.
        for (CProduceProfileEntry* entry : m_pWindowsMediaList->Entries())
            ok = ok && SUCCEEDED(DestroyIfPresent(options.Get(), entry->m_szEntryName));
        if (ok && SUCCEEDED(OpenChild(defaults.Get(), kOptionsStorage, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                      defaultOptions.Receive()))) {
            // Adds the factory options to those already there; a stream with the same name is
            // overwritten, while options under other names stay.
            ok = SUCCEEDED(defaultOptions->CopyTo(0, nullptr, nullptr, options.Get()));
            options.Reset();
            ok = ok && MergeList(root.Get(), defaults.Get(), kMpegStorage, kMpegProfile, *m_pMpegList) &&
                 MergeList(root.Get(), defaults.Get(), kRealStorage, kRealProfile, *m_pRealList) &&
                 MergeAvi(root.Get(), defaults.Get());
        }
    }
    // The one commit for all the steps above. Without it, releasing the root discards everything
    // and the file keeps its former content.
    ok = ok && SUCCEEDED(DestroyIfPresent(root.Get(), kWindowsMediaStorage)) && SUCCEEDED(root->Commit(STGC_DEFAULT));
    // Both files are closed before the loads below open them again.
    root.Reset();
    defaults.Reset();
    if (!ok) {
        // The lists follow the file again.
        m_pMpegList->Clear();
        m_pRealList->Clear();
        m_pAviList->Clear();
        ClearSelection();
        LoadStorageList(kMpegStorage, kMpegProfile);
        LoadStorageList(kRealStorage, kRealProfile);
        LoadAviLists();
        return 0;
    }
    // The MPEG and Real lists already hold the merged result and need no reload. The other two are
    // loaded again, and the missing Windows Media storage leads to a rebuild.
    ClearSelection();
    m_pWindowsMediaList->Clear();
    LoadWindowsMediaProfiles();
    m_pAviList->Clear();
    LoadAviLists();
    return 1;
}

CProduceOptions* CProdTemplate::ReadOptions(IStorage* root, const WCHAR* entryName)
{
    ComPtr<IStorage> options;
    ComPtr<IStream> stream;
    if (FAILED(OpenToRead(root, kOptionsStorage, options.Receive())) ||
        FAILED(options->OpenStream(entryName, nullptr, STGM_SHARE_EXCLUSIVE, 0, stream.Receive())))
        return nullptr;
    ULONGLONG size = 0;
    DWORD length = 0;
    ULONG read = 0;
    // The first word counts the bytes that follow it. The test for a full four bytes comes before
    // the subtraction, so a shorter stream cannot make it wrap around. With a size of 104, a
    // length up to 100 is accepted.
    if (FAILED(StreamSize(stream.Get(), &size)) || FAILED(stream->Read(&length, sizeof length, &read)) ||
        read != sizeof length || length > size - sizeof length)
        return nullptr;
    CRecordBuffer record;
    record.Allocate(length);
    if (!record.ReadFrom(stream.Get()) || !CProduceOptions::IsValidRecord(record))
        return nullptr;
    // The caller owns the result; null stands for any failure, from a missing stream to a record
    // that is refused.
    return new CProduceOptions(record);
}

HRESULT CProdTemplate::SelectByEntryName(const WCHAR* name)
{
    ComPtr<IStorage> root;
    const HRESULT hr = OpenForReading(root.Receive());
    if (FAILED(hr))
        return hr;
    // The options are read only to learn which list to search and are dropped on return, which
    // also proves that they can be read. On failure the current selection is left alone.
    std::unique_ptr<CProduceOptions> options(ReadOptions(root.Get(), name));
    if (!options)
        return E_FAIL;
    CProduceProfileList* list = ListOf(options->m_nListType);
    CProduceProfileEntry* entry = list ? list->FindByEntryName(name) : nullptr;
    if (!entry)
        return E_FAIL;
    m_pSelected = entry;
    return S_OK;
}

void CProdTemplate::GetSelectedParams(CProductionSettings& settings)
{
    // The options are read afresh from the file on each call, so the ones from the call before are
    // released first.
    if (m_pSelectedOptions)
        m_pSelectedOptions->Clear();
    delete m_pSelectedOptions;
    m_pSelectedOptions = nullptr;
    if (m_pSelected) {
        ComPtr<IStorage> root;
        if (SUCCEEDED(OpenForReading(root.Receive())))
            m_pSelectedOptions = ReadOptions(root.Get(), m_pSelected->m_szEntryName);
    }
    // Without a selection, or with options that cannot be read, the settings keep what they had.
    if (!m_pSelectedOptions)
        return;
    // The output file belongs to the production, not to the template: the
    // paths a template was saved with never replace the ones proposed.
    const ProductionParams& old = settings.GetParams();
    ProductionParams params;
    params.CopyFrom(*m_pSelectedOptions->m_pParams);
    std::memcpy(params.m_szOutputPath, old.m_szOutputPath, sizeof params.m_szOutputPath);
    std::memcpy(params.m_szSecondPath, old.m_szSecondPath, sizeof params.m_szSecondPath);
    settings.SetParams(params, m_pSelectedOptions->m_pParms);
}

DWORD CProdTemplate::InstalledOrFallback(DWORD fcc)
{
    struct Fallback {
        DWORD preferred;
        DWORD fallback;
    };
    static constexpr Fallback kFallbacks[] = {
        {mmioFOURCC('I', 'V', '5', '0'), mmioFOURCC('M', 'J', 'P', 'G')},
        {mmioFOURCC('I', 'V', '3', '2'), mmioFOURCC('c', 'v', 'i', 'd')},
    };
    ICINFO info{};
    info.dwSize = sizeof info;
    // An installed codec is used as it is; only the two in the table have a substitute. A missing
    // IV50 gives MJPG, a missing IV32 gives cvid, and any other code comes back unchanged.
    if (CodecRegistry::Current().Info(ICTYPE_VIDEO, fcc, &info))
        return fcc;
    for (const Fallback& row : kFallbacks)
        if (row.preferred == fcc)
            return row.fallback;
    return fcc;
}

int CProdTemplate::SetDefaultsForType(CProductionSettings& settings, int outputType)
{
    const ProductionParams& old = settings.GetParams();
    ProductionParams params;
    // Clears whatever the constructor set, so each field not named below is zero. The tables write
    // over this and the general values, so they have to come later.
    std::memset(static_cast<void*>(&params), 0, sizeof params);
    // The paths belong to the production and not to the type, so changing the type keeps them.
    if (old.m_szOutputPath[0])
        std::memcpy(params.m_szOutputPath, old.m_szOutputPath, sizeof params.m_szOutputPath);
    if (old.m_szSecondPath[0])
        std::memcpy(params.m_szSecondPath, old.m_szSecondPath, sizeof params.m_szSecondPath);
    params.m_nOutputType = outputType;
    params.m_nWidth = 320;
    params.m_nHeight = 240;
    // Microseconds per frame, about 15 frames per second.
    params.m_nFrameMicroseconds = 66667;
    params.m_wBitsPerPixel = 24;
    params.m_Compress.fccType = mmioFOURCC('v', 'i', 'd', 's');
    params.m_Compress.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    params.m_Compress.dwKeyFrameEvery = 7;
    params.m_Compress.dwQuality = 10000;
    params.m_Compress.dwFlags = 14;
    params.m_Compress.cbFormat = sizeof(BITMAPINFOHEADER);
    params.m_nWriterParam1 = 1;
    params.m_nWriterParam2 = 4;
    params.m_nParamA = 2;
    params.m_nMpegWidth = 352;
    params.m_nMpegHeight = 240;
    params.m_Format.biSize = sizeof(BITMAPINFOHEADER);
    params.m_Format.biWidth = 320;
    params.m_Format.biHeight = 240;
    params.m_Format.biPlanes = 1;
    params.m_Format.biBitCount = 24;
    // 320 * 240 pixels at 3 bytes each.
    params.m_Format.biSizeImage = 230400;
    int result = 3;
    switch (outputType) {
    case 1:
        params.m_Compress.fccHandler = InstalledOrFallback(mmioFOURCC('I', 'V', '5', '0'));
        break;
    case CProductionSettings::kMpeg:
        for (const WordValue& word : kMpegDefaults)
            SetWord(params, word.offset, word.value);
        break;
    case CProductionSettings::kDv:
        params.m_Compress.fccHandler = mmioFOURCC('d', 'v', 's', 'd');
        for (const WordValue& word : kDvDefaults)
            SetWord(params, word.offset, word.value);
        break;
    case CProductionSettings::kRealVideo:
        // This has to precede the table, which sets the word at 648, inside the range cleared
        // here.
        std::memset(params.m_nAudioOptions, 0, sizeof params.m_nAudioOptions);
        for (const WordValue& word : kRealDefaults)
            SetWord(params, word.offset, word.value);
        result = 0;
        break;
    case 6:
        params.m_Compress.fccHandler = InstalledOrFallback(mmioFOURCC('I', 'V', '3', '2'));
        break;
    default:
        break;
    }
    settings.SetParams(params, nullptr);
    return result;
}

void CProdTemplate::FillComboByType(CComboBox* combo, int type)
{
    std::vector<CProduceProfileList*> lists;
    switch (type) {
    case kAllTypes:
        lists = {m_pAviList, m_pMpegList, m_pRealList, m_pWindowsMediaList};
        break;
    case kStreamingTypes:
        // These flags come from ReadStreamableTypes, so Load has to run before streaming templates
        // are asked for.
        if (m_bWindowsMediaStreamable)
            lists.push_back(m_pWindowsMediaList);
        if (m_bRealStreamable)
            lists.push_back(m_pRealList);
        break;
    default:
        if (CProduceProfileList* list = ListOf(type))
            lists.push_back(list);
        break;
    }
    // One index runs through the lists, so the positions go on from one list to the next.
    int index = 0;
    for (CProduceProfileList* list : lists)
        list->FillComboBox(combo, m_pSelected, &index);
}

HRESULT CProdTemplate::SaveProduceSettings()
{
    if (!m_szRegKey[0])
        return E_FAIL;
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, m_szRegKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return E_FAIL;
    // Having no selection is stored as a single zero byte, which reads back as an empty name and
    // replaces the name saved before.
    BYTE none = 0;
    const BYTE* data = m_pSelected ? reinterpret_cast<const BYTE*>(m_pSelected->m_szEntryName) : &none;
    const LONG result = ::RegSetValueExA(key, kSelectionValue, 0, REG_BINARY, data, m_pSelected ? kSelectionBytes : 1);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT CProdTemplate::LoadProduceSettings()
{
    HKEY key = nullptr;
    if (!m_szRegKey[0] ||
        ::RegOpenKeyExA(HKEY_CURRENT_USER, m_szRegKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return E_FAIL;
    // One unit more than the value holds, so that a value without its
    // terminator still ends.
    WCHAR name[kSelectionBytes / sizeof(WCHAR) + 1] = {};
    // A stored value longer than 80 bytes makes the query fail, so the buffer cannot be overrun.
    DWORD size = kSelectionBytes;
    const LONG result =
        ::RegQueryValueExA(key, kSelectionValue, nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size);
    ::RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return E_FAIL;
    name[CProduceProfileEntry::kElementNameLength] = 0;
    // The saved template may have been deleted since; that ends with nothing selected and still
    // counts as a success.
    if (FAILED(SelectByEntryName(name)))
        m_pSelected = nullptr;
    return S_OK;
}

HRESULT CProdTemplate::FirstProduceFlag(int* flag, bool get)
{
    HKEY key = nullptr;
    // Opens the key but never creates it. When it is missing, *flag keeps the caller's value,
    // which is why callers set it to 0 first.
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kFirstProduceKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return E_FAIL;
    LONG result = ERROR_SUCCESS;
    if (get) {
        DWORD value = 0;
        DWORD type = 0;
        DWORD size = sizeof value;
        result = ::RegQueryValueExA(key, kFirstProduceValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        // A value that cannot be read as a number asks for the rebuild.
        const bool read = result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value;
        *flag = !read || value == 1 ? 1 : 0;
        // An unreadable value has already been turned into a flag of 1, so the read counts as
        // successful.
        result = ERROR_SUCCESS;
    } else {
        // The writing branch can only clear the flag; what the caller passes in *flag is ignored.
        const DWORD zero = 0;
        result = ::RegSetValueExA(key, kFirstProduceValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero),
                                  sizeof zero);
    }
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT CProdTemplate::ReadStreamableTypes()
{
    // Both start as streamable, so without a key or without any server value both lists are
    // offered.
    m_bWindowsMediaStreamable = 1;
    m_bRealStreamable = 1;
    CString serversKey = "SOFTWARE\\QOR\\Kestrelon\\WebPublish\\Servers";
    CString valueName = "StreamableType";
    // The built-in key and value names serve only when the resource strings are missing.
    if (const CString text = LoadText(kResourceUntranslated, kServersKeyString); !text.IsEmpty())
        serversKey = text;
    if (const CString text = LoadText(kResourceUntranslated, kStreamableValueString); !text.IsEmpty())
        valueName = text;
    HKEY servers = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, serversKey, 0, KEY_READ | KEY_WRITE, &servers) != ERROR_SUCCESS)
        return E_FAIL;
    char name[256];
    for (DWORD index = 0;; ++index) {
        // Set again on each pass, because the call overwrites it with the length of the name it
        // returned.
        DWORD nameSize = sizeof name;
        if (::RegEnumKeyExA(servers, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY server = nullptr;
        // A server key that cannot be opened is passed over and changes nothing.
        if (::RegOpenKeyExA(servers, name, 0, KEY_READ, &server) != ERROR_SUCCESS)
            continue;
        DWORD value = 0;
        DWORD size = sizeof value;
        if (::RegQueryValueExA(server, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            size == sizeof value) {
            // Each server that has the value replaces both flags, so the last one enumerated
            // decides them.
            m_bWindowsMediaStreamable = (value & StreamableType::kWindowsMedia) ? 1 : 0;
            m_bRealStreamable = (value & StreamableType::kRealMedia) ? 1 : 0;
        }
        ::RegCloseKey(server);
    }
    ::RegCloseKey(servers);
    return S_OK;
}
