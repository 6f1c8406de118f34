#include "Win32/Sb/Shell/KestrelonApp.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Com/Com.h"
#include "Platform/DShow/BaseClasses/DbgLog.h"
#include "Platform/Vfw/Vfw.h"
#include "Platform/Win/Kernel/HomeFolder.h"
#include "Platform/Win/Kernel/SingleInstance.h"
#include "Platform/Win/Registry/Registry.h"
#include "Platform/Win/User/ModalLoop.h"
#include "Win32/Produce/Document/StoryboardProduction.h"
#include "Win32/Sb/Shell/PreviewProductionDisplay.h"
#include "Win32/Sb/Document/FileMaterial.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Media/DShowReader.h"
#include "Win32/Sb/Media/MjpegCodecHolder.h"
#include "Win32/Sb/Shell/Installation.h"
#include "Win32/Sb/Shell/KestrelonAppHost.h"
#include "Win32/Sb/Shell/KestrelonAppSeams.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/Settings.h"
#include "Win32/Toolkit/MessageBoxDialog.h"
#include "Win32/Toolkit/SplashPump.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/UnsavedAtClose.h"
#include "Win32/Utils/ModalPump.h"

HANDLE g_hRsxEvent = nullptr;
BOOL g_bRsxTrayWasOn = FALSE;
BOOL g_bFirstRun = FALSE;

