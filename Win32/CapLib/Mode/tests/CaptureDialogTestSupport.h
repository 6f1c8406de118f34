#pragma once
// What the capture dialog's tests stand on: the real storyboard view of
// the panel tests with the capture mode in its mode table, the simulated
// devices, the plug-ins of capture and of reading a capture back registered, a capture
// folder and capture settings of the test's own, and a pump that runs the
// dialog in real time with keys going through PreTranslateMessage as the
// program's message loop sends them.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <chrono>
#include <filesystem>
#include <vector>
#include <functional>
#include <string>
#include <thread>

#include "Filters/Common/testing/PluginTesting.h"
#include "Platform/DShow/Filters/testing/SimulatedCapture.h"
#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"
#include "Win32/CapLib/Mode/CaptureModeDlg.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Toolkit/QKLToolBar.h"

namespace capture_dialog_test {

constexpr char kCaptureKey[] = "Software\\QOR\\KESTRELON\\Capture";
constexpr char kGeneralKey[] = "Software\\QOR\\KESTRELON\\Capture\\General";
constexpr char kTemplateSelectionKey[] = "Software\\QOR\\KESTRELON\\Capture\\Templates";
constexpr char kGeneralOptionsKey[] = "Software\\QOR\\KESTRELO\\General Options";

// The frame numbers the simulated card drew into the YUY2 pictures of an
// AVI whose frames are `width` x `height` (the "00db" and "00dc" chunks in
// file order; -1 for a picture without one).
inline std::vector<int64_t> AviFrameNumbers(const std::string& path, int width = 320, int height = 240)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int64_t> numbers;
    const size_t picture = static_cast<size_t>(width) * height * 2;
    std::vector<std::pair<size_t, size_t>> spans = {{0, bytes.size()}};
    while (!spans.empty()) {
        auto [at, end] = spans.back();
        spans.pop_back();
        std::vector<std::pair<size_t, size_t>> inner;
        while (at + 8 <= end) {
            const std::string id(reinterpret_cast<const char*>(&bytes[at]), 4);
            DWORD size = 0;
            std::memcpy(&size, &bytes[at + 4], 4);
            const size_t next = std::min(end, at + 8 + size + (size & 1));
            if (id == "RIFF" || id == "LIST")
                inner.emplace_back(at + 12, next);
            else if ((id == "00db" || id == "00dc") && size >= picture)
                numbers.push_back(capture_testing::ReadFrameNumber(MEDIASUBTYPE_YUY2, width, height, &bytes[at + 8]));
            at = next;
        }
        spans.insert(spans.end(), inner.rbegin(), inner.rend());
    }
    return numbers;
}

// A video template of the card at `width` x `height` YUY2, `interval`
// (100 ns) a frame: 15 frames a second unless told.
inline CCapAviSettings* CardFormat(LONG width, LONG height, REFERENCE_TIME interval = 666667)
{
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = interval;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 16;
    info.bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 2);
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_YUY2;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = info.bmiHeader.biSizeImage;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof info;
    type.pbFormat = reinterpret_cast<BYTE*>(&info);
    auto* settings = new CCapAviSettings;
    settings->SetMediaType(type);
    return settings;
}

