/*
 * Checks the library window's menu commands: when each is enabled or checked, and what running it
 * does to items, files and the registry. A test puts items into a category, queues the answers
 * that file dialogs will give, sends a command id and then looks at the items, the disk and the
 * recorded messages and host calls. Answers have to be queued before the command that asks for
 * them. Menu states are read by passing a recording object to the window's update handler.
 */
#include "Win32/Library/LibraryWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Win/Kernel/Memory.h"
#include "Platform/Win/Shell/Shell.h"
#include "Platform/Win/User/Clipboard.h"
#include "Win32/Library/LibraryAudioItem.h"
#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/LibraryTemplateItem.h"
#include "Win32/Library/LibraryToolItem.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "Win32/Sb/Media/CQKLAudioPlayer.h"

namespace {

namespace fs = std::filesystem;
using library_test::FileDialogAnswer;
using library_test::LibraryWindowTest;
using library_test::RecordingLibraryWnd;

// A command user-interface object that records what it is told.
class RecordingCmdUI : public CCmdUI {
public:
    explicit RecordingCmdUI(UINT id) { m_nID = id; }
    void Enable(BOOL on) override { m_enabled = on ? 1 : 0; }
    void SetCheck(int check) override { m_checked = check; }
    int m_enabled = -1; // -1: untouched
    int m_checked = -1;
};

class LibraryCommands : public library_test::LibraryCommandTest {
protected:
    CLibraryItem* PutSound(const std::string& name, bool select)
    {
        return Put("Audio", new CLibraryAudioItem(Sound(name, 1).c_str()), select);
    }
    // Each query uses a new object, so a value of -1 really means that this call left the state
    // alone and nothing carries over from an earlier one.
    RecordingCmdUI Update(UINT id)
    {
        RecordingCmdUI ui(id);
        Library().OnUpdateLibraryCommand(&ui);
        return ui;
    }
    // Queues the outcome of one file dialog. The paths are what the user would have chosen; pass
    // another result to play a different button.
    void Answer(std::vector<std::string> paths, INT_PTR result = IDOK)
    {
        Library().m_fileAnswers.push_back({result, std::move(paths)});
    }
};

// Arranging -------------------------------------------------------------------

TEST_F(LibraryCommands, ArrangingWithTheCurrentOrderChangesNothingAndNoOrderKeepsTheItems)
{
    PutStill("b.bmp", false);
    PutStill("a.bmp", false);
    // "Video" starts in order 4, which "no order" shows checked.
    EXPECT_EQ(Update(32776).m_checked, 1);
    Library().OnLibraryCommand(32778);
    EXPECT_TRUE(Shown()->IsModified());
    EXPECT_EQ(Paths("Video"), (std::vector<std::string>{Path("a.bmp"), Path("b.bmp")}));
    EXPECT_EQ(Update(32778).m_checked, 1);
    EXPECT_EQ(Update(32776).m_checked, 0);
    // With the mark cleared, the next command alone decides whether the category counts as
    // modified.
    Shown()->SetModified(false);
    Library().OnLibraryCommand(32778);
    EXPECT_FALSE(Shown()->IsModified()) << "the category has that order already";
    Library().OnLibraryCommand(32776);
    // Going from a named order to none is a change to be saved, even though the items stay where
    // they are.
    EXPECT_TRUE(Shown()->IsModified());
    EXPECT_EQ(Paths("Video"), (std::vector<std::string>{Path("a.bmp"), Path("b.bmp")})) << "-1 keeps the order";
    EXPECT_EQ(Update(32776).m_checked, 1);
    Shown()->SetModified(false);
    Library().OnLibraryCommand(32776);
    EXPECT_FALSE(Shown()->IsModified());
    // Every order that is not a named arrangement checks "no order".
    for (int order : {4, 1, 2}) {
        // Sorts directly instead of by command, to reach orders other than the named arrangements.
        Shown()->Sort(order);
        EXPECT_EQ(Update(32776).m_checked, 1) << order;
        EXPECT_EQ(Update(32777).m_checked, 0) << order;
    }
}

TEST_F(LibraryCommands, RemoveAndRestoreMoveTheSelectedItems)
{
    PutStill("a.bmp", true);
    PutStill("b.bmp", false);
    PutStill("c.bmp", true);
    // Restore is offered only while something has been removed: it is disabled here and enabled
    // after the removal below.
    EXPECT_EQ(Update(32773).m_enabled, 0);
    Library().OnLibraryCommand(32772);
    // The two selected items, a and c, are gone; the unselected b stays.
    EXPECT_EQ(Paths("Video"), std::vector<std::string>{Path("b.bmp")});
    EXPECT_EQ(Update(32773).m_enabled, 1);
    Library().OnLibraryCommand(32773);
    EXPECT_EQ(Shown()->GetCount(), 3);
}

// Menu states -----------------------------------------------------------------

struct UpdateCase {
    const char* name;
    UINT id;
    // Also decides which class of item the test puts there.
    const char* category;   // shown category
    // Item i is selected when i is below this number, so 1 selects the first of the two items.
    int selection;          // 0 none, 1 one item, 2 two items
    int mode;
    int enabled;            // -1 untouched
    int checked;            // -1 untouched
};

TEST_F(LibraryCommands, TheUpdateTableFollowsCategorySelectionAndMode)
{
    // Tool categories can be arranged by name but not by path or type, and their items can be
    // neither deleted nor renamed, while those of a custom tab can. A sound cannot be renamed in
    // mode 4 or played in mode 6. The rows for saving expect -1 because the handler leaves those
    // commands untouched, whereas an unknown id is disabled.
    const UpdateCase cases[] = {
        {"remove without selection", 32772, "Video", 0, -1, 0, -1},
        {"remove", 32772, "Video", 1, -1, 1, -1},
        {"arrange by path in Video", 32777, "Video", 0, -1, 1, 0},
        {"arrange by path in tools", 32777, "ToolsTransition", 0, -1, 0, 0},
        {"arrange by type in tools", 32779, "ToolsTransition", 0, -1, 0, 0},
        {"by name", 32778, "ToolsTransition", 0, -1, 1, 0},
        {"detect scenes with a category", 32786, "Video", 1, -1, 0, -1},
        {"template browser", 40001, "CustomText", 0, 0, 0, -1},
        {"properties", 40008, "Video", 1, -1, 1, -1},
        {"properties of two", 40008, "Video", 2, -1, 0, -1},
        {"copy", 40015, "Video", 1, -1, 1, -1},
        {"cut", 40014, "Video", 2, -1, 1, -1},
        {"copy without selection", 40015, "Video", 0, -1, 0, -1},
        {"new library", 40017, "Video", 0, -1, 1, -1},
        {"open library", 40018, "Video", 0, -1, 1, -1},
        {"save as", 40019, "Video", 0, -1, -1, -1},
        {"save", 40065, "Video", 0, -1, -1, -1},
        {"preview", 52839, "Video", 1, -1, 1, -1},
        {"preview of two", 52839, "Video", 2, -1, 0, -1},
        {"add two to storyboard", 52840, "Video", 2, -1, 1, -1},
        {"add none to storyboard", 52840, "Video", 0, -1, 0, -1},
        {"delete in Video", 52841, "Video", 1, -1, 1, -1},
        {"delete in a custom tab", 52841, "CustomText", 1, 0, 1, -1},
        {"delete in a tool tab", 52841, "ToolsTransition", 1, 2, 0, -1},
        {"rename a still", 53421, "Video", 1, -1, 1, -1},
        {"rename two", 53421, "Video", 2, -1, 0, -1},
        {"rename a tool", 53421, "ToolsTransition", 1, 2, 0, -1},
        {"rename a template", 53421, "CustomText", 1, 0, 1, -1},
        {"rename a sound", 53421, "Audio", 1, -1, 1, -1},
        {"rename a sound in the audio mode", 53421, "Audio", 1, 4, 0, -1},
        {"play a sound", 40054, "Audio", 1, -1, 1, -1},
        {"play a sound while capturing", 40054, "Audio", 1, 6, 0, -1},
        {"play a still", 40054, "Video", 1, -1, 0, -1},
        {"play two sounds", 40054, "Audio", 2, -1, 0, -1},
        {"an unknown command", 12345, "Video", 1, -1, 0, -1},
    };
    for (const UpdateCase& each : cases) {
        SCOPED_TRACE(each.name);
        // Each row starts with a new library, so no items or selection remain from the row before.
        // The mode is set in between, before the new library is used.
        DestroyLibrary();
        m_host.m_nMode = each.mode;
        const std::string category = each.category;
        // Two items are put in for each row whatever the selection, so the rows differ in what is
        // selected and not in how full the category is.
        for (int i = 0; i < 2; ++i) {
            const bool select = i < each.selection;
            const std::string name = "item" + std::to_string(i);
            if (category == "Video")
                PutStill(name + ".bmp", select);
            else if (category == "Audio")
                PutSound(name + ".wav", select);
            else if (category == "CustomText")
                Put("CustomText", new CLibraryTemplateItem(nullptr, name.c_str(), u"key", nullptr), select);
            else
                Put(category.c_str(), new CLibraryToolItem(1, name.c_str(), 1, 1, i), select);
        }
        const RecordingCmdUI ui = Update(each.id);
        EXPECT_EQ(ui.m_enabled, each.enabled);
        EXPECT_EQ(ui.m_checked, each.checked);
    }
}

TEST_F(LibraryCommands, CopyIsDisabledForClipsAloneAndPlayFollowsTheWaveOutProbe)
{
    CLibraryItem* video = PutStill("video.bmp", false);
    // The cast is unchecked and holds only as long as the fixture builds its stills as scene
    // items.
    auto* scene = static_cast<CLibrarySceneItem*>(video);
    auto* clip = new CLibraryClipItem(scene, 0, 0.0, 1.0, 0, "Scene", video->GetPath(), nullptr);
    scene->GetScenes().InsertItem(clip, -1, false);
    // Shows the item's own list of scenes, so that the selected clip is the whole selection.
    Library().GetItemView()->SetCategory(&scene->GetScenes());
    clip->ModifyFlags(CLibraryItem::kSelected, 0);
    EXPECT_EQ(Update(40015).m_enabled, 0);
    // Sent although the command is disabled: running it with clips alone must do no harm.
    Library().OnLibraryCommand(40015);

    PutSound("sound.wav", true);
    for (bool device : {true, false}) {
        // Sets the result of the probe by hand, so the test does not depend on the sound hardware
        // of the machine.
        Library().m_bWaveOut = device;
        EXPECT_EQ(Update(40054).m_enabled, device ? 1 : 0) << device;
    }
}

TEST_F(LibraryCommands, PasteIsEnabledByAFileListOnTheClipboard)
{
    // The clipboard is shared and outlives a test, so a file list left by an earlier one would
    // enable paste too soon.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
    EXPECT_EQ(Update(40016).m_enabled, 0);
    PutStill("a.bmp", true);
    // Copying the selected still places its file on the clipboard as a list, which is what enables
    // paste.
    Library().OnLibraryCommand(40015);
    EXPECT_EQ(Update(40016).m_enabled, 1);
}

// Rename ----------------------------------------------------------------------

struct RenameCase {
    const char* name;
    const char* file;     // in the test folder
    // What the file dialog returns, which need not be the path the file ends up with.
    const char* chosen;   // relative to the test folder
    const char* expected; // the file's name afterwards
    // True expects one message, the old path kept and no call to the host.
    bool failure;
};

TEST_F(LibraryCommands, RenameKeepsTheExtensionAndNeverOverwrites)
{
    fs::create_directories(Path("My.Videos"));
    std::ofstream(Path("taken.avi")) << "x";
    // The old extension wins over the one typed: "new.mpg" becomes "new.avi". The dot in
    // "My.Videos" must not be taken for the start of an extension, or "new" would get none. A
    // change of case alone is a real rename and not a clash with an existing file.
    const RenameCase cases[] = {
        {"another extension", "clip.avi", "new.mpg", "new.avi", false},
        {"no extension", "clip.avi", "new", "new.avi", false},
        {"a dotted folder", "clip.avi", "My.Videos/new", "My.Videos/new.avi", false},
        {"the same path", "clip.avi", "clip.avi", "clip.avi", false},
        {"another case", "clip.avi", "CLIP.avi", "CLIP.avi", false},
        {"an existing file", "clip.avi", "taken.avi", "clip.avi", true},
        {"a missing folder", "clip.avi", "gone/new.avi", "clip.avi", true},
    };
    for (const RenameCase& each : cases) {
        SCOPED_TRACE(each.name);
        DestroyLibrary();
        // Messages and host calls belong to the fixture and outlive the library, so they are
        // emptied for each row to keep the counts below exact.
        m_messages.clear();
        m_host.m_calls.clear();
        const std::string old = Video(each.file, 1.0);
        CLibraryItem* item = Put("Video", new CLibrarySceneItem(old.c_str(), nullptr), true);
        Answer({Path(each.chosen)});
        Library().OnLibraryCommand(53421);
        const std::string now = Path(each.expected);
        EXPECT_TRUE(fs::exists(now));
        // After a failure this is the old path, so the item must not point at a file that was
        // never made.
        EXPECT_EQ(std::string(item->GetPath()), now);
        ASSERT_EQ(Library().m_fileDialogs.size(), 1u);
        EXPECT_EQ(Library().m_fileDialogs[0].flags, 0xC80Cu);
        EXPECT_EQ(Library().m_fileDialogs[0].defaultExtension, "*.avi");
        EXPECT_EQ(Library().m_fileDialogs[0].filter, "*.avi|*.avi|");
        EXPECT_EQ(m_messages.size(), each.failure ? 1u : 0u);
        // The host is told only if the path really changed. Choosing the same path gives no call
        // and no message, and a failure gives a message but no call.
        EXPECT_EQ(m_host.m_calls.size(), now == old ? 0u : 1u);
        // Clears the way for the next row: the first two both end at "new.avi", and the second
        // would fail if that file were still there.
        fs::remove(now);
    }
}

TEST_F(LibraryCommands, ASceneListFollowsASuccessfulRenameAndSurvivesAFailedOne)
{
    const std::string old = Video("clip.avi", 1.0);
    const std::string list = SceneList(old);
    std::ofstream(list) << "scenes";
    std::ofstream(Path("taken.avi")) << "x";
    auto* item = static_cast<CLibrarySceneItem*>(Put("Video", new CLibrarySceneItem(old.c_str(), nullptr), true));
    // This target exists already, so the rename has to fail before the scene list is touched.
    Answer({Path("taken.avi")});
    Library().OnLibraryCommand(53421);
    EXPECT_TRUE(fs::exists(list)) << "a failed rename keeps the scenes found";
    EXPECT_EQ(std::string(item->GetPath()), old);

    Answer({Path("moved.avi")});
    Library().OnLibraryCommand(53421);
    // After a successful rename nothing is left under the old list name, and the item's list path
    // is derived from the new file name.
    EXPECT_FALSE(fs::exists(list));
    EXPECT_EQ(std::string(item->GetSceneListPath()), SceneList(Path("moved.avi")));
}

TEST_F(LibraryCommands, ATemplateItemIsRenamedThroughTheNameDialog)
{
    m_host.m_nMode = 0;
    CLibraryItem* item = Put("CustomText", new CLibraryTemplateItem(nullptr, "Old", u"key", nullptr), true);
    Library().OnLibraryCommand(53421);
    EXPECT_EQ(item->GetName(), CString("Old")) << "the standard answer is Cancel";
    // A name set on the host makes its dialog answer with that name instead of Cancel.
    m_host.m_strEffectName = "New";
    Library().OnLibraryCommand(53421);
    EXPECT_EQ(item->GetName(), CString("New"));
    // Both calls offer "Old", since the cancelled first dialog left the name as it was.
    EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"name dialog 0 Old", "name dialog 0 Old"}));
}

