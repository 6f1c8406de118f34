// The track table: the silent stand-in for a scene without sound, adding,
// removing and pasting tracks, and the list rows of the records.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "Platform/Win/User/User.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Document/TransitionParams.h"
#include "Win32/Sb/Panels/AudioTrackTable.h"
#include "Win32/Sb/Panels/tests/AudioTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

using outside_testing::Tone;
using outside_testing::WavLayout;
using outside_testing::WriteWav;
using testing_support::ReadFile;

// Copies four bytes from any offset, so alignment does not matter, and reads them in the machine's
// own order, which has to be little-endian as in a RIFF file. There is no bounds check: callers
// must first know that the string reaches at + 4.
uint32_t U32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

class AudioTrackTableTest : public testing::Test {
protected:
    void SetUp() override { audio_test::UsePlatform(); }
    // Half a second of tone: 5,512 samples at 11,025 a second. The write is checked with EXPECT
    // because ASSERT can only be used in a function that returns nothing.
    CString ToneFile(const std::string& name)
    {
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(WriteWav(path, WavLayout{}, Tone(440, 11025, 5512, 8000)));
        return CString(path.c_str());
    }
    testing_support::TempDir m_dir;
};

TEST_F(AudioTrackTableTest, TheSilentStandInIsAsLongAsTheScene)
{
    struct Case {
        INT ms;
        uint32_t dataBytes;
    };
    // 1,016 ms: 60 whole blocks and the 1,044 frames after them.
    const Case cases[] = {{1000, 176400}, {1016, 44805 * 4}, {0, 0}, {10, 441 * 4}};
    for (const Case& c : cases) {
        // The cases share one name, so each write must replace the file before it: the 0 ms case
        // has to leave 46 bytes, not the tail of the 1,016 ms file. The order of the cases matters
        // for that.
        const std::string path = m_dir.File("silence.wav");
        ASSERT_EQ(AudioTrackTable::WriteSilentWav(CString(path.c_str()), c.ms), 1) << c.ms;
        const std::string bytes = ReadFile(path);
        // 46 bytes come before the samples: 12 for RIFF, size and WAVE, 8 + 18 for the format
        // chunk, 8 for the data chunk's header. Later reads at fixed offsets rely on this check.
        ASSERT_EQ(bytes.size(), 46u + c.dataBytes) << c.ms;
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 26 for the whole format
        // chunk, 8 for the data header, then the samples.
        EXPECT_EQ(U32(bytes, 4), 4u + 26 + 8 + c.dataBytes);
        EXPECT_EQ(bytes.substr(12, 4), "fmt ");
        EXPECT_EQ(U32(bytes, 16), 18u);
        EXPECT_EQ(U32(bytes, 24), 44100u);
        EXPECT_EQ(bytes.substr(38, 4), "data");
        EXPECT_EQ(U32(bytes, 42), c.dataBytes);
        // For 0 ms the search starts at the very end of the file and finds nothing, which is the
        // wanted answer too.
        EXPECT_EQ(bytes.find_first_not_of('\0', 46), std::string::npos);
    }
}

TEST_F(AudioTrackTableTest, ASilentWavThatCannotBeWrittenIsNotLeftBehind)
{
    const std::string path = m_dir.File("missing-folder/silence.wav");
    EXPECT_EQ(AudioTrackTable::WriteSilentWav(CString(path.c_str()), 1000), 0);
    EXPECT_TRUE(ReadFile(path).empty());

    // The disk fills after 20,000 bytes: a block write fails part way, and
    // no truncated silence is left to stand in for the scene's sound.
    const std::string full = m_dir.File("full.wav");
    // Starts at -1 so that the 0 expected below can only come from the call.
    INT written = -1;
    {
        // A full second needs 46 + 176,400 bytes, far over the limit. The limit has its own block
        // so that it ends before the checks.
        testing_support::FileSizeLimit limit(20000);
        ASSERT_TRUE(limit.Active());
        written = AudioTrackTable::WriteSilentWav(CString(full.c_str()), 1000);
    }
    EXPECT_EQ(written, 0);
    EXPECT_FALSE(std::filesystem::exists(full));
}

