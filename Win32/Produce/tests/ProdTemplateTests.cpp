// The production template store on template files of its own: templates
// made, listed, chosen, updated, deleted and restored from a default file,
// the Windows Media templates made from the system profiles, the registry
// values it keeps, and damaged files and records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/DShow/DShow.h"
#include "Platform/Outside/WindowsMedia/WindowsMedia.h"
#include "Win32/Produce/Templates/FactoryTemplates.h"
#include "Win32/Produce/Templates/ProdTemplate.h"
#include "Win32/Produce/Templates/WindowsMediaProfiles.h"
#include "Win32/Produce/tests/TemplateTestSupport.h"
#include "Win32/Utils/tests/CompoundFileElements.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

using com::ComPtr;

namespace fs = std::filesystem;
using template_test::FakeCodecs;
using template_test::TestCombo;
using testing_support::ReadFile;
using testing_support::TempDir;

// mmioFOURCC puts the first character in the lowest byte. The same four characters, case included,
// begin the name of the compressor's storage in the template file, as in "MJPGMotion JPEG" and
// "cvidCinepak Codec".
constexpr DWORD kMjpeg = mmioFOURCC('M', 'J', 'P', 'G');
constexpr DWORD kCinepak = mmioFOURCC('c', 'v', 'i', 'd');
constexpr DWORD kDv = mmioFOURCC('d', 'v', 's', 'd');
constexpr char kFirstProduceKey[] = "Software\\QOR\\Kestrelon\\Produce";
constexpr char kServersKey[] = "SOFTWARE\\QOR\\Kestrelon\\WebPublish\\Servers";
// Unlike the two keys above, which the tests use under HKEY_CURRENT_USER, this one is written and
// removed under HKEY_LOCAL_MACHINE.
constexpr char kDirectoriesKey[] = "SOFTWARE\\QOR\\Kestrelon\\Directories";

// Makes comparisons go by content; two WCHAR pointers would be compared by address.
std::u16string Wide(const WCHAR* text)
{
    return std::u16string(text);
}

// Each 16-bit unit is cut to a char, which is right for ASCII alone. The names the tests pass
// through here are ASCII.
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// An ASCII path as the store holds it.
std::u16string WidePath(const std::string& path) { return std::u16string(path.begin(), path.end()); }

void SetNumber(const char* path, const char* name, DWORD value)
{
    // A key that exists is opened with its other values kept. A failed assertion leaves just this
    // helper, and the calling test goes on.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Leaves a new key without values, which is a case of its own for the store: a "First Produce" key
// with no value asks for a rebuild.
void CreateKey(HKEY root, const char* path)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
}

// -1 when the value cannot be read as a number.
INT ReadNumber(const char* path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD value = 0;
    DWORD size = sizeof value;
    // A value longer than the four bytes offered makes the query fail and so reads as -1. A stored
    // 0xFFFFFFFF gives -1 too, so the tests compare with small numbers.
    const LONG result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? static_cast<INT>(value) : -1;
}

// Opens without creating, so asking does not disturb a test that expects the key to be absent.
bool KeyExists(const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Keeps the order of the list, so comparing the result checks the order of the templates as well
// as their names.
std::vector<std::string> DisplayNames(const CProduceProfileList& list)
{
    std::vector<std::string> names;
    for (const CProduceProfileEntry* entry : list.Entries())
        names.push_back(Narrow(entry->m_szDisplayName));
    return names;
}

// The paths of a compound file's elements, storages ending with '/'.
std::vector<std::string> Elements(const std::string& file) { return testing_support::CompoundFileElements(file); }

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return testing_support::HasElement(names, name);
}


// System profiles of the tests' own: each a name (empty: the profile
// reports none), and an audio stream (a sample rate, 0 for none) before
// its video stream.
struct FakeProfileRow {
    std::u16string name;
    DWORD sampleRate;
    LONG width;
    LONG height;
};

// A stream with a fixed type and format block. It follows the two-call custom of the Windows Media
// interfaces: a null buffer asks for the size, and a second call fills a buffer of that size.
class FakeStreamConfig : public wmf::StreamConfig {
public:
    FakeStreamConfig(GUID type, std::vector<BYTE> format) : m_type(type), m_format(std::move(format)) {}
    HRESULT GetStreamType(GUID* type) override
    {
        *type = m_type;
        return S_OK;
    }
    HRESULT GetMediaType(wmf::WM_MEDIA_TYPE* type, DWORD* size) override
    {
        // The format block travels behind the AM_MEDIA_TYPE in one buffer, so the size covers
        // both.
        const DWORD needed = static_cast<DWORD>(sizeof(AM_MEDIA_TYPE) + m_format.size());
        if (!type) {
            *size = needed;
            return S_OK;
        }
        if (*size < needed)
            return E_INVALIDARG;
        *type = AM_MEDIA_TYPE{};
        type->majortype = m_type;
        type->cbFormat = static_cast<ULONG>(m_format.size());
        // Points just past the structure, into the caller's own buffer. The format is therefore
        // valid as long as that buffer is, and must not be freed separately.
        type->pbFormat = reinterpret_cast<BYTE*>(type + 1);
        std::memcpy(type->pbFormat, m_format.data(), m_format.size());
        return S_OK;
    }

private:
    GUID m_type;
    std::vector<BYTE> m_format;
};

