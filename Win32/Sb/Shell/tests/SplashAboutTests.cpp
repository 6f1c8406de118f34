// The start-up splash and the about box: the splash switched off, the still
// splash closed by its timer or at the end of start-up, its video and a
// WM_QUIT during the wait; the about box's version and processor texts, its
// date, its layout, the credits button and its states, and the hidden
// picture's zone.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Display/testing/ScopedEnvironment.h"
#include "Platform/Outside/CpuInfo/CpuInfo.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Vfw/CompressorTable.h"
#include "Platform/Win/Kernel/ModuleImage.h"
#include "Platform/Win/User/tests/UserTestSupport.h"
#include "Win32/Sb/Shell/AboutDlg.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/SplashWnd.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// What the fake players did, in order: "open <file>", "stop".
std::vector<std::string> g_playerLog;
// What FakePlayer::Open returns. With false a player is made but refuses the file, which differs
// from MakeNoPlayer, where there is no player at all.
bool g_playersOpen = true;

// Records calls instead of playing. It does not report the end of a video by itself, so a test
// that needs one sends or posts WM_ABOUT_VIDEOENDED.
class FakePlayer : public CAboutVideoPlayer {
public:
    BOOL Open(LPCSTR path, HWND) override
    {
        // Only the file name is logged, since the folder differs from run to run. The entry is
        // made before the result is known, so a refused open shows in the log too.
        g_playerLog.push_back("open " + fs::path(path).filename().string());
        return g_playersOpen;
    }
    BOOL Run() override { return TRUE; }
    void Stop() override { g_playerLog.push_back("stop"); }
    void OnGraphEvent() override {}
};

// Gives a new player to the code that asked for one. The tests keep no pointer to it and follow it
// through g_playerLog.
CAboutVideoPlayer* MakeFakePlayer(CWnd*, const RECT&) { return new FakePlayer; }

// The CPU information library's stand-in and what it answers.
DWORD g_family = 6;
DWORD g_features = outside::kCpuFeatureMmx;
// Free functions, because FakeCpuInfo hands out their addresses. They read the globals at each
// call, so a test can change the answers between painters.
DWORD FakeFamily() { return g_family; }
DWORD FakeFeatures() { return g_features; }

// Exports two functions by ordinal, asked for as "ordinal_2" for the family and "ordinal_4" for
// the feature bits. Every other name gives null, as for an export that is not there.
class FakeCpuInfo final : public win::ModuleImage {
public:
    FARPROC GetProc(const char* name) override
    {
        const std::string symbol = name;
        if (symbol == "ordinal_2")
            return reinterpret_cast<FARPROC>(&FakeFamily);
        if (symbol == "ordinal_4")
            return reinterpret_cast<FARPROC>(&FakeFeatures);
        return nullptr;
    }
    std::string Path() const override { return "cpuinf32.dll"; }
};

