/*
 * Fills the application's table of hooks with the shell's window classes and functions, then runs
 * the joins of the library host, editing panels, capture mode, DV transport and video output. The
 * hooks receive base class pointers and cast them to the shell's own classes when called.
 */
#include "Win32/Sb/Shell/ShellJoin.h"

#include "Win32/CapLib/Mode/CaptureModeDlg.h"
#include "Win32/DV/DVPanelKinds.h"
#include "Win32/DV/VideoOutputPanel.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Panels/EditingPanels.h"
#include "Win32/Sb/Shell/KestrelonAppSeams.h"
#include "Win32/Sb/Shell/LibraryHostJoin.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/SplashWnd.h"
#include "Win32/Sb/Views/SBView.h"

void JoinShellWindows()
{
    // Taken by reference, so the assignments change the shared table and not a copy.
    KestrelonAppSeams& seams = GetKestrelonAppSeams();
    seams.frameClass = RUNTIME_CLASS(CSBWindow);
    seams.viewClass = RUNTIME_CLASS(CSBView);
    seams.openStoryboardFile = [](CFrameWnd* frame, LPCSTR path) {
        // A frame of another class, or a null one, reports FALSE; the view hooks below silently do
        // nothing in that case.
        auto* mainFrame = dynamic_cast<CSBWindow*>(frame);
        return mainFrame ? mainFrame->OpenStoryboardFile(path) : FALSE;
    };
    JoinLibraryHost();
    // A null path opens the current library; the view finds its name itself.
    seams.openLibrary = [](CView* view, LPCSTR path, LPCSTR) {
        if (auto* storyboardView = dynamic_cast<CSBView*>(view))
            storyboardView->OpenLibrary(path);
    };
    seams.previewMediaFile = [](CView* view, LPCSTR path) {
        if (auto* storyboardView = dynamic_cast<CSBView*>(view))
            storyboardView->Preview().PreviewMediaFile(path, 0);
    };
    seams.openSoundFile = [](CView* view, LPCSTR path) {
        // The view may have no library window, and the request is then dropped.
        if (auto* storyboardView = dynamic_cast<CSBView*>(view))
            if (CLibraryWnd* library = storyboardView->GetLibrary())
                library->OpenSoundFile(path);
    };
    seams.enableSplash = [](BOOL enable) { CSplashWnd::EnableSplashScreen(enable); };
    seams.showSplash = [](CWnd* mainWindow) { CSplashWnd::ShowSplashScreen(mainWindow); };
    seams.pumpSplashUntilDone = &CSplashWnd::PumpUntilDone;
    JoinEditingPanels();
    JoinCaptureMode();
    // The DV transport panels the preview area shows by kind.
    InstallDvTransportPanels();
    JoinVideoOutput();
}
