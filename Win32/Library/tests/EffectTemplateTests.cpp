// The effect-template stores on a program folder of the test's own: the
// file they write, the selection they keep, the names they give and the
// failures they survive.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Mfc/Mfc.h"
#include "tests/support/FileSizeLimit.h"
#include "Win32/Library/tests/EffectTemplateTesting.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Document/TextEffect.h"

namespace {

namespace fs = std::filesystem;
using namespace template_test;

// Adds nothing to the base fixture and gives these tests their own suite name. The program folder
// and m_key, where the selection is kept, come from EffectTemplateTest.
class EffectTemplates : public EffectTemplateTest {};

// The red shift is the value that tells one test's effects apart. Saturation and the time of key 3
// are the same each time, which lets the round-trip test look at more than one field.
ColorEffect Colour(int red)
{
    ColorEffect effect;
    effect.m_nRedShift = red;
    effect.m_nSaturation = -100;
    effect.SetKeyTime(CMediaTime(0, 0, 2), 3);
    return effect;
}

// A store without a current entry gives "(none)", so a comparison fails with readable text instead
// of reading through a null entry.
std::string CurrentName(const CEffectTemplate& store)
{
    return store.GetCurrent() ? Narrow(store.GetCurrent()->m_szName) : std::string("(none)");
}

} // namespace

TEST_F(EffectTemplates, TheFirstTemplateOfEachKindMakesTheFileWithOneRecordAndOneSettingsStream)
{
    struct Case {
        const char* folder;
        std::unique_ptr<CEffectTemplate> store;
        std::unique_ptr<Effect> effect;
        // Length of the whole settings stream: 16 bytes of header words plus the effect's own
        // block, so 264 means a block of 248 bytes and 8536 one of 8520.
        size_t settingsBytes;
    };
    Case cases[] = {
        {"Color", Store<CColorFXTemplate>("Home.kll"), std::make_unique<ColorEffect>(), 264},
        {"Text", Store<CTextFXTemplate>("Home.kll"), std::make_unique<TextEffect>(), 8536},
        {"Motion", Store<CMotionFXTemplate>("Home.kll"), std::make_unique<MotionEffect>(), 496},
        {"Video", Store<CVideoFXTemplate>("Home.kll"), std::make_unique<SpectrumEffect>(), 264},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string file = TemplateFile(c.folder, "Home");
        // Reload runs while no file exists yet. It must neither fail nor create one, since the
        // file appears with the first added template.
        c.store->Reload();
        EXPECT_FALSE(fs::exists(file)) << "nothing is written before a template is added";
        ASSERT_EQ(c.store->AddTemplate(u"First", nullptr, *c.effect), 1);
        ASSERT_TRUE(fs::exists(file));
        const std::vector<BYTE> list = ReadElement(file, "InfoStorage/TemplateInfoList");
        // One entry record takes 488 bytes, and the list is nothing but records laid end to end.
        // That is why the second add below must give exactly 976.
        ASSERT_EQ(list.size(), 488u);
        // The GUID name starts at byte 408 and has room for 40 UTF-16 units, of which 31
        // hexadecimal digits are used.
        const std::string guid = TextAt(list, 408, 40);
        EXPECT_EQ(guid.size(), 31u);
        EXPECT_EQ(guid.find_first_not_of("0123456789ABCDEF"), std::string::npos) << guid;
        // The GUID name in the record is also the name of the stream with the settings. This is
        // the one link between the two storages, so both must be written with the same text.
        EXPECT_EQ(StreamNames(file, "EffectStorage"), std::vector<std::string>{guid});
        const std::vector<BYTE> settings = ReadElement(file, "EffectStorage/" + guid);
        ASSERT_EQ(settings.size(), c.settingsBytes);
        // The block length follows from the stream length: 264 - 16 = 248. The first word counts
        // everything after itself, 248 + 12 = 260, and the fourth word holds the 248.
        const DWORD n = static_cast<DWORD>(c.settingsBytes - 16);
        EXPECT_EQ(DwordAt(settings, 0), n + 12);
        EXPECT_EQ(DwordAt(settings, 4), 4u);
        EXPECT_EQ(DwordAt(settings, 8), 1u);
        EXPECT_EQ(DwordAt(settings, 12), n);
        // The kind lies 72 bytes into the block, which is byte 88 of the stream once the 16 header
        // bytes are counted.
        EXPECT_EQ(DwordAt(settings, 16 + 72), static_cast<DWORD>(c.effect->GetKind())) << "the block's kind";

        ASSERT_EQ(c.store->AddTemplate(u"Second", nullptr, *c.effect), 1);
        // The second add must extend the list and add a stream of its own, leaving the first pair
        // in place.
        EXPECT_EQ(ReadElement(file, "InfoStorage/TemplateInfoList").size(), 976u);
        EXPECT_EQ(StreamNames(file, "EffectStorage").size(), 2u);
    }
}

