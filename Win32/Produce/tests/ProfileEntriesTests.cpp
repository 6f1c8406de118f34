// Production template entries, their options, the lists that hold them and
// the installed compressors as the template store knows them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Win32/Produce/Templates/CodecInfo.h"
#include "Win32/Produce/Templates/ProduceOptions.h"
#include "Win32/Produce/Templates/ProduceProfileList.h"
#include "Win32/Produce/tests/TemplateTestSupport.h"

namespace {

using template_test::BytesOf;
using template_test::FakeCodecs;
using template_test::ReadBack;
using template_test::TestCombo;

// The entry is allocated with new because the lists take pointers.
CProduceProfileEntry* Entry(const char16_t* name, const char16_t* entryName, int listType = 1)
{
    auto* entry = new CProduceProfileEntry;
    entry->SetDisplayName(name);
    // copy writes at most 31 characters and no terminator, so the name ends properly only because
    // the rest of the field is already zero.
    std::u16string(entryName).copy(entry->m_szEntryName, 31);
    entry->m_nListType = listType;
    return entry;
}

std::vector<std::u16string> NamesOf(const CProduceProfileList& list)
{
    std::vector<std::u16string> names;
    // Names are taken in list order, so the comparisons below check the order as well as the
    // contents.
    for (const CProduceProfileEntry* entry : list.Entries())
        names.emplace_back(entry->m_szDisplayName);
    return names;
}

TEST(ProfileEntry, NewEntriesHaveA31DigitName)
{
    CProduceProfileEntry entry;
    EXPECT_EQ(entry.InitNew(0, 3), 31);
    // The second argument decides the subtype: 3 gives 7 here and 2 gives 5 below.
    EXPECT_EQ(entry.m_nSubtype, 7);
    const std::u16string name(entry.m_szEntryName);
    EXPECT_EQ(name.size(), 31u);
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char16_t c) { return std::isxdigit(c) != 0; }));
    CProduceProfileEntry other;
    other.InitNew(0, 2);
    EXPECT_EQ(other.m_nSubtype, 5);
    // Two newly initialised entries must not count as the same one, or a merge would take one for
    // the other.
    EXPECT_FALSE(entry.IsSameEntry(other));
}

TEST(ProfileEntry, RoundTripWithVersionOne)
{
    CProduceProfileEntry entry;
    entry.InitNew(0, 1);
    entry.SetDisplayName(u"Web video");
    entry.SetDescription(u"Small and quick");
    entry.SetProfileName(u"MJPGMotion JPEG");
    entry.m_nSubtype = 3;
    entry.m_nKind = 9;
    // The version is deliberately set to something other than 1: the entry read back below must
    // report 1 whatever was set here.
    entry.m_nVersion = 5;
    std::unique_ptr<CRecordBuffer> record(entry.ToRecord());
    ASSERT_EQ(record->GetCapacity(), 1362u);
    DWORD word = 0;
    record->ReadDword(0, &word);
    // The first word holds the size of what follows it, without its own four bytes: 1362 - 4 =
    // 1358.
    EXPECT_EQ(word, 1358u);
    record->ReadDword(1280, &word);
    EXPECT_EQ(word, 62u);
    CProduceProfileEntry back(*record);
    EXPECT_EQ(back.m_nVersion, 1);
    EXPECT_EQ(std::u16string(back.m_szDisplayName), u"Web video");
    EXPECT_EQ(std::u16string(back.m_szDescription), u"Small and quick");
    EXPECT_EQ(std::u16string(back.m_szProfileName), u"MJPGMotion JPEG");
    // The entry read back counts as the same one although its version differs (1 against 5).
    EXPECT_TRUE(back.IsSameEntry(entry));
    EXPECT_EQ(back.m_nListType, 1);
    EXPECT_EQ(back.m_nSubtype, 3);
    EXPECT_EQ(back.m_nKind, 9);
}

