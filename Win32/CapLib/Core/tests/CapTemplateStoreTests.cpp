// The capture template store on template files of its own: templates
// made, loaded, chosen, removed and restored from a default file, the
// selection it keeps in the registry, the devices it follows, and damaged
// files, lists, settings streams and registry values.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/FactoryCapTemplates.h"
#include "Win32/CapLib/Core/tests/CapTemplateTestSupport.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "tests/support/FileSizeLimit.h"

namespace {

using namespace captemplate_test;
using testing_support::ReadFile;

// Leaves out kMpegAllowed, so a checked selection refuses MPEG templates until a test adds that
// bit. The video and audio flags share no use: the device test below expects either group to
// survive a change of the other.
constexpr DWORD kVideoFlags = CCapTemplate::kVideoInUse | CCapTemplate::kNonDVVideo;
constexpr DWORD kAudioFlags = CCapTemplate::kAudioInUse | CCapTemplate::kAudioDevice;

std::vector<std::string> DisplayNames(const CCapTemplateList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.push_back(Narrow(list.GetAt(i)->m_szDisplayName));
    return names;
}

// Gives null a text of its own, so a comparison against a missing current template fails with a
// readable message instead of a crash.
std::string NameOf(const CCapTemplateEntry* entry) { return entry ? Narrow(entry->m_szDisplayName) : "<none>"; }

// A file with the video templates "One", "Two" and "Three" (settings 100,
// 200 and 300 wide) and their entry names.
std::vector<std::u16string> WriteThreeVideoTemplates(CCapTemplate& store)
{
    // Holds copies of the names, since the entries pass to the store and callers use the names
    // after it is gone.
    std::vector<std::u16string> names;
    const char16_t* displayNames[] = {u"One", u"Two", u"Three"};
    for (int i = 0; i < 3; ++i) {
        CCapTemplateEntry* entry = VideoEntry(displayNames[i]);
        names.emplace_back(entry->m_szEntryName);
        // The widths 100, 200 and 300 tell later checks whose settings stream was read: a width of
        // 200 can come from "Two" alone.
        EXPECT_TRUE(store.SetVideoTemplate(entry, AviSettings(100 * (i + 1), 80)));
    }
    return names;
}

class CapTemplateStore : public StoreTest {};

TEST_F(CapTemplateStore, AnEmptyStoreListsNothingAndRemembersNoTemplate)
{
    {
        auto store = Store();
        EXPECT_EQ(store->GetVideoList().GetCount(), 0);
        EXPECT_EQ(store->GetAudioList().GetCount(), 0);
        EXPECT_EQ(store->GetCurrentVideo(), nullptr);
        EXPECT_EQ(store->GetCurrentAudio(), nullptr);
        EXPECT_EQ(store->GetVideoSettings(), nullptr);
        EXPECT_EQ(store->GetAudioSettings(), nullptr);
        EXPECT_EQ(store->SaveSelection(), S_OK);
        // One zero byte stands for "no template" here; the selection test below feeds the same
        // value back in and expects the first entry.
        EXPECT_EQ(ReadBinary("Video"), std::string(1, '\0'));
        EXPECT_EQ(ReadBinary("Audio"), std::string(1, '\0'));
    }
    EXPECT_FALSE(fs::exists(File())) << "loading writes nothing";
    // Unlike "Video", this value keeps its full field of 64 units, 128 bytes, even when there is
    // no name to remember.
    EXPECT_EQ(ReadBinary("LastTemplateVideo"), std::string(128, '\0'));
}

TEST_F(CapTemplateStore, TemplatesAreWrittenAndReadBackWithTheirSettings)
{
    std::u16string audioName;
    {
        auto store = Store();
        WriteThreeVideoTemplates(*store);
        CCapTemplateEntry* audio = AudioEntry(u"Voice");
        audioName = audio->m_szEntryName;
        EXPECT_TRUE(store->SetAudioTemplate(audio, AudioSettings(22050, 8, 1)));
        // Compares pointers: the store keeps the very entry it was given, so the caller may go on
        // using it to select or remove the template, but must not delete it.
        EXPECT_EQ(store->GetCurrentAudio(), audio);
    }
    const auto names = Elements(File());
    EXPECT_TRUE(Has(names, "VideoStorage/VideoInfoList"));
    EXPECT_TRUE(Has(names, "AudioStorage/AudioInfoList"));
    EXPECT_TRUE(Has(names, "AudioStorage/" + Narrow(audioName)));
    // Three records of 1500 bytes make 4500, with no header or padding around them in the stream.
    EXPECT_EQ(StreamBytes(File(), u"VideoStorage", u"VideoInfoList").size(), 3 * CCapTemplateEntry::kRecordSize);

    // A second store has just the file and the registry to go by, so what follows cannot come from
    // the first one's memory.
    auto store = Store();
    EXPECT_EQ(DisplayNames(store->GetVideoList()), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(NameOf(store->GetCurrentVideo()), "Three");
    EXPECT_EQ(WidthOf(store->GetVideoSettings()), 300);
    ASSERT_NE(store->GetAudioSettings(), nullptr);
    const WAVEFORMATEX* wave = store->GetAudioSettings()->GetWaveFormat();
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->nSamplesPerSec, 22050u);
    EXPECT_EQ(wave->wBitsPerSample, 8);
    EXPECT_EQ(wave->nChannels, 1);
}

// One remembered state: the function writes it with the entry names of the three templates, and
// current is the display name the store should then settle on.
struct SelectionCase {
    const char* what;
    // Writes the registry before the store loads; gets the entry names.
    std::function<void(const std::vector<std::u16string>&)> remember;
    const char* current;
};

TEST_F(CapTemplateStore, TheRememberedSelectionCorrectsTheLastLoadedTemplate)
{
    std::vector<std::u16string> names;
    {
        auto store = Store();
        names = WriteThreeVideoTemplates(*store);
    }
    // Writes the full field of 40 units, 80 bytes, with zeros behind the name, the same size as
    // the entry name field of a record.
    auto writeName = [](const char* value, const std::u16string& name) {
        WCHAR field[40] = {};
        CopyTemplateText(name.c_str(), field, 40);
        WriteBinary(value, field, sizeof field);
    };
    const SelectionCase cases[] = {
        {"nothing remembered: the last loaded", [](const auto&) {}, "Three"},
        {"\"Video\" names the second", [&](const auto& n) { writeName("Video", n[1]); }, "Two"},
        {"\"Video\" names no entry: the first", [&](const auto&) { writeName("Video", u"0123456789ABCDEF0123456789ABCDE"); },
         "One"},
        {"\"Audio\" of one zero byte, \"Video\" still read whole",
         [&](const auto& n) {
             // A registry query returns the value's size in the variable that carried the buffer
             // size. A loader that reused it without setting it again would read one byte of
             // "Video" after this and miss the second template.
             const BYTE none = 0;
             WriteBinary("Audio", &none, 1);
             writeName("Video", n[1]);
         },
         "Two"},
        {"\"Video\" of one zero byte: the first", [&](const auto&) {
             const BYTE none = 0;
             WriteBinary("Video", &none, 1);
         },
         "One"},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what earlier stores and cases left behind. The order matters: clear, then write
        // this case's values, then load, as the loading is what reads them.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSelectionKey);
        c.remember(names);
        auto store = Store(false);
        store->Load();
        EXPECT_EQ(NameOf(store->GetCurrentVideo()), c.current);
        // Checks that the settings moved along with the selection. A store that corrected the
        // current entry but kept the last loaded settings would show 300 beside "One".
        EXPECT_EQ(WidthOf(store->GetVideoSettings()), std::string(c.current) == "One"   ? 100
                                                       : std::string(c.current) == "Two" ? 200
                                                                                        : 300);
        store.reset();
    }
}

// The function builds the list stream from one good record; names are the display names that
// should be left after loading.
struct ListCase {
    const char* what;
    std::function<std::string(const std::string& record)> bytes;
    std::vector<std::string> names;
};

TEST_F(CapTemplateStore, ListStreamsOfAnyLengthAreReadWithoutMisreadingARecord)
{
    std::unique_ptr<CCapTemplateEntry> whole(VideoEntry(u"Whole"));
    const std::string record = RecordOf(*whole);
    const ListCase cases[] = {
        {"0 bytes", [](const std::string&) { return std::string(); }, {}},
        // The zero-completed rest of a record has no type: it is dropped.
        {"1600 bytes", [](const std::string& r) { return r + r.substr(0, 100); }, {"Whole"}},
        {"3,000,000 bytes of one entry", [](const std::string& r) {
             // 2000 records of 1500 bytes, alike down to the entry name. The first is kept and the
             // others are dropped as repeats, so one name is left.
             std::string many;
             for (int i = 0; i < 2000; ++i)
                 many += r;
             return many;
         },
         {"Whole"}},
        {"3,000,000 zero bytes", [](const std::string&) { return std::string(3000000, '\0'); }, {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from no file, so that nothing of the previous case's stream remains.
        fs::remove(File());
        WriteRawStream(File(), u"VideoStorage", u"VideoInfoList", c.bytes(record));
        const auto started = std::chrono::steady_clock::now();
        auto store = Store();
        // A generous limit that tells a slow but finite reading from one that goes over the same
        // bytes without end or rereads the list for each record.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_EQ(DisplayNames(store->GetVideoList()), c.names);
    }
    // A template added to the 1600-byte list goes after the whole record.
    fs::remove(File());
    // 1500 + 100 bytes: one whole record and the beginning of a second.
    WriteRawStream(File(), u"VideoStorage", u"VideoInfoList", record + record.substr(0, 100));
    {
        auto store = Store();
        EXPECT_TRUE(store->SetVideoTemplate(VideoEntry(u"Added"), AviSettings(320, 240)));
    }
    // The list is written anew from the entries kept, so the 100 stray bytes are gone and the size
    // is 2 * 1500 = 3000. Had the new record been put behind them, it would start in the middle of
    // a record.
    EXPECT_EQ(StreamBytes(File(), u"VideoStorage", u"VideoInfoList").size(), 2 * CCapTemplateEntry::kRecordSize);
    EXPECT_EQ(DisplayNames(Store()->GetVideoList()), (std::vector<std::string>{"Whole", "Added"}));
}

// A stream whose every read fails without taking a byte, however long it
// says it is; after 50 reads it gives in, so that a reader that never stops
// on such a read still ends.
class StuckStream : public IStream {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The stream lives on the test's stack, so the counts are fixed and Release deletes nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override
    {
        // Counted even for failing reads, as the count is what the test checks.
        ++reads;
        if (read)
            *read = 0;
        // 3000 is the length that Seek reports, so from here on a loop that compares position and
        // length finds itself at the end.
        if (reads > 50)
            m_position = 3000;
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_FAIL; }
    // Measuring from the end makes the stream look 3000 bytes long, room for two records. Stat is
    // not implemented, so a reader can learn the length from here alone. The position is not
    // limited to the range, and the call succeeds in all cases.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        if (origin == STREAM_SEEK_END)
            m_position = 3000 + move.QuadPart;
        else if (origin == STREAM_SEEK_SET)
            m_position = move.QuadPart;
        else
            m_position += move.QuadPart;
        // IStream lets a caller pass null when it does not want the new position.
        if (position)
            position->QuadPart = static_cast<ULONGLONG>(m_position);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    int reads = 0;

private:
    // Moved by Seek and by the way out in Read; a failing read otherwise leaves it where it was,
    // which is what could keep a reader going round.
    LONGLONG m_position = 0;
};

TEST(CapTemplateLists, AListReadThatTakesNothingEndsTheList)
{
    StuckStream stream;
    EXPECT_TRUE(ReadCapTemplateEntries(&stream, false).empty());
    // The first failure has to end the reading. A count of 51 would mean that the loop was stopped
    // by the stream's own limit.
    EXPECT_EQ(stream.reads, 1);
}

// With missing set, the settings stream is destroyed and bytes is not used; otherwise bytes
// replaces the stream's contents.
struct DamagedSettingsCase {
    const char* what;
    bool missing;
    std::string bytes;
};

// Lays the words out as they are in memory, four bytes each, and puts zeros behind them.
// Bytes({41}, 40) is thus 44 bytes long: a length word that claims 41 with 40 bytes after it.
std::string Bytes(std::initializer_list<DWORD> words, size_t padding = 0)
{
    std::string bytes;
    for (DWORD word : words)
        bytes.append(reinterpret_cast<const char*>(&word), 4);
    return bytes + std::string(padding, '\0');
}

TEST_F(CapTemplateStore, ADamagedSettingsStreamKeepsTheTemplateAndThePreviousSettings)
{
    // The cases go from no stream at all to a well-sized one. In the last, 5 words and 44 zeros
    // make 64 bytes, which is 4 + 60, so the length holds and the 7 is what has to be refused.
    const DamagedSettingsCase cases[] = {
        {"missing", true, ""},
        {"empty", false, ""},
        {"a length far beyond the stream", false, Bytes({0x7FFFFFF0}, 40)},
        {"a length one byte beyond the stream", false, Bytes({41}, 40)},
        {"a length too short for any record", false, Bytes({2}, 2)},
        {"kind 7", false, Bytes({60, 4, 7, 4, 1}, 44)},
    };
    for (const DamagedSettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(File());
        std::u16string damaged;
        {
            auto store = Store();
            // The sound template is stored first, so its settings, 200 wide, are already loaded
            // when the damaged one's turn comes.
            EXPECT_TRUE(store->SetVideoTemplate(VideoEntry(u"Good"), AviSettings(200, 80)));
            CCapTemplateEntry* entry = VideoEntry(u"Damaged");
            damaged = entry->m_szEntryName;
            EXPECT_TRUE(store->SetVideoTemplate(entry, AviSettings(300, 80)));
        }
        if (c.missing)
            DestroyRawElement(File(), u"VideoStorage", damaged.c_str());
        else
            WriteRawStream(File(), u"VideoStorage", damaged.c_str(), c.bytes);
        // Without a remembered selection the last loaded template stays current, which here is the
        // damaged one.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSelectionKey);
        auto store = Store();
        EXPECT_EQ(DisplayNames(store->GetVideoList()), (std::vector<std::string>{"Good", "Damaged"}));
        // The entry is listed and current although its settings could not be read: list and
        // settings are judged apart, so one bad stream does not cost the user the template.
        EXPECT_EQ(NameOf(store->GetCurrentVideo()), "Damaged");
        EXPECT_EQ(WidthOf(store->GetVideoSettings()), 200) << "the settings read before stay in use";
    }
}

TEST_F(CapTemplateStore, RemovingTheOnlyAudioTemplateLeavesNoListAndSucceeds)
{
    std::u16string name;
    {
        auto store = Store();
        CCapTemplateEntry* only = AudioEntry(u"Only");
        // Taken before the removal, after which the entry must not be touched.
        name = only->m_szEntryName;
        ASSERT_TRUE(store->SetAudioTemplate(only, AudioSettings(44100)));
        EXPECT_TRUE(store->RemoveAudioTemplate(only));
        EXPECT_EQ(store->GetCurrentAudio(), nullptr);
        EXPECT_EQ(store->GetAudioList().GetCount(), 0);
        // An entry the store never listed stays the caller's.
        const std::unique_ptr<CCapTemplateEntry> stranger(AudioEntry(u"Never listed"));
        // The unique_ptr still owns this entry, so a refused removal must not delete it; otherwise
        // it would be freed twice.
        EXPECT_FALSE(store->RemoveAudioTemplate(stranger.get()));
    }
    const auto names = Elements(File());
    // With its last entry gone the list stream is destroyed rather than left with 0 bytes. Writing
    // an empty list answers E_FAIL, as the list tests show, so this case needs a way of its own to
    // succeed.
    EXPECT_FALSE(Has(names, "AudioStorage/AudioInfoList"));
    EXPECT_FALSE(Has(names, "AudioStorage/" + Narrow(name)));
    EXPECT_EQ(Store()->GetAudioList().GetCount(), 0);
}

TEST_F(CapTemplateStore, RemovingATemplateTakesItsEntryAndSettingsAndKeepsTheRest)
{
    std::vector<std::u16string> names;
    {
        auto store = Store();
        names = WriteThreeVideoTemplates(*store);
        CCapTemplateEntry* two = store->GetVideoList().GetAt(1);
        // Made current first, so that the removal also has to let go of the current template and
        // not leave a pointer to a deleted entry.
        store->SelectVideo(two, false);
        EXPECT_TRUE(store->RemoveVideoTemplate(two));
        EXPECT_EQ(store->GetCurrentVideo(), nullptr) << "a deleted template is current no more";
        EXPECT_EQ(DisplayNames(store->GetVideoList()), (std::vector<std::string>{"One", "Three"}));
    }
    // The settings stream must go along with the entry, or it would stay in the file with no entry
    // naming it.
    EXPECT_FALSE(Has(Elements(File()), "VideoStorage/" + Narrow(names[1])));
    auto store = Store();
    EXPECT_EQ(DisplayNames(store->GetVideoList()), (std::vector<std::string>{"One", "Three"}));
    // Reads the settings of a remaining template to show that its stream was not the one
    // destroyed.
    store->SelectVideo(store->GetVideoList().GetAt(0), false);
    EXPECT_EQ(WidthOf(store->GetVideoSettings()), 100);
}

// The size of the file after destroying the entry stream and the list of
// `name` alone: what a removal in separate openings leaves when its list
// write fails.
std::uintmax_t SizeWithoutListAndStream(const std::string& file, const std::u16string& name, const std::string& scratch)
{
    // Works on a scratch copy, so the file under test keeps its list and streams.
    fs::copy_file(file, scratch, fs::copy_options::overwrite_existing);
    DestroyRawElement(scratch, u"VideoStorage", name.c_str());
    DestroyRawElement(scratch, u"VideoStorage", u"VideoInfoList");
    return fs::file_size(scratch);
}

TEST_F(CapTemplateStore, AFailedRemovalLeavesTheFileAsItWas)
{
    std::vector<std::u16string> names;
    {
        auto store = Store();
        names = WriteThreeVideoTemplates(*store);
    }
    const std::string before = ReadFile(File());
    // The size a successful removal leaves, and the smaller one of a file
    // whose list and settings stream were destroyed.
    const std::string scratch = m_folder.File("scratch.tpl");
    // Measured with raw calls, outside the store, for the second template, the same one that is
    // removed below.
    const std::uintmax_t halfway = SizeWithoutListAndStream(File(), names[1], scratch);
    fs::create_directories(m_folder.File("copy"));
    fs::copy_file(File(), m_folder.File("copy/CapTemplate.tpl"), fs::copy_options::overwrite_existing);
    {
        // The store is given a folder with its closing slash and adds the file name itself, hence
        // the separate folder for the copy.
        CCapTemplate copy((m_folder.File("copy") + "/").c_str());
        copy.Load();
        // Removes the same template from an equal file to learn how large the file is after a
        // successful removal.
        ASSERT_TRUE(copy.RemoveVideoTemplate(copy.GetVideoList().GetAt(1)));
    }
    const std::uintmax_t after = fs::file_size(m_folder.File("copy/CapTemplate.tpl"));
    // The limit below has to lie between the two sizes. If halfway were not smaller, destroying
    // the streams could fail as well, and the test would not reach the moment when they are gone
    // and the new list cannot be written.
    ASSERT_LT(halfway, after) << "the list write is what makes the file grow again";

    // Loaded before the limit is set, so that the limit bears on the removal and not on the
    // loading.
    auto store = Store();
    {
        // Room for the file without its list, not for the file with the new
        // list: the list write fails.
        testing_support::FileSizeLimit limit(after - 1);
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(store->RemoveVideoTemplate(store->GetVideoList().GetAt(1)));
    }
    // The list in memory must agree with the file: the entry may leave it once the file has been
    // written, and not before.
    EXPECT_EQ(store->GetVideoList().GetCount(), 3) << "a removal that did not happen keeps the template";
    // Compared byte by byte, as a file with the right names could still have lost a settings
    // stream or been partly rewritten.
    EXPECT_EQ(ReadFile(File()), before);
    auto again = Store();
    EXPECT_EQ(DisplayNames(again->GetVideoList()), (std::vector<std::string>{"One", "Two", "Three"}));
    again->SelectVideo(again->GetVideoList().GetAt(1), false);
    EXPECT_EQ(WidthOf(again->GetVideoSettings()), 200) << "the settings stream stays with its entry";
}

TEST_F(CapTemplateStore, ALockedOrFullFileRefusesEveryChangeAndStaysAsItWas)
{
    {
        auto store = Store();
        ASSERT_TRUE(store->SetAudioTemplate(AudioEntry(u"First"), AudioSettings(44100)));
    }
    const std::string before = ReadFile(File());
    const std::u16string path = Wide(File());
    // Loaded while the file is still free, so the store has an entry to remove and the refusals
    // come from the changes themselves.
    auto store = Store();
    {
        ComPtr<IStorage> held;
        // Holds the file open for exclusive use until the block ends, so the store's own attempts
        // to open it are refused.
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, held.Receive()),
                  S_OK);
        EXPECT_FALSE(store->SetAudioTemplate(AudioEntry(u"While locked"), AudioSettings(22050)));
        // The refused template must not have stayed in the list; the entry at 0 is still "First".
        EXPECT_FALSE(store->RemoveAudioTemplate(store->GetAudioList().GetAt(0)));
    }
    EXPECT_EQ(ReadFile(File()), before);
    {
        // The header of a compound file takes 512 bytes by itself, so no file with a stream in it
        // fits within this limit.
        testing_support::FileSizeLimit limit(512);
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(store->SetVideoTemplate(VideoEntry(u"On a full disk"), AviSettings(320, 240)));
    }
    EXPECT_EQ(ReadFile(File()), before);
    int files = 0;
    // Counts the regular files in the test's folder. A change prepared in a second file would show
    // up here if a failure left that file lying about.
    for (const auto& item : fs::directory_iterator(m_folder.Path()))
        files += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST_F(CapTemplateStore, AnMpegTemplateIsCurrentOnlyWhileMpegTemplatesAreAllowed)
{
    auto store = Store();
    CCapTemplateEntry* avi = VideoEntry(u"AVI");
    ASSERT_TRUE(store->SetVideoTemplate(avi, AviSettings(200, 80)));
    CCapTemplateEntry* mpeg = VideoEntry(u"MPEG", kCard, 2, CCapTemplateEntry::kMpegType);
    // The settings are allocated here and not freed, as they pass to the store along with the
    // entry.
    ASSERT_TRUE(store->SetVideoTemplate(mpeg, new CCapMpegSettings));
    // Selects the AVI template first, so there are settings in use that the refused selection
    // could disturb.
    store->SelectVideo(avi, true);
    CCapVideoSettings* aviSettings = store->GetVideoSettings();
    ASSERT_TRUE(aviSettings && aviSettings->IsAviKind());

    store->SelectVideo(mpeg, true);
    // A refused template does not leave the former one current: the current entry becomes null
    // while the settings remain. Code that uses both has to allow for settings without a current
    // template.
    EXPECT_EQ(store->GetCurrentVideo(), nullptr);
    EXPECT_EQ(store->GetVideoSettings(), aviSettings) << "the settings in use stay";
    store->SelectVideo(mpeg, false);
    EXPECT_EQ(store->GetCurrentVideo(), mpeg) << "without the check";

    // The flags have to change before the selection, since SelectVideo checks the entry against
    // the flags of the device then set.
    store->SetVideoDevice(kCard, 2, kVideoFlags | CCapTemplate::kMpegAllowed);
    store->SelectVideo(mpeg, true);
    EXPECT_EQ(store->GetCurrentVideo(), mpeg);
    EXPECT_FALSE(store->GetVideoSettings()->IsAviKind());
}

TEST_F(CapTemplateStore, DevicesChooseTheirTemplatesAndKeepEachOthersFlags)
{
    auto store = Store();
    CCapTemplateEntry* card = VideoEntry(u"Card");
    ASSERT_TRUE(store->SetVideoTemplate(card, AviSettings(200, 80)));
    ASSERT_TRUE(store->SetVideoTemplate(VideoEntry(u"Other", u"Other camera"), AviSettings(300, 80)));
    ASSERT_TRUE(store->SetAudioTemplate(AudioEntry(u"Sound"), AudioSettings(44100)));
    store->SelectVideo(card, true);

    store->SetAudioDevice(u"Microphone", kAudioFlags);
    // No template was made for this device, so both the current entry and the video settings are
    // let go, where a refused SelectVideo keeps the settings.
    store->SetVideoDevice(u"A camera without templates", 2, kVideoFlags);
    EXPECT_EQ(store->GetCurrentVideo(), nullptr);
    EXPECT_EQ(store->GetVideoSettings(), nullptr);
    // A call for one device passes the flags of its own side, and the store replaces just those
    // bits. If it overwrote them all, choosing a camera would switch the sound off.
    EXPECT_EQ(store->GetFlags(), kVideoFlags | kAudioFlags) << "the video device keeps the audio bits";
    EXPECT_TRUE(store->HasVideoDevice() && store->HasAudioDevice());
    EXPECT_NE(store->GetAudioSettings(), nullptr);

    // The current entry was null in between, so the store must have remembered the choice apart
    // from the current pointer.
    store->SetVideoDevice(kCard, 2, kVideoFlags);
    EXPECT_EQ(store->GetCurrentVideo(), card) << "the remembered template, made for this device";
    EXPECT_EQ(WidthOf(store->GetVideoSettings()), 200);
    // The remembered template belongs to the other device and does not fit here, so the choice
    // falls back to the first entry made for this one.
    store->SetVideoDevice(u"Other camera", 2, kVideoFlags | CCapTemplate::kMpegAllowed);
    EXPECT_EQ(NameOf(store->GetCurrentVideo()), "Other") << "the first template of the device";
    EXPECT_TRUE(store->MpegTemplatesAllowed());

    // A null device clears its own side: the audio settings go, while the video bits, the MPEG one
    // included, stay.
    store->SetAudioDevice(nullptr, 0);
    EXPECT_EQ(store->GetAudioSettings(), nullptr);
    EXPECT_EQ(store->GetFlags(), kVideoFlags | CCapTemplate::kMpegAllowed) << "no audio device keeps the video bits";
    store->SetVideoDevice(nullptr, 0, 0);
    EXPECT_EQ(store->GetVideoSettings(), nullptr);
    EXPECT_EQ(store->GetVideoDevice(), nullptr);
    // Both sides are cleared by now, so no bit of either group may be left.
    EXPECT_EQ(store->GetFlags(), 0u);
    store->SetVideoDevice(kCard, 0, kVideoFlags | CCapTemplate::kDVVideo);
    EXPECT_TRUE(store->IsDVDevice());
}

TEST_F(CapTemplateStore, RestoringTheDefaultsTwiceBringsEachFactoryTemplateOnceAndKeepsTheUsersOwn)
{
    // Comes before Store(), since a store takes the path of its default file when it is made.
    InstallDefaultFile();
    const std::string factory = ReadFile(DefaultFile());
    auto store = Store();
    ASSERT_TRUE(store->SetVideoTemplate(VideoEntry(u"Mine"), AviSettings(320, 240)));
    ASSERT_TRUE(store->SetAudioTemplate(AudioEntry(u"My voice"), AudioSettings(11025, 8, 1)));
    // The second round finds the factory entries in the list already. Entry names pair them, so
    // they are replaced and not appended, and the counts stay at 10 + 1 and 4 + 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(store->ImportDefaultVideo());
        EXPECT_TRUE(store->ImportDefaultAudio());
        EXPECT_EQ(store->GetVideoList().GetCount(), 11);
        EXPECT_EQ(store->GetAudioList().GetCount(), 5);
        // The user's own template keeps its place at the front, with the factory's entries behind
        // it.
        EXPECT_EQ(store->GetVideoList().GetAt(0)->m_szDisplayName, std::u16string(u"Mine"));
        EXPECT_EQ(store->GetAudioList().GetAt(0)->m_szDisplayName, std::u16string(u"My voice"));
    }
    // 11 + 5 = 16: the two templates made here and the 14 of the factory.
    EXPECT_EQ(store->GetVideoList().GetCount() + store->GetAudioList().GetCount(), 2 + FactoryCapTemplateCount());
    // Merging takes matched entries out of the defaults in memory; that must not reach the default
    // file, which later restorings need whole.
    EXPECT_EQ(ReadFile(DefaultFile()), factory) << "the default file is only read";
    auto again = Store();
    EXPECT_EQ(again->GetVideoList().GetCount(), 11);
    EXPECT_EQ(again->GetAudioList().GetCount(), 5);
    // Every restored template has its settings.
    for (int i = 0; i < again->GetVideoList().GetCount(); ++i) {
        // Selects without the check, as the factory's entries belong to several devices and
        // include MPEG ones.
        again->SelectVideo(again->GetVideoList().GetAt(i), false);
        EXPECT_NE(again->GetVideoSettings(), nullptr);
    }
}

TEST_F(CapTemplateStore, RestoringWithoutAUsableDefaultFileChangesNothing)
{
    auto store = Store();
    ASSERT_TRUE(store->SetAudioTemplate(AudioEntry(u"Mine"), AudioSettings(44100)));
    const std::string before = ReadFile(File());
    EXPECT_FALSE(store->ImportDefaultAudio()) << "no default file";
    InstallDefaultFile();
    // A new store is needed to see the installed file, as the first was made without a default
    // path.
    auto withDefault = Store();
    {
        const std::u16string path = Wide(DefaultFile());
        ComPtr<IStorage> held;
        // Keeps the default file from being opened while the store's own file stays free, so a
        // refusal can only come from the defaults.
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, held.Receive()),
                  S_OK);
        EXPECT_FALSE(withDefault->ImportDefaultAudio()) << "a locked default file";
        EXPECT_FALSE(withDefault->ImportDefaultVideo());
    }
    // The user's single template is neither doubled nor lost, and the file comparison after it
    // shows that nothing was written before the defaults proved readable.
    EXPECT_EQ(withDefault->GetAudioList().GetCount(), 1);
    EXPECT_EQ(ReadFile(File()), before);
}

