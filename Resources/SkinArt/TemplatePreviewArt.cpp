/*
 * Four painters hand their own set of colours to one Landscape routine, so the shapes are the same
 * in each preview and only the light differs. Landscape paints from back to front: sky, sun, far
 * hills, near hills. Its positions are fractions of the canvas, so it follows a change of size.
 */
#include "Resources/SkinArt/TemplatePreviewArt.h"

#include "Resources/SkinArt/Raster.h"

namespace skinart {

namespace {

// One scene in four lights: a sky, a sun, far and near hills.
struct Light {
    Rgb skyTop;
    Rgb skyBottom;
    Rgb sun;
    Rgb farHills;
    Rgb nearHills;
};

void Landscape(Canvas& canvas, const Light& light)
{
    const int width = canvas.Width(), height = canvas.Height();
    VerticalGradient(canvas, {0, 0, width, height}, light.skyTop, light.skyBottom);
    // The division comes before the scaling by kSub, so positions fall on whole pixels. At 160 x
    // 120 the sun is at (112, 36) with radius 17, ending at y 53, just above the highest far peak
    // at 54.
    FillCircle(canvas, {width * 7 / 10 * kSub, height * 3 / 10 * kSub}, height / 7 * kSub, light.sun);
    const std::array far = {SubPoint{0, height * 6 / 10 * kSub},           SubPoint{width * 3 / 10 * kSub, height * 45 / 100 * kSub},
                            SubPoint{width * 6 / 10 * kSub, height * 58 / 100 * kSub}, SubPoint{width * kSub, height * 48 / 100 * kSub},
                            SubPoint{width * kSub, height * kSub},          SubPoint{0, height * kSub}};
    FillPolygon(canvas, far, light.farHills);
    // At height 120 this skyline runs between y 81 and 96, below the far one's lowest point at 72,
    // so a strip of far hills stays visible.
    const std::array near = {SubPoint{0, height * 78 / 100 * kSub},           SubPoint{width * 4 / 10 * kSub, height * 68 / 100 * kSub},
                             SubPoint{width * 75 / 100 * kSub, height * 80 / 100 * kSub}, SubPoint{width * kSub, height * 72 / 100 * kSub},
                             SubPoint{width * kSub, height * kSub},            SubPoint{0, height * kSub}};
    FillPolygon(canvas, near, light.nearHills);
}

} // namespace

void ColourPreviewBackground(Canvas& canvas, const SkinRow&, int)
{
    Landscape(canvas, {Rgb{70, 140, 220}, Rgb{190, 225, 250}, Rgb{250, 220, 90}, Rgb{70, 150, 80}, Rgb{150, 90, 50}});
}

void TextPreviewBackground(Canvas& canvas, const SkinRow&, int)
{
    Landscape(canvas, {Rgb{40, 60, 110}, Rgb{120, 150, 190}, Rgb{230, 230, 210}, Rgb{60, 80, 100}, Rgb{35, 45, 60}});
}

void SpectrumPreviewBackground(Canvas& canvas, const SkinRow&, int)
{
    Landscape(canvas, {Rgb{60, 40, 100}, Rgb{240, 150, 110}, Rgb{255, 210, 120}, Rgb{110, 70, 100}, Rgb{50, 40, 60}});
}

void MotionPreviewBackground(Canvas& canvas, const SkinRow&, int)
{
    Landscape(canvas, {Rgb{110, 170, 210}, Rgb{220, 235, 240}, Rgb{255, 245, 200}, Rgb{100, 160, 110}, Rgb{60, 110, 70}});
}

} // namespace skinart
