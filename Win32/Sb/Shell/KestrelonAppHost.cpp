/*
 * Carries the calls that services, documents and views make through three host interfaces over to
 * the application object and its main window. The shell services go to the application's methods
 * for media search, profile, log and folders; the document host adds message boxes, property
 * sheets, file dialogs and the storyboard strip; the view shell covers edit focus, preview size,
 * menus and the library path. The hosts keep no view or strip pointer: each such call looks it up
 * again from m_pMainWnd, so calls made before the window exists or after it is destroyed get a
 * neutral answer.
 */
#include "Win32/Sb/Shell/KestrelonAppHost.h"

#include <algorithm>

#include "Win32/Sb/Shell/ItemPropertiesSheet.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/KestrelonAppSeams.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/Settings.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/SceneCell.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Toolkit/MessageBoxDialog.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/FileUtils.h"

namespace {
// The title of the dialog that gives a media file a new name.
constexpr UINT kRenameTitleString = 61490;
} // namespace

INT CKestrelonShellServices::FindMissingMedia(CString* path, INT optionA, INT optionB)
{
    // A null path counts as not found. Otherwise the search works on the caller's own string, so a
    // replacement comes back through the same pointer.
    return path ? m_app.FindMissingMedia(*path, optionA, optionB) : FALSE;
}

INT CKestrelonShellServices::ReplaceUnusableMedia(CString* path, LPCSTR why, INT optionA, INT optionB)
{
    return path ? m_app.FindUnusableMedia(*path, why ? why : "", optionA, optionB) : FALSE;
}

void CKestrelonShellServices::MakePathRelative(LPCSTR base, CString* path)
{
    if (base && path)
        CKestrelonApp::MakePathRelative(base, *path);
}

INT CKestrelonShellServices::GetProfileInt(LPCSTR section, LPCSTR entry, INT missing)
{
    // The framework returns an unsigned value, and the cast brings negative settings back: a
    // `missing` of -1 travels as 0xFFFFFFFF and is -1 again here.
    return static_cast<INT>(m_app.GetProfileInt(section, entry, missing));
}

CString CKestrelonShellServices::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR missing)
{
    return m_app.GetProfileString(section, entry, missing);
}

int CKestrelonShellServices::MessageBox(LPCSTR text, LPCSTR, UINT buttons)
{
    // The caption parameter is unnamed and dropped because DoMessageBox shows none; the 0 means
    // that no help topic belongs to the prompt.
    return m_app.DoMessageBox(text, buttons, 0);
}

INT CKestrelonShellServices::GetDebugLevel() { return m_app.m_nDebugLevel; }

void CKestrelonShellServices::WriteDebugLog(LPCSTR text) { m_app.WriteDebugLog(text ? text : ""); }

CString CKestrelonShellServices::ResolveDirectoryValue(LPCSTR valueName)
{
    CString resolved;
    HKEY key = nullptr;
    // Same lookup as the user variant below, but in the machine's hive and with root kind 1
    // instead of 0. `resolved` stays empty unless the call fills it.
    m_app.ResolveDirectoryValue(HKEY_LOCAL_MACHINE, valueName, &key, resolved, kDirectoriesKey, 1);
    return resolved;
}

CString CKestrelonShellServices::ResolveUserDirectoryValue(LPCSTR valueName)
{
    // The user's folders, like the standard ones, resolve templates under
    // the documents folder.
    CString resolved;
    HKEY key = nullptr;
    m_app.ResolveDirectoryValue(HKEY_CURRENT_USER, valueName, &key, resolved, kDirectoriesKey, 0);
    return resolved;
}

CString CKestrelonShellServices::GetStandardDirectory(LPCSTR kind)
{
    CString folder;
    m_app.GetStandardDirectory(folder, kind ? kind : "");
    return folder;
}

BOOL CKestrelonShellServices::QueryRegistryString(LPCSTR valueName, CString& out)
{
    return m_app.QueryRegistryString(valueName, out);
}

BOOL CKestrelonDocHost::OpenStoryboardFile(LPCSTR path)
{
    // dynamic_cast gives null for a null main window as well as for one that is no frame, so a
    // request that comes too early answers FALSE.
    auto* frame = dynamic_cast<CFrameWnd*>(m_app.m_pMainWnd);
    const auto& open = GetKestrelonAppSeams().openStoryboardFile;
    return frame && open ? open(frame, path) : FALSE;
}

// The framework counts these calls, so each begin needs its matching end; nested pairs keep the
// hourglass until the outermost one ends.
void CKestrelonDocHost::BeginWaitCursor() { m_app.DoWaitCursor(1); }

