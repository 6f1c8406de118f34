#include "Win32/Sb/Shell/LibraryHostJoin.h"

#include "Win32/Library/CDAudioPlayer.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/NameEffectDlg.h"
#include "Win32/Sb/Panels/SceneDialogsForLibrary.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/KestrelonAppHost.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

CSBWindow* MainFrame() { return dynamic_cast<CSBWindow*>(AfxGetMainWnd()); }

// The library window of the main frame's view, or null.
CLibraryWnd* MainLibrary()
{
    CSBWindow* frame = MainFrame();
    CSBView* view = frame && frame->GetSafeHwnd() ? frame->GetSBView() : nullptr;
    return view ? view->GetLibrary() : nullptr;
}

// A folder as the library joins names to it: ending in a separator.
CString WithSeparator(CString folder)
{
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/')
        folder += '/';
    return folder;
}

// What the library asks of the storyboard view, the main frame and the
// application: the view's tool bar, drags, command buttons and mode, the
// frame's popup menus and the application's library folder.
class ShellLibraryHost : public LibraryViewHost {
public:
    static constexpr UINT kAudioMenu = 174;
    static constexpr UINT kPreviewCommand = 40054;
    static constexpr UINT kStopPreviewString = 61232;
    static constexpr int kLanguageModule = 0;

    // The media type goes with the file: a sound (8) is put on the
    // previewed scene in the audio mode rather than previewed itself.
    void PreviewMediaFile(CSBView* view, const CString& path, int mediaType) override
    {
        if (view)
            view->Preview().PreviewMediaFile(path, mediaType);
    }
    EditingMode GetEditingMode(CSBView* view) override { return view ? view->Modes().GetMode() : EditingMode::None; }
    void SetToolbarStatus(CSBView* view, const CString& text) override
    {
        if (view)
            view->SetToolbarStatus(text);
    }
    void SetToolbarMessage(CSBView* view, const CString& text) override
    {
        if (view)
            view->SetToolbarMessage(text);
    }
    void ClearToolbarMessage(CSBView* view) override
    {
        if (view)
            view->ClearToolbarMessage();
    }
    BOOL BeginDrag(CSBView* view, int kind, CWnd* source) override
    {
        return view ? view->Drag().BeginDrag(kind, source) : FALSE;
    }
    void UpdateCommandButtons(CSBView* view) override
    {
        if (view)
            view->UpdateCommandButtons(FALSE, FALSE);
    }
    void ShowPopupMenu(UINT menuId, int x, int y, UINT mask) override
    {
        if (auto* frame = dynamic_cast<CSBWindow*>(AfxGetMainWnd()))
            frame->DoPopupMenuById(menuId, x, y, mask);
    }
    void ShowAudioMenu(int x, int y, bool report, bool previewPlaying) override
    {
        auto* frame = dynamic_cast<CSBWindow*>(AfxGetMainWnd());
        if (!frame)
            return;
        CMenu loaded;
        {
            CResourceSwitch language(kLanguageModule);
            if (!loaded.LoadMenu(kAudioMenu))
                return;
        }
        CMenu* menu = loaded.GetSubMenu(0);
        if (!menu)
            return;
        if (report) {
            menu->RemoveMenu(2, MF_BYPOSITION);
            menu->RemoveMenu(1, MF_BYPOSITION);
        }
        if (previewPlaying) {
            CString stop;
            {
                CResourceSwitch language(kLanguageModule);
                stop.LoadString(kStopPreviewString);
            }
            menu->ModifyMenu(kPreviewCommand, MF_BYCOMMAND | MF_STRING, kPreviewCommand, stop);
        }
        frame->DoPopupMenu(menu, x, y, 0xFFFF);
    }
    void LibraryFocused() override { CSBViewShell::Get().SetEditFocus(0); }
    CString GetLibraryFolder() override
    {
        CString folder;
        if (auto* app = dynamic_cast<CKestrelonApp*>(AfxGetApp()))
            app->GetStandardDirectory(folder, "LIBRARY");
        return folder.IsEmpty() ? CString("./") : WithSeparator(folder);
    }
    CString GetMediaFolder() override
    {
        CString folder;
        if (auto* app = dynamic_cast<CKestrelonApp*>(AfxGetApp()))
            app->GetStandardDirectory(folder, "MEDIA");
        return folder.IsEmpty() ? CString("./") : WithSeparator(folder);
    }
    void GetStoryboardMediaPaths(CSBView* view, CStringList& paths) override
    {
        if (CSBDoc* document = view ? view->GetDocument() : nullptr)
            document->CollectMediaPaths(&paths);
    }
    CString GetPreviewedMediaPath(CSBView* view) override
    {
        const auto* scene = dynamic_cast<const Scene*>(view ? view->GetPreviewedItem() : nullptr);
        return scene && scene->GetMediaPath() ? CString(scene->GetMediaPath()) : CString();
    }
    // A scene of the library (a clip of a detected video) shown in the
    // preview; an open panel other than the motion mode's closes first, so
    // that closing it leaves the new scene in the preview. The caller
    // deletes the scene: the preview shows a copy.
    void PreviewScene(CSBView* view, Scene* scene) override
    {
        if (!view || !scene)
            return;
        if (view->Modes().GetMode() != EditingMode::Motion)
            view->Modes().CloseModePanel();
        view->Preview().PreviewItem(scene, 0);
    }
    // A file of the library renamed: the storyboard's scenes and tracks
    // that use it take the new name.
    void RenameMediaPath(CSBView* view, const CString& oldPath, const CString& newPath) override
    {
        if (!view)
            return;
        view->RepathMedia(oldPath, newPath);
        view->Strip().RedrawStrip();
    }
    void PasteIntoStrip(CSBView* view) override
    {
        // The strip itself: the view's paste would come back to the library
        // while the library has the edit focus.
        if (CStoryboardStrip* strip = view ? view->GetStrip() : nullptr)
            strip->PasteAtCurrent();
    }
    // The library's scenes and files go where the strip inserts (after the
    // current slot, or at the end) and become the selection, so that the
    // next of several added items follows this one.
    void InsertScene(CSBView* view, Scene* scene, bool select) override
    {
        CStoryboardStrip* strip = view && view->GetDocument() ? view->GetStrip() : nullptr;
        // The strip takes the scene, or deletes it when it refuses it.
        if (!strip || !strip->GetSafeHwnd()) {
            delete scene;
            return;
        }
        strip->InsertItem(scene, -1, select ? TRUE : FALSE);
        view->Strip().RedrawStrip();
    }
    void AddMediaToStoryboard(CSBView* view, const CString& path, int select) override
    {
        if (view && view->GetDocument())
            view->AddMediaToStoryboard(path, select);
    }
    // An audio file of the library goes into a new track of the audio
    // mode's panel.
    void OpenAudioFile(CSBView* view, const CString& path) override
    {
        if (!view)
            return;
        view->Modes().SetMode(EditingMode::Audio);
        view->Modes().ShowAudioPanelClip(path);
    }
    // A current slot past the storyboard's end (Select All reaches the
    // strip's end) counts as the last item's, so that a storyboard file
    // added after it leaves no empty slots before its items.
    int GetStripCurrentSlot(CSBView* view) override
    {
        const INT current = view ? view->Strip().GetStripCurrentSlot() : -1;
        CSBDoc* document = view ? view->GetDocument() : nullptr;
        return document && current > document->GetLastIndex() ? document->GetLastIndex() : current;
    }
    void SetStripCurrentSlot(CSBView* view, int slot) override
    {
        if (view)
            view->Strip().SetStripCurrentSlot(slot);
    }
    void UpdateFrameTitle() override
    {
        if (CSBWindow* frame = MainFrame())
            frame->UpdateFrameTitle();
    }
    CString GetProductionFolder() override
    {
        CSBWindow* frame = MainFrame();
        return frame ? frame->GetProductionFolder() : CString();
    }
    // Renaming a custom effect of the library names it in the effect
    // panels' dialog; the library's mode is the effect's kind.
    INT_PTR RunNameEffectDialog(CWnd* parent, int mode, CString& name) override
    {
        CNameEffectDlg dialog(parent, mode, TRUE);
        dialog.m_strName = name;
        CResourceSwitch language(kLanguageModule);
        const INT_PTR answer = dialog.DoModal();
        if (answer == IDOK)
            name = dialog.m_strName;
        return answer;
    }
    // A preset of the library's tools (a transition's row, a title, a
    // colour or motion preset, a special-effects style) and a template go
    // to the open panel of the view's mode.
    void SelectTool(CSBView* view, int value) override
    {
        if (view)
            view->Modes().ApplyPresetToModePanel(value);
    }
    void ApplyTemplate(CSBView* view, const WCHAR* key) override
    {
        if (view)
            view->Modes().ApplyTemplateToModePanel(const_cast<WCHAR*>(key));
    }
    void SetProductionFolder(const CString& folder) override
    {
        if (CSBWindow* frame = MainFrame())
            frame->SetProductionFolder(folder);
    }
};

