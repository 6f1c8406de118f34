/*
 * Gives the template tests two ways to the same data: entries and settings made through the
 * library's classes, and compound files and registry values read or written directly, so one can
 * be checked against the other. StoreTest supplies the paths the raw helpers take and clears both
 * registry keys around each test. A test that wants the default file calls InstallDefaultFile and
 * then makes a store on the folder. A failed ASSERT in a helper ends that helper, not the test
 * that called it.
 */
#pragma once
// What the capture template tests share: entries and settings made in one
// line, a store on a template folder of the test's own (with the program's
// resource modules for its registry key, and the factory file installed as
// the default file on request), and the raw compound-file views the tests
// check the store's files through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Com/Com.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/Utils/tests/CompoundFileElements.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "tests/support/TempDir.h"

namespace captemplate_test {

namespace fs = std::filesystem;
using com::ComPtr;

constexpr char kSelectionKey[] = "Software\\QOR\\KESTRELON\\Capture\\Templates";
constexpr char kDirectoriesKey[] = "SOFTWARE\\QOR\\Kestrelon\\Directories";
constexpr char16_t kCard[] = u"Kestrelon Simulated Capture Card";

inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
// Widens byte by byte without decoding UTF-8, so the file paths that go through it have to be
// ASCII.
inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The entry comes from new, and the caller owns it until it hands it on.
inline CCapTemplateEntry* AudioEntry(const char16_t* name, const char16_t* device = nullptr)
{
    auto* entry = new CCapTemplateEntry;
    entry->InitAudioEntry(device);
    entry->SetDisplayName(name);
    return entry;
}

inline CCapTemplateEntry* VideoEntry(const char16_t* name, const char16_t* device = kCard, DWORD standardClass = 2,
                                     DWORD type = CCapTemplateEntry::kAviType)
{
    auto* entry = new CCapTemplateEntry;
    entry->InitVideoEntry(device, standardClass);
    // Set after InitVideoEntry so that the caller's type stands, whatever the initialisation
    // stored.
    entry->m_nType = type;
    entry->SetDisplayName(name);
    return entry;
}

inline void SetWave(CCapAudioSettings& settings, DWORD rate, WORD bits, WORD channels)
{
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = channels;
    wave.nSamplesPerSec = rate;
    wave.wBitsPerSample = bits;
    // For 44100 Hz, 16 bits and 2 channels a block is 16 * 2 / 8 = 4 bytes, which makes 176400
    // bytes a second.
    wave.nBlockAlign = static_cast<WORD>(bits * channels / 8);
    wave.nAvgBytesPerSec = rate * wave.nBlockAlign;
    // A shallow copy that keeps the other fields of the current type. It must not be freed here,
    // since its format block is the local wave on the stack, and pUnk is cleared so that the copy
    // carries no reference it does not own.
    AM_MEDIA_TYPE type = *settings.GetMediaType();
    type.cbFormat = sizeof wave;
    type.pbFormat = reinterpret_cast<BYTE*>(&wave);
    type.pUnk = nullptr;
    settings.SetMediaType(type);
}

inline CCapAudioSettings* AudioSettings(DWORD rate, WORD bits = 16, WORD channels = 2)
{
    auto* settings = new CCapAudioSettings;
    SetWave(*settings, rate, bits, channels);
    return settings;
}

inline CCapAviSettings* AviSettings(INT width, INT height)
{
    auto* settings = new CCapAviSettings;
    settings->m_MediaType.SetFrameSize(width, height);
    return settings;
}

inline INT WidthOf(const CCapVideoSettings* settings)
{
    INT width = 0;
    INT height = 0;
    if (settings)
        settings->GetFrameSize(&width, &height);
    return width;
}

inline std::vector<std::string> Elements(const std::string& file) { return testing_support::CompoundFileElements(file); }

inline bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return testing_support::HasElement(names, name);
}