// A program folder of the test's own (the program's modules linked into
// it), an application object pointing at it, and no splash or player left
// behind.
class SplashAbout : public user_test::UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        // Links rather than copies: a test can remove a module from its own folder and only the
        // link goes, not the built file.
        for (const char* module : {"reslang.kres", "ResNoTrans.kres", "ResBmp.kres", "Kestrelon.kres"})
            fs::create_symlink(fs::path(KESTRELON_SHELL_PROGRAM_MODULES) / module, m_folder.File(module));
        // The resource modules are loaded before the application object is made, and TearDown lets
        // them go after it.
        m_modules = std::make_unique<testing_support::LoadedResourceModules>(m_folder.Path());
        ASSERT_TRUE(m_modules->IsLoaded());
        m_app = std::make_unique<CKestrelonApp>();
        m_app->m_strProgramFolder = (m_folder.Path() + "/").c_str();
        // The log and the switch are globals that outlive a test, so each test starts them afresh.
        g_playerLog.clear();
        g_playersOpen = true;
    }
    void TearDown() override
    {
        // A test that stopped early may leave the splash open. It is hidden while the window
        // support of UserTest is still up, and the player factory and seed source are reset at the
        // same stage. The application object and modules go last.
        if (CSplashWnd* splash = CSplashWnd::GetSplashWnd())
            splash->HideSplash();
        SetAboutVideoPlayerFactory(nullptr);
        CAboutDlg::SetSeedSource(nullptr);
        UserTest::TearDown();
        m_app.reset();
        m_modules.reset();
    }

    // Four bytes are enough where only the file's presence counts, since the fake player does not
    // read it. The test with the program's own player writes real videos instead.
    void Touch(const char* name) { m_folder.Write(name, "RIFF"); }
    // The splash has to be enabled first, as ShowSplashScreen makes no window while it is switched
    // off. TRUE means that a splash window now exists.
    static BOOL ShowSplash()
    {
        CSplashWnd::EnableSplashScreen(TRUE);
        CSplashWnd::ShowSplashScreen(nullptr);
        return CSplashWnd::GetSplashWnd() != nullptr;
    }

    // Declared first and so destroyed last, after the modules and the application object that were
    // given its path.
    TempDir m_folder;
    std::unique_ptr<testing_support::LoadedResourceModules> m_modules;
    std::unique_ptr<CKestrelonApp> m_app;
};

