#pragma once
// What the application's start-up asks of the main frame, the view and the
// splash window, which other parts of the shell build: the frame and view
// classes of the document template, the frame's and the view's operations
// that the command line reaches, and the splash window's calls. Each is a
// replaceable function so that the shell joins them in one place (and
// tests record them); until then the classes are plain stand-ins (a frame
// over the work area and a view that paints the dialog background) and
// the operations do nothing. UI thread only.

#include <functional>

#include "Platform/Mfc/Mfc.h"

struct KestrelonAppSeams {
    // The document template's frame and view classes.
    CRuntimeClass* frameClass = nullptr;
    CRuntimeClass* viewClass = nullptr;
    // The main frame opens a storyboard file (the frame's OpenStoryboardFile).
    std::function<BOOL(CFrameWnd* frame, LPCSTR path)> openStoryboardFile;
    // The view opens a library: the current one with a null path, else the
    // file `path` named `name` (the view's OpenLibrary).
    std::function<void(CView* view, LPCSTR path, LPCSTR name)> openLibrary;
    // The view previews a media file (the view's PreviewMediaFile).
    std::function<void(CView* view, LPCSTR path)> previewMediaFile;
    // The view's library shows a sound file on its sound tab, taking it in
    // first when it does not hold it (the library's OpenSoundFile).
    std::function<void(CView* view, LPCSTR path)> openSoundFile;
    // The splash window: enabled or not, shown over the main window, and
    // the wait until its video is done (the splash's EnableSplashScreen,
    // ShowSplashScreen and PumpUntilDone).
    std::function<void(BOOL enable)> enableSplash;
    std::function<void(CWnd* mainWindow)> showSplash;
    void (*pumpSplashUntilDone)() = nullptr;
};

// The seams in force; start-up reads them as it runs.
KestrelonAppSeams& GetKestrelonAppSeams();
// Puts every seam back to its stand-in.
void ResetKestrelonAppSeams();