TEST_F(AudioTrackTableTest, ARemovedTrackMovesTheLaterOnesUpAndCanBePastedBack)
{
    AudioTrackTable table;
    const char* const names[] = {"t1.wav", "t2.wav", "t3.wav", "t4.wav", "t5.wav"};
    for (const char* name : names) {
        INT row = -1;
        ASSERT_EQ(table.AddFile(&row, ToneFile(name)), 1) << name;
    }
    INT row = -1;
    // Record 2 holds t3.wav. The path is upper-cased in a string of its own, so the record keeps
    // its spelling.
    CString again = table.GetRecord(2).GetClip()->GetSourcePath();
    again.MakeUpper();
    EXPECT_EQ(table.AddFile(&row, again), 0) << "a file already in the table, by name without case";
    INT before = 0;
    INT after = 0;
    // Row 1 is t2.wav. The two counts are the tracks in use before and after the removal.
    ASSERT_EQ(table.Remove(1, &before, &after), 1);
    EXPECT_EQ(before, 5);
    EXPECT_EQ(after, 4);
    const char* const left[] = {"t1.wav", "t3.wav", "t4.wav", "t5.wav"};
    for (INT i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(table.GetRecord(i).m_strName), left[i]);
    // The records close up, so the empty one is now the last of the five that were used, not the
    // one removed.
    EXPECT_EQ(table.GetRecord(4).GetClip(), nullptr);
    ASSERT_NE(table.GetBufferedClip(), nullptr);
    // The removed clip waits in the table's buffer. Pasting puts it in the first free record, row
    // 4, and not back in its old row 1.
    EXPECT_EQ(table.AddClip(&row, table.GetBufferedClip(), 0), 1);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(std::string(table.GetRecord(4).m_strName), "t2.wav");
    // Five clips leave one record free; t6.wav takes it, and the next file is refused.
    EXPECT_EQ(table.HasFreeTrack(), 1);
    EXPECT_EQ(table.AddFile(&row, ToneFile("t6.wav")), 1);
    EXPECT_EQ(table.HasFreeTrack(), 0);
    EXPECT_EQ(table.AddFile(&row, ToneFile("t7.wav")), 0) << "no free track record";
}

TEST_F(AudioTrackTableTest, OwnSoundAndCarriedRecordsAreNotRemoved)
{
    AudioTrackTable table;
    // The flags tell the records apart: the third argument is set for the scene's own sound, the
    // fifth for a carried clip, and neither for a plain track, the one kind Remove accepts.
    table.GetRecord(0).SetFile(ToneFile("own.wav"), 0, 1, 0, 0, 1);
    table.GetRecord(1).SetFile(ToneFile("carried.wav"), 0, 0, 0, 1, 1);
    table.GetRecord(2).SetFile(ToneFile("track.wav"), 0, 0, 0, 0, 1);
    // Both counts may be null when the caller does not want them. A refused removal returns 0 and
    // leaves the clip in its record.
    EXPECT_EQ(table.Remove(0, nullptr, nullptr), 0);
    EXPECT_EQ(table.Remove(1, nullptr, nullptr), 0);
    EXPECT_NE(table.GetRecord(0).GetClip(), nullptr);
    EXPECT_NE(table.GetRecord(1).GetClip(), nullptr);
    EXPECT_EQ(table.Remove(2, nullptr, nullptr), 1);
    EXPECT_EQ(table.GetRecord(2).GetClip(), nullptr);
}

