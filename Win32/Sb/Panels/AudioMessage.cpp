/*
 * Loads the text while the language module is switched in, and shows the box after that scope has
 * ended.
 */
#include "Win32/Sb/Panels/AudioMessage.h"

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Mfc/Mfc.h"
#include "Win32/Utils/ResourceSwitch.h"

void ShowAudioMessage(UINT stringId, LPCSTR argument)
{
    CString text;
    {
        CResourceSwitch language(kResourceLanguage);
        CString format;
        format.LoadString(stringId);
        if (argument)
            text.Format(format, argument);
        else
            text = format;
    }
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
