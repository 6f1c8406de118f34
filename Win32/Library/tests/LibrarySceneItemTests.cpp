/*
 * Checks how a media item survives being saved to a library file and read back. SaveRecords writes
 * items one after another, which also gives them their thumbnail files, and ReadRecord builds a
 * new item from the first record. Between the two a test changes the disk, the video's length or
 * the prepared relink answer, and then compares the new item with the old one. The decode counter
 * shows whether a thumbnail was read or built, and message boxes are collected as text.
 */
#include "Win32/Library/LibrarySceneItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/tests/LibraryKindsTesting.h"
#include "Win32/Library/tests/PictureTesting.h"

namespace {

namespace fs = std::filesystem;
using library_test::g_relinkAnswers;
using library_test::g_relinkAsked;

class SceneItems : public library_test::LibraryKindsTest {
protected:
    SceneItems()
    {
        // Answering at once keeps a test from waiting at a message box. The handler holds `this`,
        // so the destructor has to put the previous one back.
        m_previousBox = AfxSetMessageBoxHandler([this](LPCSTR text, UINT, UINT) {
            m_messages.emplace_back(text);
            return IDOK;
        });
    }
    ~SceneItems() override { AfxSetMessageBoxHandler(m_previousBox); }

    // Saves the items' records one after the other into the library file.
    void SaveRecords(const std::string& library, std::initializer_list<CLibrarySceneItem*> items)
    {
        // Save is given just the open file, so the path used here decides where the thumbnail
        // files go. modeCreate empties an existing library, so each save starts it anew.
        CFile file;
        ASSERT_TRUE(file.Open(library.c_str(), CFile::modeCreate | CFile::modeReadWrite));
        for (CLibrarySceneItem* item : items)
            ASSERT_TRUE(item->Save(&file));
    }
    // Reads the first record of the library file back.
    std::unique_ptr<CLibrarySceneItem> ReadRecord(const std::string& library)
    {
        CFile file;
        EXPECT_TRUE(file.Open(library.c_str(), CFile::modeRead));
        return std::unique_ptr<CLibrarySceneItem>(CLibrarySceneItem::Read(&file, nullptr));
    }
    void AddClips(CLibrarySceneItem& item, int count)
    {
        for (int i = 0; i < count; ++i)
            item.GetScenes().InsertItem(
                new CLibraryClipItem(&item, i, i * 2.0, 2.0, 0, "Scene", item.GetPath(), nullptr), -1, false);
    }
    // The list starts with two entries that are not clips, so the first clip is at index 2 and an
    // item without clips still counts 2.
    int ClipCount(CLibrarySceneItem& item) { return item.GetScenes().GetCount() - 2; }

