/*
 * Loads and formats the text before switching to the language module, so the switch covers just
 * the message box; a null argument prints as empty.
 */
#include "Win32/Sb/Panels/PanelMessages.h"

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Utils/ResourceSwitch.h"

int ShowPanelMessage(UINT id, LPCSTR argument, UINT style)
{
    const CString format = CSBDoc::LoadLanguageString(id);
    CString text;
    text.Format(format.IsEmpty() ? "%s" : static_cast<LPCSTR>(format), argument ? argument : "");
    CResourceSwitch language(kResourceLanguage);
    return AfxMessageBox(text, style);
}
