#pragma once
// The two dialogs of the editing panels that the library runs on its
// videos, as the library calls them: the scene detector (made for a video,
// given the scenes found before, run, and asked for its scenes one by one)
// and the time-warp dialog (made for the media folder, given a scene, run;
// its output path is the file it wrote). The panels sit above the library,
// so the program installs a maker of the real dialogs; until then the
// standard maker's dialogs answer Cancel and change nothing. The same
// installed object sets the main frame's two busy flags (0 while the scene
// detector runs, 1 while the time warp runs). Tests install recording ones.
//
// Borrowed, never owned; UI thread only.

#include <memory>

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"

class CIplImage;
class CWnd;
class Scene;

class LibrarySceneDetector {
public:
    virtual ~LibrarySceneDetector() = default;
    // A scene found before: its number, start and end in seconds, name and
    // the flag of a name the user gave.
    virtual void AddScene(int index, double start, double end, const CString& name, BYTE named) = 0;
    virtual INT_PTR DoModal() = 0;
    // The scene at `index` (which the dialog may move on): false when there
    // is none. The picture, when one is given, becomes the caller's.
    virtual bool GetNextScene(int& index, double& start, double& end, CString& name, BYTE& named,
                              CIplImage*& picture) = 0;
};

class LibraryRetimer {
public:
    virtual ~LibraryRetimer() = default;
    // The scene to retime; the caller keeps it.
    virtual void SetScene(Scene* scene) = 0;
    virtual INT_PTR DoModal() = 0;

    // The file the dialog wrote, after IDOK.
    CString m_strOutputPath;
};

class LibrarySceneDialogs {
public:
    virtual ~LibrarySceneDialogs() = default;
    virtual std::unique_ptr<LibrarySceneDetector> MakeSceneDetector(const CString& path, CWnd* parent);
    virtual std::unique_ptr<LibraryRetimer> MakeRetimer(const CString& mediaFolder, CWnd* parent);
    virtual void SetBusy(int flag, bool busy);
};

// The installed maker, or the standard one.
LibrarySceneDialogs& GetLibrarySceneDialogs();
// Installs a maker; null restores the standard one.
void SetLibrarySceneDialogs(LibrarySceneDialogs* dialogs);