// Replaces (or makes) the stream `storage`/`stream` of a compound file
// (made when missing) by `bytes`.
inline void WriteRawStream(const std::string& file, const char16_t* storage, const char16_t* stream,
                           const std::string& bytes)
{
    const std::u16string path = Wide(file);
    ComPtr<IStorage> root;
    // Any answer but S_OK, for a missing file or for one that is no compound file, leads to
    // StgCreateDocfile, whose STGM_CREATE replaces what is there. Both ways ask for exclusive
    // access, so nothing else may hold the file open.
    if (StgIsStorageFile(path.c_str()) == S_OK)
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                 root.Receive()),
                  S_OK);
    else
        ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, root.Receive()),
                  S_OK);
    ComPtr<IStorage> sub;
    ASSERT_TRUE(SUCCEEDED(CTemplateFile::OpenSubStorage(root.Get(), sub.Receive(), true, storage)));
    ComPtr<IStream> out;
    // STGM_CREATE drops an existing stream of this name, so no tail of longer old contents
    // remains.
    ASSERT_EQ(sub->CreateStream(stream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, out.Receive()),
              S_OK);
    ASSERT_EQ(out->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

// Removes an element of a storage of a compound file.
inline void DestroyRawElement(const std::string& file, const char16_t* storage, const char16_t* name)
{
    const std::u16string path = Wide(file);
    ComPtr<IStorage> root;
    ComPtr<IStorage> sub;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.Receive()),
              S_OK);
    // Passes false where WriteRawStream passes true: the storage has to exist already, and so does
    // the element, as DestroyElement must return S_OK.
    ASSERT_TRUE(SUCCEEDED(CTemplateFile::OpenSubStorage(root.Get(), sub.Receive(), false, storage)));
    ASSERT_EQ(sub->DestroyElement(name), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

// The bytes of a stream, or "<missing>".
inline std::string StreamBytes(const std::string& file, const char16_t* storage, const char16_t* stream)
{
    const std::u16string path = Wide(file);
    ComPtr<IStorage> root;
    ComPtr<IStorage> sub;
    ComPtr<IStream> in;
    // The chain stops at the first failure, so root and sub are used only once they are open. The
    // inner storage and the stream ask for STGM_SHARE_EXCLUSIVE because compound files take no
    // other sharing mode for them.
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.Receive())) ||
        FAILED(root->OpenStorage(storage, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.Receive())) ||
        FAILED(sub->OpenStream(stream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, in.Receive())))
        return "<missing>";
    std::string bytes;
    char block[4096];
    ULONG read = 0;
    // A stream of 10000 bytes arrives as 4096, 4096 and 1808 bytes, then a read of 0 ends the
    // loop. An empty stream gives an empty string, which tells it from a missing one.
    while (SUCCEEDED(in->Read(block, sizeof block, &read)) && read > 0)
        bytes.append(block, read);
    return bytes;
}

// The 1500-byte record of an entry.
inline std::string RecordOf(const CCapTemplateEntry& entry)
{
    std::unique_ptr<CRecordBuffer> record(entry.ToRecord());
    BYTE* block = nullptr;
    DWORD capacity = 0;
    record->GetBlock(&block, &capacity);
    // The block belongs to the record, so its bytes are copied out before the record goes. The
    // length is the capacity, so zero bytes are kept.
    return std::string(reinterpret_cast<const char*>(block), capacity);
}

inline void WriteString(HKEY root, const char* path, const char* name, const std::string& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    // REG_SZ data includes the terminating null, hence size() + 1.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

inline void WriteBinary(const char* name, const void* data, DWORD size)
{
    ASSERT_TRUE(WriteRegValue(HKEY_CURRENT_USER, kSelectionKey, name, data, size));
}

inline std::string ReadBinary(const char* name)
{
    BYTE data[512] = {};
    DWORD size = sizeof data;
    // The size goes in as the room in the buffer and is then taken as the value's length, so zero
    // bytes inside a value survive.
    if (!ReadRegValue(HKEY_CURRENT_USER, kSelectionKey, name, data, &size))
        return "<missing>";
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A store's template folder of the test's own, the program's resource
// modules (the store's registry key is one of their strings) and clean
// registry keys.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removes what an interrupted run may have left. The results are ignored because the keys
        // need not exist.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSelectionKey);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kDirectoriesKey);
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, kSelectionKey);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kDirectoriesKey);
    }

    std::string Folder() const { return m_folder.Path() + "/"; }
    std::string File() const { return m_folder.File("CapTemplate.tpl"); }
    std::string DefaultFile() const { return m_folder.File("factory/CapTemplate.tpl"); }
    // Each call makes a new store on the same folder, so a second one can read back what the first
    // saved. With load false the test gets the store before Load has run.
    std::unique_ptr<CCapTemplate> Store(bool load = true)
    {
        auto store = std::make_unique<CCapTemplate>(Folder().c_str());
        if (load)
            store->Load();
        return store;
    }
    // The build's factory file as the installed default file.
    void InstallDefaultFile()
    {
        // copy_file makes no parent folders, so this one has to exist first.
        fs::create_directories(m_folder.File("factory"));
        fs::copy_file(KESTRELON_DEFAULT_CAPTEMPLATE, DefaultFile(), fs::copy_options::overwrite_existing);
        WriteString(HKEY_LOCAL_MACHINE, kDirectoriesKey, "Default CapTemplate", DefaultFile());
    }

    testing_support::TempDir m_folder;
    testing_support::LoadedResourceModules m_modules{KESTRELON_PROGRAM_MODULES};
};

} // namespace captemplate_test
