#pragma once
// Helpers of the library window tests: an application object whose profile
// lives in the test registry, a host window for the library window, a
// library window that records its seams, and the fixture that gives each
// test a library folder of its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win/User/tests/UserTestSupport.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItemView.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Library/tests/LibraryKindsTesting.h"

namespace library_test {

// The profile of the tests: HKCU\Software\QOR\Kestrelon Library Test.
inline CWinApp& TestApplication()
{
    static CWinApp* app = [] {
        CWinApp* existing = AfxGetApp();
        if (existing)
            return existing;
        auto* made = new CWinApp("Kestrelon Library Test");
        made->SetRegistryKey("QOR");
        return made;
    }();
    return *app;
}

// A library window whose seams record their calls.
class RecordingLibraryWnd : public CLibraryWnd {
public:
    void ImportMediaFiles() override { m_calls.push_back("import"); }
    void StartAudioConversion(const CString& path, int fromCD) override
    {
        m_calls.push_back("convert " + std::string(path) + " " + std::to_string(fromCD));
    }
    void OnLibraryCommand(UINT id) override
    {
        CLibraryWnd::OnLibraryCommand(id);
        m_calls.push_back("command " + std::to_string(id));
    }
    std::vector<std::string> m_calls;
};

class LibraryWindowTest : public LibraryKindsTest {
protected:
    LibraryWindowTest()
    {
        TestApplication().WriteProfileString("Library", nullptr, nullptr);
        TestApplication().WriteProfileString("Directories", nullptr, nullptr);
        m_host.m_strLibraryFolder = m_folder.File("").c_str();
        m_previousBox = AfxSetMessageBoxHandler([this](LPCSTR text, UINT, UINT) {
            m_messages.emplace_back(text);
            return IDOK;
        });
    }
    ~LibraryWindowTest() override
    {
        DestroyLibrary();
        if (m_parent.GetSafeHwnd())
            m_parent.DestroyWindow();
        AfxSetMessageBoxHandler(m_previousBox);
    }

    // A library window of a client of width x height in a host window.
    RecordingLibraryWnd& MakeLibrary(int width, int height)
    {
        if (!m_parent.GetSafeHwnd()) {
            EXPECT_TRUE(m_parent.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768,
                                          nullptr, nullptr));
        }
        m_library = std::make_unique<RecordingLibraryWnd>();
        EXPECT_TRUE(m_library->Create(&m_parent, CRect(0, 0, width, height), 100));
        user_test::PumpUntilIdle();
        return *m_library;
    }
    // A library window without a window: the file operations need none.
    RecordingLibraryWnd& MakeWindowless()
    {
        m_library = std::make_unique<RecordingLibraryWnd>();
        return *m_library;
    }
    void DestroyLibrary()
    {
        if (m_library && m_library->GetSafeHwnd())
            m_library->DestroyWindow();
        m_library.reset();
    }
    CString LibraryPath(const std::string& name) { return Path(name).c_str(); }

    CWnd m_parent;
    std::unique_ptr<RecordingLibraryWnd> m_library;
    AfxMessageBoxHandler m_previousBox;
    std::vector<std::string> m_messages;
};

} // namespace library_test