TEST_F(AudioTrackTableTest, TheListShowsOneRowPerShownRecordAndABlankForAnEmptyOne)
{
    AudioTrackTable table;
    // The last argument is 0 here and 1 for the other two files: this record gets no row in the
    // list, so row 0 belongs to record 1.
    table.GetRecord(0).SetFile(ToneFile("own.wav"), 0, 1, 0, 0, 0);
    table.GetRecord(1).SetFile(ToneFile("one.wav"), 0, 0, 0, 0, 1);
    // Record 2 is left empty on purpose, to make a gap between two filled ones.
    table.GetRecord(3).SetFile(ToneFile("three.wav"), 0, 0, 0, 0, 1);
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | LBS_HASSTRINGS, CRect(0, 0, 200, 200), &parent, 1018));
    table.FillList(list);
    // Rows for records 1, 2 and 3. The gap at record 2 keeps its place, while the empty records
    // after the last filled one add nothing.
    ASSERT_EQ(list.GetCount(), 3);
    CString text;
    list.GetText(0, text);
    EXPECT_EQ(text, table.GetRecord(1).GetClip()->GetSourcePath());
    EXPECT_EQ(list.GetItemDataPtr(0), &table.GetRecord(1));
    list.GetText(1, text);
    EXPECT_EQ(std::string(text), " ");
    // A blank row carries no record pointer, so code that goes from a row to its record must
    // expect null here.
    EXPECT_EQ(list.GetItemDataPtr(1), nullptr);
    EXPECT_EQ(list.GetItemDataPtr(2), &table.GetRecord(3));
    parent.DestroyWindow();
}

} // namespace

namespace {

// A storyboard of an earlier scene with one track, a slot between, and the
// scene the table loads.
class CarriedTest : public AudioTrackTableTest {
protected:
    // Sets up the sums the tests check. When the loaded scene starts, the clip has played for
    // earlierMs less the overlap less clipStart, not below 0, and the carried copy's in point is
    // clipIn plus that. A failed ASSERT in here leaves only Build, so the test body would go on
    // with a table that was not loaded.
    void Build(INT clipStart, INT clipIn, INT clipOut, float overlap, INT earlierMs = 3000)
    {
        auto* earlier = new Scene(RGB(10, 20, 30));
        earlier->SetDuration(CMediaTime::FromMilliseconds(earlierMs));
        m_board.SetItem(earlier, 0);
        // Without an overlap, slot 1 stays empty and the scenes meet with a plain cut.
        if (overlap > 0.0f) {
            auto* transition = new Transition(TransitionCatalog::Create(1));
            transition->GetEffect()->GetParams()->m_fOverlapDuration = overlap;
            m_board.SetItem(transition, 1);
        }
        m_scene = new Scene(RGB(30, 20, 10));
        m_scene->SetDuration(CMediaTime::FromMilliseconds(2000));
        m_board.SetItem(m_scene, 2);
        const std::string path = m_dir.File("music.wav");
        // Four seconds of tone, so that out points up to 4,000 ms lie inside the file.
        ASSERT_TRUE(WriteWav(path, WavLayout{}, Tone(440, 11025, 11025 * 4, 8000)));
        AudioClipList list;
        AudioClip* clip = list.AddFile(CString(path.c_str()), nullptr, nullptr);
        ASSERT_NE(clip, nullptr);
        clip->SetStartOffset(clipStart);
        clip->SetOutPoint(clipOut);
        clip->SetInPoint(clipIn);
        earlier->GetAudio()->SetTrack(0, &list);
        // The board comes before Load, which looks in the slots before slot 2 for clips that are
        // still playing.
        m_table.SetStoryboard(&m_board);
        m_table.Load(m_scene, 2);
    }
    // Clips in a list count from 1. The cast expects a scene in slot 0 with a track 0, so this
    // must not be called once either has been cleared.
    AudioClip* EarlierClip()
    {
        return static_cast<Scene*>(m_board.GetItem(0))->GetAudio()->GetTrack(0)->GetAt(1);
    }

