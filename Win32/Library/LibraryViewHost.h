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
