// Capture template entries and lists: the 1500-byte record at its fixed
// offsets, names kept within their fields, and the list rules (find with
// the first-entry fallback, merge, the combo box fill with and without the
// device check, the device the list shows).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Win32/CapLib/Core/CapTemplateEntry.h"
#include "Win32/CapLib/Core/tests/CapTemplateTestSupport.h"
#include "Win32/Produce/tests/TemplateTestSupport.h"
#include "Win32/Utils/RecordBuffer.h"

namespace {

using namespace captemplate_test;

// Copies the four bytes out rather than casting the pointer, because a record held in a string
// promises no alignment. Nothing checks the range here: the caller keeps offset + 4 within the
// record, which the size check in the test below ensures.
DWORD WordAt(const std::string& record, size_t offset)
{
    DWORD value = 0;
    std::memcpy(&value, record.data() + offset, 4);
    return value;
}

// Reads a fixed field of bytes / 2 UTF-16 units and cuts it at its first zero. A field without a
// terminator gives npos, so the whole field comes back: 64 units for the 128-byte one, which a
// comparison with the expected name would show.
std::u16string TextAt(const std::string& record, size_t offset, size_t bytes)
{
    std::u16string text(bytes / 2, u'\0');
    std::memcpy(text.data(), record.data() + offset, bytes);
    return text.substr(0, text.find(u'\0'));
}

// Allocate comes before GetBlock, since the block has to exist before the bytes are copied into
// it. Callers dereference the returned pointer inside the entry's constructor call, so the buffer
// is gone right after it, and the entry must hold copies of what it read.
std::unique_ptr<CRecordBuffer> BlockOf(const std::string& bytes)
{
    auto record = std::make_unique<CRecordBuffer>();
    record->Allocate(static_cast<DWORD>(bytes.size()));
    BYTE* block = nullptr;
    DWORD capacity = 0;
    record->GetBlock(&block, &capacity);
    std::memcpy(block, bytes.data(), bytes.size());
    return record;
}

TEST(CapTemplateEntries, TheRecordHoldsEveryFieldAtItsOffsetBehindItsLength)
{
    CCapTemplateEntry entry;
    entry.InitVideoEntry(u"Card", 3);
    entry.m_nType = CCapTemplateEntry::kMpegType;
    entry.SetDisplayName(u"Name");
    entry.SetDescription(u"What it does");
    const std::string record = RecordOf(entry);
    ASSERT_EQ(record.size(), 1500u);
    // A length word stands directly before its data, so the next one is at lengthAt + 4 + length:
    // 4 + 4 + 128 = 136, then 136 + 4 + 1040 = 1180. The word at 0 covers all that follows it,
    // 1500 - 4 = 1496.
    struct Field {
        size_t lengthAt;
        DWORD length;
    };
    for (const Field& f : {Field{0, 1496}, Field{4, 128}, Field{136, 1040}, Field{1180, 200}, Field{1384, 80},
                           Field{1468, 4}, Field{1476, 4}, Field{1484, 4}, Field{1492, 4}})
        EXPECT_EQ(WordAt(record, f.lengthAt), f.length) << f.lengthAt;
    EXPECT_EQ(TextAt(record, 8, 128), u"Name");
    EXPECT_EQ(TextAt(record, 140, 1040), u"What it does");
    EXPECT_EQ(TextAt(record, 1184, 200), u"Card");
    EXPECT_EQ(TextAt(record, 1388, 80), std::u16string(entry.m_szEntryName));
    // 31 units is the longest name an element of a compound file can have, and the entry name
    // serves as the name of the settings stream. The 80-byte field has room for 40 units, so the
    // name is far from filling it.
    EXPECT_EQ(TextAt(record, 1388, 80).size(), 31u);
    // The 3 is the media kind given to InitVideoEntry, the 5 is the MPEG type set after it, and
    // the 1 is the device flag that came with the device name.
    EXPECT_EQ(WordAt(record, 1472), 3u);
    EXPECT_EQ(WordAt(record, 1480), 5u);
    EXPECT_EQ(WordAt(record, 1488), 1u);
    EXPECT_EQ(WordAt(record, 1496), 0u);

    const CCapTemplateEntry back(*BlockOf(record));
    // Compares the whole objects, not just their texts, so units behind a terminator must survive
    // the round trip as well.
    EXPECT_EQ(std::memcmp(&back, &entry, sizeof entry), 0);
}

TEST(CapTemplateEntries, NewEntriesGetAKindATypeANewNameAndTheirDevice)
{
    CCapTemplateEntry audio;
    // A null device is allowed: it leaves the name empty and the device flag 0, where the video
    // entry below, given a name, has the flag 1.
    audio.InitAudioEntry(nullptr);
    EXPECT_EQ(audio.m_nMediaKind, 1u);
    EXPECT_EQ(audio.m_nType, 1u);
    EXPECT_EQ(audio.m_nDeviceFlag, 0u);
    EXPECT_EQ(audio.m_szDeviceName[0], 0);
    CCapTemplateEntry video;
    video.InitVideoEntry(u"Card", 2);
    EXPECT_EQ(video.m_nMediaKind, 2u);
    EXPECT_EQ(video.m_nType, 3u);
    EXPECT_EQ(video.m_nDeviceFlag, 1u);
    EXPECT_FALSE(video.HasSameName(audio)) << "every entry gets a name of its own";
    EXPECT_EQ(std::u16string(video.m_szEntryName).size(), 31u);
    EXPECT_TRUE(video.IsForDevice(u"Card"));
    // Device names match by exact case, unlike the entry names that FindByName looks up.
    EXPECT_FALSE(video.IsForDevice(u"card"));
    // 260 units cannot fit the 100-unit field; such a name has to come out as no match, without
    // being read into the field's bounds.
    EXPECT_FALSE(video.IsForDevice(std::u16string(260, u'C').c_str()));
}

TEST(CapTemplateEntries, NamesFillingTheirFieldsComeBackTerminatedWithinThem)
{
    // A record whose text fields are full to their last unit.
    std::string record = RecordOf(CCapTemplateEntry());
    struct Field {
        size_t at;
        size_t bytes;
    };
    // The bytes 'N' and 0 form one little-endian UTF-16 unit, so after the loop none of the four
    // fields has a terminator left. The 128-byte field, for example, holds 64 letters.
    for (const Field& f : {Field{8, 128}, Field{140, 1040}, Field{1184, 200}, Field{1388, 80}})
        for (size_t i = 0; i < f.bytes; i += 2) {
            record[f.at + i] = 'N';
            record[f.at + i + 1] = 0;
        }
    const CCapTemplateEntry entry(*BlockOf(record));
    // The last unit of a field gives way to the terminator, so one letter fewer comes back than
    // the field holds: 128 / 2 - 1 = 63, 1040 / 2 - 1 = 519, 200 / 2 - 1 = 99 and 80 / 2 - 1 = 39.
    EXPECT_EQ(std::u16string(entry.m_szDisplayName), std::u16string(63, u'N'));
    EXPECT_EQ(std::u16string(entry.m_szDescription), std::u16string(519, u'N'));
    EXPECT_EQ(std::u16string(entry.m_szDeviceName), std::u16string(99, u'N'));
    EXPECT_EQ(std::u16string(entry.m_szEntryName), std::u16string(39, u'N'));
    // A record cut short reads as zeros where it has no bytes.
    const CCapTemplateEntry cut(*BlockOf(record.substr(0, 100)));
    // The 100 bytes end inside the display name, which runs from 8 to 136. The type at 1480 and
    // the entry name at 1388 lie beyond them and must not pick up stray memory.
    EXPECT_EQ(cut.m_nType, 0u);
    EXPECT_EQ(cut.m_szEntryName[0], 0);
}

struct CutCase {
    std::u16string name;
    std::u16string stored;
};

TEST(CapTemplateEntries, LongNamesAreCutWhereAWholeCharacterEnds)
{
    // This character takes two UTF-16 units. After 61 letters it ends at unit 63 and fits; after
    // 62 it would need 64, and keeping its first unit alone would leave half a surrogate pair.
    const std::u16string clef = u"\U0001D11E";
    const CutCase cases[] = {
        {u"Short", u"Short"},
        {std::u16string(64, u'x'), std::u16string(63, u'x')},
        {std::u16string(200, u'y'), std::u16string(63, u'y')},
        // A character of two units that would end past unit 63 goes whole.
        {std::u16string(62, u'z') + clef, std::u16string(62, u'z')},
        {std::u16string(61, u'z') + clef, std::u16string(61, u'z') + clef},
    };
    for (const CutCase& c : cases) {
        CCapTemplateEntry entry;
        entry.SetDisplayName(c.name.c_str());
        EXPECT_EQ(std::u16string(entry.m_szDisplayName), c.stored) << c.name.size();
    }
    char narrow[8];
    // The limit of 6 counts the terminator. "ab" and one accented letter take 2 + 2 bytes and the
    // terminator a fifth; the second letter would need 7 in all, so it is left out whole.
    NarrowTemplateText(u"ab\u00e9\u00e9", narrow, 6);
    EXPECT_EQ(std::string(narrow), "ab\xc3\xa9") << "no half of a multibyte character";
    WCHAR wide[4];
    // The 4 counts the terminator too, which leaves room for three characters.
    WidenTemplateText("abcdef", wide, 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
}

// A list of entries named by their display names, the entry names of the
// same letters.
std::unique_ptr<CCapTemplateList> ListOf(std::initializer_list<const char16_t*> names)
{
    auto list = std::make_unique<CCapTemplateList>();
    for (const char16_t* name : names) {
        CCapTemplateEntry* entry = VideoEntry(name);
        // Replaces the generated entry name, which a test cannot foretell, with the known letter.
        // FindByName and Merge go by entry names, so the tests can then say which entries should
        // match.
        CopyTemplateText(name, entry->m_szEntryName, CCapTemplateEntry::kEntryNameLength);
        list->Add(entry);
    }
    return list;
}

// Keeps the list's order, so a comparison with the result checks positions as well as names.
std::vector<std::string> NamesOf(const CCapTemplateList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.push_back(Narrow(list.GetAt(i)->m_szDisplayName));
    return names;
}

TEST(CapTemplateLists, FindByNameFallsBackOnTheFirstEntry)
{
    CCapTemplateList empty;
    // The fallback needs a first entry; an empty list has none and answers null.
    EXPECT_EQ(empty.FindByName(u"X"), nullptr);
    EXPECT_EQ(empty.Last(), nullptr);
    EXPECT_EQ(empty.FindForDevice(kCard), nullptr);
    auto list = ListOf({u"A", u"B"});
    EXPECT_EQ(list->FindByName(u"B"), list->GetAt(1));
    EXPECT_EQ(list->FindByName(u"b"), list->GetAt(1)) << "entry names name streams, which ignore case";
    EXPECT_EQ(list->FindByName(u"Unknown"), list->GetAt(0));
    // A null name is treated like an unknown one and gets the first entry.
    EXPECT_EQ(list->FindByName(nullptr), list->GetAt(0));
    EXPECT_EQ(list->Last(), list->GetAt(1));
    EXPECT_EQ(list->FindForDevice(kCard), list->GetAt(0));
    // Looking up by device has no such fallback: a null or unknown device finds nothing, so a
    // caller is not handed another device's template.
    EXPECT_EQ(list->FindForDevice(nullptr), nullptr);
    EXPECT_EQ(list->FindForDevice(u"Other"), nullptr);
}

TEST(CapTemplateLists, MergingTakesTheDefaultsContentsAndAppendsTheirNewEntries)
{
    // X and Y of the defaults into X' and Z.
    auto list = ListOf({u"X", u"Z"});
    // Changes the display name alone. The entry name is still X, and that is what pairs this entry
    // with the X of the defaults.
    list->GetAt(0)->SetDisplayName(u"X'");
    auto defaults = ListOf({u"X", u"Y"});
    defaults->GetAt(0)->SetDescription(u"factory");
    list->Merge(*defaults);
    // The matched entry keeps its place and gets its default display name back, X' becoming X; the
    // unmatched Y goes behind the list's own Z.
    EXPECT_EQ(NamesOf(*list), (std::vector<std::string>{"X", "Z", "Y"}));
    EXPECT_EQ(std::u16string(list->GetAt(0)->m_szDescription), u"factory");
    EXPECT_EQ(NamesOf(*defaults), (std::vector<std::string>{"Y"})) << "the merged X leaves the defaults";
    EXPECT_NE(list->GetAt(2), defaults->GetAt(0)) << "the rest are appended as copies";
}

TEST(CapTemplateLists, RemovingTakesThatVeryEntry)
{
    auto list = ListOf({u"A", u"B", u"C"});
    // The copy has the same contents at another address, so Remove has to go by the pointer and
    // not by comparing entries.
    CCapTemplateEntry stranger = *list->GetAt(1);
    EXPECT_FALSE(list->Remove(&stranger)) << "an equal entry is not the listed one";
    EXPECT_TRUE(list->Remove(list->GetAt(1)));
    EXPECT_EQ(NamesOf(*list), (std::vector<std::string>{"A", "C"}));
    EXPECT_FALSE(list->Remove(nullptr));
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);
}

TEST(CapTemplateLists, TheDeviceIsKeptOnlyWhenItFits)
{
    CCapTemplateList list;
    list.SetDevice(kCard, 3, 0x4003);
    EXPECT_EQ(std::u16string(list.GetDevice()), kCard);
    EXPECT_EQ(list.GetMediaKind(), 3u);
    EXPECT_EQ(list.GetFlags(), 0x4003u);
    // 100 units need a field of 101 with the terminator. The old name stays rather than a cut one,
    // which could match another device, while the kind still changes from 3 to 2.
    list.SetDevice(std::u16string(100, u'L').c_str(), 2, 0x4001);
    EXPECT_EQ(std::u16string(list.GetDevice()), kCard) << "a name of 100 characters does not fit";
    EXPECT_EQ(list.GetMediaKind(), 2u);
    list.SetDevice(std::u16string(99, u'L').c_str(), 2, 0x4001);
    EXPECT_EQ(std::u16string(list.GetDevice()), std::u16string(99, u'L'));
    // A null device clears the list's device altogether: the kind reads 0 although 3 was passed.
    list.SetDevice(nullptr, 3, 0);
    EXPECT_EQ(list.GetDevice(), nullptr);
    EXPECT_EQ(list.GetMediaKind(), 0u);
}

TEST(CapTemplateLists, AnEmptyListWritesNothing)
{
    CCapTemplateList list;
    EXPECT_EQ(list.Write(nullptr, u"VideoInfoList"), E_FAIL);
}

using Combo = template_test::TestCombo;

// One filling of the box: the flags go to SetDevice, check and preselect to FillCombo, and texts
// and selected are the expected rows, in list order, and the chosen index.
struct FillCase {
    const char* what;
    DWORD flags;
    BOOL check;
    const char16_t* preselect;
    std::vector<std::string> texts;
    int selected;
};

TEST(CapTemplateLists, TheComboBoxListsTheTemplatesOfTheDeviceAndPreselectsOne)
{
    // The entries differ in one respect at a time. PAL, of kind 3, appears in no case, as the list
    // is set to kind 2; the device and the MPEG type count only when the check is on.
    CCapTemplateList list;
    list.Add(VideoEntry(u"AVI"));
    list.Add(VideoEntry(u"MPEG", kCard, 2, CCapTemplateEntry::kMpegType));
    list.Add(VideoEntry(u"Other device", u"Other"));
    list.Add(VideoEntry(u"PAL", kCard, 3));
    list.Add(VideoEntry(u"Second AVI"));
    // 0x4003 has one bit more than 0x4001, the one that admits MPEG. Where MPEG is asked for but
    // not listed, the selection falls on index 0; with it admitted, it stands at index 1.
    const FillCase cases[] = {
        {"check, MPEG not allowed, name not listed", 0x4001, TRUE, u"MPEG", {"AVI", "Second AVI"}, 0},
        {"check, MPEG allowed", 0x4003, TRUE, u"MPEG", {"AVI", "MPEG", "Second AVI"}, 1},
        {"no check: every template of the class", 0x4001, FALSE, u"Second AVI",
         {"AVI", "MPEG", "Other device", "Second AVI"}, 3},
        {"no name", 0x4001, TRUE, nullptr, {"AVI", "Second AVI"}, 0},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Comes before FillCombo, which takes the kind, device and flags from the list and not
        // from its arguments.
        list.SetDevice(kCard, 2, c.flags);
        Combo combo;
        list.FillCombo(combo.Get(), c.preselect, c.check);
        EXPECT_EQ(combo.Texts(), c.texts);
        EXPECT_EQ(combo.Get()->GetCurSel(), c.selected);
        // The data pointer of a row is the list's entry itself. Row text and pointer have to stay
        // paired, or choosing a row would pick another template.
        for (int i = 0; i < combo.Get()->GetCount(); ++i)
            EXPECT_EQ(Narrow(static_cast<CCapTemplateEntry*>(combo.Get()->GetItemDataPtr(i))->m_szDisplayName),
                      c.texts[static_cast<size_t>(i)]);
    }
    Combo untouched;
    untouched.Get()->AddString("Kept");
    CCapTemplateList().FillCombo(untouched.Get(), u"AVI", TRUE);
    EXPECT_EQ(untouched.Texts(), (std::vector<std::string>{"Kept"})) << "an empty list leaves the box alone";
}

} // namespace
