#pragma once
// What the preview area's files share: the one string both the transport
// and the title show, the window of a panel element, and a string of the
// language module with its argument put in. Private to Win32/Sb/Preview.

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"

class PanelElement;

namespace preview_area {

// "Loading the preview...", the title while the players are being loaded.
constexpr UINT kStartingTitle = 3311;

HWND PanelWindow(const PanelElement* panel);
CString LanguageString(UINT id, LPCSTR argument = nullptr);

} // namespace preview_area
