/*
 * Starts and stops the program's application object inside the test process and checks what is
 * left behind: message boxes, registry values, files, windows and exit codes. A test arranges the
 * registry, the environment or a pretended machine, calls Start(), looks at m_app and m_boxes, and
 * ends with Stop(), which is expected to give zero after a good start and nonzero after a refused
 * one. The command-line tests put recording functions in place of the real operations; these
 * append short codes to one shared string, so that both the calls and their order can be compared
 * as text.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Kernel/HomeFolder.h"
#include "Platform/Win/Kernel/SingleInstance.h"
#include "Win32/Sb/Shell/StandInWindows.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "tests/support/FileSizeLimit.h"

namespace app_test {
namespace {

constexpr char kDirectories[] = "SOFTWARE\\QOR\\Kestrelon\\Directories";
// The same text as kDirectories; this name is used under HKEY_CURRENT_USER, the other under
// HKEY_LOCAL_MACHINE, so they reach different keys.
constexpr char kUserDirectories[] = "SOFTWARE\\QOR\\Kestrelon\\Directories";
constexpr char kGeneral[] = "Software\\QOR\\KESTRELO\\General Options";
constexpr char kRsx[] = "SOFTWARE\\Intel\\Realistic Sound Experience\\2.0";

// Sets only the two virtual sizes and leaves the other fields zero. Passing nullptr to the same
// testing function withdraws the pretended figures, as the loop over the failed checks does after
// each case.
void WithMemory(SIZE_T available)
{
    MEMORYSTATUS status{};
    status.dwAvailVirtual = available;
    status.dwTotalVirtual = available;
    win::SetMemoryStatusForTesting(&status);
}

// One way to make a start fail and the box expected from it. The arrange member is a plain
// function pointer, so its lambdas cannot capture and get the running test as an argument instead.
struct StopCase {
    const char* name;
    void (*arrange)(AppTest& test);
    const char* text; // a part of the message
    const char* caption;
    // The expected kind of box. The caption is compared only when this is true, so a case with
    // false can leave its caption empty without claiming that the box has none.
    bool plain;
};

// Adds nothing to AppTest but a suite name of its own and a base for CommandLineTest.
class StartupTest : public AppTest {};

TEST_F(StartupTest, EachFailedCheckStopsTheStartWithItsMessageAndStillShutsDown)
{
    // The numeric cases lie just below their limits. 0x1900000 bytes are 25 MiB, so one byte less
    // is refused, and 1023 pixels miss the required 1024 by one. TheSmallestMemoryAndDisplayPass
    // holds the other side of the memory and colour depth limits.
    const StopCase cases[] = {
        {"resource modules missing", [](AppTest& t) { t.Set("KESTRELON_MODULE_DIR", "tmp"); },
         "Unable to load resource DLLs.", "", true},
        {"memory one byte short", [](AppTest&) { WithMemory(0x1900000 - 1); }, "not enough memory", "", true},
        {"display 1023 wide", [](AppTest&) { win::gdi::SetDisplaySize(1023, 768); }, "1024 x 768", "Kestrelon",
         true},
        {"display of 15 bits", [](AppTest&) { win::gdi::SetDisplayDepth(15, 96); }, "1024 x 768", "Kestrelon",
         true},
        // Installed, but no plug-in was ever registered.
        {"required filter missing",
         [](AppTest&) {
             RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes");
             // A first run writes the QORKL value itself; writing it beforehand presents the
             // machine as already installed.
             AppTest::WriteString(HKEY_LOCAL_MACHINE, kDirectories, "QORKL", "Kestrelon");
         },
         "Grabwell.ax", "", false},
    };
    for (const StopCase& each : cases) {
        SCOPED_TRACE(each.name);
        each.arrange(*this);
        EXPECT_FALSE(Start());
        // An assertion rather than an expectation, because the lines below index the first box.
        // The count of one in each round also relies on the list being emptied between starts,
        // which this loop does not do itself.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(m_boxes[0].text.find(each.text), std::string::npos) << m_boxes[0].text;
        EXPECT_EQ(m_boxes[0].plain, each.plain);
        if (each.plain) {
            EXPECT_EQ(m_boxes[0].caption, each.caption);
        }
        EXPECT_EQ(m_app->m_pMainWnd, nullptr);
        // A refused start still needs its Stop(): the shutdown has to run, and the exit code must
        // tell the failure.
        EXPECT_NE(Stop(), 0);
        // Puts the machine back so that the next case fails for its own reason only. Both display
        // cases expect the same text, so a width left at 1023 would let the 15-bit case pass
        // without its depth being checked. The registry is not put back here; the case that
        // deletes from it is the last.
        win::gdi::SetDisplaySize(1024, 768);
        win::gdi::SetDisplayDepth(32, 96);
        win::SetMemoryStatusForTesting(nullptr);
        m_environment.Set("KESTRELON_MODULE_DIR", KESTRELON_PROGRAM_MODULES);
    }
}

TEST_F(StartupTest, ASettingsFolderThatCannotBeWrittenIsNamedAsTheCause)
{
    // A folder below a file, which nobody (root neither) can make, stands
    // for a read-only home; a file-size limit of a few bytes for a full one.
    std::ofstream(Path("blocked")) << "a file";
    const struct Case {
        const char* name;
        const char* folder;
        std::uint64_t sizeLimit; // 0: none
    } cases[] = {{"read-only", "blocked/registry", 0}, {"full", "registry", 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set("KESTRELON_REGISTRY_DIR", c.folder);
        // The reset follows the change of folder and comes before Start(), so that the start works
        // with this case's folder and not with the one used before.
        win::RegistryReset();
        BOOL started = TRUE;
        {
            // Held in an optional because only the second case has a limit. It ends with the
            // block, so neither the checks nor Stop() run under it.
            std::optional<testing_support::FileSizeLimit> limit;
            if (c.sizeLimit)
                limit.emplace(c.sizeLimit);
            started = Start();
        }
        EXPECT_FALSE(started);
        ASSERT_EQ(m_boxes.size(), 1u);
        const std::string& text = m_boxes[0].text;
        EXPECT_NE(text.find("The folder " + Path(c.folder) + " cannot be written."), std::string::npos) << text;
        // An installation that cannot be written could also show up as a missing filter, the
        // message of the first test's last case. The folder has to be named instead, as it is the
        // cause.
        EXPECT_EQ(text.find("Grabwell"), std::string::npos) << text;
        EXPECT_TRUE(m_boxes[0].plain);
        EXPECT_EQ(m_boxes[0].caption, "Kestrelon") << "the box's window is named";
        EXPECT_EQ(m_app->m_pMainWnd, nullptr);
        EXPECT_NE(Stop(), 0);
    }
}

// An account without a home (HOME unset, no entry in the user database):
// the start ends naming what is missing, and nothing was written.
TEST_F(StartupTest, AnAccountWithoutAnyHomeIsRefusedNamingWhatIsMissing)
{
    m_environment.Set("HOME", nullptr);
    // Both sources of a home have to fail: with HOME unset alone, the account lookup could still
    // supply one. The empty string stands for an account without an entry.
    win::SetAccountHomeLookupForTesting([] { return std::string(); });
    const BOOL started = Start();
    // Withdrawn before the first check, so that an assertion that leaves the test early cannot
    // leave the empty lookup in place for later tests.
    win::SetAccountHomeLookupForTesting(nullptr);
    EXPECT_FALSE(started);
    ASSERT_EQ(m_boxes.size(), 1u);
    const std::string& text = m_boxes[0].text;
    EXPECT_NE(text.find("has no home folder"), std::string::npos) << text;
    EXPECT_NE(text.find("HOME is not set, and the user database has no entry for the account"), std::string::npos)
        << text;
    EXPECT_EQ(m_app->m_pMainWnd, nullptr);
    EXPECT_NE(Stop(), 0);
    EXPECT_FALSE(fs::exists(Path("registry/machine.reg"))) << "the installation was written";
}

// A home that became full after the first start (a file-size limit of a
// few bytes, which holds for the super-user too): the start names the
// settings' folder and the library's, and goes on.
TEST_F(StartupTest, AFullHomeAtStartIsNamedAndTheStartGoesOn)
{
    // The first start does the installing while there is still room, so the second one meets a
    // home that is complete but can take no more.
    ASSERT_TRUE(Start());
    CString library;
    m_app->GetStandardDirectory(library, "LIBRARY");
    // The message names the folder without a slash at its end, so the text to search for must not
    // have one either.
    library.TrimRight('/');
    ASSERT_FALSE(library.IsEmpty());
    EXPECT_EQ(Stop(), 0);
    BOOL started = FALSE;
    {
        testing_support::FileSizeLimit full(16);
        // Without a working limit the second start would find room to write, and the test would
        // say nothing about a full disk.
        ASSERT_TRUE(full.Active());
        started = Start();
    }
    EXPECT_TRUE(started);
    EXPECT_NE(m_app->m_pMainWnd, nullptr);
    for (const std::string& folder : {Path("registry"), std::string(static_cast<LPCSTR>(library))}) {
        SCOPED_TRACE(folder);
        const std::string named = "The folder " + folder + " cannot be written: its disk is full or it is read-only.";
        // Counts matching boxes instead of indexing them, so neither their order nor another box
        // matters, but each folder must be named exactly once.
        EXPECT_EQ(std::count_if(m_boxes.begin(), m_boxes.end(),
                                [&](const RecordedBox& box) { return box.text.find(named) != std::string::npos; }),
                  1);
    }
    EXPECT_EQ(Stop(), 0);
}

// Settings the run changed that the home, full since the start, could not
// take: a close the user asked for names the settings' folder in a message
// box; one a signal asked for, with nobody to answer a box, on the standard
// error stream.
TEST_F(StartupTest, SettingsAFullHomeCouldNotTakeAreNamedAtTheClose)
{
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "a signal" : "the user's close");
        ASSERT_TRUE(Start());
        // Drops whatever the start showed, so that the counts below concern the close alone.
        m_boxes.clear();
        {
            // The limit covers the write only and is gone again when Stop() runs. The message at
            // the close therefore has to come from the earlier failure, not from a new one.
            testing_support::FileSizeLimit full(16);
            ASSERT_TRUE(full.Active());
            // Each round has its own value name. With a shared name the second round might write a
            // 1 that is already there, which would be no change to lose.
            m_app->WriteProfileInt("General Options", signal ? "ChangedBeforeASignal" : "ChangedBeforeAClose", 1);
        }
        testing::internal::CaptureStderr();
        if (signal) {
            CKestrelonApp::RequestEnd();
            // Pumps messages until the main window is gone, in at most 100 rounds, so a request
            // that is never carried out fails the test instead of hanging it.
            for (int i = 0; i < 100 && m_app->m_pMainWnd && m_app->m_pMainWnd->m_hWnd; ++i)
                user_test::PumpUntilIdle();
        }
        EXPECT_EQ(Stop(), 0);
        const std::string written = testing::internal::GetCapturedStderr();
        const std::string named =
            "The settings changed since Kestrelon started could not be saved in the folder " + Path("registry") + ":";
        // The standard error stream gets the message in both rounds; only the box depends on who
        // asked for the close.
        EXPECT_NE(written.find(named), std::string::npos) << written;
        if (signal) {
            EXPECT_TRUE(m_boxes.empty()) << m_boxes[0].text;
        } else {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_NE(m_boxes[0].text.find(named), std::string::npos) << m_boxes[0].text;
            EXPECT_EQ(m_boxes[0].caption, "Kestrelon");
        }
    }
}

TEST_F(StartupTest, ARequestToEndAnswersAnOpenStartUpBoxWithCancel)
{
    // The box has to be really open here, waiting for an answer, for the request to have something
    // to cancel.
    ShowPlainBoxes();
    WithMemory(0x1900000 - 1);
    bool boxShown = false;
    // Start() does not return while its box is open. The step given to RunWith runs during that
    // wait, notes that a window is in front and asks the program to end, which must close the box
    // and let the start fail.
    const BOOL started = RunWith({[&] {
                                      boxShown = GetForegroundWindow() != nullptr;
                                      CKestrelonApp::RequestEnd();
                                  }},
                                 [this] { return Start(); });
    EXPECT_FALSE(started);
    EXPECT_TRUE(boxShown);
    EXPECT_NE(Stop(), 0);
}

TEST_F(StartupTest, TheSmallestMemoryAndDisplayPass)
{
    // Exactly the 25 MiB of which the failing case has one byte less; the 16 bits below likewise
    // stand against its 15.
    WithMemory(0x1900000);
    win::gdi::SetDisplayDepth(16, 96);
    EXPECT_TRUE(Start());
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_NE(m_app->m_pMainWnd, nullptr);
    EXPECT_TRUE(IsWindowEnabled(m_app->m_pMainWnd->m_hWnd));
    // The skin state is no separate object: the application derives from CSkinState, and the
    // global accessor must return that very part of it.
    EXPECT_EQ(&GetSkinState(), static_cast<CSkinState*>(m_app.get()));
    EXPECT_EQ(Stop(), 0);
}

TEST_F(StartupTest, AFirstRunInstallsFillsTheFoldersAndASecondStartDoesNoFirstRunWork)
{
    // Cleared first, so that the TRUE found below must have been set by this start.
    g_bFirstRun = FALSE;
    ASSERT_TRUE(Start());
    EXPECT_TRUE(g_bFirstRun);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kDirectories, "QORKL"), "QOR\\Kestrelon");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\QOR\\Kestrelon\\Application", "Productions Directory"),
              Documents() + "QOR/Kestrelon/Productions/");
    EXPECT_EQ(ReadNumber(HKEY_CURRENT_USER, "SOFTWARE\\QOR\\Kestrelon\\Settings", "FirstRun"), 0);
    // This value and the capture path keep their placeholders in the registry, while the library
    // and template values below are stored as full paths.
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kUserDirectories, "Last Library Path"), "<ROOT>\\<QORKL>\\Library");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "SOFTWARE\\QOR\\Kestrelon\\Capture\\General", "Path"),
              "<ROOT>\\<QORKL>\\Capture");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kUserDirectories, "Last Library"),
              Path("data/") + "QOR/Kestrelon/Library/Default.kll");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kUserDirectories, "Templates Path"),
              Documents() + "QOR/Kestrelon/Templates/");
    for (const char* folder : {"Library", "Productions", "Storyboards", "Capture", "Templates", "Media"})
        EXPECT_TRUE(fs::is_directory(Documents() + "QOR/Kestrelon/" + folder)) << folder;
    EXPECT_TRUE(fs::exists(Documents() + "QOR/Kestrelon/Storyboards/Sample.sbd"));
    std::string copied;
    std::getline(std::ifstream(Documents() + "QOR/Kestrelon/Templates/ProdTemplate.tpl"), copied);
    EXPECT_EQ(copied, "templates");
    // Both template files lie in one folder, so their first lines tell which source each came
    // from. If this file were missing, getline would leave the earlier "templates" in the string
    // and the check would still fail.
    std::getline(std::ifstream(Documents() + "QOR/Kestrelon/Templates/CapTemplate.tpl"), copied);
    EXPECT_EQ(copied, "capture templates") << "the capture templates lie where the capture template store reads them";
    EXPECT_EQ(std::string(CShellServices::Get().ResolveDirectoryValue("Default CapTemplate")),
              Path("data/") + "QOR/Kestrelon/CapTemplates/CapTemplate.tpl/");
    EXPECT_EQ(std::string(CShellServices::Get().ResolveDirectoryValue("Default ProdTemplate")),
              Path("data/") + "QOR/Kestrelon/ProdTemplates/ProdTemplate.tpl/");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\QOR\\Kestrelon\\Produce Wizard\\DV", "FrameSize2"), "720 x 576");
    EXPECT_EQ(Stop(), 0);

    // With the sample removed, a second start that repeated the copying would give itself away by
    // bringing it back.
    fs::remove(Documents() + "QOR/Kestrelon/Storyboards/Sample.sbd");
    ASSERT_TRUE(Start());
    EXPECT_FALSE(g_bFirstRun);
    EXPECT_FALSE(fs::exists(Documents() + "QOR/Kestrelon/Storyboards/Sample.sbd"));
    EXPECT_EQ(Stop(), 0);
}

TEST_F(StartupTest, TheSoundTrayIsOffWhileTheProgramRunsAndKeepsItsType)
{
    // The number 1 as four little-endian bytes, stored as REG_BINARY. The program has to change
    // the value to 0 and back to 1 without turning it into a REG_DWORD.
    const BYTE on[4] = {1, 0, 0, 0};
    WriteValue(HKEY_LOCAL_MACHINE, kRsx, "Tray Enabled", REG_BINARY, on, sizeof on);
    ASSERT_TRUE(Start());
    EXPECT_EQ(ReadNumber(HKEY_LOCAL_MACHINE, kRsx, "Tray Enabled"), 0);
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(ReadNumber(HKEY_LOCAL_MACHINE, kRsx, "Tray Enabled"), 1);
    DWORD type = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRsx, 0, KEY_READ, &key), ERROR_SUCCESS);
    // With no data buffer the call reports only the type, which is all that is wanted here.
    RegQueryValueExA(key, "Tray Enabled", nullptr, &type, nullptr, nullptr);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
}

// When the installation's hive was last written.
FILETIME MachineWritten()
{
    // Stays zero if the key cannot be opened. The test below writes a value to the key before its
    // first call, so the key is there to be asked.
    FILETIME written{};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRsx, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &written);
        RegCloseKey(key);
    }
    return written;
}

TEST_F(StartupTest, ATrayThatIsOffIsNeverWritten)
{
    ASSERT_TRUE(Start()); // the installation is written once
    EXPECT_EQ(Stop(), 0);
    WriteNumber(HKEY_LOCAL_MACHINE, kRsx, "Tray Enabled", 0);
    // Taken after the installation and after the test's own write, so that only the second start
    // and its close could move the time.
    const FILETIME before = MachineWritten();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Stop(), 0);
    const FILETIME after = MachineWritten();
    EXPECT_EQ(before.dwLowDateTime, after.dwLowDateTime);
    EXPECT_EQ(before.dwHighDateTime, after.dwHighDateTime);
    EXPECT_FALSE(g_bRsxTrayWasOn);
}

TEST_F(StartupTest, ATrayListenerThatNeverAnswersDoesNotHoldTheStart)
{
    WriteNumber(HKEY_LOCAL_MACHINE, kRsx, "Tray Enabled", 1);
    // An object of the test's own, without Start(), so that the tray function can be called
    // directly with an event the test controls.
    CKestrelonApp app;
    // An auto-reset event, not signalled at first: each signal lets one waiter through and is then
    // used up.
    g_hRsxEvent = CreateEventA(nullptr, FALSE, FALSE, "RSXRegChange");
    ASSERT_NE(g_hRsxEvent, nullptr);
    // The listener takes the signal, if it gets it, and never signals back.
    std::thread listener([] { WaitForSingleObject(g_hRsxEvent, 10000); });
    EXPECT_EQ(app.SaveRestoreSoundTray(FALSE), S_OK);
    // If the listener missed the first signal, it would sit out its 10 seconds. Another signal
    // lets it end at once, so join() does not wait for the timeout.
    SetEvent(g_hRsxEvent);
    listener.join();
    EXPECT_EQ(ReadNumber(HKEY_LOCAL_MACHINE, kRsx, "Tray Enabled"), 0);
    EXPECT_EQ(app.SaveRestoreSoundTray(TRUE), S_OK);
    EXPECT_EQ(ReadNumber(HKEY_LOCAL_MACHINE, kRsx, "Tray Enabled"), 1);
    CloseHandle(g_hRsxEvent);
    // Cleared along with the close, so that later code does not use a handle that is no longer
    // valid.
    g_hRsxEvent = nullptr;
}

TEST_F(StartupTest, TheDebugLogIsMadeOnlyWithALevelAndAppendsToAnOldOne)
{
    const std::string log = Path("tmp/Kestrelon.log");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Stop(), 0);
    EXPECT_FALSE(fs::exists(log));

    // Three bytes with no line end, written in binary mode. The temporary stream closes at the end
    // of the statement, before the start opens the log.
    std::ofstream(log, std::ios::binary) << "old";
    WriteNumber(HKEY_CURRENT_USER, kGeneral, "Debug Log", 4);
    ASSERT_TRUE(Start());
    CShellServices::Get().WriteDebugLog("CSBDoc::Test()\r\n");
    EXPECT_EQ(Stop(), 0);
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The old text stays in front. After it come three line ends, a rule of 60 equals signs with
    // its line end, and then the logged line unchanged.
    EXPECT_EQ(text, "old\r\n\r\n\r\n" + std::string(60, '=') + "\r\nCSBDoc::Test()\r\n");
}

TEST_F(StartupTest, ALogThatCannotBeOpenedLogsNothingAndTheProgramRuns)
{
    // A folder with the log's name makes opening the log as a file fail.
    fs::create_directories(Path("tmp/Kestrelon.log"));
    WriteNumber(HKEY_CURRENT_USER, kGeneral, "Debug Log", 4);
    ASSERT_TRUE(Start());
    m_app->WriteDebugLog("CSBDoc::Test()\r\n");
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Stop(), 0);
}

// What the command line reached, in order.
std::string g_calls;

// Reports the commands that reach the main frame. The dynamic-creation macros let the program make
// it from the runtime class that CommandLineTest puts into the seams.
class RecordingFrame : public CStandInFrame {
    DECLARE_DYNCREATE(RecordingFrame)
protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Noted before the base class handles the command, so the code stands ahead of calls that
        // the handling itself sets off.
        g_calls += "C" + std::to_string(LOWORD(wParam)) + " ";
        return CStandInFrame::OnCommand(wParam, lParam);
    }
};
IMPLEMENT_DYNCREATE(RecordingFrame, CStandInFrame)

class CommandLineTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        g_calls.clear();
        KestrelonAppSeams& seams = GetKestrelonAppSeams();
        seams.frameClass = RUNTIME_CLASS(RecordingFrame);
        // Each code is a letter, the short path and a blank: S for a storyboard, L for the
        // library, P for a preview and A for a sound. Opening x.sbd adds "Sx.sbd ".
        seams.openStoryboardFile = [this](CFrameWnd*, LPCSTR path) {
            g_calls += "S" + Short(path) + " ";
            return TRUE;
        };
        seams.openLibrary = [this](CView*, LPCSTR path, LPCSTR name) {
            // A null path means the library opens without a named file and gives a bare "L "; with
            // x.kll it gives "Lx.kll,x.kll ".
            g_calls += path ? "L" + Short(path) + "," + name + " " : std::string("L ");
        };
        seams.previewMediaFile = [this](CView*, LPCSTR path) { g_calls += "P" + Short(path) + " "; };
        seams.openSoundFile = [this](CView*, LPCSTR path) { g_calls += "A" + Short(path) + " "; };
        for (const char* name :
             {"x.sbd", "Y.SBD", "x.kll", "clip.avi", "noext", "still.gif", "tape.dv", "bad.wav", "list.dsc"})
            std::ofstream(Path(std::string("tmp/") + name)) << "x";
        // Real sounds, unlike the one-letter files above: bad.wav has the right extension too, but
        // is refused for its content.
        media_fixtures::WriteSound(Path("tmp/song.wav"), {media_fixtures::SoundKind::Wav16, 22050, 2, 0.5});
        media_fixtures::WriteSound(Path("tmp/song.mp3"), {media_fixtures::SoundKind::Mp3, 22050, 2, 0.5});
    }
    // A path of the test's temporary folder by its name.
    std::string Short(const std::string& path) const
    {
        const std::string folder = Path("tmp/");
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. A path outside the folder is kept whole and so shows up in a failed comparison.
        return path.rfind(folder, 0) == 0 ? path.substr(folder.size()) : path;
    }
};

// A sound goes to the library, which keeps sounds; a file no reader reads
// is refused with a message that names it and says why.
TEST_F(CommandLineTest, EachFileReachesTheOperationItsExtensionNames)
{
    struct Case {
        std::string file;
        const char* calls;
        const char* message; // the words after the file's path; null: none
    };
    // The message of a file that does not exist, which names it first.
    static constexpr const char* kMissing = "(missing)";
    // The order within the calls matters: storyboards and previews come before the library, sounds
    // after it because the library takes them in. A library file replaces the plain opening, and a
    // refused file still leaves it. The name without an extension expects neither a call nor a
    // message. The last two names, one of 5000 letters and one that is not valid UTF-8, must be
    // reported like any other missing file.
    const Case cases[] = {
        {"", "L ", nullptr},
        {"x.sbd", "Sx.sbd L ", nullptr},
        {"Y.SBD", "SY.SBD L ", nullptr},
        {"x.kll", "Lx.kll,x.kll ", nullptr},
        {"clip.avi", "Pclip.avi L ", nullptr},
        {"song.wav", "L Asong.wav ", nullptr},
        {"song.mp3", "L Asong.mp3 ", nullptr},
        {"still.gif", "L ", " cannot be opened: Kestrelon does not read .gif files."},
        {"tape.dv", "L ", " cannot be opened: Kestrelon does not read .dv files."},
        {"bad.wav", "L ", " is empty or cannot be opened."},
        {"list.dsc", "L ", " is not a media file that can be used."},
        {"noext", "", nullptr},
        // A file that is not there is named; the library opens as at any
        // start.
        {"missing.sbd", "L ", kMissing},
        {std::string(5000, 'a') + ".avi", "L ", kMissing},
        {"\xff\xfe.sbd", "L ", kMissing},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.file);
        g_calls.clear();
        // The quotes keep the path one argument even if the temporary folder's name has a blank in
        // it.
        const std::string line = each.file.empty() ? "" : "\"" + Path("tmp/" + each.file) + "\"";
        ASSERT_TRUE(Start(line.c_str()));
        EXPECT_EQ(g_calls, each.calls);
        // Compares addresses, not text: kMissing is a marker. It has to be tested before the next
        // branch, which would take it for the end of a message since it is not null.
        if (each.message == kMissing) {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, "The file " + Path("tmp/" + each.file) + " does not exist.");
        } else if (each.message) {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, Path("tmp/" + each.file) + each.message);
        } else {
            EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text;
        }
        EXPECT_EQ(Stop(), 0);
    }
}

TEST_F(CommandLineTest, TheLastStoryboardReopensOnlyWithoutOneFromTheCommandLine)
{
    WriteNumber(HKEY_CURRENT_USER, kGeneral, "LastProductOnStart", 1);
    ASSERT_TRUE(Start());
    // C57616 is the command by which the frame is told to reopen the last storyboard. It comes
    // after the library, and is absent below, where the command line names a storyboard.
    EXPECT_EQ(g_calls, "L C57616 ");
    EXPECT_EQ(Stop(), 0);
    g_calls.clear();
    ASSERT_TRUE(Start(("\"" + Path("tmp/x.sbd") + "\"").c_str()));
    EXPECT_EQ(g_calls, "Sx.sbd L ");
    EXPECT_EQ(Stop(), 0);
}

TEST_F(StartupTest, ASecondStartBringsTheFirstForwardRestored)
{
    ASSERT_TRUE(Start());
    const HWND main = m_app->m_pMainWnd->m_hWnd;
    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(main));
    // A second object of the same name in this process plays the second program. It cannot acquire
    // the name while the first holds it, and the empty text it sends names no file.
    win::SingleInstance second("Kestrelon");
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(second.NotifyFirst(""));
    for (int i = 0; i < 100 && IsIconic(main); ++i) {
        // Waits up to 100 ms for input in each round, so 100 rounds give the notice about ten
        // seconds to arrive.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        user_test::PumpUntilIdle();
    }
    EXPECT_FALSE(IsIconic(main));
    EXPECT_EQ(Stop(), 0);
}

TEST_F(CommandLineTest, AFileGivenToASecondStartOpensInTheFirst)
{
    ASSERT_TRUE(Start());
    // Removes the "L " of the start itself, leaving only what the two notices cause.
    g_calls.clear();
    win::SingleInstance second("Kestrelon");
    ASSERT_FALSE(second.TryAcquire());
    ASSERT_TRUE(second.NotifyFirst(Path("tmp/x.sbd")));
    ASSERT_TRUE(second.NotifyFirst(Path("tmp/clip.avi")));
    const DWORD start = GetTickCount();
    // Waits for the later of the two files, for at most 30 seconds. The unsigned subtraction stays
    // right even if the tick count wraps to zero in between.
    while (g_calls.find("Pclip.avi") == std::string::npos && GetTickCount() - start < 30000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        user_test::PumpUntilIdle();
    }
    EXPECT_EQ(g_calls, "Sx.sbd L Pclip.avi L ");
    EXPECT_EQ(Stop(), 0);
}

TEST_F(StartupTest, CustomColoursCopyAtMostTheTableAndNothingForNoCount)
{
    CKestrelonApp app;
    for (int count : {30, 0, -1}) {
        SCOPED_TRACE(count);
        std::vector<COLORREF> out(32, 0x123456);
        app.GetCustomColours(out.data(), count);
        // The table has 24 entries, so a count of 30 copies 24, while 0 and -1 copy none. The
        // buffer holds 32, so writing past the table's end would show as a lost 0x123456.
        const int copied = count > 24 ? 24 : (count > 0 ? count : 0);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(out[static_cast<size_t>(i)], i < copied ? 0xFFFFFFu : 0x123456u) << i;
    }
    const COLORREF red[1] = {0x0000FF};
    // A negative count must store nothing, so the first entry is still white when read back. The
    // variable below starts at 0 to show that the white was really copied.
    app.SetCustomColours(red, -1);
    COLORREF first = 0;
    app.GetCustomColours(&first, 1);
    EXPECT_EQ(first, 0xFFFFFFu);
}

TEST_F(StartupTest, FontsWithoutTheirHeightStringsTakeTheDefaultHeights)
{
    // The utilities' stand-in language module has no font strings.
    m_environment.Set("KESTRELON_MODULE_DIR", KESTRELON_UTILS_FIXTURE_MODULES);
    CKestrelonApp app;
    {
        // The modules need to be loaded only while the fonts are made; the fonts are read after
        // this block has released them.
        CResourceModules modules;
        ASSERT_TRUE(modules.IsLoaded());
        app.CreateUIFonts();
    }
    LOGFONTA font{};
    app.m_fontUI.GetLogFont(&font);
    // In a LOGFONT a negative height is a character height and a positive one a cell height, so
    // the signs of -8 and 14 matter as much as the numbers.
    EXPECT_EQ(font.lfHeight, -8);
    app.m_fontUILarge.GetLogFont(&font);
    EXPECT_EQ(font.lfHeight, 14);
}

TEST_F(StartupTest, FontsComeFromTheLanguageModuleAndBrushesByControlType)
{
    ASSERT_TRUE(Start());
    LOGFONTA font{};
    m_app->m_fontUI.GetLogFont(&font);
    EXPECT_EQ(font.lfHeight, -11);
    m_app->m_fontUILarge.GetLogFont(&font);
    EXPECT_EQ(font.lfHeight, -14);
    EXPECT_EQ(m_app->GetUIFont(), &m_app->m_fontUI);
    struct Case {
        UINT type;
        BOOL alternate;
        HGDIOBJ brush;
    };
    // Built after Start(), when the brushes exist. A null device context and window are passed
    // below, so the type and the alternate flag alone make the choice.
    const Case cases[] = {
        {CTLCOLOR_EDIT, FALSE, m_app->m_brEditBack.GetSafeHandle()},
        {CTLCOLOR_DLG, FALSE, m_app->m_brDialogBack.GetSafeHandle()},
        {CTLCOLOR_DLG, TRUE, m_app->m_brDialogBackAlt.GetSafeHandle()},
        {CTLCOLOR_STATIC, FALSE, GetStockObject(NULL_BRUSH)},
        {CTLCOLOR_BTN, FALSE, m_app->m_brButtonBack.GetSafeHandle()},
    };
    for (const Case& each : cases)
        EXPECT_EQ(m_app->GetCtlColorBrush(nullptr, nullptr, each.type, each.alternate), each.brush) << each.type;
    EXPECT_EQ(Stop(), 0);
}

} // namespace
} // namespace app_test