// Serves one row as a profile. The stream count and the stream order both follow from the sample
// rate: a row with 44100 has two streams, audio then video, and a row with 0 has the video alone.
class FakeProfile : public wmf::Profile {
public:
    explicit FakeProfile(const FakeProfileRow& row) : m_row(row) {}
    HRESULT GetName(WCHAR* name, DWORD* length) override { return Copy(m_row.name, name, length); }
    HRESULT GetDescription(WCHAR* text, DWORD* length) override { return Copy(u"A profile of the tests", text, length); }
    HRESULT GetStreamCount(DWORD* count) override
    {
        *count = m_row.sampleRate ? 2 : 1;
        return S_OK;
    }
    HRESULT GetStream(DWORD index, wmf::StreamConfig** stream) override
    {
        // Without sound, index 0 falls through to the video, so the reader cannot count on video
        // being stream 1.
        if (m_row.sampleRate && index == 0) {
            WAVEFORMATEX audio{};
            audio.wFormatTag = 0x161;
            audio.nChannels = 2;
            audio.nSamplesPerSec = m_row.sampleRate;
            audio.nAvgBytesPerSec = 4000;
            std::vector<BYTE> format(sizeof audio);
            std::memcpy(format.data(), &audio, sizeof audio);
            *stream = new FakeStreamConfig(MEDIATYPE_Audio, format);
            return S_OK;
        }
        VIDEOINFOHEADER video{};
        video.rcSource.right = m_row.width;
        video.rcSource.bottom = m_row.height;
        // In units of 100 ns, so this is 66.6667 ms or 15 frames a second. The store turns it into
        // 66666 microseconds.
        video.AvgTimePerFrame = 666667;
        std::vector<BYTE> format(sizeof video);
        std::memcpy(format.data(), &video, sizeof video);
        *stream = new FakeStreamConfig(MEDIATYPE_Video, format);
        return S_OK;
    }

private:
    // Lengths count the terminator: "With sound" has 10 characters and needs 11. An empty text
    // reports length 0, not 1, which is how a profile says that it has no name.
    static HRESULT Copy(const std::u16string& text, WCHAR* out, DWORD* length)
    {
        const DWORD needed = text.empty() ? 0 : static_cast<DWORD>(text.size() + 1);
        // A null buffer is a question and succeeds; a buffer that is too short fails. Both report
        // the length needed.
        if (!out || *length < needed) {
            *length = needed;
            return out ? E_INVALIDARG : S_OK;
        }
        std::copy(text.begin(), text.end(), out);
        // For an empty text the buffer is left as it was, without even a terminator. A caller that
        // reuses its buffer would then see the name of the profile before, and a test below looks
        // for just that.
        if (needed)
            out[text.size()] = 0;
        return S_OK;
    }

    FakeProfileRow m_row;
};

// Replaces the system profiles with the given rows for as long as the object lives, then puts the
// previous source back. The rows are shared by all instances, so two of them must not be alive
// together.
class FakeProfiles {
public:
    explicit FakeProfiles(std::vector<FakeProfileRow> rows) : m_previous(WindowsMediaProfiles::SetCurrent(&m_source))
    {
        Rows() = std::move(rows);
    }
    ~FakeProfiles() { WindowsMediaProfiles::SetCurrent(m_previous); }

private:
    // Count and Load are static and receive no object, so the rows they serve have to be static as
    // well. The constructor overwrites whatever an earlier instance left.
    static std::vector<FakeProfileRow>& Rows()
    {
        static std::vector<FakeProfileRow> rows;
        return rows;
    }
    static DWORD Count() { return static_cast<DWORD>(Rows().size()); }
    static HRESULT Load(DWORD index, wmf::Profile** profile)
    {
        if (index >= Rows().size())
            return E_INVALIDARG;
        *profile = new FakeProfile(Rows()[index]);
        return S_OK;
    }

    // Must stay declared before m_previous: the initializer of m_previous hands out the address of
    // m_source, and members are initialized in the order of their declaration.
    const WindowsMediaProfiles m_source{Count, Load};
    const WindowsMediaProfiles* m_previous;
};

// Gives each test a template folder of its own, three fake compressors and registry branches
// without old values. A test usually writes through one store, then makes a second on the same
// folder to see what was really kept.
class ProdTemplateTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_modules.IsLoaded());
        // Cleared here as well as in TearDown, because a run that was cut short leaves its values
        // behind and they would steer the next store.
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QOR\\Kestrelon");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kDirectoriesKey);
        // Holds the default file apart from the user's. It lies inside the template folder, so
        // FolderFiles lists "factory" in each test.
        fs::create_directories(m_folder.File("factory"));
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QOR\\Kestrelon");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kDirectoriesKey);
    }

    std::string TemplateFile() const { return m_folder.File("ProdTemplate.tpl"); }
    std::string DefaultFile() const { return m_folder.File("factory/ProdTemplate.tpl"); }
    // The names in the template folder, sorted.
    std::vector<std::string> FolderFiles() const
    {
        std::vector<std::string> files;
        for (const auto& file : fs::directory_iterator(m_folder.Path()))
            files.push_back(file.path().filename().string());
        // A directory iterator promises no order. Sorting by character code puts
        // "ProdTemplate.tpl" before "factory", since capitals come first.
        std::sort(files.begin(), files.end());
        return files;
    }

    // The default file the build installs beside the program, named by
    // "Default ProdTemplate".
    void InstallDefaultFile()
    {
        // Copies the built file into the test's folder, so that even a store that wrote to its
        // default file could not harm the original. The tests call this before they make a store.
        ASSERT_TRUE(fs::copy_file(KESTRELON_DEFAULT_PRODTEMPLATE, DefaultFile()));
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDirectoriesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        const std::string value = DefaultFile();
        // The size of a REG_SZ value includes the terminator, hence the one added to the length.
        RegSetValueExA(key, "Default ProdTemplate", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }

    // The order counts: on loading, the AVI list is filled compressor by compressor in the order
    // they were added here, not in the order the templates were made.
    static void AddCodecs(CProdTemplate& store)
    {
        for (DWORD handler : {kMjpeg, kCinepak, kDv})
            store.AddCodec(FakeCodecs::InfoOf(handler));
    }

    std::unique_ptr<CProdTemplate> Store(bool load = true)
    {
        auto store = std::make_unique<CProdTemplate>((m_folder.Path() + "/").c_str());
        // Has to come before Load, which passes over the templates of any compressor it has not
        // been told of.
        AddCodecs(*store);
        if (load)
            store->Load();
        return store;
    }

    // Builds parameters from the store's own defaults for an output type. As the tests use them, 0
    // is uncompressed AVI, 1 is AVI, 2 MPEG, 3 DV, 4 Windows Media, 5 RealVideo and 6 Cinepak. A
    // handler of 0 keeps the default compressor.
    static ProductionParams Params(CProdTemplate& store, int outputType, DWORD handler = 0)
    {
        CProductionSettings settings;
        store.SetDefaultsForType(settings, outputType);
        ProductionParams params;
        // The settings end with this function, so the result is a separate ProductionParams filled
        // by CopyFrom.
        params.CopyFrom(settings.GetParams());
        if (handler)
            params.m_Compress.fccHandler = handler;
        return params;
    }

    // Counts the profiles the store should turn into templates, asking the system interface
    // directly so that the expected number does not come from the code under test.
    static int SystemVideoProfiles()
    {
        int count = 0;
        for (DWORD i = 0; i < wmf::GetSystemProfileCount(); ++i) {
            wmf::Profile* profile = nullptr;
            wmf::LoadSystemProfile(i, &profile);
            DWORD streams = 0;
            profile->GetStreamCount(&streams);
            for (DWORD s = 0; s < streams; ++s) {
                wmf::StreamConfig* stream = nullptr;
                profile->GetStream(s, &stream);
                GUID type{};
                stream->GetStreamType(&type);
                // The type has been copied out by now, so the stream can be released before the
                // loop is left.
                stream->Release();
                if (type == MEDIATYPE_Video) {
                    // One video stream is enough; leaving the loop keeps a profile with several of
                    // them from counting more than once.
                    ++count;
                    break;
                }
            }
            profile->Release();
        }
        return count;
    }

    testing_support::LoadedResourceModules m_modules{KESTRELON_PROGRAM_MODULES};
    // The descriptions are part of the test data: joined to the four-character code they name the
    // storages that the tests look for in the file.
    FakeCodecs m_codecs{{{kMjpeg, u"Motion JPEG"}, {kCinepak, u"Cinepak Codec"}, {kDv, u"DV Video Encoder"}}};
    TempDir m_folder;
};

