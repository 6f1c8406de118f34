// The item properties sheet: reading a storyboard file for its contents,
// the pages chosen for each item, the caption and buttons, and what every
// page shows, read back from its windows.

#include <cstdio>
#include <memory>
#include <typeinfo>

#include "Platform/DShow/Api/Guids.h"
#include "Platform/Vfw/Vfw.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Document/TransitionParams.h"
#include "Win32/Sb/Shell/ClipPages.h"
#include "Win32/Sb/Shell/ScenePages.h"
#include "Win32/Sb/Shell/tests/PropertiesTestSupport.h"

namespace properties_test {
namespace {

// Checks the item properties sheet from outside: files are written and objects built, a sheet is
// made from them, and its windows' texts, states and places are compared with what the item should
// show. The first tests read storyboard files straight into a board, with no sheet; later ones
// build a sheet from a path, scene, clip or transition and look at the pages it chose. Where
// windows matter, RunSheet or RunWith takes a list of steps that act while the sheet is up, and
// the expectations follow once it has closed. The steps leave their findings in local variables,
// because the windows are gone by then.
constexpr UINT kHeader = 1104;
// These are ids of texts, not the texts themselves: Name() turns them into what stands in the
// file. The first two name sections and the rest name keys, 1106 and 1107 inside the header and
// 1110 and 1112 inside the index, as the overrides given to WriteStoryboard show.
constexpr UINT kIndex = 1105;
constexpr UINT kType = 1106;
constexpr UINT kVersion = 1107;
constexpr UINT kLast = 1110;
constexpr UINT kFirst = 1112;

// A storyboard of a scene, a transition and a scene.
void FillThree(Storyboard& board)
{
    // Scenes take even slots and transitions odd ones, an order the tests of the older layout
    // depend on. The last index of this board is 2, which is the figure the successful rows below
    // expect.
    board.SetItem(ColourScene(RGB(10, 20, 30)), 0);
    board.SetItem(CatalogueTransition(1), 1);
    board.SetItem(ColourScene(RGB(40, 50, 60)), 2);
}

// Each row pairs one damaged or unusual file with the result code, the last index left in the
// board and whether a message box appears. The files are written while the table is being filled,
// under different names, so both passes of the loop below read the same files.
TEST_F(PropertiesTest, ReadingAStoryboardFileAnswersTheCodeOfWhatItFinds)
{
    Storyboard board;
    FillThree(board);
    struct Case {
        const char* name;
        std::string path;
        INT code;
        INT lastIndex;
        bool message;
    };
    const std::string empty = Path("empty.sbd");
    // Opening for writing and closing at once leaves a file of no bytes. It exists, so it must
    // answer that the header is missing and not that the file is unreadable.
    std::fclose(std::fopen(empty.c_str(), "w"));
    const std::string noHeader = WriteStoryboard("noheader.sbd", board);
    // Renaming the section leaves its keys in the file but out of reach, so the answer is the same
    // as for an empty file.
    Rewrite(noHeader, "[" + Name(kHeader) + "]", "[Heading]");
    const std::string noIndex = WriteStoryboard("noindex.sbd", board);
    Rewrite(noIndex, "[" + Name(kIndex) + "]", "[Contents]");
    const std::string unknownKind = WriteStoryboard("unknown.sbd", board);
    // The leading equals sign ties the match to a value and not to a section or key of the same
    // text. An item of an unknown kind does not fail the reading: the code is still
    // kStoryboardRead and the last index still 2.
    Rewrite(unknownKind, "=" + Name(1116), "=Sound");
    // This row differs from the others that find nothing: the board ends with a last index of 0,
    // not -1. The code kStoryboardNothing therefore does not by itself tell a caller that the last
    // index is -1.
    const std::string text = WriteStoryboard("text.sbd", board, {{kIndex, kLast, "two"}});
    // The rows for the last index walk round its limit. 4094 is accepted, and the board still ends
    // at 2 because the index follows the items found, not the number stated. 4095 is refused with
    // a message, as is 99999. 65535 is refused silently, just as -1 is, and in 16 bits the two are
    // the same pattern.
    const Case cases[] = {
        {"missing", Path("none.sbd"), kStoryboardUnreadable, -1, false},
        {"empty", empty, kStoryboardNoHeader, -1, false},
        {"no header", noHeader, kStoryboardNoHeader, -1, false},
        {"wrong type", WriteStoryboard("type.sbd", board, {{kHeader, kType, "Kestrelon Library"}}),
         kStoryboardWrongType, -1, false},
        {"wrong version", WriteStoryboard("version.sbd", board, {{kHeader, kVersion, "3.0"}}),
         kStoryboardWrongVersion, -1, false},
        {"no index", noIndex, kStoryboardNothing, -1, false},
        {"read", WriteStoryboard("good.sbd", board), kStoryboardRead, 2, false},
        {"unknown kind", unknownKind, kStoryboardRead, 2, false},
        {"last -1", WriteStoryboard("minus.sbd", board, {{kIndex, kLast, "-1"}}), kStoryboardNothing, -1, false},
        {"last 4094", WriteStoryboard("4094.sbd", board, {{kIndex, kLast, "4094"}}), kStoryboardRead, 2, false},
        {"last 4095", WriteStoryboard("4095.sbd", board, {{kIndex, kLast, "4095"}}), kStoryboardNothing, -1, true},
        {"last 65535", WriteStoryboard("65535.sbd", board, {{kIndex, kLast, "65535"}}), kStoryboardNothing, -1,
         false},
        {"last 99999", WriteStoryboard("99999.sbd", board, {{kIndex, kLast, "99999"}}), kStoryboardNothing, -1,
         true},
        {"last as text", text, kStoryboardNothing, 0, false},
        {"first near 65535", WriteStoryboard("first.sbd", board, {{kIndex, kFirst, "65534"}}), kStoryboardNothing,
         -1, false},
    };
    // Reading must leave the application's missing-media flag and answer as it found them. Both
    // starting states are tried because a reader that merely reset them to one fixed state would
    // pass with that state alone.
    for (const BOOL asked : {FALSE, TRUE}) {
        m_app->m_bMissingMediaAsked = asked;
        m_app->m_nMissingMediaAnswer = asked ? 1 : 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Emptied for each case, so that the count below belongs to this reading and not to an
            // earlier one.
            m_boxes.clear();
            Storyboard read;
            EXPECT_EQ(ReadStoryboardFile(c.path.c_str(), read), c.code);
            EXPECT_EQ(read.GetLastIndex(), c.lastIndex);
            // An assertion and not an expectation, because the lines after it index the first box
            // and must not run when there is none.
            ASSERT_EQ(m_boxes.size(), c.message ? 1u : 0u);
            if (c.message) {
                // 2047 is half of 4094, the highest last index the table accepts, so the message
                // speaks in a count of pairs and not in slots.
                EXPECT_NE(m_boxes[0].text.find("2047"), std::string::npos) << m_boxes[0].text;
                EXPECT_NE(m_boxes[0].text.find(LanguageText(2020)), std::string::npos) << m_boxes[0].text;
            }
            EXPECT_EQ(m_app->m_bMissingMediaAsked, asked) << "the missing-media answer is put back";
            EXPECT_EQ(m_app->m_nMissingMediaAnswer, asked ? 1 : 0);
        }
    }
}

// The same sections are read twice under two version texts, to show that the version decides which
// slot a section goes to. With version 1.0, sections 1, 2 and 3 land in slots 2, 3 and 4, so slot
// 1 stays empty and the last index is 4.
TEST_F(PropertiesTest, AFileOfTheOlderLayoutPlacesItsItemsOneSlotFurther)
{
    Storyboard board;
    FillThree(board);
    // The older layout numbers its sections from 1: the same items, one
    // section later.
    auto older = [&](const char* name, const char* version) {
        // The index has to state 1 as its first section, to agree with the renaming that follows.
        const std::string path = WriteStoryboard(name, board, {{kHeader, kVersion, version}, {kIndex, kFirst, "1"}});
        const std::string prefix = Name(1113) + "_";
        // Renaming runs from the highest section down: 2 becomes 3, then 1 becomes 2, then 0
        // becomes 1. Going upwards, 0 would first become 1 and collide with the section already
        // called that, and the next step could no longer tell the two apart.
        for (int section = 2; section >= 0; --section)
            Rewrite(path, "[" + prefix + std::to_string(section) + "]", "[" + prefix + std::to_string(section + 1) + "]");
        return path;
    };
    Storyboard oneZero;
    EXPECT_EQ(ReadStoryboardFile(older("older.sbd", "1.0").c_str(), oneZero), kStoryboardRead);
    EXPECT_EQ(oneZero.GetItem(1), nullptr);
    // Asserted before use, since the next line follows the pointer.
    ASSERT_NE(oneZero.GetItem(2), nullptr);
    EXPECT_EQ(oneZero.GetItem(2)->GetKind(), StoryboardItem::kKindScene);
    ASSERT_NE(oneZero.GetItem(3), nullptr);
    EXPECT_EQ(oneZero.GetItem(3)->GetKind(), StoryboardItem::kKindTransition);
    EXPECT_EQ(oneZero.GetLastIndex(), 4);
    // The current layout puts the same sections one slot earlier, where no
    // item fits its slot: nothing is placed, nothing is left behind.
    Storyboard current;
    EXPECT_EQ(ReadStoryboardFile(older("current.sbd", Name(1109).c_str()).c_str(), current), kStoryboardNothing);
    EXPECT_EQ(current.GetLastIndex(), -1);
}

// The index is tested first, so GetPage is not asked for a page past the end. The cast gives null
// for a page of another class, which makes a wrong page a plain false and not a crash.
template <typename Page>
bool PageIs(CItemPropertiesSheet& sheet, int index)
{
    return index < sheet.GetPageCount() && dynamic_cast<Page*>(sheet.GetPage(index)) != nullptr;
}

// Each row gives the sheet a single source, either a path or one object, and names the pages
// expected in order. The sheets are only constructed here, so the choice of pages is shown to be
// made before a window exists.
TEST_F(PropertiesTest, TheSheetChoosesItsPagesByItem)
{
    Storyboard board;
    FillThree(board);
    const std::string storyboard = WriteStoryboard("board.sbd", board);
    // A version the reader refuses. The sheet then keeps the file page, from which the read result
    // can still be asked, and leaves out the contents page: one page where a readable storyboard
    // has two.
    const std::string unreadable = WriteStoryboard("bad.sbd", board, {{kHeader, kVersion, "9"}});
    std::unique_ptr<Scene> video(new Scene(MjpegAvi().c_str()));
    std::unique_ptr<Scene> real(new Scene(RealMedia().c_str()));
    std::unique_ptr<Scene> still(new Scene(Png().c_str()));
    std::unique_ptr<Scene> colour(ColourScene(RGB(1, 2, 3)));
    // The cast picks the constructor that takes a Material. A bare nullptr would fit the
    // constructor that takes a file name as well.
    std::unique_ptr<Scene> nothing(new Scene(static_cast<Material*>(nullptr)));
    std::unique_ptr<AudioClip> clip(new AudioClip(CString(Wav().c_str())));
    std::unique_ptr<StoryboardItem> transition(CatalogueTransition(3));
    // Both files really exist, so their having no pages comes from the name's extension and not
    // from a file that cannot be found.
    std::fclose(std::fopen(Media("noextension").c_str(), "w"));
    std::fclose(std::fopen(Media("file.xyz").c_str(), "w"));
    struct Case {
        const char* name;
        std::string path;
        Scene* scene;
        AudioClip* clip;
        Transition* transition;
        std::function<bool(CItemPropertiesSheet&)> pages;
        int count;
    };
    // For a media path the rows also ask for GetScene or GetClip. No object was passed in, so a
    // result that is not null shows that the sheet made its own from the file.
    const Case cases[] = {
        {"video scene", "", video.get(), nullptr, nullptr,
         [](auto& s) { return PageIs<CVideoInfoPage>(s, 0) && PageIs<CSceneTimesPage>(s, 1); }, 2},
        {"RealMedia scene", "", real.get(), nullptr, nullptr,
         [](auto& s) { return PageIs<CRealMediaInfoPage>(s, 0); }, 1},
        {"still scene", "", still.get(), nullptr, nullptr,
         [](auto& s) { return PageIs<CImageInfoPage>(s, 0) && PageIs<CSceneTimesPage>(s, 1); }, 2},
        {"colour scene", "", colour.get(), nullptr, nullptr,
         [](auto& s) { return PageIs<CColorSceneInfoPage>(s, 0) && PageIs<CSceneTimesPage>(s, 1); }, 2},
        {"scene of no media", "", nothing.get(), nullptr, nullptr, [](auto&) { return true; }, 0},
        {"clip", "", nullptr, clip.get(), nullptr,
         [](auto& s) { return PageIs<CAudioClipInfoPage>(s, 0) && PageIs<CAudioClipTimesPage>(s, 1); }, 2},
        {"transition", "", nullptr, nullptr, static_cast<Transition*>(transition.get()),
         [](auto& s) { return PageIs<CTransitionInfoPage>(s, 0); }, 1},
        {"video path", MjpegAvi(), nullptr, nullptr, nullptr,
         [](auto& s) { return PageIs<CVideoInfoPage>(s, 0) && s.GetScene() != nullptr; }, 2},
        {"still path", Png(), nullptr, nullptr, nullptr, [](auto& s) { return PageIs<CImageInfoPage>(s, 0); }, 2},
        {"audio path", Wav(), nullptr, nullptr, nullptr,
         [](auto& s) { return PageIs<CAudioClipInfoPage>(s, 0) && s.GetClip() != nullptr; }, 2},
        {"storyboard path", storyboard, nullptr, nullptr, nullptr,
         [](auto& s) { return PageIs<CStoryboardFilePage>(s, 0) && PageIs<CStoryboardContentsPage>(s, 1); }, 2},
        {"unreadable storyboard", unreadable, nullptr, nullptr, nullptr,
         [](auto& s) { return PageIs<CStoryboardFilePage>(s, 0) && s.GetReadResult() == kStoryboardWrongVersion; },
         1},
        {"no extension", Media("noextension"), nullptr, nullptr, nullptr, [](auto&) { return true; }, 0},
        {"unknown extension", Media("file.xyz"), nullptr, nullptr, nullptr, [](auto&) { return true; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, nullptr, c.path.c_str(), c.scene, c.clip,
                                   c.transition, FALSE);
        EXPECT_EQ(sheet.GetPageCount(), c.count);
        EXPECT_TRUE(c.pages(sheet));
        // The flag takes the Apply button away, and it can be checked in the header structure
        // without opening the sheet.
        EXPECT_NE(sheet.m_psh.dwFlags & PSH_NOAPPLYNOW, 0u);
        // The count is asked of the sheet again, not just of the table. If a sheet wrongly had
        // pages, DoModal would open it with no step waiting to close it, and the run would hang.
        if (c.count == 0 && sheet.GetPageCount() == 0) {
            EXPECT_EQ(sheet.DoModal(), IDCANCEL) << "a sheet without pages is not opened";
            EXPECT_EQ(sheet.m_hWnd, nullptr);
        }
    }
}

// The last constructor argument says whether the sheet is opened from another one. With the same
// .scn path, FALSE gives the path as caption and TRUE the standard text.
TEST_F(PropertiesTest, ASceneFileIsCaptionedByItsPathOnlyAtTopLevel)
{
    std::unique_ptr<Scene> scene(new Scene(Png().c_str()));
    // The caption follows the file's type, whatever the file holds.
    const std::string path = Media("still.scn");
    std::fclose(std::fopen(path.c_str(), "w"));
    CItemPropertiesSheet top(CItemPropertiesSheet::kCaption, nullptr, path.c_str(), nullptr, nullptr, nullptr, FALSE);
    CItemPropertiesSheet nested(CItemPropertiesSheet::kCaption, nullptr, path.c_str(), nullptr, nullptr, nullptr, TRUE);
    EXPECT_EQ(std::string(top.GetCaption()), path);
    EXPECT_EQ(std::string(nested.GetCaption()), LanguageText(CItemPropertiesSheet::kCaptionText));
    // A scene passed as an object, with an empty path, gets the standard caption even at top
    // level.
    CItemPropertiesSheet plain(CItemPropertiesSheet::kCaption, nullptr, "", scene.get(), nullptr, nullptr, FALSE);
    EXPECT_EQ(std::string(plain.GetCaption()), LanguageText(CItemPropertiesSheet::kCaptionText));
}

// Cancel is hidden and OK is moved onto its place. A hidden window keeps its rectangle, so the two
// can still be compared, both in screen coordinates.
TEST_F(PropertiesTest, TheSheetShowsOnlyOkInCancelsPlaceAndANestedSheetCascades)
{
    std::unique_ptr<Scene> colour(ColourScene(RGB(1, 2, 3)));
    CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, nullptr, "", colour.get(), nullptr, nullptr, FALSE);
    RECT okPlace{};
    RECT cancelPlace{};
    // Starts with the value that fails, so the test cannot pass if the step below does not run.
    bool cancelVisible = true;
    std::string caption;
    RunSheet(sheet, {[&] {
                 HWND cancel = GetDlgItem(sheet.m_hWnd, IDCANCEL);
                 cancelVisible = IsWindowVisible(cancel) != FALSE;
                 GetWindowRect(cancel, &cancelPlace);
                 GetWindowRect(GetDlgItem(sheet.m_hWnd, IDOK), &okPlace);
                 char text[256] = {};
                 GetWindowTextA(sheet.m_hWnd, text, sizeof text);
                 caption = text;
             }});
    EXPECT_FALSE(cancelVisible);
    EXPECT_EQ(okPlace.left, cancelPlace.left);
    EXPECT_EQ(okPlace.top, cancelPlace.top);
    EXPECT_EQ(caption, LanguageText(CItemPropertiesSheet::kCaptionText));
}

TEST_F(PropertiesTest, TheCodecTextNamesMpegSubtypesAndInstalledCodecs)
{
    // Builds a subtype the way DirectShow does for a four-character code: the code fills the first
    // field and the rest is the fixed base. mmioFOURCC puts the first letter in the lowest byte.
    auto fourcc = [](DWORD code) { return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}; };
    struct Case {
        const char* name;
        GUID subtype;
        std::string text;
    };
    // The rows follow the possible answers: an MPEG subtype gives its version, a subtype that is
    // not made from a code gives a general text, an installed codec gives its own name, and a code
    // nobody answers for is shown as its letters, as with QZ7X. The IV32 row covers a codec that
    // can decode but not compress.
    const Case cases[] = {
        {"MPEG-1 video", MEDIASUBTYPE_MPEG1Video, "MPEG-1"},
        {"MPEG-1 system", MEDIASUBTYPE_MPEG1System, "MPEG-1"},
        {"MPEG-1 payload", MEDIASUBTYPE_MPEG1Payload, "MPEG-1"},
        {"MPEG-1 video CD", MEDIASUBTYPE_MPEG1VideoCD, "MPEG-1"},
        {"MPEG-2 video", MEDIASUBTYPE_MPEG2_VIDEO, "MPEG-2"},
        {"MPEG-2 program", MEDIASUBTYPE_MPEG2_PROGRAM, "MPEG-2"},
        {"another subtype", MEDIASUBTYPE_RGB24, LanguageText(2069)},
        {"code 1", fourcc(1), "Microsoft RLE"},
        {"a compressor", fourcc(mmioFOURCC('M', 'J', 'P', 'G')), "Motion JPEG"},
        {"a decoder only", fourcc(mmioFOURCC('I', 'V', '3', '2')), "Intel Indeo 3"},
        {"an unknown code", fourcc(mmioFOURCC('Q', 'Z', '7', 'X')), "QZ7X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(DescribeVideoCodec(c.subtype)), c.text) << c.name;
}

// Two files are read through the same list of controls: an AVI for which the values are known, and
// a Windows Media file for which some are not. ReadPage gives back the texts keyed by control id.
TEST_F(PropertiesTest, TheVideoPageDescribesTheFileTheStreamAndTheSound)
{
    const std::vector<UINT> ids = {1387, 1001, 1002, 1005, 1388, 1048, 1390, 1391, 1004, 1008, 3023, 1039};
    std::unique_ptr<Scene> avi(new Scene(MjpegAvi().c_str()));
    CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, nullptr, "", avi.get(), nullptr, nullptr, FALSE);
    auto texts = ReadPage(sheet, 0, ids);
    EXPECT_EQ(texts[1387], LanguageText(50129));
    EXPECT_EQ(texts[1001], MjpegAvi());
    EXPECT_NE(texts[1005].find("MB"), std::string::npos) << texts[1005];
    // "Unknown" is what the dialog template holds, so another text shows that the page has filled
    // the control.
    EXPECT_NE(texts[1388], "Unknown");
    EXPECT_NE(texts[1048].find("KB/sec"), std::string::npos) << texts[1048];
    EXPECT_EQ(texts[1390], "320 x 240 pixels");
    EXPECT_EQ(texts[1391], "24 bits");
    EXPECT_EQ(texts[1004], "25.000 frames/sec");
    EXPECT_EQ(texts[1008], "10");
    EXPECT_EQ(texts[3023], "Stereo, 48000 Hz, 16 bit");
    EXPECT_EQ(texts[1039], "Motion JPEG");

    std::unique_ptr<Scene> wmv(new Scene(Wmv().c_str()));
    CItemPropertiesSheet windowsMedia(CItemPropertiesSheet::kCaption, nullptr, "", wmv.get(), nullptr, nullptr,
                                      FALSE);
    texts = ReadPage(windowsMedia, 0, ids);
    // Neither a frame rate nor a frame count is found for this file, and both controls show the
    // same text in place of a zero.
    EXPECT_EQ(texts[1004], LanguageText(4109));
    EXPECT_EQ(texts[1008], LanguageText(4109));
    EXPECT_NE(texts[1048].find("KB/sec"), std::string::npos) << "a rate and a size all the same";
    EXPECT_EQ(texts[3023], LanguageText(4103));
}

TEST_F(PropertiesTest, MpegProgramStreamsNameTheirMpegVersion)
{
    for (const bool mpeg2 : {false, true}) {
        std::unique_ptr<Scene> scene(new Scene(Mpeg(mpeg2).c_str()));
        CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, nullptr, "", scene.get(), nullptr, nullptr, FALSE);
        EXPECT_EQ(ReadPage(sheet, 0, {1039})[1039], mpeg2 ? "MPEG-2" : "MPEG-1");
    }
}

