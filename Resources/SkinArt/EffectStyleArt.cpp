/*
 * Paints two families of thumbnails straight into a canvas, with the row's id choosing the
 * picture. For an effect style, a landscape is drawn into a separate sample canvas, and the chosen
 * effect then fills the target from it, either by moving pixels through Remap or by recolouring
 * them through EachPixel. Keeping source and target apart lets an effect read neighbouring pixels
 * that it has not yet changed. For a motion preset, a table of cells on a three by three grid
 * decides where a card, its arrows and a ring go.
 */
#include "Resources/SkinArt/EffectStyleArt.h"

#include <algorithm>
#include <cstdlib>

#include "Resources/SkinArt/Raster.h"

namespace skinart {

namespace {

// Fills the places where an effect shows no picture: frames, tile gaps and the area beside a
// turned or waved sample.
constexpr Rgb kMagenta{255, 0, 255};
constexpr Rgb kGrey{144, 144, 144};
constexpr Rgb kWash{240, 224, 128};

// The sample: an evening landscape with a sun and two rows of hills.
Canvas Sample(int width, int height)
{
    Canvas canvas(width, height, Rgb{});
    VerticalGradient(canvas, {0, 0, width, height}, Rgb{60, 40, 100}, Rgb{240, 150, 110});
    // Fractions are cut to whole pixels before the scaling by kSub, so at 120 by 90 the sun sits
    // at pixel (84, 27) with a radius of 12.
    FillCircle(canvas, {width * 7 / 10 * kSub, height * 3 / 10 * kSub}, height / 7 * kSub, Rgb{255, 210, 120});
    const std::array far = {SubPoint{0, height * 6 / 10 * kSub}, SubPoint{width * 3 / 10 * kSub, height * 45 / 100 * kSub},
                            SubPoint{width * 6 / 10 * kSub, height * 58 / 100 * kSub},
                            SubPoint{width * kSub, height * 48 / 100 * kSub}, SubPoint{width * kSub, height * kSub},
                            SubPoint{0, height * kSub}};
    FillPolygon(canvas, far, Rgb{110, 70, 100});
    const std::array near = {SubPoint{0, height * 78 / 100 * kSub}, SubPoint{width * 4 / 10 * kSub, height * 68 / 100 * kSub},
                             SubPoint{width * 75 / 100 * kSub, height * 80 / 100 * kSub},
                             SubPoint{width * kSub, height * 72 / 100 * kSub}, SubPoint{width * kSub, height * kSub},
                             SubPoint{0, height * kSub}};
    FillPolygon(canvas, near, Rgb{50, 40, 60});
    return canvas;
}

// Pulls the coordinates back to the nearest edge, so effects that look at neighbours or block
// centres need no border cases: (-1, 5) reads (0, 5).
Rgb Clamped(const Canvas& canvas, int x, int y)
{
    return canvas.At(std::clamp(x, 0, canvas.Width() - 1), std::clamp(y, 0, canvas.Height() - 1));
}

// The weights add up to 256, so the shift by 8 brings white back to exactly 255.
int Luma(Rgb c) { return (c.r * 77 + c.g * 150 + c.b * 29) >> 8; }

// A triangle wave of period `period` and amplitude `amplitude`.
int Triangle(int t, int period, int amplitude)
{
    // The second modulo keeps the phase in 0..period-1 for a negative t too. With period 16 and
    // amplitude 3 the wave gives -3 at t = 0, 0 at t = 4, 3 at t = 8 and 0 again at t = 12.
    const int phase = ((t % period) + period) % period;
    const int half = period / 2;
    const int rise = phase < half ? phase : period - phase;
    return (rise * 4 * amplitude) / period - amplitude;
}

// Each pixel of the canvas from the sample point `from` gives, or the
// colour `outside` when it falls off the sample.
template <typename From>
void Remap(Canvas& canvas, const Canvas& sample, Rgb outside, From from)
{
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            // The source starts as the pixel's own position, so a callback that returns true
            // without touching sx and sy copies the pixel unchanged.
            int sx = x, sy = y;
            const bool inside = from(x, y, sx, sy);
            canvas.Set(x, y, inside && sx >= 0 && sy >= 0 && sx < sample.Width() && sy < sample.Height()
                                 ? sample.At(sx, sy)
                                 : outside);
        }
}

// Pixels are visited left to right within rows from top to bottom, an order the snow styles depend
// on. The sample must be at least as large as the canvas, since it is read here without a bounds
// test.
template <typename Change>
void EachPixel(Canvas& canvas, const Canvas& sample, Change change)
{
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            canvas.Set(x, y, change(x, y, sample.At(x, y)));
}

void Twirl(Canvas& canvas, const Canvas& sample)
{
    const int cx = canvas.Width() / 2, cy = canvas.Height() / 2, reach = canvas.Height() / 2;
    Remap(canvas, sample, kGrey, [&](int x, int y, int& sx, int& sy) {
        const int dx = x - cx, dy = y - cy;
        // The distance is the sum of both offsets, so the twisted area is a diamond. A reach of
        // zero leaves through the test below, before anything divides by it.
        const int r = std::abs(dx) + std::abs(dy);
        if (r >= reach)
            return true;
        // A quarter turn at the centre, none at the rim: rotate by mixing
        // the offset with its perpendicular.
        const int w = (reach - r) * 256 / reach;
        // At 120 by 90, pixel (69, 45) has dx = 9, r = 9 and w = 204, so it takes its colour from
        // (61, 52).
        sx = cx + (dx * (256 - w) - dy * w) / 256;
        sy = cy + (dy * (256 - w) + dx * w) / 256;
        return true;
    });
}

void Bulge(Canvas& canvas, const Canvas& sample)
{
    const int cx = canvas.Width() / 2, cy = canvas.Height() / 2, reach = canvas.Height() / 2;
    Remap(canvas, sample, kGrey, [&](int x, int y, int& sx, int& sy) {
        const int dx = x - cx, dy = y - cy;
        const int r2 = dx * dx + dy * dy;
        if (r2 >= reach * reach)
            return true;
        // The scale grows from 128 at the centre, where the picture appears twice as large, to 256
        // at the rim, where it joins the untouched surroundings without a step. With a reach of
        // 45, an offset of 30 gets scale 184 and reads from an offset of 21.
        const int scale = 128 + 128 * r2 / (reach * reach);
        sx = cx + dx * scale / 256;
        sy = cy + dy * scale / 256;
        return true;
    });
}

// Narrows the picture steadily along one axis and remaps only the other. With columns set, the
// height shrinks from left to right; otherwise the width shrinks from top to bottom. The reverse
// flag swaps the full and the narrow end.
void Turn(Canvas& canvas, const Canvas& sample, bool columns, bool reverse)
{
    const int w = canvas.Width(), h = canvas.Height();
    Remap(canvas, sample, kMagenta, [&](int x, int y, int& sx, int& sy) {
        // The far side shrinks to half its height (or width).
        const int along = columns ? x : y;
        const int span = columns ? w : h;
        const int t = reverse ? span - 1 - along : along;
        const int shrink = 256 - 128 * t / span;
        if (columns) {
            const int offset = y - h / 2;
            sy = h / 2 + offset * 256 / shrink;
            // Returning false paints magenta above and below the narrowed column. In column 60 of
            // 120 the shrink is 192, so at height 90 an offset of 30 reads from 40 and shows,
            // while 34 reaches 45 and falls outside.
            return std::abs(offset) * 256 / shrink < h / 2;
        }
        const int offset = x - w / 2;
        sx = w / 2 + offset * 256 / shrink;
        return std::abs(offset) * 256 / shrink < w / 2;
    });
}

// Direction 0 mixes in grey evenly; 1 to 4 mix in the wash colour with the weight largest at the
// left, right, bottom and top edge in turn. At width 120, direction 1 runs from 224 down to 26.
void Wash(Canvas& canvas, const Canvas& sample, int direction)
{
    const int w = canvas.Width(), h = canvas.Height();
    EachPixel(canvas, sample, [&](int x, int y, Rgb c) {
        int weight = 128;
        if (direction == 1)
            weight = 224 - 200 * x / w;
        else if (direction == 2)
            weight = 24 + 200 * x / w;
        else if (direction == 3)
            weight = 24 + 200 * y / h;
        else if (direction == 4)
            weight = 224 - 200 * y / h;
        return Mix(c, direction == 0 ? kGrey : kWash, weight);
    });
}

} // namespace

