#pragma once
// The shell's own dialogs that the main frame shows through its dialogs'
// seam (CFrameDialogs): the options sheet (the page to open first), the
// duration dialog (whether the strip selection may be chosen) and the
// help-link dialog (the kind of page). UI thread only.

#include "Platform/Mfc/Mfc.h"

// Each dialog over the main window, modal, under the language module.
void RunOptionsSheet(CWnd* parent, UINT firstPage);
void RunDurationDialog(CWnd* parent, BOOL selectionAllowed);
void RunHelpUrlDialog(CWnd* parent, int kind);