TEST(ProfileEntry, FieldsWithoutTerminatorsEndAtTheirWidth)
{
    CProduceProfileEntry entry;
    std::unique_ptr<CRecordBuffer> record(entry.ToRecord());
    std::vector<BYTE> bytes = BytesOf(*record);
    // These 128 bytes are the whole display name, 64 two-byte characters with no zero among them.
    // Reading must stop by width: 63 characters and a terminator.
    std::fill(bytes.begin() + 24, bytes.begin() + 152, BYTE('A'));
    // The entry name has 80 bytes in the record, room for 40 characters, but only 31 are kept in
    // memory.
    std::fill(bytes.begin() + 1200, bytes.begin() + 1280, BYTE('B'));
    CProduceProfileEntry back(*template_test::RecordOf(bytes));
    EXPECT_EQ(std::u16string(back.m_szDisplayName).size(), 63u);
    EXPECT_EQ(std::u16string(back.m_szEntryName).size(), 31u);
}

TEST(ProfileEntry, LongNamesAreCutAtACharacterBoundary)
{
    CProduceProfileEntry entry;
    std::u16string name(62, u'x');
    // 62 letters and the pair make 64 units, and the field holds 63. Cutting there would leave
    // half a pair, so the whole character is dropped and 62 units remain.
    name += u"\U0001F3AC";  // a surrogate pair across the 63rd character
    entry.SetDisplayName(name.c_str());
    EXPECT_EQ(std::u16string(entry.m_szDisplayName), std::u16string(62, u'x'));
    entry.SetDescription(std::u16string(600, u'd').c_str());
    // 600 characters are cut to 519, which with the terminator fill a field of 520.
    EXPECT_EQ(std::u16string(entry.m_szDescription).size(), 519u);
}

TEST(ProduceOptions, TheDefaultRecordIs864Bytes)
{
    CProduceOptions options;
    std::unique_ptr<CRecordBuffer> record(options.ToRecord());
    const std::vector<BYTE> bytes = BytesOf(*record);
    ASSERT_EQ(bytes.size(), 864u);
    DWORD word = 0;
    // The word at 824 is the stored count of compressor parameter bytes, and the bytes themselves
    // start at 828. With no parameters set the count still reads 4, and four zero bytes stand
    // there.
    record->ReadDword(824, &word);
    EXPECT_EQ(word, 4u);
    record->ReadDword(828, &word);
    EXPECT_EQ(word, 0u);
    // The tail has to be zero and not left over memory, so that equal options give equal records.
    EXPECT_TRUE(std::all_of(bytes.begin() + 832, bytes.end(), [](BYTE b) { return b == 0; }));
    // The parameter block starts at byte 48 of the record, so its fields are addressed as 48 plus
    // their place in the block.
    record->ReadDword(48 + 520, &word);
    EXPECT_EQ(word, 1u);
}

TEST(ProduceOptions, RoundTripWithCompressorParameters)
{
    ProductionParams params;
    params.m_nOutputType = CProductionSettings::kMpeg;
    params.m_nWidth = 352;
    params.m_Compress.cbParms = 6;
    const BYTE parms[6] = {1, 2, 3, 4, 5, 6};
    CProduceOptions options;
    options.SetFromParams(params, parms);
    EXPECT_EQ(options.m_nListType, 2);
    std::unique_ptr<CRecordBuffer> record(options.ToRecord());
    // The six parameter bytes lengthen the record by just their number: 864 + 6 = 870.
    EXPECT_EQ(record->GetCapacity(), 870u);
    CProduceOptions back(*ReadBack(BytesOf(*record)));
    EXPECT_EQ(back.m_nListType, 2);
    EXPECT_EQ(back.m_nParamsVersion, 2);
    EXPECT_EQ(back.m_pParams->m_nWidth, 352);
    EXPECT_EQ(back.m_pParams->m_Compress.lpFormat, 728u);
    ASSERT_EQ(back.m_nParmsSize, 6);
    // Asserted, not merely expected: the memcmp below would read through a null pointer.
    ASSERT_NE(back.m_pParms, nullptr);
    EXPECT_EQ(std::memcmp(back.m_pParms, parms, 6), 0);
}