// Libraries -------------------------------------------------------------------

TEST_F(LibraryCommands, OpeningAFileOfAnotherExtensionLoadsNothing)
{
    const CString path = LibraryPath("Lib.kll");
    {
        // This library exists only to write the file. It is gone before the test opens that file,
        // so the item found later must come from disk.
        CLibraryWnd other;
        other.GetCategory("Video")->InsertItem(new CLibrarySceneItem(Still("in.bmp").c_str(), nullptr), -1, false);
        ASSERT_TRUE(other.SaveLibraryFile(path));
    }
    std::ofstream(Path("notes.txt")) << "x";
    Library();
    Answer({Path("notes.txt")});
    Library().OnLibraryCommand(40018);
    // The refusal names the file and leaves the categories empty, and a later open with the right
    // extension still works.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("notes.txt"), std::string::npos);
    EXPECT_EQ(Library().GetCategory("Video")->GetCount(), 0);
    EXPECT_EQ(Library().m_fileDialogs[0].flags, 0x1006u);

    Answer({static_cast<LPCSTR>(path)});
    Library().OnLibraryCommand(40018);
    EXPECT_EQ(Library().GetLibraryFileName(), path);
    EXPECT_EQ(Library().GetCategory("Video")->GetCount(), 1);
    // The last thing the host hears after a successful open is to renew its title.
    EXPECT_EQ(m_host.m_calls.back(), "title");
}

