#include "Win32/Sb/Shell/ShellDialogs.h"

#include <cstring>

#include "Win32/Sb/Shell/DurationDlg.h"
#include "Win32/Sb/Shell/HelpUrlDlg.h"
#include "Win32/Sb/Shell/OptionsSheet.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kLanguageModule = 0;

class CShellDialogsPending : public CSBWindowPending {
public:
    INT Run(const char* operation, INT value) override
    {
        CWnd* parent = AfxGetMainWnd();
        if (std::strcmp(operation, "COptionsSheet") == 0)
            RunOptionsSheet(parent, static_cast<UINT>(value));
        else if (std::strcmp(operation, "CDurationDlg") == 0)
            RunDurationDialog(parent, value);
        else if (std::strcmp(operation, "CHelpUrlDlg") == 0)
            RunHelpUrlDialog(parent, value);
        else
            return m_pNext ? m_pNext->Run(operation, value) : 0;
        return 0;
    }
    CSBWindowPending* m_pNext = nullptr;
};

} // namespace

void JoinShellDialogs()
{
    static CShellDialogsPending dialogs;
    if (&CSBWindowPending::Get() == &dialogs)
        return;
    dialogs.m_pNext = CSBWindowPending::Install(&dialogs);
}

void RunOptionsSheet(CWnd* parent, UINT firstPage)
{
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