TEST(ProduceOptions, ParametersPastTheRecordAreRefused)
{
    ProductionParams params;
    params.m_Compress.cbParms = 6;
    const BYTE parms[6] = {};
    CProduceOptions options;
    options.SetFromParams(params, parms);
    std::unique_ptr<CRecordBuffer> record(options.ToRecord());
    std::vector<BYTE> bytes = BytesOf(*record);
    // 0x10000000 is 268,435,456 bytes, against a record of 870.
    const DWORD huge = 0x10000000;
    // cbParms in the block and the stored count both claim far more.
    std::memcpy(&bytes[48 + 576], &huge, 4);
    // Both counts are changed so that they still agree. Only a comparison with the record's real
    // size can find them wrong.
    std::memcpy(&bytes[824], &huge, 4);
    EXPECT_FALSE(CProduceOptions::IsValidRecord(*ReadBack(bytes)));
    // Building options from a refused record still gives a usable object, only without compressor
    // parameters.
    CProduceOptions refused(*ReadBack(bytes));
    EXPECT_EQ(refused.m_pParms, nullptr);
    // 500 bytes end inside the parameter block, before the count at 48 + 576 = 624 could even be
    // read.
    bytes.resize(500);
    EXPECT_FALSE(CProduceOptions::IsValidRecord(*ReadBack(bytes)));
}

TEST(ProduceOptions, ASmallFormatCountStillHoldsEveryField)
{
    ProductionParams params;
    params.m_Compress.cbFormat = 0;
    params.m_Compress.cbParms = 16;
    const BYTE parms[16] = {7};
    for (DWORD cbFormat : {0u, 4u}) {
        params.m_Compress.cbFormat = cbFormat;
        CProduceOptions options;
        options.SetFromParams(params, parms);
        // The parameters start at 828 whatever the format count says. A size computed from a count
        // of 0 or 4 alone would leave too little room for the 16 bytes.
        EXPECT_GE(options.GetRecordSize(), 828u + 16u) << cbFormat;
        std::unique_ptr<CRecordBuffer> record(options.ToRecord());
        CProduceOptions back(*ReadBack(BytesOf(*record)));
        ASSERT_NE(back.m_pParms, nullptr);
        EXPECT_EQ(back.m_pParms[0], 7);
    }
}

TEST(ProduceOptions, AnAbsurdFormatCountDoesNotSizeTheRecord)
{
    ProductionParams params;
    params.m_Compress.cbFormat = 0xF0000000;
    CProduceOptions options;
    options.SetFromParams(params, nullptr);
    // The huge count is ignored and the size is that of the default record. Adding it in would ask
    // for almost 4 GB or overflow 32 bits.
    EXPECT_EQ(options.GetRecordSize(), 864u);
}

TEST(ProfileList, FindRemoveAndMerge)
{
    CProduceProfileList list;
    // Null is returned here only because the list is empty.
    EXPECT_EQ(list.FindByEntryName(u"A"), nullptr);
    CProduceProfileEntry* a = Entry(u"A", u"A");
    list.AddTail(a);
    list.AddTail(Entry(u"B", u"B"));
    EXPECT_EQ(list.FindByEntryName(u"B")->m_szDisplayName[0], u'B');
    // A name that is not found gives the first entry, not null. A caller that needs an exact match
    // has to compare the name itself.
    EXPECT_EQ(list.FindByEntryName(u"none"), a);
    CProduceProfileEntry stranger;
    // An entry that is not in the list is refused and the list stays as it was.
    EXPECT_FALSE(list.Remove(&stranger));
    EXPECT_EQ(list.GetCount(), 2);

    CProduceProfileList other;
    other.AddTail(Entry(u"A-prime", u"A"));
    other.AddTail(Entry(u"C", u"C"));
    // Merging matches by entry name. A is found, so its entry takes over the new display name in
    // place; C is new and goes to the end. The other list is changed too: it loses the matched
    // entry and keeps C.
    list.Merge(other);
    EXPECT_EQ(NamesOf(list), (std::vector<std::u16string>{u"A-prime", u"B", u"C"}));
    // The matched entry is still the same object, so pointers to it held elsewhere remain valid.
    EXPECT_EQ(list.Entries().front(), a);
    EXPECT_EQ(NamesOf(other), (std::vector<std::u16string>{u"C"}));
    // C was added as a copy: each list has its own object, and freeing one leaves the other
    // intact.
    EXPECT_NE(list.Entries().back(), other.Entries().front());
    EXPECT_TRUE(list.Remove(a));
    EXPECT_EQ(NamesOf(list), (std::vector<std::u16string>{u"B", u"C"}));
}

