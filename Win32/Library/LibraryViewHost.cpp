#include "Win32/Library/LibraryViewHost.h"

void LibraryViewHost::PreviewMediaFile(CSBView*, const CString&, int) {}
void LibraryViewHost::PreviewScene(CSBView*, Scene*) {}
void LibraryViewHost::SelectTool(CSBView*, int) {}
void LibraryViewHost::ApplyTemplate(CSBView*, const WCHAR*) {}
int LibraryViewHost::GetEditingMode(CSBView*) { return -1; }
void LibraryViewHost::SetToolbarStatus(CSBView*, const CString&) {}
BOOL LibraryViewHost::BeginDrag(CSBView*, int, CWnd*) { return FALSE; }
void LibraryViewHost::UpdateCommandButtons(CSBView*) {}
void LibraryViewHost::ShowPopupMenu(UINT, int, int, UINT) {}
void LibraryViewHost::ShowAudioMenu(int, int, bool, bool) {}
void LibraryViewHost::LibraryFocused() {}
CString LibraryViewHost::GetLibraryFolder() { return "./"; }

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
