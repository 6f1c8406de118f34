#pragma once
// CSBViewShell: what the storyboard view, its strip and its cells ask of
// the application and the main frame above them: the edit focus that routes
// the frame's cut, copy, paste and delete (1 the storyboard, 0 the library,
// 2 the audio panel's track list),
// the application's preview size index, the frame's context-menu service,
// the splash window's wait at the first layout, the standard folders, the
// clip-save dialog and the large-fonts flag. The shell installs its
// own; until then (and in tests, which install recording ones) the focus
// and the size live here and no menu is shown. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Preview/PreviewSizes.h"
#include "Win32/Toolkit/ToolkitSeam.h"

class CSBViewShell : public ToolkitSeam<CSBViewShell> {
public:
    virtual ~CSBViewShell() = default;

    // The edit focus: the window the user last put the keyboard focus in
    // among those the frame's edit commands act on.
    static constexpr INT kEditFocusLibrary = 0;
    static constexpr INT kEditFocusStrip = 1;
    static constexpr INT kEditFocusAudioTracks = 2;

    virtual INT GetEditFocus() { return m_nEditFocus; }
    virtual void SetEditFocus(INT focus) { m_nEditFocus = focus; }
    virtual INT GetPreviewSize() { return m_nPreviewSize; }
    virtual void SetPreviewSize(INT index) { m_nPreviewSize = index; }
    // Shows `menu` (the caller's) at the screen point with the main frame
    // as owner; returns when it has closed.
    virtual void DoPopupMenu(CMenu* /*menu*/, INT /*x*/, INT /*y*/, UINT /*mask*/) {}
    // The program's first-run flag, cleared as it is read; the default
    // library's file.
    virtual BOOL TakeFirstRun() { return FALSE; }
    virtual CString GetDefaultLibraryPath() { return CString(); }
    // The application's standard folder of `kind` ("MEDIA", ...), ending
    // with a separator; empty when it has none.
    virtual CString GetStandardFolder(LPCSTR /*kind*/) { return CString(); }
    // The skinned save dialog of a clip, opened on `initialPath` over
    // `owner`: TRUE with the chosen path.
    virtual BOOL ChooseClipTarget(CWnd* owner, LPCSTR initialPath, CString& path);
    // Whether the desktop uses large fonts (the mode panels choose their
    // dialog templates by it).
    virtual BOOL UsesLargeFonts();

private:
    INT m_nEditFocus = kEditFocusStrip;
    INT m_nPreviewSize = kDefaultPreviewSizeIndex;
};
