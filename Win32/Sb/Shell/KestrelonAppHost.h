#pragma once
// What the application installs for the document model below it: the
// shell services (the missing-media search, the stored relative form of
// media paths, the profile under HKEY_CURRENT_USER "Software\QOR\KESTRELO",
// the skinned message box and the debug log) and the document host (the
// main frame's storyboard opening, skinned file dialogs and messages, the
// application's wait cursor and the reset of the missing-media answer
// before each load), the strip members through the main frame's view, and
// the view's shell (CSBViewShell), and the item properties sheet. The
// library and production members stay the standard host's until their
// windows exist. UI thread only.

#include "Win32/Sb/Document/SBDocHost.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Views/ViewShell.h"

class CKestrelonApp;

class CKestrelonShellServices : public CShellServices {
public:
    explicit CKestrelonShellServices(CKestrelonApp& app) : m_app(app) {}
    INT FindMissingMedia(CString* path, INT optionA, INT optionB) override;
    INT ReplaceUnusableMedia(CString* path, LPCSTR why, INT optionA, INT optionB) override;
    void MakePathRelative(LPCSTR base, CString* path) override;
    INT GetProfileInt(LPCSTR section, LPCSTR entry, INT missing) override;
    CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR missing) override;
    int MessageBox(LPCSTR text, LPCSTR caption, UINT buttons) override;
    INT GetDebugLevel() override;
    void WriteDebugLog(LPCSTR text) override;
    CString ResolveDirectoryValue(LPCSTR valueName) override;
    CString ResolveUserDirectoryValue(LPCSTR valueName) override;
    CString GetStandardDirectory(LPCSTR kind) override;
    BOOL QueryRegistryString(LPCSTR valueName, CString& out) override;

private:
    CKestrelonApp& m_app;
};

class CKestrelonDocHost : public CSBDocHost {
public:
    explicit CKestrelonDocHost(CKestrelonApp& app) : m_app(app) {}
    BOOL OpenStoryboardFile(LPCSTR path) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    int ShowMessage(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) override;
    BOOL ChooseFileToOpen(LPCSTR defaultExt, LPCSTR filter, LPCSTR title, CString& path) override;
    BOOL ChooseFileToSave(LPCSTR defaultExt, LPCSTR initialName, LPCSTR filter, CString& path) override;
    void ResetMissingMediaSearch() override;
    // The strip of the main frame's view, while there is one.
    HWND GetStripWindow() override;
    BOOL HasStrip() override;
    INT GetCellWidth(INT slot) override;
    INT GetStripHeight() override;
    INT GetStripCurrentSlot() override;
    BOOL GetStripSelection(INT* first, INT* last) override;
    void SelectSlot(INT slot) override;
    void UpdateStripParent() override;
    BOOL DropFilesOnCell(INT slot, HANDLE files) override;
    // The item properties sheet over the main window, of the scene, the
    // transition or the file at `path`; the caption is the sheet's own.
    BOOL RunItemProperties(LPCSTR caption, LPCSTR path, Scene* scene, Transition* transition) override;
    BOOL RunAudioProperties(CWnd* parent, Scene* scene, AudioClip* clip) override;
    // The previewed scene of the main frame's view.
    void ReleasePreviewedMedia(LPCSTR path) override;
    void MediaRenamed(LPCSTR oldPath, LPCSTR newPath) override;
    void UpdateCommandButtons(INT producing, INT flag) override;
    void EnablePreviewSlider(INT enable) override;
    // The library window of the main frame's view (LibraryHostJoin.cpp).
    void CallLibrary(LPCSTR path, INT a, INT detectScenes) override;
    CString GetLibraryName() override;
    CString GetLibraryPath() override;
    void OpenLibrary(LPCSTR path, LPCSTR name) override;
    INT SaveStoryboardRange(CSBDoc& document, INT first, INT last) override;

private:
    CKestrelonApp& m_app;
};

// The application's edit focus and preview size, and the main frame's
// popup menus, for the storyboard view and its strip.
class CKestrelonViewShell : public CSBViewShell {
public:
    explicit CKestrelonViewShell(CKestrelonApp& app) : m_app(app) {}
    INT GetEditFocus() override;
    void SetEditFocus(INT focus) override;
    INT GetPreviewSize() override;
    void SetPreviewSize(INT index) override;
    void DoPopupMenu(CMenu* menu, INT x, INT y, UINT mask) override;
    BOOL TakeFirstRun() override;
    CString GetDefaultLibraryPath() override;
    CString GetStandardFolder(LPCSTR kind) override;

private:
    CKestrelonApp& m_app;
};
