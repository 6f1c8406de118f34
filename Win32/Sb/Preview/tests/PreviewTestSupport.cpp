/*
 * Sets up what preview tests run in. The suite starts the headless display before it registers the
 * filter modules; each test then loads the resource modules, diverts message boxes into m_boxes
 * and makes its own folder, which TearDown undoes. HostWindow gathers messages in m_received for
 * Of to pick by number, and Pump delivers the posted ones.
 */
#include "Win32/Sb/Preview/tests/PreviewTestSupport.h"

#include "Win32/Sb/Media/tests/GraphTestSupport.h"

namespace preview_test {

bool HostWindow::Make(int x, int y, int width, int height)
{
    LPCSTR windowClass = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW),
                                             static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
    return CreateEx(0, windowClass, "Preview host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y, width, height,
                    nullptr, nullptr) != FALSE;
}

HostWindow::~HostWindow()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

std::vector<Received> HostWindow::Of(UINT message) const
{
    std::vector<Received> found;
    for (const Received& r : m_received)
        if (r.message == message)
            found.push_back(r);
    return found;
}

LRESULT HostWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages from WM_USER up end here with the test's answer; the key messages below are
    // recorded but still reach CWnd.
    if (message >= WM_USER) {
        m_received.push_back({message, wParam, lParam});
        return answer;
    }
    if (message == WM_KEYDOWN || message == WM_CHAR)
        m_received.push_back({message, wParam, lParam});
    return CWnd::WindowProc(message, wParam, lParam);
}

void Pump()
{
    MSG msg;
    // The cap of 10000 ends the loop even if handlers keep posting.
    for (int i = 0; i < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void PreviewTest::SetUpTestSuite()
{
    ASSERT_TRUE(display::Start(display::Backend::Headless));
    for (const char* module : {"Generic", "Tessaly", "Grabwell", "Reverbix", "Switcher", "Quillet"})
        ASSERT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
}

void PreviewTest::SetUp()
{
    m_modules = std::make_unique<testing_support::LoadedResourceModules>(KESTRELON_PROGRAM_MODULES);
    ASSERT_TRUE(m_modules->IsLoaded());
    m_previousBoxes = AfxSetMessageBoxHandler([this](LPCSTR text, UINT, UINT) {
        m_boxes.emplace_back(text);
        return IDOK;
    });
    // The process id keeps test processes running at once out of each other's folders.
    m_dir = std::filesystem::temp_directory_path() /
            ("kestrelon-preview-" + std::to_string(GetCurrentProcessId()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_dir);
}

void HostedPreviewTest::SetUp()
{
    PreviewTest::SetUp();
    ASSERT_TRUE(m_host.Make(20, 20, 400, 300));
}

void PreviewTest::TearDown()
{
    // The handler captures this fixture, so it must be replaced before the fixture is destroyed.
    AfxSetMessageBoxHandler(m_previousBoxes);
    m_modules.reset();
    // With an error code passed, a folder that cannot be removed does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

} // namespace preview_test
