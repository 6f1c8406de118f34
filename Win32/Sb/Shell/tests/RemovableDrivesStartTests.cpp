// The removable-drive check of start-up and the overlay preview switch,
// over stand-in drive and overlay libraries and over the real drive module
// reading the test's mount table.

#include <cstring>
#include <fstream>

#include "Platform/Outside/RemovableDrives/RemovableDrives.h"
#include "Platform/Win/Kernel/ModuleImage.h"
#include "Win32/Sb/Shell/DirectoriesDlg.h"
#include "Win32/Sb/Shell/DriveReminderDlg.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/ShellJoin.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "tests/support/TempDir.h"

namespace app_test {
namespace {

constexpr char kGeneral[] = "Software\\QOR\\KESTRELO\\General Options";
constexpr char kDirectories[] = "Software\\QOR\\KESTRELO\\Directories";
constexpr char kCapture[] = "Software\\QOR\\KESTRELO\\Capture Settings";

// A drive library standing in for the old Iomega one: the drive numbers it
// reports and their device types, no mount points.
struct StandInDrives {
    // Parallel lists: types[i] belongs to the drive numbers[i].
    std::vector<int> numbers;
    std::vector<int> types;
};
StandInDrives g_drives;

// Position of drive `n` in the lists, or -1 when it is not reported.
int StandInIndex(int n)
{
    for (size_t i = 0; i < g_drives.numbers.size(); ++i)
        if (g_drives.numbers[i] == n)
            return static_cast<int>(i);
    return -1;
}

class StandInDriveLibrary final : public win::ModuleImage {
public:
    // Hands out lambdas without captures, which the plus sign turns into plain function pointers
    // so that they can be cast to FARPROC. They read g_drives at the time of the call.
    FARPROC GetProc(const char* name) override
    {
        if (std::strcmp(name, "IsIomegaDrive") == 0)
            return reinterpret_cast<FARPROC>(+[](int n) { return StandInIndex(n) >= 0 ? 1 : 0; });
        if (std::strcmp(name, "GetGeneralDevType") == 0)
            return reinterpret_cast<FARPROC>(
                +[](int n) { return StandInIndex(n) >= 0 ? g_drives.types[static_cast<size_t>(StandInIndex(n))] : 0; });
        // Any other name is reported as not exported. That includes the mount point function, so
        // these drives are known by letter alone.
        return nullptr;
    }
    std::string Path() const override { return "RDYWARNT.DLL"; }
};

// The overlay library: what it was called with.
std::vector<int> g_overlayCalls;

class StandInOverlayLibrary final : public win::ModuleImage {
public:
    // The single export notes its argument in g_overlayCalls, so a test can check both the values
    // and their order.
    FARPROC GetProc(const char* name) override
    {
        if (std::strcmp(name, "SetOverlayMethod32") == 0)
            return reinterpret_cast<FARPROC>(+[](int method) {
                g_overlayCalls.push_back(method);
                return 0;
            });
        return nullptr;
    }
    std::string Path() const override { return "QOR32.DLL"; }
};

class RemovableDrivesStart : public AppTest {
protected:
    // Module factories stay registered after a test, so the real drive module is put back and the
    // overlay library is made unloadable again. The list of calls is emptied for the same reason.
    void TearDown() override
    {
        AppTest::TearDown();
        outside::RegisterRemovableDrivesModule();
        win::RegisterModuleFactory("QOR32.DLL", [] { return std::unique_ptr<win::ModuleImage>(); });
        g_overlayCalls.clear();
    }
    static void UseStandInDrives(StandInDrives drives)
    {
        g_drives = std::move(drives);
        for (const char* name : {"RDYWARNT.DLL", "RDYWAR95.DLL"})
            win::RegisterModuleFactory(name, [] { return std::make_unique<StandInDriveLibrary>(); });
    }
    static void NoDriveLibrary()
    {
        // A factory that returns an empty pointer stands for a library that cannot be loaded.
        for (const char* name : {"RDYWARNT.DLL", "RDYWAR95.DLL"})
            win::RegisterModuleFactory(name, [] { return std::unique_ptr<win::ModuleImage>(); });
    }
    // The stream is a temporary, closed at the end of the statement, so the table is complete on
    // disk before the application starts and reads it.
    void WriteMounts(const std::string& table) { std::ofstream(Path("mounts")) << table; }
    void Remind(DWORD on) { WriteNumber(HKEY_CURRENT_USER, kGeneral, "Buz Nag", on); }

