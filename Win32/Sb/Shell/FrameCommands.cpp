// The main frame's file, production and help commands: new, open, save and
// save as of storyboard files, the question to save changes before the
// storyboard goes, closing and the end of the session, the road into a
// production and the help pages.

#include "Win32/Sb/Shell/FrameCommands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/Outside/HtmlHelp/HtmlHelp.h"
#include "Platform/Win/Kernel/Files.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Produce/ProductionCheck.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/ProduceWizHost.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/ShellDialogs.h"
#include "Win32/Sb/Shell/Settings.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/MessageBoxDialog.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Sb/Preview/KeepAwake.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kLanguageModule = 0;

constexpr UINT kOpenFilterString = 55;
constexpr UINT kSaveFilterString = 57;
constexpr UINT kWizardCaptionString = 301;
constexpr UINT kAskSaveUntitledString = 2004;
constexpr UINT kAskSaveNamedString = 2005;
constexpr UINT kLoadErrorCaptionString = 2010;
constexpr UINT kMissingFileString = 2018;
constexpr UINT kNotAFileString = 3028;
constexpr UINT kOutputNameString = 4376;
constexpr UINT kQuestionCaptionString = 61468;
constexpr UINT kHelpNotShownString = 41478;

// A storyboard that could not be saved for want of room: the disk of the
// folder (%s) is full; past the size a file may have: the file (%s).
constexpr UINT kDiskFullString = 2061;
constexpr UINT kFileTooLargeString = 2062;

// The dialogs append the default extension after a dot themselves.
constexpr char kStoryboardExtension[] = "sbd";
constexpr DWORD kOpenFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
constexpr DWORD kSaveFlags =
    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHAREAWARE | OFN_NOREADONLYRETURN;

constexpr UINT kClearLibrary = 40017;
constexpr UINT kQuestionStyle = MB_YESNOCANCEL | MB_ICONQUESTION;

// The mode selector's first twelve rows and the transport, around a
// production.
constexpr INT kModeSelectorRows = 12;

constexpr char kHelpUrlsKey[] = "SOFTWARE\\QOR\\Kestrelon\\Setup\\Downloads\\HelpURLs";
constexpr char kEnableDownloads[] = "enableDownloads";
constexpr char kSupportTopic[] = "techreg/idh_appsupport.htm";
constexpr char kSupportHelp[] = "techreg.hlp";
constexpr char kSupportPages[] = "techreg.chm";
constexpr ULONG_PTR kSupportContext = 2000;
constexpr INT kHelpLinkHelp = 0;
constexpr INT kHelpLinkSupport = 1;

constexpr const char* kModeTopics[] = {
    "video/text_mode.htm",           "video/video_mixer_mode.htm",     "video/transitions_mode.htm",
    "video/special_effects_mode.htm", "video/audio_mode.htm",          "video/color_effects_mode.htm",
    "video/capture_mode_overview.htm", "video/cutting_room_mode.htm",  "video/output_to_video_mode.htm",
    "video/publish_to_web_mode.htm",
};

// The estimate's messages by the first problem's kind.
constexpr INT kKindMissingFile = CProductionProblem::kMissingFile;
constexpr INT kKindLoneTransition = CProductionProblem::kLoneTransition;
constexpr INT kKindRangeOnTransition = CProductionProblem::kRangeOnTransition;
constexpr INT kKindEmpty = 7;
constexpr UINT kNothingToProduceString = 2048;
constexpr UINT kSelectionLoneTransitionString = 2049;
constexpr UINT kSelectionOnTransitionString = 2050;
constexpr UINT kLoneTransitionString = 2051;
constexpr UINT kMissingFileMessageString = 2057;

// Whether slots first to last of the storyboard hold a scene: a selection
// of empty slots passes the production check with nothing to produce.
bool HoldsScene(const Storyboard& storyboard, INT first, INT last)
{
    for (INT i = std::max(first, 0); i <= last && i <= storyboard.GetLastIndex(); ++i)
        if (const StoryboardItem* item = storyboard.GetItem(i); item && item->GetKind() == StoryboardItem::kKindScene)
            return true;
    return false;
}

CKestrelonApp* App() { return dynamic_cast<CKestrelonApp*>(AfxGetApp()); }

CString LanguageString(UINT id) { return CSBDoc::LoadLanguageString(id); }

