/*
 * Drives the Win32 file dialogs, GetOpenFileNameA and GetSaveFileNameA, as a user would and checks
 * what comes back in the caller's record. A test fills an OPENFILENAMEA through the fixture, then
 * hands a list of steps to Run, which blocks in the modal dialog while the steps read its
 * controls, type names and press buttons. Steps act on the active window, so the same helpers
 * reach the file dialog or a message box above it, and their order must follow what is on top. The
 * record points into buffers of the fixture, and the results are read from there after the dialog
 * closes. The hook test also records the notifications sent to the hook's dialog through a global
 * pointer.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Win/CommDlg/CommDlg.h"
#include "Platform/Win/Kernel/CdDrives.h"
#include "Platform/Win/CommCtrl/tests/CommCtrlTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace commctrl_test;

// Runs a file dialog on a temporary tree, its steps one per timer tick.
class FileDialogs : public CommCtrlTest {
protected:
    void SetUp() override
    {
        CommCtrlTest::SetUp();
        // The process id and the test name keep the trees of parallel runs apart.
        m_root = fs::temp_directory_path() /
                 ("kestrelon-filedlg-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        // A tree left under the same name by an earlier run would add entries to the exact
        // listings the tests compare.
        fs::remove_all(m_root);
        for (const char* folder : {"Media", "clips", "Media/Deep"})
            fs::create_directories(m_root / folder);
        // The mixed case in b.AVI and z.Wav lets the tests tell pattern matching, which ignores
        // case, from the lookup of a typed name, which does not.
        for (const char* file : {"b.AVI", "a.avi", "notes.txt", "Media/inner.avi", "z.Wav"})
            std::ofstream(m_root / file) << "x";
        // The bytes FF and FE can't occur in UTF-8, so this name can't be shown as it is. The
        // listing is expected to hold one replacement character for each of the two bytes.
        std::ofstream(m_root / "bad\xff\xfename.avi") << "x";
        // The link's target is never created. The entry must still be listed, so a listing that
        // drops names it can't follow would fail the first test.
        fs::create_symlink(m_root / "missing-target.avi", m_root / "broken.avi");
        m_cwd = fs::current_path();
    }
    void TearDown() override
    {
        // A dialog run without OFN_NOCHANGEDIR leaves the process inside m_root, so the old folder
        // is restored before the tree is deleted.
        fs::current_path(m_cwd);
        fs::remove_all(m_root);
        CommCtrlTest::TearDown();
    }
    // Builds a record whose pointers lead into this fixture: the filter, the file buffer and the
    // initial folder. A further call assigns m_initialDir again, which may move its text, so run a
    // record before making the next one. The file buffer is not cleared here and still holds what
    // the previous run left in it.
    OPENFILENAMEA Record(DWORD flags)
    {
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = m_parent;
        ofn.lpstrFilter = m_filter.c_str();
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = m_file;
        ofn.nMaxFile = sizeof m_file;
        m_initialDir = m_root.string();
        ofn.lpstrInitialDir = m_initialDir.c_str();
        ofn.Flags = flags;
        return ofn;
    }
    // Runs the dialog, its steps one per timer tick, each once the dialog
    // (or the message box it opened) is up and active.
    BOOL Run(OPENFILENAMEA& ofn, const std::vector<std::function<void()>>& steps, bool save = false)
    {
        // The script has to exist before the modal call below, which returns only once a step has
        // closed the dialog. It lives until the end of this function, so it covers the whole run.
        display_test::ScriptRun run(display_test::Steps(steps));
        return save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    }
    // The dialog that runs now (the active window).
    HWND Dialog() const { return GetActiveWindow(); }
    // Reads the names back from the list control itself, so it sees what a user sees, in the shown
    // order. It needs the file dialog to be the active window, not a message box.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        HWND list = GetDlgItem(Dialog(), lst2);
        const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[256] = {};
            LVITEMA item{};
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            names.push_back(text);
        }
        return names;
    }
    // Only fills the name field. The text takes effect when a later Press(IDOK) makes the dialog
    // read it.
    void Type(const char* text) const { SetDlgItemTextA(Dialog(), edt1, text); }
    // Sends the command a button click would send and waits until the dialog has handled it. If
    // handling it opens a message box, the box runs inside this call, and the following step runs
    // before this one has returned.
    void Press(int id) const
    {
        HWND dialog = Dialog();
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    // Answers the message box that runs now.
    void Answer(int id) const { PostMessageA(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Gives the zero-based row of a name, or the number of rows when the name is absent, never -1.
    // A caller comparing with a fixed row still fails properly on a missing name.
    int IndexOf(const std::string& name) const
    {
        const auto names = Listed();
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    }

    fs::path m_root;
    fs::path m_cwd;
    // Keeps the text behind lpstrInitialDir alive after Record has returned.
    std::string m_initialDir;
    // Pairs of label and pattern, each ended by a NUL, with one more NUL closing the list. The
    // length is given because the text holds NULs and would otherwise be cut after the first
    // label: 14 + 6 + 14 + 6 + 10 + 4 characters with their NULs, plus the closing one, make 55.
    std::string m_filter = std::string("Video (*.avi)\0*.avi\0Sound (*.wav)\0*.wav\0All files\0*.*\0\0", 55);
    // Both input and output: its text on entry fills the name field, and the chosen path replaces
    // it.
    char m_file[512] = {};
};

// One long walk through a single dialog, so the steps depend on each other: root, Media, root,
// Media/Deep, Media, then root again for the final choice. A step that fails to navigate makes the
// later listings wrong too.
TEST_F(FileDialogs, ListsFoldersThenMatchingFilesAndNavigates)
{
    OPENFILENAMEA ofn = Record(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
    const BOOL chosen = Run(ofn, {
        [&] {
            EXPECT_EQ(Listed(), (std::vector<std::string>{"clips", "Media", "a.avi", "b.AVI", "bad\xEF\xBF\xBD\xEF\xBF\xBDname.avi",
                                                          "broken.avi"}))
                << "folders first, patterns without regard to case, bad names shown replaced";
            HWND grip = nullptr;
            for (HWND c = GetWindow(Dialog(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                char cls[32] = {};
                GetClassNameA(c, cls, sizeof cls);
                if (std::string(cls) == "ScrollBar" && (GetWindowLongA(c, GWL_STYLE) & SBS_SIZEGRIP))
                    grip = c;
            }
            EXPECT_NE(grip, nullptr) << "a size grip";
            // Double click on a folder opens it.
            HWND list = GetDlgItem(Dialog(), lst2);
            // For LVM_GETITEMRECT the left field says on entry which part of the item to measure.
            // The call then overwrites it with the rectangle, whose corner plus two pixels lies on
            // the icon.
            RECT r{LVIR_ICON, 0, 0, 0};
            SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(IndexOf("Media")), reinterpret_cast<LPARAM>(&r));
            SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 2, r.top + 2));
        },
        [&] {
            EXPECT_EQ(Listed(), (std::vector<std::string>{"Deep", "inner.avi"}));
            // The tool bar's up-one-level button.
            HWND bar = FindWindowExA(Dialog(), nullptr, "ToolbarWindow32", nullptr);
            ASSERT_NE(bar, nullptr);
            RECT up{};
            SendMessageA(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&up));
            // The middle of the button is in the tool bar's coordinates and is turned into screen
            // coordinates for the click.
            POINT at{(up.left + up.right) / 2, (up.top + up.bottom) / 2};
            ClientToScreen(bar, &at);
            ClickAt(at);
        },
        [&] {
            EXPECT_EQ(IndexOf("clips"), 0);
            // A typed folder opens; a typed pattern filters.
            Type("Media/Deep");
            Press(IDOK);
        },
        [&] {
            // Media/Deep was created empty, so an empty list shows that the typed path was opened
            // and not taken for a file name.
            EXPECT_TRUE(Listed().empty());
            Type("..");
            Press(IDOK);
        },
        [&] {
            Type("*.TXT");
            Press(IDOK);
        },
        [&] {
            EXPECT_EQ(Listed(), (std::vector<std::string>{"Deep"})) << "the typed pattern, in Media";
            // The type combo: sounds.
            HWND types = GetDlgItem(Dialog(), cmb1);
            // Setting the selection by message does not notify the parent, so the CBN_SELCHANGE a
            // user's choice would cause is sent by hand. Row 1 counts from zero while nFilterIndex
            // counts from one, hence the 2 expected at the end.
            SendMessageA(types, CB_SETCURSEL, 1, 0);
            SendMessageA(Dialog(), WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
        },
        [&] {
            Type("missing.avi");
            Press(IDOK); // a message box says so; the dialog stays
        },
        [&] { Answer(IDOK); },
        [&] { Press(ID_FILEDLG_UPFOLDER); },
        [&] {
            Type("z.wav");
            Press(IDOK);
        },
        [&] { Answer(IDOK); }, // z.wav is z.Wav only without regard to case: not found
        [&] {
            // The sound type is still selected, yet a.avi is accepted: the type filters the list,
            // not the names that can be typed.
            Type("a.avi");
            Press(IDOK);
        },
    });
    ASSERT_TRUE(chosen);
    // The dialog returns the resolved path, and the temporary folder may itself be reached through
    // a link, so the expected path is resolved as well.
    EXPECT_EQ(std::string(m_file), (fs::weakly_canonical(m_root) / "a.avi").string());
    EXPECT_EQ(std::string(m_file + ofn.nFileOffset), "a.avi");
    EXPECT_EQ(std::string(m_file + ofn.nFileExtension), "avi");
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    EXPECT_EQ(fs::current_path(), m_cwd) << "OFN_NOCHANGEDIR";
}

// Typing "a" must become a.avi before the check for an existing file, or no question would come up
// and the Answer step would have no box to reply to. After No the dialog stays open, and "fresh"
// becomes fresh.avi, which does not exist and is accepted without a question.
TEST_F(FileDialogs, SaveAsksBeforeReplacingAndAddsTheDefaultExtension)
{
    OPENFILENAMEA ofn = Record(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    // Written before the run because the dialog takes its first name from this buffer, as the
    // first step checks.
    std::strcpy(m_file, "untitled.avi");
    ofn.lpstrDefExt = "avi";
    char title[64] = {};
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrTitle = "Save the movie";
    const BOOL chosen = Run(ofn, {
        [&] {
            char caption[64] = {};
            GetWindowTextA(Dialog(), caption, sizeof caption);
            EXPECT_STREQ(caption, "Save the movie");
            EXPECT_EQ(controls_test::WindowText(GetDlgItem(Dialog(), edt1)), "untitled.avi");
            Type("a");
            Press(IDOK); // a.avi exists: asked
        },
        [&] { Answer(IDNO); },
        [&] {
            Type("fresh");
            Press(IDOK);
        },
    }, true);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(std::string(m_file), (fs::weakly_canonical(m_root) / "fresh.avi").string());
    EXPECT_STREQ(title, "fresh.avi");
    EXPECT_EQ(fs::current_path(), fs::weakly_canonical(m_root)) << "without OFN_NOCHANGEDIR the folder becomes current";
}

// The flags hold no overwrite prompt and the typed names are not in the tree, so one step per case
// is enough to close the dialog.
TEST_F(FileDialogs, ADefaultExtensionWrittenAsAPatternAddsTheExtensionItNames)
{
    struct Case {
        LPCSTR given;
        const char* typed;
        const char* chosen;
    };
    // With "*.kll" the part after the dot is added, so "mine" becomes mine.kll, and ".scn" works
    // the same way. A name that has an extension, b.mpg, keeps it. "*.*" and "*" name no
    // extension, so "plain" and "bare" come back unchanged.
    const Case cases[] = {
        {"*.kll", "mine", "mine.kll"}, {".scn", "cut", "cut.scn"}, {"*.avi", "b.mpg", "b.mpg"},
        {"*.*", "plain", "plain"},     {"*", "bare", "bare"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.given);
        OPENFILENAMEA ofn = Record(OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
        ofn.lpstrDefExt = each.given;
        const BOOL chosen = Run(ofn,
                                {
                                    [&] {
                                        Type(each.typed);
                                        Press(IDOK);
                                    },
                                },
                                true);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(std::string(m_file), (fs::weakly_canonical(m_root) / each.chosen).string());
    }
}

// Covers the two forms of the file buffer beyond a single path: several names after their folder,
// and the needed size when the path doesn't fit.
TEST_F(FileDialogs, MultipleNamesAndAShortBuffer)
{
    OPENFILENAMEA ofn = Record(OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
    ofn.nFilterIndex = 3;
    const BOOL chosen = Run(ofn, {
        [&] {
            Type("\"a.avi\" \"z.Wav\"");
            Press(IDOK);
        },
    });
    ASSERT_TRUE(chosen);
    const std::string folder = m_file;
    EXPECT_EQ(folder, fs::weakly_canonical(m_root).string());
    // The buffer holds the folder, a NUL, then the names, each with its own NUL. The first name
    // starts one past the folder's NUL, the second 6 further on (five letters and a NUL), and the
    // NUL that closes the list is at 12.
    EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
    EXPECT_STREQ(m_file + ofn.nFileOffset, "a.avi");
    EXPECT_STREQ(m_file + ofn.nFileOffset + 6, "z.Wav");
    EXPECT_EQ(m_file[ofn.nFileOffset + 12], '\0') << "double NUL";

    OPENFILENAMEA shortOne = Record(OFN_NOCHANGEDIR);
    // Eight characters can't hold the path, whatever the temporary folder is, since "/a.avi" with
    // its NUL already takes seven and the test's folder name is longer than the one left.
    shortOne.nMaxFile = 8;
    const BOOL ok = Run(shortOne, {
        [&] {
            Type("a.avi");
            Press(IDOK);
        },
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    WORD needed = 0;
    // On this failure the buffer starts with a 16-bit size instead of text. It is copied out
    // because a char array need not be aligned for a WORD. The size counts the closing NUL, hence
    // the + 1 below.
    std::memcpy(&needed, m_file, sizeof needed);
    EXPECT_EQ(needed, (fs::weakly_canonical(m_root) / "a.avi").string().size() + 1);
}

// An audio disc in the one CD drive, D:, with tracks 1 and 2.
std::vector<win::CdDriveEntry> OneAudioDisc()
{
    win::CdDriveEntry drive;
    drive.source = "/dev/null";
    drive.discPresent = true;
    drive.audioTracks = {1, 2};
    return {drive};
}

// The disc comes from a substituted provider, so no real drive is needed. The same provider serves
// both dialogs: one enters the drive through the look-in list, the other gets a whole path typed
// while it shows an ordinary folder.
TEST_F(FileDialogs, ACdDriveIsInTheLookInListAndItsTracksCanBeChosen)
{
    const win::CdDriveProvider before = win::SetCdDriveProvider(&OneAudioDisc);
    OPENFILENAMEA ofn = Record(OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
    ofn.nFilterIndex = 3;
    const BOOL chosen = Run(ofn, {
        [&] {
            HWND lookIn = GetDlgItem(Dialog(), cmb2);
            // The drive is looked for in the last row, so the row is computed from the count and
            // doesn't depend on how many folders come before it.
            const int count = static_cast<int>(SendMessageA(lookIn, CB_GETCOUNT, 0, 0));
            char last[64] = {};
            SendMessageA(lookIn, CB_GETLBTEXT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(last));
            EXPECT_STREQ(last, "D:\\ (Audio CD)") << "the drive and its disc after the folders";
            SendMessageA(lookIn, CB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
            SendMessageA(Dialog(), WM_COMMAND, MAKEWPARAM(cmb2, CBN_SELCHANGE), reinterpret_cast<LPARAM>(lookIn));
        },
        [&] {
            EXPECT_EQ(Listed(), (std::vector<std::string>{"Track01.cda", "Track02.cda"}));
            Press(ID_FILEDLG_UPFOLDER);
            // Read in the same step because Press returns only after the command is handled. The
            // two tracks must still be listed.
            EXPECT_EQ(Listed().size(), 2u) << "nothing above a drive's root";
            Type("Track03.cda");
            Press(IDOK); // no such track: a message box, the dialog stays
        },
        [&] { Answer(IDOK); },
        [&] {
            Type("Track02.cda");
            Press(IDOK);
        },
    });
    ASSERT_TRUE(chosen);
    EXPECT_STREQ(m_file, "D:\\Track02.cda");
    EXPECT_STREQ(m_file + ofn.nFileOffset, "Track02.cda");

    // A track's whole path typed in an ordinary folder.
    OPENFILENAMEA typed = Record(OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
    const BOOL typedChosen = Run(typed, {
        [&] {
            // The lower-case drive letter is deliberate: the result is expected with a capital D.
            Type("d:\\Track01.cda");
            Press(IDOK);
        },
    });
    win::SetCdDriveProvider(before);
    ASSERT_TRUE(typedChosen);
    EXPECT_STREQ(m_file, "D:\\Track01.cda");
}

// Runs one dialog per case with one to three steps: type the name, answer the box if one is
// expected, then cancel if the dialog should still be open. A step too many or too few would leave
// the script out of line with the windows on screen.
TEST_F(FileDialogs, TheFlagsChecksAskThroughMessageBoxes)
{
    // No write bits: read-only even for a user who could write anything.
    fs::permissions(m_root / "notes.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct Case {
        const char* what;
        DWORD flags;
        bool save;
        const char* typed;
        const char* asked; // a part of the box's text; null: no box
        int answer;
        bool chosen;
    };
    const Case cases[] = {
        {"a missing file", OFN_FILEMUSTEXIST, false, "missing.avi", "File not found", IDOK, false},
        {"a missing folder", OFN_PATHMUSTEXIST, true, "nowhere/x.avi", "path does not exist", IDOK, false},
        {"a read-only file", OFN_NOREADONLYRETURN, true, "notes.txt", "read-only", IDOK, false},
        {"replacing refused", OFN_OVERWRITEPROMPT, true, "a.avi", "already exists", IDNO, false},
        {"replacing agreed", OFN_OVERWRITEPROMPT, true, "a.avi", "already exists", IDYES, true},
        {"no replace prompt when opening", OFN_OVERWRITEPROMPT, false, "a.avi", nullptr, 0, true},
        {"a read-only file without the flag", 0, true, "notes.txt", nullptr, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPENFILENAMEA ofn = Record(c.flags | OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
        // Selects the type for all files, so the cases with notes.txt do not run under the video
        // pattern.
        ofn.nFilterIndex = 3;
        std::string boxText;
        std::vector<std::function<void()>> steps{[&] {
            Type(c.typed);
            Press(IDOK); // a box runs inside
        }};
        if (c.asked) {
            steps.push_back([&] {
                // The message text sits in a child control of the box, so the texts of the
                // children are joined and searched. This must happen before Answer, while the box
                // still exists.
                for (HWND w = GetWindow(GetActiveWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
                    boxText += controls_test::WindowText(w) + "\n";
                Answer(c.answer);
            });
        }
        // After a refusal only a cancel ends the modal call. Replacing a.avi with answer No
        // therefore takes three steps and returns FALSE, while Yes takes two and returns TRUE.
        if (!c.chosen)
            steps.push_back([&] {
                EXPECT_NE(GetDlgItem(Dialog(), lst2), nullptr) << "the file dialog stays";
                Press(IDCANCEL);
            });
        const BOOL chosen = Run(ofn, steps, c.save);
        EXPECT_EQ(chosen != FALSE, c.chosen);
        if (c.asked) {
            EXPECT_NE(boxText.find(c.asked), std::string::npos) << boxText;
        } else {
            EXPECT_TRUE(boxText.empty());
        }
        // Compared only after a success, as the buffer is shared by the cases and can still hold
        // an earlier path.
        if (c.chosen) {
            EXPECT_EQ(std::string(m_file), (fs::weakly_canonical(m_root) / c.typed).string());
        }
    }
}

// OFN_READONLY works in both directions: on entry it sets the check box, on return it reports the
// box's last state.
TEST_F(FileDialogs, TheReadOnlyBoxStartsFromTheFlagsAndItsStateComesBack)
{
    struct Case {
        DWORD flags;
        bool save;
        bool shown;
        bool checked;
        bool click;
        bool readOnly;
    };
    // In the fifth row the flag is set on entry, so the box starts checked; the click clears it,
    // and the flag must be gone from the record afterwards. The first row hides the box, but the
    // control must still exist.
    const Case cases[] = {
        {OFN_HIDEREADONLY, false, false, false, false, false},
        {0, false, true, false, false, false},
        {0, false, true, false, true, true},
        {OFN_READONLY, false, true, true, false, true},
        {OFN_READONLY, false, true, true, true, false},
        {OFN_OVERWRITEPROMPT, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << (c.save ? " save" : " open"));
        OPENFILENAMEA ofn = Record(c.flags | OFN_NOCHANGEDIR);
        const BOOL chosen = Run(ofn, {
            [&] {
                HWND box = GetDlgItem(Dialog(), chx1);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(IsWindowVisible(box) != FALSE, c.shown);
                EXPECT_EQ(IsDlgButtonChecked(Dialog(), chx1) == BST_CHECKED, c.checked);
                if (c.shown) {
                    RECT boxRect{};
                    RECT types{};
                    GetWindowRect(box, &boxRect);
                    GetWindowRect(GetDlgItem(Dialog(), cmb1), &types);
                    EXPECT_GE(boxRect.top, types.bottom) << "the box has a row of its own under the type";
                }
                if (c.click)
                    ClickAt(CentreOf(box));
            },
            [&] {
                // The file doesn't exist, but no flag demands that it does, so opening accepts it
                // too. When saving, the overwrite prompt has nothing to ask about.
                Type("fresh.avi");
                Press(IDOK);
            },
        }, c.save);
        ASSERT_TRUE(chosen);
        EXPECT_EQ((ofn.Flags & OFN_READONLY) != 0, c.readOnly);
    }
}

// What the hook's dialog of an Explorer-form dialog was told.
struct HookLog {
    HWND hookDialog = nullptr;
    HWND from = nullptr;
    // Merging repeats also means that an OK which is refused and then tried again shows up as a
    // single CDN_FILEOK.
    std::vector<UINT> codes; // repeats of one code in a row count once
    DWORD filterAtTypeChange = 0;
    std::string fileAtOk;
    int refusals = 0; // CDN_FILEOK answers still to refuse
};
// The hook is a plain function and can't capture the test's log, so it finds it here. It uses the
// pointer without a null check, so set it before a dialog with the hook runs and clear it only
// after that dialog has closed.
HookLog* g_hookLog = nullptr;

// Logs what the dialog procedure receives and lets the choice pass unless refusals is above zero.
// Other messages return 0 and so get the default handling.
UINT_PTR CALLBACK RecordingHook(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        g_hookLog->hookDialog = dialog;
        return TRUE;
    }
    if (message != WM_NOTIFY)
        return 0;
    const auto* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
    HookLog& log = *g_hookLog;
    if (log.codes.empty() || log.codes.back() != notify->hdr.code)
        log.codes.push_back(notify->hdr.code);
    log.from = notify->hdr.hwndFrom;
    if (notify->hdr.code == CDN_TYPECHANGE)
        log.filterAtTypeChange = notify->lpOFN->nFilterIndex;
    if (notify->hdr.code == CDN_FILEOK) {
        // Copied as text, since the buffer behind the record may change after the hook returns.
        log.fileAtOk = notify->lpOFN->lpstrFile;
        if (log.refusals > 0) {
            --log.refusals;
            // A dialog procedure passes the result of a notification through DWLP_MSGRESULT and
            // returns TRUE to say it was set. The nonzero result is what keeps the file dialog
            // open.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
            return TRUE;
        }
    }
    return 0;
}

// The order of actions in the first step fixes the expected log: selecting a row gives
// CDN_SELCHANGE, the type change CDN_TYPECHANGE, and opening Media a second CDN_FOLDERCHANGE.
TEST_F(FileDialogs, TheHooksDialogIsToldOfEachStepAndMayRefuseTheChoice)
{
    HookLog log;
    // One refusal: the first OK on inner.avi is turned down, the second goes through with the name
    // still in the field.
    log.refusals = 1;
    g_hookLog = &log;
    OPENFILENAMEA ofn = Record(OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
    ofn.lpfnHook = RecordingHook;
    const std::string inner = (fs::weakly_canonical(m_root) / "Media" / "inner.avi").string();
    const BOOL chosen = Run(ofn, {
        [&] {
            EXPECT_EQ(log.codes, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE}));
            ASSERT_NE(log.hookDialog, nullptr);
            EXPECT_EQ(GetParent(log.hookDialog), Dialog()) << "the hook's dialog is the child";
            EXPECT_EQ(log.from, Dialog()) << "the file dialog tells it";
            LVITEMA item{};
            // The mask names the state bits to change; without it the message would leave the row
            // unselected.
            item.state = item.stateMask = LVIS_SELECTED;
            SendDlgItemMessageA(Dialog(), lst2, LVM_SETITEMSTATE, static_cast<WPARAM>(IndexOf("a.avi")),
                                reinterpret_cast<LPARAM>(&item));
            HWND types = GetDlgItem(Dialog(), cmb1);
            SendMessageA(types, CB_SETCURSEL, 2, 0);
            SendMessageA(Dialog(), WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
            Type("Media");
            Press(IDOK);
        },
        [&] {
            Type("inner.avi");
            Press(IDOK); // refused by the hook: the dialog stays
        },
        [&] {
            EXPECT_EQ(log.fileAtOk, inner) << "the record holds the choice when the hook is asked";
            Press(IDOK);
        },
    });
    // Cleared ahead of the ASSERT, which leaves the test on failure and would otherwise leave the
    // pointer aimed at a destroyed local.
    g_hookLog = nullptr;
    ASSERT_TRUE(chosen);
    EXPECT_EQ(log.codes, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_SELCHANGE, CDN_TYPECHANGE,
                                            CDN_FOLDERCHANGE, CDN_FILEOK}));
    EXPECT_EQ(log.filterAtTypeChange, 3u);
    EXPECT_EQ(std::string(m_file), inner);
    EXPECT_EQ(ofn.nFilterIndex, 3u);

    // Without OFN_EXPLORER the hook's dialog runs but is told nothing.
    HookLog quiet;
    g_hookLog = &quiet;
    ofn = Record(OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
    ofn.lpfnHook = RecordingHook;
    EXPECT_FALSE(Run(ofn, {[&] { Press(IDCANCEL); }}));
    g_hookLog = nullptr;
    EXPECT_NE(quiet.hookDialog, nullptr);
    EXPECT_TRUE(quiet.codes.empty());
}

// The three bad records are passed directly, without steps, because they must fail before a dialog
// opens; one that did open would have nobody to close it.
TEST_F(FileDialogs, BadRecordsFailAndCancelAnswersNoError)
{
    EXPECT_FALSE(GetOpenFileNameA(nullptr));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    OPENFILENAMEA ofn = Record(0);
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    ofn = Record(0);
    ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    ofn = Record(0);
    // The previous call left CDERR_INITIALIZATION behind, so the zero below also shows that a new
    // call resets the error. FALSE with error 0 is how a caller tells a cancel from a failure.
    EXPECT_FALSE(Run(ofn, {[&] { Press(IDCANCEL); }}));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

} // namespace
