#pragma once
// The library's two clip dialogs made real: the scene detector
// (CSceneDetectorDlg) and the time-warp dialog (CRetimerDlg), as the
// library calls them (LibrarySceneDialogs). The program installs a maker
// of these at start-up, with the main frame's busy flags on top. UI thread
// only.

#include "Win32/Library/LibrarySceneDialogs.h"

class CSceneDialogsForLibrary : public LibrarySceneDialogs {
public:
    std::unique_ptr<LibrarySceneDetector> MakeSceneDetector(const CString& path, CWnd* parent) override;
    std::unique_ptr<LibraryRetimer> MakeRetimer(const CString& mediaFolder, CWnd* parent) override;
};