CString FormatLanguageString(UINT id, LPCSTR argument)
{
    CString text;
    text.Format(LanguageString(id), argument);
    return text;
}

// The message for a storyboard that could not be saved as `path` for the
// Win32 error `error`: a full disk names the folder whose disk it is, a
// file past the size a file may have names the file (both where the save
// really wrote: through a link, the file it leads to); any other failure
// keeps the framework's words.
CString SaveFailedMessage(const CString& path, DWORD error)
{
    std::string written;
    const CString target = win::SaveTargetOf(path, &written) == ERROR_SUCCESS ? CString(written.c_str()) : path;
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FormatLanguageString(kDiskFullString, FolderOfPath(target));
    case ERROR_FILE_TOO_LARGE:
        return FormatLanguageString(kFileTooLargeString, target);
    default:
        return AfxFrameworkString(AFX_IDP_FAILED_TO_SAVE_DOC);
    }
}

bool FileExists(const CString& path) { return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

CString ProgramFolder()
{
    CString folder;
    if (CKestrelonApp* app = App())
        app->GetProgramFolder(folder);
    return folder;
}

// The application's help file as the help pages ship it: ".HLP" becomes
// ".chm".
CString HelpPagesPath()
{
    CWinApp* app = AfxGetApp();
    CString path = app && app->m_pszHelpFilePath ? app->m_pszHelpFilePath : "";
    const int dot = path.ReverseFind('.');
    if (dot >= 0 && path.Mid(dot).CompareNoCase(".HLP") == 0)
        path = path.Left(dot);
    return path + ".chm";
}

// 0 when missing or not a DWORD.
DWORD ReadEnableDownloads()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHelpUrlsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0, value = 0, size = sizeof value;
    const LONG result = ::RegQueryValueExA(key, kEnableDownloads, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : 0;
}

void WriteLastStoryboardPath(const CString& folder)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kDirectoriesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    ::RegSetValueExA(key, "Last Storyboard Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(folder)),
                     static_cast<DWORD>(folder.GetLength() + 1));
    ::RegCloseKey(key);
}

// Declining to save clears the storyboard's modified state, so that the
// program does not ask a second time.
void ForgetChanges(CSBDoc& document)
{
    document.SetModifiedFlag(FALSE);
    if (Storyboard* storyboard = document.GetStoryboard())
        storyboard->SetModified(FALSE);
}

} // namespace

// --- the questions ------------------------------------------------------

int CFrameDialogs::Ask(CWnd* owner, LPCSTR text, LPCSTR caption, UINT style)
{
    if (!caption)
        return AfxMessageBox(text, style);
    CResourceSwitch language(kLanguageModule);
    return KLMessageBox(owner ? owner->GetSafeHwnd() : nullptr, text, caption, style);
}

BOOL CFrameDialogs::ChooseFile(CWnd* owner, BOOL open, LPCSTR defaultExt, LPCSTR initialName, LPCSTR initialFolder,
                               DWORD flags, LPCSTR filter, CString& path)
{
    CResourceSwitch language(kLanguageModule);
    KLFileDialog dialog(open, defaultExt, initialName && *initialName ? initialName : nullptr, flags, filter, owner);
    if (initialFolder && *initialFolder)
        dialog.m_ofn.lpstrInitialDir = initialFolder;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    path = dialog.GetPathName();
    return TRUE;
}

void CFrameDialogs::ShowHelpLink(CWnd* owner, INT kind) { RunHelpUrlDialog(owner, kind); }

void CFrameDialogs::ShowOptions(CWnd* owner, UINT firstPage) { RunOptionsSheet(owner, firstPage); }

void CFrameDialogs::ShowDurationDialog(CWnd* owner, BOOL selectionAllowed)
{
    RunDurationDialog(owner, selectionAllowed);
}

INT CFrameDialogs::RunProduceWizard(CSBWindow* frame) { return RunProduceWizardSheet(frame); }

INT CSBWindow::RunProduceWizard() { return CFrameDialogs::Get().RunProduceWizard(this); }

LPCSTR HelpTopicFor(BOOL sceneDetector, BOOL timeWarp, EditingMode mode)
{
    if (timeWarp)
        return "video/time_warp_mode.htm";
    if (sceneDetector)
        return "video/scene_detector_mode.htm";
    const INT number = ModeNumber(mode);
    if (number >= 0 && number < static_cast<INT>(std::size(kModeTopics)))
        return kModeTopics[number];
    return nullptr;
}