    // The template of the active dialog, by the class of its object.
    static std::string ActiveDialog()
    {
        // A window without a C++ object of its own gives null here and reads as "none", the same
        // as no active window.
        CWnd* window = CWnd::FromHandlePermanent(GetActiveWindow());
        if (dynamic_cast<CDriveReminderDlg*>(window))
            return "reminder";
        if (dynamic_cast<CDirectoriesDlg*>(window))
            return "directories";
        return window ? "other" : "none";
    }
    static bool Checked(int id) { return IsDlgButtonChecked(GetActiveWindow(), id) == BST_CHECKED; }
    static std::string Text(int id)
    {
        // Zeroed first, so a control that does not exist reads as an empty text.
        char text[512] = {};
        GetDlgItemTextA(GetActiveWindow(), id, text, sizeof text);
        return text;
    }
    static bool Visible(int id) { return IsWindowVisible(GetDlgItem(GetActiveWindow(), id)) != FALSE; }
    std::string Log() { return testing_support::ReadFile(Path("tmp/Kestrelon.log")); }
};

TEST_F(RemovableDrivesStart, WithoutTheLibraryThereIsNoReminderAndNoPathIsOnADrive)
{
    NoDriveLibrary();
    Remind(1);
    // Start may open no dialog at all, so the variable already holds an answer that passes.
    std::string shown = "none";
    RunWith({[&] { shown = ActiveDialog(); }, [] { PressKey(VK_ESCAPE); }}, [&] { return Start(); });
    ASSERT_TRUE(m_started);
    EXPECT_EQ(m_app->m_hRemovableDriveLib, nullptr);
    EXPECT_NE(shown, "reminder");
    for (const char* path : {"A:\\x", "d:\\", " ", "", "/media/u/USB", "/"})
        EXPECT_FALSE(m_app->IsRemovableDriveLetter(path)) << path;
}

TEST_F(RemovableDrivesStart, AZipDriveAtNumberThreeIsTheFirstRecordAndEmptyFoldersAskForTheDialog)
{
    // Number 3 is D and type 100 is the kind Z. No folder has been stored, and an empty path lies
    // on no drive, so start-up opens the directories dialog.
    UseStandInDrives({{3}, {100}});
    std::string shown;
    const BOOL started = RunWith({[&] { shown = ActiveDialog(); }, [] { PressKey(VK_ESCAPE); }}, [&] { return Start(); });
    ASSERT_TRUE(started);
    EXPECT_EQ(shown, "directories") << "empty folders lie on no drive";
    const CRemovableDriveTable& table = m_app->m_removableDrives;
    ASSERT_EQ(table.GetCount(), 1);
    const BYTE* record = table.GetRecord(0);
    // The six bytes are the drive number, the letter, the colon, a zero, the kind and a closing
    // zero.
    EXPECT_EQ(std::vector<int>(record, record + 6), (std::vector<int>{3, 'D', ':', 0, 'Z', 0}));
    EXPECT_TRUE(m_app->IsRemovableDriveLetter("d:\\clips"));
    EXPECT_TRUE(m_app->IsRemovableDriveLetter("D:\\clips"));
    EXPECT_FALSE(m_app->IsRemovableDriveLetter("E:\\clips"));
    char kind = 0;
    EXPECT_TRUE(m_app->GetRemovableDriveKind('d', &kind));
    EXPECT_EQ(kind, 'Z');
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kDirectories, "Last Production Path"), "") << "Escape stores nothing";
}

TEST_F(RemovableDrivesStart, FoldersOnTheDrivesNeedNoDialog)
{
    UseStandInDrives({{3}, {1000}});
    // Both folders lie on D, the only drive reported, one written with a capital and one with a
    // small letter. Either of them lying elsewhere would bring up the dialog.
    WriteString(HKEY_CURRENT_USER, kDirectories, "Last Production Path", "D:\\Productions\\");
    WriteString(HKEY_CURRENT_USER, kCapture, "CapturePath", "d:\\Captures\\");
    std::string shown = "none";
    RunWith({[&] { shown = ActiveDialog(); }, [] { PressKey(VK_ESCAPE); }}, [&] { return Start(); });
    EXPECT_NE(shown, "directories");
}