// Puts itself in place as the shell services while it lives and brings the former ones back at its
// end. It registers its own address, so it must not be moved or outlive its scope, and two of them
// have to end in reverse order.
class ResolvingShell : public CShellServices {
public:
    ResolvingShell() : m_previous(CShellServices::Set(this)) {}
    ~ResolvingShell() override { CShellServices::Set(m_previous); }
    CString ResolveDirectoryValue(LPCSTR valueName) override
    {
        // The path ends in a slash, as that of a directory would, though it names a file; the
        // store has to take the slash off before it can open it.
        return std::string(valueName) == "Default CapTemplate" ? "/data/QOR/Kestrelon/CapTemplates/CapTemplate.tpl/"
                                                                : "";
    }

private:
    CShellServices* m_previous;
};

TEST_F(CapTemplateStore, TheDefaultFileIsTheResolvedValueWithoutItsSeparator)
{
    {
        ResolvingShell shell;
        // The store is a temporary that lives to the end of this statement, by which time the
        // string has copied the path.
        EXPECT_EQ(std::u16string(Store(false)->m_szDefaultFile), u"/data/QOR/Kestrelon/CapTemplates/CapTemplate.tpl");
    }
    // The shell above is gone, so the value now comes from the registry, and a path without a
    // slash has to stay as it is.
    WriteString(HKEY_LOCAL_MACHINE, kDirectoriesKey, "Default CapTemplate", "/plain/CapTemplate.tpl");
    EXPECT_EQ(std::u16string(Store(false)->m_szDefaultFile), u"/plain/CapTemplate.tpl");
    EXPECT_EQ(std::u16string(Store(false)->m_szFile), Wide(File()));
}

