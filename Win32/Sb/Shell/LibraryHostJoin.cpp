#include "Win32/Sb/Shell/LibraryHostJoin.h"

#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// What the library asks of the storyboard view, the main frame and the
// application: the view's tool bar, drags, command buttons and mode, the
// frame's popup menus and the application's library folder.
class ShellLibraryHost : public LibraryViewHost {
public:
    static constexpr UINT kAudioMenu = 174;
    static constexpr UINT kPreviewCommand = 40054;
    static constexpr UINT kStopPreviewString = 61232;
    static constexpr int kLanguageModule = 0;

    void PreviewMediaFile(CSBView* view, const CString& path, int) override
    {
        if (view)
            view->PreviewMediaFile(path);
    }
    int GetEditingMode(CSBView* view) override { return view ? view->GetMode() : -1; }
    void SetToolbarStatus(CSBView* view, const CString& text) override
    {
        if (view)
            view->SetToolbarStatus(text);
    }
    BOOL BeginDrag(CSBView* view, int kind, CWnd* source) override
    {
        return view ? view->BeginDrag(kind, source) : FALSE;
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
        return folder.IsEmpty() ? LibraryViewHost::GetLibraryFolder() : folder;
    }
};

} // namespace

void JoinLibraryHost()
{
    static ShellLibraryHost host;
    SetLibraryViewHost(&host);
}
