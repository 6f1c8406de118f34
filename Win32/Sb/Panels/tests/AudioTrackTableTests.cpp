// The track table: the silent stand-in for a scene without sound, adding,
// removing and pasting tracks, and the list rows of the records.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Platform/Win/User/User.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Panels/AudioTrackTable.h"
#include "Win32/Sb/Panels/tests/AudioTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using outside_testing::Tone;
using outside_testing::WavLayout;
using outside_testing::WriteWav;
using testing_support::ReadFile;

uint32_t U32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

class AudioTrackTableTest : public testing::Test {
protected:
    void SetUp() override { audio_test::UsePlatform(); }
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
        const std::string path = m_dir.File("silence.wav");
        ASSERT_EQ(AudioTrackTable::WriteSilentWav(CString(path.c_str()), c.ms), 1) << c.ms;
        const std::string bytes = ReadFile(path);
        ASSERT_EQ(bytes.size(), 46u + c.dataBytes) << c.ms;
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(U32(bytes, 4), 4u + 26 + 8 + c.dataBytes);
        EXPECT_EQ(bytes.substr(12, 4), "fmt ");
        EXPECT_EQ(U32(bytes, 16), 18u);
        EXPECT_EQ(U32(bytes, 24), 44100u);
        EXPECT_EQ(bytes.substr(38, 4), "data");
        EXPECT_EQ(U32(bytes, 42), c.dataBytes);
        EXPECT_EQ(bytes.find_first_not_of('\0', 46), std::string::npos);
    }
}

TEST_F(AudioTrackTableTest, ASilentWavThatCannotBeWrittenIsNotLeftBehind)
{
    const std::string path = m_dir.File("missing-folder/silence.wav");
    EXPECT_EQ(AudioTrackTable::WriteSilentWav(CString(path.c_str()), 1000), 0);
    EXPECT_TRUE(ReadFile(path).empty());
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
    CString again = table.GetRecord(2).GetClip()->GetSourcePath();
    again.MakeUpper();
    EXPECT_EQ(table.AddFile(&row, again), 0) << "a file already in the table, by name without case";
    INT before = 0;
    INT after = 0;
    ASSERT_EQ(table.Remove(1, &before, &after), 1);
    EXPECT_EQ(before, 5);
    EXPECT_EQ(after, 4);
    const char* const left[] = {"t1.wav", "t3.wav", "t4.wav", "t5.wav"};
    for (INT i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(table.GetRecord(i).m_strName), left[i]);
    EXPECT_EQ(table.GetRecord(4).GetClip(), nullptr);
    ASSERT_NE(table.GetBufferedClip(), nullptr);
    EXPECT_EQ(table.AddClip(&row, table.GetBufferedClip(), 0), 1);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(std::string(table.GetRecord(4).m_strName), "t2.wav");
    EXPECT_EQ(table.HasFreeTrack(), 1);
    EXPECT_EQ(table.AddFile(&row, ToneFile("t6.wav")), 1);
    EXPECT_EQ(table.HasFreeTrack(), 0);
    EXPECT_EQ(table.AddFile(&row, ToneFile("t7.wav")), 0) << "no free track record";
}

TEST_F(AudioTrackTableTest, OwnSoundAndCarriedRecordsAreNotRemoved)
{
    AudioTrackTable table;
    table.GetRecord(0).SetFile(ToneFile("own.wav"), 0, 1, 0, 0, 1);
    table.GetRecord(1).SetFile(ToneFile("carried.wav"), 0, 0, 0, 1, 1);
    table.GetRecord(2).SetFile(ToneFile("track.wav"), 0, 0, 0, 0, 1);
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
    table.GetRecord(0).SetFile(ToneFile("own.wav"), 0, 1, 0, 0, 0);
    table.GetRecord(1).SetFile(ToneFile("one.wav"), 0, 0, 0, 0, 1);
    table.GetRecord(3).SetFile(ToneFile("three.wav"), 0, 0, 0, 0, 1);
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | LBS_HASSTRINGS, CRect(0, 0, 200, 200), &parent, 1018));
    table.FillList(list);
    ASSERT_EQ(list.GetCount(), 3);
    CString text;
    list.GetText(0, text);
    EXPECT_EQ(text, table.GetRecord(1).GetClip()->GetSourcePath());
    EXPECT_EQ(list.GetItemDataPtr(0), &table.GetRecord(1));
    list.GetText(1, text);
    EXPECT_EQ(std::string(text), " ");
    EXPECT_EQ(list.GetItemDataPtr(1), nullptr);
    EXPECT_EQ(list.GetItemDataPtr(2), &table.GetRecord(3));
    parent.DestroyWindow();
}

} // namespace
