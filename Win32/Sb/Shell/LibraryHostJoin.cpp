#include "Win32/Sb/Shell/LibraryHostJoin.h"

#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Views/SBView.h"

namespace {

// What the library asks of the storyboard view, the main frame and the
// application: the view's tool bar, drags, command buttons and mode, the
// frame's popup menus and the application's library folder.
class ShellLibraryHost : public LibraryViewHost {
public:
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
