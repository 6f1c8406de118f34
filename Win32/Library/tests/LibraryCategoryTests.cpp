/*
 * Checks how a category orders, inserts, removes and finds its items, and that its binary record
 * loads back as it was saved. Most tests fill a category with stub items, run one operation and
 * compare the names in index order. The record tests write to a memory file and load it into a
 * second category. Loading builds items through a maker function that the fixture installs, so
 * record tests that need their items back must use that fixture.
 */
#include "Win32/Library/LibraryCategory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Win32/Library/LibraryItemFactory.h"
#include "Win32/Library/LibraryRecordFile.h"

namespace {

constexpr int kTestKind = 1;
constexpr int kTestPictureKind = 4;

// An item of the tests' own kind; its flags word is its identity in files.
class NamedItem : public CLibraryItem {
public:
    explicit NamedItem(const CString& name, int number = 0, const CString& path = CString())
        : m_name(name), m_number(number), m_path(path)
    {
    }
    CString GetName() override { return m_name; }
    CString GetPath() override { return m_path; }
    int GetNumber() override { return m_number; }
    int GetKind() override { return kTestKind; }

private:
    CString m_name;
    int m_number;
    CString m_path;
};

class NamedPictureItem : public CLibraryPictureItem {
public:
    int GetKind() override { return kTestPictureKind; }
};

// Builds the tests' kinds from their records: the four flag bytes.
CLibraryItem* MakeTestItem(int kind, CFile*, CLibraryRecordFile* record)
{
    CLibraryItem* item = nullptr;
    if (kind == kTestKind)
        item = new NamedItem("loaded");
    else if (kind == kTestPictureKind)
        item = new NamedPictureItem;
    else
        return nullptr;
    BYTE flags[4] = {};
    // Without a record the flags stay zero. A failed read frees the item and returns null, so no
    // half-filled item reaches the caller.
    if (record && !record->ReadRaw(flags, sizeof(flags))) {
        delete item;
        return nullptr;
    }
    // The lowest byte comes first: the bytes 21 00 00 00 give the flags 0x21.
    item->SetFlags(flags[0] | flags[1] << 8 | flags[2] << 16 | flags[3] << 24);
    return item;
}

class TestKinds : public testing::Test {
protected:
    // The maker is installed for one test and reset to null afterwards, because the test of
    // unbuilt kinds relies on there being none.
    TestKinds() { SetLibraryItemMaker(&MakeTestItem); }
    ~TestKinds() override { SetLibraryItemMaker(nullptr); }
};

std::vector<std::string> Names(CLibraryCategory& category)
{
    std::vector<std::string> names;
    for (int i = 0; i < category.GetCount(); ++i)
        names.emplace_back(static_cast<LPCSTR>(category.GetAt(i)->GetName()));
    return names;
}

TEST(LibraryCategory, TheNameChoosesTheFirstSortOrder)
{
    // The prefix "Custom" counts with its case: "Customs" gets order 0, while "custom" falls to 4
    // like an ordinary name. An empty name means no order, -1.
    const std::pair<const char*, int> cases[] = {
        {"Custom 1", 0}, {"Customs", 0}, {"Video", 4}, {"Audio", 4}, {"custom", 4}, {"", -1}};
    for (const auto& [name, order] : cases)
        EXPECT_EQ(CLibraryCategory(name).GetSortOrder(), order) << name;
}

TEST(LibraryCategory, AnAudioCategoryHasThreeEqualColumns)
{
    CLibraryCategory audio("Audio");
    ASSERT_EQ(audio.GetColumnCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(audio.GetColumnWidth(i), 1.0 / 3);
    EXPECT_EQ(CLibraryCategory("Tools").GetColumnCount(), 1);
}

TEST(LibraryCategory, ASubLevelShowsItsParentEntryAndOwnerFirst)
{
    NamedItem owner("owner.avi");
    CLibraryCategory scenes("Scenes", true);
    scenes.SetOwner(&owner);
    // Positions count the two fixed entries in front, the parent entry at 0 and the owner at 1, so
    // the first free position is 2. Inserting "between" at 3 then pushes "second" to 4.
    scenes.InsertItem(new NamedItem("first"), 2, false);
    scenes.InsertItem(new NamedItem("second"), 3, false);
    scenes.InsertItem(new NamedItem("between"), 3, false);
    EXPECT_EQ(scenes.GetCount(), 5);
    EXPECT_EQ(scenes.GetAt(0), scenes.GetParentEntry());
    EXPECT_EQ(scenes.GetAt(0)->GetKind(), 5);
    EXPECT_EQ(scenes.GetAt(1), &owner);
    EXPECT_EQ(Names(scenes), (std::vector<std::string>{static_cast<LPCSTR>(scenes.GetParentEntry()->GetName()),
                                                       "owner.avi", "first", "between", "second"}));
    EXPECT_EQ(scenes.GetAt(5), nullptr);
    EXPECT_EQ(scenes.GetRemovedCount(), 0);
    // Deleting index 3 takes out "between", and "second" moves from 4 to 3.
    EXPECT_TRUE(scenes.DeleteItem(3));
    EXPECT_EQ(scenes.GetAt(3)->GetName(), CString("second"));
}

struct SortCase {
    int order;
    std::vector<std::pair<const char*, int>> items; // name and number, in insertion order
    std::vector<std::string> sorted;
};

TEST(LibraryCategory, SortOrders)
{
    // Order 0 ignores case. Order 4 goes by number, and equal numbers come out reversed: b1 was
    // inserted before b2 and ends behind it. Order 1 reads the names as numbers, so 9.5 precedes
    // 10, which a text comparison would turn round. Order 3 puts "Apple" before "ap", since the
    // capital sorts first. Order -1 leaves the insertion order.
    const SortCase cases[] = {
        {0, {{"b.avi", 0}, {"A.avi", 0}, {".hidden", 0}}, {".hidden", "A.avi", "b.avi"}},
        {4, {{"b1", 2}, {"b2", 2}, {"a", 1}}, {"a", "b2", "b1"}},
        {4, {{"x", 3}, {"y", -1}, {"z", 2}}, {"y", "z", "x"}},
        {1, {{"10", 0}, {"9.5", 0}, {"-1", 0}}, {"-1", "9.5", "10"}},
        {3, {{"pear", 0}, {"Apple", 0}, {"ap", 0}}, {"Apple", "ap", "pear"}},
        {-1, {{"b", 0}, {"a", 0}}, {"b", "a"}},
    };
    for (const SortCase& c : cases) {
        CLibraryCategory category;
        for (const auto& [name, number] : c.items)
            category.InsertItem(new NamedItem(name, number), -1, false);
        // Clears the mark left by filling the category, so the check below sees the effect of
        // sorting alone.
        category.SetModified(false);
        category.Sort(c.order);
        EXPECT_EQ(Names(category), c.sorted) << "order " << c.order;
        EXPECT_EQ(category.GetSortOrder(), c.order);
        EXPECT_FALSE(category.IsModified());
    }
}

TEST(LibraryCategory, PathOrdersCompareBaseNamesAndExtensions)
{
    // Order -2 goes by base name, where "a" and "A" tie and both precede "b". Order -3 goes by
    // extension, with the path without one first. Case is ignored there too: a plain byte
    // comparison would put ".AVI2" before ".avi".
    const char* paths[] = {"/m/b.wav", "/m/a.avi", "/m/c", "/m/A.AVI2"};
    for (const auto& [order, expected] :
         {std::pair{-2, std::vector<std::string>{"/m/a.avi", "/m/A.AVI2", "/m/b.wav", "/m/c"}},
          std::pair{-3, std::vector<std::string>{"/m/c", "/m/a.avi", "/m/A.AVI2", "/m/b.wav"}}}) {
        CLibraryCategory category;
        for (const char* path : paths)
            category.InsertItem(new NamedItem(path, 0, path), -1, false);
        category.Sort(order);
        EXPECT_EQ(Names(category), expected) << "order " << order;
    }
}

TEST(LibraryCategory, InsertingWithoutAPositionKeepsTheSortOrder)
{
    CLibraryCategory video("Video");
    // "Video" starts in order 4, so an insert at -1 finds its place by number: 1 goes before 5,
    // then 3 between them.
    for (int number : {5, 1, 3})
        video.InsertItem(new NamedItem(std::to_string(number).c_str(), number), -1, false);
    EXPECT_EQ(Names(video), (std::vector<std::string>{"1", "3", "5"}));
    EXPECT_TRUE(video.IsModified());
}

TEST(LibraryCategory, TheShorterBaseNameGoesFirstWhenPrefixesMatch)
{
    CLibraryCategory custom("Custom 1");
    NamedItem clip("clip.avi");
    NamedItem clip2("Clip2.avi");
    // A result of -1 means the first item goes before the second. The reverse call gives 0 and not
    // 1, so callers can only test for "goes before".
    EXPECT_EQ(custom.CompareItems(&clip, &clip2), -1);
    EXPECT_EQ(custom.CompareItems(&clip2, &clip), 0);
    custom.InsertItem(new NamedItem("Clip2.avi"), -1, false);
    custom.InsertItem(new NamedItem("clip.avi"), -1, false);
    EXPECT_EQ(Names(custom), (std::vector<std::string>{"clip.avi", "Clip2.avi"}));
}

TEST(LibraryCategory, FindItemMatchesTheExactName)
{
    CLibraryCategory category;
    category.InsertItem(new NamedItem("Clip.avi"), -1, false);
    category.InsertItem(new NamedItem("clip.avi"), -1, false);
    EXPECT_EQ(category.FindItem("clip.avi"), 1);
    EXPECT_EQ(category.FindItem("Clip.avi"), 0);
    EXPECT_EQ(category.FindItem("CLIP.AVI"), -1);
}

TEST(LibraryCategory, RemovedItemsComeBackInSortOrder)
{
    CLibraryCategory video("Video");
    for (int number : {1, 2, 3})
        video.InsertItem(new NamedItem(std::to_string(number).c_str(), number), -1, false);
    // Removing one of three items returns 2, the number still shown. The item is set aside, not
    // deleted, and restoring puts it back at its sorted place instead of the end.
    EXPECT_EQ(video.RemoveItem(0), 2);
    EXPECT_EQ(video.GetRemovedCount(), 1);
    video.GetAt(0)->ModifyFlags(CLibraryItem::kSelected, 0);
    EXPECT_EQ(video.GetSelectedCount(), 1);
    // One item was selected but the result is 2, so it must not be read as the number of items
    // deselected.
    EXPECT_EQ(video.ClearSelection(), 2);
    EXPECT_EQ(video.GetSelectedCount(), 0);
    video.RestoreRemoved();
    EXPECT_EQ(Names(video), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(video.GetRemovedCount(), 0);
}

TEST_F(TestKinds, ACategoryRecordRoundTrips)
{
    CLibraryCategory saved;
    for (int flags : {0x10, 0x21}) {
        auto* item = new NamedItem("kept");
        item->SetFlags(flags);
        saved.InsertItem(item, -1, false);
    }
    auto* picture = new NamedPictureItem;
    picture->SetFlags(0x30);
    // The last argument puts the item among the removed ones, which is why two items are shown
    // after loading and one is counted as removed.
    saved.InsertItem(picture, -1, true);
    CMemFile file;
    ASSERT_TRUE(saved.Save(&file));
    EXPECT_FALSE(saved.IsModified());
    // Header 8, two counts of 8, and per entry a chunk of 8 + kind 8 + 4 flag bytes.
    EXPECT_EQ(file.GetLength(), 24u + 3 * 20u);

    file.SeekToBegin();
    CLibraryCategory loaded("Video");
    ASSERT_TRUE(loaded.Load(&file));
    EXPECT_FALSE(loaded.IsModified());
    // The shown items must come back in their saved order, although the loading category has a
    // sort order of its own.
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetAt(0)->GetFlags(), 0x10);
    EXPECT_EQ(loaded.GetAt(1)->GetFlags(), 0x21);
    EXPECT_EQ(loaded.GetAt(0)->GetKind(), kTestKind);
    ASSERT_EQ(loaded.GetRemovedCount(), 1);
    loaded.RestoreRemoved();
    EXPECT_EQ(loaded.GetAt(2)->GetKind(), kTestPictureKind);
    EXPECT_EQ(loaded.GetAt(2)->GetFlags(), 0x30);
    // Ending exactly at the file's end shows that the removed entries were consumed as well.
    EXPECT_EQ(file.GetPosition(), file.GetLength());
}

TEST(LibraryCategory, AnEmptyRecordIs24BytesAndUnbuiltKindsAreSkipped)
{
    CMemFile file;
    CLibraryCategory empty;
    ASSERT_TRUE(empty.Save(&file));
    EXPECT_EQ(file.GetLength(), 24u);

    CMemFile withItem;
    CLibraryCategory one;
    // This test has no maker installed. The item is saved, cannot be built again, and is stepped
    // over by its chunk length, so loading still succeeds and reaches the end.
    one.InsertItem(new NamedItem("x"), -1, false);
    ASSERT_TRUE(one.Save(&withItem));
    withItem.SeekToBegin();
    CLibraryCategory loaded;
    ASSERT_TRUE(loaded.Load(&withItem));
    EXPECT_EQ(loaded.GetCount(), 0);
    EXPECT_EQ(withItem.GetPosition(), withItem.GetLength());
}

// Writes the lowest byte first, whatever the machine's own order: 20 becomes 14 00 00 00.
void PutDword(CMemFile& file, DWORD value)
{
    BYTE bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
    file.Write(bytes, 4);
}

TEST_F(TestKinds, ARecordClaimingBillionsOfItemsEndsAtItsChunk)
{
    CMemFile file;
    PutDword(file, CLibraryRecordFile::kMagic);
    // The chunk length counts its own header: 8 for the header, 8 for the first count, 20 for one
    // entry and 8 for the second count, 44 in all.
    PutDword(file, 8 + 8 + 20 + 8);
    PutDword(file, CLibraryRecordFile::kIntField);
    // This is 0x7FFFFFFF, the largest positive 32-bit int, while a single entry follows. A loader
    // that trusted the count would run far past the chunk.
    PutDword(file, 0x80000000u - 1);
    PutDword(file, CLibraryRecordFile::kMagic);
    PutDword(file, 20);
    PutDword(file, CLibraryRecordFile::kIntField);
    PutDword(file, kTestKind);
    PutDword(file, 7);
    PutDword(file, CLibraryRecordFile::kIntField);
    PutDword(file, 0x7FFFFFFF);
    PutDword(file, 0xAAAAAAAA); // behind the chunk
    file.SeekToBegin();
    CLibraryCategory category;
    EXPECT_FALSE(category.Load(&file)) << "a count the chunk cannot hold is damage";
    ASSERT_EQ(category.GetCount(), 1);
    EXPECT_EQ(category.GetAt(0)->GetFlags(), 7);
    EXPECT_EQ(category.GetRemovedCount(), 0);
    // Even a failed load keeps the entry it could read and leaves the file at byte 44, the end of
    // the chunk, so the four bytes behind it stay unread.
    EXPECT_EQ(file.GetPosition(), 44u);
}

} // namespace