namespace {

// The pump of long work asks the main frame whether a close is pending.
MainWindowCloseState MainFrameCloseState()
{
    CWinApp* app = AfxGetApp();
    auto* frame = app ? dynamic_cast<CSBWindow*>(app->m_pMainWnd) : nullptr;
    if (!frame || !frame->GetSafeHwnd())
        return {nullptr, FALSE};
    return {frame->GetSafeHwnd(), frame->m_bClosePending || frame->m_bPowerFlag ? TRUE : FALSE};
}

constexpr char kRsxEventName[] = "RSXRegChange";
constexpr char kRsxKey[] = "SOFTWARE\\Intel\\Realistic Sound Experience\\2.0";
constexpr char kTrayEnabled[] = "Tray Enabled";
constexpr char kProfileName[] = "KESTRELO";
constexpr char kGeneral[] = "General Options";
constexpr char kPreview[] = "Preview Options";
constexpr char kLogSeparator[] = "\r\n\r\n\r\n============================================================\r\n";
constexpr SIZE_T kRequiredMemory = 0x1900000;
constexpr UINT kSettingsFolderNotWritable = 20007;
constexpr UINT kFolderNotWritableNow = 20031;
constexpr UINT kSettingsNotSaved = 20032;
constexpr UINT kNoHomeFolder = 20033;
constexpr UINT kHandOverFailed = 20034;
// A file named on the command line of a type no reader reads: its path,
// then its extension.
constexpr UINT kUnreadTypeString = 3047;
constexpr UINT kMissingFileString = 2018;
constexpr UINT kProgramName = 128;
constexpr int kMinimumWidth = 1024;
constexpr int kMinimumHeight = 768;
constexpr int kMinimumBitsPerPixel = 16;
constexpr UINT kBringForwardMessage = WM_APP + 1;
// The files handed over by later starts are tried again on this timer of
// the request window while a dialog, box or menu holds them back.
constexpr UINT_PTR kHandedFilesTimer = 1;
constexpr UINT kHandedFilesRetryMs = 250;
// A request to end reached the UI thread; then, once every modal loop has
// returned, the close.
constexpr UINT kEndRequestMessage = WM_APP + 2;
constexpr UINT kEndNowMessage = WM_APP + 3;
constexpr char kRequestWindowClass[] = "Kestrelon Request Window";

// The type "Tray Enabled" was read with, written back with it.
DWORD g_trayType = REG_DWORD;
// A request to end arrived (a signal, the exit timer) before there was a
// main window to close.
std::atomic<bool> g_endRequested{false};
// The window that takes requests from other threads on the UI thread.
std::atomic<HWND> g_requestWindow{nullptr};

// The string `id` of the current resource module; empty when missing.
CString ResourceString(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

// A plain message box without owner, as start-up shows before any window.
void PlainMessage(LPCSTR text, LPCSTR caption) { ::MessageBoxA(nullptr, text, caption, MB_OK); }

// A loss of the user's settings or files, or what keeps them from being
// kept: on the standard error stream, and in a plain message box under the
// program's name unless nobody is there to answer it (`boxed` FALSE).
void TellLoss(const CString& text, BOOL boxed)
{
    std::fprintf(stderr, "Kestrelon: %s\n", static_cast<LPCSTR>(text));
    std::fflush(stderr);
    if (boxed) {
        CResourceSwitch language(kResourceLanguage);
        PlainMessage(text, ResourceString(kProgramName));
    }
}

// The settings' folder, as a user names it (no trailing separator).
std::string SettingsFolder()
{
    std::string folder = win::RegistryFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// A hidden window that takes a second start's request, and a request to
// end, on the UI thread, whatever message loop runs (also a modal dialog's).
HWND CreateRequestWindow(WNDPROC proc)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = kRequestWindowClass;
    WNDCLASSA existing{};
    if (!::GetClassInfoA(wc.hInstance, kRequestWindowClass, &existing))
        ::RegisterClassA(&wc);
    return ::CreateWindowExA(0, kRequestWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                             nullptr);
}

CView* ActiveView(CWnd* main)
{
    auto* frame = dynamic_cast<CFrameWnd*>(main);
    return frame ? frame->GetActiveView() : nullptr;
}

// The name of a path: what follows its last separator.
CString FileNamePart(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

// The full path of `name`, made against the current folder however long it
// is; the name as given when it cannot be made.
CString FullPathOf(const CString& name)
{
    const DWORD needed = ::GetFullPathNameA(name, 0, nullptr, nullptr);
    if (needed == 0)
        return name;
    std::string full(needed, '\0');
    const DWORD length = ::GetFullPathNameA(name, needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return name;
    full.resize(length);
    return CString(full.c_str());
}

} // namespace

BEGIN_MESSAGE_MAP(CKestrelonApp, CWinApp)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

// Made before the program's entry: nothing here reads a file or the
// display; the fonts and the desktop's figures are read during start-up.
CKestrelonApp::CKestrelonApp() : CSkinState(CSkinState::DeferFonts{}), m_strStillImageDuration("5")
{
    m_brLightGrey.CreateSolidBrush(0xC8C8C8);
    m_brLightMauve.CreateSolidBrush(0xB4B4C0);
}

CKestrelonApp::~CKestrelonApp()
{
    RemoveServices();
    if (m_hRequestWindow) {
        HWND expected = m_hRequestWindow;
        g_requestWindow.compare_exchange_strong(expected, nullptr);
    }
    if (m_hRequestWindow && ::IsWindow(m_hRequestWindow))
        ::DestroyWindow(m_hRequestWindow);
    m_pSingleInstance.reset();
}

void CKestrelonApp::InstallServices()
{
    if (m_bServicesInstalled)
        return;
    m_pPreviousSkinState = SetSkinState(this);
    m_pShellServices = std::make_unique<CKestrelonShellServices>(*this);
    m_pPreviousShellServices = CShellServices::Set(m_pShellServices.get());
    m_pDocHost = std::make_unique<CKestrelonDocHost>(*this);
    m_pPreviousDocHost = CSBDocHost::Set(m_pDocHost.get());
    m_pViewShell = std::make_unique<CKestrelonViewShell>(*this);
    m_pPreviousViewShell = CSBViewShell::Install(m_pViewShell.get());
    if (GetKestrelonAppSeams().pumpSplashUntilDone)
        SetSplashPump(GetKestrelonAppSeams().pumpSplashUntilDone);
    CStoryboardProduction::Install();
    CStoryboardProduction::SetProgramDisplay(&CPreviewProductionDisplay::Program());
    SetMainWindowCloseQuery(&MainFrameCloseState);
    m_bServicesInstalled = TRUE;
}

void CKestrelonApp::RemoveServices()
{
    if (!m_bServicesInstalled)
        return;
    if (GetKestrelonAppSeams().pumpSplashUntilDone)
        SetSplashPump(nullptr);
    CSBViewShell::Install(m_pPreviousViewShell);
    CSBDocHost::Set(m_pPreviousDocHost);
    CShellServices::Set(m_pPreviousShellServices);
    SetSkinState(m_pPreviousSkinState);
    SetMainWindowCloseQuery(nullptr);
    m_bServicesInstalled = FALSE;
}

// The start-up, in ten steps. A step that answers FALSE ends it; from the
// sound tray on, such an end is a failed start, and the last step clears
// that for a start that opened its main window.
BOOL CKestrelonApp::InitInstance()
{
    if (!TakeSingleInstance())
        return FALSE;
    m_bStartFailed = TRUE;
    SwitchSoundTrayOff();
    if (!LoadResourcesAndInstallation())
        return FALSE;
    if (!StartSystemLibraries())
        return FALSE;
    CResourceSwitch startSwitch(kResourceBitmaps);
    if (!CheckFiltersAndDisplay(startSwitch))
        return FALSE;
    PrepareFolders();
    OpenProfile(startSwitch);
    CCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    ShowSplashAndReadSettings(startSwitch, commandLine);
    BOOL storyboardFromCommandLine = FALSE;
    const BOOL result = OpenMainWindow(startSwitch, commandLine, &storyboardFromCommandLine);
    FinishStart(result, storyboardFromCommandLine);
    return result;
}

// 1. Installs the services, takes the single-instance lock (or asks the
// instance that holds it to come forward) and ends when another program
// holds the sound tray's event.
BOOL CKestrelonApp::TakeSingleInstance()
{
    InstallServices();
    if (!IsFirstInstance(CommandLineFilePath()))
        return FALSE;
    if (HANDLE other = ::OpenEventA(SYNCHRONIZE, FALSE, kRsxEventName)) {
        ::CloseHandle(other);
        return FALSE;
    }
    Enable3dControls();
    return TRUE;
}

// 2. Makes the sound tray's event and switches the tray off for the run.
void CKestrelonApp::SwitchSoundTrayOff()
{
    g_hRsxEvent = ::CreateEventA(nullptr, FALSE, FALSE, kRsxEventName);
    if (g_hRsxEvent)
        SaveRestoreSoundTray(FALSE);
    else
        ::OutputDebugStringA("Error creating RSX Registry event");
}

// 3. Loads the resource modules, makes the installation on a fresh machine
// before anything reads it, and loads the removable-drive library.
BOOL CKestrelonApp::LoadResourcesAndInstallation()
{
    m_pResourceModules = std::make_unique<CResourceModules>();
    if (!m_pResourceModules->IsLoaded()) {
        PlainMessage("Unable to load resource DLLs.", "");
        return FALSE;
    }
    // An account without a home (no HOME, no entry in the user database)
    // has no folder of its own for its settings and files: the start ends
    // naming what is missing, rather than keep them where others could.
    if (win::HomeFolder().empty()) {
        CResourceSwitch language(kResourceLanguage);
        TellLoss(ResourceString(kNoHomeFolder), TRUE);
        return FALSE;
    }
    if (!IsInstalled())
        RunInstallation();
    // The installation lives in the settings' folder: when it could not be
    // written there (a read-only or full home) no plug-in is registered
    // either, and that folder, not a damaged installation, is the cause.
    if (!IsInstalled()) {
        CResourceSwitch language(kResourceLanguage);
        CString text;
        text.Format(ResourceString(kSettingsFolderNotWritable), SettingsFolder().c_str());
        // A window without a title is shown under the window manager's own
        // word for one ("Unnamed Window"): the box carries the program's name.
        PlainMessage(text, ResourceString(kProgramName));
        return FALSE;
    }

    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    ::GetVersionExA(&version);
    m_hRemovableDriveLib =
        ::LoadLibraryA(version.dwPlatformId == VER_PLATFORM_WIN32_NT ? "RDYWARNT.DLL" : "RDYWAR95.DLL");
    return TRUE;
}

// 4. With enough free memory, starts COM, the AVI file library and the
// debug log of the streaming classes.
BOOL CKestrelonApp::StartSystemLibraries()
{
    if (!CheckFreeMemory())
        return FALSE;
    ::CoInitialize(nullptr);
    m_bComInitialised = TRUE;
    ::AVIFileInit();
    ::DbgInitialise(m_hInstance);
    return TRUE;
}

// 5. Sets the frame bitmaps, then checks that the required filters are
// there and that the display is large and deep enough. Leaves the language
// module current.
BOOL CKestrelonApp::CheckFiltersAndDisplay(CResourceSwitch& startSwitch)
{
    SetFrameBitmapIds();
    if (!CheckRequiredFilters())
        return FALSE;

    startSwitch.Switch(kResourceLanguage);
    if (HDC desktop = ::GetWindowDC(::GetDesktopWindow())) {
        const bool usable = ::GetDeviceCaps(desktop, HORZRES) >= kMinimumWidth &&
                            ::GetDeviceCaps(desktop, VERTRES) >= kMinimumHeight &&
                            ::GetDeviceCaps(desktop, BITSPIXEL) >= kMinimumBitsPerPixel;
        ::ReleaseDC(::GetDesktopWindow(), desktop);
        if (!usable) {
            PlainMessage(ResourceString(61454), ResourceString(51));
            return FALSE;
        }
    }
    return TRUE;
}

// 6. Finds the program folder; on the first run writes the default folders
// and copies the installed storyboards and templates into them; sweeps the
// temporary files that killed runs left in the folders.
void CKestrelonApp::PrepareFolders()
{
    InitProgramFolder();

    HKEY settings = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ | KEY_WRITE, &settings) == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD firstRun = 0;
        DWORD size = sizeof firstRun;
        if (::RegQueryValueExA(settings, "FirstRun", nullptr, &type, reinterpret_cast<BYTE*>(&firstRun), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof firstRun) {
            if (firstRun != 0) {
                WriteDefaultFolders();
                const DWORD done = 0;
                ::RegSetValueExA(settings, "FirstRun", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&done),
                                 sizeof done);
                g_bFirstRun = TRUE;
            } else {
                g_bFirstRun = FALSE;
            }
        }
        ::RegCloseKey(settings);
    }
    if (g_bFirstRun)
        RunFirstRunCopies();
    WriteConversionFolder();
    SweepStaleTemporaries();
    WarnOfUnwritableFolders();
}

void CKestrelonApp::WarnOfUnwritableFolders()
{
    std::vector<std::string> folders;
    if (win::CheckRegistryWritable() != ERROR_SUCCESS)
        folders.push_back(SettingsFolder());
    CString library;
    GetStandardDirectory(library, "LIBRARY");
    library.TrimRight('/');
    if (!library.IsEmpty() && FileExistsStr(library) && !CanWriteInFolder(library))
        folders.emplace_back(static_cast<LPCSTR>(library));
    CResourceSwitch language(kResourceLanguage);
    for (const std::string& folder : folders) {
        CString text;
        text.Format(ResourceString(kFolderNotWritableNow), folder.c_str());
        TellLoss(text, TRUE);
    }
}

void CKestrelonApp::TellUnsaved()
{
    std::vector<CString> lost = TakeUnsavedAtClose();
    if (win::TakeRegistryWriteFailure() != ERROR_SUCCESS) {
        CResourceSwitch language(kResourceLanguage);
        CString text;
        text.Format(ResourceString(kSettingsNotSaved), SettingsFolder().c_str());
        lost.push_back(text);
    }
    // A start that failed kept nothing of the user's to lose, and said why.
    if (m_bStartFailed)
        return;
    for (const CString& text : lost)
        TellLoss(text, !m_bEnding);
}

// 7. Opens the profile (registry key, profile name, recent files), points
// help at the compiled help file, opens the application key and registers
// the document template.
void CKestrelonApp::OpenProfile(CResourceSwitch& startSwitch)
{
    startSwitch.Switch(kResourceUntranslated);
    SetRegistryKey(1300);
    std::free(const_cast<char*>(m_pszProfileName));
    m_pszProfileName = strdup(kProfileName);
    LoadStdProfileSettings(4);
    if (m_pszHelpFilePath) {
        CString help(m_pszHelpFilePath);
        if (help.Replace(".HLP", ".chm") > 0) {
            std::free(const_cast<char*>(m_pszHelpFilePath));
            m_pszHelpFilePath = strdup(help);
        }
    }
    const CString appKey = ResourceString(1301);
    if (appKey.IsEmpty() ||
        ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, appKey, 0, KEY_ALL_ACCESS, &m_hAppKey) != ERROR_SUCCESS)
        m_hAppKey = nullptr;

