#pragma once
// The template pages' test fixture: the program's resource modules and
// skin on the headless desktop, the capture plug-ins registered, a capture
// manager on the simulated devices with a template store on a folder of
// the test's own, a test sheet with the video and audio template pages
// run by steps, and helpers that work a dialog's controls as a user does.
// A source controller of the test's own stands in for the device's
// standard and frame sizes where a test needs them.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Filters/Common/testing/PluginTesting.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Platform/Vfw/Vfw.h"
#include "Win32/CapLib/Core/AudioTemplatePage.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/CapLib/Core/QORCaptureSettings.h"
#include "Win32/CapLib/Core/QORVideoAdjust.h"
#include "Win32/CapLib/Core/TemplatePageSupport.h"
#include "Win32/CapLib/Core/VideoTemplatePage.h"
#include "Win32/CapLib/Core/tests/CapTemplateTestSupport.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"
#include "Win32/Toolkit/NumericEdit.h"
#include "Win32/Toolkit/SkinnedPropertySheet.h"
#include "Win32/Toolkit/tests/DialogTestSupport.h"

namespace pages_test {

using namespace captemplate_test;
namespace fs = std::filesystem;

constexpr char kCaptureKey[] = "Software\\QOR\\KESTRELON\\TemplatePagesTest";
// Every MPEG frame size of the size table.
constexpr int kEverySize = 0x70707;

// A device's standard and capture formats as a source controller reports
// them.
class TestSourceCtrl : public QORVideoSourceCtrl {
public:
    TestSourceCtrl(LONG standard, int sizeMask) : m_standard(standard), m_sizeMask(sizeMask) {}
    HRESULT GetStandard(LONG* standard) override
    {
        *standard = m_standard;
        return S_OK;
    }
    HRESULT GetCaptureFormats(int* subtype, int* sizeMask) override
    {
        *subtype = 0;
        *sizeMask = m_sizeMask;
        return S_OK;
    }

private:
    LONG m_standard;
    int m_sizeMask;
};

class TestCapture : public QORCapture {
public:
    using QORCapture::m_nDeviceKind;
    using QORCapture::m_pSourceCtrl;
    using QORCapture::m_Settings;
};

using Step = std::function<void(HWND)>;

inline HWND Active() { return display_test::WindowOnTop(); }
inline HWND CurrentPage(HWND sheet)
{
    return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}
inline void Click(HWND dialog, int id)
{
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}
inline void ChooseRow(HWND dialog, int id, int row)
{
    HWND list = ::GetDlgItem(dialog, id);
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}
inline bool Choose(HWND dialog, int id, const char* text)
{
    const LRESULT row = ::SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(text));
    if (row < 0)
        return false;
    ChooseRow(dialog, id, static_cast<int>(row));
    return true;
}
inline std::vector<std::string> Items(HWND dialog, int id)
{
    std::vector<std::string> items;
    const int count = static_cast<int>(::SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[300] = {};
        ::SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    return items;
}
inline std::string Chosen(HWND dialog, int id)
{
    const LRESULT row = ::SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    if (row < 0)
        return "<none>";
    char text[300] = {};
    ::SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    return text;
}
inline std::string Text(HWND window, int id = 0)
{
    char text[1200] = {};
    if (id)
        ::GetDlgItemTextA(window, id, text, sizeof text);
    else
        ::GetWindowTextA(window, text, sizeof text);
    return text;
}
inline void SetText(HWND dialog, int id, const std::string& text) { ::SetDlgItemTextA(dialog, id, text.c_str()); }
inline bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }
inline bool Visible(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }
template <class Page>
Page* PageObject(HWND page)
{
    return dynamic_cast<Page*>(CWnd::FromHandlePermanent(page));
}

