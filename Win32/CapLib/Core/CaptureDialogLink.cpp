#include "Win32/CapLib/Core/CaptureDialogLink.h"

#include "Win32/CapLib/Core/QORCapture.h"

QORCaptureSettings* CaptureSettingsOf(CCaptureDialogLink* dialog)
{
    QORCapture* capture = dialog ? dialog->GetCapture() : nullptr;
    return capture ? &capture->GetSettings() : nullptr;
}
