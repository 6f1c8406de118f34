/*
 * Exercises library items for tools, templates, audio files and clips: what they drag, what they
 * show, what activation reports and what survives a save and reload. The fixture's host records
 * activations as text in m_calls, which the tests compare with the expected calls. Round trips go
 * through an in-memory file, filled either by the item's own Save or field by field, so that short
 * and malformed records can be produced too. In both cases the file is rewound before the kind's
 * static Read function builds a new item.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryAudioItem.h"
#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/LibraryTemplateItem.h"
#include "Win32/Library/LibraryToolItem.h"
#include "Win32/Library/tests/LibraryKindsTesting.h"
#include "Win32/Library/tests/PictureTesting.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MediaTime.h"

namespace {

using library_test::LibraryKindsTest;

// Saves the item and reads it back with `read`.
template <typename Item, typename Read> std::unique_ptr<Item> SavedAndRead(CLibraryItem& item, Read read)
{
    CMemFile file;
    EXPECT_TRUE(item.Save(&file));
    // Saving leaves the position behind the written record, so without the rewind the read would
    // start at its end. The caller owns the pointer that comes back, and a null one means that the
    // record was refused.
    file.SeekToBegin();
    return std::unique_ptr<Item>(read(&file, nullptr));
}

// A record written field by field by `write`, read back with `read`.
template <typename Item, typename Write, typename Read> std::unique_ptr<Item> RecordRead(Write write, Read read)
{
    CMemFile file;
    {
        // The record is ended and destroyed before the file is rewound, so nothing is still
        // writing when the read starts. A return inside the callback leaves only the callback, so
        // a deliberately short record is still closed by End.
        CLibraryRecordFile record;
        record.BeginWrite(&file);
        write(record);
        record.End();
    }
    file.SeekToBegin();
    return std::unique_ptr<Item>(read(&file, nullptr));
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Keeps the low byte of each unit, so it suits ASCII text only. The loop stops at the first zero
// unit and therefore needs a non-null, terminated string.
std::string Narrow(const WCHAR* text)
{
    std::string narrow;
    for (; *text; ++text)
        narrow += static_cast<char>(*text);
    return narrow;
}

TEST_F(LibraryKindsTest, AToolDragsWithTheKindAndNumberOfItsType)
{
    struct Case {
        int toolType;
        int dragKind;
        intptr_t payload;
    };
    // Types 1 to 6 can be dragged; the neighbours 0 and 7 give kind -1 and payload 0. The payload
    // depends on the type, 9 for type 2 and 8 for the others in range, and is not the tool's own
    // number 7.
    const Case cases[] = {{1, 5, 8}, {2, 6, 9}, {3, 8, 8}, {4, 8, 8}, {5, 9, 8}, {6, 10, 8}, {0, -1, 0}, {7, -1, 0}};
    for (const Case& c : cases) {
        CLibraryToolItem tool(c.toolType, "Wipe", 0, 0, 7);
        EXPECT_EQ(tool.GetDragKind(), c.dragKind) << c.toolType;
        EXPECT_EQ(tool.CreateDragData().GetNumber(), c.payload) << c.toolType;
    }
}

TEST_F(LibraryKindsTest, AToolTakesItsNameFromTheLanguageModuleWhenRead)
{
    struct Case {
        bool storeName;
        int nameId;
        const char* expected;
    };
    // The name id decides the result: 60458 gives "Name" and 59999 an empty name, whether or not a
    // name was stored. The cases without the string also show that Read accepts a record where the
    // integers follow the type directly.
    const Case cases[] = {{true, 60458, "Name"}, {true, 59999, ""}, {false, 59999, ""}, {false, 60458, "Name"}};
    for (const Case& c : cases) {
        auto tool = RecordRead<CLibraryToolItem>(
            [&](CLibraryRecordFile& record) {
                record.WriteInt(3);
                if (c.storeName)
                    record.WriteString("Stored name");
                record.WriteInt(0);
                record.WriteInt(c.nameId);
                record.WriteInt(12);
            },
            &CLibraryToolItem::Read);
        ASSERT_TRUE(tool);
        EXPECT_STREQ(tool->GetName(), c.expected) << c.nameId;
        EXPECT_EQ(tool->GetNumber(), 12);
        EXPECT_EQ(tool->GetToolType(), 3);
    }
}

TEST_F(LibraryKindsTest, ADoubleClickedToolOrTemplateGoesToTheEditingPanel)
{
    CLibraryToolItem tool(1, "Wipe", 0, 0, 7);
    tool.Activate(nullptr);
    CLibraryTemplateItem effect(nullptr, "Glow", u"glow-key", nullptr);
    effect.Activate(nullptr);
    EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"tool 7", "template glow-key"}));
    EXPECT_EQ(effect.GetDragKind(), 11);
    EXPECT_EQ(effect.CreateDragData().GetNumber(), reinterpret_cast<LPARAM>(effect.GetTemplateKey()));
}

TEST_F(LibraryKindsTest, AnAudioFileShowsItsChannelsAndPreviews)
{
    for (int channels : {1, 2}) {
        const std::string path = Sound("tone" + std::to_string(channels) + ".wav", channels);
        CLibraryAudioItem audio(path.c_str());
        EXPECT_TRUE(audio.IsAvailable());
        EXPECT_EQ(audio.IsStereo(), channels == 2);
        EXPECT_EQ(audio.GetSampleRate(), 22050u);
        const UINT expected = channels == 2 ? CLibraryAudioItem::kStereoPictureId : CLibraryAudioItem::kMonoPictureId;
        // Compares surface pointers, so this passes only if the factory hands out the same surface
        // for the same resource id while the item exists.
        EXPECT_EQ(audio.GetPicture(), LibraryImageFactory::LoadResourceImage(expected).Get());
        EXPECT_EQ(audio.GetDragKind(), 4);
        const LibraryDragData payload = audio.CreateDragData();
        ASSERT_TRUE(payload.GetPath());
        EXPECT_STREQ(*payload.GetPath(), path.c_str());
        EXPECT_STREQ(audio.GetColumnText(0), ("tone" + std::to_string(channels) + ".wav").c_str());
        char size[32];
        std::snprintf(size, sizeof size, "%.2f MB", std::filesystem::file_size(path) / 1048576.0);
        CString expectedSize(size);
        LocalizeDecimalPointStr(expectedSize);
        EXPECT_STREQ(audio.GetColumnText(1), expectedSize);
        EXPECT_FALSE(audio.GetColumnText(2).IsEmpty());
        EXPECT_TRUE(audio.GetColumnText(3).IsEmpty());
        EXPECT_STREQ(audio.GetColumnTitle(1), "Size");
        audio.Activate(nullptr);
        EXPECT_EQ(m_host.m_calls.back(), "preview " + path + " 8");
    }
}

TEST_F(LibraryKindsTest, AnAudioFileDeletedAfterTheSaveLoadsAsTheDefaultPictureAndStaysSilent)
{
    const std::string path = Sound("gone.wav", 2);
    CLibraryAudioItem saved(path.c_str());
    CMemFile file;
    ASSERT_TRUE(saved.Save(&file));
    // The file has to exist while the item is built and saved, and be gone before Read, so that
    // the checks below show availability being judged at load time and not taken over from the
    // saved item.
    std::filesystem::remove(path);
    file.SeekToBegin();
    std::unique_ptr<CLibraryAudioItem> audio(CLibraryAudioItem::Read(&file, nullptr));
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->IsAvailable());
    EXPECT_EQ(audio->GetDragKind(), -1);
    EXPECT_EQ(audio->GetPicture(), LibraryImageFactory::LoadResourceImage(CLibraryItem::kDefaultPictureId).Get());
    EXPECT_TRUE(audio->GetColumnText(1).IsEmpty());
    audio->Activate(nullptr);
    EXPECT_TRUE(m_host.m_calls.empty());
}

TEST_F(LibraryKindsTest, AClipIsAStoryboardSceneCutFromItsVideo)
{
    const std::string video = Video("clips/holiday.avi", 10.0);
    CIplImage picture(32, 24, 0x00336699);
    CLibraryClipItem clip(nullptr, 3, 1.5, 2.0, 1, "Scene 3", video.c_str(), &picture);
    EXPECT_EQ(clip.GetNumber(), 3);
    EXPECT_STREQ(clip.GetVideoFileName(), "holiday.avi");
    EXPECT_EQ(LibraryImageFactory::GetSize(clip.GetPicture()).cx, 80);
    EXPECT_EQ(LibraryImageFactory::GetSize(clip.GetPicture()).cy, 60);
    EXPECT_EQ(clip.GetDragKind(), 17);
    EXPECT_TRUE(clip.CanAddToStoryboard());
    EXPECT_STREQ(clip.GetColumnText(1), CMediaTime::FromMilliseconds(1500.0).Format(TRUE).c_str());
    EXPECT_STREQ(clip.GetColumnText(2), CMediaTime::FromMilliseconds(2000.0).Format(TRUE).c_str());
    EXPECT_STREQ(clip.GetColumnTitle(1), "Start");
    EXPECT_TRUE(clip.GetColumnTitle(5).IsEmpty());
    const LibraryDragData dragged = clip.CreateDragData();
    const Scene* scene = dragged.GetScene();
    ASSERT_TRUE(scene);
    // Seconds become milliseconds: the in point 1.5 gives 1500 and the duration 2.0 gives 2000,
    // both here and in the activation below.
    EXPECT_EQ(scene->GetInPoint().GetMilliseconds(), 1500);
    EXPECT_EQ(scene->GetDuration().GetMilliseconds(), 2000);
    clip.Activate(nullptr);
    EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"scene 1500 2000"}));

    auto again = SavedAndRead<CLibraryClipItem>(clip, &CLibraryClipItem::Read);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetInPoint(), 1.5);
    EXPECT_EQ(again->GetDuration(), 2.0);
    EXPECT_EQ(again->GetFlag(), 1);
    EXPECT_STREQ(again->GetPath(), video.c_str());
    EXPECT_EQ(library_test::ReadPixels(again->GetPicture()), library_test::ReadPixels(clip.GetPicture()));
}

TEST_F(LibraryKindsTest, AShortClipRecordLoadsWithoutAPictureAndACutOneIsDropped)
{
    auto clipRecord = [](bool withInPoint, bool withVideoPath) {
        return RecordRead<CLibraryClipItem>(
            [&](CLibraryRecordFile& record) {
                record.WriteInt(2);
                // Stopping here leaves only the number in the record, and Read then returns null.
                // A record that ends before the video path, or before a picture, still loads.
                if (!withInPoint)
                    return;
                record.WriteRawDouble(4.0);
                record.WriteRawDouble(1.0);
                record.WriteString("Scene 2");
                const BYTE flag = 0;
                record.WriteRaw(&flag, 1);
                if (withVideoPath)
                    record.WriteString("/media/a.avi");
            },
            &CLibraryClipItem::Read);
    };
    auto shortClip = clipRecord(true, true);
    ASSERT_TRUE(shortClip);
    EXPECT_EQ(shortClip->GetPicture(), nullptr);
    EXPECT_STREQ(shortClip->GetName(), "Scene 2");
    EXPECT_TRUE(clipRecord(true, false));
    EXPECT_FALSE(clipRecord(false, false));
}

TEST_F(LibraryKindsTest, TemplatesAreTheSameByTheirIdentityKeys)
{
    // The third argument is the template key and the fourth the identity key. The items first and
    // sameIdentity match on "one" although their names and template keys differ, while
    // otherIdentity shares name and template key but not the identity. With a null identity the
    // template key stands in, so byKey also counts as "one".
    CLibraryTemplateItem first(nullptr, "A", u"key", u"one");
    CLibraryTemplateItem sameIdentity(nullptr, "B", u"other", u"one");
    CLibraryTemplateItem otherIdentity(nullptr, "A", u"key", u"two");
    CLibraryTemplateItem byKey(nullptr, "A", u"one", nullptr);
    CLibraryToolItem tool(1, "A", 0, 0, 1);
    EXPECT_TRUE(first.IsSameAs(&sameIdentity));
    EXPECT_FALSE(first.IsSameAs(&otherIdentity));
    EXPECT_TRUE(first.IsSameAs(&byKey));
    EXPECT_FALSE(first.IsSameAs(&tool));
    EXPECT_FALSE(first.IsSameAs(nullptr));

    const std::string path = Video("same.avi", 1.0);
    CLibrarySceneItem scene(path.c_str(), nullptr);
    CLibraryClipItem clip(nullptr, 0, 0.0, 1.0, 0, "c", path.c_str(), nullptr);
    EXPECT_FALSE(scene.IsSameAs(&clip));
    CLibrarySceneItem sameScene(path.c_str(), nullptr);
    EXPECT_TRUE(scene.IsSameAs(&sameScene));
}

TEST_F(LibraryKindsTest, TemplateKeysAreCutTo31CharactersAndTerminated)
{
    // Of the 40 characters 31 are kept, which with the terminator makes 32 units or 64 bytes. The
    // identity is null, so it takes the same cut key.
    const std::u16string longKey = Wide(std::string(40, 'k'));
    CLibraryTemplateItem cut(nullptr, "Long", longKey.c_str(), nullptr);
    EXPECT_EQ(Narrow(cut.GetTemplateKey()), std::string(31, 'k'));
    EXPECT_EQ(Narrow(cut.GetIdentityKey()), std::string(31, 'k'));

    auto unterminated = RecordRead<CLibraryTemplateItem>(
        [](CLibraryRecordFile& record) {
            record.WriteString("Raw");
            // Room for two keys of 64 bytes each, filled without a single zero unit. Read has to
            // end each key itself, otherwise building the strings below would run past it; 32
            // units less the terminator leave the expected 31.
            BYTE keys[128];
            for (BYTE& byte : keys)
                byte = 'x';
            record.WriteRaw(keys, sizeof keys);
            record.WriteInt(0);
        },
        &CLibraryTemplateItem::Read);
    ASSERT_TRUE(unterminated);
    EXPECT_EQ(std::u16string(unterminated->GetTemplateKey()).size(), 31u);
    EXPECT_EQ(std::u16string(unterminated->GetIdentityKey()).size(), 31u);

    auto truncated = RecordRead<CLibraryTemplateItem>(
        [](CLibraryRecordFile& record) {
            record.WriteString("Short");
            // Holds only the first of the two keys, so Read refuses the record instead of
            // returning a half-filled item.
            BYTE key[64] = {'k'};
            record.WriteRaw(key, sizeof key);
        },
        &CLibraryTemplateItem::Read);
    EXPECT_FALSE(truncated);
}

TEST_F(LibraryKindsTest, ATemplateKeepsItsPictureThroughItsRecord)
{
    CIplImage image(100, 50, 0x00FF8000);
    CLibraryTemplateItem effect(&image, "Warm", u"warm", u"warm-1");
    ASSERT_TRUE(effect.GetPicture());
    EXPECT_EQ(effect.GetFrameCount(), 1);
    auto again = SavedAndRead<CLibraryTemplateItem>(effect, &CLibraryTemplateItem::Read);
    ASSERT_TRUE(again);
    EXPECT_STREQ(again->GetName(), "Warm");
    EXPECT_EQ(Narrow(again->GetIdentityKey()), "warm-1");
    // Pixels are compared, not pointers, so the reloaded item may have a surface of its own.
    EXPECT_EQ(library_test::ReadPixels(again->GetPicture()), library_test::ReadPixels(effect.GetPicture()));
    EXPECT_EQ(again->GetFrameCount(), 1);
}

} // namespace