TEST_F(ProdTemplateTest, TemplatesAreStoredListedAndChosenAgain)
{
    std::u16string chosen;
    {
        // This store is gone before the next one is made, so all that is checked afterwards comes
        // from what was kept, not from memory.
        auto store = Store();
        ASSERT_EQ(store->CreateProfile(u"Plain", u"No compression", Params(*store, 0)), 1);
        ASSERT_EQ(store->CreateProfile(u"Motion", nullptr, Params(*store, 1, kMjpeg)), 1);
        ASSERT_EQ(store->CreateProfile(u"Disc", u"MPEG", Params(*store, 2)), 1);
        ASSERT_EQ(store->CreateProfile(u"Web", u"Real", Params(*store, 5)), 1);
        EXPECT_EQ(Wide(store->GetSelected()->m_szDisplayName), u"Web");
        EXPECT_EQ(store->GetSelected()->m_nSubtype, 8);
        // Creating a template also chooses it, so "Web" is chosen at this point. Choosing another
        // one shows that the later choice is the one remembered.
        store->SetSelected(store->m_pMpegList->Entries().front());
        chosen = store->GetSelected()->m_szEntryName;
    }
    auto store = Store();
    // "Motion" was made second but comes first: loading groups the list by compressor, and the
    // uncompressed templates follow those of Motion JPEG.
    EXPECT_EQ(DisplayNames(*store->m_pAviList), (std::vector<std::string>{"Motion", "Plain"}));
    EXPECT_EQ(DisplayNames(*store->m_pMpegList), (std::vector<std::string>{"Disc"}));
    EXPECT_EQ(DisplayNames(*store->m_pRealList), (std::vector<std::string>{"Web"}));
    ASSERT_NE(store->GetSelected(), nullptr);
    EXPECT_EQ(Wide(store->GetSelected()->m_szEntryName), chosen);
    CProductionSettings settings;
    store->GetSelectedParams(settings);
    EXPECT_EQ(settings.GetParams().m_nOutputType, CProductionSettings::kMpeg);
    EXPECT_EQ(settings.GetParams().m_nMpegBitRate, 1843200);
    const auto names = Elements(TemplateFile());
    EXPECT_TRUE(Has(names, "AVIProdStorage/MJPGMotion JPEG/OptionsInfoList"));
    EXPECT_TRUE(Has(names, "AVIProdStorage/DIBUncompressed/OptionsInfoList"));
    EXPECT_TRUE(Has(names, "MPEGProdStorage/GoMotion/OptionsInfoList"));
    EXPECT_TRUE(Has(names, "RealG2ProdStorage/RealG2Profiles/OptionsInfoList"));
}

TEST_F(ProdTemplateTest, ACompressorThatIsNotInstalledIsRefusedAndChangesNothing)
{
    auto store = Store();
    ASSERT_EQ(store->CreateProfile(u"Plain", nullptr, Params(*store, 0)), 1);
    // The whole file is compared, so a refused template that left even a harmless trace would be
    // noticed.
    const std::string before = ReadFile(TemplateFile());
    CProduceProfileEntry* selected = store->GetSelected();
    EXPECT_EQ(store->CreateProfile(u"Unknown", nullptr, Params(*store, 1, mmioFOURCC('x', 'x', 'x', 'x'))), 0);
    EXPECT_EQ(ReadFile(TemplateFile()), before);
    EXPECT_EQ(store->m_pAviList->GetCount(), 1);
    // Compares the pointers: the same entry object must still be chosen, not a new one of equal
    // name.
    EXPECT_EQ(store->GetSelected(), selected);
}

TEST_F(ProdTemplateTest, TemplatesOfAnUninstalledCompressorAreKeptButNotLoaded)
{
    {
        auto store = Store();
        ASSERT_EQ(store->CreateProfile(u"Cinepak", nullptr, Params(*store, 6, kCinepak)), 1);
    }
    {
        CProdTemplate store((m_folder.Path() + "/").c_str());
        // This store knows Motion JPEG alone. It writes its own template to the file while the
        // Cinepak one is there, and must carry that one along although it has not loaded it.
        store.AddCodec(FakeCodecs::InfoOf(kMjpeg));
        store.Load();
        EXPECT_TRUE(store.m_pAviList->IsEmpty());
        ASSERT_EQ(store.CreateProfile(u"Motion", nullptr, Params(store, 1, kMjpeg)), 1);
    }
    EXPECT_TRUE(Has(Elements(TemplateFile()), "AVIProdStorage/cvidCinepak Codec/OptionsInfoList"));
    auto store = Store();
    // Compressors are read in the order they were added.
    EXPECT_EQ(DisplayNames(*store->m_pAviList), (std::vector<std::string>{"Motion", "Cinepak"}));
}

