#include "Resources/SkinArt/EditingPanelArt.h"

#include <algorithm>

#include "Resources/SkinArt/Looks.h"

namespace skinart {

namespace {

constexpr Rgb kSky{86, 150, 214};
constexpr Rgb kHorizon{200, 224, 240};
constexpr Rgb kGrass{70, 150, 64};
constexpr Rgb kEarth{40, 96, 44};
constexpr Rgb kSun{250, 214, 80};
constexpr Rgb kRoof{190, 60, 50};
constexpr Rgb kWall{236, 226, 200};
constexpr Rgb kSideA{56, 110, 190};
constexpr Rgb kSideALight{120, 170, 230};
constexpr Rgb kSideB{226, 130, 40};
constexpr Rgb kSideBLight{250, 196, 110};
constexpr Rgb kEdge{250, 250, 250};

// The catalogue pictures' ids in catalogue order: the order gives each its
// shape.
constexpr int kCatalogue[] = {481, 482, 257, 261, 263, 259, 763, 764, 765, 766, 767, 768, 769, 770, 771,
                              772, 773, 774, 280, 262, 260, 258, 264, 265, 266, 267, 278, 281, 277, 279,
                              272, 273, 484, 274, 759, 760, 762, 761, 275, 276, 271, 269, 268, 270, 777,
                              775, 776, 778, 788, 790, 789, 787, 1015, 1016, 1017, 1014, 1019, 1020, 1022, 1018};

struct PresetLook {
    int red, green, blue;
    bool grey;
};
// The colour presets as the picture shows them: channel shifts and grey.
constexpr PresetLook kPresets[] = {{0, 0, 0, false},  {0, 0, -12, false}, {0, 0, 12, false}, {0, 0, 0, true},
                                   {32, 16, 0, true}, {48, 24, 0, true},  {64, 32, 0, true}, {0, 0, 8, true},
                                   {0, 0, 16, true},  {0, 0, 32, true}};

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// A small landscape: sky, sun, a house and a meadow.
void PaintLandscape(Canvas& canvas)
{
    const int w = canvas.Width(), h = canvas.Height();
    VerticalGradient(canvas, {0, 0, w, h * 3 / 5}, kSky, kHorizon);
    VerticalGradient(canvas, {0, h * 3 / 5, w, h}, kGrass, kEarth);
    FillCircle(canvas, {w * 3 / 4 * kSub, h / 4 * kSub}, h / 8 * kSub, kSun);
    const int left = w / 5, right = w / 5 + w / 4, top = h * 2 / 5;
    FillRect(canvas, {left, top, right, h * 3 / 4}, kWall);
    const SubPoint roof[] = {{(left - 3) * kSub, top * kSub}, {(right + 3) * kSub, top * kSub},
                             {(left + right) / 2 * kSub, (top - h / 6) * kSub}};
    FillPolygon(canvas, roof, kRoof);
}

int CatalogueIndex(int id)
{
    for (int i = 0; i < static_cast<int>(std::size(kCatalogue)); ++i)
        if (kCatalogue[i] == id)
            return i;
    return 0;
}

// Whether (x, y) lies on the B side of catalogue shape `shape` half-way
// through the transition.
bool OnSideB(int shape, int x, int y, int w, int h)
{
    const int cx = w / 2, cy = h / 2;
    switch (shape) {
    case 0:
        return x >= cx;
    case 1:
        return y >= cy;
    case 2:
        return x * h + y * w >= w * h;
    case 3:
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= (h / 3) * (h / 3);
    case 4:
        return std::abs(x - cx) * h + std::abs(y - cy) * w <= w * h / 3;
    case 5:
        return ((x / 8) + (y / 8)) % 2 == 0;
    case 6:
        return std::abs(x - cx) <= w / 5;
    default:
        return std::abs(y - cy) <= h / 5;
    }
}

} // namespace

void PaintTransitionIdle(Canvas& canvas, const SkinRow&, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    FillRect(canvas, {0, 0, w, h}, palette::kPanelBack);
    FillRoundedRect(canvas, {6, h / 4, w / 2 - 2, h * 3 / 4}, 3, palette::kButtonLight);
    FillRoundedRect(canvas, {w / 2 + 2, h / 4, w - 6, h * 3 / 4}, 3, palette::kButtonLight);
    FillRect(canvas, {w / 2 - 1, h / 4 - 4, w / 2 + 1, h * 3 / 4 + 4}, palette::kGroupLine);
}

void PaintColourTrack(Canvas& canvas, const SkinRow& row, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    FillRect(canvas, {0, 0, w, h}, palette::kPanelBack);
    Rgb from{0, 0, 0}, to{255, 255, 255};
    switch (row.id) {
    case 1114:
        to = Rgb{230, 30, 30};
        break;
    case 1115:
        to = Rgb{30, 200, 40};
        break;
    case 1116:
        to = Rgb{40, 70, 230};
        break;
    case 1119:
        from = Rgb{128, 128, 128};
        to = Rgb{230, 60, 160};
        break;
    case 1120:
        from = Rgb{110, 110, 110};
        to = Rgb{250, 250, 250};
        break;
    default:
        break;
    }
    const Rect groove{4, h / 2 - 3, w - 4, h / 2 + 3};
    FillRect(canvas, groove, palette::kOutline);
    if (row.id == 1117) {
        // Hue: red, yellow, green, cyan, blue, magenta and back to red.
        const Rect inner = groove.Inset(1, 1);
        const int span = std::max(1, inner.Width() - 1);
        for (int x = inner.left; x < inner.right; ++x) {
            const int h = (x - inner.left) * 1530 / span; // 6 sectors of 255
            const int sector = std::min(h / 255, 5), f = h - sector * 255;
            const auto up = static_cast<std::uint8_t>(f), down = static_cast<std::uint8_t>(255 - f);
            constexpr std::uint8_t kFull = 255, kNone = 0;
            const Rgb hues[6] = {{kFull, up, kNone}, {down, kFull, kNone}, {kNone, kFull, up},
                                 {kNone, down, kFull}, {up, kNone, kFull}, {kFull, kNone, down}};
            for (int y = inner.top; y < inner.bottom; ++y)
                canvas.Set(x, y, hues[sector]);
        }
    } else if (row.id == 1120) {
        // Contrast: a dark-light pair that grows apart.
        for (int x = groove.left + 1; x < groove.right - 1; ++x) {
            const int spread = (x - groove.left) * 120 / groove.Width();
            for (int y = groove.top + 1; y < groove.bottom - 1; ++y) {
                const int base = y < h / 2 ? 128 - spread : 128 + spread;
                canvas.Set(x, y, Rgb{Clamp(base), Clamp(base), Clamp(base)});
            }
        }
    } else {
        HorizontalGradient(canvas, groove.Inset(1, 1), from, to);
    }
}

void PaintColourPreset(Canvas& canvas, const SkinRow& row, int)
{
    PaintLandscape(canvas);
    const PresetLook look = kPresets[std::clamp(row.id - 811, 0, 9)];
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            Rgb c = canvas.At(x, y);
            if (look.grey) {
                const int luma = (c.r * 77 + c.g * 150 + c.b * 29) >> 8;
                c = Rgb{Clamp(luma), Clamp(luma), Clamp(luma)};
            }
            canvas.Set(x, y, Rgb{Clamp(c.r + look.red), Clamp(c.g + look.green), Clamp(c.b + look.blue)});
        }
    BevelLines(canvas, {0, 0, canvas.Width(), canvas.Height()}, palette::kButtonLight, palette::kOutline);
}

void PaintTransitionPicture(Canvas& canvas, const SkinRow& row, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    const int index = CatalogueIndex(row.id);
    const int shape = index % 8;
    // Rows of one shape differ in their sides' shading.
    const int shade = (index / 8) * 18;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool b = OnSideB(shape, x, y, w, h);
            const Rgb dark = b ? kSideB : kSideA, light = b ? kSideBLight : kSideALight;
            canvas.Set(x, y, Mix(dark, light, std::clamp((y * 160) / h + shade, 0, 255)));
        }
    // The edge between the sides.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            if (OnSideB(shape, x, y, w, h) != OnSideB(shape, x + 1, y, w, h) ||
                OnSideB(shape, x, y, w, h) != OnSideB(shape, x, y + 1, w, h))
                canvas.Set(x, y, kEdge);
    BevelLines(canvas, {0, 0, w, h}, palette::kButtonLight, palette::kOutline);
}

} // namespace skinart
