#pragma once
// CKestrelonApp: the application object. Its InitInstance runs the whole
// start-up of the program on the UI thread and its ExitInstance undoes it;
// between the two it holds what every window and subsystem reads: the
// settings read at start, the skin colours, brushes, fonts and frame bitmaps
// (it is the toolkit's skin state), the debug log, the program folder, the
// custom colour table, the keyboard target of cut, copy and paste, and the
// answer to the missing-media question. It also finds the program's
// standard folders, keeps media paths in their stored relative form and
// routes every framework message box to the skinned message box.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Shell/RemovableDriveTable.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Utils/ResourceSwitch.h"

class CMjpegCodecHolder;
class CSBDocHost;
class CSBViewShell;
class CShellServices;
namespace win {
class SingleInstance;
}

class CKestrelonApp : public CWinApp, public CSkinState {
public:
    CKestrelonApp();
    ~CKestrelonApp() override;

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    int ExitInstance() override;
    // Shows the skinned message box, without caption and owner.
    int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;

    // Start-up checks. IsFirstInstance takes the single-instance lock or,
    // when another process holds it, asks that one to come forward and to
    // open `handOver` (a full path; none when empty), saying so when that
    // process cannot be reached with the file; IsOnlyInstance asks without
    // side effects.
    BOOL IsFirstInstance(const CString& handOver = CString());
    BOOL IsOnlyInstance();
    BOOL CheckFreeMemory();
    // FALSE switches the sound tray off for the run, TRUE puts it back.
    HRESULT SaveRestoreSoundTray(BOOL restore);

    // The debug log: WriteDebugLog appends the text's bytes when the level
    // is not 0; DebugLog writes when the level is at least `level`.
    void WriteDebugLog(const CString& text);
    static void DebugLog(CKestrelonApp* app, int level, const char* text);

    // The program folder, with its trailing separator.
    CString& GetProgramFolder(CString& out);
    void InitProgramFolder();

    // The custom colour table of the colour picker is the skin state's.

    // Settings, registry and standard folders.
    BOOL QueryRegistryString(const char* valueName, CString& out);
    void GetStandardDirectory(CString& out, CString kind);
    void ResolveDirectoryValue(HKEY root, CString valueName, HKEY* key, CString& out, CString keyName, int rootKind);
    void WriteDefaultFolders();
    // Gives the user's settings the folder that converted and ripped sound
    // files go to, when they name none yet: the installation's media
    // folder, which no import moves.
    void WriteConversionFolder();
    // Deletes the temporary files that saves, captures, productions and CD
    // rips of earlier runs left in the folders the program writes into
    // when those runs were killed (RemoveStaleTemporaries): the standard
    // folders, the converted sound's folder, the last library's folder and
    // its thumbnails' and the settings' folder. A few folder listings.
    void SweepStaleTemporaries();
    static void StripToFileName(CString& path);
    static void TrimToDirectory(CString& path);
    static void MakePathRelative(CString base, CString& path);
    static void ResolveRelativePath(CString base, CString& path);
    BOOL FindMissingMedia(CString& path, int flags, int value);
    // The missing-media question about a file that is there but no media
    // file, with `why` for its words.
    BOOL FindUnusableMedia(CString& path, const CString& why, int flags, int value);
    // The question about one file, once for each file while a storyboard
    // opens.
    BOOL AskAboutMedia(CString& path, const CString& question, int flags, int value);
    // The question (`question` its words) and the search for one file.
    BOOL FindMissingMediaOnce(CString& path, const CString& question, int flags, int value);

    // Preview settings.
    int m_nPreviewSize = 4;
    int m_nStoryBoardRate = 4;
    int m_nEditorsRate = 0;
    BOOL m_bShowEffects = TRUE;
    BOOL m_bShowImageBlending = TRUE;
    BOOL m_bShowAnimations = TRUE;
    // The missing-media question was answered with remember-my-answer set,
    // and its answer.
    BOOL m_bMissingMediaAsked = FALSE;
    int m_nMissingMediaAnswer = 0;
    // What each missing or unusable file came to while one storyboard opens
    // (the file found in its place, empty when it is left out, itself when
    // it stays): a file that several scenes use is asked for once.
    std::map<std::string, std::string> m_MissingMediaOutcomes;
    CMjpegCodecHolder* m_pMjpegCodec = nullptr;
    // The installation's application key, open for the run.
    HKEY m_hAppKey = nullptr;
    BOOL m_bShowScreenSplash = TRUE;
    BOOL m_bClearLibraryOnNew = FALSE;
    BOOL m_bSaveLibraryWithProduction = FALSE;
    CString m_strStillImageDuration;
    // Where cut, copy, paste and delete go: 1 the storyboard strip, 0 the
    // library.
    int m_nEditFocus = 1;
    // The removable-drive helper library, when loaded.
    HMODULE m_hRemovableDriveLib = nullptr;
    // Overlay preview flags: 0x01 the overlay library may be used, 0x10
    // real overlay is wanted (else simulated).
    WORD m_wOverlayMode = 1;
    CBrush m_brLightGrey;
    CBrush m_brLightMauve;
    CResourceSwitch m_resourceSwitch;
    WORD m_nDebugLevel = 0;
    CFile m_fileLog;
    CString m_strProgramFolder;
    // The folder the missing-media search remembers for the run.
    CString m_strMediaSearchFolder;

