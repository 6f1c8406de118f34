/*
 * Looks up a mode's row in a fixed table and picks between its two dialog template ids; the caller
 * passes in the font choice, which the desktop test can supply.
 */
#include "Win32/Sb/Panels/PanelTemplates.h"

#include "Platform/Win/Win32.h"

namespace {

constexpr int kLargeFontDpi = 120;

constexpr ModePanelTemplate kTemplates[] = {
    {EditingMode::Text, 552, 1, 53324},        {EditingMode::Motion, 450, 1, 53325},
    {EditingMode::Transitions, 246, 1, 53323}, {EditingMode::Spectrum, 289, 1, 53322},
    {EditingMode::Audio, 21540, 5, 53326},     {EditingMode::Color, 4038, 1, 53321},
    {EditingMode::Capture, 347, 13, 53328},    {EditingMode::CuttingRoom, 158, 3, 53320},
    {EditingMode::WebPublish, 389, 4, 53331},
};

} // namespace

const ModePanelTemplate* FindModePanelTemplate(EditingMode mode)
{
    for (const ModePanelTemplate& row : kTemplates)
        if (row.mode == mode)
            return &row;
    return nullptr;
}

UINT ModePanelTemplateId(EditingMode mode, BOOL largeFonts)
{
    const ModePanelTemplate* row = FindModePanelTemplate(mode);
    if (!row)
        return 0;
    // Audio gives 21540 normally and 21540 + 5 = 21545 with large fonts.
    return largeFonts ? row->templateId + row->largeFontOffset : row->templateId;
}

BOOL DesktopUsesLargeFonts()
{
    HDC desktop = GetDC(nullptr);
    if (!desktop)
        return FALSE;
    const int dpi = GetDeviceCaps(desktop, LOGPIXELSY);
    ReleaseDC(nullptr, desktop);
    // Only exactly 120 counts: 96 and 144 both give FALSE.
    return dpi == kLargeFontDpi ? TRUE : FALSE;
}