TEST_F(ProdTemplateTest, DeletingTheOnlyTemplateLeavesNoEntryList)
{
    auto store = Store();
    ASSERT_EQ(store->CreateProfile(u"Plain", nullptr, Params(*store, 0)), 1);
    // Copied before the deletion, because the chosen entry does not outlive it.
    const std::string entry = Narrow(store->GetSelected()->m_szEntryName);
    EXPECT_EQ(store->DeleteSelected(), 1);
    EXPECT_EQ(store->GetSelected(), nullptr);
    EXPECT_TRUE(store->m_pAviList->IsEmpty());
    const auto names = Elements(TemplateFile());
    // The storage of the compressor stays, but its entry list goes once nothing is left in it, and
    // so does the options stream of the deleted template.
    EXPECT_TRUE(Has(names, "AVIProdStorage/DIBUncompressed/"));
    EXPECT_FALSE(Has(names, "AVIProdStorage/DIBUncompressed/OptionsInfoList"));
    EXPECT_FALSE(Has(names, "ProdOptionsStorage/" + entry));
}

TEST_F(ProdTemplateTest, AChosenNameThatNoListHoldsChoosesTheFirstOfItsListType)
{
    std::u16string first;
    std::u16string second;
    {
        auto store = Store();
        ASSERT_EQ(store->CreateProfile(u"One", nullptr, Params(*store, 2)), 1);
        first = store->GetSelected()->m_szEntryName;
        ASSERT_EQ(store->CreateProfile(u"Two", nullptr, Params(*store, 2)), 1);
        second = store->GetSelected()->m_szEntryName;
        // The entry list forgets "Two"; its options stream stays.
        ComPtr<IStorage> root;
        ComPtr<IStorage> mpeg;
        ComPtr<IStorage> profile;
        // These pointers are declared after the store and so are released before it ends. Held
        // longer, they would keep the file shut to any other opening.
        ASSERT_TRUE(SUCCEEDED(store->OpenDocfile(root.Receive(), false)));
        ASSERT_TRUE(SUCCEEDED(CTemplateFile::OpenSubStorage(root.Get(), mpeg.Receive(), false, u"MPEGProdStorage")));
        ASSERT_TRUE(SUCCEEDED(CTemplateFile::OpenSubStorage(mpeg.Get(), profile.Receive(), false, u"GoMotion")));
        ASSERT_TRUE(SUCCEEDED(profile->DestroyElement(u"OptionsInfoList")));
        // The entry passed last is the chosen one, "Two", and the list written anew leaves it out.
        // The remembered choice now names a template that no list holds.
        ASSERT_TRUE(SUCCEEDED(store->m_pMpegList->WriteMatching(profile.Get(), u"OptionsInfoList", u"GoMotion",
                                                                  store->GetSelected())));
    }
    auto store = Store();
    ASSERT_NE(store->GetSelected(), nullptr);
    // The choice falls back to the first entry of the MPEG list, because "Two" was an MPEG
    // template, and not to the first entry of just any list.
    EXPECT_EQ(Wide(store->GetSelected()->m_szEntryName), first);
}

TEST_F(ProdTemplateTest, FirstProduceRebuildsTheWindowsMediaTemplatesAndLeavesTheDefaultFileAlone)
{
    InstallDefaultFile();
    const std::string factory = ReadFile(DefaultFile());
    const int expected = SystemVideoProfiles();
    ASSERT_GT(expected, 0);

    // Without the key nothing asks for a rebuild: a file without Windows
    // Media templates gets them, the key is not created.
    std::filesystem::copy_file(DefaultFile(), TemplateFile());
    {
        auto store = Store();
        EXPECT_EQ(store->m_pWindowsMediaList->GetCount(), expected);
        const CProduceProfileEntry* first = store->m_pWindowsMediaList->Entries().front();
        EXPECT_EQ(first->m_nSubtype, 7);
        EXPECT_EQ(Wide(first->m_szProfileName), u"ASFProfiles");
        EXPECT_NE(first->m_szDisplayName[0], 0);
    }
    EXPECT_FALSE(KeyExists(kFirstProduceKey));
    // Entry names identify a template more firmly than display names: a rebuild gives the same
    // profiles the same captions but new entry names.
    auto entryNames = [](const CProdTemplate& store) {
        std::vector<std::u16string> names;
        for (const CProduceProfileEntry* entry : store.m_pWindowsMediaList->Entries())
            names.emplace_back(entry->m_szEntryName);
        return names;
    };
    std::vector<std::u16string> built;
    {
        // A second load without the key sets the names to compare with. The templates made by the
        // first load were kept, so their number has not doubled.
        auto store = Store();
        built = entryNames(*store);
        EXPECT_EQ(static_cast<int>(built.size()), expected);
    }
    // "First Produce" = 1, and a key without the value, ask for it.
    for (bool withValue : {true, false}) {
        // The two ways to ask for a rebuild are tried in turn: the value set to 1, then the key
        // with no value at all.
        CreateKey(HKEY_CURRENT_USER, kFirstProduceKey);
        if (withValue)
            SetNumber(kFirstProduceKey, "First Produce", 1);
        {
            auto store = Store();
            EXPECT_EQ(store->m_pWindowsMediaList->GetCount(), expected);
            const auto rebuilt = entryNames(*store);
            // Equal numbers with different names mean that the old entries were replaced, neither
            // kept nor added to.
            EXPECT_NE(rebuilt, built) << "new entries replace the old ones";
            built = rebuilt;
        }
        // The store answers the request by writing 0, so the next load does not rebuild again.
        EXPECT_EQ(ReadNumber(kFirstProduceKey, "First Produce"), 0);
        // Removes the 0 just written; otherwise the pass without a value would find one and no
        // rebuild would follow.
        RegDeleteTreeA(HKEY_CURRENT_USER, kFirstProduceKey);
    }
    EXPECT_EQ(ReadFile(DefaultFile()), factory);
}