    Storyboard m_board;
    Scene* m_scene = nullptr;
    // Declared after the board it points to, and so destroyed before it.
    AudioTrackTable m_table;
};

TEST_F(CarriedTest, AClipEndingWhenTheSceneStartsIsNotCarried)
{
    // 2,000 + 1,000 is exactly the 3,000 ms at which the scene starts. The end is exclusive:
    // nothing is left to play.
    Build(2000, 0, 1000, 0.0f);
    EXPECT_NE(m_table.GetRecord(0).GetClip(), nullptr) << "the silent own sound";
    EXPECT_EQ(m_table.GetRecord(0).m_bAudibleSource, 0);
    EXPECT_EQ(m_table.GetRecord(1).GetClip(), nullptr);
    // The fixed records are the own sound and the carried clips; here the own sound alone.
    EXPECT_EQ(m_table.GetFixedCount(), 1);
}

TEST_F(CarriedTest, OneMillisecondLaterItIsCarriedFromWhereItWas)
{
    // The clip would end at 3,001. It has played 3,000 - 2,001 = 999 ms, so the copy runs from 999
    // to 1,000, and its start offset is 0 because it sounds from the scene's first moment.
    Build(2001, 0, 1000, 0.0f);
    AudioTrackRecord& carried = m_table.GetRecord(1);
    ASSERT_NE(carried.GetClip(), nullptr);
    EXPECT_EQ(carried.m_bCarried, 1);
    EXPECT_EQ(carried.m_nSourceSlot, 0);
    EXPECT_EQ(carried.m_nSourceTrack, 0);
    EXPECT_EQ(carried.GetClip()->GetInPoint(), 999);
    EXPECT_EQ(carried.GetClip()->GetOutPoint(), 1000);
    EXPECT_EQ(carried.GetClip()->GetStartOffset(), 0);
    EXPECT_EQ(m_table.GetFixedCount(), 2);
}

TEST_F(CarriedTest, ATrimmedClipGoesOnAfterItsOwnInPoint)
{
    // 500 ms have played since 2,500, counted from the in point: 200 + 500 = 700.
    Build(2500, 200, 1000, 0.0f);
    ASSERT_NE(m_table.GetRecord(1).GetClip(), nullptr);
    EXPECT_EQ(m_table.GetRecord(1).GetClip()->GetInPoint(), 700);
}

TEST_F(CarriedTest, AnOverlapShortensTheTimeSinceTheClipStarted)
{
    // 3,000 ms of the earlier scene less the 1.5 s overlap.
    Build(1000, 0, 4000, 1.5f);
    ASSERT_NE(m_table.GetRecord(1).GetClip(), nullptr);
    EXPECT_EQ(m_table.GetRecord(1).GetClip()->GetInPoint(), 500);
}

TEST_F(CarriedTest, OverlapsLongerThanTheScenesNeverMakeTheElapsedTimeNegative)
{
    // A 1 s scene, then a 3 s overlap: the clip is still at its start.
    Build(0, 250, 4000, 3.0f, 1000);
    ASSERT_NE(m_table.GetRecord(1).GetClip(), nullptr);
    EXPECT_EQ(m_table.GetRecord(1).GetClip()->GetInPoint(), 250);
}

TEST_F(CarriedTest, ACarriedClipWhoseSceneOrTrackIsGoneIsNotWrittenBack)
{
    Build(2001, 0, 4000, 0.0f);
    AudioClip* carried = m_table.GetRecord(1).GetClip();
    ASSERT_NE(carried, nullptr);
    // Changes the carried copy, so that WriteBack has something to hand to the earlier scene.
    carried->SetRepeat(1);
    carried->SetFadeOut(1);
    // The track emptied: nothing to write into.
    static_cast<Scene*>(m_board.GetItem(0))->GetAudio()->SetTrack(0, nullptr);
    m_board.SetModified(FALSE);
    m_table.WriteBack(m_scene);
    EXPECT_EQ(static_cast<Scene*>(m_board.GetItem(0))->GetAudio()->GetTrack(0), nullptr);
    // The slot holds no scene any more.
    m_board.ClearRange(0, 0);
    m_table.WriteBack(m_scene);
    EXPECT_EQ(m_board.GetItem(0), nullptr);
    EXPECT_EQ(m_scene->GetAudio()->GetTrack(0), nullptr) << "a carried clip is no track of this scene";
}

TEST_F(CarriedTest, ASceneOfNoLengthHasNoOwnSoundAndNoFile)
{
    Build(0, 0, 1000, 0.0f);
    auto* empty = new Scene(RGB(1, 2, 3));
    empty->SetDuration(CMediaTime::FromMilliseconds(0));
    m_board.SetItem(empty, 4);
    // A table with no storyboard set: loading works from the scene alone.
    AudioTrackTable table;
    table.Load(empty, 4);
    EXPECT_EQ(table.GetRecord(0).GetClip(), nullptr);
    EXPECT_TRUE(table.GetOwnWavPath().IsEmpty());
}

TEST_F(CarriedTest, LoopAndFadeOutOfACarriedClipGoBackToItsScene)
{
    Build(2001, 0, 4000, 0.0f);
    AudioClip* carried = m_table.GetRecord(1).GetClip();
    ASSERT_NE(carried, nullptr);
    carried->SetRepeat(1);
    carried->SetFadeOut(1);
    m_table.WriteBack(m_scene);
    EXPECT_EQ(EarlierClip()->GetRepeat(), 1);
    EXPECT_EQ(EarlierClip()->GetFadeOut(), 1);
    INT found = 0;
    // The fade must show in the clip's envelope as well as in its flag.
    EarlierClip()->FindEnvelopePoint(4, &found);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(m_board.IsModified());
}

TEST_F(CarriedTest, TracksAreWrittenBackIntoTheScene)
{
    // This clip ends 2,000 ms before the scene starts, so nothing is carried and the new file is
    // the first track after the own sound.
    Build(0, 0, 1000, 0.0f);
    INT row = -1;
    ASSERT_EQ(m_table.AddFile(&row, ToneFile("new.wav")), 1);
    m_table.WriteBack(m_scene);
    // The scene's tracks leave out the fixed records: the table's first added file becomes track
    // 0.
    ASSERT_NE(m_scene->GetAudio()->GetTrack(0), nullptr);
    EXPECT_NE(m_scene->GetAudio()->GetTrack(0)->GetAt(1)->GetSourcePath().Find("new.wav"), -1);
    EXPECT_EQ(m_scene->GetAudio()->GetTrackFlag(0), 1) << "enabled, so that it is produced";
    EXPECT_EQ(m_scene->GetAudio()->GetTrackFlag(1), 0);
}

} // namespace