TEST_F(RemovableDrivesStart, TheDirectoriesDialogsOkStoresBothFoldersAndTellsTheFrame)
{
    // Called before Start, so that the main window made there is the real frame, whose production
    // folder is checked at the end.
    JoinShellWindows();
    UseStandInDrives({{9}, {1000}});
    // Only the capture folder is stored. Drive number 9 is J, so the capture folder stays as it
    // is, while the missing production folder is what opens the dialog and is proposed as "J:\".
    WriteString(HKEY_CURRENT_USER, kCapture, "CapturePath", "J:\\Captures\\");
    std::string production, capture;
    // The empty first step lets one turn pass before the dialog's fields are read.
    RunWith({[] {},
             [&] {
                 production = Text(CDirectoriesDlg::IDC_PRODUCTION);
                 capture = Text(CDirectoriesDlg::IDC_CAPTURE);
                 // Enter presses OK, and the reading has to come before it because the dialog
                 // closes.
                 PressKey(VK_RETURN);
             }},
            [&] { return Start(); });
    ASSERT_TRUE(m_started);
    EXPECT_EQ(production, "J:\\") << "a folder on no drive goes to the first Jaz drive's root";
    EXPECT_EQ(capture, "J:\\Captures\\");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kDirectories, "Last Production Path"), "J:\\");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kCapture, "CapturePath"), "J:\\Captures\\");
    auto* frame = dynamic_cast<CSBWindow*>(m_app->m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::string(frame->m_strProductionFolder), "J:\\");
}

TEST_F(RemovableDrivesStart, TheReminderComesAtEveryStartUntilItsBoxIsCleared)
{
    Remind(1);
    // Two starts closed with Enter show that merely seeing the reminder does not turn it off: the
    // box is ticked each time and the stored value stays 1.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        std::string shown;
        bool box = false;
        RunWith({[&] {
                     shown = ActiveDialog();
                     box = Checked(CDriveReminderDlg::IDC_REMIND);
                 },
                 [] { PressKey(VK_RETURN); }},
                [&] { return Start(); });
        EXPECT_EQ(shown, "reminder");
        EXPECT_TRUE(box);
        EXPECT_EQ(ReadNumber(HKEY_CURRENT_USER, kGeneral, "Buz Nag"), 1);
        // The application is stopped before each new start, so the next one has to read the
        // setting from the registry again.
        Stop();
    }
    // The box is cleared and the dialog left by Escape. The 0 is stored all the same, so
    // cancelling does not undo the click, and the start after this one shows no reminder.
    RunWith({[] {}, [] { ClickControl(CDriveReminderDlg::IDC_REMIND); }, [] { PressKey(VK_ESCAPE); }},
            [&] { return Start(); });
    EXPECT_EQ(ReadNumber(HKEY_CURRENT_USER, kGeneral, "Buz Nag"), 0) << "whichever button closes it";
    Stop();
    std::string shown = "none";
    RunWith({[&] { shown = ActiveDialog(); }, [] { PressKey(VK_ESCAPE); }}, [&] { return Start(); });
    EXPECT_NE(shown, "reminder");
}

TEST_F(RemovableDrivesStart, TheSecondReminderTemplateShowsTheOppositeOfItsBox)
{
    ASSERT_TRUE(Start());
    struct Case {
        UINT templateId;
        bool boxShown;
        BOOL remindAfterClick;
    };
    // Both templates open with the reminder on, but 143 shows that as a ticked box and 164 as an
    // empty one. One click turns it off in either: in 143 the box goes from ticked to empty, in
    // 164 from empty to ticked, and m_bRemind ends FALSE both times.
    const Case cases[] = {{143, true, FALSE}, {164, false, FALSE}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.templateId);
        CDriveReminderDlg reminder(nullptr, each.templateId);
        EXPECT_EQ(reminder.m_bInverted, each.templateId == 164);
        // Starts as the opposite of what is expected, so the check fails if the reading step never
        // ran.
        bool box = !each.boxShown;
        RunWith({[&] { box = Checked(CDriveReminderDlg::IDC_REMIND); },
                 [] { ClickControl(CDriveReminderDlg::IDC_REMIND); }, [] { PressKey(VK_RETURN); }},
                [&] { return reminder.DoModal(); });
        EXPECT_EQ(box, each.boxShown);
        EXPECT_EQ(reminder.m_bRemind, each.remindAfterClick);
    }
}