// Pins the byte layout of a record, because files already on disk depend on it. Moving a field or
// changing its width in the entry type breaks this test.
TEST_F(EffectTemplates, AnEntryRecordHoldsItsFieldsAtTheirOffsets)
{
    auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
    ASSERT_EQ(store->AddTemplate(u"Sepia", u"Warm and old", Colour(5)), 1);
    const std::vector<BYTE> list = ReadElement(TemplateFile("Color", "Home"), "InfoStorage/TemplateInfoList");
    ASSERT_EQ(list.size(), 488u);
    // Pairs of offset and expected word. The first word is the record size without itself, 488 - 4
    // = 484. The words at 12, 144 and 404 are the byte lengths of the texts behind them: 64, 128
    // and 40 UTF-16 units make 128, 256 and 80 bytes.
    const std::pair<size_t, DWORD> words[] = {{0, 484}, {4, 4}, {8, 1}, {12, 128}, {144, 256}, {404, 80}};
    for (const auto& [offset, value] : words)
        EXPECT_EQ(DwordAt(list, offset), value) << offset;
    EXPECT_EQ(TextAt(list, 16, 64), "Sepia");
    EXPECT_EQ(TextAt(list, 148, 128), "Warm and old");
    EXPECT_EQ(TextAt(list, 408, 40), Narrow(store->GetCurrent()->m_szGuidName));
    // The 31 digits fill 62 bytes, so bytes 470 to 487 must be zero. Leftover memory in the unused
    // part of the field would show up here.
    for (size_t i = 408 + 62; i < 488; ++i)
        EXPECT_EQ(list[i], 0) << "zero after the GUID name, at " << i;
}

// Each block saves one kind of effect through a store that is gone by the end of its statement,
// then reads it through a second store. The values can therefore come from nowhere but the file
// and the saved selection.
TEST_F(EffectTemplates, SettingsComeBackIntoAFreshEffectOfEveryKind)
{
    {
        ColorEffect saved = Colour(-40);
        saved.m_nContrast = 12;
        saved.m_bMonochrome = 1;
        // The store is a temporary and is destroyed at the end of this statement. Its destructor
        // saves the selection, which the store on the next line picks up.
        Store<CColorFXTemplate>("Home.kll")->AddTemplate(u"C", nullptr, saved);
        auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
        ASSERT_EQ(CurrentName(*store), "C") << "the destroyed store left its new entry selected";
        ColorEffect read;
        store->GetCurrentSettings(read);
        EXPECT_EQ(read.m_nRedShift, -40);
        EXPECT_EQ(read.m_nSaturation, -100);
        EXPECT_EQ(read.m_nContrast, 12);
        EXPECT_EQ(read.m_bMonochrome, 1);
        EXPECT_EQ(read.GetKeyTime(3), CMediaTime(0, 0, 2));
    }
    {
        SpectrumEffect saved;
        saved.m_nStyle = 12;
        saved.m_crColor = 0x00FF8800;
        saved.m_nLevelHold = 42;
        // Neither name nor description is given, and the add must still succeed with 1 because the
        // store finds a name itself.
        ASSERT_EQ(Store<CVideoFXTemplate>("Home.kll")->AddTemplate(nullptr, nullptr, saved), 1);
        auto store = ReloadedStore<CVideoFXTemplate>("Home.kll");
        SpectrumEffect read;
        store->GetCurrentSettings(read);
        EXPECT_EQ(read.m_nStyle, 12);
        EXPECT_EQ(read.m_crColor, 0x00FF8800u);
        EXPECT_EQ(read.m_nLevelHold, 42);
    }
    {
        TextEffect saved;
        saved.SetText(u"Title");
        // A value in the middle of the key array, one inside the font structure and a double at
        // the end check that nested members keep their places too.
        saved.m_keyStates[2].m_fX = 0.75f;
        saved.m_lf.lfWeight = 700;
        saved.m_dOffsetAngle = 30.0;
        ASSERT_EQ(Store<CTextFXTemplate>("Home.kll")->AddTemplate(nullptr, nullptr, saved), 1);
        auto store = ReloadedStore<CTextFXTemplate>("Home.kll");
        TextEffect read;
        store->GetCurrentSettings(read);
        EXPECT_EQ(std::u16string(read.m_szText), u"Title");
        EXPECT_EQ(read.m_keyStates[2].m_fX, 0.75f);
        EXPECT_EQ(read.m_lf.lfWeight, 700);
        EXPECT_EQ(read.m_dOffsetAngle, 30.0);
    }
    {
        MotionEffect saved;
        saved.SetOverlayPath("/media/bird.avi");
        saved.m_keys[1].m_nSize = 55;
        saved.m_nCompositeMode = MotionEffect::kSoftColorKey;
        ASSERT_EQ(Store<CMotionFXTemplate>("Home.kll")->AddTemplate(nullptr, nullptr, saved), 1);
        auto store = ReloadedStore<CMotionFXTemplate>("Home.kll");
        MotionEffect read;
        // The reading effect starts with a path of its own. The empty path expected below then
        // shows that the read replaced it, not that it was empty from the start.
        read.SetOverlayPath("/media/mine.avi");
        store->GetCurrentSettings(read);
        EXPECT_EQ(read.m_keys[1].m_nSize, 55);
        EXPECT_EQ(read.m_nCompositeMode, MotionEffect::kSoftColorKey);
        EXPECT_STREQ(read.GetMediaPath(), "") << "no overlay media is stored";
    }
}