    // The sound tray's acknowledgement is awaited at most this long.
    static constexpr DWORD kSoundTrayWaitMs = 3000;
    // A request to end from outside (a signal, the session, the exit
    // timer); any thread may make it. On the UI thread every modal loop
    // running ends with its cancel answer (menus, dialogs, message boxes,
    // drags, the program's own pumps, which stop a production or a capture
    // as their cancel does) and loops started later answer at once; once
    // the stack is back at the thread's own loop the main window is closed
    // without the question about unsaved changes, leaving the storyboard
    // and library files as last saved. Without a main window yet, start-up
    // closes it as it ends.
    static void RequestEnd();
    // A request to end is under way: nothing asks and nothing is saved.
    BOOL IsEnding() const { return m_bEnding; }
    // Brings the main window (and its last active popup) forward, restored
    // when iconic: what a second start asks of this one.
    void BringMainWindowForward();
    // Opens the file the command line names (the FileOpen shell command,
    // after the frame exists); TRUE when a storyboard came from it.
    BOOL OpenCommandLineFile(const CString& fileName);
    // Says that `fileName`, named to be opened, does not exist.
    static void TellMissingFile(const CString& fileName);
    // Opens the files later starts handed over, as the command line's file
    // opens, once the main window is there and no dialog, box or menu is
    // open; until then they wait, and are tried again on a timer.
    void OpenHandedFiles();

    // Removable drives and the overlay preview mode (RemovableDrives.cpp).
    // CheckRemovableDrives fills the drive table from the library at
    // start-up and offers the reminder or the directories dialog;
    // IsRemovableDriveLetter and GetRemovableDriveKind answer from the
    // table (see RemovableDriveTable.h); SetOverlayMethod hands the
    // overlay library the choice of bit 0x10.
    void CheckRemovableDrives();
    BOOL IsRemovableDriveLetter(const char* path) const { return m_removableDrives.IsRemovablePath(path); }
    BOOL GetRemovableDriveKind(int letter, char* kind) const { return m_removableDrives.GetKind(letter, kind); }
    void SetOverlayMethod();
    CRemovableDriveTable m_removableDrives;

protected:
    afx_msg void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()

private:
    // The request to end reached the UI thread: the loops are ended, and
    // the close follows from the thread's own loop.
    void BeginEnd();
    void FinishEnd();
    static LRESULT CALLBACK RequestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void InstallServices();
    void RemoveServices();
    void OpenDebugLog();
    void ReadSettings();
    void RunFirstRunCopies();
    void WatchSecondStarts();
    // The full path of the file the command line names; empty for none.
    CString CommandLineFilePath();
    // The ten steps of InitInstance, in their order.
    BOOL TakeSingleInstance();
    // Says that `file`, given to this start, could not be handed to the
    // program that already runs.
    void TellHandOverFailed(const CString& file);
    void SwitchSoundTrayOff();
    BOOL LoadResourcesAndInstallation();
    BOOL StartSystemLibraries();
    BOOL CheckFiltersAndDisplay(CResourceSwitch& startSwitch);
    void PrepareFolders();
    void OpenProfile(CResourceSwitch& startSwitch);
    void ShowSplashAndReadSettings(CResourceSwitch& startSwitch, const CCommandLineInfo& commandLine);
    BOOL OpenMainWindow(CResourceSwitch& startSwitch, const CCommandLineInfo& commandLine,
                        BOOL* storyboardFromCommandLine);
    void FinishStart(BOOL result, BOOL storyboardFromCommandLine);
    // Names the folders the run keeps its settings and library in that
    // cannot be written now (a home made full or read-only since the first
    // start), before anything is lost there.
    void WarnOfUnwritableFolders();
    // Tells what the run could not save (the library, the settings), each
    // by name: in a message box at a close the user asked for, on the
    // standard error stream at one a signal or the session asked for.
    void TellUnsaved();

    // The files later starts handed over, from the watching thread, not
    // opened yet.
    std::mutex m_handedLock;
    std::vector<CString> m_handedFiles;
    BOOL m_bOpeningHandedFiles = FALSE;
    std::unique_ptr<win::SingleInstance> m_pSingleInstance;
    HWND m_hRequestWindow = nullptr;
    std::unique_ptr<CResourceModules> m_pResourceModules;
    std::unique_ptr<CShellServices> m_pShellServices;
    std::unique_ptr<CSBDocHost> m_pDocHost;
    CShellServices* m_pPreviousShellServices = nullptr;
    CSBDocHost* m_pPreviousDocHost = nullptr;
    std::unique_ptr<CSBViewShell> m_pViewShell;
    CSBViewShell* m_pPreviousViewShell = nullptr;
    CSkinState* m_pPreviousSkinState = nullptr;
    BOOL m_bServicesInstalled = FALSE;
    BOOL m_bComInitialised = FALSE;
    // Start-up ended for a reason other than another running instance: the
    // process ends with a nonzero status.
    BOOL m_bStartFailed = FALSE;
    BOOL m_bEnding = FALSE;
};

// The one application object (constructed before the program's entry).
CKestrelonApp& GetKestrelonApp();

// The named event of the sound-tray handshake, and whether the tray was on
// at start and switched off for the run.
extern HANDLE g_hRsxEvent;
extern BOOL g_bRsxTrayWasOn;
// This start did the first-run work; the view's first library opening
// reads it once and clears it.
extern BOOL g_bFirstRun;