EstimateMessage EstimateMessageFor(INT kind, INT slot, BOOL selection)
{
    if (slot < -1)
        slot = -1;
    switch (kind) {
    case kKindMissingFile:
        return {kMissingFileMessageString, slot, TRUE};
    case kKindLoneTransition:
        return {selection ? kSelectionLoneTransitionString : kLoneTransitionString, slot, TRUE};
    case kKindRangeOnTransition:
        return selection ? EstimateMessage{kSelectionOnTransitionString, -1, FALSE}
                         : EstimateMessage{kLoneTransitionString, slot, TRUE};
    case kKindEmpty:
        return {kNothingToProduceString, -1, FALSE};
    default:
        return {0, slot, FALSE};
    }
}

// --- storyboards --------------------------------------------------------

INT CSBWindow::AskSaveChanges(const CString& caption)
{
    CSBDoc* document = GetSBDocument();
    const CString& path = document ? document->GetStoryboardPath() : CString();
    const CString text =
        path.IsEmpty() ? LanguageString(kAskSaveUntitledString) : FormatLanguageString(kAskSaveNamedString, path);
    return CFrameDialogs::Get().Ask(this, text, caption, kQuestionStyle);
}

BOOL CSBWindow::SaveStoryboard()
{
    CSBDoc* document = GetSBDocument();
    if (!document)
        return FALSE;
    if (document->GetStoryboardPath().IsEmpty())
        return SaveStoryboardAs();
    if (document->SaveStoryboard(nullptr))
        return TRUE;
    // The document left the old file whole and the storyboard modified.
    CFrameDialogs::Get().Ask(this, SaveFailedMessage(document->GetStoryboardPath(), document->GetSaveError()), nullptr,
                             MB_ICONEXCLAMATION);
    return FALSE;
}

BOOL CSBWindow::SaveModifiedStoryboard()
{
    CSBDoc* document = GetSBDocument();
    if (!document)
        return FALSE;
    if (m_bProducing) {
        // The production posts the close when it ends.
        m_bClosePending = TRUE;
        return FALSE;
    }
    if (document->IsStoryboardEmpty() || !document->IsStoryboardModified())
        return TRUE;
    switch (AskSaveChanges(LanguageString(kQuestionCaptionString))) {
    case IDYES:
        if (SaveStoryboard())
            return TRUE;
        // A save that failed or was cancelled keeps the program running.
        m_bClosePending = FALSE;
        return FALSE;
    case IDNO:
        ForgetChanges(*document);
        return TRUE;
    default:
        m_bClosePending = FALSE;
        return FALSE;
    }
}

INT CSBWindow::NewStoryboard()
{
    CSBDoc* document = GetSBDocument();
    CSBView* view = GetSBView();
    if (!document || !view)
        return IDCANCEL;
    view->Modes().KeepPreviewedScene(1);
    if (document->IsStoryboardEmpty() && document->GetStoryboardPath().IsEmpty()) {
        view->Preview().DetachPreviewScene(TRUE, TRUE);
        document->ClearStoryboard();
    } else {
        if (document->IsStoryboardModified() && !document->IsStoryboardEmpty()) {
            const INT answer = AskSaveChanges(LanguageString(kQuestionCaptionString));
            if (answer == IDCANCEL)
                return IDCANCEL;
            // The storyboard stays when it could not be saved.
            if (answer == IDYES && !SaveStoryboard())
                return IDCANCEL;
        }
        document->ClearStoryboard();
        document->SetStoryboardPath("");
        view->Preview().DetachPreviewScene(TRUE, TRUE);
        UpdateFrameTitle();
    }
    view->Modes().CloseModePanel();
    // The new storyboard starts at the film's start with nothing selected: a
    // strip left where the old storyboard's end had brought it would hide
    // the first slots (a clip dropped on the first cell shown would land
    // after empty ones), and a selection left behind would name slots the
    // new storyboard does not have.
    view->Strip().ResetStripSelection();
    view->Strip().RedrawStrip();
    view->UpdateCommandButtons(TRUE, FALSE);
    return IDYES;
}