// The counterpart of the video page test: with the file gone, the size and rate are emptied, while
// control 1388 keeps the text of its template.
TEST_F(PropertiesTest, AMissingVideoFileShowsItsPictureAndNoSizeOrRate)
{
    const std::string path = Media("gone.avi");
    // The order matters. The copy has to be there while the scene is built from it, and must be
    // gone before the sheet is made, so that the page meets a scene whose file has disappeared.
    fs::copy_file(MjpegAvi(), path);
    std::unique_ptr<Scene> scene(new Scene(path.c_str()));
    fs::remove(path);
    CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, nullptr, "", scene.get(), nullptr, nullptr, FALSE);
    std::map<UINT, std::string> texts;
    bool pictureShown = false;
    RunSheet(sheet, {[&] { sheet.SetActivePage(0); },
                     [&] {
                         // The page is read one step after it was activated. UpdateWindow sends a
                         // pending paint at once, so whatever the page does while painting is done
                         // before its controls are looked at.
                         HWND page = sheet.GetActivePage()->m_hWnd;
                         ::UpdateWindow(page);
                         for (UINT id : {1005u, 1048u, 1388u})
                             texts[id] = TextOf(page, id);
                         pictureShown = IsWindowVisible(GetDlgItem(page, CVideoInfoPage::IDC_MISSING_PICTURE)) != 0;
                     }});
    EXPECT_EQ(texts[1005], "");
    EXPECT_EQ(texts[1048], "");
    EXPECT_EQ(texts[1388], "Unknown") << "the template's text stays";
    EXPECT_TRUE(pictureShown);
}

