#pragma once
// CColorRenderLayer: a layer that shows one flat colour (0x00BBGGRR), the
// pad before or after a run that opens or ends with a transition.

#include "Win32/Sb/Render/RenderLayer.h"

class CColorRenderLayer : public CRenderLayer {
public:
    CColorRenderLayer(COLORREF color, RDXControl* owner);

    // The colour in a surface's pixel kind: 5-5-5 for kind 1, 5-6-5 for
    // kind 2, unchanged for any other.
    static DWORD PixelValue(COLORREF color, INT kind);
};
