#include "Win32/Sb/Shell/KestrelonApp.h"

#include <algorithm>

#include "Win32/Sb/Media/MjpegCodecHolder.h"

HANDLE g_hRsxEvent = nullptr;
BOOL g_bRsxTrayWasOn = FALSE;
BOOL g_bFirstRun = FALSE;

BEGIN_MESSAGE_MAP(CKestrelonApp, CWinApp)
END_MESSAGE_MAP()

CKestrelonApp::CKestrelonApp() : m_strStillImageDuration("5")
{
    std::fill(std::begin(m_crCustomColours), std::end(m_crCustomColours), COLORREF{0xFFFFFF});
}

CKestrelonApp::~CKestrelonApp() = default;

BOOL CKestrelonApp::InitInstance() { return FALSE; }
BOOL CKestrelonApp::PreTranslateMessage(MSG* pMsg) { return CWinApp::PreTranslateMessage(pMsg); }
int CKestrelonApp::ExitInstance() { return CWinApp::ExitInstance(); }
int CKestrelonApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    return CWinApp::DoMessageBox(lpszPrompt, nType, nIDPrompt);
}
BOOL CKestrelonApp::IsFirstInstance() { return TRUE; }
BOOL CKestrelonApp::CheckFreeMemory() { return TRUE; }
HRESULT CKestrelonApp::SaveRestoreSoundTray(BOOL) { return E_FAIL; }
void CKestrelonApp::WriteDebugLog(const CString&) {}
void CKestrelonApp::DebugLog(CKestrelonApp* app, int level, const char* text)
{
    if (app && app->m_nDebugLevel >= level)
        app->WriteDebugLog(text);
}
CString& CKestrelonApp::GetProgramFolder(CString& out)
{
    out = m_strProgramFolder;
    return out;
}
void CKestrelonApp::InitProgramFolder() {}
void CKestrelonApp::GetCustomColours(COLORREF*, int) {}
void CKestrelonApp::SetCustomColours(const COLORREF*, int) {}
void CKestrelonApp::LoadCustomColours() {}
void CKestrelonApp::SaveCustomColours() {}
BOOL CKestrelonApp::QueryRegistryString(const char*, CString&) { return FALSE; }
void CKestrelonApp::GetStandardDirectory(CString&, CString) {}
void CKestrelonApp::ResolveDirectoryValue(HKEY, CString, HKEY*, CString&, CString, int) {}
void CKestrelonApp::WriteDefaultFolders() {}
void CKestrelonApp::StripToFileName(CString&) {}
void CKestrelonApp::TrimToDirectory(CString&) {}
void CKestrelonApp::MakePathRelative(CString, CString&) {}
void CKestrelonApp::ResolveRelativePath(CString, CString&) {}
BOOL CKestrelonApp::FindMissingMedia(CString&, int, int) { return FALSE; }
void CKestrelonApp::OnUpdateRecentFileMenu(CCmdUI*) {}
void CKestrelonApp::OnHelp() {}

CKestrelonApp& GetKestrelonApp() { return *static_cast<CKestrelonApp*>(AfxGetApp()); }