// The names of the files in a folder, in order.
inline std::vector<std::string> Captures(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A DWORD under HKCU, 0xDEADBEEF when it cannot be read.
inline DWORD Dword(const char* key, const char* name)
{
    DWORD value = 0xDEADBEEF;
    ReadRegistryDword(HKEY_CURRENT_USER, key, name, &value);
    return value;
}

class CaptureDialogTest : public panel_test::PanelTest {
public:
    // The devices the test lists (the card and the audio input unless a
    // test names others) must be there before the view opens the mode.
    explicit CaptureDialogTest(const char* names = "dv=", const char* options = "") : m_devices(names, options) {}

    void SetUp() override
    {
        panel_test::PanelTest::SetUp();
        // The capture filters, and those that read a capture back as a scene.
        for (const char* module : {"Pellmark", "Quillet", "Chirpex", "Grabwell", "Reverbix", "Switcher", "Tessaly"})
            ASSERT_EQ(plugin_test::CallModuleEntry(std::string(KESTRELON_CAPLIB_PLUGIN_MODULES "/") + module + ".so",
                                                   "DllRegisterServer"),
                      S_OK)
                << module;
        capture_testing::ResetSimulatedDevices();
        captureFolder = files.Path() + "/captures/";
        std::filesystem::create_directories(captureFolder);
        SetString(kGeneralKey, "Path", captureFolder);
        m_previousServices = CShellServices::Set(&m_services);
        m_services.captureFolder = captureFolder;
        // The capture template store the panel makes lives in the test's
        // template folder, and starts without a remembered selection.
        templateFolder = files.Path() + "/templates/";
        std::filesystem::create_directories(templateFolder);
        m_services.templateFolder = templateFolder;
        RegDeleteTreeA(HKEY_CURRENT_USER, kTemplateSelectionKey);
        SetDword(kGeneralKey, "Prompt Before", 0);
        SetDword(kGeneralKey, "Add Files", 3);
        JoinCaptureMode();
    }
    void TearDown() override
    {
        if (view)
            view->Modes().SetMode(EditingMode::None);
        panel_test::Pump();
        CQORCaptureModeDlg::SetTickSource(nullptr);
        CQORCaptureModeDlg::SetFreeSpaceSource(nullptr);
        CQORCaptureModeDlg::SetLibraryHandOver(nullptr);
        CQORCaptureModeDlg::SetSettingsSheetRunner(nullptr);
        capture_testing::ResetSimulatedDevices();
        CShellServices::Set(m_previousServices);
        panel_test::PanelTest::TearDown();
    }

    static void SetString(const char* key, const char* name, const std::string& value)
    {
        HKEY opened = panel_test::CreateKey(HKEY_CURRENT_USER, key);
        panel_test::SetString(opened, name, value);
        RegCloseKey(opened);
    }
    static void SetDword(const char* key, const char* name, DWORD value)
    {
        HKEY opened = panel_test::CreateKey(HKEY_CURRENT_USER, key);
        panel_test::SetDword(opened, name, value);
        RegCloseKey(opened);
    }

    // Enters the capture mode (Ctrl held as it opens when asked) and waits
    // for the delayed initialisation.
    CQORCaptureModeDlg* Open(bool control = false)
    {
        if (control)
            win::user::InjectKey(VK_CONTROL, true);
        view->Modes().SetMode(CQORCaptureModeDlg::kMode);
        if (control)
            win::user::InjectKey(VK_CONTROL, false);
        auto* dialog = dynamic_cast<CQORCaptureModeDlg*>(view->Modes().GetModePanelOf(CQORCaptureModeDlg::kMode));
        if (!dialog)
            return nullptr;
        PumpUntil([&] { return dialog->GetCapture() != nullptr; }, 10000);
        PumpFor(100);
        return dialog;
    }

    // Runs the thread's messages for `milliseconds` of real time, keys
    // offered to PreTranslateMessage first.
    void PumpFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            PumpOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }
    // Pumps until `done` or the limit; whether it came.
    bool PumpUntil(const std::function<bool()>& done, int limitMilliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            PumpOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    static void PumpOnce()
    {
        MSG msg;
        for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (AfxGetApp() && AfxGetApp()->PreTranslateMessage(&msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // Starts with `button`, lets the capture run, stops with the same
    // button; the capture's path.
    std::string CaptureWith(CQORCaptureModeDlg* dialog, int button, int milliseconds)
    {
        Press(dialog, button);
        EXPECT_TRUE(dialog->IsCapturing()) << button;
        const std::string path = static_cast<LPCSTR>(dialog->GetCaptureFileName());
        PumpFor(milliseconds);
        Press(dialog, button);
        EXPECT_FALSE(dialog->IsCapturing());
        return path;
    }

    // Runs `body` (which opens modal dialogs) while each step waits for its
    // condition and then acts, in order; a step not taken within its bound,
    // or a dialog left open after the last step, fails the test and the
    // body's dialogs are ended.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    static void RunModal(std::vector<Step> steps, const std::function<void()>& body)
    {
        std::vector<display_test::ScriptStep> script;
        for (Step& step : steps)
            script.push_back({std::move(step.act), std::move(step.ready), {}});
        display_test::ScriptRun run(std::move(script));
        body();
        EXPECT_TRUE(run.Failed() || run.Left() == 0) << run.Left() << " steps never ran";
    }
    // The active dialog's window when it is a dialog of `templateCaption`.
    static HWND DialogTitled(const char* caption)
    {
        HWND active = panel_test::ActiveDialog();
        char text[128] = {};
        if (active)
            ::GetWindowTextA(active, text, sizeof(text));
        return active && std::string(text) == caption ? active : nullptr;
    }
    static void Click(HWND dialog, int id)
    {
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
    }

    // A click of the left button at `at` (screen coordinates), as the user
    // gives it: queued for the loop that runs.
    static void ClickAt(POINT at)
    {
        win::user::InjectMouseMove(at);
        win::user::InjectMouseButton(win::user::MouseButton::Left, true, at);
        win::user::InjectMouseButton(win::user::MouseButton::Left, false, at);
    }
    // A click in the middle of a window, or of a dialog's item.
    static void ClickOn(HWND window)
    {
        RECT r{};
        ::GetWindowRect(window, &r);
        ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    static void ClickItem(HWND dialog, int id) { ClickOn(::GetDlgItem(dialog, id)); }
    // A click on tab `index` of a property sheet.
    static void ClickTab(HWND sheet, int index)
    {
        HWND tabs = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        RECT r{};
        ::SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        ::MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT*>(&r), 2);
        ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // A key pressed with Ctrl held.
    static void PressWithControl(UINT key)
    {
        win::user::InjectKey(VK_CONTROL, true);
        win::user::InjectKey(key, true);
        win::user::InjectKey(key, false);
        win::user::InjectKey(VK_CONTROL, false);
    }

    // A button of the dialog pressed with the mouse's command.
    static void Press(CQORCaptureModeDlg* dialog, int id)
    {
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                            reinterpret_cast<LPARAM>(::GetDlgItem(dialog->GetSafeHwnd(), id)));
    }
    static bool Enabled(CQORCaptureModeDlg* dialog, int id)
    {
        HWND item = ::GetDlgItem(dialog->GetSafeHwnd(), id);
        return item && ::IsWindowEnabled(item);
    }
    static bool Visible(CQORCaptureModeDlg* dialog, int id)
    {
        HWND item = ::GetDlgItem(dialog->GetSafeHwnd(), id);
        return item && ::IsWindowVisible(item);
    }
    static std::string ItemText(CQORCaptureModeDlg* dialog, int id)
    {
        char text[256] = {};
        ::GetDlgItemTextA(dialog->GetSafeHwnd(), id, text, sizeof(text));
        return text;
    }
    // The status pane under the preview.
    std::string Status() const
    {
        return view->GetStatusBar() ? view->GetStatusBar()->GetLabel(0).GetString() : std::string();
    }
    CaptureGraphMode PreviewMode(CQORCaptureModeDlg* dialog) const
    {
        CaptureGraphMode mode{-1};
        if (dialog->GetCapture())
            dialog->GetCapture()->GetMode(&mode);
        return mode;
    }
    // The live picture as the preview window shows it, its video
    // rectangle in `video`; false when it cannot be read.
    bool PreviewPicture(std::vector<DWORD>* pixels, LONG* width, LONG* height, CRect* video)
    {
        const std::string shot = files.File("preview.png");
        if (!display::SaveWindowPng(view->GetPreviewArea()->GetVideoPlayerHwnd(), shot))
            return false;
        if (!display::ReadPng(shot, pixels, width, height) || pixels->empty())
            return false;
        *video = view->GetPreviewArea()->GetVideoRect();
        return true;
    }
    // The media path of the storyboard's last scene, empty without one.
    std::string LastStoryboardScene() const
    {
        Storyboard* board = document->GetStoryboard();
        const INT last = board->GetLastIndex();
        for (INT slot = last; slot >= 0; --slot) {
            StoryboardItem* item = board->GetItem(slot);
            if (item && item->GetKind() == StoryboardItem::kKindScene)
                return static_cast<Scene*>(item)->GetMediaPath();
        }
        return "";
    }
    bool InLibrary(const std::string& path) const
    {
        return view->GetLibrary() && view->GetLibrary()->IsInLibrary(path.c_str());
    }

    // The application's capture folder ("Path" expanded) is the test's.
    class Services : public CShellServices {
    public:
        CString GetStandardDirectory(LPCSTR kind) override
        {
            if (std::string(kind) == "CAPTURE")
                return captureFolder.c_str();
            return std::string(kind) == "TEMPLATE" ? CString(templateFolder.c_str()) : CString();
        }
        std::string captureFolder;
        std::string templateFolder;
    };

    static std::string Messages()
    {
        std::string all;
        for (const std::string& text : panel_test::ShownMessages())
            all += "[" + text + "] ";
        return all;
    }

    capture_test::SimulatedDevices m_devices;
    std::string captureFolder;
    std::string templateFolder;
    Services m_services;
    CShellServices* m_previousServices = nullptr;
};

} // namespace capture_dialog_test