TEST_F(SplashAbout, SplashSwitchedOffShowsNothingAndTheWaitReturnsAtOnce)
{
    CSplashWnd::EnableSplashScreen(FALSE);
    CSplashWnd::ShowSplashScreen(nullptr);
    EXPECT_EQ(CSplashWnd::GetSplashWnd(), nullptr);
    CSplashWnd::PumpUntilDone();
    // The wait must not leave a WM_QUIT behind, which would end the program's message loop.
    // PM_NOREMOVE only looks.
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

// A factory that makes no player: the file cannot be played.
CAboutVideoPlayer* MakeNoPlayer(CWnd*, const RECT&) { return nullptr; }

TEST_F(SplashAbout, TheStillSplashClosesOnItsTimerOrAtTheEndOfStartUp)
{
    // C++ allows no array of zero elements, so it has one unused row and the span made from it
    // below has length 0.
    static const vfw::CompressorRow kNoCompressors[1] = {};
    struct Case {
        const char* what;
        bool video;      // Splash.AVI in the program folder
        bool cinepak;    // the decompressor opens
        bool player;     // a player can be set up
        bool byTimer;    // closed by timer 1, else by the end of start-up
    } const cases[] = {
        {"no Splash.AVI", false, true, true, true},
        {"no Cinepak", true, false, true, true},
        {"no player", true, true, false, true},
        {"no Splash.AVI, end of start-up", false, true, true, false},
        {"no Cinepak, end of start-up", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(m_folder.File("Splash.AVI"));
        if (c.video)
            Touch("Splash.AVI");
        // An empty compressor table leaves no Cinepak decompressor to open, though Splash.AVI is
        // there.
        if (!c.cinepak)
            vfw::OverrideCompressors(std::span<const vfw::CompressorRow>(kNoCompressors, 0));
        SetAboutVideoPlayerFactory(c.player ? MakeFakePlayer : MakeNoPlayer);
        ASSERT_TRUE(ShowSplash());
        CSplashWnd* splash = CSplashWnd::GetSplashWnd();
        // Kept because the splash object is not to be used once it has closed, while IsWindow can
        // still be asked about the handle.
        const HWND window = splash->GetSafeHwnd();
        EXPECT_FALSE(splash->IsVideoRunning());
        RECT r{};
        GetWindowRect(window, &r);
        EXPECT_EQ(r.right - r.left, 392);
        EXPECT_EQ(r.bottom - r.top, 300);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
        // Sending the timer message runs its handler at once, without waiting for the real
        // interval. On the other path PumpUntilDone closes a still splash without any timer
        // message from the test.
        if (c.byTimer)
            SendMessageA(window, WM_TIMER, CSplashWnd::kTimerId, 0);
        else
            CSplashWnd::PumpUntilDone();
        EXPECT_EQ(CSplashWnd::GetSplashWnd(), nullptr);
        EXPECT_FALSE(IsWindow(window));
        // Puts the full table back, so the next case is not also short of its decompressor.
        vfw::RestoreCompressors();
    }
}

TEST_F(SplashAbout, TheSplashVideoRunsUntilItEndsThenTheWaitHidesIt)
{
    Touch("Splash.AVI");
    SetAboutVideoPlayerFactory(MakeFakePlayer);
    ASSERT_TRUE(ShowSplash());
    CSplashWnd* splash = CSplashWnd::GetSplashWnd();
    const HWND window = splash->GetSafeHwnd();
    EXPECT_TRUE(splash->IsVideoRunning());
    // KillTimer returns FALSE when the window has no timer of that id, so this proves that none
    // was set.
    EXPECT_FALSE(KillTimer(window, CSplashWnd::kTimerId)) << "no fallback timer while the video plays";
    // Posted, not sent, so that it waits in the queue until PumpUntilDone picks it up. The fake
    // player would not end the wait by itself.
    PostMessageA(window, WM_ABOUT_VIDEOENDED, 0, 0);
    CSplashWnd::PumpUntilDone();
    EXPECT_EQ(CSplashWnd::GetSplashWnd(), nullptr);
    // Comparing the whole log also checks the order, and that the player is stopped exactly once.
    EXPECT_EQ(g_playerLog, (std::vector<std::string>{"open Splash.AVI", "stop"}));
}

TEST_F(SplashAbout, AQuitDuringTheWaitEndsItAndIsPostedAgain)
{
    struct Case {
        const char* what;
        bool messageFirst; // another message queued before the quit
        int code;
    } const cases[] = {{"quit alone", false, 7}, {"quit after a message", true, 3}};
    Touch("Splash.AVI");
    SetAboutVideoPlayerFactory(MakeFakePlayer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ShowSplash());
        // The video has to be running, because a still splash would be closed by PumpUntilDone
        // without waiting for messages.
        ASSERT_TRUE(CSplashWnd::GetSplashWnd()->IsVideoRunning());
        // WM_NULL does nothing when handled; it makes the wait deal with an ordinary message
        // before it meets the quit.
        if (c.messageFirst)
            PostMessageA(CSplashWnd::GetSplashWnd()->GetSafeHwnd(), WM_NULL, 0, 0);
        PostQuitMessage(c.code);
        CSplashWnd::PumpUntilDone();
        EXPECT_EQ(CSplashWnd::GetSplashWnd(), nullptr);
        MSG msg{};
        // The wait takes the quit out of the queue and has to post it again with the same code, or
        // the program's main loop would miss it. PM_REMOVE clears it so that the next case starts
        // without a pending quit.
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(static_cast<int>(msg.wParam), c.code);
    }
}

TEST(AboutTexts, VersionTextsReadTheFixedRecordOrFallBack)
{
    VS_FIXEDFILEINFO fixed{};
    // The high word is the major number and the low word the minor: 0x0002 and 0x0007 give "2.7".
    // Without a record the text falls back to "3.0", and a line break replaces the two spaces
    // before the part number.
    fixed.dwFileVersionMS = 0x00020007;
    EXPECT_STREQ(FormatVersionText("Kestrelon version", "PN-1", &fixed), "Kestrelon version 2.7  PN-1");
    EXPECT_STREQ(FormatVersionText("Kestrelon version", " ", nullptr), "Kestrelon version 3.0\n ");
}

TEST(AboutTexts, MmxNeedsFamilyFiveAndBit23)
{
    struct Case {
        DWORD family, features;
        // Both conditions count: family 4 fails although bit 23 is set, and family 6 fails without
        // the bit. Families above 5 pass as well, as 15 does.
        BOOL mmx;
    } const cases[] = {{6, 1u << 23, TRUE}, {5, 1u << 23, TRUE}, {4, 1u << 23, FALSE}, {6, 0, FALSE},
                       {15, 0xFFFFFFFFu, TRUE}, {0, 0, FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(HasMmx(c.family, c.features), c.mmx) << c.family << " " << c.features;
}

TEST(AboutTexts, TheDateIsMonthDayYear)
{
    // Month and day carry no leading zeros, and the time of day is left out.
    EXPECT_STREQ(FormatAboutDate(CTime(2024, 3, 9, 12, 0, 0)), "3/9/2024");
    EXPECT_STREQ(FormatAboutDate(CTime(1999, 12, 31, 23, 0, 0)), "12/31/1999");
}

TEST(AboutTexts, TheSurpriseZoneIsAStripAtTheTopRight)
{
    // At a width of 416 the strip runs from 394 to 406, that is from 22 to 10 short of the right
    // edge, and starts 42 down. Its height follows the client area: 40 at a height of 400 and 30
    // at 322.
    EXPECT_EQ(SurpriseZone(CRect(0, 0, 416, 400)), CRect(394, 42, 406, 82));
    EXPECT_EQ(SurpriseZone(CRect(0, 0, 416, 322)), CRect(394, 42, 406, 72));
}

TEST_F(SplashAbout, TheVersionTextComesFromTheProgramsRecordAndTheRegistry)
{
    {
        // The texts are read when a painter is constructed, so each stage of the test makes a new
        // one. With no PartNumber stored the part number is one space, which after the two
        // separating spaces gives three.
        CAboutPainter painter;
        EXPECT_STREQ(painter.m_strVersion, "Kestrelon version " KESTRELON_SHELL_VERSION "   ");
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QOR\\Kestrelon\\VersionID", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char part[] = "KL-2024";
    // sizeof counts the terminating null, so 8 bytes are stored for 7 characters, as REG_SZ data
    // should be.
    RegSetValueExA(key, "PartNumber", 0, REG_SZ, reinterpret_cast<const BYTE*>(part), sizeof part);
    RegCloseKey(key);
    {
        CAboutPainter painter;
        EXPECT_STREQ(painter.m_strVersion, "Kestrelon version " KESTRELON_SHELL_VERSION "  KL-2024");
    }
    // With the module's link gone and the program folder pointing nowhere, no version record is
    // found and the fallback "3.0" appears. The part number still comes from the registry.
    fs::remove(m_folder.File("Kestrelon.kres"));
    m_app->m_strProgramFolder = "/nowhere/";
    CAboutPainter painter;
    EXPECT_STREQ(painter.m_strVersion, "Kestrelon version 3.0\nKL-2024");
}

TEST_F(SplashAbout, TheProgramsOwnModuleHoldsItsIconAndVersion)
{
    const HMODULE program = GetModuleHandleA(nullptr);
    EXPECT_NE(FindResourceA(program, MAKEINTRESOURCEA(128), RT_GROUP_ICON), nullptr);
    EXPECT_NE(LoadIconA(program, MAKEINTRESOURCEA(128)), nullptr);
    EXPECT_NE(FindResourceA(program, MAKEINTRESOURCEA(1), RT_VERSION), nullptr);
    // SetUp links Kestrelon.kres and no Kestrelon.exe, so the version calls have to find the
    // record under the program's name alone.
    const std::string path = m_folder.File("Kestrelon.exe");
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    // The returned pointer leads into block, which must therefore live until the text has been
    // compared.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\SpecialBuild", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "") << "a normal build";
}

TEST_F(SplashAbout, TheMmxFlagFollowsTheCpuLibrary)
{
    struct Case {
        bool present;
        DWORD family, features;
        // In the last case the globals still describe a processor with MMX, so the 0 can only come
        // from the library being absent.
        int mmx;
    } const cases[] = {{true, 6, outside::kCpuFeatureMmx, 1}, {true, 6, 0, 0}, {true, 4, outside::kCpuFeatureMmx, 0},
                       {false, 6, outside::kCpuFeatureMmx, 0}};
    for (const Case& c : cases) {
        // Set before the painter is made, because it asks the library during construction.
        g_family = c.family;
        g_features = c.features;
        if (c.present)
            win::RegisterModuleFactory("cpuinf32.dll", [] { return std::make_unique<FakeCpuInfo>(); });
        else
            win::RegisterModuleFactory("cpuinf32.dll", [] { return std::unique_ptr<win::ModuleImage>(); });
        CAboutPainter painter;
        EXPECT_EQ(painter.m_bMMX, c.mmx) << c.present << " " << c.family << " " << c.features;
    }
    // The factory registered in the loop would stay in place for later tests, so the program's own
    // module is registered again.
    outside::RegisterCpuInfoModule();
}

// The about box made modeless, so the test looks at it between messages.
class AboutBox : public SplashAbout {
protected:
    // Videos, player factory and seed source must be set up before this call, since creating the
    // dialog already chooses its state and may open a video. The function returns void because
    // ASSERT_TRUE needs that; a failure there leaves only this helper.
    void Open()
    {
        m_dialog = std::make_unique<CAboutDlg>();
        ASSERT_TRUE(m_dialog->Create(CAboutDlg::IDD, nullptr));
    }
    // The dialog goes before the base class takes down the window support, modules and application
    // object it works with. The window is destroyed first, then the object.
    void TearDown() override
    {
        if (m_dialog && m_dialog->GetSafeHwnd())
            m_dialog->DestroyWindow();
        m_dialog.reset();
        SplashAbout::TearDown();
    }
    HWND Button() const { return ::GetDlgItem(m_dialog->GetSafeHwnd(), CAboutDlg::kCreditsButton); }
    std::string ButtonText() const
    {
        char text[64] = {};
        GetWindowTextA(Button(), text, sizeof text);
        return text;
    }
    // Sends what a click on the button would send its parent. The handler has finished when this
    // returns, so the state can be checked on the next line.
    void Press() { m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(CAboutDlg::kCreditsButton, BN_CLICKED), reinterpret_cast<LPARAM>(Button())); }

    std::unique_ptr<CAboutDlg> m_dialog;
};

TEST_F(AboutBox, TheDateIsThatOfTheProgramFile)
{
    const std::string program = m_folder.Write("Kestrelon.exe", "");
    // last_write_time takes the file clock, so the local time goes through time_t and the system
    // clock to reach it. The date is set before Open, as the dialog reads it while being created.
    const auto when = std::chrono::system_clock::from_time_t(CTime(2024, 3, 9, 12, 0, 0).GetTime());
    fs::last_write_time(program, std::chrono::file_clock::from_sys(when));
    Open();
    char text[32] = {};
    GetDlgItemTextA(m_dialog->GetSafeHwnd(), CAboutDlg::kDateText, text, sizeof text);
    EXPECT_STREQ(text, "3/9/2024");
}

TEST_F(AboutBox, ControlsSitInsideTheClientAreaSizedToTheBackground)
{
    Open();
    const HWND dialog = m_dialog->GetSafeHwnd();
    RECT window{}, client{};
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    // The background is 392 wide and has a margin of 12 on either side, which makes 416.
    EXPECT_EQ(window.right - window.left, 392 + 24);
    for (int id : {static_cast<int>(IDCANCEL), CAboutDlg::kCreditsButton, CAboutDlg::kDateText}) {
        RECT r{};
        GetWindowRect(::GetDlgItem(dialog, id), &r);
        // A null source window means screen coordinates. The two points are the rectangle's
        // corners, brought into the dialog's client area so that they compare with client.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.bottom, client.bottom - 12) << id;
        if (id == CAboutDlg::kDateText) {
            EXPECT_EQ(r.right, client.right - 12);
        }
    }
}

TEST_F(AboutBox, TheDateKeepsClearOfTheCloseButton)
{
    Open();
    const HWND dialog = m_dialog->GetSafeHwnd();
    RECT close{}, date{};
    GetWindowRect(::GetDlgItem(dialog, IDCANCEL), &close);
    GetWindowRect(::GetDlgItem(dialog, CAboutDlg::kDateText), &date);
    // Both rectangles are in screen coordinates and need no mapping. The two controls may touch
    // but not overlap.
    EXPECT_LE(close.right, date.left);
}

TEST_F(AboutBox, TheCreditsButtonNeedsBothVideos)
{
    struct Case {
        bool splash, credits, player;
        BOOL enabled;
        // State 0 is the box without both videos, 1 the box at rest with the credits on offer, and
        // 2 a video playing. With both files but no player the button stays enabled and the state
        // is 1.
        int state;
        const char* button;
        std::vector<std::string> played;
    } const cases[] = {
        {false, false, true, FALSE, 0, "Credits", {}},
        {true, false, true, FALSE, 0, "Credits", {}},
        {false, true, true, FALSE, 0, "Credits", {}},
        {true, true, true, TRUE, 2, "Stop", {"open Splash.avi"}},
        {true, true, false, TRUE, 1, "Credits", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.splash) + std::to_string(c.credits) + std::to_string(c.player));
        // Spelled "Splash.avi" here and "Splash.AVI" in the splash tests. The log is compared by
        // exact text, so the spelling the dialog opens matters.
        fs::remove(m_folder.File("Splash.avi"));
        fs::remove(m_folder.File("Credits.avi"));
        if (c.splash)
            Touch("Splash.avi");
        if (c.credits)
            Touch("Credits.avi");
        SetAboutVideoPlayerFactory(c.player ? MakeFakePlayer : MakeNoPlayer);
        // Cleared right before Open, so the log holds only what creating this dialog caused.
        g_playerLog.clear();
        Open();
        EXPECT_EQ(IsWindowEnabled(Button()), c.enabled);
        EXPECT_EQ(m_dialog->GetShowState(), c.state);
        EXPECT_EQ(ButtonText(), c.button);
        EXPECT_EQ(g_playerLog, c.played);
        m_dialog->DestroyWindow();
        m_dialog.reset();
    }
}

TEST_F(AboutBox, CreditsStatesFollowThePressesAndTheVideosEnds)
{
    Touch("Splash.avi");
    Touch("Credits.avi");
    SetAboutVideoPlayerFactory(MakeFakePlayer);
    Open();
    // Each step: what happens, the state and button after it, what the
    // players did.
    enum class Act { Press, VideoEnds, PlayersFail };
    // The steps build on each other, starting from the opening video in state 2. A press stops it,
    // the next one starts the credits, their end stops the player again, and a refused open leaves
    // state 1 with no stop in the log.
    struct Step {
        Act act;
        int state;
        const char* button;
        std::vector<std::string> log;
    } const steps[] = {
        {Act::Press, 1, "Credits", {"stop"}},
        {Act::Press, 2, "Stop", {"open Credits.avi"}},
        {Act::VideoEnds, 1, "Credits", {"stop"}},
        {Act::PlayersFail, 1, "Credits", {"open Credits.avi"}},
    };
    ASSERT_EQ(m_dialog->GetShowState(), 2);
    for (const Step& s : steps) {
        // Each step is checked against its own calls alone; the first clearing also drops the
        // entry for the opening video.
        g_playerLog.clear();
        if (s.act == Act::VideoEnds) {
            m_dialog->SendMessage(WM_ABOUT_VIDEOENDED);
        } else {
            // Set before the press, because the open happens inside it. It turns true again for
            // any other press.
            g_playersOpen = s.act != Act::PlayersFail;
            Press();
        }
        EXPECT_EQ(m_dialog->GetShowState(), s.state);
        EXPECT_EQ(ButtonText(), s.button);
        EXPECT_EQ(g_playerLog, s.log);
    }
}

// The program's own player plays the real videos in the about box: the
// opening one, then the credits, each until it ends.
TEST_F(AboutBox, TheProgramsPlayerPlaysTheVideosToTheirEnd)
{
    // The program's own player has to open these, so they are real AVI files and not the four
    // bytes Touch writes.
    ASSERT_TRUE(media_fixtures::WriteMjpegAvi(m_folder.File("Splash.avi"), 5));
    ASSERT_TRUE(media_fixtures::WriteMjpegAvi(m_folder.File("Credits.avi"), 5));
    SetAboutVideoPlayerFactory(nullptr);
    // Expects a video to be playing already, so Open or Press has to come first.
    const auto playsToItsEnd = [&](const char* what) {
        EXPECT_EQ(m_dialog->GetShowState(), 2) << what << " plays";
        EXPECT_EQ(ButtonText(), "Stop") << what;
        // A video that does not end fails the check below after 20 seconds instead of hanging the
        // test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_dialog->GetShowState() == 2 && std::chrono::steady_clock::now() < deadline) {
            // The end of a video reaches the dialog as a message, so the queue must be pumped for
            // the state to change. The short sleep keeps the loop from using a whole processor.
            user_test::PumpUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(m_dialog->GetShowState(), 1) << "the end of " << what << " comes back to the about box";
    };
    Open();
    playsToItsEnd("the opening video");
    Press();
    playsToItsEnd("the credits");
}

// A seed whose first rand() % 5 is (or is not) 3.
DWORD SeedWhere(bool hit)
{
    // Tries 1, 2, 3 and so on until the first number drawn fits. A hit needs remainder 3, so a
    // first draw of 8 would do and one of 10 would not.
    for (DWORD seed = 1;; ++seed) {
        std::srand(seed);
        if ((std::rand() % 5 == 3) == hit)
            return seed;
    }
}
// Read through FixedSeed whenever the dialog asks for a seed, so each case can change it while the
// dialog stays open.
DWORD g_seed = 0;
DWORD FixedSeed() { return g_seed; }

TEST_F(AboutBox, ARightDoubleClickInTheZoneShowsThePictureOneTimeInFive)
{
    CAboutDlg::SetSeedSource(FixedSeed);
    Open();
    const HWND dialog = m_dialog->GetSafeHwnd();
    RECT client{};
    GetClientRect(dialog, &client);
    const CRect zone = SurpriseZone(CRect(client));
    const CPoint inside = zone.CenterPoint();
    // Level with the zone but 20 to the left of its edge, so only the horizontal position is
    // wrong.
    const CPoint outside(zone.left - 20, zone.top + 2);
    // The first three clicks each miss one condition, the right draw, the place or the button
    // flag, and leave state 0. The fourth meets all three and shows the picture as state 3. The
    // cases share one dialog, so the last two show that further clicks keep the picture, whatever
    // the draw.
    struct Case {
        bool hit;
        CPoint at;
        UINT keys;
        int state;
    } const cases[] = {
        {false, inside, MK_RBUTTON, 0}, {true, outside, MK_RBUTTON, 0}, {true, inside, 0, 0},
        {true, inside, MK_RBUTTON, 3},  {false, inside, MK_RBUTTON, 3}, {true, inside, MK_RBUTTON, 3},
    };
    ASSERT_EQ(m_dialog->GetShowState(), 0) << "no videos: the box starts in state 0";
    for (const Case& c : cases) {
        g_seed = SeedWhere(c.hit);
        // The position is in client coordinates, with x in the low word and y in the high word.
        SendMessageA(dialog, WM_RBUTTONDBLCLK, c.keys, MAKELPARAM(c.at.x, c.at.y));
        EXPECT_EQ(m_dialog->GetShowState(), c.state) << c.hit << " " << c.at.x << "," << c.at.y;
    }
    char text[32] = {};
    GetWindowTextA(Button(), text, sizeof text);
    EXPECT_STREQ(text, "Credits");
}

} // namespace