// Ids without a case of their own, such as 1023, show the plain sample. Some cases divide by a
// fraction of the size, so the canvas must be at least 6 pixels wide and 4 high.
void PaintSpectrumStyle(Canvas& canvas, const SkinRow& row, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    const Canvas sample = Sample(w, h);
    switch (row.id) {
    case 522:
        Twirl(canvas, sample);
        break;
    case 523:
        Bulge(canvas, sample);
        break;
    case 524:
        EachPixel(canvas, sample, [](int, int, Rgb c) { return Mix(c, Rgb{255, 255, 255}, 110); });
        break;
    case 525:
        EachPixel(canvas, sample, [w, h](int x, int y, Rgb c) {
            return x % (w / 6) < 2 || y % (h / 4) < 2 ? kMagenta : c;
        });
        break;
    case 526:
        EachPixel(canvas, sample, [&](int x, int y, Rgb) {
            // A flat area gives the middle grey 128. A brightness step of 10 across the diagonal
            // gives 148, and steps beyond about 64 either way need the clamp to fit a byte.
            const int v = std::clamp(128 + 2 * (Luma(Clamped(sample, x + 1, y + 1)) - Luma(Clamped(sample, x - 1, y - 1))),
                                     0, 255);
            return Rgb{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)};
        });
        break;
    case 527:
        Remap(canvas, sample, kGrey, [](int x, int y, int& sx, int& sy) {
            sx = x + Triangle(y, 16, 3);
            sy = y + Triangle(x, 20, 3);
            return true;
        });
        break;
    case 528:
        Wash(canvas, sample, 0);
        break;
    case 529:
        EachPixel(canvas, sample, [&](int x, int y, Rgb) {
            // Each block of three by three pixels takes the colour of its middle pixel; the lines
            // below then reduce every channel to 32, 96, 160 or 224, so 200 becomes 224.
            const Rgb c = Clamped(sample, x - x % 3 + 1, y - y % 3 + 1);
            return Rgb{static_cast<std::uint8_t>((c.r & 0xC0) | 0x20), static_cast<std::uint8_t>((c.g & 0xC0) | 0x20),
                       static_cast<std::uint8_t>((c.b & 0xC0) | 0x20)};
        });
        break;
    case 530:
        EachPixel(canvas, sample, [w, h](int x, int y, Rgb c) {
            // The horizontal offset is scaled to the height, which stretches the circle into an
            // ellipse that follows the canvas's proportions: at 120 by 90 it reaches 54 pixels
            // sideways and 40 up or down.
            const int dx = (x - w / 2) * h / w, dy = y - h / 2;
            return dx * dx + dy * dy > (h * 45 / 100) * (h * 45 / 100) ? kMagenta : c;
        });
        break;
    case 983:
        EachPixel(canvas, sample, [w, h](int x, int y, Rgb c) {
            return x < w / 10 || y < h / 10 || x >= w - w / 10 || y >= h - h / 10 ? kMagenta : c;
        });
        break;
    case 982:
        EachPixel(canvas, sample, [&](int x, int y, Rgb) { return Clamped(sample, x - x % 10 + 5, y - y % 10 + 5); });
        break;
    case 988:
    case 977: {
        // The fixed seed makes the flakes fall in the same places on every paint.
        unsigned seed = 12345;
        unsigned rowSeed = 0;
        EachPixel(canvas, sample, [&](int x, int, Rgb c) {
            seed = seed * 1103515245u + 12345u;
            if (x == 0) {
                rowSeed = seed;
            }
            // Style 988 draws afresh for each pixel and whitens about one in seven; 977 reuses the
            // number drawn at x = 0, so about one whole row in five turns pale. The shift skips
            // the low bits, which repeat quickly in this kind of generator.
            const bool snow = row.id == 988 ? (seed >> 16) % 7 == 0 : (rowSeed >> 16) % 5 == 0;
            return snow ? Mix(c, Rgb{255, 255, 255}, 200) : c;
        });
        break;
    }
    case 986:
    case 987:
        Turn(canvas, sample, true, row.id == 987);
        break;
    case 985:
    case 984:
        Turn(canvas, sample, false, row.id == 984);
        break;
    case 980:
        Wash(canvas, sample, 1);
        break;
    case 981:
        Wash(canvas, sample, 2);
        break;
    case 979:
        Wash(canvas, sample, 3);
        break;
    case 978:
        Wash(canvas, sample, 4);
        break;
    case 989:
        EachPixel(canvas, sample, [&](int x, int y, Rgb) {
            int r = 0, g = 0, b = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    // The clamped read repeats edge pixels, so there are 25 samples even in a
                    // corner and the division by 25 holds everywhere.
                    const Rgb c = Clamped(sample, x + dx, y + dy);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            return Rgb{static_cast<std::uint8_t>(r / 25), static_cast<std::uint8_t>(g / 25),
                       static_cast<std::uint8_t>(b / 25)};
        });
        break;
    case 990:
        Remap(canvas, sample, kMagenta, [](int x, int y, int& sx, int& sy) {
            sx = x;
            sy = y + Triangle(x, 30, 6);
            return true;
        });
        break;
    case 1011:
        EachPixel(canvas, sample, [](int, int, Rgb c) {
            return Rgb{static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
                       static_cast<std::uint8_t>(255 - c.b)};
        });
        break;
    case 1008:
        EachPixel(canvas, sample, [&](int x, int y, Rgb) {
            const int fold = w / 4;
            const int band = x / fold;
            const int inside = x % fold;
            // Odd bands are read backwards, like the back of a folded sheet, and darkened below.
            // At width 120 a band is 30 wide, so column 30 reads column 59.
            const Rgb c = Clamped(sample, band % 2 ? band * fold + fold - 1 - inside : x, y);
            return band % 2 ? Mix(c, Rgb{}, 60) : c;
        });
        break;
    case 1009:
        EachPixel(canvas, sample, [&](int x, int y, Rgb) {
            const int fold = h / 3;
            const int band = y / fold;
            const int inside = y % fold;
            const Rgb c = Clamped(sample, x, band % 2 ? band * fold + fold - 1 - inside : y);
            return band % 2 ? Mix(c, Rgb{}, 60) : c;
        });
        break;
    default:
        canvas.Paste(sample, 0, 0);
        break;
    }
}