TEST_F(ProdTemplateTest, EveryWindowsMediaTemplateStartsFromTheDefaults)
{
    // The second row lacks both a name and sound, so anything carried over from the first would
    // show in its template. The object is declared before the stores and so stays in force while
    // they load.
    FakeProfiles profiles({{u"With sound", 44100, 320, 240}, {u"", 0, 160, 120}});
    {
        // Creating a template here leaves a template file for the second store to open.
        auto store = Store();
        ASSERT_EQ(store->CreateProfile(u"Plain", nullptr, Params(*store, 0)), 1);
    }
    auto store = Store();
    ASSERT_EQ(store->m_pWindowsMediaList->GetCount(), 2);
    const CProduceProfileEntry* first = store->m_pWindowsMediaList->Entries().front();
    CProduceProfileEntry* second = store->m_pWindowsMediaList->Entries().back();
    EXPECT_EQ(Wide(first->m_szDisplayName), u"Windows Media: With sound") << "the caption, then the profile's name";
    EXPECT_EQ(Wide(second->m_szDisplayName), u"") << "a profile without a name takes no other's";
    store->SetSelected(second);
    CProductionSettings settings;
    store->GetSelectedParams(settings);
    WAVEFORMATEX audio{};
    settings.GetParams().GetWindowsMediaFormat(&audio);
    EXPECT_EQ(audio.nSamplesPerSec, 0u) << "a profile without sound takes no other's";
    EXPECT_EQ(settings.GetParams().m_nWidth, 160);
    // The number stored is the index of the system profile counted from 0, so the second row gives
    // 1.
    EXPECT_EQ(settings.GetParams().m_nWriterParam1, 1);
    // 666667 units of 100 ns divided by 10, with the rest dropped.
    EXPECT_EQ(settings.GetParams().m_nFrameMicroseconds, 66666);
}

TEST_F(ProdTemplateTest, TheFactoryFileListsItsStoragesInAnIndependentReader)
{
    InstallDefaultFile();
    const auto names = Elements(DefaultFile());
    for (const char* storage : {"AVIProdStorage/", "AVIProdStorage/DIBUncompressed/", "AVIProdStorage/MJPGMotion JPEG/",
                                "AVIProdStorage/cvidCinepak Codec/", "AVIProdStorage/dvsdDV Video Encoder/",
                                "MPEGProdStorage/GoMotion/", "RealG2ProdStorage/RealG2Profiles/", "ProdOptionsStorage/"})
        EXPECT_TRUE(Has(names, storage)) << storage;
    // The file as installed holds no Windows Media templates; a store makes those itself from the
    // system profiles of the machine it runs on.
    EXPECT_FALSE(Has(names, "ASFProdStorage/"));

    if (!fs::exists("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed: the independent reader cannot run";
    // The error output is joined to the normal output, so a script that fails explains itself in
    // the assertion message.
    const std::string command =
        "/usr/bin/python3 " KESTRELON_PRODUCE_TEST_SCRIPTS "/read_templates.py '" + DefaultFile() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // Closed after the output has been read to its end, as closing earlier could cut the script
    // off while it writes.
    ASSERT_EQ(pclose(pipe), 0) << output;
    // The script reports the absent module with this one line and exit status 0, since the
    // assertion above has already passed. That is a reason to skip, not a failure.
    if (output == "no olefile\n")
        GTEST_SKIP() << "python3-olefile is not installed: the independent reader cannot run";
    EXPECT_NE(output.find("storage AVIProdStorage/MJPGMotion JPEG"), std::string::npos) << output;
    EXPECT_NE(output.find("entry AVIProdStorage/MJPGMotion JPEG/OptionsInfoList 1358 1 3 Motion-JPEG AVI"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("entry MPEGProdStorage/GoMotion/OptionsInfoList 1358 2 5 MPEG-2 (6 Mbit/s)"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("True 1 720x480 MJPG"), std::string::npos) << output;
    EXPECT_NE(output.find("True 3 720x576 dvsd"), std::string::npos) << output;
    EXPECT_NE(output.find("True 5 320x240 DIB "), std::string::npos) << output;
}

TEST_F(ProdTemplateTest, RestoringBringsTheFactoryTemplatesBackAndReadsTheDefaultFileOnly)
{
    InstallDefaultFile();
    const std::string factory = ReadFile(DefaultFile());
    std::filesystem::copy_file(DefaultFile(), TemplateFile());
    auto store = Store();
    // Taken before anything is deleted, because these templates are not in the default file and
    // their number depends on the system profiles.
    const int windowsMedia = store->m_pWindowsMediaList->GetCount();
    ASSERT_EQ(store->m_pAviList->GetCount() + store->m_pMpegList->GetCount() + store->m_pRealList->GetCount(),
              FactoryTemplateCount());
    // One template that is not from the factory. The count after the restore must come out without
    // it.
    ASSERT_EQ(store->CreateProfile(u"Mine", nullptr, Params(*store, 0)), 1);
    for (CProduceProfileList* list : {store->m_pAviList, store->m_pMpegList, store->m_pRealList,
                                      store->m_pWindowsMediaList})
        while (!list->IsEmpty()) {
            // DeleteSelected works on the chosen entry, so the first one is chosen each time. The
            // loop ends because each deletion shortens the list.
            store->SetSelected(list->Entries().front());
            store->DeleteSelected();
        }
    ASSERT_EQ(store->RestoreFromDefault(), 1);
    EXPECT_EQ(store->m_pAviList->GetCount() + store->m_pMpegList->GetCount() + store->m_pRealList->GetCount(),
              FactoryTemplateCount());
    // The default file has none of these, so the restore must have made them again from the
    // profiles.
    EXPECT_EQ(store->m_pWindowsMediaList->GetCount(), windowsMedia);
    EXPECT_EQ(ReadFile(DefaultFile()), factory);
    // The old store has to go first. With the assignment alone, the new one would be made while
    // the old one still existed.
    store.reset();
    store = Store();
    EXPECT_EQ(store->m_pAviList->GetCount() + store->m_pMpegList->GetCount() + store->m_pRealList->GetCount(),
              FactoryTemplateCount());
}

TEST_F(ProdTemplateTest, RestoringWithoutADefaultFileChangesNothing)
{
    auto store = Store();
    ASSERT_EQ(store->CreateProfile(u"Plain", nullptr, Params(*store, 0)), 1);
    const int windowsMedia = store->m_pWindowsMediaList->GetCount();
    const std::string before = ReadFile(TemplateFile());
    // With no "Default ProdTemplate" value in the registry there is nothing to restore from. The
    // refusal has to come before the user's templates are touched.
    EXPECT_EQ(store->RestoreFromDefault(), 0);
    EXPECT_EQ(ReadFile(TemplateFile()), before);
    EXPECT_EQ(store->m_pWindowsMediaList->GetCount(), windowsMedia);
    EXPECT_EQ(store->m_pAviList->GetCount(), 1);
}

TEST_F(ProdTemplateTest, AFailedUpdateKeepsTheOldTemplateChosen)
{
    auto store = Store();
    ASSERT_EQ(store->CreateProfile(u"Old", nullptr, Params(*store, 0)), 1);
    CProduceProfileEntry* old = store->GetSelected();
    const std::string before = ReadFile(TemplateFile());
    {
        // Another opening holds the file exclusively.
        ComPtr<IStorage> holder;
        // While this pointer lives the store cannot open its own file, so the update fails at the
        // point of writing. The closing brace releases it.
        ASSERT_TRUE(SUCCEEDED(store->OpenDocfile(holder.Receive(), false)));
        EXPECT_EQ(store->UpdateSelectedProfile(u"New", nullptr, Params(*store, 0)), 0);
    }
    // The entry is compared by address and its name is read as well, so a failed update must
    // neither replace nor alter the old entry.
    EXPECT_EQ(store->GetSelected(), old);
    EXPECT_EQ(Wide(old->m_szDisplayName), u"Old");
    EXPECT_EQ(store->m_pAviList->Entries().front(), old);
    EXPECT_EQ(ReadFile(TemplateFile()), before);
}

TEST_F(ProdTemplateTest, AFullDiskKeepsTheOldFileAndLeavesNoTemporary)
{
    auto store = Store();
    ASSERT_EQ(store->CreateProfile(u"Plain", nullptr, Params(*store, 0)), 1);
    CProduceProfileEntry* plain = store->GetSelected();
    const std::string before = ReadFile(TemplateFile());
    {
        // The limit is the size of the present file. A file with a second template would be
        // larger, so writing it must fail partway.
        testing_support::FileSizeLimit limit(before.size());
        ASSERT_TRUE(limit.Active());
        EXPECT_EQ(store->CreateProfile(u"Motion", nullptr, Params(*store, 1, kMjpeg)), 0);
        EXPECT_EQ(store->GetSelected(), plain);
        EXPECT_EQ(store->m_pAviList->GetCount(), 1);
    }
    EXPECT_EQ(ReadFile(TemplateFile()), before);
    // The new contents are not written over the old file, and the unfinished copy is removed when
    // writing fails.
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"ProdTemplate.tpl", "factory"}));
}

TEST_F(ProdTemplateTest, UpdatingAWindowsMediaTemplateKeepsItsEntryName)
{
    auto store = Store();
    ASSERT_EQ(store->CreateProfile(u"Stream", nullptr, Params(*store, 4)), 1);
    // A copy of the text, because the update may replace the entry it was read from.
    const std::u16string entryName = store->GetSelected()->m_szEntryName;
    const int count = store->m_pWindowsMediaList->GetCount();
    ASSERT_EQ(store->UpdateSelectedProfile(u"Stream again", u"Renamed", Params(*store, 4)), 1);
    EXPECT_EQ(Wide(store->GetSelected()->m_szEntryName), entryName);
    EXPECT_EQ(store->m_pWindowsMediaList->GetCount(), count);
    // From here on the template is looked up in a newly loaded list, which shows that the name was
    // kept in the file and not just in memory.
    store.reset();
    store = Store();
    const CProduceProfileEntry* found = store->m_pWindowsMediaList->FindExact(entryName.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Wide(found->m_szDisplayName), u"Stream again");
    EXPECT_EQ(Wide(found->m_szProfileName), u"ASFProfiles");
}

TEST_F(ProdTemplateTest, StreamingListsFollowTheServers)
{
    auto store = Store();
    ASSERT_EQ(store->CreateProfile(u"Real", nullptr, Params(*store, 5)), 1);
    const int windowsMedia = store->m_pWindowsMediaList->GetCount();
    {
        TestCombo combo;
        ASSERT_TRUE(combo.IsReal());
        store->FillComboByType(combo.Get(), CProdTemplate::kStreamingTypes);
        // With no server set up, both streaming kinds are offered: all the Windows Media templates
        // and the one RealVideo template made above.
        EXPECT_EQ(combo->GetCount(), windowsMedia + 1);
        // Each item carries a pointer to its entry, and the combo opens on the template chosen in
        // the store.
        EXPECT_EQ(combo->GetItemDataPtr(combo->GetCurSel()), store->GetSelected());
    }
    SetNumber((std::string(kServersKey) + "\\Web host").c_str(), "StreamableType", 0x400);
    // The server was added after the store was made, so the types must be read again before the
    // combo is filled. With this value, the Windows Media templates drop out and the RealVideo one
    // stays.
    store->ReadStreamableTypes();
    TestCombo combo;
    ASSERT_TRUE(combo.IsReal());
    store->FillComboByType(combo.Get(), CProdTemplate::kStreamingTypes);
    EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"Real"}));
}

