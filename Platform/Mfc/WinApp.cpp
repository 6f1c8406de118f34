/*
 * Runs a program around one global application object, which its constructor publishes in g_app
 * and its destructor withdraws. AfxWinMain sets the order: AfxWinInit fills in the instance,
 * command line and missing names, then come InitApplication, InitInstance and Run. The profile
 * calls open their registry keys afresh each time and close them on return. Document and recent
 * file requests are passed to m_pDocManager and m_pRecentFileList, either of which may be null
 * when the program uses no such feature.
 */
#include "Platform/Mfc/WinApp.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Mfc/AfxRes.h"
#include "Platform/Mfc/AfxResources.h"
#include "Platform/Mfc/DocManager.h"
#include "Platform/Mfc/Private/AfxState.h"
#include "Platform/Win/Kernel/Modules.h"
#include "Platform/Win/User/Extensions.h"

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

std::atomic<CWinApp*> g_app{nullptr};

LPCSTR Duplicate(LPCSTR text) { return text ? strdup(text) : nullptr; }

// Frees before it copies, so text must not point into the old value of the same field. A null text
// just clears the field.
void Replace(LPCSTR& field, LPCSTR text)
{
    std::free(const_cast<char*>(field));
    field = Duplicate(text);
}

struct DefaultIcon {
    UINT buttons;
    UINT icon;
};

// The icon a box gets when its type names none.
constexpr DefaultIcon kDefaultIcons[] = {
    {MB_OK, MB_ICONEXCLAMATION},
    {MB_OKCANCEL, MB_ICONEXCLAMATION},
    {MB_YESNO, MB_ICONQUESTION},
    {MB_YESNOCANCEL, MB_ICONQUESTION},
};

// "-x" is a flag; so is "/word", but not a path such as "/tmp/a.ksb".
bool IsFlag(const CString& argument)
{
    LPCSTR text = argument;
    if (text[0] == '-')
        return text[1] != '\0';
    if (text[0] != '/' || text[1] == '\0')
        return false;
    // Any character that is not a letter makes it a path: "/p" is a flag, while "/tmp/a.ksb" stops
    // at its second slash.
    for (LPCSTR p = text + 1; *p; ++p)
        if (!std::isalpha(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// Closes a registry key when it goes out of scope.
struct KeyHolder {
    HKEY key;
    ~KeyHolder()
    {
        if (key)
            ::RegCloseKey(key);
    }
};

} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, OnOpenRecentFile)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    m_pszAppName = Duplicate(lpszAppName);
    // The exchange installs this object and hands back the former one, which must be null: only
    // one application object may exist at a time.
    CWinApp* previous = g_app.exchange(this);
    AFX_CHECK(previous == nullptr);
    AfxGetThreadState()->pThread = this;
    m_nThreadID = ::GetCurrentThreadId();
}

CWinApp::~CWinApp()
{
    delete m_pDocManager;
    delete m_pRecentFileList;
    for (LPCSTR* field : {&m_pszAppName, &m_pszExeName, &m_pszHelpFilePath, &m_pszProfileName, &m_pszRegistryKey})
        Replace(*field, nullptr);
    CWinApp* self = this;
    // Clears the pointer only while it still names this object. A failed exchange writes the
    // current value into its first argument, hence the local copy of this.
    g_app.compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance()
{
    SaveStdProfileSettings();
    AfxDeleteTempMaps();
    // When the loop ended on WM_QUIT, wParam is the code given to PostQuitMessage.
    return static_cast<int>(m_msgCur.wParam);
}

int CWinApp::Run()
{
    // Without a main window nothing could ever end the loop.
    if (!m_pMainWnd)
        ::PostQuitMessage(0);
    return CWinThread::Run();
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    const BOOL more = CWinThread::OnIdle(lCount);
    // The document manager gets its turn on the first idle round, not on the repeats with a higher
    // count.
    if (lCount <= 0 && m_pDocManager)
        m_pDocManager->OnIdle();
    return more;
}

int CWinApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT)
{
    // A caller's own icon is kept. Otherwise MB_YESNO gains the question mark, and a type outside
    // the table, such as MB_RETRYCANCEL, stays without an icon. Adding an icon leaves the
    // MB_TYPEMASK bits alone, so at most one entry matches.
    if ((nType & MB_ICONMASK) == 0)
        for (const DefaultIcon& entry : kDefaultIcons)
            if ((nType & MB_TYPEMASK) == entry.buttons)
                nType |= entry.icon;
    CWnd* main = GetMainWnd();
    // With a dialog open over the main window, the last active popup is that dialog, so the box
    // appears above it and not behind it.
    HWND owner = main && main->m_hWnd ? ::GetLastActivePopup(main->m_hWnd) : ::GetActiveWindow();
    return ::MessageBoxA(owner, lpszPrompt, m_pszAppName, nType);
}

