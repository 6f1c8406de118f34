/*
 * Gives the mode neighbour its shared helpers, each asking GetOpenModePanel() afresh and giving
 * null, 0 or no action when no panel is open.
 */
#include "Win32/Sb/Views/ViewParts.h"

#include "Win32/Toolkit/ToolDialog.h"

KLToolDialog* CSBModeParts::GetModePanelOf(EditingMode mode)
{
    KLToolDialog* panel = GetOpenModePanel();
    return panel && panel->GetMode() == mode ? panel : nullptr;
}

void CSBModeParts::ApplyPresetToModePanel(INT preset)
{
    if (KLToolDialog* panel = GetOpenModePanel())
        panel->ApplyPreset(preset);
}

INT CSBModeParts::ApplyTemplateToModePanel(void* record)
{
    KLToolDialog* panel = GetOpenModePanel();
    return panel ? panel->ApplyTemplate(record) : 0;
}
