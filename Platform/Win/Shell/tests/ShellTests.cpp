/*
 * Exercises the shell calls against real files, environment variables, child processes and
 * windows. The file tests work in a folder tree of their own, and the folder tests build on it by
 * also clearing and restoring the variables that steer the lookup. The launcher tests first record
 * what would be run, then start real scripts found through a changed PATH. The drop tests build
 * drop records by hand, by injection or with MakeDrop, and read them back through DragQueryFileA.
 * Launcher and environment belong to the whole process, so a test that changes them has to mind
 * what the next one finds.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Win/Kernel/HomeFolder.h"
#include "Platform/Win/Kernel/Memory.h"
#include "Platform/Win/Kernel/RuntimeFolder.h"
#include "Platform/Win/Shell/Shell.h"
#include "Platform/Win/Shell/ShellSeams.h"
#include "Platform/Win/User/tests/UserTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace user_test;

// A temporary folder tree, removed afterwards.
class ShellFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep test programs running at the same time, and tests
        // within one program, out of each other's folders.
        m_root = fs::temp_directory_path() / ("kestrelon-shell-" + std::to_string(getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended early under the same process id may have left, since
        // TearDown did not run for it.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }
    std::string Path(const std::string& relative) const { return (m_root / relative).string(); }
    void Write(const std::string& relative, const std::string& text)
    {
        // Makes the missing parent folders first, because an ofstream creates a file but no
        // folder.
        fs::create_directories(fs::path(Path(relative)).parent_path());
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the shell call that follows.
        std::ofstream(Path(relative)) << text;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        // A file that cannot be opened reads as an empty string, so a missing copy shows up as a
        // mismatch with the expected text.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A double-NUL list of names.
    static std::string List(std::initializer_list<std::string> names)
    {
        // Each name gets its own NUL and one more ends the list: {"a", "b"} becomes a, NUL, b,
        // NUL, NUL.
        std::string out;
        for (const std::string& n : names)
            out += n + '\0';
        return out + '\0';
    }
    int Run(UINT func, const std::string& from, const std::string& to, FILEOP_FLAGS flags = 0x214)
    {
        // Value initialization zeroes the fields not set below. The structure only borrows the
        // characters of `from` and `to`, which outlive the call.
        SHFILEOPSTRUCTA op{};
        op.wFunc = func;
        op.pFrom = from.c_str();
        // An empty destination is passed as null, which is how the delete case calls without one.
        op.pTo = to.empty() ? nullptr : to.c_str();
        op.fFlags = flags;
        return SHFileOperationA(&op);
    }
    fs::path m_root;
};

// Neither new nor new/dest exists at first, so the copy has to make both levels, and the folder
// must arrive under its own name, not as the bare contents.
TEST_F(ShellFiles, AFolderIsCopiedAsAChildOfACreatedDestination)
{
    Write("src/Templates/a.txt", "alpha");
    Write("src/Templates/deep/b.txt", "beta");
    const std::string dest = List({Path("new/dest")});
    EXPECT_EQ(Run(FO_COPY, List({Path("src/Templates")}), dest), 0);
    EXPECT_EQ(Read(Path("new/dest/Templates/a.txt")), "alpha");
    EXPECT_EQ(Read(Path("new/dest/Templates/deep/b.txt")), "beta");

    // Several sources go into the destination, files and folders alike.
    Write("src/one.txt", "1");
    Write("src/two.txt", "2");
    // Two sources with one destination name: the destination is taken as a folder and made, though
    // it does not exist yet.
    EXPECT_EQ(Run(FO_COPY, List({Path("src/one.txt"), Path("src/two.txt")}), List({Path("many")})), 0);
    EXPECT_EQ(Read(Path("many/one.txt")), "1");
    EXPECT_EQ(Read(Path("many/two.txt")), "2");
    // A pattern matches within its folder.
    EXPECT_EQ(Run(FO_COPY, List({Path("src/*.txt")}), List({Path("pattern")})), 0);
    EXPECT_TRUE(fs::exists(Path("pattern/two.txt")));
}

// Bad requests must be refused as a whole, before the first file is written, so each failure is
// paired with a look at the disk.
TEST_F(ShellFiles, MissingSourcesAndDestinationsInsideTheSourceFailBeforeCopying)
{
    Write("src/a.txt", "a");
    // The first source exists and only the second is missing; a copy that checked its sources one
    // by one as it went would already have made `out`.
    EXPECT_NE(Run(FO_COPY, List({Path("src/a.txt"), Path("nothing.txt")}), List({Path("out")})), 0);
    EXPECT_FALSE(fs::exists(Path("out"))) << "nothing was copied";
    // A copy of src into src/inner would keep finding its own output among its sources.
    EXPECT_NE(Run(FO_COPY, List({Path("src")}), List({Path("src/inner")})), 0);
    EXPECT_FALSE(fs::exists(Path("src/inner")));
    // Two NULs make a list whose first name is already the empty one that ends it.
    EXPECT_NE(Run(FO_COPY, std::string(1, '\0') + '\0', List({Path("out")})), 0) << "an empty list";
    EXPECT_NE(SHFileOperationA(nullptr), 0);
}

// The steps form a chain: each works on the file the one before it left, so an early failure makes
// the later ones fail too.
TEST_F(ShellFiles, MoveRenameAndDelete)
{
    Write("a/file.txt", "x");
    // Folder b does not exist yet; the move makes it and also gives the file its new name.
    EXPECT_EQ(Run(FO_MOVE, List({Path("a/file.txt")}), List({Path("b/moved.txt")})), 0);
    EXPECT_EQ(Read(Path("b/moved.txt")), "x");
    EXPECT_FALSE(fs::exists(Path("a/file.txt")));
    EXPECT_EQ(Run(FO_RENAME, List({Path("b/moved.txt")}), List({Path("b/renamed.txt")})), 0);
    EXPECT_TRUE(fs::exists(Path("b/renamed.txt")));
    Write("b/taken.txt", "y");
    EXPECT_NE(Run(FO_RENAME, List({Path("b/renamed.txt")}), List({Path("b/taken.txt")})), 0) << "the name is taken";
    // Folder b still holds files here, so the delete has to take the contents with it.
    EXPECT_EQ(Run(FO_DELETE, List({Path("b")}), ""), 0);
    EXPECT_FALSE(fs::exists(Path("b")));
}

// Runs with the variables that steer the folder lookup unset, so that results depend on what each
// test sets and not on the session it runs in.
class ShellFolders : public ShellFiles {
protected:
    void SetUp() override
    {
        ShellFiles::SetUp();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "KESTRELON_DATA_DIR"}) {
            const char* value = std::getenv(name);
            // An optional keeps a variable that was unset apart from one set to an empty string,
            // and the copy stays valid when the environment changes.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        // Variables that were absent are unset again rather than set to empty.
        for (const auto& [name, value] : m_saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        ShellFiles::TearDown();
    }
    // Failure comes back as "(failed)", which equals no path the tests expect, so one string
    // comparison covers both result code and path.
    static std::string Folder(int csidl)
    {
        char path[MAX_PATH] = {};
        return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) ? path : "(failed)";
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Each step adds a source that outranks the earlier ones. For documents the order is the
// XDG_DOCUMENTS_DIR variable, then the entry in user-dirs.dirs, then home itself.
TEST_F(ShellFolders, FoldersFollowTheXdgVariables)
{
    setenv("HOME", Path("home").c_str(), 1);
    EXPECT_EQ(Folder(CSIDL_PERSONAL), Path("home")) << "no documents folder: home";
    EXPECT_EQ(Folder(CSIDL_APPDATA), Path("home") + "/.config");
    // The reader has to skip the comment line, strip the quotes and replace $HOME, giving
    // home/Docs.
    Write("home/.config/user-dirs.dirs", "# made by xdg-user-dirs\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    fs::create_directories(Path("home/Docs"));
    EXPECT_EQ(Folder(CSIDL_PERSONAL), Path("home/Docs"));
    setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    EXPECT_EQ(Folder(CSIDL_APPDATA), Path("config"));
    // The test never creates this folder, so the variable's value is expected whether or not the
    // folder was there.
    setenv("XDG_DOCUMENTS_DIR", Path("direct").c_str(), 1);
    EXPECT_EQ(Folder(CSIDL_PERSONAL), Path("direct"));
    // The trailing slash is expected to be dropped: "data/" comes back as "data".
    setenv("KESTRELON_DATA_DIR", Path("data/").c_str(), 1);
    EXPECT_EQ(Folder(CSIDL_COMMON_APPDATA), Path("data"));
    EXPECT_EQ(Folder(0x77), "(failed)");
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, nullptr), E_INVALIDARG);
}

TEST_F(ShellFolders, WithoutHomeTheAccountsHomeFromThePasswordDatabase)
{
    // HOME is unset here: the folders follow the account's home, where the
    // settings' store also lives, never the root of the file system.
    const passwd* entry = getpwuid(geteuid());
    ASSERT_TRUE(entry && entry->pw_dir && *entry->pw_dir);
    // Copied at once, because getpwuid returns storage that a later password lookup may overwrite.
    const std::string home = entry->pw_dir;
    EXPECT_EQ(Folder(CSIDL_APPDATA), home + "/.config");
    EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), home + "/.local/share");
    const std::string documents = Folder(CSIDL_PERSONAL);
    // Only the beginning is compared: the account's real user-dirs.dirs may name any documents
    // folder below its home.
    EXPECT_EQ(documents.compare(0, home.size(), home), 0) << documents;
}

TEST_F(ShellFolders, AnAccountWithoutAnyHomeGetsItsOwnPrivateFolderNeverTheRoot)
{
    // Neither HOME nor the password database knows a home (a service of an
    // account without an entry): the folders lie in the account's runtime
    // folder, as its settings do, never in the root others share.
    win::SetAccountHomeLookupForTesting([] { return std::string(); });
    // The fixture has unset HOME and the lookup now returns an empty string, so both sources of a
    // home are gone at this point.
    const std::string own = win::RuntimeFolder();
    for (const int csidl : {CSIDL_PERSONAL, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA}) {
        SCOPED_TRACE(csidl);
        const std::string folder = Folder(csidl);
        EXPECT_EQ(folder.compare(0, own.size(), own), 0) << folder;
    }
    // Ends the replacement, which would otherwise still be in force for the tests that follow in
    // this process.
    win::SetAccountHomeLookupForTesting(nullptr);
}

// The address is full of characters a command shell would act on. It must arrive as a single
// argument, byte for byte, which shows that no shell reads it on the way.
TEST(ShellExecute, HandsTheLauncherOneArgumentUnchanged)
{
    std::vector<std::string> seen;
    win::shell::SetLauncher([&](const std::vector<std::string>& argv) {
        seen = argv;
        return true;
    });
    const char* url = "https://example.org/publish?a=1&b=$(rm -rf ~);`x` 'q'";
    // ShellExecute returns a number dressed as a handle: above 32 means success, 32 or less is an
    // error.
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL));
    EXPECT_GT(result, 32);
    EXPECT_EQ(seen, (std::vector<std::string>{"xdg-open", url}));
    EXPECT_LE(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "print", url, nullptr, nullptr, 1)), 32);
    EXPECT_LE(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, nullptr, "", nullptr, nullptr, 1)), 32);

    // Replaces the recording launcher, which holds a reference to `seen`, and shows that a
    // launcher's false becomes an error value.
    win::shell::SetLauncher([](const std::vector<std::string>&) { return false; });
    EXPECT_LE(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", url, nullptr, nullptr, 1)), 32);

    // The real launcher with no opener on the path.
    win::shell::SetLauncher({});
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent-folder", 1);
    EXPECT_LE(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", url, nullptr, nullptr, 1)), 32);
    setenv("PATH", path.c_str(), 1);
}

TEST_F(ShellFiles, AnOpenerThatFailsAtOnceIsAFailedOpen)
{
    // An opener that finds nothing to open the file with exits at once with
    // a failure; one that exits well, or is still showing the file after a
    // moment, opened it.
    win::shell::SetLauncher({});
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The test's folder goes in front, so its xdg-open is found before an installed one, while the
    // rest of PATH still lets the script find sleep.
    setenv("PATH", (m_root.string() + ":" + path).c_str(), 1);
    struct Case {
        const char* script;
        // The sleeping script outlasts the launcher's wait and so stands for a viewer that is
        // still open; it counts as opened without an exit code.
        bool opened;
    } const cases[] = {{"exit 3", false}, {"exit 0", true}, {"sleep 5", true}};
    for (const Case& c : cases) {
        {
            // The inner scope closes the file before it is run: the text must be flushed, and
            // Linux refuses to execute a file that is still open for writing.
            std::ofstream opener(Path("xdg-open"));
            opener << "#!/bin/sh\n" << c.script << "\n";
        }
        // A new file has no execute permission, and without it the script could not be started.
        fs::permissions(Path("xdg-open"), fs::perms::owner_all);
        const auto result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", "/tmp", nullptr, nullptr, 1));
        EXPECT_EQ(result > 32, c.opened) << c.script;
    }
    setenv("PATH", path.c_str(), 1);
}

class Drops : public UserTest {};

// A press, one quick move out of the drag zone and the release, all read
// after the press: the move that tells a drag from a click also reaches the
// window that takes the mouse for the drag, before the release, so that a
// drop made with a single move is not taken for a click.
TEST_F(Drops, TheMoveThatStartsADragReachesTheDragBeforeTheRelease)
{
    using win::user::MouseButton;
    HWND top = MakeTopLevel(RECT{100, 100, 400, 300});
    HWND source = MakeChild(top, RECT{10, 10, 100, 100}, 7);
    HWND target = MakeChild(top, RECT{150, 10, 290, 190}, 8);
    PumpUntilIdle();
    // In screen coordinates the source spans 110 to 200 both ways and the target 250 to 390 by 110
    // to 290, so the press lies in the source and the drop in the target.
    const POINT press{130, 130};
    const POINT drop{300, 200};
    win::user::InjectMouseButton(MouseButton::Left, true, press);
    win::user::InjectMouseMove(drop);
    win::user::InjectMouseButton(MouseButton::Left, false, drop);
    MSG msg{};
    // The filter takes out the press alone and leaves the move and the release waiting for
    // DragDetect.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    ASSERT_EQ(msg.hwnd, source);
    ClearLog();
    ASSERT_TRUE(DragDetect(source, press));
    // With the capture set before pumping, the remaining mouse messages go to the target.
    SetCapture(target);
    PumpUntilIdle();
    std::vector<UINT> got = MessagesOf(target, {WM_MOUSEMOVE, WM_LBUTTONUP});
    // Only the first two messages matter. The min keeps resize from padding a shorter list with
    // zeros.
    got.resize(std::min<size_t>(got.size(), 2));
    EXPECT_EQ(got, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONUP}));
    const std::vector<Received> moves = ReceivedOf(WM_MOUSEMOVE);
    ASSERT_FALSE(moves.empty());
    // Client coordinates of the target, whose corner is at 250,110 on the screen: 300,200 becomes
    // 50,90.
    EXPECT_EQ(moves.front().lParam, MAKELPARAM(drop.x - 250, drop.y - 110)) << "where the move went";
    EXPECT_EQ(MessagesOf(source, {WM_MOUSEMOVE, WM_LBUTTONUP}), std::vector<UINT>{});
}

// The length is given because the text holds NULs: 8 + 1 bytes, 8 + 1 bytes and the closing NUL
// make 19.
std::string List2() { return std::string("/a/b.avi\0/c d.wav\0\0", 19); }

// Copies the bytes into a global block of that size; the caller frees it.
HGLOBAL Block(const std::string& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// The header takes 20 bytes, so offset 20 points at the names right behind it; other offsets make
// a damaged record.
std::string Record(DWORD offset, const std::string& names)
{
    DROPFILES header{offset, POINT{3, 4}, FALSE, FALSE};
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + names;
}

TEST_F(Drops, AnInjectedDropReachesTheAcceptingAncestor)
{
    HWND top = MakeTopLevel(RECT{100, 100, 400, 300});
    HWND child = MakeChild(top, RECT{10, 10, 200, 150}, 7);
    HWND grandChild = MakeChild(child, RECT{5, 5, 100, 100}, 8);
    DragAcceptFiles(child, TRUE);
    PumpUntilIdle();
    ClearLog();
    const std::vector<std::string> names{"/media/clip one.avi", "/media/\xff\xfe-not-utf8.wav"};
    // The point is 20,30 inside the grandchild, which does not accept files, so the search has to
    // climb to the child.
    ASSERT_TRUE(win::user::InjectFileDrop(names, POINT{100 + 10 + 5 + 20, 100 + 10 + 5 + 30}));
    PumpUntilIdle();
    auto drops = ReceivedOf(WM_DROPFILES);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].window, child);
    HDROP drop = reinterpret_cast<HDROP>(drops[0].wParam);
    ASSERT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    char name[MAX_PATH] = {};
    // A null buffer asks for the length, without the terminator.
    EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), names[1].size());
    DragQueryFileA(drop, 1, name, sizeof name);
    EXPECT_EQ(std::string(name), names[1]) << "the bytes as they are";
    char small[6] = {};
    // Six bytes hold five characters and the NUL, and the result counts only the characters
    // copied.
    EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof small), 5u);
    EXPECT_STREQ(small, "/medi") << "cut and ended";
    EXPECT_EQ(DragQueryFileA(drop, 2, name, sizeof name), 0u);
    POINT at{};
    EXPECT_TRUE(DragQueryPoint(drop, &at));
    // The point is relative to the accepting child, not the grandchild under it: 135 - 110 = 25
    // and 145 - 110 = 35.
    EXPECT_EQ(at.x, 25);
    EXPECT_EQ(at.y, 35);
    // The window that receives the message owns the record and has to release it.
    DragFinish(drop);
    (void)grandChild;

    // No accepting window: nothing is delivered.
    DragAcceptFiles(child, FALSE);
    EXPECT_FALSE(win::user::InjectFileDrop(names, POINT{130, 150}));
}

TEST_F(Drops, DamagedRecordsCountNoNames)
{
    // The whole record is 20 + 19 = 39 bytes, so offset 400 lies beyond it and offset 4 falls
    // among the header's own fields. Three bytes do not even fill the offset field. A list that
    // runs to the end of the block without its closing NUL counts as no names, not as those read
    // so far.
    struct Case {
        const char* what;
        std::string bytes;
        UINT count;
    } cases[] = {
        {"whole", Record(20, List2()), 2},
        {"short", std::string("\x14\x00\x00", 3), 0},
        {"offset past the end", Record(400, List2()), 0},
        {"offset inside the header", Record(4, List2()), 0},
        {"no final NUL", Record(20, std::string("/a\0/b", 5)), 0},
        {"empty list", Record(20, std::string(1, '\0')), 0},
    };
    for (const Case& c : cases) {
        HGLOBAL block = Block(c.bytes);
        // Index 0xFFFFFFFF asks for the number of names instead of a name.
        EXPECT_EQ(DragQueryFileA(reinterpret_cast<HDROP>(block), 0xFFFFFFFFu, nullptr, 0), c.count) << c.what;
        GlobalFree(block);
    }
    EXPECT_EQ(DragQueryFileA(nullptr, 0xFFFFFFFFu, nullptr, 0), 0u);
}

TEST_F(Drops, ClipboardDropRecordsRoundTrip)
{
    HWND owner = MakeTopLevel(RECT{0, 0, 50, 50});
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HDROP made = win::shell::MakeDrop({"/a/one.ksb", "/b/two.avi"}, POINT{0, 0});
    // Once this succeeds the clipboard owns the record, so the test does not free it.
    ASSERT_NE(SetClipboardData(CF_HDROP, reinterpret_cast<HANDLE>(made)), nullptr);
    CloseClipboard();
    ASSERT_TRUE(OpenClipboard(owner));
    // Still the clipboard's handle: it is read here, and DragFinish must not be called on it.
    HDROP got = reinterpret_cast<HDROP>(GetClipboardData(CF_HDROP));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(DragQueryFileA(got, 0xFFFFFFFFu, nullptr, 0), 2u);
    char name[MAX_PATH] = {};
    DragQueryFileA(got, 1, name, sizeof name);
    EXPECT_STREQ(name, "/b/two.avi");
    CloseClipboard();
}

} // namespace
