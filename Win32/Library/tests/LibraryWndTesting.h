#pragma once
// Helpers of the library window tests: an application object whose profile
// lives in the test registry, a host window for the library window, a
// library window that records its seams, and the fixture that gives each
// test a library folder of its own.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win/Kernel/Memory.h"
#include "Platform/Win/Shell/Shell.h"
#include "Platform/Win/User/tests/UserTestSupport.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItemView.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Library/TemplateBrowserDlg.h"
#include "Win32/Library/tests/LibraryKindsTesting.h"
#include "Win32/Toolkit/MessageDlg.h"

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

// One scripted answer of a file dialog: the result and the chosen paths
// (several for a multi-select dialog).
struct FileDialogAnswer {
    INT_PTR result = IDCANCEL;
    std::vector<std::string> paths;
};

// What a file dialog was opened with.
struct FileDialogSeen {
    BOOL open;
    DWORD flags;
    std::string defaultExtension;
    std::string fileName;
    std::string filter;
    std::string initialFolder;
    DWORD bufferSize;
    HWND owner;
};

// A library window whose seams record their calls and whose dialogs and
// devices answer from scripts.
class RecordingLibraryWnd : public CLibraryWnd {
public:
    INT_PTR RunFileDialog(CFileDialog& dialog) override
    {
        OPENFILENAMEA& ofn = dialog.m_ofn;
        std::string filter;
        for (LPCSTR at = ofn.lpstrFilter; at && *at; at += std::strlen(at) + 1)
            filter += std::string(at) + "|";
        // The caller's flags, without the two the framework adds.
        const DWORD flags = ofn.Flags & ~static_cast<DWORD>(OFN_EXPLORER | OFN_ENABLEHOOK);
        m_fileDialogs.push_back({dialog.m_bOpenFileDialog, flags, ofn.lpstrDefExt ? ofn.lpstrDefExt : "",
                                 ofn.lpstrFile ? ofn.lpstrFile : "", filter,
                                 ofn.lpstrInitialDir ? ofn.lpstrInitialDir : "", ofn.nMaxFile, ofn.hwndOwner});
        if (m_fileAnswers.empty())
            return IDCANCEL;
        const FileDialogAnswer answer = m_fileAnswers.front();
        m_fileAnswers.pop_front();
        // The dialog's own buffer takes the names as the real dialog writes
        // them: one full path, or the folder and the names after it.
        std::string written;
        if (answer.paths.size() == 1) {
            written = answer.paths[0];
            written.push_back('\0');
        } else if (!answer.paths.empty()) {
            const std::string first = answer.paths[0];
            written = first.substr(0, first.rfind('/'));
            written.push_back('\0');
            for (const std::string& path : answer.paths) {
                written += path.substr(path.rfind('/') + 1);
                written.push_back('\0');
            }
        }
        written.push_back('\0');
        if (written.size() <= ofn.nMaxFile)
            std::memcpy(ofn.lpstrFile, written.data(), written.size());
        return answer.result;
    }
    INT_PTR RunMessageDialog(CMessageDlg& dialog) override
    {
        m_questions.emplace_back(static_cast<LPCSTR>(dialog.m_strText));
        dialog.m_nRemember = m_nRelinkForAll;
        return m_nRelinkAnswer;
    }
    bool CanOpenWaveOut() override { return m_bWaveOut; }
    void AddDroppedFiles(HDROP drop) override
    {
        m_calls.push_back("dropped " + std::to_string(::DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0)));
        CLibraryWnd::AddDroppedFiles(drop);
    }
    void ImportMediaFiles() override
    {
        if (m_bRealImport)
            CLibraryWnd::ImportMediaFiles();
        else
            m_calls.push_back("import");
    }
    void StartAudioConversion(const CString& path, int fromCD) override
    {
        m_calls.push_back("convert " + std::string(path) + " " + std::to_string(fromCD));
    }
    void OnLibraryCommand(UINT id) override
    {
        CLibraryWnd::OnLibraryCommand(id);
        m_calls.push_back("command " + std::to_string(id));
    }
    // The template browser: recorded, then run by the test's function, or
    // cancelled without one.
    INT_PTR RunTemplateBrowser(CTemplateBrowserDlg& dialog) override
    {
        m_calls.push_back("template browser");
        return m_browse ? m_browse(dialog) : IDCANCEL;
    }
    std::function<INT_PTR(CTemplateBrowserDlg&)> m_browse;
    std::vector<std::string> m_calls;
    std::deque<FileDialogAnswer> m_fileAnswers;
    std::vector<FileDialogSeen> m_fileDialogs;
    std::vector<std::string> m_questions;
    INT_PTR m_nRelinkAnswer = 2;
    int m_nRelinkForAll = 0;
    bool m_bWaveOut = true;
    bool m_bRealImport = false;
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

    // The scene-list file of `media` by the program's rule
    // (CLibraryWnd::SceneListPathOf: beside the file, the dots of its name
    // underscores).
    static std::string SceneList(const std::string& media)
    {
        return static_cast<LPCSTR>(CLibraryWnd::SceneListPathOf(media.c_str()));
    }

    // The host window of the desktop's size that library windows go in.
    CWnd& Host()
    {
        if (!m_parent.GetSafeHwnd()) {
            EXPECT_TRUE(m_parent.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768,
                                          nullptr, nullptr));
        }
        return m_parent;
    }
    // A library window of a client of width x height in a host window.
    RecordingLibraryWnd& MakeLibrary(int width, int height)
    {
        Host();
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

// The command tests: one library window made on first use, items put into
// its categories, and shell file lists.
class LibraryCommandTest : public LibraryWindowTest {
protected:
    RecordingLibraryWnd& Library()
    {
        if (!m_library)
            MakeLibrary(500, 400);
        return *m_library;
    }
    CLibraryCategory* Shown() { return Library().GetItemView()->GetCategory(); }
    // Adds an item to the category and shows it; `select` selects it.
    CLibraryItem* Put(LPCSTR category, CLibraryItem* item, bool select)
    {
        Library().ShowCategory(category);
        Shown()->InsertItem(item, -1, false);
        if (select)
            item->ModifyFlags(CLibraryItem::kSelected, 0);
        return item;
    }
    CLibraryItem* PutStill(const std::string& name, bool select)
    {
        return Put("Video", new CLibrarySceneItem(Still(name).c_str(), nullptr), select);
    }
    std::vector<std::string> Paths(LPCSTR category)
    {
        std::vector<std::string> paths;
        CLibraryCategory* each = Library().GetCategory(category);
        for (int i = 0; i < each->GetCount(); ++i)
            paths.emplace_back(static_cast<LPCSTR>(each->GetAt(i)->GetPath()));
        return paths;
    }
    // A shell file list of `names` (ANSI or UTF-16).
    static HGLOBAL FileList(const std::vector<std::string>& names, bool wide = false)
    {
        std::string bytes(20, '\0');
        DROPFILES header{};
        header.pFiles = 20;
        header.fWide = wide;
        std::memcpy(bytes.data(), &header, 20);
        for (const std::string& name : names) {
            for (char c : name) {
                bytes.push_back(c);
                if (wide)
                    bytes.push_back('\0');
            }
            bytes.append(wide ? 2 : 1, '\0');
        }
        bytes.append(wide ? 2 : 1, '\0');
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(::GlobalLock(block), bytes.data(), bytes.size());
        ::GlobalUnlock(block);
        return block;
    }
    void Drop(const std::vector<std::string>& names, bool wide = false)
    {
        HGLOBAL block = FileList(names, wide);
        Library().AddDroppedFiles(reinterpret_cast<HDROP>(block));
        ::GlobalFree(block);
    }
};

} // namespace library_test