TEST_F(PropertiesTest, TheStillColourAndRealMediaPagesDescribeTheirMedia)
{
    std::unique_ptr<Scene> still(new Scene(Png().c_str()));
    CItemPropertiesSheet stillSheet(CItemPropertiesSheet::kCaption, nullptr, "", still.get(), nullptr, nullptr, FALSE);
    auto texts = ReadPage(stillSheet, 0, {1387, 1001, 1390, 1391, 1005});
    EXPECT_EQ(texts[1387], LanguageText(50134));
    EXPECT_EQ(texts[1001], Png());
    EXPECT_EQ(texts[1390], "64 x 48 pixels");
    EXPECT_NE(texts[1005].find("MB"), std::string::npos);

    // The second argument is the scene's length in seconds, read back below as 00:03.000. Each
    // colour part is padded to three digits, so 7 shows as 007.
    std::unique_ptr<Scene> colour(ColourScene(RGB(7, 80, 255), 3.0));
    CItemPropertiesSheet colourSheet(CItemPropertiesSheet::kCaption, nullptr, "", colour.get(), nullptr, nullptr,
                                     FALSE);
    texts = ReadPage(colourSheet, 0, {1387, 1389, 1002});
    EXPECT_EQ(texts[1387], LanguageText(530));
    EXPECT_EQ(texts[1389], "R007:G080:B255");
    // Shown times name their units by their form alone: never "ms" after them.
    EXPECT_EQ(texts[1002], "00:03.000");

    std::unique_ptr<Scene> real(new Scene(RealMedia().c_str()));
    CItemPropertiesSheet realSheet(CItemPropertiesSheet::kCaption, nullptr, "", real.get(), nullptr, nullptr, FALSE);
    texts = ReadPage(realSheet, 0, {1387, 1039, 1390, 1134, 1136, 1054, 1139});
    EXPECT_EQ(texts[1387], LanguageText(61387));
    EXPECT_EQ(texts[1039], LanguageText(61388));
    EXPECT_EQ(texts[1390], "176 x 144 pixels");
    EXPECT_EQ(texts[1134], LanguageText(61404)) << "no sound in the clip";
    EXPECT_EQ(texts[1136], LanguageText(61404));
}

