#pragma once
// The shell's own dialogs that the main frame reaches by name through its
// pending operations: "COptionsSheet" (the page to open first),
// "CDurationDlg" (whether the strip selection may be chosen) and
// "CHelpUrlDlg" (the kind of page). Other names go on to the operations
// installed before. UI thread only.

#include "Platform/Mfc/Mfc.h"

// Makes the frame's pending operations run these dialogs; once only.
void JoinShellDialogs();

// Each dialog over the main window, modal, under the language module.
void RunOptionsSheet(CWnd* parent, UINT firstPage);
void RunDurationDialog(CWnd* parent, BOOL selectionAllowed);
void RunHelpUrlDialog(CWnd* parent, int kind);