// Follows the fallback for a missing name: first the effect's own text, then a string from the
// resources. A null name and an empty one are treated alike.
TEST_F(EffectTemplates, ATextTemplateWithoutNameIsNamedAfterItsText)
{
    auto store = ReloadedStore<CTextFXTemplate>("Home.kll");
    TextEffect effect;
    std::u16string text;
    // 150 letters are longer than both fields, and the running alphabet makes a cut at the wrong
    // place visible in the comparison.
    for (int i = 0; i < 150; ++i)
        text.push_back(static_cast<WCHAR>(u'a' + i % 26));
    effect.SetText(text.c_str());
    ASSERT_EQ(store->AddTemplate(nullptr, nullptr, effect), 1);
    // The name is cut to 62 units although its field in the record has 64, while the description
    // may use the full 128 units of its field.
    EXPECT_EQ(std::u16string(store->GetCurrent()->m_szName), text.substr(0, 62));
    EXPECT_EQ(std::u16string(store->GetCurrent()->m_szDescription), text.substr(0, 128));

    // With the text gone there is nothing to borrow for the name, so the resource string takes its
    // place. The description stays empty in this case.
    effect.ClearText();
    ASSERT_EQ(store->AddTemplate(u"", nullptr, effect), 1);
    CString expected;
    {
        // The switch lasts until the closing brace, so the expected string is loaded under
        // kResourceLanguage and the switch is undone before the store is looked at again.
        CResourceSwitch language(kResourceLanguage);
        expected.LoadString(35064);
    }
    // If the string could not be loaded, an empty expectation might match an empty name, and the
    // checks below would prove nothing.
    ASSERT_FALSE(expected.IsEmpty());
    EXPECT_EQ(CurrentName(*store), static_cast<LPCSTR>(expected));
    EXPECT_EQ(std::u16string(store->GetCurrent()->m_szDescription), u"");

    // A colour effect has no text at all. Here the resource string serves as the name and as the
    // description, unlike the cleared text effect above.
    auto colours = ReloadedStore<CColorFXTemplate>("Home.kll");
    ASSERT_EQ(colours->AddTemplate(nullptr, nullptr, Colour(1)), 1);
    EXPECT_EQ(CurrentName(*colours), static_cast<LPCSTR>(expected));
    EXPECT_EQ(Narrow(colours->GetCurrent()->m_szDescription), static_cast<LPCSTR>(expected));
}