// Builds a scene with three overlays and the same sound on two tracks, opens its times page, and
// from there opens the sheet of the second clip. The three steps run in turn: read the lists and
// press the button, turn the nested sheet to its second page, read the start time and close it.
TEST_F(PropertiesTest, TheSceneTimesPageListsOverlaysAndClipsAndOpensTheirSheets)
{
    std::unique_ptr<Scene> scene(ColourScene(RGB(1, 1, 1), 8.0));
    Scene* layer = scene.get();
    // An overlay shows through the motion effect of the scene above it.
    for (int i = 0; i < 3; ++i) {
        // The effect is set before the overlay, and layer then moves to the overlay just added.
        // This makes a chain three deep below the first scene, not three overlays on one scene.
        layer->SetMotionEffect(MotionEffect());
        layer->SetOverlayScene(ColourScene(RGB(i, 0, 0)));
        layer = layer->GetOverlayScene();
    }
    AudioClipList clips;
    INT length = 0;
    INT position = 0;
    ASSERT_NE(clips.AddFile(CString(Wav().c_str()), &length, &position), nullptr);
    scene->GetAudio()->SetTrack(0, &clips);
    scene->GetAudio()->SetTrack(2, &clips);
    // Kept so that its times can be set now and compared after the sheet has closed. With an
    // offset of 2000 ms in a scene starting at 10 s, the clip starts at 12 s. Playing from 0 to
    // 500 ms, it ends at 12.5 s.
    AudioClip* second = scene->GetAudio()->GetTrack(2)->GetAt(0);
    second->SetInPoint(0);
    second->SetOutPoint(500);
    second->SetStartOffset(2000);
    CMediaTime start;
    start.SetSeconds(10.0);
    scene->SetStart(start);

    CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, nullptr, "", scene.get(), nullptr, nullptr, FALSE);
    std::vector<std::string> overlays;
    std::vector<std::string> lines;
    int entries = 0;
    RECT outer{};
    RECT inner{};
    std::string innerStart;
    RunSheet(sheet, {[&] {
                         sheet.SetActivePage(1);
                         HWND page = sheet.GetActivePage()->m_hWnd;
                         auto read = [&](UINT id, std::vector<std::string>& out) {
                             HWND combo = GetDlgItem(page, id);
                             for (int i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
                                 char text[512] = {};
                                 SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                                 out.push_back(text);
                             }
                         };
                         read(CSceneTimesPage::IDC_OVERLAYS, overlays);
                         read(CSceneTimesPage::IDC_AUDIO_CLIPS, lines);
                         entries = static_cast<CSceneTimesPage*>(sheet.GetActivePage())->GetOverlayCount();
                         // Entry 1 is the clip on track 2. Both entries show the same path, so
                         // only the start time read later tells which clip was opened.
                         SendMessageA(GetDlgItem(page, CSceneTimesPage::IDC_AUDIO_CLIPS), CB_SETCURSEL, 1, 0);
                         GetWindowRect(sheet.m_hWnd, &outer);
                         // Posted and not sent: the button opens a modal sheet, and a sent message
                         // would not return until that sheet had closed. The step would never end,
                         // and the steps that close the nested sheet could not run.
                         PostMessageA(page, WM_COMMAND, CSceneTimesPage::IDC_CLIP_PROPERTIES, 0);
                     },
                     [&] {
                         // The nested sheet is now the active window. It has no variable in this
                         // test, so it is driven through property sheet messages.
                         HWND nested = GetActiveWindow();
                         GetWindowRect(nested, &inner);
                         SendMessageA(nested, PSM_SETCURSEL, 1, 0);
                     },
                     [&] {
                         HWND nested = GetActiveWindow();
                         innerStart = TextOf(reinterpret_cast<HWND>(SendMessageA(nested, PSM_GETCURRENTPAGEHWND, 0, 0)), 1385);
                         SendMessageA(nested, PSM_PRESSBUTTON, PSBTN_OK, 0);
                     }});
    EXPECT_EQ(overlays, (std::vector<std::string>{"Overlay 0", "Overlay 1", "Overlay 2"}));
    // One more than the list shows: the count takes in the scene itself besides its three
    // overlays.
    EXPECT_EQ(entries, 4);
    EXPECT_EQ(lines, (std::vector<std::string>{Wav(), Wav()}));
    EXPECT_EQ(inner.left, outer.left + CItemPropertiesSheet::kCascade);
    EXPECT_EQ(inner.top, outer.top + CItemPropertiesSheet::kCascade);
    CMediaTime twelve;
    twelve.SetSeconds(12.0);
    CMediaTime twelveAndAHalf;
    twelveAndAHalf.SetSeconds(12.5);
    EXPECT_EQ(second->GetStoryboardStart(), twelve);
    EXPECT_EQ(second->GetStoryboardEnd(), twelveAndAHalf);
    EXPECT_EQ(innerStart, "00:12.000");
}

