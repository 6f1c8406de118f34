#pragma once
// What the library's items ask of the storyboard view and of the library
// window. The library sits below the views and the shell, so it cannot
// call them: the program installs a host that forwards to the storyboard
// view it is given (previews, the editing panel's tool and template, the
// editing mode) and a relink answer from the library window. Until then
// the standard host does nothing and reports no editing mode (-1), and
// every relink question is answered 2 (cancelled: the item stays,
// unavailable). Tests install recording ones.
//
// The host and the relink function are borrowed, never owned; set and used
// on the UI thread only.

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"

class CSBView;
class CWnd;
class Scene;

class LibraryViewHost {
public:
    virtual ~LibraryViewHost() = default;
    // Shows a media file of the given type in the preview area.
    virtual void PreviewMediaFile(CSBView* view, const CString& path, int mediaType);
    // Shows a storyboard scene in the preview area; the caller deletes it.
    virtual void PreviewScene(CSBView* view, Scene* scene);
    // Hands a tool's number to the open editing panel.
    virtual void SelectTool(CSBView* view, int value);
    // Hands a template key to the open editing panel.
    virtual void ApplyTemplate(CSBView* view, const WCHAR* key);
    // The view's editing mode (1 motion effects); -1 for none.
    virtual int GetEditingMode(CSBView* view);
    // The first text pane of the view's tool bar; an empty text clears it.
    virtual void SetToolbarStatus(CSBView* view, const CString& text);
    // Starts the view's drag of `kind` from `source`; FALSE when none starts.
    virtual BOOL BeginDrag(CSBView* view, int kind, CWnd* source);
    // Re-evaluates the view's command buttons after a selection change.
    virtual void UpdateCommandButtons(CSBView* view);
    // Shows menu `menuId` of the language module at a screen point, its
    // positions 10 down to 0 removed where `mask` has a 0 bit.
    virtual void ShowPopupMenu(UINT menuId, int x, int y, UINT mask);
    // Shows the audio items' menu at a screen point: without its detail
    // entries in the report view, and with its preview command reading
    // "stop" while a preview plays.
    virtual void ShowAudioMenu(int x, int y, bool report, bool previewPlaying);
    // The library took the keyboard focus: the shared edit commands (cut,
    // copy, paste, delete) now act on it.
    virtual void LibraryFocused();
    // The folder new libraries go to, ending in a separator; the standard
    // host answers the current folder.
    virtual CString GetLibraryFolder();
};

// The installed host, or the standard one.
LibraryViewHost& GetLibraryViewHost();
// Installs a host; null restores the standard one.
void SetLibraryViewHost(LibraryViewHost* host);

// Answers to a missing media file: 0 look for it (the path may have been
// replaced by the file the user located), 1 forget the item, 2 cancelled.
constexpr int kRelinkLocate = 0;
constexpr int kRelinkForget = 1;
constexpr int kRelinkCancel = 2;

using LibraryRelinkMissingMedia = int (*)(CString& path);
// Installs the library window's question; null restores the standard
// answer.
void SetLibraryRelinkMissingMedia(LibraryRelinkMissingMedia relink);
// Asks what to do about the missing file at `path`.
int RelinkMissingMedia(CString& path);