TEST_F(ProdTemplateTest, DefaultsAndChosenTemplatesKeepTheOutputPaths)
{
    // This store does not load any templates, because the defaults for a type need its compressors
    // alone.
    auto store = Store(false);
    CProductionSettings settings;
    // A template saved while another file was proposed.
    auto chooser = Store();
    ProductionParams saved = Params(*chooser, 2);
    std::strcpy(saved.m_szOutputPath, "/old/holiday.mpg");
    std::strcpy(saved.m_szSecondPath, "/old/holiday.mpg");
    ASSERT_EQ(chooser->CreateProfile(u"Disc", u"MPEG", saved), 1);
    // The two ways to replace all the settings at once. Each must leave the proposed file name
    // alone, even when the template was saved with a path of its own.
    struct Way {
        std::function<void()> apply;
        INT outputType;
    };
    // The AVI defaults stay last, since the compressor check after the loop reads what the last
    // way has left in the settings.
    const Way ways[] = {
        {[&] { chooser->GetSelectedParams(settings); }, CProductionSettings::kMpeg},
        {[&] { EXPECT_EQ(store->SetDefaultsForType(settings, 1), 3); }, CProductionSettings::kAvi},
    };
    for (const Way& way : ways) {
        // Both paths are set afresh for each way. The second one is empty, which shows that an
        // empty path is kept too and not filled from the saved template.
        std::strcpy(settings.GetParams().m_szOutputPath, "/videos/MyFirstMovie.avi");
        settings.GetParams().m_szSecondPath[0] = '\0';
        way.apply();
        EXPECT_EQ(settings.GetParams().m_nOutputType, way.outputType);
        EXPECT_STREQ(settings.GetParams().m_szOutputPath, "/videos/MyFirstMovie.avi");
        EXPECT_EQ(settings.GetParams().m_szSecondPath[0], '\0');
    }
    // No Indeo 5 here: Motion-JPEG stands in.
    EXPECT_EQ(settings.GetParams().m_Compress.fccHandler, kMjpeg);
    // The same settings go through one type after another, so each call must replace the
    // compressor left by the one before.
    EXPECT_EQ(store->SetDefaultsForType(settings, 6), 3);
    EXPECT_EQ(settings.GetParams().m_Compress.fccHandler, kCinepak);
    EXPECT_EQ(store->SetDefaultsForType(settings, 5), 0);
    EXPECT_EQ(settings.GetParams().m_nRealFrameMicroseconds, 66666);
    EXPECT_EQ(store->SetDefaultsForType(settings, 3), 3);
    EXPECT_EQ(settings.GetParams().m_nWidth, 720);
    EXPECT_EQ(settings.GetParams().m_Compress.fccHandler, kDv);
}