    const KestrelonAppSeams& seams = GetKestrelonAppSeams();
    AddDocTemplate(new KLSingleDocTemplate(128, RUNTIME_CLASS(CSBDoc), seams.frameClass, seams.viewClass));
}

// 8. Shows the splash screen when wanted, opens the debug log when asked
// for, reads the settings and makes the fonts.
void CKestrelonApp::ShowSplashAndReadSettings(CResourceSwitch& startSwitch, const CCommandLineInfo& commandLine)
{
    const KestrelonAppSeams& seams = GetKestrelonAppSeams();
    startSwitch.Switch(kResourceBitmaps);
    m_bShowScreenSplash = GetProfileInt(kGeneral, "ShowScreenSplash", commandLine.m_bShowSplash);
    if (seams.enableSplash)
        seams.enableSplash(m_bShowScreenSplash);
    if (m_bShowScreenSplash && seams.showSplash)
        seams.showSplash(m_pMainWnd);

    m_nDebugLevel = static_cast<WORD>(GetProfileInt(kGeneral, "Debug Log", 0));
    if (m_nDebugLevel != 0)
        OpenDebugLog();

    ReadSettings();
    ReadLargeFonts();
    CreateUIFonts();
}

// 9. Makes the main window for a new or an opened file, waits for the
// splash, enables the window and opens the file the command line names.
// FALSE when the main window could not be made.
BOOL CKestrelonApp::OpenMainWindow(CResourceSwitch& startSwitch, const CCommandLineInfo& commandLine,
                                   BOOL* storyboardFromCommandLine)
{
    const KestrelonAppSeams& seams = GetKestrelonAppSeams();
    startSwitch.Switch(kResourceLanguage);
    BOOL result = TRUE;
    if (commandLine.m_nShellCommand == CCommandLineInfo::FileNew ||
        commandLine.m_nShellCommand == CCommandLineInfo::FileOpen) {
        m_nCmdShow = SW_SHOWNORMAL;
        OnFileNew();
        if (!m_pMainWnd) {
            result = FALSE;
        } else if (commandLine.m_nShellCommand == CCommandLineInfo::FileNew) {
            if (seams.openLibrary)
                seams.openLibrary(ActiveView(m_pMainWnd), nullptr, nullptr);
        }
    }

    if (m_bShowScreenSplash)
        PumpSplashUntilDone();
    if (m_pMainWnd) {
        m_pMainWnd->EnableWindow(TRUE);
        // The frame was shown while disabled, so showing it could not make
        // it the active window; without this the keyboard would reach no
        // window until the user clicked one.
        if (!::GetActiveWindow())
            m_pMainWnd->SetForegroundWindow();
    }
    // The file named on the command line opens once the main window is laid
    // out, enabled and drawn, as one opened from the File menu does: opened
    // behind the splash, the strip and the preview drew before their first
    // layout and were left blank. A relative name is made full first: the
    // library is remembered by the name it was opened by, and a later
    // start, run in another folder, would not find it by a relative one.
    if (m_pMainWnd && commandLine.m_nShellCommand == CCommandLineInfo::FileOpen)
        *storyboardFromCommandLine = OpenCommandLineFile(FullPathOf(commandLine.m_strFileName));
    return result;
}

