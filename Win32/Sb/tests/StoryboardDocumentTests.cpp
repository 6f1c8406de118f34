/*
 * Drives a CSBDoc through storyboard files, the clipboard, media files and production, and checks
 * which slots end up filled. Scenes stand on even slots and transitions on odd ones; Layout writes
 * them as S and T with a dot for an empty slot, so "STS.S" has items on 0, 1, 2 and 4. The fixture
 * installs a RecordingHost as the document's host: its fields script the answers, and m_events and
 * m_messages record what the document asked for and reported. Damaged input is made by editing a
 * CProfile or the saved bytes, then read through InsertStoryboardFile, whose result, dropped count
 * and messages are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>


#include "DocumentMediaSupport.h"
#include "DocumentTestSupport.h"
#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Kernel/Memory.h"
#include "Platform/Win/User/Clipboard.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/ColorMaterial.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Document/TransitionParams.h"
#include "Win32/Sb/Document/VideoMaterial.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Utils/Profile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

using document_media::KeyName;
using document_media::Pcm;
using document_media::Seconds;
using testing_support::ReadFile;

// The handle is a plain number cast to HWND; no window is created for it. The host and the
// clipboard helpers share it, so the tests open the clipboard with the same window that the
// document is told is its strip.
HWND StripWindow()
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x5B));
}

using document_host::Layout;
using document_host::Text;

// What the windows above the document would do, recorded.
class RecordingHost : public document_host::RecordingDocHost {
public:
    HWND GetStripWindow() override { return StripWindow(); }
    BOOL HasStrip() override { return TRUE; }
    INT GetStripCurrentSlot() override { return m_nCurrentSlot; }
    // Without a selection the method returns FALSE and leaves both outputs as they were, so a
    // caller may read them only after TRUE. The last index is handed over unchecked, which lets a
    // test give an end far beyond the board.
    BOOL GetStripSelection(INT* first, INT* last) override
    {
        if (m_nSelectionFirst < 0)
            return FALSE;
        *first = m_nSelectionFirst;
        *last = m_nSelectionLast;
        return TRUE;
    }
    void SelectSlot(INT slot) override { m_events.push_back("select " + std::to_string(slot)); }
    // The handle is ignored, so a block of zero bytes on the clipboard is enough to see which cell
    // a drop is sent to.
    BOOL DropFilesOnCell(INT slot, HANDLE) override
    {
        m_events.push_back("drop " + std::to_string(slot));
        return TRUE;
    }
    // An empty m_strChosen plays the user who cancels: the path comes back empty and the result is
    // FALSE. The request is recorded in both cases.
    BOOL ChooseFileToOpen(LPCSTR defaultExt, LPCSTR, LPCSTR, CString& path) override
    {
        m_events.push_back(std::string("open dialog ") + defaultExt);
        path = m_strChosen.c_str();
        return !m_strChosen.empty();
    }
    // Works like the open dialog, but also records the suggested path and the filter, because the
    // document derives both from the media file being renamed.
    BOOL ChooseFileToSave(LPCSTR defaultExt, LPCSTR initial, LPCSTR filter, CString& path) override
    {
        m_events.push_back(std::string("save dialog ") + defaultExt + " " + initial + " " + filter);
        path = m_strChosen.c_str();
        return !m_strChosen.empty();
    }
    void MediaRenamed(LPCSTR oldPath, LPCSTR newPath) override
    {
        m_events.push_back("renamed " + std::string(oldPath) + " " + newPath);
    }
    // Answers 5 although SaveRangeToLibrary is expected to return 0, so the test shows that the
    // host's number is not handed on.
    INT SaveStoryboardRange(CSBDoc&, INT first, INT last) override
    {
        m_events.push_back("save range " + std::to_string(first) + " " + std::to_string(last));
        return 5;
    }
    CString GetLibraryName() override { return "Holiday.kll"; }
    CString GetLibraryPath() override { return m_strLibraryPath.c_str(); }
    void OpenLibrary(LPCSTR path, LPCSTR name) override
    {
        m_events.push_back("open library " + std::string(path) + " " + name);
    }
    // Pointers are recorded as the words "scene" and "transition" or as "-", since addresses
    // differ from run to run. The title stands in brackets so that an empty one still shows, as
    // "[]".
    BOOL RunItemProperties(LPCSTR caption, LPCSTR title, Scene* scene, Transition* transition) override
    {
        m_events.push_back("properties " + std::string(caption) + " [" + title + "] " + (scene ? "scene" : "-") + " "
                           + (transition ? "transition" : "-"));
        return TRUE;
    }
    // Only declared here, because the body creates a RecordingProducer and that class is not
    // complete until further down.
    CDocProducer* CreateProducer(Storyboard&, CProductionSettings&) override;

    // -1 means no current slot. ImportMediaFile then places after the last item, and
    // EditCurrentItemProperties returns FALSE.
    INT m_nCurrentSlot = -1;
    // A negative value here means no selection; m_nSelectionLast is then not read.
    INT m_nSelectionFirst = -1;
    INT m_nSelectionLast = -1;
    // Both file dialogs answer with this one path, so a test must set it again before each call
    // that should get another file.
    std::string m_strChosen;
    std::string m_strLibraryPath;
    // The producer's answers and what it was asked.
    INT m_nPrepareResult = 0;
    // Reached only when m_nPrepareResult let the run go on: with 259 there, Produce is not called
    // and this value plays no part.
    INT m_nProduceResult = 0;
    std::string m_strOutput;
};

// The producer holds no results of its own: answers are read from the host at the moment of each
// call and requests go into the host's m_events. The producer's steps therefore stand in one list
// with the button, slider and library events around them, and their order can be compared.
class RecordingProducer : public CDocProducer {
public:
    explicit RecordingProducer(RecordingHost& host) : m_host(host) {}
    INT Prepare(INT reserved, INT selectionOnly, INT first, INT last) override
    {
        m_host.m_events.push_back("prepare " + std::to_string(reserved) + " " + std::to_string(selectionOnly) + " "
                                  + std::to_string(first) + " " + std::to_string(last));
        return m_host.m_nPrepareResult;
    }
    // The output name is filled in whatever the result is. The document passes it on to the
    // library, which shows as the "library ... 10" event after "produce".
    INT Produce(CString& outputName) override
    {
        m_host.m_events.push_back("produce");
        outputName = m_host.m_strOutput.c_str();
        return m_host.m_nProduceResult;
    }

private:
    // A reference, so the host must outlive the producer. It does, as the host is a member of the
    // fixture and the producer is created during a call of the document.
    RecordingHost& m_host;
};

// The host keeps no pointer to the new producer, so the caller is the one who can delete it.
CDocProducer* RecordingHost::CreateProducer(Storyboard&, CProductionSettings&)
{
    return new RecordingProducer(*this);
}

// Create takes a row of the catalogue and not an id, hence the lookup first. Durations are in
// seconds: a for the side before the transition, b for the side after it. The caller gets a raw
// pointer and has to hand it on, to a Transition or to the document.
TransitionEffect* MakeEffect(INT id, float a, float b, float overlap)
{
    TransitionEffect* effect = TransitionCatalog::Create(TransitionCatalog::FindRowById(id));
    effect->SetADuration(a);
    effect->SetBDuration(b);
    effect->SetOverlapDuration(overlap);
    return effect;
}

// Returns a raw pointer meant to be given to a storyboard or a document. A colour scene needs no
// media file, so its length is whatever is set here, and tests can choose the numbers that their
// expected start times follow from.
Scene* ColourScene(COLORREF colour, double seconds)
{
    auto* scene = new Scene(colour);
    scene->SetDuration(Seconds(seconds));
    return scene;
}

// The message that tells how many items of a read were left out; one
// item in the singular.
std::string LeftOutMessage(INT count)
{
    // The result has the form in which the host records messages: the text, Text(2003) and 48,
    // joined by " | ". Only the plural comes from the string table; the singular sentence is
    // written out because the template takes a number, and "1 items" would not match.
    CString text;
    if (count == 1)
        text = "1 item of the storyboard could not be placed and was left out.";
    else
        text.Format(Text(2025).c_str(), count);
    return static_cast<LPCSTR>(text) + std::string(" | ") + Text(2003) + " | 48";
}

// ASSERT_TRUE leaves only this helper when it fails, not the test that called it. The clipboard is
// closed again at once, since while it stays open others cannot open it.
void EmptyTheClipboard()
{
    ASSERT_TRUE(OpenClipboard(StripWindow()));
    EmptyClipboard();
    CloseClipboard();
}

// Puts raw bytes on the clipboard under the given format, so a test controls the length prefix and
// every byte after it, which copying from a document would not allow.
void PutOnClipboard(UINT format, const std::string& bytes)
{
    // SetClipboardData wants a movable block, and such a block has to be locked to get an address
    // to write to and unlocked before it is handed over.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(GlobalLock(block)));
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(StripWindow()));
    EmptyClipboard();
    // Once this succeeds the system owns the block, so it is not freed here. It has to come after
    // EmptyClipboard, which would otherwise throw it away with the old contents.
    SetClipboardData(format, block);
    CloseClipboard();
}

// Base of the document tests. It swaps in the recording host for the length of one test and offers
// helpers that build boards, scripted media and hand-made profiles. Each test gets a fresh
// fixture, so events and messages start out empty.
class StoryboardDocumentTest : public document_media::DocumentMediaTest {
protected:
    // Set returns the host that was installed before, and that one is kept for the destructor. The
    // pointer is given away in the initialiser of m_previousHost, when m_host is already built
    // because it is declared first.
    StoryboardDocumentTest() : m_previousHost(CSBDocHost::Set(&m_host)) {}
    // The body runs before the members are destroyed, so the document code stops pointing to
    // m_host while m_host still exists.
    ~StoryboardDocumentTest() override { CSBDocHost::Set(m_previousHost); }

    // Scenes of 5 s on 0, 2 and 4 and a transition on 1.
    void FillSmallBoard(CSBDoc& doc)
    {
        // The result is the layout "STS.S": last index 4, slot 3 empty. SetItem answers 0 when it
        // accepts an item. Many expected values elsewhere rest on these slots, such as the index
        // count of 4 and the insert result of 5.
        Storyboard& board = *doc.GetStoryboard();
        ASSERT_EQ(board.SetItem(ColourScene(RGB(255, 0, 0), 5.0), 0), 0);
        ASSERT_EQ(board.SetItem(new Transition(MakeEffect(33, 1.0f, 1.0f, 0.5f)), 1), 0);
        ASSERT_EQ(board.SetItem(ColourScene(RGB(0, 255, 0), 5.0), 2), 0);
        ASSERT_EQ(board.SetItem(ColourScene(RGB(0, 0, 255), 5.0), 4), 0);
    }

    // A video file of `seconds` whose reader is scripted.
    std::string ScriptedVideo(const std::string& name, double seconds)
    {
        // The file has to exist as well as the script: Touch makes it on disk, and the script says
        // what a reader reports for it. Scripts are found by the exact path, so the returned
        // string is the one to use for scenes.
        const std::string path = Touch(name);
        document_media::ReaderScript script;
        script.seconds = seconds;
        script.width = 64;
        script.height = 48;
        script.frameRate = 25.0;
        script.bitCount = 24;
        m_factory.m_scripts[path] = script;
        return path;
    }

    // `profile` saved as a storyboard file of `name`.
    std::string WriteProfile(CProfile& profile, const std::string& name)
    {
        // The save is checked with EXPECT because the function returns a value, and ASSERT works
        // only in functions returning void. A second call with the same name replaces the first
        // file, so a path is good until then.
        const std::string path = m_folder.File(name);
        EXPECT_EQ(profile.Save(path.c_str()), CProfile::kOk);
        return path;
    }

    // A storyboard profile frame with `count` and `first` as texts.
    void Frame(CProfile& profile, const std::string& version, const std::string& count, const std::string& first)
    {
        // Count and first are passed as text so that a test can write values no number could
        // carry, such as "four" or "99999999999". Count is not the number of items but last slot
        // minus first slot: count 3 with first 0 covers slots 0 to 3.
        const std::string header = KeyName(1104);
        const std::string index = KeyName(1105);
        profile.SetSection(header.c_str());
        profile.SetValue(header.c_str(), KeyName(1106).c_str(), KeyName(1108).c_str());
        profile.SetValue(header.c_str(), KeyName(1107).c_str(), version.c_str());
        profile.SetSection(index.c_str());
        profile.SetValue(index.c_str(), KeyName(1110).c_str(), count.c_str());
        profile.SetValue(index.c_str(), KeyName(1112).c_str(), first.c_str());
    }

    // An item section of slot `slot` copied from `doc`'s item `from`.
    void PutItem(CProfile& profile, CSBDoc& doc, INT from, INT slot)
    {
        // A profile of just the one item is built and its section copied entry by entry under the
        // new number. This lets a test place an item in a slot where a storyboard would refuse it,
        // such as a transition in section 0.
        std::unique_ptr<CProfile> single(doc.BuildStoryboardProfile("", from, from));
        const std::string source = KeyName(1113) + "_" + std::to_string(from);
        const std::string target = KeyName(1113) + "_" + std::to_string(slot);
        profile.SetSection(target.c_str());
        for (CProfileSection* section = single->GetFirstSection(); section != nullptr; section = section->m_pNext) {
            // Only the section with exactly this name is taken. Extra sections of an item, such as
            // Scene_0Text0 for a title, would be left behind; the plain colour scenes and
            // transitions used here have none.
            if (section->m_strName != source)
                continue;
            for (CProfileEntry* entry = section->m_pFirstEntry; entry != nullptr; entry = entry->m_pNext)
                profile.SetValue(target.c_str(), entry->m_strName.c_str(), entry->m_strValue.c_str());
        }
    }

    // Must stay declared before m_previousHost: members are initialised in the order of
    // declaration, and the initialiser of m_previousHost hands out the address of this one.
    RecordingHost m_host;
    CSBDocHost* m_previousHost;
};

// Checks what a built profile contains before any file is involved. A first and last of -1 ask for
// the whole board; other values ask for the slots between them.
TEST_F(StoryboardDocumentTest, TheProfileHasTheHeaderIndexAndOneSectionPerOccupiedSlot)
{
    CSBDoc doc;
    FillSmallBoard(doc);
    std::unique_ptr<CProfile> profile(doc.BuildStoryboardProfile("", -1, -1));
    ASSERT_NE(profile, nullptr);
    EXPECT_STREQ(profile->GetHeader(), KeyName(1103).c_str());
    const std::string header = KeyName(1104);
    EXPECT_EQ(document_media::ValueOf(*profile, header.c_str(), 1106), KeyName(1108));
    EXPECT_EQ(document_media::ValueOf(*profile, header.c_str(), 1107), KeyName(1109));
    // The last slot less the first, 4 - 0 = 4. It happens to equal the number of items here,
    // though slot 3 is empty; the range below tells the two apart.
    EXPECT_EQ(document_media::ValueOf(*profile, KeyName(1105).c_str(), 1110), "4");
    EXPECT_EQ(document_media::ValueOf(*profile, KeyName(1105).c_str(), 1112), "0");
    std::vector<std::string> sections;
    for (CProfileSection* section = profile->GetFirstSection(); section != nullptr; section = section->m_pNext)
        sections.push_back(section->m_strName);
    // The list is compared in order: header and index come before the items, and the items follow
    // by slot. Slot 3 is empty and gets no section, so a gap in the numbers is how a file says
    // that a slot is empty.
    EXPECT_EQ(sections, (std::vector<std::string>{"Header", "Index", "Scene_0", "Scene_1", "Scene_2", "Scene_4"}));
    EXPECT_EQ(document_media::ValueOf(*profile, "Scene_0", 1114), KeyName(1115));
    EXPECT_EQ(document_media::ValueOf(*profile, "Scene_1", 1114), KeyName(1116));

    // A range keeps its slot numbers; reversed ends are exchanged; negative
    // ones give nothing.
    std::unique_ptr<CProfile> range(doc.BuildStoryboardProfile("", 4, 1));
    // The ends 4 and 1 become 1 to 4, so the first is 1 and the count 4 - 1 = 3. The sections keep
    // the numbers of the board, and nothing is renumbered to start at 0.
    EXPECT_EQ(range->GetInt("Index", "First"), 1);
    EXPECT_EQ(range->GetInt("Index", "Count"), 3);
    EXPECT_FALSE(range->HasSection("Scene_0"));
    EXPECT_TRUE(range->HasSection("Scene_4"));
    EXPECT_EQ(doc.BuildStoryboardProfile("", -2, 3), nullptr);
}

TEST_F(StoryboardDocumentTest, AnEmptyBoardWritesCountMinusOneAndReadsBackAsNothing)
{
    CSBDoc doc;
    const std::string path = m_folder.File("empty.sbd");
    ASSERT_TRUE(doc.SaveStoryboard(path.c_str()));
    CProfile saved;
    ASSERT_EQ(saved.Load(path.c_str()), CProfile::kOk);
    // A count of 0 already means one slot, the first one, so an empty board needs a value below
    // it. The reader takes -1 as nothing to insert, while -5 is refused as a damaged index.
    EXPECT_EQ(saved.GetInt("Index", "Count"), -1);
    EXPECT_FALSE(saved.HasSection("Scene_0"));

    CSBDoc reader;
    EXPECT_EQ(reader.InsertStoryboardFile(path.c_str(), 0), 0);
    EXPECT_TRUE(reader.IsStoryboardEmpty());
    EXPECT_TRUE(m_host.m_messages.empty());
}

// A storyboard of every kind of scene, effect, audio track and transition.
class FullBoardTest : public StoryboardDocumentTest {
protected:
    // Opens the storyboard file `saved` with the value of `entry` in
    // `section` replaced by the bytes of `value` (a NUL among them stays)
    // into `doc`; every item but `dropped` of them must be read, the left-out
    // ones reported.
    void ExpectOpenedWith(const std::string& saved, const std::string& name, const char* section, const char* entry,
                          const std::string& value, INT dropped, CSBDoc& doc)
    {
        // Earlier cases of the same test may have reported something, so the list is emptied to
        // let the comparison at the end see this read alone.
        m_host.m_messages.clear();
        CProfile profile;
        ASSERT_EQ(profile.Load(saved.c_str()), CProfile::kOk);
        // A misspelt section or entry would otherwise be added as a new one and change nothing the
        // reader looks at, and the cases that expect no loss would pass without testing a thing.
        ASSERT_TRUE(profile.HasEntry(section, entry)) << name;
        // A marker goes in first and is replaced in the saved bytes afterwards, because SetValue
        // takes a C string and would stop at a NUL inside the value.
        profile.SetValue(section, entry, "@@VALUE@@");
        const std::string path = WriteProfile(profile, "damaged.sbd");
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Closed before the same path is opened again with trunc to write the changed bytes.
        in.close();
        const size_t at = bytes.find("@@VALUE@@");
        ASSERT_NE(at, std::string::npos);
        // 9 is the length of "@@VALUE@@". The value may be longer, shorter or empty;
        // string::replace moves the rest of the file along.
        bytes.replace(at, 9, value);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        // The result counts the slots the index covers, here 0 to 8, and not the items read. It
        // stays 9 when an item is left out, which is why the dropped count is checked separately.
        EXPECT_EQ(doc.InsertStoryboardFile(path.c_str(), 0), 9) << name;
        EXPECT_EQ(doc.GetDroppedItemCount(), dropped) << name;
        EXPECT_EQ(m_host.m_messages, dropped > 0 ? std::vector<std::string>{LeftOutMessage(dropped)}
                                                 : std::vector<std::string>{})
            << name;
    }

    void FillFullBoard(CSBDoc& doc)
    {
        // One script with sound serves two files, the scene's video and the overlay. They are
        // separate paths, so each needs its own entry in m_scripts.
        const std::string video = Touch("media/clip.avi");
        document_media::ReaderScript script;
        script.seconds = 20.0;
        script.width = 320;
        script.height = 240;
        script.frameRate = 25.0;
        script.bitCount = 24;
        script.sound = Pcm(2, 44100, 16);
        m_factory.m_scripts[video] = script;
        const std::string overlayVideo = Touch("media/overlay.avi");
        m_factory.m_scripts[overlayVideo] = script;
        const std::string still = m_folder.File("media/picture.bmp");
        ASSERT_TRUE(media_fixtures::WriteStill(still, media_fixtures::StillKind::Bmp24, 32, 24));

        Storyboard& board = *doc.GetStoryboard();
        auto* videoScene = new Scene(video.c_str());
        // Checked before the scene is used further, so that a scripted file that does not open
        // fails here and not as a puzzling difference later.
        ASSERT_TRUE(videoScene->IsValid());
        // In and out points of 2 s and 8 s lie inside the 20 s of the script, so the scene uses a
        // part of its file and both points have to survive the save.
        videoScene->SetInPoint(Seconds(2.0));
        videoScene->SetOutPoint(Seconds(8.0));
        TextEffect text;
        text.SetTextUtf8("Summer");
        text.SetKeyTime(Seconds(0.5), 0);
        text.SetKeyTime(Seconds(3.0), 3);
        videoScene->SetTextEffect(text);
        videoScene->SetColorEffect(ColorEffect());
        for (INT track : {0, 5}) {
            // The list ends with each round of the loop while the tracks are read much later, so
            // the test relies on SetTrack keeping clips of its own. Tracks 0 and 5 leave a gap
            // between them, so the track number has to be stored too.
            AudioClipList list;
            ASSERT_NE(list.AddFile(ScriptedSound("media/track" + std::to_string(track) + ".wav", 6.0, Pcm(2, 44100, 16))
                                       .c_str(),
                                   nullptr, nullptr),
                      nullptr);
            videoScene->GetAudio()->SetTrack(track, &list);
        }
        ASSERT_EQ(board.SetItem(videoScene, 0), 0);
        ASSERT_EQ(board.SetItem(new Transition(MakeEffect(33, 1.25f, 3.5f, 0.75f)), 1), 0);

        auto* stillScene = new Scene(still.c_str());
        ASSERT_TRUE(stillScene->IsValid());
        stillScene->SetSpectrumEffect(SpectrumEffect());
        ASSERT_EQ(board.SetItem(stillScene, 2), 0);
        ASSERT_EQ(board.SetItem(new Transition(MakeEffect(1, 1.0f, 1.0f, 0.5f)), 3), 0);

        auto* colourScene = ColourScene(RGB(10, 20, 30), 6.0);
        // The motion effect is set before the overlay. In the saved file the overlay's entries
        // stand in the motion's section, Scene_4Motion0.
        colourScene->SetMotionEffect(MotionEffect());
        colourScene->SetOverlayMedia(overlayVideo.c_str());
        ASSERT_EQ(board.SetItem(colourScene, 4), 0);
        ASSERT_EQ(board.SetItem(ColourScene(RGB(200, 100, 0), 4.0), 8), 0);
        // Start times depend on the overlaps of the transitions before an item. They are worked
        // out here so that the comparison with a loaded board has up-to-date values on this side.
        board.RecomputeTimes();
    }
};

TEST_F(FullBoardTest, EveryKindOfItemSavesLoadsBackEqualAndSavesTheSameBytes)
{
    CSBDoc doc;
    FillFullBoard(doc);
    // Shows that filling the board set the flag, so that the check after the save proves the save
    // cleared it.
    ASSERT_TRUE(doc.GetStoryboard()->IsModified());
    const std::string first = m_folder.File("board.sbd");
    ASSERT_TRUE(doc.SaveStoryboard(first.c_str()));
    EXPECT_FALSE(doc.IsStoryboardModified());

    CSBDoc loaded;
    // The last item stands on slot 8 and the insertion is at 0, so nine slots are covered. Slots 5
    // to 7 are empty and show as three dots in the layout below.
    EXPECT_EQ(loaded.InsertStoryboardFile(first.c_str(), 0), 9);
    EXPECT_FALSE(loaded.IsStoryboardModified()) << "a file just read is not modified";
    ASSERT_EQ(Layout(loaded), Layout(doc));
    EXPECT_EQ(Layout(loaded), "STSTS...S");
    for (INT i = 0; i <= doc.GetLastIndex(); ++i) {
        const StoryboardItem* a = doc.GetItem(i);
        const StoryboardItem* b = loaded.GetItem(i);
        // The layouts were found equal above, so a slot empty here is empty in the loaded document
        // as well and there is nothing to compare.
        if (a == nullptr)
            continue;
        ASSERT_NE(b, nullptr) << "slot " << i;
        EXPECT_EQ(a->GetKind(), b->GetKind()) << "slot " << i;
        if (a->GetKind() == StoryboardItem::kKindScene) {
            EXPECT_EQ(static_cast<const Scene*>(a)->GetMediaKind(), static_cast<const Scene*>(b)->GetMediaKind());
            EXPECT_STREQ(static_cast<const Scene*>(a)->GetMediaPath(), static_cast<const Scene*>(b)->GetMediaPath());
        }
        EXPECT_EQ(a->GetDuration().GetMilliseconds(), b->GetDuration().GetMilliseconds()) << "slot " << i;
        EXPECT_EQ(a->GetStart().GetMilliseconds(), b->GetStart().GetMilliseconds()) << "slot " << i;
    }
    const auto* video = static_cast<const Scene*>(loaded.GetItem(0));
    EXPECT_EQ(video->GetAudio()->GetTrackCount(), 2);
    ASSERT_NE(video->GetTextEffect(), nullptr);
    EXPECT_EQ(video->GetTextEffect()->GetTextUtf8(), "Summer");
    EXPECT_NE(static_cast<const Scene*>(loaded.GetItem(4))->GetOverlayScene(), nullptr);

    const std::string second = m_folder.File("again.sbd");
    ASSERT_TRUE(loaded.SaveStoryboard(second.c_str()));
    // Comparing the bytes of a second save catches what the field checks above leave out: an entry
    // lost or rounded on reading would be written differently the second time.
    EXPECT_EQ(ReadFile(second), ReadFile(first));
    EXPECT_TRUE(m_host.m_messages.empty());
}

// Every kind of transition of the catalogue (row 0 is "no transition")
// with its own colours, durations and softness, between colour scenes, and
// a scene with a clip on each of the six audio tracks with its own settings.
TEST_F(FullBoardTest, EveryTransitionKindAndAudioTrackSavesLoadsBackEqualAndSavesTheSameBytes)
{
    // With n rows, colour scenes stand on slots 0, 2, up to 2n - 2. Rows 1 to n - 1 go to the odd
    // slots between them, row r on slot 2r - 1, so each transition has a scene on both sides. The
    // last slot is 2n - 2 and the insert result 2n - 1.
    CSBDoc doc;
    Storyboard& board = *doc.GetStoryboard();
    constexpr INT kRows = TransitionCatalog::kRowCount;
    for (INT row = 1; row <= kRows; ++row)
        ASSERT_EQ(board.SetItem(ColourScene(RGB(row * 4, 255 - row * 4, 7), 5.0), 2 * (row - 1)), 0);
    for (INT row = 1; row < kRows; ++row) {
        TransitionEffect* effect = TransitionCatalog::Create(row);
        // Whole milliseconds, most of which a float holds only nearly.
        auto seconds = [](INT milliseconds) { return static_cast<float>(milliseconds / 1000.0); };
        // Each row gets its own values, so that an item read into the wrong slot or a swapped pair
        // of sides shows. Row 1 has 1.017 s and 1.987 s with an overlap of 0.261 s.
        effect->SetADuration(seconds(1000 + 17 * row));
        effect->SetBDuration(seconds(2000 - 13 * row));
        effect->SetOverlapDuration(seconds(250 + 11 * row));
        TransitionParams* params = effect->GetParams();
        params->m_crAColor = RGB(row, 2 * row, 3 * row);
        params->m_crBColor = RGB(255 - row, 128, row);
        params->m_bAUseColor = row % 2;
        params->m_bBUseColor = row % 3 == 0 ? 1 : 0;
        // Softness is set only where the effect says it can have a soft edge, and then only on
        // even rows, so both values occur without asking a hard-edged kind for softness.
        params->m_nSoftness = effect->IsSoftEdgeCapable() && row % 2 == 0 ? 10 : 0;
        ASSERT_EQ(board.SetItem(new Transition(effect), 2 * row - 1), 0);
    }
    auto* first = static_cast<Scene*>(board.GetItem(0));
    SceneAudio& audio = *first->GetAudio();
    for (INT track = 0; track < SceneAudio::kTrackCount; ++track) {
        AudioClipList list;
        const std::string sound =
            ScriptedSound("media/track" + std::to_string(track) + ".wav", 6.0, Pcm(2, 44100, 16));
        AudioClip* clip = list.AddFile(sound.c_str(), nullptr, nullptr);
        ASSERT_NE(clip, nullptr);
        // Both points move by 100 per track, so the span stays 4000 while the position differs:
        // track 0 runs from 0 to 4000 and track 5 from 500 to 4500. A reader that mixed up tracks
        // would keep the length but not the points.
        clip->SetInPoint(100 * track);
        clip->SetOutPoint(4000 + 100 * track);
        clip->SetVolume(AudioClip::kUnityVolume - 100 * track);
        // Only track 4 repeats, so the flag must be read for each track and cannot be carried over
        // from the one before.
        clip->SetRepeat(track == 4 ? 1 : 0);
        clip->SetStartOffset(250 * track);
        audio.SetTrack(track, &list);
        audio.SetTrackFlag(track, track % 2);
    }
    audio.SetVolume(700);
    audio.SetFadeIn(1);
    board.RecomputeTimes();
    const std::string saved = m_folder.File("every-kind.sbd");
    ASSERT_TRUE(doc.SaveStoryboard(saved.c_str()));

    CSBDoc loaded;
    EXPECT_EQ(loaded.InsertStoryboardFile(saved.c_str(), 0), 2 * kRows - 1);
    ASSERT_EQ(Layout(loaded), Layout(doc));
    for (INT row = 1; row < kRows; ++row) {
        const TransitionEffect* a = doc.GetTransitionEffect(2 * row - 1);
        const TransitionEffect* b = loaded.GetTransitionEffect(2 * row - 1);
        ASSERT_NE(b, nullptr) << "row " << row;
        // The two sets of parameters are compared in their stored form, which covers all the
        // stored bytes at once. Comparing the structures themselves with memcmp could trip over
        // padding.
        BYTE written[TransitionParams::kStoredSize];
        BYTE read[TransitionParams::kStoredSize];
        a->GetParams()->Write(written);
        b->GetParams()->Write(read);
        EXPECT_EQ(std::memcmp(written, read, sizeof written), 0) << "row " << row;
    }
    const SceneAudio& reloaded = *static_cast<const Scene*>(loaded.GetItem(0))->GetAudio();
    EXPECT_EQ(reloaded.GetTrackCount(), SceneAudio::kTrackCount);
    EXPECT_TRUE(reloaded.Equals(audio));
    for (INT track = 0; track < SceneAudio::kTrackCount; ++track) {
        // The scene was handed to the board, but the reference taken from it stays good while doc
        // keeps the item, so the original clips can be read here.
        const AudioClip* a = audio.GetTrack(track)->GetAt(0);
        const AudioClip* b = reloaded.GetTrack(track)->GetAt(0);
        ASSERT_NE(b, nullptr) << "track " << track;
        EXPECT_EQ(b->GetLength(), a->GetLength()) << "track " << track;
        EXPECT_EQ(b->GetVolume(), a->GetVolume()) << "track " << track;
        EXPECT_EQ(b->GetRepeat(), a->GetRepeat()) << "track " << track;
        EXPECT_EQ(reloaded.GetTrackFlag(track), track % 2) << "track " << track;
    }

    const std::string again = m_folder.File("every-kind-again.sbd");
    ASSERT_TRUE(loaded.SaveStoryboard(again.c_str()));
    EXPECT_EQ(ReadFile(again), ReadFile(saved));
    EXPECT_TRUE(m_host.m_messages.empty());
}

// Four saves that cannot succeed are tried in turn. After each the document must still count as
// modified, and a file that was there before must keep its bytes; a last save to a good path then
// shows that the failures left nothing stuck.
TEST_F(FullBoardTest, AFailedSaveKeepsTheOldFileAndTheModifiedFlagAndSaysWhy)
{
    CSBDoc doc;
    FillFullBoard(doc);
    const std::string path = m_folder.File("kept.sbd");
    const std::string old = "; an older storyboard\r\n";
    m_folder.Write("kept.sbd", old);

    // No folder, and a folder in the file's place.
    std::filesystem::create_directories(m_folder.File("folder.sbd"));
    for (const std::string& target : {m_folder.File("no-such-folder/board.sbd"), m_folder.File("folder.sbd")}) {
        EXPECT_FALSE(doc.SaveStoryboard(target.c_str())) << target;
        EXPECT_TRUE(doc.IsStoryboardModified()) << target;
    }

    // A write that fails half way.
    BOOL saved = TRUE;
    {
        testing_support::FileSizeLimit limit(64);
        // The inner block ends the limit before the next reads and writes. Active is checked
        // because without a working limit the save would succeed and prove nothing about a write
        // that stops after 64 bytes.
        ASSERT_TRUE(limit.Active());
        saved = doc.SaveStoryboard(path.c_str());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(doc.GetSaveError(), ERROR_FILE_TOO_LARGE) << "past the largest file that may be written";
    EXPECT_TRUE(doc.IsStoryboardModified()) << "the close still asks to save";
    // The old text has to survive whole, so a save may not start by emptying the target. The
    // folder listing that follows makes sure that no partly written file was left beside it
    // either.
    EXPECT_EQ(ReadFile(path), old);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        left.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no set order, so they are sorted before the
    // comparison. The "media" folder comes from FillFullBoard.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder.sbd", "kept.sbd", "media"})) << "no half-written file";

    // A read-only folder holding a read-only older file (the file's own
    // attribute stops the super-user too, whom folder permissions do not).
    namespace fs = std::filesystem;
    const std::string lockedFolder = m_folder.File("locked");
    fs::create_directories(lockedFolder);
    const std::string locked = m_folder.Write("locked/board.sbd", old);
    // Set while the folder still has its write permission; the folder is closed off only in the
    // next step.
    ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    fs::permissions(lockedFolder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(doc.SaveStoryboard(locked.c_str()));
    EXPECT_EQ(doc.GetSaveError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(doc.IsStoryboardModified());
    EXPECT_EQ(ReadFile(locked), old);
    std::vector<std::string> inLocked;
    for (const auto& entry : fs::directory_iterator(lockedFolder))
        inLocked.push_back(entry.path().filename().string());
    EXPECT_EQ(inLocked, (std::vector<std::string>{"board.sbd"})) << "no temporary file left";
    // The folder gets its permissions back first, then the file loses its read-only mark. With
    // both locks still in place the file could be neither changed nor deleted.
    fs::permissions(lockedFolder, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL));

    // The storyboard path serves when no path is given.
    doc.SetStoryboardPath(path.c_str());
    // The path set just before is the kept.sbd of the failed write, so the same target now works
    // and the error code goes back to ERROR_SUCCESS.
    EXPECT_TRUE(doc.SaveStoryboard(nullptr));
    EXPECT_EQ(doc.GetSaveError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(doc.IsStoryboardModified());
}

// Reads a range of unusable files into a filled document and expects a code, an unchanged layout
// and an unset modified flag. The cases walk through the checks: can the file be read, is there a
// header, is the type right, is the version right, does the index make sense.
TEST_F(StoryboardDocumentTest, BadFilesGiveTheirCodesAndLeaveTheDocument)
{
    CSBDoc good;
    FillSmallBoard(good);
    const std::string valid = m_folder.File("valid.sbd");
    ASSERT_TRUE(good.SaveStoryboard(valid.c_str()));
    const std::string text = ReadFile(valid);

    // Makes a file whose header and first item are good, so that a refusal can come only from the
    // index values given. All calls write the same framed.sbd, so the caller has to copy it before
    // the next one.
    auto frame = [&](const std::string& version, const std::string& count, const std::string& first) {
        CProfile profile;
        Frame(profile, version, count, first);
        PutItem(profile, good, 0, 0);
        return profile.Save(m_folder.File("framed.sbd").c_str()) == 0 ? m_folder.File("framed.sbd") : std::string();
    };
    struct Case {
        std::string name;
        std::string path;
        // Negative codes and 0 both occur: a file with a good header but no index section gives 0,
        // that is, nothing to insert and no failure.
        INT result;
        // The cause of a read that failed, when it is judged.
        DWORD error = ERROR_SUCCESS;
    };
    // The binary case gives its length of 6 because the text starts with a NUL, and a string built
    // without a length would be empty.
    std::vector<Case> cases = {
        {"missing file", m_folder.File("absent.sbd"), CSBDoc::kCannotRead},
        {"wrong extension", m_folder.Write("valid.txt", text), CSBDoc::kCannotRead},
        {"binary", m_folder.Write("binary.sbd", std::string("\x00\x01\xFF\xFE[\x80", 6)), CSBDoc::kCannotRead},
        {"no header", m_folder.Write("noheader.sbd", "[Index]\r\nCount=0\r\nFirst=0\r\n"), CSBDoc::kNoHeader},
        {"scene file", m_folder.Write("scene.sbd", "[Header]\r\nFileType=Kestrelon Scene\r\nVersion=2.0\r\n"),
         CSBDoc::kBadFileType},
        {"no file type", m_folder.Write("notype.sbd", "[Header]\r\nVersion=2.0\r\n"), CSBDoc::kBadFileType},
        {"file type in other case",
         m_folder.Write("case.sbd", "[Header]\r\nFileType=KESTRELON STORYBOARD\r\nVersion=2.0\r\n"),
         CSBDoc::kBadFileType},
        {"no version", m_folder.Write("noversion.sbd", "[Header]\r\nFileType=Kestrelon Storyboard\r\n"),
         CSBDoc::kBadVersion},
        {"later version",
         m_folder.Write("later.sbd", "[Header]\r\nFileType=Kestrelon Storyboard\r\nVersion=3.0\r\n[Index]\r\n"),
         CSBDoc::kBadVersion},
        {"no index", m_folder.Write("noindex.sbd", "[Header]\r\nFileType=Kestrelon Storyboard\r\nVersion=2.0\r\n"), 0},
    };
    for (auto [name, count, first] : {std::tuple{"huge count", "99999", "0"}, {"count below -1", "-5", "0"},
                                      {"count not a number", "four", "0"}, {"negative first", "2", "-2"},
                                      {"first past the limit", "0", "70000"}, {"count beyond 32 bits", "99999999999", "0"}}) {
        const std::string path = frame("2.0", count, first);
        // The bytes are copied to a file named after the case, because frame overwrites its own
        // file each time while the cases are read only after the loop.
        const std::string kept = m_folder.Write(std::string(name) + ".sbd", ReadFile(path));
        // A damaged index names no slot that could be read: the file is
        // refused, never read as an empty storyboard.
        cases.push_back({name, kept, CSBDoc::kCannotRead, CSBDoc::kDamagedIndex});
    }
    for (const Case& c : cases) {
        CSBDoc doc;
        FillSmallBoard(doc);
        // Filling the board sets the flag. It is cleared so that the check below can tell whether
        // the refused file touched it.
        doc.GetStoryboard()->SetModified(FALSE);
        EXPECT_EQ(doc.InsertStoryboardFile(c.path.c_str(), 2), c.result) << c.name;
        // Only cases that name a cause are checked for it, so ERROR_SUCCESS here means that the
        // cause is not judged, not that it must be zero.
        if (c.error != ERROR_SUCCESS) {
            EXPECT_EQ(doc.GetReadError(), c.error) << c.name;
        }
        EXPECT_EQ(Layout(doc), "STS.S") << c.name;
        EXPECT_FALSE(doc.IsStoryboardModified()) << c.name;
    }
    EXPECT_TRUE(m_host.m_messages.empty());

    // Truncated copies read what stands before the cut, or fail cleanly.
    for (size_t cut : {size_t{10}, text.size() / 3, text.size() / 2, text.size() - 3}) {
        const std::string path = m_folder.Write("cut.sbd", text.substr(0, cut));
        CSBDoc doc;
        // What a cut file gives depends on where the cut falls, so the test fixes just the limits:
        // no code below kCannotRead, and an empty document whenever nothing was inserted.
        const INT result = doc.InsertStoryboardFile(path.c_str(), 0);
        EXPECT_GE(result, CSBDoc::kCannotRead) << cut;
        if (result <= 0) {
            EXPECT_TRUE(doc.IsStoryboardEmpty()) << cut;
        }
    }

    // The extension is compared without regard to case.
    const std::string lower = m_folder.Write("lower.sbd", text);
    CSBDoc doc;
    // The same text as valid.sbd, read into an empty document: the last slot is 4, so the result
    // is 5.
    EXPECT_EQ(doc.InsertStoryboardFile(lower.c_str(), 0), 5);
    EXPECT_EQ(Layout(doc), "STS.S");
}

TEST_F(StoryboardDocumentTest, CountsThatDisagreeWithTheSectionsReadWhatTheIndexCovers)
{
    CSBDoc source;
    FillSmallBoard(source);
    // Sections out of order, one beyond the count, one missing inside it.
    CProfile profile;
    // The file ends up with the order Scene_2, Scene_6, Header, Index, Scene_0. The reader must
    // find sections by name, not by position. The index covers slots 0 to 3, so the result is 4
    // and Scene_6 is not read.
    PutItem(profile, source, 2, 2);
    PutItem(profile, source, 4, 6);
    Frame(profile, "2.0", "3", "0");
    PutItem(profile, source, 0, 0);
    CSBDoc doc;
    EXPECT_EQ(doc.InsertStoryboardFile(WriteProfile(profile, "disagree.sbd").c_str(), 0), 4);
    EXPECT_EQ(Layout(doc), "S.S");
    // Slot 1 is empty, as a section follows it; slot 3, the last the index
    // names, is missing from the end of the file.
    EXPECT_EQ(doc.GetDroppedItemCount(), 1);
}

TEST_F(StoryboardDocumentTest, OlderFilesShiftTheirItemsByOneSlot)
{
    CSBDoc source;
    FillSmallBoard(source);
    struct Placed {
        INT from;
        INT section;
    };
    struct Case {
        const char* name;
        const char* count;
        std::vector<Placed> items;
        INT dropped;
    };
    // The source's slot 0 is a scene, slot 1 a transition, slot 2 a scene.
    const std::vector<Case> cases = {
        // With the first section the items move one slot up; the transition
        // then gets a colour scene before it.
        {"with the first section", "2", {{1, 0}, {2, 1}}, 0},
        // Without it they move one slot down.
        {"without the first section", "3", {{0, 1}, {1, 2}, {2, 3}}, 0},
        // An item that lands on the wrong parity is left out and counted.
        {"wrong parity", "3", {{1, 0}, {2, 1}, {0, 2}}, 1},
    };
    for (const Case& c : cases) {
        m_host.m_messages.clear();
        CProfile profile;
        Frame(profile, "1.0", c.count, "0");
        for (const Placed& item : c.items)
            PutItem(profile, source, item.from, item.section);
        CSBDoc doc;
        // The result follows from the count in the file, not from the items: count 3 gives 4,
        // though the layout afterwards has three slots.
        EXPECT_EQ(doc.InsertStoryboardFile(WriteProfile(profile, "older.sbd").c_str(), 0), std::atoi(c.count) + 1)
            << c.name;
        EXPECT_EQ(Layout(doc), "STS") << c.name;
        EXPECT_EQ(doc.GetDroppedItemCount(), c.dropped) << c.name;
        // Comparing the number of messages with the number dropped works only because these cases
        // drop one item or none. A read that drops more still gives a single message.
        ASSERT_EQ(m_host.m_messages.size(), static_cast<size_t>(c.dropped)) << c.name;
        if (c.dropped > 0) {
            EXPECT_EQ(m_host.m_messages[0], LeftOutMessage(c.dropped));
        }
    }
}

// The index starts at 4094 with count 3, so it names slots 4094 to 4097, four in all. Inserted at
// 0, the first becomes slot 0 and the second slot 1, which shows that items are placed relative to
// the first slot of the file.
TEST_F(StoryboardDocumentTest, ItemsNumberedPastTheSlotLimitAreLeftOutAndCounted)
{
    CSBDoc source;
    FillSmallBoard(source);
    CProfile profile;
    Frame(profile, "2.0", "3", "4094");
    PutItem(profile, source, 0, 4094);
    PutItem(profile, source, 1, 4095);
    PutItem(profile, source, 2, 4096);
    CSBDoc doc;
    EXPECT_EQ(doc.InsertStoryboardFile(WriteProfile(profile, "high.sbd").c_str(), 0), 4);
    EXPECT_EQ(Layout(doc), "STS") << "the transition got a colour scene after it";
    // Slot 4096 lies past the limit; 4097, the last the index names, has no
    // section, so the file was cut short there.
    EXPECT_EQ(doc.GetDroppedItemCount(), 2);
    EXPECT_EQ(m_host.m_messages.size(), 1u);
}

// Count 2099 covers 2100 slots, and placed at 2000 they would reach slot 4099. The whole insertion
// is refused with one message and the result 0; the part that would still fit is not inserted.
TEST_F(StoryboardDocumentTest, TooManySlotsForThePlaceGiveMessage2019)
{
    CProfile profile;
    Frame(profile, "2.0", "2099", "0");
    CSBDoc doc;
    EXPECT_EQ(doc.InsertStoryboardFile(WriteProfile(profile, "big.sbd").c_str(), 2000), 0);
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_NE(m_host.m_messages[0].find(Text(2020)), std::string::npos);
    EXPECT_NE(m_host.m_messages[0].find("2047"), std::string::npos);
    EXPECT_NE(m_host.m_messages[0].find("| " + Text(2003) + " | 48"), std::string::npos);
    EXPECT_TRUE(doc.IsStoryboardEmpty());
}

// Storyboards as long as the slots allow save and open whole, with and
// without transitions between their scenes; one past the limit cannot be
// built, and a file naming more says the limit.
TEST_F(StoryboardDocumentTest, ALongStoryboardTheProgramSavedOpensWhole)
{
    for (const bool transitions : {false, true}) {
        for (const INT scenes : {1500, Storyboard::kMaxSlots / 2}) {
            SCOPED_TRACE(testing::Message() << scenes << " scenes" << (transitions ? " with transitions" : ""));
            CSBDoc source;
            Storyboard& board = *source.GetStoryboard();
            for (INT i = 0; i < scenes; ++i) {
                // Scene i goes to slot 2i, so 1500 scenes end on slot 2998 and the insert result
                // below is 2 * 1500 - 1 = 2999, with or without transitions on the odd slots.
                ASSERT_EQ(board.SetItem(ColourScene(RGB(i % 256, 0, 0), 1.0), 2 * i), 0) << i;
                if (transitions && i + 1 < scenes)
                    ASSERT_EQ(board.SetItem(new Transition(MakeEffect(33, 1.0f, 1.0f, 0.5f)), 2 * i + 1), 0) << i;
            }
            const std::string path = m_folder.File("long.sbd");
            ASSERT_TRUE(source.SaveStoryboard(path.c_str()));
            CSBDoc reader;
            // The loop runs four boards through the same host, so the messages are emptied to
            // judge this read alone.
            m_host.m_messages.clear();
            EXPECT_EQ(reader.InsertStoryboardFile(path.c_str(), 0), 2 * scenes - 1);
            EXPECT_TRUE(m_host.m_messages.empty()) << m_host.m_messages.front();
            INT read = 0;
            // Steps over even slots only, where the scenes are. Counting them shows that no scene
            // in the middle was lost, which the insert result alone would not tell.
            for (INT slot = 0; slot <= reader.GetLastIndex(); slot += 2)
                read += reader.GetStoryboard()->GetItem(slot) != nullptr;
            EXPECT_EQ(read, scenes);
        }
    }
    // A file naming 5,000 scenes is more than a storyboard holds: the
    // message says the limit.
    CProfile profile;
    // Count 9999 covers slots 0 to 9999, of which 5,000 are even and so could hold a scene.
    Frame(profile, "2.0", "9999", "0");
    CSBDoc doc;
    m_host.m_messages.clear();
    EXPECT_EQ(doc.InsertStoryboardFile(WriteProfile(profile, "five-thousand.sbd").c_str(), 0), 0);
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_NE(m_host.m_messages[0].find("at most 2047 scenes"), std::string::npos) << m_host.m_messages[0];
}

// The source has scenes on 0, 2, 4, 6, 8 and transitions on 1, 3, 5, 7. The range 3 to 6 is
// therefore transition, scene, transition, scene: it starts on an odd slot and must be placed on
// an odd slot again.
TEST_F(StoryboardDocumentTest, ARangeCopiedFromThreeToSixPastedAtFourLandsAtThree)
{
    CSBDoc source;
    Storyboard& board = *source.GetStoryboard();
    // The slot number is used as the red value, so a pasted scene can be recognised later by where
    // it came from.
    for (INT i = 0; i <= 8; i += 2)
        ASSERT_EQ(board.SetItem(ColourScene(RGB(i, 0, 0), 5.0), i), 0);
    for (INT i = 1; i < 8; i += 2)
        ASSERT_EQ(board.SetItem(new Transition(MakeEffect(33, 1.0f, 1.0f, 0.5f)), i), 0);
    std::unique_ptr<CProfile> range(source.BuildStoryboardProfile("", 3, 6));
    EXPECT_EQ(range->GetInt("Index", "First"), 3);
    EXPECT_EQ(range->GetInt("Index", "Count"), 3);
    EXPECT_TRUE(range->HasSection("Scene_3"));
    EXPECT_TRUE(range->HasSection("Scene_6"));
    ASSERT_TRUE(source.CopyToClipboard(3, 6));
    EXPECT_EQ(source.GetLastIndex(), 8);
    EXPECT_TRUE(source.CanPaste());

    CSBDoc target;
    FillSmallBoard(target);
    // The four copied slots go in at 3, and the empty slot 3 and the scene on 4 move to 7 and 8.
    // The last two characters of the layout, ".S", are these.
    target.Paste(3);
    // Raised to 4, then one slot back to fit the range's parity.
    EXPECT_EQ(Layout(target), "STSTSTS.S");
    const auto* pasted = static_cast<const Scene*>(target.GetItem(4));
    // RGB(4, 0, 0) marks the scene from slot 4 of the source: the second slot of the range, now
    // the second slot after 3.
    EXPECT_EQ(static_cast<const ColorMaterial*>(pasted->GetMaterial())->GetColor(), RGB(4, 0, 0));
    EXPECT_TRUE(target.IsStoryboardModified());
}

TEST_F(StoryboardDocumentTest, CutLeavesTheItemsWhenTheClipboardCannotTakeThem)
{
    CSBDoc doc;
    FillSmallBoard(doc);
    // Another thread holds the clipboard open.
    std::atomic<bool> opened{false};
    std::atomic<bool> release{false};
    // The clipboard can be open for one thread at a time, so while this thread holds it the
    // document cannot open it. The two flags make sure that the cut is tried after the opening and
    // before the closing.
    std::thread holder([&] {
        OpenClipboard(nullptr);
        opened = true;
        while (!release)
            std::this_thread::yield();
        CloseClipboard();
    });
    while (!opened)
        std::this_thread::yield();
    EXPECT_FALSE(doc.CutToClipboard(0, 2));
    release = true;
    // The thread is joined before the next cut, which guarantees that the clipboard is closed by
    // then and that the cut can succeed.
    holder.join();
    EXPECT_EQ(Layout(doc), "STS.S") << "nothing cut that is not on the clipboard";

    EXPECT_TRUE(doc.CutToClipboard(0, 1));
    // Cutting slots 0 and 1 closes the gap: the items from 2 and 4 move down by two to 0 and 2.
    EXPECT_EQ(Layout(doc), "S.S");
    CSBDoc other;
    // A null path makes the document read from the clipboard. The scene and the transition that
    // were cut come back as two slots.
    EXPECT_EQ(other.InsertStoryboardFile(nullptr, 0), 2);
    EXPECT_EQ(Layout(other), "ST");
}

TEST_F(StoryboardDocumentTest, ForeignClipboardBlocksAreRefused)
{
    CSBDoc doc;
    EmptyTheClipboard();
    EXPECT_FALSE(doc.CanPaste());
    EXPECT_EQ(doc.InsertStoryboardFile(nullptr, 0), CSBDoc::kCannotRead);

    const std::string profileText = "[Header]\r\nFileType=Kestrelon Storyboard\r\nVersion=2.0\r\n[Index]\r\n";
    // The block starts with a length of four bytes, low byte first. These bytes claim 65535, far
    // more than the text that follows, so the block is refused although the profile in it is well
    // formed.
    std::string wrongLength("\xFF\xFF\x00\x00", 4);
    PutOnClipboard(CF_DSPTEXT, wrongLength + profileText);
    EXPECT_FALSE(doc.CanPaste());
    EXPECT_EQ(doc.InsertStoryboardFile(nullptr, 0), CSBDoc::kCannotRead);

    // Not a profile of ours: another file type, the older version.
    auto prefixed = [](const std::string& text) {
        // Writes the length that belongs to the text: 300 bytes would give 2C 01 00 00, as 0x2C +
        // 0x01 * 256 = 300. The two upper bytes are fixed at 0, which is enough for texts below
        // 65536 bytes.
        const DWORD n = static_cast<DWORD>(text.size());
        return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), 0, 0} + text;
    };
    PutOnClipboard(CF_DSPTEXT, prefixed("[Header]\r\nFileType=Other\r\nVersion=2.0\r\n[Index]\r\n"));
    EXPECT_FALSE(doc.CanPaste());
    // With a good length the block gets as far as the header check, so the code is now
    // kBadFileType and not kCannotRead.
    EXPECT_EQ(doc.InsertStoryboardFile(nullptr, 0), CSBDoc::kBadFileType);
    PutOnClipboard(CF_DSPTEXT, prefixed("[Header]\r\nFileType=Kestrelon Storyboard\r\nVersion=1.0\r\n[Index]\r\n"));
    EXPECT_FALSE(doc.CanPaste());
    PutOnClipboard(CF_DSPTEXT, prefixed(profileText));
    EXPECT_TRUE(doc.CanPaste());

    // A file list goes to the strip's cell of the even slot.
    PutOnClipboard(CF_HDROP, std::string(24, '\0'));
    EXPECT_TRUE(doc.CanPaste());
    // Slot 5 is odd and is raised to 6 before the host is asked. The document itself stays empty,
    // as the drop is left to the host.
    doc.Paste(5);
    EXPECT_EQ(m_host.m_events, (std::vector<std::string>{"drop 6"}));
    EXPECT_TRUE(doc.IsStoryboardEmpty());
    EXPECT_TRUE(m_host.m_messages.empty());
}

// Seeded mutations of a real storyboard file: every one reads to a code or
// to items, never a crash, and a refused one leaves the document empty.
TEST_F(FullBoardTest, MutatedFilesNeverHarmTheReader)
{
    CSBDoc doc;
    FillFullBoard(doc);
    const std::string original = m_folder.File("seed.sbd");
    ASSERT_TRUE(doc.SaveStoryboard(original.c_str()));
    const std::string text = ReadFile(original);
    const std::string path = m_folder.File("mutant.sbd");
    // The seed is fixed, so that a failing round can be run again: the round number in the message
    // leads to the same changes.
    std::mt19937 random(20261211);
    const char* tokens[] = {"-1", "4095", "4096", "65535", "-2147483648", "99999999999", "1.0", "=", "[", "]",
                            "\r\n", "\\", ";", "Scene_", "$\\..\\..\\", "\xFF"};
    for (int round = 0; round < 300; ++round) {
        std::string mutant = text;
        const int edits = 1 + static_cast<int>(random() % 4);
        // The loop stops when the text has become empty, which the cut at a position of 0 can
        // bring about; a remainder by a size of 0 would be undefined.
        for (int e = 0; e < edits && !mutant.empty(); ++e) {
            const size_t at = random() % mutant.size();
            switch (random() % 5) {
            case 0:
                mutant[at] = static_cast<char>(random());
                break;
            case 1:
                mutant.erase(at, 1 + random() % 40);
                // The number of characters may reach past the end; erase then stops at the end of
                // the string.
                break;
            case 2:
                mutant.insert(at, tokens[random() % std::size(tokens)]);
                break;
            case 3:
                mutant.insert(at, mutant.substr(random() % mutant.size(), random() % 120));
                break;
            default:
                mutant.resize(at);
                break;
            }
        }
        m_folder.Write("mutant.sbd", mutant);
        CSBDoc reader;
        const INT result = reader.InsertStoryboardFile(path.c_str(), 0);
        // Any code from kCannotRead upward is accepted, with the largest possible number of slots
        // as the upper end. ASSERT stops at the first bad round, whose file is then still the one
        // on disk.
        ASSERT_GE(result, CSBDoc::kCannotRead) << round;
        ASSERT_LE(result, Storyboard::kMaxSlots) << round;
        if (result <= 0) {
            ASSERT_TRUE(reader.IsStoryboardEmpty()) << round;
        }
    }
}

// A duration or time stored negative (which reads as a huge unsigned
// field) or longer than a day leaves its item out, counted; a day is kept.
TEST_F(FullBoardTest, TimesOutsideADayLeaveTheirItemOut)
{
    CSBDoc source;
    FillFullBoard(source);
    const std::string saved = m_folder.File("board.sbd");
    ASSERT_TRUE(source.SaveStoryboard(saved.c_str()));
    struct Case {
        const char* name;
        const char* section;
        const char* entry;
        const char* value;
        INT dropped;
    };
    // The limits are tested from both sides: 24:00:00.000 is kept and a second more is not, and
    // 86400001 is one past the 24 * 60 * 60 * 1000 = 86400000 milliseconds of a day. A bad time in
    // a section that belongs to a scene, such as its title or motion, costs the whole scene,
    // counted once.
    const Case cases[] = {
        {"a colour scene lasting -1", "Scene_8", "Duration", "-1", 1},
        {"a colour scene lasting a day and a second", "Scene_8", "Duration", "24:00:01.000 ms", 1},
        {"a colour scene lasting a day", "Scene_8", "Duration", "24:00:00.000 ms", 0},
        {"a thumbnail at -1", "Scene_2", "ThumbnailTime", "-1", 1},
        {"a title starting at -1", "Scene_0Text0", "TextKeyStart", "-1", 1},
        {"a motion ending past a day", "Scene_4Motion0", "MotionKeyEnd", "25:00:00.000 ms", 1},
        {"an overlay's thumbnail at -1", "Scene_4Motion0", "ThumbnailTime", "-1", 1},
        {"a sound clip starting past a day", "Scene_0", "AudioStart_5", "86400001", 1},
        {"a transition's first side lasting -1", "Scene_1", "ADuration", "-1", 1},
        {"an overlap past a day", "Scene_3", "OverlapDuration", "25:00:00.000 ms", 1},
        {"a transition's second side lasting a day", "Scene_3", "BDuration", "24:00:00.000 ms", 0},
    };
    for (const Case& c : cases) {
        CSBDoc doc;
        ExpectOpenedWith(saved, c.name, c.section, c.entry, c.value, c.dropped, doc);
        for (INT i = 0; i <= doc.GetLastIndex(); ++i) {
            // Checks the items that were read, colour scenes put in by the merge included, so a
            // bad time that slipped through as a huge number would show in whichever slot it
            // landed.
            if (const StoryboardItem* item = doc.GetItem(i)) {
                EXPECT_LE(item->GetDuration().GetSeconds(), 24.0 * 60 * 60) << c.name << ", slot " << i;
            }
        }
    }
}

// A time whose text does not read as a time (empty, a word, a number with
// more after it, a NUL inside) leaves its item out, counted, instead of
// opening as a 0-second or a one-minute item; the texts the program writes
// read.
TEST_F(FullBoardTest, TimesThatDoNotReadLeaveTheirItemOut)
{
    CSBDoc source;
    FillFullBoard(source);
    const std::string saved = m_folder.File("board.sbd");
    ASSERT_TRUE(source.SaveStoryboard(saved.c_str()));
    struct Case {
        const char* name;
        const char* section;
        const char* entry;
        std::string value;
        INT dropped;
    };
    // The text with the NUL is written as two literals, because "\0" followed directly by 5 would
    // be read as one octal escape. Its 13 bytes are 4 before the NUL, the NUL itself and 8 after
    // it.
    const Case cases[] = {
        {"an empty duration", "Scene_8", "Duration", "", 1},
        {"a word", "Scene_8", "Duration", "five", 1},
        {"1e308", "Scene_8", "Duration", "1e308", 1},
        {"a NUL inside", "Scene_8", "Duration", std::string("00:0\0" "5.000 ms", 13), 1},
        {"a transition's side as a word", "Scene_3", "ADuration", "half", 1},
        {"a title's key time with junk after it", "Scene_0Text0", "TextKeyStart", "00:01.000 msx", 1},
        {"as the program writes it", "Scene_8", "Duration", "00:05.000 ms", 0},
        {"with hours", "Scene_8", "Duration", "01:00:05.000 ms", 0},
        {"with a divisor", "Scene_8", "Duration", "00:05.15/30", 0},
    };
    for (const Case& c : cases) {
        CSBDoc doc;
        ExpectOpenedWith(saved, c.name, c.section, c.entry, c.value, c.dropped, doc);
    }
}

// A file cut short (a partial copy or download) says how many of the items
// its index names it lost: every slot after the last section left, and a
// last section cut before its item could be read.
TEST_F(StoryboardDocumentTest, FilesCutShortCountTheItemsTheyLost)
{
    CSBDoc source;
    FillSmallBoard(source);
    // Fills the gap on slot 3, so that each of the slots 0 to 4 has a section. A cut before
    // section n then loses exactly 5 - n items, with no empty slot to blur the count.
    ASSERT_EQ(source.GetStoryboard()->SetItem(new Transition(MakeEffect(33, 1.0f, 1.0f, 0.5f)), 3), 0);
    ASSERT_EQ(Layout(source), "STSTS");
    const std::string saved = m_folder.File("whole.sbd");
    ASSERT_TRUE(source.SaveStoryboard(saved.c_str()));
    const std::string text = ReadFile(saved);

    // The file ends just before `marker`, or just after it when it is kept.
    struct Cut {
        const char* name;
        std::string marker;
        bool markerKept;
        INT lost;
    };
    // Cutting before [Scene_3] loses slots 3 and 4, and before [Scene_0] all five. In the last two
    // cases the section of slot 4 is there but its item cannot be read, so one is lost although
    // the file names it.
    const Cut cuts[] = {
        {"the whole file", "", false, 0},
        {"before the last section", "[Scene_4]", false, 1},
        {"before the second transition", "[Scene_3]", false, 2},
        {"before the first transition", "[Scene_1]", false, 4},
        {"right after the index", "[Scene_0]", false, 5},
        {"inside the last item's kind", "[Scene_4]\r\nItemType=Sc", true, 1},
        {"after the last item's kind", "[Scene_4]\r\nItemType=Scene\r\n", true, 1},
    };
    for (const Cut& cut : cuts) {
        m_host.m_messages.clear();
        std::string kept = text;
        // An empty marker stands for the uncut file. It is handled apart because find would report
        // it at position 0 and the kept text would be empty.
        if (!cut.marker.empty()) {
            const size_t at = text.find(cut.marker);
            ASSERT_NE(at, std::string::npos) << cut.name;
            kept = text.substr(0, at + (cut.markerKept ? cut.marker.size() : 0));
        }
        CSBDoc doc;
        // The index comes before the items and survives every one of these cuts, so the result is
        // 5 each time and the loss shows only in the dropped count.
        EXPECT_EQ(doc.InsertStoryboardFile(m_folder.Write("cut.sbd", kept).c_str(), 0), 5) << cut.name;
        EXPECT_EQ(doc.GetDroppedItemCount(), cut.lost) << cut.name;
        // The count comes last, after any message of the merge.
        EXPECT_EQ(m_host.m_messages.empty() ? std::string() : m_host.m_messages.back(),
                  cut.lost > 0 ? LeftOutMessage(cut.lost) : std::string())
            << cut.name;
    }

    // The clipboard carries its text whole: a range copied up to an empty
    // slot is not taken for a cut one.
    CSBDoc small;
    FillSmallBoard(small);
    // Slots 2 and 3 give count 1 but a single section, Scene_2. In a file, a missing last section
    // would be counted as lost; from the clipboard it is taken as the empty slot it is.
    ASSERT_TRUE(small.CopyToClipboard(2, 3));
    m_host.m_messages.clear();
    CSBDoc target;
    target.Paste(0);
    EXPECT_EQ(Layout(target), "S");
    EXPECT_EQ(target.GetDroppedItemCount(), 0);
    EXPECT_TRUE(m_host.m_messages.empty());
}

// AddScene reports what became of a scene: set into an empty slot, inserted before an occupied
// one, or refused. The scenes are created in the call itself, so after a refusal the test has no
// pointer left with which to delete them.
TEST_F(StoryboardDocumentTest, PlacementsTheStoryboardRefusesAreDeletedAndReported)
{
    CSBDoc doc;
    EXPECT_EQ(doc.AddScene(ColourScene(RGB(1, 1, 1), 2.0), 0), CSBDoc::kSceneSet);
    EXPECT_EQ(doc.AddScene(ColourScene(RGB(2, 2, 2), 2.0), 0), CSBDoc::kSceneInserted);
    EXPECT_EQ(doc.AddScene(ColourScene(RGB(3, 3, 3), 2.0), 4096), CSBDoc::kSceneRefused);
    EXPECT_EQ(doc.AddScene(nullptr, 2), CSBDoc::kSceneRefused);
    EXPECT_EQ(doc.AddSceneFromFile(3, "whatever.avi"), CSBDoc::kSceneRefused);
    EXPECT_EQ(Layout(doc), "S.S");
    // There were three refusals but two messages, so one of them is silent. A refusal is therefore
    // to be recognised by the code and not by a message.
    EXPECT_EQ(m_host.m_messages.size(), 2u);
    EXPECT_EQ(m_host.m_messages[0], Text(2029) + " | " + Text(2003) + " | 48");

    doc.SetPendingScene(ColourScene(RGB(4, 4, 4), 2.0));
    EXPECT_FALSE(doc.PlacePendingScene(4096));
    EXPECT_EQ(doc.GetPendingScene(), nullptr) << "the refused scene is not left pending";
    EXPECT_EQ(m_host.m_messages.size(), 3u);
    doc.SetPendingScene(ColourScene(RGB(5, 5, 5), 2.0));
    // Slot 2 is taken, so the pending scene is inserted there and the old one moves to 4.
    EXPECT_TRUE(doc.PlacePendingScene(2));
    EXPECT_EQ(Layout(doc), "S.S.S");
}

// A file under a video or picture name that nothing reads (a text file
// renamed ".avi") is refused with its message, dropped or imported, and
// never becomes a blank scene.
TEST_F(StoryboardDocumentTest, FilesNoReaderOpensAreRefusedWithTheirName)
{
    const std::string text = Touch("media/notes.avi", "not a film, just words\n");
    const std::string picture = Touch("media/notes.jpg", "not a picture either\n");
    const std::string video = ScriptedVideo("media/clip.avi", 2.0);
    CSBDoc doc;
    EXPECT_EQ(doc.AddSceneFromFile(0, text.c_str()), CSBDoc::kSceneRefused);
    EXPECT_EQ(doc.AddSceneFromFile(0, picture.c_str()), CSBDoc::kSceneRefused);
    // The good video still goes to slot 0 as kSceneSet, which shows that the two refusals before
    // it left no blank scene there.
    EXPECT_EQ(doc.AddSceneFromFile(0, video.c_str()), CSBDoc::kSceneSet);
    m_host.m_strChosen = text;
    m_host.m_nCurrentSlot = -1;
    // ImportMediaFile returns 0 here, just as it does for imports that succeed, so the layout and
    // the third message are what tells the refusal.
    EXPECT_EQ(doc.ImportMediaFile(), 0);
    EXPECT_EQ(Layout(doc), "S");
    ASSERT_EQ(m_host.m_messages.size(), 3u);
    EXPECT_EQ(m_host.m_messages[0], "The file " + text + " cannot be used as a scene. | <app> | 48");
    EXPECT_EQ(m_host.m_messages[1], "The file " + picture + " cannot be used as a scene. | <app> | 48");
    EXPECT_EQ(m_host.m_messages[2], m_host.m_messages[0]);
}

// Walks one document through a series of imports, each building on the layout left by the one
// before. Inserted scenes push later items up by two, so the transitions keep their odd slots.
TEST_F(StoryboardDocumentTest, ImportPlacesAtTheNextEvenSlot)
{
    const std::string video = ScriptedVideo("media/import.avi", 4.0);
    m_host.m_strChosen = video;

    CSBDoc doc;
    FillSmallBoard(doc);
    // Slot 1 is odd, so the video goes in at 2, and the scenes from 2 and 4 move to 4 and 6.
    m_host.m_nCurrentSlot = 1;
    EXPECT_EQ(doc.ImportMediaFile(), 0);
    EXPECT_EQ(Layout(doc), "STS.S.S") << "inserted at 2";
    EXPECT_STREQ(static_cast<const Scene*>(doc.GetItem(2))->GetMediaPath(), video.c_str());
    m_host.m_nCurrentSlot = -1;
    EXPECT_EQ(doc.ImportMediaFile(), 0);
    EXPECT_EQ(Layout(doc), "STS.S.S.S") << "last index 6 + 1 raised to 8";
    EXPECT_EQ(m_host.m_events, (std::vector<std::string>{"open dialog scn", "library " + video + " 00", "select 2",
                                                         "open dialog scn", "library " + video + " 00", "select 8"}));

    // A storyboard file is inserted whole; a missing or unusable file says so.
    CSBDoc source;
    FillSmallBoard(source);
    const std::string board = m_folder.File("import.SBD");
    ASSERT_TRUE(source.SaveStoryboard(board.c_str()));
    m_host.m_strChosen = board;
    // Slot 9 is raised to 10. The board of five slots fills 10 to 14 and slot 9 stays empty, the
    // dot before the second "STS".
    m_host.m_nCurrentSlot = 9;
    EXPECT_EQ(doc.ImportMediaFile(), 0);
    EXPECT_EQ(Layout(doc), "STS.S.S.S.STS.S");
    m_host.m_strChosen = m_folder.File("gone.avi");
    EXPECT_EQ(doc.ImportMediaFile(), 0);
    const std::string junk = m_folder.Write("junk.xyz", "junk");
    m_host.m_strChosen = junk;
    EXPECT_EQ(doc.ImportMediaFile(), 0);
    // Windows Media and RealMedia video is produced by pass-through only.
    const std::string windowsMedia = ScriptedVideo("media/clip.wmv", 4.0);
    m_host.m_strChosen = windowsMedia;
    EXPECT_EQ(doc.ImportMediaFile(), 0);
    ASSERT_EQ(m_host.m_messages.size(), 3u);
    EXPECT_EQ(m_host.m_messages[0], "The file " + m_folder.File("gone.avi") + " does not exist. | <app> | 48");
    EXPECT_EQ(m_host.m_messages[1], "The file " + junk + " cannot be used as a scene. | <app> | 48");
    EXPECT_EQ(m_host.m_messages[2], "The file " + windowsMedia + " cannot be used as a scene. | <app> | 48");
    // A refused import may not leave its scene behind, or a later PlacePendingScene would place a
    // file the user was told cannot be used.
    EXPECT_EQ(doc.GetPendingScene(), nullptr);
    EXPECT_EQ(Layout(doc), "STS.S.S.S.STS.S");
}

// On an empty board neither side of slot 1 has a scene. InitTransitionDurations then switches both
// sides to a colour and gives them 5 s, in place of the 2 s set before, and ApplyTransition
// creates two colour scenes of that length.
TEST_F(StoryboardDocumentTest, ATransitionOnSlotOneOfAnEmptyBoardGetsColourScenes)
{
    CSBDoc doc;
    TransitionEffect* effect = MakeEffect(33, 2.0f, 2.0f, 0.0f);
    effect->SetAUseColor(0);
    effect->SetBUseColor(0);
    doc.InitTransitionDurations(effect, 1);
    EXPECT_FLOAT_EQ(effect->GetADuration(), 5.0f);
    EXPECT_FLOAT_EQ(effect->GetBDuration(), 5.0f);
    EXPECT_EQ(effect->GetAUseColor(), 1);
    EXPECT_EQ(effect->GetBUseColor(), 1);
    EXPECT_FLOAT_EQ(effect->GetOverlapDuration(), 1.0f);
    doc.ApplyTransition(effect, 1, FALSE);
    EXPECT_EQ(Layout(doc), "STS");
    for (INT slot : {0, 2}) {
        const auto* scene = static_cast<const Scene*>(doc.GetItem(slot));
        EXPECT_EQ(scene->GetMediaKind(), Scene::kMediaColor);
        EXPECT_DOUBLE_EQ(scene->GetDuration().GetSeconds(), 5.0);
    }
    // The document stores the very object it was given, so the caller must not delete the effect
    // afterwards, and reading it here is still valid.
    EXPECT_EQ(doc.GetTransitionEffect(1), effect);
    EXPECT_FLOAT_EQ(effect->GetOverlapDuration(), 1.0f);

    // Family 0 or slot 0 empties the slot.
    doc.ApplyTransition(nullptr, 1, FALSE);
    EXPECT_EQ(Layout(doc), "S.S");
    // Slot 2 is even and belongs to a scene, so the call leaves the layout as it is.
    doc.ApplyTransition(MakeEffect(33, 1.0f, 1.0f, 1.0f), 2, FALSE);
    EXPECT_EQ(Layout(doc), "S.S");
}

// A side of a transition can be no longer than its scene less the overlap at the scene's other
// end, and the overlap no longer than the shorter side. The 4 s scene on slot 2 is shared with the
// transition on slot 1, which already takes 1.5 s of it.
TEST_F(StoryboardDocumentTest, TransitionsAreClampedToWhatTheirScenesLeave)
{
    CSBDoc doc;
    Storyboard& board = *doc.GetStoryboard();
    ASSERT_EQ(board.SetItem(ColourScene(RGB(0, 0, 0), 5.0), 0), 0);
    ASSERT_EQ(board.SetItem(new Transition(MakeEffect(33, 2.0f, 2.0f, 1.5f)), 1), 0);
    ASSERT_EQ(board.SetItem(ColourScene(RGB(0, 0, 0), 4.0), 2), 0);
    ASSERT_EQ(board.SetItem(ColourScene(RGB(0, 0, 0), 10.0), 4), 0);
    TransitionEffect* effect = MakeEffect(33, 5.0f, 5.0f, 3.0f);
    doc.ApplyTransition(effect, 3, FALSE);
    EXPECT_FLOAT_EQ(effect->GetADuration(), 2.5f) << "4 s less the 1.5 s on the far side";
    // The scene on slot 4 has 10 s and no transition after it, so the 5 s asked for fit. The
    // overlap of 3 s is then cut to the 2.5 s of the first side.
    EXPECT_FLOAT_EQ(effect->GetBDuration(), 5.0f);
    EXPECT_FLOAT_EQ(effect->GetOverlapDuration(), 2.5f);

    // An effect on the stack serves here, since this call and ClampTransition only adjust the
    // object; neither puts it on the board.
    TransitionEffect init(TransitionCatalog::FindRowById(33));
    doc.InitTransitionDurations(&init, 3);
    EXPECT_FLOAT_EQ(init.GetADuration(), 4.0f - 1.5f);
    // Initialising takes all that the scenes offer, 10 s on this side, where clamping above kept
    // the 5 s that had been asked for. Both sides have a scene, so no colour is switched on.
    EXPECT_FLOAT_EQ(init.GetBDuration(), 10.0f);
    EXPECT_EQ(init.GetAUseColor(), 0);

    // No scene after a transition: no overlap.
    TransitionEffect lone(TransitionCatalog::FindRowById(33));
    lone.SetOverlapDuration(2.0f);
    doc.ClampTransition(&lone, 5);
    EXPECT_FLOAT_EQ(lone.GetOverlapDuration(), 0.0f);
}

TEST_F(StoryboardDocumentTest, ClampingAllSkipsATrailingTransitionAndLaysTheItemsOutAgain)
{
    CSBDoc doc;
    Storyboard& board = *doc.GetStoryboard();
    ASSERT_EQ(board.SetItem(ColourScene(RGB(0, 0, 0), 5.0), 0), 0);
    ASSERT_EQ(board.SetItem(new Transition(MakeEffect(33, 2.0f, 2.0f, 2.0f)), 1), 0);
    ASSERT_EQ(board.SetItem(ColourScene(RGB(0, 0, 0), 5.0), 2), 0);
    ASSERT_EQ(board.SetItem(new Transition(MakeEffect(33, 2.0f, 2.0f, 0.25f)), 3), 0);
    board.RecomputeTimes();
    // The first scene lasts 5 s and the overlap is 2 s, so the next one starts at 5 - 2 = 3 s.
    EXPECT_EQ(doc.GetItem(2)->GetStart().GetMilliseconds(), 3000);

    // The scene after the first transition gets shorter than its overlap.
    static_cast<Scene*>(doc.GetItem(2))->SetDuration(Seconds(1.0));
    // Shortening a scene directly does not touch the transitions beside it. The overlap is still 2
    // s here, longer than the scene, until the clamping below.
    board.RecomputeTimes();
    EXPECT_EQ(doc.ClampAllTransitions(), 3);
    // 1 s less the 0.25 s of the transition on its far side.
    EXPECT_FLOAT_EQ(doc.GetTransitionEffect(1)->GetOverlapDuration(), 0.75f);
    EXPECT_FLOAT_EQ(doc.GetTransitionEffect(3)->GetOverlapDuration(), 0.25f) << "the trailing one is skipped";
    // 5 s less the new overlap of 0.75 s. The clamping has to work out the times again itself, as
    // the test does not ask for it.
    EXPECT_EQ(doc.GetItem(2)->GetStart().GetMilliseconds(), 4250) << "times follow the shorter overlap";

    // Stills and colour scenes get the given length (0: one second).
    doc.SetStillSceneDurations(0.0, TRUE);
    for (INT slot : {0, 2})
        EXPECT_DOUBLE_EQ(doc.GetItem(slot)->GetDuration().GetSeconds(), 1.0);
    EXPECT_TRUE(doc.RangeHasStillScenes(FALSE));
    EXPECT_TRUE(doc.IsStoryboardModified());
    EXPECT_FLOAT_EQ(doc.GetTransitionEffect(1)->GetOverlapDuration(), 0.75f);
    // Both scenes now last 1 s, so the second starts at 1 - 0.75 = 0.25 s.
    EXPECT_EQ(doc.GetItem(2)->GetStart().GetMilliseconds(), 250);
    EXPECT_FALSE(CSBDoc().RangeHasStillScenes(FALSE));

    // With a selection only the selected scenes change.
    m_host.m_nSelectionFirst = 2;
    // The selection ends far past the last item; the slots beyond the board are simply not there
    // to change.
    m_host.m_nSelectionLast = 40;
    doc.SetStillSceneDurations(3.0, FALSE);
    EXPECT_DOUBLE_EQ(doc.GetItem(0)->GetDuration().GetSeconds(), 1.0);
    EXPECT_DOUBLE_EQ(doc.GetItem(2)->GetDuration().GetSeconds(), 3.0);
}

// Runs the result codes of a production through ShowProduceResult. Only 0 counts as success and
// returns 1. The codes -97 and -96 fail without a message, and codes with no text of their own,
// such as 1 and -1, share message 2043.
TEST_F(StoryboardDocumentTest, ProduceResultsShowTheirMessages)
{
    CSBDoc doc;
    struct Case {
        INT code;
        INT message;
    };
    for (const Case& c : {Case{0, 0}, {-97, 0}, {-96, 0}, {-94, 2043}, {257, 2031}, {258, 2032}, {259, 2033},
                          {260, 2034}, {261, 2035}, {262, 2036}, {263, 2037}, {-100, 2038}, {-99, 3011},
                          {-98, 2040}, {-95, 2042}, {-93, 2046}, {1, 2043}, {-1, 2043}}) {
        m_host.m_messages.clear();
        EXPECT_EQ(doc.ShowProduceResult(c.code, 1), c.code == 0 ? 1 : 0) << c.code;
        if (c.message == 0) {
            EXPECT_TRUE(m_host.m_messages.empty()) << c.code;
        } else {
            ASSERT_EQ(m_host.m_messages.size(), 1u) << c.code;
            EXPECT_EQ(m_host.m_messages[0], Text(c.message) + " | " + Text(2044) + " | " + std::to_string(0x1040))
                << c.code;
        }
    }
}

TEST_F(StoryboardDocumentTest, ProduceRunsTheProducerOverTheBoardOrTheSelection)
{
    CSBDoc doc;
    FillSmallBoard(doc);
    m_host.m_strOutput = m_folder.File("movie.avi");
    EXPECT_EQ(doc.Produce(), 1);
    // The order matters: the buttons are switched before the producer starts and back at the very
    // end, and the library gets the output only after "produce". Without a selection the range is
    // 0 to 32767, an end beyond the last possible slot.
    EXPECT_EQ(m_host.m_events, (std::vector<std::string>{"buttons 11", "prepare 0 0 0 32767", "produce",
                                                         "library " + m_host.m_strOutput + " 10", "slider 1",
                                                         "buttons 00"}));

    m_host.m_events.clear();
    doc.GetProductionSettings()->m_bSelectionOnly = 1;
    m_host.m_nSelectionFirst = 2;
    m_host.m_nSelectionLast = 4;
    m_host.m_nPrepareResult = 259;
    // Prepare answers 259, so there is neither a "produce" nor a "library" event, but the slider
    // and the buttons are still put back. The code leads to message 2033, the same as in
    // ShowProduceResult.
    EXPECT_EQ(doc.Produce(), 0);
    EXPECT_EQ(m_host.m_events,
              (std::vector<std::string>{"buttons 11", "prepare 0 1 2 4", "slider 1", "buttons 00"}));
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_host.m_messages[0].rfind(Text(2033), 0), 0u);

    EXPECT_EQ(doc.SaveRangeToLibrary(1, 3), 0);
    EXPECT_EQ(m_host.m_events.back(), "save range 1 3");
}

// A storyboard saved beside its media folder and opened by a relative name
// from the folder above (as from a terminal) finds its media where it lies.
TEST_F(StoryboardDocumentTest, AStoryboardOpenedByARelativeNameFindsItsMedia)
{
    const std::string clip = ScriptedVideo("media/clip.avi", 6.0);
    std::filesystem::create_directories(m_folder.File("out"));
    CSBDoc doc;
    ASSERT_EQ(doc.GetStoryboard()->SetItem(new Scene(clip.c_str()), 0), 0);
    ASSERT_TRUE(doc.SaveStoryboard(m_folder.File("out/film.SBD").c_str()));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.Path());
    CSBDoc reader;
    const INT inserted = reader.InsertStoryboardFile("out/film.SBD", 0);
    // The old folder is restored before anything is checked. A failed ASSERT leaves the test at
    // once, and the tests after it would otherwise run in the wrong folder.
    std::filesystem::current_path(previous);
    EXPECT_EQ(inserted, 1);
    const auto* scene = static_cast<const Scene*>(reader.GetItem(0));
    ASSERT_NE(scene, nullptr);
    // Compared as canonical paths, since the document may have resolved links in the path of the
    // temporary folder.
    EXPECT_EQ(std::filesystem::path(scene->GetMediaPath()), std::filesystem::canonical(clip));
    EXPECT_FALSE(scene->IsMediaMissing());
    EXPECT_TRUE(m_host.m_messages.empty());
}

// Renames a file that three places use, two scenes and an overlay, through the save dialog of the
// host. The attempts that must change nothing come first, while the original file is still there
// to be checked.
TEST_F(StoryboardDocumentTest, RenamingMediaMovesTheFileAndEveryUserFollows)
{
    const std::string clip = ScriptedVideo("media/clip.avi", 6.0);
    CSBDoc doc;
    Storyboard& board = *doc.GetStoryboard();
    ASSERT_EQ(board.SetItem(new Scene(clip.c_str()), 0), 0);
    ASSERT_EQ(board.SetItem(new Scene(clip.c_str()), 2), 0);
    // An overlay of the same file follows too.
    auto* colour = ColourScene(RGB(0, 0, 0), 5.0);
    colour->SetMotionEffect(MotionEffect());
    ASSERT_EQ(colour->SetOverlayMedia(clip.c_str()), 1);
    ASSERT_EQ(board.SetItem(colour, 4), 0);
    // Placing the items set the flag; it is cleared so that the failed attempts can be seen to
    // leave it alone and the successful one to set it.
    board.SetModified(FALSE);

    // Cancel, the same name, and a name in a folder that does not exist
    // change nothing.
    doc.RenameSceneMedia(0);
    m_host.m_strChosen = clip;
    doc.RenameSceneMedia(0);
    m_host.m_strChosen = m_folder.File("nowhere/clip.avi");
    doc.RenameSceneMedia(0);
    EXPECT_STREQ(static_cast<const Scene*>(doc.GetItem(0))->GetMediaPath(), clip.c_str());
    // Three attempts but one message: cancelling and choosing the same name are silent, and only
    // the folder that does not exist is reported.
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_host.m_messages[0], "The file " + clip + " cannot be renamed. | <app> | 0");
    EXPECT_FALSE(doc.IsStoryboardModified());
    EXPECT_EQ(m_host.m_events[0], "save dialog *.avi " + clip + " *.avi|*.avi||");

    const std::string renamed = m_folder.File("media/holiday.avi");
    m_host.m_strChosen = renamed;
    doc.RenameSceneMedia(0);
    EXPECT_TRUE(std::filesystem::exists(renamed));
    EXPECT_FALSE(std::filesystem::exists(clip));
    for (INT slot : {0, 2})
        EXPECT_STREQ(static_cast<const Scene*>(doc.GetItem(slot))->GetMediaPath(), renamed.c_str()) << slot;
    CStringList paths;
    doc.CollectMediaPaths(&paths);
    std::vector<std::string> collected;
    for (POSITION p = paths.GetHeadPosition(); p != nullptr;)
        collected.push_back(static_cast<LPCSTR>(paths.GetNext(p)));
    // Each use is listed, without removing duplicates, so the count of 3 shows that the overlay
    // was changed along with the two scenes.
    EXPECT_EQ(std::count(collected.begin(), collected.end(), renamed), 3) << "two scenes and the overlay";
    EXPECT_EQ(std::count(collected.begin(), collected.end(), clip), 0);
    EXPECT_EQ(m_host.m_events.back(), "renamed " + clip + " " + renamed);
    EXPECT_TRUE(doc.IsStoryboardModified());
}

// The audio clips of a renamed file follow it too, on every scene and
// track, while clips of other files stay.
TEST_F(StoryboardDocumentTest, RenamingMediaRepointsTheAudioClipsThatPlayIt)
{
    std::filesystem::create_directories(m_folder.File("media"));
    const std::string sound = WriteSound("media/voice.wav", {media_fixtures::SoundKind::Wav16, 11025, 1, 2.0});
    const std::string other = WriteSound("media/music.wav", {media_fixtures::SoundKind::Wav16, 11025, 1, 2.0});
    CSBDoc doc;
    Storyboard& board = *doc.GetStoryboard();
    // A scene whose media is the sound file itself (no import makes one, but
    // a storyboard file may name any file as a scene's media).
    auto* own = new Scene(new VideoMaterial(sound.c_str(), 25.0, 0, CMediaTime(), Seconds(2.0), 1));
    ASSERT_STREQ(own->GetMediaPath(), sound.c_str());
    ASSERT_EQ(board.SetItem(own, 0), 0);
    auto* colour = ColourScene(RGB(0, 0, 0), 5.0);
    ASSERT_EQ(board.SetItem(colour, 2), 0);
    // The file is used on tracks of two scenes, and twice on the second one, so a search that
    // stopped at the first match would be found out. Track 5 holds another file as the
    // counter-check.
    for (auto [scene, track, path] : {std::tuple{own, 1, sound}, {colour, 0, sound}, {colour, 3, sound},
                                      {colour, 5, other}}) {
        AudioClipList list;
        ASSERT_NE(list.AddFile(path.c_str(), nullptr, nullptr), nullptr) << path;
        scene->GetAudio()->SetTrack(track, &list);
    }
    auto clipPath = [](Scene* scene, INT track) {
        return std::string(scene->GetAudio()->GetTrack(track)->GetAt(0)->GetSourcePath());
    };

    const std::string renamed = m_folder.File("media/speech.wav");
    m_host.m_strChosen = renamed;
    doc.RenameSceneMedia(0);
    ASSERT_TRUE(std::filesystem::exists(renamed));
    EXPECT_FALSE(std::filesystem::exists(sound));
    EXPECT_TRUE(m_host.m_messages.empty());
    EXPECT_STREQ(own->GetMediaPath(), renamed.c_str());
    EXPECT_EQ(clipPath(own, 1), renamed);
    EXPECT_EQ(clipPath(colour, 0), renamed);
    EXPECT_EQ(clipPath(colour, 3), renamed);
    EXPECT_EQ(clipPath(colour, 5), other) << "a clip of another file stays";
    EXPECT_EQ(m_host.m_events.back(), "renamed " + sound + " " + renamed);
}

// RelinkMedia changes what the document points to without moving a file, so both the old and the
// new file exist beforehand. Given a sound path it repoints audio clips; given a video path it
// repoints scenes and leaves the clips alone.
TEST_F(StoryboardDocumentTest, RelinkTreatsAudioAndVideoPathsApart)
{
    const std::string sound = ScriptedSound("media/voice.wav", 3.0, Pcm(1, 22050, 16));
    const std::string other = ScriptedSound("media/other.wav", 3.0, Pcm(1, 22050, 16));
    CSBDoc doc;
    auto* scene = ColourScene(RGB(0, 0, 0), 5.0);
    AudioClipList list;
    ASSERT_NE(list.AddFile(sound.c_str(), nullptr, nullptr), nullptr);
    scene->GetAudio()->SetTrack(0, &list);
    ASSERT_EQ(doc.GetStoryboard()->SetItem(scene, 0), 0);
    doc.RelinkMedia(sound.c_str(), other.c_str(), 0, -1);
    CStringList paths;
    EXPECT_EQ(doc.CollectMediaPaths(&paths), 0);
    bool found = false;
    for (POSITION p = paths.GetHeadPosition(); p != nullptr;)
        found = found || std::string(static_cast<LPCSTR>(paths.GetNext(p))) == other;
    EXPECT_TRUE(found);
    EXPECT_EQ(doc.DropMediaThumbnails(sound.c_str()), 1);
    // The path is used only by an audio clip, so no scene counts as using it as its media and
    // there is nothing to refresh.
    EXPECT_FALSE(doc.RefreshScenesUsingMedia(sound.c_str(), 0, -1));

    // A video path: the scenes using it up to the last index given follow,
    // the path compared without regard to case.
    const std::string clip = ScriptedVideo("media/clip.avi", 4.0);
    const std::string moved = ScriptedVideo("media/moved.avi", 4.0);
    ASSERT_EQ(doc.GetStoryboard()->SetItem(new Scene(clip.c_str()), 2), 0);
    ASSERT_EQ(doc.GetStoryboard()->SetItem(new Scene(clip.c_str()), 4), 0);
    auto mediaOf = [&](INT slot) { return std::string(static_cast<const Scene*>(doc.GetItem(slot))->GetMediaPath()); };
    // The last two arguments bound the slots, both ends included: 0 to 2 reaches the scene on slot
    // 2 but not the one on 4. A last index of -1, as used below, means to the end.
    doc.RelinkMedia(clip.c_str(), moved.c_str(), 0, 2);
    EXPECT_EQ(mediaOf(2), moved);
    EXPECT_EQ(mediaOf(4), clip) << "beyond the last index given";
    CString upper = clip.c_str();
    upper.MakeUpper();
    doc.RelinkMedia(upper, moved.c_str(), 0, -1);
    EXPECT_EQ(mediaOf(4), moved);
    EXPECT_EQ(std::string(scene->GetAudio()->GetTrack(0)->GetAt(0)->GetSourcePath()), other) << "clips stay";
    EXPECT_TRUE(doc.RefreshScenesUsingMedia(moved.c_str(), 0, -1));
}

TEST_F(StoryboardDocumentTest, TheDefaultTextStyleCarriesTheFont)
{
    CSBDoc doc;
    TextEffect styled;
    // Height, weight and face name are set to values chosen to stand out, so that a fresh effect
    // that shows them can only have them from the stored style.
    styled.m_lf.lfHeight = 42;
    styled.m_lf.lfWeight = 700;
    styled.m_lf.lfFaceName[0] = u'Q';
    styled.m_lf.lfFaceName[1] = 0;
    doc.SetDefaultTextStyle(&styled);
    TextEffect fresh;
    doc.ApplyDefaultTextStyle(&fresh);
    EXPECT_EQ(fresh.m_lf.lfHeight, 42);
    EXPECT_EQ(fresh.m_lf.lfWeight, 700);
    EXPECT_EQ(fresh.m_lf.lfFaceName[0], u'Q');
    EXPECT_EQ(CSBDoc().GetCellWidth(3), 36 + 40) << "76 for a transition cell without a strip";
}

TEST_F(StoryboardDocumentTest, TheTemplateOpensAFileHiddenAndTheDocumentIsDynamic)
{
    CRuntimeClass* documentClass = RUNTIME_CLASS(CSBDoc);
    // Created through the runtime class, the way a document template does it, which needs no more
    // than the class entry. Deleting through CObject is correct because its destructor is virtual.
    std::unique_ptr<CObject> made(documentClass->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CDocument)));
    EXPECT_STREQ(documentClass->m_lpszClassName, "CSBDoc");
    EXPECT_FALSE(static_cast<CSBDoc*>(made.get())->OnOpenDocument("a.sbd")) << "no main window";
}

TEST_F(StoryboardDocumentTest, TheLibraryTravelsWithTheStoryboardWhenTheSettingSaysSo)
{
    CSBDoc doc;
    FillSmallBoard(doc);
    m_host.m_strLibraryPath = m_folder.File("libraries/Holiday.kll");
    const std::string plain = m_folder.File("plain.sbd");
    ASSERT_TRUE(doc.SaveStoryboard(plain.c_str()));
    CProfile saved;
    ASSERT_EQ(saved.Load(plain.c_str()), CProfile::kOk);
    EXPECT_FALSE(saved.HasEntry("Header", "LibraryName"));

    // This shell setting decides whether a save writes the library entries; the first save above
    // was made without it and has none.
    m_shell.m_nNewMediaAudio = 1;
    const std::string with = m_folder.File("with-library.sbd");
    ASSERT_TRUE(doc.SaveStoryboard(with.c_str()));
    ASSERT_EQ(saved.Load(with.c_str()), CProfile::kOk);
    EXPECT_STREQ(saved.GetValue("Header", "LibraryName"), "Holiday.kll");
    // In a file the folder of the storyboard is written as "$", so the folder can be moved
    // together with its library. The profile built with an empty folder name has nothing to
    // shorten against and keeps the full path.
    EXPECT_STREQ(saved.GetValue("Header", "LibraryPath"), "$\\libraries\\Holiday.kll");
    std::unique_ptr<CProfile> clip(doc.BuildStoryboardProfile("", 0, 2));
    EXPECT_STREQ(clip->GetValue("Header", "LibraryPath"), m_host.m_strLibraryPath.c_str()) << "full path";

    CSBDoc reader;
    EXPECT_EQ(reader.InsertStoryboardFile(with.c_str(), 0), 5);
    // The reader turned "$" back into the folder of the file, so the host is asked for the full
    // path again. Saving and copying caused no events of their own.
    EXPECT_EQ(m_host.m_events, (std::vector<std::string>{"open library " + m_host.m_strLibraryPath + " Holiday.kll"}));
}

TEST_F(StoryboardDocumentTest, PastingAtAnOddSlotInsertsAtTheNextEvenOne)
{
    CSBDoc source;
    FillSmallBoard(source);
    ASSERT_TRUE(source.CopyToClipboard(0, 1));
    CSBDoc doc;
    FillSmallBoard(doc);
    // The range begins with a scene, so slot 3 is raised to 4 and stays there; a range that begins
    // with a transition would go back by one. The two slots go in at 4 and the scene from 4 moves
    // to 6.
    doc.Paste(3);
    EXPECT_EQ(Layout(doc), "STS.STS");
}

// Three ways lead to the same sheet, and each fills in only its own part: a transition, a scene,
// or a path as the title. The two calls that return FALSE must not reach the host, so the list has
// three entries for five calls.
TEST_F(StoryboardDocumentTest, ThePropertiesSheetGetsTheSceneTheTransitionOrThePath)
{
    CSBDoc doc;
    FillSmallBoard(doc);
    const std::string caption = Text(61469);
    EXPECT_FALSE(doc.EditCurrentItemProperties()) << "no current slot";
    m_host.m_nCurrentSlot = 1;
    EXPECT_TRUE(doc.EditCurrentItemProperties());
    EXPECT_TRUE(doc.EditItemProperties(static_cast<Scene*>(doc.GetItem(0))));
    EXPECT_FALSE(doc.EditMediaProperties(""));
    EXPECT_TRUE(doc.EditMediaProperties("/media/a.avi"));
    EXPECT_EQ(m_host.m_events, (std::vector<std::string>{"properties " + caption + " [] - transition",
                                                         "properties " + caption + " [] scene -",
                                                         "properties " + caption + " [/media/a.avi] - -"}));
}

TEST_F(StoryboardDocumentTest, ATrueColourDisplayNeedsNoPalette)
{
    CSBDoc doc;
    // The result is 1 even with no window given, and releasing afterwards must be harmless.
    EXPECT_EQ(doc.RealizePalette(nullptr), 1);
    doc.ReleasePalette();
}

// The program's untranslated module names every part of a scene file, so
// a scene file whose media exists passes the check and one whose media has
// gone names it.
TEST_F(StoryboardDocumentTest, SceneFilesOfTheProgramsOwnNamesPassTheMediaCheck)
{
    const std::string still = m_folder.File("picture.bmp");
    ASSERT_TRUE(media_fixtures::WriteStill(still, media_fixtures::StillKind::Bmp24, 16, 16));
    Scene scene(still.c_str());
    ASSERT_TRUE(scene.IsValid());
    CProfile profile;
    const std::string header = KeyName(1104);
    profile.SetSection(header.c_str());
    profile.SetValue(header.c_str(), KeyName(1106).c_str(), KeyName(1121).c_str());
    profile.SetValue(header.c_str(), KeyName(1107).c_str(), KeyName(1122).c_str());
    // The scene is written by hand under a header of scene-file type and version, as the
    // storyboard save would give it the type of a storyboard.
    scene.Save(m_folder.Path().c_str(), &profile, KeyName(1113).c_str());
    const std::string path = WriteProfile(profile, "picture.scn");

    INT ok = 0;
    CString missing;
    EXPECT_EQ(CMediaFile(path.c_str()).CheckSceneMedia(&ok, missing), CMediaFile::kOk);
    EXPECT_EQ(ok, 1);
    // With the picture gone the same file must now report 0 and name the full path, although the
    // scene was saved relative to a given folder. The return value of this second call is not
    // judged.
    std::filesystem::remove(still);
    CMediaFile(path.c_str()).CheckSceneMedia(&ok, missing);
    EXPECT_EQ(ok, 0);
    EXPECT_STREQ(missing, still.c_str());
}

} // namespace