// Both libraries save their selection under the same key, so the store destroyed last wins. A GUID
// name that is not in a store's own list must leave that store without a current entry.
TEST_F(EffectTemplates, ASelectionFromAnotherLibrarySelectsNothing)
{
    Store<CColorFXTemplate>("Other.kll")->AddTemplate(u"Theirs", nullptr, Colour(3));
    // The saved value is the whole GUID name field, 40 units of 2 bytes, not just the 31 digits in
    // use.
    ASSERT_EQ(ReadSelection(m_key).size(), 80u);
    // Destroying this store replaces the selection that the "Other" store saved two statements
    // earlier.
    Store<CColorFXTemplate>("Home.kll")->AddTemplate(u"Mine", nullptr, Colour(4));
    auto other = ReloadedStore<CColorFXTemplate>("Other.kll");
    EXPECT_EQ(CurrentName(*other), "(none)") << "the selection names Home's template";
    // The list itself is loaded as usual; it is just the selection that finds no match.
    EXPECT_EQ(other->GetList().GetCount(), 1);
}

TEST_F(EffectTemplates, RenamingRewritesOnlyTheList)
{
    auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
    ASSERT_EQ(store->AddTemplate(u"One", nullptr, Colour(1)), 1);
    // The second entry is the one to be renamed, so that its record starts at byte 488 and a write
    // to the wrong record would spoil "One".
    ASSERT_EQ(store->AddTemplate(u"Two", nullptr, Colour(2)), 1);
    const std::string file = TemplateFile("Color", "Home");
    // An add makes the new entry current, so this is the GUID name of "Two". It is copied because
    // it is used after other stores have worked on the file.
    const std::u16string guid = store->GetCurrent()->m_szGuidName;
    const std::vector<BYTE> settings = ReadElement(file, "EffectStorage/" + Narrow(guid));

    auto renamer = ReloadedStore<CColorFXTemplate>("Home.kll");
    ASSERT_TRUE(renamer->SelectTemplate(guid.c_str()));
    // An empty name is refused, and the entry can still be renamed afterwards.
    EXPECT_FALSE(renamer->RenameCurrent(""));
    ASSERT_TRUE(renamer->RenameCurrent("Zwei \xc3\xa9t\xc3\xa9"));
    // The file is examined after the destructor has run, so the checks cover whatever the rename
    // and the destruction do to it together.
    renamer.reset();

    const std::vector<BYTE> list = ReadElement(file, "InfoStorage/TemplateInfoList");
    ASSERT_EQ(list.size(), 976u);
    EXPECT_EQ(TextAt(list, 16, 64), "One");
    EXPECT_EQ(Narrow(std::u16string(u"Zwei ") + u"\u00e9t\u00e9"), TextAt(list, 488 + 16, 64));
    EXPECT_EQ(TextAt(list, 488 + 408, 40), Narrow(guid)) << "the GUID name stays";
    EXPECT_EQ(ReadElement(file, "EffectStorage/" + Narrow(guid)), settings) << "the settings stay";
    EXPECT_EQ(StreamNames(file, "EffectStorage").size(), 2u);
}

// Clearing the current entry has to be remembered as well. The destructor then replaces the
// 80-byte value with a single zero byte, so the older selection does not come back in the next
// store.
TEST_F(EffectTemplates, AStoreWithoutCurrentEntryLeavesOneZeroByte)
{
    Store<CColorFXTemplate>("Home.kll")->AddTemplate(u"One", nullptr, Colour(1));
    ASSERT_EQ(ReadSelection(m_key).size(), 80u);
    auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
    store->SetCurrent(nullptr);
    store.reset();
    EXPECT_EQ(ReadSelection(m_key), std::vector<BYTE>{0});
    auto next = ReloadedStore<CColorFXTemplate>("Home.kll");
    // The one-byte value is a valid answer meaning no selection: loading it reports S_OK and
    // leaves the current entry null.
    EXPECT_EQ(next->LoadSelection(), S_OK);
    EXPECT_EQ(next->GetCurrent(), nullptr);
}

