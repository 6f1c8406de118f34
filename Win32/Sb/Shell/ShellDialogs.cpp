/*
 * Shows three modal dialogs, each living only for its call; no result is passed back to the
 * caller.
 */
#include "Win32/Sb/Shell/ShellDialogs.h"

#include "Win32/Sb/Shell/DurationDlg.h"
#include "Win32/Sb/Shell/HelpUrlDlg.h"
#include "Win32/Sb/Shell/OptionsSheet.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kLanguageModule = 0;

} // namespace

void RunOptionsSheet(CWnd* parent, UINT firstPage)
{
    // Declared before the sheet so that it outlives it: locals are destroyed in reverse order. The
    // two functions below rely on the same order.
    CResourceSwitch language(kLanguageModule);
    COptionsSheet sheet(COptionsSheet::kCaption, parent, firstPage);
    sheet.DoModal();
}

void RunDurationDialog(CWnd* parent, BOOL selectionAllowed)
{
    CResourceSwitch language(kLanguageModule);
    CDurationDlg dialog(parent, selectionAllowed);
    dialog.DoModal();
}

void RunHelpUrlDialog(CWnd* parent, int kind)
{
    CResourceSwitch language(kLanguageModule);
    CHelpUrlDlg dialog(kind, parent);
    dialog.DoModal();
}
