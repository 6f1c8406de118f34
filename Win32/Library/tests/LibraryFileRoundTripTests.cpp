/*
 * Writes library categories through nested records, reads them back and compares what the two
 * sides show. SaveLibrary and LoadLibrary mirror each other over one open file, so a field added
 * to one must be added to the other at the same place. ShownItems reduces items to plain values,
 * since the saved and the loaded items are different objects. The last test writes a category
 * record by hand, to include an entry of a kind that the loader does not know.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryAudioItem.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/LibraryTemplateItem.h"
#include "Win32/Library/LibraryToolItem.h"
#include "Win32/Library/tests/LibraryKindsTesting.h"
#include "Win32/Library/tests/PictureTesting.h"

namespace {

using Categories = std::vector<std::unique_ptr<CLibraryCategory>>;

// The library file as the library window writes it: the number of
// categories, then per category its sort order, name and record.
void SaveLibrary(const std::string& path, Categories& categories)
{
    CFile file;
    // A failed ASSERT leaves only this helper; the calling test runs on and fails at its later
    // checks.
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite));
    CLibraryRecordFile library;
    ASSERT_TRUE(library.BeginWrite(&file));
    library.WriteInt(static_cast<int>(categories.size()));
    for (auto& category : categories) {
        CLibraryRecordFile entry;
        // Each category has a record of its own inside the outer one, which stays open until the
        // last category is written.
        ASSERT_TRUE(entry.BeginWrite(&file));
        entry.WriteInt(category->GetSortOrder());
        entry.WriteString(category->GetName());
        ASSERT_TRUE(category->Save(&file));
        entry.End();
    }
    library.End();
}

// Uses EXPECT throughout, because the ASSERT macros need a function that returns void.
Categories LoadLibrary(const std::string& path)
{
    Categories categories;
    CFile file;
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    CLibraryRecordFile library;
    EXPECT_TRUE(library.BeginRead(&file));
    const int count = library.ReadEntryCount();
    for (int i = 0; i < count; ++i) {
        CLibraryRecordFile entry;
        if (entry.BeginRead(&file, &library)) {
            // The sort order comes before the name, as SaveLibrary writes them.
            const int order = entry.ReadInt(-1);
            auto category = std::make_unique<CLibraryCategory>(entry.ReadString(""));
            // A category without a name is kept but loads no items, so the positions of the
            // categories after it do not shift.
            if (!category->GetName().IsEmpty())
                category->Load(&file);
            // Sorting follows loading, so that there are items to put in order.
            category->Sort(order);
            categories.push_back(std::move(category));
        }
        // Runs whether or not BeginRead succeeded, and before the next entry begins.
        entry.End();
    }
    return categories;
}

// What a category shows: per item its kind, name, path, number and picture.
struct Shown {
    int kind;
    std::string name;
    std::string path;
    int number;
    // Empty when the item has no picture.
    library_test::Pixels picture;
    // Member by member equality lets whole lists of items be compared in one check.
    bool operator==(const Shown&) const = default;
};

// A missing surface gives an empty list, so an item without a picture equals its loaded twin,
// while a picture lost on the way shows as a difference.
library_test::Pixels PixelsOf(IDXSurface* picture)
{
    return picture ? library_test::ReadPixels(picture) : library_test::Pixels{};
}

// Each of these item types hands out its picture through its own accessor, hence the chain of
// casts; an item of none of them yields an empty list.
library_test::Pixels PictureOf(CLibraryItem* item)
{
    if (auto* picture = dynamic_cast<CLibraryPictureItem*>(item))
        return PixelsOf(picture->GetPicture());
    if (auto* clip = dynamic_cast<CLibraryClipItem*>(item))
        return PixelsOf(clip->GetPicture());
    if (auto* scene = dynamic_cast<CLibrarySceneItem*>(item))
        return PixelsOf(scene->GetThumbnail());
    return {};
}

std::vector<Shown> ShownItems(CLibraryCategory& category)
{
    std::vector<Shown> shown;
    for (int i = 0; i < category.GetCount(); ++i) {
        CLibraryItem* item = category.GetAt(i);
        shown.push_back({item->GetKind(), static_cast<LPCSTR>(item->GetName()), static_cast<LPCSTR>(item->GetPath()),
                         item->GetNumber(), PictureOf(item)});
    }
    return shown;
}

std::vector<std::string> Columns(CLibraryCategory& category)
{
    std::vector<std::string> columns;
    for (int i = 0; i < category.GetColumnCount(); ++i)
        columns.emplace_back(static_cast<LPCSTR>(category.GetColumnTitle(i)));
    return columns;
}

class LibraryFiles : public library_test::LibraryKindsTest {};

TEST_F(LibraryFiles, EveryKindOfItemSavesAndLoadsThroughItsCategory)
{
    std::filesystem::create_directories(Path("lib"));
    // The library lies in "lib" and its media in the neighbouring "media", so that the stored
    // paths have to climb out of the library's folder.
    const std::string library = Path("lib/My.kll");
    const std::string video = Video("media/holiday.avi", 6.0);

    Categories saved;
    saved.push_back(std::make_unique<CLibraryCategory>("Video"));
    auto* scene = new CLibrarySceneItem(video.c_str(), nullptr);
    CIplImage picture(40, 30, 0x00204080);
    // Two scenes of 3.0 each cover the 6.0 of the video: they start at 0.0 and 3.0, numbered 1 and
    // 2.
    for (int i = 0; i < 2; ++i)
        scene->GetScenes().InsertItem(new CLibraryClipItem(scene, i + 1, i * 3.0, 3.0, 1, "Scene", video.c_str(),
                                                           &picture),
                                      -1, false);
    saved[0]->InsertItem(scene, -1, false);
    saved[0]->InsertItem(new CLibrarySceneItem(Still("media/still.bmp").c_str(), nullptr), -1, false);
    saved.push_back(std::make_unique<CLibraryCategory>("Audio"));
    saved[1]->InsertItem(new CLibraryAudioItem(Sound("media/tone.wav", 2).c_str()), -1, false);
    saved[1]->InsertItem(new CLibraryAudioItem(Sound("media/mono.wav", 1).c_str()), -1, false);
    // The removed sound is not forgotten: the category counts it as removed, and that has to
    // survive the file too.
    saved[1]->RemoveItem(1);
    saved.push_back(std::make_unique<CLibraryCategory>("Transitions"));
    saved[2]->InsertItem(new CLibraryToolItem(2, "Name", 835, 60458, 4), -1, false);
    saved.push_back(std::make_unique<CLibraryCategory>("Custom 1"));
    // One template has a picture and a second key, the other has neither, so both forms pass
    // through the file.
    saved[3]->InsertItem(new CLibraryTemplateItem(&picture, "Glow", u"glow", u"glow-1"), -1, false);
    saved[3]->InsertItem(new CLibraryTemplateItem(nullptr, "Plain", u"plain", nullptr), -1, false);
    saved[3]->Sort(0);
    SaveLibrary(library, saved);

    // Saving also writes picture files, numbered from 0, into a folder beside the library that
    // bears its name: "My" for My.kll.
    EXPECT_EQ(std::filesystem::file_size(Path("lib/My/Lib0.klt")), 19209u);
    EXPECT_EQ(std::filesystem::file_size(Path("lib/My/Lib1.klt")), 19209u);
    const std::vector<unsigned char> bytes = media_fixtures::ReadBytes(library);
    const std::string text(bytes.begin(), bytes.end());
    // Paths are stored relative to the library, with "$" for its folder: media/tone.wav seen from
    // lib becomes "$\..\media\tone.wav".
    EXPECT_NE(text.find("$\\..\\media\\tone.wav"), std::string::npos);
    EXPECT_NE(text.find("$\\..\\media\\holiday.avi"), std::string::npos);
    EXPECT_NE(text.find("$\\My\\Lib0.klt"), std::string::npos);

    Categories loaded = LoadLibrary(library);
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(static_cast<LPCSTR>(saved[i]->GetName()));
        EXPECT_STREQ(loaded[i]->GetName(), saved[i]->GetName());
        EXPECT_EQ(loaded[i]->GetSortOrder(), saved[i]->GetSortOrder());
        EXPECT_EQ(Columns(*loaded[i]), Columns(*saved[i]));
        EXPECT_EQ(ShownItems(*loaded[i]), ShownItems(*saved[i]));
        EXPECT_EQ(loaded[i]->GetRemovedCount(), saved[i]->GetRemovedCount());
    }
    // The titles are spelled out here because comparing both sides alone would also pass if both
    // had the same wrong ones.
    EXPECT_EQ(Columns(*loaded[1]), (std::vector<std::string>{"Name", "Size", "Date Modified"}));
    auto* loadedScene = dynamic_cast<CLibrarySceneItem*>(loaded[0]->GetAt(0));
    ASSERT_TRUE(loadedScene);
    // ShownItems does not descend into a scene item, so its inner list needs a comparison of its
    // own.
    EXPECT_EQ(ShownItems(loadedScene->GetScenes()), ShownItems(scene->GetScenes()));
    EXPECT_EQ(Columns(loadedScene->GetScenes()), (std::vector<std::string>{"Name", "Start", "Length"}));
    // The sound removed before saving comes back beside the one still listed, which makes two.
    loaded[1]->RestoreRemoved();
    EXPECT_EQ(loaded[1]->GetCount(), 2);
}

TEST_F(LibraryFiles, AnEntryOfAnUnknownKindIsSkippedAndTheNextRead)
{
    CMemFile file;
    {
        CLibraryRecordFile category;
        // Laid out as the category's Load reads it: the number of entries, a record for each, then
        // one more integer.
        category.BeginWrite(&file);
        category.WriteInt(2);
        // Both entries carry the same valid tool data, so the first can be refused only for its
        // kind, 7.
        for (int kind : {7, 2}) {
            CLibraryRecordFile entry;
            entry.BeginWrite(&file);
            entry.WriteInt(kind);
            CLibraryToolItem(1, "x", 0, 60458, 5).Save(&file);
            entry.End();
        }
        category.WriteInt(0);
    }
    // Writing left the position at the end of the file.
    file.SeekToBegin();
    CLibraryCategory category("Transitions");
    ASSERT_TRUE(category.Load(&file));
    // Two entries were announced and one arrived: the reader stepped over the unknown record and
    // found the start of the next.
    ASSERT_EQ(category.GetCount(), 1);
    EXPECT_EQ(category.GetAt(0)->GetKind(), 2);
    EXPECT_EQ(category.GetAt(0)->GetNumber(), 5);
}

} // namespace
