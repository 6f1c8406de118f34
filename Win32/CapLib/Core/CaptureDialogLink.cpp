#include "Win32/CapLib/Core/CaptureDialogLink.h"

#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/Sb/Document/ShellServices.h"

QORCaptureSettings* CaptureSettingsOf(CCaptureDialogLink* dialog)
{
    QORCapture* capture = dialog ? dialog->GetCapture() : nullptr;
    return capture ? &capture->GetSettings() : nullptr;
}

CString DefaultCaptureFolder()
{
    CString folder;
    if (CShellServices::Get().QueryRegistryString("Media Directory", folder) && !folder.IsEmpty())
        return folder;
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    return temp;
}
