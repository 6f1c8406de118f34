#include "Win32/Sb/Panels/PanelTemplates.h"

#include "Platform/Win/Win32.h"

namespace {

constexpr int kLargeFontDpi = 120;

constexpr ModePanelTemplate kTemplates[] = {
    {0, 552, 1, 53324},   {1, 450, 1, 53325},     {2, 246, 1, 53323}, {3, 289, 1, 53322},
    {4, 21540, 5, 53326}, {5, 4038, 1, 53321},    {6, 347, 13, 53328}, {7, 158, 3, 53320},
    {9, 389, 4, 53331},
};

} // namespace

const ModePanelTemplate* FindModePanelTemplate(INT mode)
{
    for (const ModePanelTemplate& row : kTemplates)
        if (row.mode == mode)
            return &row;
    return nullptr;
}

UINT ModePanelTemplateId(INT mode, BOOL largeFonts)
{
    const ModePanelTemplate* row = FindModePanelTemplate(mode);
    if (!row)
        return 0;
    return largeFonts ? row->templateId + row->largeFontOffset : row->templateId;
}

BOOL DesktopUsesLargeFonts()
{
    HDC desktop = GetDC(nullptr);
    if (!desktop)
        return FALSE;
    const int dpi = GetDeviceCaps(desktop, LOGPIXELSY);
    ReleaseDC(nullptr, desktop);
    return dpi == kLargeFontDpi ? TRUE : FALSE;
}