namespace {

// A motion path as cells numbered 0 to 8 row by row, with 4 in the centre. The painter reads
// cells[0] as the entry, cells[1] as the hold and cells[3] as the exit; {7, 4, 4, 1} enters from
// below and leaves at the top.
struct PresetPath {
    int id;
    int cells[4];
};

constexpr PresetPath kPresetPaths[] = {
    {642, {7, 4, 4, 1}}, {644, {3, 4, 4, 5}}, {643, {1, 4, 4, 7}}, {645, {5, 4, 4, 3}}, {1010, {4, 4, 4, 4}},
    {646, {7, 4, 4, 4}}, {650, {6, 4, 4, 2}}, {648, {8, 4, 4, 0}}, {900, {8, 8, 8, 8}}, {901, {6, 6, 6, 6}},
};

// The centre of a placement cell, pushed off the frame for a key that
// flies in or out (the cell differs from the hold).
SubPoint CellCentre(int cell, bool outside, int w, int h)
{
    const int column = cell % 3, row = cell / 3;
    int x = w * (1 + 2 * column) / 6, y = h * (1 + 2 * row) / 6;
    // An outer point moves to a twelfth of the size from its edge, still on the canvas so the
    // arrow's end can be seen. At width 120 column 0 moves from 20 to 10, while the middle column
    // stays at 60.
    if (outside) {
        x = column == 0 ? w / 12 : column == 2 ? w - w / 12 : x;
        y = row == 0 ? h / 12 : row == 2 ? h - h / 12 : y;
    }
    return SubPoint{x * kSub, y * kSub};
}

// Draws 25 dots instead of a line, with a larger one marking the end. From a corner to the centre
// at 120 by 90 the dots lie about 2.6 pixels apart, just under their width of 3, so a much longer
// path would look dotted.
void Arrow(Canvas& canvas, SubPoint from, SubPoint to, Rgb colour)
{
    const int steps = 24;
    for (int i = 0; i <= steps; ++i) {
        const SubPoint at{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        FillCircle(canvas, at, kSub * 3 / 2, colour);
    }
    FillCircle(canvas, to, kSub * 7 / 2, colour);
}

} // namespace

void PaintMotionPreset(Canvas& canvas, const SkinRow& row, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    VerticalGradient(canvas, {0, 0, w, h}, Rgb{110, 170, 210}, Rgb{220, 235, 240});
    const std::array hills = {SubPoint{0, h * 70 / 100 * kSub}, SubPoint{w * 45 / 100 * kSub, h * 60 / 100 * kSub},
                              SubPoint{w * kSub, h * 72 / 100 * kSub}, SubPoint{w * kSub, h * kSub}, SubPoint{0, h * kSub}};
    FillPolygon(canvas, hills, Rgb{100, 160, 110});
    // An id missing from the table falls back to the first path.
    const PresetPath* path = &kPresetPaths[0];
    for (const PresetPath& candidate : kPresetPaths)
        if (candidate.id == row.id)
            path = &candidate;
    const int hold = path->cells[1];
    const SubPoint centre = CellCentre(hold, false, w, h);
    // The picture during the hold: a framed card a third of the frame.
    const int cx = centre.x / kSub, cy = centre.y / kSub;
    const Rect card{cx - w / 6, cy - h / 6, cx + w / 6, cy + h / 6};
    FillRect(canvas, card, Rgb{250, 245, 220});
    FillRect(canvas, card.Inset(3, 3), Rgb{220, 120, 60});
    // A blue arrow marks the way in and a red one the way out, each only where its cell differs
    // from the hold. They are painted after the card so that they lie over it.
    if (path->cells[0] != hold)
        Arrow(canvas, CellCentre(path->cells[0], true, w, h), centre, Rgb{40, 60, 160});
    if (path->cells[3] != hold)
        Arrow(canvas, centre, CellCentre(path->cells[3], true, w, h), Rgb{200, 40, 40});
    // A picture that neither enters nor leaves gets a ring instead, as for 1010, 900 and 901.
    if (path->cells[0] == hold && path->cells[3] == hold)
        FillRing(canvas, centre, h / 4 * kSub, h / 4 * kSub - 2 * kSub, Rgb{40, 60, 160});
}

} // namespace skinart
