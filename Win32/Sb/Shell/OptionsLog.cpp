/*
 * Finds the running application and its active view by checked casts, giving null on a mismatch,
 * and logs through that application.
 */
#include "Win32/Sb/Shell/OptionsLog.h"

#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Views/SBView.h"

void OptionsLog(const char* line)
{
    CKestrelonApp* app = OptionsApp();
    if (app && app->m_nDebugLevel > 1)
        app->WriteDebugLog(CString(line) + "\r\n");
}

CKestrelonApp* OptionsApp() { return dynamic_cast<CKestrelonApp*>(AfxGetApp()); }

CSBView* OptionsView()
{
    CWinApp* app = AfxGetApp();
    auto* frame = app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
    return frame ? dynamic_cast<CSBView*>(frame->GetActiveView()) : nullptr;
}

BOOL LoadUntranslated(UINT id, CString& text)
{
    // Stays in scope through the load; a string that loads but is empty also gives FALSE.
    CResourceSwitch untranslated(1);
    return text.LoadString(id) && !text.IsEmpty();
}
