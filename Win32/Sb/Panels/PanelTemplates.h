#pragma once
// The mode panels' dialog templates: each editing mode's normal template
// and the offset of its large-font twin, which a panel loads when the
// desktop reports 120 logical pixels per inch (large system fonts).

#include "Platform/Win/Base/WinTypes.h"

struct ModePanelTemplate {
    INT mode;
    UINT templateId;
    UINT largeFontOffset;
    UINT modeButtonId;
};

// The row of `mode` (0..9); null for a mode without a panel template.
const ModePanelTemplate* FindModePanelTemplate(INT mode);
// The template a panel of `mode` loads: the normal one, or with
// `largeFonts` the normal one plus the mode's offset; 0 for an unknown mode.
UINT ModePanelTemplateId(INT mode, BOOL largeFonts);
// True when the desktop's device context reports 120 pixels per inch.
BOOL DesktopUsesLargeFonts();