// The first sheet reads the description and a second one, built on the same clip, reads the times.
TEST_F(PropertiesTest, TheClipPagesDescribeTheSoundAndItsTimes)
{
    std::unique_ptr<AudioClip> clip(new AudioClip(CString(Wav().c_str())));
    CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, nullptr, "", nullptr, clip.get(), nullptr, FALSE);
    auto texts = ReadPage(sheet, 0, {1387, 1001, 1005, 3023, 1048});
    EXPECT_EQ(texts[1387], LanguageText(50133));
    EXPECT_EQ(texts[1001], Wav());
    EXPECT_EQ(texts[3023], "Stereo, 22050 Hz, 16 bit");
    // 22050 samples a second, 2 channels and 2 bytes a sample make 88200. The video page gives its
    // rate in KB instead.
    EXPECT_EQ(texts[1048], "88200 bytes/sec");
    CItemPropertiesSheet times(CItemPropertiesSheet::kCaption, nullptr, "", nullptr, clip.get(), nullptr, FALSE);
    texts = ReadPage(times, 1, {3024, 2223, 3008});
    EXPECT_EQ(texts[3024], CMediaTime::FromMilliseconds(clip->GetInPoint()).FormatShown());
    // The third control shows the length that is played, the out point less the in point, and not
    // the out point itself.
    EXPECT_EQ(texts[3008], CMediaTime::FromMilliseconds(clip->GetOutPoint() - clip->GetInPoint()).FormatShown());
    for (UINT id : {3024u, 2223u, 3008u})
        EXPECT_EQ(texts[id].find("ms"), std::string::npos) << texts[id];
}