TEST_F(EffectTemplates, ARenameThatCannotBeWrittenReportsFalseAndKeepsTheFile)
{
    Store<CColorFXTemplate>("Home.kll")->AddTemplate(u"Kept", nullptr, Colour(1));
    const std::string file = TemplateFile("Color", "Home");
    // The file's bytes as they are before the failing writes. Comparing the whole content
    // afterwards also catches a write that stopped halfway.
    const std::string before = testing_support::ReadFile(file);
    auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
    ASSERT_EQ(CurrentName(*store), "Kept");
    {
        // No file of a compound file's size can be written now.
        testing_support::FileSizeLimit limit(1024);
        // Without a working limit the writes below would succeed and the test would say nothing
        // about failures.
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(store->RenameCurrent("Lost"));
        EXPECT_EQ(CurrentName(*store), "Kept");
        // The failed add must also be undone in memory: the list still has one entry and the
        // current entry goes back to "Kept".
        EXPECT_EQ(store->AddTemplate(u"More", nullptr, Colour(2)), 0) << "a failed add is no success";
        EXPECT_EQ(store->GetList().GetCount(), 1);
        EXPECT_EQ(CurrentName(*store), "Kept");
    }
    EXPECT_EQ(testing_support::ReadFile(file), before);
    std::vector<std::string> left;
    // Lists what is really in the folder, in which a leftover from an interrupted write would
    // appear next to Home.tpl.
    for (const auto& entry : fs::directory_iterator(ProgramFolder() + "Custom/Color"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Home.tpl"}) << "no temporary file is left";
    EXPECT_EQ(ReloadedStore<CColorFXTemplate>("Home.kll")->GetList().GetCount(), 1);
}

TEST_F(EffectTemplates, AnUnwritableCustomFolderAddsNothing)
{
    // The temporary stream is closed at the end of the statement, so a plain file named Custom
    // exists before the store loads. No folder can then be made under that name.
    std::ofstream(ProgramFolder() + "Custom") << "a file where the folder belongs";
    auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
    EXPECT_EQ(store->AddTemplate(u"Nowhere", nullptr, Colour(1)), 0);
    EXPECT_EQ(store->GetCurrent(), nullptr);
    EXPECT_EQ(store->GetList().GetCount(), 0);
}

// Cuts the list behind the store's back so that a settings stream is left without a record. The
// list decides which templates exist, and a stream alone must not be selectable.
TEST_F(EffectTemplates, AStreamThatNoEntryNamesSelectsNothing)
{
    auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
    ASSERT_EQ(store->AddTemplate(u"One", nullptr, Colour(1)), 1);
    ASSERT_EQ(store->AddTemplate(u"Two", nullptr, Colour(2)), 1);
    const std::u16string second = store->GetCurrent()->m_szGuidName;
    // The list loses its second record; the second settings stream stays.
    {
        using com::ComPtr;
        const std::u16string file = Wide(TemplateFile("Color", "Home"));
        // The three pointers are released in reverse order at the closing brace: stream, inner
        // storage, then file. The scope matters because the file is opened exclusively and the
        // next store has to open it again.
        ComPtr<IStorage> root;
        ComPtr<IStorage> info;
        ComPtr<IStream> list;
        ASSERT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                 root.Receive()),
                  S_OK);
        // Compound files demand STGM_SHARE_EXCLUSIVE for every storage and stream inside the file,
        // whatever mode the root was opened with.
        ASSERT_EQ(root->OpenStorage(u"InfoStorage", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                    info.Receive()),
                  S_OK);
        ASSERT_EQ(info->OpenStream(u"TemplateInfoList", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                   list.Receive()),
                  S_OK);
        ULARGE_INTEGER size{};
        // 488 bytes leave exactly the first record, so the list is shorter but still well formed.
        size.QuadPart = 488;
        ASSERT_EQ(list->SetSize(size), S_OK);
    }
    auto reader = ReloadedStore<CColorFXTemplate>("Home.kll");
    EXPECT_EQ(CurrentName(*reader), "(none)");
    EXPECT_FALSE(reader->SelectTemplate(second.c_str()));
    EXPECT_EQ(reader->GetCurrent(), nullptr);
    ColorEffect effect = Colour(77);
    // With no current entry the call must leave the caller's effect alone, so the 77 set above
    // survives.
    reader->GetCurrentSettings(effect);
    EXPECT_EQ(effect.m_nRedShift, 77);
}

