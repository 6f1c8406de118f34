#pragma once
// What the library's items ask of the storyboard view and of the library
// window. The library sits below the views and the shell, so it cannot
// call them: the program installs a host that forwards to the storyboard
// view it is given (previews, the editing panel's tool and template, the
// editing mode) and a relink answer from the library window; it provides
// every operation. Until then the standalone host does nothing and reports
// no editing mode (-1), and every relink question is answered 2
// (cancelled: the item stays, unavailable). Tests install recording ones.
//
// The host and the relink function are borrowed, never owned; set and used
// on the UI thread only.

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Toolkit/EditingMode.h"

class CSBView;
class CStringList;
class CWnd;
class Scene;

class LibraryViewHost {
public:
    virtual ~LibraryViewHost() = default;
    // Shows a media file of the given type in the preview area.
    virtual void PreviewMediaFile(CSBView* view, const CString& path, int mediaType) = 0;
    // Shows a storyboard scene in the preview area; the caller deletes it.
    virtual void PreviewScene(CSBView* view, Scene* scene) = 0;
    // Hands a tool's number to the open editing panel.
    virtual void SelectTool(CSBView* view, int value) = 0;
    // Hands a template key to the open editing panel.
    virtual void ApplyTemplate(CSBView* view, const WCHAR* key) = 0;
    // The view's editing mode (1 motion effects); -1 for none.
    virtual EditingMode GetEditingMode(CSBView* view) = 0;
    // The first text pane of the view's tool bar; an empty text clears it.
    virtual void SetToolbarStatus(CSBView* view, const CString& text) = 0;
    // The third text pane of the view's tool bar (the audio conversions'
    // count), and its clearing.
    virtual void SetToolbarMessage(CSBView* view, const CString& text) = 0;
    virtual void ClearToolbarMessage(CSBView* view) = 0;
    // Starts the view's drag of `kind` from `source`; FALSE when none starts.
    virtual BOOL BeginDrag(CSBView* view, int kind, CWnd* source) = 0;
    // Re-evaluates the view's command buttons after a selection change.
    virtual void UpdateCommandButtons(CSBView* view) = 0;
    // Shows menu `menuId` of the language module at a screen point, its
    // positions 10 down to 0 removed where `mask` has a 0 bit.
    virtual void ShowPopupMenu(UINT menuId, int x, int y, UINT mask) = 0;
    // Shows the audio items' menu at a screen point: without its detail
    // entries in the report view, and with its preview command reading
    // "stop" while a preview plays.
    virtual void ShowAudioMenu(int x, int y, bool report, bool previewPlaying) = 0;
    // The library took the keyboard focus: the shared edit commands (cut,
    // copy, paste, delete) now act on it.
    virtual void LibraryFocused() = 0;
    // The folder new libraries go to, ending in a separator; the standard
    // host answers the current folder.
    virtual CString GetLibraryFolder() = 0;
    // The standard media folder, ending in a separator; the standard host
    // answers the current folder.
    virtual CString GetMediaFolder() = 0;

    // What the library's commands ask of the storyboard view: every media
    // path the storyboard uses; the media path of the scene the preview
    // shows (empty when it shows none); storyboard items that use `oldPath`
    // take `newPath`; the strip pastes from the clipboard.
    virtual void GetStoryboardMediaPaths(CSBView* view, CStringList& paths) = 0;
    virtual CString GetPreviewedMediaPath(CSBView* view) = 0;
    virtual void RenameMediaPath(CSBView* view, const CString& oldPath, const CString& newPath) = 0;
    virtual void PasteIntoStrip(CSBView* view) = 0;
    // Puts material on the storyboard: a scene at the selection (the host
    // takes it; the standard host deletes it), a media file at the
    // selection or the end, an audio file into the audio tool; the strip's
    // current slot (-1 none).
    virtual void InsertScene(CSBView* view, Scene* scene, bool select) = 0;
    virtual void AddMediaToStoryboard(CSBView* view, const CString& path, int flag) = 0;
    virtual void OpenAudioFile(CSBView* view, const CString& path) = 0;
    virtual int GetStripCurrentSlot(CSBView* view) = 0;
    virtual void SetStripCurrentSlot(CSBView* view, int slot) = 0;
    // The main frame: its title follows the library's file name; its
    // production folder is where storyboard ranges are saved (empty: none).
    virtual void UpdateFrameTitle() = 0;
    virtual CString GetProductionFolder() = 0;
    virtual void SetProductionFolder(const CString& folder) = 0;
    // The effect-name dialog of the editing panels with `name` preset: IDOK
    // with the entered name in `name`. The standard host answers IDCANCEL.
    virtual INT_PTR RunNameEffectDialog(CWnd* parent, int mode, CString& name) = 0;
};

// The host of a library without a storyboard view (the library alone, and
// tests): it previews, forwards and shows nothing, reports no editing mode,
// deletes the scenes it is given, answers the current folder for the
// library's and the media's, and cancels the effect-name dialog.
class StandaloneLibraryViewHost : public LibraryViewHost {
public:
    void PreviewMediaFile(CSBView* view, const CString& path, int mediaType) override;
    void PreviewScene(CSBView* view, Scene* scene) override;
    void SelectTool(CSBView* view, int value) override;
    void ApplyTemplate(CSBView* view, const WCHAR* key) override;
    EditingMode GetEditingMode(CSBView* view) override;
    void SetToolbarStatus(CSBView* view, const CString& text) override;
    void SetToolbarMessage(CSBView* view, const CString& text) override;
    void ClearToolbarMessage(CSBView* view) override;
    BOOL BeginDrag(CSBView* view, int kind, CWnd* source) override;
    void UpdateCommandButtons(CSBView* view) override;
    void ShowPopupMenu(UINT menuId, int x, int y, UINT mask) override;
    void ShowAudioMenu(int x, int y, bool report, bool previewPlaying) override;
    void LibraryFocused() override;
    CString GetLibraryFolder() override;
    CString GetMediaFolder() override;
    void GetStoryboardMediaPaths(CSBView* view, CStringList& paths) override;
    CString GetPreviewedMediaPath(CSBView* view) override;
    void RenameMediaPath(CSBView* view, const CString& oldPath, const CString& newPath) override;
    void PasteIntoStrip(CSBView* view) override;
    void InsertScene(CSBView* view, Scene* scene, bool select) override;
    void AddMediaToStoryboard(CSBView* view, const CString& path, int flag) override;
    void OpenAudioFile(CSBView* view, const CString& path) override;
    int GetStripCurrentSlot(CSBView* view) override;
    void SetStripCurrentSlot(CSBView* view, int slot) override;
    void UpdateFrameTitle() override;
    CString GetProductionFolder() override;
    void SetProductionFolder(const CString& folder) override;
    INT_PTR RunNameEffectDialog(CWnd* parent, int mode, CString& name) override;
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