TEST_F(ProdTemplateTest, DamagedListsAndOptionsAreReadSafely)
{
    std::u16string entryName;
    {
        auto store = Store();
        ASSERT_EQ(store->CreateProfile(u"One", nullptr, Params(*store, 2)), 1);
        ASSERT_EQ(store->CreateProfile(u"Two", nullptr, Params(*store, 2)), 1);
        entryName = store->GetSelected()->m_szEntryName;
        ComPtr<IStorage> root;
        ComPtr<IStorage> mpeg;
        ComPtr<IStorage> profile;
        ComPtr<IStorage> options;
        ASSERT_TRUE(SUCCEEDED(store->OpenDocfile(root.Receive(), false)));
        CTemplateFile::OpenSubStorage(root.Get(), mpeg.Receive(), false, u"MPEGProdStorage");
        CTemplateFile::OpenSubStorage(mpeg.Get(), profile.Receive(), false, u"GoMotion");
        // A partial record after the two whole ones.
        ComPtr<IStream> list;
        ASSERT_TRUE(SUCCEEDED(profile->OpenStream(u"OptionsInfoList", nullptr,
                                                     STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, list.Receive())));
        LARGE_INTEGER zero{};
        // The junk goes behind the last record, so the two whole records stay readable and the
        // reader meets the damage at the end of the list.
        list->Seek(zero, STREAM_SEEK_END, nullptr);
        const std::string junk(700, 'j');
        list->Write(junk.data(), static_cast<ULONG>(junk.size()), nullptr);
        // The chosen options stream claims far more bytes than it has.
        CTemplateFile::OpenSubStorage(root.Get(), options.Receive(), false, u"ProdOptionsStorage");
        ComPtr<IStream> stream;
        ASSERT_TRUE(SUCCEEDED(options->OpenStream(entryName.c_str(), nullptr,
                                                     STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, stream.Receive())));
        const DWORD huge = 0x7FFFFFF0;
        // A stream just opened stands at its start, so this replaces the leading length and leaves
        // the bytes after it in place. A reader that trusted the number would ask for nearly 2 GB.
        stream->Write(&huge, sizeof huge, nullptr);
    }
    auto store = Store();
    EXPECT_EQ(DisplayNames(*store->m_pMpegList), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(store->TakeDamagedFiles(), std::vector<std::u16string>{WidePath(TemplateFile())}) << "named, and read";
    // Damage inside a file that still opens is reported, but the user's templates go on being
    // used. The factory ones stand in when the file cannot be opened at all.
    EXPECT_FALSE(store->IsReadingDefaults());
    // The remembered choice is dropped because its options cannot be read, although its entry is
    // still listed.
    EXPECT_EQ(store->GetSelected(), nullptr);
    store->SetSelected(store->m_pMpegList->FindExact(entryName.c_str()));
    CProductionSettings settings;
    // A marker value: if the options cannot be read, the settings must stay as they were, neither
    // cleared nor half filled.
    settings.GetParams().m_nWidth = 123;
    store->GetSelectedParams(settings);
    EXPECT_EQ(settings.GetParams().m_nWidth, 123);
}

TEST_F(ProdTemplateTest, AFileThatIsNotACompoundFileIsNeverOverwritten)
{
    const std::string text = "not a template file";
    // Written as bytes that are no compound file, before the store exists, so the store meets the
    // file on its first load.
    std::FILE* file = std::fopen(TemplateFile().c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    auto store = Store();
    EXPECT_TRUE(store->m_pAviList->IsEmpty());
    ComPtr<IStorage> root;
    // Even with the second argument true, a foreign file is reported as a failure and not replaced
    // by a new one.
    EXPECT_EQ(store->OpenDocfile(root.Receive(), true), E_FAIL);
    EXPECT_EQ(store->CreateProfile(u"Plain", nullptr, Params(*store, 0)), 0);
    EXPECT_EQ(ReadFile(TemplateFile()), text);
}

// Damaged copies of the factory file as the user's template file: each is
// named, kept byte for byte whatever the wizard tries, and the factory
// templates of the default file are listed and chosen from there instead.
TEST_F(ProdTemplateTest, ADamagedTemplateFileIsNamedKeptAndTheFactoryTemplatesListedInstead)
{
    InstallDefaultFile();
    const std::string factory = ReadFile(DefaultFile());
    ASSERT_GT(factory.size(), 2048u);
    // Each change gets its own copy of the factory bytes, so the kinds of damage do not build on
    // each other.
    struct Damage {
        const char* name;
        std::function<std::string(std::string)> apply;
    };
    const Damage damages[] = {
        {"text, no compound file", [](std::string) { return std::string("not a template file"); }},
        {"empty", [](std::string) { return std::string(); }},
        {"cut short", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); }},
        // The header's sector tables and the directory's first sector.
        {"header tables overwritten", [](std::string bytes) { return bytes.replace(0x2C, 0x30, 0x30, '\xEE'); }},
        {"directory overwritten",
         [](std::string bytes) {
             // The directory's first sector, numbered after the 512-byte header.
             DWORD first = 0;
             std::memcpy(&first, bytes.data() + 0x30, sizeof first);
             // Sector n of the file begins at 512 + n * 512, because the header takes the first
             // 512 bytes: sector 3 would begin at 2048.
             const size_t at = 512 + static_cast<size_t>(first) * 512;
             // If the sector lay outside the file, plain text is returned instead. That cannot be
             // opened either, so the case still tests a damaged file.
             return at + 512 <= bytes.size() ? bytes.replace(at, 512, 512, '\x5A') : std::string("no directory");
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const std::string damaged = damage.apply(factory);
        {
            std::FILE* file = std::fopen(TemplateFile().c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fwrite(damaged.data(), 1, damaged.size(), file);
            std::fclose(file);
        }
        const std::u16string path = WidePath(TemplateFile());
        // Proves that the damage really keeps the file from opening. Without this, a harmless
        // change would make the checks below say nothing about damaged files.
        ComPtr<IStorage> check;
        ASSERT_TRUE(FAILED(
            ::StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, check.Receive())))
            << "the fixture reads";
        auto store = Store();
        EXPECT_TRUE(store->IsReadingDefaults());
        EXPECT_EQ(store->TakeDamagedFiles(), std::vector<std::u16string>{path});
        // Taking the names also empties the list, so a caller can show them to the user without
        // repeating itself.
        EXPECT_TRUE(store->TakeDamagedFiles().empty()) << "each named once";
        EXPECT_EQ(store->m_pAviList->GetCount() + store->m_pMpegList->GetCount() + store->m_pRealList->GetCount(),
                  FactoryTemplateCount());
        EXPECT_TRUE(store->m_pWindowsMediaList->IsEmpty()) << "made only where they can be kept";
        // A factory template is chosen and its parameters read from the
        // default file.
        CProduceProfileEntry* pal = nullptr;
        for (CProduceProfileEntry* entry : store->m_pAviList->Entries())
            if (Wide(entry->m_szDisplayName) == u"DV (PAL)")
                pal = entry;
        // Looked up by its display name, because the place of a template in the list depends on
        // the compressors.
        ASSERT_NE(pal, nullptr);
        store->SetSelected(pal);
        CProductionSettings settings;
        store->GetSelectedParams(settings);
        // A height of 576 belongs to the PAL template, so the parameters were read from the
        // default file and are not just the defaults for the type.
        EXPECT_EQ(settings.GetParams().m_nHeight, 576);
        EXPECT_EQ(settings.GetParams().m_Compress.fccHandler, kDv);
        // Nothing the wizard does writes the damaged file or the default one.
        EXPECT_EQ(store->CreateProfile(u"Mine", nullptr, Params(*store, 0)), 0);
        EXPECT_EQ(store->UpdateSelectedProfile(u"Mine", nullptr, Params(*store, 0)), 0);
        EXPECT_EQ(store->RestoreFromDefault(), 0);
        // The earlier calls emptied the list, so the name found here was put there by a later
        // attempt to use the file.
        EXPECT_EQ(store->TakeDamagedFiles(), std::vector<std::u16string>{path}) << "the restore says why";
        store->DeleteSelected();
        // The store is ended before the files are compared, so that anything written on its way
        // out would be caught as well.
        store.reset();
        EXPECT_EQ(ReadFile(TemplateFile()), damaged);
        EXPECT_EQ(ReadFile(DefaultFile()), factory);
        EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"ProdTemplate.tpl", "factory"}));
    }
    // A damaged default file too: both are named, and no list has anything.
    {
        std::FILE* file = std::fopen(DefaultFile().c_str(), "wb");
        std::fputs("not a template file either", file);
        std::fclose(file);
    }
    auto store = Store();
    // The user's file is named first and the default file after it, in the order they are tried.
    EXPECT_EQ(store->TakeDamagedFiles(),
              (std::vector<std::u16string>{WidePath(TemplateFile()), WidePath(DefaultFile())}));
    EXPECT_EQ(store->m_pAviList->GetCount() + store->m_pMpegList->GetCount() + store->m_pRealList->GetCount(), 0);
}