void CWinApp::DoWaitCursor(int nCode) { AfxDoWaitCursor(nCode); }

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey)
{
    Replace(m_pszRegistryKey, lpszRegistryKey);
    // Under a registry key the profile is named after the application.
    Replace(m_pszProfileName, m_pszAppName ? m_pszAppName : "");
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey)
{
    CString key;
    key.LoadString(nIDRegistryKey);
    SetRegistryKey(key);
}

HKEY CWinApp::GetAppRegistryKey()
{
    if (!m_pszRegistryKey || !m_pszProfileName)
        return nullptr;
    // Registry key "Maker" and profile name "Player" give Software\Maker\Player.
    const std::string path = std::string("Software\\") + m_pszRegistryKey + "\\" + m_pszProfileName;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_READ | KEY_WRITE, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Opens the section or creates it, so even reading from a missing section leaves an empty key
// behind. The application key is closed on return, while the returned key is the caller's to
// close; the profile calls put it in a KeyHolder, which also accepts null.
HKEY CWinApp::GetSectionKey(LPCSTR lpszSection)
{
    KeyHolder app{GetAppRegistryKey()};
    if (!app.key || !lpszSection)
        return nullptr;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExA(app.key, lpszSection, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                          &key, &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault)
{
    KeyHolder section{GetSectionKey(lpszSection)};
    DWORD value = 0;
    DWORD type = 0;
    // There is room for four bytes: a longer entry fails with ERROR_MORE_DATA, and a short one of
    // another type fails the REG_DWORD test. Both give nDefault.
    DWORD size = sizeof value;
    if (!section.key || ::RegQueryValueExA(section.key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(&value),
                                           &size) != ERROR_SUCCESS || type != REG_DWORD)
        return static_cast<UINT>(nDefault);
    return value;
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue)
{
    KeyHolder section{GetSectionKey(lpszSection)};
    // Negative numbers keep their bits: -1 is stored as 0xFFFFFFFF, and GetProfileInt returns that
    // as a UINT which the caller casts back to int.
    const DWORD value = static_cast<DWORD>(nValue);
    return section.key && ::RegSetValueExA(section.key, lpszEntry, 0, REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault)
{
    KeyHolder section{GetSectionKey(lpszSection)};
    DWORD type = 0;
    DWORD size = 0;
    // With a null buffer this call reports only the type and size, so the text can be allocated to
    // fit before the second query.
    if (!section.key || ::RegQueryValueExA(section.key, lpszEntry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return CString(lpszDefault);
    // The registry does not promise a stored terminator, so one zero byte is added. "abc" saved
    // with its terminator has size 4 and gets a buffer of 5; c_str() then ends the result at the
    // first zero.
    std::string text(size + 1, '\0');
    if (::RegQueryValueExA(section.key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) !=
        ERROR_SUCCESS)
        return CString(lpszDefault);
    return CString(text.c_str());
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue)
{
    if (!lpszEntry) {
        // Works from the application key, because GetSectionKey would first create the section
        // that is to be deleted.
        KeyHolder app{GetAppRegistryKey()};
        if (!app.key)
            return FALSE;
        const LONG result = ::RegDeleteTreeA(app.key, lpszSection);
        // Deleting a section that does not exist counts as success, as it does for a single entry
        // below.
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }
    KeyHolder section{GetSectionKey(lpszSection)};
    if (!section.key)
        return FALSE;
    if (!lpszValue) {
        const LONG result = ::RegDeleteValueA(section.key, lpszEntry);
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }
    // The size includes the terminator: "abc" is written as 4 bytes.
    return ::RegSetValueExA(section.key, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                            static_cast<DWORD>(std::strlen(lpszValue) + 1)) == ERROR_SUCCESS;
}

BOOL CWinApp::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE* ppData, UINT* pBytes)
{
    *ppData = nullptr;
    *pBytes = 0;
    KeyHolder section{GetSectionKey(lpszSection)};
    DWORD type = 0;
    DWORD size = 0;
    if (!section.key || ::RegQueryValueExA(section.key, lpszEntry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return FALSE;
    // An empty value still yields a non-null array, with *pBytes 0. On failure the outputs stay
    // null and 0, so a caller may delete[] the pointer either way.
    auto* data = new BYTE[size ? size : 1];
    if (::RegQueryValueExA(section.key, lpszEntry, nullptr, &type, data, &size) != ERROR_SUCCESS) {
        delete[] data;
        return FALSE;
    }
    *ppData = data;
    *pBytes = size;
    return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE pData, UINT nBytes)
{
    KeyHolder section{GetSectionKey(lpszSection)};
    return section.key && ::RegSetValueExA(section.key, lpszEntry, 0, REG_BINARY, pData, nBytes) == ERROR_SUCCESS;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    // Zero makes no list and leaves an earlier one in place.
    if (nMaxMRU == 0)
        return;
    delete m_pRecentFileList;
    m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(nMaxMRU));
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(LPCSTR lpszPathName)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(lpszPathName);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    std::vector<CString> arguments = AfxSplitCommandLine(m_lpCmdLine);
    // "--" ends the flags, as on every Linux command line: what follows is
    // a file, whatever it starts with ("-clip.avi").
    const auto end = std::find(arguments.begin(), arguments.end(), CString("--"));
    // Arguments below this index may be flags. Without "--" it equals the argument count, so all
    // are tested.
    const size_t flags = static_cast<size_t>(end - arguments.begin());
    // Erased before the loop so that the test for the last argument counts only real ones. For -n
    // -- -clip.avi, flags is 1 and the list becomes -n, -clip.avi: the first is parsed as flag
    // "n", the second as a file with its dash kept, marked as last.
    if (end != arguments.end())
        arguments.erase(end);
    for (size_t i = 0; i < arguments.size(); ++i) {
        const bool flag = i < flags && IsFlag(arguments[i]);
        LPCSTR param = arguments[i];
        rCmdInfo.ParseParam(flag ? param + 1 : param, flag, i + 1 == arguments.size());
    }
}

HCURSOR CWinApp::LoadCursor(LPCSTR lpszResourceName) const
{
    return ::LoadCursorA(AfxFindResourceHandle(lpszResourceName, RT_GROUP_CURSOR), lpszResourceName);
}

HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const
{
    return ::LoadIconA(AfxFindResourceHandle(lpszResourceName, RT_GROUP_ICON), lpszResourceName);
}

void CWinApp::OnAppExit()
{
    // Asks the window to close, so it can still refuse; the loop ends only when AfxWindowGone
    // posts the quit message.
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    // The manager is made with the first template, so a program without templates never has one
    // and the document calls below fall back to null, TRUE or doing nothing.
    if (!m_pDocManager)
        m_pDocManager = new CDocManager;
    m_pDocManager->AddDocTemplate(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    return m_pDocManager ? m_pDocManager->GetFirstDocTemplatePosition() : nullptr;
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    return m_pDocManager ? m_pDocManager->GetNextDocTemplate(pos) : nullptr;
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName)
{
    return m_pDocManager ? m_pDocManager->OpenDocumentFile(lpszFileName) : nullptr;
}

// No manager means no documents to save, so the answer must not hold up closing.
BOOL CWinApp::SaveAllModified() { return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE; }

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    if (m_pDocManager)
        m_pDocManager->CloseAllDocuments(bEndSession);
}

void CWinApp::HideApplication()
{
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        m_pMainWnd->ShowWindow(SW_HIDE);
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate)
{
    return m_pDocManager && m_pDocManager->DoPromptFileName(fileName, nIDSTitle, lFlags, bOpenFileDialog, pTemplate);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    // Commands other than FileNew and FileOpen do nothing here and answer TRUE.
    BOOL result = TRUE;
    if (rCmdInfo.m_nShellCommand == CCommandLineInfo::FileNew) {
        // A program that maps File New itself gets the command.
        if (!AfxGetApp()->OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr))
            OnFileNew();
        // OnFileNew returns nothing, so the presence of a main window is the sign of success.
        result = m_pMainWnd != nullptr;
    } else if (rCmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) {
        result = OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    }
    return result;
}

void CWinApp::OnFileNew()
{
    if (m_pDocManager)
        m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen()
{
    if (m_pDocManager)
        m_pDocManager->OnFileOpen();
}

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    // FALSE lets the command go on to other handlers.
    if (!m_pRecentFileList)
        return FALSE;
    // An ID below the first one wraps and turns negative in the cast, which the range test below
    // rejects.
    const int index = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    if (index < 0 || index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].IsEmpty())
        return FALSE;
    // A copy, so the path stays valid should opening the file change the list.
    const CString path = (*m_pRecentFileList)[index];
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(index);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    if (m_pRecentFileList)
        m_pRecentFileList->UpdateMenu(pCmdUI);
    else
        pCmdUI->Enable(FALSE);
}

CWinApp* AFXAPI AfxGetApp() { return g_app.load(); }

LPCSTR AFXAPI AfxGetAppName()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pszAppName : nullptr;
}

HINSTANCE AFXAPI AfxGetInstanceHandle()
{
    CWinApp* app = AfxGetApp();
    // Before AfxWinInit has set the instance, this falls back to the handle of the program's own
    // executable.
    return app && app->m_hInstance ? app->m_hInstance : ::GetModuleHandleA(nullptr);
}

CWnd* AFXAPI AfxGetMainWnd()
{
    // Asks the calling thread's object, not the application, so the answer can differ between
    // threads.
    CWinThread* thread = AfxGetThread();
    return thread ? thread->GetMainWnd() : nullptr;
}

BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    CWinApp* app = AfxGetApp();
    // Having no application object is no failure; AfxWinMain can still run a plain CWinThread.
    if (!app)
        return TRUE;
    app->m_hInstance = hInstance;
    app->m_hPrevInstance = hPrevInstance;
    app->m_lpCmdLine = lpCmdLine;
    app->m_nCmdShow = nCmdShow;
    // The constructor recorded the thread that built the object; from here on the application
    // belongs to the thread making this call.
    AfxGetThreadState()->pThread = app;
    app->m_nThreadID = ::GetCurrentThreadId();

    // The call is told of one byte less than the buffer holds, so the last byte stays zero even
    // when a long path is cut off.
    char module[MAX_PATH] = {};
    ::GetModuleFileNameA(hInstance, module, sizeof module - 1);
    const std::string path(module);
    const size_t slash = path.find_last_of('/');
    // The folder keeps its slash: /opt/app/play.bin gives folder "/opt/app/" and base "play",
    // hence the help file /opt/app/play.HLP and the profile play.INI.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A dot in first place is part of the name, so ".play" stays whole.
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0)
        base.erase(dot);
    // Each name is filled in only when still null, so one set earlier by the program wins.
    if (!app->m_pszExeName)
        Replace(app->m_pszExeName, base.c_str());
    if (!app->m_pszHelpFilePath)
        Replace(app->m_pszHelpFilePath, (folder + base + ".HLP").c_str());
    if (!app->m_pszAppName) {
        CString title;
        // Without a name from the constructor, the title resource comes first and the executable's
        // base name second.
        Replace(app->m_pszAppName, title.LoadString(AFX_IDS_APP_TITLE) ? static_cast<LPCSTR>(title) : base.c_str());
    }
    if (!app->m_pszProfileName)
        Replace(app->m_pszProfileName, (base + ".INI").c_str());
    return TRUE;
}

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    // Stays -1 when initialisation fails or there is no thread object.
    int code = -1;
    CWinApp* app = AfxGetApp();
    CWinThread* thread = AfxGetThread();
    if (AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow) && thread &&
        (!app || app->InitApplication())) {
        if (thread->InitInstance()) {
            // Only a failed start calls ExitInstance from here; after a successful one that is
            // left to Run.
            code = thread->Run();
        } else {
            // A failed start still gets to clean up.
            if (thread->m_pMainWnd)
                thread->m_pMainWnd->DestroyWindow();
            code = thread->ExitInstance();
        }
    }
    AfxDeleteTempMaps();
    return code;
}

void AfxWaitCursor(int nCode)
{
    // Goes through the virtual DoWaitCursor, so an application that overrides it also governs
    // CWaitCursor.
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(nCode);
    else
        AfxDoWaitCursor(nCode);
}

void AfxWindowGone(CWnd* pWnd)
{
    CWinThread* thread = AfxGetThread();
    if (!thread)
        return;
    // The thread's loop ends with its main window.
    if (thread->m_pMainWnd == pWnd) {
        ::PostQuitMessage(0);
        // Cleared so that later calls do not reach a window that is gone.
        thread->m_pMainWnd = nullptr;
    }
    // Tested separately, since the same window may be both the main and the active one.
    if (thread->m_pActiveWnd == pWnd)
        thread->m_pActiveWnd = nullptr;
}

LPCSTR AfxCaptionText() { return AfxGetAppName(); }

CWaitCursor::CWaitCursor() { AfxWaitCursor(1); }

CWaitCursor::~CWaitCursor() { AfxWaitCursor(-1); }

// Leaves the begin and end calls balanced, so it may be called any number of times within the
// object's lifetime.
void CWaitCursor::Restore() { AfxWaitCursor(0); }
