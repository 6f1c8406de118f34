/*
 * Gives the library one place to reach the storyboard view and the window above it, through a
 * replaceable host and a replaceable relink function. Calls go to whatever was installed last;
 * without an installation they reach a host that shows nothing and a relink answer of cancel. Both
 * pointers are plain globals, so an installed host must outlive its use or be replaced first.
 */
#include "Win32/Library/LibraryViewHost.h"

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Document/Scene.h"

void StandaloneLibraryViewHost::PreviewMediaFile(CSBView*, const CString&, int) {}
void StandaloneLibraryViewHost::PreviewScene(CSBView*, Scene*) {}
void StandaloneLibraryViewHost::SelectTool(CSBView*, int) {}
void StandaloneLibraryViewHost::ApplyTemplate(CSBView*, const WCHAR*) {}
EditingMode StandaloneLibraryViewHost::GetEditingMode(CSBView*) { return EditingMode::None; }
void StandaloneLibraryViewHost::SetToolbarStatus(CSBView*, const CString&) {}
void StandaloneLibraryViewHost::SetToolbarMessage(CSBView*, const CString&) {}
void StandaloneLibraryViewHost::ClearToolbarMessage(CSBView*) {}
// Tells the caller that no drag has started.
BOOL StandaloneLibraryViewHost::BeginDrag(CSBView*, int, CWnd*) { return FALSE; }
void StandaloneLibraryViewHost::UpdateCommandButtons(CSBView*) {}
void StandaloneLibraryViewHost::ShowPopupMenu(UINT, int, int, UINT) {}
void StandaloneLibraryViewHost::ShowAudioMenu(int, int, bool, bool) {}
void StandaloneLibraryViewHost::LibraryFocused() {}
// Ends in a separator, so callers can append a file name directly.
CString StandaloneLibraryViewHost::GetLibraryFolder() { return "./"; }
CString StandaloneLibraryViewHost::GetMediaFolder() { return "./"; }
void StandaloneLibraryViewHost::GetStoryboardMediaPaths(CSBView*, CStringList&) {}
CString StandaloneLibraryViewHost::GetPreviewedMediaPath(CSBView*) { return CString(); }
void StandaloneLibraryViewHost::RenameMediaPath(CSBView*, const CString&, const CString&) {}
void StandaloneLibraryViewHost::PasteIntoStrip(CSBView*) {}
// This call takes over the scene, so it must be freed even though nothing is inserted. The full
// Scene type is included for this delete.
void StandaloneLibraryViewHost::InsertScene(CSBView*, Scene* scene, bool) { delete scene; }
void StandaloneLibraryViewHost::AddMediaToStoryboard(CSBView*, const CString&, int) {}
void StandaloneLibraryViewHost::OpenAudioFile(CSBView*, const CString&) {}
int StandaloneLibraryViewHost::GetStripCurrentSlot(CSBView*) { return -1; }
void StandaloneLibraryViewHost::SetStripCurrentSlot(CSBView*, int) {}
void StandaloneLibraryViewHost::UpdateFrameTitle() {}
CString StandaloneLibraryViewHost::GetProductionFolder() { return CString(); }
void StandaloneLibraryViewHost::SetProductionFolder(const CString&) {}
// Leaves the name as the caller preset it.
INT_PTR StandaloneLibraryViewHost::RunNameEffectDialog(CWnd*, int, CString&) { return IDCANCEL; }

namespace {

StandaloneLibraryViewHost g_standardHost;
// Never null: it starts at the standard host and SetLibraryViewHost replaces null with it, so
// GetLibraryViewHost can dereference it unchecked.
LibraryViewHost* g_host = &g_standardHost;
LibraryRelinkMissingMedia g_relink = nullptr;

} // namespace

LibraryViewHost& GetLibraryViewHost() { return *g_host; }
void SetLibraryViewHost(LibraryViewHost* host) { g_host = host ? host : &g_standardHost; }

void SetLibraryRelinkMissingMedia(LibraryRelinkMissingMedia relink) { g_relink = relink; }

// The installed function may replace the path through the reference; with none installed the path
// stays unchanged.
int RelinkMissingMedia(CString& path)
{
    return g_relink ? g_relink(path) : kRelinkCancel;
}