// Pairs the size of the registry value in bytes with the number of letters that should be read
// from it.
struct LastNameCase {
    DWORD bytes;
    size_t characters;
};

TEST_F(CapTemplateStore, TheLastNamesAreReadWithinTheirFieldWhateverTheirLength)
{
    // The field holds 64 units, 128 bytes. 126 bytes give 63 letters; 127 and 128 reach into the
    // last unit, which must be the terminator, so it is 63 again; 129 do not fit, and the name is
    // left empty.
    const LastNameCase cases[] = {{0, 0}, {126, 63}, {127, 63}, {128, 63}, {129, 0}};
    for (const LastNameCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        RegDeleteTreeA(HKEY_CURRENT_USER, kSelectionKey);
        std::string value;
        // Even positions get the letter and odd ones a zero, so two bytes make one UTF-16 letter.
        // With 127 bytes the value ends in half a unit.
        for (DWORD i = 0; i < c.bytes; ++i)
            value += i % 2 ? '\0' : 'A';
        WriteBinary("LastTemplateVideo", value.data(), c.bytes);
        auto store = Store(false);
        EXPECT_EQ(std::u16string(store->m_szVideoName), std::u16string(c.characters, u'A'));
        // Holds for all the sizes, so code that reads the name as a string stops within the field.
        EXPECT_EQ(store->m_szVideoName[CCapTemplate::kNameLength - 1], 0);
    }
}

