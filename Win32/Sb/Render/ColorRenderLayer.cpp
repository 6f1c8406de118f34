/*
 * Gives the surface made by the base constructor its one colour, packed for the surface's pixel
 * kind; a handle of 0 means the base made no surface.
 */
#include "Win32/Sb/Render/ColorRenderLayer.h"

#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Win32/Sb/Media/RenderOwner.h"

CColorRenderLayer::CColorRenderLayer(COLORREF color, RDXControl* owner) : CRenderLayer(owner)
{
    if (m_hSurface != 0)
        srfSetColor(m_hSurface, PixelValue(color, CRenderOwner::Get().GetPixelKind(owner)));
}

DWORD CColorRenderLayer::PixelValue(COLORREF color, INT kind)
{
    const DWORD r = color & 0xFF;
    const DWORD g = (color >> 8) & 0xFF;
    const DWORD b = (color >> 16) & 0xFF;
    // Pure red, 0x0000FF, has r = 255: 31 << 10 = 0x7C00 here, and 31 << 11 = 0xF800 for kind 2.
    if (kind == 1)
        return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    if (kind == 2)
        return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    return color;
}
