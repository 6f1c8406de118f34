#pragma once
// The mode panels' dialog templates: each editing mode's normal template
// and the offset of its large-font twin, which a panel loads when the
// desktop reports 120 logical pixels per inch (large system fonts).

#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Toolkit/EditingMode.h"

struct ModePanelTemplate {
    EditingMode mode;
    UINT templateId;
    UINT largeFontOffset;
    UINT modeButtonId;
};

// The row of `mode`; null for a mode without a panel template.
const ModePanelTemplate* FindModePanelTemplate(EditingMode mode);
// The template a panel of `mode` loads: the normal one, or with
// `largeFonts` the normal one plus the mode's offset; 0 for an unknown mode.
UINT ModePanelTemplateId(EditingMode mode, BOOL largeFonts);
// True when the desktop's device context reports 120 pixels per inch.
BOOL DesktopUsesLargeFonts();