// The library's scene detector and time-warp dialogs, with the main
// frame's flags set while each runs (its help follows them).
class ShellSceneDialogs : public CSceneDialogsForLibrary {
public:
    void SetBusy(int flag, bool busy) override
    {
        CSBWindow* frame = MainFrame();
        if (!frame)
            return;
        (flag == 0 ? frame->m_bSceneDetectorActive : frame->m_bTimeWarpActive) = busy ? TRUE : FALSE;
    }
};

} // namespace

void JoinLibraryHost()
{
    static ShellLibraryHost host;
    SetLibraryViewHost(&host);
    static ShellSceneDialogs sceneDialogs;
    SetLibrarySceneDialogs(&sceneDialogs);
    // The CD panels of the preview area play through the library's player.
    CCDAudioPlayer::InstallFactory();
}

// A media file the storyboard renamed: the library's items of it follow.
void CKestrelonDocHost::MediaRenamed(LPCSTR oldPath, LPCSTR newPath)
{
    if (CLibraryWnd* library = MainLibrary(); library && oldPath && newPath)
        library->FollowRenamedFile(oldPath, newPath);
}

// The document's way to the library window.
void CKestrelonDocHost::CallLibrary(LPCSTR path, INT, INT detectScenes)
{
    if (CLibraryWnd* library = MainLibrary(); library && path)
        library->AddMediaFile(path, 0, detectScenes);
}

CString CKestrelonDocHost::GetLibraryName()
{
    CLibraryWnd* library = MainLibrary();
    CString name = library ? library->GetLibraryFileName() : CString();
    const int slash = name.ReverseFind('/');
    return slash >= 0 ? name.Mid(slash + 1) : name;
}

CString CKestrelonDocHost::GetLibraryPath()
{
    CLibraryWnd* library = MainLibrary();
    return library ? library->GetLibraryFileName() : CString();
}

void CKestrelonDocHost::OpenLibrary(LPCSTR path, LPCSTR)
{
    CSBWindow* frame = MainFrame();
    if (CSBView* view = frame && frame->GetSafeHwnd() ? frame->GetSBView() : nullptr; view && path)
        view->OpenLibrary(path);
}

INT CKestrelonDocHost::SaveStoryboardRange(CSBDoc&, INT first, INT last)
{
    CLibraryWnd* library = MainLibrary();
    return library ? library->SaveStoryboardRange(first, last) : 0;
}