class TemplatePagesTest : public dialog_test::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        for (const char* module : {"Quillet.so", "Chirpex.so"})
            ASSERT_EQ(plugin_test::CallModuleEntry(std::string(KESTRELON_CAPLIB_PLUGIN_MODULES) + "/" + module,
                                                   "DllRegisterServer"),
                      S_OK);
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            RegDeleteTreeA(root, kSelectionKey);
            RegDeleteTreeA(root, kDirectoriesKey);
        }
        RegDeleteTreeA(HKEY_CURRENT_USER, kCaptureKey);
        m_previousBoxes = AfxSetMessageBoxHandler([this](LPCSTR text, UINT, UINT) {
            m_boxes.emplace_back(text ? text : "");
            return m_answer;
        });
    }
    void TearDown() override
    {
        m_capture.reset();
        m_store.reset();
        AfxSetMessageBoxHandler(m_previousBoxes);
        SetWizardDecimalSeparator(0);
        RegDeleteTreeA(HKEY_CURRENT_USER, kCaptureKey);
        for (const char* module : {"Quillet.so", "Chirpex.so"})
            plugin_test::CallModuleEntry(std::string(KESTRELON_CAPLIB_PLUGIN_MODULES) + "/" + module,
                                         "DllUnregisterServer");
        DialogTest::TearDown();
    }
    const char* ModuleFolder() const override { return KESTRELON_PROGRAM_MODULES; }

    // The simulated card (with a preview pin, so that the compressors can
    // be tried on its capture pin while it previews; "pal" among the
    // options for a PAL card) and audio input, a store on the test's folder
    // reported the devices; with a standard (0 none, -1 no controller), a
    // source controller that reports it and `sizeMask`. The DV camcorder
    // is listed only when `names` leaves it.
    void Open(const char* options = "", long standard = -1, int sizeMask = kEverySize, const char* names = "dv=")
    {
        const std::string chosen = std::string("preview") + (options[0] ? "," : "") + options;
        m_devices = std::make_unique<capture_test::SimulatedDevices>(names, chosen.c_str());
        m_store = std::make_unique<CCapTemplate>((m_folder.Path() + "/").c_str());
        m_store->Load();
        m_capture = std::make_unique<TestCapture>();
        RECT rect{0, 0, 320, 240};
        ASSERT_EQ(m_capture->Init(kCaptureKey, nullptr, &rect), S_OK);
        m_capture->m_Settings.m_bPromptBefore = FALSE;
        m_capture->SetCaptureTemplate(m_store.get());
        ASSERT_TRUE(SUCCEEDED(m_capture->SelectDevice()));
        if (standard >= 0) {
            delete m_capture->m_pSourceCtrl;
            m_capture->m_pSourceCtrl = new TestSourceCtrl(standard, sizeMask);
            // The device is reported again with what the controller says.
            ASSERT_TRUE(SUCCEEDED(m_capture->SelectDevice()));
        }
    }
    // The device's capture format made `width` x `height` YUY2 (or RGB24).
    void SetDeviceFormat(LONG width, LONG height, bool rgb = false)
    {
        AM_MEDIA_TYPE* type = nullptr;
        ASSERT_TRUE(SUCCEEDED(m_capture->GetVideoFormat(&type)));
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        info->bmiHeader.biWidth = width;
        info->bmiHeader.biHeight = height;
        info->bmiHeader.biBitCount = rgb ? 24 : 16;
        info->bmiHeader.biCompression = rgb ? BI_RGB : MEDIASUBTYPE_YUY2.Data1;
        info->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * (rgb ? 3 : 2));
        type->subtype = rgb ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_YUY2;
        type->lSampleSize = info->bmiHeader.biSizeImage;
        m_capture->StopGraph();
        EXPECT_EQ(m_capture->SetVideoFormat(type), S_OK);
        m_capture->RestartGraph();
        DeleteMediaType(type);
    }
    // A sheet with the two template pages, run with one step per tick;
    // each step gets the sheet. The last step's sheet is closed.
    INT_PTR RunPages(std::vector<Step> steps)
    {
        KLPropertySheet sheet("Capture Settings");
        sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
        CVideoTemplatePage video(m_store.get(), m_capture.get());
        CAudioTemplatePage audio(m_store.get());
        sheet.AddPage(&video);
        sheet.AddPage(&audio);
        std::vector<std::function<void()>> wrapped;
        for (auto& step : steps)
            wrapped.push_back([&sheet, step] { step(sheet.m_hWnd); });
        wrapped.push_back([&sheet] { Click(sheet.m_hWnd, IDCANCEL); });
        return RunWith(std::move(wrapped), [&] { return sheet.DoModal(); });
    }
    // Captures for `seconds` after the capture stream started.
    void CaptureFor(double seconds)
    {
        ASSERT_EQ(m_capture->StartCapture(false), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500 + static_cast<int>(seconds * 1000)));
        ASSERT_EQ(m_capture->StopCapture(), S_OK);
    }
    std::string Path(const char* name) const { return m_folder.File(name); }
    // The build's factory file as the installed default file.
    void InstallDefaultFile()
    {
        fs::create_directories(m_folder.File("factory"));
        const std::string file = m_folder.File("factory/CapTemplate.tpl");
        fs::copy_file(KESTRELON_DEFAULT_CAPTEMPLATE, file, fs::copy_options::overwrite_existing);
        WriteString(HKEY_LOCAL_MACHINE, kDirectoriesKey, "Default CapTemplate", file);
    }

    testing_support::TempDir m_folder;
    std::unique_ptr<capture_test::SimulatedDevices> m_devices;
    std::unique_ptr<CCapTemplate> m_store;
    std::unique_ptr<TestCapture> m_capture;
    std::vector<std::string> m_boxes;
    int m_answer = IDYES;
    AfxMessageBoxHandler m_previousBoxes;
};

} // namespace pages_test