// Covers two ways a read can fail while an entry is still current: the whole file is missing, or
// the stream is too short. In both the effect passed in must keep its values, with no partial
// copy.
TEST_F(EffectTemplates, AFailedReadLeavesTheCallersEffect)
{
    auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
    ASSERT_EQ(store->AddTemplate(u"One", nullptr, Colour(10)), 1);
    ColorEffect effect;
    // A first successful read comes before the removal, so the store has had the chance to hold on
    // to the opened settings.
    store->GetCurrentSettings(effect);
    ASSERT_EQ(effect.m_nRedShift, 10);
    // The file goes; the holder of the first read must not answer.
    fs::remove(TemplateFile("Color", "Home"));
    ColorEffect mine = Colour(-3);
    store->GetCurrentSettings(mine);
    EXPECT_EQ(mine.m_nRedShift, -3);

    // A settings stream shorter than its record is read as none.
    auto text = ReloadedStore<CTextFXTemplate>("Home.kll");
    TextEffect saved;
    saved.SetText(u"Saved");
    ASSERT_EQ(text->AddTemplate(nullptr, nullptr, saved), 1);
    {
        using com::ComPtr;
        const std::u16string file = Wide(TemplateFile("Text", "Home"));
        ComPtr<IStorage> root;
        ComPtr<IStorage> effects;
        ComPtr<IStream> stream;
        ASSERT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                 root.Receive()),
                  S_OK);
        ASSERT_EQ(root->OpenStorage(u"EffectStorage", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                    effects.Receive()),
                  S_OK);
        ASSERT_EQ(effects->OpenStream(text->GetCurrent()->m_szGuidName, nullptr,
                                      STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, stream.Receive()),
                  S_OK);
        ULARGE_INTEGER size{};
        // One byte less than the 8536 of a full text settings stream, the smallest shortage there
        // can be.
        size.QuadPart = 8535;
        ASSERT_EQ(stream->SetSize(size), S_OK);
    }
    TextEffect unchanged;
    unchanged.SetText(u"Mine");
    text->GetCurrentSettings(unchanged);
    EXPECT_EQ(std::u16string(unchanged.m_szText), u"Mine");
}

TEST_F(EffectTemplates, DamagedFilesShowNothingAndAreReplacedByAnAdd)
{
    // No store has written here yet, so the test has to make the folder before it can place its
    // damaged file.
    fs::create_directories(ProgramFolder() + "Custom/Color");
    std::ofstream(TemplateFile("Color", "Home")) << "not a compound file";
    auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
    EXPECT_EQ(store->GetList().GetCount(), 0);
    // The name has the right form, 31 hexadecimal digits, so it is refused because no entry
    // carries it.
    EXPECT_FALSE(store->SelectTemplate(u"0123456789ABCDEF0123456789ABCDE"));
    // The add must not be stopped by the unreadable file. It replaces it with a proper one, which
    // a fresh store then reads as one entry.
    ASSERT_EQ(store->AddTemplate(u"Fresh", nullptr, Colour(1)), 1);
    EXPECT_EQ(ReloadedStore<CColorFXTemplate>("Home.kll")->GetList().GetCount(), 1);
}

TEST_F(EffectTemplates, AShortLastRecordIsReadZeroFilledAndTheNextAddStandsOnARecordBoundary)
{
    auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
    ASSERT_EQ(store->AddTemplate(u"One", nullptr, Colour(1)), 1);
    ASSERT_EQ(store->AddTemplate(u"Two", nullptr, Colour(2)), 1);
    {
        using com::ComPtr;
        const std::u16string file = Wide(TemplateFile("Color", "Home"));
        ComPtr<IStorage> root;
        ComPtr<IStorage> info;
        ComPtr<IStream> list;
        ASSERT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                 root.Receive()),
                  S_OK);
        ASSERT_EQ(root->OpenStorage(u"InfoStorage", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                    info.Receive()),
                  S_OK);
        ASSERT_EQ(info->OpenStream(u"TemplateInfoList", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                   list.Receive()),
                  S_OK);
        ULARGE_INTEGER size{};
        // The second record keeps 20 bytes: 16 up to the start of its name and 4 of the name
        // itself, which are the two UTF-16 units of "Tw".
        size.QuadPart = 488 + 20;
        ASSERT_EQ(list->SetSize(size), S_OK);
    }
    auto reader = ReloadedStore<CColorFXTemplate>("Home.kll");
    ASSERT_EQ(reader->GetList().GetCount(), 2);
    EXPECT_EQ(Narrow(reader->GetList().GetAt(1)->m_szName), "Tw") << "the name's first two units survive";
    // The GUID name would begin at byte 408 of the record, far behind the cut, so zero filling
    // leaves it empty.
    EXPECT_EQ(reader->GetList().GetAt(1)->m_szGuidName[0], 0);
    ASSERT_EQ(reader->AddTemplate(u"Three", nullptr, Colour(3)), 1);
    auto again = ReloadedStore<CColorFXTemplate>("Home.kll");
    // Three entries show that the new record begins at 2 * 488 = 976. Appended at the cut end,
    // byte 508, it would be read out of step with the 488-byte records.
    ASSERT_EQ(again->GetList().GetCount(), 3);
    EXPECT_EQ(Narrow(again->GetList().GetAt(2)->m_szName), "Three");
}