    AfxMessageBoxHandler m_previousBox;
    std::vector<std::string> m_messages;
};

TEST_F(SceneItems, TheThumbnailFilesAreNumberedInAFolderNamedAfterTheLibrary)
{
    const std::string library = Path("Lib/My.kll");
    fs::create_directories(Path("Lib"));
    CLibrarySceneItem first(Video("Lib/media/first.avi", 4.0).c_str(), nullptr);
    CLibrarySceneItem second(Video("Lib/media/second.avi", 4.0).c_str(), nullptr);
    // The first item already has its thumbnail when it is saved, while the second has not been
    // asked for one. Both must end up with a file.
    ASSERT_TRUE(first.GetThumbnail());
    SaveRecords(library, {&first, &second});
    const std::string lib0 = Path("Lib/My/Lib0.klt");
    EXPECT_STREQ(first.GetThumbnailPath(), lib0.c_str());
    EXPECT_STREQ(second.GetThumbnailPath(), Path("Lib/My/Lib1.klt").c_str());
    // A header of 9 bytes and 80 * 60 pixels of 4 bytes each: 9 + 19200 = 19209.
    ASSERT_EQ(fs::file_size(lib0), 19209u);
    // Drawn through GDI, the thumbnail is opaque.
    const std::vector<unsigned char> bytes = media_fixtures::ReadBytes(lib0);
    EXPECT_EQ(bytes[8], 0);
    // The pixels start at byte 9, and the fourth byte of a pixel is its alpha.
    EXPECT_EQ(bytes[9 + 3], 255);

    // The lost file has to come back under its old name and not under the next free number.
    fs::remove(lib0);
    SaveRecords(library, {&first, &second});
    EXPECT_TRUE(fs::exists(lib0));
    EXPECT_STREQ(first.GetThumbnailPath(), lib0.c_str());
    EXPECT_STREQ(second.GetThumbnailPath(), Path("Lib/My/Lib1.klt").c_str());
    // Nothing of a save is left behind as a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("Lib/My")), fs::directory_iterator()), 2);
}

// The thumbnail folder is the library's path without its extension. With no dot there is nothing
// to cut off, so the items get no thumbnail path.
TEST_F(SceneItems, ALibraryPathWithoutADotWritesNoThumbnailFile)
{
    CLibrarySceneItem item(Video("clip.avi", 2.0).c_str(), nullptr);
    SaveRecords(Path("Library"), {&item});
    EXPECT_TRUE(item.GetThumbnailPath().IsEmpty());
    EXPECT_FALSE(fs::exists(Path("Library/Lib0.klt")));
    auto again = ReadRecord(Path("Library"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->GetThumbnailPath().IsEmpty());
    // With no stored file to read, the picture has to be made from the video.
    EXPECT_TRUE(again->GetThumbnail());
}

TEST_F(SceneItems, ATouchedVideoRewritesItsThumbnailFileUnderTheSameName)
{
    const std::string video = Video("clip.avi", 2.0);
    CLibrarySceneItem item(video.c_str(), nullptr);
    SaveRecords(Path("a.kll"), {&item});
    const std::string thumbnail = Path("a/Lib0.klt");
    // A thumbnail file newer than its video is left alone...
    const auto old = fs::last_write_time(video) + std::chrono::hours(1);
    // The thumbnail is now dated an hour after its video, so the next save has no reason to touch
    // it.
    fs::last_write_time(thumbnail, old);
    SaveRecords(Path("a.kll"), {&item});
    EXPECT_EQ(fs::last_write_time(thumbnail), old);

    // ...and written again once the video is newer.
    fs::last_write_time(video, old + std::chrono::hours(1));
    SaveRecords(Path("a.kll"), {&item});
    EXPECT_STREQ(item.GetThumbnailPath(), thumbnail.c_str());
    // The file written now carries the present time, which lies before `old`. That is why the test
    // asks for a different time and not a later one.
    EXPECT_NE(fs::last_write_time(thumbnail), old);
    EXPECT_EQ(fs::file_size(thumbnail), 19209u);
}

TEST_F(SceneItems, AReadItemTakesItsThumbnailFromItsFileWithoutDecodingAFrame)
{
    const std::string video = Video("clip.avi", 3.0);
    CLibrarySceneItem item(video.c_str(), nullptr);
    AddClips(item, 2);
    SaveRecords(Path("a.kll"), {&item});
    // Read after the save, so the frames decoded for making the thumbnail are already included.
    const int decoded = m_readers.m_nDecoded;
    EXPECT_GT(decoded, 0);
    auto again = ReadRecord(Path("a.kll"));
    ASSERT_TRUE(again);
    EXPECT_EQ(m_readers.m_nDecoded, decoded);
    EXPECT_EQ(library_test::ReadPixels(again->GetThumbnail()), library_test::ReadPixels(item.GetThumbnail()));
    EXPECT_EQ(ClipCount(*again), 2);
    // The clip at index 2 must belong to the item just read, not to the one that was saved.
    EXPECT_EQ(again->GetScenes().GetAt(2)->GetOwnerItem(), again.get());
    EXPECT_DOUBLE_EQ(again->GetLength(), 3.0);
    EXPECT_TRUE(again->HasSubCategory());
    EXPECT_EQ(again->GetDragKind(), 2);
    EXPECT_TRUE(again->GetColumnText(5).IsEmpty());
    EXPECT_TRUE(again->GetColumnTitle(5).IsEmpty());
    EXPECT_STREQ(again->GetColumnTitle(2), "Date Modified");
}

TEST_F(SceneItems, ScenesOfAVideoWhoseLengthChangedAreDropped)
{
    struct Case {
        double measured;
        int clips;
        size_t messages;
    };
    // The record holds 12.5 seconds. A difference of 0.00004 counts as the same video and keeps
    // both clips, while 0.1 drops them with one message.
    const Case cases[] = {{12.5, 2, 0}, {12.50004, 2, 0}, {12.6, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        m_messages.clear();
        const std::string video = Video("long.avi", 12.5);
        CLibrarySceneItem item(video.c_str(), nullptr);
        ASSERT_DOUBLE_EQ(item.GetLength(), 12.5);
        AddClips(item, 2);
        SaveRecords(Path("a.kll"), {&item});
        // The file stays where it is, and only the length its reader reports is changed, as if
        // another video had taken its place.
        m_readers.m_videoSeconds[video] = c.measured;
        auto again = ReadRecord(Path("a.kll"));
        ASSERT_TRUE(again);
        EXPECT_EQ(ClipCount(*again), c.clips);
        ASSERT_EQ(m_messages.size(), c.messages);
        if (c.messages) {
            EXPECT_NE(m_messages[0].find(video), std::string::npos);
        }
    }
}

TEST_F(SceneItems, ARecordWithoutScenesReadsTheSceneListPathNext)
{
    const std::string video = Video("clip.avi", 1.0);
    CMemFile file;
    {
        CLibraryRecordFile record;
        record.BeginWrite(&file);
        record.WriteString(video.c_str());
        record.WriteString("");
        // This is the number of scene entries. At 0 no nested record follows, so the next string
        // is already the scene list path.
        record.WriteInt(0);
        record.WriteString("clip_avi.DSC");
        record.WriteRawDouble(1.0);
    }
    // The writing record ends with its block, before the file is rewound for reading.
    file.SeekToBegin();
    std::unique_ptr<CLibrarySceneItem> item(CLibrarySceneItem::Read(&file, nullptr));
    ASSERT_TRUE(item);
    EXPECT_STREQ(item->GetSceneListPath(), "clip_avi.DSC");
    EXPECT_EQ(ClipCount(*item), 0);
}

TEST_F(SceneItems, AnItemWithoutScenesWritesTheOwnerEntriesAndAnEmptyRecord)
{
    CLibrarySceneItem item(Video("clip.avi", 1.0).c_str(), nullptr);
    CMemFile file;
    ASSERT_TRUE(item.Save(&file));
    file.SeekToBegin();
    CLibraryRecordFile record;
    ASSERT_TRUE(record.BeginRead(&file));
    record.ReadString("");
    record.ReadString("");
    // The two entries are the ones that ClipCount leaves out, so an item without clips does not
    // write 0 here.
    EXPECT_EQ(record.ReadInt(-1), 2);
    CLibraryRecordFile scenes;
    // The scenes form a record of their own inside the item's record, which is passed along as the
    // outer one.
    ASSERT_TRUE(scenes.BeginRead(&file, &record));
    EXPECT_EQ(scenes.GetLength(), 24u);
}

TEST_F(SceneItems, AMissingFileGoesToTheRelinkQuestion)
{
    const std::string video = Video("clip.avi", 2.0);
    // The moved copy has the same length, so the clips remain valid after the item is linked to
    // it.
    const std::string moved = Video("moved/clip.avi", 2.0);
    CLibrarySceneItem item(video.c_str(), nullptr);
    AddClips(item, 3);
    SaveRecords(Path("a.kll"), {&item});
    fs::remove(video);
    const std::string thumbnail = static_cast<LPCSTR>(item.GetThumbnailPath());
    ASSERT_FALSE(thumbnail.empty());
    ASSERT_TRUE(fs::exists(thumbnail));

    struct Case {
        int answer;
        bool relinked;
        bool kept;
        bool available;
        int clips;
    };
    // The order matters: forgetting deletes the thumbnail file that the cases before it expect to
    // find, so it comes last.
    const Case cases[] = {
        {kRelinkLocate, true, true, true, 3},
        {kRelinkCancel, false, true, false, 3},
        {kRelinkForget, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        g_relinkAnswers = {{c.answer, c.relinked ? moved : std::string()}};
        g_relinkAsked.clear();
        auto again = ReadRecord(Path("a.kll"));
        // The question is asked once per reading and names the stored path, not the replacement.
        EXPECT_EQ(g_relinkAsked, std::vector<std::string>{video});
        ASSERT_EQ(static_cast<bool>(again), c.kept);
        // A forgotten file's thumbnail file goes with it.
        EXPECT_EQ(fs::exists(thumbnail), c.kept);
        if (!again)
            continue;
        EXPECT_EQ(again->IsAvailable(), c.available);
        EXPECT_STREQ(again->GetPath(), (c.relinked ? moved : video).c_str());
        EXPECT_EQ(ClipCount(*again), c.clips);
        // The thumbnail of a missing file is built again, not read.
        EXPECT_TRUE(again->GetThumbnail() || !c.available);
    }
}

TEST_F(SceneItems, AStoredWindowsPathIsAMissingFile)
{
    CLibrarySceneItem item("C:\\Video\\a.avi", nullptr);
    // No answer is prepared, so the question counts as cancelled: the item stays, but it cannot be
    // dragged or previewed.
    EXPECT_EQ(g_relinkAsked, std::vector<std::string>{"C:\\Video\\a.avi"});
    EXPECT_FALSE(item.IsAvailable());
    EXPECT_EQ(item.GetDragKind(), -1);
    item.Activate(nullptr);
    EXPECT_TRUE(m_host.m_calls.empty());
}

// Each kind differs in its own way: the AVI file has scenes, the WMV file drags as kind 16 and is
// refused by the storyboard, and the still drags like the AVI file but has no scenes.
TEST_F(SceneItems, KindsOfMediaDragPreviewAndShowScenesDifferently)
{
    struct Case {
        std::string path;
        int dragKind;
        bool scenes;
        bool storyboard;
        bool previewInMotionMode;
    };
    const Case cases[] = {
        {Video("a.avi", 1.0), 2, true, true, true},
        {Video("b.wmv", 1.0), 16, false, false, false},
        {Still("c.bmp"), 2, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CLibrarySceneItem item(c.path.c_str(), nullptr);
        EXPECT_EQ(item.GetDragKind(), c.dragKind);
        EXPECT_EQ(item.HasSubCategory(), c.scenes);
        EXPECT_EQ(item.GetSubCategory() != nullptr, c.scenes);
        EXPECT_EQ(item.CanAddToStoryboard(), c.storyboard);
        ASSERT_TRUE(item.GetThumbnail());
        // Cleared just before Activate, so that the count below covers this one call.
        m_host.m_calls.clear();
        m_host.m_nMode = 1;
        item.Activate(nullptr);
        EXPECT_EQ(m_host.m_calls.size(), c.previewInMotionMode ? 1u : 0u);
    }
}

TEST_F(SceneItems, RemovingAnItemDeletesItsThumbnailFile)
{
    CLibrarySceneItem item(Video("clip.avi", 1.0).c_str(), nullptr);
    SaveRecords(Path("a.kll"), {&item});
    ASSERT_TRUE(fs::exists(Path("a/Lib0.klt")));
    item.OnRemove();
    EXPECT_FALSE(fs::exists(Path("a/Lib0.klt")));
    // The path goes with the file, so the item does not keep pointing at a thumbnail that no
    // longer exists.
    EXPECT_TRUE(item.GetThumbnailPath().IsEmpty());
}

} // namespace