TEST(ProfileList, FillComboBoxSelectsTheChosenEntry)
{
    TestCombo combo;
    ASSERT_TRUE(combo.IsReal());
    CProduceProfileList empty;
    int index = 5;
    // An empty list with no chosen entry must be accepted and add no rows.
    empty.FillComboBox(combo.Get(), nullptr, &index);
    EXPECT_EQ(combo->GetCount(), 0);

    CProduceProfileList list;
    list.AddTail(Entry(u"First", u"1"));
    CProduceProfileEntry* second = Entry(u"Second", u"2");
    list.AddTail(second);
    index = 0;
    list.FillComboBox(combo.Get(), second, &index);
    EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"First", "Second"}));
    // The position of the chosen entry is handed back through the index: the second row is 1,
    // replacing the 0 set above.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(combo->GetCurSel(), 1);
    // Each row carries the pointer to the list's own entry, so the rows are usable only as long as
    // those entries exist.
    EXPECT_EQ(combo->GetItemDataPtr(1), second);
}

TEST(CodecInfo, KindFlagsAndProfileName)
{
    // The two codes differ only in case, and so do their numeric values. Only the lower case one
    // sets the Indeo 4.1 flag.
    const DWORD iv41 = mmioFOURCC('i', 'v', '4', '1');
    const DWORD IV41 = mmioFOURCC('I', 'V', '4', '1');
    const DWORD mjpg = mmioFOURCC('M', 'J', 'P', 'G');
    // The fakes must be in place before InfoOf is called, and they last to the end of the test.
    FakeCodecs codecs({{iv41, u"Indeo"}, {IV41, u"Indeo"}, {mjpg, u"Motion JPEG compressor made for this test"}});
    CCodecInfo lower(FakeCodecs::InfoOf(iv41));
    EXPECT_EQ(lower.m_bIndeo41, 1);
    EXPECT_EQ(lower.m_bFound, 1);
    EXPECT_EQ(lower.m_bConfigurable, 0);
    EXPECT_EQ(lower.m_nStateSize, 0);
    CCodecInfo upper(FakeCodecs::InfoOf(IV41));
    EXPECT_EQ(upper.m_bIndeo41, 0);
    CCodecInfo mjpeg(FakeCodecs::InfoOf(mjpg));
    EXPECT_EQ(mjpeg.m_bMJPEG, 1);
    // The name is the four characters of the code followed by the description, cut at 30: 4 + 26
    // characters, which ends inside the word "made".
    EXPECT_EQ(std::u16string(mjpeg.GetProfileName()), u"MJPGMotion JPEG compressor mad");
    EXPECT_EQ(std::u16string(mjpeg.GetProfileName()).size(), 30u);
    CCodecInfo missing(FakeCodecs::InfoOf(mmioFOURCC('n', 'o', 'n', 'e')));
    EXPECT_EQ(missing.m_bFound, 0);
    // A compressor that is not installed has an empty profile name, not the bare code.
    EXPECT_EQ(missing.GetProfileName()[0], 0);
}

// The profile name names a storage of the template file, whose names may
// not hold / \ : or !: a compressor whose description (or code) has them
// files its templates under the name with each of them made a '_'.
TEST(CodecInfo, AProfileNameHoldsNoCharacterAStorageNameRefuses)
{
    // The code itself holds two of the refused characters, so replacing them in the description
    // alone would not be enough.
    const DWORD odd = mmioFOURCC('x', '/', 'y', '!');
    FakeCodecs codecs({{odd, u"A/B\\C:D!E codec"}});
    CCodecInfo info(FakeCodecs::InfoOf(odd));
    // Each refused character becomes one '_', so the length stays 4 + 15 = 19 and nothing is cut.
    // Names that differ only in such characters come out the same.
    EXPECT_EQ(std::u16string(info.GetProfileName()), u"x_y_A_B_C_D_E codec");
}

} // namespace