void CKestrelonDocHost::EndWaitCursor() { m_app.DoWaitCursor(-1); }

int CKestrelonDocHost::ShowMessage(HWND owner, LPCSTR text, LPCSTR caption, UINT flags)
{
    // Without a caption the box takes the framework's route, which ends in the application's
    // DoMessageBox; `owner` is not used on this path.
    if (caption == nullptr)
        return AfxMessageBox(text, flags);
    // The switch has to be a named local: it lives until the function returns and so covers the
    // whole time the box is open.
    CResourceSwitch language(kResourceLanguage);
    return KLMessageBox(owner, text, caption, flags);
}

BOOL CKestrelonDocHost::RunItemProperties(LPCSTR, LPCSTR path, Scene* scene, Transition* transition)
{
    CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, m_app.m_pMainWnd, path, scene, nullptr, transition,
                               FALSE);
    return sheet.DoModal() == IDOK;
}

BOOL CKestrelonDocHost::RunAudioProperties(CWnd* parent, Scene* scene, AudioClip* clip)
{
    // The sheet gets a clip and no path or transition, the reverse of RunItemProperties, which
    // passes a null clip.
    CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, parent ? parent : m_app.m_pMainWnd, nullptr, scene,
                               clip, nullptr, FALSE);
    return sheet.DoModal() == IDOK;
}

BOOL CKestrelonDocHost::ChooseFileToOpen(LPCSTR defaultExt, LPCSTR filter, LPCSTR title, CString& path)
{
    CResourceSwitch language(kResourceLanguage);
    // `path` is both input and output: a name in it is proposed to the user, an empty one proposes
    // nothing, and on cancel it keeps its old value.
    KLFileDialog dialog(TRUE, defaultExt, path.IsEmpty() ? nullptr : static_cast<LPCSTR>(path),
                        OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, m_app.m_pMainWnd);
    // The dialog structure stores only the pointer, so the title text must stay valid until
    // DoModal returns. A null or empty title leaves the dialog's default.
    if (title && *title)
        dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    path = dialog.GetPathName();
    return TRUE;
}

BOOL CKestrelonDocHost::ChooseFileToSave(LPCSTR defaultExt, LPCSTR initialName, LPCSTR filter, CString& path)
{
    CResourceSwitch language(kResourceLanguage);
    KLFileDialog dialog(FALSE, defaultExt, initialName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                        m_app.m_pMainWnd);
    // This string must outlive DoModal, since lpstrTitle points into its buffer. It is loaded
    // after the language switch so that the lookup runs with that switch in force.
    CString title;
    title.LoadString(kRenameTitleString);
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    path = dialog.GetPathName();
    return TRUE;
}

void CKestrelonDocHost::ResetMissingMediaSearch()
{
    // These four go together: a remembered answer, outcome or folder left behind would decide
    // about files of the next storyboard without asking.
    m_app.m_bMissingMediaAsked = FALSE;
    m_app.m_nMissingMediaAnswer = 0;
    m_app.m_MissingMediaOutcomes.clear();
    m_app.m_strMediaSearchFolder.Empty();
}

namespace {

// Null until the main window is a CSBWindow with a live window handle; every caller has to test
// for it.
CSBView* MainView(CKestrelonApp& app)
{
    auto* frame = dynamic_cast<CSBWindow*>(app.m_pMainWnd);
    return frame && frame->GetSafeHwnd() ? frame->GetSBView() : nullptr;
}

CStoryboardStrip* MainStrip(CKestrelonApp& app)
{
    // The handle is tested as well as the pointer, since a strip object can exist without its
    // window.
    CSBView* view = MainView(app);
    CStoryboardStrip* strip = view ? view->GetStrip() : nullptr;
    return strip && strip->GetSafeHwnd() ? strip : nullptr;
}

} // namespace

HWND CKestrelonDocHost::GetStripWindow()
{
    CStoryboardStrip* strip = MainStrip(m_app);
    return strip ? strip->GetSafeHwnd() : nullptr;
}

BOOL CKestrelonDocHost::HasStrip() { return MainStrip(m_app) != nullptr; }

INT CKestrelonDocHost::GetCellWidth(INT slot)
{
    CStoryboardStrip* strip = MainStrip(m_app);
    // Without a strip the default width for the same slot is used, so layout can be computed
    // before the window exists.
    return strip ? strip->GetCellWidth(slot) : CSBDocHost::DefaultCellWidth(slot);
}

INT CKestrelonDocHost::GetStripHeight()
{
    CStoryboardStrip* strip = MainStrip(m_app);
    return strip ? strip->GetHeight() : CSBDocHost::kDefaultStripHeight;
}

