/*
 * Paints the colour picker's eyedropper, hue track and thumb, and the tiles, ends and divider of
 * the transition control's bars. Shapes are built by painting over: a larger dark form goes down
 * first and a smaller one on top leaves its rim showing, so the order of the fills matters. The
 * scene bars and the overlap share two helpers and differ only in their colours.
 */
#include "Resources/SkinArt/ColourAndTransitionArt.h"

#include <cstdint>

#include "Resources/SkinArt/Looks.h"

namespace skinart {

namespace {

constexpr Rgb kBarFace{86, 112, 150};
constexpr Rgb kBarLight{120, 146, 184};
constexpr Rgb kBarShade{58, 80, 112};
constexpr Rgb kOverlapFace{200, 140, 60};
constexpr Rgb kOverlapLight{232, 178, 100};
constexpr Rgb kOverlapShade{150, 100, 36};
constexpr Rgb kDropperFill{236, 238, 244};
constexpr Rgb kDropperInk{38, 39, 46};

// The fully saturated colour of a hue in degrees (0 to 360), integers only.
Rgb HueColour(int hue)
{
    // The last % 6 brings 360 back to sextant 0, so both ends of the circle are the same red. For
    // hue 90 the sextant is 1, rise is 30 * 255 / 60 = 127 and fall is 128, giving (128, 255, 0).
    const int sextant = (hue / 60) % 6;
    const auto rise = static_cast<std::uint8_t>((hue % 60) * 255 / 60);
    const auto fall = static_cast<std::uint8_t>(255 - rise);
    switch (sextant) {
    case 0: return Rgb{255, rise, 0};
    case 1: return Rgb{fall, 255, 0};
    case 2: return Rgb{0, 255, rise};
    case 3: return Rgb{0, fall, 255};
    case 4: return Rgb{rise, 0, 255};
    default: return Rgb{255, 0, fall};
    }
}

// A flat face with a dotted light line across its middle: seamless both
// ways.
void BandTile(Canvas& canvas, Rgb face, Rgb light)
{
    const int w = canvas.Width(), h = canvas.Height();
    FillRect(canvas, {0, 0, w, h}, face);
    // The dots join up across tiles only while the width is a multiple of 4: at 16 they fall on 0,
    // 4, 8 and 12, and the next tile starts at 16.
    for (int x = 0; x < w; x += 4)
        FillRect(canvas, {x, h / 2, x + 1, h / 2 + 1}, light);
}

void EndPiece(Canvas& canvas, Rgb face, Rgb light, Rgb shade)
{
    const int w = canvas.Width(), h = canvas.Height();
    FillRect(canvas, {0, 0, w, h}, face);
    FillRect(canvas, {0, 0, w - 2, h}, light);
    // The outline below takes the last of these three columns, so at a width of 8 the shade shows
    // in columns 5 and 6 and the outline in 7.
    FillRect(canvas, {w - 3, 0, w, h}, shade);
    FillRect(canvas, {w - 1, 0, w, h}, palette::kOutline);
}

} // namespace

void PaintEyedropper(Canvas& canvas, const SkinRow&, int)
{
    // A pipette lying from the tip at the bottom left to its bulb at the
    // top right, outlined in dark ink.
    const SubPoint outline[] = {{1 * kSub, 31 * kSub}, {0 * kSub, 28 * kSub}, {18 * kSub, 10 * kSub},
                                {22 * kSub, 14 * kSub}, {4 * kSub, 32 * kSub}};
    const SubPoint inside[] = {{2 * kSub, 29 * kSub}, {2 * kSub, 28 * kSub}, {18 * kSub, 12 * kSub},
                               {20 * kSub, 14 * kSub}, {4 * kSub, 30 * kSub}};
    FillPolygon(canvas, outline, kDropperInk);
    FillPolygon(canvas, inside, kDropperFill);
    const SubPoint collar[] = {{15 * kSub, 9 * kSub}, {19 * kSub, 5 * kSub}, {27 * kSub, 13 * kSub},
                               {23 * kSub, 17 * kSub}};
    // Covers the tube's upper end, and the bulb then overlaps the collar.
    FillPolygon(canvas, collar, kDropperInk);
    FillCircle(canvas, {25 * kSub, 7 * kSub}, 6 * kSub, kDropperInk);
    FillCircle(canvas, {25 * kSub, 7 * kSub}, 4 * kSub, Rgb{90, 92, 104});
}

void PaintHueTrack(Canvas& canvas, const SkinRow&, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    FillRect(canvas, {0, 0, w, h}, palette::kPanelBack);
    FillRect(canvas, {w / 2 - 5, 0, w / 2 + 5, h}, palette::kOutline);
    for (int y = 0; y < h; ++y) {
        // The top row is 360 and the bottom row 0: at height 200, row 100 gives 99 * 360 / 199 =
        // 179. The divisor falls back to 1 so that a track one pixel high does not divide by zero.
        const int hue = (h - 1 - y) * 360 / (h > 1 ? h - 1 : 1);
        FillRect(canvas, {w / 2 - 4, y, w / 2 + 4, y + 1}, HueColour(hue));
    }
}

void PaintHueThumb(Canvas& canvas, const SkinRow&, int)
{
    const Rect all{0, 0, canvas.Width(), canvas.Height()};
    FillRoundedRect(canvas, all, 3, palette::kOutline);
    // The inset of one pixel leaves the outline as a rim.
    FillRoundedRect(canvas, all.Inset(1, 1), 2, Rgb{200, 202, 210});
    // A window onto the track's colour under the thumb's middle.
    FillRect(canvas, {canvas.Width() / 2 - 4, 3, canvas.Width() / 2 + 4, canvas.Height() - 3}, canvas.Key());
}

void PaintSceneBarTile(Canvas& canvas, const SkinRow&, int)
{
    BandTile(canvas, kBarFace, kBarLight);
}

void PaintOverlapTile(Canvas& canvas, const SkinRow&, int)
{
    BandTile(canvas, kOverlapFace, kOverlapLight);
}

void PaintBarEnd(Canvas& canvas, const SkinRow&, int)
{
    EndPiece(canvas, kBarFace, kBarLight, kBarShade);
}

void PaintOverlapEnd(Canvas& canvas, const SkinRow&, int)
{
    EndPiece(canvas, kOverlapFace, kOverlapLight, kOverlapShade);
}

void PaintBarDivider(Canvas& canvas, const SkinRow&, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    FillRect(canvas, {0, 0, w, h}, palette::kPanelBack);
    // At a width of 8 the light line covers columns 3 and 4, with its dark edge in column 5.
    FillRect(canvas, {w / 2 - 1, 0, w / 2 + 1, h}, Rgb{230, 230, 236});
    FillRect(canvas, {w / 2 + 1, 0, w / 2 + 2, h}, palette::kOutline);
}

} // namespace skinart
