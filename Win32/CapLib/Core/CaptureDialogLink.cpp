/*
 * Gets from a capture dialog to its settings record, and picks a fallback folder.
 */
#include "Win32/CapLib/Core/CaptureDialogLink.h"

#include <string>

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
    // The temporary folder whole, however deep.
    std::string temp(::GetTempPathA(0, nullptr), '\0');
    // The first call's size counts the terminating null, this length does not; a length not below
    // the size means the path did not fit and gives an empty folder.
    const DWORD length = ::GetTempPathA(static_cast<DWORD>(temp.size()), temp.data());
    temp.resize(length < temp.size() ? length : 0);
    return temp.c_str();
}