// 10. Makes the codec holder, checks the removable drives, reopens the last
// production when asked for, loads the custom colours and records how the
// start went; a request to end that came while there was nothing to close
// goes on from the main loop.
void CKestrelonApp::FinishStart(BOOL result, BOOL storyboardFromCommandLine)
{
    m_pMjpegCodec = new CMjpegCodecHolder;
    // A request to end that came before the main window existed asks no
    // more questions: the main window is closed as start-up ends.
    const auto ending = [this] { return m_bEnding || g_endRequested.load(); };
    if (!ending())
        CheckRemovableDrives();

    if (!ending() && !storyboardFromCommandLine && result && m_pMainWnd &&
        GetProfileInt(kGeneral, "LastProductOnStart", 0) != 0)
        m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1, 0);
    LoadCustomColours();

    m_bStartFailed = !result;
    if (result && m_pMainWnd && g_endRequested.exchange(false)) {
        if (!m_bEnding)
            BeginEnd();
        else if (m_hRequestWindow)
            ::PostMessageA(m_hRequestWindow, kEndNowMessage, 0, 0);
    }
    // Files that later starts handed over while this one started.
    if (result && !m_bEnding)
        OpenHandedFiles();
}

void CKestrelonApp::TellMissingFile(const CString& fileName)
{
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.Format(ResourceString(kMissingFileString), static_cast<LPCSTR>(fileName));
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

BOOL CKestrelonApp::OpenCommandLineFile(const CString& fileName)
{
    KestrelonAppSeams& seams = GetKestrelonAppSeams();
    CView* view = ActiveView(m_pMainWnd);
    auto openCurrentLibrary = [&] {
        if (seams.openLibrary)
            seams.openLibrary(view, nullptr, nullptr);
    };
    // The extension is the file name's own: a dot in a folder's name
    // makes none.
    const CString name = FileNamePart(fileName);
    const int dot = name.ReverseFind('.');
    // A file that is not there is named in words, and the library opens as
    // at any start: the user is not left without one.
    if (!FileExistsStr(fileName)) {
        openCurrentLibrary();
        TellMissingFile(fileName);
        return FALSE;
    }
    if (dot <= 0)
        return FALSE;
    const CString extension = name.Mid(dot + 1);
    if (extension.CompareNoCase("SBD") == 0) {
        CSBDocHost::Get().OpenStoryboardFile(fileName);
        if (!m_bClearLibraryOnNew && !m_bSaveLibraryWithProduction)
            openCurrentLibrary();
        return TRUE;
    }
    if (extension.CompareNoCase("KLL") == 0) {
        if (seams.openLibrary)
            seams.openLibrary(view, fileName, FileNamePart(fileName));
        return FALSE;
    }
    CMediaFile media(fileName);
    const INT type = media.m_nType;
    if (type == CMediaFile::kTypeVideo || type == CMediaFile::kTypeStill || type == CMediaFile::kTypeScene) {
        if (seams.previewMediaFile)
            seams.previewMediaFile(view, fileName);
        openCurrentLibrary();
        return FALSE;
    }
    openCurrentLibrary();
    // The preview shows no sound alone: a sound goes where the program
    // keeps sounds, the library, which can play it and put it on a scene.
    // What no reader reads is refused in words, naming the file.
    CResourceSwitch language(kResourceLanguage);
    INT probed = 0;
    media.IsMp2(&probed);
    if (type == CMediaFile::kTypeNone && !probed && IsOrdinaryFile(fileName)) {
        CString text;
        text.Format(ResourceString(kUnreadTypeString), static_cast<LPCSTR>(fileName), static_cast<LPCSTR>(extension));
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return FALSE;
    }
    CString why;
    if (!MakeMediaReader(fileName, nullptr, why)) {
        AfxMessageBox(why, MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (type == CMediaFile::kTypeAudio && seams.openSoundFile)
        seams.openSoundFile(view, fileName);
    return FALSE;
}

void CKestrelonApp::ReadSettings()
{
    m_nPreviewSize = GetProfileInt(kPreview, "PreviewSize", m_nPreviewSize);
    m_nStoryBoardRate = GetProfileInt(kPreview, "StoryBoardRate", m_nStoryBoardRate);
    m_nEditorsRate = GetProfileInt(kPreview, "EditorsRate", m_nEditorsRate);
    m_bShowEffects = GetProfileInt(kPreview, "ShowEffects", m_bShowEffects);
    m_bShowImageBlending = GetProfileInt(kPreview, "ShowImageBlending", m_bShowImageBlending);
    m_bShowAnimations = GetProfileInt(kPreview, "ShowAnimations", m_bShowAnimations);
    m_bClearLibraryOnNew = GetProfileInt(kGeneral, "ClearLibraryOnNew", m_bClearLibraryOnNew);
    m_bSaveLibraryWithProduction = GetProfileInt(kGeneral, "SaveLibraryWithProduction", m_bSaveLibraryWithProduction);
    m_strStillImageDuration = GetProfileString(kGeneral, "StillImageDuration", "5");
}

void CKestrelonApp::RunFirstRunCopies()
{
    CString storyboards;
    GetStandardDirectory(storyboards, "STORYBOARD");
    storyboards.TrimRight('/');
    const int parent = storyboards.ReverseFind('/');
    if (parent > 0)
        storyboards = storyboards.Left(parent);
    CString templates;
    GetStandardDirectory(templates, "TEMPLATE");
    templates.TrimRight('/');

    auto installed = [this](LPCSTR valueName) {
        CString folder;
        HKEY key = nullptr;
        ResolveDirectoryValue(HKEY_LOCAL_MACHINE, valueName, &key, folder, kDirectoriesKey, 1);
        folder.TrimRight('/');
        return folder;
    };
    // Lists of one name ended by two NULs.
    auto copy = [](const CString& from, const CString& to) {
        if (from.IsEmpty() || to.IsEmpty())
            return;
        std::string source(static_cast<LPCSTR>(from));
        source.append(2, '\0');
        std::string destination(static_cast<LPCSTR>(to));
        destination.append(2, '\0');
        SHFILEOPSTRUCTA operation{};
        operation.wFunc = FO_COPY;
        operation.pFrom = source.c_str();
        operation.pTo = destination.c_str();
        operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
        ::SHFileOperationA(&operation);
    };
    copy(installed("Default Storyboards"), storyboards);
    copy(installed("Default CapTemplate"), templates);
    copy(installed("Default ProdTemplate"), templates);

    HKEY directories = nullptr;
    if (!templates.IsEmpty() &&
        ::RegOpenKeyExA(HKEY_CURRENT_USER, kDirectoriesKey, 0, KEY_WRITE, &directories) == ERROR_SUCCESS) {
        const CString plain = templates + "/";
        ::RegSetValueExA(directories, "Templates Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(plain)),
                         static_cast<DWORD>(plain.GetLength() + 1));
        ::RegCloseKey(directories);
    }
}

void CKestrelonApp::OpenDebugLog()
{
    char folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH)
        return;
    CString path(folder);
    if (path.Right(1) != "/")
        path += "/";
    path += "Kestrelon.log";
    CFileException error;
    if (!m_fileLog.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareDenyWrite,
                        &error))
        return;
    try {
        m_fileLog.SeekToEnd();
        m_fileLog.Write(kLogSeparator, static_cast<UINT>(std::strlen(kLogSeparator)));
    } catch (CFileException* e) {
        e->Delete();
    }
}

int CKestrelonApp::ExitInstance()
{
    if (g_hRsxEvent) {
        SaveRestoreSoundTray(TRUE);
        ::CloseHandle(g_hRsxEvent);
        g_hRsxEvent = nullptr;
    }
    if (m_hAppKey) {
        ::RegCloseKey(m_hAppKey);
        m_hAppKey = nullptr;
    }
    delete m_pMjpegCodec;
    m_pMjpegCodec = nullptr;
    if (m_hRemovableDriveLib) {
        ::FreeLibrary(m_hRemovableDriveLib);
        m_hRemovableDriveLib = nullptr;
    }
    // The whole temporary folder, never the root when there is none.
    char temporary[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(MAX_PATH, temporary);
    if (length > 0 && length < MAX_PATH) {
        CString stray(temporary);
        if (stray.Right(1) != "/")
            stray += "/";
        stray += "g3.dat";
        if (FileExistsStr(stray))
            ::DeleteFileA(stray);
    }
    if (m_pszRegistryKey)
        WriteProfileInt(kGeneral, "ShowScreenSplash", m_bShowScreenSplash);
    if (IsOnlyInstance())
        ::DbgTerminate();
    if (m_bComInitialised) {
        ::AVIFileExit();
        ::CoUninitialize();
        m_bComInitialised = FALSE;
    }
    const int code = CWinApp::ExitInstance();
    TellUnsaved();
    g_endRequested = false;
    if (m_bEnding) {
        m_bEnding = FALSE;
        win::ModalLoop::StopEnding();
    }
    if (m_pSingleInstance)
        m_pSingleInstance->StopWatching();
    return m_bStartFailed ? 1 : code;
}

BOOL CKestrelonApp::PreTranslateMessage(MSG* pMsg)
{
    // The wheel scrolls what lies under the pointer (the library beside an
    // open mode panel, a list), whichever window of the program holds the
    // keyboard focus; a window that does not scroll hands it to its parent.
    // Not under a modal dialog: its disabled owner keeps the wheel away.
    if (pMsg->message == WM_MOUSEWHEEL) {
        const POINT at{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
        const HWND under = ::WindowFromPoint(at);
        if (under && under != pMsg->hwnd && ::GetWindowThreadProcessId(under, nullptr) == ::GetCurrentThreadId() &&
            ::IsWindowEnabled(::GetAncestor(under, GA_ROOT)))
            pMsg->hwnd = under;
    }
    return CWinApp::PreTranslateMessage(pMsg);
}

int CKestrelonApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    return SkinnedMessageBox(lpszPrompt, nType, nIDPrompt);
}

BOOL CKestrelonApp::IsFirstInstance(const CString& handOver)
{
    if (!m_pSingleInstance)
        m_pSingleInstance = std::make_unique<win::SingleInstance>("Kestrelon");
    if (m_pSingleInstance->IsHeld() || m_pSingleInstance->TryAcquire()) {
        WatchSecondStarts();
        return TRUE;
    }
    // The running program cannot be reached (it is ending, or does not
    // listen): a file given to this start would be lost without a word.
    if (!m_pSingleInstance->NotifyFirst(static_cast<LPCSTR>(handOver)) && !handOver.IsEmpty())
        TellHandOverFailed(handOver);
    return FALSE;
}

void CKestrelonApp::TellHandOverFailed(const CString& file)
{
    if (!m_pResourceModules)
        m_pResourceModules = std::make_unique<CResourceModules>();
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.Format(ResourceString(kHandOverFailed), static_cast<LPCSTR>(file));
    if (text.IsEmpty())
        text = "Kestrelon is running but cannot be reached to open " + file + ".";
    TellLoss(text, TRUE);
    m_bStartFailed = TRUE;
}

CString CKestrelonApp::CommandLineFilePath()
{
    CCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    if (commandLine.m_nShellCommand != CCommandLineInfo::FileOpen || commandLine.m_strFileName.IsEmpty())
        return CString();
    // The first instance runs in a folder of its own: a relative name is
    // made full here, where it was given.
    return FullPathOf(commandLine.m_strFileName);
}

BOOL CKestrelonApp::IsOnlyInstance() { return m_pSingleInstance && m_pSingleInstance->IsHeld(); }

void CKestrelonApp::WatchSecondStarts()
{
    if (m_hRequestWindow)
        return;
    m_hRequestWindow = CreateRequestWindow(&CKestrelonApp::RequestWindowProc);
    if (!m_hRequestWindow)
        return;
    g_requestWindow = m_hRequestWindow;
    const HWND target = m_hRequestWindow;
    m_pSingleInstance->WatchRequests([this, target](const std::string& file) {
        if (!file.empty()) {
            std::lock_guard<std::mutex> guard(m_handedLock);
            m_handedFiles.emplace_back(file.c_str());
        }
        ::PostMessageA(target, kBringForwardMessage, 0, 0);
    });
}

void CKestrelonApp::OpenHandedFiles()
{
    std::vector<CString> files;
    {
        std::lock_guard<std::mutex> guard(m_handedLock);
        if (m_bEnding)
            m_handedFiles.clear();
        if (m_handedFiles.empty()) {
            if (m_hRequestWindow)
                ::KillTimer(m_hRequestWindow, kHandedFilesTimer);
            return;
        }
        // Opened from the thread's own loop into a main window the user
        // can reach: not from inside a dialog, a box, a menu or another
        // opening, and not before start-up has enabled the window.
        const bool ready = m_pMainWnd && m_pMainWnd->m_hWnd && ::IsWindowEnabled(m_pMainWnd->m_hWnd) &&
                           !win::ModalLoop::Innermost() && !m_bOpeningHandedFiles;
        if (!ready) {
            if (m_hRequestWindow)
                ::SetTimer(m_hRequestWindow, kHandedFilesTimer, kHandedFilesRetryMs, nullptr);
            return;
        }
        files.swap(m_handedFiles);
    }
    if (m_hRequestWindow)
        ::KillTimer(m_hRequestWindow, kHandedFilesTimer);
    m_bOpeningHandedFiles = TRUE;
    for (const CString& file : files) {
        if (m_bEnding)
            break;
        // A file handed over that is not there (a storyboard moved away
        // since the file manager listed it) is named in words: the second
        // start has ended, and the running program is where the user looks.
        if (!FileExistsStr(file)) {
            TellMissingFile(file);
            continue;
        }
        OpenCommandLineFile(file);
    }
    m_bOpeningHandedFiles = FALSE;
    if (!m_bEnding)
        BringMainWindowForward();
}

void CKestrelonApp::BringMainWindowForward()
{
    if (!m_pMainWnd || !m_pMainWnd->m_hWnd)
        return;
    const HWND main = m_pMainWnd->m_hWnd;
    if (::IsIconic(main))
        ::ShowWindow(main, SW_RESTORE);
    ::BringWindowToTop(main);
    const HWND popup = ::GetLastActivePopup(main);
    if (popup && popup != main)
        ::BringWindowToTop(popup);
}

LRESULT CALLBACK CKestrelonApp::RequestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* app = dynamic_cast<CKestrelonApp*>(AfxGetApp());
    switch (message) {
    case kBringForwardMessage:
        if (app && !app->m_bEnding) {
            app->BringMainWindowForward();
            app->OpenHandedFiles();
        }
        return 0;
    case WM_TIMER:
        if (app && wParam == kHandedFilesTimer)
            app->OpenHandedFiles();
        return 0;
    case kEndRequestMessage:
        if (app && !app->m_bEnding)
            app->BeginEnd();
        return 0;
    case kEndNowMessage:
        if (app)
            app->FinishEnd();
        return 0;
    default:
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
}

void CKestrelonApp::RequestEnd()
{
    // The UI thread does the work, whichever of its loops runs.
    HWND target = g_requestWindow.load();
    if (!target || !::PostMessageA(target, kEndRequestMessage, 0, 0))
        g_endRequested = true;
}

void CKestrelonApp::BeginEnd()
{
    m_bEnding = TRUE;
    // Innermost first: menus are cancelled, dialogs and boxes answer their
    // Cancel, drags are dropped nowhere, the pumps of a production or a
    // capture stop as their cancel does; and whatever a handler starts
    // while its stack unwinds answers at once. None of them takes another
    // message, so the close below comes from the thread's own loop, after
    // every handler that ran a loop has returned.
    win::ModalLoop::BeginEnding();
    if (m_hRequestWindow)
        ::PostMessageA(m_hRequestWindow, kEndNowMessage, 0, 0);
}

void CKestrelonApp::FinishEnd()
{
    // A loop that still runs took the message: it is ended again, and the
    // close waits for the loop outside it.
    if (win::ModalLoop::Innermost()) {
        win::ModalLoop::EndAll();
        ::PostMessageA(m_hRequestWindow, kEndNowMessage, 0, 0);
        return;
    }
    if (!m_pMainWnd || !m_pMainWnd->m_hWnd) {
        // Start-up closes the main window as it ends.
        g_endRequested = true;
        return;
    }
    m_pMainWnd->SendMessage(WM_CLOSE, 0, 0);
    // A main window that still refused (nothing asks while ending, so only
    // a window of another kind than the program's frame) goes all the same.
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        m_pMainWnd->DestroyWindow();
}

BOOL CKestrelonApp::CheckFreeMemory()
{
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    ::GlobalMemoryStatus(&status);
    if (status.dwAvailVirtual >= kRequiredMemory)
        return TRUE;
    CResourceSwitch language(kResourceLanguage);
    const CString text = ResourceString(20006);
    if (!text.IsEmpty())
        PlainMessage(text, "");
    return FALSE;
}

HRESULT CKestrelonApp::SaveRestoreSoundTray(BOOL restore)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRsxKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return E_FAIL;
    BYTE value[4] = {};
    DWORD size = sizeof value;
    DWORD type = 0;
    const bool read =
        ::RegQueryValueExA(key, kTrayEnabled, nullptr, &type, value, &size) == ERROR_SUCCESS && size == sizeof value;
    DWORD current = 0;
    std::memcpy(&current, value, sizeof current);
    bool signal = false;
    if (!restore) {
        if (read && current == 1) {
            g_bRsxTrayWasOn = TRUE;
            g_trayType = type;
            const DWORD off = 0;
            signal = ::RegSetValueExA(key, kTrayEnabled, 0, type, reinterpret_cast<const BYTE*>(&off), sizeof off) ==
                     ERROR_SUCCESS;
        }
    } else if (g_bRsxTrayWasOn) {
        g_bRsxTrayWasOn = FALSE;
        const DWORD on = 1;
        signal = ::RegSetValueExA(key, kTrayEnabled, 0, read ? type : g_trayType, reinterpret_cast<const BYTE*>(&on),
                                  sizeof on) == ERROR_SUCCESS;
    }
    ::RegCloseKey(key);
    if (signal && g_hRsxEvent) {
        // The listener acknowledges by signalling back (or our own signal
        // ends the wait when nobody listens); one that never answers
        // delays the start by the limit only.
        ::SetEvent(g_hRsxEvent);
        ::WaitForSingleObject(g_hRsxEvent, kSoundTrayWaitMs);
    }
    return S_OK;
}

void CKestrelonApp::WriteDebugLog(const CString& text)
{
    if (m_nDebugLevel == 0 || m_fileLog.m_hFile == CFile::hFileNull)
        return;
    try {
        m_fileLog.Write(static_cast<LPCSTR>(text), static_cast<UINT>(text.GetLength()));
        m_fileLog.Flush();
    } catch (CFileException* e) {
        e->Delete();
    }
}

void CKestrelonApp::DebugLog(CKestrelonApp* app, int level, const char* text)
{
    if (app && app->m_nDebugLevel >= level)
        app->WriteDebugLog(text);
}

CString& CKestrelonApp::GetProgramFolder(CString& out)
{
    out = m_strProgramFolder;
    return out;
}

void CKestrelonApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    // The framework's update moves the command past the items it inserts.
    const UINT first = pCmdUI->m_nID;
    CWinApp::OnUpdateRecentFileMenu(pCmdUI);
    if (CMenu* menu = pCmdUI->m_pMenu) {
        for (UINT id = first; id < first + 4; ++id) {
            CString text;
            menu->GetMenuString(id, text, MF_BYCOMMAND);
            if (text.IsEmpty())
                continue;
            menu->ModifyMenu(id, MF_BYCOMMAND | MF_STRING, id, text);
            menu->ModifyMenu(id, MF_BYCOMMAND | MF_OWNERDRAW, id, reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(id)));
        }
    }
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
}

void CKestrelonApp::OnHelp()
{
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_COMMAND, 162, 0);
}

CKestrelonApp& GetKestrelonApp() { return *static_cast<CKestrelonApp*>(AfxGetApp()); }