TEST_F(ProdTemplateTest, TheChosenTemplateAndFirstProduceInTheRegistry)
{
    auto store = Store();
    int flag = 7;
    // Without the key the call fails and the flag keeps its value; the 7 is there to show that it
    // was not written.
    EXPECT_EQ(store->FirstProduceFlag(&flag, true), E_FAIL);
    EXPECT_EQ(flag, 7);
    CreateKey(HKEY_CURRENT_USER, kFirstProduceKey);
    const char text[] = "text";
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, kFirstProduceKey, 0, KEY_ALL_ACCESS, &key);
    RegSetValueExA(key, "First Produce", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
    EXPECT_EQ(store->FirstProduceFlag(&flag, true), S_OK);
    // A value that is not a number counts like one that is missing: the rebuild is asked for.
    EXPECT_EQ(flag, 1);
    SetNumber(kFirstProduceKey, "First Produce", 2);
    EXPECT_EQ(store->FirstProduceFlag(&flag, true), S_OK);
    // The number 2 gives 0, so the flag is not simply any value other than zero.
    EXPECT_EQ(flag, 0);

    ASSERT_EQ(store->CreateProfile(u"Plain", nullptr, Params(*store, 0)), 1);
    const std::u16string chosen = store->GetSelected()->m_szEntryName;
    EXPECT_EQ(store->SaveProduceSettings(), S_OK);
    // A value cut short, without its terminator, names nothing whole.
    RegOpenKeyExA(HKEY_CURRENT_USER, store->m_szRegKey, 0, KEY_ALL_ACCESS, &key);
    // Twenty bytes are ten 16-bit characters with no zero behind them. A reader that took the
    // value for a finished string would run past its end.
    RegSetValueExA(key, "ProduceSettings", 0, REG_BINARY, reinterpret_cast<const BYTE*>(chosen.data()), 20);
    RegCloseKey(key);
    // Clears the choice first, so that a template chosen afterwards could come from the registry
    // value alone.
    store->SetSelected(nullptr);
    // A value that names no template is not an error: the call succeeds and nothing is chosen.
    EXPECT_EQ(store->LoadProduceSettings(), S_OK);
    EXPECT_EQ(store->GetSelected(), nullptr);
}

} // namespace