BOOL CSBWindow::OpenStoryboardFile(LPCSTR path)
{
    CSBDoc* document = GetSBDocument();
    CSBView* view = GetSBView();
    if (!document || !view || !path)
        return FALSE;
    if (!FileExists(path)) {
        CFrameDialogs::Get().Ask(this, FormatLanguageString(kMissingFileString, path), nullptr, MB_ICONEXCLAMATION);
        return FALSE;
    }
    // A pipe or device would hold the program in its open until something
    // writes to it; the storyboard is left as it is.
    if (!IsOrdinaryFile(path)) {
        CFrameDialogs::Get().Ask(this, FormatLanguageString(kNotAFileString, path), nullptr, MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (NewStoryboard() == IDCANCEL)
        return FALSE;
    INT result = 0;
    {
        CWaitCursor wait;
        result = document->InsertStoryboardFile(path, 0);
    }
    if (const CString refusal = document->DescribeReadFailure(path, result); !refusal.IsEmpty()) {
        // The storyboard stays cleared.
        CFrameDialogs::Get().Ask(this, refusal, LanguageString(kLoadErrorCaptionString), MB_ICONHAND);
        return FALSE;
    }
    document->SetPathName(path, TRUE);
    document->SetStoryboardPath(path);
    UpdateFrameTitle();
    view->Strip().RedrawStrip();
    view->Modes().StripSelectionChanged(EditingMessage::kNoticeFromStrip, 0);
    view->UpdateCommandButtons(TRUE, FALSE);
    return TRUE;
}

void CSBWindow::RememberStoryboardFolder(const CString& path)
{
    m_strProductionFolder = FolderOfPath(path);
    WriteLastStoryboardPath(m_strProductionFolder);
}

BOOL CSBWindow::SaveStoryboardAs()
{
    CSBDoc* document = GetSBDocument();
    if (!document)
        return FALSE;
    CString folder;
    if (CKestrelonApp* app = App())
        app->GetStandardDirectory(folder, "STORYBOARD");
    // The untitled name is the production's default movie name; proposed for a
    // storyboard it goes without its extension, so that the dialog gives it
    // the storyboard's own.
    CString untitled = LanguageString(kOutputNameString);
    if (const int dot = untitled.ReverseFind('.'); dot > 0)
        untitled = untitled.Left(dot);
    const CString initialName = JoinPath(folder, untitled);
    CString path;
    if (!CFrameDialogs::Get().ChooseFile(this, FALSE, kStoryboardExtension, initialName, nullptr, kSaveFlags,
                                         LanguageString(kSaveFilterString), path))
        return FALSE;
    const CString previous = document->GetStoryboardPath();
    document->SetStoryboardPath(path);
    if (!document->SaveStoryboard(path)) {
        // The storyboard keeps the name it had, and stays modified.
        document->SetStoryboardPath(previous);
        CFrameDialogs::Get().Ask(this, SaveFailedMessage(path, document->GetSaveError()), nullptr, MB_ICONEXCLAMATION);
        return FALSE;
    }
    UpdateFrameTitle();
    document->SetPathName(path, TRUE);
    RememberStoryboardFolder(path);
    return TRUE;
}

void CSBWindow::NewFile(UINT)
{
    if (NewStoryboard() == IDCANCEL)
        return;
    CSBView* view = GetSBView();
    CKestrelonApp* app = App();
    if (view && app && app->m_bClearLibraryOnNew)
        view->OnLibraryCommand(kClearLibrary);
    if (CSBDoc* document = GetSBDocument())
        document->OnNewDocument();
    if (view)
        view->UpdateCommandButtons(FALSE, FALSE);
}

void CSBWindow::OpenFile(UINT)
{
    CString folder;
    if (CKestrelonApp* app = App())
        app->GetStandardDirectory(folder, "STORYBOARD");
    CString path;
    if (!CFrameDialogs::Get().ChooseFile(this, TRUE, kStoryboardExtension, nullptr, folder, kOpenFlags,
                                         LanguageString(kOpenFilterString), path))
        return;
    {
        CWaitCursor wait;
        OpenStoryboardFile(path);
    }
    m_strProductionFolder = FolderOfPath(path);
    if (CSBView* view = GetSBView())
        view->UpdateCommandButtons(FALSE, FALSE);
    WriteLastStoryboardPath(m_strProductionFolder);
}

void CSBWindow::SaveFile(UINT)
{
    PrepareViewForFileCommand();
    SaveStoryboard();
}

void CSBWindow::SaveFileAs(UINT)
{
    PrepareViewForFileCommand();
    SaveStoryboardAs();
}

// --- closing --------------------------------------------------------------

void CSBWindow::OnClose()
{
    CKestrelonApp::DebugLog(App(), 4, "CSBWindow::OnClose()\r\n");
    StopPreview(0);
    if (CKestrelonApp* app = App(); app && app->IsEnding()) {
        // Asked to end from outside (a signal, the session): nothing is
        // asked. What a close saves without asking (the library, the
        // settings) is saved as on every close; only the storyboard, whose
        // changes are saved by the user's answer alone, stays on disk as it
        // was last saved.
        if (CSBDoc* document = GetSBDocument())
            ForgetChanges(*document);
    } else if (!SaveModifiedStoryboard()) {
        return;
    } else if (CSBView* view = GetSBView(); view && view->GetLibrary() && !view->GetLibrary()->SaveBeforeClose()) {
        // The library's changes, which its file could not take, keep the
        // program open.
        return;
    }
    if (!m_strProductionFolder.IsEmpty())
        AfxGetApp()->WriteProfileString("Directories", "Last Production Path", m_strProductionFolder);
    if (CSBDoc* document = GetSBDocument())
        document->ReleasePalette();
    CFrameWnd::OnClose();
}

BOOL CSBWindow::OnQueryEndSession()
{
    CKestrelonApp::DebugLog(App(), 4, "CSBWindow::OnQueryEndSession()\r\n");
    return SaveModifiedStoryboard();
}

// --- production -----------------------------------------------------------

void CSBWindow::SetDefaultOutputFile()
{
    // A storyboard saved under a name produces a movie of that name; an
    // untitled one the untitled movie name. The extension is the untitled
    // name's: the wizard gives the file its output type's own.
    CSBDoc* document = GetSBDocument();
    m_strOutputStoryboard = document ? document->GetStoryboardPath() : CString();
    CString name = LanguageString(kOutputNameString);
    CString title = m_strOutputStoryboard.Mid(m_strOutputStoryboard.ReverseFind('/') + 1);
    if (const int dot = title.ReverseFind('.'); dot > 0)
        title = title.Left(dot);
    if (!title.IsEmpty()) {
        const int extension = name.ReverseFind('.');
        name = title + (extension > 0 ? name.Mid(extension) : CString());
    }
    m_strOutputFile = JoinPath(m_strProductionFolder, name);
}

BOOL CSBWindow::EstimateProduction(CString& message, INT& slot, BOOL& selectionOnly, CProductionSettings& settings)
{
    CResourceSwitch language(kLanguageModule);
    settings.m_bStoryboardValid = 0;
    settings.m_nReserved = 0;
    CSBDoc* document = GetSBDocument();
    CSBView* view = GetSBView();
    slot = -1;
    INT first = 0, last = 0;
    if (selectionOnly) {
        if (!view || !view->Strip().GetStripSelection(&first, &last)) {
            message = LanguageString(kNothingToProduceString);
            return FALSE;
        }
    } else {
        if (!document || document->IsStoryboardEmpty()) {
            message = LanguageString(kNothingToProduceString);
            return FALSE;
        }
        last = document->GetLastIndex();
    }
    CProductionCheck check;
    check.m_bSelection = 1;
    check.m_nFirst = first;
    check.m_nLast = last;
    if (!document || !document->GetStoryboard())
        return FALSE;
    if (CheckStoryboardForProduction(*document->GetStoryboard(), settings, check)) {
        if (!selectionOnly || HoldsScene(*document->GetStoryboard(), first, last))
            return TRUE;
        settings.m_bStoryboardValid = 0;
        message = LanguageString(kNothingToProduceString);
        return FALSE;
    }
    const CProductionProblem problem = check.m_Problems.empty() ? CProductionProblem{0, -1, kKindEmpty}
                                                                 : check.m_Problems.front();
    const EstimateMessage chosen = EstimateMessageFor(problem.m_nCode, problem.m_nSlot, selectionOnly);
    slot = chosen.slot;
    if (chosen.withScene)
        message.Format(LanguageString(chosen.stringId), slot / 2 + 1);
    else if (chosen.stringId != 0)
        message = LanguageString(chosen.stringId);
    return FALSE;
}

void CSBWindow::ProduceStoryboard(UINT)
{
    CSBDoc* document = GetSBDocument();
    CSBView* view = GetSBView();
    if (!document || !view || !document->GetProductionSettings())
        return;
    CProductionSettings& settings = *document->GetProductionSettings();
    {
        CResourceSwitch language(kLanguageModule);
        document->ClampAllTransitions();
        if (settings.GetCodecCount() == 0) {
            CWaitCursor wait;
            settings.BuildCodecList();
        }
    }
    INT first = -1, last = -1;
    view->Strip().GetStripSelection(&first, &last);
    settings.m_bSelectionOnly = first != last ? 1 : 0;
    PrepareViewForFileCommand();
    // The output file the user chose is proposed again for the same
    // storyboard; another storyboard (or this one saved under a new name)
    // gets the default of its own name.
    if (m_strOutputFile.IsEmpty() || m_strOutputStoryboard != document->GetStoryboardPath())
        SetDefaultOutputFile();
    settings.SetOutputPath(m_strOutputFile);
    settings.SetSecondPath(m_strOutputFile);
    // A wizard sheet ends with ID_WIZFINISH when Finish (here "Produce") is
    // pressed; only a cancelled wizard ends the command.
    if (RunProduceWizard() == IDCANCEL)
        return;
    // The wizard may have saved the storyboard under a new name; the file
    // chosen at its end belongs to the storyboard as it is now.
    m_strOutputStoryboard = document->GetStoryboardPath();

    HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    const CString output = settings.GetOutputPath();
    view->SetLibraryOutputPath(output);
    view->Preview().EnableModeSelectorRows(FALSE, kModeSelectorRows);
    view->Preview().EnablePreviewTransport(0);

    m_bProducing = TRUE;
    SafeSetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    const BOOL produced = document->Produce() != 0;
    SafeSetThreadExecutionState(ES_CONTINUOUS);
    m_bProducing = FALSE;

    // The transport and the cursor come back before a close asked for
    // meanwhile, which the user may still cancel at the save question.
    view->Preview().EnablePreviewTransport(0xFFFF);
    ::SetCursor(previous);
    if (m_bClosePending) {
        PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    // A production the program's end stopped leaves its file as a
    // cancelled one does and shows nothing of it: the close follows.
    if (CKestrelonApp* app = App(); app && app->IsEnding())
        return;
    view->RefreshMediaFile(output);
    view->Preview().PreviewMediaFile(produced && !output.IsEmpty() ? static_cast<LPCSTR>(output) : "", 0);
}

// --- help -----------------------------------------------------------------

void CSBWindow::ShowHelpContents(UINT)
{
    CResourceSwitch language(kLanguageModule);
    const BOOL downloads = ReadEnableDownloads() != 0;
    const CString pages = HelpPagesPath();
    CSBView* view = GetSBView();
    LPCSTR topic =
        HelpTopicFor(m_bSceneDetectorActive, m_bTimeWarpActive, view ? view->Modes().GetMode() : EditingMode::None);
    if (downloads && !FileExists(pages)) {
        CFrameDialogs::Get().ShowHelpLink(this, kHelpLinkHelp);
        return;
    }
    if (!::HtmlHelpA(m_hWnd, pages, HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>(topic)))
        SayHelpNotShown();
}

// The help's pages are there but nothing on the machine shows them (no
// opener, no browser): the user is told instead of seeing nothing.
void CSBWindow::SayHelpNotShown()
{
    CFrameDialogs::Get().Ask(this, LanguageString(kHelpNotShownString), nullptr, MB_ICONEXCLAMATION);
}

void CSBWindow::ShowSupport(UINT)
{
    CResourceSwitch language(kLanguageModule);
    const BOOL downloads = ReadEnableDownloads() != 0;
    const CString folder = ProgramFolder();
    const CString help = JoinPath(folder, kSupportHelp);
    const CString pages = JoinPath(folder, kSupportPages);
    const bool hasHelp = FileExists(help);
    const bool hasPages = FileExists(pages);
    if (downloads && !hasHelp && !hasPages)
        CFrameDialogs::Get().ShowHelpLink(this, kHelpLinkSupport);
    else if ((downloads && hasHelp) || (!downloads && !hasPages)) {
        if (!::WinHelpA(m_hWnd, help, HELP_CONTEXT, kSupportContext))
            SayHelpNotShown();
    } else if (!::HtmlHelpA(m_hWnd, pages, HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>(kSupportTopic))) {
        SayHelpNotShown();
    }
}