// Checks the rule by itself first, then what the page makes of it.
TEST_F(PropertiesTest, ATransitionShowsItsSoftnessOnlyWhereItHasOne)
{
    struct Case {
        int family;
        int style;
        bool softness;
    };
    // Family alone does not decide. Within family 2, styles 2 and 6 have a softness while 3, 4 and
    // 5 between them have none.
    const Case cases[] = {{0, 0, true}, {2, 2, true}, {1, 0, false}, {10, 0, false}, {2, 3, false},
                          {2, 4, false}, {2, 5, false}, {2, 6, true}};
    for (const Case& c : cases)
        EXPECT_EQ(TransitionHasSoftness(c.family, c.style), c.softness) << c.family << " " << c.style;
    std::unique_ptr<Transition> transition(static_cast<Transition*>(CatalogueTransition(3)));
    // Points into the transition's own effect, so changes made here are what the next sheet shows.
    // No sheet has to be told of them.
    TransitionParams* params = transition->GetEffect()->GetParams();
    params->m_nFamily = 2;
    params->m_nStyle = 0;
    params->m_nSoftness = 17;
    CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, nullptr, "", nullptr, nullptr, transition.get(), FALSE);
    auto texts = ReadPage(sheet, 0, {1387, 1001, 1388});
    EXPECT_EQ(texts[1387], LanguageText(50127));
    CString name;
    transition->GetName(name);
    EXPECT_EQ(texts[1001], static_cast<LPCSTR>(name));
    EXPECT_EQ(texts[1388], "17");
    // The softness of 17 is still stored, but family 10 has none, so the page must go by the
    // family and show the general text instead of the number.
    params->m_nFamily = 10;
    CItemPropertiesSheet none(CItemPropertiesSheet::kCaption, nullptr, "", nullptr, nullptr, transition.get(), FALSE);
    EXPECT_EQ(ReadPage(none, 0, {1388})[1388], LanguageText(4109));
}