INT CKestrelonDocHost::GetStripCurrentSlot()
{
    CSBView* view = MainView(m_app);
    // -1 stands for no current slot when there is no view.
    return view ? view->Strip().GetStripCurrentSlot() : -1;
}

BOOL CKestrelonDocHost::GetStripSelection(INT* first, INT* last)
{
    CSBView* view = MainView(m_app);
    // Without a view the result is FALSE and `first` and `last` are left unwritten, so callers
    // must check the result before reading them.
    return view && view->Strip().GetStripSelection(first, last);
}

// The slot is selected as a click selects it: the modes and the preview
// are told, so that a scene just inserted there is shown (and a click on it
// then finds it shown, as after any click).
void CKestrelonDocHost::SelectSlot(INT slot)
{
    if (CStoryboardStrip* strip = MainStrip(m_app)) {
        strip->Select(slot);
        strip->NotifySelectionChanged(0);
    }
}

void CKestrelonDocHost::ReleasePreviewedMedia(LPCSTR path)
{
    if (CSBView* view = MainView(m_app))
        view->ForgetPreviewedFile(path);
}

// Around a production (1, 1 before it, 0, 0 after it) the view's command
// buttons follow; after it the transport's slider takes the user's hand
// again.
void CKestrelonDocHost::UpdateCommandButtons(INT producing, INT flag)
{
    if (CSBView* view = MainView(m_app))
        view->UpdateCommandButtons(producing, flag);
}

void CKestrelonDocHost::EnablePreviewSlider(INT enable)
{
    if (CSBView* view = MainView(m_app))
        view->Preview().EnablePreviewShuttle(enable != 0);
}

void CKestrelonDocHost::UpdateStripParent()
{
    // UpdateWindow paints at once what is already marked invalid; it marks nothing itself.
    if (CSBView* view = MainView(m_app))
        view->UpdateWindow();
}

BOOL CKestrelonDocHost::DropFilesOnCell(INT slot, HANDLE files)
{
    CStoryboardStrip* strip = MainStrip(m_app);
    // The cast also rejects slots whose cell is of another kind than a scene cell. On FALSE the
    // drop handle has not been touched.
    auto* cell = strip ? dynamic_cast<CSceneCell*>(strip->GetCellForSlot(slot)) : nullptr;
    if (!cell)
        return FALSE;
    cell->DropFiles(static_cast<HDROP>(files));
    return TRUE;
}

INT CKestrelonViewShell::GetEditFocus() { return m_app.m_nEditFocus; }

void CKestrelonViewShell::SetEditFocus(INT focus) { m_app.m_nEditFocus = focus; }

INT CKestrelonViewShell::GetPreviewSize() { return m_app.m_nPreviewSize; }

void CKestrelonViewShell::SetPreviewSize(INT index) { m_app.m_nPreviewSize = index; }

void CKestrelonViewShell::DoPopupMenu(CMenu* menu, INT x, INT y, UINT mask)
{
    if (auto* frame = dynamic_cast<CSBWindow*>(m_app.m_pMainWnd); frame && frame->GetSafeHwnd())
        frame->DoPopupMenu(menu, x, y, mask);
}

BOOL CKestrelonViewShell::TakeFirstRun()
{
    const BOOL firstRun = g_bFirstRun;
    g_bFirstRun = FALSE;
    return firstRun;
}

CString CKestrelonViewShell::GetDefaultLibraryPath()
{
    CString folder, defaultLibrary;
    m_app.GetStandardDirectory(folder, "LIBRARY");
    // With no default library named in the registry the result is empty, not the bare folder.
    if (!ReadRegistryString(HKEY_LOCAL_MACHINE, kDirectoriesKey, "Default Library", defaultLibrary))
        return CString();
    // Only the file name of the registry value is kept and placed in the library folder. Either
    // separator may come last: for "C:\Media/Std.lib" the positions are 2 and 8, so Mid(9) gives
    // "Std.lib". With neither, both searches give -1 and Mid(0) keeps the whole name.
    const int last = std::max(defaultLibrary.ReverseFind('\\'), defaultLibrary.ReverseFind('/'));
    return JoinPath(folder, defaultLibrary.Mid(last + 1));
}

CString CKestrelonViewShell::GetStandardFolder(LPCSTR kind)
{
    CString folder;
    m_app.GetStandardDirectory(folder, kind);
    // Callers can append a file name directly: "C:\Media" becomes "C:\Media/", while a folder
    // ending in either separator is unchanged. An empty folder stays empty, since a lone "/" would
    // name the root.
    if (!folder.IsEmpty() && folder.Right(1) != "/" && folder.Right(1) != "\\")
        folder += '/';
    return folder;
}
