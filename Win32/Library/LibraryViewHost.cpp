#include "Win32/Library/LibraryViewHost.h"

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Document/Scene.h"

void LibraryViewHost::PreviewMediaFile(CSBView*, const CString&, int) {}
void LibraryViewHost::PreviewScene(CSBView*, Scene*) {}
void LibraryViewHost::SelectTool(CSBView*, int) {}
void LibraryViewHost::ApplyTemplate(CSBView*, const WCHAR*) {}
EditingMode LibraryViewHost::GetEditingMode(CSBView*) { return EditingMode::None; }
void LibraryViewHost::SetToolbarStatus(CSBView*, const CString&) {}
void LibraryViewHost::SetToolbarMessage(CSBView*, const CString&) {}
void LibraryViewHost::ClearToolbarMessage(CSBView*) {}
BOOL LibraryViewHost::BeginDrag(CSBView*, int, CWnd*) { return FALSE; }
void LibraryViewHost::UpdateCommandButtons(CSBView*) {}
void LibraryViewHost::ShowPopupMenu(UINT, int, int, UINT) {}
void LibraryViewHost::ShowAudioMenu(int, int, bool, bool) {}
void LibraryViewHost::LibraryFocused() {}
CString LibraryViewHost::GetLibraryFolder() { return "./"; }
CString LibraryViewHost::GetMediaFolder() { return "./"; }
void LibraryViewHost::GetStoryboardMediaPaths(CSBView*, CStringList&) {}
CString LibraryViewHost::GetPreviewedMediaPath(CSBView*) { return CString(); }
void LibraryViewHost::RenameMediaPath(CSBView*, const CString&, const CString&) {}
void LibraryViewHost::PasteIntoStrip(CSBView*) {}
void LibraryViewHost::InsertScene(CSBView*, Scene* scene, bool) { delete scene; }
void LibraryViewHost::AddMediaToStoryboard(CSBView*, const CString&, int) {}
void LibraryViewHost::OpenAudioFile(CSBView*, const CString&) {}
int LibraryViewHost::GetStripCurrentSlot(CSBView*) { return -1; }
void LibraryViewHost::SetStripCurrentSlot(CSBView*, int) {}
void LibraryViewHost::UpdateFrameTitle() {}
CString LibraryViewHost::GetProductionFolder() { return CString(); }
void LibraryViewHost::SetProductionFolder(const CString&) {}
INT_PTR LibraryViewHost::RunNameEffectDialog(CWnd*, int, CString&) { return IDCANCEL; }

namespace {

LibraryViewHost g_standardHost;
LibraryViewHost* g_host = &g_standardHost;
LibraryRelinkMissingMedia g_relink = nullptr;

} // namespace

LibraryViewHost& GetLibraryViewHost() { return *g_host; }
void SetLibraryViewHost(LibraryViewHost* host) { g_host = host ? host : &g_standardHost; }

void SetLibraryRelinkMissingMedia(LibraryRelinkMissingMedia relink) { g_relink = relink; }

int RelinkMissingMedia(CString& path)
{
    return g_relink ? g_relink(path) : kRelinkCancel;
}