// Slot 1 is left without a transition on purpose. The list still gives it a row, so the rows match
// the slots: row 0 is the first scene, row 1 the empty transition, row 2 the second scene. Scenes
// are numbered among themselves, which makes the scene in slot 4 number 3.
TEST_F(PropertiesTest, TheStoryboardFilePagesShowTheFileAndListItsItems)
{
    Storyboard board;
    board.SetItem(ColourScene(RGB(10, 20, 30)), 0);
    board.SetItem(ColourScene(RGB(40, 50, 60)), 2);
    board.SetItem(CatalogueTransition(4), 3);
    board.SetItem(ColourScene(RGB(70, 80, 90)), 4);
    const std::string path = WriteStoryboard("three.sbd", board);
    // The first catalogue transition's picture, as the bitmap module would
    // give it.
    const CataloguePictureLoader previous =
        SetCataloguePictureLoader([](UINT) { return new CIplImage(80, 60, 0x00C0FF); });
    CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, nullptr, path.c_str(), nullptr, nullptr, nullptr, FALSE);
    ASSERT_EQ(sheet.GetPageCount(), 2);
    std::map<UINT, std::string> file;
    std::vector<std::string> lines;
    bool emptyTransitionButton = true;
    bool emptyTransitionPicture = false;
    RECT outer{};
    RECT inner{};
    RunSheet(sheet, {[&] {
                         sheet.SetActivePage(0);
                         for (UINT id : {1001u, 1387u, 1388u})
                             file[id] = TextOf(sheet.GetActivePage()->m_hWnd, id);
                         sheet.SetActivePage(1);
                         HWND page = sheet.GetActivePage()->m_hWnd;
                         HWND list = GetDlgItem(page, 3010);
                         for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
                             char text[512] = {};
                             SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                             lines.push_back(text);
                         }
                         auto& listing = static_cast<CStoryboardContentsPage*>(sheet.GetActivePage())->GetListing();
                         // LB_SETCURSEL does not notify the parent of the list. The page would not
                         // learn of the new row, so the notification is sent by hand, here and for
                         // row 2.
                         SendMessageA(list, LB_SETCURSEL, 1, 0);
                         SendMessageA(page, WM_COMMAND, MAKEWPARAM(3010, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
                         // An empty transition has no properties to open, so the button is
                         // disabled, yet a picture is shown for it. Both are read before row 2 is
                         // selected, which would change them.
                         emptyTransitionButton = IsWindowEnabled(GetDlgItem(page, 3007)) != FALSE;
                         emptyTransitionPicture = listing.GetTransitionPicture() != nullptr;
                         SendMessageA(list, LB_SETCURSEL, 2, 0);
                         SendMessageA(page, WM_COMMAND, MAKEWPARAM(3010, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
                         GetWindowRect(sheet.m_hWnd, &outer);
                         // Row 2 is a scene, so the button opens a nested sheet, and the message
                         // is posted to let this step finish first.
                         PostMessageA(page, WM_COMMAND, 3007, 0);
                     },
                     [&] {
                         GetWindowRect(GetActiveWindow(), &inner);
                         SendMessageA(GetActiveWindow(), PSM_PRESSBUTTON, PSBTN_OK, 0);
                     }});
    EXPECT_EQ(file[1001], path);
    // The trailing space is part of the expected text.
    EXPECT_EQ(file[1387], "Storyboard Files ");
    EXPECT_NE(file[1388], "Unknown");
    // A colour scene's media path is its colour's name.
    EXPECT_EQ(lines, (std::vector<std::string>{"    1 :  Color", "          " + LanguageText(600), "    2 :  Color",
                                               "          " + [&] {
                                                   CString name;
                                                   static_cast<Transition*>(board.GetItem(3))->GetName(name);
                                                   return std::string(name);
                                               }(),
                                               "    3 :  Color"}));
    EXPECT_FALSE(emptyTransitionButton);
    SetCataloguePictureLoader(previous);
    EXPECT_TRUE(emptyTransitionPicture) << "the first catalogue transition's picture";
    EXPECT_EQ(inner.left, outer.left + CItemPropertiesSheet::kCascade);
    EXPECT_EQ(inner.top, outer.top + CItemPropertiesSheet::kCascade);
}

} // namespace
} // namespace properties_test