TEST_F(LibraryCommands, SaveAsWritesTheRegistryAndCopiesTemplatesOfFilledCustomTabs)
{
    const fs::path custom = fs::path(Path("program")) / "Custom";
    for (const char* kind : {"Color", "Text", "Motion", "Video"}) {
        fs::create_directories(custom / kind);
        // Each folder gets a template named after the old library, so a missing copy later means
        // it was skipped and not that its source was absent.
        std::ofstream(custom / kind / "Old.tpl") << kind;
    }
    SetLibraryProgramFolder(Path("program").c_str());
    RecordingLibraryWnd& library = MakeWindowless();
    // Gives the library a current file name. Its base name, "Old", is the one the templates in the
    // folders carry.
    library.SaveLibraryFile(LibraryPath("Old.kll"));
    library.GetCategory("CustomText")->InsertItem(new CLibraryTemplateItem(nullptr, "T", u"k", nullptr), -1, false);
    // The colour tab is fetched but left empty, so that a category without items also has to leave
    // its template uncopied.
    library.GetCategory("CustomColor");

    // Without ".kll": Yes asks again, and a cancelled second dialog saves
    // nothing.
    m_previousBox = AfxSetMessageBoxHandler([this](LPCSTR text, UINT, UINT) {
        m_messages.emplace_back(text);
        return IDYES;
    });
    // One answer is queued for two dialogs. The Yes opens the second, which finds no answer left
    // and counts as cancelled.
    library.m_fileAnswers.push_back({IDOK, {Path("New")}});
    EXPECT_FALSE(library.SaveLibraryAs());
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_FALSE(fs::exists(Path("New")));

    library.m_fileAnswers.push_back({IDOK, {Path("New.kll")}});
    EXPECT_TRUE(library.SaveLibraryAs());
    EXPECT_EQ(library.m_fileDialogs.back().flags, 0xC806u);
    // The dialog starts from the current library file, which also shows that the cancelled attempt
    // did not change the name.
    EXPECT_EQ(library.m_fileDialogs.back().fileName, Path("Old.kll"));
    EXPECT_TRUE(fs::exists(Path("New.kll")));
    // Only the text category holds an item, so only its "Old.tpl" is copied to "New.tpl".
    EXPECT_TRUE(fs::exists(custom / "Text" / "New.tpl"));
    for (const char* empty : {"Color", "Motion", "Video"})
        EXPECT_FALSE(fs::exists(custom / empty / "New.tpl")) << empty;
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QOR\\Kestrelon\\Directories", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // Filled with zeros, so the text read into it ends properly when it is turned into a string
    // below.
    char value[260] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(::RegQueryValueExA(key, "Last Library", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(value), Path("New.kll"));
    ::RegCloseKey(key);

    // The same name in another case copies nothing.
    library.m_fileAnswers.push_back({IDOK, {Path("NEW.kll")}});
    // The save itself succeeds. Only the copying is skipped, because where case does not matter
    // "New.tpl" and "NEW.tpl" would be one file copied onto itself.
    EXPECT_TRUE(library.SaveLibraryAs());
    EXPECT_FALSE(fs::exists(custom / "Text" / "NEW.tpl"));
}

// Audio preview ---------------------------------------------------------------

TEST_F(LibraryCommands, ThePreviewTogglesAndItsEndReleasesTheGraph)
{
    PutSound("sound.wav", true);
    Library().OnLibraryCommand(40054);
    CQKLAudioPlayer* player = Library().GetAudioPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(Library().IsAudioPreviewPlaying());
    // The same command stops a running preview. The player object stays and only its graph is
    // released, which is why the pointer can be used again below.
    Library().OnLibraryCommand(40054);
    EXPECT_FALSE(Library().IsAudioPreviewPlaying());
    EXPECT_FALSE(player->m_pGraph);

    Library().OnLibraryCommand(40054);
    ASSERT_TRUE(player->m_pGraph);
    // Waits up to 6000 times 10 ms, about a minute, and leaves as soon as the graph is gone.
    // Messages are pumped in each round so the window can react while the sound plays.
    for (int i = 0; i < 6000 && player->m_pGraph; ++i) {
        user_test::PumpUntilIdle();
        ::Sleep(10);
    }
    EXPECT_FALSE(player->m_pGraph) << "the end of the sound released the graph";
}

TEST_F(LibraryCommands, AFileThatNoLongerRendersKeepsNoGraph)
{
    CLibraryItem* item = PutSound("sound.wav", true);
    // The file is spoiled after the item was made, so the item is still listed as a sound and the
    // failure comes only when it is played.
    std::ofstream(std::string(item->GetPath()), std::ios::trunc) << "not a sound any more";
    Library().OnLibraryCommand(40054);
    ASSERT_NE(Library().GetAudioPlayer(), nullptr);
    EXPECT_FALSE(Library().GetAudioPlayer()->m_pGraph);
    // The player is created but holds no graph, and the user is not shown a message.
    EXPECT_TRUE(m_messages.empty());
}

} // namespace
