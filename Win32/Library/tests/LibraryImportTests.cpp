#include "Win32/Library/LibraryWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Platform/Win/Kernel/Memory.h"
#include "Platform/Win/Registry/Registry.h"
#include "Platform/Win/Shell/Shell.h"
#include "Platform/Win/User/Clipboard.h"
#include "Win32/Library/LibraryAudioItem.h"
#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/LibraryTemplateItem.h"
#include "Win32/Library/LibraryToolItem.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Render/SpectrumStyles.h"
#include "tests/support/Fifo.h"

namespace {

namespace fs = std::filesystem;
using library_test::LibraryWindowTest;
using library_test::RecordingLibraryWnd;

// The strip's drag record of a range: first and last slot lead it.
struct StoryboardRangeForTest {
    INT first;
    INT last;
    INT offset = 0;
};

class LibraryImport : public library_test::LibraryCommandTest {
protected:
    LibraryImport()
    {
        // Each box is recorded before it is answered, so m_messages keeps the order in which the
        // user would have seen them.
        AfxSetMessageBoxHandler([this](LPCSTR text, UINT type, UINT) {
            m_messages.emplace_back(text);
            // With no answer queued, a question with Yes, No and Cancel gets No and any other box
            // gets OK. A deletion with nothing queued thus removes entries but keeps their files.
            if (m_answers.empty())
                return (type & 0xF) == MB_YESNOCANCEL ? IDNO : IDOK;
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
    }
    // Builds the expected message from the same string resource the library uses, with the path
    // filled in, so the tests follow changes of wording. Where the wording itself matters, a test
    // searches the text as well.
    static std::string Text(UINT id, const std::string& path = "")
    {
        CString text;
        text.Format(CLibraryItem::LoadLanguageString(id), path.c_str());
        return static_cast<LPCSTR>(text);
    }

    // Taken from the front, one for each box shown; a test that shows more boxes than it queued
    // gets the defaults above.
    std::deque<int> m_answers;
};

// Import ----------------------------------------------------------------------

TEST_F(LibraryImport, TheImportDialogAddsTheChosenFilesInItsOrderAndReportsMissingOnes)
{
    fs::create_directories(Path("media"));
    const std::string a = Still("media/a.bmp");
    const std::string b = Still("media/b.bmp");
    const std::string sound = Sound("media/c.wav", 1);
    m_host.m_strMediaFolder = Path("media/").c_str();
    Library().m_bRealImport = true;
    // Starts on a tool category, so that the Video category showing at the end proves that the
    // import switched to it.
    Library().ShowCategory("ToolsTransition");
    // The files are neither sorted nor all present: b comes before a, and gone.bmp was never made.
    Library().m_fileAnswers.push_back({IDOK, {b, Path("media/gone.bmp"), a, sound}});
    Library().OnLibraryCommand(52842);
    ASSERT_EQ(Library().m_fileDialogs.size(), 1u);
    const auto& seen = Library().m_fileDialogs[0];
    EXPECT_EQ(seen.flags, 0x1208u);
    EXPECT_EQ(seen.bufferSize, 4096u);
    EXPECT_EQ(seen.initialFolder, Path("media/"));
    EXPECT_EQ(seen.defaultExtension, "");
    EXPECT_NE(seen.filter.find("*.avi"), std::string::npos);
    // Every type the dialog lists by name is one the library takes: a type
    // its media detection knows, a CD track for the conversion, or an MP2
    // file, taken as the probe of its content finds it.
    std::vector<std::string> pieces;
    // The filter alternates names and patterns, each ended by a bar, so after splitting the
    // patterns stand at the odd indexes. Text after the last bar would not be collected.
    for (size_t at = 0, bar; (bar = seen.filter.find('|', at)) != std::string::npos; at = bar + 1)
        pieces.push_back(seen.filter.substr(at, bar - at));
    for (size_t i = 1; i < pieces.size(); i += 2) {
        for (size_t at = 0, end; at < pieces[i].size(); at = end + 1) {
            // The last pattern has no semicolon after it; std::min turns the failed search into
            // the length of the text, and the loop ends after that pattern.
            end = std::min(pieces[i].find(';', at), pieces[i].size());
            const std::string pattern = pieces[i].substr(at, end - at);
            if (pattern == "*.*" || pattern == "*.cda" || pattern == "*.mp2")
                continue;
            // Replaces the star with a letter: "*.avi" becomes "x.avi", a name whose type can be
            // detected without such a file being made.
            CMediaFile media(("x" + pattern.substr(1)).c_str());
            INT type = CMediaFile::kTypeNone;
            EXPECT_EQ(media.DetectType(&type), CMediaFile::kOk) << pattern << " is listed but not taken";
        }
    }
    // The missing file is reported and the ones after it are still taken.
    EXPECT_EQ(m_messages, std::vector<std::string>{Text(2018, Path("media/gone.bmp"))});
    EXPECT_EQ(Paths("Video"), (std::vector<std::string>{b, a}));
    EXPECT_EQ(Paths("Audio"), std::vector<std::string>{sound});
    // Video is shown even though the last file taken was a sound.
    EXPECT_EQ(Shown()->GetName(), CString("Video"));

    HKEY key = nullptr;
    // The import also leaves the folder of the chosen files in the registry, with its trailing
    // slash.
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QOR\\Kestrelon\\Directories", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char value[260] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(::RegQueryValueExA(key, "Last Media Path", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    EXPECT_EQ(std::string(value), Path("media/"));

    // Files already in the library: nothing, silently.
    m_messages.clear();
    Library().m_fileAnswers.push_back({IDOK, {a, sound}});
    Library().ImportMediaFiles();
    EXPECT_EQ(Paths("Video").size(), 2u);
    EXPECT_EQ(Paths("Audio").size(), 1u);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(LibraryImport, TheImportDialogNamesAFileWhoseMediaCannotBeReadAndAddsNothingForIt)
{
    const std::string good = Still("good.bmp");
    const std::string later = Still("later.bmp");
    // The name passes for a clip while the content is plain text, so the refusal has to come from
    // looking inside.
    std::ofstream(Path("notes.avi")) << "just some text, named as a clip";
    // An MP3 song too is refused before its conversion.
    std::ofstream(Path("noise.mp3")) << "no sound at all, named as a song";
    std::ofstream(Path("empty.wav")) << "";
    Library().m_bRealImport = true;
    // OK goes on with the next file; Cancel leaves the rest of the list.
    m_answers = {IDOK, IDOK, IDCANCEL};
    Library().m_fileAnswers.push_back({IDOK, {Path("notes.avi"), Path("noise.mp3"), good, Path("empty.wav"), later}});
    Library().ImportMediaFiles();
    // The empty file gets a message of its own, 60471, apart from the one for content that cannot
    // be read.
    EXPECT_EQ(m_messages, (std::vector<std::string>{Text(4096, Path("notes.avi")), Text(4096, Path("noise.mp3")),
                                                    Text(60471, Path("empty.wav"))}));
    EXPECT_NE(m_messages[0].find("its content cannot be read"), std::string::npos) << m_messages[0];
    EXPECT_NE(m_messages[2].find("it is empty"), std::string::npos) << m_messages[2];
    // The Cancel given at empty.wav keeps later.bmp out, though it is a good picture.
    EXPECT_EQ(Paths("Video"), std::vector<std::string>{good});
    EXPECT_TRUE(Paths("Audio").empty());
}

// A folder, a pipe and a device named as media are each refused by name and
// never opened, whether imported or dropped; a pipe named as an MP3 does
// not reach the conversion.
TEST_F(LibraryImport, AFolderPipeOrDeviceIsRefusedByNameWhetherImportedOrDropped)
{
    const std::string folder = Path("folder.avi");
    fs::create_directory(folder);
    // A pipe can tell whether anyone opened it, which the last check of this test relies on.
    testing_support::Fifo pipe(Path("pipe.mp3"));
    const std::string device = Path("null.wav");
    // A link to the null device gives a device named like a sound without the rights needed to
    // create one.
    fs::create_symlink("/dev/null", device);
    const std::vector<std::string> refused = {folder, pipe.Path(), device};
    // Expected refusals, in the order of the paths handed in.
    auto named = [&](std::vector<std::string> paths) {
        std::vector<std::string> texts;
        for (const std::string& path : paths)
            texts.push_back(Text(3028, path));
        return texts;
    };
    Library().m_bRealImport = true;
    Library().m_fileAnswers.push_back({IDOK, refused});
    Library().ImportMediaFiles();
    EXPECT_EQ(m_messages, named(refused));
    m_messages.clear();
    // The same three paths again, now without a dialog; the messages were cleared so that only the
    // drop's count.
    Drop(refused);
    EXPECT_EQ(m_messages, named({device, pipe.Path(), folder})) << "a drop is taken last to first";
    EXPECT_TRUE(Paths("Video").empty());
    EXPECT_TRUE(Paths("Audio").empty());
    EXPECT_FALSE(pipe.Released()) << "the pipe was opened";
}

// Dropped files ---------------------------------------------------------------

TEST_F(LibraryImport, DropsAreHandledLastToFirstSoALibraryLastInTheListTakesTheMedia)
{
    const CString other = LibraryPath("Other.kll");
    {
        // A separate library, used only to write a file that holds old.bmp, and gone before the
        // drop.
        CLibraryWnd saved;
        saved.GetCategory("Video")->InsertItem(new CLibrarySceneItem(Still("old.bmp").c_str(), nullptr), -1, false);
        ASSERT_TRUE(saved.SaveLibraryFile(other));
    }
    const std::string a = Still("a.bmp");
    const std::string b = Still("b.bmp");
    // The library at the end is loaded first, then b and a are added to it, which gives old, b, a.
    // In the opposite order the loaded library would take the place of the media already added.
    Drop({a, b, static_cast<LPCSTR>(other)});
    EXPECT_EQ(Library().GetLibraryFileName(), other);
    EXPECT_EQ(Paths("Video"), (std::vector<std::string>{Path("old.bmp"), b, a}));
}

TEST_F(LibraryImport, BadDroppedFilesAreReportedAndCancelEndsTheList)
{
    const std::string good = Still("good.bmp");
    std::ofstream(Path("notes.txt")) << "text";
    std::ofstream(Path("kll")) << "no extension";
    fs::create_directories(Path("hidden"));
    // A leading dot starts a name, not an extension, so ".kll" must not be taken for a library
    // file.
    std::ofstream(Path("hidden/.kll")) << "a name without an extension";
    // 300 letters and an extension are more than a Windows path buffer of 260 characters holds.
    const std::string longName = Path(std::string(300, 'x') + ".bmp");
    // Last to first: the long name is cut and missing, the two names
    // without extension are refused (OK), then the text file is refused
    // and Cancel ends the list before the still.
    m_answers = {IDOK, IDOK, IDOK, IDCANCEL};
    Drop({good, Path("notes.txt"), Path("kll"), Path("hidden/.kll"), longName});
    // Five files but four messages: good.bmp is first in the list, so it would be handled last,
    // and Cancel comes before it.
    ASSERT_EQ(m_messages.size(), 4u);
    // The path in this message was cut, so only the first nine characters of the text are
    // compared.
    EXPECT_EQ(m_messages[0].rfind(Text(2018, Path("")).substr(0, 9), 0), 0u) << m_messages[0];
    // None of them is a kind of media the library takes.
    EXPECT_EQ(m_messages[1], Text(60470, Path("hidden/.kll")));
    EXPECT_EQ(m_messages[2], Text(60470, Path("kll")));
    EXPECT_EQ(m_messages[3], Text(60470, Path("notes.txt")));
    EXPECT_NE(m_messages[3].find("not a kind of media the library takes"), std::string::npos) << m_messages[3];
    EXPECT_TRUE(Paths("Video").empty());
    EXPECT_NE(Library().GetLibraryFileName().Right(4), CString(".kll")) << "no library was loaded";

    m_messages.clear();
    // Eight bytes of 0xFF are shorter than the 20-byte header of a file list, and the offset they
    // give is nonsense. Such a block adds no files and shows no message.
    HGLOBAL damaged = ::GlobalAlloc(GMEM_MOVEABLE, 8);
    std::memset(::GlobalLock(damaged), 0xFF, 8);
    ::GlobalUnlock(damaged);
    // The block still belongs to the caller, which frees it afterwards.
    Library().AddDroppedFiles(reinterpret_cast<HDROP>(damaged));
    ::GlobalFree(damaged);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(Paths("Video").empty());
}

TEST_F(LibraryImport, AWideFileListIsReadToo)
{
    const std::string still = Still("wide.bmp");
    // The second argument asks for a list with two-byte characters.
    Drop({still}, true);
    EXPECT_EQ(Paths("Video"), std::vector<std::string>{still});
}

// Clipboard -------------------------------------------------------------------

TEST_F(LibraryImport, CopyPutsAnExactFileListAndPasteAddsIt)
{
    // The flag tells whether the item is selected: a and c are, b is not.
    const std::string a = PutStill("a.bmp", true)->GetPath().operator LPCSTR();
    PutStill("b.bmp", false);
    auto* scene = static_cast<CLibrarySceneItem*>(PutStill("c.bmp", true));
    // Selected, but with no file behind it, so it must not appear in the copied list.
    Put("Video", new CLibrarySceneItem(Path("gone.bmp").c_str(), nullptr), true);
    const std::string c = scene->GetPath().operator LPCSTR();
    Library().OnLibraryCommand(40015);

    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE block = ::GetClipboardData(CF_HDROP);
    ASSERT_NE(block, nullptr);
    // A 20-byte header, each path with its closing zero, and one more zero that ends the list.
    // Only a and c are counted, at one byte a character because fWide is off.
    EXPECT_EQ(::GlobalSize(block), 20u + a.size() + 1 + c.size() + 1 + 1);
    const auto* bytes = static_cast<const BYTE*>(::GlobalLock(block));
    DROPFILES header{};
    std::memcpy(&header, bytes, 20);
    EXPECT_EQ(header.pFiles, 20u);
    EXPECT_TRUE(header.fNC);
    EXPECT_FALSE(header.fWide);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 20)), a);
    ::GlobalUnlock(block);
    ::CloseClipboard();