namespace {

TEST_F(CarriedTest, ClearingTracksKeepsTheOwnSoundWithoutFadesAndTheCarriedClips)
{
    Build(2001, 0, 1000, 0.0f);
    INT row = -1;
    ASSERT_EQ(m_table.AddFile(&row, ToneFile("new.wav")), 1);
    // Gives the own sound a fade, to see that clearing resets it while keeping the clip.
    m_table.GetRecord(0).m_List.SetFadeIn(1, 1);
    EXPECT_EQ(m_table.ClearTracks(), 1);
    EXPECT_NE(m_table.GetRecord(0).GetClip(), nullptr);
    EXPECT_EQ(m_table.GetRecord(0).GetClip()->GetFadeIn(), 0);
    EXPECT_NE(m_table.GetRecord(1).GetClip(), nullptr) << "the carried clip stays";
    // Neither the own sound nor a carried clip counts here, though both still have clips.
    EXPECT_EQ(m_table.HasAnyClip(), 0);
    EXPECT_EQ(m_table.ClearTracks(), 0) << "nothing left to empty";
}

TEST_F(CarriedTest, AnEditedSceneDiffersFromItsSavedAudio)
{
    Build(0, 0, 1000, 0.0f);
    // A copy taken before any change, in the role of the undo state.
    const SceneAudio saved(*m_scene->GetAudio());
    // Lowered first, so that the check below shows that an equal comparison leaves the flag alone.
    m_board.SetModified(FALSE);
    EXPECT_EQ(m_table.DiffersFromUndo(m_scene, saved), 0);
    EXPECT_FALSE(m_board.IsModified());
    m_scene->GetAudio()->SetVolume(300);
    EXPECT_EQ(m_table.DiffersFromUndo(m_scene, saved), 1);
    EXPECT_TRUE(m_board.IsModified());
}

} // namespace
