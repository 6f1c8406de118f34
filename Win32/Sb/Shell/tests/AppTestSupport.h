#pragma once
// The application tests' world: a new user of their own (registry, home,
// documents, temporary, runtime and installation data folders in a fresh
// temporary folder), the program's modules and plug-ins from the build,
// every message box recorded and answered instead of shown, a display and
// memory that pass the start-up checks, and the start-up seams back at
// their stand-ins. Start runs InitInstance as the framework does, and Stop
// closes what it opened and runs ExitInstance.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/testing/ScopedEnvironment.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Win/Controls/MessageBoxHook.h"
#include "Platform/Win/Gdi/SurfaceDc.h"
#include "Platform/Win/User/tests/UserTestSupport.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Document/SBDocHost.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/KestrelonAppSeams.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/ShellJoin.h"

namespace app_test {

namespace fs = std::filesystem;

struct RecordedBox {
    std::string text;
    std::string caption;
    bool plain; // a MessageBoxA, not a framework message box
};

class AppTest : public user_test::UserTest {
public:
    // Sets `name` to the folder `relative` of the test's root.
    void Set(const char* name, const char* relative) { m_environment.Set(name, (m_root / relative).c_str()); }

protected:
    void SetUp() override
    {
        UserTest::SetUp();
        char pattern[] = "/tmp/kestrelon-app-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        for (const char* folder : {"registry", "home/Documents", "tmp", "run", "data"})
            fs::create_directories(m_root / folder);
        for (const char* folder : {"Storyboards", "CapTemplates", "ProdTemplates"})
            fs::create_directories(m_root / "data/QOR/Kestrelon" / folder);
        std::ofstream(m_root / "data/QOR/Kestrelon/Storyboards/Sample.sbd") << "sample";
        std::ofstream(m_root / "data/QOR/Kestrelon/ProdTemplates/ProdTemplate.tpl") << "templates";
        std::ofstream(m_root / "data/QOR/Kestrelon/CapTemplates/CapTemplate.tpl") << "capture templates";
        Set("KESTRELON_REGISTRY_DIR", "registry");
        Set("HOME", "home");
        Set("XDG_DOCUMENTS_DIR", "home/Documents");
        Set("XDG_CONFIG_HOME", "home/.config");
        Set("TMPDIR", "tmp");
        Set("XDG_RUNTIME_DIR", "run");
        Set("KESTRELON_DATA_DIR", "data");
        m_environment.Set("KESTRELON_MODULE_DIR", KESTRELON_PROGRAM_MODULES);
        win::RegistryReset();
        // The removable drives come from a mount table of the test's own
        // (none unless a test writes some), and their reminder is off
        // unless a test turns it on.
        std::ofstream(m_root / "mounts");
        fs::create_directories(m_root / "sys/block");
        Set("KESTRELON_MOUNT_TABLE", "mounts");
        Set("KESTRELON_SYSFS_ROOT", "sys");
        WriteNumber(HKEY_CURRENT_USER, "Software\\QOR\\KESTRELO\\General Options", "Buz Nag", 0);
        ResetKestrelonAppSeams();
        win::gdi::SetDisplaySize(1024, 768);
        win::gdi::SetDisplayDepth(32, 96);
        win::SetMemoryStatusForTesting(nullptr);
        m_previousPlain = win::SetMessageBoxHook([this](HWND, LPCSTR text, LPCSTR caption, UINT) {
            m_boxes.push_back({text ? text : "", caption ? caption : "(null)", true});
            return IDOK;
        });
        m_previousFramework = AfxSetMessageBoxHandler([this](LPCSTR text, UINT type, UINT) {
            m_boxes.push_back({text ? text : "", "", false});
            return AfxDefaultMessageBoxButton(type);
        });
    }
    void TearDown() override
    {
        if (m_app)
            Stop();
        AfxSetMessageBoxHandler(m_previousFramework);
        win::SetMessageBoxHook(m_previousPlain);
        win::gdi::SetDisplayDepth(32, 96);
        win::SetMemoryStatusForTesting(nullptr);
        ResetKestrelonAppSeams();
        UserTest::TearDown();
        win::RegistryReset();
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    std::string Path(const std::string& relative) const { return (m_root / relative).string(); }
    std::string Documents() const { return Path("home/Documents/"); }

    // Makes the application and runs its start-up with `commandLine`.
    BOOL Start(const char* commandLine = "")
    {
        m_boxes.clear();
        m_app = std::make_unique<CKestrelonApp>();
        m_commandLine = commandLine;
        AfxWinInit(GetModuleHandleA(nullptr), nullptr, m_commandLine.data(), SW_SHOWNORMAL);
        m_started = m_app->InitInstance();
        user_test::PumpUntilIdle();
        return m_started;
    }
    // Closes the main window and runs the shutdown; its exit code.
    // Starts the program with the shell's windows joined; its main frame,
    // or null when it did not start.
    CSBWindow* StartMainFrame()
    {
        JoinShellWindows();
        return Start() ? dynamic_cast<CSBWindow*>(m_app->m_pMainWnd) : nullptr;
    }
    int Stop()
    {
        if (m_app->m_pMainWnd && m_app->m_pMainWnd->m_hWnd)
            m_app->m_pMainWnd->DestroyWindow();
        const int code = m_app->ExitInstance();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        m_app.reset();
        return code;
    }

    // Runs `steps` one per timer tick while `body` runs a modal loop, each
    // once the body's window is up and active; a step not taken within its
    // bound, or a window left open after the last, fails the test and the
    // body's windows are ended.
    template <class Body>
    auto RunWith(std::vector<std::function<void()>> steps, Body body)
    {
        display_test::ScriptRun run(display_test::Steps(steps));
        return body();
    }
    static void PressKey(UINT key)
    {
        win::user::InjectKey(key, true);
        win::user::InjectKey(key, false);
    }
    static void ClickControl(int id)
    {
        HWND control = GetDlgItem(GetActiveWindow(), id);
        RECT r{};
        GetWindowRect(control, &r);
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        using win::user::MouseButton;
        win::user::InjectMouseMove(centre);
        win::user::InjectMouseButton(MouseButton::Left, true, centre);
        win::user::InjectMouseButton(MouseButton::Left, false, centre);
    }
    static void FocusControl(int id) { SetFocus(GetDlgItem(GetActiveWindow(), id)); }

    // The colours of a window's pixels, every second pixel each way.
    static size_t WindowColours(HWND window)
    {
        RECT r{};
        GetWindowRect(window, &r);
        HDC dc = GetWindowDC(window);
        std::set<COLORREF> colours;
        for (int y = 0; y < r.bottom - r.top; y += 2)
            for (int x = 0; x < r.right - r.left; x += 2)
                colours.insert(GetPixel(dc, x, y));
        ReleaseDC(window, dc);
        return colours.size();
    }
    // Runs `show` (a modal window), checks the window it shows for size and
    // colours, keeps it as `file` and closes it with `closingKey`.
    template <class Show>
    void ExpectKeptAsPicture(const std::string& file, Show show, UINT closingKey = VK_RETURN)
    {
        RECT r{};
        size_t colours = 0;
        bool saved = false;
        RunWith({[] {},
                 [&] {
                     const HWND window = GetActiveWindow();
                     GetWindowRect(window, &r);
                     colours = WindowColours(window);
                     saved = display::SaveWindowPng(window, file);
                 },
                 [closingKey] { PressKey(closingKey); }},
                show);
        EXPECT_GT(r.right - r.left, 200);
        EXPECT_GT(r.bottom - r.top, 80);
        EXPECT_GT(colours, 4u);
        EXPECT_TRUE(saved);
    }

    // A registry value as text ("" when missing), and a DWORD (-1 missing).
    static std::string ReadString(HKEY root, const char* key, const char* name)
    {
        char value[1024] = {};
        DWORD size = sizeof value - 1;
        DWORD type = 0;
        HKEY opened = nullptr;
        if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return {};
        LONG result = RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(opened);
        return result == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : std::string();
    }
    static long long ReadNumber(HKEY root, const char* key, const char* name)
    {
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        HKEY opened = nullptr;
        if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return -1;
        LONG result = RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(opened);
        return result == ERROR_SUCCESS ? static_cast<long long>(value) : -1;
    }
    static void WriteValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY created = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(created, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(created);
    }
    static void WriteString(HKEY root, const char* key, const char* name, const std::string& value)
    {
        WriteValue(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
    }
    static void WriteNumber(HKEY root, const char* key, const char* name, DWORD value)
    {
        WriteValue(root, key, name, REG_DWORD, &value, sizeof value);
    }

    display_test::ScopedEnvironment m_environment;
    fs::path m_root;
    std::unique_ptr<CKestrelonApp> m_app;
    std::string m_commandLine;
    BOOL m_started = FALSE;
    std::vector<RecordedBox> m_boxes;

    // Shows plain message boxes for real (for tests that answer them).
    void ShowPlainBoxes() { win::SetMessageBoxHook(m_previousPlain); }

private:
    win::MessageBoxHook m_previousPlain;
    AfxMessageBoxHandler m_previousFramework;
};

} // namespace app_test