TEST_F(RemovableDrivesStart, TheMountTableModuleGivesDrivesOfTheOtherKindWithTheirMountNames)
{
    // Marks sdb as removable. Its mount point, /srv/card, is outside the media folders, so this
    // flag is what gets it listed.
    fs::create_directories(Path("sys/block/sdb"));
    std::ofstream(Path("sys/block/sdb/removable")) << "1\n";
    // Four mounts, of which three count as removable drives: the root file system is left out,
    // sdc1 and sdd1 lie under the media folders, and sdb1 has the flag. The \040 is the mount
    // table's way of writing a space, so the first name must read "My Stick".
    WriteMounts("/dev/sda1 / ext4 rw 0 0\n"
                "/dev/sdc1 /media/u/My\\040Stick vfat rw 0 0\n"
                "/dev/sdb1 /srv/card vfat rw 0 0\n"
                "/dev/sdd1 /run/media/u/CAM vfat rw 0 0\n");
    std::vector<std::string> names;
    RunWith({[] {},
             [&] {
                 // The dialog has eight name controls with consecutive ids. Those without a drive
                 // are hidden, so the visible ones give the drives in table order.
                 for (int id = CDirectoriesDlg::IDC_FIRST_DRIVE_NAME; id < CDirectoriesDlg::IDC_FIRST_DRIVE_NAME + 8; ++id)
                     if (Visible(id))
                         names.push_back(Text(id));
             },
             [] { PressKey(VK_ESCAPE); }},
            [&] { return Start(); });
    EXPECT_EQ(names, (std::vector<std::string>{"My Stick", "card", "CAM"}));
    const CRemovableDriveTable& table = m_app->m_removableDrives;
    ASSERT_EQ(table.GetCount(), 3);
    char kind = 0;
    EXPECT_TRUE(m_app->GetRemovableDriveKind('B', &kind));
    EXPECT_EQ(kind, 'G');
    EXPECT_TRUE(m_app->IsRemovableDriveLetter("/srv/card/Productions"));
    // Only whole folder names count: "/srv/cards" begins with the text of "/srv/card" but is a
    // different folder.
    EXPECT_FALSE(m_app->IsRemovableDriveLetter("/srv/cards"));
    EXPECT_EQ(std::string(table.RootOf(0)), "/media/u/My Stick/");
}

TEST_F(RemovableDrivesStart, WithoutTheOverlayLibraryTheSwitchDisablesItselfOnce)
{
    // Written before Start, so that the log is already on when the overlay switch is used.
    WriteNumber(HKEY_CURRENT_USER, kGeneral, "Debug Log", 4);
    ASSERT_TRUE(Start());
    // The failed load clears the low bit and leaves the rest, so 0x11 becomes 0x10. With that bit
    // clear the second call does not try the library again.
    m_app->m_wOverlayMode = 0x11;
    m_app->SetOverlayMethod();
    EXPECT_EQ(m_app->m_wOverlayMode, 0x10);
    m_app->SetOverlayMethod();
    const std::string log = Log();
    const std::string failed = "Unable to load QOR32.DLL A\r\n";
    ASSERT_NE(log.find(failed), std::string::npos);
    // The first and the last match are at the same place, so the message stands in the log exactly
    // once.
    EXPECT_EQ(log.find(failed), log.rfind(failed)) << "logged once";
    EXPECT_NE(log.find("SetIomegaOverlayMode\r\nDLL was disabled\r\n"), std::string::npos);
}

TEST_F(RemovableDrivesStart, TheOverlayLibraryHearsRealOrSimulated)
{
    win::RegisterModuleFactory("QOR32.DLL", [] { return std::make_unique<StandInOverlayLibrary>(); });
    ASSERT_TRUE(Start());
    // The low bit switches the call on and 0x10 chooses its argument: 0x11 passes 2 and 0x01
    // passes 1. As the library loads here, the low bit is still set at the end.
    m_app->m_wOverlayMode = 0x11;
    m_app->SetOverlayMethod();
    m_app->m_wOverlayMode = 0x01;
    m_app->SetOverlayMethod();
    EXPECT_EQ(g_overlayCalls, (std::vector<int>{2, 1}));
    EXPECT_EQ(m_app->m_wOverlayMode, 0x01);
}

} // namespace
} // namespace app_test
