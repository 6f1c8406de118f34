#pragma once
// What the options sheet and its pages share: their debug lines (written
// with CR LF when the application's debug level is above 1), the
// application, its active view and the untranslated strings that name
// their profile entries.

#include "Platform/Mfc/Mfc.h"

class CKestrelonApp;
class CSBView;

void OptionsLog(const char* line);
CKestrelonApp* OptionsApp();
// The main frame's active storyboard view, or null.
CSBView* OptionsView();
// String `id` of the untranslated module; FALSE when it does not load.
BOOL LoadUntranslated(UINT id, CString& text);