TEST_F(CapTemplateStore, AFileOfAnotherKindIsNeverWrittenAndListsNothing)
{
    const std::string text = "not a template file";
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before the store opens it.
    std::ofstream(File()) << text;
    auto store = Store();
    EXPECT_EQ(store->GetVideoList().GetCount(), 0);
    // Creating a template file where there is none is right, but one that exists and is of another
    // kind must not be replaced by a new one.
    EXPECT_FALSE(store->SetVideoTemplate(VideoEntry(u"Plain"), AviSettings(320, 240)));
    EXPECT_FALSE(store->SetAudioTemplate(AudioEntry(u"Plain"), AudioSettings(44100)));
    EXPECT_EQ(ReadFile(File()), text);
}

// The file's first directory sector made to follow itself.
void LoopTheDirectory(const std::string& file)
{
    std::string bytes = ReadFile(file);
    // A header and one sector of 512 bytes are the least the following reads need. The ASSERT
    // macros return from the function, which is why it has no result.
    ASSERT_GE(bytes.size(), 1024u);
    DWORD directory = 0;
    DWORD fat = 0;
    // In the header of a compound file, 0x30 holds the number of the first directory sector and
    // 0x4C that of the first sector of the allocation table.
    std::memcpy(&directory, &bytes[0x30], 4);
    std::memcpy(&fat, &bytes[0x4C], 4);
    // The header takes the place of one sector, so sector n starts at (n + 1) * 512, and the table
    // has 4 bytes per sector. With the table in sector 0 and the directory in sector 1, its entry
    // is at 512 + 4 = 516.
    const size_t entry = (static_cast<size_t>(fat) + 1) * 512 + directory * 4;
    ASSERT_LE(entry + 4, bytes.size());
    // The entry names the sector that follows in the chain. With its own number in it the
    // directory has no end, and a reader that does not watch for repeats would go round forever.
    std::memcpy(&bytes[entry], &directory, 4);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(CapTemplateStore, DamagedCompoundFilesListNothingAndAreNeverWritten)
{
    // The first damage keeps the header and 700 - 512 = 188 bytes of the first sector; the second
    // keeps the size and spoils the chain.
    const std::function<void(const std::string&)> damages[] = {
        [](const std::string& file) { fs::resize_file(file, 700); },
        [](const std::string& file) { LoopTheDirectory(file); },
    };
    for (const auto& damage : damages) {
        fs::remove(File());
        {
            auto store = Store();
            // Makes a sound file for the damage to work on; being loadable before, it can owe the
            // empty list below to the damage alone.
            ASSERT_TRUE(store->SetVideoTemplate(VideoEntry(u"Before"), AviSettings(320, 240)));
        }
        damage(File());
        const std::string before = ReadFile(File());
        auto store = Store();
        EXPECT_EQ(store->GetVideoList().GetCount(), 0);
        // A store that took the empty list for an empty file would write its new template over
        // contents that might still be recovered.
        EXPECT_FALSE(store->SetVideoTemplate(VideoEntry(u"After"), AviSettings(320, 240)));
        EXPECT_EQ(ReadFile(File()), before);
    }
}

TEST_F(CapTemplateStore, EntriesOfTheWrongSideOrWithAnotherEntrysNameAreDropped)
{
    std::vector<std::unique_ptr<CCapTemplateEntry>> entries;
    // Applies the change to the entry before it is kept; the vector owns the entries, as just
    // their records go into the file and none is handed to a store.
    auto add = [&](CCapTemplateEntry* entry, auto change) {
        change(*entry);
        entries.emplace_back(entry);
    };
    add(VideoEntry(u"Kept"), [](CCapTemplateEntry&) {});
    const std::u16string kept = entries.back()->m_szEntryName;
    add(VideoEntry(u"Same name"), [&](CCapTemplateEntry& e) { CopyTemplateText(kept.c_str(), e.m_szEntryName, 40); });
    add(VideoEntry(u"Same name in lower case"), [&](CCapTemplateEntry& e) {
        // Element names in a compound file ignore case, so the lower-case name would lead to the
        // settings stream of "Kept".
        std::u16string lower = kept;
        for (auto& c : lower)
            c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
        CopyTemplateText(lower.c_str(), e.m_szEntryName, 40);
    });
    add(VideoEntry(u"Audio type"), [](CCapTemplateEntry& e) { e.m_nType = 1; });
    add(VideoEntry(u"Type 7"), [](CCapTemplateEntry& e) { e.m_nType = 7; });
    add(VideoEntry(u"Kind 5"), [](CCapTemplateEntry& e) { e.m_nMediaKind = 5; });
    add(VideoEntry(u"Kind 1"), [](CCapTemplateEntry& e) { e.m_nMediaKind = 1; });
    add(VideoEntry(u"No entry name"), [](CCapTemplateEntry& e) { e.m_szEntryName[0] = 0; });
    // A slash is not allowed in the name of a compound file element, so no settings stream could
    // exist under this name.
    add(VideoEntry(u"A slash in its name"), [](CCapTemplateEntry& e) { e.m_szEntryName[3] = u'/'; });
    // This entry and the next are good ones: kind 3 belongs to the video side, and so does an
    // entry of kind 0. They come after the bad ones, which shows that a dropped record does not
    // end the reading.
    add(VideoEntry(u"PAL"), [](CCapTemplateEntry& e) { e.m_nMediaKind = 3; });
    add(VideoEntry(u"MPEG", kCard, 0, CCapTemplateEntry::kMpegType), [](CCapTemplateEntry&) {});
    std::string list;
    for (const auto& entry : entries)
        list += RecordOf(*entry);
    WriteRawStream(File(), u"VideoStorage", u"VideoInfoList", list);
    // The same records under the audio list. One entry has the audio type and another the audio
    // kind, but none has both, so all are dropped there.
    WriteRawStream(File(), u"AudioStorage", u"AudioInfoList", list);
    auto store = Store();
    EXPECT_EQ(DisplayNames(store->GetVideoList()), (std::vector<std::string>{"Kept", "PAL", "MPEG"}));
    EXPECT_EQ(DisplayNames(store->GetAudioList()), (std::vector<std::string>{})) << "no audio entry among them";
}

TEST_F(CapTemplateStore, AnEditedTemplateKeepsItsEntryNameAndReplacesItsSettings)
{
    std::u16string name;
    {
        auto store = Store();
        WriteThreeVideoTemplates(*store);
        CCapTemplateEntry* one = store->GetVideoList().GetAt(0);
        name = one->m_szEntryName;
        // Loads the settings of "One" first; otherwise the change of size below would go to those
        // of "Three", which was stored last.
        store->SelectVideo(one, false);
        one->SetDisplayName(u"One edited");
        store->GetVideoSettings()->m_MediaType.SetFrameSize(640, 480);
        // Both arguments already belong to the store, unlike the fresh ones that SetVideoTemplate
        // gets elsewhere. Adding them again must neither free them before use nor leave the entry
        // in the list twice.
        EXPECT_TRUE(store->AddVideoTemplate(one, store->GetVideoSettings()));
        EXPECT_EQ(NameOf(store->GetCurrentVideo()), "One edited");
    }
    auto store = Store();
    // The edited entry moves to the end of the list, so positions known before an edit no longer
    // hold.
    EXPECT_EQ(DisplayNames(store->GetVideoList()), (std::vector<std::string>{"Two", "Three", "One edited"}));
    // The entry name is unchanged, so the new settings go to the same stream and replace the old,
    // and a selection remembered by that name still finds the template.
    EXPECT_EQ(std::u16string(store->GetVideoList().GetAt(2)->m_szEntryName), name);
    store->SelectVideo(store->GetVideoList().GetAt(2), false);
    EXPECT_EQ(WidthOf(store->GetVideoSettings()), 640);
}

} // namespace