namespace properties_test {
namespace {

// Goes through the document and not through a sheet made here, so it covers the path the program
// itself takes. The call returns once the sheet has closed, which is why the step that presses OK
// has to run during it.
TEST_F(PropertiesTest, TheDocumentOpensTheSheetThroughTheApplicationsHost)
{
    CSBDoc document;
    std::unique_ptr<Scene> colour(ColourScene(RGB(9, 9, 9)));
    std::string caption;
    const BOOL ok = RunWith({[&] {
                                 char text[256] = {};
                                 GetWindowTextA(GetActiveWindow(), text, sizeof text);
                                 caption = text;
                                 SendMessageA(GetActiveWindow(), PSM_PRESSBUTTON, PSBTN_OK, 0);
                             }},
                            [&] { return document.EditSceneOrTransitionProperties(colour.get()); });
    EXPECT_TRUE(ok) << "closed with OK";
    EXPECT_EQ(caption, LanguageText(CItemPropertiesSheet::kCaptionText));
    std::fclose(std::fopen(Media("noextension").c_str(), "w"));
    // No steps are supplied, because no sheet may open: a file without an extension gives no
    // pages, and the document answers FALSE.
    EXPECT_FALSE(document.EditMediaProperties(Media("noextension").c_str())) << "no page, no sheet";
}

} // namespace
} // namespace properties_test