    // Pasting into a new library shows that the list lives on the clipboard and not in the window
    // that copied it.
    DestroyLibrary();
    Library().ShowCategory("Audio");
    Library().OnLibraryCommand(40016);
    // A pasted list is taken last to first, as a drop is.
    EXPECT_EQ(Paths("Video"), (std::vector<std::string>{c, a}));
    EXPECT_TRUE(m_host.m_calls.empty());

    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
    // With no files on the clipboard the same command is handed on to the host, which pastes into
    // the strip.
    Library().OnLibraryCommand(40016);
    EXPECT_EQ(m_host.m_calls, std::vector<std::string>{"strip paste"});
}

// Delete ----------------------------------------------------------------------

struct DeleteCase {
    const char* name;
    const char* category;
    // Numbers of the items selected before the deletion, out of 0 to 3.
    std::vector<int> selected;
    int answer;              // to the question; 0 none asked
    // When false, no question is asked and the files stay on the disk.
    bool confirm;
    std::vector<int> left;   // items left, by number
    std::vector<int> files;  // files left, by number
    // All boxes shown, the question and the reports of protected items together. "several with
    // both used" makes three: the question for item 0, one report for the storyboard and one for
    // the preview. A single protected item makes only its report, since nothing is left to ask
    // about.
    int messages;
};

TEST_F(LibraryImport, DeleteRemovesItemsAndFilesAsAnsweredAndProtectsUsedMedia)
{
    // Items 0..3; 2 is on the storyboard and 3 in the preview.
    const DeleteCase cases[] = {
        {"one, files too", "Video", {0}, IDYES, true, {1, 2, 3}, {1, 2, 3}, 1},
        {"one, entry only", "Video", {0}, IDNO, true, {1, 2, 3}, {0, 1, 2, 3}, 1},
        {"one, cancelled", "Video", {0}, IDCANCEL, true, {0, 1, 2, 3}, {0, 1, 2, 3}, 1},
        {"one without confirmation", "Video", {0}, 0, false, {1, 2, 3}, {0, 1, 2, 3}, 0},
        {"one on the storyboard", "Video", {2}, 0, true, {0, 1, 2, 3}, {0, 1, 2, 3}, 1},
        {"one in the preview", "Video", {3}, 0, true, {0, 1, 2, 3}, {0, 1, 2, 3}, 1},
        {"several, files too", "Video", {0, 1, 2}, IDYES, true, {2, 3}, {2, 3}, 2},
        {"several with both used", "Video", {0, 2, 3}, IDNO, true, {1, 2, 3}, {0, 1, 2, 3}, 3},
        {"several, cancelled", "Video", {0, 1}, IDCANCEL, true, {0, 1, 2, 3}, {0, 1, 2, 3}, 1},
        {"a custom tab", "CustomFX", {0, 2}, 0, true, {1, 3}, {0, 1, 2, 3}, 0},
    };
    for (const DeleteCase& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case starts with a new library, and with answers cleared in case an earlier one was
        // not used up.
        DestroyLibrary();
        m_messages.clear();
        m_answers.clear();
        if (each.answer)
            m_answers.push_back(each.answer);
        std::vector<std::string> files;
        for (int i = 0; i < 4; ++i) {
            files.push_back(Still("item" + std::to_string(i) + ".bmp"));
            // The cast gives both arms of the choice the common base type, which the conditional
            // operator needs.
            CLibraryItem* item = std::string(each.category) == "Video"
                                     ? static_cast<CLibraryItem*>(new CLibrarySceneItem(files.back().c_str(), nullptr))
                                     : new CLibraryTemplateItem(nullptr, files.back().c_str(), u"k", nullptr);
            Put(each.category, item, std::find(each.selected.begin(), each.selected.end(), i) != each.selected.end());
        }
        // Items 2 and 3 are put in use for every case. On the custom tab this protects nothing:
        // item 2 is deleted there without a message.
        m_host.m_storyboardPaths = {files[2]};
        m_host.m_strPreviewed = files[3].c_str();
        Library().DeleteSelectedItems(each.confirm);
        // Items are recognised by "item0" to "item3" in their names, because their positions shift
        // once one is removed.
        std::vector<int> left;
        for (int i = 0; i < Shown()->GetCount(); ++i)
            for (int n = 0; n < 4; ++n)
                if (Shown()->GetAt(i)->GetName().Find(("item" + std::to_string(n)).c_str()) >= 0)
                    left.push_back(n);
        EXPECT_EQ(left, each.left);
        std::vector<int> kept;
        // The files are looked up on the disk, independently of what the library still lists.
        for (int n = 0; n < 4; ++n)
            if (fs::exists(files[n]))
                kept.push_back(n);
        EXPECT_EQ(kept, each.files);
        EXPECT_EQ(static_cast<int>(m_messages.size()), each.messages);
    }
}

// Enter at the delete question keeps the files: the question's default
// button is No (the box answers Enter with its default), under the warning
// icon, for one item and for several.
TEST_F(LibraryImport, EnterAtTheDeleteQuestionKeepsTheFiles)
{
    std::vector<UINT> styles;
    // Replaces the fixture's handler for this test, so m_messages and m_answers play no part here.
    AfxSetMessageBoxHandler([&styles](LPCSTR, UINT type, UINT) {
        styles.push_back(type);
        static constexpr int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
        // The default button is stored in steps of 0x100, so shifting by 8 gives its index:
        // MB_DEFBUTTON2 becomes 1, which is IDNO. A fourth button has no entry in the table, hence
        // the cap at 2.
        return kYesNoCancel[std::min<UINT>((type & MB_DEFMASK) >> 8, 2)];
    });
    for (const int count : {1, 3}) {
        SCOPED_TRACE(count);
        DestroyLibrary();
        styles.clear();
        std::vector<std::string> files;
        // The count is part of the name, so the second round does not meet files kept by the
        // first.
        for (int i = 0; i < count; ++i)
            files.push_back(PutStill("kept" + std::to_string(count) + "-" + std::to_string(i) + ".bmp", true)
                                ->GetPath()
                                .operator LPCSTR());
        Library().OnLibraryCommand(52841);
        ASSERT_EQ(styles.size(), 1u) << "one question";
        EXPECT_EQ(styles[0] & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
        EXPECT_EQ(styles[0] & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
        EXPECT_EQ(Shown()->GetCount(), 0) << "the items leave the library";
        for (const std::string& file : files)
            EXPECT_TRUE(fs::exists(file)) << file << " stays on the disk";
    }
}

TEST_F(LibraryImport, SeveralOnTheStoryboardAreReportedOnce)
{
    m_host.m_storyboardPaths = {PutStill("a.bmp", true)->GetPath().operator LPCSTR(),
                                PutStill("b.bmp", true)->GetPath().operator LPCSTR()};
    PutStill("c.bmp", true);
    // No answer is queued, so the question gets No: c.bmp leaves the list and the two in use stay.
    Library().OnLibraryCommand(52841);
    EXPECT_EQ(m_messages.size(), 2u) << "the question and one report";
    EXPECT_EQ(m_messages.back(), Text(35072));
    EXPECT_EQ(Shown()->GetCount(), 2);
}

// The storyboard --------------------------------------------------------------

TEST_F(LibraryImport, PutOnTheStoryboardByKindAndType)
{
    CLibraryItem* video = PutStill("still.bmp", true);
    // A scene cut from the still, starting at 2.0 and 1.0 long; it goes into the scene list of
    // that item.
    auto* clip = new CLibraryClipItem(static_cast<CLibrarySceneItem*>(video), 0, 2.0, 1.0, 0, "Scene",
                                      video->GetPath(), nullptr);
    static_cast<CLibrarySceneItem*>(video)->GetScenes().InsertItem(clip, -1, false);
    const std::string sound = Sound("sound.wav", 1);
    Library().OnLibraryCommand(52840);
    EXPECT_EQ(m_host.m_calls, std::vector<std::string>{"add " + std::string(video->GetPath()) + " 1"});

    m_host.m_calls.clear();
    // The first argument names flags to set and the second flags to clear, so this deselects the
    // whole item.
    video->ModifyFlags(0, CLibraryItem::kSelected);
    // Shows the scenes of the item in place of its category; Shown() then means that inner list,
    // and the selection is cleared there before the one clip is selected.
    Library().GetItemView()->SetCategory(&static_cast<CLibrarySceneItem*>(video)->GetScenes());
    Shown()->ClearSelection();
    clip->ModifyFlags(CLibraryItem::kSelected, 0);
    Library().AddSelectedToStoryboard();
    ASSERT_EQ(m_host.m_calls.size(), 1u) << m_host.m_calls[0] << " | " << m_host.m_calls.back();
    // A scene is inserted as a part of its file, by a different host call from the one that adds a
    // whole file.
    EXPECT_EQ(m_host.m_calls[0].rfind("insert scene", 0), 0u) << m_host.m_calls[0];
    EXPECT_NE(m_host.m_calls[0].find("select"), std::string::npos);

    m_host.m_calls.clear();
    Put("Audio", new CLibraryAudioItem(sound.c_str()), true);
    Library().AddSelectedToStoryboard();
    // A sound goes to the storyboard by a third call of its own.
    EXPECT_EQ(m_host.m_calls, std::vector<std::string>{"audio " + sound});
}

TEST_F(LibraryImport, AWindowsMediaVideoAmongTheItemsPutOnTheStoryboardIsNamed)
{
    CSBDoc document;
    Library().SetDocument(&document);
    std::ofstream(Path("party.wmv")) << "stands for a Windows Media video";
    Put("Video", new CLibrarySceneItem(Path("party.wmv").c_str(), nullptr), true);
    CLibraryItem* still = PutStill("still.bmp", true);
    Library().ShowCategory("Video");
    Library().AddSelectedToStoryboard();
    // The refused video does not hold up the rest: the still is added all the same.
    EXPECT_EQ(m_host.m_calls, std::vector<std::string>{"add " + std::string(still->GetPath()) + " 1"});
    CString refused;
    refused.Format(CSBDoc::LoadLanguageString(3375), Path("party.wmv").c_str());
    EXPECT_EQ(m_messages, std::vector<std::string>{static_cast<LPCSTR>(refused)});
    // The document is local to this test while the library lives on in the fixture, so the link is
    // cut before the document goes.
    Library().SetDocument(nullptr);
}

// Scene and storyboard files and drops ----------------------------------------

TEST_F(LibraryImport, DropsOfScenesRangesAndConvertedSoundsBecomeFiles)
{
    CSBDoc document;
    Library().SetDocument(&document);
    // Scenes go to slots 0 and 2, so the range 0 to 2 used below spans three slots.
    ASSERT_GE(document.AddSceneFromFile(0, Still("first.bmp").c_str()), 0);
    ASSERT_GE(document.AddSceneFromFile(2, Still("second.bmp").c_str()), 0);
    // The kind of the dragged thing travels in wParam: 2 is refused, while 1, 3 and 4 are
    // accepted.
    EXPECT_EQ(Library().SendMessage(DragMessage::kCanAccept, 2, 0), 0);
    for (WPARAM kind : {1, 3, 4})
        EXPECT_EQ(Library().SendMessage(DragMessage::kCanAccept, kind, 0), 1);
    EXPECT_EQ(Library().SendMessage(DragMessage::kDrop, 1, 0), 0) << "no payload";

    // A range of one scene slot writes a scene file.
    Library().m_fileAnswers.push_back({IDOK, {Path("one.scn")}});
    // The record is made on the heap and not deleted here, because the receiver of the drop takes
    // it over. The same goes for the CString sent further down.
    auto* range = new StoryboardRangeForTest{0, 0};
    Library().SendMessage(DragMessage::kDrop, 3, reinterpret_cast<LPARAM>(range));
    ASSERT_TRUE(fs::exists(Path("one.scn")));
    EXPECT_EQ(Library().m_fileDialogs.back().flags, 0xC806u);
    // The scene file that was written is also added to the library.
    EXPECT_TRUE(Library().IsInLibrary(Path("one.scn").c_str()));

    // A longer range writes a storyboard file the document reads back.
    m_host.m_strProductionFolder = Path("").c_str();
    Library().m_fileAnswers.push_back({IDOK, {Path("range.sbd")}});
    // The result is 1 when the file was written and 0 for a range that cannot be saved.
    EXPECT_EQ(Library().SaveStoryboardRange(0, 2), 1);
    ASSERT_TRUE(fs::exists(Path("range.sbd")));
    EXPECT_EQ(Library().m_fileDialogs.back().initialFolder, Path(""));
    CSBDoc reread;
    // Slots 0, 1 and 2 come back, which makes three.
    EXPECT_EQ(reread.InsertStoryboardFile(Path("range.sbd").c_str(), 0), 3);
    // Refused ranges: first after last, a negative slot, and a slot beyond the end.
    EXPECT_EQ(Library().SaveStoryboardRange(2, 0), 0);
    EXPECT_EQ(Library().SaveStoryboardRange(-1, 0), 0);
    EXPECT_EQ(Library().SaveStoryboardRange(40, 40), 0) << "a slot that is gone";

    // A converted sound.
    const std::string sound = Sound("converted.wav", 1);
    Library().SendMessage(DragMessage::kDrop, 4, reinterpret_cast<LPARAM>(new CString(sound.c_str())));
    EXPECT_EQ(Paths("Audio"), std::vector<std::string>{sound});
    // Detached before the local document goes out of scope, as above.
    Library().SetDocument(nullptr);
}

// Relink ----------------------------------------------------------------------

TEST_F(LibraryImport, RelinkForgetsLocatesAndAppliesToAll)
{
    fs::create_directories(Path("old"));
    fs::create_directories(Path("new"));
    RecordingLibraryWnd& library = MakeWindowless();
    CString path = Path("old/a.bmp").c_str();
    // Answer 1 forgets the file: the path is emptied, and the library still counts as changed.
    library.m_nRelinkAnswer = 1;
    EXPECT_EQ(library.RelinkMissingMedia(path), 1);
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_TRUE(library.IsRelinked());

    // Locate without "apply to all": the path is replaced and the library
    // counts as changed.
    DestroyLibrary();
    // Each part starts with a new window, since the changed state and the choice for all files
    // would otherwise carry over. References to the earlier window are dead by then, hence the new
    // names.
    RecordingLibraryWnd& located = MakeWindowless();
    const std::string found = Still("new/a.bmp");
    located.m_nRelinkAnswer = 0;
    located.m_fileAnswers.push_back({IDOK, {found}});
    path = Path("old/a.bmp").c_str();
    EXPECT_EQ(located.RelinkMissingMedia(path), 0);
    EXPECT_EQ(std::string(path), found);
    EXPECT_TRUE(located.IsRelinked());
    EXPECT_EQ(located.m_fileDialogs[0].flags, 0x1004u);
    // The dialog offers only files with the extension of the missing one.
    EXPECT_EQ(located.m_fileDialogs[0].defaultExtension, ".bmp");
    EXPECT_EQ(located.m_fileDialogs[0].filter, "*.bmp|*.bmp|");

    // Apply to all: the next missing file is found in the same folder
    // without a question or a dialog.
    DestroyLibrary();
    RecordingLibraryWnd& all = MakeWindowless();
    const std::string second = Still("new/b.bmp");
    all.m_nRelinkAnswer = 0;
    // Together with answer 0 this extends the located folder to the files that follow.
    all.m_nRelinkForAll = 1;
    all.m_fileAnswers.push_back({IDOK, {found}});
    path = Path("old/a.bmp").c_str();
    all.RelinkMissingMedia(path);
    path = Path("old/b.bmp").c_str();
    // old/b.bmp is looked for under its own name in the folder where a.bmp was found, which gives
    // new/b.bmp.
    EXPECT_EQ(all.RelinkMissingMedia(path), 0);
    EXPECT_EQ(std::string(path), second);
    // One question and one dialog served both files.
    EXPECT_EQ(all.m_questions.size(), 1u);
    EXPECT_EQ(all.m_fileDialogs.size(), 1u);
}

TEST_F(LibraryImport, ARelinkedLibraryIsSavedAgain)
{
    const CString library = LibraryPath("Relinked.kll");
    fs::create_directories(Path("old"));
    const std::string video = Still("old/a.bmp");
    {
        CLibraryWnd saved;
        saved.GetCategory("Video")->InsertItem(new CLibrarySceneItem(video.c_str(), nullptr), -1, false);
        // The file now records the picture at its old place, and the move below makes that path
        // wrong.
        ASSERT_TRUE(saved.SaveLibraryFile(library));
    }
    const std::string moved = Path("new/a.bmp");
    fs::create_directories(Path("new"));
    fs::rename(video, moved);
    RecordingLibraryWnd& window = MakeWindowless();
    window.m_nRelinkAnswer = 0;
    window.m_fileAnswers.push_back({IDOK, {moved}});
    window.LoadLibraryFile(library, true);
    // Loading asked about the missing picture and took the path chosen in the dialog.
    ASSERT_EQ(Paths("Video"), std::vector<std::string>{moved});
    ASSERT_TRUE(window.SaveLibraryFile(library));
    DestroyLibrary();
    // No answer is set up for this window. That it asks nothing shows that the new path reached
    // the file.
    RecordingLibraryWnd& reread = MakeWindowless();
    reread.LoadLibraryFile(library, true);
    EXPECT_EQ(Paths("Video"), std::vector<std::string>{moved});
    EXPECT_TRUE(reread.m_questions.empty());
}

// Custom effects and tools ----------------------------------------------------

TEST_F(LibraryImport, ACustomEffectGoesToTheModesTabAloneSelected)
{
    // The host's mode and the window's row of tabs are set to the same mode by separate calls.
    m_host.m_nMode = 0;
    Library().SetModeTabs(0);
    // Both items start selected, so the single selection checked below proves that adding an
    // effect clears the others.
    Put("CustomText", new CLibraryTemplateItem(nullptr, "a", u"a", nullptr), true);
    Put("CustomText", new CLibraryTemplateItem(nullptr, "b", u"b", nullptr), true);
    Library().ShowCategory("ToolsTextFX");
    Library().AddCustomEffect(nullptr, "new", u"new", nullptr);
    EXPECT_EQ(Library().GetCurrentTab(), 2);
    EXPECT_EQ(Shown()->GetName(), CString("CustomText"));
    ASSERT_EQ(Shown()->GetCount(), 3);
    EXPECT_EQ(Shown()->GetSelectedCount(), 1);
    EXPECT_EQ(Library().GetSingleSelection() >= 0 ? Shown()->GetAt(Library().GetSingleSelection())->GetName() : "",
              CString("new"));

    // With the host in mode 2 the category on show gains no item and stays at three.
    m_host.m_nMode = 2;
    Library().AddCustomEffect(nullptr, "none", u"none", nullptr);
    EXPECT_EQ(Shown()->GetCount(), 3);
}

TEST_F(LibraryImport, TheToolCategoriesAreFilledFromTheCatalogues)
{
    RecordingLibraryWnd& library = MakeWindowless();
    library.FillToolCategories();
    const char* order[] = {"ToolsTransition", "ToolsVideoFX", "ToolsTextMotion", "ToolsTextFX", "ToolsMotion",
                           "ToolsColorFX"};
    const int counts[] = {60, 27, 9, 19, 10, 10};
    // The window began without any categories, so the six made here are all it has.
    ASSERT_EQ(library.GetCategories().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        CLibraryCategory* category = library.GetCategories()[i];
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(category->GetName(), CString(order[i]));
        EXPECT_EQ(category->GetCount(), counts[i]);
        for (int n = 0; n < category->GetCount(); ++n) {
            auto* tool = static_cast<CLibraryToolItem*>(category->GetAt(n));
            // Tool types count from 1 in the order of the list above, so ToolsTransition is 1 and
            // ToolsColorFX is 6.
            EXPECT_EQ(tool->GetToolType(), i + 1);
            EXPECT_EQ(tool->GetName(), CLibraryItem::LoadLanguageString(tool->GetNameId()));
        }
    }
    auto* first = static_cast<CLibraryToolItem*>(library.GetCategory("ToolsVideoFX")->GetAt(0));
    // Numbers in this category start at -1, so a tool's number is not its position in the list.
    EXPECT_EQ(first->GetNumber(), -1);
    EXPECT_EQ(first->GetBitmapId(), SpectrumStyleBitmapId(-1));
    // Transitions are numbered from 0, so the last of the 60 has position and number 59.
    auto* last = static_cast<CLibraryToolItem*>(library.GetCategory("ToolsTransition")->GetAt(59));
    EXPECT_EQ(last->GetNumber(), 59);
    EXPECT_EQ(last->GetBitmapId(), TransitionCatalog::GetBitmapId(59));
}

TEST_F(LibraryImport, EveryTabRowShowsItsFilledToolAndCustomTabs)
{
    Library().NewLibrary(true);
    // The one item that the custom tab is expected to show further down.
    Library().GetCategory("CustomText")->InsertItem(new CLibraryTemplateItem(nullptr, "t", u"t", nullptr), -1, false);
    // A mode, the category it shows at first, and the number of items there. Audio and Video are
    // empty because the library is new.
    struct Row {
        int mode;
        const char* shown;
        int count;
    };
    const Row rows[] = {{0, "ToolsTextMotion", 9}, {2, "ToolsTransition", 60}, {3, "ToolsVideoFX", 27},
                        {5, "ToolsColorFX", 10},   {4, "Audio", 0},            {-1, "Video", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        Library().SetModeTabs(row.mode);
        EXPECT_EQ(Shown()->GetName(), CString(row.shown));
        EXPECT_EQ(Shown()->GetCount(), row.count);
    }
    // Mode 0 opens on the text motions with 9 items. Tab 0 holds the 19 text effects instead, so
    // the tab shown at first need not be the first in the row.
    Library().SetModeTabs(0);
    Library().SelectTab(2);
    EXPECT_EQ(Shown()->GetCount(), 1);
    Library().SelectTab(0);
    EXPECT_EQ(Shown()->GetCount(), 19);
    Library().SetModeTabs(1);
    Library().SelectTab(1);
    EXPECT_EQ(Shown()->GetCount(), 10);
}

} // namespace