TEST_F(EffectTemplates, SelectionValuesOfOtherSizesSelectNothing)
{
    auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
    ASSERT_EQ(store->AddTemplate(u"One", nullptr, Colour(1)), 1);
    const std::u16string guid = store->GetCurrent()->m_szGuidName;
    // Destroyed before the loop because the destructor saves a selection too, and would otherwise
    // overwrite the values written below.
    store.reset();
    std::vector<BYTE> longValue(200, 0);
    // The 31 units are copied as 62 bytes at the front of the 200. The long value thus starts with
    // a GUID name that does exist, and its size alone must rule it out.
    std::memcpy(longValue.data(), guid.data(), guid.size() * 2);
    for (const std::vector<BYTE>& value : {std::vector<BYTE>{'A', 0, 'B'}, longValue}) {
        // Written anew on each round, since the reader of the round before has saved its own
        // selection on destruction.
        WriteSelection(m_key, value);
        auto reader = ReloadedStore<CColorFXTemplate>("Home.kll");
        EXPECT_EQ(reader->GetCurrent(), nullptr) << value.size();
        EXPECT_EQ(reader->GetList().GetCount(), 1);
    }
}

TEST_F(EffectTemplates, LibraryNamesMakeTheirTemplateFileNames)
{
    // Just the last extension is replaced, so the inner dots of a name survive, and a name without
    // an extension gets one appended.
    const std::pair<const char*, const char*> cases[] = {
        {"Home.kll", "Home.tpl"}, {"My.Best.Library.kll", "My.Best.Library.tpl"}, {"NoExtension", "NoExtension.tpl"}};
    for (const auto& [library, file] : cases)
        EXPECT_STREQ(CEffectTemplate::TemplateFileNameOf(library), file) << library;
    // Names differing only in case are different files on this system.
    Store<CColorFXTemplate>("home.kll")->AddTemplate(u"Lower", nullptr, Colour(1));
    EXPECT_EQ(ReloadedStore<CColorFXTemplate>("HOME.kll")->GetList().GetCount(), 0);
    EXPECT_EQ(ReloadedStore<CColorFXTemplate>("home.kll")->GetList().GetCount(), 1);
}

TEST_F(EffectTemplates, FillComboSelectsTheCurrentEntryOrTheFirst)
{
    auto store = ReloadedStore<CColorFXTemplate>("Home.kll");
    for (const char16_t* name : {u"One", u"Two", u"Three"})
        ASSERT_EQ(store->AddTemplate(name, nullptr, Colour(1)), 1);
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(combo, nullptr);
    const struct {
        int current;
        LRESULT selected;
    } cases[] = {{1, 1}, {2, 2}, {-1, 0}};
    // One combo box is filled three times. The count staying at 3 shows that FillCombo removes the
    // old rows before adding new ones.
    for (const auto& c : cases) {
        // -1 stands for no current entry, in which case row 0 is expected to be selected.
        store->SetCurrent(c.current >= 0 ? store->GetList().GetAt(c.current) : nullptr);
        store->FillCombo(combo);
        EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), c.selected) << c.current;
        // Each row carries a pointer to the store's own entry as item data, so the rows are of use
        // as long as the store keeps those entries.
        EXPECT_EQ(reinterpret_cast<CEffectTemplateEntry*>(SendMessageA(combo, CB_GETITEMDATA, 2, 0)),
                  store->GetList().GetAt(2));
        char text[80] = {};
        SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, "Two");
    }
    DestroyWindow(combo);
}
